// The chart record: defaults, the series table and its pending inserts and
// deletes, series colours.
#include <algorithm>
#include <cstring>
#include <vector>

#include "charts/charts.h"
#include "charts/scale.h"
#include "lib/ustr.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/window.h"

// Fills new chart records with defaults and keeps the series table in step with the sheet.
// seriesall grows the table; seriesfollow and seriessorted turn an insert, delete or sort of sheet
// lines into a map from old to new places, which seriesmove applies; seriesadd and seriesdel carry
// out changes marked in a series' state. Most of these replace the table with a new allocation, so
// a pointer into g->series must not be kept across them. Default colours follow grafcolors, which
// a nonzero graf_colors overrides.
u16 graf_colors = 0;

// The colour count new charts and series take their defaults from: the
// current port's (two on a monochrome display or with -mono); with no
// display at all the colour defaults.
u16 grafcolors() {
    if (graf_colors) return graf_colors;
    if (!total_colors) return 16;
    u32 n = curwin ? WNNrColors() : (displayplane > 1 && total_colors > 2 ? total_colors : 2);
    // Limited rather than cut to 16 bits, since 16777216 colours would otherwise become 0.
    return u16(std::min<u32>(n, 65535));
}

void charts3_reset();

void charts_reset() {
    charts3_reset();
    graf_trn0 = graf_trn1 = graf_trn2 = trn{};
    graf_colors = 0;
}

namespace {
const u8 defpats[6] = {1, 23, 2, 4, 3, 22};

// The series colour of index i at the current colour count.
brush seriescolor(s32 i) {
    brush b{};
    u16 colors = grafcolors();
    if (colors < 3) {
        // With under three colours, series differ by pattern alone, and the six patterns repeat
        // from the seventh series on.
        b.color = drsetpattern(blackrgb, defpats[i % 6]);
        b.back = whitergb;
    } else {
        defcolor(s16(i % 32767), &b, colors <= 8);
    }
    return b;
}

// The index chooses the colour and also sets the slot to i + 1; seriesmove overwrites the slot
// when the two must differ.
void newseries(graf *g, seri *s, s32 i) {
    std::memset(s, 0, sizeof *s);
    brush c = seriescolor(i);
    // A combination chart alternates between states 1 and 2, starting with 1; other types begin
    // with 2.
    s->state = g->graftype == GT_COMBINATION ? (i % 2 ? 2 : 1) : 2;
    s->slot = s16(i + 1);
    s->valueaxis = 1;
    s->fill = c;
    s->line.color = c.color;
    s->line.back = c.back;
    s->line.width = 40;
    s->outline = defpen;
    s->outline.width = 5;
    s->mark.color = drsetpattern(c.color, 0);
    s->mark.width = 20;
    s->mark.size = 240;
}

void deftitle(textblk *t) {
    t->frame = defbgborder;
    t->source = blk{BLK_NONE, 0, 0, 0};
    t->angle = 0;
    t->padding = 2;
    t->position = TB_CENTRED;
}
} // namespace

void defcolor(s16 index, brush *out, u16 few) {
    // Widened before negating, because -32768 has no positive s16 counterpart.
    s32 i = index < 0 ? -s32(index) : index;
    drcolor c;
    switch (i % 7) {
    case 0: c = redrgb; break;
    case 1: c = bluergb; break;
    case 2: c = yellowrgb; break;
    case 3: c = greenrgb; break;
    case 4: c = magentargb; break;
    case 5: c = cyanrgb; break;
    default: c = few ? blackrgb : greyrgb; break;
    }
    // Indexes 7 to 13 repeat the seven colours in a second form, patterned when colours are few
    // and darkened otherwise; the cycle restarts at 14.
    if (i % 14 > 6) {
        // Darkening halves each channel. The mask clears the low bit of every byte so that the
        // shift can't leak into its neighbour, and the top byte is kept: FF8040 becomes 7F4020.
        if (few)
            c = drsetpattern(c, 4);
        else
            c = ((c & 0x00FEFEFE) >> 1) | (c & 0xFF000000);
    }
    out->color = c;
    out->back = whitergb;
}

