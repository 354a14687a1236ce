// Stand-in for the help viewer: records each call and answers plainly.
#include "standin/help.h"
#include "help/help.h"
#include "shell/wind.h"
#include "standin/record.h"

STANDIN_LOG(help)

void standin_help_reset() { g_calls.clear(); }
