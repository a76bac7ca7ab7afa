// Sprites, sprite sets and the 2D sprite routines that text goes through.
#include "sprite.h"

#include "fileio.h"
#include "memory_interface.h"
#include "mesh.h"
#include "orq_math.h"
#include "render_state.h"
#include "system_context.h"
#include "texture.h"

#include <string.h>

namespace {

// Lays out four-corner sprites, places them on the screen and queues them for the current frame. A
// sprite is first given vertex storage and a material, then its position and depth are set
// directly or by sprite_Project. sprite_BuildQuad turns those into corners, and sprite_Draw queues
// a separate polygon, so one sprite can be moved and drawn repeatedly within a frame. Sprite sets
// share one texture among many frames and are released as a whole. Driver capabilities, read
// through the global render state, choose between the software and textured paths.
RenderDriver *driver() { return g_sys.render ? g_sys.render->driver : nullptr; }

// Without a render state or driver this is 0, so the capability tests fail and the code takes the
// textured path with coordinates from 0 to 1.
u32 driverCaps()
{
    const RenderDriver *d = driver();
    return d ? d->caps : 0;
}

bool softwarePaths() { return (driverCaps() & RENDER_CAP_SOFTWARE_PATHS) != 0; }

// Texel-unit coordinates are used for a rectangle texture whose size is not
// a power of two.
bool texelUnits(const TextureRecord &t)
{
    // One odd side is enough: on a rectangle-capable driver 256 by 100 uses texel units, while 256
    // by 128 keeps the 0 to 1 range.
    return (driverCaps() & RENDER_CAP_RECT_TEXTURES) && (!math_IsPowerOfTwo(t.width) || !math_IsPowerOfTwo(t.height));
}

// Writes the two depth components of the corners and leaves x and y alone. It does nothing for a
// sprite without vertex storage.
void setCornerDepth(Sprite *s, float third, float fourth)
{
    if (!s->polygon.positions)
        return;
    for (u32 i = 0; i < 4; ++i) {
        s->polygon.positions[i][2] = third;
        s->polygon.positions[i][3] = fourth;
    }
}

void setCorner(Sprite *s, u32 i, float x, float y)
{
    s->polygon.positions[i][0] = x;
    s->polygon.positions[i][1] = y;
}

// The colour, opacity and blend class of the source into the queued copy's
// material.
void applyColourSource(Material *target, const Material *source)
{
    if (!target || !source || target == source)
        return;
    // Three bytes only: the fourth diffuse byte of the target is kept, and opacity is carried by
    // its own field.
    memcpy(target->diffuse, source->diffuse, 3);
    target->opacity = source->opacity;
    target->flags = (target->flags & ~(u32)MATERIAL_BLEND_MASK) | (source->flags & MATERIAL_BLEND_MASK);
}

// Stores the pointer, not a copy, so the polygon must stay unchanged until the pending list has
// been used. When the list is full the polygon is dropped without an error.
void appendPending(Polygon *p)
{
    RenderState *rs = g_sys.render;
    if (rs->pendingCount < rs->pendingCapacity)
        rs->pending[rs->pendingCount++] = p;
}

// The software format has no texture coordinates, so code that fills them first checks that a
// coordinate set exists.
u32 spriteFormat(i32 withColours)
{
    if (softwarePaths())
        return FVF_XYZ;
    return withColours ? (FVF_XYZ | FVF_DIFFUSE | FVF_TEX1) : (FVF_XYZ | FVF_TEX1);
}

} // namespace

// Subtracting one and masking clears the lowest set bit: 64 gives 0, while 96 gives 64. Zero is
// excluded because it would pass the mask test.
i32 math_IsPowerOfTwo(u32 v) { return v != 0 && (v & (v - 1)) == 0 ? 1 : 0; }

