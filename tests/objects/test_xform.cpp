// The object command's transforms, arc angles, field classes, groups and
// ungroups, from command lines.
#include "cmd_util.h"

namespace {
blk anchor(const chart *o) { return o->anchor; }
}  // namespace

TEST_F(ObjTest, TransformShiftsScalesAndMirrors) {
    ASSERT_EQ(line("object add oval B2..C4"), 1);
    chart *oval = ws->objs;
    ASSERT_EQ(line("object add rectangle B2..B3"), 1);
    chart *rect = ws->objs;
    ASSERT_EQ(line("object add line \"B2\", \"C4\""), 1);
    chart *ln = ws->objs;
    ASSERT_EQ(line("object add arc B2..C4, 1"), 1);
    chart *arc = ws->objs;
    ASSERT_EQ(line("object add polygon \"B2\", \"C4\", \"B4\""), 1);
    chart *poly = ws->objs;
    EXPECT_EQ(selected(), 5);
    struct {
        const char *text;
        s16 ovalc1, ovalc2, rectc1, rectc2;
    } shifts[] = {
        {"object transform edges D2..E4", 3, 4, 3, 3},      // move edges, same size
        {"object transform scale F2..G4", 5, 6, 5, 5},      // scale 1: a shift
        {"object transform edges \"F2..G4\"", 5, 6, 5, 5},  // onto itself
    };
    for (auto &k : shifts) {
        ASSERT_EQ(line(k.text), 1) << k.text;
        EXPECT_EQ(oval->anchor.c1, k.ovalc1) << k.text;
        EXPECT_EQ(oval->anchor.c2, k.ovalc2) << k.text;
        EXPECT_EQ(rect->anchor.c1, k.rectc1) << k.text;
        EXPECT_EQ(rect->anchor.c2, k.rectc2) << k.text;
        EXPECT_EQ(oval->anchor.r1, 1) << k.text;
        EXPECT_EQ(rect->anchor.r2, 2) << k.text;
    }
    // a box turned over horizontally mirrors arcs, lines and polygons
    u16 lflags = ln->k.chline.flags;
    coor p0 = poly->k.chpoly.points[0];
    ASSERT_EQ(line("object transform scale \"H2..E4\""), 1);
    EXPECT_EQ(ln->k.chline.flags, lflags ^ 1);
    EXPECT_EQ(arc->k.charc.start, 1800);
    EXPECT_EQ(s16(arc->k.charc.extent), -900);
    EXPECT_EQ(coor_h(arc->k.charc.centre), 16383);
    EXPECT_EQ(coor_h(poly->k.chpoly.points[0]), 16383 - coor_h(p0));
    for (chart *o : {oval, rect, ln, arc, poly}) {
        EXPECT_LE(o->anchor.c1, o->anchor.c2);  // anchors in order
        EXPECT_GE(o->anchor.c1, 4);
        EXPECT_LE(o->anchor.c2, 7);
    }
    // and vertically
    ASSERT_EQ(line("object transform scale \"E6..H2\""), 1);
    EXPECT_EQ(ln->k.chline.flags, lflags ^ 3);
    EXPECT_EQ(arc->k.charc.start, 1800);
    EXPECT_EQ(s16(arc->k.charc.extent), 900);
    EXPECT_EQ(coor_v(arc->k.charc.centre), 0);
}

TEST_F(ObjTest, TransformLeavesGroupMembersAndClearsFlatLines) {
    // a line from C to B (flag 1) whose box runs from B's left edge to C's
    ASSERT_EQ(line("object add line \"C2\", \"B6\""), 1);
    chart *ln = ws->objs;
    ASSERT_EQ(ln->k.chline.flags, 1);
    ASSERT_EQ(line("object add rectangle B2..C3"), 1);
    // move edges onto column C: the left edges move one column, the right
    // ones stay, so the line loses its width
    ASSERT_EQ(line("object transform edges C2..C6"), 1);
    EXPECT_EQ(ln->k.chline.flags, 0);
    EXPECT_EQ(sscol2pix(ln->anchor.c1, ln->leftfrac, 0), sscol2pix(ln->anchor.c2, ln->rightfrac, 0));
    // members of a group are not mirrored
    unselect(w);
    ASSERT_EQ(line("object add line \"B10\", \"C12\""), 1);
    chart *member = ws->objs;
    ASSERT_EQ(line("object add oval D10..E12"), 1);
    grselo(member);
    ASSERT_EQ(line("object group on"), 1);
    chart *g = ws->objs;
    ASSERT_EQ(g->chkind, CHK_GROUP);
    blk rel = member->anchor;
    ASSERT_EQ(line("object transform scale \"F10..A12\""), 1);
    EXPECT_EQ(member->k.chline.flags, 0);
    EXPECT_TRUE(same(member->anchor, rel));
    EXPECT_LE(g->anchor.c1, g->anchor.c2);
}

