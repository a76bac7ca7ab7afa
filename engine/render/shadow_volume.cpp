// The light in a mesh's own space, the stencil shadow volume of a caster
// (silhouette from the adjacency or from an edge list, extruded away from
// the light, closed by front and back caps) and the planar shadow items.
// A volume is written into the caster's own quads and extrusion half and
// uses the render state's clipper scratch as work space, so nothing is
// allocated per frame.
#include "shadow.h"

#include "light.h"
#include "mesh.h"
#include "orq_math.h"
#include "orq_trig.h"
#include "render_state.h"
#include "scene.h"
#include "system_context.h"

#include <string.h>

namespace {

u32 s_edgeCount;           // pairs in the silhouette edge list (kept in clipOut)
alignas(16) Mesh s_volume; // the volume of the item being queued
alignas(16) LightState s_state;

// Lights whose rays all run one way: kind 3, and kind 0, which the frame
// lights and the renderers also treat as directional.
bool isDirectional(const Light *l)
{
    return l->lightKind == LIGHT_DIRECTIONAL_ALT || l->lightKind == LIGHT_DIRECTIONAL;
}

u16 *edgeList() { return reinterpret_cast<u16 *>(g_renderState.clipOut); }

u32 edgeCapacity() { return g_renderState.clipOut ? 4u * g_renderState.clipCapacity : 0u; }

// The volume fits the scratch arrays: one clipIn vector and one clipCodes
// mark per vertex, one faceScratch byte per triangle.
bool scratchHolds(const ShadowCaster *c)
{
    const RenderState *rs = &g_renderState;
    return rs->clipIn && rs->clipOut && rs->clipCodes && rs->faceScratch && c->vertexCount <= rs->clipCapacity &&
           c->triangleCount <= rs->clipCapacity;
}

void appendFace(Mesh *volume, ShadowCaster *c, u32 count, u32 i0, u32 i1, u32 i2, u32 i3)
{
    if (volume->faceCount >= 6u * c->triangleCount)
        return;
    Polygon &q = c->quads[volume->faceCount++];
    q.count = (u16)count;
    q.indices[0] = i0, q.indices[1] = i1, q.indices[2] = i2, q.indices[3] = i3;
}

// The triangle's neighbour across edge k (0: corners 0-1, 1: 1-2, 2: 2-0), or null.
const ShadowTriangle *neighbourAcross(const ShadowTriangle &t, u32 k)
{
    if (!t.neighbours)
        return nullptr;
    for (const ShadowNeighbour *e = t.neighbours; e->neighbour; e++)
        if (e->edge == k)
            return e->neighbour;
    return nullptr;
}

// The 4x4 row-vector form of an engine matrix (p -> R·p + t): v·A.
void rowForm(const float m[16], float a[16])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            a[4 * i + j] = m[4 * j + i];
    a[3] = a[7] = a[11] = 0.0f;
    a[12] = m[12], a[13] = m[13], a[14] = m[14], a[15] = 1.0f;
}

bool appendItem(const float matrix[16], const float *depthMatrix, const Mesh *mesh, void *object, u32 aux)
{
    RenderState *rs = &g_renderState;
    if (!object || !rs->renderList || rs->renderCount >= rs->renderCapacity)
        return false;
    RenderItem &item = rs->renderList[rs->renderCount++];
    memcpy(item.matrix, matrix, sizeof item.matrix);
    item.kind = RENDER_ITEM_SHADOW;
    item.object = object;
    item.aux = (void *)(uintptr_t)aux;
    float z[4];
    vec_TransformByNode(depthMatrix, mesh->boxMin, z);
    item.depth = z[2];
    rs->shadowItemCount += 1;
    return true;
}

} // namespace

void light_PrepareLocal(const Mesh *mesh, LightState *state, const Light *light, const float toLocal[16])
{
    const RenderState *rs = &g_renderState;
    state->cosInner = trig_Cos((light->innerCone >> 1) & 0xfff);
    state->cosOuter = trig_Cos((light->outerCone >> 1) & 0xfff);
    const float cone = state->cosInner - state->cosOuter;
    state->coneScale = cone != 0.0f ? 1.0f / cone : 0.0f;
    const float range = light->rangeEnd - light->rangeStart;
    state->rangeScale = (light->lightFlags & LIGHT_RANGE_LIMITED) && range != 0.0f ? 1.0f / range : 1.0f;

    // Into the mesh's space: R^T undoes a pure rotation; scaled node
    // matrices need the true inverse of the rotation part.
    const float *P = light->matrix + 12, *D = light->matrix + 8;
    float q[3] = {P[0] - toLocal[12], P[1] - toLocal[13], P[2] - toLocal[14]};
    float inv[16];
    const float *r = toLocal;
    bool transpose = true;
    if (rs->lightingFlags & 0x8) {
        matrix_Invert3x3(inv, toLocal);
        r = inv;
        transpose = false;
    }
    for (int i = 0; i < 3; i++) {
        if (transpose) {
            state->localPosition[i] = q[0] * r[i] + q[1] * r[4 + i] + q[2] * r[8 + i];
            state->localDirection[i] = D[0] * r[i] + D[1] * r[4 + i] + D[2] * r[8 + i];
        } else {
            state->localPosition[i] = r[4 * i] * q[0] + r[4 * i + 1] * q[1] + r[4 * i + 2] * q[2];
            state->localDirection[i] = r[4 * i] * D[0] + r[4 * i + 1] * D[1] + r[4 * i + 2] * D[2];
        }
    }
    state->localPosition[3] = 1.0f;
    state->localDirection[3] = 0.0f;

    const float s = light->radius;
    for (int k = 0; k < 8; k++) {
        state->corners[k][0] = (k & 4) ? -s : s;
        state->corners[k][1] = (k & 2) ? -s : s;
        state->corners[k][2] = (k & 1) ? -s : s;
        state->corners[k][3] = 0.0f;
    }
    state->intensity = light_Intensity(light, state->localPosition, mesh->centre, mesh->radius);
}

