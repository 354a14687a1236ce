// Templates, creation, copying, freeing and the cell arithmetic of objects.
#include "obj_fixture.h"

namespace {

std::vector<coor> pts(const chart *t) {
    return std::vector<coor>(t->k.chpoly.points, t->k.chpoly.points + t->k.chpoly.npoints);
}

}  // namespace

TEST_F(ObjTest, TemplatesAsTabled) {
    // The low 24 bits of a colour are its RGB and the top byte holds its pattern. Templates are
    // expected to take the RGB of the foreground and the top byte of the default pen.
    drcolor fg = (foreground & 0xFFFFFF) | (defpen.color & 0xFF000000);
    struct {
        chart *t;
        u16 kind, flags;
        s16 npoints;
        u8 fillpattern;
    } polys[] = {
        {icon0poly, 9, 1, 13, 1}, {icon1poly, 9, 0, 5, 1}, {deflist[9].tmpl, 9, 1, 5, 1}, {graphpoly, 9, 1, 12, 4}};
    // Columns of the table: template, kind, flags, number of points, fill pattern. The line colour
    // and width are the same for all four.
    for (auto &k : polys) {
        EXPECT_EQ(k.t->chkind, k.kind);
        EXPECT_EQ(k.t->k.chpoly.flags, k.flags);
        EXPECT_EQ(k.t->k.chpoly.npoints, k.npoints);
        EXPECT_EQ(drpattern(k.t->k.chpoly.fill.color), k.fillpattern);
        EXPECT_EQ(k.t->k.chpoly.line.color, fg);
        EXPECT_EQ(k.t->k.chpoly.line.width, defpen.width);
    }
    // Slots 0 and 1 hold icon polygons and are no object kinds of their own, so the loop below
    // that ties index to kind starts at 2.
    EXPECT_EQ(deflist[0].tmpl, icon0poly);
    EXPECT_EQ(deflist[1].tmpl, icon1poly);
    EXPECT_EQ(pts(icon0poly).front(), mkcoor(6141, 2047));
    EXPECT_EQ(pts(icon0poly)[3], mkcoor(14329, 6141));
    EXPECT_EQ(pts(icon1poly)[4], mkcoor(14329, 8188));
    EXPECT_EQ(pts(graphpoly)[8], mkcoor(6141, 8188));
    EXPECT_EQ(pts(deflist[9].tmpl), (std::vector<coor>{mkcoor(2500, 1500), mkcoor(13000, 1500), mkcoor(15000, 15000),
                                                         mkcoor(1500, 15000), mkcoor(7500, 9000)}));
    // Code that indexes deflist by chkind relies on this: slot k holds a template of kind k, with
    // the record size chsize(k).
    for (u16 k = 2; k <= 10; k++) {
        EXPECT_EQ(deflist[k].tmpl->chkind, k);
        EXPECT_EQ(deflist[k].size, chsize(k));
    }
    const chart &line = *deflist[5].tmpl, &arc = *deflist[6].tmpl, &rect = *deflist[8].tmpl;
    EXPECT_EQ(line.k.chline.arrowsize, 540);
    EXPECT_EQ(line.k.chline.flags, 0);
    EXPECT_EQ(line.k.chline.line.color, fg);
    EXPECT_EQ(drpattern(arc.k.charc.fill.color), 0);
    // Across 0 and down 16383 is the bottom-left corner of the arc's box.
    EXPECT_EQ(arc.k.charc.centre, mkcoor(0, 16383));
    EXPECT_EQ(arc.k.charc.start, 0);
    EXPECT_EQ(arc.k.charc.extent, 900);
    EXPECT_EQ(rect.k.chrect.frame.color, fg);
    EXPECT_EQ(rect.k.chrect.fillback, defbgborder.fillback);
    // The control template carries no control record; a new control object gets its record from
    // the source passed to chcreate(), as the next test shows.
    EXPECT_EQ(deflist[2].tmpl->k.control, nullptr);
    EXPECT_EQ(deflist[9].tmpl->k.chpoly.arrowsize, 540);
}

