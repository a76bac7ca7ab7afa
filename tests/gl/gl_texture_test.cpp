// The OpenGL plug-in's textures, stages and scene control on llvmpipe, read
// back from the GL: formats and compression, cube faces from a cross, a
// normal map and the generated tables through the host's texture code, the
// stage set-up of a material, every render-target path, and the frame
// slots (depth functions, blend modes, the background crop, lines and
// points, ReadBuffer, the batcher) on pixels.
#include <gtest/gtest.h>

#include "rdc_windows.h"

#define GLEW_STATIC
#include <GL/glew.h>

#include "display.h"
#include "display_host.h"
#include "fileio.h"
#include "gl_texture.h"
#include "image.h"
#include "memory_interface.h"
#include "render_loader.h"
#include "render_system.h"
#include "resource_cache.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "test_window_win32.h"
#include "texture.h"

#include <math.h>
#include <string.h>
#include <vector>

namespace {

// Signature of the GL entry that selects a texture unit, looked up by name once a context exists.
// APIENTRY has to stay, because a call through the wrong calling convention corrupts the stack on
// 32-bit Windows.
typedef void(APIENTRY *ActiveTextureFn)(GLenum);

// The plug-in's texture record behind a host record (the plug-in shares
// this process, so its records can be read in place).
GlTexture *textureOf(const TextureRecord *record) { return reinterpret_cast<GlTexture *>((uintptr_t)record->handle); }

// The window size in pixels. The background test also divides by these to turn a pixel into a
// fraction of the frame, so the two uses must agree.
const int kWidth = 640, kHeight = 480;

// Integers rather than bytes, so that a failed check prints numbers and not characters.
struct Rgba {
    int r, g, b, a;
};

// An image whose pixels come from the current memory interface.
struct TestImage : Image {
    // Rows are packed without padding: 300 texels of 24 bits take 900 bytes. A non-zero `bytes`
    // replaces the computed size, which an image holding a whole chain of compressed levels needs.
    TestImage(u32 w, u32 h, i32 bits, u32 imageFormat = 0, u32 bytes = 0)
    {
        // Clears the Image base in one go, so fields not set below, such as the palette and the
        // level count, start at zero. This works as long as TestImage adds no fields of its own.
        memset(static_cast<Image *>(this), 0, sizeof(Image));
        width = w;
        height = h;
        bitsPerPixel = bits;
        format = imageFormat;
        bytesPerRow = w * (u32)bits / 8;
        size = bytes ? bytes : bytesPerRow * h;
        // An empty image still asks for one byte, so the allocation request is never for zero
        // bytes.
        pixels = (u8 *)g_sys.memory->Alloc(size ? size : 1);
        memset(pixels, 0, size);
    }
    ~TestImage() { img_Free(this, -1); }
    // Address of a texel of at least 8 bits. In a 24-bit image 12 texels wide, texel (5, 2) lies
    // at 2 * 36 + 15 = 87.
    u8 *at(u32 x, u32 y) { return pixels + (size_t)y * bytesPerRow + x * (u32)bitsPerPixel / 8; }
};

class GlTextures : public ::testing::Test {
protected:
    // Prepares the plug-in and the window but opens no display, because the renderer options
    // differ between tests. Each test calls openDisplay itself.
    void SetUp() override
    {
        driver = tst_LoadGlPlugin();
        ASSERT_NE(driver, nullptr);
        window = tst_MakeWindow("orq_gl_texture_test", "gl texture test", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        g_renderState.textureQuality = 3;
        // These three entries are exports of the plug-in module, reached by name rather than
        // through the driver table. The casts must match their signatures and calling convention,
        // since nothing checks them at run time.
        apply = (i32(ORQ_CALL *)(const Material *))sys_GetProcAddress(driver->module, "orqgl_ApplyPolygonMaterial");
        resetStages = (void(ORQ_CALL *)(void))sys_GetProcAddress(driver->module, "orqgl_ResetStages");
        begins = (u32(ORQ_CALL *)(void))sys_GetProcAddress(driver->module, "orqgl_PrimitiveBegins");
        ASSERT_TRUE(apply && resetStages && begins);
    }
    // Runs even when SetUp stopped at a failed assertion, hence the window check. The display
    // closes while the plug-in is still loaded, because releasing its surfaces calls into plug-in
    // code, and the window goes last.
    void TearDown() override
    {
        closeDisplay();
        tst_UnloadGlPlugin();
        if (window)
            DestroyWindow(window);
    }

    // Opens the renderer with the options and the display on the window.
    void openDisplay(u32 options)
    {
        DisplayDriver *display = g_sys.display->driver;
        ASSERT_NE(display, nullptr);
        // Open keeps the frame-buffer-object choice of an earlier Open.
        driver->flags &= ~(u32)RENDER_FLAG_FRAMEBUFFER_OBJECTS;
        // A failed assertion in this helper leaves the helper but not the test that called it.
        // `opened` then stays false, so closeDisplay does not tear down what was never completed.
        ASSERT_EQ(driver->Open(options), 0);
        ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
        g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
        ASSERT_EQ(display->SetMode(display->FindMode(0, 0, 32, -1) & 0xFFFF), 0);
        // Set before the surfaces are created. The ReadBuffer test relies on the frame having a
        // stencil buffer.
        driver->flags |= RENDER_FLAG_STENCIL;
        ASSERT_EQ(display->CreateSurfaces(1), 0);
        opened = true;
        // Depth testing starts off, so quads show whatever their z. Tests that need it turn it on
        // and turn it off again at their end.
        driver->SetState(RENDER_STATE_DEPTH, 0);
        // wglGetProcAddress needs a current GL context, so the lookup comes after the display is
        // up.
        activeTexture = (ActiveTextureFn)(void *)wglGetProcAddress("glActiveTextureARB");
    }
    // May be called twice: the render-target test closes after each path and TearDown calls it
    // again, where `opened` makes it return at once.
    void closeDisplay()
    {
        if (!opened)
            return;
        // Cached textures are released first, while the driver still has a display to delete them
        // on.
        cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
        DisplayDriver *display = g_sys.display->driver;
        display->ReleaseSurfaces();
        display->CloseDisplay();
        opened = false;
    }

    // One screen pixel, with y counted from the top row. A failed read is reported by EXPECT,
    // since ASSERT cannot be used in a function that returns a value, and then gives zeros.
    Rgba pixel(int x, int y)
    {
        u8 p[4] = {0, 0, 0, 0};
        EXPECT_EQ(driver->ReadBuffer(RENDER_READ_COLOUR, x, y, 1, 1, p), 0);
        return {p[0], p[1], p[2], p[3]};
    }
    // The texels of a level of the texture (the target's image for a cube face).
    std::vector<u8> texels(const TextureRecord &record, GLenum face, GLenum format, int bytes)
    {
        // The binding goes to the texture's own target, while `face` names the image to read. They
        // are equal for a plain texture, but a cube map is bound once and read through six face
        // names.
        GlTexture *tex = textureOf(&record);
        glBindTexture(tex->target, tex->name);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_HEIGHT, &h);
        // A level that does not exist reports a size of 0 and gives an empty vector. That is why
        // many tests assert the size before they index the result.
        std::vector<u8> out((size_t)(w * h * bytes));
        // The GL pads rows to 4 bytes by default: a row of 5 one-byte texels would advance by 8
        // and no longer match the packed vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Four bytes of GL_RED mean one float per texel, as the sine-tangent table needs. Four
        // bytes of GL_RGBA are still read as separate bytes.
        glGetTexImage(face, 0, format, bytes == 4 && format == GL_RED ? GL_FLOAT : GL_UNSIGNED_BYTE, out.data());
        // Leaves nothing bound on the active unit, so a caller that had applied a material must
        // set its stage up again before drawing.
        glBindTexture(tex->target, 0);
        return out;
    }
    // Queries through the texture's own target, which suits 2D and rectangle textures. A cube map
    // has no level size under its own target; use texels with a face name there.
    GLint levelParameter(const TextureRecord &record, int level, GLenum what)
    {
        GlTexture *tex = textureOf(&record);
        glBindTexture(tex->target, tex->name);
        GLint v = 0;
        glGetTexLevelParameteriv(tex->target, level, what, &v);
        glBindTexture(tex->target, 0);
        return v;
    }
    // An opaque white material with everything else zero. The stage count sits in the flags, and
    // the texture slots stay empty until a test fills them.
    Material material(u32 stages = 0, u8 shading = 5)
    {
        Material m;
        memset(&m, 0, sizeof m);
        m.flags = stages << MATERIAL_TEXTURE_COUNT_SHIFT;
        m.shading = shading;
        m.opacity = 255;
        m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 255;
        return m;
    }

