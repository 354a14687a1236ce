// Menu states of a selected chart and its parts.
#include "charts/charts.h"
#include "script/menustate.h"

namespace {

// Works out a state byte for each menu item of a selected chart: bit 0 for an item that applies,
// bit 1 for one that is ticked. grafsetting applies the rules of an axis or a series first, then
// calls grafsetalways for the chart as a whole. These two flags let just the first selected axis
// and series set items, so grafrules_reset has to run before a new round of calls. Items that no
// rule touches keep the value the caller put there.
bool g_axisdone, g_seriesdone;  // the first selected axis and series part ran

u8 pick(bool on) { return on ? 3 : 1; }

bool is3d(s16 t) { return (t >= 5 && t <= 9) || t == GT_PIE3D || t == GT_WIREFRAME || t == GT_SURFACE; }

// The item ticked for the chart's type; 0 for a type without one.
int typeitem(const graf *g) {
    s16 t = g->graftype;
    if (t == GT_BAR && g->two.w[3]) return 121;
    if (t >= 0 && t <= 9) return 111 + t;
    switch (t) {
    case GT_PIE: return 122;
    case GT_PIE3D: return 123;
    case GT_HIGHLOW: return 124;
    case GT_XYLINE: return 125;
    case GT_XYSCATTER: return 126;
    case GT_POLAR: return 127;
    case GT_WIREFRAME: return 128;
    case GT_CONTOUR: return 129;
    case GT_SURFACE: return 130;
    default: return 0;
    }
}

// A title's source item and its four position items.
void titlerules(u8 *st, const textblk &t, int source, int first) {
    // A row of -2 stands for no source, and the position items then lose bit 0 too. A centred
    // title gives 1, 3, 1, 1 with a source and 0, 2, 0, 0 without.
    st[source] = t.source.r1 != -2 ? 1 : 0;
    static const u8 pos[4] = {TB_LEFT, TB_CENTRED, TB_RIGHT, TB_HIDDEN};
    for (int i = 0; i < 4; i++) st[first + i] = u8(st[source] | (t.position == pos[i] ? 2 : 0));
}

void axisrules(const graf *g, u16 index, u8 *st) {
    if (index > AX_VALUE2) return;
    const axis &a = g->axes[index];
    s16 t = g->graftype;
    if (!a.use || t == GT_PIE || t == GT_PIE3D) return;
    st[146] = 1;
    if (a.role == 2 || a.manual) {
        st[147] = st[148] = st[149] = 1;
        if (a.scale <= 2) st[147 + a.scale] = 3;
    }
    st[150] = pick(a.display == 0);
    st[151] = pick(a.display == 1);
    if (t == GT_POLAR) return;
    st[152] = 1;
    // Without a title source, 153 and 154 are left as they were. A hidden title ticks 153 and
    // again leaves 154 alone.
    if (a.title.source.r1 == -2) return;
    if (a.title.position != TB_HIDDEN) {
        st[153] = 1;
        st[154] = pick(a.title.angle != 0);
    } else {
        st[153] = 3;
    }
}

void seriesrules(const graf *g, u16 index, u8 *st) {
    // index counts from 1, so 0 is refused, as are numbers past the series in use or past the
    // array's capacity.
    if (index < 1 || s32(index) > g->nseries || !g->series || s32(index) > g->seriescap) return;
    const seri &s = g->series[index - 1];
    s16 t = g->graftype;
    if (t == GT_WIREFRAME || t == GT_CONTOUR || t == GT_SURFACE) return;
    st[155] = 1;
    // Value 2 is a tick without bit 0: the XY and polar types show the item ticked but not as one
    // that applies.
    st[156] = t == GT_HIGHLOW ? 3 : (t == GT_XYLINE || t == GT_XYSCATTER || t == GT_POLAR) ? 2 : 1;
    st[157] = pick(s.state == 0);
    bool linekind = s.kind == 1 || s.kind == 2 || s.kind == 6 || s.kind == 7;
    if (t == 1 || t == 2 || t == 6 || t == 7 || t == GT_XYLINE || t == GT_POLAR ||
        ((t == GT_COMBINATION || t == 9) && linekind))
        st[158] = pick(s.smoothing != 0);
    if (t == GT_PIE || t == GT_PIE3D) st[159] = pick(s.explode != 0);
    if (!(t >= 5 && t <= 12) && t != GT_POLAR) st[160] = pick(s.valueaxis == 2);
    if ((t >= 0 && t <= 4) || (t >= 10 && t <= 12)) st[161] = 1;
    if (t == 1 || t == GT_XYLINE || t == GT_XYSCATTER || t == GT_POLAR || (t == GT_COMBINATION && s.kind == 1))
        st[162] = 1;
    if (t == GT_COMBINATION || t == 9) st[163] = 1;
}

}  // namespace

