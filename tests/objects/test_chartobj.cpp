// Chart objects (label detection, manual and automatic layout, picking),
// attributes of the selection, the select-graphics command, the chart
// element of the selection and the object inquiries.
#include <algorithm>

#include "cmd_util.h"
#include "engine/cells.h"
#include "lib/numfmt.h"
#include "script/cmdgroups.h"
#include "script/setone.h"

namespace {


std::vector<chart *> selobjs(sswin *w) {
    std::vector<chart *> v;
    for (mkblk *m = &w->sel; m; m = m->next)
        if (m->kind == MK_OBJECT) v.push_back(m->g.obj);
    return v;
}
std::vector<std::pair<u16, u16>> selparts(sswin *w) {
    std::vector<std::pair<u16, u16>> v;
    for (mkblk *m = &w->sel; m; m = m->next)
        if (m->kind == MK_CHARTPART) v.push_back({m->g.part, m->g.index});
    return v;
}

// The compiled bytes of a command line after its group byte.
std::vector<u8> bytes(const char *text) {
    u16 n = compcmdline(text);
    EXPECT_NE(n, 0) << text;
    return std::vector<u8>(cmdbuf + 1, cmdbuf + n);
}
// The bytes, with the decoders' end at their end.
u8 *arm(std::vector<u8> &v) {
    cmdend = v.data() + v.size();
    return v.data();
}

class ChartObj : public ObjTest {
protected:
    // A chart of a block of numbers A1..C4 at E2..J15, selected.
    chart *numberchart() {
        for (s16 r = 0; r < 4; r++)
            for (s16 c = 0; c < 3; c++) num(ws, r, c, r * 3 + c + 1);
        EXPECT_EQ(line("object add chart E2..J15, A1..C4"), 1);
        return ws->objs;
    }
    std::vector<chart *> of(graf *g) {
        std::vector<chart *> v;
        for (chart *o : list(ws))
            if (o->chkind == CHK_CHART && o->k.chgraf.g == g) v.push_back(o);
        return v;
    }
    double ask(const char *f, u16 *err = nullptr) {
        www = ws;
        return askformula(f, err);
    }
    std::string asktext(const char *f) {
        std::string why;
        www = ws;
        const valrec *v = evalformula(f, &why);
        if (!v || (v->type != VT_STRING && v->type != VT_OWNED)) return "?";
        const uchar *t = vstext(const_cast<valrec *>(v));
        return std::string(reinterpret_cast<const char *>(t + 1), t[0]);
    }
};

}  // namespace

TEST_F(ChartObj, LabelDetectionTable) {
    auto date = [&](s16 r, s16 c) {
        num(ws, r, c, 40000);
        getcell(ws, r, c);
        apitem->fmt = u16((apitem->fmt & ~0xF0) | (FK_DATE << 4));
    };
    // A: the corner is a title, its row and column labels
    text(ws, 0, 0, "T");
    text(ws, 1, 0, "r");
    text(ws, 0, 1, "c");
    // C: an empty corner with text labels; D: dates count as text
    text(ws, 21, 0, "r");
    text(ws, 20, 1, "c");
    date(31, 0);
    date(30, 1);
    // E: one row starting with text; F: a text corner over numbers;
    // G: text below the corner, a number right of it
    text(ws, 40, 0, "x");
    text(ws, 50, 0, "x");
    text(ws, 60, 0, "x");
    text(ws, 61, 0, "y");
    for (s16 r : {1, 2, 3, 10, 11, 12, 21, 22, 31, 32, 40, 51, 52, 61, 62})
        for (s16 c = 1; c < 4; c++) num(ws, r, c, r + c);
    for (s16 r : {10, 11, 12, 51, 52}) num(ws, r, 0, r);
    num(ws, 60, 1, 1);
    num(ws, 62, 0, 1);
    const blk none{-2, 0, 0, 0};
    struct {
        blk source, title, cols, rows, data;
    } cases[] = {
        {{0, 3, 0, 3}, {0, 0, 0, 0}, {0, 0, 1, 3}, {1, 3, 0, 0}, {1, 3, 1, 3}},
        {{10, 12, 0, 3}, none, none, none, {10, 12, 0, 3}},  // numbers only
        {{20, 22, 0, 3}, none, {20, 20, 1, 3}, {21, 22, 0, 0}, {21, 22, 1, 3}},
        {{30, 32, 0, 3}, none, {30, 30, 1, 3}, {31, 32, 0, 0}, {31, 32, 1, 3}},
        {{40, 40, 0, 3}, none, none, {40, 40, 0, 0}, {40, 40, 1, 3}},
        {{50, 52, 0, 3}, none, {50, 50, 0, 3}, none, {51, 52, 0, 3}},
        {{60, 62, 0, 3}, none, none, {60, 62, 0, 0}, {60, 62, 1, 3}},
    };
    for (auto &k : cases) {
        graf g{};
        grafcreate(&g, &k.source);
        chgrlabels(&g);
        SCOPED_TRACE(k.source.r1);
        auto expect = [](const blk &got, const blk &want) {
            if (want.r1 == -2)
                EXPECT_EQ(got.r1, -2);
            else
                EXPECT_TRUE(same(got, want)) << got.r1 << "," << got.r2 << "," << got.c1 << "," << got.c2;
        };
        expect(g.title.source, k.title);
        expect(g.collabels, k.cols);
        expect(g.rowlabels, k.rows);
        expect(g.data, k.data);
    }
}

