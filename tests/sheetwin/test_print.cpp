// Sheet printing end to end: the print command lays out and paints pages
// through the PostScript job; a printer description in the launch
// directory names a print command that copies each print file aside, and
// Ghostscript reads the pages back (txtwrite for their texts, png16m for
// positions). Also the print command's settings and pictures of blocks.
#include "graphics/xport.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/formula_util.h"
#include "engine/region.h"
#include "graphics/graphics.h"
#include "graphics/ps.h"
#include "graphics/pstest.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/compline.h"
#include "shell/page.h"
#include "shell/startup.h"
#include "sheetwin/print_util.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

std::string sh(const std::string &cmd) { return pst::run(cmd); }

class WinPrint : public FormulaTest {
protected:
    std::string dir;
    sswin *w = nullptr;
    const char *saved_vorlex = nullptr;
    const char *saved_home = nullptr;
    void SetUp() override {
        ASSERT_TRUE(gx::open());
        FormulaTest::SetUp();
        char tmpl[] = "/tmp/vxsprXXXXXX";
        dir = mkdtemp(tmpl);
        mkdir((dir + "/aside").c_str(), 0700);
        // The print command: each file copied aside with its arguments.
        std::ofstream(dir + "/keep.sh") << "#!/bin/sh\n"
                                           "n=$(ls '" + dir + "/aside' | grep -c ps$)\n"
                                           "for a; do last=$a; done\n"
                                           "cp \"$last\" '" + dir + "/aside/'$n.ps\n"
                                           "echo \"$@\" >> '" + dir + "/aside/args'\n";
        chmod((dir + "/keep.sh").c_str(), 0755);
        std::string info = pst::slurp(std::string(getenv("VX_SOURCE_DIR")) + "/data/printer.info");
        info = std::regex_replace(info, std::regex("COMMAND \"[^\"]*\""), "COMMAND \"" + dir + "/keep.sh\"");
        std::ofstream(dir + "/printer.info") << info;
        chmod((dir + "/printer.info").c_str(), 0644);
        saved_vorlex = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        read_messages();
        // Started in the home folder: its printer.info is the user's own.
        saved_home = home_dir;
        launch_dir = home_dir = dir.c_str();
        ASSERT_EQ(ReadPrinterInfo(), 1);
        w = sheetwindow(ws);
        psswin = w;
        www = ws;
    }
    void TearDown() override {
        ssfree_window(w);
        psswin = nullptr;
        free_printer_info();
        launch_dir = nullptr;
        home_dir = saved_home;
        vorlex_dir = saved_vorlex;
        sh("rm -rf '" + dir + "'");
        FormulaTest::TearDown();
        gx::close();
    }
    static int run(const std::string &line) {
        u16 len = compcmdline(line.c_str());
        if (!len) return -1;
        cmdbound b(cmdbuf + len);
        return cmdbuf[0] == 3 ? ssprint(cmdbuf + 1) : -1;
    }
    void text(s16 r, s16 c, const std::string &t) { ASSERT_TRUE(EngineTest::text(ws, r, c, t.c_str())); }
    // The print files copied aside, in order.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (int i = 0;; i++) {
            std::string p = dir + "/aside/" + std::to_string(i) + ".ps";
            struct stat s;
            if (stat(p.c_str(), &s) != 0) break;
            out.push_back(p);
        }
        return out;
    }
    // The words of every printed page, page by page.
    std::vector<std::string> pages() const { return prt::words(files()); }
    // The texts of the first printed page, top down.
    std::vector<prt::span> spans() const {
        std::vector<std::string> f = files();
        return f.empty() ? std::vector<prt::span>{} : prt::spans(f[0]);
    }
    static bool has(const std::string &words, const std::string &w) {
        return (" " + words + " ").find(" " + w + " ") != std::string::npos;
    }
};

// Headings off, so that the pages hold only the cells' texts.
void plain(wsrec *ws, sswin *w) {
    ws->view[VIEW_FLAGS] |= VF_NOHEADINGS;
    w->view[VIEW_FLAGS] = s16(ws->view[VIEW_FLAGS]);
}

}  // namespace

