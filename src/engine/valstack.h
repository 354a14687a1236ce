// The evaluator's value stack, the string pool and the routines through
// which operators and functions take their arguments and leave results.
#pragma once
#include "engine/errval.h"
#include "engine/blk.h"
#include "lib/vxtypes.h"

struct wsrec;

// Types of a stack entry.
enum : u16 {
    VT_NUMBER = 0,
    VT_STRING = 1,   // length-prefixed text in the string pool
    VT_ERROR = 2,
    VT_REF = 3,      // block and the serial of its sheet
    VT_FRACBLK = 5,  // block and four edge bytes
    VT_FRAME = 7,    // script function frame
    VT_OWNED = 8,    // length-prefixed text owned on the heap
};


// No return position in a frame.
enum : u32 { VS_NORET = 0xFFFFFFFFu };

// One 16-byte stack entry. A reference names its sheet by serial, and a
// frame keeps stack indexes and a code offset, so no entry holds a
// pointer that could outlive what it points at (except an owned string,
// which the entry owns).
struct valrec {
    union {
        double num;
        u32 str;       // pool offset
        u16 err;
        blk ref;
        uchar *owned;
        struct {
            u32 stack;  // enclosing frame: its index + 1, 0 none
            u32 local;  // enclosing locals base: its index + 1, 0 none
        } frame;
    } v;
    union {
        u32 ws;        // VT_REF: sheet serial, 0 none
        u8 edges[4];   // VT_FRACBLK: top, bottom, left, right in 1/255
        u32 ret;       // VT_FRAME: return offset in the run's code
    } x;
    u16 type;
    u16 unused;
};
static_assert(sizeof(valrec) == 16, "valrec is 16 bytes");

// ---- The stack ---------------------------------------------------------------

// Entry 0 is the floor: an evaluation started with curvalue at scstack
// leaves its result in scstack[1]. The stack never moves: its entries are
// reserved once, and growth only raises the capacity.
extern valrec *scstack;
extern u32 scstacksize;     // capacity in entries
extern valrec *curvalue;    // top entry
extern valrec *curscstack;  // innermost function frame, or null
extern valrec *cursclocal;  // entry below the innermost function's first argument
extern valrec *vslimit;     // last usable entry (scstack + scstacksize - 1)

// Makes room for n more entries above the innermost frame (or the floor);
// 1, or 0 when the reservation is exhausted (error 21 recorded).
u16 sccheckstack(u32 n);
// Makes room for n more entries above top (the evaluator's running top),
// by the growth rule of sccheckstack; 1, or 0 as sccheckstack.
u16 vsroom(const valrec *top, u32 n);
// Test hook: the most entries the stack may grow to (at most the
// reservation); 0 restores the full reservation.
void vssetmax(u32 entries);
inline u32 vsindex(const valrec *e) { return u32(e - scstack); }

// ---- The string pool ---------------------------------------------------------

extern uchar *strbuf;
extern u32 strsize;
extern u32 strlevel;

// The text of a string entry (pool or owned); the empty text for others.
clstr vstext(const valrec *e);

// Scratch argument areas of the pop routines; valid until the next pop.
extern double curval[10];
extern s16 curshort[10];
extern s32 curlong[10];
extern clstr curpstr[3];

// ---- Pop and push --------------------------------------------------------------

u16 popnum(valrec *e, u16 n);
u16 popshort(valrec *e, u16 n);
u16 poplong(valrec *e, u16 n);
u16 popstr(valrec *e, u16 n);
u16 popdate(valrec *e);
u16 poptime(valrec *e);
void popregion(valrec *e);
// Releases n entries from e up (strings give back their pool space, owned
// strings are freed) and returns the deepest error code among them, or 0.
u16 poprelease(valrec *e, u16 n);

void pushstr(valrec *e, clstr text);
void pushcstr(valrec *e, const char *text);
inline void pushdouble(valrec *e, double v) {
    e->type = VT_NUMBER;
    e->v.num = v;
}
inline void pushshort(valrec *e, s16 v) { pushdouble(e, v); }
inline void pushushort(valrec *e, u16 v) { pushdouble(e, v); }
inline void pushlong(valrec *e, s32 v) { pushdouble(e, v); }
void pushrgb(valrec *e, u32 colour);
// A reference entry of the block on the sheet (null: no sheet).
void pushref(valrec *e, const blk &b, const wsrec *ws);
inline u16 set_perr(valrec *e, u16 code) {
    e->type = VT_ERROR;
    e->v.err = code;
    return code;
}
// Releases a string the entry holds (pool level back to it, or the owned
// copy freed); the entry's type is left alone.
void vsrelease(valrec *e);

// Truth of an entry: the sign of a number; anything else popped, 0.
s16 p_chknum(valrec *e);
typedef void (*numfn1)(const double *x, double *out);
typedef void (*numfn2)(const double *x, const double *y, double *out);
void zornumfn1(valrec *e, numfn1 f);
void zornumfn2(valrec *e, numfn2 f);
// Pops a string, applies the in-place transformation, pushes the result.
void strfunc(valrec *e, lstr (*f)(lstr));

// The value of a cell: 1 for a value, 0 for empty (the number 0).
u16 fetchcell(valrec *e, wsrec *ws, s16 row, s16 col);
// The sheet of a reference entry (null when closed or none).
wsrec *vsrefsheet(const valrec *e);
// -1, 0 or 1 for e against the entry above it; both popped to numbers
// when their kinds differ. An error sets the error on e and gives 2.
s16 compar(valrec *e);

// Truncation helpers of poplong and popshort: toward zero, saturating
// (NaN gives 0).
s32 vstolong(double x);
inline s16 vstoshort(double x) { return s16(u16(u32(vstolong(x)) & 0xFFFF)); }

// Empties the stack (capacity back to none) and frees the pool (tests; a
// fresh start).
void valstack_reset();
