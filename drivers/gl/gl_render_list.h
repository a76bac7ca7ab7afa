// The render-list walk's own state: one light record per light number of
// the list's light items, the lights chosen for the current mesh node and
// which record each GL light slot holds.
#ifndef ORQ_GL_RENDER_LIST_H
#define ORQ_GL_RENDER_LIST_H

#include "render_state.h"

struct GlMeshBuffer;
struct Light;
struct Material;

#define GL_LIGHT_RECORDS 256 // light items of kinds 2 to 257
#define GL_LIGHT_SLOTS 8     // GL_LIGHT0 to GL_LIGHT7

struct GlLightRecord {
    const Light *light; // null while no item of this number was seen
    float direction[4]; // spot direction (world)
    float position[4];  // world position, w 1; directional: -direction, w 0
    float ambient[4], diffuse[4], specular[4];
    float attenuation[3]; // constant, linear, quadratic
    float range;
    float cutOff; // degrees, 180 for point and directional lights
    float exponent;
    i32 type; // 1 spot, 2 point, 3 directional
};

struct GlLightState {
    GlLightRecord records[GL_LIGHT_RECORDS];
    i32 selected[GL_LIGHT_SLOTS]; // light numbers chosen for the current node
    float selectedInfluence[GL_LIGHT_SLOTS];
    u32 selectedCount;
    i32 slotRecord[GL_LIGHT_SLOTS]; // record each GL light holds enabled, -1 none
    u32 itemCount;                  // one past the highest light number seen
};
extern GlLightState gl_lights;

// Bits of an item for a pass: 0x1 opaque runs, 0x2 blended runs, 0x4 the
// pass takes the mesh; a sorted-run item gives 7 or 3.
u32 gl_ClassifyItem(const RenderItem &item, i32 pass);
void gl_ApplyProjectionItem(const RenderItem &item);
void gl_ApplyViewItem(const RenderItem &item);
void gl_ApplyLightItem(const RenderItem &item);
// Chooses the node's lights by their intensity at its centre and uploads them.
void gl_SelectLights(const RenderItem &item, const GlMeshBuffer *buffer);
void gl_UploadLights(void);
void gl_ResetLights(void);
void gl_ApplyMaterialLighting(const Material *material);
void gl_BindMeshBuffer(GlMeshBuffer *buffer, bool positionsOnly);
void gl_ReleaseBoundBuffer(void);
// The queued-polygon batcher (gl_queue.cpp), which draws the sorted run.
void gl_DrawPolygonsBatched(u32 count, Polygon *const *polygons);

#endif
