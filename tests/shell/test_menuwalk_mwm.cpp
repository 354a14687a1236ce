// The standard menus chosen with the pointer in the running program under
// the window manager: one item of every menu of the bar, found on the
// screen (the titles in the menu bar's strip, the items in the posted
// menu), its questions answered with the keyboard, and what it did read
// off the screen: cells, the grid, a chart, window titles.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/menu_harness.h"
#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

using namespace vxmenu;

class MwmMenuWalk : public MenuProgramTest {};

// A1 "Hello", B1 10; A2..A4 3, 1, 2; B2..B4 4, 5, 6.
const char *const SHEET = "Hello\t10\n3\t4\n1\t5\n2\t6\n";

TEST_F(MwmMenuWalk, OneItemOfEveryMenuChosenWithThePointer) {
    ASSERT_EQ(bar.titles, (std::vector<std::string>{"File", "Edit", "Format", "Sheet", "View", "Chart", "Window",
                                                    "Script", "Help"}));
    ASSERT_NO_FATAL_FAILURE(startwith("walk.txt", SHEET));

    // Edit > Go To Names > Pair selects the cells the name stands for:
    // they take the selection's colour, the cells beside them do not.
    command("name define \"B2..B3\", \"Pair\"");
    const box b3left{cell(1, 2).x1, cell(1, 2).y1, cell(1, 2).x1 + 30, cell(1, 2).y2};
    const box d3left{cell(3, 2).x1, cell(3, 2).y1, cell(3, 2).x1 + 30, cell(3, 2).y2};
    ASSERT_TRUE(waitfor([&] { return ink(b3left) == 0 && ink(d3left) == 0; }));
    choose({"Edit", "Go To Names", "Pair"});
    EXPECT_TRUE(waitfor([&] { return ink(b3left) > 0; })) << "B3 is selected\n" << trace();
    EXPECT_EQ(ink(d3left), 0);

    // Format > Number > Currency: B1's 10 shows as "$10.00", the dollar
    // sign before the digits that stay at the right.
    click(win, (cell(1, 0).x1 + cell(1, 0).x2) / 2, (cell(1, 0).y1 + cell(1, 0).y2) / 2);
    ASSERT_TRUE(waitfor([&] { return inkspan(cell(1, 0)).first >= 0; }));
    const auto plain = inkspan(cell(1, 0));
    choose({"Format", "Number", "Currency"});
    EXPECT_TRUE(waitfor([&] {
        auto s = inkspan(cell(1, 0));
        return s.first >= 0 && s.first < plain.first - 3 && std::abs(s.second - plain.second) <= 1;
    })) << trace();

    // Sheet > Sort: A2..A4 (3, 1, 2) become 1, 2, 3, each cell showing
    // what the cell that held the number showed (both unselected).
    const std::string three = dir + "/a2.png", one = dir + "/a3.png", two = dir + "/a4.png";
    auto grabcell = [&](int c, int r, const std::string &f) {
        int ox = 0, oy = 0;
        EXPECT_TRUE(vxt::window_origin(d, win, &ox, &oy));
        // Inside the cursor's frame.
        const box b{cell(c, r).x1 + 4, cell(c, r).y1 + 2, cell(c, r).x2 - 4, cell(c, r).y2 - 2};
        EXPECT_TRUE(vxt::screenshot(d, ox + b.x1, oy + b.y1, b.x2 - b.x1 + 1, b.y2 - b.y1 + 1, f));
    };
    click(win, 700, 600);
    vxt::pause_ms(300);
    grabcell(0, 1, three);
    grabcell(0, 2, one);
    grabcell(0, 3, two);
    command("select blocks A2..A4");
    choose({"Sheet", "Sort"});
    ASSERT_TRUE(waitfor([&] { return p.wait_trace("command\tsort", 0); })) << trace();
    auto cellis = [&](int c, int r, const std::string &f) {
        return waitfor([&] {
            const std::string now = dir + "/now" + std::to_string(shots++) + ".png";
            grabcell(c, r, now);
            return vxt::compare_images(now, f) == 0;
        });
    };
    click(win, 700, 600);
    EXPECT_TRUE(cellis(0, 1, one)) << trace();
    EXPECT_TRUE(cellis(0, 2, two));
    EXPECT_TRUE(cellis(0, 3, three));

    // View > Grid (ticked) hides the grid: empty cells show no lines.
    const box empty{cell(5, 10).x1 - 10, cell(5, 10).y1 - 10, cell(7, 14).x2, cell(7, 14).y2};
    ASSERT_GT(ink(empty), 0);
    choose({"View", "Grid"});
    EXPECT_TRUE(waitfor([&] { return ink(empty) == 0; })) << trace();

    // Chart > Type > Bar turns a line chart back into the bar chart it was
    // made as.
    command("object add chart E4..H12, A2..B4");
    const box area{cell(4, 3).x1 - 8, cell(4, 3).y1 - 8, cell(7, 11).x2 + 8, cell(7, 11).y2 + 8};
    ASSERT_TRUE(waitfor([&] { return ink(area) > 2000; })) << trace();
    vxt::pause_ms(300);
    int ox = 0, oy = 0;
    ASSERT_TRUE(vxt::window_origin(d, win, &ox, &oy));
    auto grabarea = [&](const std::string &f) {
        return vxt::screenshot(d, ox + area.x1, oy + area.y1, area.x2 - area.x1 + 1, area.y2 - area.y1 + 1, f);
    };
    const std::string bars = dir + "/bars.png", lines = dir + "/lines.png";
    ASSERT_TRUE(grabarea(bars));
    command("chart type 1", false);  // the new chart is selected
    ASSERT_TRUE(waitfor([&] { return grabarea(lines) && vxt::compare_images(lines, bars) > 0; })) << trace();
    choose({"Chart", "Type", "Bar"});
    EXPECT_TRUE(waitfor([&] {
        const std::string now = dir + "/now" + std::to_string(shots++) + ".png";
        return grabarea(now) && vxt::compare_images(now, bars) == 0;
    })) << trace();

    // File > Save As... asks for the file: the name typed over the one
    // offered saves there and becomes the window's title.
    click(win, 700, 600);
    choose({"File", "Save As..."});
    unsigned long dialog = 0, field = 0;
    ASSERT_TRUE(waitfor([&] { return (dialog = window_named("Save Worksheet")) && (field = lowestfield(dialog)); }))
        << trace();
    vxt::pause_ms(300);
    click(field, 20, 10);
    vxt::key(d, "ctrl+slash");  // the whole selection line
    vxt::type(d, dir + "/walked.wkv");
    vxt::key(d, "Return");
    EXPECT_TRUE(named("walked.wkv")) << trace();
    struct stat st{};
    EXPECT_EQ(stat((dir + "/walked.wkv").c_str(), &st), 0);

    // Window > New Window opens a second window of the sheet.
    choose({"Window", "New Window"});
    EXPECT_TRUE(named("walked.wkv:2")) << trace();

    // Script > Loaded Scripts > mylib opens the loaded library's script
    // in a window of its own.
    std::ofstream(p.launch + "/mylib") << "define libx\r";
    command("script library \"mylib\"");
    choose({"Script", "Loaded Scripts", "mylib"});
    EXPECT_TRUE(named("mylib")) << trace();

    // Help > Keys opens the manual at the keys.
    const std::set<std::string> shown = names();
    choose({"Help", "Keys"});
    EXPECT_TRUE(waitfor([&] { return names().size() > shown.size(); })) << trace();
}

