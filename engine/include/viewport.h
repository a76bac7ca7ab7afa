// Viewports, projection, render targets and cameras. A viewport is the pixel
// rectangle that 3D drawing goes to, with the projection terms that map view
// space onto it; the render state holds the default one, and every viewport
// operation falls back to it when given none.
#ifndef ORQ_VIEWPORT_H
#define ORQ_VIEWPORT_H

#include "orq_math.h"

// <windows.h> defines near and far as empty macros; the camera record uses
// them as field names.
#ifdef near
#undef near
#endif
#ifdef far
#undef far
#endif

struct TextureRecord;
struct RenderItem;
struct Polygon;

// The viewport record. The first 16 floats are the projection block that
// viewport render items carry; render item kind 0 copies the eight floats
// from x0 on (x0, y0, nearZ, the float after it, x1, y1, farZ, the float
// after it) into its floats 0 to 7.
struct alignas(16) Viewport {
    float xScale;      // 0: horizontal projection scale (pixels)
    float block1;      // 1: 0
    float xCentre;     // 2: horizontal screen centre (pixels)
    float block3[2];   // 3, 4: 0
    float yScale;      // 5: vertical projection scale (pixels)
    float yCentre;     // 6: vertical screen centre (pixels)
    float block7[3];   // 7 to 9: 0
    float depthScale;  // 10: stored depth = (1 / z) * depthScale + depthOffset
    float depthOffset; // 11
    float block12[2];  // 12, 13: 0
    float block14;     // 14: -1
    float block15;     // 15: 0
    float x0, y0;      // upper-left pixel of the rectangle
    float nearZ;       // the negated near distance (view space looks down -z)
    float reserved19;
    float x1, y1; // lower-right pixel of the rectangle (inclusive)
    float farZ;   // the negated far distance
    float reserved23;
    float frustum[6][4]; // current camera's planes: near, far, then the four sides
    float reserved48;
    float aspect;   // the aspect ratio given to the projection
    u8 depthBits;   // depth-buffer bits of the display (16 at start-up)
    u8 stencilBits; // stencil bits (8 at start-up)
    u8 pixelBytes;  // the display's bytes per pixel (written by the drivers' viewport set-up)
    u8 pixelBits;   // the display's bits per pixel (likewise)
};

// CameraFlags.
enum CameraFlags : u32 {
    CAMERA_EULER = 0x1,       // the matrix is turned by three Euler angles when it is used
    CAMERA_VIEW_MATRIX = 0x2, // the matrix already is a view matrix and is used unchanged
    CAMERA_ACTIVE = 0x4,      // the active camera of its scene
};

// The record of a camera object.
struct alignas(16) Camera {
    float matrix[16]; // rows 0-2 the X, Y, Z axes, row 3 the position; looks down -Z
    TransformKey key;
    u32 flags;       // CameraFlags
    float near;      // the negated near distance
    float far;       // the negated far distance
    float aspect;    // width / height
    i32 fieldOfView; // steps, 4096 a turn
};

// Store the rectangle; nearZ = -near only when near != 0 and farZ = -far
// only when far != 0.
void viewport_SetRect(Viewport *viewport, i32 x0, i32 y0, i32 x1, i32 y1, float near, float far);
// Projection terms from a field of view (steps) and an aspect ratio, handed
// on to the batch transformer.
void viewport_SetProjection(Viewport *viewport, i32 fieldOfView, float aspect);
// Bind a render target (null: the frame buffer) and recompute the viewport
// for it; returns the driver's SetRenderTarget result.
i32 viewport_SetRenderTarget(Viewport *viewport, TextureRecord *target, float aspect, u32 flags);
// The target bound last (null for the frame buffer).
TextureRecord *renderSystem_GetRenderTarget(void);

// Make the camera current and append its viewport and camera render items;
// the viewport item, or null when the list was full.
RenderItem *camera_Push(Camera *camera);
// The six planes of the camera into the default viewport's frustum.
void camera_BuildFrustum(const Camera *camera);
// The current camera's view matrix (a static), also stored in the batch
// transformer.
float *camera_GetViewMatrix(void);
// 0 when the box centre ± radius lies wholly outside one frustum plane.
i32 frustum_TestSphere(const float centre[3], float radius);
// Visibility 0 .. 1 of a world point: depth read-back, or a ray cast.
float flare_TestVisible(const float point[4], u8 fine);
// Fill a 4-vertex polygon as the screen rectangle corner0 .. corner1 (inclusive).
void quad_Build(Polygon *quad, const float corner0[3], const float corner1[2], u8 withUv);
// Write the pair into every texture-coordinate set at the vertex.
void quad_SetUv(Polygon *quad, u32 vertex, const float uv[2]);

ORQ_CHECK_OFFSET(Viewport, xCentre, 8);
ORQ_CHECK_OFFSET(Viewport, yScale, 20);
ORQ_CHECK_OFFSET(Viewport, depthScale, 40);
ORQ_CHECK_OFFSET(Viewport, x0, 64);
ORQ_CHECK_OFFSET(Viewport, x1, 80);
ORQ_CHECK_OFFSET(Viewport, frustum, 96);
ORQ_CHECK_OFFSET(Viewport, aspect, 196);
ORQ_CHECK_OFFSET(Viewport, depthBits, 200);
ORQ_CHECK_OFFSET(Viewport, stencilBits, 201);
ORQ_CHECK_OFFSET(Viewport, pixelBytes, 202);
ORQ_CHECK_OFFSET(Viewport, pixelBits, 203);
ORQ_CHECK_SIZE(Viewport, 208);
ORQ_CHECK_OFFSET(Camera, key, 64);
ORQ_CHECK_OFFSET(Camera, flags, 128);
ORQ_CHECK_OFFSET(Camera, near, 132);
ORQ_CHECK_OFFSET(Camera, aspect, 140);
ORQ_CHECK_OFFSET(Camera, fieldOfView, 144);
ORQ_CHECK_SIZE(Camera, 160);

#endif
