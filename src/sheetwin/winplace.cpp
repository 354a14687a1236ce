// Window numbers and titles of a sheet's windows, and where a new window goes.
#include <algorithm>
#include <cstring>

#include "engine/sheet.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "shell/winmove.h"
#include "sheetwin/sheetwin.h"

// Names and numbers the windows of a sheet and finds the place of a new one. The title is the
// file's base name, followed by a colon and the number unless that is 0; without a base name it
// stays empty. sswinnewnr picks a number by walking the window list, and sschangewinnr stores one
// and rebuilds the title from it. winpos either converts a stored place to pixels or starts at the
// desk's corner and lets wincascade step past windows already there.
void sswinnrtoname(sswin *w, lstr out) {
    out[0] = 0;
    if (!w || !w->ws || !w->ws->file.basename) return;
    ustrcpy(out, w->ws->file.basename);
    if (w->winnr == 0) return;
    uchar colon[2] = {1, ':'}, nr[8];
    ustrcat(out, colon);
    ustrcat(out, zoritoa(s16(w->winnr & 0x7FFF), nr));
}

void sschangewinnr(sswin *w, u16 number) {
    if (!w) return;
    w->winnr = number;
    uchar title[LSTR_BUF];
    sswinnrtoname(w, title);
    WNChangeWindowName(&w->w, title);
}

// The number a new window of the sheet takes; an only window of the sheet
// numbered 0 becomes 1 and the new one 2.
u16 sswinnewnr(wsrec *ws, sswin *self, sswin **renumber) {
    u16 n = 1;
    bool met = false;
    // Each hit restarts the walk, since a window passed earlier may hold the next number. Windows
    // numbered 2, 1, 4 in list order raise n to 2, then to 3, which is free.
    for (bool again = true; again;) {
        again = false;
        for (wind *x = pwin; x; x = x->next) {
            if ((self && x == &self->w) || x->winkind != WKIND_SHEET || x->winclass != WCLASS_DOC) continue;
            sswin *s = reinterpret_cast<sswin *>(x);
            if (s->ws != ws) continue;
            met = true;
            if (s->winnr == 0) {
                // A caller that passes renumber gets the window back and has to renumber it
                // itself.
                if (renumber)
                    *renumber = s;
                else
                    sschangewinnr(s, 1);
                return 2;
            }
            if (s->winnr == n) {
                n++;
                again = true;
                break;
            }
        }
    }
    // Without another window of the sheet the result is 0, which leaves the title without a
    // number.
    return met ? n : 0;
}

void wincascade(rctg *r, s32 cx, s32 cy) {
    if (!r) return;
    const s16 dx = s16(screen_dpix > 0 ? screen_dpix : 72), dy = s16(screen_dpiy > 0 ? screen_dpiy : 72);
    const rctg &d = deskrctg;
    s32 sx = mwm_running ? Frame_Border : dx / 9, sy = mwm_running ? Title_Frame_Border : dy / 4;
    // A step of at least 1 makes sure the loop moves on and ends.
    if (sx < 1) sx = 1;
    if (sy < 1) sy = 1;
    for (bool again = true; again;) {
        again = false;
        // The corner is converted to the units WNGetWindowLocSize reports, so the two can be
        // compared.
        const s16 tl = s2t(r->left, dx), tt = s2t(r->top, dy);
        for (wind *x = pwin; x; x = x->next) {
            if (!x->shellw && !x->cfgw && !x->cfgh) continue;  // never shown
            rctg loc{};
            WNGetWindowLocSize(x, &loc, nullptr);
            if (loc.left != tl || loc.top != tt) continue;
            // Past the limits the search ends, even if the corner is taken.
            if (r->left >= cx || r->top >= cy) break;
            // The far edges stay on the desk, or the window manager would
            // push the window back over the title of the one it steps past.
            r->left = s16(r->left + sx);
            // r->left is already the new one here, so the right edge cannot fall to its left, even
            // beyond the desk.
            r->right = s16(std::min<s32>(r->right + sx, std::max<s32>(d.right, r->left)));
            r->top = s16(r->top + sy);
            r->bottom = s16(std::min<s32>(r->bottom + sy, std::max<s32>(d.bottom, r->top)));
            again = true;
            break;
        }
    }
}

void winpos(const rctg *stored, rctg *out) {
    if (!out) return;
    const s16 dx = s16(screen_dpix > 0 ? screen_dpix : 72), dy = s16(screen_dpiy > 0 ? screen_dpiy : 72);
    const rctg &d = deskrctg;
    // In a stored rectangle right and bottom hold width and height. A left of 100 and a width of
    // 600 pixels give a right edge of 699.
    if (stored) {
        s32 left = d.left + t2s(stored->left, dx), top = d.top + t2s(stored->top, dy);
        out->left = s16(left);
        out->top = s16(top);
        out->right = s16(left + t2s(stored->right, dx) - 1);
        out->bottom = s16(top + t2s(stored->bottom, dy) - 1);
        return;
    }
    rctg r = d;
    const s32 cx = (s32(d.left) + d.right) / 2, cy = (s32(d.top) + d.bottom) / 2;
    if (rational_window_size) {
        r.right = s16(cx);
        r.bottom = s16(cy);
    }
    // Without the smaller size the far edges already lie on the desk's, so each step shrinks the
    // window instead of pushing it off.
    wincascade(&r, cx, cy);
    *out = r;
}
