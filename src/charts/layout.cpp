// Chart layout and drawing: the frame, titles and legend around the plot,
// the type dispatch, and the error text.
#include <algorithm>
#include <vector>

#include "charts/c3d.h"
#include "charts/charts.h"
#include "lib/cmdfile.h"
#include "shell/resources.h"
#include "shell/window.h"

// Layout and drawing by type; an empty slot (and any code outside 0-20)
// draws no plot contents. Slots: 0-4 bar family, 5-9 three-dimensional,
// 10-11 pies, 12-13 high-low, 14 and 16 XY, 17 polar, 18-20 grids.
const graftypefn graf_layouts[GT_LAST + 1] = {
    comblayo,  comblayo,  comblayo,  comblayo,  comblayo,   // 0-4
    c3dlayout, c3dlayout, c3dlayout, c3dlayout, c3dlayout,  // 5-9
    pieslayo,  pieslayo,  hilolayo,  nullptr,               // 10-13
    cartlayo,  nullptr,   cartlayo,  polelayo,              // 14-17
    wirelayout, contlayout, surflayout,                     // 18-20
};
// Indexed by graftype like graf_layouts, so a new type needs its slot at the same place in both.
// Callers test the range and the slot before they call.
const graftypefn graf_renders[GT_LAST + 1] = {
    combrend,  combrend,  combrend,  combrend,  combrend,   // 0-4
    c3drender, c3drender, c3drender, c3drender, c3drender,  // 5-9
    piesdraw,  piesdraw,  hilorend,  hilorend,              // 10-13
    cartrend,  nullptr,   cartrend,  polerend,              // 14-17
    wirerender, contrender, surfrender,                     // 18-20
};

namespace {

s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

bool gridtype(s16 t) { return t >= GT_WIREFRAME && t <= GT_SURFACE; }

// Types that need two points.
bool needs2(s16 t) { return t == 1 || t == 2 || t == 6 || t == 7 || t == GT_XYLINE || t == GT_POLAR; }

// Measures a title; with text it is placed at the top (top = 1) or bottom
// of the plot, which gives up its room. Without text its rectangle is
// emptied so that nothing stale is drawn.
void placetitle(graf *g, textblk *t, bool top) {
    gsize sz{};
    if (!textsize(t, &sz)) {
        t->r = rctg{};
        return;
    }
    rctg &p = g->plotrect;
    switch (t->position) {
    // Position 0 aligns left, 1 right, and 4 centres: a title 4000 wide over a plot from 0 to
    // 10000 runs from 3000 to 7000.
    case 0:
        t->r.left = p.left;
        t->r.right = sat(s32(p.left) + sz.width);
        break;
    case 1:
        t->r.right = p.right;
        t->r.left = sat(s32(p.right) - sz.width);
        break;
    case 4:
        t->r.left = s16((s32(p.left) + p.right - sz.width) / 2);
        t->r.right = sat(s32(t->r.left) + sz.width);
        break;
    default: break;
    }
    if (top) {
        // y grows upwards here, so bottom is the upper edge. With bottom 10000, height 400 and
        // margin 100, the title takes 9600 to 10000 and the plot now ends at 9500.
        t->r.bottom = p.bottom;
        t->r.top = sat(s32(p.bottom) - sz.height);
        p.bottom = sat(s32(t->r.top) - g->margin);
    } else {
        t->r.top = p.top;
        t->r.bottom = sat(s32(p.top) + sz.height);
        p.top = sat(s32(t->r.bottom) + g->margin);
    }
    // graflayout looks at this flag before it places the next title.
    g->toosmall = grafsmall(p);
}

// False for the emptied rectangle that placetitle leaves when there is no text.
bool hasroom(const textblk &t) { return t.r.right > t.r.left; }

} // namespace

// Gives the plot rectangle less its border and one margin on each side, or unchanged when the plot
// has no text frame. g->plotrect itself is not altered.
rctg plotinset(graf *g) {
    rctg in = g->plotrect;
    if (!textframed(&g->plot)) return in;
    rctg t{};
    DQryBorderTotal(&g->plot, &t);
    s32 m = g->margin;
    return rctg{sat(in.top + t.top + m), sat(in.left + t.left + m), sat(in.bottom - t.bottom - m),
                sat(in.right - t.right - m)};
}

// A side of exactly 720 still passes. An inverted rectangle has a negative side and so counts as
// small.
u16 grafsmall(const rctg &r) { return s32(r.right) - r.left < 720 || s32(r.bottom) - r.top < 720 ? 1 : 0; }

