// Resource archives: reading entries through the archive driver in every
// open mode, the current directory and slots, refusing damaged or hostile
// archives, and extraction.
#include "files_fixture.h"

#include "archive.h"
#include "orq_string.h"
#include "memory_interface.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Builds small archives in a scratch folder, opens them and checks what the archive driver, the
// file layer and the extractor give back. ArchiveBase holds the folder, the archive path and the
// list of archives to close; one fixture repeats the reading tests for four sets of open flags,
// another serves the single cases. A successful open makes the archive current for the whole
// process, so tests switch archives explicitly and End puts the disk back. The test's name goes
// into the folder name, with the slash of a parameterized name replaced.
static std::string archive_TestName()
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}

// Not derived from a gtest class, so that both the parameterized and the plain fixture can inherit
// it beside their own gtest base.
class ArchiveBase {
protected:
    void Begin()
    {
        dir = tst_Scratch(std::string("archive_") + archive_TestName());
        path = dir + "/test.zpk";
        // Log checks then see lines of this test alone.
        files_Logs().clear();
    }
    // Closes what is still listed, then leaves no current archive and the disk selected, so the
    // next test does not inherit this one's state.
    void End()
    {
        for (WadArchive *a : opened)
            wad_Close(a);
        opened.clear();
        wad_SetCurrent(nullptr);
        fio_UseDisk();
    }
    // Writes the archive (after a host file when appended) and opens it.
    WadArchive *Open(const EntryList &entries, u32 flags, u32 headerWord = 0)
    {
        Bytes image = files_Archive(entries, headerWord);
        // 777 host bytes come first, so a reader that took offsets from the start of the file
        // would return the wrong bytes.
        if (flags & WAD_APPENDED)
            image = files_Appended(files_Pattern(777, 9), image);
        tst_WriteFile(path, image);
        WadArchive *a = wad_Open(path.c_str(), flags);
        if (a)
            opened.push_back(a);
        return a;
    }
    // Takes an archive off the list without closing it. A test that calls wad_Close itself needs
    // this, or End would close the same pointer a second time.
    void Forget(WadArchive *a)
    {
        for (size_t i = 0; i < opened.size(); i++)
            if (opened[i] == a)
                opened.erase(opened.begin() + (long)i);
    }
    Bytes Load(const char *name)
    {
        u8 *data;
        u32 size;
        if (fio_LoadFile(name, &data, &size) != 0)
            return Bytes{'?', '?'};
        Bytes out(data, data + size);
        g_sys.memory->Free(data);
        return out;
    }
    std::string dir, path;
    std::vector<WadArchive *> opened;
};

// The flags each reading test runs with: plain, in memory, appended, both.
class Archive : public ArchiveBase, public ::testing::TestWithParam<u32> {
protected:
    void SetUp() override { Begin(); }
    void TearDown() override { End(); }
};

// 0xA is 0x8 | 0x2, in memory and appended together.
INSTANTIATE_TEST_SUITE_P(Modes, Archive, ::testing::Values(0u, 0x8u, 0x2u, 0xAu));

// The order matters: wadfs_Exists answers the one-based position, so the tests expect 3 for
// media/font.spc and 4 for text.txt. One entry is empty, and one of 70000 bytes exceeds what 16
// bits can count.
static EntryList archive_Sample()
{
    return {
        {"data/sky.png", files_Pattern(5000, 1)},
        {"empty", {}},
        {"media/font.spc", files_Pattern(70000, 2)},
        {"text.txt", files_Text("line one\nline two\n")},
    };
}

