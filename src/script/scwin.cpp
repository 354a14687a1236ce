// Script windows: a script's source in a text field, its handler table,
// scrolling, learn mode.
#include "script/scwin.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "controls/edit.h"
#include "engine/eval.h"
#include "engine/sheet.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/resources.h"
#include "shell/scrollbar.h"
#include "shell/window.h"
#include "shell/winmove.h"

// Edits script sources in windows, each holding one text field and one use of its script. scopen
// finds or loads the script and counts the window's use, createwind builds the window and loads
// the text, and scclose takes it all down. The window layer calls in through the scresponses
// table, and sceveryinstance, handed to the editor as its painter, finds the window a field
// belongs to. pscwin, sss and learnwind are shared state, recomputed from the window list by
// scsetpscwin after a window is opened, activated or closed.
scwin *pscwin = nullptr;
scwin *learnwind = nullptr;
wind *everywin = nullptr;
s16 new_pos = 0;
scriptrec *sss = nullptr;

namespace {

enum : u16 {
    TX_CLOSE = 105,
    ERR_NOSOURCE = 109,
    SCWIN_FLAGS = 0x8000,
    FIELD_BORDERSTYLE = 4,
    FIELD_JUST = 4,
    FIELD_TOP = 40,
    FIELD_LEFT = 160,
    POINTER_TEXT = 6,
    MOD_BUTTON = 64,
};

// The cast holds because scwin begins with its wind. Other window kinds give null, which is how
// the slots below ignore them.
scwin *as(wind *w) { return w && w->winkind == WKIND_SCRIPT ? reinterpret_cast<scwin *>(w) : nullptr; }

edrec &ed(scwin *s) { return s->field.k.field; }

// The script window whose field c is, or null.
scwin *holder(const ctrl *c) {
    for (wind *w = pwin; w; w = w->next)
        if (scwin *s = as(w); s && &s->field == c) return s;
    return nullptr;
}

// A window point relative to the field's inner rectangle.
coor local(scwin *s, coor p) {
    // CTFixUp comes first so that field.inner matches the current view. With view left 0 and inner
    // left 10, a window x of 50 becomes 40.
    CTFixUp(&s->field, &s->view[0]);
    return mkcoor(s16(coor_h(p) - s->view[0].left - s->field.inner.left),
                  s16(coor_v(p) - s->view[0].top - s->field.inner.top));
}

// Both views are copies of the port rectangle, so this must run again whenever the window's size
// changes, as resized does.
void setrects(scwin *s) { s->view[0] = s->view[1] = s->w.port.portrect; }

void scactivate(wind *w, s16 active, s16 drop) {
    WNActivateWindow(w, active, drop);
    scsetpscwin();
    scwin *s = as(w);
    if (!s) return;
    wind *keep = everywin;
    // everywin names the window to the painter directly while the field is activated; the old
    // value is put back because such calls can nest.
    everywin = w;
    edwinactivate(&s->field, sceveryinstance);
    everywin = keep;
    s->learnlen = 0;
    if (learnwind) learnwind->learnlen = 0;  // a run of learned selections ends
}

void scpaint(wind *w, coor tl, coor br) {
    scwin *s = as(w);
    if (!s) return;
    SSetPort(w);
    DSetStdBrush(whitergb);
    DFillRectangle(rctg{coor_v(tl), coor_h(tl), coor_v(br), coor_h(br)});
    CTPaint(&s->field, s->view);
    scresetscrollbars(w);
}

void resized(wind *w) {
    scwin *s = as(w);
    if (!s) return;
    SSetPort(w);
    WNInvalidateRectangle(w->port.portrect);
    setrects(s);
    scresetscrollbars(w);
}

void scsizewindow(wind *w, coor size) {
    WNSizeWindow(w, size);
    resized(w);
}

void scmovewindow(wind *w, coor pos) { WNMoveWindow(w, pos); }

void sczoomwindow(wind *w, s16 how) {
    WNZoomWindow(w, how);
    resized(w);
}

void scclosewindow(wind *) { ssncommand(TX_CLOSE); }

// Runs f on the script window with its port selected, then sets its bars.
template <class F>
void onfield(wind *w, F f) {
    scwin *s = as(w);
    if (!s) return;
    SSetPort(w);
    f(s, &s->field);
    scresetscrollbars(w);
}

void scmmove(wind *w, coor p, u16 mods) {
    // A move without the button only sets the cursor, so the field and the scroll bars are left
    // alone.
    if (!(mods & MOD_BUTTON)) {
        if (as(w)) WNSetCursor(POINTER_TEXT);
        return;
    }
    onfield(w, [&](scwin *s, ctrl *f) { edmousemove(f, local(s, p), mods, sceveryinstance); });
}

void scmdown(wind *w, coor p, u16 mods) {
    onfield(w, [&](scwin *s, ctrl *f) { edmousedown(f, local(s, p), mods, sceveryinstance); });
}

void scmup(wind *w, coor p, u16 mods) {
    onfield(w, [&](scwin *s, ctrl *f) { edmouseup(f, local(s, p), mods, sceveryinstance); });
}

void sckey(wind *w, u8 c, u16 mods) {
    onfield(w, [&](scwin *, ctrl *f) { edkey(f, c, mods, sceveryinstance); });
}

void scmkey(wind *w, s16 code, u16 mods) {
    onfield(w, [&](scwin *, ctrl *f) { edmovekey(f, code, mods, sceveryinstance); });
}

// The entries are matched to docfuncs by position, so their order must follow that struct; the
// last three slots have no handler.
const docfuncs scresponses = {
    scactivate, scpaint,    scscroll, scsizewindow, scmovewindow, sczoomwindow, scclosewindow, scscrlbar,
    scmmove,    scmdown,    scmup,    sckey,        scmkey,       nullptr,      nullptr,       nullptr,
};

// Frees a window record that never reached the window layer, or whose
// window is closed.
void freerecord(scwin *s) {
    if (!s) return;
    // The globals that point at this record are cleared before its memory goes. sss isn't touched
    // here, so callers follow with scsetpscwin.
    if (pscwin == s) pscwin = nullptr;
    if (learnwind == s) learnwind = nullptr;
    if (everywin == &s->w) everywin = nullptr;
    vxfree(s);
}

// The caret to offset, made visible.
void caretto(scwin *s, s32 at) {
    edselect(&s->field, at, at, sceveryinstance);
    edinview(&s->field, 1, sceveryinstance);
}

}  // namespace

