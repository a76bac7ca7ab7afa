// Vertex and pixel programs of the Direct3D 9 plug-in: HLSL compiled and
// assembly assembled by D3DX (or byte code taken as it is), the vertex
// declaration built from the engine's vertex format, clones sharing their
// parent's shader objects, constants uploaded by register or through the
// D3DX constant table, the bind caches, the shadow-map programs and the
// small programs generated for the dynamic vertex buffers on the
// programmable vertex path.
#include "d3d_driver.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "memory_interface.h"
#include "polygon.h"
#include "vertex_program.h"

namespace {

// The bind caches: what the device has now.
struct ProgramCache {
    // A format code of 0 could be mistaken for a cached one, so fvfKnown says whether fvf holds
    // anything yet.
    DWORD fvf;
    bool fvfKnown;
    IDirect3DVertexShader9 *vertexShader;
    const D3dVertexProgram *vertexProgram;
    IDirect3DPixelShader9 *pixelShader;
    const D3dPixelProgram *pixelProgram;
};

// These pointers hold no references and are used for comparison. The release functions must take
// an object out of the cache before it goes, or a later object at the same address would pass for
// the one already bound.
ProgramCache s_cache;

IDirect3DDevice9 *dev(void) { return g_d3d.device; }

// The compiler's or assembler's message, copied into a block of the
// host's heap, which the host frees.
void handOverErrors(ID3DXBuffer *errors, char **errorText)
{
    if (!errors)
        return;
    // Without a place for the text or a heap to take it from, the message is dropped, but the D3DX
    // buffer is still released below.
    if (errorText && g_d3d.context && g_d3d.context->heap) {
        const char *text = (const char *)errors->GetBufferPointer();
        const DWORD size = errors->GetBufferSize();
        u32 length = 0;
        // The scan stops at the buffer's size as well as at a zero, so a message without a
        // terminator is not read past its end; the copy gets its own zero.
        while (length < size && text[length])
            length++;
        char *copy = (char *)g_d3d.context->heap->Alloc(length + 1);
        if (copy) {
            memcpy(copy, text, length);
            copy[length] = 0;
            *errorText = copy;
        }
    }
    errors->Release();
}

// Byte code of a program text by kind: 2 HLSL, 0 assembly, else the text
// is already byte code (returned as is, *buffer left null). Null on failure.
const DWORD *compile(const char *text, i32 kind, bool vertex, ID3DXBuffer **buffer, ID3DXConstantTable **table,
                     char **errorText)
{
    *buffer = nullptr;
    *table = nullptr;
    ID3DXBuffer *errors = nullptr;
    HRESULT hr;
    if (kind == 2) {
        // D3DX names the highest profile the current device supports, so the same text may compile
        // to different byte code on another device.
        const char *profile = vertex ? D3DXGetVertexShaderProfile(dev()) : D3DXGetPixelShaderProfile(dev());
        DWORD flags = D3DXSHADER_SKIPVALIDATION;
        // Partial precision is asked for at texture quality 0 and 1, and also when there is no
        // render state to read the quality from.
        if (!g_d3d.render || g_d3d.render->textureQuality <= 1)
            flags |= D3DXSHADER_PARTIALPRECISION;
        hr = D3DXCompileShader(text, (UINT)strlen(text), nullptr, nullptr, "main", profile ? profile : "vs_1_1", flags,
                               buffer, &errors, table);
    } else if (kind == 0) {
        hr = D3DXAssembleShader(text, (UINT)strlen(text), nullptr, nullptr, 0, buffer, &errors);
    } else {
        return (const DWORD *)text;
    }
    // A call that reports success but leaves no buffer counts as a failure too. Both outputs are
    // released and nulled here, so the caller has nothing of a failed compile to clean up.
    if (FAILED(hr) || !*buffer) {
        handOverErrors(errors, errorText);
        if (*buffer)
            (*buffer)->Release();
        if (*table)
            (*table)->Release();
        *buffer = nullptr;
        *table = nullptr;
        return nullptr;
    }
    if (errors)
        errors->Release(); // warnings only
    // The result points into *buffer, so the caller must keep the buffer until the device has
    // created its shader from it. On success the caller owns both *buffer and *table.
    return (const DWORD *)(*buffer)->GetBufferPointer();
}

// Appends one stream 0 element at the running offset and moves both counters on. Elements are
// packed without gaps, so the order of the calls is the order of the fields in a vertex.
void element(D3DVERTEXELEMENT9 *e, u32 *n, u32 *offset, BYTE type, BYTE usage, BYTE index, u32 size)
{
    e[*n] = {0, (WORD)*offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
    (*n)++;
    *offset += size;
}

// Nulling the pointer makes a second release harmless and lets cleanup paths pass objects that
// were never created.
template <class T>
void release(T *&p)
{
    if (p)
        p->Release();
    p = nullptr;
}

template <class T>
void addRef(T *p)
{
    if (p)
        p->AddRef();
}

// Uploads a table's constants (until the entry without source); integer
// entries are skipped. A single float goes out as (f, 0, 0, 0): the source
// holds one float only.
void upload(const ProgramBinding *b, ID3DXConstantTable *table, bool vertex)
{
    // Reads the sources at the time of the call, so they must stay valid as long as the program
    // can be bound. With a table the handle decides where a constant goes and reg is ignored;
    // without one reg does.
    IDirect3DDevice9 *d = dev();
    for (; b && b->source; b++) {
        if (b->type == BINDING_INT)
            continue;
        const float *v = (const float *)b->source;
        if (table) {
            // A handle of 0 means that the table has no constant of that name, or that the
            // programs have not been linked yet; either way the entry is not sent.
            const D3DXHANDLE h = (D3DXHANDLE)(uintptr_t)b->driverWord;
            if (!h)
                continue;
            if (b->type == BINDING_FLOAT)
                table->SetFloat(d, h, v[0]);
            else
                table->SetVectorArray(d, h, (const D3DXVECTOR4 *)v, b->count);
            continue;
        }
        // A negative register marks an entry that has no place in an assembly program.
        if (b->reg < 0)
            continue;
        const float one[4] = {v[0], 0.0f, 0.0f, 0.0f};
        const float *data = b->type == BINDING_FLOAT ? one : v;
        const UINT count = b->type == BINDING_FLOAT ? 1 : b->count;
        if (vertex)
            d->SetVertexShaderConstantF((UINT)b->reg, data, count);
        else
            d->SetPixelShaderConstantF((UINT)b->reg, data, count);
    }
}

// Gives every named entry the D3DX handle of its constant (null when the
// table does not know the name) and sets the table's defaults.
void link(const ProgramBinding *entries, ID3DXConstantTable *table)
{
    if (!table)
        return;
    // The handles are written into the caller's own array despite the const, so that array must be
    // writable. Two programs sharing one array would overwrite each other's handles, as the last
    // one linked wins.
    for (ProgramBinding *b = const_cast<ProgramBinding *>(entries); b && b->source; b++)
        b->driverWord = b->name ? (u32)(uintptr_t)table->GetConstantByName(nullptr, b->name) : 0;
    // This writes to the device's constant registers at once, so linking disturbs the values in
    // force until the next bind uploads its own.
    table->SetDefaults(dev());
}

// The handles of a parent's table carried over to a clone's, position by
// position.
void carryHandles(const ProgramBinding *to, const ProgramBinding *from)
{
    // Names are not compared: a clone's list must name the same constants in the same order as its
    // parent's. Entries beyond the end of the parent's list keep the handle they came with.
    ProgramBinding *b = const_cast<ProgramBinding *>(to);
    for (; b && b->source; b++) {
        if (!from || !from->source)
            break;
        b->driverWord = from->driverWord;
        from++;
    }
}

} // namespace

// Fills e and returns the vertex stride in bytes. For example, a plain position, normal, diffuse
// colour and one texture set land at offsets 0, 12, 24 and 28, and the stride is 36. At most 20
// elements and the end marker are written, so an array of MAXD3DDECLLENGTH is large enough.
u32 d3d_BuildDeclaration(u32 format, D3DVERTEXELEMENT9 *e)
{
    u32 n = 0, offset = 0;
    const u32 position = format & 0xE;
    // The usage is POSITION and not POSITIONT: a POSITIONT element would make Direct3D skip the
    // vertex shader, while here the generated program does the screen-space conversion itself,
    // with rhw in v0.w.
    if (position == FVF_XYZRHW) {
        element(e, &n, &offset, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, 16);
    } else if (position) {
        element(e, &n, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
        // One to four weights as floats, then one u16 bone index a weight,
        // padded to two or four indices so that the index element is a
        // whole SHORT2 or SHORT4 (the mesh buffers write their vertices
        // so). XYZB5 carries no blend data.
        if (position >= FVF_XYZB1 && position <= FVF_XYZB4) {
            // The position codes go up in steps of 2. A code 4 above FVF_XYZB1 gives 4 / 2 + 1 = 3
            // weights: a FLOAT3 of 12 bytes, then a SHORT4 of 8 bytes holding three indices and
            // one of padding.
            const u32 weights = (position - FVF_XYZB1) / 2 + 1;
            static const BYTE kWeightType[4] = {D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,
                                                D3DDECLTYPE_FLOAT4};
            element(e, &n, &offset, kWeightType[weights - 1], D3DDECLUSAGE_BLENDWEIGHT, 0, 4 * weights);
            element(e, &n, &offset, weights <= 2 ? D3DDECLTYPE_SHORT2 : D3DDECLTYPE_SHORT4, D3DDECLUSAGE_BLENDINDICES,
                    0, weights <= 2 ? 4 : 8);
        }
    }
    if (format & FVF_NORMAL)
        element(e, &n, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (format & FVF_PSIZE)
        element(e, &n, &offset, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
    if (format & FVF_DIFFUSE)
        element(e, &n, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (format & FVF_SPECULAR)
        element(e, &n, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
    u32 sets = (format & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    if (sets > 8)
        sets = 8;
    // The usage index is the set's number, which the generated programs match with their
    // dcl_texcoord lines.
    for (u32 i = 0; i < sets; i++)
        element(e, &n, &offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, (BYTE)i, 8);
    if (format & FVF_TANGENT)
        element(e, &n, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 12);
    if (format & FVF_BINORMAL)
        element(e, &n, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 12);
    // Index 0 of the NORMAL usage belongs to the real normal, so the three extra attributes take
    // NORMAL 1 to 3. Each keeps its own index even when an earlier one is absent.
    static const u32 kAttributes[3] = {FVF_VERTEX_ATTRIB_1, FVF_VERTEX_ATTRIB_2, FVF_VERTEX_ATTRIB_3};
    for (u32 i = 0; i < 3; i++)
        if (format & kAttributes[i])
            element(e, &n, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, (BYTE)(i + 1), 12);
    e[n] = D3DDECL_END();
    return offset;
}

// The bindings array is kept by pointer and read again at each bind, so it must outlive the
// program. A null text gives a program without shader or declaration, which works even without a
// device; any other failure returns null with nothing left allocated.
DriverProgram ORQ_CALL d3d_CreateVertexProgram(const char *text, const ProgramBinding *bindings, u32 vertexFormat,
                                               char **errorText, i32 kind)
{
    D3dVertexProgram *p = new D3dVertexProgram{};
    p->bindings = bindings;
    p->kind = kind == 2 ? 2 : 0;
    if (!text)
        return p;
    if (!dev()) {
        delete p;
        return nullptr;
    }
    ID3DXBuffer *code = nullptr;
    const DWORD *bytes = compile(text, kind, true, &code, &p->table, errorText);
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH];
    const u32 stride = d3d_BuildDeclaration(vertexFormat, elements);
    // The steps run in order and stop at the first failure. The declaration comes last, so on
    // failure it was never made, and the cleanup below covers just the shader and the table.
    const bool made = bytes && SUCCEEDED(dev()->CreateVertexShader(bytes, &p->shader)) &&
                      SUCCEEDED(dev()->CreateVertexDeclaration(elements, &p->declaration));
    // The device keeps its own copy of the byte code, so the buffer can go whether or not creation
    // worked. The pointer is null when the text was byte code already.
    release(code);
    if (!made) {
        release(p->shader);
        release(p->table);
        delete p;
        return nullptr;
    }
    p->vertexFormat = vertexFormat;
    p->stride = stride;
    return p;
}

DriverProgram ORQ_CALL d3d_CreatePixelProgram(const char *text, const ProgramBinding *bindings, char **errorText,
                                              i32 kind)
{
    // The level's high byte is the major version, so a major version of 0 means no pixel shaders.
    // Unlike for vertex programs, a null text is refused here and there is no empty pixel program.
    if (!text || !dev() || (d3d_renderDriver.pixelShaderLevel >> 8) == 0)
        return nullptr;
    D3dPixelProgram *p = new D3dPixelProgram{};
    p->bindings = bindings;
    p->kind = kind;
    ID3DXBuffer *code = nullptr;
    const DWORD *bytes = compile(text, kind, false, &code, &p->table, errorText);
    const bool made = bytes && SUCCEEDED(dev()->CreatePixelShader(bytes, &p->shader));
    release(code);
    if (!made) {
        release(p->table);
        delete p;
        return nullptr;
    }
    return p;
}

namespace {

// The parent pointer gets no reference, as programs are not counted, just the Direct3D objects
// they hold. An empty program has null members, which addRef skips.
void addRefs(D3dVertexProgram *p)
{
    addRef(p->shader);
    addRef(p->declaration);
    addRef(p->table);
}

void addRefs(D3dPixelProgram *p)
{
    addRef(p->shader);
    addRef(p->table);
}

// A clone takes its own reference on each shared object, so that it stays
// drawable when its parent is released first.
template <class T>
DriverProgram cloneOf(DriverProgram program, const ProgramBinding *bindings)
{
    const T *from = (const T *)program;
    if (!from)
        return nullptr;
    // The copy brings the shader, table, kind and format over from the parent; then the bindings
    // are replaced. Handles are carried over as they stand now, so a parent linked later does not
    // update its clones, which must then be linked themselves.
    T *p = new T(*from);
    p->bindings = bindings;
    p->parent = from;
    addRefs(p);
    carryHandles(bindings, from->bindings);
    return p;
}

} // namespace

DriverProgram ORQ_CALL d3d_CloneVertexProgram(DriverProgram program, const ProgramBinding *bindings)
{
    return cloneOf<D3dVertexProgram>(program, bindings);
}

DriverProgram ORQ_CALL d3d_ClonePixelProgram(DriverProgram program, const ProgramBinding *bindings)
{
    return cloneOf<D3dPixelProgram>(program, bindings);
}

void ORQ_CALL d3d_ReleaseVertexProgram(DriverProgram program)
{
    D3dVertexProgram *p = (D3dVertexProgram *)program;
    if (!p)
        return;
    // A program without a parent takes the shader off the device whichever one is bound; a clone
    // does so when its own shader is the bound one. Device and cache are cleared together, so the
    // next bind of a program with a shader sees a difference and sets format, shader and
    // declaration again.
    if (dev() && (!p->parent || s_cache.vertexShader == p->shader) && p->shader) {
        dev()->SetVertexShader(nullptr);
        s_cache.vertexShader = nullptr;
    }
    // Tested apart from the shader, because an empty program has none and can still be the current
    // program.
    if (s_cache.vertexProgram == p)
        s_cache.vertexProgram = nullptr;
    release(p->shader);
    release(p->declaration);
    release(p->table);
    delete p;
}

void ORQ_CALL d3d_ReleasePixelProgram(DriverProgram program)
{
    D3dPixelProgram *p = (D3dPixelProgram *)program;
    if (!p)
        return;
    if (dev() && p->shader && s_cache.pixelShader == p->shader) {
        dev()->SetPixelShader(nullptr);
        s_cache.pixelShader = nullptr;
    }
    if (s_cache.pixelProgram == p)
        s_cache.pixelProgram = nullptr;
    release(p->shader);
    release(p->table);
    delete p;
}

// Looks up the constants of HLSL programs by name; assembly programs go by register and need no
// linking. It must run before the first bind, since until then the handles are 0 and upload skips
// the entries. Either program may be null, and the result is 0 in all cases.
i32 ORQ_CALL d3d_LinkPrograms(DriverProgram vertexProgram, DriverProgram pixelProgram)
{
    const D3dVertexProgram *v = (const D3dVertexProgram *)vertexProgram;
    const D3dPixelProgram *p = (const D3dPixelProgram *)pixelProgram;
    if (!dev())
        return 0;
    if (v && v->kind == 2)
        link(v->bindings, v->table);
    if (p && p->kind == 2)
        link(p->bindings, p->table);
    return 0;
}

void d3d_BindVertexProgram(const D3dVertexProgram *p, DWORD fvf)
{
    IDirect3DDevice9 *d = dev();
    IDirect3DVertexShader9 *shader = p ? p->shader : nullptr;
    bool formatSet = false;
    // The order matters: SetFVF replaces the vertex declaration, so the program's own declaration
    // has to be set after it, which formatSet forces even when the program itself has not changed.
    if (!s_cache.fvfKnown || s_cache.fvf != fvf || s_cache.vertexShader != shader) {
        d->SetFVF(fvf);
        s_cache.fvf = fvf;
        s_cache.fvfKnown = true;
        formatSet = true;
        if (s_cache.vertexShader != shader) {
            d->SetVertexShader(shader);
            s_cache.vertexShader = shader;
        }
    }
    if (!p) {
        s_cache.vertexProgram = nullptr;
        return;
    }
    // An empty program (no text) keeps the fixed-function format in force.
    if (p->declaration && (formatSet || s_cache.vertexProgram != p))
        d->SetVertexDeclaration(p->declaration);
    s_cache.vertexProgram = p;
    // Constants go out on each bind, even of the current program, because the values behind the
    // sources may have changed, and because a clone shares its parent's shader but not its
    // bindings.
    upload(p->bindings, p->kind == 2 ? p->table : nullptr, true);
}

void d3d_BindPixelProgram(const D3dPixelProgram *p)
{
    IDirect3DDevice9 *d = dev();
    if (!p) {
        if (s_cache.pixelShader)
            d->SetPixelShader(nullptr);
        s_cache.pixelShader = nullptr;
        s_cache.pixelProgram = nullptr;
        return;
    }
    // Moving between a parent and its clone changes the program but not the shader, so the device
    // call is left out and just the constants below differ.
    if (p != s_cache.pixelProgram) {
        if (p->shader != s_cache.pixelShader)
            d->SetPixelShader(p->shader);
        s_cache.pixelShader = p->shader;
        s_cache.pixelProgram = p;
    }
    upload(p->bindings, p->kind == 2 ? p->table : nullptr, false);
}

// Clears the record without touching the device or releasing anything. The next vertex bind then
// sends its format again, since fvfKnown is false.
void d3d_ForgetPrograms(void) { s_cache = ProgramCache{}; }

// Null after a null bind, after the current program's release and after d3d_ForgetPrograms. An
// empty program is returned like any other, so a non-null result does not mean that a shader is
// set.
const D3dVertexProgram *d3d_CurrentVertexProgram(void) { return s_cache.vertexProgram; }

// ---------------------------------------------------------------------------
// Programs the plug-in makes itself.

namespace {

// The generated programs' constants: c0 the screen-space scale, c1 its
// offset, c2..c5 the model-view-projection rows.
ProgramBinding s_generatedBindings[4];

// The shadow-map pairs' constants. The render state keeps no shadow-map
// bias: the plug-in's own vector, z the tap spacing of one 1024-texel map.
const float kShadowBias[4] = {0.0f, 0.0f, 1.0f / 1024.0f, 0.0f};
// Each array has one entry more than it has constants: the zeroed last one has no source and ends
// the loops in upload and link.
ProgramBinding s_depthVertexBindings[2];
ProgramBinding s_applyVertexBindings[4];
ProgramBinding s_applyPixelBindings[2];
ProgramBinding s_noBindings[1];

// Clip-space z and w travel in a texture coordinate because the pixel program cannot read the
// POSITION output.
const char kDepthVertex[] = "float4x4 mtxWorldViewPrj;\n"
                            "struct Out { float4 pos : POSITION; float2 depth : TEXCOORD2; };\n"
                            "Out main(float4 pos : POSITION)\n"
                            "{\n"
                            "    Out o;\n"
                            "    o.pos = mul(pos, mtxWorldViewPrj);\n"
                            "    o.depth = o.pos.zw;\n"
                            "    return o;\n"
                            "}\n";
// The division is done per pixel. Interpolating z and w separately and dividing afterwards gives
// the exact depth, whereas a quotient taken at the vertices would be bent by perspective-correct
// interpolation.
const char kDepthPixel[] = "float4 main(float2 depth : TEXCOORD2) : COLOR\n"
                           "{\n"
                           "    return depth.x / depth.y;\n"
                           "}\n";
// The position goes to view space first and from there into the light's clip space. It is handed
// on undivided, for the pixel program to divide by w.
const char kApplyVertex[] = "float4x4 mtxWorldViewPrj;\n"
                            "float4x4 mtxViewToLightProj;\n"
                            "float4x4 mtxWorldView;\n"
                            "struct Out { float4 pos : POSITION; float4 map : TEXCOORD0; };\n"
                            "Out main(float4 pos : POSITION)\n"
                            "{\n"
                            "    Out o;\n"
                            "    o.pos = mul(pos, mtxWorldViewPrj);\n"
                            "    o.map = mul(mul(pos, mtxWorldView), mtxViewToLightProj);\n"
                            "    return o;\n"
                            "}\n";
// Maps the light's clip space to texture space: x / w = -1 and y / w = 1 give uv (0, 1), and the
// flip makes it (0, 0), the top left corner. Four neighbouring taps each count 1 where the stored
// depth is below the pixel's, and are blended by the position within the texel: u = 0.25 of a
// texel past a boundary gives f.x = 0.25. The result runs from 0.1 to 1.1.
const char kApplyPixel[] = "sampler2D s0;\n"
                           "float4 bias;\n"
                           "float4 main(float4 map : TEXCOORD0) : COLOR\n"
                           "{\n"
                           "    float2 uv = 0.5 * map.xy / map.w + float2(0.5, 0.5);\n"
                           "    uv.y = 1.0 - uv.y;\n"
                           "    float depth = map.z / map.w + 0.0001;\n"
                           "    float b = bias.z;\n"
                           "    float t0 = tex2D(s0, uv).r < depth ? 1.0 : 0.0;\n"
                           "    float t1 = tex2D(s0, uv + float2(b, 0)).r < depth ? 1.0 : 0.0;\n"
                           "    float t2 = tex2D(s0, uv + float2(0, b)).r < depth ? 1.0 : 0.0;\n"
                           "    float t3 = tex2D(s0, uv + float2(b, b)).r < depth ? 1.0 : 0.0;\n"
                           "    float2 f = frac(uv / b);\n"
                           "    float v = lerp(lerp(t0, t1, f.x), lerp(t2, t3, f.x), f.y);\n"
                           "    return v + 0.1;\n"
                           "}\n";

D3dShadowPrograms s_shadow;

// The driver word starts at 0, so an entry that is never linked is skipped when it would be
// uploaded through a table.
void setBinding(ProgramBinding *b, i32 reg, const void *source, u32 count, const char *name)
{
    *b = ProgramBinding{reg, source, count, BINDING_VECTORS, name, 0};
}

// Appends one formatted line of at most 127 characters to a text.
void line(char *text, size_t size, const char *format, ...)
{
    char one[128];
    va_list args;
    va_start(args, format);
    vsnprintf(one, sizeof one, format, args);
    va_end(args);
    strncat(text, one, size - strlen(text) - 2);
    strcat(text, "\n");
}

} // namespace

// Builds the text in two parts, because the declarations must come before the instructions: head
// collects the version and the dcl lines, body the code. Input registers are numbered in the order
// of the vertex fields. A screen-space position with diffuse and one texture set gives v0, v1 and
// v2.
u32 d3d_GeneratedProgramText(u32 format, u32 language, char *out, u32 size)
{
    char head[512] = "", body[1024] = "";
    const bool xbox = language == PROGRAM_XBOX_VERTEX;
    line(head, sizeof head, xbox ? "xvs.1.1" : "vs.1.1");
    if (xbox)
        line(body, sizeof body, "#pragma screenspace");
    line(head, sizeof head, "dcl_position v0");
    if ((format & 0xE) == FVF_XYZRHW) {
        if (xbox) {
            line(body, sizeof body, "mov oPos.xy, v0.xy");
            line(body, sizeof body, "mul oPos.z, v0.z, c0.z");
            line(body, sizeof body, "mov oPos.w, v0.w");
        } else {
            // Screen pixels to clip space, then scaled by 1 / rhw so that
            // the divide gives back the pixel, the depth z and the
            // perspective the fixed-function path takes from rhw.
            line(body, sizeof body, "mul r1, v0, c0");
            // With rhw = 0.5, r2.w becomes 2: the scaled and offset position is multiplied by 2
            // and w is set to 2, so the hardware's divide gives the position back unchanged.
            line(body, sizeof body, "add r1, r1, c1");
            line(body, sizeof body, "rcp r2.w, v0.w");
            line(body, sizeof body, "mul oPos.xyz, r1, r2.w");
            line(body, sizeof body, "mov oPos.w, r2.w");
        }
    } else {
        line(body, sizeof body, "m4x4 oPos, v%d, c2", 0);
        if (xbox) {
            line(body, sizeof body, "mul oPos.xyz, r12, c0");
            line(body, sizeof body, "+ rcc r1.x, r12.w");
            line(body, sizeof body, "mad oPos.xyz, r12, r1.x, c1");
        }
    }
    i32 reg = 1;
    if (format & FVF_PSIZE) {
        line(head, sizeof head, "dcl_psize v%d", reg);
        line(body, sizeof body, "mov oPts, v%d", reg++);
    }
    // The normal uses up a register number but is neither declared nor copied, as no output needs
    // it. With a normal present, the diffuse colour is in v2 instead of v1.
    if (format & FVF_NORMAL)
        reg++;
    if (format & FVF_DIFFUSE) {
        line(head, sizeof head, "dcl_color0 v%d", reg);
        line(body, sizeof body, "mov oD0, v%d", reg++);
    }
    if (format & FVF_SPECULAR) {
        line(head, sizeof head, "dcl_color1 v%d", reg);
        line(body, sizeof body, "mov oD1, v%d", reg++);
    }
    const u32 sets = (format & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    // Held to eight sets, like the declaration, so that program and declaration agree on any
    // format.
    for (u32 i = 0; i < sets && i < 8; i++) {
        line(head, sizeof head, "dcl_texcoord%d v%d", (int)i, reg);
        line(body, sizeof body, "mov oT%d, v%d", (int)i, reg++);
    }
    // The return value is the length of the whole text, even when size was too small and out holds
    // a shortened one; a formatting error gives 0.
    const int n = snprintf(out, size, "%s%s", head, body);
    return n < 0 ? 0 : (u32)n;
}

void d3d_CreateGeneratedPrograms(void)
{
    // Releasing first lets this be called again without losing the old programs, and leaves the
    // slots null when the driver has no vertex programs.
    d3d_ReleaseGeneratedPrograms();
    if (!(d3d_renderDriver.flags & RENDER_FLAG_VERTEX_PROGRAMS) || !g_d3d.render)
        return;
    RenderState *rs = g_d3d.render;
    // The entries point into the render state and are read at bind time, so later changes to its
    // constants and matrix reach the programs without rebuilding them.
    setBinding(&s_generatedBindings[0], 0, rs->constants[CONST_GENERATOR_0], 1, nullptr);
    setBinding(&s_generatedBindings[1], 1, rs->constants[CONST_GENERATOR_1], 1, nullptr);
    setBinding(&s_generatedBindings[2], 2, rs->matrices[MATRIX_MODEL_VIEW_PROJECTION], 4, nullptr);
    s_generatedBindings[3] = ProgramBinding{};
    // One program for each dynamic vertex kind that has a stride. A kind whose program cannot be
    // made keeps a null slot; the error text is not asked for.
    for (i32 k = 0; k < DYN_KIND_COUNT; k++) {
        if (!d3d_dynamicStride[k])
            continue;
        char text[1024];
        d3d_GeneratedProgramText(d3d_dynamicFormat[k], d3d_renderDriver.vertexLanguage, text, sizeof text);
        g_d3d.generated[k] =
            (D3dVertexProgram *)d3d_CreateVertexProgram(text, s_generatedBindings, d3d_dynamicFormat[k], nullptr, 0);
    }
}

void d3d_ReleaseGeneratedPrograms(void)
{
    for (D3dVertexProgram *&p : g_d3d.generated) {
        if (p)
            d3d_ReleaseVertexProgram(p);
        p = nullptr;
    }
}

void d3d_ReleaseShadowPrograms(void)
{
    // The release functions accept null, so this also cleans up a set of which some programs were
    // never made.
    d3d_ReleaseVertexProgram(s_shadow.depthVertex);
    d3d_ReleasePixelProgram(s_shadow.depthPixel);
    d3d_ReleaseVertexProgram(s_shadow.applyVertex);
    d3d_ReleasePixelProgram(s_shadow.applyPixel);
    s_shadow = D3dShadowPrograms{};
    // The capability goes with the programs, so nobody is told of shadow maps while there is no
    // program to draw them.
    d3d_renderDriver.caps &= ~(u32)RENDER_CAP_SHADOW_MAPS;
}

// The shadow-map capability stands only when all four programs were made:
// passes 7 and 8 must never run with a missing program.
void d3d_CreateShadowPrograms(void)
{
    // This also withdraws the capability, so leaving early below, for want of a device, pixel
    // shader 2 or a render state, leaves it off.
    d3d_ReleaseShadowPrograms();
    if (!dev() || (d3d_renderDriver.pixelShaderLevel >> 8) < 2 || !g_d3d.render)
        return;
    RenderState *rs = g_d3d.render;
    // Register 0 in these entries is a placeholder: HLSL programs have a constant table, and their
    // constants are found by the names given here.
    setBinding(&s_depthVertexBindings[0], 0, rs->matrices[MATRIX_MODEL_VIEW_PROJECTION], 4, "mtxWorldViewPrj");
    s_depthVertexBindings[1] = ProgramBinding{};
    setBinding(&s_applyVertexBindings[0], 0, rs->matrices[MATRIX_MODEL_VIEW_PROJECTION], 4, "mtxWorldViewPrj");
    setBinding(&s_applyVertexBindings[1], 0, rs->matrices[MATRIX_VIEW_TO_LIGHT_PROJ], 4, "mtxViewToLightProj");
    setBinding(&s_applyVertexBindings[2], 0, rs->matrices[MATRIX_MODEL_VIEW], 4, "mtxWorldView");
    s_applyVertexBindings[3] = ProgramBinding{};
    setBinding(&s_applyPixelBindings[0], 0, kShadowBias, 1, "bias");
    s_applyPixelBindings[1] = ProgramBinding{};
    s_noBindings[0] = ProgramBinding{};
    s_shadow.depthVertex =
        (D3dVertexProgram *)d3d_CreateVertexProgram(kDepthVertex, s_depthVertexBindings, FVF_XYZ, nullptr, 2);
    s_shadow.depthPixel = (D3dPixelProgram *)d3d_CreatePixelProgram(kDepthPixel, s_noBindings, nullptr, 2);
    s_shadow.applyVertex =
        (D3dVertexProgram *)d3d_CreateVertexProgram(kApplyVertex, s_applyVertexBindings, FVF_XYZ, nullptr, 2);
    s_shadow.applyPixel = (D3dPixelProgram *)d3d_CreatePixelProgram(kApplyPixel, s_applyPixelBindings, nullptr, 2);
    // Linking follows creation because the handles come from the programs' tables. Programs that
    // failed are null here, which d3d_LinkPrograms skips.
    d3d_LinkPrograms(s_shadow.depthVertex, s_shadow.depthPixel);
    d3d_LinkPrograms(s_shadow.applyVertex, s_shadow.applyPixel);
    if (s_shadow.depthVertex && s_shadow.depthPixel && s_shadow.applyVertex && s_shadow.applyPixel)
        d3d_renderDriver.caps |= RENDER_CAP_SHADOW_MAPS;
}

// The address stays the same for the life of the plug-in, while the members change on each create
// and release. Single members can be null, so the capability flag is what says that the set is
// complete.
const D3dShadowPrograms *d3d_ShadowPrograms(void) { return &s_shadow; }

// Test seam: the four shadow-map programs (null where one was not made).
ORQ_EXPORT void ORQ_CALL d3d_TestShadowPrograms(void *out[4])
{
    out[0] = s_shadow.depthVertex;
    out[1] = s_shadow.depthPixel;
    out[2] = s_shadow.applyVertex;
    out[3] = s_shadow.applyPixel;
}
