// The star catalogue on small fixture files: colours, sizes, the limits,
// the horizon, the constellation figures and their centres, and files that
// declare more than they hold.
#include "catalogue_fixture.h"
#include "lang.h"
#include "search_index.h"
#include "orq_math.h"
#include "render_state.h"
#include "sky_colour.h"
#include "system_context.h"
#include "viewport.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

namespace {

TEST(StarColours, ClassFactorsScaledByTheLargerOfRedAndBlue)
{
    const struct {
        char letter;
        u8 r, g, b;
    } cases[] = {
        {'O', 156, 196, 255}, {'B', 191, 212, 255}, {'A', 210, 221, 255},  {'F', 255, 242, 255}, {'G', 255, 196, 176},
        {'K', 255, 210, 177}, {'M', 255, 188, 177}, {'C', 255, 166, 117},  {'N', 255, 136, 34},  {'R', 255, 136, 34},
        {'S', 255, 136, 34},  {'k', 255, 255, 255}, {'\0', 255, 255, 255}, {'W', 255, 255, 255},
    };
    for (const auto &c : cases) {
        u8 out[4];
        starcat_BaseColour(c.letter, out);
        EXPECT_EQ(out[0], c.r) << c.letter;
        EXPECT_EQ(out[1], c.g) << c.letter;
        EXPECT_EQ(out[2], c.b) << c.letter;
        EXPECT_EQ(out[3], 255) << c.letter;
    }
}

TEST(StarSizes, TheSizeLaw)
{
    // Magnitude 0: F = 1, size = (sqrt(1 / 8.079) sqrt(m) 1200)^(1/4).
    EXPECT_NEAR(starcat_Size(0.0f, 1.0f), pow(sqrt(1.0 / 8.079) * 1200.0, 0.25), 1e-5);
    EXPECT_NEAR(starcat_Size(0.0f, 1.5f), pow(sqrt(1.0 / 8.079) * sqrt(1.5) * 1200.0, 0.25), 1e-5);
    // Magnitude 4.1: F = 1/100.
    const f64 f = 0.01;
    EXPECT_NEAR(starcat_Size(4.1f, 1.0f), pow(sqrt(f / (pow(f, 0.46666) + 7.079)) * 1200.0, 0.25), 1e-4);
    // Brighter stars are bigger, all the way down to magnitude 8.
    for (f32 mag = -1.5f; mag < 8.0f; mag += 0.5f)
        EXPECT_GT(starcat_Size(mag, 1.2f), starcat_Size(mag + 0.5f, 1.2f)) << mag;
}

TEST(StarLimits, SkyLimitFromTheZenithLimitTheFieldOfViewAndTheMaximum)
{
    const struct {
        f64 zenith;
        f32 fov, maxMag, expected;
    } cases[] = {
        {4.5, 25.0f, 8.0f, 8.0f},                             // 7.5 + 2 = 9.5, the maximum is smaller
        {4.5, 25.0f, 10.0f, 9.5f}, {4.5, 45.0f, 10.0f, 7.5f}, // no bonus
        {4.5, 40.0f, 10.0f, 7.5f},                            // strict: 40 itself gets none
        {4.5, 30.0f, 10.0f, 8.5f}, {4.5, 20.0f, 10.0f, 9.5f}, {4.5, 19.9f, 20.0f, 10.5f}, // all three
        {0.0, 50.0f, 8.0f, 0.0f},                            // no 3 added to a limit of 0 or below
        {-1.0, 35.0f, 8.0f, 0.0f}, {4.5, 50.0f, 7.5f, 7.5f}, // equal: the maximum
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(starcat_SkyLimit(c.zenith, c.fov, c.maxMag), c.expected) << c.zenith << " " << c.fov;
}

struct StarFixture : ::testing::Test {
    StarCatalogue sc;
    void SetUp() override
    {
        starcat_Construct(&sc);
        index_Clear(app_SearchIndex());
    }
    void TearDown() override
    {
        starcat_Destroy(&sc);
        index_Clear(app_SearchIndex());
    }
    void loadStars(const std::vector<FixtureStar> &stars)
    {
        tst_WriteFile("stars.dat", fixture_StarFile(stars));
        stars_Load(&sc, "stars.dat");
    }
};

TEST_F(StarFixture, LoadFillsRecordsColoursSizesVectorsAndTheIndex)
{
    loadStars({{"Sirius", 'A', 1.767794f, -0.291751f, -1.44f},
               {"A fifteen-char!", 'M', 0.5f, 0.25f, 2.0f}, // 15 characters: no terminator in the file
               {"", 'k', 3.0f, -1.0f, 7.0f}});
    ASSERT_EQ(sc.starCount, 3);
    EXPECT_STREQ(starcat_GetRecord(&sc, 0)->name, "Sirius");
    EXPECT_STREQ(starcat_GetRecord(&sc, 1)->name, "A fifteen-char!");
    EXPECT_EQ(starcat_GetRecord(&sc, 1)->spectral, 0); // the class byte is cleared
    EXPECT_FLOAT_EQ(starcat_RightAscension(&sc, 1), 0.5f);
    EXPECT_FLOAT_EQ(starcat_Declination(&sc, 1), 0.25f);
    EXPECT_FLOAT_EQ(starcat_Distance(&sc, 1), 1.5f);
    EXPECT_FLOAT_EQ(starcat_Magnitude(&sc, 2), 7.0f);
    const f32 *v = sc.base.vectors[1];
    EXPECT_NEAR(v[0], cosf(0.25f) * cosf(0.5f), 1e-6);
    EXPECT_NEAR(v[1], cosf(0.25f) * sinf(0.5f), 1e-6);
    EXPECT_NEAR(v[2], sinf(0.25f), 1e-6);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(memcmp(sc.base.field.positions[1], v, 16), 0);
    const u8 m[4] = {255, 188, 177, 255}, neutral[4] = {255, 255, 255, 255};
    EXPECT_EQ(memcmp(sc.base.baseColours[1], m, 4), 0);
    EXPECT_EQ(memcmp(sc.base.baseColours[2], neutral, 4), 0);
    EXPECT_EQ(memcmp(sc.base.field.colours[1], m, 4), 0);
    EXPECT_FLOAT_EQ(sc.base.field.sizes[1], starcat_Size(2.0f, 1.15f));

    // One index entry per star, in order, pointing at its record.
    const IndexItem *item = app_SearchIndex()->firstItem;
    for (i32 i = 0; i < 3; ++i, item = item->next) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->category, nullptr); // no category registered here
        EXPECT_EQ((const StarRecord *)item->data, sc.records + i);
        EXPECT_EQ(item->name, sc.records[i].name);
    }
    EXPECT_EQ(item, nullptr);
}

