// Text fields: breaking lines, segments, spacing, justification and
// style runs, measured with the real X fonts.
#include "ed_fixture.h"

namespace {
using edt::text;
using WinEditLayout = edt::Field;
using WinEditRuns = edt::Field;

std::vector<s32> starts(ctrl *c) {
    std::vector<s32> v;
    for (s16 i = 0; i < c->k.field.nlines; i++) v.push_back(c->k.field.lines[i].start);
    return v;
}

s32 linewidth(const edscrline &l) {
    s32 w = 0;
    for (s16 i = 0; i < l.nsegs; i++) w += l.segs[i].width;
    return w;
}

const s16 INDENT = 3;  // 40 twips at 100 dpi

TEST_F(WinEditLayout, WrapCases) {
    s16 a4 = width("aaaa"), sp = width(" ");
    struct Case {
        const char *what;
        std::string text;
        s16 width;
        std::vector<s32> starts;
    } cases[] = {
        // The limit is the width less both indents' pixels.
        {"a space crossing the edge is narrowed", "aaaa bbbb", s16(INDENT * 2 + a4 + sp / 2), {0, 5}},
        {"two spaces end the line", "aaaa   bbbb", s16(INDENT * 2 + a4 + sp + sp / 2), {0, 6}},
        {"CR ends a line", "ab\rcd", 200, {0, 3}},
        {"words wrap whole", "one two three", s16(INDENT * 2 + width("one two") + 2), {0, 8}},
        {"one byte a line at least", "abc", 4, {0, 1, 2}},
    };
    for (const Case &k : cases) {
        ctrl *c = make(k.text, k.width);
        EXPECT_EQ(starts(c), k.starts) << k.what;
    }
    // The narrowed space ends exactly at the limit.
    ctrl *c = make("aaaa bbbb", s16(INDENT * 2 + a4 + sp / 2));
    edscrline &l = c->k.field.visible[0];
    ASSERT_EQ(l.nsegs, 2);
    EXPECT_EQ(l.x + linewidth(l), c->k.field.wrapwidth - INDENT);
    // A long word keeps what fits on each line.
    ctrl *w = make("abcdefghijklmnopqrstuvwxyz", s16(INDENT * 2 + width("abcdefghij")));
    EXPECT_EQ(w->k.field.lines[1].start, 10);
    for (s16 i = 0; i < w->k.field.nvisible; i++)
        EXPECT_LE(w->k.field.visible[i].x + linewidth(w->k.field.visible[i]), w->k.field.wrapwidth - INDENT);
}

TEST_F(WinEditLayout, Tabs) {
    ctrl *c = make("a\tb", 300);
    edrec &e = c->k.field;
    s16 t = t2d(100, e.tabwidth);
    edscrline &l = e.visible[0];
    ASSERT_EQ(l.nsegs, 3);
    EXPECT_EQ(l.segs[1].kind, 9);
    s16 x = s16(INDENT + width("a"));
    EXPECT_EQ(l.segs[1].width, (x + t) - (x + t) % t - x);
    // A stop at or beyond the limit ends the line there.
    ctrl *d = make("abcdefgh\tz", s16(INDENT * 2 + width("abcdefgh") + 2));
    edrec &f = d->k.field;
    edscrline &m = f.visible[0];
    EXPECT_EQ(f.lines[1].start, 9);
    EXPECT_EQ(m.segs[m.nsegs - 1].kind, 9);
    EXPECT_EQ(m.x + linewidth(m), f.wrapwidth - INDENT);
    // Tab width 0: a TAB is a space.
    e.tabwidth = 0;
    e.flags |= EDF_RELAYOUT;
    layout(c);
    EXPECT_EQ(e.visible[0].segs[1].kind, 32);
    EXPECT_EQ(e.visible[0].segs[1].width, width(" "));
    // CR: one pixel wide.
    ctrl *r = make("ab\r", 200);
    EXPECT_EQ(r->k.field.visible[0].segs[1].kind, 13);
    EXPECT_EQ(r->k.field.visible[0].segs[1].width, 1);
}

TEST_F(WinEditLayout, SpacingModes) {
    fontrec f{mkdrcolor(0, 0, 0, 1), 12, 0, fam};
    SSetFont(&f);
    s16 asc = DQryAscent(), h = lineheight();
    struct Case {
        u8 mode;
        s16 amount;
        s16 height, baseline;
    } cases[] = {
        {1, 0, h, asc},
        {2, 0, s16(2 * h), s16(asc + h)},
        {3, 0, s16(h + h / 2), s16(asc + h / 2)},
        {5, 144, s16(h + 10), s16(asc + 10)},
        {4, 432, 30, asc},  // 30 pixels: more than the font needs
        {4, 72, 5, 5},      // less than the ascent: the baseline at the bottom
    };
    for (const Case &k : cases) {
        ctrl *c = make("", 200);
        c->k.field.paras[0].spacingmode = k.mode;
        c->k.field.paras[0].spacing = u16(k.amount);
        load(c, "xy\rzw");
        layout(c);
        EXPECT_EQ(c->k.field.lines[0].height, k.height) << int(k.mode) << "," << k.amount;
        EXPECT_EQ(c->k.field.visible[0].baseline, k.baseline) << int(k.mode) << "," << k.amount;
        EXPECT_EQ(c->k.field.visible[1].depth, k.height);
    }
}

TEST_F(WinEditLayout, Justification) {
    const std::string t = "aa bb cc dd ee ff gg hh ii jj kk ll mm nn";
    s16 W = s16(INDENT * 2 + width("aa bb cc dd") + 3);
    for (u8 j : {1, 2, 3}) {
        ctrl *c = make("", W);
        c->k.field.paras[0].just = j;
        load(c, "aa");
        layout(c);
        s32 free = c->k.field.wrapwidth - 2 * INDENT - width("aa");
        s32 want = j == 1 ? INDENT : j == 2 ? free / 2 + INDENT : free - 1 + INDENT;
        EXPECT_EQ(c->k.field.visible[0].x, want) << int(j);
    }
    ctrl *c = make("", W, 200);
    edrec &e = c->k.field;
    e.paras[0].just = 0;
    load(c, t + "\r" + t);
    layout(c);
    ASSERT_GE(e.nvisible, 4);
    s32 room = e.wrapwidth - 2 * INDENT;
    // Stretched lines fill the room up to their last word; runs of
    // spaces nearest the starting end get the most.
    for (s16 k = 0; k < 2; k++) {
        edscrline &l = e.visible[k];
        s32 w = 0;
        s16 last = s16(l.nsegs - 1);
        while (last >= 0 && l.segs[last].kind == 32) last--;
        for (s16 i = 0; i <= last; i++) w += l.segs[i].width;
        EXPECT_EQ(w, room) << k;
        s16 first = -1, lastsp = -1;
        for (s16 i = 0; i < last; i++)
            if (l.segs[i].kind == 32) {
                if (first < 0) first = i;
                lastsp = i;
            }
        ASSERT_GE(first, 0);
        if (k == 0) EXPECT_GE(l.segs[first].width, l.segs[lastsp].width);
        else EXPECT_GE(l.segs[lastsp].width, l.segs[first].width);
    }
    // A paragraph's last line and the text's last line stay unstretched.
    s16 pend = s16(edlineof(c, s32(t.size())) - e.topline);
    ASSERT_LT(pend, e.nvisible);
    EXPECT_LT(linewidth(e.visible[pend]), room);
    EXPECT_EQ(e.visible[pend].x, INDENT);
}

TEST_F(WinEditLayout, SplitWordsKeepTheirWidth) {
    ctrl *c = make("abcdef", 300);
    edrec &e = c->k.field;
    s16 w = width("abcdef");
    edselect(c, 2, 4, nullptr);  // selection edges inside the word
    layout(c);
    EXPECT_EQ(e.visible[0].nsegs, 3);
    EXPECT_EQ(linewidth(e.visible[0]), w);
    c->font.color = mkdrcolor(255, 0, 0, 1);
    ASSERT_EQ(edsetfont(c, 0x08, nullptr), 1);  // a colour change inside the word
    edselect(c, 0, 0, nullptr);
    layout(c);
    EXPECT_EQ(e.nruns, 3);
    EXPECT_EQ(e.nlines, 1);
    EXPECT_EQ(linewidth(e.visible[0]), w);
}

TEST_F(WinEditLayout, OnlyVisibleLinesHoldSegments) {
    std::string t;
    for (int i = 0; i < 200; i++) t += "line " + std::to_string(i) + "\r";
    ctrl *c = make(t, 200, 100, EDF_NOWRAP);
    edrec &e = c->k.field;
    EXPECT_EQ(e.nlines, 200);
    s16 h = lineheight();
    EXPECT_LE(e.nvisible, 100 / h + 1);
    EXPECT_GE(e.nvisible, 100 / h - 1);
    EXPECT_EQ(e.visible[e.nvisible].segs, nullptr);
    EXPECT_EQ(e.visible[e.nvisible].start, e.lines[e.nvisible].start);
    // Scrolling to the middle measures the new lines only.
    edcalcscreen(c, 100, 0);
    EXPECT_EQ(e.topline, 100);
    EXPECT_EQ(e.visible[0].start, e.lines[100].start);
    EXPECT_NE(e.visible[0].segs, nullptr);
    EXPECT_EQ(e.visible[1].depth, h);
}

TEST_F(WinEditLayout, LineCountsStopAtTheSixteenBitLimit) {
    std::string t(40000, '\r');
    ctrl *c = make("", 200, 100, EDF_NOWRAP);
    u32 errs = errcount;
    load(c, t);
    layout(c);
    edrec &e = c->k.field;
    EXPECT_LE(e.nlines, 32766);
    EXPECT_GT(e.nlines, 32000);
    EXPECT_GT(errcount, errs);  // reported like a failed allocation
    EXPECT_EQ(e.lines[e.nlines].start, e.length);
    reset_errors();
}

TEST_F(WinEditRuns, BoldMiddleSplitsAndMerges) {
    ctrl *c = make("abcdef");
    edrec &e = c->k.field;
    edselect(c, 2, 4, nullptr);
    c->font.style = FONT_BOLD;
    ASSERT_EQ(edsetfont(c, 0x02, edt::painter), 1);
    ASSERT_EQ(e.nruns, 3);
    EXPECT_EQ(e.runs[0].start, 0u);
    EXPECT_EQ(e.runs[1].start, 2u);
    EXPECT_EQ(e.runs[2].start, 4u);
    EXPECT_EQ(e.runs[3].start, 6u);
    EXPECT_EQ(e.runs[3].font, 0xFFFF);
    EXPECT_EQ(e.nfonts, 2);
    EXPECT_EQ(e.fonts[e.runs[1].font].style, FONT_BOLD);
    EXPECT_EQ(e.runs[0].font, e.runs[2].font);
    EXPECT_NE(e.flags & EDF_CHANGED, 0);
    c->font.style = 0;
    ASSERT_EQ(edsetfont(c, 0x02, nullptr), 1);
    EXPECT_EQ(e.nruns, 1);
    EXPECT_EQ(e.nfonts, 1);
}

TEST_F(WinEditRuns, PendingStyleAtTheCaret) {
    ctrl *c = make("abcdef");
    edrec &e = c->k.field;
    edselect(c, 3, 3, nullptr);
    c->font.color = mkdrcolor(0, 0, 255, 1);
    ASSERT_EQ(edsetfont(c, 0x08, edt::painter), 1);
    EXPECT_NE(e.flags & EDF_PENDINGSTYLE, 0);
    ASSERT_EQ(e.nruns, 3);
    EXPECT_EQ(e.runs[1].start, 3u);
    EXPECT_EQ(e.runs[2].start, 3u);  // the empty pending run
    EXPECT_EQ(e.currun, 1);
    EXPECT_EQ(e.nfonts, 2);
    // A caret move drops it with its font.
    edselect(c, 1, 1, nullptr);
    EXPECT_EQ(e.nruns, 1);
    EXPECT_EQ(e.nfonts, 1);
    // At the end of the text: an empty run before the closing entry.
    edselect(c, 6, 6, nullptr);
    c->font.size = 18;
    edt::painted = 0;
    ASSERT_EQ(edsetfont(c, 0x04, edt::painter), 1);
    EXPECT_EQ(edt::painted, 0);
    ASSERT_EQ(e.nruns, 2);
    EXPECT_EQ(e.runs[1].start, 6u);
    EXPECT_EQ(e.runs[2].start, 6u);
    EXPECT_EQ(e.runs[2].font, 0xFFFF);
    EXPECT_EQ(e.fonts[e.runs[1].font].size, 18);
    edselect(c, 0, 0, nullptr);
    EXPECT_EQ(e.nruns, 1);
    EXPECT_EQ(e.nfonts, 1);
}

TEST_F(WinEditRuns, RunStartSingleFontAndKeepMask) {
    ctrl *c = make("abcdef");
    edrec &e = c->k.field;
    edselect(c, 2, 4, nullptr);
    c->font.style = FONT_BOLD;
    edsetfont(c, 0x02, nullptr);
    // A caret at the start of the bold run: the whole run changes, and the
    // keep mask (0x01 in the high byte) keeps its bold.
    edselect(c, 2, 2, nullptr);
    c->font.style = FONT_ITALIC;
    ASSERT_EQ(edsetfont(c, 0x0102, nullptr), 1);
    EXPECT_EQ(e.nruns, 3);
    EXPECT_EQ(e.fonts[e.runs[1].font].style, FONT_BOLD | FONT_ITALIC);
    EXPECT_EQ(e.runs[1].start, 2u);
    EXPECT_EQ(e.runs[2].start, 4u);
    // Single-font mode: one run, one font.
    e.flags |= EDF_SINGLEFONT;
    edselect(c, 0, 1, nullptr);
    c->font.size = 14;
    ASSERT_EQ(edsetfont(c, 0x04, nullptr), 1);
    edfixfonts(c);
    EXPECT_EQ(e.nruns, 1);
    EXPECT_EQ(e.nfonts, 1);
    EXPECT_EQ(e.fonts[0].size, 14);
}

TEST_F(WinEditRuns, SimilarFonts) {
    fontrec a{mkdrcolor(1, 2, 3, 1), 12, 1, fam}, b = a;
    EXPECT_EQ(edsimilarfont(&a, &b), 1);
    b.color = mkdrcolor(1, 2, 4, 1);
    EXPECT_EQ(edsimilarfont(&a, &b), 0);
    EXPECT_EQ(edequalfont(&a, &b), 1);  // colour does not count for layout
    b.size = 10;
    EXPECT_EQ(edequalfont(&a, &b), 0);
}

TEST_F(WinEditRuns, FailedGrowthKeepsTheTablesValid) {
    ctrl *c = make("abcdef");
    edrec &e = c->k.field;
    edselect(c, 2, 4, nullptr);
    c->font.style = FONT_BOLD;
    vxfailalloc(0);
    EXPECT_EQ(edsetfont(c, 0x02, nullptr), 0);
    vxfailalloc(-1);
    EXPECT_EQ(e.runs[0].start, 0u);
    EXPECT_EQ(e.runs[e.nruns].start, 6u);
    EXPECT_EQ(e.runs[e.nruns].font, 0xFFFF);
    for (s16 i = 0; i < e.nruns; i++) EXPECT_LT(e.runs[i].font, e.nfonts);
    reset_errors();
}

}  // namespace
