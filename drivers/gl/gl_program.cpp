// Vertex and fragment programs of the OpenGL renderer: GLSL shader objects,
// ARB assembly programs and ATI fragment shaders (from DirectX ps.1.4 text
// through the translator), their error texts, clones that share a compiled
// program under another binding table, the GLSL link with its attribute and
// uniform locations, binding before drawing with the constant upload, and
// the shadow-map programs of the floating-point shadow technique.
#include "rdc_windows.h"
#include <GL/glew.h>

#include "gl_program.h"

#include "gl_driver.h"
#include "gl_probe.h"
#include "gl_texture.h"
#include "memory_interface.h"
#include "ps_translate.h"
#include "vertex_program.h"

#include <stdio.h>
#include <string.h>

namespace {

// The bind functions compare against these to skip redundant GL calls. Record and GL name are kept
// apart because a clone is a different record with the same name. A handle of 0 makes the next
// bind of a non-zero name issue its GL calls again.
GlVertexProgram *s_currentVertex;
u32 s_currentVertexHandle;
GlPixelProgram *s_currentPixel;
u32 s_currentPixelHandle;

// Copies length bytes and adds the terminator itself, so the source need not be terminated. The
// result comes from gl_context->heap and must go back there; null means the allocation failed.
char *heapCopy(const char *text, u32 length)
{
    char *out = (char *)gl_context->heap->Alloc(length + 1);
    if (!out)
        return nullptr;
    memcpy(out, text, length);
    out[length] = 0;
    return out;
}

// The zero fill matters: the creators leave cloneSource and programObject unset, and the release
// functions read zero there as "not a clone" and "not linked". Records come from
// gl_context->memory, not from the heap used for texts.
template <class T>
T *newRecord()
{
    T *r = (T *)gl_context->memory->Alloc(sizeof(T));
    if (r)
        memset(r, 0, sizeof(T));
    return r;
}

// Compiles one GLSL shader object; 0 on failure with the log handed out.
GLhandleARB compileGlsl(GLenum type, const char *text, char **errorText)
{
    GLhandleARB object = glCreateShaderObjectARB(type);
    const GLcharARB *source = text;
    const GLint length = (GLint)strlen(text);
    glShaderSourceARB(object, 1, &source, &length);
    glCompileShaderARB(object);
    GLint status = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    // On failure the log passes to the caller, who must free it to gl_context->heap; it may be
    // null if the GL gave no text. Without an errorText it is freed here.
    if (!status) {
        char *log = gl_GetInfoLog(object);
        if (errorText)
            *errorText = log;
        else if (log)
            gl_context->heap->Free(log);
        glDeleteObjectARB(object);
        return 0;
    }
    if (char *log = gl_GetInfoLog(object))
        gl_context->heap->Free(log);
    return object;
}

// Creation, binding and disabling all take the target from here, so a program is disabled on the
// same target it was bound to as long as the driver's pixel language does not change in between.
u32 pixelTarget(void)
{
    return gl_renderDriver.pixelLanguage == PROGRAM_ATI_TEXT ? GL_TEXT_FRAGMENT_SHADER_ATI : GL_FRAGMENT_PROGRAM_ARB;
}

// Loads ARB program text into a new name of the target; 0 on failure.
GLuint loadArb(GLenum target, const char *text)
{
    // Drains errors left by earlier GL calls, so that the GL_INVALID_OPERATION tested below can be
    // put down to this load.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenProgramsARB(1, &name);
    glBindProgramARB(target, name);
    glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, (GLsizei)strlen(text), text);
    // A rejected text keeps its name, marked with the top bit: name 5 comes back as 0x80000005.
    // The caller masks the bit off with 0x7fffffff to delete the name.
    if (glGetError() == GL_INVALID_OPERATION)
        return name | 0x80000000u; // caller reads the error, then deletes
    return name;
}

