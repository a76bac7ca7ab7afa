// Sprites and sprite sets on the recording renderer: sheet UVs by renderer
// family, refused sheets, quad layouts, projection, clipping by capability,
// material interning and colour sources, and text drawn through both
// DrawSprite routines.
#include <gtest/gtest.h>

#include "font.h"
#include "display.h"
#include "image.h"
#include "memory_interface.h"
#include "mesh.h"
#include "orq_math.h"
#include "rec_fixture.h"
#include "screen_fixture.h"
#include "render_system.h"
#include "sprite.h"
#include "system_context.h"
#include "test_files.h"
#include "texture.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Corners in sheet texels, both inclusive: {0, 2, 15, 9} covers 16 by 8 texels. They are signed so
// that a case can write a corner left of the sheet.
struct Rect {
    i16 x0, y0, x1, y1;
};

// Builds a sheet description in memory: three signature letters, the version byte, a 16-bit count
// and four 16-bit corners per rectangle, low byte first. One rectangle makes 6 + 8 = 14 bytes. A
// count of 0 or more replaces the real number, so the header can promise more rectangles than
// follow.
Bytes spcBytes(const std::vector<Rect> &rects, u8 version = 1, i32 count = -1)
{
    Bytes b = {'S', 'P', 'C', version};
    const u32 n = count < 0 ? (u32)rects.size() : (u32)count;
    b.push_back((u8)n);
    b.push_back((u8)(n >> 8));
    for (const Rect &r : rects)
        for (i16 v : {r.x0, r.y0, r.x1, r.y1}) {
            b.push_back((u8)v);
            // The cast to u16 comes before the shift so that a negative corner is split as plain
            // bits: -1 is written as FF FF.
            b.push_back((u8)((u16)v >> 8));
        }
    return b;
}

class SpriteTest : public RecRendererTest {
protected:
    // The base fixture runs first because the lines after it write through g_renderState.driver.
    // Tests that need other capabilities overwrite the ones set here.
    void SetUp() override
    {
        RecRendererTest::SetUp();
        img_RegisterCodecs();
        media = tst_Scratch("sprites");
        // With the media path on the scratch directory, a bare name such as "dot.png" finds the
        // sheet that writeSheet put there.
        snprintf(g_renderState.mediaPath, sizeof g_renderState.mediaPath, "%s", media.c_str());
        g_renderState.engineCallback = rec_RecordReport;
        // The report list is global, so entries from an earlier test would otherwise still be in
        // it.
        g_recReports.clear();
        driver()->caps = RENDER_CAP_HARDWARE;
        driver()->maxTextureLog2 = 11;
        screen.use(640, 480);
        renderSystem_ResetFrame();
    }

    void TearDown() override
    {
        screen.restore();
        RecRendererTest::TearDown();
    }
    RenderDriver *driver() { return g_renderState.driver; }
    TestScreen screen;
    std::string file(const char *name) { return media + "/" + name; }
    // An ASSERT leaves only the function it stands in: when the write fails, the test is marked
    // failed but its body carries on.
    void writeSheet(const char *png, u32 w, u32 h) { ASSERT_EQ(tst_WriteWhitePng(file(png), w, h), 0); }
    void writeSpc(const char *name, const Bytes &b) { tst_WriteFile(file(name), b); }

    // Takes bare names and passes full paths. The result is null for a refused sheet; otherwise
    // the caller hands it to spriteSet_Free.
    SpriteSet *load(const char *png, const char *spc, u32 flags = 0)
    {
        return spriteSet_LoadSpc(file(png).c_str(), file(spc).c_str(), flags);
    }
    static Sprite *spriteOf(SpriteSet *set, u32 i) { return static_cast<Sprite *>(set->font.glyphs[i].sprite); }

    std::string media;
};

