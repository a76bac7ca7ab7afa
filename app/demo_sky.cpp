// The sky over the Earth scene: a random star field, the Sun's lens flare
// on a light that passes behind the Earth, the scan-line overlay and a quit
// button.
#include "demo_sky.h"

#include "app.h"
#include "flare.h"
#include "gui.h"
#include "light.h"
#include "memory_interface.h"
#include "overlay.h"
#include "render_state.h"
#include "render_system.h"
#include "scene.h"
#include "stars.h"
#include "system_context.h"
#include "timer.h"

#include <stdlib.h>
#include <string.h>

namespace {

struct SkyDemo {
    Gui *gui;
    SpriteSheet *skin;
    SpriteSheet *font;
    StarField stars;
    bool starsMade;
    ScanlineOverlay overlay;
    bool overlayMade;
    LensFlare *flare;
    SceneNode *sun;
    bool quit;
};
SkyDemo s_sky;

// One flare element: its image, offset along the line, size in pixels,
// colour and alpha.
void addElement(LensFlare *flare, const char *file, float offset, float size, u8 r, u8 g, u8 b, u32 alpha)
{
    FlareElement *e = static_cast<FlareElement *>(g_sys.memory->Alloc(sizeof(FlareElement)));
    if (!e)
        return;
    memset(e, 0, sizeof *e);
    if (sprite_Load(&e->sprite, &e->frame, file, SPRITE_LOAD_TEXTURE) != 0) {
        sprite_Release(&e->sprite, &e->frame);
        g_sys.memory->Free(e);
        return;
    }
    Material &m = e->sprite.material;
    // Additive, so the flare brightens what lies under it.
    m.flags = (m.flags & ~(u32)MATERIAL_BLEND_MASK) | (3u << MATERIAL_BLEND_SHIFT);
    m.specular[0] = r, m.specular[1] = g, m.specular[2] = b;
    e->sprite.width = e->sprite.height = size;
    e->size = size;
    e->offset = offset;
    e->alpha = alpha;
    FlareElement **link = &flare->elements;
    while (*link)
        link = &(*link)->next;
    *link = e;
}

void makeStars()
{
    StarField &f = s_sky.stars;
    stars_Construct(&f);
    srand(1234);
    if (stars_Create(&f, SKY_STAR_COUNT, 0, nullptr) != 0)
        return;
    s_sky.starsMade = true;
    for (i32 i = 0; i < f.total; i++) {
        // Mostly white, some blue and some yellow, brighter ones larger.
        const i32 kind = rand() % 8;
        const u8 level = (u8)(120 + rand() % 136);
        f.colours[i][0] = kind == 0 ? (u8)(level * 3 / 4) : level;
        f.colours[i][1] = level;
        f.colours[i][2] = kind == 1 ? (u8)(level * 3 / 4) : level;
        f.colours[i][3] = 255;
        f.sizes[i] = level > 240 ? 1.0f : 0.5f;
    }
    f.flatDepth = 1;
}

} // namespace

