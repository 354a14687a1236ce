// Test hooks of the script stand-in: what it was asked, fake script
// windows for the engine's modified-state check, and script records with
// function tables and variables for the evaluator.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "lib/vxtypes.h"

struct wsrec;
struct scwin;
struct scriptrec;
struct valrec;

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
// Gives the script a function table (code offsets of each function's
// entry in code) and n script-level variables, for scfunction and
// scglobal. The code is not copied and must outlive the use; the tables
// live until the reset.
void standin_script_tables(scriptrec *s, const u8 *code, const std::vector<u32> &functions, u16 nglobals);
// The script-level variable of a script given tables above, or null.
valrec *standin_script_global(scriptrec *s, u16 index);
// What sspcommand and sscommand run (a test's compiler and dispatcher);
// without one they run nothing and answer 1.
void standin_script_command_hook(std::function<u16(clstr)> fn);
// The code pieces the command-line compiler appended, in order.
const std::vector<u8> &standin_script_pieces();
void standin_script_clear_pieces();
// The code position the script commands hand back (a script they started),
// or null for none.
void standin_script_codepos(u8 *pos);
// Forgets the log, the windows, the scripts and their tables; no handler
// rectangle.
void standin_script_reset();
// Gives the script stored bytes, as an embedded script read from a file.
void standin_script_store(scriptrec *s, const std::vector<u8> &bytes);
