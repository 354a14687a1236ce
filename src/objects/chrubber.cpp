// Creating shapes by rubber-banding: the limits of a new shape, the box,
// line, arc, oval and polygon gestures, and the command lines they build.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/reftext.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/unparse.h"
#include "graphics/graphics.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "objects/objects.h"
#include "objects/objpriv.h"
#include "script/command.h"
#include "shell/invert.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

namespace {

// Numbers 1102 to 1108 are taken as well: chmakecmd finds the words for tools 2 to 8 at
// TXT_UNSELECT plus the tool.
enum {
    TXT_UNSELECT = 1100, TXT_CREATE = 1101, TXT_QUARTER = 1109, TXT_LINEEND = 1110, TXT_PLACE = 1113,
    TXT_DATA = 1114, TXT_OPENPOLY = 1115, TXT_CLOSEDPOLY = 1116, ERR_POLYMANY = 1117, ERR_NOCELLS = 1120,
    POLYMAX = 100,
};

rctg limits;  // the pointer limits of the shape being made

// A text of the table, copied (the table hands out one shared buffer).
std::string msg(s16 n) {
    char b[LSTR_BUF + 1];
    return cbufmess(u16(n), b);
}

// Tests for the main pane, with the slack added at the top and left alone. Slack 1 matches the
// extra pixel that chrubberlimits grants on those two sides.
bool inmain(coor p, s16 slack) {
    rctg r = curw->panes[0].r;
    r.top = sat16(s32(r.top) - slack);
    r.left = sat16(s32(r.left) - slack);
    return ptinrctg(p, &r);
}

// Snapping comes before clamping, so that the grid cannot carry a point out of the limits. An axis
// whose limits are reversed is left alone, because std::clamp requires them in order.
coor prepare(coor p, s16 snap) {
    if (snap) grconstrain(&p);
    s16 x = coor_h(p), y = coor_v(p);
    if (limits.left <= limits.right) x = std::clamp(x, limits.left, limits.right);
    if (limits.top <= limits.bottom) y = std::clamp(y, limits.top, limits.bottom);
    return mkcoor(x, y);
}

// The reference comes back with its length in the first byte, hence the copy from ref + 1.
std::string blockref(const blk &b) {
    uchar ref[LSTR_BUF];
    if (b.r1 == b.r2 && b.c1 == b.c2)
        ssmakecell(ref, b.r1, b.c1, 0, s16(curw->ws->refstyle));
    else
        ssmakeblk(ref, b.r1, u16(b.r2), b.c1, b.c2, 0, s16(curw->ws->refstyle));
    return std::string(reinterpret_cast<char *>(ref + 1), ref[0]);
}

// A point's cell and fractions.
void cellof(coor p, blk *b, u8 *fr) {
    // A point is a block of one cell whose two corners coincide: fr[0] and fr[1] hold the fraction
    // within the row, fr[2] and fr[3] that within the column.
    sspix2col(coor_h(p), &b->c1, &fr[2]);
    sspix2row(coor_v(p), &b->r1, &fr[0]);
    b->c2 = b->c1;
    b->r2 = b->r1;
    fr[1] = fr[0];
    fr[3] = fr[2];
}

void ellipse(coor a, coor b, rctg *r) {
    *r = rctg{std::min(coor_v(a), coor_v(b)), std::min(coor_h(a), coor_h(b)), std::max(coor_v(a), coor_v(b)),
              std::max(coor_h(a), coor_h(b))};
}

// Inverting the same line a second time takes it away again. Callers keep the points last drawn,
// and a flag that says whether they are on the screen, and repeat the call to erase.
void invertline(coor from, coor to) {
    DSaveClip();
    DIntClipRectangle(curw->panes[0].r);
    DMoveTo(from);
    WNInvertTo(to);
    DRestoreClip();
}

void invertarc(coor p, coor q, s16 state) {
    rctg r;
    s16 start = UserLoc(p, q, state, &r);
    DSaveClip();
    DIntClipRectangle(curw->panes[0].r);
    WNInvertArc(r, start, 900);
    DRestoreClip();
}

void invertoval(coor a, coor b) {
    rctg r;
    ellipse(a, b, &r);
    DSaveClip();
    DIntClipRectangle(curw->panes[0].r);
    WNInvertArc(r, 0, 3600);
    DRestoreClip();
}

void runline(const std::string &line) { sscommand(line.c_str()); }

// The press of a new shape: snapped, the limits set around it, clamped.
coor firstpoint(coor p, s16 snap) {
    if (snap) grconstrain(&p);
    // The limits must be those of the new shape before the point is clamped. No second snap is
    // asked for, since the point already lies on the grid.
    chrubberlimits(p);
    return prepare(p, 0);
}

}  // namespace

