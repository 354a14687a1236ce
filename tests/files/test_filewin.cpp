// The real program with the file commands: a file named on the command
// line opens in its window, the open dialog's choice and the save dialog's
// choice run as recorded command lines (a path holding '"' included), and
// a SYLK save as leaves the sheet bound to its own file.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "files/files.h"
#include "files_fixture.h"
// The toolkit's headers after the test framework's (X11 defines None).
#include <X11/IntrinsicP.h>
#include <Xm/FileSB.h>
#include <Xm/TextF.h>
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/filedlg.h"
#include "shell/toolkit_util.h"
#include "support/xharness.h"

namespace {
std::string cmdquoted(const std::string &p) {
    std::string q = "\"";
    for (char c : p) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}
bool exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}
}  // namespace

class WinFiles : public FilesTest {
protected:
    std::string d;
    void SetUp() override {
        FilesTest::SetUp();
        d = vxt::fixture_display();
        ASSERT_FALSE(d.empty());
    }
    // A native file holding the number in A1.
    void book(const std::string &name, double v) {
        wsrec *ws = sheet("Book");
        num(ws, 0, 0, v);
        ASSERT_TRUE(save(ws, path(name.c_str()))) << cerror;
        free_ws(ws, 1);
        www = nullptr;
    }
};