// ---- Queries ----------------------------------------------------------------------

wsrec *scwinowner(scwin *w) { return w ? w->owner : nullptr; }
u16 scwinchanged(scwin *w) { return w && (w->field.k.field.flags & EDF_CHANGED) ? 1 : 0; }
u16 scwinmodified(scwin *w) { return w && (scwinchanged(w) || w->modified) ? 1 : 0; }
ctrl *scwinfield(scwin *w) { return w ? &w->field : nullptr; }

scwin *scwinof(const scriptrec *s) {
    if (!s) return nullptr;
    for (wind *w = pwin; w; w = w->next)
        if (scwin *x = as(w); x && x->script == s) return x;
    return nullptr;
}

u16 scinuse(const scriptrec *s) {
    if (!s) return 0;
    for (u8 b : s->busy)
        if (b) return 1;
    // The chain through previous also reaches outer runs, so a script waiting beneath another run
    // still counts as in use.
    for (runrec *r = curscrun; r; r = r->previous)
        if (r->script == s) return 1;
    return 0;
}

void scsetpscwin() {
    // The first script window on the list counts as the front one, even with windows of other
    // kinds ahead of it. learnwind is only compared by address, so a pointer to a window no longer
    // listed is dropped without being read.
    pscwin = nullptr;
    sss = nullptr;
    bool learning = false;
    for (wind *w = pwin; w; w = w->next) {
        scwin *s = as(w);
        if (!s) continue;
        if (!pscwin) {
            pscwin = s;
            sss = s->script;
        }
        if (s == learnwind) learning = true;
    }
    if (!learning) learnwind = nullptr;
}

// ---- Painter -----------------------------------------------------------------------

void sceveryinstance(ctdrawfn fn, ctrl *c) {
    if (!c) return;
    scwin *s = everywin ? as(everywin) : nullptr;
    // everywin is used only if c is really its field; otherwise the list is searched. The pscwin
    // test after that covers a window the list doesn't hold.
    if (!s || &s->field != c) s = holder(c);
    if (!s && pscwin && &pscwin->field == c) s = pscwin;
    if (!s || !s->w.port.drawable) return;
    wind *keep = curwin;
    doit(fn, &s->w, c, s->view);
    SSetPort(keep);
}

// ---- Opening and closing ------------------------------------------------------------

