// The dialog library in the running program, driven by real X events: the
// Find key asks for the text and moves the cursor to the next cell that
// holds it; cancelled, it moves nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ct_shot.h"
#include "support/xharness.h"

namespace {

TEST(WinDialogLibrary, FindKeyAsksThenMovesTheCursor) {
    // A sheet holding "Pineapple" in A3, made by the converter.
    char dir[] = "/tmp/vxdgwinXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string book = std::string(dir) + "/book.vxs", input = std::string(dir) + "/in.txt";
    std::ofstream(input) << "A3\tPineapple\n";
    const char *home = getenv("VORLEX");
    ASSERT_NE(home, nullptr);
    vxt::runresult made = vxt::run({std::string(home) + "/vxcalc", "--quiet", "--save", "native", book, input});
    ASSERT_EQ(made.status, 0) << made.err;

    vxt::program p;
    p.args = {book};
    ASSERT_TRUE(p.start());
    const std::string d = vxt::fixture_display();
    auto trace = [&] {
        std::string t;
        for (auto &l : p.trace_lines()) t += l + "\n";
        return t;
    };
    unsigned long w = vxt::wait_window(d, "book.vxs", 30);
    ASSERT_NE(w, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::move(d, w, 300, 300));
    vxt::pause_ms(300);
    // An entry goes to the cursor's cell and is recorded with its reference.
    auto enter = [&](const std::string &text, const std::string &cell) {
        vxt::type(d, text);
        vxt::key(d, "Return");
        return p.wait_trace("command\tput \"" + text + "\", " + cell, 20);
    };
    auto top = [&] {
        for (int i = 0; i < 4; i++) vxt::key(d, "Up");
    };

    // The Find key's dialog, "apple" typed, ended by the key; the pointer
    // back over the sheet.
    auto find = [&](const char *end) {
        if (!vxt::key(d, "Find")) return false;
        unsigned long dlg = vxt::wait_window(d, "Find", 20);
        if (!dlg || !vxt::move(d, dlg, 100, 20)) return false;
        vxt::pause_ms(300);
        bool ok = vxt::type(d, "apple") && vxt::key(d, end);
        vxt::pause_ms(300);
        ok = vxt::move(d, w, 300, 300) && ok;
        vxt::pause_ms(200);
        return ok;
    };

    // Found: the cursor goes to A3, where the next entry lands.
    ASSERT_TRUE(find("Return")) << p.stderr_text() << trace();
    EXPECT_TRUE(enter("x", "A3")) << trace();
    top();
    vxt::key(d, "Down");
    vxt::key(d, "Down");
    ASSERT_TRUE(enter("Pineapple", "A3")) << trace();  // back, for the next search
    top();

    // Cancelled: the cursor stays at A1.
    ASSERT_TRUE(find("Escape")) << trace();
    EXPECT_TRUE(enter("y", "A1")) << trace();

    // Quit without the save question (the edit bar's text as a command).
    ASSERT_TRUE(vxt::type(d, "quit now"));
    ASSERT_TRUE(vxt::key(d, "ctrl+Return"));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
    std::string rm = std::string("rm -rf '") + dir + "'";
    if (system(rm.c_str())) {}
}

}  // namespace

