// The object command from command lines: adding each kind, ids, names,
// polygon and arrow options, order and locks.
#include "cmd_util.h"

// A new object goes to the head of ws->objs, so every case reads only the head after its command.
// Anchors are zero-based with both ends included: B2..C4 becomes rows 1 to 3 and columns 1 to 2.
TEST_F(ObjTest, AddEachKindFromACommandLine) {
    struct {
        const char *text;
        u16 kind;
        blk anchor;
    } cases[] = {
        {"object add oval B2..C4", CHK_OVAL, {1, 3, 1, 2}},
        {"object add rectangle C3..E9", CHK_RECT, {2, 8, 2, 4}},
        {"object add field A1..B2", CHK_FIELD, {0, 1, 0, 1}},
        {"object add arc B2..D5, 3", CHK_ARC, {1, 4, 1, 3}},
    };
    u16 changes = ws->changes;
    for (auto &k : cases) {
        ASSERT_EQ(line(k.text), 1) << k.text;
        chart *o = ws->objs;
        EXPECT_EQ(o->chkind, k.kind) << k.text;
        EXPECT_EQ(o->anchor.r1, k.anchor.r1) << k.text;
        EXPECT_EQ(o->anchor.r2, k.anchor.r2) << k.text;
        EXPECT_EQ(o->anchor.c2, k.anchor.c2) << k.text;
        // The far edge is kept as a last row plus a fraction of it; 255 takes in the whole row, so
        // B2..C4 ends at the bottom of row 4.
        EXPECT_EQ(o->bottomfrac, 255) << k.text;
    }
    EXPECT_GT(ws->changes, changes);  // charts lay out again
    chart *arc = ws->objs;
    // The head is still the arc of the last case, quarter 3. Angles are tenths of a degree, so it
    // starts at 180 degrees and sweeps 90. Its centre, (16383, 0), is the top right corner of the
    // object's box, whose sides both run from 0 to 16383.
    EXPECT_EQ(arc->k.charc.start, 1800);
    EXPECT_EQ(arc->k.charc.centre, mkcoor(16383, 0));
    EXPECT_EQ(arc->k.charc.extent, 900);
    size_t n = list(ws).size();
    // The command still returns 1 here, so only the unchanged object count shows that nothing was
    // made.
    EXPECT_EQ(line("object add arc B2..D5, 5"), 1);  // no such quarter: nothing
    EXPECT_EQ(list(ws).size(), n);
}

// All four lines span the same cells, so the anchor comes out the same and the direction survives
// only in the flags. Bit 0 means the line starts at the right, bit 1 that it starts at the bottom:
// "D2" to "B5" starts at the top right and gives 1.
TEST_F(ObjTest, LinesStartAtTheirFirstPointInAllDirections) {
    struct {
        const char *text;
        u16 flags;
    } cases[] = {
        {"object add line \"B2\", \"D5\"", 0},
        {"object add line \"D2\", \"B5\"", 1},
        {"object add line \"B5\", \"D2\"", 2},
        {"object add line \"D5\", \"B2\"", 3},
    };
    for (auto &k : cases) {
        ASSERT_EQ(line(k.text), 1) << k.text;
        chart *o = ws->objs;
        EXPECT_EQ(o->chkind, CHK_LINE);
        EXPECT_EQ(o->k.chline.flags, k.flags) << k.text;
        EXPECT_EQ(o->anchor.r1, 1) << k.text;
        EXPECT_EQ(o->anchor.r2, 4) << k.text;
        EXPECT_EQ(o->anchor.c1, 1) << k.text;
        EXPECT_EQ(o->anchor.c2, 3) << k.text;
    }
}

