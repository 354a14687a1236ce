// Dialog records: making, placing, showing, removing, the first focus, the
// focus rules, the every-instance painter, and the selections of dialogs
// and their controls.
#include "controls/dialog.h"
#include "controls/ctpriv.h"
#include "lib/messages.h"
#include "lib/chars.h"
#include "lib/ustr.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/event.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "shell/winmove.h"

#include <climits>

// Keeps dialog records on the DialogBoxes list and carries them from making to removal. MakeDialog
// puts a record at the head and makes it the sole selection; once its items are added, UseDialog
// picks the first focus, opens the window and, for a modal dialog, runs a loop until done is set.
// RemoveDialog may be called from inside that loop, so it empties the record but leaves its memory
// to UseDialog. Two kinds of selection, of dialogs and of controls within a dialog, name what
// later changes work on.
u16 nrdlgs = 0;
// Raises the limit on nested modal loops in UseDialog: with five loops running and one message box
// up, 5 < 1 + 5 still lets the box open.
u16 indgmessage = 0;

namespace {
// A port without a resolution counts as 96 dots per inch, so no twips conversion here works with
// zero.
s16 sdpiy() { return zerowind.port.dpiy > 0 ? zerowind.port.dpiy : 96; }
// Frees the entries alone, not the controls they point to, and leaves the list head null.
void freelist(dlgitem **l) {
    while (*l) {
        dlgitem *n = (*l)->next;
        vxfree(*l);
        *l = n;
    }
}
u16 count(const dlgrec *d) {
    u16 n = 0;
    for (dlgitem *i = d->items; i; i = i->next) n++;
    return n;
}
}  // namespace

bool dgusable(const ctrl *c) { return c && !(c->flags & (CTF_HIDDEN | CTF_INACTIVE | CTF_DIMMED)); }

dlgitem *dgitemof(dlgrec *d, const ctrl *c) {
    for (dlgitem *i = d ? d->items : nullptr; i; i = i->next)
        if (i->control == c) return i;
    return nullptr;
}

// The old mark is cleared before the new one is set, so passing the present target again leaves it
// marked. A null c leaves no target.
void dgsetkeytarget(dlgrec *d, ctrl *c) {
    if (d->ctx.keytarget) d->ctx.keytarget->keymark = 0;
    d->ctx.keytarget = c;
    if (c) c->keymark = 1;
}

// Compares addresses and never reads through d, so it can be asked about a record that may already
// have been freed.
u16 validdlg(const dlgrec *d) {
    for (dlgrec *x = DialogBoxes; x; x = x->next)
        if (x == d) return 1;
    return 0;
}

// ---- Selections ------------------------------------------------------------------

u16 DGAddSel(dlgrec *d) {
    // A dialog is listed once at most; asking again counts as success.
    for (dlgsel *s = SelectDialogs; s; s = s->next)
        if (s->dlg == d) return 1;
    dlgsel *n = static_cast<dlgsel *>(erralloc(sizeof(dlgsel)));
    if (!n) return 0;
    n->dlg = d;
    n->next = SelectDialogs;
    SelectDialogs = n;
    return 1;
}

// Walks by the address of each link, so the head needs no case of its own. One match is enough
// because DGAddSel admits no duplicates.
void DGDelSel(dlgrec *d) {
    for (dlgsel **s = &SelectDialogs; *s; s = &(*s)->next)
        if ((*s)->dlg == d) {
            dlgsel *n = *s;
            *s = n->next;
            vxfree(n);
            return;
        }
}

void DGRemAllSels() {
    while (SelectDialogs) {
        dlgsel *n = SelectDialogs->next;
        vxfree(SelectDialogs);
        SelectDialogs = n;
    }
}

// A null title or one that matches nothing is not an error: 0 means out of memory alone. Of
// several dialogs with the same title the newest wins, as new records go to the head of the list.
u16 DGSel(clstr title) {
    if (!title) return 1;
    for (dlgrec *d = DialogBoxes; d; d = d->next)
        if (d->title && strcol(d->title, title) == 0) return DGAddSel(d);
    return 1;
}

