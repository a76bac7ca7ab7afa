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
    float sceneAmbient[4];          // the light-model ambient of the current walk, 0..1
};
extern GlLightState gl_lights;

// Bits of an item for a pass: 0x1 opaque runs, 0x2 blended runs, 0x4 the
// pass takes the mesh; a sorted-run item gives 7 or 3.
// A new frame: the mirror plane of the last frame's stencil-mark pass no
// longer clips.
void gl_ForgetClipPlane(void);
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
// The program constants (gl_constants.cpp). Render-state matrices hold
// their four rows, the translation in column 3.
#define GL_PROGRAM_LIGHTS 4 // light slots of the program constants
inline float gl_Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
void gl_RowsFromEngine(const float engineMatrix[16], float rows[16]);
void gl_TransposeRows(const float m[16], float out[16]);
void gl_MultiplyRows(const float a[16], const float b[16], float out[16]);
// Full 4 x 4 inverse; false (out untouched) for a singular matrix.
bool gl_InvertRows(const float m[16], float out[16]);
// ProjectionMatrix from the projection loaded into GL (column order).
void gl_SetProjectionConstants(const float glProjection[16]);
// ViewMatrix, ProjectionViewMatrix, EyePosition and EyeDirection.
void gl_SetViewConstants(const float viewRows[16]);
// The model matrices of a mesh node and the eye in its space.
void gl_SetNodeConstants(const float engineMatrix[16]);
// The chosen lights' directions, positions (world and node space) and attenuation.
void gl_WriteLightConstants(void);
// The ambient, the per-light diffuse and specular colours and the shininess
// of a material under the chosen lights, from its fixed-function colours.
void gl_WriteMaterialConstants(const Material *material, const float emission[4], const float ambient[4],
                               const float diffuse[4], const float specular[4]);

// Draws a buffer's positions only (depth, projector, wire and shadow passes).
void gl_DrawMeshFlat(GlMeshBuffer *buffer);
// An engine matrix (p -> R·p + t, rows of four) in OpenGL's column order.
void gl_EngineToGl(const float m[16], float out[16]);
// The stencil shadow pass (gl_shadow.cpp): the frame's shadow items into
// the stencil buffer; the items of a list drawn for one face pass.
void gl_DrawShadowVolumes(void);
i32 gl_DrawShadowItems(RenderItem *items, u32 count, i32 face);
// The queued-polygon batcher (gl_queue.cpp), which draws the sorted run.
void gl_DrawPolygonsBatched(u32 count, Polygon *const *polygons);

#endif
