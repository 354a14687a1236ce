// Text fields: formulas written as "(=...)" inside the text, locked into
// the sheet's formula table, shown as their values and unlocked back.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/refwalk.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"

#include <cstring>
#include <string>

// Turns the "(=...)" pieces of a field's text that parse into stored formulas, shows their values
// in place, and writes the source back on unlocking. edlockfield records one byte range per
// formula in ascending order, edcalcfield overwrites each range with the current value, and
// edunlockfield overwrites it with the unparsed formula and frees the sheet's copy. EDF_LOCKED
// tells whether the text shows values, and edcalcfield does nothing without it. www->nfldforms
// goes up for each formula kept and down when it is released.
enum { ERR_NOLOCK = 119, TEXT_ERRVALUE = 118 };

namespace {
// rrr and ccc at 0 for the duration.
struct cellguard {
    s16 r = rrr, c = ccc;
    cellguard() { rrr = ccc = 0; }
    ~cellguard() {
        rrr = r;
        ccc = c;
    }
};
}  // namespace

// Replaces the bytes of range i; a range ending right where it starts
// keeps its end.
static void replacerange(ctrl *c, s16 i, const u8 *bytes, s32 n) {
    edrec *e = &c->k.field;
    // Two formulas can touch, as in "(=A1)(=B1)" with ranges 0 to 5 and 5 to 10. The earlier end
    // equals the start being replaced, so it is saved over edreplace and does not take in the new
    // bytes.
    u32 before = i > 0 ? e->formulas[i - 1].end : 0;
    edreplace(c, s32(e->formulas[i].start), s32(e->formulas[i].end), bytes, n, nullptr);
    if (i > 0) e->formulas[i - 1].end = before;
}

u16 edcalcfield(ctrl *c) {
    if (!edok(c)) return 1;
    edrec *e = &c->k.field;
    if (!(e->flags & EDF_LOCKED) || !www) return 1;
    e->flags &= u16(~EDF_LOCKED);
    {
        cellguard g;
        for (s16 i = 0; i < e->nformulas; i++) {
            edexp &x = e->formulas[i];
            uchar out[LSTR_BUF];
            out[0] = 0;
            if (x.formula < www->nforms && www->forms[x.formula]) {
                valrec *r = sseval(www->forms[x.formula]->code());
                // A formula that yields a reference shows the value of the reference's first cell,
                // so that is fetched before the type is looked at below.
                if (r && r->type == VT_REF) {
                    wsrec *ws = ssfindserial(r->x.ws);
                    if (ws) fetchcell(r, ws, r->v.ref.r1, r->v.ref.c1);
                    else set_perr(r, 0);
                }
                if (!r) {
                } else if (r->type == VT_ERROR) {
                    char fmt[LSTR_BUF + 1], msg[LSTR_BUF];
                    cbufmess(TEXT_ERRVALUE, fmt);
                    VX_sprintf(msg, sizeof msg, fmt, int(r->v.err));
                    c2pcopy(msg, out);
                } else if (r->type == VT_STRING || r->type == VT_OWNED) {
                    clstr t = vstext(r);
                    if (t) ustrcpy(out, t);
                    vsrelease(r);
                } else if (r->type == VT_NUMBER) {
                    double v = r->v.num;
                    str(out, &v);
                }
            }
            // out starts with its length byte. A missing formula or a type not handled above
            // leaves that at 0, and the range becomes empty.
            replacerange(c, i, out + 1, out[0]);
        }
    }
    e->flags |= EDF_LOCKED | EDF_RELAYOUT;
    return 1;
}

u16 edlockfield(ctrl *c) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    if (!www || (e->flags & EDF_KEEP)) {
        error(ERR_NOLOCK);
        return 1;
    }
    if (e->flags & EDF_LOCKED) return edcalcfield(c);
    {
        cellguard g;
        u16 keep = parsing;
        parsing = 1;
        std::string t(reinterpret_cast<const char *>(e->text), size_t(e->length));
        s32 i = 0;
        while (i + 1 < s32(t.size())) {
            if (t[size_t(i)] != '(' || t[size_t(i) + 1] != '=') {
                i++;
                continue;
            }
            const char *src = t.c_str() + i + 2;
            u16 n = ssparser(src);
            // The parse counts only if it stopped with toknumb at 39 and estring points into the
            // copy t; that pointer then gives the end of the range.
            bool closed = n && toknumb == 39;
            const char *endp = closed ? reinterpret_cast<const char *>(estring) : nullptr;
            if (closed && (endp < src || endp > t.c_str() + t.size())) closed = false;
            if (!closed) {
                if (n) ssimpuses(www, tokbuf, n, -1);
                i++;
                continue;
            }
            u16 index;
            if (!ssformalloc(www, tokbuf, s16(n), &index, u8(parseflags))) {
                i++;
                continue;
            }
            www->nfldforms++;
            s32 end = s32(endp - t.c_str());
            // Without a table entry nothing in the field would refer to the stored formula, so it
            // is freed and the count taken back.
            if (!lbrealloc(&e->formulas, u32(e->nformulas) * sizeof(edexp), u32(e->nformulas + 1) * sizeof(edexp))) {
                ssformfree(www, index);
                www->nfldforms--;
                i++;
                continue;
            }
            e->formulas[e->nformulas++] = edexp{u32(i), u32(end), index, 0};
            // A formula that starts where this one ends is read too.
            i = end;
        }
        parsing = keep;
    }
    // Set first because edcalcfield returns at once on a field that is not locked.
    e->flags |= EDF_LOCKED;
    return edcalcfield(c);
}

u16 edunlockfield(ctrl *c) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    e->flags &= u16(~EDF_LOCKED);
    if (!www || (e->flags & EDF_KEEP)) return 1;
    {
        cellguard g;
        for (s16 i = 0; i < e->nformulas; i++) {
            edexp &x = e->formulas[i];
            char buf[LSTR_BUF * 4];
            buf[0] = '(';
            buf[1] = '=';
            u32 n = 0;
            // Leaves room for the three bytes "(=" and ")" around the formula. A missing formula
            // gives n = 0 and the text "(=)".
            if (x.formula < www->nforms && www->forms[x.formula]) n = ssunparse(www, x.formula, buf + 2, sizeof buf - 3);
            buf[2 + n] = ')';
            replacerange(c, i, reinterpret_cast<const u8 *>(buf), s32(n + 3));
            ssformfree(www, x.formula);
            if (www->nfldforms) www->nfldforms--;
        }
    }
    if_free(&e->formulas);
    e->nformulas = 0;
    e->flags |= EDF_RELAYOUT;
    return 1;
}
