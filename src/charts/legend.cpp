// The legend: key kind, entries, arrangement in rows and columns, level
// scales of contour and surface charts, and its drawing.
#include <algorithm>
#include <vector>

#include "charts/charts.h"
#include "charts/scale.h"
#include "lib/marker.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"

namespace {

s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

// Entry counter of one pass and the series of the entry last looked up.
s32 lcnt;
seri *sptr;

u8 keykind(const graf *g) {
    const com3 &t = g->three;
    u16 sf = t.surfflags, lf = t.levelflags;
    switch (g->graftype) {
    case 1: case GT_HIGHLOW: case GT_XYLINE: case GT_POLAR: return 1;
    case GT_COMBINATION: return 3;
    case GT_XYSCATTER: return 4;
    case GT_WIREFRAME:
        if (!(sf & 4)) return 0;
        return lf & 2 ? 5 : lf & 12 ? 6 : 0;
    case GT_CONTOUR: return lf & 2 ? 5 : lf & 8 ? 6 : 5;
    case GT_SURFACE: {
        u8 k;
        if ((sf & 1) && (lf & 1))
            k = 5;
        else if (!(sf & 4) || ((sf & 1) && (sf & 8)))
            k = 0;
        else
            k = lf & 2 ? 5 : lf & 8 ? 6 : 0;
        if (!k && (lf & 4)) k = 6;
        return k;
    }
    default: return 2;
    }
}

bool levels(u8 kind) { return kind == LEGEND_LEVELS1 || kind == LEGEND_LEVELS2; }
bool vertical(const legd &l) { return l.position <= 1; }
s32 fontpoints(const graf *g) { return std::max<s32>(g->labelstyle.font.size, 1); }

// The number of entries looked up: series, or levels 0 .. major.
s32 entrycount(const graf *g) {
    if (levels(g->legend.keykind)) return std::clamp<s32>(s32(g->axes[AX_VALUE].majordiv) + 1, 0, 32767);
    return g->series ? std::clamp<s32>(std::min<s32>(g->nseries, g->seriescap), 0, MAXSERIES) : 0;
}

// The longest label of the levels in the default font.
s32 levelwidth(graf *g) {
    SSetFont(&g->labelstyle.font);
    s32 w = 0;
    uchar t[LSTR_BUF];
    axis &a = g->axes[AX_VALUE];
    for (s32 i = 0; i <= a.majordiv && i <= 32767; ++i) {
        grstyle st{};
        axislabl(g, &a, s16(i), &st, t);
        w = std::max<s32>(w, DQryTextLength(t));
    }
    return w;
}

marker markerof(const seri &s, s32 index, bool automatic) {
    marker m = s.mark;
    if (automatic && !drpattern(m.color)) m.color = drsetpattern(m.color, u8(index % 15 + 1));
    return m;
}

// A key or level swatch: the series' fill, framed by its outline pen.
void swatch(const seri &s, const rctg &r) {
    SSetBrush(s.fill.color, s.fill.back);
    DFillRectangle(r);
    if (drpattern(s.outline.color)) {
        SSetPen(s.outline.color, s.outline.back, s.outline.width);
        DFrameRectangle(r);
    }
}

void drawmarker(const marker &m, coor at) {
    symbrec r{m.color, s16(m.width), s16(m.size)};
    symbol(&r, at);
}

} // namespace

u16 seritext(graf *g, legd *l, s16 i, lstr out, grstyle *style, u16 setfont) {
    out[0] = 0;
    *style = g->labelstyle;
    if (levels(l->keykind)) {
        axislabl(g, &g->axes[AX_VALUE], i, style, out);
        *style = g->labelstyle;
        ++lcnt;
        sptr = g->series && i >= 0 && i < g->seriescap ? &g->series[i] : nullptr;
        if (setfont) SSetFont(&style->font);
        return 1;
    }
    if (!g->series || i < 0 || i >= g->seriescap) return 0;
    blk cell;
    if (!seriesref(g, i, &cell) || !graftext(&cell, 0, out, style)) {
        *style = g->labelstyle;
        double v = double(i) + 1;
        out[0] = 0;
        nformat(&v, out, fmt_make(FK_FIXED, 0), nullptr);
    }
    if (g->series[i].state != 2) return 0;
    ++lcnt;
    sptr = &g->series[i];
    if (setfont) SSetFont(&style->font);
    return 1;
}

