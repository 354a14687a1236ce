// Three-dimensional bar, line, layer, step and combination charts: rows of
// solids in the box, drawn back to front with their back faces culled.
#include <algorithm>
#include <vector>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "lib/spline.h"
#include "shell/event.h"

namespace {
// Half a cell step and half a solid's width in x and y. com3setup derives them from the axe3
// globals, so axe3init must have run before it, and both before any row is drawn.
s16 hlfx, hlfy, widx, widy;
// aflg puts a row's points at their slots' centres instead of the starts; sflg picks which side
// faces are shaded and is set again for each row by com3pars.
u16 aflg, sflg;
brush shad;
pen epen;
// Straight pieces per spline span: 5 for a smoothed series, 1 otherwise.
s16 nseg = 1;
// Corners 1 to 8. For bars 1 to 4 lie on the floor and 5 to 8 on top; for steps 1 to 4 carry the
// cell's height and 5 to 8 are their feet on the floor.
coor3d crd[10];
// The row being drawn: its place across, the edges, and for layer walls
// the wall's coordinate.
s16 rowpos, edge1, edge2, wallc;
// The current step's height, filled by stp3rend and put on corners 1 to 4 by stppaint.
s16 cellz;

s16 sat(s64 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The value of cell n of the row through com3data.
u16 cellvalue(s16 orient, s16 index, s16 n, s16 *z) {
    *z = 0;
    // com3data takes the row first, whichever way the solids run.
    return orient == 0 ? com3data(index, n, z) : com3data(n, index, z);
}
// Cells in visiting order (back to front): orientation 0 columns
// axe3_clm1 down to 0, orientation 1 rows 0 up to axe3_rwm1.
s16 cellcount(s16 orient) { return s16((orient == 0 ? axe3_clm1 : axe3_rwm1) + 1); }
// With axe3_clm1 at 4, columns come as 4, 3, 2, 1, 0.
s16 cellat(s16 orient, s16 t) { return orient == 0 ? s16(axe3_clm1 - t) : t; }

// A point of the row: along the row, across it, up.
coor3d rowpt(s16 orient, s32 along, s32 across, s32 z) {
    // pt3 takes y before x. Going through here lets the ribbon and step code serve both
    // orientations unchanged.
    return orient == 0 ? pt3(across, along, z) : pt3(along, across, z);
}

enum { F_FILL, F_SHADE, F_PAINT };
// Paints the closed outline through p. The frame is drawn after the fill, which would otherwise
// cover its inner half, and the polygon is killed last because both use it.
void face(const coor3d *p, int n, int how) {
    DOpenPolygon();
    move3(p[0]);
    for (int i = 1; i < n; i++) line3(p[i]);
    line3(p[0]);
    DClosePolygon();
    if (how == F_SHADE)
        DShadePolygon(shad.color, shad.back);
    else if (how == F_PAINT)
        DPaintPolygon();
    else
        DFillPolygon();
    if (how != F_PAINT) DFramePolygon();
    DKillPolygon();
}
// Faces perpendicular to x are filled and those perpendicular to y shaded
// when sflg is 0; the other way round when it is 1.
int xside() { return sflg ? F_SHADE : F_FILL; }
int yside() { return sflg ? F_FILL : F_SHADE; }

void drawline(coor3d a, coor3d b) {
    move3(a);
    line3(b);
}

// The position of cell n along the row: its slot's start.
s32 slotstart(s16 orient, s16 n) {
    // Row 0 lies at the largest y: with a step of 900 and axe3_rwm1 at 1, row 0 starts at 900 and
    // row 1 at 0.
    return orient == 0 ? s32(axe3_delx) * n : s32(axe3_dely) * (s32(axe3_rwm1) - n);
}
} // namespace

// Paints the faces of the box in crd that turn toward the viewer. The visible faces of a convex
// box do not overlap, so their order is free. The bottom has no test and is not painted.
void barpaint(seri *s) {
    auto c = [](int i) { return crd[i]; };
    // Opposite faces take their two edge vectors in opposite order, so that a nonzero result means
    // facing the viewer on either side. The corners passed to cross3 must not be reordered to
    // match the outline's.
    if (cross3(c(1), c(5), c(3))) {
        coor3d f[4] = {c(1), c(5), c(7), c(3)};
        face(f, 4, xside());
    }
    if (cross3(c(2), c(4), c(6))) {
        coor3d f[4] = {c(2), c(4), c(8), c(6)};
        face(f, 4, xside());
    }
    if (cross3(c(1), c(2), c(5))) {
        coor3d f[4] = {c(1), c(2), c(6), c(5)};
        face(f, 4, yside());
    }
    if (cross3(c(3), c(7), c(4))) {
        coor3d f[4] = {c(3), c(4), c(8), c(7)};
        face(f, 4, yside());
    }
    if (cross3(c(5), c(6), c(7))) {
        coor3d f[4] = {c(5), c(6), c(8), c(7)};
        face(f, 4, F_PAINT);
    }
}

namespace {
// The bars of a drawing, for their value labels: the device box of each
// bar's projection, and the label's anchor above its top.
struct bar3 {
    rctg box;
    coor top;
    s32 ser, pt;
    seri *s;
};
// In drawing order, so a higher index is a bar further in front. The entries point into the series
// array, and com3rend clears the list before and after use.
std::vector<bar3> bars3;

// Reads the corners bar3rend has just left in crd, so it must run before the next bar overwrites
// them.
void keepbar(seri *s, s16 orient, s16 index, s16 cell, s32 mid, s32 pos, s16 z) {
    bar3 b{};
    s32 lo = 32767, hi = -32768, left = 32767, right = -32768, top = -32768;
    for (int i = 1; i <= 8; i++) {
        coor3d q = crd[i], w = crd[i];
        // Two projections are needed: the view one gives the box for the overlap tests, the other
        // gives the label's anchor.
        D3DWorldToView(&q);
        D3DWorldToProj(&w);
        lo = std::min<s32>(lo, q.v), hi = std::max<s32>(hi, q.v);
        left = std::min<s32>(left, q.h), right = std::max<s32>(right, q.h);
        if (i >= 5) top = std::max<s32>(top, w.v);
    }
    b.box = rctg{sat(lo), sat(left), sat(hi), sat(right)};
    coor3d c = orient == 0 ? pt3(pos, mid, z) : pt3(mid, pos, z);
    D3DWorldToProj(&c);
    // Centred over the top face but at the height of its highest projected corner, so the label
    // starts above the whole face.
    b.top = mkcoor(c.h, sat(top));
    s16 a = orient == 0 ? index : cell, bb = orient == 0 ? cell : index;
    com3cell(a, bb, &b.ser, &b.pt);
    b.s = s;
    bars3.push_back(b);
}

bool overlap3(const rctg &a, const rctg &b) {
    // Boxes that merely touch count as overlapping.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The value labels of the bars, each just above its own bar's top where it
// covers no bar in front of its own and no label placed before it and
// stays inside the plot; else it is left out.
rctg room3;  // the plot in device units, taken before the view's world is set

// Runs after the last bar is drawn, since a label can be judged only against the full list of bars
// in front of it.
void bar3labels(graf *g) {
    const rctg room = room3;
    std::vector<rctg> placed;
    // front bars first: the last drawn
    for (size_t k = bars3.size(); k-- > 0;) {
        const bar3 &b = bars3[k];
        if (!(b.s->labelflags & 0xF0) || b.ser < 0 || b.ser >= g->nseries) continue;
        double v;
        // The value is read again from the series' data, because the z kept while drawing is a box
        // coordinate.
        if (!grafvalu(&b.s->range1, s16(b.pt), &v)) continue;
        uchar t[LSTR_BUF];
        serilabl(g, s16(b.ser), &v, g->axes[AX_VALUE].maximum, t);
        rctg frame, text;
        // Lifts the label a third of the text height off the bar.
        s32 o = DQryHeight() / 3;
        lablboxes(g, mkcoor(coor_h(b.top), sat(coor_v(b.top) + o)), 1, t, &frame, &text);
        rctg r = textframed(&g->valuelabel) ? frame : text;
        bool free = r.left >= room.left && r.right <= room.right && r.top >= room.top && r.bottom <= room.bottom;
        // Only bars drawn later are checked; a label may cover its own bar or those behind it.
        for (size_t j = k + 1; free && j < bars3.size(); j++)
            if (overlap3(r, bars3[j].box)) free = false;
        for (const rctg &q : placed)
            if (free && overlap3(r, q)) free = false;
        if (!free) continue;
        placed.push_back(r);
        lablrendbox(g, frame, text, t, mkcoor(0, 0), 0, 0);
    }
}
} // namespace

void bar3rend(seri *s, s16 orient, s16 index, s16 pos) {
    s16 n = cellcount(orient);
    for (s16 t = 0; t < n; t++) {
        s16 cell = cellat(orient, t), z;
        if (!cellvalue(orient, index, cell, &z)) continue;
        // Bars sit at their slot's centre whatever aflg says: step 900 and cell 2 give 2250.
        s32 mid = orient == 0 ? s32(axe3_delx) * cell + hlfx : s32(axe3_dely) * (s32(axe3_rwm1) - cell) + hlfy;
        // wa is the half width along the row and wc the one across it; the orientation decides
        // which is x.
        s32 wa = orient == 0 ? widx : widy, wc = orient == 0 ? widy : widx;
        s32 am = pos - wc, ap = pos + wc, lm = mid - wa, lp = mid + wa;
        // Corners as (y-, x-), (y-, x+), (y+, x-), (y+, x+).
        auto yx = [&](bool yplus, bool xplus, s32 zz) {
            s32 y = orient == 0 ? (yplus ? ap : am) : (yplus ? lp : lm);
            s32 x = orient == 0 ? (xplus ? lp : lm) : (xplus ? ap : am);
            return pt3(y, x, zz);
        };
        // All eight corners must be set before barpaint and keepbar, which both read them from
        // crd.
        crd[1] = yx(false, false, 0), crd[2] = yx(false, true, 0), crd[3] = yx(true, false, 0);
        crd[4] = yx(true, true, 0);
        crd[5] = yx(false, false, z), crd[6] = yx(false, true, z), crd[7] = yx(true, false, z);
        crd[8] = yx(true, true, z);
        barpaint(s);
        keepbar(s, orient, index, cell, mid, pos, z);
    }
}

namespace {
// The cross-section of a ribbon at spline point p (h along, v up).
void section(s16 orient, coor p, coor3d *a, coor3d *b) {
    *a = rowpt(orient, coor_h(p), edge1, coor_v(p));
    *b = rowpt(orient, coor_h(p), edge2, coor_v(p));
}

// A cap of a layer across the ribbon at (along, z); end caps test their
// facing with the vectors swapped, start caps at the row's last cell
// always show.
void cap(s16 orient, s32 along, s32 z, bool end, bool always) {
    coor3d e1z = rowpt(orient, along, edge1, z), e2z = rowpt(orient, along, edge2, z);
    coor3d e20 = rowpt(orient, along, edge2, 0), e10 = rowpt(orient, along, edge1, 0);
    bool swap = (orient == 1) != end;
    u16 f = swap ? cross3(e10, e1z, e20) : cross3(e10, e20, e1z);
    if (!f && !always) return;
    coor3d p[4] = {e1z, e2z, e20, e10};
    // The cap stands across the row, so it is perpendicular to x when the row runs along x.
    face(p, 4, orient == 0 ? xside() : yside());
}

// Spline points of a row as coor (h along, v up).
coor rowcoor(s16 orient, s16 cell, s16 z) {
    // With step 900, cell 2 lies at 2250 when points are centred and at 1800 when they sit on the
    // slot's start.
    s32 along = slotstart(orient, cell) + (aflg ? (orient == 0 ? hlfx : hlfy) : 0);
    return mkcoor(sat(along), z);
}
} // namespace

// Draws the ribbon over one spline span, taking the points from what lin3rend has loaded. On
// smoothed ribbons codes 1 and 3 add a cross line at the span's start, 4 one at its end, and 2
// none; a straight ribbon ignores the code.
void linpaint(seri *s, s16 orient, s16 code, u16 layer) {
    coor p;
    splinecoor(&p, nseg, 0);
    coor3d a, b, c, d;
    section(orient, p, &a, &b);
    coor3d sa = a, sb = b;
    bool startdrawn = false;
    int prev = -1;
    for (s16 piece = 1; piece <= nseg; piece++) {
        splinecoor(&p, nseg, piece);
        section(orient, p, &c, &d);
        int facing = cross3(a, c, b);
        // Where the ribbon turns its other side to the viewer, the start line is drawn early, so
        // that the pieces still to come can cover it. startdrawn keeps it from being drawn again
        // at the end.
        if (piece > 1 && facing != prev && !startdrawn && (code == 1 || code == 3)) {
            drawline(sa, sb);
            startdrawn = true;
        }
        // For a layer, pieces seen from below are skipped, as they would be the inside of a solid
        // body.
        if (!layer || facing == orient) {
            coor3d f[4] = {a, b, d, c};
            DOpenPolygon();
            move3(f[0]);
            for (int i = 1; i < 4; i++) line3(f[i]);
            line3(f[0]);
            DClosePolygon();
            if (facing == orient)
                DFillPolygon();
            else
                DShadePolygon(shad.color, shad.back);
            // A straight span is framed whole. Smoothed pieces get just their two long edges, or
            // the joints between pieces would show as lines.
            if (nseg == 1) DFramePolygon();
            DKillPolygon();
            if (nseg > 1) {
                drawline(c, a);
                drawline(b, d);
            }
        }
        if (nseg == 1) return;
        prev = facing;
        a = c;
        b = d;
    }
    if (code == 4) drawline(a, b);
    if (!startdrawn && (code == 1 || code == 3)) drawline(sa, sb);
}

// Splits the row into runs of cells that hold values; a missing cell ends the run and the next
// value starts a fresh one. Smoothed with three cells, a run gets the codes 1, 2, 3 and 4, the
// last two from repeating its end point.
void lin3rend(seri *s, s16 orient, s16 index, s16 pos, u16 layer) {
    s16 w = orient == 0 ? widy : widx;
    rowpos = pos;
    edge1 = sat(s32(pos) - w);
    edge2 = sat(s32(pos) + w);
    s16 n = cellcount(orient), code = 0, cells = 0;
    coor last = 0;
    bool inrun = false;
    for (s16 t = 0; t < n; t++) {
        s16 cell = cellat(orient, t), z;
        bool found = cellvalue(orient, index, cell, &z) != 0, islast = t == n - 1;
        if (found && !inrun) {
            last = rowcoor(orient, cell, z);
            code = 0;
            cells = 1;
            // The first point is loaded three times, so that the second one completes the first
            // span.
            for (int i = 0; i < 3; i++) splineload(last);
            if (layer) cap(orient, coor_h(last), coor_v(last), false, islast);
            // A value in the row's last cell alone opens no run: there is nothing to join it to,
            // and its start cap is the whole drawing.
            inrun = !islast;
            continue;
        }
        if (found) {
            last = rowcoor(orient, cell, z);
            splineload(last);
            code = std::min<s16>(code + 1, 3);
            cells++;
            linpaint(s, orient, code, layer);
        }
        // The last cell closes the run too, as no missing cell will come after it.
        if (inrun && (!found || islast)) {
            if (nseg > 1) {
                splineload(last);
                code = std::min<s16>(code + 1, 3);
                linpaint(s, orient, code, layer);
                // A run of one cell has its one cross line already.
                if (cells > 1) {
                    splineload(last);
                    linpaint(s, orient, 4, layer);
                }
            }
            if (layer) cap(orient, coor_h(last), coor_v(last), true, false);
            inrun = false;
        }
    }
}

// Adds one span of the wall's upper edge to the polygon lay3rend has open, with the same nseg as
// the ribbon so that the two edges meet.
void laypaint(s16 orient) {
    coor p;
    splinecoor(&p, nseg, 0);
    for (s16 piece = 1; piece <= nseg; piece++) {
        move3(rowpt(orient, coor_h(p), wallc, coor_v(p)));
        splinecoor(&p, nseg, piece);
        line3(rowpt(orient, coor_h(p), wallc, coor_v(p)));
    }
}

// The ribbon goes first and the side wall is painted over it. Wall 0 stands on the near edge value
// pos - w, wall 1 on pos + w.
void lay3rend(seri *s, s16 orient, s16 index, s16 pos) {
    lin3rend(s, orient, index, pos, 1);
    s16 w = orient == 0 ? widy : widx;
    s16 n = cellcount(orient);
    for (u16 k = 0; k < 2; k++) {
        wallc = sat(k == 0 ? s32(pos) - w : s32(pos) + w);
        u16 facing;
        if (orient == 0) {
            coor3d o = pt3(wallc, 0, 0);
            // Two short vectors in the wall's plane are enough to tell which way it faces; the
            // data play no part.
            facing = cross3(o, pt3(wallc, widy, 0), pt3(wallc, 0, widy));
        } else {
            coor3d o = pt3(0, wallc, 0);
            facing = cross3(o, pt3(0, wallc, widy), pt3(widy, wallc, 0));
        }
        // The two walls face opposite ways, so the same turn that hides one shows the other.
        if (facing == k) continue;
        bool open = false;
        coor first = 0, last = 0;
        for (s16 t = 0; t < n; t++) {
            s16 cell = cellat(orient, t), z;
            bool found = cellvalue(orient, index, cell, &z) != 0, islast = t == n - 1;
            if (found && !open) {
                // A single value in the last cell has no length, hence no wall.
                if (islast) break;
                first = last = rowcoor(orient, cell, z);
                DOpenPolygon();
                // The outline goes up from the floor at the first point, along the curve, down at
                // the last point and back along the floor.
                move3(rowpt(orient, coor_h(first), wallc, 0));
                line3(rowpt(orient, coor_h(first), wallc, coor_v(first)));
                for (int i = 0; i < 3; i++) splineload(first);
                open = true;
                continue;
            }
            if (found) {
                last = rowcoor(orient, cell, z);
                splineload(last);
                laypaint(orient);
            }
            if (open && (!found || islast)) {
                if (nseg > 1) {
                    // Repeats the end point twice, as lin3rend does, so that the wall's curve runs
                    // as far as the ribbon.
                    for (int i = 0; i < 2; i++) {
                        splineload(last);
                        laypaint(orient);
                    }
                }
                line3(rowpt(orient, coor_h(last), wallc, 0));
                line3(rowpt(orient, coor_h(first), wallc, 0));
                DClosePolygon();
                if ((orient == 0 ? yside() : xside()) == F_SHADE)
                    DShadePolygon(shad.color, shad.back);
                else
                    DFillPolygon();
                DFramePolygon();
                DKillPolygon();
                open = false;
            }
        }
    }
}

namespace {
coor3d prevtop;  // the front top corner on edge 1 of the last step
// The height of the previous cell, which the next riser starts from; stp3rend clears it for each
// pass.
s16 prevz;
// The floor point where the current wall began, needed to close its outline and to test its
// facing.
coor3d wallstart;
} // namespace

// Handles one cell in one of three passes: pass 0 paints risers and tops, passes 1 and 2 build the
// walls on edge1 and edge2. A call with found 0 after a value finishes the run.
void stppaint(seri *s, u16 found, u16 before, s16 orient, s16 pass) {
    SSetPen(epen.color, epen.back, epen.width);
    if (found)
        for (int i = 1; i <= 4; i++) crd[i].z = cellz;
    // After a gap the riser starts at the floor.
    s16 height = before ? prevz : 0;
    if (pass == 0) {
        if (found) {
            coor3d e1 = crd[1], e2 = crd[2];
            e1.z = e2.z = height;
            // e1 lies above or below the new height depending on whether the row steps down or up,
            // which turns the test around, so a riser hidden behind its own step is dropped.
            if (cross3(crd[1], e1, crd[2]) != u16(orient)) {
                coor3d f[4] = {crd[1], crd[2], e2, e1};
                face(f, 4, sflg == u16(orient) ? F_FILL : F_SHADE);
            }
            if (cross3(crd[1], crd[2], crd[3]) != u16(orient)) {
                coor3d f[4] = {crd[1], crd[2], crd[4], crd[3]};
                face(f, 4, F_PAINT);
            }
            prevtop = crd[3];
            prevz = cellz;
        } else if (before) {
            // The run has ended: this riser drops from the last height to the floor at the last
            // cell's front edge.
            crd[1].z = crd[2].z = prevz;
            if (cross3(crd[1], crd[2], crd[5]) != u16(orient)) {
                coor3d f[4] = {crd[1], crd[2], crd[8], crd[5]};
                face(f, 4, sflg == u16(orient) ? F_FILL : F_SHADE);
            }
        }
        return;
    }
    const coor3d &foot = pass == 1 ? crd[5] : crd[8];
    if (found) {
        if (!before) {
            DOpenPolygon();
            wallstart = foot;
            move3(foot);
        }
        // One cell's front is the next one's back, so a change of height becomes a vertical line
        // in the outline.
        line3(pass == 1 ? crd[1] : crd[2]);
        line3(pass == 1 ? crd[3] : crd[4]);
        prevz = cellz;
    } else if (before) {
        line3(foot);
        line3(wallstart);
        DClosePolygon();
        coor3d P = wallstart, Q = P, R = P;
        // Two vectors of 1000 from the wall's start, one up and one along the row, show its facing
        // whatever the steps' heights.
        Q.z = sat(s32(Q.z) + 1000);
        if (orient == 0)
            R.h = sat(s32(R.h) - 1000);
        else
            R.v = sat(s32(R.v) - 1000);
        u16 f = pass == 1 ? cross3(R, P, Q) : cross3(R, Q, P);
        if (f != u16(orient)) {
            if (sflg == u16(orient))
                DShadePolygon(shad.color, shad.back);
            else
                DFillPolygon();
            DFramePolygon();
        }
        // A wall turned away has still been collected as a polygon, so it is discarded here
        // unpainted.
        DKillPolygon();
    }
}

void stp3rend(seri *s, s16 orient, s16 index, s16 pos) {
    s16 w = orient == 0 ? widy : widx;
    edge1 = sat(s32(pos) - w);
    edge2 = sat(s32(pos) + w);
    s16 n = cellcount(orient);
    auto corners = [&](s32 back, s32 front) {
        crd[1] = rowpt(orient, back, edge1, 0), crd[2] = rowpt(orient, back, edge2, 0);
        crd[3] = rowpt(orient, front, edge1, 0), crd[4] = rowpt(orient, front, edge2, 0);
        crd[5] = crd[1], crd[8] = crd[2], crd[6] = crd[3], crd[7] = crd[4];
    };
    // Walls come after the risers and tops of the whole row, and each pass walks the cells again
    // from the far end.
    for (s16 pass = 0; pass < 3; pass++) {
        u16 before = 0;
        prevz = 0;
        // The far edge of the first visited cell, one step beyond its start.
        s32 back = orient == 0 ? s32(axe3_delx) * (s32(axe3_clm1) + 1) : s32(axe3_dely) * (s32(axe3_rwm1) + 1);
        for (s16 t = 0; t < n; t++) {
            s16 cell = cellat(orient, t);
            s32 front = slotstart(orient, cell);
            corners(back, front);
            u16 found = cellvalue(orient, index, cell, &cellz);
            stppaint(s, found, before, orient, pass);
            before = found;
            back = front;
        }
        // Closes a run that reaches the row's end; with both edges equal, the feet lie on the last
        // cell's front.
        corners(back, back);
        stppaint(s, 0, before, orient, pass);
    }
}

void com3pars(graf *g, seri *s, s16 orient, s16 index, s16 pos) {
    sflg = view3rem(g) <= 44;
    // A null or switched-off series leaves its row empty.
    if (!s || s->state == 0) return;
    epen = s->outline;
    SSetPen(epen.color, epen.back, epen.width);
    SSetBrush(s->fill.color, s->fill.back);
    nseg = s->smoothing ? 5 : 1;
    // Type 9 takes the kind from each series; types 5 to 8 give 0 to 3 for the whole chart. Kinds
    // outside 1 to 3 are drawn as bars.
    s16 kind = g->graftype == 9 ? s->kind : s16(g->graftype - 5);
    DGroupOpen();
    switch (kind) {
    case 1: lin3rend(s, orient, index, pos, 0); break;
    case 2: lay3rend(s, orient, index, pos); break;
    case 3: stp3rend(s, orient, index, pos); break;
    default: bar3rend(s, orient, index, pos);
    }
    DGroupClose();
}

u16 com3layo(graf *g) {
    axis &va = g->axes[AX_VALUE];
    // A manual range is kept; otherwise it is gathered over the cells that hold numbers. It and
    // the axes' use must be set before axe3layo, which sizes the box from them.
    if (!va.manual) {
        minmax m;
        s32 ns = g->series ? std::min(g->nseries, g->seriescap) : 0;
        for (s32 i = 0; i < ns; i++)
            for (s32 j = 0; j < g->npoints; j++) {
                double v;
                if (grafvalu(&g->series[i].range1, s16(j), &v)) m.add(v);
            }
        va.minimum = m.lo;
        va.maximum = m.hi;
    }
    // Line and layer charts put their first and last points on the box's edges; the others need a
    // full slot per category.
    g->axes[AX_CATEGORY].use = g->graftype == 6 || g->graftype == 7 ? 1 : 2;
    g->axes[AX_SERIES].use = 2;
    // At 100 percent neighbouring solids touch; more would make them overlap.
    if (g->two.w[2] > 100) g->two.w[2] = 100;
    axe3layo(g);
    return 1;
}

void com3setup(graf *g) {
    u16 bw = std::min<u16>(g->two.w[2], 100);
    hlfx = s16(axe3_delx / 2);
    hlfy = s16(axe3_dely / 2);
    // Dividing by 200 halves the percentage: step 900 at 50 percent gives 225 to either side of
    // the centre.
    widx = s16(s32(axe3_delx) * bw / 200);
    widy = s16(s32(axe3_dely) * bw / 200);
    aflg = g->axes[AX_CATEGORY].use == 2;
    shad = g->three.shading;
}

u16 com3rend(graf *g) {
    room3 = g->innerplot;
    w2vrctg(&room3);
    // The conversion can reverse the edges, while the label test needs top and left to be the
    // smaller ones.
    if (room3.top > room3.bottom) std::swap(room3.top, room3.bottom);
    if (room3.left > room3.right) std::swap(room3.left, room3.right);
    view3guard keep;
    axe3init(g);
    axe3rend(g);
    com3setup(g);
    bars3.clear();
    DGroupOpen();
    // Numbers outside the series array give null, which com3pars skips.
    auto series = [&](s32 n) -> seri * { return n >= 0 && n < axe3_nseri ? &axe3_seri[n] : nullptr; };
    if (!(axe3_smod & 1)) {
        // Row 0 lies farthest back, so counting up paints from back to front and nearer solids
        // cover farther ones.
        for (s32 v = 0; v <= axe3_rwm1; v++) {
            if (WNAbort()) break;
            // Half a turn reverses the series: with axe3_rwm1 at 3, row 0 shows series 0 in
            // quarter 0 and series 3 in quarter 2.
            seri *s = series(axe3_smod == 0 ? v : axe3_rwm1 - v);
            com3pars(g, s, 0, s16(v), sat(s32(axe3_dely) * (s32(axe3_rwm1) - v) + hlfy));
        }
    } else {
        // In odd quarters the series lie side by side along x, and the highest column is the
        // farthest.
        for (s16 v = axe3_clm1; v >= 0; v--) {
            if (WNAbort()) break;
            seri *s = series(axe3_smod == 1 ? v : axe3_clm1 - v);
            com3pars(g, s, 1, v, sat(s32(axe3_delx) * v + hlfx));
        }
    }
    axisren3(g, 0, 2);
    axisren3(g, 1, 2);
    bar3labels(g);
    bars3.clear();
    DGroupClose();
    return 1;
}

void c3dlayout(graf *g) { com3layo(g); }
void c3drender(graf *g) { com3rend(g); }
