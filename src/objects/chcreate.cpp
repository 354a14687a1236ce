// Object templates, creation, copying and the arithmetic that ties an
// object to the cells under it.
#include <algorithm>
#include <cstring>

#include "charts/charts.h"
#include "controls/controls.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "objects/objpriv.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

// Builds the sheet's drawing objects from per-kind templates and maps them to cells, pixels and
// twips. chinit must fill the templates first; until then their sizes in deflist are 0 and
// chcreate refuses to work. chcreate copies a template, links the new object at the head of the
// sheet in www and fills it from a source, while chcopy duplicates selected objects between sheets
// through chdupchart. The painting and unit conversion code depends on the global current window,
// curw, so callers that switch it must put it back.
const coor icon0segs[13] = {
    mkcoor(6141, 2047),   mkcoor(10235, 2047),  mkcoor(10235, 6141),  mkcoor(14329, 6141), mkcoor(14329, 10235),
    mkcoor(10235, 10235), mkcoor(10235, 14329), mkcoor(6141, 14329),  mkcoor(6141, 10235), mkcoor(2047, 10235),
    mkcoor(2047, 6141),   mkcoor(6141, 6141),   mkcoor(6141, 2047),
};
// A single stroke path: it passes through the centre (8188, 8188) a second time so that both bars
// are drawn without lifting the pen.
const coor icon1segs[5] = {
    mkcoor(8188, 2047), mkcoor(8188, 14329), mkcoor(8188, 8188), mkcoor(2047, 8188), mkcoor(14329, 8188),
};
const coor graphsegs[12] = {
    mkcoor(0, 0),         mkcoor(0, 16383),     mkcoor(16383, 16383), mkcoor(14329, 16383),
    mkcoor(14329, 0),     mkcoor(10235, 0),     mkcoor(10235, 16383), mkcoor(6141, 16383),
    mkcoor(6141, 8188),   mkcoor(2047, 8188),   mkcoor(2047, 16383),  mkcoor(0, 16383),
};
const coor polysegs[5] = {
    mkcoor(2500, 1500), mkcoor(13000, 1500), mkcoor(15000, 15000), mkcoor(1500, 15000), mkcoor(7500, 9000),
};

namespace {
// The templates; the point lists are the tables above and never freed.
chart t_icon0, t_icon1, t_ctrl, t_fld, t_graph, t_line, t_arc, t_oval, t_rect, t_poly, t_pict, t_graphpoly;
coor p_icon0[13], p_icon1[5], p_graph[12], p_poly[5];

// The low 24 bits come from the current foreground and the top 8 bits stay as in defpen. The
// colour is captured at the time of the call, so a later change of foreground needs chinit again
// to reach the templates.
pen objpen() {
    pen p = defpen;
    p.color = (foreground & 0x00FFFFFF) | (defpen.color & 0xFF000000);
    return p;
}

// pts must have room for n points and outlive the template, because the template keeps the pointer
// and not a copy of the list.
void polytmpl(chart *t, brush b, u16 flags, coor *pts, const coor *src, s16 n) {
    *t = chart{};
    t->chkind = CHK_POLYGON;
    t->k.chpoly.fill = b;
    t->k.chpoly.line = objpen();
    t->k.chpoly.flags = flags;
    t->k.chpoly.arrowsize = 540;
    std::copy(src, src + n, pts);
    t->k.chpoly.npoints = n;
    t->k.chpoly.points = pts;
}

}  // namespace

// Indexed directly by object kind in chcreate and by tool number in chbutton, so the order of
// entries must match the CHK_ values. A size of 0 marks a table that chinit has not filled.
deflistent deflist[11] = {
    {&t_icon0, 0}, {&t_icon1, 0}, {&t_ctrl, 0}, {&t_fld, 0}, {&t_graph, 0}, {&t_line, 0},
    {&t_arc, 0},   {&t_oval, 0},  {&t_rect, 0}, {&t_poly, 0}, {&t_pict, 0},
};
chart *icon0poly = &t_icon0, *icon1poly = &t_icon1, *graphpoly = &t_graphpoly;
rctg chctrlrect[2];
s16 drawarrow = 540;

