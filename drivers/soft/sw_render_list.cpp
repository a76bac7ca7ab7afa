// The software renderer's render-list walk: projection, view and light
// items, the lights of each mesh chosen by influence, object-space vertex
// lighting (colour and 16-bit modes), bump colours and texture-coordinate
// generation, the engine's batch transformer for view and screen positions,
// outcodes, culling, the clippers and the rasteriser. Opaque faces draw on
// the forward walk, blended ones on two backward walks.
#include "sw_driver.h"

#include "driver_common.h"
#include "light.h"
#include "mesh.h"
#include "orq_math.h"

#include <math.h>
#include <string.h>

#include <vector>

// Items of one list go in order through dispatch: light and camera items only store state, while a
// mesh item picks its lights, has its vertices transformed in one batch and then walks its faces.
// Each face is projected into a single shared scratch polygon, given a filler, colours and
// coordinates, and clipped on its way to sw_DrawPolygon. Lights, list state, scratch and render
// constants are globals, so two walks cannot overlap. Viewport, camera and light items have to
// come before the meshes that depend on them, because nothing is looked up ahead.
SoftLightTable sw_lights;
// Called once for a mesh item that has passed the class, pass and buffer checks, just before its
// vertices are transformed; null means no call.
void (*sw_meshDrawnHook)(const RenderItem *item, i32 walk);

namespace {

// Blend class of a material: 0 opaque, 1 alpha blend, 2 every other blend.
const u8 kClassTable[3][8] = {{1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 1, 1, 1, 1}};

inline u32 blendOf(const Material *m) { return (m->flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT; }
// The blend field is the column index, so it has to stay within 0 to 7. Each column holds exactly
// one 1, which puts a material in one class only and keeps it from being drawn by two of the class
// walks.
inline bool inClass(const Material *m, i32 cls) { return kClassTable[cls][blendOf(m)] != 0; }
inline bool shaded(const Material *m) { return (m->flags & MATERIAL_SHADE_MODE_MASK) != 0; }
inline u32 stagesOf(const Material *m)
{
    return (m->flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT;
}
inline u32 texGenOf(const Material *m) { return (m->flags & MATERIAL_TEXGEN_MASK) >> 8; }

inline float clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }
inline float dot3(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The product is truncated, not rounded: 0.5 gives 127, and only a full 1.0 reaches 255.
inline u8 toByte(float x) { return (u8)(i32)(clamp01(x) * 255.0f); }

// Engine matrices: p' = R p + t with row i of R at m[4i..4i+2], t at m[12..14].
void applyRotation(const float m[16], const float v[3], float out[3])
{
    // The result is gathered in a local array so that v and out may be the same storage.
    float r[3];
    for (int i = 0; i < 3; i++)
        r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2];
    memcpy(out, r, sizeof r);
}
// Multiplies by the transpose of R, which undoes applyRotation only while R is a pure rotation.
// The callers use it to go from world to object space, so a scaled matrix would not give true
// object-space vectors.
void applyRotationT(const float m[16], const float v[3], float out[3])
{
    float r[3];
    for (int j = 0; j < 3; j++)
        r[j] = m[j] * v[0] + m[4 + j] * v[1] + m[8 + j] * v[2];
    memcpy(out, r, sizeof r);
}
void applyPoint(const float m[16], const float p[3], float out[3])
{
    applyRotation(m, p, out);
    for (int i = 0; i < 3; i++)
        out[i] += m[12 + i];
}
} // namespace

// Gives the transform that applies b first and then a: the rotations are multiplied, and b's
// translation is rotated by a before a's own is added. The local r lets out be the same matrix as
// a or b.
void sw_Compose(float out[16], const float a[16], const float b[16])
{
    float r[16] = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j];
    applyRotation(a, b + 12, r + 12);
    for (int i = 0; i < 3; i++)
        r[12 + i] += a[12 + i];
    r[15] = 1.0f;
    memcpy(out, r, sizeof r);
}

namespace {

// A zero vector is left as it is, which avoids a division by zero; callers then work with a zero
// direction.
void normalise(float v[3])
{
    const float l2 = dot3(v, v);
    if (l2 > 0.0f) {
        const float s = 1.0f / sqrtf(l2);
        v[0] *= s, v[1] *= s, v[2] *= s;
    }
}

inline float *constant(i32 index) { return sw.render->constants[index]; }
// Named constant of selected light i: the first light has the plain name.
inline float *lightConstant(i32 base, i32 i) { return sw.render->constants[base + i]; }

bool isSpot(const Light *l) { return l->lightKind == LIGHT_SPOT; }
bool isPoint(const Light *l) { return l->lightKind == LIGHT_POINT; }
// Kinds 0 and 3 (and anything else) light along the direction row.
bool isDirectional(const Light *l) { return !isSpot(l) && !isPoint(l); }

// The render list's own state across items of one frame.
struct ListState {
    float sceneAmbient[4];
    float sceneSecond[4];
    float halfVector[4];          // (0.5, 0.5, 0.5, 0), the bump colours' bias
    float origin[4];              // (0, 0, 0, 1)
    const Material *lastMaterial; // the last material whose products were set up
    // The mode the current filler was chosen for; a face that needs the other mode forces a new
    // choice in drawFaces.
    bool perspective;
    // View-space depth range of the face projected last, gathered by sw_ProjectVertex and read by
    // the perspective test in drawFaces.
    float zmin, zmax;
};
ListState s_list;

// Leaves no light selected. The loops over selected lights stop at the first null entry, so the
// array has to stay packed from index 0.
void clearSelected()
{
    for (int i = 0; i < SW_MAX_LIGHTS; i++) {
        sw_lights.selectedSlot[i] = -1;
        sw_lights.selectedInfluence[i] = 0.0f;
    }
    memset(sw_lights.selected, 0, sizeof sw_lights.selected);
}

} // namespace

void sw_ApplyProjectionItem(void)
{
    RenderState *rs = sw.render;
    // Light items met earlier stop counting from here, so the lights of a view have to follow its
    // viewport item.
    sw_lights.slotsInUse = 0;
    // Buffers 1 and 2 are the ones sw_ProjectVertex reads back, as view-space and projected
    // positions.
    clip_SetBuffer(rs->clipIn, 1);
    clip_SetBuffer(rs->clipOut, 2);
    clip_SetBuffer(rs->clipCodes, 3);
    const Viewport &vp = rs->viewport;
    clip_SetProjection(vp.xCentre, vp.yCentre, vp.xScale, vp.yScale);
}

