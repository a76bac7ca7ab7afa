// The body files: keys and their units, epochs, rates, parents and kinds,
// the moon rules, the table's limit, the appended per-user entries, meshes
// and the mesh fall-back, the shader choice for several renderers, and the
// deferred-loading threshold.
#include "archive.h"
#include "bodies.h"
#include "fileio.h"
#include "mesh.h"
#include "render_state.h"
#include "render_system.h"
#include "shadow.h"
#include "search_index.h"
#include "sphere.h"
#include "system_context.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>

namespace {

const f64 kDeg = 0.017453292519943278;
const f64 kAuKm = 149597870.7;

struct Bodies : ::testing::Test {
    std::string folder;
    void SetUp() override
    {
        // The meshes need the render system's tables (no renderer is loaded).
        renderSystem_Free();
        ASSERT_EQ(renderSystem_Init(), 0);
        bodies_Release();
        index_Clear(app_SearchIndex());
        index_AddCategory(app_SearchIndex(), OBJECT_BODY, "Bodies");
        index_AddCategory(app_SearchIndex(), OBJECT_MOON, "Moons");
        folder = tst_Scratch("bodies");
        BodySettings s = {0, 1, 1, 2};
        bodies_SetSettings(&s);
        fio_UseDisk();
    }
    void TearDown() override
    {
        bodies_Release();
        index_Clear(app_SearchIndex());
        fio_UseDisk();
        renderSystem_Free();
    }
    // Parses the text as a body file from the disk.
    void parse(const std::string &xml)
    {
        const std::string path = folder + "/bodies.xml";
        tst_WriteFile(path, Bytes(xml.begin(), xml.end()));
        ASSERT_EQ(bodies_ParseFile(path.c_str(), false), 0);
    }
    Body *body(i32 i) { return bodies_Table()->bodies[i]; }
    i32 count() { return bodies_Table()->bodyCount; }
};

std::string entry(const std::string &keys) { return "<entry>" + keys + "</entry>\n"; }

// Three stand-in planets so that the moon rules see index 2 as the Earth.
std::string planets()
{
    return entry("<Name>sun</Name><radius>695700</radius>") +
           entry("<Name>Mercury</Name><radius>2440</radius><i404>1</i404>") +
           entry("<Name>EARTH</Name><radius>6378.137</radius><i404>3</i404><RotationPeriod>24</RotationPeriod>") +
           entry("<name>Jupiter</name><radius>71492</radius><oblatness>0.06487</oblatness><i404>5</i404>");
}

TEST_F(Bodies, KeysUnitsAndKinds)
{
    parse(planets() +
          entry("<Name>Probe</Name><radius> 1000</radius><AscendingNode>10</AscendingNode><Inclinaison>2</Inclinaison>"
                "<Perihelion>30</Perihelion><a>1.5</a><Eccentricity>0.1</Eccentricity><MeanAnomaly>40</MeanAnomaly>"
                "<dN>2191500</dN><dM>4383000</dM><da>36525</da><Obliquity>25</Obliquity><dO>2191500</dO>"
                "<RotationPeriod>12</RotationPeriod><RotationOffset>90</RotationOffset><apparent>7</apparent>"
                "<MagAbs>-2.5</MagAbs><MagT1>0.02</MagT1><MagT2>1e-6</MagT2><MagT3>3</MagT3>"
                "<Epoch>1999 12 31.0</Epoch><iSaturn>4</iSaturn><iJupiter>2</iJupiter><iMars>7</iMars>"
                "<UnknownKey>1</UnknownKey><OrbitalPeriod>365</OrbitalPeriod><i404>x</i404></Name>") +
          "stray text <Name>Outside</Name>");
    ASSERT_EQ(count(), 5);
    const Body *b = body(4);
    EXPECT_STREQ(b->name, "Probe");
    EXPECT_STREQ(body(2)->name, "Earth"); // the first letter kept, the rest lower case
    EXPECT_DOUBLE_EQ(b->radius, 1000.0 / kAuKm);
    EXPECT_DOUBLE_EQ(b->node, 10 * kDeg);
    EXPECT_DOUBLE_EQ(b->inclination, 2 * kDeg);
    EXPECT_DOUBLE_EQ(b->perihelionArg, 30 * kDeg);
    EXPECT_DOUBLE_EQ(b->semiMajorAxis, 1.5);
    EXPECT_DOUBLE_EQ(b->eccentricity, 0.1);
    EXPECT_DOUBLE_EQ(b->meanAnomaly, 40 * kDeg);
    // Rates: element rates per 2191500 days, a and e per 36525 days.
    EXPECT_DOUBLE_EQ(b->nodeRate, 1.0 * kDeg);
    EXPECT_DOUBLE_EQ(b->meanMotion, 2.0 * kDeg);
    EXPECT_DOUBLE_EQ(b->semiMajorAxisRate, 1.0);
    EXPECT_DOUBLE_EQ(b->obliquity, 25 * kDeg);
    EXPECT_DOUBLE_EQ(b->obliquityRate, 1.0 * kDeg);
    EXPECT_DOUBLE_EQ(b->rotationPeriod, 0.5);
    EXPECT_DOUBLE_EQ(b->rotationOffset, 90 * kDeg);
    EXPECT_DOUBLE_EQ(b->apparentSize, 7 / 3600.0 * kDeg);
    EXPECT_DOUBLE_EQ(b->magAbs, -2.5);
    EXPECT_DOUBLE_EQ(b->magLinear, 0.02);
    EXPECT_EQ(b->phaseExponent, 3);
    EXPECT_DOUBLE_EQ(b->orbitalPeriod, 365.0);
    EXPECT_EQ(b->planetTheory, 0); // "x" reads as 0
    EXPECT_EQ(b->saturnMoon, 4);
    EXPECT_EQ(b->jupiterMoon, 2);
    EXPECT_EQ(b->marsUranusMoon, 7);
    EXPECT_EQ(b->tableIndex, 4);
    EXPECT_EQ(b->parentIndex, -1);
    EXPECT_EQ(body(2)->planetTheory, 3);
    // Ellipsoid radii in scene units (10 000 km), flattened at the poles.
    const Mesh *jupiter = body(3)->model->mesh;
    ASSERT_NE(jupiter, nullptr);
    f32 maxZ = 0, maxX = 0;
    for (u32 v = 0; v < jupiter->vertexCount; ++v) {
        maxX = fmaxf(maxX, fabsf(jupiter->positions[v][0]));
        maxZ = fmaxf(maxZ, fabsf(jupiter->positions[v][2]));
    }
    EXPECT_NEAR(maxX, 7.1492f, 1e-3f);
    EXPECT_NEAR(maxZ, 7.1492f * (1 - 0.06487f), 1e-3f);
    // Every body is listed, as a body (no parent here).
    ASSERT_EQ(index_Count(app_SearchIndex()), 5);
    for (IndexItem *i = app_SearchIndex()->firstItem; i; i = i->next)
        EXPECT_EQ(i->category->kind, (i32)OBJECT_BODY);
}

TEST_F(Bodies, EpochDayNumbers)
{
    // The reader's day number of an epoch is the day count plus one: day
    // 1.5 of January 2000 (JD 2451545.0) is 2.5, and the elements are moved
    // from that day to day 1.0.
    parse(entry("<Name>A</Name><MeanAnomaly>10</MeanAnomaly><dM>2191500</dM><Epoch>2000 1 1.5</Epoch>") +
          entry("<Name>B</Name><MeanAnomaly>10</MeanAnomaly><dM>2191500</dM><Epoch>1999 12 31.0</Epoch>") +
          entry("<Name>C</Name><MeanAnomaly>10</MeanAnomaly><dM>2191500</dM><Epoch>junk</Epoch>"));
    ASSERT_EQ(count(), 3);
    const f64 dayScale = 1.00004024; // the orbit code's element days per day
    EXPECT_NEAR(body(0)->meanAnomaly, (10 + 1.5 * dayScale) * kDeg, 1e-12);
    EXPECT_NEAR(body(1)->meanAnomaly, 10 * kDeg, 1e-12);
    EXPECT_TRUE(std::isfinite(body(2)->meanAnomaly));
}

TEST_F(Bodies, MoonRulesAndParents)
{
    parse(planets() +
          // A moon of Jupiter: node and perihelion cleared (it has a period),
          // the default node rate, the mean motion from the rotation period.
          entry("<Name>Io</Name><parent>Jupiter</parent><OrbitalPeriod>1.769</OrbitalPeriod>"
                "<AscendingNode>40</AscendingNode><Perihelion>50</Perihelion><RotationPeriod>42.5</RotationPeriod>"
                "<SemiMajorAxis>421700</SemiMajorAxis><iJupiter>1</iJupiter><Epoch>1999 12 31</Epoch>") +
          // SemiMajorAxis before parent: divided by the staged scale (1.0).
          entry("<Name>Early</Name><SemiMajorAxis>149597870.7</SemiMajorAxis><parent>Jupiter</parent>") +
          // A moon of the Earth keeps what it was given; no rotation period:
          // the orbital period.
          entry("<Name>Moon</Name><parent>earth</parent><OrbitalPeriod>27.3</OrbitalPeriod>"
                "<AscendingNode>40</AscendingNode><Perihelion>50</Perihelion><dN>-2191500</dN><dM>2191500</dM>"
                "<i404>10</i404><Epoch>1999 12 31</Epoch>") +
          entry("<Name>Orphan</Name><parent>Vulcan</parent><scale>2</scale>") +
          // A parent named after the moon's own entry is not found.
          entry("<Name>Selfish</Name><parent>Selfish</parent>"));
    ASSERT_EQ(count(), 9);
    const Body *jupiter = body(3), *io = body(4), *early = body(5), *moon = body(6), *orphan = body(7);
    EXPECT_EQ(io->parent, jupiter);
    EXPECT_EQ(io->parentIndex, 3);
    EXPECT_DOUBLE_EQ(io->scale, jupiter->radius);
    EXPECT_DOUBLE_EQ(io->node, 0.0);
    EXPECT_DOUBLE_EQ(io->perihelionArg, 0.0);
    EXPECT_DOUBLE_EQ(io->nodeRate, -6.67403433987119e-7 * kDeg);
    EXPECT_DOUBLE_EQ(io->meanMotion, 360.0 / 42.5 * kDeg);
    EXPECT_NEAR(io->semiMajorAxis, 421700 / 71492.0, 1e-9); // parent radii
    EXPECT_DOUBLE_EQ(io->rotationPeriod, 42.5 / 24);
    EXPECT_NEAR(early->semiMajorAxis, 1.0, 1e-12);
    EXPECT_EQ(moon->parent, body(2));
    EXPECT_DOUBLE_EQ(moon->node, 40 * kDeg);
    EXPECT_DOUBLE_EQ(moon->perihelionArg, 50 * kDeg);
    EXPECT_DOUBLE_EQ(moon->nodeRate, -1.0 * kDeg);
    EXPECT_DOUBLE_EQ(moon->meanMotion, 1.0 * kDeg);
    EXPECT_DOUBLE_EQ(moon->rotationPeriod, 27.3);
    EXPECT_EQ(orphan->parent, nullptr);
    EXPECT_EQ(orphan->parentIndex, -1);
    EXPECT_DOUBLE_EQ(orphan->scale, 2.0);
    EXPECT_EQ(body(8)->parent, nullptr);
    // Kinds in the index: moons for the bodies with a parent.
    i32 moons = 0;
    for (IndexItem *i = app_SearchIndex()->firstItem; i; i = i->next)
        moons += i->category->kind == OBJECT_MOON;
    EXPECT_EQ(moons, 3);
}

TEST_F(Bodies, TableStopsAt32AndMeshFilesFallBack)
{
    std::string xml;
    for (int k = 0; k < 40; ++k)
        xml += entry("<Name>B" + std::to_string(k) + "</Name><radius>1000</radius><mesh>missing.tlh</mesh>");
    parse(xml);
    ASSERT_EQ(count(), BODY_CAPACITY);
    EXPECT_STREQ(body(31)->name, "B31");
    for (i32 k = 0; k < count(); ++k) {
        ASSERT_NE(body(k)->model, nullptr);
        ASSERT_NE(body(k)->model->mesh, nullptr) << k; // the ellipsoid
        EXPECT_EQ(body(k)->model->mesh->vertexCount, body(0)->model->mesh->vertexCount);
    }
    EXPECT_EQ(index_Count(app_SearchIndex()), BODY_CAPACITY);
}

TEST_F(Bodies, SphereDetailFollowsTheSetting)
{
    i32 vertices[3];
    for (i32 detail = 0; detail < 3; ++detail) {
        bodies_Release();
        BodySettings s = {detail, 1, 1, 2};
        bodies_SetSettings(&s);
        parse(entry("<Name>Ball</Name><radius>1000</radius>"));
        vertices[detail] = body(0)->model->mesh->vertexCount;
    }
    EXPECT_LT(vertices[0], vertices[1]);
    EXPECT_LT(vertices[1], vertices[2]);
}

// The pixel-stage and program rules for several renderers.
TEST_F(Bodies, ShaderCapabilities)
{
    struct Case {
        const char *what;
        u8 kind;
        u16 vertexLevel, pixelLevel;
        u8 vertexLanguage, pixelLanguage;
        bool pixel, programs;
    } cases[] = {
        {"Direct3D vs 1.1 ps 1.4", RENDERER_DIRECT3D, 0x101, 0x104, 0, 0, false, true},
        {"Direct3D vs 2.0 ps 2.0", RENDERER_DIRECT3D, 0x200, 0x200, 0, 0, true, true},
        {"Direct3D ps 1.4 as 0x140", RENDERER_DIRECT3D, 0x100, 0x140, 0, 0, true, true},
        {"Direct3D fixed function", RENDERER_DIRECT3D, 0, 0, PROGRAM_ARB, PROGRAM_ARB, true, false},
        {"OpenGL ARB", RENDERER_OPENGL, 0, 0, PROGRAM_ARB, PROGRAM_ARB, true, true},
        {"OpenGL GLSL", RENDERER_OPENGL, 0, 0, PROGRAM_GLSL, PROGRAM_GLSL, true, true},
        {"OpenGL ATI text", RENDERER_OPENGL, 0, 0, PROGRAM_ARB, PROGRAM_ATI_TEXT, false, true},
        {"OpenGL fixed function", RENDERER_OPENGL, 0, 0, PROGRAM_NONE, PROGRAM_NONE, false, false},
        {"software", RENDERER_SOFTWARE, 0, 0, PROGRAM_NONE, PROGRAM_NONE, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShaderCaps caps = {};
        caps.rendererKind = c.kind;
        caps.vertexShaderLevel = c.vertexLevel;
        caps.pixelShaderLevel = c.pixelLevel;
        caps.vertexLanguage = c.vertexLanguage;
        caps.pixelLanguage = c.pixelLanguage;
        EXPECT_EQ(bodies_PixelShadersUsable(&caps), c.pixel);
        EXPECT_EQ(bodies_UsePrograms(&caps, 1), c.programs);
        EXPECT_FALSE(bodies_UsePrograms(&caps, 0)); // the Shaders setting off
    }
}

// The material's texture names and shader kind: three textures take the
// earth shader even when it holds no program; a bump map computes the
// tangent space; without programs only the first texture stays.
TEST_F(Bodies, MaterialChoice)
{
    // An OpenGL renderer with ARB programs (only its capability fields).
    static RenderDriver driver;
    memset(&driver, 0, sizeof driver);
    driver.rendererKind = RENDERER_OPENGL;
    driver.vertexLanguage = PROGRAM_ARB;
    driver.pixelLanguage = PROGRAM_ARB;
    driver.textureUnits = 4;
    g_sys.render->driver = &driver;
    const std::string keys = "<Ambient>102030</Ambient><Diffuse>ffffff</Diffuse><Shininess>1f</Shininess>"
                             "<Strength>64</Strength>";
    parse(entry("<Name>Earthy</Name><radius>6378</radius><tex0>day.jpg</tex0><tex1>night.jpg</tex1>"
                "<tex2>clouds.png</tex2>" +
                keys) +
          entry("<Name>Bumpy</Name><radius>3000</radius><Texture>mars.png</Texture><Bump>mars_bump.png</Bump>" + keys) +
          entry("<Name>Plain</Name><radius>3000</radius><Texture>plain.png</Texture><Bump>plain2.png</Bump>" + keys) +
          entry("<Name>Bare</Name><radius>3000</radius>"));
    ASSERT_EQ(count(), 4);
    const Body *earth = body(0), *bumpy = body(1), *plain = body(2), *bare = body(3);
    EXPECT_EQ(earth->shaderKind, (i32)BODY_SHADER_EARTH);
    EXPECT_EQ(earth->shader, bodies_PlanetShaders()[PLANET_EARTH]);
    EXPECT_STREQ(earth->pendingTextures[0], "day.jpg");
    EXPECT_STREQ(earth->pendingTextures[1], "night.jpg");
    EXPECT_STREQ(earth->pendingTextures[2], "clouds.png");
    EXPECT_STREQ(earth->textureName, "day.jpg");
    const Material &m = earth->model->mesh->materials[0];
    EXPECT_STREQ(m.name, "Earthy");
    EXPECT_EQ(m.ambient[0], 0x30);
    EXPECT_EQ(m.ambient[2], 0x10);
    EXPECT_EQ(m.shininess, 0x1f);
    EXPECT_EQ(m.specularLevel, 64);
    EXPECT_EQ(m.shading, 5);
    EXPECT_TRUE(earth->model->mesh->flags & 0x2);
    // No planet shader holds a program here: the bump body gets none.
    EXPECT_EQ(bumpy->shaderKind, (i32)BODY_SHADER_NONE);
    EXPECT_STREQ(bumpy->pendingTextures[1], "mars_bump.png");
    ASSERT_NE(bumpy->model->mesh->attributes, nullptr); // tangents and binormals
    EXPECT_NE(bumpy->model->mesh->attributes[1], nullptr);
    EXPECT_EQ(plain->model->mesh->attributes, nullptr);
    // A second texture without "bump" in its name is not pending.
    EXPECT_STREQ(plain->pendingTextures[0], "plain.png");
    EXPECT_STREQ(plain->pendingTextures[1], "");
    EXPECT_STREQ(bare->pendingTextures[0], "");
    EXPECT_FALSE(body_LoadTexturesIfVisible(body(3), false)); // nothing pending

    bodies_Release();
    BodySettings off = {0, 1, 0, 2};
    bodies_SetSettings(&off);
    parse(entry("<Name>Earthy</Name><tex0>day.jpg</tex0><tex1>night.jpg</tex1><tex2>clouds.png</tex2>"));
    EXPECT_EQ(body(0)->shaderKind, (i32)BODY_SHADER_NONE);
    EXPECT_STREQ(body(0)->pendingTextures[0], "day.jpg");
    EXPECT_STREQ(body(0)->pendingTextures[1], "");
    g_sys.render->driver = nullptr;
}

TEST_F(Bodies, LoadThresholdIsAHundredTwentyEighthOfTheViewport)
{
    RenderState *state = g_sys.render;
    ASSERT_NE(state, nullptr);
    state->viewport.x1 = 640.0f;
    EXPECT_FLOAT_EQ(body_LoadThreshold(), 5.0f);
    state->viewport.x1 = 1280.0f;
    EXPECT_FLOAT_EQ(body_LoadThreshold(), 10.0f);
}

// data/bodies.xml of the data archive, then the per-user file appended: a
// user entry may name an archive body as parent; an existing name is a
// second body. The Moon's apparent size is multiplied by 60 at the end.
TEST_F(Bodies, BuiltFileThenPerUserEntries)
{
    WadArchive *archive = wad_Open(SKY_ARCHIVE, 0);
    ASSERT_NE(archive, nullptr);
    const std::string user = folder + "/user-bodies.xml";
    const std::string xml = entry("<Name>Vulcan</Name><parent>Earth</parent><radius>100</radius>") +
                            entry("<Name>Mars</Name><radius>3389.92</radius>");
    tst_WriteFile(user, Bytes(xml.begin(), xml.end()));
    bodies_Load(archive, archive, user.c_str());
    ASSERT_GE(count(), 15);
    const i32 builtCount = count() - 2;
    EXPECT_STREQ(body(BODY_EARTH)->name, "Earth");
    EXPECT_STREQ(body(BODY_MARS)->name, "Mars");
    EXPECT_STREQ(body(BODY_SATURN)->name, "Saturn");
    EXPECT_STREQ(body(BODY_URANUS)->name, "Uranus");
    EXPECT_STREQ(body(BODY_MOON)->name, "Moon");
    EXPECT_STREQ(body(builtCount)->name, "Vulcan");
    EXPECT_EQ(body(builtCount)->parent, body(BODY_EARTH));
    EXPECT_STREQ(body(builtCount + 1)->name, "Mars");
    EXPECT_EQ(app_FindBodyIndex("MARS"), BODY_MARS); // the first of the name
    EXPECT_EQ(app_FindBodyIndex("Nibiru"), 0);
    // The Moon: 1 arcsecond staged, times 60.
    EXPECT_NEAR(body(BODY_MOON)->apparentSize, 60.0 / 3600.0 * kDeg, 1e-15);
    // The planets carry plan404's radii for its satellite theories.
    EXPECT_NEAR(body(BODY_MARS)->radius * kAuKm, 3389.92, 1e-6);
    EXPECT_NEAR(body(BODY_EARTH)->radius * kAuKm, 6378.137, 1e-6);
    EXPECT_EQ(body(BODY_EARTH)->shaderKind, (i32)BODY_SHADER_NONE); // no renderer: no programs
    // The ringed planets cast shadows closed at both ends; the others none.
    for (i32 ringed : {BODY_SATURN, BODY_URANUS}) {
        const Mesh *mesh = body(ringed)->model->mesh;
        ASSERT_NE(mesh->shadowCaster, nullptr) << ringed;
        EXPECT_EQ(((const ShadowCaster *)mesh->shadowCaster)->flags & 0xC, 0xCu);
    }
    EXPECT_EQ(body(BODY_EARTH)->model->mesh->shadowCaster, nullptr);
    wad_Close(archive);
}

} // namespace
