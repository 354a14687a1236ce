// Layout per pane, drawing each kind through the recording driver,
// painting with knobs, and repaint requests.
#include <algorithm>

#include "obj_fixture.h"

namespace {

// Four panes: title rows 0-4 above, title columns 0-2 at the left.
void frozen(sswin *w) {
    w->panes[PANE_SCROLL] = sspane{rctg{100, 300, 1000, 1000}, blk{5, 100, 3, 100}};
    w->panes[PANE_TITLEROWS] = sspane{rctg{0, 300, 99, 1000}, blk{0, 4, 3, 100}};
    w->panes[PANE_TITLECOLS] = sspane{rctg{100, 0, 1000, 299}, blk{5, 100, 0, 2}};
    w->panes[PANE_CORNER] = sspane{rctg{0, 0, 99, 299}, blk{0, 4, 0, 2}};
    w->area.cells = blk{0, 100, 0, 100};
}

int count(const std::string &slot) { return int(ObjTest_log(slot)); }

}  // namespace

TEST_F(ObjTest, LayoutEntriesPerPaneBackToFront) {
    frozen(w);
    chart *across = front(obj(CHK_RECT, blk{2, 7, 5, 6}));    // title rows and scrolling rows
    chart *corner = front(obj(CHK_OVAL, blk{0, 8, 0, 8}));    // all four panes
    chart *away = front(obj(CHK_RECT, blk{200, 210, 1, 2}));  // below the window
    chart *cleared = front(obj(CHK_RECT, blk{6, 7, 6, 7}));
    cleared->chkind |= CHK_CLEARED;
    mkblk m{};
    mk_set_object(&m, across);
    ssaddmkblk(&w->sel, &m);
    grlayout();
    std::vector<std::pair<chart *, u16>> got;
    for (grlay *l : entries()) got.push_back({l->obj, l->pane});
    std::vector<std::pair<chart *, u16>> want = {{across, 2}, {across, 0}, {corner, 3},
                                                 {corner, 1}, {corner, 2}, {corner, 0}};
    EXPECT_EQ(got, want);
    (void)away;
    // only the pane-0 entry takes part in the selection
    EXPECT_EQ(w->sel.g.lay, entry(across, 0));
    EXPECT_EQ(entry(across, 0)->sel, &w->sel);
    EXPECT_EQ(entry(across, 2)->sel, nullptr);
    // pixel rectangle from the anchor, paint rectangle clipped to the pane
    grlay *l = entry(across, 2);
    EXPECT_EQ(l->pix.top, s16(ssrow2pix(2, 0, 2)));
    EXPECT_EQ(l->pix.left, s16(sscol2pix(5, 0, 2)));
    EXPECT_EQ(l->pix.bottom, s16(ssrow2pix(7, 0, 2)));
    EXPECT_EQ(l->paint.bottom, 99);
    EXPECT_EQ(l->paint.top, std::max<s16>(0, s16(l->pix.top - 9)));
    // a second layout reuses the entries
    std::vector<grlay *> before = entries();
    grlayout();
    std::vector<grlay *> after = entries();
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

TEST_F(ObjTest, MarginsByKind) {
    chart *line = front(obj(CHK_LINE, blk{2, 3, 2, 3}));
    line->k.chline.line.width = 30;
    line->k.chline.arrowsize = 150;
    chart *head = front(obj(CHK_LINE, blk{2, 3, 2, 3}));
    head->k.chline.line.width = 30;
    head->k.chline.arrowsize = 150;
    head->k.chline.flags = 0x80;
    chart *arc = front(obj(CHK_ARC, blk{2, 3, 2, 3}));
    arc->k.charc.line.width = 300;
    chart *rect = front(obj(CHK_RECT, blk{2, 3, 2, 3}));
    rect->k.chrect.frame.width = 300;
    grlayout();
    auto grow = [&](chart *o) { return entry(o)->pix.left - entry(o)->paint.left; };
    EXPECT_EQ(grow(line), t2d(dpi(), 15) + 9);
    EXPECT_EQ(grow(head), t2d(dpi(), 165) + 9);
    EXPECT_EQ(grow(arc), t2d(dpi(), 150) + 9);
    EXPECT_EQ(grow(rect), 9);
}

TEST_F(ObjTest, HideMaskTable) {
    ctrl button{}, field{}, field2{};
    button.ctkind = CT_BUTTON;
    field.ctkind = CT_FIELD;
    field2.ctkind = CT_FIELD;
    field2.k.field.fieldword = 0x100;
    chart *line = front(obj(CHK_LINE, blk{1, 2, 1, 2}));
    chart *pic = front(obj(CHK_PICTURE, blk{1, 2, 1, 2}));
    chart *b = front(obj(CHK_CONTROL, blk{1, 2, 1, 2}));
    b->k.control = &button;
    chart *f = front(obj(CHK_CONTROL, blk{1, 2, 1, 2}));
    f->k.control = &field;
    chart *f2 = front(obj(CHK_CONTROL, blk{1, 2, 1, 2}));
    f2->k.control = &field2;
    chart *place = front(obj(CHK_FIELD, blk{1, 2, 1, 2}));
    struct {
        u16 mask;
        std::vector<chart *> shown;
    } cases[] = {
        {0, {line, pic, b, f, f2, place}},
        {0x2, {b, f, f2, place}},
        {0x200, {line, pic, f, f2, place}},
        {0x400, {line, pic, b, f2}},
        {0x1000, {line, pic, b, f, place}},
    };
    for (auto &k : cases) {
        w->view[VIEW_FLAGS] = s16(k.mask);
        grlayout();
        std::vector<chart *> got;
        for (grlay *l : entries()) got.push_back(l->obj);
        std::reverse(got.begin(), got.end());  // front to back, as the list was walked
        std::vector<chart *> want = k.shown;
        std::reverse(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << std::hex << k.mask;
    }
    for (chart *o : {b, f, f2}) o->k.control = nullptr;
}

TEST_F(ObjTest, LinesRunBetweenTheCornersTheirFlagsChoose) {
    s16 W = s16(cx(3) - cx(1)), H = s16(ry(3) - ry(1));
    struct {
        u16 flags;
        coor from, to;
    } cases[] = {
        {0, mkcoor(0, 0), mkcoor(W, H)},
        {1, mkcoor(W, 0), mkcoor(0, H)},
        {2, mkcoor(0, H), mkcoor(W, 0)},
        {3, mkcoor(W, H), mkcoor(0, 0)},
    };
    chart *o = front(obj(CHK_LINE, blk{1, 3, 1, 3}));
    for (auto &k : cases) {
        o->k.chline.flags = k.flags;
        grlayout();
        recorder_clear();
        grpaint(nullptr);
        auto mv = log_of("SMoveTo"), ln = log_of("SLineTo");
        ASSERT_EQ(mv.size(), 1u) << k.flags;
        EXPECT_EQ(mv[0], "SMoveTo(" + std::to_string(coor_h(k.from)) + "," + std::to_string(coor_v(k.from)) + ")");
        EXPECT_EQ(ln.back(), "SLineTo(" + std::to_string(coor_h(k.to)) + "," + std::to_string(coor_v(k.to)) + ")");
        EXPECT_EQ(count("SDrawPolygon"), 0);  // no arrowheads
    }
    // arrowheads at the end, then also at the start; none on a zero-length line
    o->k.chline.flags = 0x80;
    recorder_clear();
    grpaint(nullptr);
    EXPECT_EQ(count("SDrawPolygon"), 1);
    o->k.chline.flags = 0xC0;
    recorder_clear();
    grpaint(nullptr);
    EXPECT_EQ(count("SDrawPolygon"), 2);
    o->anchor = blk{1, 1, 1, 1};
    grlayout();
    recorder_clear();
    grpaint(nullptr);
    EXPECT_EQ(count("SDrawPolygon"), 0);
}

// Each object is drawn inside a clip of its paint rectangle given to the
// current driver (the printer's too), saved and restored around it.
TEST_F(ObjTest, EachObjectIsClippedThroughTheDriver) {
    chart *o = front(obj(CHK_OVAL, blk{1, 3, 1, 3}));
    grlayout();
    grlay *l = w->objlayout;
    ASSERT_TRUE(l);
    ASSERT_EQ(l->obj, o);
    recorder_clear();
    grpaint(nullptr);
    auto saves = log_of("SSaveClip"), clips = log_of("SIntClipRect"), restores = log_of("SRestoreClip");
    ASSERT_EQ(saves.size(), 1u);
    ASSERT_EQ(restores.size(), 1u);
    ASSERT_FALSE(clips.empty());
    rctg a, c;  // an oval keeps to its own rectangle
    ASSERT_TRUE(intrctg(&l->paint, &l->pix, &a));
    ASSERT_TRUE(intrctg(&a, &w->paintbounds, &c));
    EXPECT_EQ(clips[0], "SIntClipRect(" + std::to_string(c.top) + "," + std::to_string(c.left) + "," +
                            std::to_string(c.bottom) + "," + std::to_string(c.right) + ")");
    // the oval is drawn between the save and the restore
    const auto &log = recorder_log();
    size_t save = 0, oval = 0, restore = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("SSaveClip(", 0) == 0) save = i;
        if (log[i].rfind("SDrawOval(", 0) == 0) oval = i;
        if (log[i].rfind("SRestoreClip(", 0) == 0) restore = i;
    }
    EXPECT_LT(save, oval);
    EXPECT_LT(oval, restore);
}

