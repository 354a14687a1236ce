// The print preview: a modal window that shows one page at a time as the
// print run would put it on paper, with the buttons Previous, Next, Go to,
// Print and Exit.
#include <algorithm>
#include <cstring>

#include "controls/controls.h"
#include "engine/eval.h"
#include "engine/valstack.h"
#include "graphics/preview.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/command.h"
#include "shell/event.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/window.h"

namespace {

enum : u16 { TXT_NEXT = 306, TXT_PREV = 307, TXT_PRINT = 313, TXT_EXIT = 315, TXT_GOTO_CMD = 317, TXT_GOTO = 318 };
enum : u16 { MSG_TITLE = 106, EV_CHOSEN = 4, MOD_BUTTON = 64, CURSOR_WAIT = 5 };

struct prevbut {
    ctrl *control;
    rctg r;
    prevbut *next;
};
struct prevrec {
    wind win;
    prevbut *buttons;
    ctctx ctx;
};

wind *prw = nullptr;
prpagefunc prpagefct = nullptr;
prpage *prppage = nullptr;
prevrec *pprevwin = nullptr;
s32 CurPageNo = 1;
// another_one keeps the page callback's last answer, non-zero when a further page follows;
// prevdone ends the modal loop once it is set.
u16 another_one = 0, prevdone = 0;
s16 prevcurs = CURSOR_WAIT;
// Filled by PRQryPrinter in dots: 0 to 3 are the paper's top, left, bottom and right, 4 to 7 the
// printable rectangle in the same order.
s32 prinfo[8];
// The paper from prinfo[0] to prinfo[3], same order, converted to twips by take_rectangles.
s32 paprect[4];
rctg shownR{};  // where the page's printable area was last drawn
u8 quickkeys[PREV_NBUTTONS];

// Both edges belong to a rectangle, so left 0 and right 99 give a width of 100.
s16 width(const rctg &r) { return s16(r.right - r.left + 1); }
s16 height(const rctg &r) { return s16(r.bottom - r.top + 1); }
bool inside(const rctg &r, coor p) {
    s16 h = coor_h(p), v = coor_v(p);
    return v >= r.top && v <= r.bottom && h >= r.left && h <= r.right;
}
bool meets(const rctg &a, const rctg &b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Null when no preview is up or n lies past the end of the list, so callers must test the result.
prevbut *button(u16 n) {
    prevbut *b = pprevwin ? pprevwin->buttons : nullptr;
    for (u16 i = 0; b && i < n; i++) b = b->next;
    return b;
}
void dim(u16 n, bool on) {
    prevbut *b = button(n);
    if (!b || !b->control) return;
    if (on) b->control->flags |= CTF_DIMMED;
    else b->control->flags &= u8(~CTF_DIMMED);
}

// The preview window current again, its whole port to be painted.
void invalidate_all() {
    if (!pprevwin) return;
    SSetPort(&pprevwin->win);
    WNInvalidateRectangle(pprevwin->win.port.portrect);
}

// The print port shows the printable rectangle; the paper in twips.
void take_rectangles() {
    dport &p = prw->port;
    p.portrect = rctg{s16(prinfo[4]), s16(prinfo[5]), s16(prinfo[6]), s16(prinfo[7])};
    p.width = s16(prinfo[7] - prinfo[5] + 1);
    p.height = s16(prinfo[6] - prinfo[4] + 1);
    paprect[0] = prevd2t(p.dpiy, prinfo[0]);
    paprect[1] = prevd2t(p.dpix, prinfo[1]);
    paprect[2] = prevd2t(p.dpiy, prinfo[2]);
    paprect[3] = prevd2t(p.dpix, prinfo[3]);
}

void reset_print_port() {
    prw->winclass = 0;
    prw->port.portrect = rctg{0, 0, 0, 0};
    DKillPort(prw);
}

// Also clears up after a start that failed halfway, hence the tests for a missing control. The
// controls go first because their removal needs the context and the list; the buttons are one
// block and take one free.
void freepreview(prevrec *r) {
    if (!r) return;
    for (prevbut *b = r->buttons; b; b = b->next)
        if (b->control) CTRemove(&r->ctx, b->control);
    vxfree(r->buttons);
    vxfree(r);
}

// ---- Buttons ------------------------------------------------------------------------

void prprev(ctresp *r) {
    if (r->event != EV_CHOSEN) return;
    if (CurPageNo > 1) CurPageNo--;
    invalidate_all();
}
void prnext(ctresp *r) {
    if (r->event != EV_CHOSEN) return;
    // The page callback takes the page number as a u16, so counting stops at 65535.
    if (CurPageNo < 65535) CurPageNo++;
    invalidate_all();
}
void prgoto(ctresp *r) {
    if (r->event != EV_CHOSEN) return;
    char fmt[LSTR_BUF + 1], line[LSTR_BUF + 16];
    cbufmess(TXT_GOTO_CMD, fmt);
    VX_sprintf(line, sizeof line, fmt, int(CurPageNo));
    // Cleared first, so that a value left by an earlier command is not taken for the answer to
    // this one.
    popval = valrec{};
    prevrun(line);
    // The answer may be anything: a page below 1 leaves the page as it is,
    // and one beyond the last is corrected by the page callback.
    if (popval.type == VT_NUMBER) {
        s32 n = vstolong(popval.v.num);
        if (n >= 1) CurPageNo = n > 65535 ? 65535 : n;
    }
    invalidate_all();
}
// Prints just the page shown: kind 1 skips the print dialog and makes the given page both first
// and last. The run uses the printer's own resolution on the same port, so the port is measured
// again afterwards with from_page_preview set, which brings back 72 dpi, and take_rectangles
// restores the rectangle that the reset emptied.
void prprintbut(ctresp *r) {
    if (r->event != EV_CHOSEN) return;
    reset_print_port();
    PRPrint(prw, prpagefct, 1, prppage, u16(CurPageNo));
    reset_print_port();
    from_page_preview = 1;
    if (PRQryPrinter(prw, prinfo, prppage, 1)) take_rectangles();
    from_page_preview = 0;
    if (pprevwin) SSetPort(&pprevwin->win);
}
void prexit(ctresp *r) {
    if (r->event == EV_CHOSEN) prevdone = 1;
}

void (*const callbacks[PREV_NBUTTONS])(ctresp *) = {prprev, prnext, prgoto, prprintbut, prexit};
const u16 labels[PREV_NBUTTONS] = {TXT_PREV, TXT_NEXT, TXT_GOTO, TXT_PRINT, TXT_EXIT};

// The quick key of a label: the character after its first "@", else its
// first character, upper case.
u8 quickkey(clstr t) {
    // t[0] is the length of the text, so an empty label has no quick key.
    if (!t || !t[0]) return 0;
    // Stops before the last character, so t[i + 1] is still part of the label. "E@xit" gives X,
    // while in "Go@" the closing "@" is not considered and the result is G.
    for (u16 i = 1; i < t[0]; i++)
        if (t[i] == '@') return c_upper[t[i + 1]];
    return c_upper[t[1]];
}

// ---- Window handlers ----------------------------------------------------------------

void practivatewindow(wind *w, s16 active, s16 drop) { WNActivateWindow(w, active, drop); }

// The callback may change n, for instance when the page asked for does not exist; the number it
// leaves becomes the current page.
u16 pageit(wind *port, u32 *) {
    u16 n = u16(CurPageNo < 1 ? 1 : CurPageNo > 65535 ? 65535 : CurPageNo);
    another_one = prpagefct(port, &n);
    CurPageNo = n;
    return 1;
}

void prpaintwindow(wind *w, coor topleft, coor bottomright) {
    WNSetCursor(CURSOR_WAIT);
    // Must come before the dimming: laying out the page settles CurPageNo and another_one, which
    // the three conditions below read. The buttons are painted last so that they show the new
    // flags.
    u16 more = repaint_preview(w);
    dim(PREV_NEXT, more == 0);
    dim(PREV_PREVIOUS, CurPageNo == 1);
    // Page 1 with no page after it is the whole document, so there is nowhere to go.
    dim(PREV_GOTO, CurPageNo == 1 && another_one == 0);
    rctg area{coor_v(topleft), coor_h(topleft), coor_v(bottomright), coor_h(bottomright)};
    SSetPort(w);
    for (prevbut *b = pprevwin ? pprevwin->buttons : nullptr; b; b = b->next)
        if (b->control && meets(b->r, area)) {
            rctg pl[2] = {b->r, b->r};
            CTPaint(b->control, pl);
        }
    WNSetCursor(u16(prevcurs));
}

void prmousedown(wind *w, coor p, u16 mods) {
    SSetPort(w);
    for (prevbut *b = pprevwin ? pprevwin->buttons : nullptr; b; b = b->next) {
        if (!b->control || !inside(b->r, p)) continue;
        rctg pl[2] = {b->r, b->r};
        if (CTMDown(&pprevwin->ctx, b->control, pl, p, mods)) return;
        // A button's callback runs arbitrary commands, so the window record is tested again before
        // the loop goes on.
        if (!pprevwin) return;
    }
}

void prmousemove(wind *w, coor p, u16 mods) {
    if (!pprevwin) return;
    // A control being tracked sees the movement first, wherever the pointer is; if it takes it,
    // the cursor is left alone.
    if (ctrl *t = pprevwin->ctx.tracked) {
        for (prevbut *b = pprevwin->buttons; b; b = b->next)
            if (b->control == t) {
                rctg pl[2] = {b->r, b->r};
                if (CTMMove(&pprevwin->ctx, pl, p, mods)) return;
                break;
            }
    }
    if (mods & MOD_BUTTON) return;
    // Kept in prevcurs as well as set, because prpaintwindow shows the wait cursor and then
    // returns to this one.
    prevcurs = 0;
    for (prevbut *b = pprevwin->buttons; b; b = b->next)
        if (b->control && inside(b->r, p)) {
            rctg pl[2] = {b->r, b->r};
            prevcurs = s16(CTCursor(b->control, p, pl));
            break;
        }
    WNSetCursor(u16(prevcurs));
}

// The release goes to the control that was pressed, even when the pointer has left its rectangle.
void prmouseup(wind *w, coor p, u16 mods) {
    if (!pprevwin || !pprevwin->ctx.tracked) return;
    for (prevbut *b = pprevwin->buttons; b; b = b->next)
        if (b->control == pprevwin->ctx.tracked) {
            rctg pl[2] = {b->r, b->r};
            SSetPort(w);
            CTMUp(&pprevwin->ctx, pl, p, mods);
            return;
        }
}

// Presses a button from the keyboard by way of the mouse path: down and up at its centre, so that
// its callback runs as for a click. With left 100 and right 180 the point is at 140.
void press(u16 n) {
    prevbut *b = button(n);
    if (!b || !b->control) return;
    coor c = mkcoor(s16((b->r.left + b->r.right) / 2), s16((b->r.top + b->r.bottom) / 2));
    rctg pl[2] = {b->r, b->r};
    SSetPort(&pprevwin->win);
    if (!CTMDown(&pprevwin->ctx, b->control, pl, c, 0)) return;
    CTMUp(&pprevwin->ctx, pl, c, 0);
}

void prcharkey(wind *w, u8 ch, u16 mods) {
    if (!useqk || !pprevwin) return;
    u8 k = c_upper[ch];
    // The order decides when labels share a quick key: the first match wins, so Next goes before
    // Previous. Escape (27) stands for Exit.
    static const u16 order[PREV_NBUTTONS] = {PREV_NEXT, PREV_PREVIOUS, PREV_EXIT, PREV_PRINT, PREV_GOTO};
    for (u16 n : order)
        if ((quickkeys[n] && k == quickkeys[n]) || (n == PREV_EXIT && ch == 27)) {
            press(n);
            return;
        }
}

// Handlers are matched to events by their position here, so the null entries must keep their
// places.
const docfuncs prevfuncs = {
    practivatewindow, prpaintwindow, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    prmousemove,      prmousedown,   prmouseup, prcharkey, nullptr, nullptr, nullptr, nullptr,
};

u16 runline(const char *text) { return apcommand(text); }

}  // namespace

u16 (*prevrun)(const char *text) = runline;

s32 prevd2t(s16 dpi, s32 dots) {
    if (dpi <= 0 || dots == 0) return 0;
    // 1440 twips make an inch; the product is taken in 64 bits so that large dot counts do not
    // overflow.
    s64 v = s64(dots) * 1440;
    if (dots > 0) {
        // Half the divisor is added before the division cuts off the fraction: 1 dot at 100 dpi is
        // (1440 + 50) / 100 = 14. At 4000 dpi the same sum gives 0, which is raised to 1. Negative
        // sizes mirror this below.
        s64 t = (v + dpi / 2) / dpi;
        return s32(t < 1 ? 1 : t);
    }
    s64 t = (v - dpi / 2) / dpi;
    return s32(t > -1 ? -1 : t);
}

// Set as the painter of the control context by PRPrintPreview. A control belongs to one button
// here, so the search ends at the first match.
void prcteveryinstance(ctdrawfn fn, ctrl *c) {
    if (!pprevwin || !c) return;
    for (prevbut *b = pprevwin->buttons; b; b = b->next)
        if (b->control == c) {
            rctg pl[2] = {b->r, b->r};
            doit(fn, &pprevwin->win, c, pl);
            return;
        }
}

namespace {
// The paper on the preview window: the viewport and world that map it, the
// paper P and its printable rectangle R in window pixels.
struct papergeom {
    rctg P, R;
};
papergeom map_paper(wind *w, const border &b, const rctg &tot) {
    const dport &port = w->port;
    s16 mx = t2s(180, zerowind.port.dpix > 0 ? zerowind.port.dpix : 96);
    s16 my = t2s(180, zerowind.port.dpiy > 0 ? zerowind.port.dpiy : 96);
    prevbut *first = button(0);
    s16 bh = first ? s16(first->r.bottom - first->r.top) : 0;
    const rctg &pr = port.portrect;
    // The paper's natural size in window pixels. Letter width measured at 72 dpi is 0 to 611 dots,
    // or 12220 twips, which at 96 dpi gives 96 * 12221 / 1440 = 814.
    s32 pw = s32(port.zdpix) * (paprect[3] - paprect[1] + 1) / 1440;
    s32 ph = s32(port.zdpiy) * (paprect[2] - paprect[0] + 1) / 1440;
    s32 aw = width(pr) - (2 * mx + tot.left + tot.right);
    // Three vertical margins: above the paper, between paper and buttons, and below the buttons.
    s32 ah = height(pr) - (3 * my + tot.top + tot.bottom) - bh;
    rctg vp;
    // If the paper does not fit at its natural size, the viewport is all the room left and the
    // world mapping scales the paper to it; otherwise the viewport has the natural size and is
    // centred.
    if (aw < pw || ah < ph) {
        vp = rctg{s16(pr.top + my + tot.top), s16(pr.left + mx + tot.left), s16(pr.bottom - (2 * my + tot.bottom + bh)),
                  s16(pr.right - (mx + tot.right))};
    } else {
        vp.left = s16(pr.left + mx + tot.left + (aw - pw) / 2);
        vp.top = s16(pr.top + my + tot.top + (ah - ph) / 2);
        vp.right = s16(vp.left + pw);
        vp.bottom = s16(vp.top + ph);
    }
    // World units are 16 twips, so 12220 becomes 763. The printable edges below need the same
    // shift to line up.
    rctg paper{s16(paprect[0] >> 4), s16(paprect[1] >> 4), s16(paprect[2] >> 4), s16(paprect[3] >> 4)};
    DSetViewport(vp);
    DSetWorld(paper, 1);
    // World y grows upwards: the paper's top edge is its bottom value.
    papergeom g;
    g.P = rctg{w2vy(paper.bottom), w2vx(paper.left), w2vy(paper.top), w2vx(paper.right)};
    const dport &pp = prw->port;
    // Printable edges are measured from the paper's edge in the print port's dots. A left margin
    // of 54 dots at 72 dpi is 1080 twips, or 67 units; vertical distances are subtracted from
    // paper.bottom because y grows upwards.
    s16 rl = s16(paper.left + (prevd2t(pp.dpix, prinfo[5] - prinfo[1]) >> 4));
    s16 rr = s16(paper.left + (prevd2t(pp.dpix, prinfo[7] - prinfo[1]) >> 4));
    s16 rt = s16(paper.bottom - (prevd2t(pp.dpiy, prinfo[4] - prinfo[0]) >> 4));
    s16 rb = s16(paper.bottom - (prevd2t(pp.dpiy, prinfo[6] - prinfo[0]) >> 4));
    g.R = rctg{w2vy(rt), w2vx(rl), w2vy(rb), w2vx(rr)};
    // P and R are already window pixels, so the drawing that follows must not be mapped a second
    // time.
    DSetWorldOff();
    return g;
}

// The page drawn as the paper has it: laid out at the print port's own
// resolution and printable rectangle, with the paper's text widths, so that
// pages break where the paper's do and values show as they print; the
// picture is scaled into R afterwards.
u16 make_page(picture *pic) {
    // pageit ignores this argument and reads CurPageNo itself, so that it can also write back a
    // corrected page.
    u32 arg = u32(CurPageNo);
    return WNMakePicture(prw, pic, pageit, &arg);
}
}  // namespace

u16 repaint_preview(wind *w) {
    // While this is set PRQryPrinter measures at 72 dpi instead of the page's own resolution. It
    // is cleared again on the way out, after failures too.
    from_page_preview = 1;
    SSetPort(w);
    border b = defbgborder;
    // Changes just the shadow bits in the top byte of fillback; the rest of the default border
    // stays.
    b.fillback = (b.fillback & ~(u32(BORDER_SHADOW_MASK) << 24)) | (u32(BORDER_SHADOW_SHADED) << 24);
    rctg tot{};
    DQryBorderTotal(&b, &tot);
    picture pic{};
    u16 made = make_page(&pic);
    if (!made || WNAbort()) {
        // Ends the modal loop. A picture that was made before the abort is still freed below.
        prevdone = 1;
    } else {
        SSetPort(w);
        const dport &port = w->port;
        const papergeom g = map_paper(w, b, tot);
        const rctg &P = g.P, &R = g.R;
        DPaintBorder(&b, rctg{s16(P.top - tot.top), s16(P.left - tot.left), s16(P.bottom + tot.bottom),
                               s16(P.right + tot.right)});
        DSetStdBrush(drsetpattern(whitergb, 1));
        DFillRectangle(P);
        DSetPen(medgrey.color, medgrey.back, s2t(1, port.zdpix > 0 ? port.zdpix : 96));
        // A margin line is drawn where the printable edge lies at least two pixels inside the
        // paper: with P.top 20, an R.top of 21 gives none and 22 gives one.
        if (P.top + 1 < R.top) DDrawLine(mkcoor(P.left, R.top), mkcoor(P.right, R.top));
        if (P.bottom - 1 > R.bottom) DDrawLine(mkcoor(P.left, R.bottom), mkcoor(P.right, R.bottom));
        if (P.left + 1 < R.left) DDrawLine(mkcoor(R.left, P.top), mkcoor(R.left, P.bottom));
        if (P.right - 1 > R.right) DDrawLine(mkcoor(R.right, P.top), mkcoor(R.right, P.bottom));
        SDrawPicture(&pic, R);
        shownR = R;
    }
    if (made) WNFreePicture(&pic);
    if (curwin != w) SSetPort(w);
    from_page_preview = 0;
    return another_one;
}

// The state is shared by the whole file, so a second preview is refused while one is up. Returns 0
// if the preview could not start and 1 once it has been closed, whatever was done in it.
u16 PRPrintPreview(wind *port, prpagefunc func, prpage *page) {
    if (!port || !func || !page || pprevwin) return 0;
    prevcurs = CURSOR_WAIT;
    prw = port;
    prpagefct = func;
    prppage = page;
    prevrec *r = static_cast<prevrec *>(erralloc(sizeof(prevrec)));
    if (!r) return 0;
    r->ctx.painter = prcteveryinstance;
    prevbut *list = static_cast<prevbut *>(erralloc(PREV_NBUTTONS * sizeof(prevbut)));
    r->buttons = list;
    bool ok = list != nullptr;
    for (u16 i = 0; ok && i < PREV_NBUTTONS; i++) {
        // Linked in array order, so that button(n) finds the button with that PREV_ number.
        list[i].next = i + 1 < PREV_NBUTTONS ? &list[i + 1] : nullptr;
        uchar t[LSTR_BUF + 1];
        bufmess(labels[i], t);
        quickkeys[i] = quickkey(t);
        ctrl *c = CTAddButton(t);
        if (!c) ok = false;
        else c->callback = callbacks[i];
        list[i].control = c;
    }
    if (!ok) {
        freepreview(r);
        return 0;
    }
    from_page_preview = 1;
    // With kind 0 a page that has no set-up yet brings up the page set-up dialog; cancelling it
    // ends the preview here, as does a page without printable area.
    ok = PRQryPrinter(port, prinfo, page, 0) != 0;
    from_page_preview = 0;
    if (!ok) {
        freepreview(r);
        return 0;
    }
    take_rectangles();
    s16 sw = s16(scrnrctg.right - scrnrctg.left), sh = s16(scrnrctg.bottom - scrnrctg.top);
    // On a screen of 1920 by 1080 the window becomes 1200 by 784, centred.
    s16 w = s16(sw * 2 / 3 - 80), h = s16(sh * 4 / 5 - 80);
    rctg wr{s16(sh / 2 - h / 2), s16(sw / 2 - w / 2), s16(sh / 2 + h / 2), s16(sw / 2 + w / 2)};
    if (!WNCreateDialogWindow(&r->win, &wr, getmessage(MSG_TITLE), &prevfuncs)) {
        freepreview(r);
        return 0;
    }
    // The handlers find the buttons through pprevwin, so it must be set before the modal loop
    // starts.
    pprevwin = r;
    // The row of buttons along the bottom, centred.
    SSetPort(&r->win);
    fontrec f = list[0].control->font;
    DSetFont(&f);
    const dport &pp = r->win.port;
    s16 res = pp.zdpix > 0 ? pp.zdpix : 96;
    s16 bh = s16(DQryHeight() + 2 * t2d(res, 120));
    s16 bw = 0;
    // The longest label sets the width of every button.
    for (u16 i = 0; i < PREV_NBUTTONS; i++) {
        s16 l = list[i].control->name ? DQryTextLength(list[i].control->name) : 0;
        if (l > bw) bw = l;
    }
    bw = s16(bw + 2 * t2d(res, 160));
    s16 gap = t2d(res, 200);
    // Five buttons and four gaps, to be kept in step with PREV_NBUTTONS. In a width of 1000,
    // buttons of 100 and gaps of 20 leave 420, so the row starts 210 from the left; a row too wide
    // starts at 0.
    s32 spare = width(pp.portrect) - 5 * bw - 4 * gap;
    s16 x = spare < 0 ? 0 : s16(pp.portrect.left + spare / 2);
    s16 top = s16(pp.portrect.bottom - bh - t2s(180, zerowind.port.dpiy > 0 ? zerowind.port.dpiy : 96));
    for (u16 i = 0; i < PREV_NBUTTONS; i++) {
        list[i].r = rctg{top, x, s16(top + bh), s16(x + bw)};
        x = s16(x + bw + gap);
    }
    CurPageNo = 1;
    prevdone = 0;
    another_one = 0;
    // Returns when prexit or a failed rendering has set prevdone.
    modalloop(&r->win, &prevdone, 0);
    WNCloseWindow(&r->win);
    // Cleared before the record is freed, so that the query functions below do not reach freed
    // memory.
    pprevwin = nullptr;
    freepreview(r);
    return 1;
}

u16 preview_page() { return u16(CurPageNo); }
wind *preview_window() { return pprevwin ? &pprevwin->win : nullptr; }
// Keeps the last rectangle drawn, even after a failed rendering or once the preview is closed.
rctg preview_printable() { return shownR; }
const rctg *preview_button(u16 n) {
    prevbut *b = button(n);
    return b ? &b->r : nullptr;
}
u8 preview_button_flags(u16 n) {
    prevbut *b = button(n);
    return b && b->control ? b->control->flags : 0;
}
