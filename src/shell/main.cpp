// The program: the start-up steps, the event loop, the normal end.
#include <cstdlib>

#include "controls/controls.h"
#include "lib/passedover.h"
#include "shell/event.h"
#include "shell/startup.h"

int main(int argc, char **argv) {
    int status;
    if ((status = start_handlers()) || (status = get_all_envs()) || (status = start_toolkit(&argc, argv))) return status;
    if (!wninit(argc, argv)) {
        shutdown_program();
        return 1;
    }
    // Message boxes show from here on; the start-up's fatal errors go to
    // standard error and end the program without waiting. The files named
    // on the command line open after, so they ask what File > Open asks.
    dgshowboxes = 1;
    wnopenstart(argc, argv);
    // The program files that the start-up search passed over, in boxes
    // over the windows.
    FLShowPassedOver();
    modalloop(nullptr, &maccdone, 0);
    return shutdown_program();
}
