// The scene file reader: opening a ".tlh" file (magic, then a gzip stream
// through the gzip file system), the block readers for objects, cameras,
// lights, boxes, meshes with their materials and faces, morph keys, skins
// and face images, and mesh_LoadTlhFile, which keeps the file's first mesh.
// No size in the file is trusted: a count that the rest of the stream
// cannot hold, an index or a number outside its table, or a short read
// rejects the file, and everything read from it is freed.
#include "tlh.h"

#include "atlas.h"
#include "gzip.h"
#include "memory_interface.h"
#include "mesh.h"
#include "render_standins.h"
#include "shadow.h"
#include "scene.h"
#include "skin.h"
#include "system_context.h"

#include <string.h>

namespace {

FileSystemDriver *gzfs() { return g_sys.gzipFileSystem ? g_sys.gzipFileSystem : &g_gzipFileSystem; }

// Scene files are read in many small fields: they come out of a read-ahead
// buffer over the gzip stream rather than one inflate call each. The
// buffer belongs to one handle at a time and is dropped when it closes.
struct ReadAhead {
    FileHandle h;
    u32 pos, len;
    u8 data[16384];
};
ReadAhead s_ahead;

bool readBytes(FileHandle h, void *p, u32 n) { return tlh_Read(h, p, n) == n; }

template <class T>
bool readValue(FileHandle h, T *v)
{
    return readBytes(h, v, sizeof(T));
}

// The current memory interface hands out zero-filled blocks, which the
// records read here rely on for the fields the file does not hold.
void *allocAligned(u32 n) { return g_sys.memory->AllocAligned(n ? n : 16, 16); }

void *allocPlain(u32 n) { return g_sys.memory->Alloc(n ? n : 4); }

void freePlain(void *p)
{
    if (p)
        g_sys.memory->Free(p);
}

void freeAligned(void *p)
{
    if (p)
        g_sys.memory->FreeAligned(p);
}

// Room for bytes more of the stream, and an allocation size that stays a
// sane 32-bit block.
bool canHold(FileHandle h, u64 bytes) { return bytes < 0x7fffffffu && tlh_StreamCanHold(h, bytes); }

void report(const char *name, i32 code)
{
    RenderState *rs = g_sys.render;
    if (!rs || !rs->engineCallback)
        return;
    static char buffer[256];
    buffer[0] = 0;
    if (name) {
        strncpy(buffer, name, sizeof buffer - 1);
        buffer[sizeof buffer - 1] = 0;
    }
    rs->engineCallback(5, buffer, code, 0);
}

// Releases a record the reader made for an object slot, with what it owns.
void releaseSlot(SceneObject *slot)
{
    // The file's flags may claim the record is the caller's; it is ours.
    slot->flags &= (u16)~OBJECT_CALLER_DATA;
    object_Free(slot);
}

// The matrix and transform blocks that open every object record.
bool readHead(FileHandle h, ObjectHead *head)
{
    return tlh_ReadMatrix(h, head->matrix) == 0 && tlh_ReadTransform(h, &head->key) == 0;
}

bool readVec3(FileHandle h, float out[4])
{
    float v[3];
    if (!readBytes(h, v, sizeof v))
        return false;
    out[0] = v[0], out[1] = v[1], out[2] = v[2], out[3] = 0.0f;
    return true;
}

// Reads the face headers, lays the faces out in one block and reads their
// indices and texture coordinates. False for a malformed or short block.
bool readFaces(FileHandle h, Mesh *m)
{
    const u32 F = m->faceCount;
    if (F == 0)
        return true;
    if (m->materialCount == 0 || !m->materials || !canHold(h, (u64)F * 8))
        return false;
    // The headers are read whole; the faces' block is sized from them (a
    // face record each, then the face's arrays), then laid out.
    u8 *raw = (u8 *)allocPlain(F * 8);
    if (!raw || !readBytes(h, raw, F * 8)) {
        freePlain(raw);
        return false;
    }
    const i32 renderer = g_sys.render && g_sys.render->driver;
    bool anyZero = false;
    u64 corners = 0, storage = 0;
    for (u32 f = 0; f < F; f++) {
        Polygon head;
        memset(&head, 0, sizeof head);
        u32 number;
        memcpy(&head.count, raw + 8 * f, 2);
        memcpy(&number, raw + 8 * f + 4, 4);
        if (number > m->materialCount) {
            freePlain(raw);
            return false;
        }
        anyZero |= number == 0;
        head.material = &m->materials[number ? number - 1 : 0];
        corners += head.count;
        storage += vertexFormat_Size(head.count, polygon_MeshFaceFormat(&head, m->flags, renderer));
    }
    // Every corner's index must still be in the stream.
    const u64 total = (u64)F * sizeof(Polygon) + storage;
    Polygon *faces = nullptr;
    if (canHold(h, corners * 4) && total < 0x7fffffffu)
        faces = (Polygon *)allocPlain((u32)total);
    if (!faces) {
        freePlain(raw);
        return false;
    }
    m->faces = faces;
    u8 *at = (u8 *)(faces + F);
    for (u32 f = 0; f < F; f++) {
        Polygon *face = &faces[f];
        u16 count, flags;
        u32 number;
        memcpy(&count, raw + 8 * f, 2);
        memcpy(&flags, raw + 8 * f + 2, 2);
        memcpy(&number, raw + 8 * f + 4, 4);
        face->flags = flags;
        face->material = &m->materials[number ? number - 1 : 0];
        face->count = count;
        at += polygon_Layout(face, count, polygon_MeshFaceFormat(face, m->flags, renderer), at);
        face->flags |= flags;
        face->meshPositions = m->positions;
    }
    freePlain(raw);
    // The coordinate-set count is given again only where the material
    // changes; it starts at the first material when some face named
    // material 0.
    const Material *current = anyZero ? &m->materials[0] : nullptr;
    u32 k = 0, maxK = 0;
    for (u32 f = 0; f < F; f++) {
        Polygon *face = &faces[f];
        if (face->material != current) {
            u8 sets;
            if (!readValue(h, &sets))
                return false;
            k = sets;
            current = face->material;
        }
        if (!readBytes(h, face->indices, face->count * 4u))
            return false;
        for (u32 i = 0; i < face->count; i++)
            if (face->indices[i] >= m->vertexCount)
                return false;
        u32 held = 0;
        while (face->uvSets && held < MESH_MAX_UV_SETS && face->uvSets[held])
            held++;
        if (k > held)
            return false;
        for (u32 s = 0; s < k; s++)
            if (!readBytes(h, face->uvSets[s], face->count * 8u))
                return false;
        if (k > maxK)
            maxK = k;
    }
    if (m->flags & MESH_TEXTURED)
        for (u32 j = 0; j < maxK && j < MESH_MAX_UV_SETS; j++)
            if (m->uvSets && !m->uvSets[j])
                mesh_GatherUvs(m, (i32)j);
    return true;
}

// The per-vertex arrays and the faces of a mesh body with V > 0.
bool readMeshArrays(FileHandle h, Mesh *m, u16 extra)
{
    const u32 V = m->vertexCount;
    if (!canHold(h, (u64)V * 12 + (u64)m->materialCount * 36))
        return false;
    if (!(m->positions = tlh_ReadVectors(V, h)))
        return false;
    if (m->materialCount && !(m->materials = tlh_ReadMaterials(h, m->materialCount)))
        return false;
    if (m->flags & MESH_TEXTURED) {
        m->uvSets = (float(**)[2])allocPlain(7 * sizeof(void *));
        if (!m->uvSets)
            return false;
        if (m->flags & MESH_VERTEX_UVS) {
            if (!canHold(h, (u64)V * 8) || !(m->uvSets[0] = (float(*)[2])allocPlain(V * 8)))
                return false;
            if (!readBytes(h, m->uvSets[0], V * 8))
                return false;
        }
    }
    if (!(extra & TLH_EXTRA_NO_STRIP_NORMALS) && (m->flags & MESH_FROM_ARRAYS))
        m->flags |= MESH_NORMALS;
    if ((m->flags & MESH_NORMALS) && !(m->normals = tlh_ReadVectors(V, h)))
        return false;
    if (extra & TLH_EXTRA_TANGENTS) {
        m->attributes = (float(**)[4])allocPlain(5 * sizeof(void *));
        if (!m->attributes || !(m->attributes[0] = tlh_ReadVectors(V, h)) ||
            !(m->attributes[1] = tlh_ReadVectors(V, h)))
            return false;
    }
    if (extra & TLH_EXTRA_ORIGINS) {
        if (!canHold(h, (u64)V * 2) || !(m->vertexOrigin = (u16 *)allocPlain(V * 2)) ||
            !readBytes(h, m->vertexOrigin, V * 2))
            return false;
    }
    if (m->flags & MESH_COLOURS) {
        if (!canHold(h, (u64)V * 4) || !(m->colours = (u32 *)allocPlain(V * 4)) || !readBytes(h, m->colours, V * 4))
            return false;
        if (extra & TLH_EXTRA_SPECULARS) {
            if (!canHold(h, (u64)V * 4) || !(m->speculars = (u32 *)allocPlain(V * 4)) ||
                !readBytes(h, m->speculars, V * 4))
                return false;
        }
    }
    return readFaces(h, m);
}

} // namespace

