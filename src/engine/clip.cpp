// The clipboard sheet's state.
#include "engine/clip.h"

#include <cstring>

#include "engine/copy.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "lib/messages.h"
#include "sheetwin/sheetwin.h"

wsrec *clipws;
mkblk clip_mkblk;
u32 cutws;
wsrec *clippictws;
s16 copytype;

void apkillclipboard() {
    wsrec *c = clipws;
    clipws = nullptr;
    if (c) free_ws(c, 1);
    free_mkblks(&clip_mkblk);
    cutws = 0;
}

namespace {

const uchar emptyname[1] = {0};

// Copies n runs into a new table; 0 when memory ran out.
u16 copyruns(szrun **to, const szrun *from, s16 n) {
    if (!from || n <= 0) return 1;
    *to = static_cast<szrun *>(erralloc(u32(n) * sizeof(szrun)));
    if (!*to) return 0;
    memcpy(*to, from, size_t(n) * sizeof(szrun));
    return 1;
}

// A private sheet that takes the look of the sheet it copies from; null
// when memory ran out.
wsrec *privatesheet(const wsrec *from, clstr name) {
    wsrec *ws = ssalocws(name, 0, 0);
    if (!ws) return nullptr;
    ws->refstyle = from->refstyle;
    memcpy(ws->view, from->view, sizeof ws->view);
    ws->view[VIEW_FLAGS] |= 0x18;
    ws->font = from->font;
    ws->font.name = nullptr;
    ws->hdpen = from->hdpen;
    ws->titlepen = from->titlepen;
    ws->gridpen = from->gridpen;
    ws->brkpen = from->brkpen;
    ws->bgbrush = from->bgbrush;
    ws->pgframe = from->pgframe;
    ws->gridwidth = from->gridwidth;
    ws->header.source.r1 = ws->footer.source.r1 = BLK_NONE;
    ws->prtext.r2 = ws->prtext.c2 = BLK_NONE;
    bool ok = (ws->font.name = stralloc(from->font.name ? from->font.name : emptyname)) != nullptr &&
              copyruns(&ws->colsz, from->colsz, from->ncolsz) && copyruns(&ws->rowsz, from->rowsz, from->nrowsz);
    if (ok) {
        ws->ncolsz = from->colsz ? from->ncolsz : 0;
        ws->nrowsz = from->rowsz ? from->nrowsz : 0;
    }
    if (ok && from->nstyles) {
        ok = (ws->styles = static_cast<stylerec *>(erralloc(sizeof(stylerec)))) != nullptr;
        if (ok) {
            ws->nstyles = 1;
            ws->styles[0] = from->styles[0];
            ws->styles[0].uses = 0;
            ws->styles[0].fmttext = nullptr;
            ws->styles[0].fontname = stralloc(from->styles[0].fontname ? from->styles[0].fontname : emptyname);
            ok = ws->styles[0].fontname != nullptr;
            if (ok && from->styles[0].fmttext)
                ok = (ws->styles[0].fmttext = stralloc(from->styles[0].fmttext)) != nullptr;
        }
    }
    if (!ok) {
        free_ws(ws, 1);
        return nullptr;
    }
    return ws;
}

// Appends a cell-block node to the list being rebuilt (the first one
// reuses the head); null when memory ran out.
mkblk *appendblk(mkblk *head, mkblk **tail, const blk &b) {
    mkblk *n = head;
    if (*tail) {
        n = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
        if (!n) return nullptr;
        (*tail)->next = n;
    }
    mk_set_cells(n, MK_CELLS, b);
    n->next = nullptr;
    *tail = n;
    return n;
}

}  // namespace