TEST_F(WinPrint, OpenPrintAreaEndsAtTheLastUsedRow) {
    plain(ws, w);
    for (s16 r = 0; r <= 40; r++) text(r, 0, "row" + std::to_string(r + 1));
    EXPECT_EQ(run("print now"), 1);
    std::vector<std::string> p = pages();
    ASSERT_FALSE(p.empty());
    std::string all;
    for (auto &s : p) all += s + " ";
    for (int r = 1; r <= 41; r++) EXPECT_TRUE(has(all, "row" + std::to_string(r))) << r;
    EXPECT_LE(p.size(), 2u);
    EXPECT_EQ(ws->prtext.r2, BLK_NONE);  // the printed block is reset afterwards
}

TEST_F(WinPrint, PagesRunDownThenAcross) {
    plain(ws, w);
    text(0, 0, "TL");
    text(79, 0, "BL");
    text(0, 8, "TR");
    text(79, 8, "BR");
    EXPECT_EQ(run("print now"), 1);
    std::vector<std::string> p = pages();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], "TL");
    EXPECT_EQ(p[1], "BL");
    EXPECT_EQ(p[2], "TR");
    EXPECT_EQ(p[3], "BR");
}

TEST_F(WinPrint, ManualBreakAndTallRowEndPages) {
    plain(ws, w);
    for (s16 r = 0; r <= 20; r++) text(r, 0, "row" + std::to_string(r + 1));
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 9, 0, LASTRC});  // whole rows 1-10: a row break only
    EXPECT_EQ(run("print addbreaks"), 1);
    ASSERT_EQ(ws->nbrks, 1);
    EXPECT_EQ(s16(ws->brks[0].last), 9);
    EXPECT_EQ(s16(ws->brks[0].size), BLK_NONE);
    EXPECT_EQ(run("print now"), 1);
    std::vector<std::string> p = pages();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_TRUE(has(p[0], "row10"));
    EXPECT_FALSE(has(p[0], "row11"));
    EXPECT_TRUE(has(p[1], "row11"));
    EXPECT_TRUE(has(p[1], "row21"));

    // A row taller than the page gets a page of its own.
    sh("rm -f '" + dir + "'/aside/*");
    EXPECT_EQ(run("print clearbreaks"), 1);
    EXPECT_EQ(ws->nbrks, 0);
    text(5, 1, "tall");
    ws->rowsz[0] = sizerun{4, 300};
    sizerun runs[] = {{4, 300}, {5, 20000}, {32767, 300}};
    if_free(&ws->rowsz);
    alloccpy(runs, &ws->rowsz, sizeof runs);
    ws->nrowsz = 3;
    EXPECT_EQ(run("print now"), 1);
    p = pages();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_TRUE(has(p[0], "row5"));
    EXPECT_FALSE(has(p[0], "row6"));
    EXPECT_EQ(p[1], "row6 tall");
    EXPECT_TRUE(has(p[2], "row7"));
}