TEST_P(Archive, ReadsEveryEntry)
{
    EntryList entries = archive_Sample();
    // The header word 0x1234 is arbitrary to the reader, which must hand it back unchanged in
    // a->header.
    WadArchive *a = Open(entries, GetParam(), 0x1234);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(wad_GetCurrent(), a);
    EXPECT_EQ(a->count, 4u);
    EXPECT_EQ(a->header, 0x1234u);
    // Opening adds the active flag to the flags the caller passed.
    EXPECT_EQ(a->flags, GetParam() | WAD_ACTIVE);
    fio_UseArchive();
    for (const auto &e : entries)
        EXPECT_EQ(Load(e.first.c_str()), e.second) << e.first;
    // Lookup ignores case in both the folder and the file part.
    EXPECT_EQ(Load("DATA/Sky.PNG"), entries[0].second);
    EXPECT_EQ(wadfs_Exists("media/font.spc"), 3);
    EXPECT_EQ(wadfs_Exists("Text.TXT"), 4);
    EXPECT_EQ(wadfs_Exists("missing"), 0);
    EXPECT_EQ(wadfs_Exists(""), 0);
    EXPECT_EQ(wadfs_Open("missing", "rb"), 0u);
    EXPECT_EQ(wadfs_Remove("text.txt"), 0);
}

TEST_P(Archive, CurrentDirectory)
{
    ASSERT_NE(Open(archive_Sample(), GetParam()), nullptr);
    // The trailing backslash is dropped: the directory reads back as "media".
    EXPECT_EQ(wadfs_Chdir("media\\"), 0);
    char cwd[ORQ_MAX_PATH];
    EXPECT_STREQ(wadfs_Getcwd(cwd, sizeof cwd), "media");
    // Four bytes hold three characters and the terminator, so the result is cut to "med" rather
    // than refused.
    char small[4];
    EXPECT_STREQ(wadfs_Getcwd(small, sizeof small), "med");
    // The name is joined with the current directory to media/font.spc, the third entry.
    EXPECT_EQ(wadfs_Exists("font.spc"), 3);
    FileHandle h = wadfs_Open("FONT.SPC", "rb");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(wadfs_Size(h), 70000u);
    wadfs_Close(h);
    EXPECT_EQ(wadfs_Open("text.txt", "rb"), 0u); // media/text.txt is not there
}

TEST_P(Archive, EightEntriesOpenAtATime)
{
    WadArchive *a = Open(archive_Sample(), GetParam());
    ASSERT_NE(a, nullptr);
    FileHandle h[WAD_SLOT_COUNT];
    // Opening the same entry repeatedly takes a new slot each time; once the slots are used up,
    // the next open answers 0.
    for (int i = 0; i < WAD_SLOT_COUNT; i++) {
        h[i] = wadfs_Open("text.txt", "rb");
        ASSERT_NE(h[i], 0u) << i;
    }
    EXPECT_EQ(wadfs_Open("text.txt", "rb"), 0u);
    EXPECT_EQ(wadfs_Close(h[3]), 1);
    EXPECT_EQ(wadfs_Close(h[3]), 0); // a second close finds the slot free
    // The freed slot can take a different entry, and the neighbouring handle h[5] must still read
    // its own text from the beginning.
    h[3] = wadfs_Open("data/sky.png", "rb");
    ASSERT_NE(h[3], 0u);
    char line[32];
    EXPECT_STREQ(wadfs_Gets(line, sizeof line, h[5]), "line one\n");
    for (FileHandle x : h)
        EXPECT_EQ(wadfs_Close(x), 1);
    // A null entry marks a free slot.
    for (const WadSlot &s : a->slots)
        EXPECT_EQ(s.entry, nullptr);
}