// Resets the whole material before filling it, so anything it already owns must be released first.
// A null file leaves the names empty.
void material_InitSprite(Material *m, const char *file)
{
    memset(m, 0, sizeof *m);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 255;
    m->opacity = 255;
    m->options |= 0x402;
    m->flags = (m->flags & ~(u32)0x400C0) | 0x80020;
    m->shading = 13;
    if (file) {
        // Keeps what follows the last slash, backslash or colon, so gfx/hud/icons.tga becomes
        // icons.tga. The short name is cut to 15 characters, while the full path goes into
        // nameBlock.
        const char *part = file;
        for (const char *c = file; *c; ++c)
            if (*c == '/' || *c == '\\' || *c == ':')
                part = c + 1;
        strncpy(m->name, part, 15);
        // strncpy adds no terminator when it fills all 15 characters.
        m->name[15] = 0;
        const size_t n = strlen(file) + 1;
        m->nameBlock = static_cast<char *>(g_sys.memory->Alloc((u32)n));
        if (m->nameBlock) {
            memcpy(m->nameBlock, file, n);
            m->textureNames[0] = m->nameBlock;
        }
    }
    material_Prepare(m);
}

// Lays out the polygon in the given storage, or passes null storage on to polygon_Layout. It
// returns the address just past the used bytes so that callers can pack sprites one after another,
// or null when no storage was given. The render state must exist, as the near depth is read from
// it.
void *sprite_Init(Sprite *s, SpriteFrame *frame, Material *m, i32 withColours, void *storage)
{
    const u32 size = polygon_Layout(&s->polygon, 4, spriteFormat(withColours), storage);
    frame->sprite = s;
    s->polygon.flags &= (u16) ~(POLYGON_REJECTED | 0x80);
    s->z = g_sys.render->viewport.nearZ;
    s->perspective = SPRITE_NEAR_PERSPECTIVE;
    setCornerDepth(s, s->z, s->perspective);
    void *next = storage ? static_cast<u8 *>(storage) + size : nullptr;
    // Without a material the sprite uses its own, and the size and texture coordinates are left to
    // the caller, as sprite_SetFrameRect does.
    if (!m) {
        s->polygon.material = &s->material;
        return next;
    }
    if (m != &s->material)
        memcpy(&s->material, m, sizeof(Material));
    // The polygon points at the caller's material, not at the copy just made, so that material
    // must outlive the sprite.
    s->polygon.material = m;
    const TextureRecord &t = m->textures[0];
    if (!softwarePaths()) {
        float W = 1.0f, H = 1.0f;
        if (texelUnits(t)) {
            W = (float)t.width;
            H = (float)t.height;
        }
        if (s->polygon.uvSets && s->polygon.uvSets[0]) {
            float(*uv)[2] = s->polygon.uvSets[0];
            // Corners run top left, bottom left, bottom right, top right. The upright quads in
            // sprite_BuildQuad use the same order, and changing one without the other would turn
            // the image.
            const float corners[4][2] = {{0, 0}, {0, H}, {W, H}, {W, 0}};
            memcpy(uv, corners, sizeof corners);
        }
    } else {
        frame->handle = t.handle;
    }
    frame->width = t.width;
    frame->height = t.height;
    s->width = (float)t.width;
    s->height = (float)t.height;
    return next;
}

// For a sprite that stands alone. Sprites of a set hold copies of the set's material, so releasing
// them here would give back the shared texture; spriteSet_Free handles those. The frame is
// unlinked but not freed.
void sprite_Release(Sprite *s, SpriteFrame *frame)
{
    if (s) {
        material_FreeTextures(&s->material);
        polygon_FreeStorage(&s->polygon);
    }
    if (frame) {
        frame->sprite = nullptr;
        frame->handle = 0;
    }
}

