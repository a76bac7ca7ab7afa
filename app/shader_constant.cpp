// The program's constant adder for its shaders' binding lists (the glow
// filter binds its per-tap offsets and weights with it).
#include "shader_constant.h"

i32 shader_AddConstant(ShaderConstants *list, const char *name, i32 reg, const void *source, u32 count)
{
    // The engine's adder keeps each list within its 63 bindings and end entry.
    return shader_AddVectors(list, name, reg, source, count);
}
