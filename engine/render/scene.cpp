// Scenes and their objects: creation, the object table, the active camera,
// the per-frame background clear with the scene's ambient colour and fog,
// the software gradient, resource loading and the release of everything a
// scene owns.
#include "scene.h"

#include "atlas.h"
#include "display.h"
#include "mesh.h"
#include "orq_string.h"
#include "render_standins.h"
#include "render_system.h"
#include "skin.h"
#include "memory_interface.h"
#include "system_context.h"
#include "texture.h"

#include <string.h>

namespace {

// Builds scenes, fills their object tables, prepares their resources and clears the screen for
// them. A scene owns four tables of equal capacity, and scene_Create also enters it in s_live,
// which scene_Release consults before touching the pointer. Objects are added first, then
// scene_LoadResources fetches textures and builds atlases, and scene_ClearBackground runs each
// frame, copying ambient and changed fog settings into the shared render state. Release goes from
// nodes to objects to tracks, and only then gives back the tables that hold them.
void *allocAligned(u32 size) { return g_sys.memory->AllocAligned(size ? size : 16, 16); }

void freeAligned(void *p)
{
    if (p)
        g_sys.memory->FreeAligned(p);
}

// The clear colour packed in the 2D display's pixel layout.
u32 packPixel(const u8 *rgb)
{
    if (!g_sys.display)
        return 0;
    const PixelLayout &l = g_sys.display->layout;
    // Keeps the top bits of an 8-bit value and moves them into place: 255 with 5 bits and shift 11
    // becomes 31 << 11, or 0xF800. A width of 0 or above 8, or a shift above 31, contributes
    // nothing, which keeps both shifts defined.
    auto channel = [](u8 v, u8 bits, u8 shift) -> u32 {
        if (bits == 0 || bits > 8 || shift > 31)
            return 0;
        return ((u32)v >> (8 - bits)) << shift;
    };
    return channel(rgb[0], l.redBits, l.redShift) | channel(rgb[1], l.greenBits, l.greenShift) |
           channel(rgb[2], l.blueBits, l.blueShift);
}

// Copies a name into a 16-byte slot: cut at 16 characters, the rest of the
// slot zero (no terminator when the name fills it).
void copyName(char (&slot)[OBJECT_NAME_LENGTH], const char *name)
{
    memset(slot, 0, sizeof slot);
    if (!name)
        return;
    for (u32 i = 0; i < OBJECT_NAME_LENGTH && name[i]; i++)
        slot[i] = name[i];
}

// The scenes created and not yet released, so that releasing a scene a
// second time (or a pointer that never was a scene) does nothing.
const u32 kLiveScenes = 256;
Scene *s_live[kLiveScenes];

// Takes the first empty slot; false means that all 256 are in use, and scene_Create then fails.
bool registerScene(Scene *s)
{
    for (u32 i = 0; i < kLiveScenes; i++)
        if (!s_live[i]) {
            s_live[i] = s;
            return true;
        }
    return false;
}

bool unregisterScene(Scene *s)
{
    // Compares addresses only and never reads through s, so a pointer to an already released scene
    // can be tested here.
    for (u32 i = 0; i < kLiveScenes; i++)
        if (s_live[i] == s) {
            s_live[i] = nullptr;
            return true;
        }
    return false;
}

bool slotFree(const SceneObject &o) { return o.type == OBJECT_FREE || o.type == OBJECT_NONE; }

} // namespace

Scene *scene_Create(u32 capacity)
{
    Scene *s = (Scene *)g_sys.memory->Alloc(sizeof(Scene));
    if (!s)
        return nullptr;
    // The tables are indexed by u16 slot counters.
    if (capacity > 0xffff)
        capacity = 0xffff;
    // Capacity is clamped before the tables are sized, so a request for 70000 gives 65535 slots in
    // each of them. A capacity of 0 still gets 16-byte blocks, which leaves null to mean a failed
    // allocation.
    s->capacity = capacity;
    s->objects = (SceneObject *)allocAligned(capacity * (u32)sizeof(SceneObject));
    s->nodes = (SceneNode *)allocAligned(capacity * (u32)sizeof(SceneNode));
    s->tracks = (SceneTrack *)allocAligned(capacity * (u32)sizeof(SceneTrack));
    s->pairTable = (u8(*)[8])allocAligned(capacity * 8);
    strcpy(s->backgroundName, ".");
    s->clearMode = CLEAR_BLACK;
    // registerScene comes last in the chain, so it takes a live slot only once every table exists,
    // and the failure path has no slot to give back.
    if (!s->objects || !s->nodes || !s->tracks || !s->pairTable || !registerScene(s)) {
        // Without its tables the scene is unusable; give back what was had.
        freeAligned(s->objects);
        freeAligned(s->nodes);
        freeAligned(s->tracks);
        freeAligned(s->pairTable);
        g_sys.memory->Free(s);
        return nullptr;
    }
    if (g_sys.render)
        g_sys.render->currentScene = s;
    return s;
}

