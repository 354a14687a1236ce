// The window's own small controls: tool icons, the navigator and the
// edit-bar icons, all drawn at 100 percent.
#include <algorithm>
#include <cstring>

#include "engine/sheet.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "shell/resources.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

namespace {

// Sums are formed in s32 and cut to the limit here, so 40000 becomes 32767 and does not wrap to a
// negative pixel.
s16 clamp16s(s32 v) { return s16(std::clamp<s32>(v, -32767, 32767)); }

// Each of the three colour bytes must be below 26: 25, 25, 25 is dark, but one byte of 26 is
// enough to make it not dark.
bool dark(drcolor c) { return (c & 0xFF) < 26 && ((c >> 8) & 0xFF) < 26 && ((c >> 16) & 0xFF) < 26; }

// A top of -2 is the mark that the layout's setnone writes for a part the window does not have.
bool shown(const rctg &r) { return r.top != -2 && r.bottom >= r.top && r.right >= r.left; }

void triangle(coor a, coor b, coor c, u32 fillop) {
    DOpenPolygon();
    SMoveTo(a);
    SLineTo(b);
    SLineTo(c);
    SLineTo(a);
    DClosePolygon();
    SDrawPolygon(fillop, 3);
    DKillPolygon();
}

// Text at the clipping rule of outputit inside r.
void icon_text(clstr text, s16 left, s16 base, rctg r) {
    // outputit reads its clipping rectangle from the global ps, so the caller's state is put back
    // afterwards.
    paintstate keep = ps;
    ps.r = r;
    outputit(text, left, base, DQryAscent());
    ps = keep;
}

}  // namespace

void sspainticon(sswin *w, s16 index, u16 erase) {
    if (!w || (u16(w->view[VIEW_FLAGS]) & VF_NOTOOLS) || !shown(w->toolrect) || index < 0 || index > 9) return;
    SSetPort(&w->w);
    toolzoom z(w);
    rctg r;
    // Icons are stacked with one pixel between them: with toolheight 20, icon 3 starts 63 pixels
    // below the top of the column. The layout sizes toolrect for ten icons by the same step.
    r.top = clamp16s(s32(w->toolrect.top) + (toolheight + 1) * index);
    r.bottom = clamp16s(s32(r.top) + toolheight - 1);
    r.left = w->toolrect.left;
    r.right = w->toolrect.right;
    if (erase) {
        SSetBrush(background, background);
        SDrawRect(&r, 3, 0);
    }
    const bool pressed = index == w->view[VIEW_TOOL];
    DButtBorder(&r, &buttonborder, &buttonborder.frame, 0, pressed ? 1 : 0, 0);
    // On a dark pressed face the icon is drawn in white.
    const u16 white = pressed && (!w->w.port.colorflag || dark(armColor));
    chbutton(index, mkcoor(s16(r.left + 5), s16(r.top + 5)), mkcoor(s16(r.right - 5), s16(r.bottom - 5)), white);
}

// The drawing square of the navigator.
rctg navsquare(const rctg &nav) {
    rctg s{s16(nav.top + 3), s16(nav.left + 3), s16(nav.bottom - 3), s16(nav.right - 3)};
    s32 dw = s.right - s.left, dh = s.bottom - s.top;
    if (dw > dh) {
        s32 d = dw - dh;
        s.left = s16(s.left + (d + 1) / 2);
        s.right = s16(s.right - d / 2);
    } else if (dh > dw) {
        s32 d = dh - dw;
        s.top = s16(s.top + (d + 1) / 2);
        s.bottom = s16(s.bottom - d / 2);
    }
    s32 side = s.right - s.left, target = side;
    while (target > 0 && (target % 3 || target % 2)) target--;
    s32 d = side - target;
    s.left = s16(s.left + (d + 1) / 2);
    s.right = s16(s.right - d / 2);
    s.top = s16(s.top + (d + 1) / 2);
    s.bottom = s16(s.bottom - d / 2);
    return s;
}

