// The OpenGL plug-in's mode and pixel-format choices on plain records.
#include "gl_choose.h"

namespace {

// PIXELFORMATDESCRIPTOR flags and WGL_ARB_pixel_format names, as numbers so
// that this file needs no system header.
enum : u32 {
    PFD_DOUBLEBUFFER_ = 0x1,
    PFD_DRAW_TO_WINDOW_ = 0x4,
    PFD_DRAW_TO_BITMAP_ = 0x8,
    PFD_SUPPORT_OPENGL_ = 0x20,
    PFD_GENERIC_FORMAT_ = 0x40,
    PFD_GENERIC_ACCELERATED_ = 0x1000,
};
enum : i32 {
    WGL_DRAW_TO_WINDOW_ = 0x2001,
    WGL_ACCELERATION_ = 0x2003,
    WGL_SUPPORT_OPENGL_ = 0x2010,
    WGL_DOUBLE_BUFFER_ = 0x2011,
    WGL_STEREO_ = 0x2012,
    WGL_COLOR_BITS_ = 0x2014,
    WGL_ALPHA_BITS_ = 0x201B,
    WGL_DEPTH_BITS_ = 0x2022,
    WGL_STENCIL_BITS_ = 0x2023,
    WGL_FULL_ACCELERATION_ = 0x2027,
    WGL_SAMPLE_BUFFERS_ = 0x2041,
    WGL_SAMPLES_ = 0x2042,
};

} // namespace

u32 gl_PickMode(const GlModeInfo *modes, u32 count, i32 width, i32 height, i32 bpp, i32 refresh, i32 desktopBits)
{
    // 0 stands for "none yet" in vga, sameSize and best. Modes are numbered from 1 so that mode 0
    // of the list stays distinct from that.
    u32 vga = 0, sameSize = 0, best = 0, bestFrequency = 0;
    const u32 wantBits = (u32)(bpp == -1 ? desktopBits : bpp);
    for (u32 i = 0; i < count; i++) {
        const GlModeInfo &m = modes[i];
        const u32 number = i + 1;
        // Tested before the size filter below, which would otherwise skip 640 x 480 modes whenever
        // another size is asked for.
        if (!vga && m.width == 640 && m.height == 480 && m.bitsPerPixel > 8)
            vga = number;
        if (m.width != (u32)width || m.height != (u32)height)
            continue;
        if (!sameSize && m.bitsPerPixel > 8)
            sameSize = number;
        // The !best test lets a first match in even at frequency 0. Among 800 x 600 matches at 60,
        // 75 and 75 Hz the second wins, as an equal frequency does not replace it.
        if (m.bitsPerPixel == wantBits && (refresh == -1 || m.frequency == (u32)refresh) &&
            (!best || m.frequency > bestFrequency)) {
            best = number;
            bestFrequency = m.frequency;
        }
    }
    return best ? best : sameSize ? sameSize : vga;
}

GlFormatWishes gl_FormatWishes(i32 colourBits, i32 depthWanted, i32 stencilWanted, bool accelerated, i32 samples,
                               bool stereo, bool windowed)
{
    GlFormatWishes w;
    w.colour = colourBits;
    // With 32 colour bits and 16 wanted depth bits, depth becomes 32 and stencil 8; with 16 and
    // 16, depth stays 16 and the stencil is dropped below.
    w.depth = depthWanted > colourBits ? depthWanted : colourBits;
    w.stencil = stencilWanted > 8 ? stencilWanted : 8;
    if (w.depth <= 16)
        w.stencil = 0;
    w.accelerated = accelerated;
    w.samples = samples;
    w.stereo = stereo;
    w.window = windowed;
    return w;
}

