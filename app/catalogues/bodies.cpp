// The body files and the bodies: reading data/bodies.xml and the per-user
// bodies.xml into the body table, building each body's mesh and material,
// the choice among the planet shaders, the deferred texture loading and the
// per-frame placement.
#include "bodies.h"

#include "archive.h"
#include "astro_time.h"
#include "console.h"
#include "fileio.h"
#include "material.h"
#include "memory_interface.h"
#include "mesh.h"
#include "orq_math.h"
#include "orq_memory.h"
#include "orq_string.h"
#include "shader.h"
#include "tlh.h"
#include "shadow.h"
#include "render_state.h"
#include "search_index.h"
#include "sphere.h"
#include "system_context.h"
#include "texture.h"
#include "xml.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Builds the body table from XML entries and keeps its meshes textured and placed. The parser's
// callbacks collect one entry at a time in the shared staging record, and the closing tag turns it
// into a body with mesh, material and shader. Texture files are merely noted by name then; they
// are loaded later, once the body is large enough on screen. Parents are looked up among the
// bodies already in the table, so they must come before their moons. Settings and shaders must be
// in place before parsing, because both steer how a body is built.
const f64 kRateCentury = 2.7378507871321012e-5; // 1 / 36525
// 2191500 is 36525 x 60: a rate in sixtieths of a degree per century becomes degrees per day.
const f64 kRateElement = 4.563084645220169e-7;  // 1 / 2191500
// Assigned in commit after the staged rates are scaled, so it is already in the scaled unit.
const f64 kMoonNodeRate = -6.67403433987119e-7;
const f64 kAuKm = 149597870.7;
const f64 kAuScene = 14959.787069999998;  // scene units (10 000 km) per AU
// 4096 / (2 pi), so a full turn is 4096 units.
const f64 kAngleUnits = 651.898646904404; // engine angle units per radian
const u32 kSphereFlags = 0x820182, kRingedSphereFlags = 0x211C2, kSphereFormat = 0x21D2;

// The values of the entry being read.
struct BodyStaging {
    char mesh[64], parent[64], name[64];
    char textures[4][64];
    f64 radius, oblatness, orbitalPeriod, apparent;
    f64 N, i, w, dN, di, dw, a, da, e, de, M, dM, obliquity, dO, rotationPeriod, scale, rotationOffset;
    f64 magAbs, magT1, magT2, epoch;
    i32 magT3, strength, i404, iSaturn, iJupiter, iMars;
    u32 ambient, diffuse, specular, shininess;
};

BodyStaging s_staging;
BodySettings s_settings = {0, 1, 1, 2};
// Filled in the order of the scripts in bodies_LoadShaders. An entry can be null, or hold a shader
// without a usable program; hasProgram tells both from a working one.
Shader *s_planetShaders[4];

void stagingClear()
{
    // Keys missing from an entry read as 0 or as empty text, except these two factors, whose
    // neutral value is 1.
    memset(&s_staging, 0, sizeof s_staging);
    s_staging.scale = 1.0;
    s_staging.apparent = 1.0;
}

// Text values keep their first 32 characters.
void copyText(char *dst, const char *value)
{
    // strncpy adds no terminator when the value has 32 characters or more; the cleared 64 bytes
    // supply it.
    memset(dst, 0, 64);
    if (value)
        strncpy(dst, value, 32);
}

// Index of the first body named like text, -1 when none.
i32 findBody(const char *text)
{
    // The first match wins, so when two bodies share a name, moons attach to the earlier one.
    BodyTable *t = bodies_Table();
    for (i32 k = 0; k < t->bodyCount; ++k) {
        const Body *b = t->bodies[k];
        // The stored name may fill its array without a terminator, so the comparison works on a
        // copy one byte longer.
        char name[sizeof b->name + 1];
        memcpy(name, b->name, sizeof b->name);
        name[sizeof b->name] = 0;
        if (!str_ICompare(name, text))
            return k;
    }
    return -1;
}

// Text that is not hexadecimal leaves x at 0.
u32 hexValue(const char *v)
{
    unsigned int x = 0;
    sscanf(v, "%x", &x);
    return x;
}

// The lowest byte comes first: 0xFF8000 is stored as 0x00, 0x80, 0xFF.
void setColour(u8 out[3], u32 v) { out[0] = (u8)v, out[1] = (u8)(v >> 8), out[2] = (u8)(v >> 16); }

Material *firstMaterial(Body *b)
{
    return b->model && b->model->mesh && b->model->mesh->materialCount ? &b->model->mesh->materials[0] : nullptr;
}