TEST_F(WinPrint, SettingsOfThePrintCommand) {
    // Header and footer positions and sources.
    EXPECT_EQ(run("print header 1"), 1);
    EXPECT_EQ(ws->header.position, 1);
    EXPECT_EQ(run("print footer 5"), 1);
    EXPECT_EQ(ws->footer.position, 5);
    mk_set_cells(&w->sel, MK_CELLS, blk{2, 3, 1, 4});
    EXPECT_EQ(run("print headercells"), 1);
    EXPECT_EQ(ws->header.source.r1, 2);
    EXPECT_EQ(ws->header.source.c2, 4);
    EXPECT_EQ(run("print footercells"), 1);
    EXPECT_EQ(ws->footer.source.r2, 3);
    EXPECT_EQ(run("print area"), 1);
    EXPECT_EQ(ws->prtblk.r1, 2);
    EXPECT_EQ(ws->prtblk.c1, 1);
    ws->modified = 0;
    free_pntflags(ws);
    EXPECT_EQ(run("print printer"), 1);
    EXPECT_EQ(ws->modified, 1);
    EXPECT_EQ(queued(ws), (std::vector<std::vector<int>>{{0, LASTRC, 0, LASTRC, 0x107}}));

    // Breaks under the slot rules.
    if_free(&ws->brks);
    ws->nbrks = 0;
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 4, 0, 2});
    EXPECT_EQ(run("print addbreaks"), 1);  // a slot appended
    auto slots = [this]() {
        std::vector<std::pair<int, int>> v;
        for (s16 i = 0; i < ws->nbrks; i++) v.push_back({s16(ws->brks[i].last), s16(ws->brks[i].size)});
        return v;
    };
    EXPECT_EQ(slots(), (std::vector<std::pair<int, int>>{{4, 2}}));
    EXPECT_EQ(run("print addbreaks"), 0);  // both halves present: nothing appended
    EXPECT_EQ(slots(), (std::vector<std::pair<int, int>>{{4, 2}}));
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 7, 0, LASTRC});  // a row break alone
    EXPECT_EQ(run("print addbreaks"), 1);
    EXPECT_EQ(slots(), (std::vector<std::pair<int, int>>{{4, 2}, {7, -2}}));
    mk_set_cells(&w->sel, MK_CELLS, blk{0, LASTRC, 0, 5});  // a column break fills the empty half
    EXPECT_EQ(run("print addbreaks"), 0);
    EXPECT_EQ(slots(), (std::vector<std::pair<int, int>>{{4, 2}, {7, 5}}));
    // Removed one at a time (the table keeps its size), then all.
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 4, 0, 5});
    addblk(w, blk{0, 7, 0, 9});
    EXPECT_EQ(run("print dropbreaks"), 2);
    EXPECT_EQ(slots(), (std::vector<std::pair<int, int>>{{-2, 2}, {-2, -2}}));
    EXPECT_EQ(run("print clearbreaks"), 1);
    EXPECT_EQ(ws->nbrks, 0);
    free_mkblks(&w->sel);
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 4, 0, 5});
    u16 len = compcmdline("print addbreaks");
    ASSERT_GT(len, 0);
    cmdbound b(cmdbuf + len);
    vxfailalloc(0);
    EXPECT_EQ(ssprint(cmdbuf + 1), 0);  // the table cannot grow
    vxfailalloc(-1);
    EXPECT_EQ(ws->nbrks, 0);
}

// Headers and footers come from their source cells and print inside the
// margins (Letter, 54-point sides, 72-point top and bottom): left, right
// or centred as set, hidden not at all, above and below the cells.
TEST_F(WinPrint, HeadersAndFootersOnThePage) {
    plain(ws, w);
    text(0, 0, "Body");
    text(5, 3, "Top");
    text(6, 3, "Bottom");
    mk_set_cells(&w->sel, MK_CELLS, blk{5, 5, 3, 3});
    ASSERT_EQ(run("print headercells"), 1);
    mk_set_cells(&w->sel, MK_CELLS, blk{6, 6, 3, 3});
    ASSERT_EQ(run("print footercells"), 1);
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 0, 0, 0});
    ASSERT_EQ(run("print area"), 1);  // A1 alone: the source cells do not print as cells
    ASSERT_EQ(run("print footer 4"), 1);
    struct {
        const char *line;
        int where;  // the header's left edge, right edge or middle; -1 hidden
    } cases[] = {{"print header 0", 54}, {"print header 1", 558}, {"print header 4", 306}, {"print header 5", -1}};
    for (auto &k : cases) {
        SCOPED_TRACE(k.line);
        sh("rm -f '" + dir + "'/aside/*");
        ASSERT_EQ(run(k.line), 1);
        ASSERT_EQ(run("print now"), 1);
        std::vector<prt::span> sp = spans();
        std::string order;
        for (const prt::span &x : sp) order += (order.empty() ? "" : " ") + x.text;
        EXPECT_EQ(order, k.where < 0 ? "Body Bottom" : "Top Body Bottom");
        if (sp.size() < 2) continue;
        const prt::span &foot = sp.back(), &body = sp[sp.size() - 2];
        EXPECT_NEAR((foot.left + foot.right) / 2, 306, 4) << "the footer is centred";
        EXPECT_GT(foot.top, 792 - 72 - 30);
        EXPECT_LT(foot.top, 792 - 72);
        EXPECT_LT(body.top, foot.top);
        if (k.where < 0) continue;
        // The text block keeps its text a few points inside its edges.
        const prt::span &head = sp[0];
        if (k.where == 54) { EXPECT_NEAR(head.left, 54 + 5, 5); }
        if (k.where == 558) { EXPECT_NEAR(head.right, 558 - 5, 5); }
        if (k.where == 306) { EXPECT_NEAR((head.left + head.right) / 2, 306, 4); }
        EXPECT_GT(head.top, 72);
        EXPECT_LT(head.top, 72 + 30);
        EXPECT_LT(head.top, body.top);
    }
}

