// The resource cache: insertion into the lowest free entry, lookups by key
// and by handle, release by kind through the installed renderer, the stream
// tick and the "/reslist" report.
#include "resource_cache.h"

#include "system_context.h"
#include "texture.h"
#include "vertex_program.h"

#include <stdio.h>

namespace {

// Shares driver resources between owners through a fixed table of counted entries. An insertion
// starts an entry at one reference, cache_Unref takes references away, and the last one sends the
// entry through releaseEntry to cache_ReleaseResource, which picks the release call for its kind.
// Entries are not moved when others are released, and searches run upward from entry 0, so the
// lowest of several duplicates wins. Lookups leave refCount alone, so a caller that shares a found
// entry has to count its own reference.
const char *const kKindNames[] = {"FREE", "TEXTURE", "STREAM", "MATERIAL", "VSHADER", "PSHADER"};

// Frees one entry of the cache after releasing what it holds.
void releaseEntry(ResourceCache *cache, ResourceEntry *entry)
{
    // This test also makes a second release of the same entry harmless: its kind is already
    // RESOURCE_FREE, so neither the resource nor count is touched again.
    if (entry->kind < RESOURCE_TEXTURE || entry->kind > RESOURCE_PSHADER)
        return;
    // Clones of a program go before the program they were made from.
    if (entry->kind == RESOURCE_VSHADER || entry->kind == RESOURCE_PSHADER)
        program_ReleaseClonesOf(entry->kind, reinterpret_cast<DriverProgram>(entry->handle));
    cache_ReleaseResource(entry->kind, entry->handle);
    // Only the kind marks an entry as free; key and handle keep their old values, so searches must
    // test the kind as well.
    entry->kind = RESOURCE_FREE;
    if (cache->count)
        cache->count--;
}

} // namespace

void cache_ReleaseResource(u32 kind, uintptr_t handle)
{
    // Without a driver, textures and programs are skipped here, yet releaseEntry still frees their
    // entry. Streams do not depend on this pointer.
    RenderDriver *d = g_sys.render ? g_sys.render->driver : nullptr;
    switch (kind) {
    case RESOURCE_TEXTURE:
        if (d && d->ReleaseTexture) {
            TextureRecord record = {0, 0, (u32)handle};
            d->ReleaseTexture(&record);
        }
        break;
    case RESOURCE_STREAM: texStream_Free(reinterpret_cast<TextureStream *>(handle)); break;
    case RESOURCE_VSHADER:
        // A cached program has no other owner that would release it.
        if (d && d->ReleaseVertexProgram && handle)
            d->ReleaseVertexProgram(reinterpret_cast<DriverProgram>(handle));
        break;
    case RESOURCE_PSHADER:
        if (d && d->ReleasePixelProgram && handle)
            d->ReleasePixelProgram(reinterpret_cast<DriverProgram>(handle));
        break;
    default: break;
    }
}

ResourceEntry *cache_Insert(ResourceCache *cache, u32 key, uintptr_t handle, u32 kind)
{
    for (u32 i = 0; i < cache->capacity; i++) {
        ResourceEntry *e = &cache->entries[i];
        if (e->kind != RESOURCE_FREE)
            continue;
        e->kind = kind;
        e->key = key;
        e->refCount = 1;
        e->handle = handle;
        cache->count++;
        return e;
    }
    // When the table is full the resource stays with the caller, who can still hand it to
    // cache_Unref later.
    return nullptr;
}

ResourceEntry *cache_Find(ResourceCache *cache, u32 key, u32 kind)
{
    for (u32 i = 0; i < cache->capacity; i++) {
        ResourceEntry *e = &cache->entries[i];
        if (e->kind == kind && e->key == key)
            return e;
    }
    return nullptr;
}

ResourceEntry *cache_FindHandle(ResourceCache *cache, uintptr_t handle)
{
    for (u32 i = 0; i < cache->capacity; i++) {
        ResourceEntry *e = &cache->entries[i];
        if (e->kind != RESOURCE_FREE && e->handle == handle)
            return e;
    }
    return nullptr;
}

i32 cache_ReleaseEntry(ResourceEntry *entry)
{
    // The count that drops is that of the render state's cache, so the entry must belong to that
    // table.
    if (entry)
        releaseEntry(&g_sys.render->cache, entry);
    return 0;
}

u32 cache_ReleaseAll(ResourceCache *cache, u32 kind)
{
    for (u32 i = 0; i < cache->capacity; i++) {
        ResourceEntry *e = &cache->entries[i];
        if (e->kind != RESOURCE_FREE && (kind == RESOURCE_FREE || e->kind == kind))
            releaseEntry(cache, e);
    }
    return cache->capacity;
}

void cache_TickStreams(ResourceCache *cache)
{
    for (u32 i = 0; i < cache->capacity; i++) {
        ResourceEntry *e = &cache->entries[i];
        if (e->kind == RESOURCE_STREAM)
            texStream_Tick(reinterpret_cast<TextureStream *>(e->handle), g_sys.render->time);
    }
}

u32 cache_Unref(ResourceCache *cache, uintptr_t handle, u32 kind)
{
    for (u32 i = 0; i < cache->capacity; i++) {
        ResourceEntry *e = &cache->entries[i];
        if (e->kind != kind || e->handle != handle)
            continue;
        // With refCount 2 this returns 1 and keeps the resource; with 1 the entry is released
        // below and 0 comes back.
        if (e->refCount > 1)
            return --e->refCount;
        e->refCount = 0;
        releaseEntry(cache, e);
        return 0;
    }
    // A handle whose entry is already gone looks the same as one never cached, so each reference
    // must be dropped exactly once.
    cache_ReleaseResource(kind, handle);
    return 0;
}

const char *cache_KindName(u32 kind)
{
    return kind < sizeof kKindNames / sizeof kKindNames[0] ? kKindNames[kind] : "?";
}

u32 cache_Report(const ResourceCache *cache, CacheReportLine line, void *user)
{
    char text[64];
    u32 lines = 0;
    const u32 shown = cache->count < cache->capacity ? cache->count : cache->capacity;
    for (u32 i = 0; i < shown; i++) {
        const ResourceEntry *e = &cache->entries[i];
        snprintf(text, sizeof text, "%x - %d, %s", e->key, (i32)e->refCount, cache_KindName(e->kind));
        // The same buffer serves every row, so a callback that keeps the text has to copy it.
        line(text, user);
        lines++;
    }
    snprintf(text, sizeof text, "%d entries found, %d entries free.", (i32)cache->count,
             (i32)(cache->capacity - cache->count));
    line(text, user);
    return lines + 1;
}
