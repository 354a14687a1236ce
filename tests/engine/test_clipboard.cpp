// Cut, copy and paste through the clipboard sheet, the hand-over to the
// system clipboard and the paste from it.
#include "clip_util.h"
#include "sysclip_util.h"
#include "engine/copy.h"
#include "objects/objects.h"
#include "shell/event.h"
#include "vxcalc_util.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern char **environ;

namespace {

class Clipboard : public ClipTest {};

// With the real X clipboard of the fixture's server.
class WinClipboard : public ClipTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(sysclip::open()) << "no X server (Xvfb, which setup.sh installs)";
        ClipTest::SetUp();
    }
};

}  // namespace

TEST_F(Clipboard, CopyThenPasteTwice) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(text(ws, 0, 1, "two"));
    ASSERT_TRUE(num(ws, 1, 0, 3));
    ASSERT_TRUE(put(1, 1, "A1+A2"));
    select(blk{0, 1, 0, 1});
    ASSERT_EQ(copy(), 1);
    ASSERT_NE(clipws, nullptr);
    EXPECT_EQ(cutws, 0u);
    select(cell(3, 3));
    ASSERT_EQ(paste(), 1);
    EXPECT_EQ(shown(3, 3), "1");
    EXPECT_EQ(shown(3, 4), "two");
    EXPECT_EQ(shown(4, 3), "3");
    EXPECT_EQ(ftext(4, 4), "D4+D5");
    EXPECT_EQ(psswin->sel.b.r2, 4);  // the selection is what was written
    EXPECT_EQ(psswin->sel.b.c2, 4);
    select(cell(10, 0));
    ASSERT_EQ(paste(), 1);
    EXPECT_EQ(ftext(11, 1), "A11+A12");
    EXPECT_EQ(ftext(1, 1), "A1+A2");  // a copy moves no reference
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(Clipboard, CutThenPasteMovesOnceInTheSameSheet) {
    for (s16 r = 0; r <= 2; r++) ASSERT_TRUE(num(ws, r, 0, r + 1));
    ASSERT_TRUE(put(5, 1, "A2*10"));
    select(blk{0, 2, 0, 0});
    ASSERT_EQ(cut(), 1);
    EXPECT_EQ(undo, UNDO_CUT);
    EXPECT_EQ(cutws, ws->serial);
    EXPECT_EQ(shown(1, 0), "");  // cleared cells read as empty
    select(cell(0, 2));
    ASSERT_EQ(paste(), 1);
    EXPECT_EQ(ftext(5, 1), "C2*10");
    EXPECT_EQ(shown(1, 2), "2");
    EXPECT_EQ(cutws, 0u);
    EXPECT_EQ(ws->rowtab[1]->c1, 2);  // A2 is gone for good
    select(cell(0, 4));
    ASSERT_EQ(paste(), 1);  // later pastes copy
    EXPECT_EQ(shown(1, 4), "2");
    EXPECT_EQ(ftext(5, 1), "C2*10");
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(Clipboard, CutInOneSheetPasteInAnotherMovesNothing) {
    ASSERT_TRUE(num(ws, 0, 0, 5));
    ASSERT_TRUE(put(0, 1, "A1+1"));
    wsrec *other = sheet("Other");
    ASSERT_TRUE(put(other, 3, 3, "A1*2"));
    use(win);
    select(cell(0, 0));
    ASSERT_EQ(cut(), 1);
    sswin *w2 = show(other);
    select(cell(0, 2));
    ASSERT_EQ(paste(), 1);
    EXPECT_EQ(shown(other, 0, 2), "5");
    EXPECT_EQ(ftext(ws, 0, 1), "A1+1");
    EXPECT_EQ(ftext(other, 3, 3), "A1*2");
    (void)w2;
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    EXPECT_TRUE(vxcalc::matches_fresh(other));
}

TEST_F(Clipboard, CopyTypesOntoValues) {
    ASSERT_TRUE(num(ws, 0, 0, 2));
    ASSERT_TRUE(put(0, 1, "A1*2"));  // gives 4
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    getcell(ws, 0, 0);
    apitem->fmt = 0x0022;  // a format of its own
    struct {
        u8 type;
        const char *a, *b;  // what the two cells read afterwards
        bool formula;
        u16 fmt;
    } cases[] = {
        {CT_ALL, "2", "4", true, 0x0022},   {CT_VALUES, "2", "4", false, 0x0022}, {CT_ADD, "12", "14", false, 0x0012},
        {CT_SUB, "8", "6", false, 0x0012}, {CT_MUL, "20", "40", false, 0x0012},  {CT_DIV, "5", "2.5", false, 0x0012},
        {CT_ATTR, "10", "10", false, 0x0022},
    };
    select(blk{0, 0, 0, 1});
    ASSERT_EQ(copy(), 1);
    for (auto &k : cases) {
        SCOPED_TRACE(int(k.type));
        for (s16 c : {0, 1}) {
            blank_rc(ws, 5, c);
            ASSERT_TRUE(num(ws, 5, c, 10));
        }
        select(cell(5, 0));
        ASSERT_EQ(paste(k.type), 1);
        EXPECT_EQ(shown(5, 0), k.a);
        EXPECT_EQ(shown(5, 1) == k.b || (k.formula && ftext(5, 1) == "A6*2"), true) << shown(5, 1);
        getcell(ws, 5, 1);
        EXPECT_EQ((aitem.flags & CF_FORMULA) != 0, k.formula);
        getcell(ws, 5, 0);
        EXPECT_EQ(aitem.fmt, k.fmt);
        EXPECT_EQ(copytype, 0);
        expectok(ws);
    }
}

TEST_F(Clipboard, PastePastTheLastRowChangesNothing) {
    for (s16 r = 0; r <= 2; r++) ASSERT_TRUE(num(ws, r, 0, r));
    ASSERT_TRUE(num(ws, 32766, 0, 9));
    select(blk{0, 2, 0, 0});
    ASSERT_EQ(copy(), 1);
    select(cell(32766, 0));
    std::string before = dump();
    reset_errors();
    EXPECT_EQ(paste(), 0);
    EXPECT_EQ(lerror, ERR_DESTOUTSIDE);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(undo, UNDO_NONE);
}

TEST_F(Clipboard, TwoBlocksMakeNoUndoRecord) {
    ASSERT_TRUE(num(ws, 0, 0, 7));
    select(cell(0, 0));
    ASSERT_EQ(copy(), 1);
    select({cell(3, 0), cell(5, 2)});
    ASSERT_EQ(paste(), 1);
    EXPECT_EQ(shown(3, 0), "7");
    EXPECT_EQ(shown(5, 2), "7");
    EXPECT_EQ(undo, UNDO_NONE);
    EXPECT_EQ(undows, nullptr);
    select(cell(8, 0));
    ASSERT_EQ(paste(), 1);
    EXPECT_EQ(undo, UNDO_PASTE);
}

TEST_F(Clipboard, BadArgumentsAndEmptySelections) {
    ASSERT_TRUE(num(ws, 0, 0, 7));
    select(cell(0, 0));
    ASSERT_EQ(copy(), 1);
    std::string before = dump();
    for (auto args : {std::pair<u8, u8>{4, 0}, {9, 0}, {2, 7}, {2, 200}}) {
        reset_errors();
        EXPECT_EQ(run({6, args.first, args.second}), 0);
        EXPECT_EQ(lerror, 12);
        EXPECT_EQ(dump(), before);
    }
    // Byte 3 is the dispatcher's (the viewer); the handler refuses it.
    u8 three[] = {3};
    cmdbound bound(three + 1);
    reset_errors();
    EXPECT_EQ(ssclipboard(three), 0);
    EXPECT_EQ(lerror, 12);
    EXPECT_NE(clipws, nullptr);
    free_mkblks(&psswin->sel);
    for (const char *cmd : {"cut", "copy"}) {
        reset_errors();
        EXPECT_EQ(line(cmd), 0);
        EXPECT_EQ(lerror, 1274);
        EXPECT_EQ(dump(), before);
    }
}

// ---- Handing over ----------------------------------------------------------------------

TEST_F(WinClipboard, TextOfTheCellsRowByRow) {
    auto place = [](s16 r, s16 c) { return "r" + std::to_string(r) + "c" + std::to_string(c); };
    for (s16 r = 0; r <= 1; r++)
        for (s16 c = 0; c <= 1; c++) ASSERT_TRUE(text(ws, r, c, place(r, c).c_str()));
    select(blk{0, 1, 0, 1});
    ASSERT_EQ(copy(), 1);
    EXPECT_EQ(CBQryClipboard(), CB_TEXT);  // handed over at once
    EXPECT_EQ(sysclip::text(), "r0c0\tr0c1\rr1c0\tr1c1\r");
    // Whole columns end at the last used row.
    ASSERT_TRUE(text(ws, 2, 1, "r2c1"));
    select(blk{0, LASTRC, 0, 1});
    ASSERT_EQ(copy(), 1);
    EXPECT_EQ(sysclip::text(), "r0c0\tr0c1\rr1c0\tr1c1\r\tr2c1\r");
}

TEST_F(WinClipboard, StoppedOrShortTextPutsNothing) {
    sysclip::put("before");
    const std::string wide(200, 'x');
    for (s16 r = 0; r <= 39; r++) ASSERT_TRUE(text(ws, r, 0, wide.c_str()));
    select(blk{0, 39, 0, 0});
    // The copy writes no text, so the abort key stops nothing there.
    allowabort = doabort = 1;
    ASSERT_EQ(copy(), 1);
    allowabort = doabort = 0;
    EXPECT_EQ(sysclip::text().size(), 40u * 201u);
    sysclip::put("before");
    vxfailalloc(0);  // the buffer cannot grow past its first 4095 bytes
    EXPECT_EQ(cliptotext(), 0);
    vxfailalloc(-1);
    EXPECT_EQ(sysclip::text(), "before");
    ASSERT_EQ(cliptotext(), 1);
    EXPECT_EQ(sysclip::text().size(), 40u * 201u);
}

namespace {

// What another program (xclip) reads as STRING; this process serves its
// X events meanwhile.
std::string peer_reads() {
    char dir[] = "/tmp/vxpeer.XXXXXX";
    if (!mkdtemp(dir)) return "<no folder>";
    const std::string out = std::string(dir) + "/out";
    const std::string cmd =
        "DISPLAY=" + vxt::fixture_display() + " xclip -o -selection clipboard -t STRING > " + out;
    pid_t pid = -1;
    const char *argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return "<no xclip>";
    int st = -1;
    for (int i = 0; i < 2000 && waitpid(pid, &st, WNOHANG) != pid; i++) {
        while (XtAppPending(ap_context)) XtAppProcessEvent(ap_context, XtIMAll);
        usleep(5000);
    }
    std::ifstream in(out, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    std::remove(out.c_str());
    rmdir(dir);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? got.str() : "<xclip failed>";
}

}  // namespace

// Another program gets the text it got when the copy made the text at once.
TEST_F(WinClipboard, AnotherProgramGetsTheTextOfTheCells) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(num(ws, 0, 1, 2.5));
    ASSERT_TRUE(num(ws, 0, 2, -3));
    ASSERT_TRUE(text(ws, 1, 0, "two words"));
    ASSERT_TRUE(text(ws, 1, 2, "caf\x8E"));  // Latin-1 for another program
    ASSERT_TRUE(put(2, 0, "A1+B1"));
    ASSERT_TRUE(put(2, 1, "\"a\"&\"b\""));
    ASSERT_TRUE(put(2, 2, "1/0"));
    const std::string row(60, 'w');
    for (s16 r = 10; r < 3010; r++)
        for (s16 c = 0; c < 4; c++)
            ASSERT_TRUE(c == 3 ? put(r, c, "A11*2") : r == 3009 && c == 1 ? text(ws, r, c, row.c_str()) : num(ws, r, c, r * 4 + c));
    if (ws->ordstale) ssbuildorder(ws);
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    struct {
        blk b;
        const char *want;  // null: the big block, checked against the text made at once
    } cases[] = {
        {blk{0, 0, 0, 2}, "1.00\t2.50\t-3.00\n"},
        {blk{1, 1, 0, 2}, "two words\t\tcaf\xE9\n"},
        {blk{2, 2, 0, 2}, "3.50\tab\t#DIV/0!\n"},
        // Rows end at their last cell that shows something.
        {blk{0, 3, 0, 2}, "1.00\t2.50\t-3.00\ntwo words\t\tcaf\xE9\n3.50\tab\t#DIV/0!\n\n"},
        {blk{10, 3009, 0, 3}, nullptr},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.b.r1);
        select(k.b);
        ASSERT_EQ(cliptotext(), 0);  // nothing copied yet
        ASSERT_EQ(copy(), 1);
        const std::string offered = peer_reads();
        ASSERT_EQ(cliptotext(), 1);  // the text made at once, as before
        const std::string made = peer_reads();
        EXPECT_EQ(offered, made);
        if (k.want) EXPECT_EQ(offered, k.want);
        else EXPECT_GT(offered.size(), 3000u * 20);
        apkillclipboard();
    }
}

