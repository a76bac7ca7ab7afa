// The Direct3D 9 plug-in's choices on adapters this Wine cannot show: a
// scripted IDirect3D9 stand-in (installed through the plug-in's factory
// seam) answers mode lists, format and multisample checks and device
// creation, and records what was asked; devices it lets through are the
// real ones. State changes are counted on the real device through a copy
// of its method table.
#include <gtest/gtest.h>

#include "rdc_windows.h"
// While d3d9.h is read, a GDI declaration of Polygon that it pulls in takes the name
// Win32GdiPolygon, so the plain name stays free for the headers that follow.
#define Polygon Win32GdiPolygon
#include <d3d9.h>
#undef Polygon

#include <set>
#include <string.h>
#include <vector>

#include "display.h"
#include "fileio.h"
#include "image.h"
#include "memory_interface.h"
#include "render_driver.h"
#include "render_system.h"
#include "system_context.h"
#include "d3d9_test_plugin.h"
#include "test_window_win32.h"

namespace {

struct Attempt {
    D3DDEVTYPE type;
    DWORD behaviour;
    D3DFORMAT depth;
    D3DMULTISAMPLE_TYPE samples;
};

// The scripted adapter. Everything not scripted goes to the real object.
class StandIn : public IDirect3D9 {
public:
    // One reference, taken in SetUp and given back in TearDown. The forwarding methods use it
    // without a null check, so it must be set before the plug-in sees this object.
    IDirect3D9 *real = nullptr;
    std::vector<D3DDISPLAYMODE> modes[3]; // X8R8G8B8, X1R5G5B5, R5G6B5
    // Accepted depth formats and sample counts: an empty set refuses every one. A test that needs
    // a device with a depth buffer therefore has to name at least one format first.
    std::set<D3DFORMAT> depthFormats;
    std::set<int> samples;
    // Zero refuses nothing. Any overlap with the flags of a HAL attempt refuses it, while
    // reference devices are governed by refuseReference alone.
    DWORD refuseProcessing = 0; // vertex-processing flags refused on HAL
    bool refuseReference = false;
    std::vector<Attempt> attempts;
    std::vector<D3DFORMAT> depthChecks;
    // This set works the other way round from depthFormats: it lists refusals, so when empty every
    // plain texture format is accepted.
    std::set<D3DFORMAT> refusedTextures; // plain texture formats refused
    std::vector<D3DFORMAT> textureChecks;