// Stores the view matrix and derives the eye from it. With no rotation and a translation of (0, 0,
// -5), the eye comes out at (0, 0, 5). Meshes drawn later take both from the render state.
void sw_ApplyViewItem(const RenderItem &item)
{
    RenderState *rs = sw.render;
    const float *v = item.matrix;
    memcpy(rs->matrices[MATRIX_VIEW], v, sizeof item.matrix);
    // The eye in world space: the view transform undone at the view origin.
    const float t[3] = {-v[12], -v[13], -v[14]};
    float *eye = constant(CONST_EYE_POSITION);
    applyRotationT(v, t, eye);
    eye[3] = 1.0f;
    float *dir = constant(CONST_EYE_DIRECTION);
    // Row 2 of the rotation is the world direction that becomes +z in view space. Points in front
    // of the eye have negative z here, so the vector points from the scene back to the eye, as
    // sw_LightVertex needs it.
    memcpy(dir, v + 8, 3 * sizeof(float));
    dir[3] = 0.0f;
}

namespace {

void applyLightItem(const RenderItem &item)
{
    const i32 slot = item.kind - RENDER_ITEM_LIGHT;
    // A kind outside the slot range, or an item without a light object, is ignored and leaves the
    // table unchanged.
    if (slot < 0 || slot >= SW_LIGHT_SLOTS || !item.object)
        return;
    const Light *l = (const Light *)item.object;
    SoftLightRecord &r = sw_lights.records[slot];
    // The table keeps the addresses of the item and its light, not copies, so both have to stay in
    // place until the meshes that use them are drawn.
    sw_lights.items[slot] = &item;
    memcpy(r.matrix, item.matrix, sizeof r.matrix);
    for (int c = 0; c < 3; c++) {
        r.ambient[c] = l->ambient[c] / 255.0f;
        r.diffuse[c] = l->diffuse[c] / 255.0f;
        r.specular[c] = l->specular[c] / 255.0f;
    }
    r.ambient[3] = r.diffuse[3] = r.specular[3] = 1.0f;
    r.light = l;
    r.item = &item;
    // Cone angles are in 4096 steps a turn and span the whole cone: the
    // cosines are of their halves.
    const float step = 3.14159265358979f / 4096.0f;
    // A cone of 1024 steps is a quarter turn across; times pi / 4096 this is the half angle of 45
    // degrees, with a cosine of about 0.707.
    r.spotFull = cosf((float)l->innerCone * step);
    r.spotCutOff = cosf((float)l->outerCone * step);
    // When both cones are equal the reciprocal is 0 and is not used: a vertex past the cut-off
    // then also reaches the full cosine, so the spot has a hard edge.
    r.spotRecip = r.spotFull > r.spotCutOff ? 1.0f / (r.spotFull - r.spotCutOff) : 0.0f;
    // This is the highest used slot plus one, not a number of lights. Slots below it may be empty,
    // and selectLights has to test each one.
    if ((u32)slot + 1 > sw_lights.slotsInUse)
        sw_lights.slotsInUse = (u32)slot + 1;
}

// The per-light vectors of the selected lights in world and object space.
void lightVectors(const RenderItem &item)
{
    const float *M = item.matrix;
    // Fills the constants of the packed list of chosen lights and stops at its first gap.
    // World-space values are written first, because the object-space ones are computed from them.
    for (i32 i = 0; i < SW_MAX_LIGHTS; i++) {
        const SoftLightRecord *r = sw_lights.selected[i];
        if (!r)
            break;
        const Light *l = r->light;
        const float *m = r->matrix;
        float *dir = lightConstant(CONST_LIGHT_DIRECTION, i), *pos = lightConstant(CONST_LIGHT_POSITION, i);
        float *att = lightConstant(CONST_ATTENUATION, i);
        memcpy(dir, m + 8, 3 * sizeof(float));
        dir[3] = 0.0f;
        if (isDirectional(l)) {
            for (int c = 0; c < 3; c++)
                pos[c] = m[8 + c] * -100000000.0f;
            att[0] = 1.0f, att[1] = 0.0f, att[2] = 0.0f;
        } else {
            memcpy(pos, m + 12, 3 * sizeof(float));
            // Without explicit terms a light is not attenuated by distance
            // (zero terms would divide by zero).
            if (l->lightFlags & LIGHT_EXPLICIT_ATTENUATION)
                memcpy(att, l->attenuation, 3 * sizeof(float));
            else
                att[0] = 1.0f, att[1] = 0.0f, att[2] = 0.0f;
        }
        pos[3] = 1.0f;
        att[3] = 0.0f;
        float *dirLocal = lightConstant(CONST_LIGHT_DIRECTION_LOCAL, i);
        float *posLocal = lightConstant(CONST_LIGHT_POSITION_LOCAL, i);
        applyRotationT(M, dir, dirLocal);
        dirLocal[3] = 0.0f;
        // The translation is taken off before the rotation is undone, the reverse order of
        // applyPoint. Lighting can then use the mesh's untransformed positions and normals.
        const float rel[3] = {pos[0] - M[12], pos[1] - M[13], pos[2] - M[14]};
        applyRotationT(M, rel, posLocal);
        posLocal[3] = 1.0f;
    }
}

// Rates each light at the mesh's bounding sphere in world space and keeps at most SW_MAX_LIGHTS.
// The choice holds for the whole mesh, so every vertex is lit by the same set.
void selectLights(const RenderItem &item, const Mesh *mesh)
{
    clearSelected();
    float centre[4] = {0, 0, 0, 1};
    applyPoint(item.matrix, mesh->centre, centre);
    float influence[SW_MAX_LIGHTS] = {};
    void *chosen[SW_MAX_LIGHTS] = {};
    i32 count = 0;
    for (u32 slot = 0; slot < sw_lights.slotsInUse; slot++) {
        const SoftLightRecord &r = sw_lights.records[slot];
        if (!sw_lights.items[slot] || !r.light)
            continue;
        const float position[4] = {r.matrix[12], r.matrix[13], r.matrix[14], 1.0f};
        const float x = light_Intensity(r.light, position, centre, mesh->radius);
        // Written as a negated comparison so that a NaN intensity is dropped together with the
        // negligible ones.
        if (!(x >= 0.00001f))
            continue;
        if (count < SW_MAX_LIGHTS) {
            influence[count] = x;
            // The slot travels as a pointer-sized token with 1 added, so slot 0 is not mistaken
            // for a null entry; the loop below takes the 1 off again.
            chosen[count] = (void *)(uintptr_t)(slot + 1);
            count++;
        } else {
            rdc_KeepStrongestLight(influence, chosen, count, x, (void *)(uintptr_t)(slot + 1));
        }
    }
    for (i32 i = 0; i < count; i++) {
        const i32 slot = (i32)((uintptr_t)chosen[i] - 1);
        sw_lights.selectedSlot[i] = slot;
        sw_lights.selectedInfluence[i] = influence[i];
        sw_lights.selected[i] = &sw_lights.records[slot];
    }
    // Has to come after the selection is filled in, since it reads the selected records.
    lightVectors(item);
}

// Model, model-view and normal matrices and the eye in object space; the
// model-view goes to the transformer.
void meshMatrices(const RenderItem &item)
{
    // Needs the view matrix and the eye constants, so a camera item must have been applied before
    // the first mesh. The transformer receives its matrix here, ahead of the batch call in
    // sw_DrawMeshItem.
    RenderState *rs = sw.render;
    const float *M = item.matrix;
    memcpy(rs->matrices[MATRIX_MODEL_INV_TRANS], M, sizeof item.matrix);
    float *model = rs->matrices[MATRIX_MODEL];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            model[4 * i + j] = M[4 * j + i];
    model[3] = model[7] = model[11] = 0.0f;
    memcpy(model + 12, M + 12, 4 * sizeof(float));
    float *mv = rs->matrices[MATRIX_MODEL_VIEW];
    sw_Compose(mv, rs->matrices[MATRIX_VIEW], M);
    float *nm = rs->matrices[MATRIX_NORMAL];
    // The rotation is stored transposed because sw_TexGen multiplies a row vector by these rows;
    // the two transpositions cancel, and a normal is turned exactly as the model-view rotation
    // turns it.
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            nm[4 * i + j] = mv[4 * j + i];
        nm[4 * i + 3] = 0.0f;
    }
    const float *eye = constant(CONST_EYE_POSITION);
    const float rel[3] = {eye[0] - M[12], eye[1] - M[13], eye[2] - M[14]};
    float *eyeLocal = constant(CONST_EYE_POSITION_LOCAL);
    applyRotationT(M, rel, eyeLocal);
    eyeLocal[3] = 1.0f;
    float *dirLocal = constant(CONST_EYE_DIRECTION_LOCAL);
    applyRotationT(M, constant(CONST_EYE_DIRECTION), dirLocal);
    dirLocal[3] = 0.0f;
    clip_SetViewMatrix(mv);
}

