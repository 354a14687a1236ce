// Chart objects: label detection and layout of whole charts and pieces,
// manual and automatic chart layout, picking chart parts, the attributes
// of selected things, the chart element of the selection and the
// select-graphics command.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "charts/charts.h"
#include "controls/controls.h"
#include "engine/cells.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/marker.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "objects/objpriv.h"
#include "script/cmdgroups.h"
#include "script/command.h"
#include "script/decode.h"
#include "script/setone.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

// A chart sits on its sheet either as one whole object or, under manual layout, as up to five
// piece objects that share one graf and are counted in its owners. Layout finds the labels in the
// source cells, sizes the parts from the chart's rectangle or from the piece objects, and stamps
// the graf with the sheet's change count. Picking, attribute setting and the select command work
// on the window's chain of mkblk entries, which point at chart objects, so conversion drops those
// entries before it replaces objects. Routines that switch the global curw put it back before they
// return.
u16 need_inval = 0;

namespace {

// Pieces 0 to 4 are the separate objects of a manual layout; PIECE_WHOLE marks a chart still held
// in one object.
enum { ERR_GROUPED = 1121, PIECE_WHOLE = 5 };

wsrec *datasheet() { return curw ? curw->ws : www; }

// The kind is tested before k is read, because what k holds depends on chkind.
bool ischart(const chart *o) { return o && o->chkind == CHK_CHART && o->k.chgraf.g; }

// The order top, bottom, left, right is the one pieceanchor fills in.
void setfracs(chart *o, const u8 *fr) {
    o->topfrac = fr[0];
    o->bottomfrac = fr[1];
    o->leftfrac = fr[2];
    o->rightfrac = fr[3];
}

// ---- Label detection -----------------------------------------------------------

void findlabels(graf *g) {
    // With both low bits of seriesmode clear, the labels and data block already stored are left
    // alone.
    if (!(g->seriesmode & 3)) return;
    wsrec *ws = datasheet();
    if (!ws) return;
    const blk s = g->source;
    // A title taken from other cells than the source's corner is the
    // user's: it stays.
    const blk t = g->title.source;
    // A row of -2 means no title, so a negative row is never the user's. A title sitting exactly
    // on the source's corner cell came from an earlier detection and is worked out again.
    const bool usertitle = t.r1 >= 0 && !(t.r1 == s.r1 && t.r2 == s.r1 && t.c1 == s.c1 && t.c2 == s.c1);
    if (!usertitle) g->title.source.r1 = -2;
    g->collabels.r1 = -2;
    g->rowlabels.r1 = -2;
    bool rows = s.r2 > s.r1, cols = s.c2 > s.c1;
    // Only up to three cells decide: the corner, the one below and the one to its right. typecell
    // gives 1 for blank, 2 for text and 5 for a number; a neighbour outside the source counts as
    // blank, so it never makes a label.
    s16 corner = rows || cols ? typecell(ws, s.r1, s.c1) : 1;
    s16 below = rows ? typecell(ws, s16(s.r1 + 1), s.c1) : 1;
    s16 right = cols ? typecell(ws, s.r1, s16(s.c1 + 1)) : 1;
    s16 dr = s.r1, dc = s.c1;
    // A numeric corner means no labels at all: dr and dc stay at the corner and the whole source
    // is data.
    if (corner != 5) {
        if (!rows || below == 2) {
            if (rows && right == 2) {
                if (corner == 2 && !usertitle) g->title.source = blk{s.r1, s.r1, s.c1, s.c1};
                // Labels on both sides. For a source of rows 0-3 and columns 0-2, the column
                // labels are row 0, columns 1-2, the row labels are rows 1-3, column 0, and the
                // data is rows 1-3, columns 1-2. The corner belongs to neither and can only serve
                // as the title.
                g->collabels = blk{s.r1, s.r1, s16(s.c1 + 1), s.c2};
                g->rowlabels = blk{s16(s.r1 + 1), s.r2, s.c1, s.c1};
                dr = s16(s.r1 + 1);
                dc = s16(s.c1 + 1);
            } else if (cols) {
                // Reached by a single-row source, or when the text runs down the first column but
                // not along the first row. A source one column wide is skipped, since taking its
                // only column as labels would leave no data.
                g->rowlabels = blk{s.r1, s.r2, s.c1, s.c1};
                dc = s16(s.c1 + 1);
            }
        } else if (corner == 2) {
            // The cell below is not text, so the first row alone holds labels, its corner
            // included.
            g->collabels = blk{s.r1, s.r1, s.c1, s.c2};
            dr = s16(s.r1 + 1);
        }
    }
    g->data = blk{dr, s.r2, dc, s.c2};
}

// ---- Manual layout ----------------------------------------------------------------

// The windows unselect1 took entries from.
std::vector<sswin *> unselected;

// Removes the entries of g from one window's selection and notes the window, once, so that select1
// can select the chart there again. curw must already be w; unselect1 sees to that.
void forget(sswin *w, graf *g) {
    bool any = false;
    SSetPort(&w->w);
    for (grlay *l = w->objlayout; l; l = l->next)
        if (l->pane == 0 && ischart(l->obj) && l->obj->k.chgraf.g == g && l->sel) WNInvalidateRectangle(l->paint);
    for (mkblk *m = &w->sel; m;) {
        if (mk_is_object(m) && ischart(m->g.obj) && m->g.obj->k.chgraf.g == g) {
            // mbgoway removes the entry and hands back where to go on, so the loop must not step
            // to m->next itself.
            m = mbgoway(w, m);
            any = true;
        } else {
            m = m->next;
        }
    }
    if (any && std::find(unselected.begin(), unselected.end(), w) == unselected.end()) unselected.push_back(w);
}

// The pixel rectangle of a piece: the chart's bottom edge moved up by the
// piece's larger y, its left edge moved right by the piece's left.
void pieceanchor(const chart *whole, const rctg &r, blk *a, u8 *fr) {
    // World y grows upward from the chart's bottom edge, so r.bottom, the larger y, gives the
    // piece's upper row. With r.top 200 and r.bottom 1000 the piece runs from 200 to 1000 above
    // that edge. Each offset is measured from the whole chart's anchor, never from another piece.
    ssoffsetrow(whole->anchor.r2, whole->bottomfrac, s16(-r.bottom), &a->r1, &fr[0]);
    ssoffsetrow(whole->anchor.r2, whole->bottomfrac, s16(-r.top), &a->r2, &fr[1]);
    ssoffsetcol(whole->anchor.c1, whole->leftfrac, r.left, &a->c1, &fr[2]);
    ssoffsetcol(whole->anchor.c1, whole->leftfrac, r.right, &a->c2, &fr[3]);
    chfixcblk(a, fr);
}

// Lays the whole chart out at the object's size, so its pieces' rectangles
// are those of the current placement.
void layoutwhole(chart *o) {
    // The object must still be marked PIECE_WHOLE here: only then does chgrlayout use the
    // rectangle passed to it and fill in the plot, title and legend rectangles.
    rctg pix;
    grfindchart(o, &pix);
    s16 w = d2t(curw->w.port.zdpix, sat16(s32(pix.right) - pix.left));
    s16 h = d2t(curw->w.port.zdpiy, sat16(s32(pix.bottom) - pix.top));
    DSetViewport(pix);
    DSetWorld(rctg{0, 0, h, w}, 0);
    chgrlayout(o, mkcoor(0, 0), mkcoor(w, h), 1);
    DSetWorldOff();
}

// 1 when a group of the list (members searched) holds an object of g.
bool ingroup(chart *list, graf *g) {
    for (chart *o = list; o; o = o->next)
        if (o->chkind == CHK_GROUP && chfindgraf(o->k.members, g)) return true;
    return false;
}

// ---- Chart objects of pieces ---------------------------------------------------------

void findin(chart *list, graf *g, rctg *parent, s16 *legends, s16 *plots) {
    // Takes the size of the legend and plot rectangles from the piece objects of g, going down
    // into groups. The counters are shared with the recursion, so the search ends as soon as both
    // kinds have been met.
    for (chart *o = list; o && !(*legends && *plots); o = o->next) {
        if (o->chkind == CHK_GROUP) {
            rctg gr;
            // The group's own size becomes the parent for its members, whose anchors are shares of
            // it; nested groups are scaled level by level.
            setsize(o, &gr, parent);
            findin(o->k.members, g, &gr, legends, plots);
            continue;
        }
        if (!ischart(o) || o->k.chgraf.g != g) continue;
        if (o->k.chgraf.piece == 4 || o->k.chgraf.piece == 1) {
            rctg r;
            setsize(o, &r, parent);
            if (o->k.chgraf.piece == 4) {
                g->legend.r = r;
                ++*legends;
            } else {
                g->plotrect = r;
                ++*plots;
            }
        }
    }
}

// ---- Attributes --------------------------------------------------------------------

struct slots {
    fontrec *font = nullptr;
    border *frame = nullptr;
    brush *back = nullptr;
    pen *line = nullptr;
    u16 *dope = nullptr;
    view3d *view = nullptr;
    symbrec *symbol = nullptr;
};

// A slot the attribute needs that is missing is skipped and counts as
// success.
bool offered(u8 kind, const slots &s) {
    // The attribute kind is the command's first byte. Kind 1, for example, can be set through a
    // line pen or a frame, while kind 3 needs a font. An unknown kind finds no slot, so apply
    // skips it as a success.
    switch (kind) {
    case 0: return s.back || s.frame;
    case 1: return s.line || s.frame;
    case 2: return s.frame;
    case 3: return s.font;
    case 4:
    case 5: return s.dope;
    case 6: return s.symbol;
    case 7: return s.view;
    default: return false;
    }
}

// Hands the slots to the set decoder. Queries go there even when no slot fits; only a set is cut
// short, so that one command over a mixed selection does not fail at the first object lacking the
// attribute.
u16 apply(u8 *args, const slots &s) {
    // An empty command has no sub-code: the set decoder reports it.
    if (!doqry && args && args < cmdend && !offered(args[0], s)) return 1;
    return scsetone(args, s.font, s.frame, s.back, s.line, s.dope, s.symbol, s.view);
}

// Indexed by piece number: the frame piece 0 and a whole chart, 5, both stand for the frame part.
const u16 piecepart[6] = {GP_FRAME, GP_PLOT, GP_TITLE, GP_TITLE2, GP_LEGEND, GP_FRAME};

}  // namespace

