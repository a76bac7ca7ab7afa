// skinsheet: draws the interface's generated images into a folder: the
// widget skin (skin.png and its SPC sheet skin.spc), the lens-flare images
// (a soft disc, a ring and a wide glow) and the star sprite, all white with
// their shape in the alpha channel (and, for the flare and star images,
// which are drawn added to the screen, in the colour too), so that the
// materials' colours tint them.
//   usage: skinsheet FOLDER
//
// Skin frames: 0 the mouse cursor, 1 a close icon, 2 a dot icon, 3 to 6 the
// screen corners (lower right, lower left, top left, top right), 7 to 9 a
// button's left cap, middle piece and right cap, 10 to 12 spare squares,
// 13 to 15 the tall button pieces, 16 a glow that is never scaled.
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: skinsheet FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    img_RegisterCodecs();

    Canvas skin(128, 64);
    std::vector<Frame> frames(17);
    auto place = [&](int i, i32 x, i32 y, i32 w, i32 h) {
        frames[i] = {(i16)x, (i16)y, (i16)(x + w - 1), (i16)(y + h - 1)};
    };
    // 0: the cursor, an arrow.
    place(0, 0, 0, 12, 16);
    for (i32 y = 0; y < 16; y++)
        for (i32 x = 0; x <= y * 11 / 15; x++)
            skin.plot(x, y, (x == 0 || x == y * 11 / 15 || y == 15) ? 1.0f : 0.6f);
    // 1: a close cross; 2: a dot.
    place(1, 16, 0, 16, 16);
    for (i32 i = 2; i < 14; i++)
        for (i32 t = -1; t <= 1; t++) {
            skin.plot(16 + i + t, i, 1.0f);
            skin.plot(16 + 15 - i + t, i, 1.0f);
        }
    place(2, 32, 0, 16, 16);
    radial(skin, 32, 0, 16, softDisc);
    // 3 to 6: the screen corners.
    place(3, 48, 0, 8, 8);
    corner(skin, 48, 0, 8, true, true);
    place(4, 56, 0, 8, 8);
    corner(skin, 56, 0, 8, false, true);
    place(5, 64, 0, 8, 8);
    corner(skin, 64, 0, 8, false, false);
    place(6, 72, 0, 8, 8);
    corner(skin, 72, 0, 8, true, false);
    // 7 to 9: a button 24 pixels high.
    place(7, 0, 20, 8, 24);
    piece(skin, 0, 20, 8, 24, true, false);
    place(8, 10, 20, 4, 24);
    piece(skin, 10, 20, 4, 24, false, false);
    place(9, 16, 20, 8, 24);
    piece(skin, 16, 20, 8, 24, false, true);
    // 10 to 12: spare squares.
    for (int i = 10; i <= 12; i++) {
        place(i, 80 + (i - 10) * 10, 0, 8, 8);
        piece(skin, 80 + (i - 10) * 10, 0, 8, 8, true, true);
    }
    // 13 to 15: the tall button, 32 pixels high.
    place(13, 28, 20, 8, 32);
    piece(skin, 28, 20, 8, 32, true, false);
    place(14, 38, 20, 4, 32);
    piece(skin, 38, 20, 4, 32, false, false);
    place(15, 44, 20, 8, 32);
    piece(skin, 44, 20, 8, 32, false, true);
    // 16: a glow.
    place(16, 56, 20, 32, 32);
    radial(skin, 56, 20, 32, glow);

    bool ok = skin.save(dir + "/skin.png") && writeSpc(dir + "/skin.spc", frames);
    Canvas disc(64, 64), halo(64, 64), wide(128, 128), star(16, 16);
    radial(disc, 0, 0, 64, softDisc);
    radial(halo, 0, 0, 64, ring);
    radial(wide, 0, 0, 128, glow);
    radial(star, 0, 0, 16, softDisc);
    for (Canvas *c : {&disc, &halo, &wide, &star})
        c->premultiply();
    ok = ok && disc.save(dir + "/flare_disc.png") && halo.save(dir + "/flare_ring.png") &&
         wide.save(dir + "/flare_glow.png") && star.save(dir + "/star.png");
    if (!ok) {
        fprintf(stderr, "skinsheet: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
