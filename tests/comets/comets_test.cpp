// The element converters' exact output and packed epochs, the download
// addresses and per-user paths, the replacement of comets.xml, and the
// comet catalogue's reader rules (epochs, kinds, names, reloads).
#include "comet_catalogue.h"
#include "fileio.h"
#include "mpc_elements.h"
#include "mpc_lines.h"
#include "search_index.h"
#include "sky_state.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

using namespace mpclines;

const f64 kDeg = 0.017453292519943278;

std::string text(const Bytes &b) { return std::string(b.begin(), b.end()); }
void writeText(const std::string &path, const std::string &s) { tst_WriteFile(path, Bytes(s.begin(), s.end())); }

// The entry one line converts to through writer.
std::string entryOf(void (*writer)(const char *, FILE *), const std::string &line)
{
    FILE *f = tmpfile();
    writer(line.c_str(), f);
    std::string out(ftell(f), '\0');
    rewind(f);
    size_t got = fread(&out[0], 1, out.size(), f);
    fclose(f);
    out.resize(got);
    return out;
}

std::string cometEntry(const std::string &line) { return entryOf(mpc_WriteCometEntry, line); }
std::string minorPlanetEntry(const std::string &line) { return entryOf(mpc_WriteMinorPlanetEntry, line); }

// The text between <tag> and </tag> in an entry.
std::string field(const std::string &entry, const std::string &tag)
{
    size_t at = entry.find("<" + tag + ">");
    size_t end = entry.find("</" + tag + ">");
    if (at == std::string::npos || end == std::string::npos)
        return "<missing>";
    at += tag.size() + 2;
    return entry.substr(at, end - at);
}

const Comet kHalley = {"0001",   "P",     1986,     2,   9.4589, 0.574608,   0.967281,
                       111.8657, 58.8601, 162.2422, 4.0, 6.0,    "1P/Halley"};
const MinorPlanet kVesta = {"00004",  3.25,   0.32,      "K05AC", 51.2345,   149.8512,
                            103.8514, 7.1400, 0.0889011, 0.27153, 2.3614233, "(4) Vesta"};

struct Scratch : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        dir = tst_Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fio_UseDisk();
        comets_Free(app_Comets());
        comets_Construct(app_Comets());
        index_Clear(app_SearchIndex());
    }
    void TearDown() override
    {
        comets_Free(app_Comets());
        index_Clear(app_SearchIndex());
        fio_UseDisk();
    }
};

} // namespace

// The whole file for one comet and one minor planet, byte for byte, with
// the text files gone afterwards.
TEST_F(Scratch, WritesTheExactFileAndDeletesTheTextFiles)
{
    const std::string cmt = dir + "/Soft00Cmt.txt", mp = dir + "/Soft00Bright.txt", out = dir + "/comets.xml";
    writeText(cmt, cometLine(kHalley) + "\r\n");
    writeText(mp, minorPlanetLine(kVesta) + "\n");
    ASSERT_EQ(mpc_WriteElementsFile(out.c_str(), mp.c_str(), cmt.c_str()), 0);
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<mpc version=\"1.01\">\n"
                                 "<entry>\n<ID>0001</ID>\n<Name>1P/Halley                       </Name>\n"
                                 "<T>1986 2 9.458900</T>\n<q>0.574608</q>\n<Epoch>2000.0</Epoch>\n"
                                 "<Peri>111.865700</Peri>\n<Node>58.860100</Node>\n<Incl>162.242200</Incl>\n"
                                 "<e>0.967281</e>\n<MagG>4.000000</MagG>\n<MagH>6.000000</MagH>\n</entry>\n"
                                 "<entry>\n<ID>00004  </ID>\n<Name>(4) Vesta                   </Name>\n"
                                 "<T>2005 10 12.000000</T>\n<M>51.234500</M>\n<Epoch>2000.0</Epoch>\n"
                                 "<Peri>149.851200</Peri>\n<Node>103.851400</Node>\n<Incl>7.140000</Incl>\n"
                                 "<e>0.088901</e>\n<a>2.361423</a>\n<MagG>0.320000</MagG>\n<MagH>3.250000</MagH>\n"
                                 "</entry>\n</mpc>\n";
    EXPECT_EQ(text(tst_ReadFile(out)), expected);
    EXPECT_FALSE(tst_FileExists(cmt));
    EXPECT_FALSE(tst_FileExists(mp));
    EXPECT_FALSE(tst_FileExists(out + ".new"));
    // The catalogue was reloaded from the new file.
    EXPECT_EQ(app_Comets()->count, 2);
    EXPECT_STREQ(app_Comets()->head->name, "1P/Halley                      ");
}