TEST_F(ChartObj, ManualAndAutomaticLayout) {
    chart *o = numberchart();
    graf *g = o->k.chgraf.g;
    g->legend.position = 5;  // hidden
    grpaint(nullptr);
    EXPECT_EQ(g->stamp, ws->changes);  // laid out at this change count
    // no titles and no legend: frame and plot
    ASSERT_EQ(line("object layout manual"), 1);
    std::vector<chart *> pieces = of(g);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->k.chgraf.piece, 1);  // the plot in front
    EXPECT_EQ(pieces[1], o);                  // the frame reuses the object
    EXPECT_EQ(o->k.chgraf.piece, 0);
    EXPECT_EQ(g->owners, 1);
    EXPECT_EQ(g->manual, 1);
    EXPECT_EQ(selobjs(w).size(), 2u);  // the window selects every piece again
    EXPECT_GE(pieces[0]->anchor.r1, o->anchor.r1);
    EXPECT_LE(pieces[0]->anchor.r2, o->anchor.r2);
    EXPECT_GE(pieces[0]->anchor.c1, o->anchor.c1);
    EXPECT_LE(pieces[0]->anchor.c2, o->anchor.c2);
    // back to automatic: the backmost stays
    ASSERT_EQ(line("object layout automatic"), 1);
    ASSERT_EQ(of(g), std::vector<chart *>{o});
    EXPECT_EQ(o->k.chgraf.piece, 5);
    EXPECT_EQ(g->owners, 0);
    EXPECT_EQ(g->manual, 0);
    // with both titles and a legend: five pieces, the legend frontmost
    text(ws, 20, 0, "A title");
    g->title.source = blk{20, 20, 0, 0};
    g->title2.source = blk{20, 20, 0, 0};
    g->title2.position = TB_RIGHT;
    g->legend.keykind = 1;
    g->legend.position = 1;
    g->seriesmode = 0;  // keep the blocks as given
    ws->changes++;
    ASSERT_EQ(line("object layout manual"), 1);
    pieces = of(g);
    ASSERT_EQ(pieces.size(), 5u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(pieces[i]->k.chgraf.piece, 4 - i);
    EXPECT_EQ(g->owners, 4);
    // the legend piece has the legend's size
    rctg size;
    setsize(pieces[0], &size, nullptr);
    EXPECT_NEAR(size.right, g->legend.r.right - g->legend.r.left, 30);
    EXPECT_NEAR(size.bottom, g->legend.r.bottom - g->legend.r.top, 30);
    grpaint(nullptr);  // pieces lay out from their objects
    EXPECT_NEAR(g->legend.r.right, size.right, 1);
    ASSERT_EQ(line("object layout automatic"), 1);
    EXPECT_EQ(of(g), std::vector<chart *>{o});
    // a chart with an object in a group is not split
    chart *grp = obj(CHK_GROUP, blk{30, 32, 1, 2});
    chart *member = obj(CHK_CHART, blk{0, 16383, 0, 16383});
    member->k.chgraf.piece = 5;
    member->k.chgraf.g = g;
    g->owners++;
    grp->k.members = member;
    front(grp);
    grlayout();
    unselect(w);
    grselo(o);
    EXPECT_EQ(line("object layout manual", {1121}), 0);
    EXPECT_EQ(cerror, 1121);
    EXPECT_EQ(g->manual, 0);
    EXPECT_EQ(o->k.chgraf.piece, 5);
}

