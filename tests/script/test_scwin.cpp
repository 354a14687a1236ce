// Script windows on the fixture's server: opening, compiling from the
// window, closing, scrolling, learn mode, printing and the script commands.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Xlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "controls/edit.h"
#include "engine/eval.h"
#include "graphics/graphics.h"
#include "graphics/ps.h"
#include "graphics/pstest.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/cmdgroups.h"
#include "script/menustate.h"
#include "script/script.h"
#include "script/scwin.h"
#include "script_fixture.h"
#include "shell/event.h"
#include "shell/page.h"
#include "shell/paint.h"
#include "shell/toolkit_util.h"
#include "shell/window.h"
#include "shell/xfcn.h"
#include "support/scwin_util.h"
#include "support/tools.h"
#include "support/resets.h"
#include "support/window_util.h"
#include "shell/resources.h"
#include "lib/dates.h"

namespace {

// Drives script windows through their own entry points: key, scroll and close handlers, compiled
// command lines and raw command bytes. The helpers here turn a window's text, selection and title
// into plain strings to compare. A fixture makes a scratch directory and resets the script, window
// and error globals around a test; a second fixture built on it also captures print jobs. Tests
// open a window, usually reach it through the front-window global pscwin, edit or run something,
// then check the script record, the file on disk and the error globals. Text goes through two
// buffers: the window's field, and the script's source, which a successful compile fills from the
// field.
std::string fieldtext(scwin *s) {
    edrec &e = s->field.k.field;
    std::string t(reinterpret_cast<const char *>(e.text), size_t(e.length));
    for (char &c : t)
        if (c == '\r') c = '\n';
    return t;
}
// Returns the selected bytes as they are stored. Unlike fieldtext it does not turn CR into LF, so
// expected values here must end their lines with \r.
std::string selected(scwin *s) {
    edrec &e = s->field.k.field;
    return std::string(reinterpret_cast<const char *>(e.text) + e.selstart, size_t(e.selend - e.selstart));
}
// Window titles carry their length in the first byte, so the characters start at offset 1. A null
// window or a window without a title gives an empty string.
std::string title(wind *w) { return w && w->title ? std::string(reinterpret_cast<const char *>(w->title) + 1, w->title[0]) : ""; }

// A script of n lines, CR-ended: "define x", then "x = 2" .. "x = n".
std::string lines(int n) {
    // The definition counts as the first line, so lines(3) is "define x", "x = 2", "x = 3", and
    // the last number equals the line count. With n = 0 the text is empty, with no line end at
    // all.
    std::string s = n > 0 ? "define x\r" : "";
    for (int i = 2; i <= n; i++) s += "x = " + std::to_string(i) + "\r";
    return s;
}

// Every test starts with cleared script and error state and its own directory under /tmp. Much of
// the tested code talks through globals such as pwin, pscwin, lerror and firstscript, so anything
// a test leaves in them would reach the next one.
class WinScript : public ScriptTest {
protected:
    std::string dir;
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_TRUE(tk::drawing_ready());
        script_reset();
        reset_errors();
        deskrctg = {40, 0, 900, 1100};
        char d[] = "/tmp/vx_scwin_XXXXXX";
        ASSERT_NE(mkdtemp(d), nullptr);
        dir = d;
        vorlex_dir = getenv("VORLEX");
    }
    // Script windows go first, then whatever other windows are still linked from pwin. Closing the
    // last window sets the program to quit, so maccdone and the event state are cleared after the
    // closing, not before it. The base fixture is torn down last, as its set-up ran first.
    void TearDown() override {
        scwin_reset();
        while (pwin) WNCloseWindow(pwin);
        maccdone = 0;
        reset_event_state();
        do_my_events();
        script_reset();
        prrun_reset();
        WNFreePage(&scprintpage);
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str())) {
        }
        ScriptTest::TearDown();
    }
    // Written in binary mode so that CR line ends and NUL bytes reach the disk unchanged. An
    // existing file of the same name is replaced. The result is the full path.
    std::string file(const std::string &name, const std::string &body) {
        std::string p = dir + "/" + name;
        std::ofstream(p, std::ios::binary) << body;
        return p;
    }
    // Opens a window on text given directly instead of read from a file. scopen wants a
    // length-prefixed name, hence the c2pcopy. The new window is taken from pscwin, so this relies
    // on a successful open putting it in front; a failed open gives null.
    static scwin *open(const std::string &name, const std::string &text) {
        uchar n[LSTR_BUF];
        c2pcopy(name.c_str(), n);
        if (!scopen(n, text.c_str(), nullptr, nullptr, 0x100A)) return nullptr;
        return pscwin;
    }
    // Calls the print handler directly with a one-byte argument block. The bound is set just past
    // that byte, where the arguments end.
    static u16 print(u8 sub) {
        u8 args[] = {sub};
        cmdbound bound(args + 1);
        return scprint(args);
    }
    // Sends the characters one by one through the window's key handler, so they go in at the caret
    // and mark the field as changed the way real typing does. A \n is sent as 13, the code of the
    // Return key.
    static void type(scwin *s, const std::string &t) {
        for (char c : t) s->w.funcs.charkey(&s->w, u8(c == '\n' ? 13 : c), 0);
    }
    // Compiles the command line and runs it as one command: the handler's
    // result (0 when it does not compile). extra bytes go after it.
    static u16 runcmd(const std::string &line, const std::vector<u8> &extra = {}) {
        // The compiled bytes are copied out of the shared cmdbuf so that the extra bytes can be
        // appended. A line that does not compile also fails the test here, so a 0 from a handler
        // can be told from a 0 for bad syntax.
        u16 n = compcmdline(line.c_str());
        EXPECT_GT(n, 0) << line;
        if (!n) return 0;
        std::vector<u8> c(cmdbuf, cmdbuf + n);
        c.insert(c.end(), extra.begin(), extra.end());
        return sscmd(c.data(), u16(c.size()));
    }
    // For commands given as bytes instead of text: "21 06 01" becomes the three bytes 0x21, 0x06,
    // 0x01 and goes straight to the dispatcher, without the command-line compiler.
    static u16 cmd(const std::string &hexbytes) {
        std::vector<u8> c = unhex(hexbytes);
        return sscmd(c.data(), u16(c.size()));
    }
};

