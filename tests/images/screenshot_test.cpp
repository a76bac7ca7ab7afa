// The screen grab and numbered screenshots, against a display driver of the
// test's own that writes 24-bit pixels (or 16-bit words) into the image.
#include "images_fixture.h"

#include "fileio.h"
#include "orq_log.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <process.h>
#define shot_Pid() _getpid()
#else
#include <unistd.h>
#define shot_Pid() getpid()
#endif

namespace fs = std::filesystem;

// What the test driver does when asked for a grab.
static i32 s_writeBits = 24; // 24: 3 bytes per pixel and depth 24; 16: words, depth left alone
static u32 s_grabCalls;
static bool s_sawFill;

static i32 ORQ_CALL shot_GetInfo(u32 code, void *inOut)
{
    if (code != DISPLAY_INFO_GRAB)
        return 0;
    s_grabCalls++;
    Image *img = *(Image **)inOut;
    u32 n = img->width * img->height;
    s_sawFill = img->pixels[0] == 0xFF && img->pixels[img->size - 1] == 0xFF;
    if (s_writeBits == 24) {
        for (u32 i = 0; i < n * 3; i++)
            img->pixels[i] = (u8)(i * 3 + 1);
        img->bitsPerPixel = 24;
    } else {
        for (u32 i = 0; i < n; i++) {
            u16 w = (u16)((i % 32) << 11 | 5 << 5 | 7); // 5-6-5 display words
            memcpy(img->pixels + i * 2, &w, 2);
        }
    }
    return 77;
}

class Screenshot : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = *g_sys.display;
        memset(&driver, 0, sizeof driver);
        driver.GetInfo = shot_GetInfo;
        g_sys.display->driver = &driver;
        g_sys.display->width = 6;
        g_sys.display->height = 4;
        g_sys.display->bitsPerPixel = 16;
        g_sys.display->bytesPerPixel = 2;
        g_sys.display->layout = k_layout565;
        s_writeBits = 24;
        s_grabCalls = 0;
        char folder[ORQ_MAX_PATH];
        sys_GetFolder(2, folder, sizeof folder);
        desktop = folder;
        std::error_code ec;
        fs::create_directories(desktop, ec);
        prefix = "imgshot" + std::to_string(shot_Pid()) + "_";
    }
    void TearDown() override
    {
        *g_sys.display = saved;
        std::error_code ec;
        for (const std::string &f : made)
            fs::remove(f, ec);
    }
    std::string Name(u32 number)
    {
        char text[16];
        snprintf(text, sizeof text, "%04u", number);
        return desktop + "/" + prefix + text + ".bmp";
    }
    void Touch(u32 number, const char *content = "x")
    {
        std::string n = Name(number);
        FILE *f = fopen(n.c_str(), "wb");
        ASSERT_NE(f, nullptr) << n;
        fputs(content, f);
        fclose(f);
        made.push_back(n);
    }
    DisplayState saved;
    DisplayDriver driver;
    std::string desktop, prefix;
    std::vector<std::string> made;
};

TEST_F(Screenshot, GrabSizesTheBlockForTwentyFourBitPixels)
{
    // A 16-bit display, a driver writing 3 bytes per pixel: the block holds them.
    Image img;
    EXPECT_EQ(img_GrabScreen(&img), 77);
    EXPECT_EQ(s_grabCalls, 1u);
    EXPECT_TRUE(s_sawFill);
    EXPECT_EQ(img.width, 6u);
    EXPECT_EQ(img.height, 4u);
    EXPECT_EQ(img.palette, nullptr);
    EXPECT_GE(img.size, 6u * 4 * 3);
    EXPECT_EQ(img.bitsPerPixel, 24);
    ASSERT_NE(img.pixels, nullptr);
    EXPECT_EQ(img.pixels[6 * 4 * 3 - 1], (u8)((6 * 4 * 3 - 1) * 3 + 1));
    g_sys.heap->Free(img.pixels);

    // A 32-bit display: 4 bytes per pixel of room.
    g_sys.display->bitsPerPixel = 32;
    g_sys.display->bytesPerPixel = 4;
    EXPECT_EQ(img_GrabScreen(&img), 77);
    EXPECT_EQ(img.size, 6u * 4 * 4);
    g_sys.heap->Free(img.pixels);

    // No driver: nothing grabbed.
    g_sys.display->driver = nullptr;
    EXPECT_NE(img_GrabScreen(&img), 77);
    EXPECT_EQ(img.pixels, nullptr);
}

TEST_F(Screenshot, TakesTheFirstFreeNumber)
{
    for (u32 i = 0; i < 5; i++)
        Touch(i);
    made.push_back(Name(5));
    ASSERT_EQ(img_Screenshot(prefix.c_str()), 0);
    ASSERT_TRUE(tst_FileExists(Name(5)));
    EXPECT_FALSE(tst_FileExists(Name(6)));
    OwnedImage shot;
    ASSERT_EQ(img_Load(&shot, Name(5).c_str(), 1), 0);
    EXPECT_EQ(shot.width, 6u);
    EXPECT_EQ(shot.bitsPerPixel, 24);
    // The driver's bytes come back as it wrote them.
    EXPECT_EQ(shot.pixels[0], 1);
    EXPECT_EQ(shot.pixels[3], 10);
    // The current file system is put back.
    EXPECT_EQ(g_sys.fileSystem, g_sys.diskFileSystem);
}

TEST_F(Screenshot, SixteenBitGrabsAreSavedAs555)
{
    s_writeBits = 16;
    made.push_back(Name(0));
    ASSERT_EQ(img_Screenshot(prefix.c_str()), 0);
    Bytes file = tst_ReadFile(Name(0));
    ASSERT_GE(file.size(), 54u + 12 * 4);
    EXPECT_EQ(img_Le16(file, 28), 16);
    // Picture row 3 is the file's first; pixel i = 18 is red 18, green 5, blue 7
    // in 5-6-5, which is red 18, green 2, blue 7 in 1-5-5-5.
    EXPECT_EQ(img_Le16(file, 54), (u16)(18 << 10 | 2 << 5 | 7));
}

TEST_F(Screenshot, ReportsAFailedSave)
{
    // The folder of the name does not exist: nothing written, result 1.
    std::string missing = "nosuchfolder" + std::to_string(shot_Pid()) + "/shot";
    EXPECT_EQ(img_Screenshot(missing.c_str()), 1);
    EXPECT_EQ(s_grabCalls, 1u);
    // No driver to grab from: 1.
    g_sys.display->driver = nullptr;
    made.push_back(Name(0));
    EXPECT_EQ(img_Screenshot(prefix.c_str()), 1);
    EXPECT_FALSE(tst_FileExists(Name(0)));
}

TEST_F(Screenshot, NeverOverwritesWhenEveryNameIsTaken)
{
    for (u32 i = 0; i <= 998; i++)
        Touch(i, i == 998 ? "last" : "x");
    EXPECT_EQ(img_Screenshot(prefix.c_str()), 1);
    EXPECT_EQ(s_grabCalls, 0u);
    Bytes last = tst_ReadFile(Name(998));
    EXPECT_EQ(std::string(last.begin(), last.end()), "last");
    EXPECT_FALSE(tst_FileExists(Name(999)));
}
