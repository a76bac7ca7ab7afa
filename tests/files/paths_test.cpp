// Path-text helpers, array_Erase and the file helpers on the current driver.
#include "files_fixture.h"

#include "fileio.h"
#include "memory_interface.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The text helpers run on tables and on buffers with known filler. Lookup and whole-file loading
// reach the disk through g_sys.fileSystem, so most of their tests point it at a copy of the disk
// driver with a function or two replaced, and put the saved pointer back because the context is
// shared by the whole program. The replacements record into file statics, which must be cleared
// before the call being measured. fio_CopyStream takes open handles, so its tests call the disk
// driver directly.
TEST(Paths, JoinTable)
{
    // A slash is added only when the directory is not empty and does not already end in a slash or
    // backslash. An empty name still gets the separator, giving "media/ui/".
    struct Case {
        const char *dir, *name, *want;
    } cases[] = {
        {"data", "sky.png", "data/sky.png"},    {"data/", "sky.png", "data/sky.png"},
        {"data\\", "sky.png", "data\\sky.png"}, {"", "sky.png", "sky.png"},
        {"media/ui", "", "media/ui/"},
    };
    for (const Case &c : cases) {
        char dst[ORQ_MAX_PATH];
        EXPECT_EQ(path_Join(dst, c.dir, c.name), 0) << c.dir << " + " << c.name;
        EXPECT_STREQ(dst, c.want);
    }
}

// Exactly 259 characters fit the 260-byte buffer; one more fails and leaves
// an empty text instead of writing past the buffer.
TEST(Paths, JoinIsBounded)
{
    std::string dir(250, 'd');
    std::string name8(8, 'n'), name9(9, 'n');
    // The 16 extra bytes are a guard zone: an overrun changes an 'X' there instead of damaging the
    // stack.
    char dst[ORQ_MAX_PATH + 16];
    memset(dst, 'X', sizeof dst);
    // 250 + 1 separator + 8 = 259 characters, and the NUL takes the last of the 260 bytes.
    ASSERT_EQ(path_Join(dst, dir.c_str(), name8.c_str()), 0);
    EXPECT_EQ(strlen(dst), 259u);
    EXPECT_EQ(path_Join(dst, dir.c_str(), name9.c_str()), -1);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(dst[ORQ_MAX_PATH], 'X'); // nothing written past the buffer
    // Here the directory alone is longer than the buffer, so the bound must hold before the name
    // is reached.
    std::string longDir(300, 'd');
    EXPECT_EQ(path_Join(dst, longDir.c_str(), "x"), -1);
    std::string longName(400, 'n');
    EXPECT_EQ(path_JoinCopy(dst, "a", longName.c_str()), -1);
}

TEST(Paths, JoinCopyTakesNameFromDestination)
{
    char dst[ORQ_MAX_PATH] = "font.spc";
    // The name and the destination are the same buffer, so the name has to be saved before
    // "media/ui" is written over it.
    ASSERT_EQ(path_JoinCopy(dst, "media/ui", dst), 0);
    EXPECT_STREQ(dst, "media/ui/font.spc");
}

