// The current camera: its matrix applied to points, the camera push that
// opens a scene's part of the render list, the frustum planes and the
// sphere test against them, the view matrix handed to the batch
// transformer, and the lens-flare occlusion test.
#include "display.h"
#include "scene.h"
#include "orq_trig.h"
#include "render_state.h"
#include "system_context.h"
#include "viewport.h"

#include <string.h>

void matrix_MulCamera(float out[16], const float *m)
{
    const float *camera = g_sys.render->camera.matrix;
    if (m)
        matrix_Multiply(out, camera, m);
    else
        memcpy(out, camera, 16 * sizeof(float));
}

float *vec_TransformByNode(const float *m, const float p[3], float out[4])
{
    float combined[16];
    matrix_MulCamera(combined, m);
    matrix_TransformPoint(combined, p, out);
    return out;
}

// The view-space point under pixel (sx, sy) at depth z, taken back through
// the camera matrix: out = R^T·(point - t).
void vec_UnprojectScreen(float out[4], i32 sx, i32 sy, float z)
{
    const RenderState *rs = g_sys.render;
    const Viewport &vp = rs->viewport;
    const float *m = rs->camera.matrix;
    const float point[3] = {((float)sx - vp.xCentre) / vp.xScale * z, ((float)sy - vp.yCentre) / vp.yScale * z, z};
    const float d[3] = {point[0] - m[12], point[1] - m[13], point[2] - m[14]};
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = m[j] * d[0] + m[4 + j] * d[1] + m[8 + j] * d[2];
    memcpy(out, r, sizeof r);
}

// Each plane is (n, -(n·Q)) for a point Q on it; the side planes pass
// through the eye and lean out by the tangent of half the field of view.
void camera_BuildFrustum(const Camera *camera)
{
    float(*planes)[4] = g_sys.render->viewport.frustum;
    const float *X = camera->matrix, *Y = camera->matrix + 4, *Z = camera->matrix + 8, *P = camera->matrix + 12;
    const i32 h = camera->fieldOfView / 2;
    const float t = trig_Sin(h) / trig_Cos(h);
    const float t2 = t / camera->aspect;
    auto plane = [&](int i, const float n[3], const float Q[3]) {
        planes[i][0] = n[0];
        planes[i][1] = n[1];
        planes[i][2] = n[2];
        planes[i][3] = -(n[0] * Q[0] + n[1] * Q[1] + n[2] * Q[2]);
    };
    float n[3], Q[3];
    for (int k = 0; k < 3; ++k)
        n[k] = -Z[k], Q[k] = P[k] + Z[k] * camera->near;
    plane(0, n, Q);
    for (int k = 0; k < 3; ++k)
        n[k] = Z[k], Q[k] = P[k] + Z[k] * camera->far;
    plane(1, n, Q);
    for (int k = 0; k < 3; ++k)
        n[k] = -t2 * X[k] - Z[k];
    plane(2, n, P);
    for (int k = 0; k < 3; ++k)
        n[k] = t2 * X[k] - Z[k];
    plane(3, n, P);
    for (int k = 0; k < 3; ++k)
        n[k] = t * Y[k] - Z[k];
    plane(4, n, P);
    for (int k = 0; k < 3; ++k)
        n[k] = -t * Y[k] - Z[k];
    plane(5, n, P);
}

RenderItem *camera_Push(Camera *camera)
{
    RenderState *rs = g_sys.render;
    Camera &copy = rs->camera;
    if (&copy != camera)
        memcpy(&copy, camera, sizeof(Camera));
    copy.aspect = rs->viewport.aspect;
    copy.near = rs->viewport.nearZ;
    copy.far = rs->viewport.farZ;
    camera_BuildFrustum(&copy);
    if (!(camera->flags & CAMERA_VIEW_MATRIX))
        matrix_ViewFromPosition(copy.matrix);

    if (rs->renderCount >= rs->renderCapacity)
        return nullptr;
    RenderItem *viewportItem = &rs->renderList[rs->renderCount++];
    memset(viewportItem, 0, sizeof *viewportItem);
    viewportItem->kind = RENDER_ITEM_VIEWPORT;
    memcpy(viewportItem->matrix, &rs->viewport.x0, 8 * sizeof(float));
    const i32 h = copy.fieldOfView / 2;
    viewportItem->matrix[8] = trig_Sin(h) / trig_Cos(h);
    viewportItem->matrix[9] = copy.aspect;
    if (rs->renderCount < rs->renderCapacity) {
        RenderItem *cameraItem = &rs->renderList[rs->renderCount++];
        memset(cameraItem, 0, sizeof *cameraItem);
        cameraItem->kind = RENDER_ITEM_CAMERA;
        cameraItem->object = camera;
        memcpy(cameraItem->matrix, copy.matrix, sizeof copy.matrix);
    }
    return viewportItem;
}

float *camera_GetViewMatrix(void)
{
    alignas(16) static float view[16];
    matrix_MulCamera(view, nullptr);
    clip_SetViewMatrix(view);
    return view;
}

i32 frustum_TestSphere(const float centre[3], float radius)
{
    Box box;
    for (int k = 0; k < 3; ++k) {
        box.min[k] = centre[k] - radius;
        box.max[k] = centre[k] + radius;
    }
    box.min[3] = box.max[3] = 0.0f;
    return frustum_TestBox(&box, g_sys.render->viewport.frustum, nullptr);
}

// Depth read-back where the renderer has a depth buffer: a 5 x 5 block of
// samples away from the screen edge when `fine` is set, else one sample.
// Without a depth buffer, or when the renderer cannot read it back, the
// segment from the eye to the point is cast against the current scene.
float flare_TestVisible(const float point[4], u8 fine)
{
    RenderState *rs = g_sys.render;
    const Viewport &vp = rs->viewport;
    float v[4];
    vec_TransformByNode(nullptr, point, v);
    const float z = v[2];
    if (z >= 0.0f)
        return 0.0f;
    const float sx = vp.xScale * v[0] / z + vp.xCentre;
    const float sy = vp.yScale * v[1] / z + vp.yCentre;
    const RenderDriver *driver = rs->driver;
    if (driver && (driver->flags & RENDER_FLAG_DEPTH) && driver->ReadBuffer) {
        const float reference = driver->rendererKind == RENDERER_OPENGL ? (1.0f / (1.0f - z) + 1.0f) * 0.5f : -1.0f / z;
        if (sx < vp.x0 || sy < vp.y0 || sx > vp.x1 || sy > vp.y1)
            return 0.0f;
        const i32 ix = (i32)sx, iy = (i32)sy;
        const i32 W = g_sys.display->width, H = g_sys.display->height;
        bool read = false;
        float visibility = 0.0f;
        if (fine && ix >= 2 && ix < W - 2 && iy >= 2 && iy < H - 2) {
            float samples[25];
            if (driver->ReadBuffer(RENDER_READ_DEPTH, ix - 2, iy - 2, 5, 5, samples) == 0) {
                read = true;
                for (float sample : samples)
                    if (reference > sample)
                        visibility += 0.04f;
            }
        } else {
            float sample;
            if (driver->ReadBuffer(RENDER_READ_DEPTH, ix, iy, 1, 1, &sample) == 0) {
                read = true;
                visibility = reference > sample ? 1.0f : 0.0f;
            }
        }
        if (read)
            return visibility;
    }
    float eye[4];
    matrix_GetViewOrigin(eye, rs->camera.matrix);
    return scene_RayCast(rs->currentScene, eye, point, 9, nullptr, nullptr, nullptr) ? 1.0f : 0.0f;
}
