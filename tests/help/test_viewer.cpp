// Help windows on the fixture's server: loading and laying out topics,
// the button bar and navigation, the help command and context help,
// drawing and scrolling.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "help/help.h"
#include "help/hpview.h"
#include "help_util.h"
#include "shell/toolkit_util.h"
#include "engine/eval.h"
#include "engine/valstack.h"
#include "script/command.h"
#include "engine/parser.h"
#include "script/compline.h"
#include "shell/paint.h"
#include "shell/winmove.h"

using namespace help_test;

namespace {

// A segment's text is counted by len and has no terminator to rely on, so the length goes into the
// string. That also keeps zero bytes.
std::string text_of(const hlpseg &s) { return std::string(reinterpret_cast<const char *>(s.text), s.len); }

// Joins the segments in order and keeps the blank after the last word, so a line reads "word0
// word1 " and comparisons must allow for that final space.
std::string line_text(const hlpline &l) {
    std::string t;
    for (u8 k = 0; k < l.nsegs; ++k) t += text_of(l.segs[k]);
    return t;
}

// Measures in the segment's own font, since segments of one line may differ in font and size. With
// trim, blanks at the end are left out of the count; a segment of blanks alone then measures no
// characters.
s32 seg_width(const hlprec *h, const hlpseg &s, bool trim) {
    fontrec f = hpsegfont(h, &s);
    s32 n = s.len;
    while (trim && n && s.text[n - 1] == ' ') --n;
    return hptextwidth(&f, s.text, n);
}

// Only the last segment is trimmed: blanks between segments take up room on the line, but the one
// after the last word may hang over the edge.
s32 line_width(const hlprec *h, const hlpline &l) {
    s32 w = 0;
    for (u8 k = 0; k < l.nsegs; ++k) w += seg_width(h, l.segs[k], k + 1 == l.nsegs);
    return w;
}

// Every help window closes at the end of a test.
// Closing the last window runs the quit command: the loop state is reset.
void closeall() {
    while (pwin && pwin->winkind == WKIND_HELP) hpclosewindow(pwin);
    while (pwin) WNCloseWindow(pwin);
    maccdone = 0;
    reset_event_state();
}

// Fixture for tests that open real windows. A test normally calls make, which sets file, and then
// open, which shows a topic of that file. choose, dimmed and body then work the window through the
// record open returned. That record is gone once the window closes, so nothing taken from it may
// be used after closeall.
class WinHelp : public HelpTest {
 protected:
    std::string file;
    void SetUp() override {
        HelpTest::SetUp();
        ASSERT_TRUE(tk::drawing_ready());
        // A listdialog puts its own function into hprun and does not take it out again, so each
        // test starts by restoring the real one.
        hprun = real_run;
        // A help window takes the lower part of the desk: 1090 x 355 here.
        deskrctg = {40, 0, 900, 1100};
    }
    // The order matters: windows close first, then the events this leaves behind are handled, and
    // only then does the base fixture take down what they ran on. The allocation failure is
    // switched off in between, so the base class does not run with one pending.
    void TearDown() override {
        closeall();
        do_my_events();
        vxfailalloc(-1);
        HelpTest::TearDown();
    }
    // The value hprun had at program start, before a test could replace it.
    static u16 (*real_run)(const char *);
    // Compiles the sources into a help file.
    void make(const std::string &src) {
        // ASSERT_EQ returns from make only, not from the test that called it; after a failed
        // compile, file keeps its former value.
        Compiled c = compile(tmp, {{"a.txt", src}});
        ASSERT_EQ(c.status, 0) << c.err;
        file = c.file;
    }
    // Opens the file at topic (from 1) through the help command.
    hlprec *open(s16 topic = 1, const std::string &f = "") {
        std::string name = f.empty() ? file : f;
        hlprec *h = nullptr;
        // Topics count from 1 here and in the help command, but from 0 in helpinit, hpdotopic and
        // curtopic: open(2) asks for topic 1. After a failed helpinit the record is still handed
        // to hpfreehelp.
        if (!helpinit(&h, L(name), s16(topic - 1))) {
            hpfreehelp(h);
            return nullptr;
        }
        h->top = 0;
        // The -1 means no anchor. When hpdotopic fails there is no help window left, as the
        // no-memory test checks, so h is not touched again here.
        if (!hpdotopic(s16(topic - 1), -1, &h->win)) return nullptr;
        tk::run_for(150);
        return h;
    }
    hlprec *front() { return hpfront(); }
    // Calls the control's callback directly with a response record, as if the item had been used,
    // so neither the pointer nor the place of the button plays a part. The callback runs to its
    // end before this returns, and the tests check the new topic at once.
    void choose(hlprec *h, u16 item) {
        ctresp r{};
        r.event = 4;
        r.control = hpitem(h, item)->control;
        hpitem(h, item)->control->callback(&r);
    }
    bool dimmed(hlprec *h, u16 item) { return hpflags(h, item) & CTF_DIMMED; }
    // The body lines (section 1).
    std::vector<const hlpline *> body(hlprec *h) {
        std::vector<const hlpline *> v;
        // The pointers lead into h->lines, so they hold only until the window is laid out again or
        // closed.
        for (s32 i = 0; i < h->nlines; ++i)
            if (h->lines[i].section == 1) v.push_back(&h->lines[i]);
        return v;
    }
};
u16 (*WinHelp::real_run)(const char *) = hprun;

// The Topics and Index dialogs as the dialog commands would leave them: a
// selected dialog whose first control is a list; running it answers
// `answer`.
double answer = 0;
// Chains selection, dialog, item and list together and hangs them on the global SelectDialogs,
// where the viewer's code looks for the dialog in front. Only one may exist at a time, because
// SelectDialogs and hprun are global. The destructor clears SelectDialogs and the list, but leaves
// hprun to the next SetUp.
struct listdialog {
    ctrl list{};
    dlgrec dlg{};
    dlgitem item{};
    dlgsel sel{};
    listdialog() {
        list.ctkind = CT_LISTBOX;
        item.control = &list;
        dlg.items = &item;
        sel.dlg = &dlg;
        SelectDialogs = &sel;
        // A lambda converts to a plain function pointer only if it captures nothing, which is why
        // the answer is a variable at file level. It can be changed between two runs of the same
        // dialog.
        hprun = [](const char *) -> u16 {
            popval = valrec{};
            popval.v.num = answer;
            return 1;
        };
    }
    ~listdialog() {
        SelectDialogs = nullptr;
        remctrlitems(&list);
    }
};

// The numbers make each word unique, so a test can tell which part of the text a line holds.
// words(3, "bul") gives "bul0 bul1 bul2", with no blank at the end.
std::string words(int n, const std::string &w = "word") {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + w + std::to_string(i);
    return s;
}

// The texts that build and run the Topics and Index dialogs compile, line
// by line, as the command entry runs them.
TEST_F(HelpTest, TheDialogTextsCompile) {
    for (u16 n : {303, 304, 312}) {
        std::string t = cgetmess(s16(n));
        ASSERT_FALSE(t.empty()) << n;
        ASSERT_EQ(t[0], '@') << n;  // not learned
        t = t.substr(1);
        size_t at = 0;
        // Lines are parted by carriage returns. For "a\rb" (three characters) the starts are 0 and
        // 2; the next would be 4, past the size, which ends the loop. The last line needs no
        // return after it.
        while (at <= t.size()) {
            size_t e = t.find('\r', at);
            if (e == std::string::npos) e = t.size();
            std::string line = t.substr(at, e - at);
            // Cleared for each line, so that the error number printed below belongs to this line.
            p_err = 0;
            if (line.rfind("call DG:", 0) == 0) {
                // A call of the dialog library (not loaded here): the
                // library defines the function.
                std::string fn = line.substr(8, line.find('(') - 8);
                std::ifstream dg(std::string(getenv("VX_SOURCE_DIR")) + "/data/scripts/DG");
                std::string src((std::istreambuf_iterator<char>(dg)), std::istreambuf_iterator<char>());
                // The newline in front ties the match to the start of a line, and the parenthesis
                // behind keeps a longer name from matching.
                EXPECT_NE(src.find("\nfunction " + fn + "("), std::string::npos) << n << ": " << line;
                at = e + 1;
                continue;
            }
            EXPECT_NE(compcmdline(line.c_str()), 0) << n << ": " << line << " (error " << p_err << ")";
            at = e + 1;
        }
    }
}

// ---- Layout ------------------------------------------------------------------------

TEST_F(WinHelp, LinesBreakAtTheMeasuredWidthsAndLongWordsStandAlone) {
    std::string longword(600, 'x');
    make("= [t] Title\n" + words(80) + "\n\nshort " + longword + " after\n");
    hlprec *h = open();
    ASSERT_NE(h, nullptr);
    auto b = body(h);
    ASSERT_GT(b.size(), 4u);
    const s32 tw = h->textwidth;
    bool sawlong = false;
    for (size_t i = 0; i < b.size(); ++i) {
        std::string t = line_text(*b[i]);
        if (t.find(longword.substr(0, 300)) != std::string::npos) {
            // The word alone on its line, split into segments of at most 255.
            sawlong = true;
            // The blank after the word stays with it, so 601 characters are split into 255 + 255 +
            // 91.
            EXPECT_EQ(t, longword + " ");
            ASSERT_EQ(b[i]->nsegs, 3);
            EXPECT_EQ(b[i]->segs[0].len, 255);
            EXPECT_EQ(b[i]->segs[1].len, 255);
            EXPECT_EQ(b[i]->segs[2].len, 91);
            ASSERT_TRUE(i > 0 && i + 1 < b.size());
            EXPECT_EQ(line_text(*b[i - 1]), "short ");
            EXPECT_EQ(line_text(*b[i + 1]).substr(0, 5), "after");
            continue;
        }
        // Only the lines of the first paragraph begin with "word"; the title, "short" and "after"
        // are passed over.
        if (t.rfind("word", 0) != 0) continue;
        // line_width leaves out the final blank, so a line may fill the width exactly and still
        // carry its blank beyond it.
        EXPECT_LE(line_width(h, *b[i]), tw) << t;
        // The next word would not have fitted.
        if (i + 1 < b.size() && line_text(*b[i + 1]).rfind("word", 0) == 0) {
            std::string next = line_text(*b[i + 1]);
            std::string first = next.substr(0, next.find(' '));
            fontrec f = hpsegfont(h, &b[i]->segs[0]);
            // The line's text still ends in its blank, so the next word is added directly.
            // Together with the check above this pins the break from both sides: the line fits,
            // and one more word would not.
            std::string both = t + first;
            EXPECT_GT(hptextwidth(&f, reinterpret_cast<const uchar *>(both.data()), s32(both.size())), tw) << t;
        }
    }
    EXPECT_TRUE(sawlong);
}

// Both paragraphs are long enough to wrap several times. The counters double as flags: each
// becomes 1 at the paragraph's first line, and only then do lines starting with its words count as
// further lines. The final checks so ask for at least two further lines each.
TEST_F(WinHelp, BulletAndNumberedParagraphsIndentTheirFurtherLines) {
    make("= [t] Title\n* " + words(150, "bul") + "\n\n12. " + words(150, "num") + "\n");
    hlprec *h = open();
    ASSERT_NE(h, nullptr);
    auto b = body(h);
    int bullets = 0, numbered = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        std::string t = line_text(*b[i]);
        if (t.find("bul0 ") != std::string::npos) {
            ASSERT_GE(b[i]->nsegs, 2);
            EXPECT_EQ(b[i]->segs[0].len, 1);
            EXPECT_EQ(b[i]->segs[0].size, 18);
            EXPECT_EQ(b[i]->segs[0].x, 0);
            bullets = 1;
        } else if (bullets && t.rfind("bul", 0) == 0) {
            // First lines carry x 0, further lines a place in the window measured from the button
            // bar. With a bar of 100, a bullet's further lines start at 125 and a numbered
            // paragraph's at 130.
            EXPECT_EQ(b[i]->segs[0].x, h->barwidth + 25) << t;
            ++bullets;
        } else if (t.rfind("12. num0", 0) == 0) {
            EXPECT_EQ(b[i]->segs[0].x, 0);
            numbered = 1;
        } else if (numbered && t.rfind("num", 0) == 0) {
            EXPECT_EQ(b[i]->segs[0].x, h->barwidth + 30) << t;
            ++numbered;
        }
    }
    EXPECT_GE(bullets, 3);
    EXPECT_GE(numbered, 3);
}

