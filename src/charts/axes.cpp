// Two-dimensional axes: room for titles and labels, scaling to the room,
// ticks, grid lines, labels, zero lines; value labels on data points.
#include <algorithm>
#include <cmath>

#include "charts/charts.h"
#include "charts/scale.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "shell/event.h"

namespace {

// Lays out and draws the axes of a flat chart and the value labels on its points. axeslayo takes
// room for titles and labels off the plot, scales the axes to what is left and so fixes datarect.
// axesrend draws ticks, grid lines and labels and clips to datarect; axesbord lifts that clip and
// adds edges and zero lines. The kept limits, span, tick values and graf_trn0 are shared globals,
// so one axis is handled at a time, from division 0 upwards. Value labels are measured and boxed
// in device pixels.
s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

// Positions name the edges of the data rectangle: 0 left, 1 right, 2 top, 3 bottom.
bool horizontal(const axis &a) { return a.position == 2 || a.position == 3; }
// Roles 0 (series) and 1 (categories) number their entries instead of showing values, unless the
// axis is scaled by hand.
bool countaxis(const axis &a) { return a.role <= 1 && !a.manual; }
// Never below 1, because axislayo divides the axis length by multiples of it.
s16 height1(const axis &a) { return s16(std::max<s32>(a.labelheight, 1)); }

// Minimum and maximum of each axis as the type layout left them.
double keptmin[4], keptmax[4];

// One axis drawing pass.
double tickvalue, tickstep, span;
// Tick ends as distances outward from the edge, negative meaning inside the data rectangle.
// hashlayo sets them at division 0 and the later divisions reuse them.
s16 majfrom, majto, minfrom, minto;

// Changes the format in place, so an axis passed through here keeps the new low bits; formats of
// other kinds are left alone.
void general10(u16 *fmt) {
    if (fmt_kind(*fmt) == FK_GENERAL) *fmt = u16(((*fmt & ~0x800F) | 10));
}

void formatvalue(double v, u16 fmt, clstr custom, lstr out) {
    out[0] = 0;
    nformat(&v, out, fmt, custom);
}

// The point at offset 'out' outside the data rectangle's edge of the
// axis, at 'along' along it.
coor edgepoint(const graf *g, const axis &a, s32 along, s32 out) {
    // Positive 'out' leads away from the data on every side: with the left edge at 100, out 5
    // gives 95, while a right edge at 500 gives 505.
    const rctg &d = g->datarect;
    switch (a.position) {
    case 0: return mkcoor(sat(s32(d.left) - out), sat(along));
    case 1: return mkcoor(sat(s32(d.right) + out), sat(along));
    case 3: return mkcoor(sat(along), sat(s32(d.bottom) + out));
    default: return mkcoor(sat(along), sat(s32(d.top) - out));
    }
}

void line(coor a, coor b) {
    SMoveTo(a);
    SLineTo(b);
}

// A line across the data rectangle at coordinate c along the axis.
void across(const graf *g, const axis &a, s16 c) {
    const rctg &d = g->datarect;
    if (horizontal(a))
        line(mkcoor(c, d.top), mkcoor(c, d.bottom));
    else
        line(mkcoor(d.left, c), mkcoor(d.right, c));
}

void usepen(const pen &p) { SSetPen(p.color, p.back, p.width); }

// The axis's edge of the data rectangle.
void edge(const graf *g, s16 position, coor *a, coor *b) {
    const rctg &d = g->datarect;
    switch (position) {
    case 0: *a = mkcoor(d.left, d.top), *b = mkcoor(d.left, d.bottom); break;
    case 1: *a = mkcoor(d.right, d.top), *b = mkcoor(d.right, d.bottom); break;
    case 3: *a = mkcoor(d.left, d.bottom), *b = mkcoor(d.right, d.bottom); break;
    default: *a = mkcoor(d.left, d.top), *b = mkcoor(d.right, d.top); break;
    }
}

} // namespace

// ---- Layout ----------------------------------------------------------------------------