// Returns 0 on success and passes on the loader's own error code. A load that reports success but
// leaves no size or handle becomes SPRITE_EMPTY_TEXTURE, which keeps later divisions by the
// texture size away from zero.
i32 sprite_LoadTexture(u32 flags, Material *m, const char *file)
{
    u32 loadFlags = TEX_KEEP_NPOT;
    if (flags & SPRITE_LOAD_KEEP_SIZE)
        loadFlags |= TEX_KEEP_SIZE;
    if (flags & SPRITE_LOAD_ALPHA_MAP)
        loadFlags |= TEX_ALPHA_MAP;
    if (flags & SPRITE_LOAD_MIPMAP)
        loadFlags |= TEX_MIPMAP;
    const char *names[2] = {file, nullptr};
    const i32 r = material_LoadTextures(m, names, loadFlags);
    if (r != 0)
        return r;
    const TextureRecord &t = m->textures[0];
    if (t.width == 0 || t.height == 0 || t.handle == 0) {
        // Static so the name outlives this call if the callback keeps the pointer. The next empty
        // texture overwrites it.
        static char name[257];
        strncpy(name, file ? file : "", 256);
        name[256] = 0;
        if (g_sys.render->engineCallback)
            g_sys.render->engineCallback(3, name, 2, 0);
        return SPRITE_EMPTY_TEXTURE;
    }
    return 0;
}

// Updates both the stored depth and the corners, so the change holds whether or not the quad is
// rebuilt later. Glyphs without a sprite are skipped.
void spriteSet_SetDepth(SpriteSet *set, float z, float perspective)
{
    for (u32 i = 0; i < set->font.count; ++i) {
        Sprite *s = static_cast<Sprite *>(set->font.glyphs[i].sprite);
        if (!s)
            continue;
        s->z = z;
        s->perspective = perspective;
        setCornerDepth(s, z, perspective);
    }
}

void *sprite_SetFrameRect(Sprite *s, SpriteFrame *frame, const i16 rect[4], void *storage, float uScale, float vScale)
{
    void *next = sprite_Init(s, frame, nullptr, 0, storage);
    // The rectangle includes its last column and row: 10 to 17 is 8 texels wide.
    frame->width = (u32)(rect[2] - rect[0] + 1);
    frame->height = (u32)(rect[3] - rect[1] + 1);
    if (s->polygon.uvSets && s->polygon.uvSets[0]) {
        const RenderDriver *d = driver();
        const float h = d && d->rendererKind == RENDERER_DIRECT3D ? 0.5f : 0.0f;
        // The right and bottom edges add one to reach the far side of the last texel. For columns
        // 10 to 17 of a 64-texel texture u runs from 0.15625 to 0.28125. Direct3D shifts both
        // edges by half a texel, so the covered width stays the same.
        const float uL = (rect[0] + h) * uScale, vT = (rect[1] + h) * vScale;
        const float uR = (rect[2] + 1 + h) * uScale, vB = (rect[3] + 1 + h) * vScale;
        float(*uv)[2] = s->polygon.uvSets[0];
        const float corners[4][2] = {{uL, vT}, {uL, vB}, {uR, vB}, {uR, vT}};
        memcpy(uv, corners, sizeof corners);
    }
    return next;
}

// Makes one sprite for each glyph already in the font. It either allocates both blocks or leaves
// both null, which is how spriteSet_LoadSpc notices a failure, since nothing is returned.
void spriteSet_Build2D(SpriteSet *set, i32 withColourSource)
{
    MemoryInterface *memory = g_sys.memory;
    const u32 count = set->font.count;
    set->sprites = count ? static_cast<Sprite *>(memory->AllocAligned(count * (u32)sizeof(Sprite), 16)) : nullptr;
    // Each sprite needs four corners of four floats, which is 64 bytes.
    set->vertexBlock = count ? memory->Alloc(count * 64) : nullptr;
    if (count && (!set->sprites || !set->vertexBlock)) {
        if (set->sprites)
            memory->FreeAligned(set->sprites);
        if (set->vertexBlock)
            memory->Free(set->vertexBlock);
        set->sprites = nullptr;
        set->vertexBlock = nullptr;
        return;
    }
    float(*positions)[4] = static_cast<float(*)[4]>(set->vertexBlock);
    for (u32 i = 0; i < count; ++i) {
        SpriteFrame *frame = &set->font.glyphs[i];
        Sprite *s = &set->sprites[i];
        memset(s, 0, sizeof *s);
        frame->sprite = s;
        memcpy(&s->material, &set->material, sizeof(Material));
        s->material.textures[0].width = (u16)frame->width;
        s->material.textures[0].height = (u16)frame->height;
        // The sprite's handle lies 8 below the glyph's. A zero handle stays zero instead of
        // wrapping.
        s->material.textures[0].handle = frame->handle ? (u32)(frame->handle - 8) : 0;
        s->width = (float)frame->width;
        s->height = (float)frame->height;
        s->polygon.material = &s->material;
        // Points at the set's material, so a colour change there reaches sprites when they are
        // next drawn. The set must therefore stay at the same address.
        s->colourSource = withColourSource ? &set->material : nullptr;
        s->polygon.positions = positions + 4 * i;
        s->polygon.count = 4;
        s->polygon.flags = POLYGON_LAID_OUT | POLYGON_OWN_STORAGE;
        s->z = g_sys.render->viewport.nearZ;
        s->perspective = SPRITE_NEAR_PERSPECTIVE;
        setCornerDepth(s, s->z, s->perspective);
    }
}

