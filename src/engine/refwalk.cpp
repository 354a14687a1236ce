// The reference walker and the import tables of a sheet.
#include "engine/refwalk.h"

#include <cstring>

#include "engine/bytecode.h"
#include "engine/reftext.h"
#include "lib/chars.h"
#include "lib/ustr.h"
#include "script/script.h"

// Walks formula code token by token and keeps the sheet's tables of imported script items.
// ssgetref moves the shared cursor tokptr to the next operand of a wanted class and leaves it
// there, so the caller steps over the operand before calling again. ssimpuses drives that walk to
// count the imports a piece of code uses, while ssgetwsimpnr enters items and ssdropwsimp releases
// them. Code refers to an import by its index, so an emptied slot stays in place and is filled
// again later.
const u8 *tokptr;
const u8 *tokend;
u16 curtok;
u16 thewsimpnr;
u16 thewsimpfull;

namespace {

bool selected(u8 cls, s16 mask) {
    // The end is selected under every mask, otherwise the walk would run past it.
    if (cls == TC_END) return true;
    if (cls <= TC_BLOCK) return mask & WR_REFS;
    if (cls == TC_NAME) return mask & WR_NAMES;
    if (cls >= TC_XCELL && cls <= TC_XNAME) return mask & WR_XREFS;
    if (cls == TC_SCRIPTVAR || cls == TC_SCRIPTCALL) return mask & WR_IMPORTS;
    return false;
}

// A relative row is an offset from rrr and wraps within 32768 rows: offset -1 in row 0 gives
// 32767.
s16 relrow(s16 v) { return s16((v + rrr) & 0x7FFF); }
s16 relcol(s16 v) { return s16((v + ccc) & 0x7FFF); }

// Absolute corners of the cell or block operand at p into cvtref.
void convert(u8 cls, const u8 *p) {
    blk b;
    // In a single cell's class, bit 2 marks an absolute row and bit 1 an absolute column. A block
    // instead carries a flag byte with the bits of refabs, followed by r1, r2, c1 and c2.
    if (cls <= 3) {
        s16 r = rds16(p), c = rds16(p + 2);
        if (!(cls & 2)) r = relrow(r);
        if (!(cls & 1)) c = relcol(c);
        b = blk{r, r, c, c};
    } else {
        u8 bits = p[0];
        b = blk{rds16(p + 1), rds16(p + 3), rds16(p + 5), rds16(p + 7)};
        if (!(bits & 1)) b.r1 = relrow(b.r1);
        if (!(bits & 4)) b.r2 = relrow(b.r2);
        if (!(bits & 2)) b.c1 = relcol(b.c1);
        if (!(bits & 8)) b.c2 = relcol(b.c2);
    }
    cvtref.b = b;
    cvtref.ws = www;
}

}  // namespace

s16 ssgetref(s16 mask) {
    for (;;) {
        // With a null tokend there is no bound, and the code must then close with OP_END.
        if (tokend && tokptr >= tokend) return TC_END;
        curtok = *tokptr++;
        u8 cls = tokclass(curtok);
        if (curtok == OP_END) cls = TC_END;
        if (selected(cls, mask)) {
            // An operand cut off by the end of the code is reported as the end, so callers do not
            // get a partial one.
            if (cls != TC_END && tokend && u32(tokend - tokptr) < operandsize(cls, tokptr)) return TC_END;
            if (cls <= TC_BLOCK && (mask & WR_CONVERT)) convert(cls, tokptr);
            return cls;
        }
        // The head must be present before operandsize is given the operand. A step beyond tokend
        // is caught at the top of the loop.
        if (tokend && u32(tokend - tokptr) < operandhead(cls)) return TC_END;
        tokptr += operandsize(cls, tokptr);
    }
}

// ---- Imports -------------------------------------------------------------------

namespace {

// Item records equal: length, kind and count exactly, characters by c_upper.
bool sameitem(const u8 *a, const u8 *b) {
    if (a[0] != b[0] || a[0] == 0) return a[0] == b[0];
    u16 n = a[0];
    if (a[1] != b[1]) return false;
    u16 i = 1;
    // The count is compared as it is, since folding case would make 65 and 97 arguments equal.
    if (a[1] == 1) {  // a call: its argument count
        if (n < 2 || a[2] != b[2]) return false;
        i = 2;
    }
    for (; i < n; i++)
        if (c_upper[a[1 + i]] != c_upper[b[1 + i]]) return false;
    return true;
}

}  // namespace

