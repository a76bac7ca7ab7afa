// Transform-and-clip benchmark: 100,000 vertices a frame, transformed and
// projected by the four-lane batch transformer or by a plain scalar loop,
// then taken through the near and screen clippers as triangles. Prints
// Mvertices/s for both. Usage: bench_maths [frames]
#include "display.h"
#include "material.h"
#include "orq_math.h"
#include "polygon.h"
#include "render_state.h"
#include "render_system.h"
#include "scalar_batch.h"
#include "system_context.h"
#include "viewport.h"

#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

constexpr i32 kVertices = 100000;
constexpr i32 kChunk = 8190; // whole triangles that fit the clipper buffers

struct Aligned {
    std::vector<float> storage;
    float (*v)[4];
    explicit Aligned(size_t n) : storage(4 * n + 4)
    {
        v = reinterpret_cast<float(*)[4]>(((uintptr_t)storage.data() + 15) & ~(uintptr_t)15);
    }
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One chunk through the transformer of choice into clipIn/clipOut.
void transformChunk(bool sse, const float view[16], const float (*src)[4], i32 n)
{
    RenderState &rs = g_renderState;
    const Viewport &vp = rs.viewport;
    if (sse) {
        clip_SetAuxBuffer(const_cast<float(*)[4]>(src), 1);
        clip_TransformBatch(0, n, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
    } else {
        scalarTransformProject(view, src, rs.clipIn, rs.clipOut, n, vp.xCentre, vp.yCentre, vp.xScale, vp.yScale);
    }
}

// Triangles of the chunk through the near clip (when a corner is behind)
// and the screen clip; returns the polygons that survive.
u32 clipChunk(Polygon &tri, i32 n)
{
    RenderState &rs = g_renderState;
    const Viewport &vp = rs.viewport;
    u32 kept = 0;
    for (i32 i = 0; i + 2 < n; i += 3) {
        rs.poolUsed = 0;
        u32 behind = 0;
        for (u32 k = 0; k < 3; ++k) {
            const float *v = rs.clipIn[i + k], *p = rs.clipOut[i + k];
            tri.indices[k] = (u32)(i + k);
            tri.positions[k][0] = p[0];
            tri.positions[k][1] = p[1];
            tri.positions[k][2] = v[2];
            tri.positions[k][3] = (1.0f / v[2]) * vp.depthScale + vp.depthOffset;
            behind += v[2] >= vp.nearZ;
        }
        if (behind == 3)
            continue;
        tri.flags &= (u16)~POLYGON_REJECTED;
        Polygon *p = &tri;
        if (behind) {
            p = polygon_ClipNear(p);
            if (!p || (p->flags & POLYGON_REJECTED))
                continue;
        }
        p = polygon_ClipScreen(p);
        if (!(p->flags & POLYGON_REJECTED))
            kept++;
    }
    return kept;
}

struct Result {
    double transformSeconds, frameSeconds;
    u32 kept;
};

Result run(bool sse, const float view[16], const Aligned &src, Polygon &tri, int frames)
{
    Result r = {0, 0, 0};
    // Transform and project only, over the whole array.
    Aligned outView(kVertices), outProj(kVertices);
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        if (sse) {
            clip_SetAuxBuffer(src.v, 1);
            clip_SetBuffer(outView.v, 1);
            clip_SetBuffer(outProj.v, 2);
            clip_TransformBatch(0, kVertices, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
        } else {
            const Viewport &vp = g_renderState.viewport;
            scalarTransformProject(view, src.v, outView.v, outProj.v, kVertices, vp.xCentre, vp.yCentre, vp.xScale,
                                   vp.yScale);
        }
    }
    r.transformSeconds = seconds(t0);

    // The whole frame: chunks through the clipper buffers, then clipping.
    clip_SetBuffer(g_renderState.clipIn, 1);
    clip_SetBuffer(g_renderState.clipOut, 2);
    t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        r.kept = 0;
        for (i32 at = 0; at < kVertices; at += kChunk) {
            const i32 n = kVertices - at < kChunk ? kVertices - at : kChunk;
            transformChunk(sse, view, src.v + at, n);
            r.kept += clipChunk(tri, n);
        }
    }
    r.frameSeconds = seconds(t0);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 40;
    if (frames <= 0)
        return 2;
    static DisplayState display;
    if (!g_sys.display)
        g_sys.display = &display;
    g_sys.display->width = 640, g_sys.display->height = 480;
    g_sys.display->clipX1 = 639, g_sys.display->clipY1 = 479;
    if (renderSystem_Init() != 0) {
        fprintf(stderr, "render system start-up failed\n");
        return 1;
    }
    viewport_SetRect(nullptr, 0, 0, 639, 479, 1.0f, 1000.0f);
    viewport_SetProjection(nullptr, 1024, 640.0f / 480.0f);

    // A camera a little above the cloud, turned slightly; the points spread
    // so that some fall behind the near plane and some off the screen.
    Camera cam = {};
    matrix_Identity(cam.matrix);
    matrix_RotateX(cam.matrix, 60);
    cam.matrix[12] = 0.0f, cam.matrix[13] = 2.0f, cam.matrix[14] = 20.0f;
    cam.fieldOfView = 1024;
    camera_Push(&cam);
    const float *view = camera_GetViewMatrix();

    Aligned src(kVertices);
    u32 seed = 1;
    for (i32 i = 0; i < kVertices; ++i) {
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1664525u + 1013904223u;
            src.v[i][k] = ((float)(seed >> 8) / 16777216.0f - 0.5f) * 60.0f;
        }
        src.v[i][3] = 1.0f;
    }
    // Triangles are small: each one's corners lie close together.
    for (i32 i = 0; i + 2 < kVertices; i += 3)
        for (int c = 1; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                src.v[i + c][k] = src.v[i][k] + (src.v[i + c][k] - src.v[i][k]) * 0.05f;

    alignas(16) static u8 block[512];
    static Material material;
    material.flags = 0x20;
    Polygon tri = {};
    polygon_Layout(&tri, 3, FVF_XYZ | FVF_TEX1 | FVF_INDEX, block);
    tri.material = &material;
    for (u32 k = 0; k < 3; ++k)
        tri.uvSets[0][k][0] = (float)(k & 1), tri.uvSets[0][k][1] = (float)(k >> 1);

    clip_SetViewMatrix(view);
    const Result sse = run(true, view, src, tri, frames);
    const Result scalar = run(false, view, src, tri, frames);
    const double mv = (double)kVertices * frames / 1e6;
    printf("%d frames of %d vertices (triangles kept a frame: %u SSE, %u scalar)\n", frames, kVertices, sse.kept,
           scalar.kept);
    printf("transform+project: SSE %8.1f Mvertices/s, scalar %8.1f Mvertices/s (x%.2f)\n", mv / sse.transformSeconds,
           mv / scalar.transformSeconds, scalar.transformSeconds / sse.transformSeconds);
    printf("transform+clip:    SSE %8.1f Mvertices/s, scalar %8.1f Mvertices/s (x%.2f)\n", mv / sse.frameSeconds,
           mv / scalar.frameSeconds, scalar.frameSeconds / sse.frameSeconds);
    renderSystem_Free();
    return 0;
}
