// The application shell's overrides of WinApp.
#include "shell.h"
#include "audio_host.h"
#include "display_draw.h"
#include "display_host.h"
#include "image.h"
#include "material.h"
#include "render_loader.h"
#include "render_system.h"
#include "orq_log.h"
#include "system_context.h"
#include "texture.h"

#include <stdio.h>
#include <string.h>

Shell::Shell(OrqModule moduleInstance, const char *commandLine, i32 show)
    : WinApp(moduleInstance, commandLine, show)
{
}

void Shell::Delete(u32 flags)
{
    WinApp::Delete(flags);
}

void Shell::SetActive(bool isActive)
{
    shell_SetActive(this, isActive);
}

bool Shell::CreateMainWindow()
{
    return winapp_CreateWindow(this, SHELL_WINDOW_WIDTH, SHELL_WINDOW_HEIGHT);
}

void Shell::DestroyMainWindow()
{
    winapp_DestroyWindow(this);
}

i32 Shell::OnSize(u32 wParam, u32 lParam)
{
    return shell_OnSize(this, wParam, lParam);
}

i32 Shell::OnMove(u32 wParam, u32 lParam)
{
    return shell_OnMove(this, wParam, lParam);
}

void shell_Configure(Shell *)
{
    // Clearing the restart bit here ends a restart loop unless the run asks again.
    g_sys.flags = SYS_PRESERVE_FPU;
    g_sys.appName = "Halcyra";
    g_sys.appSignature = "application/x-vnd.Morvane-Halcyra";
    g_sys.makerName = "Morvane";
    g_sys.audioDevice = 1;
    g_sys.rendererChoice = RENDERER_CHOICE_OPENGL;
}

// Activation changes are ignored while the engine runs multithreaded;
// otherwise the engine's handling runs and the shell keeps the flag, except
// on a windowed display, where the program goes on running while another
// application is active.
void shell_SetActive(Shell *shell, bool active)
{
    if (g_sys.flags & SYS_MULTITHREADED)
        return;
    shell->WinApp::SetActive(active);
    if (!(g_sys.display && (g_sys.display->modeFlags & DISPLAY_MODE_WINDOWED)))
        shell->active = active ? 1 : 0;
}

// Keeps the client rectangle in screen coordinates current while the
// application is active; the window procedure's drop-point arithmetic
// reads it. False when the guards (active, a window) do not hold.
static bool shell_StoreClientRect(Shell *shell)
{
    if (!shell->active || !shell->window)
        return false;
    winapp_GetClientRect(shell, shell->clientRect);
    return true;
}

// The new client size (low and high 16 bits of lParam) goes to the display
// driver, which marks the display resized or lost.
i32 shell_OnSize(Shell *shell, u32, u32 lParam)
{
    if (shell_StoreClientRect(shell))
        display_ReportResize((i32)(lParam & 0xFFFF), (i32)(lParam >> 16));
    return 0;
}

// The new client origin on the screen goes to the display driver.
i32 shell_OnMove(Shell *shell, u32, u32)
{
    if (shell_StoreClientRect(shell))
        display_ReportMove(shell->clientRect[0], shell->clientRect[1]);
    return 0;
}

void shell_StartAudio(OrqWindow window)
{
    AudioState *state = snd_Install();
    if (g_sys.audioDevice == 0)
        return;
    AudioDriver *driver = snd_OpenDriver(nullptr);
    state->driver = driver;
    if (!driver)
        return;
    driver->flags = g_sys.audioDriverFlags | AUDIO_OPENED;
    state->deviceNumber = g_sys.audioDevice;
    const i32 opened = driver->Open(window);
    if (opened != AUDIO_OPEN_OK) {
        driver->flags &= ~AUDIO_OPENED;
        sys_Log("%s: audio driver %s failed to open (%d)", g_sys.appName, driver->name, opened);
        return;
    }
    sys_Log("%s: audio driver %s opened", g_sys.appName, driver->name);
    driver->Resume();
    driver->SetVoiceCount(0, 8);
}

