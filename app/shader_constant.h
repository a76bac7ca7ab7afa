// The program's constant adder for shader binding lists.
#ifndef HALCYRA_SHADER_CONSTANT_H
#define HALCYRA_SHADER_CONSTANT_H

#include "shader.h"

// Appends one binding of count four-float registers (type 0) under the
// name and counts it; a binding beyond a list's 63rd is dropped with a log
// line and -1, else 0.
i32 shader_AddConstant(ShaderConstants *list, const char *name, i32 reg, const void *source, u32 count);

#endif
