// Three-dimensional pies: a disc seen at the chart's elevation, its
// slices cut at 90 and 270 degrees into pieces drawn from the back to the
// front, with shaded walls and radial faces.
#include <algorithm>
#include <vector>

#include "charts/charts.h"
#include "lib/ustr.h"
#include "lib/zmath.h"

namespace {

// One slice, or a part of one cut at 90 or 270, in whole degrees. startedge and endedge are 0
// where the piece ends at a cut, so no face is drawn there. key orders pieces by depth; middle
// belongs to the uncut slice, so all its pieces explode in the same direction.
struct piece {
    s16 series, start, startedge, end, endedge, key, middle;
};

// A slice covering all of one half can leave two pieces in the other, so a list needs one entry
// more than there are series.
piece leftbuf[33], rghtbuf[33];
piece *left = leftbuf, *rght = rghtbuf;
s32 lcnt, rcnt, listcap;
s16 indxbuf3[32];

s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }
// icos and isin give fractions scaled by 16384, so the product is shifted back by 14 bits; it is
// formed in 64 bits to avoid overflow.
s32 mul14(s32 a, s32 b) { return s32((s64(a) * b) >> 14); }
s32 seriescount(const graf *g) { return g->series ? std::clamp<s32>(std::min<s32>(g->nseries, g->seriescap), 0, MAXSERIES) : 0; }
s32 explodeof(const seri &s) { return std::max<s32>(s.explode, 0); }

bool getlists(s32 n) {
    // The pointers are reset without freeing, so heap lists from an earlier call must have gone
    // through pie3_freelists first.
    left = leftbuf, rght = rghtbuf;
    if (n <= 32) return true;
    left = static_cast<piece *>(errmalloc(u32(n + 1) * sizeof(piece)));
    rght = static_cast<piece *>(errmalloc(u32(n + 1) * sizeof(piece)));
    if (left && rght) return true;
    // Either allocation may have succeeded alone, so each is checked before both pointers return
    // to the static buffers.
    if (left) if_free(&left);
    if (rght) if_free(&rght);
    left = leftbuf, rght = rghtbuf;
    return false;
}

coor centre(const rctg &r) { return mkcoor(s16((s32(r.left) + r.right) / 2), s16((s32(r.top) + r.bottom) / 2)); }

// The point of the ellipse in r at a whole angle in tenths of a degree.
coor arcpoint(const rctg &r, s32 tenths) {
    // Brings any angle into 0 to 359, negative ones included: -450 tenths becomes -45, then 315.
    s32 a = ((tenths / 10) % 360 + 360) % 360;
    coor c = centre(r);
    s32 rx = (s32(r.right) - r.left) / 2, ry = (s32(r.bottom) - r.top) / 2;
    return mkcoor(sat(coor_h(c) + mul14(icos(a), rx)), sat(coor_v(c) + mul14(isin(a), ry)));
}

// Uses up the polygon the caller has just closed. The colour is the chart's shading, the same for
// every series.
void shadeframe(const graf *g, const seri &s) {
    const brush &sh = g->three.shading;
    DShadePolygon(sh.color, sh.back);
    (void)s;
    DFramePolygon();
    DKillPolygon();
}

