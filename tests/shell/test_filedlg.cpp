// The file dialogs: extensions, filters, and the real Motif dialogs driven
// with X events, with the file system as the peer.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Xlib.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/ustr.h"
#include "lib/xlate.h"
#include "shell/filedlg.h"
#include "shell/menubar.h"
#include "shell/paint.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "support/resets.h"
#include "support/testkind.h"
#include "support/xharness.h"
#include "toolkit_util.h"

namespace fs = std::filesystem;

namespace {

// ---- Without a display ---------------------------------------------------------------

TEST(FileNames, CheckExtension) {
    // Each row gives a path, a format number and a replace flag, then the text the buffer must
    // hold afterwards and the value returned. With replace set, a known extension is swapped, so
    // "/d/a.wkv" with 1052 gives "/d/a.dif" and 1. An unknown one is kept and the new one added
    // behind it, so "/d/a.bak" with 1051 gives "/d/a.bak.wkv" and 0. With replace clear the text
    // stays. The last row has its dot in a folder name, which must not count as an extension.
    struct row {
        const char *path;
        u16 text, replace;
        const char *after;
        u16 result;
    } rows[] = {
        {"/d/a.wkv", 1051, 1, "/d/a.wkv", 1},  {"/d/a.wkv", 1052, 1, "/d/a.dif", 1},
        {"/d/a.wkv", 1052, 0, "/d/a.wkv", 0},  {"/d/a.bak", 1051, 1, "/d/a.bak.wkv", 0},
        {"/d/a.bak", 1051, 0, "/d/a.bak", 0},  {"/d/a", 1053, 1, "/d/a.slk", 0},
        {"/d/a", 1053, 0, "/d/a", 0},          {"/d/a.txt", 1054, 1, "/d/a.wks", 1},
        {"/d/a.wks", 1055, 1, "/d/a.wk1", 1},  {"/d/a.slk", 1056, 1, "/d/a.txt", 1},
        {"/d/a.txt", 1057, 1, "/d/a.scv", 1},  {"/d/a.scv", 1058, 1, "/d/a.txt", 1},
        {"/d.x/a", 1051, 1, "/d.x/a.wkv", 0},
    };
    for (const row &r : rows) {
        // checkextension edits its argument in place, so each row works on its own copy with room
        // for a longer name.
        char buf[1024];
        std::strcpy(buf, r.path);
        EXPECT_EQ(checkextension(buf, r.text, r.replace), r.result) << r.path << " " << r.text;
        EXPECT_STREQ(buf, r.after) << r.path << " " << r.text;
    }
    // A path that would not fit stays as it is.
    char buf[1024];
    // 1021 characters and a four-character extension make 1025, more than the 1024 bytes of the
    // buffer even before the closing zero.
    std::memset(buf, 'a', 1021);
    buf[1021] = 0;
    EXPECT_EQ(checkextension(buf, 1051, 1), 0);
    EXPECT_EQ(std::strlen(buf), 1021u);
}

TEST(FileNames, FiltersAreReadOnce) {
    // The filters are kept once read, so whatever an earlier test caused to be read must be
    // dropped before the variables are set.
    filedlg_reset_filters();
    setenv("VORLEX_WS_FILTER", "*.dif", 1);
    unsetenv("VORLEX_SS_FILTER");
    EXPECT_STREQ(GetFilter(1), "*.dif");
    // Changing the variable after the first read has no effect: the old "*.dif" still comes back
    // until the next reset.
    setenv("VORLEX_WS_FILTER", "*.slk", 1);
    EXPECT_STREQ(GetFilter(1), "*.dif");
    EXPECT_STREQ(GetFilter(2), "*.scv");
    unsetenv("VORLEX_WS_FILTER");
    // With the variable gone and the kept value dropped, the next read falls back to the default.
    filedlg_reset_filters();
    EXPECT_STREQ(GetFilter(1), "*.wkv");
}

TEST(FileNames, RmDotsCanonicalisesOrLeavesTheText) {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/vxrm.XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string d = tmpl;
    fs::create_directory(d + "/sub");
    char buf[1024];
    std::snprintf(buf, sizeof buf, "%s/sub/../sub/./", d.c_str());
    rmDots(buf);
    // Compared with the canonical path and not with d itself, since the temporary folder may be
    // reached through a symbolic link.
    EXPECT_EQ(std::string(buf), fs::canonical(d + "/sub").string());
    // A path that does not exist cannot be resolved, so the text must come back unchanged, its
    // ".." included.
    std::strcpy(buf, "/no/such/dir/..");
    rmDots(buf);
    EXPECT_STREQ(buf, "/no/such/dir/..");
    fs::remove_all(d);
}

// ---- The real dialogs ----------------------------------------------------------------

class WinFileDialog : public ::testing::Test {
protected:
    std::string d, dir;
    // The actions a test performs on its dialog, in order; next is the index of the one to run
    // next. They mostly capture the test's locals by reference, which works because the dialog
    // call does not return until the dialog has closed.
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    // curdir is shared by the whole program, so its value is put back in TearDown for the tests
    // that follow.
    std::string saved_curdir;
    void SetUp() override {
        ASSERT_TRUE(tk::program_started());
        d = vxt::fixture_display();
        char tmpl[] = "/tmp/vxfd.XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        fs::create_directory(dir + "/sub");
        // Two files match the default worksheet filter, one does not, and one lies a folder
        // deeper, so a listing shows whether the filter and the folder were respected.
        for (const char *f : {"a.wkv", "b.wkv", "c.dif", "sub/d.wkv"}) std::ofstream(dir + "/" + f) << "x";
        saved_curdir = curdir;
        std::strcpy(curdir, dir.c_str());
        reset_controls_state();
        filedlg_reset_filters();
        unsetenv("VORLEX_WS_FILTER");
        unsetenv("VORLEX_SS_FILTER");
    }
    void TearDown() override {
        // Both timers hold a raw pointer to this fixture. Left armed, they would fire into a
        // destroyed object during a later test.
        if (pending) XtRemoveTimeOut(pending);
        if (watchdog) XtRemoveTimeOut(watchdog);
        std::strcpy(curdir, saved_curdir.c_str());
        fs::remove_all(dir);
        while (pwin) WNCloseWindow(pwin);
        // The count of open dialogs is forced to zero so that a test that failed halfway does not
        // leave the next one with input refused.
        dialog_win = 0;
        do_my_events();
        reset_controls_state();
    }
    // Steps run one after another inside the dialog's loop, 400 ms apart.
    XtIntervalId pending = 0;
    static void fire(XtPointer self, XtIntervalId *) {
        auto *t = static_cast<WinFileDialog *>(self);
        // Xt drops a timeout once it has fired, so the id is cleared before anything else;
        // TearDown must not remove it a second time.
        t->pending = 0;
        if (t->next >= t->steps.size()) return;
        t->steps[t->next++]();
        // The next step is armed only after this one has returned, so the pause leaves the
        // dialog's loop time to handle the X events the step caused.
        if (t->next < t->steps.size()) t->pending = XtAppAddTimeOut(ap_context, 400, fire, self);
    }
    XtIntervalId watchdog = 0;
    // A dialog still up after 30 s is cancelled, so a failed step cannot hang the run.
    static void bark(XtPointer self, XtIntervalId *) {
        static_cast<WinFileDialog *>(self)->watchdog = 0;
        ADD_FAILURE() << "the dialog was still up";
        // Cancelling makes the blocked dialog call return, so the test goes on to its own checks
        // and reports them too.
        filedlg_cancel();
    }
    // Call this just before the dialog function: the timers are served by the dialog's own event
    // loop. It may be called again in one test after steps has been refilled, and each dialog then
    // gets a fresh 30 seconds.
    void start_steps() {
        next = 0;
        pending = XtAppAddTimeOut(ap_context, 600, fire, this);
        if (watchdog) XtRemoveTimeOut(watchdog);
        watchdog = XtAppAddTimeOut(ap_context, 30000, bark, this);
    }
    // Types a name into the selection field of the shown dialog and presses Return.
    void enter(const std::string &text) {
        Widget fsb = shown_dialog();
        // A failed assertion leaves only this function, not the test. The dialog then stays up
        // until a later step or the watchdog closes it.
        ASSERT_NE(fsb, nullptr);
        Widget t = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT);
        XmTextFieldSetString(t, const_cast<char *>(""));
        // No window manager runs here to hand out the focus, so the pointer is put over the field
        // before the keys are sent.
        point_at(t);
        vxt::type(d, text);
        vxt::key(d, "Return");
    }
    void point_at(Widget w) {
        Position x = 0, y = 0;
        // The middle of the widget in root window coordinates, which is what the pointer move
        // below takes.
        XtTranslateCoords(w, Position(w->core.width / 2), Position(w->core.height / 2), &x, &y);
        vxt::move(d, DefaultRootWindow(display), x, y);
        // Waits for the server to work through this connection's requests; False keeps the events
        // already queued for the dialog's loop.
        XSync(display, False);
    }
    static Widget shown_dialog() {
        // The dialogs are the file selection boxes among the top level's popups.
        for (Cardinal i = 0; i < top_level->core.num_popups; i++) {
            Widget shell = top_level->core.popup_list[i];
            WidgetList kids = nullptr;
            Cardinal n = 0;
            // A shell can stay among the popups after its dialog has closed, so the box must also
            // be managed to count as shown. With no dialog up the result is null.
            XtVaGetValues(shell, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
            for (Cardinal k = 0; k < n; k++)
                if (XmIsFileSelectionBox(kids[k]) && XtIsManaged(kids[k])) return kids[k];
        }
        return nullptr;
    }
    static std::vector<std::string> listed(Widget fsb) {
        std::vector<std::string> out;
        Widget l = XmFileSelectionBoxGetChild(fsb, XmDIALOG_LIST);
        XmStringTable items = nullptr;
        int n = 0;
        // The item table still belongs to the list widget and must not be freed, unlike the text
        // unparsed from each item below.
        XtVaGetValues(l, XmNitems, &items, XmNitemCount, &n, nullptr);
        for (int i = 0; i < n; i++) {
            char *t = static_cast<char *>(
                XmStringUnparse(items[i], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
            // Items may carry their folder, so only the last part is kept: "/tmp/x/a.wkv" is
            // listed as "a.wkv".
            out.push_back(fs::path(t ? t : "").filename().string());
            XtFree(t);
        }
        return out;
    }
    static std::string selection(Widget fsb) {
        // The text field hands out a copy that the caller has to free.
        char *s = XmTextFieldGetString(XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT));
        std::string r = s ? s : "";
        XtFree(s);
        return r;
    }
    // One step: the shown dialog's title (and its listed files) read, then
    // Escape typed into its selection field.
    void escape_step(std::string *title, std::vector<std::string> *seen) {
        // The two pointers are copied into the step, so what they point to must live until the
        // dialog call has returned. A null seen skips the listing.
        steps = {[this, title, seen] {
            Widget fsb = shown_dialog();
            ASSERT_NE(fsb, nullptr);
            if (seen) *seen = listed(fsb);
            *title = shell_title(fsb);
            point_at(XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT));
            vxt::key(d, "Escape");
        }};
    }
    static std::string shell_title(Widget fsb) {
        char *t = nullptr;
        // The title belongs to the shell above the box and is read in place, so it is not freed.
        XtVaGetValues(XtParent(fsb), XmNtitle, &t, nullptr);
        return t ? t : "";
    }
    // The first byte is the length and the text follows without a closing zero: 3, 'a', 'b', 'c'
    // gives "abc".
    static std::string str(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }
    static std::vector<std::string> box_texts() {
        std::vector<std::string> v;
        for (auto &b : box_log()) v.push_back(b.text);
        return v;
    }
};

TEST_F(WinFileDialog, OpenListsTheFilterChecksTheNameAndMovesCurdir) {
    std::vector<std::string> seen;
    bool menus_off = false;
    u16 counted = 0;
    std::string title;
    // Two names that must be refused, then one that is taken. The second has 256 characters, one
    // more than a length byte can count. Each refusal has to leave the dialog up, or the next step
    // would find none.
    steps = {
        [&] {
            Widget fsb = shown_dialog();
            ASSERT_NE(fsb, nullptr);
            title = shell_title(fsb);
            seen = listed(fsb);
            menus_off = !XtIsSensitive(menu_bar);
            counted = dialog_win;
            enter(dir + "/missing.wkv");
        },
        [&] { enter(std::string(256, 'n')); },
        [&] { enter(dir + "/sub/d.wkv"); },
    };
    start_steps();
    uchar path[LSTR_BUF];
    // Blocks until the third step's name is accepted; by then the steps have filled the locals
    // checked below.
    ASSERT_EQ(FLOpenDialog(path, 1, 1060, 1062), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.wkv", "b.wkv"}));
    EXPECT_EQ(title, "Open Worksheet");
    EXPECT_TRUE(menus_off);  // no window manager
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(dialog_win, 0);
    EXPECT_TRUE(XtIsSensitive(menu_bar));
    EXPECT_EQ(str(path), dir + "/sub/d.wkv");
    // Accepting a file moves the current folder to the one holding it, here from dir to its "sub".
    EXPECT_EQ(std::string(curdir), dir + "/sub");
    auto texts = box_texts();
    // One box for each refused name and none for the accepted one.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("missing.wkv\" does not exist"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("too long"), std::string::npos) << texts[1];
}

TEST_F(WinFileDialog, EscapeCancelsAndLeavesCurdir) {
    // Takes effect because SetUp dropped the kept filters and nothing has read them since.
    setenv("VORLEX_WS_FILTER", "*.dif", 1);
    std::vector<std::string> seen;
    std::string title;
    escape_step(&title, &seen);
    start_steps();
    uchar path[LSTR_BUF];
    EXPECT_EQ(FLOpenDialog(path, 1, 1060, 1065), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"c.dif"}));
    EXPECT_EQ(title, "Load Worksheet");
    EXPECT_EQ(std::string(curdir), dir);
    unsetenv("VORLEX_WS_FILTER");
}