// Tells whether a * d - b * c is positive: 1, 0, 0, 1 gives 1, while 0, 1, 1, 0 gives 0, as does a
// product of exactly 0. The largest possible difference still fits an s32.
u16 crossprod(s16 a, s16 b, s16 c, s16 d) { return s32(a) * d - s32(b) * c > 0 ? 1 : 0; }

// Sets fields one by one and does not clear the record; the series table and its counts keep what
// they held. A null source leaves g->source as it was.
void grafcreate(graf *g, const blk *source) {
    u16 colors = grafcolors();
    deftitle(&g->title);
    // Copied after deftitle has filled the first title, so only the position has to be changed.
    g->title2 = g->title;
    g->title2.position = TB_RIGHT;
    g->frame = g->plot = g->valuelabel = defbgborder;
    g->valuelabel.frame.color = drsetpattern(g->valuelabel.frame.color, 0);
    g->databrush = defbgbrush;
    g->datapen = defpen;
    if (source) g->source = *source;
    // BLK_NONE marks a range as absent; piewght tests it before reading a weight.
    g->pieweights.r1 = BLK_NONE;
    g->seriesnames.r1 = BLK_NONE;
    g->manual = 0;
    g->margin = 240;
    g->error = 0;
    g->reserved = 0;
    g->vlpadding = 0;
    g->stamp = 0;
    g->stacking = 0;
    g->seriesmode = 1;
    g->legend.frame = defbgborder;
    g->legend.position = 1;
    // All four axes start alike except for the title angle of AX_VALUE and the major pen's pattern
    // on AX_VALUE2.
    for (int i = 0; i < 4; ++i) {
        axis &a = g->axes[i];
        a.minimum = a.maximum = 0;
        a.logbase = 10.0;
        deftitle(&a.title);
        a.title.position = TB_LEFT;
        a.title.angle = i == AX_VALUE ? 1 : 0;
        a.axispen = pen{blackrgb, whitergb, 5};
        a.majorpen = pen{drsetpattern(colors < 3 ? blackrgb : bluergb, i == AX_VALUE2 ? 0 : 1), whitergb, 5};
        a.minorpen = pen{drsetpattern(colors < 3 ? blackrgb : yellowrgb, 0), whitergb, 0};
        a.labelformat = 0;
        a.labelheight = 0;
        a.ticklength = 180;
        a.majordiv = 10;
        a.minordiv = 5;
        a.position = 0;
        a.use = 0;
        a.role = 2;
        a.scale = SCALE_LINEAR;
        a.manual = 0;
        a.display = 2;
        a.tickstyle = 3;
    }
    g->pie.start = 0;
    g->pie.titles = 1;
    g->pie.sort = 0;
    g->pie.weighting = 1;
    std::memset(&g->two, 0, sizeof g->two);
    g->two.w[2] = 60;
    g->two.w[4] = 1;
    com3 &t = g->three;
    t.view = defview3d;
    t.shading = brush{blackrgb, drsetpattern(whitergb, u8(shadstrength))};
    t.floorpen = t.meshpen = defpen;
    t.boxreq = t.basereq = 0;
    t.surfflags = 15;
    t.levelflags = 0x3201;
    t.catprop = t.serprop = 175;
    t.smoothsteps = 0;
    // The floor and base take the frame's fill on a two-colour display, a pattern in place of grey
    // with up to 8 colours, and plain grey above that.
    if (colors < 3) {
        t.floor = t.base = brush{g->frame.fill, g->frame.fillback};
    } else if (colors <= 8) {
        t.floor = brush{yellowrgb, blackrgb};
        t.base = brush{drsetpattern(blackrgb, 4), 0};
    } else {
        t.floor = brush{yellowrgb, blackrgb};
        t.base = brush{greyrgb, blackrgb};
    }
    g->owners = 0;
}

