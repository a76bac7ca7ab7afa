// libFuzzer harness of the scene file reader: any bytes, written to a
// memory-backed file (as the file-reader fuzzers do) and opened as a memory file, loaded with
// mesh_LoadTlhFile, with the face images built into atlases. Leaks are
// LeakSanitizer's to find: the engine's leak tracker records a fixed number
// of blocks, fewer than a hostile count may make the reader allocate before
// the stream runs dry (the unit tests run the reader under the tracker).
#include "fuzz_common.h"

#include "atlas.h"
#include "memfile.h"
#include "mesh.h"
#include "scene.h"
#include "tlh.h"

#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!fuzz_WriteInput(data, size))
        return 0;
    const char *path = fuzz_Path();
    FileSystemDriver *saved = g_sys.fileSystem;
    g_sys.fileSystem = &g_memoryFileSystem;
    Mesh *m = mesh_LoadTlhFile(path);
    g_sys.fileSystem = saved;
    if (m) {
        if (m->faceImages)
            atlas_Build(m);
        tlh_FreeMesh(m);
    }
    return 0;
}
