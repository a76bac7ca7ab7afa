// The per-frame scene transform: the active camera into the render state,
// dirty matrices, frame lights and visible nodes, the scene's render items
// in the order the renderer expects, and the light views that draw shadow
// maps. Also the scene ray cast that the lens-flare occlusion test uses.
#include "scene.h"

#include "display.h"
#include "mesh.h"
#include "orq_trig.h"
#include "render_standins.h"
#include "skin.h"
#include "render_system.h"
#include "resource_cache.h"
#include "memory_interface.h"
#include "system_context.h"
#include "timer.h"

#include <string.h>

namespace {

// tan(f / 2) from the angle tables, f / 2 truncated toward zero.
float tanHalf(i32 fieldOfView)
{
    i32 h = fieldOfView / 2;
    return trig_Sin(h) / trig_Cos(h);
}

// Returns null when the list is missing or full, leaving the count alone. The item is counted at
// once and zeroed, so fields a caller does not set read as 0 and not as leftovers from an earlier
// frame.
RenderItem *appendItem(RenderState *rs)
{
    if (!rs->renderList || rs->renderCount >= rs->renderCapacity)
        return nullptr;
    RenderItem *item = &rs->renderList[rs->renderCount++];
    memset(item, 0, sizeof *item);
    return item;
}

// A viewport item's floats 0..9: the rectangle and depth terms as the
// viewport keeps them from x0 on, tan(fov / 2), the aspect.
void fillViewportItem(RenderItem *item, const float terms[8], float tangent, float aspect)
{
    item->kind = RENDER_ITEM_VIEWPORT;
    memcpy(item->matrix, terms, 8 * sizeof(float));
    item->matrix[8] = tangent;
    item->matrix[9] = aspect;
}

// Drops the frame lights that are not persistent, keeping the order of the
// others and their frame-light states beside them.
void keepPersistentLights(RenderState *rs)
{
    // Packs both arrays in place. kept never passes i, so no unread entry is overwritten: of
    // lights A, B, C with only B not persistent, C moves to slot 1 and the count becomes 2.
    u32 kept = 0;
    for (u32 i = 0; i < rs->frameLightCount && i < rs->frameLightCapacity; i++) {
        Light *l = rs->frameLights[i];
        if (!l || !(l->lightFlags & LIGHT_PERSISTENT))
            continue;
        if (kept != i) {
            rs->frameLights[kept] = l;
            rs->frameLightStates[kept] = rs->frameLightStates[i];
        }
        kept++;
    }
    rs->frameLightCount = kept;
}

void bringCameraIn(RenderState *rs, Camera *c)
{
    Camera &copy = rs->camera;
    // An Euler camera leaves the copy's key untouched, because camera_ApplyEuler takes its angles
    // from that very key. Copying the camera's key over it would lose them.
    if (c->flags & CAMERA_EULER) {
        float m[16];
        camera_ApplyEuler(m, c);
        memcpy(copy.matrix, m, sizeof m);
    } else {
        memcpy(copy.matrix, c->matrix, sizeof copy.matrix);
        memcpy(&copy.key, &c->key, sizeof copy.key);
    }
    copy.aspect = rs->viewport.aspect;
    copy.near = rs->viewport.nearZ;
    copy.far = rs->viewport.farZ;
    // The projection is set again only when the field of view differs from the one kept from the
    // previous camera.
    if (c->fieldOfView != copy.fieldOfView) {
        copy.fieldOfView = c->fieldOfView;
        viewport_SetProjection(&rs->viewport, copy.fieldOfView, copy.aspect);
    }
    // The frustum is built while the matrix still holds the camera's placement; the next step
    // turns that same matrix into a view matrix in place, so the two cannot be swapped. A camera
    // flagged CAMERA_VIEW_MATRIX skips the conversion.
    camera_BuildFrustum(&copy);
    if (!(c->flags & CAMERA_VIEW_MATRIX))
        matrix_ViewFromPosition(copy.matrix);
}

} // namespace

// Turns the camera's axes by the angles held in the render state's camera, not by any in c, and
// leaves its position alone.
void camera_ApplyEuler(float out[16], const Camera *c)
{
    float e[16];
    matrix_Identity(e);
    matrix_FromEuler(e, g_sys.render->camera.key.rotation.angles);
    float r[16];
    // Each new row mixes the camera's three axis rows by one row of the Euler matrix, so the
    // rotation acts in the camera's own frame.
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 4; k++)
            r[4 * i + k] = e[4 * i] * c->matrix[k] + e[4 * i + 1] * c->matrix[4 + k] + e[4 * i + 2] * c->matrix[8 + k];
    memcpy(r + 12, c->matrix + 12, 4 * sizeof(float));
    // The result is built in a local array first, so out may be the camera's own matrix.
    memcpy(out, r, sizeof r);
}

