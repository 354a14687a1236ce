// Stand-in for graphic objects: records each call and answers plainly.
#include "standin/objects.h"
#include "objects/objects.h"
#include "standin/record.h"
#include "sheetwin/sheetwin.h"
#include "lib/ustr.h"
#include "shell/page.h"

STANDIN_LOG(objects)

namespace {
void *g_grafelt[3] = {};
}
void standin_objects_grafelt(void *g, void *series, void *axis) {
    g_grafelt[0] = g;
    g_grafelt[1] = series;
    g_grafelt[2] = axis;
}

void standin_objects_reset() {
    g_calls.clear();
    standin_objects_grafelt(nullptr, nullptr, nullptr);
}

void chinit() { NOTE(chinit); }
s16 chcmd(u8 *a) { NOTEA(chcmd, standin_hex(a)); return 1; }
u16 ssslctgraph(u8 *a) { NOTEA(ssslctgraph, standin_hex(a)); return 1; }
u16 chset(u8 *args) { NOTEA(chset, standin_hex(args)); return 1; }
// Notes the anchor and fractions; a picture object's picture is taken over
// (and freed, as no object is made).
u16 chcreate(blk *a, u8 *fr, s16 kind, chart *source, s16 quiet) {
    std::string args = n(kind) + "," + n(quiet);
    if (a) args += "," + n(a->r1) + "," + n(a->r2) + "," + n(a->c1) + "," + n(a->c2);
    if (fr) args += "," + n(fr[0]) + "," + n(fr[1]) + "," + n(fr[2]) + "," + n(fr[3]);
    NOTEA(chcreate, args);
    if (kind != CHK_PICTURE || !source || !source->k.pict.data) return 0;
    WNFreePicture(&source->k.pict);
    return 1;
}
// No object is copied: the destination list is given the source's object
// nodes as they are (the same objects).
u16 chcopy(u16, u16, wsrec *, mkblk *src, u16, u16, wsrec *, mkblk *dst) {
    NOTE(chcopy);
    mkblk *tail = dst;
    while (tail && tail->next) tail = tail->next;
    for (mkblk *m = src; m && tail; m = m->next) {
        if (!mk_is_object(m)) continue;
        mkblk *c = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
        if (!c) return 0;
        *c = *m;
        c->next = nullptr;
        if (tail->kind == MK_NONE) {  // an empty head takes the first
            *tail = *c;
            vxfree(c);
            continue;
        }
        tail->next = c;
        tail = c;
    }
    return 1;
}
void *chgetgrafelt(s16 part) {
    NOTEA(chgetgrafelt, n(part));
    return part == 0 ? g_grafelt[0] : part == 4 ? g_grafelt[1] : part == 6 ? g_grafelt[2] : nullptr;
}
void chgrlabels(graf *) { NOTE(chgrlabels); }
void grknobs(s16 show, s16 forget) { NOTEA(grknobs, n(show) + "," + n(forget)); }
void grlinkmkblks() { NOTE(grlinkmkblks); }
void invalcharts(s16 whole) { NOTEA(invalcharts, n(whole)); }
void ssgrlayout(wsrec *) { NOTE(ssgrlayout); }
// Inside a closed filled polygon by counting crossings of a ray towards
// increasing x; other kinds never hit.
u16 onpoly(const coor *pts, s16 cnt, u16 smooth, u16 fill, u16 closed, coor pt) {
    NOTEA(onpoly, n(cnt));
    if (!pts || cnt < 3 || !fill || !closed) return 0;
    s32 x = coor_h(pt), y = coor_v(pt), hits = 0;
    for (s16 i = 0; i < cnt; i++) {
        coor a = pts[i == 0 ? cnt - 1 : i - 1], b = pts[i];
        s32 ax = coor_h(a), ay = coor_v(a), bx = coor_h(b), by = coor_v(b);
        if (ay == by || (ay > y && by > y) || (ay < y && by < y)) continue;
        if (ax - ((bx - ax) * (ay - y)) / (by - ay) > x) hits++;
    }
    return u16(hits & 1);
}
void grlayout() { NOTE(grlayout); }
void grpaint(chart *) { NOTE(grpaint); }
void chbutton(s16 tool, coor, coor) { NOTEA(chbutton, n(tool)); }