u32 tlh_Read(FileHandle h, void *p, u32 n)
{
    ReadAhead &a = s_ahead;
    if (a.h != h) {
        a.h = h;
        a.pos = a.len = 0;
    }
    u8 *out = (u8 *)p;
    u32 got = 0;
    while (got < n) {
        if (a.pos == a.len) {
            if (n - got >= sizeof a.data)
                return got + gzfs()->Read(out + got, 1, n - got, h);
            a.pos = 0;
            a.len = gzfs()->Read(a.data, 1, sizeof a.data, h);
            if (a.len == 0)
                break;
        }
        u32 take = a.len - a.pos < n - got ? a.len - a.pos : n - got;
        memcpy(out + got, a.data + a.pos, take);
        a.pos += take;
        got += take;
    }
    return got;
}

i32 tlh_Close(FileHandle h)
{
    if (s_ahead.h == h)
        s_ahead.h = 0;
    return gzfs()->Close(h);
}

void tlh_FreeMesh(Mesh *m)
{
    if (!m)
        return;
    SceneObject o;
    memset(&o, 0, sizeof o);
    o.type = OBJECT_MESH;
    o.data = m;
    releaseSlot(&o);
}

i32 tlh_StreamCanHold(FileHandle h, u64 bytes)
{
    GzStream *s = (GzStream *)h;
    if (!s || !s->driver || !s->file)
        return 1;
    u64 size = s->driver->Size(s->file), at = s->driver->Tell(s->file);
    u64 left = (size > at ? size - at : 0) + s->stream.avail_in;
    const u64 buffered = s_ahead.h == h ? s_ahead.len - s_ahead.pos : 0;
    // Deflate packs at best about 1032 bytes into one; inflate may also
    // still hold the rest of a match (at most 258 bytes).
    u64 most = (s->transparent ? left : left * 1032u + 1024u) + buffered;
    return bytes <= most;
}