// Runs one pass over the scene. The order matters: camera, then nodes, then skins, then items, as
// each step reads what the one before it wrote. queue = 0 updates matrices, lights and the visible
// list without producing render items.
void scene_Transform(Scene *s, Viewport *viewport, i32 reset, i32 queue)
{
    RenderState *rs = g_sys.render;
    if (!rs || !s)
        return;
    u32 start = sys_Milliseconds();
    rs->currentScene = s;
    if (queue) {
        // Streams are ticked before the viewport test, so they keep running even when nothing is
        // going to be drawn.
        cache_TickStreams(&rs->cache);
        // Leaving here keeps the visible list and frame lights of the previous pass as they were.
        if (rs->flags & RENDER_VIEWPORT_OUTSIDE) {
            rs->stats.sceneTransformTime = sys_Milliseconds() - start;
            return;
        }
    }
    rs->visibleCount = 0;
    // A pass without reset keeps the persistent lights gathered earlier and adds to them; the
    // others have to be found again by the node loop.
    if (reset) {
        rs->frameLightCount = 0;
        renderSystem_ResetFrame();
    } else {
        keepPersistentLights(rs);
    }
    if (viewport && viewport != &rs->viewport)
        rs->viewport = *viewport;
    // The camera's node is brought up to date ahead of the main loop, because the frustum is built
    // from the camera and the loop culls against it.
    for (u32 i = 0; i < s->nodeCount; i++) {
        SceneNode *n = &s->nodes[i];
        if (n->object && s->camera && n->object->data == s->camera && (n->flags & NODE_DIRTY)) {
            node_UpdateMatrix(n);
            break;
        }
    }
    if (s->camera)
        bringCameraIn(rs, s->camera);
    bool skins = false;
    for (u32 i = 0; i < s->nodeCount; i++) {
        SceneNode *n = &s->nodes[i];
        if (!n->object)
            continue;
        // Marks from the previous pass are cleared first, so NODE_CULLED reflects this pass only,
        // which RAY_SKIP_CULLED depends on.
        n->flags &= ~(u16)(NODE_CULLED | NODE_VISITING);
        if (n->flags & (NODE_DISABLED | NODE_HIDDEN)) {
            if (n->object->type == OBJECT_MESH)
                rs->stats.objectsCulled += 1;
            continue;
        }
        n->flags |= NODE_VISITING;
        // Unless the pass both resets and queues, every node it visits is rebuilt from its key,
        // whether or not it was changed.
        if (!(reset && queue))
            n->flags |= NODE_DIRTY;
        // A dirty parent may come later in the table or be skipped as hidden. Marking this node
        // makes node_UpdateMatrix climb to that parent and rebuild it first.
        if (n->parent && (n->parent->flags & NODE_DIRTY))
            n->flags |= NODE_DIRTY;
        if (n->object->type == OBJECT_MESH && n->object->data && ((Mesh *)n->object->data)->skin)
            skins = true;
        node_Render(n);
        n->flags &= ~(u16)NODE_VISITING;
    }
    // Skins wait until all nodes are done, since bones point at node matrices that may belong to
    // nodes late in the table.
    if (skins)
        scene_UpdateSkins(s);
    if (queue) {
        // The scene's own items go in first. Each light view then adds its items behind them and
        // takes them off again, so the scene's part of the list survives.
        scene_QueueItems(s, 0);
        scene_RenderProjectors(s);
    }
    rs->stats.sceneTransformTime = sys_Milliseconds() - start;
}

