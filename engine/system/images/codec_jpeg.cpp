// The JPEG codec over the IJG interface (libjpeg-turbo, version 62). The
// library reads and writes through a data source and destination of our own
// over engine file handles, using the file-system operations recorded when
// the codec is registered; library errors return to the codec's recovery
// point and library messages go to the log.
#include "image.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>
#include <jerror.h>

#include "memory_interface.h"
#include "orq_log.h"
#include "system_context.h"

// Bytes the data source and destination move per file-system call.
static const u32 k_jpgBufferSize = 65536;

// The file and memory operations the codec uses, recorded once at
// registration: read, tell and close of the file system current then, write
// of the disk file system, and the heap's allocate and free. Ten words.
struct JpegCallbacks {
    void *reserved0;
    u32(ORQ_CALL *read)(void *buffer, u32 size, u32 count, FileHandle h);
    u32(ORQ_CALL *write)(const void *buffer, u32 size, u32 count, FileHandle h);
    void *reserved3;
    u32(ORQ_CALL *tell)(FileHandle h);
    i32(ORQ_CALL *close)(FileHandle h);
    void *reserved6;
    void *reserved7;
    void *(ORQ_CALL *alloc)(u32 size);
    void(ORQ_CALL *free)(void *p);
};

ORQ_CHECK_SIZE(JpegCallbacks, 40);

static JpegCallbacks s_jpegCallbacks;

// Fills the record from the current file systems and heap.
static void imgjpg_Record(void)
{
    memset(&s_jpegCallbacks, 0, sizeof s_jpegCallbacks);
    s_jpegCallbacks.read = g_sys.fileSystem->Read;
    s_jpegCallbacks.write = g_sys.diskFileSystem->Write;
    s_jpegCallbacks.tell = g_sys.fileSystem->Tell;
    s_jpegCallbacks.close = g_sys.fileSystem->Close;
    s_jpegCallbacks.alloc = g_sys.heap->Alloc;
    s_jpegCallbacks.free = g_sys.heap->Free;
}

// The record, filled on first use when the codec was never registered.
static const JpegCallbacks *imgjpg_Callbacks(void)
{
    if (!s_jpegCallbacks.read)
        imgjpg_Record();
    return &s_jpegCallbacks;
}

void imgjpg_Register(void)
{
    imgjpg_Record();
    codec_Register("jpg", imgjpg_Load, imgjpg_Save, "JPEG");
}

// --- errors -------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
    const char *file; // named in the log lines
    bool endedEarly;  // the entropy data ended before the image did
};

// Formats the library's message and leaves the library call for the
// codec's recovery point; never returns to the library.
static void imgjpg_ErrorExit(j_common_ptr cinfo)
{
    JpegError *err = (JpegError *)cinfo->err;
    err->pub.format_message(cinfo, err->message);
    sys_Log("JPEG: %s: %s", err->file, err->message);
    longjmp(err->recovery, 1);
}

// Library warnings and trace messages become log lines.
static void imgjpg_OutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    sys_Log("JPEG: %s: %s", ((JpegError *)cinfo->err)->file, text);
}

// The library's filter of messages (the first warning and the traces its
// level asks for are output), except that data ending early is only noted:
// the library then makes up the missing rows, and the decoder refuses the
// file with a line of its own.
static void imgjpg_EmitMessage(j_common_ptr cinfo, int level)
{
    JpegError *err = (JpegError *)cinfo->err;
    if (level < 0) {
        if (err->pub.msg_code == JWRN_HIT_MARKER || err->pub.msg_code == JWRN_JPEG_EOF) {
            err->endedEarly = true;
            err->pub.num_warnings++;
            return;
        }
        if (err->pub.num_warnings == 0 || err->pub.trace_level >= 3)
            err->pub.output_message(cinfo);
        err->pub.num_warnings++;
    } else if (err->pub.trace_level >= level) {
        err->pub.output_message(cinfo);
    }
}

static jpeg_error_mgr *imgjpg_Errors(JpegError *err, const char *file)
{
    memset(err, 0, sizeof *err);
    jpeg_std_error(&err->pub);
    err->pub.error_exit = imgjpg_ErrorExit;
    err->pub.output_message = imgjpg_OutputMessage;
    err->pub.emit_message = imgjpg_EmitMessage;
    err->file = file;
    return &err->pub;
}

