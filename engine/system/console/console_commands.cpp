// The console's commands: the five built in at creation and the system
// commands (version, processor, system, frame statistics, shut-down and
// resource list) with their variables.
#include <stdio.h>
#include <string.h>

#include "console_internal.h"
#include "display.h"
#include "input.h"
#include "orq_log.h"
#include "polygon.h"
#include "render_driver.h"
#include "render_state.h"
#include "system_context.h"

// Prints engine and machine state to the console and carries out its simple actions. con_Execute
// calls these handlers with the console and the first word after the command name, or null; each
// returns 0, even when it had nothing to show. The first five are registered by con_Init, the
// others by con_AddSystemCommands, which needs a created console with a usable font and also sets
// up the background's colours and material. The reporting handlers read g_sys when they run, and
// check the pointers to optional parts such as the renderer or mouse before using them.
i32 ORQ_CALL con_CmdClear(Console *c, char *)
{
    con_FreeLines(c);
    return 0;
}

i32 ORQ_CALL con_CmdClose(Console *c, char *)
{
    c->open = 0;
    return 0;
}

i32 ORQ_CALL con_CmdList(Console *c, char *)
{
    con_PrintNames(c, c->firstCommand, "%d command(s) found");
    return 0;
}

i32 ORQ_CALL con_CmdVarList(Console *c, char *)
{
    con_PrintNames(c, c->firstVariable, "%d var(s) found");
    return 0;
}

i32 ORQ_CALL con_CmdDump(Console *c, char *argument)
{
    // Without a file name nothing is written or printed. The name ends at the first blank, because
    // con_NextWord cut it there.
    if (argument)
        con_Dump(c, argument);
    return 0;
}

// A writable array rather than a literal, since con_AddVariable takes a char pointer.
static char s_none[] = "none";

// The && binds tighter than the ?:, so both pointers are tested before the name is read.
static const char *con_RendererName(void)
{
    return g_sys.render && g_sys.render->driver ? g_sys.render->driver->name : s_none;
}

static const char *con_DisplayName(void)
{
    return g_sys.display && g_sys.display->driver ? g_sys.display->driver->name : s_none;
}

static i32 ORQ_CALL con_CmdVer(Console *c, char *)
{
    const char *banner = g_sys.render && g_sys.render->banner ? g_sys.render->banner : s_none;
    con_Printf(c, "%s, 3D client: %s, 2D client: %s", banner, con_RendererName(), con_DisplayName());
    return 0;
}

static i32 ORQ_CALL con_CmdCpuid(Console *c, char *)
{
    const CpuInfo &cpu = g_sys.cpu;
    char line[512];
    i32 n = snprintf(line, sizeof line, "%d CPU(s), Frequency: ", (i32)cpu.cpuCount);
    // Adding 1 lets a clock just short of a round figure reach it: 2999 gives 3000 and prints "3.0
    // Ghz". The decimal is cut, not rounded: 2793 gives 2794 and prints "2.7 Ghz". At 999 and
    // below the value is printed in Mhz as it is.
    if (cpu.mhz >= 1000)
        n += snprintf(line + n, sizeof line - n, "%d.%d Ghz", (i32)((cpu.mhz + 1) / 1000),
                      (i32)(((cpu.mhz + 1) % 1000) / 100));
    else
        n += snprintf(line + n, sizeof line - n, "%d Mhz", (i32)cpu.mhz);
    // Registers of the processor's CPUID leaves; index 2 is ecx and 3 is edx. FCMOV in the table
    // below needs two edx bits at once, 15 for CMOV and 0 for the FPU.
    const u32 ecx = cpu.leaf1[2], edx = cpu.leaf1[3], extEdx = cpu.extLeaf1[3];
    const struct {
        u32 present;
        const char *text;
    } features[] = {
        {(edx >> 25) & 1, " SSE"},  {(edx >> 26) & 1, " SSE2"},
        {ecx & 1, " SSE3"},         {(extEdx >> 31) & 1, " 3DNow!"},
        {(edx >> 23) & 1, " MMX"},  {(edx >> 4) & 1, " RDTSC"},
        {(edx >> 15) & 1, " CMOV"}, {((edx >> 15) & 1) & (edx & 1), " FCMOV"},
    };
    n += snprintf(line + n, sizeof line - n, " Features: %s", cpu.vendor);
    // snprintf returns the length it wanted, not what it wrote, so n can pass the end of line
    // after a cut. The test then stops further writes, where sizeof line - n would wrap to a huge
    // size.
    for (const auto &f : features)
        if (f.present && n < (i32)sizeof line)
            n += snprintf(line + n, sizeof line - n, "%s", f.text);
    con_Printf(c, "%s", line);
    return 0;
}

