// The skin record of a skinned mesh, as the renderer plug-ins read it in
// place: the bind pose, the vertex weights and the per-frame palette.
#ifndef ORQ_SKIN_H
#define ORQ_SKIN_H

#include "orq_types.h"

struct Mesh;
struct Scene;

// One vertex's influences: influenceCount bones with their weights.
struct SkinVertex {
    u32 influenceCount; // at most maxInfluences
    u16 *boneNumbers;   // maxInfluences entries
    float *weights;     // maxInfluences entries
};

struct alignas(16) Skin {
    float boundsMin[4], boundsMax[4]; // the skin's box in the node's frame
    u16 mode;                         // 0 deformed by the engine, 2 by a skinning vertex program
    u16 vertexCount;
    u16 boneCount;
    u16 maxInfluences;
    SkinVertex *vertices;
    u16 *boneNodes;
    void **bones;
    float (*restPositions)[4];
    float (*restNormals)[4];
    float (*bindMatrices)[16];
    float (*inverseBind)[16];
    float (*palette)[16];
    void *bindings;
    void *program;
    float (*paletteRows)[12];
    u32 programLights; // lights the skinning program handles; 0 when it states none
};

#if ORQ_TARGET_I686
ORQ_CHECK_OFFSET(Skin, mode, 32);
ORQ_CHECK_OFFSET(Skin, vertices, 40);
ORQ_CHECK_OFFSET(Skin, programLights, 84);
#endif

// One frame of a morph key block: the weight of each target.
struct KeyFrame {
    float *weights; // targetCount floats
    u32 stamp;      // kept as read; the engine does not interpret it
};

// Morph data read from scene files: per-frame target weights and the target
// vertex arrays. The engine keeps it, tests for its presence and frees it.
struct KeyBlock {
    u32 frameCount;
    u32 vertexCount; // entries of each target array
    u32 targetCount;
    KeyFrame *frames;     // frameCount entries
    float (**targets)[4]; // targetCount arrays of vertexCount positions, 16-byte aligned
    u32 *scratch;         // targetCount words, carried untouched
};

// A skin for V vertices, B bones and at most W bones a vertex: one zero-
// filled aligned block holding the header and every array but the rest
// arrays, which are a second block. Null when either cannot be had.
Skin *skin_Create(u32 vertexCount, u32 boneCount, u32 maxInfluences);
// Inverse bind matrices, rest positions and normals from the mesh, the
// bounds from its box; the mesh's skin becomes this one.
void skin_Bind(Skin *skin, Mesh *mesh);
// A copy of the header with a null bone table of its own; every other
// array stays shared with the source. Null for null or without memory.
Skin *skin_Clone(const Skin *skin);
// Frees a skin made by skin_Create with its rest arrays and releases its
// vertex program through the resource cache (at the last reference).
void skin_Free(void *skin);
// The per-frame skin pass over the visible nodes of the scene.
void scene_UpdateSkins(Scene *scene);
// Software deformation: the weighted bone palette applied to the rest
// positions (and normals when outNormals is given); inverseModel brings
// the bones into the mesh's frame. Nothing is renormalised.
void skin_Deform(Skin *skin, float (*outPositions)[4], float (*outNormals)[4], const float *inverseModel);

// A key block of F frames, N vertices a target and C targets; the target
// arrays themselves are left for the reader. Null without memory.
KeyBlock *keys_Create(u32 frameCount, u32 vertexCount, u32 targetCount);
void keys_Free(KeyBlock *keys);

#endif
