// Shader objects and the XML shader-script reader: the language blocks a
// driver accepts, the first vertex and pixel program of each kind it takes,
// the constant bindings by render-state name, the vertex format, and the
// generated channel textures. Programs are shared through the resource
// cache under the hash of the shader's name, each shader with its own
// binding tables.
#include "shader.h"

#include "fileio.h"
#include "memory_interface.h"
#include "orq_log.h"
#include "orq_string.h"
#include "polygon.h"
#include "resource_cache.h"
#include "system_context.h"
#include "texture.h"
#include "xml.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

// Parse state that onTag, onElement and onText share through the handler's user pointer during one
// xml_Parse run. block and environment say where in the script the reader stands, and awaited says
// which program the next text belongs to. vertexState and pixelState keep a second program of the
// same kind from being tried, even when the first one failed.
struct ShaderParse {
    i32 block;       // 0 outside, 1 in the shader, 2 to 5 in an accepted block
    i32 environment; // 0 none, 1 VSENV, 2 PSENV
    i32 awaited;     // 0 none, 1 vertex text, 2 pixel text, 4 done
    u32 version;
    u32 vertexFormat;
    u32 key;
    i32 pixelState, vertexState; // 0 not tried, 1 made, -1 failed
    Shader *shader;
    const char *fileName;
};

// Pairs a script name with a number: an index into the render state's matrices or constants, or
// the bits of a vertex format name.
struct NamedSource {
    const char *name;
    u32 index;
};

// Matched by exact, case-sensitive comparison. A binding keeps a pointer to the name stored here,
// not a copy, so these strings have to outlive every shader that binds them.
const NamedSource kMatrices[] = {
    {"ProjectionMatrix", MATRIX_PROJECTION},
    {"ViewMatrix", MATRIX_VIEW},
    {"ProjectionViewMatrix", MATRIX_PROJECTION_VIEW},
    {"ModelMatrix", MATRIX_MODEL},
    {"ModelMatrixInvTrans", MATRIX_MODEL_INV_TRANS},
    {"ModelViewMatrix", MATRIX_MODEL_VIEW},
    {"NormalMatrix", MATRIX_NORMAL},
    {"ModelViewProjectionMatrix", MATRIX_MODEL_VIEW_PROJECTION},
    {"ReflectMatrix", MATRIX_REFLECT},
    {"ViewToLightProjMatrix", MATRIX_VIEW_TO_LIGHT_PROJ},
};

// The plain name is slot 0 of its group and the numbered ones follow it, so "LightPosition2" reads
// CONST_LIGHT_POSITION + 2. The constants of a group must stay consecutive for this to hold.
const NamedSource kVectors[] = {
    {"Constants", CONST_CONSTANTS},
    {"EyePosition", CONST_EYE_POSITION},
    {"EyeDirection", CONST_EYE_DIRECTION},
    {"EyePositionLocal", CONST_EYE_POSITION_LOCAL},
    {"EyeDirectionLocal", CONST_EYE_DIRECTION_LOCAL},
    {"Fog", CONST_FOG},
    {"FogColor", CONST_FOG_COLOR},
    {"LightDirection", CONST_LIGHT_DIRECTION},
    {"LightDirection1", CONST_LIGHT_DIRECTION + 1},
    {"LightDirection2", CONST_LIGHT_DIRECTION + 2},
    {"LightDirection3", CONST_LIGHT_DIRECTION + 3},
    {"LightPosition", CONST_LIGHT_POSITION},
    {"LightPosition1", CONST_LIGHT_POSITION + 1},
    {"LightPosition2", CONST_LIGHT_POSITION + 2},
    {"LightPosition3", CONST_LIGHT_POSITION + 3},
    {"LightDirectionLocal", CONST_LIGHT_DIRECTION_LOCAL},
    {"LightDirectionLocal1", CONST_LIGHT_DIRECTION_LOCAL + 1},
    {"LightDirectionLocal2", CONST_LIGHT_DIRECTION_LOCAL + 2},
    {"LightDirectionLocal3", CONST_LIGHT_DIRECTION_LOCAL + 3},
    {"LightPositionLocal", CONST_LIGHT_POSITION_LOCAL},
    {"LightPositionLocal1", CONST_LIGHT_POSITION_LOCAL + 1},
    {"LightPositionLocal2", CONST_LIGHT_POSITION_LOCAL + 2},
    {"LightPositionLocal3", CONST_LIGHT_POSITION_LOCAL + 3},
    {"Attenuation", CONST_ATTENUATION},
    {"Attenuation1", CONST_ATTENUATION + 1},
    {"Attenuation2", CONST_ATTENUATION + 2},
    {"Attenuation3", CONST_ATTENUATION + 3},
    {"diffuse", CONST_DIFFUSE},
    {"diffuse1", CONST_DIFFUSE + 1},
    {"diffuse2", CONST_DIFFUSE + 2},
    {"diffuse3", CONST_DIFFUSE + 3},
    {"specular", CONST_SPECULAR},
    {"specular1", CONST_SPECULAR + 1},
    {"specular2", CONST_SPECULAR + 2},
    {"specular3", CONST_SPECULAR + 3},
    {"ambient", CONST_AMBIENT},
    {"shininess", CONST_SHININESS},
};

