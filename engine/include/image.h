// Images in main memory: the Image record shared by the host and every
// renderer plug-in, the load flags, the image codec registry and its BMP, PNG
// and JPEG codecs, the image operations (resampling, quarter turns,
// rectangle copies, procedural fills), the display adaptations, the screen
// grab and screenshots, and the small pointer list of the shadow builder.
// The pixel-run converters are in pixel.h.
#ifndef ORQ_IMAGE_H
#define ORQ_IMAGE_H

#include "file_system.h"
#include "orq_types.h"
#include "pixel.h"

// One picture in memory. The renderer drivers read this record, so the
// fields, their order and their 32-bit widths (on the target) are fixed.
struct Image {
    u32 width;        // pixels per row
    u32 height;       // rows
    u8 *pixels;       // rows top first, bytesPerRow each, back to back; owned
    u8 *palette;      // 768 bytes, 256 x R, G, B; null when absent; owned
    i32 bitsPerPixel; // 8, 15, 16, 24, 32, 64; format 8: bits of all float components
    u32 size;         // bytes of the pixel block: bitsPerPixel * width * height / 8
    u32 bytesPerRow;  // bitsPerPixel * width / 8
    u32 mipLevels;    // levels stored one after another in pixels; 0 = top level only
    u32 format;       // 0 ordinary pixels, 8 float components; others: texture code
    f32 gamma;        // file gamma (PNG gAMA), else 0
};

ORQ_CHECK_OFFSET(Image, width, 0);
ORQ_CHECK_OFFSET(Image, height, 4);
ORQ_CHECK_OFFSET(Image, pixels, 8);
ORQ_CHECK_OFFSET(Image, palette, 12);
ORQ_CHECK_OFFSET(Image, bitsPerPixel, 16);
ORQ_CHECK_OFFSET(Image, size, 20);
ORQ_CHECK_OFFSET(Image, bytesPerRow, 24);
ORQ_CHECK_OFFSET(Image, mipLevels, 28);
ORQ_CHECK_OFFSET(Image, format, 32);
ORQ_CHECK_OFFSET(Image, gamma, 36);
ORQ_CHECK_SIZE(Image, 40);

// Image format codes the image code itself produces.
enum ImageFormat : u32 {
    IMG_FORMAT_PIXELS = 0, // described by bitsPerPixel alone
    IMG_FORMAT_FLOAT = 8,  // 32-bit float components
};

// Flags of img_Load, passed unchanged to the codec's load operation.
enum ImageLoadFlags : u32 {
    IMG_LOAD_PIXELS = 0x0001,      // decode the pixels (without it: header and palette only)
    IMG_LOAD_TEXTURE = 0x0002,     // passed by texture loading with 0x0004; read by nobody here
    IMG_LOAD_TO8 = 0x0004,         // convert to 8 bits per pixel
    IMG_LOAD_DISPLAY = 0x0010,     // convert to the display's depth and layout
    IMG_LOAD_PREMULTIPLY = 0x0020, // 32-bit only: colour * alpha >> 8, then alpha 0
    IMG_LOAD_GREY = 0x0040,        // convert to grey
    IMG_LOAD_TO32 = 0x0080,        // convert to 32 bits per pixel
    IMG_LOAD_ALPHAMAP = 0x0100,    // 8-bit image becomes white with alpha = the byte
    IMG_LOAD_TARGET = 0x0400,      // internal: a target depth is set
    IMG_LOAD_GREYMAP = 0x0800,     // below 32 bits: 8-bit grey instead of an alpha map
    IMG_LOAD_NOPALETTE = 0x1000,   // PNG: no image palette, paletted files expanded to RGB
};

// Codec operations. load decodes an open file of the current file system
// into the record's header fields and palette and returns the pixel block
// (SystemContext.memory), or null. save writes a new file on the disk file
// system and returns 0 on success.
typedef u8 *(ORQ_CALL *ImageLoadFn)(FileHandle handle, Image *image, u32 flags);
typedef i32(ORQ_CALL *ImageSaveFn)(const char *name, const Image *image);

