// Round trips of the zpk packer against the engine's archive reader, and the
// packer's refusals.
#include "files_fixture.h"

#include "archive.h"
#include "memory_interface.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

// Runs zpk with the arguments, its output into out.txt of the folder; the exit code.
static int zpk_Run(const std::string &args, const std::string &dir)
{
    // Standard output is redirected first and errors are then sent to the same place, so out.txt
    // holds the packer's messages of both kinds.
    std::string cmd = std::string(ZPK_PATH) + " " + args + " > " + dir + "/out.txt 2>&1";
    int status = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code, so it has to be unpacked; -1 means
    // there was no normal exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each run overwrites out.txt, so this gives the text of the latest run only and must be called
// before the next one.
static std::string zpk_Output(const std::string &dir)
{
    Bytes b = tst_ReadFile(dir + "/out.txt");
    return std::string(b.begin(), b.end());
}

// Builds a source tree in a scratch folder named after the running test and keeps the same
// contents in files, keyed by the path relative to src, as the expected result.
class Zpk : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = tst_Scratch(std::string("zpk_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        src = dir + "/src";
        // The set covers an empty file, files at the top level and files one and two folders deep.
        files = {
            {"readme.txt", files_Text("Halcyra data\n")},    {"empty.dat", {}},
            {"media/star.png", files_Pattern(4096, 1)},      {"media/ui/typo04.spc", files_Pattern(70001, 2)},
            {"data/sktstars.dat", files_Pattern(300000, 3)},
        };
        for (const auto &f : files) {
            fs::create_directories(fs::path(src + "/" + f.first).parent_path());
            tst_WriteFile(src + "/" + f.first, f.second);
        }
    }
    // Also undoes the switch to the archive driver when a failed ASSERT left
    // ExpectArchiveHoldsFiles before its own fio_UseDisk.
    void TearDown() override
    {
        wad_SetCurrent(nullptr);
        fio_UseDisk();
    }
    // Every packed file read back through the archive driver.
    void ExpectArchiveHoldsFiles(WadArchive *a)
    {
        ASSERT_NE(a, nullptr);
        // The loop below finds missing or altered entries; only the count shows up extra ones.
        EXPECT_EQ(a->count, files.size());
        fio_UseArchive();
        for (const auto &f : files) {
            u8 *data;
            u32 size;
            ASSERT_EQ(fio_LoadFile(f.first.c_str(), &data, &size), 0) << f.first;
            EXPECT_EQ(Bytes(data, data + size), f.second) << f.first;
            g_sys.memory->Free(data);
        }
        fio_UseDisk();
    }
    std::string dir, src;
    std::map<std::string, Bytes> files;
};

TEST_F(Zpk, PackedArchiveReadsBackThroughTheEngine)
{
    std::string zpk = dir + "/data.zpk";
    ASSERT_EQ(zpk_Run("pack -H 7 " + zpk + " " + src, dir), 0) << zpk_Output(dir);
    // The same archive must read the same with no flags and with WAD_IN_MEMORY; the 7 given to -H
    // comes back as header both times.
    for (u32 flags : {0u, (u32)WAD_IN_MEMORY}) {
        WadArchive *a = wad_Open(zpk.c_str(), flags);
        ExpectArchiveHoldsFiles(a);
        EXPECT_EQ(a->header, 7u);
        wad_Close(a);
    }
    // Packing is reproducible.
    Bytes first = tst_ReadFile(zpk);
    // This run writes over the same archive, which is why its bytes were saved in first
    // beforehand.
    ASSERT_EQ(zpk_Run("pack -H 7 " + zpk + " " + src, dir), 0);
    EXPECT_EQ(tst_ReadFile(zpk), first);

    ASSERT_EQ(zpk_Run("list " + zpk, dir), 0);
    std::string listing = zpk_Output(dir);
    for (const auto &f : files)
        EXPECT_NE(listing.find(f.first), std::string::npos) << f.first;
    // The number matches the five files made in SetUp and must change with them.
    EXPECT_NE(listing.find("5 entries"), std::string::npos);
}

TEST_F(Zpk, AppendedArchiveLeavesTheHostIntact)
{
    std::string host = dir + "/host.exe";
    Bytes hostBytes = files_Pattern(12345, 4);
    tst_WriteFile(host, hostBytes);
    ASSERT_EQ(zpk_Run("pack -a " + host + " " + src, dir), 0) << zpk_Output(dir);
    Bytes all = tst_ReadFile(host);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + (long)hostBytes.size()), hostBytes);
    // The archive starts after the 12345 host bytes, so the reader needs WAD_APPENDED here, just
    // as the list command below needs -a.
    WadArchive *a = wad_Open(host.c_str(), WAD_APPENDED | WAD_IN_MEMORY);
    ExpectArchiveHoldsFiles(a);
    wad_Close(a);
    EXPECT_EQ(zpk_Run("list -a " + host, dir), 0);
}

