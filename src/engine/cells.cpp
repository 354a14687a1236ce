// Cell storage: reading, storing, releasing, trimming and copying cells.
#include "engine/cells.h"

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/clip.h"
#include "engine/parser.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/command.h"
#include "sheetwin/sheetwin.h"

// Keeps a sheet's cells in rowtab, a table of pointers to rows, where a row is one allocation
// holding the cells from its c1 to its c2. getcell reads into the shared aitem group; enter_vector
// makes room and leaves the target in epitem, which enter_item and ssdocopy then write. A stored
// cell holds a use of its style, perhaps a use of a formula or a text of its own, and counts in
// ncells; blanker gives all of these back. Growing and trimming may move rows, so cell pointers do
// not outlast them.
const cellrec zero_item = {};

cellrec aitem;
cellrec *apitem;
rowrec *aprow;
u16 ac1 = LASTRC, ac2 = 0;

cellrec eitem;
cellrec *epitem;
rowrec *eprow;
u16 ec1, ec2;

enum { ERR_NUMBER = 12 };  // a result outside what a number can hold

// The state is reset first, so an early return leaves an empty cell. A column outside the row
// still sets aprow and its bounds, and a lazily cleared cell sets apitem while aitem stays zero.
void getcell(wsrec *ws, s16 row, s16 col) {
    aitem = zero_item;
    apitem = nullptr;
    aprow = nullptr;
    ac1 = LASTRC;
    ac2 = 0;
    if (!ws || row < 0 || row > ws->lastrow) return;
    rowrec *r = ws->rowtab[row];
    if (!r) return;
    aprow = r;
    ac1 = u16(r->c1);
    ac2 = u16(r->c2);
    if (col < r->c1 || col > r->c2) return;
    apitem = r->cell(col);
    if (apitem->flags != 0 && !(apitem->flags & CF_CLEARED)) aitem = *apitem;
}

void fetch_double(wsrec *ws, s16 row, s16 col, double *out) {
    getcell(ws, row, col);
    *out = cellkind(&aitem) == CK_NUMBER ? aitem.v.num : 0.0;
}

s32 rowslots(const rowrec *r) {
    s32 n = r->c2 - r->c1 + 1;
    s32 room = s32((malloc_usable_size(const_cast<rowrec *>(r)) - sizeof(rowrec)) / sizeof(cellrec));
    return room > n ? room : n;
}

u32 rowtabslots(const wsrec *ws) {
    u32 n = u32(ws->lastrow + 1);
    u32 room = ws->rowtab ? u32(malloc_usable_size(ws->rowtab) / sizeof(rowrec *)) : 0;
    return room > n ? room : n;
}

u16 ssvcheck(wsrec *ws, s16 row) {
    if (row < 0 || ws->lastrow >= row) return 1;
    u32 have = rowtabslots(ws);
    if (u32(row) >= have) {
        // Doubling: a tall column costs a few moves of the table, not one per row.
        u32 need = have < 16 ? 16 : have;
        while (need <= u32(row)) need *= 2;
        // Row 40 in a table of 16 slots gives 32, then 64. The cap is enough because rows end at
        // 32767, which needs 32768 slots.
        if (need > LASTRC + 1) need = LASTRC + 1;
        if (!lbrealloc(&ws->rowtab, u32(ws->lastrow + 1) * u32(sizeof(rowrec *)), need * u32(sizeof(rowrec *))))
            return 0;
    }
    // The slots past the last row may hold anything: they become empty rows.
    for (s32 r = ws->lastrow + 1; r <= row; r++) ws->rowtab[r] = nullptr;
    ws->lastrow = row;
    return 1;
}

namespace {

// Cells to allocate for a row that must hold n: the next step of a
// doubling series, never more than a row can use.
s32 growslots(s32 have, s32 n) {
    // Five slots that must hold 12 cells go to 10, then 20.
    s32 k = have < 1 ? 1 : have;
    while (k < n) k *= 2;
    return k > LASTRC + 1 ? LASTRC + 1 : k;
}

}  // namespace

