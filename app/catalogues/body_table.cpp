// The body table and the look-ups by index and name.
#include "bodies.h"

#include "orq_string.h"

#include <string.h>

static BodyTable s_bodies;

BodyTable *bodies_Table(void) { return &s_bodies; }

bool bodies_IsIndex(i32 i) { return i >= 0 && i < s_bodies.bodyCount && s_bodies.bodies[i]; }

i32 app_FindBodyIndex(const char *text)
{
    for (i32 i = 0; i < s_bodies.bodyCount; ++i) {
        const Body *b = s_bodies.bodies[i];
        if (!b)
            continue;
        // A body name fills up to all 32 bytes without a terminator.
        char name[sizeof b->name + 1];
        memcpy(name, b->name, sizeof b->name);
        name[sizeof b->name] = 0;
        if (!str_ICompare(name, text))
            return i;
    }
    return 0;
}