TEST_F(WinPrint, MeasuringPassFollowsThePrinterResolution) {
    ws->prmeasure[0] = ws->prmeasure[1] = 0;
    EXPECT_EQ(ssprintwindow(ws, 999), 1);
    const s16 at72 = ws->prmeasure[0];
    EXPECT_GT(at72, 400);
    EXPECT_EQ(ws->page.pgdata, nullptr);  // an unset page record stays unset
    // At 300 dpi the page holds the same length in more pixels.
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    p.pgdata[4] = u8(300 & 255);
    p.pgdata[5] = u8(300 >> 8);
    ws->page = p;
    EXPECT_EQ(ssprintwindow(ws, 999), 1);
    EXPECT_GT(ws->prmeasure[0], at72 * 4);
    // Margins that leave no printable area: the values stay as they were.
    s16 before = ws->prmeasure[0];
    ws->page.margins[0] = ws->page.margins[2] = 1000;
    EXPECT_EQ(ssprintwindow(ws, 999), 1);
    EXPECT_EQ(ws->prmeasure[0], before);
    // A temporary window that cannot be made: 0, nothing measured.
    vxfailalloc(0);
    EXPECT_EQ(ssprintwindow(ws, 999), 0);
    vxfailalloc(-1);
}

namespace {
// The pixels of a picture as 0xRRGGBB, rows top down.
struct picpixels {
    int w = 0, h = 0;
    std::vector<long> px;
    explicit picpixels(const picture &p) {
        const auto *d = static_cast<const pictdata *>(p.data);
        if (!d || !d->image) return;
        w = d->width;
        h = d->height;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) px.push_back(long(XGetPixel(d->image, x, y) & 0xFFFFFF));
    }
    int count(long rgb) const { return int(std::count(px.begin(), px.end(), rgb)); }
};
}  // namespace

TEST_F(WinPrint, PicturesOfBlocks) {
    const u32 whole = 0xFE01FE01u;  // first and last pixels of the cells
    // One cell without headings: the cell's own pixels, no grid line.
    plain(ws, w);
    text(1, 1, "X");
    picture p{};
    ASSERT_EQ(ssmakepicture(packrc(1, 1), packrc(1, 1), ws, whole, &p, 1), 1);
    {
        picpixels px(p);
        sswin *m = sheetwindow(ws);
        m->w.port.dpix = m->w.port.dpiy = s16(screen_xperinch);
        sslayout(m, LAYOUT_FULL);
        EXPECT_EQ(px.w, fetch_colsize(m, 1) + 1);
        EXPECT_EQ(px.h, fetch_rowsize(m, 1) + 1);
        ssfree_window(m);
        EXPECT_GT(px.count(0xFFFFFF), px.w * px.h / 2);
        EXPECT_GT(px.count(0x000000), 0);  // the text's ink
        EXPECT_EQ(px.count(0xFFFFFF) + px.count(0x000000), px.w * px.h);  // no grey grid pixel
    }
    WNFreePicture(&p);
    // With headings the heading column and row are added.
    ws->view[VIEW_FLAGS] &= u16(~VF_NOHEADINGS);
    picture q{};
    ASSERT_EQ(ssmakepicture(packrc(1, 1), packrc(1, 1), ws, whole, &q, 1), 1);
    {
        sswin *m = sheetwindow(ws);
        picpixels px(q);
        const s16 g = s16(std::max<s32>(m->cols.gridwidth, 0));
        EXPECT_EQ(px.w, fetch_colsize(m, 1) + fetch_colsize(m, -1) + (g ? g : 0) + 1);
        ssfree_window(m);
    }
    WNFreePicture(&q);
    // Fitted to 32767 twips: a large block gets a zoom below 400.
    picture f{};
    ASSERT_EQ(ssmakepicture(packrc(0, 199), packrc(0, 19), ws, whole, &f, 0), 1);
    {
        picpixels px(f);
        EXPECT_LE(ssd2t(s16(screen_xperinch), px.w - 1), 32767 * 4);
        EXPECT_GT(px.w, 10);
    }
    WNFreePicture(&f);
    // Whole columns would need a zoom below 1: no picture, no crash.
    picture z{};
    EXPECT_EQ(ssmakepicture(packrc(0, LASTRC), packrc(0, 1), ws, whole, &z, 0), 0);
    EXPECT_EQ(z.data, nullptr);
    // At the view's zoom, a block past 32767 twips gives 0.
    EXPECT_EQ(ssmakepicture(packrc(0, 2000), packrc(0, 3), ws, whole, &z, 1), 0);
    EXPECT_EQ(ws->prtext.r2, BLK_NONE);
    vxfailalloc(0);
    EXPECT_EQ(ssmakepicture(packrc(1, 1), packrc(1, 1), ws, whole, &z, 1), 0);
    vxfailalloc(-1);
}

