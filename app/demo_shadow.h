// The shell scene's moon: a small grey sphere between the sun and the
// Earth whose stencil shadow volume darkens the Earth's lit side.
#ifndef HALCYRA_DEMO_SHADOW_H
#define HALCYRA_DEMO_SHADOW_H

#include "orq_types.h"

struct Scene;

// Where the moon sits (world units; the Earth is the unit sphere at z = -3,
// the sun the point light at (-6, 2, 0)): just off the Earth's sub-solar
// point, towards the sun.
#define SHADOW_DEMO_MOON_X -1.371f
#define SHADOW_DEMO_MOON_Y 0.457f
#define SHADOW_DEMO_MOON_Z -2.314f
#define SHADOW_DEMO_MOON_RADIUS 0.2f

// Adds the moon to the scene, makes the scene's light cast shadows and the
// Earth receive them; nothing when the renderer has no stencil buffer.
// The scene owns the moon's mesh and releases it with its caster.
void shadowDemo_Load(Scene *scene);

#endif
