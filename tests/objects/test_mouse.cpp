// The mouse on objects, in-process on a laid-out window: the command lines
// the gestures build, knob hits and drags, polygon points, and the
// tracking state machine.
#include "cmd_util.h"
#include "controls/edit.h"
#include "objects/objpriv.h"

namespace {

// Mods of the state machine.
enum : u16 { SNAP = 1, KEEP = 2, DOUBLE = 4, CLICK = 0x10, BUTTON = 0x40 };

class Mouse : public ObjTest {
protected:
    void SetUp() override {
        ObjTest::SetUp();
        objstate_reset();
        sslinkwindow(w);
        gst.chflags = KEEP;  // no leading "select nothing" unless asked
    }
    void TearDown() override {
        objstate_reset();
        ObjTest::TearDown();
    }
    static coor at(s16 col, s16 row, s16 dx = 0, s16 dy = 0) {
        return mkcoor(s16(cx(col) + dx), s16(ry(row) + dy));
    }
    // The pixel rectangle of an object from its anchor.
    static rctg pixels(const chart *o) {
        return rctg{s16(ssrow2pix(o->anchor.r1, o->topfrac, 0)), s16(sscol2pix(o->anchor.c1, o->leftfrac, 0)),
                    s16(ssrow2pix(o->anchor.r2, o->bottomfrac, 0)), s16(sscol2pix(o->anchor.c2, o->rightfrac, 0))};
    }
    // A press, moves and a release through the state machine.
    void drag(coor from, std::initializer_list<coor> moves, coor to, u16 mods = 0) {
        chmdown(w, from, u16(mods | BUTTON));
        for (coor m : moves) chmmove(w, m, u16(mods | BUTTON));
        chmmove(w, to, u16(mods | BUTTON));
        chmup(w, to, mods);
    }
};

}  // namespace

TEST_F(Mouse, BoxToolsMakeTheirObjectsThroughTheTexts) {
    struct {
        s16 tool;
        u16 kind;
    } cases[] = {{CHK_OVAL, CHK_OVAL}, {CHK_RECT, CHK_RECT}};
    for (auto &k : cases) {
        w->view[VIEW_TOOL] = k.tool;
        u8 buf[LSTR_BUF + 1];
        chmakecmd(buf, at(1, 1), at(3, 4));
        std::string text(reinterpret_cast<char *>(buf + 1), buf[0]);
        EXPECT_EQ(text.find("select nothing"), std::string::npos) << text;  // kept
        ASSERT_EQ(sscommand(text.c_str()), 1) << text << " error " << cerror;
        chart *o = ws->objs;
        ASSERT_NE(o, nullptr) << text << " error " << cerror << " " << lerror;
        ASSERT_EQ(o->chkind, k.kind) << text;
        rctg r = pixels(o);
        EXPECT_EQ(r.left, cx(1)) << text;
        EXPECT_EQ(r.top, ry(1)) << text;
        EXPECT_EQ(r.right, cx(3)) << text;
        EXPECT_EQ(r.bottom, ry(4)) << text;
    }
    // without Shift the command drops the selection first
    gst.chflags = 0;
    w->view[VIEW_TOOL] = CHK_RECT;
    u8 buf[LSTR_BUF + 1];
    chmakecmd(buf, at(1, 1), at(1, 1));  // one pixel wide and high at least
    std::string text(reinterpret_cast<char *>(buf + 1), buf[0]);
    EXPECT_EQ(text.rfind("select nothing\n", 0), 0u) << text;
    ASSERT_EQ(sscommand(text.c_str()), 1) << text;
    EXPECT_EQ(pixels(ws->objs).right, cx(1) + 1);
    // a chart needs a cell block
    w->view[VIEW_TOOL] = CHK_CHART;
    gst.rubit = rctg{ry(1), cx(1), ry(6), cx(4)};
    size_t n = list(ws).size();
    reset_errors();
    rubitcmd();
    EXPECT_EQ(cerror, 1120);
    EXPECT_EQ(list(ws).size(), n);
    for (s16 r = 0; r < 3; r++)
        for (s16 c = 0; c < 2; c++) num(ws, r, c, r + c);
    unselect(w);
    mkblk e{};
    mk_set_cells(&e, MK_CELLS, blk{0, 2, 0, 1});
    ssaddmkblk(&w->sel, &e);
    reset_errors();
    rubitcmd();
    EXPECT_EQ(cerror, 0);
    ASSERT_EQ(ws->objs->chkind, CHK_CHART);
    EXPECT_TRUE(same(ws->objs->k.chgraf.g->source, blk{0, 2, 0, 1}));
}