TEST_F(WinPrint, CentringAndBorder) {
    plain(ws, w);
    text(0, 0, "A");
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    auto printed = [&](u16 opts) {
        sh("rm -f '" + dir + "'/aside/*");
        p.pgopts = opts;
        ws->page = p;
        EXPECT_EQ(run("print now"), 1);
        std::vector<std::string> f = files();
        ws->page = prpage{};
        if (f.empty()) return pst::image{};
        return pst::render(pst::slurp(f[0]), 72, 612, 792);
    };
    auto dark = [](long c) { return (c >> 16 & 255) < 128 && (c >> 8 & 255) < 128 && (c & 255) < 128; };
    // Option bit 2 centres, bit 4 prints the border.
    pst::image left = printed(1), centred = printed(3), framed = printed(5);
    std::array<int, 4> a = left.box(dark), b = centred.box(dark);
    ASSERT_GE(a[0], 0);
    ASSERT_GE(b[0], 0);
    EXPECT_LT(a[0], 100);  // at the left margin
    EXPECT_GT(b[0], a[0] + 100);  // moved into the middle
    EXPECT_GT(b[1], a[1] + 100);
    std::array<int, 4> c = framed.box(dark);
    // The border frames the printed cells: A1 is 74 points wide.
    EXPECT_GT(c[2] - c[0], 70);
    EXPECT_LT(a[2] - a[0], 20);
    WNFreePage(&p);
}

