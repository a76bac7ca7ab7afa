// Helpers of the tests of the 3D core's screen code (sprites, star field,
// widgets): a display of a given size with the default viewport and its
// projection over it, and white PNG sheets of a given size.
#ifndef ORQ_TEST_SCREEN_FIXTURE_H
#define ORQ_TEST_SCREEN_FIXTURE_H

#include "display.h"
#include "image.h"
#include "render_state.h"
#include "system_context.h"
#include "viewport.h"

#include <string.h>
#include <string>
#include <vector>

// The 2D display state's size and clip rectangle set to w x h, the default
// viewport over all of it (near 1, far 1000) with a field of view of 1024
// steps; restore() puts the display state back.
struct TestScreen {
    DisplayState saved;
    void use(i32 w, i32 h)
    {
        saved = *g_sys.display;
        DisplayState *d = g_sys.display;
        d->width = w;
        d->height = h;
        d->clipX0 = d->clipY0 = 0;
        d->clipX1 = w - 1;
        d->clipY1 = h - 1;
        viewport_SetRect(&g_renderState.viewport, 0, 0, w - 1, h - 1, 1.0f, 1000.0f);
        viewport_SetProjection(&g_renderState.viewport, 1024, (float)w / (float)h);
    }
    void restore() { *g_sys.display = saved; }
};

// A white, opaque 32-bit PNG of the size; 0 on success.
inline i32 tst_WriteWhitePng(const std::string &path, u32 w, u32 h)
{
    Image image;
    memset(&image, 0, sizeof image);
    image.width = w;
    image.height = h;
    image.bitsPerPixel = 32;
    image.bytesPerRow = w * 4;
    image.size = w * h * 4;
    std::vector<u8> pixels(image.size, 0xff);
    image.pixels = pixels.data();
    return imgpng_Save(path.c_str(), &image);
}

#endif