// The files in a folder.
std::set<std::string> listing(const std::string &folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
    return out;
}

// Format > Size > 14 chosen with the pointer draws the cell's text as
// large as the typed set command draws it; File > New chosen three times
// opens three new sheets and writes nothing into the start folder.
TEST_F(MwmMenuWalk, SizeAndNewChosenWithThePointer) {
    ASSERT_NO_FATAL_FAILURE(startwith("sizes.txt", "Hello\n\n\n\nHello\n"));

    // A5 at 14 points by the typed command: the width its text takes.
    command("select blocks A5");
    command("set font size 14", false);
    const box a1 = cell(0, 0), a5 = cell(0, 4);
    auto width = [&](box b) {
        auto s = inkspan(b);
        return s.first < 0 ? 0 : s.second - s.first + 1;
    };
    click(win, 700, 600);
    ASSERT_TRUE(waitfor([&] { return width(a5) > 0 && width(a1) > 0 && width(a5) > width(a1) + 3; }))
        << width(a1) << " " << width(a5) << "\n" << trace();
    click(win, (a1.x1 + a1.x2) / 2, (a1.y1 + a1.y2) / 2);
    vxt::pause_ms(200);
    choose({"Format", "Size", "14"});
    EXPECT_TRUE(p.wait_trace("command\tset font size 14", 0)) << trace();
    click(win, 700, 600);
    EXPECT_TRUE(waitfor([&] { return std::abs(width(a1) - width(a5)) <= 1; }))
        << width(a1) << " " << width(a5) << "\n" << trace();

    // File > New, three times.
    const std::set<std::string> before = listing(p.launch);
    for (int i = 0; i < 3; i++) {
        choose({"File", "New"});
        EXPECT_TRUE(named(i == 0 ? "Worksheet" : "Worksheet " + std::to_string(i + 1))) << i << "\n" << trace();
    }
    const std::set<std::string> shown = names();
    for (const char *n : {"sizes.txt", "Worksheet", "Worksheet 2", "Worksheet 3"})
        EXPECT_TRUE(shown.count(n)) << n << " is no window";
    EXPECT_EQ(listing(p.launch), before) << "the start folder changed";
}

