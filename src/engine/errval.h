// Error values: the codes that formulas carry on the value stack and in
// cells (0 is no error).
#pragma once
#include "lib/vxtypes.h"

enum : u16 {
    EV_OK = 0,
    EV_XARGS = 3, EV_NOTVALUE = 4, EV_CELLERR = 5, EV_NOTFOUND = 6, EV_OPAQUE = 7,
    EV_FEW = 8, EV_DIV0 = 9, EV_NOTHING = 10, EV_NESTED = 11, EV_DOMAIN = 12,
    EV_NOSHEET = 13, EV_NONAME = 14, EV_DATE = 18, EV_TIME = 19, EV_CHOOSE = 20,
    EV_NOROOM = 21, EV_POOL = 22, EV_NOTREF = 23, EV_NOROOT = 24, EV_OUTSIDE = 25,
    EV_ERRFN = 26, EV_NOVAR = 60, EV_CALL = 61, EV_SELECTION = 62, EV_REFTEXT = 64,
    EV_NOCONTROL = 66, EV_NA = 0xFFFF,
};
