// zpk: builds resource archives (".zpk") from a folder, lists them and
// extracts them. Archives are written with the engine's format helpers and
// read back through the engine's own reader, so what zpk accepts is what the
// program accepts.
#include "archive.h"
#include "orq_string.h"
#include "system_context.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// Matches the signature that g_sys.printHook expects, and keeps the reader's messages out of
// stdout, where listings and entry names go.
static void ORQ_CALL zpk_Print(const char *text) { fputs(text, stderr); }

static int zpk_Usage()
{
    fputs("usage:\n"
          "  zpk pack [-a] [-H WORD] ARCHIVE FOLDER   pack every file below FOLDER\n"
          "      -a       append the archive to the end of the existing file ARCHIVE\n"
          "      -H WORD  header word to store (default 0)\n"
          "  zpk list [-a] ARCHIVE                    list the entries (-a: appended archive)\n"
          "  zpk extract [-a] ARCHIVE FOLDER [NAME]   extract all entries, or the one named NAME\n",
          stderr);
    // Exit code 2 marks a bad command line; a command that fails while running returns 1.
    return 2;
}

// One file to pack. The size is taken during collection and then written to the directory, so
// zpk_WriteArchive has to copy exactly that many bytes.
struct PackItem {
    std::string name; // entry name: path below the folder, '/'-separated
    fs::path path;    // the file on the disk
    u32 size;         // bytes
};

static std::string zpk_Lower(std::string s)
{
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// Collects the folder's regular files with their entry names; false (and a
// message) when a name cannot be stored or two names differ only in case.
static bool zpk_Collect(const fs::path &folder, std::vector<PackItem> &items)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fprintf(stderr, "zpk: %s is not a folder\n", folder.string().c_str());
        return false;
    }
    fs::recursive_directory_iterator it(folder, ec), end;
    // When increment fails it sets ec, which ends the loop; the check after the loop then tells an
    // error from a normal end.
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        PackItem item;
        // generic_string gives '/' on every platform, so FOLDER/sub/a.txt is stored as
        // "sub/a.txt".
        item.name = fs::relative(it->path(), folder, ec).generic_string();
        item.path = it->path();
        uintmax_t size = it->file_size(ec);
        if (ec || size > 0x7FFFFFFFu) {
            fprintf(stderr, "zpk: %s: cannot take its size or too large\n", item.path.string().c_str());
            return false;
        }
        item.size = (u32)size;
        // The limit leaves one byte of the name field for the terminating zero.
        if (item.name.size() >= WAD_NAME_SIZE) {
            fprintf(stderr, "zpk: %s: entry name longer than %d characters\n", item.name.c_str(), WAD_NAME_SIZE - 1);
            return false;
        }
        if (!wad_IsSafeName(item.name.c_str())) {
            fprintf(stderr, "zpk: %s: name cannot be stored\n", item.name.c_str());
            return false;
        }
        items.push_back(item);
    }
    if (ec) {
        fprintf(stderr, "zpk: %s: %s\n", folder.string().c_str(), ec.message().c_str());
        return false;
    }
    // Directory iteration has no defined order; sorting makes the entry order depend on the names
    // alone.
    std::sort(items.begin(), items.end(), [](const PackItem &a, const PackItem &b) { return a.name < b.name; });
    std::vector<std::string> lower;
    for (const PackItem &item : items)
        lower.push_back(zpk_Lower(item.name));
    // The lowered names need their own sort so that equal ones become neighbours. A.txt, B.txt,
    // a.txt is in order by case, but lowers to a.txt, b.txt, a.txt, where the pair is still apart.
    std::sort(lower.begin(), lower.end());
    for (size_t i = 1; i < lower.size(); i++)
        if (lower[i] == lower[i - 1]) {
            fprintf(stderr, "zpk: two files are both named %s when case is ignored\n", lower[i].c_str());
            return false;
        }
    return true;
}

static bool zpk_WriteAll(FILE *out, const void *data, size_t size)
{
    // A zero size succeeds without touching data.
    return size == 0 || fwrite(data, 1, size, out) == size;
}