TEST_F(WinHelp, TableCodesGiveTheirColumns) {
    // One table code with its number of columns and a function that works out, from text width tw
    // and bar width B, the expected widths w and left edges l.
    struct row {
        const char *code;
        int n;
        std::function<void(s16 tw, s16 B, s16 *w, s16 *l)> cols;
    };
    // gap is the sum of the spaces between columns, 10 for each, so it must be 10 * (n - 1). For
    // three columns, tw 980 and B 100, each is (980 - 20) / 3 = 320 wide and they start at 110,
    // 440 and 770.
    auto even = [](int n, int gap) {
        return [n, gap](s16 tw, s16 B, s16 *w, s16 *l) {
            for (int k = 0; k < n; ++k) w[k] = s16((tw - gap) / n);
            l[0] = s16(B + 10);
            for (int k = 1; k < n; ++k) l[k] = s16(l[k - 1] + w[k - 1] + 10);
        };
    };
    const row rows[] = {
        {"3", 3, even(3, 20)},
        {"4", 4, even(4, 30)},
        {"F", 2, even(2, 10)},
        {"2E", 2, even(2, 10)},
        {"2W", 2, [](s16 tw, s16 B, s16 *w, s16 *l) {
             // The wide column gets two thirds and the narrow one a third of what the space of 10
             // leaves. With tw 910 that is 600 and 300. Doubling before dividing matters, because
             // whole-number division drops the remainder.
             w[0] = s16(2 * (tw - 10) / 3), w[1] = s16((tw - 10) / 3);
             l[0] = s16(B + 10), l[1] = s16(l[0] + w[0] + 10);
         }},
        {"2N", 2, [](s16 tw, s16 B, s16 *w, s16 *l) {
             w[0] = s16((tw - 10) / 3), w[1] = s16(2 * (tw - 10) / 3);
             l[0] = s16(B + 10), l[1] = s16(l[0] + w[0] + 10);
         }},
        {"2NN", 2, [](s16 tw, s16 B, s16 *w, s16 *l) {
             // Two columns of a sixth each, centred. With tw 610 each is 100 wide; of the 600
             // pixels 400 stay free, and half of them, 200, goes to the left, so the first column
             // starts at B + 210.
             w[0] = w[1] = s16((tw - 10) / 6);
             l[0] = s16(B + ((tw - 10) - 2 * w[0]) / 2 + 10), l[1] = s16(l[0] + w[0] + 10);
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.code);
        std::string cells;
        for (int k = 0; k < r.n; ++k) cells += "| c" + std::to_string(k) + " ";
        make(std::string("= [t] Title\n.table ") + r.code + "\n" + cells + "|\n\nafter\n");
        hlprec *h = open();
        ASSERT_NE(h, nullptr);
        // Four places are enough for the widest table in the rows above.
        s16 w[4], l[4];
        r.cols(h->textwidth, h->barwidth, w, l);
        const hlpline *t = nullptr;
        // A table line is known by its kind, which equals its number of columns; the title and the
        // "after" paragraph must not match.
        for (const hlpline *x : body(h))
            if (x->kind == r.n) t = x;
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->nsegs, r.n);
        for (int k = 0; k < r.n; ++k) {
            EXPECT_EQ(t->segs[k].x, l[k]) << k;
            EXPECT_EQ(t->segs[k].right, l[k] + w[k]) << k;
            EXPECT_EQ(text_of(t->segs[k]), "c" + std::to_string(k));
        }
        closeall();
    }
}

