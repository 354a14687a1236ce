// Help windows: the record, the button bar, navigation and the handlers.
#include <cstring>
#include <string>

#include "help/help.h"
#include "help/hpview.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "engine/eval.h"
#include "engine/valstack.h"
#include "script/command.h"
#include "shell/resources.h"
#include "shell/window.h"
#include "shell/winmove.h"
#include "sheetwin/sheetwin.h"

namespace {

// The four button labels, 306 to 309, must stay consecutive and in bar order: helpinit computes
// them from the item's position, so item 1 takes 306 and item 4 takes 309.
enum : u16 {
    ERR_HLPOPEN = 300, ERR_HLPBAD = 301, TXT_NORELATED = 302, TXT_TOPICSDLG = 303, TXT_INDEXDLG = 304,
    TXT_NEXT = 306, TXT_PREV = 307, TXT_TOPICS = 308, TXT_INDEX = 309, TXT_MANUAL = 310, TXT_RUNDLG = 312,
    TXT_OWNFILE = 316,
};
enum : u16 { EV_CHOSEN = 4, MOD_BUTTON = 0x40 };

// Indexed by position in the bar, so the order must match the HPBAR numbers.
void (*const callbacks[HPBAR_N])(ctresp *) = {hppopmenu, hpnext, hpprev, hptopics, hpindex};

// All four edges count as inside, as rectangles here hold their last pixel: a width is right -
// left + 1.
bool inside(const rctg &r, coor p) {
    s16 h = coor_h(p), v = coor_v(p);
    return v >= r.top && v <= r.bottom && h >= r.left && h <= r.right;
}

void label(u16 n, uchar out[LSTR_BUF + 1]) { bufmess(n, out); }

// The decimal number n appended to s (cut at 255).
void appendnum(lstr s, u32 n) {
    char d[16];
    snprintf(d, sizeof d, "%u", n);
    uchar t[LSTR_BUF];
    c2pcopy(d, t);
    ustrcat(s, t);
}

bool titletaken(clstr t) {
    for (wind *w = pwin; w; w = w->next)
        if (w->title && ustrcmp(w->title, t) == 0) return true;
    return false;
}

// Runs a command line; tests replace it.
u16 runline(const char *text) { return apcommand(text); }

// The state of the buttons after a topic change, and what to repaint.
// The bar's place is kept too: a topic whose related titles are wider or
// narrower moves the buttons and the text's left edge.
struct flagsnap {
    // The flags and places of the buttons are taken before anything is dimmed or loaded, then
    // compared with a second snapshot by repaintchange. Rectangles of absent items stay zero, so
    // both snapshots compare equal there.
    u8 next, prev;
    s16 barwidth;
    rctg r[HPBAR_N];
};
flagsnap snap(hlprec *h) {
    flagsnap s{hpflags(h, HPBAR_NEXT), hpflags(h, HPBAR_PREV), h->barwidth, {}};
    for (u16 i = 0; i < HPBAR_N; ++i)
        if (hpbar *b = hpitem(h, i)) s.r[i] = b->r;
    return s;
}

// Queues the repaints of a topic change: the whole window when the bar
// moved, else what hpinval names.
void repaintchange(const flagsnap &before, hlprec *h) {
    flagsnap after = snap(h);
    bool moved = after.barwidth != before.barwidth;
    for (u16 i = 0; i < HPBAR_N && !moved; ++i) moved = memcmp(&after.r[i], &before.r[i], sizeof(rctg)) != 0;
    hpinval(before.next, after.next, before.prev, after.prev, h);
    if (moved) WNInvalidateRectangle(h->win.port.portrect);
}

// Shows topic t of the contents after a choice from a list, the pop-down or
// a command: no anchor, contents mode.
u16 showcontents(hlprec *h, s16 t) {
    // The index position is dropped so that a later relayout passes no anchor. The mode is set
    // last, since a failed hpdotopic closes the window and the record may be gone.
    hpfreetpcinfo(h);
    h->curref = nullptr;
    h->idxitem = 0;
    hpemptyrelated(h);
    h->top = 0;
    if (!hpdotopic(t, -1, &h->win)) return 0;
    h->mode = 1;
    return 1;
}

// The dialog list built by texts 303 and 304: the first control of the
// first selected dialog.
ctrl *dialoglist() {
    if (!SelectDialogs || !SelectDialogs->dlg || !SelectDialogs->dlg->items) return nullptr;
    return SelectDialogs->dlg->items->control;
}

// True when every item of the dialog list has a row in its rectangle.
bool listfits(ctrl *list) {
    // A copy of the rectangle is passed, so fitting the list leaves the dialog item's own one
    // alone.
    rctg r = SelectDialogs->dlg->items->r;
    CTFixUp(list, &r);
    ListFixUp(list);
    return list->k.listbox.rows >= s16(list->k.listbox.count);
}

void removedialog() {
    if (!SelectDialogs || !SelectDialogs->dlg) return;
    hprun("@dialog remove");
}

// Runs a list dialog: text `build` makes it, fill() adds the items, the
// item `select` is chosen first; answers the choice (0 none or Cancel).
template <class Fill> s32 listdialog(u16 build, s32 select, Fill fill) {
    // The list is emptied and refilled between two command lines, one that builds the dialog and
    // one that runs it. The choice comes back through popval as a number counted from 1, while
    // select counts from 0.
    char line[LSTR_BUF + 1];
    cbufmess(build, line);
    if (!hprun(line) || cerror) return 0;
    ctrl *list = dialoglist();
    if (!list) return 0;
    remctrlitems(list);
    if (!fill(list)) {
        removedialog();
        return 0;
    }
    // Tested after filling, because the answer depends on the number of items.
    if (!listfits(list)) hprun("@dialog controls 1\rcontrol listscroller on");
    listboxselect(list, s16(select), nullptr, 2);
    cbufmess(TXT_RUNDLG, line);
    // Cleared so that a value left by an earlier command cannot pass for this dialog's choice.
    popval = valrec{};
    if (!hprun(line) || cerror) return 0;
    if (popval.type != VT_NUMBER) return 0;
    double n = popval.v.num;
    // Written as a negated comparison so that a NaN is refused as well. A fraction is cut: 2.7
    // answers 2.
    if (!(n >= 1) || n > 65535) return 0;
    return s32(n);
}

}  // namespace