// The sampler numbers "s0" to "s8" bind, under their own names (GLSL
// sampler uniforms of these names get their texture units).
const i32 kSamplers[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// Runs parallel to kSamplers. The nine entries match the '0' to '8' test in addConstant, so the
// three have to change together.
const char *const kSamplerNames[9] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};

// Values are joined by OR: "XYZ|NORMAL|TEX1" gives 0x2 | 0x10 | 0x100 = 0x112. The position names
// and the TEX names are field values, not single bits. XYZ with XYZRHW would read as 0x6, which is
// XYZB1, so a format should name one position type and one texture count.
const NamedSource kFvfNames[] = {
    {"XYZ", 0x2},
    {"XYZRHW", 0x4},
    {"XYZB1", 0x6},
    {"XYZB2", 0x8},
    {"XYZB3", 0xa},
    {"XYZB4", 0xc},
    {"XYZB5", 0xe},
    {"NORMAL", 0x10},
    {"PSIZE", 0x20},
    {"DIFFUSE", 0x40},
    {"SPECULAR", 0x80},
    {"TEX0", 0},
    {"TEX1", 0x100},
    {"TEX2", 0x200},
    {"TEX3", 0x300},
    {"TEX4", 0x400},
    {"TEX5", 0x500},
    {"TEX6", 0x600},
    {"TEX7", 0x700},
    {"TEX8", 0x800},
    {"CST_FLOAT1", 0x10000},
    {"CST_FLOAT2", 0x20000},
    {"CST_FLOAT3", 0x40000},
    {"CST_FLOAT4", 0x80000},
    {"VERTEX_ATTRIB_1", 0x100000},
    {"VERTEX_ATTRIB_2", 0x200000},
    {"VERTEX_ATTRIB_3", 0x400000},
    {"VERTEX_ATTRIB_4", 0x800000},
    {"TANGENT", 0x1000000},
    {"BINORMAL", 0x2000000},
};

// The position in this table is the number stored in channelTypes, and shader_SetupMaterial
// switches on it, so the order has to match the SHADER_CHANNEL constants. Entry 0 stands for a
// channel without a generated texture.
const char *const kChannelTypes[] = {"?", "CUBE", "NHxK", "NHHH", "EXP", "SINTAN"};

// Returns the table's own entry, so callers can pass its name on after their local buffer is gone;
// null if the name is unknown.
const NamedSource *findName(const NamedSource *table, u32 count, const char *name)
{
    for (u32 i = 0; i < count; i++)
        if (strcmp(table[i].name, name) == 0)
            return &table[i];
    return nullptr;
}