// One entry of the codec registry (32 entries; the first free one, whose ext
// begins with 0, ends the table).
struct ImageCodec {
    char ext[4]; // extension without the dot, no terminator when 4 long
    ImageLoadFn load;
    ImageSaveFn save;
    char name[32]; // display name
};

// One entry of the table of animated-image readers. Nothing in the system
// registers one; the texture code's stream path uses them when an embedding
// does.
struct ImageFormatEntry {
    char ext[4];
    void *(ORQ_CALL *Open)(const char *path); // handle or null
    void(ORQ_CALL *Close)(void *handle);
    void(ORQ_CALL *GetInfo)(void *handle, Image *image); // header of the stream
    void(ORQ_CALL *Unused)(void);                        // never called
    u16(ORQ_CALL *GetFrameCount)(void *handle);
    u32(ORQ_CALL *GetFrameTime)(void *handle);                                // milliseconds
    i32(ORQ_CALL *ReadFrame)(void *handle, Image *image, u32 time, i32 mode); // -1 on failure
    void(ORQ_CALL *Seek)(void *handle, u32 position);
    u8 reserved[32]; // read by nobody
};

ORQ_CHECK_SIZE(ImageCodec, 44);
ORQ_CHECK_SIZE(ImageFormatEntry, 68);

#define IMG_CODEC_SLOTS 32

// The largest image a codec decodes, checked from the file's header before
// anything is allocated: at most 16384 pixels a side (the largest texture
// the renderers take) and a decoded pixel block of at most 256 MB (an
// 8192 x 8192 image of 32 bits), well inside the 2 GB address space of the
// 32-bit program. The JPEG library's own buffers get the same budget.
#define IMG_MAX_SIDE 16384u
#define IMG_MAX_BYTES (256u << 20)

// Whether a width x height image of bytesPerPixel bytes fits the limits
// above; when not, logs one line naming the codec, the file being loaded
// and the sizes, and returns false.
bool img_CheckSize(const char *codec, u32 width, u32 height, u32 bytesPerPixel);

// Logs one line "<codec>: <file>: <reason>" for a file a codec refuses,
// naming the file img_Load is reading (or "stream" when a codec is called
// on a handle of its own).
void img_LogRefusal(const char *codec, const char *format, ...);

// The name of the file img_Load is decoding, "stream" outside img_Load.
const char *img_LoadingName(void);

// Loads an image through the codec of the name's extension from the current
// file system: 0 success, -1 no name or the file cannot be opened, -2 no
// codec, -3 the codec returned no pixels. The record is zeroed first unless
// the name is null; after -3 a palette the codec made may remain.
i32 img_Load(Image *image, const char *name, u32 flags);

// Brings a decoded image to the depth and layout the flags ask for (the
// conversion img_Load runs for flags >= 4 on format-0 images). name is unused.
void img_ConvertLoaded(Image *image, const char *name, u32 flags);

// Frees pixels and palette for parts -1, otherwise pixels for bit 0x1 and the
// palette for bit 0x2 (SystemContext.memory); freed pointers become null.
void img_Free(Image *image, i32 parts);

// Registry. codec_Register: 1 when stored, 0 when all 32 entries are taken.
i32 codec_Register(const char *ext, ImageLoadFn load, ImageSaveFn save, const char *name);
ImageCodec *codec_Find(const char *fileName); // by the text after the last '.'
ImageCodec *codec_Get(i32 index);             // null outside 0..31 or for a free entry
ImageFormatEntry *imgfmt_Find(const char *fileName);
ImageFormatEntry *imgfmt_Get(i32 index);
// Stores a copy of an animated-image reader (an embedding's): 1 when
// stored, 0 when all 32 entries are taken or the entry has no extension.
i32 imgfmt_Register(const ImageFormatEntry *entry);
// Removes the reader of the extension (at most 4 characters).
void imgfmt_Unregister(const char *ext);

