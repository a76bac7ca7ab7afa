// The OpenGL plug-in's render-list walk: the GL state of each render pass,
// fog, the light records of the list's light items, the choice and upload
// of each mesh node's lights, the fixed-function material, the binding of a
// node's mesh buffer and the drawing of its runs, the forward walk and the
// two backward walks of the blended rows, and the flat modes of the depth
// and projector passes.
#include "rdc_windows.h"
#include <GL/glew.h>

#include "driver_common.h"
#include "gl_driver.h"
#include "gl_mesh.h"
#include "gl_probe.h"
#include "gl_render_list.h"
#include "gl_texture.h"
#include "light.h"
#include "material.h"
#include "mesh.h"
#include "skin.h"

#include <math.h>
#include <string.h>

GlLightState gl_lights;
// The probe's choice of multi-draw entry (gl_probe.cpp).
extern PFNGLMULTIDRAWELEMENTSPROC gl_multiDraw;

namespace {
// The lights chosen for the last lit node, kept for the test hook below.
i32 s_lastSelected[GL_LIGHT_SLOTS];
u32 s_lastSelectedCount;
} // namespace

// Test hook: the light numbers chosen for the last lit mesh node drawn.
ORQ_EXPORT u32 ORQ_CALL orqgl_LastSelectedLights(i32 *out, u32 max)
{
    for (u32 i = 0; i < s_lastSelectedCount && i < max; i++)
        out[i] = s_lastSelected[i];
    return s_lastSelectedCount;
}

// Test hook: sets the shadow technique (0 none, 1 depth compare, 2
// floating-point depth by programs) that the probe chose; returns the
// previous one.
ORQ_EXPORT u32 ORQ_CALL orqgl_SetShadowTechnique(u32 technique)
{
    const u32 previous = gl_probe.shadowTechnique;
    gl_probe.shadowTechnique = (u8)technique;
    return previous;
}