double axisposi(axis *a, s16 i) {
    // A counting axis returns the index itself and leaves span untouched.
    if (countaxis(*a)) return i;
    if (a->scale == SCALE_LOG) {
        // span is loaded only at division 0 and read by all later ones, so each axis has to be
        // asked for 0 first. On a log axis it is a ratio: from 1 to 1000 in 3 divisions, division
        // 1 is 1 * 1000^(1/3) = 10. On a linear one it is a difference: from 0 to 50 in 5
        // divisions, division 2 is 2 * 50 / 5 = 20.
        if (i == 0) span = a->maximum / a->minimum;
        double e = a->majordiv ? double(i) / a->majordiv : 0, r;
        zorpow(&span, &e, &r);
        return a->minimum * r;
    }
    if (i == 0) span = a->maximum - a->minimum;
    return a->minimum + (a->majordiv ? i * span / a->majordiv : 0);
}

// Writes the text of division i and reports its style, but does not select the font; callers do
// that before measuring or drawing.
void axislabl(graf *g, axis *a, s16 i, grstyle *style, lstr out) {
    out[0] = 0;
    *style = g->labelstyle;
    if (countaxis(*a)) {
        s32 num = i;
        bool found = false;
        if (a->role == 0) {
            // Series run against the direction of the divisions. Four series give majordiv 4 when
            // use is 2 and 3 otherwise; in both cases division 0 shows series 3 and division 3
            // shows series 0.
            num = s32(a->majordiv) - i - (a->use == 2 ? 1 : 0);
            s16 t = g->graftype;
            if (t >= GT_WIREFRAME && t <= GT_SURFACE) {
                blk cell{BLK_NONE, 0, 0, 0};
                if (g->seriesnames.r1 == -3 && g->rowlabels.r1 >= 0) {
                    cell = g->rowlabels;
                    found = graftext(&cell, sat(num), out, style);
                } else if (g->seriesnames.r1 >= 0) {
                    cell = g->seriesnames;
                    found = graftext(&cell, sat(num), out, style);
                }
            } else {
                found = seritext(g, &g->legend, sat(num), out, style, 0) && out[0];
                // The failed lookup may already have written to the style, so the chart's label
                // style is put back.
                if (!found) *style = g->labelstyle;
            }
        } else {
            found = graftext(&g->catlabels, i, out, style);
        }
        if (!found) {
            *style = g->labelstyle;
            // Entries without a text are numbered from 1, so entry 0 reads "1".
            double v = double(num) + 1;
            formatvalue(v, fmt_make(FK_FIXED, 0), nullptr, out);
        }
        return;
    }
    style->font = a->labelfont;
    if (a->scale == SCALE_PERCENT) {
        double v = a->majordiv ? double(i) / a->majordiv : 0;
        formatvalue(v, 48, nullptr, out);
        return;
    }
    general10(&a->labelformat);
    formatvalue(axisposi(a, i), a->labelformat, a->labelcustom, out);
}

u16 axislsiz(graf *g, axis *a) {
    // With use 2 the labels belong to the bands between divisions, so there is one fewer than
    // there are division marks.
    s32 longest = 0, last = a->use == 2 ? a->majordiv - 1 : a->majordiv;
    // Asking axislabl for division 0 can reload span; a caller in the middle of stepping along an
    // axis needs its own value back.
    double keep = span;
    uchar t[LSTR_BUF];
    for (s32 i = 0; i <= last && i <= 32767; ++i) {
        grstyle st{};
        axislabl(g, a, s16(i), &st, t);
        // Entries of a counting axis may each have their own font. Other axes are measured in the
        // font already selected, which axisfrmt sets beforehand.
        if (countaxis(*a)) SSetFont(&st.font);
        longest = std::max<s32>(longest, DQryTextLength(t));
    }
    span = keep;
    if (!countaxis(*a)) SSetFont(&a->labelfont);
    return u16(longest);
}

s16 axisloff(axis *a) {
    s32 h = height1(*a) >> 1;
    if (a->use == 2 && !a->manual) return sat(h);
    // Only the part of a tick outside the edge pushes labels away. With label height 200 and tick
    // length 100, style 2 gives 100 + 50 = 150 and style 3 gives 100 + 100 = 200; inside ticks add
    // nothing.
    if (a->tickstyle == 2 || a->tickstyle == 3) h += s32(a->tickstyle - 1) * (a->ticklength >> 1);
    return sat(h);
}

