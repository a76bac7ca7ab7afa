// The application shell's overrides of WinApp.
#include "shell.h"

#include "audio_host.h"
#include "demo_shadow.h"
#include "demo_console.h"
#include "demo_sky.h"
#include "demo_bump.h"
#include "demo_model.h"
#include "demo_soft.h"
#include "display_draw.h"
#include "display_host.h"
#include "image.h"
#include "material.h"
#include "mesh.h"
#include "orq_trig.h"
#include "render_loader.h"
#include "render_system.h"
#include "orq_log.h"
#include "scene.h"
#include "sphere.h"
#include "system_context.h"
#include "texture.h"

#include "app_run.h"
#include "application.h"
#include "archive.h"
#include "configure.h"
#include "pacing.h"
#include "cpu.h"
#include "fileio.h"
#include "gzip.h"
#include "input.h"
#include "lang.h"
#include "render_state.h"
#include "shell_os.h"
#include "timer.h"
#include "tracker.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

AppShell::AppShell(OrqModule moduleInstance, const char *commandLine, i32 show)
    : WinApp(moduleInstance, commandLine, show), menu(nullptr)
{
}

void AppShell::Delete(u32 flags) { WinApp::Delete(flags); }

void AppShell::SetActive(bool isActive) { shell_SetActive(this, isActive); }

bool AppShell::CreateMainWindow() { return shell_CreateMainWindow(this); }

void AppShell::DestroyMainWindow() { shell_DestroyMainWindow(this); }

i32 AppShell::OnSize(u32 wParam, u32 lParam) { return shell_OnSize(this, wParam, lParam); }

i32 AppShell::OnMove(u32 wParam, u32 lParam) { return shell_OnMove(this, wParam, lParam); }

void shell_SetErrorText(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_sys.lastError, sizeof g_sys.lastError, format, args);
    va_end(args);
}

void shell_FatalErrorBox(i32 code)
{
    if (code == 0)
        return;
    static const char suffix[] = "\n\n*FATAL ERROR*.\nUnable to continue. Press Ok to exit program.";
    char text[sizeof g_sys.lastError + sizeof suffix];
    snprintf(text, sizeof text, "%.255s%s", g_sys.lastError, suffix);
    shell_ErrorBox(text);
}

i32 shell_Configure(AppShell *shell)
{
    // WinApp keeps the whole command line as the argument after an empty
    // program-name slot.
    const char *commandLine = shell->argc > 1 ? shell->argv[1] : nullptr;
    const i32 result = shell_ConfigureFrom(commandLine);
    softDemo_Configure(commandLine);
    return result;
}

i32 shell_Run(AppShell *shell)
{
    g_sys.flags &= ~(u32)SYS_RESTART;
    shell_Configure(shell);
    if (shell->CreateMainWindow())
        throw(i32) SHELL_NO_WINDOW;
    if (shell_InitSystems(shell, shell->window) != 0)
        throw(i32) SHELL_NO_SYSTEMS;
    g_sys.flags |= SYS_RUNNING;
    if (g_sys.flags & SYS_NO_SCREENSAVER)
        winapp_SetScreenSaver(0);
    shell_RunApplication();
    shell_ShutdownSystems();
    shell->DestroyMainWindow();
    return 0;
}

// Activation changes are ignored while the engine runs multithreaded;
// otherwise the engine's handling runs and the shell keeps the flag, except
// on a windowed display, where the program goes on running while another
// application is active.
void shell_SetActive(AppShell *shell, bool active)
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
static bool shell_StoreClientRect(AppShell *shell)
{
    if (!shell->active || !shell->window)
        return false;
    winapp_GetClientRect(shell, shell->clientRect);
    return true;
}

// The new client size (low and high 16 bits of lParam) goes to the display
// driver, which marks the display resized or lost.
i32 shell_OnSize(AppShell *shell, u32, u32 lParam)
{
    if (shell_StoreClientRect(shell))
        display_ReportResize((i32)(lParam & 0xFFFF), (i32)(lParam >> 16));
    return 0;
}

// The new client origin on the screen goes to the display driver.
i32 shell_OnMove(AppShell *shell, u32, u32)
{
    if (shell_StoreClientRect(shell))
        display_ReportMove(shell->clientRect[0], shell->clientRect[1]);
    return 0;
}

i32 shell_InitSystems(AppShell *shell, OrqWindow window)
{
    g_sys.window = window;
    g_sys.app = shell;
    cpu_Identify(&g_sys.cpu);
    fio_Startup(0);
    gzfs_Install();
    i32 result = shell_InitInput(window);
    if (result == 0)
        result = shell_InitAudio(window);
    if (result == 0)
        result = shell_Init3D(window);
    if (result == 0)
        result = shell_Init2D(window);
    return result;
}

