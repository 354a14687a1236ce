// The page set-up and print dialogs and the print preview on the screen,
// driven with real X events: the installed dialog library, a page callback
// of the test's own, and a test printer description whose print command
// records what it is given. The suite runs in a process of its own (on the
// server with the window manager), as the toolkit and the start-up of the
// program live in it.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "controls/edit.h"
#include "engine/eval.h"
#include "graphics/dialog_steps.h"
#include "graphics/graphics.h"
#include "graphics/preview.h"
#include "graphics/ps.h"
#include "graphics/pstest.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/toolkit_util.h"
#include "shell/window.h"
#include "support/xharness.h"

namespace fs = std::filesystem;

namespace {

// Pages drawn by the callback, in order; the document has `lastpage` pages.
std::vector<int> drawn;
u16 lastpage = 3;

// Page n: a black bar whose place depends on n, so pages look apart.
u16 bars(wind *, u16 *pageno) {
    if (*pageno > lastpage) *pageno = lastpage;
    drawn.push_back(*pageno);
    DSetStdBrush(mkdrcolor(0, 0, 0, 1));
    s16 top = s16(60 * *pageno);
    DFillRectangle(rctg{top, 40, s16(top + 40), 300});
    return *pageno < lastpage ? 1 : 0;
}

// A screen image of a window, as 0xRRGGBB.
struct shot {
    int w = 0, h = 0;
    std::vector<long> px;
    long at(int x, int y) const { return px[size_t(y * w + x)]; }
};
shot grab(wind *win) {
    shot s;
    XSync(display, False);
    s.w = win->port.width;
    s.h = win->port.height;
    XImage *im = XGetImage(display, win->port.drawable, 0, 0, unsigned(s.w), unsigned(s.h), AllPlanes, ZPixmap);
    if (!im) return shot{};
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) s.px.push_back(long(XGetPixel(im, x, y) & 0xFFFFFF));
    XDestroyImage(im);
    return s;
}

class MwmPrint : public ::testing::Test, public dialogsteps {
protected:
    std::string d, tmp;
    u16 (*keep_run)(const char *) = prevrun;
    u16 keep_show = 0;

    void SetUp() override {
        ASSERT_TRUE(tk::program_started());
        d = vxt::fixture_display();
        char t[] = "/tmp/vxprw.XXXXXX";
        ASSERT_TRUE(mkdtemp(t));
        tmp = t;
        // The fake print command notes its arguments and copies each file.
        ASSERT_EQ(install_test_printers(tmp,
                                        "DEFINE COLOR PRINTER NAME \"lp\"\nNUMBER FONTS 1\n"
                                        "  NAME \"Helvetica\"\nNUMBER MAPPED FONTS 0\n"
                                        "DEFINE MONOCHROME PRINTER NAME \"second\"\nNUMBER FONTS 1\n"
                                        "  NAME \"Helvetica\"\nNUMBER MAPPED FONTS 0\n",
                                        2, true),
                  1);
        ASSERT_EQ(tot_printers, 2);
        drawn.clear();
        lastpage = 3;
        // Dialogs show as in the program (message boxes answer from a queue
        // when one is given).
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
        useqk = 1;
        NoImage = 0;
        dgshowboxes = keep_show;
        prevrun = keep_run;
        fs::remove_all(tmp);
    }

    void key(const std::string &k) {
        wind *w = preview_window();
        ASSERT_NE(w, nullptr);
        vxt::run({"xdotool", "windowfocus", "--sync", std::to_string(w->port.drawable)}, {{"DISPLAY", d}}, 10);
        vxt::key(d, k);
    }
    static bool dimmed(u16 n) { return preview_button_flags(n) & CTF_DIMMED; }
    std::vector<std::string> printed_files() {
        std::vector<std::string> out;
        for (int n = 0; fs::exists(tmp + "/copy" + std::to_string(n)); n++)
            out.push_back(pst::slurp(tmp + "/copy" + std::to_string(n)));
        return out;
    }
    static int pages_in(const std::string &ps) {
        int n = 0;
        for (size_t at = ps.find("showpage"); at != std::string::npos; at = ps.find("showpage", at + 1)) n++;
        return n;
    }
    static std::vector<u8> bytes(const prpage &p) {
        std::vector<u8> v(reinterpret_cast<const u8 *>(&p), reinterpret_cast<const u8 *>(&p) + sizeof p);
        if (p.pgdata) v.insert(v.end(), p.pgdata, p.pgdata + PAGE_BLOCK);
        return v;
    }
};

