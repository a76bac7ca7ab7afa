// Resource archives: opening and checking an archive, the current archive,
// extraction, and the archive file-system driver that serves entries as
// files.
#include "archive.h"
#include "memfile.h"
#include "memory_interface.h"
#include "orq_string.h"
#include "orq_log.h"
#include "system_context.h"

#include <string.h>

static WadArchive *s_current; // the archive that serves lookups, or null
static WadArchive *s_open;    // every open archive, newest first

static void ORQ_CALL wadfs_Startup(u32) {}
static void ORQ_CALL wadfs_Reserved13(void) {}

FileSystemDriver g_archiveFileSystem = {
    wadfs_Open, wadfs_Close, wadfs_Seek, wadfs_Read,   wadfs_Getc,   nullptr,       wadfs_Tell,
    wadfs_Eof,  wadfs_Gets,  wadfs_Size, wadfs_Exists, wadfs_Remove, wadfs_Startup, wadfs_Reserved13,
    nullptr,    nullptr,     nullptr,    nullptr,      nullptr,      wadfs_Chdir,   wadfs_Getcwd,
};

WadArchive *wad_GetCurrent(void) { return s_current; }

void wad_SetCurrent(WadArchive *archive) { s_current = archive; }

// Reads exactly size bytes or reports failure.
static bool wad_ReadAll(FileSystemDriver *fs, FileHandle h, void *buffer, u32 size)
{
    return size == 0 || fs->Read(buffer, 1, size, h) == size;
}

// Reads the header and directory of an open archive file into a; null on
// success, else the reason the archive is refused.
static const char *wad_ReadDirectory(WadArchive *a, FileHandle h)
{
    FileSystemDriver *fs = a->driver;
    u32 fileSize = fs->Size(h);
    if (fileSize > 0x7FFFFFFFu)
        return "file too large";
    u32 start = 0;
    if (a->flags & WAD_APPENDED) {
        u8 word[4];
        if (fileSize < 8)
            return "file too short for an appended archive";
        fs->Seek(h, -4, 2);
        if (!wad_ReadAll(fs, h, word, 4))
            return "appended length unreadable";
        u32 length = wad_GetU32(word);
        if (length < 8 || length > fileSize)
            return "appended length outside the file";
        start = fileSize - length;
    }
    fs->Seek(h, (i32)start, 0);
    u8 head[WAD_HEADER_SIZE];
    if (fileSize - start < 4 || !wad_ReadAll(fs, h, head, 4))
        return "header cut short";
    i32 first = (i32)wad_GetU32(head);
    if (first >= 0)
        return nullptr; // an archive without entries
    if (!wad_ReadAll(fs, h, head + 4, WAD_HEADER_SIZE - 4))
        return "header cut short";
    u32 dataOffset = 0u - (u32)first;
    u32 count = wad_GetU32(head + 4);
    const char *why = wad_CheckHeader(fileSize - start, dataOffset, count);
    if (why)
        return why;
    a->header = wad_GetU32(head + 8);
    if (count) {
        a->entries = (WadEntry *)g_sys.memory->Alloc(count * WAD_ENTRY_SIZE);
        if (!a->entries)
            return "out of memory for the directory";
        if (fs->Read(a->entries, WAD_ENTRY_SIZE, count, h) != count)
            return "directory cut short";
        why = wad_LayEntries(a->entries, count, start, dataOffset, fileSize);
        if (why)
            return why;
    }
    a->count = count;
    return nullptr;
}

