// Stand-in for the engine's command handlers not built yet: each records
// its name and argument bytes and answers 1. Every handler is built now;
// the empty log stays for the dispatcher tests that read it.
#include "standin/engine.h"

#include "engine/commands.h"
#include "standin/record.h"

STANDIN_LOG(engine)

void standin_engine_reset() { g_calls.clear(); }