namespace {

GlMeshBuffer *s_bound; // the buffer whose arrays are bound
u32 s_boundUnits;      // texture-coordinate arrays enabled
u32 s_boundAttributes; // generic attribute arrays enabled, one bit each
bool s_pnActive;       // curved-surface tessellation on
bool s_locked;         // the bound host arrays are locked (compiled arrays)
bool s_boundColours, s_boundNormals;
i32 s_pass;
bool s_flat;      // the flat modes of the depth, projector and wire passes
float s_view[16]; // the view item's matrix as rows (mirrored in pass 3)
bool s_clipInUse; // a mirror plane was marked this frame

// Blend-class row of a material: 0 opaque, 1 class 2, 2 the others.
u32 rowOf(const Material *m)
{
    const u32 cls = m ? (m->flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT : 0;
    return cls == 0 ? 0 : cls == 2 ? 1 : 2;
}

const Material *runMaterial(const GlMeshBuffer *b, u32 r)
{
    const Mesh *m = b->mesh;
    if (!m)
        return nullptr;
    if (b->flags & GL_MESH_INDEXED) {
        const i32 k = b->runMaterials ? b->runMaterials[r] : 0;
        return m->materials && k >= 0 && k < m->materialCount ? &m->materials[k] : nullptr;
    }
    return r < m->faceCount ? m->faces[r].material : nullptr;
}

GlMeshBuffer *meshBufferOf(const RenderItem &item)
{
    GlMeshBuffer *b = (GlMeshBuffer *)item.object;
    return b && b->kind == 0 ? b : nullptr;
}

void setColour4(GLenum face, GLenum what, float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    glMaterialfv(face, what, c);
}

// Loads a matrix of rows as the GL model-view matrix.
void loadRows(const float rows[16])
{
    float gl[16];
    gl_TransposeRows(rows, gl);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(gl);
}

void applyProjectorView(void);

// p' = R·p + t (the plug-in links no engine maths).
void transformPoint(const float m[16], const float p[3], float out[4])
{
    for (int i = 0; i < 3; i++)
        out[i] = m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[12 + i];
    out[3] = 1.0f;
}

} // namespace

namespace {

// The projector pass's view: with depth-compare shadows, eye-linear
// generation of S, T, R and Q whose planes map a world point into the
// shadow map (the projector's projection and view, then 0..1); otherwise
// the matrix from this view's eye space into the projector's clip space,
// for the shadow-map programs.
void applyProjectorView(void)
{
    RenderState *rs = gl_render;
    float proj[16], view[16], light[16];
    gl_TransposeRows(rs->projectorMatrix, proj);
    gl_TransposeRows(rs->projectorView, view);
    gl_MultiplyRows(proj, view, light);
    if (gl_probe.shadowTechnique == 1) {
        static const float bias[16] = {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0, 1};
        float planes[16];
        gl_MultiplyRows(bias, light, planes);
        // Eye planes are given while the model-view holds the camera's view,
        // so that GL takes them as world planes.
        static const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
        static const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
        for (int i = 0; i < 4; i++) {
            glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            glTexGenfv(coords[i], GL_EYE_PLANE, planes + 4 * i);
            glEnable(gens[i]);
        }
    } else {
        float inverse[16];
        if (!gl_InvertRows(s_view, inverse))
            return;
        gl_MultiplyRows(light, inverse, rs->matrices[MATRIX_VIEW_TO_LIGHT_PROJ]);
    }
}

} // namespace

void gl_ForgetClipPlane(void) { s_clipInUse = false; }

u32 gl_ClassifyItem(const RenderItem &item, i32 pass)
{
    if (item.kind == RENDER_ITEM_SORTED)
        return rdc_PassAcceptsMesh(0, pass) ? 7u : 3u;
    if (item.kind != RENDER_ITEM_MESH)
        return 0;
    GlMeshBuffer *b = meshBufferOf(item);
    const Mesh *mesh = (const Mesh *)item.aux;
    if (!b || !mesh)
        return 0;
    u32 bits = 0;
    for (u32 r = 0; r < b->runCount; r++)
        bits |= rowOf(runMaterial(b, r)) == 0 ? 0x1u : 0x2u;
    if (rdc_PassAcceptsMesh(mesh->flags, pass))
        bits |= 0x4;
    return bits;
}

void gl_ApplyProjectionItem(const RenderItem &item)
{
    RenderState *rs = gl_render;
    gl_lights.itemCount = 0;
    u32 flags = 0;
    if (rs->flags & RENDER_DEPTH_NEAR_ONE) {
        flags |= 0x1;
        if (rs->lines.count == 0)
            flags |= 0x2;
    }
    const float *t = item.matrix;
    float proj[16];
    rdc_BuildProjection(proj, t[8], -t[2], -t[6], t[9], flags);
    GlTexture *target = gl_ActiveTarget();
    const i32 *origin = gl_ViewportOrigin();
    const i32 x = (i32)t[0] + (target ? 0 : origin[0]);
    const i32 w = (i32)(t[4] - t[0] + 1.0f), h = (i32)(t[5] - t[1] + 1.0f);
    const i32 full = target ? target->height : gl_display->height - origin[1];
    glViewport(x, full - (i32)t[1] - h, w, h);
    // A render target is drawn upside down: flip y (the second row).
    if (target)
        proj[1] = -proj[1], proj[5] = -proj[5], proj[9] = -proj[9], proj[13] = -proj[13];
    gl_SetProjectionConstants(proj);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(proj);
    glMatrixMode(GL_MODELVIEW);
}

void gl_ApplyViewItem(const RenderItem &item)
{
    gl_RowsFromEngine(item.matrix, s_view);
    // The stencil-drawn pass sees the world mirrored in the marked plane.
    if (s_pass == RENDER_PASS_STENCIL_DRAW && s_clipInUse)
        gl_MultiplyRows(s_view, gl_render->matrices[MATRIX_REFLECT], s_view);
    gl_SetViewConstants(s_view);
    loadRows(s_view);
    if (s_pass == RENDER_PASS_PROJECTOR)
        applyProjectorView();
}

void gl_ApplyLightItem(const RenderItem &item)
{
    const i32 n = item.kind - RENDER_ITEM_LIGHT;
    if (n < 0 || n >= GL_LIGHT_RECORDS)
        return;
    const Light *l = (const Light *)item.object;
    GlLightRecord &r = gl_lights.records[n];
    memset(&r, 0, sizeof r);
    r.light = l;
    const float scale = s_pass == RENDER_PASS_RECEIVER_BASE ? 2550.0f : 255.0f;
    for (int c = 0; c < 3; c++) {
        r.ambient[c] = l->ambient[c] / scale;
        r.diffuse[c] = l->diffuse[c] / scale;
        r.specular[c] = s_pass == RENDER_PASS_RECEIVER_BASE ? 0.0f : l->specular[c] / 255.0f;
    }
    r.ambient[3] = r.diffuse[3] = r.specular[3] = 1.0f;
    r.range = (l->lightFlags & LIGHT_RANGE_LIMITED) ? 2.0f * l->rangeEnd : 18446744073709551616.0f;
    if (l->lightFlags & LIGHT_EXPLICIT_ATTENUATION) {
        memcpy(r.attenuation, l->attenuation, sizeof r.attenuation);
    } else if (l->lightFlags & LIGHT_RANGE_LIMITED) {
        r.attenuation[0] = 10.0f;
        r.attenuation[1] = 1.0f / r.range;
        r.attenuation[2] = 1.0f / (r.range * r.range);
    } else {
        r.attenuation[0] = 1.0f;
    }
    const float *m = item.matrix;
    r.type = l->lightKind == LIGHT_SPOT ? 1 : l->lightKind == LIGHT_POINT ? 2 : 3;
    if (r.type == 3) {
        r.position[0] = -m[8], r.position[1] = -m[9], r.position[2] = -m[10], r.position[3] = 0.0f;
        r.cutOff = 180.0f;
    } else {
        r.position[0] = m[12], r.position[1] = m[13], r.position[2] = m[14], r.position[3] = 1.0f;
        if (r.type == 1) {
            r.direction[0] = m[8], r.direction[1] = m[9], r.direction[2] = m[10];
            r.cutOff = (float)l->outerCone * 360.0f / 4096.0f;
            r.exponent = l->spotExponent;
        } else {
            r.cutOff = 180.0f;
        }
    }
    // Light slots that held this record hold stale values now.
    for (u32 i = 0; i < GL_LIGHT_SLOTS; i++)
        if (gl_lights.slotRecord[i] == n)
            gl_lights.slotRecord[i] = -1;
    if ((u32)n + 1 > gl_lights.itemCount)
        gl_lights.itemCount = (u32)n + 1;
}

void gl_ResetLights(void)
{
    gl_lights.selectedCount = 0;
    if (!(gl_renderDriver.flags & RENDER_FLAG_VERTEX_PROGRAMS))
        for (u32 i = 0; i < GL_LIGHT_SLOTS; i++) {
            glDisable(GL_LIGHT0 + i);
            gl_lights.slotRecord[i] = -1;
        }
}

void gl_UploadLights(void)
{
    for (u32 i = 0; i < gl_lights.selectedCount; i++) {
        const i32 n = gl_lights.selected[i];
        if (gl_lights.slotRecord[i] == n)
            continue;
        const GlLightRecord &r = gl_lights.records[n];
        const GLenum L = GL_LIGHT0 + i;
        glEnable(L);
        glLightfv(L, GL_AMBIENT, r.ambient);
        glLightfv(L, GL_DIFFUSE, r.diffuse);
        glLightfv(L, GL_SPECULAR, r.specular);
        glLightfv(L, GL_POSITION, r.position);
        glLightfv(L, GL_SPOT_DIRECTION, r.direction);
        glLightf(L, GL_CONSTANT_ATTENUATION, r.attenuation[0]);
        glLightf(L, GL_LINEAR_ATTENUATION, r.attenuation[1]);
        glLightf(L, GL_QUADRATIC_ATTENUATION, r.attenuation[2]);
        glLightf(L, GL_SPOT_CUTOFF, r.cutOff);
        glLightf(L, GL_SPOT_EXPONENT, r.exponent);
        gl_lights.slotRecord[i] = n;
    }
}

void gl_SelectLights(const RenderItem &item, const GlMeshBuffer *b)
{
    const Mesh *mesh = (const Mesh *)item.aux;
    const bool lit = (b->meshFlags & 0x2) || (b->meshFlags & 0x400000);
    if (!lit) {
        gl_ResetLights();
        gl_WriteLightConstants();
        if (!(b->meshFlags & 0x800))
            glEnable(GL_LIGHTING);
        return;
    }
    float centre[4];
    transformPoint(item.matrix, mesh->centre, centre);
    u32 limit = b->lightLimit ? b->lightLimit : GL_LIGHT_SLOTS;
    if (limit > GL_LIGHT_SLOTS)
        limit = GL_LIGHT_SLOTS;
    if (gl_renderDriver.maxLights && limit > gl_renderDriver.maxLights)
        limit = gl_renderDriver.maxLights;
    float influence[GL_LIGHT_SLOTS] = {};
    void *chosen[GL_LIGHT_SLOTS] = {};
    u32 count = 0;
    for (u32 n = 0; n < gl_lights.itemCount; n++) {
        const GlLightRecord &r = gl_lights.records[n];
        if (!r.light)
            continue;
        const float x = light_Intensity(r.light, r.position, centre, mesh->radius);
        if (x < 0.00001f)
            continue;
        if (count < limit) {
            influence[count] = x;
            chosen[count] = (void *)(uintptr_t)(n + 1);
            count++;
        } else {
            rdc_KeepStrongestLight(influence, chosen, (i32)count, x, (void *)(uintptr_t)(n + 1));
        }
    }
    for (u32 i = count; i < gl_lights.selectedCount; i++) {
        glDisable(GL_LIGHT0 + i);
        gl_lights.slotRecord[i] = -1;
    }
    gl_lights.selectedCount = count;
    for (u32 i = 0; i < count; i++) {
        gl_lights.selected[i] = (i32)((uintptr_t)chosen[i] - 1);
        gl_lights.selectedInfluence[i] = influence[i];
    }
    memcpy(s_lastSelected, gl_lights.selected, sizeof s_lastSelected);
    s_lastSelectedCount = count;
    gl_UploadLights();
    gl_WriteLightConstants();
    glEnable(GL_LIGHTING);
}

void gl_ApplyMaterialLighting(const Material *m)
{
    const RenderState *rs = gl_render;
    float emission[4], ambient[4], diffuse[4], specular[4];
    for (int c = 0; c < 3; c++)
        emission[c] = gl_Clamp01(rs->globalAmbient[c] / 255.0f + m->emissive[c] / 255.0f);
    emission[3] = 1.0f;
    const float opacity = m->opacity / 255.0f;
    const bool lit = (m->flags & MATERIAL_SHADE_MODE_MASK) != 0;
    for (int c = 0; c < 3; c++) {
        ambient[c] = lit ? m->ambient[c] / 255.0f : 0.0f;
        diffuse[c] = lit ? m->diffuse[c] / 255.0f : 1.0f;
        specular[c] = lit ? m->specular[c] * (float)m->specularLevel / (255.0f * 255.0f) : 0.0f;
    }
    ambient[3] = specular[3] = 1.0f;
    diffuse[3] = opacity;
    gl_WriteMaterialConstants(m, emission, ambient, diffuse, specular);
    // The specular highlight is added after texturing only where there is one.
    if (gl_probe.separateSpecular) {
        const u32 shade = (m->flags & MATERIAL_SHADE_MODE_MASK) >> 1;
        const bool separate = shade >= 2 && m->specularLevel != 0 && !m->pixelProgram;
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, separate ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    }
    if (!m->vertexProgram) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, lit ? (float)(m->shininess > 127 ? 127 : m->shininess) : 0.0f);
    }
}