TEST_F(WinScript, ANewWindowTakesTypedTextAndCompilesIt) {
    scwin *s = open("Untitled", "");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pwin, &s->w);
    EXPECT_EQ(s->w.winkind, WKIND_SCRIPT);
    EXPECT_EQ(title(&s->w), "Untitled");
    EXPECT_EQ(sss, s->script);
    EXPECT_EQ(s->script->uses, 1);
    type(s, "define a\na = 1\n");
    EXPECT_EQ(fieldtext(s), "define a\na = 1\n");
    EXPECT_EQ(scwinchanged(s), 1);
    ASSERT_EQ(sccompile(s->script, 0), 1);
    // The source keeps CR line ends, while fieldtext showed the same text with LF. Compiling
    // clears the field's changed mark but sets the window's modified mark: the first says the code
    // is out of date, the second that the text has not been saved.
    EXPECT_STREQ(s->script->source, "define a\ra = 1\r");
    EXPECT_NE(s->script->code, nullptr);
    EXPECT_EQ(scwinchanged(s), 0);
    EXPECT_EQ(s->modified, 1);  // no owner: the window's own mark
    // Unchanged text is not taken again: the field may differ unmarked.
    s->field.k.field.text[0] = 'q';
    ASSERT_EQ(sccompile(s->script, 0), 1);
    EXPECT_EQ(s->script->source[0], 'd');
    // The close box runs text 105 as a command line; the compiled text was
    // never saved, so it asks (No closes).
    tracefile tf;
    queue_box_answers({2});
    s->w.funcs.close(&s->w);
    EXPECT_NE(tf.take().find("command\tclose\n"), std::string::npos);
}

TEST_F(WinScript, AFailingLineIsSelectedAndTheOldSourceKept) {
    std::string good = lines(11);
    scwin *s = open("Twelve", good);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(sccompile(s->script, 0), 1);
    std::string bad = good + "y = (1 +\r" + "z = 2\r";
    edloadtext(&s->field, reinterpret_cast<const u8 *>(bad.data()), s32(bad.size()), sceveryinstance);
    // Loading text from code is not typing, so the mark is set by hand. Without it sccompile would
    // treat the field as already compiled and never look at the bad line.
    s->field.k.field.flags |= EDF_CHANGED;
    EXPECT_EQ(sccompile(s->script, 0), 0);
    // The whole line is selected, its CR included. The failed compile leaves the earlier source in
    // place but the script is no longer marked ready, and the field keeps its changed mark so that
    // a later compile tries again.
    EXPECT_EQ(selected(s), "y = (1 +\r");
    EXPECT_EQ(std::string(s->script->source), good);
    EXPECT_EQ(s->script->flags & SCF_READY, 0);
    EXPECT_EQ(scwinchanged(s), 1);  // still to be compiled
}

