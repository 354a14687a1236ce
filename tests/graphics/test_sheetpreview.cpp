// The print preview of a sheet against its paper, under the window
// manager: a loan schedule of 60 months in currency values, with and
// without a frozen title row. The preview's page is read off the screen as
// lines of text and set beside the paper, which Ghostscript renders at the
// preview's scale: the same lines on each page, the values as wide. Its
// buttons are clicked with the pointer or pressed by their quick keys; its
// Print button prints the page shown.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/dialog_steps.h"
#include "graphics/preview.h"
#include "graphics/pstest.h"
#include "lib/numfmt.h"
#include "script/command.h"
#include "sheetwin/print_util.h"
#include "sheetwin/screen_fixture.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

// A line of text: its top row and its rightmost inked column.
struct line {
    int top, right;
};
std::vector<line> lines_of(const std::function<bool(int, int)> &ink, int wd, int ht) {
    std::vector<line> out;
    auto rowink = [&](int y) {
        for (int x = 0; x < wd; x++)
            if (ink(x, y)) return true;
        return false;
    };
    for (int y = 0; y < ht;) {
        if (!rowink(y)) {
            y++;
            continue;
        }
        line l{y, -1};
        for (; y < ht && rowink(y); y++)
            for (int x = 0; x < wd; x++)
                if (ink(x, y)) l.right = std::max(l.right, x);
        out.push_back(l);
    }
    return out;
}
std::string describe(const std::vector<line> &ls) {
    std::string s;
    for (const line &l : ls) s += std::to_string(l.top) + ":" + std::to_string(l.right) + " ";
    return s;
}
bool dark(unsigned long c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 128; }

class MwmSheetPreview : public ScreenSheetTest, public dialogsteps {
protected:
    std::string tmp;
    u16 keep_show = 0;
    void SetUp() override {
        ScreenSheetTest::SetUp();
        char t[] = "/tmp/vxpvp.XXXXXX";
        ASSERT_TRUE(mkdtemp(t));
        tmp = t;
        ASSERT_EQ(install_test_printers(tmp,
                                        "DEFINE MONOCHROME PRINTER NAME \"lp\"\nNUMBER FONTS 1\n"
                                        "  NAME \"Helvetica\"\nNUMBER MAPPED FONTS 0\n",
                                        1, false),
                  1);
        keep_show = dgshowboxes;
        dgshowboxes = 1;
    }
    void TearDown() override {
        stop_steps();
        while (DialogBoxes) RemoveDialog(DialogBoxes);
        DGRemAllSels();
        prrun_reset();
        free_printer_info();
        ReadPrinterInfo();
        dgshowboxes = keep_show;
        fs::remove_all(tmp);
        ScreenSheetTest::TearDown();
    }
    std::vector<std::string> copies() const {
        std::vector<std::string> v;
        for (int n = 0; fs::exists(tmp + "/copy" + std::to_string(n)); n++) v.push_back(tmp + "/copy" + std::to_string(n));
        return v;
    }
    // The lines of the preview's printable area on the screen.
    static std::vector<line> shown(int *rw) {
        wind *p = preview_window();
        if (!p) return {};
        const rctg R = preview_printable();
        XSync(display, False);
        const int w = R.right - R.left + 1 - 2, h = R.bottom - R.top + 1 - 2;
        *rw = w;
        XImage *im = XGetImage(display, p->port.drawable, R.left + 1, R.top + 1, unsigned(w), unsigned(h), AllPlanes,
                               ZPixmap);
        if (!im) return {};
        std::vector<line> l = lines_of([&](int x, int y) { return dark(XGetPixel(im, x, y)); }, w, h);
        XDestroyImage(im);
        return l;
    }
    // The lines of page n of the print file, rendered at the preview's
    // scale: the printable area (default margins, 72 dots) rw pixels wide.
    std::vector<line> printed(const std::string &file, int n, int rw, int rh) {
        const double r = 72.0 * rw / (557 - 54 + 1);
        char res[32];
        snprintf(res, sizeof res, "%.4f", r);
        const int pw = int(8.5 * r + 0.5), ph = int(11 * r + 0.5);
        pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -r" + std::string(res) + " -g" + std::to_string(pw) + "x" +
                 std::to_string(ph) + " -sDEVICE=ppmraw -dFirstPage=" + std::to_string(n) + " -dLastPage=" +
                 std::to_string(n) + " -sOutputFile='" + tmp + "/paper.ppm' '" + file + "' 2>&1");
        const pst::image paper = pst::read_ppm(tmp + "/paper.ppm");
        const int ox = int(54 * r / 72 + 0.5), oy = int(72 * r / 72 + 0.5);
        return lines_of([&](int x, int y) { return dark(paper.at(ox + x, oy + y)); }, rw, rh);
    }
};

}  // namespace

