// The arcball of an object viewer: a drag with the first button turns the
// object (the press point and the current point mapped onto a ball filling
// the viewport), the second button pans and the third zooms by a step that
// grows with the mouse's distance from where that button was pressed.
#ifndef HALCYRA_ARCBALL_H
#define HALCYRA_ARCBALL_H

#include "orq_types.h"

// Button bits of arcball_Mouse.
enum ArcballButtons : u32 {
    ARCBALL_ROTATE = 0x1,
    ARCBALL_PAN = 0x2,
    ARCBALL_ZOOM = 0x4,
};

struct Arcball {
    alignas(16) float dragMatrix[16]; // the current drag alone; identity 3x3 while idle
    alignas(16) float rotationMatrix[16];
    float qDown[4]; // rotation at the press (x, y, z, w)
    float qNow[4];  // current rotation
    float step[4];  // pan or zoom step of this update
    float position[4];
    float centre[4];
    float vDown[4]; // ball point of the press
    float radiusScale;
    float panScale;
    i32 width, height;
    i32 mouseX, mouseY;
    i32 anchorX, anchorY;
    u32 buttons;
    u8 dragging;
};

void arcball_SetViewport(Arcball *a, i32 width, i32 height, float radiusScale, float panScale);
void arcball_Reset(Arcball *a);
i32 arcball_Mouse(Arcball *a, i32 x, i32 y, u32 buttons);
i32 arcball_Event(Arcball *a, i32 kind, u32 buttons);
void arcball_ToSphere(const Arcball *a, float out[4], i32 x, i32 y);
void arcball_ArcQuat(float out[4], const float from[4], const float to[4]);
void arcball_RotateVector(float out[4], const float m[16], const float v[4]);

#endif
