// Stand-ins of the shell state that the inquiry functions read, until the
// shell's window and mouse layer defines them.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"

extern rctg deskrctg;            // desk rectangle in screen pixels
extern s16 screen_xperinch, screen_yperinch;
extern rctg *mouserctg;          // rectangle of the running handler, or null
extern coor mousecoor;           // the mouse point
u32 memfree();                   // free memory in bytes
void standin_fn_reset();