TEST_F(ChartObj, ManualLayoutSurvivesEveryFailedAllocation) {
    chart *o = numberchart();
    graf *g = o->k.chgraf.g;
    g->legend.keykind = 1;
    std::vector<u8> cmd = bytes("object layout manual");
    std::vector<u8> back = bytes("object layout automatic");
    for (int n = 0; n < 30; n++) {
        vxfailalloc(n);
        chcmd(arm(cmd));
        vxfailalloc(-1);
        // one owner counted for each further piece
        EXPECT_EQ(of(g).size(), size_t(g->owners) + 1) << n;
        for (mkblk *m = &w->sel; m; m = m->next)
            if (m->kind == MK_OBJECT) {
                auto l = list(ws);
                EXPECT_NE(std::find(l.begin(), l.end(), m->g.obj), l.end()) << n;
            }
        chcmd(arm(back));
        EXPECT_EQ(of(g).size(), 1u);
        EXPECT_EQ(g->owners, 0);
        unselect(w);
        grselo(o);
    }
}

TEST_F(ChartObj, PickingChartParts) {
    chart *o = numberchart();
    graf *g = o->k.chgraf.g;
    text(ws, 20, 0, "A title");
    g->title.source = blk{20, 20, 0, 0};
    g->seriesmode = 0;
    ws->changes++;
    grpaint(nullptr);
    grlay *l = entry(o);
    ASSERT_NE(l, nullptr);
    // the whole chart takes its title
    rctg t = g->title.r;
    s16 wx = s16((t.left + t.right) / 2), wy = s16((t.top + t.bottom) / 2);
    u16 part = 99, index = 0;
    ASSERT_EQ(chpickgraf(g, mkcoor(wx, wy), 5, &part, &index), 1);
    EXPECT_EQ(part, GP_TITLE);
    // a title piece never takes it; the frame piece takes nothing
    EXPECT_EQ(chpickgraf(g, mkcoor(wx, wy), 2, &part, &index), 0);
    EXPECT_EQ(part, GP_TITLE);
    EXPECT_EQ(chpickgraf(g, mkcoor(wx, wy), 0, &part, &index), 0);
    // the plain plot area of a plot piece selects nothing
    rctg d = g->datarect;
    EXPECT_EQ(chpickgraf(g, mkcoor(s16((d.left + d.right) / 2), s16((d.top + d.bottom) / 2)), 1, &part, &index), 0);
    // a press on the title of the drawn chart adds a chart-part entry once
    s16 px = s16(l->pix.left + t2d(dpi(), wx) - 1), py = s16(l->pix.bottom - t2d(dpi(), wy) + 1);
    coor world;
    chwldcoor(&world, mkcoor(l->pix.left, l->pix.top), mkcoor(l->pix.right, l->pix.bottom), mkcoor(px, py));
    EXPECT_NEAR(coor_h(world), wx, 15);
    EXPECT_NEAR(coor_v(world), wy, 15);
    press_mods = 0;
    ASSERT_EQ(gringraf(l, mkcoor(px, py)), 1);
    EXPECT_EQ(selparts(w), (std::vector<std::pair<u16, u16>>{{GP_TITLE, 0}}));
    EXPECT_TRUE(selobjs(w).empty());  // the selection was dropped
    EXPECT_EQ(gringraf(l, mkcoor(px, py)), 0);  // already selected
    // a locked chart takes no part
    unselect(w);
    o->flags |= CHF_LOCKED;
    EXPECT_EQ(gringraf(l, mkcoor(px, py)), 0);
}

