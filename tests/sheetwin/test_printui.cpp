// Printing from a sheet window on the screen, under the window manager of
// the fixture: the page set-up dialog reached with the print command,
// confirmed and cancelled with clicks (xdotool) while its modal loop runs,
// and the sheet's preview walked with its buttons against the pages that
// the print command prints. The program's window-system start-up runs in
// this process; a printer description of the test's own names a print
// command that copies each print file aside.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "controls/edit.h"
#include "graphics/dialog_steps.h"
#include "graphics/graphics.h"
#include "graphics/preview.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "shell/page.h"
#include "sheetwin/print_util.h"
#include "sheetwin/screen_fixture.h"

namespace fs = std::filesystem;

namespace {

class MwmSheetPrint : public ScreenSheetTest, public dialogsteps {
protected:
    std::string tmp;
    u16 (*keep_run)(const char *) = prevrun;
    u16 keep_show = 0;

    void SetUp() override {
        ScreenSheetTest::SetUp();
        char t[] = "/tmp/vxspu.XXXXXX";
        ASSERT_TRUE(mkdtemp(t));
        tmp = t;
        ASSERT_EQ(install_test_printers(tmp,
                                        "DEFINE MONOCHROME PRINTER NAME \"lp\"\nNUMBER FONTS 1\n"
                                        "  NAME \"Helvetica\"\nNUMBER MAPPED FONTS 0\n",
                                        1, false),
                  1);
        keep_show = dgshowboxes;
        dgshowboxes = 1;
        // Cells only: no headings and no grid, so that ink is text.
        ws->view[VIEW_FLAGS] |= VF_NOHEADINGS | VF_NOGRID;
        w->view[VIEW_FLAGS] = s16(ws->view[VIEW_FLAGS]);
    }
    void TearDown() override {
        stop_steps();
        while (DialogBoxes) RemoveDialog(DialogBoxes);
        DGRemAllSels();
        prrun_reset();
        free_printer_info();
        ReadPrinterInfo();
        dgshowboxes = keep_show;
        prevrun = keep_run;
        fs::remove_all(tmp);
        ScreenSheetTest::TearDown();
    }

    // The automatic row breaks (the queue's flush recomputes them): runs of
    // {last row, rows on a page}.
    std::vector<std::pair<int, int>> rowbreaks() {
        std::vector<std::pair<int, int>> v;
        for (s16 i = 0; ws->rowbrks && i < ws->nrowbrks; i++) v.push_back({ws->rowbrks[i].last, ws->rowbrks[i].size});
        return v;
    }
    // The words of every printed page, page by page.
    std::vector<std::string> printed_pages() const {
        std::vector<std::string> files;
        for (int n = 0; fs::exists(tmp + "/copy" + std::to_string(n)); n++)
            files.push_back(tmp + "/copy" + std::to_string(n));
        return prt::words(files);
    }
};

// The lines of text on the page the preview shows: runs of rows with ink
// inside the paper, leaving out the paper's frame and the dotted margin
// lines (rows and columns mostly inked).
int textlines() {
    wind *p = preview_window();
    if (!p) return -1;
    XSync(display, False);
    const int wd = p->port.width, ht = p->port.height;
    XImage *im = XGetImage(display, p->port.drawable, 0, 0, unsigned(wd), unsigned(ht), AllPlanes, ZPixmap);
    if (!im) return -1;
    std::vector<char> ink(size_t(wd * ht));
    for (int y = 0; y < ht; y++)
        for (int x = 0; x < wd; x++) ink[size_t(y * wd + x)] = (XGetPixel(im, x, y) & 0xFFFFFF) != 0xFFFFFF;
    XDestroyImage(im);
    // The paper: inside the solid frame around the window's middle.
    const int cx = wd / 2, cy = ht * 45 / 100;
    auto colfill = [&](int x, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; y++) n += ink[size_t(y * wd + x)];
        return double(n) / (y1 - y0 + 1);
    };
    auto rowfill = [&](int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x <= x1; x++) n += ink[size_t(y * wd + x)];
        return double(n) / (x1 - x0 + 1);
    };
    int left = cx, right = cx, top = cy, bottom = cy;
    while (left > 0 && colfill(left, cy - 100, cy + 100) < 0.95) left--;
    while (right + 1 < wd && colfill(right, cy - 100, cy + 100) < 0.95) right++;
    while (top > 0 && rowfill(top, cx - 100, cx + 100) < 0.95) top--;
    while (bottom + 1 < ht && rowfill(bottom, cx - 100, cx + 100) < 0.95) bottom++;
    left++, top++, right--, bottom--;
    if (right <= left || bottom <= top) return -1;
    // Lines: the dotted margin lines fill a third of the paper or more, the
    // frames of the border are long runs of ink; letters are neither.
    auto at = [&](int x, int y) { return ink[size_t(y * wd + x)] != 0; };
    std::vector<int> cols;
    for (int x = left; x <= right; x++) {
        int run = 0, longest = 0;
        for (int y = top; y <= bottom; y++) longest = std::max(longest, run = at(x, y) ? run + 1 : 0);
        if (colfill(x, top, bottom) < 0.3 && longest < 20) cols.push_back(x);
    }
    int lines = 0, lastrow = -100;
    bool in = false;
    for (int y = top; y <= bottom; y++) {
        int n = 0, run = 0, longest = 0;
        for (size_t k = 0; k < cols.size(); k++) {
            const bool on = at(cols[k], y);
            n += on;
            run = on && k && cols[k - 1] == cols[k] - 1 ? run + 1 : on;
            longest = std::max(longest, run);
        }
        const bool text = n > 0 && double(n) / double(cols.size()) < 0.3 && longest < 30;
        // A gap of a few rows (below a T's bar) stays inside the line.
        if (text && !in && y - lastrow > 4) lines++;
        if (text) lastrow = y;
        in = text;
    }
    return lines;
}

}  // namespace