TEST_F(WinFiles, OpenAndSaveAsThroughTheDialogs) {
    book("book.vxs", 42);
    book("q\"b.vxs", 7);
    const std::string quoted = path("q\"b.vxs");
    vxt::program p;
    p.args = {path("book.vxs")};
    ASSERT_TRUE(p.start());
    unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
    unsigned long win = vxt::wait_window(d, "book.vxs", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    ASSERT_TRUE(p.wait_trace("command\topen " + cmdquoted(path("book.vxs"))));

    // The open dialog: its choice becomes the line "Open <path>".
    vxt::move(d, win, 30, 30);
    vxt::key(d, "ctrl+o");
    unsigned long dlg = vxt::wait_window(d, "Open Worksheet", 20);
    ASSERT_NE(dlg, 0u);
    vxt::pause_ms(300);
    // A triple click selects the selection field's text; typing replaces it.
    vxt::move(d, dlg, 120, 388);  // below the "All files" switch
    vxt::run({"xdotool", "click", "--repeat", "3", "--delay", "80", "1"}, {{"DISPLAY", d}});
    vxt::pause_ms(200);
    vxt::type(d, quoted);
    vxt::key(d, "Return");
    EXPECT_TRUE(p.wait_trace("command\tOpen " + cmdquoted(quoted)));
    unsigned long second = vxt::wait_window(d, "q\"b.vxs", 20);
    ASSERT_NE(second, 0u) << p.stderr_text();

    // Save as SYLK from the File menu: the line names the format by its
    // label; the sheet keeps its own file.
    ASSERT_NE(bar, 0u);
    vxt::pause_ms(300);
    vxt::click(d, bar, 25, 17);
    vxt::pause_ms(500);
    vxt::click(d, bar, 60, 203);  // "Save As..."
    unsigned long save = vxt::wait_window(d, "Save Worksheet", 20);
    ASSERT_NE(save, 0u) << p.stderr_text();
    vxt::pause_ms(400);
    vxt::click(d, save, 157, 326);  // the format menu
    vxt::pause_ms(500);
    vxt::click(d, save, 105, 378);  // SYLK
    vxt::pause_ms(400);
    vxt::click(d, save, 42, 462);  // OK
    const std::string slk = quoted + ".slk";
    EXPECT_TRUE(p.wait_trace("command\tsave into SYLK " + cmdquoted(slk))) << p.stderr_text();
    vxt::pause_ms(300);
    ASSERT_TRUE(exists(slk));
    Bytes b = readbytes(slk);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ID;P");
    EXPECT_NE(vxt::wait_window(d, "q\"b.vxs", 2), 0u);  // still its own name

    // An independent reader finds the number.
    if (system("command -v ssconvert >/dev/null 2>&1") == 0) {
        std::string csv = path("peer.csv");
        std::string cmd = "ssconvert " + std::string("'") + slk + "' '" + csv + "' >/dev/null 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0);
        std::ifstream f(csv);
        std::string first;
        std::getline(f, first);
        EXPECT_EQ(first, "7");
    }

    ASSERT_TRUE(vxt::send_delete(d, bar));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
}

// Ctrl+S of a sheet read from a foreign file writes that file's own
// format under its name, which its peer reader then reads with the change.
TEST_F(WinFiles, SaveInPlaceOfAForeignFileKeepsItsFormat) {
    const struct {
        const char *name;
        u8 type;
        const char *head;
    } kinds[] = {{"book.slk", 5, "ID;P"}, {"book.dif", 1, "TABLE"}, {"book.wk1", 3, ""}, {"book.txt", 4, ""}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string f = path(k.name);
        wsrec *ws = sheet("Book");
        num(ws, 0, 0, 1);
        num(ws, 0, 1, 2);
        www = ws;
        reset_errors();
        ASSERT_TRUE(sssaveto(k.type, L(f.c_str()))) << cerror;
        free_ws(ws, 1);
        www = nullptr;
        struct stat st0;
        ASSERT_EQ(stat(f.c_str(), &st0), 0);
        // The Lotus head: the start record and version 0x0406 (WK1).
        const std::string head = k.type == 3 ? std::string("\x00\x00\x02\x00\x06\x04", 6) : k.head;
        const size_t headlen = head.size();
        vxt::program p;
        p.args = {f};
        ASSERT_TRUE(p.start());
        unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
        unsigned long win = vxt::wait_window(d, k.name, 30);
        ASSERT_NE(win, 0u) << p.stderr_text();
        vxt::pause_ms(300);
        vxt::type(d, "9");
        vxt::key(d, "Return");
        vxt::pause_ms(200);
        vxt::key(d, "ctrl+s");
        struct stat st1 {};
        for (int i = 0; i < 50; i++) {
            vxt::pause_ms(100);
            if (stat(f.c_str(), &st1) == 0 && st1.st_ino != st0.st_ino) break;
        }
        EXPECT_NE(st1.st_ino, st0.st_ino) << p.stderr_text();
        Bytes b = readbytes(f);
        ASSERT_GE(b.size(), headlen);
        if (k.type == 4) {
            // The text export writes the cells as shown: the numbers 9 and 2.
            const std::string line = std::string(b.begin(), b.end()).substr(0, std::string(b.begin(), b.end()).find('\n'));
            const size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            EXPECT_EQ(strtod(line.substr(0, tab).c_str(), nullptr), 9) << line;
            EXPECT_EQ(strtod(line.substr(tab + 1).c_str(), nullptr), 2) << line;
        } else EXPECT_EQ(std::string(b.begin(), b.begin() + long(headlen)), head);
        if (k.type != 4) {
            const std::string csv = path("peer.csv");
            std::string cmd = "ssconvert '" + f + "' '" + csv + "' >/dev/null 2>&1";
            EXPECT_EQ(system(cmd.c_str()), 0);
            std::ifstream in(csv);
            std::string first;
            std::getline(in, first);
            EXPECT_EQ(first, "9,2");
        }
        ASSERT_TRUE(vxt::send_delete(d, bar));
        EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
    }
}

// Sheets named on the command line get the questions of File > Open: the
// password of a protected sheet, then the question about a sheet's scripts
// (answered No with Return). Each window comes once its question is
// answered.
TEST_F(WinFiles, CommandLineSheetsAskTheOpenQuestions) {
    wsrec *ws = sheet("Locked");
    num(ws, 0, 0, 5);
    memcpy(ws->passwd[0].text, "\x06" "secret", 7);
    ASSERT_TRUE(save(ws, path("pw.vxs"))) << cerror;
    free_ws(ws, 1);
    ws = sheet("Scripted");
    ws->script = scload(nullptr, SCF_USE | SCF_NODUP | SCF_SHEET, "define v\ron RECALC\r v = 7\rend RECALC",
                        nullptr, nullptr);
    ASSERT_TRUE(ws->script) << cerror;
    ASSERT_TRUE(save(ws, path("s.vxs"))) << cerror;
    free_ws(ws, 1);
    www = nullptr;
    vxt::program p;
    p.args = {path("pw.vxs"), path("s.vxs")};
    ASSERT_TRUE(p.start());
    unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
    ASSERT_NE(bar, 0u) << p.stderr_text();
    unsigned long ask = vxt::wait_window(d, "Question", 30);
    ASSERT_NE(ask, 0u) << p.stderr_text();
    EXPECT_EQ(vxt::wait_window(d, "pw.vxs", 1), 0u);
    ASSERT_TRUE(vxt::move(d, ask, 60, 60));
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::type(d, "secret"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    unsigned long locked = vxt::wait_window(d, "pw.vxs", 30);
    ASSERT_NE(locked, 0u) << p.stderr_text();
    // The scripts question: an untitled box above the windows.
    unsigned long box = vxt::wait_newest(d, {bar, locked, ask}, 30);
    ASSERT_NE(box, 0u) << p.stderr_text();
    EXPECT_TRUE(vxt::comes_to_show(d, box, "s.vxs", vxt::box_font)) << "the question does not name its sheet";
    EXPECT_EQ(vxt::wait_window(d, "s.vxs", 1), 0u);
    ASSERT_TRUE(vxt::move(d, box, 40, 40));
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_NE(vxt::wait_window(d, "s.vxs", 30), 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::send_delete(d, bar));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
}

// A script that never ends still notices a termination signal: the
// program ends with status 1 as it does when idle.
TEST_F(WinFiles, EndlessScriptEndsOnTerminationSignal) {
    L n(path("loop.scv").c_str());
    scriptrec *s = scload(n, SCF_NODUP | SCF_USE, "define i\ri = 0\rwhile 1\r i = i + 1\rend while", nullptr, nullptr);
    ASSERT_TRUE(s) << cerror;
    ASSERT_EQ(scputfcb(n, s, 5), 1);
    ASSERT_EQ(scsave(s, 0), 1);
    scfree(&s);
    vxt::program p;
    p.args = {path("loop.scv")};
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.wait_trace("command\topen \"" + path("loop.scv") + "\"", 30)) << p.stderr_text();
    vxt::pause_ms(500);
    ASSERT_EQ(kill(p.pid, 0), 0) << "the loop ended by itself";
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait(30), 1) << p.stderr_text();
}