// On success the index is in thewsimpnr and the caller holds one use, to be given back through
// ssdropwsimp. On failure thewsimpfull tells a full table from the other causes.
u16 ssgetwsimpnr(wsrec *ws, clstr file, const u8 *item) {
    thewsimpfull = 0;
    if (!ws || !file || !item) return 0;
    s32 fi = -1;
    for (u32 i = 0; i < ws->nimpfiles; i++) {
        if (ws->impfiles[i].name && cistrcmp(ws->impfiles[i].name, file) == 0) {
            fi = s32(i);
            break;
        }
    }
    if (fi < 0) {
        if (ws->nimpfiles >= MAXIMPORTS) {
            thewsimpfull = 1;
            return 0;
        }
        // The name is copied before the table grows, so if growing fails the copy is freed and the
        // file count stays as it was.
        lstr copy = stralloc(file);
        if (!copy) return 0;
        if (!lbrealloc(&ws->impfiles, u32(ws->nimpfiles) * sizeof(modrec), u32(ws->nimpfiles + 1) * sizeof(modrec))) {
            vxfree(copy);
            return 0;
        }
        ws->impfiles[ws->nimpfiles].name = copy;
        ws->impfiles[ws->nimpfiles].script = nullptr;
        fi = ws->nimpfiles++;
    }
    // The scan goes on past an empty slot, because the item may still stand further on and would
    // otherwise be entered twice.
    s32 freeslot = -1;
    for (u32 i = 0; i < ws->nimpfuncs; i++) {
        const u8 *e = ws->impfuncs[i].entry;
        if (!e) {
            freeslot = s32(i);
            continue;
        }
        if (e[0] == u8(fi) && sameitem(e + 1, item)) {
            ws->impfuncs[i].uses++;
            thewsimpnr = u16(i);
            return 1;
        }
    }
    if (freeslot < 0) {
        if (ws->nimpfuncs >= MAXIMPORTS) {
            thewsimpfull = 1;
            return 0;
        }
        if (!lbrealloc(&ws->impfuncs, u32(ws->nimpfuncs) * sizeof(impfunc), u32(ws->nimpfuncs + 1) * sizeof(impfunc)))
            return 0;
        freeslot = ws->nimpfuncs++;
        // Cleared at once: if the record cannot be allocated below, the slot counts as empty and
        // the next call can use it.
        ws->impfuncs[freeslot] = impfunc{};
    }
    // The record is the file's index followed by the item with its length byte, so an item of
    // length 5 takes 7 bytes.
    u8 *rec = static_cast<u8 *>(erralloc(u32(item[0]) + 2));
    if (!rec) return 0;
    rec[0] = u8(fi);
    memcpy(rec + 1, item, size_t(item[0]) + 1);
    impfunc &f = ws->impfuncs[freeslot];
    f.serial = 0;
    f.entry = rec;
    f.value = -1;
    f.uses = 1;
    thewsimpnr = u16(freeslot);
    return 1;
}

void ssdropwsimp(wsrec *ws, u16 n) {
    if (!ws || n >= ws->nimpfuncs || !ws->impfuncs[n].entry) return;
    impfunc &f = ws->impfuncs[n];
    if (f.uses > 0) f.uses--;
    if (f.uses == 0) {
        if_free(&f.entry);
        f.serial = 0;
        f.value = -1;
    }
}

// Only the sign of delta matters: each operand found adds or drops one use. The cursor is saved
// and restored, so this can be called in the middle of another walk.
void ssimpuses(wsrec *ws, const u8 *code, u32 len, s16 delta) {
    if (!ws || !code || !len) return;
    const u8 *keepptr = tokptr, *keepend = tokend;
    u16 keeptok = curtok;
    tokptr = code;
    tokend = code + len;
    for (;;) {
        s16 cls = ssgetref(WR_IMPORTS);
        if (cls != TC_SCRIPTVAR && cls != TC_SCRIPTCALL) break;
        const u8 *op = cls == TC_SCRIPTCALL ? tokptr + 1 : tokptr;  // scope, then index
        u16 n = op[1];
        // Only operands of scope 2 index this sheet's table; others, and those whose slot is
        // empty, are not counted.
        if (op[0] == 2 && n < ws->nimpfuncs && ws->impfuncs[n].entry) {
            if (delta > 0)
                ws->impfuncs[n].uses++;
            else
                ssdropwsimp(ws, n);
        }
        tokptr += operandsize(u8(cls), tokptr);
    }
    tokptr = keepptr;
    tokend = keepend;
    curtok = keeptok;
}

// The record still belongs to the table and lasts until its final use is dropped. An emptied slot
// gives null.
const u8 *sswsimpitem(const wsrec *ws, u16 n) {
    if (!ws || n >= ws->nimpfuncs) return nullptr;
    return ws->impfuncs[n].entry;
}

// Clears the cursor and the last index only; the import tables belong to their sheets and are left
// alone.
void refwalk_reset() {
    tokptr = nullptr;
    tokend = nullptr;
    curtok = 0;
    thewsimpnr = 0;
}
