// Helpers of the image tests and the test environment: the disk driver is
// current, the three codecs are registered in start-up order, and log lines
// are recorded instead of going to the desktop's log file.
#include "images_fixture.h"

#include "fileio.h"
#include "memory_interface.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <cstring>

// Each row gives bit count, then shift, for red, green, blue and alpha: in k_layout565 full red is
// 31 << 11 = 0xF800.
const PixelLayout k_layout565 = {5, 11, 6, 5, 5, 0, 0, 0};
const PixelLayout k_layout1555 = {5, 10, 5, 5, 5, 0, 1, 15};
const PixelLayout k_layoutBGRA = {8, 16, 8, 8, 8, 0, 8, 24};

static std::vector<std::string> s_logs;

static void ORQ_CALL img_LogHook(const char *text) { s_logs.push_back(text); }

std::vector<std::string> &img_Logs() { return s_logs; }

void img_ExpectRefused(const char *codec, const std::string &path, const char *reason, const std::string &what)
{
    // Emptied first, so the count of one refusal line below covers this load alone.
    img_Logs().clear();
    OwnedImage img;
    {
        FailingMemory limit(1u << 20, true);
        EXPECT_EQ(img_Load(&img, path.c_str(), 1), -3) << what;
        // Refused requests are counted too, so a load that asks for 1 MB and copes with the null
        // still fails here.
        EXPECT_LT(FailingMemory::Largest(), 1u << 20) << what;
    }
    EXPECT_EQ(img.pixels, nullptr) << what;
    std::vector<std::string> lines = img_Refusals(codec, path);
    // ASSERT leaves the function here, so lines[0] is not read from an empty list.
    ASSERT_EQ(lines.size(), 1u) << what;
    EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
}

std::vector<std::string> img_Refusals(const char *codec, const std::string &path)
{
    const std::string prefix = std::string(codec) + ": " + path + ": ";
    std::vector<std::string> lines;
    for (const std::string &line : s_logs)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}

namespace {
class ImagesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_sys.printHook = img_LogHook;
        fio_Startup(0);
        // Registration order fixes the codec indices the registry test expects: 0 JPEG, 1 PNG, 2
        // BMP.
        imgjpg_Register();
        imgpng_Register();
        imgbmp_Register();
    }
};
// Runs during static initialisation, before the tests start; googletest owns the object and
// deletes it.
const ::testing::Environment *s_env = ::testing::AddGlobalTestEnvironment(new ImagesEnvironment);
} // namespace

std::string img_FixturePath(const std::string &name) { return "fixtures/" + name; }

Bytes img_Fixture(const std::string &name)
{
    Bytes data = tst_ReadFile(img_FixturePath(name));
    EXPECT_FALSE(data.empty()) << "missing fixture " << name;
    return data;
}

// The caller must keep bytes within the pixel block; it is not compared with the image's
// dimensions.
Bytes img_Pixels(const Image &image, size_t bytes)
{
    if (!image.pixels)
        return Bytes();
    return Bytes(image.pixels, image.pixels + bytes);
}

u32 img_Le32(const Bytes &b, size_t at)
{
    // at() throws when the buffer is too short, and the casts keep a top byte of 0x80 or more from
    // shifting into the sign of an int.
    return (u32)b.at(at) | ((u32)b.at(at + 1) << 8) | ((u32)b.at(at + 2) << 16) | ((u32)b.at(at + 3) << 24);
}

u16 img_Le16(const Bytes &b, size_t at) { return (u16)(b.at(at) | (b.at(at + 1) << 8)); }

OwnedImage::OwnedImage() { memset(static_cast<Image *>(this), 0, sizeof(Image)); }

OwnedImage::~OwnedImage() { img_Free(this, -1); }

DisplayScope::DisplayScope(u8 bitsPerPixel, const PixelLayout &layout)
{
    saved = *g_sys.display;
    g_sys.display->bitsPerPixel = bitsPerPixel;
    // Rounds 15 up to 2 bytes: (15 + 1) >> 3 = 2, while 32 gives 33 >> 3 = 4.
    g_sys.display->bytesPerPixel = (u8)((bitsPerPixel + 1) >> 3);
    g_sys.display->layout = layout;
}

DisplayScope::~DisplayScope() { *g_sys.display = saved; }

// --- failing memory ----------------------------------------------------------

static MemoryInterface *s_realMemory, *s_realHeap;
static MemoryInterface s_failingMemory, s_failingHeap;
static u32 s_failFrom, s_largest;

static void *ORQ_CALL img_FailingAlloc(u32 size)
{
    s_largest = size > s_largest ? size : s_largest;
    return size >= s_failFrom ? nullptr : s_realMemory->Alloc(size);
}

static void *ORQ_CALL img_FailingHeapAlloc(u32 size)
{
    s_largest = size > s_largest ? size : s_largest;
    return size >= s_failFrom ? nullptr : s_realHeap->Alloc(size);
}

u32 FailingMemory::Largest() { return s_largest; }

// Only one scope may live at a time, because the saved pointers are single statics: a nested one
// would save the failing interface as the real one, and img_FailingAlloc would then call itself
// without end.
FailingMemory::FailingMemory(u32 fromSize, bool heapToo)
{
    s_realMemory = g_sys.memory;
    s_realHeap = g_sys.heap;
    s_failFrom = fromSize;
    s_largest = 0;
    // Copying the whole interface keeps its other entries working; only Alloc is replaced.
    s_failingMemory = *g_sys.memory;
    s_failingMemory.Alloc = img_FailingAlloc;
    g_sys.memory = &s_failingMemory;
    if (heapToo) {
        s_failingHeap = *g_sys.heap;
        s_failingHeap.Alloc = img_FailingHeapAlloc;
        g_sys.heap = &s_failingHeap;
    }
}

FailingMemory::~FailingMemory()
{
    g_sys.memory = s_realMemory;
    // Correct without heapToo as well, since the constructor saves the heap pointer in both cases.
    g_sys.heap = s_realHeap;
}