// The record sizes of the 32-bit layout; a native build, whose pointers
// are wider, takes the record's own size where that is larger.
u32 object_DataSize(i32 type)
{
    // Returns the larger of the two sizes, so a 200-byte record with a listed size of 160 gets 200
    // bytes.
    auto atLeast = [](u32 size, size_t record) { return record > size ? (u32)record : size; };
    switch (type) {
    case OBJECT_CAMERA: return atLeast(160, sizeof(Camera));
    case OBJECT_LIGHT: return atLeast(208, sizeof(Light));
    case OBJECT_MESH:
    case OBJECT_SPRITE_CLOUD: return atLeast(288, sizeof(Mesh));
    case OBJECT_BOX: return 160;
    default: return 128;
    }
}

i32 object_NameIs(const SceneObject *object, const char *name)
{
    if (!object || !name)
        return 0;
    for (u32 i = 0; i < OBJECT_NAME_LENGTH; i++) {
        if (object->name[i] != name[i])
            return 0;
        if (!name[i])
            return 1;
    }
    // A full slot matches only a name of exactly 16 characters.
    return name[OBJECT_NAME_LENGTH] == '\0';
}

SceneObject *scene_AllocObject(Scene *s)
{
    if (!s || !s->objects)
        return nullptr;
    // The lowest free slot is reused, so an object's index says nothing about its age.
    for (u32 i = 0; i < s->capacity; i++) {
        SceneObject &o = s->objects[i];
        if (!slotFree(o))
            continue;
        // objectCount is one past the highest slot ever handed out, not the number of live
        // objects. With slots 0 to 2 used and slot 1 freed, reuse of slot 1 leaves it at 3, so
        // loops up to it must expect free slots.
        if (s->objectCount < i + 1)
            s->objectCount = (u16)(i + 1);
        memset(&o, 0, sizeof o);
        // A type other than free or none is what marks the slot as taken; without it the next call
        // would hand out the same slot.
        o.type = OBJECT_DUMMY;
        char name[24];
        str_Format(name, "node %d", (int)i);
        copyName(o.name, name);
        return &o;
    }
    return nullptr;
}

SceneObject *scene_AddObject(Scene *s, const char *name, i32 type, void *data)
{
    SceneObject *o = scene_AllocObject(s);
    if (!o)
        return nullptr;
    // This replaces the "node N" default even when name is null, which leaves the slot all zero.
    copyName(o->name, name);
    // Data passed in is stored by pointer, not copied. Otherwise a block of the type's size is
    // allocated, and its contents are not set here. Only the low byte of type counts, both for the
    // size and for the stored type.
    if (!data)
        data = allocAligned(object_DataSize(type & 0xff));
    o->data = data;
    o->type = (u16)(type & 0xff);
    o->refCount = 0;
    return o;
}

i32 scene_SetCamera(Scene *s, SceneNode *node)
{
    if (!s || !node || !node->object)
        return 0;
    // The old camera is cleared before the new one is marked, so choosing the active camera again
    // leaves its flag set.
    if (s->camera)
        s->camera->flags &= ~(u32)CAMERA_ACTIVE;
    // The object's type is not checked, so the node must place a camera. Null data leaves the
    // scene without a camera, and the call still returns 1.
    s->camera = (Camera *)node->object->data;
    if (s->camera)
        s->camera->flags |= CAMERA_ACTIVE;
    return 1;
}

void scene_FillGradient(const u8 *from, const u8 *to)
{
    RenderState *rs = g_sys.render;
    if (!rs || !g_sys.display || !g_sys.display->primitives.DrawHLine)
        return;
    const Viewport &v = rs->viewport;
    // The viewport's edges are inclusive: x0 = 0 and x1 = 639 give a width of 640.
    i32 width = (i32)(v.x1 + 1.0f - v.x0);
    i32 h = (i32)(v.y1 + 1.0f - v.y0);
    if (h <= 0)
        return;
    i32 step[3];
    // Colour steps per row in 16.16 fixed point. From 0 to 255 over 480 rows the step is 16711680
    // / 480 = 34816, so row 240 gets 127 and the last row, 479, gets 254. The division needs h
    // above 0, which the test above ensures.
    for (int c = 0; c < 3; c++)
        step[c] = (i32)(((i32)to[c] - (i32)from[c]) * 65536) / h;
    for (i32 r = 0; r < h; r++) {
        u8 rgb[3];
        for (int c = 0; c < 3; c++)
            rgb[c] = (u8)((from[c] + (i32)(((i64)r * step[c]) >> 16)) & 0xff);
        g_sys.display->primitives.DrawHLine((i32)v.x0, (i32)v.y0 + r, width, packPixel(rgb));
    }
}