TEST_F(Mouse, LineArcAndOvalGestures) {
    // a line from its press to its release
    w->view[VIEW_TOOL] = CHK_LINE;
    drag(at(3, 5), {at(2, 3)}, at(1, 2), KEEP);
    chart *ln = ws->objs;
    ASSERT_EQ(ln->chkind, CHK_LINE);
    EXPECT_EQ(ln->k.chline.flags, 3);  // from the lower right up to the left
    EXPECT_EQ(w->view[VIEW_TOOL], 0);             // the browse tool returns
    EXPECT_EQ(w->view[VIEW_PREVTOOL], CHK_LINE);
    // an arc dragged first horizontally: the centre below the press point
    w->view[VIEW_TOOL] = CHK_ARC;
    chmdown(w, at(1, 1), BUTTON | KEEP);
    chmmove(w, at(1, 1, 1, 1), BUTTON | KEEP);  // within 3 pixels: undecided
    EXPECT_EQ(gst.ArcState, 0);
    chmmove(w, at(1, 1, 20, 2), BUTTON | KEEP);
    EXPECT_EQ(gst.ArcState, 1);
    chmmove(w, at(1, 1, 1, 1), BUTTON | KEEP);  // back: undecided again
    EXPECT_EQ(gst.ArcState, 0);
    chmmove(w, at(1, 1, 20, 2), BUTTON | KEEP);
    chmmove(w, at(3, 4), BUTTON | KEEP);
    chmup(w, at(3, 4), KEEP);
    chart *arc = ws->objs;
    ASSERT_EQ(arc->chkind, CHK_ARC);
    EXPECT_EQ(arc->k.charc.start, 0);  // quarter 1: centre at the bottom left
    EXPECT_EQ(arc->k.charc.centre, mkcoor(0, 16383));
    // the same box dragged first vertically: the other quarter
    w->view[VIEW_TOOL] = CHK_ARC;
    chmdown(w, at(1, 1), BUTTON | KEEP);
    chmmove(w, at(1, 1, 2, 20), BUTTON | KEEP);
    chmmove(w, at(3, 4), BUTTON | KEEP);
    chmup(w, at(3, 4), KEEP);
    EXPECT_EQ(ws->objs->k.charc.start, 1800);  // centre at the top right
    EXPECT_TRUE(same(ws->objs->anchor, arc->anchor));
    // an oval in the box of its drag
    w->view[VIEW_TOOL] = CHK_OVAL;
    drag(at(5, 8), {}, at(4, 6), KEEP);
    ASSERT_EQ(ws->objs->chkind, CHK_OVAL);
    rctg r = pixels(ws->objs);
    EXPECT_EQ(r.left, cx(4));
    EXPECT_EQ(r.bottom, ry(8));
    // a click with a box tool makes nothing; a drag back to its start a
    // one-pixel box
    size_t n = list(ws).size();
    w->view[VIEW_TOOL] = CHK_RECT;
    chmdown(w, at(6, 6), BUTTON | KEEP);
    chmup(w, at(6, 6), KEEP | CLICK);
    EXPECT_EQ(list(ws).size(), n);
    w->view[VIEW_TOOL] = CHK_RECT;
    drag(at(6, 6), {at(7, 8)}, at(6, 6), KEEP);
    ASSERT_EQ(list(ws).size(), n + 1);
    r = pixels(ws->objs);
    EXPECT_EQ(r.right - r.left, 1);
    EXPECT_EQ(r.bottom - r.top, 1);
}

