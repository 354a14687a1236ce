// The built-in functions of the evaluator (tokens 73-241 and the inquiry
// functions 256-420) and their registration into its dispatch table.
#pragma once
#include "engine/eval.h"

// Fills the entries of the functions defined here into a dispatch table of
// CMD_NTOKENS entries indexed by token; other entries are left alone.
void register_builtin_functions(evalfndef *table);

// The parts, one per source file.
void fn_register_numtext(evalfndef *table);
void fn_register_lookup(evalfndef *table);
void fn_register_inquiry(evalfndef *table);
void fn_register_database(evalfndef *table);  // tokens 85-94, in database.cpp

// Shared helpers of the function files.
namespace fnx {

// The result of a core: a number, or an error value.
void put(valrec *e, double v);
void puterr(valrec *e, u16 code);
// Takes n arguments by kinds ('n' number, 't' text, 'v' any value as a
// number or text): an error among them (the deepest) becomes the result
// and false is returned; otherwise the numbers (non-numbers 0) go to nums
// and copies of the texts (non-texts empty) to texts, in argument order
// (each kind counted separately), and the entries are released.
bool take(valrec *e, u16 n, const char *kinds, double *nums, uchar (*texts)[LSTR_BUF + 1]);
// 1 when the entry is a reference (or a block with fractional edges).
inline bool isref(const valrec *e) { return e->type == VT_REF || e->type == VT_FRACBLK; }
inline bool istext(const valrec *e) { return e->type == VT_STRING || e->type == VT_OWNED; }
// Puts a function into the dispatch table; its argument count is the
// token table's.
inline void reg(evalfndef *t, u16 tok, evalfn f) { t[tok].fn = f; }

}  // namespace fnx
