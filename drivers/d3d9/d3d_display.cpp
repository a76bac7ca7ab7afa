// The Direct3D 9 plug-in's display half: mode lists and mode choice, the
// present parameters, device creation with its fall-backs, presentation with
// recovery of a lost device, window events and the display queries.
#include "d3d_driver.h"
#include "image.h"
#include "memory_interface.h"

#include <string.h>

namespace {

struct FormatBits {
    D3DFORMAT format;
    i32 bits;
};

// Both lookups walk this table from the top and stop at the entry whose bits are 0, so that entry
// must stay last. Order decides ties: 32 bits gives D3DFMT_X8R8G8B8 and 15 gives D3DFMT_X1R5G5B5,
// because each stands before its alpha twin.
const FormatBits kFormats[] = {
    {D3DFMT_X1R5G5B5, 15}, {D3DFMT_R5G6B5, 16},      {D3DFMT_X8R8G8B8, 32}, {D3DFMT_A8R8G8B8, 32},
    {D3DFMT_A1R5G5B5, 15}, {D3DFMT_A2R10G10B10, 40}, {D3DFMT_UNKNOWN, 0},
};

// The formats a mode list covers, in the order they are listed.
const D3DFORMAT kModeFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};

i32 desktopBits(void)
{
    HDC dc = GetDC(g_d3d.window);
    const i32 bits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(g_d3d.window, dc);
    return bits;
}

bool windowed(void) { return g_d3d.display->modeFlags & DISPLAY_MODE_WINDOWED; }

// Whether the adapter takes a depth format with the back-buffer format.
bool depthAccepted(D3DFORMAT depth)
{
    IDirect3D9 *d3d = g_d3d.d3d;
    const D3DFORMAT back = g_d3d.present.BackBufferFormat;
    // Two questions are asked: whether the format can be a depth surface at all, and whether it
    // pairs with a render target of the back-buffer format. The present parameters must therefore
    // hold their back-buffer format before any depth format is chosen.
    return SUCCEEDED(d3d->CheckDeviceFormat(g_d3d.adapter, g_d3d.deviceType, back, D3DUSAGE_DEPTHSTENCIL,
                                            D3DRTYPE_SURFACE, depth)) &&
           SUCCEEDED(d3d->CheckDepthStencilMatch(g_d3d.adapter, g_d3d.deviceType, back, back, depth));
}

void chooseDepthFormat(void)
{
    D3DPRESENT_PARAMETERS &pp = g_d3d.present;
    if (!pp.EnableAutoDepthStencil)
        return;
    // Without a render state there is no viewport to state a wish, so 16 bits of depth and no
    // stencil are asked for.
    i32 d = g_d3d.render ? g_d3d.render->viewport.depthBits : 16;
    i32 s = g_d3d.render ? g_d3d.render->viewport.stencilBits : 0;
    if (d3d_renderDriver.flags & D3D_FLAG_LOCKABLE_DEPTH) {
        pp.AutoDepthStencilFormat = d <= 16 ? D3DFMT_D16_LOCKABLE : D3DFMT_D32F_LOCKABLE;
        return;
    }
    // Step down: 32 -> 24 -> 16, then 16 without stencil.
    while (!d3d_ChooseDepthFormat(&d, &s)) {
        if (d == 32)
            d = 24;
        else if (d == 24)
            d = 16;
        else if (d == 16 && s != 0)
            s = 0;
        else
            break;
    }
}