void axisfrmt(graf *g, s16 i) {
    axis &a = g->axes[i];
    if (!a.use || (a.role != 2 && !a.manual)) return;
    a.labelfont = g->labelstyle.font;
    a.labelformat = g->labelstyle.fmt;
    a.labelcustom = g->labelstyle.fmttext;
    // The first series plotted on this axis lends the format and font of its first cell. Without
    // one, the chart's label style set above stays.
    if (a.role == 2 || i >= AX_VALUE) {
        s16 t = g->graftype;
        const blk *cell = nullptr;
        s32 n = g->series ? std::min<s32>(g->nseries, g->seriescap) : 0;
        bool xy = t == GT_XYLINE || t == GT_XYSCATTER;
        for (s32 k = 0; k < n && !cell; ++k) {
            const seri &s = g->series[k];
            if (t >= 0 && t <= 4) {
                bool second = s.valueaxis == 2;
                if ((i == AX_VALUE && !second) || (i == AX_VALUE2 && second)) cell = &s.range1;
            } else if (xy) {
                // In XY charts range1 serves the axes up to AX_SERIES and range2 the value axes.
                // Here a valueaxis other than 1 means the second axis, whereas types 0 to 4 send
                // only 2 there.
                if (i <= AX_SERIES)
                    cell = &s.range1;
                else if ((i == AX_VALUE && s.valueaxis == 1) || (i == AX_VALUE2 && s.valueaxis != 1))
                    cell = &s.range2;
            } else if (t == GT_POLAR) {
                cell = &s.range1;
            } else {
                break;
            }
        }
        if (cell && cell->r1 != BLK_NONE) {
            grstyle st{};
            grafstyle(cell, 0, &st);
            a.labelfont = st.font;
            a.labelformat = st.fmt;
            a.labelcustom = st.fmttext;
        }
    }
    a.labelheight = u16(a.labelfont.size * 20);
    // Leaves the label font selected, which the measuring in axislsiz relies on.
    SSetFont(&a.labelfont);
}

void axistsiz(graf *g, s16 i) {
    axis &a = g->axes[i];
    a.labelheight = u16(std::max<s16>(g->labelheight, 0));
    if (!countaxis(a)) {
        axisfrmt(g, i);
        return;
    }
    // The count of labels: both ends are labelled when use is 1, otherwise there is one per
    // division. The largest entry font then decides the height, and the chart's label height stays
    // if none is found.
    s32 n = a.use == 1 ? s32(a.majordiv) + 1 : a.majordiv, big = 0;
    n = std::min<s32>(n, 32767);
    if (a.role == 0 && g->seriesnames.r1 != BLK_NONE) {
        for (s32 j = 0; j < n; ++j) {
            blk c;
            if (seriesref(g, s16(j), &c)) big = std::max<s32>(big, fontsize(g, &c, 0));
        }
    } else if (g->catlabels.r1 != BLK_NONE) {
        for (s32 j = 0; j < n; ++j) big = std::max<s32>(big, fontsize(g, &g->catlabels, s16(j)));
    }
    if (big > 0) a.labelheight = u16(big);
}

s16 axislayo(graf *g, s16 i) {
    axis &a = g->axes[i];
    // Turned labels are a result of layout, not a setting, so an earlier decision is dropped and
    // made again for the present size.
    if (a.display == 3) a.display = 2;
    axistsiz(g, i);
    s32 h = height1(a);
    const rctg &d = g->datarect;
    s32 L = horizontal(a) ? s32(d.right) - d.left : s32(d.bottom) - d.top;
    u16 before = g->error;
    if (a.manual) {
        autoscal(g, &a);
    } else if (a.role == 2) {
        if (a.scale == SCALE_LOG) {
            autoscal(g, &a);
        } else if (horizontal(a)) {
            // Tries the densest division first and thins it until every label fits with one label
            // height of gap. With L 4000, h 200 and labels 700 long, 5 * 900 = 4500 is too much,
            // and 4 * 900 = 3600 fits.
            for (s32 n = L / (4 * h); n >= 1; --n) {
                // autoscal may have moved the limits on the previous try, so each try starts again
                // from those axeslayo kept.
                a.minimum = keptmin[i];
                a.maximum = keptmax[i];
                a.majordiv = sat(n);
                g->error = before;
                autoscal(g, &a);
                if (g->error != before) break;
                tranload(g, &a, &graf_trn0, 1);
                if (s32(a.majordiv) * (axislsiz(g, &a) + h) <= L) break;
            }
        } else {
            // Upright axes stack their labels, so two label heights per division are enough: L
            // 4000 with h 200 asks for 10.
            a.majordiv = sat(L / (2 * h));
            autoscal(g, &a);
        }
    }
    // A scaling error or hidden labels ask for no room; the scaling above has still been attempted
    // for the hidden case.
    if (g->error != before) return 0;
    if (a.display < 2) return 0;
    tranload(g, &a, &graf_trn0, 1);
    s32 longest = axislsiz(g, &a);
    if (horizontal(a)) {
        // Labels too wide to stand side by side are turned, and the room needed below or above the
        // axis becomes their length instead of their height.
        if (s32(a.majordiv) * (longest + h) > L) {
            a.display = 3;
            return sat(axisloff(&a) + longest);
        }
        return sat(axisloff(&a) + h);
    }
    return sat(axisloff(&a) + longest);
}