TEST_F(WinScript, ARunningScriptIsNotCompiledAndSavingKeepsItsCode) {
    std::string path = file("busy.scv", "define x\rx = 1\r");
    uchar n[LSTR_BUF];
    c2pcopy(path.c_str(), n);
    ASSERT_EQ(scopen(n, nullptr, nullptr, nullptr, 0x100A), 1);
    scwin *s = pscwin;
    ASSERT_EQ(sccompile(s->script, 0), 1);
    const u8 *code = s->script->code;
    // The caret is still at the start of the freshly opened text, so the typed line lands before
    // "define x", as the saved file shows further down.
    type(s, "timer start\n");
    // A nonzero busy entry stands for a handler in progress. Compiling would replace the code that
    // handler is running, so it is refused with error 1371 and the code pointer must stay the
    // same.
    s->script->busy[SCH_IDLE] = 1;  // a handler runs
    reset_errors();
    EXPECT_EQ(sccompile(s->script, 0), 0);
    EXPECT_EQ(lerror, 1371);
    EXPECT_EQ(s->script->code, code);
    // Saving writes the field's text, not the compiled source, so the new line reaches the file
    // although it could not be compiled. The CR line ends of the original file come out as LF.
    EXPECT_EQ(scsave(s->script, 0), 1);
    EXPECT_EQ(s->script->code, code);
    EXPECT_EQ(scwinchanged(s), 1) << "compiled when it next runs";
    EXPECT_EQ(pst::slurp(path), "timer start\ndefine x\nx = 1\n");
    s->script->busy[SCH_IDLE] = 0;
    EXPECT_EQ(sccompile(s->script, 0), 1);
    EXPECT_EQ(scwinchanged(s), 0);
}

// Compiling takes the edits into the script but not into its file: closing
// still asks, and only saving clears the window's modified mark.
TEST_F(WinScript, ACompiledButUnsavedWindowAsksBeforeClosing) {
    const struct {
        bool save;   // saved after compiling
        int answer;  // 0: no question expected; 1 Yes, 2 No, 3 Cancel
        bool closed;
        const char *file;
    } rows[] = {
        {false, 1, true, "define x\nx = 2\n"},
        {false, 2, true, "define x\r"},  // the file as it was
        {false, 3, false, "define x\r"},
        {true, 0, true, "define x\nx = 2\n"},
    };
    for (const auto &r : rows) {
        maccdone = 0;  // closing the last window quits: start afresh
        reset_event_state();
        // Written anew for each row, because the rows that save leave a changed file behind. Its
        // CR ending also tells the outcomes apart: a saved file has LF line ends, an untouched one
        // still has the CR.
        std::string path = file("edits.scv", "define x\r");
        uchar n[LSTR_BUF];
        c2pcopy(path.c_str(), n);
        ASSERT_EQ(scopen(n, nullptr, nullptr, nullptr, 0x100A), 1);
        scwin *s = pscwin;
        // Moves the caret to the end so that "x = 2" follows the definition. Typed at the start it
        // would come before "define x".
        s->field.k.field.selstart = s->field.k.field.selend = s->field.k.field.length;
        type(s, "x = 2\n");
        ASSERT_EQ(sccompile(s->script, 0), 1);
        EXPECT_EQ(scwinchanged(s), 0);
        EXPECT_EQ(scwinmodified(s), 1) << r.answer;
        if (r.save) {
            ASSERT_EQ(sscommand("save"), 1) << cerror;
            EXPECT_EQ(s->modified, 0);
            EXPECT_EQ(scwinmodified(s), 0);
        }
        reset_controls_state();
        if (r.answer) queue_box_answers({r.answer});
        sscommand("close");
        const auto &log = box_log();
        ASSERT_EQ(log.size(), r.answer ? 1u : 0u) << r.answer;
        if (r.answer) {
            EXPECT_EQ(log[0].text, "Save the changes to \"edits.scv\"?");
        }
        EXPECT_EQ(pscwin == nullptr, r.closed) << r.answer;
        EXPECT_EQ(pst::slurp(path), r.file) << r.answer;
        // The Cancel row leaves its window open. It is closed directly here so that the next row
        // starts without a script window.
        if (pscwin) scclose(&pscwin->w);
    }
}