// Writes the archive of items at the current end of out; false on any short
// read or write.
static bool zpk_WriteArchive(FILE *out, const std::vector<PackItem> &items, u32 headerWord, bool appended, u64 base)
{
    u32 count = (u32)items.size();
    u32 dataOffset = wad_DataOffset(count);
    u64 total = dataOffset;
    for (const PackItem &item : items)
        total += item.size;
    // Checked before the first byte is written. The sum is 64-bit and cannot wrap here, and its
    // bound keeps the 32-bit offsets below from overflowing. The extra 4 is the trailer of an
    // appended archive.
    if (dataOffset == 0 || base + total + (appended ? 4 : 0) > 0x7FFFFFFFu) {
        fputs("zpk: archive would pass 2 GB\n", stderr);
        return false;
    }
    // The vector starts zeroed, so any byte that the helpers leave unset is written as zero.
    std::vector<u8> directory(dataOffset);
    wad_PutHeader(directory.data(), count, headerWord);
    // Offsets count from the start of the archive, not of the file, so base is not added. With a
    // data offset of D, files of 100 and 50 bytes get offsets D and D + 100.
    u32 offset = dataOffset;
    for (u32 i = 0; i < count; i++) {
        wad_PutEntry(&directory[WAD_HEADER_SIZE + i * WAD_ENTRY_SIZE], items[i].name.c_str(), items[i].size, offset);
        offset += items[i].size;
    }
    if (!zpk_WriteAll(out, directory.data(), directory.size()))
        return false;
    std::vector<u8> buffer(1 << 16);
    for (const PackItem &item : items) {
        FILE *in = fopen(item.path.string().c_str(), "rb");
        if (!in) {
            fprintf(stderr, "zpk: %s: %s\n", item.path.string().c_str(), strerror(errno));
            return false;
        }
        // The directory is already written, so reading stops at the recorded size; one byte more
        // or less would shift every later entry away from its offset.
        u32 left = item.size;
        while (left) {
            size_t n = fread(buffer.data(), 1, std::min<size_t>(left, buffer.size()), in);
            if (n == 0 || !zpk_WriteAll(out, buffer.data(), n))
                break;
            left -= (u32)n;
        }
        // One more read after the last expected byte shows whether the file has grown. An empty
        // file skips the loop but still gets this test.
        bool grew = left == 0 && fgetc(in) != EOF;
        fclose(in);
        if (left || grew) {
            fprintf(stderr, "zpk: %s changed while it was packed\n", item.path.string().c_str());
            return false;
        }
    }
    if (appended) {
        u8 trailer[4];
        // The stored length includes the trailer itself: D + 150 bytes of archive give D + 154.
        // Subtracting it from the end of the file leads back to where the archive starts.
        wad_PutU32(trailer, (u32)(total + 4));
        if (!zpk_WriteAll(out, trailer, 4))
            return false;
    }
    return true;
}

static int zpk_Pack(const std::string &archive, const std::string &folder, u32 headerWord, bool appended)
{
    std::vector<PackItem> items;
    // Collecting comes before opening, because "wb" empties an existing file; a bad folder or name
    // is thus reported with the old archive untouched.
    if (!zpk_Collect(folder, items))
        return 1;
    std::error_code ec;
    u64 base = 0;
    FILE *out;
    if (appended) {
        // The old size serves twice: it counts towards the 2 GB limit, and it is the length to cut
        // back to if writing fails.
        base = fs::file_size(archive, ec);
        if (ec) {
            fprintf(stderr, "zpk: %s: %s\n", archive.c_str(), ec.message().c_str());
            return 1;
        }
        // "r+b" keeps the existing contents, and the seek puts the archive behind them.
        out = fopen(archive.c_str(), "r+b");
        if (out && fseek(out, 0, SEEK_END) != 0) {
            fclose(out);
            out = nullptr;
        }
    } else {
        out = fopen(archive.c_str(), "wb");
    }
    if (!out) {
        fprintf(stderr, "zpk: %s: %s\n", archive.c_str(), strerror(errno));
        return 1;
    }
    bool ok = zpk_WriteArchive(out, items, headerWord, appended, base);
    // fclose stands first so that it runs even after a failure. It also flushes buffered data, so
    // a full disk may show up only here.
    ok = fclose(out) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "zpk: %s: writing failed\n", archive.c_str());
        // Leave no half-written archive behind.
        if (appended)
            fs::resize_file(archive, base, ec);
        else
            fs::remove(archive, ec);
        return 1;
    }
    printf("%s: %u entries\n", archive.c_str(), (unsigned)items.size());
    return 0;
}

