// The sky-brightness record shared with plan404 and the Sun's and the
// Moon's directions in the sky frame. The sky page prepares them after each
// recomputation of the sky; the star limit evaluates the record at the zenith.
#ifndef HALCYRA_SKY_RECORD_H
#define HALCYRA_SKY_RECORD_H

#include "orq_types.h"
#include "plan404.h"

extern Plan404SkyRecord g_skyBrightness;
extern f64 g_sunDirection[3];  // unit vector, sky frame
extern f64 g_moonDirection[3]; // unit vector, sky frame

#endif