// Looked up again at each use, since it is null while there is no render context; callers test the
// result.
RenderDriver *driverOf() { return g_sys.render ? g_sys.render->driver : nullptr; }

// Keeps the value of one attribute (xml_GetAttribute's buffer is shared).
bool attribute(const char *attributes, const char *key, char *out, u32 size)
{
    // A missing attribute string and a missing key both give false and leave out unwritten.
    const char *v = attributes ? xml_GetAttribute(attributes, key) : nullptr;
    if (!v)
        return false;
    str_CopyCut(out, v, size);
    return true;
}

// Adds one entry that keeps the addresses of name and source, not copies, so both must stay valid
// as long as the list is used. A full list gives -1; the script reader ignores that result and
// goes on without the binding.
i32 append(ShaderConstants *list, const char *name, i32 reg, const void *source, u32 count, u32 type)
{
    // The last entry stays all zero to end the table.
    if (list->count >= SHADER_BINDINGS - 1) {
        sys_Log("shader: binding %s dropped, the list holds %d", name ? name : "?", SHADER_BINDINGS - 1);
        return -1;
    }
    ProgramBinding *b = &list->entries[list->count++];
    b->reg = reg;
    b->source = source;
    b->count = count;
    b->type = type;
    b->name = name;
    b->driverWord = 0;
    return 0;
}

// The driver fills errorText and it is freed here on g_sys.heap, so a driver has to allocate the
// message from that heap.
void freeErrorText(Shader *s)
{
    if (s->errorText && g_sys.heap)
        g_sys.heap->Free(s->errorText);
    s->errorText = nullptr;
}

// Asks the resource cache first and has the driver build a program only when the cache gives none,
// then enters the new one for later shaders with the same key. On a cache hit the text and format
// are not looked at. Both paths get this shader's own binding table. Failure leaves vertexProgram
// null and returns -1.
i32 createVertex(Shader *s, u32 key, u32 format, const char *text, i32 kind)
{
    freeErrorText(s);
    RenderDriver *d = driverOf();
    DriverProgram p = program_Share(RESOURCE_VSHADER, key, s->vertexBindings);
    if (!p && d && d->CreateVertexProgram) {
        p = d->CreateVertexProgram(text, s->vertexBindings, format, &s->errorText, kind);
        if (p)
            program_Enter(RESOURCE_VSHADER, key, p);
    }
    s->material.vertexProgram = p;
    return p ? 0 : -1;
}

// Works as createVertex does, without a vertex format. It also clears the error text first, so the
// message left after a load belongs to the last program tried.
i32 createPixel(Shader *s, u32 key, const char *text, i32 kind)
{
    freeErrorText(s);
    RenderDriver *d = driverOf();
    DriverProgram p = program_Share(RESOURCE_PSHADER, key, s->pixelBindings);
    if (!p && d && d->CreatePixelProgram) {
        p = d->CreatePixelProgram(text, s->pixelBindings, &s->errorText, kind);
        if (p)
            program_Enter(RESOURCE_PSHADER, key, p);
    }
    s->material.pixelProgram = p;
    return p ? 0 : -1;
}

// Makes the awaited program from text of the given length.
void makeProgram(ShaderParse *st, bool vertex, const char *text, u32 length)
{
    // One byte more than the text, for the terminator that both branches below write. If the
    // allocation fails the state stays 0, so a later program of this kind can still be tried.
    char *copy = (char *)g_sys.memory->Alloc(length + 1);
    if (!copy)
        return;
    // Only the vertex text of a block in state 3 loses its dcl_ lines. A PROGRAM_HLSL driver opens
    // the same DX block in state 2 and gets the text whole.
    if (vertex && st->block == 3) {
        shaderXml_StripDcl(copy, text, length);
    } else {
        memcpy(copy, text, length);
        copy[length] = 0;
    }
    // State 4 is an HLSL or GLSL block; the driver is told so by kind 2, and gets 0 for the other
    // blocks.
    const i32 kind = st->block == 4 ? 2 : 0;
    if (vertex)
        st->vertexState = createVertex(st->shader, st->key, st->vertexFormat, copy, kind) == 0 ? 1 : -1;
    else
        st->pixelState = createPixel(st->shader, st->key, copy, kind) == 0 ? 1 : -1;
    g_sys.memory->Free(copy);
}