void shell_RegisterSoundFormats(void)
{
    // Registered once: a restart of the shell finds them in place.
    if (!snd_FindFormat("any.wav"))
        wav_Register();
    if (!snd_FindFormat("any.ogg"))
        ogg_Register();
}

void shell_StopAudio(void)
{
    AudioState *state = g_sys.audio;
    if (state && state->driver) {
        state->driver->Close();
        drv_Unload(reinterpret_cast<void **>(&state->driver));
        sys_Log("%s: audio driver closed and unloaded", g_sys.appName);
    }
    snd_Uninstall();
}

i32 shell_Init3D(OrqWindow window)
{
    const i32 result = renderSystem_Init();
    if (result != 0) {
        snprintf(g_sys.lastError, sizeof g_sys.lastError, "renderSystem allocation failed (%d)\n", result);
        return -2;
    }
    const bool wanted = (g_sys.renderFlags & RENDER_START_SYSTEM) != 0;
    if (wanted && !renderSystem_LoadDriver(nullptr, nullptr)) {
        snprintf(g_sys.lastError, sizeof g_sys.lastError, "Couldn't load renderSystem\n");
        return -3;
    }
    RenderDriver *driver = g_sys.render->driver;
    if (!driver) {
        if (!wanted)
            return 0;
        snprintf(g_sys.lastError, sizeof g_sys.lastError, "No suitable rasterizer found.\n");
        return -1;
    }
    if (!wanted)
        return 0;
    if (!g_sys.display->driver) {
        shell_Init2D(window);
        if (!g_sys.display->driver) {
            snprintf(g_sys.lastError, sizeof g_sys.lastError, "renderSystem: %s no suitable 2D renderer.\n",
                     driver->name);
            return -4;
        }
    }
    const i32 opened = driver->Open(g_sys.renderOpenOptions);
    if (opened != 0) {
        snprintf(g_sys.lastError, sizeof g_sys.lastError, "renderSystem: %s failed to initialize (%d).\n",
                 driver->name, opened);
        return -3;
    }
    return 0;
}

i32 shell_Init2D(OrqWindow window)
{
    return display_OpenDriver(window);
}

// The renderer's depth and stencil buffers are asked for before the
// display makes its surfaces.
static void shell_RequestDepthStencil(void *)
{
    RenderDriver *driver = g_sys.render->driver;
    if (driver && driver->SetState) {
        driver->SetState(RENDER_STATE_DEPTH, 1);
        driver->SetState(RENDER_STATE_STENCIL, 1);
    }
}

i32 shell_SetupDisplay(void)
{
    RenderDriver *driver = g_sys.render->driver;
    DisplayModeRequest request = {};
    request.width = SHELL_WINDOW_WIDTH;
    request.height = SHELL_WINDOW_HEIGHT;
    request.bitsPerPixel = 32;
    request.windowed = 1;
    request.softwareRenderer = driver && driver->rendererKind == RENDERER_SOFTWARE;
    request.beforeSurfaces = shell_RequestDepthStencil;
    return display_SetupMode(&request);
}

void shell_ShutdownRender(void)
{
    shell_ReleaseScene();
    renderSystem_Free();
    display_Shutdown();
    if (g_sys.render && g_sys.render->driver) {
        g_sys.render->driver->Close();
        renderSystem_UnloadDriver();
    }
}

// A colour in the display's pixel layout from 8-bit components.
static u32 shell_Pixel(u8 r, u8 g, u8 b)
{
    return draw_PackColour(g_sys.display, r, g, b, 255);
}

namespace {

// The frame's two materials and the quad polygon that shows the second.
struct ShellScene {
    Material background;
    Material quad;
    float positions[4][4];
    float uv[4][2];
    float (*uvSets[2])[2];
    Polygon polygon;
    bool loaded;
};
ShellScene s_scene;

// A plain textured screen material: unlit, white, opaque, clamped.
void shell_TexturedMaterial(Material *m, const char *name)
{
    memset(m, 0, sizeof *m);
    snprintf(m->name, sizeof m->name, "%s", name);
    m->flags = (1u << MATERIAL_TEXTURE_COUNT_SHIFT) | (2u << 18);
    m->shading = 5;
    m->opacity = 255;
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 255;
    material_Prepare(m);
}

} // namespace