TEST_F(StarFixture, FlatLimitDimsTowardsMagnitudeEightAndStopsAtTheFirstFainterStar)
{
    loadStars({{"a", 'F', 0, 0, 0.0f},
               {"b", 'F', 0, 0, 6.0f},
               {"c", 'F', 0, 0, 8.0f},
               {"d", 'F', 0, 0, 8.5f},
               {"e", 'F', 0, 0, 3.0f}}); // e lies after the first fainter star: never drawn
    starcat_SetLimit(&sc, 8.0f);
    EXPECT_EQ(sc.base.field.total, 3);
    EXPECT_EQ(cat_Matrix(&sc.base)[0][0], 32767.0f);
    EXPECT_EQ(cat_Matrix(&sc.base)[1][1], 32767.0f);
    EXPECT_EQ(cat_Matrix(&sc.base)[0][1], 0.0f);
    const u8 full[4] = {255, 242, 255, 255};
    const u8 quarter[4] = {63, 60, 63, 63}; // b = 0.25
    const u8 none[4] = {0, 0, 0, 0};        // magnitude 8 is drawn with b = 0
    EXPECT_EQ(memcmp(sc.base.field.colours[0], full, 4), 0);
    EXPECT_EQ(memcmp(sc.base.field.colours[1], quarter, 4), 0);
    EXPECT_EQ(memcmp(sc.base.field.colours[2], none, 4), 0);

    starcat_SetLimit(&sc, 5.0f);
    EXPECT_EQ(sc.base.field.total, 1);
    EXPECT_EQ(sc.base.field.colours[0][3], 255); // (8 - 0) / 5 > 1: full
}

TEST_F(StarFixture, LimitsOfZeroOrBelowKeepFactorsWithinZeroToOne)
{
    loadStars({{"a", 'F', 0, 0, -1.5f}, {"b", 'F', 0, 0, -0.5f}, {"c", 'F', 0, 0, 1.0f}});
    const struct {
        f32 limit;
        i32 drawn;
    } cases[] = {{0.0f, 2}, {-0.5f, 2}, {-1.0f, 1}, {-2.0f, 0}};
    for (const auto &c : cases) {
        starcat_SetLimit(&sc, c.limit);
        EXPECT_EQ(sc.base.field.total, c.drawn) << c.limit;
        for (i32 i = 0; i < c.drawn; ++i) {
            EXPECT_EQ(sc.base.field.colours[i][3], 255) << c.limit << " " << i;
            EXPECT_EQ(sc.base.field.colours[i][1], 242) << c.limit << " " << i;
        }
    }
}