TEST_F(WinScript, ScrollCodesAndTheScrollBar) {
    // The line of 300 characters gives the sideways codes something to scroll over; the numbered
    // lines are all short. The 200 lines do the same for the vertical codes.
    std::string wide(300, 'w');
    scwin *s = open("Long", lines(200) + wide + "\r");
    ASSERT_NE(s, nullptr);
    edrec &e = s->field.k.field;
    wind *w = &s->w;
    auto scroll = [&](s16 code) { w->funcs.scroll(w, code, 0); };
    // A page step moves nvisible - 1 lines, keeping one line in view. With two visible lines or
    // fewer, a page would be no more than a single line step and the checks could not tell them
    // apart.
    ASSERT_GT(e.nvisible, 2);
    scroll(3);
    EXPECT_EQ(e.topline, 1);
    scroll(1);
    EXPECT_EQ(e.topline, 0);
    s32 nv = e.nvisible;
    scroll(7);
    EXPECT_EQ(e.topline, nv - 1);
    scroll(5);
    EXPECT_LE(e.topline, 1);  // a page back
    scroll(1);
    EXPECT_EQ(e.topline, 0);
    scroll(4);
    // The codes come in opposite pairs: 3 and 1 move a line down and up, 7 and 5 a page, 4 and 2
    // sixteen units right and left, 8 and 6 half the view's width, 10 and 9 to the end and the
    // start of the text.
    EXPECT_EQ(e.horiz, 16);
    scroll(2);
    EXPECT_EQ(e.horiz, 0);
    scroll(8);
    EXPECT_EQ(e.horiz, (e.view.right - e.view.left) / 2);
    scroll(6);
    EXPECT_EQ(e.horiz, 0);
    scroll(10);
    EXPECT_EQ(e.selstart, e.length);
    EXPECT_GT(e.topline, 100);
    scroll(9);
    EXPECT_EQ(e.selstart, 0);
    EXPECT_EQ(e.topline, 0);
    edselect(&s->field, 2, 2, sceveryinstance);
    scroll(12);
    EXPECT_EQ(e.selstart, 8);  // "define x", before the line end
    scroll(13);
    EXPECT_EQ(e.selstart, 0);
    // A drag remembers the position; setting moves there.
    ASSERT_GT(w->vsbrange, 0);
    w->funcs.scrollbar(w, 0, 0, s16(w->vsbrange / 2));
    EXPECT_EQ(new_pos, w->vsbrange / 2);
    EXPECT_EQ(e.topline, 0);
    w->funcs.scrollbar(w, 0, 1, 0);
    EXPECT_EQ(e.topline, e.nlines * (w->vsbrange / 2) / w->vsbrange);
    EXPECT_GT(w->vsbvalue, 0);
}

TEST_F(WinScript, WithoutSourceNoWindowAndRenameRetitles) {
    // A compiled copy without its source.
    std::string src = file("lib.scv", "timer start\r");
    std::string out = dir + "/bare.scv";
    char line[1024];
    std::snprintf(line, sizeof line, "script savecompiled \"%s\", \"%s\"", src.c_str(), out.c_str());
    // The extra byte follows the compiled line as one more argument. The handler's 0 does not mean
    // failure here, so success is judged by the file being there to read.
    EXPECT_EQ(runcmd(line, {0}), 0);  // 0: only the code
    ASSERT_EQ(access(out.c_str(), R_OK), 0);
    reset_errors();
    uchar name[LSTR_BUF];
    c2pcopy(out.c_str(), name);
    EXPECT_EQ(scopen(name, nullptr, nullptr, nullptr, 0x100A), 0);
    EXPECT_EQ(lerror, 109);
    EXPECT_EQ(pwin, nullptr);
    EXPECT_EQ(firstscript, nullptr);
    // Renaming binds a new file and retitles.
    scwin *s = open("Old", "timer start\r");
    ASSERT_NE(s, nullptr);
    std::string fresh = dir + "/New.scv";
    c2pcopy(fresh.c_str(), name);
    ASSERT_EQ(screname(name, s->script), 1);
    // The title becomes the full path handed to screname, not just the last part of it.
    EXPECT_EQ(title(&s->w), fresh);
}

TEST_F(WinScript, EditingGroupsActOnTheFrontWindowsText) {
    scwin *s = open("Edit", "abc\rdef\r");
    ASSERT_NE(s, nullptr);
    // The menu states are a snapshot: they change when apmenuupdate runs, not when the selection
    // does. It must therefore be called again after edselect before the states are read.
    apmenuupdate();
    EXPECT_EQ(menustates()[204], 0);  // copy: nothing selected
    edselect(&s->field, 0, 4, sceveryinstance);
    apmenuupdate();
    EXPECT_EQ(menustates()[204], 1);
    EXPECT_EQ(menustates()[176], 1);
    EXPECT_EQ(menustates()[91], 1);
    // Bytes 0 to 4 are "abc" and its CR, so clearing them removes the first line whole and leaves
    // "def" at the top.
    EXPECT_EQ(cmd("07"), 1);  // clear
    EXPECT_EQ(fieldtext(s), "def\n");
    edselect(&s->field, 0, 3, sceveryinstance);
    runcmd("set font size 14");
    EXPECT_EQ(s->field.k.field.fonts[s->field.k.field.nfonts - 1].size, 14);
    // An empty run text runs the front window's script.
    edloadtext(&s->field, reinterpret_cast<const u8 *>("timer start\r"), 12, sceveryinstance);
    s->field.k.field.flags |= EDF_CHANGED;
    EXPECT_EQ(runcmd("run \"\""), 1);
    EXPECT_NE(s->script->code, nullptr);
}

