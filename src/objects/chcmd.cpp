// The object command: adding objects, ids and names, polygon and arrow
// options, order and locks of the selected objects.
#include <algorithm>
#include <cstring>
#include <vector>

#include "controls/controls.h"
#include "engine/sheet.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "objects/objpriv.h"
#include "script/decode.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

namespace {

enum { ERR_POLYMANY = 1117, ERR_POLYFEW = 1118, ERR_OBJKIND = 1122, MAXPOLY = 101 };

// The unlocked objects named by object entries of the current window's
// selection, each once, in selection order; with parts, the objects of
// chart-part entries too.
std::vector<chart *> selected(bool parts, bool withlocked = false) {
    std::vector<chart *> v;
    if (!curw) return v;
    for (mkblk *m = &curw->sel; m; m = m->next) {
        if (!(m->kind == MK_OBJECT || (parts && m->kind == MK_CHARTPART)) || !m->g.obj) continue;
        chart *o = m->g.obj;
        if ((o->flags & CHF_LOCKED) && !withlocked) continue;
        if (std::find(v.begin(), v.end(), o) == v.end()) v.push_back(o);
    }
    return v;
}

// A placement's first cell and fraction: a point.
struct point {
    s16 row, col;
    u8 rfr, cfr;
};
u16 readpoint(u8 **p, point *out) {
    blk b;
    u8 e[4];
    if (!clipfblk(p, &b, e)) return 0;
    *out = point{b.r1, b.c1, e[0], e[2]};
    return 1;
}

u16 addline(u8 *p) {
    point a, b;
    if (!readpoint(&p, &a) || !readpoint(&p, &b)) return 0;
    bool rowsafter = rcgt(a.row, a.rfr, b.row, b.rfr), colsafter = rcgt(a.col, a.cfr, b.col, b.cfr);
    const point &top = rowsafter ? b : a, &bottom = rowsafter ? a : b;
    const point &left = colsafter ? b : a, &right = colsafter ? a : b;
    blk box{top.row, bottom.row, left.col, right.col};
    u8 fr[4] = {top.rfr, bottom.rfr, left.cfr, right.cfr};
    if (!ssblksizeok(&box, fr)) return 0;
    chart src{};
    src.k.chline.flags = u16((colsafter ? 1 : 0) | (rowsafter ? 2 : 0));
    return chcreate(&box, fr, CHK_LINE, &src, 0);
}

u16 addarc(u8 *p) {
    blk b;
    u8 fr[4];
    s16 quarter;
    if (!clipfblk(&p, &b, fr) || !clipshort(&p, &quarter)) return 0;
    static const struct {
        s16 h, v, start;
    } quarters[4] = {{0, 16383, 0}, {16383, 16383, 900}, {16383, 0, 1800}, {0, 0, 2700}};
    if (quarter < 1 || quarter > 4) return 0;
    if (!ssblksizeok(&b, fr)) return 0;
    chart src{};
    src.k.charc.centre = mkcoor(quarters[quarter - 1].h, quarters[quarter - 1].v);
    src.k.charc.start = u16(quarters[quarter - 1].start);
    src.k.charc.extent = 900;
    return chcreate(&b, fr, CHK_ARC, &src, 0);
}

// Twips from the window's origin in 32 bits, so that points far from the
// view keep their places.
s32 coltwips(s16 col, u8 fr) { return ssd2t(curw ? curw->w.port.zdpix : 100, sscol2pix(col, fr, 0)); }
s32 rowtwips(s16 row, u8 fr) { return ssd2t(curw ? curw->w.port.zdpiy : 100, ssrow2pix(row, fr, 0)); }
s32 twips2pix(s16 dpi, s32 t) {
    if (dpi <= 0) return 0;
    s64 h = 720;
    return s32(t >= 0 ? (s64(t) * dpi + h) / 1440 : (s64(t) * dpi - h) / 1440);
}

u16 addpoly(u8 *p) {
    u8 flags, marker;
    if (!clipraw(&p, &flags)) return 0;
    std::vector<point> pts;
    for (;;) {
        if (!clipraw(&p, &marker)) return 0;
        if (!marker) break;
        point q;
        if (!readpoint(&p, &q)) return 0;
        if (pts.size() >= MAXPOLY) {
            error(ERR_POLYMANY);
            return 0;
        }
        pts.push_back(q);
    }
    if (pts.size() < 2) {
        error(ERR_POLYFEW);
        return 0;
    }
    std::vector<s32> xs, ys;
    for (auto &q : pts) {
        xs.push_back(coltwips(q.col, q.cfr));
        ys.push_back(rowtwips(q.row, q.rfr));
    }
    s32 x0 = *std::min_element(xs.begin(), xs.end()), x1 = *std::max_element(xs.begin(), xs.end());
    s32 y0 = *std::min_element(ys.begin(), ys.end()), y1 = *std::max_element(ys.begin(), ys.end());
    auto rel = [](s32 v, s32 lo, s32 hi) -> s16 {
        if (hi == lo) return 0;
        double r = double(v - lo) * 16383.0 / double(hi - lo);
        return s16(std::clamp(r, 0.0, 16383.0));
    };
    coor *list = static_cast<coor *>(erralloc(u32(pts.size() * sizeof(coor))));
    if (!list) return 0;
    for (size_t i = 0; i < pts.size(); i++) list[i] = mkcoor(rel(xs[i], x0, x1), rel(ys[i], y0, y1));
    s16 dh = curw ? curw->w.port.zdpix : 100, dv = curw ? curw->w.port.zdpiy : 100;
    blk b;
    u8 fr[4];
    sspix2col(twips2pix(dh, x0), &b.c1, &fr[2]);
    sspix2col(twips2pix(dh, x1), &b.c2, &fr[3]);
    sspix2row(twips2pix(dv, y0), &b.r1, &fr[0]);
    sspix2row(twips2pix(dv, y1), &b.r2, &fr[1]);
    chfixcblk(&b, fr);
    if (!ssblksizeok(&b, fr)) {
        vxfree(list);
        return 0;
    }
    chart src{};
    src.k.chpoly.flags = flags;
    src.k.chpoly.npoints = s16(pts.size());
    src.k.chpoly.points = list;
    u16 ok = chcreate(&b, fr, CHK_POLYGON, &src, 0);
    if_free(&src.k.chpoly.points);  // not taken over
    return ok;
}

void relayout() {
    if (!curw) return;
    ssgrlayout(curw->ws);
    invalcharts(1);
}

// Takes o out of the worksheet's list; 1 when it was there.
u16 unlink(wsrec *ws, chart *o) {
    for (chart **pp = &ws->objs; *pp; pp = &(*pp)->next)
        if (*pp == o) {
            *pp = o->next;
            o->next = nullptr;
            return 1;
        }
    return 0;
}

void order(u8 front) {
    wsrec *ws = curw->ws;
    invalcharts(0);
    std::vector<chart *> run;
    for (chart *o : selected(true))
        if (unlink(ws, o)) run.push_back(o);
    if (run.empty()) return;
    for (size_t i = 0; i + 1 < run.size(); i++) run[i]->next = run[i + 1];
    if (front) {
        run.back()->next = ws->objs;
        ws->objs = run.front();
    } else {
        chart **tail = &ws->objs;
        while (*tail) tail = &(*tail)->next;
        *tail = run.front();
        run.back()->next = nullptr;
    }
    relayout();
}

void chunlock(chart *o) {
    o->flags &= u16(~CHF_LOCKED);
    if (o->chkind == CHK_GROUP)
        for (chart *m = o->k.members; m; m = m->next) chunlock(m);
}

void lock(u8 on) {
    for (mkblk *m = &curw->sel; m; m = m->next) {
        if (m->kind != MK_OBJECT || !m->g.obj) continue;
        if (on)
            m->g.obj->flags |= CHF_LOCKED;
        else
            chunlock(m->g.obj);
        if (m->g.lay) {
            SSetPort(&curw->w);
            grsomeknobs(m->g.lay, 1);
        }
    }
}

}  // namespace