// Replaces the count bits and keeps the other flags. The count is not masked, so it must fit its
// field.
void setTextureCount(Material *m, u32 count)
{
    m->flags = (m->flags & ~(u32)MATERIAL_TEXTURE_COUNT_MASK) | (count << MATERIAL_TEXTURE_COUNT_SHIFT);
}

bool hasProgram(Shader *s) { return s && shader_HasProgram(s, nullptr); }

// A planet shader of its own heap block.
Shader *newShader(void)
{
    Shader *s = (Shader *)g_sys.memory->Alloc(sizeof(Shader));
    if (s)
        shader_Construct(s);
    return s;
}

// Accepts null. The caller must drop its own pointer afterwards, as bodies_FreeShaders does.
void deleteShader(Shader *s)
{
    if (!s)
        return;
    shader_Release(s);
    shader_Destruct(s);
    g_sys.memory->Free(s);
}

// The tangent-space arrays of a bump-mapped mesh become its vertex
// attributes, which the mesh frees with itself.
void attachTangents(Mesh *mesh)
{
    // A mesh that already has attributes keeps them, so a second call neither leaks nor
    // recomputes.
    if (mesh->attributes)
        return;
    MemoryInterface *m = g_sys.memory;
    // Four floats for each vertex in both arrays; a mesh without vertices still asks for 16 bytes
    // rather than 0.
    const u32 bytes = (u32)mesh->vertexCount * 16;
    float(**list)[4] = (float(**)[4])m->Alloc(3 * sizeof(void *));
    if (!list)
        return;
    list[0] = (float(*)[4])m->AllocAligned(bytes ? bytes : 16, 16);
    list[1] = (float(*)[4])m->AllocAligned(bytes ? bytes : 16, 16);
    list[2] = nullptr;
    // Both arrays or neither: after a partial failure whatever was allocated is returned and the
    // mesh stays without attributes.
    if (!list[0] || !list[1]) {
        for (int k = 0; k < 2; ++k)
            if (list[k])
                m->FreeAligned(list[k]);
        m->Free(list);
        return;
    }
    mesh_ComputeTangents(mesh, &list[0][0][0], &list[1][0][0]);
    mesh->attributes = list;
}

void commit();

// The parser's context pointer is ignored, since the entry being read lives in s_staging. Two
// parses therefore must not overlap.
i32 ORQ_CALL elementThunk(void *, char *key, char *value) { return bodies_OnElement(key, value); }
i32 ORQ_CALL tagThunk(void *, char *name) { return bodies_OnTag(name); }

WadArchive *s_mainArchive;

} // namespace

void bodies_SetSettings(const BodySettings *settings) { s_settings = *settings; }
const BodySettings *bodies_Settings(void) { return &s_settings; }
Shader **bodies_PlanetShaders(void) { return s_planetShaders; }

// Without a renderer or driver the levels and languages stay 0. The loaded flags describe this
// moment, so a result taken before bodies_LoadShaders is stale after it.
void bodies_CurrentCaps(ShaderCaps *caps)
{
    memset(caps, 0, sizeof *caps);
    const RenderDriver *d = g_sys.render ? g_sys.render->driver : nullptr;
    if (d) {
        caps->rendererKind = d->rendererKind;
        caps->vertexShaderLevel = d->vertexShaderLevel;
        caps->pixelShaderLevel = d->pixelShaderLevel;
        caps->vertexLanguage = d->vertexLanguage;
        caps->pixelLanguage = d->pixelLanguage;
    }
    for (int k = 0; k < 4; ++k)
        caps->loaded[k] = hasProgram(s_planetShaders[k]);
}

bool bodies_PixelShadersUsable(const ShaderCaps *caps)
{
    return caps->pixelShaderLevel >= 0x140 || caps->pixelLanguage == PROGRAM_ARB || caps->pixelLanguage == PROGRAM_GLSL;
}

// Direct3D is judged by its vertex shader level, other renderers by whether they have a vertex
// language at all.
bool bodies_UsePrograms(const ShaderCaps *caps, i32 shadersSetting)
{
    if (!shadersSetting)
        return false;
    if (caps->rendererKind == RENDERER_DIRECT3D)
        return caps->vertexShaderLevel >= 0x100;
    return caps->vertexLanguage != PROGRAM_NONE;
}

void bodies_LoadShaders(void)
{
    static const char *const scripts[4] = {"media/dot3.xml", "media/lamberttex.xml", "media/dot3spec.xml",
                                           "media/earth.xml"};
    ShaderCaps caps;
    bodies_CurrentCaps(&caps);
    for (int k = 0; k < 4; ++k) {
        // An existing block is reused on a repeated load, so the shader pointers held by bodies
        // keep their address.
        if (!s_planetShaders[k])
            s_planetShaders[k] = newShader();
        // The specular bump and the three-texture scripts need a pixel stage
        // of shader model 1.4 or an ARB or GLSL fragment language.
        if (s_planetShaders[k] && (k < 2 || bodies_PixelShadersUsable(&caps)))
            shader_Load(s_planetShaders[k], scripts[k], true);
    }
}

