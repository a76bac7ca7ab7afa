// Who holds which driver program. A program's cache entry owns its driver
// handle and counts one reference per holder; a holder that took a clone
// (a compiled program bound to another binding table) holds it through a
// small table here, so that the clone's record goes with its last holder
// or with its source, and its reference is counted on the source's entry.
#include "vertex_program.h"

#include "resource_cache.h"
#include "system_context.h"

namespace {

struct CloneRecord {
    DriverProgram clone;  // null marks a free record
    DriverProgram source; // the cached program it was made from
    u32 kind;             // RESOURCE_VSHADER or RESOURCE_PSHADER
    u32 holders;
};

#define PROGRAM_CLONE_CAPACITY 256
CloneRecord g_clones[PROGRAM_CLONE_CAPACITY];

CloneRecord *findClone(u32 kind, DriverProgram clone)
{
    for (CloneRecord &c : g_clones)
        if (c.clone == clone && c.kind == kind && clone)
            return &c;
    return nullptr;
}

RenderDriver *driverOf() { return g_sys.render ? g_sys.render->driver : nullptr; }

// Frees a clone's driver record (a clone owns no GL objects of its own).
void freeClone(CloneRecord *c)
{
    cache_ReleaseResource(c->kind, (uintptr_t)c->clone);
    c->clone = nullptr;
    c->source = nullptr;
    c->holders = 0;
}

} // namespace

DriverProgram program_Share(u32 kind, u32 key, const ProgramBinding *bindings)
{
    if (!g_sys.render)
        return nullptr;
    ResourceEntry *e = cache_Find(&g_sys.render->cache, key, kind);
    if (!e)
        return nullptr;
    e->refCount++;
    DriverProgram source = (DriverProgram)e->handle;
    RenderDriver *d = driverOf();
    auto cloneFn = d ? (kind == RESOURCE_VSHADER ? d->CloneVertexProgram : d->ClonePixelProgram) : nullptr;
    if (!cloneFn)
        return source;
    CloneRecord *slot = nullptr;
    for (CloneRecord &c : g_clones)
        if (!c.clone) {
            slot = &c;
            break;
        }
    // With no record free the holder shares the source itself.
    if (!slot)
        return source;
    DriverProgram clone = cloneFn(source, bindings);
    // A driver whose clone is the program itself needs no record.
    if (!clone || clone == source)
        return source;
    *slot = {clone, source, kind, 1};
    return clone;
}

void program_Enter(u32 kind, u32 key, DriverProgram program)
{
    // A full cache leaves the program uncached; its one holder releases it.
    if (g_sys.render)
        cache_Insert(&g_sys.render->cache, key, (uintptr_t)program, kind);
}

ResourceEntry *program_Entry(u32 kind, DriverProgram program)
{
    if (!g_sys.render || !program)
        return nullptr;
    if (CloneRecord *c = findClone(kind, program))
        program = c->source;
    ResourceCache *cache = &g_sys.render->cache;
    for (u32 i = 0; i < cache->capacity; i++) {
        ResourceEntry *e = &cache->entries[i];
        if (e->kind == kind && e->handle == (uintptr_t)program)
            return e;
    }
    return nullptr;
}

void program_AddHolder(u32 kind, DriverProgram program)
{
    if (CloneRecord *c = findClone(kind, program))
        c->holders++;
    if (ResourceEntry *e = program_Entry(kind, program))
        e->refCount++;
}

void program_Release(u32 kind, DriverProgram program)
{
    if (!program || !g_sys.render)
        return;
    DriverProgram source = program;
    if (CloneRecord *c = findClone(kind, program)) {
        source = c->source;
        if (--c->holders == 0)
            freeClone(c);
    }
    cache_Unref(&g_sys.render->cache, (uintptr_t)source, kind);
}

void program_ReleaseClonesOf(u32 kind, DriverProgram source)
{
    for (CloneRecord &c : g_clones)
        if (c.clone && c.kind == kind && c.source == source)
            freeClone(&c);
}
