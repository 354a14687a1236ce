// Printing from the running program as a user does: a text field drawn
// with the field tool of the tool column and typed into with real keys,
// File > Print... chosen with the pointer, the dialogs confirmed with
// clicks, the shipped printer "file" (its print command keeps the job in
// the home folder). Ghostscript renders the page at 200 dpi; the field's
// text is set like a cell's text in the same font: same stroke width and
// the same gap between its words.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/pstest.h"
#include "sheetwin/print_util.h"
#include "support/program_fixture.h"
#include "support/tools.h"

namespace {

// The fixture's window (100 dpi, default sizes): columns of 104 pixels
// from x 97, rows of 21 or 22 pixels from y 78; the tool column's icons of
// 35 or 36 pixels from y 55 at x 22.
int colx(int c) { return 97 + c * 104; }
int rowy(int r) { return 78 + (r - 1) * 87 / 4; }
int tooly(int t) { return 73 + t * 71 / 2; }

// A grey page image (PGM) rendered by Ghostscript.
struct page {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    bool ink(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && px[size_t(y) * size_t(w) + size_t(x)] < 128; }
};

page render(const std::string &ps, const std::string &pgm) {
    page p;
    pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=pgmraw -r200 -sPAPERSIZE=letter -dFirstPage=1 -dLastPage=1 "
             "-sOutputFile='" + pgm + "' '" + ps + "' 2>/dev/null");
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic;
    auto number = [&in](int &v) {  // skipping comment lines
        while ((in >> std::ws).peek() == '#') in.ignore(1 << 16, '\n');
        in >> v;
    };
    number(p.w);
    number(p.h);
    number(maxval);
    in.get();
    if (magic != "P5" || p.w <= 0 || p.h <= 0) return page{};
    p.px.resize(size_t(p.w) * size_t(p.h));
    in.read(reinterpret_cast<char *>(p.px.data()), std::streamsize(p.px.size()));
    return in ? p : page{};
}

// What a line of text measures on the page: the widest run of blank
// columns between its first and last ink (the gap between two words), and
// the middle length of its horizontal ink runs (the stroke width).
struct measure {
    int gap = 0, stroke = 0;
};

// The text of a span of 12-point text (txtwrite's box runs along the
// baseline): from 10 points above the baseline to 3 below, points turned
// into pixels.
measure measure_span(const page &pg, const prt::span &s) {
    const double k = 200.0 / 72.0;
    const int x1 = int(s.left * k), x2 = int(s.right * k), y1 = int((s.top - 10) * k), y2 = int((s.bottom + 3) * k);
    std::vector<int> cols(size_t(x2 - x1 + 1)), runs;
    for (int y = y1; y <= y2; y++) {
        int run = 0;
        for (int x = x1; x <= x2 + 1; x++) {
            const bool on = x <= x2 && pg.ink(x, y);
            if (on) {
                cols[size_t(x - x1)]++;
                run++;
            } else if (run) {
                // frame lines of the field are not strokes of letters
                if (run < 20) runs.push_back(run);
                run = 0;
            }
        }
    }
    measure m;
    int first = -1, last = -1;
    for (int i = 0; i < int(cols.size()); i++)
        if (cols[size_t(i)]) {
            if (first < 0) first = i;
            last = i;
        }
    for (int i = first, blank = 0; first >= 0 && i <= last; i++) {
        blank = cols[size_t(i)] ? 0 : blank + 1;
        m.gap = std::max(m.gap, blank);
    }
    if (!runs.empty()) {
        std::nth_element(runs.begin(), runs.begin() + long(runs.size() / 2), runs.end());
        m.stroke = runs[runs.size() / 2];
    }
    return m;
}