// The longest run of inked pixels along one row of the box of a window.
int longestrun(Display *x, unsigned long w, int x1, int y1, int x2, int y2) {
    XSync(x, False);
    XImage *im = XGetImage(x, Window(w), x1, y1, unsigned(x2 - x1 + 1), unsigned(y2 - y1 + 1), AllPlanes, ZPixmap);
    if (!im) return 0;
    int best = 0;
    for (int yy = 0; yy < im->height; yy++)
        for (int xx = 0, run = 0; xx < im->width; xx++) {
            const unsigned long c = XGetPixel(im, xx, yy) & 0xFFFFFF;
            run = ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 200 ? run + 1 : 0;
            best = std::max(best, run);
        }
    XDestroyImage(im);
    return best;
}

// The Window menu underlines the title of a sheet with unsaved changes:
// a line under its text as long as a word, which no item text has.
TEST_F(MwmMenuWalk, TheWindowMenuUnderlinesAChangedSheet) {
    ASSERT_NO_FATAL_FAILURE(startwith("under.txt", "1\n"));
    command("put 5, B2");
    std::set<unsigned long> before;
    ASSERT_NO_FATAL_FAILURE(post("Window", &before));
    unsigned long pane = 0;
    std::vector<std::pair<int, int>> lines;
    const size_t items = bar.items["Window"].size() + 1;  // and the sheet's window
    ASSERT_TRUE(waitfor([&] {
        for (unsigned long w : panes())
            if (!before.count(w)) pane = w;
        return pane && (lines = textlines(pane, true, 4)).size() >= items;
    })) << lines.size() << " lines\n" << trace();
    XWindowAttributes a{};
    XGetWindowAttributes(x, Window(pane), &a);
    auto run = [&](const std::pair<int, int> &l) { return longestrun(x, pane, 30, l.first, a.width - 30, l.second); };
    EXPECT_GT(run(lines.back()), 25) << "under.txt is underlined";
    for (size_t i = 0; i + 1 < items; i++) EXPECT_LT(run(lines[i]), 20) << bar.items["Window"][i];
    vxt::key(d, "Escape");
}