// ---- Learn mode ------------------------------------------------------------------------

TEST_F(WinScript, LearnModeRecordsLinesSelectionsAndEndsWithItsWindow) {
    scwin *l = open("Learn", "");
    ASSERT_NE(l, nullptr);
    // Learning attaches to the script window that is in front at this moment and stays with it,
    // even when another window comes to the front later.
    sclearn(1);
    EXPECT_EQ(learnwind, l);
    apmenuupdate();
    EXPECT_EQ(menustates()[90], 3);  // ticked while learning
    sscommand("timer start");
    // The flag 1 marks a line that the next flagged line may overwrite, so a run of selections
    // leaves just its last one. Any other recorded text makes it permanent.
    sclearntext("select A1", 1);
    sclearntext("select B2", 1);  // replaces the one before
    sscommand("+timer start");
    sclearntext("select C3", 1);
    sclearntext("D4 entered", 0);
    sclearntext("select E5", 1);
    // The pieces follow in order: A1 was overwritten by B2, and the "+" was dropped from the
    // second command. sscommand's lines end with a line end, but text given to sclearntext is
    // added as it is, which is why "timer start" follows "select B2" directly.
    EXPECT_EQ(fieldtext(l), "timer start\nselect B2timer start\nselect C3D4 entered\nselect E5");
    // Another window in front: the lines still go to the learn window.
    scwin *o = open("Other", "");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(pscwin, o);
    sscommand("timer start");
    EXPECT_EQ(fieldtext(o), "");
    EXPECT_NE(fieldtext(l).find("select E5timer start\n"), std::string::npos);
    scclose(&l->w);
    EXPECT_EQ(learnwind, nullptr);
    apmenuupdate();
    EXPECT_EQ(menustates()[90], 1);
    sscommand("timer start");
    EXPECT_EQ(fieldtext(o), "");
}

TEST_F(WinScript, ThePrefixesDecideWhatIsRecorded) {
    // A "+" is removed and the line is still recorded; an "@" keeps the line out, on whichever
    // side of the "+" it stands. Two commands joined by a semicolon are recorded once, as the line
    // was given, not split.
    const struct {
        const char *line, *learned;
    } rows[] = {
        {"timer start", "timer start\n"},
        {"+timer start", "timer start\n"},
        {"@timer start", ""},
        {"+@timer start", ""},
        {"@+timer start", ""},
        {"timer start;timer start", "timer start;timer start\n"},
    };
    for (auto &r : rows) {
        scwin *l = open("Prefix", "");
        ASSERT_NE(l, nullptr);
        sclearn(1);
        sscommand(r.line);
        EXPECT_EQ(fieldtext(l), r.learned) << r.line;
        scclose(&l->w);
    }
}

// ---- Printing ---------------------------------------------------------------------------

class WinScriptPrint : public WinScript {
protected:
    s32 (*keep)(char *const argv[]) = nullptr;
    void SetUp() override {
        WinScript::SetUp();
        ASSERT_EQ(read_messages(), 1);
        ASSERT_EQ(ReadPrinterInfo(), 1);
        // The hook that would run the print command is replaced by one that keeps the PostScript
        // in pst::printed(), so no printer is needed. The old hook is kept for TearDown, and the
        // buffer is cleared so that an earlier job is not counted.
        keep = ps_run_command;
        ps_run_command = pst::keep_print;
        pst::printed().clear();
    }
    void TearDown() override {
        ps_run_command = keep;
        free_printer_info();
        WinScript::TearDown();
    }
    static size_t pages(const std::string &ps) {
        size_t n = 0;
        // Counts each place where "showpage" appears in the job's text, so a prologue that
        // mentioned the word would add to the count.
        for (size_t at = ps.find("showpage"); at != std::string::npos; at = ps.find("showpage", at + 1)) n++;
        return n;
    }
};