TEST_F(WinHelp, ARowWhoseSecondCellWrapsTwiceTakesThreeLines) {
    // Words of one width ("w10 " to "w99 "), enough for two and a half
    // lines of the narrow column.
    make("= [t] Title\nw10 w11\n");
    // This window serves only for measuring. The word width and the column width are copied out
    // before closeall, since l and probe end with the window.
    hlprec *probe = open();
    ASSERT_NE(probe, nullptr);
    const hlpline *l = body(probe)[0];
    fontrec f = hpsegfont(probe, &l->segs[0]);
    s32 ww = hptextwidth(&f, reinterpret_cast<const uchar *>("w10 "), 4);
    // The second column of a 2W table, worked out as in the column test above.
    s32 col = (probe->textwidth - 10) / 3;
    closeall();
    // With a column of 300 and words of 30 this gives 300 * 5 / 2 / 30 = 25 words: ten on each of
    // two lines and five on the third.
    int n = int(col * 5 / 2 / ww);
    // Keeps the numbers at two digits: at most 88 words, so the last is w97. A third digit would
    // make a word wider than the one measured.
    ASSERT_LT(n, 89);
    std::string cell;
    for (int i = 0; i < n; ++i) cell += (i ? " w" : "w") + std::to_string(10 + i);
    make("= [t] Title\n.table 2W\n| first | " + cell + " |\n| next | b |\n\nafter\n");
    hlprec *h = open();
    ASSERT_NE(h, nullptr);
    auto b = body(h);
    size_t i = 0;
    while (i < b.size() && line_text(*b[i]).rfind("first", 0) != 0) ++i;
    // Makes sure the row's three lines and the one after them exist before they are indexed.
    ASSERT_LT(i + 3, b.size());
    ASSERT_EQ(b[i]->nsegs, 2);
    s16 second = b[i]->segs[1].x;
    int lines = 1;
    while (i + lines < b.size() && line_text(*b[i + lines]).rfind("next", 0) != 0) {
        // The first cell ends on the row's first line, so further lines hold just the second
        // cell's segment, which must stay under its own column rather than move to the left edge.
        ASSERT_EQ(b[i + lines]->nsegs, 1);
        EXPECT_EQ(b[i + lines]->segs[0].x, second);
        EXPECT_LE(seg_width(h, b[i + lines]->segs[0], true), col);
        ++lines;
    }
    EXPECT_EQ(lines, 3);
}