void chinit() {
    polytmpl(&t_icon0, defbgbrush, 1, p_icon0, icon0segs, 13);
    polytmpl(&t_icon1, defbgbrush, 0, p_icon1, icon1segs, 5);
    t_ctrl = chart{};
    t_ctrl.chkind = CHK_CONTROL;
    t_fld = chart{};
    t_fld.chkind = CHK_FIELD;
    t_graph = chart{};
    t_graph.chkind = CHK_CHART;
    t_line = chart{};
    t_line.chkind = CHK_LINE;
    t_line.k.chline.fill = defbgbrush;
    t_line.k.chline.line = objpen();
    t_line.k.chline.arrowsize = 540;
    t_arc = chart{};
    t_arc.chkind = CHK_ARC;
    t_arc.k.charc.fill = defbgbrush;
    t_arc.k.charc.fill.color = drsetpattern(defbgbrush.color, 0);
    t_arc.k.charc.line = objpen();
    t_arc.k.charc.centre = mkcoor(0, 16383);
    t_arc.k.charc.start = 0;
    t_arc.k.charc.extent = 900;
    t_oval = chart{};
    t_oval.chkind = CHK_OVAL;
    t_oval.k.choval.fill = defbgbrush;
    t_oval.k.choval.line = objpen();
    t_rect = chart{};
    t_rect.chkind = CHK_RECT;
    t_rect.k.chrect = defbgborder;
    t_rect.k.chrect.frame.color = (foreground & 0x00FFFFFF) | (defbgborder.frame.color & 0xFF000000);
    polytmpl(&t_poly, defbgbrush, 1, p_poly, polysegs, 5);
    t_pict = chart{};
    t_pict.chkind = CHK_PICTURE;
    brush gb = defbgbrush;
    gb.color = drsetpattern(gb.color, 4);
    polytmpl(&t_graphpoly, gb, 1, p_graph, graphsegs, 12);
    // Done last, since a nonzero size is what lets chcreate use a template.
    for (u16 k = 0; k < 11; k++) deflist[k].size = chsize(deflist[k].tmpl->chkind);
}

// Clearing the sizes makes chcreate return 0 until chinit runs again.
void objects_reset() {
    for (chart *t : {&t_icon0, &t_icon1, &t_ctrl, &t_fld, &t_graph, &t_line, &t_arc, &t_oval, &t_rect, &t_poly,
                     &t_pict, &t_graphpoly})
        *t = chart{};
    for (auto &d : deflist) d.size = 0;
    chctrlrect[0] = chctrlrect[1] = rctg{};
    drawarrow = 540;
    objstate_reset();
}

// ---- Creation -----------------------------------------------------------------

void forsheetwins(wsrec *ws, void (*fn)(sswin *w, void *arg), void *arg) {
    for (wind *p = pwin; p; p = p->next) {
        if (p->winkind != WKIND_SHEET) continue;
        sswin *w = reinterpret_cast<sswin *>(p);
        if (w->ws == ws) fn(w, arg);
    }
}

namespace {
// grlayout and grpaint are given no window, so curw and the port are switched to w first. Only
// curw is restored here; chcreate sets the port back after the last window.
void paintnew(sswin *w, void *arg) {
    sswin *keep = curw;
    curw = w;
    SSetPort(&w->w);
    grlayout();
    grpaint(static_cast<chart *>(arg));
    curw = keep;
}
}  // namespace