// The copy makes no text: the text comes from the clipboard sheet as it is
// when a program asks, here after a change to it; it is made once, and the
// program itself (the viewer, a paste) gets the same.
TEST_F(WinClipboard, TheTextIsMadeWhenAProgramAsksForIt) {
    ASSERT_TRUE(text(ws, 0, 0, "early"));
    ASSERT_TRUE(num(ws, 0, 1, 7));
    select(blk{0, 0, 0, 1});
    ASSERT_EQ(copy(), 1);
    EXPECT_EQ(cliptext.text, nullptr);
    ASSERT_TRUE(text(clipws, 0, 0, "late"));
    EXPECT_EQ(peer_reads(), "late\t7.00\n");
    ASSERT_TRUE(text(clipws, 0, 0, "later still"));
    EXPECT_EQ(peer_reads(), "late\t7.00\n");
    EXPECT_EQ(sysclip::text(), "late\t7.00\r");
    // A new copy offers the new cells.
    ASSERT_EQ(copy(), 1);
    EXPECT_EQ(sysclip::text(), "early\t7.00\r");
    EXPECT_EQ(peer_reads(), "early\t7.00\n");
    // The clipboard sheet dropped (an undone cut) before anyone asked: the
    // text is made first, so other programs still get it.
    ASSERT_EQ(copy(), 1);
    ASSERT_TRUE(text(clipws, 0, 0, "dropped"));
    apkillclipboard();
    EXPECT_EQ(peer_reads(), "dropped\t7.00\n");
    EXPECT_EQ(sysclip::text(), "dropped\t7.00\r");
}

