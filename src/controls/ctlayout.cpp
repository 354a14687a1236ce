// Shared control operations: quick-key texts, word-wrapped lines, item
// layout, cursor shapes, the every-instance painters, dialog buttons and
// dialog scripts.
#include "controls/ctpriv.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/decode.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/resources.h"
#include "shell/window.h"

#include <algorithm>
#include <cstring>

// Lays out, draws and hit-tests what the controls share, and adds buttons and scripts to dialogs.
// Wrapped text takes two steps: ctgetlines marks the breaks, then ctsizelines and ctdrawlines walk
// the marks, so the same font must be current throughout. A repaint starts at chcteveryinstance,
// which looks for the control in the edit bar and the sheet windows; everyctrl matches it or a
// control built into another, and doit sets port, origin and clip around the draw function. The
// dialog functions repeat their work for each entry of SelectDialogs.
dlgrec *DialogBoxes = nullptr;
// A linked list of the dialogs being worked on. When it is empty, DGAddButton, dgaddbuttons and
// ctscript report success without doing anything.
dlgsel *SelectDialogs = nullptr;

// ---- Texts ----------------------------------------------------------------------

s16 ctqrytextlength(clstr label) {
    if (!label || !label[0]) return 0;
    uchar buf[LSTR_BUF];
    u16 n = 0;
    bool dropped = false;
    for (u16 i = 1; i <= label[0]; i++) {
        // The first '@' marks the quick key and takes no width; later ones are ordinary
        // characters. "a@b@c" is measured as "ab@c".
        if (label[i] == '@' && !dropped) {
            dropped = true;
            continue;
        }
        buf[++n] = label[i];
    }
    buf[0] = u8(n);
    // A label that is only the mark measures 0.
    return n ? DQryTextLength(buf) : 0;
}

// Here the text no longer holds the mark; pos gives the quick key's position counting from one,
// and 0 means there is none.
void CTDrawText(coor p, clstr text, u8 pos) {
    if (!text || !text[0]) return;
    DDrawText(p, text);
    // The underline is drawn only in a dialog window with showqk set, and only if pos lies within
    // the text.
    if (!showqk || !pos || pos > text[0] || !ctdialogwindow()) return;
    uchar pre[LSTR_BUF];
    // The text before the key is measured to find where the line starts. For "Open" with pos 2,
    // pre holds "O" and the line runs under the "p".
    pre[0] = u8(pos - 1);
    memcpy(pre + 1, text + 1, pre[0]);
    s16 x0 = s16(coor_h(p) + (pre[0] ? DQryTextLength(pre) : 0));
    s16 x1 = s16(x0 + DQryCharWidth(text[pos]));
    s16 y = s16(coor_v(p) + DQryDescent() - 1);
    drcolor ink = drsetpattern(curwin->port.curfont.color, 1);
    ctfill(rctg{y, x0, y, s16(x1 - 1)}, brush{ink, ink});
}

// Fills a map in which breaks[i] marks a break at character i, counting from one. With characters
// 10 wide and a width of 35, "ab cd" passes the limit at "c" (40), so the break goes back to the
// blank: breaks[3] and breaks[5] are set.
void ctgetlines(clstr text, s16 width, u8 breaks[256]) {
    memset(breaks, 0, 256);
    if (!text || !text[0]) return;
    u16 n = text[0];
    u16 start = 1, blank = 0;
    s32 w = 0;
    for (u16 i = 1; i <= n; i++) {
        if (text[i] == ' ') blank = i;
        w += DQryCharWidth(text[i]);
        // The test on start leaves at least one character on a line even when that character alone
        // is wider than the width.
        if (w <= width || i <= start) continue;
        u16 b = blank >= start ? blank : i;
        // A run of blanks is passed over as a whole and the mark put on its last one, so the next
        // line doesn't begin with a blank.
        if (text[b] == ' ')
            while (b < n && text[b + 1] == ' ') b++;
        breaks[b] = 1;
        // A break on a character other than a blank starts the next line.
        start = text[b] == ' ' ? u16(b + 1) : b;
        blank = 0;
        // The loop must not go back over blanks already passed, so i moves up to the break.
        if (b > i) i = b;
        w = 0;
        // Characters from the new start up to i were counted for the old line; they are measured
        // again so the running width fits the new one.
        for (u16 j = start; j <= i; j++) w += DQryCharWidth(text[j]);
    }
    // The last character is marked even if nothing wrapped.
    breaks[n] = 1;
}

