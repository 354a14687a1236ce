// Push buttons, text buttons, check boxes and radio groups.
#include "controls/ctpriv.h"
#include "shell/invert.h"
#include "shell/resources.h"
#include "shell/window.h"

#include <cstring>

namespace {
// The press in progress (one at a time).
s16 chk_index = -1;
// State of the pressed check box before the press; MoveCheck compares against it and puts it back
// when the pointer leaves the item.
u16 start_sel = 0;
s16 rad_index = 0;
// The radio item selected when the press began, which MoveRadio returns to when the pointer leaves
// the control.
s16 start_index = 0;

// Hands the drawing function to the painter, which decides where it runs. With a null painter
// nothing is drawn, so callers must make their state changes themselves.
void paint(ctdrawfn fn, ctrl *c, ctpainter painter) {
    if (painter) painter(fn, c);
}
bool transparent(const ctrl *c) { return drpattern(c->frame.fill) == 0; }
}  // namespace

// ---- Push buttons -------------------------------------------------------------------

void ctfixbutton(ctrl *c) {
    // The face is the inner rectangle inset by 6 with the title height taken off its top;
    // DownButton and MoveButton test the pointer against it.
    rctg r = ctinset(c->inner, 6);
    r.top = s16(r.top + titlesize(c));
    c->k.button.face = r;
}

void ctpaintbutton(ctrl *c) {
    rctg r = c->inner;
    draw_title(c, &r);
    border f = c->frame;
    bool pressed = c->k.button.pressed;
    // The pressed bit goes into the local copy of the border, so the control's own frame stays as
    // it was.
    if (pressed) f.fillback |= 0x40000000u;
    DPaintBorder(&f, r);
    rctg t{};
    DQryBorderTotal(&f, &t);
    r = rctg{s16(r.top + t.top), s16(r.left + t.left), s16(r.bottom - t.bottom), s16(r.right - t.right)};
    // This return must stay ahead of DSaveClip, or the saved clip would not be restored.
    if (!c->name || !c->name[0] || !(c->flags & CTF_NAME)) return;
    fontrec font = c->font;
    u8 kind = u8(f.fillback >> 24) & BORDER_FRAME_MASK;
    if (kind == BORDER_FRAME_BUTTON) {
        if (pressed && !curwin->port.colorflag) font.color = drsetpattern(whitergb, 1);
    } else if (pressed) {
        font.color = drsetpattern(selfg, 1);
    }
    DSaveClip();
    DIntClipRectangle(r);
    DSetFont(&font);
    s16 w = DQryTextLength(c->name);
    // Centres the text, with y as the baseline: edges 10 and 110 and a width of 40 give x = 60 -
    // 20 = 40.
    s16 x = s16((r.left + r.right) / 2 - w / 2), y = s16((r.top + r.bottom) / 2 + DQryAscent() / 2);
    CTDrawText(mkcoor(x, y), c->name, c->nameqkpos);
    if (c->flags & CTF_DIMMED) {
        s16 top = s16(y - 1 - DQryAscent());
        // Veils just the text with a one-unit margin at each side, not the whole face.
        WNGhostRectangle(rctg{top, s16(x - 1), s16(top + DQryHeight() + 2), s16(x + w + 1)});
    }
    DRestoreClip();
}

void PaintButton(ctrl *c) {
    if (!(c->flags & (CTF_HIDDEN | CTF_UNPAINTED))) ctpaintbutton(c);
}

void DownButton(ctrl *c, coor p, u16, ctpainter painter) {
    c->k.button.pressed = ctin(c->k.button.face, p);
    if (c->k.button.pressed) paint(PaintButton, c, painter);
}

void MoveButton(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (mods & 0x20) return;
    u16 on = ctin(c->k.button.face, p);
    // Repaints only when the pointer crosses the edge of the face, not on each move.
    if (on == c->k.button.pressed) return;
    c->k.button.pressed = on;
    paint(PaintButton, c, painter);
}

void UpButton(ctrl *c, coor, u16, ctpainter painter) {
    c->k.button.pressed = 0;
    paint(PaintButton, c, painter);
}

// ---- Text buttons ---------------------------------------------------------------------

void PaintTextButton(ctrl *c) {
    clstr t = c->k.textbutton.text;
    if (!t || !t[0]) return;
    rctg r = c->inner;
    u16 vertical = c->k.textbutton.w[1];
    DSaveClip();
    DIntClipRectangle(r);
    DSetFont(&c->font);
    u8 br[256];
    // Lines are broken to the height for vertical text and to the width otherwise.
    ctgetlines(t, s16(vertical ? r.bottom - r.top - 1 : r.right - r.left - 1), br);
    ctdrawlines(t, br, cttl(r), ctbr(r), vertical, c->k.textbutton.w[0]);
    DRestoreClip();
}

// ---- Check boxes ----------------------------------------------------------------------

u16 changesel(u16 state) {
    if (state & 0x01) return u16(state & ~0x01);
    if (state & 0x02) return u16((state & ~0x02) | 0x01);
    return u16(state | ((state & 0x04) ? 0x02 : 0x01));
}

static ctitem *check_item(ctrl *c, s16 i) {
    return i >= 0 && i < s16(c->k.check.count) ? &c->k.check.items[i] : nullptr;
}