void matrix_Expand4x3(float (*dst)[16], const float (*src)[16], u32 count)
{
    for (u32 i = 0; i < count; i++) {
        float s[12];
        memcpy(s, src[i], sizeof s);
        float *d = dst[i];
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0.0f;
        d[4] = s[3], d[5] = s[4], d[6] = s[5], d[7] = 0.0f;
        d[8] = s[6], d[9] = s[7], d[10] = s[8], d[11] = 0.0f;
        d[12] = s[9], d[13] = s[10], d[14] = s[11], d[15] = 1.0f;
    }
}

FileHandle tlh_Open(const char *name, const char magic[4])
{
    FileSystemDriver *fs = g_sys.fileSystem;
    FileHandle f = (fs && name) ? fs->Open(name, "rb") : 0;
    if (!f) {
        report(name, 4);
        return 0;
    }
    char head[4];
    if (fs->Read(head, 1, 4, f) != 4 || memcmp(head, magic, 4) != 0) {
        fs->Close(f);
        return 0;
    }
    GzStream *s = gz_Open(f, "rb");
    if (!s) {
        fs->Close(f);
        return 0;
    }
    s_ahead.h = (FileHandle)s;
    s_ahead.pos = s_ahead.len = 0;
    return (FileHandle)s;
}

i32 tlh_ReadMatrix(FileHandle h, float m[16])
{
    float v[16];
    if (!readBytes(h, v, sizeof v))
        return -1;
    memset(m, 0, 16 * sizeof(float));
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++)
            m[4 * r + c] = v[3 * r + c];
    return 0;
}