// ---- Limits and the create command ---------------------------------------------------

void chrubberlimits(coor p) {
    // The pointer may go where pane and sheet overlap. If they do not, the limits shrink to the
    // starting point, and the shape cannot grow.
    rctg pane = curw->panes[0].r, sheet;
    pane.top = sat16(s32(pane.top) - 1);
    pane.left = sat16(s32(pane.left) - 1);
    sslimrctg(&sheet);
    if (!intrctg(&pane, &sheet, &limits)) limits = rctg{coor_v(p), coor_h(p), coor_v(p), coor_h(p)};
}

// Builds the create command for the current tool from the upper left and lower right corner. The
// result has its length in buf[0] and is cut at LSTR_MAX.
void chmakecmd(u8 *buf, coor tl, coor br) {
    // A shape without width or height gets one pixel. RubrLnUp counts on this, as it passes its
    // starting point for both corners.
    if (coor_h(tl) == coor_h(br)) br = mkcoor(sat16(s32(coor_h(br)) + 1), coor_v(br));
    if (coor_v(tl) == coor_v(br)) br = mkcoor(coor_h(br), sat16(s32(coor_v(br)) + 1));
    blk b;
    u8 fr[4];
    sspix2blk(tl, br, &b, fr);
    std::string t;
    // Unless bit 2 of chflags is set, the command first drops the existing selection.
    if (!(gst.chflags & 2)) t = msg(TXT_UNSELECT);
    char body[2 * LSTR_BUF];
    s16 tool = curw->view[VIEW_TOOL];
    std::string form = msg(TXT_CREATE), words = msg(s16(TXT_UNSELECT + std::clamp<s16>(tool, 2, 8)));
    VX_sprintf(body, form.c_str(), words.c_str(), blockref(b).c_str(), s32(fr[0]), s32(fr[2]), s32(fr[1]), s32(fr[3]));
    t += body;
    size_t n = std::min<size_t>(t.size(), LSTR_MAX);
    buf[0] = u8(n);
    memcpy(buf + 1, t.data(), n);
}

// Appends by building a new string and freeing the old one; *text may be null at the start. On
// failure the old text is freed as well and 0 returned, so the caller has nothing to clean up.
u16 strrecat(char **text, const char *piece) {
    size_t a = *text ? strlen(*text) : 0, b = strlen(piece);
    char *n = static_cast<char *>(erralloc(u32(a + b + 1)));
    if (!n) {
        if_free(text);
        return 0;
    }
    if (a) memcpy(n, *text, a);
    memcpy(n + a, piece, b + 1);
    if_free(text);
    *text = n;
    return 1;
}

// ---- Box tools -------------------------------------------------------------------------

void rubitcmd() {
    objstate &s = gst;
    // The rectangle runs from the anchor to the pointer, so a drag to the left or upwards leaves
    // it reversed and the corners are sorted first.
    rctg r = s.rubit;
    coor tl = mkcoor(std::min(r.left, r.right), std::min(r.top, r.bottom));
    coor br = mkcoor(std::max(r.left, r.right), std::max(r.top, r.bottom));
    if (!inmain(tl, 1) || !inmain(br, 1)) return;
    u8 buf[LSTR_BUF + 1];
    chmakecmd(buf, tl, br);
    std::string line(reinterpret_cast<char *>(buf + 1), buf[0]);
    // A new chart also needs its data: the first cell block of the selection, cut down by
    // sslimblk, is added to the command. Without a cell block there is an error and nothing is
    // created.
    if (curw->view[VIEW_TOOL] == CHK_CHART) {
        mkblk *cells = nullptr;
        for (mkblk *m = &curw->sel; m && !cells; m = m->next)
            if (m->kind == MK_CELLS) cells = m;
        if (!cells) {
            error(ERR_NOCELLS);
            return;
        }
        blk b = cells->b;
        sslimblk(curw->ws, &b);
        line += msg(TXT_DATA);
        line += blockref(b);
    }
    runline(line);
}

void RubrBoxSt(coor p, s16 snap) {
    objstate &s = gst;
    p = firstpoint(p, snap);
    s.rubanchor = p;
    s.rubit = rctg{coor_v(p), coor_h(p), coor_v(p), coor_h(p)};
    RubberRect(&s.rubit);
}