TEST_F(WinHelp, AnIndexJumpCentresAndHighlightsItsAnchor) {
    make("= [t] Title\n.index First @one\n.index Second @two\n" + words(200) + " {a one target} " + words(200, "v") +
         " {a two other} end\n");
    hlprec *h = nullptr;
    ASSERT_EQ(helpinit(&h, L(file), 0), 1);
    ASSERT_EQ(h->nidxitems, 2);
    // refs is an offset in bytes into the references as stored in the file, so dividing by
    // HLP_REFSIZE turns it into an index into idxrefs.
    const hlpidx *e = h->idxitems[0];
    const hlpref *ref = h->idxrefs + e->refs / HLP_REFSIZE;
    // With -1 here, the check below that top is above 0 can only pass if showing the topic worked
    // out a new top line.
    h->top = -1;
    ASSERT_EQ(hpdotopic(s16(ref->topic), ref->anchor, &h->win), 1);
    ASSERT_GE(h->target, 0);
    // The line holding the anchor shares it with ordinary words, so the segment is found by its
    // text. White is the colour of a highlighted anchor's letters, which stand on a black band.
    const hlpline &t = h->lines[h->target];
    bool white = false;
    for (u8 k = 0; k < t.nsegs; ++k)
        if (text_of(t.segs[k]).rfind("target", 0) == 0) white = t.segs[k].color == whitergb;
    EXPECT_TRUE(white);
    // The other anchor is drawn black.
    for (s32 i = 0; i < h->nlines; ++i)
        for (u8 k = 0; k < h->lines[i].nsegs; ++k)
            if (text_of(h->lines[i].segs[k]).rfind("other", 0) == 0) { EXPECT_EQ(h->lines[i].segs[k].color, blackrgb); }
    // Near the middle: the target's baseline in the middle third.
    s32 base = hpbaseline(h, h->target);
    s32 ht = h->win.port.portrect.bottom - h->win.port.portrect.top;
    EXPECT_GT(h->top, 0);
    EXPECT_GT(base, ht / 3);
    // The upper bound is eased by one line height, because the window scrolls by whole lines. In a
    // window 300 high with lines of 20, the baseline must lie between 100 and 220.
    EXPECT_LT(base, 2 * ht / 3 + h->lines[h->target].height);
}

// After a resize the top line is the first one that starts at or after the
// old top line's text: a line inside a paragraph gives the top to the line
// that starts at its first word or the first line after it; a paragraph's
// first line stays at the top.
TEST_F(WinHelp, AfterAResizeTheSameTextStaysAtTheTop) {
    make("= [t] Title\n" + words(300) + "\n\n" + words(100, "next") + "\n");
    hlprec *h = open();
    ASSERT_NE(h, nullptr);
    auto first = [&](s32 i) {
        std::string t = line_text(h->lines[i]);
        return t.substr(0, t.find(' '));
    };
    // "word57" gives 57. Words of the second paragraph give -1, so they cannot pass for a place in
    // the first.
    auto number = [](const std::string &w) { return w.rfind("word", 0) == 0 ? std::stoi(w.substr(4)) : -1; };
    h->top = 12;
    const int before = number(first(12));
    ASSERT_GT(before, 0);
    // Narrower than the window was opened, so the lines break at other words.
    hpsizewindow(&h->win, mkcoor(500, 300));
    tk::run_for(200);
    ASSERT_EQ(pwin, &h->win);
    ASSERT_GT(h->top, 0);
    EXPECT_GE(number(first(h->top)), before);
    // The two checks allow one line only. If the old top began at word150 and the new lines begin
    // at 140, 148 and 156, the top must be the line of 156, since 148 comes before 150.
    EXPECT_LT(number(first(h->top - 1)), before);
    // A paragraph's first line.
    s32 next = -1;
    for (s32 i = 0; i < h->nlines && next < 0; ++i)
        if (first(i) == "next0") next = i;
    ASSERT_GT(next, 0);
    h->top = next;
    hpsizewindow(&h->win, mkcoor(800, 300));
    tk::run_for(200);
    ASSERT_EQ(pwin, &h->win);
    EXPECT_EQ(first(h->top), "next0");
}

