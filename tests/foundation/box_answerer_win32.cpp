// Windows build: a helper thread finds the message box by process, dialog
// class and caption, records what it shows and answers it.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "box_answerer.h"

const bool BoxAnswerer::k_real = true;

namespace {

struct Search {
    DWORD processId;
    const char *caption;
    HWND found;
    bool list; // print every window of the process (diagnostics)
};

BOOL CALLBACK FindBox(HWND window, LPARAM param)
{
    Search *search = (Search *)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->processId)
        return TRUE;
    char name[64] = "", caption[256] = "";
    GetClassNameA(window, name, sizeof name);
    GetWindowTextA(window, caption, sizeof caption);
    if (search->list)
        fprintf(stderr, "  window class \"%s\" caption \"%s\" visible %d\n", name, caption,
                IsWindowVisible(window) ? 1 : 0);
    if (strcmp(name, "#32770") == 0 && strcmp(caption, search->caption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The box's text is its one static control that is not the icon.
BOOL CALLBACK FindText(HWND child, LPARAM param)
{
    std::string *text = (std::string *)param;
    char name[64] = "";
    GetClassNameA(child, name, sizeof name);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (_stricmp(name, "Static") == 0 && (style & SS_TYPEMASK) != SS_ICON) {
        char buffer[9000] = "";
        GetWindowTextA(child, buffer, sizeof buffer);
        if (buffer[0]) {
            *text = buffer;
            return FALSE;
        }
    }
    return TRUE;
}

} // namespace

struct BoxAnswerer::Impl {
    std::thread thread;
    std::atomic<bool> waiting{false}; // the code under test has returned
    std::atomic<bool> answered{false};
};

BoxAnswerer::BoxAnswerer(const char *caption, int button, unsigned long processId) : impl_(new Impl), button_(button)
{
    bool own = processId == 0;
    DWORD pid = own ? GetCurrentProcessId() : (DWORD)processId;
    std::string wanted = caption;
    impl_->thread = std::thread([this, own, pid, wanted]() {
        HWND box = nullptr;
        DWORD start = GetTickCount();
        for (;;) {
            if (!box) {
                Search search = {pid, wanted.c_str(), nullptr, false};
                EnumWindows(FindBox, (LPARAM)&search);
                box = search.found;
                if (box) {
                    EnumChildWindows(box, FindText, (LPARAM)&text);
                    for (int id = 1; id <= 5; id++)
                        hasButton[id] = GetDlgItem(box, id) != nullptr;
                }
            }
            if (box) {
                if (!IsWindow(box)) {
                    impl_->answered = true;
                    return;
                }
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), (LPARAM)GetDlgItem(box, button_));
            } else if (impl_->waiting) {
                return; // the code under test returned without showing the box
            }
            if (GetTickCount() - start > 60000) {
                // A box that cannot be found or answered ends the test program
                // rather than hanging the run.
                fprintf(stderr, "message box \"%s\" of process %lu not answered; its windows:\n", wanted.c_str(),
                        (unsigned long)pid);
                Search search = {pid, wanted.c_str(), nullptr, true};
                EnumWindows(FindBox, (LPARAM)&search);
                if (own)
                    ExitProcess(3);
                return;
            }
            Sleep(10);
        }
    });
}

BoxAnswerer::~BoxAnswerer()
{
    impl_->waiting = true;
    if (impl_->thread.joinable())
        impl_->thread.join();
    delete impl_;
}

bool BoxAnswerer::Wait()
{
    impl_->waiting = true;
    if (impl_->thread.joinable())
        impl_->thread.join();
    return impl_->answered;
}

int BoxAnswerer::Expected() const { return button_; }