u16 chaddchart(u8 *p) {
    u8 kind;
    if (!clipraw(&p, &kind)) return 0;
    switch (kind) {
    case CHK_CHART: {
        blk place, data;
        u8 fr[4];
        if (!clipfblk(&p, &place, fr) || !clipblk2(&p, &data)) return 0;
        if (!ssblksizeok(&place, fr)) return 0;
        return grcreate(&data, &place, fr);
    }
    case CHK_LINE: return addline(p);
    case CHK_ARC: return addarc(p);
    case CHK_POLYGON: return addpoly(p);
    case CHK_FIELD:
    case CHK_OVAL:
    case CHK_RECT: {
        blk b;
        u8 fr[4];
        if (!clipfblk(&p, &b, fr) || !ssblksizeok(&b, fr)) return 0;
        return chcreate(&b, fr, kind, nullptr, 0);
    }
    default:  // controls, pictures and groups have their own creators
        error(ERR_OBJKIND);
        return 0;
    }
}

s16 chcmd(u8 *args) {
    if (!args) return 0;
    u8 sub, op = 0;
    u8 *p = args;
    if (!clipraw(&p, &sub)) return 0;
    u8 *after = p;  // the arguments of sub-codes without an operand byte
    if (sub == 0 || sub == 1 || sub == 2 || sub == 4) {
        op = 0;
    } else if (!clipraw(&p, &op)) {
        return 0;
    }
    if (inpaint) {  // a paint handler changes only the current arrow size
        s16 size;
        if (sub != 7 || !clipshort(&p, &size)) return 0;
        drawarrow = size;
        return 1;
    }
    if (!curw || !curw->ws) return 0;
    curw->ws->modified = 1;
    curw->ws->changes++;
    if (sub == 0 || sub == 1 || sub == 2 || sub == 4) p = after;
    switch (sub) {
    case 0: return s16(chaddchart(p));
    case 1: {
        s32 id;
        if (!cliplong(&p, &id)) return 0;
        for (chart *o : selected(false)) o->id = u32(id);
        return 1;
    }
    case 2: {
        uchar name[LSTR_BUF];
        if (!clipper(&p, name)) return 0;
        u8 n = std::min<u8>(name[0], 15);
        for (chart *o : selected(false)) {
            o->name[0] = n;
            memcpy(o->name + 1, name + 1, n);
        }
        return 1;
    }
    case 5: {
        for (chart *o : selected(false)) {
            if (o->chkind != CHK_POLYGON) continue;
            u16 &f = o->k.chpoly.flags;
            f = op == 0 ? u16(f & ~1) : op == 1 ? u16(f | 1) : op == 2 ? u16(f | 2) : u16(f & ~2);
        }
        invalcharts(1);
        return 1;
    }
    case 6: {
        u16 bits = u16((op & 3) << 6);
        invalcharts(0);
        for (chart *o : selected(false)) {
            if (o->chkind == CHK_LINE) o->k.chline.flags = u16((o->k.chline.flags & ~0xC0) | bits);
            if (o->chkind == CHK_POLYGON) o->k.chpoly.flags = u16((o->k.chpoly.flags & ~0xC0) | bits);
        }
        relayout();
        return 1;
    }
    case 7: {
        s16 size;  // after the operand byte, which is not read
        if (!clipshort(&p, &size)) return 0;
        drawarrow = size;
        invalcharts(0);
        for (chart *o : selected(false)) {
            if (o->chkind == CHK_LINE) o->k.chline.arrowsize = u16(size);
            if (o->chkind == CHK_POLYGON) o->k.chpoly.arrowsize = u16(size);
        }
        relayout();
        return 1;
    }
    case 10: order(op); return 1;
    case 12: lock(op); return 1;
    default: return 0;  // transform, angles, field class, chart layout, grouping: not built yet
    }
}