u16 axistitle(graf *g, s16 i, rctg *out) {
    axis &a = g->axes[i];
    gsize sz{};
    if (!a.use || !a.display || !textsize(&a.title, &sz)) return 0;
    // high-low titles go along the sub-plot's cell
    const rctg &d = g->datarect, &in = g->graftype == GT_HIGHLOW ? subp_pwnd : g->innerplot;
    rctg r{};
    if (horizontal(a)) {
        // Centred on the data rectangle, not on the plot: edges 100 and 500 with a width of 200
        // give 200 to 400. The other direction is pinned to the outer edge.
        r.left = s16((s32(d.left) + d.right - sz.width) / 2);
        r.right = sat(s32(r.left) + sz.width);
        if (a.position == 2) {
            r.top = in.top;
            r.bottom = sat(s32(in.top) + sz.height);
        } else {
            r.bottom = in.bottom;
            r.top = sat(s32(in.bottom) - sz.height);
        }
    } else {
        r.top = s16((s32(d.top) + d.bottom - sz.height) / 2);
        r.bottom = sat(s32(r.top) + sz.height);
        if (a.position == 0) {
            r.left = in.left;
            r.right = sat(s32(in.left) + sz.width);
        } else {
            r.right = in.right;
            r.left = sat(s32(in.right) - sz.width);
        }
    }
    *out = r;
    return 1;
}