void skyDemo_Load(Scene *scene)
{
    memset(&s_sky, 0, sizeof s_sky);
    // "-nosky" leaves the Earth scene alone.
    const WinApp *app = winapp_Instance();
    if (app && app->argv && app->argv[1] && strstr(app->argv[1], "-nosky"))
        return;
    makeStars();

    s_sky.skin = sheet_Load("media/skin.png", "media/skin.spc", 1);
    s_sky.font = sheet_Load("media/font.bmp", "media/font.spc", 1);
    s_sky.gui = new Gui();
    s_sky.gui->skin = s_sky.skin;
    s_sky.gui->font = s_sky.font;
    // The labels are white glyphs on black: added to what lies under them.
    s_sky.gui->fontBlend = s_sky.gui->fontBlendActive = 3;

    overlay_Construct(&s_sky.overlay);
    s_sky.overlayMade = true;
    overlay_Layout(&s_sky.overlay);

    // The Sun: a point light behind the Earth carrying the flare, faded by
    // its visibility from the camera.
    s_sky.flare = flare_Create();
    if (s_sky.flare && scene) {
        LensFlare *f = s_sky.flare;
        f->flags |= FLARE_DESTROY_WITH_LIGHT;
        addElement(f, "flare_glow.png", 0.0f, 220.0f, 255, 240, 200, 255);
        addElement(f, "flare_disc.png", 0.0f, 40.0f, 255, 255, 240, 255);
        addElement(f, "flare_ring.png", 0.45f, 90.0f, 120, 200, 255, 160);
        addElement(f, "flare_disc.png", 0.8f, 30.0f, 255, 160, 90, 140);
        addElement(f, "flare_ring.png", 1.3f, 60.0f, 160, 255, 160, 120);
        addElement(f, "flare_disc.png", 1.7f, 18.0f, 200, 160, 255, 160);
        SceneObject *o = scene_AddObject(scene, "sky sun", OBJECT_LIGHT, nullptr);
        if (o) {
            Light *light = static_cast<Light *>(o->data);
            light->key.scale[0] = light->key.scale[1] = light->key.scale[2] = 1.0f;
            light->key.rotation.vector[2] = -1.0f;
            light->key.position[0] = -SKY_SUN_SPAN;
            light->key.position[1] = SKY_SUN_Y;
            light->key.position[2] = SKY_SUN_Z;
            light->lightKind = LIGHT_POINT;
            light->callbackData = f;
            light->callback = flare_OnLightVisible;
            s_sky.sun = scene_AddNode(scene, o, 0, 0);
            // The scene releases the light and, with it, the flare.
            s_sky.flare = nullptr;
        }
    }
}

void skyDemo_Frame(u32)
{
    // The stars go first, straight after the clear and without depth
    // writes, so that everything the scene draws lies in front of them.
    if (s_sky.starsMade) {
        RenderState *rs = g_sys.render;
        const float zero[4] = {0, 0, 0, 0};
        stars_Transform(&s_sky.stars, zero);
        stars_Draw(&s_sky.stars, nullptr);
        const u32 savedFlags = rs->points.flags;
        rs->points.flags = (rs->points.flags & ~(u32)MATERIAL_BLEND_MASK) | (3u << MATERIAL_BLEND_SHIFT);
        renderSystem_FlushLinesPoints();
        rs->points.flags = savedFlags;
        rs->points.count = 0;
    }
    if (!s_sky.sun)
        return;
    // A triangle wave across the Earth and back, by the millisecond clock.
    const u32 t = sys_Milliseconds() % SKY_SUN_PERIOD_MS;
    const float half = SKY_SUN_PERIOD_MS / 2.0f;
    const float u = t < SKY_SUN_PERIOD_MS / 2 ? (float)t / half : 2.0f - (float)t / half;
    ObjectHead *h = node_MatrixSource(s_sky.sun);
    h->key.position[0] = -SKY_SUN_SPAN + 2.0f * SKY_SUN_SPAN * u;
    s_sky.sun->flags |= NODE_DIRTY;
}

void skyDemo_Draw2D(void)
{
    const DisplayState *d = g_sys.display;
    if (s_sky.overlayMade) {
        overlay_Layout(&s_sky.overlay);
        sprite_Draw(s_sky.overlay.drawn, s_sky.overlay.frame, 0);
    }
    Gui *gui = s_sky.gui;
    if (gui) {
        gui_ClearHover(gui);
        const i32 x = d->width - SKY_QUIT_MARGIN - SKY_QUIT_WIDTH;
        if (gui_Button(gui, x, SKY_QUIT_MARGIN, SKY_QUIT_WIDTH, "QUIT", GUI_ALIGN_CENTRE, 4) && gui_Clicked(gui, 1))
            gui_RequestQuit(gui);
        gui_DrawCorners(gui);
        if (gui->quitRequested && !s_sky.quit) {
            s_sky.quit = true;
            // Closes the main window as its close box does.
            if (WinApp *app = winapp_Instance())
                app->RequestQuit();
        }
    }
}

void skyDemo_Release(void)
{
    if (s_sky.starsMade)
        stars_Release(&s_sky.stars);
    if (s_sky.overlayMade)
        overlay_Release(&s_sky.overlay);
    if (s_sky.gui)
        s_sky.gui->Destroy(1);
    sheet_Free(s_sky.skin);
    sheet_Free(s_sky.font);
    flare_Destroy(s_sky.flare);
    memset(&s_sky, 0, sizeof s_sky);
}