// Bodies hold plain pointers to these shaders, so release the bodies, or clear their shader,
// before using them again.
void bodies_FreeShaders(void)
{
    for (Shader *&s : s_planetShaders) {
        deleteShader(s);
        s = nullptr;
    }
}

// Keys are tried as real numbers, then integers, then text, and an unknown key is ignored. The
// result is 0 in each case, so a bad value does not stop the parse.
i32 bodies_OnElement(const char *key, const char *value)
{
    BodyStaging &s = s_staging;
    if (!value)
        value = "";
    struct RealKey {
        const char *key;
        f64 *field;
    } reals[] = {{"radius", &s.radius},
                 {"oblatness", &s.oblatness},
                 {"OrbitalPeriod", &s.orbitalPeriod},
                 {"apparent", &s.apparent},
                 {"AscendingNode", &s.N},
                 {"Inclinaison", &s.i},
                 {"Perihelion", &s.w},
                 {"dN", &s.dN},
                 {"di", &s.di},
                 {"dw", &s.dw},
                 {"a", &s.a},
                 {"da", &s.da},
                 {"de", &s.de},
                 {"Eccentricity", &s.e},
                 {"MeanAnomaly", &s.M},
                 {"dM", &s.dM},
                 {"Obliquity", &s.obliquity},
                 {"dO", &s.dO},
                 {"RotationPeriod", &s.rotationPeriod},
                 {"scale", &s.scale},
                 {"RotationOffset", &s.rotationOffset},
                 {"MagAbs", &s.magAbs},
                 {"MagT1", &s.magT1},
                 {"MagT2", &s.magT2}};
    for (const RealKey &r : reals)
        if (!str_ICompare(key, r.key)) {
            *r.field = atof(value);
            return 0;
        }
    struct IntKey {
        const char *key;
        i32 *field;
    } ints[] = {{"MagT3", &s.magT3},     {"Strength", &s.strength}, {"i404", &s.i404},
                {"iSaturn", &s.iSaturn}, {"iJupiter", &s.iJupiter}, {"iMars", &s.iMars}};
    for (const IntKey &k : ints)
        if (!str_ICompare(key, k.key)) {
            *k.field = atoi(value);
            return 0;
        }
    if (!str_ICompare(key, "mesh"))
        copyText(s.mesh, value);
    else if (!str_ICompare(key, "parent"))
        copyText(s.parent, value);
    else if (!str_ICompare(key, "Name"))
        copyText(s.name, value);
    else if (!str_ICompare(key, "Texture") || !str_ICompare(key, "tex0"))
        copyText(s.textures[0], value);
    else if (!str_ICompare(key, "Bump") || !str_ICompare(key, "tex1"))
        copyText(s.textures[1], value);
    else if (!str_ICompare(key, "tex2"))
        copyText(s.textures[2], value);
    else if (!str_ICompare(key, "SemiMajorAxis")) {
        // Kilometres to the unit of the orbit: the parent's radius when the
        // parent is already named and known, else the staged scale in AU.
        f64 scale = s.scale;
        // The parent must precede SemiMajorAxis within the entry, as must a scale key. With scale
        // 1, 149597870.7 km gives a = 1. commit takes the same parent radius as the body's scale,
        // and body_UpdatePosition multiplies it back in.
        const i32 p = s.parent[0] ? findBody(s.parent) : -1;
        if (p >= 0)
            scale = bodies_Table()->bodies[p]->radius;
        s.a = atof(value) / (scale * kAuKm);
    } else if (!str_ICompare(key, "Ambient"))
        s.ambient = hexValue(value);
    else if (!str_ICompare(key, "Diffuse"))
        s.diffuse = hexValue(value);
    else if (!str_ICompare(key, "Specular"))
        s.specular = hexValue(value);
    else if (!str_ICompare(key, "Shininess"))
        s.shininess = hexValue(value);
    else if (!str_ICompare(key, "Epoch")) {
        // Fields that sscanf cannot read keep these zeros.
        int year = 0, month = 0;
        double day = 0.0;
        sscanf(value, "%d %d %lf", &year, &month, &day);
        // The negated test also catches NaN, and the bound keeps the conversion to i32 below in
        // range.
        if (!(day > -1e9 && day < 1e9)) // not finite, or beyond any calendar
            day = 0.0;
        // The day may carry a fraction: 1.5 splits into day 1 and 0.5. floor keeps the fraction in
        // 0..1 for negative days too.
        const f64 whole = floor(day);
        s.epoch = astro_JulianDay(year, month, (i32)whole, day - whole) - ASTRO_DAY_COUNT_EPOCH + 1.0;
    }
    return 0;
}