namespace {

// The arrays that only programs read: attribute arrays 1 to 4 as generic
// attributes 6 (tangent), 7 (binormal), 1 and 4, and the skin's weights
// and palette indices as generic attributes 1 and 4, which they take over.
void bindProgramArrays(const GlMeshBuffer *b)
{
    static const GLuint generic[4] = {6, 7, 1, 4};
    for (u32 i = 0; i < 4; i++)
        if (b->attributes[i]) {
            glEnableVertexAttribArrayARB(generic[i]);
            glVertexAttribPointerARB(generic[i], 4, GL_FLOAT, GL_FALSE, 16, (const void *)b->attributes[i]);
            s_boundAttributes |= 1u << generic[i];
        }
    const u32 k = b->weightsPerVertex;
    if (k == 0 || k > 4)
        return;
    const bool objects = b->storage == GL_MESH_BUFFER_OBJECTS;
    const uintptr_t weights = objects ? b->weightOffset : (uintptr_t)b->blendWeights;
    const uintptr_t palette = objects ? b->paletteOffset : (uintptr_t)b->blendIndices;
    if (!weights || !palette)
        return;
    glEnableVertexAttribArrayARB(1);
    glVertexAttribPointerARB(1, (GLint)k, GL_FLOAT, GL_FALSE, (GLsizei)(4 * k), (const void *)weights);
    glEnableVertexAttribArrayARB(4);
    glVertexAttribPointerARB(4, (GLint)k, GL_SHORT, GL_FALSE, (GLsizei)(2 * k), (const void *)palette);
    s_boundAttributes |= (1u << 1) | (1u << 4);
}

} // namespace

