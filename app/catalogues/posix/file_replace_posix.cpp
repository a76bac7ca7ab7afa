// Replacing a file by another in one step (the presets' save).
#include "location_preset.h"

#include <stdio.h>

bool file_Replace(const char *src, const char *dst) { return rename(src, dst) == 0; }
