// Real message boxes, answered from a helper thread: the buttons of each
// kind, Retry without a debugger, and Abort ending the process with 255.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "../box_answerer.h"
#include "orq_log.h"

namespace {

// Shows real boxes through sys_Message and checks captions, buttons, return values and the exit
// code. A box test sets up a BoxAnswerer with the caption and the button to press, lets the box
// appear, and reads the recorded text and buttons after Wait. Abort ends the process that shows
// the box, so that case runs in a child process.
TEST(MessageBox, EachKindHasItsCaptionAndButtons)
{
    struct Case {
        const char *text, *caption;
        bool ok, abortRetryIgnore;
    } cases[] = {
        {"!Low memory", "Warning", true, false},
        {"*Disk failed", "Error", false, true},
        {"Saved", "Information", true, false},
    };
    for (const Case &c : cases) {
        // Ignore is pressed on error boxes because Abort would end the test program.
        BoxAnswerer answer(c.caption, c.ok ? IDOK : IDIGNORE);
        // The text goes in as an argument, so the leading '!' or '*' must be recognised in the
        // formatted text, not in the format string.
        sys_Message("%s", c.text);
        ASSERT_TRUE(answer.Wait()) << c.caption;
        EXPECT_EQ(answer.hasButton[IDOK], c.ok) << c.caption;
        EXPECT_EQ(answer.hasButton[IDABORT], c.abortRetryIgnore) << c.caption;
        EXPECT_EQ(answer.hasButton[IDRETRY], c.abortRetryIgnore) << c.caption;
        EXPECT_EQ(answer.hasButton[IDIGNORE], c.abortRetryIgnore) << c.caption;
    }
}

TEST(MessageBox, RetryWithoutDebuggerGoesOn)
{
    ASSERT_FALSE(IsDebuggerPresent());
    BoxAnswerer answer("Error", IDRETRY);
    EXPECT_EQ(sys_Message("*Try %s", "again"), SYS_BOX_RETRY);
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(answer.text, "Try again");
}

// The child program shows an error box; answered with Abort it must end
// with exit code 255.
TEST(MessageBox, AbortEndsTheProcessWith255)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    char *slash = strrchr(path, '\\');
    ASSERT_NE(slash, nullptr);
    // The child program is expected in the same folder as the test program.
    strcpy(slash + 1, "foundation_abort_child.exe");
    char commandLine[MAX_PATH + 4];
    snprintf(commandLine, sizeof commandLine, "\"%s\"", path);

    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ASSERT_TRUE(CreateProcessA(path, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << path;
    // The box belongs to another process this time, so the answerer is given the child's process
    // id.
    BoxAnswerer answer("Error", IDABORT, process.dwProcessId);
    bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    // A child still waiting after 30 seconds is ended here, so that no open box stays behind.
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // Both handles are closed before the ASSERT below, which would leave the function at once on
    // failure.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(answer.Wait());
    EXPECT_EQ(code, 255u);
    EXPECT_EQ(answer.text, "Abort from the child");
}

TEST(SystemTextWin32, LastErrorTextIsTheSystemMessage)
{
    // Set directly before the call under test, since other system calls may overwrite the thread's
    // last error.
    SetLastError(ERROR_FILE_NOT_FOUND);
    char *text = sys_LastErrorText();
    ASSERT_NE(text, nullptr);
    // The expected text is fetched from the system, so the comparison does not depend on its exact
    // wording.
    char expected[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND, 0,
                   expected, sizeof expected, nullptr);
    EXPECT_STREQ(text, expected);
    EXPECT_NE(strstr(text, "ile"), nullptr) << text;
    sys_FreeErrorText(text);
}

} // namespace