void gl_ReleaseBoundBuffer(void)
{
    if (!s_bound)
        return;
    if (s_locked && glUnlockArraysEXT)
        glUnlockArraysEXT();
    s_locked = false;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    for (u32 u = 0; u < s_boundUnits; u++) {
        if (glClientActiveTexture)
            glClientActiveTexture(GL_TEXTURE0 + u);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (glClientActiveTexture)
        glClientActiveTexture(GL_TEXTURE0);
    if (s_bound->storage == GL_MESH_BUFFER_OBJECTS && glBindBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    for (u32 a = 0; a < 8; a++)
        if (s_boundAttributes & (1u << a))
            glDisableVertexAttribArrayARB(a);
    s_boundAttributes = 0;
    s_bound = nullptr;
    s_boundUnits = 0;
}

void gl_BindMeshBuffer(GlMeshBuffer *b, bool positionsOnly)
{
    if (s_bound == b && (positionsOnly || s_boundNormals == (b->normals != 0)))
        return;
    gl_ReleaseBoundBuffer();
    if (b->storage == GL_MESH_BUFFER_OBJECTS && glBindBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, b->vertexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->indexBuffer);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 16, (const void *)b->positions);
    s_boundNormals = s_boundColours = false;
    if (!positionsOnly) {
        if (b->normals) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 16, (const void *)b->normals);
            s_boundNormals = true;
        }
        u32 units = gl_renderDriver.textureUnits ? gl_renderDriver.textureUnits : 1;
        for (u32 u = 0; u < units && u < 7 && b->uvSets[u]; u++) {
            if (glClientActiveTexture)
                glClientActiveTexture(GL_TEXTURE0 + u);
            else if (u > 0)
                break;
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 8, (const void *)b->uvSets[u]);
            s_boundUnits = u + 1;
        }
        if (glClientActiveTexture)
            glClientActiveTexture(GL_TEXTURE0);
        if (b->colours) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_UNSIGNED_BYTE, 4, (const void *)b->colours);
            s_boundColours = true;
        }
        const u8 language = gl_renderDriver.vertexLanguage;
        if ((language == PROGRAM_ARB || language == PROGRAM_GLSL) && glVertexAttribPointerARB)
            bindProgramArrays(b);
    }
    // Arrays in host memory are compiled once for all the runs drawn from them.
    s_locked = gl_probe.compiledArrays && glLockArraysEXT && b->storage != GL_MESH_BUFFER_OBJECTS && b->vertexCount;
    if (s_locked)
        glLockArraysEXT(0, (GLsizei)b->vertexCount);
    s_bound = b;
}

