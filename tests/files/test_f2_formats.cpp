// Foreign number pictures and the size runs built from one size each.
#include "f2_util.h"
#include "files/foreignfmt.h"

namespace {

// The colours are pointers to globals, compared by the values they point to; isdate is 1 only for
// the cases whose picture is a date or time.
struct PicCase {
    const char *picture;
    bool sylk;
    const char *result;
    drcolor *first, *second;
    u16 isdate;
};

}  // namespace

class ForeignFmtTest : public F2Test {};

TEST_F(ForeignFmtTest, PicturesAsTable) {
    PicCase cases[] = {
        {"0.00", false, "0.00", &blackrgb, &blackrgb, 0},
        {"#,##0", false, "#,##0", &blackrgb, &blackrgb, 0},
        {"0.0.0", false, "0.0\".\"0", &blackrgb, &blackrgb, 0},
        {"[Red]0;[Blue]-0", false, "0;-0", &redrgb, &bluergb, 0},
        {"0;0;[Green]0", false, "0;0;0", &blackrgb, &blackrgb, 0},
        {"[Purple]0", false, "[Purple]0", &blackrgb, &blackrgb, 0},
        {"d-mmm-yy", false, "d-mmm-yy", &blackrgb, &blackrgb, 1},
        {"mmm", false, "mmm", &blackrgb, &blackrgb, 1},
        {"0 d", false, "0 \\d", &blackrgb, &blackrgb, 0},
        {"h:mm", false, "h:mm", &blackrgb, &blackrgb, 1},
        {"mm:ss", false, "mm:ss", &blackrgb, &blackrgb, 1},
        {"h:mm AM/PM", false, "h:mm AM/PM", &blackrgb, &blackrgb, 1},
        {"h:mm am/pm", false, "h:mm am/pm", &blackrgb, &blackrgb, 1},
        {"0;;-0", true, "0;-0", &blackrgb, &blackrgb, 0},
        {"", false, "", &blackrgb, &blackrgb, 0},
        {"\"kg\" 0", false, "\"kg\" 0", &blackrgb, &blackrgb, 0},
        {".5", false, "\\.5", &blackrgb, &blackrgb, 0},
    };
    for (const PicCase &k : cases) {
        // Set for each case, so the outcome does not depend on the order of the table.
        issylk = k.sylk;
        uchar res[LSTR_BUF + 1];
        // These start values and the 9 below match no expected result, so an output that
        // mscustparse leaves unwritten fails the case.
        drcolor c1 = 1234, c2 = 5678;
        u16 isdate = 9;
        L pic(k.picture);
        u16 at = mscustparse(pic, res, &c1, &c2, &isdate);
        EXPECT_EQ(S(res), k.result) << k.picture;
        EXPECT_EQ(c1, *k.first) << k.picture;
        EXPECT_EQ(c2, *k.second) << k.picture;
        EXPECT_EQ(isdate, k.isdate) << k.picture;
        // The byte before the text is its length, so this demands that the whole picture was
        // consumed: 4 for "0.00".
        EXPECT_EQ(at, pic.b[0]) << k.picture;
    }
    issylk = 0;
    // In SYLK mode a single ";" separates sections as ";;" does (peers
    // write it so), and the picture runs to its end.
    issylk = 1;
    uchar res[LSTR_BUF + 1];
    drcolor c1, c2;
    u16 d;
    // All 6 characters are taken: the parse does not end at the ";" after the fourth.
    EXPECT_EQ(mscustparse(L("0.00;N"), res, &c1, &c2, &d), 6);
    EXPECT_EQ(S(res), "0.00;N");
    EXPECT_EQ(mscustparse(L("0.00;-0.00"), res, &c1, &c2, &d), 10);
    EXPECT_EQ(S(res), "0.00;-0.00");
    // The return value counts characters read, not written: 8 + 1 + 5 for "[Red]" + 9 make 23,
    // while the result has 18 because the colour moves into c2.
    EXPECT_EQ(mscustparse(L("#,##0.00;[Red]-#,##0.00"), res, &c1, &c2, &d), 23);
    EXPECT_EQ(S(res), "#,##0.00;-#,##0.00");
    EXPECT_EQ(c2, redrgb);
    // The C literal's "\\" is one character, so 5 + 2 + 7 make 14; the result is one shorter
    // because ";;" becomes ";".
    EXPECT_EQ(mscustparse(L("$0.00;;\\-$0.00"), res, &c1, &c2, &d), 14);
    EXPECT_EQ(S(res), "$0.00;\\-$0.00");
    // The parser reads this global, so SYLK mode must not outlast the test.
    issylk = 0;
}