    RenderDriver *driver = nullptr;
    HWND window = nullptr;
    // True only between a completed openDisplay and the next closeDisplay.
    bool opened = false;
    ActiveTextureFn activeTexture = nullptr;
    i32(ORQ_CALL *apply)(const Material *) = nullptr;
    void(ORQ_CALL *resetStages)(void) = nullptr;
    // A running count of primitives begun. Tests take the difference around a frame, so the
    // starting value does not matter.
    u32(ORQ_CALL *begins)(void) = nullptr;
};

// A screen quad of the pending list (upper-left, lower-left, lower-right,
// upper-right), at depth z, with texture coordinates over the whole texture.
struct Quad {
    float positions[4][4];
    float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    float (*sets[2])[2];
    u32 colours[4];
    // Points into this Quad's own arrays, so a copied Quad would still refer to the original. Pass
    // Quads by address and keep them alive until the queue has been flushed.
    Polygon polygon;

    // With a count of 3 the upper-right corner is dropped, which leaves the lower-left half of the
    // rectangle as a triangle.
    Quad(Material *m, float x0, float y0, float x1, float y1, float z = 0.0f, u16 count = 4)
    {
        const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        for (int i = 0; i < 4; i++) {
            positions[i][0] = corners[i][0];
            positions[i][1] = corners[i][1];
            positions[i][2] = 0.0f;
            // The depth travels in the fourth component and the third stays 0. A z of 0.2 ends up
            // at window depth (0.2 + 1) / 2 = 0.6.
            positions[i][3] = z;
            colours[i] = 0xffffffffu;
        }
        sets[0] = uv;
        sets[1] = nullptr;
        memset(&polygon, 0, sizeof polygon);
        polygon.count = count;
        polygon.material = m;
        polygon.positions = positions;
        polygon.uvSets = sets;
        polygon.colours = colours;
    }
};

// One frame: begin, clear to the colour, queue, flush, end.
void drawFrame(RenderDriver *d, const u8 clear[3], std::vector<Quad *> quads, TextureRecord *background = nullptr)
{
    // The colour may be null when a background texture is given, as in the crop test. The depth
    // buffer is cleared to 0.5, the middle of the range, so that the depth test can place quads on
    // both sides of it.
    d->BeginScene();
    d->Clear(clear, 0.5f, background, 0);
    // The pending list is reset before anything is queued. A polygon left over from an earlier
    // frame would point into a Quad that may no longer exist.
    renderSystem_ResetFrame();
    for (Quad *q : quads)
        frame_AddPolygon(&q->polygon, 0);
    d->FlushQueue(0);
    d->EndScene();
}

// Both ends are included: 248 with a tolerance of 7 accepts 241 to 255.
bool near(int a, int b, int tolerance) { return a >= b - tolerance && a <= b + tolerance; }

// ---- formats ----------------------------------------------------------

TEST_F(GlTextures, FormatTableAndCompressionRule)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    // The rows vary size, depth and flags around the first one, so a wrong internal format points
    // at the rule that failed. Compression needs bit 0x100, both sides a multiple of 4 and bit
    // 0x20 clear.
    struct Case {
        u32 w, h;
        i32 bits;
        u32 flags;
        GLint internal;
    } cases[] = {
        {64, 64, 24, 0x100, GL_COMPRESSED_RGB_S3TC_DXT1_EXT}, // compression asked and possible
        {64, 64, 32, 0x100, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {30, 30, 24, 0x100, GL_RGB8}, // 30 is not a multiple of 4
        {64, 64, 24, 0x120, GL_RGB8}, // kept by the host: never compressed
        {64, 64, 24, 0, GL_RGB8},
        {64, 64, 32, 0, GL_RGBA8},
    };
    for (const Case &c : cases) {
        TestImage image(c.w, c.h, c.bits);
        // A handle of 0 means that the record holds no texture. CreateTexture fills it in and
        // ReleaseTexture must put it back to 0.
        TextureRecord record = {0, 0, 0};
        ASSERT_EQ(driver->CreateTexture(&record, &image, c.flags), 0);
        EXPECT_EQ(levelParameter(record, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internal) << c.w << " " << c.bits;
        driver->ReleaseTexture(&record);
        EXPECT_EQ(record.handle, 0u);
    }

    // Palette indices and 5-5-5 words arrive as R, G, B bytes.
    TestImage indexed(4, 2, 8);
    // 256 entries of three bytes, R, G, B.
    indexed.palette = (u8 *)g_sys.memory->Alloc(768);
    memset(indexed.palette, 0, 768);
    // The indices run from 1 to 8, so a lookup that is off by one gives a visibly different red.
    // For i = 3 the pixel holds 4, and entry 4 has red 90 at byte 12 and blue 200 at byte 14.
    for (int i = 0; i < 8; i++) {
        indexed.pixels[i] = (u8)(i + 1);
        indexed.palette[(i + 1) * 3] = (u8)(30 * i);
        indexed.palette[(i + 1) * 3 + 2] = 200;
    }
    TextureRecord pal = {0, 0, 0};
    ASSERT_EQ(driver->CreateTexture(&pal, &indexed, 0), 0);
    EXPECT_EQ(levelParameter(pal, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8);
    std::vector<u8> rgb = texels(pal, GL_TEXTURE_2D, GL_RGB, 3);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(rgb[i * 3], 30 * i) << i;
        EXPECT_EQ(rgb[i * 3 + 2], 200) << i;
    }
    TestImage words(2, 1, 16);
    // Full red, then green 16 of 31 with full blue. Widening 5 bits to 8 may shift (31 to 248, 16
    // to 128) or scale (31 to 255, 16 to 132), and the tolerance of 7 below accepts both.
    const u16 w555[2] = {(u16)(31 << 10), (u16)(16 << 5 | 31)};
    memcpy(words.pixels, w555, 4);
    TextureRecord packed = {0, 0, 0};
    ASSERT_EQ(driver->CreateTexture(&packed, &words, 0), 0);
    rgb = texels(packed, GL_TEXTURE_2D, GL_RGB, 3);
    EXPECT_TRUE(near(rgb[0], 248, 7) && rgb[1] == 0 && rgb[2] == 0) << (int)rgb[0] << "," << (int)rgb[1];
    EXPECT_TRUE(rgb[3] == 0 && near(rgb[4], 128, 7) && near(rgb[5], 248, 7));
    TestImage twelve(2, 2, 12);
    // A depth of 12 bits has no conversion, so creation must report an error and leave the handle
    // at 0.
    TextureRecord refused = {0, 0, 0};
    EXPECT_NE(driver->CreateTexture(&refused, &twelve, 0), 0);
    EXPECT_EQ(refused.handle, 0u);

    // Stored DXT1 levels: each level its block size.
    TestImage dxt(64, 64, 4, 2, 2048 + 512 + 128 + 32 + 8 + 8 + 8);
    // Seven levels lead from 64x64 down to 1x1. DXT1 stores 8 bytes for a 4x4 block, so the first
    // takes 16 * 16 * 8 = 2048 bytes, and the last three (4x4, 2x2, 1x1) take a whole block of 8
    // each.
    dxt.mipLevels = 7;
    TextureRecord levels = {0, 0, 0};
    ASSERT_EQ(driver->CreateTexture(&levels, &dxt, 0), 0);
    const GLint sizes[7] = {2048, 512, 128, 32, 8, 8, 8};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(levelParameter(levels, i, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB), sizes[i]) << i;

    // Size and kind: rectangles for other sizes when the GL has them,
    // floats as one luminance float, mipmaps generated on request.
    TestImage odd(300, 200, 24), square(256, 256, 24), floats(8, 8, 32, IMG_FORMAT_FLOAT);
    TextureRecord r1 = {0, 0, 0}, r2 = {0, 0, 0}, r3 = {0, 0, 0}, r4 = {0, 0, 0};
    ASSERT_EQ(driver->CreateTexture(&r1, &odd, 0), 0);
    ASSERT_EQ(driver->CreateTexture(&r2, &square, TEX_MIPMAP), 0);
    ASSERT_EQ(driver->CreateTexture(&r3, &floats, 0), 0);
    // Neither 300 nor 200 is a power of two, so the target depends on what this GL offers and the
    // expected value is taken from the driver's caps.
    EXPECT_EQ(textureOf(&r1)->target,
              (driver->caps & RENDER_CAP_RECT_TEXTURES) ? (u32)GL_TEXTURE_RECTANGLE_ARB : (u32)GL_TEXTURE_2D);
    EXPECT_EQ(textureOf(&r2)->target, (u32)GL_TEXTURE_2D);
    // The record still counts one level although the GL holds a generated chain. The next check
    // proves the chain: level 3 of a 256 texture is 256 / 8 = 32 wide.
    EXPECT_EQ(textureOf(&r2)->mipLevels, 1u);
    EXPECT_EQ(levelParameter(r2, 3, GL_TEXTURE_WIDTH), 32);
    EXPECT_EQ(levelParameter(r3, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE32F_ARB);
    // The second record starts empty and gets its size from the texture behind the shared handle.
    EXPECT_EQ(driver->ShareTexture(&r4, r2.handle), 0);
    EXPECT_EQ(r4.width, 256);

    // A texture larger than the GL takes is refused, not kept empty.
    TestImage huge(20000, 4, 24);
    // The width of 20000 has to exceed the GL's largest texture size. On a GL with a higher limit
    // this check would stop testing the refusal.
    TextureRecord big = {0, 0, 0};
    EXPECT_NE(driver->CreateTexture(&big, &huge, 0), 0);
    EXPECT_EQ(big.handle, 0u);
    for (TextureRecord *r : {&pal, &packed, &levels, &r1, &r2, &r3})
        driver->ReleaseTexture(r);
}

TEST_F(GlTextures, UpdatesStayWithinTheTextureAndFacesNeedACubeMap)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    TestImage small(4, 4, 24), other(4, 4, 24), large(8, 8, 24);
    // The three images are filled with 0, 90 and 200, so the texels read back tell which upload
    // reached the texture.
    memset(other.pixels, 90, other.size);
    memset(large.pixels, 200, large.size);
    TextureRecord record = {0, 0, 0};
    ASSERT_EQ(driver->CreateTexture(&record, &small, 0), 0);
    // glGetError may hold several pending errors and returns one per call, so it is drained in a
    // loop. An old error would otherwise be blamed on the update below.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Refused before anything is converted or handed to the GL.
    driver->UpdateTexture(&record, &large);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // 4 * 4 texels of 3 bytes make 48, all still zero from the first image.
    EXPECT_EQ(texels(record, GL_TEXTURE_2D, GL_RGB, 3), std::vector<u8>(48, 0));
    driver->UpdateTexture(&record, &other);
    EXPECT_EQ(texels(record, GL_TEXTURE_2D, GL_RGB, 3), std::vector<u8>(48, 90));
    driver->ReleaseTexture(&record);

    // A face can only be added to an existing cube map. This record is empty, so the call must
    // fail although the image itself is valid.
    TextureRecord none = {0, 0, 0};
    EXPECT_EQ(driver->CreateTexture(&none, &small, TEX_CUBE_FACE | TEX_CUBE_MAP | 2), -1);
}

// ---- cube maps, normal maps, generated tables --------------------------

TEST_F(GlTextures, CubeFacesFromACrossTurnAsTheyShould)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    // The cross is upright, three cells wide and four high, which makes the image 12 by 16 texels.
    const u32 n = 4;
    TestImage cross(3 * n, 4 * n, 24);
    // Each cell its own colour, with a white mark in its upper-left texel.
    for (u32 row = 0; row < 4; row++)
        for (u32 col = 0; col < 3; col++)
            for (u32 y = 0; y < n; y++)
                for (u32 x = 0; x < n; x++) {
                    // Red names the row (10, 70, 130, 190) and green the column (10, 90, 170), so
                    // any texel tells which cell it came from. The white corner shows how the cell
                    // was turned.
                    u8 *p = cross.at(col * n + x, row * n + y);
                    const bool mark = x == 0 && y == 0;
                    p[0] = mark ? 255 : (u8)(row * 60 + 10);
                    p[1] = mark ? 255 : (u8)(col * 80 + 10);
                    p[2] = mark ? 255 : 0;
                }
    Material m = material(1);
    ASSERT_EQ(texture_CubeFromCross(&m, &cross, 1), 0);
    // Six of the twelve cells carry a face, listed in the GL's face order. The mark's final
    // position fixes the rotation: a quarter turn left takes (0, 0) to (0, 3).
    struct Face {
        u32 row, col;
        u32 markX, markY; // where the cell's upper-left corner ends up
    } faces[6] = {
        {1, 2, 0, n - 1},     // +x: a quarter turn left
        {1, 0, n - 1, 0},     // -x: a quarter turn right
        {3, 1, 0, 0},         // +y
        {1, 1, 0, 0},         // -y
        {0, 1, 0, 0},         // +z
        {2, 1, n - 1, n - 1}, // -z: half a turn
    };
    // The six GL face names are consecutive values, so adding f to the first one walks through
    // them in the order of the table.
    for (u32 f = 0; f < 6; f++) {
        std::vector<u8> t = texels(m.textures[0], GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, GL_RGB, 3);
        ASSERT_EQ(t.size(), (size_t)n * n * 3) << f;
        for (u32 y = 0; y < n; y++)
            for (u32 x = 0; x < n; x++) {
                const u8 *p = &t[(y * n + x) * 3];
                const bool mark = x == faces[f].markX && y == faces[f].markY;
                // Face 0 comes from row 1, column 2: its texels must have red 70 and green 170,
                // except the white one at (0, 3).
                ASSERT_EQ(p[0], mark ? 255 : faces[f].row * 60 + 10) << "face " << f << " " << x << "," << y;
                ASSERT_EQ(p[1], mark ? 255 : faces[f].col * 80 + 10) << "face " << f << " " << x << "," << y;
            }
    }
    material_FreeTextures(&m);
}

TEST_F(GlTextures, NormalMapFromAHeightRamp)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    // Heights rise by 8 a column and 4 a row; the right and lower
    // neighbours wrap around.
    TestImage heights(16, 8, 8);
    // The largest height is 15 * 8 + 7 * 4 = 148, so no value wraps in its byte.
    for (u32 y = 0; y < 8; y++)
        for (u32 x = 0; x < 16; x++)
            *heights.at(x, y) = (u8)(x * 8 + y * 4);
    Material m = material(1);
    TextureRecord &record = m.textures[0];
    // The size is kept so that texels and heights can be compared one to one.
    ASSERT_EQ(texture_Upload(&m, &record, &heights, 1 | TEX_NORMAL_MAP | TEX_KEEP_SIZE), 0);
    std::vector<u8> t = texels(record, GL_TEXTURE_2D, GL_RGBA, 4);
    ASSERT_EQ(t.size(), 16u * 8 * 4);
    // Scales a height difference to a slope: a step of 8 becomes 8 * 4 / 255, about 0.125.
    const double k = 4.0 / 255.0;
    for (u32 y = 0; y < 8; y++)
        for (u32 x = 0; x < 16; x++) {
            // At (0, 0) the heights are c = 0, r = 8, d = 4, so v is about (-0.125, 0.063, 1).
            // Divided by its length 1.0098 and mapped by * 127 + 128, it gives the bytes 112, 135,
            // 253. At the last column r comes from column 0 and the slope turns sharply.
            const double c = x * 8 + y * 4, r = ((x + 1) % 16) * 8 + y * 4, d = x * 8 + ((y + 1) % 8) * 4;
            const double v[3] = {(c - r) * k, -(c - d) * k, 1.0};
            const double len = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const u8 *p = &t[(y * 16 + x) * 4];
            for (int i = 0; i < 3; i++)
                ASSERT_TRUE(near(p[i], (int)(v[i] / len * 127.0 + 128.0), 1))
                    << x << "," << y << " component " << i << ": " << (int)p[i];
            // The fourth channel carries the original height unchanged, so this check needs no
            // tolerance.
            ASSERT_EQ(p[3], (u8)c) << x << "," << y;
        }
    texture_Release(&record);
    driver->ReleaseTexture(&record);
}