TEST_F(ChartObj, AttributesOverEveryEntryKind) {
    std::vector<u8> penarg = bytes("set pen thickness 45");
    pen want = defpen;
    want.width = 1;
    ASSERT_EQ(scsetone(arm(penarg), nullptr, nullptr, nullptr, &want, nullptr, nullptr, nullptr), 1);
    ASSERT_NE(want.width, 1);
    ASSERT_EQ(line("object add line \"B2\", \"C4\""), 1);
    chart *ln = ws->objs;
    ASSERT_EQ(line("object add arc B2..C4, 1"), 1);
    chart *arc = ws->objs;
    ASSERT_EQ(line("object add oval B2..C4"), 1);
    chart *oval = ws->objs;
    ASSERT_EQ(line("object add polygon \"B2\", \"C4\", \"B4\""), 1);
    chart *poly = ws->objs;
    ASSERT_EQ(line("object add rectangle B2..C4"), 1);
    chart *rect = ws->objs;
    ASSERT_EQ(line("object add oval B8..C9"), 1);
    chart *locked = ws->objs;
    locked->flags = CHF_LOCKED;
    chart *grp = front(obj(CHK_GROUP, blk{20, 22, 1, 2}));
    chart *member = obj(CHK_OVAL, blk{0, 16383, 0, 16383});
    grp->k.members = member;
    chart *ch = numberchart();
    graf *g = ch->k.chgraf.g;
    seriesall(g, 2);
    grlayout();
    struct {
        const char *what;
        u16 kind;
        chart *o;
        u16 part, index;
        pen *target;
    } cases[] = {
        {"cells", MK_CELLS, nullptr, 0, 0, &ws->gridpen},
        {"title grid", MK_TITLE, nullptr, 0, 0, &ws->titlepen},
        {"sheet", MK_SHEET, nullptr, 0, 0, &ws->hdpen},
        {"header", 7, nullptr, 0, 0, &ws->header.frame.frame},
        {"footer", 6, nullptr, 0, 0, &ws->footer.frame.frame},
        {"page border", 8, nullptr, 0, 0, &ws->pgframe.frame},
        {"line", MK_OBJECT, ln, 0, 0, &ln->k.chline.line},
        {"arc", MK_OBJECT, arc, 0, 0, &arc->k.charc.line},
        {"oval", MK_OBJECT, oval, 0, 0, &oval->k.choval.line},
        {"polygon", MK_OBJECT, poly, 0, 0, &poly->k.chpoly.line},
        {"rectangle", MK_OBJECT, rect, 0, 0, &rect->k.chrect.frame},
        {"group member", MK_OBJECT, grp, 0, 0, &member->k.choval.line},
        {"whole chart: its frame", MK_OBJECT, ch, 0, 0, &g->frame.frame},
        {"chart part: a series", MK_CHARTPART, ch, GP_SERIES, 1, &g->series[0].outline},
        {"chart part: an axis", MK_CHARTPART, ch, GP_AXIS, 2, &g->axes[2].axispen},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        unselect(w);
        mkblk e{};
        if (k.kind == MK_OBJECT)
            mk_set_object(&e, k.o);
        else if (k.kind == MK_CHARTPART)
            mk_set_chartpart(&e, k.o, k.part, k.index);
        else
            mk_set_cells(&e, k.kind, blk{0, 0, 0, 0});
        ssaddmkblk(&w->sel, &e);
        k.target->width = 1;
        EXPECT_EQ(chset(arm(penarg)), 1);
        EXPECT_EQ(k.target->width, want.width);
        EXPECT_EQ(need_inval, 1);
    }
    // a pen on a sheet element reaches all four sheet pens
    for (const pen *p : {&ws->hdpen, &ws->titlepen, &ws->gridpen, &ws->brkpen}) EXPECT_EQ(p->width, want.width);
    EXPECT_EQ(ws->gridwidth, want.width);
    // a locked object offers no slots
    unselect(w);
    grselo(locked);
    locked->k.choval.line.width = 1;
    EXPECT_EQ(chset(arm(penarg)), 1);
    EXPECT_EQ(locked->k.choval.line.width, 1);
    // a control's font through its own record
    ctrl button{};
    button.ctkind = CT_BUTTON;
    chart *b = front(obj(CHK_CONTROL, blk{30, 31, 1, 2}));
    b->k.control = &button;
    unselect(w);
    grselo(b);
    std::vector<u8> fontarg = bytes("set font size 14");
    EXPECT_EQ(chset(arm(fontarg)), 1);
    EXPECT_EQ(button.font.size, 14);
    ws->objs = b->next;
    unselect(w);
    vxfree(b);
    // a query takes the first slots offered
    grselo(ln);
    grselo(oval);
    pen *pp = nullptr;
    brush *pb = nullptr;
    EXPECT_EQ(scqryset(nullptr, nullptr, &pb, &pp, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(pp, &ln->k.chline.line);
    EXPECT_EQ(pb, &ln->k.chline.fill);
}

TEST_F(ChartObj, SelectGraphicsByClassIdAndName) {
    ctrl on{}, off{}, button{};
    on.ctkind = off.ctkind = CT_FIELD;
    on.k.field.fieldword = 0x100;
    button.ctkind = CT_BUTTON;
    ASSERT_EQ(line("object add oval B2..C4"), 1);
    chart *oval = ws->objs;
    ASSERT_EQ(line("object id 5"), 1);
    ASSERT_EQ(line("object label \"Alpha\""), 1);
    unselect(w);
    ASSERT_EQ(line("object add rectangle B6..C8"), 1);
    chart *rect = ws->objs;
    ASSERT_EQ(line("object label \"beta\""), 1);
    chart *fon = front(obj(CHK_CONTROL, blk{10, 11, 1, 2}));
    fon->k.control = &on;
    chart *foff = front(obj(CHK_CONTROL, blk{12, 13, 1, 2}));
    foff->k.control = &off;
    chart *btn = front(obj(CHK_CONTROL, blk{14, 15, 1, 2}));
    btn->k.control = &button;
    grlayout();
    auto sorted = [](std::vector<chart *> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    struct {
        const char *text;
        std::vector<chart *> want;
    } cases[] = {
        {"pick classfields", {fon}},
        {"pick fields", {foff}},
        {"pick controls", {btn}},
        {"pick drawings", {oval, rect}},
        {"pick all", {oval, rect, fon, foff, btn}},
        {"pick named 5", {oval}},
        {"pick named \"ALPHA\"", {oval}},  // names match case-blind
        {"pick named 5, \"BETA\"", {oval, rect}},
    };
    for (auto &k : cases) {
        unselect(w);
        ASSERT_EQ(line(k.text), 1) << k.text;
        EXPECT_EQ(sorted(selobjs(w)), sorted(k.want)) << k.text;
    }
    // appended behind a kept selection
    ASSERT_EQ(line("pick named 5"), 1);
    ASSERT_EQ(line("pick add named \"beta\""), 1);
    EXPECT_EQ(selobjs(w), (std::vector<chart *>{oval, rect}));
    // nothing matches: 1274, the selection kept
    EXPECT_EQ(line("pick add named \"gamma\"", {1274}), 1);
    EXPECT_EQ(selobjs(w), (std::vector<chart *>{oval, rect}));
    unselect(w);
    EXPECT_EQ(line("pick named \"gamma\"", {1274}), 0);
    EXPECT_EQ(cerror, 1274);
    ws->objs = rect;  // the controls are the test's
    unselect(w);
    for (chart *o : {fon, foff, btn}) vxfree(o);
}

TEST_F(ChartObj, SelectGraphicsChartParts) {
    chart *o = numberchart();
    graf *g = o->k.chgraf.g;
    ASSERT_EQ(line("object label \"C\""), 1);
    seriesall(g, 3);
    g->nseries = 3;
    unselect(w);
    ASSERT_EQ(line("pick named \"C\" part 1"), 1);
    EXPECT_EQ(selparts(w), (std::vector<std::pair<u16, u16>>{{GP_TITLE, 0}}));
    EXPECT_TRUE(selobjs(w).empty());
    // all series, from the count down
    ASSERT_EQ(line("pick named \"C\" part 4"), 1);
    EXPECT_EQ(selparts(w), (std::vector<std::pair<u16, u16>>{{4, 3}, {4, 2}, {4, 1}}));
    // a legend of levels counts the value axis's divisions
    g->legend.keykind = LEGEND_LEVELS2;
    g->axes[AX_VALUE].majordiv = 4;
    ASSERT_EQ(line("pick named \"C\" part 4"), 1);
    EXPECT_EQ(selparts(w).size(), 5u);
    g->legend.keykind = 0;
    // an index list: index 5 of 3 grows the table, 0 becomes 1
    ASSERT_EQ(line("pick named \"C\" part 4 index 5, 0"), 1);
    EXPECT_EQ(selparts(w), (std::vector<std::pair<u16, u16>>{{4, 5}, {4, 1}}));
    EXPECT_GE(g->seriescap, 5);
    // axes: all, as axis titles; by index 1-4 (axes 0-3, past 4 the last)
    ASSERT_EQ(line("pick named \"C\" part 6 titles"), 1);
    EXPECT_EQ(selparts(w), (std::vector<std::pair<u16, u16>>{{7, 3}, {7, 2}, {7, 1}, {7, 0}}));
    ASSERT_EQ(line("pick named \"C\" part 6"), 1);
    EXPECT_EQ(selparts(w), (std::vector<std::pair<u16, u16>>{{6, 3}, {6, 2}, {6, 1}, {6, 0}}));
    ASSERT_EQ(line("pick named \"C\" part 6 index 1, 3, 9"), 1);
    EXPECT_EQ(selparts(w), (std::vector<std::pair<u16, u16>>{{6, 0}, {6, 2}, {6, 3}}));
    ASSERT_EQ(line("pick named \"C\" part 6 index 3 titles"), 1);
    EXPECT_EQ(selparts(w), (std::vector<std::pair<u16, u16>>{{7, 2}}));
    // part codes stop at 8
    EXPECT_EQ(runany("pick named \"C\" part 9"), 0xFFFF);
    // code 8 (value labels): a whole chart becomes that part, codes above
    // select nothing
    ASSERT_EQ(line("pick named \"C\" part 8"), 1);
    EXPECT_EQ(selparts(w), (std::vector<std::pair<u16, u16>>{{GP_VALUELABELS, 0}}));
    std::vector<u8> nine = bytes("pick named \"C\" part 8");
    nine.back() = 9;
    nine.push_back(0);
    ssslctgraph(arm(nine));
    EXPECT_TRUE(selparts(w).empty());
    // pieces: the plot piece stays for plot parts, others drop
    unselect(w);
    grselo(o);
    g->legend.position = 5;  // no legend piece
    ASSERT_EQ(line("object layout manual"), 1);
    unselect(w);
    ASSERT_EQ(line("pick named \"C\" part 5"), 1);
    ASSERT_EQ(selobjs(w).size(), 1u);
    EXPECT_EQ(selobjs(w)[0]->k.chgraf.piece, 1);
    EXPECT_TRUE(selparts(w).empty());
    EXPECT_EQ(line("pick named \"C\" part 3", {1274}), 0);  // no legend piece
}

TEST_F(ChartObj, ChartElementOfTheSelection) {
    chart *o = numberchart();
    graf *g = o->k.chgraf.g;
    seriesall(g, 3);
    EXPECT_EQ(chgetgrafelt(0), g);
    EXPECT_EQ(chgetgrafelt(4), nullptr);
    unselect(w);
    struct {
        u16 part, index;
        s16 ask;
        void *want;
    } cases[] = {
        {GP_SERIES, 2, 4, &g->series[1]},
        {GP_SERIES, 2, 0, g},
        {GP_SERIES, 0, 4, nullptr},
        {GP_SERIES, 40, 4, nullptr},  // beyond the table
        {GP_AXIS, 3, 6, &g->axes[3]},
        {GP_AXIS, 4, 6, nullptr},  // beyond the axes
        {GP_AXIS, 1, 4, nullptr},  // not the part asked
        {GP_TITLE, 0, 0, g},
    };
    for (auto &k : cases) {
        unselect(w);
        mkblk e{};
        mk_set_chartpart(&e, o, k.part, k.index);
        ssaddmkblk(&w->sel, &e);
        EXPECT_EQ(chgetgrafelt(k.ask), k.want) << k.part << "," << k.index << " asked " << k.ask;
    }
    // the inquiry answers its default beyond the table
    unselect(w);
    mkblk e{};
    mk_set_chartpart(&e, o, GP_SERIES, 40);
    ssaddmkblk(&w->sel, &e);
    EXPECT_EQ(ask("SERIESSLOT()"), 1);
}

TEST_F(ChartObj, ObjectInquiries) {
    ASSERT_EQ(line("object add line \"B2\", \"C4\""), 1);
    ASSERT_EQ(line("object arrows end"), 1);
    ASSERT_EQ(line("object arrowsize 300"), 1);
    ASSERT_EQ(line("object id 12"), 1);
    ASSERT_EQ(line("object label \"Ln\""), 1);
    unselect(w);
    ASSERT_EQ(line("object add polygon closed \"B2\", \"C4\", \"B4\""), 1);
    ASSERT_EQ(line("object polygon smooth"), 1);
    chart *ch = numberchart();
    unselect(w);
    ASSERT_EQ(line("pick named 12"), 1);
    EXPECT_EQ(ask("SELCOUNT()"), 1);
    EXPECT_EQ(ask("SELKIND(1)"), MK_OBJECT);
    EXPECT_EQ(ask("SELITEM(1)"), 12);
    EXPECT_EQ(ask("SELTYPE(1)"), CHK_LINE);
    u16 err = 0;
    EXPECT_EQ(ask("SELINDEX(1)", &err), -2);
    EXPECT_EQ(err, 12);
    EXPECT_EQ(ask("ARROWSTYLE()"), 2);
    EXPECT_EQ(ask("ARROWSIZE()"), 300);
    EXPECT_EQ(ask("SELID()"), 12);
    EXPECT_EQ(asktext("SELNAME()"), "Ln");
    EXPECT_EQ(ask("POLYSMOOTH()", &err), -2);  // no polygon selected
    EXPECT_EQ(err, 62);
    ASSERT_EQ(line("pick drawings"), 1);
    EXPECT_EQ(ask("POLYSMOOTH()"), 1);
    EXPECT_EQ(ask("POLYCLOSED()"), 1);
    // chart parts: the chart object's id, the part, the axis index plus 1
    unselect(w);
    mkblk e{};
    mk_set_chartpart(&e, ch, GP_AXIS, 2);
    ssaddmkblk(&w->sel, &e);
    EXPECT_EQ(ask("SELITEM(1)"), ch->id);
    EXPECT_EQ(ask("SELTYPE(1)"), GP_AXIS);
    EXPECT_EQ(ask("SELINDEX(1)"), 3);
    EXPECT_EQ(ask("ARROWSTYLE()", &err), -2);
    EXPECT_EQ(err, 62);
    // a text field counts as 3; a control's title and unpainted flag
    ctrl field{}, button{};
    field.ctkind = CT_FIELD;
    button.ctkind = CT_BUTTON;
    button.flags = 0x80;
    uchar title[] = "\x02Go";
    button.title = title;
    chart *f = front(obj(CHK_CONTROL, blk{10, 11, 1, 2}));
    f->k.control = &field;
    chart *b = front(obj(CHK_CONTROL, blk{12, 13, 1, 2}));
    b->k.control = &button;
    unselect(w);
    grselo(b);
    grselo(f);
    EXPECT_EQ(ask("SELTYPE(2)"), 3);
    EXPECT_EQ(ask("SELTYPE(1)"), CHK_CONTROL);
    EXPECT_EQ(ask("UNPAINTED()"), 1);
    EXPECT_EQ(asktext("CONTROLTITLE()"), "Go");
    unselect(w);
    EXPECT_EQ(ask("CONTROLTITLE()", &err), -2);
    EXPECT_EQ(err, 62);
    ws->objs = f->next;
    for (chart *o : {f, b}) vxfree(o);
}

TEST_F(ChartObj, SelectingSurvivesEveryFailedAllocation) {
    for (int i = 0; i < 4; i++) ASSERT_EQ(line("object add oval B2..C4"), 1);
    chart *keep = ws->objs;
    std::vector<u8> all = bytes("pick add all");
    for (int n = 0; n < 12; n++) {
        unselect(w);
        grselo(keep);
        vxfailalloc(n);
        u16 r = ssslctgraph(arm(all));
        vxfailalloc(-1);
        // either everything is selected behind the kept entry, or nothing
        // half-made stays
        std::vector<chart *> s = selobjs(w);
        if (r) {
            EXPECT_EQ(s.size(), 5u) << n;
            EXPECT_EQ(s[0], keep) << n;
        } else {
            EXPECT_LE(s.size(), 1u) << n;
        }
        for (chart *o : s) {
            auto l = list(ws);
            EXPECT_NE(std::find(l.begin(), l.end(), o), l.end()) << n;
        }
    }
}