TEST(Paths, FileNameAndDirectory)
{
    // The last slash, backslash or colon splits the path and belongs to neither half. Without one
    // the whole text is the file name and the directory is empty; a trailing one leaves the file
    // name empty.
    struct Case {
        const char *path, *file, *dir;
    } cases[] = {
        {"media/ui/font.spc", "font.spc", "media/ui"},
        {"C:file.txt", "file.txt", "C"},
        {"a\\b/c.txt", "c.txt", "a\\b"},
        {"plain", "plain", ""},
        {"dir/", "", "dir"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(path_FileName(c.path), c.file) << c.path;
        char dst[ORQ_MAX_PATH];
        EXPECT_STREQ(path_Directory(dst, c.path), c.dir) << c.path;
    }
    char small[6];
    // The directory "media/ui" needs 9 bytes with its NUL; in 6 it is cut to its first 5
    // characters and still terminated.
    EXPECT_STREQ(path_Directory(small, "media/ui/font.spc", sizeof small), "media");
}

// Plug-in paths: rooted names as given, others below the folder in its own
// spelling; an unknown folder (a failed lookup) or an overlong result is a
// failure with an empty path, never a bare name for the library search.
TEST(Paths, PluginTable)
{
    // With the 12 characters of "/opt/halcyra" and a separator this makes 263 characters, over the
    // limit of 259.
    const std::string longName(250, 'p');
    struct Case {
        const char *folder, *name, *want;
        i32 result;
    } cases[] = {
        {"/opt/halcyra", "orqdrv_gl.dll", "/opt/halcyra/orqdrv_gl.dll", 0},
        {"/opt/halcyra//", "orqdrv_gl.dll", "/opt/halcyra/orqdrv_gl.dll", 0},
        {"C:\\Halcyra", "ZEG_DIB.DLL", "C:\\Halcyra\\ZEG_DIB.DLL", 0},
        {"C:\\Halcyra\\", "ZEG_DIB.DLL", "C:\\Halcyra\\ZEG_DIB.DLL", 0},
        {"/opt/halcyra", "drivers/x.dll", "/opt/halcyra/drivers/x.dll", 0},
        {"/opt/halcyra", "/usr/lib/x.dll", "/usr/lib/x.dll", 0},
        {"/opt/halcyra", "\\\\server\\x.dll", "\\\\server\\x.dll", 0},
        {"/opt/halcyra", "Z:/build/x.dll", "Z:/build/x.dll", 0},
        {nullptr, "orqdrv_gl.dll", "", -1},
        {nullptr, "/usr/lib/x.dll", "/usr/lib/x.dll", 0},
        {"", "orqdrv_gl.dll", "", -1},
        {"/opt/halcyra", "", "", -1},
        {"/opt/halcyra", nullptr, "", -1},
        {"/opt/halcyra", longName.c_str(), "", -1},
    };
    for (const Case &c : cases) {
        // The old text shows that a failing call really empties the path and does not just leave
        // it alone.
        char path[ORQ_MAX_PATH] = "junk";
        EXPECT_EQ(path_Plugin(path, c.folder, c.name), c.result)
            << (c.folder ? c.folder : "(null)") << " + " << (c.name ? c.name : "(null)");
        EXPECT_STREQ(path, c.want);
    }
}

TEST(Paths, HasExtensionTable)
{
    // The text after the last dot is compared without regard to case. With no dot the whole path
    // is compared, so "readme" matches itself, and a dot in a folder name counts too: "a.b/c"
    // yields "b/c".
    struct Case {
        const char *path, *ext;
        i32 want;
    } cases[] = {
        {"sky.PNG", "png", 1}, {"archive.tar.gz", "gz", 1}, {"archive.tar.gz", "tar", 0}, {"readme", "readme", 1},
        {"sky.png", "jpg", 0}, {"photo.jpeg", "JPEG", 1},   {"a.b/c", "b/c", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(path_HasExtension(c.path, c.ext), c.want) << c.path << " / " << c.ext;
}

TEST(Paths, ArrayErase)
{
    int a[5] = {0, 1, 2, 3, 4};
    // The last argument is the element count before the removal. The array itself does not shrink,
    // so the caller must lower its own count, here from 5 to 4.
    array_Erase(a, 1, sizeof(int), 5);
    EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{0, 2, 3, 4}));
    array_Erase(a, 3, sizeof(int), 4); // last: nothing to move
    EXPECT_EQ(std::vector<int>(a, a + 3), (std::vector<int>{0, 2, 3}));
    int b[3] = {7, 8, 9};
    // An index equal to the count, or a negative one, must leave the array untouched.
    array_Erase(b, 3, sizeof(int), 3);
    array_Erase(b, -1, sizeof(int), 3);
    EXPECT_EQ(std::vector<int>(b, b + 3), (std::vector<int>{7, 8, 9}));
}

// A driver that records the names Exists is asked about.
static std::vector<std::string> s_asked;
// The one name that rec_Exists reports as present. SetUp does not reset it, so each test sets it
// before searching.
static std::string s_present;
// The name is recorded before the answer is worked out, so misses are listed too and the order of
// the search can be checked.
static i32 ORQ_CALL rec_Exists(const char *name)
{
    s_asked.push_back(name);
    return s_present == name ? 1 : 0;
}

// Runs each test with a copy of the disk driver whose Exists is the recorder. g_sys then points
// into the fixture object itself, so TearDown must restore the old pointer before that object is
// destroyed.
class SearchPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_sys.fileSystem;
        fake = g_diskFileSystem;
        fake.Exists = rec_Exists;
        g_sys.fileSystem = &fake;
        s_asked.clear();
    }
    void TearDown() override { g_sys.fileSystem = saved; }
    FileSystemDriver *saved;
    FileSystemDriver fake;
};