// Writes corners from the sprite's position and the chosen size. If several shape flags are given,
// the first match wins in the order rectangle, rotated, centred, corner; with none of them the old
// x and y stay.
void sprite_BuildQuad(Sprite *s, const u32 size[2], u32 flags)
{
    const Viewport &vp = g_sys.render->viewport;
    // The software path gets an upright centred quad in place of a rotated one.
    if (softwarePaths() && (flags & SPRITE_QUAD_ROTATED))
        flags = (flags & ~(u32)SPRITE_QUAD_ROTATED) | SPRITE_QUAD_CENTRED;
    float W, H;
    if ((flags & SPRITE_QUAD_OWN_SIZE) || !size) {
        W = s->width;
        H = s->height;
    } else {
        W = (float)size[0];
        H = (float)size[1];
    }
    if (flags & SPRITE_QUAD_PERSPECTIVE) {
        // Scales by perspective, which sprite_Project sets to one over the distance. With
        // perspective 0.25, xScale -320 and a width of 2, the result is 160; the minus matches the
        // negative reciprocal used to project x.
        W = -(s->perspective * vp.xScale * W);
        H = s->perspective * vp.yScale * H;
    }
    const float x = s->x, y = s->y;
    if (!s->polygon.positions)
        return;
    // Here width and height are the coordinates of the opposite corner, not sizes, and W and H are
    // unused.
    if (flags & SPRITE_QUAD_RECT) {
        setCorner(s, 0, x, y);
        setCorner(s, 1, x, s->height);
        setCorner(s, 2, s->width, s->height);
        setCorner(s, 3, s->width, y);
    } else if (flags & SPRITE_QUAD_ROTATED) {
        const float c = s->rotCos, sn = s->rotSin;
        // Finds corner 3 first and steps along the turned axes to the others. With centre 100, 50,
        // size 20 by 10, cosine 1 and sine 0, corner 3 is 90, 55, corner 0 is 110, 55, corner 2 is
        // 90, 45 and corner 1 is 110, 45.
        const float x3 = x - (sn + c) * W * 0.5f, y3 = y + (c - sn) * H * 0.5f;
        const float x0 = x3 + c * W, y0 = y3 + sn * H;
        const float x2 = x3 + sn * W, y2 = y3 - c * H;
        setCorner(s, 3, x3, y3);
        setCorner(s, 0, x0, y0);
        setCorner(s, 2, x2, y2);
        setCorner(s, 1, x2 + c * W, y2 + sn * H);
    } else if (flags & SPRITE_QUAD_CENTRED) {
        setCorner(s, 0, x - W * 0.5f, y - H * 0.5f);
        setCorner(s, 1, x - W * 0.5f, y + H * 0.5f);
        setCorner(s, 2, x + W * 0.5f, y + H * 0.5f);
        setCorner(s, 3, x + W * 0.5f, y - H * 0.5f);
    } else if (flags & SPRITE_QUAD_CORNER) {
        setCorner(s, 0, x, y);
        setCorner(s, 1, x, y + H);
        setCorner(s, 2, x + W, y + H);
        setCorner(s, 3, x + W, y);
    }
    // z must not be zero here, as its reciprocal becomes the third component.
    if (flags & SPRITE_QUAD_DEPTH)
        setCornerDepth(s, 1.0f / s->z, s->perspective);
    // Converts in place to the -1 to 1 range with y pointing up, so it comes last and expects
    // freshly written corners and depth. In a viewport 640 wide starting at 0, x of 160 becomes
    // -0.5.
    if (flags & SPRITE_QUAD_DEVICE) {
        for (u32 i = 0; i < s->polygon.count; ++i) {
            float *p = s->polygon.positions[i];
            p[0] = 2.0f * (p[0] - vp.x0) / (vp.x1 - vp.x0) - 1.0f;
            p[1] = 1.0f - 2.0f * (p[1] - vp.y0) / (vp.y1 - vp.y0);
            p[3] = 2.0f * p[3] - 1.0f;
        }
    }
}