// Makes the program at once from a "text" attribute, else awaits its text.
void takeText(ShaderParse *st, bool vertex, const char *attributes)
{
    const char *text = xml_GetAttribute(attributes, "text");
    if (!text) {
        // onText makes the program from the next text that arrives while this is set.
        st->awaited = vertex ? 1 : 2;
        return;
    }
    // xml_GetAttribute's buffer is shared: the program is made from a copy.
    const u32 length = str_Length(text);
    char *copy = (char *)g_sys.memory->Alloc(length + 1);
    if (!copy)
        return;
    str_Copy(copy, text);
    makeProgram(st, vertex, copy, length);
    g_sys.memory->Free(copy);
}

// The block state a language block opens with on this driver (1: skipped).
i32 openBlock(const char *tag)
{
    // Without a driver both languages count as 0 in the comparisons below.
    RenderDriver *d = driverOf();
    const u8 vl = d ? d->vertexLanguage : 0, pl = d ? d->pixelLanguage : 0;
    if (strcmp(tag, "HLSL") == 0)
        return vl == PROGRAM_HLSL ? 4 : 1;
    if (strcmp(tag, "GLSL") == 0)
        return vl == PROGRAM_GLSL ? 4 : 1;
    if (strcmp(tag, "DX") == 0) {
        // A driver with ARB vertex programs and DX pixel text gets its own state, 5, because
        // onElement takes its pixel programs from no other. Its vertex program can still come from
        // an NV or ARB block, which opens in state 2.
        if (vl == PROGRAM_ARB && pl == PROGRAM_DX_TEXT)
            return 5;
        if (vl == PROGRAM_DX_TEXT || vl == PROGRAM_XBOX_VERTEX)
            return 3;
        return vl == PROGRAM_HLSL ? 2 : 1;
    }
    // Several blocks of one script can open on the same driver: with GLSL the GLSL, NV and ARB
    // blocks all do. The order in the script then decides, as the first VS and the first PS tried
    // win.
    if (strcmp(tag, "NV") == 0)
        return (vl == PROGRAM_NV_VERTEX || vl == PROGRAM_ARB || vl == PROGRAM_GLSL) ? 2 : 1;
    if (strcmp(tag, "Cg") == 0)
        return vl == PROGRAM_CG ? 2 : 1;
    if (strcmp(tag, "ARB") == 0)
        return (vl == PROGRAM_ARB || vl == PROGRAM_GLSL) ? 2 : 1;
    if (strcmp(tag, "ATI") == 0)
        return pl == PROGRAM_ATI_TEXT ? 2 : 1;
    return 0; // not a block tag
}

// The closing tag is not matched with the one that opened the block, so the end tag of any listed
// language closes it.
bool isClosingBlock(const char *tag)
{
    static const char *const kClosing[] = {"/ARB", "/ATI", "/DX", "/GLSL", "/HLSL", "/NV", "/Cg"};
    for (const char *c : kClosing)
        if (strcmp(tag, c) == 0)
            return true;
    return false;
}

