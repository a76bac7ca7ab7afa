// skinsheet: draws the interface's generated images into a folder: the
// widget skin of the demonstration scene (skin.png and its SPC sheet
// skin.spc), the program's interface skin (skyui.png and skyui.spc) and the
// lens-flare images (a soft disc, a ring and a wide glow), all white with
// their shape in the alpha channel (and, for the flare images, which are
// drawn added to the screen, in the colour too), so that the materials'
// colours tint them. The output depends on nothing but the code.
//   usage: skinsheet FOLDER
//          skinsheet sky FOLDER MOON_DISC
// The second form writes the sky's images: moon2.png, the Moon's full disc
// (a grey-and-alpha or RGBA picture such as Debian kstars-data's
// textures/moon18.png) as square RGBA with 32-bit pixels, which the phase
// renderer rewrites; and the Sun's lens-flare images sun.png (a glow disc),
// flare.jpg (a horizontal streak on black, drawn added) and lz2.png (a soft
// ring).
//
// Frames both skins share: 0 the mouse cursor, 1 a close icon, 2 a dot
// icon, 3 to 6 the screen corners (lower right, lower left, top left, top
// right), 7 to 9 a button's left cap, middle piece and right cap, 10 to 12
// spare squares, 13 to 15 the tall button pieces.
// skin.spc: 16 a glow that is never scaled.
// skyui.spc, 40 frames: 16 the quit icon (a power sign), 17 the object
// browser's icon (a magnifier), 19 to 23 the time buttons (run backwards,
// run, stop, back to live time, run forwards), 33 the object marker (a
// ring with four ticks), 34 the comet (a head with its tail), 37 the lock,
// 38 the shading icon (a half-lit disc), 39 the light icon (a sun); 18,
// 24 to 32, 35 and 36 are transparent frames that nothing draws, kept so
// that the used frames have their numbers.
#include "image.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

struct Canvas {
    u32 width, height;
    std::vector<u8> rgba;
    Canvas(u32 w, u32 h) : width(w), height(h), rgba((size_t)w * h * 4, 0) {}
    // White with the given alpha (the larger of the old and the new).
    void plot(i32 x, i32 y, float alpha)
    {
        if (x < 0 || y < 0 || x >= (i32)width || y >= (i32)height)
            return;
        u8 *p = &rgba[((size_t)y * width + (size_t)x) * 4];
        const float a = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
        const u8 v = (u8)lrintf(a * 255.0f);
        p[0] = p[1] = p[2] = 255;
        if (v > p[3])
            p[3] = v;
    }
    // The lens-flare images are drawn added to the screen: their colour
    // carries the shape too (white times alpha).
    void premultiply()
    {
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = rgba[i + 3];
    }
    bool save(const std::string &path)
    {
        Image image;
        memset(&image, 0, sizeof image);
        image.width = width;
        image.height = height;
        image.bitsPerPixel = 32;
        image.bytesPerRow = width * 4;
        image.size = image.bytesPerRow * height;
        image.pixels = rgba.data();
        return imgpng_Save(path.c_str(), &image) == 0;
    }
};

struct Frame {
    i16 x0, y0, x1, y1;
};

// A radial shape of size n: alpha from the distance to the centre in 0..1.
template <typename Shape>
void radial(Canvas &c, i32 x0, i32 y0, i32 n, Shape shape)
{
    const float r = (float)n / 2.0f;
    for (i32 y = 0; y < n; y++)
        for (i32 x = 0; x < n; x++) {
            const float dx = ((float)x + 0.5f - r) / r, dy = ((float)y + 0.5f - r) / r;
            c.plot(x0 + x, y0 + y, shape(sqrtf(dx * dx + dy * dy)));
        }
}

float softDisc(float d) { return d >= 1 ? 0 : powf(1 - d, 1.6f); }
float ring(float d)
{
    const float t = (d - 0.8f) / 0.12f;
    return d >= 1 ? 0 : expf(-t * t) * 0.9f;
}
float glow(float d) { return d >= 1 ? 0 : powf(1 - d, 3.0f) * 0.8f; }