// fr holds the edge fractions in the order top, bottom, left, right. Returns 0 with nothing linked
// when an argument is unusable, the templates are not ready or memory runs out; in those cases the
// source still owns its contents.
u16 chcreate(blk *anchor, u8 *fr, s16 kind, chart *source, s16 quiet) {
    if (kind < CHK_CONTROL || kind > CHK_PICTURE || !www || !anchor || !fr) return 0;
    // these kinds take their contents from the source
    if (!source && (kind == CHK_CONTROL || kind == CHK_CHART || kind == CHK_POLYGON || kind == CHK_PICTURE)) return 0;
    const deflistent &d = deflist[kind];
    if (!d.size) return 0;  // no templates yet
    // The block has the size for this kind, not that of a whole chart, so the template is copied
    // by bytes with d.size and a struct assignment would not do.
    chart *o = static_cast<chart *>(erralloc(d.size));
    if (!o) return 0;
    memcpy(static_cast<void *>(o), d.tmpl, d.size);
    o->id = ++www->lastobjid;
    o->chkind = u16(kind);
    // New objects go to the head of the list.
    o->next = www->objs;
    www->objs = o;
    o->anchor = *anchor;
    o->topfrac = fr[0];
    o->bottomfrac = fr[1];
    o->leftfrac = fr[2];
    o->rightfrac = fr[3];
    switch (kind) {
    case CHK_CONTROL: {
        www->modified = 1;
        // The object takes the control pointer itself, not a copy of the control.
        o->k.control = source->k.control;
        o->name[0] = 0;
        clstr nm = o->k.control ? o->k.control->name : nullptr;
        if (nm) {
            // The name is a length byte followed by text, cut to 15 characters: a 20-character
            // name is stored with length 15 and its first 15 characters.
            u8 len = std::min<u8>(nm[0], 15);
            o->name[0] = len;
            memcpy(o->name + 1, nm + 1, len);
        }
        break;
    }
    case CHK_CHART:
        o->k.chgraf.g = source->k.chgraf.g;
        o->k.chgraf.piece = 5;
        break;
    case CHK_LINE:
        if (source) o->k.chline.flags = source->k.chline.flags;
        break;
    case CHK_ARC:
        // Without a source the arc keeps the template's centre, start and extent.
        if (source) {
            o->k.charc.centre = source->k.charc.centre;
            o->k.charc.start = source->k.charc.start;
            o->k.charc.extent = source->k.charc.extent;
        }
        break;
    case CHK_POLYGON:  // the point list passes to the object
        o->k.chpoly.flags = source->k.chpoly.flags;
        o->k.chpoly.npoints = source->k.chpoly.npoints;
        // This also replaces the template's pointer to the static p_poly table, which an object
        // must not own. Clearing the source's pointer afterwards leaves the list with one owner.
        o->k.chpoly.points = source->k.chpoly.points;
        source->k.chpoly.points = nullptr;
        break;
    case CHK_PICTURE:
        o->k.pict = source->k.pict;
        // The picture data now belongs to the object, so the source must let go of it.
        source->k.pict.data = nullptr;
        break;
    default: break;
    }
    if (!quiet) {
        grselo(o);
        ssinvalidate(www, 0, 0, 0, 0, 0x100, 0);
        ssupdatews(0);
        sswin *keep = curw;
        forsheetwins(www, paintnew, o);
        curw = keep;
        // paintnew leaves the port on the last window painted, so it is pointed back at the
        // current one.
        if (curw) SSetPort(&curw->w);
    }
    return 1;
}

// On success the new object holds the graf; on failure the graf and its series are freed here.
u16 grcreate(blk *data, blk *anchor, u8 *fr) {
    if (!data) return 0;
    graf *g = static_cast<graf *>(erralloc(sizeof(graf)));
    if (!g) return 0;
    s32 rows = s32(data->r2) - data->r1, cols = s32(data->c2) - data->c1;
    // rows and cols are differences between the end and start cells. Rows 0 to 20 by columns 0 to
    // 1 give 20 and 1, so a wireframe is chosen; a single column gives cols 0 and never qualifies,
    // however long it is.
    if (rows > 0 && cols > 0 && (rows > 19 || cols > 19)) g->graftype = GT_WIREFRAME;
    if (curw) SSetPort(&curw->w);
    grafcreate(g, data);
    chart src{};
    src.chkind = CHK_CHART;
    src.k.chgraf.g = g;
    if (chcreate(anchor, fr, CHK_CHART, &src, 0)) return 1;
    if_free(&g->series);
    vxfree(g);
    return 0;
}

void chbutton(s16 tool, coor tl, coor br, u16 white) {
    if (tool < 0 || tool > 9) return;
    rctg r{coor_v(tl), coor_h(tl), coor_v(br), coor_h(br)};
    if (tool == CHK_ARC || tool == CHK_OVAL) {
        // Makes both spans even, then insets by one pixel. With top 10 and bottom 31 the span is
        // 21, so top becomes 11, and the inset gives 12 to 30.
        if ((r.bottom - r.top) & 1) r.top++;
        if ((r.right - r.left) & 1) r.left++;
        r.top++;
        r.left++;
        r.bottom--;
        r.right--;
    }
    // The chart template has no outline of its own to show, so its button uses the separate
    // graphpoly shape.
    chart *t = tool == CHK_CHART ? graphpoly : deflist[tool].tmpl;
    pen *p = nullptr;  // the template's pen, white while drawn on a dark face
    switch (white ? t->chkind : 0) {
    case CHK_POLYGON: p = &t->k.chpoly.line; break;
    case CHK_LINE: p = &t->k.chline.line; break;
    case CHK_ARC: p = &t->k.charc.line; break;
    case CHK_OVAL: p = &t->k.choval.line; break;
    case CHK_RECT: p = &t->k.chrect.frame; break;
    default: break;
    }
    const drcolor keep = p ? p->color : 0;
    // The template is shared with chcreate, so the white pen is only lent for this drawing and the
    // saved colour goes back after chartrend. The top 8 bits are kept throughout.
    if (p) p->color = (whitergb & 0x00FFFFFF) | (keep & 0xFF000000);
    rctg pair[2] = {r, r};
    chartrend(t, pair);
    if (p) p->color = keep;
}

