// The skin record of a skinned mesh, as the renderer plug-ins read it in
// place: the bind pose, the vertex weights and the per-frame palette.
#ifndef ORQ_SKIN_H
#define ORQ_SKIN_H

#include "orq_types.h"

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

#endif
