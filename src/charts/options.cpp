// The chart options command: option strings applied to the selected charts
// and chart parts, freezing of automatic series, and the attribute records
// of a chart part.
#include <algorithm>

#include "charts/charts.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "lib/messages.h"
#include "objects/objects.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

// Carries out chart option commands on whatever charts and chart parts are selected. grafcmd hands
// the same argument string to grafopts for each selected chart that is not locked; the first byte
// picks a group, often a second picks the option, and the rest are values read through an
// advancing cursor. checkpars turns automatic series into fixed ones before single series or
// labels are changed. These two flags tell grafcmd that series were marked for copying or
// deletion, so that it can correct the selection once all charts are done. grafgetset stands apart
// and hands out pointers to a part's attributes.
u16 addseries = 0, delseries = 0;

namespace {

enum { TXT_NOCHART = 1509, TXT_NOBLOCK = 1510 };

bool gridtype(s16 t) { return t >= GT_WIREFRAME && t <= GT_SURFACE; }

mkblk *selection() { return psswin ? &psswin->sel : nullptr; }

// The first selected cell block; 1510 when there is none.
bool firstblock(blk *out) {
    // A multiple selection gives its first block only; the message appears here, so callers just
    // stop.
    mkblk *s = selection();
    if (s && enclose1blk(s, out)) return true;
    error(TXT_NOBLOCK);
    return false;
}

u8 byteat(u8 **c) {
    // Starts at 0, so a byte that clipraw does not deliver counts as option 0 or as off.
    u8 b = 0;
    clipraw(c, &b);
    return b;
}

void setbit(u16 *w, u16 bit, bool on) { *w = on ? u16(*w | bit) : u16(*w & ~bit); }

// Options 0 and 5 read their own values and numbers above 9 are ignored; the others start with an
// on/off byte. Returns 0 only when a value could not be read.
u16 surface(graf *g, u8 **c) {
    com3 &t = g->three;
    u8 sub = byteat(c);
    if (sub == 0) return clippen(c, &t.meshpen);
    if (sub == 5) {
        s16 n = 0;
        if (!clipshort(c, &n)) return 0;
        t.smoothsteps = u16(std::clamp<s16>(n, 0, 50));
        return 1;
    }
    if (sub > 9) return 1;
    bool on = byteat(c) != 0;
    switch (sub) {
    case 1: setbit(&t.surfflags, 4, on); break;
    case 2:
        // Switching on sets bits 8 and 1 together, but switching off clears only 8, so what bit 1
        // stands for stays on.
        if (on)
            t.surfflags |= 9;
        else
            t.surfflags &= u16(~8);
        break;
    case 3: setbit(&t.surfflags, 1, on); break;
    case 4:
        if (on) t.surfflags |= 1;
        setbit(&t.levelflags, 1, on);
        break;
    case 6: setbit(&t.levelflags, 4, on); break;
    case 7: setbit(&t.levelflags, 2, on); break;
    case 8: setbit(&t.levelflags, 8, on); break;
    case 9: {
        // The depth goes into the high byte of levelflags: flags 0x0005 and depth 3 make 0x0305.
        // If it cannot be read, bit 16 is cleared as for off and the call fails.
        s16 depth = 0;
        if (on && clipshort(c, &depth)) {
            t.surfflags |= 16;
            t.levelflags = u16((t.levelflags & 0xFF) | (u16(u8(depth)) << 8));
            return 1;
        }
        t.surfflags &= u16(~16);
        return on ? 0 : 1;
    }
    default: break;
    }
    return 1;
}

u16 axisopt(graf *g, s16 part, s16 index, u8 **c) {
    u8 sub = byteat(c);
    // Axis indexes run from 0 to 3, unlike series indexes, which start at 1. Anything else is
    // ignored without an error.
    if ((part != GP_AXIS && part != GP_AXISTITLE) || index < 0 || index > 3) return 1;
    axis &a = g->axes[index];
    if (sub == 7) {
        a.title.angle = byteat(c) ? 90 : 0;
        return 1;
    }
    // The scale can be changed only through the axis itself, not through its title.
    if (sub == 0 && part != GP_AXIS) return 1;
    switch (sub) {
    case 0: {
        u8 how = byteat(c);
        // 0 to 2 choose the scale, 3 brings a log base, 4 returns to automatic limits and 5 brings
        // manual ones.
        if (how <= 2) {
            a.scale = how;
        } else if (how == 3) {
            return clipdbl(c, &a.logbase);
        } else if (how == 4) {
            a.manual = 0;
        } else if (how == 5) {
            // Read into locals first, so a record cut short leaves the old limits whole and merely
            // turns manual scaling off.
            double lo = 0, hi = 0;
            s16 major = 0, minor = 0;
            if (!clipdbl(c, &lo) || !clipdbl(c, &hi) || !clipshort(c, &major) || !clipshort(c, &minor)) {
                a.manual = 0;
                return 0;
            }
            a.minimum = lo;
            a.maximum = hi;
            a.majordiv = std::min<s16>(major, AX_MAXMAJOR);
            a.minordiv = std::min<s16>(minor, AX_MAXMINOR);
            a.manual = 1;
        }
        return 1;
    }
    case 1: a.display = byteat(c); return 1;
    case 2: {
        u8 b = byteat(c);
        // Up to 3 the byte is the tick style; a larger one only announces that a length follows.
        if (b <= 3) {
            a.tickstyle = b;
            return 1;
        }
        s16 len = 0;
        if (!clipshort(c, &len)) return 0;
        a.ticklength = u16(len);
        return 1;
    }
    case 3: return clippen(c, &a.minorpen);
    case 4: return clippen(c, &a.majorpen);
    case 5: {
        blk b;
        if (!firstblock(&b)) return 1;
        a.title.source = b;
        a.title.position = TB_CENTRED;
        return 1;
    }
    case 6: a.title.position = byteat(c); return 1;
    default: return 1;
    }
}

u16 seriesopt(graf *g, s16 part, s16 index, u8 **c) {
    u8 sub = byteat(c);
    if (sub == 0) addseries = 1;
    // Looks the series up afresh on each use, since checkpars may rebuild the series array and
    // leave an older pointer stale. Indexes count from 1.
    auto pick = [&]() -> seri * {
        if (part != GP_SERIES || index < 1 || index > g->seriescap || !g->series) return nullptr;
        return &g->series[index - 1];
    };
    if (!pick()) return 1;
    switch (sub) {
    case 0:
        // Comes before the mark is set, because checkpars itself runs seriesadd and seriesdel.
        // Afterwards the index may no longer exist, hence the second pick.
        checkpars(g);
        if (seri *s = pick()) s->state = 4;
        return 1;
    case 1:
        checkpars(g);
        if (seri *s = pick()) {
            s->state = 3;
            delseries = 1;
        }
        return 1;
    case 3: pick()->state = byteat(c); return 1;
    case 4: pick()->kind = byteat(c); return 1;
    case 5: {
        s16 slot = 0;
        if (!clipshort(c, &slot)) return 0;
        pick()->slot = slot < 0 ? 1 : slot;
        return 1;
    }
    case 6: pick()->stacked = byteat(c); return 1;
    // Stored one higher than sent, so 0 becomes 1.
    case 7: pick()->valueaxis = u8(byteat(c) + 1); return 1;
    case 11: {
        mkblk *m = selection();
        // Up to three selected cell blocks become the ranges in selection order; those not
        // supplied are set to BLK_NONE, which drops an old third range.
        const blk no{BLK_NONE, 0, 0, 0};
        blk r[3] = {no, no, no};
        s32 n = 0;
        for (; m && n < 3; m = m->next)
            if (m->kind == MK_CELLS) r[n++] = m->b;
        if (!n) {
            error(TXT_NOBLOCK);
            return 1;
        }
        checkpars(g);
        if (seri *s = pick()) {
            s->range1 = r[0];
            s->range2 = r[1];
            s->range3 = r[2];
        }
        return 1;
    }
    case 12: {
        seri *s = pick();
        // Replaces the upper four bits, which the byte brings already in place: 0x13 and 0x20 give
        // 0x23.
        s->labelflags = u8((s->labelflags & 15) + byteat(c));
        return 1;
    }
    case 13: {
        seri *s = pick();
        u8 b = byteat(c);
        // Replaces the lower four bits. With the upper ones empty, 16 is added as well: 3 turns
        // 0x00 into 0x13, but 0x20 into 0x23.
        s->labelflags = s->labelflags & 0xF0 ? u8((s->labelflags & 0xF0) | (b & 15)) : u8(b + 16);
        return 1;
    }
    case 15: pick()->smoothing = byteat(c); return 1;
    case 16: {
        s16 e = 0;
        if (!clipshort(c, &e)) return 0;
        pick()->explode = e;
        return 1;
    }
    default: return 1;
    }
}

u16 chartopt(graf *g, u8 **c) {
    u8 sub = byteat(c);
    blk b;
    switch (sub) {
    case 5:
        // This option also changes the chart type to bars.
        g->graftype = GT_BAR;
        g->two.w[3] = byteat(c);
        return 1;
    case 6: {
        s16 w = 0;
        if (!clipshort(c, &w)) return 0;
        g->two.w[2] = u16(std::clamp<s16>(w, 0, 200));
        return 1;
    }
    case 7:
        g->pie.weighting = byteat(c);  // 2: a block of weights follows
        if (g->pie.weighting == 2) return clipblk(c, &g->pieweights);
        return 1;
    case 8: {
        s16 a = 0;
        if (!clipshort(c, &a)) return 0;
        // Brings any angle into 0 to 359: -90 becomes 270 and 725 becomes 5.
        g->pie.start = s16((a % 360 + 360) % 360);
        return 1;
    }
    case 9: g->pie.sort = byteat(c); return 1;
    case 10:
    case 11:
        if (!firstblock(&b)) return 1;
        // Must precede the assignment: checkpars runs the label detection while series are
        // automatic, then ends that mode, so the user's block is stored last.
        checkpars(g);
        (sub == 10 ? g->catlabels : g->seriesnames) = b;
        return 1;
    case 12: return surface(g, c);
    case 13: g->stacking = byteat(c); return 1;
    case 14: {
        u8 m = byteat(c);
        // Mode 0 ends automatic series, so the present ones are fixed first. Bit 16 is independent
        // of the mode and is kept.
        if (!m) checkpars(g);
        g->seriesmode = u8((g->seriesmode & 16) + m);
        return 1;
    }
    case 15:
    case 16: {
        s16 p = 0;
        if (!clipshort(c, &p)) return 0;
        (sub == 15 ? g->three.catprop : g->three.serprop) = u16(p);
        return 1;
    }
    default: return 1;
    }
}

} // namespace