// Returns -3 when clipping rejects the sprite. Otherwise it returns 0, even if there was nothing
// to queue or no copy could be made.
i32 sprite_Draw(Sprite *s, SpriteFrame *, u32 flags)
{
    // A sprite that was never laid out has nothing to queue.
    if (!s->polygon.positions)
        return 0;
    s->polygon.flags &= (u16) ~(POLYGON_REJECTED | 0x80);
    Polygon *queued = nullptr;
    const u32 caps = driverCaps();
    // Clipping is done here only if the caller asks for it and the driver neither uses the
    // software paths nor clips by itself.
    if ((flags & 1) && !(caps & (RENDER_CAP_SOFTWARE_PATHS | RENDER_CAP_CLIPS_SCREEN))) {
        Polygon *r = polygon_ClipScreen(&s->polygon);
        if (!r || (r->flags & POLYGON_REJECTED))
            return -3;
        // A separate clipped polygon can be queued directly. If the result is the sprite's own
        // polygon, a copy is made below so the sprite can be rebuilt before the frame is drawn.
        if (r != &s->polygon)
            queued = r;
    }
    if (!queued) {
        queued = frame_CopyPolygon(&s->polygon);
        if (!queued)
            return 0;
    }
    frame_InternMaterial(queued);
    if (s->colourSource)
        applyColourSource(queued->material, s->colourSource);
    appendPending(queued);
    return 0;
}

// Returns 1 for a point in front of the eye, where z is negative. For z of -4 the reciprocal is
// -0.25 and perspective becomes 0.25. Otherwise it returns 0, keeps the old x, y and corners, and
// sets perspective to -1; a z of zero takes that route and is never divided by.
i32 sprite_Project(Sprite *s, SpriteFrame *, const float point[3])
{
    const Viewport &vp = g_sys.render->viewport;
    float e[4];
    vec_TransformByNode(nullptr, point, e);
    if (e[2] < 0.0f) {
        const float r = 1.0f / e[2];
        s->x = vp.xScale * e[0] * r + vp.xCentre;
        s->y = vp.yScale * e[1] * r + vp.yCentre;
        setCornerDepth(s, r, vp.depthScale * r + vp.depthOffset);
        s->perspective = -r;
        s->z = e[2];
        return 1;
    }
    s->perspective = -1.0f;
    s->z = e[2];
    return 0;
}

// Accepts null and sets that were only partly filled, because blocks that were never allocated are
// null and skipped. The set itself is freed last, so the caller's pointer is dead afterwards.
void spriteSet_Free(SpriteSet *set)
{
    if (!set)
        return;
    MemoryInterface *memory = g_sys.memory;
    // The sprites of a set share the set's texture (or, on the software
    // path, point into the glyph block): it is given back once, through the
    // set's own material, never once per sprite.
    for (u32 i = 0; set->font.glyphs && i < set->font.count; ++i) {
        Sprite *s = static_cast<Sprite *>(set->font.glyphs[i].sprite);
        if (s)
            polygon_FreeStorage(&s->polygon);
        set->font.glyphs[i].sprite = nullptr;
        set->font.glyphs[i].handle = 0;
    }
    material_FreeTextures(&set->material);
    if (set->font.glyphs)
        memory->Free(set->font.glyphs);
    if (set->sprites)
        memory->FreeAligned(set->sprites);
    if (set->vertexBlock)
        memory->Free(set->vertexBlock);
    memory->Free(set);
}