i32 gl_BuildFormatAttributes(const GlFormatWishes *w, i32 out[32])
{
    // With every wish set the pairs below write 24 ints, the ending pair included, so out[32] has
    // room for four more pairs.
    i32 n = 0;
    auto put = [&](i32 name, i32 value) {
        out[n++] = name;
        out[n++] = value;
    };
    if (w->accelerated) {
        put(WGL_SUPPORT_OPENGL_, 1);
        put(WGL_ACCELERATION_, WGL_FULL_ACCELERATION_);
    }
    // A 32-bit colour wish is split into 24 colour bits here and 8 alpha bits below; other depths
    // are passed on with alpha 0.
    if (w->colour)
        put(WGL_COLOR_BITS_, w->colour == 32 ? 24 : w->colour);
    // A stencil wish fixes depth at 24, so a depth wish of 32 with stencil 8 is sent as 24 and 8.
    if (w->depth)
        put(WGL_DEPTH_BITS_, w->stencil ? 24 : w->depth);
    if (w->colour)
        put(WGL_ALPHA_BITS_, w->colour == 32 ? 8 : 0);
    if (w->stencil)
        put(WGL_STENCIL_BITS_, w->stencil);
    put(WGL_DOUBLE_BUFFER_, 1);
    if (w->stereo)
        put(WGL_STEREO_, 1);
    if (w->window)
        put(WGL_DRAW_TO_WINDOW_, 1);
    if (w->samples) {
        put(WGL_SAMPLE_BUFFERS_, 1);
        put(WGL_SAMPLES_, w->samples);
    }
    put(0, 0);
    return n;
}

u32 gl_ScoreFormat(const GlFormatInfo *f, const GlScoreWishes *w)
{
    // A generic format comes from the system's own software renderer, unless the accelerated bit
    // is set too. With neither bit it belongs to the vendor's driver.
    const bool generic = (f->flags & PFD_GENERIC_FORMAT_) != 0;
    const bool genericAccelerated = generic && (f->flags & PFD_GENERIC_ACCELERATED_);
    const bool hardware = !generic && !(f->flags & PFD_GENERIC_ACCELERATED_);
    const bool accelerated = genericAccelerated || hardware;
    const bool doubled = (f->flags & PFD_DOUBLEBUFFER_) != 0;
    const bool bitmap = (f->flags & PFD_DRAW_TO_BITMAP_) != 0;
    // Each weight exceeds the sum of all smaller ones, so a lesser match cannot outvote a greater
    // one. Only the two 0x10000 terms are equal; everything below them adds up to 0xFCFE at most.
    u32 s = 0;
    if ((f->flags & PFD_SUPPORT_OPENGL_) && (f->flags & PFD_DRAW_TO_WINDOW_))
        s += 0x10000;
    if (w->depth == -1 || (w->depth > 0 && f->depthBits > 0))
        s += 0x8000;
    if (w->stencil == -1 || (w->stencil > 0 && f->stencilBits > 0))
        s += 0x4000;
    if (w->doubleBuffer == -1 || (w->doubleBuffer == 0 && !doubled) || (w->doubleBuffer == 1 && doubled))
        s += 0x2000;
    if (w->accelerated == -1 || (w->accelerated == 0 && generic && !genericAccelerated) ||
        (w->accelerated == 1 && accelerated))
        s += 0x1000;
    if (accelerated)
        s += 0x40 + (hardware ? 2 : 0);
    if (w->colour == -1 || f->colourBits == w->colour)
        s += 0x800;
    // As the selection has always scored it: a bitmap format also counts
    // when double buffering is wished.
    if (w->bitmap == -1 || (w->bitmap == 0 && !bitmap) || (w->doubleBuffer == 1 && bitmap))
        s += 0x10000;
    if (f->colourBits >= 16)
        s += 0x20 + (f->colourBits == 16 ? 8 : 0);
    // The earlier depth test asks only that some depth exists; this smaller bonus rewards the
    // exact number of bits.
    if (w->depth == -1 || f->depthBits == w->depth)
        s += 0x400;
    if (f->depthBits >= 16)
        s += 0x10 + (f->depthBits == 16 ? 4 : 0);
    if (f->rgba)
        s += 0x80;
    return s;
}

i32 gl_BestFormat(const GlFormatInfo *formats, i32 count, const GlScoreWishes *w)
{
    // Number 0 means no candidate yet, so the first format is taken whatever it scores, and ties
    // keep the earlier one.
    i32 best = 0;
    u32 bestScore = 0;
    for (i32 i = 0; i < count; i++) {
        const u32 s = gl_ScoreFormat(&formats[i], w);
        if (!best || s > bestScore) {
            best = i + 1;
            bestScore = s;
        }
    }
    return best;
}
