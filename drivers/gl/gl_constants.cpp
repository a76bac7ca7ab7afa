// The render state's program constants that the render-list walk keeps
// current for vertex programs and shader scripts: the projection, view and
// model matrices and their products, the eye in world and in node space,
// the chosen lights' positions, directions and attenuation in both spaces,
// and the light-times-material colours. Programs read them through their
// binding tables when they are bound.
//
// Every render-state matrix holds its four rows (row i in floats 4i to
// 4i + 3, the translation in column 3): a program's four dp4 lines over
// registers c[n] to c[n + 3] transform a point by it.
#include "gl_render_list.h"

#include "gl_driver.h"
#include "light.h"
#include "material.h"

#include <math.h>
#include <string.h>

namespace {

// The node's inverse, kept for the lights' local forms.
float s_modelInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void setVector(float *out, float x, float y, float z, float w) { out[0] = x, out[1] = y, out[2] = z, out[3] = w; }

// out = the linear part of rows applied to (x, y, z), normalised; a zero
// vector stays zero.
void directionBy(const float rows[16], const float v[3], float out[4])
{
    float d[3];
    for (int i = 0; i < 3; i++)
        d[i] = rows[4 * i] * v[0] + rows[4 * i + 1] * v[1] + rows[4 * i + 2] * v[2];
    const float len = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float k = len > 0.0f ? 1.0f / len : 0.0f;
    setVector(out, d[0] * k, d[1] * k, d[2] * k, 0.0f);
}

// out = rows · (x, y, z, w).
void pointBy(const float rows[16], const float p[4], float out[4])
{
    float r[4];
    for (int i = 0; i < 4; i++)
        r[i] = rows[4 * i] * p[0] + rows[4 * i + 1] * p[1] + rows[4 * i + 2] * p[2] + rows[4 * i + 3] * p[3];
    memcpy(out, r, sizeof r);
}

// The inverse transpose of a matrix's linear part, as a 4 x 4 without
// translation: it carries normals when the matrix scales.
void normalRows(const float rows[16], float out[16])
{
    float inv[16];
    if (!gl_InvertRows(rows, inv))
        memcpy(inv, rows, sizeof inv);
    memset(out, 0, 16 * sizeof(float));
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[4 * i + j] = inv[4 * j + i];
    out[15] = 1.0f;
}

} // namespace

void gl_RowsFromEngine(const float m[16], float out[16])
{
    float r[16];
    for (int i = 0; i < 3; i++) {
        r[4 * i] = m[4 * i], r[4 * i + 1] = m[4 * i + 1], r[4 * i + 2] = m[4 * i + 2];
        r[4 * i + 3] = m[12 + i];
    }
    r[12] = r[13] = r[14] = 0.0f;
    r[15] = 1.0f;
    memcpy(out, r, sizeof r);
}

void gl_TransposeRows(const float m[16], float out[16])
{
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[4 * i + j] = m[4 * j + i];
    memcpy(out, r, sizeof r);
}

void gl_MultiplyRows(const float a[16], const float b[16], float out[16])
{
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[4 * i + j] =
                a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    memcpy(out, r, sizeof r);
}