TEST_F(Zpk, ExtractRebuildsTheTree)
{
    std::string zpk = dir + "/data.zpk", out = dir + "/out";
    ASSERT_EQ(zpk_Run("pack " + zpk + " " + src, dir), 0);
    ASSERT_EQ(zpk_Run("extract " + zpk + " " + out, dir), 0) << zpk_Output(dir);
    for (const auto &f : files)
        EXPECT_EQ(tst_ReadFile(out + "/" + f.first), f.second) << f.first;
    std::string one = dir + "/one";
    // The entry is asked for in capitals but written under its stored spelling, media/star.png:
    // the lookup ignores case and the output keeps it.
    ASSERT_EQ(zpk_Run("extract " + zpk + " " + one + " MEDIA/STAR.PNG", dir), 0);
    EXPECT_EQ(tst_ReadFile(one + "/media/star.png"), files["media/star.png"]);
    EXPECT_FALSE(tst_FileExists(one + "/readme.txt"));
    EXPECT_NE(zpk_Run("extract " + zpk + " " + one + " no/such/entry", dir), 0);
}

TEST_F(Zpk, RefusesNamesItCannotStore)
{
    std::string zpk = dir + "/bad.zpk";
    // The name has 39 characters, over the limit of 31 that the message quotes.
    tst_WriteFile(src + "/a-name-that-is-longer-than-31-chars.txt", files_Text("x"));
    EXPECT_NE(zpk_Run("pack " + zpk + " " + src, dir), 0);
    EXPECT_NE(zpk_Output(dir).find("longer than 31"), std::string::npos);
    // A refused pack must not leave a partial archive behind.
    EXPECT_FALSE(tst_FileExists(zpk));
    // The long name has to go first, or the next run would be refused for it and not for the clash
    // between README.TXT and readme.txt.
    fs::remove(src + "/a-name-that-is-longer-than-31-chars.txt");
    tst_WriteFile(src + "/README.TXT", files_Text("same name, other case"));
    EXPECT_NE(zpk_Run("pack " + zpk + " " + src, dir), 0);
    EXPECT_NE(zpk_Output(dir).find("case"), std::string::npos);
    EXPECT_FALSE(tst_FileExists(zpk));
    EXPECT_NE(zpk_Run("pack " + zpk + " " + dir + "/no-such-folder", dir), 0);
}

TEST_F(Zpk, RefusesDamagedAndHostileArchives)
{
    std::string zpk = dir + "/evil.zpk", out = dir + "/out";
    // Built by the fixture helper, not by zpk. Extracted literally, the first entry would land in
    // dir, one level above out.
    tst_WriteFile(zpk, files_Archive({{"../escape.txt", files_Text("bad")}, {"fine.txt", files_Text("ok")}}));
    EXPECT_NE(zpk_Run("extract " + zpk + " " + out, dir), 0);
    EXPECT_FALSE(tst_FileExists(dir + "/escape.txt"));
    // The bad entry makes the exit code nonzero but does not stop the run: the entry after it is
    // still written.
    EXPECT_EQ(tst_ReadFile(out + "/fine.txt"), files_Text("ok"));

    Bytes cut = files_Archive({{"a.txt", files_Pattern(1000, 5)}});
    // Dropping the last 10 bytes leaves the archive shorter than its contents require, so even
    // listing it must fail.
    cut.resize(cut.size() - 10);
    tst_WriteFile(zpk, cut);
    EXPECT_NE(zpk_Run("list " + zpk, dir), 0);
    EXPECT_NE(zpk_Output(dir).find("refused"), std::string::npos);
    EXPECT_NE(zpk_Run("bogus", dir), 0);
}
