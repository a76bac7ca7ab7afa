// Writes the program's icon: one 32 x 32 image of 32 bits per pixel in the
// Windows icon format, a night-blue disc with a pale four-pointed star.
//   usage: appicon OUTPUT.ico
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <vector>

namespace {

const int kSize = 32;

void put16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Coverage of the disc and of the star at the pixel centre (x, y): 0..1.
void shade(double x, double y, double *disc, double *star)
{
    const double c = kSize / 2.0, dx = x - c, dy = y - c;
    const double r = sqrt(dx * dx + dy * dy);
    *disc = r < 15.0 ? 1.0 : (r < 16.0 ? 16.0 - r : 0.0);
    // Four points along the axes: the star's reach shrinks away from them.
    const double ax = fabs(dx), ay = fabs(dy);
    const double reach = 12.0 * pow(1.0 - fmin(ax, ay) / fmax(fmax(ax, ay), 1e-9), 6.0);
    *star = r < 2.5 ? 1.0 : (r < reach ? 1.0 : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: appicon OUTPUT.ico\n");
        return 2;
    }
    const uint32_t pixelBytes = kSize * kSize * 4, maskBytes = kSize * (kSize / 8);
    const uint32_t imageBytes = 40 + pixelBytes + maskBytes;
    std::vector<uint8_t> out;
    put16(out, 0); // icon directory: reserved, type 1 (icon), one image
    put16(out, 1);
    put16(out, 1);
    out.push_back(kSize); // directory entry: size, no palette, planes, depth
    out.push_back(kSize);
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, imageBytes);
    put32(out, 6 + 16);
    put32(out, 40); // the image's bitmap header; its height counts the mask too
    put32(out, kSize);
    put32(out, kSize * 2);
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; i++)
        put32(out, 0);
    for (int row = kSize - 1; row >= 0; row--) // bottom-up, blue green red alpha
        for (int x = 0; x < kSize; x++) {
            double disc, star;
            shade(x + 0.5, row + 0.5, &disc, &star);
            const double r = 20 + star * 215, g = 30 + star * 205, b = 80 + star * 150;
            out.push_back((uint8_t)lround(b));
            out.push_back((uint8_t)lround(g));
            out.push_back((uint8_t)lround(r));
            out.push_back((uint8_t)lround(disc * 255));
        }
    out.insert(out.end(), maskBytes, 0); // the alpha channel decides
    FILE *f = fopen(argv[1], "wb");
    if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
        fprintf(stderr, "appicon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