TEST_F(Clipboard, ObjectsAreHandedOverAsAPicture) {
    chart line{}, pie{}, group{}, inner{};
    line.chkind = CHK_LINE;
    line.anchor = blk{2, 4, 1, 3};
    pie.chkind = CHK_CHART;
    inner.chkind = CHK_CHART;
    group.chkind = CHK_GROUP;
    group.k.members = &inner;
    group.anchor = pie.anchor = blk{1, 1, 1, 1};
    // objects are copied from the sheet's list
    line.next = &pie;
    pie.next = &group;
    ws->objs = &line;
    for (chart *obj : {&line, &pie, &group}) {
        SCOPED_TRACE(obj->chkind);
        free_mkblks(&psswin->sel);
        mk_set_object(&psswin->sel, obj);
        ASSERT_EQ(copy(), 1);
        EXPECT_EQ(clip_mkblk.kind, MK_OBJECT);
        EXPECT_EQ(clipws->view[VIEW_FLAGS] & 0x28E5, 0x28E5);
        EXPECT_EQ(drpattern(clipws->pgframe.fill), 0);
        EXPECT_EQ(clipws->pgframe.fillback >> 24, 0u);
        EXPECT_EQ(clippictws, nullptr);  // cleared after the hand-over
    }
    free_mkblks(&psswin->sel);
    ws->objs = nullptr;
}