// Page 1 of the paper ends at the same row in the preview, its values as
// wide as on paper (the last digit not cut); Next (its quick key) shows
// page 2, Print (clicked) prints page 2 and nothing else, Exit (clicked)
// closes. With a frozen title row the same, the title row on both pages.
TEST_F(MwmSheetPreview, PagesBreakAndValuesShowAsOnPaper) {
    ASSERT_TRUE(vxt::have_ghostscript());
    ws->view[VIEW_FLAGS] |= VF_NOHEADINGS | VF_NOGRID;
    w->view[VIEW_FLAGS] = s16(ws->view[VIEW_FLAGS]);
    ASSERT_TRUE(EngineTest::text(ws, 0, 0, "Month"));
    ASSERT_TRUE(EngineTest::text(ws, 0, 1, "Balance"));
    for (s16 r = 1; r <= 60; r++) {
        ASSERT_TRUE(EngineTest::text(ws, r, 0, ("Month" + std::to_string(r)).c_str()));
        cellrec c = proto(fmt_make(FK_CURRENCY, 2, FMT_THOUSANDS));
        c.v.num = 24350.0 - (r - 1) * 398.37;
        ASSERT_TRUE(enter_item(ws, r, 1, nullptr, &c, EK_NUMBER, 0));
    }
    s32 info[8];
    ASSERT_EQ(PRQryPrinter(nullptr, info, &ws->page, 1), 1);  // the default page
    ws->page.pgopts = 1;                                      // without its border
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen title row" : "no titles");
        if (frozen) {
            ws->view[4] = ws->view[5] = 0;
            ws->view[6] = ws->view[7] = -1;
            ws->view[VIEW_FLAGS] &= ~VF_NOTITLEROWS;
            ws->view[VIEW_FLAGS] |= VF_NOTITLECOLS;
            w->view[VIEW_FLAGS] = s16(ws->view[VIEW_FLAGS]);
        }
        for (const std::string &f : copies()) fs::remove(f);
        ASSERT_TRUE(sscommand("print now"));
        ASSERT_EQ(copies().size(), 1u);
        const std::string paper = tmp + "/paper.ps";
        fs::rename(tmp + "/copy0", paper);
        const std::vector<std::string> words = prt::words({paper});
        ASSERT_EQ(words.size(), 2u);
        std::vector<std::vector<line>> seen(2);
        int rw = 0, rh = 0;
        start_steps({
            [&] {
                seen[0] = shown(&rw);
                const rctg R = preview_printable();
                rh = R.bottom - R.top + 1 - 2;
                vxt::key(stepdisplay, "n");  // Next
            },
            [&] {
                seen[1] = shown(&rw);
                EXPECT_EQ(preview_page(), 2);
                click_button(PREV_PRINT);
            },
            [&] { click_button(PREV_EXIT); },
        });
        ASSERT_TRUE(sscommand("print preview"));
        steps_done();
        EXPECT_EQ(preview_window(), nullptr);
        ASSERT_GT(rw, 100);
        for (int n = 1; n <= 2; n++) {
            SCOPED_TRACE(testing::Message() << "page " << n);
            const std::vector<line> want = printed(paper, n, rw, rh), &got = seen[size_t(n - 1)];
            ASSERT_GT(want.size(), 15u);
            ASSERT_EQ(got.size(), want.size()) << "preview " << describe(got) << "\npaper " << describe(want);
            for (size_t i = 0; i < want.size(); i++) {
                EXPECT_NEAR(got[i].top, want[i].top, 3 + want[i].top / 40) << "line " << i;
                EXPECT_NEAR(got[i].right, want[i].right, 2) << "line " << i << " cut or wider than on paper";
            }
        }
        // The Print button printed the page shown, as the paper has it.
        ASSERT_EQ(copies().size(), 1u) << "Print printed nothing";
        EXPECT_EQ(prt::words(copies()), std::vector<std::string>{words[1]});
        EXPECT_EQ(words[1].rfind("Month ", 0) == 0, frozen) << words[1];
    }
}