// ---- Copies ---------------------------------------------------------------------

graf *grafdup(graf *g) {
    if (!g) return nullptr;
    graf *d = static_cast<graf *>(erralloc(sizeof(graf)));
    if (!d) return nullptr;
    *d = *g;
    d->series = nullptr;
    u32 cap = g->seriescap > 0 ? u32(g->seriescap) : 0;
    if (cap && g->series) {
        d->series = static_cast<seri *>(erralloc(cap * u32(sizeof(seri))));
        if (!d->series) {
            vxfree(d);
            return nullptr;
        }
        memcpy(d->series, g->series, cap * sizeof(seri));
    } else {
        d->seriescap = 0;
    }
    // copylink serves chdupchart during a copy run and must not carry over into the new graf.
    d->copylink = nullptr;
    return d;
}

// Inserts a copy of obj in front of *link and numbers it from *counter. A failure returns 0 with
// the list as it was, though ids used by a partly copied group are not given back.
u16 chdupchart(chart *obj, u32 *counter, chart **link) {
    if (!obj || !counter || !link) return 0;
    u16 kind = obj->chkind & u16(~CHK_CLEARED);
    u32 size = chsize(kind);
    chart *c = static_cast<chart *>(erralloc(size));
    if (!c) return 0;
    memcpy(static_cast<void *>(c), obj, size);
    c->flags &= u16(~CHF_LOCKED);
    c->next = nullptr;
    bool ok = true;
    switch (kind) {
    case CHK_CONTROL:
    case CHK_FIELD:
        if (obj->k.control) ok = (c->k.control = ctcopy(obj->k.control)) != nullptr;
        break;
    case CHK_CHART: {
        graf *g = obj->k.chgraf.g;
        if (!g) break;
        // Pieces that share a graf must share its copy too. The first piece makes the copy with
        // owners 0 and records it in copylink; each later piece adds one, so three pieces end with
        // owners 2. A copylink left from an earlier run would tie new pieces to the old copy.
        if (g->copylink) {  // another piece of this chart was copied already
            c->k.chgraf.g = g->copylink;
            g->copylink->owners++;
        } else if (graf *d = grafdup(g)) {
            d->owners = 0;
            g->copylink = d;
            c->k.chgraf.g = d;
        } else {
            ok = false;
        }
        break;
    }
    case CHK_POLYGON: {
        s16 n = obj->k.chpoly.npoints;
        // Drops the pointer copied from obj at once, so the copy never refers to the original's
        // points.
        c->k.chpoly.points = nullptr;
        if (n > 0 && obj->k.chpoly.points) {
            c->k.chpoly.points = static_cast<coor *>(erralloc(u32(n) * u32(sizeof(coor))));
            if (c->k.chpoly.points)
                memcpy(c->k.chpoly.points, obj->k.chpoly.points, size_t(n) * sizeof(coor));
            else
                ok = false;
        }
        break;
    }
    case CHK_PICTURE:
        c->k.pict.data = nullptr;
        if (obj->k.pict.data) ok = WNCopyPicture(&obj->k.pict, &c->k.pict) != 0;
        break;
    // Members are copied below, once the group is linked; until then the copy must not point at
    // the original's members.
    case CHK_GROUP: c->k.members = nullptr; break;
    default: break;
    }
    if (!ok) {
        // Freeing the bare object is enough, as the part that failed left nothing attached to it.
        vxfree(c);
        return 0;
    }
    c->id = ++*counter;
    c->next = *link;
    *link = c;
    if (kind == CHK_GROUP) {
        chart **tail = &c->k.members;
        for (chart *m = obj->k.members; m; m = m->next) {
            if (!chdupchart(m, counter, tail)) {
                *link = c->next;
                // Cut off from its followers first, otherwise chlistfree would go on to free the
                // objects after it in the list.
                c->next = nullptr;
                chlistfree(c);
                return 0;
            }
            // Moving the tail on keeps the members in their original order.
            tail = &(*tail)->next;
        }
    }
    return 1;
}

