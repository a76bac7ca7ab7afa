// Placeholder for the scene ray cast (see maths_standins.h) until the scene
// transform module exists: it tests no geometry at all, whatever scene is
// passed, so it always answers 1 (nothing between the two points) and leaves
// the outputs untouched.
#include "maths_standins.h"

i32 scene_RayCast(Scene *, const float *, const float *, u32, SceneNode **, Polygon **, float *) {
    return 1;
}
