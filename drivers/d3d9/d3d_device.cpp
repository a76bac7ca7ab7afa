// The Direct3D 9 plug-in's device objects and states: the dynamic vertex
// buffers, the capability record read into the driver records, SetState,
// ReadBuffer, the scene bracket and Control, and the cached set-up of
// samplers, texture stages, blending and material render states.
#include "d3d_driver.h"

#include <math.h>
#include <string.h>

// Manages the Direct3D 9 device's buffers and reset hooks, translates its capability record into
// the driver records and turns material flag words into device states. Setters compare with values
// cached in g_d3d and skip device calls that would change nothing. d3d_BeginScene forgets that
// cache, writes a base state and refreshes the default filters; materials are then applied stage
// by stage until d3d_EndScene closes the bracket. Object creation reads the capabilities, releases
// what exists and rebuilds it, running the registered hooks on both sides.
const u32 d3d_dynamicStride[DYN_KIND_COUNT] = {16, 20, 24, 32, 28, 36, 24, 32, 0, 0};
// Each format must add up to the stride at the same index. Position with rhw takes 16 bytes, a
// colour or point size 4 and a texture coordinate pair 8, so the sixth entry is 16 + 4 + 2 * 8 =
// 36. The last two kinds have stride 0 and get no buffer.
const DWORD d3d_dynamicFormat[DYN_KIND_COUNT] = {
    D3DFVF_XYZRHW,
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
    D3DFVF_XYZRHW | D3DFVF_TEX1,
    D3DFVF_XYZRHW | D3DFVF_TEX2,
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2,
    D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE,
    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2,
    0,
    0,
};

