// Text fields: points and offsets, clicks, word, pair and line selection,
// movement keys and dragging.
#include "ed_fixture.h"

namespace {
using WinEditMouse = edt::Field;

// A point on the byte at offset (just right of its left edge), in the
// control's coordinates.
coor on(ctrl *c, s32 offset) {
    edrec &e = c->k.field;
    s16 k = 0;
    while (k + 1 < e.nvisible && e.visible[k + 1].start <= offset) k++;
    edscrline &l = e.visible[k];
    s16 x = s16(edgetleft(c, &l, offset) + 1 - e.horiz);
    return mkcoor(x, s16(l.depth + 3));
}

std::pair<s32, s32> sel(ctrl *c) { return {c->k.field.selstart, c->k.field.selend}; }
typedef std::pair<s32, s32> S;

TEST_F(WinEditMouse, ClicksLandOnOffsets) {
    ctrl *c = make("hello   \rworld", 300);
    edrec &e = c->k.field;
    edmousedown(c, mkcoor(250, 3), 0, nullptr);
    EXPECT_EQ(sel(c), S(5, 5));  // right of the last word: before the blanks and the CR
    edmousedown(c, mkcoor(20, 95), 0, nullptr);
    EXPECT_EQ(sel(c), S(14, 14));  // below the last line: the end
    edmousedown(c, on(c, 11), 0, nullptr);
    EXPECT_EQ(sel(c), S(11, 11));
    edmousedown(c, mkcoor(-5, s16(e.visible[1].depth + 3)), 0, nullptr);
    EXPECT_EQ(sel(c), S(9, 9));
}

TEST_F(WinEditMouse, DoubleAndTripleClicks) {
    struct Case {
        const char *text;
        s32 at;
        S want;
    } cases[] = {
        {"f(a(b)c)", 1, {2, 7}},
        {"f(a(b)c)", 5, {4, 5}},
        {"say \"hi there\" ok", 13, {5, 13}},  // on the closing quote
        {"say \"hi there\" ok", 5, {5, 13}},   // just after the opening one
        {"\xD2" "abc" "\xD3", 0, {1, 4}},      // typographic double quotes
        {"I don't know", 3, {2, 7}},
        {"pi 3.14 ok", 4, {3, 7}},
        {"two words", 1, {0, 3}},
    };
    for (const Case &k : cases) {
        ctrl *c = make(k.text, 300);
        edmousedown(c, on(c, k.at), 4, nullptr);
        EXPECT_EQ(sel(c), k.want) << k.text << " at " << k.at;
    }
    ctrl *c = make("one\rtwo two\rthree", 300);
    edmousedown(c, on(c, 6), 8, nullptr);
    EXPECT_EQ(sel(c), S(4, 12));
    // Shift-clicks: outside the far edge stays, inside the nearer one moves.
    edselect(c, 2, 8, nullptr);
    struct Shift {
        s32 at;
        S want;
    } shifts[] = {{3, {3, 8}}, {7, {2, 7}}, {10, {2, 10}}, {1, {1, 8}}};
    for (const Shift &k : shifts) {
        edselect(c, 2, 8, nullptr);
        edmousedown(c, on(c, k.at), 2, nullptr);
        EXPECT_EQ(sel(c), k.want) << k.at;
    }
}

TEST_F(WinEditMouse, MovementKeys) {
    ctrl *c = make("abc def\rghi jkl\rmn", 300);
    struct Case {
        S from;
        s16 code;
        u16 mods;
        S want;
    } cases[] = {
        {{5, 5}, 2, 0, {4, 4}},   {{5, 5}, 2, 2, {4, 5}},   {{5, 5}, 4, 0, {6, 6}},   {{5, 5}, 4, 2, {5, 6}},
        {{5, 5}, 6, 0, {4, 4}},   {{4, 4}, 6, 0, {0, 0}},   {{1, 1}, 8, 0, {4, 4}},   {{1, 3}, 8, 2, {1, 4}},
        {{5, 5}, 9, 0, {0, 0}},   {{5, 6}, 9, 2, {0, 6}},   {{5, 5}, 10, 0, {18, 18}}, {{5, 5}, 10, 2, {5, 18}},
        {{10, 10}, 13, 0, {8, 8}}, {{1, 1}, 12, 0, {7, 7}}, {{0, 0}, 2, 0, {0, 0}},   {{18, 18}, 4, 0, {18, 18}},
        {{5, 5}, 11, 0, {5, 5}},  {{18, 18}, 3, 0, {18, 18}}, {{1, 1}, 1, 2, {0, 1}},  {{2, 2}, 3, 0, {10, 10}},
        {{10, 10}, 1, 0, {2, 2}},
    };
    for (const Case &k : cases) {
        edselect(c, k.from.first, k.from.second, nullptr);
        c->k.field.goalx = -1;
        edmovekey(c, k.code, k.mods, nullptr);
        EXPECT_EQ(sel(c), k.want) << "code " << k.code << " mods " << k.mods << " from " << k.from.first;
    }
    // Blanks only: the end of the line is offset 0.
    ctrl *b = make("    ", 300);
    edselect(b, 1, 1, nullptr);
    edmovekey(b, 12, 0, nullptr);
    EXPECT_EQ(sel(b), S(0, 0));
}

TEST_F(WinEditMouse, GoalColumnSurvivesShortLines) {
    ctrl *c = make("abcdefgh\rab\rabcdefgh", 300);
    edrec &e = c->k.field;
    edselect(c, 6, 6, nullptr);
    e.goalx = -1;
    edmovekey(c, 3, 0, nullptr);
    EXPECT_EQ(sel(c), S(11, 11));  // the short line's end
    s16 goal = e.goalx;
    EXPECT_NE(goal, -1);
    edmovekey(c, 3, 0, nullptr);
    EXPECT_EQ(sel(c), S(18, 18));  // back in the kept column
    edmovekey(c, 2, 0, nullptr);
    EXPECT_EQ(e.goalx, -1);  // a horizontal move forgets it
}

TEST_F(WinEditMouse, DraggingBeyondTheViewScrollsOneLine) {
    std::string t;
    for (int i = 0; i < 30; i++) t += "row" + std::to_string(i) + "\r";
    ctrl *c = make(t, 200, 60);
    edrec &e = c->k.field;
    edmousedown(c, on(c, 1), 0, nullptr);
    ASSERT_EQ(e.topline, 0);
    edmousemove(c, mkcoor(10, 200), 0, nullptr);
    EXPECT_EQ(e.topline, 1);
    EXPECT_EQ(e.selstart, 1);
    EXPECT_EQ(e.selend, e.visible[e.nvisible].start);
    edmouseup(c, mkcoor(10, 200), 0, nullptr);
    EXPECT_EQ(e.topline, 2);
    // Word mode extends by whole words.
    ctrl *w = make("alpha beta gamma", 300);
    edmousedown(w, on(w, 7), 4, nullptr);
    EXPECT_EQ(sel(w), S(6, 10));
    edmousemove(w, on(w, 13), 0, nullptr);
    EXPECT_EQ(sel(w), S(6, 16));
    edmousemove(w, on(w, 1), 0, nullptr);
    EXPECT_EQ(sel(w), S(0, 10));
}

TEST_F(WinEditMouse, LineSelectAndWordBreaks) {
    ctrl *c = make("one\rtwo\rthree", 300);
    edlineselect(c, 1, nullptr);
    EXPECT_EQ(sel(c), S(4, 8));
    edlineselect(c, 9, nullptr);
    EXPECT_EQ(sel(c), S(13, 13));
    edlineselect(c, -1, nullptr);
    EXPECT_EQ(sel(c), S(0, 0));
    const u8 *t = reinterpret_cast<const u8 *>("don't 3.14 a-b");
    EXPECT_EQ(edwordbreak(t, -1), 1);
    EXPECT_EQ(edwordbreak(t, 3), 0);  // the apostrophe inside a word
    EXPECT_EQ(edwordbreak(t, 5), 1);
    EXPECT_EQ(edwordbreak(t, 7), 0);  // the period before a digit
    EXPECT_EQ(edwordbreak(t, 12), 1);
}

}  // namespace