// Makes the row cover columns c1 to c2 together with what it held, and leaves cell c1 in epitem.
// The row may move, so pointers to its cells from before the call must not be used.
u16 enter_vector(wsrec *ws, s16 row, s16 c1, s16 c2) {
    if (row < 0 || c1 < 0 || c2 < c1) return 0;
    if (!ssvcheck(ws, row)) return 0;
    rowrec *r = ws->rowtab[row];
    if (!r) {
        r = static_cast<rowrec *>(erralloc(rowsize(c2 - c1 + 1)));
        if (!r) return 0;
        r->c1 = c1;
        r->c2 = c2;
        ws->rowtab[row] = r;
    } else if (r->c1 > c1 || r->c2 < c2) {
        s16 n1 = r->c1 < c1 ? r->c1 : c1;
        s16 n2 = r->c2 > c2 ? r->c2 : c2;
        s32 had = r->c2 - r->c1 + 1, n = n2 - n1 + 1, slots = rowslots(r);
        if (n <= slots) {
            // Room enough: the cells move up when the row grows to the left.
            if (n1 < r->c1) {
                memmove(r->cells() + (r->c1 - n1), r->cells(), size_t(had) * sizeof(cellrec));
                memset(r->cells(), 0, size_t(r->c1 - n1) * sizeof(cellrec));
            }
            // The index counts from n1 because the cells have already moved: in a row of 5 to 9
            // widened to 3 to 11, clearing starts at index 7, column 10, and covers two cells. The
            // spare room may hold old data.
            if (n2 > r->c2) memset(r->cells() + (r->c2 - n1 + 1), 0, size_t(n2 - r->c2) * sizeof(cellrec));
            r->c1 = n1;
            r->c2 = n2;
        } else {
            s32 want = growslots(slots, n);
            rowrec *nr = static_cast<rowrec *>(erralloc(rowsize(want)));
            if (!nr) return 0;
            nr->c1 = n1;
            nr->c2 = n2;
            memcpy(nr->cell(r->c1), r->cells(), size_t(had) * sizeof(cellrec));
            // The copy took over the texts and formula uses, so the old row is freed without
            // blanker.
            vxfree(r);
            r = nr;
            ws->rowtab[row] = r;
        }
    }
    eprow = r;
    ec1 = u16(r->c1);
    ec2 = u16(r->c2);
    epitem = r->cell(c1);
    eitem = *epitem;
    return 1;
}

void ssfreeroom(wsrec *ws) {
    for (s32 row = 0; row <= ws->lastrow; row++) {
        rowrec *r = ws->rowtab[row];
        if (!r) continue;
        const s32 n = r->c2 - r->c1 + 1;
        if (rowslots(r) <= n) continue;
        // Shrinking keeps the cells; a refusal keeps the row as it is.
        if (void *q = std::realloc(r, rowsize(n))) ws->rowtab[row] = static_cast<rowrec *>(q);
    }
}

// The target must be empty or lazily cleared: the contents of a live cell would not be released
// and ncells would count it twice. The new cell is built in c and stored last, so a failed
// allocation leaves no half-written cell.
u16 enter_item(wsrec *ws, s16 row, s16 col, const void *data, const cellrec *proto, s16 kind,
               u32 len) {
    if (!enter_vector(ws, row, col, col)) return 0;
    // A lazily cleared cell still owns its contents: give them back first.
    if (epitem->flags & CF_CLEARED) {
        blanker(ws, epitem, 0);
        eitem = *epitem;
    }
    cellrec c = eitem;
    if (kind == EK_TEXT) {
        clstr t = static_cast<clstr>(data);
        if (t[0] <= STEXT_MAX) {
            memset(c.v.raw, 0, sizeof c.v.raw);
            memcpy(c.v.stext, t, size_t(t[0]) + 1);
            c.flags = CK_STEXT;
        } else {
            lstr copy = stralloc(t);
            if (!copy) return 0;
            c.v.ltext = copy;
            c.flags = CK_LTEXT;
        }
    } else if (kind == EK_NUMBER) {
        c.v.num = proto->v.num;
        c.flags = CK_NUMBER;
    } else {
        u16 idx;
        if (!ssformalloc(ws, static_cast<const u8 *>(data), len, &idx, u8(parseflags))) return 0;
        c.formula = idx;
        c.v.num = 0;
        c.flags = CK_NUMBER | CF_FORMULA;
    }
    c.marks = proto->marks;
    c.fmt = proto->fmt;
    c.style = proto->style;
    c.flags |= proto->flags & CF_LOCKED;
    ssstyleinc(ws, c.style);
    *epitem = c;
    ws->ncells++;
    return 1;
}