// A filled rectangle over the corner where four pages meet, printed with
// the sheet: Ghostscript renders each page, and on each the rectangle's
// ink lies inside the page's cells, cut at the page's edges; side by side
// the four pieces make the whole rectangle once, nothing lost or printed
// twice.
TEST_F(WinPrint, ObjectsAreCutAtThePageEdges) {
    plain(ws, w);
    text(0, 0, "TL");
    text(79, 0, "BL");
    text(0, 8, "TR");
    text(79, 8, "BR");
    make_front(w);
    curw = w;
    ASSERT_EQ(sscommand("object add rectangle B20..H70"), 1) << cerror;
    ASSERT_EQ(sscommand("pick drawings"), 1) << cerror;  // the rectangle alone
    ASSERT_EQ(sscommand("set brush colour 255"), 1) << cerror;
    ASSERT_EQ(sscommand("set brush pattern 1"), 1) << cerror;
    ASSERT_TRUE(ws->objs);
    s32 a[2], b[2];
    const chart *o = ws->objs;
    ssrc2twips(o->anchor.r1, o->anchor.c1, o->topfrac, o->leftfrac, a);
    ssrc2twips(o->anchor.r2, o->anchor.c2, o->bottomfrac, o->rightfrac, b);
    const int high = (b[0] - a[0]) / 20, wide = (b[1] - a[1]) / 20;  // points
    EXPECT_EQ(run("print now"), 1);
    // every page of the print files at 72 dpi, Letter
    std::vector<pst::image> pages;
    for (const std::string &f : files()) {
        const std::string ps = pst::slurp(f);
        int n = 0;
        for (size_t p = 0; (p = ps.find("%%Page:", p)) != std::string::npos; p++) n++;
        for (int i = 1; i <= n; i++) pages.push_back(pst::render_page(f, i, 72, 612, 792));
    }
    ASSERT_EQ(pages.size(), 4u);  // down, then across: TL, BL, TR, BR
    auto coloured = [](long c) {
        int r = int(c >> 16 & 255), g = int(c >> 8 & 255), bl = int(c & 255);
        return std::max({r, g, bl}) - std::min({r, g, bl}) > 100;
    };
    auto dark = [](long c) { return (c >> 16 & 255) < 128 && (c >> 8 & 255) < 128 && (c & 255) < 128; };
    std::vector<std::array<int, 4>> box;
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        std::array<int, 4> c = pages[i].box(coloured);
        ASSERT_GE(c[0], 0) << "the rectangle is lost";
        // one solid piece: its box is all ink
        long n = 0;
        for (int y = c[1]; y <= c[3]; y++)
            for (int x = c[0]; x <= c[2]; x++) n += coloured(pages[i].at(x, y));
        EXPECT_GT(n, long(c[2] - c[0] + 1) * (c[3] - c[1] + 1) * 95 / 100);
        // inside the page's cells: the corner texts mark the printed area
        std::array<int, 4> t = pages[i].box(dark);
        bool right = i >= 2, low = i % 2 == 1;
        if (!right) { EXPECT_GT(c[0], t[0] + 20) << "left of the cells"; }
        if (!low) { EXPECT_GT(c[1], t[1] + 20) << "above the cells"; }
        EXPECT_LT(c[2], 612 - 30) << "in the right margin";
        EXPECT_LT(c[3], 792 - 30) << "in the bottom margin";
        box.push_back(c);
    }
    // cut where the pages meet: the left pages' pieces end where the right
    // pages' begin in the sheet, the upper pages' where the lower ones' do
    EXPECT_EQ(box[0][2], box[1][2]);
    EXPECT_EQ(box[2][0], box[3][0]);
    EXPECT_EQ(box[0][3], box[2][3]);
    EXPECT_EQ(box[1][1], box[3][1]);
    int across = (box[0][2] - box[0][0] + 1) + (box[2][2] - box[2][0] + 1);
    int down = (box[0][3] - box[0][1] + 1) + (box[1][3] - box[1][1] + 1);
    // (rows and columns print at whole points each)
    EXPECT_NEAR(across, wide, 2 + wide / 100) << "printed twice or lost across the pages";
    EXPECT_NEAR(down, high, 2 + high / 100) << "printed twice or lost down the pages";
}

// A sheet frozen at B3 (title row 3, title column B): the rows and the
// column before the titles print on the first pages, every cell reaches the
// paper once, and the titles repeat on the pages after them.
TEST_F(WinPrint, RowsAndColumnsBeforeFrozenTitlesPrint) {
    plain(ws, w);
    text(0, 0, "Budget");
    auto name = [](int c, int r) { return "x" + std::to_string(c) + "y" + std::to_string(r); };
    for (s16 r = 2; r < 70; r++)
        for (s16 c = 0; c < 10; c++) text(r, c, name(c, r));
    ws->view[4] = ws->view[5] = 2;
    ws->view[6] = ws->view[7] = 1;
    ws->view[VIEW_FLAGS] &= ~(VF_NOTITLEROWS | VF_NOTITLECOLS);
    w->view[VIEW_FLAGS] = s16(ws->view[VIEW_FLAGS]);
    EXPECT_EQ(run("print now"), 1);
    const std::vector<std::string> p = pages();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_TRUE(has(p[0], "Budget")) << p[0];
    EXPECT_TRUE(has(p[0], name(0, 3))) << p[0];
    // Each cell once, the titles once on every page after them.
    std::map<std::string, int> seen;
    for (const std::string &page : p) {
        std::istringstream in(page);
        for (std::string word; in >> word;) seen[word]++;
    }
    for (s16 r = 2; r < 70; r++)
        for (s16 c = 0; c < 10; c++) {
            const int want = r == 2 && c == 1 ? 4 : r == 2 || c == 1 ? 2 : 1;
            EXPECT_EQ(seen[name(c, r)], want) << name(c, r);
        }
    EXPECT_TRUE(has(p[1], name(0, 2))) << "the title row on the second page down";
    EXPECT_TRUE(has(p[2], name(1, 3))) << "the title column on the first page across";
}

