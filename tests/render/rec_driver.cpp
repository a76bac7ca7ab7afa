// The recording renderer plug-in, built only for the tests. It exports the
// same entry points as a real renderer, installs a RenderDriver whose every
// slot appends one line with its arguments to a log, and hands out scripted
// handles and read-back data. Build-time switches make the variants the
// loader must refuse:
//   REC_VERSION=n          orq_GetVersion returns n (default 0x1413)
//   REC_OMIT_GET_DRIVER    no orq_GetDriver export
//   REC_INSTALL_NOTHING    orq_GetDriver installs no record
// It also answers the display handshake (zeg_GetVersion), as every renderer
// file does, but brings no display half. Test-only exports: rec_Log,
// rec_ClearLog, rec_SetHandle, rec_SetReadBack, rec_SetOpenResult,
// rec_SetTextureResult, rec_Driver.
#include "display.h"
#include "image.h"
#include "material.h"
#include "render_state.h"
#include "system_context.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#ifndef REC_VERSION
// orq_GetVersion and the description's version field both take this number, so a variant built
// with another value reports the same one in both places.
#define REC_VERSION RENDER_INTERFACE_VERSION
#endif

namespace {

// Set by orq_GetDriver and null until then, which is why the slots that use it test it first.
SystemContext *s_context;
// Static storage starts as zeros, so rec_Log returns an empty string before the first line is
// written.
char s_log[1 << 16];
// Length of the text without its terminator: s_log[s_logUsed] is the closing zero, and the next
// line overwrites it.
size_t s_logUsed;
// One counter serves textures, programs and mesh buffers, so their numbers follow the order of
// creation across kinds. It starts at 0x100 because rec_ShareTexture takes lower handles for
// textures of unknown size.
u32 s_nextHandle = 0x100;
i32 s_openResult;
float s_readBack[64];
u32 s_readBackCount;
// Returned by ReadBuffer until a test scripts another result.
i32 s_readBackResult = -2;

// Appends one formatted line; a full log keeps what it has.
void logLine(const char *format, ...)
{
    // A line needs room for at least its newline and the terminator; with less left, the call is
    // dropped.
    if (s_logUsed + 2 >= sizeof s_log)
        return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(s_log + s_logUsed, sizeof s_log - s_logUsed - 1, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the length it wanted, not what it wrote, so the advance is capped at what
    // fits. With 65530 of 65536 bytes used, at most 4 characters count; the newline then goes to
    // 65534 and the terminator to 65535.
    s_logUsed += (size_t)n < sizeof s_log - s_logUsed - 2 ? (size_t)n : sizeof s_log - s_logUsed - 2;
    s_log[s_logUsed++] = '\n';
    s_log[s_logUsed] = '\0';
}

// Returns the current number and then steps on: after rec_SetHandle(50) the next two creations get
// 50 and 51.
u32 takeHandle(void) { return s_nextHandle++; }

// Looked up again on each call, so the slots see the render state the context points to at that
// moment.
RenderState *state(void) { return s_context ? s_context->render : nullptr; }

// Pending polygons as "texture/blend" pairs in list order.
void logPending(char *out, size_t size)
{
    // The 24 spare bytes exceed the longest entry: a comma, ten digits, a slash and one digit. No
    // entry is therefore cut, and snprintf's return value can be added to the offset as it is.
    // Polygons beyond the space are left out of the text.
    size_t used = 0;
    out[0] = '\0';
    RenderState *rs = state();
    for (u32 i = 0; rs && i < rs->pendingCount && used + 24 < size; i++) {
        const Material *m = rs->pending[i]->material;
        // A polygon without a material prints as 0/0. The blend class is the three bits above
        // MATERIAL_BLEND_SHIFT, so handle 7 with class 2 gives "7/2".
        used += (size_t)snprintf(out + used, size - used, "%s%u/%u", i ? "," : "", m ? m->textures[0].handle : 0,
                                 m ? (m->flags >> MATERIAL_BLEND_SHIFT) & 7 : 0);
    }
}

// Lists the polygons for mode 0 and leaves pendingCount as it is; emptying the queue is not done
// here. Other modes log just their number.
void ORQ_CALL rec_FlushQueue(i32 mode)
{
    if (mode == 0) {
        char pending[2048];
        logPending(pending, sizeof pending);
        logLine("FlushQueue(0) pending=[%s]", pending);
    } else {
        logLine("FlushQueue(%d)", mode);
    }
}

// The bits per pixel and size of the textures handed out, by handle offset
// (so that sharing fills the record and reports an alpha channel as a real
// driver does).
struct RecTexture {
    u8 bits;
    u16 width, height;
};
// Entries start as zeros, so a handle that CreateTexture did not fill reports size 0 by 0 and no
// alpha.
RecTexture s_textures[4096];

// The modulo keeps the index inside the table for whatever handle a test scripts. 0x100 maps to
// entry 0, and so does 0x1100, 4096 handles later, which then overwrites it.
RecTexture &texture(u32 handle) { return s_textures[(handle - 0x100) % (sizeof s_textures / sizeof s_textures[0])]; }
i32 s_textureResult;

i32 ORQ_CALL rec_CreateTexture(TextureRecord *record, const Image *image, u32 flags)
{
    // Tested before the log line below reads the image, so a null argument shows up as a refusal
    // in the log instead of a crash.
    if (!record || !image) {
        logLine("CreateTexture(flags=0x%x) -> refused", flags);
        return -1;
    }
    // A scripted failure takes no handle and leaves the record untouched, so the next success gets
    // the number this call would have had.
    if (s_textureResult != 0) {
        logLine("CreateTexture(%ux%u,bpp=%d,flags=0x%x) -> failed %d", image->width, image->height, image->bitsPerPixel,
                flags, s_textureResult);
        return s_textureResult;
    }
    // A cube face goes to the record's existing texture.
    if (!(flags & TEX_CUBE_FACE)) {
        record->handle = takeHandle();
        record->width = (u16)image->width;
        record->height = (u16)image->height;
        // Kept by handle because ShareTexture receives a bare number and must still fill in a size
        // and an alpha result.
        texture(record->handle) = {(u8)image->bitsPerPixel, record->width, record->height};
    }
    // For a cube face this prints the handle the record already had: after a texture got 256, its
    // faces log 256 again and the next new texture gets 257.
    logLine("CreateTexture(%ux%u,bpp=%d,flags=0x%x) -> %u", image->width, image->height, image->bitsPerPixel, flags,
            record->handle);
    return 0;
}

void ORQ_CALL rec_ReleaseTexture(TextureRecord *record)
{
    logLine("ReleaseTexture(%u,%u,%u)", record->width, record->height, record->handle);
}

void ORQ_CALL rec_UpdateTexture(TextureRecord *record, const Image *) { logLine("UpdateTexture(%u)", record->handle); }

// Points the record at a texture created elsewhere. The result is 1 when that texture had 32 bits
// per pixel, otherwise 0.
i32 ORQ_CALL rec_ShareTexture(TextureRecord *record, u32 handle)
{
    record->handle = handle;
    logLine("ShareTexture(%u)", handle);
    // Handles below the starting number have no entry here; the record keeps its width and height
    // and no alpha is reported.
    if (handle < 0x100)
        return 0;
    record->width = texture(handle).width;
    record->height = texture(handle).height;
    return texture(handle).bits == 32 ? 1 : 0;
}

i32 ORQ_CALL rec_SetRenderTarget(TextureRecord *target, u32 flags)
{
    logLine("SetRenderTarget(%u,0x%x)", target ? target->handle : 0, flags);
    return 0;
}

// Declared ahead because the driver record below needs its address, while its body in turn changes
// that record.
i32 ORQ_CALL rec_Open(u32 options);
i32 ORQ_CALL rec_Close(void)
{
    logLine("Close()");
    return 1;
}

// The states a hardware renderer handles switch their flag; others are not handled.
i32 ORQ_CALL rec_SetState(i32 id, i32 value);

i32 ORQ_CALL rec_Clear(const u8 *colour, float depth, TextureRecord *background, u32 flags)
{
    // Large enough for the longest colour, "255/255/255/255", and its terminator; a null colour
    // leaves the word in place.
    char c[24] = "null";
    if (colour)
        snprintf(c, sizeof c, "%u/%u/%u/%u", colour[0], colour[1], colour[2], colour[3]);
    logLine("Clear(%s,%g,%u,0x%x)", c, depth, background ? background->handle : 0, flags);
    return 0;
}

DriverProgram ORQ_CALL rec_CreateVertexProgram(const char *text, const ProgramBinding *, u32 format, char **, i32 kind)
{
    // A refused program takes no handle, so the numbering of later objects does not shift.
    if (!text) {
        logLine("CreateVertexProgram(null,0x%x,%d) -> refused", format, kind);
        return nullptr;
    }
    u32 h = takeHandle();
    logLine("CreateVertexProgram(%s,0x%x,%d) -> %u", text ? text : "null", format, kind, h);
    // The number itself travels as the pointer value and is not dereferenced here; the other
    // program slots cast it back to log it.
    return (DriverProgram)(uintptr_t)h;
}

void ORQ_CALL rec_ReleaseVertexProgram(DriverProgram program)
{
    logLine("ReleaseVertexProgram(%u)", (u32)(uintptr_t)program);
}

DriverProgram ORQ_CALL rec_CreatePixelProgram(const char *text, const ProgramBinding *, char **, i32 kind)
{
    if (!text) {
        logLine("CreatePixelProgram(null,%d) -> refused", kind);
        return nullptr;
    }
    u32 h = takeHandle();
    logLine("CreatePixelProgram(%s,%d) -> %u", text ? text : "null", kind, h);
    return (DriverProgram)(uintptr_t)h;
}

void ORQ_CALL rec_ReleasePixelProgram(DriverProgram program)
{
    logLine("ReleasePixelProgram(%u)", (u32)(uintptr_t)program);
}

// Hands back the same handle instead of a new one, so releasing both the original and the clone
// logs the same number twice.
DriverProgram ORQ_CALL rec_CloneVertexProgram(DriverProgram program, const ProgramBinding *)
{
    logLine("CloneVertexProgram(%u)", (u32)(uintptr_t)program);
    return program;
}

DriverProgram ORQ_CALL rec_ClonePixelProgram(DriverProgram program, const ProgramBinding *)
{
    logLine("ClonePixelProgram(%u)", (u32)(uintptr_t)program);
    return program;
}

i32 ORQ_CALL rec_LinkPrograms(DriverProgram v, DriverProgram p)
{
    logLine("LinkPrograms(%u,%u)", (u32)(uintptr_t)v, (u32)(uintptr_t)p);
    return 0;
}

// Besides logging, keeps the display's scene flag in step, so code that looks at the flag sees an
// open scene until EndScene clears it.
void ORQ_CALL rec_BeginScene(void)
{
    logLine("BeginScene()");
    if (s_context && s_context->display)
        s_context->display->runtimeFlags |= DISPLAY_RUN_SCENE_OPEN;
}

void ORQ_CALL rec_EndScene(void)
{
    logLine("EndScene()");
    if (s_context && s_context->display)
        s_context->display->runtimeFlags &= ~(u32)DISPLAY_RUN_SCENE_OPEN;
}

i32 ORQ_CALL rec_ReadBuffer(i32 kind, i32 x, i32 y, i32 width, i32 height, void *out)
{
    logLine("ReadBuffer(%d,%d,%d,%d,%d)", kind, x, y, width, height);
    // A zero or negative extent asks for nothing. Otherwise the smaller of the area and the
    // scripted count is copied: a 4 by 4 request with 10 scripted floats fills 10 and leaves the
    // other 6 as they were.
    u32 n = (u32)(width > 0 && height > 0 ? width * height : 0);
    if (n > s_readBackCount)
        n = s_readBackCount;
    if (out && n)
        memcpy(out, s_readBack, n * sizeof(float));
    // Independent of how much was copied, so a test can pair data with a failure code.
    return s_readBackResult;
}

void ORQ_CALL rec_DrawLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, u32 count, u32 flags,
                                  float size, u32 texture)
{
    // Prints just the first position's x and the first colour, enough to tell where a run starts.
    // With a count of 0 neither array is read.
    logLine("DrawLinesPoints(%d,first=%g/%u,count=%u,flags=0x%x,size=%g,texture=%u)", kind,
            count ? positions[0][0] : 0.0f, count ? colours[0] : 0, count, flags, size, texture);
}

i32 ORQ_CALL rec_DrawIndexedLinesPoints(i32 kind, const float (*)[4], const u32 *, const u32 *, u32 count, u32, float,
                                        u32)
{
    logLine("DrawIndexedLinesPoints(%d,%u)", kind, count);
    return 0;
}

i32 ORQ_CALL rec_Control(i32 code, i32 arg)
{
    logLine("Control(%d,%d)", code, arg);
    return 0;
}

DriverMeshBuffer ORQ_CALL rec_CreateMeshBuffer(Mesh *mesh, i32 kind, u32 flags)
{
    if (!mesh) {
        logLine("CreateMeshBuffer(%d,0x%x) -> refused", kind, flags);
        return nullptr;
    }
    u32 h = takeHandle();
    logLine("CreateMeshBuffer(%d,0x%x) -> %u", kind, flags, h);
    return (DriverMeshBuffer)(uintptr_t)h;
}

void ORQ_CALL rec_ReleaseMeshBuffer(DriverMeshBuffer buffer)
{
    logLine("ReleaseMeshBuffer(%u)", (u32)(uintptr_t)buffer);
}

i32 ORQ_CALL rec_QueryMeshBuffer(DriverMeshBuffer buffer, i32 what, i32 *)
{
    logLine("QueryMeshBuffer(%u,%d)", (u32)(uintptr_t)buffer, what);
    return 0;
}

void ORQ_CALL rec_UpdateMeshBuffer(DriverMeshBuffer buffer, Mesh *, u32 flags)
{
    logLine("UpdateMeshBuffer(%u,0x%x)", (u32)(uintptr_t)buffer, flags);
}

// The items as "kind" or, for mesh nodes and shadow geometry, "kind@depth".
i32 ORQ_CALL rec_DrawRenderList(RenderItem *items, u32 count, i32 pass)
{
    char text[2048];
    size_t used = 0;
    text[0] = '\0';
    // The 32 spare bytes hold the longest entry, so none is cut in the middle. A long list stops
    // early in the text, while the logged count stays the full one.
    for (u32 i = 0; i < count && used + 32 < sizeof text; i++) {
        const RenderItem &it = items[i];
        if (it.kind == RENDER_ITEM_MESH || it.kind == RENDER_ITEM_SHADOW)
            used += (size_t)snprintf(text + used, sizeof text - used, "%s0x%x@%g", i ? "," : "", it.kind, it.depth);
        else
            used += (size_t)snprintf(text + used, sizeof text - used, "%s%d", i ? "," : "", it.kind);
    }
    logLine("DrawRenderList(pass=%d,count=%u,[%s])", pass, count, text);
    return 0;
}

i32 ORQ_CALL rec_SetMeshBufferParam(DriverMeshBuffer buffer, i32 what, i32 value)
{
    logLine("SetMeshBufferParam(%u,%d,%d)", (u32)(uintptr_t)buffer, what, value);
    return 1;
}

// The initialiser is positional and must follow the member order of RenderDriver. Slots of equal
// signature, such as the two program releases, would swap without a compile error. The record is
// one static object, so its flags and slots keep changes while the module stays loaded.
RenderDriver s_driver = {
    nullptr,
    rec_FlushQueue,
    rec_CreateTexture,
    rec_ReleaseTexture,
    rec_UpdateTexture,
    rec_ShareTexture,
    rec_SetRenderTarget,
    rec_Open,
    rec_Close,
    rec_SetState,
    rec_Clear,
    rec_CreateVertexProgram,
    rec_ReleaseVertexProgram,
    rec_CreatePixelProgram,
    rec_ReleasePixelProgram,
    rec_CloneVertexProgram,
    rec_ClonePixelProgram,
    rec_LinkPrograms,
    rec_BeginScene,
    rec_EndScene,
    rec_ReadBuffer,
    rec_DrawLinesPoints,
    rec_DrawIndexedLinesPoints,
    rec_Control,
    rec_CreateMeshBuffer,
    rec_ReleaseMeshBuffer,
    rec_QueryMeshBuffer,
    rec_UpdateMeshBuffer,
    rec_DrawRenderList,
    rec_SetMeshBufferParam,
    "Recording renderer",
    0, // flags
    RENDER_CAP_HARDWARE,
    0,
    0,
    8, // maxTextureLog2
    RENDERER_OPENGL,
    1,
    8,
    0,
    0,
    0,
    0,
    0, // one texture unit (no multitexture cap), 8 lights
};

i32 ORQ_CALL rec_SetState(i32 id, i32 value)
{
    logLine("SetState(%d,%d)", id, value);
    u32 flag = 0;
    switch (id) {
    case RENDER_STATE_FOG: flag = RENDER_FLAG_FOG; break;
    case RENDER_STATE_DEPTH: flag = RENDER_FLAG_DEPTH; break;
    case RENDER_STATE_STENCIL: flag = RENDER_FLAG_STENCIL; break;
    // The record starts with RENDER_CAP_HARDWARE alone, so this state is reported as not handled
    // until a test adds the multitexture cap.
    case RENDER_STATE_MULTITEXTURE:
        // Only a renderer with two texture units multitextures.
        if (!(s_driver.caps & RENDER_CAP_MULTITEXTURE))
            return 0;
        flag = RENDER_FLAG_MULTITEXTURE;
        break;
    default: return 0;
    }
    if (value)
        s_driver.flags |= flag;
    else
        s_driver.flags &= ~flag;
    // 1 means handled, even when the flag already had that value; unknown states return 0 and
    // change nothing.
    return 1;
}

i32 ORQ_CALL rec_Open(u32 options)
{
    logLine("Open(0x%x)", options);
    // Options are added to the flags already set, and this happens even when the scripted result
    // is a failure.
    s_driver.flags |= options;
    return s_openResult;
}

} // namespace