// When memory runs out, the dialogs added so far stay selected.
u16 DGSelAll() {
    for (dlgrec *d = DialogBoxes; d; d = d->next)
        if (!DGAddSel(d)) return 0;
    return 1;
}

// The selection holds copies of item entries, so a rectangle changed later in the dialog does not
// change here. Duplicates are told by the control, not by the entry's address.
u16 DGAddCtrlSel(dlgrec *d, const dlgitem *item) {
    for (dlgitem *s = d->selected; s; s = s->next)
        if (s->control == item->control) return 1;
    dlgitem *n = static_cast<dlgitem *>(erralloc(sizeof(dlgitem)));
    if (!n) return 0;
    *n = *item;
    // The copied link still points into the dialog's own items; left so, freeing the selection
    // would free those too.
    n->next = d->selected;
    d->selected = n;
    return 1;
}

u16 DGSelCtrl(dlgrec *d, u16 number) {
    for (dlgitem *i = d->items; i; i = i->next)
        if (i->number == number) return DGAddCtrlSel(d, i);
    return 1;
}

// Labels may carry '@' marks that a control's stored name lacks, so they are dropped before
// comparing: "@Save" of length 5 becomes "Save" of length 4. An unknown name selects nothing and
// still returns 1.
u16 DGSelCtrlName(dlgrec *d, clstr name) {
    if (!name) return 1;
    uchar bare[LSTR_BUF];
    u16 n = 0;
    for (u16 i = 1; i <= name[0]; i++)
        if (name[i] != '@') bare[++n] = name[i];
    bare[0] = u8(n);
    for (dlgitem *i = d->items; i; i = i->next)
        if (i->control->name && strcol(i->control->name, bare) == 0) return DGAddCtrlSel(d, i);
    return 1;
}

u16 DGSelAllCtrls(dlgrec *d) {
    for (dlgitem *i = d->items; i; i = i->next)
        if (!DGAddCtrlSel(d, i)) return 0;
    return 1;
}

void DGRemAllCtrlSels(dlgrec *d) { freelist(&d->selected); }

// ---- Making and placing -------------------------------------------------------------

void PositionDialog(dlgrec *d, coor tl, coor br) {
    s16 dx = scrdpix(), dy = sdpiy();
    const rctg &s = scrnrctg;
    if (coor_h(tl) >= 0) {
        d->r.left = t2s(coor_h(tl), dx);
        d->r.right = t2s(coor_h(br), dx);
    } else {
        // With a negative left, br holds the width instead of the right edge. On a screen from 0
        // to 1023 a width of 400 pixels gives left (1023 - 400) / 2 = 311 and right 711.
        s16 w = t2s(coor_h(br), dx);
        d->r.left = s16((s.left + s.right - w) / 2);
        d->r.right = s16(d->r.left + w);
    }
    if (coor_v(tl) >= 0) {
        d->r.top = t2s(coor_v(tl), dy);
        d->r.bottom = t2s(coor_v(br), dy);
    } else {
        s16 h = t2s(coor_v(br), dy);
        // A third of the free height goes above the dialog: on a screen from 0 to 767 a height of
        // 300 gives (767 - 299) / 3 = 156.
        d->r.top = s16(s.top + (s.bottom - s.top - (h - 1)) / 3);
        d->r.bottom = s16(d->r.top + h);
    }
    // Flag 0x04 means the dialog is shown, so its window must follow. Both edges belong to the
    // rectangle, hence the 1 added to each size.
    if (d->flags & 0x04) {
        WNSizeWindow(&d->w, mkcoor(s16(d->r.right - d->r.left + 1), s16(d->r.bottom - d->r.top + 1)));
        WNMoveWindow(&d->w, mkcoor(d->r.left, d->r.top));
    }
}