// ---- Page set-up and print dialogs --------------------------------------------------

TEST_F(MwmPrint, ConfirmedPageSetupChangesTheRecord) {
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    steps = {
        [&] { retype(6, "2"); },        // top margin: 2 inches
        [&] { retype(15, "150"); },     // resolution
        [&] { click_control(14, 0.3, 0.75); },  // landscape
        [&] {
            EXPECT_EQ(fieldtext(6), "2");
            EXPECT_EQ(fieldtext(15), "150");
            click_control(1);
        },
    };
    start_steps();
    EXPECT_EQ(PRPageSetup(&p), 1);
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(p.margins[0], 144);
    EXPECT_EQ(p.margins[1], 54);
    EXPECT_EQ(p.margins[2], 72);
    EXPECT_EQ(p.vres, 150);
    EXPECT_EQ(p.hres, 150);
    ASSERT_NE(p.pgdata, nullptr);
    EXPECT_EQ(p.pgdata[PAGE_DPI] | p.pgdata[PAGE_DPI + 1] << 8, 150);
    EXPECT_EQ(p.pgdata[PAGE_ORIENT], 2);
    EXPECT_EQ(p.pgopts, 5);
    EXPECT_EQ(shown(), nullptr);
    WNFreePage(&p);
}

TEST_F(MwmPrint, CancelledPageSetupLeavesTheRecordAsItWas) {
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    std::vector<u8> before = bytes(p);
    steps = {[&] { retype(6, "3"); }, [&] { click_control(2); }};
    start_steps();
    EXPECT_EQ(PRPageSetup(&p), 0);
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(bytes(p), before);
    WNFreePage(&p);
    // A record never set up stays so; the block made for the dialog is freed.
    prpage q{};
    steps = {[&] { click_control(2); }};
    start_steps();
    EXPECT_EQ(PRPageSetup(&q), 0);
    EXPECT_EQ(q.pgdata, nullptr);
    EXPECT_EQ(q.pgkind, 0);
}

TEST_F(MwmPrint, PrintDialogPrintsTheRangeWithItsCopies) {
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    lastpage = 5;
    steps = {
        [&] { click_control(4, 0.15, 0.75); },  // "From"
        [&] {
            valrec v{};
            CTValue(4, 0, &v, 1, nullptr);
            EXPECT_EQ(v.v.num, 2) << "the range is chosen";
            retype(5, "2");
        },
        [&] { retype(6, "3"); },
        [&] { retype(7, "2"); },
        [&] {
            dlgitem *list = item(shown(), 8);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->control->k.listbox.count, 2) << "both printers are listed";
            click_control(1);
        },
    };
    start_steps();
    wind port{};
    ASSERT_EQ(PRPrint(&port, bars, 0, &p, 0), 1);
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(firstPage, 2);
    EXPECT_EQ(lastPage, 3);
    EXPECT_EQ(pst::slurp(tmp + "/args").substr(0, 9), "-Plp\n-#2\n");
    auto files = printed_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(pages_in(files[0]), 2);
    std::string err;
    pst::image im = pst::render(files[0], 72, 612, 792, &err);
    ASSERT_EQ(im.w, 612) << err;
    EXPECT_GE(im.box([](long c) { return c == 0; })[0], 0) << "ink on the page";
    // Afterwards the screen driver is current and the print port released.
    EXPECT_EQ(SSetPort, DSetPort);
    EXPECT_NE(curwin, &port);
    EXPECT_EQ(port.port.drawable, 0u);
    WNFreePage(&p);
}

TEST_F(MwmPrint, AReversedRangeIsRefusedWithItsMessage) {
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    dgclearlog();
    dgqueueanswer(1);  // the box's one button
    reset_errors();
    steps = {
        [&] { click_control(4, 0.15, 0.75); },
        [&] { retype(5, "3"); },
        [&] { retype(6, "2"); },
        [&] { click_control(1); },
    };
    start_steps();
    wind port{};
    EXPECT_EQ(PRPrint(&port, bars, 0, &p, 0), 0);
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(cerror, 178);
    ASSERT_EQ(dglogcount(), 1);
    const dganswerlog *box = dglogentry(0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(box->text + 1), box->text[0]), "The page range is empty.");
    EXPECT_TRUE(printed_files().empty());
    EXPECT_TRUE(drawn.empty());
    reset_errors();
    WNFreePage(&p);
}

// ---- Print preview -------------------------------------------------------------------