// The codecs, registered at start-up in this order: JPEG, PNG, BMP.
// img_RegisterCodecs registers those of the three not registered yet.
void img_RegisterCodecs(void);
void imgjpg_Register(void);
void imgpng_Register(void);
void imgbmp_Register(void);
u8 *ORQ_CALL imgbmp_Load(FileHandle handle, Image *image, u32 flags);
u8 *ORQ_CALL imgpng_Load(FileHandle handle, Image *image, u32 flags);
u8 *ORQ_CALL imgjpg_Load(FileHandle handle, Image *image, u32 flags);
// Writers: 0 on success. BMP and JPEG give -1 on any failure; PNG gives -1
// (no write structure), -2 (no info structure) or -3 (error while writing).
i32 ORQ_CALL imgbmp_Save(const char *name, const Image *image);
i32 ORQ_CALL imgpng_Save(const char *name, const Image *image);
i32 ORQ_CALL imgjpg_Save(const char *name, const Image *image);

// The display's pixel layout and depth as the image code sees them; the
// fixed layout and depth 0 while there is no display state.
const PixelLayout *img_DisplayLayout(void);
u32 img_DisplayBitsPerPixel(void);

// In-place adaptations to and from the display's layout.
void img_SwapRB32ForDisplay(void *pixels, u32 n); // only when the display's redShift != 0
void img_SwapRB24ForDisplay(void *pixels, u32 n);
void img_555ToDisplay16(u16 *words, u32 n); // 5-5-5 words (red low) into the display layout
void img_DisplayTo555(u16 *words, u32 n);   // display words to red 10-14, green 5-9, blue 0-4

// Resampling to dst's width and height; dst's pixels are used when given,
// else allocated (SystemContext.memory). dst gets src's bitsPerPixel; its
// size and bytesPerRow are left alone.
void img_ResizeNearest(const Image *src, Image *dst);
void img_Resize(const Image *src, Image *dst); // bilinear, edges wrap around

// Quarter turns of a square image (byte widths 1, 2, 3, 4, 12); src and dst
// may be the same record.
void img_RotateLeft(Image *src, Image *dst);
void img_RotateRight(Image *src, Image *dst);

// Copies the rectangle of dst's size at (x, y) of src into dst (dst's pixels
// allocated with dst's size when null). The rectangle is clipped to src.
void img_CopyRect(const Image *src, Image *dst, u32 x, u32 y);

// Fills an 8-, 24- or 32-bit image (or 32-bit format 8: one float) from a
// colour function of the texel's position uv in 0..1.
typedef void(ORQ_CALL *ImageFilterFn)(float colour[4], const float uv[2], const float texel[2], void *user);
void img_Filter(Image *image, ImageFilterFn callback, void *user);

// Fills the record from the display and asks the display driver to copy the
// visible surface into it as 24-bit pixels (the driver may set the depth it
// delivers). The block, from SystemContext.heap, holds at least 3 bytes per
// pixel whatever the display's depth. Returns the driver's answer; -1 and no
// pixels when there is no driver or no block.
i32 img_GrabScreen(Image *image);

// Writes the screen to "<desktop>/<prefix>NNNN.bmp" with the first free
// number 0000..0998: 0 when a file was written, 1 otherwise.
i32 img_Screenshot(const char *prefix);

// A doubly linked list of pointers whose 12-byte nodes come from
// SystemContext.heap; the list does not own the data.
struct PointerNode {
    void *data;
    PointerNode *next;
    PointerNode *previous;
};

struct PointerList {
    PointerNode *first;
    PointerNode *last;
    u32 count;
};

ORQ_CHECK_SIZE(PointerNode, 12);
ORQ_CHECK_SIZE(PointerList, 12);

PointerNode *list_Append(PointerList *list, void *data); // null on allocation failure
void list_Free(PointerList *list);                       // frees the nodes, not the data

#endif
