// The OpenGL renderer plug-in loaded as the program loads it, for tests that
// drive it (Windows build only).
#ifndef ORQ_TEST_GL_PLUGIN_WIN32_H
#define ORQ_TEST_GL_PLUGIN_WIN32_H

#include "display.h"
#include "render_driver.h"

// Starts the render system and loads the plug-in of renderer choice 2 from
// the program's folder (filling the description when given); null on
// failure, with the test failed.
RenderDriver *tst_LoadGlPlugin(DriverDescription *description = nullptr);
// Opens the renderer with the options and its display half on the window
// in a 32-bit windowed mode (with depth and stencil buffers when asked);
// false (with the test failed) on any refusal.
bool tst_OpenGlDisplay(RenderDriver *driver, OrqWindow window, u32 options, bool depthStencil = false);
// The benchmarks' display: 1024 x 768 x 32 in the window kept as made,
// with a depth buffer and, when asked, a stencil buffer.
bool tst_OpenBenchDisplay(RenderDriver *driver, OrqWindow window, bool stencil);
// Releases the surfaces and closes the display half.
void tst_CloseGlDisplay(void);
// Stops the render system and unloads the plug-in with its display half.
void tst_UnloadGlPlugin(void);
// The end of a test on the plug-in: with an opened display, the cached
// resources released and the display closed; then the plug-in unloaded and
// the window (when made) destroyed.
void tst_EndGlTest(bool opened, OrqWindow window);

#endif
