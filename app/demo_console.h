// halcyra.exe's drop-down console until the application object holds it:
// made once the scene is loaded, with the font sheet of media/console.*,
// updated and drawn every frame, released before the render system.
#ifndef HALCYRA_DEMO_CONSOLE_H
#define HALCYRA_DEMO_CONSOLE_H

#include "orq_types.h"

struct Scene;

// Asks for the console: it is made on the next frame (then it takes the
// log and the loaders' reports) with its font and system commands.
void consoleDemo_Load(Scene *scene);
// The frame's slide, keys and drawing; call between the scene transform
// and the sort, so that the background joins this frame's polygons.
void consoleDemo_Frame(u32 frame);
// Gives the hooks back and frees the console and its font.
void consoleDemo_Release(void);

#endif