void grafrules_reset() { g_axisdone = g_seriesdone = false; }

void grafsetalways(graf *g, u16, u16, u8 *st) {
    if (!g) return;
    s16 t = g->graftype;
    for (int i = 111; i <= 130; i++) st[i] = 1;
    if (int n = typeitem(g)) st[n] = 3;
    if (g->manual == 0) {
        titlerules(st, g->title, 131, 132);
        st[136] = 1;
        titlerules(st, g->title2, 231, 137);
        st[236] = 1;
        if (g->legend.keykind != 0) {
            st[187] = 1;
            // The table skips position 4, which therefore ticks none of the five items; position 5
            // ticks 145.
            static const u8 pos[5] = {0, 1, 2, 3, 5};
            for (int i = 0; i < 5; i++) st[141 + i] = pick(g->legend.position == pos[i]);
        }
        st[166] |= 2;
    }
    u16 surf = g->three.surfflags, further = g->three.levelflags;
    if (is3d(t)) {
        st[154] = 0;
        st[164] = 1;
        if (t == GT_WIREFRAME) {
            st[165] = 1;
            st[195] = st[223] = (surf & 4) ? 1 : 0;
        } else if (t == GT_SURFACE) {
            st[165] = 1;
            st[195] = st[223] = (surf & (4 | 8)) ? 1 : 0;
            st[196] = ((surf & 1) && !(further & 2)) ? 1 : 0;
            st[197] = (((surf & 1) && (surf & 8)) || (further & 2)) ? 0 : 1;
        } else if (t == GT_PIE3D) {
            st[195] = st[197] = 1;
        } else {
            st[195] = st[196] = st[197] = st[223] = 1;
        }
    }
    if (t >= 0 && t <= 3) {
        st[167] = st[168] = st[169] = 1;
        if (g->stacking <= 2) st[167 + g->stacking] = 3;
    }
    st[170] = st[171] = 1;
    // The mask keeps the item within 170 to 173. Mode 2 on a wireframe ticks 172 without bit 0,
    // because the next test skips that type.
    st[170 + (g->seriesmode & 3)] |= 2;
    if (t < GT_WIREFRAME || t > GT_SURFACE) {
        st[172] |= 1;
        st[173] |= 1;
    }
    st[174] = 1;
    if (t != GT_XYLINE && t != GT_XYSCATTER && t != GT_POLAR) st[225] = 1;
    if (t != GT_PIE && t != GT_PIE3D) {
        if (t == GT_WIREFRAME || t == GT_SURFACE) {
            st[175] = st[224] = (surf & 4) ? 1 : 0;
        } else if (t == GT_CONTOUR) {
            st[224] = 1;
            st[175] = (further & 2) ? 0 : 1;
        } else {
            st[175] = st[224] = 1;
        }
    }
}

void grafsetting(graf *g, u16 part, u16 index, u8 *st) {
    if (!g) return;
    if (part == GP_AXIS && !g_axisdone) {
        // Set before the rules run, so a first axis that turns out to be unused still blocks later
        // ones. A null chart has returned by now and leaves the flag free.
        g_axisdone = true;
        axisrules(g, index, st);
    } else if (part == GP_SERIES && !g_seriesdone) {
        g_seriesdone = true;
        seriesrules(g, index, st);
    }
    // The rules of the whole chart come last: the 3-D ones clear 154.
    grafsetalways(g, part, index, st);
}