TEST_F(Mouse, PolygonsClosedEndedAndDropped) {
    w->view[VIEW_TOOL] = CHK_POLYGON;
    auto click = [&](coor p, u16 extra = 0) {
        chmdown(w, p, u16(BUTTON | KEEP | extra));
        chmup(w, p, u16(KEEP | extra));
    };
    click(at(1, 1));
    EXPECT_EQ(gst.MoveAct, 7);
    click(at(4, 1));
    click(at(4, 6));
    click(at(1, 1, 1, 1));  // on the first point: closed
    chart *o = ws->objs;
    ASSERT_EQ(o->chkind, CHK_POLYGON);
    EXPECT_EQ(o->k.chpoly.npoints, 3);
    EXPECT_EQ(o->k.chpoly.flags & 1, 1);
    EXPECT_EQ(w->view[VIEW_TOOL], 0);
    // ended by a double click: open
    w->view[VIEW_TOOL] = CHK_POLYGON;
    click(at(1, 10));
    click(at(3, 12));
    click(at(5, 10));
    chmdown(w, at(5, 10), BUTTON | KEEP | DOUBLE);
    o = ws->objs;
    ASSERT_EQ(o->chkind, CHK_POLYGON);
    EXPECT_EQ(o->k.chpoly.npoints, 3);
    EXPECT_EQ(o->k.chpoly.flags & 1, 0);
    // a point released outside the cell area drops the polygon
    size_t n = list(ws).size();
    w->view[VIEW_TOOL] = CHK_POLYGON;
    click(at(1, 10));
    click(at(3, 12));
    clearinvalid();
    chmdown(w, mkcoor(2, 2), BUTTON | KEEP);
    chmup(w, mkcoor(2, 2), KEEP);
    EXPECT_EQ(list(ws).size(), n);
    EXPECT_TRUE(invalid(rctg{ry(10), cx(1), ry(12), cx(3)}));  // its segments repaint
    // moving out of the cell area without a button drops it as well
    w->view[VIEW_TOOL] = CHK_POLYGON;
    click(at(1, 10));
    click(at(3, 12));
    psswin = w;
    chmmove(w, mkcoor(2, 2), KEEP);
    EXPECT_EQ(gst.MoveAct, 1);
    EXPECT_EQ(gst.polysides, 0);
    // the 101st point: 1117, and the gesture goes on
    gst.MoveAct = 0;
    w->view[VIEW_TOOL] = CHK_POLYGON;
    for (int i = 0; i < 100; i++) click(at(s16(1 + i % 8), s16(2 + i / 8)));
    EXPECT_EQ(gst.polysides, 100);
    reset_errors();
    click(at(2, 20));
    EXPECT_EQ(cerror, 1117);
    EXPECT_EQ(gst.MoveAct, 7);
    // a 100-point polygon's command of many lines runs
    chmdown(w, at(2, 20), BUTTON | KEEP | DOUBLE);
    ASSERT_EQ(ws->objs->chkind, CHK_POLYGON);
    EXPECT_EQ(ws->objs->k.chpoly.npoints, 100);
}

TEST_F(Mouse, KnobBandsAroundARectangle) {
    ASSERT_EQ(line("object add rectangle C4..E8"), 1);
    chart *o = ws->objs;
    mkblk *m = &w->sel;
    ASSERT_EQ(m->g.obj, o);
    ASSERT_NE(m->g.lay, nullptr);
    rctg r = m->g.lay->pix;
    s16 th = w->knobw, mx = s16((r.left + r.right) / 2), my = s16((r.top + r.bottom) / 2);
    struct {
        s16 x, y;
        bool hit;
    } cases[] = {
        {s16(r.left - 1), s16(r.top - 1), true},                      // top left, inner corner
        {s16(r.left - 2 * th - 1), s16(r.top - 2 * th - 1), true},    // its outer corner
        {s16(r.left - 2 * th - 2), s16(r.top - 1), false},            // just outside
        {s16(r.right + 1), my, true},                                 // right middle
        {s16(r.right + 1), s16(my + th + 1), false},                  // beside it
        {mx, s16(r.bottom + 2 * th + 1), true},                       // bottom middle
        {s16(mx + th + 1), s16(r.bottom + 1), false},
        {mx, my, false},                                              // inside
        {s16(r.left), s16(r.top - 1), false},                         // over the edge, not a knob
    };
    for (auto &k : cases) EXPECT_EQ(grinknob(mkcoor(k.x, k.y)) != nullptr, k.hit) << k.x << "," << k.y;
    // locked knobs are never grabbed
    o->flags = CHF_LOCKED;
    EXPECT_EQ(grinknob(mkcoor(s16(r.right + 1), my)), nullptr);
    EXPECT_TRUE(rangep(1, 1, 2));
    EXPECT_FALSE(rangep(1, 3, 2));
}