TEST_F(WinHelp, RelatedTopicsFillThePopDown) {
    make("= [a] Alpha\n.see b, c\nA.\n= [b] Beta\nB.\n= [c] Gamma\nC.\n");
    hlprec *h = open(1);
    ASSERT_NE(h, nullptr);
    // The control stays the same while the topic changes; its list is filled anew for each topic
    // shown.
    ctrl *pop = hpitem(h, HPBAR_RELATED)->control;
    EXPECT_EQ(pop->k.popdown.count, 2);
    EXPECT_FALSE(dimmed(h, HPBAR_RELATED));
    // Choosing the second related topic shows it.
    pop->k.popdown.w[1] = 1;
    choose(h, HPBAR_RELATED);
    // curtopic counts from 0, so Gamma is 2. It is also the last topic, which dims Next.
    EXPECT_EQ(h->curtopic, 2);
    EXPECT_TRUE(dimmed(h, HPBAR_NEXT));
    // Beta... no related topics: text 302, dimmed.
    ASSERT_EQ(hpdotopic(1, -1, &h->win), 1);
    // With no related topics the list still holds one entry, the placeholder text, so it is the
    // dimmed state and not the count that says there is nothing to choose.
    EXPECT_EQ(pop->k.popdown.count, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pop->k.popdown.items[0].label + 1),
                          pop->k.popdown.items[0].label[0]),
              cgetmess(302));
    EXPECT_TRUE(dimmed(h, HPBAR_RELATED));
}

// A topic whose text lacks the closing lines, or ends inside a code, shows
// what it has.
TEST_F(WinHelp, TextsWithoutTheirClosingCodesLayOutWhatTheyHave) {
    make("= [t] Title\nSome text.\n");
    hlprec *h = open();
    ASSERT_NE(h, nullptr);
    struct row {
        std::string text;
    };
    // The lengths are given because some texts contain zero bytes, which would end a plain
    // literal. The literals are split after \x1B because a hex escape takes in every hex digit
    // that follows, such as the B of "BU".
    const row rows[] = {{""}, {"x"}, {std::string("a\x1B", 2)}, {std::string("a\x1B" "BU", 4)},
                        {std::string("\x1B" "3  \tcell", 8)}, {std::string("\0\0\0", 3)}};
    for (const row &r : rows) {
        if_free(&h->text);
        // The record owns its text, so the old block is freed first and the new one comes from the
        // allocator. The text starts at index 1, hence the extra room and the + 1 in the copy.
        h->text = static_cast<uchar *>(erralloc(u32(r.text.size()) + 2));
        memcpy(h->text + 1, r.text.data(), r.text.size());
        h->textlen = s32(r.text.size());
        // One body run covering the whole text replaces the runs of the loaded topic, whose
        // lengths no longer apply.
        h->tpcbodyruns[0].length = s16(r.text.size());
        h->ntpcbodyruns = 1;
        ASSERT_EQ(hpformat(h, -1), 1);
        EXPECT_GE(h->nlines, 0);
        // A text may give no lines at all; top must then be 0, hence the lower limit in the bound.
        EXPECT_LE(h->top, std::max<s32>(h->nlines - 1, 0));
        hppaintwindow(&h->win, mkcoor(0, 0), mkcoor(600, 600));
    }
}

// Each turn opens the file afresh and lets the allocation fail one step later, until hpdotopic
// gets through. The source mixes a related topic, wrapped text, a table and a bullet, so that many
// kinds of allocation are passed. A new step in showing a topic is covered without changing the
// loop.
TEST_F(WinHelp, NoMemoryAtAnyStepOfShowingATopicClosesTheWindow) {
    make("= [a] Alpha\n.see b\n" + words(50) + "\n.table 3\n| a | b | c |\n\n* bullet\n= [b] Beta\nB.\n");
    for (s32 n = 0;; ++n) {
        hlprec *h = nullptr;
        // Opened before the failure is set, so that the count starts with the allocations of
        // hpdotopic.
        ASSERT_EQ(helpinit(&h, L(file), 0), 1);
        reset_errors();
        vxfailalloc(n);
        u16 ok = hpdotopic(0, -1, &h->win);
        // Switched off at once, before the checks and the clean-up below allocate memory of their
        // own.
        vxfailalloc(-1);
        if (ok) {
            // If the first turns already succeeded, no failure would have been tried; this guards
            // against a loop that tests nothing.
            EXPECT_GT(n, 3);
            hpclosewindow(&h->win);
            break;
        }
        // The allocator's report (21) comes first; 301 follows it.
        EXPECT_TRUE(lerror == 21 || lerror == 301) << n << " " << lerror;
        EXPECT_EQ(hpfront(), nullptr) << n;
        maccdone = 0;
        reset_event_state();
        // Ends the loop if showing the topic fails at every count.
        ASSERT_LT(n, 500);
    }
}

// ---- The window -------------------------------------------------------------------

TEST_F(WinHelp, TitlesAndTheManualsOwnName) {
    // The manual is recognised by its file name, message 316, so it is compiled under exactly that
    // name in a directory of its own.
    TempDir own;
    std::string manual = own.path(cgetmess(316));
    Compiled c = compile(own, {{"m.txt", "= [m] Manual\nText.\n"}}, cgetmess(316));
    ASSERT_EQ(c.status, 0) << c.err;
    hlprec *a = open(1, manual);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(a->win.title + 1), a->win.title[0]), cgetmess(310));
    hlprec *b = open(1, manual);
    ASSERT_NE(b, nullptr);
    // A second window on the same file gets a number behind the title, starting with 1. Titles are
    // counted strings: the length is in byte 0 and the text follows.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b->win.title + 1), b->win.title[0]),
              std::string(cgetmess(310)) + "1");
    make("= [x] Other\nText.\n");
    hlprec *o = open(1);
    ASSERT_NE(o, nullptr);
    // For a file other than the manual, the title is the path it was opened with.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(o->win.title + 1), o->win.title[0]), file);
    // The window's place on the desk.
    EXPECT_EQ(o->win.winkind, WKIND_HELP);
}

