// Dialog windows: painting, presses, moves and releases for the controls,
// Tab, Return, Escape, quick keys, the movement keys per kind, idle and
// abort, and the dialog's own responses.
#include "controls/ctpriv.h"
#include "controls/dialog.h"
#include "controls/edit.h"
#include "lib/chars.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/event.h"
#include "shell/window.h"
#include "shell/winmove.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// Turns window events into actions of a dialog's controls. The handlers in DialogResponses find
// the record by its window, pass the event to the pressed or focused control, then report it
// through do_response to the dialog's script and callback. A press stores the control it hit in
// ctx.tracked, and later moves and the release go there. Many keys are played as mouse clicks or
// drags at computed points, so keyboard and mouse share one path. A response can remove the
// dialog, so validdlg is asked before the record is used again. dganswerdialog drives the same
// path without a window.
dlgrec *dlgof(wind *w) {
    for (dlgrec *d = DialogBoxes; d; d = d->next)
        if (&d->w == w) return d;
    return nullptr;
}
coor centre(const rctg &r) { return mkcoor(s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2)); }
// A point of the control's own coordinates in the dialog window.
coor inwindow(const dlgitem *i, coor p) {
    // The item's corner is added: (10, 5) in an item at left 50, top 80 is (60, 85) in the window.
    return mkcoor(s16(coor_h(p) + i->r.left), s16(coor_v(p) + i->r.top));
}
// The control's geometry laid out for its item.
void layout(dlgitem *i) {
    // CTFixUp works on a copy, so the item's own rectangle stays as it is.
    rctg r = i->r;
    CTFixUp(i->control, &r);
}

// The press already sends a response that may remove the dialog, so the release follows only if it
// is still there.
void click(dlgrec *d, coor p) {
    DialogMDown(&d->w, p, 0);
    if (validdlg(d)) DialogMUp(&d->w, p, 0);
}
// Needs a control that took the press; otherwise nothing is moved or released. The move goes
// straight to CTMMove, so the script and callback hear of the press and the release but not of the
// move between.
void drag(dlgrec *d, coor from, coor to) {
    DialogMDown(&d->w, from, 0);
    if (!validdlg(d) || !d->ctx.tracked) return;
    rctg r = dgitemof(d, d->ctx.tracked) ? dgitemof(d, d->ctx.tracked)->r : rctg{};
    rctg p[2] = {r, r};
    CTMMove(&d->ctx, p, to, 0x40);
    if (validdlg(d)) DialogMUp(&d->w, to, 0);
}
}  // namespace

// The script runs first and may remove the dialog, hence the second check before the callback.
// Events sent from here are 0 or 1 for a press, 2 or 3 for a drag, 4 for a release or a choice, 5
// after painting and 9 when idle. The control is null when none was involved.
void do_response(u16 event, dlgrec *d, ctrl *c, const coor *p, u16 mods) {
    if (validdlg(d) && d->script) {
        SSetPort(&d->w);
        rctg r = d->w.port.portrect;
        scmessage(d->script, event, &r);
    }
    if (validdlg(d) && d->callback) {
        SSetPort(&d->w);
        ctresp r{};
        r.event = event;
        r.control = c;
        r.r = d->w.port.portrect;
        r.p = p ? *p : 0;
        r.mods = mods;
        d->callback(&r);
    }
}

// ---- Focus and keys ------------------------------------------------------------

static void dghilite(dlgrec *d, ctrl *c) {
    // The key target is set even if c refused to become active, so a button can hold the keyboard
    // mark while another control keeps the typing.
    if (c != d->ctx.active) dgdeactivate(d, d->ctx.active, c);
    dgsetkeytarget(d, c);
}

static void do_down_ctrl(dlgrec *d, ctrl *c) {
    dlgitem *i = dgitemof(d, c);
    if (!i) return;
    coor p = centre(i->r);
    // In a check group the click must land on the marked item, not on the middle of the group.
    // keymark counts from 1, so a mark of 3 means items[2]; a mark beyond the count falls back to
    // the centre.
    if (c->ctkind == CT_CHECK && c->keymark && c->keymark <= c->k.check.count) {
        layout(i);
        itemfix(c);
        p = inwindow(i, centre(c->k.check.items[c->keymark - 1].r));
    }
    click(d, p);
}