TEST_F(ObjTest, ArrowheadShape) {
    recorder_clear();
    chdrawarrow(255, mkcoor(0, 0), mkcoor(100, 0));
    // 255 twips of size: the tip at the point, 315/255 of it long
    auto mv = log_of("SMoveTo"), ln = log_of("SLineTo");
    ASSERT_EQ(mv.size(), 1u);
    ASSERT_EQ(ln.size(), 6u);
    EXPECT_EQ(mv[0], "SMoveTo(" + std::to_string(100 + t2d(dpi(), -225)) + ",0)");
    EXPECT_EQ(ln[2], "SLineTo(100,0)");
    EXPECT_EQ(ln[0], "SLineTo(" + std::to_string(100 + t2d(dpi(), -315)) + "," + std::to_string(t2d(dpi(), -90)) + ")");
    recorder_clear();
    chdrawarrow(540, mkcoor(5, 5), mkcoor(5, 5));
    EXPECT_TRUE(recorder_log().empty());
}

TEST_F(ObjTest, EllipseOfAnArc) {
    rctg r{0, 0, 100, 200};
    struct {
        coor centre;
        s16 start, extent;
        rctg want;
    } cases[] = {
        {mkcoor(0, 16383), 0, 900, {0, -200, 200, 200}},     // the template quarter: centre bottom left
        {mkcoor(8192, 16383), 0, 1800, {0, 0, 200, 200}},    // upper half
        {mkcoor(8192, 8192), 0, 3600, {0, 0, 100, 200}},        // whole
        {mkcoor(16383, 0), 1800, 900, {-100, 0, 100, 400}},  // lower left quarter
        {mkcoor(16383, 16383), 900, 900, {0, 0, 200, 400}},     // upper left quarter
        {mkcoor(0, 0), 2700, 900, {-100, -200, 100, 200}},      // lower right quarter
    };
    for (auto &k : cases) {
        chart *o = obj(CHK_ARC, blk{0, 0, 0, 0});
        o->k.charc.centre = k.centre;
        o->k.charc.start = u16(k.start);
        o->k.charc.extent = u16(k.extent);
        rctg e;
        charc2ellipse(o, &r, &e);
        EXPECT_EQ(e.top, k.want.top) << k.start;
        EXPECT_EQ(e.left, k.want.left) << k.start;
        EXPECT_EQ(e.bottom, k.want.bottom) << k.start;
        EXPECT_EQ(e.right, k.want.right) << k.start;
        vxfree(o);
    }
}

