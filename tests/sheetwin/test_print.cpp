// Sheet printing end to end: the print command lays out and paints pages
// through the PostScript job; a printer description in the launch
// directory names a print command that copies each print file aside, and
// Ghostscript reads the pages back (txtwrite for their texts, png16m for
// positions). Also the print command's settings and pictures of blocks.
#include "graphics/xport.h"

#include <sys/stat.h>

#include <fstream>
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
#include "script/command.h"
#include "script/compline.h"
#include "shell/page.h"
#include "shell/startup.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

std::string sh(const std::string &cmd) { return pst::run(cmd); }

class WinPrint : public FormulaTest {
protected:
    std::string dir;
    sswin *w = nullptr;
    const char *saved_vorlex = nullptr;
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
        info = std::regex_replace(info, std::regex("COMMAND \"lpr\""), "COMMAND \"" + dir + "/keep.sh\"");
        std::ofstream(dir + "/printer.info") << info;
        chmod((dir + "/printer.info").c_str(), 0644);
        saved_vorlex = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        read_messages();
        launch_dir = dir.c_str();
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
    std::vector<std::string> pages() const {
        std::vector<std::string> out;
        for (const std::string &f : files()) {
            std::string ps = pst::slurp(f);
            int n = 0;
            for (size_t p = 0; (p = ps.find("%%Page:", p)) != std::string::npos; p++) n++;
            for (int i = 1; i <= n; i++) {
                std::string t = sh("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=txtwrite -dFirstPage=" +
                                   std::to_string(i) + " -dLastPage=" + std::to_string(i) + " -sOutputFile=- '" +
                                   f + "' 2>/dev/null");
                std::string words;
                std::regex word("[A-Za-z][A-Za-z0-9]*");
                for (auto it = std::sregex_iterator(t.begin(), t.end(), word); it != std::sregex_iterator(); ++it)
                    words += (words.empty() ? "" : " ") + it->str();
                out.push_back(words);
            }
        }
        return out;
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
