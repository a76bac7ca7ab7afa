// Shader objects: one vertex and one pixel program made from an XML shader
// script in the media folder, the two tables of constant bindings that feed
// them from the render state, and the generated lookup textures of the
// pixel program's channels.
#ifndef ORQ_SHADER_H
#define ORQ_SHADER_H

#include "material.h"
#include "vertex_program.h"

#define SHADER_BINDINGS 64 // entries of each list; the last stays all zero
#define SHADER_CHANNELS 6

// One binding list: its count and its entries.
struct ShaderConstants {
    u32 count;
    ProgramBinding *entries;
};

// ShaderChannelType (Shader.channelTypes).
enum ShaderChannelType : u8 {
    SHADER_CHANNEL_NONE = 0,
    SHADER_CHANNEL_CUBE = 1,
    SHADER_CHANNEL_NHXK = 2,
    SHADER_CHANNEL_NHHH = 3,
    SHADER_CHANNEL_EXP = 4,
    SHADER_CHANNEL_SINTAN = 5,
};

class Shader {
public:
    // Releases the embedded material's textures and programs; with flags
    // bit 0x1 also frees the object.
    virtual void Destroy(u32 flags);
    // Does nothing in this class.
    virtual void Update();

    ShaderConstants vertexConstants;
    ShaderConstants pixelConstants;
    Material material; // its vertexProgram and pixelProgram are the shader's
    u8 channelTypes[SHADER_CHANNELS];
    ProgramBinding vertexBindings[SHADER_BINDINGS];
    ProgramBinding pixelBindings[SHADER_BINDINGS];
    char *errorText; // the driver's text of the last creation (SystemContext.heap), or null
};

// Zeroes every field and sets the class.
void shader_Construct(Shader *shader);
void shader_Destruct(Shader *shader);
// Releases the embedded material's textures and programs.
void shader_Release(Shader *shader);
// Loads and parses the script and makes its programs: 0, -1 no file or an
// empty file, -2 no program element accepted. With link the driver links
// the pair.
i32 shader_Load(Shader *shader, const char *name, bool link);
// Links the pair through the driver when it can; else 0.
i32 shader_Apply(Shader *shader);
// 1 when the shader has a program; the last error text through errorText.
i32 shader_HasProgram(Shader *shader, char **errorText);
// The material takes the shader's programs (one reference each) and its
// channel textures.
void shader_SetupMaterial(Shader *shader, Material *m);
// Gives back the material's references to the shader's programs and clears
// the fields, so the material can be freed while the shader lives on.
void material_ClearShader(Shader *shader, Material *m);

// Adders: append one binding and count it; a list keeps its last entry all
// zero, so a binding beyond the 63rd is dropped with a log line. 0, or -1
// when dropped.
i32 shader_AddMatrix(ShaderConstants *list, const char *name, i32 reg, const void *source, u32 count);
i32 shader_AddVectors(ShaderConstants *list, const char *name, i32 reg, const void *source, u32 count);
i32 shader_AddFloat(ShaderConstants *list, const char *name, i32 reg, const void *source);
i32 shader_AddInt(ShaderConstants *list, const char *name, i32 reg, const void *source);

// The vertex-format bits of '|'-joined names.
u32 shaderXml_ParseFvf(const char *text);
// Copies length bytes of text into out (length + 1 bytes) without its
// "dcl_" lines; returns the bytes written.
u32 shaderXml_StripDcl(char *out, const char *text, u32 length);

#endif