TEST_F(ObjTest, FillAndFrameRules) {
    chart *oval = front(obj(CHK_OVAL, blk{1, 2, 1, 2}));
    chart *arc = front(obj(CHK_ARC, blk{1, 2, 3, 4}));
    grlayout();
    recorder_clear();
    grpaint(nullptr);
    EXPECT_EQ(count("SDrawOval"), 2);   // filled, then framed
    EXPECT_EQ(count("SDrawPie"), 0);    // the template arc has no fill
    EXPECT_EQ(count("SDrawArc"), 1);
    oval->k.choval.line.width = 0;
    oval->k.choval.fill.color = drsetpattern(WHITE, 0);
    arc->k.charc.fill.color = WHITE;
    recorder_clear();
    grpaint(nullptr);
    EXPECT_EQ(count("SDrawOval"), 0);
    EXPECT_EQ(count("SDrawPie"), 1);
    // rectangles paint their border; pictures that cannot be drawn are a
    // white box with both diagonals
    front(obj(CHK_RECT, blk{5, 6, 1, 2}));
    chart *pic = front(obj(CHK_PICTURE, blk{5, 6, 3, 4}));
    grlayout();
    recorder_clear();
    grpaint(pic);
    EXPECT_EQ(count("SDrawPicture"), 0);
    EXPECT_EQ(count("SDrawRect"), 1);
    EXPECT_EQ(count("SLineTo"), 2);
    EXPECT_EQ(log_of("SMoveTo").front(), "SMoveTo(0,0)");
}