// The highest sample type at or below the one asked that both the back
// buffer and the depth format take; 0 when none.
void chooseMultisample(void)
{
    D3DPRESENT_PARAMETERS &pp = g_d3d.present;
    if (pp.MultiSampleType == D3DMULTISAMPLE_NONE)
        return;
    // A request of 1 starts the search at 2. A request of 4 tries 4, 3, 2 and 1 in turn.
    i32 type = pp.MultiSampleType == 1 ? 2 : pp.MultiSampleType;
    // The field is cleared first, so that running out of types leaves multisampling off.
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    for (; type >= 1; type--) {
        const D3DMULTISAMPLE_TYPE t = (D3DMULTISAMPLE_TYPE)type;
        // The depth surface must take the same sample type as the back buffer, so
        // AutoDepthStencilFormat has to be settled before this runs. Both callers call
        // chooseDepthFormat first.
        if (SUCCEEDED(g_d3d.d3d->CheckDeviceMultiSampleType(g_d3d.adapter, g_d3d.deviceType, pp.BackBufferFormat,
                                                            pp.Windowed, t, &g_d3d.qualityLevels[0])) &&
            (!pp.EnableAutoDepthStencil ||
             SUCCEEDED(g_d3d.d3d->CheckDeviceMultiSampleType(g_d3d.adapter, g_d3d.deviceType, pp.AutoDepthStencilFormat,
                                                             pp.Windowed, t, &g_d3d.qualityLevels[1])))) {
            pp.MultiSampleType = t;
            return;
        }
    }
}

void fillPresentParameters(void)
{
    DisplayState *d = g_d3d.display;
    D3DPRESENT_PARAMETERS &pp = g_d3d.present;
    // Everything starts from zero, including the depth format and the full-screen refresh rate.
    // Direct3D requires that rate to be 0 in a window, which is why it is set only for full
    // screen.
    memset(&pp, 0, sizeof pp);
    // The size comes from the shared back size, which d3d_FindMode, d3d_SetMode and
    // d3d_WindowEvent update. A new size reaches the device only when these parameters are filled
    // again and used for a reset or a creation.
    pp.BackBufferWidth = (UINT)g_d3d.backWidth;
    pp.BackBufferHeight = (UINT)g_d3d.backHeight;
    pp.BackBufferFormat = g_d3d.desktop.Format;
    pp.BackBufferCount = 1;
    // Direct3D allows multisampling only with the discard swap effect. The back buffer's contents
    // are undefined after a present, so a frame can't build on the one before.
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    pp.hDeviceWindow = g_d3d.window;
    pp.Windowed = windowed();
    pp.MultiSampleType =
        (d->modeFlags & DISPLAY_MODE_MULTISAMPLE) ? (D3DMULTISAMPLE_TYPE)d->samples : D3DMULTISAMPLE_NONE;
    if (!pp.Windowed)
        pp.FullScreen_RefreshRateInHz = g_d3d.chosenRefresh;
    // An interval the device doesn't offer is an invalid parameter, so the capabilities are
    // consulted first. The fallback 0 is the default interval, which still waits for the retrace,
    // much as interval one does.
    const DWORD offered = g_d3d.caps.PresentationIntervals;
    if (d->modeFlags & DISPLAY_MODE_VSYNC)
        pp.PresentationInterval = (offered & D3DPRESENT_INTERVAL_ONE) ? D3DPRESENT_INTERVAL_ONE : 0;
    else
        pp.PresentationInterval = (offered & D3DPRESENT_INTERVAL_IMMEDIATE) ? D3DPRESENT_INTERVAL_IMMEDIATE : 0;
    pp.EnableAutoDepthStencil = (d3d_renderDriver.flags & 0xe) != 0;
}

} // namespace

D3DFORMAT d3d_FormatForBits(i32 bits)
{
    // A negative count stands for the desktop's depth. A depth without an entry, such as 24, falls
    // through the table to D3DFMT_X4R4G4B4.
    if (bits < 0)
        bits = desktopBits();
    for (const FormatBits *f = kFormats; f->bits; f++)
        if (f->bits == bits)
            return f->format;
    return D3DFMT_X4R4G4B4;
}

i32 d3d_BitsForFormat(D3DFORMAT format)
{
    for (const FormatBits *f = kFormats; f->bits; f++)
        if (f->format == format)
            return f->bits;
    return 0;
}