namespace {

using ctshot::area;
using ctshot::grab;
using ctshot::shot;

// A text of a dialog and where it shows: the box inside its control's
// frame (pixels of the dialog window at 100 dpi), which must hold it whole.
struct textat {
    const char *text;
    area at;
};

struct dgcase {
    const char *line;      // the command line that asks
    const char *title;     // the dialog's title
    int minw, minh;        // at least this size
    bool value;            // the answer field shows the current value
    const char *through;   // a dialog shown first and accepted by Return
    std::vector<textat> texts;
    std::vector<textat> after = {};  // the texts after the clicks
};

// Waits up to five seconds until the test holds.
bool until(const std::function<bool()> &test) {
    for (int i = 0; i < 50; i++) {
        if (test()) return true;
        vxt::pause_ms(100);
    }
    return test();
}

// Every dialog of the dialog library and the help viewer's Topics and
// Index dialogs, opened in the running program under the window manager:
// titled, of a usable size, showing their current values and their texts
// whole, and closed by Escape; the print dialogs' controls and the help
// lists answer clicks.
TEST(MwmDialogLibrary, EveryDialogIsTitledSizedAndClosesWithEscape) {
    vxt::program p;
    p.wm = true;
    ASSERT_TRUE(p.start());
    const std::string d = vxt::fixture_display();
    unsigned long w = vxt::wait_window(d, "Worksheet", 30);
    ASSERT_NE(w, 0u) << p.stderr_text();
    auto focus = [&](unsigned long win) {
        vxt::run({"xdotool", "windowactivate", "--sync", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        vxt::run({"xdotool", "windowfocus", "--sync", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        vxt::move(d, win, 5, 5);
        vxt::pause_ms(300);
    };
    auto gone = [&](const char *title) { return until([&] { return !vxt::wait_window(d, title, 0.1); }); };
    auto size = [&](unsigned long win, int *ww, int *hh) {
        vxt::runresult r = vxt::run({"xwininfo", "-id", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        auto get = [&](const char *key) {
            size_t at = r.out.find(key);
            return at == std::string::npos ? 0 : atoi(r.out.c_str() + at + strlen(key));
        };
        *ww = get("Width:");
        *hh = get("Height:");
    };
    auto ask = [&](const std::string &line) {
        focus(w);
        return vxt::type(d, line) && vxt::key(d, "ctrl+Return");
    };
    auto darkat = [&](unsigned long win, area a) { return ctshot::dark(grab(d, win), a); };

    // The print dialogs' texts: labels, items, buttons and the values of
    // their fields and lists.
    const std::vector<textat> setup = {
        {"Top:", {19, 20, 91, 37}},            {"Left:", {19, 58, 91, 74}},
        {"0.75", {99, 53, 234, 74}},           {"Right:", {19, 95, 91, 112}},
        {"Bottom:", {19, 133, 91, 149}},       {"1", {99, 128, 234, 149}},
        {"Units:", {19, 170, 91, 187}},        {"Inches", {99, 166, 174, 198}},
        {"Letter", {259, 16, 334, 48}},        {"Portrait", {285, 126, 481, 147}},
        {"Landscape", {285, 148, 481, 169}},   {"Dots per inch:", {259, 191, 404, 208}},
        {"72", {412, 187, 481, 208}},          {"Colour", {282, 226, 481, 248}},
        {"Centre on the paper", {282, 249, 481, 269}}, {"Page border", {282, 270, 481, 293}},
        {"OK", {274, 320, 353, 347}},          {"Cancel", {388, 320, 466, 347}},
    };
    // The unit chosen from the pop-down's list, in its closed box.
    const std::vector<textat> chosen = {{"Centimetres", {99, 166, 224, 198}}};
    const std::vector<textat> print = {
        {"Pages:", {19, 20, 106, 37}},    {"All", {141, 22, 210, 40}},   {"From", {141, 44, 210, 62}},
        {"1", {219, 45, 273, 66}},        {"to", {281, 49, 311, 66}},    {"last", {319, 45, 373, 66}},
        {"Copies:", {19, 87, 106, 104}},  {"Printer:", {19, 124, 106, 141}},
        {"Print", {238, 245, 316, 272}},  {"Cancel", {342, 245, 420, 272}},
    };
    const dgcase cases[] = {
        {"call DG:DGFind()", "Find", 400, 180, false, nullptr, {}},
        {"call DG:DGColumnWidth()", "Column Width", 400, 150, true, nullptr, {}},
        {"call DG:DGRowHeight()", "Row Height", 400, 150, true, nullptr, {}},
        {"call DG:DGFontSize()", "Font Size", 400, 150, true, nullptr, {}},
        {"call DG:DGDefineName()", "Define Name", 400, 150, false, nullptr, {}},
        {"call DG:DGPutValue()", "Put Value", 400, 150, false, nullptr, {}},
        {"call DG:DGRename()", "Rename", 400, 150, false, nullptr, {}},
        {"call DG:DGLoadScript()", "Load Script", 400, 150, false, nullptr, {}},
        {"call DG:DGRunLine()", "Run Line", 400, 150, false, nullptr, {}},
        {"call DG:DGEditScript()", "Edit Script", 400, 150, false, nullptr, {}},
        {"print setup", "Page Set-up", 450, 300, false, nullptr, setup, chosen},
        // Printing asks for the page set-up first (the last one was
        // cancelled), then shows the print dialog.
        {"print", "Print", 400, 280, false, "Page Set-up", print},
    };

    // Each text drawn whole, as a row of a wide list box in a dialog of
    // its own: the widths its ink must have in the dialogs.
    std::map<std::string, int> whole;
    std::vector<std::string> texts;
    for (const dgcase &c : cases)
        for (const auto *list : {&c.texts, &c.after})
            for (const textat &t : *list)
                if (!whole.count(t.text)) {
                    whole[t.text] = 0;
                    texts.push_back(t.text);
                }
    std::string items = "\"\", \"-\"";
    for (const std::string &t : texts) items += ", \"" + t + "\"";
    ASSERT_TRUE(ask("dialog make titled \"Texts\", (0, 0) (7200, 9000)"));
    ASSERT_TRUE(ask("control add listbox " + items + " within (0, 0) (7200, 9000)"));
    ASSERT_TRUE(ask("run dialog"));
    unsigned long ref = vxt::wait_window(d, "Texts", 20);
    ASSERT_NE(ref, 0u) << p.stderr_text();
    {
        // Rows of 17 pixels from y 2; the first ("-") may be highlighted.
        shot s;
        ASSERT_TRUE(until([&] {
            s = grab(d, ref);
            return s.w > 0 && ctshot::inkwidth(s, {2, 2 + 17 * int(texts.size()), s.w - 3, 18 + 17 * int(texts.size())}) > 0;
        }));
        for (size_t k = 0; k < texts.size(); k++) {
            int y = 2 + 17 * int(k + 1);
            whole[texts[k]] = ctshot::inkwidth(s, {2, y, s.w - 3, y + 16});
            EXPECT_GT(whole[texts[k]], 0) << texts[k];
        }
    }
    // Closed from its window menu.
    ASSERT_TRUE(vxt::send_delete(d, ref));
    ASSERT_TRUE(gone("Texts"));

    for (const dgcase &c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(ask(c.line));
        if (c.through) {
            unsigned long first = vxt::wait_window(d, c.through, 20);
            ASSERT_NE(first, 0u) << p.stderr_text();
            focus(first);
            ASSERT_TRUE(vxt::key(d, "Return"));
            ASSERT_TRUE(gone(c.through));
        }
        unsigned long dlg = vxt::wait_window(d, c.title, 20);
        ASSERT_NE(dlg, 0u) << p.stderr_text();
        int ww = 0, hh = 0;
        size(dlg, &ww, &hh);
        EXPECT_GE(ww, c.minw);
        EXPECT_GE(hh, c.minh);
        focus(dlg);
        if (c.value) {
            // The answer field (14-430 x 76-104 pixels) holds the value.
            EXPECT_GT(darkat(dlg, {20, 80, 424, 100}), 10);
        }
        if (!c.texts.empty()) {
            shot s = grab(d, dlg);
            for (const textat &t : c.texts)
                EXPECT_NEAR(ctshot::inkwidth(s, t.at), whole[t.text], 1) << "\"" << t.text << "\" is not whole";
        }
        // A click on a control's mark darkens it at once.
        auto marks = [&](int x, int y, area mark) {
            long before = darkat(dlg, mark);
            EXPECT_TRUE(vxt::click(d, dlg, x, y));
            EXPECT_TRUE(until([&] { return darkat(dlg, mark) > before + 10; })) << "no mark at " << x << ", " << y;
        };
        if (std::string(c.title) == "Page Set-up") {
            // Landscape's radio mark, then Centre on the paper's box.
            marks(275, 156, {269, 150, 281, 162});
            marks(273, 260, {268, 255, 279, 265});
            // The units' pop-down held open shows its list below the box;
            // Centimetres, its second row, chosen.
            const area below{99, 203, 230, 250};
            long unlit = darkat(dlg, below);
            EXPECT_TRUE(vxt::press(d, dlg, 130, 182));
            EXPECT_TRUE(until([&] { return darkat(dlg, below) > unlit + 100; })) << "the list does not open";
            EXPECT_TRUE(vxt::move(d, dlg, 130, 208));
            vxt::pause_ms(200);
            EXPECT_TRUE(vxt::move(d, dlg, 131, 208));
            EXPECT_TRUE(vxt::release(d));
            EXPECT_TRUE(until([&] { return darkat(dlg, below) <= unlit; })) << "the list does not close";
        }
        if (!c.after.empty()) {
            bool ok = until([&] {
                shot s = grab(d, dlg);
                for (const textat &t : c.after)
                    if (std::abs(ctshot::inkwidth(s, t.at) - whole[t.text]) > 1) return false;
                return true;
            });
            EXPECT_TRUE(ok) << "\"" << c.after[0].text << "\" is not shown whole";
        }
        if (std::string(c.title) == "Print") {
            // From takes the mark from All.
            long all = darkat(dlg, {121, 22, 139, 40});
            marks(130, 53, {121, 44, 139, 62});
            EXPECT_LT(darkat(dlg, {121, 22, 139, 40}), all - 10);
        }
        ASSERT_TRUE(vxt::key(d, "Escape"));
        EXPECT_TRUE(gone(c.title));
    }

    // The help viewer's Topics and Index lists: an entry clicked is
    // highlighted, and chosen by Return shows that topic in the help window.
    ASSERT_TRUE(ask("+help file \"VrlxHelp\""));
    unsigned long help = vxt::wait_window(d, "Vorlex Help", 20);
    ASSERT_NE(help, 0u);
    for (const char *title : {"Topics", "Index"}) {
        SCOPED_TRACE(title);
        focus(help);
        // The buttons down the left: Topics at y 168, Index at 214.
        long before = darkat(help, {130, 0, 700, 60});
        ASSERT_TRUE(vxt::click(d, help, 60, std::string(title) == "Topics" ? 168 : 214));
        unsigned long dlg = vxt::wait_window(d, title, 20);
        ASSERT_NE(dlg, 0u) << p.stderr_text();
        int ww = 0, hh = 0;
        size(dlg, &ww, &hh);
        EXPECT_GE(ww, 300);
        EXPECT_GE(hh, 300);
        focus(dlg);
        // The list starts at 14 x 14 pixels; its sixteenth row is chosen.
        const area row{20, 14 + 15 * 17 + 2, 200, 14 + 15 * 17 + 15};
        long unlit = darkat(dlg, row);
        ASSERT_TRUE(vxt::click(d, dlg, 120, 14 + 15 * 17 + 8));
        EXPECT_TRUE(until([&] { return darkat(dlg, row) > unlit + 200; })) << "the row is not highlighted";
        ASSERT_TRUE(vxt::key(d, "Return"));
        EXPECT_TRUE(gone(title));
        // The help window shows another topic.
        EXPECT_TRUE(until([&] { return darkat(help, {130, 0, 700, 60}) != before; }));
    }
    // Escape closes the Topics dialog without a choice.
    focus(help);
    ASSERT_TRUE(vxt::click(d, help, 60, 168));
    ASSERT_NE(vxt::wait_window(d, "Topics", 20), 0u);
    focus(vxt::wait_window(d, "Topics", 1));
    ASSERT_TRUE(vxt::key(d, "Escape"));
    EXPECT_TRUE(gone("Topics"));

    p.signal(SIGTERM);
    p.wait(20);
}

}  // namespace