TEST_F(ObjTest, PolygonsOfManyAndFewPoints) {
    ASSERT_EQ(line("object add polygon closed \"B2\", \"F2\", \"D8\""), 1);
    chart *o = ws->objs;
    ASSERT_EQ(o->chkind, CHK_POLYGON);
    EXPECT_EQ(o->k.chpoly.flags, 1);
    ASSERT_EQ(o->k.chpoly.npoints, 3);
    // Points are stored relative to the polygon's bounding box, scaled to 0..16383 each way. B2 is
    // its top left and F2 its top right, while D8 lies on the bottom edge.
    EXPECT_EQ(o->k.chpoly.points[0], mkcoor(0, 0));
    EXPECT_EQ(o->k.chpoly.points[1], mkcoor(16383, 0));
    EXPECT_EQ(coor_v(o->k.chpoly.points[2]), 16383);
    EXPECT_EQ(o->anchor.r1, 1);
    EXPECT_EQ(o->anchor.c1, 1);
    // the far edges are the grid lines before F and row 8
    EXPECT_EQ(ssrow2pix(o->anchor.r2, o->bottomfrac, 0), ry(7));
    EXPECT_EQ(sscol2pix(o->anchor.c2, o->rightfrac, 0), cx(5));
    // Builds a command with n points by cycling through columns A to H and rows 1 to 20: i = 1
    // gives B2, i = 8 gives A9, i = 20 gives E1.
    auto points = [](int n) {
        std::string t = "object add polygon \"A1\"";
        for (int i = 1; i < n; i++) {
            std::string c = std::string(1, char('A' + i % 8)) + std::to_string(1 + i % 20);
            t += ", \"" + c + "\"";
        }
        return t;
    };
    size_t before = list(ws).size();
    // 101 points is the upper limit and two the lower. Of the three commands here only the first
    // adds an object, hence before + 1 at the end.
    EXPECT_EQ(line(points(101).c_str()), 1);
    EXPECT_EQ(ws->objs->k.chpoly.npoints, 101);
    EXPECT_EQ(line(points(102).c_str()), 0);
    EXPECT_EQ(cerror, 1117);
    EXPECT_EQ(line("object add polygon \"A1\""), 0);
    EXPECT_EQ(cerror, 1118);
    EXPECT_EQ(list(ws).size(), before + 1);
}

// Adding an object extends the selection instead of replacing it, so the later commands act on the
// line and the polygon together. The locked oval stays selected, and counted, but is not changed.
TEST_F(ObjTest, IdNameFlagsAndArrowsOfTheSelection) {
    ASSERT_EQ(line("object add line \"B2\", \"D5\""), 1);
    chart *ln = ws->objs;
    ASSERT_EQ(line("object add polygon \"B2\", \"F2\", \"D8\""), 1);
    chart *poly = ws->objs;
    ASSERT_EQ(line("object add oval B2..C4"), 1);
    chart *oval = ws->objs;
    oval->flags = CHF_LOCKED;  // locked objects are left alone
    EXPECT_EQ(selected(), 3);
    ASSERT_EQ(line("object id 77"), 1);
    EXPECT_EQ(ln->id, 77u);
    EXPECT_EQ(poly->id, 77u);
    EXPECT_NE(oval->id, 77u);
    ASSERT_EQ(line("object label \"a name longer than fifteen\""), 1);
    // The name is stored with its length in the first byte and the text after it, cut to 15
    // characters.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ln->name + 1), ln->name[0]), "a name longer t");
    ASSERT_EQ(line("object polygon close"), 1);
    ASSERT_EQ(line("object polygon smooth"), 1);
    // Closing sets bit 0 and smoothing bit 1, giving 3. Each opposite command clears just its own
    // bit.
    EXPECT_EQ(poly->k.chpoly.flags, 3);
    ASSERT_EQ(line("object polygon open"), 1);
    ASSERT_EQ(line("object polygon unsmooth"), 1);
    EXPECT_EQ(poly->k.chpoly.flags, 0);
    struct {
        const char *text;
        u16 bits;
    } arrows[] = {{"object arrows start", 0x40}, {"object arrows end", 0x80}, {"object arrows both", 0xC0},
                  {"object arrows none", 0}};
    for (auto &k : arrows) {
        ASSERT_EQ(line(k.text), 1);
        // Only the arrow bits are compared, because the low bits hold the line's direction or the
        // polygon's closed and smoothed state.
        EXPECT_EQ(ln->k.chline.flags & 0xC0, k.bits) << k.text;
        EXPECT_EQ(poly->k.chpoly.flags & 0xC0, k.bits) << k.text;
    }
    ASSERT_EQ(line("object arrowsize 300"), 1);
    EXPECT_EQ(ln->k.chline.arrowsize, 300);
    EXPECT_EQ(poly->k.chpoly.arrowsize, 300);
    EXPECT_EQ(drawarrow, 300);
    // in a paint handler only the current arrow size changes
    inpaint = 1;
    EXPECT_EQ(line("object arrowsize 90"), 1);
    inpaint = 0;
    EXPECT_EQ(drawarrow, 90);
    EXPECT_EQ(ln->k.chline.arrowsize, 300);
    // other kinds have their own creators
    EXPECT_EQ(line("object add polygon \"A1\", \"B2\""), 1);
    // These bytes go straight to sscmd without a command line being compiled. Errors are reset
    // first so that 1122 comes from this call.
    u8 bad[] = {21, 0, 10};
    reset_errors();
    sscmd(bad, 3);
    EXPECT_EQ(cerror, 1122);
}

