// Replacing a file by another in one step (the presets' save).
#include "location_preset.h"

#include <windows.h>

bool file_Replace(const char *src, const char *dst)
{
    return MoveFileExA(src, dst, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