void axeslayo(graf *g) {
    s16 type = g->graftype;
    if (type != GT_HIGHLOW) {
        g->innerplot = g->plotrect;
        if (!g->toosmall && textframed(&g->plot)) {
            g->innerplot = plotinset(g);
            g->toosmall = grafsmall(g->innerplot);
        }
    }
    if (!g->toosmall) {
        rctg R = g->innerplot;
        for (s16 i = 0; i < 4; ++i) {
            axis &a = g->axes[i];
            if (!a.use) continue;
            if (a.role == 2) {
                // Value labels sit on the division marks, never in the bands between them.
                a.use = 1;
            } else if (!a.manual) {
                s32 n;
                if (type == GT_CONTOUR)
                    n = a.role == 0 ? s32(g->data.r2) - g->data.r1 : s32(g->data.c2) - g->data.c1;
                else
                    n = (a.role == 0 ? g->nseries : g->npoints) - (a.use != 2 ? 1 : 0);
                // Five points need 4 intervals when they lie on the marks, but 5 when each has a
                // band of its own (use 2).
                a.majordiv = sat(n);
                a.minordiv = 1;
            }
            gsize sz{};
            if (a.display && textsize(&a.title, &sz)) {
                s32 m = g->margin;
                switch (a.position) {
                case 0: R.left = sat(R.left + sz.width + m); break;
                case 1: R.right = sat(R.right - sz.width - m); break;
                case 3: R.bottom = sat(R.bottom - sz.height - m); break;
                default: R.top = sat(R.top + sz.height + m); break;
                }
            }
        }
        rctg &d = g->datarect;
        d = R;
        for (s16 i = 0; i < 4; ++i) {
            axis &a = g->axes[i];
            if (!a.use) continue;
            // Scaling can change the limits. These copies let axislayo retry and let a layout that
            // proves too small put them back.
            keptmin[i] = a.minimum;
            keptmax[i] = a.maximum;
            axistsiz(g, i);
            if (a.display > 1 && horizontal(a)) {
                // A provisional allowance of one label line, so that the upright axes are scaled
                // to about the right height. It is withdrawn once they are done, and the level
                // axes then claim their real room.
                s32 take = s32(height1(a)) + axisloff(&a);
                if (a.position == 2)
                    d.top = sat(d.top + take);
                else
                    d.bottom = sat(d.bottom - take);
            }
        }
        auto vertical = [&]() {
            for (s16 i = 0; i < 4; ++i) {
                axis &a = g->axes[i];
                if (!a.use || horizontal(a)) continue;
                s32 room = axislayo(g, i);
                if (a.position == 0)
                    d.left = sat(d.left + room);
                else
                    d.right = sat(d.right - room);
            }
        };
        vertical();
        d.top = R.top;
        d.bottom = R.bottom;
        bool turned = false;
        for (s16 i = 0; i < 4; ++i) {
            axis &a = g->axes[i];
            if (!a.use || !horizontal(a)) continue;
            s32 room = axislayo(g, i);
            if (a.position == 2)
                d.top = sat(d.top + room);
            else
                d.bottom = sat(d.bottom - room);
            turned = turned || a.display == 3;
        }
        // Turned labels took more height than allowed for, so the upright axes are laid out again.
        // The sides go back to R first, or their room would be taken off twice.
        if (turned) {
            d.left = R.left;
            d.right = R.right;
            vertical();
        }
        // labels sticking out at the ends
        const rctg &in = g->innerplot;
        for (s16 i = 0; i < 4; ++i) {
            axis &a = g->axes[i];
            // Only labels on the end marks can stick out; with use 2 they sit inside the bands.
            if (a.use != 1 || a.display < 2) continue;
            s32 half = height1(a) / 2;
            if (horizontal(a) && a.display == 2) {
                uchar t[LSTR_BUF];
                grstyle st{};
                tranload(g, &a, &graf_trn0, 1);
                axislabl(g, &a, 0, &st, t);
                SSetFont(&st.font);
                s32 first = DQryTextLength(t) / 2;
                axislabl(g, &a, a.majordiv, &st, t);
                SSetFont(&st.font);
                s32 last = DQryTextLength(t) / 2;
                s32 roomleft = s32(d.left) - in.left, roomright = s32(in.right) - d.right;
                // Half of an end label hangs past the edge: 60 against 40 free moves the edge in
                // by 20.
                if (first > roomleft) d.left = sat(d.left + first - roomleft);
                if (last > roomright) d.right = sat(d.right - (last - roomright));
            } else if (horizontal(a)) {
                if (s32(d.left) - in.left < half) d.left = sat(in.left + half);
                if (s32(in.right) - d.right < half) d.right = sat(in.right - half);
            } else {
                if (s32(d.top) - in.top < half) d.top = sat(in.top + half);
                if (s32(in.bottom) - d.bottom < half) d.bottom = sat(in.bottom - half);
            }
        }
        if (grafsmall(d)) {
            // No axis will be drawn, so the limits return to what they were before scaling.
            g->toosmall = 1;
            for (s16 i = 0; i < 4; ++i)
                if (g->axes[i].use) {
                    g->axes[i].minimum = keptmin[i];
                    g->axes[i].maximum = keptmax[i];
                }
        }
    }
    if (g->toosmall) {
        if (!g->manual) g->plotrect = g->chartrect;
        g->innerplot = g->datarect = g->plotrect;
    }
}

// ---- Drawing ---------------------------------------------------------------------------

void hashlayo(graf *, axis *a) {
    s16 t = s16(a->ticklength);
    s16 t2 = s16(t / 2), t4 = s16(t2 / 2);
    // For tick length 100, style 1 runs from -100 to 0 (inside), style 2 from -50 to 50 (across
    // the edge) and style 3 from 0 to 100 (outside). Minor ticks are half as long.
    switch (a->tickstyle) {
    case 1: majfrom = s16(-t), majto = 0, minfrom = s16(-t2), minto = 0; break;
    case 2: majfrom = s16(-t2), majto = t2, minfrom = s16(-t4), minto = t4; break;
    case 3: majfrom = 0, majto = t, minfrom = 0, minto = t2; break;
    default: majfrom = majto = minfrom = minto = 0; break;
    }
}