TEST_F(StarFixture, SkyLimitBlackensStarsBelowTheHorizonAndUsesTheZenithSkyBrightness)
{
    // Latitude 90: the north celestial pole at the zenith.
    loadStars({{"north", 'A', 0.3f, 1.5f, 1.0f}, {"south", 'A', 0.3f, -1.5f, 1.0f}, {"faint", 'A', 0, 1.5f, 7.9f}});
    // A dark night: the Sun and the Moon far below the horizon.
    Plan404SkyRecord &r = g_skyBrightness;
    memset(&r, 0, sizeof r);
    r.moonZenith = 2.8;
    r.sunZenith = 2.9;
    r.moonElongation = 0.5;
    r.height = 100.0;
    r.latitude = 1.5707963;
    r.temperature = 10.0;
    r.humidity = 40.0;
    r.year = 2000.0;
    r.month = 0.0;
    r.bandMask = 14;
    set_brightness_params(&r);
    g_sunDirection[0] = 0.0, g_sunDirection[1] = -0.9, g_sunDirection[2] = sqrt(1 - 0.81);
    g_moonDirection[0] = 0.0, g_moonDirection[1] = -0.8, g_moonDirection[2] = 0.6;

    starcat_SetSkyLimit(&sc, 1.0, 0.0, 1.5707963267948966, 60.0f, 8.0f);
    EXPECT_EQ(r.zenith, 0.0);
    EXPECT_NEAR(r.sunDistance, acos(-0.9), 1e-12);
    EXPECT_NEAR(r.moonDistance, acos(-0.8), 1e-12);
    const f64 zenithLimit = r.limitingMag;
    ASSERT_GT(zenithLimit, 4.0); // a dark sky: the naked eye reaches at least magnitude 4
    const f32 expectedLimit = starcat_SkyLimit(zenithLimit, 60.0f, 8.0f);
    EXPECT_EQ(sc.base.field.total, 7.9f <= expectedLimit ? 3 : 2);
    const f32 b = fminf((8.0f - 1.0f) / expectedLimit, 1.0f);
    EXPECT_EQ(sc.base.field.colours[0][3], (u8)(i32)(b * 255.0f));
    EXPECT_EQ(sc.base.field.colours[1][3], 0); // below the horizon
    EXPECT_EQ(sc.base.field.colours[1][0], 0);
    EXPECT_EQ(sc.base.field.flatDepth, 0);
    EXPECT_NEAR(cat_Matrix(&sc.base)[1][2], 200.0f, 1e-3); // the pole is the zenith
}

TEST_F(StarFixture, FilesThatCannotHoldTheirStarsLoadNothing)
{
    std::vector<u8> good = fixture_StarFile({{"a", 'A', 0, 0, 1.0f}, {"b", 'A', 0, 0, 2.0f}});
    struct Case {
        const char *what;
        std::vector<u8> bytes;
    } cases[] = {
        {"one byte short", std::vector<u8>(good.begin(), good.end() - 1)},
        {"header only", std::vector<u8>(good.begin(), good.begin() + 14)},
        {"empty", {}},
        {"negative count", good},
        {"huge count", good},
    };
    const i32 negative = -2, huge = 0x7FFFFFFF;
    memcpy(cases[3].bytes.data() + 12, &negative, 4);
    memcpy(cases[4].bytes.data() + 12, &huge, 4);
    for (Case &c : cases) {
        tst_WriteFile("bad.dat", c.bytes);
        stars_Load(&sc, "bad.dat");
        EXPECT_EQ(sc.starCount, 0) << c.what;
        EXPECT_EQ(sc.records, nullptr) << c.what;
        EXPECT_EQ(sc.base.field.total, 0) << c.what;
        EXPECT_EQ(app_SearchIndex()->firstItem, nullptr) << c.what;
    }
    stars_Load(&sc, "no-such-file.dat");
    EXPECT_EQ(sc.starCount, 0);
    // Extra bytes after the records are allowed.
    good.push_back(0);
    tst_WriteFile("good.dat", good);
    stars_Load(&sc, "good.dat");
    EXPECT_EQ(sc.starCount, 2);
}