// Packed epochs: the century letter is not read, month and day use the
// packed digits 1-9 and A onwards.
TEST(MpcConvert, PackedEpochs)
{
    struct Case {
        const char *packed, *t;
    } cases[] = {{"K05AC", "2005 10 12.000000"}, {"K0571", "2005 7 1.000000"}, {"K107V", "2010 7 31.000000"},
                 {"K24C9", "2024 12 9.000000"},  {"K2", "2020 0 0.000000"},    {"K9?x!", "2090 0 0.000000"}};
    for (const Case &c : cases) {
        MinorPlanet p = kVesta;
        p.epoch = c.packed;
        EXPECT_EQ(field(minorPlanetEntry(minorPlanetLine(p)), "T"), c.t) << c.packed;
    }
}

// Fields that fill their columns keep every digit; the texts keep their
// blanks; the characters that would break the XML become blanks.
TEST(MpcConvert, FieldsAndTexts)
{
    Comet c = kHalley;
    c.q = 10.5;
    c.incl = 145.2;
    c.name = "C/2024 <A&B> \"X\"";
    std::string e = cometEntry(cometLine(c));
    EXPECT_EQ(field(e, "q"), "10.500000");
    EXPECT_EQ(field(e, "Incl"), "145.200000");
    EXPECT_EQ(field(e, "Name"), "C/2024  A B   X " + std::string(16, ' '));
    MinorPlanet p = kVesta;
    p.id = "K24A01B";
    p.a = 10.25;
    e = minorPlanetEntry(minorPlanetLine(p));
    EXPECT_EQ(field(e, "ID"), "K24A01B");
    EXPECT_EQ(field(e, "a"), "10.250000");
}

// Blank, short and garbled lines give empty texts and zero numbers, never a
// read past the line.
TEST(MpcConvert, BlankShortAndGarbledLines)
{
    std::string e = cometEntry("");
    EXPECT_EQ(field(e, "ID"), "");
    EXPECT_EQ(field(e, "Name"), "");
    EXPECT_EQ(field(e, "T"), "0 0 0.000000");
    EXPECT_EQ(field(e, "q"), "0.000000");
    EXPECT_EQ(field(e, "MagH"), "0.000000");
    // Cut inside the perihelion distance: its first digits are read.
    std::string full = cometLine(kHalley);
    e = cometEntry(full.substr(0, 34));
    EXPECT_EQ(field(e, "T"), "1986 2 9.458900");
    EXPECT_EQ(field(e, "q"), "0.500000");
    EXPECT_EQ(field(e, "e"), "0.000000");
    EXPECT_EQ(field(e, "Name"), "");
    e = minorPlanetEntry("0000");
    EXPECT_EQ(field(e, "ID"), "0000");
    EXPECT_EQ(field(e, "T"), "2000 0 0.000000");
    EXPECT_EQ(field(e, "M"), "0.000000");
    // Letters, signs and points without digits read as 0; a number stops at
    // the first character that does not belong to it.
    std::string g = full;
    put(g, 31, "abc.efghi");
    put(g, 42, "-.x00000");
    put(g, 52, "12.5e2xx");
    e = cometEntry(g);
    EXPECT_EQ(field(e, "q"), "0.000000");
    EXPECT_EQ(field(e, "e"), "0.000000");
    EXPECT_EQ(field(e, "Peri"), "1250.000000");
}

// A trailing empty line is an entry of its own; a missing text file
// contributes nothing and is not an error.
TEST_F(Scratch, TrailingEmptyLineAndMissingFile)
{
    const std::string cmt = dir + "/c.txt", out = dir + "/comets.xml";
    writeText(cmt, cometLine(kHalley) + "\n\n");
    ASSERT_EQ(mpc_WriteElementsFile(out.c_str(), (dir + "/none.txt").c_str(), cmt.c_str()), 0);
    const std::string xml = text(tst_ReadFile(out));
    size_t entries = 0;
    for (size_t at = xml.find("<entry>"); at != std::string::npos; at = xml.find("<entry>", at + 1))
        ++entries;
    EXPECT_EQ(entries, 2u);
    EXPECT_NE(xml.find("<entry>\n<ID></ID>\n<Name></Name>\n<T>0 0 0.000000</T>\n"), std::string::npos);
    EXPECT_EQ(xml.find("<M>"), std::string::npos);
    EXPECT_EQ(app_Comets()->count, 2);
}