void hashrend(graf *g, axis *a, s16 i) {
    if (i == 0) {
        hashlayo(g, a);
        tickvalue = axisposi(a, 0);
        tickstep = a->majordiv >= 1 ? axisposi(a, 1) - tickvalue : 0;
    } else {
        // Builds on the value left by the previous call, so divisions must be drawn in order
        // without gaps.
        tickvalue += tickstep;
        if (i < a->majordiv) {
            double at = tickvalue;
            // The step is worked out anew each time because log steps grow: 1 to 10 is 9, 10 to
            // 100 is 90. Measuring from the running value also keeps rounding from piling up.
            tickstep = axisposi(a, s16(i + 1)) - at;
        }
    }
    bool ticks = a->tickstyle && drpattern(a->axispen.color);
    if (a->minordiv >= 2 && i < a->majordiv) {
        for (s32 j = 1; j < a->minordiv; ++j) {
            // Minor marks split the step evenly even on a log axis: from 10 to 100 with minordiv 9
            // they fall on 20, 30 and so on to 90.
            s16 c = tranaxs0(tickvalue + j * tickstep / a->minordiv);
            if (drpattern(a->minorpen.color)) {
                usepen(a->minorpen);
                across(g, *a, c);
            }
            if (ticks) {
                usepen(a->axispen);
                line(edgepoint(g, *a, c, minfrom), edgepoint(g, *a, c, minto));
            }
        }
    }
    s16 c = tranaxs0(tickvalue);
    // The end divisions lie on the edges of the data rectangle, which axesbord draws, so grid
    // lines there are left out except in high-low charts.
    bool inner = i > 0 && i < a->majordiv;
    if ((g->graftype == GT_HIGHLOW || inner) && drpattern(a->majorpen.color)) {
        usepen(a->majorpen);
        across(g, *a, c);
    }
    if (ticks) {
        usepen(a->axispen);
        line(edgepoint(g, *a, c, majfrom), edgepoint(g, *a, c, majto));
    }
}

void axisrend(graf *g, s16 i) {
    axis &a = g->axes[i];
    tranload(g, &a, &graf_trn0, 1);
    s32 off = axisloff(&a);
    bool turned = a.display == 3;
    u16 flags;
    switch (a.position) {
    case 0: flags = 6; break;
    case 1: flags = 4; break;
    case 3: flags = turned ? 4 : 1; break;
    default: flags = turned ? 6 : 9; break;
    }
    if (!countaxis(a)) SSetFont(&a.labelfont);
    uchar t[LSTR_BUF];
    for (s32 k = 0; k <= a.majordiv && k <= 32767; ++k) {
        // A label per row or column of a large block: each turned one
        // is a round trip to the server.
        if (WNAbort()) break;
        hashrend(g, &a, s16(k));
        // The closing mark still gets its tick, but no band follows it to be labelled.
        if (a.use == 2 && k == a.majordiv) break;
        double at = tickvalue;
        if (graf_trn0.kind == 1) {
            // Moves the label to the middle of its band: band 2 is labelled at 2.5.
            if (a.use == 2) at += 0.5;
            double keep = span;
            grstyle st{};
            axislabl(g, &a, s16(k), &st, t);
            span = keep;
            SSetFont(&st.font);
        } else {
            general10(&a.labelformat);
            formatvalue(tickvalue, a.labelformat, a.labelcustom, t);
        }
        coor p = edgepoint(g, a, tranaxs0(at), off);
        if (turned)
            SRotateText(p, t, flags, 90, 0);
        else
            SJustifyText(p, t, flags);
    }
}

void axesrend(graf *g) {
    if (!g->toosmall) {
        DGroupOpen();
        if (g->graftype != GT_CONTOUR && drpattern(g->databrush.color)) {
            SSetBrush(g->databrush.color, g->databrush.back);
            DFillRectangle(g->datarect);
        }
        for (s16 i = 0; i < 4; ++i) {
            axis &a = g->axes[i];
            if (!a.use || !a.display) continue;
            DGroupOpen();
            rctg r;
            if (axistitle(g, i, &r)) {
                a.title.r = r;
                textrend(&a.title);
            }
            if (a.display > 1) axisrend(g, i);
            DGroupClose();
        }
        DGroupClose();
    }
    // Done even when the chart is too small for axes, because axesbord restores the clip in every
    // case; the two calls must stay paired.
    SSaveClip();
    SIntClipRect(g->datarect);
}

