// Dialogs finished with the mouse, their texts whole, in the running
// program under the window manager: the help lists scroll by their bar and
// the wheel and choose by a double click; a script's dialog made as the
// manual shows ends on its default button; every question of the dialog
// library shows its whole text and the questions start at the current
// value; the Find dialog reads in its items' order, its label a label;
// Page Set-up's labels stand clear of their fields; a message box speaks in
// the menus' face.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ct_shot.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

using ctshot::area;
using ctshot::grab;
using ctshot::shot;

std::string source(const std::string &rel) {
    const char *s = getenv("VX_SOURCE_DIR");
    std::ifstream in(std::string(s ? s : ".") + "/" + rel);
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
}

class MwmDialogMouse : public SheetLinesTest {};

// The Topics list of the help window: 14-597 x 14-361 pixels, rows of 17
// from y 14, its scroll bar the right 24 pixels. Its bar pages it down,
// the wheel moves it on, and a double click on an item chooses it.
TEST_F(MwmDialogMouse, HelpTopicsScrollByBarAndWheelAndChooseByDoubleClick) {
    ASSERT_TRUE(ask("+help file \"VrlxHelp\""));
    unsigned long help = vxt::wait_window(d, "Vorlex Help", 20);
    ASSERT_NE(help, 0u) << p.stderr_text();
    focus(help);
    ASSERT_TRUE(vxt::click(d, help, 60, 168));  // Topics
    unsigned long dlg = dialog("Topics");
    ASSERT_NE(dlg, 0u) << p.stderr_text();
    auto row = [](int k) { return area{20, 14 + 17 * k + 1, 540, 14 + 17 * k + 15}; };
    // A highlighted row is filled dark; no row shows highlighted once the
    // chosen first topic is scrolled away.
    auto highlighted = [&](const shot &s) {
        int n = 0;
        for (int k = 0; k < 20; k++) n += ctshot::dark(s, row(k)) > 3000;
        return n;
    };
    shot s0;
    ASSERT_TRUE(until([&] {
        s0 = grab(d, dlg);
        return highlighted(s0) == 1;
    }));
    // A click on the bar's track above its lower arrow: a page down.
    ASSERT_TRUE(vxt::click(d, dlg, 585, 320));
    shot s1;
    EXPECT_TRUE(until([&] {
        s1 = grab(d, dlg);
        return ctshot::changed(s0, s1, row(0)) > 50 && highlighted(s1) == 0;
    })) << "the bar does not scroll the list";
    // A notch of the wheel down moves the rows on.
    ASSERT_TRUE(vxt::wheel(d, dlg, 300, 150, 5));
    shot s2;
    EXPECT_TRUE(until([&] {
        s2 = grab(d, dlg);
        return ctshot::changed(s1, s2, row(0)) > 50 && highlighted(s2) == 0;
    })) << "the wheel does not scroll the list";
    // A double click on the sixth row (a topic beyond the twentieth)
    // chooses it: the dialog goes and the help window shows it.
    long before = ctshot::dark(grab(d, help), {130, 0, 700, 60});
    ASSERT_TRUE(vxt::run({"xdotool", "mousemove", "--window", std::to_string(dlg), "300", std::to_string(14 + 5 * 17 + 8),
                          "click", "--repeat", "2", "--delay", "80", "1"},
                         {{"DISPLAY", d}}, 10)
                    .status == 0);
    EXPECT_TRUE(gone(dlg)) << "the double click did not choose";
    EXPECT_TRUE(until([&] { return ctshot::dark(grab(d, help), {130, 0, 700, 60}) != before; }));
}