// The material of a face: the item mesh's material at the index the face's
// material has in the object mesh's array.
const Material *faceMaterial(const Polygon &face, const Mesh *objectMesh, const Mesh *mesh)
{
    // A face that points at entry 2 of the object mesh's array gets entry 2 of the item mesh's
    // array. A pointer from elsewhere, or an index the item mesh does not have, keeps the face's
    // own material.
    const Material *m = face.material;
    if (m && objectMesh->materials && mesh->materials && m >= objectMesh->materials &&
        m < objectMesh->materials + objectMesh->materialCount) {
        const ptrdiff_t k = m - objectMesh->materials;
        if (k < mesh->materialCount)
            return &mesh->materials[k];
    }
    return m;
}

// Per-face scratch: the screen polygon and its arrays.
struct FaceScratch {
    std::vector<float> positions; // 4 a vertex
    // Both banks share one array: for a face of 4 vertices, vertex 1 has its diffuse colour at
    // index 1 and its specular at 5. sw_DrawPolygon reads the second bank at the same offset.
    std::vector<u32> colours;     // diffuse, then specular
    std::vector<float> uv[SW_MAX_LIGHTS];
    std::vector<u8> codes;
    // One entry longer than the sets themselves, so that the list can end in the null that the
    // rasteriser looks for.
    float (*sets[SW_MAX_LIGHTS + 1])[2];
    Polygon poly;
    // Resizing may move the arrays, so pointers into them have to be taken after this call, as
    // sw_ProjectFace does.
    bool reserve(u32 n)
    {
        positions.resize(4 * (size_t)n);
        colours.resize(2 * (size_t)n);
        codes.resize(n);
        for (auto &u : uv)
            u.resize(2 * (size_t)n);
        return true;
    }
};
// Holds one face at a time: the next sw_ProjectFace overwrites the polygon returned by the last.
FaceScratch s_face;

// Texture-coordinate sets the scratch carries (the rasteriser reads two).
constexpr u32 kScratchSets = 4;

} // namespace

// Collects one vertex from the transformer's buffers and returns its outcode: 1 outside the
// viewport rectangle, 2 beyond the far plane, 4 in front of the near plane. The index must belong
// to the mesh transformed last.
u8 sw_ProjectVertex(float out[4], u32 index)
{
    const RenderState *rs = sw.render;
    const Viewport &vp = rs->viewport;
    const float *view = ((const float(*)[4])clip_GetBuffer(1))[index];
    const float *proj = ((const float(*)[4])clip_GetBuffer(2))[index];
    out[0] = proj[0];
    out[1] = proj[1];
    out[2] = view[2];
    // This fourth value serves the rasteriser twice, as the depth it interpolates and as the
    // weight for perspective-correct coordinates; the view-space z in the third is there for depth
    // tests before rasterising.
    out[3] = proj[2] * vp.depthScale + vp.depthOffset;
    const float z = view[2];
    if (z < s_list.zmin)
        s_list.zmin = z;
    if (z > s_list.zmax)
        s_list.zmax = z;
    u8 code = 0;
    if (z < vp.farZ)
        code |= 0x2;
    if (z > vp.nearZ)
        code |= 0x4;
    // Negated as a whole so that a NaN coordinate counts as outside.
    if (!(out[0] >= vp.x0 && out[1] >= vp.y0 && out[0] <= vp.x1 && out[1] <= vp.y1))
        code |= 0x1;
    return code;
}

