// The glow filter on the recording renderer: the presets' kernels and
// target sizes, and what each blur batch hands to the renderer (target,
// direction of the tap offsets, weights, blend), caught at every flush.
#include "glow.h"

#include "memory_interface.h"
#include "rec_fixture.h"
#include "render_driver.h"
#include "render_system.h"
#include "system_context.h"
#include "viewport.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

// Puts recordFlush in place of the driver's FlushQueue, so that each blur batch is copied at the
// moment it is drawn and then passed on to the real flush. The fixture sets the driver's abilities
// first, because glow_Construct decides by them whether the filter gets its program. A test that
// blurs points s_glow at its filter, runs glow_Begin and glow_End, and then checks the copies in
// s_flushes. Other tests look at the filter's taps, targets and bindings without drawing.
struct Flush {
    u32 target; // handle of the bound target, 0 the window
    // Copied by value, since the filter fills the same arrays again for every batch.
    f32 offsets[GLOW_STAGES][4];
    f32 weights[GLOW_STAGES][4];
    // Kept beside the pointer because the batches of a pass share one material whose blend bits
    // change between them.
    u32 blend;          // blend class of the first pending polygon
    Material *material; // its material
};

// recordFlush reads through this without a check, so it must point to a live filter before
// polygons are flushed.
GlowFilter *s_glow;
std::vector<Flush> s_flushes;
void(ORQ_CALL *s_flushQueue)(i32);

