// Script records as the engine sees them.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"

struct scriptrec;

// A module record: the module (or imported file) name and the script bound
// to it, null until bound.
struct modrec {
    lstr name;
    scriptrec *script;
};

// Releases one use of the script in *slot and clears the slot; the last
// use destroys the script.
void scfree(scriptrec **slot);
// Runs handler number n of the script, if it has one, at once.
u16 scmessage(scriptrec *script, u16 n, rctg *r);

// Handler numbers.
enum { SCH_RECALC = 6, SCH_ACTIVATE = 7, SCH_CLOSE = 8, SCH_IDLE = 9, SCH_ERROR = 10 };