void blanker(wsrec *ws, cellrec *cell, u16 check) {
    if (!cell) return;
    if (check) sscheckform(ws, cell);
    // A lazily cleared cell still has flags, so its contents are released like those of a live
    // one.
    if (cell->flags != 0) {
        if (cell->flags & CF_FORMULA) ssformfree(ws, cell->formula);
        if (cellkind(cell) == CK_LTEXT) if_free(&cell->v.ltext);
        ssstylefree(ws, cell->style);
        if (ws->ncells > 0) ws->ncells--;
    }
    cell->flags = 0;
    cell->marks = 0;
    cell->fmt = 0;
    cell->style = 0;
}

void blank_rc(wsrec *ws, s16 row, s16 col) {
    getcell(ws, row, col);
    if (apitem) blanker(ws, apitem, 1);
}

u16 blank_item() {
    blanker(zblk.sheet, zblk.cell, 1);
    return 1;
}

// Frees the row's memory but not what its cells own, so they must have been blanked before.
// lastrow is not lowered here.
u16 shrinker() {
    wsrec *ws = zblk.sheet;
    if (zblk.row >= 0 && zblk.row <= ws->lastrow) if_free(&ws->rowtab[zblk.row]);
    zblk.rowp = nullptr;
    return 1;
}

void shrinkh(wsrec *ws, s16 row) {
    if (row < 0 || row > ws->lastrow) return;
    rowrec *r = ws->rowtab[row];
    if (!r) return;
    if (r->cell(r->c1)->flags && r->cell(r->c2)->flags) return;
    // With columns 2 to 9 stored and only 4 and 6 in use, f ends at 4 and l at 6, and n becomes 3;
    // empty cells in between stay.
    s16 f = r->c1, l = r->c2;
    while (f < l && r->cell(f)->flags == 0) f++;
    while (l > f && r->cell(l)->flags == 0) l--;
    if (r->cell(f)->flags == 0) {  // nothing left
        if_free(&ws->rowtab[row]);
        return;
    }
    s32 n = l - f + 1;
    if (f != r->c1) memmove(r->cells(), r->cell(f), size_t(n) * sizeof(cellrec));
    u32 oldsize = rowsize(r->c2 - r->c1 + 1);
    s16 oldc1 = r->c1;
    if (lbrealloc(&r, oldsize, rowsize(n))) {
        r->c1 = f;
        r->c2 = l;
        ws->rowtab[row] = r;
    } else if (f != oldc1) {
        // Could not shrink: keep the old size and bounds, cells in place.
        memmove(r->cell(f), r->cells(), size_t(n) * sizeof(cellrec));
        // The leading columns held the shifted cells and must read as empty again, or texts and
        // formula uses would have two owners.
        memset(r->cells(), 0, size_t(f - oldc1) * sizeof(cellrec));
    }
}

void shrinkv(wsrec *ws) {
    s16 last = ws->lastrow;
    while (last >= 0 && !ws->rowtab[last]) last--;
    if (last >= ws->lastrow) return;
    // Room is given back only when the table would be a quarter used, so
    // that shrinking and growing again do not move it each time.
    u32 have = rowtabslots(ws), used = u32(last + 1);
    // Of 64 slots, 16 used ones give a table of 32; with 17 used the table stays and only lastrow
    // drops.
    if (used * 4 <= have) {
        u32 keep = used == 0 ? 0 : used * 2 > 16 ? used * 2 : 16;
        if (keep < have && !lbrealloc(&ws->rowtab, used * u32(sizeof(rowrec *)), keep * u32(sizeof(rowrec *))))
            return;
    }
    ws->lastrow = last;
}

void ssshrink(wsrec *ws) {
    // After row 32767 the s16 counter wraps to a negative number, and r >= 0 ends the loop.
    for (s16 r = 0; r <= ws->lastrow && r >= 0; r++) shrinkh(ws, r);
    shrinkv(ws);
}

