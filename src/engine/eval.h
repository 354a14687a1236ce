// The evaluator: runs formula, name, script and command byte code on the
// value stack.
#pragma once
#include "engine/valstack.h"
#include "lib/vxtypes.h"

struct wsrec;
struct scriptrec;

// A script run (innermost first, chained from curscrun). The script runner
// allocates a record with erralloc when the run continues inside a running
// evaluation (direct 0); the evaluator frees it at the run's end.
struct runrec {
    runrec *previous;
    scriptrec *script;   // holds one use, released at the run's end
    const u8 *code;      // the script's code: frames keep offsets into it
    const u8 *saved;     // curequ when the run began; evaluation goes on there
    u32 base;            // index of the callers' top entry; the end pops to it
    u16 direct;          // non-zero: ending the run returns from sscalc
};

// ---- Evaluator state -----------------------------------------------------------

extern const u8 *curequ;     // where the next run starts
extern scriptrec *curscript; // the script whose code runs, or null
extern runrec *curscrun;     // the innermost run, or null
extern const u8 *retequ;     // return position from a call to the function entry
extern valrec popval;        // the last return value of a script or external call
extern const u8 *goalp;      // goal seek: the expression
extern const u8 *end_goalp;  // the byte after the expression's end mark
extern double the_guess, the_known;

// Runs from curequ with the stack top curvalue; the result lies in the
// entry above the curvalue the caller set. Neither is written back.
void sscalc();
// Inquiry function 256 + sub on the stack whose top is top; the new top.
valrec *sscalc2(valrec *top, u16 sub);

// Runs one code string above the stack top and returns its result entry
// (curvalue + 1, prepared as the number 0); curequ and curvalue are saved
// and restored around it. Null when the stack has no room.
valrec *sseval(const u8 *code);

// Bytes of the element at p (opcode and operands), within the n bytes
// left; 0 when the element does not fit.
u32 ssopsize(const u8 *p, u32 n);

// ---- Built-in functions -----------------------------------------------------------

// A function of tokens 73-241 and 256-420: takes the entry of its first
// argument (for none, the entry it pushes) and n, the argument count, and
// leaves its result in that entry. The stack top is published in curvalue
// before the call.
typedef void (*evalfn)(valrec *e, u16 n);
struct evalfndef {
    evalfn fn;   // never null: unfinished functions answer an error value
    s8 nargs;    // fixed argument count, or -1: a count byte follows the opcode
};
// The handler of each token (entries below 73 and 236-255 are unused).
const evalfndef *evalfns();

// The secant root finder of goal seek and the financial functions: f
// leaves the residual at its trial point in curval[9]. The root, or error
// 24, goes into the entry.
typedef void (*rootfn)(double x);
void findroot(valrec *e, double a, double b, rootfn f);

// Resets the evaluator's globals and the value stack (tests; a fresh start).
void eval_reset();
