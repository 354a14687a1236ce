// Hit testing by kind, the frontmost object, locks, groups and controls,
// and finding objects and controls on the window.
#include "obj_fixture.h"

namespace {

// Offsets such as L + 2 are computed as int, so the narrowing to 16 bits is done here once. The
// horizontal part comes first.
coor P(s32 h, s32 v) { return mkcoor(s16(h), s16(v)); }

}  // namespace

TEST_F(ObjTest, PointsPerKindAndFill) {
    // Every object covers rows 2-6 and columns 2-4.
    blk a{2, 6, 2, 4};
    // R and B are the near sides of column 4 and row 6, where these objects end. The box is
    // therefore two columns by four rows of pixels.
    s16 L = cx(2), R = cx(4), T = ry(2), B = ry(6), MX = s16((L + R) / 2), MY = s16((T + B) / 2);
    chart *hollow = obj(CHK_RECT, a);
    // Pattern 0 means no fill, so only a band around the outline can be hit.
    hollow->k.chrect.fill = drsetpattern(WHITE, 0);
    chart *filled = obj(CHK_RECT, a);
    chart *line = obj(CHK_LINE, a);
    chart *flat = obj(CHK_LINE, blk{2, 2, 2, 4});
    chart *ring = obj(CHK_OVAL, a);
    ring->k.choval.fill.color = drsetpattern(WHITE, 0);
    chart *disc = obj(CHK_OVAL, a);
    chart *arc = obj(CHK_ARC, a);  // the template quarter: centre at the bottom left
    chart *tri = obj(CHK_POLYGON, a);
    // The right angle is at the top left and the long side runs from top right to bottom left, so
    // a point near the bottom right corner is outside.
    points(tri, {mkcoor(0, 0), mkcoor(16383, 0), mkcoor(0, 16383)});
    tri->k.chpoly.flags = 1;
    chart *two = obj(CHK_POLYGON, a);
    points(two, {mkcoor(0, 0), mkcoor(16383, 16383)});
    // Closing and smoothing have no effect with two points: only the diagonal itself can be hit.
    two->k.chpoly.flags = 3;
    chart *smooth = obj(CHK_POLYGON, a);
    points(smooth, {mkcoor(0, 0), mkcoor(16383, 0), mkcoor(16383, 16383), mkcoor(0, 16383)});
    smooth->k.chpoly.flags = 3;
    struct {
        chart *o;
        coor p;
        bool hit;
        const char *what;
    } cases[] = {
        {hollow, P(MX, MY), false, "inside a hollow rectangle"},
        {hollow, P(L + 2, MY), true, "on its left border band"},
        {hollow, P(L - 3, MY), true, "just outside its left edge"},
        {hollow, P(MX, B + 3), true, "just below its bottom edge"},
        {filled, P(MX, MY), true, "inside a filled rectangle"},
        {filled, P(L - 3, MY), false, "outside a filled rectangle"},
        {line, P(MX, MY), true, "the line's middle"},
        {line, P(MX, T + 3), false, "away from the line"},
        {line, P(L - 5, T - 5), false, "beyond its start"},
        {flat, P(MX, T + 4), true, "near a horizontal line"},
        {ring, P(MX, MY), false, "the centre of a hollow oval"},
        {ring, P(R, MY), true, "on its outline"},
        {disc, P(MX, MY), true, "the centre of a filled oval"},
        {disc, P(L + 1, T + 1), false, "a corner outside the oval"},
        {arc, P(R, B), true, "level with the arc's centre, on its outline"},
        {arc, P(L + 5, T), true, "on the arc's top"},
        {arc, P(MX, MY), false, "inside the hollow arc"},
        {tri, P(L + 10, T + 10), true, "inside a filled closed triangle"},
        {tri, P(R - 5, B - 5), false, "outside it"},
        {two, P(MX, MY), true, "on a two-point polygon's segment"},
        {two, P(R - 5, T + 5), false, "inside where its flags would close it"},
        {smooth, P(MX, MY), true, "inside a filled smoothed polygon"},
        {smooth, P(L + 1, T + 1), false, "a corner the curve cuts off"},
    };
    for (auto &k : cases) {
        // The shapes cover the same cells, so each is tested as the sheet's sole object; otherwise
        // one in front could answer for another. The layout is rebuilt because the hit comes back
        // as a layout entry.
        ws->objs = k.o;
        k.o->next = nullptr;
        grlayout();
        void *got = grischart(k.p, 0);
        EXPECT_EQ(got != nullptr, k.hit) << k.what;
        if (got) { EXPECT_EQ(static_cast<grlay *>(got)->obj, k.o) << k.what; }
    }
    // The sheet lets go of the last shape before all ten are freed one by one, each with no
    // successor so that chlistfree stops after it.
    ws->objs = nullptr;
    for (auto *o : {hollow, filled, line, flat, ring, disc, arc, tri, two, smooth}) {
        o->next = nullptr;
        chlistfree(o);
    }
}