TEST_F(GlTextures, GeneratedTablesHoldTheirFunctions)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    // Four stages, one for each table built below. The last argument of a proc_ call is the stage
    // counted from 1, so stage 3 lands in textures[2].
    Material m = material(4);

    // Power ramp, exponent 2, five texels.
    ASSERT_EQ(proc_Power(&m, 5, 2.0f, 1), 0);
    std::vector<u8> power = texels(m.textures[0], GL_TEXTURE_2D, GL_RED, 1);
    // Texel i holds (i / 4)^2 * 255 with the fraction cut off: 1 / 16 * 255 = 15.94 becomes 15.
    EXPECT_EQ(power, (std::vector<u8>{0, 15, 63, 143, 255}));

    // N.H^k ramp: width 2 is all zero; width 16 against the formula.
    Material z = material(1);
    ASSERT_EQ(proc_NHxK(&z, 2, 4, 1), 0);
    std::vector<u8> zero = texels(z.textures[0], GL_TEXTURE_2D, GL_RGBA, 4);
    EXPECT_EQ(zero, std::vector<u8>(2 * 4 * 4, 0));
    ASSERT_EQ(proc_NHxK(&m, 16, 32, 2), 0);
    std::vector<u8> nhxk = texels(m.textures[1], GL_TEXTURE_2D, GL_RED, 1);
    for (u32 y = 0; y < 32; y++)
        for (u32 x = 0; x < 16; x++) {
            // Both coordinates reach exactly 1 at the last texel, hence the division by size - 1.
            const double u = x / 15.0, v = y / 31.0;
            double want = 0.0;
            // In column 0 the base below would be negative, and pow of a negative number with a
            // fractional exponent is not a number. The table holds zero there instead.
            if (x > 0) {
                // In the last column a = 0.96875 * 16 / 15 = 1.033, so the result can exceed 1.
                // With v = 0 it is 0.1 * 1.033, byte 26. With v = 1 the exponent is 2^7 = 128, the
                // power is far above 1 and the clamp gives 255.
                const double a = (u - 0.5 / 16) * 16 / 15;
                want = (0.9 * v * v + 0.1) * pow(a, pow(v + 1, 7));
                want = want > 1 ? 1 : (want < 0 ? 0 : want);
            }
            ASSERT_TRUE(near(nhxk[y * 16 + x], (int)(want * 255.0), 1)) << x << "," << y;
        }

    // Normalised N.H: (u / sqrt(v))^e, at most 1; exponents key apart.
    ASSERT_EQ(proc_NHHH(&m, 16, 16, 20.0f, 3), 0);
    Material other = material(1);
    ASSERT_EQ(proc_NHHH(&other, 16, 16, 40.0f, 1), 0);
    // Both tables have the same size. Equal handles would mean that the exponent is left out of
    // the cache key and one table serves for both.
    EXPECT_NE(m.textures[2].handle, other.textures[0].handle);
    std::vector<u8> nhhh = texels(m.textures[2], GL_TEXTURE_2D, GL_RED, 1);
    // Row 0 is skipped, because the formula divides by sqrt(0) there.
    for (u32 y = 1; y < 16; y++)
        for (u32 x = 0; x < 16; x++) {
            // For x = 14 in the last row this is (14 / 15)^20 = 0.252, byte 64. Where u exceeds
            // sqrt(v) the power is above 1 and is cut to 1.
            double want = pow((x / 15.0) / sqrt(y / 15.0), 20.0);
            want = want < 1 ? want : 1;
            ASSERT_TRUE(near(nhhh[y * 16 + x], (int)(want * 255.0), 1)) << x << "," << y;
        }

    // Sine-tangent table: floats.
    ASSERT_EQ(proc_SinTan(&m, 8, 8, 4), 0);
    std::vector<u8> raw = texels(m.textures[3], GL_TEXTURE_2D, GL_RED, 4);
    ASSERT_EQ(raw.size(), 8u * 8 * 4);
    for (u32 y = 0; y < 8; y++)
        for (u32 x = 0; x < 8; x++) {
            float value;
            // The vector holds raw bytes, so the float is copied out rather than read through a
            // cast pointer. The largest value is sin(1) * tan(1) = 1.31, which a byte texture
            // could not hold.
            memcpy(&value, &raw[(y * 8 + x) * 4], 4);
            ASSERT_NEAR(value, sin(x / 7.0) * tan(y / 7.0), 1e-5) << x << "," << y;
        }

    // Normalisation cube map of an odd size: every texel the direction it
    // points along; the centre of +x is (255, 127, 127, 255).
    Material cube = material(1);
    // An odd size has a texel exactly in the middle of each face, which the last check of this
    // cube uses.
    ASSERT_EQ(proc_CubeNormalizer(&cube, 5, 5, 1), 0);
    for (u32 f = 0; f < 6; f++) {
        std::vector<u8> t = texels(cube.textures[0], GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, GL_RGBA, 4);
        ASSERT_EQ(t.size(), 5u * 5 * 4);
        for (u32 y = 0; y < 5; y++)
            for (u32 x = 0; x < 5; x++) {
                // Both run from -1 to 1 inclusive, so the outer texels point along the face's
                // edges and not half a texel inside them.
                const double s = 2 * (x / 4.0) - 1, tt = 2 * (y / 4.0) - 1;
                double d[3];
                // The direction of a face's texel under the GL's cube-map convention. The signs
                // differ per face, and a single wrong one would mirror that face.
                switch (f) {
                case 0: d[0] = 1, d[1] = -tt, d[2] = -s; break;
                case 1: d[0] = -1, d[1] = -tt, d[2] = s; break;
                case 2: d[0] = s, d[1] = 1, d[2] = tt; break;
                case 3: d[0] = s, d[1] = -1, d[2] = -tt; break;
                case 4: d[0] = s, d[1] = -tt, d[2] = 1; break;
                default: d[0] = -s, d[1] = -tt, d[2] = -1; break;
                }
                const double len = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // Maps a component from -1..1 to a byte with the fraction cut off: 0 gives 127.5
                // and so 127, and 1 gives 255.
                for (int i = 0; i < 3; i++)
                    ASSERT_TRUE(near(t[(y * 5 + x) * 4 + i], (int)((d[i] / len + 1) / 2 * 255.0), 1))
                        << "face " << f << " " << x << "," << y;
                ASSERT_EQ(t[(y * 5 + x) * 4 + 3], 255);
            }
    }
    std::vector<u8> px = texels(cube.textures[0], GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_RGBA, 4);
    // Byte 48 is texel (2, 2) of a row of five: (2 * 5 + 2) * 4. Its direction is exactly (1, 0,
    // 0), so it is compared without tolerance.
    EXPECT_EQ(std::vector<u8>(px.begin() + 48, px.begin() + 52), (std::vector<u8>{255, 127, 127, 255}));
    for (Material *x : {&m, &z, &other, &cube})
        material_FreeTextures(x);
}

