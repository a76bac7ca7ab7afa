// The OpenGL plug-in's choices that need no GL or window call: which
// display mode FindMode picks, the pixel-format wishes, the ARB attribute
// list and the fallback format score. gl_display.cpp feeds them the
// system's answers; the tests feed them scripted ones.
#ifndef ORQ_GL_CHOOSE_H
#define ORQ_GL_CHOOSE_H

#include "orq_types.h"

// One display mode as the system enumerates it.
struct GlModeInfo {
    u32 width, height; // pixels
    u32 bitsPerPixel;
    u32 frequency; // Hz
};

// Full-screen mode choice over the system's list (numbered from 1): the
// highest-frequency exact match (bpp -1: the desktop's depth; refresh -1:
// any), else the first mode of the size deeper than 8 bits, else the first
// 640 x 480 mode deeper than 8 bits, else 0.
u32 gl_PickMode(const GlModeInfo *modes, u32 count, i32 width, i32 height, i32 bitsPerPixel, i32 refresh,
                i32 desktopBits);

// What the pixel-format search asks for.
struct GlFormatWishes {
    i32 colour;  // bits; 0 = not asked
    i32 depth;   // bits
    i32 stencil; // bits
    bool accelerated;
    i32 samples; // 0 = no multisampling
    bool stereo;
    bool window; // draw to a window
};

// The wishes from the desktop or mode depth and the requested buffers:
// depth at least the colour depth, stencil at least 8 unless the depth is
// 16 bits or less.
GlFormatWishes gl_FormatWishes(i32 colourBits, i32 depthWanted, i32 stencilWanted, bool accelerated, i32 samples,
                               bool stereo, bool windowed);

// The zero-ended WGL_ARB_pixel_format attribute list for the wishes, in
// pairs; returns the number of ints written (at most 32).
i32 gl_BuildFormatAttributes(const GlFormatWishes *wishes, i32 out[32]);

// One pixel format as DescribePixelFormat describes it.
struct GlFormatInfo {
    u32 flags; // PFD_* flags
    i32 colourBits, depthBits, stencilBits;
    bool rgba; // not colour-index
};

// The fallback's wishes: -1 means any.
struct GlScoreWishes {
    i32 colour;       // C
    i32 depth;        // D, default 16
    i32 stencil;      // S, default 0
    i32 doubleBuffer; // B, default -1
    i32 accelerated;  // A, default 1
    i32 bitmap;       // M, default -1
};

// The fallback score of one format.
u32 gl_ScoreFormat(const GlFormatInfo *format, const GlScoreWishes *wishes);
// The first format (from 1) with the strictly highest score; 0 when none.
i32 gl_BestFormat(const GlFormatInfo *formats, i32 count, const GlScoreWishes *wishes);

#endif