    // Returns a pointer into this object, or null for a format without a list. The two mode
    // methods treat null as no modes, which is how a depth of 24 bits comes to have none.
    std::vector<D3DDISPLAYMODE> *list(D3DFORMAT f)
    {
        return f == D3DFMT_X8R8G8B8   ? &modes[0]
               : f == D3DFMT_X1R5G5B5 ? &modes[1]
               : f == D3DFMT_R5G6B5   ? &modes[2]
                                      : nullptr;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    // The count is constant because the object is a member of the fixture. Whatever the plug-in
    // releases, it lives until the fixture is destroyed.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void *) override { return D3DERR_INVALIDCALL; }
    UINT STDMETHODCALLTYPE GetAdapterCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9 *id) override
    {
        memset(id, 0, sizeof *id);
        // 73 characters, so together with the 20 characters the plug-in puts before it the name
        // runs well past 63 and has to be cut.
        strcpy(id->Driver, "standin_driver_with_a_name_long_enough_to_pass_the_cut_of_sixty_three.dll");
        strcpy(id->Description, "Scripted adapter");
        return D3D_OK;
    }
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT, D3DFORMAT f) override
    {
        return list(f) ? (UINT)list(f)->size() : 0;
    }
    // An index equal to the list's size already fails, so valid indices run from 0 to the count
    // less one.
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT, D3DFORMAT f, UINT i, D3DDISPLAYMODE *m) override
    {
        if (!list(f) || i >= list(f)->size())
            return D3DERR_INVALIDCALL;
        *m = (*list(f))[i];
        // mode() leaves the format unknown; the list a mode stands in decides it.
        m->Format = f;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE *m) override
    {
        return real->GetAdapterDisplayMode(a, m);
    }
    // Every pairing of display and back buffer format passes, so only the mode lists, depth
    // formats, sample counts and refusals steer the plug-in's choices.
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, WINBOOL) override
    {
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE type,
                                                D3DFORMAT f) override
    {
        // The format is recorded before it is answered, so refused and repeated questions show up
        // in depthChecks too, in the order asked.
        if (usage & D3DUSAGE_DEPTHSTENCIL) {
            depthChecks.push_back(f);
            return depthFormats.count(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
        // Only textures without usage flags are scripted. Other requests, such as render targets,
        // are accepted and leave no trace in textureChecks.
        if (usage == 0 && type == D3DRTYPE_TEXTURE) {
            textureChecks.push_back(f);
            return refusedTextures.count(f) ? D3DERR_NOTAVAILABLE : D3D_OK;
        }
        return D3D_OK;
    }
    // The format is ignored, so colour and depth buffers get the same answer. The enum values for
    // 2 to 16 samples equal the counts, which lets samples hold plain numbers.
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, WINBOOL, D3DMULTISAMPLE_TYPE t,
                                                         DWORD *quality) override
    {
        if (quality)
            *quality = 1;
        return samples.count((int)t) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // Agrees with CheckDeviceFormat by reading the same set, but records nothing, so match checks
    // do not disturb the order seen in depthChecks.
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT f) override
    {
        return depthFormats.count(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override
    {
        return D3D_OK;
    }
    // Capabilities come from the real adapter, so anything the plug-in derives from them depends
    // on the machine running the test.
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9 *c) override
    {
        return real->GetDeviceCaps(a, t, c);
    }
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT a) override { return real->GetAdapterMonitor(a); }
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD b, D3DPRESENT_PARAMETERS *p,
                                           IDirect3DDevice9 **out) override
    {
        // Recorded ahead of the refusal test, so failed attempts count as well and attempts holds
        // the whole ladder of fallbacks.
        attempts.push_back({t, b, p->AutoDepthStencilFormat, p->MultiSampleType});
        const DWORD processing = b & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING |
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        // With all three processing flags refused, every HAL attempt fails here, yet a reference
        // device with software processing still passes unless refuseReference is set.
        if ((t == D3DDEVTYPE_HAL && (processing & refuseProcessing)) || (t == D3DDEVTYPE_REF && refuseReference)) {
            *out = nullptr;
            return D3DERR_NOTAVAILABLE;
        }
        // The real adapter takes what this one would: the accepted depth
        // format may not exist there, so the real device gets D24S8.
        D3DPRESENT_PARAMETERS q = *p;
        // The change is made in the copy q, so the caller's parameters and the recorded attempt
        // keep the format that was chosen.
        if (q.EnableAutoDepthStencil)
            q.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Multisampling and the pure-device flag are dropped for the real device only. Tests must
        // read both from attempts, not from the device.
        q.MultiSampleType = D3DMULTISAMPLE_NONE;
        return real->CreateDevice(a, t, w, b & ~(DWORD)D3DCREATE_PUREDEVICE, &q, out);
    }
};

StandIn *s_standIn;

IDirect3D9 *WINAPI standInFactory(UINT) { return s_standIn; }

// Must match the exported function's signature and calling convention, since the address is found
// by name and cast without any check.
typedef void(ORQ_CALL *SetFactoryFn)(IDirect3D9 *(WINAPI *)(UINT));

D3DDISPLAYMODE mode(UINT w, UINT h, UINT hz)
{
    D3DDISPLAYMODE m = {w, h, hz, D3DFMT_UNKNOWN};
    return m;
}