namespace {
// Drops the object entries naming obj from a selection list (the head
// entry is emptied in place).
void dropsel(mkblk *list, chart *obj) {
    if (!list) return;
    for (mkblk **pp = &list->next; *pp;) {
        mkblk *m = *pp;
        if (m->kind == MK_OBJECT && m->g.obj == obj) {
            *pp = m->next;
            vxfree(m);
        } else {
            pp = &m->next;
        }
    }
    // The head is handled after the rest of the list, so the entry moved up into it is already
    // known not to name obj.
    if (list->kind == MK_OBJECT && list->g.obj == obj) {
        if (mkblk *n = list->next) {
            *list = *n;
            vxfree(n);
        } else {
            list->kind = MK_NONE;
            list->g = {};
        }
    }
}
}  // namespace

// Copies the objects named in srcsel, selects the copies in dstsel if given, and shifts them by
// the distance from the source cell to the target cell. From row 5 to row 12, an anchor on rows 5
// to 8 lands on 12 to 15. Only the anchor of a copied top-level object is shifted, not those of a
// group's members.
u16 chcopy(u16 srow, u16 scol, wsrec *src, mkblk *srcsel, u16 drow, u16 dcol, wsrec *dst, mkblk *dstsel) {
    if (!src || !dst) return 0;
    s32 dr = s32(drow) - srow, dc = s32(dcol) - scol;
    u16 counter = 65535;
    chnumbergraphs(src->objs, &counter);
    chart **link = &dst->objs;
    // Also marks where the copies end. When src and dst are the same sheet, the walk starts at
    // this object and so never meets its own copies.
    chart *first = dst->objs;  // what the copies are put in front of
    u16 made = 0;
    for (chart *o = src->objs; o; o = o->next) {
        bool selected = false;
        for (mkblk *m = srcsel; m && !selected; m = m->next) selected = m->kind == MK_OBJECT && m->g.obj == o;
        if (!selected) continue;
        if (!chdupchart(o, &dst->lastobjid, link)) {
            // Nothing was linked yet, so there is nothing to undo.
            if (!made) return 0;
            chart *copies = dst->objs;
            // The selection entries must go before the objects they point to are freed.
            for (chart *c = copies; c != first; c = c->next) dropsel(dstsel, c);
            // cut the copies off the front of the list
            chart *last = copies;
            while (last->next != first) last = last->next;
            last->next = nullptr;
            dst->objs = first;
            chlistfree(copies);
            return 0;
        }
        chart *c = *link;
        made++;
        mkblk m{};
        mk_set_object(&m, c);
        if (dstsel) ssaddmkblk(dstsel, &m);
        c->anchor.r1 = s16(c->anchor.r1 + dr);
        c->anchor.r2 = s16(c->anchor.r2 + dr);
        c->anchor.c1 = s16(c->anchor.c1 + dc);
        c->anchor.c2 = s16(c->anchor.c2 + dc);
        // Each copy goes after the previous one, which keeps the source order ahead of the
        // existing objects.
        link = &c->next;
    }
    return 1;
}

// Searches groups at any depth. An object whose chkind carries the CHK_CLEARED bit matches neither
// test.
u16 chfindgraf(chart *list, graf *g) {
    for (chart *o = list; o; o = o->next) {
        if (o->chkind == CHK_CHART && o->k.chgraf.g == g) return 1;
        if (o->chkind == CHK_GROUP && chfindgraf(o->k.members, g)) return 1;
    }
    return 0;
}

// ---- Arithmetic ---------------------------------------------------------------------

s16 sat16(s64 v) { return s16(std::clamp<s64>(v, -32768, 32767)); }

// Maps 0 to 16383 onto lo to hi; adding 8191 rounds to nearest when hi is not below lo. From 100
// to 200, rel 8192 gives 827391 / 16383 = 50, so pixel 150.
s16 chrel2pix(s16 lo, s16 hi, s16 rel) { return sat16(lo + (s64(hi - lo) * rel + 8191) / 16383); }

