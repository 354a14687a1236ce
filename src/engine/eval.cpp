// The byte-code evaluator.
#include "engine/eval.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/controls.h"
#include "engine/cells.h"
#include "engine/extref.h"
#include "engine/fn_finance.h"
#include "engine/fn_stat.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "script/command.h"
#include "script/errors.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/event.h"
#include "shell/wind.h"
#include "shell/xfcn.h"
#include "vxtokens.h"

// The code position shared with nested calls. sscalc starts here and keeps its own copy, so a
// callee that redirects execution does it by changing curequ, which the caller then reads back.
const u8 *curequ;
scriptrec *curscript;
// The innermost script run. Runs are chained through previous, and null means that no script is
// running.
runrec *curscrun;
// Where a script function is to return to. The call sets it and TK_S_ENTRY moves it into the frame
// and clears it, so it is meaningful only between those two steps.
const u8 *retequ;
// The result of the last script call. It stays off the stack until TK_S_RESULT pushes it.
valrec popval;
// The expression that goalresidual evaluates for each trial value; end_goalp is the position where
// the code continues after it.
const u8 *goalp;
const u8 *end_goalp;
// the_guess is the trial value that TK_GUESS pushes, the_known the value the expression has to
// reach.
double the_guess, the_known;

namespace {

// Put together byte by byte, low byte first, since operands in the code need not be aligned. The
// bytes FE FF give -2.
inline s16 rd16(const u8 *p) { return s16(u16(p[0] | (p[1] << 8))); }
inline u16 rdu16(const u8 *p) { return u16(p[0] | (p[1] << 8)); }
// Copied with memcpy because the eight bytes may start at any address.
inline double rdf64(const u8 *p) {
    double d;
    memcpy(&d, p, 8);
    return d;
}

// Stack positions kept in a frame: index + 1, 0 for none.
inline u32 encpos(const valrec *e) { return e ? vsindex(e) + 1 : 0; }
// Undoes encpos: 1 is the lowest stack entry, 0 gives null.
inline valrec *decpos(u32 v) { return v ? scstack + (v - 1) : nullptr; }

// A relative row is an offset from the current cell's row. The 15-bit mask makes it wrap: offset
// -3 seen from row 2 is -1, which becomes 32767.
inline s16 relrow(s16 v, bool abs) { return s16((abs ? v : s16(v + rrr)) & 0x7FFF); }
inline s16 relcol(s16 v, bool abs) { return s16((abs ? v : s16(v + ccc)) & 0x7FFF); }

// A block operand: flags, r1, r2, c1, c2.
blk rdblock(const u8 *p) {
    // Bits 1 and 4 make the first and last row absolute, bits 2 and 8 the first and last column.
    // Flags of 5 fix both rows and leave both columns relative.
    u8 f = p[0];
    return blk{relrow(rd16(p + 1), f & 1), relrow(rd16(p + 3), f & 4), relcol(rd16(p + 5), f & 2),
               relcol(rd16(p + 7), f & 8)};
}

// The sheet of external-sheet entry idx of the current sheet, or null.
wsrec *extsheet(u8 idx) {
    // The index comes from the code, so it is checked against the size of the sheet's table before
    // use.
    if (!www || idx >= www->nextws || !www->extws) return nullptr;
    return www->extws[idx].ws;
}

// Leaves the value of the cell (single cells only) or the reference.
void putref(valrec *e, const blk &b, wsrec *ws, bool value) {
    if (!ws) {
        set_perr(e, EV_NOSHEET);
        return;
    }
    // A block of several cells stays a reference even where a value is wanted; the element that
    // takes it has to deal with it.
    if (value && b.r1 == b.r2 && b.c1 == b.c2) fetchcell(e, ws, b.r1, b.c1);
    else pushref(e, b, ws);
}

// Copies what `from` holds into `to` as a value: owned and pool strings
// become pool strings.
void copyvalue(valrec *to, const valrec *from) {
    if (from->type == VT_STRING || from->type == VT_OWNED) {
        uchar buf[LSTR_BUF];
        clstr t = vstext(from);
        // Copied out first, so pushstr does not depend on where the source text is kept.
        memcpy(buf, t, size_t(t[0]) + 1);
        pushstr(to, buf);
    } else {
        *to = *from;
        // A frame is bookkeeping of the calls and must not turn up as a value.
        if (to->type == VT_FRAME) set_perr(to, EV_NOTVALUE);
    }
}

// Pops the entries from top down to above `floor` as a run's end does.
void unwindto(valrec *top, valrec *floor) {
    // Goes from the top down, so that with several nested calls the outermost frame is handled
    // last and its saved positions are the ones left in force.
    for (valrec *e = top; e > floor; e--) {
        if (e->type == VT_FRAME) {
            curscstack = decpos(e->v.frame.stack);
            cursclocal = decpos(e->v.frame.local);
            // A call cut off here has no result, so its caller would find this error.
            set_perr(&popval, EV_CALL);
        } else {
            vsrelease(e);
        }
        // A released entry becomes a plain number, so that a later release finds nothing to free
        // in it.
        e->type = VT_NUMBER;
    }
}

// Ends the innermost run; 1 when sscalc must return.
u16 endrun(valrec *&top, const u8 *&p) {
    // Pops the run's entries, puts back the code position saved when it started, and unlinks it.
    // top and p are the caller's own working copies, so sscalc can go straight on in the outer
    // code when 0 comes back.
    runrec *run = curscrun;
    if (!run) return 1;
    valrec *floor = scstack + run->base;
    // The stack may already be lower than the run's base; the floor then follows top, which must
    // not be raised.
    if (floor > top) floor = top;
    unwindto(top, floor);
    top = floor;
    curequ = run->saved;
    p = run->saved;
    curscrun = run->previous;
    scfree(&run->script);
    curscript = curscrun ? curscrun->script : nullptr;
    // A direct run hands control back to whoever called sscalc, and its record is not freed here.
    if (run->direct) return 1;
    vxfree(run);
    return 0;
}

// Returns from a script function: popval set by the caller.
// 1 when sscalc must return (the run ended and was direct).
u16 fnreturn(valrec *&top, const u8 *&p) {
    // Drops arguments, locals and frame together. They lie in that order above base, so the
    // caller's stack is again as it was before the arguments were pushed.
    valrec *frame = curscstack;
    if (!frame || frame->type != VT_FRAME) return endrun(top, p);
    valrec *base = cursclocal ? cursclocal : frame;
    u32 ret = frame->x.ret;
    valrec *outerstack = decpos(frame->v.frame.stack);
    valrec *outerlocal = decpos(frame->v.frame.local);
    for (valrec *e = top; e > base; e--) {
        // The frame itself holds positions, not a value, so it is left out of the release.
        if (e != frame) vsrelease(e);
        e->type = VT_NUMBER;
    }
    top = base;
    curscstack = outerstack;
    cursclocal = outerlocal;
    // Without a return position the function was the entry point of its run, so the run ends with
    // it.
    if (ret == VS_NORET || !curscrun || !curscrun->code) return endrun(top, p);
    // The position is kept as an offset into the run's code and becomes a pointer again here.
    p = curscrun->code + ret;
    return 0;
}

// The slot of script variable (scope, index), or null.
valrec *scriptvar(u8 scope, u8 index, valrec *top) {
    // Scope 0 is a global of the running script, 1 an import of that script, 2 an import of the
    // current sheet's script, and 3 an argument or local of the running function.
    switch (scope) {
    case 0: return curscript ? scglobal(curscript, index) : nullptr;
    case 1:
    case 2: {
        scriptrec *from = scope == 1 ? curscript : (www ? www->script : nullptr);
        if (!from) return nullptr;
        scriptrec *bound = nullptr;
        s32 value = -1;
        clstr module = nullptr, name = nullptr;
        if (!scgetimport(from, index, &bound, &value, &module, &name) || !bound || value < 0)
            return nullptr;
        return scglobal(bound, u16(value));
    }
    case 3:
        // Arguments and locals are numbered together from 1: with two arguments and one local,
        // index 3 is the local. An index reaching above top is refused.
        if (!cursclocal || index == 0 || cursclocal + index > top) return nullptr;
        return cursclocal + index;
    default: return nullptr;
    }
}

// Stores the top entry into a variable slot.
void assign(valrec *slot, valrec *top) {
    // The slot owns its text, so the old one is freed before anything new is stored.
    if (slot->type == VT_OWNED) if_free(&slot->v.owned);
    if (top->type == VT_STRING || top->type == VT_OWNED) {
        // The slot gets its own copy, because the stack entry is released after the assignment. If
        // memory runs out the slot holds an error instead.
        lstr copy = stralloc(vstext(top));
        if (copy) {
            slot->type = VT_OWNED;
            slot->v.owned = copy;
            slot->x.ws = 0;
        } else {
            set_perr(slot, EV_NOROOM);
        }
    } else if (top->type == VT_FRAME) {
        set_perr(slot, EV_NOTVALUE);
    } else {
        *slot = *top;
    }
}

// The byte after the end mark of the goal expression starting at p.
const u8 *goalend(const u8 *p) {
    // Goal expressions can nest. A mark met on the way raises depth, and an end mark closes the
    // innermost one, so only the end mark found at depth 0 is ours.
    u32 depth = 0;
    for (;;) {
        u8 op = *p;
        if (op == TK_END) return p;
        if (op == TK_GOALMARK) depth++;
        if (op == TK_GOALSEEK) {
            if (depth == 0) return p + 1;
            depth--;
        }
        u32 n = ssopsize(p, 0xFFFFFFFFu);
        if (!n) return p;
        p += n;
    }
}

// Goal-seek residual at x.
valrec *goalentry;
// Evaluates the expression once more with x as the guess and leaves the distance from the goal in
// curval[9], where findroot picks it up.
void goalresidual(double x) {
    the_guess = x;
    const u8 *keepequ = curequ;
    valrec *keeptop = curvalue;
    curequ = goalp;
    // sscalc leaves its result one entry above curvalue, so starting one below makes the result
    // land on goalentry.
    curvalue = goalentry - 1;
    sscalc();
    curequ = keepequ;
    curvalue = keeptop;
    valrec *r = goalentry;
    if (r->type == VT_NUMBER) {
        double v = r->v.num;
        // The distance is relative to the goal: with 100 wanted and 90 reached it is 0.1. A goal
        // of 0 cannot be divided by and uses the plain difference.
        curval[9] = the_known == 0 ? the_known - v : (the_known - v) / the_known;
    } else {
        vsrelease(r);
        r->type = VT_NUMBER;
        // A result that is no number counts as a miss of 1, so it is not taken for a root.
        curval[9] = 1;
    }
}

// Runs a compiled command of the script.
void runcommand(const u8 *cmd, u16 len, valrec *top) {
    // Cleared first, so that an error seen after the command is its own and not an older one.
    cerror = 0;
    // Anything the command evaluates is then pushed above the entries the script still needs.
    curvalue = top;
    stat_memo_forget();
    sscmd(cmd, len);
    stat_memo_forget();
    if (cerror) apshowerror();
    // While painting is under way the script's commands must not start another update of the
    // windows.
    if (!inpaint) {
        if (len && cmd[0] < 28) ssupdatews(1);
        if (painton && !(sspntflags & 0x100)) WNUpdateWindows();
    }
}

// Unit factors of 63-72, in pairs.
const double unitfactor[5] = {1440.0, 1.44, 20.0, 2.0, 56.69291338582677};

}  // namespace