void encloseblk(const mkblk *list, blk *out, u8 *fr) {
    s32 r1 = LASTRC, r2 = 0, c1 = LASTRC, c2 = 0;
    u8 top = 255, bottom = 0, left = 255, right = 0;
    bool cells = false;
    for (const mkblk *m = list; m; m = m->next) {
        if (m->kind == MK_CELLS) {
            cells = true;
            if (m->b.r1 < r1) r1 = m->b.r1;
            if (m->b.r2 > r2) r2 = m->b.r2;
            if (m->b.c1 < c1) c1 = m->b.c1;
            if (m->b.c2 > c2) c2 = m->b.c2;
        } else if (mk_is_object(m) && m->g.obj) {
            const chart *o = m->g.obj;
            const blk &a = o->anchor;
            if (a.r1 < r1 || (a.r1 == r1 && o->topfrac < top)) { r1 = a.r1; top = o->topfrac; }
            if (a.r2 > r2 || (a.r2 == r2 && o->bottomfrac > bottom)) { r2 = a.r2; bottom = o->bottomfrac; }
            if (a.c1 < c1 || (a.c1 == c1 && o->leftfrac < left)) { c1 = a.c1; left = o->leftfrac; }
            if (a.c2 > c2 || (a.c2 == c2 && o->rightfrac > right)) { c2 = a.c2; right = o->rightfrac; }
        }
    }
    if (cells) {
        top = left = 1;
        bottom = right = 254;
    } else if (fr) {
        // An edge on a grid line belongs to the cell beyond it.
        if (top == 0 && r1 > 0) { r1--; top = 255; }
        if (left == 0 && c1 > 0) { c1--; left = 255; }
        if (bottom == 255 && r2 < LASTRC) { r2++; bottom = 0; }
        if (right == 255 && c2 < LASTRC) { c2++; right = 0; }
    }
    *out = blk{s16(r1), s16(r2), s16(c1), s16(c2)};
    if (fr) {
        fr[0] = top;
        fr[1] = bottom;
        fr[2] = left;
        fr[3] = right;
    }
}

u16 sswstows(mkblk *src, wsrec *sws, mkblk *dst, wsrec *dws, s16 baserow, s16 basecol) {
    mkblk work = *dst;  // the anchors; the list is rebuilt from what is written
    dst->next = nullptr;
    dst->kind = MK_NONE;
    mkblk *tail = nullptr;
    u16 ok = 1;
    for (mkblk *a = &work; a && ok; a = a->next) {
        if (a->kind != MK_CELLS) continue;
        bool objects = false;
        for (mkblk *m = src; m && ok; m = m->next) {
            if (m->kind != MK_CELLS) {
                if (copytype == 0) objects = true;
                continue;
            }
            s32 dr = s32(m->b.r1) - baserow, dc = s32(m->b.c1) - basecol;
            s32 r1 = a->b.r1 + dr, r2 = a->b.r2 + dr, c1 = a->b.c1 + dc, c2 = a->b.c2 + dc;
            if (a->b.r1 == a->b.r2 && a->b.c1 == a->b.c2) {  // one cell: the source's size
                r2 = r1 + (m->b.r2 - m->b.r1);
                c2 = c1 + (m->b.c2 - m->b.c1);
            }
            if (r1 < 0 || c1 < 0 || r2 > LASTRC || c2 > LASTRC) {
                error(ERR_DESTOUTSIDE);
                ok = 0;
                break;
            }
            blk d{s16(r1), s16(r2), s16(c1), s16(c2)};
            if (!appendblk(dst, &tail, d)) {
                ok = 0;
                break;
            }
            ok = sscopy(packrc(m->b.r1, m->b.r2), packrc(m->b.c1, m->b.c2), sws, packrc(d.r1, d.r2),
                        packrc(d.c1, d.c2), dws, copytype);
        }
        if (ok && objects) {
            ok = chcopy(u16(baserow), u16(basecol), sws, src, u16(a->b.r1), u16(a->b.c1), dws, dst);
            if (ok && dws == www) {
                ssgrlayout(dws);
                invalcharts(0);
            }
        }
    }
    free_mkblks(&work);
    return ok;
}

u16 ssouttows(wsrec **slot, mkblk *list, clstr name) {
    sswin *w = psswin;
    if (!w || !w->ws) return 0;
    cpysswin();
    wsrec *old = *slot;
    *slot = nullptr;
    if (old) free_ws(old, 1);
    free_mkblks(list);
    blk enc;
    encloseblk(&w->sel, &enc, nullptr);
    mk_set_cells(list, MK_CELLS, blk{enc.r1, enc.r1, enc.c1, enc.c1});
    list->next = nullptr;
    wsrec *ws = privatesheet(w->ws, name);
    if (!ws) {
        list->kind = MK_NONE;
        return 0;
    }
    *slot = ws;
    return sswstows(&w->sel, w->ws, list, ws, enc.r1, enc.c1);
}

void clip_reset() {
    apkillclipboard();
    clip_mkblk = mkblk{};
    clippictws = nullptr;
    copytype = 0;
}