// The first candidate the adapter takes, from the smallest depth up; the
// wanted sizes become the chosen format's.
bool d3d_ChooseDepthFormat(i32 *depthBits, i32 *stencilBits)
{
    struct Candidate {
        i32 maxDepth, maxStencil;
        bool noStencil;
        D3DFORMAT format;
        i32 depth, stencil;
    };
    static const Candidate kCandidates[] = {
        {16, 0, true, D3DFMT_D16, 16, 0},    {15, 1, false, D3DFMT_D15S1, 15, 1},   {24, 0, true, D3DFMT_D24X8, 24, 0},
        {24, 8, false, D3DFMT_D24S8, 24, 8}, {24, 4, false, D3DFMT_D24X4S4, 24, 4}, {32, 0, true, D3DFMT_D32, 32, 0},
    };
    // The request is copied before the search because the outputs overwrite it on success. Asking
    // for 16/1 skips D16 for its lack of stencil and D15S1 for its depth, then takes D24S8 if the
    // adapter accepts it, so the caller gets 24/8 back. On failure both values stay as they were,
    // which chooseDepthFormat's step down relies on.
    const i32 d = *depthBits, s = *stencilBits;
    for (const Candidate &c : kCandidates) {
        // A candidate is passed over when it is too shallow or has too little stencil. A format
        // without stencil serves only a request for none, while one with stencil may also serve a
        // request for 0.
        if (d > c.maxDepth || (c.noStencil ? s != 0 : s > c.maxStencil))
            continue;
        if (depthAccepted(c.format)) {
            g_d3d.present.AutoDepthStencilFormat = c.format;
            g_d3d.depthBits = *depthBits = c.depth;
            g_d3d.stencilBits = *stencilBits = c.stencil;
            return true;
        }
    }
    return false;
}

i32 ORQ_CALL d3d_OpenDisplay(OrqWindow window, i32 adapter)
{
    g_d3d.adapter = (UINT)adapter;
    g_d3d.window = (HWND)window;
    if (!window)
        return -1;
    // DISPLAY_INFO_WINDOW_RECT hands out this pointer, so its reader sees the live rectangle,
    // including what d3d_CreateSurfaces writes to it later.
    g_d3d.savedRectPointer = &g_d3d.savedRect;
    // A host that loads only the display half never calls Open.
    if (!g_d3d.d3d)
        d3d_OpenDirect3D();
    d3d_WriteSwapMarker();
    return 0;
}

DisplayMode *ORQ_CALL d3d_EnumModes(i32 bits)
{
    IDirect3D9 *d3d = g_d3d.d3d;
    if (!d3d || !g_d3d.context)
        return nullptr;
    // The first pass counts and the second fills, with the same filter on bits, where -1 lists all
    // three formats. The extra record holds the end mark, a bitsPerPixel of 0.
    u32 count = 0;
    for (D3DFORMAT f : kModeFormats)
        if (bits == -1 || d3d_BitsForFormat(f) == bits)
            count += d3d->GetAdapterModeCount(g_d3d.adapter, f);
    DisplayMode *list = (DisplayMode *)g_d3d.context->memory->Alloc((count + 1) * sizeof(DisplayMode));
    if (!list)
        return nullptr;
    u32 n = 0;
    for (D3DFORMAT f : kModeFormats) {
        if (bits != -1 && d3d_BitsForFormat(f) != bits)
            continue;
        const UINT modes = d3d->GetAdapterModeCount(g_d3d.adapter, f);
        // The bound on n keeps the fill inside the allocation even if the adapter reports more
        // modes now than it did in the first pass. Modes that fail to enumerate are skipped
        // without leaving a gap.
        for (UINT i = 0; i < modes && n < count; i++) {
            D3DDISPLAYMODE m;
            if (FAILED(d3d->EnumAdapterModes(g_d3d.adapter, f, i, &m)))
                continue;
            // The index counts from 0 within one format and starts again for the next, so it
            // identifies a mode only together with bitsPerPixel.
            list[n].index = (u16)i;
            list[n].width = (u16)m.Width;
            list[n].height = (u16)m.Height;
            list[n].bitsPerPixel = (u8)d3d_BitsForFormat(f);
            list[n].refreshRate = (u8)m.RefreshRate;
            n++;
        }
    }
    list[n].bitsPerPixel = 0;
    return list;
}

