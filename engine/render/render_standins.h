// Routines of modules still to come that the catalogues call: the point and
// line styles of the render queue. Until each exists, render_standins.cpp
// gives it a body that does nothing; delete a declaration and its body here
// when the real module defines it.
#ifndef ORQ_RENDER_STANDINS_H
#define ORQ_RENDER_STANDINS_H

#include "orq_types.h"

// The render system's style of queued points and lines: the size (or
// width), then flags = (flags & ~clearBits) | setBits.
void render_SetPointStyle(f32 size, u32 clearBits, u32 setBits);
void render_SetLineStyle(f32 width, u32 clearBits, u32 setBits);

#endif
