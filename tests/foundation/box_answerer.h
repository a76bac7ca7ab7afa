// Answers a message box that the code under test is about to show, so that
// no test ever waits for a user. In the Windows build a helper thread finds
// the box (a dialog of the given process with the given caption), notes its
// text and buttons and presses a button with the box's own WM_COMMAND. In
// the native build message boxes return OK at once and there is nothing to
// answer.
#ifndef FOUNDATION_BOX_ANSWERER_H
#define FOUNDATION_BOX_ANSWERER_H

#include <string>

class BoxAnswerer {
public:
    // Starts watching for a box captioned caption in process processId (0:
    // this process) and answers it with button (a SysBoxResult value).
    BoxAnswerer(const char *caption, int button, unsigned long processId = 0);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer &) = delete;
    BoxAnswerer &operator=(const BoxAnswerer &) = delete;

    // Waits until the box was answered and has gone; false on time-out.
    bool Wait();
    // What sys_Message returns for the answered box in this build.
    int Expected() const;

    std::string text;         // the text the box showed (Windows build)
    bool hasButton[6] = {};   // by button id 1..5: present in the box (Windows build)
    static const bool k_real; // true when boxes are real windows

private:
    struct Impl;
    Impl *impl_;
    int button_;
};

#endif