TEST_P(Archive, ReadsStopAtTheEntryEnd)
{
    // The entry behind a.bin starts with "NEXT", so a read that ran past byte 100 would bring back
    // foreign bytes instead of failing.
    Bytes hundred = files_Pattern(100, 7);
    ASSERT_NE(Open({{"a.bin", hundred},
                    {"b.txt", files_Text("NEXT\n")},
                    {"c.txt", files_Text("line1\nlast")},
                    {"d.txt", files_Text("XYZ\n")}},
                   GetParam()),
              nullptr);
    FileHandle h = wadfs_Open("a.bin", "rb");
    ASSERT_NE(h, 0u);
    u8 buffer[200];
    // The last argument is the origin: 0 for the start, 1 for the current position, 2 for the end.
    // From 90, a request for 100 bytes gets the 10 that remain.
    EXPECT_EQ(wadfs_Seek(h, 90, 0), 1);
    EXPECT_EQ(wadfs_Read(buffer, 1, 100, h), 10u);
    EXPECT_EQ(Bytes(buffer, buffer + 10), Bytes(hundred.begin() + 90, hundred.end()));
    EXPECT_EQ(wadfs_Eof(h), 1);
    EXPECT_EQ(wadfs_Tell(h), 100u);
    EXPECT_EQ(wadfs_Read(buffer, 1, 100, h), 0u);
    EXPECT_EQ(wadfs_Getc(h), -1);
    wadfs_Seek(h, 90, 0);
    // Ten bytes remain and an item has four, so the count is 10 / 4 = 2 whole items.
    EXPECT_EQ(wadfs_Read(buffer, 4, 25, h), 2u);
    // Four back from the end is 100 - 4 = 96; the Getc that follows moves the position to 97.
    wadfs_Seek(h, -4, 2);
    EXPECT_EQ(wadfs_Tell(h), 96u);
    EXPECT_EQ(wadfs_Getc(h), hundred[96]);
    wadfs_Seek(h, -200, 1); // before the entry: the position stays
    EXPECT_EQ(wadfs_Tell(h), 97u);
    wadfs_Seek(h, 3, 0);
    // Relative to the current position: 3 + 5 = 8.
    wadfs_Seek(h, 5, 1);
    EXPECT_EQ(wadfs_Tell(h), 8u);
    EXPECT_EQ(wadfs_Eof(h), 0);
    wadfs_Close(h);

    // A last line without a line feed ends at the entry, not in the next one.
    h = wadfs_Open("c.txt", "rb");
    char line[64];
    EXPECT_STREQ(wadfs_Gets(line, sizeof line, h), "line1\n");
    EXPECT_STREQ(wadfs_Gets(line, sizeof line, h), "last");
    EXPECT_EQ(wadfs_Gets(line, sizeof line, h), nullptr);
    // A buffer of one byte has room for the terminator alone, so the call returns the buffer even
    // at the end of the entry, where the larger one got null.
    EXPECT_EQ(wadfs_Gets(line, 1, h), line);
    wadfs_Close(h);
}

TEST_P(Archive, ClosingTheCurrentArchiveFallsBackToTheDisk)
{
    WadArchive *a = Open(archive_Sample(), GetParam());
    ASSERT_NE(a, nullptr);
    // This file exists on disk but not in the archive, so loading it tells which of the two is
    // being asked.
    tst_WriteFile(dir + "/real.txt", files_Text("on disk"));
    fio_UseArchive();
    EXPECT_EQ(Load((dir + "/real.txt").c_str()), Bytes({'?', '?'})); // no fall-back while current
    wad_Close(a);
    Forget(a);
    EXPECT_EQ(wad_GetCurrent(), nullptr);
    EXPECT_EQ(Load((dir + "/real.txt").c_str()), files_Text("on disk"));
    // With no current archive the answer for a disk file is a plain 1, not a position in a
    // directory.
    EXPECT_EQ(wadfs_Exists((dir + "/real.txt").c_str()), 1);
}

// With the archive in memory, entries are clones: the file is not needed again.
TEST(ArchiveMemory, EntriesNeedNoFurtherOpens)
{
    std::string dir = tst_Scratch("archive_memory");
    std::string path = dir + "/m.zpk";
    Bytes data = files_Pattern(3000, 11);
    for (u32 flags : {0x8u, 0x0u}) {
        // Written again on each pass, because the pass before removed it.
        tst_WriteFile(path, files_Archive({{"x.bin", data}}));
        WadArchive *a = wad_Open(path.c_str(), flags);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(diskfs_Remove(path.c_str()));
        FileHandle h = wadfs_Open("x.bin", "rb");
        if (flags & WAD_IN_MEMORY) {
            ASSERT_NE(h, 0u);
            Bytes back(3000);
            EXPECT_EQ(wadfs_Read(back.data(), 1, 3000, h), 3000u);
            EXPECT_EQ(back, data);
            wadfs_Close(h);
        } else {
            EXPECT_EQ(h, 0u); // each entry opens the file afresh
        }
        wad_Close(a);
    }
}

