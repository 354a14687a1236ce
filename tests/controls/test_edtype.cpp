// Text fields: typing, insertion, deletion, the clipboard, the field
// sub-commands, find and replace, formulas and the number wheel.
#include "ed_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/cells.h"
#include "engine/sysclip_util.h"
#include "engine/engine.h"
#include "engine/sheet.h"
#include "lib/cmdfile.h"
#include "script/command.h"
#include "script/compline.h"
#include "engine/parser.h"
#include "script/decode.h"
#include "shell/event.h"
#include "engine/sysclip_util.h"
#include "standin/shell.h"

namespace {
using edt::text;

// The trace file of one test: beeps and command lines.
struct trace {
    // The constructor creates this file and the destructor deletes it, so each trace object starts
    // with an empty record.
    std::string path;
    trace() {
        // mkstemp overwrites the six X's in place, so the name has to be a writable array. The
        // descriptor is closed at once because only the unique name is needed.
        char name[] = "/tmp/vxedtraceXXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) ::close(fd);
        path = name;
        setenv("VORLEX_TRACE", path.c_str(), 1);
    }
    ~trace() {
        unsetenv("VORLEX_TRACE");
        remove(path.c_str());
    }
    // Reads the file afresh on each call, so a test can compare the trace before and after a step.
    std::string all() const {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Counts matches by stepping p five characters, the length of "beep" plus its newline. Two
    // beeps in a row match at 0 and 5 and give 2.
    int beeps() const {
        std::string t = all();
        int n = 0;
        for (size_t p = 0; (p = t.find("beep\n", p)) != std::string::npos; p += 5) n++;
        return n;
    }
};

// Shared fixture of the suites below. The aliases name the same type, so googletest reports
// separate suites that all run this SetUp.
struct WinEditTyping : edt::Field {
    void SetUp() override {
        edt::Field::SetUp();
        // Static, so the command table is read once per process. It takes the result of loadcmds,
        // so after a failed load the next test tries again.
        static bool loaded = false;
        if (!loaded) {
            const char *home = getenv("VORLEX");
            ASSERT_NE(home, nullptr);
            std::string p = std::string(home) + "/.vorlex_cmds";
            // Room for a length byte and 255 characters.
            uchar name[256];
            c2pcopy(p.c_str(), name);
            loaded = loadcmds(name) != 0;
        }
        ASSERT_TRUE(loaded);
        standin_shell_reset();
    }
    // Returns edkey's result: 1 for a key that was handled, even if it changed nothing, and 0 for
    // one that was refused or failed. The tests pass 1 in mods for Control.
    u16 key(ctrl *c, u8 k, u16 mods = 0) { return edkey(c, k, mods, edt::painter); }
    void type(ctrl *c, const std::string &s) {
        for (char ch : s) key(c, u8(ch));
    }
};
using WinEditCommands = WinEditTyping;
using WinEditFormulas = WinEditTyping;
using WinNumberWheel = WinEditTyping;

// Start and end of a selection as one pair, so a single EXPECT_EQ checks both.
typedef std::pair<s32, s32> S;
S sel(ctrl *c) { return {c->k.field.selstart, c->k.field.selend}; }

TEST_F(WinEditTyping, KeysAndLimits) {
    trace t;
    ctrl *c = make("abc", 300);
    edselect(c, 0, 0, nullptr);
    EXPECT_EQ(key(c, 8), 1);  // BackSpace at 0
    EXPECT_EQ(text(c), "abc");
    edselect(c, 3, 3, nullptr);
    EXPECT_EQ(key(c, 127), 1);  // Delete at the end
    EXPECT_EQ(text(c), "abc");
    EXPECT_EQ(key(c, 27), 1);  // Escape
    // The text already has three characters, so a fourth is refused with a beep.
    c->k.field.maxlength = 3;
    EXPECT_EQ(key(c, 'd'), 0);
    EXPECT_EQ(text(c), "abc");
    EXPECT_EQ(t.beeps(), 1);
    // Typing over a selection counts the result, not the key: 3 - 2 + 1 = 2 is within the limit of
    // 3, so 'd' goes in and the caret lands at 1.
    edselect(c, 0, 2, nullptr);
    EXPECT_EQ(key(c, 'd'), 1);
    EXPECT_EQ(text(c), "dc");
    EXPECT_EQ(sel(c), S(1, 1));
    // Zero means no limit; without this the CRs typed below would soon reach the limit of 3.
    c->k.field.maxlength = 0;
    key(c, 13);
    EXPECT_EQ(text(c), "d\rc");
    EXPECT_EQ(c->k.field.nlines, 2);
    // Line feed inserts a CR just as Return does, so the two keys leave two CRs and the caret at
    // 3.
    key(c, 10);
    EXPECT_EQ(text(c), "d\r\rc");
    // From caret 3 the two BackSpaces remove both CRs, which brings the line count back to 1.
    key(c, 8);
    key(c, 8);
    EXPECT_EQ(text(c), "dc");
    EXPECT_EQ(c->k.field.nlines, 1);
    edselect(c, 0, 0, nullptr);
    key(c, 127);
    EXPECT_EQ(text(c), "c");
    EXPECT_NE(c->k.field.flags & EDF_CHANGED, 0);
    // Line ends of inserted text become CR; a NUL is refused.
    EXPECT_EQ(edreplace(c, 0, 0, reinterpret_cast<const u8 *>("x\r\ny\n"), 5, nullptr), 1);
    // The five bytes x, CR, LF, y, LF went in as four: a CR LF pair becomes one CR, and a lone LF
    // becomes one too.
    EXPECT_EQ(text(c), "x\ry\rc");
    EXPECT_EQ(edreplace(c, 0, 0, reinterpret_cast<const u8 *>("a\0b"), 3, nullptr), 0);
    EXPECT_EQ(text(c), "x\ry\rc");
    // Still the one beep from the length limit above: edreplace refuses a NUL silently.
    EXPECT_EQ(t.beeps(), 1);
}

// A locked field refuses in two ways: typing and edinsert beep, while eddelete and the clipboard
// calls just return 0. The running beep count tells the two apart.
TEST_F(WinEditTyping, LockedFieldsRefuseEveryEdit) {
    trace t;
    ctrl *c = make("abc", 300);
    c->k.field.flags |= EDF_LOCKED;
    edselect(c, 1, 2, nullptr);
    EXPECT_EQ(key(c, 'x'), 0);
    EXPECT_EQ(t.beeps(), 1);
    EXPECT_EQ(key(c, 8), 0);
    EXPECT_EQ(t.beeps(), 2);
    EXPECT_EQ(edinsert(c, reinterpret_cast<const u8 *>("q"), 1, 1, nullptr), 0);
    EXPECT_EQ(t.beeps(), 3);
    EXPECT_EQ(eddelete(c, nullptr), 0);
    // Code 1 is copy, which leaves the text alone, yet a locked field refuses it as well.
    EXPECT_EQ(edclipboard(c, 1, nullptr), 0);
    EXPECT_EQ(edclipboard(c, 2, nullptr), 0);
    EXPECT_EQ(t.beeps(), 3);
    EXPECT_EQ(text(c), "abc");
    // The complement is computed as an int, so it is cast back to the 16 bits of the flags.
    c->k.field.flags &= u16(~EDF_LOCKED);
    // The field is unlocked first, so these zeros come from the codes themselves: 3 and -1 lie
    // outside the known actions 0 to 2.
    EXPECT_EQ(edclipboard(c, 3, nullptr), 0);
    EXPECT_EQ(edclipboard(c, -1, nullptr), 0);
}

TEST_F(WinEditTyping, Clipboard) {
    ASSERT_TRUE(sysclip::open());
    ctrl *c = make("hello world", 300);
    edselect(c, 0, 5, nullptr);
    // The action codes are 0 for cut, 1 for copy and 2 for paste.
    EXPECT_EQ(edclipboard(c, 1, edt::painter), 1);
    EXPECT_EQ(sysclip::text(), "hello");
    EXPECT_EQ(edclipboard(c, 0, edt::painter), 1);
    EXPECT_EQ(text(c), " world");
    edselect(c, 2, 2, nullptr);
    EXPECT_EQ(edclipboard(c, 1, nullptr), 0);  // nothing selected
    sysclip::put("x\r\ny");
    // Selects the leading blank, which the paste replaces. The four clipboard bytes become x, CR,
    // y, so the caret ends at 3.
    edselect(c, 0, 1, nullptr);
    EXPECT_EQ(edclipboard(c, 2, edt::painter), 1);
    EXPECT_EQ(text(c), "x\ryworld");
    EXPECT_EQ(sel(c), S(3, 3));
    // A masked field puts its mask characters.
    edpasschar(c, '*');
    edselect(c, 0, 3, nullptr);
    EXPECT_EQ(edclipboard(c, 1, nullptr), 1);
    EXPECT_EQ(sysclip::text(), "***");
    uchar r[256];
    // The mask affects what is shown and copied, not what is stored: edgetvartext still returns
    // the real text, with its length in r[0].
    edgetvartext(c, r, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(r + 1), r[0]), "x\ryworld");
}

TEST_F(WinEditTyping, TypingKeepsStyles) {
    ctrl *c = make("abcdef", 300);
    edrec &e = c->k.field;
    edselect(c, 2, 4, nullptr);
    // edsetfont takes the new style from the control's own font, so that is set before the call.
    c->font.style = FONT_BOLD;
    edsetfont(c, 0x02, nullptr);
    // Offset 4 is both the end of the bold run 2 to 4 and the start of the plain one. The typed
    // character joins the run before it, so the plain run moves to 5.
    edselect(c, 4, 4, nullptr);
    key(c, 'X');  // right after the bold run: bold
    EXPECT_EQ(text(c), "abcdXef");
    ASSERT_EQ(e.nruns, 3);
    EXPECT_EQ(e.runs[2].start, 5u);
    EXPECT_EQ(e.fonts[e.runs[1].font].style, FONT_BOLD);
    // Into a pending run: its style.
    edselect(c, 0, 0, nullptr);
    c->font.style = FONT_ITALIC;
    // With nothing selected, the style cannot apply to any character yet. It waits in an empty run
    // marked by EDF_PENDINGSTYLE until the next typed character fills it.
    edsetfont(c, 0x02, nullptr);
    EXPECT_NE(e.flags & EDF_PENDINGSTYLE, 0);
    key(c, 'Y');
    EXPECT_EQ(e.flags & EDF_PENDINGSTYLE, 0);
    EXPECT_EQ(text(c), "YabcdXef");
    EXPECT_EQ(e.runs[0].start, 0u);
    EXPECT_EQ(e.fonts[e.runs[0].font].style, FONT_ITALIC);
    // The italic run holds just the Y, so the former first run now starts at 1.
    EXPECT_EQ(e.runs[1].start, 1u);
}

// Each case starts from ten characters with a bold run at 3 to 6, so runs start at 0, 3 and 6, and
// with a formula range at 7 to 9. One replacement is made, then the runs, range and selection are
// compared with the row.
TEST_F(WinEditTyping, ReplacementsMoveWhatIsTiedToOffsets) {
    struct Case {
        const char *what;
        // Half-open offsets of the replaced text; equal values mean a pure insertion.
        s32 from, to;
        const char *bytes;
        // Selection set before the change. It need not match the replaced range, so the rows also
        // show how an unrelated selection is carried along: deleting 0 to 1 turns 8 to 10 into 7
        // to 9.
        S before;
        std::vector<u32> runs;  // starts
        // Expected formula range and selection. An insertion at the range's end belongs to it, so
        // typing at 9 gives 7 to 10. Replacing the range whole with five characters gives 7 to 12
        // and does not collapse it.
        S range, after;
    } cases[] = {
        {"insert at 0", 0, 0, "XY", {0, 0}, {0, 5, 8}, {9, 11}, {2, 2}},
        {"delete the bold run", 3, 6, "", {4, 5}, {0}, {4, 6}, {3, 3}},
        {"type after the bold run", 6, 6, "Z", {6, 6}, {0, 3, 7}, {8, 10}, {7, 7}},
        {"replace the range whole", 7, 9, "12345", {7, 9}, {0, 3, 6}, {7, 12}, {12, 12}},
        {"type at the range's end", 9, 9, "q", {9, 9}, {0, 3, 6}, {7, 10}, {10, 10}},
        {"a selection after the change", 0, 1, "", {8, 10}, {0, 2, 5}, {6, 8}, {7, 9}},
    };
    wsrec *keep = www;
    // The formula record below is filled in by hand and has no sheet behind it, so no sheet is
    // current during the loop. The pointer is global and has to be put back afterwards.
    www = nullptr;
    for (const Case &k : cases) {
        ctrl *c = make("abcdefghij", 300);
        edrec &e = c->k.field;
        edselect(c, 3, 6, nullptr);
        c->font.style = FONT_BOLD;
        edsetfont(c, 0x02, nullptr);
        e.formulas = static_cast<edexp *>(erralloc(sizeof(edexp)));
        e.formulas[0] = edexp{7, 9, 0, 0};
        e.nformulas = 1;
        edselect(c, k.before.first, k.before.second, nullptr);
        edcalccurrents(c);
        std::string b = k.bytes;
        // The byte count is passed separately, so an empty string is a plain deletion. Deleting 3
        // to 6 removes the bold run, and the plain runs on either side merge into one starting at
        // 0.
        ASSERT_EQ(edreplace(c, k.from, k.to, reinterpret_cast<const u8 *>(b.data()), s32(b.size()), nullptr), 1);
        std::vector<u32> runs;
        for (s16 i = 0; i < e.nruns; i++) runs.push_back(e.runs[i].start);
        EXPECT_EQ(runs, k.runs) << k.what;
        // The entry after the last run is a sentinel that holds the text length. The line table
        // ends the same way, and both have to follow every edit.
        EXPECT_EQ(e.runs[e.nruns].start, u32(e.length)) << k.what;
        EXPECT_EQ(S(s32(e.formulas[0].start), s32(e.formulas[0].end)), k.range) << k.what;
        EXPECT_EQ(sel(c), k.after) << k.what;
        EXPECT_EQ(e.lines[e.nlines].start, e.length) << k.what;
    }
    www = keep;
}

TEST_F(WinEditTyping, ABufferThatCannotGrowChangesNothing) {
    trace t;
    // One character short of the edge: after the 'b' the length is 255 in a buffer of 256, and the
    // next character needs a larger one.
    ctrl *c = make(std::string(254, 'a'), 300);
    edrec &e = c->k.field;
    edselect(c, 254, 254, nullptr);
    key(c, 'b');
    ASSERT_EQ(e.length, 255);
    ASSERT_EQ(e.bufsize, 256);
    // Allocation fails just around this one key; it is switched back before the checks, so that
    // nothing else in the test is hit.
    vxfailalloc(0);
    EXPECT_EQ(key(c, 'c'), 0);
    vxfailalloc(-1);
    EXPECT_EQ(e.length, 255);
    EXPECT_EQ(e.bufsize, 256);
    EXPECT_EQ(text(c), std::string(254, 'a') + "b");
    EXPECT_EQ(sel(c), S(255, 255));
    EXPECT_EQ(e.runs[1].start, 255u);
    // A failed allocation is not a refused key, so there is no beep although the key returned 0.
    EXPECT_EQ(t.beeps(), 0);
    // Clears the error state that the failure left, so that it does not carry into later tests.
    reset_errors();
}

TEST_F(WinEditTyping, ControlReturnRunsTheLine) {
    trace t;
    ctrl *c = make("first\rsecond", 300);
    // A bare caret makes Control-Return take the whole line it is in; a selection makes it take
    // just the selected text. Neither changes the field.
    edselect(c, 2, 2, nullptr);
    EXPECT_EQ(key(c, 13, 1), 1);
    EXPECT_EQ(text(c), "first\rsecond");
    // The whole line with its CR (the trace writes the CR as a blank).
    EXPECT_NE(t.all().find("command\tfirst \n"), std::string::npos) << t.all();
    // The second line starts at 6, after the CR at 5, so 7 to 9 is "ec".
    edselect(c, 7, 9, nullptr);
    key(c, 13, 1);
    EXPECT_NE(t.all().find("command\tec"), std::string::npos);
    EXPECT_EQ(key(c, 'x', 1), 1);  // other Control keys: nothing
    EXPECT_EQ(text(c), "first\rsecond");
    // A password field runs nothing.
    std::string before = t.all();
    edpasschar(c, '*');
    edselect(c, 0, 0, nullptr);
    key(c, 13, 1);
    // Comparing the whole trace shows that no command line was added.
    EXPECT_EQ(t.all(), before);
    reset_errors();
}

TEST_F(WinEditTyping, TypingInOneLineLaysOutThatLineOnly) {
    std::string s;
    for (int i = 0; i < 5000; i++) s += "line " + std::to_string(i) + "\r";
    // Without wrapping, the typed characters cannot push text into the next line, so one line of
    // layout per key is the right expectation.
    ctrl *c = make(s, 300, 100, EDF_NOWRAP);
    edrec &e = c->k.field;
    // Two characters into the middle line, far from both ends of the text, where laying out
    // everything above or below would show in the count.
    s32 at = e.lines[2500].start + 2;
    edselect(c, at, at, nullptr);
    // Scrolling and layout are finished before counting starts, so their work is not charged to
    // the first key.
    edinview(c, 1, nullptr);
    layout(c);
    port->w.wflags |= WFLAG_ACTIVE;
    edactivate(c, 1, nullptr);
    std::vector<rctg> areas;
    for (int k = 0; k < 5; k++) {
        u32 before = edlinecount;
        edt::painted = 0;
        key(c, 'z');
        EXPECT_EQ(edlinecount - before, 1u);
        EXPECT_GE(edt::painted, 1);
        // The repaint stays inside the line.
        s16 li = s16(2500 - e.topline);
        ASSERT_GE(li, 0);
        EXPECT_GE(edrects[2].top, e.view.top + e.visible[li].depth);
        // The depth of the next visible line is where it begins, so this line's last row is one
        // less.
        EXPECT_LE(edrects[2].bottom, e.view.top + e.visible[li + 1].depth - 1);
    }
    // The text ends in a CR, and that last CR adds no line to the count.
    EXPECT_EQ(e.nlines, 5000);
    // Later characters go in after the caret, so the first 'z' stays at offset 2 of the line.
    EXPECT_EQ(e.text[e.lines[2500].start + 2], 'z');
}

// ---- Sub-commands -----------------------------------------------------------

typedef std::vector<u8> Bytes;
// Text argument: the tag, one length byte, then the characters. The single length byte limits it
// to 255 characters.
Bytes txt(const std::string &s) {
    Bytes b{CA_TEXT, u8(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
// Picks the encoding by size. 3 is the single byte CA_SMALL + 3; 300 is CA_SHORT with 0x2C then
// 0x01, low byte first; 40000 is above 32767 and goes as a tagged eight-byte double.
Bytes num(s32 v) {
    if (v >= 0 && v <= 7) return {u8(CA_SMALL + v)};
    if (v >= -32768 && v <= 32767) return {CA_SHORT, u8(v), u8(v >> 8)};
    double d = v;
    Bytes b{CA_DOUBLE};
    u8 raw[8];
    memcpy(raw, &d, 8);
    b.insert(b.end(), raw, raw + 8);
    return b;
}
// Joins the sub-command byte and its parts with no separators, so the order of the parts must be
// the order in which edcmd reads them.
Bytes cmd(u8 sub, std::initializer_list<Bytes> parts) {
    Bytes b{sub};
    for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}
// A bare byte without a tag, for the option selectors that the sub-commands read directly.
Bytes raw(u8 v) { return {v}; }

// The bytes are taken by value, which gives edcmd a writable copy. The bound marks their end while
// they are decoded, and it must be in place before the call.
u16 run(ctrl *c, Bytes b) {
    cmdbound bound(b.data() + b.size());
    return edcmd(c, b.data());
}

TEST_F(WinEditCommands, SubCommands) {
    ctrl *c = make("one\rtwo\rthree", 300);
    edrec &e = c->k.field;
    EXPECT_EQ(run(c, cmd(20, {txt("new text")})), 1);
    EXPECT_EQ(text(c), "new text");
    EXPECT_EQ(run(c, cmd(20, {})), 0);  // no argument: nothing changes
    EXPECT_EQ(text(c), "new text");
    load(c, "one\rtwo\rthree");
    layout(c);
    EXPECT_EQ(run(c, cmd(22, {raw(1), num(3)})), 1);
    EXPECT_EQ(sel(c), S(8, 13));
    EXPECT_EQ(run(c, cmd(22, {raw(1), num(-1)})), 0);
    EXPECT_EQ(run(c, cmd(22, {raw(0), num(1), num(2)})), 1);
    EXPECT_EQ(sel(c), S(1, 2));
    // A negative left margin is raised to 0, but the indent set next keeps its -200.
    EXPECT_EQ(run(c, cmd(23, {raw(2), num(-5)})), 1);
    EXPECT_EQ(e.leftmargin, 0);
    EXPECT_EQ(run(c, cmd(23, {raw(4), num(-200)})), 1);
    EXPECT_EQ(s16(e.paras[0].indent3), -200);
    // The indent change only marks the field for a new layout; the flag is still set after the
    // command.
    EXPECT_NE(e.flags & EDF_RELAYOUT, 0);
    EXPECT_EQ(run(c, cmd(23, {raw(0), num(60)})), 1);
    EXPECT_EQ(e.topmargin, 60);
    // The stored mode is not the option byte: option 1 is kept as mode 2, while option 4 stays 4
    // and brings its own amount.
    EXPECT_EQ(run(c, cmd(24, {raw(1)})), 1);
    EXPECT_EQ(e.paras[0].spacingmode, 2);
    EXPECT_EQ(run(c, cmd(24, {raw(4), num(300)})), 1);
    EXPECT_EQ(e.paras[0].spacingmode, 4);
    EXPECT_EQ(e.paras[0].spacing, 300);
    EXPECT_EQ(run(c, cmd(26, {raw(0)})), 1);
    EXPECT_NE(e.flags & EDF_NOWRAP, 0);
    EXPECT_EQ(run(c, cmd(26, {raw(1)})), 1);
    EXPECT_EQ(e.flags & EDF_NOWRAP, 0);
    // The same sub-command sets wrapping with 0 and 1 and justification with 3, which is stored as
    // 2.
    EXPECT_EQ(run(c, cmd(26, {raw(3)})), 1);
    EXPECT_EQ(e.paras[0].just, 2);
    EXPECT_EQ(run(c, cmd(21, {raw(0)})), 1);
    EXPECT_NE(e.scrollbar, nullptr);
    EXPECT_EQ(run(c, cmd(21, {raw(1)})), 1);
    EXPECT_EQ(e.scrollbar, nullptr);
    EXPECT_EQ(e.flags & EDF_SBSHOWN, 0);
    EXPECT_EQ(run(c, cmd(29, {raw(1), num(500)})), 1);
    EXPECT_EQ(e.tabwidth, 500);
    // This form carries one more byte ahead of the width, and the width is still read correctly
    // after it.
    EXPECT_EQ(run(c, cmd(29, {raw(0), raw(9), num(700)})), 1);
    EXPECT_EQ(e.tabwidth, 700);
    EXPECT_EQ(run(c, cmd(29, {raw(2)})), 1);
    EXPECT_EQ(e.tabwidth, 0);
    // Maximum length: 40000 removes the limit, a lower one cuts the text.
    edselect(c, 9, 13, nullptr);
    EXPECT_EQ(run(c, cmd(28, {raw(2), num(40000)})), 1);
    EXPECT_EQ(e.maxlength, 0);
    EXPECT_EQ(run(c, cmd(28, {raw(2), num(5)})), 1);
    EXPECT_EQ(e.maxlength, 5);
    EXPECT_EQ(text(c), "one\rt");
    EXPECT_EQ(sel(c), S(5, 5));
    EXPECT_EQ(run(c, cmd(28, {raw(1), raw('#')})), 1);
    EXPECT_EQ(text(c), "#####");
    // A mask character of 0 removes the mask and the real text shows again.
    EXPECT_EQ(run(c, cmd(28, {raw(1), raw(0)})), 1);
    EXPECT_EQ(text(c), "one\rt");
    // Single font: the whole text in font 0.
    edselect(c, 0, 2, nullptr);
    c->font.style = FONT_BOLD;
    edsetfont(c, 0x02, nullptr);
    ASSERT_EQ(e.nfonts, 2);
    EXPECT_EQ(run(c, cmd(27, {raw(0)})), 1);
    EXPECT_NE(e.flags & EDF_SINGLEFONT, 0);
    EXPECT_EQ(e.nruns, 1);
    EXPECT_EQ(e.nfonts, 1);
    EXPECT_EQ(run(c, cmd(27, {raw(1)})), 1);
    EXPECT_EQ(e.flags & EDF_SINGLEFONT, 0);
    // 19 is below the first field sub-command and is refused with 0.
    EXPECT_EQ(run(c, cmd(19, {})), 0);
    // A locked field: 116 and 117.
    e.flags |= EDF_LOCKED;
    u32 errs = errcount;
    // A locked field reports an error but still returns 1, so the result alone does not tell
    // whether the text changed. The error count and the text do.
    EXPECT_EQ(run(c, cmd(20, {txt("x")})), 1);
    EXPECT_EQ(run(c, cmd(28, {raw(2), num(9)})), 1);
    EXPECT_EQ(errcount, errs + 2);
    EXPECT_EQ(text(c), "one\rt");
    EXPECT_EQ(e.maxlength, 5);
    e.flags &= u16(~EDF_LOCKED);
    reset_errors();
}

// Command lines compiled by the command compiler reach the field as the
// bytes its sub-commands decode.
TEST_F(WinEditCommands, CompiledCommandLines) {
    ctrl *c = make("one two three", 300);
    edrec &e = c->k.field;
    // Compiles a line, then hands the bytes to the field. The first byte is the command code 0x1E,
    // so edcmd starts at the second, where the sub-command is.
    auto line = [&](const char *text) {
        // Cleared first, so that an error number printed on failure belongs to this line.
        p_err = 0;
        u16 n = compcmdline(text);
        EXPECT_GT(n, 1) << text << " error " << p_err;
        // Fewer than two bytes hold no sub-command, and cmdbuf must not be decoded then.
        if (n < 2) return u16(0);
        EXPECT_EQ(cmdbuf[0], 0x1E) << text;
        cmdbound bound(cmdbuf + n);
        return edcmd(c, cmdbuf + 1);
    };
    EXPECT_EQ(line("control maxlength 7"), 1);
    EXPECT_EQ(e.maxlength, 7);
    EXPECT_EQ(text(c), "one two");
    EXPECT_EQ(line("control justify centre"), 1);
    EXPECT_EQ(e.paras[0].just, 2);
    EXPECT_EQ(line("control wrap off"), 1);
    EXPECT_NE(e.flags & EDF_NOWRAP, 0);
    EXPECT_EQ(line("control mask *"), 1);
    EXPECT_EQ(text(c), "*******");
    EXPECT_EQ(line("control mask none"), 1);
    EXPECT_EQ(text(c), "one two");
    EXPECT_EQ(line("control tabs spaces"), 1);
    EXPECT_EQ(e.tabwidth, 0);
    EXPECT_EQ(line("control tabs 360"), 1);
    EXPECT_EQ(e.tabwidth, 360);
    EXPECT_EQ(line("control singlefont on"), 1);
    EXPECT_NE(e.flags & EDF_SINGLEFONT, 0);
    reset_errors();
}

TEST_F(WinEditCommands, FindAndReplace) {
    ctrl *c = make("xab ab", 300);
    // Rotates through eight buffers, so the two or three strings of one call do not overwrite each
    // other. A pointer holds its text until the eighth call after it.
    auto L = [](const char *s) {
        static uchar b[8][256];
        static int k = 0;
        uchar *p = b[k++ % 8];
        c2pcopy(s, p);
        return p;
    };
    edselect(c, 3, 3, nullptr);
    EXPECT_EQ(edfindreplace(c, L("ab"), nullptr, 0, L("wA")), 1);
    EXPECT_EQ(sel(c), S(4, 6));
    // The search goes on from the selection at 4 to 6, reaches the end and wraps round to the
    // match at 1. With w, a match inside "xab" counts.
    EXPECT_EQ(edfindreplace(c, L("ab"), nullptr, 0, L("wA")), 1);
    EXPECT_EQ(sel(c), S(1, 3));
    // Whole words: only the second.
    edselect(c, 0, 0, nullptr);
    EXPECT_EQ(edfindreplace(c, L("ab"), nullptr, 0, L("W")), 1);
    // The match at 1 follows an x and is no whole word, so the search passes it.
    EXPECT_EQ(sel(c), S(4, 6));
    // Backward (B, and f), forward (F, b).
    edselect(c, 6, 6, nullptr);
    edfindreplace(c, L("ab"), nullptr, 0, L("B"));
    EXPECT_EQ(sel(c), S(4, 6));
    edfindreplace(c, L("ab"), nullptr, 0, L("f"));
    EXPECT_EQ(sel(c), S(1, 3));
    edselect(c, 0, 0, nullptr);
    edfindreplace(c, L("ab"), nullptr, 0, L("b"));
    EXPECT_EQ(sel(c), S(1, 3));
    edfindreplace(c, L("ab"), nullptr, 0, L("Fb"));  // the first letter wins
    EXPECT_EQ(sel(c), S(4, 6));
    // Case.
    load(c, "Ab ab");
    // With C the capital at 0 does not match and the search goes on to 3; with no options case is
    // ignored and 0 to 2 is found.
    edselect(c, 0, 0, nullptr);
    edfindreplace(c, L("ab"), nullptr, 0, L("C"));
    EXPECT_EQ(sel(c), S(3, 5));
    edselect(c, 0, 0, nullptr);
    edfindreplace(c, L("ab"), nullptr, 0, L(""));
    EXPECT_EQ(sel(c), S(0, 2));
    // Replace all steps past each replacement.
    load(c, "aaa");
    edselect(c, 0, 0, nullptr);
    // The count is an upper limit, and the result is the number replaced. Each "a" becomes "aa"
    // and the search resumes after it; otherwise it would keep finding its own replacement.
    EXPECT_EQ(edfindreplace(c, L("a"), L("aa"), 0x3FFFFFFF, L("")), 3);
    EXPECT_EQ(text(c), "aaaaaa");
    // Not found: 111 with the text.
    u32 errs = errcount;
    edselect(c, 0, 0, nullptr);
    EXPECT_EQ(edfindreplace(c, L("zz"), nullptr, 0, L("")), 0);
    EXPECT_EQ(errcount, errs + 1);
    // One wrap, and the abort key stops it: 112 when nothing was replaced.
    load(c, "abc abc");
    // The caret is at the end, so no match lies ahead and the search has to wrap before it could
    // replace anything.
    edselect(c, 7, 7, nullptr);
    errs = errcount;
    doabort = 1;  // the abort key is down
    EXPECT_EQ(edfindreplace(c, L("abc"), L("x"), 0x3FFFFFFF, L("A")), 0);
    doabort = 0;
    EXPECT_EQ(text(c), "abc abc");
    EXPECT_EQ(errcount, errs + 1);
    // Masked fields are not searched; locked ones not replaced in.
    edpasschar(c, '*');
    errs = errcount;
    EXPECT_EQ(edfindreplace(c, L("a"), nullptr, 0, L("")), 0);
    edpasschar(c, 0);
    c->k.field.flags |= EDF_LOCKED;
    EXPECT_EQ(edfindreplace(c, L("a"), L("b"), 1, L("")), 0);
    c->k.field.flags &= u16(~EDF_LOCKED);
    EXPECT_EQ(errcount, errs + 2);
    // The result tells only whether the texts differ: c sorts before d, yet the answer is 1 and
    // not negative.
    EXPECT_EQ(edcicmp(reinterpret_cast<const u8 *>("aBc"), reinterpret_cast<const u8 *>("AbD"), 3), 1);
    EXPECT_EQ(edcicmp(reinterpret_cast<const u8 *>("aBc"), reinterpret_cast<const u8 *>("AbC"), 3), 0);
    // Through the sub-command too.
    load(c, "one two");
    edselect(c, 0, 0, nullptr);
    EXPECT_EQ(run(c, cmd(25, {raw(1), txt("two"), txt("2"), txt("")})), 1);
    EXPECT_EQ(text(c), "one 2");
    reset_errors();
}

TEST_F(WinEditCommands, SetAndAttributes) {
    ctrl *c = make("abcdef", 300);
    edrec &e = c->k.field;
    fontrec *f = nullptr;
    u16 *fmt = nullptr;
    struct Case {
        u8 just;
        u16 bits;
    } cases[] = {{0, 0}, {1, 0x1000}, {2, 0x2000}, {3, 0x3000}, {9, 0x1000}};
    // Justification 0 to 3 goes into bits 12 and 13 of the format word; a value outside that
    // range, such as 9, is written like 1.
    for (const Case &k : cases) {
        e.paras[0].just = k.just;
        // Cleared on each pass, so that a pointer left from the previous one cannot satisfy the
        // check. The result points into the field record itself, so the caller must not free it.
        fmt = nullptr;
        edgetset(c, nullptr, &fmt);
        ASSERT_EQ(fmt, &e.fieldword);
        EXPECT_EQ(e.fieldword & 0x3000, k.bits) << int(k.just);
    }
    e.paras[0].just = 1;
    edgetset(c, &f, nullptr);
    EXPECT_EQ(f, &e.fonts[0]);
    // The set command: points, then justification.
    edselect(c, 0, 6, nullptr);
    // The size is a CA_SHORT, low byte first: 18, 0 is 18 points.
    Bytes b{3, 2, CA_SHORT, 18, 0};
    {
        cmdbound bound(b.data() + b.size());
        EXPECT_EQ(edset(c, b.data(), nullptr), 1);
    }
    EXPECT_EQ(e.fonts[e.runs[0].font].size, 18);
    Bytes j{4, 2};
    {
        cmdbound bound(j.data() + j.size());
        // Returns 0 although the justification does change, so the paragraph is checked and not
        // the result alone.
        EXPECT_EQ(edset(c, j.data(), nullptr), 0);
    }
    EXPECT_EQ(e.paras[0].just, 2);
    Bytes bad{3, 9};
    cmdbound bound(bad.data() + bad.size());
    EXPECT_EQ(edset(c, bad.data(), nullptr), 0);
}

// ---- Formulas ------------------------------------------------------------------

struct sheet {
    wsrec *ws = nullptr;
    // Member initialisers run before the constructor body, so this holds the former sheet and not
    // the new one.
    wsrec *keep = www;
    sheet() {
        // The first byte is the length, 6. The hex escape ends at the S, which is no hex digit.
        uchar n[] = "\x06Sheet1";
        EXPECT_TRUE(ssnewws(n, 1, &ws, 0));
        www = ws;
    }
    // Rows and columns count from 0, so (0, 0) is A1 and (1, 0) is A2.
    void put(s16 r, s16 c, double v) {
        cellrec p{};
        p.fmt = 0x0012;
        p.v.num = v;
        EXPECT_TRUE(enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0));
    }
    ~sheet() {
        free_ws(ws, 1);
        www = keep;
    }
};

TEST_F(WinEditFormulas, LockEvaluateUnlock) {
    sheet s;
    s.put(0, 0, 2);
    s.put(1, 0, 3);
    const std::string typed = "Total: (= A1 +  A2) units";
    ctrl *c = make(typed, 300);
    edrec &e = c->k.field;
    // Baseline of the sheet's formula uses, so that the checks after unlocking and disposal can
    // show that the field gave back what it took.
    u32 forms = s.ws->nformuses;
    EXPECT_EQ(edlockfield(c), 1);
    EXPECT_NE(e.flags & EDF_LOCKED, 0);
    EXPECT_EQ(text(c), "Total: 5 units");
    EXPECT_EQ(e.nformulas, 1);
    EXPECT_EQ(s.ws->nfldforms, 1u);
    s.put(0, 0, 40);
    // Changing a cell is followed by an explicit recalculation, which puts 40 + 3 in place of the
    // old 5.
    EXPECT_EQ(edcalcfield(c), 1);
    EXPECT_EQ(text(c), "Total: 43 units");
    trace t;
    EXPECT_EQ(key(c, 'x'), 0);  // a locked field takes no typing
    EXPECT_EQ(edunlockfield(c), 1);
    // The source comes back exactly, with its uneven blanks, so it must be kept while the value is
    // shown.
    EXPECT_EQ(text(c), typed);
    EXPECT_EQ(e.nformulas, 0);
    EXPECT_EQ(s.ws->nfldforms, 0u);
    EXPECT_EQ(s.ws->nformuses, forms);
    // Two formulas: the second range moves when the first value grows; an
    // unclosed one stays text.
    load(c, "(=A1)+(=A2) and (=A1");
    EXPECT_EQ(edlockfield(c), 1);
    EXPECT_EQ(text(c), "40+3 and (=A1");
    ASSERT_EQ(e.nformulas, 2);
    // In "40+3" the first value covers 0 to 2 and the second 3 to 4. When the first grows to five
    // characters, the second moves to 6.
    EXPECT_EQ(e.formulas[1].start, 3u);
    EXPECT_EQ(e.formulas[1].end, 4u);
    s.put(0, 0, 12345);
    edcalcfield(c);
    EXPECT_EQ(text(c), "12345+3 and (=A1");
    EXPECT_EQ(e.formulas[0].end, 5u);
    EXPECT_EQ(e.formulas[1].start, 6u);
    // Adjacent formulas are both read.
    EXPECT_EQ(edunlockfield(c), 1);
    load(c, "(=A2)(=A2)");
    edlockfield(c);
    EXPECT_EQ(text(c), "33");
    EXPECT_EQ(s.ws->nfldforms, 2u);
    // Disposing of a locked field gives its formulas back.
    made.erase(std::find(made.begin(), made.end(), c));
    CTRemove(nullptr, c);
    EXPECT_EQ(s.ws->nfldforms, 0u);
    EXPECT_EQ(s.ws->nformuses, forms);
}

TEST_F(WinEditFormulas, ErrorsAndRefusals) {
    sheet s;
    ctrl *c = make("(=1/0)", 300);
    edlockfield(c);
    char fmt[300], want[300];
    cbufmess(118, fmt);
    EXPECT_NE(text(c).find("#ERROR"), std::string::npos);
    (void)want;
    edunlockfield(c);
    // 119: no sheet, or a keep field.
    u32 errs = errcount;
    wsrec *keep = www;
    www = nullptr;
    // The result is 1 even when locking is refused, so the flag is what shows that the field
    // stayed unlocked.
    EXPECT_EQ(edlockfield(c), 1);
    EXPECT_EQ(c->k.field.flags & EDF_LOCKED, 0);
    www = keep;
    c->k.field.flags |= EDF_KEEP;
    edlockfield(c);
    EXPECT_EQ(c->k.field.flags & EDF_LOCKED, 0);
    EXPECT_EQ(errcount, errs + 2);
    EXPECT_EQ(text(c), "(=1/0)");
    reset_errors();
}

// ---- Number wheel ------------------------------------------------------------------

Bytes dbl(double d) {
    Bytes b{CA_DOUBLE};
    u8 r[8];
    memcpy(r, &d, 8);
    b.insert(b.end(), r, r + 8);
    return b;
}
// Runs one wheel sub-command. The paint flag goes in as 1 and has to come back 0, which is checked
// on every call.
u16 wheel(ctrl *w, Bytes b) {
    cmdbound bound(b.data() + b.size());
    u16 paint = 1;
    u16 r = numwhlcmd(b.data(), w, &paint, nullptr);
    EXPECT_EQ(paint, 0);
    return r;
}
// The wheel has no text of its own; what it shows is the text of its inner field.
std::string shown(ctrl *w) { return text(w->k.numwheel.field); }

TEST_F(WinNumberWheel, StepsClampsAndKeys) {
    ctrl *w = CTAddNumberWheel();
    ASSERT_NE(w, nullptr);
    made.push_back(w);
    ctrl *f = w->k.numwheel.field;
    EXPECT_NE(f->k.field.flags & EDF_KEEP, 0);
    EXPECT_EQ(f->k.field.paras[0].just, 3);
    EXPECT_EQ(f->frame.fillback >> 24, 24u);
    // NumFixUp works from this rectangle, so it is set first; the arrow rectangles read further
    // down are expected to be ready by then.
    w->inner = rctg{0, 0, 39, 119};
    NumFixUp(w);
    // v[0] is the current value, v[1] the minimum and v[2] the maximum.
    double *v = w->k.numwheel.v;
    EXPECT_EQ(wheel(w, cmd(60, {dbl(0), dbl(10)})), 1);
    EXPECT_EQ(wheel(w, cmd(61, {dbl(1)})), 1);
    EXPECT_EQ(wheel(w, cmd(63, {num(1)})), 1);
    EXPECT_EQ(wheel(w, cmd(62, {dbl(9.5)})), 1);
    EXPECT_EQ(shown(w), "9.5");
    rctg up = w->k.numwheel.up, dn = w->k.numwheel.down;
    coor onup = mkcoor(s16((up.left + up.right) / 2), s16((up.top + up.bottom) / 2));
    coor ondn = mkcoor(s16((dn.left + dn.right) / 2), s16((dn.top + dn.bottom) / 2));
    coor off = mkcoor(2, 2);
    // A step of 1 from 9.5 would give 10.5, so the value stops at the maximum, 10. The second
    // press leaves it there.
    DownNumberWheel(w, onup, 0, nullptr);
    EXPECT_EQ(v[0], 10);
    UpNumberWheel(w, onup, 0, nullptr);
    DownNumberWheel(w, onup, 0, nullptr);
    EXPECT_EQ(v[0], 10);
    UpNumberWheel(w, onup, 0, nullptr);
    wheel(w, cmd(62, {dbl(0.5)}));
    // 0.5 - 1 is below the minimum, so the value stops at 0.
    DownNumberWheel(w, ondn, 0, nullptr);
    EXPECT_EQ(v[0], 0);
    UpNumberWheel(w, ondn, 0, nullptr);
    // Held: a step at the press and on each auto-repeat, none off the arrow.
    wheel(w, cmd(62, {dbl(3)}));
    DownNumberWheel(w, onup, 0, nullptr);
    EXPECT_EQ(v[0], 4);
    MoveNumberWheel(w, onup, 0, nullptr);  // an ordinary move: no step
    EXPECT_EQ(v[0], 4);
    // The 0x20 modifier marks an auto-repeat; the same move without it makes no step.
    MoveNumberWheel(w, onup, 0x20, nullptr);
    EXPECT_EQ(v[0], 5);
    MoveNumberWheel(w, off, 0x20, nullptr);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(w->k.numwheel.uppressed, 0);
    // The first repeat back on the arrow only presses it again; the next one makes the step from 5
    // to 6.
    MoveNumberWheel(w, onup, 0x20, nullptr);  // back on: pressed again
    MoveNumberWheel(w, onup, 0x20, nullptr);
    EXPECT_EQ(v[0], 6);
    UpNumberWheel(w, onup, 0, nullptr);
    // From the down arrow across to the up one.
    DownNumberWheel(w, ondn, 0, nullptr);
    EXPECT_EQ(v[0], 5);
    // The press on the down arrow already took 6 to 5. Leaving and entering the up arrow presses
    // that one, and the second repeat on it steps back to 6.
    MoveNumberWheel(w, off, 0x20, nullptr);
    MoveNumberWheel(w, onup, 0x20, nullptr);
    MoveNumberWheel(w, onup, 0x20, nullptr);
    EXPECT_EQ(v[0], 6);
    UpNumberWheel(w, onup, 0, nullptr);
    EXPECT_EQ(w->k.numwheel.uppressed + w->k.numwheel.downpressed, 0);
    // Limits given the wrong way round are taken; the minimum wins the clamp.
    wheel(w, cmd(60, {dbl(0), dbl(10)}));
    wheel(w, cmd(62, {dbl(3)}));
    EXPECT_EQ(wheel(w, cmd(60, {dbl(5), dbl(1)})), 1);
    EXPECT_EQ(v[1], 5);
    EXPECT_EQ(v[2], 1);
    // With minimum 5 and maximum 1, the value 3 cannot meet both limits and ends at 5.
    EXPECT_EQ(v[0], 5);
    // Decimals out of range: 526, the format kept.
    u16 fmt = w->k.numwheel.numfmt;
    u32 errs = errcount;
    EXPECT_EQ(wheel(w, cmd(63, {num(16)})), 0);
    EXPECT_EQ(wheel(w, cmd(63, {num(-16)})), 0);
    EXPECT_EQ(errcount, errs + 2);
    EXPECT_EQ(w->k.numwheel.numfmt, fmt);
    EXPECT_EQ(wheel(w, cmd(63, {num(2)})), 1);
    EXPECT_EQ(shown(w), "5.00");
    // Typing: only accepted keys reach the field; no clamp until a press.
    wheel(w, cmd(60, {dbl(-100), dbl(10)}));
    load(f, "");
    // The 'x' is dropped, so "-12" remains, and the value follows the text as it is typed.
    for (u16 k : {u16('-'), u16('1'), u16('x'), u16('2')}) KeyNumberWheel(w, k, 0, nullptr);
    EXPECT_EQ(shown(w), "-12");
    EXPECT_EQ(v[0], -12);
    wheel(w, cmd(60, {dbl(0), dbl(10)}));
    // Setting new limits clamps at once, so -12 rises to 0.
    EXPECT_EQ(v[0], 0);
    reset_errors();
}

TEST_F(WinNumberWheel, CopiesAndStoredWheelsHaveTheirField) {
    ctrl *w = CTAddNumberWheel();
    ASSERT_NE(w, nullptr);
    made.push_back(w);
    // The values are written directly, not through a sub-command, so loadnumwhl is needed to bring
    // the inner field's text into line before the copy.
    w->k.numwheel.v[0] = 7;
    w->k.numwheel.v[2] = 9;
    loadnumwhl(w, nullptr);
    ctrl *d = ctcopy(w);
    ASSERT_NE(d, nullptr);
    made.push_back(d);
    ASSERT_NE(d->k.numwheel.field, nullptr);
    // The copy must own a separate field; with a shared one, typing in or disposing of one wheel
    // would affect the other.
    EXPECT_NE(d->k.numwheel.field, w->k.numwheel.field);
    EXPECT_EQ(shown(d), "7");
}

}  // namespace
