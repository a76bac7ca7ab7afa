// Vertex programs the engine writes itself: the constant-binding record
// shared with shader scripts and the renderer plug-ins, the generator's
// option bits, the mesh and skinned programs with their constant layouts,
// and the host's bookkeeping of who holds which driver program.
#ifndef ORQ_VERTEX_PROGRAM_H
#define ORQ_VERTEX_PROGRAM_H

#include "orq_types.h"
#include "render_driver.h"

struct Mesh;
struct Skin;

// One constant binding of a vertex or pixel program; a table ends at the
// first entry whose source is null.
struct ProgramBinding {
    i32 reg;            // first constant register (negative on the Xbox language)
    const void *source; // render-state matrix or vector, or a skin's palette rows
    u32 count;          // four-float registers
    u32 type;           // ProgramBindingType
    const char *name;   // constant name (shader scripts), else null
    u32 driverWord;     // the driver's own word (GLSL: uniform location)
};

enum ProgramBindingType : u32 {
    BINDING_VECTORS = 0, // count four-float registers
    BINDING_FLOAT = 1,   // one float
    BINDING_INT = 2,     // one integer
};

// VertexProgramFlags: the options of one generated program.
enum VertexProgramFlags : u32 {
    VP_POSITION_TEMP = 0x1, // position through r1, its z and w into texture coordinate 2
    VP_TANGENT_SPACE = 0x2, // light vectors passed on instead of lighting the vertex
    VP_FOG = 0x4,           // fog coordinate
    VP_REFLECTION = 0x8,    // the last stage gets a reflection coordinate
    VP_SPECULAR = 0x100,    // specular into the secondary colour
    VP_POSITIONAL = 0x200,  // light vectors from light positions; eye position
    VP_ATTENUATION = 0x400, // distance attenuation
    VP_LIT = 0x700,         // what a lit program always carries
};

// Generator targets (the driver's vertexLanguage; GLSL drivers get ARB text).
enum VertexProgramTarget : u32 {
    VP_TARGET_DX = 1,
    VP_TARGET_DX9 = 2,
    VP_TARGET_NV = 3,
    VP_TARGET_ARB = 5,
    VP_TARGET_XBOX = 8,
};

#define VP_BUFFER_SIZE 4096
#define VP_LINE_SIZE 128
#define VP_MAX_MESH_LIGHTS 4
// A skin's bindings area holds this many entries (12 of the layout, the end).
#define VP_SKIN_BINDINGS 14
// The name of the script whose vertex program tangent-space meshes with a
// pixel program take.
#define VP_DOT3_SPECULAR_SHADER "dot3 shading with specular (point light)"

// The register of every constant of one layout.
struct VpLayout {
    i32 mvp, modelView, eye, shininess, fog, ambient, diffuse, specular, lightPosition, attenuation;
    i32 xbox1, xbox2; // the two Xbox vectors
    i32 registerCount;
    i32 bones; // skinned: first bone register
};

// Generator state while one program is written.
struct VpWriter {
    u32 target;  // VertexProgramTarget
    u32 options; // 0x1: ARB position-invariant
    char *buffer;
    u32 length; // bytes written
    u32 lines;  // lines written
    bool overflow;
    u16 vertexLevel; // driver vertexShaderLevel
    u8 textureUnits; // driver textureUnits
};

// Writes one formatted line under the target's rules; false when the
// buffer is full (the line is dropped and the writer marked).
bool vp_Emit(VpWriter *w, const char *format, ...);
// Empties the buffer and writes the header; false for a target that has none.
bool vp_Begin(VpWriter *w, u32 target, u32 options);
// Builds the program texts; each returns the lines written.
u32 vp_BuildMeshProgram(VpWriter *w, const VpLayout *layout, u32 lights, u32 flags, u32 vertexFormat);
u32 vp_BuildSkinProgram(VpWriter *w, const VpLayout *layout, u32 lights, u32 flags, u32 vertexFormat, u32 influences);

// The target for the driver's vertex language: 5 for GLSL; 0 (no program)
// for languages the generator does not write (none, HLSL, Cg, NV).
u32 vp_TargetFor(const RenderDriver *driver);
// The mesh layout's registers for the driver.
void vp_MeshLayout(const RenderDriver *driver, VpLayout *out);
// The static binding table of every mesh program, filled for the flags.
const ProgramBinding *vp_FillMeshBindings(const RenderDriver *driver, u32 flags);

// Makes or shares the mesh's vertex program and gives it to every material
// without one: 0, -1 not compiled, -2 no material needs one.
i32 mesh_CreateVertexProgram(Mesh *mesh, u32 vertexFormat, u32 lightCount);
// Chooses the flags of a skinned mesh's program and gets it: 0 or -1.
i32 vp_SelectSkinProgram(Skin *skin, u32 vertexFormat, u32 lightCount);
// Makes or shares a skinned program: 0, -1 not compiled, -2 no light fits.
i32 vp_GetSkinProgram(Skin *skin, u32 lightCount, u32 flags, u32 vertexFormat);

// Program references. The cache entry of a program owns its driver handle;
// every holder (material, skin, shader object) holds one reference. A
// holder may hold a clone; the clone is tracked here and freed with its
// last holder or with its source's entry.
//
// The cached program of the key, cloned for the bindings when the driver
// clones, counted once more; null when the key is not cached.
DriverProgram program_Share(u32 kind, u32 key, const ProgramBinding *bindings);
// Enters a newly created program under the key with one reference.
void program_Enter(u32 kind, u32 key, DriverProgram program);
// One more holder of a program a holder already has.
void program_AddHolder(u32 kind, DriverProgram program);
// Drops one holder's reference; the program (or clone) goes with its last.
void program_Release(u32 kind, DriverProgram program);
// Frees every clone made of the source (its cache entry is going).
void program_ReleaseClonesOf(u32 kind, DriverProgram source);
// The cache entry behind a held program (itself or a clone's source).
struct ResourceEntry *program_Entry(u32 kind, DriverProgram program);

#endif