// File > Import... (the open command's dialog of kind 1): its title begins
// with the import's word, not the open's.
TEST_F(WinFileDialog, TheImportDialogIsTitledImport) {
    std::string title;
    escape_step(&title, nullptr);
    start_steps();
    uchar path[LSTR_BUF];
    EXPECT_EQ(FLOpenDialog(path, 2, 1061, 1063), 0);
    EXPECT_EQ(title, "Import Script");
}

TEST_F(WinFileDialog, SaveFitsTheNameToTheFormatAndAsksBeforeReplacing) {
    std::string first, in_sub, title;
    std::vector<std::string> seen;
    steps = {
        [&] {
            Widget fsb = shown_dialog();
            ASSERT_NE(fsb, nullptr);
            first = selection(fsb);
            title = shell_title(fsb);
            seen = listed(fsb);
            enter(dir + "/a.dif");  // a new file is accepted
        },
    };
    // The DIF format shown first: the native extension becomes ".dif".
    uchar name[LSTR_BUF];
    c2pcopy("Sheet.wkv", name);
    // The zero ends the list of formats.
    const u16 formats[] = {1051, 1052, 0};
    // Index 1 picks 1052, so the dialog must open with the DIF filter and "Sheet.wkv" proposed as
    // "Sheet.dif".
    u16 index = 1;
    start_steps();
    ASSERT_EQ(FLSaveDialog(name, formats, &index), 1);
    EXPECT_EQ(first, dir + "/Sheet.dif");
    EXPECT_EQ(title, "Save Worksheet");
    EXPECT_EQ(seen, (std::vector<std::string>{"c.dif"}));
    EXPECT_EQ(str(name), dir + "/a.dif");
    EXPECT_EQ(index, 1);

    // An existing file asks; Cancel keeps the dialog. A directory is entered
    // with the default name kept.
    std::strcpy(curdir, dir.c_str());
    // Starts the second half with an empty box log, so the count below covers this dialog alone.
    reset_controls_state();
    // The answer is the number of the button: 2 is the second of the two, Cancel, which must leave
    // the dialog up for the next step.
    queue_box_answers({2});
    steps = {
        [&] { enter(dir + "/a.wkv"); },
        [&] { enter(dir + "/sub"); },
        [&] {
            // Entering a folder lists it instead of closing the dialog. The pointer still rests
            // over the text field from the step before, so Escape needs no new move.
            in_sub = selection(shown_dialog());
            vxt::key(d, "Escape");
        },
    };
    c2pcopy("Untitled", name);
    // Index 0 picks 1051, which is why "Untitled" is proposed with ".wkv".
    index = 0;
    start_steps();
    EXPECT_EQ(FLSaveDialog(name, formats, &index), 0);
    auto texts = box_texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("a.wkv\" already exists"), std::string::npos) << texts[0];
    EXPECT_EQ(box_log()[0].buttons.size(), 2u);
    EXPECT_EQ(in_sub, fs::canonical(dir + "/sub").string() + "/Untitled.wkv");
}

