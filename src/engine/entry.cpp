// Cell entry.
#include "engine/entry.h"

#include <cstring>
#include <utility>

#include "engine/cells.h"
#include "engine/copy.h"
#include "engine/parse.h"
#include "engine/recalc.h"
#include "engine/refwalk.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "engine/valstack.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "script/errors.h"
#include "sheetwin/sheetwin.h"

u16 lastestart, lasteend;

namespace {

// Puts back the current cell and sheet and the parse mode.
struct entryguard {
    s16 r = rrr, c = ccc;
    wsrec *ws = www;
    u16 mode = parsing;
    ~entryguard() {
        rrr = r;
        ccc = c;
        www = ws;
        parsing = mode;
    }
};

inline bool istext(const cellrec &c) {
    u8 k = c.flags & CK_MASK;
    return !(c.flags & CF_CLEARED) && (k == CK_STEXT || k == CK_LTEXT);
}
// Empty, attributes only, cleared or hidden: a text may spill over it.
inline bool spillable(const cellrec *c) {
    return !c || (c->flags & CK_MASK) <= CK_ATTR || (c->flags & CF_CLEARED) || (c->fmt & FMT_HIDDEN);
}

// The first cell from col going by step that holds a value, is not
// cleared and is not hidden: whether it is a text.
bool textbeside(wsrec *ws, s16 row, s16 col, int step) {
    rowrec *rp = row <= ws->lastrow ? ws->rowtab[row] : nullptr;
    if (!rp) return false;
    for (s32 c = col + step; c >= rp->c1 && c <= rp->c2; c += step) {
        const cellrec *x = rp->cell(s16(c));
        if ((x->flags & CK_MASK) <= CK_ATTR || (x->flags & CF_CLEARED) || (x->fmt & FMT_HIDDEN)) continue;
        return istext(*x);
    }
    return false;
}

const cellrec *cellat(wsrec *ws, s32 row, s32 col) {
    if (row < 0 || row > ws->lastrow || col < 0) return nullptr;
    rowrec *rp = ws->rowtab[row];
    if (!rp || col < rp->c1 || col > rp->c2) return nullptr;
    return rp->cell(s16(col));
}

// A locked cell of the block, when the sheet is protected.
bool lockedin(wsrec *ws, const blk &b) {
    if (!ws->protect) return false;
    s32 last = b.r2 < ws->lastrow ? b.r2 : ws->lastrow;
    for (s32 r = b.r1; r <= last; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        for (s32 c = b.c1 > rp->c1 ? b.c1 : rp->c1; c <= b.c2 && c <= rp->c2; c++)
            if (rp->cell(s16(c))->flags & CF_LOCKED) return true;
    }
    return false;
}

}  // namespace