u32 ORQ_CALL d3d_FindMode(i32 width, i32 height, i32 bits, i32)
{
    // A window needs no adapter mode: the wanted size is taken as it is, the depth is the
    // desktop's, and the answer is a fixed 1.
    if (windowed()) {
        g_d3d.backWidth = width;
        g_d3d.backHeight = height;
        g_d3d.chosenBits = desktopBits();
        return 1;
    }
    IDirect3D9 *d3d = g_d3d.d3d;
    if (!d3d)
        return 0;
    const D3DFORMAT format = d3d_FormatForBits(bits);
    const UINT n = d3d->GetAdapterModeCount(g_d3d.adapter, format);
    if (n == 0)
        return 0;
    g_d3d.chosenRefresh = 0;
    u32 chosen = 0;
    bool exact = false;
    // Mode numbers start at 1, so that 0 can mean no mode; d3d_SetMode takes the 1 off again.
    for (UINT i = 1; i <= n; i++) {
        D3DDISPLAYMODE m;
        if (FAILED(d3d->EnumAdapterModes(g_d3d.adapter, format, i - 1, &m)))
            continue;
        const bool asked = (i32)m.Width == width && (i32)m.Height == height;
        // A mode of the asked size beats the 640x480 fallback, and among those of the asked size
        // the highest refresh rate wins. Asking 1024x768 of a list with 640x480 at 60, 1024x768 at
        // 60 and 1024x768 at 75 chooses 1, then 2, then 3. Once an exact match is found, the
        // fallback is no longer considered.
        if (asked ? (!exact || m.RefreshRate > g_d3d.chosenRefresh) : (!exact && m.Width == 640 && m.Height == 480)) {
            chosen = i;
            exact = asked;
            g_d3d.backWidth = (i32)m.Width;
            g_d3d.backHeight = (i32)m.Height;
            g_d3d.chosenRefresh = m.RefreshRate;
            g_d3d.chosenBits = d3d_BitsForFormat(m.Format ? m.Format : format);
        }
    }
    return chosen;
}

i32 ORQ_CALL d3d_SetMode(u32 number)
{
    DisplayState *d = g_d3d.display;
    i32 width = g_d3d.backWidth, height = g_d3d.backHeight;
    const u16 index = (u16)number;
    if (windowed()) {
        // After a loss the display's own size replaces the stored back size, so the recreated back
        // buffer matches the display again.
        if (d->runtimeFlags & DISPLAY_RUN_LOST) {
            g_d3d.backWidth = width = d->width;
            g_d3d.backHeight = height = d->height;
        }
    } else {
        // Only a mode the adapter lists: a number past the list (or 0) would
        // leave the mode record unfilled.
        const D3DFORMAT format = d3d_FormatForBits(g_d3d.chosenBits);
        D3DDISPLAYMODE m;
        if (!g_d3d.d3d || index == 0 || index > g_d3d.d3d->GetAdapterModeCount(g_d3d.adapter, format) ||
            FAILED(g_d3d.d3d->EnumAdapterModes(g_d3d.adapter, format, index - 1u, &m)))
            return -1;
        width = (i32)m.Width;
        height = (i32)m.Height;
        g_d3d.chosenBits = d3d_BitsForFormat(m.Format ? m.Format : format);
    }
    if (g_d3d.render)
        rdc_SetupViewport(&g_d3d.render->viewport, d, width, height, g_d3d.chosenBits);
    else
        rdc_SetupBitmap(d, width, height, g_d3d.chosenBits);
    d->modeNumber = number;
    if (windowed()) {
        g_d3d.context->inputFlags |= INPUT_WINDOWED;
        if (!(d3d_displayDriver.driverFlags & DISPLAY_DRIVER_KEEP_WINDOW))
            rdc_PlaceWindow(g_d3d.window, &g_d3d.savedRect, width, height, false,
                            (d->modeFlags & DISPLAY_MODE_RESIZABLE) != 0);
    } else {
        g_d3d.context->inputFlags &= ~(u32)INPUT_WINDOWED;
    }
    return 0;
}