// Follows the tags alone and moves the parse between the shader level and its language blocks;
// onElement does the work that needs attributes.
i32 ORQ_CALL onTag(void *user, char *tag)
{
    ShaderParse *st = (ShaderParse *)user;
    if (st->block == 0 && strcmp(tag, "shader") == 0)
        st->block = 1;
    // Inside an accepted block nothing but a closing tag counts here, so language blocks do not
    // nest. The closing tag leads back to the shader level, where the next block can open.
    if (st->block != 1) {
        if (isClosingBlock(tag))
            st->block = 1;
        return 0;
    }
    // A language the driver does not accept gives 1, which leaves the state at the shader level,
    // and onElement passes over VS and PS there. Opening a block also forgets the environment, so
    // constants go to the pixel list until the next VSENV.
    if (const i32 opened = openBlock(tag)) {
        st->block = opened;
        st->environment = 0;
        st->awaited = 0;
    } else if (strcmp(tag, "VSENV") == 0) {
        st->environment = 1;
    } else if (strcmp(tag, "PSENV") == 0) {
        st->environment = 2;
    } else if (strcmp(tag, "/VS") == 0 || strcmp(tag, "/PS") == 0) {
        st->awaited = 0;
    }
    return 0;
}

// Binds one m, v, f or i element to the vertex list inside VSENV and to the pixel list otherwise,
// also when no environment is set. An element with a missing value or index, or with an unknown
// name, adds nothing.
void addConstant(ShaderParse *st, const char *tag, const char *attributes)
{
    ShaderConstants *list = st->environment == 1 ? &st->shader->vertexConstants : &st->shader->pixelConstants;
    RenderState *rs = &g_renderState;
    char value[64], index[16];
    if (!attribute(attributes, "value", value, sizeof value))
        return;
    if (strcmp(tag, "i") == 0) {
        // Takes exactly two characters: "s3" binds kSamplers[3] under the name "s3", while "s9"
        // and "s10" are refused. Samplers go by name, so no index is read and they share the
        // register number 31.
        if (value[0] == 's' && value[1] >= '0' && value[1] <= '8' && value[2] == 0)
            shader_AddInt(list, kSamplerNames[value[1] - '0'], 31, &kSamplers[value[1] - '0']);
        return;
    }
    if (!attribute(attributes, "index", index, sizeof index))
        return;
    const i32 reg = atoi(index);
    if (strcmp(tag, "m") == 0) {
        // The source is the matrix's address inside g_renderState, so the binding refers to the
        // live value and need not be rebuilt when the matrix changes.
        if (const NamedSource *n = findName(kMatrices, sizeof kMatrices / sizeof *kMatrices, value))
            shader_AddMatrix(list, n->name, reg, rs->matrices[n->index], 1);
        return;
    }
    const NamedSource *n = findName(kVectors, sizeof kVectors / sizeof *kVectors, value);
    if (!n)
        return;
    // What is left besides v is f: it binds the start of the same slot as a single float.
    if (strcmp(tag, "v") == 0)
        shader_AddVectors(list, n->name, reg, rs->constants[n->index], 1);
    else
        shader_AddFloat(list, n->name, reg, rs->constants[n->index]);
}