TEST_F(ObjTest, FrontmostLockedGroupsAndControls) {
    chart *back = front(obj(CHK_RECT, blk{2, 6, 2, 4}));
    chart *fore = front(obj(CHK_RECT, blk{4, 8, 3, 5}));
    grlayout();
    // The rectangles share rows 4 to 6 and column 3, and this point lies in that shared part.
    coor overlap = P(cx(3) + 10, ry(5));
    EXPECT_EQ(static_cast<grlay *>(grischart(overlap, 0))->obj, fore);
    EXPECT_EQ(static_cast<grlay *>(grischart(P(cx(2) + 5, ry(3)), 0))->obj, back);
    fore->flags = CHF_LOCKED;
    // With the tool at 0 a locked object is passed over and the one behind it answers; with the
    // tool at 1 it can be hit again.
    w->view[VIEW_TOOL] = 0;
    EXPECT_EQ(static_cast<grlay *>(grischart(overlap, 0))->obj, back);
    w->view[VIEW_TOOL] = 1;
    EXPECT_EQ(static_cast<grlay *>(grischart(overlap, 0))->obj, fore);
    EXPECT_EQ(grischart(overlap, 1), nullptr);  // control mode: only controls
    // a group member gives the group; in control mode a control is itself
    chart *g = front(obj(CHK_GROUP, blk{20, 30, 2, 4}));
    // Members are placed within the group on a 0..16383 scale. This one fills the top left quarter
    // and the button the bottom right quarter.
    chart *member = obj(CHK_RECT, blk{0, 8191, 0, 8191});
    ctrl c{};
    chart *button = obj(CHK_CONTROL, blk{8191, 16383, 8191, 16383});
    button->k.control = &c;
    member->next = button;
    g->k.members = member;
    grlayout();
    grlay *ge = entry(g);
    EXPECT_EQ(grischart(P(cx(2) + 5, ry(20) + 5), 0), ge);
    coor onbutton = P(cx(4) - 5, ry(30) - 5);
    EXPECT_EQ(grischart(onbutton, 0), ge);
    // The result's type depends on the mode: mode 0 returns the group's layout entry, while mode 1
    // returns the control's own chart, since a member has no entry of its own. Mode 1 also leaves
    // the control's pixel rectangle in chctrlrect.
    EXPECT_EQ(grischart(onbutton, 1), button);
    rctg br;
    chfixgroup(&ge->pix, &button->anchor, &br);
    EXPECT_EQ(chctrlrect[0].left, br.left);
    EXPECT_EQ(chctrlrect[0].bottom, br.bottom);
    EXPECT_EQ(grischart(P(cx(2) + 5, ry(20) + 5), 1), nullptr);
    // finding the control's rectangle: the edit field, a group member
    EXPECT_EQ(grfindctrl(&w->editfield), &w->editrect);
    // Two rectangles come back for a group member: its own place, then the paint rectangle of the
    // group that holds it.
    rctg *r = grfindctrl(&c);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0].left, br.left);
    EXPECT_EQ(r[1].top, ge->paint.top);
    EXPECT_EQ(grfindobject(&c), 0);  // not a top-level control
    ctrl top{};
    chart *t = front(obj(CHK_CONTROL, blk{30, 32, 6, 7}));
    t->k.control = &top;
    grlayout();
    EXPECT_EQ(grfindctrl(&top), &entry(t)->pix);
    // Finding a top-level control also scrolls the window until its first cell, row 30 and column
    // 6, is the first scrolled one.
    EXPECT_EQ(grfindobject(&top), 1);
    EXPECT_EQ(w->rows.firstscrolled, 30);
    EXPECT_EQ(w->cols.firstscrolled, 6);
    EXPECT_EQ(w->view[8], 30);  // laid out again from there
    EXPECT_EQ(w->view[9], 6);
    // Both controls are locals of this test, so the charts must drop their pointers before it
    // returns.
    t->k.control = nullptr;
    button->k.control = nullptr;
}