ORQ_EXPORT i32 ORQ_CALL orq_GetVersion(void) { return REC_VERSION; }

ORQ_EXPORT i32 ORQ_CALL zeg_GetVersion(void) { return DISPLAY_INTERFACE_VERSION; }

// Needs no context, so it can be called before orq_GetDriver. The name takes 19 bytes with its
// terminator, and the returned pointer lies inside the caller's record, so it lives as long as
// that does.
ORQ_EXPORT const char *ORQ_CALL orq_GetDescription(DriverDescription *d)
{
    logLine("orq_GetDescription()");
    d->rendererKind = RENDERER_OPENGL;
    d->version = REC_VERSION;
    strcpy(d->name, "Recording renderer");
    return d->name;
}

#ifndef REC_OMIT_GET_DRIVER
ORQ_EXPORT RenderDriver *ORQ_CALL orq_GetDriver(SystemContext *c)
{
    // The pointer is kept for later slot calls, so the context must outlive the use of this
    // driver.
    s_context = c;
    logLine("orq_GetDriver()");
#ifndef REC_INSTALL_NOTHING
    c->render->driver = &s_driver;
#endif
    // Returned in the REC_INSTALL_NOTHING variant too; there the missing record shows in the
    // render state, not in the result.
    return &s_driver;
}
#endif