void contscal(graf *g, axis *a, coor tl, coor br) {
    if (a->manual) {
        autoscal(g, a);
        return;
    }
    if (g->graftype != GT_CONTOUR && a->display >= 2) return;
    if (a->scale != SCALE_LOG) {
        s32 fs = fontpoints(g), n;
        s32 w = std::abs(s32(coor_h(br)) - coor_h(tl)), h = std::abs(s32(coor_v(br)) - coor_v(tl));
        n = vertical(g->legend) ? h / (fs * 40) : w / (fs * 80);
        a->majordiv = s16(std::clamp<s32>(n, 1, 256));
    }
    a->labelformat = g->labelstyle.fmt;
    a->labelcustom = g->labelstyle.fmttext;
    a->labelfont = g->labelstyle.font;
    autoscal(g, a);
}

void legdlayo(graf *g) {
    legd &l = g->legend;
    l.keykind = keykind(g);
    if (g->manual) grafsinit(g);
    if (!l.keykind || l.position > 3 || (!g->manual && g->toosmall)) return;
    rctg area = g->manual ? l.r : g->plotrect;
    s32 it = 0, il = 0, ib = 0, ir = 0;  // insets: lower, left, upper, right edge
    s32 m = g->margin;
    if (textframed(&l.frame)) {
        rctg t{};
        DQryBorderTotal(&l.frame, &t);
        it = t.top + m, il = t.left + m, ib = t.bottom + m, ir = t.right + m;
        area = rctg{sat(area.top + it), sat(area.left + il), sat(area.bottom - ib), sat(area.right - ir)};
    }
    rctg &plot = g->plotrect;
    bool automatic = !g->manual;
    l.levelscale = 0;
    if (l.keykind == LEGEND_LEVELS1) {
        contscal(g, &g->axes[AX_VALUE], mkcoor(area.left, area.bottom), mkcoor(area.right, area.top));
        s32 fs = fontpoints(g), kw = fs * 20, h = kw / 2, tw = levelwidth(g);
        if (vertical(l)) {
            area.top = sat(area.top + h), area.bottom = sat(area.bottom - h);
            it += h, ib += h;
            if (automatic && l.position == 0) {
                area.right = sat(area.left + kw + h + tw);
                plot.left = sat(area.right + ir + m);
            } else if (automatic) {
                area.left = sat(area.right - kw - h - tw);
                plot.right = sat(area.left - il - m);
            } else {
                kw = s32(area.right) - area.left - h - tw;
            }
        } else {
            s32 need;
            if (s32(area.right) - area.left < s32(g->axes[AX_VALUE].majordiv) * (tw + kw)) {
                l.levelscale = 1;
                area.left = sat(area.left + 10 * fs), area.right = sat(area.right - 10 * fs);
                need = tw;
            } else {
                area.left = sat(area.left + tw / 2), area.right = sat(area.right - tw / 2);
                il += tw / 2, ir += tw / 2;
                need = kw;
            }
            if (automatic && l.position == 2) {
                area.bottom = sat(area.top + kw + h + need);
                plot.top = sat(area.bottom + ib + m);
            } else if (automatic) {
                area.top = sat(area.bottom - kw - h - need);
                plot.bottom = sat(area.top - it - m);
            } else {
                kw = s32(area.bottom) - area.top - h - need;
            }
        }
        l.keywidth = u16(std::max<s32>(kw, 0));
        l.keyheight = u16(fs * 20);
        l.textwidth = u16(tw);
    } else {
        if (l.keykind == LEGEND_LEVELS2)
            contscal(g, &g->axes[AX_VALUE], mkcoor(area.left, area.bottom), mkcoor(area.right, area.top));
        if (g->manual) grafpars(g);
        s32 n = entrycount(g), big = 0, tw = 0;
        std::vector<s32> widths;
        uchar t[LSTR_BUF];
        lcnt = 0;
        for (s32 i = 0; i < n; ++i) {
            grstyle st{};
            if (!seritext(g, &l, s16(i), t, &st, 1)) continue;
            big = std::max<s32>(big, st.font.size);
            widths.push_back(DQryTextLength(t));
            tw = std::max(tw, widths.back());
        }
        s32 count = s32(widths.size());
        l.entries = u16(count);
        if (!count) {
            l.rows = l.columns = 0;
            l.r = l.inner = rctg{};
            return;
        }
        s32 k = big * 20, h = k / 2, rows = 1, cols = 1;
        if (vertical(l)) {
            s32 H = s32(area.bottom) - area.top;
            for (;;) {
                rows = (count - 1) / cols + 1;
                if (rows <= 1 || (H - k * rows) / (rows - 1) >= h || cols >= count) break;
                ++cols;
            }
            s32 gap = rows > 1 ? (H - k * rows) / (rows - 1) : 0;
            if (rows == 1 || (automatic && rows < 4 && gap > k)) {
                s32 s = ((H - 2 * k * rows) + k) / 2;
                area.top = sat(area.top + s), area.bottom = sat(area.bottom - s);
            }
            s32 colw = k + h + tw + k;
            if (automatic && l.position == 0) {
                area.right = sat(area.left + cols * colw - k);
                plot.left = sat(area.right + ir + m);
            } else if (automatic) {
                area.left = sat(area.right - (cols * colw - k));
                plot.right = sat(area.left - il - m);
            }
        } else {
            s32 W = s32(area.right) - area.left;
            for (;;) {
                cols = (count - 1) / rows + 1;
                if (cols <= 1 || (W - (tw + k + h) * cols) / (cols - 1) >= k || rows >= count) break;
                ++rows;
            }
            if (automatic && cols < 4) {
                s32 s = ((W - cols * (k + h + tw + k)) + k) / 2;
                area.left = sat(area.left + s), area.right = sat(area.right - s);
            }
            s32 depth = (k + h) * (rows - 1) + k;
            if (automatic && l.position == 2) {
                area.bottom = sat(area.top + depth);
                plot.top = sat(area.bottom + ib + m);
            } else if (automatic) {
                area.top = sat(area.bottom - depth);
                plot.bottom = sat(area.top - it - m);
            }
        }
        l.rows = u16(rows);
        l.columns = u16(cols);
        l.keyheight = l.keywidth = u16(k);
        l.textwidth = u16(tw);
        if (cols == 1) {
            l.colstep = u16(sat((s32(area.left) + area.right) / 2 - (k + h + tw) / 2));
        } else {
            s32 last = 0;
            for (s32 e = rows * (cols - 1); e < count; ++e) last = std::max(last, widths[size_t(e)]);
            l.colstep = u16(sat((s32(area.right) - area.left - k - h - last) / (cols - 1)));
        }
        l.rowstep = u16(rows == 1 ? sat((s32(area.top) + area.bottom) / 2) : sat((s32(area.bottom) - area.top - k) / (rows - 1)));
    }
    l.inner = area;
    l.r = rctg{sat(area.top - it), sat(area.left - il), sat(area.bottom + ib), sat(area.right + ir)};
}