// ---- stages -----------------------------------------------------------

TEST_F(GlTextures, StageSetUpFollowsTheMaterial)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    ASSERT_GE(driver->textureUnits, 2);
    ASSERT_NE(activeTexture, nullptr);
    driver->SetState(RENDER_STATE_MULTITEXTURE, 1);
    // No polygon is drawn in this test. The material is applied directly between BeginScene and
    // EndScene, and the resulting GL state is queried.
    driver->BeginScene();
    TestImage image(8, 8, 24);
    Material m = material(2);
    ASSERT_EQ(texture_CreateFromImage(&m, &image, 0, 1 | TEX_KEEP_SIZE), 0);
    ASSERT_EQ(texture_CreateFromImage(&m, &image, 0, 2 | TEX_KEEP_SIZE), 0);
    // Combine mode 7, anisotropic filter, wrap row 2, reflection mapping on
    // the last of the two stages.
    m.flags |= 0x7000 | 0x30000 | 0x80000 | 0x100;
    apply(&m);
    GLint value = 0;
    // Environment, generation and matrix state belong to a texture unit, so the unit must be
    // selected before anything is queried.
    activeTexture(GL_TEXTURE0_ARB);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &value);
    EXPECT_EQ(value, GL_MODULATE);
    GLfloat scale = 0;
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, &scale);
    // The combine mode's doubling belongs to the second stage. The first stage modulates at scale
    // 1, and a 2 here would double the brightness twice.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    activeTexture(GL_TEXTURE1_ARB);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &value);
    EXPECT_EQ(value, GL_MODULATE);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, &scale);
    EXPECT_EQ(scale, 2.0f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &value);
    EXPECT_EQ(value, GL_REFLECTION_MAP_ARB);
    // The matrix is stored by columns, so elements 12 and 13 are the offsets. It computes s * 0.5
    // + 0.5 and t * -0.5 + 0.5, which takes -1..1 to 0..1 and turns t over: t = 1 becomes 0.
    GLfloat matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_EQ(matrix[0], 0.5f);
    EXPECT_EQ(matrix[5], -0.5f);
    EXPECT_EQ(matrix[12], 0.5f);
    EXPECT_EQ(matrix[13], 0.5f);
    // The parameter queries below read whatever is bound on the active unit. Unit 1 is still
    // selected and apply has bound this texture there.
    GlTexture *tex = textureOf(&m.textures[1]);
    GLint wrap = 0, minify = 0, magnify = 0;
    GLfloat anisotropy = 0;
    glGetTexParameteriv(tex->target, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(tex->target, GL_TEXTURE_MIN_FILTER, &minify);
    glGetTexParameteriv(tex->target, GL_TEXTURE_MAG_FILTER, &magnify);
    glGetTexParameterfv(tex->target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(minify, GL_LINEAR);
    EXPECT_EQ(magnify, GL_LINEAR);
    // With a maximum of 1 the anisotropic filter could not be told from filter 2, so the
    // comparisons would prove nothing.
    EXPECT_GT(g_renderState.maxAnisotropy, 1u);
    EXPECT_EQ(anisotropy, (float)g_renderState.maxAnisotropy);

    // Filter 2 samples without anisotropy; generation on the first of two
    // stages does nothing there.
    resetStages();
    m.flags = (m.flags & ~0x30000u) | 0x20000;
    apply(&m);
    activeTexture(GL_TEXTURE1_ARB);
    glGetTexParameterfv(tex->target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(anisotropy, 1.0f);
    resetStages();
    // Same flag, different stage count: in `first` the first stage is also the last and gets the
    // generated coordinates, in `twoStages` it is not and gets none. Both borrow m's texture
    // records, so only m frees them at the end.
    Material first = material(1);
    first.textures[0] = m.textures[0];
    first.flags |= 0x100;
    Material twoStages = material(2);
    twoStages.textures[0] = m.textures[0];
    twoStages.textures[1] = m.textures[1];
    twoStages.flags |= 0x100;
    apply(&twoStages);
    activeTexture(GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    resetStages();
    apply(&first);
    activeTexture(GL_TEXTURE0_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    resetStages();
    activeTexture(GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));

    // A float texture keeps its nearest filters; only the wrap changes.
    Material floats = material(1);
    ASSERT_EQ(proc_SinTan(&floats, 4, 4, 1), 0);
    // Asks for the anisotropic filter, which would set a linear minify filter on an ordinary
    // texture.
    floats.flags |= 0x30000;
    apply(&floats);
    GlTexture *ft = textureOf(&floats.textures[0]);
    glGetTexParameteriv(ft->target, GL_TEXTURE_MIN_FILTER, &minify);
    EXPECT_EQ(minify, GL_NEAREST);
    resetStages();
    driver->EndScene();
    material_FreeTextures(&m);
    material_FreeTextures(&floats);
}

// ---- render targets -----------------------------------------------------

TEST_F(GlTextures, EveryRenderTargetPathDrawsIntoItsTexture)
{
    // The options take effect when the renderer is opened, so the loop opens and closes the
    // display once per row. The expected kind also proves that the intended path ran and not a
    // fallback.
    struct Path {
        u32 options;
        u32 kind;
    } paths[] = {
        {RENDER_FLAG_EXTENSIONS | RENDER_FLAG_FRAMEBUFFER_OBJECTS, GL_TARGET_FRAMEBUFFER},
        {RENDER_FLAG_EXTENSIONS, GL_TARGET_PBUFFER},
        {0, GL_TARGET_COPY},
    };
    const u8 green[3] = {0, 200, 0}, blue[3] = {0, 0, 160};
    for (const Path &path : paths) {
        openDisplay(path.options);
        Material target = material(1, 5);
        ASSERT_EQ(texture_CreateRenderTarget(&target, 128, 128, 1 | TEX_TARGET_DEPTH), 0);
        GlTexture *tex = textureOf(&target.textures[0]);
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->targetKind, path.kind) << path.options;

        // Into the target: green, with a red square in its upper part.
        Material red = material(0, 5);
        red.diffuse[1] = red.diffuse[2] = 0;
        // Covers columns 32 to 64 and rows 16 to 48 of the 128x128 target. It is off centre
        // vertically, so a flip can be seen.
        Quad square(&red, 32, 16, 64, 48);
        ASSERT_EQ(driver->SetRenderTarget(&target.textures[0], 0), 0);
        drawFrame(driver, green, {&square});
        // Drawing goes back to the screen before the texture is sampled, since a target cannot be
        // drawn to and read from at the same time.
        ASSERT_EQ(driver->SetRenderTarget(nullptr, 0), 0);

        // The target drawn on the screen at 1:1 over a blue frame; the GL
        // keeps the target's rows bottom first.
        Quad shown(&target, 0, 0, 128, 128);
        drawFrame(driver, blue, {&shown});
        // The red square shows at rows 128 - 48 = 80 to 128 - 16 = 112, so (48, 96) is red. (100,
        // 32) lies in the green part, and (300, 300) is outside the quad on the blue frame.
        Rgba inside = pixel(48, 96), outside = pixel(100, 32), beyond = pixel(300, 300);
        EXPECT_TRUE(inside.r > 200 && inside.g < 40) << path.options << ": " << inside.r << "," << inside.g;
        EXPECT_TRUE(outside.g > 150 && outside.r < 40) << path.options << ": " << outside.r << "," << outside.g;
        EXPECT_TRUE(beyond.b > 120 && beyond.g < 40) << path.options;
        material_FreeTextures(&target);

        // On a GL with rectangle textures a target of another size is one,
        // drawn into and read back on every path (the choice of binding
        // without a rectangle extension is a rule of gl_rules_test). The
        // caps say rectangles here as such a GL's probe would.
        const u32 caps = driver->caps;
        driver->caps = (caps & ~(u32)RENDER_CAP_NON_POWER_OF_TWO) | RENDER_CAP_RECT_TEXTURES;
        Material odd = material(1, 5);
        ASSERT_EQ(texture_CreateRenderTarget(&odd, 200, 100, 1), 0);
        // Restored as soon as the target exists, so that the altered caps affect its creation and
        // not the drawing that follows.
        driver->caps = caps;
        GlTexture *rect = textureOf(&odd.textures[0]);
        EXPECT_EQ(rect->target, (u32)GL_TEXTURE_RECTANGLE_ARB);
        EXPECT_EQ(rect->targetKind, path.kind);
        ASSERT_EQ(driver->SetRenderTarget(&odd.textures[0], 0), 0);
        drawFrame(driver, green, {});
        ASSERT_EQ(driver->SetRenderTarget(nullptr, 0), 0);
        // A pbuffer's texels are its image while it is bound to the texture.
        apply(&odd);
        std::vector<u8> t = texels(odd.textures[0], rect->target, GL_RGB, 3);
        resetStages();
        ASSERT_EQ(t.size(), 200u * 100 * 3) << path.options;
        // The first texel and the green byte of the last one. Both being green shows that the
        // clear reached opposite corners of the 200x100 image.
        EXPECT_TRUE(t[0] < 40 && t[1] > 150 && t[2] < 40) << path.options;
        EXPECT_TRUE(t[t.size() - 2] > 150) << path.options;
        material_FreeTextures(&odd);
        // Closed here so that the next row can open the renderer with other options.
        closeDisplay();
    }
}

// ---- the frame slots on pixels ------------------------------------------

TEST_F(GlTextures, DepthFunctionsAndStates)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    // SetState answers 1 for a state it knows and 0 for one it does not.
    EXPECT_EQ(driver->SetState(RENDER_STATE_DEPTH, 1), 1);
    EXPECT_EQ(driver->SetState(99, 1), 0);
    const u8 black[3] = {0, 0, 0};
    Material white = material(0, 5);
    // The first flag belongs to the quad at window depth 0.6, the second to the one at 0.4. Code 3
    // passes neither, because none of the quads lies at exactly 0.5. The last row depends on its
    // place: code 0 changes nothing, so the function of code 8 still holds.
    struct Case {
        i32 code;
        bool nearPasses, farPasses; // quads in front of and behind the cleared 0.5
    } cases[] = {
        {1, false, false}, {2, false, true}, {3, false, false}, {4, false, true}, {5, true, false},
        {6, true, true},   {7, true, false}, {8, true, true},   {0, true, true}, // 0 keeps the function set last
    };
    for (const Case &c : cases) {
        EXPECT_EQ(driver->SetState(RENDER_STATE_DEPTH_FUNC, c.code), 1);
        // Window depth (z + 1) / 2: 0.6 against the cleared 0.5, and 0.4.
        Quad front(&white, 10, 10, 60, 60, 0.2f), back(&white, 100, 10, 150, 60, -0.2f);
        drawFrame(driver, black, {&front, &back});
        EXPECT_EQ(pixel(30, 30).r > 128, c.nearPasses) << "code " << c.code;
        EXPECT_EQ(pixel(120, 30).r > 128, c.farPasses) << "code " << c.code;
    }
    driver->SetState(RENDER_STATE_DEPTH, 0);
}

TEST_F(GlTextures, BlendModes)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    const u8 clear[3] = {200, 100, 40};
    // The cleared colour is what the blend finds in the frame, so it serves as the destination
    // term in the formulas below.
    const double d[3] = {200 / 255.0, 100 / 255.0, 40 / 255.0};
    const double s[3] = {60 / 255.0, 180 / 255.0, 250 / 255.0}, a = 128 / 255.0;
    for (u32 index = 0; index < 8; index++) {
        Material m = material(0, 5);
        m.diffuse[0] = 60, m.diffuse[1] = 180, m.diffuse[2] = 250;
        m.opacity = 128;
        m.flags |= index << MATERIAL_BLEND_SHIFT;
        Quad q(&m, 10, 10, 60, 60);
        drawFrame(driver, clear, {&q});
        Rgba p = pixel(30, 30);
        const int got[3] = {p.r, p.g, p.b};
        for (int i = 0; i < 3; i++) {
            // Mode 2 in red: 60 * 0.502 + 200 * 0.498 = 129.7, expected as 130. Mode 5 in red: 2 *
            // 60 * 200 / 255 = 94.
            double want;
            switch (index) {
            case 1: want = d[i] * (1 - s[i]); break;
            case 2: want = s[i] * a + d[i] * (1 - a); break;
            case 3: want = s[i] + d[i]; break;
            case 5: want = 2 * s[i] * d[i]; break;
            case 6: want = d[i] * s[i]; break;
            default: want = s[i]; break; // 0 off; 4 and 7 (ONE, ZERO)
            }
            // The frame buffer saturates: mode 3 in green adds 180 and 100, which stays at 255.
            want = want > 1 ? 1 : want;
            EXPECT_TRUE(near(got[i], (int)(want * 255.0 + 0.5), 2))
                << "mode " << index << " channel " << i << ": " << got[i] << " want " << want * 255;
        }
    }
}