// Typed keys go to the active control, while DialogMoveKey serves the key target; the two can
// differ.
static void do_key(dlgrec *d, u16 key, u16 mods) {
    dlgitem *i = dgitemof(d, d->ctx.active);
    if (!i) return;
    rctg p[2] = {i->r, i->r};
    CTKeys(&d->ctx, p, key, mods);
}

// Every number wheel of the dialog brought into its limits and shown.
void fixnumwhls(dlgrec *d) {
    for (dlgitem *i = d ? d->items : nullptr; i; i = i->next) {
        ctrl *c = i->control;
        // Only wheels whose value numwhlclamp reports as changed are loaded again, and with
        // painting off they are updated without drawing.
        if (c && c->ctkind == CT_NUMBERWHEEL && numwhlclamp(c)) loadnumwhl(c, painton ? d->ctx.painter : nullptr);
    }
}

static void do_tab(dlgrec *d) {
    ctrl *old = d->ctx.active;
    if (!old) return;
    // Done while the old control is still active, so a number out of range is corrected before the
    // focus leaves it.
    fixnumwhls(d);
    dgdeactivate(d, old, nullptr);
    ctrl *now = d->ctx.active;
    if (now && now != old) {
        // The choice is sent straight to the two scripts and not through do_response, so the
        // dialog's callback does not hear of a Tab. The first script may remove the dialog, hence
        // the check before the second.
        if (now->script) scmessage(now->script, 4, nullptr);
        if (validdlg(d) && d->script) scmessage(d->script, 4, nullptr);
    }
    if (!validdlg(d)) return;
    dgsetkeytarget(d, d->ctx.active);
    // A number wheel is typed into through its inner field. Arriving by Tab selects the whole
    // text, so the next key replaces it.
    ctrl *f = now && now->ctkind == CT_NUMBERWHEEL ? now->k.numwheel.field : now;
    if (f && f->ctkind == CT_FIELD) edselect(f, 0, f->k.field.length, painton ? d->ctx.painter : nullptr);
}

// The item of a list box chosen from the keyboard: scrolled into view and
// clicked.
static void downuplistbox(dlgrec *d, ctrl *c, s16 index) {
    dlgitem *i = dgitemof(d, c);
    // An item already chosen is not clicked again, so holding a key at the end of the list sends
    // no repeated responses.
    if (!i || index < 0 || index >= s16(c->k.listbox.count) || c->k.listbox.items[index].state) return;
    layout(i);
    ListFixUp(c);
    s16 top = s16(c->k.listbox.w[0]);
    // Scrolls just far enough to show the item. With top 4 and last visible row 9, item 12 needs
    // top 4 + 12 - 9 = 7.
    if (index < top) putontop(c, index, d->ctx.painter);
    else if (index > getlastpos(c)) putontop(c, s16(top + index - getlastpos(c)), d->ctx.painter);
    // Scrolling moved the rows, so their rectangles are laid out again before one is used as a
    // click point.
    layout(i);
    ListFixUp(c);
    click(d, inwindow(i, centre(c->k.listbox.items[index].r)));
}

// True means the key was used up, even if it changed nothing. Radio and check items are clicked,
// but a popdown's choice is stored directly and then reported as event 4.
static bool QKnames(dlgrec *d, ctrl *c, u8 ch) {
    if (!useqk) return false;
    dlgitem *i = dgitemof(d, c);
    if (!i) return false;
    ctitem *items;
    u16 n;
    if (!getptrs(c, &items, &n)) return false;
    switch (c->ctkind) {
    case CT_RADIO:
    case CT_CHECK:
        for (u16 k = 0; k < n; k++)
            if (items[k].qk == ch) {
                layout(i);
                itemfix(c);
                click(d, inwindow(i, centre(items[k].r)));
                return true;
            }
        return false;
    case CT_POPDOWN:
        for (u16 k = 0; k < n; k++)
            if (items[k].qk == ch) {
                c->k.popdown.w[1] = k;
                SSetPort(&d->w);
                WNInvalidateRectangle(i->r);
                do_response(4, d, c, nullptr, 0);
                return true;
            }
        return false;
    case CT_LISTBOX:
        if (!n) return false;
        // Takes the first item whose initial is at or after the key, which suits a sorted list:
        // with Apple, Cherry and Fig, D finds Fig.
        for (u16 k = 0; k < n; k++)
            if (items[k].label && items[k].label[0] && c_upper[items[k].label[1]] >= ch) {
                downuplistbox(d, c, s16(k));
                return true;
            }
        // A list box with items uses up any key, even one past its last initial. That is why
        // do_quick_key leaves other list boxes to its last pass.
        return true;
    default: return false;
    }
}