void scene_ClearBackground(Scene *s)
{
    RenderState *rs = g_sys.render;
    if (!s || !rs)
        return;
    RenderDriver *d = rs->driver;
    // The packed pixel is renewed only when the colour was flagged as changed, so code that alters
    // clearColour has to set CLEAR_COLOUR_CHANGED too.
    if (s->clearMode & CLEAR_COLOUR_CHANGED) {
        s->clearPixel = packPixel(s->clearColour);
        s->clearMode &= ~(u32)CLEAR_COLOUR_CHANGED;
    }
    memcpy(rs->ambient, s->ambient, 4);
    // Fog is passed on only after a change, while ambient is copied on every call. Code that edits
    // the scene's fog fields must set FOG_CHANGED for them to reach the render state.
    if (s->fogFlags & FOG_CHANGED) {
        u32 m = s->fogFlags & FOG_EQUATION_MASK;
        if (m) {
            if (d)
                d->SetState(RENDER_STATE_FOG, 1);
            // Translates the scene's fog equation into the render state's numbering: 1 becomes 3,
            // 2 becomes 1 and 3 becomes 2. Entry 0 is not reached, because zero takes the branch
            // that turns fog off.
            static const u32 modes[4] = {0, 3, 1, 2};
            u32 mode = modes[m];
            if (s->fogFlags & FOG_MODE_0x100)
                mode |= 0x100;
            if (s->fogFlags & FOG_MODE_0x1000)
                mode |= 0x1000;
            rs->fogMode = mode;
        } else if (d) {
            d->SetState(RENDER_STATE_FOG, 0);
        }
        memcpy(rs->fogColour, s->fogColour, 4);
        rs->fogStart = s->fogStart;
        rs->fogEnd = s->fogEnd;
        rs->fogDensity = s->fogDensity;
        s->fogFlags &= ~(u32)FOG_CHANGED;
    }
    if (!d)
        return;
    static const u8 black[4] = {0, 0, 0, 0};
    u32 mode = s->clearMode & CLEAR_MODE_MASK;
    switch (mode) {
    case CLEAR_BLACK: d->Clear(black, 0.0f, nullptr, 3); break;
    case CLEAR_COLOUR: d->Clear(s->clearColour, 0.0f, nullptr, 3); break;
    case CLEAR_GRADIENT:
        d->Clear(s->gradientFrom, 0.0f, nullptr, 2);
        // Only a driver without RENDER_CAP_HARDWARE gets its gradient drawn here row by row, and
        // this must follow the Clear so that the rows stay visible.
        if (!(d->caps & RENDER_CAP_HARDWARE))
            scene_FillGradient(s->gradientFrom, s->gradientTo);
        break;
    case CLEAR_CUBE_MAP: d->Clear(s->clearColour, 0.0f, &s->background, 0x12); break;
    case CLEAR_IMAGE: d->Clear(s->clearColour, 0.0f, &s->background, 6); break;
    default: d->Clear(nullptr, 0.0f, nullptr, 2); break;
    }
}

void scene_LoadBackground(Scene *s)
{
    if (!s)
        return;
    // The name slot may be full without a terminator.
    char name[sizeof s->backgroundName + 1];
    memcpy(name, s->backgroundName, sizeof s->backgroundName);
    name[sizeof s->backgroundName] = '\0';
    // A temporary material, since the texture loaders fill materials. Only its first texture is
    // kept, in s->background, and scene_Release frees it from there.
    Material m;
    switch (s->clearMode & CLEAR_MODE_MASK) {
    case CLEAR_COLOUR: s->clearPixel = packPixel(s->clearColour); break;
    case CLEAR_CUBE_MAP:
        memset(&m, 0, sizeof m);
        texture_LoadCubeMap(&m, name, 1);
        s->background = m.textures[0];
        break;
    case CLEAR_IMAGE:
        memset(&m, 0, sizeof m);
        material_LoadTexture(&m, name, 0x41);
        s->background = m.textures[0];
        break;
    default: break;
    }
}