class ArchiveCases : public ArchiveBase, public ::testing::Test {
protected:
    void SetUp() override { Begin(); }
    void TearDown() override { End(); }
};

TEST_F(ArchiveCases, ArchivesWithoutEntries)
{
    // Four zero bytes end before the count word at offset 4, yet they open as an archive with no
    // entries. The second archive below has a full header and an empty directory.
    tst_WriteFile(path, Bytes{0, 0, 0, 0});
    WadArchive *a = wad_Open(path.c_str(), 0);
    ASSERT_NE(a, nullptr);
    opened.push_back(a);
    EXPECT_EQ(a->count, 0u);
    EXPECT_EQ(wadfs_Open("anything", "rb"), 0u);
    EXPECT_EQ(wadfs_Exists("anything"), 0);
    WadArchive *b = Open({}, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->count, 0u);
    EXPECT_EQ(wadfs_Open("anything", "rb"), 0u);
}

// Among many entries every name is found, and a name that repeats (ignoring
// case) finds its first entry, as a walk of the directory would.
TEST_F(ArchiveCases, ManyEntriesAndRepeatedNames)
{
    EntryList entries;
    // The names spread over seven folders, and each entry's text is its own number, so a lookup
    // that hits the wrong entry shows in the loaded bytes.
    for (int i = 0; i < 300; i++)
        entries.push_back({"dir" + std::to_string(i % 7) + "/f" + std::to_string(i), files_Text(std::to_string(i))});
    entries.push_back({"Dup.txt", files_Text("first")});
    entries.push_back({"dup.TXT", files_Text("second")});
    WadArchive *a = Open(entries, 0);
    ASSERT_NE(a, nullptr);
    fio_UseArchive();
    for (int i = 0; i < 300; i += 13)
        EXPECT_EQ(Load(("DIR" + std::to_string(i % 7) + "/F" + std::to_string(i)).c_str()),
                  files_Text(std::to_string(i)));
    EXPECT_EQ(Load("dup.txt"), files_Text("first"));
    // Dup.txt follows the 300 numbered entries, which makes its one-based position 301; the second
    // spelling at 302 is not reached.
    EXPECT_EQ(wadfs_Exists("DUP.txt"), 301);
    // Entry f1 lies in dir1, since 1 % 7 is 1: a matching file name in another folder must not
    // count.
    EXPECT_EQ(wadfs_Exists("dir0/f1"), 0);
}

// An archive that is current but not active hands names, joined with its
// current directory, to the disk.
TEST_F(ArchiveCases, InactiveArchivePassesToTheDisk)
{
    WadArchive *a = Open(archive_Sample(), 0);
    ASSERT_NE(a, nullptr);
    tst_WriteFile(dir + "/real.txt", files_Text("disk bytes"));
    // Points the archive's directory at a disk folder, so "real.txt" becomes a path that exists on
    // disk once the active flag is cleared.
    wadfs_Chdir(dir.c_str());
    a->flags &= ~(u32)WAD_ACTIVE;
    EXPECT_EQ(wadfs_Exists("real.txt"), 1);
    FileHandle h = wadfs_Open("real.txt", "rb");
    ASSERT_NE(h, 0u);
    char text[16] = {};
    // Fifteen bytes are asked for and the file has ten; the zeroed rest of the buffer terminates
    // the string.
    EXPECT_EQ(wadfs_Read(text, 1, 15, h), 10u);
    EXPECT_STREQ(text, "disk bytes");
    EXPECT_EQ(wadfs_Size(h), 10u);
    wadfs_Close(h);
}