// Queues the viewport, the camera, the lights and then the visible nodes. Bit 0x1 asks for the
// skins to be updated first; scene_Transform passes 0 because it has just done so.
void scene_QueueItems(Scene *s, u32 options)
{
    RenderState *rs = g_sys.render;
    if (!rs || !s)
        return;
    if (options & 0x1)
        scene_UpdateSkins(s);
    Camera *c = s->camera;
    if (c && (c->flags & CAMERA_ACTIVE)) {
        if (RenderItem *vp = appendItem(rs)) {
            fillViewportItem(vp, &rs->viewport.x0, tanHalf(rs->camera.fieldOfView), rs->viewport.aspect);
            // The camera item is added only if the viewport item found room, so a camera is never
            // queued without its viewport.
            if (RenderItem *cam = appendItem(rs)) {
                cam->kind = RENDER_ITEM_CAMERA;
                cam->object = c;
                if (c->flags & CAMERA_EULER)
                    camera_ApplyEuler(cam->matrix, c);
                else
                    memcpy(cam->matrix, c->matrix, sizeof cam->matrix);
                // The conversion is done on the item's copy, so the camera keeps its placement
                // matrix for the next frame.
                if (!(c->flags & CAMERA_VIEW_MATRIX))
                    matrix_ViewFromPosition(cam->matrix);
            }
        }
    }
    for (u32 i = 0; i < rs->frameLightCount; i++) {
        RenderItem *item = appendItem(rs);
        // A full list cannot take the remaining lights either, so the loop ends.
        if (!item)
            break;
        // The light's position in the frame list is coded into the kind: the third light gets
        // RENDER_ITEM_LIGHT + 2.
        item->kind = RENDER_ITEM_LIGHT + (i32)i;
        item->object = rs->frameLights[i];
        memcpy(item->matrix, rs->frameLightStates[i].matrixSource, sizeof item->matrix);
    }
    for (u32 i = 0; i < rs->visibleCount; i++) {
        SceneNode *n = rs->visibleNodes[i];
        if (!(n->flags & NODE_NO_ITEMS))
            node_QueueItem(n, 0);
    }
}

// Draws the visible nodes from the light into its projector's first texture, borrowing the render
// state's viewport and the tail of the render list. Returns 0 without a projector, -1 when nothing
// is visible, otherwise whether the map is valid.
i32 light_RenderView(SceneNode *n)
{
    RenderState *rs = g_sys.render;
    Light *l = (Light *)n->object->data;
    LightProjector *p = l->projector;
    if (!p)
        return 0;
    // Both are put back at the end, so the light's view leaves no trace in the camera's viewport
    // or the scene's items.
    Viewport saved = rs->viewport;
    u16 savedCount = rs->renderCount;
    ObjectHead *m = node_MatrixSource(n);

    Camera k;
    memset(&k, 0, sizeof k);
    float d[4];
    // The direction is taken as the light's position minus the vector in its key's rotation.
    for (int i = 0; i < 4; i++)
        d[i] = l->key.position[i] - l->key.rotation.vector[i];
    matrix_FromUnitDirectionRoll(k.matrix, d, 0);
    memcpy(k.matrix + 12, l->key.position, 4 * sizeof(float));
    k.near = -p->near;
    k.far = -p->far;
    k.aspect = 1.0f;
    k.fieldOfView = p->fieldOfView;
    // Nothing in the render state has been changed yet, so this exit needs no restoring.
    if (rs->visibleCount == 0)
        return -1;

    float size = (float)p->material.textures[0].width;
    // The same eight floats, in the same order, as the viewport keeps from x0 on. The map is
    // treated as square, with its last pixel at size - 1: a width of 512 gives 511.
    const float terms[8] = {0.0f, 0.0f, -p->near, 0.0f, size - 1.0f, size - 1.0f, -p->far, 0.0f};
    if (RenderItem *vp = appendItem(rs))
        fillViewportItem(vp, terms, tanHalf(p->fieldOfView), 1.0f);
    memcpy(&rs->viewport.x0, terms, sizeof terms);
    RenderItem *cam = appendItem(rs);
    if (cam) {
        cam->kind = RENDER_ITEM_CAMERA;
        cam->object = l;
        memcpy(cam->matrix, k.matrix, sizeof cam->matrix);
    }
    // Uses the placement matrix in k. The item's own copy becomes a view matrix only afterwards.
    camera_BuildFrustum(&k);
    if (cam)
        matrix_ViewFromPosition(cam->matrix);
    if (RenderItem *li = appendItem(rs)) {
        // The light is the only one in this view, so it takes the first light kind whatever its
        // place among the frame lights.
        li->kind = RENDER_ITEM_LIGHT;
        li->object = l;
        memcpy(li->matrix, m->matrix, sizeof li->matrix);
    }
    for (u32 i = 0; i < rs->visibleCount; i++) {
        SceneNode *v = rs->visibleNodes[i];
        // The 1 keeps shadow casters from being queued for the lights a second time.
        if (!(v->flags & NODE_NO_ITEMS))
            node_QueueItem(v, 1);
    }
    if (rs->renderCount > savedCount && rs->driver && rs->driver->DrawRenderList) {
        RenderDriver *drv = rs->driver;
        rs->projectorTexel = size > 0.0f ? 1.0f / size : 0.0f;
        rs->projectorBias = p->bias;
        rs->projectorRange = p->range;
        // When the display already has a scene open, the pass draws inside it and must neither
        // begin nor end one itself.
        bool open = g_sys.display && (g_sys.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN);
        drv->SetRenderTarget(&p->material.textures[0], 0);
        if (!open)
            drv->BeginScene();
        // Only the items added since savedCount are drawn; those before it belong to the camera's
        // view.
        drv->DrawRenderList(rs->renderList + savedCount, (u32)(rs->renderCount - savedCount), RENDER_PASS_LIGHT_DEPTH);
        if (!open)
            drv->EndScene();
        drv->SetRenderTarget(nullptr, 0);
        // The matrices are copied after the draw, so the projector keeps what the render state
        // holds at the end of its pass.
        memcpy(p->view, rs->projectorView, sizeof p->view);
        memcpy(p->projection, rs->projectorMatrix, sizeof p->projection);
        p->valid = 1;
    } else {
        p->valid = 0;
    }
    rs->viewport = saved;
    rs->renderCount = savedCount;
    return (i32)p->valid;
}

