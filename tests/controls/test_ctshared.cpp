// Operations shared by the kinds: item references, item positions and
// picker grids.
#include <cstring>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/engine_fixture.h"
#include "engine/valstack.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/decode.h"
#include "script/script.h"

namespace {

// Encodes a small number as a command argument in a single byte, 0x80 plus the number: 3 becomes
// 0x83.
std::vector<u8> small(int k) { return {u8(0x80 + k)}; }
// Encodes a text argument as a zero byte, a length byte and the characters. The length has one
// byte, so the text may have at most 255 characters.
std::vector<u8> txt(const std::string &t) {
    std::vector<u8> b = {0x00, u8(t.size())};
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

class SharedTest : public EngineTest {};

TEST_F(SharedTest, ItemReferences) {
    ctrl *r = ctnewrecord(CT_RADIO, nullptr);
    for (const char *s : {"Apple", "pear", "PEAR"}) {
        // Item labels carry their length in the first byte and have no terminator, hence 1 + 255
        // bytes.
        uchar l[256];
        l[0] = u8(strlen(s));
        memcpy(l + 1, s, l[0]);
        // Position 10 is past the end, so each label is appended and the items keep the order of
        // the list.
        ctadditem(r, l, 10);
    }
    // Result 3 means found, and 2 means failed with lerror set: 526 for a number outside 1 to 3,
    // 527 for an unknown name. Numbers count from 1, the index from 0. An exact match wins over
    // one that ignores case, so "PEAR" gives 2, while "Pear" matches neither spelling exactly and
    // takes the first, 1.
    struct Case {
        std::vector<u8> arg;
        u16 result;
        s16 index;
        s16 error;
    } cases[] = {
        {small(1), 3, 0, 0},      {small(3), 3, 2, 0},      {small(4), 2, -9, 526}, {small(0), 2, -9, 526},
        {txt("PEAR"), 3, 2, 0},   {txt("apple"), 3, 0, 0},  {txt("Pear"), 3, 1, 0}, {txt("plum"), 2, -9, 527},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.result * 100 + k.index);
        reset_errors();
        std::vector<u8> buf = k.arg;
        u8 *cur = buf.data();
        // Tells the decoder where the argument bytes end. It lives for one pass, as the buffer
        // does.
        cmdbound bound(buf.data() + buf.size());
        ctitem *items = nullptr;
        // A value no lookup returns, so the failing rows show that the index is left alone.
        s16 index = -9;
        EXPECT_EQ(getitemindex(&cur, r, &items, &index), k.result);
        EXPECT_EQ(index, k.index);
        EXPECT_EQ(lerror, k.error);
    }
    reset_errors();
    ctrl *icon = CTAddIconButton();
    std::vector<u8> buf = small(1);
    u8 *cur = buf.data();
    cmdbound bound(buf.data() + buf.size());
    ctitem *items;
    s16 index = -9;
    // A kind without an item list gives 1, distinct from the 2 of a failed lookup.
    EXPECT_EQ(getitemindex(&cur, icon, &items, &index), 1);
    CTRemove(nullptr, icon);
    CTRemove(nullptr, r);
}

TEST_F(SharedTest, ItemPositions) {
    ctitem it[3]{};
    it[0].r = {0, 0, 10, 50};
    it[1].r = {10, 0, 20, 50};
    it[2].r = {20, 0, 30, 50};
    // The arguments after the point are the first and last item to search, the items, and the
    // result when none is hit. Vertical 15 falls in the second row, 10 to 20.
    EXPECT_EQ(getitempos(mkcoor(5, 15), 0, 2, it, -1), 1);
    EXPECT_EQ(getitempos(mkcoor(5, 25), 0, 1, it, -1), -1);  // beyond last
    // Horizontal 60 is right of the items, which end at 50, so the caller's own 7 comes back.
    EXPECT_EQ(getitempos(mkcoor(60, 5), 0, 2, it, 7), 7);
}

TEST_F(SharedTest, PickerGrids) {
    // 3 rows x 13 columns of 10 pixels: 130 wide has no remainder, 132
    // gives the first two columns 11 pixels.
    coor tl = mkcoor(0, 0), cell = mkcoor(10, 10);
    rctg r;
    getpickrctg(3, 13, tl, mkcoor(130, 30), cell, 1, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 20);
    getpickrctg(3, 13, tl, mkcoor(132, 30), cell, 0, &r);
    EXPECT_EQ(r.right, 11);
    getpickrctg(3, 13, tl, mkcoor(132, 30), cell, 1, &r);
    EXPECT_EQ(r.left, 11);
    EXPECT_EQ(r.right, 22);
    getpickrctg(3, 13, tl, mkcoor(132, 30), cell, 2, &r);
    EXPECT_EQ(r.left, 22);
    EXPECT_EQ(r.right, 32);
    // Cells are numbered from 0 along each row, so 14 is one full row of 13 and one more.
    getpickrctg(3, 13, tl, mkcoor(132, 30), cell, 14, &r);  // row 1, column 1
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.left, 11);
    // The hit test must share out spare pixels as getpickrctg does. At a width of 132 column 1
    // spans 11 to 22 and holds 21, while at 130 it ends at 20 and column 2 is hit.
    EXPECT_EQ(getpickpos(mkcoor(21, 5), 3, 13, tl, mkcoor(132, 30), cell, -1), 1);
    EXPECT_EQ(getpickpos(mkcoor(21, 5), 3, 13, tl, mkcoor(130, 30), cell, -1), 2);
    // Row 2, column 12: 2 * 13 + 12 = 38, the last cell.
    EXPECT_EQ(getpickpos(mkcoor(129, 29), 3, 13, tl, mkcoor(130, 30), cell, -1), 38);
    EXPECT_EQ(getpickpos(mkcoor(131, 5), 3, 13, tl, mkcoor(130, 30), cell, 4), 4);  // outside
}

}  // namespace