// An entry handle stays an entry of its own archive when another archive, or
// none, becomes current: reads use its archive and closing frees its slot.
TEST_F(ArchiveCases, HandlesKeepTheirArchive)
{
    // Both archives hold a.txt with different text, so the bytes read reveal which archive served
    // the handle.
    WadArchive *a = Open({{"a.txt", files_Text("from A")}}, 0);
    std::string pathB = dir + "/b.zpk";
    tst_WriteFile(pathB, files_Archive({{"a.txt", files_Text("from B")}}));
    WadArchive *b = wad_Open(pathB.c_str(), WAD_IN_MEMORY);
    ASSERT_TRUE(a && b);
    opened.push_back(b);
    wad_SetCurrent(a);
    FileHandle h = wadfs_Open("a.txt", "rb");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(wad_FindSlotOwner(h), a);
    wad_SetCurrent(b);
    char text[16] = {};
    // Three bytes are read while b is current and the other three while nothing is, together the
    // six characters of "from A".
    EXPECT_EQ(wadfs_Read(text, 1, 3, h), 3u);
    wad_SetCurrent(nullptr);
    EXPECT_EQ(wadfs_Read(text + 3, 1, 10, h), 3u);
    EXPECT_STREQ(text, "from A");
    EXPECT_EQ(wadfs_Close(h), 1);
    EXPECT_EQ(a->slots[0].entry, nullptr);
    // The slot belongs to a, so b refuses to release it.
    EXPECT_EQ(wad_ReleaseSlot(b, &a->slots[0]), -1);
}

// A directory that does not fit the file is refused with a log line, and the
// archive that was current stays current.
TEST_F(ArchiveCases, DamagedArchivesAreRefused)
{
    const Bytes good = files_Archive({{"a.txt", files_Pattern(10, 1)}, {"b.txt", files_Pattern(20, 2)}});
    // Gives a copy of the valid archive with one 32-bit word replaced, so that a refusal can be
    // traced to that word.
    auto withWord = [&](size_t at, u32 value) {
        Bytes b = good;
        wad_PutU32(&b[at], value);
        return b;
    };
    // Byte 32 of an entry holds its size, the field the cases below alter.
    const size_t entry0 = WAD_HEADER_SIZE, entry1 = WAD_HEADER_SIZE + WAD_ENTRY_SIZE;
    Bytes unterminated = good;
    memset(&unterminated[entry0], 'A', WAD_NAME_SIZE);
    // The two sizes add up to 0xFFFFFFF0 + 0x20, which is 0x10 in 32 bits. A check on the wrapped
    // sum would find 16 bytes and accept them against the 30 that are there.
    Bytes wrapping = withWord(entry0 + 32, 0xFFFFFFF0u);
    wad_PutU32(&wrapping[entry1 + 32], 0x20);
    // Each image breaks one rule of the format. In the count that wraps, 0x06666667 entries of 40
    // bytes make 4294967320, which is just 24 in 32 bits. The first word 0 - size - 1 is the
    // negative of an offset one byte beyond the file's end.
    struct Case {
        const char *what;
        Bytes image;
        u32 flags;
    } cases[] = {
        {"empty file", {}, 0},
        {"header cut short", Bytes(good.begin(), good.begin() + 8), 0},
        {"directory cut short", Bytes(good.begin(), good.begin() + entry1 + 10), 0},
        {"count larger than the file", withWord(4, 1000), 0},
        {"count times 40 wraps", withWord(4, 0x06666667u), 0},
        {"name without terminator", unterminated, 0},
        {"entry ends past the file", withWord(entry1 + 32, 21), 0},
        {"sizes wrap around", wrapping, 0},
        {"data offset past the file", withWord(0, 0u - (u32)good.size() - 1), 0},
        {"most negative first word", withWord(0, 0x80000000u), 0},
        {"data cut short", Bytes(good.begin(), good.end() - 1), 0},
        {"appended: file shorter than the length word", Bytes{1, 2, 3}, WAD_APPENDED},
        {"appended: length past the file", files_Appended({}, good), WAD_APPENDED},
        {"appended: length below 8", Bytes{9, 9, 9, 9, 4, 0, 0, 0}, WAD_APPENDED},
        {"appended: length 0", Bytes{9, 9, 9, 9, 0, 0, 0, 0}, WAD_APPENDED},
    };
    // The length word of this one counts 100 bytes more than there are.
    Bytes &pastFile = cases[12].image;
    // The index 12 is a place in the table above, so a case inserted before it would shift it. The
    // length word is the last four bytes of the image.
    wad_PutU32(&pastFile[pastFile.size() - 4], (u32)pastFile.size() + 100);

    std::string keepPath = dir + "/keep.zpk";
    tst_WriteFile(keepPath, good);
    WadArchive *keep = wad_Open(keepPath.c_str(), 0);
    ASSERT_NE(keep, nullptr);
    opened.push_back(keep);
    for (const Case &c : cases)
        for (u32 memory : {0u, (u32)WAD_IN_MEMORY}) {
            // Cleared for each image, or the "refused" line of an earlier case would satisfy the
            // check.
            files_Logs().clear();
            tst_WriteFile(path, c.image);
            WadArchive *a = wad_Open(path.c_str(), c.flags | memory);
            EXPECT_EQ(a, nullptr) << c.what << " flags " << (c.flags | memory);
            // An image that opens after all has become current; keep is restored so that the
            // following cases are still judged correctly.
            if (a) {
                opened.push_back(a);
                wad_SetCurrent(keep);
                continue;
            }
            EXPECT_TRUE(files_LogHas("refused")) << c.what;
            EXPECT_EQ(wad_GetCurrent(), keep) << c.what;
        }
    EXPECT_EQ(wad_Open((dir + "/missing.zpk").c_str(), 0), nullptr);
    EXPECT_EQ(wad_GetCurrent(), keep);
}

