// The clipboard sheet's state.
#include "engine/clip.h"

#include <cstring>

#include "engine/clear.h"
#include "engine/cells.h"
#include "engine/copy.h"
#include "engine/fixref.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "files/files.h"
#include "files/filenotes.h"
#include "files/textfile.h"
#include "shell/page.h"
#include "shell/startup.h"
#include "vxtokens.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/decode.h"
#include "lib/messages.h"
#include "sheetwin/sheetwin.h"

wsrec *clipws;
mkblk clip_mkblk;
u32 cutws;
wsrec *clippictws;
s16 copytype;

void apkillclipboard() {
    if (clipws) CBSettleText();  // other programs keep the text
    wsrec *c = clipws;
    clipws = nullptr;
    if (c) free_ws(c, 1);
    free_mkblks(&clip_mkblk);
    cutws = 0;
    cutback = cutbackrec{};
}

namespace {

const uchar emptyname[1] = {0};

// Copies n runs into a new table; 0 when memory ran out.
u16 copyruns(sizerun **to, const sizerun *from, s16 n) {
    if (!from || n <= 0) return 1;
    *to = static_cast<sizerun *>(erralloc(u32(n) * sizeof(sizerun)));
    if (!*to) return 0;
    memcpy(*to, from, size_t(n) * sizeof(sizerun));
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


// ---- Cut, copy and paste --------------------------------------------------------------

ctext cliptext;
u32 clipbuflength;
u32 curcliptext;

namespace {

const uchar clipname[] = "\x06" "CLIPWS";
enum { ERR_RANGE = 12, ERR_NOSELECTION = 1274 };

// The copy type of a paste, back to 0 however the paste ends.
struct copytypeguard {
    explicit copytypeguard(u16 type) { copytype = s16(type); }
    ~copytypeguard() { copytype = 0; }
    copytypeguard(const copytypeguard &) = delete;
    copytypeguard &operator=(const copytypeguard &) = delete;
};

bool onlyoneblk(const mkblk *m) { return m->kind == MK_CELLS && !m->next; }

// A chart, or a group holding one somewhere inside.
bool haschart(const chart *o) {
    if ((o->chkind & ~CHK_CLEARED) == CHK_CHART) return true;
    if ((o->chkind & ~CHK_CLEARED) == CHK_GROUP)
        for (const chart *m = o->k.members; m; m = m->next)
            if (haschart(m)) return true;
    return false;
}

// Releases the text buffer.
void freecliptext() {
    if_free(&cliptext.text);
    cliptext.len = 0;
    clipbuflength = 0;
    curcliptext = 0;
}

// Writer of sswrttext: appends, doubling the buffer when a piece does not fit.
u16 wrttext(const uchar *chars, u32 n) {
    if (!cliptext.text) return 0;
    if (u64(cliptext.len) + n > CLIPTEXT_MAX) return 0;
    if (u64(cliptext.len) + n > clipbuflength) {
        u64 size = clipbuflength ? clipbuflength : 4095;
        while (size < u64(cliptext.len) + n) size *= 2;
        if (size > 0x7FFFFFFF || !lbrealloc(&cliptext.text, clipbuflength, u32(size))) return 0;
        clipbuflength = u32(size);
    }
    memcpy(cliptext.text + cliptext.len, chars, n);
    cliptext.len += n;
    return 1;
}

// A one-cell block at the cursor.
bool atcursor(const sswin *w, const mkblk *m) {
    return m->kind == MK_CELLS && m->b.r1 == m->b.r2 && m->b.c1 == m->b.c2 && m->b.r1 == w->view[VIEW_CROW] &&
           m->b.c1 == w->view[VIEW_CCOL];
}

// Beside selected objects a one-cell block at the cursor is the cursor,
// not a selected cell: into *only goes the selection without it. False
// when there is none to leave out (or memory ran out).
bool objectsalone(const sswin *w, mkblk *only) {
    bool objects = false, cursor = false;
    for (const mkblk *m = &w->sel; m; m = m->next) {
        objects |= mk_is_object(m) && m->g.obj;
        cursor |= atcursor(w, m);
    }
    if (!objects || !cursor || !sscpymkblk(&w->sel, only)) return false;
    for (mkblk *m = only; m->next;) {
        if (!atcursor(w, m->next)) {
            m = m->next;
            continue;
        }
        mkblk *n = m->next;
        m->next = n->next;
        vxfree(n);
    }
    if (atcursor(w, only) && only->next) {
        mkblk *n = only->next;
        *only = *n;
        vxfree(n);
    }
    return true;
}

u16 cutcopyof(sswin *w, bool cut);

// Cut (cut set) or copy of the current window's selection.
u16 cutcopy(sswin *w, bool cut) {
    mkblk only{};
    if (!objectsalone(w, &only)) return cutcopyof(w, cut);
    mkblk keep = w->sel;
    w->sel = only;
    u16 ok = cutcopyof(w, cut);
    free_mkblks(&w->sel);
    w->sel = keep;
    // The layout's entries point back at the selection's nodes.
    sswin *keepw = curw;
    curw = w;
    grlinkmkblks();
    curw = keepw;
    return ok;
}

u16 cutcopyof(sswin *w, bool cut) {
    wsrec *ws = w->ws;
    if (w->sel.kind == MK_NONE) {
        error(ERR_NOSELECTION);
        return 0;
    }
    if (cut) {
        ws->modified = 1;
        ws->changes++;
    }
    cutws = 0;
    cutback = cutbackrec{};
    wsrec *keepws = www;
    www = ws;
    u16 ok = ssouttows(&clipws, &clip_mkblk, clipname);
    www = keepws;
    if (!ok) {
        apkillclipboard();  // whole or nothing
        return 0;
    }
    bool cells = false, objects = false;
    for (mkblk *m = &clip_mkblk; m; m = m->next) {
        if (m->kind == MK_CELLS) cells = true;
        else if (mk_is_object(m) && m->g.obj) {
            objects = true;
            if (haschart(m->g.obj)) clippictws = ws;
        }
    }
    if (!cells) {
        clipws->view[VIEW_FLAGS] |= 0x28E5;
        clipws->pgframe.fill &= 0x00FFFFFF;      // pattern 0: no fill
        clipws->pgframe.fillback &= 0x00FFFFFF;  // style 0: no frame, no shadow
    }
    if (cells || objects) CBUpdateClipboard(1);
    clippictws = nullptr;
    if (!cut) return 1;
    if (!ssclear()) {
        apkillclipboard();
        return 0;
    }
    cutws = ws->serial;
    sssetupundo(UNDO_CUT);
    undoblk.ws = ws->serial;
    return 1;
}

// The block a paste changes: the union of the selection's cell blocks,
// each one-cell block widened by the clipboard's size. 0 with error 1004
// when a widened block passes the sheet's end.
u16 pasteblock(const mkblk *sel, const blk &enc, blk *out, bool *any) {
    s32 r1 = LASTRC, r2 = 0, c1 = LASTRC, c2 = 0;
    *any = false;
    for (const mkblk *m = sel; m; m = m->next) {
        if (m->kind != MK_CELLS) continue;
        s32 a = m->b.r1, b = m->b.r2, c = m->b.c1, d = m->b.c2;
        if (a == b && c == d) {
            b = a + (enc.r2 - enc.r1);
            d = c + (enc.c2 - enc.c1);
        }
        if (b > LASTRC || d > LASTRC) {
            error(ERR_DESTOUTSIDE);
            return 0;
        }
        *any = true;
        if (a < r1) r1 = a;
        if (b > r2) r2 = b;
        if (c < c1) c1 = c;
        if (d > c2) c2 = d;
    }
    *out = blk{s16(r1), s16(r2), s16(c1), s16(c2)};
    return 1;
}

// Paste from the system clipboard (type 0 only).
u16 syspaste(sswin *w, u16 type) {
    if (type != 0) return 0;
    wsrec *ws = w->ws;
    switch (CBQryClipboard()) {
    case CB_NONE: return 1;
    case CB_TEXT: {
        freecliptext();
        ctext t{};
        if (!CBGetClipboard(&t, CB_TEXT, nullptr)) return 0;
        cliptext = t;
        clipbuflength = t.len + 1;
        curcliptext = 0;
        wsrec *keepws = www;
        www = ws;
        // The paste's notes (letters the sheet's set lacks, say) start
        // afresh, as an open's do.
        clearfilenotes();
        beginlost();
        u16 ok = ssrdascii(cliprdascii, 1, cliplinelost);  // entered as typed: "=" starts a formula
        endlost();
        reportfilenotes();
        ssinvalidate(ws, rrr, ws->lastrow > rrr ? ws->lastrow : rrr, ccc, LASTRC, 384, 262);
        www = keepws;
        freecliptext();
        return ok;
    }
    case CB_PICTURE: {
        picture got{};
        u16 size[2] = {0, 0};
        if (!CBGetClipboard(&got, CB_PICTURE, size)) return 0;
        ssunselect(w);
        s32 x = sscol2pix(ccc, 128, 0) + size[1];
        s32 y = ssrow2pix(rrr, 128, 0) + size[0];
        u16 col = 0, row = 0;
        u8 cfr = 0, rfr = 0;
        sspix2nr(w, x, &col, &cfr, &w->cols, fetch_colsize);
        sspix2nr(w, y, &row, &rfr, &w->rows, fetch_rowsize);
        blk a{rrr, s16(row), ccc, s16(col)};
        u8 fr[4] = {128, rfr, 128, cfr};
        chart src{};
        src.chkind = CHK_PICTURE;
        // The object takes the picture's body over.
        src.k.pict = got;
        got.data = nullptr;
        wsrec *keepws = www;
        www = ws;
        u16 ok = chcreate(&a, fr, CHK_PICTURE, &src, 0);
        www = keepws;
        WNFreePicture(&src.k.pict);  // not taken over
        return ok;
    }
    default: return 0;
    }
}

}  // namespace

namespace {

u32 lastlost = 0;  // of the line cliprdascii handed out last

}  // namespace

u32 cliplinelost() { return lastlost; }

u16 cliprdascii(uchar **line) {
    lastlost = 0;
    if (!cliptext.text || curcliptext >= cliptext.len) return 0;
    uchar *t = cliptext.text;
    u32 i = curcliptext;
    while (i < cliptext.len && t[i] != '\r' && t[i] != '\n') i++;
    u32 end = i;
    if (i < cliptext.len) i += (t[i] == '\r' && i + 1 < cliptext.len && t[i + 1] == '\n') ? 2 : 1;
    t[end] = 0;  // the buffer holds one byte past the text
    *line = t + curcliptext;
    // Every 240 of another program's text that lost letters is one of them.
    if (cliptext.lost)
        for (u32 k = curcliptext; k < end; k++) lastlost += t[k] == 240;
    curcliptext = i;
    return 1;
}

u16 ssinfromws(wsrec *src, mkblk *list, u32 cut) {
    sswin *w = psswin;
    if (!w || !w->ws || !src || !list) return 0;
    wsrec *ws = w->ws;
    blk enc;
    encloseblk(list, &enc, nullptr);
    blk from = list->b;
    bool move = cut == ws->serial && onlyoneblk(list) && onlyoneblk(&w->sel);
    domkblks(nullptr, nullptr, 0, 260);
    u16 ok = sswstows(list, src, &w->sel, ws, enc.r1, enc.c1);
    if (ok && move && onlyoneblk(&w->sel)) {
        const blk &to = w->sel.b;
        ssfixmove(ws, packrc(from.r1, from.r2), packrc(from.c1, from.c2), packrc(to.r1, to.r2),
                  packrc(to.c1, to.c2));
    }
    domkblks(nullptr, nullptr, 0, 276);
    return ok;
}

u16 sspaste(u16 type) {
    sswin *w = psswin;
    if (!w || !w->ws) return 0;
    if (type > CT_ATTR) {
        error(ERR_RANGE);
        return 0;
    }
    if (!clipws) return syspaste(w, type);
    wsrec *ws = w->ws;
    // Cut cells an undo put back move again while the sheet is unchanged.
    if (cutws == ws->serial && !takecutback(ws)) cutws = 0;
    wsrec *keepws = www;
    www = ws;
    ws->modified = 1;
    ws->changes++;
    grknobs(0, 0);
    blk enc;
    encloseblk(&clip_mkblk, &enc, nullptr);
    bool first = undo == UNDO_NONE;  // a redo keeps the record it has
    bool undoable = false;
    blk changed{};
    if (first) {
        bool any;
        if (!pasteblock(&w->sel, enc, &changed, &any)) {
            www = keepws;
            return 0;
        }
        undoable = any && onlyoneblk(&clip_mkblk) && onlyoneblk(&w->sel);
        if (undoable) {
            mkblk keep = w->sel;
            mk_set_cells(&w->sel, MK_CELLS, changed);
            u16 saved = ssouttoundows();
            w->sel = keep;
            if (!saved) {
                sskillundo();
                www = keepws;
                return 0;
            }
        }
    }
    // A move keeps the names and stored blocks the reference fixing changes.
    bool move = cutws == ws->serial && onlyoneblk(&clip_mkblk) && onlyoneblk(&w->sel) &&
                (undoable || (undo == UNDO_PASTE && undoblk.ws == ws->serial));
    if (move && !undo_keepfixed(ws, &clip_mkblk.b)) {
        if (first) sskillundo();
        www = keepws;
        return 0;
    }
    u16 ok;
    {
        copytypeguard guard(type);
        undopastetype = type;
        ok = ssinfromws(clipws, &clip_mkblk, cutws);
    }
    if (first) {
        if (undoable && ok) {
            sssetupundo(UNDO_PASTE);
            undoblk.ws = ws->serial;
            undoblk.b = changed;
            undopastetype = type;
            ok = sscpymkblk(&w->sel, &undomkblk);
        }
        if (!ok || !undoable) sskillundo();  // no record: drop what was kept
    }
    if (ok) {
        undocutws = cutws;
        cutws = 0;
    }
    grlinkmkblks();
    www = keepws;
    return ok;
}

u16 ssclipboard(u8 *args) {
    u8 *c = args, op = 0, type = 0;
    if (!clipraw(&c, &op)) return 0;
    if (op == SC_CLIP_PASTE && c < cmdend && !clipraw(&c, &type)) return 0;
    if (op > SC_CLIP_PASTE || type > CT_ATTR) {
        error(ERR_RANGE);
        return 0;
    }
    sswin *w = psswin;
    if (!w || !w->ws) return 0;
    if (op == SC_CLIP_PASTE) return sspaste(type);
    return cutcopy(w, op == SC_CLIP_CUT);
}

void apcvtclipboard() {
    if (!clipws) return;
    // The text is made when a program asks for it.
    if (clip_mkblk.kind == MK_CELLS) CBOfferText(cliptextof);
    else cliptopicture();
}

u16 cliptextof(ctext *out) {
    bool cells = false;
    for (mkblk *m = &clip_mkblk; m; m = m->next)
        if (m->kind == MK_CELLS) cells = true;
    if (!clipws || !cells || !out) return 0;
    blk b;
    encloseblk(&clip_mkblk, &b, nullptr);
    sslimblk(clipws, &b);
    // A text too large to hand on is refused before it is built.
    if (sswrttextbound(packrc(b.r1, b.r2), packrc(b.c1, b.c2), clipws) > CLIPTEXT_MAX) {
        no_more_memory();
        return 0;
    }
    freecliptext();
    cliptext.text = static_cast<uchar *>(erralloc(4095));
    if (!cliptext.text) return 0;
    clipbuflength = 4095;
    if (!sswrttext(packrc(b.r1, b.r2), packrc(b.c1, b.c2), clipws, wrttext)) {
        freecliptext();
        return 0;
    }
    *out = cliptext;
    cliptext = ctext{};
    clipbuflength = curcliptext = 0;
    return 1;
}

u16 cliptotext() {
    // Without a display there is no clipboard to put the text on: none is made.
    ctext t{};
    if (!display || !cliptextof(&t)) return 0;
    // A stopped or short text is not put: the clipboard keeps what it had.
    u16 ok = CBPutClipboard(&t, CB_TEXT);
    vxfree(t.text);
    return ok;
}

u16 cliptopicture() {
    if (!clipws) return 0;
    blk b;
    u8 fr[4];
    encloseblk(&clip_mkblk, &b, fr);
    picture p{};
    u32 positions = u32(fr[0]) | (u32(fr[1]) << 8) | (u32(fr[2]) << 16) | (u32(fr[3]) << 24);
    if (!ssmakepicture(packrc(b.r1, b.r2), packrc(b.c1, b.c2), clipws, positions, &p, 1)) return 0;
    u16 ok = CBPutClipboard(&p, CB_PICTURE);
    WNFreePicture(&p);
    return ok;
}

void clip_reset() {
    apkillclipboard();
    freecliptext();
    clip_mkblk = mkblk{};
    clippictws = nullptr;
    copytype = 0;
}