void ORQ_CALL recordFlush(i32 mode)
{
    // The count also guards the read of pending[0] below.
    if (mode == RENDER_FLUSH_PENDING && g_renderState.pendingCount > 0) {
        Flush f = {};
        const TextureRecord *t = renderSystem_GetRenderTarget();
        f.target = t ? t->handle : 0;
        memcpy(f.offsets, s_glow->offsets, sizeof f.offsets);
        memcpy(f.weights, s_glow->weights, sizeof f.weights);
        f.material = g_renderState.pending[0]->material;
        f.blend = (f.material->flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT;
        s_flushes.push_back(f);
    }
    // Forwarded last, so the copy shows the queue as it was before the real flush worked on it.
    s_flushQueue(mode);
}

class Glow : public RecRendererTest {
protected:
    void SetUp() override
    {
        // The base comes first: it provides the driver changed below.
        RecRendererTest::SetUp();
        RenderDriver *d = g_renderState.driver;
        // Four units are enough for the filter's four stages; with three it stays inert, as a
        // later test shows.
        d->textureUnits = 4;
        d->vertexLanguage = d->pixelLanguage = PROGRAM_GLSL;
        d->vertexShaderLevel = d->pixelShaderLevel = 0x100;
        d->rendererKind = RENDERER_OPENGL;
        snprintf(g_renderState.mediaPath, sizeof g_renderState.mediaPath, "%s", GLOW_MEDIA_DIR);
        viewport_SetRect(&g_renderState.viewport, 0, 0, 639, 479, 1.0f, 100.0f);
        // Saved before it is replaced; the other way round recordFlush would call itself without
        // end.
        s_flushQueue = d->FlushQueue;
        d->FlushQueue = recordFlush;
        s_flushes.clear();
    }
    void TearDown() override
    {
        // Put back before the base tears down, as s_glow may still point into the finished test's
        // stack.
        g_renderState.driver->FlushQueue = s_flushQueue;
        RecRendererTest::TearDown();
    }
};

TEST_F(Glow, PresetKernelsAndTargetSizes)
{
    // kept counts the taps with a weight above zero, padded is that number rounded up to a
    // multiple of four, the taps of one batch: 17 becomes 20, while 28 and 44 stay.
    struct Case {
        i32 preset;
        i32 size, kept, padded;
        f32 strength;
    } cases[] = {
        {0, 128, 27, 28, 0.9f * 0.4f}, // every tap kept
        {1, 512, 17, 20, 1.6f * 0.4f}, // all 17 above 0.01
        {2, 256, 28, 28, 0.379f * 0.4f},
        {3, 256, 44, 44, 0.2f * 0.4f},
    };
    for (const Case &c : cases) {
        GlowFilter g;
        glow_Construct(&g, c.preset, GLOW_SCRIPT);
        ASSERT_EQ(g.stageCount, 4);
        EXPECT_EQ(g.tapCount, c.padded) << c.preset;
        EXPECT_EQ(g.targets[0].material->textures[0].width, c.size) << c.preset;
        EXPECT_EQ(g.targets[1].material->textures[0].height, c.size) << c.preset;
        EXPECT_FLOAT_EQ(g.strength, c.strength) << c.preset;
        EXPECT_FLOAT_EQ(g.texelU, 1.0f / (f32)c.size);
        EXPECT_EQ(g.passCount, 2);
        for (i32 i = 0; i < g.tapCount; i++) {
            // The padding sits at the end with weight zero, so it fills the last batch without
            // adding light: for preset 1 these are taps 17 to 19.
            EXPECT_TRUE(i < c.kept ? g.taps[i].weight > 0.0f : g.taps[i].weight == 0.0f) << c.preset << " tap " << i;
            EXPECT_EQ(g.taps[i].zero, 0.0f);
        }
        glow_Destruct(&g);
    }

    // Preset 1: the outermost taps about 0.054, the centre about 0.21,
    // offsets one texel apart around the centre.
    GlowFilter g;
    glow_Construct(&g, 1, GLOW_SCRIPT);
    EXPECT_NEAR(g.taps[0].weight, 0.054, 0.001);
    EXPECT_NEAR(g.taps[16].weight, 0.054, 0.001);
    EXPECT_NEAR(g.taps[8].weight, 0.21, 0.001);
    // The offset is i - 8 - 0.01 for 17 taps, which gives -8.01, -0.01 and 7.99.
    EXPECT_NEAR(g.taps[0].offset, -8.01, 1e-5);
    EXPECT_NEAR(g.taps[8].offset, -0.01, 1e-5);
    EXPECT_NEAR(g.taps[16].offset, 7.99, 1e-5);
    glow_Destruct(&g);

    // Preset 2 spreads its taps three texels apart in three phases.
    glow_Construct(&g, 2, GLOW_SCRIPT);
    // Half of 28 - 1. Taps 0, 1 and 2 land at -40.53, -39.53 and -38.53, next to each other, and
    // by the same formula tap 3 follows at -31.53. Tap 14 has x = 0.49 and phase 2, so 1.47 - 4 =
    // -2.53.
    const f32 half = 13.5f;
    for (i32 i : {0, 1, 2, 14}) {
        const f32 x = (f32)i - half - 0.01f;
        EXPECT_NEAR(g.taps[i].offset, 3.0f * x - 2.0f * (f32)(i % 3), 1e-4) << i;
    }
    glow_Destruct(&g);
}

TEST_F(Glow, BlurPassesRunAlongXThenYAndAddTheirBatches)
{
    GlowFilter g;
    glow_Construct(&g, 1, GLOW_SCRIPT);
    ASSERT_EQ(shader_HasProgram(&g, nullptr), 1);
    // The constants the script's programs read, bound by name and register.
    ASSERT_GE(g.vertexConstants.count, 4u);
    // The offsets end the vertex list and the weights end the pixel list, each with its stage as
    // its register. The sources point into the filter itself, so the bindings hold only while it
    // stays at its address.
    const ProgramBinding &offset3 = g.vertexConstants.entries[g.vertexConstants.count - 1];
    EXPECT_STREQ(offset3.name, "offset3");
    EXPECT_EQ(offset3.reg, 3);
    EXPECT_EQ(offset3.source, g.offsets[3]);
    const ProgramBinding &weight0 = g.pixelConstants.entries[g.pixelConstants.count - 4];
    EXPECT_STREQ(weight0.name, "weight0");
    EXPECT_EQ(weight0.reg, 0);
    EXPECT_EQ(weight0.source, g.weights[0]);
    // The entry after the last has a null source, which marks the end of the list.
    EXPECT_EQ(g.vertexConstants.entries[g.vertexConstants.count].source, nullptr);

    const u32 t0 = g.targets[0].material->textures[0].handle, t1 = g.targets[1].material->textures[0].handle;
    ASSERT_NE(t0, 0u);
    ASSERT_NE(t1, 0u);
    // Replaces the preset's strength, so the weights expected below are half the tap weights.
    g.strength = 0.5f;
    s_glow = &g;
    glow_Begin(&g, false);
    EXPECT_EQ(renderSystem_GetRenderTarget(), &g.targets[0].material->textures[0]);
    glow_End(&g, true);
    EXPECT_EQ(renderSystem_GetRenderTarget(), nullptr);

    // Two passes of five batches of four taps each.
    ASSERT_EQ(s_flushes.size(), 10u);
    // The 20 padded taps make five batches a pass. The first pass draws target 0's picture into
    // target 1, the second draws it back into target 0. The first batch of a pass has blend 0 and
    // replaces what the target held; the other four add to it.
    for (size_t b = 0; b < s_flushes.size(); b++) {
        const Flush &f = s_flushes[b];
        const bool second = b >= 5;
        const i32 batch = (i32)(b % 5);
        EXPECT_EQ(f.target, second ? t0 : t1) << b;
        EXPECT_EQ(f.material, g.targets[second ? 1 : 0].material) << b;
        EXPECT_EQ(f.blend, batch == 0 ? 0u : 3u) << b;
        for (i32 j = 0; j < 4; j++) {
            // Batch 2, stage 1 is tap 9 with offset 0.99; divided by the target's 512 texels that
            // is about 0.0019. It stands in component 0 in the first pass and in component 1 in
            // the second.
            const GlowTap &tap = g.taps[batch * 4 + j];
            const f32 along = tap.offset / 512.0f;
            EXPECT_NEAR(f.offsets[j][second ? 1 : 0], along, 1e-6) << b << "," << j;
            EXPECT_NEAR(f.offsets[j][second ? 0 : 1], 0.0f, 1e-6) << b << "," << j;
            EXPECT_FLOAT_EQ(f.weights[j][0], 0.5f * tap.weight) << b << "," << j;
            EXPECT_FLOAT_EQ(f.weights[j][3], 0.5f * tap.weight) << b << "," << j;
        }
    }
    // The composite waits in the frame: target 0 added with weight 1 and no
    // half-texel shift (the GL programs sample texel centres).
    ASSERT_EQ(g_renderState.pendingCount, 1u);
    EXPECT_EQ(g_renderState.pending[0]->material, g.targets[0].material);
    EXPECT_EQ((g.targets[0].material->flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT, 3u);
    // The strength is already in the blur's weights, so the composite takes the first stage whole
    // and the others not at all.
    EXPECT_EQ(g.weights[0][0], 1.0f);
    EXPECT_EQ(g.weights[1][0], 0.0f);
    EXPECT_EQ(g.offsets[0][0], 0.0f);
    glow_Destruct(&g);
}

TEST_F(Glow, InertWithoutScriptOrUnits)
{
    // No script: no program, no padding to four stages.
    GlowFilter g;
    glow_Construct(&g, 1, nullptr);
    EXPECT_EQ(g.stageCount, 1);
    EXPECT_EQ(shader_HasProgram(&g, nullptr), 0);
    // The 17 taps stay as they are; with the script the same preset has 20.
    EXPECT_EQ(g.tapCount, 17);
    glow_Destruct(&g);

    g_renderState.driver->textureUnits = 3;
    glow_Construct(&g, 1, GLOW_SCRIPT);
    EXPECT_EQ(g.stageCount, 1);
    EXPECT_EQ(shader_HasProgram(&g, nullptr), 0);
    // The targets get no texture either.
    EXPECT_EQ(g.targets[0].material->textures[0].handle, 0u);
    glow_Destruct(&g);

    // Deleting through the shader's table frees a heap filter.
    GlowFilter *heap = (GlowFilter *)g_sys.memory->Alloc(sizeof(GlowFilter));
    ASSERT_NE(heap, nullptr);
    glow_Construct(heap, 0, GLOW_SCRIPT);
    // Destroy(1) both destructs the filter and frees its memory, so no glow_Destruct may follow.
    // The driver still has three units here, so this filter is an inert one.
    static_cast<Shader *>(heap)->Destroy(1);
}

TEST(MaterialSetTexture, CopiesOrClearsTheSlot)
{
    Material m;
    memset(&m, 0, sizeof m);
    const TextureRecord t = {64, 32, 77};
    // Slots count from 1, so slot 2 is textures[1].
    material_SetTexture(&m, &t, 2);
    EXPECT_EQ(m.textures[1].handle, 77u);
    EXPECT_EQ(m.textures[1].width, 64);
    EXPECT_EQ(m.textures[0].handle, 0u);
    material_SetTexture(&m, &t, 7); // no such slot
    material_SetTexture(&m, &t, 0);
    // Index 1 is left out because it still holds handle 77; slots 0 and 7 must have changed
    // nothing.
    for (i32 i : {0, 2, 3, 4, 5})
        EXPECT_EQ(m.textures[i].handle, 0u) << i;
    // A null record clears the slot's size along with its handle.
    material_SetTexture(&m, nullptr, 2);
    EXPECT_EQ(m.textures[1].handle, 0u);
    EXPECT_EQ(m.textures[1].width, 0);
}

} // namespace