// The manual's dialog of the dialog command, run line by line: OK is drawn
// with the heavier frame of the default button, Tab selects a field's
// text, and a click on OK (a press of 150 ms) ends the dialog.
TEST_F(MwmDialogMouse, TheManualsDialogEndsOnItsDefaultButton) {
    std::string manual = source("data/help/50-commands.txt");
    size_t at = manual.find("This dialog asks");
    ASSERT_NE(at, std::string::npos) << "the dialog topic shows no dialog";
    std::vector<std::string> lines;
    // Its lines: the list that follows.
    std::istringstream in(manual.substr(manual.find("\n* {f ", at) + 1));
    for (std::string l; std::getline(in, l) && l.rfind("* {f ", 0) == 0;) lines.push_back(l.substr(5, l.size() - 6));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.back(), "run dialog");
    ASSERT_TRUE(runlines(lines));
    unsigned long dlg = dialog("Dialog");
    ASSERT_NE(dlg, 0u) << p.stderr_text();
    // OK at 180-284 x 152-187 pixels, Cancel at 298-402: the dark pixels
    // of each one's frame band.
    auto band = [&](const shot &s, int x1, int x2) {
        return ctshot::dark(s, {x1 - 4, 148, x2 + 4, 191}) - ctshot::dark(s, {x1 + 6, 158, x2 - 6, 181});
    };
    shot s;
    ASSERT_TRUE(until([&] {
        s = grab(d, dlg);
        return band(s, 298, 402) > 0;
    }));
    EXPECT_GT(band(s, 180, 284), band(s, 298, 402) + 40) << "OK shows no default frame";
    // The first field (14-402 x 14-41): typed, then Tab twice (to the
    // second field and back) selects its text.
    const area field{16, 16, 400, 39};
    ASSERT_TRUE(vxt::click(d, dlg, 100, 28));
    vxt::pause_ms(200);
    ASSERT_TRUE(vxt::type(d, "Sales"));
    shot typed;
    ASSERT_TRUE(until([&] {
        typed = grab(d, dlg);
        return ctshot::dark(typed, field) > 30;
    }));
    ASSERT_TRUE(vxt::key(d, "Tab"));
    ASSERT_TRUE(vxt::key(d, "Tab"));
    EXPECT_TRUE(until([&] { return ctshot::changed(typed, grab(d, dlg), field) > 100; })) << "Tab shows no mark";
    // OK pressed for 150 ms with the pointer.
    ASSERT_TRUE(vxt::press(d, dlg, 232, 170));
    vxt::pause_ms(150);
    ASSERT_TRUE(vxt::release(d));
    EXPECT_TRUE(gone(dlg)) << "a click on OK does not end the dialog";
}

// The questions the library asks: its own and those that other parts ask
// through it (their texts formatted with a cell or a page).
std::vector<std::string> questions() {
    std::vector<std::string> q;
    std::regex asked("DGAsk[A-Za-z]*\\(\"([^\"]+)\"");
    std::string all = source("data/scripts/DG");
    for (const char *f : {"texts-print.txt", "texts-files.txt", "texts-lotus.txt"})
        all += source(std::string("data/commands/") + f);
    for (std::sregex_iterator i(all.begin(), all.end(), asked), e; i != e; ++i) q.push_back((*i)[1]);
    // The formula questions, which text 1096 wraps.
    std::istringstream foreign(source("data/commands/texts-foreign.txt"));
    for (std::string l; std::getline(foreign, l);)
        if (l.rfind("1071\t", 0) == 0 || l.rfind("1073\t", 0) == 0 || l.rfind("1074\t", 0) == 0) {
            size_t a = l.find('\t', 5) + 1;
            q.push_back(l.substr(a, l.find('\t', a) - a));
        }
    std::vector<std::string> once;
    for (std::string &t : q) {
        for (size_t at; (at = t.find("%s")) != std::string::npos;) t.replace(at, 2, "C13");
        for (size_t at; (at = t.find("%d")) != std::string::npos;) t.replace(at, 2, "1");
        if (t != "C13" && std::find(once.begin(), once.end(), t) == once.end()) once.push_back(t);
    }
    return once;
}