u16 MakeDialog(clstr title, coor tl, coor br, u8 flags) {
    dlgrec *d = static_cast<dlgrec *>(erralloc(sizeof(dlgrec)));
    if (!d) return 0;
    if (title && !(d->title = stralloc(title))) {
        vxfree(d);
        return 0;
    }
    // The old selection is dropped once the record and its title exist, so failing to get either
    // leaves it as it was.
    DGRemAllSels();
    if (!DGAddSel(d)) {
        if_free(&d->title);
        vxfree(d);
        return 0;
    }
    d->flags = flags;
    d->back = brush{drsetpattern(background, 1), drsetpattern(background, 1)};
    // No loop runs yet. RemoveDialog takes done == 0 as the sign that a running UseDialog will
    // free the record.
    d->done = 1;
    d->next = DialogBoxes;
    DialogBoxes = d;
    PositionDialog(d, tl, br);
    return 1;
}

void SetControlEvents(dlgrec *d, u16 number, void (*callback)(ctresp *)) {
    if (!d) return;
    for (dlgitem *i = d->items; i; i = i->next)
        if (i->number == number) {
            i->control->callback = callback;
            return;
        }
}

// The painter is set by dginit and cleared on removal, so it serves as the test for a shown
// dialog. On 0 the caller's rectangle is left untouched.
u16 findrect(dlgrec *d, ctrl *c, rctg *out) {
    if (!d || !d->ctx.painter) return 0;
    dlgitem *i = dgitemof(d, c);
    if (!i) return 0;
    *out = i->r;
    return 1;
}

// ---- The every-instance painter -------------------------------------------------------

void dgcteveryinstance(ctdrawfn fn, ctrl *c) {
    // The painting works in other windows' ports, so the caller's port is put back on both ways
    // out. A nonzero everyctrl ends the walk early.
    wind *keep = curwin;
    for (dlgrec *d = DialogBoxes; d; d = d->next) {
        if (!(d->flags & 0x04)) continue;
        for (dlgitem *i = d->items; i; i = i->next) {
            rctg p[2] = {i->r, i->r};
            if (everyctrl(fn, i->control, c, &d->w, p)) {
                SSetPort(keep);
                return;
            }
        }
    }
    SSetPort(keep);
}

// ---- Focus ------------------------------------------------------------------------------

void dginit(dlgrec *d) {
    // The first item that accepts activation gets the typing focus; the loop stops as soon as one
    // is active.
    for (dlgitem *i = d->items; i && !d->ctx.active; i = i->next) ctactivate(&d->ctx, i->control, 1);
    ctrl *target = d->ctx.active;
    if (!target) {
        // With nothing active, the usable control nearest the top left corner gets the keys.
        // Distances are squared twips, so unequal resolutions do not distort them: (300, 400)
        // gives 250000 and beats (0, 600) with 360000.
        s32 best = INT_MAX;
        for (dlgitem *i = d->items; i; i = i->next) {
            if (!dgusable(i->control)) continue;
            s32 x = s2t(i->r.left, scrdpix()), y = s2t(i->r.top, sdpiy());
            s32 sq = x * x + y * y;
            if (sq < best) {
                best = sq;
                target = i->control;
            }
        }
    }
    // A plain button gives way to the default button as the key target.
    if (target && target->ctkind == CT_BUTTON && d->defctrl) target = d->defctrl;
    d->ctx.keytarget = target;
    if (target) target->keymark = 1;
    d->ctx.painter = dgcteveryinstance;
    d->flags |= 0x04;
}

// The next control after c, wrapping round the list.
static dlgitem *after(dlgrec *d, const ctrl *c) {
    dlgitem *i = dgitemof(d, c);
    return i && i->next ? i->next : d->items;
}

