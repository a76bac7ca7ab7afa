// The menu's network actions: the version compare, the bounded notice
// text, and (on the Windows build, against the loopback stand-ins of
// with-standins.sh) the element download and the update check with their
// results, console lines and files.
#include "comet_catalogue.h"
#include "console.h"
#include "fileio.h"
#include "menu_actions.h"
#include "mpc_elements.h"
#include "mpc_lines.h"
#include "orq_log.h"
#include "search_index.h"
#include "sky_state.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

using namespace mpclines;

} // namespace

// The results fit an unsigned byte comparison with "1.51", terminator included. "1.6" wins at the
// third byte, "1.510" at the fifth, where '0' meets the terminator, and "1.5" loses because it
// ends where the other still has a '1'. "\xff" counts as newer only if bytes are compared as
// unsigned.
TEST(MenuVersion, FiveByteCompare)
{
    struct {
        const char *remote;
        i32 newer;
    } cases[] = {{"1.52", 1}, {"1.6", 1}, {"2.0", 1}, {"1.51a", 1}, {"1.51", 0}, {"1.5", 0},
                 {"1.50", 0}, {"", 0},    {"0.9", 0}, {"1.510", 1}, {"\xff", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(menu_IsNewerVersion(c.remote), c.newer) << c.remote;
}

// The notice takes the language entry only with exactly three "%s"; long
// remote texts are cut at the buffer.
TEST(MenuVersion, UpdateNoticeIsBounded)
{
    UpdateInfo info = {};
    strcpy(info.version, "1.6");
    strcpy(info.lastRelease, "2026-11-02");
    strcpy(info.changes, "Faster");
    char out[1024];
    // "%%" is accepted as a literal percent sign. The other rejected formats have too few or too
    // many "%s" or a further conversion: "%n%s%s%s" does hold three, but its "%n" would write
    // through an argument. Each of these falls back to the three texts joined by spaces.
    struct {
        const char *format, *expected;
    } cases[] = {{"Version %s of %s: %s", "Version 1.6 of 2026-11-02: Faster"},
                 {"100%% %s %s %s", "100% 1.6 2026-11-02 Faster"},
                 {"%s %s %s %s", "1.6 2026-11-02 Faster"},
                 {"%s %d %s", "1.6 2026-11-02 Faster"},
                 {"%n%s%s%s", "1.6 2026-11-02 Faster"},
                 {"only %s", "1.6 2026-11-02 Faster"}};
    for (const auto &c : cases) {
        menu_FormatUpdateNotice(out, sizeof out, c.format, &info);
        EXPECT_STREQ(out, c.expected) << c.format;
    }
    menu_FormatUpdateNotice(out, sizeof out, nullptr, &info);
    EXPECT_STREQ(out, "1.6 2026-11-02 Faster");
    // The last byte keeps the zero from the initialiser above, so the field is still a terminated
    // string.
    memset(info.changes, 'c', sizeof info.changes - 1);
    // The 600 letters, "1.6" and the ten-character date make 613, so the changes text has to
    // supply at least 410 more to fill the 1023 characters expected below.
    const std::string longFormat = std::string(600, 'f') + "%s%s%s";
    menu_FormatUpdateNotice(out, sizeof out, longFormat.c_str(), &info);
    EXPECT_EQ(strlen(out), sizeof out - 1);
}

#ifdef _WIN32

namespace {

// An unset variable gives a null pointer, from which a std::string must not be built; it becomes
// the empty string that SetUp checks for.
std::string port(const char *name)
{
    const char *v = getenv(name);
    return v ? v : "";
}

// The clock hook is a plain function without a context argument, so the time it returns sits in
// this variable. A test moves to another year by assigning it.
i64 s_now;
i64 fixedClock(void) { return s_now; }
const i64 k2026 = 1781000000; // 2026-06-09 UTC

// Creates each parent before its child: "a/b/c" makes a, a/b and then a/b/c. The search starts at
// 1 so that a leading slash doesn't yield an empty name. Results are ignored, which lets folders
// from an earlier test stay.
void makeFolders(const std::string &path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        diskfs_Mkdir(path.substr(0, at).c_str());
    diskfs_Mkdir(path.c_str());
}

std::string text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// The catalogue, search index, hosts and clock live outside the fixture and are shared by its
// tests, so SetUp brings them to a known state and TearDown clears them again.
struct Actions : ::testing::Test {
    Console console;
    std::string userComets, http;
    void SetUp() override
    {
        ASSERT_FALSE(port("ORQ_HTTP_PORT").empty()) << "run through with-standins.sh";
        http = "127.0.0.1:" + port("ORQ_HTTP_PORT");
        con_Create(&console);
        mpc_SetHosts(http.c_str(), ("127.0.0.1:" + port("ORQ_FTP_PORT")).c_str());
        s_now = k2026;
        mpc_SetClock(fixedClock);
        index_Clear(app_SearchIndex());
        comets_Free(app_Comets());
        comets_Construct(app_Comets());
        char path[MPC_PATH_SIZE];
        ASSERT_EQ(path_UserComets(path), 0);
        userComets = path;
        diskfs_Remove(path);
        // The element files the stand-in serves: two comets, two minor planets.
        makeFolders("webroot/iau/Ephemerides/Comets");
        // The folder year must match the year of k2026, because the download builds its address
        // from the clock.
        makeFolders("webroot/iau/Ephemerides/Bright/2026");
        Comet halley = {"0001",   "P",     1986,     2,   9.4589, 0.574608,   0.967281,
                        111.8657, 58.8601, 162.2422, 4.0, 6.0,    "1P/Halley"};
        // The second comet keeps the first one's orbit; the tests look at counts, kinds and names
        // only.
        Comet other = halley;
        other.number = "0002";
        other.name = "2P/Encke";
        MinorPlanet vesta = {"00004",  3.25, 0.32,      "K05AC", 51.2345,   149.8512,
                             103.8514, 7.14, 0.0889011, 0.27153, 2.3614233, "(4) Vesta"};
        MinorPlanet ceres = vesta;
        ceres.id = "00001";
        ceres.name = "(1) Ceres";
        std::string c = cometLine(halley) + "\n" + cometLine(other) + "\n";
        std::string m = minorPlanetLine(vesta) + "\n" + minorPlanetLine(ceres) + "\n";
        tst_WriteFile("webroot/iau/Ephemerides/Comets/Soft00Cmt.txt", Bytes(c.begin(), c.end()));
        tst_WriteFile("webroot/iau/Ephemerides/Bright/2026/Soft00Bright.txt", Bytes(m.begin(), m.end()));
    }
    void TearDown() override
    {
        // The next SetUp calls comets_Free on this catalogue again before constructing it, so
        // freeing twice in a row has to work.
        comets_Free(app_Comets());
        index_Clear(app_SearchIndex());
        mpc_SetHosts(nullptr, nullptr);
        mpc_SetClock(nullptr);
        diskfs_Remove(userComets.c_str());
        con_Release(&console);
        fio_UseDisk();
    }
    // Every console line in print order, joined by line feeds.
    std::string consoleText() const
    {
        std::string all;
        for (ConsoleLine *l = console.firstLine; l; l = l->next)
            all += std::string(l->text) + "\n";
        return all;
    }
    bool tempFilesGone() const
    {
        char folder[MENU_PATH_SIZE];
        sys_GetFolder(SYS_FOLDER_TEMP, folder, sizeof folder);
        return !tst_FileExists(std::string(folder) + "/Soft00Cmt.txt") &&
               !tst_FileExists(std::string(folder) + "/Soft00Bright.txt");
    }
    // Puts the same single entry on disk and in memory, so that expectOldCatalogue can check both.
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    void writeOldCatalogue()
    {
        const std::string old = "<mpc version=\"1.01\"><entry><Name>Old</Name></entry></mpc>";
        tst_WriteFile(userComets, Bytes(old.begin(), old.end()));
        ASSERT_EQ(comets_Load(app_Comets(), userComets.c_str()), 0);
    }
    void expectOldCatalogue()
    {
        EXPECT_EQ(text(tst_ReadFile(userComets)), "<mpc version=\"1.01\"><entry><Name>Old</Name></entry></mpc>");
        ASSERT_EQ(app_Comets()->count, 1);
        EXPECT_STREQ(app_Comets()->head->name, "Old");
    }
};

} // namespace

TEST_F(Actions, DownloadFillsTheCatalogue)
{
    writeOldCatalogue();
    ASSERT_EQ(menu_DownloadElements(), 0);
    CometCatalogue *c = app_Comets();
    // Two comets and two minor planets make 4; a count of 5 would mean that the old entry had been
    // kept.
    ASSERT_EQ(c->count, 4);
    // Only the nine characters of "1P/Halley" are compared, so whatever may follow them in the
    // name doesn't matter.
    EXPECT_EQ(strncmp(c->head->name, "1P/Halley", 9), 0);
    ASSERT_NE(c->kinds, nullptr);
    // kinds runs parallel to the entries, with the comets ahead of the minor planets.
    EXPECT_EQ(c->kinds[0], SKY_KIND_COMET);
    EXPECT_EQ(c->kinds[3], SKY_KIND_MINOR_PLANET);
    EXPECT_EQ(index_Count(app_SearchIndex()), 4);
    const std::string log = consoleText();
    EXPECT_NE(log.find("Get http://" + http + "/iau/Ephemerides/Comets/Soft00Cmt.txt -> "), std::string::npos) << log;
    EXPECT_NE(log.find("Get http://" + http + "/iau/Ephemerides/Bright/2026/Soft00Bright.txt -> "), std::string::npos)
        << log;
    EXPECT_NE(log.find("Save " + userComets), std::string::npos) << log;
    EXPECT_NE(log.find("4 MPCs entries in " + userComets), std::string::npos) << log;
    EXPECT_TRUE(tempFilesGone());
    // Ceres is the last line of the second file, so finding it shows that the save reached the end
    // of both lists.
    EXPECT_NE(text(tst_ReadFile(userComets)).find("<Name>(1) Ceres"), std::string::npos);
}

// A 404, no server and a transfer cut halfway each fail and leave the old
// comets.xml and catalogue as they were, without temporary files.
TEST_F(Actions, FailuresKeepTheOldCatalogue)
{
    writeOldCatalogue();
    // The comet address holds no year and is still served, so only the second file is missing: one
    // good download out of two must not replace anything.
    s_now = k2026 + 366LL * 86400; // 2027: the stand-in has no such year
    EXPECT_EQ(menu_DownloadElements(), -1);
    expectOldCatalogue();
    EXPECT_TRUE(tempFilesGone());
    // The year goes back first, so that the next failures come from the connection and not from a
    // missing folder.
    s_now = k2026;
    mpc_SetHosts("127.0.0.1:1", nullptr);
    EXPECT_EQ(menu_DownloadElements(), -1);
    expectOldCatalogue();
    mpc_SetHosts((http + "/cut").c_str(), nullptr);
    EXPECT_EQ(menu_DownloadElements(), -1);
    expectOldCatalogue();
    EXPECT_TRUE(tempFilesGone());
}

TEST_F(Actions, UpdateCheckResults)
{
    // Each call overwrites the file that the next menu_CheckUpdate fetches.
    auto serve = [](const std::string &xml) { tst_WriteFile("ftproot/qz/morvane.xsa", Bytes(xml.begin(), xml.end())); };
    auto product = [](const std::string &id, const std::string &version) {
        return "<?xml version=\"1.0\"?>\n<xsa>\n<product id=\"" + id + "\">\n<version>" + version +
               "</version>\n<info-url>http://127.0.0.1/halcyra.html</info-url>\n<last-release>2026-11-02"
               "</last-release>\n<changes>Faster star field</changes>\n</product>\n</xsa>\n";
    };
    serve(product("halcyra", "1.51"));
    EXPECT_EQ(menu_CheckUpdate(), 0);
    serve(product("halcyra", "1.6"));
    EXPECT_EQ(menu_CheckUpdate(), 1);
    EXPECT_STREQ(menu_UpdateInfo()->version, "1.6");
    EXPECT_STREQ(menu_UpdateInfo()->lastRelease, "2026-11-02");
    EXPECT_STREQ(menu_UpdateInfo()->changes, "Faster star field");
    // 9.9 would count as newer, so -2 can only come from the product id not matching.
    serve(product("other", "9.9"));
    EXPECT_EQ(menu_CheckUpdate(), -2);
    // A hostile file: oversized texts are cut to their fields.
    serve(product("halcyra", std::string(5000, '9')));
    EXPECT_EQ(menu_CheckUpdate(), 1);
    EXPECT_EQ(strlen(menu_UpdateInfo()->version), sizeof menu_UpdateInfo()->version - 1);
    // A missing file on a running server and, below, a server that can't be reached give the same
    // -1.
    diskfs_Remove("ftproot/qz/morvane.xsa");
    EXPECT_EQ(menu_CheckUpdate(), -1);
    mpc_SetHosts(nullptr, "127.0.0.1:1");
    EXPECT_EQ(menu_CheckUpdate(), -1);
    char folder[MENU_PATH_SIZE];
    sys_GetFolder(SYS_FOLDER_TEMP, folder, sizeof folder);
    EXPECT_FALSE(tst_FileExists(std::string(folder) + "/morvane.xsa"));
}

#endif