// Each question drawn by its dialog (wrapped above the answer field) has
// all the ink of its text: as much as its words drawn on rows of a wide
// list in a dialog of their own.
TEST_F(MwmDialogMouse, EveryQuestionShowsItsWholeText) {
    std::vector<std::string> qs = questions();
    ASSERT_GE(qs.size(), 20u);
    // The reference rows: each question cut at blanks into pieces of at
    // most 70 characters.
    std::vector<std::vector<int>> rows_of(qs.size());
    std::vector<std::string> lines = {"dialog make titled \"Texts\", (0, 0) (14000, 11000)",
                                      "control add listbox \"\", \"-\" within (0, 0) (14000, 11000)"};
    int nrows = 0;
    for (size_t k = 0; k < qs.size(); k++) {
        std::istringstream words(qs[k]);
        std::string piece, word;
        auto flush = [&] {
            if (piece.empty()) return;
            lines.push_back("control listbox additems \"" + piece + "\"");
            rows_of[k].push_back(++nrows);
            piece.clear();
        };
        while (words >> word) {
            if (piece.size() + word.size() + 1 > 70) flush();
            piece += (piece.empty() ? "" : " ") + word;
        }
        flush();
    }
    ASSERT_LT(nrows, 44);
    lines.push_back("run dialog");
    ASSERT_TRUE(runlines(lines));
    unsigned long ref = dialog("Texts");
    ASSERT_NE(ref, 0u) << p.stderr_text();
    std::vector<long> ink(size_t(nrows) + 1);
    {
        shot s;
        ASSERT_TRUE(until([&] {
            s = grab(d, ref);
            return s.w > 0 && ctshot::dark(s, {2, 2 + 17 * nrows, s.w - 3, 18 + 17 * nrows}) > 0;
        }));
        for (int r = 1; r <= nrows; r++) ink[size_t(r)] = ctshot::dark(s, {2, 2 + 17 * r, s.w - 3, 18 + 17 * r});
    }
    ASSERT_TRUE(vxt::send_delete(d, ref));
    ASSERT_TRUE(gone(ref));

    // The questions asked one after another, each ended by a click on its
    // Cancel button (at the dialog's bottom right).
    std::vector<std::string> asking;
    for (const std::string &q : qs) asking.push_back("call DG:DGAskText(\"" + q + "\")");
    ASSERT_TRUE(runlines(asking));
    for (size_t k = 0; k < qs.size(); k++) {
        SCOPED_TRACE(qs[k]);
        long want = 0;
        for (int r : rows_of[k]) want += ink[size_t(r)];
        unsigned long dlg = vxt::wait_window(d, "Question", 20);
        ASSERT_NE(dlg, 0u) << p.stderr_text();
        // The question lies above the answer field, whose frame's top edge
        // is the first row dark across most of the dialog.
        shot s;
        int fieldtop = -1;
        until([&] {
            s = grab(d, dlg);
            for (int y = 4; y < s.h && fieldtop < 0; y++)
                if (ctshot::dark(s, {14, y, 430, y}) > 350) fieldtop = y;
            return fieldtop > 0;
        });
        ASSERT_GT(fieldtop, 0);
        EXPECT_NEAR(ctshot::dark(s, {2, 2, s.w - 3, fieldtop - 2}), want, 3) << "the question is not shown whole";
        ASSERT_TRUE(vxt::click(d, dlg, 389, s.h - 28));
        ASSERT_TRUE(gone(dlg));
    }
}