namespace {

void drawRun(const GlMeshBuffer *b, u32 r, GLenum mode)
{
    const GlRunRange range = b->runRanges ? b->runRanges[r] : GlRunRange{b->minIndex, b->maxIndex};
    if (glDrawRangeElements)
        glDrawRangeElements(mode, range.min, range.max, b->runCounts[r], GL_UNSIGNED_SHORT,
                            (const void *)b->runPointers[r]);
    else
        glDrawElements(mode, b->runCounts[r], GL_UNSIGNED_SHORT, (const void *)b->runPointers[r]);
    gl_render->stats.drawCalls += 1;
}

// Curved-surface tessellation for meshes that ask for it, at their level.
void setTessellation(const GlMeshBuffer *b)
{
    if (!gl_probe.pnTriangles)
        return;
    if (b->meshFlags & 0x2000) {
        glEnable(GL_PN_TRIANGLES_ATI);
        if (glPNTrianglesiATI)
            glPNTrianglesiATI(GL_PN_TRIANGLES_TESSELATION_LEVEL_ATI, b->tessellation);
        s_pnActive = true;
    } else if (s_pnActive) {
        glDisable(GL_PN_TRIANGLES_ATI);
        s_pnActive = false;
    }
}

void tessellationOff(void)
{
    if (gl_probe.pnTriangles && s_pnActive)
        glDisable(GL_PN_TRIANGLES_ATI);
    s_pnActive = false;
}

// The skinning program of a node whose skin the renderer deforms, else null.
void *skinProgramOf(const Mesh *mesh)
{
    const Skin *skin = mesh ? (const Skin *)mesh->skin : nullptr;
    return skin && skin->mode == 2 ? skin->program : nullptr;
}

void drawMeshRuns(GlMeshBuffer *b, u32 row)
{
    setTessellation(b);
    gl_BindMeshBuffer(b, false);
    void *skinProgram = skinProgramOf(b->mesh);
    const Material *last = nullptr;
    const bool indexed = (b->flags & GL_MESH_INDEXED) != 0;
    const GLenum mode = (b->meshFlags & 0x800000) ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    for (u32 r = 0; r < b->runCount; r++) {
        const Material *m = runMaterial(b, r);
        if (!m || rowOf(m) != row || b->runCounts[r] <= 0)
            continue;
        if (!indexed && b->mesh && r < b->mesh->faceCount && (b->mesh->faces[r].flags & 0x2))
            continue;
        if (m != last) {
            gl_ApplyMaterialLighting(m);
            gl_ApplyPolygonMaterial(m);
            gl_BindPrograms(skinProgram ? skinProgram : m->vertexProgram, m->pixelProgram);
            last = m;
        }
        drawRun(b, r, indexed ? mode : (b->runModes ? b->runModes[r] : GL_TRIANGLES));
    }
}

void drawMeshFlat(GlMeshBuffer *b)
{
    gl_BindMeshBuffer(b, true);
    if (gl_probe.shadowTechnique < 2) {
        if (void *skinProgram = skinProgramOf(b->mesh))
            gl_BindPrograms(skinProgram, nullptr);
    } else if (s_pass == RENDER_PASS_PROJECTOR) {
        gl_BindPrograms(gl_projectorPrograms[0], gl_projectorPrograms[1]);
    } else if (s_pass == RENDER_PASS_LIGHT_DEPTH) {
        gl_BindPrograms(gl_depthPrograms[0], gl_depthPrograms[1]);
    }
    const bool indexed = (b->flags & GL_MESH_INDEXED) != 0;
    const GLenum mode = (b->meshFlags & 0x800000) ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    // Every run of an indexed buffer in one call: no material changes here.
    if (indexed && gl_multiDraw && b->runCount) {
        gl_multiDraw(mode, (const GLsizei *)b->runCounts, GL_UNSIGNED_SHORT, (const void *const *)b->runPointers,
                     (GLsizei)b->runCount);
        gl_render->stats.drawCalls += 1;
        return;
    }
    for (u32 r = 0; r < b->runCount; r++)
        if (b->runCounts[r] > 0)
            drawRun(b, r, indexed ? mode : (b->runModes ? b->runModes[r] : GL_TRIANGLES));
}

// The plane of a mirror node in world space, n·x + d = 0 with n the front
// side of its first face (the side its viewer is on); false for a mesh
// without a face of three distinct corners.
bool mirrorPlane(const RenderItem &item, const Mesh *mesh, double plane[4])
{
    if (!mesh->faceCount || !mesh->faces || !mesh->positions)
        return false;
    const Polygon &f = mesh->faces[0];
    if (f.count < 3 || !f.indices)
        return false;
    float p[3][4];
    for (int k = 0; k < 3; k++) {
        if (f.indices[k] >= mesh->vertexCount)
            return false;
        transformPoint(item.matrix, mesh->positions[f.indices[k]], p[k]);
    }
    const double a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 0.0))
        return false;
    for (int i = 0; i < 3; i++)
        plane[i] = n[i] / len;
    plane[3] = -(plane[0] * p[0][0] + plane[1] * p[0][1] + plane[2] * p[0][2]);
    return true;
}

// The user clip plane of a node. The stencil-mark pass takes the mirror's
// plane: its reflection R = I - 2nn^T with translation -2dn mirrors the
// next pass's view, and the plane clips away what lies behind the mirror.
// Later passes clip every node but the mirror itself. Called while the
// model-view holds the (possibly mirrored) view, so that GL takes the plane
// in world space.
void setNodeClip(const RenderItem &item, const Mesh *mesh)
{
    RenderState *rs = gl_render;
    if (s_pass == RENDER_PASS_STENCIL_MARK) {
        double pl[4];
        if (!(mesh->flags & MESH_STENCIL_MARK) || !mirrorPlane(item, mesh, pl))
            return;
        float *r = rs->matrices[MATRIX_REFLECT];
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++)
                r[4 * i + j] = (float)((i == j ? 1.0 : 0.0) - 2.0 * pl[i] * pl[j]);
            r[4 * i + 3] = (float)(-2.0 * pl[3] * pl[i]);
        }
        r[12] = r[13] = r[14] = 0.0f;
        r[15] = 1.0f;
        memcpy(rs->clipPlane, pl, sizeof pl);
        s_clipInUse = true;
        return;
    }
    if (!s_clipInUse)
        return;
    if ((mesh->flags & MESH_STENCIL_MARK) || (rs->flags & RENDER_NO_CLIP_PLANE)) {
        glDisable(GL_CLIP_PLANE0);
        return;
    }
    glClipPlane(GL_CLIP_PLANE0, rs->clipPlane);
    glEnable(GL_CLIP_PLANE0);
}