TEST_F(ObjTest, PolygonsMappedAndSmoothed) {
    chart *p = front(obj(CHK_POLYGON, blk{1, 3, 1, 3}));  // 128 x 32 pixels
    points(p, {mkcoor(0, 0), mkcoor(16383, 0), mkcoor(8191, 16383)});
    struct {
        u16 flags;
        u8 pattern;
        int moves, lines, polys;
    } cases[] = {
        {0, 1, 1, 2, 0},        // open: stroked
        {1, 0, 1, 3, 1},        // closed hollow: framed
        {1, 1, 1, 3, 1},        // closed filled: painted
        {2, 1, 1, 40, 0},       // open smoothed: 4 segments of 10
        {3, 1, 1, 30, 1},       // closed smoothed: 3 segments
    };
    for (auto &k : cases) {
        p->k.chpoly.flags = k.flags;
        p->k.chpoly.fill.color = drsetpattern(WHITE, k.pattern);
        grlayout();
        recorder_clear();
        grpaint(nullptr);
        EXPECT_EQ(count("SMoveTo"), k.moves) << k.flags;
        EXPECT_EQ(count("SLineTo"), k.lines) << k.flags;
        EXPECT_EQ(count("SDrawPolygon"), k.polys) << k.flags;
    }
    p->k.chpoly.flags = 0;
    recorder_clear();
    grpaint(nullptr);
    s16 W = s16(cx(3) - cx(1)), H = s16(ry(3) - ry(1));
    EXPECT_EQ(log_of("SLineTo"), (std::vector<std::string>{"SLineTo(" + std::to_string(W) + ",0)",
                                                          "SLineTo(" + std::to_string((8191 * W + 8191) / 16383) + "," +
                                                              std::to_string(H) + ")"}));
    // two points: one line whatever the flags; arrowheads on open ones only
    points(p, {mkcoor(0, 0), mkcoor(16383, 16383)});
    p->k.chpoly.flags = 3 | 0xC0;
    recorder_clear();
    grpaint(nullptr);
    EXPECT_EQ(count("SLineTo"), 1 + 2 * 6);
    EXPECT_EQ(count("SDrawPolygon"), 2);
    points(p, {mkcoor(0, 0), mkcoor(16383, 0), mkcoor(8191, 16383)});
    p->k.chpoly.flags = 1 | 0xC0;
    recorder_clear();
    grpaint(nullptr);
    EXPECT_EQ(count("SDrawPolygon"), 1);  // the polygon only
    // one point or none (only a file holds such): nothing read past the list
    for (int n = 1; n >= 0; n--) {
        if (n)
            points(p, {mkcoor(5, 5)});
        else
            points(p, {});
        p->k.chpoly.flags = 0xC3;
        grlayout();
        recorder_clear();
        grpaint(nullptr);
        grknobs(1, 0);
        EXPECT_EQ(count("SLineTo"), 0);
        EXPECT_EQ(grischart(mkcoor(cx(1) + 2, ry(1) + 2), 0), nullptr);
    }
}