TEST_F(MwmPrint, PreviewWalksThePagesWithButtonsAndKeys) {
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    wind port{};
    std::string a = tmp + "/a.png", b = tmp + "/b.png", c = tmp + "/c.png";
    auto snap = [&](const std::string &file) {
        wind *w = preview_window();
        int x = 0, y = 0;
        XSync(display, False);
        ASSERT_TRUE(vxt::window_origin(d, w->port.drawable, &x, &y));
        ASSERT_TRUE(vxt::screenshot(d, x, y, w->port.width, w->port.height, file));
    };
    steps = {
        [&] {
            wind *w = preview_window();
            ASSERT_NE(w, nullptr);
            // Centred, at two thirds of the screen's width and four fifths
            // of its height, less 80 pixels each.
            EXPECT_NEAR(w->port.width, 1280 * 2 / 3 - 80, 1);
            EXPECT_NEAR(w->port.height, 1024 * 4 / 5 - 80, 1);
            int x = 0, y = 0;
            ASSERT_TRUE(vxt::window_origin(d, w->port.drawable, &x, &y));
            EXPECT_NEAR(x + w->port.width / 2, 640, 12);
            EXPECT_NEAR(y + w->port.height / 2, 512, 30);
            EXPECT_EQ(preview_page(), 1);
            EXPECT_TRUE(dimmed(PREV_PREVIOUS));
            EXPECT_FALSE(dimmed(PREV_NEXT));
            EXPECT_FALSE(dimmed(PREV_GOTO));
            snap(a);
            click_button(PREV_NEXT);
        },
        [&] {
            EXPECT_EQ(preview_page(), 2);
            EXPECT_FALSE(dimmed(PREV_PREVIOUS));
            snap(b);
            click_button(PREV_PREVIOUS);
        },
        [&] {
            EXPECT_EQ(preview_page(), 1);
            snap(c);
            key("n");  // quick keys: Next ...
        },
        [&] { key("N"); },
        [&] {
            EXPECT_EQ(preview_page(), 3);
            EXPECT_TRUE(dimmed(PREV_NEXT)) << "the last page";
            key("p");  // ... and Previous before Print
        },
        [&] {
            EXPECT_EQ(preview_page(), 2);
            key("Escape");
        },
    };
    start_steps();
    EXPECT_EQ(PRPrintPreview(&port, bars, &p), 1);
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(preview_window(), nullptr);
    EXPECT_GT(vxt::compare_images(a, b), 0) << "page 2 looks apart";
    EXPECT_EQ(vxt::compare_images(a, c), 0) << "page 1 again";
    EXPECT_TRUE(printed_files().empty()) << "nothing printed";
    WNFreePage(&p);
}

TEST_F(MwmPrint, PreviewGoToPrintAndQuickKeys) {
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    wind port{};
    static valrec answer;
    prevrun = [](const char *) -> u16 {
        popval = answer;
        return 1;
    };
    auto ask = [&](double n) {
        answer = valrec{};
        answer.type = VT_NUMBER;
        answer.v.num = n;
        click_button(PREV_GOTO);
    };
    steps = {
        [&] { ask(1e12); },  // saturates; the callback shows its last page
        [&] {
            EXPECT_EQ(preview_page(), 3);
            ask(-4);
        },
        [&] {
            EXPECT_EQ(preview_page(), 3) << "below 1 the page stays";
            ask(2.9);
        },
        [&] {
            EXPECT_EQ(preview_page(), 2);
            drawn.clear();
            click_button(PREV_PRINT);
        },
        [&] {
            useqk = 0;
            key("Escape");
        },
        [&] {
            EXPECT_NE(preview_window(), nullptr) << "no keys with quick keys off";
            useqk = 1;
            click_button(PREV_EXIT);
        },
    };
    start_steps();
    EXPECT_EQ(PRPrintPreview(&port, bars, &p), 1);
    EXPECT_EQ(next, steps.size());
    // Print printed the page shown only, without asking.
    auto files = printed_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(pages_in(files[0]), 1);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), 2);
    WNFreePage(&p);
}

TEST_F(MwmPrint, PreviewGoToAsksThroughTheLibrary) {
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    wind port{};
    steps = {
        [&] { click_button(PREV_GOTO); },
        [&] {
            // The library's number question: its field is control 2, OK control 3.
            dlgrec *g = shown();
            ASSERT_NE(g, nullptr);
            retype(2, "3");
        },
        [&] { click_control(3); },
        [&] {
            EXPECT_EQ(shown(), nullptr);
            EXPECT_EQ(preview_page(), 3);
            click_button(PREV_EXIT);
        },
    };
    start_steps();
    EXPECT_EQ(PRPrintPreview(&port, bars, &p), 1);
    EXPECT_EQ(next, steps.size());
    WNFreePage(&p);
}