class MwmPrintPaper : public ProgramWindowTest {
protected:
    // The override-redirect pane of an open menu: its place, or false.
    bool menupane(int *x, int *y, int *w, int *h) {
        Display *dp = XOpenDisplay(d.c_str());
        if (!dp) return false;
        bool found = false;
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(dp, DefaultRootWindow(dp), &root, &parent, &kids, &n);
        for (unsigned i = 0; i < n && !found; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dp, kids[i], &a) && a.override_redirect && a.map_state == IsViewable &&
                a.width > 100 && a.height > 100) {
                *x = a.x, *y = a.y, *w = a.width, *h = a.height;
                found = true;
            }
        }
        if (kids) XFree(kids);
        XCloseDisplay(dp);
        return found;
    }
    // Chooses the item of the File list whose middle lies `up` pixels above
    // the list's bottom, with the pointer.
    void choose_file_item(int up) {
        unsigned long bar = vxt::wait_window(d, "Vorlex", 10);
        ASSERT_NE(bar, 0u);
        ASSERT_TRUE(vxt::click(d, bar, 25, 18));
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(waitfor([&] { return menupane(&x, &y, &w, &h); })) << "no File list";
        vxt::pause_ms(200);
        Display *dp = XOpenDisplay(d.c_str());
        ASSERT_TRUE(dp);
        XWarpPointer(dp, None, DefaultRootWindow(dp), 0, 0, 0, 0, x + 50, y + h - up);
        XCloseDisplay(dp);
        vxt::pause_ms(100);
        ASSERT_EQ(vxt::run({"xdotool", "click", "1"}, {{"DISPLAY", d}}).status, 0);
        ASSERT_TRUE(waitfor([&] { return !menupane(&x, &y, &w, &h); })) << "the File list stays open";
    }
    // Clicks at (x, y) of the window named name once it shows.
    void click_in(const std::string &name, int x, int y) {
        unsigned long w = vxt::wait_window(d, name, 20);
        ASSERT_NE(w, 0u) << name << "\n" << trace();
        vxt::pause_ms(200);
        ASSERT_TRUE(vxt::click(d, w, x, y));
    }
};

}  // namespace

