// Operations shared by the control kinds: item references and positions,
// word-wrapped text lines and picker grids.
#include "controls/controls.h"
#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/decode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Reads one value and finds the item it names, by number from 1 or by label. Returns 3 with *index
// set from 0, 2 after reporting an error, 1 when getptrs fails, and 0 when no usable value could
// be read. Number 2.9 is cut to 2 and gives index 1.
u16 getitemindex(u8 **cursor, ctrl *c, ctitem **items, s16 *index) {
    valrec v{};
    uchar text[LSTR_BUF + 1];
    text[0] = 0;
    if (!clipvalue(cursor, &v, text)) return 0;
    u16 count;
    if (!getptrs(c, items, &count)) return 1;
    char fmt[LSTR_BUF + 1], msg[600];
    if (v.type == VT_NUMBER) {
        double n = std::trunc(v.v.num);
        if (n >= 1 && n <= count) {
            *index = s16(n - 1);
            return 3;
        }
        cbufmess(526, fmt);
        // Held within a billion either way, since converting a double too large for int is
        // undefined.
        snprintf(msg, sizeof msg, fmt, int(std::fmax(std::fmin(n, 1e9), -1e9)), int(count));
        serrorc(msg, 526);
        return 2;
    }
    if (v.type != VT_STRING && v.type != 1) return 0;
    // An exact match anywhere wins over a looser one earlier in the list, hence two passes. An
    // item without a label matches empty text.
    for (u16 i = 0; i < count; i++)
        if ((*items)[i].label ? ustrcmp((*items)[i].label, text) == 0 : text[0] == 0) {
            *index = s16(i);
            return 3;
        }
    for (u16 i = 0; i < count; i++)
        if ((*items)[i].label && cistrcmp((*items)[i].label, text) == 0) {
            *index = s16(i);
            return 3;
        }
    cbufmess(527, fmt);
    // The text starts with its length byte; snprintf needs a closing zero.
    text[text[0] + 1] = 0;
    snprintf(msg, sizeof msg, fmt, reinterpret_cast<const char *>(text + 1));
    serrorc(msg, 527);
    return 2;
}

s16 getitempos(coor p, s16 first, s16 last, const ctitem *items, s16 def) {
    s16 h = coor_h(p), v = coor_v(p);
    // A 32-bit counter lets the loop end even when last is 32767, where an s16 would wrap.
    for (s32 i = first; items && i <= last; i++) {
        const rctg &r = items[i].r;
        if (h >= r.left && h < r.right && v >= r.top && v < r.bottom) return s16(i);
    }
    return def;
}

// Spreads the pixels left over by whole cells, one each to the first columns and rows. Width 103
// with 4 columns of 25 leaves 3, so the columns start at 0, 26, 52 and 78. cols must not be 0.
void getpickrctg(s16 rows, s16 cols, coor topleft, coor botright, coor cell, s16 index, rctg *out) {
    s16 row = s16(index / cols), col = s16(index % cols);
    s16 left0 = coor_h(topleft), top0 = coor_v(topleft);
    s16 cw = coor_h(cell), chh = coor_v(cell);
    s16 wrem = s16((coor_h(botright) - left0) - cw * cols);
    s16 hrem = s16((coor_v(botright) - top0) - chh * rows);
    if (wrem < 0) wrem = 0;
    if (hrem < 0) hrem = 0;
    out->left = s16(left0 + col * cw + (col < wrem ? col : wrem));
    out->right = s16(out->left + cw + (col < wrem ? 1 : 0));
    out->top = s16(top0 + row * chh + (row < hrem ? row : hrem));
    out->bottom = s16(out->top + chh + (row < hrem ? 1 : 0));
}

// Tests the same rectangles that getpickrctg gives for drawing, so the two agree. A point outside
// every cell keeps current.
s16 getpickpos(coor p, s16 rows, s16 cols, coor topleft, coor botright, coor cell, s16 current) {
    s16 h = coor_h(p), v = coor_v(p);
    if (h < coor_h(topleft) || h >= coor_h(botright) || v < coor_v(topleft) || v >= coor_v(botright)) return current;
    for (s16 i = 0; i < rows * cols; i++) {
        rctg r;
        getpickrctg(rows, cols, topleft, botright, cell, i, &r);
        if (h >= r.left && h < r.right && v >= r.top && v < r.bottom) return i;
    }
    return current;
}