u16 ssenter(u32 rows, u32 cols, wsrec *ws, const valrec *numrec, clstr text, const char *formula) {
    if (!ws) return 0;
    blk b{packfirst(rows), packlast(rows), packfirst(cols), packlast(cols)};
    if (b.r1 > b.r2) std::swap(b.r1, b.r2);
    if (b.c1 > b.c2) std::swap(b.c1, b.c2);
    if (b.r1 < 0 || b.c1 < 0) return 0;
    const bool single = b.r1 == b.r2 && b.c1 == b.c2;
    const bool reader = !numrec && !formula && text;
    entryguard guard;
    const s16 cursorrow = rrr, cursorcol = ccc;
    wsrec *const cursorws = www;

    // 1-2: the old cell; a locked cell of a protected sheet refuses the
    // whole entry before anything changes.
    getcell(ws, b.r1, b.c1);
    cellrec old = aitem;
    if (ws->protect && ((apitem && (apitem->flags & CF_LOCKED)) || (!single && lockedin(ws, b)))) {
        error(ERR_LOCKEDCELL);
        return 0;
    }

    // 3: the prototype of the new cell.
    u16 paint = 128;
    cellrec proto = old;
    if (old.flags == 0) {
        paint = 384;
        proto = cellrec{};
        proto.fmt = defdope;
    }

    // 4-8: what is entered.
    s16 kind = -1;
    u16 errcode = 0;
    uchar buf[LSTR_BUF + 1];
    const u8 *data = nullptr;
    s16 len = 0;
    if (text) {
        memcpy(buf, text, size_t(text[0]) + 1);
        buf[buf[0] + 1] = 0;
    }
    if (reader) {
        const uchar *s = buf + 1;
        uchar c0 = buf[0] ? s[0] : 0;
        if (buf[0] && ((c0 >= '0' && c0 <= '9') || c0 == decimal_separator || c0 == '-')) {
            const uchar *cur = s;
            double v;
            zoratof(&cur, &v, s + buf[0]);
            if (cur == s + buf[0]) {
                proto.v.num = v;
                kind = EK_NUMBER;
            }
        }
        if (kind < 0) kind = EK_TEXT;
    } else {
        if (numrec && numrec->type != VT_STRING) text = nullptr;
        if (!text && !formula) {
            if (!numrec) return 1;
            if (numrec->type == VT_NUMBER && numrec->v.num != numrec->v.num) {
                // Not a number never reaches a cell.
                proto.v.num = 0;
                errcode = EV_DOMAIN;
                kind = EK_NUMBER;
            } else if (numrec->type == VT_NUMBER) {
                proto.v.num = numrec->v.num;
                kind = EK_NUMBER;
            } else if (numrec->type == VT_ERROR) {
                // An error value is stored as an error cell.
                proto.v.num = 0;
                errcode = numrec->v.err;
                kind = EK_NUMBER;
            } else {
                return 1;
            }
        } else if (text && buf[0] && buf[1] == '=') {
            formula = reinterpret_cast<const char *>(buf + 1);
        } else if (text) {
            if (date_to_mmddyy(buf)) {
                proto.v.num = double(datetodays());
                u16 fk = fmt_kind(proto.fmt);
                if (fk < FK_DATE || fk > FK_DATE + 4)
                    proto.fmt = u16((proto.fmt & ~FMT_KIND) | (u16(FK_DATE + date_format - 1) << 4));
                kind = EK_NUMBER;
            } else if (atime_to_hrmnschn(buf)) {
                proto.v.num = timetoserial();
                u16 fk = fmt_kind(proto.fmt);
                if (fk < FK_TIME || fk > FK_TIME + 3)
                    proto.fmt = u16((proto.fmt & ~FMT_KIND) | (u16(FK_TIME + time_format) << 4));
                kind = EK_NUMBER;
            } else if (adatetime_to_serial(buf, &proto.v.num)) {
                u16 fk = fmt_kind(proto.fmt);
                if (fk < FK_DATE || fk > FK_TIME + 3)
                    proto.fmt = u16((proto.fmt & ~FMT_KIND) | (u16(FK_DATE + 3) << 4));
                kind = EK_NUMBER;
            } else {
                kind = EK_TEXT;
            }
        }
        if (formula) {
            rrr = b.r1;
            ccc = b.c1;
            www = ws;
            parsing = 1;
            const char *src = formula[0] == '=' ? formula + 1 : formula;
            len = s16(ssparser(src));
            if (len && parse_leftover()) {
                if (parse_tookimports) ssimpuses(ws, tokbuf, u32(len), -1);  // the refused code's import uses
                len = 0;
                p_err = 4;
            }
            if (!len) {
                if (!p_err) p_err = 4;
                const uchar *base = reinterpret_cast<const uchar *>(src);
                u32 n = u32(strlen(src));
                const uchar *from = lastestring && lastestring >= base && lastestring <= base + n ? lastestring : base;
                const uchar *to = estring && estring >= from && estring <= base + n ? estring : base + n;
                lastestart = u16(from - base + 1);
                lasteend = u16(to - base + 1);
                ssdebug(0);
                return 0;
            }
            data = tokbuf;
            kind = EK_FORMULA;
        }
    }
    if (kind == EK_TEXT) data = reader ? buf : text;

    // 9: store into the first cell, keeping its marks, format, lock and
    // style.
    u16 stored = enter_item(ws, b.r1, b.c1, data, &proto, kind, len);
    // The parse's import uses go back: a stored formula record holds its own.
    if (kind == EK_FORMULA && parse_tookimports) ssimpuses(ws, tokbuf, u32(len), -1);
    if (!stored) return 0;
    if (errcode) {
        epitem->flags = u8((epitem->flags & ~CK_MASK) | CK_ERROR);
        memset(epitem->v.raw, 0, sizeof epitem->v.raw);
        epitem->v.err = errcode;
    }
    ws->modified = 1;
    // Cut cells an undo put back: the next paste copies them instead.
    if (cutback.ws == ws->serial) cutback.changes = CUTBACK_CHANGED;

    // 10: what the replaced contents mean for the recalculation.
    sscheckform(ws, &old);
    u16 change = 260;

    // 11: the readers' entries.
    if (reader) {
        if (old.flags) blanker(ws, &old, 0);
        return 1;
    }

    u16 result = 1;
    if (single) {
        // 12: the user's entry at the cell cursor can be undone.
        if (b.r1 == cursorrow && b.c1 == cursorcol && ws == cursorws) {
            sskillundo();
            undoentryitem = old;
            sssetupundo(UNDO_ENTRY);
            undoblk.ws = ws->serial;
            if (psswin) sscpymkblk(&psswin->sel, &undomkblk);
        } else if (old.flags) {
            blanker(ws, &old, 0);
        }
    } else {
        // 13: the block takes copies of the first cell.
        change = u16(change + 16);
        if (old.flags) blanker(ws, &old, 0);
        result = sscopy(packrc(b.r1, b.r1), packrc(b.c1, b.c1), ws, packrc(b.r1, b.r2), packrc(b.c1, b.c2), ws,
                        CT_ALL);
    }

    // 14: without automatic recalculation the entered block shows its
    // value at once.
    if (kind == EK_FORMULA && result && !ws->autocalc) ssrecalc(ws, &b);

    // 15: a text may spill into or out of the neighbours.
    if (single) {
        const cellrec *now = cellat(ws, b.r1, b.c1);
        cellrec cur = now ? *now : cellrec{};
        bool widen = false;
        if ((old.flags & CK_MASK) <= CK_ATTR) {
            widen = textbeside(ws, b.r1, b.c1, -1) || textbeside(ws, b.r1, b.c1, 1);
        }
        if (!widen && (istext(cur) || istext(old))) {
            u16 align = cur.fmt & FMT_ALIGN;
            if (align != 0x3000 && spillable(cellat(ws, b.r1, b.c1 + 1))) widen = true;
            if ((align == 0x3000 || align == 0x2000) && b.c1 > 0 && spillable(cellat(ws, b.r1, b.c1 - 1)))
                widen = true;
        }
        if (widen) change = u16(change + 16);
    }

    // 16: repaint.
    ssinvalidate(ws, b.r1, b.r2, b.c1, b.c2, paint, u16(change + 64));
    return result;
}

void entry_reset() { lastestart = lasteend = 0; }