// Draws into a polygon from the pool, leaving the sprite's own corners unchanged. The rectangle is
// not clipped, and the call returns 0 whether or not anything was queued.
i32 ORQ_CALL sprite_DrawRectPooled(SpriteFrame *frame, i32 x, i32 y, i32 w, i32 h)
{
    Sprite *s = frame ? static_cast<Sprite *>(frame->sprite) : nullptr;
    if (!s || !s->polygon.positions)
        return 0;
    s->x = (float)x;
    s->y = (float)y;
    Polygon *p = polygonPool_Get();
    if (!p)
        return 0;
    p->material = s->colourSource ? s->colourSource : s->polygon.material;
    frame_InternMaterial(p);
    if (s->polygon.uvSets && s->polygon.uvSets[0] && p->uvSets && p->uvSets[0])
        memcpy(p->uvSets[0], s->polygon.uvSets[0], 4 * sizeof(float[2]));
    // Copies all four components to bring the depth along; x and y are then replaced by the
    // rectangle.
    memcpy(p->positions, s->polygon.positions, 4 * sizeof(float[4]));
    p->count = 4;
    p->flags = (u16)(s->polygon.flags & ~(POLYGON_REJECTED | 0x80));
    const float x0 = (float)x, y0 = (float)y, x1 = (float)(x + w), y1 = (float)(y + h);
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (u32 i = 0; i < 4; ++i) {
        p->positions[i][0] = corners[i][0];
        p->positions[i][1] = corners[i][1];
    }
    appendPending(p);
    return 0;
}

i32 ORQ_CALL sprite_DrawRect(SpriteFrame *frame, i32 x, i32 y, i32 w, i32 h)
{
    Sprite *s = frame ? static_cast<Sprite *>(frame->sprite) : nullptr;
    if (!s || !s->polygon.positions)
        return 0;
    // Only the two opposite corners are moved; corners 1 and 3 keep their earlier values.
    setCorner(s, 0, (float)x, (float)y);
    setCorner(s, 2, (float)(x + w), (float)(y + h));
    s->polygon.flags &= (u16) ~(POLYGON_REJECTED | 0x80);
    Polygon *copy = frame_CopyPolygon(&s->polygon);
    if (!copy)
        return 0;
    if (s->colourSource)
        applyColourSource(copy->material, s->colourSource);
    frame_InternMaterial(copy);
    frame_AddPolygon(copy, 0);
    return 0;
}

// The parameter decides which routine is installed, not the driver's capabilities. Without a
// display nothing changes.
void sprite_SetBlitHook(i32 softwarePaths)
{
    if (!g_sys.display)
        return;
    g_sys.display->primitives.DrawSprite = softwarePaths ? sprite_DrawRect : sprite_DrawRectPooled;
}

// With the texture flag the image is loaded now; without it the material only records the file
// name. If loading fails the error is returned before sprite_Init, so the frame is left untouched.
i32 sprite_Load(Sprite *s, SpriteFrame *frame, const char *file, u32 flags)
{
    material_InitSprite(&s->material, (flags & SPRITE_LOAD_TEXTURE) ? nullptr : file);
    if (flags & SPRITE_LOAD_TEXTURE) {
        const i32 r = sprite_LoadTexture(flags, &s->material, file);
        if (r != 0)
            return r;
    }
    sprite_Init(s, frame, &s->material, (i32)(flags & SPRITE_LOAD_COLOURS), nullptr);
    return 0;
}

i32 sprite_CreateFromImage(Sprite *s, SpriteFrame *frame, const Image *image, u32 flags)
{
    material_InitSprite(&s->material, nullptr);
    const u32 texFlags = 0x41u | ((flags & SPRITE_LOAD_KEEP_SIZE) ? (u32)TEX_KEEP_SIZE : 0u);
    const i32 r = texture_CreateFromImage(&s->material, image, 0, texFlags);
    if (r != 0)
        return r;
    // Runs after the texture exists because the sprite and frame sizes are read from it.
    sprite_Init(s, frame, &s->material, (i32)(flags & SPRITE_LOAD_COLOURS), nullptr);
    return 0;
}