TEST_F(SearchPath, NameItselfIsReturnedUnchanged)
{
    s_present = "sky.png";
    const char *name = "sky.png";
    // This compares addresses, not text: a name that exists as given comes back as the caller's
    // own pointer.
    EXPECT_EQ(fio_SearchPath(name, "data;media"), name);
    EXPECT_EQ(fio_SearchPath("", "data"), nullptr);
}

TEST_F(SearchPath, EmptyEntriesAreSkipped)
{
    s_present = "media/sky.png";
    const char *found = fio_SearchPath("sky.png", ";data;;media");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "media/sky.png");
    // The bare name is tried first, then the entries in list order; the two empty entries cause no
    // question at all.
    EXPECT_EQ(s_asked, (std::vector<std::string>{"sky.png", "data/sky.png", "media/sky.png"}));
    s_asked.clear();
    s_present = "none";
    EXPECT_EQ(fio_SearchPath("sky.png", "data;media"), nullptr);
    EXPECT_EQ(s_asked.size(), 3u);
}

// An entry too long to join is skipped: nothing overflows and the later
// entries are still tried.
TEST_F(SearchPath, OverLongEntriesAreSkipped)
{
    s_present = "media/sky.png";
    // The first entry joins to 255 + 1 + 7 = 263 characters, just too long for the buffer; the
    // second is too long even before the name is added.
    std::string list = std::string(255, 'x') + ";" + std::string(600, 'y') + ";media";
    const char *found = fio_SearchPath("sky.png", list.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "media/sky.png");
    for (const std::string &asked : s_asked)
        EXPECT_LT(asked.size(), (size_t)ORQ_MAX_PATH);
}