i32 bodies_OnTag(const char *name)
{
    // The opening tag resets the staging record and the closing tag consumes it, so no value leaks
    // from one entry into the next.
    if (!str_ICompare(name, "/entry"))
        commit();
    else if (!str_ICompare(name, "entry"))
        stagingClear();
    return 0;
}

namespace {

void commit()
{
    BodyStaging &s = s_staging;
    BodyTable *t = bodies_Table();
    // Scaled in place, so this must run once for an entry and before any rate is replaced below.
    s.da *= kRateCentury;
    s.de *= kRateCentury;
    s.dN *= kRateElement;
    s.di *= kRateElement;
    s.dw *= kRateElement;
    s.dM *= kRateElement;
    s.dO *= kRateElement;
    // The table has room for BODY_CAPACITY bodies; later entries are skipped.
    if (t->bodyCount >= BODY_CAPACITY) {
        con_Printf(con_Get(), "Too many bodies: %s skipped.", s.name);
        stagingClear();
        return;
    }
    // An unknown parent gives -1 as well, and the entry is then added as a body without a parent.
    const i32 p = s.parent[0] ? findBody(s.parent) : -1;
    if (p >= 0) {
        // The parent's radius overrides a scale given in the entry, so distances are counted in
        // parent radii.
        s.scale = t->bodies[p]->radius;
        // Moons of bodies other than the observer's default body.
        if (p != BODY_EARTH) {
            // An entry that states its orbital period has its node and perihelion angles zeroed.
            if (s.orbitalPeriod != 0.0)
                s.N = s.w = 0.0;
            if (s.dN == 0.0)
                s.dN = kMoonNodeRate;
            if (s.rotationPeriod != 0.0)
                s.dM = 360.0 / s.rotationPeriod;
        }
    }
    // The detail setting chooses the sphere's segments: 0 gives 15, 1 gives 30, 2 gives 45.
    Body *b =
        body_Construct((s_settings.planetsDetail + 1) * 15, s.name, s.radius, s.epoch, s.N, s.dN, s.i, s.di, s.w, s.dw,
                       s.a, s.da, s.e, s.de, s.M, s.dM, s.obliquity, s.dO, s.rotationPeriod, s.rotationOffset, s.scale,
                       s.oblatness, s.apparent, s.magAbs, s.magT1, s.magT2, s.magT3, s.mesh[0] ? s.mesh : nullptr);
    if (!b) {
        stagingClear();
        return;
    }
    // Texture names not given are passed as null, which body_SetMaterial uses to choose the
    // shader.
    const char *textures[4];
    for (int k = 0; k < 4; ++k)
        textures[k] = s.textures[k][0] ? s.textures[k] : nullptr;
    ShaderCaps caps;
    bodies_CurrentCaps(&caps);
    body_SetMaterial(b, s.ambient, s.diffuse, s.specular, s.shininess, s.strength, textures,
                     bodies_UsePrograms(&caps, s_settings.shaders));
    // Must be read before bodyCount grows, so that it equals the body's position in the table.
    b->tableIndex = t->bodyCount;
    b->planetTheory = s.i404;
    b->saturnMoon = s.iSaturn;
    b->jupiterMoon = s.iJupiter;
    b->marsUranusMoon = s.iMars;
    b->orbitalPeriod = s.orbitalPeriod;
    if (p >= 0) {
        b->parentIndex = p;
        b->parent = t->bodies[p];
        // A moon without a rotation period turns once per orbit. body_Construct has already
        // converted its period from hours to days, so the orbital period is taken as it is.
        if (b->rotationPeriod == 0.0)
            b->rotationPeriod = s.orbitalPeriod;
    }
    t->bodies[t->bodyCount++] = b;
    index_Add(app_SearchIndex(), p >= 0 ? OBJECT_MOON : OBJECT_BODY, b->name, b);
}

// A scene file's first mesh, in scene units, with its material's textures
// pending; null when the file cannot be read.
bool loadMeshFile(Body *b, const char *file)
{
    Mesh *mesh = mesh_LoadTlhFile(file);
    if (!mesh)
        return false;
    // Positions, centre, box and radius all shrink by the same 0.001, otherwise the visibility
    // test would disagree with what is drawn. The normals keep their length but are reversed.
    for (u32 v = 0; v < mesh->vertexCount; ++v) {
        for (int c = 0; c < 3; ++c)
            mesh->positions[v][c] *= 0.001f;
        if (mesh->normals)
            for (int c = 0; c < 3; ++c)
                mesh->normals[v][c] = -mesh->normals[v][c];
    }
    for (int c = 0; c < 4; ++c) {
        mesh->centre[c] *= 0.001f;
        mesh->boxMin[c] *= 0.001f;
        mesh->boxMax[c] *= 0.001f;
    }
    mesh->radius *= 0.001f;
    // Both pointers name one mesh, so it must be freed through one of them, as
    // body_ReleaseDisplayData does.
    b->model->mesh = b->model->built = mesh;
    if (mesh->materialCount) {
        // The first material alone supplies names, at most four. They wait as pending textures,
        // like those of an XML entry.
        const Material &m = mesh->materials[0];
        const u32 stages = (m.flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT;
        for (u32 k = 0; k < stages && k < 4; ++k)
            if (m.textureNames[k])
                str_CopyCut(b->pendingTextures[k], m.textureNames[k], sizeof b->pendingTextures[k]);
        str_CopyCut(b->textureName, b->pendingTextures[0], sizeof b->textureName);
    }
    return true;
}

} // namespace

// Angles arrive in degrees, the rotation period in hours and the radius in kilometres. Returns
// null when the body or its model cannot be allocated; the caller owns the result.
Body *body_Construct(i32 segments, const char *name, f64 radius, f64 epoch, f64 N, f64 dN, f64 i, f64 di, f64 w, f64 dw,
                     f64 a, f64 da, f64 e, f64 de, f64 M, f64 dM, f64 obliquity, f64 dO, f64 rotationPeriod,
                     f64 rotationOffset, f64 scale, f64 oblatness, f64 apparent, f64 magAbs, f64 magT1, f64 magT2,
                     i32 magT3, const char *meshFile)
{
    Body *b = (Body *)mem_Alloc(sizeof(Body));
    if (!b)
        return nullptr;
    // Zeroing leaves the body with no parent pointer, no shader and empty pending names, which
    // later functions read as nothing to do.
    memset(b, 0, sizeof *b);
    orbit_InitFromDegrees(b, name, epoch, N, dN, i, di, w, dw, a, da, e, de, M, dM, 0.0, 0.0, 0.0, scale, apparent,
                          magAbs, magT1, magT2, magT3, 0, radius);
    b->obliquity = obliquity * ASTRO_DEGREE;
    b->obliquityRate = dO * ASTRO_DEGREE;
    // Hours to days: 24 becomes 1.
    b->rotationPeriod = rotationPeriod * 0.041666666666666664;
    b->rotationOffset = rotationOffset * ASTRO_DEGREE;
    b->model = (SphereMesh *)mem_Alloc(sizeof(SphereMesh));
    if (!b->model) {
        // The body is not in the table yet, so nothing else would free it.
        mem_Free(b);
        return nullptr;
    }
    sphere_Construct(b->model);
    // A mesh file that cannot be read falls back to the ellipsoid, so every
    // body has a model.
    if (meshFile && loadMeshFile(b, meshFile))
        return b;
    // The shadow setting is read while building, so a change takes effect for bodies built
    // afterwards.
    const bool ringed = (!str_ICompare(name, "SATURN") || !str_ICompare(name, "URANUS")) && s_settings.shadows;
    // Kilometres to scene units, with the third axis flattened: radius 60000 and oblatness 0.1
    // give 6, 6 and 5.4.
    const f32 r = (f32)(radius * 0.0001);
    Mesh *mesh = sphere_Build(b->model, r, r, (f32)((1.0 - oblatness) * radius * 0.0001), (u32)segments, (u32)segments,
                              1, ringed ? kRingedSphereFlags : kSphereFlags, kSphereFormat);
    if (mesh && ringed) {
        mesh_BuildShadowCaster(mesh, 1e-5f, nullptr);
        // The ringed planets' volumes are closed at both ends.
        if (mesh->shadowCaster)
            ((ShadowCaster *)mesh->shadowCaster)->flags |= SHADOW_FRONT_CAPS | SHADOW_BACK_CAPS;
    }
    return b;
}

// Sets the colours, flags and shader and records the texture names, but reads no image.
// body_LoadTextures later follows the shaderKind chosen here.
void body_SetMaterial(Body *b, u32 ambient, u32 diffuse, u32 specular, u32 shininess, i32 strength,
                      const char *const textures[4], bool usePrograms)
{
    if (!b->model || !b->model->mesh)
        return;
    // A mesh without materials writes into this discarded record, so the body's own fields are
    // still set by the same path.
    static Material scratch;
    Material *m = firstMaterial(b);
    if (!m) {
        memset(&scratch, 0, sizeof scratch);
        m = &scratch;
    }
    Mesh *mesh = b->model->mesh;
    memset(m->name, 0, sizeof m->name);
    memcpy(m->name, b->name, 15);
    setColour(m->ambient, ambient);
    setColour(m->diffuse, diffuse);
    setColour(m->specular, specular);
    m->flags = (m->flags & ~0xAu) | 0x4u;
    m->shininess = (u8)shininess;
    m->specularLevel = (u8)strength;
    m->shading = 5;
    const RenderDriver *driver = g_sys.render ? g_sys.render->driver : nullptr;
    if (driver && driver->rendererKind == RENDERER_SOFTWARE)
        m->flags &= ~0x10u;
    else
        m->flags |= 0x10u;
    m->flags = (m->flags | 0x80000u) & ~0x40000u;
    str_CopyCut(b->textureName, textures[0], sizeof b->textureName);

    ShaderCaps caps;
    bodies_CurrentCaps(&caps);
    // An absent name leaves the slot untouched, so a texture taken from the mesh file survives.
    auto pend = [b](int k, const char *name) {
        if (name)
            str_CopyCut(b->pendingTextures[k], name, sizeof b->pendingTextures[k]);
    };
    // The cases are tested in this order: no programs, a third texture, a second texture whose
    // name contains "bump", then the rest. The match is case-sensitive, so "Bump" falls through to
    // the plain case.
    if (!usePrograms) {
        pend(0, textures[0]);
        m->flags &= ~0xF000u;
    } else if (textures[2]) {
        for (int k = 0; k < 3; ++k)
            pend(k, textures[k]);
        // Assigned even when the script gave no program; body_LoadTextures checks for that and
        // then loads the first texture alone.
        b->shader = s_planetShaders[PLANET_EARTH];
        b->shaderKind = BODY_SHADER_EARTH;
        mesh->flags |= 0x2;
    } else if (textures[1] && strstr(textures[1], "bump")) {
        pend(0, textures[0]);
        pend(1, textures[1]);
        attachTangents(mesh);
        // The specular variant needs a usable pixel stage, a non-zero strength and a loaded
        // program; otherwise plain bump is tried. With neither, the shader stays null and
        // body_LoadTextures still sets up the bump pair without one.
        Shader *chosen = nullptr;
        if (bodies_PixelShadersUsable(&caps) && strength && caps.loaded[PLANET_DOT3SPEC])
            chosen = s_planetShaders[PLANET_DOT3SPEC];
        else if (caps.loaded[PLANET_DOT3])
            chosen = s_planetShaders[PLANET_DOT3];
        b->shader = chosen;
        if (chosen)
            b->shaderKind = BODY_SHADER_BUMP;
        mesh->flags |= 0x2;
    } else {
        // Without this program the body keeps a null shader and takes the last branch of
        // body_LoadTextures.
        if (caps.loaded[PLANET_LAMBERTTEX]) {
            b->shader = s_planetShaders[PLANET_LAMBERTTEX];
            b->shaderKind = BODY_SHADER_LAMBERTTEX;
        }
        pend(0, textures[0]);
        m->flags &= ~0xF000u;
    }
    material_Prepare(m);
}

// One 128th of the viewport's x1: 1024 gives 8. Without a renderer the result is 0.
f32 body_LoadThreshold(void) { return g_sys.render ? g_sys.render->viewport.x1 * 0.0078125f : 0.0f; }

namespace {

void prepare(Material *m)
{
    material_Prepare(m);
    material_LoadOwnTextures(m);
}

// The slots are swapped against the pending order: the bump map goes into slot 0 and the colour
// map into slot 1.
void bumpSetup(Material *m, const Body *b)
{
    m->shading = 16;
    m->flags = (m->flags | 0x80000u) & ~0x40000u;
    material_LoadTextureSlot(m, b->pendingTextures[1], &m->textures[0], 0x2081);
    material_LoadTextureSlot(m, b->pendingTextures[0], &m->textures[1], 0x82);
    setTextureCount(m, 2);
}

} // namespace

// Returns 1 when the mesh was finalised here for the first time, and 0 when nothing was pending,
// there is no material, or an existing driver buffer was updated.
i32 body_LoadTextures(Body *b)
{
    // The first pending name doubles as the flag that loading is still due.
    if (!b->pendingTextures[0][0])
        return 0;
    Material *m = firstMaterial(b);
    Mesh *mesh = b->model ? b->model->mesh : nullptr;
    if (!m || !mesh)
        return 0;
    m->opacity = 255;
    con_Printf(con_Get(), "%s texture map loaded.", b->pendingTextures[0]);
    if (g_sys.render)
        g_sys.render->textureQuality = (u32)s_settings.quality;
    const RenderDriver *driver = g_sys.render ? g_sys.render->driver : nullptr;
    // Without a driver a single texture unit is assumed.
    const u32 units = driver ? driver->textureUnits : 1;
    const bool program = hasProgram(b->shader);
    if (b->shaderKind == BODY_SHADER_EARTH) {
        m->shading = 5;
        m->flags = ((m->flags & ~0xAu) | 0x4u | 0x80000u) & ~0x40000u & ~0xF000u;
        material_LoadTextureSlot(m, b->pendingTextures[0], &m->textures[0], 0x81);
        setTextureCount(m, 1);
        // The second and third maps serve the program alone, and are loaded as far as the texture
        // units reach: two units give two maps.
        if (program) {
            if (units >= 2) {
                material_LoadTextureSlot(m, b->pendingTextures[1], &m->textures[1], 0x82);
                setTextureCount(m, 2);
                con_Printf(con_Get(), "%s texture map loaded.", b->pendingTextures[1]);
            }
            if (units >= 3) {
                material_LoadTextureSlot(m, b->pendingTextures[2], &m->textures[2], 0x83);
                setTextureCount(m, 3);
                con_Printf(con_Get(), "%s texture map loaded.", b->pendingTextures[2]);
            }
            shader_SetupMaterial(b->shader, m);
        }
    } else if (b->shaderKind == BODY_SHADER_LAMBERTTEX && b->shader) {
        m->shading = 5;
        m->flags = (m->flags & ~0xAu) | 0x4u;
        material_LoadTextureSlot(m, b->pendingTextures[0], &m->textures[0], 0x81);
        setTextureCount(m, 1);
        shader_SetupMaterial(b->shader, m);
        prepare(m);
    } else if (b->shaderKind == BODY_SHADER_BUMP && b->shader) {
        bumpSetup(m, b);
        shader_SetupMaterial(b->shader, m);
        prepare(m);
    } else {
        if (b->pendingTextures[1][0]) {
            bumpSetup(m, b);
        } else {
            material_LoadTextureSlot(m, b->pendingTextures[0], &m->textures[0], 0x81);
            m->flags = (m->flags | 0x80000u) & ~0x40000u;
            setTextureCount(m, 1);
        }
        prepare(m);
    }
    // Clearing the first name is enough, since the tests for pending work look at no other slot.
    b->pendingTextures[0][0] = 0;
    // Must follow the texture setup, because the mesh flags are derived from the finished
    // materials.
    mesh_UpdateFlagsFromMaterials(mesh);
    i32 result = 0;
    if (mesh->driverBuffer) {
        if (driver && driver->UpdateMeshBuffer)
            driver->UpdateMeshBuffer(mesh->driverBuffer, mesh, 0x10000);
    } else {
        mesh_Finalise(mesh, 0x500);
        result = 1;
    }
    return result;
}

// Returns true when a load was started. With testVisibility false, position and size do not
// matter.
bool body_LoadTexturesIfVisible(Body *b, bool testVisibility)
{
    if (!b->pendingTextures[0][0] || !b->model || !b->model->mesh)
        return false;
    Mesh *mesh = b->model->mesh;
    // The tests below need the current place, so body_UpdatePosition must have run first.
    for (int c = 0; c < 3; ++c)
        mesh->matrix[12 + c] = (float)b->position[c];
    const f32 threshold = body_LoadThreshold();
    if (g_sys.render)
        g_sys.render->smallObjectSize = threshold;
    if (testVisibility) {
        // Without a renderer there is no frustum to test against, so the textures stay pending.
        if (!g_sys.render)
            return false;
        Box box;
        memcpy(box.min, mesh->boxMin, sizeof box.min);
        memcpy(box.max, mesh->boxMax, sizeof box.max);
        if (!frustum_TestBox(&box, g_sys.render->viewport.frustum, mesh->matrix))
            return false;
        float centre[4];
        vec_TransformByNode(mesh->matrix, mesh->centre, centre);
        // The length of the first row serves as the scale of the whole matrix, which assumes
        // uniform scaling.
        const f32 rowScale = sqrtf(mesh->matrix[0] * mesh->matrix[0] + mesh->matrix[1] * mesh->matrix[1] +
                                   mesh->matrix[2] * mesh->matrix[2]);
        // Projected radius: xScale 800, depth 100, radius 1 and row scale 1 give 8, which does not
        // exceed a threshold of 8, so loading waits.
        const f32 projected = fabsf(g_sys.render->viewport.xScale / centre[2] * rowScale * mesh->radius);
        // Written as a negation so that a NaN size is turned away as well.
        if (!(projected > threshold))
            return false;
    }
    body_LoadTextures(b);
    return true;
}

void body_UpdateRotation(Body *b, f64 day)
{
    f64 first, spin, tilt;
    orbit_RotationAngles(b, day, &first, &spin, &tilt);
    Mesh *mesh = b->model ? b->model->mesh : nullptr;
    if (!mesh)
        return;
    // A body without a rotation period (or with an angle beyond the integer
    // range) keeps its angle 0 rather than converting a NaN.
    auto units = [](f64 a) {
        // An angle of 1 radian becomes 651, the fraction being cut off.
        const f64 u = a * kAngleUnits;
        return u > -2e9 && u < 2e9 ? (i32)u : 0;
    };
    mesh->key.rotation.angles[0] = units(first);
    mesh->key.rotation.angles[1] = units(spin);
    mesh->key.rotation.angles[2] = units(tilt);
}

// The origin is in scene units, in the same axes as the body's position.
void body_UpdatePosition(Body *b, f64 day, f64 originX, f64 originY, f64 originZ)
{
    f64 lambda, beta, r;
    orbit_Position(b, day, &lambda, &beta, &r);
    b->positionDay = day;
    // r counts in units of b->scale, which is in AU: with both at 1, R is 14959.787.
    const f64 R = r * b->scale * kAuScene;
    b->position[0] = R * cos(beta) * cos(lambda);
    b->position[1] = R * cos(beta) * sin(lambda);
    b->position[2] = R * sin(beta);
    Mesh *mesh = b->model ? b->model->mesh : nullptr;
    if (mesh) {
        // The origin is subtracted in f64 before narrowing to float; narrowing first would lose
        // the small differences between large coordinates.
        mesh->key.position[0] = (float)(b->position[0] - originX);
        mesh->key.position[1] = (float)(b->position[1] - originY);
        mesh->key.position[2] = (float)(b->position[2] - originZ);
        mesh->key.position[3] = 0.0f;
    }
    body_UpdateRotation(b, day);
}

// The shader is shared among bodies, so its pointer is dropped and not freed. The body stays
// valid: the functions here test for a missing model.
void body_ReleaseDisplayData(Body *b)
{
    b->shader = nullptr;
    if (b->model) {
        if (b->model->mesh)
            mesh_Free(b->model->mesh);
        mem_Free(b->model);
        b->model = nullptr;
    }
}

// Frees the bodies together, so no parent pointer outlives its target within the table. The
// shaders are left loaded.
void bodies_Release(void)
{
    BodyTable *t = bodies_Table();
    for (i32 k = 0; k < t->bodyCount; ++k)
        if (t->bodies[k]) {
            body_ReleaseDisplayData(t->bodies[k]);
            mem_Free(t->bodies[k]);
            t->bodies[k] = nullptr;
        }
    t->bodyCount = 0;
}

i32 bodies_ParseFile(const char *name, bool selectMainArchive)
{
    u8 *text = nullptr;
    u32 size = 0;
    if (fio_LoadFile(name, &text, &size) != 0)
        return -1;
    // An empty file counts as a failure like a missing one, but its buffer must still be returned.
    if (!size) {
        g_sys.memory->Free(text);
        return -1;
    }
    // The text is already in memory, so the archive can change here; mesh files named by the
    // entries are then looked up in the main archive.
    if (selectMainArchive && s_mainArchive)
        wad_SetCurrent(s_mainArchive);
    stagingClear();
    XmlHandler handler = {nullptr, elementThunk, tagThunk, nullptr};
    xml_Parse(&handler, (char *)text);
    g_sys.memory->Free(text);
    return 0;
}

i32 bodies_Load(WadArchive *mainArchive, WadArchive *dataArchive, const char *userPath)
{
    s_mainArchive = mainArchive;
    fio_UseArchive();
    if (mainArchive)
        wad_SetCurrent(mainArchive);
    bodies_LoadShaders();
    if (dataArchive)
        wad_SetCurrent(dataArchive);
    // A reload starts from an empty table; otherwise the entries would be appended to the old
    // ones.
    bodies_Release();
    bodies_ParseFile("data/bodies.xml", true);
    // The user's file is read from disk after the built-in one, so its entries can name built-in
    // bodies as parents. A failure is ignored and leaves the built-in bodies in place.
    if (userPath) {
        fio_UseDisk();
        bodies_ParseFile(userPath, false);
        fio_UseArchive();
    }
    BodyTable *t = bodies_Table();
    // Applied once to a freshly built body, so repeated loads do not compound the factor. The
    // count check covers files too short to hold this entry.
    if (t->bodyCount > BODY_MOON)
        t->bodies[BODY_MOON]->apparentSize *= 60.0;
    return 0;
}
