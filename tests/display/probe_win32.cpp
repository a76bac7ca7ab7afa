// Windows build: the loader's module list, the current folder, PATH, and a
// thread that answers the message boxes of this process.
#include "probe.h"

#include <windows.h>

#include <atomic>
#include <string.h>
#include <thread>

// Asks the system about loaded modules, the current folder and PATH, and runs a background thread
// that dismisses dialogs of its own process. The thread lives from the BoxSweeper constructor to
// its destructor and passes each top-level window to AnswerBox. Each pass counts its clicks in a
// local Sweep and adds them to the shared atomic total, which Answered reads from the owner's
// thread.
bool probe_IsLoaded(const char *path) { return GetModuleHandleA(path) != nullptr; }

std::string probe_CurrentDirectory()
{
    char buffer[MAX_PATH + 1] = "";
    GetCurrentDirectoryA(MAX_PATH, buffer);
    return buffer;
}

bool probe_SetCurrentDirectory(const char *path) { return SetCurrentDirectoryA(path) != 0; }

void probe_PrependSearchPath(const char *folder)
{
    char old[8192] = "";
    GetEnvironmentVariableA("PATH", old, sizeof old);
    std::string value = std::string(folder) + ";" + old;
    SetEnvironmentVariableA("PATH", value.c_str());
}

char probe_Separator() { return '\\'; }

namespace {

struct Sweep {
    DWORD processId;
    int answered;
};

BOOL CALLBACK AnswerBox(HWND window, LPARAM param)
{
    Sweep *sweep = reinterpret_cast<Sweep *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    // Returning TRUE keeps the enumeration going; "#32770" is the system's dialog window class.
    if (pid != sweep->processId || strcmp(name, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    // Ignore on the error box (Abort would end the process), OK otherwise.
    const int button = GetDlgItem(window, IDIGNORE) ? IDIGNORE : IDOK;
    // Posting does not wait for the box's thread, as sending would.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(window, button));
    sweep->answered++;
    return TRUE;
}

} // namespace

struct BoxSweeper::Impl {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
};

BoxSweeper::BoxSweeper() : impl_(new Impl)
{
    impl_->thread = std::thread([this]() {
        while (!impl_->stop) {
            Sweep sweep = {GetCurrentProcessId(), 0};
            EnumWindows(AnswerBox, reinterpret_cast<LPARAM>(&sweep));
            impl_->answered += sweep.answered;
            // The longer pause gives an answered box time to close before the next pass could
            // count it again.
            Sleep(sweep.answered ? 50 : 5);
        }
    });
}

BoxSweeper::~BoxSweeper()
{
    // Stop before join, or join would not return; delete last, since the thread reads impl_.
    impl_->stop = true;
    impl_->thread.join();
    delete impl_;
}

int BoxSweeper::Answered() const { return impl_->answered; }