u16 setgraf(graf *g, u16 part, s16 index, u8 *args) {
    slots s;
    marker *mark = nullptr;
    // The slots point straight into the graf, so a set changes the chart in place. Slots the part
    // does not have stay null and are dealt with by apply.
    grafgetset(g, part, index, &s.line, &s.back, &s.frame, &s.font, nullptr, &mark, &s.view);
    // A series' marker is laid out as the symbol record the set command takes.
    static_assert(sizeof(marker) == sizeof(symbrec) && offsetof(marker, size) == offsetof(symbrec, size));
    s.symbol = reinterpret_cast<symbrec *>(mark);
    return apply(args, s);
}

namespace {

// ---- Select graphics -----------------------------------------------------------------

bool isfield(const chart *o) {
    return (o->chkind == CHK_CONTROL || o->chkind == CHK_FIELD) && o->k.control && o->k.control->ctkind == CT_FIELD;
}
bool iscontrol(const chart *o) { return o->chkind == CHK_CONTROL || o->chkind == CHK_FIELD; }

bool matches(const chart *o, const valrec &v, clstr text) {
    if (v.type == VT_NUMBER) {
        double d = v.v.num;
        // Written as a negated test so that NaN is refused too. Values outside 0 to 4294967295
        // must not reach the cast, which would be undefined; a fraction is cut off, so 3.7 matches
        // id 3.
        if (!(d >= 0 && d < 4294967296.0)) return false;
        return o->id == u32(d);
    }
    return cistrcmp(o->name, text) == 0;
}

// The entry kinds the select-graphics command makes of its new entries.
struct newent {
    chart *obj;
    u16 kind, part, index;
};

// The indices of series or axes asked for after a part code.
struct indexspec {
    bool all = false;
    std::vector<s16> list;
    bool titles = false;
};

// Reads an "all" byte, then, if it is zero, pairs of a non-zero marker byte and a short until a
// zero marker. Axes have one more byte asking for their titles. The result of the latest read is
// left in last for the caller.
u16 readindices(u8 **p, u16 part, indexspec *spec, u16 *last) {
    u8 all;
    if (!(*last = clipraw(p, &all))) return 0;
    spec->all = all != 0;
    if (!all) {
        for (;;) {
            u8 marker;
            if (!(*last = clipraw(p, &marker)) || !marker) break;
            s16 i;
            if (!(*last = clipshort(p, &i))) break;
            if (i < 1) i = 1;
            // The command counts axes from 1 but parts count them from 0, up to 3: index 1 becomes
            // 0, and 9 is held at 3. Series stay 1-based.
            if (part == GP_AXIS) i = s16(std::min<s16>(s16(i - 1), 3));
            spec->list.push_back(i);
        }
    }
    if (part == GP_AXIS) {
        u8 t;
        if ((*last = clipraw(p, &t))) spec->titles = t != 0;
    }
    return 1;
}

// One entry per index of a chart's series or axes.
void expand(const newent &e, const indexspec &spec, std::vector<newent> &out) {
    graf *g = e.obj->k.chgraf.g;
    u16 part = spec.titles ? u16(GP_AXISTITLE) : e.part;
    if (spec.all) {
        s16 n;
        if (e.part == GP_AXIS) {
            n = 4;
            for (s16 i = 3; i >= 0; i--) out.push_back({e.obj, MK_CHARTPART, part, u16(i)});
            return;
        }
        n = g->nseries;
        // Where the legend keys show levels, the entries follow the value axis's major divisions
        // instead of the series count: 5 divisions give 5 entries, or 6 in the second mode.
        if (g->legend.keykind == LEGEND_LEVELS1) n = g->axes[AX_VALUE].majordiv;
        if (g->legend.keykind == LEGEND_LEVELS2) n = s16(g->axes[AX_VALUE].majordiv + 1);
        for (s16 i = n; i >= 1; i--) out.push_back({e.obj, MK_CHARTPART, part, u16(i)});
        return;
    }
    for (s16 i : spec.list) {
        // An index past the series table goes to seriesall first; when that refuses, this index
        // and the ones after it in the list are dropped.
        if (e.part == GP_SERIES && i > g->seriescap && !seriesall(g, i)) break;
        out.push_back({e.obj, MK_CHARTPART, part, u16(i)});
    }
}

}  // namespace

