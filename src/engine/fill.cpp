// Fill series.
#include "engine/fill.h"

#include <cstring>

#include "engine/cells.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/chars.h"
#include "lib/dates.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "shell/appinit.h"

namespace {

// Fills a block with a numeric series or a run of month, day or quarter names. ssfill reads the
// block's last and first cells and leaves the series in the variables below; set_fillvalue then
// writes one cell per call from that state, so ssfill must run first for each block. Numbers are
// worked out from the cell's position, while names advance by one per call and so follow the order
// of the walk.
enum { NUMBERS = 4 };

// The word lists: words, count, compared length, the word after the last.
struct wordlist {
    lstr *words;
    u16 count;
    u16 cmplen;
    u16 wrap;
};
const wordlist lists[4] = {
    {monthname, 13, 255, 1},
    {monthname, 13, 3, 1},
    {dayname, 7, 255, 0},
    {qtrname, 4, 255, 0},
};

// Index into lists, or NUMBERS while the series is numeric.
u16 listnr = NUMBERS;
u16 namenr;
const wordlist *name;
cellrec fillitem;
double rowinc, colinc;
s16 fillr1, fillc1;

}  // namespace

u16 ssfill() {
    wsrec *ws = zblk.sheet;
    blk b = zblk.block;
    listnr = NUMBERS;
    name = nullptr;
    namenr = 0;
    // The last cell is copied out first because both getcell calls deliver into the shared aitem.
    getcell(ws, b.r2, b.c2);
    cellrec last = aitem;
    getcell(ws, b.r1, b.c1);
    fillitem = aitem;
    fillr1 = b.r1;
    fillc1 = b.c1;
    u8 kind = cellkind(&fillitem);
    if (kind != CK_NUMBER) {
        if (kind == CK_EMPTY) fillitem.fmt = defdope;
        if (const uchar *t = celltext(&fillitem)) {
            // The first matching list wins, so a word that fits both month lists continues with
            // full names.
            for (u16 l = 0; l < 4 && listnr == NUMBERS; l++) {
                const wordlist &wl = lists[l];
                if (t[0] > wl.cmplen) continue;
                // Word 0 of the month lists is a placeholder, never matched.
                for (u16 i = wl.wrap; i < wl.count; i++) {
                    if (wl.words[i] && cistrncmp(t, wl.words[i], wl.cmplen) == 0) {
                        listnr = l;
                        namenr = i;
                        name = &wl;
                        break;
                    }
                }
            }
        }
        if (listnr == NUMBERS) fillitem.v.num = 1;
    }
    // The model keeps format and style only; its text (if any) is not owned.
    fillitem.flags = CK_NUMBER;
    fillitem.marks = 0;
    double n = double(b.r2 - b.r1 + 1) * double(b.c2 - b.c1 + 1) - 1;
    double first = fillitem.v.num;
    double end = 0;
    if ((last.flags & CK_MASK) == CK_NUMBER) end = last.v.num;
    else if (listnr == NUMBERS) end = first + n;
    rowinc = 0;
    // Steps run down each column, then on to the next. With 3 rows, 2 columns, first 1 and last
    // 11, n is 5, rowinc 2 and colinc 6, so the second column starts at 7. A single cell keeps
    // step 0, avoiding a division by zero.
    if (n != 0) rowinc = listnr != NUMBERS ? 1 : (end - first) / n;
    colinc = double(b.r2 - b.r1 + 1) * rowinc;
    if (ws) ws->changes++;
    return 1;
}

u16 set_fillvalue() {
    wsrec *ws = zblk.sheet;
    cellrec *c = zblk.cell;
    if (!ws || !c) return 0;
    // The readers of what the cell held are told first.
    sscheckform(ws, c);
    // A cell that already held a plain value keeps its order number; otherwise the sheet's order
    // is marked stale.
    u16 order = (c->flags & (CF_FORMULA | CF_CLEARED)) == 0 && cellkind(c) > CK_ATTR ? c->formula : u16(NO_ORDER);
    if (order == NO_ORDER) ws->ordstale = 1;
    u8 marks = c->marks & CM_BORDERS;
    ssstyleinc(ws, fillitem.style);  // alive while the cell is emptied
    blanker(ws, c, 0);
    c->marks = marks;
    c->fmt = fillitem.fmt;
    c->style = fillitem.style;
    c->formula = order;
    memset(c->v.raw, 0, sizeof c->v.raw);
    if (listnr != NUMBERS) {
        clstr word = name->words[namenr];
        uchar w[LSTR_BUF + 1];
        u16 n = word ? word[0] : 0;
        // Cuts the word to the compared length, so a three-letter start continues in three
        // letters.
        if (n > name->cmplen) n = name->cmplen;
        w[0] = uchar(n);
        if (n) memcpy(w + 1, word + 1, n);
        if (n <= STEXT_MAX) {
            memcpy(c->v.stext, w, size_t(n) + 1);
            c->flags = CK_STEXT;
        } else if (lstr t = stralloc(w)) {
            c->v.ltext = t;
            c->flags = CK_LTEXT;
        } else {
            // Gives back the style reference taken above.
            ssstylefree(ws, c->style);
            c->style = 0;
            c->fmt = 0;
            c->marks = 0;
            return 0;
        }
        // After month 12 the index returns to 1, skipping the placeholder; days and quarters
        // return to 0.
        if (++namenr >= name->count) namenr = name->wrap;
    } else {
        c->v.num = fillitem.v.num + double(zblk.row - fillr1) * rowinc + double(zblk.col - fillc1) * colinc;
        c->flags = CK_NUMBER;
    }
    ws->ncells++;
    ws->modified = 1;
    return 1;
}

void fill_reset() {
    listnr = NUMBERS;
    namenr = 0;
    name = nullptr;
    fillitem = zero_item;
    rowinc = colinc = 0;
    fillr1 = fillc1 = 0;
}