// Only grows the table; a smaller count returns 1 and changes nothing. Existing series are kept
// and new places get defaults. nseries is left to the caller.
u16 seriesall(graf *g, s16 count) {
    s32 cap = g->seriescap < 0 ? 0 : g->seriescap;
    if (count <= cap) return 1;
    if (count > MAXSERIES) {
        g->error = GE_SERIESMEM;
        return 0;
    }
    seri *t = static_cast<seri *>(alloc(u32(count) * sizeof(seri)));
    // The old table is still in place here, so a failure costs no series.
    if (!t) {
        g->error = GE_SERIESMEM;
        return 0;
    }
    std::memset(t, 0, u32(count) * sizeof(seri));
    if (cap && g->series) std::memcpy(t, g->series, u32(cap) * sizeof(seri));
    for (s32 i = cap; i < count; ++i) newseries(g, &t[i], i);
    if (g->series) vxfree(g->series);
    g->series = t;
    g->seriescap = count;
    return 1;
}

namespace {
// Whether the chart's series run along lines of the sheet in that
// direction (automatic series of a chart that has a series table).
bool serieslines(const graf *g, bool rows) {
    if (!g || !g->series || g->seriescap <= 0 || !(g->seriesmode & 3) || g->data.r1 < 0) return false;
    if (g->graftype >= GT_WIREFRAME && g->graftype <= GT_SURFACE) return false;
    return rows == ((g->seriesmode & 16) != 0);
}

// The series table rebuilt with old series i at to[i] (-1: gone); a new
// place gets a new series in a colour and slot no kept series has.
void seriesmove(graf *g, const std::vector<s32> &to) {
    s32 cap = g->seriescap, need = cap;
    // Starting from the present capacity means the table never shrinks; places vacated by deleted
    // series are filled with new ones.
    for (s32 x : to) need = std::max(need, x + 1);
    need = std::min<s32>(need, MAXSERIES);
    seri *t = static_cast<seri *>(alloc(u32(need) * sizeof(seri)));
    if (!t) return;
    std::vector<bool> taken(size_t(need), false);
    for (s32 i = 0; i < cap; ++i) {
        s32 x = to[size_t(i)];
        // If two old series map to the same place the first one wins, and a place beyond the table
        // is dropped.
        if (x >= 0 && x < need && !taken[size_t(x)]) {
            t[x] = g->series[i];
            taken[size_t(x)] = true;
        }
    }
    // Tells whether a placed series already has slot c + 1 or the default fill of index c.
    auto used = [&](s32 c, bool slot) {
        brush b = seriescolor(c);
        for (s32 i = 0; i < need; ++i)
            if (taken[size_t(i)] && (slot ? t[i].slot == c + 1 : t[i].fill.color == b.color && t[i].fill.back == b.back))
                return true;
        return false;
    };
    for (s32 i = 0; i < need; ++i) {
        if (taken[size_t(i)]) continue;
        // Colour and slot are searched separately, each taking the lowest free index, because kept
        // series may have moved away from their original pairing.
        s32 c = 0, sl = 0;
        while (c < MAXSERIES && used(c, false)) ++c;
        while (sl < MAXSERIES && used(sl, true)) ++sl;
        newseries(g, &t[i], c);
        t[i].slot = s16(sl + 1);
        // Marked at once so that the next new series sees this colour and slot as used.
        taken[size_t(i)] = true;
    }
    vxfree(g->series);
    g->series = t;
    g->seriescap = s16(need);
}
} // namespace