static i32 ORQ_CALL con_CmdSysinfo(Console *c, char *)
{
    // Each call adds its own line, even for an empty string. The devices below are left out
    // altogether when their pointer is null.
    con_Printf(c, "%s", g_sys.osName);
    con_Printf(c, "%s", g_sys.osExtra);
    con_Printf(c, "%s", g_sys.cpu.name);
    if (g_sys.keyboard)
        con_Printf(c, "Keyboard: %s", g_sys.keyboard->name);
    if (g_sys.mouse)
        con_Printf(c, "Mouse: %s, %d axe(s), %d button(s)", g_sys.mouse->name, (i32)g_sys.mouse->axisCount,
                   (i32)g_sys.mouse->buttonCount);
    if (g_sys.joystick)
        con_Printf(c, "Joystick: %s, %d controller(s), %d axe(s), %d button(s)", g_sys.joystick->name,
                   (i32)g_sys.joystick->controllerCount, (i32)g_sys.joystick->axisCount,
                   (i32)g_sys.joystick->buttonCount);
    const DisplayState *d = g_sys.display;
    if (d && d->driver)
        con_Printf(c, "Video: %s, %d x %d x %d bits, %d Hz", d->driver->name, d->width, d->height, (i32)d->bitsPerPixel,
                   (i32)d->refreshRate);
    if (g_sys.render && g_sys.render->driver)
        con_Printf(c, "Orq: %s, %s", g_sys.render->banner ? g_sys.render->banner : s_none, g_sys.render->driver->name);
    return 0;
}

// One bandwidth line: bytes this frame over a draw time in milliseconds,
// in 64 bits so that large byte counts do not wrap.
static void con_PrintBandwidth(Console *c, const char *what, u32 bytes, u32 drawTime)
{
    // The rate is in tenths of a megabyte per second: the factor 10000 is 1000 ms per second times
    // 10, and the shift divides by 2^20. For 2097152 bytes in 16 ms this is 20000 / 16 = 1250,
    // printed as 125.0. drawTime must not be zero.
    const u64 rate = (((u64)bytes * 10000u) >> 20) / drawTime;
    con_Printf(c, "%s bandwidth: %d Kb (%d.%d Mb), %d.%d Mb/s", what, (i32)(bytes >> 10), (i32)(bytes >> 20),
               (i32)((bytes & 0xFFFFFu) / 100000u), (i32)(rate / 10), (i32)(rate % 10));
}

static i32 ORQ_CALL con_CmdStat(Console *c, char *)
{
    if (!g_sys.render)
        return 0;
    const RenderState *rs = g_sys.render;
    const RenderStats &s = rs->stats;
    con_Printf(c, "Draw time: %d ms.", (i32)s.drawTime);
    con_Printf(c, "Draw passes: %d", (i32)s.drawPasses);
    con_Printf(c, "Draw calls: %d", (i32)s.drawCalls);
    con_Printf(c, "Scene transform time: %d ms.", (i32)s.sceneTransformTime);
    // The second figure is the total of both groups: 30 culled and 70 transformed print as 30/100.
    con_Printf(c, "Objects culled: %d/%d", (i32)s.objectsCulled, (i32)(s.objectsCulled + s.objectsTransformed));
    con_Printf(c, "Objects transformed: %d", (i32)s.objectsTransformed);
    con_Printf(c, "Vertices transformed: %d", (i32)s.verticesTransformed);
    con_Printf(c, "Light used: %d/%d", (i32)rs->frameLightCount, (i32)rs->frameLightCapacity);
    con_Printf(c, "Material changes: %d", (i32)s.materialChanges);
    con_Printf(c, "Material render state changes: %d", (i32)s.materialStateChanges);
    con_Printf(c, "Texture state changes: %d", (i32)s.textureStateChanges);
    con_Printf(c, "Texture changes: %d", (i32)s.textureChanges);
    con_Printf(c, "Geometry instancing: hit: %d, miss: %d", (i32)s.instancingHits, (i32)s.instancingMisses);
    // A draw time of 0 ms would divide by zero in con_PrintBandwidth, so both lines are skipped.
    if (s.drawTime) {
        con_PrintBandwidth(c, "Texture", s.textureBytes, s.drawTime);
        con_PrintBandwidth(c, "Vertex", s.vertexBytes, s.drawTime);
    }
    return 0;
}