TEST_F(ForeignFmtTest, DatePicturesShowThroughTheCustomParser) {
    struct Case {
        const char *picture;
        // Whole days carry the date and the fraction the time: 0.75 of a day is 18 hours.
        double value;
        const char *shown;
    } cases[] = {
        {"d-mmm-yy", 32878, "5-Jan-90"},  // 5 January 1990 in 1900-based days
        {"0.00", 1.5, "1.50"},
        {"#,##0.00", 1234.5, "1,234.50"},
        {"h:mm", 0.75, "18:00"},
        {"mm/dd/yyyy", 32878, "01/05/1990"},
    };
    for (const Case &k : cases) {
        uchar res[LSTR_BUF + 1];
        drcolor c1, c2;
        u16 d;
        mscustparse(L(k.picture), res, &c1, &c2, &d);
        // -1 means the translated picture was accepted; only then is it worth formatting with.
        ASSERT_EQ(custom_parse(res), -1) << k.picture << " -> " << S(res);
        uchar out[LSTR_BUF];
        double v = k.value;
        // The 0 decimals given here do not limit the output: 1.5 still shows as "1.50", with the
        // places of the picture.
        nformat(&v, out, fmt_make(FK_CUSTOM, 0), res);
        EXPECT_EQ(S(out), k.shown) << k.picture;
    }
}

TEST_F(ForeignFmtTest, CommaDecimalSeparator) {
    // The foreign picture keeps "," for thousands and "." for decimals; the result must use the
    // separators set here, so they are set before the parse.
    decimal_separator = ',';
    thousands_separator = '.';
    uchar res[LSTR_BUF + 1];
    drcolor c1, c2;
    u16 d;
    mscustparse(L("#,##0.00"), res, &c1, &c2, &d);
    EXPECT_EQ(S(res), "#.##0,00");
}

TEST_F(ForeignFmtTest, SizeRuns) {
    struct Case {
        std::vector<u16> sizes;
        // Each run is the last index it covers and its size; the leading 0xFFFF entry lies before
        // index 0. Equal neighbours share a run, so 1480, 1480, 2000 gives ends 1 and 2, then
        // 32767 for the rest. A closing size equal to the standard 1480 joins that last run.
        std::vector<std::pair<u16, u16>> runs;
    } cases[] = {
        {{1480, 1480, 2000}, {{0xFFFF, 780}, {1, 1480}, {2, 2000}, {32767, 1480}}},
        {{2000, 1480, 1480}, {{0xFFFF, 780}, {0, 2000}, {32767, 1480}}},
        {{1480}, {{0xFFFF, 780}, {32767, 1480}}},
        {{100, 200, 100}, {{0xFFFF, 780}, {0, 100}, {1, 200}, {2, 100}, {32767, 1480}}},
    };
    for (const Case &k : cases) {
        // The count times 7 plus the first size gives each case its own sheet name, such as W1501;
        // a new case must not repeat a sum.
        wsrec *w = sheet(("W" + std::to_string(k.sizes.size() * 7 + k.sizes[0])).c_str());
        // ssrewidth takes no sheet argument and works on www, so this must come first.
        www = w;
        // The second argument is the index of the last size, not the count; the third is 1 for
        // columns and 0 for rows.
        ASSERT_TRUE(ssrewidth(k.sizes.data(), s16(k.sizes.size() - 1), 1));
        std::vector<std::pair<u16, u16>> got;
        for (s16 i = 0; i < w->ncolsz; i++) got.push_back({w->colsz[i].last, w->colsz[i].twips});
        EXPECT_EQ(got, k.runs);
    }
    // Rows keep the sheet's standard height beyond the sizes given.
    www = ws;
    std::vector<u16> rows{280, 300};
    ASSERT_TRUE(ssrewidth(rows.data(), 1, 0));
    // The leading entry, row 0 at 280, and one run to the end, since the 300 of row 1 is the
    // standard height.
    ASSERT_EQ(ws->nrowsz, 3);
    EXPECT_EQ(ws->rowsz[1].last, 0);
    EXPECT_EQ(ws->rowsz[1].twips, 280);
    EXPECT_EQ(ws->rowsz[2].last, 32767);
    EXPECT_EQ(ws->rowsz[2].twips, 300);
    // A last height that is not the standard one: the rest of the rows get
    // 240 twips.
    const struct {
        std::vector<u16> sizes;
        // Unlike the columns above, a closing size equal to the filler is not merged: 240, 240
        // ends at row 1 and a second 240 run follows.
        std::vector<std::pair<u16, u16>> runs;
    } rowcases[] = {
        {{300, 280}, {{0xFFFF, 300}, {0, 300}, {1, 280}, {32767, 240}}},
        {{400}, {{0xFFFF, 300}, {0, 400}, {32767, 240}}},
        {{240, 240}, {{0xFFFF, 300}, {1, 240}, {32767, 240}}},
    };
    for (const auto &k : rowcases) {
        wsrec *w = sheet(("R" + std::to_string(k.sizes.size() * 7 + k.sizes[0])).c_str());
        www = w;
        ASSERT_TRUE(ssrewidth(k.sizes.data(), s16(k.sizes.size() - 1), 0));
        std::vector<std::pair<u16, u16>> got;
        for (s16 i = 0; i < w->nrowsz; i++) got.push_back({w->rowsz[i].last, w->rowsz[i].twips});
        EXPECT_EQ(got, k.runs);
    }
}
