// Stand-ins of the shell state the inquiry functions read: no desk, no
// mouse rectangle, nothing known about free memory.
#include "standin/fn_standins.h"

rctg deskrctg = {};
s16 screen_xperinch = 100, screen_yperinch = 100;
rctg *mouserctg = nullptr;
coor mousecoor = 0;

u32 memfree() { return 0; }

void standin_fn_reset() {
    deskrctg = rctg{};
    screen_xperinch = screen_yperinch = 100;
    mouserctg = nullptr;
    mousecoor = 0;
}