static i32 ORQ_CALL con_CmdShutdown(Console *, char *)
{
    sys_Fatal("Exitting");
    return 0;
}

static i32 ORQ_CALL con_CmdResList(Console *c, char *)
{
    if (!g_sys.render)
        return 0;
    // Indexed by the entry's kind, so the order must match the kind values: 2 prints STREAM. The
    // test against 6 below prints "?" for larger kinds and has to change along with this table.
    static const char *const k_kinds[6] = {"FREE", "TEXTURE", "STREAM", "MATERIAL", "VSHADER", "PSHADER"};
    const ResourceCache &cache = g_sys.render->cache;
    for (u32 i = 0; i < cache.count && cache.entries; i++) {
        const ResourceEntry &e = cache.entries[i];
        con_Printf(c, "%x - %d, %s", e.key, (i32)e.refCount, e.kind < 6 ? k_kinds[e.kind] : "?");
    }
    // Free means unused capacity: with room for 256 and a count of 40 it prints 216.
    con_Printf(c, "%d entries found, %d entries free.", (i32)cache.count, (i32)(cache.capacity - cache.count));
    return 0;
}

// Call it after con_Create, which clears the lists and the material filled in here, and after
// con_SetFont. It returns -1 without a font and -2 for one without glyphs; both tests come first,
// so a failed call registers nothing and can be repeated once the font is set.
i32 con_AddSystemCommands(Console *c)
{
    if (!c->font)
        return -1;
    if (!con_FontHasGlyphs(c->font))
        return -2;
    con_AddCommand(c, "/ver", con_CmdVer);
    con_AddCommand(c, "/cpuid", con_CmdCpuid);
    con_AddCommand(c, "/sysinfo", con_CmdSysinfo);
    con_AddCommand(c, "/stat", con_CmdStat);
    con_AddCommand(c, "/shutdown", con_CmdShutdown);
    con_AddCommand(c, "/reslist", con_CmdResList);
    // The pointers are taken once, now. If there is no renderer yet, both variables stay "none"
    // even after one is set up, while /ver looks again on each call.
    con_AddVariable(c, "/revision", g_sys.render && g_sys.render->banner ? g_sys.render->banner : s_none);
    con_AddVariable(c, "/renderer", (char *)con_RendererName());
    Polygon *quad = c->background;
    // The background can be null when its allocation failed in con_Create. The loop's 4 is the
    // vertex count given to polygon_Layout there.
    if (quad && quad->colours) {
        for (u32 i = 0; i < 4; i++)
            quad->colours[i] = 0x00404040u; // red, green, blue 64, alpha 0
    }
    Material &m = c->material;
    m.shading = 3;
    // Both fields are cleared before the new values are or-ed in, so old bits cannot mix with
    // them; the other flags are kept.
    m.flags =
        (m.flags & ~(u32)(MATERIAL_SHADE_MODE_MASK | MATERIAL_BLEND_MASK)) | (2u << 1) | (5u << MATERIAL_BLEND_SHIFT);
    m.ambient[0] = m.ambient[1] = m.ambient[2] = 0;
    m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 255;
    m.opacity = 255;
    // The quad points at the material inside the console, so changes to c->material reach it
    // without another call.
    if (quad)
        quad->material = &m;
    return 0;
}