// ---- Paste from the system clipboard ------------------------------------------------------

TEST_F(WinClipboard, SystemTextReachesTheReaderLineByLine) {
    // Each line becomes a row from the current cell on, its fields the
    // columns; every case starts on a row of its own.
    struct {
        const char *text;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"w1\tw2\r\nw3", {{"w1", "w2"}, {"w3"}}},
        {"a\rb\r", {{"a"}, {"b"}}},
        {"a\nb\n\nc", {{"a"}, {"b"}, {""}, {"c"}}},
        {"a\r\r\nb", {{"a"}, {""}, {"b"}}},
        {"last line", {{"last line"}}},
        {"", {}},
    };
    s16 top = 0;
    for (auto &k : cases) {
        SCOPED_TRACE(k.text);
        select(cell(top, 3));
        sysclip::put(k.text);
        ASSERT_EQ(paste(), 1);
        for (size_t r = 0; r < k.rows.size(); r++)
            for (size_t c = 0; c < k.rows[r].size(); c++)
                EXPECT_EQ(shown(ws, s16(top + r), s16(3 + c)), k.rows[r][c]) << r << "," << c;
        EXPECT_EQ(shown(ws, s16(top + k.rows.size()), 3), "");  // nothing past the last line
        EXPECT_EQ(cliptext.text, nullptr);                         // freed after the paste
        top = s16(top + 10);
    }
    // A paste special with nothing on the clipboard sheet does nothing.
    EXPECT_EQ(paste(2), 0);
}