// Hardware vertex processing steps down pure -> plain -> mixed -> software,
// then the reference device; the reference device failing ends it.
i32 d3d_CreateDevice(void)
{
    if (g_d3d.device) {
        g_d3d.device->Release();
        g_d3d.device = nullptr;
    }
    const u32 flags = d3d_renderDriver.flags;
    const u32 system = g_d3d.context ? g_d3d.context->flags : 0;
    // The device type is settled before the depth and multisample choices below, because their
    // adapter checks ask about this type.
    g_d3d.deviceType = (flags & RENDER_FLAG_SOFTWARE) ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
    DWORD processing =
        g_d3d.deviceType == D3DDEVTYPE_REF ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
    DWORD extra = 0;
    if (system & SYS_MULTITHREADED)
        extra |= D3DCREATE_MULTITHREADED;
    if (system & SYS_PRESERVE_FPU)
        extra |= D3DCREATE_FPU_PRESERVE;
    bool pure = g_d3d.deviceType == D3DDEVTYPE_HAL && (flags & D3D_FLAG_PURE_DEVICE);
    chooseDepthFormat();
    chooseMultisample();
    D3DPRESENT_PARAMETERS &pp = g_d3d.present;
    for (;;) {
        // This runs on every round because the device type may have dropped to the reference
        // device since the depth format was chosen. It also replaces a depth format that the
        // search left unset.
        if (pp.EnableAutoDepthStencil &&
            FAILED(g_d3d.d3d->CheckDeviceFormat(g_d3d.adapter, g_d3d.deviceType, pp.BackBufferFormat,
                                                D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, pp.AutoDepthStencilFormat)))
            pp.AutoDepthStencilFormat = (flags & RENDER_FLAG_STENCIL) ? D3DFMT_D15S1 : D3DFMT_D16;
        g_d3d.d3d->CheckDeviceType(g_d3d.adapter, g_d3d.deviceType, pp.BackBufferFormat, pp.BackBufferFormat,
                                   pp.Windowed);
        g_d3d.behaviour = processing | extra | (pure ? D3DCREATE_PUREDEVICE : 0);
        // CreateDevice writes the values it settled on back into its argument. Each attempt gets a
        // copy, so the next round, later resets and the size check in d3d_WindowEvent work from
        // the request itself.
        D3DPRESENT_PARAMETERS attempt = pp;
        if (SUCCEEDED(g_d3d.d3d->CreateDevice(g_d3d.adapter, g_d3d.deviceType, g_d3d.window, g_d3d.behaviour, &attempt,
                                              &g_d3d.device)) &&
            g_d3d.device)
            break;
        g_d3d.device = nullptr;
        if (g_d3d.deviceType == D3DDEVTYPE_REF)
            return D3D_ERR_CREATE;
        // Pure goes first because Direct3D allows a pure device only with hardware vertex
        // processing. A pure request can thus take five attempts: pure hardware, hardware, mixed,
        // software and the reference device, which keeps software processing.
        if (pure)
            pure = false;
        else if (processing == D3DCREATE_HARDWARE_VERTEXPROCESSING)
            processing = D3DCREATE_MIXED_VERTEXPROCESSING;
        else if (processing == D3DCREATE_MIXED_VERTEXPROCESSING)
            processing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        else
            g_d3d.deviceType = D3DDEVTYPE_REF;
    }
    if (!g_d3d.device)
        return D3D_ERR_NO_DEVICE;
    // These are the created device's own capabilities; the next fillPresentParameters reads its
    // present intervals from them.
    if (FAILED(g_d3d.device->GetDeviceCaps(&g_d3d.caps)))
        return D3D_ERR_CAPS;
    return 0;
}