void drawcheck(ctrl *c) {
    itemfix(c);
    ctitem *it = check_item(c, chk_index);
    if (!it) return;
    // A control without a fill cannot cover its old mark, so its item is invalidated instead of
    // painted over.
    if (transparent(c)) WNInvalidateRectangle(it->r);
    else ctpaintcheckbox(c, chk_index);
}

void PaintCheck(ctrl *c) {
    itemfix(c);
    for (u16 i = 0; i < c->k.check.count; i++) ctpaintcheckbox(c, s16(i));
}

void DownCheck(ctrl *c, coor p, u16, ctpainter painter) {
    itemfix(c);
    chk_index = getitempos(p, 0, s16(c->k.check.count - 1), c->k.check.items, -1);
    ctitem *it = check_item(c, chk_index);
    // An index of -1 gives a null item here and in MoveCheck, so the rest of that press changes
    // nothing.
    if (!it) return;
    start_sel = it->state;
    it->state = changesel(it->state);
    paint(drawcheck, c, painter);
}

void MoveCheck(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (mods & 0x20) return;
    ctitem *it = check_item(c, chk_index);
    if (!it) return;
    itemfix(c);
    bool on = ctin(it->r, p);
    // Leaving the item restores the first state and coming back applies the change again: a box
    // that began at 0 shows 1 inside and 0 outside.
    if (!on && it->state != start_sel) {
        it->state = start_sel;
        paint(drawcheck, c, painter);
    } else if (on && it->state == start_sel) {
        it->state = changesel(start_sel);
        paint(drawcheck, c, painter);
    }
}

// Mode 0 clears, 1 checks and 2 greys. Bit 4 survives each of them, and greying also sets it:
// state 1 becomes 6, and clearing that leaves 4.
void checkselect(ctrl *c, s16 item, ctpainter painter, u16 mode) {
    ctitem *it = check_item(c, item);
    if (!it) return;
    u16 was = it->state;
    // Grey is bit 1 alone: a checked item greyed is no longer checked.
    if (mode == 1 && !(was & 0x01)) it->state = u16((was & 0x04) | 0x01);
    else if (mode == 2 && !(was & 0x02)) it->state = u16((was & 0x04) | 0x06);
    else if (mode == 0 && (was & 0x03)) it->state = u16(was & 0x04);
    if (it->state != was && painter) {
        // drawcheck finds its item through chk_index, so this must be set before the painter runs.
        chk_index = item;
        painter(drawcheck, c);
    }
}

// ---- Radio groups ---------------------------------------------------------------------

// Item rad_index becomes the selected one (states only).
static void markradio(ctrl *c) {
    auto &r = c->k.radio;
    // r.selected still names the old item here; the callers move it afterwards.
    if (r.selected < r.count) r.items[r.selected].state = 0;
    if (rad_index >= 0 && rad_index < s16(r.count)) r.items[rad_index].state = 1;
}

void drawradio(ctrl *c) {
    itemfix(c);
    auto &r = c->k.radio;
    // The old item is read from r.selected, which drawing leaves alone, so a painter may run this
    // several times and both items are redrawn each time.
    s16 old = s16(r.selected);
    markradio(c);
    for (s16 i : {old, rad_index}) {
        if (i < 0 || i >= s16(r.count)) continue;
        if (transparent(c)) WNInvalidateRectangle(r.items[i].r);
        else ctpaintradio(c, i);
    }
}

void PaintRadio(ctrl *c) {
    itemfix(c);
    for (u16 i = 0; i < c->k.radio.count; i++) ctpaintradio(c, s16(i));
}

// Shows rad_index selected and selects it.
static void moveradio(ctrl *c, ctpainter painter) {
    paint(drawradio, c, painter);
    // Repeats what drawradio did, because with a null painter it never ran and the states would be
    // unchanged.
    markradio(c);
    // Moved last, since drawradio and markradio need the old index to clear and redraw that item.
    c->k.radio.selected = u16(rad_index);
}

void DownRadio(ctrl *c, coor p, u16, ctpainter painter) {
    auto &r = c->k.radio;
    if (!r.count) return;
    itemfix(c);
    start_index = s16(r.selected);
    rad_index = getitempos(p, 0, s16(r.count - 1), r.items, s16(r.selected));
    if (rad_index != s16(r.selected)) moveradio(c, painter);
}

void MoveRadio(ctrl *c, coor p, u16 mods, ctpainter painter) {
    auto &r = c->k.radio;
    if ((mods & 0x20) || !r.count) return;
    itemfix(c);
    // Inside the control the item under the pointer is taken; outside, the selection goes back to
    // where the press began.
    if (ctin(c->inner, p)) {
        rad_index = getitempos(p, 0, s16(r.count - 1), r.items, s16(r.selected));
        if (rad_index != s16(r.selected)) moveradio(c, painter);
    } else if (start_index != rad_index) {
        rad_index = start_index;
        moveradio(c, painter);
    }
}

void radioselect(ctrl *c, s16 item, ctpainter painter) {
    auto &r = c->k.radio;
    if (item < 0 || item >= s16(r.count)) return;
    if (item != s16(r.selected)) {
        rad_index = item;
        paint(drawradio, c, painter);
        // Sets the states for the case of a null painter, before r.selected gives up the old
        // index.
        markradio(c);
    }
    r.selected = u16(item);
}