i32 tlh_ReadTransform(FileHandle h, TransformKey *k)
{
    float v[10];
    if (!readBytes(h, v, sizeof v))
        return -1;
    memset(k, 0, sizeof *k);
    memcpy(k->position, v, 3 * sizeof(float));
    memcpy(k->scale, v + 3, 3 * sizeof(float));
    memcpy(k->rotation.vector, v + 6, 4 * sizeof(float));
    return 0;
}

float (*tlh_ReadVectors(u32 count, FileHandle h))[4]
{
    if (!canHold(h, (u64)count * 12) || (u64)count * 16 >= 0x7fffffffu)
        return nullptr;
    float(*out)[4] = (float(*)[4])allocAligned(count * 16);
    if (!out)
        return nullptr;
    // Read in place: the 3-vectors land in the front of the array and are
    // spread out from the back, so nothing is overwritten before it is read.
    float *packed = (float *)out;
    if (!readBytes(h, packed, count * 12)) {
        freeAligned(out);
        return nullptr;
    }
    for (u32 i = count; i-- > 0;) {
        float x = packed[3 * i], y = packed[3 * i + 1], z = packed[3 * i + 2];
        out[i][0] = x, out[i][1] = y, out[i][2] = z, out[i][3] = 0.0f;
    }
    return out;
}

Camera *tlh_ReadCamera(FileHandle h)
{
    Camera *c = (Camera *)allocAligned(object_DataSize(OBJECT_CAMERA));
    if (!c)
        return nullptr;
    u16 unused;
    if (!readHead(h, (ObjectHead *)c) || !readValue(h, &c->flags) || !readValue(h, &c->near) ||
        !readValue(h, &c->far) || !readValue(h, &c->aspect) || !readValue(h, &c->fieldOfView) ||
        !readValue(h, &unused)) {
        freeAligned(c);
        return nullptr;
    }
    return c;
}

Light *tlh_ReadLight(FileHandle h)
{
    Light *l = (Light *)allocAligned(object_DataSize(OBJECT_LIGHT));
    if (!l)
        return nullptr;
    u16 unused;
    bool ok = readHead(h, (ObjectHead *)l) && readBytes(h, l->attenuation, 12) && readValue(h, &l->spotExponent) &&
              readValue(h, &l->rangeStart) && readValue(h, &l->rangeEnd) && readValue(h, &l->nextToggle) &&
              readValue(h, &l->onTime) && readValue(h, &l->offTime) && readValue(h, &l->outerCone) &&
              readValue(h, &l->innerCone) && readBytes(h, l->colour0, 4) && readBytes(h, l->ambient, 4) &&
              readBytes(h, l->diffuse, 4) && readBytes(h, l->specular, 4) && readValue(h, &l->lightKind) &&
              readValue(h, &l->lightFlags) && readValue(h, &l->state) && readValue(h, &l->flareAlpha) &&
              readValue(h, &unused);
    if (!ok) {
        freeAligned(l);
        return nullptr;
    }
    return l;
}

void *tlh_ReadBox(FileHandle h)
{
    u8 *b = (u8 *)allocAligned(object_DataSize(OBJECT_BOX));
    if (!b)
        return nullptr;
    u16 unused;
    if (!readHead(h, (ObjectHead *)b) || !readVec3(h, (float *)(b + TLH_BOX_MIN)) ||
        !readVec3(h, (float *)(b + TLH_BOX_MAX)) || !readValue(h, &unused)) {
        freeAligned(b);
        return nullptr;
    }
    return b;
}