// A control's name is tried before its title, and its items last, if wanted. A button found by
// name is clicked; other controls get the focus and a response without a click.
static bool doquick(dlgrec *d, ctrl *c, u8 ch, bool items) {
    if (!dgusable(c)) return false;
    if (c->name && c->nameqk == ch) {
        dghilite(d, c);
        if (c->ctkind == CT_BUTTON) do_down_ctrl(d, c);
        else do_response(4, d, c, nullptr, 0);
        return true;
    }
    if (c->title && c->titleqk == ch) {
        dghilite(d, c);
        do_response(4, d, c, nullptr, 0);
        return true;
    }
    return items && QKnames(d, c, ch);
}

static void do_quick_key(dlgrec *d, u8 ch, bool withctrl) {
    if (!useqk) return;
    fixnumwhls(d);
    ch = c_upper[ch];
    ctrl *t = d->ctx.keytarget;
    // Without the modifier the control holding the keys gets the first try, its items included.
    // With it, the names, titles and items of other controls come first and this one waits until
    // after them.
    if (!withctrl && t && doquick(d, t, ch, true)) return;
    for (dlgitem *i = d->items; validdlg(d) && i; i = i->next)
        if (i->control != t && doquick(d, i->control, ch, false)) return;
    // Items are tried after the names and titles of the other controls, so a label wins over an
    // item with the same letter.
    for (dlgitem *i = d->items; validdlg(d) && i; i = i->next)
        if (i->control != t && i->control->ctkind != CT_LISTBOX && doquick(d, i->control, ch, true)) return;
    if (!validdlg(d)) return;
    if (withctrl && t && doquick(d, t, ch, true)) return;
    for (dlgitem *i = d->items; validdlg(d) && i; i = i->next)
        if (i->control != t && i->control->ctkind == CT_LISTBOX && doquick(d, i->control, ch, true)) return;
}

// ---- Movement keys by kind ---------------------------------------------------------

// A cell of a grid after a movement key; -1 for none.
static s16 gridmove(s16 cur, s16 rows, s16 cols, s16 code) {
    // Cells are numbered along the rows, and the edges do not wrap. In a grid of 3 by 3, down from
    // 4 gives 7, and down from 7 gives -1.
    s16 r = s16(cur / cols), c = s16(cur % cols), last = s16(rows * cols - 1);
    switch (code) {
    case 1: return r > 0 ? s16(cur - cols) : -1;
    case 2: return c > 0 ? s16(cur - 1) : -1;
    case 3: return r < rows - 1 ? s16(cur + cols) : -1;
    case 4: return c < cols - 1 ? s16(cur + 1) : -1;
    case 9: return cur != 0 ? 0 : -1;
    case 10: return cur != last ? last : -1;
    default: return -1;
    }
}
// In a list of n: 1 previous, 3 next (wrapping), 9 first, 10 last.
static s16 listmove(s16 cur, s16 n, s16 code) {
    // cur may be -1 for no choice: up then gives the last entry and down the first. In a list of
    // 5, down from 4 wraps to 0. Asking for the end one is already at gives -1, so no response is
    // sent for it.
    if (n <= 0) return -1;
    switch (code) {
    case 1: return cur <= 0 ? s16(n - 1) : s16(cur - 1);
    case 3: return cur < 0 || cur >= n - 1 ? 0 : s16(cur + 1);
    case 9: return cur != 0 ? 0 : -1;
    case 10: return cur != n - 1 ? s16(n - 1) : -1;
    default: return -1;
    }
}

