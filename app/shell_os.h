// What the shell asks of its platform side.
#ifndef HALCYRA_SHELL_OS_H
#define HALCYRA_SHELL_OS_H

// The fatal-error box: no owner, caption "Error", an OK button, the error icon.
void shell_ErrorBox(const char *text);

#endif