TEST_F(WinFileDialog, ADocumentWindowRefusesInputWhileADialogIsUp) {
    vxt::testwin t;
    t.name = "Behind";
    ASSERT_TRUE(tk::open_test_window(t, "Behind", rctg{600, 600, 699, 799}));
    // The trace holds beeps from before this test's dialog too, so they are counted first and only
    // an increase is accepted as proof.
    size_t beeps_before = 0;
    {
        std::string tr = tk::trace_text();
        for (size_t p = 0; (p = tr.find("beep\n", p)) != std::string::npos; p++) beeps_before++;
    }
    // Forgets the events the window received while opening, so a mousedown found later can only
    // come from the click below.
    vxt::testkind_clear();
    steps = {
        [&] { vxt::click(d, XtWindow(static_cast<Widget>(t.w.shellw)), 50, 50); },
        [&] {
            Widget fsb = shown_dialog();
            point_at(XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT));
            vxt::key(d, "Escape");
        },
    };
    start_steps();
    uchar path[LSTR_BUF];
    EXPECT_EQ(FLOpenDialog(path, 1, 1060, 1062), 0);
    EXPECT_TRUE(vxt::testkind_lines(" mousedown").empty());
    size_t beeps = 0;
    std::string tr = tk::trace_text();
    for (size_t p = 0; (p = tr.find("beep\n", p)) != std::string::npos; p++) beeps++;
    EXPECT_GT(beeps, beeps_before);
    // The window record is a local of this test, so the window is closed before it goes out of
    // scope.
    WNCloseWindow(&t.w);
}