// Fixes automatic series as they now stand, with the same steps in the same order as graflayout.
// Grid types get only their labels. Bits 1 and 2 of seriesmode mean automatic; both are cleared at
// the end, so a second call returns at once.
void checkpars(graf *g) {
    if (!g || !(g->seriesmode & 3)) return;
    chgrlabels(g);
    if (!gridtype(g->graftype)) {
        seriesadd(g);
        seriesdel(g);
        grafpars(g);
    }
    g->seriesmode &= 16;
}

// Returns 0 only when a reader fails; an empty string, an unknown group or an option that does not
// fit the part gives 1.
u16 grafopts(graf *g, s16 part, s16 index, u8 *args) {
    if (!g || !args) return 1;
    u8 *c = args;
    u8 group = 0;
    if (!clipraw(&c, &group)) return 1;
    blk b;
    switch (group) {
    // Stored without a range check; graflayout and grafrender test the type before they use their
    // tables.
    case 0: g->graftype = s16(byteat(&c)); return 1;
    case 1:
    case 2: {
        textblk &t = group == 1 ? g->title : g->title2;
        u8 sub = byteat(&c);
        if (sub == 0) t.position = byteat(&c);
        if (sub == 1) return clipborder(&c, &t.frame);
        // The label detection keeps a main title the user took from
        // cells, so the series stay automatic and follow the type.
        if (sub == 2 && firstblock(&b)) t.source = b;
        return 1;
    }
    case 3: {
        u8 sub = byteat(&c);
        if (sub == 0) g->legend.position = byteat(&c);
        if (sub == 1) return clipborder(&c, &g->legend.frame);
        return 1;
    }
    case 4: return axisopt(g, part, index, &c);
    case 5: return seriesopt(g, part, index, &c);
    case 6: return chartopt(g, &c);
    case 7: return byteat(&c) == 0 ? clippen(&c, &g->datapen) : clipbrush(&c, &g->databrush);
    case 9: {
        u8 sub = byteat(&c);
        if (sub == 0) return clippen(&c, &g->three.floorpen);
        if (sub == 1) return clipbrush(&c, &g->three.floor);
        if (sub == 2) return clipbrush(&c, &g->three.base);
        return 1;
    }
    case 10:
        if (firstblock(&b)) {
            g->source = b;
            // Overwrites the whole mode, bit 16 included, so the series are worked out again from
            // the new block.
            g->seriesmode = 1;
            g->title.source.r1 = BLK_NONE;  // the new source's corner names it
        }
        return 1;
    case 11:
        if (g->graftype != GT_CONTOUR && g->graftype != GT_SURFACE && g->series)
            for (s32 i = 0; i < g->seriescap; ++i) g->series[i].state = 2;
        return 1;
    case 12: {
        if (byteat(&c) == 0) return clipbrush(&c, &g->three.shading);
        s16 s = 0;
        if (!clipshort(&c, &s)) return 0;
        g->three.shading.back = drsetpattern(g->three.shading.back, u8(s));
        return 1;
    }
    default: return 1;
    }
}