void axesbord(graf *g) {
    SRestoreClip();
    if (g->toosmall) return;
    DGroupOpen();
    // Edges that carry a visible axis are skipped here and drawn below with the axis's own pen.
    bool shown[4] = {};
    for (const auto &a : g->axes)
        if (a.use && a.display && a.position < 4) shown[a.position] = true;
    if (drpattern(g->datapen.color)) {
        usepen(g->datapen);
        for (s16 p = 0; p < 4; ++p) {
            if (shown[p]) continue;
            coor a, b;
            edge(g, p, &a, &b);
            line(a, b);
        }
    }
    for (s16 i = 0; i < 4; ++i) {
        axis &a = g->axes[i];
        if (!a.use || !a.display) continue;
        usepen(a.axispen);
        coor p, q;
        edge(g, a.position, &p, &q);
        line(p, q);
        // A zero line is wanted only strictly inside the limits; at a limit it would fall on an
        // edge.
        if (a.minimum < 0 && a.maximum > 0 && (a.role == 2 || a.manual)) {
            s16 c = i == AX_VALUE ? tranaxs1(0) : i == AX_VALUE2 ? tranaxs2(0) : tranaxs0(0);
            across(g, a, c);
        }
    }
    DGroupClose();
}

// ---- Value labels ----------------------------------------------------------------------

void serilabl(graf *g, s16 i, double *value, double total, lstr out) {
    out[0] = 0;
    if (!g->series || i < 0 || i >= g->seriescap) return;
    // The low four bits choose the text: 1 the value, 2 its share of the total, anything else the
    // series' legend text. A total of 0 shows a share of 0 instead of dividing.
    u8 what = g->series[i].labelflags & 15;
    if (what == 1 || what == 2) {
        SSetFont(&g->labelstyle.font);
        if (what == 1) {
            general10(&g->labelstyle.fmt);
            formatvalue(*value, g->labelstyle.fmt, g->labelstyle.fmttext, out);
        } else {
            formatvalue(total != 0 ? *value / total : 0, 48, nullptr, out);
        }
        return;
    }
    seri &s = g->series[i];
    u8 keep = s.state;
    // The series is marked as listed for the lookup, even if it is not, and its state is restored
    // afterwards. With series 0 and 2 listed but not 1, series 2 is entry 1.
    s.state = 2;
    grstyle st{};
    // the entry number of a series is its index among the listed ones
    s16 entry = 0;
    for (s32 k = 0; k < i; ++k)
        if (g->series[k].state == 2) ++entry;
    seritext(g, &g->legend, entry, out, &st, 1);
    s.state = keep;
}

namespace {
// Padding of a framed value label in device pixels.
void labelpad(graf *g, s16 *h, s16 *v) {
    // Without vlpadding a fixed margin is used; otherwise the margin is the line height divided by
    // it, so larger values give narrower margins.
    if (!g->vlpadding) {
        *h = w2vwidth(20);
        *v = w2vheight(20);
        return;
    }
    s32 lh = s32(DQryLeading()) + DQryAscent() + DQryDescent();
    *h = s16(w2vwidth(sat(lh * 20)) / g->vlpadding);
    *v = s16(w2vheight(sat(lh * 20)) / g->vlpadding);
}
} // namespace

void lablsize(graf *g, gsize *out, clstr text) {
    u16 world = DQryWorldOn();
    if (world) SSetWorldOff();
    // Text is measured in device pixels, hence the world mapping is off. The height counts the
    // ascent only, as the frame in lablboxes does.
    s32 w = DQryTextLength(text), h = DQryAscent();
    if (textframed(&g->valuelabel)) {
        s16 ph, pv;
        labelpad(g, &ph, &pv);
        rctg t{};
        DQryBorderTotal(&g->valuelabel, &t);
        w += 2 * ph + t.left + t.right;
        h += 2 * pv + t.top + t.bottom;
    }
    out->width = v2wwidth(sat(w));
    out->height = v2wheight(sat(h));
    SSetWorldOn();
}