namespace {

// Sign of twice the screen area, by the same formula sw_DrawPolygon culls with, so both agree. For
// (0,0), (10,0), (0,10) it is 100 and the triangle faces away; zero area does not count as
// back-facing.
bool backFacing(const float (*p)[4], u32 a, u32 b, u32 c)
{
    return (p[c][1] - p[b][1]) * (p[c][0] - p[a][0]) - (p[c][1] - p[a][1]) * (p[c][0] - p[b][0]) > 0.0f;
}

} // namespace

// Takes the OR of all vertex outcodes. The depth planes come first and the screen edges last,
// since cutting against a plane creates vertices that may themselves lie off screen. A null or
// rejected result at any stage means nothing is left to draw.
void sw_ClipAndDraw(Polygon *p, u8 codes)
{
    if (codes == 0) {
        sw_DrawPolygon(p);
        return;
    }
    Polygon *q = p;
    if (codes & 0x4) {
        q = sw_ClipNear(q);
        if (!q || (q->flags & POLYGON_REJECTED))
            return;
    }
    if (codes & 0x2) {
        // A near-clipped result names no transformer vertices.
        u32 *indices = q->indices;
        // The indices are hidden only for the length of the far clip and put back afterwards, so
        // the polygon is otherwise unchanged.
        if (q != p)
            q->indices = nullptr;
        Polygon *r = sw_ClipFar(q);
        q->indices = indices;
        if (!r || (r->flags & POLYGON_REJECTED))
            return;
        q = r;
    }
    // Reached for every nonzero code, even when only a depth bit was set, because the new vertices
    // have not been tested against the screen.
    Polygon *s = sw_ClipScreen(q);
    if (!s || (s->flags & POLYGON_REJECTED))
        return;
    sw_DrawPolygon(s);
}

// Returns the shared scratch polygon, valid until the next call. Colours and coordinates are only
// allocated here; drawFaces fills them in. The codes of single vertices stay in the scratch for
// strips that must be split.
Polygon *sw_ProjectFace(const Polygon &face, const Material *m, u8 *codes)
{
    FaceScratch &S = s_face;
    const u32 n = face.count;
    S.reserve(n);
    Polygon &P = S.poly;
    memset(&P, 0, sizeof P);
    P.count = (u16)n;
    P.flags = (u16)(face.flags & POLYGON_STRIP);
    P.material = (Material *)m;
    P.indices = face.indices;
    P.positions = (float(*)[4])S.positions.data();
    P.colours = S.colours.data();
    u8 all = 0;
    s_list.zmin = s_list.zmax = 0.0f;
    for (u32 k = 0; k < n; k++) {
        const u8 c = sw_ProjectVertex(P.positions[k], face.indices[k]);
        // The range restarts from the first real vertex. Visible z is negative, so the 0 set
        // before the loop would otherwise remain as the maximum: depths -4 and -6 have to give -6
        // to -4.
        if (k == 0)
            s_list.zmin = s_list.zmax = P.positions[0][2];
        S.codes[k] = c;
        all |= c;
    }
    *codes = all;
    return &P;
}