namespace {

// Sampler filters by the stage word's filter code; the defaults (code 0)
// follow the driver flags at every BeginScene.
D3DTEXTUREFILTERTYPE s_magFilter[4] = {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC};
// Entry 0 is rewritten by setSamplerDefaults from the driver flags; entries 1 to 3 stay as they
// are here, so a material that names a filter code keeps it whatever the flags say.
D3DTEXTUREFILTERTYPE s_minFilter[4] = {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC};
// Indexed by whether the texture has mips. Entry 0 stays at none, and entry 1 follows the mipmap
// flag.
D3DTEXTUREFILTERTYPE s_mipFilter[2] = {D3DTEXF_NONE, D3DTEXF_POINT};

// Indexed by bits 12 to 15 of the stage word. Codes 10 to 15 repeat modulate, so that any four-bit
// value is a valid index.
const D3DTEXTUREOP kColourOps[16] = {
    D3DTOP_MODULATE,    D3DTOP_ADD,        D3DTOP_SUBTRACT,   D3DTOP_ADDSIGNED,  D3DTOP_DOTPRODUCT3, D3DTOP_SELECTARG1,
    D3DTOP_ADDSIGNED2X, D3DTOP_MODULATE2X, D3DTOP_SELECTARG2, D3DTOP_MODULATE4X, D3DTOP_MODULATE,    D3DTOP_MODULATE,
    D3DTOP_MODULATE,    D3DTOP_MODULATE,   D3DTOP_MODULATE,   D3DTOP_MODULATE,
};

struct BlendMode {
    DWORD enable;
    D3DBLEND source, destination;
};
// Indexed by the three blend bits of the material flags. Row 2 is ordinary alpha blending and row
// 3 adds. Row 5 sums source * destination twice, so 0.5 over 0.5 stays 0.5 and brighter sources
// lighten. Rows 4 and 7 have blending enabled but still overwrite the target.
const BlendMode kBlendModes[8] = {
    {0, D3DBLEND_ONE, D3DBLEND_ZERO},
    {1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
    {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    {1, D3DBLEND_ONE, D3DBLEND_ONE},
    {1, D3DBLEND_ONE, D3DBLEND_ZERO},
    {1, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},
    {1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},
    {1, D3DBLEND_ONE, D3DBLEND_ZERO},
};

// Indexed by bits 1 to 3 of the material flags: 0 and 1 are flat, the rest Gouraud.
const D3DSHADEMODE kShadeModes[8] = {D3DSHADE_FLAT,    D3DSHADE_FLAT,    D3DSHADE_GOURAUD, D3DSHADE_GOURAUD,
                                     D3DSHADE_GOURAUD, D3DSHADE_GOURAUD, D3DSHADE_GOURAUD, D3DSHADE_GOURAUD};

IDirect3DDevice9 *dev(void) { return g_d3d.device; }

void stageState(i32 s, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    dev()->SetTextureStageState((DWORD)s, type, value);
}

i32 textureUnits(void)
{
    // The stage cache has D3D_MAX_STAGES entries, so the unit count is capped to it before it is
    // used as a loop bound.
    return d3d_renderDriver.textureUnits < D3D_MAX_STAGES ? d3d_renderDriver.textureUnits : D3D_MAX_STAGES;
}

void setSamplerDefaults(void)
{
    const u32 f = d3d_renderDriver.flags;
    // These tables are read when d3d_BindStage sends sampler states. A changed flag therefore
    // shows once the stage cache has been forgotten, as happens at the start of a scene.
    s_magFilter[0] = (f & RENDER_FLAG_LINEAR_FILTER) ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    s_minFilter[0] = (f & RENDER_FLAG_ANISOTROPIC)     ? D3DTEXF_ANISOTROPIC
                     : (f & RENDER_FLAG_LINEAR_FILTER) ? D3DTEXF_LINEAR
                                                       : D3DTEXF_POINT;
    s_mipFilter[1] = (f & RENDER_FLAG_MIPMAPS) ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    // The level falls back to 1 when anisotropy is off, when there is no render state, or when the
    // stored maximum is 0.
    const DWORD anisotropy = (f & RENDER_FLAG_ANISOTROPIC) && g_d3d.render ? g_d3d.render->maxAnisotropy : 1;
    dev()->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, anisotropy ? anisotropy : 1);
}

// Stage operations of the standard set-up (modes other than 15 and 16).
void standardStage(i32 s, u32 w)
{
    // c is the number of texture stages the material uses and o the colour operation that joins
    // stage 1 to stage 0. For w = 0x421040, c is 2 and o is 1, so stage 0 modulates the texture
    // with the diffuse colour and stage 1 adds its texture to the result.
    const i32 c = (i32)((w >> 5) & 7);
    const u32 o = (w >> 12) & 15;
    const i32 blend = g_d3d.blendIndex;
    const bool keepAlpha = (w >> 20) & 1;
    if (s == 0 && c < 1) {
        stageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
        stageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        stageState(0, D3DTSS_COLOROP, kColourOps[o]);
        stageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    } else if (s == 0) {
        stageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        stageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        stageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        if (blend != 2) {
            stageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        } else {
            stageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            stageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            // With bit 20 set, the alpha comes from the diffuse colour alone and the texture's
            // alpha is ignored; otherwise the two are multiplied.
            stageState(0, D3DTSS_ALPHAOP, keepAlpha ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE);
        }
    } else if (s < c) {
        stageState(s, D3DTSS_TEXCOORDINDEX, (DWORD)s);
        stageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        stageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
        stageState(s, D3DTSS_COLOROP, s == 1 ? kColourOps[o] : D3DTOP_MODULATE);
        stageState(s, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        stageState(s, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        stageState(s, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        // Validation waits for the last stage in use, because the device judges the whole chain
        // and the earlier stages have been set by then.
        if (s == c - 1) {
            // The device cannot run this combination: drop the last stage
            // and forget its texture so that the next use binds it again.
            DWORD passes = 0;
            if (FAILED(dev()->ValidateDevice(&passes))) {
                stageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
                g_d3d.stages[s].texture = nullptr;
            }
        }
    } else {
        // Stages at or beyond the count are switched off. Direct3D ends the chain at the first
        // stage whose colour operation is disabled.
        stageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        stageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
}

// One stage state of a fixed stage set-up.
struct StageSetting {
    i32 stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};

// Mode 16: dot-product bump on stage 0, modulated by stage 1.
const StageSetting kBumpStages[] = {
    {0, D3DTSS_TEXCOORDINDEX, 0},         {0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_DISABLE},  {1, D3DTSS_TEXCOORDINDEX, 1},
    {1, D3DTSS_COLOROP, D3DTOP_MODULATE}, {1, D3DTSS_COLORARG1, D3DTA_CURRENT},
    {1, D3DTSS_COLORARG2, D3DTA_TEXTURE}, {1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {1, D3DTSS_ALPHAARG2, D3DTA_CURRENT}, {1, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
};

// Mode 15: the three-stage combine (after its blend states).
const StageSetting kCombineStages[] = {
    {0, D3DTSS_TEXCOORDINDEX, 0},           {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},   {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {1, D3DTSS_TEXCOORDINDEX, 1},           {1, D3DTSS_COLOROP, D3DTOP_SELECTARG2},
    {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},   {1, D3DTSS_COLORARG2, D3DTA_CURRENT},
    {1, D3DTSS_ALPHAOP, D3DTOP_ADDSIGNED},  {1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT},
    {1, D3DTSS_ALPHAARG2, D3DTA_CURRENT},   {2, D3DTSS_COLOROP, D3DTOP_MODULATE2X},
    {2, D3DTSS_COLORARG1, D3DTA_CURRENT},   {2, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE},
    {2, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};

// N is deduced from the table, so a row can be added without a separate count. Rows are sent in
// table order and bypass the stage cache.
template <size_t N>
void applyStages(const StageSetting (&settings)[N])
{
    for (const StageSetting &s : settings)
        stageState(s.stage, s.type, s.value);
}

void combineStages(void)
{
    dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    applyStages(kCombineStages);
}

void forgetStage(D3dStageCache &c)
{
    c.texture = nullptr;
    // Real values of these fields are zero or more, so -1 matches nothing and the next bind sends
    // its sampler states.
    c.texCoordSet = c.filter = c.mip = c.address = -1;
}

} // namespace

void d3d_ReadDeviceCaps(void)
{
    const D3DCAPS9 &c = g_d3d.caps;
    RenderDriver &r = d3d_renderDriver;
    if (c.RasterCaps & D3DPRASTERCAPS_WBUFFER)
        r.caps |= RENDER_CAP_DEPTH_FROM_W;
    if (c.TextureCaps & D3DPTEXTURECAPS_PERSPECTIVE)
        r.caps |= 0x1000;
    if (c.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)
        r.caps |= RENDER_CAP_NON_POWER_OF_TWO;
    if (c.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        r.caps |= RENDER_CAP_SQUARE_TEXTURES;
    if (c.MaxStreams > 0)
        r.caps |= RENDER_CAP_DRIVER_0x40;
    if (c.Caps2 & D3DCAPS2_DYNAMICTEXTURES)
        r.caps |= RENDER_CAP_DRIVER_0x800;
    d3d_displayDriver.optionBits |= DISPLAY_OPTION_FULLSCREEN;
    // The device value is bounded before it is narrowed to a byte. Without that, a count of 256
    // would turn into 0.
    r.maxLights = (u8)(c.MaxActiveLights < 16 ? c.MaxActiveLights : 16);
    // The low word of a shader version holds major and minor in one byte each, so pixel shader 3.0
    // becomes 0x0300 and levels can be compared as plain numbers.
    r.pixelShaderLevel = (u16)(c.PixelShaderVersion & 0xFFFF);
    r.vertexShaderLevel = (u16)(c.VertexShaderVersion & 0xFFFF);
    // The shadow-map capability follows the shadow-map programs (made with
    // the device objects), not the pixel-shader level alone.
    r.maxTextureLog2 = c.MaxTextureWidth ? (u8)floor(log2((double)c.MaxTextureWidth)) : 0;
    // Six is the most the driver reports; textureUnits() applies the stage cache's own limit on
    // top.
    r.textureUnits = (u8)(c.MaxSimultaneousTextures < 6 ? c.MaxSimultaneousTextures : 6);
    r.blendMatrices = (u8)c.MaxVertexBlendMatrices;
    r.maxVertexConstants = (u16)(c.MaxVertexShaderConst < 0xFFFF ? c.MaxVertexShaderConst : 0xFFFF);
    r.maxAnisotropyLevel = (u8)(c.MaxAnisotropy & 0xFF);
    // The other capability bits are only added to. These two are cleared first so that a second
    // read, after a device or flag change, cannot leave them set from before.
    r.caps &= ~(u32)(RENDER_CAP_MULTITEXTURE | RENDER_CAP_PN_TRIANGLES);
    if (r.flags & RENDER_FLAG_EXTENSIONS) {
        if (c.MaxPointSize > 1.0f && (c.FVFCaps & D3DFVFCAPS_PSIZE))
            r.caps |= RENDER_CAP_POINT_SPRITES;
        if (c.DevCaps & D3DDEVCAPS_NPATCHES)
            r.caps |= RENDER_CAP_PN_TRIANGLES;
        if (c.DevCaps2 & D3DDEVCAPS2_DMAPNPATCH)
            r.caps |= 0x200000;
    }
    // The record's promise: the multitexture bit goes with two or more units.
    if (r.textureUnits >= 2)
        r.caps |= RENDER_CAP_MULTITEXTURE;
}

void d3d_AddResetHook(void (*release)(void), void (*restore)(void))
{
    // Hooks run in the order they were added, for release as well as for restore. Once the table
    // is full, a further pair is dropped and the caller is not told.
    if (g_d3d.resetHookCount < D3D_MAX_RESET_HOOKS)
        g_d3d.resetHooks[g_d3d.resetHookCount++] = {release, restore};
}

// Test seam: one more pair around every reset.
ORQ_EXPORT void ORQ_CALL d3d_TestAddResetHook(void (*release)(void), void (*restore)(void))
{
    d3d_AddResetHook(release, restore);
}

// Objects in the default pool have to be gone before Direct3D 9 can reset a device. Programs and
// vertex buffers are released even without a device; the hooks and the unbinding need one. Slots
// are nulled as they are released, so calling this twice does no harm to them.
void d3d_ReleaseDeviceObjects(void)
{
    d3d_ReleaseGeneratedPrograms();
    d3d_ReleaseShadowPrograms();
    for (IDirect3DVertexBuffer9 *&b : g_d3d.buffers)
        if (b) {
            b->Release();
            b = nullptr;
        }
    if (!g_d3d.device)
        return;
    for (i32 i = 0; i < g_d3d.resetHookCount; i++)
        if (g_d3d.resetHooks[i].release)
            g_d3d.resetHooks[i].release();
    // A bound texture or stream is still referenced by the device, so the bindings are dropped as
    // well.
    for (i32 i = 0; i < textureUnits(); i++)
        g_d3d.device->SetTexture((DWORD)i, nullptr);
    g_d3d.device->SetStreamSource(0, nullptr, 0, 0);
    g_d3d.boundKind = -1;
}

// The rectangle comes from the render state's viewport when there is one, otherwise from the
// display's clip rectangle. Without a render state the display must be set, as it is read
// untested.
void d3d_ViewRect(float *x0, float *y0, float *x1, float *y1)
{
    if (g_d3d.render) {
        const Viewport &v = g_d3d.render->viewport;
        *x0 = v.x0, *y0 = v.y0, *x1 = v.x1, *y1 = v.y1;
    } else {
        const DisplayState *d = g_d3d.display;
        *x0 = (float)d->clipX0, *y0 = (float)d->clipY0, *x1 = (float)d->clipX1, *y1 = (float)d->clipY1;
    }
}

void d3d_SetViewport(float x0, float y0, float x1, float y1)
{
    // Both corners are inside the rectangle, hence the added 1: 0 to 639 makes a width of 640.
    D3DVIEWPORT9 v = {(DWORD)x0, (DWORD)y0, (DWORD)(x1 + 1 - x0), (DWORD)(y1 + 1 - y0), 0.0f, 1.0f};
    g_d3d.device->SetViewport(&v);
    // Screen-space scale and offset of the generated programs (c0, c1):
    // a pixel of the render target to clip space over this viewport, so
    // that a screen polygon lands on the pixels the fixed-function path
    // gives it (the rectangle's corners are inclusive).
    if (RenderState *rs = g_d3d.render; rs && v.Width && v.Height) {
        const float w = (float)v.Width, h = (float)v.Height;
        float *scale = rs->constants[CONST_GENERATOR_0], *offset = rs->constants[CONST_GENERATOR_1];
        scale[0] = 2.0f / w;
        scale[1] = -2.0f / h;
        scale[2] = scale[3] = 1.0f;
        // For a viewport at X 100 and 200 wide the scale is 0.01 and the offset -2, so pixel 100
        // maps to -1 and pixel 300 to 1. The y terms have the opposite sign because screen rows
        // run downwards while clip space runs upwards.
        offset[0] = -1.0f - 2.0f * (float)v.X / w;
        offset[1] = 1.0f + 2.0f * (float)v.Y / h;
        offset[2] = offset[3] = 0.0f;
    }
}

i32 d3d_CreateDeviceObjects(void)
{
    if (!g_d3d.device)
        return 0;
    // The capabilities are read before the release because the release unbinds as many stages as
    // the unit count they provide.
    d3d_ReadDeviceCaps();
    // Releasing first makes a repeated call replace the old objects instead of leaking them, and
    // gives the hooks their release before the matching restore below.
    d3d_ReleaseDeviceObjects();
    const u32 lineCapacity = g_d3d.render ? g_d3d.render->lines.capacity : 0;
    for (i32 k = 0; k < DYN_KIND_COUNT; k++) {
        if (!d3d_dynamicStride[k])
            continue;
        // The plain position kind grows to the line capacity of the render state when that is
        // larger than the common size.
        u32 count = D3D_DYNAMIC_VERTICES;
        if (k == DYN_XYZRHW && lineCapacity > count)
            count = lineCapacity;
        if (SUCCEEDED(g_d3d.device->CreateVertexBuffer(count * d3d_dynamicStride[k],
                                                       D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, d3d_dynamicFormat[k],
                                                       D3DPOOL_DEFAULT, &g_d3d.buffers[k], nullptr)))
            g_d3d.marker.dirty = 0;
        else
            g_d3d.buffers[k] = nullptr;
    }
    d3d_CreateGeneratedPrograms();
    float x0, y0, x1, y1;
    d3d_ViewRect(&x0, &y0, &x1, &y1);
    d3d_SetViewport(x0, y0, x1, y1);
    // The device's maximum is stored here for setSamplerDefaults, which uses it at the next scene
    // if the anisotropic flag is on.
    if (g_d3d.render)
        g_d3d.render->maxAnisotropy = g_d3d.caps.MaxAnisotropy;
    d3d_CreateShadowPrograms();
    // The restore hooks run last, when the buffers, the programs and the viewport have been set up
    // again.
    for (i32 i = 0; i < g_d3d.resetHookCount; i++)
        if (g_d3d.resetHooks[i].restore)
            g_d3d.resetHooks[i].restore();
    return 0;
}

// Points stream 0 at the buffer of this kind and picks the matching vertex processing: the
// generated program if one was made, otherwise the fixed function with the same vertex format.
// kind must be an index below DYN_KIND_COUNT; it is not checked.
void d3d_SelectDynamicBuffer(i32 kind)
{
    g_d3d.device->SetStreamSource(0, g_d3d.buffers[kind], 0, d3d_dynamicStride[kind]);
    if (g_d3d.generated[kind])
        d3d_BindVertexProgram(g_d3d.generated[kind], d3d_dynamicFormat[kind]);
    else
        g_d3d.device->SetFVF(d3d_dynamicFormat[kind]);
    g_d3d.boundKind = kind;
}

// Puts the device and the cache back to a state where nothing is assumed. With unbindAll false,
// stages whose cached texture is already null are left alone on the device, though their cache
// entries are still forgotten.
void d3d_ResetCaches(bool unbindAll)
{
    IDirect3DDevice9 *d = g_d3d.device;
    // lastTexturedStage is the highest stage that has received a texture since the last reset,
    // which spares the device calls for stages above it. It must be read before it is cleared
    // below.
    for (i32 s = 0; s <= g_d3d.lastTexturedStage && s < D3D_MAX_STAGES; s++) {
        if (unbindAll || g_d3d.stages[s].texture) {
            d->SetTexture((DWORD)s, nullptr);
            stageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
            stageState(s, D3DTSS_TEXCOORDINDEX, 0);
            stageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            stageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        }
    }
    for (D3dStageCache &c : g_d3d.stages)
        forgetStage(c);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d3d_ForgetPrograms();
    g_d3d.lastTexturedStage = 0;
    g_d3d.boundKind = -1;
    // -1 is outside the range of these values, so the next request for a blend, fill or shade mode
    // reaches the device.
    g_d3d.blendIndex = -1;
    g_d3d.fillMode = -1;
    g_d3d.shadeMode = -1;
    g_d3d.materialFlagsKnown = false;
}

void d3d_SetBlendMode(i32 index)
{
    // Masking comes before the comparison, so 10 and 2 count as the same mode and the table index
    // stays in range.
    index &= 7;
    if (index == g_d3d.blendIndex)
        return;
    g_d3d.blendIndex = index;
    const BlendMode &b = kBlendModes[index];
    g_d3d.device->SetRenderState(D3DRS_ALPHABLENDENABLE, b.enable);
    g_d3d.device->SetRenderState(D3DRS_SRCBLEND, b.source);
    g_d3d.device->SetRenderState(D3DRS_DESTBLEND, b.destination);
}

// Binds a texture (or none) on a stage; the sampler states change only
// where they differ from the cache. textureFlags are the texture's creation
// flags (TEX_DRIVER_OPTION clamps, TEX_MIPMAP has mips).
void d3d_BindStage(i32 s, const TextureRecord *texture, u32 w, i32 mode, u32 textureFlags)
{
    if (s < 0 || s >= D3D_MAX_STAGES)
        return;
    IDirect3DDevice9 *d = g_d3d.device;
    D3dStageCache &c = g_d3d.stages[s];
    // Textures are compared by the address of their record, not by the handle inside it.
    const bool changed = texture != c.texture;
    if (changed) {
        // Unbinding ends here with both operations disabled. The sampler values remain cached, as
        // the device keeps its sampler states when a texture is removed.
        d->SetTexture((DWORD)s, d3d_TextureOf(texture));
        c.texture = texture;
        if (!texture) {
            stageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            stageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
            return;
        }
        if (s > g_d3d.lastTexturedStage)
            g_d3d.lastTexturedStage = s;
    }
    if (!texture)
        return;
    // Bits 18 and 19 select the addressing and bits 16 and 17 the filter. Direct3D numbers its
    // address modes from 1, which is why 1 is added below: the clamp value 2 is sent as 3.
    const i32 address = (textureFlags & TEX_DRIVER_OPTION) ? 2 : (i32)((w >> 18) & 3);
    const i32 set = (i32)((w >> 8) & 15);
    const i32 filter = (i32)((w >> 16) & 3);
    const i32 mip = (textureFlags & TEX_MIPMAP) ? 1 : 0;
    if (set != c.texCoordSet) {
        stageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
        stageState(s, D3DTSS_TEXCOORDINDEX, 0);
        c.texCoordSet = set;
    }
    if (filter != c.filter || mip != c.mip || address != c.address) {
        d->SetSamplerState((DWORD)s, D3DSAMP_MINFILTER, s_minFilter[filter]);
        d->SetSamplerState((DWORD)s, D3DSAMP_MAGFILTER, s_magFilter[filter]);
        d->SetSamplerState((DWORD)s, D3DSAMP_MIPFILTER, s_mipFilter[mip]);
        d->SetSamplerState((DWORD)s, D3DSAMP_ADDRESSU, (DWORD)(address + 1));
        d->SetSamplerState((DWORD)s, D3DSAMP_ADDRESSV, (DWORD)(address + 1));
        float bias = mip && g_d3d.render ? g_d3d.render->lodBias : 0.0f;
        DWORD biasWord;
        // Sampler states are passed as DWORDs, so the bias travels as the bit pattern of the
        // float; converting the value would turn -0.5 into an integer. Textures without mips get a
        // bias of 0.
        memcpy(&biasWord, &bias, 4);
        d->SetSamplerState((DWORD)s, D3DSAMP_MIPMAPLODBIAS, biasWord);
        c.filter = filter;
        c.mip = mip;
        c.address = address;
    }
    // The stage operations follow a texture change, so binding the same texture again costs no
    // stage calls.
    if (!changed)
        return;
    if (mode == 16)
        applyStages(kBumpStages);
    else if (mode == 15)
        combineStages();
    else if (mode != -1)
        standardStage(s, w);
}

// The material's fill, stage, specular, shade, cull and blend states; 1
// when it brings no vertex program.
i32 d3d_ApplyMaterial(const Material *m)
{
    IDirect3DDevice9 *d = g_d3d.device;
    // While shadow volumes are shown, the material leaves the fill mode alone.
    if (!(d3d_renderDriver.flags & RENDER_FLAG_SHOW_SHADOW_VOLUMES)) {
        const u8 mode = (u8)m->renderMode;
        const i32 fill = mode == 0 ? D3DFILL_POINT : mode == 1 ? D3DFILL_WIREFRAME : D3DFILL_SOLID;
        if (fill != g_d3d.fillMode) {
            d->SetRenderState(D3DRS_FILLMODE, (DWORD)fill);
            g_d3d.fillMode = fill;
        }
    }
    // The count field can ask for up to 7 stages; those beyond the available units are ignored.
    i32 n = (i32)((m->flags >> 5) & 7);
    if (n > textureUnits())
        n = textureUnits();
    const i32 stageMode = m->pixelProgram ? -1 : (i32)(u8)m->renderMode;
    // The loop covers the units past the material's own count too, so that textures left by the
    // previous material are unbound.
    for (i32 i = 0; i < textureUnits(); i++)
        d3d_BindStage(i, i < n && m->textures[i].handle ? &m->textures[i] : nullptr, m->flags, stageMode, 0);
    d3d_BindPixelProgram((const D3dPixelProgram *)m->pixelProgram);
    d->SetRenderState(D3DRS_SPECULARENABLE, m->specularLevel != 0);
    // The flag word is compared as a whole, and an unchanged word skips the shade, cull and blend
    // work. materialFlagsKnown is needed because no flag value is free to mean unknown.
    if (!g_d3d.materialFlagsKnown || m->flags != g_d3d.materialFlags) {
        g_d3d.materialFlags = m->flags;
        g_d3d.materialFlagsKnown = true;
        const i32 shade = kShadeModes[(m->flags >> 1) & 7];
        if (shade != g_d3d.shadeMode) {
            d->SetRenderState(D3DRS_SHADEMODE, (DWORD)shade);
            g_d3d.shadeMode = shade;
        }
        d->SetRenderState(D3DRS_CULLMODE, (m->flags & 1) ? D3DCULL_NONE : g_d3d.defaultCull);
        if (g_d3d.defaultCull == D3DCULL_CW)
            d3d_SetBlendMode((i32)((m->flags >> 21) & 7));
    }
    return m->vertexProgram ? 0 : 1;
}

namespace {

void setFlag(u32 flag, bool on)
{
    if (on)
        d3d_renderDriver.flags |= flag;
    else
        d3d_renderDriver.flags &= ~flag;
}

// The stencil states need a device and the stencil flag.
bool stencilReady(void) { return g_d3d.device && (d3d_renderDriver.flags & RENDER_FLAG_STENCIL); }

// Answers 0 without calling the device when there is none or the stencil flag is off, so stencil
// has to be switched on before its function, reference, mask or operation is set.
i32 stencilState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (!stencilReady())
        return 0;
    return SUCCEEDED(g_d3d.device->SetRenderState(state, value)) ? 1 : 0;
}

} // namespace

i32 ORQ_CALL d3d_SetState(i32 id, i32 value)
{
    switch (id) {
    case RENDER_STATE_FOG: setFlag(RENDER_FLAG_FOG, value != 0); return 1;
    // The depth switch and the comparison below are recorded here and reach the device at the next
    // d3d_BeginScene.
    case RENDER_STATE_DEPTH: setFlag(RENDER_FLAG_DEPTH, value != 0); return 1;
    case RENDER_STATE_DEPTH_FUNC: g_d3d.depthFunc = (D3DCMPFUNC)value; return 1;
    case RENDER_STATE_DEPTH_FROM_W:
        // Without the capability the request is ignored but still answered with 1, unlike
        // multitexture below, which answers 0.
        if (d3d_renderDriver.caps & RENDER_CAP_DEPTH_FROM_W)
            setFlag(RENDER_FLAG_DEPTH_FROM_W, value != 0);
        return 1;
    case RENDER_STATE_STENCIL:
        setFlag(RENDER_FLAG_STENCIL, value != 0);
        if (g_d3d.device)
            return SUCCEEDED(g_d3d.device->SetRenderState(D3DRS_STENCILENABLE, (DWORD)value)) ? 1 : 0;
        return 1;
    case RENDER_STATE_STENCIL_FUNC:
        // Codes other than 2 and 3 select a test that fails for every pixel.
        return stencilState(D3DRS_STENCILFUNC, value == 2 ? D3DCMP_LESS : value == 3 ? D3DCMP_EQUAL : D3DCMP_NEVER);
    case RENDER_STATE_STENCIL_REF: return stencilState(D3DRS_STENCILREF, (DWORD)value);
    case RENDER_STATE_STENCIL_MASK: return stencilState(D3DRS_STENCILMASK, (DWORD)value);
    case RENDER_STATE_STENCIL_OP:
        return stencilState(D3DRS_STENCILPASS, value == 6   ? D3DSTENCILOP_INCR
                                               : value == 7 ? D3DSTENCILOP_DECR
                                                            : D3DSTENCILOP_KEEP);
    case RENDER_STATE_MULTITEXTURE:
        if (!(d3d_renderDriver.caps & RENDER_CAP_MULTITEXTURE))
            return 0;
        setFlag(RENDER_FLAG_MULTITEXTURE, value != 0);
        return 1;
    default: return 0;
    }
}

namespace {

// Colour pixels of the back buffer, R, G, B, A bytes, rows from the top,
// through a system-memory copy; 0, or -2 when a step fails.
i32 readColour(i32 x, i32 y, i32 width, i32 height, u8 *out)
{
    IDirect3DDevice9 *d = g_d3d.device;
    IDirect3DSurface9 *target = nullptr, *copy = nullptr;
    D3DSURFACE_DESC desc;
    i32 result = -2;
    if (FAILED(d->GetRenderTarget(0, &target)) || !target)
        return -2;
    // The rectangle must lie wholly inside the target; one that sticks out is refused, not cut.
    // The tests run left to right, so the copy is made and filled only after the earlier steps
    // succeed.
    if (SUCCEEDED(target->GetDesc(&desc)) && x >= 0 && y >= 0 && x + width <= (i32)desc.Width &&
        y + height <= (i32)desc.Height &&
        SUCCEEDED(
            d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        copy && SUCCEEDED(d->GetRenderTargetData(target, copy))) {
        D3DLOCKED_RECT r;
        if (SUCCEEDED(copy->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
            for (i32 row = 0; row < height; row++) {
                // Source rows are Pitch bytes apart, which may exceed the visible width, while
                // rows in out follow each other without padding.
                const u8 *src = (const u8 *)r.pBits + (size_t)(y + row) * (size_t)r.Pitch + (size_t)x * 4;
                u8 *dst = out + (size_t)row * (size_t)width * 4;
                for (i32 i = 0; i < width; i++) {
                    // Bytes 0 and 2 change places because the surface stores blue first and the
                    // caller gets red first.
                    dst[i * 4] = src[i * 4 + 2];
                    dst[i * 4 + 1] = src[i * 4 + 1];
                    dst[i * 4 + 2] = src[i * 4];
                    dst[i * 4 + 3] = src[i * 4 + 3];
                }
            }
            copy->UnlockRect();
            result = 0;
        }
    }
    // The surfaces are released on the failing paths too; copy is still null if the chain stopped
    // before creating it.
    if (copy)
        copy->Release();
    target->Release();
    return result;
}

} // namespace

// Colour is read back; depth surfaces are not lockable here, so the depth
// kinds answer -1 (the host takes non-zero as no data). A kind this driver
// does not know is refused and writes nothing.
i32 ORQ_CALL d3d_ReadBuffer(i32 kind, i32 x, i32 y, i32 width, i32 height, void *out)
{
    if (kind < RENDER_READ_COLOUR || kind > RENDER_READ_DEPTH_INT)
        return -1;
    if (!g_d3d.device)
        return -2;
    if (kind == RENDER_READ_COLOUR)
        return out && width > 0 && height > 0 ? readColour(x, y, width, height, (u8 *)out) : -1;
    IDirect3DSurface9 *surface = nullptr;
    g_d3d.device->GetDepthStencilSurface(&surface);
    if (!surface)
        return -2;
    // The surface serves just to show that a depth buffer exists, so the reference gained from the
    // query is given back at once.
    surface->Release();
    if (kind == RENDER_READ_DEPTH && out && width > 0 && height > 0) {
        const i32 bits = g_d3d.render ? g_d3d.render->viewport.depthBits : 16;
        const i32 n = width * height;
        if (bits == 16) {
            const u16 *raw = (const u16 *)out;
            float *f = (float *)out;
            // The values are widened in place, so the loop runs from the end: f[i] covers raw[2i]
            // and raw[2i + 1], and going upwards would overwrite entries not yet read. A raw 32768
            // becomes 0.5.
            for (i32 i = n - 1; i >= 0; i--)
                f[i] = (float)raw[i] / 65536.0f;
        } else {
            u32 *raw = (u32 *)out;
            float *f = (float *)out;
            // The scale is 2 to the power of the depth bits, 16777216 for 24. Source and result
            // are both four bytes wide, so the order of this loop does not matter.
            const double scale = ldexp(1.0, bits);
            for (i32 i = 0; i < n; i++)
                f[i] = (float)(raw[i] / scale);
        }
    }
    return -1;
}

void ORQ_CALL d3d_BeginScene(void)
{
    DisplayState *ds = g_d3d.display;
    IDirect3DDevice9 *d = g_d3d.device;
    // A scene that is already open is left alone, so a nested call does not reset the states in
    // the middle of a frame.
    if (!d || !ds || (ds->runtimeFlags & DISPLAY_RUN_SCENE_OPEN))
        return;
    d->BeginScene();
    ds->runtimeFlags |= DISPLAY_RUN_SCENE_OPEN;
    // Forgetting the cache here makes the first bind on a stage resend its sampler states,
    // including any filter defaults that are about to change.
    d3d_ResetCaches(true);
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetFVF(0);
    d->SetIndices(nullptr);
    setSamplerDefaults();
    const u32 f = d3d_renderDriver.flags;
    if (f & (RENDER_FLAG_DEPTH | RENDER_FLAG_DEPTH_FROM_W)) {
        // Depth from w takes precedence when both depth flags are set, and it turns depth testing
        // on even if the plain depth flag is off.
        d->SetRenderState(D3DRS_ZENABLE, (f & RENDER_FLAG_DEPTH_FROM_W) ? D3DZB_USEW : D3DZB_TRUE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        d->SetRenderState(D3DRS_ZFUNC, g_d3d.depthFunc);
    } else {
        d->SetRenderState(D3DRS_ZENABLE, 0);
        d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    }
    d->SetRenderState(D3DRS_DITHERENABLE, (f & RENDER_FLAG_DITHER) != 0);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
    d->SetRenderState(D3DRS_VERTEXBLEND, 0);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    d->SetRenderState(D3DRS_AMBIENT, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    // The two cached values now match the states just written: flat shading, and blend row 0 with
    // blending off. A material that asks for either causes no device call.
    g_d3d.shadeMode = D3DSHADE_FLAT;
    g_d3d.blendIndex = 0;
}

void ORQ_CALL d3d_EndScene(void)
{
    DisplayState *ds = g_d3d.display;
    if (!ds || !(ds->runtimeFlags & DISPLAY_RUN_SCENE_OPEN))
        return;
    // The open flag is cleared even if the device has gone, so that a later scene can begin.
    if (g_d3d.device)
        g_d3d.device->EndScene();
    ds->runtimeFlags &= ~(u32)DISPLAY_RUN_SCENE_OPEN;
}

// Code 1 hands out the device (8: the size of what was written's kind).
i32 ORQ_CALL d3d_Control(i32 code, i32 arg)
{
    // A zero arg is answered like an unknown code, with 0 and nothing written.
    if (code == 1 && arg) {
        *(IDirect3DDevice9 **)(intptr_t)arg = g_d3d.device;
        return 8;
    }
    return 0;
}