TEST_F(ObjTest, ArcAnglesRecutTheBox) {
    ASSERT_EQ(line("object add arc E10..F13, 1"), 1);
    chart *arc = ws->objs;
    s16 cxp = s16(sscol2pix(4, 0, 0)), bottom = s16(ssrow2pix(12, 255, 0)), top = s16(ssrow2pix(9, 0, 0));
    s16 W = s16(sscol2pix(5, 255, 0) - cxp), H = s16(bottom - top);
    ASSERT_EQ(line("object angles 90, 180"), 1);
    // a half ellipse: from its top over its left to its bottom
    EXPECT_EQ(arc->k.charc.start, 900);
    EXPECT_EQ(arc->k.charc.extent, 1800);
    EXPECT_NEAR(sscol2pix(arc->anchor.c1, arc->leftfrac, 0), cxp - W, 2);
    EXPECT_NEAR(sscol2pix(arc->anchor.c2, arc->rightfrac, 0), cxp, 2);
    EXPECT_NEAR(ssrow2pix(arc->anchor.r1, arc->topfrac, 0), bottom - H, 2);
    EXPECT_NEAR(ssrow2pix(arc->anchor.r2, arc->bottomfrac, 0), bottom + H, 2);
    EXPECT_EQ(coor_h(arc->k.charc.centre), 16383);
    EXPECT_NEAR(coor_v(arc->k.charc.centre), 8191, 200);
    // far-out angles: the start modulo 360, the extent within a turn
    ASSERT_EQ(line("object angles 3690, 7200"), 1);
    EXPECT_EQ(arc->k.charc.start, 900);
    EXPECT_EQ(arc->k.charc.extent, 3600);
    ASSERT_EQ(line("object angles 0, -4000"), 1);
    EXPECT_EQ(s16(arc->k.charc.extent), -3600);
    // a box that cannot be placed (left of column A) restores the arc
    unselect(w);
    ASSERT_EQ(line("object add arc A2..B3, 1"), 1);
    chart *edge = ws->objs;
    blk keep = edge->anchor;
    u16 start = edge->k.charc.start, extent = edge->k.charc.extent;
    ASSERT_EQ(line("object angles 90, 180"), 1);
    EXPECT_TRUE(same(anchor(edge), keep));
    EXPECT_EQ(edge->k.charc.start, start);
    EXPECT_EQ(edge->k.charc.extent, extent);
}

TEST_F(ObjTest, FieldClassShowsAndHidesThroughTheMask) {
    ctrl field{}, button{};
    field.ctkind = CT_FIELD;
    button.ctkind = CT_BUTTON;
    chart *f = front(obj(CHK_CONTROL, blk{1, 2, 1, 2}));
    f->k.control = &field;
    chart *b = front(obj(CHK_CONTROL, blk{4, 5, 1, 2}));
    b->k.control = &button;
    w->view[VIEW_FLAGS] = VF_NOFIELDS;
    grlayout();
    EXPECT_EQ(entry(f), nullptr);
    grselo(f);
    grselo(b);
    ASSERT_EQ(line("object fieldclass on"), 1);
    EXPECT_EQ(field.k.field.fieldword & 0x100, 0x100);
    EXPECT_EQ(button.k.field.fieldword & 0x100, 0);  // not a field
    ASSERT_NE(entry(f), nullptr);                     // laid out again: now shown
    EXPECT_TRUE(invalid(entry(f)->paint));
    ASSERT_EQ(line("object fieldclass off"), 1);
    EXPECT_EQ(field.k.field.fieldword & 0x100, 0);
    EXPECT_EQ(entry(f), nullptr);
    ws->objs = nullptr;
    unselect(w);
    for (chart *o : {f, b}) vxfree(o);
}