void RubrBoxMv(coor p, s16 snap, s16 clamp) {
    objstate &s = gst;
    if (snap) grconstrain(&p);
    // RubrBoxMv keeps clamping apart from snapping, so a caller can let the box follow the pointer
    // out of the pane, where it is taken off the screen.
    if (clamp) p = prepare(p, 0);
    s.rubit = rctg{coor_v(s.rubanchor), coor_h(s.rubanchor), coor_v(p), coor_h(p)};
    if (inmain(p, 1))
        RubberRect(&s.rubit);
    else
        RectOffen();
}

// ---- Lines ----------------------------------------------------------------------------------

void RubrLnSt(coor p, s16 snap) { RubrLnRaw(firstpoint(p, snap)); }

// Begins a line without drawing it and leaves the limits alone. The polygon code relies on that,
// since its limits are kept from side to side.
void RubrLnRaw(coor p) {
    gst.startloc = gst.endloc = p;
    gst.LnOn = 0;
}

// Erases the line last drawn and draws the new one. An unmoved pointer is skipped to spare a
// flicker, but the first call draws in any case.
void RubrLnMv(coor p, s16 snap) {
    objstate &s = gst;
    p = prepare(p, snap);
    if (s.LnOn && p == s.endloc) return;
    if (s.LnOn) invertline(s.startloc, s.endloc);
    s.endloc = p;
    invertline(s.startloc, s.endloc);
    s.LnOn = 1;
}

void RubrLnEnd() {
    if (gst.LnOn) invertline(gst.startloc, gst.endloc);
    gst.LnOn = 0;
}

// The last move fixes the end point, then the line is erased and the command built. It creates the
// shape at the starting point and states the end separately, so the line keeps its direction.
void RubrLnUp(coor p, s16 snap) {
    objstate &s = gst;
    RubrLnMv(p, snap);
    if (!s.LnOn) return;
    RubrLnEnd();
    u8 buf[LSTR_BUF + 1];
    chmakecmd(buf, s.startloc, s.startloc);
    std::string line(reinterpret_cast<char *>(buf + 1), buf[0]);
    blk b;
    u8 fr[4];
    cellof(s.endloc, &b, fr);
    char end[LSTR_BUF];
    VX_sprintf(end, msg(TXT_LINEEND).c_str(), blockref(b).c_str(), s32(fr[0]), s32(fr[2]), s32(fr[0]), s32(fr[2]));
    runline(line + end);
}

// ---- Arcs ---------------------------------------------------------------------------------

s16 UserLoc(coor p, coor q, s16 state, rctg *r) {
    // The quarter ellipse joins p and q. In state 1 the centre is above or below p, so the arc
    // leaves p horizontally; in state 2 it is beside p and the arc leaves vertically. From
    // (100,100) to (150,60) in state 1 the centre is (100,60), the middle lies right of and below
    // it, and the start is 2700.
    s16 cx = state == 1 ? coor_h(p) : coor_h(q), cy = state == 1 ? coor_v(q) : coor_v(p);
    s16 rx = s16(std::abs(s32(coor_h(q)) - coor_h(p))), ry = s16(std::abs(s32(coor_v(q)) - coor_v(p)));
    *r = rctg{sat16(s32(cy) - ry), sat16(s32(cx) - rx), sat16(s32(cy) + ry), sat16(s32(cx) + rx)};
    // the quadrant the quarter lies in around the centre (y grows downwards)
    s32 mx = (s32(coor_h(p)) + coor_h(q)) / 2, my = (s32(coor_v(p)) + coor_v(q)) / 2;
    bool right = mx >= cx, up = my <= cy;
    if (right && up) return 0;
    if (!right && up) return 900;
    if (!right && !up) return 1800;
    return 2700;
}

void UserArc(coor p, coor q, s16 state) { invertarc(p, q, state); }

void RubrArcSt(coor p, s16 snap) {
    objstate &s = gst;
    p = firstpoint(p, snap);
    s.ArcStart = s.CurArc = p;
    s.ArcState = 0;
    s.ArcOn = 0;
}