namespace {

// Draws a strip as separate triangles, so that only those that need it are clipped. Each one is
// copied into small local arrays, since the clippers expect a plain polygon and not alternating
// winding.
void drawStripTriangles(const Polygon *strip, const u8 *codes, bool twoSided)
{
    RenderState *rs = sw.render;
    const u32 n = strip->count;
    float pos[3][4];
    u32 colours[6];
    u32 indices[3];
    float uv[kScratchSets][3][2];
    float(*sets[kScratchSets + 1])[2] = {};
    for (u32 s = 0; s < kScratchSets && strip->uvSets && strip->uvSets[s]; s++)
        sets[s] = uv[s];
    Polygon tri = *strip;
    tri.count = 3;
    tri.flags = (u16)(strip->flags & ~POLYGON_STRIP);
    tri.positions = pos;
    tri.colours = strip->colours ? colours : nullptr;
    tri.indices = strip->indices ? indices : nullptr;
    tri.uvSets = strip->uvSets ? sets : nullptr;
    const u16 used = rs->poolUsed;
    for (u32 t = 0; t + 2 < n; t++) {
        const u32 a = t, b = t + 1, next = t + 2;
        u32 v[3] = {a, b, next};
        // Every second triangle of a strip winds the other way. Swapping its ends, so that
        // triangle 1 becomes 3, 2, 1, gives them all the same winding, which the culling needs
        // once the strip flag is gone.
        if (t & 1)
            v[0] = next, v[2] = a;
        u8 code = 0;
        for (int k = 0; k < 3; k++) {
            memcpy(pos[k], strip->positions[v[k]], sizeof pos[k]);
            if (tri.colours) {
                colours[k] = strip->colours[v[k]];
                // The specular bank starts after all n strip vertices in the source, but after 3
                // in the copy.
                colours[3 + k] = strip->colours[n + v[k]];
            }
            if (tri.indices)
                indices[k] = strip->indices[v[k]];
            for (u32 s = 0; s < kScratchSets && sets[s]; s++)
                memcpy(uv[s][k], strip->uvSets[s][v[k]], sizeof uv[s][k]);
            code |= codes[v[k]];
        }
        if (!(code & 0x3) && !twoSided && backFacing(pos, 0, 1, 2))
            continue;
        sw_ClipAndDraw(&tri, code);
        // Gives back the pool space taken while clipping this triangle, so a long strip uses no
        // more than its largest triangle does.
        rs->poolUsed = used;
    }
}

// Colours, coordinates, clipping and drawing of the object mesh's faces.
void drawFaces(const Mesh *objectMesh, const Mesh *mesh, i32 cls, bool anyClass, bool outline)
{
    RenderState *rs = sw.render;
    const bool colourMode = (sw.raster.flags & SW_RASTER_COLOUR) != 0;
    const bool lighting = !(rs->flags & RENDER_SINGLE_PASS_RECEIVERS);
    const u16 used = rs->poolUsed;
    for (u32 f = 0; f < objectMesh->faceCount && objectMesh->faces; f++) {
        rs->poolUsed = used;
        const Polygon &face = objectMesh->faces[f];
        // Faces carrying this flag are skipped in every walk.
        if (face.flags & 0x2)
            continue;
        const Material *m = faceMaterial(face, objectMesh, mesh);
        if (!m || !face.indices || face.count < 3)
            continue;
        if (!outline && !anyClass && !inClass(m, cls))
            continue;
        const u32 n = face.count;
        bool valid = true;
        // The indices address the transformer's buffers and the mesh's normals, colours and
        // coordinates, so one out of range drops the whole face before anything is read through
        // it.
        for (u32 k = 0; k < n && valid; k++)
            valid = face.indices[k] < mesh->vertexCount;
        if (!valid)
            continue;
        FaceScratch &S = s_face;
        u8 codes = 0;
        Polygon &P = *sw_ProjectFace(face, m, &codes);
        float(*pos)[4] = P.positions;
        const bool strip = (face.flags & POLYGON_STRIP) != 0;
        const bool twoSided = (m->flags & 1) != 0;
        // Saves lighting faces that would be culled anyway. Strips are left out because their
        // winding alternates, and outlines because they show back faces too; a face with a screen
        // or far bit is left to the culling in sw_DrawPolygon.
        if (!outline && !(codes & 0x3) && !strip && !twoSided && backFacing(pos, 0, 1, 2))
            continue;

        const u32 stages = stagesOf(m);
        bool perspective = false;
        if (stages) {
            // Affine mapping is used when nearest and farthest depth are close: z from -10 to -11
            // gives 0.1 and 0.091, above the limit of 0.085, while -10 to -12 gives 0.083 and
            // needs perspective. A face reaching z = 0 or beyond always takes perspective.
            const float a = -1.0f / s_list.zmax, b = -1.0f / s_list.zmin;
            perspective = !(a > 0.0f && b > 0.85f * a);
        }
        // Consecutive faces with an equal material and the same mapping reuse the filler. The
        // lighting products depend on the material alone, so a change of mapping only does not
        // recompute them.
        if (!s_list.lastMaterial || !rdc_MaterialsEqual(s_list.lastMaterial, m) || perspective != s_list.perspective) {
            if (!s_list.lastMaterial || !rdc_MaterialsEqual(s_list.lastMaterial, m))
                sw_SetupMaterialLighting(m);
            s_list.lastMaterial = m;
            s_list.perspective = perspective;
            if (perspective)
                sw.raster.flags |= SW_RASTER_PERSPECTIVE;
            else
                sw.raster.flags &= ~(u32)SW_RASTER_PERSPECTIVE;
            // Comes after the perspective flag is updated, because the selector receives the
            // raster flags.
            sw_SelectFiller(m);
        }

        // Vertex colours.
        u32 *diffuse = S.colours.data(), *specular = diffuse + n;
        const u32 opaque = (u32)m->opacity << 24;
        // Red, or the 16-bit mode's single intensity, lies in the lowest byte, which is where the
        // lighting functions write through their byte pointers on a little-endian machine.
        const u32 plain = colourMode ? (m->diffuse[0] | (u32)m->diffuse[1] << 8 | (u32)m->diffuse[2] << 16 | opaque)
                                     : (0xffu | opaque);
        for (u32 k = 0; k < n; k++)
            diffuse[k] = plain, specular[k] = 0xff000000u;
        // The first source that fits wins: bump vectors, computed lighting, then stored mesh
        // colours. If none applies, the plain colour above stays.
        if (shaded(m) && !outline) {
            const float(*normals)[4] = mesh->normals;
            const float(*tangents)[4] = mesh->attributes ? mesh->attributes[0] : nullptr;
            const float(*binormals)[4] = tangents ? mesh->attributes[1] : nullptr;
            if (m->shading == 16 && lighting && normals && tangents && binormals && sw_lights.selected[0]) {
                for (u32 k = 0; k < n; k++) {
                    const u32 v = face.indices[k];
                    sw_BumpVertex(tangents[v], binormals[v], normals[v], mesh->positions[v], (u8 *)&diffuse[k]);
                }
            } else if ((mesh->flags & MESH_LIT) && normals && lighting) {
                for (u32 k = 0; k < n; k++) {
                    const u32 v = face.indices[k];
                    sw_LightVertex(normals[v], (u8 *)&diffuse[k], (u8 *)&specular[k], m, mesh->positions[v]);
                }
                // The flag makes sw_DrawPolygon read the second colour bank. Only colour mode sets
                // it, as the 16-bit mode keeps its highlight in the second byte of the diffuse
                // colour.
                if (colourMode)
                    P.flags |= POLYGON_SPECULAR_BANK;
            } else if ((mesh->flags & MESH_COLOURS) && mesh->colours) {
                for (u32 k = 0; k < n; k++) {
                    diffuse[k] = mesh->colours[face.indices[k]];
                    if (mesh->speculars)
                        specular[k] = mesh->speculars[face.indices[k]];
                }
                if (mesh->speculars && colourMode)
                    P.flags |= POLYGON_SPECULAR_BANK;
            }
        }

        // Texture coordinates: per stage from the mesh's per-vertex sets,
        // else the face's own, else stage 0's; generation overwrites stage 0.
        memset(S.sets, 0, sizeof S.sets);
        const u32 sets = stages < kScratchSets ? stages : kScratchSets;
        for (u32 s = 0; s < sets; s++) {
            float(*uv)[2] = (float(*)[2])S.uv[s].data();
            S.sets[s] = uv;
            const float(*meshSet)[2] = (mesh->flags & MESH_VERTEX_UVS) && mesh->uvSets ? mesh->uvSets[0] : nullptr;
            // The list of sets ends at its first null, so every earlier entry is checked before
            // entry s is read; the same holds for the face's list below.
            if (s > 0 && meshSet) {
                bool present = true;
                for (u32 k = 1; k <= s && present; k++)
                    present = mesh->uvSets[k] != nullptr;
                meshSet = present ? mesh->uvSets[s] : nullptr;
            }
            bool faceHas = face.uvSets != nullptr;
            for (u32 k = 0; k <= s && faceHas; k++)
                faceHas = face.uvSets[k] != nullptr;
            for (u32 k = 0; k < n; k++) {
                if (meshSet) {
                    memcpy(uv[k], meshSet[face.indices[k]], sizeof uv[k]);
                } else if (faceHas) {
                    memcpy(uv[k], face.uvSets[s][k], sizeof uv[k]);
                } else if (s > 0) {
                    memcpy(uv[k], S.sets[0][k], sizeof uv[k]);
                } else {
                    uv[k][0] = uv[k][1] = 0.0f;
                }
            }
        }
        // Runs after all stages are filled, so a stage that borrowed stage 0's coordinates keeps
        // the ungenerated ones.
        if (sets && texGenOf(m) && mesh->normals)
            for (u32 k = 0; k < n; k++)
                sw_TexGen(mesh->normals[face.indices[k]], m, S.sets[0][k]);
        P.uvSets = sets ? S.sets : nullptr;

        // Outlines follow the order of sw_ClipAndDraw, but the screen clip runs even when no
        // outcode is set.
        if (outline) {
            Polygon *q = &P;
            if (codes & 0x4)
                q = sw_ClipNear(q);
            if (q && !(q->flags & POLYGON_REJECTED) && (codes & 0x2)) {
                u32 *indices = q->indices;
                if (q != &P)
                    q->indices = nullptr;
                Polygon *r = sw_ClipFar(q);
                q->indices = indices;
                q = r;
            }
            if (q && !(q->flags & POLYGON_REJECTED))
                q = sw_ClipScreen(q);
            if (q && !(q->flags & POLYGON_REJECTED))
                sw_DrawOutline(q);
            continue;
        }
        // A strip wholly inside goes to the rasteriser in one piece, which handles the alternating
        // winding itself.
        if (strip && codes)
            drawStripTriangles(&P, S.codes.data(), twoSided);
        else
            sw_ClipAndDraw(&P, codes);
    }
    rs->poolUsed = used;
}

// The class bytes of a mesh item, written on its handle when it has one.
u32 classesOf(const RenderItem &item, u8 out[3])
{
    // Besides filling out, it returns 1 for any opaque material plus 2 for any blended one. The
    // copy kept on the handle is what sw_DrawMeshItem tests, so the scan in sw_DrawRenderList has
    // to come before the walks.
    const Mesh *mesh = (const Mesh *)item.aux;
    out[0] = out[1] = out[2] = 0;
    if (!mesh || !mesh->materials)
        return 0;
    for (u32 i = 0; i < mesh->materialCount; i++)
        for (int c = 0; c < 3; c++)
            out[c] |= kClassTable[c][blendOf(&mesh->materials[i])];
    SoftMeshHandle *h = (SoftMeshHandle *)item.object;
    if (h && h->kind == 0)
        memcpy(h->hasClass, out, 3);
    return (out[0] ? 0x1u : 0u) | (out[1] || out[2] ? 0x2u : 0u);
}

// With meshes false only state items take effect, which lets a walk restore view and lights
// without drawing. Kinds not listed here are passed over.
void dispatch(const RenderItem &item, i32 walk, bool meshes)
{
    if (item.kind == RENDER_ITEM_VIEWPORT)
        sw_ApplyProjectionItem();
    else if (item.kind == RENDER_ITEM_CAMERA)
        sw_ApplyViewItem(item);
    else if (item.kind >= RENDER_ITEM_LIGHT && item.kind < RENDER_ITEM_MESH)
        applyLightItem(item);
    else if (item.kind == RENDER_ITEM_MESH && meshes)
        sw_DrawMeshItem(&item, walk);
}

} // namespace

