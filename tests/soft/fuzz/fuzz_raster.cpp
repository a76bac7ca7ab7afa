// libFuzzer harness of the software renderer's clipper, triangle set-up and
// span fillers: the input is read as a display size, a clip window, flags,
// a texture (size, depth, creation flags, texels), materials (shaded,
// textured, one or two stages, blended, every combine and filter code,
// bump and sprite modes) and polygons of raw float coordinates (NaN,
// infinities and huge values included) with texture coordinates and
// vertex colours, drawn through FlushQueue and clipped by the three clipper
// stages, then a render list over a small mesh built from the rest of the
// input (vertices, normals, faces with indices in and out of range, lights
// of every kind, random item matrices) drawn in a random pass. Every
// written pixel must lie inside the clip window and nothing past the
// surface.
#include "sw_driver.h"
#include "sw_fixture.h"

#include "light.h"
#include "mesh.h"

#include <stdlib.h>

using namespace swt;

namespace {

struct Reader {
    const u8 *p;
    size_t n;
    u8 byte() { return n ? (n--, *p++) : 0; }
    float real()
    {
        u32 v = 0;
        for (int i = 0; i < 4; i++)
            v |= (u32)byte() << (8 * i);
        float f;
        memcpy(&f, &v, 4);
        // Half the values are kept near the surface so that most polygons draw.
        if (v & 0x80)
            return (float)(v & 0xffff) / 256.0f - 64.0f;
        return f;
    }
};

// Nothing past the surface and no pixel outside the clip window.
void checkSurface(Fixture &f, i32 w, i32 h, i32 bpp)
{
    if (!f.surface.guardsIntact())
        abort();
    const i32 x0 = f.display.clipX0 > 0 ? f.display.clipX0 : 0, y0 = f.display.clipY0 > 0 ? f.display.clipY0 : 0;
    for (i32 y = 0; y < h; y++)
        for (i32 x = 0; x < w; x++) {
            const u8 *p = f.surface.pixels() + ((size_t)y * w + x) * bpp;
            bool written = false;
            for (i32 b = 0; b < bpp; b++)
                written |= p[b] != 0;
            if (written && (x < x0 || y < y0 || x > f.display.clipX1 || y > f.display.clipY1))
                abort();
        }
}

// A render list over one small mesh from the input, drawn in a random pass.
void drawRandomList(Reader &r, Fixture &f, RenderDriver *d, std::vector<Material> &materials, i32 w, i32 h)
{
    constexpr u32 kClip = 16;
    RenderState *rs = f.render;
    float(*clipIn)[4] = (float(*)[4])fxAllocAligned(kClip * 16, 16);
    float(*clipOut)[4] = (float(*)[4])fxAllocAligned(kClip * 16, 16);
    float(*positions)[4] = (float(*)[4])fxAllocAligned(kClip * 16, 16);
    float(*normals)[4] = (float(*)[4])fxAllocAligned(kClip * 16, 16);
    u8 codes[kClip];
    rs->clipIn = clipIn, rs->clipOut = clipOut, rs->clipCodes = codes;
    rs->clipCapacity = (u16)(8 + r.byte() % 9);
    rs->flags = RENDER_STARTUP_FLAGS | (r.byte() & 0x6000u);
    rs->programLightCount = 4;
    rs->ambient[0] = r.byte();
    Viewport &v = rs->viewport;
    v.xCentre = (float)w / 2, v.yCentre = (float)h / 2;
    v.depthScale = -1, v.depthOffset = 0;
    const u32 vertices = 1 + r.byte() % kClip;
    for (u32 i = 0; i < vertices; i++) {
        for (int k = 0; k < 3; k++) {
            positions[i][k] = r.real() / 8.0f;
            normals[i][k] = r.real() / 64.0f;
        }
        positions[i][3] = 1.0f, normals[i][3] = 0.0f;
    }
    std::vector<std::vector<u32>> indices(1 + r.byte() % 6);
    std::vector<Polygon> faces(indices.size());
    for (size_t k = 0; k < faces.size(); k++) {
        indices[k].resize(r.byte() % 6);
        for (u32 &i : indices[k])
            i = r.byte() % (vertices + 1);
        faces[k].count = (u16)indices[k].size();
        faces[k].indices = indices[k].data();
        faces[k].flags = (r.byte() & 1) ? POLYGON_STRIP : 0;
        faces[k].material = &materials[r.byte() % materials.size()];
    }
    Mesh mesh{};
    mesh.flags = (r.byte() & 1 ? MESH_LIT : 0u) | (r.byte() & 1 ? MESH_RECEIVES_SHADOWS : 0u);
    mesh.vertexCount = (u16)vertices;
    mesh.materialCount = (u16)materials.size();
    mesh.materials = materials.data();
    mesh.faceCount = (u16)faces.size();
    mesh.faces = faces.data();
    mesh.positions = positions;
    mesh.normals = normals;
    mesh.radius = r.real();
    SoftMeshHandle handle{};
    handle.mesh = &mesh;
    Light lights[3] = {};
    std::vector<RenderItem> items(2);
    items[0].kind = RENDER_ITEM_VIEWPORT;
    items[1].kind = RENDER_ITEM_CAMERA;
    items[1].matrix[0] = items[1].matrix[5] = items[1].matrix[10] = items[1].matrix[15] = 1;
    for (Light &l : lights) {
        l.lightKind = r.byte() % 4;
        l.lightFlags = r.byte() & (LIGHT_EXPLICIT_ATTENUATION | LIGHT_RANGE_LIMITED);
        for (int c = 0; c < 3; c++) {
            l.diffuse[c] = r.byte();
            l.specular[c] = r.byte();
            l.attenuation[c] = r.real();
        }
        l.innerCone = (u16)(r.byte() * 16), l.outerCone = (u16)(r.byte() * 16);
        l.rangeEnd = r.real();
        RenderItem it{};
        it.kind = RENDER_ITEM_LIGHT + (i32)(r.byte() % 4) * 100;
        it.object = &l;
        for (float &m : it.matrix)
            m = r.real() / 16.0f;
        items.push_back(it);
    }
    for (int k = 0; k < 2; k++) {
        RenderItem it{};
        it.kind = RENDER_ITEM_MESH;
        it.object = &handle;
        it.aux = &mesh;
        for (int i = 0; i < 16; i++)
            it.matrix[i] = (i % 5 == 0) ? 1.0f : r.real() / 32.0f;
        it.matrix[14] = -2.0f - (float)(r.byte() % 16);
        items.push_back(it);
    }
    sw_driver.flags ^= (r.byte() & 1) ? RENDER_FLAG_SHOW_SHADOW_VOLUMES : 0u;
    d->BeginScene();
    d->DrawRenderList(items.data(), (u32)items.size(), r.byte() % 9);
    d->EndScene();
    sw_driver.flags &= ~(u32)RENDER_FLAG_SHOW_SHADOW_VOLUMES;
    if (rs->poolUsed != 0)
        abort();
    rs->clipIn = rs->clipOut = nullptr;
    fxFreeAligned(clipIn);
    fxFreeAligned(clipOut);
    fxFreeAligned(positions);
    fxFreeAligned(normals);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    // The last quarter of the input builds the render list.
    const size_t tail = size / 4;
    Reader r{data, size - tail};
    Reader list{data + size - tail, tail};
    const i32 w = 1 + r.byte() % 96, h = 1 + r.byte() % 64;
    const i32 bpp = (r.byte() & 1) ? 4 : 2;
    const u8 options = r.byte();
    Fixture f;
    setUp(f, w, h, bpp);
    RenderDriver *d = sw_GetDriver(&f.context);
    static const SoftSpanKernels *kernels[3] = {&sw_kernelsScalar, &sw_kernelsMmx, &sw_kernelsSse2};
    sw.kernels = kernels[options % 3];
    if (!openDriver(f, d, (options & 4) != 0)) {
        tearDown(f);
        return 0;
    }
    f.display.clipX0 = r.byte() % (w + 4) - 2;
    f.display.clipY0 = r.byte() % (h + 4) - 2;
    f.display.clipX1 = r.byte() % (w + 4) - 2;
    f.display.clipY1 = r.byte() % (h + 4) - 2;
    Viewport &v = f.render->viewport;
    v.x0 = r.real();
    v.y0 = r.real();
    v.x1 = r.real();
    v.y1 = r.real();
    v.nearZ = -1;
    v.farZ = -1000;
    v.xScale = 50;
    v.yScale = -50;

    // A small pool for the clipper.
    static Polygon pool[9];
    static float positions[9][10][4];
    for (int i = 0; i < 9; i++) {
        memset(&pool[i], 0, sizeof pool[i]);
        pool[i].positions = positions[i];
    }
    f.render->pool = pool;
    f.render->poolCapacity = 8;
    f.render->poolVertices = 10;

    // A texture from the input: any size up to 40 x 40, 8, 24 or 32 bits,
    // with or without mip levels, alpha plane or true colour.
    f.render->textureQuality = r.byte() % 4;
    const u32 tw = 1 + r.byte() % 40, th = 1 + r.byte() % 40;
    static const i32 depths[3] = {8, 24, 32};
    const i32 bits = depths[r.byte() % 3];
    const u8 tf = r.byte();
    const u32 texFlags = (tf & 0x80 ? TEX_MIPMAP : 0) | (tf & 0x2 ? TEX_ALPHA_MAP : 0) | (tf & 0x4 ? TEX_TARGET : 0) |
                         (tf & 0x10 ? TEX_RENDER_TARGET : 0) | (tf & 0x7) >> 2 << 1;
    std::vector<u8> texels((size_t)tw * th * (bits / 8));
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = data[i % (size ? size : 1)] ^ (u8)i;
    std::vector<u8> palette(768);
    for (size_t i = 0; i < 768; i++)
        palette[i] = (u8)(i * 7);
    Image image{};
    image.width = tw;
    image.height = th;
    image.bitsPerPixel = bits;
    image.bytesPerRow = tw * (u32)(bits / 8);
    image.size = (u32)texels.size();
    image.pixels = texels.data();
    image.palette = (bits == 8 && (tf & 0x40)) ? palette.data() : nullptr;
    TextureRecord texture{};
    const bool haveTexture = d->CreateTexture(&texture, &image, texFlags) == 0;

    std::vector<Material> materials;
    materials.push_back(flatMaterial(200, 100, 50, true));
    materials.push_back(flatMaterial(20, 10, 250, false));
    for (int k = 0; k < 4; k++) {
        Material m = flatMaterial(r.byte(), r.byte(), r.byte(), (r.byte() & 1) != 0);
        const u8 a = r.byte(), b = r.byte();
        m.flags |= (u32)(a & 7) << 1 | (u32)((a >> 3) % 3) << 5 | (u32)(b & 15) << 12 | (u32)((b >> 4) & 3) << 16 |
                   (u32)(r.byte() & 7) << 21;
        m.shading = (a & 0x80) ? 16 : 5;
        if (b & 0x40)
            m.options = 0x8; // a sprite material
        m.opacity = r.byte();
        m.specularLevel = r.byte();
        for (int c = 0; c < 3; c++) {
            m.ambient[c] = r.byte();
            m.specular[c] = r.byte();
        }
        if (haveTexture) {
            m.textures[0] = texture;
            m.textures[1] = texture;
        }
        materials.push_back(m);
    }
    std::vector<std::vector<float>> storage, uvs;
    std::vector<std::vector<u32>> colours;
    std::vector<std::vector<float(*)[2]>> sets;
    std::vector<Polygon> polys;
    storage.reserve(16);
    uvs.reserve(16);
    colours.reserve(16);
    sets.reserve(16);
    polys.reserve(16);
    for (int k = 0; k < 16 && r.n > 0; k++) {
        const u32 n = r.byte() % 14;
        storage.emplace_back(n * 4 + 4);
        for (u32 i = 0; i < n; i++) {
            storage.back()[i * 4 + 0] = r.real();
            storage.back()[i * 4 + 1] = r.real();
            storage.back()[i * 4 + 2] = -1.0f - (float)(r.byte() % 8);
            storage.back()[i * 4 + 3] = (float)r.byte() / 255.0f;
        }
        uvs.emplace_back(n * 4 + 4);
        for (u32 i = 0; i < n * 4; i++)
            uvs.back()[i] = r.real() / 16.0f;
        colours.emplace_back(n * 2 + 2);
        for (u32 &c : colours.back())
            c = (u32)r.byte() * 0x01010101u ^ (u32)r.byte() << 8;
        float(*set0)[2] = (float(*)[2])uvs.back().data();
        sets.push_back({set0, set0 + n, nullptr});
        Polygon p{};
        p.count = (u16)n;
        const u8 pf = r.byte();
        p.flags = (u16)((pf & 1) ? POLYGON_STRIP : 0) | (u16)((pf & 2) ? POLYGON_SPECULAR_BANK : 0);
        p.material = &materials[pf % materials.size()];
        p.positions = (float(*)[4])storage.back().data();
        p.uvSets = sets.back().data();
        p.colours = colours.back().data();
        polys.push_back(p);
    }
    f.pending.clear();
    for (Polygon &p : polys)
        f.pending.push_back(&p);
    f.render->pending = f.pending.data();
    f.render->pendingCount = (u32)f.pending.size();
    // Unclipped polygons straight to the rasteriser.
    d->BeginScene();
    d->FlushQueue(RENDER_FLUSH_PENDING);
    d->EndScene();
    checkSurface(f, w, h, bpp);
    // The clipper stages on the same polygons.
    for (Polygon &p : polys) {
        f.render->poolUsed = 0;
        if (p.count > 10)
            continue;
        Polygon *q = sw_ClipNear(&p);
        if (!(q->flags & POLYGON_REJECTED))
            q = sw_ClipFar(q);
        if (!(q->flags & POLYGON_REJECTED))
            q = sw_ClipScreen(q);
        if (q->count > f.render->poolVertices && q != &p)
            abort();
    }
    f.render->poolUsed = 0;
    drawRandomList(list, f, d, materials, w, h);
    checkSurface(f, w, h, bpp);
    if (haveTexture)
        d->ReleaseTexture(&texture);
    f.display.driver->ReleaseSurfaces();
    d->Close();
    sw = SoftDriverState();
    tearDown(f);
    return 0;
}
