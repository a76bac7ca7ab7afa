// The display's pixel layout as the image code reads it, and the in-place
// adaptations of 16-, 24- and 32-bit pixels to and from the display.
#include "image.h"

#include <string.h>

#include "display.h"
#include "system_context.h"

// Fits pixels to the display's colour order and back. The methods read the layout through
// img_DisplayLayout, which falls back to a fixed layout while there is no display, so they need no
// null check. The 24- and 32-bit swaps do nothing when red already sits at shift 0. The 16-bit
// conversions take each word apart into 8-bit components and pack it again.
const PixelLayout *img_DisplayLayout(void) { return g_sys.display ? &g_sys.display->layout : &g_fixedPixelLayout; }

u32 img_DisplayBitsPerPixel(void) { return g_sys.display ? g_sys.display->bitsPerPixel : 0; }

void img_SwapRB32ForDisplay(void *pixels, u32 n)
{
    if (img_DisplayLayout()->redShift != 0)
        img_SwapRB32(pixels, pixels, n);
}

void img_SwapRB24ForDisplay(void *pixels, u32 n)
{
    if (img_DisplayLayout()->redShift != 0)
        img_SwapRB24(pixels, pixels, n);
}

void img_555ToDisplay16(u16 *words, u32 n)
{
    const PixelLayout *l = img_DisplayLayout();
    for (u32 i = 0; i < n; i++) {
        u16 w;
        memcpy(&w, words + i, 2);
        u32 r = (u32)(w & 31) << 3, g = (u32)((w >> 5) & 31) << 3, b = (u32)((w >> 10) & 31) << 3;
        w = (u16)(pix_Pack(r, l->redBits, l->redShift) | pix_Pack(g, l->greenBits, l->greenShift) |
                  pix_Pack(b, l->blueBits, l->blueShift));
        memcpy(words + i, &w, 2);
    }
}

void img_DisplayTo555(u16 *words, u32 n)
{
    const PixelLayout *l = img_DisplayLayout();
    for (u32 i = 0; i < n; i++) {
        u16 w;
        memcpy(&w, words + i, 2);
        u32 r = pix_Unpack(w, l->redBits, l->redShift);
        u32 g = pix_Unpack(w, l->greenBits, l->greenShift);
        u32 b = pix_Unpack(w, l->blueBits, l->blueShift);
        // Keeps the top five bits of each component: full red gives 0xF8 << 7 = 0x7C00, full green
        // 0x3E0, full blue 31.
        w = (u16)(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
        memcpy(words + i, &w, 2);
    }
}