TEST_F(SpriteTest, SheetUvsFollowTheRendererFamily)
{
    writeSheet("pow2.png", 64, 32);
    writeSheet("npot.png", 48, 20);
    // Inclusive corners give edges at 0 and 16 across, 2 and 10 down. On the 64 by 32 sheet the
    // top becomes 2/32, with the Direct3D offset 2.5/32, and as a rectangle texture of the 48 by
    // 20 sheet it stays 2.
    writeSpc("one.spc", spcBytes({{0, 2, 15, 9}}));
    struct Case {
        const char *png;
        i32 kind;
        u32 caps;
        float uL, vT, uR, vB;
    } cases[] = {
        // Normalised coordinates on OpenGL.
        {"pow2.png", RENDERER_OPENGL, 0, 0.0f, 2 / 32.0f, 16 / 64.0f, 10 / 32.0f},
        // The half-texel offset of Direct3D.
        {"pow2.png", RENDERER_DIRECT3D, 0, 0.5f / 64, 2.5f / 32, 16.5f / 64, 10.5f / 32},
        // Rectangle textures of a non-power-of-two sheet: texel units.
        {"npot.png", RENDERER_OPENGL, RENDER_CAP_RECT_TEXTURES, 0.0f, 2.0f, 16.0f, 10.0f},
        // Rectangle textures of a power-of-two sheet stay normalised.
        {"pow2.png", RENDERER_OPENGL, RENDER_CAP_RECT_TEXTURES, 0.0f, 2 / 32.0f, 16 / 64.0f, 10 / 32.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.png) + " kind " + std::to_string(c.kind));
        driver()->rendererKind = c.kind;
        // Each case carries the non-power-of-two capability, so the rectangle-texture bit is the
        // only one that differs between them.
        driver()->caps = RENDER_CAP_HARDWARE | RENDER_CAP_NON_POWER_OF_TWO | c.caps;
        SpriteSet *set = load(c.png, "one.spc");
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->font.count, 1);
        EXPECT_EQ(set->font.glyphs[0].width, 16u);
        EXPECT_EQ(set->font.glyphs[0].height, 8u);
        Sprite *s = spriteOf(set, 0);
        // The glyph points into the set's own sprite array, so its sprite lives exactly as long as
        // the set.
        ASSERT_EQ(s, &set->sprites[0]);
        EXPECT_EQ(s->width, 16.0f);
        float(*uv)[2] = s->polygon.uvSets[0];
        // Corners run top left, bottom left, bottom right, top right, the same order in which
        // sprite_BuildQuad lays out positions.
        const float want[4][2] = {{c.uL, c.vT}, {c.uL, c.vB}, {c.uR, c.vB}, {c.uR, c.vT}};
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(uv[i][0], want[i][0]) << "corner " << i;
            EXPECT_FLOAT_EQ(uv[i][1], want[i][1]) << "corner " << i;
        }
        // This compares addresses: the font's colour is the diffuse array of the set's material,
        // so a change to one is a change to the other.
        EXPECT_EQ(set->font.colour, set->material.diffuse);
        spriteSet_Free(set);
    }
}