void legdrend(graf *g) {
    legd &l = g->legend;
    if (!l.keykind || l.position > 3 || g->error || (!g->manual && g->toosmall)) return;
    DGroupOpen();
    if (textframed(&l.frame)) DPaintBorder(&l.frame, l.r);
    const rctg &in = l.inner;
    uchar t[LSTR_BUF];
    if (l.keykind == LEGEND_LEVELS1) {
        axis &a = g->axes[AX_VALUE];
        s32 major = std::max<s32>(a.majordiv, 1), fs = fontpoints(g), kw = l.keywidth;
        if (!seriesall(g, sat(major + 1))) {
            DGroupClose();
            return;
        }
        SSetFont(&g->labelstyle.font);
        for (s32 j = 0; j <= major; ++j) {
            grstyle st{};
            axislabl(g, &a, s16(j), &st, t);
            bool last = j == major;
            if (vertical(l)) {
                s32 y = in.top + j * (s32(in.bottom) - in.top) / major;
                SJustifyText(mkcoor(sat(in.left + kw + 10 * fs), sat(y)), t, 4);
                if (last) break;
                s32 y2 = in.top + (j + 1) * (s32(in.bottom) - in.top) / major;
                swatch(g->series[j], rctg{sat(y), in.left, sat(y2), sat(in.left + kw)});
            } else {
                s32 x = in.left + j * (s32(in.right) - in.left) / major;
                coor at = mkcoor(sat(x), sat(in.bottom - kw - 10 * fs));
                if (l.levelscale)
                    SRotateText(at, t, 6, 90, 0);
                else
                    SJustifyText(at, t, 9);
                if (last) break;
                s32 x2 = in.left + (j + 1) * (s32(in.right) - in.left) / major;
                swatch(g->series[j], rctg{sat(in.bottom - kw), sat(x), in.bottom, sat(x2)});
            }
        }
        DGroupClose();
        return;
    }
    if (l.keykind == LEGEND_LEVELS2 && !seriesall(g, sat(entrycount(g)))) {
        DGroupClose();
        return;
    }
    s32 n = entrycount(g), rows = std::max<s32>(l.rows, 1), k = l.keyheight, kw = l.keywidth;
    lcnt = 0;
    for (s32 i = 0; i < n; ++i) {
        grstyle st{};
        if (!seritext(g, &l, s16(i), t, &st, 1) || !sptr) continue;
        s32 e = lcnt - 1, c = e / rows, r = e % rows;
        s32 x = l.columns <= 1 ? s16(l.colstep) : in.left + c * s32(s16(l.colstep));
        s32 y = l.rows <= 1 ? s16(l.rowstep) : in.bottom - r * s32(s16(l.rowstep)) - k / 2;
        const seri &s = *sptr;
        bool linekey = l.keykind == 1 || l.keykind == LEGEND_LEVELS2 || (l.keykind == 3 && s.kind == 1);
        coor centre = mkcoor(sat(x + kw / 2), sat(y));
        if (linekey) {
            s32 half = s.line.width / 2;
            SSetPen(s.line.color, s.line.back, s.line.width);
            SMoveTo(mkcoor(sat(x + half), sat(y)));
            SLineTo(mkcoor(sat(x + kw - half), sat(y)));
            if (drpattern(s.mark.color) && g->graftype != GT_HIGHLOW) drawmarker(s.mark, centre);
        } else if (l.keykind == 4) {
            drawmarker(markerof(s, i, true), centre);
        } else {
            swatch(s, rctg{sat(y - k / 2), sat(x), sat(y - k / 2 + k), sat(x + k)});
        }
        SSetFont(&st.font);
        SJustifyText(mkcoor(sat(x + kw + k / 2), sat(y)), t, 4);
    }
    DGroupClose();
}