namespace {

// Returns null so that a failing loader can clean up and leave in one statement.
SpriteSet *freeSet(SpriteSet *set)
{
    spriteSet_Free(set);
    return nullptr;
}

// Reads items of one byte, so the result is a byte count and a short read shows up as a mismatch.
bool readExactly(FileSystemDriver *fs, void *out, u32 n, FileHandle h) { return n == 0 || fs->Read(out, 1, n, h) == n; }

} // namespace

// Returns a complete set or null. The software path lets the font loader make the glyphs and then
// builds sprites for them. The other path loads the texture first, then reads the rectangles and
// checks them against its size.
SpriteSet *spriteSet_LoadSpc(const char *imageFile, const char *spcFile, u32 flags)
{
    MemoryInterface *memory = g_sys.memory;
    SpriteSet *set = static_cast<SpriteSet *>(memory->Alloc(sizeof(SpriteSet)));
    if (!set)
        return nullptr;
    memset(set, 0, sizeof *set);
    if (softwarePaths()) {
        material_InitSprite(&set->material, imageFile);
        if (font_Load(&set->font, imageFile, spcFile, 0x25) == 0)
            return freeSet(set);
        spriteSet_Build2D(set, (i32)(flags & 1));
        if (set->font.count && !set->sprites)
            return freeSet(set);
        return set;
    }
    material_InitSprite(&set->material, nullptr);
    if (sprite_LoadTexture(flags, &set->material, imageFile) != 0)
        return freeSet(set);

    FileSystemDriver *fs = g_sys.fileSystem;
    FileHandle h = spcFile && fs ? fs->Open(spcFile, "rb") : 0;
    if (!h)
        return freeSet(set);
    u8 head[6];
    if (!readExactly(fs, head, 6, h) || memcmp(head, "SPC", 3) != 0) {
        fs->Close(h);
        return freeSet(set);
    }
    // The count is stored low byte first: bytes 44 and 1 mean 300 rectangles. Each one takes four
    // 16-bit values, hence 8 bytes.
    const u32 count = (u32)head[4] | ((u32)head[5] << 8);
    // Every rectangle is read and checked before anything is built: a sheet
    // cut short, or one whose rectangles are inverted or leave the texture,
    // is refused rather than turned into huge frames.
    i16 *rects = count ? static_cast<i16 *>(memory->Alloc(count * 8)) : nullptr;
    bool ok = !count || rects;
    if (ok && count) {
        u8 *raw = reinterpret_cast<u8 *>(rects);
        ok = readExactly(fs, raw, count * 8, h);
        // Decodes in place: each value overwrites just the two bytes it was made from, so rising
        // order destroys nothing unread. The result does not depend on the host's byte order.
        for (u32 i = 0; ok && i < count * 4; ++i)
            rects[i] = (i16)(u16)(raw[2 * i] | (raw[2 * i + 1] << 8));
    }
    // Closed before the checks so that the exits below need not deal with the file.
    fs->Close(h);
    const TextureRecord &t = set->material.textures[0];
    for (u32 i = 0; ok && i < count; ++i) {
        const i16 *r = rects + 4 * i;
        // The edges are inclusive, so in a 64-texel texture the largest right edge is 63.
        ok = r[0] >= 0 && r[1] >= 0 && r[2] >= r[0] && r[3] >= r[1] && r[2] < (i32)t.width && r[3] < (i32)t.height;
    }
    // Must use the same format that sprite_Init picks for a sprite without colours on this path.
    // Otherwise the packed sprites would overlap or run past the block.
    const u32 vertexBytes = vertexFormat_Size(4, FVF_XYZ | FVF_TEX1);
    if (ok) {
        set->font.count = (u16)count;
        if (count) {
            set->sprites = static_cast<Sprite *>(memory->AllocAligned(count * (u32)sizeof(Sprite), 16));
            set->font.glyphs = static_cast<SpriteFrame *>(memory->Alloc(count * (u32)sizeof(SpriteFrame)));
            set->vertexBlock = memory->Alloc(count * vertexBytes);
            ok = set->sprites && set->font.glyphs && set->vertexBlock;
        }
    }
    if (!ok) {
        if (rects)
            memory->Free(rects);
        return freeSet(set);
    }
    float uScale = 1.0f, vScale = 1.0f;
    if (!texelUnits(t)) {
        uScale = 1.0f / (float)t.width;
        vScale = 1.0f / (float)t.height;
    }
    u8 *storage = static_cast<u8 *>(set->vertexBlock);
    for (u32 i = 0; i < count; ++i) {
        Sprite *s = &set->sprites[i];
        SpriteFrame *frame = &set->font.glyphs[i];
        memset(s, 0, sizeof *s);
        memset(frame, 0, sizeof *frame);
        memcpy(&s->material, &set->material, sizeof(Material));
        s->colourSource = flags ? &set->material : nullptr;
        // Each call returns where the next sprite's vertices begin, so the sprites are packed in
        // order.
        storage = static_cast<u8 *>(sprite_SetFrameRect(s, frame, rects + 4 * i, storage, uScale, vScale));
        // Must follow sprite_SetFrameRect, which points the polygon at the sprite's own material.
        if (flags)
            s->polygon.material = &set->material;
        s->width = (float)frame->width;
        s->height = (float)frame->height;
    }
    memory->Free(rects);
    font_ChooseCharMap(&set->font);
    // Points into the set's material, so text colour written through the font also reaches sprites
    // that use it as their colour source.
    set->font.colour = set->material.diffuse;
    return set;
}

