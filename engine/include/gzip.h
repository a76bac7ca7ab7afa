// Gzip streams over engine file handles (zlib's raw deflate and inflate),
// and the gzip file-system driver installed in SystemContext.gzipFileSystem.
// A read stream reads through the driver that was current when it was
// opened (disk or archive); a write stream writes through the disk driver.
// Either closes its file through that same driver.
#ifndef ORQ_GZIP_H
#define ORQ_GZIP_H

#include "file_system.h"

#include <zlib.h>

#define GZ_BUFFER_SIZE 16384 // bytes of each stream buffer

struct GzStream {
    z_stream stream;          // zlib state; allocations through gz_ZAlloc / gz_ZFree
    i32 error;                // last zlib result: 0 ok, 1 stream end, -1 input/output error, -3 data error
    i32 endOfInput;           // the file has no more bytes
    FileHandle file;          // the file read or written; 0 once handed back
    u8 *inBuffer;             // GZ_BUFFER_SIZE: compressed input; zeros for forward seeks of write streams
    u8 *outBuffer;            // GZ_BUFFER_SIZE: compressed output; discard buffer of forward seeks of read streams
    u32 crc;                  // crc32 of the uncompressed data of the current member
    char *message;            // text of the last error, or null
    i32 transparent;          // 1: the input is not gzip data and passes through unchanged
    u8 mode;                  // 'r', 'w' or 0
    i32 start;                // file position where the compressed data begins (after the header)
    FileSystemDriver *driver; // the driver that owns file
};

// Opens a stream on an open file: mode letters 'r', 'w' or 'a', a level digit
// 0-9, 'f' filtered, 'h' Huffman only. Null for a null mode or file, no mode
// letter, no memory or a header that cannot be written; the file is then
// left open for the caller.
GzStream *gz_Open(FileHandle file, const char *mode);
// Uncompressed bytes read; 0 at the end; -1 after an input or data error
// (until rewound); -2 for a null or write stream.
i32 gz_Read(GzStream *s, void *buffer, u32 length);
// Uncompressed bytes consumed; 0 for a null or read stream.
u32 gz_Write(GzStream *s, const void *buffer, u32 length);
// Writes all pending output; 0 or the zlib error.
i32 gz_Flush(GzStream *s, i32 flush);
// Back to the start of a read stream; -1 for other streams.
i32 gz_Rewind(GzStream *s);
// New uncompressed position, or -1 (whence 2, after an error, past the end).
i32 gz_Seek(GzStream *s, i32 offset, i32 whence);
// Finishes a write stream (trailer) and destroys the stream; -2 for null.
i32 gz_Close(GzStream *s);
// Ends zlib, closes the file, releases the stream; its last error when
// negative, else the result of ending zlib; -2 for null.
i32 gz_Destroy(GzStream *s);
// The text of the stream's last error, or null.
const char *gz_GetMessage(const GzStream *s);

// Byte-level steps of the above.
i32 gz_GetByte(GzStream *s); // next compressed byte or -1
void gz_CheckHeader(GzStream *s, i32 firstMember);
u32 gz_GetLong(GzStream *s); // 4 bytes little-endian; a missing last byte is a data error
void gz_PutLong(GzStream *s, u32 value);

// zlib allocation callbacks over SystemContext.memory.
voidpf gz_ZAlloc(voidpf opaque, uInt items, uInt size);
void gz_ZFree(voidpf opaque, voidpf address);

// The gzip file-system driver. Handles are GzStream addresses.
extern FileSystemDriver g_gzipFileSystem;
void gzfs_Install(void);
FileHandle ORQ_CALL gzfs_Open(const char *name,
                              const char *mode); // "wb" writes on the disk; else reads the current file system
i32 ORQ_CALL gzfs_Close(FileHandle h);
i32 ORQ_CALL gzfs_Seek(FileHandle h, i32 offset, i32 whence);
u32 ORQ_CALL gzfs_Read(void *buffer, u32 size, u32 count, FileHandle h);
i32 ORQ_CALL gzfs_Getc(FileHandle h);
u32 ORQ_CALL gzfs_Write(const void *buffer, u32 size, u32 count, FileHandle h);
u32 ORQ_CALL gzfs_Tell(FileHandle h);
i32 ORQ_CALL gzfs_Eof(FileHandle h); // always 0
char *ORQ_CALL gzfs_Gets(char *buffer, i32 size, FileHandle h);
u32 ORQ_CALL gzfs_Size(FileHandle h); // size of the compressed file
i32 ORQ_CALL gzfs_Exists(const char *name);
i32 ORQ_CALL gzfs_Remove(const char *name);
i32 ORQ_CALL gzfs_Putc(i32 c, FileHandle h);
i32 ORQ_CALL gzfs_Flush(FileHandle h); // always 0

#endif