i32 ORQ_CALL onElement(void *user, char *tag, char *attributes)
{
    ShaderParse *st = (ShaderParse *)user;
    RenderDriver *d = driverOf();
    if (st->block == 1) {
        if (strcmp(tag, "FVF") == 0) {
            // The whole attribute text is the format list, without a key. makeProgram passes on
            // the format read so far, so FVF has to stand before the vertex program it describes.
            st->vertexFormat = shaderXml_ParseFvf(attributes);
            return 0;
        }
        if (!strcmp(tag, "m") || !strcmp(tag, "v") || !strcmp(tag, "f") || !strcmp(tag, "i")) {
            addConstant(st, tag, attributes);
            return 0;
        }
    }
    if (strcmp(tag, "shader") == 0) {
        st->block = 1;
        char name[256];
        if (attribute(attributes, "name", name, sizeof name))
            st->key = str_FormatHash("%s", name);
        return 0;
    }
    if (st->block < 2 || !d)
        return 0;
    char text[32];
    // Once a vertex program was made or has failed, later VS elements are passed over.
    if (strcmp(tag, "VS") == 0 && st->vertexState == 0) {
        if (!attribute(attributes, "version", text, sizeof text))
            return 0;
        st->awaited = 0;
        u32 v = str_ParseHex(text);
        char fragment[16];
        // The version 0xffff marks a program this driver can't use, so that the level test below
        // refuses it. This happens if the program names a fragment side and the driver has no
        // pixel shaders, or if that side is "ARB" and the pixel language is not.
        if (attribute(attributes, "fragment", fragment, sizeof fragment) &&
            (d->pixelShaderLevel == 0 || (strcmp(fragment, "ARB") == 0 && d->pixelLanguage != PROGRAM_ARB)))
            v = 0xffff;
        // PS names the pixel level this vertex program is meant to go with. With PS at 0x200 and a
        // driver level of 0x104 the vertex program is refused too, so the pair is skipped
        // together.
        if (attribute(attributes, "PS", text, sizeof text) && str_ParseHex(text) > d->pixelShaderLevel)
            v = 0xffff;
        st->version = v;
        // Refusal leaves vertexState at 0, so the search goes on with the next VS. A script can
        // therefore list its most demanding program first and simpler ones after it.
        if (v > d->vertexShaderLevel)
            return 0;
        takeText(st, true, attributes);
        return 0;
    }
    if (strcmp(tag, "PS") == 0 && st->pixelState == 0) {
        if (!attribute(attributes, "version", text, sizeof text))
            return 0;
        st->awaited = 0;
        const u32 v = str_ParseHex(text);
        st->version = v;
        // On a driver with ARB vertex programs and DX pixel text, pixel programs come from the DX
        // block alone, which opens in state 5.
        if (d->vertexLanguage == PROGRAM_ARB && d->pixelLanguage == PROGRAM_DX_TEXT && st->block != 5)
            return 0;
        if (v > d->pixelShaderLevel)
            return 0;
        takeText(st, false, attributes);
        return 0;
    }
    // Counts only between an accepted PS that has no text attribute and the arrival of its text;
    // after that awaited is 4 and texture elements are ignored.
    if (strcmp(tag, "texture") == 0 && st->awaited == 2) {
        char channel[16], type[16];
        const i32 c = attribute(attributes, "channel", channel, sizeof channel) ? atoi(channel) : 0;
        // A missing channel means channel 0. The range test protects channelTypes, because the
        // number comes straight from the script.
        if (c < 0 || c >= SHADER_CHANNELS || !attribute(attributes, "type", type, sizeof type))
            return 0;
        for (u32 t = 0; t < sizeof kChannelTypes / sizeof *kChannelTypes; t++)
            if (strcmp(type, kChannelTypes[t]) == 0)
                st->shader->channelTypes[c] = (u8)t;
    }
    return 0;
}

// Text counts only inside an accepted block and after a VS or PS that passed its checks, so the
// text of refused programs is dropped here.
void ORQ_CALL onText(void *user, const char *text, u32 length)
{
    ShaderParse *st = (ShaderParse *)user;
    if (st->block < 2 || (st->awaited != 1 && st->awaited != 2))
        return;
    makeProgram(st, st->awaited == 1, text, length);
    // Set even if the program failed, so further pieces of text are not taken for another program.
    st->awaited = 4;
}

} // namespace

// Bit 0 of flags also frees the object, which must then have come from g_sys.memory.
void Shader::Destroy(u32 flags)
{
    shader_Destruct(this);
    if (flags & 0x1)
        g_sys.memory->Free(this);
}

void Shader::Update() {}

// Prepares raw memory. The binding tables lie inside the shader and entries points into them, so a
// bytewise copy of a Shader would still refer to the original's tables.
void shader_Construct(Shader *shader)
{
    memset((void *)shader, 0, sizeof *shader);
    new (shader) Shader;
    shader->vertexConstants.entries = shader->vertexBindings;
    shader->pixelConstants.entries = shader->pixelBindings;
}