void shadow_ToggleEdge(u16 a, u16 b)
{
    u16 *list = edgeList();
    for (u32 i = 0; i < s_edgeCount; i++) {
        const u16 x = list[2 * i], y = list[2 * i + 1];
        if ((x == a && y == b) || (x == b && y == a)) {
            s_edgeCount--;
            list[2 * i] = list[2 * s_edgeCount];
            list[2 * i + 1] = list[2 * s_edgeCount + 1];
            return;
        }
    }
    if (s_edgeCount >= edgeCapacity())
        return;
    list[2 * s_edgeCount] = a;
    list[2 * s_edgeCount + 1] = b;
    s_edgeCount++;
}

const u16 *shadow_EdgeList(u32 *count)
{
    *count = s_edgeCount;
    return edgeList();
}

void shadow_Extrude(LightState *state, ShadowCaster *caster, float length)
{
    const RenderState *rs = &g_renderState;
    const Light *light = state->light;
    const u32 n = caster->vertexCount;
    const bool directional = isDirectional(light);
    if (!directional && light->lightKind != LIGHT_SPOT && light->lightKind != LIGHT_POINT)
        return;
    for (u32 v = 0; v < n; v++) {
        if (!rs->clipCodes[v])
            continue;
        // Away from the light: along the light's direction of travel, or
        // along the unit vector from a point or spot light to the vertex.
        const float *e = directional ? state->localDirection : rs->clipIn[v];
        float *out = caster->positions[n + v];
        const float *p = caster->positions[v];
        out[0] = p[0] + e[0] * length;
        out[1] = p[1] + e[1] * length;
        out[2] = p[2] + e[2] * length;
        out[3] = p[3];
    }
}

void shadow_BuildVolume(Mesh *volume, const float matrix[16], ShadowCaster *caster, const Light *light,
                        LightState *state)
{
    RenderState *rs = &g_renderState;
    const float s = (rs->flags & RENDER_REVERSE_SHADOW_FACES) ? -1.0f : 1.0f;
    const bool edgeMode = (caster->flags & SHADOW_EDGE_LIST) != 0;
    const Mesh *owner = caster->owner;

    memset(volume, 0, sizeof *volume);
    volume->positions = caster->positions;
    volume->faces = caster->quads;
    memcpy(volume->matrix, matrix, sizeof volume->matrix);
    if (owner) {
        volume->key = owner->key;
        memcpy(volume->boxMin, owner->boxMin, sizeof volume->boxMin);
        memcpy(volume->boxMax, owner->boxMax, sizeof volume->boxMax);
    }
    state->light = const_cast<Light *>(light);
    state->matrixSource = const_cast<Light *>(light);
    if (owner)
        light_PrepareLocal(owner, state, light, matrix);
    const u32 n = caster->vertexCount;
    volume->vertexCount = (u16)(2u * n);
    if (!scratchHolds(caster) || !caster->quads)
        return;

    // Facing: 1 for the triangles the light sees (with 0x2000, the others).
    const bool directional = isDirectional(light);
    u8 *lit = rs->faceScratch;
    if (directional) {
        const float *d = state->localDirection; // direction of travel; the light lies at -d
        for (u32 t = 0; t < caster->triangleCount; t++) {
            const float *nn = caster->normals[t];
            lit[t] = -(nn[0] * d[0] + nn[1] * d[1] + nn[2] * d[2]) * s > 0.0f;
        }
    } else {
        const float *lp = state->localPosition;
        for (u32 v = 0; v < n; v++) {
            float *e = rs->clipIn[v];
            const float *p = caster->positions[v];
            e[0] = p[0] - lp[0], e[1] = p[1] - lp[1], e[2] = p[2] - lp[2], e[3] = 0.0f;
        }
        vec_NormaliseArray(&rs->clipIn[0][0], (i32)n);
        // A vertex at the light has no direction: it stays in place.
        for (u32 v = 0; v < n; v++) {
            float *e = rs->clipIn[v];
            if (!(e[0] == e[0] && e[1] == e[1] && e[2] == e[2]))
                e[0] = e[1] = e[2] = 0.0f;
        }
        for (u32 t = 0; t < caster->triangleCount; t++) {
            const float *e = rs->clipIn[caster->triangles[t].v[0]], *nn = caster->normals[t];
            lit[t] = (e[0] * nn[0] + e[1] * nn[1] + e[2] * nn[2]) * s < 0.0f;
        }
    }

    memset(rs->clipCodes, 0, n);
    if (edgeMode)
        s_edgeCount = 0;
    const ShadowTriangle *base = caster->triangles;
    for (u32 t = 0; t < caster->triangleCount; t++) {
        const ShadowTriangle &tri = base[t];
        const u32 c0 = tri.v[0], c1 = tri.v[1], c2 = tri.v[2];
        if (lit[t]) {
            if (edgeMode) {
                shadow_ToggleEdge((u16)c0, (u16)c1);
                shadow_ToggleEdge((u16)c1, (u16)c2);
                shadow_ToggleEdge((u16)c2, (u16)c0);
            } else {
                // Edges (c2, c0), (c0, c1), (c1, c2): adjacency edges 2, 0, 1.
                static const u32 order[3] = {2, 0, 1};
                for (u32 e : order) {
                    const u32 p = tri.v[e], k = tri.v[(e + 1) % 3];
                    const ShadowTriangle *other = neighbourAcross(tri, e);
                    if (other && lit[other - base])
                        continue;
                    appendFace(volume, caster, 4, k, n + k, n + p, p);
                    rs->clipCodes[p] = rs->clipCodes[k] = 1;
                }
            }
            if (caster->flags & SHADOW_FRONT_CAPS)
                appendFace(volume, caster, 3, c2, c1, c0, c0);
        } else if (caster->flags & SHADOW_BACK_CAPS) {
            appendFace(volume, caster, 3, n + c2, n + c1, n + c0, n + c0);
            rs->clipCodes[c0] = rs->clipCodes[c1] = rs->clipCodes[c2] = 1;
        }
    }
    if (edgeMode) {
        // A remaining edge keeps the winding of its lit triangle, so its
        // quad runs the same way round as the adjacency mode's.
        const u16 *list = edgeList();
        for (u32 i = 0; i < s_edgeCount; i++) {
            const u32 a = list[2 * i], b = list[2 * i + 1];
            appendFace(volume, caster, 4, b, n + b, n + a, a);
            rs->clipCodes[a] = rs->clipCodes[b] = 1;
        }
    }
    shadow_Extrude(state, caster, -0.5f * rs->viewport.farZ);
}