namespace {
// The lines of a broken text: each call gives the next one's first
// position and length; false after the last.
struct lines {
    clstr t;
    const u8 *b;
    u16 at = 1;
    bool next(u16 *from, u16 *len) {
        u16 n = t[0];
        if (at > n) return false;
        u16 i = at;
        while (i < n && !b[i]) i++;
        *from = at;
        // The scan stops at the last character whether or not it is marked, so the rest of the
        // text is the last line.
        if (i == n) {
            *len = u16(n - at + 1);
            // Moving past the end makes the next call return false.
            at = u16(n + 1);
        } else if (t[i] == ' ') {
            *len = u16(i - at);
            at = u16(i + 1);
        } else {
            *len = u16(i - at);
            at = i;
            if (*len == 0) {  // a mark on the first character of a line
                *len = 1;
                at = u16(i + 1);
            }
        }
        return true;
    }
};
s16 seglen(clstr t, u16 from, u16 len) {
    if (!len) return 0;
    uchar buf[LSTR_BUF];
    buf[0] = u8(len);
    memcpy(buf + 1, t + from, len);
    return DQryTextLength(buf);
}
}  // namespace

// The width is that of the widest line, the height the line count times the pitch: three lines at
// height 12 and leading 2 give 42. Empty text gives 0 by 0.
void ctsizelines(clstr text, const u8 breaks[256], coor *size) {
    s16 count = 0, widest = 0;
    if (text && text[0]) {
        lines l{text, breaks};
        u16 from, len;
        while (l.next(&from, &len)) {
            count++;
            widest = std::max(widest, seglen(text, from, len));
        }
    }
    *size = mkcoor(widest, s16(count * (DQryHeight() + DQryLeading())));
}

void ctdrawlines(clstr text, const u8 breaks[256], coor tl, coor br, u16 vertical, u16 just) {
    if (!text || !text[0]) return;
    s16 pitch = s16(DQryHeight() + DQryLeading()), asc = DQryAscent();
    rctg r = ctrect(tl, br);
    // The 2 taken off leaves one unit free at each end of the line, matching the 1 in the drawing
    // positions below.
    s16 avail = vertical ? s16(r.bottom - r.top - 2) : s16(r.right - r.left - 2);
    lines l{text, breaks};
    u16 from, len;
    for (s16 k = 0; l.next(&from, &len); k++) {
        uchar buf[LSTR_BUF];
        buf[0] = u8(len);
        memcpy(buf + 1, text + from, len);
        s16 w = len ? DQryTextLength(buf) : 0, off = 0;
        u16 j = just & 0x3000;
        // With 100 available and a line of 40, centring shifts it by 30 and the 0x3000 setting by
        // 60. Other values leave it at the start.
        if (j == 0x2000) off = s16((avail - w) / 2);
        else if (j >= 0x3000) off = s16(avail - w);
        // Vertical text reads upward from the bottom edge, so the shift is taken off the bottom
        // and later lines move to the right.
        if (vertical) DRotateText(mkcoor(s16(r.left + asc + k * pitch), s16(r.bottom - 1 - off)), buf, 0, 90, 0);
        else DDrawText(mkcoor(s16(r.left + 1 + off), s16(r.top + asc + k * pitch)), buf);
    }
}

// ---- Item layout and cursors ------------------------------------------------------

