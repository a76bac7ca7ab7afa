// Texture streams: animated textures whose frames come from a registered
// image-format reader. A stream whose frames fit the renderer as they are is
// uploaded up front, one driver texture per frame, and only its frame clock
// runs; otherwise one driver texture shows it and is updated in place from
// the open reader every frame.
#include "texture_internal.h"

#include "system_context.h"

#include <string.h>

namespace {

void freeBlock(void *p)
{
    if (p)
        g_sys.memory->Free(p);
}

// Palette (for 8 bits or fewer) and pixel buffers of the stream's image.
bool allocateFrameBuffers(TextureStream *s)
{
    if (s->image.bitsPerPixel <= 8)
        s->image.palette = (u8 *)g_sys.memory->Alloc(768);
    // An image of size 0 gets no pixel buffer and returns false; texStream_Open then reads and
    // uploads no frame.
    s->image.pixels = s->image.size ? (u8 *)g_sys.memory->Alloc(s->image.size) : nullptr;
    return s->image.pixels != nullptr;
}

} // namespace

TextureStream *texStream_Open(const char *path, Material *m, TextureRecord *record, u32 flags)
{
    flags &= ~(u32)TEX_MIPMAP;
    ImageFormatEntry *format = imgfmt_Find(path);
    RenderDriver *d = texture_Driver();
    if (!format || !d)
        return nullptr;
    TextureStream *s = (TextureStream *)g_sys.memory->Alloc(sizeof(TextureStream));
    if (!s)
        return nullptr;
    memset(s, 0, sizeof *s);
    s->format = format;
    s->source = format->Open(path);
    // A path the reader cannot open still yields a stream, not null. Its source, frames and
    // frameCount are zero, so texStream_Tick just runs the clock and texStream_Free frees nothing
    // but the block itself.
    if (!s->source)
        return s;
    format->Seek(s->source, 0);
    format->GetInfo(s->source, &s->image);
    s->image.pixels = nullptr;
    s->image.palette = nullptr;
    s->frameTime = format->GetFrameTime(s->source);

    u32 w, h;
    const u32 keep = m ? (m->options & MATERIAL_OPT_KEEP_SIZE) : 0;
    // Up-front upload needs both a driver without the non-power-of-two cap and a nonzero result
    // from texture_FitSize. With the cap, a stream of whatever size is updated in place.
    if (!(d->caps & RENDER_CAP_NON_POWER_OF_TWO) && texture_FitSize(&s->image, keep, 1, &w, &h)) {
        const bool buffers = allocateFrameBuffers(s);
        s->frameCount = format->GetFrameCount(s->source);
        s->frames = s->frameCount ? (TextureFrame *)g_sys.memory->Alloc(s->frameCount * sizeof(TextureFrame)) : nullptr;
        for (u32 i = 0; buffers && s->frames && i < s->frameCount; i++) {
            TextureFrame &frame = s->frames[i];
            memset(&frame, 0, sizeof frame);
            // A frame that fails to read keeps its zeroed entry, and texStream_Free skips handle
            // 0. If it is frame 0, the caller's record stays as it came in.
            if (format->ReadFrame(s->source, &s->image, 0, 1) == -1)
                continue;
            TextureRecord fr = {0, 0, 0};
            texture_Upload(m, &fr, &s->image, flags);
            frame.width = fr.width;
            frame.height = fr.height;
            frame.handle = fr.handle;
            if (i == 0) {
                s->record = fr;
                *record = fr;
            }
        }
        img_Free(&s->image, -1);
        format->Close(s->source);
        // A null source marks the stream as preloaded: texStream_Tick and texStream_Free both
        // choose their branch by it.
        s->source = nullptr;
    } else {
        const bool buffers = allocateFrameBuffers(s);
        s->frameCount = format->GetFrameCount(s->source);
        if (buffers && format->ReadFrame(s->source, &s->image, 0, 1) != -1)
            texture_Upload(m, record, &s->image, flags | TEX_KEEP_SIZE);
        s->record = *record;
    }
    RenderState *rs = g_sys.render;
    s->lastTime = rs ? rs->time : 0;
    s->frameIndex = 0;
    return s;
}

i32 texStream_Tick(TextureStream *s, u32 time)
{
    if (!s)
        return -1;
    if (s->source) {
        RenderDriver *d = texture_Driver();
        if (s->image.pixels && s->format->ReadFrame(s->source, &s->image, time, 3) != -1 && d && d->UpdateTexture &&
            s->record.handle)
            d->UpdateTexture(&s->record, &s->image);
        return 0;
    }
    // Time 0 forces a step. With lastTime 1000 and frameTime 40, 1039 returns -1 and 1040 steps. A
    // late call at 1100 still moves one frame, and the next is due at 1140, because lastTime takes
    // the call's time.
    if (time != 0 && time < s->lastTime + s->frameTime)
        return -1;
    s->frameIndex++;
    if (s->frameIndex >= s->frameCount)
        s->frameIndex = 0;
    s->lastTime = time;
    return -2;
}

void texStream_Free(TextureStream *s)
{
    if (!s)
        return;
    RenderDriver *d = texture_Driver();
    // In a preloaded stream s->record repeats the handle of frame 0, so the frame list alone is
    // released here; releasing the record as well would release that texture twice.
    if (!s->source) {
        for (u32 i = 0; s->frames && i < s->frameCount; i++) {
            TextureRecord fr = {(u16)s->frames[i].width, (u16)s->frames[i].height, s->frames[i].handle};
            if (fr.handle && d && d->ReleaseTexture)
                d->ReleaseTexture(&fr);
        }
        freeBlock(s->frames);
    } else {
        if (s->record.handle && d && d->ReleaseTexture)
            d->ReleaseTexture(&s->record);
        img_Free(&s->image, -1);
        s->format->Close(s->source);
    }
    g_sys.memory->Free(s);
}