// Halving and negating the exponent through the float's bits gives a rough estimate, and two
// Newton steps refine it; 4 gives about 0.5. The argument has to be positive.
float sw_InverseSqrt(float x)
{
    u32 bits;
    memcpy(&bits, &x, 4);
    bits = 0x5f3759dfu - (bits >> 1);
    float y;
    memcpy(&y, &bits, 4);
    y = y * (1.5f - 0.5f * x * y * y);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

// Combines the material with the selected lights once, so the per-vertex code only scales and
// adds. It has to run again whenever either changes, which is why each mesh starts without a last
// material.
void sw_SetupMaterialLighting(const Material *m)
{
    RenderState *rs = sw.render;
    float *ambient = constant(CONST_AMBIENT);
    if (!shaded(m)) {
        ambient[0] = ambient[1] = ambient[2] = 1.0f;
        ambient[3] = m->opacity / 255.0f;
        return;
    }
    // The emissive part and the second scene colour are clamped on their own first. For example,
    // 0.5 x 128 / 255 plus 0.2 with no emission gives about 0.45.
    for (int c = 0; c < 3; c++)
        ambient[c] = clamp01(s_list.sceneAmbient[c] * m->ambient[c] / 255.0f +
                             clamp01(s_list.sceneSecond[c] + m->emissive[c] / 255.0f));
    ambient[3] = 0.0f;
    i32 entries = (i32)rs->programLightCount;
    entries = entries > SW_MAX_LIGHTS ? SW_MAX_LIGHTS : entries;
    i32 i = 0;
    for (; i < SW_MAX_LIGHTS && sw_lights.selected[i]; i++) {
        const SoftLightRecord *r = sw_lights.selected[i];
        float *d = lightConstant(CONST_DIFFUSE, i), *s = lightConstant(CONST_SPECULAR, i);
        // 65025 is 255 x 255: a specular component and a level of 255 each come out as exactly 1.
        const float level = m->specularLevel / 65025.0f;
        for (int c = 0; c < 3; c++) {
            d[c] = m->diffuse[c] / 255.0f * r->diffuse[c];
            s[c] = m->specular[c] * level * r->specular[c];
        }
        d[3] = m->opacity / 255.0f;
        s[3] = 1.0f;
    }
    // Clears the constants of unselected lights up to the program's light count, so values from an
    // earlier mesh do not linger.
    for (; i < entries; i++) {
        memset(lightConstant(CONST_DIFFUSE, i), 0, 4 * sizeof(float));
        memset(lightConstant(CONST_SPECULAR, i), 0, 4 * sizeof(float));
    }
}

// Works wholly in object space with the vectors lightVectors prepared. In colour mode it sums two
// colours per vertex; otherwise it sums one diffuse and one specular intensity, without the
// material's colours.
void sw_LightVertex(const float N[3], u8 outDiffuse[4], u8 outSpecular[4], const Material *m, const float P[3])
{
    const bool colourMode = (sw.raster.flags & SW_RASTER_COLOUR) != 0;
    const float *ambient = constant(CONST_AMBIENT);
    float dsum[4] = {ambient[0], ambient[1], ambient[2], ambient[3]}, ssum[4] = {0, 0, 0, 0};
    float dI = ambient[0], sI = ambient[1];
    const float *eyeLocal = constant(CONST_EYE_POSITION_LOCAL);
    const float *eyeDir = constant(CONST_EYE_DIRECTION_LOCAL);
    for (i32 i = 0; i < SW_MAX_LIGHTS && sw_lights.selected[i]; i++) {
        const SoftLightRecord *r = sw_lights.selected[i];
        const Light *l = r->light;
        const float *posLocal = lightConstant(CONST_LIGHT_POSITION_LOCAL, i);
        const float *dirLocal = lightConstant(CONST_LIGHT_DIRECTION_LOCAL, i);
        const float *att = lightConstant(CONST_ATTENUATION, i);
        float L[3], a = 1.0f;
        if (isDirectional(l)) {
            // Towards the light: against the direction it shines in, as its
            // far-away position says.
            L[0] = -dirLocal[0], L[1] = -dirLocal[1], L[2] = -dirLocal[2];
        } else {
            L[0] = posLocal[0] - P[0], L[1] = posLocal[1] - P[1], L[2] = posLocal[2] - P[2];
            // The distance has to be taken before L is normalised, as the attenuation terms need
            // it.
            const float d = sqrtf(dot3(L, L));
            normalise(L);
            const float denominator = att[0] + att[1] * d + att[2] * d * d;
            if (isSpot(l)) {
                const float cone = -dot3(L, dirLocal);
                if (cone <= r->spotCutOff)
                    continue;
                // Between the two cones the light fades linearly: with full at 0.9, cut-off at 0.7
                // and a cosine of 0.8, the factor is 0.1 x 5 = 0.5.
                const float factor = cone >= r->spotFull ? 1.0f : (cone - r->spotCutOff) * r->spotRecip;
                if (factor <= 0.00001f)
                    continue;
                a = factor / denominator;
                if (!(a > 0.00001f))
                    continue;
            } else {
                a = 1.0f / denominator;
                if (!(a > 0.0f))
                    continue;
            }
        }
        const float nl = dot3(N, L);
        if (isDirectional(l) && nl <= 0.0f)
            continue;
        // Distance and cone scale only the diffuse term. A surface turned away from a point or
        // spot light gets zero here and so no highlight either.
        const float diffuse = clamp01(nl) * a;
        float specular = 0.0f;
        if (diffuse > 0.0f) {
            float H[3];
            if (isDirectional(l)) {
                // For a directional light the direction to the eye takes the half vector's place,
                // so its highlight does not depend on where the vertex is.
                memcpy(H, eyeDir, sizeof H);
            } else {
                float E[3] = {eyeLocal[0] - P[0], eyeLocal[1] - P[1], eyeLocal[2] - P[2]};
                normalise(E);
                H[0] = L[0] + E[0], H[1] = L[1] + E[1], H[2] = L[2] + E[2];
                normalise(H);
            }
            const u32 p = m->shininess;
            // Shininess 0 gives a full highlight on every vertex with a diffuse share, without
            // calling powf.
            specular = p == 0 ? 1.0f : powf(clamp01(dot3(N, H)), (float)p);
        }
        if (colourMode) {
            const float *dc = lightConstant(CONST_DIFFUSE, i), *sc = lightConstant(CONST_SPECULAR, i);
            for (int c = 0; c < 3; c++) {
                dsum[c] += diffuse * dc[c];
                ssum[c] += specular * sc[c];
            }
        } else {
            dI += diffuse;
            sI += specular;
        }
    }
    if (colourMode) {
        for (int c = 0; c < 3; c++) {
            outDiffuse[c] = toByte(dsum[c]);
            outSpecular[c] = toByte(ssum[c]);
        }
        outDiffuse[3] = m->opacity;
        outSpecular[3] = 255;
    } else {
        // The third byte keeps what the caller put there; in this mode the rasteriser interpolates
        // only the first two channels.
        outDiffuse[0] = toByte(dI);
        outDiffuse[1] = toByte(sI);
        outDiffuse[3] = m->opacity;
    }
}

// Packs the direction away from the first selected light, in the vertex's tangent frame, into
// three bytes. A light straight along the normal gives -1 on that axis and byte 0; one at a right
// angle gives 0 and byte 127.
void sw_BumpVertex(const float T[3], const float B[3], const float N[3], const float P[3], u8 out[4])
{
    const SoftLightRecord *r = sw_lights.selected[0];
    float L[3] = {0, 0, 1};
    if (r) {
        const float *dirLocal = lightConstant(CONST_LIGHT_DIRECTION_LOCAL, 0);
        const float *posLocal = lightConstant(CONST_LIGHT_POSITION_LOCAL, 0);
        // Spot and point lights from their position, every other kind
        // along the direction row as a directional light.
        if (isDirectional(r->light)) {
            L[0] = -dirLocal[0], L[1] = -dirLocal[1], L[2] = -dirLocal[2];
        } else {
            L[0] = posLocal[0] - P[0], L[1] = posLocal[1] - P[1], L[2] = posLocal[2] - P[2];
            normalise(L);
        }
    }
    const float c[3] = {-dot3(L, T), -dot3(L, B), -dot3(L, N)};
    for (int k = 0; k < 3; k++)
        out[k] = toByte(c[k] * s_list.halfVector[k] + s_list.halfVector[k]);
    out[3] = 0;
}

void sw_TexGen(const float N[3], const Material *m, float out[2])
{
    const u32 mode = texGenOf(m);
    // Modes outside 1 to 4 leave the coordinates already in out untouched.
    if (mode == 0 || mode > 4)
        return;
    const float *E = constant(CONST_EYE_DIRECTION_LOCAL);
    const float *nm = sw.render->matrices[MATRIX_NORMAL];
    // Rows of the normal matrix taken as the rows a vector multiplies.
    auto rotate = [nm](const float v[3], float o[3]) {
        for (int i = 0; i < 3; i++)
            o[i] = v[0] * nm[i] + v[1] * nm[4 + i] + v[2] * nm[8 + i] + nm[12 + i];
    };
    float V[3];
    if (mode == 2 || mode == 4) {
        rotate(N, V);
        // Maps -1 to 1 onto 0 to 1, with the second axis flipped: a view-space normal pointing
        // straight up gives (0.5, 0).
        out[0] = (V[0] + 1.0f) * 0.5f;
        out[1] = (1.0f - V[1]) * 0.5f;
        return;
    }
    const float en = 2.0f * dot3(E, N);
    const float R[3] = {en * E[0] - N[0], en * E[1] - N[1], en * E[2] - N[2]};
    rotate(R, V);
    if (mode == 1) {
        out[0] = (V[0] + 1.0f) * 0.5f;
        out[1] = (1.0f - V[1]) * 0.5f;
        return;
    }
    const float zz = R[2] * R[2] + 1.0f;
    const float s = 0.5f * sw_InverseSqrt(zz * zz + R[1] * R[1] + R[0] * R[0]);
    out[0] = 0.5f + s * V[0];
    out[1] = 0.5f + s * V[1];
}

void sw_DrawMeshItem(const RenderItem *item, i32 walk)
{
    RenderState *rs = sw.render;
    const Mesh *mesh = (const Mesh *)item->aux;
    const SoftMeshHandle *h = (const SoftMeshHandle *)item->object;
    if (!mesh || !rs)
        return;
    // Faces come from the object mesh, while vertices, normals and materials come from the item's
    // mesh, so the two have to agree on vertex numbering.
    const Mesh *objectMesh = h && h->kind == 0 && h->mesh ? h->mesh : mesh;
    // The walk number packs the pass above the low byte and the blend class within it: 258 is pass
    // 1, class 2.
    const i32 pass = walk >> 8, cls = walk & 0xff;
    if (cls > 2)
        return;
    const bool wire = (sw_driver.flags & RENDER_FLAG_SHOW_SHADOW_VOLUMES) != 0;
    // In this case a single visit draws the faces of all classes, and neither the class nor the
    // pass is tested.
    const bool everything = walk == 0 && (wire || (rs->flags & RENDER_SINGLE_PASS_RECEIVERS));
    if (!everything) {
        u8 classes[3];
        if (h && h->kind == 0)
            memcpy(classes, h->hasClass, 3);
        else
            classesOf(*item, classes);
        if (!classes[cls] || !rdc_PassAcceptsMesh(mesh->flags, pass))
            return;
    }
    // Unlit passes and meshes clear the selection instead, so the lights of the previous mesh
    // cannot reach this one.
    if (!(rs->flags & RENDER_SINGLE_PASS_RECEIVERS) && pass != RENDER_PASS_RECEIVER_BASE &&
        (mesh->flags & (MESH_LIT | MESH_PROGRAM_INPUT)))
        selectLights(*item, mesh);
    else
        clearSelected();
    meshMatrices(*item);
    clip_SetAuxBuffer(mesh->positions, 1);
    // The batch writes one entry per vertex into the clip buffers, so a mesh larger than their
    // capacity is not drawn at all.
    if (!mesh->positions || mesh->vertexCount > rs->clipCapacity || !clip_GetBuffer(1) || !clip_GetBuffer(2))
        return;
    if (sw_meshDrawnHook)
        sw_meshDrawnHook(item, walk);
    clip_TransformBatch(0, mesh->vertexCount, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
    rs->stats.objectsTransformed++;
    rs->stats.verticesTransformed += mesh->vertexCount;
    // The lighting products depend on this mesh's lights.
    s_list.lastMaterial = nullptr;
    drawFaces(objectMesh, mesh, cls, everything, wire);
}

// Scans the list first to learn which walks are worth making, then runs them. The result is 0 on
// every path.
i32 ORQ_CALL sw_DrawRenderList(RenderItem *items, u32 count, i32 pass)
{
    RenderState *rs = sw.render;
    if (pass == RENDER_PASS_RECEIVER_LIT)
        return 0;
    // Has to follow the test above, or the base pass would return as well. Renamed to the lit
    // pass, it makes sw_DrawMeshItem select lights, so one walk draws receivers with their
    // lighting.
    if (pass == RENDER_PASS_RECEIVER_BASE)
        pass = RENDER_PASS_RECEIVER_LIT;
    if (!items || !count || !rs)
        return 0;
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.0f}, origin[4] = {0, 0, 0, 1};
    memcpy(s_list.halfVector, half, sizeof half);
    memcpy(s_list.origin, origin, sizeof origin);

    u32 bits = 0;
    for (u32 i = 0; i < count; i++) {
        const RenderItem &it = items[i];
        if (it.kind == RENDER_ITEM_MESH) {
            u8 classes[3];
            bits |= classesOf(it, classes);
            if (it.aux && rdc_PassAcceptsMesh(((const Mesh *)it.aux)->flags, pass))
                bits |= 0x4;
        } else if (it.kind == RENDER_ITEM_SORTED) {
            // A sorted item counts as holding both opaque and blended faces, since its contents
            // are not examined here.
            bits |= rdc_PassAcceptsMesh(0, pass) ? 7u : 3u;
        }
    }
    // Bit 4 means that at least one item belongs to this pass; without it the call ends before any
    // state is changed.
    if (!(bits & 0x4))
        return 0;
    for (int c = 0; c < 3; c++) {
        s_list.sceneSecond[c] = rs->globalAmbient[c] / 255.0f;
        s_list.sceneAmbient[c] = rs->ambient[c] / 255.0f;
    }
    s_list.sceneSecond[3] = s_list.sceneAmbient[3] = 1.0f;
    memcpy(constant(CONST_GLOBAL_AMBIENT), s_list.sceneSecond, sizeof s_list.sceneSecond);
    clearSelected();

    if ((rs->flags & RENDER_LIST_ORDER) && (bits & 0x1)) {
        rs->stats.drawPasses++;
        for (u32 i = 0; i < count; i++)
            dispatch(items[i], pass * 256, true);
    }
    if ((rs->flags & RENDER_BLEND_BACK_TO_FRONT) && (bits & 0x2)) {
        u32 first = 0;
        // Replays the leading state items in forward order, as the backward walks stop at the
        // first mesh and would not reach them. This also restores the opening view and lights
        // after the forward walk.
        while (first < count && items[first].kind != RENDER_ITEM_MESH)
            dispatch(items[first++], 0, false);
        // All of class 2 is drawn before class 1, each from the last item to the first mesh. With
        // 5 items and the first mesh at 2 the order is 4, 3, 2; testing before the decrement keeps
        // the unsigned index from wrapping when first is 0.
        if (first < count)
            for (i32 cls = 2; cls >= 1; cls--)
                for (u32 i = count; i-- > first;)
                    dispatch(items[i], pass * 256 + cls, true);
    }
    return 0;
}