bool gl_InvertRows(const float m[16], float out[16])
{
    // Cofactors of the full 4 x 4 (the projector matrices are not affine).
    double inv[16];
    inv[0] = (double)m[5] * m[10] * m[15] - (double)m[5] * m[11] * m[14] - (double)m[9] * m[6] * m[15] +
             (double)m[9] * m[7] * m[14] + (double)m[13] * m[6] * m[11] - (double)m[13] * m[7] * m[10];
    inv[4] = -(double)m[4] * m[10] * m[15] + (double)m[4] * m[11] * m[14] + (double)m[8] * m[6] * m[15] -
             (double)m[8] * m[7] * m[14] - (double)m[12] * m[6] * m[11] + (double)m[12] * m[7] * m[10];
    inv[8] = (double)m[4] * m[9] * m[15] - (double)m[4] * m[11] * m[13] - (double)m[8] * m[5] * m[15] +
             (double)m[8] * m[7] * m[13] + (double)m[12] * m[5] * m[11] - (double)m[12] * m[7] * m[9];
    inv[12] = -(double)m[4] * m[9] * m[14] + (double)m[4] * m[10] * m[13] + (double)m[8] * m[5] * m[14] -
              (double)m[8] * m[6] * m[13] - (double)m[12] * m[5] * m[10] + (double)m[12] * m[6] * m[9];
    inv[1] = -(double)m[1] * m[10] * m[15] + (double)m[1] * m[11] * m[14] + (double)m[9] * m[2] * m[15] -
             (double)m[9] * m[3] * m[14] - (double)m[13] * m[2] * m[11] + (double)m[13] * m[3] * m[10];
    inv[5] = (double)m[0] * m[10] * m[15] - (double)m[0] * m[11] * m[14] - (double)m[8] * m[2] * m[15] +
             (double)m[8] * m[3] * m[14] + (double)m[12] * m[2] * m[11] - (double)m[12] * m[3] * m[10];
    inv[9] = -(double)m[0] * m[9] * m[15] + (double)m[0] * m[11] * m[13] + (double)m[8] * m[1] * m[15] -
             (double)m[8] * m[3] * m[13] - (double)m[12] * m[1] * m[11] + (double)m[12] * m[3] * m[9];
    inv[13] = (double)m[0] * m[9] * m[14] - (double)m[0] * m[10] * m[13] - (double)m[8] * m[1] * m[14] +
              (double)m[8] * m[2] * m[13] + (double)m[12] * m[1] * m[10] - (double)m[12] * m[2] * m[9];
    inv[2] = (double)m[1] * m[6] * m[15] - (double)m[1] * m[7] * m[14] - (double)m[5] * m[2] * m[15] +
             (double)m[5] * m[3] * m[14] + (double)m[13] * m[2] * m[7] - (double)m[13] * m[3] * m[6];
    inv[6] = -(double)m[0] * m[6] * m[15] + (double)m[0] * m[7] * m[14] + (double)m[4] * m[2] * m[15] -
             (double)m[4] * m[3] * m[14] - (double)m[12] * m[2] * m[7] + (double)m[12] * m[3] * m[6];
    inv[10] = (double)m[0] * m[5] * m[15] - (double)m[0] * m[7] * m[13] - (double)m[4] * m[1] * m[15] +
              (double)m[4] * m[3] * m[13] + (double)m[12] * m[1] * m[7] - (double)m[12] * m[3] * m[5];
    inv[14] = -(double)m[0] * m[5] * m[14] + (double)m[0] * m[6] * m[13] + (double)m[4] * m[1] * m[14] -
              (double)m[4] * m[2] * m[13] - (double)m[12] * m[1] * m[6] + (double)m[12] * m[2] * m[5];
    inv[3] = -(double)m[1] * m[6] * m[11] + (double)m[1] * m[7] * m[10] + (double)m[5] * m[2] * m[11] -
             (double)m[5] * m[3] * m[10] - (double)m[9] * m[2] * m[7] + (double)m[9] * m[3] * m[6];
    inv[7] = (double)m[0] * m[6] * m[11] - (double)m[0] * m[7] * m[10] - (double)m[4] * m[2] * m[11] +
             (double)m[4] * m[3] * m[10] + (double)m[8] * m[2] * m[7] - (double)m[8] * m[3] * m[6];
    inv[11] = -(double)m[0] * m[5] * m[11] + (double)m[0] * m[7] * m[9] + (double)m[4] * m[1] * m[11] -
              (double)m[4] * m[3] * m[9] - (double)m[8] * m[1] * m[7] + (double)m[8] * m[3] * m[5];
    inv[15] = (double)m[0] * m[5] * m[10] - (double)m[0] * m[6] * m[9] - (double)m[4] * m[1] * m[10] +
              (double)m[4] * m[2] * m[9] + (double)m[8] * m[1] * m[6] - (double)m[8] * m[2] * m[5];
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0 || !isfinite(det))
        return false;
    for (int i = 0; i < 16; i++)
        out[i] = (float)(inv[i] / det);
    return true;
}

void gl_SetProjectionConstants(const float glProjection[16])
{
    gl_TransposeRows(glProjection, gl_render->matrices[MATRIX_PROJECTION]);
}

void gl_SetViewConstants(const float viewRows[16])
{
    RenderState *rs = gl_render;
    memcpy(rs->matrices[MATRIX_VIEW], viewRows, 16 * sizeof(float));
    gl_MultiplyRows(rs->matrices[MATRIX_PROJECTION], viewRows, rs->matrices[MATRIX_PROJECTION_VIEW]);
    // The eye is the point that the view maps to the origin.
    float inv[16];
    if (!gl_InvertRows(viewRows, inv))
        return;
    setVector(rs->constants[CONST_EYE_POSITION], inv[3], inv[7], inv[11], 1.0f);
    // Towards the viewer: the view's +z axis in world space (it looks down -z).
    const float z[3] = {0.0f, 0.0f, 1.0f};
    directionBy(inv, z, rs->constants[CONST_EYE_DIRECTION]);
}