TEST_F(WinScriptPrint, PagesHeaderAndLineCounts) {
    scwin *s = open("Listing", lines(3));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(print(1), 1);
    std::string ps = pst::printed();
    ASSERT_EQ(pages(ps), 1u);
    std::string dirps = dir + "/p.ps";
    std::ofstream(dirps) << ps;
    // Ghostscript's txtwrite device turns the page back into plain text. This checks what is
    // really drawn on the page, rather than strings that may be split or encoded in the
    // PostScript.
    std::string text = pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=txtwrite -sOutputFile=- '" + dirps + "' 2>&1");
    EXPECT_NE(text.find("Listing"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
    EXPECT_NE(text.find("x = 3"), std::string::npos) << text;
    // The date in the header, by the mask of date kind 8.
    double now = 0;
    getnow(&now);
    days_to_mmddyy(&now);
    uchar d[LSTR_BUF + 1] = {};
    dtformat(d, dtfmts[3]);
    EXPECT_NE(text.find(std::string(reinterpret_cast<char *>(d) + 1, d[0])), std::string::npos) << text;
    // n lines per page: n make one page, n + 1 two.
    wind port{};
    port.port.height = 3000;
    port.port.dpiy = 72;
    u16 one = 1;
    DSetFont(&s->field.k.field.fonts[0]);
    s32 h = DQryAscent() + DQryDescent() + DQryLeading();
    ASSERT_GT(h, 0);
    // Works out how many lines fit on the made-up port: the height less both margins, divided by
    // the line height, less two lines. With margins of 72 units and a line height of 12 that is
    // (3000 - 72) / 12 - 2 = 242.
    s32 n = (3000 - t2d(72, s16(s->field.k.field.topmargin + s->field.k.field.bottommargin))) / h - 2;
    scwin *m = open("Exact", lines(int(n)));
    ASSERT_NE(m, nullptr);
    port.port.width = 600;
    // A result of 1 means another page follows the one asked for, 0 that none does. The function
    // takes no window, so the listing to be counted must be in front; that is why "Exact" is
    // closed before "More" is opened.
    EXPECT_EQ(scpagefct(&port, &one), 0);
    scclose(&m->w);
    m = open("More", lines(int(n) + 1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(scpagefct(&port, &one), 1);
    u16 two = 2;
    EXPECT_EQ(scpagefct(&port, &two), 0);
    u16 three = 3;
    // A page number past the end also gives 0, so a caller that goes on while the result is 1
    // stops.
    EXPECT_EQ(scpagefct(&port, &three), 0);
    DInstallDriver(&screen_driver);
}

TEST_F(WinScriptPrint, EmptyTextsSubCodesAndNoRoom) {
    scwin *s = open("Empty", "");
    ASSERT_NE(s, nullptr);
    // Printing an empty text succeeds without sending a job; an empty buffer, not the return
    // value, shows that nothing was printed.
    EXPECT_EQ(print(1), 1);
    EXPECT_EQ(pst::printed(), "");  // no page
    EXPECT_EQ(print(3), 0);
    // Not one line fits: an error, and the job is dropped.
    scclose(&s->w);
    s = open("Huge", lines(3));
    ASSERT_NE(s, nullptr);
    // A margin far larger than the paper leaves no room for a single line. The command still
    // returns 1, so the failure shows in lerror and in the empty print buffer.
    s->field.k.field.bottommargin = 32000;
    reset_errors();
    EXPECT_EQ(print(1), 1);
    EXPECT_EQ(lerror, 1372);
    EXPECT_EQ(pst::printed(), "");
}

// ---- Script commands ------------------------------------------------------------------------

TEST_F(WinScript, LibrariesLoadAndUnload) {
    std::string lib = file("Tools", "function f()\r return 1\rend function\r");
    char line[1024];
    std::snprintf(line, sizeof line, "script library \"%s\"", lib.c_str());
    EXPECT_EQ(sscommand(line), 1);
    ASSERT_NE(firstscript, nullptr);
    EXPECT_TRUE(firstscript->flags & SCF_MENU);
    // Unloading goes by the file's own name without its directory, and case does not matter:
    // "tools" finds the library loaded from the path ending in "Tools".
    EXPECT_EQ(sscommand("script unload \"tools\""), 1);
    EXPECT_EQ(firstscript, nullptr);
    reset_errors();
    EXPECT_EQ(sscommand("script unload \"tools\""), 1);  // nothing listed: 0, no error
    EXPECT_EQ(lerror, 0);
    std::snprintf(line, sizeof line, "script library \"%s/none\"", dir.c_str());
    EXPECT_EQ(sscommand(line), 0);  // a clear error
    EXPECT_NE(lerror, 0);
}

TEST_F(WinScript, LoadAndRunGoesBackToTheCaller) {
    // With no window the set commands change the application's font.
    fontrec keep = defappfont;
    // The two scripts set different things so that both can be seen: bold can come only from the
    // inner one, once the style is cleared. A final size of 12 instead of 10 shows that the rest
    // of the calling line ran after the load.
    std::string inner = file("inner.scv", "set font style \"B\"\r");
    std::string line = "set font size 10;script load \"" + inner + "\";set font size 12";
    defappfont.style = 0;
    EXPECT_EQ(sscommand(line.c_str()), 1);
    EXPECT_TRUE(defappfont.style & FONT_BOLD) << "the loaded script ran";
    EXPECT_EQ(defappfont.size, 12) << "the caller went on after it";
    EXPECT_EQ(firstscript, nullptr) << "it holds no use of its own";
    defappfont = keep;
}

TEST_F(WinScript, CompileLearnClearErrorsAbortKeyAndProviders) {
    EXPECT_EQ(cmd("21 05"), 0);  // no window
    scwin *s = open("Cmds", "timer start\r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cmd("21 05"), 1);
    EXPECT_NE(s->script->code, nullptr);
    EXPECT_EQ(cmd("21 06 01"), 1);
    EXPECT_EQ(learnwind, s);
    EXPECT_EQ(cmd("21 06 00"), 1);
    EXPECT_EQ(learnwind, nullptr);
    // Raises an error on purpose so that the next command has something to clear. That command
    // returns 0 even though it works, so the error globals are checked one by one.
    error(1184);
    EXPECT_EQ(cmd("21 07"), 0);
    EXPECT_EQ(cerror, 0);
    EXPECT_EQ(lerror, 0);
    EXPECT_EQ(errcount, 0u);
    EXPECT_EQ(lasterror, 0u);
    EXPECT_EQ(scerrstr[0], 0);
    EXPECT_EQ(cmd("21 09 00"), 0);
    EXPECT_EQ(allowabort, 0);
    EXPECT_EQ(cmd("21 09 01"), 0);
    EXPECT_EQ(allowabort, 1);
    EXPECT_EQ(cmd("21 0D"), 0);
    char line[1024];
    std::snprintf(line, sizeof line, "script provider \"%s/nothing\"", dir.c_str());
    EXPECT_EQ(runcmd(line), 0);
    std::snprintf(line, sizeof line, "script open \"%s/missing.scv\"", dir.c_str());
    reset_errors();
    EXPECT_EQ(sscommand(line), 0);
    EXPECT_NE(lerror, 0);
    // A failed open leaves the window that was in front where it was.
    EXPECT_EQ(pscwin, s);
}

TEST_F(WinScript, AttachingAndEditingAttachedScripts) {
    // Builds a sheet window by hand with two button controls, one of them on a locked object. The
    // attach command must give a script to the sheet and to the unlocked button but pass over the
    // locked one.
    sswin *sw = sheetwindow(ws, blk{0, 0, 0, 0});
    sw->w.next = nullptr;
    psswin = sw;
    ctrl *free_ = CTAddButton(reinterpret_cast<const uchar *>("\001a"));
    ctrl *locked = CTAddButton(reinterpret_cast<const uchar *>("\001b"));
    chart objs[2] = {};
    objs[0].chkind = objs[1].chkind = CHK_CONTROL;
    objs[0].id = 1;
    objs[1].id = 2;
    objs[0].k.control = free_;
    objs[1].k.control = locked;
    objs[1].flags = CHF_LOCKED;
    mkblk *a = addblk(sw, blk{}, MK_OBJECT);
    a->g.obj = &objs[0];
    mkblk *b = addblk(sw, blk{}, MK_OBJECT);
    b->g.obj = &objs[1];
    pwin = &sw->w;
    EXPECT_EQ(runcmd("script attach source \"timer start\""), 1);
    ASSERT_NE(ws->script, nullptr);
    EXPECT_TRUE(ws->script->flags & SCF_SHEET);
    ASSERT_NE(free_->script, nullptr);
    // The sheet and the control must not share one script record: they are freed separately at the
    // end of this test, and a shared record would be freed twice.
    EXPECT_NE(free_->script, ws->script) << "each block decodes its own copy";
    EXPECT_EQ(locked->script, nullptr);
    // One window per control and one for the sheet, titled by 1086 and 1087.
    objs[1].flags = 0;
    EXPECT_EQ(cmd("21 0A"), 1);
    std::vector<std::string> titles;
    for (wind *w = pwin; w; w = w->next)
        if (w->winkind == WKIND_SCRIPT) titles.push_back(title(w));
    // The list runs from front to back and a new window goes in front, so this order means the
    // sheet's window was opened first and Control 2's last.
    EXPECT_EQ(titles, (std::vector<std::string>{"Main/Control 2", "Main/Control 1", "Main/Worksheet"}));
    // Again, with the sheet in front: the open windows come to the front,
    // no new ones.
    for (wind **pp = &pwin; *pp; pp = &(*pp)->next)
        if (*pp == &sw->w) {
            *pp = sw->w.next;
            break;
        }
    sw->w.next = pwin;
    pwin = &sw->w;
    EXPECT_EQ(cmd("21 0A"), 1);
    size_t count = 0;
    for (wind *w = pwin; w; w = w->next) count += w->winkind == WKIND_SCRIPT;
    EXPECT_EQ(count, 3u);
    // The script windows go before the scripts they show are freed, and the scripts before the
    // controls that hold them.
    scwin_reset();
    scfree(&ws->script);
    scfree(&free_->script);
    scfree(&locked->script);
    CTRemove(nullptr, free_);
    CTRemove(nullptr, locked);
    psswin = nullptr;
    // The sheet window must be out of the list before it is freed, or TearDown's closing loop
    // would reach freed memory through pwin.
    for (wind **pp = &pwin; *pp;)
        if (*pp == &sw->w) *pp = sw->w.next;
        else pp = &(*pp)->next;
    ssfree_window(sw);
}

// ---- Bad input ------------------------------------------------------------------------------

TEST_F(WinScript, BinaryAndDamagedFilesOpenNoWindow) {
    // The first body gives its length, 18, because a plain C string would end at the NUL: 12 bytes
    // up to the CR, the NUL itself, then "more" and a CR. The two kinds of bad content must report
    // different errors, and neither may leave a window or a listed script behind.
    const struct {
        const char *name;
        std::string body;
        s16 error;
    } rows[] = {
        {"nul.scv", std::string("timer start\r\0more\r", 18), 1075},
        {"damaged.scv", std::string("VRLXVXSC0110") + std::string(40, '\xff'), 1192},
    };
    for (auto &r : rows) {
        std::string path = file(r.name, r.body);
        uchar n[LSTR_BUF];
        c2pcopy(path.c_str(), n);
        reset_errors();
        EXPECT_EQ(scopen(n, nullptr, nullptr, nullptr, 0x100A), 0) << r.name;
        EXPECT_EQ(lerror, r.error) << r.name;
        EXPECT_EQ(pwin, nullptr) << r.name;
        EXPECT_EQ(pscwin, nullptr) << r.name;
        EXPECT_EQ(firstscript, nullptr) << r.name;
    }
}

TEST_F(WinScript, AReadOnlyFileOpensReadOnlyAndIsNotSavedOverItself) {
    std::string path = file("ro.scv", "timer start\r");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Run as the superuser too, without its override of the file's mode.
    vxt::ordinary_access plain;
    ASSERT_TRUE(plain.ok);
    // The leading :: is needed because the fixture has its own open, which hides the system call.
    // The check makes sure the mode really blocks writing; otherwise the rest of the test would
    // prove nothing.
    ASSERT_EQ(::open(path.c_str(), O_RDWR), -1) << "the read-only file opens for writing";
    uchar n[LSTR_BUF];
    c2pcopy(path.c_str(), n);
    reset_errors();
    ASSERT_EQ(scopen(n, nullptr, nullptr, nullptr, 0x100A), 1);
    // The open succeeds and still sets an error number, so a caller cannot take a nonzero lerror
    // alone as a failed open.
    EXPECT_EQ(lerror, 102);
    scwin *s = pscwin;
    type(s, "sound \"a\"\n");
    reset_errors();
    // Renaming to the same path would write over the protected file. It has to fail and leave the
    // old contents, although the window now holds an edited text.
    EXPECT_EQ(screname(n, s->script), 0);
    EXPECT_EQ(lerror, 115);
    EXPECT_EQ(pst::slurp(path), "timer start\r");
}

TEST_F(WinScript, ProvidersStartAndStop) {
    char m[21];
    xfcnmarker(m);
    std::string prov = dir + "/prov";
    std::string build = "python3 " + std::string(std::getenv("VX_SOURCE_DIR")) +
                        "/tests/shell/peer/xfcn_provider.py build " + prov + " " + m + " 1";
    ASSERT_EQ(std::system(build.c_str()), 0);
    // Set before the provider is started, since a child process gets a copy of the environment as
    // it is at that time.
    setenv("VX_PROVIDER_LOG", (dir + "/log").c_str(), 1);
    xfcninit();
    char line[1024];
    std::snprintf(line, sizeof line, "script provider \"%s\"", prov.c_str());
    EXPECT_EQ(runcmd(line), 1);
    s32 pids[8];
    EXPECT_EQ(xfcnpids(pids, 8), 1);
    // A provider is started by its full path but stopped by its last part alone. The list of
    // process ids going from one to none shows that it was really dropped.
    EXPECT_EQ(runcmd("script stopprovider \"prov\""), 1);
    EXPECT_EQ(xfcnpids(pids, 8), 0);
    xfcnexit();
    unsetenv("VX_PROVIDER_LOG");
}

}  // namespace