static void mkscrollbar(dlgrec *d, dlgitem *i, s16 code) {
    ctrl *c = i->control;
    // The arrow, track and thumb rectangles are read below, so they must first be brought up to
    // date for the item's present size and value.
    layout(i);
    sbfixup(c);
    auto &s = c->k.scrollbar;
    bool v = s.flags & SB_VERTICAL;
    // A point at the given place along the bar and in the middle across it, in window coordinates.
    auto at = [&](s16 along) { return inwindow(i, v ? mkcoor(s16((c->inner.left + c->inner.right) / 2), along)
                                                     : mkcoor(along, s16((c->inner.top + c->inner.bottom) / 2))); };
    s16 ts = v ? s.track.top : s.track.left, te = v ? s.track.bottom : s.track.right;
    s16 hs = v ? s.thumb.top : s.thumb.left, he = v ? s.thumb.bottom : s.thumb.right;
    // Odd codes up to 7 belong to a vertical bar and even ones up to 8 to a horizontal one; 9 and
    // 10 work on both.
    bool mine = v ? (code == 1 || code == 3 || code == 5 || code == 7) : (code == 2 || code == 4 || code == 6 || code == 8);
    if (code == 9 || code == 10) {
        coor from = at(s16((hs + he) / 2)), to = at(code == 9 ? ts : te);
        drag(d, from, to);
        return;
    }
    if (!mine) return;
    // Single steps press the arrows. Pages press the track halfway between its end and the thumb:
    // with the track starting at 20 and the thumb at 60, the click lands at 40.
    if (code <= 2) click(d, inwindow(i, centre(s.less)));
    else if (code <= 4) click(d, inwindow(i, centre(s.more)));
    else if (code <= 6) click(d, at(s16((ts + hs) / 2)));
    else click(d, at(s16((he + te) / 2)));
}

static void mkslidebar(dlgrec *d, dlgitem *i, s16 code) {
    ctrl *c = i->control;
    layout(i);
    SlideFixUp(c);
    auto &s = c->k.slidebar;
    bool v = s.flags & 0x01;
    // The bar is worked by dragging its thumb from the centre, so steps are in pixels: one for an
    // arrow key, a thumb's length for a page.
    coor mid = centre(s.thumb);
    s16 step = 0;
    switch (code) {
    case 1: case 2: step = -1; break;
    case 3: case 4: step = 1; break;
    case 5: case 6: step = s16(-(v ? s.thumb.bottom - s.thumb.top : s.thumb.right - s.thumb.left)); break;
    case 7: case 8: step = s16(v ? s.thumb.bottom - s.thumb.top : s.thumb.right - s.thumb.left); break;
    default: break;
    }
    bool mine = v ? (code == 1 || code == 3 || code == 5 || code == 7) : (code == 2 || code == 4 || code == 6 || code == 8);
    coor to;
    if (code == 9 || code == 10) {
        // Aims at the very end of the track, whatever the present position.
        s16 end = code == 9 ? (v ? s.track.top : s.track.left) : (v ? s.track.bottom : s.track.right);
        to = v ? mkcoor(coor_h(mid), end) : mkcoor(end, coor_v(mid));
    } else if (mine) {
        to = v ? mkcoor(coor_h(mid), s16(coor_v(mid) + step)) : mkcoor(s16(coor_h(mid) + step), coor_v(mid));
    } else {
        return;
    }
    drag(d, inwindow(i, mid), inwindow(i, to));
}

