// Log lines, message texts, the fatal-error text, special folders and
// directory scans. Log lines without a print hook go to "debug.log" in the
// desktop folder: in the Windows build that is the test prefix's desktop,
// in the native build HOME is a folder of the build tree.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "box_answerer.h"
#include "orq_log.h"
#include "system_context.h"

namespace {

std::vector<std::string> s_printed;

void ORQ_CALL Capture(const char *text) { s_printed.push_back(text); }

struct CapturePrints {
    CapturePrints()
    {
        s_printed.clear();
        g_sys.printHook = Capture;
    }
    ~CapturePrints() { g_sys.printHook = nullptr; }
};

std::string Folder(u32 id)
{
    char buffer[260];
    sys_GetFolder(id, buffer, sizeof buffer);
    return buffer;
}

std::string LogPath() { return Folder(2) + Folder(12) + "debug.log"; }

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives every test a desktop folder and a token unique to the test, which
// every line it logs carries: other programs may append to the same file at
// the same time (the Windows prefix's desktop can be a real user folder).
// Afterwards the file is put back as it was when only this test's lines
// were added.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = LogPath();
        std::error_code ignored;
        std::filesystem::create_directories(Folder(2), ignored);
        existed_ = std::filesystem::exists(path_);
        before_ = ReadFile(path_);
        static int counter;
        token_ = "orq" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 std::to_string(++counter);
    }
    void TearDown() override
    {
        g_sys.printHook = nullptr;
        std::string added = Appended();
        for (size_t at = 0; at < added.size();) {
            size_t end = added.find("\r\n", at);
            if (end == std::string::npos || added.substr(at, end - at).find(token_) == std::string::npos)
                return; // someone else's line: leave the file alone
            at = end + 2;
        }
        std::error_code ignored;
        if (!existed_)
            std::filesystem::remove(path_, ignored);
        else if (!added.empty())
            std::ofstream(path_, std::ios::binary | std::ios::trunc) << before_;
    }
    // What was appended to the file since the test began.
    std::string Appended() const
    {
        std::string now = ReadFile(path_);
        if (now.compare(0, before_.size(), before_) != 0)
            return now;
        return now.substr(before_.size());
    }
    // True when the file got exactly these consecutive whole lines.
    bool HasLines(const std::string &lines) const
    {
        std::string added = Appended();
        size_t at = added.find(lines);
        if (at == std::string::npos || added.find(lines, at + 1) != std::string::npos)
            return false;
        return at == 0 || added[at - 1] == '\n';
    }
    bool Mentions(const std::string &text) const { return ReadFile(path_).find(text) != std::string::npos; }
    std::string path_, before_, token_;
    bool existed_ = false;
};

TEST_F(LogFile, WithoutHookEachLineIsAppendedWithCrLf)
{
    sys_Log("first %d %s", 1, token_.c_str());
    sys_Log("second %s", token_.c_str());
    EXPECT_TRUE(HasLines("first 1 " + token_ + "\r\nsecond " + token_ + "\r\n")) << Appended();
}

TEST_F(LogFile, WithHookTheTextGoesOnlyToTheHook)
{
    CapturePrints capture;
    sys_Log("to the console %d %s", 42, token_.c_str());
    ASSERT_EQ(s_printed.size(), 1u);
    EXPECT_EQ(s_printed[0], "to the console 42 " + token_);
    EXPECT_FALSE(Mentions(token_));
}

TEST_F(LogFile, LongTextsAreCutAt8191AndStillEndTheLine)
{
    std::string text = token_ + std::string(9000, 'L');
    {
        CapturePrints capture;
        sys_Log("%s", text.c_str());
        ASSERT_EQ(s_printed.size(), 1u);
        EXPECT_EQ(s_printed[0], text.substr(0, 8191));
    }
    std::string exact = token_ + std::string(8191 - token_.size(), 'E');
    sys_Log("%s", exact.c_str());
    EXPECT_TRUE(HasLines(exact + "\r\n"));
}

// The hook gets the whole text, the first character included; the box shows
// the rest and its button is returned.
TEST_F(LogFile, MessagesGoToTheHookWhole)
{
    CapturePrints capture;
    struct Case {
        const char *format, *caption, *shown;
        int button;
    } cases[] = {
        {"!Careful %d", "Warning", "Careful 7", SYS_BOX_OK},
        {"*Broken %d", "Error", "Broken 7", SYS_BOX_IGNORE},
        {"Note %d", "Information", "Note 7", SYS_BOX_OK},
    };
    for (const Case &c : cases) {
        s_printed.clear();
        BoxAnswerer answer(c.caption, c.button);
        i32 result = sys_Message(c.format, 7);
        ASSERT_TRUE(answer.Wait()) << c.caption;
        EXPECT_EQ(result, answer.Expected());
        ASSERT_EQ(s_printed.size(), 1u);
        char whole[64];
        snprintf(whole, sizeof whole, c.format, 7);
        EXPECT_EQ(s_printed[0], whole);
        if (BoxAnswerer::k_real) {
            EXPECT_EQ(answer.text, c.shown);
        }
    }
    g_sys.printHook = nullptr;
    BoxAnswerer answer("Information", SYS_BOX_OK);
    sys_Message("Not logged %s", token_.c_str());
    ASSERT_TRUE(answer.Wait());
    EXPECT_FALSE(Mentions(token_)) << "messages are not log lines";
}