// ---- Chart objects ---------------------------------------------------------------

s16 typecell(wsrec *ws, s16 row, s16 col) {
    if (!ws) return 1;
    // getcell leaves the cell in the global aitem, so everything needed from it is read before
    // another cell is fetched.
    getcell(ws, row, col);
    if (aitem.flags & CF_CLEARED) return 1;
    switch (cellkind(&aitem)) {
    case CK_STEXT:
    case CK_LTEXT: return 2;
    case CK_NUMBER: {
        u16 k = fmt_kind(aitem.fmt);
        // Numbers in formats of kinds 5 to 13 count as text, so a row or column of them is taken
        // as labels, not as data.
        return k >= 5 && k <= 13 ? 2 : 5;
    }
    default: return 1;
    }
}

void chgrlabels(graf *g) {
    if (g) findlabels(g);
}

// Only the size is worked out: the rectangle always starts at 0,0.
void setsize(chart *o, rctg *out, rctg *parent) {
    if (parent) {  // a member: its share of the group's size
        s32 h = parent->bottom - parent->top, w = parent->right - parent->left;
        // A member's anchor runs from 0 to 16383 across its group instead of holding rows and
        // columns. An anchor of 0 to 16383 is thus as large as the group.
        s32 t = cvt(o->anchor.r1, h, 16383), b = cvt(o->anchor.r2, h, 16383);
        s32 l = cvt(o->anchor.c1, w, 16383), r = cvt(o->anchor.c2, w, 16383);
        *out = rctg{0, 0, sat16(b - t), sat16(r - l)};
        return;
    }
    s32 a[2], b[2];
    // On the sheet, both corners are turned into twips and subtracted. The difference is taken in
    // 64 bits and then limited to what an s16 holds.
    ssrc2twips(o->anchor.r1, o->anchor.c1, o->topfrac, o->leftfrac, a);
    ssrc2twips(o->anchor.r2, o->anchor.c2, o->bottomfrac, o->rightfrac, b);
    *out = rctg{0, 0, sat16(s64(b[0]) - a[0]), sat16(s64(b[1]) - a[1])};
}

