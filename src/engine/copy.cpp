// Copy of cell blocks within a sheet and between sheets.
#include "engine/copy.h"

#include <unistd.h>

#include <cstring>

#include "engine/bytecode.h"
#include "engine/cells.h"
#include "engine/extref.h"
#include "engine/recalc.h"
#include "engine/region.h"
#include "engine/refwalk.h"
#include "engine/tables.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"

u16 thenamenr;

namespace {

s16 cptype;        // copy type of the copy under way
blk srceblk;       // its source block
wsrec *srcws;      // and source sheet
wsrec *dstws;      // destination sheet

// Remap slots of the source sheet's external-sheet and import entries
// (the records of styles, formulas and names carry their own).
u16 *extremap;
u16 *impremap;
s32 nextremap, nimpremap;

void freeremaps() {
    if_free(&extremap);
    if_free(&impremap);
    nextremap = nimpremap = 0;
}

// ---- The destination's shape ----------------------------------------------------

// One rectangle of the destination; each of its cells takes the source
// cell at the same offset, modulo the source size, from the origin.
struct part {
    blk b;
};

inline s32 modw(s32 v, s32 w) { return ((v % w) + w) % w; }

// The destination columns of part b that row sr of the source fills: from
// the first source column with a cell to the last one, in the repetition
// from the origin column ocol. False when the row fills none (the row
// lookup, getcell, is left in the shared fetch state).
bool rowspan(wsrec *sws, const blk &s, s16 sr, const blk &b, s32 ocol, s32 *dstart, s32 *dend) {
    getcell(sws, sr, s.c1);
    if (!aprow) return false;
    s32 w = s.c2 - s.c1 + 1;
    s32 fsc = ac1 > u16(s.c1) ? s32(ac1) : s.c1, lsc = ac2 < u16(s.c2) ? s32(ac2) : s.c2;
    if (fsc > lsc) return false;
    s32 f = fsc - s.c1, l = lsc - s.c1;
    s32 off0 = modw(b.c1 - ocol, w), offe = modw(b.c2 - ocol, w);
    *dstart = off0 <= l ? b.c1 + (f > off0 ? f - off0 : 0) : b.c1 + (w - off0) + f;
    *dend = offe >= f ? b.c2 - (offe > l ? offe - l : 0) : b.c2 - offe - w + l;
    return *dstart <= *dend && *dstart <= b.c2 && *dend >= b.c1;
}

// Locked-cell check (and optional emptying) of the parts; 0 when refused.
u16 walkparts(wsrec *ws, const part *parts, int nparts, bool empty) {
    for (int i = 0; i < nparts; i++) {
        zblkguard keep;
        zblk.sheet = ws;
        zblk.block = parts[i].b;
        if (!checkcells(0)) return 0;
    }
    if (!empty) return 1;
    for (int i = 0; i < nparts; i++) {
        zblkguard keep;
        zblk.sheet = ws;
        zblk.block = parts[i].b;
        get_blank(0);
    }
    return 1;
}

}  // namespace

// ---- Carrying over between sheets --------------------------------------------------

u16 ssgetnamenr(wsrec *ws, namerec *nr) {
    if (!ws || !nr) return 0;
    clstr text = nr->name();
    for (u32 i = 0; i < ws->nnames; i++) {
        if (ws->names[i] && cistrcmp(ws->names[i]->name(), text) == 0) {
            thenamenr = u16(i);
            return 1;
        }
    }
    if (ws->nnames >= MAXNAMES) {
        error(ERR_NAMEFULL);
        return 0;
    }
    if (!lbrealloc(&ws->names, u32(ws->nnames) * sizeof(namerec *), u32(ws->nnames + 1) * sizeof(namerec *)))
        return 0;
    u16 idx = ws->nnames++;
    ws->names[idx] = nullptr;
    u16 keepremap = nr->remap;
    nr->remap = idx;  // a name that refers to itself finds itself
    u32 codelen = nr->codelen1 ? u32(nr->codelen1 - 1) : 0;
    namerec *n = static_cast<namerec *>(erralloc(namerecsize(codelen, text[0])));
    bool ok = n != nullptr;
    if (ok) {
        n->remap = 0;
        n->codelen1 = nr->codelen1;
        memcpy(n->code(), nr->code(), codelen);
        memcpy(n->code() + codelen, text, size_t(text[0]) + 1);
        ok = fixform(n->code(), codelen, srcws, ws);
    }
    if (!ok) {
        if (n) vxfree(n);
        nr->remap = keepremap;
        // Give the slot up (it is the last one unless a nested lookup added
        // more, which then keep their places).
        if (idx == ws->nnames - 1) {
            ws->nnames--;
            if (ws->nnames == 0) if_free(&ws->names);
        }
        return 0;
    }
    ws->names[idx] = n;
    ws->ordstale = 1;
    thenamenr = idx;
    return 1;
}