i32 shell_InitInput(OrqWindow window)
{
    const bool direct = (g_sys.inputFlags & INPUT_DIRECTINPUT) != 0;
    KeyboardClient *keyboard = direct ? inp_UseDIKeyboard() : inp_UseWin32Keyboard();
    i32 r = keyboard->Open(window);
    if (r != 0)
        shell_SetErrorText("keyboard: %s initialization failed (%d)\n", keyboard->name, r);
    MouseClient *mouse = direct ? inp_UseDIMouse() : inp_UseWin32Mouse();
    r = mouse->Open(window);
    if (r != 0)
        shell_SetErrorText("mouse: %s initialization failed (%d)\n", mouse->name, r);
    if (g_sys.inputFlags & INPUT_TRACKER)
        trk_Startup(window);
    return 0;
}

i32 shell_InitAudio(OrqWindow window)
{
    AudioState *state = snd_Install();
    if (g_sys.audioDevice == 0)
        return 0;
    AudioDriver *driver = snd_OpenDriver(nullptr);
    state->driver = driver;
    if (!driver)
        return 0;
    driver->flags = g_sys.audioDriverFlags | AUDIO_OPENED;
    state->deviceNumber = g_sys.audioDevice;
    const i32 opened = driver->Open(window);
    if (opened != AUDIO_OPEN_OK) {
        driver->flags &= ~AUDIO_OPENED;
        sys_Log("%s: audio driver %s failed to open (%d)", g_sys.appName, driver->name, opened);
        return 0;
    }
    sys_Log("%s: audio driver %s opened", g_sys.appName, driver->name);
    // An opened driver plays at once, with the interface's eight voices.
    driver->Resume();
    driver->SetVoiceCount(0, 8);
    return 0;
}

void shell_RunApplication(void)
{
    lang_ScanFiles();
    shell_RegisterSoundFormats();
    // The disk stays the current file system until the program mounts its
    // archives: the archive file system writes nothing, and the console's
    // dumps and the logs are written through the current one.
    img_RegisterCodecs();
    app_Run();
    wad_SetCurrent(nullptr);
}

void shell_RegisterSoundFormats(void)
{
    // Registered once: a restart of the shell finds them in place.
    if (!snd_FindFormat("any.wav"))
        wav_Register();
    if (!snd_FindFormat("any.ogg"))
        ogg_Register();
}

void shell_ShutdownAudio(void)
{
    AudioState *state = g_sys.audio;
    if (state && state->driver) {
        state->driver->Close();
        drv_Unload(reinterpret_cast<void **>(&state->driver));
        state->driver = nullptr;
        sys_Log("%s: audio driver closed and unloaded", g_sys.appName);
    }
    snd_Uninstall();
}

void shell_ShutdownSystems(void)
{
    if (!(g_sys.flags & SYS_RUNNING))
        return;
    shell_ShutdownAudio();
    shell_ShutdownRender();
    sys_Log("%s: renderer closed and unloaded", g_sys.appName);
    if (g_sys.keyboard)
        g_sys.keyboard->Close();
    trk_Shutdown();
    g_sys.flags &= ~(u32)SYS_RUNNING;
}

i32 shell_Init3D(OrqWindow window)
{
    const i32 result = renderSystem_Init();
    if (result != 0) {
        shell_SetErrorText("renderSystem allocation failed (%d)\n", result);
        return -2;
    }
    const bool wanted = (g_sys.renderFlags & RENDER_START_SYSTEM) != 0;
    if (wanted && !renderSystem_LoadDriver(nullptr, nullptr)) {
        shell_SetErrorText("Couldn't load renderSystem\n");
        return -3;
    }
    RenderDriver *driver = g_sys.render->driver;
    if (!driver) {
        if (!wanted)
            return 0;
        shell_SetErrorText("No suitable rasterizer found.\n");
        return -1;
    }
    if (!wanted)
        return 0;
    if (!g_sys.display->driver) {
        shell_Init2D(window);
        if (!g_sys.display->driver) {
            shell_SetErrorText("renderSystem: %s no suitable 2D renderer.\n", driver->name);
            return -4;
        }
    }
    const i32 opened = driver->Open(g_sys.renderOpenOptions);
    if (opened != 0) {
        shell_SetErrorText("renderSystem: %s failed to initialize (%d).\n", driver->name, opened);
        return -3;
    }
    // The 3DExt setting's default (on): hardware renderers may use their
    // extensions, so vertex and pixel programs are probed.
    if (driver->rendererKind != RENDERER_SOFTWARE)
        driver->flags |= RENDER_FLAG_EXTENSIONS;
    return 0;
}