void findthem(chart *o, graf *g, rctg *parent, s16 *legends, s16 *plots) { findin(o, g, parent, legends, plots); }

void chgrlayout(void *what, coor tl, coor br, s16 isobject) {
    if (!what) return;
    chart *o = isobject ? static_cast<chart *>(what) : nullptr;
    // isobject tells what the pointer is. For a bare graf only the labels are found: without an
    // object there is no piece number, and the stamp is left as it was.
    graf *g = o ? o->k.chgraf.g : static_cast<graf *>(what);
    if (!g) return;
    findlabels(g);
    if (!o) return;
    wsrec *ws = datasheet();
    if (o->k.chgraf.piece == PIECE_WHOLE) {
        g->chartrect = rctg{coor_v(tl), coor_h(tl), coor_v(br), coor_h(br)};
        DSetWorld(g->chartrect, 0);
        graflayout(g);
    } else if (ws) {
        s16 legends = 0, plots = 0;
        // For a piece, the rectangles passed in are not used; the sizes come from the legend and
        // plot objects on the sheet, so laying out any one piece lays out both.
        findthem(ws->objs, g, nullptr, &legends, &plots);
        // Contour charts, and surface charts whose value axis has display 0, lay out the legend
        // before the plot; the others do it after.
        bool legendfirst = g->graftype == GT_CONTOUR || (g->graftype == GT_SURFACE && g->axes[AX_VALUE].display == 0);
        if (legendfirst && legends) legdlayo(g);
        if (plots) graflayout(g);
        if (!legendfirst && legends) legdlayo(g);
    }
    if (ws) g->stamp = ws->changes;
}

void chwldcoor(coor *out, coor tl, coor br, coor p) {
    // Gives twips from the chart's left and bottom edges, with y turned to grow upward. The 1
    // counts the edge pixel itself: with the bottom at 100, a point at 100 is 1 pixel up and one
    // at 90 is 11. Without a window 100 dots per inch is assumed.
    s16 dh = curw ? curw->w.port.zdpix : 100, dv = curw ? curw->w.port.zdpiy : 100;
    *out = mkcoor(d2t(dh, sat16(s32(coor_h(p)) - coor_h(tl) + 1)), d2t(dv, sat16(s32(coor_v(br)) - coor_v(p) + 1)));
}

u16 chpickgraf(graf *g, coor p, s16 piece, u16 *part, u16 *index) {
    switch (piece) {
    case 1:
        if (!pickplot(g, p, part, index)) return 0;
        // On a separate plot piece only axes, axis titles and value labels can be picked; another
        // hit is reported as nothing.
        return *part == GP_AXIS || *part == GP_AXISTITLE || *part == GP_VALUELABELS;
    // The part is filled in although the result says nothing was picked, since a title piece has
    // no parts inside it.
    case 2: *part = GP_TITLE; return 0;
    case 3: *part = GP_TITLE2; return 0;
    case 4: return picklegd(g, p, part, index);
    case PIECE_WHOLE: return pickgraf(g, p, part, index);
    default: return 0;
    }
}