TEST(LoadFile, WholeFileFollowedByNul)
{
    std::string dir = tst_Scratch("loadfile");
    tst_WriteFile(dir + "/empty", {});
    tst_WriteFile(dir + "/text", files_Text("line one\nline two"));
    u8 *data;
    u32 size;
    ASSERT_EQ(fio_LoadFile((dir + "/empty").c_str(), &data, &size), 0);
    EXPECT_EQ(size, 0u);
    // An empty file still yields a block holding just the NUL, so null data is left to mean
    // failure. The caller frees the block through g_sys.memory.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 0);
    g_sys.memory->Free(data);
    ASSERT_EQ(fio_LoadFile((dir + "/text").c_str(), &data, &size), 0);
    EXPECT_EQ(size, 17u);
    EXPECT_STREQ((const char *)data, "line one\nline two");
    g_sys.memory->Free(data);
    // Junk in both outputs proves that a failed load clears them.
    data = (u8 *)1;
    size = 5;
    EXPECT_EQ(fio_LoadFile((dir + "/missing").c_str(), &data, &size), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

// A driver reporting a size of 4 GB - 1 would make size + 1 wrap to 0.
static i32 s_closes;
static u32 ORQ_CALL huge_Size(FileHandle) { return 0xFFFFFFFFu; }
// Counts the call and still closes the real file, so the test leaves no handle open.
static i32 ORQ_CALL counting_Close(FileHandle h)
{
    s_closes++;
    return diskfs_Close(h);
}
static void *ORQ_CALL failing_Alloc(u32) { return nullptr; }

TEST(LoadFile, RefusesWrappingSizeAndFailedAllocation)
{
    std::string dir = tst_Scratch("loadfile_fail");
    tst_WriteFile(dir + "/f", files_Text("abc"));
    FileSystemDriver fake = g_diskFileSystem;
    fake.Size = huge_Size;
    fake.Close = counting_Close;
    FileSystemDriver *saved = g_sys.fileSystem;
    g_sys.fileSystem = &fake;
    u8 *data = (u8 *)1;
    u32 size = 1;
    s_closes = 0;
    EXPECT_EQ(fio_LoadFile((dir + "/f").c_str(), &data, &size), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    // The file was already open when its size was refused, so the failure path has to close it,
    // and only once.
    EXPECT_EQ(s_closes, 1);

    // With the true size back, the load gets past the size check and fails at the allocation
    // instead.
    fake.Size = g_diskFileSystem.Size;
    MemoryInterface failing = *g_sys.memory;
    failing.Alloc = failing_Alloc;
    MemoryInterface *savedMemory = g_sys.memory;
    g_sys.memory = &failing;
    s_closes = 0;
    EXPECT_EQ(fio_LoadFile((dir + "/f").c_str(), &data, &size), -1);
    // Both pointers refer to locals of this test, so they must be restored before it returns.
    g_sys.memory = savedMemory;
    g_sys.fileSystem = saved;
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(s_closes, 1);
}

static std::vector<std::pair<u32, u32>> s_progress;
static void ORQ_CALL record_Progress(u32 done, u32 total) { s_progress.push_back({done, total}); }

TEST(CopyStream, CopiesInFullChunksAndReportsProgress)
{
    std::string dir = tst_Scratch("copy");
    Bytes data = files_Pattern(200000, 1);
    tst_WriteFile(dir + "/src", data);
    FileHandle src = diskfs_Open((dir + "/src").c_str(), "rb");
    FileHandle dst = diskfs_Open((dir + "/dst").c_str(), "wb");
    ASSERT_TRUE(src && dst);
    s_progress.clear();
    // 200000 bytes are three chunks of 65536 and a rest of 3392. Progress is reported after each
    // chunk with the running total, so the last report equals the full size.
    EXPECT_EQ(fio_CopyStream(dst, src, 200000, record_Progress), 0);
    diskfs_Close(src);
    diskfs_Close(dst);
    EXPECT_EQ(tst_ReadFile(dir + "/dst"), data);
    EXPECT_EQ(s_progress, (std::vector<std::pair<u32, u32>>{
                              {65536, 200000}, {131072, 200000}, {196608, 200000}, {200000, 200000}}));
}

// A copy that cannot read or write everything says so.
TEST(CopyStream, ReportsShortReadAndFailedWrite)
{
    std::string dir = tst_Scratch("copy_fail");
    tst_WriteFile(dir + "/src", files_Pattern(1000, 2));
    tst_WriteFile(dir + "/ro", {});
    FileHandle src = diskfs_Open((dir + "/src").c_str(), "rb");
    FileHandle dst = diskfs_Open((dir + "/dst").c_str(), "wb");
    EXPECT_EQ(fio_CopyStream(dst, src, 5000, nullptr), -1); // source too short
    // The failed copy used up the source. Without the rewind the next copy would fail on reading
    // and never test the refused write.
    diskfs_Seek(src, 0, 0);
    FileHandle readOnly = diskfs_Open((dir + "/ro").c_str(), "rb");
    EXPECT_EQ(fio_CopyStream(readOnly, src, 1000, nullptr), -1); // destination refuses writes
    diskfs_Close(readOnly);
    diskfs_Close(src);
    diskfs_Close(dst);
}