TEST_F(Mouse, ResizingByAKnobScalesTheSelection) {
    ASSERT_EQ(line("object add rectangle C4..D8"), 1);
    chart *a = ws->objs;
    ASSERT_EQ(line("object add oval F4..G6"), 1);
    chart *b = ws->objs;
    rctg ra = pixels(a), rb = pixels(b);
    EXPECT_EQ(selected(), 2);
    // the right-middle knob of a, pulled one column right: both scale about
    // a's left edge
    coor knob = mkcoor(s16(ra.right + 2), s16((ra.top + ra.bottom) / 2));
    w->view[VIEW_TOOL] = 0;
    chmdown(w, knob, BUTTON | KEEP);
    ASSERT_EQ(gst.MoveAct, 2);
    coor to = mkcoor(s16(coor_h(knob) + (ra.right - ra.left)), coor_v(knob));
    chmmove(w, to, BUTTON | KEEP);
    chmup(w, to, KEEP);
    rctg na = pixels(a), nb = pixels(b);
    EXPECT_EQ(na.left, ra.left);
    EXPECT_NEAR(na.right - na.left, 2 * (ra.right - ra.left), 3);
    EXPECT_NEAR(nb.left - ra.left, 2 * (rb.left - ra.left), 3);
    EXPECT_EQ(na.top, ra.top);  // the vertical extent is unchanged
    EXPECT_EQ(nb.bottom, rb.bottom);
    // a release without moving sends nothing
    rctg keep = pixels(a);
    chmdown(w, mkcoor(s16(na.right + 2), s16((na.top + na.bottom) / 2)), BUTTON | KEEP);
    chmup(w, mkcoor(s16(na.right + 2), s16((na.top + na.bottom) / 2)), KEEP | CLICK);
    EXPECT_EQ(pixels(a).right, keep.right);
    // with snapping the knob lands on a grid line
    unselect(w);
    grselo(a);
    grlayout();
    grlinkmkblks();
    na = pixels(a);
    knob = mkcoor(s16(na.right + 2), s16((na.top + na.bottom) / 2));
    chmdown(w, knob, BUTTON | KEEP | SNAP);
    to = mkcoor(s16(cx(9) + 30), coor_v(knob));
    chmmove(w, to, BUTTON | KEEP | SNAP);
    chmup(w, to, KEEP | SNAP);
    EXPECT_NEAR(pixels(a).right, cx(9), 1);
    u8 fr = a->rightfrac;
    EXPECT_TRUE(fr == 0 || fr == 255) << int(fr);
}

TEST_F(Mouse, KnobLimitsTable) {
    // limone: a middle knob free or held, and a scaled box kept on the sheet
    // and under L pixels
    struct {
        s16 held, base, ref, offset, boxlo, boxhi;
        s16 wantlo, wanthi;
    } cases[] = {
        {1, 100, 100, 0, 50, 150, 100, 100},    // held middle knob
        {0, 100, 100, 5, 50, 150, -5, 995},     // free: the sheet, less the offset
        {0, 100, 150, 0, 100, 150, 0, 1000},    // the right edge pulled: the box stays on the sheet
        {0, 100, 150, 0, 50, 150, 0, 200},      // both sides: the left side reaches the sheet first
        {0, 100, 50, 0, 50, 100, 0, 1000},      // the left edge pulled
    };
    for (auto &k : cases) {
        s16 lo = -32000, hi = 32000;
        limone(&lo, &hi, k.held, k.base, k.ref, k.offset, 0, 1000, k.boxlo, k.boxhi);
        EXPECT_EQ(lo, k.wantlo) << k.base << "," << k.ref << "," << k.boxlo << "," << k.boxhi;
        EXPECT_EQ(hi, k.wanthi) << k.base << "," << k.ref << "," << k.boxlo << "," << k.boxhi;
    }
    // under L pixels: a box of 2000 pixels whose knob starts 1000 away
    s16 lo = -32000, hi = 32000;
    limone(&lo, &hi, 0, 0, 1000, 0, -32000, 32000, 0, 2000);
    s32 L = t2d(dpi(), 32767) - 4 * w->knobw;
    EXPECT_EQ(hi, s16(L / 2));
    EXPECT_EQ(lo, s16(-L / 2));
    // newknob scales about the base, rounding half away from zero
    EXPECT_EQ(newknob(150, 200, 100, 150, 0, 0), 200);
    EXPECT_EQ(newknob(100, 200, 100, 150, 0, 0), 100);
    EXPECT_EQ(newknob(150, 50, 100, 150, 0, 0), 50);  // past the base: mirrored
    EXPECT_EQ(newknob(7, 20, 7, 7, 1, 1), 20);       // degenerate: the far edge moves
    EXPECT_EQ(newknob(7, 20, 7, 7, 1, 0), 7);
    EXPECT_EQ(nearby(10, 5, 20), 10);
    EXPECT_EQ(faraway(10, 5, 20), 20);
    EXPECT_EQ(nearby(10, 15, 20), 15);
}