// Selects the chart part under a point. It returns 1 only when a new entry was added; a locked
// chart, a miss or a part already selected gives 0 and leaves the selection as it was.
u16 gringraf(grlay *l, coor p) {
    sswin *w = curw;
    if (!w || !l || !ischart(l->obj) || (l->obj->flags & CHF_LOCKED)) return 0;
    chart *o = l->obj;
    graf *g = o->k.chgraf.g;
    coor wp;
    chwldcoor(&wp, mkcoor(l->pix.left, l->pix.top), mkcoor(l->pix.right, l->pix.bottom), p);
    // The chart's world mapped onto its pixels as when drawn: the projected
    // 3-D axes, value labels and knob distances are measured in pixels.
    SSetPort(&w->w);
    DSetViewport(l->pix);
    DSetWorld(rctg{0, 0, d2t(w->w.port.zdpiy, sat16(s32(l->pix.bottom) - l->pix.top)),
                   d2t(w->w.port.zdpix, sat16(s32(l->pix.right) - l->pix.left))},
              0);
    const rctg *piece = nullptr;
    switch (o->k.chgraf.piece) {
    case 1: piece = &g->plotrect; break;
    case 4: piece = &g->legend.r; break;
    default: break;
    }
    if (piece) {  // a piece's pixels show its part of the chart's world
        DSetWorld(*piece, 0);
        wp = p;
        DViewportToWorld(&wp);
    }
    u16 part = 0, index = 0;
    u16 picked = chpickgraf(g, wp, s16(o->k.chgraf.piece), &part, &index);
    // The world mapping is switched off before the first return that follows it, so a miss does
    // not leave it on for later drawing.
    DSetWorldOff();
    if (!picked) return 0;
    for (mkblk *m = &w->sel; m; m = m->next)
        if (m->kind == MK_CHARTPART && ischart(m->g.obj) && m->g.obj->k.chgraf.g == g && m->g.part == part &&
            m->g.index == index)
            return 0;
    if (!(press_mods & 3)) {  // neither Control nor Shift keeps the selection
        grknobs(0, 1);
        // Chart entries go through mbgoway first; ssunselect then deals with the rest of the
        // selection.
        for (mkblk *m = &w->sel; m;) m = mk_is_object(m) ? mbgoway(w, m) : m->next;
        ssunselect(w);
    }
    mkblk e{};
    mk_set_chartpart(&e, o, part, index);
    if (!ssaddmkblk(&w->sel, &e)) return 0;
    grlinkmkblks();
    SSetPort(&w->w);
    chgrinvalknobs(l->pix, l->paint, g, s16(o->k.chgraf.piece), 1);
    return 1;
}

// ---- Manual and automatic layout -------------------------------------------------------

u16 grafpiece(graf *g, s16 piece) {
    switch (piece) {
    case 0:
    case 1: return 1;
    case 2: return g->title.source.r1 != -2 && g->title.position != TB_HIDDEN;
    case 3: return g->title2.source.r1 != -2 && g->title2.position != TB_HIDDEN;
    case 4: return g->legend.keykind != 0 && g->legend.position <= 3;
    default: return 0;
    }
}

// Goes through the windows on the current sheet, making each one curw while its entries are
// dropped. The list of windows must be empty beforehand, or select1 would also visit windows left
// from an earlier chart.
void unselect1(graf *g) {
    if (!curw || !curw->ws) return;
    sswin *keep = curw;
    forsheetwins(
        curw->ws,
        [](sswin *w, void *arg) {
            curw = w;
            forget(w, static_cast<graf *>(arg));
        },
        g);
    curw = keep;
    SSetPort(&keep->w);
}

// Selects the objects that now show g, in the windows noted by forget. After a change to manual
// layout these are the several pieces, after the reverse the single object.
void select1(graf *g) {
    sswin *keep = curw;
    for (sswin *w : unselected) {
        curw = w;
        for (chart *o = w->ws->objs; o; o = o->next)
            if (ischart(o) && o->k.chgraf.g == g) grselo(o);
        SSetPort(&w->w);
        grknobs(1, 0);
    }
    unselected.clear();
    curw = keep;
    if (keep) SSetPort(&keep->w);
}

void chgr2manual(chart *o) {
    wsrec *ws = curw->ws;
    graf *g = o->k.chgraf.g;
    // Must come first, while the object is still whole: the piece anchors below are cut from the
    // rectangles this layout produces.
    layoutwhole(o);
    chart **at = &ws->objs;
    while (*at && *at != o) at = &(*at)->next;
    if (!*at) return;
    *at = o->next;
    o->next = nullptr;
    g->manual = 1;
    const rctg *rects[5] = {nullptr, &g->plotrect, &g->title.r, &g->title2.r, &g->legend.r};
    chart whole{};  // the record is only as long as its kind
    // Copied after the object is unlinked, so the copies start with no next pointer, and before
    // its piece number changes, so each piece is measured from the full chart's anchor. Only
    // chsize bytes may be read or written.
    memcpy(&whole, o, chsize(CHK_CHART));
    bool first = true;
    for (s16 piece = 0; piece < 5; piece++) {
        if (!grafpiece(g, piece)) continue;
        // The original object becomes piece 0, which always exists and keeps the full anchor.
        // Later pieces are new records, each counted as one more owner of the shared graf.
        chart *p = o;
        if (!first) {
            p = static_cast<chart *>(erralloc(chsize(CHK_CHART)));
            if (!p) continue;  // a piece that cannot be made is missing
            memcpy(p, &whole, chsize(CHK_CHART));
            g->owners++;
        }
        if (rects[piece]) {
            u8 fr[4];
            pieceanchor(&whole, *rects[piece], &p->anchor, fr);
            setfracs(p, fr);
        }
        first = false;
        p->k.chgraf.piece = u16(piece);
        // Each piece goes in at the original's place, ahead of the one before it, so the list
        // holds legend, second title, title, plot and then frame.
        p->next = *at;
        *at = p;
    }
    // One less than the change count makes the stamp differ from it, marking the layout as out of
    // date.
    g->stamp = u16(ws->changes - 1);  // the pieces lay out from their objects
}