struct ConstelFixture : StarFixture {
    std::vector<u32> colours;
    std::vector<std::pair<f32, f32>> starts;
    static ConstelFixture *s_current;
    static i32 sink(const f32 a[4], const f32 *, const u32 *colourA, const u32 *colourB)
    {
        EXPECT_EQ(*colourA, *colourB);
        s_current->colours.push_back(*colourA);
        s_current->starts.push_back({a[0], a[1]});
        return 1;
    }
    void SetUp() override
    {
        StarFixture::SetUp();
        s_current = this;
        constel_SetLineSink(sink);
        // Stars 0..2 bright, 3 faint (magnitude 7), 4 fainter than 8.
        loadStars({{"s0", 'A', 0.1f, 0.1f, 1.0f},
                   {"s1", 'A', 0.3f, 0.2f, 2.0f},
                   {"s2", 'A', 0.5f, 0.3f, 3.0f},
                   {"s3", 'A', 0.7f, 0.4f, 7.0f},
                   {"s4", 'A', 0.9f, 0.5f, 9.0f}});
        for (i32 i = 0; i < 5; ++i) {
            sc.base.field.eye[i][2] = -10.0f; // all in front of the camera
            sc.base.field.projected[i][0] = 100.0f + i;
            sc.base.field.projected[i][1] = 200.0f + i;
        }
    }
    void TearDown() override
    {
        constel_SetLineSink(nullptr);
        StarFixture::TearDown();
    }
    void loadFigures(const std::vector<FixtureFigure> &figures)
    {
        tst_WriteFile("constel.dat", fixture_ConstelFile(figures));
        constel_Load(&sc, "constel.dat");
    }
};
ConstelFixture *ConstelFixture::s_current;

TEST_F(ConstelFixture, AFigureIsDrawnWholeOrNotAtAll)
{
    loadFigures({
        {{{0, 1}, {1, 2}}}, // 0: bright stars only
        {{{0, 1}, {2, 3}}}, // 1: star 3 is faint
        {{{0, 4}}},         // 2: star 4 is below the limit of 8
        {{{0, 0xFFFF}}},    // 3: a missing end
        {{{1, 77}}},        // 4: an index past the star count
        {{}},               // 5: no segments: drawn (nothing to draw), no centre
    });
    ASSERT_EQ(constel_Count(&sc), 6);
    EXPECT_EQ(sc.base.field.total, 4); // the load applies the limit of 8
    EXPECT_EQ(constel_QueueLines(&sc), 1);
    // Figures 0 and 1 are drawn at limit 8.
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_EQ(starts[0], std::make_pair(100.0f, 200.0f));
    EXPECT_EQ(starts[1], std::make_pair(101.0f, 201.0f));
    EXPECT_EQ(starts[3], std::make_pair(102.0f, 202.0f));

    // One faint star under a lower limit hides the whole of figure 1.
    starcat_SetLimit(&sc, 6.0f);
    colours.clear();
    constel_QueueLines(&sc);
    EXPECT_EQ(colours.size(), 2u);
    EXPECT_TRUE(constel_IsVisible(&sc, 0));
    EXPECT_FALSE(constel_IsVisible(&sc, 1));
    for (i32 i = 2; i < 5; ++i)
        EXPECT_FALSE(constel_IsVisible(&sc, i)) << i;

    // A star behind the camera hides its figures too.
    sc.base.field.eye[1][2] = -0.5f;
    colours.clear();
    constel_QueueLines(&sc);
    EXPECT_TRUE(colours.empty());

    // No star drawn: nothing is considered.
    starcat_SetLimit(&sc, -5.0f);
    EXPECT_EQ(constel_QueueLines(&sc), 0);
}

TEST_F(ConstelFixture, LineColoursGreenGrowsEverySixteenFigures)
{
    const struct {
        i32 figure;
        u8 green;
    } cases[] = {{0, 0}, {15, 0}, {16, 1}, {31, 1}, {32, 2}, {87, 5}};
    for (const auto &c : cases) {
        const u32 colour = constel_Colour(c.figure);
        u8 rgba[4];
        memcpy(rgba, &colour, 4);
        EXPECT_EQ(rgba[0], 64);
        EXPECT_EQ(rgba[1], c.green) << c.figure;
        EXPECT_EQ(rgba[2], 128);
        EXPECT_EQ(rgba[3], 0);
    }
    std::vector<FixtureFigure> figures(17, FixtureFigure{{{0, 1}}});
    loadFigures(figures);
    constel_QueueLines(&sc);
    ASSERT_EQ(colours.size(), 17u);
    EXPECT_EQ(colours[15], constel_Colour(15));
    EXPECT_EQ(colours[16], constel_Colour(16));
    EXPECT_NE(colours[15], colours[16]);
}