TEST_F(Mouse, LineEndsAndPolygonPoints) {
    ASSERT_EQ(line("object add line \"B2\", \"D6\""), 1);
    chart *ln = ws->objs;
    rctg r = pixels(ln);
    // the nearer end is grabbed; pulled across the other end the line reverses
    w->view[VIEW_TOOL] = 0;
    chmdown(w, mkcoor(r.right, r.bottom), BUTTON | KEEP);
    ASSERT_EQ(gst.MoveAct, 12);
    coor to = mkcoor(s16(r.left - 60), s16(r.top - 10));
    chmmove(w, to, BUTTON | KEEP);
    chmup(w, to, KEEP);
    EXPECT_EQ(ln->k.chline.flags, 3);
    // polygon points: a double click on a point deletes it: a square leaves
    // a triangle, and a triangle keeps its three points with error 1118
    ASSERT_EQ(line("object add polygon closed \"B10\", \"E10\", \"E14\", \"B14\""), 1);
    chart *sq = ws->objs;
    unselect(w);
    grselo(sq);
    auto point = [&](chart *o, s16 i) {
        grlayout();
        grlinkmkblks();
        grlay *l = entry(o);
        coor c = o->k.chpoly.points[i];
        return mkcoor(chrel2pix(l->pix.left, l->pix.right, coor_h(c)), chrel2pix(l->pix.top, l->pix.bottom, coor_v(c)));
    };
    u16 changes = ws->changes;
    ws->modified = 0;
    const struct {
        s16 points;
        int error;
    } steps[] = {{3, 0}, {3, 1118}, {3, 1118}};
    for (const auto &st : steps) {
        coor p = point(sq, 1);
        reset_errors();
        chmdown(w, p, BUTTON | KEEP | DOUBLE);
        chmup(w, p, KEEP | DOUBLE);
        EXPECT_EQ(sq->k.chpoly.npoints, st.points);
        EXPECT_EQ(cerror, st.error);
    }
    EXPECT_EQ(ws->modified, 1);  // marked and counted
    EXPECT_GT(ws->changes, changes);
    // adding on the outline
    ASSERT_EQ(line("object add polygon closed \"H10\", \"K10\", \"K14\""), 1);
    chart *tri = ws->objs;
    unselect(w);
    grselo(tri);
    grlayout();
    grlinkmkblks();
    rctg tr = pixels(tri);
    changes = ws->changes;
    chmdown(w, mkcoor(s16((tr.left + tr.right) / 2), tr.top), BUTTON | KEEP | DOUBLE);
    chmup(w, mkcoor(s16((tr.left + tr.right) / 2), tr.top), KEEP | DOUBLE);
    EXPECT_EQ(tri->k.chpoly.npoints, 4);
    EXPECT_GT(ws->changes, changes);
    // a moved point re-expresses every point in the new box
    grlayout();
    grlinkmkblks();
    tr = pixels(tri);
    changes = ws->changes;
    chmdown(w, mkcoor(tr.right, tr.bottom), BUTTON | KEEP);
    ASSERT_EQ(gst.MoveAct, 11);
    coor far = mkcoor(s16(tr.right + 103), s16(tr.bottom + 42));
    chmmove(w, far, BUTTON | KEEP);
    chmup(w, far, KEEP);
    EXPECT_GT(ws->changes, changes);  // marked and counted
    rctg nr = pixels(tri);
    EXPECT_NEAR(nr.right, tr.right + 103, 2);
    EXPECT_NEAR(nr.bottom, tr.bottom + 42, 2);
    EXPECT_EQ(tri->k.chpoly.points[3], mkcoor(16383, 16383));  // after the added point
}