// --- data source over an engine handle ------------------------------------

struct JpegSource {
    jpeg_source_mgr pub;
    FileHandle handle;
    JOCTET *buffer;
};

static void imgjpg_InitSource(j_decompress_ptr) {}

// Refills the buffer from the file. The end of the file before the end of
// the image is an error: a truncated file does not load.
static boolean imgjpg_FillInput(j_decompress_ptr cinfo)
{
    JpegSource *src = (JpegSource *)cinfo->src;
    u32 got = imgjpg_Callbacks()->read(src->buffer, 1, k_jpgBufferSize, src->handle);
    if (got == 0)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

static void imgjpg_SkipInput(j_decompress_ptr cinfo, long count)
{
    JpegSource *src = (JpegSource *)cinfo->src;
    if (count <= 0)
        return;
    while ((size_t)count > src->pub.bytes_in_buffer) {
        count -= (long)src->pub.bytes_in_buffer;
        imgjpg_FillInput(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= (size_t)count;
}

static void imgjpg_TermSource(j_decompress_ptr) {}

static void imgjpg_SetSource(j_decompress_ptr cinfo, JpegSource *src, FileHandle h)
{
    memset(src, 0, sizeof *src);
    src->handle = h;
    src->buffer = (JOCTET *)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, k_jpgBufferSize);
    src->pub.init_source = imgjpg_InitSource;
    src->pub.fill_input_buffer = imgjpg_FillInput;
    src->pub.skip_input_data = imgjpg_SkipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = imgjpg_TermSource;
    cinfo->src = &src->pub;
}

// --- reading --------------------------------------------------------------

// What the decoder fills in for the caller.
struct JpegLoad {
    FileHandle handle;
    Image *image;
    u32 flags;
    u8 *pixels; // the block, null without IMG_LOAD_PIXELS
};

// Reads the header and checks its size against the image limit, then
// decodes the pixels into a block of the output's size (quantised to at
// most 256 colours with IMG_LOAD_TO8), the palette of one-component output
// and the header fields in one pass over the file. A file whose data ends
// before its last row is refused rather than completed with made-up rows.
static bool imgjpg_Decode(JpegLoad *load)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    JpegSource src;
    memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = imgjpg_Errors(&err, img_LoadingName());
    if (setjmp(err.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The library's own buffers (whole-image coefficients of progressive
    // files) get the image budget; beyond it the library fails, as it has
    // no backing store.
    cinfo.mem->max_memory_to_use = (long)IMG_MAX_BYTES;
    imgjpg_SetSource(&cinfo, &src, load->handle);
    jpeg_read_header(&cinfo, TRUE);
    // The unquantised output (the most the decoder can write) against the
    // limit, worked out without starting the decoder.
    jpeg_calc_output_dimensions(&cinfo);
    if (!img_CheckSize("JPEG", cinfo.output_width, cinfo.output_height, (u32)cinfo.output_components)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (load->flags & IMG_LOAD_TO8) {
        cinfo.quantize_colors = TRUE;
        cinfo.two_pass_quantize = TRUE;
    }
    jpeg_start_decompress(&cinfo);
    const u32 components = (u32)cinfo.output_components;
    const u32 rowBytes = components * cinfo.output_width;
    if (load->flags & IMG_LOAD_PIXELS) {
        load->pixels = (u8 *)g_sys.memory->Alloc(rowBytes * cinfo.output_height);
        if (!load->pixels) {
            img_LogRefusal("JPEG", "no memory for %u x %u pixels", cinfo.output_width, cinfo.output_height);
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE, (JDIMENSION)rowBytes, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        // With a block the rows are decoded straight into it.
        JSAMPROW target = load->pixels ? load->pixels + (size_t)cinfo.output_scanline * rowBytes : line[0];
        jpeg_read_scanlines(&cinfo, &target, 1);
    }

    Image *image = load->image;
    if (components == 1) {
        if (!image->palette)
            image->palette = (u8 *)g_sys.memory->Alloc(768);
        if (image->palette) {
            if (cinfo.colormap) {
                const int rows = cinfo.out_color_components;
                for (int i = 0; i < cinfo.actual_number_of_colors && i < 256; i++) {
                    image->palette[i * 3] = cinfo.colormap[0][i];
                    image->palette[i * 3 + 1] = cinfo.colormap[rows > 1 ? 1 : 0][i];
                    image->palette[i * 3 + 2] = cinfo.colormap[rows > 2 ? 2 : 0][i];
                }
            } else {
                img_GreyPalette(image->palette, 256);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    if (err.endedEarly) {
        img_LogRefusal("JPEG", "the data ends before the last of its %u rows; refused", cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    image->bitsPerPixel = (i32)(components * 8);
    image->width = cinfo.output_width;
    image->height = cinfo.output_height;
    image->bytesPerRow = (u32)((u64)image->bitsPerPixel * image->width / 8);
    image->size = (u32)((u64)image->bitsPerPixel * image->width * image->height / 8);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

u8 *ORQ_CALL imgjpg_Load(FileHandle h, Image *image, u32 flags)
{
    JpegLoad load;
    memset(&load, 0, sizeof load);
    load.handle = h;
    load.image = image;
    load.flags = flags;
    if (!imgjpg_Decode(&load)) {
        if (load.pixels)
            g_sys.memory->Free(load.pixels);
        return nullptr;
    }
    return load.pixels;
}

// --- writing --------------------------------------------------------------

struct JpegDestination {
    jpeg_destination_mgr pub;
    FileHandle handle;
    JOCTET *buffer;
};

static void imgjpg_InitDestination(j_compress_ptr cinfo)
{
    JpegDestination *dst = (JpegDestination *)cinfo->dest;
    dst->pub.next_output_byte = dst->buffer;
    dst->pub.free_in_buffer = k_jpgBufferSize;
}

static boolean imgjpg_EmptyOutput(j_compress_ptr cinfo)
{
    JpegDestination *dst = (JpegDestination *)cinfo->dest;
    if (imgjpg_Callbacks()->write(dst->buffer, 1, k_jpgBufferSize, dst->handle) != k_jpgBufferSize)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    dst->pub.next_output_byte = dst->buffer;
    dst->pub.free_in_buffer = k_jpgBufferSize;
    return TRUE;
}

static void imgjpg_TermDestination(j_compress_ptr cinfo)
{
    JpegDestination *dst = (JpegDestination *)cinfo->dest;
    u32 left = k_jpgBufferSize - (u32)dst->pub.free_in_buffer;
    if (left && imgjpg_Callbacks()->write(dst->buffer, 1, left, dst->handle) != left)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Compresses the 24-bit image into the open file; false after a library error.
static bool imgjpg_Compress(FileHandle h, const Image *image, const char *name)
{
    jpeg_compress_struct cinfo;
    JpegError err;
    JpegDestination dst;
    memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = imgjpg_Errors(&err, name);
    if (setjmp(err.recovery)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    memset(&dst, 0, sizeof dst);
    dst.handle = h;
    dst.buffer = (JOCTET *)(*cinfo.mem->alloc_small)((j_common_ptr)&cinfo, JPOOL_PERMANENT, k_jpgBufferSize);
    dst.pub.init_destination = imgjpg_InitDestination;
    dst.pub.empty_output_buffer = imgjpg_EmptyOutput;
    dst.pub.term_destination = imgjpg_TermDestination;
    cinfo.dest = &dst.pub;

    cinfo.image_width = image->width;
    cinfo.image_height = image->height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.arith_code = FALSE;
    cinfo.optimize_coding = TRUE;
    cinfo.CCIR601_sampling = FALSE;
    cinfo.smoothing_factor = 0;
    cinfo.data_precision = 8;
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_default_colorspace(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = (JSAMPROW)(image->pixels + (size_t)cinfo.next_scanline * image->width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

i32 ORQ_CALL imgjpg_Save(const char *name, const Image *image)
{
    // The writer takes 3 bytes per pixel (R, G, B) and nothing else.
    if (!name || !image || !image->pixels || image->bitsPerPixel != 24 || image->width == 0 || image->height == 0 ||
        image->width > JPEG_MAX_DIMENSION || image->height > JPEG_MAX_DIMENSION)
        return -1;
    FileSystemDriver *disk = g_sys.diskFileSystem;
    FileHandle h = disk->Open(name, "wb");
    if (!h)
        return -1;
    bool ok = imgjpg_Compress(h, image, name);
    if (ok && disk->Flush && disk->Flush(h) != 0)
        ok = false;
    disk->Close(h);
    return ok ? 0 : -1;
}