TEST_F(ConstelFixture, CentresIndexEntriesAndFiguresWithoutACentre)
{
    loadFigures({{{{0, 1}, {1, 2}}}, {{}}, {{{3, 0xFFFF}}}});
    // Figure 0: the plain means of ra and dec of its four ends (0, 1, 1, 2).
    const f32 ra = (0.1f + 0.3f + 0.3f + 0.5f) / 4, dec = (0.1f + 0.2f + 0.2f + 0.3f) / 4;
    EXPECT_NEAR(sc.centreVectors[0][0], cosf(dec) * cosf(ra), 1e-6);
    EXPECT_NEAR(sc.centreVectors[0][1], cosf(dec) * sinf(ra), 1e-6);
    EXPECT_NEAR(sc.centreVectors[0][2], sinf(dec), 1e-6);
    // Figure 2: only its valid end counts.
    EXPECT_NEAR(sc.centreVectors[2][2], sinf(0.4f), 1e-6);

    // Look along +x of the flat frame: the camera maps world x to -z, y to
    // x and z to y; an 800 x 600 view of 90 degrees across.
    RenderState *savedRender = g_sys.render;
    g_sys.render = &g_renderState;
    float *camera = g_renderState.camera.matrix;
    memset(camera, 0, 16 * sizeof(float));
    camera[1] = 1, camera[6] = 1, camera[8] = -1, camera[15] = 1;
    viewport_SetRect(&g_renderState.viewport, 0, 0, 800, 600, 1.0f, 100000.0f);
    Viewport &vp = g_renderState.viewport;
    // The engine divides by the (negative) eye z: x scale negative, y positive.
    vp.xCentre = 400, vp.yCentre = 300, vp.xScale = -400, vp.yScale = 400;
    clip_SetProjection(vp.xCentre, vp.yCentre, vp.xScale, vp.yScale);
    const float eye[4] = {0, 0, 0, 0};
    stars_Transform(&sc.base.field, eye);
    constel_ProjectCentres(&sc);
    g_sys.render = savedRender;
    EXPECT_LT(constel_GetCentre(&sc, 0)[2], 0.0f); // on screen
    EXPECT_GT(constel_GetCentre(&sc, 0)[0], 400.0f);
    EXPECT_EQ(constel_GetCentre(&sc, 1)[2], 0.0f); // no centre: never labelled
    EXPECT_FALSE(std::isnan(constel_GetCentre(&sc, 1)[0]));
    EXPECT_LT(constel_GetCentre(&sc, 2)[2], 0.0f);

    // Index: the stars, then one entry per figure pointing at its first segment.
    const IndexItem *item = app_SearchIndex()->firstItem;
    for (i32 i = 0; i < 5; ++i)
        item = item->next;
    EXPECT_EQ(item->data, sc.segments + 0);
    EXPECT_EQ(item->name, lang_Text(STARCAT_FIRST_NAME_ENTRY)); // null: no language loaded
    EXPECT_EQ(item->next->data, sc.segments + 2);               // figure 1 has no segments
    EXPECT_EQ(item->next->next->data, sc.segments + 2);
    EXPECT_EQ(item->next->next->next, nullptr);
}

TEST_F(ConstelFixture, FilesThatCannotHoldTheirSegmentsLoadNoFigures)
{
    std::vector<u8> good = fixture_ConstelFile({{{{0, 1}, {1, 2}}}, {{{2, 3}}}});
    struct Case {
        const char *what;
        std::vector<u8> bytes;
    } cases[] = {
        {"last segment cut", std::vector<u8>(good.begin(), good.end() - 1)},
        {"no segment total", std::vector<u8>(good.begin(), good.begin() + 20)},
        {"counts above the total", good},
        {"huge figure count", good},
        {"huge segment total", good},
    };
    const u16 many = 9;
    const i32 huge = 0x40000000;
    memcpy(cases[2].bytes.data() + 16, &many, 2);
    memcpy(cases[3].bytes.data() + 12, &huge, 4);
    memcpy(cases[4].bytes.data() + 20, &huge, 4);
    for (Case &c : cases) {
        tst_WriteFile("bad.dat", c.bytes);
        constel_Load(&sc, "bad.dat");
        EXPECT_EQ(constel_Count(&sc), 0) << c.what;
        EXPECT_EQ(sc.segments, nullptr) << c.what;
        EXPECT_EQ(sc.base.field.total, 4) << c.what; // the limit of 8 applies all the same
        EXPECT_EQ(constel_QueueLines(&sc), 1);
    }
}

} // namespace