void scene_RenderProjectors(Scene *s)
{
    RenderState *rs = g_sys.render;
    if (!rs || !s || !rs->driver || !(rs->driver->caps & RENDER_CAP_SHADOW_MAPS))
        return;
    rs->projectorPending = 0;
    for (u32 i = 0; i < s->nodeCount; i++) {
        SceneNode *n = &s->nodes[i];
        if (!n->object || n->object->type != OBJECT_LIGHT || !n->object->data)
            continue;
        Light *l = (Light *)n->object->data;
        if ((l->lightFlags & LIGHT_CASTS_SHADOWS) && l->projector)
            rs->projectorPending += (u32)light_RenderView(n);
    }
}

// Tests the polygon's triangles in order and stops at the first one hit nearer than *maxT, which
// it then lowers to that distance. This need not be the nearest triangle of the polygon. hit may
// be null.
i32 polygon_IntersectRay(const Polygon *poly, const float (*positions)[4], const float origin[4], const float dir[4],
                         float hit[4], float *maxT)
{
    if (!poly || poly->count < 3 || !positions)
        return 0;
    const void *ignore = g_sys.render ? g_sys.render->pickIgnoreVertex : nullptr;
    // Without an index list the vertices are used in sequence.
    auto index = [&](u32 i) { return poly->indices ? poly->indices[i] : i; };
    bool strip = (poly->flags & POLYGON_STRIP) != 0;
    u32 i0 = 0, i1 = 1, i2 = 2;
    for (; i2 < poly->count; i2++) {
        u32 a = index(i0), b = index(i1), c = index(i2);
        bool degenerate = a == b || b == c || a == c;
        // The vertex to ignore is compared by address, so it only takes effect when it points into
        // this positions array.
        bool ignored = ignore && (positions + a == ignore || positions + b == ignore || positions + c == ignore);
        if (!degenerate && !ignored) {
            float t = 0.0f, u, v, out[4];
            // The lower limit stops a ray from hitting the surface it starts on.
            if (ray_IntersectTriangle(origin, dir, positions[a], positions[b], positions[c], &t, &u, &v, out) &&
                t > 1e-5f && t < *maxT) {
                *maxT = t;
                if (hit)
                    memcpy(hit, out, sizeof out);
                return 1;
            }
        }
        // A fan keeps its first vertex and a strip moves on: five vertices give (0,1,2), (0,2,3),
        // (0,3,4) as a fan and (0,1,2), (1,2,3), (2,3,4) as a strip. Skipped triangles still
        // advance the indexes.
        u32 old1 = i1;
        i1 = i2;
        if (strip)
            i0 = old1;
    }
    return 0;
}

