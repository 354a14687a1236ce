// The engine's command handlers, reached from the command dispatcher with
// the argument bytes after the group byte (decoded with script/decode.h).
// Each returns non-zero on success and records an error when it refuses.
#pragma once
#include "lib/vxtypes.h"

u16 sssheetinfo(u8 *args);  // group 2
u16 ssundo();               // group 5
u16 ssclipboard(u8 *args);  // group 6 on a sheet: 0 cut, 1 copy, 2 paste
u16 ssclear();              // group 7 on a sheet
u16 ssname(u8 *args);       // group 14
u16 ssset(u8 *args);        // group 15 on a sheet
u16 ssrecalccmd(u8 *args);  // group 16
u16 sssort(u8 *args);       // group 17
u16 sstable(u8 *args);      // group 18
u16 ssdatacmd(u8 *args);    // group 19
u16 ssmatrix(u8 *args);     // group 20
u16 ssput(u8 *args);        // group 23
u16 ssclearspecial(u8 type);  // group 24, first byte non-zero
// Group 24, first byte 0: the fill runs as the region operation over the
// selection with these callbacks (pre-callback per block, cell callback).
u16 ssfill();
u16 set_fillvalue();
u16 ssforeign(u8 *args);    // group 38
