// The sheet commands run through compiled command lines and the
// dispatcher: names, set attributes, sheet and international settings,
// sort and put.
#include <algorithm>
#include <random>

#include "clip_util.h"
#include "engine/commands.h"
#include "engine/entry.h"
#include "engine/sheetcmds.h"
#include "engine/tables.h"
#include "graphics/graphics.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "script/decode.h"
#include "support/resets.h"
#include "vxcalc_util.h"

namespace {

// Gives the tests three ways to run a command. cmd compiles a text and sends it through the
// dispatcher, direct compiles it but calls one handler itself, and bytes passes raw code, which
// reaches selectors and operands that no command text produces. All three clear the error record
// first, so *err belongs to that one command and 0 means it recorded nothing.
class SheetCmdTest : public ClipTest {
protected:
    // The international commands write globals such as dtfmts and decimal_separator, which are not
    // part of a sheet and so do not go away with it. The two resets keep one test's settings out
    // of the next.
    void TearDown() override {
        ClipTest::TearDown();
        numfmt_reset();
        dates_reset();
    }
    // A command line; its result, with the error it recorded in *err.
    u16 cmd(const char *text, u16 *err = nullptr) {
        // Without this an error left by an earlier refusal would still be in lerror and be taken
        // for this command's.
        reset_errors();
        u16 r = line(text);
        if (err) *err = lerror;
        return r;
    }
    // The handler alone on a compiled line, without the dispatcher's steps.
    u16 direct(u16 (*handler)(u8 *), const char *text, u16 *err = nullptr) {
        reset_errors();
        // The compiled code lands in the global cmdbuf, and the result is its length, with 0 for a
        // line that does not compile. The check below is an EXPECT because an ASSERT cannot be
        // used in a function that returns a value.
        u16 n = compcmdline(text);
        EXPECT_NE(n, 0) << text;
        // The handler works on a copy, so its operands stay as they are even if something compiles
        // into cmdbuf during the call.
        std::vector<u8> c(cmdbuf, cmdbuf + n);
        // Built from the end of the copy, and it has to stay in scope until the handler has
        // returned.
        cmdbound bound(c.data() + c.size());
        // The first byte is the command's number, as the 14 in bytes({14, 4}); the handler starts
        // at the selector behind it.
        u16 r = handler(c.data() + 1);
        if (err) *err = lerror;
        return r;
    }
    u16 bytes(std::initializer_list<u8> b, u16 *err = nullptr) {
        reset_errors();
        u16 r = run(b);
        if (err) *err = lerror;
        return r;
    }
    // Index of a name in ws->names, or -1. Deleted names leave null entries, which are stepped
    // over. The comparison is exact, so a hit proves the stored spelling as well as the place.
    s32 slot(const char *name) {
        for (u32 i = 0; i < ws->nnames; i++)
            if (ws->names[i] && S(ws->names[i]->name()) == name) return s32(i);
        return -1;
    }
    // The names in slot order with a blank between them, null slots left out. A name that reuses a
    // free slot therefore shows up at that slot's place and not at the end.
    std::string names() {
        std::string s;
        for (u32 i = 0; i < ws->nnames; i++)
            if (ws->names[i]) s += (s.empty() ? "" : " ") + S(ws->names[i]->name());
        return s;
    }
    // Points at the sheet's own record through the global apitem, so a write through it changes
    // the cell. The next getcell moves apitem; read or write what is needed before looking up
    // another cell.
    cellrec *stored(s16 r, s16 c) {
        getcell(ws, r, c);
        return apitem;
    }
};

// ---- Names

TEST_F(SheetCmdTest, NamesDefineRedefineRenameAndDelete) {
    u16 err;
    ASSERT_EQ(cmd("name define \"$A$1..$A$2\", \"total\""), 1);
    num(ws, 0, 0, 2);
    num(ws, 1, 0, 3);
    num(ws, 4, 0, 7);
    // This formula is the use of the name that makes the later drop fail.
    ASSERT_TRUE(put(0, 2, "SUM(total)"));
    const s32 s = slot("total");
    ASSERT_GE(s, 0);
    EXPECT_EQ(ws->modified, 1);
    // Defined again: the same slot, the formula follows the new block.
    ASSERT_EQ(cmd("name define \"$A$5\", \"TOTAL\""), 1);
    // Finding TOTAL at the old index shows two things: the lookup ignored case, and the stored
    // spelling became that of the second definition.
    EXPECT_EQ(slot("TOTAL"), s);
    ASSERT_EQ(cmd("name respell \"total\", \"Sum\""), 1);
    EXPECT_EQ(slot("Sum"), s);
    // The cell was not entered again. Its text is written from the name's present spelling, so the
    // respelling shows up here.
    EXPECT_EQ(ftext(0, 2), "SUM(Sum)");
    // In use by a formula: 1001, the name stays.
    EXPECT_EQ(cmd("name drop \"sum\"", &err), 0);
    EXPECT_EQ(err, ERR_NAMEINUSE);
    EXPECT_EQ(slot("Sum"), s);
    // Used only inside another name: deleted; the slot is nulled, the count stays.
    ASSERT_EQ(cmd("name define \"$B$1\", \"unused\""), 1);
    // nnames counts slots and not living names: it stays the same after the drop although one
    // entry is now null. Code that walks ws->names up to nnames has to test for null.
    const u16 count = ws->nnames;
    EXPECT_EQ(cmd("name drop \"UNUSED\""), 1);
    EXPECT_EQ(names(), "Sum");
    EXPECT_EQ(ws->nnames, count);
    // A name that does not exist: 0 without an error of its own.
    EXPECT_EQ(cmd("name drop \"nothing\"", &err), 0);
    // Result 0 with no error is how a missing name differs from a refused one, which records
    // ERR_NAMEINUSE.
    EXPECT_EQ(err, 0);
    EXPECT_EQ(cmd("name respell \"nothing\", \"x\"", &err), 0);
    EXPECT_EQ(err, 0);
}

TEST_F(SheetCmdTest, RenameRefusesATakenOrInvalidSpelling) {
    ASSERT_EQ(cmd("name define \"$A$1\", \"alpha\""), 1);
    ASSERT_EQ(cmd("name define \"$A$2\", \"beta\""), 1);
    // Clashes ignore case, so BETA is as taken as beta. A name does not clash with itself, which
    // lets alpha become ALPHA. B2 is refused because it reads as a cell address.
    const struct {
        const char *to;
        u16 result, err;
    } rows[] = {
        {"BETA", 0, ERR_NAMEINUSE}, {"beta", 0, ERR_NAMEINUSE}, {"B2", 0, ERR_BADNAME},
        {"two words", 0, ERR_BADNAME}, {"", 0, ERR_BADNAME}, {"ALPHA", 1, 0},
    };
    for (auto &r : rows) {
        std::string l = std::string("name respell \"alpha\", \"") + r.to + "\"";
        u16 err;
        EXPECT_EQ(cmd(l.c_str(), &err), r.result) << r.to;
        EXPECT_EQ(err, r.err) << r.to;
    }
    // The five refusals changed neither name, and the accepted respelling kept its slot in front
    // of beta.
    EXPECT_EQ(names(), "ALPHA beta");
}

TEST_F(SheetCmdTest, DeleteSearchesClearedCellsAndTextFieldFormulas) {
    u16 err;
    ASSERT_EQ(cmd("name define \"$A$1\", \"rate\""), 1);
    // The formula is the name's only user. The test moves it from the sheet to the undo record and
    // back to see where the drop looks for uses.
    ASSERT_TRUE(put(0, 2, "rate*2"));
    select(cell(0, 2));
    ASSERT_EQ(clear(), 1);  // the cell is cleared, kept for undo
    // The dispatcher makes the clear final first; the handler alone still
    // finds the kept formula.
    EXPECT_EQ(direct(ssname, "name drop \"rate\"", &err), 0);
    EXPECT_EQ(err, ERR_NAMEINUSE);
    // Works only because direct skipped the dispatcher: the clear was still pending and could be
    // undone, which brings the formula and its use of the name back.
    ASSERT_EQ(undocmd(), 1);
    ASSERT_EQ(ftext(0, 2), "rate*2");
    // A formula held only by a text field.
    select(cell(0, 2));
    ASSERT_EQ(clear(), 1);
    // Makes the second clear final, so the kept formula goes and nothing but the text field's
    // formula below can hold the name.
    sskillundo();
    ASSERT_EQ(slot("rate"), 0);
    // The parser takes the sheet from www and the cell from rrr and ccc, so these are set before
    // ssparser runs. It leaves its tokens in tokbuf and returns their length, 0 on failure.
    www = ws;
    rrr = ccc = 0;
    u16 n = ssparser("rate+1");
    ASSERT_NE(n, 0);
    u16 index;
    ASSERT_TRUE(ssformalloc(ws, tokbuf, s16(n), &index, 0));
    // No control is built. The formula is stored in the sheet without a cell, and this count
    // stands for the text field that would own it.
    ws->nfldforms++;
    EXPECT_EQ(cmd("name drop \"rate\"", &err), 0);
    EXPECT_EQ(err, ERR_NAMEINUSE);
    // Formula and count are given back together, so that the sheet's records agree again before
    // the name is dropped.
    ssformfree(ws, index);
    ws->nfldforms--;
    EXPECT_EQ(cmd("name drop \"rate\""), 1);
    // The next name takes the free slot.
    ASSERT_EQ(cmd("name define \"$B$1\", \"fresh\""), 1);
    // Slot 0 was rate's. A dropped slot is filled again before the table grows.
    EXPECT_EQ(slot("fresh"), 0);
}

TEST_F(SheetCmdTest, NamesFromLabels) {
    text(ws, 0, 0, "alpha");
    num(ws, 1, 0, 5);
    text(ws, 2, 0, "gamma");
    // Three rows with their labels in the first column. The middle label is the number 5.
    select(blk{0, 2, 0, 2});
    ASSERT_EQ(cmd("name create rows"), 1);
    // The number in the second row gives no name and does not stop the command, unlike the invalid
    // text further down.
    EXPECT_EQ(names(), "alpha gamma");
    ASSERT_TRUE(put(5, 5, "SUM(alpha)+SUM(gamma)"));
    EXPECT_EQ(ftext(5, 5), "SUM(alpha)+SUM(gamma)");
    // The first row's labels name their columns.
    text(ws, 10, 1, "north");
    text(ws, 10, 2, "south");
    select(blk{10, 12, 1, 2});
    ASSERT_EQ(cmd("name create columns"), 1);
    EXPECT_EQ(names(), "alpha gamma north south");
    // One column wide: nothing to name.
    select(blk{0, 2, 0, 0});
    // Still a success, but the block has no cells beside its labels, so the name list checked
    // later has not grown.
    EXPECT_EQ(cmd("name create rows"), 1);
    // A label that is no valid name stops; the names before it stay.
    text(ws, 20, 0, "first");
    text(ws, 21, 0, "not valid");
    text(ws, 22, 0, "third");
    // The labels are taken from the top: first is defined, not valid ends the run with
    // ERR_BADNAME, and third is not reached. What was defined up to then is not taken back.
    select(blk{20, 22, 0, 1});
    u16 err;
    EXPECT_EQ(cmd("name create rows", &err), 0);
    EXPECT_EQ(err, ERR_BADNAME);
    EXPECT_EQ(names(), "alpha gamma north south first");
}

TEST_F(SheetCmdTest, NamesBadSelectorAndNoSelection) {
    u16 err;
    // Command 14 is the name command, here with a selector that no text form compiles to, so it
    // can only be sent as bytes.
    EXPECT_EQ(bytes({14, 4}, &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    // Empties the window's selection list, which is what the command reports as ERR_NOSELECTION.
    free_mkblks(&psswin->sel);
    EXPECT_EQ(cmd("name create rows", &err), 0);
    EXPECT_EQ(err, ERR_NOSELECTION);
}

// ---- Set attributes

TEST_F(SheetCmdTest, AttributeCases) {
    using SheetCmdTest = std::remove_reference_t<decltype(*this)>;
    // One case: setup prepares a fresh sheet, sel is selected, line is run and check looks at the
    // cells. The functions take the running test's own class, named by the alias above. The
    // fixture's helpers are protected, and a lambda in this body may reach them only through an
    // object of that class.
    struct row {
        const char *what;
        std::function<void(SheetCmdTest &)> setup;
        blk sel;
        const char *line;
        std::function<void(SheetCmdTest &)> check;
    };
    const row rows[] = {
        {"bold makes one shared style",
         [](SheetCmdTest &t) { for (s16 r = 0; r < 3; r++) t.num(t.ws, r, 0, r); },
         blk{0, 2, 0, 0}, "set font style \"B\"",
         [](SheetCmdTest &t) {
             u16 s = t.stored(0, 0)->style;
             EXPECT_NE(s, 0);
             for (s16 r = 0; r < 3; r++) EXPECT_EQ(t.stored(r, 0)->style, s);
             // Three uses of one record, not three equal records with one use each: cells with the
             // same attributes share a style.
             EXPECT_EQ(t.ws->styles[s].uses, 3);
             EXPECT_EQ(t.ws->styles[s].fstyle & 1, 1);
         }},
        {"t removes nothing that is not there", [](SheetCmdTest &t) { t.num(t.ws, 0, 0, 1); },
         cell(0, 0), "set borders \"t\"",
         [](SheetCmdTest &t) { EXPECT_EQ(t.stored(0, 0)->marks & CM_BORDERS, 0); }},
        {"T adds the top", [](SheetCmdTest &t) { t.num(t.ws, 0, 0, 1); }, cell(0, 0),
         "set borders \"T\"",
         [](SheetCmdTest &t) { EXPECT_EQ(t.stored(0, 0)->marks & CM_BORDERS, CM_TOP); }},
        {"outline on 3 x 3", [](SheetCmdTest &) {}, blk{1, 3, 1, 3}, "set borders \"o\"",
         [](SheetCmdTest &t) {
             // An outline follows the edge of the block and not of the single cells. Corners get
             // two sides, a cell in the middle of an edge gets one, and the centre (2, 2) gets
             // none.
             EXPECT_EQ(t.stored(1, 1)->marks & CM_BORDERS, CM_TOP | CM_LEFT);
             EXPECT_EQ(t.stored(3, 3)->marks & CM_BORDERS, CM_BOTTOM | CM_RIGHT);
             EXPECT_EQ(t.stored(1, 2)->marks & CM_BORDERS, CM_TOP);
             EXPECT_EQ(t.stored(2, 2)->marks & CM_BORDERS, 0);
         }},
        {"lock protects the sheet", [](SheetCmdTest &t) { t.num(t.ws, 0, 0, 1); }, blk{0, 1, 0, 0},
         "set lock on",
         [](SheetCmdTest &t) {
             EXPECT_TRUE(t.stored(0, 0)->flags & CF_LOCKED);
             // This cell was empty before the command. Locking has to store a record for it, since
             // the flag has nowhere else to live.
             EXPECT_TRUE(t.stored(1, 0)->flags & CF_LOCKED);
             EXPECT_EQ(t.ws->protect, 1);
         }},
        {"unlock keeps the protection",
         [](SheetCmdTest &t) {
             t.num(t.ws, 0, 0, 1, CF_LOCKED);
             t.ws->protect = 1;
         },
         cell(0, 0), "set lock off",
         [](SheetCmdTest &t) {
             EXPECT_FALSE(t.stored(0, 0)->flags & CF_LOCKED);
             // Locking a cell turns the sheet's protection on, but unlocking does not turn it off,
             // because other cells may still rely on it.
             EXPECT_EQ(t.ws->protect, 1);
         }},
        {"custom to fixed drops the custom text",
         [](SheetCmdTest &t) {
             t.num(t.ws, 0, 0, 1);
             t.select(cell(0, 0));
             ASSERT_EQ(t.cmd("set format custom \"0.00\""), 1);
             ASSERT_NE(t.ws->styles[t.stored(0, 0)->style].fmttext, nullptr);
             // The format kind is in the upper half of the low byte of fmt: 0xE0 for custom and
             // 0x10 for fixed. The custom text itself hangs on the style, so cell and style have
             // to change together.
             EXPECT_EQ(t.stored(0, 0)->fmt & 0xF0, 0xE0);
         },
         cell(0, 0), "set format fixed",
         [](SheetCmdTest &t) {
             EXPECT_EQ(t.stored(0, 0)->fmt & 0xF0, 0x10);
             EXPECT_EQ(t.ws->styles[t.stored(0, 0)->style].fmttext, nullptr);
         }},
        {"an empty cell becomes attributes only", [](SheetCmdTest &) {}, cell(4, 1), "set align right",
         [](SheetCmdTest &t) {
             cellrec *c = t.stored(4, 1);
             ASSERT_NE(c, nullptr);
             // The whole flags byte is compared, so the record holds attributes and neither a
             // value nor a lock.
             EXPECT_EQ(c->flags, CK_ATTR);
             // Alignment is kept in the cell's fmt from bit 12 up. Right is 3, and 3 times 0x1000
             // gives 0x3000 on top of the default format.
             EXPECT_EQ(c->fmt, defdope | 0x3000);
             // Nothing in a style record was needed for the alignment, so the cell stays on style
             // 0.
             EXPECT_EQ(c->style, 0);
         }},
        {"negative colour", [](SheetCmdTest &t) { t.num(t.ws, 0, 0, -1); }, cell(0, 0),
         "set negative 255",
         [](SheetCmdTest &t) {
             // Only the low 24 bits are the colour; the mask leaves out whatever else the value
             // carries.
             EXPECT_EQ(t.ws->styles[t.stored(0, 0)->style].negcolour & 0xFFFFFF, 255u);
         }},
        {"pattern number keeps the colour", [](SheetCmdTest &t) { t.num(t.ws, 0, 0, 1); }, cell(0, 0),
         "set brush pattern 3",
         [](SheetCmdTest &t) {
             drcolor c = t.ws->styles[t.stored(0, 0)->style].pattern.color;
             EXPECT_EQ(drpattern(c), 3);
         }},
        {"font size", [](SheetCmdTest &t) { t.num(t.ws, 0, 0, 1); }, cell(0, 0), "set font size 14",
         [](SheetCmdTest &t) { EXPECT_EQ(t.ws->styles[t.stored(0, 0)->style].points, 14); }},
        {"font name", [](SheetCmdTest &t) { t.num(t.ws, 0, 0, 1); }, cell(0, 0),
         "set font name \"Courier\"",
         [](SheetCmdTest &t) { EXPECT_EQ(S(t.ws->styles[t.stored(0, 0)->style].fontname), "Courier"); }},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Each case starts on a new sheet, so use counts such as the 3 of the bold case do not
        // depend on the cases before it.
        reset();
        ws = sheet();
        win = show(ws);
        r.setup(*this);
        select(r.sel);
        // Read after the setup, because the custom format case runs a command of its own there and
        // that one must not be counted.
        const u16 changes = ws->changes;
        ws->modified = 0;
        EXPECT_EQ(cmd(r.line), 1);
        EXPECT_EQ(ws->modified, 1);
        // One command counts as one change, whether it touched one cell or the whole block.
        EXPECT_EQ(ws->changes, changes + 1);
        r.check(*this);
        expectok(ws);
    }
}

TEST_F(SheetCmdTest, ObjectsGetTheArgumentsOfAttributesBelowEight) {
    num(ws, 0, 0, 1);
    select(cell(0, 0));
    ASSERT_EQ(cmd("set font size 12"), 1);
    ASSERT_EQ(cmd("set negative 5"), 1);
    // The new width is not compared with a number, since it need not be the 2 of the command; the
    // test asks for a change and for the other pens to agree.
    u16 before = ws->gridpen.width;
    // a pen given with a cell block selected reaches the four sheet pens
    ASSERT_EQ(cmd("set pen thickness 2"), 1);
    EXPECT_NE(ws->gridpen.width, before);
    for (const pen *p : {&ws->hdpen, &ws->titlepen, &ws->brkpen}) EXPECT_EQ(p->width, ws->gridpen.width);
    // The sheet keeps the grid width a second time outside the pen, and the command has to set
    // both.
    EXPECT_EQ(ws->gridwidth, ws->gridpen.width);
    EXPECT_EQ(stored(0, 0)->style != 0, true);
}

TEST_F(SheetCmdTest, AttributeRefusals) {
    u16 err;
    num(ws, 0, 0, 1);
    // The lock is set directly on the cell, and protect is switched on beside it; a lock refuses
    // changes only while the sheet is protected.
    num(ws, 5, 0, 2, CF_LOCKED);
    ws->protect = 1;
    // A locked cell in the second block: the first block does not change.
    select({cell(0, 0), cell(5, 0)});
    EXPECT_EQ(cmd("set font style \"B\"", &err), 0);
    EXPECT_EQ(err, 1020);
    // The unlocked block comes first in the selection. Had the blocks been checked and changed one
    // after the other, A1 would already be bold, so the check must cover all blocks before the
    // first write.
    EXPECT_EQ(stored(0, 0)->style, 0);
    // Alignment above 3, and selectors no form uses.
    ws->protect = 0;
    select(cell(0, 0));
    u16 fmt = stored(0, 0)->fmt;
    // Command 15, selector 4 for the alignment, and the value 4, one above right, which is 3.
    EXPECT_EQ(bytes({15, 4, 4}, &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    EXPECT_EQ(stored(0, 0)->fmt, fmt);
    EXPECT_EQ(bytes({15, 11}, &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    // Memory gone while the cells are made: still modified and counted.
    select({cell(0, 0), blk{10, 20, 0, 3}});
    ws->modified = 0;
    const u16 changes = ws->changes;
    // 0 makes the very next allocation fail and -1 turns the failures off again. The second block
    // is empty, 11 rows by 4 columns, so its cells must be created and the command needs memory.
    vxfailalloc(0);
    EXPECT_EQ(cmd("set align left"), 0);
    // Switched off before the expectations, so that nothing they do can run into the failure.
    vxfailalloc(-1);
    EXPECT_EQ(ws->modified, 1);
    // Some cells may have changed before the memory ran out, so the command is counted although it
    // returned 0.
    EXPECT_EQ(ws->changes, changes + 1);
}

// ---- Sheet and international settings

TEST_F(SheetCmdTest, SheetSettings) {
    u16 err;
    ASSERT_TRUE(put(1, 1, "A1+SUM(A1..B2)"));
    ASSERT_TRUE(put(2, 2, "$A$1*2"));
    ASSERT_EQ(cmd("sheet style r1c1"), 1);
    // 0 means R1C1 and 1 means A1, the value a new sheet starts with.
    EXPECT_EQ(ws->refstyle, 0);
    // Only the way references are written changes. R1C1 puts the row first, so B2 reads R2C2, and
    // switching back gives the old text again.
    EXPECT_EQ(ftext(1, 1), "R1C1+SUM(R1C1..R2C2)");
    EXPECT_EQ(ftext(2, 2), "$R1$C1*2");
    ASSERT_EQ(cmd("sheet style a1"), 1);
    EXPECT_EQ(ftext(1, 1), "A1+SUM(A1..B2)");
    // Passwords keep 15 characters.
    ASSERT_EQ(cmd("sheet password 2 \"abcdefghijklmnopqrst\" readonly"), 1);
    // The command counts passwords from 1 and the array from 0, so password 2 is passwd[1]. Of the
    // 20 letters, a to o remain, which is 15.
    EXPECT_EQ(S(ws->passwd[1].text), "abcdefghijklmno");
    EXPECT_EQ(ws->passwd[1].access, 1);
    // Set by hand to play a sheet that may only be read; such a sheet does not take a new
    // password.
    ws->readonly = 1;
    EXPECT_EQ(cmd("sheet password 1 \"x\"", &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    ws->readonly = 0;
    // Slots, styles and selectors no form uses; a selector above 7 still
    // marks the sheet modified.
    EXPECT_EQ(bytes({2, 1, 2, 0, 1, 'x', 0}, &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    EXPECT_EQ(bytes({2, 3, 2}, &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    // Cleared first, so that the mark checked below can come from the refused selector alone.
    ws->modified = 0;
    EXPECT_EQ(bytes({2, 9}, &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    EXPECT_EQ(ws->modified, 1);
    // The auto-save name is a plain file name.
    for (const char *bad : {"../x", "a/b", ".", "..", ""}) {
        // A slash leads into a directory, and one or two dots name a directory themselves, so none
        // of these can stand as a plain file name.
        std::string l = std::string("sheet savename \"") + bad + "\"";
        EXPECT_EQ(cmd(l.c_str(), &err), 0) << bad;
        EXPECT_EQ(err, ERR_BADARG) << bad;
    }
    ASSERT_EQ(cmd("sheet savename \"backup\""), 1);
    EXPECT_EQ(S(ws->savename), "backup");
    ASSERT_EQ(cmd("sheet saveevery 2"), 1);
    // The number is stored as given, without conversion. A new sheet starts at 1/288.
    EXPECT_EQ(ws->saveevery, 2.0);
    ASSERT_EQ(cmd("sheet autosave on"), 1);
    EXPECT_EQ(ws->autosave, 1);
    ASSERT_EQ(cmd("sheet scramble on"), 1);
    EXPECT_EQ(ws->scramble, 1);
    ASSERT_EQ(cmd("sheet protect on"), 1);
    EXPECT_EQ(ws->protect, 1);
}

TEST_F(SheetCmdTest, CustomFormatDeletion) {
    u16 err;
    num(ws, 0, 0, 1);
    select(cell(0, 0));
    ASSERT_EQ(cmd("set format custom \"0.000\""), 1);
    // The sheet lists the custom text once it is used, apart from the style that points at it.
    ASSERT_EQ(ws->ncustfmts, 1);
    EXPECT_EQ(cmd("sheet dropformat \"0.000\"", &err), 0);
    // A1 still shows its number with this text. Once the cell is set to general, the same command
    // succeeds.
    EXPECT_EQ(err, ERR_FMTINUSE);
    EXPECT_EQ(ws->ncustfmts, 1);
    ASSERT_EQ(cmd("set format general"), 1);
    EXPECT_EQ(cmd("sheet dropformat \"0.000\""), 1);
    EXPECT_EQ(ws->ncustfmts, 0);
    EXPECT_EQ(cmd("sheet dropformat \"0.000\"", &err), 0);
    // A missing format has an error of its own, unlike the drop of a missing name, which records
    // none.
    EXPECT_EQ(err, ERR_FMTNOTFOUND);
}

TEST_F(SheetCmdTest, SeparatorsReadAndWriteFormulasAndNumbers) {
    u16 err;
    // The argument separator may not take the command separator.
    EXPECT_EQ(cmd("international separator \";\"", &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    // The order matters: the semicolon has to be given up as command separator before the argument
    // separator can take it. The first command of this test failed for that reason.
    ASSERT_EQ(cmd("international commandseparator \"|\""), 1);
    EXPECT_EQ(cmd_separator, '|');
    ASSERT_EQ(cmd("international separator \";\""), 1);
    EXPECT_EQ(arg_separator, ';');
    // The separator is also the name of an entry in the token table. Formulas are read and written
    // through the table, so it has to change along with arg_separator.
    EXPECT_EQ(gettok(36)->name[0], ';');
    ASSERT_TRUE(put(0, 0, "SUM(1;2;3)"));
    EXPECT_EQ(ftext(0, 0), "SUM(1;2;3)");
    EXPECT_EQ(cmd("international commandseparator \";\"", &err), 0);
    // The clash is checked from both sides: now the argument separator owns the semicolon, and the
    // command separator may not have it back.
    EXPECT_EQ(err, ERR_BADARG);
    // A comma as the decimal separator: 1,5 reads as one and a half.
    ASSERT_EQ(cmd("international decimal \",\""), 1);
    // Entered as text, the way a user types it, so the number reader has to know the new decimal
    // separator.
    ASSERT_EQ(ssenter(packrc(3, 3), packrc(0, 0), ws, nullptr, L("1,5"), nullptr), 1);
    EXPECT_EQ(at(3, 0), 1.5);
    EXPECT_EQ(cmd("international separator \",\"", &err), 0);
    // The comma now belongs to the decimal separator. If both used it, 1,5 could be one number or
    // two arguments.
    EXPECT_EQ(err, ERR_BADARG);
    // Empty separators; an empty thousands separator means no grouping.
    for (const char *l : {"international decimal \"\"", "international separator \"\"",
                          "international commandseparator \"\""}) {
        EXPECT_EQ(cmd(l, &err), 0) << l;
        EXPECT_EQ(err, ERR_BADARG) << l;
    }
    ASSERT_EQ(cmd("international thousands \"\""), 1);
    // 0 stands for no separator. The other three may not be empty, as the loop above shows.
    EXPECT_EQ(thousands_separator, 0);
    EXPECT_EQ(decimal_separator, ',');
}

TEST_F(SheetCmdTest, MasksCurrencyDateOrderAndFontMaps) {
    u16 err;
    for (int mask = 0; mask <= 8; mask++) {
        // Nine masks are reached through six selectors. 0 to 4 have one mask each and selector 5
        // has the last four, so the index is sel + n - 1. Mask 7 gives sel = 5 and n = 3, and 5 +
        // 3 - 1 is 7 again.
        int sel = std::min(mask, 5), n = mask - sel + 1;
        std::string t = "M" + std::to_string(mask);
        std::string l = "international dateformat " + std::to_string(sel) + " " + std::to_string(n) + ", \"" + t + "\"";
        ASSERT_EQ(cmd(l.c_str()), 1) << l;
        EXPECT_EQ(S(dtfmts[mask]), t);
    }
    // 5 + 5 - 1 would be index 9, one past the last mask. Further down n = 0 is refused because n
    // counts from 1.
    EXPECT_EQ(cmd("international dateformat 5 5, \"x\"", &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    EXPECT_EQ(cmd("international dateformat 0 0, \"x\"", &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    ASSERT_EQ(cmd("international currencybefore \"EURxyz\""), 1);
    // Cut after five characters without an error.
    EXPECT_EQ(S(valstrbefore), "EURxy");
    ASSERT_EQ(cmd("international currencyafter \" kr\""), 1);
    EXPECT_EQ(S(valstrafter), " kr");
    ASSERT_EQ(bytes({38, 14, 0, 1, 'p'}), 1);
    EXPECT_EQ(S(valstrafter), "p");
    ASSERT_EQ(cmd("international dateorder ymd"), 1);
    EXPECT_EQ(d_format, 2);
    EXPECT_EQ(bytes({38, 11, 3}, &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    // The refused order 3 left the earlier one in place; ymd is 2.
    EXPECT_EQ(d_format, 2);
    ASSERT_EQ(cmd("international fontmap \"Helvetica\", \"Arial\""), 1);
    ASSERT_EQ(cmd("international fontmap \"Times\", \"Serif\""), 1);
    ASSERT_NE(first_fontmap, nullptr);
    // New maps go in at the head of the list, so the latest one is found first.
    EXPECT_EQ(S(first_fontmap->name), "Times");
    EXPECT_EQ(S(first_fontmap->alias), "Serif");
    ASSERT_NE(first_fontmap->next, nullptr);
    EXPECT_EQ(S(first_fontmap->next->name), "Helvetica");
    // Lets the first allocation pass and fails the second, which leaves a map half built. The head
    // of the list is still Times afterwards, so an entry is linked only when it is complete.
    vxfailalloc(1);
    EXPECT_EQ(cmd("international fontmap \"a\", \"b\""), 0);
    vxfailalloc(-1);
    EXPECT_EQ(S(first_fontmap->name), "Times");
}

// ---- Sort

TEST_F(SheetCmdTest, SortOrdersByKindAndValue) {
    auto fill = [&] {
        num(ws, 0, 0, 3);
        text(ws, 1, 0, "text");
        blank_rc(ws, 2, 0);
        num(ws, 3, 0, 1);
        for (s16 r = 0; r < 4; r++) num(ws, r, 1, r);  // moves with its row
    };
    fill();
    select(blk{0, 3, 0, 1});
    ASSERT_EQ(cmd("sort range"), 1);
    // A selection of one block sets the range and no keys. The sort then compares the rows by all
    // their columns.
    EXPECT_EQ(ws->nsortkeys, 0);
    ASSERT_EQ(cmd("sort"), 1);
    // Kinds come before values: empty, then text, then numbers. The empty piece in front of the
    // first bar is the blank cell.
    EXPECT_EQ(shown(0, 0) + "|" + shown(1, 0) + "|" + shown(2, 0) + "|" + shown(3, 0), "|text|1|3");
    // The second column held each row's old number, so 2130 spells out the move: old row 2 is now
    // first, then 1, 3 and 0.
    EXPECT_EQ(shown(0, 1) + shown(1, 1) + shown(2, 1) + shown(3, 1), "2130");
    // Descending by the first column.
    select(blk{0, 3, 0, 0});
    ASSERT_EQ(cmd("sort keys descending"), 1);
    EXPECT_EQ(ws->nsortkeys, 1);
    EXPECT_EQ(ws->sortrows, 1);
    ASSERT_EQ(cmd("sort"), 1);
    // Descending turns round the order of the kinds too, so the blank cell goes from first to
    // last.
    EXPECT_EQ(shown(0, 0) + "|" + shown(1, 0) + "|" + shown(2, 0) + "|" + shown(3, 0), "3|1|text|");
    // Cells have changed places, so the stored order of calculation no longer fits and is marked
    // for rebuilding.
    EXPECT_EQ(ws->ordstale, 1);
}

TEST_F(SheetCmdTest, SecondKeyDecidesAndKeyBlocksAddOneKeyEach) {
    const double a[] = {2, 1, 2, 1}, b[] = {5, 7, 4, 6};
    for (s16 r = 0; r < 4; r++) {
        num(ws, r, 0, a[r]);
        num(ws, r, 1, b[r]);
    }
    // The first block is the range and the ones after it are keys.
    select({blk{0, 3, 0, 2}, blk{0, 0, 0, 1}});
    ASSERT_EQ(cmd("sort range"), 1);
    // Each column of a key block is one key, so the block over A and B gives two.
    EXPECT_EQ(ws->nsortkeys, 2);
    select(blk{0, 0, 0, 2});
    ASSERT_EQ(cmd("sort keys"), 1);
    // Three and not five: without addkeys the command replaces the keys that were there.
    EXPECT_EQ(ws->nsortkeys, 3);
    EXPECT_EQ(ws->sortkeys[2].last, 2);
    select(blk{0, 0, 0, 0});
    ASSERT_EQ(cmd("sort keys"), 1);
    select(blk{0, 0, 1, 1});
    ASSERT_EQ(cmd("sort addkeys descending"), 1);
    EXPECT_EQ(ws->nsortkeys, 2);
    // A key's last is its position within the range, and its size is the direction, 1 for
    // ascending and 0 for descending.
    EXPECT_EQ(ws->sortkeys[1].last, 1);
    EXPECT_EQ(ws->sortkeys[1].size, 0);
    ASSERT_EQ(cmd("sort"), 1);
    std::string got;
    for (s16 r = 0; r < 4; r++) got += shown(r, 0) + shown(r, 1) + " ";
    // Column A rises and, among equal values there, column B falls: the rows with 1 come as 7, 6
    // and the rows with 2 as 5, 4.
    EXPECT_EQ(got, "17 16 25 24 ");
}

TEST_F(SheetCmdTest, KeyRowsReorderTheColumns) {
    const double top[] = {3, 1, 2};
    for (s16 c = 0; c < 3; c++) {
        num(ws, 0, c, top[c]);
        num(ws, 1, c, top[c] * 10);
    }
    num(ws, 5, 1, 99);  // outside the range: stays
    // A key block that runs across the whole width of the sheet is a key row. A narrower one, such
    // as the row 0 block of the test before, gives key columns.
    select({blk{0, 1, 0, 2}, blk{0, 0, 0, LASTRC}});
    ASSERT_EQ(cmd("sort range"), 1);
    EXPECT_EQ(ws->sortrows, 0);
    ASSERT_EQ(cmd("sort"), 1);
    std::string got;
    for (s16 c = 0; c < 3; c++) got += shown(0, c) + "/" + shown(1, c) + " ";
    // The columns move whole: top values 3, 1, 2 become 1, 2, 3, and each takes the tenfold value
    // below it along.
    EXPECT_EQ(got, "1/10 2/20 3/30 ");
    EXPECT_EQ(at(5, 1), 99);
}

TEST_F(SheetCmdTest, SortedFormulaCountsFromItsNewPlace) {
    for (s16 r = 0; r < 5; r++) num(ws, r, 1, 10 + r);
    ASSERT_TRUE(put(0, 0, "B1"));
    for (s16 r = 1; r < 5; r++) num(ws, r, 0, -r);
    select(blk{0, 4, 0, 0});
    ASSERT_EQ(cmd("sort range"), 1);
    select(blk{0, 0, 0, 0});
    ASSERT_EQ(cmd("sort keys"), 1);  // the formula's last result, 0, sorts last
    ASSERT_EQ(cmd("sort"), 1);
    // Ascending, the numbers run -4, -3, -2, -1 and the formula follows, so it moves from row 0 to
    // row 4. Its relative reference moves the same four rows, from B1 to B5.
    EXPECT_EQ(ftext(4, 0), "B5");
}

TEST_F(SheetCmdTest, SortRefusalsLeaveTheRangeUnchanged) {
    u16 err;
    for (s16 r = 0; r < 3; r++) num(ws, r, 0, 3 - r);
    const std::string before = dump();
    expectok(ws);
    // One row is accepted as a range. Only the sort itself refuses it, since there are no two
    // items to compare.
    select(blk{0, 0, 0, 3});
    ASSERT_EQ(cmd("sort range"), 1);
    expectok(ws);
    EXPECT_EQ(cmd("sort", &err), 0);
    EXPECT_EQ(err, ERR_FEWITEMS);
    expectok(ws);
    // A locked cell on a protected sheet.
    stored(1, 0)->flags |= CF_LOCKED;
    ws->protect = 1;
    select(blk{0, 2, 0, 0});
    ASSERT_EQ(cmd("sort range"), 1);
    expectok(ws);
    // Taken after the range was set, so that nothing but the refused sort can make a difference.
    const std::string locked = dump();
    EXPECT_EQ(cmd("sort", &err), 0);
    EXPECT_EQ(err, 1020);
    EXPECT_EQ(dump(), locked);
    ws->protect = 0;
    // Key blocks of both orientations in one set.
    select({blk{0, 2, 0, 0}, blk{0, 0, 0, 0}, blk{1, 1, 0, LASTRC}});
    EXPECT_EQ(cmd("sort range", &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    select(blk{0, 0, 0, LASTRC});
    // Drops the stored keys, so that the full-width block alone decides the orientation again.
    ws->nsortkeys = 0;
    ASSERT_EQ(cmd("sort keys"), 1);
    EXPECT_EQ(ws->sortrows, 0);
    select(blk{0, 0, 0, 0});
    // The stored key is a row and this block gives a column. One set of keys cannot hold both, so
    // adding is refused where replacing would be allowed.
    EXPECT_EQ(cmd("sort addkeys", &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    // Selectors no form uses; no selection.
    EXPECT_EQ(bytes({17, 6}, &err), 0);
    EXPECT_EQ(err, ERR_BADARG);
    free_mkblks(&psswin->sel);
    EXPECT_EQ(cmd("sort keys", &err), 0);
    EXPECT_EQ(err, ERR_NOSELECTION);
    (void)before;
}

TEST_F(SheetCmdTest, WholeColumnsEndAtTheLastUsedRowAndKeysOffTheSheetReadEmpty) {
    for (s16 r = 0; r < 6; r++) num(ws, r, 0, 6 - r);
    select(blk{0, LASTRC, 0, 0});
    ASSERT_EQ(cmd("sort range"), 1);
    ASSERT_EQ(cmd("sort"), 1);
    // The range names every row of the sheet, yet the sort stops at the last used one. Otherwise
    // the blank rows below would take part and, as blanks sort first, push the numbers down.
    EXPECT_EQ(ws->lastrow, 5);
    for (s16 r = 0; r < 6; r++) EXPECT_EQ(at(r, 0), r + 1);
    // A key column left of the sheet reads as empty cells: all equal.
    ws->sortkeys = static_cast<szrun *>(erralloc(sizeof(szrun)));
    // The position -3 is stored in an unsigned field, so it has to be read back as signed; from
    // column A it leads off the sheet. Size 1 means ascending.
    ws->sortkeys[0] = szrun{u16(s16(-3)), 1};
    ws->nsortkeys = 1;
    ws->sortrows = 1;
    EXPECT_EQ(cmd("sort"), 1);
}

TEST_F(SheetCmdTest, SortPropertyOnRandomRanges) {
    // A fixed seed gives the same ranges on each run, so a failing round can be repeated from its
    // number in the trace.
    std::mt19937 rng(16);
    for (int round = 0; round < 30; round++) {
        SCOPED_TRACE(round);
        reset();
        ws = sheet();
        win = show(ws);
        const s16 rows = s16(2 + rng() % 40), cols = s16(1 + rng() % 4);
        const s16 r0 = s16(rng() % 5), c0 = s16(rng() % 3);
        const bool desc = rng() % 2;
        const s16 key = s16(rng() % cols);
        std::vector<std::string> before;
        for (s16 r = 0; r < rows; r++) {
            std::string rowtext;
            for (s16 c = 0; c < cols; c++) {
                s16 rr = s16(r0 + r), cc = s16(c0 + c);
                // Numbers from 0 to 6, letters from a to d, and one error code give many ties; two
                // draws of five leave the cell empty.
                switch (rng() % 5) {
                case 0: num(ws, rr, cc, double(rng() % 7)); break;
                case 1: text(ws, rr, cc, std::string(1, char('a' + rng() % 4)).c_str()); break;
                case 2: {
                    cellrec e = proto();
                    e.flags = CK_ERROR;
                    e.v.err = 9;
                    enter_item(ws, rr, cc, nullptr, &e, EK_NUMBER, 0);
                    break;
                }
                default: break;
                }
            }
        }
        // A row as one text, kind and shown value of each cell. The kind is included because
        // different kinds may show the same text.
        auto rowof = [&](s16 r) {
            std::string s;
            for (s16 c = 0; c < cols; c++) {
                getcell(ws, s16(r0 + r), s16(c0 + c));
                s += std::to_string(cellkind(&aitem)) + ":" + shown(s16(r0 + r), s16(c0 + c)) + ",";
            }
            return s;
        };
        for (s16 r = 0; r < rows; r++) before.push_back(rowof(r));
        select(blk{r0, s16(r0 + rows - 1), c0, s16(c0 + cols - 1)});
        ASSERT_EQ(cmd("sort range"), 1);
        // One cell is enough to name a key column; its row does not matter.
        select(blk{r0, r0, s16(c0 + key), s16(c0 + key)});
        ASSERT_EQ(cmd(desc ? "sort keys descending" : "sort keys"), 1);
        ASSERT_EQ(cmd("sort"), 1);
        std::vector<std::string> after;
        for (s16 r = 0; r < rows; r++) after.push_back(rowof(r));
        std::vector<std::string> a = before, b = after;
        // Sorting both lists as plain text removes the order and leaves the question whether the
        // same rows are there. A row torn apart or lost by the sort would show up here.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);  // the same rows, moved whole
        // The model: kind order, then numbers by value, texts by letter.
        auto rank = [&](s16 r, int *kind, double *v, std::string *t) {
            // Short and long texts are stored as two kinds but rank as one, so both are mapped to
            // CK_STEXT before the comparison.
            getcell(ws, s16(r0 + r), s16(c0 + key));
            *kind = cellkind(&aitem) == CK_LTEXT ? int(CK_STEXT) : int(cellkind(&aitem));
            *v = *kind == CK_NUMBER ? aitem.v.num : 0;
            *t = shown(s16(r0 + r), s16(c0 + key));
        };
        for (s16 r = 0; r + 1 < rows; r++) {
            int k1, k2;
            double v1, v2;
            std::string t1, t2;
            rank(r, &k1, &v1, &t1);
            rank(s16(r + 1), &k2, &v2, &t2);
            // Two errors or two blanks count as equal. Comparing neighbours is enough, since an
            // order that holds for every pair of neighbours holds for the whole range.
            int cmpv = k1 != k2 ? (k1 < k2 ? -1 : 1)
                       : k1 == CK_NUMBER ? (v1 < v2 ? -1 : v1 > v2)
                       : k1 == CK_STEXT ? t1.compare(t2) : 0;
            // The sign is turned after the kinds were compared, so a descending sort reverses them
            // as well.
            if (desc) cmpv = -cmpv;
            EXPECT_LE(cmpv, 0) << "rows " << r << " and " << r + 1;
        }
        expectok(ws);
    }
}

TEST_F(SheetCmdTest, SortPermutationWithoutMemoryReturnsZero) {
    for (s16 r = 0; r < 4; r++) num(ws, r, 0, 4 - r);
    select(blk{0, 3, 0, 0});
    ASSERT_EQ(cmd("sort range"), 1);
    const std::string before = dump();
    vxfailalloc(0);
    u16 err;
    EXPECT_EQ(cmd("sort", &err), 0);
    vxfailalloc(-1);
    EXPECT_EQ(err, 21);
    // The first allocation fails before a cell has been moved, so the range is as it was and not
    // half sorted.
    EXPECT_EQ(dump(), before);
}

// ---- Put

TEST_F(SheetCmdTest, PutEntersValuesIntoBlocks) {
    u16 err;
    num(ws, 0, 5, 4);
    ASSERT_EQ(cmd("put 12, A1", &err), 1) << err;
    EXPECT_EQ(at(0, 0), 12);
    ASSERT_EQ(cmd("put \"hello\", B1..B3"), 1);
    EXPECT_EQ(shown(2, 1), "hello");
    ASSERT_EQ(cmd("put F1*2+1, C1"), 1);
    // F1 is 4, and 4 * 2 + 1 is 9.
    EXPECT_EQ(at(0, 2), 9);
    // put stores the result only. A later change of F1 would not reach C1.
    EXPECT_EQ(ftext(0, 2), "<none>");
    ws->modified = 0;
    EXPECT_EQ(cmd("put 1/0, D1", &err), 0);
    EXPECT_NE(err, 0);
    getcell(ws, 0, 3);
    // An expression that ends in an error stores nothing, not even an error value, but the sheet
    // is marked modified all the same.
    EXPECT_EQ(cellkind(&aitem), CK_EMPTY);
    EXPECT_EQ(ws->modified, 1);
}

// ---- vxcalc: one run per group

TEST(VxcalcSheetCommands, OneRunPerGroup) {
    // In the input a line with a tab enters a cell and a line that starts with ! runs a command.
    // The wanted text is kind, value and formula; the blank after the value stays when there is no
    // formula.
    struct {
        const char *what;
        std::string input;
        std::map<std::string, std::string> want;
    } cases[] = {
        {"names", "A1\t2\nA2\t3\n!name define \"$A$1..$A$2\", \"pair\"\nB1\t=SUM(pair)\n!name respell \"pair\", \"both\"\n",
         {{"A1", "number 2 "}, {"A2", "number 3 "}, {"B1", "number 5 =SUM(both)"}}},
        {"set attributes keep the values", "A1\t1.5\n!select blocks A1\n!set font style \"B\"\n!set align right\n",
         {{"A1", "number 1.5 "}}},
        {"sheet style", "A1\t1\nB2\t=A1*2\n!sheet style r1c1\n", {{"R1C1", "number 1 "}, {"R2C2", "number 2 =R1C1*2"}}},
        {"sort", "A1\t3\nA2\t1\nA3\t2\n!select blocks A1..A3\n!sort range\n!sort\n",
         {{"A1", "number 1 "}, {"A2", "number 2 "}, {"A3", "number 3 "}}},
        {"put", "A1\t4\n!put A1*3, B1..B2\n", {{"A1", "number 4 "}, {"B1", "number 12 "}, {"B2", "number 12 "}}},
        {"international", "!international commandseparator \"|\"\n!international separator \";\"\nA1\t=SUM(1;2)\n",
         {{"A1", "number 3 =SUM(1;2)"}}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::map<std::string, std::string> got;
        ASSERT_TRUE(vxcalc::runshown(k.input, &got));
        // The maps are compared whole, so a cell that should not be there fails the case as much
        // as a wrong value.
        EXPECT_EQ(got, k.want);
    }
}

}  // namespace

// The sort against a reference: random ranges of numbers (with ties),
// short and long texts that differ in case only, errors, blanks and
// format-only cells, sorted by rows and by columns, by one to three keys
// ascending and descending and (rows) without keys. Each item carries its number
// at the last cross position; the items come out in the order of a stable
// insertion sort with the same comparison.
TEST_F(SheetCmdTest, SortGivesTheOrderOfAStableReferenceSort) {
    // Some pairs differ in case only, one of them among the long texts, so the order depends on
    // strcol and not on a plain byte comparison.
    static const char *texts[] = {"apple", "Apple", "b", "banana", "a longer text here", "a longer text Here", "zeta", ""};
    // The test's own copy of a row or column, by cross position. id is its place before the sort
    // and is also written into the sheet as a number.
    struct item {
        int id;
        std::vector<int> kind;  // by key cross position
        std::vector<double> v;
        std::vector<std::string> t;
    };
    std::mt19937 g(2718);
    for (bool byrows : {true, false}) {
        for (int n : {2, 3, 17, 130, 700}) {
            // Without keys the rows are sorted by every column.
            for (int variant = byrows ? 0 : 1; variant < 4; variant++) {
                SCOPED_TRACE(std::string(byrows ? "rows" : "columns") + ", " + std::to_string(n) + " items, variant " +
                             std::to_string(variant));
                const int ncross = 4;
                const s16 r0 = 2, c0 = 1;  // the range's first row and column
                // Turns item and cross position into row and column. Item 5 at position 2 is row
                // 7, column 3 when rows are sorted and row 4, column 6 when columns are; the rest
                // of the test need not know which.
                auto place = [&](int it, int x) {
                    return byrows ? std::make_pair(s16(r0 + it), s16(c0 + x)) : std::make_pair(s16(r0 + x), s16(c0 + it));
                };
                std::vector<item> items(static_cast<size_t>(n));
                for (int i = 0; i < n; i++) {
                    items[size_t(i)].id = i;
                    for (int x = 0; x < ncross; x++) {
                        auto [r, c] = place(i, x);
                        // The last position holds the id. Elsewhere, of eight draws three give
                        // numbers, two give texts, and one each gives an error, a format-only cell
                        // and a blank.
                        int k = x == ncross - 1 ? CK_NUMBER : int(g() % 8);
                        double v = 0;
                        std::string t;
                        if (x == ncross - 1) {
                            v = i;
                            num(ws, r, c, v);
                        } else if (k <= 2) {
                            k = CK_NUMBER;
                            v = double(int(g() % 7) - 3) / 2;  // many ties
                            num(ws, r, c, v);
                        } else if (k <= 4) {
                            t = texts[g() % 7];
                            k = CK_STEXT;
                            text(ws, r, c, t.c_str());
                        } else if (k == 5) {
                            k = CK_ERROR;
                            num(ws, r, c, 0);
                            cellrec *x = stored(r, c);
                            x->flags = u8((x->flags & ~CK_MASK) | CK_ERROR);
                            // The code is not kept in the item, because errors compare as equal
                            // whatever their code.
                            x->v.err = u16(7 + g() % 3);
                        } else if (k == 6) {
                            k = CK_ATTR;
                            num(ws, r, c, 0);
                            cellrec *x = stored(r, c);
                            x->flags = u8((x->flags & ~CK_MASK) | CK_ATTR);
                            x->v.num = 0;
                        } else {
                            k = CK_EMPTY;
                            blank_rc(ws, r, c);
                        }
                        items[size_t(i)].kind.push_back(k);
                        items[size_t(i)].v.push_back(v);
                        items[size_t(i)].t.push_back(t);
                    }
                }
                // Keys: none (every cross position ascending) or one to
                // three of the first three positions, either direction.
                std::vector<std::pair<int, bool>> keys;  // position, ascending
                if (variant == 0) {
                    for (int x = 0; x < ncross; x++) keys.push_back({x, true});
                } else {
                    // The same position may be drawn twice, even with opposite directions. The
                    // earlier key has then already decided, and the later one changes nothing.
                    for (int k = 0; k < variant; k++) keys.push_back({int(g() % 3), g() % 2 == 0});
                }
                const blk range = byrows ? blk{r0, s16(r0 + n - 1), c0, s16(c0 + ncross - 1)}
                                         : blk{r0, s16(r0 + ncross - 1), c0, s16(c0 + n - 1)};
                // A range keeps the keys set before it: the last case's go.
                ws->nsortkeys = 0;
                select(range);
                ASSERT_EQ(cmd("sort range"), 1);
                if (variant) {
                    // Added one at a time, so the first becomes the main key and the others settle
                    // its ties.
                    for (auto [x, up] : keys) {
                        select(byrows ? blk{r0, r0, s16(c0 + x), s16(c0 + x)} : blk{s16(r0 + x), s16(r0 + x), 0, LASTRC});
                        ASSERT_EQ(cmd(up ? "sort addkeys" : "sort addkeys descending"), 1);
                    }
                }
                ASSERT_EQ(cmd("sort"), 1);
                auto cmp = [&](const item &a, const item &b) {
                    for (auto [x, up] : keys) {
                        int ka = a.kind[size_t(x)], kb = b.kind[size_t(x)], r = 0;
                        if (ka != kb) r = ka < kb ? -1 : 1;
                        else if (ka == CK_NUMBER) r = a.v[size_t(x)] < b.v[size_t(x)] ? -1 : a.v[size_t(x)] > b.v[size_t(x)];
                        else if (ka == CK_STEXT) r = strcol(L(a.t[size_t(x)].c_str()), L(b.t[size_t(x)].c_str()));
                        // strcol may return any size of number, so the result is brought to -1, 0
                        // or 1 before the direction turns it.
                        r = r < 0 ? -1 : r > 0;
                        if (!up) r = -r;
                        if (r) return r;
                    }
                    return 0;
                };
                // Insertion sort: an item passes only those that compare greater.
                std::vector<item> want;
                for (const item &it : items) {
                    // Walks back from the end and stops at the first item that is not greater. An
                    // equal one stops it too, so the newcomer lands behind it and ties keep their
                    // old order. With a >= here the reference would no longer be stable.
                    size_t at = want.size();
                    while (at > 0 && cmp(want[at - 1], it) > 0) at--;
                    want.insert(want.begin() + long(at), it);
                }
                std::string got, expect;
                for (int i = 0; i < n; i++) {
                    auto [r, c] = place(i, ncross - 1);
                    got += shown(r, c) + " ";
                    expect += std::to_string(want[size_t(i)].id) + " ";
                }
                // Only the ids are compared, which fixes the order even among items whose keys are
                // equal.
                ASSERT_EQ(got, expect);
                // Each item's cells moved together.
                for (int i = 0; i < n; i++) {
                    const item &it = want[size_t(i)];
                    // Leaves out the id position, which the comparison above has covered.
                    for (int x = 0; x < ncross - 1; x++) {
                        auto [r, c] = place(i, x);
                        getcell(ws, r, c);
                        int k = int(cellkind(&aitem));
                        if (k == CK_LTEXT) k = CK_STEXT;
                        // A blanked cell can still have a record with its old kind, marked as
                        // cleared; the test counts it as empty.
                        if (aitem.flags & CF_CLEARED) k = CK_EMPTY;
                        ASSERT_EQ(k, it.kind[size_t(x)]) << "item " << i << " position " << x;
                        if (k == CK_NUMBER) {
                            ASSERT_EQ(aitem.v.num, it.v[size_t(x)]);
                        }
                        if (k == CK_STEXT) {
                            ASSERT_EQ(S(celltext(&aitem)), it.t[size_t(x)]);
                        }
                    }
                }
                // Clear the range for the next case.
                for (int i = 0; i < n; i++)
                    for (int x = 0; x < ncross; x++) {
                        auto [r, c] = place(i, x);
                        blank_rc(ws, r, c);
                    }
            }
        }
    }
}

// Keys set before the range: the range set after them keeps them on the
// same columns, and the sort sorts by them.
TEST_F(SheetCmdTest, ARangeSetAfterItsKeysKeepsThem) {
    const double a[] = {1, 2, 3, 4}, b[] = {7, 5, 8, 6};
    for (s16 r = 2; r < 6; r++) {
        num(ws, r, 1, a[r - 2]);
        num(ws, r, 2, b[r - 2]);
    }
    select(blk{2, 2, 2, 2});  // column C, descending
    ASSERT_EQ(cmd("sort keys descending"), 1);
    select(blk{2, 5, 1, 2});
    ASSERT_EQ(cmd("sort range"), 1);
    ASSERT_EQ(ws->nsortkeys, 1);
    // Keys are stored relative to the range. Column C is 2 on the sheet and the range starts at
    // column 1, so the key becomes 2 - 1 = 1.
    EXPECT_EQ(ws->sortkeys[0].last, 1) << "column C is the range's second column";
    EXPECT_EQ(ws->sortkeys[0].size, 0);
    ASSERT_EQ(cmd("sort"), 1);
    std::string got;
    for (s16 r = 2; r < 6; r++) got += shown(r, 1) + "/" + shown(r, 2) + " ";
    // Column C falls 8, 7, 6, 5, and the first column shows which row each came from.
    EXPECT_EQ(got, "3/8 1/7 4/6 2/5 ");
    // A range with key blocks of its own still starts its keys afresh.
    select({blk{2, 5, 1, 2}, blk{2, 2, 1, 1}});
    ASSERT_EQ(cmd("sort range"), 1);
    ASSERT_EQ(ws->nsortkeys, 1);
    EXPECT_EQ(ws->sortkeys[0].last, 0);
    // The new key is ascending, so the descending one set at the start was replaced and not
    // merged.
    EXPECT_EQ(ws->sortkeys[0].size, 1);
}
