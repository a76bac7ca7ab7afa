// Shared helpers of the image tests: the reference files made by
// ImageMagick at build time, a display state to convert against, and
// memory interfaces that fail on demand (scratch folders and raw file
// access come from test_files.h).
#ifndef IMAGES_FIXTURE_H
#define IMAGES_FIXTURE_H

#include "display.h"
#include "image.h"
#include "memory_interface.h"
#include "system_context.h"
#include "test_files.h"

#include <string>
#include <vector>

// "fixtures/<name>": the reference files (make-fixtures.sh), relative to the
// test's folder.
std::string img_FixturePath(const std::string &name);
Bytes img_Fixture(const std::string &name); // the file's bytes; fails the test when missing

// The image's pixel block as bytes (size bytes, or width x height x bytes).
Bytes img_Pixels(const Image &image, size_t bytes);

// Little-endian words of a byte buffer.
u32 img_Le32(const Bytes &b, size_t at);
u16 img_Le16(const Bytes &b, size_t at);

// An Image that frees its pixels and palette on scope exit.
struct OwnedImage : Image {
    OwnedImage();
    ~OwnedImage();
    OwnedImage(const OwnedImage &) = delete;
    OwnedImage &operator=(const OwnedImage &) = delete;
};

// Sets the display's depth and layout for one test and puts the old state
// back afterwards.
class DisplayScope {
public:
    DisplayScope(u8 bitsPerPixel, const PixelLayout &layout);
    ~DisplayScope();

private:
    DisplayState saved;
};

// Common layouts: 5-6-5 with red on top, 1-5-5-5 with red on top and alpha
// in bit 15, 8-8-8-8 with blue in the lowest byte (redShift 16).
extern const PixelLayout k_layout565;
extern const PixelLayout k_layout1555;
extern const PixelLayout k_layoutBGRA;

// Makes SystemContext.memory (and, when asked, heap) refuse every request
// from the given size on, for the life of the scope.
class FailingMemory {
public:
    explicit FailingMemory(u32 fromSize, bool heapToo = false);
    ~FailingMemory();
    // The largest request seen since the scope began (refused or not).
    static u32 Largest();
};

// Log lines written through sys_Log since the last clear.
std::vector<std::string> &img_Logs();

// The lines among them that begin "<codec>: <path>: ", the form of a
// codec's line about a file it refuses.
std::vector<std::string> img_Refusals(const char *codec, const std::string &path);

// Loads the file (flags 0x1) with every block of 1 MB or more refused, and
// checks that the load fails (-3) without asking for such a block and that
// exactly one refusal line of the codec names the file and holds reason.
void img_ExpectRefused(const char *codec, const std::string &path, const char *reason, const std::string &what);

#endif