// Gives the length of one element with its opcode, or 0 when it does not fit into the n bytes
// left. A string element whose length byte is 5 takes 7 bytes. The lengths must agree with the
// steps sscalc takes over the same operands.
u32 ssopsize(const u8 *p, u32 n) {
    if (n == 0) return 0;
    u32 len;
    u8 op = p[0];
    if (op <= 7) len = 5;
    else if (op == 8) len = 10;
    else if (op <= 10) len = 3;
    else if (op <= 18) len = 6;
    else if (op == 19) len = 11;
    else if (op <= 21) len = n >= 3 ? 3u + p[2] : 3;
    else if (op <= 23 || op == TK_STRING) len = n >= 2 ? 2u + p[1] : 2;
    else if (op == TK_NUMBER) len = 9;
    else if (op == TK_SCRIPTVAR) len = 3;
    else if (op == TK_SCRIPTCALL) len = 4;
    else if (op <= 29) len = 3;
    else if (op <= 32) len = 1;
    else if (op <= 34) len = 2;
    else if (op == 35) len = n >= 3 ? 3u + rdu16(p + 1) : 3;
    else if (op <= 41) len = 1;
    else if (op <= 45) len = 9;
    else if (op == TK_IRR || op == TK_NPV || op == TK_CHOOSE || (op >= TK_AVERAGE && op <= TK_VAR)) len = 2;
    else if (op == TK_OPAQUE) len = n >= 2 ? 1u + (p[1] ? p[1] : 1) : 2;
    else if (op < 242) len = 1;
    else if (op == TK_S_LONGCMD) len = n >= 3 ? 1u + std::max<u32>(rdu16(p + 1), 2) : 3;
    else if (op <= 246) len = 3;
    else if (op <= 252) len = 1;
    else if (op == TK_S_CMD) len = n >= 2 ? 1u + std::max<u32>(p[1], 1) : 2;
    else if (op == TK_ESCAPE) len = 2;
    else len = 1;
    // Where the length byte itself is cut off, the branches above use a length greater than n, so
    // the answer is 0: a string opcode with n of 1 counts as 2.
    return len <= n ? len : 0;
}

