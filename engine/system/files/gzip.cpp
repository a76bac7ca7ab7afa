// Gzip streams (RFC 1952) over engine file handles, and the gzip file-system
// driver built on them.
#include "gzip.h"
#include "archive.h"
#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

// Inflates and deflates raw zlib data and handles the gzip header and trailer itself, with one
// stream object serving either reading or writing. Opening checks or writes the header. Reads then
// pull file data through an input buffer, while writes collect compressed output in another buffer
// that reaches the file when full or flushed. A negative error in the stream stops further reads,
// writes and seeks, and the running totals serve as the position. A written stream must be closed,
// because only closing adds the checksum and length. The driver functions at the end pass a stream
// pointer off as a file handle.
#define GZ_MAGIC1 0x1F
#define GZ_MAGIC2 0x8B
#define GZ_FLAG_HCRC 0x02
#define GZ_FLAG_EXTRA 0x04
#define GZ_FLAG_NAME 0x08
#define GZ_FLAG_COMMENT 0x10
#define GZ_FLAG_RESERVED 0xE0

// zlib asks for items times size, but the engine allocator takes a 32-bit count. The product is
// formed in 64 bits because 65536 x 65536 would otherwise wrap to 0 and yield a block far too
// small. zlib reports Z_NULL as a memory error.
voidpf gz_ZAlloc(voidpf, uInt items, uInt size)
{
    u64 bytes = (u64)items * size;
    if (bytes > 0xFFFFFFFFu)
        return Z_NULL;
    return g_sys.memory->Alloc((u32)bytes);
}

void gz_ZFree(voidpf, voidpf address) { g_sys.memory->Free(address); }

// Records an error and its text.
static void gz_Fail(GzStream *s, i32 error, const char *text)
{
    // The code is set before the text is copied, so the failure stands even if there is no memory
    // for the message. The old message is freed before text is read, so text must never be
    // s->message itself.
    s->error = error;
    if (s->message)
        g_sys.memory->Free(s->message);
    u32 len = (u32)strlen(text);
    s->message = (char *)g_sys.memory->Alloc(len + 1);
    if (s->message)
        memcpy(s->message, text, len + 1);
}

// The text still belongs to the stream: the next failure, a rewind or closing frees it.
const char *gz_GetMessage(const GzStream *s) { return s ? s->message : nullptr; }