static void mklistbox(dlgrec *d, dlgitem *i, s16 code) {
    ctrl *c = i->control;
    s16 n = s16(c->k.listbox.count);
    if (!n) return;
    layout(i);
    ListFixUp(c);
    // The first chosen item is the starting point; -1 stays when none is chosen.
    s16 cur = -1;
    for (s16 k = 0; k < n && cur < 0; k++)
        if (c->k.listbox.items[k].state) cur = k;
    s16 to;
    if (cur < 0) {
        // With nothing chosen, whatever the key, the choice starts at the top visible row.
        to = s16(c->k.listbox.w[0]);
    } else {
        // A page is one row less than is visible, so a row stays in view as a guide: 8 rows give
        // 7. At least 1, or a single-row box would not move.
        s16 page = s16(std::max<s16>(1, s16(c->k.listbox.rows - 1)));
        switch (code) {
        case 1: to = s16(cur - 1); break;
        case 3: to = s16(cur + 1); break;
        case 5: to = s16(cur - page); break;
        case 7: to = s16(cur + page); break;
        case 9: to = 0; break;
        case 10: to = s16(n - 1); break;
        // Other keys aim at the item already chosen, which downuplistbox ignores.
        default: to = cur; break;
        }
    }
    // Moves past an end stop there instead of wrapping: a page of 7 up from item 2 gives -5, which
    // becomes 0.
    downuplistbox(d, c, std::clamp<s16>(to, 0, s16(n - 1)));
}

static void mkpopdown(dlgrec *d, dlgitem *i, s16 code) {
    ctrl *c = i->control;
    // Read as signed, so a stored 65535 counts as -1, no choice.
    s16 n = s16(c->k.popdown.count), cur = s16(c->k.popdown.w[1]);
    if (!n) return;
    // Up with no selection picks the last item.
    s16 to = code == 1 && cur < 0 ? s16(n - 1) : listmove(cur, n, code);
    if (to < 0) return;
    // The closed popdown has no item to click, so the choice is stored here, its area redrawn and
    // event 4 sent by hand.
    c->k.popdown.w[1] = u16(to);
    SSetPort(&d->w);
    WNInvalidateRectangle(i->r);
    do_response(4, d, c, nullptr, 0);
}

// Each kind has its own fix-up, grid and current cell, but all end in a click on the new cell. The
// default case is the symbol picker, the one other kind DialogMoveKey sends here.
static void mkgrid(dlgrec *d, dlgitem *i, s16 code) {
    ctrl *c = i->control;
    layout(i);
    rctg cell;
    switch (c->ctkind) {
    case CT_COLORPICKER: {
        ColorFixUp(c);
        auto &k = c->k.colorpick;
        s16 to = gridmove(s16(k.index), 3, 3, code);
        if (to < 0) return;
        getpickrctg(3, 3, k.gridtl, k.gridbr, k.cell, to, &cell);
        break;
    }
    case CT_PATTERNPICKER: {
        pattfixup(c);
        // Three rows of 13 cells: down from cell 2 gives 15.
        s16 to = gridmove(s16(c->k.pattpick.w), 3, 13, code);
        if (to < 0) return;
        getpickrctg(3, 13, cttl(c->inner), ctbr(c->inner), c->k.pattpick.cell, to, &cell);
        break;
    }
    default: {
        symfixup(c);
        s16 to = gridmove(s16(c->k.sympick.w), 2, 8, code);
        if (to < 0) return;
        getpickrctg(2, 8, cttl(c->inner), ctbr(c->inner), c->k.sympick.cell, to, &cell);
        break;
    }
    }
    click(d, inwindow(i, centre(cell)));
}

static void mkradio(dlgrec *d, dlgitem *i, s16 code) {
    ctrl *c = i->control;
    // Keys of both directions move through the group and wrap, however its items are laid out.
    s16 n = s16(c->k.radio.count), cur = s16(c->k.radio.selected), to;
    switch (code) {
    case 1: case 2: to = cur <= 0 ? s16(n - 1) : s16(cur - 1); break;
    case 3: case 4: to = cur >= n - 1 ? 0 : s16(cur + 1); break;
    case 9: to = cur != 0 ? 0 : -1; break;
    case 10: to = cur != n - 1 ? s16(n - 1) : -1; break;
    default: to = -1; break;
    }
    // Also stops an empty group: with n and cur both 0, up gives -1 and down gives 0, which is not
    // below n.
    if (to < 0 || to >= n) return;
    layout(i);
    itemfix(c);
    click(d, inwindow(i, centre(c->k.radio.items[to].r)));
}