// ---- In this process, with real windows ---------------------------------------------

class WinFileCommands : public WinFiles {
protected:
    void SetUp() override {
        WinFiles::SetUp();
        ASSERT_TRUE(tk::program_started());
        reset_controls_state();
    }
    void TearDown() override {
        while (psswin) ssclose(psswin);
        while (firstws) free_ws(firstws, 1);
        tk::run_for(100);
        WinFiles::TearDown();
    }
    u16 run(const std::string &line) {
        reset_errors();
        return sscommand(line.c_str());
    }
    static std::string title(sswin *w) {
        return w && w->w.title ? std::string(reinterpret_cast<const char *>(w->w.title + 1), w->w.title[0]) : "";
    }
    size_t windowsof(wsrec *ws) {
        size_t n = 0;
        for (sswin *w = firstss; w; w = w->nextss) n += w->ws == ws;
        return n;
    }
    // Types the name into the save dialog once it is up and presses Return.
    // Static: a timer still pending after the test finds them, not the fixture.
    static inline std::string typed;
    static inline bool answering = false;
    static void answer(XtPointer, XtIntervalId *) {
        if (!answering) return;
        for (Cardinal i = 0; i < top_level->core.num_popups; i++) {
            Widget shell = top_level->core.popup_list[i];
            WidgetList kids = nullptr;
            Cardinal n = 0;
            XtVaGetValues(shell, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
            for (Cardinal k = 0; k < n; k++) {
                if (!XmIsFileSelectionBox(kids[k]) || !XtIsManaged(kids[k])) continue;
                Widget f = XmFileSelectionBoxGetChild(kids[k], XmDIALOG_TEXT);
                XmTextFieldSetString(f, const_cast<char *>(typed.c_str()));
                Position x = 0, y = 0;
                XtTranslateCoords(f, Position(f->core.width / 2), Position(f->core.height / 2), &x, &y);
                vxt::move(vxt::fixture_display(), DefaultRootWindow(display), x, y);
                XSync(display, False);
                vxt::key(vxt::fixture_display(), "Return");
                answering = false;
                return;
            }
        }
        XtAppAddTimeOut(ap_context, 300, answer, nullptr);
    }
};

// A second window copies the selection and is closed without the question;
// the last window of a modified sheet asks: Cancel keeps it, No closes it
// unsaved; Yes on a sheet without a file opens the save dialog and closes
// once the save went through.
TEST_F(WinFileCommands, SecondWindowAndTheCloseMatrix) {
    book("book.vxs", 42);
    ASSERT_TRUE(run("open \"" + path("book.vxs") + "\"")) << cerror;
    sswin *first = psswin;
    ASSERT_TRUE(first);
    wsrec *ws = first->ws;
    mk_set_cells(&first->sel, MK_CELLS, blk{1, 2, 1, 2});
    ASSERT_TRUE(run("new window")) << cerror;
    sswin *second = psswin;
    ASSERT_NE(second, first);
    EXPECT_EQ(second->ws, ws);
    EXPECT_EQ(windowsof(ws), 2u);
    EXPECT_EQ(second->sel.b.r1, 1);
    EXPECT_EQ(second->sel.b.c2, 2);
    EXPECT_EQ(title(first), "book.vxs:1");
    EXPECT_EQ(title(second), "book.vxs:2");

    num(ws, 3, 3, 9);
    ws->modified = 1;
    Bytes before = readbytes(path("book.vxs"));
    run("close");
    EXPECT_TRUE(box_log().empty());
    EXPECT_EQ(windowsof(ws), 1u);
    EXPECT_EQ(title(psswin), "book.vxs");
    queue_box_answers({3});
    run("close");
    EXPECT_EQ(box_log().size(), 1u);
    EXPECT_EQ(windowsof(ws), 1u);
    queue_box_answers({2});
    run("close");
    EXPECT_EQ(firstss, nullptr);
    EXPECT_EQ(readbytes(path("book.vxs")), before);

    // A new sheet has no file: Yes opens the save dialog.
    ASSERT_TRUE(run("new sheet \"\"")) << cerror;
    ASSERT_TRUE(psswin);
    EXPECT_EQ(title(psswin), "Worksheet");
    num(psswin->ws, 0, 0, 5);
    psswin->ws->modified = 1;
    typed = path("named.wkv");
    reset_controls_state();
    queue_box_answers({1});
    answering = true;
    XtAppAddTimeOut(ap_context, 500, answer, nullptr);
    run("close");
    answering = false;
    EXPECT_EQ(firstss, nullptr) << cerror;
    Bytes b = readbytes(path("named.wkv"));
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "VRLXVXSS");
    EXPECT_NE(tk::trace_text().find("command\tsave into native \"" + path("named.wkv") + "\""), std::string::npos);
}