void findroot(valrec *e, double a, double b, rootfn f) {
    // The residual functions leave their result in curval[9].
    auto resid = [](void *c, double x, double *out) {
        (*static_cast<rootfn *>(c))(x);
        *out = curval[9];
    };
    double root;
    // The address of f travels as the context pointer, through which the callback reaches it.
    u16 err = findroot_core(a, b, resid, &f, &root);
    if (err) set_perr(e, err);
    else pushdouble(e, root);
}

// Runs a function of the second token page, whose table entries start at 256. It returns the new
// top, which is the entry holding the result.
valrec *sscalc2(valrec *top, u16 sub) {
    u16 tok = u16(256 + sub);
    if (tok >= VX_NTOKENS) {
        // An unknown token takes a fresh entry for its error, so the caller must have made room
        // for one.
        ++top;
        set_perr(top, EV_OPAQUE);
        return top;
    }
    const evalfndef &d = evalfns()[tok];
    u16 n = d.nargs > 0 ? u16(d.nargs) : 0;
    // With no arguments this is the entry above top; otherwise the result replaces the first
    // argument.
    valrec *e = top - n + 1;
    curvalue = top;
    stat_memo_forget();
    d.fn(e, n);
    stat_memo_forget();
    return e;
}

// Evaluates code on top of whatever the stack holds. The result lies just above the restored
// curvalue, so the caller must use it before anything else is pushed. Null means there was no room
// on the stack.
valrec *sseval(const u8 *code) {
    if (!scstack && !sccheckstack(65)) return nullptr;
    if (!curvalue) curvalue = scstack;
    if (curvalue >= vslimit && !vsroom(curvalue, 2)) return nullptr;
    const u8 *keepequ = curequ;
    valrec *keeptop = curvalue;
    // Code that ends without pushing anything then gives 0 and not what an earlier evaluation left
    // there.
    keeptop[1].type = VT_NUMBER;
    keeptop[1].v.num = 0;
    curequ = code;
    sscalc();
    valrec *r = keeptop + 1;
    // Both positions are put back, which lets an evaluation start in the middle of another one.
    curequ = keepequ;
    curvalue = keeptop;
    return r;
}

