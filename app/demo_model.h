// The program's model from a scene file: a skinned tube read from
// media/model.tlh, cloned twice; the left clone bends under its bones every
// moment, the right one stands straight.
#ifndef HALCYRA_DEMO_MODEL_H
#define HALCYRA_DEMO_MODEL_H

#include "orq_types.h"

struct Scene;

// Reads the model and places its clones in the scene; nothing when the
// file cannot be read.
void modelDemo_Load(Scene *scene);
// After the frame's scene transform: hands the deformed tube to the
// renderer, then bends the left clone's bones for the next frame by the
// clock.
void modelDemo_Frame(u32 frame);
// Forgets the nodes (the scene frees them with itself).
void modelDemo_Release(void);

// Where the clones stand: x of each tube's foot, their depth and foot height.
#define MODEL_LEFT_X -4.4f
#define MODEL_RIGHT_X 4.4f
#define MODEL_Z -8.0f
#define MODEL_FOOT_Y -1.5f

#endif