TEST_F(ObjTest, CreationTakesTheSourceFieldsSelectsAndPaints) {
    ctrl c{};
    // A counted string: the first byte, hex 14, says 20 letters. The object keeps only 15 of them,
    // checked further down.
    uchar longname[] = "\x14" "abcdefghijklmnopqrst";
    c.name = longname;
    // On the heap because the new polygon takes this list over instead of copying it.
    coor *p3 = static_cast<coor *>(erralloc(3 * sizeof(coor)));
    p3[0] = mkcoor(0, 0);
    p3[1] = mkcoor(16383, 0);
    p3[2] = mkcoor(0, 16383);
    graf *g = static_cast<graf *>(erralloc(sizeof(graf)));
    struct {
        s16 kind;
        chart src;
    } cases[6] = {{CHK_LINE, {}}, {CHK_ARC, {}}, {CHK_OVAL, {}}, {CHK_POLYGON, {}}, {CHK_CONTROL, {}}, {CHK_CHART, {}}};
    cases[0].src.k.chline.flags = 3;
    cases[1].src.k.charc.centre = mkcoor(100, 200);
    cases[1].src.k.charc.start = 450;
    cases[1].src.k.charc.extent = u16(-900);
    cases[3].src.k.chpoly.flags = 2;
    cases[3].src.k.chpoly.npoints = 3;
    cases[3].src.k.chpoly.points = p3;
    cases[4].src.k.control = &c;
    cases[5].src.k.chgraf.g = g;
    u32 id = 0;
    for (auto &k : cases) {
        SCOPED_TRACE(k.kind);
        blk a{2, 4, 1, 3};
        // The order of the fractions is top, bottom, left, right, unlike the top, left, bottom,
        // right of a rectangle.
        u8 fr[4] = {10, 20, 30, 40};
        recorder_clear();
        ASSERT_EQ(chcreate(&a, fr, k.kind, &k.src, 0), 1);
        chart *o = ws->objs;  // the new object is the frontmost
        // Object numbers on a sheet count up from 1 in order of creation.
        EXPECT_EQ(o->id, ++id);
        EXPECT_EQ(o->chkind, k.kind);
        EXPECT_EQ(o->topfrac, 10);
        EXPECT_EQ(o->bottomfrac, 20);
        EXPECT_EQ(o->leftfrac, 30);
        EXPECT_EQ(o->rightfrac, 40);
        EXPECT_EQ(o->anchor.c2, 3);
        // selected with its pane-0 entry, and painted with its knobs
        mkblk *m = &w->sel;
        while (m->next) m = m->next;
        EXPECT_EQ(m->g.obj, o);
        EXPECT_EQ(m->g.lay, entry(o));
        // Without this the comparison above would also pass with two null pointers.
        EXPECT_NE(entry(o), nullptr);
        EXPECT_FALSE(recorder_log().empty());
    }
    // The newest object is first, so the walk runs backwards through the cases: chart, control,
    // polygon, oval, arc, line.
    chart *o = ws->objs;
    EXPECT_EQ(o->k.chgraf.g, g);
    // The source left the piece at zero; creation is expected to set 5.
    EXPECT_EQ(o->k.chgraf.piece, 5);
    o = o->next;
    EXPECT_EQ(o->k.control, &c);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(o->name + 1), o->name[0]), "abcdefghijklmno");
    EXPECT_EQ(ws->modified, 1);
    o->k.control = nullptr;  // not a heap control
    o = o->next;
    EXPECT_EQ(o->k.chpoly.points, p3);  // the list passed to the object
    // The source's pointer is cleared when the list is handed over, so the points have one owner
    // and are not freed twice.
    EXPECT_EQ(cases[3].src.k.chpoly.points, nullptr);
    EXPECT_EQ(o->k.chpoly.npoints, 3);
    EXPECT_EQ(o->k.chpoly.flags, 2);
    // Two steps, to pass over the oval.
    o = o->next->next;
    EXPECT_EQ(o->k.charc.start, 450);
    // The field is unsigned and holds -900 as 64636, so it is read back as a signed value.
    EXPECT_EQ(s16(o->k.charc.extent), -900);
    EXPECT_EQ(o->k.charc.centre, mkcoor(100, 200));
    EXPECT_EQ(o->next->k.chline.flags, 3);
    EXPECT_EQ(selected(), 6);
    // quiet: not selected; kinds without their source refused
    blk a{0, 0, 0, 0};
    u8 fr[4] = {};
    // A last argument of 1 creates without selecting, so the count stays at 6. A rectangle needs
    // no source, while a polygon without one is refused, as is kind 11, beyond the last template.
    ASSERT_EQ(chcreate(&a, fr, CHK_RECT, nullptr, 1), 1);
    EXPECT_EQ(selected(), 6);
    EXPECT_EQ(chcreate(&a, fr, CHK_POLYGON, nullptr, 1), 0);
    EXPECT_EQ(chcreate(&a, fr, 11, nullptr, 1), 0);
}