// Two focuses move here: active, which takes typing, and keytarget, which takes movement keys. A
// null next, or next equal to cur, means move on to whichever control accepts.
void dgdeactivate(dlgrec *d, ctrl *cur, ctrl *next) {
    if (!d || !d->items) return;
    ctctx &x = d->ctx;
    if (cur && cur == x.active) {
        if (!next || next == cur) {
            if (count(d) > 1) {
                ctactivate(&x, cur, 0);
                // Starts after cur and stops on coming back to it, so the others are offered the
                // focus once each: from B in A, B, C the order is C, A.
                for (dlgitem *i = after(d, cur); i && i->control != cur; i = after(d, i->control))
                    if (ctactivate(&x, i->control, 1)) break;
            }
        } else {
            ctpainter keep = x.painter;
            // A trial without drawing finds out whether next accepts the focus, so a refusal shows
            // nothing on the screen.
            x.painter = nullptr;
            ctactivate(&x, cur, 0);
            u16 took = ctactivate(&x, next, 1);
            x.painter = keep;
            if (!took) {
                ctactivate(&x, cur, 1);
            } else {
                // The trial changed the state unseen, so it is undone and repeated with the
                // painter back in place.
                ctactivate(&x, next, 0);
                ctactivate(&x, cur, 1);
                ctactivate(&x, cur, 0);
                ctactivate(&x, next, 1);
            }
        }
    } else if (!cur && next) {
        ctactivate(&x, next, 1);
        if (!x.keytarget) dgsetkeytarget(d, next);
        return;
    }
    if (cur && cur == x.keytarget) {
        if (next && next != cur) {
            // The key target moves even when next refused activation, which lets controls that
            // take no typing still receive keys.
            dgsetkeytarget(d, next);
        } else if (!x.active) {
            ctrl *t = nullptr;
            for (dlgitem *i = after(d, cur); i && i->control != cur; i = after(d, i->control))
                if (dgusable(i->control)) {
                    t = i->control;
                    break;
                }
            dgsetkeytarget(d, t);
        }
    }
}

// ---- Removing ------------------------------------------------------------------------------

void RemoveDialog(dlgrec *d) {
    if (!remdlg || !validdlg(d)) return;
    // Unlinked before anything is freed, so validdlg already answers 0 to code called during the
    // rest of the removal.
    for (dlgrec **p = &DialogBoxes; *p; p = &(*p)->next)
        if (*p == d) {
            *p = d->next;
            break;
        }
    u8 was = d->flags;
    bool inloop = d->done == 0;  // its UseDialog frees it when the loop ends
    d->flags &= u8(~0x04);
    d->ctx.painter = nullptr;
    d->done = 1;
    DGDelSel(d);
    DGRemAllCtrlSels(d);
    if_free(&d->title);
    while (d->items) {
        dlgitem *i = d->items;
        d->items = i->next;
        CTRemove(&d->ctx, i->control);
        vxfree(i);
    }
    d->defctrl = d->cancelctrl = nullptr;
    if (d->script) scfree(&d->script);
    // The shown flag was cleared above, so the saved flags tell whether there is a window to
    // close.
    if (was & 0x04) WNCloseWindow(&d->w);
    // The window is part of the record, so the port must leave it before the record is freed.
    if (curwin == &d->w) SSetPort(&zerowind);
    if (!inloop) vxfree(d);
    if (curwin && (curwin->winclass == WCLASS_MODAL || curwin->winclass == WCLASS_MODELESS)) {
        for (dlgrec *x = DialogBoxes; x; x = x->next)
            if (&x->w == curwin) DGAddSel(x);
    }
}

// ---- Showing ---------------------------------------------------------------------------------