static void mkline(dlgrec *d, dlgitem *i, s16 code) {
    ctrl *c = i->control;
    // Left, right and page keys give -1 here, so a line picker answers only up, down, first and
    // last.
    s16 to = listmove(s16(c->k.linepick.w[0]), s16(c->k.linepick.count), code);
    if (to < 0) return;
    layout(i);
    LineFixUp(c);
    click(d, inwindow(i, centre(c->k.linepick.lines[to].r)));
}

// ---- The window's handler slots ----------------------------------------------------

static void DialogActivate(wind *w, s16 active, s16 drop) {
    WNActivateWindow(w, active, drop);
    dlgrec *d = dlgof(w);
    if (!d) return;
    if (!active) DGDelSel(d);
    else if (!SelectDialogs) DGAddSel(d);
}

void DialogPaint(wind *w, coor tl, coor br) {
    dlgrec *d = dlgof(w);
    if (!d) return;
    SSetPort(w);
    rctg u = ctrect(tl, br);
    // The background goes down before the controls, which would otherwise be painted over.
    ctfill(u, d->back);
    for (dlgitem *i = d->items; i && validdlg(d); i = i->next) {
        rctg meet;
        if (!intrctg(&i->r, &u, &meet)) continue;
        rctg p[2] = {i->r, i->r};
        CTPaint(i->control, p);
    }
    // Sent after the controls, so whatever the script or callback draws lies on top of them.
    if (validdlg(d)) do_response(5, d, nullptr, nullptr, 0);
}

static void DialogMove(wind *w, coor p) { WNMoveWindow(w, p); }
static void DialogClose(wind *w) {
    if (dlgrec *d = dlgof(w)) RemoveDialog(d);
}

void DialogMDown(wind *w, coor p, u16 mods) {
    dlgrec *d = dlgof(w);
    if (!d) return;
    SSetPort(w);
    // Done before the press is handed out, so a response to it reads wheel values within their
    // limits.
    fixnumwhls(d);
    d->ctx.tracked = nullptr;
    // Items are tried in list order until one takes the press. One that declines is no longer
    // tracked, and a later item under the same point gets its chance.
    for (dlgitem *i = d->items; i; i = i->next) {
        ctrl *c = i->control;
        if (!dgusable(c) || !ptinrctg(p, &i->r)) continue;
        rctg pl[2] = {i->r, i->r};
        if (CTMDown(&d->ctx, c, pl, p, mods)) {
            if (!validdlg(d)) return;
            rctg at[2] = {i->r, i->r};
            // A press on a field's bar scrolls it without moving the focus there.
            if (!CTOnFieldBar(c, at, p)) dghilite(d, c);
            break;
        }
        if (!validdlg(d)) return;
        d->ctx.tracked = nullptr;
    }
    // Sent even when no control took the press; the control is then null.
    do_response((mods & 4) ? 1 : 0, d, d->ctx.tracked, &p, mods);
}

static void DialogMMove(wind *w, coor p, u16 mods) {
    dlgrec *d = dlgof(w);
    if (!d) return;
    if (ctrl *c = d->ctx.tracked) {
        SSetPort(w);
        dlgitem *i = dgitemof(d, c);
        if (i) {
            rctg pl[2] = {i->r, i->r};
            CTMMove(&d->ctx, pl, p, mods);
        }
        if (!validdlg(d)) return;
    }
    // Without 0x40 no drag is under way: the pointer's shape follows the first item under it, or
    // shape 0 outside them, and no response is sent.
    if (!(mods & 0x40)) {
        u16 shape = 0;
        for (dlgitem *i = d->items; i; i = i->next)
            if (ptinrctg(p, &i->r)) {
                rctg pl[2] = {i->r, i->r};
                shape = CTCursor(i->control, p, pl);
                break;
            }
        WNSetCursor(shape);
        return;
    }
    do_response((mods & 0x20) ? 3 : 2, d, d->ctx.tracked, &p, mods);
}