// Walks the table up to the entry with a null source. Vectors fill consecutive registers: reg 4
// with count 3 writes 4, 5 and 6 from floats 0, 4 and 8 of the source. Entries of other types than
// vectors and float are skipped. Environment parameters are shared by all programs of the target,
// so another program's upload can overwrite them.
void uploadArb(GLenum target, const ProgramBinding *b)
{
    for (; b && b->source; b++) {
        if (b->reg < 0)
            continue;
        const float *v = (const float *)b->source;
        if (b->type == BINDING_VECTORS)
            for (u32 i = 0; i < b->count; i++)
                glProgramEnvParameter4fvARB(target, (GLuint)b->reg + i, v + 4 * i);
        else if (b->type == BINDING_FLOAT)
            glProgramEnvParameter4fARB(target, (GLuint)b->reg, v[0], 0.0f, 0.0f, 0.0f);
    }
}

// ATI fragment shaders have eight constants, 0 to 7, so vectors are cut off at the last one: reg 6
// with count 4 uploads two vectors, to 6 and 7.
void uploadAti(const ProgramBinding *b)
{
    for (; b && b->source; b++) {
        if (b->reg < 0 || b->reg > 7)
            continue;
        const float *v = (const float *)b->source;
        if (b->type == BINDING_VECTORS) {
            for (u32 i = 0; i < b->count && b->reg + (i32)i <= 7; i++)
                glSetFragmentShaderConstantATI(GL_CON_0_ATI + (GLuint)b->reg + i, v + 4 * i);
        } else if (b->type == BINDING_FLOAT) {
            // The ATI call reads four floats, so a single float is widened here instead of letting
            // the GL read past the source.
            const float one[4] = {v[0], 0.0f, 0.0f, 0.0f};
            glSetFragmentShaderConstantATI(GL_CON_0_ATI + (GLuint)b->reg, one);
        }
    }
}

// Writes to the program object in use, so the vertex stage must have bound it first. The location
// is the driver word that locateUniforms stored, or that a clone took over.
void uploadGlsl(const ProgramBinding *b)
{
    for (; b && b->source; b++) {
        const GLint location = (GLint)b->driverWord;
        // A name the linker did not find has location -1, kept as 0xffffffff in the unsigned
        // driver word; the cast above makes it negative again and the entry is skipped.
        if (b->reg < 0 || location < 0)
            continue;
        const float *v = (const float *)b->source;
        if (b->type == BINDING_VECTORS) {
            // The render state keeps a matrix's rows (as four dp4 lines
            // read them); GLSL's M * v wants them so, transposed on upload.
            if (b->count == 4)
                glUniformMatrix4fvARB(location, 1, GL_TRUE, v);
            else
                glUniform4fvARB(location, (GLsizei)b->count, v);
        } else if (b->type == BINDING_FLOAT) {
            glUniform1fARB(location, v[0]);
        } else {
            glUniform1iARB(location, *(const GLint *)b->source);
        }
    }
}

// A GLSL program object covers both stages, so leaving it here drops its pixel half too. That is
// why disablePixel does nothing for the GLSL kind.
void leaveVertexStage(GlVertexProgram *vp)
{
    if (!vp)
        return;
    if (vp->kind == GL_PROGRAM_GLSL)
        glUseProgramObjectARB(0);
    else
        glDisable(GL_VERTEX_PROGRAM_ARB);
}

void disablePixel(GlPixelProgram *pp)
{
    if (!pp)
        return;
    if (pp->kind == GL_PROGRAM_ARB) {
        glDisable(pixelTarget());
    } else if (pp->kind == GL_PROGRAM_ATI) {
        glBindFragmentShaderATI(0);
        glDisable(GL_FRAGMENT_SHADER_ATI);
    }
}

// Makes the context current and deletes an ARB program's name; false for
// the other kinds (nothing deleted).
bool deleteArbProgram(i32 kind, u32 handle)
{
    gl_MakeCurrent();
    if (kind != GL_PROGRAM_ARB)
        return false;
    GLuint name = handle;
    glDeleteProgramsARB(1, &name);
    return true;
}

// A driver word is valid only for the program object it was looked up in. An entry without a name
// gets -1, which uploadGlsl skips.
void locateUniforms(GLhandleARB program, ProgramBinding *b)
{
    for (; b && b->source; b++)
        b->driverWord = b->name ? (u32)glGetUniformLocationARB(program, b->name) : (u32)-1;
}

