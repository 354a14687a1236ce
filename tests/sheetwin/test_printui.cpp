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
#include "support/tools.h"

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

namespace {

// Lines of text in a picture of a page: per line its top and bottom row
// and its words (runs of inked columns, gaps of less than gap joined).
struct textline {
    int top, bottom;
    std::vector<std::pair<int, int>> words;
};
std::vector<textline> readlines(const std::function<bool(int, int)> &ink, int wd, int ht, int gap) {
    std::vector<textline> out;
    for (int y = 0; y < ht;) {
        auto rowink = [&](int yy) {
            for (int x = 0; x < wd; x++)
                if (ink(x, yy)) return true;
            return false;
        };
        if (!rowink(y)) {
            y++;
            continue;
        }
        textline l{y, y, {}};
        while (y < ht && (rowink(y) || (y + 1 < ht && rowink(y + 1)))) l.bottom = y++;
        for (int x = 0; x < wd; x++) {
            bool on = false;
            for (int yy = l.top; yy <= l.bottom && !on; yy++) on = ink(x, yy);
            if (!on) continue;
            if (!l.words.empty() && x - l.words.back().second <= gap) l.words.back().second = x;
            else l.words.push_back({x, x});
        }
        out.push_back(l);
    }
    return out;
}

std::string describe(const std::vector<textline> &ls) {
    std::string s;
    for (const textline &l : ls) {
        s += std::to_string(l.top) + "-" + std::to_string(l.bottom) + ":";
        for (auto &w : l.words) s += " " + std::to_string(w.first) + ".." + std::to_string(w.second);
        s += "\n";
    }
    return s;
}

}  // namespace

// The preview's picture of a page holds the texts the paper holds, where
// the paper holds them: numbers that fit their cells on paper show in full
// (not as stars), texts as wide as on paper. The paper is rendered by
// Ghostscript at the preview's scale; both read as lines of words.
TEST_F(MwmSheetPrint, PreviewShowsTheTextsOfThePaper) {
    ASSERT_TRUE(vxt::have_ghostscript());
    const std::vector<std::pair<std::pair<s16, s16>, const char *>> texts = {
        {{0, 0}, "Food"}, {{1, 0}, "3 Jan"}, {{2, 1}, "Quarterly"}, {{4, 2}, "Wednesday"}};
    for (auto &t : texts) ASSERT_TRUE(EngineTest::text(ws, t.first.first, t.first.second, t.second));
    num(ws, 6, 1, 4321.5);
    num(ws, 8, 2, 98765);
    s32 info[8];
    ASSERT_EQ(PRQryPrinter(nullptr, info, &ws->page, 1), 1);  // the default page
    ws->page.pgopts = 1;                                      // without its border
    ASSERT_TRUE(sscommand("print now"));
    ASSERT_TRUE(fs::exists(tmp + "/copy0"));

    std::vector<textline> shown;
    int rw = 0, rh = 0;
    start_steps({[&] {
        wind *p = preview_window();
        ASSERT_NE(p, nullptr);
        const rctg R = preview_printable();
        XSync(display, False);
        rw = R.right - R.left + 1 - 2;
        rh = R.bottom - R.top + 1 - 2;
        XImage *im = XGetImage(display, p->port.drawable, R.left + 1, R.top + 1, unsigned(rw), unsigned(rh),
                               AllPlanes, ZPixmap);
        ASSERT_NE(im, nullptr);
        auto dark = [&](int x, int y) {
            unsigned long c = XGetPixel(im, x, y) & 0xFFFFFF;
            return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 128;
        };
        shown = readlines(dark, rw, rh, 3);
        XDestroyImage(im);
        click_button(PREV_EXIT);
    }});
    ASSERT_TRUE(sscommand("print preview"));
    steps_done();
    ASSERT_GT(rw, 100);
    // The paper at the scale of the preview: the printable area (default
    // margins, 72 dots per inch) as many pixels wide as the preview shows.
    const double r = 72.0 * rw / (557 - 54 + 1);
    char res[32];
    snprintf(res, sizeof res, "%.4f", r);
    const int pw = int(8.5 * r + 0.5), ph = int(11 * r + 0.5);
    pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -r" + std::string(res) + " -g" + std::to_string(pw) + "x" +
             std::to_string(ph) + " -sDEVICE=ppmraw -dFirstPage=1 -dLastPage=1 -sOutputFile='" + tmp +
             "/paper.ppm' '" + tmp + "/copy0' 2>&1");
    const pst::image paper = pst::read_ppm(tmp + "/paper.ppm");
    ASSERT_EQ(paper.w, pw);
    const int ox = int(54 * r / 72 + 0.5), oy = int(72 * r / 72 + 0.5);
    auto pdark = [&](int x, int y) {
        long c = paper.at(ox + x, oy + y);
        return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 128;
    };
    const std::vector<textline> printed = readlines(pdark, rw, rh, 3);
    ASSERT_EQ(printed.size(), 6u) << describe(printed);
    for (size_t i : {4u, 5u}) EXPECT_GT(printed[i].bottom - printed[i].top, 4) << "digits on paper, not stars\n" << describe(printed);
    ASSERT_EQ(shown.size(), printed.size()) << "preview:\n" << describe(shown) << "paper:\n" << describe(printed);
    for (size_t i = 0; i < printed.size(); i++) {
        SCOPED_TRACE(testing::Message() << "line " << i << "\npreview:\n" << describe(shown) << "paper:\n"
                                        << describe(printed));
        // Rows and columns round to whole pixels at the preview's scale.
        EXPECT_NEAR(shown[i].top, printed[i].top, 3 + printed[i].top / 20);
        ASSERT_EQ(shown[i].words.size(), printed[i].words.size());
        for (size_t k = 0; k < printed[i].words.size(); k++) {
            const auto &a = shown[i].words[k], &b = printed[i].words[k];
            EXPECT_NEAR(a.first, b.first, 4 + b.first / 20);
            const int wa = a.second - a.first + 1, wb = b.second - b.first + 1;
            EXPECT_NEAR(wa, wb, 3 + wb / 4);
        }
    }
}
