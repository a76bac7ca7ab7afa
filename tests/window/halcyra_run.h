// Helpers of the program tests: halcyra.exe started beside the test and
// waited for, host programs run from inside Wine, and screenshots of the
// test display loaded through the engine's codecs.
#ifndef ORQ_TEST_HALCYRA_RUN_H
#define ORQ_TEST_HALCYRA_RUN_H

#include <string>
#include <string.h>
#include <windows.h>

#include "image.h"

extern const char *kClass; // the main window's class
extern const char *kTitle; // and title

// halcyra.exe beside this test program.
std::string programPath();

struct Running {
    PROCESS_INFORMATION pi;
    HWND window;
};

// Starts the program (in the folder given, else in this test's) and waits
// for its main window.
bool start(Running *run, const char *arguments, const char *folder = nullptr);
// Starts the program without waiting for its window.
bool launch(Running *run, const char *arguments, const char *folder = nullptr);
// Waits for a message box of the program with this caption ("Warning",
// "Error", "Information"); its text into text. Null on time-out.
HWND waitBox(const Running *run, const char *caption, std::string *text, DWORD timeoutMs = 15000);
// Presses a box's button (IDOK, IDABORT, ...).
void pressBox(HWND box, int button);
// Waits for the program to end; returns its exit code, or -1 on time-out.
long finish(Running *run, DWORD timeoutMs);
// Runs a program of the host system and waits for it.
void runHost(std::string line);
// Starts the program in its own folder (where its media are), with the
// arguments given, and gives its window the input focus on the display.
bool startFocused(Running *run, const char *arguments = "");
// Ends the program with Alt+F4 on the display; its exit code as finish's.
long closeWithAltF4(Running *run);

// An image loaded through the engine's codecs, freed on scope exit.
struct Loaded : Image {
    Loaded() { memset(static_cast<Image *>(this), 0, sizeof(Image)); }
    ~Loaded() { img_Free(this, -1); }
    const u8 *at(u32 x, u32 y) const { return pixels + (size_t)y * bytesPerRow + (size_t)x * (u32)bitsPerPixel / 8; }
};

struct Colour {
    double c[3];
};

// Mean colour of a block of the screenshot.
Colour screenMean(const Loaded &shot, int x0, int y0, int n);
std::string folderOf(const std::string &path);
// Takes a screenshot of the root window through the host's import tool
// (written into the test's build folder, read back under `name`).
bool screenshot(Loaded *shot, const char *name);
double brightness(const Colour &c);

#endif