namespace {

// Compares the graphs rather than the objects, as each selected part has an entry of its own.
bool samegraf(const mkblk *a, const mkblk *b) {
    return a->g.obj && b->g.obj && a->g.obj->k.chgraf.g == b->g.obj->k.chgraf.g;
}
bool isseries(const mkblk *m) { return m->kind == MK_CHARTPART && m->g.part == GP_SERIES; }

// The selection follows inserted copies: each selected series moves to
// its copy, and the later selected series of its chart move up by one.
void followinserts(mkblk *head) {
    for (mkblk *m = head; m; m = m->next) {
        if (!isseries(m)) continue;
        // Runs before m itself moves, since it compares with the old index. With series 2 and 5
        // selected, 5 becomes 6 and 2 becomes 3, then 6 becomes 7; the result does not depend on
        // the selection order.
        for (mkblk *o = head; o; o = o->next)
            if (o != m && isseries(o) && samegraf(o, m) && o->g.index > m->g.index) o->g.index++;
        m->g.index++;
    }
}

// Deleted series leave the selection.
void dropseries(mkblk *head) {
    mkblk *prev = head;
    for (mkblk *m = head->next; m;) {
        // Fetched now, because m may be freed below.
        mkblk *next = m->next;
        if (isseries(m)) {
            prev->next = next;
            vxfree(m);
        } else {
            prev = m;
        }
        m = next;
    }
    // The head is part of the window record and cannot be freed. It takes over the next entry,
    // which is no series after the loop, or is emptied if it stood alone.
    if (isseries(head)) {
        if (mkblk *n = head->next) {
            *head = *n;
            vxfree(n);
        } else {
            *head = mkblk{};
        }
    }
}

graf *entrygraf(const mkblk *m) {
    if (m->kind != MK_OBJECT && m->kind != MK_CHARTPART) return nullptr;
    chart *o = m->g.obj;
    if (!o || o->chkind != CHK_CHART) return nullptr;
    return o->k.chgraf.g;
}

} // namespace

