// libFuzzer harness of the shader-script reader: any bytes, written to a
// memory-backed folder and loaded by shader_Load on a recording driver record that
// takes every program except those whose text holds "X", as every driver
// language in turn; the binding lists must stay within their storage.
#include "fuzz_common.h"

#include "memory_interface.h"
#include "render_state.h"
#include "shader.h"

#include <string.h>

// Runs shader_Load once per language pair with callbacks that compile nothing and hand out numbers
// as program handles. The pixel callback forwards to the vertex one, so both share this counter
// and the same rule for refusing a text. The driver record and cache entries are static and
// outlive each input, while every round constructs, loads, checks and destroys its own Shader.
static u32 s_programs;

static DriverProgram ORQ_CALL fuzzVertex(const char *text, const ProgramBinding *, u32, char **error, i32)
{
    if (strchr(text, 'X')) {
        // The caller may pass no place for a message. The text goes into a heap block of 4 bytes,
        // enough for "no" and its terminator.
        if (error) {
            *error = (char *)g_sys.heap->Alloc(4);
            strcpy(*error, "no");
        }
        return nullptr;
    }
    // Incremented before use, so the first handle is 1 and not the null that means failure.
    return (DriverProgram)(uintptr_t)++s_programs;
}
static DriverProgram ORQ_CALL fuzzPixel(const char *text, const ProgramBinding *b, char **error, i32 kind)
{
    return fuzzVertex(text, b, 0, error, kind);
}
static void ORQ_CALL fuzzRelease(DriverProgram) {}
// A clone shares its original's handle, which works because releasing does nothing.
static DriverProgram ORQ_CALL fuzzClone(DriverProgram p, const ProgramBinding *) { return p; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static RenderDriver driver;
    static ResourceEntry entries[64];
    if (!fuzz_WriteInput(data, size))
        return 0;
    driver.CreateVertexProgram = fuzzVertex;
    driver.CreatePixelProgram = fuzzPixel;
    driver.ReleaseVertexProgram = fuzzRelease;
    driver.ReleasePixelProgram = fuzzRelease;
    driver.CloneVertexProgram = fuzzClone;
    driver.ClonePixelProgram = fuzzClone;
    g_sys.render = &g_renderState;
    g_renderState.driver = &driver;
    // The global cache keeps this pointer after the function returns, so the array must be static;
    // the capacity has to match its length.
    g_renderState.cache.entries = entries;
    g_renderState.cache.capacity = 64;
    // Vertex language first, pixel language second; the third pair mixes two.
    const u8 languages[][2] = {{PROGRAM_ARB, PROGRAM_ARB},
                               {PROGRAM_GLSL, PROGRAM_GLSL},
                               {PROGRAM_ARB, PROGRAM_DX_TEXT},
                               {PROGRAM_DX_TEXT, PROGRAM_DX_TEXT},
                               {PROGRAM_HLSL, PROGRAM_HLSL}};
    for (const auto &l : languages) {
        driver.vertexLanguage = l[0];
        driver.pixelLanguage = l[1];
        driver.vertexShaderLevel = 0x200;
        driver.pixelShaderLevel = 0x140;
        Shader shader;
        shader_Construct(&shader);
        shader_Load(&shader, fuzz_Path(), true);
        // One slot stays free for the entry with a null source that ends each list. Checking the
        // counts first also keeps the indexing below within the arrays.
        if (shader.vertexConstants.count > SHADER_BINDINGS - 1 || shader.pixelConstants.count > SHADER_BINDINGS - 1)
            abort();
        if (shader.vertexBindings[shader.vertexConstants.count].source ||
            shader.pixelBindings[shader.pixelConstants.count].source)
            abort();
        shader_Destruct(&shader);
    }
    return 0;
}