// Text from another program is entered as typed: "=" starts a formula.
TEST_F(WinClipboard, SystemTextFormulasAreEnteredAsTyped) {
    select(cell(0, 0));
    sysclip::put("=2+3\t7\r=A1*B1\tplain\t=\"a\"&\"b\"");
    ASSERT_EQ(paste(), 1);
    for (auto [r, c] : {std::pair<s16, s16>{0, 0}, {1, 0}, {1, 2}}) {
        getcell(ws, r, c);
        EXPECT_TRUE(aitem.flags & CF_FORMULA) << r << "," << c;
    }
    if (ws->ordstale) ssbuildorder(ws);
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(shown(0, 0), "5");
    EXPECT_EQ(shown(0, 1), "7");
    EXPECT_EQ(shown(1, 0), "35");
    EXPECT_EQ(shown(1, 1), "plain");
    EXPECT_EQ(shown(1, 2), "ab");
}

namespace {

// xclip holding the bytes as the target (STRING or UTF8_STRING), from the
// moment it owns the clipboard until it is ended.
struct holder {
    pid_t pid = -1;
    std::string dir;
    holder(const std::string &bytes, const char *target) {
        char d[] = "/tmp/vxhold.XXXXXX";
        if (!mkdtemp(d)) return;
        dir = d;
        const std::string f = dir + "/in";
        std::ofstream(f, std::ios::binary) << bytes;
        const Atom clip = XInternAtom(display, "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(display, clip);
        const std::string cmd = "DISPLAY=" + vxt::fixture_display() + " exec xclip -quiet -selection clipboard -t " +
                                target + " -i " + f + " 2>/dev/null";
        const char *argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) pid = -1;
        for (int i = 0; pid > 0 && i < 200; i++) {
            while (XtAppPending(ap_context)) XtAppProcessEvent(ap_context, XtIMAll);
            const Window w = XGetSelectionOwner(display, clip);
            if (w != None && w != before) {
                usleep(100000);  // until xclip answers
                break;
            }
            usleep(25000);
        }
    }
    ~holder() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) {
            std::remove((dir + "/in").c_str());
            rmdir(dir.c_str());
        }
    }
};

}  // namespace