TEST_F(Mouse, StateMachineTable) {
    toolheight = 35;
    w->toolrect = rctg{30, 0, s16(30 + 36 * 10 - 2), 40};
    ASSERT_EQ(line("object add oval C4..D6"), 1);
    chart *o = ws->objs;
    unselect(w);
    grlayout();
    rctg r = pixels(o);
    coor inobj = mkcoor(s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2));
    // the tool column picks by height
    EXPECT_EQ(chmdown(w, mkcoor(10, s16(30 + 36 * 7 + 3)), BUTTON), 1);
    EXPECT_EQ(gst.MoveAct, 10);
    EXPECT_EQ(w->view[VIEW_TOOL], 7);
    chmup(w, mkcoor(10, s16(30 + 36 * 7 + 3)), 0);
    EXPECT_EQ(gst.MoveAct, 1);
    // a press above the sheet area is never taken
    w->rows.first = 20;
    EXPECT_EQ(chmdown(w, mkcoor(300, 10), BUTTON), 0);
    EXPECT_EQ(gst.MoveAct, 0);
    w->rows.first = 0;
    // the browse tool on an object: a drag; cursors over objects and cells
    w->view[VIEW_TOOL] = 0;
    psswin = w;
    EXPECT_EQ(chmmove(w, inobj, 0), 1);
    EXPECT_EQ(curcursor, 2);
    EXPECT_EQ(chmmove(w, at(12, 20), 0), 0);  // empty cells: the window's own
    EXPECT_EQ(chmdown(w, inobj, BUTTON), 1);
    EXPECT_EQ(gst.MoveAct, 3);
    EXPECT_EQ(selected(), 1);
    // a release at the grab point sends no move
    rctg before = pixels(o);
    chmup(w, inobj, 0);
    EXPECT_EQ(pixels(o).left, before.left);
    // a drag moves by whole cells here
    drag(inobj, {mkcoor(s16(coor_h(inobj) + 50), coor_v(inobj))}, mkcoor(s16(coor_h(inobj) + 103), coor_v(inobj)));
    EXPECT_NEAR(pixels(o).left, before.left + 103, 1);
    // after a creation the browse tool returns; a Shift press brings the
    // last tool back
    w->view[VIEW_TOOL] = CHK_RECT;
    drag(at(8, 8), {}, at(9, 10), KEEP);
    EXPECT_EQ(w->view[VIEW_TOOL], 0);
    EXPECT_EQ(w->view[VIEW_PREVTOOL], CHK_RECT);
    curcursor = 2;
    unselect(w);
    mkblk e{};
    mk_set_object(&e, o);
    ssaddmkblk(&w->sel, &e);
    chmdown(w, at(12, 14), BUTTON | KEEP);
    EXPECT_EQ(w->view[VIEW_TOOL], CHK_RECT);
    chmup(w, at(12, 14), KEEP | CLICK);
    // the select tool boxes objects wholly inside, locked ones too
    w->view[VIEW_TOOL] = 1;
    o->flags = CHF_LOCKED;
    unselect(w);
    grlayout();
    drag(mkcoor(s16(r.left - 30), s16(r.top - 30)), {}, mkcoor(s16(r.right + 120), s16(r.bottom + 30)));
    EXPECT_GE(selected(), 1);
    bool has = false;
    for (mkblk *m = &w->sel; m; m = m->next) has |= m->kind == MK_OBJECT && m->g.obj == o;
    EXPECT_TRUE(has);
    EXPECT_EQ(whichcursor(0), 1);
    EXPECT_EQ(whichcursor(5), 2);
}

TEST_F(Mouse, GesturesAtTheSheetsFarEdgesStayInRange) {
    // the view at the sheet's last rows and columns
    w->view[8] = w->rows.firstscrolled = 32760;
    w->view[9] = w->cols.firstscrolled = 32760;
    sslayout(w, 0x3D | 0x40);
    w->view[VIEW_TOOL] = CHK_OVAL;
    drag(mkcoor(s16(w->panes[0].r.left + 5), s16(w->panes[0].r.top + 5)), {mkcoor(32000, 32000)},
         mkcoor(s16(w->panes[0].r.right), s16(w->panes[0].r.bottom)), KEEP);
    ASSERT_NE(ws->objs, nullptr);
    EXPECT_EQ(ws->objs->chkind, CHK_OVAL);
    EXPECT_LE(ws->objs->anchor.r2, LASTRC);
    EXPECT_LE(ws->objs->anchor.c2, LASTRC);
    EXPECT_GE(ws->objs->anchor.r1, 32760);
    // a drag of it towards the far corner stays on the sheet
    grlayout();
    grlinkmkblks();
    rctg r = entry(ws->objs)->pix;
    coor in = mkcoor(s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2));
    drag(in, {mkcoor(32767, 32767)}, mkcoor(32767, 32767), KEEP);
    EXPECT_LE(ws->objs->anchor.r2, LASTRC);
    EXPECT_LE(ws->objs->anchor.c2, LASTRC);
}