// File > Print... on a sheet never set up for the page asks for the page
// set-up first, then shows the Print dialog with both printers of the
// shipped descriptions; the printer "file" keeps the job as a PostScript
// file in the home folder. A second File > Print... goes straight to the
// Print dialog.
TEST_F(MwmMenuWalk, FilePrintOffersBothPrintersAndAsksThePageOnce) {
    std::ofstream(dir + "/print.txt") << SHEET;
    p.wm = true;
    p.args = {dir + "/print.txt"};
    ASSERT_TRUE(p.start());
    win = vxt::wait_window(d, "print.txt", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    strip = vxt::wait_window(d, "Vorlex", 30);
    ASSERT_NE(strip, 0u);
    ASSERT_TRUE(p.wait_trace("command\topen \"" + dir + "/print.txt\"")) << trace();
    vxt::pause_ms(300);
    auto kept = [&] {
        std::vector<std::string> out;
        DIR *h = opendir(p.home.c_str());
        for (dirent *e; h && (e = readdir(h));)
            if (std::string(e->d_name).size() > 3 && std::string(e->d_name).rfind(".ps") == std::string(e->d_name).size() - 3)
                out.push_back(p.home + "/" + e->d_name);
        if (h) closedir(h);
        return out;
    };
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round ? "the second print" : "the first print");
        click(win, 700, 600);
        choose({"File", "Print..."});
        if (round == 0) {
            unsigned long setup = 0;
            ASSERT_TRUE(waitfor([&] { return (setup = window_named("Page Set-up")) != 0; })) << trace();
            vxt::pause_ms(300);
            vxt::key(d, "Return");
        }
        unsigned long dialog = 0;
        ASSERT_TRUE(waitfor([&] { return (dialog = window_named("Print")) != 0; })) << trace();
        EXPECT_EQ(window_named("Page Set-up"), 0u);
        // The file printer stands first, chosen (in the selection's colours);
        // the print system's printer below it; Return prints to the file.
        EXPECT_TRUE(vxt::comes_to_show(d, dialog, "Printer:", vxt::message_font));
        EXPECT_TRUE(vxt::comes_to_show(d, dialog, "lp", vxt::message_font)) << "the print system's printer is offered";
        vxt::key(d, "Return");
        EXPECT_TRUE(waitfor([&] { return kept().size() == size_t(round + 1); })) << trace() << p.stderr_text();
        // A notice says where the pages went; Return closes it.
        const unsigned long box = vxt::wait_newest(d, {strip, win}, 20);
        ASSERT_NE(box, 0u) << "no notice\n" << trace();
        EXPECT_TRUE(vxt::comes_to_show(d, box, "print file", vxt::box_font));
        vxt::pause_ms(300);
        vxt::key(d, "Return");
        ASSERT_TRUE(waitfor([&] { return !vxt::viewable(d, box); })) << "the notice stays";
    }
    std::vector<std::string> files = kept();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string &f : files) {
        vxt::runresult r = vxt::run({"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-q", "-sDEVICE=txtwrite", "-sOutputFile=-", f});
        EXPECT_NE(r.out.find("Hello"), std::string::npos) << f << ": " << r.out;
    }
}

}  // namespace

// ---- The keyboard after a choice made with the pointer -------------------------------

// Text of cells and fields with the default resources.
const char *const TEXT_FONT = "-*-helvetica-medium-r-normal--*-120-100-100-*-*-*-*";

class MwmKeysAfterChoice : public MwmMenuWalk {
protected:
    int entries = 0;

