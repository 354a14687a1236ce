// External-sheet tables and the evaluation of names.
#include "engine/extref.h"

#include <cstring>

#include "engine/clip.h"
#include "engine/reftext.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "lib/chars.h"
#include "lib/ustr.h"
#include "vxtokens.h"

u16 theextwsnr;

enum { MAXEXTWS = 256 };  // code holds the index in one byte

u16 ssgetextwsnr(wsrec *ws, clstr name) {
    for (s32 i = 0; i < ws->nextws; i++) {
        if (ws->extws[i].name && cistrcmp(ws->extws[i].name, name) == 0) {
            theextwsnr = u16(i);
            return 1;
        }
    }
    if (ws->nextws >= MAXEXTWS) return 0;
    lstr copy = stralloc(name);
    if (!copy) return 0;
    if (!lbrealloc(&ws->extws, u32(ws->nextws) * sizeof(extwsent), u32(ws->nextws + 1) * sizeof(extwsent))) {
        vxfree(copy);
        return 0;
    }
    extwsent *e = &ws->extws[ws->nextws];
    e->name = copy;
    find_ws(copy, &e->ws);
    theextwsnr = u16(ws->nextws++);
    return 1;
}

namespace {
void rebind(wsrec *ws) {
    for (s32 i = 0; i < ws->nextws; i++) find_ws(ws->extws[i].name, &ws->extws[i].ws);
}
}  // namespace

void ssfixextws() {
    for (wsrec *ws = firstws; ws; ws = ws->next) rebind(ws);
    // The private sheets hold copied formulas too: keep them from naming a
    // sheet that has gone.
    if (clipws) rebind(clipws);
    if (undows) rebind(undows);
}

namespace {

s16 rd16(const u8 *p) { return s16(u16(p[0] | (p[1] << 8))); }

s16 evalname(wsrec *ws, u16 nr, int depth);

// Decodes one reference operand; 1 when code holds exactly one reference.
u16 decoderef(wsrec *ws, const u8 *code, u32 len, int depth) {
    if (len < 1) return 0;
    u8 op = code[0];
    const u8 *p = code + 1;
    const u8 *end = code + len;
    wsrec *on = ws;
    blk b{};
    auto need = [&](u32 n) { return u32(end - p) >= n; };
    if (op >= TK_XCELL && op <= TK_XRNAME) {  // other sheet: sheet index first
        if (!need(1)) return 0;
        u8 idx = *p++;
        if (idx >= ws->nextws) return 0;
        on = ws->extws[idx].ws;
        if (!on) return 0;  // sheet not open
        op = u8(op - (TK_XCELL - TK_CELL));
        if (op == TK_NAME || op == TK_RNAME) {  // length and characters
            if (!need(1)) return 0;
            u8 n = *p++;
            if (!need(n + 1u) || p[n] != TK_END) return 0;
            uchar name[LSTR_BUF];
            name[0] = n;
            memcpy(name + 1, p, n);
            for (s32 i = s32(on->nnames) - 1; i >= 0; i--)
                if (on->names[i] && cistrcmp(on->names[i]->name(), name) == 0)
                    return evalname(on, u16(i), depth + 1) >= 0;
            return 0;
        }
    }
    if (op <= TK_RCELL_RC) {  // cell: i16 row, i16 column
        if (!need(5) || p[4] != TK_END) return 0;
        u16 rel = op & 3;
        // Inside the sheet, as the evaluator takes them.
        s16 r = s16(rd16(p) & 0x7FFF), c = s16(rd16(p + 2) & 0x7FFF);
        if (!(rel & 2)) r = s16((rd16(p) + rrr) & 0x7FFF);
        if (!(rel & 1)) c = s16((rd16(p + 2) + ccc) & 0x7FFF);
        b = blk{r, r, c, c};
    } else if (op == TK_BLOCK) {  // block: u8 absolute bits, r1, r2, c1, c2
        if (!need(10) || p[9] != TK_END) return 0;
        u8 bits = p[0];
        b = blk{s16(rd16(p + 1) & 0x7FFF), s16(rd16(p + 3) & 0x7FFF), s16(rd16(p + 5) & 0x7FFF),
                s16(rd16(p + 7) & 0x7FFF)};
        if (!(bits & 1)) b.r1 = s16((b.r1 + rrr) & 0x7FFF);
        if (!(bits & 4)) b.r2 = s16((b.r2 + rrr) & 0x7FFF);
        if (!(bits & 2)) b.c1 = s16((b.c1 + ccc) & 0x7FFF);
        if (!(bits & 8)) b.c2 = s16((b.c2 + ccc) & 0x7FFF);
    } else if (op == TK_NAME || op == TK_RNAME) {  // name of the same sheet
        if (!need(3) || p[2] != TK_END) return 0;
        return evalname(ws, u16(rd16(p)), depth + 1) >= 0;
    } else {
        return 0;
    }
    cvtref.b = b;
    cvtref.ws = on;
    return 1;
}

s16 evalname(wsrec *ws, u16 nr, int depth) {
    if (!ws || nr >= ws->nnames || !ws->names[nr] || depth > 16) return -1;
    const namerec *n = ws->names[nr];
    if (n->codelen1 < 1) return -1;
    if (!decoderef(ws, n->code(), u32(n->codelen1 - 1), depth)) return -1;
    return s16(nr);
}

}  // namespace

s16 cvtname(wsrec *ws, u16 nr) {
    // A name's code as the name definition writes it is one reference;
    // anything else needs the evaluator.
    return evalname(ws, nr, 0);
}