// Draws one sprite for each point of a mesh whose face, texture coordinate and normal pointers
// hold sprite data instead of geometry. Points beyond the clip buffer's capacity are not drawn.
void sprite_DrawCloud(void *cloud)
{
    Mesh *m = static_cast<Mesh *>(cloud);
    if (!m || !m->positions || !m->faces || !m->uvSets || !m->normals)
        return;
    RenderState *rs = g_sys.render;
    float view[16];
    matrix_MulCamera(view, m->matrix);
    clip_SetViewMatrix(view);
    clip_SetAuxBuffer(m->positions, 1);
    const u32 n = m->vertexCount < rs->clipCapacity ? m->vertexCount : rs->clipCapacity;
    clip_SetBuffer(rs->clipIn, 1);
    clip_SetBuffer(rs->clipOut, 2);
    clip_TransformBatch(0, (i32)n, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
    // Each record is a frame followed by its sprite; the index list picks
    // the record of each point and the normals word holds one size a point.
    struct CloudRecord {
        SpriteFrame frame;
        Sprite sprite;
    };
    CloudRecord *records = reinterpret_cast<CloudRecord *>(m->faces);
    const u16 *index = reinterpret_cast<const u16 *>(m->uvSets);
    const float *sizes = reinterpret_cast<const float *>(m->normals);
    for (u32 i = 0; i < n; ++i) {
        const float z = rs->clipIn[i][2];
        // Skips points that are not beyond the near depth. The negated test also drops a z that is
        // not a number.
        if (!(z < rs->viewport.nearZ))
            continue;
        // Several points may name the same record, which works because sprite_Draw queues a
        // separate polygon before the next point changes the sprite.
        CloudRecord &r = records[index[i]];
        r.sprite.x = rs->clipOut[i][0];
        r.sprite.y = rs->clipOut[i][1];
        r.sprite.z = z;
        r.sprite.perspective = -1.0f / z;
        r.sprite.width = r.sprite.height = sizes[i];
        sprite_BuildQuad(&r.sprite, nullptr, SPRITE_QUAD_CENTRED | SPRITE_QUAD_OWN_SIZE | SPRITE_QUAD_PERSPECTIVE);
        sprite_Draw(&r.sprite, &r.frame, 1);
    }
}