void gl_SetNodeConstants(const float engineMatrix[16])
{
    RenderState *rs = gl_render;
    float *model = rs->matrices[MATRIX_MODEL];
    gl_RowsFromEngine(engineMatrix, model);
    normalRows(model, rs->matrices[MATRIX_MODEL_INV_TRANS]);
    gl_MultiplyRows(rs->matrices[MATRIX_VIEW], model, rs->matrices[MATRIX_MODEL_VIEW]);
    normalRows(rs->matrices[MATRIX_MODEL_VIEW], rs->matrices[MATRIX_NORMAL]);
    gl_MultiplyRows(rs->matrices[MATRIX_PROJECTION], rs->matrices[MATRIX_MODEL_VIEW],
                    rs->matrices[MATRIX_MODEL_VIEW_PROJECTION]);
    if (!gl_InvertRows(model, s_modelInverse))
        memset(s_modelInverse, 0, sizeof s_modelInverse);
    pointBy(s_modelInverse, rs->constants[CONST_EYE_POSITION], rs->constants[CONST_EYE_POSITION_LOCAL]);
    directionBy(s_modelInverse, rs->constants[CONST_EYE_DIRECTION], rs->constants[CONST_EYE_DIRECTION_LOCAL]);
}

void gl_WriteLightConstants(void)
{
    RenderState *rs = gl_render;
    for (u32 i = 0; i < GL_PROGRAM_LIGHTS; i++) {
        float *dir = rs->constants[CONST_LIGHT_DIRECTION + i];
        float *pos = rs->constants[CONST_LIGHT_POSITION + i];
        float *dirLocal = rs->constants[CONST_LIGHT_DIRECTION_LOCAL + i];
        float *posLocal = rs->constants[CONST_LIGHT_POSITION_LOCAL + i];
        float *att = rs->constants[CONST_ATTENUATION + i];
        if (i >= gl_lights.selectedCount) {
            // A program written for more lights than were chosen adds nothing for these.
            memset(dir, 0, 16), memset(pos, 0, 16), memset(dirLocal, 0, 16), memset(posLocal, 0, 16);
            setVector(att, 1.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        const GlLightRecord &r = gl_lights.records[gl_lights.selected[i]];
        float d[3];
        if (r.type == 3)
            d[0] = -r.position[0], d[1] = -r.position[1], d[2] = -r.position[2];
        else
            d[0] = r.direction[0], d[1] = r.direction[1], d[2] = r.direction[2];
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        directionBy(identity, d, dir);
        if (r.type == 3) {
            // A directional light as a point far along its incoming side.
            setVector(pos, -dir[0] * 1e8f, -dir[1] * 1e8f, -dir[2] * 1e8f, 0.0f);
        } else {
            memcpy(pos, r.position, 16);
        }
        directionBy(s_modelInverse, dir, dirLocal);
        if (r.type == 3)
            setVector(posLocal, -dirLocal[0] * 1e8f, -dirLocal[1] * 1e8f, -dirLocal[2] * 1e8f, 0.0f);
        else
            pointBy(s_modelInverse, pos, posLocal);
        // (constant, linear, quadratic) meet the programs' (1, d, d²); w the
        // range falloff 1 - 1 / range of range-limited lights.
        const bool ranged = r.light && (r.light->lightFlags & LIGHT_RANGE_LIMITED);
        setVector(att, r.attenuation[0], r.attenuation[1], r.attenuation[2], ranged ? 1.0f - 1.0f / r.range : 0.0f);
    }
}

void gl_WriteMaterialConstants(const Material *m, const float emission[4], const float ambient[4],
                               const float diffuse[4], const float specular[4])
{
    RenderState *rs = gl_render;
    const float *sceneAmbient = gl_lights.sceneAmbient;
    // The colour a vertex has before any light's diffuse and specular term:
    // emission plus the scene's and the chosen lights' ambient.
    float base[3];
    for (int c = 0; c < 3; c++)
        base[c] = sceneAmbient[c];
    for (u32 i = 0; i < gl_lights.selectedCount; i++)
        for (int c = 0; c < 3; c++)
            base[c] += gl_lights.records[gl_lights.selected[i]].ambient[c];
    float *a = rs->constants[CONST_AMBIENT];
    for (int c = 0; c < 3; c++)
        a[c] = gl_Clamp01(emission[c] + ambient[c] * base[c]);
    a[3] = diffuse[3];
    for (u32 i = 0; i < GL_PROGRAM_LIGHTS; i++) {
        float *d = rs->constants[CONST_DIFFUSE + i], *s = rs->constants[CONST_SPECULAR + i];
        if (i >= gl_lights.selectedCount) {
            setVector(d, 0.0f, 0.0f, 0.0f, diffuse[3]);
            setVector(s, 0.0f, 0.0f, 0.0f, 1.0f);
            continue;
        }
        const GlLightRecord &r = gl_lights.records[gl_lights.selected[i]];
        setVector(d, r.diffuse[0] * diffuse[0], r.diffuse[1] * diffuse[1], r.diffuse[2] * diffuse[2], diffuse[3]);
        setVector(s, r.specular[0] * specular[0], r.specular[1] * specular[1], r.specular[2] * specular[2], 1.0f);
    }
    if (m->flags & MATERIAL_SHADE_MODE_MASK)
        rs->constants[CONST_SHININESS][0] = (float)m->shininess;
}