void RubrArcMv(coor p, s16 snap) {
    objstate &s = gst;
    p = prepare(p, snap);
    s32 dx = s32(coor_h(p)) - coor_h(s.ArcStart), dy = s32(coor_v(p)) - coor_v(s.ArcStart);
    // Squared distance from the start, which saves a root.
    s32 d2 = dx * dx + dy * dy;
    if (s.ArcState == 0) {
        // The direction is chosen once the pointer is 3 pixels away, by the longer of the two
        // distances, and then stays.
        if (d2 < 9) return;
        s.ArcState = std::abs(dy) > std::abs(dx) ? 2 : 1;
    } else {
        if (s.ArcOn) UserArc(s.ArcStart, s.CurArc, s.ArcState);
        s.ArcOn = 0;
        // Coming back to the start lets the direction be chosen afresh. The bound is lower than
        // the 9 needed to begin, so at 2,2 (8) an existing arc stays while a new one would not
        // start.
        if (d2 < 8) {
            s.ArcState = 0;
            return;
        }
    }
    s.CurArc = p;
    if (inmain(p, 1)) {
        UserArc(s.ArcStart, s.CurArc, s.ArcState);
        s.ArcOn = 1;
    }
}

void RubrArcUp(coor p, s16 snap) {
    objstate &s = gst;
    RubrArcMv(p, snap);
    // Nothing is created when the pointer was released outside the pane or too near the start, as
    // no arc is showing then.
    if (s.ArcOn && s.ArcState) {
        rctg r;
        s16 start = UserLoc(s.ArcStart, s.CurArc, s.ArcState, &r);
        UserArc(s.ArcStart, s.CurArc, s.ArcState);
        s.ArcOn = 0;
        coor tl = mkcoor(std::min(coor_h(s.ArcStart), coor_h(s.CurArc)), std::min(coor_v(s.ArcStart), coor_v(s.CurArc)));
        coor br = mkcoor(std::max(coor_h(s.ArcStart), coor_h(s.CurArc)), std::max(coor_v(s.ArcStart), coor_v(s.CurArc)));
        u8 buf[LSTR_BUF + 1];
        chmakecmd(buf, tl, br);
        char q[32];
        // The quarter is counted from 1: start 0 gives 1 and 2700 gives 4.
        VX_sprintf(q, msg(TXT_QUARTER).c_str(), s32(1 + start / 900));
        runline(std::string(reinterpret_cast<char *>(buf + 1), buf[0]) + q);
    }
    s.ArcState = 0;
    s.ArcOn = 0;
}

// ---- Ovals ----------------------------------------------------------------------------------

void UserOval(coor a, coor b) { invertoval(a, b); }

void RubrOvalSt(coor p, s16 snap) {
    objstate &s = gst;
    p = firstpoint(p, snap);
    s.OvalStart = s.CurOval = p;
    s.OvalOn = 0;
}

void RubrOvalMv(coor p, s16 snap) {
    objstate &s = gst;
    p = prepare(p, snap);
    if (s.OvalOn) UserOval(s.OvalStart, s.CurOval);
    s.OvalOn = 0;
    s.CurOval = p;
    // No slack here, unlike the arc: on the extra pixel at the top or left the oval disappears,
    // and a release there creates nothing.
    if (inmain(p, 0)) {
        UserOval(s.OvalStart, s.CurOval);
        s.OvalOn = 1;
    }
}

void RubrOvalUp(coor p, s16 snap) {
    objstate &s = gst;
    RubrOvalMv(p, snap);
    if (!s.OvalOn) return;
    UserOval(s.OvalStart, s.CurOval);
    s.OvalOn = 0;
    coor tl = mkcoor(std::min(coor_h(s.OvalStart), coor_h(s.CurOval)), std::min(coor_v(s.OvalStart), coor_v(s.CurOval)));
    coor br = mkcoor(std::max(coor_h(s.OvalStart), coor_h(s.CurOval)), std::max(coor_v(s.OvalStart), coor_v(s.CurOval)));
    u8 buf[LSTR_BUF + 1];
    chmakecmd(buf, tl, br);
    runline(std::string(reinterpret_cast<char *>(buf + 1), buf[0]));
}

// ---- Polygons -----------------------------------------------------------------------------

u16 RubrPlySt(coor p, s16 snap) {
    objstate &s = gst;
    // The point buffer is allocated for the first polygon and kept for later ones. Without memory
    // the result is 0 and no polygon begins.
    if (!s.polybuf) {
        s.polybuf = static_cast<coor *>(erralloc(POLYMAX * sizeof(coor)));
        if (!s.polybuf) return 0;
    }
    p = firstpoint(p, snap);
    s.polybuf[0] = p;
    s.polysides = 1;
    RubrLnRaw(p);
    return 1;
}

