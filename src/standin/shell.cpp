// Stand-in log of the application shell: every part of it is built; the log
// stays for the tests that read it, and its reset clears the window layer.
#include "standin/shell.h"

#include "shell/window.h"
#include "standin/record.h"

STANDIN_LOG(shell)

void standin_shell_reset() {
    g_calls.clear();
    reset_window_state();
}