// The entry under a point of the legend (0 when none): picking's share.
s32 legendentry(graf *g, coor p) {
    legd &l = g->legend;
    if (!l.entries || !l.rows || !l.columns) return 0;
    const rctg &in = l.inner;
    s32 h = coor_h(p), v = coor_v(p);
    s32 cs = s16(l.colstep), rs = s16(l.rowstep);
    if ((l.columns > 1 && cs <= 0) || (l.rows > 1 && rs <= 0)) return 0;
    s32 col = l.columns > 1 ? (h - in.left) / cs : 0;
    s32 row = l.rows > 1 ? (s32(in.bottom) - v) / rs : 0;
    if (col < 0 || row < 0 || col >= l.columns || row >= l.rows) return 0;
    s32 e = col * l.rows + row;
    if (e >= l.entries) return 0;
    s32 left = l.columns > 1 ? in.left + col * cs : cs;
    s32 right = left + l.keywidth + l.keyheight / 2 + l.textwidth;
    s32 top = l.rows > 1 ? s32(in.bottom) - row * rs : rs + l.keyheight / 2;
    s32 bottom = top - l.keyheight;
    if (h < left || h > right || v > top || v < bottom) return 0;
    // the series of entry e, counting listed ones only
    s32 n = entrycount(g);
    uchar t[LSTR_BUF];
    lcnt = 0;
    for (s32 i = 0; i < n; ++i) {
        grstyle st{};
        if (seritext(g, &l, s16(i), t, &st, 0) && lcnt - 1 == e) return i + 1;
    }
    return 0;
}

// The key centre of a series' entry (1-based index); 0 when not listed.
u16 legendkey(graf *g, s16 index, coor *out) {
    legd &l = g->legend;
    s32 n = entrycount(g), rows = std::max<s32>(l.rows, 1);
    uchar t[LSTR_BUF];
    lcnt = 0;
    for (s32 i = 0; i < n && i < index; ++i) {
        grstyle st{};
        bool listed = seritext(g, &l, s16(i), t, &st, 0);
        if (i != index - 1) continue;
        if (!listed) return 0;
        s32 e = lcnt - 1, c = e / rows, r = e % rows;
        const rctg &in = l.inner;
        s32 x = l.columns <= 1 ? s16(l.colstep) : in.left + c * s32(s16(l.colstep));
        s32 y = l.rows <= 1 ? s16(l.rowstep) : in.bottom - r * s32(s16(l.rowstep)) - l.keyheight / 2;
        *out = mkcoor(sat(x + l.keywidth / 2), sat(y));
        return 1;
    }
    return 0;
}
