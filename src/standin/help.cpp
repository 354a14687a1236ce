// Stand-in for the help viewer: records each call and answers plainly.
#include "standin/help.h"
#include "help/help.h"
#include "shell/wind.h"
#include "standin/record.h"

STANDIN_LOG(help)

docfuncs hpfuncs = {};

void standin_help_reset() { g_calls.clear(); }

u16 helpcmd(u8 *a) { NOTEA(helpcmd, standin_hex(a)); return 1; }
u16 hpdocommand(clstr command) {
    NOTEA(hpdocommand, command ? std::string(reinterpret_cast<const char *>(command + 1), command[0]) : "null");
    return 0;
}

// No help viewer yet: its bar has nothing to scale.
u16 hpwin_scroll_view(wind *, sbhelp *) { return 0; }
