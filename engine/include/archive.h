// Resource archives (".zpk"): a flat directory of named entries followed by
// the entries' bytes, and the archive file-system driver that serves the
// current file system's opens from the current archive.
//
// File layout (integers 32-bit little-endian, offsets from the archive start):
//   0   i32  negated data offset (< 0); a value >= 0 means no entries
//   4   u32  entry count
//   8   u32  header word (kept, not interpreted)
//   12  u32  reserved
//   16  WadEntry[count]
//   data offset: the entries' bytes, back to back in directory order
// An appended archive (WAD_APPENDED) fills the last L bytes of a larger file,
// whose last 4 bytes hold L (counted from the archive start, the 4 bytes
// included).
#ifndef ORQ_ARCHIVE_H
#define ORQ_ARCHIVE_H

#include "fileio.h"

#define WAD_HEADER_SIZE 16 // bytes before the directory
#define WAD_ENTRY_SIZE 40  // bytes of one directory entry
#define WAD_NAME_SIZE 32   // name bytes of an entry, NUL included
#define WAD_SLOT_COUNT 8   // entries open at a time

// One directory entry, the same in the file and in memory.
struct WadEntry {
    char name[WAD_NAME_SIZE]; // '/'-separated path, NUL-padded
    u32 size;                 // bytes
    u32 offset;               // in the file: ignored; in memory: absolute position in the archive file
};
static_assert(sizeof(WadEntry) == WAD_ENTRY_SIZE, "WadEntry is the on-disk record");

enum WadFlags : u32 {
    WAD_ACTIVE = 0x1,    // serves lookups (set by wad_Open)
    WAD_APPENDED = 0x2,  // the archive ends a larger file
    WAD_IN_MEMORY = 0x8, // read through the memory-file driver: loaded once, entries are clones
};

// An open entry. Its address is the handle the archive driver hands out.
struct WadSlot {
    WadEntry *entry;   // null = free
    FileHandle handle; // the archive file's handle for this entry; 0 = free
};

struct WadArchive {
    u32 count;                           // entries
    u32 header;                          // header word of the file
    WadEntry *entries;                   // count entries, offsets absolute
    char currentDirectory[ORQ_MAX_PATH]; // '/'-separated, no trailing '/'
    char fileName[ORQ_MAX_PATH];         // the name the archive was opened with
    WadSlot slots[WAD_SLOT_COUNT];
    u32 flags;                // WadFlags
    FileSystemDriver *driver; // reads the archive file: disk or memory file
    FileHandle handle;        // the archive file (kept open with WAD_IN_MEMORY only)
    WadArchive *next;         // chain of open archives
    u32 *index;               // name hash table: entry index + 1, 0 = empty; null: search the list
    u32 indexMask;            // table size - 1 (a power of two above twice the count)
};

// Called by wad_Extract before each entry is copied.
typedef void(ORQ_CALL *WadNotify)(const WadEntry *entry);

// Opens an archive and makes it current; null (and a log line saying why)
// when the file cannot be opened or its directory does not fit the file.
WadArchive *wad_Open(const char *name, u32 flags);
void wad_Close(WadArchive *archive);
WadArchive *wad_GetCurrent(void);
void wad_SetCurrent(WadArchive *archive);
// Closes an open slot's handle and frees the slot; -1 when it is not one of the archive's.
i32 wad_ReleaseSlot(WadArchive *archive, WadSlot *slot);
// The open archive that handed out this handle (one of its slots), or null.
WadArchive *wad_FindSlotOwner(FileHandle handle);
// Copies the entries named filter (all for null) into folder on the disk; the
// number of files written in full.
u32 wad_Extract(WadArchive *archive, const char *filter, const char *folder, WadNotify notify);

// The archive file-system driver (made current by fio_UseArchive).
extern FileSystemDriver g_archiveFileSystem;
FileHandle ORQ_CALL wadfs_Open(const char *name, const char *mode);
i32 ORQ_CALL wadfs_Close(FileHandle h);
i32 ORQ_CALL wadfs_Seek(FileHandle h, i32 offset, i32 whence);
u32 ORQ_CALL wadfs_Read(void *buffer, u32 size, u32 count, FileHandle h);
i32 ORQ_CALL wadfs_Getc(FileHandle h);
u32 ORQ_CALL wadfs_Tell(FileHandle h);
i32 ORQ_CALL wadfs_Eof(FileHandle h);
char *ORQ_CALL wadfs_Gets(char *buffer, i32 size, FileHandle h);
u32 ORQ_CALL wadfs_Size(FileHandle h);
i32 ORQ_CALL wadfs_Exists(const char *name);
i32 ORQ_CALL wadfs_Remove(const char *name);
i32 ORQ_CALL wadfs_Chdir(const char *path);
char *ORQ_CALL wadfs_Getcwd(char *buffer, u32 size);

// Format helpers shared by the reader, the packer (tools/zpk) and the tests.

// Little-endian words.
u32 wad_GetU32(const u8 *p);
void wad_PutU32(u8 *p, u32 v);
// Checks a header against the archive's length in bytes; null when it fits,
// else the reason.
const char *wad_CheckHeader(u32 archiveLength, u32 dataOffset, u32 count);
// Checks every entry's name and size against the file and replaces the
// stored offsets with absolute ones; null when all fit, else the reason.
const char *wad_LayEntries(WadEntry *entries, u32 count, u32 archiveStart, u32 dataOffset, u32 fileSize);
// 1 when an entry name may be written below a folder: not empty, not
// absolute, no ':' (drive letters, alternate streams) and no ".." part
// between '/' or '\' separators.
i32 wad_IsSafeName(const char *name);
// The data offset of an archive of count entries (0 when it would not fit in 31 bits).
u32 wad_DataOffset(u32 count);
// Writes the 16 header bytes of an archive of count entries.
void wad_PutHeader(u8 *out, u32 count, u32 headerWord);
// Writes one 40-byte entry; -1 when the name is empty or longer than 31 characters.
i32 wad_PutEntry(u8 *out, const char *name, u32 size, u32 offset);

#endif