TEST_F(ObjTest, ChartsOfABlockAndFailedAllocations) {
    struct {
        blk data;
        s16 type;
    } cases[] = {{{0, 20, 0, 0}, GT_BAR}, {{0, 20, 0, 1}, GT_WIREFRAME}, {{0, 1, 0, 20}, GT_WIREFRAME},
                 {{0, 19, 0, 19}, GT_BAR}};
    // The type follows the shape of the data. 21 rows by 1 column stay a bar chart and so do 20 by
    // 20, but 21 by 2 or 2 by 21 become a wireframe: more than 20 cells one way and at least two
    // the other.
    for (auto &k : cases) {
        blk a{0, 5, 0, 5};
        u8 fr[4] = {};
        ASSERT_EQ(grcreate(&k.data, &a, fr), 1);
        EXPECT_EQ(ws->objs->k.chgraf.g->graftype, k.type);
        EXPECT_EQ(ws->objs->k.chgraf.g->source.r2, k.data.r2);
    }
    // Out of memory at each allocation: no object, nothing leaked.
    chart *before = ws->objs;
    // n counts from zero, so 0 fails the first allocation and 1 the second; -1 switches the
    // failures off before anything is checked.
    for (s32 n = 0; n < 2; n++) {
        blk d{0, 3, 0, 3}, a{0, 5, 0, 5};
        u8 fr[4] = {};
        vxfailalloc(n);
        EXPECT_EQ(grcreate(&d, &a, fr), 0) << n;
        vxfailalloc(-1);
        EXPECT_EQ(ws->objs, before);
    }
}