u16 fixform(u8 *code, u32 len, wsrec *sws, wsrec *dws) {
    if (!code || !sws || !dws) return 0;
    const u8 *keepptr = tokptr, *keepend = tokend;
    wsrec *keepsrc = srcws;
    srcws = sws;
    tokptr = code;
    tokend = code + len;
    u16 ok = 1;
    for (;;) {
        s16 cls = ssgetref(WR_NAMES | WR_XREFS | WR_IMPORTS);
        if (cls == TC_END) break;
        u32 p = u32(tokptr - code);
        u32 size = operandsize(u8(cls), tokptr);
        if (cls == TC_NAME) {
            u16 i = rd16(code + p);
            if (i < sws->nnames && sws->names[i]) {
                namerec *nr = sws->names[i];
                if (nr->remap == NOREMAP) {
                    if (!ssgetnamenr(dws, nr)) {
                        ok = 0;
                        break;
                    }
                    nr->remap = thenamenr;
                }
                wr16(code + p, nr->remap);
            }
        } else if (cls >= TC_XCELL && cls <= TC_XNAME) {
            u8 i = code[p];
            if (i < sws->nextws && i < nextremap) {
                if (extremap[i] == NOREMAP) {
                    if (!sws->extws[i].name || !ssgetextwsnr(dws, sws->extws[i].name)) {
                        if (dws->nextws >= 256) no_more_memory();  // the table is full
                        ok = 0;
                        break;
                    }
                    extremap[i] = theextwsnr;
                }
                code[p] = u8(extremap[i]);
            }
        } else if (cls == TC_SCRIPTVAR || cls == TC_SCRIPTCALL) {
            // Only the sheet's own imports (scope or kind 2) carry an index
            // into its import table.
            bool call = cls == TC_SCRIPTCALL;
            u32 at = call ? p + 2 : p + 1;
            u8 kind = call ? code[p + 1] : code[p];
            u8 i = code[at];
            if (kind == 2 && i < sws->nimpfuncs && i < nimpremap && sws->impfuncs[i].entry) {
                if (impremap[i] == NOREMAP) {
                    const u8 *e = sws->impfuncs[i].entry;
                    clstr file = e[0] < sws->nimpfiles ? sws->impfiles[e[0]].name : nullptr;
                    if (!file || !ssgetwsimpnr(dws, file, e + 1)) {
                        if (thewsimpfull) error(ERR_IMPORTSFULL);
                        ok = 0;
                        break;
                    }
                    impremap[i] = thewsimpnr;
                }
                code[at] = u8(impremap[i]);
            }
        }
        tokptr = code + p + size;
    }
    srcws = keepsrc;
    tokptr = keepptr;
    tokend = keepend;
    return ok;
}

namespace {

u8 *formbuf;
u32 formcap;

// Carries the style and (type 0) the formula of the walked source cell.
u16 docell() {
    const cellrec &c = zblk.item;
    if (c.flags == 0 || (c.flags & CF_CLEARED)) return 1;
    if (c.style < srcws->nstyles && srcws->styles[c.style].remap == NOREMAP) {
        u16 idx;
        if (!ssstylealloc(dstws, &srcws->styles[c.style], &idx)) return 0;
        srcws->styles[c.style].remap = idx;
    }
    if (cptype != CT_ALL || !(c.flags & CF_FORMULA)) return 1;
    if (c.formula >= srcws->nforms || !srcws->forms[c.formula]) return 1;
    formrec *f = srcws->forms[c.formula];
    if (f->remap != NOREMAP) return 1;
    if (formcap < f->len) {
        u8 *n = static_cast<u8 *>(erralloc(f->len));
        if (!n) return 0;
        if_free(&formbuf);
        formbuf = n;
        formcap = f->len;
    }
    memcpy(formbuf, f->code(), f->len);
    if (!fixform(formbuf, f->len, srcws, dstws)) return 0;
    u16 idx;
    if (!ssformalloc(dstws, formbuf, f->len, &idx, f->pflags)) return 0;
    // The source record may have moved only if the sheets were the same.
    srcws->forms[c.formula]->remap = idx;
    return 1;
}

}  // namespace