// A comets.xml that cannot be created leaves the old catalogue, and the
// text files stay for another try.
TEST_F(Scratch, FailedCreationKeepsEverything)
{
    const std::string cmt = dir + "/c.txt", mp = dir + "/m.txt", out = dir + "/comets.xml";
    writeText(out, "<mpc version=\"1.01\"><entry><Name>Old</Name></entry></mpc>");
    ASSERT_EQ(comets_Load(app_Comets(), out.c_str()), 0);
    writeText(cmt, cometLine(kHalley) + "\n");
    writeText(mp, minorPlanetLine(kVesta) + "\n");
    const std::string unwritable = dir + "/no/such/folder/comets.xml";
    EXPECT_EQ(mpc_WriteElementsFile(unwritable.c_str(), mp.c_str(), cmt.c_str()), -1);
    EXPECT_TRUE(tst_FileExists(cmt));
    EXPECT_TRUE(tst_FileExists(mp));
    ASSERT_EQ(app_Comets()->count, 1);
    EXPECT_STREQ(app_Comets()->head->name, "Old");
    // A path too long for the buffers is refused alike.
    const std::string tooLong = dir + "/" + std::string(300, 'x');
    EXPECT_EQ(mpc_WriteElementsFile(tooLong.c_str(), mp.c_str(), cmt.c_str()), -1);
    EXPECT_TRUE(tst_FileExists(cmt));
}

namespace {
i64 s_now;
i64 fixedClock(void) { return s_now; }
} // namespace

// The addresses from the host settings; the minor-planet year is the
// universal-time year whatever the local zone says.
TEST(MpcAddresses, HostsSchemesAndTheYear)
{
    char out[MPC_PATH_SIZE];
#ifndef _WIN32
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
#endif
    mpc_SetClock(fixedClock);
    mpc_SetHosts("127.0.0.1:8080", "127.0.0.1:2121");
    s_now = 1767223800; // 2025-12-31 23:30 UTC, already 2026 in Tokyo
    ASSERT_EQ(url_MinorPlanetElements(out), 0);
    EXPECT_STREQ(out, "http://127.0.0.1:8080/iau/Ephemerides/Bright/2025/Soft00Bright.txt");
    s_now = 1767225600; // 2026-01-01 00:00 UTC
    url_MinorPlanetElements(out);
    EXPECT_STREQ(out, "http://127.0.0.1:8080/iau/Ephemerides/Bright/2026/Soft00Bright.txt");
    ASSERT_EQ(url_CometElements(out), 0);
    EXPECT_STREQ(out, "http://127.0.0.1:8080/iau/Ephemerides/Comets/Soft00Cmt.txt");
    ASSERT_EQ(url_UpdateInfo(out), 0);
    EXPECT_STREQ(out, "ftp://127.0.0.1:2121/qz/morvane.xsa");
    mpc_SetHosts("https://elements.example", nullptr);
    url_CometElements(out);
    EXPECT_STREQ(out, "https://elements.example/iau/Ephemerides/Comets/Soft00Cmt.txt");
    // A host that does not fit the buffers gives an error and an empty text.
    mpc_SetHosts(std::string(250, 'h').c_str(), nullptr);
    EXPECT_EQ(url_CometElements(out), -1);
    EXPECT_STREQ(out, "");
    mpc_SetHosts(nullptr, nullptr);
    mpc_SetClock(nullptr);
#ifndef _WIN32
    unsetenv("TZ");
    tzset();
#endif
    // Leap days and the turn of centuries in the civil calendar.
    struct {
        i64 seconds;
        i32 year;
    } years[] = {{0, 1970},          {-1, 1969},         {951868799, 2000}, {951868800, 2000},
                 {4107542399, 2100}, {4107542400, 2100}, {4102444799, 2099}};
    for (const auto &y : years)
        EXPECT_EQ(mpc_UtcYear(y.seconds), y.year) << y.seconds;
}
