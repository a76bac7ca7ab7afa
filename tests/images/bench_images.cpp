// Decoding a planet-texture-sized image (4096 x 2048) from PNG and from JPEG
// and resizing it to 1024 x 512 with the engine's codecs and bilinear
// resampler, against ImageMagick doing the same (point-sampled bilinear
// resize, no output file). Prints milliseconds and the ratio engine / IM.
//
//   bench_images [scratch folder]      (default: bench_images_tmp)
#include "fileio.h"
#include "image.h"
#include "memory_interface.h"
#include "system_context.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
// A steady clock does not jump when the system time is set, so differences between two readings
// stay valid as durations.
typedef std::chrono::steady_clock Clock;

static const u32 kWidth = 4096, kHeight = 2048, kOutWidth = 1024, kOutHeight = 512;

// Clamps before the cast, because converting a double outside 0 to 255 to u8 is undefined. The
// fraction is cut off, not rounded.
static u8 bench_Byte(double v) { return (u8)(v < 0 ? 0 : v > 255 ? 255 : v); }

// A smooth, somewhat detailed picture: continents of layered sine noise,
// a little grain, ice at the poles.
static void bench_Planet(std::vector<u8> &rgb)
{
    rgb.resize((size_t)kWidth * kHeight * 3);
    // The fixed seed gives the same picture whenever it is made, so timings from different scratch
    // folders can be compared.
    u32 seed = 12345;
    for (u32 y = 0; y < kHeight; y++) {
        // Latitude in radians, from -pi/2 in the top row to just under pi/2 in the bottom one.
        double lat = ((double)y / kHeight - 0.5) * 3.14159265;
        for (u32 x = 0; x < kWidth; x++) {
            double lon = (double)x / kWidth * 6.2831853;
            // Longitude enters with the whole factors 3, 7, 23 and 61, so each wave closes after a
            // full turn and the left and right edges meet.
            double h = sin(lon * 3 + sin(lat * 5)) * 0.5 + sin(lon * 7 + lat * 11) * 0.25 +
                       sin(lon * 23 - lat * 17) * 0.125 + sin(lon * 61 + lat * 53) * 0.06;
            seed = seed * 1664525u + 1013904223u;
            double grain = ((seed >> 24) - 128) / 2048.0;
            u8 *p = &rgb[((size_t)y * kWidth + x) * 3];
            // 1.3 radians is about 74.5 degrees, which puts the ice in rows 0 to 176 and 1872 to
            // 2047.
            double ice = fabs(lat) > 1.3 ? 1.0 : 0.0;
            if (h + grain > 0.1) {
                p[0] = bench_Byte(90 + 80 * (h + grain) + 100 * ice);
                p[1] = bench_Byte(110 + 50 * (h + grain) + 90 * ice);
                p[2] = bench_Byte(40 + 30 * h + 180 * ice);
            } else {
                p[0] = bench_Byte(10 + 200 * ice);
                p[1] = bench_Byte(40 + 30 * (h + 1) + 150 * ice);
                p[2] = bench_Byte(120 + 60 * (h + 1) + 60 * ice);
            }
        }
    }
}

static bool bench_Run(const std::string &command)
{
    // system() returns only when the command has ended, so a timing around this call covers the
    // whole child process.
    int rc = system(command.c_str());
    return rc == 0;
}

// Best of three timings of a run; milliseconds.
template <typename F>
static double bench_Best(F run)
{
    // The smallest time is kept because other load on the machine can only lengthen a run. The
    // huge start value makes the first run the best so far.
    double best = 1e30;
    for (int i = 0; i < 3; i++) {
        Clock::time_point t0 = Clock::now();
        run();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms < best)
            best = ms;
    }
    return best;
}