// Another program's text with letters the sheet's set lacks: the paste
// counts the texts that hold the placeholder and names the first, as an
// open does; its other letters arrive, from Latin-1 (with the letters of
// Windows-1252) and from UTF-8 alike, and a text without such letters
// pastes without a word.
TEST_F(WinClipboard, AnotherProgramsLettersTheSheetLacksAreTold) {
    const struct {
        const char *target;
        std::string bytes;
        std::vector<std::vector<std::string>> rows;  // internal set
        const char *told;  // the notice, or null for none
    } cases[] = {
        {"STRING", "a\xBD" "b\tc\xE9\r\nx\xD7\t\x80", {{"a\xF0" "b", "c\x8E"}, {"x\xF0", "\xF0"}},
         "3 texts held characters that the sheet's character set lacks: they show as a placeholder, the first in D1"},
        {"UTF8_STRING", "p\u20acq\t\u201cq\u201d\n\u0141\u00e9", {{"p\xF0q", "\xD2q\xD3"}, {"\xF0\x8E"}},
         "2 texts held characters that the sheet's character set lacks: they show as a placeholder, the first in D11"},
        {"STRING", "caf\xE9\t\x93ok\x94", {{"caf\x8E", "\xD2ok\xD3"}}, nullptr},
        {"UTF8_STRING", "\u2026\u00df", {{"\xC9\xA7"}}, nullptr},
    };
    s16 top = 0;
    for (auto &k : cases) {
        SCOPED_TRACE(std::string(k.target) + " " + std::to_string(top));
        holder h(k.bytes, k.target);
        ASSERT_GT(h.pid, 0) << "xclip, which setup.sh installs";
        select(cell(top, 3));
        cerror = 0;
        ASSERT_EQ(paste(), 1);
        for (size_t r = 0; r < k.rows.size(); r++)
            for (size_t c = 0; c < k.rows[r].size(); c++)
                EXPECT_EQ(shown(ws, s16(top + r), s16(3 + c)), k.rows[r][c]) << r << "," << c;
        if (k.told) {
            EXPECT_EQ(cerror, 1174);
            EXPECT_EQ(S(scerrstr), k.told);
        } else {
            EXPECT_EQ(cerror, 0) << S(scerrstr);
        }
        top = s16(top + 10);
    }
}

TEST_F(WinClipboard, SystemPictureBecomesAnObject) {
    sysclip::put_picture(100, 40);
    select(cell(3, 2));
    ASSERT_EQ(paste(), 1);
    // The cell selection was dropped for the new object.
    for (mkblk *m = &psswin->sel; m; m = m->next) EXPECT_NE(m->kind, MK_CELLS);
    // A picture object: from the middle of C4, 100 x 40 pixels of the
    // 100-dpi window (columns of 103 and rows of 21 pixels with 1-pixel
    // lines) end in D6.
    chart *o = ws->objs;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->chkind, CHK_PICTURE);
    EXPECT_EQ(o->anchor.r1, 3);
    EXPECT_EQ(o->anchor.r2, 5);
    EXPECT_EQ(o->anchor.c1, 2);
    EXPECT_EQ(o->anchor.c2, 3);
    EXPECT_EQ(o->topfrac, 128);
    EXPECT_EQ(o->bottomfrac, 85);
    EXPECT_EQ(o->leftfrac, 128);
    EXPECT_EQ(o->rightfrac, 119);
    EXPECT_NE(o->k.pict.data, nullptr);  // the picture passed to the object
    // Nothing there, or only a format the program does not take: success,
    // no change.
    XSetSelectionOwner(display, Atom(XA_CLIPBOARD), None, CurrentTime);
    std::string before = dump();
    EXPECT_EQ(paste(), 1);
    sysclip::put_other();
    EXPECT_EQ(CBQryClipboard(), CB_NONE);
    EXPECT_EQ(paste(), 1);
    EXPECT_EQ(dump(), before);
}