namespace {
TEST_F(SharedTest, SelectedDialogsScriptsAndValues) {
    dlgrec d{};
    dlgsel node{&d, nullptr};
    // The global list points at a node on this stack, so it must be cleared before the test
    // returns.
    SelectDialogs = &node;
    ctrl *a = CTAddScrollBar(), *b = CTAddScrollBar();
    a->k.scrollbar.v[0] = 3;
    b->k.scrollbar.v[0] = 4;
    ASSERT_EQ(dgaddonectrl(&d, mkcoor(0, 0), mkcoor(1440, 1440), a), 1);
    ASSERT_EQ(dgaddonectrl(&d, mkcoor(0, 0), mkcoor(1440, 1440), b), 1);
    EXPECT_EQ(dgaddonectrl(&d, mkcoor(0, 0), mkcoor(1440, 1440), nullptr), 0);
    // Positions are given in twips and stored as screen pixels. 1440 twips are one inch.
    EXPECT_EQ(d.items->r.right, t2s(1440, scrdpix()));
    // Formulas read the first selected dialog's controls by number, and
    // never the sheet while dialogs are selected.
    valrec v{};
    CTValue(2, 0, &v, 1, nullptr);
    EXPECT_EQ(v.type, VT_NUMBER);
    EXPECT_EQ(v.v.num, 4);
    // The dialog has two controls, so number 3 gives an error value.
    CTValue(3, 0, &v, 1, nullptr);
    EXPECT_EQ(v.type, VT_ERROR);
    // A script goes into the selected control (b), else the dialog.
    std::string src = "define r";
    std::vector<u8> args = {0x00};
    std::vector<u8> t = txt(src);
    args.insert(args.end(), t.begin(), t.end());
    u8 *cur = args.data();
    {
        cmdbound bound(args.data() + args.size());
        EXPECT_EQ(ctscript(&cur), 1);
    }
    EXPECT_EQ(cur, args.data() + args.size());
    EXPECT_NE(b->script, nullptr);
    EXPECT_EQ(a->script, nullptr);
    EXPECT_EQ(d.script, nullptr);
    // The control added last had been selected. With the selection freed and cleared, the same
    // argument bytes now have to reach the dialog itself.
    vxfree(d.selected);
    d.selected = nullptr;
    cur = args.data();
    {
        cmdbound bound(args.data() + args.size());
        EXPECT_EQ(ctscript(&cur), 1);
    }
    EXPECT_NE(d.script, nullptr);
    scfree(&d.script);
    SelectDialogs = nullptr;
    while (d.items) {
        // The next pointer is read before its node is freed, and the control is removed while the
        // node still leads to it.
        dlgitem *n = d.items->next;
        CTRemove(nullptr, d.items->control);
        vxfree(d.items);
        d.items = n;
    }
}
}  // namespace