bool d3d_ResetDevice(D3DPRESENT_PARAMETERS *parameters)
{
    // Reset fails while any default-pool object lives: the dynamic buffers,
    // the font and everything the reset hooks hold go first.
    d3d_ReleaseFont();
    d3d_ReleaseDeviceObjects();
    // Reset may alter its argument as CreateDevice does, so the stored parameters are shielded by
    // a copy. After a success the caller must call d3d_CreateDeviceObjects, since what was
    // released above doesn't come back by itself.
    D3DPRESENT_PARAMETERS attempt = *parameters;
    return SUCCEEDED(g_d3d.device->Reset(&attempt));
}

i32 ORQ_CALL d3d_CreateSurfaces(i32)
{
    DisplayState *d = g_d3d.display;
    if (!g_d3d.d3d)
        return D3D_ERR_NO_DEVICE;
    fillPresentParameters();
    bool made = false;
    // An existing device is reset first, and only a failed reset leads to a new device. The
    // formats are chosen here because refilling the parameters erased them; d3d_CreateDevice makes
    // the same choices for itself.
    if (g_d3d.device) {
        chooseDepthFormat();
        chooseMultisample();
        made = d3d_ResetDevice(&g_d3d.present);
        if (!made) {
            g_d3d.device->Release();
            g_d3d.device = nullptr;
        }
    }
    if (!made) {
        const i32 code = d3d_CreateDevice();
        if (code != 0)
            return code;
    }
    if (g_d3d.render) {
        Viewport &v = g_d3d.render->viewport;
        v.x0 = (float)d->clipX0;
        v.y0 = (float)d->clipY0;
        v.x1 = (float)d->clipX1;
        v.y1 = (float)d->clipY1;
    }
    // A window has no refresh rate of its own to report, so a fixed 70 is stored.
    d->refreshRate = windowed() ? 70 : (u8)g_d3d.chosenRefresh;
    d3d_CreateDeviceObjects();
    d3d_InstallPrimitives(d);
    if (!(d3d_displayDriver.driverFlags & DISPLAY_DRIVER_KEEP_WINDOW)) {
        // Recovery from a loss neither saves the window's rectangle again nor shows the window
        // anew. The lost flag is cleared further down, so this test must stay ahead of that.
        if (!(d->runtimeFlags & DISPLAY_RUN_LOST)) {
            if (windowed())
                rdc_GetClientScreenRect(g_d3d.window, &g_d3d.savedRect);
            ShowWindow(g_d3d.window, SW_SHOWNORMAL);
        }
        SetForegroundWindow(g_d3d.window);
        SetFocus(g_d3d.window);
    }
    d->runtimeFlags &= ~(u32)(DISPLAY_RUN_LOST | DISPLAY_RUN_SURFACES_NEW);
    // There is no pixel address until d3d_Lock supplies one.
    d->pixels = nullptr;
    d->surfaceReady = 1;
    return 0;
}

// The device lives on until CloseDisplay; only the ready mark ends here.
void ORQ_CALL d3d_ReleaseSurfaces(void)
{
    if (g_d3d.display)
        g_d3d.display->surfaceReady = 0;
}

void d3d_PresentFrame(void)
{
    IDirect3DDevice9 *dev = g_d3d.device;
    if (!dev)
        return;
    // Only a lost device goes on to recovery; other results end the frame here.
    if (dev->Present(nullptr, nullptr, g_d3d.window, nullptr) != D3DERR_DEVICELOST)
        return;
    const HRESULT level = dev->TestCooperativeLevel();
    if (level != D3DERR_DEVICELOST && level != D3DERR_DEVICENOTRESET)
        return;
    // A reset that fails leaves the device for the next attempt.
    if (!d3d_ResetDevice(&g_d3d.present))
        return;
    DisplayState *d = g_d3d.display;
    g_d3d.backWidth = d->width;
    g_d3d.backHeight = d->height;
    // Here the clip rectangle is restored from the viewport, the reverse of d3d_CreateSurfaces,
    // which loads the viewport from the clip rectangle.
    if (g_d3d.render) {
        const Viewport &v = g_d3d.render->viewport;
        d->clipX0 = (i32)v.x0;
        d->clipY0 = (i32)v.y0;
        d->clipX1 = (i32)v.x1;
        d->clipY1 = (i32)v.y1;
    }
    d3d_CreateDeviceObjects();
}

