// The vertex-program generator: program text in the driver's vertex
// language for meshes without programs of their own and for skinned
// meshes, the constant layouts the text reads, and the sharing of compiled
// programs through the resource cache under keys of their options.
#include "vertex_program.h"

#include "material.h"
#include "memory_interface.h"
#include "mesh.h"
#include "orq_string.h"
#include "polygon.h"
#include "resource_cache.h"
#include "skin.h"
#include "system_context.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Input registers of one program, from the vertex format.
struct VpInputs {
    // Numbers of the v registers. Diffuse and specular are -1 when the format lacks them; normal,
    // tangent and binormal get a number regardless, so their format bits must be tested before
    // use. The texture sets occupy textureSets registers in a row from texture.
    i32 normal, diffuse, specular, texture, tangent, binormal;
    u32 textureSets;
};

// Numbers the inputs in the order the vertex holds them, after position in v0 and, for skins,
// weights in v1 and bone indices in v2. A plain format with normal, diffuse and two texture sets
// gives normal 1, diffuse 2, texture 3, tangent 5 and binormal 6; the skinned form of it gives 3,
// 4, 5, 7 and 8.
VpInputs inputsFor(u32 format, bool skinned)
{
    VpInputs in = {};
    i32 r = 1;
    if (skinned) {
        r = 3;
        in.normal = 3;
    } else {
        in.normal = 1;
    }
    if (format & FVF_NORMAL)
        r++;
    in.diffuse = (format & FVF_DIFFUSE) ? r++ : -1;
    in.specular = (format & FVF_SPECULAR) ? r++ : -1;
    in.textureSets = (format & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    in.texture = r;
    r += (i32)in.textureSets;
    in.tangent = r;
    in.binormal = r + 1;
    return in;
}

bool isDx9Level2(const VpWriter *w) { return w->target == VP_TARGET_DX9 && w->vertexLevel >= 0x200; }

bool isAssemblyArb(const VpWriter *w) { return w->target == VP_TARGET_ARB || w->target == VP_TARGET_NV; }

// The register names a program passes as text.
struct VpNames {
    char position[8], normal[8], tangent[8], binormal[8];
    const char *primary, *secondary;
};

// Without nrm, dst.w serves as scratch for the reciprocal length: (3, 0, 4) gives 25, then 0.2,
// then (0.6, 0, 0.8). The nrm instruction does not accept one register as both source and
// destination, so in-place calls take the long form too. Callers must not count on w surviving.
void vpNormalize(VpWriter *w, const char *dst, const char *src)
{
    if (isDx9Level2(w) && strcmp(dst, src) != 0) {
        vp_Emit(w, "nrm %s, %s", dst, src);
        return;
    }
    vp_Emit(w, "dp3 %s.w, %s, %s", dst, src, src);
    vp_Emit(w, "rsq %s.w, %s.w", dst, dst);
    vp_Emit(w, "mul %s, %s, %s.w", dst, src, dst);
}

// Tangent-space light vectors a program writes: min(lights, units - 3) on
// ARB and vs.2.0, one elsewhere.
u32 tangentLights(const VpWriter *w, u32 lights)
{
    if (w->target == VP_TARGET_ARB || isDx9Level2(w)) {
        // The test keeps the unsigned subtraction from wrapping: 8 units leave room for 5 lights,
        // 4 units for one, and 3 or fewer for none.
        const u32 units = w->textureUnits > 3 ? w->textureUnits - 3u : 0u;
        return lights < units ? lights : units;
    }
    return lights ? 1u : 0u;
}

// The texture output of tangent-space light vector i.
u32 tangentOutput(u32 i) { return i == 0 ? 2u : i + 3u; }

// Gives ARB text aliases named like the DirectX registers (v0, oT0, oD0, c), which lets the later
// steps write the same operands for both languages. What is declared here must match what
// vpTexCoords, vpLighting, vpFog and vpPosition go on to use. Targets other than ARB and DX9 get
// no declarations.
void vpDeclarations(VpWriter *w, const VpLayout *l, const VpInputs &in, u32 lights, u32 flags, u32 format, bool skinned)
{
    if (w->target == VP_TARGET_ARB) {
        if (skinned)
            vp_Emit(w, "ADDRESS a0");
        vp_Emit(w, "TEMP r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11");
        // The array starts at program.env[0], so ARB layouts need a base of 0; registerCount has
        // to cover the highest constant the text reads, bone rows included.
        vp_Emit(w, "PARAM c[%d] = { program.env[0..%d] }", l->registerCount, l->registerCount - 1);
        vp_Emit(w, "ATTRIB v0 = vertex.position");
        if (skinned) {
            vp_Emit(w, "ATTRIB v%d = vertex.attrib[1]", 1);
            vp_Emit(w, "ATTRIB v%d = vertex.attrib[4]", 2);
            if (format & FVF_NORMAL)
                vp_Emit(w, "ATTRIB v%d = vertex.normal", 3);
        } else if (format & FVF_NORMAL) {
            vp_Emit(w, "ATTRIB v1 = vertex.normal");
        }
        u32 declared = 0; // texture outputs declared, one bit each
        for (u32 i = 0; i < in.textureSets; i++) {
            vp_Emit(w, "ATTRIB v%d = vertex.texcoord[%d]", in.texture + (i32)i, i);
            vp_Emit(w, "OUTPUT oT%d = result.texcoord[%d]", i, i);
            declared |= 1u << i;
        }
        const bool tangentSpace = (flags & VP_TANGENT_SPACE) && lights > 0;
        // Tangent-space lighting reads the binormal register and writes its
        // light and view vectors to texture outputs the format may not have.
        if (format & FVF_TANGENT)
            vp_Emit(w, "ATTRIB v%d = vertex.attrib[6]", in.tangent);
        if ((format & FVF_BINORMAL) || (tangentSpace && (format & FVF_TANGENT)))
            vp_Emit(w, "ATTRIB v%d = vertex.attrib[7]", in.binormal);
        if (tangentSpace) {
            const u32 n = tangentLights(w, lights);
            u32 wanted = 0;
            for (u32 i = 0; i < n; i++)
                wanted |= 1u << tangentOutput(i);
            if (flags & VP_SPECULAR)
                wanted |= 1u << 3;
            // Declares just the outputs the texture sets have not declared already, since a name
            // may be declared once. With two light vectors and specular, outputs 2, 3 and 4 are
            // wanted: one texture set leaves all three to declare, three sets leave 3 and 4.
            for (u32 i = 0; i < 16; i++)
                if ((wanted & ~declared) & (1u << i))
                    vp_Emit(w, "OUTPUT oT%d = result.texcoord[%d]", i, i);
        }
        if (format & FVF_DIFFUSE)
            vp_Emit(w, "ATTRIB v%d = vertex.color", in.diffuse);
        // The vertex's secondary colour is read only by the unlit path of vpLighting; with lights,
        // the secondary output is computed instead.
        const bool unlitSpecular = lights == 0 && (format & FVF_SPECULAR);
        if (unlitSpecular)
            vp_Emit(w, "ATTRIB v%d = vertex.color.secondary", in.specular);
        if (flags & VP_FOG)
            vp_Emit(w, "PARAM mv[4] = { state.matrix.modelview }");
        // Under ARB_position_invariant fixed function supplies the position and the program may
        // not write result.position, so neither the matrix nor oPos is declared. vpPosition tests
        // the same bit.
        if (!(w->options & 0x1)) {
            vp_Emit(w, "PARAM mvp[4] = { state.matrix.mvp }");
            vp_Emit(w, "OUTPUT oPos = result.position");
        }
        if (flags & VP_FOG)
            vp_Emit(w, "OUTPUT oFog = result.fogcoord");
        vp_Emit(w, "OUTPUT oD0 = result.color.primary");
        if (((flags & VP_SPECULAR) && lights > 0) || unlitSpecular)
            vp_Emit(w, "OUTPUT oD1 = result.color.secondary");
        return;
    }
    if (w->target != VP_TARGET_DX9)
        return;
    vp_Emit(w, "dcl_position v0");
    if (skinned) {
        vp_Emit(w, "dcl_blendweight v%d", 1);
        vp_Emit(w, "dcl_blendindices v%d", 2);
    }
    if (format & FVF_NORMAL) {
        if (skinned)
            vp_Emit(w, "dcl_normal v%d", 3);
        else
            vp_Emit(w, "dcl_normal v1");
    }
    if (format & FVF_TANGENT)
        vp_Emit(w, "dcl_tangent v%d", in.tangent);
    if (format & FVF_BINORMAL)
        vp_Emit(w, "dcl_binormal v%d", in.binormal);
    if (format & FVF_DIFFUSE)
        vp_Emit(w, "dcl_color0 v%d", in.diffuse);
    if (format & FVF_SPECULAR)
        vp_Emit(w, "dcl_color1 v%d", in.specular);
    for (u32 i = 0; i < in.textureSets; i++)
        vp_Emit(w, "dcl_texcoord%d v%d", i, in.texture + (i32)i);
}

void vpTexCoords(VpWriter *w, const VpLayout *l, const VpInputs &in, u32 flags, const VpNames &names)
{
    for (u32 i = 0; i < in.textureSets; i++) {
        // Reflection takes over the last texture set and the others are passed through. A format
        // with no sets therefore gets no reflection coordinates, whatever the flag says.
        const bool reflection = (flags & VP_REFLECTION) && i + 1 == in.textureSets;
        if (!reflection) {
            vp_Emit(w, "mov oT%d, v%d", i, in.texture);
            continue;
        }
        // ARB has no m3x3 macro, so the three rows are written out as separate dot products.
        if (isAssemblyArb(w)) {
            vp_Emit(w, "dp3 r0.x, %s, c[%d]", names.normal, l->modelView);
            vp_Emit(w, "dp3 r0.y, %s, c[%d]", names.normal, l->modelView + 1);
            vp_Emit(w, "dp3 r0.z, %s, c[%d]", names.normal, l->modelView + 2);
        } else {
            vp_Emit(w, "m3x3 r0.xyz, %s, c[%d]", names.normal, l->modelView);
        }
        // With k the w of the shininess constant and n a component of the transformed normal, the
        // output is n * k - k: n = 1 gives 0 and n = -1 gives -2k.
        vp_Emit(w, "mov r0.w, c[%d].w", l->shininess);
        vp_Emit(w, "mul r0, r0, c[%d].w", l->shininess);
        vp_Emit(w, "add oT%d, r0, -c[%d].w", i, l->shininess);
    }
}

// Moves a tangent-space vector in r0 to its output: a texture coordinate
// on ARB and vs.2.0, else the colour (normalised when positional).
void tangentOut(VpWriter *w, const VpLayout *l, u32 flags, u32 output, const char *colour)
{
    if (w->target == VP_TARGET_ARB || isDx9Level2(w)) {
        // ARB reads one or four swizzle components; the write mask alone
        // keeps w.
        if (w->target == VP_TARGET_ARB)
            vp_Emit(w, "mov oT%d.xyz, r0", output);
        else
            vp_Emit(w, "mov oT%d.xyz, r0.xyz", output);
        return;
    }
    if (flags & VP_POSITIONAL)
        vpNormalize(w, "r0", "r0");
    // The colour's alpha comes from x of the shininess register, written after the normalising
    // step because that step uses r0.w as scratch.
    vp_Emit(w, " mov r0.w, c[%d].x", l->shininess);
    vp_Emit(w, "mov %s, r0", colour);
}

// Writes the primary colour and, where asked for, the secondary one. Scratch is limited to r0 and
// the odd registers, since a skinned program keeps its blended position, normal, tangent and
// binormal in r2, r4, r6 and r8 throughout.
void vpLighting(VpWriter *w, const VpLayout *l, const VpInputs &in, u32 n, u32 flags, u32 format, const VpNames &names)
{
    const char *P = names.position;
    if (n == 0) {
        if (format & FVF_DIFFUSE) {
            // ARB swizzles name one component or all four.
            if (w->target == VP_TARGET_ARB)
                vp_Emit(w, "mov %s, v%d.zyxw", names.primary, in.diffuse);
            else
                vp_Emit(w, "mov %s, v%d.zyx", names.primary, in.diffuse);
        } else {
            vp_Emit(w, "mov %s, c[%d]", names.primary, l->ambient);
        }
        if (format & FVF_SPECULAR)
            vp_Emit(w, "mov %s, v%d", names.secondary, in.specular);
        return;
    }
    if (flags & VP_TANGENT_SPACE) {
        const u32 count = tangentLights(w, n);
        for (u32 i = 0; i < count; i++) {
            // A positional light gives the vector from the vertex to the light; a directional one
            // uses the negated constant, the same for every vertex.
            if (flags & VP_POSITIONAL)
                vp_Emit(w, "sub r1, c[%d], %s", l->lightPosition + (i32)i, P);
            else
                vp_Emit(w, "mov r1, -c[%d]", l->lightPosition + (i32)i);
            // The dot products with tangent, binormal and normal turn r1 from the space of the
            // vertex into tangent space, one component each.
            vp_Emit(w, "dp3 r0.x, %s, r1", names.tangent);
            vp_Emit(w, "dp3 r0.y, %s, r1", names.binormal);
            vp_Emit(w, "dp3 r0.z, %s, r1", names.normal);
            tangentOut(w, l, flags, tangentOutput(i), names.primary);
        }
        if (flags & VP_SPECULAR) {
            // The view vector: towards the eye from the vertex, or the eye
            // direction for directional lighting.
            if (flags & VP_POSITIONAL)
                vp_Emit(w, "sub r3, c[%d], %s", l->eye, P);
            else
                vp_Emit(w, "mov r3, c[%d]", l->eye);
            vp_Emit(w, "dp3 r0.x, %s, r3", names.tangent);
            vp_Emit(w, "dp3 r0.y, %s, r3", names.binormal);
            vp_Emit(w, "dp3 r0.z, %s, r3", names.normal);
            // Output 3 is kept for the view vector: tangentOutput goes from 2 straight to 4.
            // Targets without these texture outputs put it in the secondary colour.
            tangentOut(w, l, flags, 3, names.secondary);
        }
        return;
    }
    const bool specular = (flags & VP_SPECULAR) != 0;
    const bool attenuation = (flags & VP_ATTENUATION) != 0;
    for (u32 i = 0; i < n; i++) {
        const i32 k = (i32)i;
        vp_Emit(w, "sub r1, c[%d], %s", l->lightPosition + k, P);
        // Squared distance goes to r9.w and its reciprocal root to r11.w, which both normalises r1
        // and feeds the attenuation below.
        vp_Emit(w, "dp3 r9.w, r1, r1");
        vp_Emit(w, "rsq r11.w, r9.w");
        vp_Emit(w, "mul r1, r1, r11.w");
        if (attenuation) {
            // From d * d and 1 / d, dst builds (1, d, d * d, 1 / d), so the dot product is the
            // constant, linear and quadratic sum. At d = 2 with factors (1, 0.5, 0.25) that is 1 +
            // 1 + 1 = 3, and r11.x becomes 1/3.
            vp_Emit(w, "dst r9, r9.w, r11.w");
            vp_Emit(w, "dp3 r11.x, r9, c[%d]", l->attenuation + k);
            vp_Emit(w, "rcp r11.x, r11.x");
        }
        vp_Emit(w, "sub r0, c[%d], %s", l->eye, P);
        vp_Emit(w, "add r0, r1, r0");
        vpNormalize(w, "r3", "r0");
        // Fills r0 for lit: x the diffuse dot product, y the specular one, w the exponent. This
        // has to follow vpNormalize, which still reads the summed vector from r0. In the result,
        // r3.y is the diffuse factor and r3.z the specular factor, both 0 for a surface facing
        // away from the light.
        vp_Emit(w, "mov r0.w, c[%d].x", l->shininess);
        vp_Emit(w, "dp3 r0.x, %s, r1", names.normal);
        vp_Emit(w, "dp3 r0.y, %s, r3", names.normal);
        vp_Emit(w, "lit r3, r0");
        if (i == 0)
            vp_Emit(w, "mov r5, c[%d]", l->ambient);
        // Scales the diffuse and specular factors together; the ambient term already in r5 is not
        // attenuated.
        if (attenuation)
            vp_Emit(w, "mul r3, r3, r11.x");
        // Sums build up in r5 and r7, and the last light writes the colour outputs directly, as
        // outputs cannot be read back. With two lights, light 0 adds to the ambient in r5 and
        // starts r7 with a mul, then light 1 writes both outputs from them. A single light goes
        // straight to the outputs.
        if (i + 1 < n) {
            vp_Emit(w, "mad r5, c[%d], r3.y, r5", l->diffuse + k);
            if (specular) {
                if (i == 0)
                    vp_Emit(w, "mul r7, c[%d], r3.z", l->specular);
                else
                    vp_Emit(w, "mad r7, c[%d], r3.z, r7", l->specular + k);
            }
        } else {
            vp_Emit(w, "mad %s, c[%d], r3.y, r5", names.primary, l->diffuse + k);
            if (specular) {
                if (i == 0)
                    vp_Emit(w, "mul %s, c[%d], r3.z", names.secondary, l->specular);
                else
                    vp_Emit(w, "mad %s, c[%d], r3.z, r7", names.secondary, l->specular + k);
            }
        }
    }
}

void vpFog(VpWriter *w, const VpLayout *l, u32 flags, const char *P)
{
    if (!(flags & VP_FOG))
        return;
    if (w->target == VP_TARGET_ARB)
        vp_Emit(w, "dp4 r0.z, %s, mv[2]", P);
    else
        vp_Emit(w, "dp4 r0.z, %s, c[%d]", P, l->modelView + 2);
    vp_Emit(w, "mad oFog, r0.z, c[%d].y, c[%d].x", l->fog, l->fog);
}

void vpPosition(VpWriter *w, const VpLayout *l, u32 flags, const char *P, i32 projection)
{
    if (w->target == VP_TARGET_ARB) {
        if (!(w->options & 0x1)) {
            vp_Emit(w, "dp4 %s.x, %s, mvp[0]", "oPos", P);
            vp_Emit(w, "dp4 %s.y, %s, mvp[1]", "oPos", P);
            vp_Emit(w, "dp4 %s.z, %s, mvp[2]", "oPos", P);
            vp_Emit(w, "dp4 %s.w, %s, mvp[3]", "oPos", P);
        }
        return;
    }
    // An output register cannot be read, so when depth and w are also wanted in oT2 the position
    // is built in r1 first and copied out at the end.
    vp_Emit(w, "m4x4 %s, %s, c[%d]", (flags & VP_POSITION_TEMP) ? "r1" : "oPos", P, projection);
    if (flags & VP_POSITION_TEMP) {
        vp_Emit(w, "mov oT2.xy, r1.zw");
        vp_Emit(w, "mov oPos, r1");
    }
    // On Xbox the program finishes the screen mapping itself: r12 reads oPos back, xyz is scaled
    // by the first constant, multiplied by the reciprocal of w, and offset by the second. The
    // leading plus pairs rcc with the instruction before it, so the two lines must stay adjacent.
    if (w->target == VP_TARGET_XBOX) {
        vp_Emit(w, "#pragma screenspace");
        vp_Emit(w, "mul oPos.xyz, r12, c[%d]", l->xbox1);
        vp_Emit(w, "+ rcc r1.x, r12.w");
        vp_Emit(w, "mad oPos.xyz, r12, r1.x, c[%d]", l->xbox2);
    }
}

void vpFooter(VpWriter *w)
{
    if (isAssemblyArb(w))
        vp_Emit(w, "END");
}

// Skinned programs name the temporaries that vp_BuildSkinProgram fills, plain ones the input
// registers themselves. That is what lets the later steps serve both kinds of program.
VpNames namesFor(const VpWriter *w, const VpInputs &in, bool skinned)
{
    VpNames n = {};
    if (skinned) {
        strcpy(n.position, "r2");
        strcpy(n.normal, "r4");
        strcpy(n.tangent, "r6");
        strcpy(n.binormal, "r8");
    } else {
        strcpy(n.position, "v0");
        strcpy(n.normal, "v1");
        snprintf(n.tangent, sizeof n.tangent, "v%d", in.tangent);
        snprintf(n.binormal, sizeof n.binormal, "v%d", in.binormal);
    }
    const bool nv = w->target == VP_TARGET_NV;
    n.primary = nv ? "o[COL0]" : "oD0";
    n.secondary = nv ? "o[COL1]" : "oD1";
    return n;
}

// The mesh programs' binding tables. A driver keeps the table it was given,
// so programs whose flags pick different sources (tangent space reads
// Constants where others read shininess; positional lighting reads the eye
// position) each keep a table of their own: one per combination.
ProgramBinding g_meshBindings[4][13];

RenderDriver *driverOf() { return g_sys.render ? g_sys.render->driver : nullptr; }

bool xboxProgrammable(const RenderDriver *d)
{
    return d->vertexLanguage == PROGRAM_XBOX_VERTEX && (d->flags & RENDER_FLAG_VERTEX_PROGRAMS);
}

// Stores the address of the source, not its values, so the source must live as long as the table
// is in use.
void setBinding(ProgramBinding *b, i32 reg, const void *source, u32 count)
{
    b->reg = reg;
    b->source = source;
    b->count = count;
    b->type = BINDING_VECTORS;
    b->name = nullptr;
    b->driverWord = 0;
}

// Compiles a generated text and enters it in the cache under the key.
DriverProgram compileGenerated(RenderDriver *d, const char *text, const ProgramBinding *table, u32 format, u32 key)
{
    char *error = nullptr;
    DriverProgram p = d->CreateVertexProgram(text, table, format, &error, 0);
    // The generator shows no compiler text; the block is the caller's.
    if (error)
        g_sys.heap->Free(error);
    // Failed compiles are not entered in the cache, so a later request under the same key tries
    // again.
    if (p)
        program_Enter(RESOURCE_VSHADER, key, p);
    return p;
}

// The target is left at 0. Callers must set it before building, because both builders hand
// w->target to vp_Begin.
VpWriter newWriter(const RenderDriver *d, char *buffer)
{
    VpWriter w = {};
    w.buffer = buffer;
    w.vertexLevel = d->vertexShaderLevel;
    w.textureUnits = d->textureUnits;
    return w;
}

} // namespace