u16 UseDialog(dlgrec *d) {
    if (!d || !validdlg(d)) return 0;
    if (d->flags & 0x04) return 1;
    dginit(d);
    clstr title = d->title && d->title[0] ? d->title : nullptr;
    if (!(d->flags & 0x01)) {
        if (!WNCreateModelessWindow(&d->w, &d->r, title ? title : getmessage(45), &DialogResponses)) {
            d->flags &= u8(~0x04);
            return 0;
        }
        SSetPort(&d->w);
        return 1;
    }
    if (nrdlgs < indgmessage + 5 && dgdialogscripted()) {
        // No window: answered at once through its own controls.
        d->flags &= u8(~0x04);
        // Makes RemoveDialog leave the record's memory alone, so it can still be looked up and
        // freed below.
        d->done = 0;
        nrdlgs++;
        dganswerdialog(d);
        nrdlgs--;
        if (!validdlg(d)) vxfree(d);
        return 1;
    }
    u16 made = nrdlgs < indgmessage + 5 ? WNCreateDialogWindow(&d->w, &d->r, title ? title : getmessage(44),
                                                                &DialogResponses)
                                         : 0;
    if (!made) {
        if (nrdlgs >= indgmessage + 5) error(525);
        d->flags &= u8(~0x04);
        // Removal is forced even where remdlg forbids it. As done is still 1, RemoveDialog also
        // frees the record, and d must not be used afterwards.
        u16 keep = remdlg;
        remdlg = 1;
        RemoveDialog(d);
        remdlg = keep;
        return 0;
    }
    d->done = 0;
    nrdlgs++;
    SSetPort(&d->w);
    modalloop(&d->w, &d->done, 0);
    nrdlgs--;
    // The window manager may hand the focus to the strip of the menu bar
    // once the dialog is gone: the keyboard goes back to the front window.
    if (focustype == 1 && pwin != &d->w) WNFocusFront();
    // The removal freed everything else.
    if (!validdlg(d)) {
        if (curwin == &d->w) SSetPort(&zerowind);
        vxfree(d);
    }
    return 1;
}

// ---- Selected dialogs' painting and controls ------------------------------------------------

void paint_dlg(dlgrec *d) {
    if (!d || !validdlg(d) || !(d->flags & 0x04)) return;
    SSetPort(&d->w);
    WNInvalidateRectangle(rctg{0, 0, s16(d->r.bottom - d->r.top), s16(d->r.right - d->r.left)});
}

void paint_all_dlgs() {
    if (!painton) return;
    for (dlgrec *d = DialogBoxes; d; d = d->next) paint_dlg(d);
}

void rem_sel_ctrls(dlgrec *d) {
    dlgitem *sel = d->selected;
    d->selected = nullptr;
    while (sel) {
        dlgitem *n = sel->next;
        ctrl *c = sel->control;
        // Copied because the entry holding it is freed before the area is invalidated.
        rctg r = sel->r;
        for (dlgitem **p = &d->items; *p; p = &(*p)->next)
            if ((*p)->control == c) {
                dlgitem *gone = *p;
                *p = gone->next;
                vxfree(gone);
                break;
            }
        bool focus = d->ctx.active == c || d->ctx.keytarget == c;
        if (focus) dgdeactivate(d, c, nullptr);
        CTRemove(&d->ctx, c);
        // Return and Escape press these controls, so they must not keep pointing at a removed one.
        if (d->defctrl == c) d->defctrl = nullptr;
        if (d->cancelctrl == c) d->cancelctrl = nullptr;
        if (d->flags & 0x04) {
            SSetPort(&d->w);
            WNInvalidateRectangle(r);
        }
        vxfree(sel);
        sel = n;
    }
}

void dgsetdefault(dlgrec *d) {
    for (dlgitem *s = d->selected; s; s = s->next) {
        ctrl *c = s->control;
        if (c->ctkind != CT_BUTTON) continue;
        rctg a{}, b{};
        DQryBorderTotal(&c->frame, &a);
        c->frame = defaultbuttonborder;
        DQryBorderTotal(&c->frame, &b);
        // The selection entry is a copy, so the real item is looked up; growing the copy would not
        // move the control.
        dlgitem *it = dgitemof(d, c);
        if (it) {
            // Each side moves out by the border's growth: from a border of 1 to one of 4, top 100
            // becomes 97 and bottom 120 becomes 123.
            it->r.top = s16(it->r.top - (b.top - a.top));
            it->r.left = s16(it->r.left - (b.left - a.left));
            it->r.bottom = s16(it->r.bottom + (b.bottom - a.bottom));
            it->r.right = s16(it->r.right + (b.right - a.right));
        }
        d->defctrl = c;
        return;
    }
}
