// Stand-in for the engine's command handlers not built yet: each records
// its name and argument bytes and answers 1.
#include "standin/engine.h"

#include "engine/commands.h"
#include "standin/record.h"

STANDIN_LOG(engine)

void standin_engine_reset() { g_calls.clear(); }

u16 sssheetinfo(u8 *args) { NOTEA(sssheetinfo, standin_hex(args)); return 1; }
u16 ssname(u8 *args) { NOTEA(ssname, standin_hex(args)); return 1; }
u16 ssset(u8 *args) { NOTEA(ssset, standin_hex(args)); return 1; }
u16 ssrecalccmd(u8 *args) { NOTEA(ssrecalccmd, standin_hex(args)); return 1; }
u16 sssort(u8 *args) { NOTEA(sssort, standin_hex(args)); return 1; }
u16 sstable(u8 *args) { NOTEA(sstable, standin_hex(args)); return 1; }
u16 ssdatacmd(u8 *args) { NOTEA(ssdatacmd, standin_hex(args)); return 1; }
u16 ssmatrix(u8 *args) { NOTEA(ssmatrix, standin_hex(args)); return 1; }
u16 ssput(u8 *args) { NOTEA(ssput, standin_hex(args)); return 1; }
u16 ssforeign(u8 *args) { NOTEA(ssforeign, standin_hex(args)); return 1; }