TEST_F(GlTextures, BackgroundIsCroppedToKeepItsProportions)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    struct Case {
        u32 w, h;
        bool cropVertically;
    } cases[] = {{64, 32, false}, {64, 64, false}, {32, 64, true}};
    // Read after openDisplay, so that the aspect is that of the opened display.
    const Viewport &vp = g_renderState.viewport;
    const double aspect = (vp.x1 - vp.x0) / (vp.y1 - vp.y0);
    for (const Case &c : cases) {
        // Red counts columns, green rows: 4 per texel.
        TestImage image(c.w, c.h, 24);
        for (u32 y = 0; y < c.h; y++)
            for (u32 x = 0; x < c.w; x++) {
                // The largest value is 63 * 4 = 252, so the ramp does not wrap in a byte.
                image.at(x, y)[0] = (u8)(x * 4);
                image.at(x, y)[1] = (u8)(y * 4);
            }
        Material m = material(1);
        ASSERT_EQ(texture_CreateFromImage(&m, &image, 0, 1 | TEX_KEEP_SIZE), 0);
        // The flag lives in the shared render state and would carry over to the next case, so it
        // is set or cleared each time and cleared again after the loop.
        if (c.cropVertically)
            g_renderState.flags |= RENDER_CROP_BACKGROUND_VERT;
        else
            g_renderState.flags &= ~(u32)RENDER_CROP_BACKGROUND_VERT;
        drawFrame(driver, nullptr, {}, &m.textures[0]);
        // A square image counts as a 4:3 picture and is shown whole on a 4:3 viewport: 0.75 * 4 /
        // 3 = 1.
        const double ratio = c.w == c.h ? 0.75 : (double)c.h / c.w;
        double s0 = 0, s1 = 1, t0 = 0, t1 = 1;
        // On a 4:3 viewport the 64x32 image gives 0.5 * 4 / 3 = 0.667, so s runs from 0.167 to
        // 0.833. The 32x64 image gives 2.667, so t runs from 0.3125 to 0.6875, which is 24 of its
        // 64 rows.
        if (!c.cropVertically) {
            s0 = (1 - ratio * aspect) * 0.5;
            s1 = 1 - s0;
        } else {
            t0 = (1 - 1 / (ratio * aspect)) * 0.5;
            t1 = 1 - t0;
        }
        for (int x : {5, 160, 320, 480, 634}) {
            const double sc = s0 + (x + 0.5) / kWidth * (s1 - s0);
            // Linear filtering puts the value of texel i at coordinate i + 0.5, hence the half
            // texel taken off. For the square image x = 320 gives 0.5008 * 64 - 0.5 = 31.55
            // texels, a red of 126.
            double want = 4 * (sc * c.w - 0.5);
            // Within half a texel of the border the edge texel repeats, so the ramp is flat there.
            want = want < 0 ? 0 : (want > 4 * (c.w - 1) ? 4 * (c.w - 1) : want);
            EXPECT_TRUE(near(pixel(x, 240).r, (int)want, 3))
                << c.w << "x" << c.h << " x " << x << ": " << pixel(x, 240).r << " want " << want;
        }
        for (int y : {5, 120, 240, 360, 474}) {
            const double tc = t0 + (y + 0.5) / kHeight * (t1 - t0);
            double want = 4 * (tc * c.h - 0.5);
            want = want < 0 ? 0 : (want > 4 * (c.h - 1) ? 4 * (c.h - 1) : want);
            EXPECT_TRUE(near(pixel(320, y).g, (int)want, 3))
                << c.w << "x" << c.h << " y " << y << ": " << pixel(320, y).g << " want " << want;
        }
        material_FreeTextures(&m);
    }
    g_renderState.flags &= ~(u32)RENDER_CROP_BACKGROUND_VERT;
}