TEST_F(ObjTest, CopiesComeFirstShiftedUnlockedAndShareCopiedCharts) {
    wsrec *dst = static_cast<wsrec *>(erralloc(sizeof(wsrec)));
    // New numbers continue from the target sheet's last one, so the first copy gets 8.
    dst->lastobjid = 7;
    chart *old = obj(CHK_OVAL, blk{0, 0, 0, 0});
    dst->objs = old;
    graf *g = static_cast<graf *>(erralloc(sizeof(graf)));
    g->seriescap = 2;
    g->series = static_cast<seri *>(erralloc(2 * sizeof(seri)));
    g->series[1].kind = 7;
    // The field counts owners beyond the first: 1 means two chart objects use the record.
    g->owners = 1;  // two pieces share it
    chart *plot = obj(CHK_CHART, blk{1, 2, 1, 2});
    plot->k.chgraf = {1, g};
    chart *legend = obj(CHK_CHART, blk{3, 4, 1, 2});
    legend->k.chgraf = {4, g};
    chart *line = obj(CHK_LINE, blk{5, 6, 5, 6});
    line->flags = CHF_LOCKED;
    chart *group = obj(CHK_GROUP, blk{8, 9, 8, 9});
    // A member's block is measured in fractions of the group's box, 0 to 16383, not in cells.
    chart *m1 = obj(CHK_RECT, blk{0, 8000, 0, 8000}), *m2 = obj(CHK_POLYGON, blk{8000, 16383, 8000, 16383});
    points(m2, {mkcoor(1, 2), mkcoor(3, 4)});
    m1->next = m2;
    group->k.members = m1;
    chart *skipped = obj(CHK_RECT, blk{0, 0, 0, 0});
    // front() puts an object before the others, so adding them in reverse gives the list plot,
    // legend, line, group, skipped.
    front(skipped);
    front(group);
    front(line);
    front(legend);
    front(plot);
    mkblk sel{};
    mk_set_object(&sel, plot);
    mkblk s2{}, s3{}, s4{};
    mk_set_object(&s2, legend);
    mk_set_object(&s3, group);
    mk_set_object(&s4, line);
    // The selection names the group before the line, against the order of the sheet's list. The
    // copies are expected in list order, which shows that the selection only chooses and does not
    // sort.
    sel.next = &s2;
    s2.next = &s3;
    s3.next = &s4;
    mkblk dsel{};
    // The corner at row 1, column 1 goes to row 11, column 4: everything moves 10 rows down and 3
    // columns right, so the plot's r1 becomes 11 and its c2 goes from 2 to 5.
    ASSERT_EQ(chcopy(1, 1, ws, &sel, 11, 4, dst, &dsel), 1);
    std::vector<chart *> got;
    for (chart *o = dst->objs; o; o = o->next) got.push_back(o);
    // Four copies and the object that was there before; the unselected rectangle is not among
    // them.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4], old);
    EXPECT_EQ(got[0]->chkind, CHK_CHART);
    EXPECT_EQ(got[0]->k.chgraf.piece, 1);
    EXPECT_EQ(got[1]->k.chgraf.piece, 4);
    EXPECT_EQ(got[2]->chkind, CHK_LINE);
    EXPECT_EQ(got[3]->chkind, CHK_GROUP);
    EXPECT_EQ(got[0]->id, 8u);
    EXPECT_EQ(got[1]->id, 9u);
    EXPECT_EQ(got[2]->id, 10u);
    EXPECT_EQ(got[3]->id, 11u);
    // A group is numbered before its members: 11, then 12 and 13.
    EXPECT_EQ(got[3]->k.members->id, 12u);
    EXPECT_EQ(got[3]->k.members->next->id, 13u);
    EXPECT_EQ(got[0]->anchor.r1, 11);
    EXPECT_EQ(got[0]->anchor.c2, 5);
    EXPECT_EQ(got[3]->k.members->anchor.r2, 8000);  // members keep their relative places
    EXPECT_EQ(got[2]->flags & CHF_LOCKED, 0);
    // one new record for both pieces, counting the second as a further owner
    graf *c = got[0]->k.chgraf.g;
    ASSERT_NE(c, g);
    EXPECT_EQ(got[1]->k.chgraf.g, c);
    EXPECT_EQ(c->owners, 1);
    // The copied chart must have a series array of its own, or freeing one sheet would break the
    // other.
    EXPECT_NE(c->series, g->series);
    EXPECT_EQ(c->series[1].kind, 7);
    EXPECT_NE(got[3]->k.members->next->k.chpoly.points, m2->k.chpoly.points);
    EXPECT_EQ(got[3]->k.members->next->k.chpoly.points[1], mkcoor(3, 4));
    int n = 0;
    // n is both the count and the index of the next expected copy, so it reaches 4 only if the
    // marks follow the order of the copies.
    for (mkblk *m = &dsel; m; m = m->next) n += m->kind == MK_OBJECT && m->g.obj == got[size_t(n)];
    EXPECT_EQ(n, 4);
    // numbering from 65535 down, once per chart object: the record the plot
    // and the legend share keeps the legend's number
    u16 counter = 65535;
    chnumbergraphs(ws->objs, &counter);
    // The plot takes 65535 and the legend overwrites it with 65534, which is -2 in a signed 16-bit
    // field. Two chart objects leave the counter at 65533.
    EXPECT_EQ(g->filenr, -2);
    // The source record outlives dst, so it must not keep a pointer to a copy that is freed below.
    EXPECT_EQ(g->copylink, nullptr);
    EXPECT_EQ(counter, 65533);
    free_mkblks(&dsel);
    chfree(dst);
    vxfree(dst);
    EXPECT_EQ(g->owners, 1);  // the source's own count is untouched
}

