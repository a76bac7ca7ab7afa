// The solar-system bodies: the Body record (an orbit plus what draws it),
// the body table in body-file order, the body-file reader and its commit
// rules, construction of the meshes, materials and shader choice, lazy
// texture loading, and the per-frame position and rotation.
#ifndef HALCYRA_BODIES_H
#define HALCYRA_BODIES_H

#include "astro_orbit.h"

struct Mesh;
struct SphereMesh;
class Shader;

// Room of the body table; later entries of the files are skipped.
#define BODY_CAPACITY 32
// Body-table indices the program relies on.
#define BODY_EARTH 2
#define BODY_MARS 3
#define BODY_SATURN 5
#define BODY_URANUS 6
#define BODY_MOON 9

// The shader a body's material runs.
enum BodyShaderKind : i32 {
    BODY_SHADER_NONE = 0,       // fixed-function material
    BODY_SHADER_LAMBERTTEX = 1, // one texture with a lighting program
    BODY_SHADER_BUMP = 2,       // dot3 or dot3spec bump map
    BODY_SHADER_EARTH = 3,      // three textures
};

struct Body : OrbitElements {
    SphereMesh *model;           // the body's mesh holder (generated ellipsoid or scene-file mesh)
    Mesh *ring;                  // ring mesh of a ringed planet (the planet page builds it), or null
    Shader *shader;              // drives the material, or null
    i32 shaderKind;              // BodyShaderKind
    char textureName[32];        // base texture as named by the body file
    char pendingTextures[4][64]; // not yet loaded: base, bump or second, third, fourth; [0] empty: none pending
};

// The body table (the Application's bodies and bodyCount).
struct BodyTable {
    Body *bodies[BODY_CAPACITY];
    i32 bodyCount;
};
BodyTable *bodies_Table(void);
// True when i indexes a body of the table.
bool bodies_IsIndex(i32 i);
// Index of the first body whose name equals text without regard to case; 0
// when none does.
i32 app_FindBodyIndex(const char *text);

struct WadArchive;

// The settings and archives the body loader reads (the application's).
struct BodySettings {
    i32 planetsDetail; // 0..2: spheres of 15, 30 or 45 segments
    i32 shadows;       // non-zero: the ringed planets cast shadows
    i32 shaders;       // non-zero: bodies may use the planet shaders
    i32 quality;       // texture quality 0..3
};
void bodies_SetSettings(const BodySettings *settings);
const BodySettings *bodies_Settings(void);

// The four planet shaders, in the order dot3, lamberttex, dot3spec, earth.
enum PlanetShader { PLANET_DOT3 = 0, PLANET_LAMBERTTEX = 1, PLANET_DOT3SPEC = 2, PLANET_EARTH = 3 };
Shader **bodies_PlanetShaders(void);

// What the shader choice reads of the renderer and the shaders.
struct ShaderCaps {
    u8 rendererKind;       // RendererKind
    u16 vertexShaderLevel; // major << 8 | minor
    u16 pixelShaderLevel;
    u8 vertexLanguage; // ProgramLanguage
    u8 pixelLanguage;
    bool loaded[4]; // the planet shader holds a program (PlanetShader order)
};
// The caps of the installed renderer and the loaded shaders.
void bodies_CurrentCaps(ShaderCaps *caps);
// Whether the renderer's pixel stage takes the dot3spec and earth scripts.
bool bodies_PixelShadersUsable(const ShaderCaps *caps);
// Whether bodies use programs at all (the Shaders setting and a vertex stage).
bool bodies_UsePrograms(const ShaderCaps *caps, i32 shadersSetting);

// Reads data/bodies.xml from dataArchive, then the per-user bodies.xml at
// userPath (null: none) from the disk; their scene-file meshes come from
// mainArchive and from the disk. Returns 0.
i32 bodies_Load(WadArchive *mainArchive, WadArchive *dataArchive, const char *userPath);
// Parses one body file through the current file system; -1 when it is
// missing or empty.
i32 bodies_ParseFile(const char *name, bool selectMainArchive);
i32 bodies_OnElement(const char *key, const char *value);
i32 bodies_OnTag(const char *name);
// Frees every body and its display data; the table is empty afterwards.
void bodies_Release(void);
void bodies_LoadShaders(void);
void bodies_FreeShaders(void);

// Builds a body: its orbit, rotation and mesh (a scene file's first mesh, or
// an ellipsoid of segments x segments); null when memory runs out.
Body *body_Construct(i32 segments, const char *name, f64 radius, f64 epoch, f64 N, f64 dN, f64 i, f64 di, f64 w, f64 dw,
                     f64 a, f64 da, f64 e, f64 de, f64 M, f64 dM, f64 obliquity, f64 dO, f64 rotationPeriod,
                     f64 rotationOffset, f64 scale, f64 oblatness, f64 apparent, f64 magAbs, f64 magT1, f64 magT2,
                     i32 magT3, const char *meshFile);
// Colours, texture names and the shader choice.
void body_SetMaterial(Body *b, u32 ambient, u32 diffuse, u32 specular, u32 shininess, i32 strength,
                      const char *const textures[4], bool usePrograms);
// Loads the pending textures when the body is worth it (with test: in the
// frustum and larger than 1/128 of the viewport width); true when loaded.
bool body_LoadTexturesIfVisible(Body *b, bool testVisibility);
// 1 when the mesh had to be finished, else 0.
i32 body_LoadTextures(Body *b);
// The projected radius in pixels against which the deferred loading decides.
f32 body_LoadThreshold(void);
void body_UpdatePosition(Body *b, f64 day, f64 originX, f64 originY, f64 originZ);
void body_UpdateRotation(Body *b, f64 day);
void body_ReleaseDisplayData(Body *b);

#endif
