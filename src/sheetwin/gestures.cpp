// The front window's move, size, zoom and close become command lines, so
// that learn mode records them; the scroll bars' thumb with its tip; idle.
#include <algorithm>
#include <cstring>

#include "engine/reftext.h"
#include "engine/sheet.h"
#include "lib/cmdfile.h"
#include "lib/vxprintf.h"
#include "script/command.h"
#include "script/script.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "shell/winmove.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

namespace {

enum : u16 { TEXT_SIZE = 1090, TEXT_MOVE = 1247, TEXT_MAXIMISE = 1262, TEXT_RESTORE = 1263, TEXT_ICONIFY = 1301 };
enum : u16 { MSG_IDLE = 9 };

// A resolution of zero or less counts as 72, so the conversions below work from a positive number.
s16 dpix() { return s16(screen_dpix > 0 ? screen_dpix : 72); }
s16 dpiy() { return s16(screen_dpiy > 0 ? screen_dpiy : 72); }

// Null means the window is no sheet; the handlers below rely on that to leave other windows alone.
sswin *sheetof(wind *win) {
    for (sswin *x = firstss; x; x = x->nextss)
        if (&x->w == win) return x;
    return nullptr;
}

// Runs text n of the commands file with two numbers.
void runpair(u16 n, s32 a, s32 b) {
    char fmt[LSTR_BUF], line[LSTR_BUF];
    cbufmess(s16(n), fmt);
    // The format comes from the commands file, so text n must take two s32 values in this order.
    VX_sprintf(line, fmt, a, b);
    sscommand(line);
}

// The thumb's tip: state 0 none, 1 box drawn, 2 box and text drawn.
struct tipstate {
    u16 state = 0;
    rctg box{}, text{};
    s16 lastpos = 0;
    s16 h = 0;
    wind *win = nullptr;
} tip;

void removetip(sswin *w) {
    if (tip.state && tip.win == &w->w) {
        DSaveClip();
        // Clipping to the box limits the repaint to the pixels the tip covered.
        DIntClipRectangle(tip.box);
        apupdatewindow(&w->w, mkcoor(tip.box.left, tip.box.top), mkcoor(tip.box.right, tip.box.bottom));
        DRestoreClip();
    }
    tip.state = 0;
    tip.win = nullptr;
}

void drawtip(sswin *w, u16 horizontal, s16 target) {
    wsrec *ws = w->ws;
    toolzoom z(w);
    fontrec f = ws->font;
    SSetFont(&f);
    const dport &p = w->w.port;
    const s32 ww = s32(p.portrect.right) - p.portrect.left + 1, wh = s32(p.portrect.bottom) - p.portrect.top + 1;
    // The box is placed and painted on the first call for a window. Later calls keep it and clear
    // just the old text, whose rectangle was stored in tip.text.
    if (tip.state == 0 || tip.win != &w->w) {
        const s32 h = std::max<s32>(p.baseline, 1);
        const s32 wpx = h * dpix() / std::max<s16>(dpiy(), 1);
        const s32 bh = 2 * h, bw = 6 * s32(p.widest) + wpx;
        s32 top, left;
        if (horizontal) {
            top = wh - bh - dpiy() / 4;
            left = 0;
        } else {
            left = ww - bw - dpix() / 4;
            top = 0;
        }
        // A window too small for the wanted place gets the box in its middle. With wh 300, bh 24
        // and 72 dpi a horizontal bar gives top 258; with wh 40 it gives -2, and the centre value
        // 8 wins.
        top = std::max<s32>(top, (wh - bh) / 2);
        left = std::max<s32>(left, (ww - bw) / 2);
        tip.box = rctg{s16(top), s16(left), s16(top + bh - 1), s16(left + bw - 1)};
        tip.h = s16(h);
        tip.win = &w->w;
        SSetBrush(ws->bgbrush.color, ws->bgbrush.back);
        SSetPen(f.color, f.color, 1);
        DPaintRoundRectangle(tip.box);
        tip.state = 1;
    } else if (tip.state == 2) {
        SSetBrush(ws->bgbrush.color, ws->bgbrush.back);
        DFillRectangle(tip.text);
    }
    char s[16];
    // Targets count from 0: outside the column-letter case, target 4 is shown as 5.
    if (horizontal && ws->refstyle != 0)
        ssrcnrtoa(s, u16(target), 1);
    else
        VX_sprintf(s, "%d", s32(target) + 1);
    uchar t[18];
    // DDrawText takes a counted string: the length goes first, and the copy includes the closing
    // zero.
    t[0] = uchar(strlen(s));
    memcpy(t + 1, s, t[0] + 1);
    const s32 tw = DQryTextLength(t);
    const s32 cx = (s32(tip.box.left) + tip.box.right) / 2, cy = (s32(tip.box.top) + tip.box.bottom) / 2;
    const s32 left = cx - tw / 2, base = cy - tip.h / 2 + tip.h;
    SSetPen(f.color, f.color, 1);
    DDrawText(mkcoor(s16(left), s16(base)), t);
    tip.text = rctg{s16(base - tip.h), s16(left), s16(base + DQryHeight() - DQryAscent()), s16(left + tw)};
    tip.state = 2;
    tip.lastpos = target;
}

}  // namespace

