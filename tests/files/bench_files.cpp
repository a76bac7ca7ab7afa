// Reading speed of the file drivers: every entry of a ~50 MB archive of a few
// thousand files through the archive driver (file-backed and in memory)
// against the same files through the disk driver; and gzip reading through
// the gzip driver against zcat of the same file. Prints MB/s.
//
//   bench_files [scratch folder]      (default: bench_files_tmp)
#include "archive.h"
#include "gzip.h"
#include "system_context.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
// A steady clock cannot be set back while a run is being timed, so an interval is never negative
// or stretched by a clock change.
typedef std::chrono::steady_clock Clock;

// The directory of the archive is sized for exactly this many entries before any data is written,
// so both loops in main must run to the same count.
static const u32 kFiles = 3000;

// Deterministic, somewhat compressible bytes: words and noise.
static void bench_Fill(std::vector<u8> &data, u32 seed)
{
    static const char words[] = "star moon planet comet orbit nebula galaxy sky ";
    u32 x = seed * 2654435761u + 7;
    for (size_t i = 0; i < data.size(); i++) {
        x = x * 1664525u + 1013904223u;
        // The top four bits choose: values 0 to 11 of 16 give a letter, the rest a noise byte.
        // With i = 0 and x >> 20 = 256 the index is 256 % 47 = 21, the 't' of "comet". The index
        // jumps at random, so the data compresses through its small set of letters, not through
        // whole words.
        data[i] = (x >> 28) < 12 ? (u8)words[(i + (x >> 20)) % (sizeof words - 1)] : (u8)(x >> 16);
    }
}

static bool bench_WriteFile(const std::string &path, const void *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts because buffered bytes may fail only when they are flushed here.
    return fclose(f) == 0 && ok;
}

// Opens, sizes, reads and closes every name through the driver; bytes read.
static u64 bench_ReadAll(FileSystemDriver *fs, const std::vector<std::string> &names, std::vector<u8> &buffer)
{
    u64 total = 0;
    for (const std::string &name : names) {
        FileHandle h = fs->Open(name.c_str(), "rb");
        if (!h) {
            fprintf(stderr, "bench: cannot open %s\n", name.c_str());
            exit(1);
        }
        u32 size = fs->Size(h);
        // With an item size of 1 the result is a byte count. A short read is not reported here; it
        // shows up when the caller compares the sum with the expected total.
        total += fs->Read(buffer.data(), 1, size, h);
        fs->Close(h);
    }
    return total;
}

// Best of three timings of a run; seconds.
template <typename F>
static double bench_Best(F run)
{
    // Larger than any real timing, so the first run always replaces it.
    double best = 1e30;
    for (int i = 0; i < 3; i++) {
        Clock::time_point t0 = Clock::now();
        run();
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        // The minimum is kept because other activity on the machine can only add time to a run.
        if (s < best)
            best = s;
    }
    return best;
}

static void bench_Print(const char *what, u64 bytes, double seconds)
{
    printf("%-34s %8.1f MB in %6.3f s: %8.1f MB/s\n", what, bytes / 1e6, seconds, bytes / 1e6 / seconds);
}