TEST_F(GlTextures, LinesAndPointsLandWhereQueued)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    const u8 black[3] = {0, 0, 0};
    // Lines and points are handed to the driver directly instead of being queued, so the frame is
    // built by hand rather than with drawFrame.
    driver->BeginScene();
    driver->Clear(black, 0.5f, nullptr, 0);
    // A y of 50.5 is the centre of pixel row 50, so the line falls in that row without doubt.
    const float line[2][4] = {{20.0f, 50.5f, 0, 1}, {300.0f, 50.5f, 0, 1}};
    // Red is in the lowest byte and alpha in the highest: 0xff00ffff is red and green without
    // blue.
    const u32 yellow[2] = {0xff00ffffu, 0xff00ffffu};
    driver->DrawLinesPoints(RENDER_DRAW_LINES, line, yellow, 2, 0, 1.0f, 0);
    const float point[1][4] = {{400.5f, 300.5f, 0, 1}};
    const u32 cyan = 0xffffff00u;
    // A point of size 5 around (400.5, 300.5) covers columns 398 to 402. (401, 301) is inside it
    // and column 406 is not.
    driver->DrawLinesPoints(RENDER_DRAW_POINTS, point, &cyan, 1, 0, 5.0f, 0);
    TestImage blueImage(4, 4, 24);
    for (u32 i = 0; i < 16; i++)
        blueImage.pixels[i * 3 + 2] = 255;
    Material sprite = material(1);
    ASSERT_EQ(texture_CreateFromImage(&sprite, &blueImage, 0, 1 | TEX_KEEP_SIZE), 0);
    // For a textured point the fourth component gives the size. 20 pixels around (500, 100) span
    // 490 to 510, so the pixel at 505 is blue and the one at 515 stays black.
    const float textured[1][4] = {{500.0f, 100.0f, 0, 20.0f}};
    const u32 white = 0xffffffffu;
    driver->DrawLinesPoints(RENDER_DRAW_POINTS, textured, &white, 1, 0, 1.0f, sprite.textures[0].handle);
    driver->EndScene();
    Rgba onLine = pixel(100, 50), offLine = pixel(100, 53), atPoint = pixel(401, 301), offPoint = pixel(406, 300);
    EXPECT_TRUE(onLine.r > 200 && onLine.g > 200 && onLine.b < 40) << onLine.r << "," << onLine.g << "," << onLine.b;
    EXPECT_EQ(offLine.r, 0);
    EXPECT_TRUE(atPoint.g > 200 && atPoint.b > 200 && atPoint.r < 40);
    EXPECT_EQ(offPoint.g, 0);
    Rgba inSprite = pixel(505, 105), outSprite = pixel(515, 100);
    EXPECT_TRUE(inSprite.b > 200 && inSprite.r < 40) << inSprite.r << "," << inSprite.b;
    EXPECT_EQ(outSprite.b, 0);
    material_FreeTextures(&sprite);
}