void chgr2auto(graf *g) {
    wsrec *ws = curw->ws;
    chart *keep = nullptr;
    for (chart *o = ws->objs; o; o = o->next)
        if (ischart(o) && o->k.chgraf.g == g) keep = o;
    if (!keep) return;
    for (chart **pp = &ws->objs; *pp;) {
        chart *o = *pp;
        if (o != keep && ischart(o) && o->k.chgraf.g == g) {
            *pp = o->next;
            o->next = nullptr;
            chlistfree(o);  // drops one owner of g
        } else {
            pp = &o->next;
        }
    }
    keep->k.chgraf.piece = PIECE_WHOLE;
    g->manual = 0;
    g->stamp = u16(ws->changes - 1);
}

// Converts the selected charts to manual or automatic layout. They are gathered first because
// conversion removes entries from the very selection being walked.
void chmanuallayout(s16 manual) {
    sswin *w = curw;
    if (!w || !w->ws) return;
    std::vector<chart *> objs;
    std::vector<graf *> grafs;
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (m->kind != MK_OBJECT || !ischart(m->g.obj) || (m->g.obj->flags & CHF_LOCKED)) continue;
        chart *o = m->g.obj;
        graf *g = o->k.chgraf.g;
        bool want = manual ? o->k.chgraf.piece == PIECE_WHOLE && !g->toosmall : o->k.chgraf.piece < 5;
        // Several selected pieces can share one graf; it is converted only once.
        if (!want || std::find(grafs.begin(), grafs.end(), g) != grafs.end()) continue;
        if (ingroup(w->ws->objs, g)) {
            error(ERR_GROUPED);
            // A chart held in a group cannot be converted. Gathering stops here, but charts found
            // earlier are still converted below.
            break;
        }
        objs.push_back(o);
        grafs.push_back(g);
    }
    for (size_t i = 0; i < objs.size(); i++) {
        unselected.clear();
        unselect1(grafs[i]);
        if (manual)
            chgr2manual(objs[i]);
        else
            chgr2auto(grafs[i]);
        ssgrlayout(w->ws);
        select1(grafs[i]);
    }
    ssgrlayout(w->ws);
    grlinkmkblks();
}

// ---- Attributes ---------------------------------------------------------------------

u16 setone(chart *o, u8 *args, mkblk *) {
    slots s;
    // With no slots, a set on a locked object changes nothing and still reports success, so the
    // rest of the selection goes on.
    if (o->flags & CHF_LOCKED) return apply(args, s);
    switch (o->chkind) {
    case CHK_CONTROL:
    case CHK_FIELD: {
        ctrl *c = o->k.control;
        if (!c) return apply(args, s);
        if (c->ctkind == CT_FIELD && !doqry && args && args < cmdend && (args[0] == 3 || args[0] == 4))
            return edset(c, args, chcteveryinstance);
        CTGetSet(c, nullptr, nullptr, &s.frame, &s.font, &s.dope);
        return apply(args, s);
    }
    case CHK_CHART: {
        // Limits the index to the six entries of piecepart.
        u16 piece = std::min<u16>(o->k.chgraf.piece, 5);
        return o->k.chgraf.g ? setgraf(o->k.chgraf.g, piecepart[piece], 0, args) : apply(args, s);
    }
    case CHK_LINE: s.back = &o->k.chline.fill; s.line = &o->k.chline.line; break;
    case CHK_ARC: s.back = &o->k.charc.fill; s.line = &o->k.charc.line; break;
    case CHK_OVAL: s.back = &o->k.choval.fill; s.line = &o->k.choval.line; break;
    case CHK_POLYGON: s.back = &o->k.chpoly.fill; s.line = &o->k.chpoly.line; break;
    case CHK_RECT: s.frame = &o->k.chrect; break;
    case CHK_GROUP:
        // The command is applied to each member in turn, nested groups included. The first failure
        // ends it, and members already set keep the new attribute.
        for (chart *m = o->k.members; m; m = m->next)
            if (!setone(m, args, nullptr)) return 0;
        return apply(args, s);
    default: break;
    }
    return apply(args, s);
}

