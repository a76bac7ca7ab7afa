// The arcball: ball points, the drag rotation composed with the rotation
// at the press, and pan and zoom steps from the button's anchor.
#include "arcball.h"

#include "orq_math.h"
#include "vector_helpers.h"

#include <string.h>

namespace {

// Identity in the upper 3x3 only; m[15] stays 0.
void idleDragMatrix(float m[16])
{
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = 1.0f;
}

} // namespace

// Width, height and radiusScale must be nonzero before a mouse event arrives, because the mapping
// and the pan divide by them.
void arcball_SetViewport(Arcball *a, i32 width, i32 height, float radiusScale, float panScale)
{
    a->width = width;
    a->height = height;
    a->radiusScale = radiusScale;
    a->panScale = panScale;
    a->centre[0] = (float)width * 0.5f;
    a->centre[1] = (float)height * 0.5f;
    a->centre[2] = a->centre[3] = 0.0f;
}

void arcball_Reset(Arcball *a)
{
    const float identity[4] = {0, 0, 0, 1};
    memcpy(a->qDown, identity, sizeof identity);
    memcpy(a->qNow, identity, sizeof identity);
    memset(a->step, 0, sizeof a->step);
    memset(a->position, 0, sizeof a->position);
    a->dragging = 0;
    idleDragMatrix(a->dragMatrix);
    quat_ToMatrix(a->rotationMatrix, a->qNow);
}

void arcball_ToSphere(const Arcball *a, float out[4], i32 x, i32 y)
{
    // Left of the centre is positive x, below it positive y. With width 800 and radiusScale 1, x =
    // 200 gives (400 - 200) / 400 = 0.5.
    float px = (a->centre[0] - (float)x) / ((float)a->width * a->radiusScale * 0.5f);
    float py = ((float)y - a->centre[1]) / ((float)a->height * a->radiusScale * 0.5f);
    const float d = px * px + py * py;
    float z = 0.0f;
    // A point outside the ball is pulled back to its rim, where z is 0: d = 4 gives k = 0.5.
    if (d > 1.0f) {
        const float k = proc_FastRsqrt(d);
        px *= k;
        py *= k;
    } else {
        const float rest = 1.0f - d;
        // The root is taken as rest / sqrt(rest), so a rest of 0 must skip the reciprocal. For px
        // = 0.6, py = 0 the rest is 0.64 and z about 0.8.
        z = rest > 0.0f ? rest * proc_FastRsqrt(rest) : 0.0f;
    }
    out[0] = px;
    out[1] = py;
    out[2] = z;
    out[3] = 0.0f;
}

void arcball_ArcQuat(float out[4], const float from[4], const float to[4]) { quat_FromArc(out, from, to); }

void arcball_RotateVector(float out[4], const float m[16], const float v[4])
{
    // Built in a local so that out may be the same array as v.
    float r[4];
    for (int i = 0; i < 3; ++i)
        r[i] = m[i * 4] * v[0] + m[i * 4 + 1] * v[1] + m[i * 4 + 2] * v[2];
    r[3] = 0.0f;
    memcpy(out, r, sizeof r);
}

i32 arcball_Event(Arcball *a, i32 kind, u32 b)
{
    switch (kind) {
    case 0:
    case 1:
        a->anchorX = a->mouseX;
        a->anchorY = a->mouseY;
        return 1;
    case 2:
        a->dragging = 1;
        arcball_ToSphere(a, a->vDown, a->mouseX, a->mouseY);
        memcpy(a->qDown, a->qNow, sizeof a->qDown);
        return 1;
    case 3: a->dragging = 0; return 1;
    case 4: break;
    default: return 0;
    }
    if (b & ARCBALL_ROTATE) {
        if (a->dragging) {
            float vNow[4], qDrag[4];
            arcball_ToSphere(a, vNow, a->mouseX, a->mouseY);
            arcball_ArcQuat(qDrag, a->vDown, vNow);
            quat_ToMatrix(a->dragMatrix, qDrag);
            // Composed with the rotation at the press, not the current one, because qDrag already
            // spans the whole drag; using qNow would add earlier moves again.
            quat_Multiply(a->qNow, a->qDown, qDrag);
        } else {
            idleDragMatrix(a->dragMatrix);
        }
        quat_ToMatrix(a->rotationMatrix, a->qNow);
        a->dragging = 1;
    } else if (b & (ARCBALL_PAN | ARCBALL_ZOOM)) {
        // The anchor stays where the button went down, so each event adds the full offset again.
        // With height 600, panScale 1 and the mouse 60 pixels above the anchor, dy is 0.1 and a
        // zoom step 0.5. Zoom wins when both bits are set.
        const float dy = (float)(a->anchorY - a->mouseY) * a->panScale / (float)a->height;
        if (b & ARCBALL_ZOOM) {
            a->step[0] = a->step[1] = 0.0f;
            a->step[2] = 5.0f * dy;
        } else {
            a->step[0] = (float)(a->anchorX - a->mouseX) * a->panScale / (float)a->width;
            a->step[1] = -dy;
            a->step[2] = 0.0f;
        }
        a->step[3] = 0.0f;
        quat_Normalize(a->qNow, a->qNow);
        quat_ToMatrix(a->rotationMatrix, a->qNow);
        float transposed[16], moved[4];
        // The transpose of a rotation is its inverse, which turns the view-aligned step back into
        // the space of position; this holds only for a unit quaternion, hence the normalizing
        // above.
        matrix_Transpose(a->rotationMatrix, transposed);
        arcball_RotateVector(moved, transposed, a->step);
        vec_Add(a->position, a->position, moved);
        memset(a->step, 0, sizeof a->step);
    }
    return 0;
}

i32 arcball_Mouse(Arcball *a, i32 x, i32 y, u32 b)
{
    a->mouseX = x;
    a->mouseY = y;
    // The press must be recorded before arcball_Event runs, since that rotates from vDown and
    // qDown.
    if ((b & ARCBALL_ROTATE) && !(a->buttons & ARCBALL_ROTATE)) {
        a->dragging = 1;
        arcball_ToSphere(a, a->vDown, x, y);
        memcpy(a->qDown, a->qNow, sizeof a->qDown);
    }
    if ((a->buttons & ARCBALL_ROTATE) && !(b & ARCBALL_ROTATE))
        a->dragging = 0;
    const u32 pressed = b & ~a->buttons;
    if (pressed & (ARCBALL_PAN | ARCBALL_ZOOM)) {
        a->anchorX = x;
        a->anchorY = y;
    }
    arcball_Event(a, 4, b);
    // Stored last, because the press and release tests above compare against the previous mask.
    a->buttons = b;
    return 0;
}