// Copies the source table's driver words into the clone's, entry by entry.
void carryDriverWords(ProgramBinding *to, const ProgramBinding *from)
{
    // Entries are paired by position, not by name, so both tables must list their constants in the
    // same order. The walk stops at the shorter table's end.
    for (; to && to->source && from && from->source; to++, from++)
        to->driverWord = from->driverWord;
}

// The head both program creators share: makes the context current and
// compiles GLSL when the caller asks for kind 2 and the driver has it.
// 1: a GLSL object is in *handle; 0: go on with the assembly kinds;
// -1: nothing to make (no text, or the GLSL compile failed).
i32 beginProgram(GLenum shaderType, const char *text, i32 kind, char **errorText, u32 *handle)
{
    gl_MakeCurrent();
    if (!text)
        return -1;
    // Returning 0 for kind 2 without GLSL leaves the decision to the caller: the vertex creator
    // goes on to ARB programs, the pixel creator gives up.
    if (!gl_probe.glsl || kind != 2)
        return 0;
    *handle = (u32)compileGlsl(shaderType, text, errorText);
    return *handle ? 1 : -1;
}

} // namespace

char *gl_GetInfoLog(u32 object)
{
    GLint length = 0;
    glGetObjectParameterivARB((GLhandleARB)object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The reported length includes the terminator, so 1 means an empty log. A returned text
    // belongs to the caller, who frees it to gl_context->heap.
    if (length <= 1)
        return nullptr;
    char *log = (char *)gl_context->heap->Alloc((u32)length);
    if (!log)
        return nullptr;
    glGetInfoLogARB((GLhandleARB)object, length, nullptr, log);
    return log;
}

DriverProgram ORQ_CALL gl_CreateVertexProgram(const char *text, const ProgramBinding *bindings, u32 vertexFormat,
                                              char **errorText, i32 kind)
{
    i32 made = 0;
    u32 handle = 0;
    const i32 glsl = beginProgram(GL_VERTEX_SHADER_ARB, text, kind, errorText, &handle);
    if (glsl < 0)
        return nullptr;
    // A GLSL handle is still just a compiled shader object at this point; it can draw only after a
    // link has filled in programObject.
    if (glsl > 0) {
        made = GL_PROGRAM_GLSL;
    } else if (gl_probe.arbVertexProgram && (kind == 0 || kind == 2)) {
        GLuint name = loadArb(GL_VERTEX_PROGRAM_ARB, text);
        if (name & 0x80000000u) {
            name &= 0x7fffffffu;
            GLint position = -1;
            // Position and message belong to the GL's last program load, so both are read before
            // anything else is loaded.
            glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
            const char *message = (const char *)glGetString(GL_PROGRAM_ERROR_STRING_ARB);
            if (!message)
                message = "";
            if (errorText) {
                // The 32 extra bytes cover the longest possible prefix: an 11-character number
                // with its brackets, colon, newline and terminator takes 16.
                const u32 size = (u32)strlen(message) + 32;
                *errorText = (char *)gl_context->heap->Alloc(size);
                if (*errorText)
                    snprintf(*errorText, size, "(%d):%s\n", (int)position, message);
            }
            glDeleteProgramsARB(1, &name);
            return nullptr;
        }
        handle = name;
        made = GL_PROGRAM_ARB;
    } else {
        return nullptr;
    }
    GlVertexProgram *vp = newRecord<GlVertexProgram>();
    if (!vp)
        return nullptr;
    vp->kind = made;
    vp->handle = handle;
    vp->vertexFormat = vertexFormat;
    // The record keeps the caller's table instead of a copy, so the table must outlive the
    // program. The const is cast away because linking and cloning write driver words into it.
    vp->bindings = const_cast<ProgramBinding *>(bindings);
    return vp;
}

DriverProgram ORQ_CALL gl_CreatePixelProgram(const char *text, const ProgramBinding *bindings, char **errorText,
                                             i32 kind)
{
    i32 made = 0;
    u32 handle = 0;
    const i32 glsl = beginProgram(GL_FRAGMENT_SHADER_ARB, text, kind, errorText, &handle);
    if (glsl < 0)
        return nullptr;
    if (glsl > 0) {
        made = GL_PROGRAM_GLSL;
    } else if (kind != 0) {
        return nullptr;
    } else if (gl_probe.arbFragmentProgram) {
        GLuint name = loadArb(pixelTarget(), text);
        if (name & 0x80000000u) {
            name &= 0x7fffffffu;
            const char *message = (const char *)glGetString(GL_PROGRAM_ERROR_STRING_ARB);
            if (errorText && message)
                *errorText = heapCopy(message, (u32)strlen(message));
            glDeleteProgramsARB(1, &name);
            return nullptr;
        }
        handle = name;
        made = GL_PROGRAM_ARB;
    } else if (gl_probe.atiFragmentShader) {
        const GLuint name = glGenFragmentShadersATI(1);
        glBindFragmentShaderATI(name);
        glBeginFragmentShaderATI();
        // The translator issues its instructions through the ATI calls while the shader definition
        // is open, so it must run between Begin and End. End is called whatever the result, before
        // the outcome is examined.
        const i32 result = ps_Compile(text, gl_AtiCalls());
        glEndFragmentShaderATI();
        if (result != 0) {
            char messages[4096];
            u32 length = 0;
            for (i32 i = 0; i < ps_ErrorCount(); i++) {
                const char *m = ps_GetError(i);
                const u32 n = (u32)strlen(m);
                // Each message takes its length plus one newline; the first that would not fit
                // ends the collection. Messages of 10 and 20 characters leave length at 32. No
                // terminator is written here, since heapCopy adds it.
                if (length + n + 1 >= sizeof messages)
                    break;
                memcpy(messages + length, m, n);
                length += n;
                messages[length++] = '\n';
            }
            if (errorText)
                *errorText = heapCopy(messages, length);
            // The failed shader is unbound before it is deleted, so that it is not the current one
            // at that moment.
            glBindFragmentShaderATI(0);
            glDeleteFragmentShaderATI(name);
            return nullptr;
        }
        glBindFragmentShaderATI(0);
        handle = name;
        made = GL_PROGRAM_ATI;
    } else {
        return nullptr;
    }
    GlPixelProgram *pp = newRecord<GlPixelProgram>();
    if (!pp)
        return nullptr;
    pp->kind = made;
    pp->handle = handle;
    pp->bindings = const_cast<ProgramBinding *>(bindings);
    return pp;
}

void ORQ_CALL gl_ReleaseVertexProgram(DriverProgram program)
{
    GlVertexProgram *vp = (GlVertexProgram *)program;
    if (!vp)
        return;
    // A program that is current must leave the pipeline and the cached state first. Otherwise a
    // later bind would compare with a freed record, or take a reused GL name for one already
    // bound.
    if (s_currentVertex == vp) {
        leaveVertexStage(vp);
        s_currentVertex = nullptr;
        s_currentVertexHandle = 0;
    }
    // A clone owns only its record: the GL objects are its source's.
    if (!vp->cloneSource && !deleteArbProgram(vp->kind, vp->handle)) {
        // After a link the program object is tested first because handle still holds the old
        // shader object's value, which the link has already given up for deletion.
        if (vp->programObject) {
            glDeleteObjectARB((GLhandleARB)vp->programObject);
        } else if (vp->handle) {
            glDeleteObjectARB((GLhandleARB)vp->handle); // never linked: the shader object is still ours
        }
    }
    gl_context->memory->Free(vp);
}

void ORQ_CALL gl_ReleasePixelProgram(DriverProgram program)
{
    GlPixelProgram *pp = (GlPixelProgram *)program;
    if (!pp)
        return;
    if (s_currentPixel == pp) {
        disablePixel(pp);
        s_currentPixel = nullptr;
        s_currentPixelHandle = 0;
    }
    // ARB names are deleted inside deleteArbProgram, whose true result ends the condition, so the
    // call below sees ATI shaders only. A clone stops at the first test and keeps its source's
    // objects alive.
    if (!pp->cloneSource && !deleteArbProgram(pp->kind, pp->handle) && pp->kind == GL_PROGRAM_ATI && pp->handle)
        glDeleteFragmentShaderATI(pp->handle);
    gl_context->memory->Free(pp);
}

namespace {

// A new record copying every field of the given one, bound to the new
// table, whose entries take the source table's driver words (so GLSL
// uniform locations carry over; both tables list the same constants).
template <class T>
T *cloneRecord(DriverProgram program, const ProgramBinding *bindings)
{
    T *from = (T *)program;
    if (!from)
        return nullptr;
    T *r = newRecord<T>();
    if (!r)
        return nullptr;
    *r = *from;
    r->bindings = const_cast<ProgramBinding *>(bindings);
    r->cloneSource = from;
    carryDriverWords(r->bindings, from->bindings);
    return r;
}

} // namespace

DriverProgram ORQ_CALL gl_CloneVertexProgram(DriverProgram program, const ProgramBinding *bindings)
{
    return cloneRecord<GlVertexProgram>(program, bindings);
}

DriverProgram ORQ_CALL gl_ClonePixelProgram(DriverProgram program, const ProgramBinding *bindings)
{
    return cloneRecord<GlPixelProgram>(program, bindings);
}

// Returns 0 on success and -1 when the link fails. On failure only the new program object is
// deleted: the records keep their shader objects and programObject stays 0.
i32 gl_LinkGlslProgram(GlVertexProgram *vp, GlPixelProgram *pp)
{
    GLhandleARB program = glCreateProgramObjectARB();
    glAttachObjectARB(program, (GLhandleARB)vp->handle);
    const bool glslPixel = pp && pp->kind == GL_PROGRAM_GLSL;
    if (glslPixel)
        glAttachObjectARB(program, (GLhandleARB)pp->handle);
    // Attribute locations take effect at the next link, so the link after this block must follow
    // the two bind calls. Tangent and Binormal are then read from attributes 6 and 7.
    if (vp->vertexFormat & (FVF_TANGENT | FVF_BINORMAL)) {
        glLinkProgramARB(program);
        if (vp->vertexFormat & FVF_TANGENT)
            glBindAttribLocationARB(program, 6, "Tangent");
        if (vp->vertexFormat & FVF_BINORMAL)
            glBindAttribLocationARB(program, 7, "Binormal");
    }
    glLinkProgramARB(program);
    GLint status = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (char *log = gl_GetInfoLog((u32)program))
        gl_context->heap->Free(log);
    if (!status) {
        glDeleteObjectARB(program);
        return -1;
    }
    // From here on the vertex record owns the linked program, pixel half included; the pixel
    // record gets no program object of its own.
    vp->programObject = (u32)program;
    glUseProgramObjectARB(program);
    locateUniforms(program, vp->bindings);
    if (pp)
        locateUniforms(program, pp->bindings);
    glUseProgramObjectARB(0);
    // The two use calls above replaced whatever program was bound, so the cached name is dropped
    // and the next bind sets it again.
    s_currentVertexHandle = 0;
    // Deleting an attached shader object only marks it; the GL keeps it until the program object
    // goes. Releasing the vertex program later therefore frees the shaders as well.
    glDeleteObjectARB((GLhandleARB)vp->handle);
    if (glslPixel)
        glDeleteObjectARB((GLhandleARB)pp->handle);
    return 0;
}

i32 ORQ_CALL gl_LinkPrograms(DriverProgram vertexProgram, DriverProgram pixelProgram)
{
    gl_MakeCurrent();
    GlVertexProgram *vp = (GlVertexProgram *)vertexProgram;
    // A second link of the same record is refused because the first one gave up its shader
    // objects.
    if (!gl_probe.glsl || !vp || vp->kind != GL_PROGRAM_GLSL || vp->programObject)
        return -1;
    return gl_LinkGlslProgram(vp, (GlPixelProgram *)pixelProgram);
}

void gl_BindVertexProgram(GlVertexProgram *vp)
{
    if (!vp) {
        if (s_currentVertex)
            leaveVertexStage(s_currentVertex);
        s_currentVertex = nullptr;
        s_currentVertexHandle = 0;
        return;
    }
    // GLSL objects and ARB names are numbered separately and may coincide. If both were 3, the
    // comparison below would skip the bind, hence the reset to 0 when the kind changes.
    if (s_currentVertex && s_currentVertex->kind != vp->kind) {
        leaveVertexStage(s_currentVertex);
        s_currentVertexHandle = 0;
    }
    u32 handle;
    if (vp->kind == GL_PROGRAM_GLSL) {
        handle = vp->programObject;
        if (handle != s_currentVertexHandle)
            glUseProgramObjectARB((GLhandleARB)handle);
        // Constants are sent on each bind, even when the program itself is unchanged: the table
        // points at live values that may have moved on, and a clone with the same handle brings
        // another table.
        uploadGlsl(vp->bindings);
    } else {
        handle = vp->handle;
        if (handle != s_currentVertexHandle) {
            glEnable(GL_VERTEX_PROGRAM_ARB);
            glBindProgramARB(GL_VERTEX_PROGRAM_ARB, handle);
        }
        uploadArb(GL_VERTEX_PROGRAM_ARB, vp->bindings);
    }
    s_currentVertexHandle = handle;
    s_currentVertex = vp;
}

void gl_BindPixelProgram(GlPixelProgram *pp)
{
    if (!pp) {
        if (s_currentPixel) {
            disablePixel(s_currentPixel);
            s_currentPixelHandle = 0;
        }
        s_currentPixel = nullptr;
        return;
    }
    if (s_currentPixel && s_currentPixel->kind != pp->kind) {
        disablePixel(s_currentPixel);
        s_currentPixelHandle = 0;
    }
    // No bind is needed for GLSL, because the vertex stage has already put the shared program
    // object in use; only the pixel table's uniforms remain to be sent.
    if (pp->kind == GL_PROGRAM_GLSL) {
        uploadGlsl(pp->bindings);
    } else if (pp->kind == GL_PROGRAM_ARB) {
        if (pp->handle != s_currentPixelHandle) {
            glBindProgramARB(pixelTarget(), pp->handle);
            glEnable(pixelTarget());
        }
        uploadArb(pixelTarget(), pp->bindings);
    } else {
        if (pp->handle != s_currentPixelHandle) {
            glBindFragmentShaderATI(pp->handle);
            glEnable(GL_FRAGMENT_SHADER_ATI);
        }
        uploadAti(pp->bindings);
    }
    s_currentPixelHandle = pp->handle;
    s_currentPixel = pp;
}

void gl_BindPrograms(void *vertexProgram, void *pixelProgram)
{
    // The vertex program must come first: it makes the GLSL program object current, and the pixel
    // upload writes its uniforms into that object.
    gl_BindVertexProgram((GlVertexProgram *)vertexProgram);
    gl_BindPixelProgram((GlPixelProgram *)pixelProgram);
}

void gl_UnbindPrograms(void)
{
    if (s_currentVertex)
        leaveVertexStage(s_currentVertex);
    s_currentVertex = nullptr;
    s_currentVertexHandle = 0;
    if (s_currentPixel)
        disablePixel(s_currentPixel);
    s_currentPixel = nullptr;
    s_currentPixelHandle = 0;
}

// The ATI entry points the translator calls, from the extension loader.
const PsAtiCalls *gl_AtiCalls(void)
{
    // One static table, filled again on each call, so the returned pointer stays valid and must
    // not be freed. The wrappers look up the loader's entry points when they are called, not when
    // the table is filled.
    static PsAtiCalls calls;
    calls.setConstant = [](u32 dst, const float *v) { glSetFragmentShaderConstantATI(dst, v); };
    calls.sampleMap = [](u32 dst, u32 src, u32 swizzle) { glSampleMapATI(dst, src, swizzle); };
    calls.passTexCoord = [](u32 dst, u32 src, u32 swizzle) { glPassTexCoordATI(dst, src, swizzle); };
    calls.colorOp1 = [](u32 op, u32 dst, u32 mask, u32 mod, u32 a1, u32 r1, u32 m1) {
        glColorFragmentOp1ATI(op, dst, mask, mod, a1, r1, m1);
    };
    calls.colorOp2 = [](u32 op, u32 dst, u32 mask, u32 mod, u32 a1, u32 r1, u32 m1, u32 a2, u32 r2, u32 m2) {
        glColorFragmentOp2ATI(op, dst, mask, mod, a1, r1, m1, a2, r2, m2);
    };
    calls.colorOp3 = [](u32 op, u32 dst, u32 mask, u32 mod, u32 a1, u32 r1, u32 m1, u32 a2, u32 r2, u32 m2, u32 a3,
                        u32 r3,
                        u32 m3) { glColorFragmentOp3ATI(op, dst, mask, mod, a1, r1, m1, a2, r2, m2, a3, r3, m3); };
    calls.alphaOp1 = [](u32 op, u32 dst, u32 mod, u32 a1, u32 r1, u32 m1) {
        glAlphaFragmentOp1ATI(op, dst, mod, a1, r1, m1);
    };
    calls.alphaOp2 = [](u32 op, u32 dst, u32 mod, u32 a1, u32 r1, u32 m1, u32 a2, u32 r2, u32 m2) {
        glAlphaFragmentOp2ATI(op, dst, mod, a1, r1, m1, a2, r2, m2);
    };
    calls.alphaOp3 = [](u32 op, u32 dst, u32 mod, u32 a1, u32 r1, u32 m1, u32 a2, u32 r2, u32 m2, u32 a3, u32 r3,
                        u32 m3) { glAlphaFragmentOp3ATI(op, dst, mod, a1, r1, m1, a2, r2, m2, a3, r3, m3); };
    return &calls;
}

namespace {

// The binding tables of the projector pair.
ProgramBinding s_projectorVertexTable[2];
// One entry more than is used in each table: the zeroed last one has a null source, which ends the
// upload and location walks. The tables are static because the program records keep pointing at
// them.
ProgramBinding s_projectorPixelTable[3];
// Binding sources are addresses, so the sampler's texture unit needs a variable that lives as long
// as the table.
const i32 kShadowUnit = 0;

// The position-invariant option makes the GL compute the same position as the fixed-function
// transform, so the program needs no instruction of its own.
const char kDepthVertex[] = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nEND\n";
// The fragment's window depth into all four components of the colour.
const char kDepthPixel[] = "!!ARBfp1.0\nMOV result.color, fragment.position.z;\nEND\n";
// gl_ModelViewMatrix takes the vertex to view space, where the view-to-light matrix starts. The
// result is passed on undivided, and the pixel shader divides by q per fragment.
const char kProjectorVertex[] = "uniform mat4 mtxViewToLightProj;\n"
                                "varying vec4 projCoord;\n"
                                "void main()\n"
                                "{\n"
                                "    gl_Position = ftransform();\n"
                                "    projCoord = mtxViewToLightProj * (gl_ModelViewMatrix * gl_Vertex);\n"
                                "}\n";
// Four depth comparisons around the texel, blended by the position's
// fractions within it.
const char kProjectorPixel[] = "uniform sampler2D shadowMap;\n"
                               "uniform vec4 bias;\n"
                               "varying vec4 projCoord;\n"
                               "void main()\n"
                               "{\n"
                               "    vec3 p = (projCoord.xyz / projCoord.q + 1.0) * 0.5;\n"
                               "    float z = p.z + 0.0001;\n"
                               "    float t = bias.z;\n"
                               "    vec2 f = fract(p.xy / t);\n"
                               "    float s00 = texture2D(shadowMap, p.xy).z < z ? 1.0 : 0.0;\n"
                               "    float s10 = texture2D(shadowMap, p.xy + vec2(t, 0.0)).z < z ? 1.0 : 0.0;\n"
                               "    float s01 = texture2D(shadowMap, p.xy + vec2(0.0, t)).z < z ? 1.0 : 0.0;\n"
                               "    float s11 = texture2D(shadowMap, p.xy + vec2(t, t)).z < z ? 1.0 : 0.0;\n"
                               "    float r = mix(mix(s00, s10, f.x), mix(s01, s11, f.x), f.y) + 0.1;\n"
                               "    gl_FragColor = vec4(r, r, r, 1.0);\n"
                               "}\n";

} // namespace

i32 gl_BuildShadowPrograms(GlVertexProgram *vertexPair[2], GlPixelProgram *pixelPair[2])
{
    const RenderState *rs = gl_render;
    memset(s_projectorVertexTable, 0, sizeof s_projectorVertexTable);
    memset(s_projectorPixelTable, 0, sizeof s_projectorPixelTable);
    // The table holds the matrix's address, not its values, so each bind sends the current matrix.
    // A count of 4 vectors is what makes uploadGlsl treat it as a matrix.
    s_projectorVertexTable[0] = {
        0, rs ? rs->matrices[MATRIX_VIEW_TO_LIGHT_PROJ] : nullptr, 4, BINDING_VECTORS, "mtxViewToLightProj", 0};
    // The four projector floats are consecutive in the render state.
    s_projectorPixelTable[0] = {0, rs ? &rs->projectorBias : nullptr, 1, BINDING_VECTORS, "bias", 0};
    // BINDING_INT leads uploadGlsl to its integer call, which a sampler uniform requires.
    s_projectorPixelTable[1] = {1, &kShadowUnit, 1, BINDING_INT, "shadowMap", 0};
    vertexPair[0] = (GlVertexProgram *)gl_CreateVertexProgram(kDepthVertex, nullptr, 0, nullptr, 0);
    pixelPair[0] = (GlPixelProgram *)gl_CreatePixelProgram(kDepthPixel, nullptr, nullptr, 0);
    vertexPair[1] = (GlVertexProgram *)gl_CreateVertexProgram(kProjectorVertex, s_projectorVertexTable, 0, nullptr, 2);
    pixelPair[1] = (GlPixelProgram *)gl_CreatePixelProgram(kProjectorPixel, s_projectorPixelTable, nullptr, 2);
    // The kind is checked as well as the pointer, because a kind 2 request can yield an ARB
    // program when GLSL is absent, and that cannot be linked.
    if (!vertexPair[1] || vertexPair[1]->kind != GL_PROGRAM_GLSL)
        return -1;
    return gl_LinkGlslProgram(vertexPair[1], pixelPair[1]);
}

void *gl_depthPrograms[2];
void *gl_projectorPrograms[2];

i32 gl_BuildShadowMapPrograms(void)
{
    // The previous programs go first, since their slots are overwritten below and they share the
    // static binding tables. On the first call the slots are null and the release does nothing.
    gl_ReleaseShadowMapPrograms();
    GlVertexProgram *vertexPair[2];
    GlPixelProgram *pixelPair[2];
    i32 result = gl_BuildShadowPrograms(vertexPair, pixelPair);
    // The records are stored even when the result is a failure, so that the next release can free
    // whatever was made.
    gl_depthPrograms[0] = vertexPair[0];
    gl_depthPrograms[1] = pixelPair[0];
    gl_projectorPrograms[0] = vertexPair[1];
    gl_projectorPrograms[1] = pixelPair[1];
    return result;
}

void gl_ReleaseShadowMapPrograms(void)
{
    void **pairs[2] = {gl_depthPrograms, gl_projectorPrograms};
    for (void **pair : pairs) {
        gl_ReleaseVertexProgram(pair[0]);
        gl_ReleasePixelProgram(pair[1]);
        // Clearing the slots lets the release run twice in a row, as a rebuild after a release
        // does.
        pair[0] = nullptr;
        pair[1] = nullptr;
    }
}

// Test export: the shadow-map programs the probe built ([0] depth, [1]
// projector, vertex then pixel), null when the technique needs none.
ORQ_EXPORT void ORQ_CALL orqgl_ShadowPrograms(void *out[4])
{
    // The pointers remain owned by the slots; a rebuild or release of the shadow programs leaves
    // the caller's copies dangling.
    out[0] = gl_depthPrograms[0];
    out[1] = gl_depthPrograms[1];
    out[2] = gl_projectorPrograms[0];
    out[3] = gl_projectorPrograms[1];
}

// Test export: binds a program pair as a material would (null: fixed function).
ORQ_EXPORT void ORQ_CALL orqgl_BindPrograms(void *vertexProgram, void *pixelProgram)
{
    gl_BindPrograms(vertexProgram, pixelProgram);
}