void shader_Destruct(Shader *shader)
{
    shader_Release(shader);
    freeErrorText(shader);
}

void shader_Release(Shader *shader) { material_FreeTextures(&shader->material); }

// Splits the text at each '|' and joins the values of the names it knows. Unknown names are
// ignored, spaces are not trimmed, and null or empty text gives 0.
u32 shaderXml_ParseFvf(const char *text)
{
    u32 bits = 0;
    while (text && *text) {
        const char *end = strchr(text, '|');
        const u32 n = end ? (u32)(end - text) : (u32)strlen(text);
        char name[17];
        // The longest name in the table has 15 characters, so a piece cut to 16 can't turn into a
        // match by accident.
        const u32 cut = n < 16 ? n : 16;
        memcpy(name, text, cut);
        name[cut] = 0;
        if (const NamedSource *f = findName(kFvfNames, sizeof kFvfNames / sizeof *kFvfNames, name))
            bits |= f->index;
        text = end ? end + 1 : nullptr;
    }
    return bits;
}

// Copies text to out without its dcl_ declarations, so "vs.1.1\ndcl_position v0\nmov r0, v0"
// becomes "vs.1.1\nmov r0, v0". out needs length + 1 bytes, as nothing may be removed. Returns the
// new length without the terminator.
u32 shaderXml_StripDcl(char *out, const char *text, u32 length)
{
    u32 n = 0, i = 0;
    while (i < length) {
        // Found anywhere, not just at the start of a line: what stands before dcl_ on its line is
        // kept and then runs on into the next line. The length test keeps the comparison inside
        // the text.
        if (i + 4 <= length && memcmp(text + i, "dcl_", 4) == 0) {
            while (i < length && text[i] != '\n')
                i++;
            if (i < length)
                i++; // the line feed goes with the line
            continue;
        }
        out[n++] = text[i++];
    }
    out[n] = 0;
    return n;
}

// A matrix is bound as four vectors, so one matrix gives a count of 4.
i32 shader_AddMatrix(ShaderConstants *list, const char *name, i32 reg, const void *source, u32 count)
{
    return append(list, name, reg, source, count * 4, BINDING_VECTORS);
}

i32 shader_AddVectors(ShaderConstants *list, const char *name, i32 reg, const void *source, u32 count)
{
    return append(list, name, reg, source, count, BINDING_VECTORS);
}

i32 shader_AddFloat(ShaderConstants *list, const char *name, i32 reg, const void *source)
{
    return append(list, name, reg, source, 1, BINDING_FLOAT);
}

i32 shader_AddInt(ShaderConstants *list, const char *name, i32 reg, const void *source)
{
    return append(list, name, reg, source, 1, BINDING_INT);
}

// Returns -1 if the script can't be found, read or is empty, and -2 if it offers no program this
// driver tries. 0 means that at least one program was tried, not that it was made;
// shader_HasProgram tells that.
i32 shader_Load(Shader *shader, const char *name, bool link)
{
    const char *path = fio_SearchPath(name, g_renderState.mediaPath);
    u8 *text = nullptr;
    u32 size = 0;
    if (!path || fio_LoadFile(path, &text, &size) != 0 || !text)
        return -1;
    if (size == 0) {
        g_sys.memory->Free(text);
        return -1;
    }
    // Both lists start empty and fully zeroed, so bindings of an earlier load don't mix with the
    // new ones.
    shader->vertexConstants = {0, shader->vertexBindings};
    shader->pixelConstants = {0, shader->pixelBindings};
    memset(shader->vertexBindings, 0, sizeof shader->vertexBindings);
    memset(shader->pixelBindings, 0, sizeof shader->pixelBindings);
    ShaderParse st = {};
    st.shader = shader;
    st.fileName = name;
    XmlHandler handler = {&st, onElement, onTag, onText};
    xml_Parse(&handler, (char *)text);
    // Ends each table with a zero entry. append stops at SHADER_BINDINGS - 1 entries, so this
    // index is always inside the array.
    memset(&shader->vertexBindings[shader->vertexConstants.count], 0, sizeof(ProgramBinding));
    memset(&shader->pixelBindings[shader->pixelConstants.count], 0, sizeof(ProgramBinding));
    // Nothing refers to the script any more: programs were made from copies, and bindings hold
    // static names and addresses.
    g_sys.memory->Free(text);
    if (link)
        shader_Apply(shader);
    return (st.vertexState == 0 && st.pixelState == 0) ? -2 : 0;
}