    void SetUp() override {
        MwmMenuWalk::SetUp();
        if (HasFatalFailure()) return;
        p.wm = true;
        start_on("keys.txt", SHEET);
        if (HasFatalFailure()) return;
        strip = vxt::wait_window(d, "Vorlex", 30);
        ASSERT_NE(strip, 0u);
        vxt::pause_ms(300);
        click(win, 700, 600);
        vxt::pause_ms(200);
    }
    // The window that has the keyboard is w or one inside it.
    bool has_keyboard(unsigned long w) {
        Window f = 0;
        int revert = 0;
        XGetInputFocus(x, &f, &revert);
        for (Window at = f; at && at != PointerRoot;) {
            if (at == Window(w)) return true;
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x, at, &root, &parent, &kids, &n)) return false;
            if (kids) XFree(kids);
            if (parent == root) return false;
            at = parent;
        }
        return false;
    }
    // A number typed with Return reaches the current cell of the sheet.
    void typing_enters(const std::string &after) {
        SCOPED_TRACE(after);
        const std::string n = std::to_string(4200 + entries++);
        EXPECT_TRUE(waitfor([&] { return has_keyboard(win); })) << "the sheet does not have the keyboard";
        vxt::type(d, n);
        vxt::key(d, "Return");
        EXPECT_TRUE(waitfor([&] {
            for (auto &l : p.trace_lines())
                if (l.rfind("command\tput " + n + ", ", 0) == 0) return true;
            return false;
        })) << "typing went nowhere\n" << trace();
    }
    // Waits for the program's newest window (a dialog or a box) that is
    // none of the known ones.
    unsigned long newest() { return vxt::wait_newest(d, {win, strip}, 10); }
    // Waits until the window is gone.
    bool gone(unsigned long w) {
        return waitfor([&] { return !vxt::viewable(d, w); });
    }
};

// One item of each menu of the bar (the Help item opens a help window,
// which then has the keyboard).
TEST_F(MwmKeysAfterChoice, TypingReachesTheSheetAfterAnItemOfEachMenu) {
    command("object add chart E4..H12, A2..B4");  // selected: the Chart items act on it
    const std::vector<std::vector<std::string>> items = {
        {"Chart", "Type", "Line"}, {"Edit", "Clear"},  {"Format", "Style", "Bold"}, {"Format", "Align", "Centre"},
        {"Sheet", "Recalculate"},  {"View", "Grid"},   {"View", "100%"},            {"Window", "Arrange"},
        {"Script", "Sound"},
    };
    for (auto &path : items) {
        choose(path);
        vxt::pause_ms(300);
        typing_enters(path.front() + " > " + path.back());
    }
    // Control+Z right after a choice undoes the choice.
    choose({"Edit", "Clear"});
    vxt::pause_ms(300);
    vxt::key(d, "ctrl+z");
    EXPECT_TRUE(waitfor([&] { return trace().find("command\tundo") != std::string::npos; })) << trace();
    const std::set<std::string> shown = names();
    choose({"Help", "Keys"});
    unsigned long help = 0;
    ASSERT_TRUE(waitfor([&] {
        for (auto &n : names())
            if (!shown.count(n) && (help = window_named(n))) return true;
        return false;
    })) << trace();
    EXPECT_TRUE(waitfor([&] { return has_keyboard(help); })) << "the help window does not have the keyboard";
}

// Escape in each file dialog opened from the menu, and each kind of box
// answered from the keyboard: the keys go back to the sheet.
TEST_F(MwmKeysAfterChoice, TypingReachesTheSheetAfterADialogOrABox) {
    for (const char *item : {"Open...", "Import...", "Save As..."}) {
        choose({"File", item});
        const unsigned long dlg = newest();
        ASSERT_NE(dlg, 0u) << item << "\n" << trace();
        vxt::pause_ms(300);
        vxt::key(d, "Escape");
        EXPECT_TRUE(gone(dlg)) << item;
        typing_enters(std::string("Escape in ") + item);
    }
    // A dialog of the scripts and a question (the sheet has changes:
    // Cancel).
    for (auto path : std::vector<std::vector<std::string>>{{"Sheet", "Define Name..."}, {"File", "Close"}}) {
        choose(path);
        const unsigned long box = newest();
        ASSERT_NE(box, 0u) << path.back() << "\n" << trace();
        vxt::pause_ms(300);
        vxt::key(d, "Escape");
        EXPECT_TRUE(gone(box)) << path.back();
        typing_enters("the box of " + path.back());
    }
    // The box of an error, after a choice.
    choose({"View", "Grid"});
    vxt::type(d, "=1+");
    vxt::key(d, "Return");
    const unsigned long error = newest();
    ASSERT_NE(error, 0u) << trace();
    vxt::pause_ms(300);
    vxt::key(d, "Return");
    EXPECT_TRUE(gone(error));
    vxt::key(d, "Escape");  // the refused formula
    typing_enters("the error box");
}