// Each test gets a new fixture, so its script starts empty. Tests fill standIn, call open(), and
// then create surfaces or look for modes.
class D3d9StandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading comes first: the factory setter is looked up in this module, and the display
        // driver is read from g_sys afterwards.
        module = tst_BeginD3d9(&saved, &driver);
        ASSERT_NE(module, nullptr);
        setFactory = (SetFactoryFn)sys_GetProcAddress(module, "d3d_TestSetFactory");
        ASSERT_NE(driver, nullptr);
        ASSERT_NE(setFactory, nullptr);
        display = g_sys.display->driver;
        standIn.real = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(standIn.real, nullptr);
        s_standIn = &standIn;
        setFactory(standInFactory);
        window = tst_MakeWindow("orq_d3d9_standin", "d3d9 stand-in", 160, 120);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, hence the null checks. The display
        // and driver close while the factory, the real object and the window still exist; the
        // module goes last because the calls above run code in it.
        if (display)
            display->CloseDisplay();
        if (driver)
            driver->Close();
        if (setFactory)
            setFactory(nullptr);
        if (standIn.real)
            standIn.real->Release();
        if (window)
            DestroyWindow(window);
        tst_EndD3d9(saved, module);
    }

    // A failed ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void open()
    {
        ASSERT_EQ(driver->Open(0), 0);
        ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
    }

    // Windowed set-up and surfaces with the driver flags given.
    i32 createWindowed(u32 flags)
    {
        driver->flags |= flags;
        g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
        // The mode number is in the low 16 bits, and a windowed search gives 1. EXPECT is used
        // because ASSERT cannot return from a function with a value.
        EXPECT_EQ(display->FindMode(160, 120, 32, -1) & 0xFFFF, 1u);
        EXPECT_EQ(display->SetMode(1), 0);
        // The result is handed back unchecked, so a test can also expect failure, as the one with
        // the refused reference device does.
        return display->CreateSurfaces(1);
    }

    DisplayState saved{};
    OrqModule module = nullptr;
    SetFactoryFn setFactory = nullptr;
    RenderDriver *driver = nullptr;
    DisplayDriver *display = nullptr;
    HWND window = nullptr;
    StandIn standIn;
};

TEST_F(D3d9StandIn, OpenNamesTheAdapterAndProbesTheHighestSampleCount)
{
    standIn.samples = {2, 4, 8};
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(display->maxSamples, 8);
    EXPECT_EQ(strlen(driver->name), 63u) << driver->name;
    // The fixed prefix has 20 characters and standin_driver has 14, which makes the 34 compared
    // here.
    EXPECT_EQ(strncmp(driver->name, "DirectX 9.0c Jun05 (standin_driver", 34), 0) << driver->name;
    EXPECT_STREQ(display->name, "Scripted adapter");
}

TEST_F(D3d9StandIn, ModesAreListedByFormatAndFoundByTheHighestRefresh)
{
    standIn.modes[0] = {mode(640, 480, 60), mode(800, 600, 60), mode(800, 600, 85), mode(800, 600, 75),
                        mode(1024, 768, 60)};
    standIn.modes[1] = {mode(640, 480, 60)};
    standIn.modes[2] = {mode(800, 600, 70), mode(640, 480, 72)};
    ASSERT_NO_FATAL_FAILURE(open());
    DisplayMode *all = display->EnumModes(-1);
    ASSERT_NE(all, nullptr);
    // Five 32-bit modes, one 15-bit and two 16-bit, then an entry with 0 bits that ends the list.
    const u8 expectBits[] = {32, 32, 32, 32, 32, 15, 16, 16, 0};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(all[i].bitsPerPixel, expectBits[i]) << i;
    EXPECT_EQ(all[5].width, 640);
    // Entry 6 is the first 16-bit mode: the index starts again at 0 for each format rather than
    // counting through the whole list.
    EXPECT_EQ(all[6].index, 0);
    EXPECT_EQ(all[7].refreshRate, 72);
    // The caller owns the list and returns it to the engine's allocator.
    g_sys.memory->Free(all);
    DisplayMode *fifteen = display->EnumModes(15);
    ASSERT_NE(fifteen, nullptr);
    EXPECT_EQ(fifteen[0].bitsPerPixel, 15);
    EXPECT_EQ(fifteen[1].bitsPerPixel, 0);
    g_sys.memory->Free(fifteen);

    // Without the windowed flag, FindMode searches the scripted lists instead of answering 1.
    g_sys.display->modeFlags = DISPLAY_MODE_PAGE_FLIP;
    // Mode numbers count from 1 within one depth, and 0 means none. For 32 bits, 640 x 480 is 1,
    // 800 x 600 at 60 Hz is 2 and at 85 Hz is 3.
    struct Case {
        i32 w, h, bits;
        u32 index;
        i32 width;
    } cases[] = {
        {800, 600, 32, 3, 800},   // 85 Hz beats 60 and 75
        {1280, 1024, 32, 1, 640}, // missing size: 640 x 480 of that depth
        {800, 600, 16, 1, 800},   {1024, 768, 15, 1, 640}, {800, 600, 24, 0, 0}, // no format of that depth
    };
    for (const Case &c : cases) {
        EXPECT_EQ(display->FindMode(c.w, c.h, c.bits, -1) & 0xFFFF, c.index) << c.w << "x" << c.h << "x" << c.bits;
        if (c.index) {
            // SetMode gets only the number, and number 1 exists in all three lists, so the depth
            // comes from the FindMode call just before it.
            ASSERT_EQ(display->SetMode(c.index), 0);
            EXPECT_EQ(g_sys.display->width, c.width);
        }
    }
    // A number past the list fails instead of reading an unfilled mode.
    EXPECT_EQ(display->FindMode(800, 600, 32, -1) & 0xFFFF, 3u);
    // The list for 32 bits has five modes, so 6 is the first number beyond it. The search above is
    // repeated because the last case looked for 24 bits and found nothing.
    EXPECT_NE(display->SetMode(6), 0);
    EXPECT_NE(display->SetMode(0), 0);
}