// Paints parts first to last, cut to 0 through 4: 0 is the frame, 1 to 4 the arrows right, up,
// left and down. The frame comes first because the arrows lie on top of it.
void sspaintnavigator(sswin *w, s16 first, s16 last) {
    if (!w || !shown(w->navrect)) return;
    SSetPort(&w->w);
    toolzoom z(w);
    const rctg s = navsquare(w->navrect);
    const s16 t = s16((s.right - s.left) / 3);
    const s16 L = s.left, T = s.top;
    for (s16 part = std::max<s16>(first, 0); part <= std::min<s16>(last, 4); part++) {
        if (part == 0) {
            rctg r = w->navrect;
            DButtBorder(&r, &buttonborder, &buttonborder.frame, 0, 0, 0);
            continue;
        }
        SSetPen(foreground, foreground, 5);
        if (part == w->navpressed) SSetBrush(drsetpattern(foreground, 20), w->w.port.colorflag ? armColor : whitergb);
        else SSetBrush(foreground, foreground);
        switch (part) {
        case 1:
            // With side 18, t is 6: the base runs from (L+12, T+6) to (L+12, T+12) and the tip is
            // at (L+18, T+9). The other arrows use the same thirds.
            triangle(mkcoor(s16(L + 2 * t), s16(T + t)), mkcoor(s16(L + 2 * t), s16(T + 2 * t)),
                     mkcoor(s.right, s16(T + t + t / 2)), 3);
            break;
        case 2:
            triangle(mkcoor(s16(L + t), s16(T + t)), mkcoor(s16(L + 2 * t), s16(T + t)), mkcoor(s16(L + t + t / 2), T), 3);
            break;
        case 3:
            triangle(mkcoor(s16(L + t), s16(T + t)), mkcoor(s16(L + t), s16(T + 2 * t)), mkcoor(L, s16(T + t + t / 2)), 3);
            break;
        case 4:
            triangle(mkcoor(s16(L + t), s16(T + 2 * t)), mkcoor(s16(L + 2 * t), s16(T + 2 * t)),
                     mkcoor(s16(L + t + t / 2), s.bottom), 3);
            break;
        }
    }
}

// The rectangle of edit-bar icon i (-1 the reference box).
rctg editiconrect(const sswin *w, s16 i) {
    if (i < 0) return w->refbox;
    const s16 b = w->editiconsize;
    // Icon 7 stands above icon 6, level with the reference box, which the layout ends early to
    // leave this space.
    if (i == 7) {
        rctg r = editiconrect(w, 6);
        return rctg{s16(w->refbox.top + 1), r.left, w->refbox.bottom, r.right};
    }
    // The step is one pixel more than the icon: at size 22, icon 2 starts 46 pixels from the left.
    const s16 left = clamp16s(s32(w->editicons.left) + i * (b + 1));
    return rctg{w->editicons.top, left, w->editicons.bottom, clamp16s(s32(left) + b - 1)};
}