// Linking needs a vertex program; the pixel program may be null. Without a vertex program or a
// driver that links, there is nothing to do and the result is 0.
i32 shader_Apply(Shader *shader)
{
    RenderDriver *d = driverOf();
    if (d && d->LinkPrograms && shader->material.vertexProgram)
        return d->LinkPrograms(shader->material.vertexProgram, shader->material.pixelProgram);
    return 0;
}

// The message still belongs to the shader: it is freed when the next program is tried or the
// shader is destructed, so callers must not free or keep it.
i32 shader_HasProgram(Shader *shader, char **errorText)
{
    if (errorText)
        *errorText = shader->errorText;
    return (shader->material.vertexProgram || shader->material.pixelProgram) ? 1 : 0;
}

// Hands the shader's programs to a material and generates its channel textures. The material's old
// program pointers are overwritten without being released, so a material that already holds
// programs goes through material_ClearShader first. Its shininess must be set beforehand, because
// two of the textures are computed from it.
void shader_SetupMaterial(Shader *shader, Material *m)
{
    m->vertexProgram = shader->material.vertexProgram;
    m->pixelProgram = shader->material.pixelProgram;
    // The material is a holder of its own: freeing it gives its references back.
    if (m->vertexProgram)
        program_AddHolder(RESOURCE_VSHADER, m->vertexProgram);
    if (m->pixelProgram)
        program_AddHolder(RESOURCE_PSHADER, m->pixelProgram);
    const u32 quality = g_renderState.textureQuality;
    // Quality 3 gives 512, 0 gives 64 and the rest 256.
    const u32 size = quality == 3 ? 512 : quality == 0 ? 64 : 256;
    for (u32 c = 0; c < SHADER_CHANNELS; c++) {
        const u8 type = shader->channelTypes[c];
        if (!type)
            continue;
        // The count is set to this channel plus one, and channels rise, so the highest typed
        // channel decides: types on channels 0 and 3 leave a count of 4.
        m->flags = (m->flags & ~(u32)MATERIAL_TEXTURE_COUNT_MASK) | ((c + 1) << MATERIAL_TEXTURE_COUNT_SHIFT);
        const u32 flags = (c + 1) | 0x80080;
        switch (type) {
        case SHADER_CHANNEL_CUBE: proc_CubeNormalizer(m, size, size, flags); break;
        case SHADER_CHANNEL_NHXK: proc_NHxK(m, size, 32, flags); break;
        case SHADER_CHANNEL_NHHH: proc_NHHH(m, size, 32, (float)m->shininess, flags); break;
        case SHADER_CHANNEL_EXP: proc_Power(m, size, (float)m->shininess, flags); break;
        case SHADER_CHANNEL_SINTAN: proc_SinTan(m, size, size, flags); break;
        default: break;
        }
    }
}

// Gives back the references taken in shader_SetupMaterial. Clearing the pointers keeps a later
// call from releasing the same programs twice.
void material_ClearShader(Shader *, Material *m)
{
    program_Release(RESOURCE_VSHADER, m->vertexProgram);
    program_Release(RESOURCE_PSHADER, m->pixelProgram);
    m->vertexProgram = nullptr;
    m->pixelProgram = nullptr;
}