TEST_F(ObjTest, GroupsDrawTheirMembersAndControlsTheirIcons) {
    chart *g = front(obj(CHK_GROUP, blk{1, 3, 1, 3}));
    chart *a = obj(CHK_OVAL, blk{0, 8191, 0, 8191}), *b = obj(CHK_RECT, blk{8191, 16383, 8191, 16383});
    a->next = b;
    g->k.members = a;
    chart *icon = front(obj(CHK_CONTROL, blk{5, 8, 1, 2}));
    ctrl c{};
    chart *button = front(obj(CHK_CONTROL, blk{5, 8, 3, 4}));
    button->k.control = &c;
    chart *place = front(obj(CHK_FIELD, blk{10, 12, 1, 2}));
    grlayout();
    recorder_clear();
    grpaint(g);
    rctg ma, mb;
    chfixgroup(&entry(g)->pix, &a->anchor, &ma);
    chfixgroup(&entry(g)->pix, &b->anchor, &mb);
    auto size = [](const rctg &r) { return std::to_string(r.bottom - r.top) + "," + std::to_string(r.right - r.left); };
    EXPECT_EQ(log_of("SDrawOval").front(), "SDrawOval(0,0," + size(ma) + ",3,0)");
    EXPECT_EQ(log_of("SDrawRect").front().rfind("SDrawRect(0,0," + size(mb) + ",", 0), 0u);
    recorder_clear();
    grpaint(icon);
    EXPECT_FALSE(recorder_log().empty());
    recorder_clear();
    grpaint(button);  // the control paints itself
    EXPECT_FALSE(recorder_log().empty());
    recorder_clear();
    grpaint(place);
    // a frame and the stripes every 3 pixels from 4 below the top
    int h = ry(12) - ry(10), stripes = 0;
    for (int y = 4; y < h; y += 3) stripes++;
    EXPECT_EQ(count("SDrawRect"), 1 + stripes);
    button->k.control = nullptr;
}

TEST_F(ObjTest, ChartPiecesByTheirRoutines) {
    graf *gr = static_cast<graf *>(erralloc(sizeof(graf)));
    gr->owners = 4;
    gr->frame = defbgborder;
    gr->plotrect = rctg{10, 20, 300, 400};
    std::vector<chart *> pieces;
    for (u16 piece : {0, 1, 2, 3, 4}) {
        chart *o = front(obj(CHK_CHART, blk{1, 3, 1, 3}));
        o->k.chgraf = {piece, gr};
        pieces.push_back(o);
    }
    grlayout();
    // the frame piece paints the frame border only
    recorder_clear();
    grpaint(pieces[0]);
    EXPECT_GE(count("SDrawRect"), 1);
    EXPECT_EQ(gr->error, 0);
    // the plot piece lays the chart out in its plot rectangle (here: no data)
    grpaint(pieces[1]);
    EXPECT_EQ(gr->error, GE_NODATA);
    for (int p : {2, 3, 4}) grpaint(pieces[size_t(p)]);
    // the whole chart: laid out first when its stamp is behind, in the
    // object's size in twips
    chart *whole = front(obj(CHK_CHART, blk{1, 3, 1, 3}));
    graf *g2 = static_cast<graf *>(erralloc(sizeof(graf)));
    whole->k.chgraf = {5, g2};
    grlayout();
    ws->changes = 3;
    grpaint(whole);
    EXPECT_EQ(g2->stamp, 3);
    EXPECT_EQ(g2->chartrect.bottom, d2t(dpi(), s16(ry(3) - ry(1))));
    EXPECT_EQ(g2->chartrect.right, d2t(dpi(), s16(cx(3) - cx(1))));
    g2->chartrect = rctg{};
    grpaint(whole);  // current: drawn from its last layout
    EXPECT_EQ(g2->chartrect.right, 0);
}

TEST_F(ObjTest, PaintingMeetsTheUpdateAreaAndStopsOnAbort) {
    front(obj(CHK_OVAL, blk{1, 2, 1, 2}));
    front(obj(CHK_OVAL, blk{20, 22, 1, 2}));
    w->w.wflags = 0;  // no knobs
    grlayout();
    w->paintbounds = rctg{ry(19), 0, ry(23), 1000};
    recorder_clear();
    grpaint(nullptr);
    EXPECT_EQ(count("SDrawOval"), 2);  // only the second object: fill and frame
    w->paintbounds = rctg{0, 0, 4000, 4000};
    loop_test_abort_after(1);
    recorder_clear();
    grpaint(nullptr);
    loop_test_abort_after(-1);
    EXPECT_EQ(count("SDrawOval"), 2);  // the first object, then the abort
}

