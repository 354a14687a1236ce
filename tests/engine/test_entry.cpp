// Cell entry: numbers, dates, times, texts, formulas, blocks, locks, undo
// and the immediate recalculation.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/entry.h"
#include "support/window_util.h"
#include "engine/parser.h"
#include "engine/recalc.h"
#include "engine/undo.h"
#include "eval_util.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "engine/tables.h"

namespace {

class EntryTest : public EvalSheetTest {
protected:
    // As the edit bar enters what the user typed into one cell.
    u16 type(s16 r, s16 c, const char *typed) { return typeblk(r, r, c, c, typed); }
    // Enters one typed text into a whole block. A formula goes in as text through the last
    // argument. Anything else is sent both as a value record and as the text itself, with the
    // record marked as a number only if zoratof reads the text to its end; "12abc" is therefore a
    // string. Empty text is a string as well, because of the length test.
    u16 typeblk(s16 r1, s16 r2, s16 c1, s16 c2, const char *typed) {
        if (typed[0] == '=') return ssenter(packrc(r1, r2), packrc(c1, c2), ws, nullptr, nullptr, typed);
        valrec nr{};
        L t(typed);
        const uchar *cur = t.b + 1;
        double v = 0;
        zoratof(&cur, &v, t.b + 1 + t.b[0]);
        if (t.b[0] && cur == t.b + 1 + t.b[0]) {
            nr.type = VT_NUMBER;
            nr.v.num = v;
        } else {
            nr.type = VT_STRING;
        }
        return ssenter(packrc(r1, r2), packrc(c1, c2), ws, &nr, t.b, nullptr);
    }
    // Returns a copy, which stays valid when a later getcell overwrites the global aitem. To
    // change a stored cell the tests write through apitem instead.
    cellrec cell(s16 r, s16 c) {
        getcell(ws, r, c);
        return aitem;
    }
    // Day number worked out by Python, independently of the engine's own date code. Day 0 is 30
    // December 1899, so 4 March 1996 is 35128 and 1 January 2000 is 36526. If Python cannot be run
    // or prints no number the result is -1, which makes the comparison in the caller fail.
    static long pyserial(int y, int m, int d) {
        char cmd[200];
        snprintf(cmd, sizeof cmd,
                 "python3 -c 'import datetime; print((datetime.date(%d,%d,%d)-datetime.date(1899,12,30)).days)'", y, m, d);
        FILE *p = popen(cmd, "r");
        long v = -1;
        if (p) {
            if (fscanf(p, "%ld", &v) != 1) v = -1;
            pclose(p);
        }
        return v;
    }
};

TEST_F(EntryTest, NumbersKeepOrTakeTheFormat) {
    EXPECT_EQ(type(0, 0, "12"), 1);
    cellrec c = cell(0, 0);
    EXPECT_EQ(cellkind(&c), CK_NUMBER);
    EXPECT_EQ(c.v.num, 12);
    EXPECT_EQ(c.fmt, 0x0012);
    EXPECT_EQ(c.style, 0);
    EXPECT_EQ(ws->modified, 1);

    // A cell formatted as a percentage keeps its format.
    getcell(ws, 0, 0);
    // Written straight into the stored cell, so no entry is involved in setting the format.
    apitem->fmt = fmt_make(FK_PERCENT, 1);
    // Drops the repaints queued by the first entry; the check of the queue below must see those of
    // the second one alone.
    free_pntflags(ws);
    EXPECT_EQ(type(0, 0, "0.25"), 1);
    c = cell(0, 0);
    EXPECT_EQ(c.v.num, 0.25);
    EXPECT_EQ(c.fmt, fmt_make(FK_PERCENT, 1));
    EXPECT_EQ(queued(ws), (std::vector<std::vector<int>>{{0, 0, 0, 0, 0x104}}));
    EXPECT_EQ(ws->pntflags, 0x80);
    free_pntflags(ws);
}

TEST_F(EntryTest, DatesAndTimes) {
    EXPECT_EQ(type(0, 0, "3/4/1996"), 1);
    cellrec c = cell(0, 0);
    EXPECT_EQ(c.v.num, double(pyserial(1996, 3, 4)));
    // date_format counts from 1, hence the - 1; time_format, used further down, is added as it is.
    EXPECT_EQ(fmt_kind(c.fmt), FK_DATE + date_format - 1);
    EXPECT_EQ(type(1, 0, "31/12/2999"), 1);  // not a date in month/day/year order
    // Ten characters are kept as a long text, while the five of "hello" below are read from
    // v.stext.
    EXPECT_EQ(cellkind(&(c = cell(1, 0))), CK_LTEXT);
    EXPECT_EQ(type(1, 0, "12/31/2999"), 1);
    EXPECT_EQ(cell(1, 0).v.num, double(pyserial(2999, 12, 31)));

    // A date into a cell that already has a date format keeps it.
    getcell(ws, 0, 0);
    apitem->fmt = fmt_make(FK_DATE + 2, 0);
    EXPECT_EQ(type(0, 0, "1/1/2000"), 1);
    c = cell(0, 0);
    EXPECT_EQ(c.v.num, double(pyserial(2000, 1, 1)));
    EXPECT_EQ(c.fmt, fmt_make(FK_DATE + 2, 0));

    EXPECT_EQ(type(2, 0, "10:30"), 1);
    c = cell(2, 0);
    // A time is a fraction of a day: 10.5 / 24 = 0.4375, and 10:30 pm is 22.5 / 24 = 0.9375.
    EXPECT_EQ(c.v.num, 0.4375);
    EXPECT_EQ(fmt_kind(c.fmt), FK_TIME + time_format);
    EXPECT_EQ(type(3, 0, "10:30 pm"), 1);
    EXPECT_DOUBLE_EQ(cell(3, 0).v.num, 0.9375);
    EXPECT_EQ(type(4, 0, "hello"), 1);
    EXPECT_EQ(S(cell(4, 0).v.stext), "hello");
}

TEST_F(EntryTest, FormulasAndSyntaxErrors) {
    type(0, 0, "4");
    // The current cell is put at D8 of another sheet, away from the target. The entry then has to
    // resolve A1 on ws, where it holds 4, and still leave these globals as they were.
    rrr = 7;
    ccc = 3;
    wsrec *other = sheet("Other");
    www = other;
    EXPECT_EQ(type(0, 1, "=A1*2"), 1);
    // The current cell and sheet are put back.
    EXPECT_EQ(rrr, 7);
    EXPECT_EQ(ccc, 3);
    EXPECT_EQ(www, other);
    cellrec c = cell(0, 1);
    EXPECT_TRUE(c.flags & CF_FORMULA);
    EXPECT_TRUE(ws->ordstale);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(cell(0, 1).v.num, 8);

    struct {
        const char *typed;
        u16 code;
    } bad[] = {{"=A1+", 0}, {"=A1)", 4}, {"=SUM(A1", 0}};
    for (auto &b : bad) {
        reset_errors();
        // Cleared by hand so that a non-zero value afterwards can only come from this entry and
        // not from the previous one.
        p_err = 0;
        EXPECT_EQ(type(0, 1, b.typed), 0) << b.typed;
        EXPECT_NE(p_err, 0) << b.typed;
        if (b.code) {
            EXPECT_EQ(p_err, b.code) << b.typed;
        }
        EXPECT_EQ(cerror, s16(p_err)) << b.typed;
        EXPECT_GE(lastestart, 1);
        EXPECT_GE(lasteend, lastestart);
        EXPECT_TRUE(cell(0, 1).flags & CF_FORMULA);  // unchanged
        EXPECT_EQ(cell(0, 1).v.num, 8);
        EXPECT_EQ(rrr, 7);
    }
    reset_errors();
}

TEST_F(EntryTest, BlockEntryAdjustsRelativeReferences) {
    // Fills A1..B3 with 10, 11, 20, 21, 30, 31, all different, so a reference moved by the wrong
    // amount gives a wrong sum.
    for (s16 r = 0; r < 3; r++)
        for (s16 c = 0; c < 2; c++) type(r, c, std::to_string(10 * (r + 1) + c).c_str());
    // C1:D3 takes =A1+1 with its references moved along.
    EXPECT_EQ(typeblk(0, 2, 2, 3, "=A1+1"), 1);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    for (s16 r = 0; r < 3; r++)
        for (s16 c = 0; c < 2; c++) {
            // The formula was typed for C1, where it reads A1. In D3 it must read B3, so the value
            // is 31 + 1 = 32.
            cellrec x = cell(r, s16(c + 2));
            EXPECT_TRUE(x.flags & CF_FORMULA);
            EXPECT_EQ(x.v.num, 10 * (r + 1) + c + 1) << r << "," << c;
        }
    // One shared code string.
    cellrec a = cell(0, 2), b = cell(2, 3);
    EXPECT_EQ(a.formula, b.formula);
    // Three rows by two columns make six users of the single stored formula.
    EXPECT_EQ(ws->forms[a.formula]->uses, 6u);
}

TEST_F(EntryTest, LockedCellsOnAProtectedSheetRefuse) {
    type(0, 0, "1");
    type(1, 1, "2");
    getcell(ws, 1, 1);
    // The lock is set directly on the stored cell, before protection is switched on.
    apitem->flags |= CF_LOCKED;
    ws->protect = 1;
    reset_errors();
    EXPECT_EQ(type(1, 1, "5"), 0);
    EXPECT_EQ(cerror, 1015);
    EXPECT_EQ(cell(1, 1).v.num, 2);
    // A block with one locked cell inside changes nothing, not even its
    // first cell.
    reset_errors();
    // The block A1..C3 has the locked B2 in its middle. A1 before it must still hold 1 and C3
    // after it must stay empty, so the locks have to be checked before the first cell is written.
    EXPECT_EQ(typeblk(0, 2, 0, 2, "7"), 0);
    EXPECT_EQ(cerror, 1015);
    EXPECT_EQ(cell(0, 0).v.num, 1);
    EXPECT_EQ(cell(2, 2).flags, 0);
    // Unprotected, the lock does not matter.
    ws->protect = 0;
    EXPECT_EQ(type(1, 1, "5"), 1);
    EXPECT_TRUE(cell(1, 1).flags & CF_LOCKED);  // the lock is kept
    reset_errors();
}

TEST_F(EntryTest, WithoutAutomaticRecalculationTheEntryIsComputedAtOnce) {
    // This test never calls ssrecalc, so each value read below was computed by the entry itself.
    ws->autocalc = 0;
    type(0, 0, "3");
    type(1, 0, "=A1*2");
    type(2, 0, "=A2+1");
    EXPECT_EQ(cell(1, 0).v.num, 6);
    EXPECT_EQ(cell(2, 0).v.num, 7);
    // A1 changes from 3 to 5 without touching A2. Only entering A2 again computes it, 5 * 3 = 15,
    // and A3 keeps 6 + 1 = 7 where a full recalculation would give 16.
    type(0, 0, "5");
    type(1, 0, "=A1*3");
    EXPECT_EQ(cell(1, 0).v.num, 15);
    EXPECT_EQ(cell(2, 0).v.num, 7);  // the dependent keeps its old value
}

TEST_F(EntryTest, EntryAtTheCursorCanBeUndone) {
    type(0, 0, "long text of the cell");
    // The cursor is placed on the cell about to be overwritten, the situation in which the entry
    // leaves an undo record.
    rrr = 0;
    ccc = 0;
    www = ws;
    EXPECT_EQ(type(0, 0, "9"), 1);
    EXPECT_EQ(undo, UNDO_ENTRY);
    // The record names its sheet by serial number, not by pointer.
    EXPECT_EQ(undoblk.ws, ws->serial);
    EXPECT_EQ(cellkind(&undoentryitem), CK_LTEXT);
    EXPECT_EQ(S(undoentryitem.v.ltext), "long text of the cell");
    // The next entry makes the record final.
    EXPECT_EQ(type(0, 0, "10"), 1);
    // The saved cell is now the 9 that the entry of 10 replaced; the long text can no longer be
    // brought back from here.
    EXPECT_EQ(cellkind(&undoentryitem), CK_NUMBER);
}

TEST_F(EntryTest, ValueRecordsAndReaderTexts) {
    // An error value is stored as an error cell.
    valrec e{};
    set_perr(&e, 9);
    EXPECT_EQ(ssenter(packrc(0, 0), packrc(0, 0), ws, &e, nullptr, nullptr), 1);
    cellrec c = cell(0, 0);
    EXPECT_EQ(cellkind(&c), CK_ERROR);
    EXPECT_EQ(c.v.err, 9);
    valrec nan{};
    pushdouble(&nan, std::nan(""));
    EXPECT_EQ(ssenter(packrc(5, 5), packrc(0, 0), ws, &nan, nullptr, nullptr), 1);
    c = cell(5, 0);
    EXPECT_EQ(cellkind(&c), CK_ERROR);
    // A NaN ends up in the cell as error 12, not as a number.
    EXPECT_EQ(c.v.err, 12);
    // Other kinds enter nothing.
    valrec ref{};
    ref.type = VT_REF;
    // A reference record still reports success, 1, although the cell stays empty, so the result
    // alone does not show that something was stored.
    EXPECT_EQ(ssenter(packrc(1, 1), packrc(0, 0), ws, &ref, nullptr, nullptr), 1);
    EXPECT_EQ(cell(1, 0).flags, 0);

    // Texts of the file readers: a leading = stays text.
    EXPECT_EQ(ssenter(packrc(2, 2), packrc(0, 0), ws, nullptr, L("=A1"), nullptr), 1);
    EXPECT_EQ(S(cell(2, 0).v.stext), "=A1");
    // With a null value record the text is examined by ssenter itself: "-12.5" becomes a number,
    // while "12abc" stays text because of the letters after the digits. A formula is recognised
    // only when passed as the last argument.
    EXPECT_EQ(ssenter(packrc(3, 3), packrc(0, 0), ws, nullptr, L("-12.5"), nullptr), 1);
    EXPECT_EQ(cell(3, 0).v.num, -12.5);
    EXPECT_EQ(ssenter(packrc(4, 4), packrc(0, 0), ws, nullptr, L("12abc"), nullptr), 1);
    EXPECT_EQ(cellkind(&(c = cell(4, 0))), CK_STEXT);
}

TEST_F(EntryTest, SpillingTextWidensTheRepaint) {
    type(0, 0, "1");
    type(0, 2, "3");
    // The neighbours' own repaints are removed, leaving the queue to the entry under test.
    free_pntflags(ws);
    type(0, 1, "2");  // a number between two numbers
    // Each queue item lists first and last row, first and last column, then flags: here B1 alone.
    EXPECT_EQ(queued(ws), (std::vector<std::vector<int>>{{0, 0, 1, 1, 0x104}}));
    EXPECT_EQ(ws->pntflags, 0x180);
    free_pntflags(ws);
    type(1, 0, "a long text that spills");  // right neighbour empty: the whole row
    EXPECT_EQ(queued(ws), (std::vector<std::vector<int>>{{1, 1, 0, LASTRC, 0x124}}));
    free_pntflags(ws);
}

}  // namespace