TEST_F(ObjTest, GroupAndUngroup) {
    ASSERT_EQ(line("object add oval B2..C4"), 1);
    chart *a = ws->objs;
    ASSERT_EQ(line("object add rectangle E6..F8"), 1);
    chart *b = ws->objs;
    ASSERT_EQ(line("object add oval H2..H3"), 1);
    chart *c = ws->objs;  // front, not grouped
    ASSERT_EQ(line("object add rectangle B10..C11"), 1);
    chart *d = ws->objs;
    d->next = nullptr;  // put d at the back
    ws->objs = c;
    b->next = a;
    a->next = d;
    unselect(w);
    grlayout();
    b->flags = CHF_LOCKED;
    grselo(b);
    grselo(a);
    grselo(b);  // named twice
    ASSERT_EQ(line("object group on"), 1);
    chart *g = ws->objs->next;
    ASSERT_EQ(g->chkind, CHK_GROUP);
    EXPECT_EQ(list(ws), (std::vector<chart *>{c, g, d}));
    EXPECT_TRUE(g->flags & CHF_LOCKED);  // a locked member locks the group
    // members back to front, with their rectangles inside the group
    EXPECT_EQ(g->k.members, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(g->anchor.r1, 1);
    EXPECT_EQ(g->anchor.c1, 1);
    EXPECT_EQ(g->anchor.r2, 7);
    EXPECT_EQ(g->anchor.c2, 5);
    EXPECT_EQ(a->anchor.r1, 0);
    EXPECT_EQ(a->anchor.c1, 0);
    EXPECT_EQ(b->anchor.r2, 16383);
    EXPECT_EQ(b->anchor.c2, 16383);
    ASSERT_EQ(selected(), 1);
    EXPECT_EQ(w->sel.g.obj, g);
    // a second window on the sheet selects the group too
    sswin *w2 = window(ws);
    w2->w.next = pwin;
    pwin = &w2->w;
    curw = w2;
    grlayout();
    grselo(g);
    curw = w;
    SSetPort(&w->w);
    // ungrouping: unlocked first, one level, in place, front to back, selected
    ASSERT_EQ(line("object lock off"), 1);
    ASSERT_EQ(line("object group off"), 1);
    EXPECT_EQ(list(ws), (std::vector<chart *>{c, b, a, d}));
    EXPECT_EQ(a->anchor.r1, 1);
    EXPECT_EQ(a->anchor.c1, 1);
    EXPECT_EQ(a->anchor.c2, 2);
    EXPECT_EQ(b->anchor.r1, 5);
    EXPECT_EQ(b->anchor.c2, 5);
    EXPECT_EQ(selected(), 2);
    // the other window forgot the freed group
    for (mkblk *m = &w2->sel; m; m = m->next) EXPECT_FALSE(mk_is_object(m)) << m->kind;
    // a box beyond the pixel range cannot be grouped
    unselect(w);
    d->anchor = blk{32000, 32001, 0, 1};
    grlayout();
    grselo(c);
    grselo(d);
    EXPECT_EQ(line("object group on", {1119}), 0);
    EXPECT_EQ(cerror, 1119);
    EXPECT_EQ(list(ws).size(), 4u);
}

TEST_F(ObjTest, GroupingSurvivesEveryFailedAllocation) {
    for (int n = 0; n < 40; n++) {
        unselect(w);
        chfree(ws);
        grlayout();
        ASSERT_EQ(line("object add oval B2..C4"), 1);
        ASSERT_EQ(line("object add rectangle E6..F8"), 1);
        grselo(ws->objs->next);
        u16 len = compcmdline("object group on");  // compiled before allocations fail
        ASSERT_NE(len, 0);
        std::vector<u8> cmd(cmdbuf, cmdbuf + len);
        reset_errors();
        vxfailalloc(n);
        sscmd(cmd.data(), len);
        vxfailalloc(-1);
        // every object once, in the list or in the one group
        size_t count = 0;
        for (chart *o : list(ws)) count += o->chkind == CHK_GROUP ? 2 : 1;
        EXPECT_EQ(count, 2u) << n;
        for (mkblk *m = &w->sel; m; m = m->next)
            if (m->kind == MK_OBJECT) {
                EXPECT_NE(std::find(list(ws).begin(), list(ws).end(), m->g.obj), list(ws).end());
            }
        grlayout();
    }
}