void itemfix(ctrl *c) {
    ctitem *items;
    u16 n;
    if ((c->ctkind != CT_RADIO && c->ctkind != CT_CHECK) || !getptrs(c, &items, &n) || !n) return;
    rctg a = c->inner;
    // A filled background insets the items on all four sides; otherwise only a title adds space,
    // at the top.
    if (c->frame.fillback >> 24) {
        a = rctg{s16(a.top + ctv(100)), s16(a.left + cth(100)), s16(a.bottom - ctv(100)), s16(a.right - cth(100))};
    } else if (titlesize(c)) {
        a.top = s16(a.top + ctv(100));
    }
    DSetFont(&c->font);
    s16 ch = DQryHeight(), ind = getx(ch), widest = 0;
    for (u16 i = 0; i < n; i++) widest = std::max(widest, items[i].label ? DQryTextLength(items[i].label) : s16(0));
    // Each column is as wide as the longest label plus the indent and a small gap, so the columns
    // line up.
    s16 cw = s16(widest + ind + cth(20));
    s16 cols, rows;
    coor gaps;
    brickfit(s16(a.right - a.left), s16(a.bottom - a.top), cw, ch, s16(n), &cols, &rows, &gaps, 0);
    // The row count is a divisor below, so it must be at least 1.
    if (rows < 1) rows = 1;
    s16 hp = s16(coor_h(gaps) + cw), vp = s16(coor_v(gaps) + ch);
    for (u16 i = 0; i < n; i++) {
        // Items run down the columns: with two rows, item 3 falls in column 1, row 1.
        s16 col = s16(i / rows), row = s16(i % rows);
        rctg &r = items[i].r;
        r.top = s16(a.top + row * vp);
        r.left = s16(a.left + col * hp);
        r.bottom = s16(r.top + ch);
        // The rectangle ends with the item's own label, not the column, so the space after a short
        // label doesn't belong to it.
        r.right = s16(r.left + ind + cth(20) + (items[i].label ? DQryTextLength(items[i].label) : 0));
    }
}

u16 item_cursor(coor p, const ctitem *items, u16 count) {
    for (u16 i = 0; items && i < count; i++)
        if (ctin(items[i].r, p)) return 7;
    return 0;
}

// Returns 0 where the control asks for no cursor of its own. The point comes in window coordinates
// and is made local after the layout.
u16 CTCursor(ctrl *c, coor p, rctg *placement) {
    if (!c || (c->flags & (CTF_HIDDEN | CTF_INACTIVE | CTF_DIMMED)) || !placement) return 0;
    CTFixUp(c, &placement[0]);
    coor lp = mkcoor(s16(coor_h(p) - placement[0].left), s16(coor_v(p) - placement[0].top));
    if (!mouseincontrol(c, lp)) return 0;
    switch (c->ctkind) {
    case CT_FIELD:
        // The strip at the right of a field with its own scroll bar gets the same cursor as other
        // clickable parts, not the text one.
        return c->k.field.scrollbar && coor_h(lp) > c->inner.right - cth(340) ? 7 : 6;
    case CT_RADIO:
    case CT_CHECK: {
        ctitem *items;
        u16 n;
        getptrs(c, &items, &n);
        // The rectangles are worked out again first, as item_cursor tests them as they stand.
        itemfix(c);
        return item_cursor(lp, items, n);
    }
    case CT_NUMBERWHEEL:
        NumFixUp(c);
        if (ctin(c->k.numwheel.fieldr, lp)) return 6;
        return ctin(c->k.numwheel.up, lp) || ctin(c->k.numwheel.down, lp) ? 7 : 0;
    case CT_LISTBOX:
        // The rows that hold items, and the scroll bar; not the empty rows.
        ListFixUp(c);
        if (ctin(c->k.listbox.area, lp)) return 7;
        return c->k.listbox.scrollbar && ctin(c->k.listbox.sbr, lp) ? 7 : 0;
    case CT_LINEPICKER:
        for (u16 i = 0; i < c->k.linepick.count; i++)
            if (ctin(c->k.linepick.lines[i].r, lp)) return 7;
        return 0;
    default: return 7;
    }
}