TEST_F(ObjTest, ShapeTestsHoldForLargeShapes) {
    // Products past 32 bits.
    EXPECT_EQ(cheangle(P(-30000, -30000), P(30000, 30000), P(1, -29000)), 880);
    EXPECT_EQ(cheangle(P(-30000, -30000), P(30000, 30000), P(-1, 29000)), 2680);
    EXPECT_EQ(chonline(P(-32000, -32000), P(32000, 32000), P(20000, 20000)), 1);
    EXPECT_EQ(chonline(P(-32000, -32000), P(32000, 32000), P(20000, 19000)), 0);
    // The ray runs to the right: at height 20000 the segment is at 20000, right of the point at
    // -10000, so it is crossed. Differences of 64000 and 52000 multiply to 3,328,000,000, more
    // than a signed 32-bit integer holds.
    EXPECT_EQ(chuintsct(P(-32000, -32000), P(32000, 32000), P(-10000, 20000)), 1);
    // A vertex on the ray counts once for each of its edges.
    coor left = P(0, 8191), top = P(8191, 0), right = P(16383, 8191), bottom = P(8191, 16383);
    coor c = P(8191, 8191);
    EXPECT_EQ(chuintsct(top, right, c) + chuintsct(right, bottom, c), 2);
    EXPECT_EQ(chuintsct(bottom, left, c) + chuintsct(left, top, c), 0);
    // angles on the axes and in each quadrant
    struct {
        coor p;
        s16 a;
    } angles[] = {{P(50, 0), 900}, {P(50, 100), 2700}, {P(100, 50), 0}, {P(0, 50), 1800},
                  {P(99, 1), 440}, {P(1, 1), 1350}, {P(1, 99), 2240}, {P(99, 99), 3150}};
    // Results are whole degrees and can fall just below the true angle: (99, 1) is 49 right of and
    // 49 above the centre, exactly 45 degrees, and gives 440.
    for (auto &k : angles) EXPECT_EQ(cheangle(P(0, 0), P(100, 100), k.p), k.a) << coor_h(k.p) << "," << coor_v(k.p);
    // The box has no width, so the horizontal distance is zero; a point above the centre must
    // still give 90 degrees.
    EXPECT_EQ(cheangle(P(5, 0), P(5, 100), P(5, 10)), 900);
}

TEST_F(ObjTest, ExtentsAndPlacesOfObjects) {
    chart *a = front(obj(CHK_RECT, blk{2, 4, 2, 4}));
    chart *b = front(obj(CHK_OVAL, blk{6, 8, 1, 3}));
    chart *far = obj(CHK_RECT, blk{2, 4, 1000, 1001});
    b->flags = CHF_LOCKED;
    grlayout();
    grselo(a);
    grselo(b);
    grselo(a);  // once only
    EXPECT_EQ(selected(), 2);
    rctg r;
    // The last argument decides whether locked objects count. With 0 only a is measured; with 1
    // the locked b widens the extent to column 1 and row 8.
    ASSERT_EQ(grextent(&w->sel, &r, 0), 1);
    EXPECT_EQ(r.left, cx(2));
    EXPECT_EQ(r.bottom, ry(4));
    ASSERT_EQ(grextent(&w->sel, &r, 1), 1);
    EXPECT_EQ(r.left, cx(1));
    EXPECT_EQ(r.bottom, ry(8));
    EXPECT_EQ(grfindchart(a, &r), 1);
    EXPECT_EQ(grfindchart(far, &r), 0);
    EXPECT_EQ(r.top, ry(2));
    EXPECT_EQ(chwhereinbounds(far, &r), 0);  // 64000 pixels across
    mkblk m{};
    mk_set_object(&m, far);
    ssaddmkblk(&w->sel, &m);
    // One selected object too far away to place makes the whole extent fail; it is not simply left
    // out. An empty selection fails as well.
    EXPECT_EQ(grextent(&w->sel, &r, 1), 0);
    mkblk none{};
    EXPECT_EQ(grextent(&none, &r, 1), 0);
    // far was never linked into the sheet's list, so it is released here by hand.
    vxfree(far);
}
