// Textures of the 3D core: turning a texture name into a driver texture in
// a material's slot (file search, decoding, fitting, normal maps, cube maps
// from a cross, compression), sharing driver textures by key through the
// resource cache, render targets, textures from images in memory, texture
// streams (animated textures read by a registered image-format reader) and
// the generated lookup textures of the shader scripts.
#ifndef ORQ_TEXTURE_H
#define ORQ_TEXTURE_H

#include "image.h"
#include "material.h"
#include "render_state.h"

// The report codes handed to the engine callback beside the name.
enum TextureReport : i32 {
    TEX_REPORT_NO_READER = 2,     // the file's extension has no reader
    TEX_REPORT_NOT_FOUND = 4,     // no cache entry and no file
    TEX_REPORT_NAME_TOO_LONG = 5, // the name does not fit the path buffer
};

// The level of the texture reports: engineCallback(3, name, TextureReport, 0).
#define TEXTURE_REPORT_LEVEL 3

// Length of the two static text buffers (path and report), terminator included.
#define TEXTURE_TEXT_BUFFER 256

// One frame of a stream whose frames were all uploaded up front.
struct TextureFrame {
    u32 width;
    u32 height;
    u32 handle; // driver texture
};

// An animated texture (one zero-filled allocation).
struct TextureStream {
    Image image;              // the current frame as the reader decoded it
    TextureRecord record;     // the driver texture that shows the stream
    void *source;             // open reader handle; null when uploaded up front or unopened
    ImageFormatEntry *format; // the reader
    TextureFrame *frames;     // per frame when uploaded up front, else null
    u16 frameCount;
    u32 frameIndex; // 0 .. frameCount - 1
    u32 frameTime;  // ms per frame
    u32 lastTime;   // render-state time of the last frame change
};

// ---- slot loaders ----

// Loads or shares the named texture into record; 0, or the non-zero result
// of a failed decode or upload. Failures are reported through the engine
// callback and leave the material drawable without textures.
i32 material_LoadTextureSlot(Material *m, const char *name, TextureRecord *record, u32 flags);
// material_LoadTextureSlot into slot flags & 7.
i32 material_LoadTexture(Material *m, const char *name, u32 flags);
// A null-terminated list of names into slots 1, 2, ...; the sum of the
// results; 1 for a null list.
i32 material_LoadTextures(Material *m, const char **names, u32 flags);
// The material's own names when its texture count is non-zero, else 1.
i32 material_LoadOwnTextures(Material *m);
// A cube map from one cross-shaped image (3 x 4 cells) into slot flags & 7;
// 0, or -1 when the image did not load or the cube map could not be made.
i32 texture_LoadCubeMap(Material *m, const char *name, u32 flags);
// An image in memory into slot flags & 7, shared under key (0: a fresh key).
i32 texture_CreateFromImage(Material *m, const Image *image, u32 key, u32 flags);
// A render-target texture of the size in slot flags & 7; the driver's result.
i32 texture_CreateRenderTarget(Material *m, u32 width, u32 height, u32 flags);

// ---- lower-level operations ----

// The file of a texture name below the search list, in the static path
// buffer, or null (also for a name too long for the buffer).
const char *texture_FindFile(const char *name, const char *searchList);
// Decodes the file and uploads it into record.
i32 texture_LoadFile(const char *path, TextureRecord *record, u32 flags, Material *m);
// Fits, converts and uploads an image into record; 0 or the driver's result.
i32 texture_Upload(Material *m, TextureRecord *record, const Image *image, u32 flags);
// The size the renderer takes for the image; 1 when it equals the image's.
i32 texture_FitSize(const Image *image, u32 keepSize, u32 options, u32 *width, u32 *height);
// A 32-bit normal map from an 8-bit height map (out gets a new pixel block).
void img_HeightToNormalMap(Image *out, const Image *heights, float strength, float alphaExponent);
// Builds a cube map from a cross into slot flags & 7; 0, or -1 when the
// cross has no pixels or the cube map cannot be created.
i32 texture_CubeFromCross(Material *m, const Image *cross, u32 flags);
// Makes record share the cached texture of the key; the entry, or null.
ResourceEntry *texture_ShareCached(u32 key, TextureRecord *record);
// Enters a driver texture in the cache (nothing for 0); the entry, or null.
ResourceEntry *texture_CacheInsert(u32 driverTexture, u32 key);
// Drops one reference of the record's cached texture: -1 no texture or not
// cached, 0 released, else the references left.
i32 texture_Release(TextureRecord *record);
// The static report buffer holding a copy of name (at most 255 characters).
const char *texture_NameBuffer(const char *name);
// The key of a texture name (with flag 0x2000 continued over "_NORMAL_MAP").
u32 texture_Key(const char *name, u32 flags);

// ---- streams ----

TextureStream *texStream_Open(const char *path, Material *m, TextureRecord *record, u32 flags);
// With a source: reads the frame due and updates the texture (0). Without:
// -1 when no frame is due, -2 when frameIndex moved on.
i32 texStream_Tick(TextureStream *stream, u32 time);
// Releases the stream's driver textures, pixels and reader, then the stream.
void texStream_Free(TextureStream *stream);

// ---- generated lookup textures ----

i32 proc_CubeNormalizer(Material *m, u32 width, u32 height, u32 flags);
i32 proc_NHxK(Material *m, u32 width, u32 height, u32 flags);
i32 proc_NHHH(Material *m, u32 width, u32 height, float exponent, u32 flags);
i32 proc_Power(Material *m, u32 width, float exponent, u32 flags);
i32 proc_SinTan(Material *m, u32 width, u32 height, u32 flags);
// The direction through point (s, t) in -1..1 of a cube face, normalised.
void proc_CubeDirection(i32 face, float s, float t, float out[4]);

#endif