u16 createwind(scriptrec *script, clstr title) {
    // One use of the script passes to this function: every failure path gives it back, through
    // scfree or scclose, so the caller must not release that use again.
    rctg r{};
    winpos(nullptr, &r);
    scwin *s = static_cast<scwin *>(erralloc(sizeof(scwin)));
    if (!s) {
        scfree(&script);
        return 0;
    }
    s->script = script;
    // Set before the window exists, so the painter can already find the new record. If creation
    // fails, freerecord and scsetpscwin undo it.
    pscwin = s;
    sss = script;
    u16 ok = WNCreateDocWindow(&s->w, &r, title, &scresponses, WKIND_SCRIPT, SCWIN_FLAGS);
    if (!ok) {
        freerecord(s);
        scfree(&script);
        scsetpscwin();
        return 0;
    }
    SSetPort(&s->w);
    ctrl *f = &s->field;
    if (!ctaddfield(f, &defmonofont)) {
        WNCloseWindow(&s->w);
        freerecord(s);
        scfree(&script);
        scsetpscwin();
        return 0;
    }
    f->frame.fill = whitergb;
    // The top byte carries the border style and the low 24 bits the colour: style 4 over FFFFFF
    // gives 04FFFFFF.
    f->frame.fillback = (whitergb & 0x00FFFFFFu) | (u32(FIELD_BORDERSTYLE) << 24);
    edrec &e = f->k.field;
    e.flags = u16(e.flags | EDF_KEEP | EDF_SINGLEFONT);
    e.topmargin = FIELD_TOP;
    e.leftmargin = FIELD_LEFT;
    setrects(s);
    CTFixUp(f, &s->view[0]);
    edsetjust(f, FIELD_JUST, nullptr);
    const char *src = script && script->source ? script->source : "";
    // srclen counts the closing NUL, so it is taken off. The strlen limit then stops at an earlier
    // NUL: srclen 11 gives 10, but a NUL at offset 6 gives 6.
    s32 n = script && script->source && script->srclen ? s32(script->srclen - 1) : 0;
    n = std::min<s32>(n, s32(std::strlen(src)));
    if (!edloadtext(f, reinterpret_cast<const u8 *>(src), n, sceveryinstance)) {
        scclose(&s->w);  // gives back the window's use
        return 0;
    }
    // No painter is passed here; the caret is placed first and the activation below is what gets
    // one.
    edselect(f, 0, 0, nullptr);
    wind *keep = everywin;
    everywin = &s->w;
    edactivate(f, 1, sceveryinstance);
    everywin = keep;
    scsetpscwin();
    scresetscrollbars(&s->w);
    return 1;
}

u16 scopen(clstr name, const char *text, wsrec *owner, scriptrec **slot, u16 flags) {
    scriptrec *s = slot ? *slot : nullptr;
    // A record made here for a slot counts the slot's use too: when no
    // window comes, that use goes with it, as the slot never gets it.
    const bool fresh = !s && (flags & SCF_USE);
    if (!s) {
        s = scload(name, flags, text, nullptr, nullptr);
        if (!s) return 0;
    }
    // This use belongs to the window and is separate from the slot's. A fresh record loaded with
    // one use stands at 2 here; if createwind fails, it drops to 1 and unused takes it to 0, which
    // destroys it.
    s->uses++;
    auto unused = [&] {
        scriptrec *hold = s;
        if (fresh) scfree(&hold);
    };
    // A srclen of 1 is just the NUL, so it counts as no source. A script with neither code nor
    // source passes and opens as an empty window.
    if (s->codesize > 1 && (!s->source || s->srclen < 2)) {
        error(ERR_NOSOURCE);
        scriptrec *hold = s;
        scfree(&hold);
        unused();
        return 0;
    }
    uchar title[LSTR_BUF];
    // A script with an owner, or without a file, is titled by the name passed in; otherwise the
    // file's base name is used.
    if (owner || !s->file.basename) ustrcpy(title, name ? name : reinterpret_cast<const uchar *>(""));
    else ustrcpy(title, s->file.basename);
    if (!createwind(s, title)) {
        unused();  // the window's use went with the window
        return 0;
    }
    // createwind ended in scsetpscwin, so this relies on the new window being the first script
    // window on the list.
    if (pscwin) pscwin->owner = owner;
    if (slot) *slot = s;
    return 1;
}