void apsizewindow(wind *win, coor size) {
    sswin *w = sheetof(win);
    if (!w) return;
    const s16 width = std::min<s16>(coor_h(size), t2s(32767, dpix()));
    const s16 height = std::min<s16>(coor_v(size), t2s(32767, dpiy()));
    // The command carries two numbers and no window, so it serves the front window; another sheet
    // is sized directly.
    if (win == pwin)
        runpair(TEXT_SIZE, s2t(width, dpix()), s2t(height, dpiy()));
    else
        sssizewindow(w, mkcoor(width, height));
}

void apmovewindow(wind *win, coor pos) {
    if (!sheetof(win)) return;
    if (win == pwin)
        runpair(TEXT_MOVE, s2t(coor_h(pos), dpix()), s2t(coor_v(pos), dpiy()));
    else
        WNMoveWindow(win, pos);
}

void apzoomwindow(wind *win, s16 how) {
    if (!sheetof(win)) return;
    // Any value of how except 0 and 2 maximises.
    ssncommand(how == 0 ? TEXT_RESTORE : how == 2 ? TEXT_ICONIFY : TEXT_MAXIMISE);
}

// Maps a thumb position to a row or column. A range above 6 loses 2 at each end. With R 104, first
// 1, last 201 and value 52, the sum is 1 + (50 * 200 + 50) / 100 = 101; the added half divisor
// rounds to nearest. An empty range gives first.
s16 thumbtarget(sswin *w, u16 horizontal, s16 value) {
    const s32 R = horizontal ? w->w.hsbrange : w->w.vsbrange;
    const s32 m = R > 6 ? 4 : 0, o = R > 6 ? 2 : 0;
    const s32 first = horizontal ? w->firstcol : w->firstrow;
    const s32 last = horizontal ? w->ws->scrollcols : w->ws->scrollrows;
    if (R - m <= 0) return s16(first);
    const s32 t = first + ((s32(value) - o) * (last - first) + (R - m) / 2) / (R - m);
    return s16(std::clamp<s32>(t, first, LASTRC));
}

void apscrolbar(wind *win, s16 horizontal, s16 what, s16 value) {
    sswin *w = sheetof(win);
    if (!w || !w->ws) return;
    SSetPort(win);
    if (what == 1 || what == 2) {
        // Must be read before removetip, which clears state and win; lastpos survives it.
        const bool dragged = tip.state != 0 && tip.win == win;
        removetip(w);
        if (what == 1) {
            // A set without a drag goes to its value's target.
            const s16 to = dragged ? tip.lastpos : thumbtarget(w, u16(horizontal), value);
            ssscrollwindow(w, horizontal ? 13 : 12, to);
        }
        return;
    }
    // While the thumb moves just the tip changes; the sheet scrolls when what is 1, and 2 drops
    // the tip without scrolling.
    if (what == 0) drawtip(w, u16(horizontal), thumbtarget(w, u16(horizontal), value));
}

u16 sstipstate() { return tip.state; }

void apidle(wind *win) {
    checksave();
    sswin *w = sheetof(win);
    if (w && w == psswin) sssyncedit();
    if (w && w->ws && w->ws->script) scmessage(w->ws->script, MSG_IDLE, nullptr);
}

// A sheet with a script asks for idle after 55, so that apidle can send it MSG_IDLE; otherwise the
// next save sets the time.
long apidledue(wind *win) {
    sswin *w = sheetof(win);
    if (w && w->ws && w->ws->script) return 55;
    return ssnextsave_ms();
}
