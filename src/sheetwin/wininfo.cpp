// The window command: zoom, tool, place and size, parts shown, arranging.
#include <cmath>

#include "engine/recalc.h"
#include "engine/sheet.h"
#include "lib/geom.h"
#include "objects/objects.h"
#include "script/decode.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "shell/winmove.h"
#include "sheetwin/sheetwin.h"
#include "controls/controls.h"

namespace {

// Carries out the window command on the current sheet window. sswininfo reads a sub-command byte,
// and the case chosen reads its own arguments from the same advancing pointer. Arguments are
// decoded before the window is looked at, so a bad record gives 0, while a missing window gives 1
// in the cases that test for it here. Changes to a view go into the window's view words first,
// then the sheet is marked modified and the layout is worked out again.
enum : u16 { TITLE_BITS = VF_NOTITLEROWS | VF_NOTITLECOLS, BREAK_BITS = TITLE_BITS | VF_NOHEADINGS };
// Windows past this count are left out of the arranging and keep their place.
enum : u16 { ARRANGE_MAX = 256 };

// Falls back to 72 so that the conversions below have a positive resolution.
s16 scrdx() { return s16(screen_dpix > 0 ? screen_dpix : 72); }
s16 scrdy() { return s16(screen_dpiy > 0 ? screen_dpiy : 72); }

void modified(wsrec *ws) {
    ws->modified = 1;
    ssviewchange(ws);
}

// The zoom of a number: percent, rounded, 24 to 400; NaN has none.
bool zoomof(double x, s16 *z) {
    // NaN must go first: it fails both range tests below, and its cast to s16 would be undefined.
    if (std::isnan(x)) return false;
    // Adding a half makes the later cast round: 0.75 gives 75.5, then 75. The clamp comes before
    // the cast, so 0.1 gives 24 and 9 gives 400.
    double p = x * 100.0 + 0.5;
    if (p < 24) p = 24;
    if (p > 400) p = 400;
    *z = s16(p);
    return true;
}

u16 setzoom(u8 **args) {
    double x = 0;
    s16 z = 0;
    if (!clipdbl(args, &x) || !zoomof(x, &z)) return 0;
    sswin *w = psswin;
    if (!w || !pwin || pwin->winkind != WKIND_SHEET || !w->ws) return 1;
    wsrec *ws = w->ws;
    modified(ws);
    w->view[15] = z;
    cpysswin();
    sssetrcbrks(ws);
    // Zoom belongs to the sheet, so each window showing it gets the same value. DSetScaleFactor
    // takes no window, hence the port is set before it.
    for (sswin *s = firstss; s; s = s->nextss) {
        if (s->ws != ws) continue;
        s->view[15] = z;
        SSetPort(&s->w);
        DSetScaleFactor(z);
        wn_total(s);
    }
    return 1;
}

u16 showhide(u8 **args) {
    u8 show = 0, n = 0;
    if (!clipraw(args, &show) || !clipraw(args, &n)) return 0;
    sswin *w = psswin;
    // Tested before the shift, as the bit must fit in 16 bits.
    if (n > 15 || !w || !w->ws) return 1;  // no such part
    u16 bits = u16(1u << n);
    if (bits & TITLE_BITS) bits |= TITLE_BITS;  // titles are shown or hidden as one
    if (show) {
        // A set bit means hidden, so showing clears it.
        w->view[12] = s16(u16(w->view[12]) & ~bits);
    } else {
        w->view[12] = s16(u16(w->view[12]) | bits);
        // A control of the sheet of the kind now hidden gives the keys back.
        if (ctrl *a = w->ctx.active; a && !grctrlshown(w, a)) ctactivate(&w->ctx, a, 0);
    }
    if (bits & TITLE_BITS) {
        // The stored titles again, shown or scrolled into view.
        auto pack = [](s16 a, s16 b) { return u32(u16(a)) | (u32(u16(b)) << 16); };
        // Runs after the bits have changed, because titleaxis picks its branch by them. An axis
        // whose stored first is BLK_NONE gets its no-titles flag set again there.
        sstitles(pack(w->view[4], w->view[5]), pack(w->view[6], w->view[7]));
    }
    cpysswin();
    if (bits & BREAK_BITS) sssetrcbrks(w->ws);
    modified(w->ws);
    wn_total(w);
    return 1;
}

}  // namespace

void sssizewindow(sswin *w, coor size) {
    if (!w) return;
    WNSizeWindow(&w->w, size);
    refit_window(w);
}