TEST_F(SpriteTest, SheetsThatDoNotFitAreRefused)
{
    writeSheet("sheet.png", 64, 32);
    struct Case {
        const char *why;
        Bytes spc;
        // On a 64 by 32 sheet the last valid corner is 63, 31, so the edge cases miss by a single
        // texel. The inverted one would be 8 - 9 + 1 = 0 texels wide. The wrong-signature bytes
        // are otherwise a well-formed file with one 8 by 8 rectangle.
        bool loads;
    } cases[] = {
        {"any version byte", spcBytes({{0, 0, 7, 7}, {8, 0, 63, 31}}, 0xEE), true},
        {"signature", {'S', 'P', 'X', 1, 1, 0, 0, 0, 0, 0, 7, 0, 7, 0}, false},
        {"count beyond the file", spcBytes({{0, 0, 7, 7}}, 1, 40000), false},
        {"header cut short", {'S', 'P', 'C'}, false},
        {"right edge outside", spcBytes({{0, 0, 64, 7}}), false},
        {"bottom edge outside", spcBytes({{0, 0, 7, 32}}), false},
        {"inverted", spcBytes({{9, 0, 8, 7}}), false},
        {"negative corner", spcBytes({{-1, 0, 3, 3}}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        writeSpc("t.spc", c.spc);
        SpriteSet *set = load("sheet.png", "t.spc");
        EXPECT_EQ(set != nullptr, c.loads);
        if (set) {
            // Only the first case gets here, so glyph 1 is {8, 0, 63, 31}: 63 - 8 + 1 = 56 wide
            // and 32 high.
            EXPECT_EQ(set->font.glyphs[1].width, 56u);
            EXPECT_EQ(set->font.glyphs[1].height, 32u);
        }
        // Refused cases arrive with a null set, so spriteSet_Free has to accept null.
        spriteSet_Free(set);
    }
    EXPECT_EQ(load("sheet.png", "missing.spc"), nullptr);
    EXPECT_EQ(load("missing.png", "t.spc"), nullptr);
}

TEST_F(SpriteTest, QuadLayouts)
{
    Sprite s;
    SpriteFrame frame;
    memset(&s, 0, sizeof s);
    memset(&frame, 0, sizeof frame);
    // Without a material argument the polygon points at the sprite's own material. That is a
    // pointer into the sprite itself, so an initialised sprite must not be copied or moved.
    sprite_Init(&s, &frame, nullptr, 0, nullptr);
    ASSERT_EQ(frame.sprite, &s);
    EXPECT_EQ(s.polygon.material, &s.material);
    EXPECT_FLOAT_EQ(s.z, g_renderState.viewport.nearZ);
    EXPECT_FLOAT_EQ(s.polygon.positions[2][3], SPRITE_NEAR_PERSPECTIVE);
    const u32 size[2] = {10, 20};
    struct Case {
        const char *why;
        u32 flags;
        bool software;
        // Worked from position (100, 200) and size 10 by 20: centred gives 100 - 5 = 95 and 200 -
        // 10 = 190. With the sprite's own size of 3 by 4, the far corner is 103, 204.
        float corners[4][2];
    } cases[] = {
        {"centred", 0x1, false, {{95, 190}, {95, 210}, {105, 210}, {105, 190}}},
        {"first corner", 0x4, false, {{100, 200}, {100, 220}, {110, 220}, {110, 200}}},
        {"own size", 0x4 | 0x10, false, {{100, 200}, {100, 204}, {103, 204}, {103, 200}}},
        // Width and height hold the opposite corner.
        {"rectangle", 0x8, false, {{100, 200}, {100, 4}, {3, 4}, {3, 200}}},
        // A quarter turn: cos 0, sin 1.
        {"rotated", 0x2, false, {{95, 210}, {105, 210}, {105, 190}, {95, 190}}},
        // The software rasteriser does not rotate: a centred quad.
        {"rotated in software", 0x2, true, {{95, 190}, {95, 210}, {105, 210}, {105, 190}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        driver()->caps = c.software ? RENDER_CAP_SOFTWARE_PATHS : RENDER_CAP_HARDWARE;
        s.x = 100;
        s.y = 200;
        s.width = 3;
        s.height = 4;
        s.rotCos = 0;
        s.rotSin = 1;
        // The quarter turn moves each corner into the next one's place while the extent stays 10
        // by 20: corner 0 lands at (95, 210), where the centred layout has corner 1.
        sprite_BuildQuad(&s, size, c.flags);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(s.polygon.positions[i][0], c.corners[i][0]) << "corner " << i;
            EXPECT_FLOAT_EQ(s.polygon.positions[i][1], c.corners[i][1]) << "corner " << i;
        }
    }
    // The last case left the software capabilities set; the checks below are for the hardware
    // path.
    driver()->caps = RENDER_CAP_HARDWARE;
    // Depth and device coordinates.
    s.z = -4.0f;
    // 0.25 is -1 / z for z = -4, the same relation sprite_Project keeps between the two fields.
    s.perspective = 0.25f;
    sprite_BuildQuad(&s, size, 0x4 | 0x100 | 0x200);
    const Viewport &vp = g_renderState.viewport;
    // The viewport's left edge maps to -1 and its right edge to 1. The next line flips y, so the
    // top edge becomes 1 and the bottom edge -1.
    EXPECT_FLOAT_EQ(s.polygon.positions[0][0], 2 * (100 - vp.x0) / (vp.x1 - vp.x0) - 1);
    EXPECT_FLOAT_EQ(s.polygon.positions[0][1], 1 - 2 * (200 - vp.y0) / (vp.y1 - vp.y0));
    EXPECT_FLOAT_EQ(s.polygon.positions[0][2], -0.25f);
    // Perspective from 0 to 1 is spread over -1 to 1, so 0.25 gives -0.5.
    EXPECT_FLOAT_EQ(s.polygon.positions[0][3], 2 * 0.25f - 1);
    // Perspective size shrinks with distance.
    s.x = 100;
    s.y = 200;
    sprite_BuildQuad(&s, size, 0x1 | 0x40);
    // A width scales by the same factor as a horizontal offset in sprite_Project: xScale / z,
    // which is -xScale times perspective. Height takes the opposite sign because screen y grows
    // downwards.
    const float w = -(0.25f * vp.xScale * 10), h = 0.25f * vp.yScale * 20;
    EXPECT_FLOAT_EQ(s.polygon.positions[2][0] - s.polygon.positions[0][0], w);
    EXPECT_FLOAT_EQ(s.polygon.positions[2][1] - s.polygon.positions[0][1], h);
    // Release also clears the frame's link, so the frame is not left pointing at a released
    // sprite.
    sprite_Release(&s, &frame);
    EXPECT_EQ(frame.sprite, nullptr);
}

TEST_F(SpriteTest, ProjectionInFrontAndBehind)
{
    Camera cam;
    memset(&cam, 0, sizeof cam);
    matrix_Identity(cam.matrix);
    g_renderState.camera = cam;
    // The result is dropped. The call has to follow the store of the new camera and come before
    // the first transform below.
    camera_GetViewMatrix();
    Sprite s;
    SpriteFrame frame;
    memset(&s, 0, sizeof s);
    memset(&frame, 0, sizeof frame);
    sprite_Init(&s, &frame, nullptr, 0, nullptr);
    const Viewport &vp = g_renderState.viewport;
    float e[4];
    const float p[3] = {1.0f, 2.0f, -5.0f};
    // Expected values are computed from this eye-space point rather than from p, so they follow
    // whatever the view transform does. Points in front have a negative e[2].
    vec_TransformByNode(nullptr, p, e);
    ASSERT_LT(e[2], 0.0f);
    EXPECT_EQ(sprite_Project(&s, &frame, p), 1);
    EXPECT_FLOAT_EQ(s.x, vp.xScale * e[0] / e[2] + vp.xCentre);
    EXPECT_FLOAT_EQ(s.y, vp.yScale * e[1] / e[2] + vp.yCentre);
    EXPECT_FLOAT_EQ(s.perspective, -1.0f / e[2]);
    // Projection writes depth straight into the polygon's corners, before any quad is built. This
    // term is the negated perspective, as in the quad layouts.
    EXPECT_FLOAT_EQ(s.polygon.positions[1][2], 1.0f / e[2]);
    EXPECT_FLOAT_EQ(s.polygon.positions[1][3], vp.depthScale / e[2] + vp.depthOffset);
    // Exactly at the eye's depth: behind.
    const float q[3] = {3.0f, 1.0f, 0.0f};
    // Depth 0 would divide by zero, so it takes the behind path. The perspective of -1 cannot be
    // mistaken for a point in front, where -1 / z is positive.
    EXPECT_EQ(sprite_Project(&s, &frame, q), 0);
    EXPECT_EQ(s.perspective, -1.0f);
    EXPECT_EQ(s.z, 0.0f);
    sprite_Release(&s, &frame);
}

TEST_F(SpriteTest, ClippingOnlyWithoutClippingCapabilities)
{
    Sprite s;
    SpriteFrame frame;
    memset(&s, 0, sizeof s);
    memset(&frame, 0, sizeof frame);
    material_InitSprite(&s.material, nullptr);
    sprite_Init(&s, &frame, &s.material, 0, nullptr);
    struct Case {
        u32 caps;
        bool clips;
    } cases[] = {{RENDER_CAP_HARDWARE, true},
                 {RENDER_CAP_HARDWARE | RENDER_CAP_CLIPS_SCREEN, false},
                 {RENDER_CAP_SOFTWARE_PATHS, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caps);
        driver()->caps = c.caps;
        // Empties the pending list, so the counts below start from 0 in each case.
        renderSystem_ResetFrame();
        // Wholly off the screen.
        s.x = -100;
        s.y = -100;
        const u32 size[2] = {20, 20};
        sprite_BuildQuad(&s, size, 0x4);
        // The quad spans -100 to -80 on both axes. When sprite_Draw clips, nothing is left, so it
        // returns -3 and queues nothing; otherwise the quad is queued whole.
        EXPECT_EQ(sprite_Draw(&s, &frame, 1), c.clips ? -3 : 0);
        EXPECT_EQ(g_renderState.pendingCount, c.clips ? 0u : 1u);
        // Half across the left edge.
        s.x = -10;
        s.y = 50;
        // Positions follow s.x only when the quad is rebuilt. This one spans -10 to 10, so
        // clipping moves its left edge to 0.
        sprite_BuildQuad(&s, size, 0x4);
        EXPECT_EQ(sprite_Draw(&s, &frame, 1), 0);
        ASSERT_GE(g_renderState.pendingCount, 1u);
        // The last entry is taken because, in the cases that do not clip, the off-screen quad is
        // already queued ahead of it.
        const Polygon *q = g_renderState.pending[g_renderState.pendingCount - 1];
        float minX = 1e9f;
        // Loops over the polygon's own count because clipping can change the number of corners.
        for (u32 i = 0; i < q->count; i++)
            minX = fminf(minX, q->positions[i][0]);
        EXPECT_FLOAT_EQ(minX, c.clips ? 0.0f : -10.0f);
        // Without flag 1 nothing clips.
        s.x = -100;
        sprite_BuildQuad(&s, size, 0x4);
        EXPECT_EQ(sprite_Draw(&s, &frame, 0), 0);
    }
    sprite_Release(&s, &frame);
}

TEST_F(SpriteTest, EqualMaterialsShareOneScratchRecordAndColourSourcesRecolourTheCopy)
{
    Sprite s[3];
    SpriteFrame frames[3];
    memset(s, 0, sizeof s);
    memset(frames, 0, sizeof frames);
    Material source;
    material_InitSprite(&source, nullptr);
    source.diffuse[0] = 10;
    source.diffuse[1] = 20;
    source.diffuse[2] = 30;
    source.opacity = 40;
    // The blend field is cleared before 3 is put in; or-ing alone would mix it with the bits
    // already there.
    source.flags = (source.flags & ~(u32)MATERIAL_BLEND_MASK) | (3u << MATERIAL_BLEND_SHIFT);
    for (int i = 0; i < 3; i++) {
        material_InitSprite(&s[i].material, nullptr);
        sprite_Init(&s[i], &frames[i], &s[i].material, 0, nullptr);
        const u32 size[2] = {4, 4};
        sprite_BuildQuad(&s[i], size, 0x4);
    }
    // Changed after the quad is built and still seen, because sprite_Draw compares materials when
    // it draws. Sprites 0 and 1 stay equal, so three draws need two records.
    s[2].material.diffuse[1] = 7;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(sprite_Draw(&s[i], &frames[i], 0), 0);
    ASSERT_EQ(g_renderState.pendingCount, 3u);
    EXPECT_EQ(g_renderState.materialCount, 2u);
    EXPECT_EQ(g_renderState.pending[0]->material, g_renderState.pending[1]->material);
    EXPECT_NE(g_renderState.pending[1]->material, g_renderState.pending[2]->material);
    EXPECT_EQ(g_renderState.pending[2]->material->diffuse[1], 7);

    s[0].colourSource = &source;
    ASSERT_EQ(sprite_Draw(&s[0], &frames[0], 0), 0);
    // The frame was not reset, so the fourth draw is at index 3.
    const Material *m = g_renderState.pending[3]->material;
    EXPECT_EQ(m->diffuse[0], 10);
    EXPECT_EQ(m->diffuse[2], 30);
    EXPECT_EQ(m->opacity, 40);
    EXPECT_EQ((m->flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT, 3u);
    EXPECT_EQ(s[0].material.diffuse[0], 255) << "the sprite's own material keeps its colour";
    for (int i = 0; i < 3; i++)
        sprite_Release(&s[i], &frames[i]);
}

TEST_F(SpriteTest, TextDrawsThroughThePooledHookOnTextureRenderers)
{
    writeSheet("font.png", 64, 32);
    // Glyphs for 'A' .. in map 0 order: two rectangles of different sizes.
    writeSpc("font.spc", spcBytes({{0, 0, 7, 9}, {8, 0, 19, 9}}));
    SpriteSet *set = load("font.png", "font.spc", 1);
    ASSERT_NE(set, nullptr);
    renderSystem_ResetFrame();
    EXPECT_EQ(g_sys.display->primitives.DrawSprite, &sprite_DrawRectPooled);
    // Changed after loading, to show that the colour is read from the set at draw time and not
    // fixed when the sheet is loaded.
    set->material.diffuse[0] = 99;
    ASSERT_EQ(g_sys.display->primitives.DrawSprite(&set->font.glyphs[1], 30, 40, 12, 10), 0);
    ASSERT_EQ(g_renderState.pendingCount, 1u);
    const Polygon *p = g_renderState.pending[0];
    EXPECT_EQ(p->count, 4);
    // Position (30, 40) plus the drawn size of 12 by 10 puts the far corner at (42, 50).
    const float want[4][2] = {{30, 40}, {30, 50}, {42, 50}, {42, 40}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(p->positions[i][0], want[i][0]);
        EXPECT_FLOAT_EQ(p->positions[i][1], want[i][1]);
        EXPECT_FLOAT_EQ(p->uvSets[0][i][0], spriteOf(set, 1)->polygon.uvSets[0][i][0]);
    }
    // The set's material (the colour source) is what the copy draws with.
    EXPECT_EQ(p->material->diffuse[0], 99);
    EXPECT_EQ(p->material->textures[0].handle, set->material.textures[0].handle);
    spriteSet_Free(set);
}

TEST_F(SpriteTest, SoftwarePathSetsAreFontsDrawnThroughTheFrameList)
{
    driver()->caps = RENDER_CAP_SOFTWARE_PATHS;
    driver()->rendererKind = RENDERER_SOFTWARE;
    writeSheet("font.png", 64, 32);
    writeSpc("font.spc", spcBytes({{0, 0, 7, 9}, {8, 0, 19, 9}}));
    SpriteSet *set = load("font.png", "font.spc", 1);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->font.count, 2);
    Sprite *s = spriteOf(set, 1);
    ASSERT_EQ(s, &set->sprites[1]);
    // On this path a sprite has no sheet coordinates. Its own texture record describes just its
    // rectangle, hence the width of 19 - 8 + 1 = 12.
    EXPECT_EQ(s->polygon.uvSets, nullptr);
    EXPECT_EQ(s->material.textures[0].width, 12);
    EXPECT_EQ(s->material.textures[0].handle, (u32)(set->font.glyphs[1].handle - 8));
    EXPECT_EQ(s->colourSource, &set->material);
    // The sheet was loaded by its full path, yet the material keeps only the bare file name.
    EXPECT_STREQ(set->material.name, "font.png");
    renderSystem_ResetFrame();
    EXPECT_EQ(g_sys.display->primitives.DrawSprite, &sprite_DrawRect);
    set->material.diffuse[2] = 5;
    ASSERT_EQ(g_sys.display->primitives.DrawSprite(&set->font.glyphs[1], 3, 4, 12, 10), 0);
    ASSERT_EQ(g_renderState.pendingCount, 1u);
    const Polygon *p = g_renderState.pending[0];
    EXPECT_FLOAT_EQ(p->positions[0][0], 3);
    EXPECT_FLOAT_EQ(p->positions[0][1], 4);
    EXPECT_FLOAT_EQ(p->positions[2][0], 15);
    EXPECT_FLOAT_EQ(p->positions[2][1], 14);
    EXPECT_EQ(p->material->diffuse[2], 5);
    spriteSet_Free(set);
}

TEST_F(SpriteTest, SpriteCloudsDrawEachPointInFrontWithItsRecordAndSize)
{
    // A cloud record laid out as a mesh: three points, two records; the
    // index list picks each point's record and the normals word its size.
    struct CloudRecord {
        SpriteFrame frame;
        Sprite sprite;
    };
    // The records must stay where they are once initialised, since sprite and frame hold pointers
    // to each other and to the material inside the record.
    CloudRecord records[2];
    memset(records, 0, sizeof records);
    for (CloudRecord &r : records) {
        material_InitSprite(&r.sprite.material, nullptr);
        sprite_Init(&r.sprite, &r.frame, &r.sprite.material, 0, nullptr);
    }
    records[1].sprite.material.diffuse[0] = 9;
    alignas(16) float positions[3][4] = {{0, 0, -10, 1}, {1, 0, -5, 1}, {0, 0, 5, 1}};
    u16 index[3] = {1, 0, 1};
    // Read together with the index list: point 0 uses record 1 at size 4, point 1 uses record 0 at
    // size 8, and point 2 would use record 1 at size 16 but lies behind the eye.
    float sizes[3] = {4, 8, 16};
    Mesh cloud;
    memset(&cloud, 0, sizeof cloud);
    matrix_Identity(cloud.matrix);
    cloud.vertexCount = 3;
    cloud.positions = positions;
    // The mesh fields only carry addresses here. sprite_DrawCloud reads them back as records,
    // 16-bit indices and floats, so the arrays must have exactly those layouts.
    cloud.faces = reinterpret_cast<Polygon *>(records);
    cloud.uvSets = reinterpret_cast<float(**)[2]>(index);
    cloud.normals = reinterpret_cast<float(*)[4]>(sizes);
    matrix_Identity(g_renderState.camera.matrix);
    sprite_DrawCloud(&cloud);
    // The point behind the eye is left out.
    ASSERT_EQ(g_renderState.pendingCount, 2u);
    const Viewport &vp = g_renderState.viewport;
    const Polygon *first = g_renderState.pending[0];
    EXPECT_EQ(first->material->diffuse[0], 9) << "point 0 draws with record 1";
    // Centred on the projected point, sized by perspective: size x 1/10.
    const float w = first->positions[2][0] - first->positions[0][0];
    EXPECT_NEAR(w, -(0.1f * vp.xScale * 4), 1e-3f);
    EXPECT_NEAR((first->positions[0][0] + first->positions[2][0]) / 2, vp.xCentre, 1e-3f);
    // Drawing leaves the projection in the record itself: record 0 served point 1 at depth -5,
    // hence a perspective of 1/5.
    EXPECT_FLOAT_EQ(records[0].sprite.z, -5.0f);
    EXPECT_FLOAT_EQ(records[0].sprite.perspective, 0.2f);
    for (CloudRecord &r : records)
        sprite_Release(&r.sprite, &r.frame);
}

TEST_F(SpriteTest, AnEmptyTextureIsReported)
{
    rec.setTextureResult(0);
    Sprite s;
    SpriteFrame frame;
    memset(&s, 0, sizeof s);
    memset(&frame, 0, sizeof frame);
    EXPECT_NE(sprite_Load(&s, &frame, "absent.png", SPRITE_LOAD_TEXTURE), 0);
    writeSheet("dot.png", 8, 8);
    ASSERT_EQ(sprite_Load(&s, &frame, "dot.png", SPRITE_LOAD_TEXTURE), 0);
    EXPECT_EQ(frame.width, 8u);
    EXPECT_EQ(s.width, 8.0f);
    EXPECT_NE(s.material.textures[0].handle, 0u);
    // Corner 2 is the bottom right; a coordinate of 1 there means the sprite shows the whole
    // image.
    EXPECT_FLOAT_EQ(s.polygon.uvSets[0][2][0], 1.0f);
    sprite_Release(&s, &frame);
    // A driver that hands out no texture: -1000 and the report.
    rec.setHandle(0);
    // Cleared so that the last report read below can only come from the load that follows.
    g_recReports.clear();
    memset(&s, 0, sizeof s);
    Material m;
    material_InitSprite(&m, nullptr);
    const i32 r = sprite_LoadTexture(0, &m, "dot.png");
    EXPECT_EQ(m.textures[0].handle, 0u);
    EXPECT_EQ(r, SPRITE_EMPTY_TEXTURE);
    // Must stop the test here, since calling back() on an empty list is undefined.
    ASSERT_FALSE(g_recReports.empty());
    EXPECT_EQ(g_recReports.back().level, 3);
    EXPECT_EQ(g_recReports.back().text, "dot.png");
    EXPECT_EQ(g_recReports.back().code, 2);
    material_FreeTextures(&m);
}

} // namespace