// Works in line numbers from before the edit, so g->data must still hold the old bounds. A
// positive count inserts lines at at; a negative one deletes from there.
void seriesfollow(graf *g, bool rows, s32 at, s32 count) {
    if (!count || !serieslines(g, rows)) return;
    s32 s0 = rows ? g->data.r1 : g->data.c1, e0 = rows ? g->data.r2 : g->data.c2;
    s32 nr = std::max<s32>(g->ranges, 1), cap = g->seriescap;
    s32 z = at - count - 1;  // the last deleted line
    // inside the block, past its first line (its labels' when it has them)
    s32 src0 = rows ? g->source.r1 : g->source.c1;
    if (at <= src0 || at > e0 || (count < 0 && z < s0)) return;
    // The first data line after the edit. When the deletion takes the old first line, the data
    // begins at at instead.
    s32 first = count > 0 || s0 < at ? s0 : at;
    std::vector<s32> to(size_t(cap), -1);
    for (s32 i = 0; i < cap; ++i) {
        s32 l = s0 + i * nr;
        // A series goes when its first line is deleted; with several lines per series the others
        // don't decide.
        if (count < 0 && l >= at && l <= z) continue;
        if (l >= at) l += count;
        to[size_t(i)] = (l - first) / nr;
    }
    seriesmove(g, to);
}

// from[p] is the old offset of the line now at offset p. If the sort starts at the first data
// line, 2, 0, 1 sends series 2 to place 0, series 0 to 1 and series 1 to 2. Charts with several
// lines per series are left alone.
void seriessorted(graf *g, bool rows, s32 first, s32 across1, s32 across2, const u16 *from, s32 n) {
    if (!serieslines(g, rows) || std::max<s32>(g->ranges, 1) != 1) return;
    const blk &d = g->data;
    s32 s0 = rows ? d.r1 : d.c1, e0 = rows ? d.r2 : d.c2;
    // the sort moved whole series: across all of the data
    if (across1 > (rows ? d.c1 : d.r1) || across2 < (rows ? d.c2 : d.r2)) return;
    std::vector<s32> to(size_t(g->seriescap));
    // Starts with every series staying put, since the sort may cover only part of the lines.
    for (s32 i = 0; i < g->seriescap; ++i) to[size_t(i)] = i;
    for (s32 p = 0; p < n; ++p) {
        s32 was = first + from[p] - s0, now = first + p - s0;
        if (first + p < s0 || first + p > e0 || first + from[p] < s0 || first + from[p] > e0) continue;
        if (was >= 0 && was < g->seriescap) to[size_t(was)] = now;
    }
    seriesmove(g, to);
}

void seriesadd(graf *g) {
    for (s32 i = 0; i < g->seriescap; ++i) {
        if (g->series[i].state != 4) continue;
        // Reset before copying, so the duplicate also gets state 2 and neither is duplicated
        // again. If the table is full or memory runs out, the request is dropped.
        g->series[i].state = 2;
        s32 cap = g->seriescap;
        if (cap + 1 > MAXSERIES) continue; // the stored form holds no more
        seri *t = static_cast<seri *>(alloc(u32(cap + 1) * sizeof(seri)));
        if (!t) continue;
        // The new table is the part up to i, the copy, then the rest: with 3 series and i = 1 it
        // holds old 0, 1, 1, 2.
        std::memcpy(t, g->series, u32(i + 1) * sizeof(seri));
        t[i + 1] = g->series[i];
        std::memcpy(t + i + 2, g->series + i + 1, u32(cap - i - 1) * sizeof(seri));
        vxfree(g->series);
        g->series = t;
        g->seriescap = s16(cap + 1);
        g->nseries = s16(g->nseries + 1);
        ++i; // past the copy
    }
}

// Closes the gaps left by series in state 3. Only nseries drops; the allocation and seriescap stay
// as they are.
void seriesdel(graf *g) {
    // Brings the count within the table before it is used as an index limit.
    if (g->nseries > g->seriescap) g->nseries = g->seriescap;
    s32 n = g->nseries;
    for (s32 i = 0; i < g->nseries;) {
        if (g->series[i].state == 3) {
            // i does not advance here, because the next series has moved into this place and may
            // be marked as well.
            std::memmove(g->series + i, g->series + i + 1, u32(n - i - 1) * sizeof(seri));
            g->nseries = s16(g->nseries - 1);
        } else {
            ++i;
        }
    }
}
