// The translator from DirectX ps.1.4 pixel-shader text to the calls of one
// ATI fragment-shader definition. It reaches GL only through the table of
// entry points it is given, so it builds and runs without a GL.
#ifndef ORQ_PS_TRANSLATE_H
#define ORQ_PS_TRANSLATE_H

#include "orq_types.h"

// The ATI_fragment_shader entry points one translation calls.
struct PsAtiCalls {
    void (*setConstant)(u32 dst, const float *value);
    void (*sampleMap)(u32 dst, u32 src, u32 swizzle);
    void (*passTexCoord)(u32 dst, u32 src, u32 swizzle);
    void (*colorOp1)(u32 op, u32 dst, u32 mask, u32 mod, u32 a1, u32 r1, u32 m1);
    void (*colorOp2)(u32 op, u32 dst, u32 mask, u32 mod, u32 a1, u32 r1, u32 m1, u32 a2, u32 r2, u32 m2);
    void (*colorOp3)(u32 op, u32 dst, u32 mask, u32 mod, u32 a1, u32 r1, u32 m1, u32 a2, u32 r2, u32 m2, u32 a3, u32 r3,
                     u32 m3);
    void (*alphaOp1)(u32 op, u32 dst, u32 mod, u32 a1, u32 r1, u32 m1);
    void (*alphaOp2)(u32 op, u32 dst, u32 mod, u32 a1, u32 r1, u32 m1, u32 a2, u32 r2, u32 m2);
    void (*alphaOp3)(u32 op, u32 dst, u32 mod, u32 a1, u32 r1, u32 m1, u32 a2, u32 r2, u32 m2, u32 a3, u32 r3, u32 m3);
};

// The GL values the translator hands out (ATI_fragment_shader).
enum PsGlValues : u32 {
    PS_GL_NONE = 0,
    PS_GL_RED = 0x1903,
    PS_GL_GREEN = 0x1904,
    PS_GL_BLUE = 0x1905,
    PS_GL_ALPHA = 0x1906,
    PS_GL_TEXTURE0 = 0x84C0,
    PS_GL_PRIMARY_COLOR = 0x8577,
    PS_GL_REG_0 = 0x8921,
    PS_GL_CON_0 = 0x8941,
    PS_GL_MOV = 0x8961,
    PS_GL_ADD = 0x8963,
    PS_GL_MUL = 0x8964,
    PS_GL_SUB = 0x8965,
    PS_GL_DOT3 = 0x8966,
    PS_GL_DOT4 = 0x8967,
    PS_GL_MAD = 0x8968,
    PS_GL_LERP = 0x8969,
    PS_GL_CND = 0x896A,
    PS_GL_CND0 = 0x896B,
    PS_GL_DOT2_ADD = 0x896C,
    PS_GL_SECONDARY_INTERPOLATOR = 0x896D,
    PS_GL_SWIZZLE_STR = 0x8976,
    PS_GL_SWIZZLE_STQ = 0x8977,
    PS_GL_SWIZZLE_STR_DR = 0x8978,
    PS_GL_SWIZZLE_STQ_DQ = 0x8979,
    PS_GL_SWIZZLE_STRQ = 0x897A,
    PS_GL_SWIZZLE_STRQ_DQ = 0x897B,
    PS_GL_RED_BIT = 0x1,
    PS_GL_GREEN_BIT = 0x2,
    PS_GL_BLUE_BIT = 0x4,
    PS_GL_2X_BIT = 0x1,
    PS_GL_4X_BIT = 0x2,
    PS_GL_8X_BIT = 0x4,
    PS_GL_HALF_BIT = 0x8,
    PS_GL_QUARTER_BIT = 0x10,
    PS_GL_EIGHTH_BIT = 0x20,
    PS_GL_SATURATE_BIT = 0x40,
    PS_GL_COMP_BIT = 0x2,
    PS_GL_NEGATE_BIT = 0x4,
    PS_GL_BIAS_BIT = 0x8,
};

#define PS_MAX_ERRORS 32
#define PS_ERROR_SIZE 256

// Translates into the definition currently open: 0, 1 when any error was
// stored or the parse failed, -1 for a null or empty text.
i32 ps_Compile(const char *text, const PsAtiCalls *calls);
// The messages of the last translation.
i32 ps_ErrorCount(void);
const char *ps_GetError(i32 index); // null past the end
// The value of a register or opcode name; 0 for others.
u32 ps_LookupName(const char *text);

#endif