// The Open dialog is as wide as its folder's path: the filter field
// shows it whole. Its switch, clicked, lists every file of the folder;
// the next opening starts with the filter again.
TEST_F(WinFileDialog, OpenFitsItsPathAndListsEveryFileWhenAsked) {
    std::string deep = dir + "/a-folder-with-a-rather-long-name/and-another-long-folder-inside-it";
    fs::create_directories(deep);
    for (const char *f : {"e.wkv", "f.slk", "g.txt"}) std::ofstream(deep + "/" + f) << "x";
    std::strcpy(curdir, deep.c_str());
    int fieldw = 0, textw = 0, shellw = 0;
    std::vector<std::string> before, after, again;
    auto measure = [&](Widget fsb) {
        Widget f = XmFileSelectionBoxGetChild(fsb, XmDIALOG_FILTER_TEXT);
        XmFontList fl = nullptr;
        Dimension mw = 0, st = 0;
        XtVaGetValues(f, XmNfontList, &fl, XmNmarginWidth, &mw, XmNshadowThickness, &st, nullptr);
        char *t = XmTextFieldGetString(f);
        XmString x = XmStringCreateLocalized(t);
        // The room the whole text needs: its width in the field's own font plus margin and shadow
        // on both sides. A margin of 5 and a shadow of 2 would add 14 pixels.
        textw = XmStringWidth(fl, x) + 2 * (mw + st);
        XmStringFree(x);
        XtFree(t);
        XWindowAttributes a;
        // The size is asked of the server, so it is the width really on the screen and not one the
        // widget merely wished for.
        XGetWindowAttributes(display, XtWindow(f), &a);
        fieldw = a.width;
        XGetWindowAttributes(display, XtWindow(XtParent(fsb)), &a);
        shellw = a.width;
    };
    steps = {
        [&] {
            Widget fsb = shown_dialog();
            ASSERT_NE(fsb, nullptr);
            measure(fsb);
            before = listed(fsb);
            Widget all = XtNameToWidget(fsb, "allfiles");
            ASSERT_NE(all, nullptr);
            point_at(all);
            Position x = 0, y = 0;
            // Aims 8 pixels in from the left edge of the switch, halfway down, and not at its
            // middle, as the widget may be wider than its label.
            XtTranslateCoords(all, 8, Position(all->core.height / 2), &x, &y);
            vxt::click(d, DefaultRootWindow(display), x, y);
        },
        [&] {
            after = listed(shown_dialog());
            // The click left the pointer on the switch, so it goes back to the text field before
            // Escape is sent.
            point_at(XmFileSelectionBoxGetChild(shown_dialog(), XmDIALOG_TEXT));
            vxt::key(d, "Escape");
        },
    };
    start_steps();
    uchar path[LSTR_BUF];
    EXPECT_EQ(FLOpenDialog(path, 1, 1060, 1062), 0);
    EXPECT_GT(fieldw, 256);
    EXPECT_GE(fieldw, textw) << "the filter's path is cut";
    EXPECT_LE(shellw, WidthOfScreen(DefaultScreenOfDisplay(display)));
    EXPECT_EQ(before, (std::vector<std::string>{"e.wkv"}));
    EXPECT_EQ(after, (std::vector<std::string>{"e.wkv", "f.slk", "g.txt"}));
    // A second opening in the same test: the switch was left on, yet only the filtered file may be
    // listed.
    steps = {[&] {
        again = listed(shown_dialog());
        point_at(XmFileSelectionBoxGetChild(shown_dialog(), XmDIALOG_TEXT));
        vxt::key(d, "Escape");
    }};
    start_steps();
    EXPECT_EQ(FLOpenDialog(path, 1, 1060, 1062), 0);
    EXPECT_EQ(again, (std::vector<std::string>{"e.wkv"}));
}

TEST_F(WinFileDialog, NamesWithAnyBytesRoundTrip) {
    // The name mixes quotes and a space with bytes that do not form valid UTF-8, such as 0xe9
    // followed by a space.
    const std::string odd = std::string("caf\xe9 \xff\x80 \"q\".wkv");
    std::ofstream(dir + "/" + odd) << "x";
    steps = {[&] {
        Widget fsb = shown_dialog();
        ASSERT_NE(fsb, nullptr);
        Widget t = XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT);
        // The text is set directly instead of through enter(), which would have to produce these
        // bytes as keystrokes.
        XmTextFieldSetString(t, const_cast<char *>((dir + "/" + odd).c_str()));
        point_at(t);
        vxt::key(d, "Return");
    }};
    start_steps();
    uchar path[LSTR_BUF];
    ASSERT_EQ(FLOpenDialog(path, 1, 1060, 1062), 1);
    uchar back[LSTR_BUF];
    // The path comes back in the program's own coding, so it is converted before being compared
    // byte for byte with the name on disk.
    fnamestr2ecstr(path, back);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(back + 1), back[0]), dir + "/" + odd);
}

}  // namespace