u16 (*hprun)(const char *text) = runline;

// hpashelp recognises a help window by the paint handler in this table, so replacing that entry
// means changing the test there.
docfuncs hpfuncs = {
    hpactivatewindow, hppaintwindow, hpscrollwindow, hpsizewindow, nullptr, hpzoomwindow, hpclosewindow,
    hpscrollbar, hpmousemove, hpmousedown, hpmouseup, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Answers null when there is no bar or the list ends before the item; the flag helpers rely on
// this.
hpbar *hpitem(hlprec *h, u16 item) {
    hpbar *b = h ? h->bar : nullptr;
    for (u16 i = 0; b && i < item; ++i) b = b->next;
    return b;
}

u8 hpflags(hlprec *h, u16 item) {
    hpbar *b = hpitem(h, item);
    return b && b->control ? b->control->flags : 0;
}

// Changes the flag alone and paints nothing; callers must invalidate the button's place
// themselves.
void hpdim(hlprec *h, u16 item, u16 dim) {
    hpbar *b = hpitem(h, item);
    if (!b || !b->control) return;
    if (dim)
        b->control->flags |= CTF_DIMMED;
    else
        b->control->flags &= u8(~CTF_DIMMED);
}

// The cast needs win to stand at the very start of hlprec. The handlers below cast in the same way
// without this test, as they are installed for help windows.
hlprec *hpashelp(wind *w) {
    // A help window of this viewer: kind 4 with the viewer's handlers.
    return w && w->winkind == WKIND_HELP && w->funcs.update == hppaintwindow ? reinterpret_cast<hlprec *>(w)
                                                                            : nullptr;
}

hlprec *hpfront() { return hpashelp(pwin); }

// Installed as the painter of the control context. It finds the bar item that owns the control in
// the front help window and draws with that item's rectangle, so a control of a window further
// back is not drawn here.
void hpcteveryinstance(ctdrawfn fn, ctrl *c) {
    hlprec *h = hpfront();
    if (!h || !c) return;
    for (hpbar *b = h->bar; b; b = b->next) {
        if (b->control != c) continue;
        rctg p[2] = {b->r, b->r};
        doit(fn, &h->win, c, p);
        return;
    }
}

void hpemptyrelated(hlprec *h) {
    hpbar *b = hpitem(h, HPBAR_RELATED);
    if (b && b->control) remctrlitems(b->control);
}

// Besides filling the list this measures it: the widest title becomes relwidth, which hpbuttonfit
// uses for the pop-down's width. It must therefore run before the layout of a new topic.
u16 hpfillrelated(hlprec *h) {
    hpbar *b = hpitem(h, HPBAR_RELATED);
    if (!b || !b->control) return 1;
    ctrl *c = b->control;
    remctrlitems(c);
    SSetPort(&h->win);
    s32 widest = 0;
    auto add = [&](clstr name) -> bool {
        if (!ctadditem(c, name, 10)) return false;
        // Measured with a copy, so the control's own font record is not altered.
        fontrec f = c->font;
        s32 w = hptextwidth(&f, name + 1, name[0]);
        if (w > widest) widest = w;
        return true;
    };
    // Without related topics the list gets one explanatory line and is dimmed. hppopmenu refuses
    // that line too, since no selection is below an nrelated of 0.
    if (h->nrelated == 0) {
        uchar t[LSTR_BUF + 1];
        label(TXT_NORELATED, t);
        if (!add(t)) return 0;
        c->flags |= CTF_DIMMED;
    } else {
        for (u16 i = 0; i < h->nrelated; ++i)
            if (!add(h->relnames[i])) return 0;
        c->flags &= u8(~CTF_DIMMED);
    }
    // Room for the list's margins too: the widest title shows whole.
    h->relwidth = s16(widest + t2s(80, h->win.port.dpix) + 5 + 2 * scaleit(8));
    // Back to the first title; hppopmenu reads this word as the index of the chosen one.
    c->k.popdown.w[1] = 0;
    return 1;
}

// All items first get one common cell size, cw by ch. They are then placed in columns without
// gaps, and the space left over is shared out as gaps. Last, the pop-down is stretched over its
// own area.
void hpbuttonfit(hlprec *h) {
    if (!h->bar) return;
    SSetPort(&h->win);
    fontrec f = defsysfont;
    DSetFont(&f);
    s16 dx = h->win.port.dpix ? h->win.port.dpix : 96, dy = h->win.port.dpiy ? h->win.port.dpiy : 96;
    s32 cw = 0;
    // Starts at the second item: the pop-down has no button label and is measured separately
    // below.
    for (hpbar *b = h->bar->next; b; b = b->next) {
        clstr name = b->control ? b->control->name : nullptr;
        s32 w = name ? hptextwidth(&f, name + 1, name[0]) : 0;
        w += 2 * t2s(60, dx) + t2s(160, dx);
        if (w > cw) cw = w;
    }
    s32 ch = DQryHeight() + 2 * t2s(60, dy) + t2s(160, dy);
    // The pop-down's closed box holds its first title whole (its label,
    // 3 pixels and its margins): the column is at least that wide.
    if (ctrl *pop = h->bar->control; pop && pop->k.popdown.count && pop->k.popdown.items[0].label) {
        fontrec pf = pop->font;
        clstr l = pop->k.popdown.items[0].label;
        s32 w = hptextwidth(&pf, l + 1, l[0]) + 3 + 2 * scaleit(8);
        if (w > cw) cw = w;
    }
    const rctg &pr = h->win.port.portrect;
    s32 wh = pr.bottom - pr.top + 1, ww = pr.right - pr.left + 1;
    // Columns from the top left; the first item of a further column stands
    // at the height of the bar's second item.
    struct place {
        s32 col, row, top, left;
    } at[HPBAR_N];
    // With wh 100, ww 400, ch 30 and cw 80, items 0 to 2 stack at tops 0, 30 and 60. Item 3 would
    // need 90 + 30 + 12 = 132, so it opens a second column at left 80, top 30, and item 4 goes
    // below it at 60. That gives cols 2 and maxrows 3.
    s32 n = 0, col = 0, row = 0, cols = 1, maxrows = 0, colleft = 0, bottom = 0;
    for (hpbar *b = h->bar; b && n < HPBAR_N; b = b->next, ++n) {
        if (n == 0) {
            at[n] = {0, 0, 0, 0};
            row = 1;
        } else if (bottom + ch + 4 * row < wh) {
            at[n] = {col, row, bottom, colleft};
            // A further column is opened only if its cells and at least 4 pixels for each gap
            // still fit the width.
            ++row;
        } else if (colleft + 2 * cw + 4 * (cols + 1) <= ww) {
            ++col;
            ++cols;
            colleft += cw;
            row = 1;
            bottom = ch;
            at[n] = {col, row, bottom, colleft};
            ++row;
        } else {
            at[n] = {col, row, s32(wh) + 4 * row, colleft};  // below the window's edge
            ++row;
        }
        bottom = at[n].top + ch;
        if (row > maxrows) maxrows = row;
    }
    // Gaps start at 10 pixels each and shrink until the cells fit, down to none. In the example
    // above the width keeps 30 spare pixels, so hshare is 10. The height has just 10 left for 4
    // gaps, so vshare is 2.
    s32 hspare = (cols + 1) * 10;
    while (hspare > 0 && cols * cw + hspare > ww) --hspare;
    s32 hshare = hspare / (cols + 1);
    s32 vspare = (maxrows + 1) * 10;
    while (vspare > 0 && maxrows * ch + vspare > wh) --vspare;
    s32 vshare = vspare / (maxrows + 1);
    s32 rightmost = 0;
    n = 0;
    for (hpbar *b = h->bar; b && n < HPBAR_N; b = b->next, ++n) {
        // An item is moved by one gap for its own row and column and one for each before it. Item
        // 3 of the example, row 1 and column 1, gets top 30 + 4 = 34 and left 80 + 20 = 100, so
        // its right edge is 179.
        s32 top = at[n].top + (at[n].row + 1) * vshare, left = at[n].left + (at[n].col + 1) * hshare;
        b->r = {s16(top), s16(left), s16(top + ch - 1), s16(left + cw - 1)};
        if (n > 0 && b->r.right > rightmost) rightmost = b->r.right;
    }
    // Reached when the bar holds nothing but the pop-down.
    if (rightmost == 0) rightmost = h->bar->r.right;
    // The bar ends one gap past the rightmost button, 189 in the example; hpinval works out the
    // text area to repaint from it.
    h->barwidth = s16(rightmost + hshare);
    // The pop-down as wide as its widest title, reaching to the bottom; its
    // closed box no wider than the buttons' columns.
    hpbar *p = h->bar;
    // Done after rightmost is known, so that a wide title list does not widen the bar. From here
    // on the pop-down's rectangle can overlap the buttons, which hpmousedown has to allow for.
    if (h->relwidth > 0) p->r.right = s16(p->r.left + h->relwidth - 1);
    p->r.bottom = pr.bottom;
    if (p->control) p->control->k.popdown.w[2] = u16(rightmost - p->r.left + 1);
}

// Flattens the two-level index, each entry followed by its subentries, in the order hpindex lists
// them, so row n is idxitems[n - 1]. Two entries with 2 and 1 subentries give 5 rows, and row 4 is
// the second entry. The pointers lead into idx1 and idx2, so it must be rebuilt if those tables
// are replaced.
u16 hpidxsetup(hlprec *h) {
    if_free(&h->idxitems);
    h->nidxitems = 0;
    u32 n = 0;
    for (u16 i = 0; i < h->nidx1; ++i) n += 1 + u32(h->idx1[i].nsubs);
    if (n == 0) return 1;
    h->idxitems = static_cast<hlpidx **>(erralloc(n * sizeof(hlpidx *)));
    if (!h->idxitems) return 0;
    u32 k = 0;
    for (u16 i = 0; i < h->nidx1; ++i) {
        h->idxitems[k++] = &h->idx1[i];
        // subs is a byte offset into the table as stored, turned into an index here.
        u32 first = h->idx1[i].subs / HLP_IDXSIZE;
        for (s16 j = 0; j < h->idx1[i].nsubs; ++j) h->idxitems[k++] = &h->idx2[first + u32(j)];
    }
    h->nidxitems = u16(k);
    return 1;
}

u16 helpinit(hlprec **slot, clstr name, s16 topic) {
    hlprec *h = static_cast<hlprec *>(erralloc(sizeof(hlprec)));
    *slot = h;
    if (!h) return 0;
    h->mode = 1;
    h->curtopic = -1;
    h->target = -1;
    h->ctx.painter = hpcteveryinstance;
    // The items are one block linked in order, so hpfreehelp frees them with a single call. The
    // bar is stored in the record before the controls are made, which lets a failure halfway be
    // cleaned up.
    hpbar *items = static_cast<hpbar *>(erralloc(HPBAR_N * sizeof(hpbar)));
    if (!items) return 0;
    h->bar = items;
    for (u16 i = 0; i < HPBAR_N; ++i) {
        items[i].next = i + 1 < HPBAR_N ? &items[i + 1] : nullptr;
        ctrl *c;
        if (i == HPBAR_RELATED) {
            c = CTAddPopDown();
        } else {
            uchar t[LSTR_BUF + 1];
            label(u16(TXT_NEXT + i - 1), t);
            c = CTAddButton(t);
        }
        if (!c) return 0;
        c->callback = callbacks[i];
        items[i].control = c;
    }
    if (!hpreadtables(h, name)) return 0;
    if (h->ntopics == 0) {
        error(ERR_HLPOPEN);
        return 0;
    }
    // The buttons can be set only now, as the tables supply the topic and index counts. Of 5
    // topics, topic 4 dims Next and topic 0 dims Previous; a single topic dims both.
    hpdim(h, HPBAR_INDEX, h->nidx1 == 0);
    hpdim(h, HPBAR_PREV, topic < 1);
    hpdim(h, HPBAR_NEXT, !(topic < s32(h->ntopics) - 1));
    if (h->nidx1 && !hpidxsetup(h)) return 0;
    // The lower 40 per cent of the desk, less 5 pixels at the sides and bottom: a desk bottom of
    // 1000 gives 600 to 995.
    rctg r{s16(deskrctg.bottom * 60 / 100), s16(deskrctg.left + 5), s16(deskrctg.bottom - 5),
           s16(deskrctg.right - 5)};
    // A second help window steps past the first as new sheet windows do,
    // as far as the middle of the help place.
    wincascade(&r, (s32(r.left) + r.right) / 2, (s32(r.top) + r.bottom) / 2);
    uchar title[LSTR_BUF + 1], own[LSTR_BUF + 1];
    bufmess(TXT_OWNFILE, own);
    // The program's own help file, by its name or as the last part of a path.
    bool ownfile = false;
    {
        clstr f = h->filename;
        u16 fl = f[0], ol = own[0];
        // Compares the tail of the name, then requires a slash just before it. With lengths 6 and
        // 4 the tail starts at f[3] and the slash must be f[2], so a longer name that merely ends
        // the same does not match.
        if (ol && fl >= ol && memcmp(f + 1 + fl - ol, own + 1, ol) == 0 && (fl == ol || f[fl - ol] == '/'))
            ownfile = true;
    }
    if (ownfile)
        bufmess(TXT_MANUAL, title);
    else
        ustrcpy(title, h->filename);
    if (titletaken(title)) {
        uchar base[LSTR_BUF + 1];
        ustrcpy(base, title);
        // Each try starts again from the base title, so the numbers replace one another: a taken
        // title gets 1 appended, then 2, and not 12.
        for (u32 k = 1; k < 100000; ++k) {
            ustrcpy(title, base);
            appendnum(title, k);
            if (!titletaken(title)) break;
        }
    }
    return WNCreateDocWindow(&h->win, &r, title, &hpfuncs, WKIND_HELP, 0);
}

// Also takes a record that helpinit left half built. The controls go before the block that points
// to them, and the record last, because CTRemove still needs its ctx.
void hpfreehelp(hlprec *h) {
    if (!h) return;
    hpfreetpcinfo(h);
    hpfreetbls(h);
    if (h->bar) {
        for (hpbar *b = h->bar; b; b = b->next)
            if (b->control) CTRemove(&h->ctx, b->control);
        if_free(&h->bar);
    }
    if_free(&h->idxitems);
    if_free(&h->filename);
    vxfree(h);
}

namespace {
// While a bar control handles an event of this window, closing waits for
// the control to finish: its record must live until then.
hlprec *busy = nullptr;
// Set by hpclosewindow when it is asked to close the busy window, and read by guarded once the
// control's call has returned.
bool doomed = false;

// Answers true when the window closed meanwhile.
template <class F> bool guarded(hlprec *h, F f) {
    // The outer values are kept because a callback can run a dialog and bring in further mouse
    // events. After a true answer the record may be freed, so callers must return without using
    // it.
    hlprec *outer = busy;
    bool outerdoomed = doomed;
    busy = h;
    doomed = false;
    f();
    bool close = doomed;
    // Restored before closing, or hpclosewindow would find the window busy and put it off again.
    // If an outer call is busy with the same window, the close is handed on to that call.
    busy = outer;
    doomed = outerdoomed;
    if (close) hpclosewindow(&h->win);
    return close;
}
}  // namespace

void hpclosewindow(wind *w) {
    if (!w) return;
    hlprec *h = reinterpret_cast<hlprec *>(w);
    if (busy == h) {
        doomed = true;
        return;
    }
    // The window lies inside the record, so it must be closed before the record is freed.
    WNCloseWindow(w);
    hpfreehelp(h);
}

namespace {

// Keeps the anchor of the index reference in use, so a new size lays the text out for the same
// target. When the layout fails the window is closed, and callers must not use it afterwards.
void relayout(hlprec *h) {
    WNInvalidateRectangle(h->win.port.portrect);
    if (!hpformat(h, h->curref ? h->curref->anchor : s16(-1))) {
        error(ERR_HLPBAD);
        hpclosewindow(&h->win);
    }
}

}  // namespace

void hpsizewindow(wind *w, coor size) {
    WNSizeWindow(w, size);
    relayout(reinterpret_cast<hlprec *>(w));
}

void hpzoomwindow(wind *w, s16 how) {
    WNZoomWindow(w, how);
    relayout(reinterpret_cast<hlprec *>(w));
}

void hpactivatewindow(wind *w, s16 active, s16 drop) { WNActivateWindow(w, active, drop); }

void hpinval(u8 oldnext, u8 newnext, u8 oldprev, u8 newprev, hlprec *h) {
    SSetPort(&h->win);
    hpbar *next = hpitem(h, HPBAR_NEXT), *prev = hpitem(h, HPBAR_PREV), *pop = hpitem(h, HPBAR_RELATED);
    if (next && oldnext != newnext) WNInvalidateRectangle(next->r);
    if (prev && oldprev != newprev) WNInvalidateRectangle(prev->r);
    // The strip from the pop-down's top to just above the Next button, across the bar's width: the
    // closed box changes with the topic even if no button does.
    if (pop && next)
        WNInvalidateRectangle({pop->r.top, pop->r.left, s16(next->r.top - 1), s16(h->barwidth - 1)});
    const rctg &pr = h->win.port.portrect;
    WNInvalidateRectangle({pr.top, s16(h->barwidth + 10), pr.bottom, pr.right});
}

// ---- Navigation -------------------------------------------------------------------

void hppopmenu(ctresp *r) {
    hlprec *h = hpfront();
    if (!r || r->event != EV_CHOSEN || !h) return;
    ctrl *c = hpitem(h, HPBAR_RELATED)->control;
    // The selected row is also the index into the related list, as hpfillrelated adds the titles
    // in that order.
    s16 sel = s16(c->k.popdown.w[1]);
    if (sel < 0 || sel >= s16(h->nrelated) || !h->related) return;
    // Copied out first, because showcontents frees the related list before it loads the topic.
    s16 t = s16(h->related[sel].topic);
    if (t < 0 || t >= s16(h->ntopics)) return;
    if (!showcontents(h, t)) return;
    // The buttons are set after the load, since a failed one closes the window.
    hpdim(h, HPBAR_PREV, t < 1);
    hpdim(h, HPBAR_NEXT, t >= s16(h->ntopics) - 1);
    SSetPort(&h->win);
    WNInvalidateRectangle(h->win.port.portrect);
}

namespace {

// In contents mode this moves through the contents; in index mode it moves among the references of
// the chosen index item. Steps beyond either end return before anything is released, so the topic
// shown stays.
void step(hlprec *h, s16 dir) {
    flagsnap before = snap(h);
    if (h->mode == 1) {
        s32 t = h->curtopic + dir;
        if (t < 0 || t >= s32(h->ntopics)) return;
        hpfreetpcinfo(h);
        // The button in the direction of travel dims at the end, and the other one becomes usable
        // because there is now a topic to go back to. With 5 topics, Next from 3 gives t 4 and
        // dims Next.
        hpdim(h, dir > 0 ? HPBAR_NEXT : HPBAR_PREV, dir > 0 ? t >= s32(h->ntopics) - 1 : t < 1);
        hpdim(h, dir > 0 ? HPBAR_PREV : HPBAR_NEXT, 0);
        hpemptyrelated(h);
        h->top = 0;
        if (!hpdotopic(s16(h->toc[t].topic), -1, &h->win)) return;
    } else {
        if (!h->curref || h->idxitem < 0 || h->idxitem >= s32(h->nidxitems)) return;
        const hlpidx *e = h->idxitems[h->idxitem];
        const hlpref *first = h->idxrefs + e->refs / HLP_REFSIZE;
        // The position is found from curref itself: at the second of 3 references k is 1 + 1 = 2,
        // the last, so Next dims.
        s32 k = s32(h->curref - first) + dir;
        if (e->nrefs <= 0 || k < 0 || k >= e->nrefs) return;
        h->curref = const_cast<hlpref *>(first + k);
        hpdim(h, dir > 0 ? HPBAR_NEXT : HPBAR_PREV, dir > 0 ? k >= e->nrefs - 1 : k < 1);
        hpdim(h, dir > 0 ? HPBAR_PREV : HPBAR_NEXT, 0);
        hpfreetpcinfo(h);
        hpemptyrelated(h);
        h->top = -1;
        hlpref *ref = h->curref;
        if (!hpdotopic(s16(ref->topic), ref->anchor, &h->win)) return;
    }
    repaintchange(before, h);
}

}  // namespace

void hpnext(ctresp *r) {
    hlprec *h = hpfront();
    if (r && r->event == EV_CHOSEN && h) step(h, 1);
}

void hpprev(ctresp *r) {
    hlprec *h = hpfront();
    if (r && r->event == EV_CHOSEN && h) step(h, -1);
}

void hptopics(ctresp *r) {
    hlprec *h = hpfront();
    if (!r || r->event != EV_CHOSEN || !h) return;
    // Taken before the buttons are dimmed below, or the change would go unnoticed and not be
    // repainted.
    flagsnap before = snap(h);
    // The list starts at the topic shown, however it was reached.
    s32 shown = h->curtopic >= 0 && h->curtopic < s32(h->ntopics) ? h->curtopic : h->lasttopic;
    s32 n = listdialog(TXT_TOPICSDLG, shown, [&](ctrl *list) -> bool {
        for (u16 t = 0; t < h->ntopics; ++t) {
            uchar item[LSTR_BUF + 1];
            item[0] = 0;
            ustrrep(item, reinterpret_cast<clstr>("\x02  "), s32(h->toc[t].level) + 1);
            const uchar *title = h->tocstrs + h->toc[t].title;
            // The search for the title's end stops at the end of the string table, even without a
            // closing zero.
            size_t len = strnlen(reinterpret_cast<const char *>(title), h->tocstrsize - h->toc[t].title);
            uchar tt[LSTR_BUF + 1];
            tt[0] = uchar(len > 255 ? 255 : len);
            memcpy(tt + 1, title, tt[0]);
            ustrcat(item, tt);
            if (!ctadditem(list, item, 20)) return false;
        }
        return true;
    });
    // Rows count from 1 and topics from 0; 0 means no choice, which leaves the topic and buttons
    // as they were.
    if (n < 1 || n > s32(h->ntopics)) return;
    s16 t = s16(n - 1);
    hpdim(h, HPBAR_PREV, t < 1);
    hpdim(h, HPBAR_NEXT, t >= s16(h->ntopics) - 1);
    // Stored before the load, as the record may be gone after a failed one.
    h->lasttopic = t;
    if (!showcontents(h, t)) return;
    repaintchange(before, h);
}

void hpindex(ctresp *r) {
    hlprec *h = hpfront();
    if (!r || r->event != EV_CHOSEN || !h || !h->nidxitems) return;
    flagsnap before = snap(h);
    // Rows must be added in the same order as hpidxsetup builds idxitems, because the row number
    // is looked up there.
    s32 n = listdialog(TXT_INDEXDLG, h->lastidx, [&](ctrl *list) -> bool {
        for (u16 i = 0; i < h->nidx1; ++i) {
            const hlpidx &e = h->idx1[i];
            uchar item[LSTR_BUF + 1];
            c2pcopy(reinterpret_cast<const char *>(h->idxstrs + e.name), item);
            if (!ctadditem(list, item, 20)) return false;
            u32 first = e.subs / HLP_IDXSIZE;
            for (s16 j = 0; j < e.nsubs; ++j) {
                uchar sub[LSTR_BUF + 1];
                c2pcopy("  ", sub);
                uchar nm[LSTR_BUF + 1];
                c2pcopy(reinterpret_cast<const char *>(h->idxstrs + h->idx2[first + u32(j)].name), nm);
                ustrcat(sub, nm);
                if (!ctadditem(list, sub, 20)) return false;
            }
        }
        return true;
    });
    // An item without topic references, or beyond the list, changes nothing.
    if (n < 1 || n > s32(h->nidxitems)) return;
    const hlpidx *e = h->idxitems[n - 1];
    if (e->nrefs < 1) return;
    h->idxitem = n - 1;
    // Reading starts at the item's first reference, so there is nothing before it, and Next needs
    // at least a second one.
    hpdim(h, HPBAR_PREV, 1);
    hpdim(h, HPBAR_NEXT, e->nrefs < 2);
    hpfreetpcinfo(h);
    h->curref = h->idxrefs + e->refs / HLP_REFSIZE;
    h->lastidx = n - 1;
    hpemptyrelated(h);
    h->top = -1;
    if (!hpdotopic(s16(h->curref->topic), h->curref->anchor, &h->win)) return;
    // From now on the buttons follow the item's references instead of the contents. Set after the
    // load, when the record is known to exist.
    h->mode = 0;
    repaintchange(before, h);
}

// ---- Mouse -------------------------------------------------------------------------

void hpmousemove(wind *w, coor p, u16 mods) {
    hlprec *h = reinterpret_cast<hlprec *>(w);
    // A control being tracked gets the moves even when the pointer has left its rectangle, and no
    // other item is looked at until it lets go.
    if (h->ctx.tracked) {
        for (hpbar *b = h->bar; b; b = b->next)
            if (b->control == h->ctx.tracked) {
                rctg pl[2] = {b->r, b->r};
                guarded(h, [&] { CTMMove(&h->ctx, pl, p, mods); });
                return;
            }
        return;
    }
    // With the button held but nothing tracked, the cursor is left as it is.
    if (mods & MOD_BUTTON) return;
    for (hpbar *b = h->bar; b; b = b->next)
        if (b->control && inside(b->r, p)) {
            rctg pl[2] = {b->r, b->r};
            if (CTCursor(b->control, p, pl)) return;
            break;
        }
    WNSetCursor(0);
}

void hpmousedown(wind *w, coor p, u16 mods) {
    hlprec *h = reinterpret_cast<hlprec *>(w);
    SSetPort(w);
    for (hpbar *b = h->bar; b; b = b->next) {
        if (!b->control || !inside(b->r, p)) continue;
        rctg pl[2] = {b->r, b->r};
        u16 took = 0;
        // The closing test comes first: once the window is gone neither the item nor its successor
        // can be read. A click that a control does not take goes on to the next item, which lets a
        // button under the pop-down's tall rectangle receive it.
        if (guarded(h, [&] { took = CTMDown(&h->ctx, b->control, pl, p, mods); }) || took) return;
    }
}

void hpmouseup(wind *w, coor p, u16 mods) {
    hlprec *h = reinterpret_cast<hlprec *>(w);
    if (!h->ctx.tracked) return;
    for (hpbar *b = h->bar; b; b = b->next)
        if (b->control == h->ctx.tracked) {
            rctg pl[2] = {b->r, b->r};
            SSetPort(w);
            // The release can run a button's callback, and that may close the window, so the loop
            // ends here without reading the item again.
            guarded(h, [&] { CTMUp(&h->ctx, pl, p, mods); });
            return;
        }
}