TEST_F(WinHelp, AFileWithoutTopicsGives300AndAForeignFileGives301) {
    make("= [x] Only\nText.\n");
    std::string bytes = slurp(file);
    // Starts from a good file and changes only this one field, so the rest of the header still
    // passes and the lack of topics is what gets reported.
    put32(bytes, HH_TOC + 4, 0);
    spit(tmp.path("none"), bytes);
    hlprec *h = nullptr;
    EXPECT_EQ(helpinit(&h, L(tmp.path("none")), 0), 0);
    EXPECT_EQ(cerror, 300);
    hpfreehelp(h);
    reset_errors();
    spit(tmp.path("text"), "not a help file at all, but long enough to hold a header of 124 bytes........."
                           "...............................................");
    std::string line = "help file \"" + tmp.path("text") + "\"";
    // This case goes through the command entry, which has to report the error and leave no window
    // behind.
    apcommand(line.c_str());
    EXPECT_EQ(cerror, 301);
    EXPECT_EQ(pwin, nullptr);
}

TEST_F(WinHelp, ButtonsFlowIntoASecondColumnInAShortWindow) {
    make("= [a] Alpha\nA.\n");
    hlprec *h = open();
    ASSERT_NE(h, nullptr);
    // A tall window: one column.
    for (hpbar *b = h->bar->next; b; b = b->next) EXPECT_EQ(b->r.left, h->bar->next->r.left);
    // The edges of a rectangle belong to it, so a button from 10 to 29 is 20 high: 29 - 10 + 1.
    s16 cell = s16(h->bar->next->r.bottom - h->bar->next->r.top + 1);
    // Room for about three buttons, fewer than the bar holds, which forces a second column.
    hpsizewindow(&h->win, mkcoor(600, s16(cell * 3 + 20)));
    tk::run_for(200);
    ASSERT_EQ(pwin, &h->win);
    hpbuttonfit(h);
    std::vector<s16> lefts;
    // Collects the different left edges; each one stands for a column.
    for (hpbar *b = h->bar->next; b; b = b->next)
        if (std::find(lefts.begin(), lefts.end(), b->r.left) == lefts.end()) lefts.push_back(b->r.left);
    EXPECT_GE(lefts.size(), 2u);
    // The bar must have grown to take in the second column, since the text is placed from
    // barwidth.
    EXPECT_GT(h->barwidth, hpitem(h, HPBAR_INDEX)->r.right);
}

// ---- Navigation --------------------------------------------------------------------

TEST_F(WinHelp, NextAndPreviousWalkTheContentsAndTheIndex) {
    // Each topic holds one anchor, and all three belong to the single index entry "Many", so the
    // entry's references run through the topics in the same order as the contents.
    make("= [a] Alpha\n.index Many @a1\n{a a1 x} A.\n= [b] Beta\n.index Many @b1\n{a b1 y} B.\n"
         "= [c] Gamma\n.index Many @c1\n{a c1 z} C.\n");
    hlprec *h = open(1);
    ASSERT_NE(h, nullptr);
    struct step {
        u16 button;
        s32 topic;
        bool prev, next;  // dimmed
    };
    EXPECT_TRUE(dimmed(h, HPBAR_PREV));
    EXPECT_FALSE(dimmed(h, HPBAR_NEXT));
    const step contents[] = {{HPBAR_NEXT, 1, false, false}, {HPBAR_NEXT, 2, false, true},
                             {HPBAR_PREV, 1, false, false}, {HPBAR_PREV, 0, true, false}};
    for (const step &s : contents) {
        choose(h, s.button);
        EXPECT_EQ(h->curtopic, s.topic);
        EXPECT_EQ(dimmed(h, HPBAR_PREV), s.prev) << s.topic;
        EXPECT_EQ(dimmed(h, HPBAR_NEXT), s.next) << s.topic;
    }
    // The index entry "Many" has three references: the list dialog's choice
    // is given by a scripted run.
    listdialog d;
    // The answer is the number of the entry picked, from 1; 0 stands for Cancel.
    answer = 1;
    choose(h, HPBAR_INDEX);
    ctrl &list = d.list;
    // Three references to one entry make one line in the list, not three.
    EXPECT_EQ(list.k.listbox.count, 1);
    remctrlitems(&list);
    EXPECT_EQ(h->mode, 0);
    EXPECT_EQ(h->curtopic, 0);
    EXPECT_TRUE(dimmed(h, HPBAR_PREV));
    EXPECT_FALSE(dimmed(h, HPBAR_NEXT));
    // The same buttons now step through the references of the chosen entry. The topics equal those
    // of the contents walk, so it is the check on target that shows each step landed on an anchor.
    const step index[] = {{HPBAR_NEXT, 1, false, false}, {HPBAR_NEXT, 2, false, true}};
    for (const step &s : index) {
        choose(h, s.button);
        EXPECT_EQ(h->curtopic, s.topic);
        EXPECT_EQ(dimmed(h, HPBAR_PREV), s.prev);
        EXPECT_EQ(dimmed(h, HPBAR_NEXT), s.next);
        EXPECT_GE(h->target, 0);
    }
}