// Applies one attribute command to every selected thing, or answers a query from them. It stops at
// the first failure, leaving earlier changes in place, and need_inval tells whether something was
// set and must be redrawn.
u16 chset(u8 *args) {
    need_inval = 0;
    sswin *w = psswin ? psswin : curw;
    bool query = doqry || !args;
    if (!w || !w->ws) return query ? 1 : 0;  // a query without a sheet finds nothing
    wsrec *ws = w->ws;
    u8 none[1] = {0};
    u8 *a = args ? args : none;
    u8 kind = a[0];
    u16 r = 1;
    // The helpers called below work on curw, so it follows the chosen window until the loop is
    // over.
    sswin *keep = curw;
    curw = w;
    for (mkblk *m = &w->sel; m; m = m->next) {
        slots s;
        bool sheetpart = false, gridpen = false;
        switch (m->kind) {
        case MK_CELLS: s.line = &ws->gridpen; gridpen = true; break;
        case MK_TITLE: s.line = &ws->titlepen; gridpen = true; break;
        case MK_SHEET:
            s.font = &ws->font;
            s.back = &ws->bgbrush;
            s.line = &ws->hdpen;
            gridpen = true;
            if (!query) ssinvalheading(ws);
            break;
        case 7: s.frame = &ws->header.frame; sheetpart = true; break;
        case 6: s.frame = &ws->footer.frame; sheetpart = true; break;
        case 8: s.frame = &ws->pgframe; sheetpart = true; break;
        case MK_OBJECT:
            if (!m->g.obj) continue;
            r = setone(m->g.obj, a, m);
            break;
        case MK_CHARTPART:
            if (!ischart(m->g.obj) || (m->g.obj->flags & CHF_LOCKED)) {
                r = apply(a, s);
                break;
            }
            r = setgraf(m->g.obj->k.chgraf.g, m->g.part, s16(m->g.index), a);
            break;
        default: continue;
        }
        if (m->kind != MK_OBJECT && m->kind != MK_CHARTPART) {
            r = apply(a, s);
            if (r && !query && gridpen) {
                u16 width = s.line->width;
                // The grid, title, heading and page-break pens share one width, so a width set
                // through one of them is copied to the others and to gridwidth.
                ws->hdpen.width = ws->titlepen.width = ws->gridpen.width = ws->brkpen.width = width;
                ws->gridwidth = width;
            }
            // Queued once the new width is stored: every row and column moves
            // with it, so the whole window lays out and repaints.
            if (!query && (gridpen || sheetpart) && (kind == 1 || kind == 2))
                ssinvalidate(ws, -1, LASTRC, -1, LASTRC, 0x26D, 0x107);
        }
        if (!r) break;
        if (!query) need_inval = 1;
    }
    if (!query && need_inval) invalcharts(0);
    curw = keep;
    return r;
}

// Returns the first selected chart element that fits the part, and the type of the result depends
// on it: a series record, an axis record or otherwise the graf. Part 0 asks for the graf of the
// first selected chart, whatever is selected in it.
void *chgetgrafelt(s16 part) {
    sswin *w = psswin ? psswin : curw;
    if (!w) return nullptr;
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (!ischart(m->g.obj) || !mk_is_object(m)) continue;
        graf *g = m->g.obj->k.chgraf.g;
        if (m->kind == MK_OBJECT) {
            if (part == 0) return g;
            continue;
        }
        // Past this point the entry is a chart part; whole-object entries answer only part 0.
        if (part != 0 && m->g.part != u16(part)) continue;
        if (m->g.part == GP_SERIES) {  // 1-based, within the table
            if (m->g.index < 1 || m->g.index > g->seriescap || !g->series) return nullptr;
            return part == 0 ? static_cast<void *>(g) : &g->series[m->g.index - 1];
        }
        if (m->g.part == GP_AXIS) {
            // Axis indices count from 0, unlike the 1-based series above.
            if (m->g.index > 3) return nullptr;
            return part == 0 ? static_cast<void *>(g) : &g->axes[m->g.index];
        }
        return g;
    }
    return nullptr;
}

// ---- Select graphics -------------------------------------------------------------------

s16 thegrtyp(s16 code) {
    // Turns a part code into the piece object that shows it under manual layout: code 1 gives
    // piece 2, the title, and codes 4 to 6 lie on the plot, piece 1. Other codes give -1, which
    // matches no piece.
    static const s16 pieces[9] = {0, 2, 3, 4, 1, 1, 1, 0, 1};
    return code >= 0 && code <= 8 ? pieces[code] : -1;
}