u16 grafcmd(u8 *args) {
    mkblk *head = selection();
    bool charts = false;
    for (mkblk *m = head; m; m = m->next)
        if (entrygraf(m)) charts = true;
    if (!charts) {
        error(TXT_NOCHART);
        return 0;
    }
    // Clears marks that calls to grafopts from elsewhere may have left.
    addseries = delseries = 0;
    u16 r = 1;
    for (mkblk *m = head; m; m = m->next) {
        graf *g = entrygraf(m);
        if (!g || (m->g.obj->flags & CHF_LOCKED)) continue;
        if (m->kind == MK_OBJECT)
            r = grafopts(g, 0, 0, args);
        else
            r = grafopts(g, s16(m->g.part), s16(m->g.index), args);
        // Charts already changed stay changed, so the redraw and the modified mark below still
        // follow.
        if (!r) break;
    }
    invalcharts(0);
    // One command carries one option, so the two flags cannot both be set.
    if (addseries) {
        addseries = 0;
        followinserts(head);
    } else if (delseries) {
        delseries = 0;
        dropseries(head);
    }
    // psswin is not null here, since a chart was found in its selection.
    wsrec *ws = psswin->ws ? psswin->ws : www;
    if (ws) {
        ws->modified = 1;
        ws->changes++;
    }
    return r;
}

// Sets only the pointers that suit the part and leaves the others alone, so callers should clear
// theirs beforehand. The font and colour arguments are never written. The results point into the
// graph itself, and those for a series last only as long as its array.
void grafgetset(graf *g, u16 part, s16 index, pen **p, brush **b, border **bd, fontrec **, drcolor **, marker **m,
                view3d **v) {
    if (!g) return;
    if (v) *v = &g->three.view;
    auto setborder = [&](border *x) {
        if (bd) *bd = x;
    };
    switch (part) {
    case GP_TITLE: setborder(&g->title.frame); return;
    case GP_TITLE2: setborder(&g->title2.frame); return;
    case GP_LEGEND: setborder(&g->legend.frame); return;
    case GP_SERIES: {
        if (index < 1 || index > g->seriescap || !g->series) return;
        seri &s = g->series[index - 1];
        if (b) *b = &s.fill;
        if (m) *m = &s.mark;
        s16 t = g->graftype;
        // Series drawn as lines give their line pen, others the pen of their outline. For the two
        // mixed types the series' own kind decides.
        bool line = t == 1 || t == 6 || t == GT_HIGHLOW || t == GT_XYLINE || t == GT_POLAR || gridtype(t);
        if (t == GT_COMBINATION || t == 9) line = s.kind == 1;
        if (p) *p = line ? &s.line : &s.outline;
        return;
    }
    case GP_PLOT: setborder(&g->plot); return;
    case GP_AXIS:
        if (index >= 0 && index <= 3 && p) *p = &g->axes[index].axispen;
        return;
    case GP_AXISTITLE:
        if (index >= 0 && index <= 3) setborder(&g->axes[index].title.frame);
        return;
    case GP_VALUELABELS: setborder(&g->valuelabel); return;
    default: setborder(&g->frame); return;
    }
}