TEST_F(ArchiveCases, OverLongNamesFailCleanly)
{
    WadArchive *a = Open(archive_Sample(), 0);
    ASSERT_NE(a, nullptr);
    std::string tooLong(300, 'd');
    // A refused change of directory leaves the old one, here the empty root.
    EXPECT_EQ(wadfs_Chdir(tooLong.c_str()), -1);
    char cwd[ORQ_MAX_PATH];
    EXPECT_STREQ(wadfs_Getcwd(cwd, sizeof cwd), "");
    std::string deep(250, 'd');
    // 250 characters are accepted as a directory, but with a separator and the 22 of the name the
    // joined path has 273, and both lookups answer 0.
    EXPECT_EQ(wadfs_Chdir(deep.c_str()), 0);
    EXPECT_EQ(wadfs_Open("a-name-of-twenty-chars", "rb"), 0u);
    EXPECT_EQ(wadfs_Exists("a-name-of-twenty-chars"), 0);
    EXPECT_EQ(wad_Open(std::string(400, 'z').c_str(), 0), nullptr);
}

// The callback receives just the entry, so the names are gathered in a static list, which the test
// clears before extracting.
static std::vector<std::string> s_notified;
static void ORQ_CALL archive_Notify(const WadEntry *e) { s_notified.push_back(e->name); }

TEST_F(ArchiveCases, ExtractWritesEntriesIntoTheFolder)
{
    Bytes big = files_Pattern(150000, 3);
    WadArchive *a = Open({{"a.txt", files_Text("alpha")}, {"sub/b.bin", big}}, 0);
    ASSERT_NE(a, nullptr);
    std::string out = dir + "/out";
    ASSERT_TRUE(diskfs_Mkdir(out.c_str()));
    // Extraction does not create this folder; the second half of the test shows what happens when
    // it is absent.
    ASSERT_TRUE(diskfs_Mkdir((out + "/sub").c_str()));
    s_notified.clear();
    // A null name selects all entries, and the result is the number of files written.
    EXPECT_EQ(wad_Extract(a, nullptr, out.c_str(), archive_Notify), 2u);
    EXPECT_EQ(s_notified, (std::vector<std::string>{"a.txt", "sub/b.bin"}));
    EXPECT_EQ(tst_ReadFile(out + "/a.txt"), files_Text("alpha"));
    EXPECT_EQ(tst_ReadFile(out + "/sub/b.bin"), big);

    // Without the sub-folder the entry lands in the folder itself.
    std::string flat = dir + "/flat";
    ASSERT_TRUE(diskfs_Mkdir(flat.c_str()));
    // A given name restricts extraction to that entry, and its case is ignored.
    EXPECT_EQ(wad_Extract(a, "SUB/B.BIN", flat.c_str(), nullptr), 1u);
    EXPECT_EQ(tst_ReadFile(flat + "/b.bin"), big);
    EXPECT_FALSE(tst_FileExists(flat + "/a.txt"));
    EXPECT_EQ(wad_Extract(a, "nothing", flat.c_str(), nullptr), 0u);
}