// A button piece: a body of alpha 0.7 with a bright one-pixel rim on the
// sides given (l, t, r, b) and rounded outer corners when round is set.
void piece(Canvas &c, i32 x0, i32 y0, i32 w, i32 h, bool left, bool right)
{
    for (i32 y = 0; y < h; y++)
        for (i32 x = 0; x < w; x++) {
            float a = 0.7f;
            const bool rim = y == 0 || y == h - 1 || (left && x == 0) || (right && x == w - 1);
            if (rim)
                a = 1.0f;
            // Round the two outer corners of a cap.
            const i32 cx = left ? 3 : right ? w - 4 : -100;
            if (cx > -100) {
                const i32 cy = y < 3 ? 3 : y > h - 4 ? h - 4 : y;
                const bool outside = left ? x < cx : x > cx;
                if (outside && cy != y) {
                    const float d = hypotf((float)(x - cx), (float)(y - cy));
                    a = d > 3.5f ? 0.0f : d > 2.5f ? 1.0f : 0.7f;
                }
            }
            c.plot(x0 + x, y0 + y, a);
        }
}

// An L-shaped corner bracket of size n opening towards (sx, sy).
void corner(Canvas &c, i32 x0, i32 y0, i32 n, bool right, bool bottom)
{
    for (i32 i = 0; i < n; i++)
        for (i32 t = 0; t < 2; t++) {
            const i32 edgeY = bottom ? n - 1 - t : t, edgeX = right ? n - 1 - t : t;
            c.plot(x0 + i, y0 + edgeY, 1.0f);
            c.plot(x0 + edgeX, y0 + i, 1.0f);
        }
}

bool writeSpc(const std::string &path, const std::vector<Frame> &frames)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const u8 head[6] = {'S', 'P', 'C', 1, (u8)frames.size(), (u8)(frames.size() >> 8)};
    bool ok = fwrite(head, 1, 6, f) == 6;
    for (const Frame &r : frames)
        for (i16 v : {r.x0, r.y0, r.x1, r.y1}) {
            const u8 b[2] = {(u8)v, (u8)((u16)v >> 8)};
            ok = ok && fwrite(b, 1, 2, f) == 2;
        }
    return fclose(f) == 0 && ok;
}

// Coverage of a shape in a w x h frame at (x0, y0), by 4 x 4 samples per
// pixel of inside(x, y) (frame pixels, y down, pixel centres at + 0.5).
template <typename Inside>
void shape(Canvas &c, i32 x0, i32 y0, i32 w, i32 h, Inside inside)
{
    for (i32 y = 0; y < h; y++)
        for (i32 x = 0; x < w; x++) {
            int hits = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++)
                    hits += inside((float)x + ((float)sx + 0.5f) / 4.0f, (float)y + ((float)sy + 0.5f) / 4.0f);
            if (hits)
                c.plot(x0 + x, y0 + y, (float)hits / 16.0f);
        }
}