// A skin that its program deforms: the bones' palette rows for the
// program's constants (each bone's inverse bind pose, then its world
// matrix). The palette already places the mesh in the world, so the GL
// model-view stays the view. False for other meshes, and while a bone has
// no matrix yet.
bool loadSkinPalette(const Mesh *mesh)
{
    Skin *skin = (Skin *)mesh->skin;
    if (!skin || skin->mode != 2 || !skin->paletteRows || !skin->inverseBind || !skin->bones)
        return false;
    for (u32 i = 0; i < skin->boneCount; i++)
        if (!skin->bones[i])
            return false;
    RdcSkin palette = {RDC_SKINNED_KIND, skin->boneCount, (const float *const *)skin->bones, skin->inverseBind,
                       skin->paletteRows};
    rdc_BuildSkinPalette(&palette);
    return true;
}
} // namespace

void gl_DrawMeshFlat(GlMeshBuffer *b) { drawMeshFlat(b); }

void gl_EngineToGl(const float m[16], float out[16])
{
    float rows[16];
    gl_RowsFromEngine(m, rows);
    gl_TransposeRows(rows, out);
}

namespace {

void drawMeshNode(const RenderItem &item, u32 row)
{
    GlMeshBuffer *b = meshBufferOf(item);
    const Mesh *mesh = (const Mesh *)item.aux;
    if (!b || !mesh)
        return;
    const u32 bits = gl_ClassifyItem(item, s_pass);
    if (!s_flat || (s_pass != 0 && s_pass != RENDER_PASS_LIGHT_DEPTH)) {
        if (!(bits & 0x4))
            return;
    }
    if (!s_flat && !(bits & (row == 0 ? 0x1u : 0x2u)))
        return;
    if (s_pass == RENDER_PASS_PROJECTOR && !(mesh->flags & MESH_SHADOW_RECEIVER))
        return;
    gl_SetNodeConstants(item.matrix);
    setNodeClip(item, mesh);
    if (!s_flat)
        gl_SelectLights(item, b);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (!loadSkinPalette(mesh)) {
        float gl[16];
        gl_TransposeRows(gl_render->matrices[MATRIX_MODEL], gl);
        glMultMatrixf(gl);
        // A skin deformed by the engine moved the mesh's own arrays.
        if (mesh->skin)
            gl_UpdateMeshBuffer(b, const_cast<Mesh *>(mesh), 0x3);
    }
    if (s_flat)
        drawMeshFlat(b);
    else
        drawMeshRuns(b, row);
    glPopMatrix();
}

void drawSortedRun(u32 row)
{
    RenderState *rs = gl_render;
    if (!rs->sortedCount)
        return;
    loadRows(s_view);
    if (s_clipInUse && !(rs->flags & RENDER_NO_CLIP_PLANE)) {
        glClipPlane(GL_CLIP_PLANE0, rs->clipPlane);
        glEnable(GL_CLIP_PLANE0);
    }
    u32 opaque = 0;
    while (opaque < rs->sortedCount && rs->sorted[opaque]->material &&
           !(rs->sorted[opaque]->material->flags & MATERIAL_BLEND_MASK))
        opaque++;
    if ((row & 1) == 0)
        gl_DrawPolygonsBatched(opaque, rs->sorted);
    else
        gl_DrawPolygonsBatched(rs->sortedCount - opaque, rs->sorted + opaque);
}

void handleItem(const RenderItem &item, u32 row)
{
    if (item.kind == RENDER_ITEM_VIEWPORT)
        gl_ApplyProjectionItem(item);
    else if (item.kind == RENDER_ITEM_CAMERA)
        gl_ApplyViewItem(item);
    else if (item.kind >= RENDER_ITEM_LIGHT && item.kind < RENDER_ITEM_MESH)
        gl_ApplyLightItem(item);
    else if (item.kind == RENDER_ITEM_MESH)
        drawMeshNode(item, row);
    else if (item.kind == RENDER_ITEM_SORTED)
        drawSortedRun(row);
}

// The culling face of a pass: the back face, or the front while a render
// target is active (targets are drawn upside down).
GLenum normalFace(void) { return gl_ActiveTarget() ? GL_FRONT : GL_BACK; }

GLenum oppositeFace(void) { return gl_ActiveTarget() ? GL_BACK : GL_FRONT; }

void applyFog(void)
{
    const RenderState *rs = gl_render;
    const u32 mode = rs->fogMode & 3;
    if (mode == 0) {
        glDisable(GL_FOG);
        return;
    }
    const float colour[4] = {rs->fogColour[0] / 255.0f, rs->fogColour[1] / 255.0f, rs->fogColour[2] / 255.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, colour);
    const float span = rs->fogEnd - rs->fogStart;
    const float k = span != 0.0f ? -1.0f / span : 0.0f;
    float *fog = gl_render->constants[CONST_FOG];
    fog[0] = -k * rs->fogStart, fog[1] = -k * rs->fogEnd, fog[2] = k, fog[3] = rs->fogDensity;
    glEnable(GL_FOG);
    static const GLint modes[4] = {0, GL_EXP, GL_EXP2, GL_LINEAR};
    glFogi(GL_FOG_MODE, modes[mode]);
    if (mode == 3) {
        glFogf(GL_FOG_START, rs->fogStart);
        glFogf(GL_FOG_END, rs->fogEnd);
    } else {
        glFogf(GL_FOG_DENSITY, rs->fogDensity);
    }
}

// Depth-compare shadows push the depth pass's and the projector pass's
// polygons back by the projector's bias (factor) and range (units).
void applyShadowOffset(void)
{
    glPolygonOffset(gl_render->projectorBias, gl_render->projectorRange);
    glEnable(GL_POLYGON_OFFSET_FILL);
}

// The projector's shadow map (its material's first texture) on the current
// unit, sampled linearly and clamped; with depth-compare shadows the map
// compares r with its depth and reads as intensity.
GlTexture *shadowMap(void)
{
    const Material *m = gl_render->projectorSource;
    return m ? gl_TextureOf(&m->textures[0]) : nullptr;
}

void bindShadowMap(void)
{
    GlTexture *tex = shadowMap();
    if (!tex)
        return;
    gl_BindStage(0, tex);
    gl_BindPbufferTexture(tex);
    glTexParameteri(tex->target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(tex->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(tex->target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(tex->target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (gl_probe.shadowTechnique == 1) {
        glTexParameteri(tex->target, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
        glTexParameteri(tex->target, GL_TEXTURE_COMPARE_FUNC_ARB, (GLint)gl_frame.depthFunction);
        glTexParameteri(tex->target, GL_DEPTH_TEXTURE_MODE_ARB, GL_INTENSITY);
        applyShadowOffset();
    }
}

// Undoes bindShadowMap and the projector view's coordinate generation.
void releaseShadowMap(void)
{
    GlTexture *tex = shadowMap();
    if (gl_probe.shadowTechnique == 1) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    }
    if (!tex)
        return;
    gl_ReleasePbufferTexture(tex);
    if (gl_probe.shadowTechnique == 1)
        glTexParameteri(tex->target, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
    gl_BindStage(0, nullptr);
    glDisable(tex->target);
}

// The pass's GL state; true when the pass wants lighting.
bool applyPassState(i32 pass)
{
    const RenderState *rs = gl_render;
    bool lighting = false;
    glEnable(GL_CULL_FACE);
    switch (pass) {
    case RENDER_PASS_STENCIL_MARK:
        glCullFace(normalFace());
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_NEVER, 1, 1);
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        break;
    case RENDER_PASS_STENCIL_DRAW:
        glCullFace(oppositeFace());
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glStencilFunc(GL_EQUAL, 1, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        break;
    case RENDER_PASS_RECEIVER_BASE:
        lighting = true;
        glDisable(GL_STENCIL_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        break;
    case RENDER_PASS_RECEIVER_LIT:
        lighting = true;
        glEnable(GL_STENCIL_TEST);
        glDepthMask(GL_FALSE);
        glStencilFunc(GL_EQUAL, 0, 0xffffffffu);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        break;
    case RENDER_PASS_LIGHT_DEPTH:
        glCullFace(GL_BACK);
        glEnable(GL_DEPTH_TEST);
        // A pbuffer has a context of its own, which the scene's start did
        // not set up.
        glDepthFunc(gl_frame.depthFunction);
        glDepthMask(GL_TRUE);
        glClearDepth(0.0);
        glClearStencil(0);
        glClearColor(0, 0, 0, 0);
        glDisable(GL_BLEND);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (gl_probe.shadowTechnique == 1)
            applyShadowOffset();
        break;
    case RENDER_PASS_PROJECTOR:
        lighting = true;
        bindShadowMap();
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
        glCullFace(normalFace());
        break;
    default:
        glCullFace(normalFace());
        if (gl_renderDriver.flags & RENDER_FLAG_FOG)
            applyFog();
        else
            glDisable(GL_FOG);
        break;
    }
    if (pass == RENDER_PASS_STENCIL_MARK || pass == RENDER_PASS_STENCIL_DRAW || pass == RENDER_PASS_RECEIVER_BASE ||
        pass == RENDER_PASS_RECEIVER_LIT || pass == RENDER_PASS_LIGHT_DEPTH || pass == RENDER_PASS_PROJECTOR)
        glDisable(GL_FOG);
    (void)rs;
    return lighting;
}

} // namespace

i32 ORQ_CALL gl_DrawRenderList(RenderItem *items, u32 count, i32 pass)
{
    RenderState *rs = gl_render;
    if (!rs || !items || count == 0)
        return 0;
    u32 all = 0;
    for (u32 i = 0; i < count; i++)
        all |= gl_ClassifyItem(items[i], pass);
    if (!(all & 0x4))
        return 0;
    s_pass = pass;
    if (pass == RENDER_PASS_STENCIL_MARK)
        s_clipInUse = false;
    float *ga = rs->constants[CONST_GLOBAL_AMBIENT];
    for (int c = 0; c < 3; c++)
        ga[c] = rs->globalAmbient[c] / 255.0f;
    ga[3] = 1.0f;
    for (int c = 0; c < 3; c++)
        gl_lights.sceneAmbient[c] = rs->ambient[c] / 255.0f;
    gl_lights.sceneAmbient[3] = 1.0f;
    if (!(gl_renderDriver.flags & RENDER_FLAG_VERTEX_PROGRAMS)) {
        const float *ambient = gl_lights.sceneAmbient;
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, (rs->lightingFlags & 0x10) ? 1 : 0);
        if (rs->lightingFlags & 0x8)
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    }
    tessellationOff();
    const bool lighting = applyPassState(pass);
    gl_ReleaseBoundBuffer();
    gl_lights.itemCount = 0;
    if (lighting)
        glEnable(GL_LIGHTING);

    s_flat = (gl_renderDriver.flags & RENDER_FLAG_SHOW_SHADOW_VOLUMES) || (rs->flags & RENDER_SINGLE_PASS_RECEIVERS) ||
             pass == RENDER_PASS_LIGHT_DEPTH || pass == RENDER_PASS_PROJECTOR;
    if (s_flat) {
        gl_UnbindPrograms();
        if (pass == RENDER_PASS_PROJECTOR) {
            setColour4(GL_FRONT_AND_BACK, GL_EMISSION, 1, 1, 1, 1);
            setColour4(GL_FRONT_AND_BACK, GL_AMBIENT, 1, 1, 1, 1);
            setColour4(GL_FRONT_AND_BACK, GL_DIFFUSE, 1, 1, 1, 1);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glShadeModel(GL_SMOOTH);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDisable(GL_LIGHTING);
            glEnable(GL_BLEND);
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
        } else if (gl_renderDriver.flags & RENDER_FLAG_SHOW_SHADOW_VOLUMES && pass != RENDER_PASS_LIGHT_DEPTH) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            setColour4(GL_FRONT_AND_BACK, GL_EMISSION, 1, 1, 1, 1);
            glDisable(GL_BLEND);
        } else {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glShadeModel(GL_FLAT);
            glDisable(GL_BLEND);
            // Depth only, unless the depth programs write depth as colour.
            if (pass != RENDER_PASS_LIGHT_DEPTH || gl_probe.shadowTechnique != 2) {
                setColour4(GL_FRONT_AND_BACK, GL_EMISSION, 0, 0, 0, 1);
                setColour4(GL_FRONT_AND_BACK, GL_AMBIENT, 0, 0, 0, 1);
                setColour4(GL_FRONT_AND_BACK, GL_SPECULAR, 0, 0, 0, 1);
                setColour4(GL_FRONT_AND_BACK, GL_DIFFUSE, 1, 1, 1, 1);
                glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            }
        }
        for (u32 i = 0; i < count; i++)
            handleItem(items[i], 0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl_UnbindPrograms();
    } else {
        gl_ResetStages();
        gl_ResetLights();
        if ((rs->flags & RENDER_LIST_ORDER) && (all & 0x1))
            for (u32 i = 0; i < count; i++)
                handleItem(items[i], 0);
        if ((rs->flags & RENDER_BLEND_BACK_TO_FRONT) && (all & 0x2)) {
            u32 firstMesh = 0;
            while (firstMesh < count && items[firstMesh].kind != RENDER_ITEM_MESH)
                handleItem(items[firstMesh++], 2);
            if (pass != RENDER_PASS_RECEIVER_BASE)
                glDepthMask(GL_FALSE);
            for (u32 i = count; i-- > firstMesh;)
                handleItem(items[i], 2);
            if (pass != RENDER_PASS_RECEIVER_LIT && !(rs->flags & RENDER_NO_DEPTH_AFTER_BLEND))
                glDepthMask(GL_TRUE);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, rs->alphaRef / 255.0f);
            for (u32 i = count; i-- > firstMesh;)
                handleItem(items[i], 1);
            glDisable(GL_ALPHA_TEST);
        }
    }

    if (pass == RENDER_PASS_LIGHT_DEPTH) {
        if (gl_probe.shadowTechnique == 1)
            glDisable(GL_POLYGON_OFFSET_FILL);
        glGetFloatv(GL_PROJECTION_MATRIX, rs->projectorMatrix);
        glGetFloatv(GL_MODELVIEW_MATRIX, rs->projectorView);
    } else if (pass == RENDER_PASS_PROJECTOR) {
        glDisable(GL_POLYGON_OFFSET_FILL);
    } else {
        gl_ResetStages();
    }
    gl_ResetLights();
    gl_ReleaseBoundBuffer();
    gl_UnbindPrograms();
    gl_SetViewport();
    tessellationOff();
    if (pass == RENDER_PASS_STENCIL_DRAW || pass == RENDER_PASS_RECEIVER_LIT)
        glDisable(GL_STENCIL_TEST);
    if (pass == RENDER_PASS_PROJECTOR) {
        releaseShadowMap();
        glDisable(GL_BLEND);
    }
    glDisable(GL_CLIP_PLANE0);
    gl_ResetMaterialState();
    return 0;
}