// 1 when a node before slot j places the same object: its atlas is built
// once, since the build rewrites the faces' coordinates for good.
static i32 placedEarlier(const Scene *s, u32 j)
{
    // Looks only at nodes before j, so the first node that places an object answers 0 and each
    // later one answers 1.
    for (u32 k = 0; k < j; k++)
        if (s->nodes[k].object == s->nodes[j].object)
            return 1;
    return 0;
}

void scene_LoadResources(Scene *s)
{
    RenderState *rs = g_sys.render;
    if (!s || !rs)
        return;
    rs->loadWarnings &= ~(u32)RENDER_WARN_TEXTURE_MISSING;
    scene_LoadBackground(s);
    // Base meshes load their textures in this pass, before the node pass copies materials; in the
    // opposite order the instances would receive materials whose textures are not loaded yet.
    for (u32 i = 0; i < s->objectCount; i++) {
        SceneObject &o = s->objects[i];
        rs->engineCallback(0, (const char *)&o, (i32)i, s->objectCount);
        if (o.type == OBJECT_LIGHT && o.data) {
            Light *l = (Light *)o.data;
            if (l->callback)
                l->callback(0, l, l);
        } else if (o.type == OBJECT_MESH && o.data) {
            mesh_LoadMaterialTextures((Mesh *)o.data);
        }
    }
    for (u32 j = 0; j < s->nodeCount; j++) {
        SceneNode &n = s->nodes[j];
        if (!n.object)
            continue;
        Mesh *inst = n.instanceMesh;
        Mesh *base = n.object->type == OBJECT_MESH ? (Mesh *)n.object->data : nullptr;
        // An instance that shares the base's material array needs no copy, and memcpy must not be
        // given the same block twice.
        if (inst && base && inst != base && inst->materials && base->materials && inst->materials != base->materials) {
            // The smaller count bounds the copy: with 3 instance materials and 5 base ones, 3 are
            // copied and neither array is overrun.
            u32 count = inst->materialCount < base->materialCount ? inst->materialCount : base->materialCount;
            memcpy(inst->materials, base->materials, count * sizeof(Material));
        }
        if (base && base->faceImages && !placedEarlier(s, j)) {
            rs->engineCallback(2, (const char *)n.object, (i32)j, s->nodeCount);
            atlas_Build(base);
        }
    }
}

// Frees what a track entry holds, not the entry itself, which may lie inside the scene's table.
// With chained non-zero it goes on through the next links.
void scene_FreeTrack(SceneTrack *entry, i32 chained)
{
    while (entry) {
        SceneTrack *next = entry->next;
        // Data flagged TRACK_FOREIGN_DATA is not freed and its pointer stays in place. Owned
        // pointers are set to null, so a second call on the entry frees nothing twice.
        if (!(entry->trackFlags & TRACK_FOREIGN_DATA) && entry->data) {
            freeAligned(entry->data);
            entry->data = nullptr;
        }
        if (entry->keys) {
            keys_Free(entry->keys);
            entry->keys = nullptr;
        }
        if (!chained)
            break;
        entry = next;
    }
}

void scene_Release(Scene *s)
{
    // Unregistering comes first, so a repeated call stops here before it reads any of the scene's
    // memory.
    if (!s || !unregisterScene(s))
        return;
    if (s->nodes)
        for (u32 i = 0; i < s->nodeCount; i++)
            node_Free(&s->nodes[i]);
    if (s->objects)
        for (u32 i = 0; i < s->objectCount; i++)
            if (!slotFree(s->objects[i]))
                object_Free(&s->objects[i]);
    // Chains are not followed, because this loop already visits the table entries one by one.
    if (s->tracks)
        for (u32 i = 0; i < s->trackCount && i < s->capacity; i++)
            scene_FreeTrack(&s->tracks[i], 0);
    freeAligned(s->objects);
    freeAligned(s->nodes);
    freeAligned(s->tracks);
    freeAligned(s->pairTable);
    s->objects = nullptr;
    s->nodes = nullptr;
    s->tracks = nullptr;
    s->pairTable = nullptr;
    // The background is wrapped in a zeroed material so that material_FreeTextures sees just this
    // one texture.
    if (s->background.handle) {
        Material m;
        memset(&m, 0, sizeof m);
        m.textures[0] = s->background;
        material_FreeTextures(&m);
        memset(&s->background, 0, sizeof s->background);
    }
    RenderState *rs = g_sys.render;
    // The comparison is made while s is still allocated, and its result is used after the free.
    bool current = rs && rs->currentScene == s;
    g_sys.memory->Free(s);
    if (rs) {
        if (current)
            rs->currentScene = nullptr;
        // Runs even when another scene is current: the frame's lists may still point to objects
        // freed above, and zero counts keep them from being drawn.
        renderSystem_ResetFrameAndLights();
    }
}