// Inside the triangle (ax, ay), (bx, by), (cx, cy), either winding.
bool inTriangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy)
{
    const float d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
    const float d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
    const float d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
    const bool negative = d1 < 0 || d2 < 0 || d3<0, positive = d1> 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

bool inRing(float x, float y, float cx, float cy, float inner, float outer)
{
    const float d = hypotf(x - cx, y - cy);
    return d >= inner && d <= outer;
}

bool inBox(float x, float y, float x0, float y0, float x1, float y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

void place(std::vector<Frame> &frames, int i, i32 x, i32 y, i32 w, i32 h)
{
    frames[i] = {(i16)x, (i16)y, (i16)(x + w - 1), (i16)(y + h - 1)};
}

// Frames 0 to 15, which both skins share, in the upper left 112 x 52 pixels.
void drawWidgetFrames(Canvas &skin, std::vector<Frame> &frames)
{
    // 0: the cursor, an arrow.
    place(frames, 0, 0, 0, 12, 16);
    for (i32 y = 0; y < 16; y++)
        for (i32 x = 0; x <= y * 11 / 15; x++)
            skin.plot(x, y, (x == 0 || x == y * 11 / 15 || y == 15) ? 1.0f : 0.6f);
    // 1: a close cross; 2: a dot.
    place(frames, 1, 16, 0, 16, 16);
    for (i32 i = 2; i < 14; i++)
        for (i32 t = -1; t <= 1; t++) {
            skin.plot(16 + i + t, i, 1.0f);
            skin.plot(16 + 15 - i + t, i, 1.0f);
        }
    place(frames, 2, 32, 0, 16, 16);
    radial(skin, 32, 0, 16, softDisc);
    // 3 to 6: the screen corners.
    place(frames, 3, 48, 0, 8, 8);
    corner(skin, 48, 0, 8, true, true);
    place(frames, 4, 56, 0, 8, 8);
    corner(skin, 56, 0, 8, false, true);
    place(frames, 5, 64, 0, 8, 8);
    corner(skin, 64, 0, 8, false, false);
    place(frames, 6, 72, 0, 8, 8);
    corner(skin, 72, 0, 8, true, false);
    // 7 to 9: a button 24 pixels high.
    place(frames, 7, 0, 20, 8, 24);
    piece(skin, 0, 20, 8, 24, true, false);
    place(frames, 8, 10, 20, 4, 24);
    piece(skin, 10, 20, 4, 24, false, false);
    place(frames, 9, 16, 20, 8, 24);
    piece(skin, 16, 20, 8, 24, false, true);
    // 10 to 12: spare squares.
    for (int i = 10; i <= 12; i++) {
        place(frames, i, 80 + (i - 10) * 10, 0, 8, 8);
        piece(skin, 80 + (i - 10) * 10, 0, 8, 8, true, true);
    }
    // 13 to 15: the tall button, 32 pixels high.
    place(frames, 13, 28, 20, 8, 32);
    piece(skin, 28, 20, 8, 32, true, false);
    place(frames, 14, 38, 20, 4, 32);
    piece(skin, 38, 20, 4, 32, false, false);
    place(frames, 15, 44, 20, 8, 32);
    piece(skin, 44, 20, 8, 32, false, true);
}

// The program's frames 16 to 39 (see the top of the file) beside and below
// the shared ones in a 256 x 128 sheet.
void drawProgramFrames(Canvas &ui, std::vector<Frame> &frames)
{
    // 16: quit, a ring open at the top with a bar through the gap.
    place(frames, 16, 112, 0, 16, 16);
    shape(ui, 112, 0, 16, 16, [](float x, float y) {
        const bool gap = y < 8 && fabsf(x - 8) < 3.2f;
        return (inRing(x, y, 8, 8.5f, 4.5f, 6.5f) && !gap) || inBox(x, y, 7, 1, 9, 8.5f);
    });
    // 17: the browser, a magnifier.
    place(frames, 17, 128, 0, 16, 16);
    shape(ui, 128, 0, 16, 16, [](float x, float y) {
        const float u = x - y, v = x + y; // the handle runs along x = y
        return inRing(x, y, 6.5f, 6.5f, 3.5f, 5.5f) || (fabsf(u) < 1.6f && v > 19.5f && v < 28.5f);
    });
    // 19 to 23: the time buttons, 24 x 24.
    const i32 ty = 56;
    place(frames, 19, 0, ty, 24, 24);
    shape(ui, 0, ty, 24, 24, [](float x, float y) {
        return inTriangle(x, y, 12, 5, 12, 19, 3, 12) || inTriangle(x, y, 21, 5, 21, 19, 12, 12);
    });
    place(frames, 20, 26, ty, 24, 24);
    shape(ui, 26, ty, 24, 24, [](float x, float y) { return inTriangle(x, y, 7, 4, 7, 20, 19, 12); });
    place(frames, 21, 52, ty, 24, 24);
    shape(ui, 52, ty, 24, 24, [](float x, float y) { return inBox(x, y, 6, 6, 18, 18); });
    place(frames, 22, 78, ty, 24, 24);
    shape(ui, 78, ty, 24, 24,
          [](float x, float y) { return inRing(x, y, 12, 12, 0, 4) || inRing(x, y, 12, 12, 7, 9); });
    place(frames, 23, 104, ty, 24, 24);
    shape(ui, 104, ty, 24, 24, [](float x, float y) {
        return inTriangle(x, y, 3, 5, 3, 19, 12, 12) || inTriangle(x, y, 12, 5, 12, 19, 21, 12);
    });
    // 18, 24 to 32, 35, 36: transparent 8 x 8 frames in the bottom row.
    const int spares[] = {18, 24, 25, 26, 27, 28, 29, 30, 31, 32, 35, 36};
    for (size_t i = 0; i < sizeof spares / sizeof spares[0]; i++)
        place(frames, spares[i], (i32)i * 10, 118, 8, 8);
    // 33: the marker, a ring with four ticks pointing in.
    place(frames, 33, 144, 20, 32, 32);
    shape(ui, 144, 20, 32, 32, [](float x, float y) {
        const bool tick = (fabsf(x - 16) < 1 && (y < 7 || y > 25)) || (fabsf(y - 16) < 1 && (x < 7 || x > 25));
        return inRing(x, y, 16, 16, 11, 13) || tick;
    });
    // 34: the comet, a bright head at the upper right and a tail that
    // widens and fades towards the lower left.
    place(frames, 34, 176, 20, 16, 16);
    radial(ui, 176 + 8, 20, 8, softDisc);
    for (i32 y = 0; y < 16; y++)
        for (i32 x = 0; x < 16; x++) {
            const float u = ((float)x + 0.5f - 12) * -0.7071f + ((float)y + 0.5f - 4) * 0.7071f; // along the tail
            const float v = ((float)x + 0.5f - 12) * 0.7071f + ((float)y + 0.5f - 4) * 0.7071f;  // across it
            if (u > 0 && u < 14) {
                const float width = 1.0f + u * 0.25f, across = fabsf(v) / width;
                if (across < 1)
                    ui.plot(176 + x, 20 + y, (1 - across) * (1 - u / 14) * 0.8f);
            }
        }
    // 37: the lock, a shackle over a body.
    place(frames, 37, 192, 20, 16, 16);
    shape(ui, 192, 20, 16, 16, [](float x, float y) {
        const bool shackle = inRing(x, y, 8, 7, 2.5f, 4.5f) && y < 7;
        const bool legs = (inBox(x, y, 3.5f, 7, 5.5f, 8) || inBox(x, y, 10.5f, 7, 12.5f, 8));
        const bool hole = inRing(x, y, 8, 10.5f, 0, 1.2f);
        return shackle || legs || (inBox(x, y, 2, 8, 14, 15) && !hole);
    });
    // 38: shading, a disc lit on its left half, the right half a rim.
    place(frames, 38, 208, 20, 16, 16);
    shape(ui, 208, 20, 16, 16,
          [](float x, float y) { return (inRing(x, y, 8, 8, 0, 6.5f) && x < 8) || inRing(x, y, 8, 8, 5.2f, 6.5f); });
    // 39: light, a sun: a disc with eight rays.
    place(frames, 39, 224, 20, 16, 16);
    shape(ui, 224, 20, 16, 16, [](float x, float y) {
        const float dx = x - 8, dy = y - 8, d = hypotf(dx, dy);
        const float a = atan2f(dy, dx) * 4.0f / 3.14159265f; // eighths of a turn
        const bool ray = d > 5 && d < 7.8f && fabsf(a - rintf(a)) < 0.22f;
        return d < 3.8f || ray;
    });
}

// The Moon's disc as square RGBA: grey-and-alpha pixels are expanded, RGBA
// kept; anything else (or a picture that is not square) is refused.
bool writeMoon(const std::string &source, const std::string &path)
{
    Image in;
    memset(&in, 0, sizeof in);
    if (img_Load(&in, source.c_str(), IMG_LOAD_PIXELS) != 0 || !in.pixels) {
        fprintf(stderr, "skinsheet: %s does not load\n", source.c_str());
        return false;
    }
    bool ok = in.width == in.height && in.width >= 2 && (in.bitsPerPixel == 32 || in.bitsPerPixel == 16);
    if (!ok)
        fprintf(stderr, "skinsheet: %s is %ux%u at %d bits, not a square grey-and-alpha or RGBA disc\n", source.c_str(),
                in.width, in.height, in.bitsPerPixel);
    if (ok) {
        Canvas out(in.width, in.height);
        for (u32 y = 0; y < in.height; y++)
            for (u32 x = 0; x < in.width; x++) {
                const u8 *p = in.pixels + (size_t)y * in.bytesPerRow + (size_t)x * (in.bitsPerPixel / 8);
                u8 *q = &out.rgba[((size_t)y * in.width + x) * 4];
                if (in.bitsPerPixel == 32)
                    memcpy(q, p, 4);
                else
                    q[0] = q[1] = q[2] = p[0], q[3] = p[1];
            }
        ok = out.save(path);
    }
    img_Free(&in, -1);
    return ok;
}

// A streak along x on black, its brightness in the colour (JPEG has no alpha).
bool writeStreak(const std::string &path, u32 n)
{
    Image image;
    memset(&image, 0, sizeof image);
    std::vector<u8> rgb((size_t)n * n * 3, 0);
    const float r = (float)n / 2.0f;
    for (u32 y = 0; y < n; y++)
        for (u32 x = 0; x < n; x++) {
            const float dx = ((float)x + 0.5f - r) / r, dy = ((float)y + 0.5f - r) / r;
            const float along = fabsf(dx) >= 1 ? 0 : powf(1 - fabsf(dx), 2.0f);
            const float v = along * expf(-(dy * dy) / (0.03f * 0.03f)) + 0.35f * glow(sqrtf(dx * dx + dy * dy));
            memset(&rgb[((size_t)y * n + x) * 3], (u8)lrintf((v > 1 ? 1 : v) * 255.0f), 3);
        }
    image.width = image.height = n;
    image.bitsPerPixel = 24;
    image.bytesPerRow = n * 3;
    image.size = image.bytesPerRow * n;
    image.pixels = rgb.data();
    return imgjpg_Save(path.c_str(), &image) == 0;
}

float sunGlow(float d) { return d >= 1 ? 0 : d < 0.2f ? 1.0f : powf(1 - (d - 0.2f) / 0.8f, 2.2f); }

int skyImages(const std::string &dir, const std::string &moonSource)
{
    Canvas sun(128, 128), ringImage(64, 64);
    radial(sun, 0, 0, 128, sunGlow);
    radial(ringImage, 0, 0, 64, ring);
    sun.premultiply();
    ringImage.premultiply();
    const bool ok = writeMoon(moonSource, dir + "/moon2.png") && sun.save(dir + "/sun.png") &&
                    writeStreak(dir + "/flare.jpg", 128) && ringImage.save(dir + "/lz2.png");
    if (!ok)
        fprintf(stderr, "skinsheet: could not write the sky images into %s\n", dir.c_str());
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "sky") == 0) {
        img_RegisterCodecs();
        return skyImages(argv[2], argv[3]);
    }
    if (argc != 2) {
        fprintf(stderr, "usage: skinsheet FOLDER | skinsheet sky FOLDER MOON_DISC\n");
        return 2;
    }
    const std::string dir = argv[1];
    img_RegisterCodecs();

    Canvas skin(128, 64);
    std::vector<Frame> frames(17);
    drawWidgetFrames(skin, frames);
    // 16: a glow.
    place(frames, 16, 56, 20, 32, 32);
    radial(skin, 56, 20, 32, glow);
    Canvas ui(256, 128);
    std::vector<Frame> uiFrames(40);
    drawWidgetFrames(ui, uiFrames);
    drawProgramFrames(ui, uiFrames);

    bool ok = skin.save(dir + "/skin.png") && writeSpc(dir + "/skin.spc", frames) && ui.save(dir + "/skyui.png") &&
              writeSpc(dir + "/skyui.spc", uiFrames);
    Canvas disc(64, 64), halo(64, 64), wide(128, 128);
    radial(disc, 0, 0, 64, softDisc);
    radial(halo, 0, 0, 64, ring);
    radial(wide, 0, 0, 128, glow);
    for (Canvas *c : {&disc, &halo, &wide})
        c->premultiply();
    ok = ok && disc.save(dir + "/flare_disc.png") && halo.save(dir + "/flare_ring.png") &&
         wide.save(dir + "/flare_glow.png");
    if (!ok) {
        fprintf(stderr, "skinsheet: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