void lablboxes(graf *g, coor at, u16 flags, clstr text, rctg *frame, rctg *textbox) {
    u16 world = DQryWorldOn();
    // The point arrives in world units only while that mapping is on; with it off, it is already
    // in pixels.
    if (world) w2vcoor(&at);
    SSetWorldOff();
    s32 tw = DQryTextLength(text), asc = DQryAscent(), th = asc + DQryDescent();
    s32 x = coor_h(at), y = coor_v(at);
    if (textframed(&g->valuelabel)) {
        s16 ph, pv;
        labelpad(g, &ph, &pv);
        rctg t{};
        DQryBorderTotal(&g->valuelabel, &t);
        s32 w = tw + 2 * ph + t.left + t.right;
        s32 h = asc + 2 * pv + t.top + t.bottom;
        // Flag 2 puts the right end at the point, 1 the middle, neither the left end: for x 100
        // and width 40 the left side is 60, 80 or 100. Down the page, 8 hangs the frame below the
        // point, 4 centres it and neither stands it on top.
        s32 left = flags & 2 ? x - w : flags & 1 ? x - w / 2 : x;
        s32 top = flags & 8 ? y : flags & 4 ? y - h / 2 : y - h;
        *frame = rctg{sat(top), sat(left), sat(top + h), sat(left + w)};
        s32 tl = left + t.left + ph, tt = top + t.top + pv;
        *textbox = rctg{sat(tt), sat(tl), sat(tt + th), sat(tl + tw)};
    } else {  // where the text alone is drawn (its baseline as SJustifyText puts it)
        s32 left = flags & 2 ? x - tw : flags & 1 ? x - (tw >> 1) : x;
        // Without a frame it is the baseline that is placed, and the box is then built around it
        // from ascent to descent.
        s32 base = flags & 8 ? y + asc : flags & 4 ? y + (asc >> 1) : y;
        *textbox = rctg{sat(base - asc), sat(left), sat(base - asc + th), sat(left + tw)};
        *frame = *textbox;
    }
    if (world) SSetWorldOn();
}

u16 lablrendbox(graf *g, const rctg &frame, const rctg &textbox, clstr text, coor pick, s16 mode, s16 knob) {
    if (!textframed(&g->valuelabel)) {
        if (mode == 0) {
            u16 world = DQryWorldOn();
            SSetWorldOff();
            // Flag 8 sets the baseline one ascent below the given point, so the top left corner of
            // the box puts the text exactly where lablboxes reckoned it.
            SJustifyText(mkcoor(textbox.left, textbox.top), text, 8);
            if (world) SSetWorldOn();
        }
        return 0;
    }
    u16 world = DQryWorldOn();
    SSetWorldOff();
    u16 hit = 0;
    // Mode 0 draws, 1 tests the pick point against the frame and 2 shows or hides the corner marks
    // according to knob. Only mode 1 can return a hit, and an unframed label never does.
    if (mode == 0) {
        // the frame around the label, its fill behind the text alone
        border around = g->valuelabel, behind = g->valuelabel;
        around.fill = drsetpattern(around.fill, 0);
        behind.fillback &= 0x00FFFFFF;
        DPaintBorder(&around, frame);
        if (drpattern(behind.fill)) DPaintBorder(&behind, textbox);
        SJustifyText(mkcoor(textbox.left, textbox.top), text, 8);
    } else if (mode == 1) {
        hit = pickrctg(mkcoor(frame.left, frame.top), mkcoor(frame.right, frame.bottom), pick);
    } else if (mode == 2) {
        u16 show = u16(knob);
        slctcoor(mkcoor(frame.left, frame.top), show, 0);
        slctcoor(mkcoor(frame.right, frame.top), show, 0);
        slctcoor(mkcoor(frame.right, frame.bottom), show, 0);
        slctcoor(mkcoor(frame.left, frame.bottom), show, 0);
    }
    if (world) SSetWorldOn();
    return hit;
}

u16 lablrend(graf *g, coor at, u16 flags, clstr text, coor pick, s16 mode, s16 knob) {
    if (!textframed(&g->valuelabel)) {
        if (mode == 0) SJustifyText(at, text, flags);
        return 0;
    }
    rctg frame, textbox;
    // Must come before the world mapping is switched off, since lablboxes looks at it to decide
    // whether the point needs converting.
    lablboxes(g, at, flags, text, &frame, &textbox);
    SSetWorldOff();
    u16 hit = lablrendbox(g, frame, textbox, text, pick, mode, knob);
    SSetWorldOn();
    return hit;
}