namespace {

// Makes *dst an error cell, keeping its locked bit, marks and attributes.
void seterror(cellrec *dst, u16 code) {
    // Formula and text bits are dropped without a release, so this is for cells that own neither;
    // ssdocopy calls it on plain numbers.
    dst->flags = u8(CK_ERROR | (dst->flags & CF_LOCKED));
    memset(dst->v.raw, 0, sizeof dst->v.raw);
    dst->v.err = code;
}

}  // namespace

// The destination is epitem, so enter_vector must have been called for it on dst beforehand.
// Returns 0 when a long text cannot be copied, with the destination left empty and the uses just
// taken given back.
u16 ssdocopy(wsrec *src, s16 row, s16 col, wsrec *dst, s16 type) {
    getcell(src, row, col);
    cellrec item = aitem;
    if (type != CT_ALL && (item.flags & CF_FORMULA)) {
        item.flags &= u8(~CF_FORMULA);
        item.formula = NO_ORDER;
    }
    if (item.flags == 0) return 1;
    if (src != dst) {
        // Indexes belong to one sheet: between two sheets the remap fields must already hold the
        // matching indexes in dst.
        if ((item.flags & CF_FORMULA) && item.formula < src->nforms && src->forms[item.formula])
            item.formula = src->forms[item.formula]->remap;
        if (item.style < src->nstyles) item.style = src->styles[item.style].remap;
    }
    cellrec *d = epitem;
    // A lazily cleared destination still owns its contents: release them.
    if (d->flags & CF_CLEARED) blanker(dst, d, 0);

    if (type == CT_ATTR) {
        // An empty cell becomes one with attributes only; otherwise its value stays and the old
        // style's use is given back.
        if (d->flags == 0) {
            dst->ncells++;
            d->flags = CK_ATTR;
        } else {
            ssstylefree(dst, d->style);
        }
        d->marks = item.marks;
        d->style = item.style;
        d->fmt = item.fmt;
        d->flags = u8((d->flags & ~CF_LOCKED) | (item.flags & CF_LOCKED));
        ssstyleinc(dst, d->style);
        return 1;
    }
    if (type == CT_ALL || type == CT_VALUES) {
        if (d->flags != 0) blanker(dst, d, 0);  // the caller emptied it; be sure
        if (item.flags & CF_FORMULA) ssforminc(dst, item.formula, &item.formula);
        ssstyleinc(dst, item.style);
        if (cellkind(&item) == CK_LTEXT) {
            lstr copy = stralloc(item.v.ltext);
            if (!copy) {
                if (item.flags & CF_FORMULA) ssformfree(dst, item.formula);
                ssstylefree(dst, item.style);
                return 0;
            }
            item.v.ltext = copy;
        }
        *d = item;
        dst->ncells++;
        return 1;
    }
    if (type < CT_ADD || type > CT_DIV) return 1;
    if (cellkind(&item) != CK_NUMBER) return 1;
    double s = item.v.num;
    u8 dk = cellkind(d);
    if (dk >= CK_STEXT) {
        // Texts, errors and formulas in the destination are left alone by arithmetic.
        if (dk != CK_NUMBER || (d->flags & CF_FORMULA)) return 1;
        double r = d->v.num;
        switch (type) {
        case CT_ADD: r = r + s; break;
        case CT_SUB: r = r - s; break;
        case CT_MUL: r = r * s; break;
        default:
            if (s == 0) {
                seterror(d, ERR_DIV0);
                return 1;
            }
            r = r / s;
        }
        if (!std::isfinite(r)) {
            seterror(d, ERR_NUMBER);
            return 1;
        }
        d->v.num = r;
        return 1;
    }
    // Empty or attributes only: becomes the number.
    if (dk == CK_EMPTY) {
        // An attributes-only cell skips this: it is already counted and keeps its format and
        // style.
        dst->ncells++;
        d->fmt = defdope;
        d->style = 0;
        d->marks = 0;
        d->formula = NO_ORDER;
        ssstyleinc(dst, 0);
    }
    d->flags = u8(CK_NUMBER | (d->flags & CF_LOCKED));
    // An empty cell counts as 0 for adding and subtracting, so taking 5 away gives -5; multiplying
    // or dividing stores the 5 itself.
    d->v.num = type == CT_SUB ? -s : s;
    return 1;
}