// Returns 1 when the way is clear and 0 when something is hit. On a miss only *nodeOut is written,
// as null; *polygonOut and point keep their old contents, so callers must check the result first.
i32 scene_RayCast(Scene *s, const float from[4], const float to[4], u32 options, SceneNode **nodeOut,
                  Polygon **polygonOut, float point[4])
{
    RenderState *rs = g_sys.render;
    if (!s && rs)
        s = rs->currentScene;
    float seg[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    float len2 = seg[0] * seg[0] + seg[1] * seg[1] + seg[2] * seg[2];
    // A segment of no length crosses nothing (and has no direction).
    if (!s || !s->nodes || !(len2 > 0.0f)) {
        if (nodeOut)
            *nodeOut = nullptr;
        return 1;
    }
    bool found = false;
    float best = 0.0f;
    SceneNode *bestNode = nullptr;
    Polygon *bestPoly = nullptr;
    float bestPoint[4] = {0, 0, 0, 0};
    for (u32 i = 0; i < s->nodeCount; i++) {
        SceneNode *n = &s->nodes[i];
        if (!n->object || n->object->type != OBJECT_MESH || !n->object->data)
            continue;
        if (n->flags & (NODE_HIDDEN | NODE_NO_ITEMS))
            continue;
        if ((options & RAY_SKIP_CULLED) && (n->flags & (NODE_CULLED | NODE_DISABLED)))
            continue;
        const float *m = node_MatrixSource(n)->matrix;
        Mesh *mesh = node_Mesh(n);
        // Lets a caller leave out one mesh, for example the one the ray starts from.
        if (!mesh || (rs && mesh == rs->pickIgnoreMesh))
            continue;
        float f[4], t[4];
        for (int e = 0; e < 2; e++) {
            const float *p = e ? to : from;
            float *o = e ? t : f;
            float dx = p[0] - m[12], dy = p[1] - m[13], dz = p[2] - m[14];
            o[0] = m[0] * dx + m[4] * dy + m[8] * dz;
            o[1] = m[1] * dx + m[5] * dy + m[9] * dz;
            o[2] = m[2] * dx + m[6] * dy + m[10] * dz;
            o[3] = m[3] * dx + m[7] * dy + m[11] * dz;
        }
        Box box;
        memcpy(box.min, mesh->boxMin, sizeof box.min);
        memcpy(box.max, mesh->boxMax, sizeof box.max);
        // The cheap box test spares the face loop for meshes the segment does not come near.
        if (!box_TestSegment(&box, f, t))
            continue;
        // The first box crossed in table order ends the search. It need not be the nearest, and no
        // polygon or point is reported.
        if (options & RAY_BOXES_ONLY) {
            if (nodeOut)
                *nodeOut = n;
            return 0;
        }
        float dir[4] = {t[0] - f[0], t[1] - f[1], t[2] - f[2], t[3] - f[3]};
        float l2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
        if (!(l2 > 0.0f))
            continue;
        float r = math_RsqrtApprox(l2);
        for (int c = 0; c < 4; c++)
            dir[c] *= r;
        // r is about 1 / length, so r * l2 is about the length. Taking 0.99 of it ignores hits
        // close to the end: with a length of 10, anything beyond about 9.9 does not count, so a
        // surface at the target does not block it.
        float maxT = 0.99f * (r * l2);
        for (u32 k = 0; k < mesh->faceCount && mesh->faces; k++) {
            Polygon *poly = &mesh->faces[k];
            // Blended faces let the ray through unless RAY_BLENDED_TOO is given.
            if (poly->material && (poly->material->flags & MATERIAL_BLEND_MASK) && !(options & RAY_BLENDED_TOO))
                continue;
            float hit[4];
            // maxT shrinks with each hit, so within one mesh a later face counts only if it is
            // nearer than those before.
            if (!polygon_IntersectRay(poly, mesh->positions, f, dir, hit, &maxT))
                continue;
            // Without RAY_NEAREST any hit is enough, and the search ends at the first one in table
            // and face order.
            if (!(options & RAY_NEAREST)) {
                if (point)
                    memcpy(point, hit, sizeof hit);
                if (nodeOut)
                    *nodeOut = n;
                if (polygonOut)
                    *polygonOut = poly;
                return 0;
            }
            // maxT starts afresh for each mesh, so best is needed to compare hits between meshes.
            if (!found || maxT < best) {
                found = true;
                best = maxT;
                bestNode = n;
                bestPoly = poly;
                matrix_TransformPoint(m, hit, bestPoint);
            }
        }
    }
    if (found) {
        if (nodeOut)
            *nodeOut = bestNode;
        if (polygonOut)
            *polygonOut = bestPoly;
        if (point)
            memcpy(point, bestPoint, sizeof bestPoint);
        return 0;
    }
    if (nodeOut)
        *nodeOut = nullptr;
    return 1;
}
