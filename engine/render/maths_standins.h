// The scene ray cast that the lens-flare visibility test falls back on.
// Until the scene transform module exists, maths_standins.cpp gives it a
// body that reports a clear line of sight; delete the declaration and the
// body when the real module defines it.
#ifndef ORQ_MATHS_STANDINS_H
#define ORQ_MATHS_STANDINS_H

#include "orq_types.h"

struct Scene;
struct SceneNode;
struct Polygon;

// 0 when the segment from..to hits a mesh of the scene (null: the current
// scene), 1 when it hits nothing; the outputs may each be null.
i32 scene_RayCast(Scene *scene, const float from[4], const float to[4], u32 options, SceneNode **node,
                  Polygon **polygon, float point[4]);

#endif
