// Key names for the native build: no system names, so the engine's table
// and the last typed character answer.
#include "input.h"

u32 inp_SystemKeyName(u32, char *buffer, u32 size)
{
    if (size)
        buffer[0] = 0;
    return 0;
}