// Returns null after printing a message; otherwise the caller must pass the result to wad_Close.
static WadArchive *zpk_OpenArchive(const std::string &name, bool appended)
{
    WadArchive *a = wad_Open(name.c_str(), appended ? (u32)WAD_APPENDED : 0u);
    if (!a)
        fprintf(stderr, "zpk: %s: cannot open the archive\n", name.c_str());
    return a;
}

static int zpk_List(const std::string &archive, bool appended)
{
    WadArchive *a = zpk_OpenArchive(archive, appended);
    if (!a)
        return 1;
    u64 total = 0;
    for (u32 i = 0; i < a->count; i++) {
        printf("%10u  %s\n", (unsigned)a->entries[i].size, a->entries[i].name);
        total += a->entries[i].size;
    }
    printf("%u entries, %llu bytes\n", (unsigned)a->count, (unsigned long long)total);
    wad_Close(a);
    return 0;
}

// Callback for wad_Extract that prints an entry's name to stdout.
static void ORQ_CALL zpk_Notify(const WadEntry *entry) { printf("%s\n", entry->name); }

static int zpk_Extract(const std::string &archive, const std::string &folder, const char *filter, bool appended)
{
    WadArchive *a = zpk_OpenArchive(archive, appended);
    if (!a)
        return 1;
    // The engine writes files only into folders that exist: make the tree.
    u32 expected = 0, unsafe = 0;
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (u32 i = 0; i < a->count; i++) {
        const char *name = a->entries[i].name;
        if (filter && str_ICompare(name, filter) != 0)
            continue;
        // Unsafe names get no folder made for them, but are counted so that the run ends in
        // failure.
        if (!wad_IsSafeName(name)) {
            unsafe++;
            continue;
        }
        expected++;
        fs::path dir = (fs::path(folder) / name).parent_path();
        fs::create_directories(dir, ec);
    }
    // Its result is compared with expected, so the loop above must select entries by the same rule
    // as wad_Extract.
    u32 written = wad_Extract(a, filter, folder.c_str(), zpk_Notify);
    wad_Close(a);
    // With five entries, one of them unsafe, and four written, this prints "4 of 5" and returns 1.
    if (written != expected || unsafe) {
        fprintf(stderr, "zpk: %u of %u entries extracted\n", (unsigned)written, (unsigned)(expected + unsafe));
        return 1;
    }
    // Reaching this point with expected at 0 means that the filter matched nothing. Without a
    // filter, an empty archive counts as success.
    if (filter && expected == 0) {
        fprintf(stderr, "zpk: %s: no such entry\n", filter);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    g_sys.printHook = zpk_Print; // the reader's complaints go to stderr
    fio_Startup(0);
    if (argc < 2)
        return zpk_Usage();
    std::string command = argv[1];
    bool appended = false;
    u32 headerWord = 0;
    std::vector<std::string> args;
    for (int i = 2; i < argc; i++) {
        // Options may stand anywhere after the command. A final -H without a word lands in args,
        // so the count checks below normally end in the usage text. Base 0 lets WORD be decimal,
        // 0x10 (16) or 010 (8).
        if (strcmp(argv[i], "-a") == 0)
            appended = true;
        else if (strcmp(argv[i], "-H") == 0 && i + 1 < argc)
            headerWord = (u32)strtoul(argv[++i], nullptr, 0);
        else
            args.push_back(argv[i]);
    }
    if (command == "pack" && args.size() == 2)
        return zpk_Pack(args[0], args[1], headerWord, appended);
    if (command == "list" && args.size() == 1)
        return zpk_List(args[0], appended);
    if (command == "extract" && (args.size() == 2 || args.size() == 3))
        return zpk_Extract(args[0], args[1], args.size() == 3 ? args[2].c_str() : nullptr, appended);
    return zpk_Usage();
}