void graflayout(graf *g) {
    if (!g) return;
    s16 t = g->graftype;
    // The option command accepts widths up to 200, but these types can use no more than 100.
    if ((t >= 5 && t <= 9) || t == GT_HIGHLOW) g->two.w[2] = std::min<u16>(g->two.w[2], 100);
    if (g->three.view.elevation < 0) g->three.view.elevation = 0;
    // Grid types read their data block directly, so the series steps and the point counts do not
    // apply to them.
    if (!gridtype(t)) {
        seriesadd(g);
        seriesdel(g);
    }
    if (!grafpars(g)) return;
    if (!gridtype(t) && (g->nseries < 1 || g->npoints < 1 || (g->npoints == 1 && needs2(t)))) {
        g->error = GE_NODATA;
        return;
    }
    grafsinit(g);
    // Cleared before the type's own layout runs, because that may set a new error for grafrender
    // to show.
    g->error = 0;
    g->toosmall = 0;
    // A manual chart keeps its plot rectangle and gets no titles or legend from here.
    if (!g->manual) {
        rctg tot{};
        DQryBorderTotal(&g->frame, &tot);
        const rctg &c = g->chartrect;
        s32 m = g->margin;
        g->plotrect = rctg{sat(c.top + tot.top + m), sat(c.left + tot.left + m), sat(c.bottom - tot.bottom - m),
                           sat(c.right - tot.right - m)};
        g->toosmall = grafsmall(g->plotrect);
        if (!g->toosmall) placetitle(g, &g->title, true);
        if (!g->toosmall) placetitle(g, &g->title2, false);
        if (!gridtype(t)) legdlayo(g);
    }
    // Checked again because titles and legend may have taken room, and because a manual rectangle
    // has not been checked yet.
    if (grafsmall(g->plotrect)) {
        g->toosmall = 1;
        if (!g->manual) g->plotrect = g->chartrect;
    }
    g->innerplot = g->datarect = g->plotrect;
    // Each type's layout switches on the axes it needs, so none is left over from an earlier type.
    for (auto &a : g->axes) a.use = 0;
    if (t >= 0 && t <= GT_LAST && graf_layouts[t]) graf_layouts[t](g);
}

void grafrender(graf *g) {
    if (!g) return;
    if (g->error) {
        grafmess(g);
        return;
    }
    s16 t = g->graftype;
    if (!g->manual) {
        rctg vis = g->chartrect;
        // Leaves before a group is opened; past this point every path must reach the closing
        // DGroupClose.
        if (!WNIntVisRectangle(&vis)) return;
        DGroupOpen();
        // A chart that is too small gets a plain background, without border, titles or legend.
        if (g->toosmall) {
            if (drpattern(g->frame.fill)) {
                SSetBrush(g->frame.fill, g->frame.fillback);
                DFillRectangle(g->chartrect);
            }
        } else {
            DPaintBorder(&g->frame, g->chartrect);
            if (hasroom(g->title)) textrend(&g->title);
            if (hasroom(g->title2)) textrend(&g->title2);
            legdrend(g);
        }
    } else {
        DGroupOpen();
    }
    rctg vis = g->plotrect;
    if (WNIntVisRectangle(&vis)) {
        DGroupOpen();
        DPaintBorder(&g->plot, g->plotrect);
        if (t >= 0 && t <= GT_LAST && graf_renders[t]) graf_renders[t](g);
        DGroupClose();
    }
    // Tested a second time because a renderer can set an error too.
    if (g->error) {
        grafmess(g);
    } else if (!g->manual && g->toosmall && u8(g->frame.fillback >> 24)) {
        // The small chart skipped DPaintBorder above, so its outline is drawn here, over the plot.
        const pen &p = g->frame.frame;
        SSetPen(p.color, p.back, p.width);
        DFrameRectangle(g->chartrect);
    }
    DGroupClose();
}

void grafmess(graf *g) {
    if (!g) return;
    rctg r = g->manual ? g->plotrect : g->chartrect;
    border b = defbgborder;
    // Replaces the top byte only; the low 24 bits keep the default value.
    b.fillback = (b.fillback & 0x00FFFFFF) | (u32(12) << 24);
    DPaintBorder(&b, r);
    SSetFont(&defsysfont);
    // The text in lines that fit inside the frame, broken at spaces (a word
    // wider than the frame stands on a line of its own), centred both ways.
    clstr text = getmess(g->error);
    // Strings carry their length in the first byte, so this is a single space.
    const uchar space[2] = {1, ' '};
    // The width of four spaces is kept free.
    const s32 room = std::abs(s32(r.right) - r.left) - 4 * DQryTextLength(space);
    std::vector<std::vector<uchar>> lines;
    std::vector<uchar> line{0};
    s32 n = text ? text[0] : 0, i = 1;
    while (i <= n) {
        s32 j = i;
        while (j <= n && text[j] != ' ') ++j;  // the word text[i..j)
        std::vector<uchar> longer = line;
        if (longer[0]) longer.push_back(' ');
        longer.insert(longer.end(), text + i, text + j);
        // The length byte holds 255 at most, however long the line grows.
        longer[0] = uchar(std::min<size_t>(longer.size() - 1, 255));
        // An empty line takes the word whatever its width, so each word finds a place and the loop
        // moves on.
        if (line[0] && DQryTextLength(longer.data()) > room) {
            lines.push_back(line);
            // Copying starts one byte before the word to make room for the length byte, which is
            // written next.
            line.assign(text + i - 1, text + j);
            line[0] = uchar(j - i);
        } else {
            line = longer;
        }
        i = j + 1;
    }
    if (line[0] || lines.empty()) lines.push_back(line);
    const s32 lh = DQryHeight(), cx = (s32(r.left) + r.right) / 2, cy = (s32(r.top) + r.bottom) / 2;
    const s32 down = DQryWorldOn() ? -1 : 1;  // from one line to the next
    for (size_t k = 0; k < lines.size(); ++k) {
        // Centres the block of lines: three lines of height 200 around 5000, with y growing
        // upwards, stand at 5200, 5000 and 4800.
        s32 y = cy - down * lh * (s32(lines.size()) - 1) / 2 + down * lh * s32(k);
        SJustifyText(mkcoor(s16(cx), s16(std::clamp<s32>(y, -32768, 32767))), lines[k].data(), 1 + 4);
    }
}