// End and Home in a text field of the sheet move its caret: what is typed
// after them lands at the text's end and start, and the sheet stays.
TEST_F(MwmKeysAfterChoice, EndAndHomeMoveInATextField) {
    command("control add field at B6..D8");
    vxt::type(d, "Quarterly notes");
    vxt::key(d, "Left Left Left");
    vxt::key(d, "End");
    vxt::type(d, "!");
    vxt::key(d, "Home");
    vxt::type(d, "My ");
    EXPECT_TRUE(vxt::comes_to_show(d, win, "My Quarterly notes!", TEXT_FONT)) << trace();
    EXPECT_TRUE(vxt::shows_text(d, win, "Hello", TEXT_FONT)) << "the sheet scrolled";
    // In a dialog's field.
    click(win, 700, 600);
    choose({"Edit", "Find..."});
    const unsigned long dlg = newest();
    ASSERT_NE(dlg, 0u) << trace();
    vxt::pause_ms(300);
    vxt::type(d, "rter");
    vxt::key(d, "Home");
    vxt::type(d, "Qua");
    vxt::key(d, "End");
    vxt::type(d, "ly");
    EXPECT_TRUE(vxt::comes_to_show(d, dlg, "Quarterly")) << trace();
    vxt::key(d, "Escape");
}

// Hiding the text fields takes the keyboard from the one that had it: the
// keys go to the sheet once the window has the focus again.
TEST_F(MwmKeysAfterChoice, KeysGoToTheSheetOnceTheFieldsAreHidden) {
    command("control add field at B6..D8");
    vxt::type(d, "notes");
    choose({"View", "Text Fields"});
    vxt::pause_ms(300);
    click(win, 300, -10);  // the window's title bar
    typing_enters("the fields hidden");
}

// ---- The edit bar after commands --------------------------------------------------------

// The edit bar's text line (default sizes).
constexpr box FIELD{222, 6, 700, 24};

class MwmEditBarAfter : public MwmKeysAfterChoice {
protected:
    std::map<std::string, std::string> looks;  // the field's image for a cell's contents

    // The field of window w as a PNG file.
    std::string field(unsigned long w) {
        int ox = 0, oy = 0;
        EXPECT_TRUE(vxt::window_origin(d, w, &ox, &oy));
        const std::string f = dir + "/field" + std::to_string(shots++) + ".png";
        EXPECT_TRUE(vxt::screenshot(d, ox + FIELD.x1, oy + FIELD.y1, FIELD.x2 - FIELD.x1 + 1, FIELD.y2 - FIELD.y1 + 1, f));
        return f;
    }
    // The field as it shows each of the texts: put into cells of a far
    // column and loaded by selecting them.
    void learn(const std::vector<std::string> &texts) {
        int row = 40;
        for (const std::string &t : texts) {
            if (looks.count(t)) continue;
            const std::string at = "Z" + std::to_string(row++);
            const bool number = !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
            if (!t.empty()) command("put " + (number ? t : "\"" + t + "\"") + ", " + at);
            command("select blocks " + at);
            looks[t] = field(win);
        }
        command("select blocks A1");
    }
    // Waits until the field of window w shows the text.
    bool shows(unsigned long w, const std::string &text) {
        return waitfor([&] { return vxt::compare_images(field(w), looks[text]) == 0; }, 30);
    }
};