i32 shadow_QueueVolume(Mesh *mesh, const void *node, const Light *light)
{
    ShadowCaster *c = (ShadowCaster *)mesh->shadowCaster;
    if (!c || !light)
        return 0;
    const float *matrix = node ? (const float *)node : mesh->matrix;
    shadow_BuildVolume(&s_volume, matrix, c, light, &s_state);
    if (c->buffer)
        appendItem(matrix, matrix, mesh, c->buffer, s_volume.faceCount);
    return 0;
}

void shadow_PlanarMatrix(float out[16], const Light *light, const float plane[4])
{
    float L[4];
    if (isDirectional(light)) {
        // Towards the light: the opposite of its direction of travel.
        L[0] = -light->matrix[8], L[1] = -light->matrix[9], L[2] = -light->matrix[10], L[3] = 0.0f;
    } else {
        L[0] = light->matrix[12], L[1] = light->matrix[13], L[2] = light->matrix[14], L[3] = 1.0f;
    }
    const float k = plane[0] * L[0] + plane[1] * L[1] + plane[2] * L[2] + plane[3] * L[3];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out[4 * i + j] = (i == j ? k : 0.0f) - plane[i] * L[j];
}

i32 shadow_QueuePlanar(Mesh *mesh, const void *node, const Light *light, const float plane[4])
{
    ShadowCaster *c = (ShadowCaster *)mesh->shadowCaster;
    if (!c || !light || !c->buffer)
        return 0;
    const float *source = node ? (const float *)node : mesh->matrix;
    // The caster's vertices are in its own space: its matrix first, then
    // the projection onto the plane.
    float projection[16], a[16], m[16];
    shadow_PlanarMatrix(projection, light, plane);
    rowForm(source, a);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m[4 * i + j] = a[4 * i] * projection[j] + a[4 * i + 1] * projection[4 + j] +
                           a[4 * i + 2] * projection[8 + j] + a[4 * i + 3] * projection[12 + j];
    appendItem(m, source, mesh, c->buffer, 0);
    return 0;
}

void shadow_QueueForLights(Mesh *mesh, const void *node)
{
    RenderState *rs = &g_renderState;
    if (!mesh || !rs->frameLights)
        return;
    // The matrix the mesh node is drawn with.
    const void *source = node ? (const void *)node_MatrixSource((SceneNode *)node) : (const void *)mesh;
    for (u32 i = 0; i < rs->frameLightCount; i++) {
        const Light *l = rs->frameLights[i];
        if (!l || !(l->lightFlags & LIGHT_CASTS_SHADOWS))
            continue;
        if (mesh->flags & MESH_SHADOW_VOLUMES)
            shadow_QueueVolume(mesh, source, l);
        else
            shadow_QueuePlanar(mesh, source, l, rs->shadowPlane);
    }
}