// Draws one piece: top, radial sides, then outer wall. Bit 1 of faces shades the side at the start
// and bit 2 the side at the end; without its bit a side is only a line across the top. pie_tovl
// and pie_bovl must be set beforehand.
void slicrend(graf *g, u16 faces, piece p) {
    const seri &s = g->series[p.series];
    if (!s.state) return;
    rctg top = pie_tovl, bot = pie_bovl;
    if (s32 e = explodeof(s)) {
        // explode is a percentage of the radius: 20 on an oval 200 wide moves the piece by 20. The
        // vertical part is flattened by the elevation, as the disc is.
        s32 d = e * (s32(top.right) - top.left) / 200;
        s32 mid = ((s32(p.middle) % 360) + 360) % 360;
        s32 dx = mul14(icos(mid), d), dy = mul14(isin(g->three.view.elevation), mul14(d, isin(mid)));
        auto move = [&](rctg &r) { r = rctg{sat(r.top + dy), sat(r.left + dx), sat(r.bottom + dy), sat(r.right + dx)}; };
        move(top);
        move(bot);
    }
    coor c1 = centre(top), c0 = mkcoor(coor_h(c1), coor_v(centre(bot)));
    s32 a1 = s32(p.start) * 10, a2 = s32(p.end) * 10;
    DGroupOpen();
    SSetBrush(s.fill.color, s.fill.back);
    const pen &fp = g->three.floorpen;
    SSetPen(fp.color, fp.back, fp.width);
    // top face, then its rim
    DOpenPolygon();
    SMoveTo(c1);
    SSegmentArc(top, sat(a1), sat(a2 - a1), 1);
    DClosePolygon();
    DFillPolygon();
    DKillPolygon();
    SSegmentArc(top, sat(a1), sat(a2 - a1), 0);
    auto radial = [&](s32 at, bool shade) {
        if (!shade) {
            SMoveTo(c1);
            SLineTo(arcpoint(top, at));
            return;
        }
        DOpenPolygon();
        SMoveTo(c1);
        SLineTo(arcpoint(top, at));
        SLineTo(arcpoint(bot, at));
        SLineTo(c0);
        SLineTo(c1);
        DClosePolygon();
        shadeframe(g, s);
    };
    // The two sides of a half disc form one flat panel, so they are drawn as a single polygon
    // without a seam at the centre.
    if (p.end - p.start == 180 && p.start >= -89 && p.start <= 89 && p.startedge && p.endedge) {
        DOpenPolygon();
        SMoveTo(c1);
        SLineTo(arcpoint(top, a1));
        SLineTo(arcpoint(bot, a1));
        SLineTo(arcpoint(bot, a2));
        SLineTo(arcpoint(top, a2));
        SLineTo(c1);
        DClosePolygon();
        shadeframe(g, s);
    } else {
        if (p.startedge) radial(a1, faces & 1);
        if (p.endedge) radial(a2, faces & 2);
    }
    auto wall = [&](s32 b1, s32 b2) {
        DOpenPolygon();
        SSegmentArc(top, sat(b1), sat(b2 - b1), 0);
        SSegmentArc(bot, sat(b2), sat(b1 - b2), 1);
        SLineTo(arcpoint(top, b1));
        DClosePolygon();
        shadeframe(g, s);
    };
    // The outer wall shows only on the front half, below 0 or above 180 degrees. A piece from -30
    // to 45 gets a wall from -30 to 0; one from 170 to 200 gets 180 to 200.
    if (p.start < 0) wall(a1, p.end <= 0 ? a2 : 0);
    if (p.end > 180) wall(p.start >= 180 ? a1 : 1800, p.end <= 360 ? a2 : 3600);
    DGroupClose();
}

void addpiece(piece *list, s32 *count, s16 series, s32 s, s32 se, s32 e, s32 ee, s32 key, s32 middle) {
    // Pieces beyond the capacity are dropped, which keeps writes inside the lists.
    if (*count >= listcap) return;
    list[(*count)++] = piece{series, sat(s), sat(se), sat(e), sat(ee), sat(key), sat(middle)};
}

} // namespace