// The shipped printer descriptions and print command: the printer "file"
// keeps each print job as a PostScript file in the home folder, a second
// job beside the first; the printer "lp" without an lpr says so.
TEST_F(WinPrint, TheShippedFilePrinterKeepsTheJobInTheHomeFolder) {
    plain(ws, w);
    text(0, 0, "Groceries");
    text(1, 1, "Rent");
    const std::string home = dir + "/home", launch = dir + "/launch";
    mkdir(home.c_str(), 0700);
    mkdir(launch.c_str(), 0700);
    const std::string keephome = getenv("HOME") ? getenv("HOME") : "", keeppath = getenv("PATH") ? getenv("PATH") : "";
    setenv("HOME", home.c_str(), 1);
    launch_dir = launch.c_str();
    home_dir = home.c_str();
    free_printer_info();
    ASSERT_EQ(ReadPrinterInfo(), 1);  // the installation's
    ASSERT_EQ(tot_printers, 2);
    EXPECT_STREQ(printer_table[0].name, "file");
    EXPECT_STREQ(printer_table[1].name, "lp");
    auto kept = [&] {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(home)) out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(run("print now"), 1);
    std::vector<std::string> one = kept();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], home + "/Sheet1.ps") << "named after the sheet";
    EXPECT_EQ(prt::words(one), std::vector<std::string>{"Groceries Rent"});
    const std::string first = pst::slurp(one[0]);
    EXPECT_EQ(run("print now"), 1);
    std::vector<std::string> two = kept();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(pst::slurp(one[0]), first) << "the earlier file stays";
    std::ofstream(home + "/mine.txt") << "mine";
    // The printer "lp" on a computer without lpr.
    ASSERT_EQ(PRQryPrinter(nullptr, std::array<s32, 8>{}.data(), &ws->page, 1), 1);
    memset(ws->page.pgdata + PAGE_NAME, 0, PAGE_NAMELEN);
    memcpy(ws->page.pgdata + PAGE_NAME, "lp", 2);
    ASSERT_EQ(printer_index("lp"), 1);  // as the Print dialog chooses it
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0700);
    for (const char *tool : {"cat", "basename"}) symlink((std::string("/usr/bin/") + tool).c_str(), (bin + "/" + tool).c_str());
    setenv("PATH", bin.c_str(), 1);
    reset_errors();
    run("print now");
    setenv("PATH", keeppath.c_str(), 1);
    setenv("HOME", keephome.c_str(), 1);
    EXPECT_EQ(cerror, PS_TEXT_STATUS);
    const std::string said(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
    EXPECT_NE(said.find("no lpr"), std::string::npos) << said;
    EXPECT_EQ(kept().size(), 3u) << "nothing more in the home folder";
    reset_errors();

    // A job whose name is taken in the home folder gets a number; names
    // with quotes and semicolons stay one word each.
    const std::string cmd = std::string(getenv("VORLEX")) + "/vxprint";
    std::ofstream(home + "/VorlexTaken.ps") << "mine";
    std::ofstream(dir + "/VorlexTaken") << "%!PS\n";
    const std::string env = "HOME='" + home + "' PATH='" + bin + "' ";
    pst::run(env + "'" + cmd + "' -Pfile -#1 '" + dir + "/VorlexTaken' 2>/dev/null");
    EXPECT_EQ(pst::slurp(home + "/VorlexTaken.ps"), "mine");
    EXPECT_EQ(pst::slurp(home + "/VorlexTaken-1.ps"), "%!PS\n");
    const std::string said2 = pst::run(env + "'" + cmd + "' '-Pa\"; touch \"" + home + "/hacked' -#2 '" + dir +
                                       "/VorlexTaken' 2>&1");
    EXPECT_NE(said2.find("no lpr"), std::string::npos) << said2;
    EXPECT_FALSE(std::filesystem::exists(home + "/hacked"));
}