int main(int argc, char **argv)
{
    fio_Startup(0);
    gzfs_Install();
    std::string dir = argc > 1 ? argv[1] : "bench_files_tmp";
    std::error_code ec;
    // The folder named on the command line is deleted with all it holds, here and again at the
    // end, so it must not contain anything worth keeping.
    fs::remove_all(dir, ec);
    fs::create_directories(dir + "/files");

    // The files, and the archive of the same files.
    std::vector<std::string> names, paths;
    std::vector<u32> sizes;
    u32 x = 99;
    u64 total = 0;
    for (u32 i = 0; i < kFiles; i++) {
        x = x * 1664525u + 1013904223u;
        // Sizes run from 1024 to 33791 bytes, about 17 KB on average, which gives some 52 MB for
        // 3000 files. The shift drops the lowest bits, which repeat quickly in a generator of this
        // kind.
        u32 size = 1024 + (x >> 8) % 32768;
        char name[32];
        // Files are spread over 40 folders: number 83 becomes d03/file0083.bin. The same relative
        // name serves as archive entry and as path below files/.
        snprintf(name, sizeof name, "d%02u/file%04u.bin", i % 40, i);
        names.push_back(name);
        sizes.push_back(size);
        total += size;
    }
    std::vector<u8> directory(wad_DataOffset(kFiles));
    wad_PutHeader(directory.data(), kFiles, 0);
    std::string zpk = dir + "/bench.zpk";
    FILE *archive = fopen(zpk.c_str(), "wb");
    if (!archive)
        return 1;
    // A first copy of the directory, still without entries, takes up its space so that the file
    // data lands at the offsets recorded below.
    fwrite(directory.data(), 1, directory.size(), archive);
    u32 offset = (u32)directory.size();
    std::vector<u8> data;
    for (u32 i = 0; i < kFiles; i++) {
        wad_PutEntry(&directory[WAD_HEADER_SIZE + i * WAD_ENTRY_SIZE], names[i].c_str(), sizes[i], offset);
        offset += sizes[i];
        data.resize(sizes[i]);
        bench_Fill(data, i);
        fs::create_directories(fs::path(dir + "/files/" + names[i]).parent_path());
        paths.push_back(dir + "/files/" + names[i]);
        // One buffer goes to both places, so the two drivers read identical bytes.
        if (!bench_WriteFile(paths.back(), data.data(), data.size()) ||
            fwrite(data.data(), 1, data.size(), archive) != data.size())
            return 1;
    }
    // All entries are filled in by now. The directory has kept its length, so writing it again
    // over the first copy leaves the data behind it untouched.
    fseek(archive, 0, SEEK_SET);
    fwrite(directory.data(), 1, directory.size(), archive);
    fclose(archive);
    printf("%u files, %.1f MB\n", kFiles, total / 1e6);

    // Room for the largest possible file, 33791 bytes, since bench_ReadAll reads each file in one
    // call and does not grow the buffer.
    std::vector<u8> buffer(40000);
    bench_ReadAll(&g_diskFileSystem, paths, buffer); // warm the page cache
    double disk = bench_Best([&] {
        // A run that read too little would look fast, so a wrong total ends the program instead of
        // being printed.
        if (bench_ReadAll(&g_diskFileSystem, paths, buffer) != total)
            exit(1);
    });
    bench_Print("disk driver, one file each", total, disk);

    WadArchive *a = wad_Open(zpk.c_str(), 0);
    if (!a)
        return 1;
    double wad = bench_Best([&] {
        if (bench_ReadAll(&g_archiveFileSystem, names, buffer) != total)
            exit(1);
    });
    bench_Print("archive driver, file-backed", total, wad);
    wad_Close(a);

    // Opening and closing are part of this timing, so it includes loading the archive into memory;
    // the next measurement opens it once, outside the timed run.
    double wadLoaded = bench_Best([&] {
        WadArchive *m = wad_Open(zpk.c_str(), WAD_IN_MEMORY);
        if (!m || bench_ReadAll(&g_archiveFileSystem, names, buffer) != total)
            exit(1);
        wad_Close(m);
    });
    bench_Print("archive driver, load + in memory", total, wadLoaded);
    WadArchive *m = wad_Open(zpk.c_str(), WAD_IN_MEMORY);
    double wadMemory = bench_Best([&] {
        if (bench_ReadAll(&g_archiveFileSystem, names, buffer) != total)
            exit(1);
    });
    bench_Print("archive driver, in memory", total, wadMemory);
    wad_Close(m);
    // Time ratios are turned over to give speed ratios: 0.2 s on disk against 0.1 s in the archive
    // prints 2.00, twice as fast.
    printf("archive / disk speed: %.2f (file-backed), %.2f (load + memory), %.2f (memory)\n", disk / wad,
           disk / wadLoaded, disk / wadMemory);

    // Gzip: one ~50 MB file compressed by gzip, read back in 64 KB pieces.
    std::string text = dir + "/big.txt";
    data.resize(50 * 1000 * 1000);
    bench_Fill(data, 12345);
    if (!bench_WriteFile(text, data.data(), data.size()))
        return 1;
    std::string gz = text + ".gz";
    std::string gzip = "gzip -6 -c " + text + " > " + gz;
    if (std::system(gzip.c_str()) != 0)
        return 1;
    buffer.resize(65536);
    u64 unpacked = 0;
    double gzfs = bench_Best([&] {
        FileHandle h = gzfs_Open(gz.c_str(), "rb");
        // The lambda runs three times, so the count starts again in each run; otherwise the second
        // would end at 100 MB and fail the check below.
        unpacked = 0;
        i32 n;
        while ((n = gz_Read((GzStream *)h, buffer.data(), (u32)buffer.size())) > 0)
            unpacked += (u64)n;
        // The loop ends on 0 at the end of the data and on a negative value after an error, so
        // both the last result and the total are checked.
        if (n < 0 || unpacked != data.size())
            exit(1);
        gzfs_Close(h);
    });
    printf("gzip file: %.1f MB packed\n", fs::file_size(gz) / 1e6);
    bench_Print("gzip driver (uncompressed MB)", unpacked, gzfs);
    std::string zcat = "zcat " + gz + " > /dev/null";
    // This time includes starting a shell and the zcat process, which the driver's timing does not
    // have.
    double z = bench_Best([&] {
        if (std::system(zcat.c_str()) != 0)
            exit(1);
    });
    bench_Print("zcat (uncompressed MB)", unpacked, z);
    printf("gzip driver / zcat speed: %.2f\n", z / gzfs);
    fs::remove_all(dir, ec);
    return 0;
}
