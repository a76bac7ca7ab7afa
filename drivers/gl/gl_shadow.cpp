// The OpenGL plug-in's stencil shadow pass (FlushQueue(1)): the frame's
// shadow items counted into the stencil buffer, with two-sided stencil when
// the GL has it and two culled passes otherwise, counting where the volume
// faces pass the depth test (depth-pass) or, with render-state flag 0x2000,
// where they fail it (depth-fail, right with the eye inside a volume).
// Volume items are drawn from their caster's quads; planar items draw the
// caster's own mesh flattened onto the shadow plane and mark the stencil on
// both faces, because the flattened front and back faces of a closed mesh
// would otherwise cancel in the count.
#include "rdc_windows.h"
#include <GL/glew.h>

#include "gl_driver.h"
#include "gl_mesh.h"
#include "gl_probe.h"
#include "gl_render_list.h"
#include "gl_texture.h"
#include "mesh.h"
#include "shadow.h"

namespace {

i32 s_forceTwoPass; // test switch: take the two culled passes even with two-sided stencil

// Which stencil counting the items are drawn under.
enum StencilPath { PATH_TWO_SIDED_EXT, PATH_TWO_SIDED_ATI, PATH_CULLED };
StencilPath s_path;
GLenum s_zfail[2], s_zpass[2]; // the volume operations of [front, back] faces

const ShadowCaster *casterOf(const RenderItem &item)
{
    const GlMeshStub *stub = (const GlMeshStub *)item.object;
    return stub && stub->kind == 1 ? (const ShadowCaster *)stub->mesh : nullptr;
}

// The stencil operations for both faces under the current path.
void setOps(GLenum frontFail, GLenum frontPass, GLenum backFail, GLenum backPass)
{
    switch (s_path) {
    case PATH_TWO_SIDED_EXT:
        glActiveStencilFaceEXT(GL_BACK);
        glStencilOp(GL_KEEP, backFail, backPass);
        glActiveStencilFaceEXT(GL_FRONT);
        glStencilOp(GL_KEEP, frontFail, frontPass);
        break;
    case PATH_TWO_SIDED_ATI:
        glStencilOpSeparateATI(GL_FRONT, GL_KEEP, frontFail, frontPass);
        glStencilOpSeparateATI(GL_BACK, GL_KEEP, backFail, backPass);
        break;
    case PATH_CULLED:
        // One face is culled: the current pass's operations apply to both.
        glStencilOp(GL_KEEP, frontFail, frontPass);
        break;
    }
}

void drawVolume(const RenderItem &item, const ShadowCaster *c)
{
    const u32 faces = (u32)(uintptr_t)item.aux;
    const u32 limit = 6u * c->triangleCount;
    float gl[16];
    gl_EngineToGl(item.matrix, gl);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(gl);
    glBegin(GL_TRIANGLES);
    for (u32 f = 0; f < faces && f < limit; f++) {
        const Polygon &q = c->quads[f];
        for (u32 i = 2; i < q.count; i++) {
            glVertex3fv(c->positions[q.indices[0]]);
            glVertex3fv(c->positions[q.indices[i - 1]]);
            glVertex3fv(c->positions[q.indices[i]]);
        }
    }
    glEnd();
    glPopMatrix();
    gl_render->stats.drawCalls += 1;
}

void drawPlanar(const RenderItem &item, const ShadowCaster *c)
{
    GlMeshBuffer *b = c->owner ? (GlMeshBuffer *)c->owner->driverBuffer : nullptr;
    if (!b || b->kind != 0)
        return;
    // Every covered pixel is marked once per layer, whichever way the
    // flattened triangle faces; counted as seen (depth-pass) in both modes.
    setOps(GL_KEEP, GL_INCR_WRAP, GL_KEEP, GL_INCR_WRAP);
    // Lifted towards the eye off the plane it lies on; the host's depth
    // runs from 1 at the near plane down to 0 at the far one.
    const bool nearIsLarge = gl_frame.depthFunction == GL_GEQUAL || gl_frame.depthFunction == GL_GREATER;
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(nearIsLarge ? 1.0f : -1.0f, nearIsLarge ? 2.0f : -2.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The planar matrix is kept in the row-vector form, which is GL's order.
    glMultMatrixf(item.matrix);
    gl_DrawMeshFlat(b);
    glPopMatrix();
    glDisable(GL_POLYGON_OFFSET_FILL);
    setOps(s_zfail[0], s_zpass[0], s_zfail[1], s_zpass[1]);
}

// The stencil state of a culled pass or of the two-sided path.
void setVolumeOps(GLenum frontFail, GLenum frontPass, GLenum backFail, GLenum backPass)
{
    s_zfail[0] = frontFail, s_zpass[0] = frontPass, s_zfail[1] = backFail, s_zpass[1] = backPass;
    setOps(frontFail, frontPass, backFail, backPass);
}

} // namespace

// Test hook: non-zero makes the stencil pass take the two culled passes.
ORQ_EXPORT void ORQ_CALL orqgl_ForceTwoPassStencil(i32 on) { s_forceTwoPass = on; }

i32 gl_DrawShadowItems(RenderItem *items, u32 count, i32 face)
{
    (void)face;
    for (u32 i = 0; i < count; i++) {
        const RenderItem &item = items[i];
        if (item.kind == RENDER_ITEM_VIEWPORT) {
            gl_ApplyProjectionItem(item);
        } else if (item.kind == RENDER_ITEM_CAMERA) {
            gl_ApplyViewItem(item);
        } else if (item.kind == RENDER_ITEM_SHADOW) {
            const ShadowCaster *c = casterOf(item);
            if (!c || !c->owner)
                continue;
            if (c->owner->flags & MESH_SHADOW_VOLUMES)
                drawVolume(item, c);
            else
                drawPlanar(item, c);
        }
    }
    return 0;
}

void gl_DrawShadowVolumes(void)
{
    RenderState *rs = gl_render;
    gl_UnbindPrograms();
    gl_ResetStages();
    glDisable(GL_LIGHTING);
    glStencilMask(0xffffffffu);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const bool visible = (gl_renderDriver.flags & RENDER_FLAG_SHOW_SHADOW_VOLUMES) != 0;
    if (!visible)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glColor4ub(255, 255, 255, 255);
    const bool depthFail = (rs->flags & RENDER_REVERSE_SHADOW_FACES) != 0;
    const bool twoSided =
        gl_probe.twoSidedStencil != 0 && !s_forceTwoPass &&
        (gl_probe.twoSidedStencil == 1 ? glActiveStencilFaceEXT != nullptr : glStencilOpSeparateATI != nullptr);
    if (twoSided && rs->shadowItemCount) {
        glDisable(GL_CULL_FACE);
        if (gl_probe.twoSidedStencil == 1) {
            s_path = PATH_TWO_SIDED_EXT;
            glEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
            static const GLenum faces[2] = {GL_BACK, GL_FRONT};
            for (GLenum f : faces) {
                glActiveStencilFaceEXT(f);
                glStencilMask(0xffffffffu);
                glStencilFunc(GL_ALWAYS, 0, 0xffffffffu);
            }
        } else {
            s_path = PATH_TWO_SIDED_ATI;
            glStencilFuncSeparateATI(GL_ALWAYS, GL_ALWAYS, 0, 0xffffffffu);
        }
        if (depthFail)
            setVolumeOps(GL_DECR_WRAP, GL_KEEP, GL_INCR_WRAP, GL_KEEP);
        else
            setVolumeOps(GL_KEEP, GL_INCR_WRAP, GL_KEEP, GL_DECR_WRAP);
        gl_DrawShadowItems(rs->renderList, rs->renderCount, 0);
        if (s_path == PATH_TWO_SIDED_EXT) {
            glDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
            glActiveStencilFaceEXT(GL_FRONT);
        }
    } else {
        s_path = PATH_CULLED;
        glEnable(GL_CULL_FACE);
        glStencilFunc(GL_ALWAYS, 0, 0xffffffffu);
        // Depth-fail counts the back faces up and the front faces down where
        // they are hidden; depth-pass the front faces up and the back faces
        // down where they are seen.
        // [mode][pass]: the face culled, the depth-fail and depth-pass operations.
        static const GLenum passes[2][2][3] = {
            {{GL_BACK, GL_KEEP, GL_INCR_WRAP}, {GL_FRONT, GL_KEEP, GL_DECR_WRAP}},
            {{GL_FRONT, GL_INCR_WRAP, GL_KEEP}, {GL_BACK, GL_DECR_WRAP, GL_KEEP}},
        };
        for (i32 face = 0; face < 2; face++) {
            const GLenum *p = passes[depthFail ? 1 : 0][face];
            glCullFace(p[0]);
            setVolumeOps(p[1], p[2], p[1], p[2]);
            if (rs->shadowItemCount)
                gl_DrawShadowItems(rs->renderList, rs->renderCount, face);
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_ReleaseBoundBuffer();
    gl_SetViewport();
}