// The inverse of chrel2pix: pixel 150 between 100 and 200 gives 819200 / 100 = 8192. An empty span
// returns 0 to avoid dividing by zero, and points far outside are clamped to 16 bits.
s16 chpix2rel(s16 lo, s16 hi, s16 p) {
    if (hi == lo) return 0;
    s64 d = s64(hi) - lo;
    return sat16(((s64(p) - lo) * 16383 + d / 2) / d);
}

// Computes a * b / c in 64 bits, with 0 for a zero c. For b of zero or more, halves round away
// from zero: 5 * 3 / 2 gives 8 and -5 * 3 / 2 gives -8. The sign of c is moved to a first so that
// the rounding follows one sign.
s32 cvt(s32 a, s32 b, s32 c) {
    if (c == 0) return 0;
    s64 A = a, C = c;
    if (C < 0) {
        C = -C;
        A = -A;
    }
    s64 r = A > 0 ? (A * b + C / 2) / C : A < 0 ? (A * b - C / 2) / C : 0;
    return s32(std::clamp<s64>(r, INT32_MIN, INT32_MAX));
}

// m holds positions on the 0 to 16383 scale within the group, not cells. Unlike chrel2pix this
// narrows without clamping, so values should stay within that scale.
void chfixgroup(const rctg *g, const blk *m, rctg *out) {
    auto at = [](s16 lo, s16 hi, s16 rel) { return s16(lo + s16((s64(rel) * (hi - lo) + 8191) / 16383)); };
    out->top = at(g->top, g->bottom, m->r1);
    out->bottom = at(g->top, g->bottom, m->r2);
    out->left = at(g->left, g->right, m->c1);
    out->right = at(g->left, g->right, m->c2);
}

// A start edge at fraction 255 moves to the start of the next cell: c1 = 3 with 255 and c2 = 5
// becomes c1 = 4 with 0. A block within one column or row is left alone, so the start cannot pass
// the end.
void chfixcblk(blk *b, u8 *fr) {
    if (fr[2] == 255 && b->c1 < b->c2) {
        b->c1++;
        fr[2] = 0;
    }
    if (fr[0] == 255 && b->r1 < b->r2) {
        b->r1++;
        fr[0] = 0;
    }
}

void sspix2blk(coor tl, coor br, blk *b, u8 *fr) {
    sspix2col(coor_h(tl), &b->c1, &fr[2]);
    sspix2col(coor_h(br), &b->c2, &fr[3]);
    sspix2row(coor_v(tl), &b->r1, &fr[0]);
    sspix2row(coor_v(br), &b->r2, &fr[1]);
    chfixcblk(b, fr);
}

namespace {
// 96 is used when there is no current window.
s16 hdpi() { return curw ? curw->w.port.zdpix : s16(96); }
s16 vdpi() { return curw ? curw->w.port.zdpiy : s16(96); }
}  // namespace

s16 sscol2twips(s16 col, u8 fr) { return d2t(hdpi(), sat16(sscol2pix(col, fr, 0))); }
s16 ssrow2twips(s16 row, u8 fr) { return d2t(vdpi(), sat16(ssrow2pix(row, fr, 0))); }
void sstwips2col(s16 twips, s16 *col, u8 *fr) { sspix2col(t2d(hdpi(), twips), col, fr); }
void sstwips2row(s16 twips, s16 *row, u8 *fr) { sspix2row(t2d(vdpi(), twips), row, fr); }

// The offset is added in pixels, in 32 bits, and clamped before it is turned back into a cell. At
// 96 dots per inch a pixel is 15 twips, so 150 twips is a shift of 10 pixels.
void ssoffsetcol(s16 col, u8 fr, s16 twips, s16 *oc, u8 *of) {
    sspix2col(sat16(sscol2pix(col, fr, 0) + s32(t2d(hdpi(), twips))), oc, of);
}
void ssoffsetrow(s16 row, u8 fr, s16 twips, s16 *orow, u8 *of) {
    sspix2row(sat16(ssrow2pix(row, fr, 0) + s32(t2d(vdpi(), twips))), orow, of);
}

// True when position a lies strictly after b; the fractions matter only within the same row or
// column, and equal positions give 0.
u16 rcgt(s16 ra, u8 fa, s16 rb, u8 fb) { return rb < ra || (rb == ra && fb < fa); }