void scclose(wind *w) {
    scwin *s = as(w);
    if (!s) {
        if (w) WNCloseWindow(w);
        return;
    }
    if (learnwind == s) learnwind = nullptr;
    // This gives up the window's use and clears the pointer; the script itself lives on while
    // others hold uses.
    scfree(&s->script);
    eddispose(&s->field);
    if_free(&s->field.font.name);
    if_free(&s->field.labelfont.name);
    if_free(&s->field.name);
    // The window record lies inside s, so the window is closed before freerecord. curwin must not
    // keep pointing into the freed memory, and scsetpscwin runs last, when the list no longer has
    // this window.
    WNCloseWindow(w);
    if (curwin == w) SSetPort(nullptr);
    freerecord(s);
    scsetpscwin();
}

u16 screname(clstr name, scriptrec *s) {
    // 5 is 1 (create) plus 4 (show file errors). The window is retitled only when the binding
    // succeeds.
    u16 r = scputfcb(name, s, 5);
    if (r)
        if (scwin *w = scwinof(s)) WNChangeWindowName(&w->w, name);
    return r;
}

void scwin_reset() {
    for (wind **pp = &pwin; *pp;) {
        if ((*pp)->winkind == WKIND_SCRIPT) {
            wind *w = *pp;
            scclose(w);
            pp = &pwin;  // the list changed under us
        } else {
            pp = &(*pp)->next;
        }
    }
    pscwin = learnwind = nullptr;
    everywin = nullptr;
    sss = nullptr;
    new_pos = 0;
}

// ---- Scrolling ----------------------------------------------------------------------

s32 scfieldwidth(ctrl *c) {
    edrec &e = c->k.field;
    if (!e.lines || !e.text) return 0;
    s32 widest = 0;
    for (s16 i = 0; i < e.nlines; i++) {
        edscrline l{};
        // Each line is laid out afresh on each call, so the cost grows with the text, and
        // scresetscrollbars pays it every time.
        edcalcline(c, &e.lines[i], &l, 1);
        s32 x = l.x;
        for (s16 k = 0; k < l.nsegs; k++) x += l.segs[k].width;
        if_free(&l.segs);
        widest = std::max(widest, x);
    }
    return widest;
}

s32 scfieldlines(ctrl *c) {
    edrec &e = c->k.field;
    if (e.length <= 0 || !e.lines) return 0;
    s32 n = e.nlines;
    // The text "ab" plus a line end has length 3 and lines starting at 0 and 3; the second starts
    // at the end, so the count is 1.
    if (n > 0 && e.lines[n - 1].start >= e.length) n--;
    return n;
}

void scscroll(wind *w, s16 code, u16) {
    scwin *s = as(w);
    if (!s) return;
    SSetPort(w);
    ctrl *f = &s->field;
    edrec &e = ed(s);
    s32 half = (s32(e.view.right) - e.view.left) / 2;
    switch (code) {
    case 1: edsetline(f, e.topline - 1, sceveryinstance); break;
    case 2: edsethoriz(f, e.horiz - 16, sceveryinstance); break;
    case 3: edsetline(f, e.topline + 1, sceveryinstance); break;
    case 4: edsethoriz(f, e.horiz + 16, sceveryinstance); break;
    case 5: edsetline(f, ED_PAGEUP, sceveryinstance); break;
    case 6: edsethoriz(f, e.horiz - half, sceveryinstance); break;
    // Paging down keeps one line of the old page: topline 10 with 20 visible goes to 29. With a
    // single visible line nothing is taken off, or the view would not move.
    case 7: edsetline(f, e.topline + e.nvisible - (e.nvisible > 1 ? 1 : 0), sceveryinstance); break;
    case 8: edsethoriz(f, e.horiz + half, sceveryinstance); break;
    case 9: caretto(s, 0); break;
    case 10: caretto(s, e.length); break;
    case 12: {
        s16 l = edlineof(f, e.selstart);
        // The end of the line is the place after its last character above 32, so the line end and
        // trailing blanks are skipped: "ab", two spaces and a line end give offset 2. Reading
        // lines[l + 1] needs an entry after the caret's line.
        s32 start = e.lines[l].start, end = std::min<s32>(e.lines[l + 1].start, e.length);
        while (end > start && e.text[end - 1] <= 32) end--;
        caretto(s, end);
        break;
    }
    case 13: caretto(s, e.lines[edlineof(f, e.selstart)].start); break;
    default: return;
    }
    scresetscrollbars(w);
}