TEST_F(D3d9StandIn, DepthFormatsAreProbedInOrderAndStepDown)
{
    struct Case {
        u8 depth, stencil;
        std::set<D3DFORMAT> offered;
        D3DFORMAT chosen;
    } cases[] = {
        {32, 8, {D3DFMT_D16, D3DFMT_D24S8}, D3DFMT_D24S8}, // 32 with stencil fits nothing: 24
        {16, 0, {D3DFMT_D16, D3DFMT_D24X8}, D3DFMT_D16},
        {24, 8, {D3DFMT_D16}, D3DFMT_D16}, // down to 16 without stencil
        {32, 0, {D3DFMT_D32}, D3DFMT_D32},
    };
    // The requested bits are globals that the plug-in reads, so they are set before the display
    // opens. Closing it at the end of each round lets the next one start over.
    for (const Case &c : cases) {
        standIn.depthFormats = c.offered;
        standIn.attempts.clear();
        standIn.depthChecks.clear();
        g_renderState.viewport.depthBits = c.depth;
        g_renderState.viewport.stencilBits = c.stencil;
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_EQ(createWindowed(RENDER_FLAG_DEPTH), 0);
        ASSERT_FALSE(standIn.attempts.empty());
        // The first attempt already carries the result, because the formats are probed before a
        // device is asked for.
        EXPECT_EQ(standIn.attempts[0].depth, c.chosen) << (int)c.depth << "/" << (int)c.stencil;
        display->CloseDisplay();
    }
    // The probe's order for 32 bits with 8 stencil bits refused at every
    // step: nothing fits 32 with stencil; at 24 with 8 only D24S8; at 16
    // with 8 again D24S8; at 16 without stencil every format of at least 16
    // bits in the table's order; then the creation's own check of what is left.
    standIn.depthFormats = {};
    standIn.depthChecks.clear();
    g_renderState.viewport.depthBits = 32;
    g_renderState.viewport.stencilBits = 8;
    ASSERT_NO_FATAL_FAILURE(open());
    createWindowed(RENDER_FLAG_DEPTH);
    // The first entry belongs to 24 bits with 8 of stencil, the second to 16 with 8, and the other
    // five to 16 without stencil. Later checks may follow, so only this beginning is compared.
    const std::vector<D3DFORMAT> order = {D3DFMT_D24S8, D3DFMT_D24S8,   D3DFMT_D16, D3DFMT_D24X8,
                                          D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
    ASSERT_GE(standIn.depthChecks.size(), order.size());
    for (size_t i = 0; i < order.size(); i++)
        EXPECT_EQ(standIn.depthChecks[i], order[i]) << i;
}

TEST_F(D3d9StandIn, RefusedVertexProcessingStepsDownToTheReferenceDevice)
{
    standIn.depthFormats = {D3DFMT_D16};
    standIn.refuseProcessing =
        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(createWindowed(RENDER_FLAG_EXTENSIONS), 0);
    // Only these bits are compared, so other creation flags the plug-in may pass do not matter.
    const DWORD vp = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING |
                     D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    const std::vector<std::pair<D3DDEVTYPE, DWORD>> expected = {
        {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
        {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING},
        {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    };
    // Fatal on purpose: the loop below indexes attempts by the expected length.
    ASSERT_EQ(standIn.attempts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(standIn.attempts[i].type, expected[i].first) << i;
        EXPECT_EQ(standIn.attempts[i].behaviour & vp, expected[i].second) << i;
    }
    display->CloseDisplay();

    standIn.refuseReference = true;
    standIn.attempts.clear();
    ASSERT_NO_FATAL_FAILURE(open());
    // With the reference device refused too, no step is left and surface creation reports -41. The
    // last attempt shows that the ladder was followed to its end.
    EXPECT_EQ(createWindowed(0), -41);
    EXPECT_EQ(standIn.attempts.back().type, D3DDEVTYPE_REF);
}

TEST_F(D3d9StandIn, MultisampleStepsDownToWhatBothBuffersTake)
{
    standIn.depthFormats = {D3DFMT_D16};
    standIn.samples = {2};
    ASSERT_NO_FATAL_FAILURE(open());
    // Eight samples are requested but only two are offered. createWindowed is not used here
    // because it would overwrite modeFlags without the multisample flag.
    g_sys.display->samples = 8;
    driver->flags |= RENDER_FLAG_DEPTH;
    g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP | DISPLAY_MODE_MULTISAMPLE;
    display->FindMode(160, 120, 32, -1);
    ASSERT_EQ(display->SetMode(1), 0);
    ASSERT_EQ(display->CreateSurfaces(1), 0);
    ASSERT_FALSE(standIn.attempts.empty());
    EXPECT_EQ(standIn.attempts[0].samples, D3DMULTISAMPLE_2_SAMPLES);
}

// Counting wrappers put into a copy of the real device's method table.
int s_stageStates, s_samplerStates;
// A COM method seen as a plain function takes the object as its first argument, so these types can
// be called straight from the method table.
typedef HRESULT(STDMETHODCALLTYPE *StageFn)(IDirect3DDevice9 *, DWORD, D3DTEXTURESTAGESTATETYPE, DWORD);
typedef HRESULT(STDMETHODCALLTYPE *SamplerFn)(IDirect3DDevice9 *, DWORD, D3DSAMPLERSTATETYPE, DWORD);
StageFn s_realStage;
SamplerFn s_realSampler;
// Counts and then forwards, so the device still changes state and the plug-in sees the real
// result.
HRESULT STDMETHODCALLTYPE countStage(IDirect3DDevice9 *d, DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD v)
{
    s_stageStates++;
    return s_realStage(d, s, t, v);
}
HRESULT STDMETHODCALLTYPE countSampler(IDirect3DDevice9 *d, DWORD s, D3DSAMPLERSTATETYPE t, DWORD v)
{
    s_samplerStates++;
    return s_realSampler(d, s, t, v);
}

TEST_F(D3d9StandIn, TheBackgroundStageIsSetOnceAndThenServedFromTheCaches)
{
    standIn.depthFormats = {D3DFMT_D16};
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(createWindowed(0), 0);
    IDirect3DDevice9 *dev = nullptr;
    // The test needs the very device the plug-in draws with, since replacing the table of another
    // object would count nothing.
    ASSERT_EQ(driver->Control(1, (i32)(intptr_t)&dev), 8);
    ASSERT_NE(dev, nullptr);
    Image picture{};
    picture.width = picture.height = 4;
    picture.bitsPerPixel = 32;
    TextureRecord background{};
    ASSERT_EQ(driver->CreateTexture(&background, &picture, 0), 0);

    void **table = *(void ***)dev;
    // Room for all 119 methods of IDirect3DDevice9: the device uses this copy for every call until
    // the table is put back, so a shorter one would send later methods astray.
    void *copy[119];
    memcpy(copy, table, sizeof copy);
    // Slots 67 and 69 are SetTextureStageState and SetSamplerState. The originals are saved first
    // because the wrappers call them.
    s_realStage = (StageFn)table[67];
    s_realSampler = (SamplerFn)table[69];
    copy[67] = (void *)countStage;
    copy[69] = (void *)countSampler;
    *(void ***)dev = copy;

    // The copy lives on this function's stack. Only EXPECT checks follow until the real table
    // returns, so no failed check can leave the device pointing at a dead array.
    driver->BeginScene();
    // Reset after BeginScene, so that only what Clear sets is counted.
    s_stageStates = s_samplerStates = 0;
    driver->Clear(nullptr, 1.0f, &background, 0);
    EXPECT_GT(s_stageStates, 0);
    EXPECT_EQ(s_samplerStates, 6); // min, mag, mip filters, two addresses, LOD bias
    s_stageStates = s_samplerStates = 0;
    // The same background in the same scene: all its states match the cached ones, so neither
    // setter is reached.
    driver->Clear(nullptr, 1.0f, &background, 0);
    EXPECT_EQ(s_stageStates, 0);
    EXPECT_EQ(s_samplerStates, 0);
    driver->EndScene();
    // The caches are forgotten at the next scene.
    driver->BeginScene();
    s_samplerStates = 0;
    driver->Clear(nullptr, 1.0f, &background, 0);
    EXPECT_EQ(s_samplerStates, 6);
    driver->EndScene();

    *(void ***)dev = table;
    driver->ReleaseTexture(&background);
}

TEST_F(D3d9StandIn, TheTextureFormatProbeStepsUpThenMakesASecondPass)
{
    standIn.depthFormats = {D3DFMT_D16};
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(createWindowed(0), 0);
    const D3DFORMAT X = D3DFMT_X8R8G8B8, A = D3DFMT_A8R8G8B8, R = D3DFMT_R5G6B5;
    // The first pass climbs from the starting depth to A; the second goes X, R, X, A. With all
    // refused, 16 bits asks R, X, A and then X, R, X, A, while 24 bits skips the leading R. At 32
    // bits the first pass is A alone.
    struct Case {
        i32 bits;
        u32 quality;
        std::set<D3DFORMAT> refused;
        std::vector<D3DFORMAT> order;
        D3DFORMAT chosen; // D3DFMT_UNKNOWN: refused
    } cases[] = {
        {24, 1, {}, {X}, X},
        {24, 0, {}, {R}, R},           // lowest quality starts 24 bits at 16
        {32, 1, {A, X}, {A, X, R}, R}, // 8 is tried as 24, then 16
        {24, 1, {A, X, R}, {X, A, X, R, X, A}, D3DFMT_UNKNOWN},
        {16, 1, {A, X, R}, {R, X, A, X, R, X, A}, D3DFMT_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, quality " << c.quality);
        standIn.refusedTextures = c.refused;
        standIn.textureChecks.clear();
        g_renderState.textureQuality = c.quality;
        Image img{};
        img.width = img.height = 8;
        img.bitsPerPixel = c.bits;
        // Recognizable starting values: after a refusal the width must still be 1 and the handle
        // 0, showing that the record was left alone.
        TextureRecord r = {1, 2, 0};
        const i32 result = driver->CreateTexture(&r, &img, 0);
        EXPECT_EQ(standIn.textureChecks, c.order);
        if (c.chosen == D3DFMT_UNKNOWN) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(r.width, 1);
            EXPECT_EQ(r.handle, 0u);
            // No texture was made, so there is nothing to inspect or release.
            continue;
        }
        ASSERT_EQ(result, 0);
        D3DSURFACE_DESC desc;
        // The handle is the address of a place that holds the texture pointer, not the pointer
        // itself, hence the extra dereference.
        ASSERT_EQ((*(IDirect3DTexture9 **)(uintptr_t)r.handle)->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.chosen);
        driver->ReleaseTexture(&r);
    }
}

} // namespace