TEST_F(ObjTest, OrderAndLocks) {
    ASSERT_EQ(line("object add oval B2..C4"), 1);
    chart *a = ws->objs;
    ASSERT_EQ(line("object add oval B6..C8"), 1);
    chart *b = ws->objs;
    ASSERT_EQ(line("object add oval B10..C12"), 1);
    chart *c = ws->objs;
    // The three adds left everything selected. The first selection block is a member of the
    // window, so it is reset by assignment once the chain is freed.
    free_mkblks(&w->sel);
    w->sel = mkblk{};
    grselo(b);
    grselo(c);
    grselo(b);
    ASSERT_EQ(line("object order back"), 1);
    // b comes before c after both moves. That is the order they were selected in, although c, the
    // newest, was at the head before.
    EXPECT_EQ(list(ws), (std::vector<chart *>{a, b, c}));
    ASSERT_EQ(line("object order front"), 1);
    EXPECT_EQ(list(ws), (std::vector<chart *>{b, c, a}));
    // locking a group locks it alone; unlocking unlocks its members
    chart *g = obj(CHK_GROUP, blk{20, 22, 1, 2});
    chart *m = obj(CHK_RECT, blk{0, 16383, 0, 16383});
    // The member starts out locked so that the later unlock has something to clear inside the
    // group.
    m->flags = CHF_LOCKED;
    g->k.members = m;
    front(g);
    grlayout();
    grselo(g);
    ASSERT_EQ(line("object lock on"), 1);
    EXPECT_TRUE(g->flags & CHF_LOCKED);
    EXPECT_TRUE(b->flags & CHF_LOCKED);
    ASSERT_EQ(line("object lock off"), 1);
    EXPECT_FALSE(g->flags & CHF_LOCKED);
    EXPECT_FALSE(m->flags & CHF_LOCKED);
    EXPECT_FALSE(c->flags & CHF_LOCKED);
}

// Replays each command with the failure point moved from 0 to 24, so that the failure can fall at
// different stages of building the object.
TEST_F(ObjTest, AddingSurvivesEveryFailedAllocation) {
    for (s16 r = 0; r < 3; r++)
        for (s16 c = 0; c < 3; c++) num(ws, r, c, r + c);
    const char *lines[] = {"object add polygon \"B2\", \"F2\", \"D8\"", "object add chart E2..J15, A1..C3",
                           "object add arc B2..D5, 2", "object add line \"B2\", \"D5\""};
    for (const char *text : lines) {
        u16 len = compcmdline(text);  // compiled before allocations fail
        ASSERT_NE(len, 0) << text;
        // The compiled bytes are copied out of the shared cmdbuf, and every pass runs this same
        // copy.
        std::vector<u8> cmd(cmdbuf, cmdbuf + len);
        for (int n = 0; n < 25; n++) {
            size_t before = list(ws).size();
            int sel = selected();
            reset_errors();
            vxfailalloc(n);
            sscmd(cmd.data(), len);
            vxfailalloc(-1);
            size_t after = list(ws).size();
            // A failure may prevent the object or may come too late to matter, so one bound has to
            // serve every n: at most one object more.
            EXPECT_LE(after, before + 1) << text << " " << n;
            // a made object is selected; nothing half-made stays
            EXPECT_LE(selected(), sel + int(after - before)) << text << " " << n;
            for (mkblk *m = &w->sel; m; m = m->next)
                if (m->kind == MK_OBJECT) {
                    // The selected pointer is only compared with the sheet's list, never followed,
                    // so an object freed while still selected is reported without reading its
                    // memory.
                    auto l = list(ws);
                    EXPECT_NE(std::find(l.begin(), l.end(), m->g.obj), l.end()) << text << " " << n;
                }
            for (chart *o : list(ws))
                if (o->chkind == CHK_CHART) { EXPECT_EQ(o->k.chgraf.g->owners, 0) << text << " " << n; }
        }
    }
}

TEST_F(ObjTest, APolygonFarFromTheViewKeepsItsCells) {
    // the view scrolled 3000 rows down: the points' twips from the window's
    // origin pass the 16-bit range
    w->view[8] = w->rows.firstscrolled = 3000;
    sslayout(w, 0x45);
    // Guards the premise of the test: at 16 pixels a row, row 1 lies about 48000 pixels above the
    // view. If it fitted in 16 bits, the checks below would not exercise the far case.
    ASSERT_LT(ssrow2pix(1, 0, 0), -32768);
    ASSERT_EQ(line("object add polygon \"B2\", \"F2\", \"D8\""), 1);
    chart *o = ws->objs;
    EXPECT_EQ(o->anchor.r1, 1);
    EXPECT_EQ(o->anchor.c1, 1);
    // the far edges: the grid lines before row 8 and column F
    EXPECT_NEAR(ssrow2pix(o->anchor.r2, o->bottomfrac, 0), ssrow2pix(7, 0, 0), 1);
    EXPECT_NEAR(sscol2pix(o->anchor.c2, o->rightfrac, 0), sscol2pix(5, 0, 0), 1);
}