// ---- Every-instance painting --------------------------------------------------------

void doit(ctdrawfn fn, wind *w, ctrl *c, rctg *placement) {
    SSetPort(w);
    // Without a draw function, or when the window already reports the part as touched by pending
    // repainting, the part is invalidated and painted later instead of now.
    if (!fn || WNIntInvalidateRectangle(placement[1])) {
        WNInvalidateRectangle(placement[1]);
        return;
    }
    rctg outer = placement[0];
    DSaveClip();
    // This clip is in window coordinates, so it has to come before the origin moves; the clip to
    // inner, in the control's coordinates, has to come after.
    DIntClipRectangle(placement[1]);
    DSetOrigin(cttl(outer));
    CTFixUp(c, &outer);
    DIntClipRectangle(c->inner);
    fn(c);
    // The negated offset cancels the earlier shift before the clip is restored.
    DSetOrigin(mkcoor(s16(-outer.left), s16(-outer.top)));
    DRestoreClip();
}

// Returns 1 if target is c itself or the control built into it, which is a scroll bar or a wheel's
// field.
u16 everyctrl(ctdrawfn fn, ctrl *c, ctrl *target, wind *w, rctg *placement) {
    if (c == target) {
        doit(fn, w, c, placement);
        return 1;
    }
    ctrl *inner = nullptr;
    rctg at{};
    rctg outer = placement[0];
    switch (c->ctkind) {
    case CT_FIELD: inner = c->k.field.scrollbar; break;
    case CT_NUMBERWHEEL:
        inner = c->k.numwheel.field;
        if (inner == target) {
            CTFixUp(c, &outer);
            NumFixUp(c);
            at = c->k.numwheel.fieldr;
        }
        break;
    case CT_LISTBOX: inner = c->k.listbox.scrollbar; break;
    default: break;
    }
    if (!inner || inner != target) return 0;
    if (c->ctkind == CT_LISTBOX) {
        CTFixUp(c, &outer);
        ListFixUp(c);
        at = c->k.listbox.sbr;
    } else if (c->ctkind == CT_FIELD) {
        // The own scroll bar's strip at the right of the inner rectangle.
        CTFixUp(c, &outer);
        at = c->inner;
        at.left = s16(at.right - cth(340));
    }
    // The inner control's place is relative to its owner, so the owner's corner is added: an owner
    // at left 50 with a part at 200 puts it at 250. The clip stays the owner's.
    rctg p[2] = {{s16(at.top + outer.top), s16(at.left + outer.left), s16(at.bottom + outer.top),
                  s16(at.right + outer.left)},
                 placement[1]};
    doit(fn, w, target, p);
    return 1;
}

namespace {
// One laid-out object: a control, or a group whose members are tried at
// their places inside it.
u16 doone(ctdrawfn fn, chart *o, ctrl *target, sswin *w, const rctg &pix, const rctg &clip) {
    if (!o) return 0;
    if (o->chkind == CHK_CONTROL && o->k.control) {
        rctg p[2] = {pix, clip};
        return everyctrl(fn, o->k.control, target, &w->w, p);
    }
    if (o->chkind != CHK_GROUP) return 0;
    u16 found = 0;
    for (chart *m = o->k.members; m; m = m->next) {
        rctg mr, mc;
        chfixgroup(&pix, &m->anchor, &mr);
        // Members outside the visible part are skipped, and the others get the smaller clip mc, so
        // nested groups narrow it step by step.
        if (!intrctg(&mr, &clip, &mc)) continue;
        found |= doone(fn, m, target, w, mr, mc);
    }
    return found;
}
}  // namespace

