// Placeholder bodies for routines of modules still to come (see
// render_standins.h): the render system's point and line styles are not
// kept yet.
#include "render_standins.h"

void render_SetPointStyle(f32, u32, u32) {}

void render_SetLineStyle(f32, u32, u32) {}
