// Language files: entry order, empty texts, the root's attributes, the
// table's limits, missing files, too long names and the folder scan.
#include "catalogue_fixture.h"
#include "lang.h"
#include "orq_log.h"
#include "system_context.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>

namespace {

// Writes small language files, loads them by name and checks the global table that lang_Text
// reads. The fixture frees that table before and after each test, because it would otherwise carry
// over. The folder-scan tests work on a second global, the list of file names, which
// lang_OnFileFound fills one directory entry at a time.
std::vector<u8> bytes(const std::string &s) { return std::vector<u8>(s.begin(), s.end()); }

struct LangTest : ::testing::Test {
    void SetUp() override
    {
        lang_Free();
        // The name is cleared by hand because a root without a language attribute is expected to
        // leave it empty, which a name from an earlier test would spoil.
        g_language.name[0] = '\0';
    }
    void TearDown() override { lang_Free(); }
    // Saves the text under the full file name but loads it by the bare one, since lang_Load
    // appends the suffix. Returns its result: 0 for a loaded file, -1 for a failure.
    i32 load(const std::string &text)
    {
        tst_WriteFile("test.lng.xml", bytes(text));
        return lang_Load("test");
    }
};

TEST_F(LangTest, EntriesInFileOrderAfterTheRoot)
{
    // Only t elements inside the root take an index, so the one before it and the other element
    // are skipped and "two" becomes entry 2. The byte B0 must come through unchanged.
    ASSERT_EQ(load("<?xml version=\"1.0\"?>\r\n<t>before the root</t>\r\n"
                   "<text version=\"1.05\" language=\"Testish\">\r\n"
                   "<t>zero</t>\r\n<t></t>\r\n<other>ignored</other>\r\n<t>two \xB0 deg</t>\r\n</text>\r\n"),
              0);
    EXPECT_STREQ(lang_Text(0), "zero");
    ASSERT_NE(lang_Text(1), nullptr); // an empty element is an empty text, not a missing one
    EXPECT_STREQ(lang_Text(1), "");
    EXPECT_STREQ(lang_Text(2), "two \xB0 deg");
    EXPECT_EQ(lang_Text(3), nullptr);
    EXPECT_EQ(lang_Text(-1), nullptr);
    EXPECT_EQ(lang_Text(512), nullptr);
    EXPECT_STREQ(g_language.name, "Testish");
    lang_Free();
    EXPECT_EQ(lang_Text(0), nullptr);
}

TEST_F(LangTest, ARootWithoutAttributesStillStartsTheTable)
{
    ASSERT_EQ(load("<text>\n<t>a</t><t>b</t></text>"), 0);
    EXPECT_STREQ(lang_Text(1), "b");
    EXPECT_STREQ(g_language.name, "");
}

TEST_F(LangTest, AtMost512EntriesAndANameOf127Characters)
{
    std::string text = "<text version=\"1.05\" language=\"" + std::string(200, 'L') + "\">";
    // Entries 512 to 599 are beyond the table and are dropped without failing the load; entry 511
    // is the last one kept.
    for (int i = 0; i < 600; ++i)
        text += "<t>" + std::to_string(i) + "</t>";
    text += "</text>";
    ASSERT_EQ(load(text), 0);
    EXPECT_STREQ(lang_Text(511), "511");
    EXPECT_EQ(strlen(g_language.name), 127u);
}

TEST_F(LangTest, MissingFilesAndTooLongNamesFailAndLeaveTheTableAsItWas)
{
    ASSERT_EQ(load("<text version=\"1.05\"><t>kept</t></text>"), 0);
    EXPECT_EQ(lang_Load("no-such-language"), -1);
    // 251 characters + ".lng.xml" = 259 fit; one more does not.
    const std::string fits(251, 'n'), tooLong(252, 'n');
    EXPECT_EQ(lang_Load(tooLong.c_str()), -1);
    EXPECT_EQ(lang_Load(nullptr), -1);
    EXPECT_STREQ(lang_Text(0), "kept");
    // The longest path that fits is tried (and here simply not found).
    EXPECT_EQ(lang_Load(fits.c_str()), -1);
}

#ifndef _WIN32
// The warning goes to a message box; natively the box only prints.
TEST_F(LangTest, AnotherVersionWarnsAndStillLoads)
{
    // A lambda can become a plain function pointer only if it captures nothing, so the string it
    // appends to has to be static.
    static std::string s_printed;
    PrintHook saved = g_sys.printHook;
    g_sys.printHook = [](const char *text) { s_printed += text; };
    s_printed.clear();
    ASSERT_EQ(load("<text version=\"1.04\" language=\"Old\"><t>old</t></text>"), 0);
    EXPECT_EQ(s_printed, "!Incorrect local version. Expected 1.05, found 1.04");
    EXPECT_STREQ(lang_Text(0), "old");
    EXPECT_STREQ(g_language.name, "Old");
    s_printed.clear();
    ASSERT_EQ(load("<text version=\"1.05\"><t>new</t></text>"), 0);
    EXPECT_EQ(s_printed, "");
    g_sys.printHook = saved;
}
#endif

TEST(LangFiles, OnlyLanguageFilesAreTakenAndOnlySixteenOfThem)
{
    g_languageFiles.count = 0;
    const struct {
        // The .lng part must be in lower case while the last extension may be in either:
        // francais.lng.XML is taken and deutsch.LNG.XML is not.
        const char *name;
        u32 result;
    } names[] = {{"english.lng.xml", 1}, {"deutsch.LNG.XML", 0},  {"data.xml", 0},
                 {"notes.lng.txt", 0},   {"francais.lng.XML", 1}, {"halcyra.exe", 0}};
    for (const auto &n : names) {
        DirEntry entry;
        memset(&entry, 0, sizeof entry);
        strcpy(entry.name, n.name);
        EXPECT_EQ(lang_OnFileFound(&entry, nullptr), n.result) << n.name;
    }
    EXPECT_EQ(g_languageFiles.count, 2);
    EXPECT_STREQ(g_languageFiles.names[1], "francais.lng.XML");
    // Two names are already stored, so the first 14 of these 17 fill the list.
    for (int i = 0; i < 17; ++i) {
        DirEntry entry;
        memset(&entry, 0, sizeof entry);
        snprintf(entry.name, sizeof entry.name, "language-with-a-long-name-%02d.lng.xml", i);
        EXPECT_EQ(lang_OnFileFound(&entry, nullptr), 1u); // a language file, stored or not
    }
    EXPECT_EQ(g_languageFiles.count, 16);
    // Entry 2 is the first long name, which has 36 characters before the cut.
    EXPECT_EQ(strlen(g_languageFiles.names[2]), 31u); // cut to 31 characters
}

TEST(LangFiles, TheProgramFoldersScanFallsBackToEnglish)
{
    lang_ScanFiles();
    ASSERT_GE(g_languageFiles.count, 1);
    bool english = false;
    for (i32 i = 0; i < g_languageFiles.count; ++i)
        english = english || strcmp(g_languageFiles.names[i], "english.lng.xml") == 0;
    EXPECT_TRUE(english); // built beside the program, or the fall-back
}

} // namespace