TEST_F(ObjTest, KnobsSquareRoundGreyAndErasedByTheirSquares) {
    chart *r = front(obj(CHK_RECT, blk{2, 4, 2, 4}));
    chart *l = front(obj(CHK_LINE, blk{10, 12, 2, 4}));
    chart *p = front(obj(CHK_POLYGON, blk{20, 22, 2, 4}));
    points(p, {mkcoor(0, 0), mkcoor(16383, 0), mkcoor(0, 16383)});
    grlayout();
    for (chart *o : {r, l, p}) grselo(o);
    recorder_clear();
    grsomeknobs(entry(r), 1);
    auto rects = log_of("SDrawRect");
    ASSERT_EQ(rects.size(), 8u);
    // the left middle knob: centred 5 pixels outside the edge, 4 each side
    s16 my = s16((ry(2) + ry(4)) / 2), left = s16(cx(2) - 5);
    EXPECT_EQ(rects[0].substr(0, rects[0].rfind(',', rects[0].rfind(',') - 1)),
              "SDrawRect(" + std::to_string(my - 4) + "," + std::to_string(left - 4) + "," + std::to_string(my + 4) +
                  "," + std::to_string(left + 4));
    EXPECT_EQ(log_of("SSetBrush").back(), "SSetBrush(0x01FFFFFF,0x01FFFFFF)");
    recorder_clear();
    grsomeknobs(entry(l), 1);
    EXPECT_EQ(count("SDrawOval"), 2);
    recorder_clear();
    grsomeknobs(entry(p), 1);
    EXPECT_EQ(count("SDrawOval"), 3);
    r->flags = CHF_LOCKED;
    recorder_clear();
    grsomeknobs(entry(r), 1);
    EXPECT_EQ(log_of("SSetBrush").back(), "SSetBrush(0x04000000,0x01FFFFFF)");
    // erasing invalidates the squares, not the object
    clearinvalid();
    grsomeknobs(entry(r), 0);
    EXPECT_TRUE(invalid(rctg{s16(my - 4), s16(left - 4), s16(my + 4), s16(left + 4)}));
    s16 mx = s16((cx(2) + cx(4)) / 2);
    EXPECT_FALSE(invalid(rctg{my, mx, my, mx}));
    // all knobs through grknobs, then forgotten
    recorder_clear();
    grknobs(1, 1);
    EXPECT_EQ(count("SDrawRect"), 8);
    EXPECT_EQ(count("SDrawOval"), 5);
    EXPECT_EQ(entry(r)->sel, nullptr);
}

TEST_F(ObjTest, ToolIconsEvenAndInset) {
    for (s16 tool = 0; tool <= 9; tool++) {
        recorder_clear();
        chbutton(tool, mkcoor(10, 20), mkcoor(31, 43));
        EXPECT_FALSE(recorder_log().empty()) << tool;
    }
    recorder_clear();
    chbutton(CHK_OVAL, mkcoor(10, 20), mkcoor(31, 43));
    // 21 wide, 23 high: left and top move by one, then inset by one
    EXPECT_EQ(log_of("SDrawOval").front().substr(0, 20), "SDrawOval(0,0,20,18,");
    recorder_clear();
    chbutton(CHK_CHART, mkcoor(0, 0), mkcoor(16, 16));
    EXPECT_EQ(count("SLineTo"), 12);  // the bars' outline
}

TEST_F(ObjTest, InvalidationByObjectAndBySharedChartPieces) {
    graf gr{};
    chart *plot = front(obj(CHK_CHART, blk{1, 2, 1, 2}));
    plot->k.chgraf = {1, &gr};
    chart *legend = front(obj(CHK_CHART, blk{10, 12, 1, 2}));
    legend->k.chgraf = {4, &gr};
    chart *title = front(obj(CHK_CHART, blk{20, 22, 1, 2}));
    title->k.chgraf = {2, &gr};
    chart *oval = front(obj(CHK_OVAL, blk{30, 32, 1, 2}));
    grlayout();
    grselo(plot);
    clearinvalid();
    free_pntflags(ws);
    ws->pntflags = 0;
    invalcharts(0);
    EXPECT_TRUE(invalid(entry(plot)->paint));
    EXPECT_TRUE(invalid(entry(legend)->paint));
    EXPECT_FALSE(invalid(entry(title)->paint));
    EXPECT_FALSE(invalid(entry(oval)->paint));
    // Only the whole-sheet form queues the sheet's repaint.
    EXPECT_FALSE(ws->pnthead.flags || ws->pntflags);
    invalcharts(1);
    EXPECT_TRUE(ws->pnthead.flags || ws->pntflags);
    for (chart *o : {plot, legend, title}) o->k.chgraf.g = nullptr;
}