// Hash of a name with ASCII letters folded, so that names equal under
// str_ICompare hash alike.
static u32 wad_NameHash(const char *name)
{
    u32 h = 2166136261u;
    for (const u8 *p = (const u8 *)name; *p; p++) {
        u8 c = *p >= 'a' && *p <= 'z' ? (u8)(*p - 32) : *p;
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// Builds the name table; without memory for it lookups walk the directory.
static void wad_BuildIndex(WadArchive *a)
{
    if (a->count == 0)
        return;
    u32 size = 16;
    while (size < a->count * 2)
        size <<= 1;
    a->index = (u32 *)g_sys.memory->Alloc(size * sizeof(u32));
    if (!a->index)
        return;
    memset(a->index, 0, size * sizeof(u32));
    a->indexMask = size - 1;
    // Entries go in in directory order: along a probe chain the first entry
    // of a repeated name comes first, as in a walk of the directory.
    for (u32 i = 0; i < a->count; i++) {
        u32 slot = wad_NameHash(a->entries[i].name) & a->indexMask;
        while (a->index[slot])
            slot = (slot + 1) & a->indexMask;
        a->index[slot] = i + 1;
    }
}

// Opens an archive, checks its directory against the file and makes it current.
WadArchive *wad_Open(const char *name, u32 flags)
{
    if (!name || strlen(name) >= ORQ_MAX_PATH)
        return nullptr;
    WadArchive *a = (WadArchive *)g_sys.memory->Alloc(sizeof(WadArchive));
    if (!a)
        return nullptr;
    memset(a, 0, sizeof(*a));
    a->driver = (flags & WAD_IN_MEMORY) ? &g_memoryFileSystem : g_sys.diskFileSystem;
    FileHandle h = a->driver->Open(name, "rb");
    if (!h) {
        g_sys.memory->Free(a);
        return nullptr;
    }
    str_Copy(a->fileName, name);
    a->flags = flags | WAD_ACTIVE;
    const char *why = wad_ReadDirectory(a, h);
    if (why) {
        sys_Log("Archive %s refused: %s\n", name, why);
        a->driver->Close(h);
        if (a->entries)
            g_sys.memory->Free(a->entries);
        g_sys.memory->Free(a);
        return nullptr;
    }
    wad_BuildIndex(a);
    // Entries are opened afresh from the disk, or cloned from the memory file.
    if (flags & WAD_IN_MEMORY)
        a->handle = h;
    else
        a->driver->Close(h);
    a->next = s_open;
    s_open = a;
    s_current = a;
    return a;
}

// Closes the open entries, the archive file and releases the archive.
void wad_Close(WadArchive *archive)
{
    if (!archive)
        return;
    for (u32 i = 0; i < WAD_SLOT_COUNT; i++)
        wad_ReleaseSlot(archive, &archive->slots[i]);
    if (archive->handle) // after the clones, which share its data
        archive->driver->Close(archive->handle);
    for (WadArchive **p = &s_open; *p; p = &(*p)->next)
        if (*p == archive) {
            *p = archive->next;
            break;
        }
    if (s_current == archive)
        s_current = nullptr;
    if (archive->entries)
        g_sys.memory->Free(archive->entries);
    if (archive->index)
        g_sys.memory->Free(archive->index);
    g_sys.memory->Free(archive);
}

static bool wad_IsSlotOf(const WadArchive *a, const WadSlot *slot)
{
    uintptr_t p = (uintptr_t)slot, first = (uintptr_t)&a->slots[0];
    return p >= first && p < (uintptr_t)&a->slots[WAD_SLOT_COUNT] && (p - first) % sizeof(WadSlot) == 0;
}

i32 wad_ReleaseSlot(WadArchive *archive, WadSlot *slot)
{
    if (!archive || !wad_IsSlotOf(archive, slot))
        return -1;
    if (slot->handle)
        archive->driver->Close(slot->handle);
    slot->entry = nullptr;
    slot->handle = 0;
    return 0;
}

// Handles are slot addresses; looking them up in every open archive keeps an
// entry usable after another archive is made current, and tells disk handles
// (small values the disk driver handed out) from slots.
WadArchive *wad_FindSlotOwner(FileHandle handle)
{
    for (WadArchive *a = s_open; a; a = a->next)
        if (wad_IsSlotOf(a, (const WadSlot *)handle))
            return a;
    return nullptr;
}

// The in-use slot behind a handle, or null for handles of other drivers.
static WadSlot *wad_Slot(FileHandle h, WadArchive **owner)
{
    WadArchive *a = wad_FindSlotOwner(h);
    *owner = a;
    return a ? (WadSlot *)h : nullptr;
}

static bool wad_IsActive(const WadArchive *a) { return a && (a->flags & WAD_ACTIVE); }

// The first entry of the archive named path, ignoring case; null when none.
static WadEntry *wad_Find(WadArchive *a, const char *path, u32 *index)
{
    if (a->index) {
        for (u32 slot = wad_NameHash(path) & a->indexMask; a->index[slot]; slot = (slot + 1) & a->indexMask) {
            u32 i = a->index[slot] - 1;
            if (str_ICompare(a->entries[i].name, path) == 0) {
                if (index)
                    *index = i;
                return &a->entries[i];
            }
        }
        return nullptr;
    }
    for (u32 i = 0; i < a->count; i++)
        if (str_ICompare(a->entries[i].name, path) == 0) {
            if (index)
                *index = i;
            return &a->entries[i];
        }
    return nullptr;
}

// Opens an entry of the current archive (name relative to its current directory).
FileHandle ORQ_CALL wadfs_Open(const char *name, const char *mode)
{
    WadArchive *a = s_current;
    FileSystemDriver *disk = g_sys.diskFileSystem;
    char path[ORQ_MAX_PATH];
    if (!a)
        return disk->Open(name, mode);
    if (path_Join(path, a->currentDirectory, name) != 0)
        return 0;
    if (!wad_IsActive(a))
        return disk->Open(path, mode);
    WadEntry *e = wad_Find(a, path, nullptr);
    if (!e)
        return 0;
    WadSlot *slot = nullptr;
    for (u32 i = 0; i < WAD_SLOT_COUNT && !slot; i++)
        if (!a->slots[i].entry)
            slot = &a->slots[i];
    if (!slot)
        return 0;
    FileHandle h = (a->flags & WAD_IN_MEMORY) ? a->driver->Clone(a->handle) : a->driver->Open(a->fileName, "rb");
    if (!h)
        return 0;
    a->driver->Seek(h, (i32)e->offset, 0);
    slot->entry = e;
    slot->handle = h;
    return (FileHandle)slot;
}

i32 ORQ_CALL wadfs_Close(FileHandle h)
{
    if (!h)
        return 0;
    WadArchive *a;
    WadSlot *slot = wad_Slot(h, &a);
    if (!a)
        return g_sys.diskFileSystem->Close(h);
    if (!slot->entry)
        return 0; // already closed
    wad_ReleaseSlot(a, slot);
    return 1;
}

// Seeks within the entry; a target before the entry's start leaves the position.
i32 ORQ_CALL wadfs_Seek(FileHandle h, i32 offset, i32 whence)
{
    WadArchive *a;
    WadSlot *slot = wad_Slot(h, &a);
    if (!a) {
        g_sys.diskFileSystem->Seek(h, offset, whence);
        return 1;
    }
    if (!slot->entry)
        return 1;
    const WadEntry *e = slot->entry;
    i64 target;
    if (whence == 0)
        target = (i64)e->offset + offset;
    else if (whence == 1)
        target = (i64)a->driver->Tell(slot->handle) + offset;
    else if (whence == 2)
        target = (i64)e->offset + e->size + offset;
    else
        return 1;
    if (target >= e->offset && target <= 0x7FFFFFFF)
        a->driver->Seek(slot->handle, (i32)target, 0);
    return 1;
}

// Bytes from the position to the entry's end (0 at or past the end).
static u32 wad_BytesLeft(WadArchive *a, WadSlot *slot)
{
    u64 pos = a->driver->Tell(slot->handle);
    u64 end = (u64)slot->entry->offset + slot->entry->size;
    return pos < end ? (u32)(end - pos) : 0;
}

u32 ORQ_CALL wadfs_Read(void *buffer, u32 size, u32 count, FileHandle h)
{
    WadArchive *a;
    WadSlot *slot = wad_Slot(h, &a);
    if (!a)
        return h ? g_sys.diskFileSystem->Read(buffer, size, count, h) : 0;
    if (!slot->entry || size == 0)
        return 0;
    u32 left = wad_BytesLeft(a, slot);
    if ((u64)size * count > left)
        count = left / size;
    if (count == 0)
        return 0;
    return a->driver->Read(buffer, size, count, slot->handle);
}

// The next byte of the entry; -1 at its end, so a reader never runs into the
// following entry's bytes.
i32 ORQ_CALL wadfs_Getc(FileHandle h)
{
    WadArchive *a;
    WadSlot *slot = wad_Slot(h, &a);
    if (!a)
        return g_sys.diskFileSystem->Getc(h);
    if (!slot->entry || wad_BytesLeft(a, slot) == 0)
        return -1;
    return a->driver->Getc(slot->handle);
}

// A line of the entry, stopping at the entry's end.
char *ORQ_CALL wadfs_Gets(char *buffer, i32 size, FileHandle h)
{
    WadArchive *a;
    WadSlot *slot = wad_Slot(h, &a);
    if (!a)
        return g_sys.diskFileSystem->Gets(buffer, size, h);
    if (!buffer || size < 1 || !slot->entry)
        return nullptr;
    u32 left = wad_BytesLeft(a, slot);
    if (left == 0 || size == 1) {
        buffer[0] = 0;
        return size == 1 ? buffer : nullptr;
    }
    i32 limit = (u64)left + 1 < (u64)size ? (i32)left + 1 : size;
    return a->driver->Gets(buffer, limit, slot->handle);
}

u32 ORQ_CALL wadfs_Tell(FileHandle h)
{
    WadArchive *a;
    WadSlot *slot = wad_Slot(h, &a);
    if (!a)
        return g_sys.diskFileSystem->Tell(h);
    if (!slot->entry)
        return 0;
    return a->driver->Tell(slot->handle) - slot->entry->offset;
}

i32 ORQ_CALL wadfs_Eof(FileHandle h)
{
    WadArchive *a;
    WadSlot *slot = wad_Slot(h, &a);
    if (!a)
        return g_sys.diskFileSystem->Eof(h);
    return !slot->entry || wad_BytesLeft(a, slot) == 0 ? 1 : 0;
}

u32 ORQ_CALL wadfs_Size(FileHandle h)
{
    WadArchive *a;
    WadSlot *slot = wad_Slot(h, &a);
    if (!a)
        return g_sys.diskFileSystem->Size(h);
    return slot->entry ? slot->entry->size : 0;
}

// The 1-based index of the named entry of the current archive, or 0.
i32 ORQ_CALL wadfs_Exists(const char *name)
{
    WadArchive *a = s_current;
    if (!a)
        return g_sys.diskFileSystem->Exists(name);
    char path[ORQ_MAX_PATH];
    if (!name || !name[0] || path_Join(path, a->currentDirectory, name) != 0)
        return 0;
    if (!wad_IsActive(a))
        return g_sys.diskFileSystem->Exists(path);
    u32 index;
    return wad_Find(a, path, &index) ? (i32)index + 1 : 0;
}

i32 ORQ_CALL wadfs_Remove(const char *name)
{
    if (s_current)
        return 0; // archives are read-only
    return g_sys.diskFileSystem->Remove(name);
}

// Sets the current archive's directory ('\' becomes '/', one trailing '/'
// dropped); -1 when the path does not fit.
i32 ORQ_CALL wadfs_Chdir(const char *path)
{
    WadArchive *a = s_current;
    if (!a) {
        if (path)
            g_sys.diskFileSystem->Chdir(path);
        return 0;
    }
    u32 len = path ? str_Length(path) : 0;
    if (len >= ORQ_MAX_PATH)
        return -1;
    for (u32 i = 0; i < len; i++)
        a->currentDirectory[i] = path[i] == '\\' ? '/' : path[i];
    if (len && a->currentDirectory[len - 1] == '/')
        len--;
    a->currentDirectory[len] = 0;
    return 0;
}

char *ORQ_CALL wadfs_Getcwd(char *buffer, u32 size)
{
    WadArchive *a = s_current;
    if (!a)
        return g_sys.diskFileSystem->Getcwd(buffer, size);
    if (buffer && size) {
        u32 len = str_Length(a->currentDirectory);
        if (len > size - 1)
            len = size - 1;
        memcpy(buffer, a->currentDirectory, len);
        buffer[len] = 0;
    }
    return buffer;
}

// Copies matching entries into folder through the disk driver.
u32 wad_Extract(WadArchive *archive, const char *filter, const char *folder, WadNotify notify)
{
    if (!archive)
        return 0;
    FileSystemDriver *disk = g_sys.diskFileSystem;
    FileHandle src = disk->Open(archive->fileName, "rb");
    if (!src)
        return 0;
    u32 written = 0;
    for (u32 i = 0; i < archive->count; i++) {
        const WadEntry *e = &archive->entries[i];
        if (filter && str_ICompare(e->name, filter) != 0)
            continue;
        if (!wad_IsSafeName(e->name)) {
            sys_Log("Archive %s: entry %s not extracted: unsafe name\n", archive->fileName, e->name);
            continue;
        }
        char out[ORQ_MAX_PATH];
        FileHandle dst = 0;
        if (path_Join(out, folder, e->name) == 0)
            dst = disk->Open(out, "wb");
        if (!dst && path_Join(out, folder, path_FileName(e->name)) == 0)
            dst = disk->Open(out, "wb");
        if (!dst)
            continue;
        bool ok = (u32)disk->Seek(src, (i32)e->offset, 0) == e->offset;
        if (ok && notify)
            notify(e);
        ok = ok && fio_CopyStream(dst, src, e->size, nullptr) == 0;
        disk->Close(dst);
        if (!ok) {
            // A cut-short copy must not pass for the real file later.
            disk->Remove(out);
            sys_Log("Archive %s: entry %s not extracted: copy failed\n", archive->fileName, e->name);
            continue;
        }
        written++;
    }
    disk->Close(src);
    return written;
}