u16 copystuff(wsrec *sws, const blk &sb, wsrec *dws, s16 type) {
    srcws = sws;
    srceblk = sb;
    dstws = dws;
    cptype = type;
    for (u32 i = 0; i < sws->nstyles; i++) sws->styles[i].remap = NOREMAP;
    freeremaps();
    if (type == CT_ALL) {
        for (u32 i = 0; i < sws->nforms; i++)
            if (sws->forms[i]) sws->forms[i]->remap = NOREMAP;
        for (u32 i = 0; i < sws->nnames; i++)
            if (sws->names[i]) sws->names[i]->remap = NOREMAP;
        if (sws->nextws > 0) {
            extremap = static_cast<u16 *>(erralloc(u32(sws->nextws) * sizeof(u16)));
            if (!extremap) return 0;
            nextremap = sws->nextws;
            for (s32 i = 0; i < nextremap; i++) extremap[i] = NOREMAP;
        }
        if (sws->nimpfuncs > 0) {
            impremap = static_cast<u16 *>(erralloc(u32(sws->nimpfuncs) * sizeof(u16)));
            if (!impremap) return 0;
            nimpremap = sws->nimpfuncs;
            for (s32 i = 0; i < nimpremap; i++) impremap[i] = NOREMAP;
        }
    }
    zblkguard keep;
    zblk.sheet = sws;
    zblk.block = sb;
    zblk.fn = docell;
    return get_region();
}

void decstuffcounts(wsrec *sws, s16 type) {
    wsrec *dws = dstws;
    if (!dws) return;
    for (u32 i = 0; i < sws->nstyles; i++) {
        if (sws->styles[i].remap != NOREMAP) ssstylefree(dws, sws->styles[i].remap);
        sws->styles[i].remap = NOREMAP;
    }
    if (type == CT_ALL)
        for (u32 i = 0; i < sws->nforms; i++) {
            formrec *f = sws->forms[i];
            if (f && f->remap != NOREMAP) {
                u16 idx = f->remap;
                f->remap = NOREMAP;
                ssformfree(dws, idx);
            }
        }
    // The import uses taken for the copied code go back: the formula
    // records made from it hold their own.
    for (s32 i = 0; i < nimpremap; i++)
        if (impremap[i] != NOREMAP) ssdropwsimp(dws, impremap[i]);
    freeremaps();
}

// ---- The copy --------------------------------------------------------------------------

