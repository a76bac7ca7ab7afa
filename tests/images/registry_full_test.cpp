// The codec registry's limits: 32 entries, the 33rd refused; extensions of
// four characters without a terminator; names cut at 32 characters.
#include "images_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

static u8 *ORQ_CALL reg_Load(FileHandle, Image *, u32) { return nullptr; }

TEST(CodecRegistry, ThirtyTwoEntriesAndNoMore)
{
    // The environment registered jpg, png and bmp.
    ASSERT_NE(codec_Get(2), nullptr);
    ASSERT_EQ(codec_Get(3), nullptr);
    const std::string longName(40, 'N');
    EXPECT_EQ(codec_Register("tiff", reg_Load, nullptr, longName.c_str()), 1);
    ImageCodec *tiff = codec_Get(3);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(memcmp(tiff->ext, "tiff", 4), 0);
    EXPECT_EQ(memcmp(tiff->name, longName.c_str(), 32), 0);
    EXPECT_EQ(codec_Find("scan.TIFF"), tiff);
    EXPECT_EQ(codec_Find("scan.tif"), nullptr);
    // A name naming none of them, and an over-long extension that is cut.
    EXPECT_EQ(codec_Register("abcdefg", reg_Load, nullptr, "cut"), 1);
    EXPECT_EQ(codec_Find("x.abcd"), codec_Get(4));
    for (int i = 5; i < 32; i++) {
        std::string ext = "e" + std::to_string(i);
        EXPECT_EQ(codec_Register(ext.c_str(), reg_Load, nullptr, "filler"), 1) << i;
    }
    EXPECT_EQ(codec_Register("zzz", reg_Load, nullptr, "one too many"), 0);
    EXPECT_EQ(codec_Find("x.zzz"), nullptr);
    EXPECT_EQ(codec_Find("x.e31"), codec_Get(31));
    EXPECT_EQ(codec_Get(32), nullptr);
    // The first match in table order wins.
    EXPECT_EQ(codec_Find("photo.jpg"), codec_Get(0));
}
