// Stand-in for the engine's command handlers not built yet: each records
// its name and argument bytes and answers 1.
#include "standin/engine.h"

#include "engine/commands.h"
#include "standin/record.h"

STANDIN_LOG(engine)

void standin_engine_reset() { g_calls.clear(); }

u16 ssrecalccmd(u8 *args) { NOTEA(ssrecalccmd, standin_hex(args)); return 1; }
u16 sstable(u8 *args) { NOTEA(sstable, standin_hex(args)); return 1; }
u16 ssdatacmd(u8 *args) { NOTEA(ssdatacmd, standin_hex(args)); return 1; }
u16 ssmatrix(u8 *args) { NOTEA(ssmatrix, standin_hex(args)); return 1; }