// Until s->file is set, a failure leaves the handle open and owned by the caller. Once this
// returns a stream, gz_Destroy closes the file. A damaged gzip header does not fail the open; it
// leaves an error that makes the first gz_Read return -1.
GzStream *gz_Open(FileHandle file, const char *mode)
{
    if (!mode || !file)
        return nullptr;
    GzStream *s = (GzStream *)g_sys.memory->Alloc(sizeof(GzStream));
    if (!s)
        return nullptr;
    // Zeroed fields let gz_Destroy clean up from any point below, since it releases only what is
    // set.
    memset(s, 0, sizeof(*s));
    s->stream.zalloc = gz_ZAlloc;
    s->stream.zfree = gz_ZFree;
    s->stream.opaque = Z_NULL;
    s->crc = crc32(0, Z_NULL, 0);
    int level = Z_DEFAULT_COMPRESSION, strategy = Z_DEFAULT_STRATEGY;
    // Letters may come in any order and the last of a kind wins; others, such as 'b', are ignored.
    // "wb9f" writes at level 9 with the filtered strategy.
    for (const char *p = mode; *p; p++) {
        if (*p == 'r')
            s->mode = 'r';
        else if (*p == 'w' || *p == 'a')
            s->mode = 'w';
        else if (*p >= '0' && *p <= '9')
            level = *p - '0';
        else if (*p == 'f')
            strategy = Z_FILTERED;
        else if (*p == 'h')
            strategy = Z_HUFFMAN_ONLY;
    }
    if (!s->mode) {
        gz_Destroy(s);
        return nullptr;
    }
    if (s->mode == 'w') {
        s->driver = g_sys.diskFileSystem;
        // Negative window bits select raw deflate without zlib's own header and checksum, as the
        // gzip ones are written here. The result is tested together with the buffer, and
        // gz_Destroy undoes whichever succeeded.
        int err = deflateInit2(&s->stream, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
        s->outBuffer = (u8 *)g_sys.memory->Alloc(GZ_BUFFER_SIZE);
        if (err != Z_OK || !s->outBuffer) {
            gz_Destroy(s);
            return nullptr;
        }
        s->stream.next_out = s->outBuffer;
        s->stream.avail_out = GZ_BUFFER_SIZE;
        static const u8 header[10] = {GZ_MAGIC1, GZ_MAGIC2, Z_DEFLATED, 0, 0, 0, 0, 0, 0, 0};
        if (s->driver->Write(header, 1, 10, file) != 10) {
            gz_Destroy(s);
            return nullptr;
        }
        s->file = file;
        s->start = 10;
    } else {
        // The driver is remembered, so switching the current file system later does not affect an
        // open stream.
        s->driver = g_sys.fileSystem;
        s->inBuffer = (u8 *)g_sys.memory->Alloc(GZ_BUFFER_SIZE);
        if (!s->inBuffer) {
            gz_Destroy(s);
            return nullptr;
        }
        s->stream.next_in = s->inBuffer;
        if (inflateInit2(&s->stream, -MAX_WBITS) != Z_OK) {
            gz_Destroy(s);
            return nullptr;
        }
        // Must come before the header check, which reads through s->file.
        s->file = file;
        gz_CheckHeader(s, 1);
        // Position of the first byte after the header, not counting what was read ahead. If a
        // 1000-byte file was buffered whole and its header took 10 bytes, this is 1000 - 990 = 10.
        // For plain data opened at the front of a file it is 0.
        s->start = (i32)(s->driver->Tell(file) - s->stream.avail_in);
    }
    return s;
}

// The next compressed byte, refilling the input buffer; -1 at the end.
i32 gz_GetByte(GzStream *s)
{
    if (s->endOfInput)
        return -1;
    if (s->stream.avail_in == 0) {
        u32 n = s->driver->Read(s->inBuffer, 1, GZ_BUFFER_SIZE, s->file);
        if (n == 0) {
            // Set only when a byte was wanted and none came, so input that ends exactly with the
            // buffer is not yet marked as ended.
            s->endOfInput = 1;
            return -1;
        }
        s->stream.avail_in = n;
        s->stream.next_in = s->inBuffer;
    }
    s->stream.avail_in--;
    return *s->stream.next_in++;
}

// Reads a member header. At the first member, input that is not gzip data
// makes the stream transparent; after a member, it ends the stream (the
// error stays "stream end").
void gz_CheckHeader(GzStream *s, i32 firstMember)
{
    u32 len = s->stream.avail_in;
    if (len < 2) {
        // Both magic bytes must lie side by side, so a single leftover byte moves to the front of
        // the buffer and the file is read in behind it.
        if (len)
            s->inBuffer[0] = s->stream.next_in[0];
        u32 n = s->endOfInput ? 0 : s->driver->Read(s->inBuffer + len, 1, GZ_BUFFER_SIZE - len, s->file);
        if (n == 0)
            s->endOfInput = 1;
        len += n;
        s->stream.avail_in = len;
        s->stream.next_in = s->inBuffer;
        if (len < 2) {
            if (firstMember)
                s->transparent = 1;
            return;
        }
    }
    if (s->stream.next_in[0] != GZ_MAGIC1 || s->stream.next_in[1] != GZ_MAGIC2) {
        if (firstMember)
            s->transparent = 1;
        return;
    }
    // The magic is consumed only after both bytes match, so a transparent stream still delivers
    // its first two bytes.
    s->stream.avail_in -= 2;
    s->stream.next_in += 2;
    i32 method = gz_GetByte(s);
    i32 flags = gz_GetByte(s);
    // A missing method byte arrives as -1 and fails here too. Reserved flags could mean fields
    // this code cannot skip.
    if (method != Z_DEFLATED || flags < 0 || (flags & GZ_FLAG_RESERVED)) {
        gz_Fail(s, Z_DATA_ERROR, "gzip: unknown compression method or flags");
        return;
    }
    for (int i = 0; i < 6; i++) // time, extra flags, operating system
        gz_GetByte(s);
    if (flags & GZ_FLAG_EXTRA) {
        // Two-byte length, low byte first: 5 then 1 gives 261 bytes to skip. The optional fields
        // must be skipped in this order, which is their order in the header.
        i32 lo = gz_GetByte(s), hi = gz_GetByte(s);
        u32 extra = lo < 0 || hi < 0 ? 0 : (u32)lo | (u32)hi << 8;
        while (extra-- && gz_GetByte(s) >= 0) {
        }
    }
    // The name ends at a zero byte; the loop also stops on -1 at the end of input.
    if (flags & GZ_FLAG_NAME)
        for (i32 c; (c = gz_GetByte(s)) > 0;) {
        }
    if (flags & GZ_FLAG_COMMENT)
        for (i32 c; (c = gz_GetByte(s)) > 0;) {
        }
    if (flags & GZ_FLAG_HCRC)
        for (int i = 0; i < 2; i++)
            gz_GetByte(s);
    // The skips above ignore missing bytes, so one test here catches them all. Z_OK also tells
    // gz_Read that another member follows.
    if (s->endOfInput)
        gz_Fail(s, Z_DATA_ERROR, "gzip: header cut short");
    else
        s->error = Z_OK;
}

// Reads the low byte first: 78 56 34 12 in hex gives 0x12345678. A failure returns 0, which is
// also a valid value, so callers must look at s->error.
u32 gz_GetLong(GzStream *s)
{
    u32 x = 0;
    for (int i = 0; i < 4; i++) {
        i32 c = gz_GetByte(s);
        if (c < 0) {
            gz_Fail(s, Z_DATA_ERROR, "gzip: trailer cut short");
            return 0;
        }
        x |= (u32)c << (8 * i);
    }
    return x;
}

// Goes straight to the file, past the output buffer, so gz_Flush must have emptied that buffer
// first.
void gz_PutLong(GzStream *s, u32 value)
{
    for (int i = 0; i < 4; i++)
        if (s->driver->Putc((i32)((value >> (8 * i)) & 0xFF), s->file) != 1)
            s->error = Z_ERRNO;
}

// Copies buffered and then direct input of a transparent stream.
static i32 gz_ReadPlain(GzStream *s, u8 *buffer, u32 length)
{
    // Looking for the magic may have buffered the start of the file, so those bytes go out before
    // anything is read directly.
    u32 n = s->stream.avail_in < length ? s->stream.avail_in : length;
    if (n) {
        memcpy(buffer, s->stream.next_in, n);
        s->stream.next_in += n;
        s->stream.avail_in -= n;
    }
    if (n < length && !s->endOfInput) {
        u32 got = s->driver->Read(buffer + n, 1, length - n, s->file);
        if (got == 0)
            s->endOfInput = 1;
        n += got;
    }
    s->stream.total_in += n;
    s->stream.total_out += n;
    return (i32)n;
}

// Returns the bytes produced, 0 at the end, -1 on an error and -2 if the stream is not open for
// reading. The length is capped so the count fits the signed result.
i32 gz_Read(GzStream *s, void *buffer, u32 length)
{
    if (!s || s->mode != 'r')
        return -2;
    if (s->error < 0)
        return -1;
    if (s->error == Z_STREAM_END || length == 0)
        return 0;
    if (length > 0x7FFFFFFFu)
        length = 0x7FFFFFFFu;
    if (s->transparent)
        return gz_ReadPlain(s, (u8 *)buffer, length);
    u8 *start = (u8 *)buffer; // output not yet in the crc
    s->stream.next_out = start;
    s->stream.avail_out = length;
    while (s->stream.avail_out != 0) {
        if (s->stream.avail_in == 0 && !s->endOfInput) {
            u32 n = s->driver->Read(s->inBuffer, 1, GZ_BUFFER_SIZE, s->file);
            if (n == 0)
                s->endOfInput = 1;
            s->stream.avail_in = n;
            s->stream.next_in = s->inBuffer;
        }
        s->error = inflate(&s->stream, Z_NO_FLUSH);
        // inflate cannot go on and no input is left, so the file stops inside the compressed data.
        if (s->error == Z_BUF_ERROR && s->endOfInput && s->stream.avail_in == 0) {
            gz_Fail(s, Z_ERRNO, "gzip: unexpected end of file");
            break;
        }
        if (s->error == Z_STREAM_END) {
            // The checksum must cover this member's last output before it is compared. Moving
            // start on keeps these bytes out of the next member's checksum.
            s->crc = crc32(s->crc, start, (uInt)(s->stream.next_out - start));
            start = s->stream.next_out;
            u32 stored = gz_GetLong(s);
            // A trailer cut short replaces "stream end" with an error, which separates it from a
            // stored checksum of 0.
            if (s->error != Z_STREAM_END || stored != s->crc) {
                gz_Fail(s, Z_DATA_ERROR, "gzip: crc mismatch");
                break;
            }
            gz_GetLong(s); // uncompressed length: not checked, the crc is
            if (s->error != Z_STREAM_END) {
                gz_Fail(s, Z_DATA_ERROR, "gzip: trailer cut short");
                break;
            }
            // A following member continues the stream.
            gz_CheckHeader(s, 0);
            if (s->error == Z_OK) {
                // inflateReset clears the totals, but gz_Seek needs them to run across members.
                // After a 500-byte member, 100 bytes of the next make total_out 600.
                uLong totalIn = s->stream.total_in, totalOut = s->stream.total_out;
                inflateReset(&s->stream);
                s->stream.total_in = totalIn;
                s->stream.total_out = totalOut;
                s->crc = crc32(0, Z_NULL, 0);
            }
        }
        if (s->error != Z_OK)
            break;
    }
    if (s->error < 0 && s->error != Z_ERRNO && s->error != Z_DATA_ERROR)
        gz_Fail(s, s->error, s->stream.msg ? s->stream.msg : "gzip: inflate failed");
    else if (s->error == Z_DATA_ERROR && !s->message)
        gz_Fail(s, Z_DATA_ERROR, s->stream.msg ? s->stream.msg : "gzip: data error");
    s->crc = crc32(s->crc, start, (uInt)(s->stream.next_out - start));
    i32 produced = (i32)(length - s->stream.avail_out);
    // Data inflated before an error is still handed over: with 300 good bytes this call returns
    // 300 and the next returns -1.
    if (produced == 0 && s->error < 0)
        return -1;
    return produced;
}

// Returns the bytes the compressor accepted, which may still be waiting in the output buffer. The
// checksum covers exactly those bytes.
u32 gz_Write(GzStream *s, const void *buffer, u32 length)
{
    if (!s || s->mode != 'w' || s->error < 0)
        return 0;
    s->stream.next_in = (Bytef *)buffer;
    s->stream.avail_in = length;
    while (s->stream.avail_in != 0) {
        if (s->stream.avail_out == 0) {
            s->stream.next_out = s->outBuffer;
            if (s->driver->Write(s->outBuffer, 1, GZ_BUFFER_SIZE, s->file) != GZ_BUFFER_SIZE) {
                gz_Fail(s, Z_ERRNO, "gzip: write failed");
                break;
            }
            s->stream.avail_out = GZ_BUFFER_SIZE;
        }
        s->error = deflate(&s->stream, Z_NO_FLUSH);
        if (s->error != Z_OK)
            break;
    }
    u32 consumed = length - s->stream.avail_in;
    s->crc = crc32(s->crc, (const Bytef *)buffer, consumed);
    return consumed;
}

// Alternates between writing the buffer out and letting deflate refill it. When deflate leaves
// room it has nothing more pending, so done is set and one last pass writes the remainder.
i32 gz_Flush(GzStream *s, i32 flush)
{
    if (!s || s->mode != 'w')
        return Z_STREAM_ERROR;
    if (s->error < 0) // output already lost: never finish as if it were whole
        return s->error;
    s->stream.avail_in = 0;
    bool done = false;
    for (;;) {
        u32 len = GZ_BUFFER_SIZE - s->stream.avail_out;
        if (len != 0) {
            if (s->driver->Write(s->outBuffer, 1, len, s->file) != len) {
                gz_Fail(s, Z_ERRNO, "gzip: write failed");
                return Z_ERRNO;
            }
            s->stream.next_out = s->outBuffer;
            s->stream.avail_out = GZ_BUFFER_SIZE;
        }
        if (done)
            break;
        s->error = deflate(&s->stream, flush);
        if (len == 0 && s->error == Z_BUF_ERROR) // nothing left to flush
            s->error = Z_OK;
        done = s->stream.avail_out != 0 || s->error == Z_STREAM_END;
        if (s->error != Z_OK && s->error != Z_STREAM_END)
            break;
    }
    return s->error == Z_STREAM_END ? Z_OK : s->error;
}

// Goes back to the first compressed byte, past the first header, and clears any error, so a failed
// stream can be read again.
i32 gz_Rewind(GzStream *s)
{
    if (!s || s->mode != 'r')
        return -1;
    s->error = Z_OK;
    s->endOfInput = 0;
    s->stream.avail_in = 0;
    s->stream.next_in = s->inBuffer;
    s->crc = crc32(0, Z_NULL, 0);
    if (s->message) {
        g_sys.memory->Free(s->message);
        s->message = nullptr;
    }
    // No header was skipped, so the data is plain and inflate holds no state to reset; the totals
    // are cleared by hand.
    if (s->start == 0) {
        s->stream.total_in = 0;
        s->stream.total_out = 0;
        s->driver->Seek(s->file, 0, 0);
        return 0;
    }
    inflateReset(&s->stream);
    s->driver->Seek(s->file, s->start, 0);
    return 0;
}

// Offsets count uncompressed bytes, and seeking from the end is refused. A writer can only move
// forward, by compressing zeros: at 100, a seek to 150 writes 50 of them. Returns the new position
// or -1.
i32 gz_Seek(GzStream *s, i32 offset, i32 whence)
{
    if (!s || whence == 2 || s->error < 0)
        return -1;
    i64 target = offset;
    if (s->mode == 'w') {
        if (whence == 0)
            target -= (i64)s->stream.total_in;
        if (target < 0)
            return -1;
        // A writer has no other use for inBuffer, so it serves as the block of zeros and must stay
        // zeroed.
        if (!s->inBuffer) {
            s->inBuffer = (u8 *)g_sys.memory->Alloc(GZ_BUFFER_SIZE);
            if (!s->inBuffer)
                return -1;
            memset(s->inBuffer, 0, GZ_BUFFER_SIZE);
        }
        while (target > 0) {
            u32 n = target > GZ_BUFFER_SIZE ? GZ_BUFFER_SIZE : (u32)target;
            u32 done = gz_Write(s, s->inBuffer, n);
            if (done == 0)
                return -1;
            target -= done;
        }
        return (i32)s->stream.total_in;
    }
    if (s->mode != 'r')
        return -1;
    if (whence == 1)
        target += (i64)s->stream.total_out;
    if (target < 0 || target > 0x7FFFFFFF)
        return -1;
    // Plain data maps directly to file positions, so buffered input is dropped and the file itself
    // is moved.
    if (s->transparent) {
        s->stream.avail_in = 0;
        s->stream.next_in = s->inBuffer;
        s->endOfInput = 0;
        s->driver->Seek(s->file, (i32)(s->start + target), 0);
        s->stream.total_in = (uLong)target;
        s->stream.total_out = (uLong)target;
        return (i32)target;
    }
    // From here target is the number of bytes to inflate and discard. At 1000, a seek to 1200
    // skips 200, while a seek to 300 rewinds and skips 300.
    if (target >= (i64)s->stream.total_out)
        target -= (i64)s->stream.total_out;
    else if (gz_Rewind(s) < 0)
        return -1;
    if (target > 0 && !s->outBuffer) {
        s->outBuffer = (u8 *)g_sys.memory->Alloc(GZ_BUFFER_SIZE);
        if (!s->outBuffer)
            return -1;
    }
    while (target > 0) {
        u32 n = target > GZ_BUFFER_SIZE ? GZ_BUFFER_SIZE : (u32)target;
        i32 got = gz_Read(s, s->outBuffer, n);
        // The data ended or failed before the target was reached.
        if (got <= 0)
            return -1;
        target -= got;
    }
    return (i32)s->stream.total_out;
}

i32 gz_Close(GzStream *s)
{
    if (!s)
        return Z_STREAM_ERROR;
    // The trailer follows only a complete flush, so output that failed to finish does not get one.
    // The length is stored modulo 2^32.
    if (s->mode == 'w' && gz_Flush(s, Z_FINISH) == Z_OK) {
        gz_PutLong(s, s->crc);
        gz_PutLong(s, (u32)(s->stream.total_in & 0xFFFFFFFFu));
    }
    return gz_Destroy(s);
}

// Also accepts half-built streams. It frees everything without flushing, so written data must go
// through gz_Close.
i32 gz_Destroy(GzStream *s)
{
    if (!s)
        return Z_STREAM_ERROR;
    i32 err = Z_OK;
    if (s->stream.state)
        err = s->mode == 'w' ? deflateEnd(&s->stream) : inflateEnd(&s->stream);
    if (s->file && s->driver)
        s->driver->Close(s->file);
    if (s->inBuffer)
        g_sys.memory->Free(s->inBuffer);
    if (s->outBuffer)
        g_sys.memory->Free(s->outBuffer);
    if (s->message)
        g_sys.memory->Free(s->message);
    // Read before the stream is freed. An earlier stream error takes precedence over zlib's
    // closing result; the positive "stream end" does not count as one.
    i32 last = s->error;
    g_sys.memory->Free(s);
    return last < 0 ? last : err;
}

// ---- The gzip file-system driver ----

FileSystemDriver g_gzipFileSystem = {
    gzfs_Open, gzfs_Close, gzfs_Seek, gzfs_Read,   gzfs_Getc,   gzfs_Write, gzfs_Tell,
    gzfs_Eof,  gzfs_Gets,  gzfs_Size, gzfs_Exists, gzfs_Remove, nullptr,    nullptr,
    gzfs_Putc, gzfs_Flush, nullptr,   nullptr,     nullptr,     nullptr,    nullptr,
};

void gzfs_Install(void) { g_sys.gzipFileSystem = &g_gzipFileSystem; }

// A zero handle becomes a null stream, which the gz_ functions used by the driver check for.
static GzStream *gzfs_Stream(FileHandle h) { return (GzStream *)h; }

// "wb" writes a new gzip file on the disk; any other mode reads one (or a
// plain file) through the current file system.
FileHandle ORQ_CALL gzfs_Open(const char *name, const char *mode)
{
    if (!name || !mode)
        return 0;
    bool write = strcmp(mode, "wb") == 0;
    // Must match the driver gz_Open picks, since the file is later closed through that one.
    FileSystemDriver *fs = write ? g_sys.diskFileSystem : g_sys.fileSystem;
    FileHandle f = fs->Open(name, mode);
    if (!f)
        return 0;
    GzStream *s = gz_Open(f, write ? "wb" : "rb");
    if (!s) {
        fs->Close(f);
        return 0;
    }
    return (FileHandle)s;
}

// A stream on an archive entry hands its slot back to the archive; any other
// is closed with its file through the driver that opened it.
i32 ORQ_CALL gzfs_Close(FileHandle h)
{
    GzStream *s = gzfs_Stream(h);
    WadArchive *owner = s && s->file ? wad_FindSlotOwner(s->file) : nullptr;
    if (owner) {
        wad_ReleaseSlot(owner, (WadSlot *)s->file);
        // Cleared so that gz_Destroy does not close a slot that has already been handed back.
        s->file = 0;
        gz_Close(s);
        return 1;
    }
    return gz_Close(s);
}

i32 ORQ_CALL gzfs_Seek(FileHandle h, i32 offset, i32 whence) { return gz_Seek(gzfs_Stream(h), offset, whence); }

u32 ORQ_CALL gzfs_Tell(FileHandle h) { return (u32)gz_Seek(gzfs_Stream(h), 0, 1); }

u32 ORQ_CALL gzfs_Read(void *buffer, u32 size, u32 count, FileHandle h)
{
    if (size == 0)
        return 0;
    u64 bytes = (u64)size * count;
    // Rounded down to whole items: for size 4 the limit is 2147483644 bytes.
    if (bytes > 0x7FFFFFFFu)
        bytes = 0x7FFFFFFFu / size * size;
    i32 n = gz_Read(gzfs_Stream(h), buffer, (u32)bytes);
    // Errors look like the end of data here. Bytes of an incomplete last item are consumed but not
    // counted.
    return n < 0 ? 0 : (u32)n / size;
}

u32 ORQ_CALL gzfs_Write(const void *buffer, u32 size, u32 count, FileHandle h)
{
    if (size == 0)
        return 0;
    u64 bytes = (u64)size * count;
    // An oversized write is refused outright, whereas gzfs_Read shortens the request.
    if (bytes > 0xFFFFFFFFu)
        return 0;
    return gz_Write(gzfs_Stream(h), buffer, (u32)bytes) / size;
}

i32 ORQ_CALL gzfs_Getc(FileHandle h)
{
    u8 c;
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for -1.
    return gz_Read(gzfs_Stream(h), &c, 1) == 1 ? c : -1;
}

i32 ORQ_CALL gzfs_Putc(i32 c, FileHandle h)
{
    u8 b = (u8)c;
    return gz_Write(gzfs_Stream(h), &b, 1) == 1 ? 1 : -1;
}

// Reads a line of at most size - 1 bytes, keeping its line feed.
char *ORQ_CALL gzfs_Gets(char *buffer, i32 size, FileHandle h) { return fio_ReadLine(buffer, size, h, gzfs_Getc); }

i32 ORQ_CALL gzfs_Eof(FileHandle) { return 0; }

i32 ORQ_CALL gzfs_Flush(FileHandle) { return 0; }

// Gives the size of the underlying file, which for gzip data is the compressed size.
u32 ORQ_CALL gzfs_Size(FileHandle h)
{
    GzStream *s = gzfs_Stream(h);
    return s && s->file ? s->driver->Size(s->file) : 0;
}

i32 ORQ_CALL gzfs_Exists(const char *name) { return g_sys.diskFileSystem->Exists(name); }

i32 ORQ_CALL gzfs_Remove(const char *name) { return g_sys.diskFileSystem->Remove(name); }
