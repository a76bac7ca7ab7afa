// The OpenGL plug-in's textures, render targets, texture stages and frame
// state: the driver texture record behind every host TextureRecord, the
// format table, and the state that the stage, scene and queued-polygon
// files share.
#ifndef ORQ_GL_TEXTURE_H
#define ORQ_GL_TEXTURE_H

#include "gl_driver.h"
#include "image.h"
#include "material.h"

// GlTexture.targetKind.
enum GlTargetKind : u32 {
    GL_TARGET_NONE = 0,        // an ordinary texture
    GL_TARGET_COPY = 1,        // drawn in the back buffer, copied into the texture
    GL_TARGET_PBUFFER = 2,     // a pbuffer bound as the texture's image
    GL_TARGET_FRAMEBUFFER = 3, // a framebuffer object with the texture attached
};

// The driver texture (zero-filled from SystemContext.heap); the host's
// TextureRecord keeps its address.
struct GlTexture {
    GlTexture *next;  // the driver's list of the textures it manages
    u32 target;       // GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE or GL_TEXTURE_CUBE_MAP
    u32 name;         // the GL texture object
    u32 bitsPerPixel; // of the source image
    u32 internalFormat, format, type;
    u16 width, height;
    u32 flags;            // the CreateTexture flags
    u32 pixelCount;       // width x height
    u32 imageFormat;      // the source image's format code
    u32 mipLevels;        // stored levels of the source (0 top level only)
    u8 *palette;          // 768 bytes (palette textures only)
    u8 *pixels;           // texels waiting for upload or kept (flag 0x20)
    u32 targetKind;       // GlTargetKind
    void *pbuffer;        // HPBUFFERARB
    u32 bindBuffer;       // WGL_FRONT_LEFT_ARB or the depth buffer id
    void *pbufferDC;      // HDC
    void *pbufferContext; // HGLRC
    u32 framebuffer, depthRenderbuffer;
    u32 bound; // 1 while the pbuffer is bound as the texture
};

// The upload formats of a source image.
struct GlPixelFormat {
    u32 internalFormat, format, type;
};

// Internal format, format and type for a source image.
GlPixelFormat gl_PixelFormatFor(u32 bitsPerPixel, u32 imageFormat);
// The smallest k with n >> k <= 1; true when n = 1 << k.
bool gl_IsPowerOfTwo(u32 n);
// Uploads the record's pixels (level 0 or the stored compressed levels).
void gl_UploadTexture(GlTexture *tex, bool freePixels);
// Uploads `levels` compressed levels (0: one) from consecutive data.
void gl_UploadCompressedLevels(u32 width, u32 height, u32 levels, u32 target, u32 internalFormat, const u8 *data);
// Byte size of one compressed level of w x h texels.
u32 gl_CompressedLevelSize(u32 width, u32 height, u32 internalFormat);
// The GlTexture of a host record (null when it holds none).
GlTexture *gl_TextureOf(const TextureRecord *record);
void gl_UnlinkTexture(GlTexture *tex);
// Deletes every GL texture object of the driver's list (the records stay).
void gl_DeleteAllTextures(void);

// Render targets (gl_target.cpp).
i32 gl_CreateFramebuffer(GlTexture *tex);
void gl_DeleteFramebuffer(GlTexture *tex);
i32 gl_CheckFramebuffer(void);
i32 gl_CreatePbuffer(GlTexture *tex);
void gl_DestroyPbuffer(GlTexture *tex);
void gl_BindPbufferTexture(GlTexture *tex);
void gl_ReleasePbufferTexture(GlTexture *tex);
// Makes a pbuffer target's context current (gl_MakeCurrent's first case).
i32 gl_MakePbufferCurrent(GlTexture *tex);
// Copies the back buffer's (0, 0, width, height) into the texture's level 0.
void gl_CopyBackBuffer(GlTexture *tex);

// The display half's state that the renderer half reads.
GlTexture *gl_ActiveTarget(void);
void gl_SetActiveTarget(GlTexture *tex);
void *gl_MainContext(void); // HGLRC
void *gl_WindowDC(void);    // HDC
const i32 *gl_ViewportOrigin(void);

// Texture stages (gl_stages.cpp).
#define GL_MAX_STAGES 6
struct GlStages {
    GlTexture *texture[GL_MAX_STAGES]; // bound on each unit, or null
    u32 texgen[GL_MAX_STAGES];         // generation bits in use, 0 none
    u32 inUse;                         // one past the highest unit given a texture
    u32 magnify[4], minify[4], minifyMip[4];
    u32 wrap[4];
};
extern GlStages gl_stages;
void gl_SetupStage(i32 unit, GlTexture *tex, const u32 *materialFlags, i32 combiner);
void gl_BindStage(i32 unit, GlTexture *tex);
void gl_SetupTexgen(i32 unit, const u32 *materialFlags);
void gl_SetStageSampling(GlTexture *tex, const u32 *materialFlags);
void gl_SetStageCombiner(i32 combiner, i32 unit, const u32 *materialFlags);
void gl_SetStageEnv(u32 stageCount, i32 unit, u32 mode, bool alphaOption);
void gl_ResetStages(void);
void gl_UpdateFilterTables(void);
// Selects a texture unit when multitexturing is active.
void gl_SelectUnit(i32 unit);

// Frame state (gl_scene.cpp, gl_queue.cpp).
struct GlFrame {
    u32 depthFunction; // GL_GEQUAL at first: the host's depth runs 1 near to 0 far
    u32 viewportDirty;
    i32 blendMode; // last blend index set, -1 after a stage reset
    const Material *lastMaterial;
    i64 lastFlags; // -1 after a reset
    u32 primitiveMode;
    u32 batchFlags; // 0x2 open, 0x4 cannot take another polygon, 0x8 new primitive
    u32 begins;     // primitives begun by the queued-polygon batcher (a test hook reads it)
};
extern GlFrame gl_frame;
void gl_SetViewport(void);
void gl_SetProjection2D(i32 mode);
void gl_MarkViewportDirty(void);
u32 gl_DepthFunctionFor(i32 code);
void gl_SetBlendMode(u32 flags);
i32 gl_ApplyPolygonMaterial(const Material *material);
void gl_Begin2D(void);
// Leaves both program stages at fixed function (gl_program.cpp).
void gl_UnbindPrograms(void);
// Makes a material's program pair current and loads its constants from the
// render state, also when the pair is already bound; null leaves that stage
// at fixed function (gl_program.cpp).
void gl_BindPrograms(void *vertexProgram, void *pixelProgram);
// The shadow-map program pairs {vertex, pixel} of the floating-point
// shadow technique: depth as colour, and the projector's map lookup. The
// probe builds them (gl_BuildShadowMapPrograms); null for other techniques.
extern void *gl_depthPrograms[2];
extern void *gl_projectorPrograms[2];
// Forgets what the queued-polygon path applied last.
void gl_ResetMaterialState(void);
// The viewport size in pixels (the active target's or the display's).
void gl_TargetSize(i32 *width, i32 *height);

#endif
