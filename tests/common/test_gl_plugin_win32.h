// The OpenGL renderer plug-in loaded as the program loads it, for tests that
// drive it (Windows build only).
#ifndef ORQ_TEST_GL_PLUGIN_WIN32_H
#define ORQ_TEST_GL_PLUGIN_WIN32_H

#include "render_driver.h"

// Starts the render system and loads the plug-in of renderer choice 2 from
// the program's folder (filling the description when given); null on
// failure, with the test failed.
RenderDriver *tst_LoadGlPlugin(DriverDescription *description = nullptr);
// Stops the render system and unloads the plug-in with its display half.
void tst_UnloadGlPlugin(void);

#endif