TEST_F(ObjTest, AFailedCopyLeavesNoCopiesNorTheirSelections) {
    chart *a = front(obj(CHK_OVAL, blk{0, 0, 0, 0}));
    chart *b = front(obj(CHK_POLYGON, blk{0, 0, 0, 0}));
    points(b, {mkcoor(1, 1), mkcoor(2, 2), mkcoor(3, 3)});
    mkblk sel{}, s2{};
    mk_set_object(&sel, b);
    mk_set_object(&s2, a);
    sel.next = &s2;
    // Fails each of the first six allocations in turn. The copy may need fewer, so a run that
    // succeeds is accepted and only has to have made objects.
    for (s32 n = 0; n < 6; n++) {
        wsrec *dst = static_cast<wsrec *>(erralloc(sizeof(wsrec)));
        mkblk dsel{};
        // A cell selection that was there before the copy; a failed copy has to leave it in place.
        mk_set_cells(&dsel, MK_CELLS, blk{0, 0, 0, 0});
        vxfailalloc(n);
        u16 r = chcopy(0, 0, ws, &sel, 0, 0, dst, &dsel);
        vxfailalloc(-1);
        if (!r) {
            EXPECT_EQ(dst->objs, nullptr) << n;
            for (mkblk *m = &dsel; m; m = m->next) EXPECT_NE(m->kind, MK_OBJECT) << n;
            EXPECT_EQ(dsel.kind, MK_CELLS);
        } else {
            EXPECT_NE(dst->objs, nullptr);
        }
        free_mkblks(&dsel);
        chfree(dst);
        vxfree(dst);
    }
}

TEST_F(ObjTest, FindingAChartRecordInGroups) {
    graf g{}, other{};
    chart *group = front(obj(CHK_GROUP, blk{0, 1, 0, 1}));
    chart *inner = obj(CHK_CHART, blk{0, 16383, 0, 16383});
    inner->k.chgraf.g = &g;
    group->k.members = inner;
    EXPECT_EQ(chfindgraf(ws->objs, &g), 1);
    EXPECT_EQ(chfindgraf(ws->objs, &other), 0);
    // The record is a local variable, so it is detached before the objects are freed.
    inner->k.chgraf.g = nullptr;
}