bool vp_Emit(VpWriter *w, const char *format, ...)
{
    char line[VP_LINE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The extra bytes hold the semicolon and line break added to a line of full length. Longer
    // text is cut off by vsnprintf.
    char out[VP_LINE_SIZE + 4];
    u32 n = 0;
    // ARB opcodes are upper case and end in a semicolon: "mov oD0, c[11]" becomes "MOV oD0,
    // c[11];". The header and END are exempt by their first character, so a new statement starting
    // with a capital E would lose its semicolon.
    if (isAssemblyArb(w) && line[0] != '!' && line[0] != 'E') {
        u32 i = 0;
        for (; line[i] && line[i] != ' '; i++)
            out[n++] = (line[i] >= 'a' && line[i] <= 'z') ? (char)(line[i] - 32) : line[i];
        for (; line[i]; i++)
            out[n++] = line[i];
        out[n++] = ';';
    } else {
        for (u32 i = 0; line[i]; i++)
            out[n++] = line[i];
    }
    out[n++] = '\n';
    // The added 1 is room for the terminator. The flag stays set until vp_Begin, yet a shorter
    // line may still be appended afterwards, so callers must test overflow and not rely on the
    // text or the line count.
    if (w->length + n + 1 > VP_BUFFER_SIZE) {
        w->overflow = true;
        return false;
    }
    memcpy(w->buffer + w->length, out, n);
    w->length += n;
    w->buffer[w->length] = 0;
    w->lines++;
    return true;
}

bool vp_Begin(VpWriter *w, u32 target, u32 options)
{
    w->target = target;
    w->options = options;
    w->length = 0;
    w->lines = 0;
    w->overflow = false;
    w->buffer[0] = 0;
    switch (target) {
    case VP_TARGET_ARB:
        vp_Emit(w, "!!ARBvp1.0");
        if (options & 0x1)
            vp_Emit(w, "OPTION ARB_position_invariant");
        return true;
    case VP_TARGET_XBOX: vp_Emit(w, "xvs.1.1"); return true;
    case VP_TARGET_DX9: vp_Emit(w, w->vertexLevel >= 0x200 ? "vs.2.0" : "vs.1.1"); return true;
    case VP_TARGET_DX: vp_Emit(w, "vs.1.1"); return true;
    default: return false; // NV text is not written: no renderer reports it
    }
}

// Emits the stages in order and returns the number of lines, or 0 if the target has no generator.
// Option 0x1 matters only to ARB, where fixed function then transforms the position; elsewhere
// vpPosition does it with the mvp constants.
u32 vp_BuildMeshProgram(VpWriter *w, const VpLayout *l, u32 lights, u32 flags, u32 format)
{
    if (!vp_Begin(w, w->target, 0x1))
        return 0;
    const VpInputs in = inputsFor(format, false);
    const VpNames names = namesFor(w, in, false);
    vpDeclarations(w, l, in, lights, flags, format, false);
    vpTexCoords(w, l, in, flags, names);
    vpLighting(w, l, in, lights, flags, format, names);
    vpFog(w, l, flags, names.position);
    vpPosition(w, l, flags, names.position, l->mvp);
    vpFooter(w);
    return w->lines;
}

u32 vp_BuildSkinProgram(VpWriter *w, const VpLayout *l, u32 lights, u32 flags, u32 format, u32 influences)
{
    // Skinned positions are computed by the program, so it cannot be position invariant and must
    // write oPos itself.
    if (!vp_Begin(w, w->target, 0))
        return 0;
    const VpInputs in = inputsFor(format, true);
    const VpNames names = namesFor(w, in, true);
    vpDeclarations(w, l, in, lights, flags, format, true);
    static const char kComponents[] = "xyzw";
    char index[16], weight[16];
    // Blends the bone matrices before touching the vertex: rows one to three gather in r1, r3 and
    // r5. The first influence uses mul because those registers hold nothing yet; the rest add with
    // mad.
    for (u32 i = 0; i < influences && i < 4; i++) {
        snprintf(index, sizeof index, "v%d.%c", 2, kComponents[i]);
        snprintf(weight, sizeof weight, "v%d.%c", 1, kComponents[i]);
        if (isDx9Level2(w))
            vp_Emit(w, "mova %s, %s", "a0.x", index);
        else if (isAssemblyArb(w))
            vp_Emit(w, "ARL %s, %s", "a0.x", index);
        else
            vp_Emit(w, "mov %s, %s", "a0.x", index);
        const char *op = i == 0 ? "mul" : "mad";
        const char *r1 = i == 0 ? "" : ", r1", *r3 = i == 0 ? "" : ", r3", *r5 = i == 0 ? "" : ", r5";
        // The index goes into a0.x unscaled while each bone spans three registers, so the vertex's
        // index has to count registers: bone 2 starts at 6.
        vp_Emit(w, "%s r1, %s, c[a0.x+%d]%s", op, weight, l->bones, r1);
        vp_Emit(w, "%s r3, %s, c[a0.x+%d]%s", op, weight, l->bones + 1, r3);
        vp_Emit(w, "%s r5, %s, c[a0.x+%d]%s", op, weight, l->bones + 2, r5);
    }
    // Transforms input src by the blended rows. Positions use dp4 to take in the translation,
    // directions dp3 to leave it out. The destination must not be r1, r3 or r5, as later calls
    // still need the rows.
    auto blend = [&](const char *dst, i32 src, bool dp4) {
        vp_Emit(w, dp4 ? "dp4 %s.x, v%d, r1" : "dp3 %s.x, v%d, r1", dst, src);
        vp_Emit(w, dp4 ? "dp4 %s.y, v%d, r3" : "dp3 %s.y, v%d, r3", dst, src);
        vp_Emit(w, dp4 ? "dp4 %s.z, v%d, r5" : "dp3 %s.z, v%d, r5", dst, src);
        vp_Emit(w, "mov %s.w, v%d.w", dst, src);
    };
    blend("r2", 0, true);
    // All blending has to finish before vpLighting, which reuses r1, r3 and r5 as scratch.
    // Directions pass through r0 so that vpNormalize sees two different registers and can use nrm.
    if (lights > 0) {
        blend("r0", 3, false);
        vpNormalize(w, "r4", "r0");
        if ((flags & VP_TANGENT_SPACE) && (format & FVF_TANGENT)) {
            blend("r0", in.tangent, false);
            vpNormalize(w, "r6", "r0");
            blend("r0", in.binormal, false);
            vpNormalize(w, "r8", "r0");
        }
    }
    vpTexCoords(w, l, in, flags, names);
    vpLighting(w, l, in, lights, flags, format, names);
    vpFog(w, l, flags, names.position);
    vpPosition(w, l, flags, names.position, l->mvp);
    vpFooter(w);
    return w->lines;
}

// Returns 0 for a null driver or a language without a generator, which the callers take as
// failure. A GLSL driver also gets ARB assembly.
u32 vp_TargetFor(const RenderDriver *d)
{
    if (!d)
        return 0;
    switch (d->vertexLanguage) {
    case PROGRAM_GLSL:
    case PROGRAM_ARB: return VP_TARGET_ARB;
    case PROGRAM_DX_TEXT: return VP_TARGET_DX;
    case PROGRAM_HLSL: return VP_TARGET_DX9;
    case PROGRAM_XBOX_VERTEX: return VP_TARGET_XBOX;
    default: return 0;
    }
}

// Packs the constants back to back: two matrices of four registers, four single vectors, then four
// blocks of four for the lights, 28 in all. On programmable Xbox they start at -94, right above
// the two screen-mapping constants at -96 and -95. There registerCount is -66, one past the last
// register rather than a count.
void vp_MeshLayout(const RenderDriver *d, VpLayout *l)
{
    const i32 base = xboxProgrammable(d) ? -94 : 0;
    l->mvp = base;
    l->modelView = base + 4;
    l->eye = base + 8;
    l->shininess = base + 9;
    l->fog = base + 10;
    l->ambient = base + 11;
    l->diffuse = base + 12;
    l->specular = base + 16;
    l->lightPosition = base + 20;
    l->attenuation = base + 24;
    l->xbox1 = -96;
    l->xbox2 = -95;
    l->registerCount = base + 28;
    l->bones = 0;
}

const ProgramBinding *vp_FillMeshBindings(const RenderDriver *d, u32 flags)
{
    RenderState *rs = &g_renderState;
    VpLayout l;
    vp_MeshLayout(d, &l);
    const bool tangent = (flags & VP_TANGENT_SPACE) != 0, positional = (flags & VP_POSITIONAL) != 0;
    // Tangent space adds 1 to the index and positional lighting adds 2. A row's 13 entries are
    // exactly the ten common bindings, the two for Xbox and the zeroed end entry; one more binding
    // needs a larger table.
    ProgramBinding *table = g_meshBindings[(tangent ? 1 : 0) + (positional ? 2 : 0)];
    ProgramBinding *b = table;
    // The program works on the mesh's own positions and normals, so the
    // eye and the lights are read in the node's space.
    setBinding(b++, l.mvp, rs->matrices[MATRIX_MODEL_VIEW_PROJECTION], 4);
    setBinding(b++, l.modelView, rs->matrices[MATRIX_MODEL_VIEW], 4);
    setBinding(b++, l.eye, rs->constants[positional ? CONST_EYE_POSITION_LOCAL : CONST_EYE_DIRECTION_LOCAL], 1);
    setBinding(b++, l.shininess, rs->constants[tangent ? CONST_CONSTANTS : CONST_SHININESS], 1);
    setBinding(b++, l.fog, rs->constants[CONST_FOG], 1);
    setBinding(b++, l.ambient, rs->constants[CONST_AMBIENT], 1);
    setBinding(b++, l.diffuse, rs->constants[CONST_DIFFUSE], 4);
    setBinding(b++, l.specular, rs->constants[CONST_SPECULAR], 4);
    setBinding(b++, l.lightPosition, rs->constants[CONST_LIGHT_POSITION_LOCAL], 4);
    setBinding(b++, l.attenuation, rs->constants[CONST_ATTENUATION], 4);
    if (xboxProgrammable(d)) {
        setBinding(b++, l.xbox1, rs->constants[CONST_GENERATOR_0], 1);
        setBinding(b++, l.xbox2, rs->constants[CONST_GENERATOR_1], 1);
    }
    memset(b, 0, sizeof *b);
    return table;
}

// Gives one shared program to every material that has none. Returns 0 on success, -1 when no
// program can be made and -2 when no material needs one. Failures return before the materials are
// touched.
i32 mesh_CreateVertexProgram(Mesh *mesh, u32 format, u32 lightCount)
{
    RenderDriver *d = driverOf();
    const u32 target = vp_TargetFor(d);
    if (!mesh || !target || !d->CreateVertexProgram)
        return -1;
    if (lightCount > VP_MAX_MESH_LIGHTS)
        lightCount = VP_MAX_MESH_LIGHTS;
    u32 flags = lightCount ? (u32)VP_LIT : 0u;
    bool needed = false, allTexgen = mesh->materialCount > 0;
    for (u32 i = 0; i < mesh->materialCount; i++) {
        if (!mesh->materials[i].vertexProgram)
            needed = true;
        if (!(mesh->materials[i].flags & MATERIAL_TEXGEN_MASK))
            allTexgen = false;
    }
    if (!needed)
        return -2;
    // One program serves the whole mesh, so reflection is used only if every material asks for
    // generated coordinates.
    if (allTexgen)
        flags |= VP_REFLECTION;
    if ((mesh->flags & MESH_PROGRAM_INPUT) && (format & FVF_TANGENT)) {
        flags |= VP_TANGENT_SPACE;
        lightCount = 1;
    }
    if (g_renderState.fogMode)
        flags |= VP_FOG;
    const ProgramBinding *table = vp_FillMeshBindings(d, flags);
    // The key must name everything that shapes the text, taken after the light count and flags are
    // final. Format 0x112, flags 0x5 and two lights hash "?shader?112?5?2"; an option left out
    // would let differing programs share an entry.
    const u32 key = str_FormatHash("?shader?%x?%x?%x", format, flags, lightCount);
    DriverProgram p = program_Share(RESOURCE_VSHADER, key, table);
    if (!p) {
        char *buffer = (char *)g_sys.memory->Alloc(VP_BUFFER_SIZE);
        if (!buffer)
            return -1;
        VpWriter w = newWriter(d, buffer);
        w.target = target;
        VpLayout l;
        vp_MeshLayout(d, &l);
        vp_BuildMeshProgram(&w, &l, lightCount, flags, format);
        if (!w.overflow)
            p = compileGenerated(d, buffer, table, format, key);
        g_sys.memory->Free(buffer);
        if (!p)
            return -1;
    }
    // Tangent-space materials with a pixel program of their own take the
    // vertex program of the dot3 specular script when it is loaded.
    ResourceEntry *dot3 = nullptr;
    if (flags & VP_TANGENT_SPACE)
        dot3 = cache_Find(&g_renderState.cache, str_FormatHash("%s", VP_DOT3_SPECULAR_SHADER), RESOURCE_VSHADER);
    u32 holders = 0;
    for (u32 i = 0; i < mesh->materialCount; i++) {
        Material *m = &mesh->materials[i];
        if (m->vertexProgram)
            continue;
        if (dot3 && m->pixelProgram) {
            m->vertexProgram = (void *)dot3->handle;
            dot3->refCount++;
            continue;
        }
        m->vertexProgram = p;
        // Sharing or compiling already accounts for one holder, which the first material takes.
        // With three materials, two more are added.
        if (holders++)
            program_AddHolder(RESOURCE_VSHADER, p);
    }
    // Every material may have taken the dot3 program instead; the unused hold on p is then given
    // back.
    if (!holders)
        program_Release(RESOURCE_VSHADER, p);
    return 0;
}

// Fits the layout to the driver's constants, fills the skin's own binding table, then shares or
// compiles the program. Returns -2 if the bones do not fit even with one light, and -1 for other
// failures.
i32 vp_GetSkinProgram(Skin *skin, u32 n, u32 flags, u32 format)
{
    RenderDriver *d = driverOf();
    const u32 target = vp_TargetFor(d);
    if (!skin || !target || !d->CreateVertexProgram || !skin->bindings)
        return -1;
    const i32 base = xboxProgrammable(d) ? -94 : 0;
    VpLayout l;
    for (;;) {
        // Light blocks keep at least one register even when unlit, so 0 and 1 lights share a
        // layout.
        const i32 L = n > 1 ? (i32)n : 1;
        l.mvp = base;
        l.modelView = base + 4;
        l.eye = base + 8;
        l.shininess = base + 9;
        l.fog = base + 10;
        l.ambient = base + 11;
        l.diffuse = base + 12;
        l.specular = base + 12 + L;
        l.lightPosition = base + 12 + 2 * L;
        l.attenuation = base + 12 + 3 * L;
        l.bones = base + 12 + 4 * L;
        l.xbox1 = -96;
        l.xbox2 = -95;
        l.registerCount = l.bones + 3 * skin->boneCount;
        // Each light dropped frees four registers. With 26 bones, base 0 and a limit of 96, four
        // lights need 28 + 78 = 106, then 102 and 98, and one light fits with 94.
        if (l.registerCount <= (i32)d->maxVertexConstants)
            break;
        if (n <= 1)
            return -2;
        n--;
    }
    const u32 sets = (format & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    // Many texture sets leave fewer influences: up to six sets allow 4, seven or eight allow 3.
    // The skin's own maximum can lower this further.
    u32 W = 7 - (sets + 1) / 2;
    if (W > 4)
        W = 4;
    if (skin->maxInfluences < W)
        W = skin->maxInfluences;
    // Odd counts are rounded up on the DirectX targets, so a skin with three influences gets a
    // program that reads four weights.
    if ((W & 1) && target != VP_TARGET_ARB && target != VP_TARGET_XBOX)
        W++;
    // Rewrites the position bits of the format to carry W blend weights: one gives 0x6, two 0x8
    // and four 0xc.
    if (W > 0)
        format = (format & ~0xeu) | (0x4u + 2u * W);

    RenderState *rs = &g_renderState;
    ProgramBinding *b = (ProgramBinding *)skin->bindings;
    const i32 L = (i32)(l.specular - l.diffuse);
    setBinding(b++, l.bones, skin->paletteRows, 3u * skin->boneCount);
    setBinding(b++, l.shininess, rs->constants[CONST_SHININESS], 1);
    setBinding(b++, l.ambient, rs->constants[CONST_AMBIENT], 1);
    setBinding(b++, l.diffuse, rs->constants[CONST_DIFFUSE], (u32)L);
    setBinding(b++, l.specular, rs->constants[CONST_SPECULAR], (u32)L);
    // Lights and eye are not the local versions the mesh table binds, and the mvp register takes
    // projection-view. The palette must therefore already bring vertices into the space those
    // values use.
    setBinding(b++, l.lightPosition, rs->constants[CONST_LIGHT_POSITION], (u32)L);
    setBinding(b++, l.eye, rs->constants[(flags & VP_POSITIONAL) ? CONST_EYE_POSITION : CONST_EYE_DIRECTION], 1);
    setBinding(b++, l.mvp, rs->matrices[MATRIX_PROJECTION_VIEW], 4);
    setBinding(b++, l.modelView, rs->matrices[MATRIX_MODEL_VIEW], 4);
    setBinding(b++, l.fog, rs->constants[CONST_FOG], 1);
    setBinding(b++, l.attenuation, rs->constants[CONST_ATTENUATION], (u32)L);
    if (xboxProgrammable(d)) {
        setBinding(b++, l.xbox1, rs->constants[CONST_GENERATOR_0], 1);
        setBinding(b++, l.xbox2, rs->constants[CONST_GENERATOR_1], 1);
    }
    memset(b, 0, sizeof *b);

    // Uses n as lowered by the loop above and the final W, since both change the text.
    const u32 key = str_FormatHash("?skin?%x?%x?%x?%x", format, flags, n, W);
    skin->programLights = n;
    const ProgramBinding *table = (const ProgramBinding *)skin->bindings;
    DriverProgram p = program_Share(RESOURCE_VSHADER, key, table);
    if (!p) {
        char *buffer = (char *)g_sys.memory->Alloc(VP_BUFFER_SIZE);
        if (!buffer)
            return -1;
        VpWriter w = newWriter(d, buffer);
        w.target = target;
        vp_BuildSkinProgram(&w, &l, n, flags, format, W);
        if (!w.overflow)
            p = compileGenerated(d, buffer, table, format, key);
        g_sys.memory->Free(buffer);
        if (!p)
            return -1;
    }
    // The old program is let go only after the new one is held. If they are the same, releasing
    // first could drop its last hold.
    if (skin->program)
        program_Release(RESOURCE_VSHADER, skin->program);
    skin->program = p;
    skin->mode = 2;
    return 0;
}

// Tangent-space formats are built for a single light. If no program results, programLights becomes
// the driver's light limit for a lit skin, or 0 for an unlit one, and whatever the cause the
// result is -1.
i32 vp_SelectSkinProgram(Skin *skin, u32 format, u32 lights)
{
    u32 flags = lights ? (u32)(VP_LIT | VP_POSITION_TEMP) : 0u;
    if (g_renderState.fogMode)
        flags |= VP_FOG;
    if (format & FVF_TANGENT) {
        flags |= VP_TANGENT_SPACE;
        lights = 1;
    }
    if (vp_GetSkinProgram(skin, lights, flags, format) == 0)
        return 0;
    if (skin) {
        RenderDriver *d = driverOf();
        skin->programLights = (lights && d) ? d->maxLights : 0;
    }
    return -1;
}
