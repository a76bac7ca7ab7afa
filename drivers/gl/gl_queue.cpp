// The host's queued screen-space polygons, lines and points through the
// OpenGL plug-in: the material state of the queued path, the batcher that
// lets polygons of one material and vertex count share one primitive, the
// wire-frame inspection mode, and the line and point slots.
#include "rdc_windows.h"
#include <GL/glew.h>

#include "driver_common.h"
#include "gl_probe.h"
#include "gl_render_list.h"
#include "gl_texture.h"

namespace {

// State of the glBegin/glEnd pair in progress, kept in gl_frame.batchFlags. FULL and RESTART
// matter only while OPEN is set; closing or beginning a primitive clears them both.
enum BatchBits : u32 {
    BATCH_OPEN = 0x2,    // a primitive is open
    BATCH_FULL = 0x4,    // the open primitive cannot take another polygon
    BATCH_RESTART = 0x8, // the next polygon starts a new primitive
};

struct BlendRow {
    u32 source, destination;
};
// Indexed by the material's three-bit blend field. Row 0 is never handed to glBlendFunc, because
// gl_SetBlendMode switches blending off for it. Row 5 doubles the product of source and
// destination, so a source of 0.5 leaves the destination unchanged.
const BlendRow kBlend[8] = {{GL_ONE, GL_ZERO},
                            {GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
                            {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                            {GL_ONE, GL_ONE},
                            {GL_ONE, GL_ZERO},
                            {GL_DST_COLOR, GL_SRC_COLOR},
                            {GL_ZERO, GL_SRC_COLOR},
                            {GL_ONE, GL_ZERO}};

u32 shadeMode(u32 flags) { return (flags & MATERIAL_SHADE_MODE_MASK) >> 1; }

u32 materialStages(const Material *m)
{
    return (m->flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT;
}

// The OPEN test matters because glEnd without a matching glBegin is a GL error.
void closePrimitive(void)
{
    if (gl_frame.batchFlags & BATCH_OPEN)
        glEnd();
    gl_frame.batchFlags = 0;
}

// Needs closePrimitive first, since glBegin pairs cannot nest. The flags are assigned, not or-ed,
// which drops FULL and RESTART.
void beginPrimitive(u32 mode)
{
    glBegin(mode);
    gl_frame.begins++;
    gl_frame.primitiveMode = mode;
    gl_frame.batchFlags = BATCH_OPEN;
}

// Depth writes only for opaque material or line flags, while a depth buffer is in use.
void depthWritesFor(u32 flags)
{
    if (gl_renderDriver.flags & (RENDER_FLAG_DEPTH | RENDER_FLAG_DEPTH_FROM_W))
        glDepthMask((flags & 0x1E00000u) ? GL_FALSE : GL_TRUE);
}

// GL cuts these two streams into separate shapes every three or four vertices. In a strip, loop or
// polygon, the next polygon's vertices would join onto the previous one.
bool canTakeAnother(u32 mode) { return mode == GL_TRIANGLES || mode == GL_QUADS; }

// Runs between glBegin and glEnd. Coordinate and colour go first because glVertex takes whatever
// is current. Depth comes from the fourth component of a position, not the third.
void polygonVertices(const Polygon *p, bool textured, bool vertexColours)
{
    const float(*uv)[2] = textured && p->uvSets ? p->uvSets[0] : nullptr;
    for (u32 v = 0; v < p->count; v++) {
        if (uv)
            glTexCoord2fv(uv[v]);
        if (vertexColours && p->colours)
            glColor4ubv((const GLubyte *)&p->colours[v]);
        glVertex3f(p->positions[v][0], p->positions[v][1], p->positions[v][3]);
    }
}

} // namespace

// Changes GL only when the index differs from the cached gl_frame.blendMode, so code that sets
// blending directly must also bring that cache up to date. Index 2, for example, gives source
// times alpha plus destination times one minus alpha.
void gl_SetBlendMode(u32 flags)
{
    const i32 index = (i32)((flags >> MATERIAL_BLEND_SHIFT) & 7);
    if (index == gl_frame.blendMode)
        return;
    gl_frame.blendMode = index;
    if (index == 0) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(kBlend[index].source, kBlend[index].destination);
}

// Lines are tested before strips, so an outlined strip becomes an open line strip and another
// outlined polygon a closed loop. Filled polygons of 3 or 4 vertices get the modes that can be
// batched; 5 or more become GL_POLYGON.
u32 gl_PrimitiveFor(bool strip, bool lines, u32 count)
{
    if (lines)
        return strip ? GL_LINE_STRIP : GL_LINE_LOOP;
    if (strip)
        return GL_TRIANGLE_STRIP;
    if (count == 3)
        return GL_TRIANGLES;
    if (count == 4)
        return GL_QUADS;
    return GL_POLYGON;
}

// Used for queued polygons and for mesh runs. Programs and texture stages are set on every call,
// while culling, shade model and blending are skipped when the flags equal those applied last.
// Returns 1 only when the flags changed and the material has no vertex program. Must not run
// inside an open primitive.
i32 gl_ApplyPolygonMaterial(const Material *m)
{
    // While shadow volumes are shown, the polygon mode chosen by the caller's wire-frame drawing
    // has to survive.
    if (!(gl_renderDriver.flags & RENDER_FLAG_SHOW_SHADOW_VOLUMES))
        glPolygonMode(GL_FRONT_AND_BACK, m->shading == 0 ? GL_POINT : m->shading == 1 ? GL_LINE : GL_FILL);
    // A screen polygon may carry programs (the glow filter's passes): they
    // draw it, reading its positions and first coordinate set.
    gl_BindPrograms(m->vertexProgram, m->pixelProgram);
    u32 units = gl_renderDriver.textureUnits;
    if (units > GL_MAX_STAGES)
        units = GL_MAX_STAGES;
    if (units == 0)
        units = 1;
    // Textures beyond the usable units are dropped: a material with three on a two-unit driver
    // sets up two stages.
    u32 stages = materialStages(m);
    if (stages > units)
        stages = units;
    const i32 combiner = m->pixelProgram ? -1 : (i32)m->shading;
    for (u32 i = 0; i < stages; i++)
        gl_SetupStage((i32)i, gl_TextureOf(&m->textures[i]), &m->flags, combiner);
    // Clears what an earlier material left on higher units. Going from three textures to one
    // unbinds units 1 and 2.
    for (u32 i = stages; i < units; i++)
        if (gl_stages.texture[i])
            gl_BindStage((i32)i, nullptr);
    gl_SelectUnit(0);
    gl_frame.lastMaterial = m;
    // lastFlags is compared as 64 bits so that -1 can mean "nothing applied": no 32-bit flag value
    // equals it.
    if ((i64)m->flags == gl_frame.lastFlags)
        return 0;
    gl_frame.lastFlags = m->flags;
    if (m->flags & 0x1)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    const u32 shade = shadeMode(m->flags);
    if (shade <= 1)
        glShadeModel(GL_FLAT);
    else if (shade <= 3)
        glShadeModel(GL_SMOOTH);
    gl_SetBlendMode(m->flags);
    return m->vertexProgram ? 0 : 1;
}

// Common starting state for the queue flush and gl_DrawLinesPoints. Without a depth buffer both
// testing and writing go off, so drawing order alone decides what ends up on top.
void gl_Begin2D(void)
{
    // Screen polygons, lines and points take the material's or the vertex's
    // colour as it is: the lighting that the render list's lit passes leave
    // on would turn them black.
    glDisable(GL_LIGHTING);
    gl_SetProjection2D(1);
    gl_UnbindPrograms();
    gl_ResetStages();
    gl_ResetMaterialState();
    if (gl_renderDriver.flags & RENDER_FLAG_DEPTH) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(gl_frame.depthFunction);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
}

// Draws in the order given, without sorting. Three triangles of one material and then a quad make
// two primitives: the triangles share one, and the quad's different count and mode start another.
// Also draws the render list's sorted polygons.
void gl_DrawPolygonsBatched(u32 count, Polygon *const *polygons)
{
    // Forgetting the last material makes the first drawable polygon apply its own, whatever an
    // earlier call left behind.
    gl_frame.lastMaterial = nullptr;
    gl_frame.batchFlags = 0;
    gl_frame.primitiveMode = 0;
    u32 previousCount = 0;
    for (u32 i = 0; i < count; i++) {
        const Polygon *p = polygons[i];
        const Material *m = p ? p->material : nullptr;
        // A skipped entry leaves the open primitive and previousCount alone, so triangles on
        // either side of it can still share.
        if (!m || p->count == 0 || !p->positions)
            continue;
        // The primitive is closed before the material is applied because GL rejects such state
        // changes between glBegin and glEnd.
        if (!gl_frame.lastMaterial || !rdc_MaterialTexturesEqual(m, gl_frame.lastMaterial)) {
            closePrimitive();
            gl_ApplyPolygonMaterial(m);
            depthWritesFor(m->flags);
        }
        const u32 shade = shadeMode(m->flags);
        u8 constant[4] = {m->diffuse[0], m->diffuse[1], m->diffuse[2], m->opacity};
        // Shade mode 1 takes the first vertex's colour for the whole polygon and scales its alpha
        // by the opacity: 128 and 128 give 16384 >> 8 = 64.
        if (shade == 1 && p->colours) {
            const u8 *c = (const u8 *)&p->colours[0];
            constant[0] = c[0], constant[1] = c[1], constant[2] = c[2];
            constant[3] = (u8)((m->opacity * c[3]) >> 8);
        }
        if ((gl_frame.batchFlags & BATCH_OPEN) && p->count != previousCount)
            gl_frame.batchFlags |= BATCH_RESTART;
        const u32 mode = gl_PrimitiveFor((p->flags & POLYGON_STRIP) != 0, m->shading == 1, p->count);
        if (!(gl_frame.batchFlags & BATCH_OPEN) || (gl_frame.batchFlags & (BATCH_FULL | BATCH_RESTART)) ||
            mode != gl_frame.primitiveMode) {
            closePrimitive();
            beginPrimitive(mode);
        }
        if (shade <= 1)
            glColor4ubv(constant);
        polygonVertices(p, materialStages(m) > 0, shade >= 2);
        if (!canTakeAnother(mode))
            gl_frame.batchFlags |= BATCH_FULL;
        previousCount = p->count;
    }
    // The last primitive is still open here, and the caller changes state next.
    closePrimitive();
}

// Ignores materials and draws white edges, one primitive per polygon. Fill mode is restored at the
// end because gl_ApplyPolygonMaterial leaves the polygon mode alone while shadow volumes are
// shown.
void gl_DrawPolygonsWire(u32 count, Polygon *const *polygons)
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glShadeModel(GL_SMOOTH);
    glColor4ub(255, 255, 255, 255);
    for (u32 i = 0; i < count; i++) {
        const Polygon *p = polygons[i];
        if (!p || !p->positions)
            continue;
        glBegin((p->flags & POLYGON_STRIP) ? GL_TRIANGLE_STRIP : GL_POLYGON);
        gl_frame.begins++;
        for (u32 v = 0; v < p->count; v++)
            glVertex3f(p->positions[v][0], p->positions[v][1], p->positions[v][3]);
        glEnd();
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Handles two modes and ignores others. The pending count is tested before the context is made
// current, so an empty queue causes no context switch.
void ORQ_CALL gl_FlushQueue(i32 mode)
{
    if (mode == RENDER_FLUSH_SHADOW_GEOMETRY) {
        if (gl_render && gl_MakeCurrent() == 0)
            gl_DrawShadowVolumes();
        return;
    }
    if (mode != RENDER_FLUSH_PENDING || !gl_render || gl_render->pendingCount == 0 || gl_MakeCurrent() != 0)
        return;
    gl_Begin2D();
    if (gl_renderDriver.flags & RENDER_FLAG_SHOW_SHADOW_VOLUMES)
        gl_DrawPolygonsWire(gl_render->pendingCount, gl_render->pending);
    else
        gl_DrawPolygonsBatched(gl_render->pendingCount, gl_render->pending);
    gl_UnbindPrograms();
    gl_ResetStages();
}

// For lines, count is the number of vertices, two per segment. Points without a texture use GL
// points of the given size; textured points become squares whose side is the position's fourth
// component, and size is then unused.
void ORQ_CALL gl_DrawLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, u32 count, u32 flags,
                                 float size, u32 texture)
{
    if (!positions || count == 0 || gl_MakeCurrent() != 0)
        return;
    gl_Begin2D();
    depthWritesFor(flags);
    gl_SetBlendMode(flags);
    GlTexture *tex = reinterpret_cast<GlTexture *>((uintptr_t)texture);
    if (kind == RENDER_DRAW_LINES || !tex) {
        glPointSize(size);
        glLineWidth(size);
        glBegin(kind == RENDER_DRAW_LINES ? GL_LINES : GL_POINTS);
        for (u32 i = 0; i < count; i++) {
            if (colours)
                glColor4ubv((const GLubyte *)&colours[i]);
            glVertex3f(positions[i][0], positions[i][1], positions[i][2]);
        }
        glEnd();
    } else {
        const u32 stageFlags = flags;
        gl_SetupStage(0, tex, &stageFlags, 0);
        // An earlier material may have left point or line mode on, which would reduce the squares
        // to corners or outlines.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glBegin(GL_QUADS);
        for (u32 i = 0; i < count; i++) {
            // h is half the side: x = 100 with a fourth component of 16 spans 92 to 108.
            const float x = positions[i][0], y = positions[i][1], z = positions[i][2], h = positions[i][3] * 0.5f;
            if (colours)
                glColor4ubv((const GLubyte *)&colours[i]);
            glTexCoord2f(0, 0);
            glVertex3f(x - h, y - h, z);
            glTexCoord2f(0, 1);
            glVertex3f(x - h, y + h, z);
            glTexCoord2f(1, 1);
            glVertex3f(x + h, y + h, z);
            glTexCoord2f(1, 0);
            glVertex3f(x + h, y - h, z);
        }
        glEnd();
    }
    glLineWidth(1.0f);
    gl_UnbindPrograms();
    gl_ResetStages();
}

i32 ORQ_CALL gl_DrawIndexedLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, const u32 *,
                                       u32 count, u32 flags, float size, u32)
{
    // Nothing in the host calls this form; it draws the vertices in array
    // order, three floats each, without reading the indices.
    if (!positions || count == 0 || gl_MakeCurrent() != 0)
        return 0;
    // Positions are read as packed triples despite the four-float parameter type, so vertex 2 is
    // floats 6 to 8.
    const float *xyz = &positions[0][0];
    glShadeModel(GL_SMOOTH);
    glPointSize(size);
    depthWritesFor(flags);
    gl_SetBlendMode(flags);
    glBegin(kind != RENDER_DRAW_POINTS ? GL_LINES : GL_POINTS);
    for (u32 i = 0; i < count; i++) {
        if (colours)
            glColor4ubv((const GLubyte *)&colours[i]);
        glVertex3fv(xyz + 3 * i);
    }
    glEnd();
    return 0;
}

// Test hook: primitives the queued-polygon path has begun since the plug-in loaded.
ORQ_EXPORT u32 ORQ_CALL orqgl_PrimitiveBegins(void) { return gl_frame.begins; }

// Test hook: applies a material as the queued-polygon path does and leaves
// its stages set up, so that the unit state can be read back.
ORQ_EXPORT i32 ORQ_CALL orqgl_ApplyPolygonMaterial(const Material *m)
{
    if (!m || gl_MakeCurrent() != 0)
        return -1;
    // Defeats the unchanged-flags shortcut, so culling, shading and blending are considered
    // afresh. A result of -1 means nothing was applied.
    gl_frame.lastFlags = -1;
    return gl_ApplyPolygonMaterial(m);
}

// Test hook: the stage reset that ends every queued-polygon flush.
ORQ_EXPORT void ORQ_CALL orqgl_ResetStages(void)
{
    if (gl_MakeCurrent() == 0)
        gl_ResetStages();
}
