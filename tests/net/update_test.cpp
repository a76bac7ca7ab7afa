// The update-information file's product and field rules, and the checks the
// downloads make before they reach the network.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "fileio.h"
#include "net.h"
#include "system_context.h"
#include "test_files.h"

namespace {

// Feeds small hand-written files to update_Parse, then checks the URL rules of net_OpenUrl and
// net_FtpGet and the anonymous password setting, with no server needed. The parse tests fill
// UpdateInfo before the call, because the parser leaves alone any field it finds no text for. The
// shell opener and the password outlive a test, so the tests that change them put the earlier
// value back.
std::string WriteText(const std::string &dir, const char *name, const std::string &text)
{
    std::string path = dir + "/" + name;
    tst_WriteFile(path, Bytes(text.begin(), text.end()));
    return path;
}

// The wrong product comes first and a stray version follows both, so a reader that took the first
// or the last version would give 9.9 or 0.0 instead of 2.5.1.
const char k_twoProducts[] = "<?xml version=\"1.0\"?>\n<xsa>\n"
                             " <product id=\"orrery\">\n  <version>9.9</version>\n"
                             "  <info-url>http://example.org/orrery</info-url>\n"
                             "  <last-release>2020-01-01</last-release>\n  <changes>other</changes>\n </product>\n"
                             " <product id=\"halcyra\">\n  <VERSION>2.5.1</VERSION>\n"
                             "  <info-url>http://example.org/halcyra</info-url>\n"
                             "  <last-release>2026-11-02</last-release>\n  <changes>Faster star field</changes>\n"
                             " </product>\n"
                             " <version>0.0</version>\n"
                             "</xsa>\n";

TEST(UpdateParse, TakesOnlyTheTextsOfTheProductWhoseIdMatches)
{
    std::string dir = tst_Scratch("update_two");
    std::string path = WriteText(dir, "morvane.xsa", k_twoProducts);
    UpdateInfo info;
    memset(&info, 0, sizeof info);
    ASSERT_EQ(update_Parse(path.c_str(), "halcyra", &info), 0);
    EXPECT_STREQ(info.version, "2.5.1"); // element names ignore case; the trailing version is outside it
    EXPECT_STREQ(info.infoUrl, "http://example.org/halcyra");
    EXPECT_STREQ(info.lastRelease, "2026-11-02");
    EXPECT_STREQ(info.changes, "Faster star field");
}

TEST(UpdateParse, ResultsForMissingEmptyAndUnmatchedFiles)
{
    std::string dir = tst_Scratch("update_results");
    // Results: -2 when the file is missing or empty, -1 when it has text but no matching product
    // inside an xsa root, 0 when the product is found, even if the file breaks off after that.
    struct Case {
        const char *name;
        const char *text; // null: no file
        const char *product;
        i32 result;
    } cases[] = {
        {"missing.xsa", nullptr, "halcyra", -2},
        {"empty.xsa", "", "halcyra", -2},
        {"case.xsa", k_twoProducts, "Halcyra", -1},   // ids compare exactly
        {"other.xsa", k_twoProducts, "planetes", -1}, // no such product
        {"noroot.xsa", "<product id=\"halcyra\"><version>1</version></product>", "halcyra", -1},
        {"noid.xsa", "<xsa><product name=\"x\"><version>1</version></product></xsa>", "halcyra", -1},
        {"cut.xsa", "<xsa><product id=\"halcyra\"><version>1.", "halcyra", 0},
    };
    for (const Case &c : cases) {
        std::string path = dir + "/" + c.name;
        // A null text leaves the file uncreated, while an empty string still goes through
        // WriteText; both must give -2.
        if (c.text)
            WriteText(dir, c.name, c.text);
        UpdateInfo info;
        memset(&info, 0, sizeof info);
        // A marker that shows whether the parser wrote to the field.
        strcpy(info.version, "kept");
        EXPECT_EQ(update_Parse(path.c_str(), c.product, &info), c.result) << c.name;
        // In cut.xsa the product matches, so the result is 0, but its version element never
        // closes: the partial "1." is not stored and the marker stays. The failing rows must keep
        // it too.
        EXPECT_STREQ(info.version, c.result == 0 && strcmp(c.name, "cut.xsa") != 0 ? "" : "kept") << c.name;
    }
}

TEST(UpdateParse, MissingElementsKeepTheirTextsAndLongTextsAreCut)
{
    std::string dir = tst_Scratch("update_long");
    // Each text is longer than its field can hold: 600 characters are cut to 511, 300 to 255, 40
    // to 31 and 20 to 15, which leaves the last byte for the terminator.
    std::string changes(600, 'c'), url(300, 'u'), version(40, 'v'), date(20, 'd');
    std::string text = "<xsa><product id=\"halcyra\"><changes>" + changes + "</changes><info-url>" + url +
                       "</info-url><version>" + version + "</version><last-release>" + date +
                       "</last-release></product></xsa>";
    std::string path = WriteText(dir, "long.xsa", text);
    UpdateInfo info;
    memset(&info, 0, sizeof info);
    ASSERT_EQ(update_Parse(path.c_str(), "halcyra", &info), 0);
    EXPECT_EQ(std::string(info.changes), changes.substr(0, 511));
    EXPECT_EQ(std::string(info.infoUrl), url.substr(0, 255));
    EXPECT_EQ(std::string(info.version), version.substr(0, 31));
    EXPECT_EQ(std::string(info.lastRelease), date.substr(0, 15));

    path = WriteText(dir, "part.xsa", "<xsa><product id=\"halcyra\"><version>3.0</version></product></xsa>");
    // info is deliberately not cleared after the first parse. This file has only a version, so
    // "3.0" replaces the 31 v's while changes keeps its 511 c's.
    ASSERT_EQ(update_Parse(path.c_str(), "halcyra", &info), 0);
    EXPECT_STREQ(info.version, "3.0");
    EXPECT_EQ(std::string(info.changes), changes.substr(0, 511));
}

// The opener is a plain function pointer with no context argument, so RecordOpen hands its
// findings to the test through these two variables.
std::string s_opened;
i32 s_openCalls;
// Stands in for the shell, so no browser starts. It copies the text, and so needs a non-null url;
// net_OpenUrl has to turn null away before calling it.
i32 ORQ_CALL RecordOpen(const char *url)
{
    s_opened = url;
    s_openCalls++;
    return 0;
}

TEST(OpenUrl, OnlyWebPagesReachTheShell)
{
    NetShellOpen previous = net_SetShellOpen(RecordOpen);
    struct Case {
        const char *url;
        i32 result;
    } cases[] = {
        {"http://example.org/halcyra.html", 0},
        {"https://example.org/", 0},
        {"file:///C:/windows/system32/calc.exe", -1},
        {"C:\\windows\\system32\\cmd.exe", -1},
        {"mailto:someone@example.org", -1},
        {"httpx://example.org", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const Case &c : cases) {
        // Cleared for each row, so a count of 0 proves that a rejected address never reached the
        // opener.
        s_openCalls = 0;
        s_opened.clear();
        EXPECT_EQ(net_OpenUrl(c.url), c.result) << (c.url ? c.url : "null");
        EXPECT_EQ(s_openCalls, c.result == 0 ? 1 : 0) << (c.url ? c.url : "null");
        // The null row must not get to the comparison, as a std::string cannot be compared with a
        // null pointer.
        if (c.result == 0) {
            EXPECT_EQ(s_opened, c.url);
        }
    }
    // Reached even when a check above fails, since EXPECT macros do not leave the test.
    net_SetShellOpen(previous);
}

TEST(FtpGet, MalformedOrOverlongUrlsFailBeforeAnyConnection)
{
    std::string dir = tst_Scratch("ftp_urls");
    std::string target = dir + "/target.txt";
    tst_WriteFile(target, Bytes{'o', 'l', 'd'});
    // The longest accepted parts: a host of 259 characters and a path of 851, counting its slash.
    // The rows below add one character to each, making 260 and 852.
    std::string host259(259, 'h'), path851 = "/" + std::string(850, 'p');
    // The port rows cover an empty port, 0, 65536 (one past the largest TCP port) and digits
    // followed by a letter. The last row has an empty host.
    struct Case {
        std::string url;
        i32 result;
    } cases[] = {
        {"ftp://127.0.0.1", NET_FTP_BAD_URL},          // no path
        {"ftp:/", NET_FTP_BAD_URL},                    // shorter than the scheme
        {"ftp://" + host259 + "h/x", NET_FTP_BAD_URL}, // host of 260
        {"ftp://h" + path851 + "p", NET_FTP_BAD_URL},  // path of 852
        {"ftp://127.0.0.1:/x", NET_FTP_BAD_URL},
        {"ftp://127.0.0.1:0/x", NET_FTP_BAD_URL},
        {"ftp://127.0.0.1:65536/x", NET_FTP_BAD_URL},
        {"ftp://127.0.0.1:2x/x", NET_FTP_BAD_URL},
        {"ftp:///x", NET_FTP_BAD_URL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(net_FtpGet(c.url.c_str(), target.c_str(), nullptr, nullptr), c.result) << c.url.substr(0, 40);
    EXPECT_EQ(tst_ReadFile(target), (Bytes{'o', 'l', 'd'}));
    // The longest parts are accepted and reach the connection step (which
    // fails here: nothing listens on port 9 of this name).
    EXPECT_NE(net_FtpGet(("ftp://" + host259 + path851).c_str(), target.c_str(), nullptr, nullptr), NET_FTP_BAD_URL);
    // Accepting the URL does not touch the file either: a failed connection must leave the old
    // bytes and no part file.
    EXPECT_EQ(tst_ReadFile(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(tst_FileExists(target + ".part"));
}

TEST(FtpGet, AnonymousPasswordIsASettingCutToItsField)
{
    // Held as a copy, so that the later sets cannot change it before it is put back.
    std::string saved = net_GetAnonymousPassword();
    net_SetAnonymousPassword("observer@example.org");
    EXPECT_STREQ(net_GetAnonymousPassword(), "observer@example.org");
    net_SetAnonymousPassword(std::string(200, 'a').c_str());
    // 200 characters go in and 127 stay; the rest is dropped without an error.
    EXPECT_EQ(strlen(net_GetAnonymousPassword()), 127u);
    net_SetAnonymousPassword(saved.c_str());
}

} // namespace
