// The render system's start-up, shutdown, per-frame reset, frame sort and
// frame submission, and the angle tables (declared here, used through
// orq_trig.h).
#ifndef ORQ_RENDER_SYSTEM_H
#define ORQ_RENDER_SYSTEM_H

#include "render_state.h"

// Default capacities, given at start-up to every capacity still 0.
enum RenderDefaults {
    RENDER_DEFAULT_RENDER_ITEMS = 512,
    RENDER_DEFAULT_FRAME_LIGHTS = 16,
    RENDER_DEFAULT_PROGRAM_LIGHTS = 4,
    RENDER_DEFAULT_MATERIALS = 512,
    RENDER_DEFAULT_PENDING = 4096,
    RENDER_DEFAULT_SORTED = 4096,
    RENDER_DEFAULT_POOL = 1024,
    RENDER_DEFAULT_CLIP = 8192,
    RENDER_DEFAULT_POOL_VERTICES = 9,
    RENDER_DEFAULT_VISIBLE = 512,
    RENDER_DEFAULT_CACHE = 512,
    RENDER_DEFAULT_LINES = 1024,
    RENDER_DEFAULT_POINTS = 1024,
    RENDER_DEFAULT_POOL_FORMAT = 0x66c2,
};

// SystemContext.render points at the render state while the render system
// is started or a renderer plug-in is bound, and is null otherwise: Attach
// installs it (start-up and the loader call it), Detach clears it once
// neither holds.
void renderSystem_Attach(void);
void renderSystem_Detach(void);
// Starts the render system: defaults, one frame block carved into the
// frame's lists, tables, reset; 0, or -1 when the frame block cannot be had.
i32 renderSystem_Init(void);
// Frees the frame block and the tables (nothing while not started), then
// detaches the render state.
void renderSystem_Free(void);
// Allocates and fills RenderState.trigTables.
void trig_InitTables(void);
// Empties the frame's lists (frame lights and visible nodes are kept).
void renderSystem_ResetFrame(void);
// Also forgets the frame lights and visible nodes.
void renderSystem_ResetFrameAndLights(void);
// Sorts the pending polygons (when the driver's depth flags ask) and the
// render list's mesh run by depth.
void renderSystem_SortFrame(void);
// Draws the frame through the installed driver: the fixed pass sequence,
// the lines and points.
void renderSystem_RenderFrame(void);
// Applies the projectors of the first frame light's items (pass 8).
void renderSystem_DrawProjectors(void);
// Hands the queued lines and the points, in runs of equal texture, to the driver.
void renderSystem_FlushLinesPoints(void);

// The frame sorts, on inclusive ranges [first, last].
void sort_PolygonsByTexture(Polygon **first, Polygon **last);
void sort_PolygonsByBlend(Polygon **first, Polygon **last);
void sort_ItemsByDepth(RenderItem *first, RenderItem *last);

// The engine's empty report hook, the default of RenderState.engineCallback.
void ORQ_CALL renderSystem_NoReport(i32 level, const char *text, i32 code, i32 extra);

#endif