// Reads a drop byte, a class byte and what that class needs, then selects the objects found. Each
// read sets last, and a failed one keeps the later steps from reading on. The new entries are
// added after the old selection; when nothing matches, the old selection stays and the result is
// that of the last read.
u16 ssslctgraph(u8 *args) {
    sswin *w = curw ? curw : psswin;
    if (!w || !w->ws || !args) return 0;
    sswin *keepw = curw;
    curw = w;
    u8 *p = args;
    u8 drop = 0, cls = 0;
    u16 last = clipraw(&p, &drop);
    if (last && drop) {
        grknobs(0, 1);
        for (mkblk *m = &w->sel; m;) m = mk_is_object(m) ? mbgoway(w, m) : m->next;
        ssmovecursor(w, 0xC100, 0, 0, 0, 0);
    }
    // the selection is set aside while the new one is made
    grknobs(0, 1);
    // The first entry lives inside the window, so this copy takes over the chain behind it. Until
    // the two are joined, each chain must be freed or put back exactly once.
    mkblk saved = w->sel;
    mkblk *savedcur = w->cursel;
    w->sel = mkblk{};
    w->cursel = &w->sel;
    std::vector<chart *> found;
    u16 matched = 0;
    s16 focus = 0;
    if (last) last = clipraw(&p, &cls);
    if (last) {
        auto each = [&](auto pred) {
            // An object named twice, for instance by both id and name, is added only once.
            for (chart *o = w->ws->objs; o; o = o->next)
                if (pred(o) && std::find(found.begin(), found.end(), o) == found.end()) found.push_back(o);
        };
        uchar text[LSTR_BUF + 1];
        valrec v{};
        switch (cls) {
        case 0: each([](chart *o) { return isfield(o) && (o->k.control->k.field.fieldword & 0x100); }); break;
        case 1: each([](chart *o) { return isfield(o) && !(o->k.control->k.field.fieldword & 0x100); }); break;
        case 2: each([](chart *o) { return iscontrol(o) && !isfield(o); }); break;
        case 3: each([](chart *o) { return !iscontrol(o); }); break;
        case 4:
            // Markers and values alternate until a zero marker, each value being an id or a name.
            // The part code that may follow is read further down.
            for (;;) {
                u8 marker;
                if (!(last = clipraw(&p, &marker)) || !marker) break;
                if (!(last = clipvalue(&p, &v, text))) break;
                if (v.type != VT_NUMBER && v.type != VT_STRING) break;
                each([&](chart *o) { return matches(o, v, text); });
            }
            break;
        case 5:
            focus = 1;
            if ((last = clipvalue(&p, &v, text)) && (v.type == VT_NUMBER || v.type == VT_STRING))
                each([&](chart *o) { return isfield(o) && matches(o, v, text); });
            break;
        default: each([](chart *) { return true; }); break;
        }
    }
    // the new entries, turned into chart parts when a part code follows
    std::vector<newent> ents;
    for (chart *o : found) ents.push_back({o, MK_OBJECT, 0, 0});
    if (last && cls == 4) {
        u8 code = 0;
        last = clipraw(&p, &code);
        if (last && code) {
            static const u16 parts[9] = {0, 1, 2, 3, 4, 5, 6, 0, GP_VALUELABELS};
            indexspec spec;
            if (code == GP_SERIES || code == GP_AXIS) readindices(&p, code, &spec, &last);
            std::vector<newent> out;
            for (const newent &e : ents) {
                if (code > 8 || !ischart(e.obj)) continue;
                // On a whole chart the code selects a part inside it. Under manual layout the part
                // is an object of its own, so the matching piece is selected as an object; things
                // that are not charts drop out.
                if (e.obj->k.chgraf.piece == PIECE_WHOLE) {
                    newent pe{e.obj, MK_CHARTPART, parts[code], 0};
                    if (code == GP_SERIES || code == GP_AXIS)
                        expand(pe, spec, out);
                    else
                        out.push_back(pe);
                } else if (s16(e.obj->k.chgraf.piece) == thegrtyp(code)) {
                    out.push_back(e);
                }
            }
            ents = out;
        }
    }
    u16 ok = 1;
    for (const newent &e : ents) {
        mkblk m{};
        if (e.kind == MK_OBJECT)
            mk_set_object(&m, e.obj);
        else
            mk_set_chartpart(&m, e.obj, e.part, e.index);
        if (!ssaddmkblk(&w->sel, &m)) {
            ok = 0;
            break;
        }
    }
    matched = w->sel.kind != MK_EMPTY;
    if (!ok) {  // out of memory: nothing half-made stays
        // Frees only the new chain; the old head is then put back with its chain untouched, and
        // savedcur is still valid.
        free_mkblks(&w->sel);
        w->sel = saved;
        w->cursel = savedcur;
        grlinkmkblks();
        curw = keepw;
        return 0;
    } else if (!matched) {
        w->sel = saved;
        w->cursel = savedcur;
    } else {
        if (focus) {
            for (mkblk *m = &w->sel; m; m = m->next)
                if (m->kind == MK_OBJECT && isfield(m->g.obj)) {
                    ctactivate(&w->ctx, m->g.obj->k.control, 1);
                    break;
                }
        }
        if (saved.kind != MK_EMPTY || saved.next) {
            // The new head sits in the window's own slot, which the old head needs back, so it
            // moves to a record of its own before being linked behind the old chain.
            mkblk *copy = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
            if (!copy) {  // the whole selection goes
                free_mkblks(&w->sel);
                w->sel = saved;
                // Both chains are freed, the new one before the old head overwrites it, and the
                // cursor entry goes back to the window's own slot, as savedcur may point at a
                // freed entry.
                free_mkblks(&w->sel);
                w->cursel = &w->sel;
                grlinkmkblks();
                curw = keepw;
                return 0;
            }
            *copy = w->sel;
            w->sel = saved;
            w->cursel = savedcur;
            mkblk *tail = &w->sel;
            while (tail->next) tail = tail->next;
            tail->next = copy;
        }
    }
    grlinkmkblks();
    SSetPort(&w->w);
    grknobs(1, 0);
    curw = keepw;
    return matched ? 1 : last;
}