u16 sscopy(u32 srows, u32 scols, wsrec *sws, u32 drows, u32 dcols, wsrec *dws, s16 type) {
    if (!sws || !dws || type < CT_ALL || type > CT_ATTR) return 0;
    blk s{packfirst(srows), packlast(srows), packfirst(scols), packlast(scols)};
    blk d{packfirst(drows), packlast(drows), packfirst(dcols), packlast(dcols)};
    if (s.r1 < 0 || s.c1 < 0 || s.r1 > s.r2 || s.c1 > s.c2 || d.r1 < 0 || d.c1 < 0 || d.r1 > d.r2 || d.c1 > d.c2)
        return 0;
    s32 h = s.r2 - s.r1 + 1, w = s.c2 - s.c1 + 1;
    if (d.r1 == d.r2 && d.c1 == d.c2) {
        if (d.r1 + h - 1 > LASTRC || d.c1 + w - 1 > LASTRC) {
            error(ERR_DESTOUTSIDE);
            return 0;
        }
        d.r2 = s16(d.r1 + h - 1);
        d.c2 = s16(d.c1 + w - 1);
    }
    const s32 orow = d.r1, ocol = d.c1;  // origin of the repetition

    // The destination parts.
    part parts[2] = {};
    int nparts = 0;
    bool rightshape = false;
    if (sws == dws && intblck(&s, &d)) {
        if (d.r1 != s.r1 || d.c1 != s.c1) {
            error(ERR_BLOCKSOVERLAP);
            return 0;
        }
        if (d.c2 <= s.c2) {
            if (d.r2 <= s.r2) return 0;  // onto itself: nothing to do
            parts[nparts++] = part{blk{s16(s.r2 + 1), d.r2, d.c1, d.c2}};
        } else {
            rightshape = true;
            s16 lastrow = d.r2 < s.r2 ? d.r2 : s.r2;
            parts[nparts++] = part{blk{d.r1, lastrow, s16(s.c2 + 1), d.c2}};
            if (d.r2 > s.r2) parts[nparts++] = part{blk{s16(s.r2 + 1), d.r2, d.c1, d.c2}};
        }
    } else {
        parts[nparts++] = part{d};
    }

    // Rows after the source sheet's last row would receive nothing (they
    // are emptied all the same).
    part whole[2] = {parts[0], parts[1]};
    s32 srclast = sws->lastrow;
    while (srclast >= 0 && !sws->rowtab[srclast]) srclast--;
    s32 maxoff = srclast - s.r1;  // highest source offset that has rows
    s32 maxrow = -1;
    for (int i = 0; i < nparts; i++) {
        blk &b = parts[i].b;
        if (maxoff < 0) {
            b.r2 = s16(b.r1 - 1);
            continue;
        }
        s32 offe = modw(b.r2 - orow, h);
        if (offe > maxoff) {
            s32 nr2 = b.r2 - (offe - maxoff);
            b.r2 = s16(nr2 < b.r1 ? b.r1 - 1 : nr2);
        }
        if (b.r2 >= b.r1 && b.r2 > maxrow) maxrow = b.r2;
    }

    // A copy that would need more memory than there is fails before it
    // changes anything.
    u64 need = 0;
    for (int i = 0; i < nparts; i++) {
        const blk &b = parts[i].b;
        for (s32 dr = b.r1; dr <= b.r2; dr++) {
            s32 a, z;
            if (rowspan(sws, s, s16(s.r1 + modw(dr - orow, h)), b, ocol, &a, &z)) need += u64(z - a + 1);
        }
    }
    if (!roomforcells(need * sizeof(cellrec))) return 0;

    // Prepare the destination: refuse locked cells, empty what is replaced.
    bool empty = rightshape || type == CT_ALL || type == CT_VALUES;
    bool keeporder = sspasteable(dws);
    if (!walkparts(dws, whole, nparts, empty)) return 0;
    dws->ordstale = 1;

    u16 result = 1;
    u16 borders = 0;
    bool carried = false;
    if (maxrow >= 0) {
        if (!ssvcheck(dws, s16(maxrow))) return 0;
        if (sws != dws && (type == CT_ALL || type == CT_VALUES || type == CT_ATTR)) {
            carried = true;
            if (!copystuff(sws, s, dws, type)) {
                decstuffcounts(sws, type);
                return 0;
            }
        }
        for (int i = 0; i < nparts && result; i++) {
            const blk &b = parts[i].b;
            for (s32 dr = b.r1; dr <= b.r2 && result; dr++) {
                s16 sr = s16(s.r1 + modw(dr - orow, h));
                s32 dstart, dend;
                if (!rowspan(sws, s, sr, b, ocol, &dstart, &dend)) {
                    if (aprow) shrinkh(dws, s16(dr));  // the source row has no cells there
                    continue;
                }
                if (!enter_vector(dws, s16(dr), s16(dstart), s16(dend))) {
                    result = 0;
                    break;
                }
                rowrec *row = eprow;
                for (s32 dc = dstart; dc <= dend; dc++) {
                    s16 sc = s16(s.c1 + modw(dc - ocol, w));
                    epitem = row->cell(s16(dc));
                    if (!ssdocopy(sws, sr, sc, dws, type)) {
                        result = 0;
                        break;
                    }
                    if (row->cell(s16(dc))->marks & CM_BORDERS) borders = 513;
                }
                shrinkh(dws, s16(dr));
            }
        }
    }
    shrinkv(dws);
    ssinvalidate(dws, d.r1, d.r2, d.c1, d.c2, 384, u16(276 | borders));
    if (carried) decstuffcounts(sws, type);
    if (keeporder && result && sspasteorder(dws, d)) dws->ordstale = 0;
    return result;
}

u16 sscopyrtdn(s16 flag) {
    sswin *w = psswin;
    if (!w || !w->ws) return 1;
    wsrec *ws = w->ws;
    u16 res = 1;
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (m->kind != MK_CELLS) continue;
        blk b = m->b;
        if (b.r1 < 0 || b.c1 < 0) continue;
        blk s = b, d = b;
        if (flag) {
            if (b.r1 == b.r2) continue;
            s.r2 = b.r1;
            d.r1 = s16(b.r1 + 1);
        } else {
            if (b.c1 == b.c2) continue;
            s.c2 = b.c1;
            d.c1 = s16(b.c1 + 1);
        }
        res = sscopy(packrc(s.r1, s.r2), packrc(s.c1, s.c2), ws, packrc(d.r1, d.r2), packrc(d.c1, d.c2), ws,
                     CT_ALL);
        if (!res) break;
    }
    ws->modified = 1;
    ws->changes++;
    return res;
}

void copy_reset() {
    cptype = 0;
    srceblk = blk{};
    srcws = dstws = nullptr;
    thenamenr = 0;
    freeremaps();
    if_free(&formbuf);
    formcap = 0;
}
