// The renderer slots that vertex and fragment programs fill in. In this
// first form they draw nothing: programs cannot be created (each creation
// reports failure), releases do nothing.
#include "gl_driver.h"
#include "gl_texture.h"

DriverProgram ORQ_CALL gl_CreateVertexProgram(const char *, const ProgramBinding *, u32, char **, i32)
{
    return nullptr;
}

void ORQ_CALL gl_ReleaseVertexProgram(DriverProgram) {}

DriverProgram ORQ_CALL gl_CreatePixelProgram(const char *, const ProgramBinding *, char **, i32) { return nullptr; }

void ORQ_CALL gl_ReleasePixelProgram(DriverProgram) {}

DriverProgram ORQ_CALL gl_CloneVertexProgram(DriverProgram, const ProgramBinding *) { return nullptr; }

DriverProgram ORQ_CALL gl_ClonePixelProgram(DriverProgram, const ProgramBinding *) { return nullptr; }

i32 ORQ_CALL gl_LinkPrograms(DriverProgram, DriverProgram) { return 0; }

// No program can be created yet, so there is never a pair to make current:
// both stages stay at fixed function, and the shadow-map pairs are empty.
void *gl_depthPrograms[2];
void *gl_projectorPrograms[2];

void gl_BindPrograms(void *, void *) { gl_UnbindPrograms(); }
