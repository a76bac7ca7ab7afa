// libFuzzer harness of the sprite-set loader: an SPC sheet read through the
// memory-file driver against a fixed 64 x 32 sheet image, on the texture
// path or the software path, then a text drawn through the set's sprites.
// The input is one byte of choices (bit 0 the software path, bit 1
// rectangle textures, bit 2 Direct3D, bit 3 the colour-source flag), the
// text up to the first NUL, and the SPC file after it.
#include "../../files/fuzz/fuzz_common.h"

#include "image.h"
#include "memfile.h"
#include "memory_interface.h"
#include "render_system.h"
#include "sprite.h"

#include <string.h>
#include <string>

namespace {

u32 s_handle = 0x100;

i32 ORQ_CALL fz_CreateTexture(TextureRecord *record, const Image *image, u32)
{
    record->width = (u16)image->width;
    record->height = (u16)image->height;
    record->handle = s_handle++;
    return 0;
}
void ORQ_CALL fz_ReleaseTexture(TextureRecord *record) { record->handle = 0; }
i32 ORQ_CALL fz_ShareTexture(TextureRecord *record, u32 handle)
{
    record->handle = handle;
    record->width = 64;
    record->height = 32;
    return 1;
}

RenderDriver s_driver;

// The memory-file driver with an existence test (the texture search asks
// for one), answered by opening the file as a memory file.
i32 ORQ_CALL fz_Exists(const char *name)
{
    FileHandle h = memfs_Open(name, "rb");
    if (!h)
        return 0;
    memfs_Close(h);
    return 1;
}
FileSystemDriver s_memoryFiles;

// The sheet image beside the input file, written once.
const char *sheetPath()
{
    static std::string path;
    if (path.empty()) {
        path = std::string(fuzz_Path()) + "_sheet.png";
        static u8 pixels[64 * 32 * 4];
        for (u32 i = 0; i < sizeof pixels; i++)
            pixels[i] = (u8)(i * 29);
        Image image;
        memset(&image, 0, sizeof image);
        image.width = 64;
        image.height = 32;
        image.bitsPerPixel = 32;
        image.bytesPerRow = 256;
        image.size = sizeof pixels;
        image.pixels = pixels;
        img_RegisterCodecs();
        imgpng_Save(path.c_str(), &image);
        renderSystem_Init();
        s_driver.CreateTexture = fz_CreateTexture;
        s_driver.ReleaseTexture = fz_ReleaseTexture;
        s_driver.ShareTexture = fz_ShareTexture;
        s_driver.maxTextureLog2 = 11;
        g_renderState.driver = &s_driver;
        viewport_SetRect(&g_renderState.viewport, 0, 0, 319, 239, 1.0f, 100.0f);
        s_memoryFiles = g_memoryFileSystem;
        s_memoryFiles.Exists = fz_Exists;
    }
    return path.c_str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const u8 choice = data[0];
    const uint8_t *zero = (const uint8_t *)memchr(data + 1, 0, size - 1);
    if (!zero || zero - (data + 1) > 1024)
        return 0;
    const std::string text((const char *)data + 1, (size_t)(zero - (data + 1)));
    const char *sheet = sheetPath();
    if (!fuzz_WriteInput(zero + 1, size - (size_t)(zero + 1 - data)))
        return 0;
    s_driver.caps = RENDER_CAP_HARDWARE | ((choice & 1) ? RENDER_CAP_SOFTWARE_PATHS : 0) |
                    ((choice & 2) ? RENDER_CAP_RECT_TEXTURES : 0);
    s_driver.rendererKind = (choice & 4) ? RENDERER_DIRECT3D : (choice & 1) ? RENDERER_SOFTWARE : RENDERER_OPENGL;

    FileSystemDriver *saved = g_sys.fileSystem;
    g_sys.fileSystem = &s_memoryFiles;
    SpriteSet *set = spriteSet_LoadSpc(sheet, fuzz_Path(), (choice & 8) ? 1 : 0);
    g_sys.fileSystem = saved;
    if (set) {
        renderSystem_ResetFrame();
        font_DrawTextSimple(text.c_str(), 5, 7, &set->font, 0);
        font_DrawText(text.c_str(), 5, 7, 0x18000, 0x10000, &set->font, 0);
        spriteSet_SetDepth(set, -2.0f, 0.5f);
        for (u32 i = 0; i < set->font.count && i < 8; i++) {
            Sprite *s = static_cast<Sprite *>(set->font.glyphs[i].sprite);
            if (!s)
                continue;
            s->x = 10.0f * (float)i;
            s->y = 3.0f;
            sprite_BuildQuad(s, nullptr, 0x10 | 0x4 | 0x100);
            sprite_Draw(s, &set->font.glyphs[i], 1);
        }
        spriteSet_Free(set);
    }
    return 0;
}