Material *tlh_ReadMaterials(FileHandle h, u32 count)
{
    if (!canHold(h, (u64)count * 36))
        return nullptr;
    Material *out = (Material *)allocPlain(count * (u32)sizeof(Material));
    if (!out)
        return nullptr;
    bool ok = true;
    for (u32 i = 0; ok && i < count; i++) {
        Material *m = &out[i];
        u16 blockSize;
        ok = readBytes(h, m->name, 16) && readValue(h, &m->flags) && readValue(h, &m->opacity) &&
             readValue(h, &m->shading) && readValue(h, &m->shininess) && readValue(h, &m->specularLevel) &&
             readBytes(h, m->ambient, 3) && readBytes(h, m->diffuse, 3) && readBytes(h, m->specular, 3) &&
             readValue(h, &blockSize);
        const u32 n = (m->flags >> MATERIAL_TEXTURE_COUNT_SHIFT) & 7;
        if (!ok || n > MATERIAL_SLOTS) {
            ok = false;
            break;
        }
        if (blockSize && !(m->nameBlock = (char *)allocPlain(blockSize))) {
            ok = false;
            break;
        }
        u32 used = 0;
        for (u32 t = 0; ok && t < n; t++) {
            u8 length;
            if (!readValue(h, &length)) {
                ok = false;
            } else if (length) {
                // Each name and its terminator must fit the block the file sized.
                if (used + length + 1u > blockSize || !readBytes(h, m->nameBlock + used, length)) {
                    ok = false;
                } else {
                    m->nameBlock[used + length] = 0;
                    m->textureNames[t] = m->nameBlock + used;
                    used += length + 1u;
                }
            }
        }
    }
    if (!ok) {
        for (u32 i = 0; i < count; i++)
            freePlain(out[i].nameBlock);
        freePlain(out);
        return nullptr;
    }
    return out;
}

Mesh *tlh_ReadMesh(FileHandle h)
{
    Mesh *m = (Mesh *)allocAligned(object_DataSize(OBJECT_MESH));
    if (!m)
        return nullptr;
    u16 extra = 0;
    bool ok = readHead(h, (ObjectHead *)m) && readVec3(h, m->centre) && readValue(h, &m->radius) &&
              readVec3(h, m->boxMin) && readVec3(h, m->boxMax) && readValue(h, &m->flags) &&
              readValue(h, &m->vertexCount) && readValue(h, &m->materialCount) && readValue(h, &m->faceCount) &&
              readValue(h, &m->triangleCount) && readValue(h, &extra);
    if (ok && m->vertexCount == 0) {
        // A mesh without vertices has no arrays, so it has no faces either.
        m->materialCount = 0;
        m->faceCount = 0;
        m->triangleCount = 0;
    } else if (ok) {
        ok = readMeshArrays(h, m, extra);
    }
    if (!ok) {
        tlh_FreeMesh(m);
        return nullptr;
    }
    if (m->flags & MESH_SHADOW_VOLUMES)
        mesh_BuildShadowCaster(m, 1e-5f, nullptr);
    return m;
}

KeyBlock *tlh_ReadKeys(FileHandle h)
{
    u32 head[4];
    if (!readBytes(h, head, sizeof head))
        return nullptr;
    const u32 F = head[0], N = head[1], C = head[2];
    // Every target is counted as at least one vertex: a block of targets
    // without vertices still costs a pointer and a scratch word each.
    const u64 perTarget = (u64)(N ? N : 1) * 12;
    if (!canHold(h, (u64)F * (4 + (u64)C * 4) + (u64)C * perTarget))
        return nullptr;
    KeyBlock *k = keys_Create(F, N, C);
    if (!k)
        return nullptr;
    bool ok = true;
    for (u32 f = 0; ok && f < F; f++)
        ok = readValue(h, &k->frames[f].stamp) && readBytes(h, k->frames[f].weights, C * 4);
    // Targets of no vertices have nothing to hold.
    for (u32 c = 0; ok && c < C && N > 0; c++)
        ok = (k->targets[c] = tlh_ReadVectors(N, h)) != nullptr;
    if (!ok) {
        keys_Free(k);
        return nullptr;
    }
    return k;
}

Skin *tlh_ReadSkin(FileHandle h, const Mesh *mesh, i32 *rejected)
{
    *rejected = 1;
    u16 head[4];
    if (!readBytes(h, head, sizeof head))
        return nullptr;
    const u32 V = head[1], B = head[2], W = head[3];
    if (V == 0) {
        *rejected = 0;
        return nullptr;
    }
    const u64 block = (u64)B * 66 + (u64)V * W * 6;
    if (!mesh || V != mesh->vertexCount || !canHold(h, (u64)V * 2 + block))
        return nullptr;
    Skin *k = skin_Create(V, B, W);
    if (!k)
        return nullptr;
    bool ok = true;
    for (u32 v = 0; ok && v < V; v++) {
        u16 count;
        ok = readValue(h, &count) && count <= W;
        k->vertices[v].influenceCount = count;
    }
    // Bind matrices, weights, bone numbers and bone nodes lie in the skin's
    // storage in the file's order.
    ok = ok && readBytes(h, k->bindMatrices, (u32)block);
    for (u32 v = 0; ok && v < V; v++)
        for (u32 j = 0; ok && j < k->vertices[v].influenceCount; j++)
            ok = k->vertices[v].boneNumbers[j] < B;
    if (!ok) {
        skin_Free(k);
        return nullptr;
    }
    matrix_Expand4x3(k->bindMatrices, k->bindMatrices, B);
    *rejected = 0;
    return k;
}

