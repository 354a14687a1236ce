// The put command: a value entered into a block.
#include "engine/cells.h"
#include "engine/commands.h"
#include "engine/entry.h"
#include "engine/sheetcmds.h"
#include "engine/valstack.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/decode.h"

namespace {

// A reference value becomes the value of its first cell.
void deref(valrec *v, lstr text) {
    wsrec *ws = ssfindserial(v->x.ws);
    getcell(ws, v->v.ref.r1, v->v.ref.c1);
    if (const uchar *t = celltext(&aitem)) {
        ustrcpy(text, t);
        v->type = VT_STRING;
        v->v.num = 0;
    } else if (cellkind(&aitem) == CK_ERROR) {
        v->type = VT_ERROR;
        v->v.err = aitem.v.err;
    } else {
        v->type = VT_NUMBER;
        v->v.num = cellkind(&aitem) == CK_NUMBER ? aitem.v.num : 0.0;
    }
}

}  // namespace

u16 ssput(u8 *args) {
    u8 *p = args;
    valrec v{};
    uchar text[LSTR_BUF];
    blk b;
    wsrec *ws = nullptr;
    const u16 value = clipvalue(&p, &v, text);
    if (!clipeblk(&p, &b, &ws)) return 0;
    // A value that did not evaluate enters nothing, but the sheet counts
    // as touched.
    ws->modified = 1;
    if (!value) return 0;
    if (v.type == VT_REF) deref(&v, text);
    if (v.type == VT_ERROR) {
        error(v.v.err);
        return 0;
    }
    if (v.type != VT_NUMBER && v.type != VT_STRING) {
        error(ERR_BADARG);
        return 0;
    }
    if (!ssenter(packrc(b.r1, b.r2), packrc(b.c1, b.c2), ws, &v, text, nullptr)) return 0;
    ws->changes++;
    return 1;
}