void scscrlbar(wind *w, s16 horizontal, s16 what, s16 value) {
    scwin *s = as(w);
    if (!s) return;
    // A drag only records the position. The later set call scrolls by new_pos and ignores its own
    // value.
    if (what == 0) {
        new_pos = value;
        return;
    }
    if (what != 1) return;
    SSetPort(w);
    ctrl *f = &s->field;
    edrec &e = ed(s);
    if (horizontal) {
        // The bar position is scaled to pixels: width 2000, new_pos 50 and range 100 give 1000.
        // The product is taken in 64 bits so it can't overflow, and a zero range is skipped to
        // avoid dividing by it.
        if (w->hsbrange) edsethoriz(f, s32(s64(scfieldwidth(f)) * new_pos / w->hsbrange), sceveryinstance);
    } else if (w->vsbrange) {
        edsetline(f, s32(s64(e.nlines) * new_pos / w->vsbrange), sceveryinstance);
    }
    scresetscrollbars(w);
}

void scresetscrollbars(wind *w) {
    scwin *s = as(w);
    if (!s || !ed(s).lines) return;
    edrec &e = ed(s);
    s32 h = 0, v = 0;
    // div is the distance the text can scroll: width 1001 less 1 and a 600 pixel view leaves 400,
    // so horiz 100 on a range of 100 gives 25.
    s32 div = scfieldwidth(&s->field) - 1 - (s32(e.view.right) - e.view.left);
    if (div > 0) h = s32(s64(e.horiz) * w->hsbrange / div);
    // A scrolled field never shows its bar at the start, even when the quotient rounds to 0 or the
    // text fits the view.
    if (h == 0 && e.horiz != 0) h = 1;
    // With fewer than two lines v stays 0, which also avoids dividing by zero.
    if (e.nlines >= 2) v = s32(s64(e.topline) * w->vsbrange / (e.nlines - 1));
    WNSetScrollPos(w, mkcoor(s16(std::clamp<s32>(h, 0, 32767)), s16(std::clamp<s32>(v, 0, 32767))));
}

u16 scwin_scroll_view(wind *w, sbedit *out) {
    scwin *s = as(w);
    if (!s || !out || !ed(s).lines) return 0;
    edrec &e = ed(s);
    // The view's edges are relative to the inner rectangle, so that is refreshed first and then
    // added to each edge to give window coordinates.
    CTFixUp(&s->field, &s->view[0]);
    out->top = s->field.inner.top + e.view.top;
    out->bottom = s->field.inner.top + e.view.bottom;
    out->left = s->field.inner.left + e.view.left;
    out->right = s->field.inner.left + e.view.right;
    out->lineheight = e.lines[0].height;
    out->lines = e.nlines;
    out->first = e.topline;
    out->textwidth = scfieldwidth(&s->field);
    out->sideways = e.horiz != 0;
    return out->lineheight > 0 ? 1 : 0;
}

// ---- Learn mode -----------------------------------------------------------------------

void sclearn(u16 on) {
    // Clearing the length makes the next learned selection replace the editor's selection, not
    // earlier learned text.
    if (pscwin) pscwin->learnlen = 0;
    learnwind = on ? pscwin : nullptr;
}

void sclearntext(const char *text, u16 replace) {
    scwin *s = learnwind;
    if (!s || s->w.winkind != WKIND_SCRIPT || !text || !*text) return;
    SSetPort(&s->w);
    ctrl *f = &s->field;
    edrec &e = ed(s);
    s32 n = s32(std::strlen(text));
    wind *keep = everywin;
    everywin = &s->w;
    if (replace) {
        s32 from = e.selstart, to = e.selend;
        // While a run of learned selections lasts, the text written last ends at the caret and is
        // replaced: caret 30 and learnlen 8 give 22 to 30. The first of a run replaces the current
        // selection instead.
        if (s->learnlen) {
            from = std::max<s32>(0, e.selstart - s32(s->learnlen));
            to = e.selstart;
        }
        if (edreplace(f, from, to, reinterpret_cast<const u8 *>(text), n, sceveryinstance)) {
            edselect(f, from + n, from + n, sceveryinstance);
            // Recorded only after a successful replace, as the next call takes this many
            // characters before the caret to be its own.
            s->learnlen = u32(n);
        }
    } else {
        std::string line(text);
        line += '\r';
        s32 from = e.selstart;
        if (edreplace(f, e.selstart, e.selend, reinterpret_cast<const u8 *>(line.data()), s32(line.size()),
                      sceveryinstance))
            edselect(f, from + s32(line.size()), from + s32(line.size()), sceveryinstance);
        // A full line ends the run, so a later selection can't overwrite it.
        s->learnlen = 0;
    }
    e.flags |= EDF_CHANGED;
    edinview(f, 0x8002, sceveryinstance);
    everywin = keep;
    scresetscrollbars(&s->w);
}
