// Storage of the sky-brightness record and the Sun's and Moon's directions.
#include "sky_record.h"

Plan404SkyRecord g_skyBrightness;
f64 g_sunDirection[3];
f64 g_moonDirection[3];