TEST_F(LogFile, FatalKeepsLogsAndShowsTheErrorText)
{
    std::string longText(400, 'F');
    BoxAnswerer answer("Error", SYS_BOX_IGNORE);
    i32 result = sys_Fatal("Lost %s %s", token_.c_str(), longText.c_str());
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(result, answer.Expected());
    std::string kept = ("Lost " + token_ + " " + longText).substr(0, 255);
    EXPECT_EQ(std::string(g_sys.lastError), kept);
    EXPECT_TRUE(HasLines(kept + "\r\n"));
    if (BoxAnswerer::k_real) {
        EXPECT_EQ(answer.text, kept + "\n\n(Press Retry to debug application -JIT must be enabled)");
    }

    // A '%' in the kept text is logged as it is, not used as a format.
    CapturePrints capture;
    BoxAnswerer again("Error", SYS_BOX_IGNORE);
    sys_Fatal("%s", "100%d done");
    ASSERT_TRUE(again.Wait());
    ASSERT_EQ(s_printed.size(), 2u);
    EXPECT_EQ(s_printed[0], "100%d done");
    EXPECT_EQ(s_printed[1], "*100%d done\n\n(Press Retry to debug application -JIT must be enabled)");
    g_sys.lastError[0] = '\0';
}

TEST(Folders, IdsOutsideTheTableLeaveADot)
{
    char buffer[32] = "garbage";
    EXPECT_EQ(sys_GetFolder(16, buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, ".");
    EXPECT_EQ(sys_GetFolder(0xFFFFFFFFu, buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, ".");
}

TEST(Folders, KnownIdsGiveExistingFolders)
{
    for (u32 id : {0u, 2u, 13u, 14u, 15u}) {
        char buffer[260] = "";
        EXPECT_EQ(sys_GetFolder(id, buffer, sizeof buffer), 0) << id;
        EXPECT_STRNE(buffer, ".") << id;
        EXPECT_TRUE(std::filesystem::is_directory(buffer)) << id << ": " << buffer;
    }
    char root[8];
    EXPECT_EQ(sys_GetFolder(12, root, sizeof root), 0);
    EXPECT_EQ(strlen(root), 1u);
    char tiny[4];
    sys_GetFolder(2, tiny, sizeof tiny);
    EXPECT_EQ(strlen(tiny), 3u) << "cut to the buffer";
}

struct ScanResult {
    std::vector<std::string> names;
};

u32 ORQ_CALL CollectName(const DirEntry *entry, void *user)
{
    ((ScanResult *)user)->names.push_back(entry->name);
    return entry->name[0] == '.' ? 0 : 10;
}

TEST(Folders, ScanListsEveryEntryAndSumsTheCallbacks)
{
    std::filesystem::path dir = std::filesystem::path(Folder(0)) / "orq_scan_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sub");
    std::ofstream(dir / "a.txt") << "a";
    std::ofstream(dir / "b.dat") << "b";
    ScanResult found;
    EXPECT_EQ(sys_ScanDirectory(dir.string().c_str(), CollectName, &found), 30u);
    std::sort(found.names.begin(), found.names.end());
    EXPECT_EQ(found.names, (std::vector<std::string>{".", "..", "a.txt", "b.dat", "sub"}));
    std::filesystem::remove_all(dir);

    ScanResult none;
    EXPECT_EQ(sys_ScanDirectory(dir.string().c_str(), CollectName, &none), 0u);
    EXPECT_TRUE(none.names.empty());
}

// The program's folder is the one that holds the test program itself.
TEST(Folders, ProgramFolderHoldsTheProgram)
{
    ScanResult found;
    sys_ScanDirectory(Folder(15).c_str(), CollectName, &found);
    bool seen = false;
    for (const std::string &name : found.names)
        seen |= name == "foundation_tests" || name == "foundation_tests.exe";
    EXPECT_TRUE(seen) << Folder(15);
}

TEST(SystemText, LastErrorTextAndDesktopMetrics)
{
    errno = ENOENT;
    char *text = sys_LastErrorText();
    ASSERT_NE(text, nullptr);
    EXPECT_GT(strlen(text), 0u);
    sys_FreeErrorText(text);

    u32 width = 0, height = 0, bits = 0;
    EXPECT_EQ(sys_GetDesktopMetrics(&width, &height, &bits), 0);
    EXPECT_GT(width, 0u);
    EXPECT_GT(height, 0u);
    EXPECT_TRUE(bits == 16 || bits == 24 || bits == 32) << bits;
}

} // namespace