TEST_F(GlTextures, ReadBufferOfEachKind)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    driver->SetState(RENDER_STATE_DEPTH, 1);
    const u8 grey[3] = {50, 50, 50};
    Material top = material(0, 5);
    top.diffuse[0] = 250, top.diffuse[1] = 10, top.diffuse[2] = 10;
    // A z of 0.9 is window depth 0.95 against the cleared 0.25. The red read back below shows that
    // the depth function in force lets it pass.
    Quad upper(&top, 0, 0, kWidth, 100, 0.9f);
    driver->BeginScene();
    driver->Clear(grey, 0.25f, nullptr, 0);
    renderSystem_ResetFrame();
    frame_AddPolygon(&upper.polygon, 0);
    driver->FlushQueue(0);
    // Written straight through the GL after the flush, so no queued polygon can change the stencil
    // before it is read.
    glClearStencil(5);
    glClear(GL_STENCIL_BUFFER_BIT);
    driver->EndScene();
    // Host rows run from the top.
    EXPECT_EQ(pixel(10, 10).r, 250);
    EXPECT_EQ(pixel(10, 300).r, 50);
    u8 block[2 * 3 * 4];
    // Rows 98 to 100 from the top. The red quad ends at row 100, so 98 and 99 are red and 100 is
    // grey.
    EXPECT_EQ(driver->ReadBuffer(RENDER_READ_COLOUR, 10, 98, 2, 3, block), 0);
    // GL rows come bottom first: the last row read is the upper one.
    EXPECT_EQ(block[0], 50);
    // Two rows of two pixels of four bytes further on lies the third row read, which is screen row
    // 98.
    EXPECT_EQ(block[2 * 2 * 4], 250);
    u32 depth[1] = {0};
    EXPECT_EQ(driver->ReadBuffer(RENDER_READ_DEPTH_INT, 10, 300, 1, 1, depth), 0);
    // The integer spreads the depth range over all 32 bits, so 0.25 is about 1073741824. The
    // tolerance leaves room for a depth buffer with fewer bits.
    EXPECT_NEAR((double)depth[0] / 4294967295.0, 0.25, 1e-4);
    u8 stencil = 0;
    EXPECT_EQ(driver->ReadBuffer(RENDER_READ_STENCIL, 10, 300, 1, 1, &stencil), 0);
    EXPECT_EQ(stencil, 5);
    float depthFloat = 0;
    EXPECT_EQ(driver->ReadBuffer(RENDER_READ_DEPTH, 10, 300, 1, 1, &depthFloat), -2); // not an ATI renderer
    // A kind that does not exist is refused with -2 as well.
    EXPECT_EQ(driver->ReadBuffer(9, 10, 300, 1, 1, block), -2);
    driver->SetState(RENDER_STATE_DEPTH, 0);
}

