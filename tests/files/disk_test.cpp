// The disk driver against the real file API of the platform (Win32 under
// Wine, POSIX natively), and the dynamic-library wrappers.
#include "files_fixture.h"

#include "fileio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks the disk driver by calling its functions directly on real files and comparing both their
// results and what is left on disk. Each test of the fixture works in a scratch folder named after
// the test, so tests do not see each other's files. Contents are prepared and verified through the
// tst_ helpers, not through the driver, so an error in the driver cannot hide itself. A handle of
// 0 means that opening failed, and tests that need the handle stop there. The last test needs no
// folder and covers loading a dynamic library.
class Disk : public ::testing::Test {
protected:
    void SetUp() override { dir = tst_Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    std::string Path(const char *name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(Disk, OpenModes)
{
    // The old content is longer than what is written next, so the final size of 10 proves that
    // opening with 'w' cut the file to nothing first.
    tst_WriteFile(Path("old"), files_Pattern(100, 3));
    FileHandle h = diskfs_Open(Path("old").c_str(), "wb");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(diskfs_Write("0123456789", 1, 10, h), 10u);
    // 'w' opens for reading too.
    EXPECT_EQ(diskfs_Seek(h, 2, 0), 2);
    // Zero-filled, so the three bytes read are followed by a terminator for the string comparison.
    char back[4] = {};
    EXPECT_EQ(diskfs_Read(back, 1, 3, h), 3u);
    EXPECT_STREQ(back, "234");
    diskfs_Close(h);
    EXPECT_EQ(tst_ReadFile(Path("old")).size(), 10u);

    EXPECT_EQ(diskfs_Open(Path("missing").c_str(), "rb"), 0u);
    EXPECT_EQ(diskfs_Open(Path("old").c_str(), "x"), 0u);
    EXPECT_EQ(diskfs_Open(Path("old").c_str(), ""), 0u);
    EXPECT_EQ(diskfs_Open(dir.c_str(), "rb"), 0u); // a folder is not a file
}

TEST_F(Disk, AppendCreatesAndWritesAtTheEnd)
{
    FileHandle h = diskfs_Open(Path("log").c_str(), "a");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(diskfs_Write("abc", 1, 3, h), 3u);
    diskfs_Close(h);
    h = diskfs_Open(Path("log").c_str(), "ab");
    ASSERT_NE(h, 0u);
    // The position is already at the end right after opening, before anything is written.
    EXPECT_EQ(diskfs_Tell(h), 3u);
    // Putc returns the number of bytes written, not the character as the C library's fputc does.
    EXPECT_EQ(diskfs_Putc('d', h), 1);
    diskfs_Close(h);
    EXPECT_EQ(tst_ReadFile(Path("log")), files_Text("abcd"));
}

// Item transfers count whole items; one whose byte count does not fit in 32
// bits, or of empty items, moves nothing (on both platforms alike).
TEST_F(Disk, TransfersCountWholeItemsAndRefuseOverflowingSizes)
{
    tst_WriteFile(Path("f"), files_Pattern(10, 4));
    FileHandle h = diskfs_Open(Path("f").c_str(), "rb");
    ASSERT_NE(h, 0u);
    u8 buffer[16];
    // The product is 4295032832, which wraps to 65536 in 32 bits. That is still far more than the
    // 16-byte buffer, so the request has to be refused before any byte moves.
    EXPECT_EQ(diskfs_Read(buffer, 0x10000, 0x10001, h), 0u);
    EXPECT_EQ(diskfs_Read(buffer, 0, 5, h), 0u);
    EXPECT_EQ(diskfs_Tell(h), 0u);
    EXPECT_EQ(diskfs_Read(buffer, 4, 3, h), 2u); // 10 bytes: two whole items of 4
    // The two bytes left over after the second item were read as well, so the position is 10 and
    // not 8.
    EXPECT_EQ(diskfs_Tell(h), 10u);
    EXPECT_EQ(diskfs_Getc(h), -1);
    diskfs_Close(h);

    h = diskfs_Open(Path("g").c_str(), "wb");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(diskfs_Write(buffer, 0x10000, 0x10001, h), 0u);
    EXPECT_EQ(diskfs_Write(buffer, 0, 5, h), 0u);
    EXPECT_EQ(diskfs_Size(h), 0u);
    diskfs_Close(h);
}

TEST_F(Disk, SeekTellSizeEof)
{
    tst_WriteFile(Path("f"), files_Pattern(10, 4));
    FileHandle h = diskfs_Open(Path("f").c_str(), "rb");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(diskfs_Size(h), 10u);
    EXPECT_EQ(diskfs_Eof(h), 0);
    // Seek returns the new position: 10 - 3 = 7 from the end, then 7 + 2 = 9 from the current
    // position.
    EXPECT_EQ(diskfs_Seek(h, -3, 2), 7);
    EXPECT_EQ(diskfs_Seek(h, 2, 1), 9);
    EXPECT_EQ(diskfs_Seek(h, 4, 99), 4); // unknown whence: from the start
    EXPECT_EQ(diskfs_Tell(h), 4u);
    EXPECT_EQ(diskfs_Seek(h, 0, 2), 10);
    // Being at the end is enough. Unlike feof in the C library, this needs no failed read
    // beforehand.
    EXPECT_EQ(diskfs_Eof(h), 1);
    diskfs_Close(h);
}

// Items are the bytes transferred divided by the item size.
TEST_F(Disk, ReadAndWriteCountWholeItems)
{
    tst_WriteFile(Path("f"), files_Pattern(10, 5));
    FileHandle h = diskfs_Open(Path("f").c_str(), "rb");
    u8 buffer[32];
    EXPECT_EQ(diskfs_Read(buffer, 4, 5, h), 2u);
    EXPECT_EQ(diskfs_Tell(h), 10u);
    // Nothing is left, since the call before also took the incomplete third item.
    EXPECT_EQ(diskfs_Read(buffer, 4, 5, h), 0u);
    EXPECT_EQ(diskfs_Read(buffer, 0, 5, h), 0u);
    EXPECT_EQ(diskfs_Write(buffer, 1, 4, h), 0u); // read-only handle
    EXPECT_EQ(diskfs_Putc('x', h), -1);
    diskfs_Close(h);
}

TEST_F(Disk, GetcReturnsUnsignedBytes)
{
    // 0xFF must come back as 255, or it could not be told from the -1 that marks the end, and a
    // zero byte must not end the reading.
    tst_WriteFile(Path("f"), Bytes{0xFF, 0x00, 0x80});
    FileHandle h = diskfs_Open(Path("f").c_str(), "rb");
    EXPECT_EQ(diskfs_Getc(h), 0xFF);
    EXPECT_EQ(diskfs_Getc(h), 0x00);
    EXPECT_EQ(diskfs_Getc(h), 0x80);
    EXPECT_EQ(diskfs_Getc(h), -1);
    diskfs_Close(h);
}

TEST_F(Disk, Gets)
{
    tst_WriteFile(Path("f"), files_Text("first\nsecond line\nend"));
    FileHandle h = diskfs_Open(Path("f").c_str(), "rb");
    char line[8];
    // This call must also leave the position alone: the next one still gets the whole first line.
    EXPECT_EQ(diskfs_Gets(line, 1, h), line); // no room: an empty text, not the end
    EXPECT_STREQ(line, "");
    EXPECT_EQ(diskfs_Gets(line, sizeof line, h), line);
    EXPECT_STREQ(line, "first\n");
    // Seven characters and the terminator fill the eight bytes of line. The rest of the text line
    // is not lost but returned by the next call.
    EXPECT_EQ(diskfs_Gets(line, sizeof line, h), line);
    EXPECT_STREQ(line, "second "); // cut at size - 1
    EXPECT_EQ(diskfs_Gets(line, sizeof line, h), line);
    EXPECT_STREQ(line, "line\n");
    EXPECT_EQ(diskfs_Gets(line, sizeof line, h), line);
    EXPECT_STREQ(line, "end");
    EXPECT_EQ(diskfs_Gets(line, sizeof line, h), nullptr);
    EXPECT_EQ(diskfs_Gets(nullptr, 8, h), nullptr);
    EXPECT_EQ(diskfs_Gets(line, 0, h), nullptr);
    diskfs_Close(h);
}

TEST_F(Disk, NamesAndFolders)
{
    tst_WriteFile(Path("f"), files_Text("x"));
    EXPECT_EQ(diskfs_Exists(Path("f").c_str()), 1);
    EXPECT_EQ(diskfs_Exists(Path("nope").c_str()), 0);
    // Non-zero means success here and for the folder calls below, the opposite of the C library's
    // remove.
    EXPECT_NE(diskfs_Remove(Path("f").c_str()), 0);
    EXPECT_EQ(diskfs_Exists(Path("f").c_str()), 0);
    EXPECT_EQ(diskfs_Remove(Path("f").c_str()), 0);

    EXPECT_NE(diskfs_Mkdir(Path("sub").c_str()), 0);
    EXPECT_EQ(diskfs_Mkdir(Path("sub").c_str()), 0); // already there
    EXPECT_EQ(diskfs_Exists(Path("sub").c_str()), 1);
    char before[ORQ_MAX_PATH], inside[ORQ_MAX_PATH];
    // The working folder belongs to the whole process, so it is saved here and restored below for
    // the tests that follow.
    EXPECT_EQ(diskfs_Getcwd(before, sizeof before), before);
    ASSERT_NE(diskfs_Chdir(Path("sub").c_str()), 0);
    diskfs_Getcwd(inside, sizeof inside);
    std::string in = inside;
    // Only the end is compared, because the form of the full path depends on the platform.
    EXPECT_EQ(in.substr(in.size() - 3), "sub");
    // The folder must be left before it is removed, as Windows refuses to delete a current working
    // folder.
    ASSERT_NE(diskfs_Chdir(before), 0);
    EXPECT_NE(diskfs_Rmdir(Path("sub").c_str()), 0);
    EXPECT_EQ(diskfs_Exists(Path("sub").c_str()), 0);
    EXPECT_EQ(diskfs_Chdir(Path("sub").c_str()), 0);
}

TEST_F(Disk, FlushWrittenFile)
{
    FileHandle h = diskfs_Open(Path("f").c_str(), "wb");
    diskfs_Write("data", 1, 4, h);
    EXPECT_EQ(diskfs_Flush(h), 0);
    // The file is read while the handle is still open, so the data can only be there because of
    // the flush and not because of closing.
    EXPECT_EQ(tst_ReadFile(Path("f")), files_Text("data"));
    diskfs_Close(h);
}

TEST(Library, LoadLookUpFree)
{
    EXPECT_EQ(sys_LoadLibrary("no_such_library_here.dll"), nullptr);
#ifdef _WIN32
    // A library and an entry point that can be expected on the platform, so the test needs no
    // library of its own.
    const char *name = "kernel32.dll", *entry = "GetTickCount";
#else
    const char *name = "libz.so.1", *entry = "crc32";
#endif
    OrqModule m = sys_LoadLibrary(name);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(sys_GetProcAddress(m, entry), nullptr);
    EXPECT_EQ(sys_GetProcAddress(m, "no_such_entry_point"), nullptr);
    // Non-zero is success, as with FreeLibrary on Windows.
    EXPECT_NE(sys_FreeLibrary(m), 0);
}