TEST_F(ObjTest, RelativeAndScaledArithmetic) {
    struct {
        s16 lo, hi, rel, pix;
    } rel[] = {{0, 100, 0, 0}, {0, 100, 16383, 100}, {10, 110, 8191, 60}, {100, 0, 16383, 1}, {-50, 50, 4096, -25}};
    // Results are rounded: 8191 in the range 10 to 110 is 10 + 49.997, which gives 60. The range
    // may start below zero.
    for (auto &k : rel) EXPECT_EQ(chrel2pix(k.lo, k.hi, k.rel), k.pix) << k.lo << " " << k.rel;
    // An empty range gives 0 instead of dividing by zero.
    EXPECT_EQ(chpix2rel(5, 5, 99), 0);
    EXPECT_EQ(chpix2rel(0, 100, 50), 8192);
    EXPECT_EQ(chpix2rel(0, 100, 100), 16383);
    EXPECT_EQ(chpix2rel(0, 3, 1), 5461);
    // A pixel outside the range is not clamped; it gives a value outside 0 to 16383.
    EXPECT_EQ(chpix2rel(0, 100, -100), -16382);
    struct {
        s32 a, b, c, r;
    } cv[] = {{7, 1, 2, 4}, {-7, 1, 2, -4}, {7, 1, -2, -4}, {-7, 1, -2, 4}, {0, 5, 3, 0}, {5, 3, 0, 0},
              {100000, 100000, 3, 2147483647}, {5, 2, 4, 3}};
    // cvt(a, b, c) is a * b / c with halves rounded away from zero: 3.5 gives 4 and -3.5 gives -4.
    // A zero divisor gives 0, and a quotient too large for 32 bits stops at 2147483647.
    for (auto &k : cv) EXPECT_EQ(cvt(k.a, k.b, k.c), k.r) << k.a << "," << k.b << "," << k.c;
    rctg g{100, 200, 300, 400}, m;
    blk mb{0, 16383, 8191, 16383};
    // The member's left edge is 200 + 200 * 8191 / 16383, rounded to 300, the middle of the group;
    // the other edges fall on the group's own.
    chfixgroup(&g, &mb, &m);
    EXPECT_EQ(m.top, 100);
    EXPECT_EQ(m.bottom, 300);
    EXPECT_EQ(m.left, 300);
    EXPECT_EQ(m.right, 400);
    struct {
        blk in;
        u8 fr[4];
        blk out;
        u8 ofr[4];
    } fix[] = {
        {{0, 3, 2, 5}, {255, 0, 255, 9}, {1, 3, 3, 5}, {0, 0, 0, 9}},
        {{3, 3, 5, 5}, {255, 0, 255, 9}, {3, 3, 5, 5}, {255, 0, 255, 9}},
        {{0, 3, 2, 5}, {254, 0, 0, 0}, {0, 3, 2, 5}, {254, 0, 0, 0}},
    };
    for (auto &k : fix) {
        blk b = k.in;
        u8 fr[4] = {k.fr[0], k.fr[1], k.fr[2], k.fr[3]};
        // A top or left edge at fraction 255 lies on the next grid line, so it becomes fraction 0
        // of the next cell: row 0 turns into row 1. A block of one cell stays as it is, since the
        // step would carry its start past its end, and so does a fraction of 254.
        chfixcblk(&b, fr);
        EXPECT_EQ(b.r1, k.out.r1);
        EXPECT_EQ(b.c1, k.out.c1);
        EXPECT_EQ(fr[0], k.ofr[0]);
        EXPECT_EQ(fr[2], k.ofr[2]);
    }
    // Compares a cell number with its fraction: the number decides, the fraction only breaks a
    // tie, and equal positions are not greater.
    EXPECT_EQ(rcgt(5, 10, 4, 200), 1);
    EXPECT_EQ(rcgt(5, 10, 5, 9), 1);
    EXPECT_EQ(rcgt(5, 10, 5, 10), 0);
    EXPECT_EQ(rcgt(5, 10, 6, 0), 0);
}

TEST_F(ObjTest, CellsOfPixelsAndTwips) {
    // A pixel on a grid line is the far edge of the cell before it; as a
    // left or top edge it becomes the near edge of the next cell.
    blk b;
    u8 fr[4];
    sspix2blk(mkcoor(cx(2), ry(1)), mkcoor(cx(4, 128), ry(3, 64)), &b, fr);
    EXPECT_EQ(b.c1, 2);
    EXPECT_EQ(fr[2], 0);
    EXPECT_EQ(b.r1, 1);
    EXPECT_EQ(fr[0], 0);
    // The bottom-right corner is compared as a pixel, because several fractions can fall on the
    // same pixel.
    EXPECT_EQ(sscol2pix(b.c2, fr[3], 0), cx(4, 128));
    EXPECT_EQ(ssrow2pix(b.r2, fr[1], 0), ry(3, 64));
    // twips from the window's origin, and back to the same pixel
    s16 tw = sscol2twips(3, 0);
    EXPECT_EQ(tw, d2t(dpi(), cx(3)));
    s16 col;
    u8 f;
    sstwips2col(tw, &col, &f);
    // Compared as pixels again: a grid line can come back as the far edge of the column before it.
    EXPECT_EQ(sscol2pix(col, f, 0), cx(3));
    EXPECT_EQ(ssrow2twips(2, 0), d2t(dpi(), ry(2)));
    s16 row;
    sstwips2row(ssrow2twips(2, 0), &row, &f);
    EXPECT_EQ(ssrow2pix(row, f, 0), ry(2));
    // moved by a distance in twips
    ssoffsetcol(1, 0, d2t(dpi(), s16(cx(2) - cx(1))), &col, &f);
    EXPECT_EQ(sscol2pix(col, f, 0), cx(2));
    // A negative distance moves up: from the top of row 3 by the height of row 2 to the top of row
    // 2.
    ssoffsetrow(3, 0, s16(-d2t(dpi(), s16(ry(3) - ry(2)))), &row, &f);
    EXPECT_EQ(ssrow2pix(row, f, 0), ry(2));
}