void DialogMUp(wind *w, coor p, u16 mods) {
    dlgrec *d = dlgof(w);
    if (!d) return;
    ctrl *c = d->ctx.tracked;
    if (c) {
        SSetPort(w);
        dlgitem *i = dgitemof(d, c);
        rctg pl[2] = {i ? i->r : rctg{}, i ? i->r : rctg{}};
        // A release that the control does not accept is reported without a control and so cannot
        // close the dialog.
        if (!CTMUp(&d->ctx, pl, p, mods)) c = nullptr;
        if (!validdlg(d)) return;
    }
    do_response(4, d, c, &p, mods);
    // The dialog closes after the response, so the callback can still read its controls. By
    // clearing remdlg a callback keeps the dialog open.
    if (c && validdlg(d) && remdlg && (c == d->defctrl || c == d->cancelctrl)) RemoveDialog(d);
}

void DialogCharKey(wind *w, u8 ch, u16 mods) {
    dlgrec *d = dlgof(w);
    if (!d) return;
    SSetPort(w);
    ctrl *a = d->ctx.active;
    // With this modifier a letter is a quick key even while a field is active and would otherwise
    // take it as text.
    if (mods & 1) {
        do_quick_key(d, ch, true);
        return;
    }
    switch (ch) {
    case 9:
        if (!a) return;
        // A control with CTF_RETURN keeps Tab and Return for itself.
        if (a->flags & CTF_RETURN) do_key(d, ch, mods);
        else do_tab(d);
        return;
    case 13:
    case 10:
        if (a && (a->flags & CTF_RETURN)) {
            do_key(d, ch, mods);
        } else if (d->defctrl) {
            // A default button without CTF_RETURN does not answer Return, and the dialog stays.
            // With no default button at all, Return simply removes it.
            if (!(d->defctrl->flags & CTF_RETURN)) return;
            do_down_ctrl(d, d->defctrl);
            if (validdlg(d)) RemoveDialog(d);
        } else {
            RemoveDialog(d);
        }
        return;
    case 27:
        // The cancel button is pressed first so that its response is sent; the dialog goes even if
        // there is no such button.
        if (d->cancelctrl) do_down_ctrl(d, d->cancelctrl);
        if (validdlg(d)) RemoveDialog(d);
        return;
    default:
        // With no active control to type into, plain letters work as quick keys.
        if (a) do_key(d, ch, mods);
        else do_quick_key(d, ch, false);
    }
}

void DialogMoveKey(wind *w, s16 code, u16 mods) {
    dlgrec *d = dlgof(w);
    if (!d || !d->ctx.keytarget) return;
    SSetPort(w);
    dlgitem *i = dgitemof(d, d->ctx.keytarget);
    if (!i) return;
    switch (i->control->ctkind) {
    case CT_FIELD:
    case CT_NUMBERWHEEL: {
        rctg pl[2] = {i->r, i->r};
        CTMKeys(&d->ctx, pl, u16(code), mods);
        break;
    }
    case CT_RADIO: mkradio(d, i, code); break;
    case CT_SCROLLBAR: mkscrollbar(d, i, code); break;
    case CT_SLIDEBAR: mkslidebar(d, i, code); break;
    case CT_LISTBOX: mklistbox(d, i, code); break;
    case CT_POPDOWN: mkpopdown(d, i, code); break;
    case CT_COLORPICKER:
    case CT_PATTERNPICKER:
    case CT_SYMBOLPICKER: mkgrid(d, i, code); break;
    case CT_LINEPICKER: mkline(d, i, code); break;
    default: break;
    }
}

void DialogIdle(wind *w) {
    dlgrec *d = dlgof(w);
    if (!d) return;
    if (WNAbort()) {
        // An abort ends only a modal dialog whose loop is running; a modeless one stays. No idle
        // response is sent in either case.
        if ((d->flags & 0x01) && d->done == 0) RemoveDialog(d);
        return;
    }
    do_response(9, d, nullptr, nullptr, 0);
}