void ORQ_CALL d3d_Flip(void) { d3d_PresentFrame(); }

void ORQ_CALL d3d_WaitRetrace(void)
{
    D3DRASTER_STATUS status;
    if (g_d3d.device)
        g_d3d.device->GetRasterStatus(0, &status);
}

i32 ORQ_CALL d3d_WindowEvent(i32 kind, i32 width, i32 height)
{
    if (kind != DISPLAY_EVENT_RESIZE || !g_d3d.device || width <= 0 || height <= 0)
        return 0;
    // The comparison is with the size last put in the present parameters, not with backWidth.
    // Until d3d_CreateSurfaces refills them, a repeated event with the same new size gives -1
    // again.
    if ((UINT)width == g_d3d.present.BackBufferWidth && (UINT)height == g_d3d.present.BackBufferHeight)
        return 0;
    g_d3d.backWidth = width;
    g_d3d.backHeight = height;
    if (g_d3d.render)
        rdc_SetupViewport(&g_d3d.render->viewport, g_d3d.display, width, height, g_d3d.chosenBits);
    return -1;
}

i32 ORQ_CALL d3d_CloseDisplay(void)
{
    // Objects made from the device go before Direct3D itself is released, since they hold
    // references to the device.
    d3d_ReleaseFont();
    d3d_ReleaseDeviceObjects();
    d3d_ReleaseDirect3D();
    g_d3d.window = nullptr;
    if (g_d3d.display)
        g_d3d.display->surfaceReady = 0;
    return 0;
}

// A back buffer that refuses the lock gives 0 and leaves the state unlocked.
intptr_t ORQ_CALL d3d_Lock(void)
{
    DisplayState *d = g_d3d.display;
    // One lock is held at a time: a second call gives 0 and leaves the first in force.
    if (!g_d3d.device || g_d3d.lockedSurface)
        return 0;
    IDirect3DSurface9 *surface = nullptr;
    if (FAILED(g_d3d.device->GetRenderTarget(0, &surface)) || !surface)
        return 0;
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, 0)) || !locked.pBits) {
        surface->Release();
        return 0;
    }
    // The reference from GetRenderTarget is kept until d3d_Unlock, which needs the same surface to
    // unlock and then releases it.
    g_d3d.lockedSurface = surface;
    d->pixels = (u8 *)locked.pBits;
    d->pitch = locked.Pitch;
    d->runtimeFlags |= DISPLAY_RUN_LOCKED;
    return (intptr_t)locked.pBits;
}

void ORQ_CALL d3d_Unlock(void)
{
    DisplayState *d = g_d3d.display;
    if (g_d3d.lockedSurface) {
        g_d3d.lockedSurface->UnlockRect();
        g_d3d.lockedSurface->Release();
        g_d3d.lockedSurface = nullptr;
        d->pixels = nullptr;
    }
    d->runtimeFlags &= ~(u32)DISPLAY_RUN_LOCKED;
}