void chcteveryinstance(ctdrawfn fn, ctrl *c) {
    if (!painton || !c) return;
    // doit changes the current port for each place it finds, so the window is kept and set again
    // on both ways out.
    wind *keep = curwin;
    sswin *cur = psswin;
    // The edit bar's field belongs to no sheet layout, so it is tried first; a match there ends
    // the search.
    if (cur && !(cur->view[12] & VF_NOEDITBAR)) {
        rctg p[2] = {cur->editrect, cur->editrect};
        if (everyctrl(fn, &cur->editfield, c, &cur->w, p)) {
            SSetPort(keep);
            return;
        }
    }
    // The control objects laid out in the sheet windows; a control lies in
    // one worksheet's list, so only that sheet's windows can hold it.
    for (sswin *w = firstss; w; w = w->nextss) {
        for (grlay *l = w->objlayout; l; l = l->next) {
            rctg clip;
            if (!intrctg(&l->paint, &l->pix, &clip)) continue;
            doone(fn, l->obj, c, w, l->pix, clip);
        }
    }
    SSetPort(keep);
}

// ---- Dialog buttons -------------------------------------------------------------------

namespace {
// Falls back to 96 when the window has no resolution set.
s16 sdpiy() { return zerowind.port.dpiy > 0 ? zerowind.port.dpiy : 96; }

// Frees the list nodes but not their controls, since the selected list holds copies of nodes whose
// controls are still in items.
void freeitems(dlgitem **list) {
    while (*list) {
        dlgitem *n = (*list)->next;
        vxfree(*list);
        *list = n;
    }
}
}  // namespace

// On failure the control is not taken over, so the caller must remove it, as DGAddButton and
// dgaddtextbutton do.
u16 dgaddonectrl(dlgrec *d, coor tl, coor br, ctrl *c) {
    if (!d || !c) return 0;
    dlgitem *it = static_cast<dlgitem *>(erralloc(sizeof(dlgitem)));
    if (!it) return 0;
    // Both nodes are allocated before either list is touched, so running out of memory leaves the
    // dialog as it was.
    dlgitem *sel = static_cast<dlgitem *>(erralloc(sizeof(dlgitem)));
    if (!sel) {
        vxfree(it);
        return 0;
    }
    s16 dx = scrdpix(), dy = sdpiy();
    it->r = rctg{t2s(coor_v(tl), dy), t2s(coor_h(tl), dx), t2s(coor_v(br), dy), t2s(coor_h(br), dx)};
    it->control = c;
    dlgitem **tail = &d->items;
    u16 last = 0;
    while (*tail) {
        last = (*tail)->number;
        tail = &(*tail)->next;
    }
    // One more than the last item's number: after items 1, 2 and 4 the new one is 5, and the first
    // item of an empty dialog is 1.
    it->number = u16(last + 1);
    *tail = it;
    // The new item becomes the only selected one, which makes it the one a following ctscript call
    // writes to.
    freeitems(&d->selected);
    *sel = *it;
    sel->next = nullptr;
    d->selected = sel;
    return 1;
}

u16 DGAddButton(clstr label, coor tl, coor br) {
    u16 r = 1;
    // Each dialog gets a control of its own. If one fails, those already added to earlier dialogs
    // stay.
    for (dlgsel *s = SelectDialogs; s; s = s->next) {
        ctrl *c = CTAddButton(label);
        if (!c) return 0;
        c->flags |= CTF_RETURN;
        if (!(r = dgaddonectrl(s->dlg, tl, br, c))) {
            CTRemove(nullptr, c);
            return 0;
        }
    }
    return r;
}