TEST_F(WinHelp, TopicsListsEveryTopicIndentedAndCancelChangesNothing) {
    make("= [a] Alpha\nA.\n== [b] Beta\nB.\n=== [c] Gamma\nC.\n");
    hlprec *h = open(1);
    ASSERT_NE(h, nullptr);
    listdialog d;
    ctrl &list = d.list;
    answer = 0;  // Cancel
    choose(h, HPBAR_TOPICS);
    EXPECT_EQ(h->curtopic, 0);
    ASSERT_EQ(list.k.listbox.count, 3);
    auto label = [&](int i) {
        clstr s = list.k.listbox.items[i].label;
        return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
    };
    // Two blanks for each level of heading: "=" gives two, "==" four and "===" six.
    EXPECT_EQ(label(0), "  Alpha");
    EXPECT_EQ(label(1), "    Beta");
    EXPECT_EQ(label(2), "      Gamma");
    answer = 3;
    choose(h, HPBAR_TOPICS);
    EXPECT_EQ(h->curtopic, 2);
    // Choosing from Topics also sets lasttopic, not just the topic shown.
    EXPECT_EQ(h->lasttopic, 2);
    EXPECT_TRUE(dimmed(h, HPBAR_NEXT));
    EXPECT_FALSE(dimmed(h, HPBAR_PREV));
    answer = 9;  // beyond the list: nothing
    choose(h, HPBAR_TOPICS);
    EXPECT_EQ(h->curtopic, 2);
}

// The file removed behind the window: a click on Next reports 300 and 301
// and closes the window once the button has finished with the click.
TEST_F(WinHelp, AFileGoneSinceOpeningClosesTheWindowAfterTheClick) {
    make("= [a] Alpha\nA.\n= [b] Beta\nB.\n");
    hlprec *h = open(1);
    ASSERT_NE(h, nullptr);
    // The window keeps running without its file until a topic has to be read again.
    ASSERT_EQ(unlink(file.c_str()), 0);
    reset_errors();
    rctg r = hpitem(h, HPBAR_NEXT)->r;
    coor p = mkcoor(s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2));
    hpmousedown(&h->win, p, 0);
    // Pressing the button must not act yet; the record is needed until the release, which does the
    // work and closes the window.
    ASSERT_EQ(hpfront(), h);
    hpmouseup(&h->win, p, 0);
    EXPECT_EQ(lerror, 300);
    EXPECT_EQ(hpfront(), nullptr);
    maccdone = 0;
    reset_event_state();
}

// ---- Commands ----------------------------------------------------------------------

TEST_F(WinHelp, TheHelpCommandChecksItsTopicAndContextHelpFindsCommands) {
    make("= [a] A\n.cmd open file\nA.\n= [b] B\nB.\n= [c] C\n.cmd save\nC.\n= [d] D\nD.\n= [e] E\nE.\n");
    struct row {
        int topic;
        s32 shown;
        u16 err;
        bool prev, next;  // dimmed
    };
    // The command counts topics from 1 and shown counts from 0. Both 0 and 6 lie outside the five
    // topics: they report 311, yet the window opens at the first topic, where Previous is dimmed.
    const row rows[] = {{0, 0, 311, true, false}, {5, 4, 0, false, true}, {6, 0, 311, true, false},
                        {2, 1, 0, false, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.topic);
        reset_errors();
        std::string line = "help topic " + std::to_string(r.topic) + ", \"" + file + "\"";
        apcommand(line.c_str());
        hlprec *h = hpfront();
        ASSERT_NE(h, nullptr) << cerror << " " << (scerrstr + 1);
        EXPECT_EQ(cerror, r.err);
        EXPECT_EQ(h->curtopic, r.shown);
        EXPECT_EQ(dimmed(h, HPBAR_PREV), r.prev);
        EXPECT_EQ(dimmed(h, HPBAR_NEXT), r.next);
        closeall();
    }
    reset_errors();
    // Context help: capitals and a blank between two words find "open file".
    hlprec *h = open(2);
    ASSERT_NE(h, nullptr);
    // The window starts at topic B, which has no command, so finding "open file" shows as a move
    // to topic 0.
    EXPECT_EQ(hpdocommand(L("Open File")), 1);
    EXPECT_EQ(h->curtopic, 0);
    EXPECT_TRUE(dimmed(h, HPBAR_PREV));
    EXPECT_EQ(hpdocommand(L("openfile")), 1);
    EXPECT_EQ(h->curtopic, 0);
    EXPECT_EQ(hpdocommand(L("SAVE")), 1);
    EXPECT_EQ(h->curtopic, 2);
    // Not in the table: nothing changes.
    EXPECT_EQ(hpdocommand(L("no such command")), 1);
    EXPECT_EQ(h->curtopic, 2);
}

// ---- Drawing and scrolling ------------------------------------------------------------

struct shot {
    // px holds the rows from top to bottom, w pixels each, so point (x, y) is at y * w + x. If the
    // capture failed, px is empty although w and h are set.
    int w = 0, h = 0;
    std::vector<unsigned long> px;
    unsigned long at(int x, int y) const { return px[size_t(y * w + x)]; }
};

// XSync comes first because Xlib queues drawing requests; the server must have carried them out
// before the pixels are read back. Both edges of r are included, so a rectangle with equal top and
// bottom gives one row.
shot grab(hlprec *h, rctg r) {
    XSync(display, False);
    shot s;
    s.w = r.right - r.left + 1;
    s.h = r.bottom - r.top + 1;
    XImage *im = XGetImage(display, h->win.port.drawable, r.left, r.top, unsigned(s.w), unsigned(s.h), AllPlanes, ZPixmap);
    if (!im) return s;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) s.px.push_back(XGetPixel(im, x, y));
    XDestroyImage(im);
    return s;
}