u16 ssarrangewindows() {
    wind *list[ARRANGE_MAX];
    s16 n = 0;
    for (wind *x = pwin; x && n < ARRANGE_MAX; x = x->next)
        if (x->winkind != WKIND_DIALOG && x->winkind != WKIND_MODELESS) list[n++] = x;
    if (n == 0) return 1;
    const rctg &d = deskrctg;
    s32 hpx = s32(d.bottom) - d.top + Frame_Border + Title_Frame_Border + 1;
    s32 wpx = s32(d.right) - d.left + 2 * Frame_Border + 1;
    // The sums are made in s32 and capped at 32767 before they are narrowed to s16.
    s16 H = s2t(s16(hpx > 32767 ? 32767 : hpx), scrdy()), W = s2t(s16(wpx > 32767 ? 32767 : wpx), scrdx());
    s16 cols = 1, rows = 1;
    tilefit(W, H, 1, 1, n, &cols, &rows);
    // At least one column and row, since both are divisors below.
    if (cols < 1) cols = 1;
    if (rows < 1) rows = 1;
    // Kept as doubles so that rounding does not add up across the desk.
    double cw = double(W) / cols, ch = double(H) / rows;
    for (s16 i = s16(n - 1); i >= 0; i--) {
        // Cells fill row by row: with 3 columns, window 4 goes to column 1 of row 1.
        s16 c = s16(i % cols), r = s16(i / cols);
        s16 left = s16(t2s(s16(c * cw), scrdx()) + 1), top = s16(t2s(s16(r * ch), scrdy()) + 1);
        // The right edge comes from the same formula as the next cell's left. Edges at 0 and 400
        // give left 1 and width 398, and the neighbour starts at 401.
        s16 width = s16(t2s(s16((c + 1) * cw), scrdx()) - left - 1);
        s16 height = s16(t2s(s16((r + 1) * ch), scrdy()) - top - 1);
        wind *x = list[i];
        coor size = mkcoor(width, height);
        // Document windows go through sssizewindow so that their contents are refitted. The cast
        // relies on the wind lying at the start of its sswin.
        if (x->winkind == WKIND_SHEET && x->winclass == WCLASS_DOC)
            sssizewindow(reinterpret_cast<sswin *>(x), size);
        else if (x->funcs.size)
            x->funcs.size(x, size);
        else
            WNSizeWindow(x, size);
        WNMoveWindow(x, mkcoor(left, top));
    }
    return 1;
}

u16 sswininfo(u8 *args) {
    u8 sub = 0;
    if (!clipraw(&args, &sub)) return 0;
    sswin *w = psswin;
    switch (sub) {
    case 0:
        return setzoom(&args);
    case 1: {
        u8 tool = 0;
        if (!clipraw(&args, &tool)) return 0;
        if (!w) return 1;
        // The old tool is kept so that its icon can be repainted along with the new one.
        s16 old = w->view[VIEW_TOOL];
        w->view[VIEW_TOOL] = s16(tool);
        SSetPort(&w->w);
        sspainticon(w, old, 1);
        sspainticon(w, s16(tool), 1);
        return 1;
    }
    case 2: {
        coor p = 0;
        if (!clipcoor(&args, &p)) return 0;
        if (!w) return 1;
        // A copy, not a reference, as the move may change the port rectangle; the refit is needed
        // just when the size differs.
        rctg before = w->w.port.portrect;
        WNMoveWindow(&w->w, mkcoor(t2s(coor_h(p), scrdx()), t2s(coor_v(p), scrdy())));
        const rctg &after = w->w.port.portrect;
        if (after.right - after.left != before.right - before.left ||
            after.bottom - after.top != before.bottom - before.top)
            refit_window(w);
        return 1;
    }
    case 3: {
        coor s = 0;
        if (!clipcoor(&args, &s)) return 0;
        if (w) sssizewindow(w, mkcoor(t2s(coor_h(s), scrdx()), t2s(coor_v(s), scrdy())));
        return 1;
    }
    case 4: {
        u8 how = 0;
        if (!clipraw(&args, &how)) return 0;
        if (!w) return 1;
        WNZoomWindow(&w->w, s16(how));
        refit_window(w);
        return 1;
    }
    case 5:
        return showhide(&args);
    case 6:
        return ssfreezetitles();
    case 7:
        return ssarrangewindows();
    case 8: {
        uchar t[LSTR_BUF];
        if (!clipper(&args, t)) return 0;
        // t[0] holds the length, the text starts at t + 1.
        return sstypeedit(t + 1, t[0]);
    }
    default:
        return 0;
    }
}