TEST_F(MwmPrintPaper, ATypedFieldPrintsLikeACellText) {
    ASSERT_TRUE(vxt::have_ghostscript());
    p.wm = true;
    ASSERT_NO_FATAL_FAILURE(start_on("notes.txt", "\nQuarterly notes\n"));
    ASSERT_TRUE(vxt::move(d, win, colx(4), rowy(20)));
    vxt::pause_ms(200);
    ASSERT_TRUE(command("window hide headings")) << trace();
    ASSERT_TRUE(command("window hide grid")) << trace();

    // The field tool, a field dragged over B8..D9, the text typed into it.
    ASSERT_TRUE(vxt::click(d, win, 22, tooly(3)));
    vxt::pause_ms(100);
    ASSERT_TRUE(vxt::move(d, win, colx(1) + 10, rowy(8) + 2));
    ASSERT_TRUE(vxt::press(d, win, colx(1) + 10, rowy(8) + 2));
    ASSERT_TRUE(vxt::move(d, win, colx(2), rowy(9)));
    ASSERT_TRUE(vxt::move(d, win, colx(3) + 90, rowy(9) + 15));
    ASSERT_TRUE(vxt::release(d));
    ASSERT_TRUE(waitfor([&] {
        for (const std::string &l : p.trace_lines())
            if (l.rfind("command\tselect nothing control add field at", 0) == 0) return true;
        return false;
    })) << trace();
    vxt::pause_ms(200);
    ASSERT_TRUE(vxt::type(d, "Quarterly notes!My "));
    vxt::pause_ms(200);

    // File > Print... with the pointer at the page set-up's 72 dots per
    // inch, then again at 200 set in the page set-up: the printer "file"
    // is the first of the print dialog. At 72 dots a word of the field
    // stands at a whole point (about 3 pixels of the rendering), at 200 at
    // a whole pixel.
    struct run {
        const char *dpi, *font;  // the dots typed into the set-up, the 12-point font's selection
        int slack;
    };
    for (const run &r : {run{"", "/Helvetica-Vorlex 12.000 SF", 3}, run{"200", "/Helvetica-Vorlex 33.333 SF", 1}}) {
        SCOPED_TRACE(r.dpi);
        const std::vector<std::string> before = prt::jobs(p.home);
        if (*r.dpi) {
            ASSERT_NO_FATAL_FAILURE(choose_file_item(96));  // Page Setup...
            ASSERT_NO_FATAL_FAILURE(click_in("Page Set-up", 445, 198));
            ASSERT_TRUE(vxt::key(d, "End"));
            for (int i = 0; i < 4; i++) ASSERT_TRUE(vxt::key(d, "BackSpace"));
            ASSERT_TRUE(vxt::type(d, r.dpi));
            ASSERT_NO_FATAL_FAILURE(click_in("Page Set-up", 312, 334));
            vxt::pause_ms(300);
            ASSERT_NO_FATAL_FAILURE(choose_file_item(44));  // Print...
        } else {
            ASSERT_NO_FATAL_FAILURE(choose_file_item(44));
            ASSERT_NO_FATAL_FAILURE(click_in("Page Set-up", 312, 334));
        }
        ASSERT_NO_FATAL_FAILURE(click_in("Print", 276, 259));
        std::string job;
        ASSERT_TRUE(waitfor([&] { return !(job = prt::newjob(p.home, before)).empty(); }))
            << "no print file in the home folder\n" << trace() << p.stderr_text();
        // Named after the sheet, numbered once the name is taken, and a
        // notice says where it went; Return closes it.
        const std::string name = *r.dpi ? "notes-1.ps" : "notes.ps";
        EXPECT_EQ(job, p.home + "/" + name);
        const unsigned long bar = vxt::wait_window(d, "Vorlex", 10);
        const unsigned long box = vxt::wait_newest(d, {bar, win}, 20);
        ASSERT_NE(box, 0u) << "no notice\n" << trace();
        EXPECT_TRUE(vxt::comes_to_show(d, box, "/" + name, vxt::box_font)) << "the notice does not name " << name;
        ASSERT_TRUE(vxt::move(d, box, 30, 30));
        vxt::pause_ms(200);
        ASSERT_TRUE(vxt::key(d, "Return"));
        ASSERT_TRUE(waitfor([&] { return !vxt::viewable(d, box); })) << "the notice stays";

        // The cell's line of text and the field's, top down: the spans of a
        // line (the field's words may be spans of their own) joined.
        std::vector<prt::span> texts;
        for (const prt::span &s : prt::spans(job)) {
            if (!texts.empty() && std::abs(texts.back().top - s.top) <= 2) {
                prt::span &l = texts.back();
                l.text += s.text;
                l.left = std::min(l.left, s.left);
                l.right = std::max(l.right, s.right);
                l.bottom = std::max(l.bottom, s.bottom);
            } else {
                texts.push_back(s);
            }
        }
        texts.erase(std::remove_if(texts.begin(), texts.end(),
                                   [](const prt::span &s) { return s.text.find("Quarterly") == std::string::npos; }),
                    texts.end());
        ASSERT_EQ(texts.size(), 2u) << pst::slurp(job);
        EXPECT_NE(pst::slurp(job).find(r.font), std::string::npos) << "not printed at the dots set up";
        const page pg = render(job, p.scratch + "/page.pgm");
        ASSERT_GT(pg.w, 0);
        const measure cell = measure_span(pg, texts[0]), field = measure_span(pg, texts[1]);
        SCOPED_TRACE("cell gap " + std::to_string(cell.gap) + " stroke " + std::to_string(cell.stroke) +
                     ", field gap " + std::to_string(field.gap) + " stroke " + std::to_string(field.stroke));
        EXPECT_GT(cell.gap, 4);
        EXPECT_GT(cell.stroke, 0);
        EXPECT_LE(std::abs(field.gap - cell.gap), r.slack) << "the words of the field stand apart otherwise";
        EXPECT_LE(std::abs(field.stroke - cell.stroke), 1) << "the field prints in another weight";
    }
}
