// Test hooks of the stand-ins for the script layer and shell services that
// the evaluator and the recalculation call (engine/evalsvc.h).
#pragma once
#include <string>
#include <vector>

#include "lib/vxtypes.h"

struct scriptrec;
struct valrec;

// Every service asked for, oldest first, e.g. "sscmd(3)".
const std::vector<std::string> &standin_eval_calls();
int standin_eval_count(const std::string &name);

// Gives the script a function table (code offsets of each function's
// entry in code) and n script-level variables, for scfunction and
// scglobal. The code is not copied and must outlive the use.
void standin_eval_script(scriptrec *s, const u8 *code, const std::vector<u32> &functions,
                         u16 nglobals);
// The script-level variable of a script made above, or null.
valrec *standin_eval_global(scriptrec *s, u16 index);

// WNIsKey answers 1 from its (after + 1)-th call on (negative: never).
void standin_eval_iskey_after(int after);
// Calls of WNIsKey so far.
int standin_eval_iskey_calls();

void standin_eval_reset();