i32 tlh_ReadObject(FileHandle h, SceneObject *slot)
{
    u16 content;
    if (!readBytes(h, slot->name, OBJECT_NAME_LENGTH) || !readValue(h, &slot->flags) || !readValue(h, &slot->type) ||
        !readValue(h, &content))
        return -1;
    slot->data = nullptr;
    const u16 type = slot->type;
    // Keys, skins and face images belong to meshes only.
    if ((content & (TLH_KEYS | TLH_SKIN | TLH_FACE_IMAGES)) && !(type == OBJECT_MESH && (content & TLH_TYPE_DATA)))
        return -1;
    if (content & TLH_TYPE_DATA) {
        switch (type) {
        case OBJECT_CAMERA: slot->data = tlh_ReadCamera(h); break;
        case OBJECT_LIGHT: slot->data = tlh_ReadLight(h); break;
        case OBJECT_MESH: slot->data = tlh_ReadMesh(h); break;
        case OBJECT_BOX: slot->data = tlh_ReadBox(h); break;
        default: {
            ObjectHead *r = (ObjectHead *)allocAligned(object_DataSize(type));
            if (r && !readHead(h, r)) {
                freeAligned(r);
                r = nullptr;
            }
            slot->data = r;
            break;
        }
        }
        if (!slot->data)
            return -1;
    }
    Mesh *m = type == OBJECT_MESH ? (Mesh *)slot->data : nullptr;
    bool ok = true;
    if (content & TLH_KEYS)
        ok = (m->keys = tlh_ReadKeys(h)) != nullptr;
    if (ok && (content & TLH_SKIN)) {
        i32 rejected = 0;
        Skin *k = tlh_ReadSkin(h, m, &rejected);
        if (k)
            skin_Bind(k, m);
        ok = !rejected;
    }
    if (ok && (content & TLH_FACE_IMAGES))
        ok = atlas_AttachFaceImages(m, h) == 0;
    if (!ok) {
        releaseSlot(slot);
        return -1;
    }
    return 0;
}

Mesh *mesh_LoadTlhFile(const char *name)
{
    static const char kMagic[4] = {'t', 'l', 'h', 0};
    FileHandle h = tlh_Open(name, kMagic);
    if (!h) {
        report(name, 4);
        return nullptr;
    }
    Mesh *chosen = nullptr;
    bool ok = true;
    u32 version = 0, count = 0;
    if (!readValue(h, &version)) {
        ok = false;
    } else if (version < TLH_MIN_VERSION) {
        report(name, 10);
        if (g_sys.render)
            g_sys.render->loadWarnings |= RENDER_WARN_LOAD_PROBLEM | RENDER_WARN_OLD_SCENE;
        ok = false;
    }
    if (ok && (!readValue(h, &count) || count == 0))
        ok = false;
    for (u32 r = 0; ok && r < count; r++) {
        u32 word[2];
        if (!readBytes(h, word, sizeof word)) {
            ok = false;
            break;
        }
        if (word[1] != 0) {
            ObjectHead dropped;
            ok = readHead(h, &dropped);
            continue;
        }
        SceneObject slot;
        memset(&slot, 0, sizeof slot);
        if (tlh_ReadObject(h, &slot) != 0) {
            ok = false;
            break;
        }
        if (!chosen && slot.type == OBJECT_MESH && slot.data)
            chosen = (Mesh *)slot.data;
        else
            releaseSlot(&slot);
    }
    tlh_Close(h);
    if (!ok) {
        if (chosen)
            tlh_FreeMesh(chosen);
        report(name, 7);
        return nullptr;
    }
    return chosen;
}