TEST_F(ArchiveCases, ExtractRefusesNamesOutsideTheFolder)
{
    // Parent steps with either slash, leading slashes, a drive prefix, a parent step behind a real
    // folder, a name that ends in one, and a colon inside a name.
    const char *hostile[] = {"../evil1.txt", "..\\evil2.txt",       "/evil3.txt", "\\evil4.txt",
                             "C:evil5.txt",  "sub/../../evil6.txt", "sub/..",     "ok.txt:stream"};
    EntryList entries;
    for (const char *name : hostile)
        entries.push_back({name, files_Text("bad")});
    entries.push_back({"ok.txt", files_Text("good")});
    entries.push_back({"..ok", files_Text("dots in a name are fine")});
    WadArchive *a = Open(entries, 0);
    ASSERT_NE(a, nullptr);
    std::string out = dir + "/out";
    ASSERT_TRUE(diskfs_Mkdir(out.c_str()));
    // With sub present, "sub/../../evil6.txt" would resolve to a real place outside the folder, so
    // its absence proves the refusal.
    ASSERT_TRUE(diskfs_Mkdir((out + "/sub").c_str()));
    // The eight names above are skipped and the two others written; "..ok" passes because its dots
    // are part of a longer name.
    EXPECT_EQ(wad_Extract(a, nullptr, out.c_str(), nullptr), 2u);
    EXPECT_EQ(tst_ReadFile(out + "/ok.txt"), files_Text("good"));
    EXPECT_TRUE(tst_FileExists(out + "/..ok"));
    // The places these names would reach if followed literally, plus the spot inside the folder
    // where evil6.txt would land if its path were stripped.
    for (const char *escaped : {"/evil1.txt", "/evil2.txt", "/evil6.txt", "/out/evil6.txt", "/evil5.txt"})
        EXPECT_FALSE(tst_FileExists(dir + escaped)) << escaped;
    EXPECT_TRUE(files_LogHas("unsafe"));
}

// When the archive file shrinks after opening, the copy comes up short: the
// partial file is removed and not counted.
TEST_F(ArchiveCases, ExtractDropsCutShortCopies)
{
    Bytes big = files_Pattern(100000, 4);
    // big.bin comes last, so cutting the end of the file damages it alone. The archive is opened
    // without the in-memory flag, so extraction reads the shortened file.
    WadArchive *a = Open({{"small.txt", files_Text("ok")}, {"big.bin", big}}, 0);
    ASSERT_NE(a, nullptr);
    Bytes image = tst_ReadFile(path);
    // Takes away 50000 of big.bin's 100000 bytes while the directory read at opening still
    // promises all of them.
    tst_WriteFile(path, Bytes(image.begin(), image.end() - 50000));
    std::string out = dir + "/out";
    ASSERT_TRUE(diskfs_Mkdir(out.c_str()));
    EXPECT_EQ(wad_Extract(a, nullptr, out.c_str(), nullptr), 1u);
    EXPECT_TRUE(tst_FileExists(out + "/small.txt"));
    EXPECT_FALSE(tst_FileExists(out + "/big.bin"));
    EXPECT_TRUE(files_LogHas("copy failed"));
}