void sspaintediticon(sswin *w, s16 first, s16 last) {
    if (!w || !shown(w->refbox) || !shown(w->editicons)) return;
    SSetPort(&w->w);
    toolzoom z(w);
    const s32 p = defappfont.size ? defappfont.size : 12;
    for (s16 i = std::max<s16>(first, -1); i <= std::min<s16>(last, 7); i++) {
        rctg r = editiconrect(w, i);
        // The test i >= 0 keeps the reference box from matching iconpressed.
        const bool pressed = i >= 0 && i == w->iconpressed;
        // A fresh copy on each pass, since colour and style are changed per icon; a missing name
        // or size is filled from defappfont.
        fontrec f = w->editfield.font;
        if (!f.name || !f.name[0]) f.name = defappfont.name;
        if (!f.size) f.size = defappfont.size ? defappfont.size : 12;
        f.style |= FONT_BOLD;
        f.color = pressed && dark(armColor) ? whitergb : foreground;
        // The reference box is drawn with the same border state as a pressed icon.
        DButtBorder(&r, &buttonborder, &buttonborder.frame, 0, (i < 0 || pressed) ? 1 : 0, 0);
        if (i < 0) {
            const s16 in = scaleit(2);
            rctg inside{s16(r.top + in), s16(r.left + in), s16(r.bottom - in), s16(r.right - in)};
            SSetBrush(background, background);
            if (inside.bottom >= inside.top && inside.right >= inside.left) SDrawRect(&inside, 3, 0);
        }
        if (i <= 5) {
            uchar text[LSTR_BUF];
            if (i < 0) {
                ustrcpy(text, w->reftext[0] <= 15 ? w->reftext : reinterpret_cast<const uchar *>("\0"));
            } else {
                text[0] = 1;
                // Icons 0 to 5 take their character from this string by index, so its order fixes
                // which icon shows which sign.
                text[1] = uchar("=+-*/$"[i]);
            }
            text[text[0] + 1] = 0;
            SSetFont(&f);
            const s32 tw = DQryTextLength(text), asc = DQryAscent();
            // c is the pixel just after the text, measured back from the right edge; the base line
            // is measured up from the bottom in the same way.
            const s32 c = r.right - half_floor(r.right - r.left - tw + 1);
            s32 x = c - tw, y = r.bottom - half_floor(r.bottom - r.top - asc + 1) - 1;
            // Upward shift for =, + and -, from size 12 on: 12 gives 1, 24 gives 3 and 36 gives 6.
            const s32 up12 = std::max<s32>(3 * (p / 12 - 1), 1);
            const uchar ch = i >= 0 ? text[1] : 0;
            if (ch == '=') {
                if (p < 12) x += 1;
                else y -= up12;
            } else if (ch == '+') {
                if (p >= 12) y -= up12;
            } else if (ch == '-') {
                x += 1;
                if (p >= 12) y -= up12;
            } else if (ch == '*') {
                // The star is moved down: sizes 10 and 12 both give 3, size 24 gives 5.
                y += p < 12 ? p / 5 + 1 : p / 6 + 1;
            } else if (ch == '/') {
                // Below size 12 the division gives 0, so the slash goes down by 1; at 12 it stays
                // and at 24 it goes up by 1.
                y -= p / 12 - 1;
            } else if (ch == '$') {
                y -= p / 12;
                x += 1;
            } else if (i < 0) {
                if (p < 12) y += 2;
                else if (p == 12) y += 1;
            }
            // A pressed sign moves one pixel right and down, after its own correction.
            if (pressed) {
                x += 1;
                y += 1;
            }
            icon_text(text, clamp16s(x), clamp16s(y), r);
        } else {
            const pen &fp = w->editfield.frame.frame;
            // A frame pen without a width would leave cross and tick without a line width, so 15
            // is used.
            SSetPen(f.color, fp.back, fp.width ? fp.width : 15);
            if (i == 6) {
                rctg q{s16(r.top + 3), s16(r.left + 3), s16(r.bottom - 2), s16(r.right - 2)};
                DDrawLine(mkcoor(q.left, q.top), mkcoor(q.right, q.bottom));
                DDrawLine(mkcoor(q.left, q.bottom), mkcoor(q.right, q.top));
            } else {
                // The tick goes from the left at mid height to a low point about a third across,
                // then up to the top right.
                const s16 mid = s16((r.top + r.bottom) / 2), wd = s16(r.right - r.left + 1);
                const coor a = mkcoor(s16(r.left + 3), mid), b = mkcoor(s16(r.left + wd / 3 + 1), s16(r.bottom - 3)),
                           c = mkcoor(s16(r.right - 3), s16(r.top + 3));
                DDrawLine(a, b);
                DDrawLine(b, c);
            }
        }
    }
}