namespace {

// The finished frame into the image: the back buffer is copied through a
// system-memory surface (on this platform the front buffer of a window
// reads back black), row by row at the surface pitch into 24-bit rows,
// never more than the image or the surface holds. 0 on success.
i32 grab(Image *image)
{
    IDirect3DDevice9 *dev = g_d3d.device;
    if (!dev || !image || !image->pixels)
        return -1;
    IDirect3DSurface9 *target = nullptr;
    if (FAILED(dev->GetRenderTarget(0, &target)) || !target)
        return -1;
    D3DSURFACE_DESC desc;
    IDirect3DSurface9 *copy = nullptr;
    i32 result = -1;
    // GetRenderTargetData copies only into a system-memory surface of the same size and format, so
    // the copy is made from the target's own description. A failure at any step leaves the result
    // at -1 and still reaches the releases below.
    if (SUCCEEDED(target->GetDesc(&desc)) &&
        SUCCEEDED(dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr)) &&
        copy && SUCCEEDED(dev->GetRenderTargetData(target, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            // The host's grab is a 24-bit block: the blue, green, red bytes.
            image->bitsPerPixel = 24;
            image->bytesPerRow = image->width * 3;
            // The buffer size limits the rows: a width of 640 gives 1920 bytes a row, so 921600
            // bytes hold 480 rows. A width of 0 gives no rows instead of a division by zero.
            const u32 rows = image->bytesPerRow ? image->size / image->bytesPerRow : 0;
            for (u32 y = 0; y < image->height && y < rows && y < desc.Height; y++) {
                // The source advances by the surface pitch, which may include padding beyond the
                // visible pixels.
                const u8 *src = (const u8 *)locked.pBits + (size_t)y * (size_t)locked.Pitch;
                u8 *dst = image->pixels + (size_t)y * image->bytesPerRow;
                for (u32 x = 0; x < image->width && x < desc.Width; x++)
                    memcpy(dst + (size_t)x * 3, src + (size_t)x * 4, 3);
            }
            copy->UnlockRect();
            result = 0;
        }
    }
    if (copy)
        copy->Release();
    target->Release();
    return result;
}

} // namespace

i32 ORQ_CALL d3d_GetInfo(u32 code, void *inOut)
{
    // What inOut points at depends on the code. Most cases write their answer straight into it,
    // while the device-context and grab requests first read a pointer out of it.
    switch (code) {
    case DISPLAY_INFO_WINDOW: *(HWND *)inOut = g_d3d.window; return 0;
    case DISPLAY_INFO_DC: {
        // A surface that refuses GetDC gives a null context, never a stale one.
        HDC *cell = *(HDC **)inOut;
        if (cell)
            *cell = nullptr;
        // One device context is out at a time. While its surface is held, a further request gets a
        // null context, until DISPLAY_INFO_RELEASE_DC gives the surface back.
        if (!g_d3d.device || g_d3d.dcSurface)
            return 0;
        IDirect3DSurface9 *surface = nullptr;
        if (FAILED(g_d3d.device->GetRenderTarget(0, &surface)) || !surface)
            return 0;
        HDC dc = nullptr;
        if (FAILED(surface->GetDC(&dc)) || !dc) {
            surface->Release();
            return 0;
        }
        g_d3d.dcSurface = surface;
        if (cell)
            *cell = dc;
        return 0;
    }
    case DISPLAY_INFO_WINDOW_RECT: *(RdcRect **)inOut = g_d3d.savedRectPointer; return 0;
    case DISPLAY_INFO_VIEWPORT_ORIGIN: *(i32 **)inOut = g_d3d.viewportOrigin; return 0;
    case DISPLAY_INFO_DESKTOP_BITS: *(i32 *)inOut = desktopBits(); return 1;
    case DISPLAY_INFO_GRAB: return grab(*(Image **)inOut);
    case DISPLAY_INFO_RELEASE_DC: {
        // Here inOut is the address of the context itself, one level of indirection less than in
        // DISPLAY_INFO_DC. It is set to null afterwards, whether or not a surface was held.
        HDC *dc = (HDC *)inOut;
        if (g_d3d.dcSurface) {
            if (*dc)
                g_d3d.dcSurface->ReleaseDC(*dc);
            g_d3d.dcSurface->Release();
            g_d3d.dcSurface = nullptr;
        }
        *dc = nullptr;
        return 1;
    }
    default: return 1;
    }
}