// Print areas that end at the grid's last row and last column: the corner
// block prints on one page with its last cell; the last column's last rows
// print every row once, down the pages in order, the last page ending at
// row 32768, also when it holds that row alone or is full.
TEST_F(WinPrint, PrintAreasToTheGridsEdge) {
    // A page run that wrapped past the last row would print the sheet over
    // and over: its pages are not read one by one.
    auto fewpages = [&] {
        size_t n = 0;
        for (const std::string &file : files()) {
            const std::string ps = pst::slurp(file);
            for (size_t at = 0; (at = ps.find("%%Page:", at)) != std::string::npos; at++) n++;
        }
        EXPECT_LE(n, 64u) << "pages printed";
        return n <= 64;
    };
    plain(ws, w);
    text(32760, LASTRC - 1, "nearcorner");
    text(LASTRC, LASTRC, "r32768");
    mk_set_cells(&w->sel, MK_CELLS, blk{32759, LASTRC, s16(LASTRC - 3), LASTRC});
    ASSERT_EQ(run("print area"), 1);
    ASSERT_EQ(run("print now"), 1);
    ASSERT_TRUE(fewpages());
    std::vector<std::string> p = pages();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], "nearcorner r32768");

    for (s32 r = 32000; r < LASTRC; r++) text(s16(r), LASTRC, "r" + std::to_string(r + 1));
    // The last column from row `from` on, page by page: the rows of each.
    auto column = [&](s32 from) {
        sh("rm -f '" + dir + "'/aside/*");
        mk_set_cells(&w->sel, MK_CELLS, blk{s16(from - 1), LASTRC, LASTRC, LASTRC});
        EXPECT_EQ(run("print area"), 1);
        EXPECT_EQ(run("print now"), 1);
        std::vector<std::vector<s32>> rows;
        if (!fewpages()) return rows;
        std::regex word("r([0-9]+)");
        for (const std::string &page : pages()) {
            rows.emplace_back();
            for (auto it = std::sregex_iterator(page.begin(), page.end(), word); it != std::sregex_iterator(); ++it)
                rows.back().push_back(s32(std::stol((*it)[1])));
        }
        return rows;
    };
    // Every row from `from` to 32768 once, in order; as many pages as the
    // first page's rows divide the stretch into.
    auto check = [](const std::vector<std::vector<s32>> &pg, s32 from) {
        ASSERT_FALSE(pg.empty());
        std::vector<s32> all, want;
        for (const auto &p : pg) all.insert(all.end(), p.begin(), p.end());
        for (s32 r = from; r <= 32768; r++) want.push_back(r);
        EXPECT_EQ(all, want);
        const size_t perpage = pg[0].size(), n = size_t(32768 - from + 1);
        EXPECT_EQ(pg.size(), (n + perpage - 1) / perpage);
        for (size_t i = 0; i + 1 < pg.size(); i++) EXPECT_EQ(pg[i].size(), perpage) << "page " << i + 1;
    };
    const std::vector<std::vector<s32>> first = column(32001);
    check(first, 32001);
    ASSERT_FALSE(first.empty());
    const s32 perpage = s32(first[0].size());
    ASSERT_GT(perpage, 10);
    // The last page holds the last row alone, or is full with it; a stretch
    // of one page ends with it too.
    for (s32 n : {2 * perpage + 1, 2 * perpage, perpage, perpage + 1, 1}) {
        SCOPED_TRACE(std::to_string(n) + " rows");
        const std::vector<std::vector<s32>> pg = column(32768 - n + 1);
        check(pg, 32768 - n + 1);
        if (!pg.empty() && !pg.back().empty()) EXPECT_EQ(pg.back().back(), 32768);
    }
}
