// A plain visible top-level window for tests that open a renderer or
// display driver on a real window (Windows build only).
#ifndef ORQ_TEST_WINDOW_WIN32_H
#define ORQ_TEST_WINDOW_WIN32_H

#include <windows.h>

// Creates a WS_OVERLAPPEDWINDOW window at (0, 0) whose client area is
// width x height, with a CS_OWNDC class of the given name; null on failure.
HWND tst_MakeWindow(const char *className, const char *title, int width, int height);

#endif