// The window's place and size on the screen, and whether it was maximised,
// are saved in the file and come back when it is opened again: a maximised
// window reopens maximised and restores to where it was.
TEST_F(WinFileCommands, TheWindowsPlaceSizeAndStateComeBack) {
    auto screen = [](sswin *w, int settle) {
        std::vector<int> g(4, -1);
        if (!w || !w->w.shellw) return g;
        // Wait until the server reports the same geometry twice in a row.
        for (int i = 0; i < 40; i++) {
            tk::run_for(settle);
            XSync(display, False);
            Window sw = XtWindow(static_cast<Widget>(w->w.shellw)), child = 0;
            int x = 0, y = 0;
            XWindowAttributes a{};
            XTranslateCoordinates(display, sw, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            XGetWindowAttributes(display, sw, &a);
            std::vector<int> now{x, y, a.width, a.height};
            if (now == g) break;
            g = now;
        }
        return g;
    };
    const struct {
        const char *state;
        bool zoomed;
    } rows[] = {{"", false}, {"window maximise", true}};
    for (const auto &r : rows) {
        book("place.vxs", 1);
        const std::string open = "open \"" + path("place.vxs") + "\"";
        ASSERT_TRUE(run(open)) << cerror;
        ASSERT_TRUE(run("window move (1440, 1080)")) << cerror;
        ASSERT_TRUE(run("window size (7200, 4320)")) << cerror;
        const std::vector<int> normal = screen(psswin, 100);
        if (*r.state) ASSERT_TRUE(run(r.state)) << cerror;
        const std::vector<int> shown = screen(psswin, 100);
        if (r.zoomed) EXPECT_NE(shown, normal);
        ASSERT_TRUE(run("save")) << cerror;
        wsrec *ws = psswin->ws;
        EXPECT_EQ((u16(ws->view[12]) & 0x8000) != 0, r.zoomed) << r.state;
        ASSERT_TRUE(run("close discard"));
        ASSERT_EQ(firstss, nullptr);
        ASSERT_TRUE(run(open)) << cerror;
        EXPECT_EQ(screen(psswin, 100), shown) << r.state;
        if (r.zoomed) {
            ASSERT_TRUE(run("window restore"));
            EXPECT_EQ(screen(psswin, 100), normal);
        }
        ASSERT_TRUE(run("close discard"));
    }
}