i32 shell_Init2D(OrqWindow window) { return display_OpenDriver(window); }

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

i32 shell_SetupDisplay(i32 width, i32 height, i32 bitsPerPixel, bool windowed, i32 samples)
{
    RenderDriver *driver = g_sys.render->driver;
    DisplayModeRequest request = {};
    request.width = width;
    request.height = height;
    request.bitsPerPixel = bitsPerPixel;
    request.windowed = windowed ? 1 : 0;
    request.samples = samples > 0 ? (u32)samples : 0;
    request.softwareRenderer = driver && driver->rendererKind == RENDERER_SOFTWARE;
    request.beforeSurfaces = shell_RequestDepthStencil;
    return display_SetupMode(&request);
}

i32 shell_SceneLoop(Application *app)
{
    sys_Log("%s: %s, %s, %u MHz", g_sys.appName, g_sys.osName, g_sys.cpu.name, g_sys.cpu.mhz);
    sys_Log("%s: renderer %s opened on display %s", g_sys.appName, g_sys.render->driver->name,
            g_sys.display->driver->name);
    FrameTimer &timer = app->frameTimer;
    timer_Init(&timer, 60, 1);
    i32 result = -1;
    for (u32 frame = 0; winapp_PumpMessages() == 0; frame++) {
        g_sys.keyboard->Poll(0);
        g_sys.mouse->Poll(0);
        // A display the driver lost is opened again by the outer loop.
        if (g_sys.display->runtimeFlags & DISPLAY_RUN_LOST) {
            g_sys.display->runtimeFlags &= ~(u32)DISPLAY_RUN_LOST;
            result = -2;
            break;
        }
        app->zoomStep = loop_ZoomStep(g_sys.keyboard, g_sys.mouse, false);
        shell_DrawFrame(frame);
        timer_Wait(&timer);
        if (app->recreateDisplay) {
            result = 0;
            break;
        }
    }
    timer_Shutdown(&timer);
    return result;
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

namespace {

// What halcyra.exe shows until the application's pages exist: a scene of a
// camera, a point light and the lit, textured Earth turning about its axis.
struct ShellScene {
    Scene *scene;
    SceneNode *earth;
    SphereMesh sphere;
};
ShellScene s_scene;

// The Earth's surface: lit, smooth, textured, white diffuse, opaque.
void shell_EarthMaterial(Material *m)
{
    memset(m, 0, sizeof *m);
    snprintf(m->name, sizeof m->name, "%s", "earth");
    m->flags = (2u << 1) | (1u << MATERIAL_TEXTURE_COUNT_SHIFT) | (2u << 18);
    m->shading = 5;
    m->opacity = 255;
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 255;
    material_Prepare(m);
}

} // namespace

// "-skyonly" shows the sky layer over the plain Earth scene, without the
// bump-mapped relief and the model beside it (the sky's program test).
static bool shell_SkyOnly(void)
{
    const WinApp *app = winapp_Instance();
    return app && app->argv && app->argv[1] && strstr(app->argv[1], "-skyonly");
}

void shell_LoadScene(void)
{
    RenderState *rs = g_sys.render;
    if (!rs || !rs->driver || s_scene.scene)
        return;
    img_RegisterCodecs();
    snprintf(rs->mediaPath, sizeof rs->mediaPath, "media");
    // The Quality setting's default: full-size, uncompressed textures.
    rs->textureQuality = 3;

    Scene *s = scene_Create(32);
    if (!s)
        return;
    s->clearMode = CLEAR_BLACK;
    s->ambient[0] = s->ambient[1] = s->ambient[2] = SHELL_AMBIENT;

    // The camera at the origin, looking down -z; its matrix is used as set.
    SceneObject *co = scene_AddObject(s, "camera", OBJECT_CAMERA, nullptr);
    Camera *camera = (Camera *)co->data;
    matrix_Identity(camera->matrix);
    camera->fieldOfView = SHELL_FIELD_OF_VIEW;
    SceneNode *cn = scene_AddNode(s, co, 0, 0);
    cn->kind = 0;
    scene_SetCamera(s, cn);

    // A white point light to the left of, above and in front of the Earth.
    SceneObject *lo = scene_AddObject(s, "sun", OBJECT_LIGHT, nullptr);
    Light *light = (Light *)lo->data;
    const float lightAt[3] = {SHELL_LIGHT_X, SHELL_LIGHT_Y, SHELL_LIGHT_Z};
    memcpy(light->key.position, lightAt, sizeof lightAt);
    light->key.scale[0] = light->key.scale[1] = light->key.scale[2] = 1.0f;
    light->key.rotation.vector[2] = -1.0f;
    light->lightKind = LIGHT_POINT;
    light->diffuse[0] = light->diffuse[1] = light->diffuse[2] = 255;
    scene_AddNode(s, lo, 0, 0);

    sphere_Construct(&s_scene.sphere);
    Mesh *m = sphere_BuildRound(&s_scene.sphere, 1.0f, SHELL_EARTH_RINGS, SHELL_EARTH_SEGMENTS, 1,
                                MESH_LIT | MESH_TEXTURED, FVF_XYZ | FVF_NORMAL | FVF_TEX1);
    if (m) {
        for (u32 i = 0; i < m->materialCount; i++) {
            shell_EarthMaterial(&m->materials[i]);
            material_LoadTexture(&m->materials[i], "earth.jpg", 1);
        }
        if (!shell_SkyOnly())
            bumpDemo_Load(m);
        mesh_UpdateFlagsFromMaterials(m);
        mesh_Finalise(m, 0x500);
        SceneObject *eo = scene_AddObject(s, "earth", OBJECT_MESH, m);
        s_scene.earth = scene_AddNode(s, eo, 0, 0);
        ObjectHead *h = node_MatrixSource(s_scene.earth);
        h->key.position[2] = SHELL_EARTH_Z;
    }
    shadowDemo_Load(s);
    skyDemo_Load(s);
    if (!shell_SkyOnly())
        modelDemo_Load(s);
    s_scene.scene = s;
    consoleDemo_Load(s);
    softDemo_Load();
}

void shell_ReleaseScene(void)
{
    softDemo_Release();
    // The console goes with the scene: from here on the log reaches its file.
    consoleDemo_Release();
    if (!s_scene.scene)
        return;
    skyDemo_Release();
    // The scene owns the Earth's mesh; the sphere record only pointed at it.
    modelDemo_Release();
    scene_Release(s_scene.scene);
    bumpDemo_Release();
    memset(&s_scene, 0, sizeof s_scene);
}

// The Earth's turn at a frame: SHELL_TURN_STEPS angle steps a frame about
// the y axis, with the poles up the screen (the sphere's pole is +z).
void shell_EarthRotation(u32 frame, float q[4])
{
    const float tilt[4] = {-0.70710678f, 0, 0, 0.70710678f};
    const i32 a = (i32)(frame * SHELL_TURN_STEPS) / 2;
    const float spin[4] = {0, trig_Sin(a), 0, trig_Cos(a)};
    // q = spin * tilt (Hamilton product, w last).
    q[0] = spin[3] * tilt[0] + spin[0] * tilt[3] + spin[1] * tilt[2] - spin[2] * tilt[1];
    q[1] = spin[3] * tilt[1] - spin[0] * tilt[2] + spin[1] * tilt[3] + spin[2] * tilt[0];
    q[2] = spin[3] * tilt[2] + spin[0] * tilt[1] - spin[1] * tilt[0] + spin[2] * tilt[3];
    q[3] = spin[3] * tilt[3] - spin[0] * tilt[0] - spin[1] * tilt[1] - spin[2] * tilt[2];
}

void shell_DrawFrame(u32 frame)
{
    DisplayState *d = g_sys.display;
    if (!d->driver || !d->surfaceReady || !d->primitives.Clear)
        return;
    RenderState *rs = g_sys.render;
    RenderDriver *renderer = rs ? rs->driver : nullptr;
    if (!renderer || !s_scene.scene) {
        d->primitives.Clear();
        d->driver->Flip();
        return;
    }
    Viewport &v = rs->viewport;
    viewport_SetRect(&v, 0, 0, d->width - 1, d->height - 1, 0.0f, 0.0f);
    v.aspect = d->height ? (float)d->width / (float)d->height : 1.0f;
    // The projection follows the window's size; it also tells the render
    // state that the viewport is on the screen.
    viewport_SetProjection(&v, SHELL_FIELD_OF_VIEW, v.aspect);
    if (s_scene.earth) {
        ObjectHead *h = node_MatrixSource(s_scene.earth);
        shell_EarthRotation(frame, h->key.rotation.vector);
        s_scene.earth->flags |= NODE_DIRTY;
    }
    renderSystem_ResetFrame();
    renderer->BeginScene();
    scene_ClearBackground(s_scene.scene);
    skyDemo_Frame(frame);
    scene_Transform(s_scene.scene, nullptr, 1, 1);
    modelDemo_Frame(frame);
    skyDemo_Draw2D();
    consoleDemo_Frame(frame);
    renderSystem_SortFrame();
    softDemo_Frame(frame);
    renderSystem_RenderFrame();
    d->driver->Flip();
}