// Draws the pie in mode 0 only; the labels are run through lablrend in every mode, and the result
// is 1 if one of them reports a hit. Failure to get working memory sets the chart's error and
// returns 0.
u16 pie3rend(graf *g, coor c, s16 p, lstr t, coor pick, s16 mode, s16 knob) {
    double total = piesort(g, p, indxbuf3);
    if (!pie_indx) {
        g->error = GE_WORKMEM;
        return 0;
    }
    s32 n = seriescount(g);
    if (!getlists(n)) {
        indxfree(g, 0);
        g->error = GE_WORKMEM;
        return 0;
    }
    double weight = piewght(g, p, total);
    // Weighted pies scale the radius against the largest weight; when that is not positive the
    // radius is 0 and nothing is divided.
    s32 r = !g->pie.weighting ? g->pie.radius
            : g->pie.largestweight > 0 ? s32(g->pie.radius * weight / g->pie.largestweight)
                                        : 0;
    s32 elev = std::clamp<s32>(g->three.view.elevation, 0, 90);
    // Half the thickness and the vertical radius both follow the elevation. Radius 1000 at 30
    // degrees gives 86 and 500; at 90 the disc is a full circle without thickness, at 0 it is seen
    // edge-on.
    s32 th = mul14(icos(elev), r / 10), ry = mul14(isin(elev), r);
    s32 ch = coor_h(c), cv = coor_v(c);
    pie_tovl = rctg{sat(cv - ry + th), sat(ch - r), sat(cv + ry + th), sat(ch + r)};
    pie_bovl = rctg{sat(cv - ry - th), sat(ch - r), sat(cv + ry - th), sat(ch + r)};
    // the slices with their angles
    const std::vector<pieslice> all = pieslices(g, p, total);
    if (mode == 0) {
        // A chart with one series is a whole disc, drawn without radial lines, plus the wall of
        // its front half.
        if (n == 1) {
            double v;
            if (slicvalu(&g->series[0].range1, p, &v)) {
                const seri &s = g->series[0];
                SSetBrush(s.fill.color, s.fill.back);
                SSetPen(s.outline.color, s.outline.back, s.outline.width);
                DOpenPolygon();
                SSegmentArc(pie_tovl, 0, 3600, 0);
                DClosePolygon();
                DPaintPolygon();
                DKillPolygon();
                DOpenPolygon();
                SSegmentArc(pie_tovl, 0, -1800, 0);
                SSegmentArc(pie_bovl, 1800, 1800, 1);
                SLineTo(arcpoint(pie_tovl, 0));
                DClosePolygon();
                shadeframe(g, s);
            }
        } else {
            lcnt = rcnt = 0;
            listcap = n + 1;
            for (const auto &x : all) {
                if (!x.extent) continue;
                // The start is brought into 0 to 359, so the end may pass 360. mid is taken before
                // the cuts below change s.
                s32 s = ((x.start % 360) + 360) % 360, e = s + x.extent, se = 1, mid = s + x.extent / 2;
                // Cuts the slice at 90 and 270. From 60 to 300 it becomes 60-90 on the right,
                // 90-270 on the left and 270-300 on the right, with keys 75, 180 and -75.
                for (;;) {
                    if (s < 90) {
                        if (e < 90) {
                            addpiece(rght, &rcnt, x.series, s, se, e, 1, (s + e) / 2, mid);
                            break;
                        }
                        addpiece(rght, &rcnt, x.series, s, se, 90, 0, (s + 90) / 2, mid);
                        s = 90, se = 0;
                    }
                    if (s < 270) {
                        if (e < 270) {
                            addpiece(left, &lcnt, x.series, s, se, e, 1, (s + e) / 2, mid);
                            break;
                        }
                        addpiece(left, &lcnt, x.series, s, se, 270, 0, (s + 270) / 2, mid);
                        s = 270, se = 0;
                    }
                    if (e < 450) {
                        addpiece(rght, &rcnt, x.series, s, se, e, 1, (s + e) / 2 - 360, mid);
                        break;
                    }
                    addpiece(rght, &rcnt, x.series, s, se, 450, 0, (s + 450) / 2 - 360, mid);
                    // Only a slice running past 450 gets here; what is left starts again at 90 on
                    // the left, a full turn lower.
                    se = 0, s = 90, e -= 360;
                }
            }
            // The back is at 90 degrees and the front at 270, so rising keys on the left run from
            // back to front; on the right, falling keys do.
            for (s32 i = 0; i < lcnt; ++i)
                for (s32 j = i + 1; j < lcnt; ++j)
                    if (left[j].key < left[i].key) std::swap(left[i], left[j]);
            for (s32 i = 0; i < rcnt; ++i) {
                for (s32 j = i + 1; j < rcnt; ++j)
                    if (rght[j].key > rght[i].key) std::swap(rght[i], rght[j]);
                piece &q = rght[i];
                s32 a = q.start % 360, b = q.end % 360;
                // Refolds the angles into -90 to 90, as the wall test in slicrend expects: 300-400
                // becomes 300 and 40, then -60 to 40. Only the entry just placed is changed, and
                // sorting uses key alone.
                if (b < a) a -= 360;
                if (a > 180) a -= 360, b -= 360;
                q.start = sat(a), q.end = sat(b);
            }
            s32 L = lcnt - 1, R = rcnt - 1, last = std::max(L, R);
            bool samelast = L >= 0 && R >= 0 && left[std::max(L, 0)].series == rght[std::max(R, 0)].series;
            for (s32 i = 0; i <= last; ++i) {
                // The two rearmost pieces are one slice cut at 90, so they are joined again to
                // avoid a seam.
                if (i == 0 && L > 0 && R > 0 && left[0].series == rght[0].series) {
                    piece j = rght[0];
                    j.end = left[0].end, j.endedge = left[0].endedge, j.key = left[0].key, j.middle = left[0].middle;
                    slicrend(g, 3, j);
                } else if (i == last && samelast) {
                    // The frontmost pieces are one slice cut at 270. It is drawn whole and last,
                    // with its end a turn higher: 200-270 and -90 to -60 become 200-300. Its sides
                    // face away, hence no shading.
                    piece j = left[L];
                    j.end = sat(s32(rght[R].end) + 360);
                    j.endedge = rght[R].endedge;
                    slicrend(g, 0, j);
                } else {
                    // Only the end side faces the viewer on the left, and only the start side on
                    // the right. A last piece awaiting the join is skipped, which matters when the
                    // lists differ in length.
                    if (i <= L && !(i == L && samelast)) slicrend(g, 2, left[i]);
                    if (i <= R && !(i == R && samelast)) slicrend(g, 1, rght[i]);
                }
            }
        }
    }
    u16 hit = 0;
    if (!g->toosmall) {
        for (const auto &x : all) {
            const seri &s = g->series[x.series];
            // Labels stop after the first hit. Empty slices, hidden series and series with none of
            // the 0xF0 flags have none.
            if (hit || !x.extent || !s.state || !(s.labelflags & 0xF0)) continue;
            s16 dx, dy;
            s16 mid = sat(x.start + x.extent / 2);
            bool outside = s.labelflags & 0x40;
            u16 al = pieoffs(outside ? 3 : 4, mid, s16(elev), sat(r), s.explode, s16(g->margin), &dx, &dy);
            s32 y = dy;
            // Offsets are measured from the middle of the disc's thickness. Inside labels rise to
            // the top face; outside ones go to the lower level with bit 8, stay with bit 4, and
            // rise otherwise.
            if (!outside)
                y += th;
            else if (al & 8)
                y -= th;
            else if (!(al & 4))
                y += th;
            double v;
            slicvalu(&s.range1, p, &v);
            serilabl(g, x.series, &v, total, t);
            if (lablrend(g, mkcoor(sat(ch + dx), sat(cv + y)), al, t, pick, mode, knob)) hit = 1;
        }
    }
    indxfree(g, 1);
    return hit;
}

void pie3_freelists() {
    // The static buffers must not be freed, hence the comparison. Resetting the pointers makes a
    // second call do nothing.
    if (left != leftbuf) if_free(&left);
    if (rght != rghtbuf) if_free(&rght);
    left = leftbuf, rght = rghtbuf;
}