void shell_LoadScene(void)
{
    RenderState *rs = g_sys.render;
    if (!rs || !rs->driver || s_scene.loaded)
        return;
    img_RegisterCodecs();
    snprintf(rs->mediaPath, sizeof rs->mediaPath, "media");
    // The Quality setting's default: full-size, uncompressed textures.
    rs->textureQuality = 3;
    shell_TexturedMaterial(&s_scene.background, "background");
    shell_TexturedMaterial(&s_scene.quad, "earth");
    material_LoadTexture(&s_scene.background, "earth.jpg", 1);
    material_LoadTexture(&s_scene.quad, "earth.jpg", 1);

    const float x0 = SHELL_QUAD_X0, y0 = SHELL_QUAD_Y0, x1 = SHELL_QUAD_X1, y1 = SHELL_QUAD_Y1;
    const float corners[4][4] = {{x0, y0, 0, 0.5f}, {x0, y1, 0, 0.5f}, {x1, y1, 0, 0.5f}, {x1, y0, 0, 0.5f}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    memcpy(s_scene.positions, corners, sizeof corners);
    memcpy(s_scene.uv, uv, sizeof uv);
    s_scene.uvSets[0] = s_scene.uv;
    s_scene.uvSets[1] = nullptr;
    memset(&s_scene.polygon, 0, sizeof s_scene.polygon);
    s_scene.polygon.count = 4;
    s_scene.polygon.material = &s_scene.quad;
    s_scene.polygon.positions = s_scene.positions;
    s_scene.polygon.uvSets = s_scene.uvSets;
    s_scene.loaded = true;
}

void shell_ReleaseScene(void)
{
    if (!s_scene.loaded)
        return;
    material_FreeTextures(&s_scene.background);
    material_FreeTextures(&s_scene.quad);
    s_scene.loaded = false;
}

void shell_DrawFrame(u32 frame)
{
    DisplayState *d = g_sys.display;
    if (!d->driver || !d->surfaceReady || !d->primitives.Clear)
        return;
    DisplayPrimitives &p = d->primitives;
    RenderDriver *renderer = g_sys.render ? g_sys.render->driver : nullptr;
    TextureRecord *background = s_scene.loaded && s_scene.background.textures[0].handle
                                    ? &s_scene.background.textures[0]
                                    : nullptr;
    const i32 w = d->width, h = d->height;
    if (renderer)
        renderSystem_ResetFrame();
    if (renderer && background) {
        renderer->BeginScene();
        renderer->Clear(nullptr, 0.0f, background, 0);
    } else {
        p.Clear();
    }
    // A sweeping bar, a framed panel, a cross and a row of pixels.
    const i32 x = (i32)(frame * 4 % (u32)(w > 64 ? w - 64 : 1));
    p.FillBox(x, h / 2 - 16, x + 63, h / 2 + 15, shell_Pixel(40, 90, 200));
    p.DrawFrame(16, 16, w - 17, h - 17, shell_Pixel(220, 220, 220));
    p.DrawLine(16, 16, w - 17, h - 17, shell_Pixel(200, 60, 40));
    p.DrawLine(16, h - 17, w - 17, 16, shell_Pixel(200, 60, 40));
    p.DrawHLine(32, 32, w - 64, shell_Pixel(60, 200, 80));
    for (i32 i = 0; i < 32; i++)
        p.PutPixel(32 + i * 4, 40, shell_Pixel(255, 255, 0));
    if (renderer) {
        if (s_scene.loaded)
            frame_AddPolygon(&s_scene.polygon, 0);
        renderSystem_RenderFrame();
    }
    d->driver->Flip();
}