// Draws the whole port from the current state without scrolling, which makes it the reference
// picture for what a scroll leaves on the screen.
void paintall(hlprec *h) {
    const rctg &p = h->win.port.portrect;
    hppaintwindow(&h->win, mkcoor(p.left, p.top), mkcoor(p.right, p.bottom));
    XSync(display, False);
}

TEST_F(WinHelp, AScrollByOneLineEqualsAFreshPaint) {
    make("= [t] Title\n" + words(400) + "\n");
    hlprec *h = open();
    ASSERT_NE(h, nullptr);
    tk::run_for(200);
    paintall(h);
    const rctg &p = h->win.port.portrect;
    // The fields run top, left, bottom, right. The button bar is left out, since the comparison
    // concerns the scrolled text.
    rctg text{p.top, s16(h->barwidth + 10), p.bottom, p.right};
    // At the first line, one line back does nothing.
    hpscrollwindow(&h->win, 1, 0);
    EXPECT_EQ(h->top, 0);
    // Code 3 moves one line forward and 1 one line back. Two steps forward come first, so that the
    // step back has somewhere to go.
    for (s16 code : {s16(3), s16(3), s16(1)}) {
        s32 before = h->top;
        hpscrollwindow(&h->win, code, 0);
        EXPECT_EQ(h->top, before + (code == 3 ? 1 : -1));
        // Must be taken before paintall, which draws over whatever the scroll left.
        shot scrolled = grab(h, text);
        paintall(h);
        shot fresh = grab(h, text);
        ASSERT_EQ(scrolled.px.size(), fresh.px.size());
        EXPECT_TRUE(scrolled.px == fresh.px) << "after code " << code;
    }
    // Page forward: the line partly shown at the bottom becomes the top.
    hplastvisible(h);
    // Copied before the scroll, because lastvis describes the lines visible at the old top.
    s32 last = h->lastvis;
    hpscrollwindow(&h->win, 7, 0);
    EXPECT_EQ(h->top, last);
    // The thumb dragged and set.
    hpscrollbar(&h->win, 0, 0, h->win.vsbrange);
    hpscrollbar(&h->win, 0, 1, 0);
    // With a range, the thumb at its far end brings the last line to the top. With a range of 0
    // there is nothing to scroll, and the check compares top with itself.
    EXPECT_EQ(h->top, h->win.vsbrange ? h->nlines - 1 : h->top);
}

TEST_F(WinHelp, AnAnchorsBandStopsBeforeItsFinalSpace) {
    make("= [t] Title\n.index Here @here\nBefore {a here Anchor text} after.\n");
    hlprec *h = nullptr;
    ASSERT_EQ(helpinit(&h, L(file), 0), 1);
    const hlpref *ref = h->idxrefs;
    h->top = -1;
    ASSERT_EQ(hpdotopic(s16(ref->topic), ref->anchor, &h->win), 1);
    tk::run_for(200);
    paintall(h);
    const hlpline &l = h->lines[h->target];
    // The text begins 10 pixels right of the bar. Adding the full widths of the segments before
    // the anchor, blanks included, gives the place where the band starts.
    s16 x = s16(h->barwidth + 10);
    const hlpseg *anchor = nullptr;
    for (u8 k = 0; k < l.nsegs; ++k) {
        if (l.segs[k].color == whitergb) {
            anchor = &l.segs[k];
            break;
        }
        x = s16(x + seg_width(h, l.segs[k], false));
    }
    ASSERT_NE(anchor, nullptr);
    // Trimmed, because the blank after the anchor's last word belongs to its segment but not to
    // the band.
    s32 band = seg_width(h, *anchor, true);
    s32 base = hpbaseline(h, h->target);
    // The row just above the baseline: black across the band, white after.
    rctg r{s16(base - 2), x, s16(base - 2), s16(x + band + 4)};
    shot s = grab(h, r);
    unsigned long black = BlackPixel(display, DefaultScreen(display));
    // The letters are white on the band, so one of the first two pixels may belong to a letter.
    EXPECT_EQ(s.at(0, 0) == black || s.at(1, 0) == black, true);
    int lastblack = -1;
    for (int i = 0; i < s.w; ++i)
        if (s.at(i, 0) == black) lastblack = i;
    // The row reaches four pixels past the band, so a band drawn under the blank as well would
    // show. With a band of 80, the last black pixel must be at 78, 79 or 80.
    EXPECT_GE(lastblack, band - 2);
    EXPECT_LE(lastblack, band);
}

TEST_F(WinHelp, AOneLineTopicKeepsTheBarAtZeroAndClicksAfterClosingTouchNothing) {
    make("= [t] Title\nOne line.\n");
    hlprec *h = open();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->top, 0);
    EXPECT_EQ(h->win.vsbvalue, 0) << h->win.vsbrange;
    // The window's number and the button's rectangle are copied out now, because h may not be used
    // once the window is closed.
    Window xw = h->win.port.drawable;
    rctg next = hpitem(h, HPBAR_NEXT)->r;
    hpclosewindow(&h->win);
    // Handles what closing left in the queue, so that the click below meets a program that has
    // finished with the window.
    do_my_events();
    // A click where the Next button was: the window is gone.
    vxt::press(vxt::fixture_display(), xw, next.left + 5, next.top + 5);
    vxt::release(vxt::fixture_display());
    tk::run_for(150);
    EXPECT_EQ(hpfront(), nullptr);
}

}  // namespace