// The control and field tools place a push button and a text field at the
// box through the control command; with the browse tool presses, moves and
// cursors go to the control, and movement keys to the active field, which
// is brought into view first.
TEST_F(Mouse, ControlToolsAndBrowsingControls) {
    controls_reset();
    struct {
        s16 tool;
        u16 ctkind;
    } tools[] = {{2, CT_BUTTON}, {3, CT_FIELD}};
    s16 row = 1;
    for (auto &t : tools) {
        w->view[VIEW_TOOL] = t.tool;
        drag(at(1, row), {at(2, s16(row + 1))}, at(3, s16(row + 2)), KEEP);
        chart *o = ws->objs;
        ASSERT_NE(o, nullptr) << cerror;
        ASSERT_EQ(o->chkind, CHK_CONTROL) << t.tool;
        ASSERT_NE(o->k.control, nullptr);
        EXPECT_EQ(o->k.control->ctkind, t.ctkind);
        rctg r = pixels(o);
        EXPECT_EQ(r.left, cx(1));
        EXPECT_EQ(r.top, ry(row));
        EXPECT_EQ(r.right, cx(3));
        EXPECT_EQ(r.bottom, ry(s16(row + 2)));
        EXPECT_EQ(w->view[VIEW_TOOL], 0);
        row = s16(row + 4);
    }
    chart *field = ws->objs, *button = field->next;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(button->name + 1), button->name[0]), "Button");
    EXPECT_EQ(w->ctx.active, field->k.control);  // a new field takes the keys
    ASSERT_EQ(edinsert(field->k.control, reinterpret_cast<const u8 *>("abc"), 3, 1, nullptr), 1);
    edselect(field->k.control, 0, 0, nullptr);

    // Cursors come from the control under the pointer.
    grlayout();
    grlinkmkblks();
    psswin = w;
    w->view[VIEW_TOOL] = 0;
    gst.MoveAct = 0;
    auto middle = [&](chart *o) {
        rctg r = pixels(o);
        return mkcoor(s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2));
    };
    ASSERT_EQ(chmmove(w, middle(field), 0), 1);
    EXPECT_EQ(curcursor, 6);  // the field's text beam
    ASSERT_EQ(chmmove(w, middle(button), 0), 1);
    rctg place[2] = {chctrlrect[0], chctrlrect[1]};
    EXPECT_EQ(curcursor, CTCursor(button->k.control, middle(button), place));
    EXPECT_NE(curcursor, 2u);  // not the object cursor
    // A press on the button: the control tracks it to the release.
    ASSERT_EQ(chmdown(w, middle(button), BUTTON), 1);
    EXPECT_EQ(gst.MoveAct, 9);
    EXPECT_EQ(w->ctx.tracked, button->k.control);
    EXPECT_EQ(chmmove(w, middle(button), BUTTON), 1);
    EXPECT_EQ(gst.MoveAct, 9);
    EXPECT_EQ(chmup(w, middle(button), 0), 1);
    EXPECT_EQ(gst.MoveAct, 0);

    // Movement keys reach the active field, scrolled into view first.
    w->view[8] = w->rows.firstscrolled = 200;
    sslayout(w, 0x3D | 0x40);
    grlayout();
    EXPECT_EQ(grfindctrl(field->k.control), nullptr);  // not shown
    EXPECT_EQ(chmovekey(w, 4, 0), 1);                  // right
    EXPECT_LE(w->rows.firstscrolled, field->anchor.r1);
    EXPECT_NE(grfindctrl(field->k.control), nullptr);
    EXPECT_EQ(field->k.control->k.field.selstart, 1);
    // Without an active control the keys go to the window.
    ctactivate(&w->ctx, w->ctx.active, 0);
    EXPECT_EQ(chmovekey(w, 4, 0), 0);
    controls_reset();
}