// Cancelled, the set-up leaves the page record unset and the breaks where
// they were; confirmed at 300 dpi, the measuring pass measures the page in
// printer pixels and the automatic breaks move.
TEST_F(MwmSheetPrint, PageSetupFromTheSheet) {
    for (s16 r = 0; r < 200; r++) ASSERT_TRUE(EngineTest::text(ws, r, 0, "x"));
    sssetrcbrks(ws);
    const auto at72 = rowbreaks();
    ASSERT_FALSE(at72.empty());
    EXPECT_GT(at72[0].second, 20);
    const s16 measured72 = ws->prmeasure[0];

    start_steps({[&] { retype(15, "300"); }, [&] { click_control(2); }});
    EXPECT_TRUE(sscommand("print setup"));
    steps_done();
    EXPECT_EQ(ws->page.pgdata, nullptr) << "a cancelled set-up leaves the record unset";
    ssupdatews(0);
    EXPECT_EQ(rowbreaks(), at72);
    EXPECT_EQ(ws->prmeasure[0], measured72);

    ws->modified = 0;
    start_steps({[&] { retype(15, "300"); }, [&] { click_control(1); }});
    EXPECT_TRUE(sscommand("print setup"));
    steps_done();
    EXPECT_EQ(DialogBoxes, nullptr);
    EXPECT_EQ(sspageres(ws), 300);
    EXPECT_EQ(ws->modified, 1);
    // The same page length in 300/72 as many pixels, give or take a pixel
    // per inch of rounding.
    EXPECT_NEAR(ws->prmeasure[0], measured72 * 300 / 72, 12);
    ssupdatews(0);
    const auto at300 = rowbreaks();
    ASSERT_FALSE(at300.empty());
    EXPECT_GT(at300[0].second, at72[0].second) << "rows grow with the resolution, their one-pixel grid lines do not";
    EXPECT_EQ(psswin, w) << "the sheet is still in front";
}

// The preview shows the pages the print command prints, in their order:
// pages made by breaks after rows 10 and 20, with one, two and three lines
// of text. Next walks them; Previous asks for an earlier page, so the
// layout starts over; Go to a page past the last shows the last page.
TEST_F(MwmSheetPrint, PreviewShowsThePrintedPages) {
    const std::vector<std::pair<s16, const char *>> cells = {
        {0, "One"}, {10, "Two"}, {13, "Twob"}, {20, "Three"}, {23, "Threeb"}, {26, "Threec"}};
    for (auto &c : cells) ASSERT_TRUE(EngineTest::text(ws, c.first, 0, c.second));
    for (s16 last : {9, 19}) {
        mk_set_cells(&w->sel, MK_CELLS, blk{0, last, 0, LASTRC});
        ASSERT_TRUE(sscommand("print addbreaks"));
    }
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 0, 0, 0});
    ASSERT_EQ(ws->nbrks, 2);

    ASSERT_TRUE(sscommand("print now"));
    const std::vector<std::string> printed = printed_pages();
    ASSERT_EQ(printed, (std::vector<std::string>{"One", "Two Twob", "Three Threeb Threec"}));
    fs::remove(tmp + "/copy0");

    static valrec answer;
    prevrun = [](const char *) -> u16 {
        popval = answer;
        return 1;
    };
    std::vector<int> shown;  // preview page, lines of text, one pair per look
    auto look = [&] {
        shown.push_back(preview_page());
        shown.push_back(textlines());
    };
    start_steps({
        [&] {
            look();
            EXPECT_TRUE(preview_button_flags(PREV_PREVIOUS) & CTF_DIMMED);
            click_button(PREV_NEXT);
        },
        [&] {
            look();
            click_button(PREV_NEXT);
        },
        [&] {
            look();
            EXPECT_TRUE(preview_button_flags(PREV_NEXT) & CTF_DIMMED) << "the last page";
            click_button(PREV_PREVIOUS);  // an earlier page: the layout starts over
        },
        [&] {
            look();
            answer = valrec{};
            answer.type = VT_NUMBER;
            answer.v.num = 9;  // past the last page
            click_button(PREV_GOTO);
        },
        [&] {
            look();
            click_button(PREV_EXIT);
        },
    });
    EXPECT_TRUE(sscommand("print preview"));
    steps_done();
    EXPECT_EQ(preview_window(), nullptr);
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 2, 2, 3, 3, 2, 2, 3, 3}));
    EXPECT_FALSE(fs::exists(tmp + "/copy0")) << "the preview printed nothing";
    EXPECT_EQ(ws->prtext.r2, BLK_NONE);
}
