// Scene pieces the scene, GL and benchmark tests build alike: the active
// camera at the origin looking down -z, and a lit sphere with one material.
#ifndef ORQ_TEST_SCENE_H
#define ORQ_TEST_SCENE_H

#include "scene.h"

// A camera object and its node, made the scene's active camera; the
// camera's matrix (identity) is used as it stands.
SceneNode *tst_AddCamera(Scene *scene, i32 fieldOfView);
// A finished lit sphere (its driver buffer made when a renderer is in) of the radius at z, its one material smooth,
// white and opaque (textured with one stage when textured); its node.
SceneNode *tst_AddSphere(Scene *scene, float radius, float z, u32 rings, u32 segments, bool textured);

// One frame of the scene through the installed renderer: reset, scene
// open, background, scene transform, sort and the frame's passes.
void tst_DrawFrame(Scene *scene);

#endif