// The decimals question starts at the first cell's decimals, the second
// question of Define Name at the selected block; the answer field lies at
// 14-430 x 76-104 pixels.
TEST_F(MwmDialogMouse, QuestionsStartAtTheCurrentValue) {
    const area answer{20, 80, 424, 100};
    ASSERT_TRUE(ask("set format decimals 3"));
    ASSERT_TRUE(ask("call DG:DGDecimals()"));
    unsigned long dlg = dialog("Decimals");
    ASSERT_NE(dlg, 0u) << p.stderr_text();
    EXPECT_TRUE(until([&] { return ctshot::dark(grab(d, dlg), answer) > 10; })) << "the decimals field is empty";
    ASSERT_TRUE(vxt::key(d, "Escape"));
    ASSERT_TRUE(gone(dlg));

    ASSERT_TRUE(ask("select blocks B2..C4"));
    ASSERT_TRUE(ask("call DG:DGDefineName()"));
    dlg = dialog("Define Name");
    ASSERT_NE(dlg, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::type(d, "Sales"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_TRUE(gone(dlg));
    unsigned long second = 0;
    ASSERT_TRUE(until([&] { return (second = vxt::wait_window(d, "Define Name", 0.1)) != 0 && second != dlg; }));
    focus(second);
    EXPECT_TRUE(until([&] { return ctshot::dark(grab(d, second), answer) > 10; })) << "the cells field is empty";
    ASSERT_TRUE(vxt::key(d, "Escape"));
    EXPECT_TRUE(gone(second));
}

// The Find dialog: its three kinds on one row (read from the left in their
// order), its "Find:" label (14-83 x 14-41 pixels) without a frame.
TEST_F(MwmDialogMouse, FindReadsInItsItemsOrderWithAPlainLabel) {
    ASSERT_TRUE(ask("call DG:DGFind()"));
    unsigned long dlg = dialog("Find");
    ASSERT_NE(dlg, 0u) << p.stderr_text();
    shot s;
    ASSERT_TRUE(until([&] {
        s = grab(d, dlg);
        return s.w > 0 && ctshot::dark(s, {92, 48, 430, 150}) > 0;
    }));
    // The items' ink, inside the group's frame (whose edges are the rows
    // dark across).
    int top = -1, bottom = -1;
    for (int y = 48; y <= 150; y++)
        if (long n = ctshot::dark(s, {96, y, 425, y}); n > 0 && n < 250) {
            if (top < 0) top = y;
            bottom = y;
        }
    EXPECT_LE(bottom - top, 24) << "the kinds do not lie on one row";
    const unsigned long back = s.at(5, 5);
    long framed = 0;
    for (int x = 13; x <= 84; x++)
        for (int y : {13, 14, 41, 42}) framed += s.at(x, y) != back;
    for (int y = 13; y <= 42; y++)
        for (int x : {83, 84}) framed += s.at(x, y) != back;
    EXPECT_EQ(framed, 0) << "the label has a frame";
    ASSERT_TRUE(vxt::key(d, "Escape"));
    EXPECT_TRUE(gone(dlg));
}

// Page Set-up's labels (rectangles in twips; 100 pixels an inch): the ink
// of each one's text has at least 3 blank columns on its right before the
// next ink, a frame or its field.
TEST_F(MwmDialogMouse, PageSetUpLabelsStandClearOfTheirFields) {
    ASSERT_TRUE(runlines({"call DG:DGPreview(1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 300)", "run dialog"}));
    unsigned long dlg = dialog("Page Set-up");
    ASSERT_NE(dlg, 0u) << p.stderr_text();
    struct label {
        const char *text;
        int left, top, right, bottom;
    };
    const label labels[] = {{"Top:", 240, 260, 1340, 560},       {"Left:", 240, 800, 1340, 1100},
                            {"Right:", 240, 1340, 1340, 1640},   {"Bottom:", 240, 1880, 1340, 2180},
                            {"Units:", 240, 2420, 1340, 2720},   {"Dots per inch:", 3700, 2720, 5840, 3020}};
    auto px = [](int twips) { return twips * 100 / 1440; };
    shot s;
    ASSERT_TRUE(until([&] {
        s = grab(d, dlg);
        return s.w > 0 && ctshot::dark(s, {px(3700), px(2720), px(5840), px(3020)}) > 0;
    }));
    for (const label &l : labels) {
        SCOPED_TRACE(l.text);
        const int y1 = px(l.top) + 1, y2 = px(l.bottom) - 1;
        auto ink = [&](int x) { return ctshot::dark(s, {x, y1, x, y2}); };
        // A column dark from top to bottom is a frame's or a field's side.
        auto line = [&](int x) { return ink(x) * 5 >= (y2 - y1 + 1) * 4; };
        int last = -1;
        for (int x = px(l.left); x <= px(l.right); x++)
            if (ink(x) && !line(x)) last = x;
        ASSERT_GT(last, px(l.left)) << "no text";
        int next = last + 1;
        while (next < s.w && !ink(next)) next++;
        EXPECT_GE(next - last - 1, 3) << "the text touches what stands beside it (ink to x " << last << ", then x "
                                      << next << ")";
    }
    ASSERT_TRUE(vxt::key(d, "Escape"));
    EXPECT_TRUE(gone(dlg));
}

// A message box's text and button label show in the font that shows the
// titles of the menu bar.
TEST_F(MwmDialogMouse, AMessageBoxSpeaksInTheMenusFace) {
    const unsigned long bar = vxt::wait_window(d, "Vorlex", 5);
    ASSERT_NE(bar, 0u);
    std::string face;
    for (const char *family : {"helvetica", "courier", "times", "lucida", "new century schoolbook"})
        for (const char *weight : {"medium", "bold"})
            for (const char *size : {"100", "120", "140"}) {
                std::string f = std::string("-*-") + family + "-" + weight + "-r-normal--*-" + size + "-100-100-*-*-*-*";
                if (face.empty() && vxt::shows_text(d, bar, "File", f) && vxt::shows_text(d, bar, "Edit", f)) face = f;
            }
    ASSERT_FALSE(face.empty()) << "the menu bar's face is none of those tried";
    const std::string text = "The file could not be read as a worksheet.";
    ASSERT_TRUE(ask("message \"" + text + "\""));
    unsigned long box = vxt::wait_newest(d, {w, bar}, 20);
    ASSERT_NE(box, 0u) << p.stderr_text();
    EXPECT_TRUE(vxt::comes_to_show(d, box, text, face)) << "the text is not in " << face;
    EXPECT_TRUE(vxt::comes_to_show(d, box, "OK", face)) << "the button is not in " << face;
    focus(box);
    ASSERT_TRUE(vxt::key(d, "Return"));
    EXPECT_TRUE(gone(box));
}

}  // namespace