// Abandons the polygon under way. The moving line is inverted away, but the sides already placed
// were drawn with a pen, so the rectangle around them has to be repainted.
void chbadpolyzap() {
    objstate &s = gst;
    RubrLnEnd();
    if (s.polysides > 0 && s.polybuf && curw) {
        rctg r{coor_v(s.polybuf[0]), coor_h(s.polybuf[0]), coor_v(s.polybuf[0]), coor_h(s.polybuf[0])};
        for (s16 i = 1; i < s.polysides; i++) {
            r.left = std::min(r.left, coor_h(s.polybuf[i]));
            r.right = std::max(r.right, coor_h(s.polybuf[i]));
            r.top = std::min(r.top, coor_v(s.polybuf[i]));
            r.bottom = std::max(r.bottom, coor_v(s.polybuf[i]));
        }
        rctg c;
        if (intrctg(&r, &curw->area.r, &c)) {
            SSetPort(&curw->w);
            WNInvalidateRectangle(c);
        }
    }
    s.polysides = 0;
}

namespace {
// Turns the points into one command, which may grow past LSTR_MAX and is therefore gathered with
// strrecat. At least one point must exist; RubrPlyPt calls it with two or more.
void endpoly(bool closed) {
    objstate &s = gst;
    RubrLnEnd();
    char *text = nullptr;
    bool ok = true;
    for (s16 i = 0; ok && i < s.polysides; i++) {
        std::string piece;
        if (i == 0) {
            if (!(s.chflags & 2)) piece = msg(TXT_UNSELECT);
            piece += msg(closed ? TXT_CLOSEDPOLY : TXT_OPENPOLY);
        }
        blk b;
        u8 fr[4];
        cellof(s.polybuf[i], &b, fr);
        char place[LSTR_BUF];
        VX_sprintf(place, msg(TXT_PLACE).c_str(), blockref(b).c_str(), s32(fr[0]), s32(fr[2]), s32(fr[0]), s32(fr[2]));
        piece += place;
        // The separator stands between points and is left out after the last.
        if (i + 1 < s.polysides) {
            piece += char(arg_separator);
            piece += '\n';
        }
        ok = strrecat(&text, piece.c_str());
    }
    // The polygon is over before its command runs.
    s.polysides = 0;
    if (!ok) return;  // out of memory: nothing runs
    sscommand(text);
    if_free(&text);
}
}  // namespace

// Takes one click of a polygon. It returns 1 when the polygon has ended, finished or dropped, and
// 0 when it goes on, including for a click that was ignored.
u16 RubrPlyPt(coor p) {
    objstate &s = gst;
    if (s.chflags & 1) grconstrain(&p);
    if (!ptinrctg(p, &curw->area.r)) {
        chbadpolyzap();
        return 1;
    }
    p = prepare(p, 0);
    s16 th = tolh();
    auto nearfirst = [&]() {
        // Near means that the horizontal and vertical distances together stay below the tolerance.
        return std::abs(s32(coor_h(p)) - coor_h(s.polybuf[0])) + std::abs(s32(coor_v(p)) - coor_v(s.polybuf[0])) < th;
    };
    if (s.polysides > 2 && nearfirst()) {
        endpoly(true);
        return 1;
    }
    if (s.chflags & 4) {  // a double click ends the polygon
        // A double click with a single point makes no side, so the polygon is dropped.
        if (s.polysides < 2) {
            chbadpolyzap();
            return 1;
        }
        endpoly(false);
        return 1;
    }
    // With one or two points, a click near the first cannot close anything and is ignored.
    if (s.polysides < 3 && nearfirst()) return 0;
    if (s.polysides >= POLYMAX) {
        error(ERR_POLYMANY);
        return 0;
    }
    // The inverted line must go before the solid side is drawn in its place; the other way round,
    // inverting would damage the side.
    RubrLnEnd();
    DSaveClip();
    DIntClipRectangle(curw->panes[0].r);
    DSetStdPen(blackrgb);
    DMoveTo(s.polybuf[s.polysides - 1]);
    DLineTo(p);
    DRestoreClip();
    RubrLnRaw(p);
    // Each new point narrows the limits to a fixed distance around it, and never widens them, so
    // later points stay within that distance of it. If 29491 twips make 1966 pixels, a point at
    // 1000 leaves -965 to 2965.
    s32 lh = t2d(curw->w.port.zdpix, 29491) - 1, lv = t2d(curw->w.port.zdpiy, 29491) - 1;
    limits.left = std::max(limits.left, sat16(s32(coor_h(p)) - lh));
    limits.right = std::min(limits.right, sat16(s32(coor_h(p)) + lh));
    limits.top = std::max(limits.top, sat16(s32(coor_v(p)) - lv));
    limits.bottom = std::min(limits.bottom, sat16(s32(coor_v(p)) + lv));
    s.polybuf[s.polysides++] = p;
    return 0;
}