// Runs the code at curequ until an end element or the end of a direct run. p and top are working
// copies of curequ and curvalue, and the globals are brought up to date only before calls that may
// need them. An element leaves its result on its lowest operand, so a formula's value ends at
// floor + 1.
void sscalc() {
    if (!scstack && !sccheckstack(65)) return;
    const u8 *p = curequ;
    valrec *top = curvalue;
    // Stays fixed for this call; a nested call of sscalc has its own, and the overflow and
    // underflow handling clears down to it.
    valrec *const floor = curvalue;
    // The lowest entry an element may take: a formula's own, or inside a
    // script run (whose arguments lie below it) the stack's base.
    valrec *const lowest = curscrun ? scstack : floor;
    const evalfndef *const fns = evalfns();
    valrec *a;
    u16 fault = 0;

// A further entry is taken only after vsroom agreed to it, so the code after PUSH may write to top
// at once.
#define PUSH()                                               \
    do {                                                     \
        if (top >= vslimit && !vsroom(top, 1)) goto overflow; \
        ++top;                                               \
    } while (0)
// Code the parser did not write may take more entries than there are.
#define NEED(k)                                  \
    do {                                         \
        if (top - (k) < lowest) goto underflow;  \
    } while (0)

    for (;;) {
        u8 op = *p++;
        switch (op) {
        // ---- References and names
        case TK_CELL: case TK_CELL_C: case TK_CELL_R: case TK_CELL_RC: {
            // The two low bits of the opcode tell which parts are absolute: 2 for the row, 1 for
            // the column.
            s16 r = relrow(rd16(p), op & 2), c = relcol(rd16(p + 2), op & 1);
            p += 4;
            PUSH();
            fetchcell(top, www, r, c);
            break;
        }
        case TK_RCELL: case TK_RCELL_C: case TK_RCELL_R: case TK_RCELL_RC: {
            // The same bits, in a group of opcodes that starts at 4. These elements leave the
            // reference and not the cell's value.
            s16 r = relrow(rd16(p), (op - 4) & 2), c = relcol(rd16(p + 2), (op - 4) & 1);
            p += 4;
            PUSH();
            putref(top, blk{r, r, c, c}, www, false);
            break;
        }
        case TK_BLOCK: {
            blk b = rdblock(p);
            p += 9;
            PUSH();
            putref(top, b, www, false);
            break;
        }
        case TK_NAME: case TK_RNAME: {
            u16 nr = rdu16(p);
            p += 2;
            PUSH();
            // Brought up to date so that anything evaluated while the name is looked up stays
            // clear of the live entries.
            curvalue = top;
            if (!www) set_perr(top, EV_NOSHEET);
            else if (cvtname(www, nr) < 0) set_perr(top, EV_NONAME);
            else putref(top, cvtref.b, cvtref.ws, op == TK_NAME);
            break;
        }
        case TK_XCELL: case TK_XCELL_C: case TK_XCELL_R: case TK_XCELL_RC:
        case TK_XRCELL: case TK_XRCELL_C: case TK_XRCELL_R: case TK_XRCELL_RC: {
            u8 bits = u8((op - TK_XCELL) & 3);
            // The first operand byte picks the sheet; relative parts are still counted from the
            // current cell. An unknown sheet is null and putref turns it into an error.
            wsrec *ws = extsheet(p[0]);
            s16 r = relrow(rd16(p + 1), bits & 2), c = relcol(rd16(p + 3), bits & 1);
            p += 5;
            PUSH();
            putref(top, blk{r, r, c, c}, ws, op < TK_XRCELL);
            break;
        }
        case TK_XBLOCK: {
            wsrec *ws = extsheet(p[0]);
            blk b = rdblock(p + 1);
            p += 10;
            PUSH();
            putref(top, b, ws, false);
            break;
        }
        case TK_XNAME: case TK_XRNAME: {
            wsrec *ws = extsheet(p[0]);
            uchar name[LSTR_BUF];
            name[0] = p[1];
            memcpy(name + 1, p + 2, p[1]);
            p += 2 + p[1];
            PUSH();
            curvalue = top;
            if (!ws) {
                set_perr(top, EV_NOSHEET);
                break;
            }
            s16 nr = find_name(name, ws);
            // The name is looked up in the external sheet, but the reference may lead elsewhere,
            // so the sheet is taken from cvtref.
            if (nr < 0 || cvtname(ws, u16(nr)) < 0) set_perr(top, EV_NONAME);
            else putref(top, cvtref.b, cvtref.ws, op == TK_XNAME);
            break;
        }
        case TK_TEXTREF: case TK_RTEXTREF: {
            char text[LSTR_BUF];
            memcpy(text, p + 1, p[0]);
            // cvttorc takes a NUL-terminated text, while the code stores a length and the
            // characters.
            text[p[0]] = 0;
            p += 1 + p[0];
            PUSH();
            curvalue = top;
            blk b;
            wsrec *ws = nullptr;
            if (!cvttorc(&b, &ws, text)) set_perr(top, EV_REFTEXT);
            else putref(top, b, ws, op == TK_TEXTREF);
            break;
        }

        // ---- Constants and script variables
        case TK_NUMBER:
            PUSH();
            pushdouble(top, rdf64(p));
            p += 8;
            break;
        case TK_STRING:
            PUSH();
            pushstr(top, p);
            p += 1 + p[0];
            break;
        case TK_SCRIPTVAR: {
            // Looked up before the push, so that the new entry is not counted among the function's
            // variables.
            valrec *slot = scriptvar(p[0], p[1], top);
            p += 2;
            PUSH();
            if (!slot) set_perr(top, EV_NOVAR);
            else copyvalue(top, slot);
            break;
        }
        // The arguments are already on the stack. Kind 0 calls a function of the running script,
        // kind 1 an import of that script, kind 2 an import of the current sheet's script. The
        // result goes to popval, not to the stack.
        case TK_SCRIPTCALL: {
            // Script code may change cells: kept walks of blocks go.
            stat_memo_forget();
            u8 n = p[0], kind = p[1], index = p[2];
            p += 3;
            NEED(n);
            valrec *args = top - n + 1;
            if (kind == 0) {
                if (WNAbort()) goto abandon;
                // The return position is kept as an offset into the run's code, so a run with code
                // is needed before jumping.
                const u8 *entry = curscript && curscrun && curscrun->code ? scfunction(curscript, index) : nullptr;
                if (entry) {
                    // The arguments stay where they are; TK_S_ENTRY at the target builds the frame
                    // above them.
                    retequ = p;
                    p = entry;
                    break;
                }
            } else if (kind == 1 || kind == 2) {
                scriptrec *from = kind == 1 ? curscript : (www ? www->script : nullptr);
                scriptrec *bound = nullptr;
                s32 value = -1;
                clstr module = nullptr, name = nullptr;
                u16 found = from ? scgetimport(from, index, &bound, &value, &module, &name) : 0;
                if (found && bound && value >= 0) {
                    curvalue = top;
                    if (kind == 1) {
                        // The position after the call is passed on in curequ. On success the loop
                        // simply continues with the code and stack that scexecute left in the
                        // globals.
                        curequ = p;
                        if (scexecute(bound, u32(value), 0, -s32(n))) {
                            p = curequ;
                            top = curvalue;
                            break;
                        }
                    } else if (scexecute(bound, u32(value), 1, -s32(n))) {
                        stat_memo_forget();
                        // The call is finished when scexecute returns, so the loop stays in the
                        // same code and just lowers top below the arguments.
                        top = args - 1;
                        break;
                    }
                    stat_memo_forget();
                    curequ = p;
                    // The call could not start: its arguments are released and popval gets an
                    // error, so that a following TK_S_RESULT does not push an older result.
                    poprelease(args, n);
                    top = args - 1;
                    set_perr(&popval, EV_CALL);
                    break;
                }
                // No script offers the import, but its module and name are known, so it is tried
                // as an external function.
                if (!found && module && name) {
                    curvalue = top;
                    xfcnexec(args, n, &popval, module, name);
                    stat_memo_forget();
                    poprelease(args, n);
                    top = args - 1;
                    break;
                }
            }
            poprelease(args, n);
            top = args - 1;
            set_perr(&popval, EV_CALL);
            break;
        }

        // ---- Control
        case TK_JUMPFALSE:
        case TK_S_JUMPFALSE: {
            if (op == TK_S_JUMPFALSE && WNAbort()) goto abandon;
            NEED(1);
            s16 t = p_chknum(top);
            --top;
            // The distance counts from its own two-byte field, so 2 would lead to the next
            // element, just like not jumping.
            if (t == 0) p += rd16(p);
            else p += 2;
            break;
        }
        case TK_JUMP:
            // A jump back is a loop: it notices the abort key.
            if (rd16(p) < 0 && WNAbort()) goto abandon;
            p += rd16(p);
            break;
        // Takes the guess and the wanted value from the stack and solves the expression that
        // follows in the code. The expression is not run in passing; goalresidual evaluates it for
        // the trial values.
        case TK_GOALMARK: {
            NEED(2);
            a = top - 1;
            const u8 *expr = p;
            const u8 *end = goalend(p);
            top = a;
            if (popnum(a, 2)) {
                // A goal expression may contain another, so the outer one's state is kept in
                // locals and put back after the search.
                const u8 *keepgoal = goalp;
                valrec *keepentry = goalentry;
                double keepguess = the_guess, keepknown = the_known;
                double guess = curval[0];
                goalp = expr;
                goalentry = a;
                the_known = curval[1];
                curvalue = a;
                // The search starts from the interval between the guess and the guess plus 1.
                findroot(a, guess, guess + 1, goalresidual);
                goalp = keepgoal;
                goalentry = keepentry;
                the_guess = keepguess;
                the_known = keepknown;
            }
            end_goalp = end;
            // The expression is stepped over even when the operands were unusable and no search
            // took place.
            p = end;
            break;
        }
        case TK_GOALSEEK:  // end of a goal-seek expression
            end_goalp = p;
            return;
        case TK_IF: break;
        case TK_GUESS:
            PUSH();
            pushdouble(top, the_guess);
            break;
        // The n operands are an index and n - 1 choices, counted from 0. With n of 4, index 2
        // picks the third choice and index 3 is an error.
        case TK_CHOOSE: {
            u8 n = *p++;
            if (n == 0) {
                PUSH();
                set_perr(top, EV_CHOOSE);
                break;
            }
            NEED(n);
            a = top - n + 1;
            top = a;
            valrec idx = *a;
            s32 choice = idx.type == VT_NUMBER ? vstolong(idx.v.num) : 0;
            // An error as index stays in place as the result; only the choices are released.
            if (idx.type == VT_ERROR) {
                poprelease(a + 1, u16(n - 1));
                break;
            }
            if (choice < 0 || choice >= s32(n) - 1) {
                poprelease(a, n);
                set_perr(a, EV_CHOOSE);
                break;
            }
            valrec *pick = a + 1 + choice;
            if (pick->type == VT_STRING || pick->type == VT_OWNED) {
                uchar buf[LSTR_BUF];
                clstr t = vstext(pick);
                // The text is saved before the release, which may free it.
                memcpy(buf, t, size_t(t[0]) + 1);
                poprelease(a, n);
                pushstr(a, buf);
            } else {
                valrec keep = *pick;
                if (keep.type == VT_FRAME) set_perr(&keep, EV_NOTVALUE);
                // keep has taken over the value, so the entry is made a number and poprelease
                // leaves the value alone.
                pick->type = VT_NUMBER;
                poprelease(a, n);
                *a = keep;
            }
            break;
        }

        // ---- Layout: skipped
        case TK_L_BLANK: case TK_L_LF: case 36: case TK_L_PARENS: case TK_LPAREN: case TK_RPAREN:
        case TK_L_MORE: case TK_L_NAMEGAP:
            break;
        case TK_L_BLANKS: case TK_L_LFS: p++; break;
        case TK_L_VERBATIM: p += 2 + rdu16(p); break;

        // ---- Operators
        case TK_ADDK: case TK_SUBK: case TK_MULK: case TK_DIVK: {
            double k = rdf64(p);
            p += 8;
            NEED(1);
            if (top->type == VT_NUMBER) {
                double &v = top->v.num;
                switch (op) {
                case TK_ADDK: v += k; break;
                case TK_SUBK: v -= k; break;
                case TK_MULK: v *= k; break;
                default:
                    if (k == 0) set_perr(top, EV_DIV0);
                    else v /= k;
                }
            } else if (popnum(top, 1)) {
                // Any other operand that popnum accepts counts as 0: adding k gives k, subtracting
                // it gives -k, and the remaining two give 0.
                pushdouble(top, op == TK_ADDK ? k : op == TK_SUBK ? -k : 0.0);
            }
            break;
        }
        case TK_ADD: case TK_ADDDAYS: case TK_SUB: case TK_MUL: {
            NEED(2);
            a = top - 1;
            if (a->type == VT_NUMBER && top->type == VT_NUMBER) {
                if (op == TK_SUB) a->v.num -= top->v.num;
                else if (op == TK_MUL) a->v.num *= top->v.num;
                else a->v.num += top->v.num;
            } else if (popnum(a, 2)) {
                // With a non-number among the operands, sums and differences use the numbers
                // popnum produced, while a product is 0.
                pushdouble(a, op == TK_SUB ? curval[0] - curval[1] : op == TK_MUL ? 0.0 : curval[0] + curval[1]);
            }
            top = a;
            break;
        }
        case TK_DIV: {
            NEED(2);
            a = top - 1;
            if (a->type == VT_NUMBER && top->type == VT_NUMBER) {
                if (top->v.num == 0) set_perr(a, EV_DIV0);
                else a->v.num /= top->v.num;
            } else {
                // Noted before popnum takes the entries away: a divisor that was no number gives
                // the division error, just as 0 does.
                bool goodnum = top->type == VT_NUMBER;
                if (popnum(a, 2)) {
                    if (!goodnum || curval[1] == 0) set_perr(a, EV_DIV0);
                    else pushdouble(a, 0);
                }
            }
            top = a;
            break;
        }
        case TK_NEG:
            NEED(1);
            // Anything but a number, errors included, passes through unchanged.
            if (top->type == VT_NUMBER) top->v.num = -top->v.num;
            break;
        case TK_POW: {
            NEED(2);
            a = top - 1;
            if (a->type == VT_NUMBER && top->type == VT_NUMBER) {
                double r;
                // The power goes to a separate variable, as both operands are passed by address.
                zorpow(&a->v.num, &top->v.num, &r);
                a->v.num = r;
            } else if (popnum(a, 2)) {
                pushdouble(a, 1);
            }
            top = a;
            break;
        }
        case TK_CONCAT: {
            NEED(2);
            a = top - 1;
            bool an = a->type == VT_NUMBER, as = a->type == VT_STRING || a->type == VT_OWNED;
            bool bn = top->type == VT_NUMBER, bs = top->type == VT_STRING || top->type == VT_OWNED;
            uchar buf[LSTR_BUF], tmp[LSTR_BUF];
            if ((an || as) && (bn || bs)) {
                // Both texts are put together in local buffers before the entries are released,
                // because vstext may point into what the release frees.
                if (an) str(buf, &a->v.num);
                else memcpy(buf, vstext(a), size_t(vstext(a)[0]) + 1);
                if (bn) str(tmp, &top->v.num);
                else memcpy(tmp, vstext(top), size_t(vstext(top)[0]) + 1);
                ustrcat(buf, tmp);
                vsrelease(top);
                vsrelease(a);
                pushstr(a, buf);
            } else if (popstr(a, 2)) {
                memcpy(buf, curpstr[0], size_t(curpstr[0][0]) + 1);
                ustrcat(buf, curpstr[1]);
                pushstr(a, buf);
            }
            top = a;
            break;
        }
        case TK_AND: case TK_OR: {
            NEED(2);
            a = top - 1;
            // Both sides have been evaluated by now, so nothing is skipped. The right one is read
            // first, even if the left one turns out to be an error and stays as the result.
            s16 tb = p_chknum(top);
            if (a->type != VT_ERROR) {
                s16 ta = p_chknum(a);
                pushdouble(a, op == TK_AND ? (ta && tb) : (ta || tb));
            }
            top = a;
            break;
        }
        case TK_NOT:
            NEED(1);
            if (top->type == VT_ERROR) break;
            if (top->type == VT_NUMBER) top->v.num = top->v.num == 0 ? 1 : 0;
            else {
                vsrelease(top);
                // Text and references count as false, so their negation is 1.
                pushdouble(top, 1);
            }
            break;
        case TK_EQ: case TK_GT: case TK_GE: case TK_LT: case TK_LE: case TK_NE: {
            NEED(2);
            a = top - 1;
            top = a;
            s16 c = compar(a);
            // 2 is no ordering: what compar left in the entry stands as the result.
            if (c == 2) break;
            bool r;
            switch (op) {
            case TK_EQ: r = c == 0; break;
            case TK_GT: r = c > 0; break;
            case TK_GE: r = c >= 0; break;
            case TK_LT: r = c < 0; break;
            case TK_LE: r = c <= 0; break;
            default: r = c != 0; break;
            }
            pushdouble(a, r ? 1 : 0);
            break;
        }
        case TK_U_IN: case TK_U_INCH: case TK_U_MIL: case TK_U_MILS: case TK_U_PT:
        case TK_U_POINTS: case TK_U_DPT: case TK_U_DECIPOINTS: case TK_U_MM: case TK_U_MILLIMETRES: {
            // Two neighbouring opcodes share a factor, hence the halving: 2 with the first unit
            // gives 2880.
            double f = unitfactor[(op - TK_U_IN) / 2];
            NEED(1);
            if (top->type == VT_NUMBER) top->v.num *= f;
            else if (popnum(top, 1)) pushdouble(top, 0);
            break;
        }

        // ---- Special elements
        case TK_OPAQUE: {
            // The length counts its own byte, so 0 is read as 1 and p still moves past it.
            u8 n = p[0] ? p[0] : 1;
            p += n;
            PUSH();
            set_perr(top, EV_OPAQUE);
            break;
        }
        case TK_PLUS: case TK_UNUSED236: case TK_UNUSED237: case TK_UNUSED238: case TK_UNUSED239:
        case TK_UNUSED240: case TK_UNUSED241:
        case TK_END:
            // Leaves the stack as it is and does not end a script run; the caller finds the result
            // through the position it started from.
            return;

        // ---- Script opcodes
        case TK_S_LONGCMD: case TK_S_CMD: {
            // The length counts its own field: 253 one byte, 243 two.
            u16 field = op == TK_S_LONGCMD ? 2 : 1;
            u16 total = op == TK_S_LONGCMD ? rdu16(p) : p[0];
            // A length byte of 5 after opcode 253 means 4 command bytes. A length smaller than its
            // own field gives an empty command, not a wrapped count.
            u16 len = total > field ? u16(total - field) : 0;
            const u8 *cmd = p + field;
            // Set past the command before it runs, and read back afterwards, so a command can send
            // the script elsewhere.
            curequ = cmd + len;
            if (WNAbort()) goto abandon;
            runcommand(cmd, len, top);
            p = curequ;
            break;
        }
        case TK_S_ASSIGN: {
            u8 scope = p[0], index = p[1];
            p += 2;
            if (WNAbort()) goto abandon;
            NEED(1);
            // Imports of the sheet's script cannot be assigned. The value on top is kept out of
            // the search, and it is popped below whether a slot was found or not.
            valrec *slot = scope == 2 ? nullptr : scriptvar(scope, index, top - 1);
            if (slot && slot != top) assign(slot, top);
            vsrelease(top);
            top->type = VT_NUMBER;
            --top;
            break;
        }
        case TK_S_LOOPTEST: {
            s16 d = rd16(p);
            if (WNAbort()) goto abandon;
            NEED(3);
            a = top - 2;
            bool jump;
            if (a[0].type == VT_NUMBER && a[1].type == VT_NUMBER && a[2].type == VT_NUMBER) {
                int c = DCOMP(&a[0].v.num, &a[2].v.num);  // limit against counter
                // The sign of the step decides on which side of the limit the jump is taken; a
                // step of 0 counts as upward.
                jump = a[1].v.num >= 0 ? c == 1 : c == -1;
            } else {
                poprelease(a, 3);
                // A loop whose limit, step or counter is no number takes the jump as well.
                jump = true;
            }
            top = a - 1;
            p += jump ? d : 2;
            break;
        }
        // Starts a function on the arguments its caller pushed. The locals go above them and the
        // frame on top, holding the outer frame, the outer variables, the return position and the
        // nesting depth.
        case TK_S_ENTRY: {
            u8 nargs = p[0], nlocals = p[1];
            p += 2;
            if (WNAbort()) goto abandon;
            // Calls nest at most SC_MAXCALLS deep: a function that calls
            // itself without end stops its run with a message.
            const u16 depth = u16((curscstack && curscstack->type == VT_FRAME ? curscstack->unused : 0) + 1);
            if (depth > SC_MAXCALLS) {
                error(ERR_CALLSDEEP);
                goto abandon;
            }
            NEED(nargs);
            valrec *args = top - nargs + 1;
            // Room for the locals, the frame and a margin, counted from
            // the running top.
            bool room = vsroom(top, 50u + nlocals) != 0;
            if (!room) {
                // Without room the function is not entered: the arguments go, popval holds the
                // error, and the code continues at the return position, or the run ends if there
                // is none.
                poprelease(args, nargs);
                top = args - 1;
                set_perr(&popval, EV_NOROOM);
                if (retequ && curscrun && curscrun->code) {
                    p = retequ;
                    retequ = nullptr;
                } else if (endrun(top, p)) {
                    return;
                }
                break;
            }
            for (valrec *e = args; e <= top; e++) {
                // Text arguments become owned copies, since they are variables from here on and
                // assign frees just the owned kind.
                if (e->type == VT_STRING) {
                    lstr copy = stralloc(vstext(e));
                    vsrelease(e);
                    if (copy) {
                        e->type = VT_OWNED;
                        e->v.owned = copy;
                    } else {
                        set_perr(e, EV_NOROOM);
                    }
                }
            }
            for (u32 i = 0; i < nlocals; i++) {
                ++top;
                *top = valrec{};
            }
            ++top;
            top->type = VT_FRAME;
            top->unused = depth;
            top->v.frame.stack = encpos(curscstack);
            top->v.frame.local = encpos(cursclocal);
            top->x.ret = retequ && curscrun && curscrun->code ? u32(retequ - curscrun->code) : VS_NORET;
            // Cleared, so that a later entry made without a call does not take this position for
            // its own.
            retequ = nullptr;
            // One below the first argument, which makes index 1 the first variable.
            cursclocal = args - 1;
            curscstack = top;
            break;
        }
        // The copy is made as a value, so an owned text is not shared by two entries.
        case TK_S_DUP:
            NEED(1);
            PUSH();
            copyvalue(top, top - 1);
            break;
        case TK_S_DROP:
            NEED(1);
            vsrelease(top);
            top->type = VT_NUMBER;
            --top;
            break;
        case TK_S_RESULT:
            PUSH();
            if (popval.type == VT_STRING) {
                uchar buf[LSTR_BUF];
                clstr t = vstext(&popval);
                memcpy(buf, t, size_t(t[0]) + 1);
                pushstr(top, buf);
            } else {
                // popval is copied and not emptied, so the same result can be pushed again.
                copyvalue(top, &popval);
            }
            break;
        case TK_S_RETURN:
        case TK_S_RETURN0:
            if (op == TK_S_RETURN) {
                NEED(1);
                // An owned text moves to the string pool first; otherwise the release below would
                // free what popval still points to.
                if (top->type == VT_OWNED) {
                    uchar buf[LSTR_BUF];
                    memcpy(buf, top->v.owned, size_t(top->v.owned[0]) + 1);
                    if_free(&top->v.owned);
                    pushstr(top, buf);
                }
                popval = *top;
                if (popval.type == VT_FRAME) set_perr(&popval, EV_NOTVALUE);
                vsrelease(top);
                top->type = VT_NUMBER;
                --top;
            } else {
                // A return without a value gives 0.
                pushdouble(&popval, 0);
            }
            if (fnreturn(top, p)) return;
            break;
        case TK_S_END:
            if (endrun(top, p)) return;
            break;

        case TK_ESCAPE: {
            u8 sub = *p++;
            // A function without arguments writes its result above top, so one free entry is made
            // sure of beforehand.
            if (top >= vslimit && !vsroom(top, 1)) goto overflow;
            // The token is checked against the table size before its entry is read; sscalc2 turns
            // an unknown one into an error.
            if (u16(256 + sub) < VX_NTOKENS && fns[256 + sub].nargs > 0) NEED(fns[256 + sub].nargs);
            curvalue = top;
            top = sscalc2(top, sub);
            break;
        }

        // ---- Built-in functions
        default: {
            const evalfndef &d = fns[op];
            // A negative count in the table means a variable number of arguments, given by the
            // byte after the opcode.
            u16 n = d.nargs >= 0 ? u16(d.nargs) : *p++;
            NEED(n);
            // With arguments the result replaces the first of them; without any it needs an entry
            // of its own.
            if (n == 0) {
                PUSH();
                a = top;
            } else {
                a = top - n + 1;
            }
            // A called function finds its last argument at curvalue and can evaluate above it.
            curvalue = top;
            d.fn(a, n);
            top = a;
            break;
        }
        }
        continue;

    abandon:
        // The abort key: the innermost run ends at once.
        if (endrun(top, p)) return;
        continue;

    overflow:
        // No room for another entry.
        fault = EV_NOROOM;
        goto stop;
    underflow:
        // Fewer entries than the element takes.
        fault = EV_FEW;
    stop:
        // A run started here ends; a formula gives the fault's error.
        if (curscrun && scstack + curscrun->base >= floor) {
            if (endrun(top, p)) return;
            // The run is gone and p and top belong to the code around it, which goes on.
            continue;
        }
        // Releases what the broken formula left, with the count held to the 16 bits poprelease
        // takes.
        if (top > floor) poprelease(floor + 1, u16(top - floor > 65535 ? 65535 : top - floor));
        // Written where the caller expects the value, so a fault reads like any other error
        // result.
        set_perr(floor + 1, fault);
        return;
    }
#undef NEED
#undef PUSH
}

// Clears the positions and goal-seek state, and resets the value stack last, after the globals
// that refer to its entries.
void eval_reset() {
    curequ = nullptr;
    curscript = nullptr;
    // Run records left by an abandoned test are not freed: they may live
    // in a caller's storage.
    curscrun = nullptr;
    retequ = nullptr;
    popval = valrec{};
    goalp = end_goalp = nullptr;
    the_guess = the_known = 0;
    goalentry = nullptr;
    valstack_reset();
}
