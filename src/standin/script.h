// Test hooks of the script stand-in: what it was asked, and fake script
// windows for the engine's modified-state check.
#pragma once
#include <string>
#include <vector>

#include "lib/vxtypes.h"

struct wsrec;
struct scwin;
struct scriptrec;

// Every service asked for, oldest first, e.g. "name(args)".
const std::vector<std::string> &standin_script_calls();
int standin_script_count(const std::string &name);
// A script window (kind 7) editing the sheet, linked at the front of the
// window list. Unlinked and freed by the reset.
scwin *standin_scwin_make(wsrec *owner, u16 changed);
// A script record with the given use count; scfree takes one use and frees
// it at the last. Freed by the reset when still alive.
scriptrec *standin_script_make(u16 uses);
// Uses left of a script made above (0 once freed).
u16 standin_script_uses(scriptrec *s);
void standin_script_reset();