TEST_F(MwmPrint, PreviewScalesThePaperAndMarksTheMargins) {
    lastpage = 1;
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    p.margins[1] = 0;  // no left margin: no line there
    wind port{};
    // The paper in the window: inside the solid frame columns and rows
    // nearest the middle; the grey margin lines are the stippled columns and
    // rows inside it (black and white alternating along them).
    struct paper {
        int left = -1, top = -1, right = -1, bottom = -1, vlines = 0, hlines = 0;
    };
    auto measure = [](wind *w) {
        shot s = grab(w);
        paper r;
        if (s.px.empty()) return r;
        auto black = [&](int x, int y) { return s.at(x, y) != 0xFFFFFF; };
        int cx = s.w / 2, cy = s.h * 45 / 100;
        auto column = [&](int x, int y0, int y1, int *flips) {
            int n = 0;
            *flips = 0;
            for (int y = y0; y <= y1; y++) {
                n += black(x, y);
                if (y > y0 && black(x, y) != black(x, y - 1)) ++*flips;
            }
            return double(n) / (y1 - y0 + 1);
        };
        auto row = [&](int y, int x0, int x1, int *flips) {
            int n = 0;
            *flips = 0;
            for (int x = x0; x <= x1; x++) {
                n += black(x, y);
                if (x > x0 && black(x, y) != black(x - 1, y)) ++*flips;
            }
            return double(n) / (x1 - x0 + 1);
        };
        int f;
        for (r.left = cx; r.left > 0 && column(r.left, cy - 100, cy + 100, &f) < 0.95;) r.left--;
        for (r.right = cx; r.right + 1 < s.w && column(r.right, cy - 100, cy + 100, &f) < 0.95;) r.right++;
        for (r.top = cy; r.top > 0 && row(r.top, cx - 100, cx + 100, &f) < 0.95;) r.top--;
        for (r.bottom = cy; r.bottom + 1 < s.h && row(r.bottom, cx - 100, cx + 100, &f) < 0.95;) r.bottom++;
        r.left++, r.top++, r.right--, r.bottom--;
        for (int x = r.left; x <= r.right; x++) {
            column(x, r.top, r.bottom, &f);
            r.vlines += f > (r.bottom - r.top) / 4 && (x == r.left || (column(x - 1, r.top, r.bottom, &f), f) <= (r.bottom - r.top) / 4);
        }
        for (int y = r.top; y <= r.bottom; y++) {
            row(y, r.left, r.right, &f);
            r.hlines += f > (r.right - r.left) / 4 && (y == r.top || (row(y - 1, r.left, r.right, &f), f) <= (r.right - r.left) / 4);
        }
        return r;
    };
    paper big, small;
    int ww = 0;
    steps = {
        [&] {
            wind *w = preview_window();
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(dimmed(PREV_PREVIOUS));
            EXPECT_TRUE(dimmed(PREV_NEXT));
            EXPECT_TRUE(dimmed(PREV_GOTO)) << "a one-page document";
            big = measure(w);
            ww = w->port.width;
            // At a quarter of the resolution the page fits at its own size.
            w->port.zdpix = w->port.zdpiy = 25;
            SSetPort(w);
            WNInvalidateRectangle(w->port.portrect);
        },
        [&] {
            wind *w = preview_window();
            small = measure(w);
            // A page that cannot be rendered ends the preview.
            NoImage = 1;
            WNInvalidateRectangle(w->port.portrect);
        },
    };
    start_steps();
    EXPECT_EQ(PRPrintPreview(&port, bars, &p), 1);
    NoImage = 0;
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(preview_window(), nullptr);
    // Letter shrunk to the free height keeps its 8.5 x 11 proportions.
    ASSERT_GT(big.right, big.left);
    double ratio = double(big.bottom - big.top + 1) / (big.right - big.left + 1);
    EXPECT_NEAR(ratio, 11 / 8.5, 0.02);
    // Top, bottom and right margins are marked, the left one is 0.
    EXPECT_EQ(big.vlines, 1);
    EXPECT_EQ(big.hlines, 2);
    // The small page: 8.5 x 11 inches at 25 dpi, centred across.
    EXPECT_NEAR(small.right - small.left + 1, 212, 2);
    EXPECT_NEAR(small.bottom - small.top + 1, 275, 2);
    EXPECT_NEAR((small.left + small.right) / 2, ww / 2, 3);
    WNFreePage(&p);
}

}  // namespace