// Returns the live buffer, not a copy: later slot calls append to it and rec_ClearLog empties it.
ORQ_EXPORT const char *ORQ_CALL rec_Log(void) { return s_log; }

// Empties the log alone; the handle counter, scripted results and driver flags stay as they are.
ORQ_EXPORT void ORQ_CALL rec_ClearLog(void)
{
    s_logUsed = 0;
    s_log[0] = '\0';
}

// The next handle that a creating slot hands out (then counting upwards).
ORQ_EXPORT void ORQ_CALL rec_SetHandle(u32 handle) { s_nextHandle = handle; }

// The floats ReadBuffer copies out and the result it returns.
ORQ_EXPORT void ORQ_CALL rec_SetReadBack(const float *values, u32 count, i32 result)
{
    // Limited to the 64 floats of the buffer. With null values the earlier floats stay, but the
    // count and result still take effect.
    s_readBackCount = count < 64 ? count : 64;
    if (values && s_readBackCount)
        memcpy(s_readBack, values, s_readBackCount * sizeof(float));
    s_readBackResult = result;
}

// The result every CreateTexture returns from now on (0: success).
ORQ_EXPORT void ORQ_CALL rec_SetTextureResult(i32 result) { s_textureResult = result; }

ORQ_EXPORT void ORQ_CALL rec_SetOpenResult(i32 result) { s_openResult = result; }

ORQ_EXPORT RenderDriver *ORQ_CALL rec_Driver(void) { return &s_driver; }
