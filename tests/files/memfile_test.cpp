// The memory-file driver: positions always inside the file, reads cut at the
// end, bytes returned unsigned, clones sharing the parent's data.
#include "files_fixture.h"

#include "memfile.h"

#include <gtest/gtest.h>

#include <cstring>

// Each fixture test gets a 100-byte file on disk, opened through the memory driver: data holds the
// expected bytes and h the handle that TearDown closes. The tests move and read through that
// handle and compare the results with data. Open modes, line reading and the empty file need other
// contents, so the last test stands outside the fixture and opens its own files.
class MemFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string dir = tst_Scratch("memfile");
        data = files_Pattern(100, 21);
        // Read as a signed char, 0xFF would be -1, the same as the end mark; the Getc test relies
        // on this byte to tell the two apart.
        data[0] = 0xFF;
        name = dir + "/hundred";
        tst_WriteFile(name, data);
        h = memfs_Open(name.c_str(), "rb");
        ASSERT_NE(h, 0u);
    }
    void TearDown() override { memfs_Close(h); }
    Bytes data;
    std::string name;
    FileHandle h = 0;
};

TEST_F(MemFile, SeeksStayInsideTheFile)
{
    // whence 0 counts from the start, 1 from the current position and 2 from the end; the unknown
    // value 9 leaves the position at 50. Results are clamped to 0..100: 10 + 200 gives 100, and
    // 100 - 300 gives 0.
    struct Case {
        i32 from, offset, whence;
        u32 want;
    } cases[] = {
        {10, 20, 1, 30},  {10, -20, 1, 0}, {10, 200, 1, 100}, {50, -4, 2, 96}, {50, 10, 2, 100},
        {50, -300, 2, 0}, {50, -5, 0, 0},  {50, 500, 0, 100}, {50, 7, 9, 50},
    };
    for (const Case &c : cases) {
        memfs_Seek(h, c.from, 0);
        EXPECT_EQ(memfs_Seek(h, c.offset, c.whence), 0);
        EXPECT_EQ(memfs_Tell(h), c.want) << c.from << " " << c.offset << " " << c.whence;
    }
}

TEST_F(MemFile, ReadsAreCutAtTheEnd)
{
    EXPECT_EQ(memfs_Size(h), 100u);
    memfs_Seek(h, 90, 0);
    u8 buffer[40];
    memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(memfs_Read(buffer, 4, 8, h), 2u); // 10 bytes copied, 2 whole items
    EXPECT_EQ(Bytes(buffer, buffer + 10), Bytes(data.begin() + 90, data.end()));
    // The filler is intact, so the cut read wrote exactly the 10 bytes that were left.
    EXPECT_EQ(buffer[10], 0xAA);
    EXPECT_EQ(memfs_Tell(h), 100u);
    EXPECT_EQ(memfs_Eof(h), 1);
    EXPECT_EQ(memfs_Read(buffer, 1, 10, h), 0u);
    EXPECT_EQ(memfs_Read(buffer, 0, 10, h), 0u);
}

TEST_F(MemFile, GetcReturnsUnsignedBytesThenMinusOne)
{
    EXPECT_EQ(memfs_Getc(h), 0xFF);
    memfs_Seek(h, 99, 0);
    EXPECT_EQ(memfs_Getc(h), data[99]);
    EXPECT_EQ(memfs_Getc(h), -1);
    EXPECT_EQ(memfs_Getc(0), -1);
}

TEST_F(MemFile, ClonesShareDataAndKeepTheirPosition)
{
    memfs_Seek(h, 40, 0);
    FileHandle c = memfs_Clone(h);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(memfs_Tell(c), 40u);
    EXPECT_EQ(((MemoryFile *)c)->data, ((MemoryFile *)h)->data);
    memfs_Seek(c, 0, 0);
    EXPECT_EQ(memfs_Tell(h), 40u);
    EXPECT_EQ(memfs_Close(c), 0);
    u8 all[100];
    memfs_Seek(h, 0, 0);
    EXPECT_EQ(memfs_Read(all, 1, 100, h), 100u); // still readable after the clone closed
    EXPECT_EQ(Bytes(all, all + 100), data);
    EXPECT_EQ(memfs_Clone(0), 0u);
    EXPECT_EQ(memfs_Close(0), 0);
}

TEST(MemFileOpen, ModesTextAndMissingFiles)
{
    std::string dir = tst_Scratch("memfile_open");
    tst_WriteFile(dir + "/t", files_Text("one\ntwo"));
    EXPECT_EQ(memfs_Open((dir + "/t").c_str(), "wb"), 0u);
    EXPECT_EQ(memfs_Open((dir + "/none").c_str(), "rb"), 0u);
    FileHandle h = memfs_Open((dir + "/t").c_str(), "r");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(((MemoryFile *)h)->data[7], 0); // followed by a NUL
    char line[16];
    EXPECT_STREQ(memfs_Gets(line, sizeof line, h), "one\n");
    EXPECT_STREQ(memfs_Gets(line, sizeof line, h), "two");
    EXPECT_EQ(memfs_Gets(line, sizeof line, h), nullptr);
    // A one-byte buffer has room only for the terminator, so the call returns the buffer even here
    // at the end, where a larger one got null.
    EXPECT_EQ(memfs_Gets(line, 1, h), line);
    memfs_Close(h);
    tst_WriteFile(dir + "/empty", {});
    h = memfs_Open((dir + "/empty").c_str(), "rb");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(memfs_Eof(h), 1);
    memfs_Close(h);
}
