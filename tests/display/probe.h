// Platform helpers of the display tests: whether a library is loaded, the
// current folder and the library search path, and a sweeper that answers
// every message box the process shows (the native build shows none).
#ifndef DISPLAY_TEST_PROBE_H
#define DISPLAY_TEST_PROBE_H

#include <string>

// True while the library at this full path is loaded in the process.
bool probe_IsLoaded(const char *path);
// The current folder; setting it returns false on failure.
std::string probe_CurrentDirectory();
bool probe_SetCurrentDirectory(const char *path);
// Puts a folder first on the system's library search path.
void probe_PrependSearchPath(const char *folder);
// The separator of the platform's paths.
char probe_Separator();

// Answers every message box of this process (warnings with OK, errors with
// Ignore) while it lives; counts the boxes it answered.
class BoxSweeper {
public:
    BoxSweeper();
    ~BoxSweeper();
    BoxSweeper(const BoxSweeper &) = delete;
    BoxSweeper &operator=(const BoxSweeper &) = delete;
    int Answered() const;

private:
    struct Impl;
    Impl *impl_;
};

#endif
