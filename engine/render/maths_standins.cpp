// Stand-in for the scene ray cast (see maths_standins.h): with no scene
// geometry to test yet, nothing lies between the two points.
#include "maths_standins.h"

i32 scene_RayCast(Scene *, const float *, const float *, u32, SceneNode **, Polygon **, float *) {
    return 1;
}
