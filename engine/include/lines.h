// The frame's free line segments and points: two flat lists in the render
// state, handed to the renderer at the end of the frame. Lines enter their
// list already projected with a view-space depth, already in screen space,
// or in world space through the batch transformer and the near plane, and
// are clipped to the default viewport's rectangle by Cohen-Sutherland
// outcodes.
#ifndef ORQ_LINES_H
#define ORQ_LINES_H

#include "orq_types.h"

// The line list (render state fields, in order).
struct LineList {
    float (*positions)[4]; // two entries a line: screen x, y, depth value, a fourth component
    u32 *colours;          // one colour a position (R, G, B, A bytes)
    u32 count;             // positions in use (twice the lines)
    u32 capacity;          // positions; default 1024
    float width;           // line width in pixels; default 1.0
    u32 flags;             // material flags the driver draws the lines with
};

// The point list (render state fields, in order).
struct PointList {
    float (*positions)[4]; // screen x, y, depth value, and the size of a textured point
    u32 *colours;
    u32 *textures; // driver texture a point, 0 for none
    u32 count;
    u32 capacity;    // default 1024
    float size;      // point size in pixels; default 1.0
    u32 flags;       // material flags the driver draws the points with
    float params[3]; // handed to the drivers with the points
};

// Outcode bits against the default viewport rectangle (inclusive at x1, y1).
enum LineOutcode : u32 {
    OUTCODE_LEFT = 0x1,   // x < x0
    OUTCODE_TOP = 0x2,    // y < y0
    OUTCODE_RIGHT = 0x4,  // x > x1
    OUTCODE_BOTTOM = 0x8, // y > y1
};

u32 line_Outcode(float x, float y);
// Clip a segment to the rectangle in place; 1 when something remains.
i32 line_Clip2D(float a[2], float b[2]);
// As line_Clip2D, the third component (depth value) interpolated along.
i32 line_ClipDepth(float a[4], float b[4]);
// Copy from and to into a and b, then line_ClipDepth.
i32 line_Clip3D(float a[4], float b[4], const float from[4], const float to[4]);
// Move the point of a view-space segment that lies behind the near plane
// onto it.
void line_ClipNear(float pair[2][4]);
// Transform, near-clip, project and rectangle-clip a world segment; 1 or 0.
i32 line_ProjectWorld(float out[2][4], const float world[2][4]);
// Queue a projected segment whose third components are view-space z.
i32 line_Add3D(const float a[4], const float b[4], const u32 *colourA, const u32 *colourB);
// Queue a screen-space segment whose third components are depth values.
i32 line_Add2D(const float a[4], const float b[4], const u32 *colourA, const u32 *colourB);
// Queue a world-space segment.
i32 line_AddWorld(const float a[4], const float b[4], const u32 *colourA, const u32 *colourB);

#endif
