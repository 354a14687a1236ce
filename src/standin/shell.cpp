// Stand-in of the application shell: every part is built; what is left is
// the log the tests read and its reset.
#include "standin/shell.h"

#include "shell/wind.h"
#include "shell/window.h"
#include "standin/record.h"

STANDIN_LOG(shell)

void standin_shell_reset() {
    g_calls.clear();
    reset_window_state();
}