// After each command that changes the current cell or moves it, the field
// shows the cell's contents.
TEST_F(MwmEditBarAfter, TheFieldShowsTheCurrentCellAfterEachCommand) {
    std::ofstream(dir + "/other.txt") << "=2+3\tx\n";
    struct step {
        const char *what;
        std::function<void()> run;
        std::string text;  // the current cell's contents afterwards
    };
    const std::vector<step> steps = {
        {"sort",
         [&] {
             command("put \"=B2+1\", A5");
             command("select blocks A2..A5");
             choose({"Sheet", "Sort"});
         },
         "1"},
        {"paste",
         [&] {
             command("put \"=B1*3\", C3");
             command("select blocks C3");
             vxt::key(d, "ctrl+c");
             vxt::pause_ms(300);
             command("select blocks D6");
             vxt::key(d, "ctrl+v");
         },
         "=C4*3"},
        {"paste from another program",
         [&] {
             vxt::run({"sh", "-c", "printf '=1+41' | xclip -selection clipboard -i"}, {{"DISPLAY", d}}, 10);
             vxt::pause_ms(300);
             command("select blocks E7");
             vxt::key(d, "ctrl+v");
         },
         "=1+41"},
        {"fill down",
         [&] {
             command("select blocks C2..C3");
             choose({"Edit", "Fill Down"});
         },
         ""},
        {"clear",
         [&] {
             command("select blocks D6");
             choose({"Edit", "Clear"});
         },
         ""},
        {"undo", [&] { vxt::key(d, "ctrl+z"); }, "=C4*3"},
        {"redo", [&] { choose({"Edit", "Undo"}); }, ""},
        {"a command line", [&] { command("put \"=A1&A1\", D6", false); }, "=A1&A1"},
        // Freezing at C3 moves the cursor to D4, the first cell below and
        // right of the titles.
        {"titles shown and hidden",
         [&] {
             command("select blocks C3");
             choose({"View", "Freeze Titles"});
             vxt::pause_ms(300);
             choose({"View", "Titles"});
         },
         ""},
        // A text file is read in at the cursor.
        {"import", [&] { command("import \"" + dir + "/other.txt\"", false); }, "=2+3"},
    };
    std::vector<std::string> texts;
    for (const step &s : steps) texts.push_back(s.text);
    learn(texts);
    for (const step &s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        ASSERT_TRUE(waitfor([&] { return panes().empty(); }));
        EXPECT_TRUE(shows(win, s.text)) << "the field does not show \"" << s.text << "\"\n" << trace();
    }
}

// The zooms, Freeze Titles at C3 and Titles chosen with the pointer, then a
// click on a formula and a number typed with keypad Enter: the field shows
// the formula after the click and the number alone replaces it.
TEST_F(MwmEditBarAfter, ANumberTypedAfterTheTitlesAreHiddenReplacesTheFormula) {
    command("put \"=B1*2\", C5");
    learn({"", "=B1*2"});
    command("select blocks C3");
    for (const char *item : {"200%", "50%", "100%", "Freeze Titles", "Titles"}) {
        choose({"View", item});
        vxt::pause_ms(300);
    }
    ASSERT_TRUE(waitfor([&] { return panes().empty(); }));
    // The cursor is on D4 (empty); the titles at C3, hidden, scroll into
    // view: C3 is the top left cell.
    EXPECT_TRUE(shows(win, "")) << "the field shows a stale text\n" << trace();
    const box c5 = cell(0, 2);
    click(win, (c5.x1 + c5.x2) / 2, (c5.y1 + c5.y2) / 2);
    EXPECT_TRUE(shows(win, "=B1*2")) << "the field does not show C5's formula\n" << trace();
    vxt::type(d, "777");
    vxt::key(d, "KP_Enter");
    EXPECT_TRUE(p.wait_trace("command\tput 777, C5")) << trace();
}
