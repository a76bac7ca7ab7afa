// The material record: how a polygon or a mesh face is drawn. The render
// state keeps per-frame copies of materials, polygons point at them, and the
// renderer plug-ins read them field by field in place.
#ifndef ORQ_MATERIAL_H
#define ORQ_MATERIAL_H

#include "render_state.h"

struct TextureStream;

// MaterialFlags (Material.flags).
enum MaterialFlags : u32 {
    MATERIAL_SHADE_MODE_MASK = 0xe,     // bits 1-3: 0 unlit, otherwise lit
    MATERIAL_UV_FROM_MESH = 0x10,       // textured without coordinate generation
    MATERIAL_TEXTURE_COUNT_MASK = 0xe0, // bits 5-7: stages in use (at most 6)
    MATERIAL_TEXGEN_MASK = 0xf00,       // bits 8-11: coordinate generation of the last stage
    MATERIAL_COMBINE_MASK = 0xf000,     // bits 12-15: stage combine mode
    MATERIAL_FILTER_MASK = 0x30000,     // bits 16-17: filter 0-3 (3 anisotropic)
    MATERIAL_WRAP_MASK = 0xc0000,       // bits 18-19: wrap-mode table index
    MATERIAL_STAGE_OPTION = 0x100000,
    MATERIAL_BLEND_MASK = 0xe00000, // bits 21-23: blend class 0-7, 0 opaque
};

#define MATERIAL_TEXTURE_COUNT_SHIFT 5
#define MATERIAL_COMBINE_SHIFT 12
#define MATERIAL_WRAP_SHIFT 18
#define MATERIAL_BLEND_SHIFT 21
// Blend class 2: source alpha over the destination.
#define MATERIAL_BLEND_ALPHA 2
#define MATERIAL_SLOTS 6

// MaterialOptions (Material.options).
enum MaterialOptions : u32 {
    MATERIAL_OPT_KEEP_SIZE = 0x2,     // no reduction and no size limit when fitting
    MATERIAL_OPT_MODE_MASK = 0xc,     // 8: a sprite material on a software-path renderer
    MATERIAL_OPT_NO_COMPRESS = 0x400, // no compression at texture quality 1 and 2
};

// One zero-filled record; the frame code copies and compares it byte for byte.
struct Material {
    char name[16];    // NUL-padded
    u32 flags;        // MaterialFlags
    u8 shading;       // shading type (13 sprite, 16 bump)
    u8 opacity;       // alpha of the diffuse colour, 255 opaque
    u8 shininess;     // specular power, at most 127 once prepared
    u8 specularLevel; // specular scale: specular * level / (255 * 255)
    u8 ambient[3];    // red, green, blue
    u8 emissive[3];
    u8 diffuse[3];
    u8 specular[3];
    u32 renderMode;                         // reserved, zero
    u32 options;                            // MaterialOptions
    TextureRecord textures[MATERIAL_SLOTS]; // stage textures 1 to 6
    void *vertexProgram;                    // driver program or null
    void *pixelProgram;                     // driver program or null
    char *textureNames[MATERIAL_SLOTS];     // stage texture names; loaders stop at the first null
    TextureStream *streams[MATERIAL_SLOTS]; // texture stream per slot, or null
    char *nameBlock;                        // one allocation holding the texture names, or null
    u32 driverWord;                         // the renderer's own word; the host leaves it zero
};

ORQ_CHECK_OFFSET(Material, flags, 16);
ORQ_CHECK_OFFSET(Material, shading, 20);
ORQ_CHECK_OFFSET(Material, ambient, 24);
ORQ_CHECK_OFFSET(Material, diffuse, 30);
ORQ_CHECK_OFFSET(Material, renderMode, 36);
ORQ_CHECK_OFFSET(Material, options, 40);
ORQ_CHECK_OFFSET(Material, textures, 44);
ORQ_CHECK_OFFSET(Material, vertexProgram, 92);
ORQ_CHECK_OFFSET(Material, textureNames, 100);
ORQ_CHECK_OFFSET(Material, streams, 124);
ORQ_CHECK_OFFSET(Material, nameBlock, 148);
ORQ_CHECK_OFFSET(Material, driverWord, 152);
ORQ_CHECK_SIZE(Material, 156);

// Clamps the shininess, tidies the flag word and sets the option mode of
// sprite materials (shading type 13) for the installed renderer.
void material_Prepare(Material *m);
// Gives back everything the material holds: slots 1 to 6 and their streams
// through the resource cache, the name block, and the cached programs.
// Safe on a zero-filled material and when called twice.
void material_FreeTextures(Material *m);

#endif
