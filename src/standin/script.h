// Test hooks of the script stand-in: what it was asked and fake script
// windows for the engine's modified-state check.
#pragma once
#include <string>
#include <vector>

#include "lib/vxtypes.h"

struct wsrec;
struct scwin;

// Every service asked for, oldest first, e.g. "name(args)".
const std::vector<std::string> &standin_script_calls();
int standin_script_count(const std::string &name);
// A script window (kind 7) editing the sheet, linked at the front of the
// window list. Unlinked and freed by the reset.
scwin *standin_scwin_make(wsrec *owner, u16 changed);
// The code position the script commands hand back (a script they started),
// or null for none.
void standin_script_codepos(u8 *pos);
// Forgets the log and the windows.
void standin_script_reset();