// ---- Accessors for charts and text blocks -----------------------------------

void ssputpage(lstr text, s32 page) {
    // Built aside because the number can be longer than the two characters it replaces, so text
    // needs room for a full string.
    uchar buf[LSTR_BUF];
    char num[24];
    VX_sprintf(num, "%ld", long(page));
    u32 n = 0;
    for (u32 i = 1; i <= text[0] && n < LSTR_MAX; i++) {
        if (text[i] == '&' && i < text[0] && (text[i + 1] == 'P' || text[i + 1] == 'p')) {
            for (const char *q = num; *q && n < LSTR_MAX; q++) buf[1 + n++] = uchar(*q);
            i++;
        } else {
            buf[1 + n++] = text[i];
        }
    }
    buf[0] = uchar(n);
    memcpy(text, buf, n + 1);
}

namespace {

wsrec *grsheet() {
    if (clippictws) return clippictws;
    return curw ? curw->ws : nullptr;
}

// Works on aitem, so the cell must have been fetched first.
void fillstyle(wsrec *ws, grstyle *out) {
    const cellrec &c = aitem;
    u16 st = c.flags ? c.style : 0;
    if (ws && st >= ws->nstyles) st = 0;
    const stylerec *s = ws && ws->nstyles ? &ws->styles[st] : nullptr;
    out->font.color = s ? s->textcolour : 0;
    out->font.size = s ? u8(s->points) : 0;
    out->font.style = s ? u8(s->fstyle) : 0;
    out->font.name = s ? s->fontname : nullptr;
    out->fmt = c.flags ? c.fmt : defdope;
    out->fmttext = s ? s->fmttext : nullptr;
}

}  // namespace

u16 grgetvalue(const blk *b, s16 roff, s16 coff, double *out) {
    wsrec *ws = grsheet();
    *out = 0;
    if (!ws || !b) return 0;
    getcell(ws, s16(b->r1 + roff), s16(b->c1 + coff));
    if (cellkind(&aitem) != CK_NUMBER) return 0;
    *out = aitem.v.num;
    return 1;
}

u16 grgetstyle(const blk *b, s16 roff, s16 coff, grstyle *out) {
    wsrec *ws = grsheet();
    // Without a block the cell fetched last is used again, which lets a caller ask for the style
    // after the value.
    if (b) {
        if (ws) getcell(ws, s16(b->r1 + roff), s16(b->c1 + coff));
        else aitem = zero_item;
    }
    fillstyle(ws, out);
    return cellkind(&aitem) >= CK_STEXT;
}

u16 grgettext(const blk *b, s16 roff, s16 coff, lstr out, grstyle *style) {
    wsrec *ws = grsheet();
    out[0] = 0;
    if (!ws || !b) {
        aitem = zero_item;
        fillstyle(ws, style);
        return 0;
    }
    s16 row = s16(b->r1 + roff), col = s16(b->c1 + coff);
    getcell(ws, row, col);
    u16 hasvalue = cellkind(&aitem) >= CK_STEXT;
    if (hasvalue) {
        // The display text can need one byte more than a length-prefixed buffer has, so it is
        // formatted here and copied without the NUL.
        uchar t[LSTR_BUF + 1];  // the display text and its NUL
        format_item(ws, u16(ws->view[VIEW_FLAGS] | 0x100), t, row, col, 10);
        memcpy(out, t, size_t(t[0]) + 1);
        if (printpagenr) ssputpage(out, printpagenr);
    }
    fillstyle(ws, style);
    return hasvalue;
}

// Frees nothing: the rows belong to their sheets, and the pointers are just forgotten.
void cells_reset() {
    aitem = zero_item;
    apitem = nullptr;
    aprow = nullptr;
    ac1 = LASTRC;
    ac2 = 0;
    eitem = zero_item;
    epitem = nullptr;
    eprow = nullptr;
    ec1 = ec2 = 0;
}