u16 dgaddtextbutton(u8 **cursor, clstr text) {
    rctg r;
    // The rectangle is read once, before the loop, so the cursor moves on by one rectangle however
    // many dialogs are selected.
    if (!cliprctg(cursor, &r)) return 0;
    u16 ok = 1;
    for (dlgsel *s = SelectDialogs; s && ok; s = s->next) {
        ctrl *c = CTAddTextButton(text);
        if (!c) return 0;
        if (!(ok = dgaddonectrl(s->dlg, cttl(r), ctbr(r), c))) CTRemove(nullptr, c);
    }
    return ok;
}

u16 dgaddbuttons(const uchar *const *labels, u16 count, coor tl, coor br, u16 flag) {
    if (!SelectDialogs) return 1;
    if (!count) return 1;
    s16 W = s16(coor_h(br) - coor_h(tl)), H = s16(coor_v(br) - coor_v(tl));
    if (count == 1) {
        // Without the flag a single button fills the whole area; with it the button is sized to
        // its label and put in the bottom right corner, 100 in from each edge.
        if (!flag) return DGAddButton(labels[0], tl, br);
        s16 dx = curwin->port.zdpix, dy = curwin->port.zdpiy;
        // A label that converts to 600 needs 600 + 2 * 160 = 920, so the minimum of 1440 applies.
        s16 w = std::max(s16(s2t(ctqrytextlength(labels[0]), dx) + 2 * 160), s16(1440));
        s16 h = s16(s2t(DQryHeight(), dy) + 2 * 120);
        s16 right = s16(coor_h(br) - 100), bottom = s16(coor_v(br) - 100);
        return DGAddButton(labels[0], mkcoor(s16(right - w), s16(bottom - h)), mkcoor(right, bottom));
    }
    wind *keep = curwin;
    // The labels are measured in zerowind with the system font, so the size doesn't depend on
    // which window is current.
    SSetPort(&zerowind);
    DSetFont(&defsysfont);
    s16 widest = 0;
    for (u16 i = 0; i < count; i++) widest = std::max(widest, labels[i] ? ctqrytextlength(labels[i]) : s16(0));
    s16 cw = s16(s2t(widest, scrdpix()) + 2 * 160), ch = s16(s2t(DQryAscent(), sdpiy()) + 2 * 120);
    SSetPort(keep);
    s16 cols, rows;
    coor gaps;
    brickfit(W, H, cw, ch, s16(count), &cols, &rows, &gaps, flag);
    if (cols < 1) cols = 1;
    if (rows < 1) rows = 1;
    // The area is cut into equal cells and each button centred in its own: a width of 6000 in 3
    // columns gives cells of 2000, and a button of 1440 starts 280 into its cell.
    s16 ph = s16(W / cols), pv = s16(H / rows);
    for (u16 i = 0; i < count; i++) {
        // A null label leaves its cell empty without moving the other buttons.
        if (!labels[i]) continue;
        s16 col = s16(i / rows), row = s16(i % rows);
        s16 x = s16(coor_h(tl) + col * ph + (ph - cw) / 2), y = s16(coor_v(tl) + row * pv + (pv - ch) / 2);
        if (!DGAddButton(labels[i], mkcoor(x, y), mkcoor(s16(x + cw), s16(y + ch)))) return 0;
    }
    return 1;
}

// ---- Dialog scripts -------------------------------------------------------------------

u16 ctscript(u8 **cursor) {
    u16 r = 1;
    u8 *end = *cursor;
    for (dlgsel *s = SelectDialogs; s; s = s->next) {
        dlgrec *d = s->dlg;
        if (d->selected) {
            for (dlgitem *it = d->selected; it; it = it->next) {
                // Each target reads from the same start through its own cursor. The caller's
                // cursor moves only after all have succeeded, so a failure leaves it in place.
                u8 *cur = *cursor;
                if (!(r = clipscript(&cur, &it->control->script))) return 0;
                end = cur;
            }
        } else {
            u8 *cur = *cursor;
            if (!(r = clipscript(&cur, &d->script))) return 0;
            end = cur;
        }
    }
    *cursor = end;
    return r;
}