// The wheel scrolls the list box under the pointer by three rows; Home and
// End (scroll codes of the keys) move in the field that has the keyboard.
void DialogScroll(wind *w, s16 code, u16 mods) {
    dlgrec *d = dlgof(w);
    if (!d) return;
    if (code == 9 || code == 10) {
        if (!d->ctx.keytarget) return;
        const u16 kind = d->ctx.keytarget->ctkind;
        if (kind == CT_FIELD || kind == CT_NUMBERWHEEL) DialogMoveKey(w, code, mods);
        return;
    }
    if (code != 1 && code != 3) return;
    for (dlgitem *i = d->items; i; i = i->next) {
        ctrl *c = i->control;
        if (c->ctkind != CT_LISTBOX || !dgusable(c) || !ptinrctg(mousecoor, &i->r)) continue;
        SSetPort(w);
        layout(i);
        ListFixUp(c);
        s16 top = s16(c->k.listbox.w[0]);
        // Stops at the first row: from top 2, up gives 0 and not -1.
        putontop(c, s16(code == 1 ? std::max(0, top - 3) : top + 3), d->ctx.painter);
        return;
    }
}

// The slots are filled by position, so the order must match docfuncs; a null leaves that slot
// without a handler.
const docfuncs DialogResponses = {
    DialogActivate, DialogPaint,   DialogScroll,  nullptr,      DialogMove,  nullptr,
    DialogClose,    nullptr,       DialogMMove,   DialogMDown,  DialogMUp,   DialogCharKey,
    DialogMoveKey,  nullptr,       nullptr,       DialogIdle,
};

// ---- Dialogs answered without a display -----------------------------------------------------

void dganswerdialog(dlgrec *d) {
    uchar a[LSTR_BUF];
    if (dgpopanswer(a)) {
        u16 at = 1, end = u16(a[0] + 1);
        // end is one past the last character, and at may equal it, so an empty last piece still
        // fills a control. For "ab", a tab and "7", end is 5: the first control gets characters 1
        // to 2, the next gets character 4, and at becomes 6, which ends the loop. An empty answer
        // empties the first field.
        for (dlgitem *i = d->items; i && validdlg(d) && at <= end; i = i->next) {
            ctrl *c = i->control;
            // Controls passed over here use up no piece of the answer.
            if ((c->ctkind != CT_FIELD && c->ctkind != CT_NUMBERWHEEL) || !dgusable(c)) continue;
            u16 stop = at;
            while (stop < end && a[stop] != '\t') stop++;
            u16 n = u16(stop - at);
            u8 cmd[LSTR_BUF + 12];
            u32 len = 0;
            if (c->ctkind == CT_FIELD) {
                cmd[len++] = 20;
                cmd[len++] = 0x00;
                cmd[len++] = u8(n);
                memcpy(cmd + len, a + at, n);
                len += n;
            } else {
                char num[LSTR_BUF];
                memcpy(num, a + at, n);
                // strtod needs the closing zero. It reads as far as the number goes, so "12abc"
                // gives 12 and text without a number gives 0.
                num[n] = 0;
                double x = strtod(num, nullptr);
                cmd[len++] = 62;
                cmd[len++] = 0x03;
                // Copied bytewise, as the position after two command bytes need not be aligned for
                // a double.
                memcpy(cmd + len, &x, 8);
                len += 8;
            }
            at = u16(stop + 1);
            cmdbound bound(cmd + len);
            dlgrec *keep = pdialog;
            // The command works on the dialog in pdialog; the former one is put back so that a
            // command already under way is not disturbed.
            pdialog = d;
            u16 paint = 0;
            do_cmd(cmd, c, &paint, nullptr);
            pdialog = keep;
            memset(cmd, 0, sizeof cmd);
        }
        memset(a, 0, sizeof a);
        // Pressed like a real click, so the scripts and callback run as they would with a window.
        if (validdlg(d) && d->defctrl) do_down_ctrl(d, d->defctrl);
    } else if (validdlg(d) && d->cancelctrl) {
        do_down_ctrl(d, d->cancelctrl);
    }
    if (validdlg(d)) {
        // Nobody can close a dialog without a window, so it is removed here even where remdlg
        // forbids it.
        u16 keep = remdlg;
        remdlg = 1;
        RemoveDialog(d);
        remdlg = keep;
    }
}
