// Shared set-up of the file-reader fuzzers: the input is written to a file
// in a memory-backed folder and read back through the engine's drivers.
#ifndef FUZZ_COMMON_H
#define FUZZ_COMMON_H

#include "fileio.h"
#include "gzip.h"
#include "system_context.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

static void ORQ_CALL fuzz_Quiet(const char *) {}

// The path of this process's input file; the drivers are started on first use.
static const char *fuzz_Path(void)
{
    static std::string path;
    if (path.empty()) {
        g_sys.printHook = fuzz_Quiet;
        fio_Startup(0);
        gzfs_Install();
        const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path = std::string(dir) + "/orq_fuzz_" + std::to_string(getpid());
    }
    return path.c_str();
}

static bool fuzz_WriteInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(fuzz_Path(), "wb");
    if (!f)
        return false;
    bool ok = size == 0 || fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

#endif