// Decodes the file and resizes it with the engine; false on any failure.
static bool bench_Engine(const std::string &file, double *decodeMs)
{
    Clock::time_point t0 = Clock::now();
    Image src;
    // Also refuses a picture of another width or depth, so that a leftover file from elsewhere in
    // the scratch folder is not timed.
    if (img_Load(&src, file.c_str(), 1) != 0 || src.width != kWidth || src.bitsPerPixel != 24) {
        fprintf(stderr, "bench: cannot decode %s\n", file.c_str());
        img_Free(&src, -1);
        return false;
    }
    // Covers the load alone and is set only on success. The caller's own timing spans this whole
    // function: load, resize and both frees.
    if (decodeMs)
        *decodeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    Image dst = {};
    // The target size is passed in through dst; img_Resize supplies the pixels, and a null pointer
    // afterwards counts as failure.
    dst.width = kOutWidth;
    dst.height = kOutHeight;
    img_Resize(&src, &dst);
    bool ok = dst.pixels != nullptr;
    img_Free(&src, -1);
    img_Free(&dst, -1);
    return ok;
}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : "bench_images_tmp";
    fs::create_directories(dir);
    fio_Startup(0);
    // The codecs have to be registered before bench_Engine first calls img_Load.
    imgjpg_Register();
    imgpng_Register();
    imgbmp_Register();

    const std::string png = dir + "/planet.png", jpg = dir + "/planet.jpg";
    const char *convert = "/usr/bin/convert";
    // The pictures are kept between runs. If either is missing both are made again, so delete one
    // after changing bench_Planet.
    if (!fs::exists(png) || !fs::exists(jpg)) {
        std::vector<u8> rgb;
        bench_Planet(rgb);
        std::string raw = dir + "/planet.rgb";
        FILE *f = fopen(raw.c_str(), "wb");
        if (!f || fwrite(rgb.data(), 1, rgb.size(), f) != rgb.size()) {
            fprintf(stderr, "bench: cannot write %s\n", raw.c_str());
            return 1;
        }
        // Closing flushes the last buffered bytes, which must be on disk before convert reads the
        // file.
        fclose(f);
        std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        // The raw file has no header, so its size and depth must be given on the command line.
        if (!bench_Run(std::string(convert) + " -size " + size + " -depth 8 rgb:" + raw + " " + png) ||
            !bench_Run(std::string(convert) + " -size " + size + " -depth 8 rgb:" + raw + " -quality 90 " + jpg)) {
            fprintf(stderr, "bench: ImageMagick (%s) failed to make the pictures\n", convert);
            return 1;
        }
        fs::remove(raw);
    }
    printf("bench_images: %ux%u -> %ux%u, best of 3 runs each\n", kWidth, kHeight, kOutWidth, kOutHeight);
    double startup = bench_Best([&] { bench_Run(std::string(convert) + " -size 1x1 xc:black null:"); });
    printf("  ImageMagick process start: %.1f ms (included in its figures)\n", startup);

    for (const std::string &file : {png, jpg}) {
        double decode = 1e30;
        bool ok = true;
        double engine = bench_Best([&] {
            double d = 0;
            // bench_Engine stands first so that it runs even after an earlier failure; one failed
            // run leaves ok false for good.
            ok = bench_Engine(file, &d) && ok;
            // The best decode time is tracked apart from the best total, so the two may come from
            // different runs.
            if (d < decode)
                decode = d;
        });
        if (!ok)
            return 1;
        // The "!" forces exactly the given size, and null: discards the result, so no encoding or
        // writing is timed.
        const std::string im = std::string(convert) + " " + file + " -interpolate bilinear -interpolative-resize " +
                               std::to_string(kOutWidth) + "x" + std::to_string(kOutHeight) + "! null:";
        double magick = bench_Best([&] { bench_Run(im); });
        // The variable is set by the shell for this one command and holds ImageMagick to a single
        // thread.
        double magick1 = bench_Best([&] { bench_Run("MAGICK_THREAD_LIMIT=1 " + im); });
        const char *kind = file == png ? "PNG " : "JPEG";
        printf("  %s  engine %.1f ms (decode %.1f ms)  ImageMagick %.1f ms (1 thread %.1f ms)\n", kind, engine, decode,
               magick, magick1);
        // Below 1 the engine is faster: 50 ms against 200 ms prints 0.25.
        printf("  %s  ratio engine / ImageMagick = %.2f  (1 thread: %.2f)\n", kind, engine / magick, engine / magick1);
    }
    return 0;
}