TEST_F(GlTextures, QueuedPolygonsOfOneMaterialShareAPrimitive)
{
    openDisplay(RENDER_FLAG_EXTENSIONS);
    const u8 black[3] = {0, 0, 0};
    Material m = material(0, 5);
    // Three separate triangles and a quad of one material. Reading a pixel in several of them
    // shows that merging lost no polygon.
    Quad t1(&m, 10, 10, 40, 40, 0, 3), t2(&m, 50, 10, 80, 40, 0, 3), t3(&m, 90, 10, 120, 40, 0, 3);
    Quad quad(&m, 130, 10, 160, 40);
    u32 before = begins();
    drawFrame(driver, black, {&t1, &t2, &t3, &quad});
    EXPECT_EQ(begins() - before, 2u); // one GL_TRIANGLES, one GL_QUADS
    EXPECT_GT(pixel(15, 30).r, 200);
    EXPECT_GT(pixel(95, 30).r, 200);
    EXPECT_GT(pixel(145, 25).r, 200);

    // Outlines (shading 1) cannot take another polygon: one loop each.
    Material outline = material(0, 1);
    // The half-pixel corners put the outline on pixel centres: the upper edge at 10.5 lights row
    // 10, and row 25 inside stays black.
    Quad o1(&outline, 200.5f, 10.5f, 240.5f, 40.5f), o2(&outline, 250.5f, 10.5f, 290.5f, 40.5f);
    before = begins();
    drawFrame(driver, black, {&o1, &o2});
    EXPECT_EQ(begins() - before, 2u);
    EXPECT_GT(pixel(220, 10).r, 200);
    EXPECT_EQ(pixel(220, 25).r, 0);

    // A material that differs only in colour keeps the primitive and still
    // draws in its own colour; another shading type starts a new one.
    Material yellow = material(0, 5);
    yellow.diffuse[2] = 0;
    Material other = material(0, 6);
    // The white and the yellow quad share one primitive and the quad with shading 6 needs a
    // second, so the count rises by 2 and not by 3.
    Quad q1(&m, 10, 60, 40, 90), q2(&yellow, 50, 60, 80, 90), q3(&other, 90, 60, 120, 90);
    before = begins();
    drawFrame(driver, black, {&q1, &q2, &q3});
    EXPECT_EQ(begins() - before, 2u);
    Rgba y = pixel(65, 75);
    EXPECT_TRUE(y.r > 200 && y.g > 200 && y.b < 40);
    EXPECT_GT(pixel(105, 75).b, 200);

    // Wire-frame inspection: every polygon an outline of its own, white
    // whatever its material.
    Material dark = material(0, 5);
    dark.diffuse[0] = dark.diffuse[1] = dark.diffuse[2] = 30;
    Quad w1(&dark, 300.5f, 60.5f, 340.5f, 90.5f), w2(&dark, 350.5f, 60.5f, 390.5f, 90.5f);
    // Set for this one frame and taken off right after it, because the driver keeps its flags from
    // frame to frame.
    driver->flags |= RENDER_FLAG_SHOW_SHADOW_VOLUMES;
    before = begins();
    drawFrame(driver, black, {&w1, &w2});
    driver->flags &= ~(u32)RENDER_FLAG_SHOW_SHADOW_VOLUMES;
    EXPECT_EQ(begins() - before, 2u);
    // The material is a dark 30, so a bright edge can only come from the inspection mode. The
    // black centre shows that the polygon was not filled.
    Rgba edge = pixel(320, 60), inside = pixel(320, 75);
    EXPECT_TRUE(edge.r > 200 && edge.g > 200 && edge.b > 200) << edge.r;
    EXPECT_EQ(inside.r, 0);
}

} // namespace
