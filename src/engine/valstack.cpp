// The value stack, the string pool and the pop and push routines.
#include "engine/valstack.h"

#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/cells.h"
#include "engine/sheet.h"
#include "lib/chars.h"
#include "lib/dates.h"
#include "lib/ustr.h"
#include "lib/zmath.h"

// Base of the mapped entries. reserve sets it once and growth only raises scstacksize, so pointers
// to entries stay valid while the stack grows.
valrec *scstack;
u32 scstacksize;
valrec *curvalue;
valrec *curscstack;
valrec *cursclocal;
// Last entry inside the current capacity, scstack + scstacksize - 1. It must be set again whenever
// scstacksize changes.
valrec *vslimit;

uchar *strbuf;
u32 strsize;
// Offset of the first free pool byte. Pushes write here and move it up; releases move it back
// down.
u32 strlevel;

double curval[10];
s16 curshort[10];
s32 curlong[10];
// Texts left by popstr. They point into the pool or at emptytext, so the next pushstr may
// overwrite or move them; use or copy them first.
clstr curpstr[3];

namespace {

// Entries reserved for the stack: address space only; pages are committed
// as deep evaluations touch them. Where the whole reserve is refused (a
// limit on address space), a smaller one is taken, down to VS_LEAST.
constexpr u32 VS_RESERVE = 1u << 21;
constexpr u32 VS_LEAST = 1u << 12;
constexpr u32 VS_FIRST = 66;
// Ceiling on capacity set through vssetmax. growfor applies the smaller of this and vsreserved.
u32 vsmax = VS_RESERVE;
u32 vsreserved = 0;  // entries of the reserve taken

// Length byte 0, so vstext can hand out a readable text even for an entry that holds none.
const uchar emptytext[2] = {0, 0};

u16 reserve() {
    if (scstack) return 1;
    void *p = MAP_FAILED;
    u32 n = VS_RESERVE;
    // Halves the request after each refusal, from 2097152 entries down to 4096 inclusive.
    for (; n >= VS_LEAST; n /= 2) {
        p = mmap(nullptr, size_t(n) * sizeof(valrec), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
        if (p != MAP_FAILED) break;
    }
    if (p == MAP_FAILED) {
        no_more_memory();
        return 0;
    }
    vsreserved = n;
    scstack = static_cast<valrec *>(p);
    // Mapping gives address space but no capacity: size 0 makes growfor take its first-allocation
    // branch.
    scstacksize = 0;
    curvalue = scstack;
    curscstack = cursclocal = nullptr;
    vslimit = scstack;
    return 1;
}

// Grows the capacity for n more entries above `used` entries in use: by
// what is missing, at least 50 entries and at least half the entries in use.
u16 growfor(u32 used, u32 n) {
    if (!reserve()) return 0;
    const u32 cap = vsmax < vsreserved ? vsmax : vsreserved;
    if (scstacksize == 0) {
        // The first capacity is n + 1 entries but at least 66, so a small first request leaves
        // room to spare.
        u64 first = u64(n) + 1 > VS_FIRST ? u64(n) + 1 : VS_FIRST;
        if (first > cap) {
            no_more_memory();
            return 0;
        }
        scstacksize = u32(first);
        vslimit = scstack + scstacksize - 1;
        return 1;
    }
    if (used <= scstacksize && n <= scstacksize - used) return 1;
    // With size 66, 60 used and 10 wanted, 5 are missing; the minimum raises that to 50 and the
    // size becomes 116. The sums are 64-bit so that a huge n cannot wrap past the check against
    // cap.
    u64 add = u64(n) + used - (u64(scstacksize) - 1);
    if (add < 50) add = 50;
    if (add < used / 2) add = used / 2;
    if (u64(scstacksize) + add > cap) {
        no_more_memory();
        return 0;
    }
    scstacksize = u32(scstacksize + add);
    vslimit = scstack + scstacksize - 1;
    return 1;
}

}  // namespace

u16 sccheckstack(u32 n) {
    if (!reserve()) return 0;
    // The entries in use run up to and including curscstack; with none set, one entry is still
    // counted as used.
    u32 used = curscstack ? vsindex(curscstack) + 1 : 1;
    return growfor(used, n);
}

u16 vsroom(const valrec *top, u32 n) {
    if (!reserve()) return 0;
    return growfor(top ? vsindex(top) + 1 : 1, n);
}

// Zero or a value beyond the reserve restores the full limit. Capacity already granted is not
// taken back; only later growth is refused.
void vssetmax(u32 entries) { vsmax = entries && entries < VS_RESERVE ? entries : VS_RESERVE; }

// ---- String pool -------------------------------------------------------------

clstr vstext(const valrec *e) {
    if (e->type == VT_STRING && e->v.str < strsize) return strbuf + e->v.str;
    if (e->type == VT_OWNED && e->v.owned) return e->v.owned;
    return emptytext;
}

// A pool string is released by lowering strlevel to its start, which also gives up every string
// stored above it. The bytes stay readable until the next push, and the entry keeps its type.
void vsrelease(valrec *e) {
    if (e->type == VT_STRING) {
        if (e->v.str < strlevel) strlevel = e->v.str;
    } else if (e->type == VT_OWNED) {
        if_free(&e->v.owned);
    }
}

// Stores a copy of text at strlevel and makes e refer to it by offset, which survives a move of
// the pool. The old content of e is overwritten without being released, so callers release it
// first. A null text is stored as an empty one.
void pushstr(valrec *e, clstr text) {
    u32 n = text ? text[0] : 0;
    if (strlevel + n + 1 > strsize) {
        // The text may itself lie in the pool, which lbrealloc can move, so it is saved before
        // growing and copied back from here.
        uchar aside[LSTR_BUF];
        if (n) memcpy(aside, text, n + 1);
        aside[0] = uchar(n);
        u32 size = strsize ? strsize * 2 : 256;
        while (size < strlevel + n + 1) size *= 2;
        if (!lbrealloc(&strbuf, strsize, size)) {
            set_perr(e, EV_POOL);
            return;
        }
        strsize = size;
        memcpy(strbuf + strlevel, aside, n + 1);
    } else if (n) {
        // A text just released can overlap the free area it is copied to, hence memmove.
        memmove(strbuf + strlevel, text, n + 1);
    } else {
        strbuf[strlevel] = 0;
    }
    e->type = VT_STRING;
    e->v.str = strlevel;
    // The length byte counts too: "abc" pushed at offset 0 leaves strlevel at 4.
    strlevel += n + 1;
}

void pushcstr(valrec *e, const char *text) {
    uchar buf[LSTR_BUF];
    size_t n = text ? strlen(text) : 0;
    if (n > LSTR_MAX) n = LSTR_MAX;
    buf[0] = uchar(n);
    if (n) memcpy(buf + 1, text, n);
    pushstr(e, buf);
}

// The result is the low 24 bits as a number; the top byte is dropped. 0x030201 gives 1 + 512 +
// 196608 = 197121.
void pushrgb(valrec *e, u32 colour) {
    pushdouble(e, double(colour & 0xFF) + 256.0 * double((colour >> 8) & 0xFF) +
                      65536.0 * double((colour >> 16) & 0xFF));
}

void pushref(valrec *e, const blk &b, const wsrec *ws) {
    e->type = VT_REF;
    e->v.ref = b;
    // The sheet is kept by serial, not by pointer, and looked up again by vsrefsheet; 0 stands for
    // no sheet.
    e->x.ws = ws ? ws->serial : 0;
}

// ---- Pops -----------------------------------------------------------------------

s32 vstolong(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return s32(x);
}

// Reads n entries starting at e into curval, counting anything that is not a number as 0. Only the
// first ten values are kept, but all n entries are released. On an error the result is 0 and e
// holds the error.
u16 popnum(valrec *e, u16 n) {
    u16 err = 0, haserr = 0;
    // Going from the top down lets a lower entry's error overwrite a higher one's, so with errors
    // in e[0] and e[2] the one in e[0] is reported.
    for (s32 i = s32(n) - 1; i >= 0; i--) {
        valrec *a = e + i;
        double v = 0;
        switch (a->type) {
        case VT_NUMBER: v = a->v.num; break;
        case VT_ERROR:
            err = a->v.err;
            haserr = 1;
            break;
        case VT_STRING:
        case VT_OWNED: vsrelease(a); break;
        default: break;
        }
        if (a->type != VT_ERROR) a->type = VT_NUMBER;
        if (i < 10) curval[i] = v;
    }
    if (haserr) {
        set_perr(e, err);
        return 0;
    }
    return 1;
}

u16 poplong(valrec *e, u16 n) {
    u16 r = popnum(e, n);
    for (u32 i = 0; i < n && i < 10; i++) curlong[i] = vstolong(curval[i]);
    return r;
}

u16 popshort(valrec *e, u16 n) {
    u16 r = popnum(e, n);
    for (u32 i = 0; i < n && i < 10; i++) curshort[i] = vstoshort(curval[i]);
    return r;
}

// Releases entries without converting them or storing values. Returns the error of the lowest
// entry that has one, or 0.
u16 poprelease(valrec *e, u16 n) {
    u16 err = 0;
    for (s32 i = s32(n) - 1; i >= 0; i--) {
        valrec *a = e + i;
        if (a->type == VT_ERROR) err = a->v.err;
        else vsrelease(a);
    }
    return err;
}

// Like popnum for texts: the first three go to curpstr, and an entry that is not a pool string
// yields an empty text and becomes the number 0.
u16 popstr(valrec *e, u16 n) {
    u16 err = 0, haserr = 0;
    for (s32 i = s32(n) - 1; i >= 0; i--) {
        valrec *a = e + i;
        clstr t = emptytext;
        if (a->type == VT_STRING) {
            // The pointer is taken before the release and remains readable, since releasing only
            // lowers strlevel.
            t = vstext(a);
            vsrelease(a);
        } else if (a->type == VT_ERROR) {
            err = a->v.err;
            haserr = 1;
        } else {
            // An owned text stays readable only while the entry keeps it;
            // the callers read texts of pool strings.
            if (a->type == VT_OWNED) vsrelease(a);
            a->type = VT_NUMBER;
            a->v.num = 0;
        }
        if (i < 3) curpstr[i] = t;
    }
    if (haserr) {
        set_perr(e, err);
        return 0;
    }
    return 1;
}

namespace {

// A date or time argument: a number from low up to the end of the serial
// range is split by fromnum, a text is read by fromtext; anything else is
// a domain error.
u16 popdatetime(valrec *e, double low, void (*fromnum)(double *), int (*fromtext)(clstr)) {
    // The upper bound is exclusive at DATE_MAX + 1, so a time of day on the last date is still
    // accepted.
    if (e->type == VT_NUMBER && e->v.num >= low && e->v.num < double(DATE_MAX + 1)) {
        double v = e->v.num;
        fromnum(&v);
        return 1;
    }
    if (e->type == VT_STRING) {
        clstr t = vstext(e);
        vsrelease(e);
        uchar copy[LSTR_BUF];
        memcpy(copy, t, size_t(t[0]) + 1);
        if (fromtext(copy)) return 1;
    } else {
        vsrelease(e);
    }
    set_perr(e, EV_DOMAIN);
    return 0;
}

}  // namespace

u16 popdate(valrec *e) {
    // Every date the date layer holds, 1 January 100 on.
    return popdatetime(e, double(DATE_MIN), [](double *v) { days_to_mmddyy(v); }, date_to_mmddyy);
}
u16 poptime(valrec *e) { return popdatetime(e, 0, time_to_hms, atime_to_hrmnschn); }

// Puts the corners in order, so rows 9 to 4 become 4 to 9. Other kinds of entry are left alone.
void popregion(valrec *e) {
    if (e->type != VT_REF && e->type != VT_FRACBLK) return;
    blk &b = e->v.ref;
    if (b.r1 > b.r2) std::swap(b.r1, b.r2);
    if (b.c1 > b.c2) std::swap(b.c1, b.c2);
}

// A 0 can mean the number zero, a text or an error; after an error e still has type VT_ERROR,
// which tells them apart.
s16 p_chknum(valrec *e) {
    if (e->type == VT_NUMBER) return s16(cmpzero(&e->v.num));
    popnum(e, 1);
    return 0;
}

void zornumfn1(valrec *e, numfn1 f) {
    // Numbers are computed in place and leave curval untouched; only the slower path through
    // popnum changes it.
    if (e->type == VT_NUMBER) {
        double r;
        f(&e->v.num, &r);
        e->v.num = r;
        return;
    }
    if (popnum(e, 1)) {
        double r;
        f(&curval[0], &r);
        pushdouble(e, r);
    }
}

// The result replaces e[0]; e[1] is left for the caller to drop.
void zornumfn2(valrec *e, numfn2 f) {
    if (e[0].type == VT_NUMBER && e[1].type == VT_NUMBER) {
        double r;
        f(&e[0].v.num, &e[1].v.num, &r);
        e->v.num = r;
        return;
    }
    if (popnum(e, 2)) {
        double r;
        f(&curval[0], &curval[1], &r);
        pushdouble(e, r);
    }
}

void strfunc(valrec *e, lstr (*f)(lstr)) {
    if (!popstr(e, 1)) return;
    // f works on a private copy, because the popped text lies in released pool space that pushstr
    // is about to reuse.
    uchar buf[LSTR_BUF];
    memcpy(buf, curpstr[0], size_t(curpstr[0][0]) + 1);
    f(buf);
    pushstr(e, buf);
}

// ---- Cells and comparison ---------------------------------------------------------

u16 fetchcell(valrec *e, wsrec *ws, s16 row, s16 col) {
    if (!ws) {
        set_perr(e, EV_NOSHEET);
        return 0;
    }
    row &= 0x7FFF;
    col &= 0x7FFF;
    rowrec *r;
    if (row <= ws->lastrow && (r = ws->rowtab[row]) != nullptr && col >= r->c1 && col <= r->c2) {
        const cellrec *c = r->cell(col);
        // A cleared cell can still hold its old content for undo, so it has to read as empty here.
        if (!(c->flags & CF_CLEARED)) {
            switch (c->flags & CK_MASK) {
            case CK_NUMBER: pushdouble(e, c->v.num); return 1;
            case CK_STEXT: pushstr(e, c->v.stext); return 1;
            case CK_LTEXT: pushstr(e, c->v.ltext); return 1;
            // Only EV_NA passes through unchanged; any other error in the cell becomes EV_CELLERR.
            case CK_ERROR: set_perr(e, c->v.err == EV_NA ? u16(EV_NA) : u16(EV_CELLERR)); return 1;
            default: break;
            }
        }
    }
    pushdouble(e, 0);
    return 0;
}

wsrec *vsrefsheet(const valrec *e) {
    // A fractional block keeps its edges where a reference keeps its sheet.
    if (e->type != VT_REF || !e->x.ws) return nullptr;
    return ssfindserial(e->x.ws);
}

// Compares e with the entry above it and returns -1, 0 or 1, or 2 when either is an error, which
// is then left in e. Texts are released.
s16 compar(valrec *e) {
    valrec *b = e + 1;
    if (e->type == VT_NUMBER && b->type == VT_NUMBER) return s16(-DCOMP(&e->v.num, &b->v.num));
    bool es = e->type == VT_STRING || e->type == VT_OWNED;
    bool bs = b->type == VT_STRING || b->type == VT_OWNED;
    if (es && bs) {
        s16 d = cistrcmp(vstext(e), vstext(b));
        vsrelease(b);
        vsrelease(e);
        return s16(d < 0 ? -1 : d > 0 ? 1 : 0);
    }
    // Different kinds: by the type tags (a number above a string).
    u16 lt = e->type == VT_OWNED ? u16(VT_STRING) : e->type;
    // Both tags are saved before popnum, which rewrites the types to VT_NUMBER. Owned and pool
    // texts count as one kind, and two entries of the same kind here compare equal.
    u16 rt = b->type == VT_OWNED ? u16(VT_STRING) : b->type;
    if (!popnum(e, 2)) return 2;
    s32 d = s32(rt) - s32(lt);
    return s16(d < 0 ? -1 : d > 0 ? 1 : 0);
}

// Empties the stack and the pool but keeps the mapping for the next run. Owned texts are freed
// before curvalue is moved back, because it marks how far the sweep goes.
void valstack_reset() {
    // Owned strings left on the stack belong to abandoned runs: free them.
    if (scstack)
        for (valrec *p = scstack; p <= curvalue && p < scstack + scstacksize; p++)
            if (p->type == VT_OWNED) if_free(&p->v.owned);
    if (scstack) {
        curvalue = scstack;
        *scstack = valrec{};
    }
    curscstack = cursclocal = nullptr;
    scstacksize = 0;
    vslimit = scstack;
    vsmax = VS_RESERVE;
    if_free(&strbuf);
    strsize = 0;
    strlevel = 0;
    for (auto &v : curval) v = 0;
    for (auto &v : curshort) v = 0;
    for (auto &v : curlong) v = 0;
    // The pool these may have pointed into has just been freed.
    for (auto &p : curpstr) p = emptytext;
}
