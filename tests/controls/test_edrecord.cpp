// Text fields: the edit record's defaults, loads, selection, queries,
// copies, stored fields and allocation failures.
#include "ed_fixture.h"

#include "ct_stored.h"

#include <functional>

#include "engine/sheet.h"
#include "engine/tables.h"
#include "files/native.h"
#include "files/serial.h"

namespace {
using edt::text;
using WinEditRecord = edt::Field;

using ctstored::Bytes;
using ctstored::read;
using ctstored::write;

TEST_F(WinEditRecord, NewFieldDefaults) {
    ctrl *c = make("");
    edrec &e = c->k.field;
    EXPECT_EQ(e.length, 0);
    EXPECT_EQ(e.bufsize, 256);
    EXPECT_EQ(e.nfonts, 1);
    EXPECT_EQ(e.nparas, 1);
    EXPECT_EQ(e.nruns, 1);
    EXPECT_EQ(e.nlines, 1);
    EXPECT_EQ(e.selstart, 0);
    EXPECT_EQ(e.selend, 0);
    // A run entry with font 0xFFFF closes the run table. It sits just past the last counted run,
    // so one run takes two entries, which is the runcap of 2 checked below.
    EXPECT_EQ(e.runs[1].font, 0xFFFF);
    EXPECT_EQ(e.topmargin, 20);
    EXPECT_EQ(e.bottommargin, 20);
    EXPECT_EQ(e.leftmargin, 0);
    EXPECT_EQ(e.paras[0].indent1, 40);
    EXPECT_EQ(e.paras[0].indent2, 40);
    EXPECT_EQ(e.paras[0].spacingmode, 1);
    EXPECT_EQ(e.paras[0].just, 1);
    EXPECT_EQ(e.runcap, 2);
    // The font name carries its length in byte 0 and its characters from byte 1, so the string is
    // built from a pointer and a count.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(e.fonts[0].name + 1), e.fonts[0].name[0]), "helvetica");
    EXPECT_NE(e.fonts[0].name, c->font.name);  // its own copy
    EXPECT_EQ(drpattern(e.fonts[0].color), drpattern(selfg));
    // DQryCharWidth measures in the font that is currently set, so the field's own font has to be
    // set before the width of five blanks is compared with the tab width.
    SSetFont(&e.fonts[0]);
    EXPECT_EQ(e.tabwidth, d2t(100, s16(5 * DQryCharWidth(' '))));
    EXPECT_EQ(e.lines[0].height, lineheight());
    // A fresh record before any paint shows nothing.
    ctrl *f = ctaddfield(nullptr, nullptr);
    // This field does not come from make, so it is entered in the fixture's list by hand.
    made.push_back(f);
    EXPECT_EQ(f->k.field.view.top, -32001);
    EXPECT_EQ(f->k.field.wrapwidth, 32767);
    EXPECT_EQ(f->k.field.viscap, 4);
    EXPECT_EQ(f->k.field.linecap, 6);
}

TEST_F(WinEditRecord, Loads) {
    ctrl *c = make("");
    edrec &e = c->k.field;
    // The buffer grows in steps of 256. 254 bytes still fit the first step, while 255 bytes
    // already move to 512, although text and closing zero would come to exactly 256.
    load(c, std::string(254, 'x'));
    EXPECT_EQ(e.bufsize, 256);
    load(c, std::string(255, 'x'));
    EXPECT_EQ(e.bufsize, 512);
    EXPECT_EQ(e.text[255], 0);
    // The line feed of the CR LF pair is dropped, so four bytes become three and the load selects
    // them all, 0 to 3. A load does not count as a change by the user.
    load(c, "a\r\nb");
    EXPECT_EQ(text(c), "a\rb");
    EXPECT_EQ(e.selstart, 0);
    EXPECT_EQ(e.selend, 3);
    EXPECT_EQ(e.flags & EDF_CHANGED, 0);
    EXPECT_NE(e.flags & EDF_RELAYOUT, 0);  // no painter: layout pending
    e.maxlength = 5;
    load(c, "abcdefgh");
    EXPECT_EQ(text(c), "abcde");
    // With a painter the text is laid out and painted at once.
    e.maxlength = 0;
    edt::painted = 0;
    edloadtext(c, reinterpret_cast<const u8 *>("one\rtwo"), 7, edt::painter);
    EXPECT_EQ(e.flags & EDF_RELAYOUT, 0);
    EXPECT_EQ(e.nlines, 2);
    EXPECT_GE(edt::painted, 1);
}

TEST_F(WinEditRecord, SelectClampsAndRepaintsTheDifference) {
    ctrl *c = make("abcde");
    edrec &e = c->k.field;
    struct Case {
        s32 a, b, s, en;
    } cases[] = {{9, 2, 2, 5}, {-3, -1, 0, 0}, {7, 9, 5, 5}, {1, 3, 1, 3}, {-2, 8, 0, 5}};
    for (const Case &k : cases) {
        edselect(c, k.a, k.b, nullptr);
        EXPECT_EQ(e.selstart, k.s) << k.a << "," << k.b;
        EXPECT_EQ(e.selend, k.en) << k.a << "," << k.b;
    }
    // An active field repaints only what changed: (1,3) -> (1,4) paints 3..4.
    port->w.wflags |= WFLAG_ACTIVE;
    // The flag is set directly, without edactivate, so the selection and the paint count are not
    // touched by an activation.
    e.flags |= EDF_ACTIVE;
    edselect(c, 1, 3, nullptr);
    edt::painted = 0;
    edselect(c, 1, 4, edt::painter);
    EXPECT_EQ(edt::painted, 1);
    edt::painted = 0;
    edselect(c, 1, 4, edt::painter);  // the same range: nothing
    EXPECT_EQ(edt::painted, 0);
    edselect(c, 0, 0, edt::painter);  // disjoint: both ranges
    EXPECT_GE(edt::painted, 2);
}

TEST_F(WinEditRecord, DeactivationSelectsAllUnlessKept) {
    // Losing activation widens the caret at 2 to the whole text, 0 to 5. With EDF_KEEP set the
    // range 2 to 3 stays as it was.
    ctrl *c = make("hello");
    edrec &e = c->k.field;
    edactivate(c, 1, nullptr);
    EXPECT_NE(e.flags & EDF_ACTIVE, 0);
    edselect(c, 2, 2, nullptr);
    edactivate(c, 0, nullptr);
    EXPECT_EQ(e.flags & EDF_ACTIVE, 0);
    EXPECT_EQ(e.selstart, 0);
    EXPECT_EQ(e.selend, 5);
    e.flags |= EDF_KEEP;
    edselect(c, 2, 3, nullptr);
    edactivate(c, 0, nullptr);
    EXPECT_EQ(e.selstart, 2);
    EXPECT_EQ(e.selend, 3);
}

TEST_F(WinEditRecord, QueriesGiveTheRealText) {
    ctrl *c = make("secret");
    edselect(c, 1, 3, nullptr);
    // The buffer itself then holds the mask characters, yet the queries below must still answer
    // from the real text.
    ASSERT_EQ(edpasschar(c, '*'), 1);
    EXPECT_EQ(text(c), "******");
    uchar r[256];
    struct Case {
        s16 which;
        const char *want;
    } cases[] = {{-1, "ec"}, {0, "secret"}, {1, "s"}, {6, "t"}, {7, ""}, {-2, ""}};
    for (const Case &k : cases) {
        edgetvartext(c, r, k.which);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r + 1), r[0]), k.want) << k.which;
    }
    // 0 gives the length, 1 and 2 the ends of the selection, and an unknown selector gives 0.
    EXPECT_EQ(edgetvarnumber(c, 0), 6);
    EXPECT_EQ(edgetvarnumber(c, 1), 1);
    EXPECT_EQ(edgetvarnumber(c, 2), 3);
    EXPECT_EQ(edgetvarnumber(c, 9), 0);
    ASSERT_EQ(edpasschar(c, 0), 1);
    EXPECT_EQ(text(c), "secret");
    // A long text answers 255 bytes.
    load(c, std::string(400, 'q'));
    edgetvartext(c, r, 0);
    // The answer's length is a single byte, so 400 characters are cut to 255, which with that byte
    // just fills the 256 bytes of r.
    EXPECT_EQ(r[0], 255);
}

TEST_F(WinEditRecord, DuplicateCopiesEveryTable) {
    ctrl *c = make("abcdef");
    edselect(c, 2, 4, nullptr);
    c->font.style = FONT_BOLD;
    // Styling 2 to 4 splits the single run into 0-2, 2-4 and 4-6. The outer two share the first
    // font, hence three runs but only two fonts in the copy.
    ASSERT_EQ(edsetfont(c, 0x02, nullptr), 1);
    ASSERT_EQ(edaddscrollbar(c), 1);
    ctrl *d = ctcopy(c);
    ASSERT_NE(d, nullptr);
    made.push_back(d);
    edrec &a = c->k.field, &b = d->k.field;
    EXPECT_NE(a.text, b.text);
    EXPECT_EQ(text(d), "abcdef");
    EXPECT_EQ(b.nruns, 3);
    EXPECT_NE(a.runs, b.runs);
    EXPECT_EQ(b.nfonts, 2);
    EXPECT_NE(a.fonts[1].name, b.fonts[1].name);
    EXPECT_EQ(b.fonts[1].style, FONT_BOLD);
    EXPECT_NE(a.paras, b.paras);
    EXPECT_NE(a.lines, b.lines);
    EXPECT_NE(b.scrollbar, nullptr);
    EXPECT_NE(b.scrollbar, a.scrollbar);
    // The copy has its own line table but must be laid out again before its lines can be used;
    // until then it shows no line.
    EXPECT_NE(b.flags & EDF_RELAYOUT, 0);
    EXPECT_EQ(b.nvisible, 0);
    layout(d);
    EXPECT_EQ(d->k.field.nlines, 1);

    // Each allocation of the copy failing in turn leaks nothing.
    for (s32 k = 0;; k++) {
        // The argument is how many allocations still succeed before one fails, and -1 turns the
        // failures off. k rises until the copy gets through, so k above 5 proves that at least six
        // allocations were each made to fail. The limit of 100 stops a copy that never succeeds
        // from looping forever.
        vxfailalloc(k);
        ctrl *x = ctcopy(c);
        vxfailalloc(-1);
        if (x) {
            CTRemove(nullptr, x);
            EXPECT_GT(k, 5);
            break;
        }
        ASSERT_LT(k, 100);
    }
    reset_errors();
}

TEST_F(WinEditRecord, FailedCreationLeaksNothing) {
    for (s32 k = 0;; k++) {
        vxfailalloc(k);
        ctrl *x = ctaddfield(nullptr, nullptr);
        vxfailalloc(-1);
        if (x) {
            CTRemove(nullptr, x);
            EXPECT_GT(k, 4);
            break;
        }
        ASSERT_LT(k, 100);
    }
    // A load that cannot get its buffer leaves an empty field.
    ctrl *c = make("abc");
    vxfailalloc(0);
    // 600 bytes exceed the 256 already held, so the load must allocate. The temporary string lives
    // until the end of the whole expression, so its pointer stays valid during the call.
    EXPECT_EQ(edloadtext(c, reinterpret_cast<const u8 *>(std::string(600, 'z').data()), 600, nullptr), 0);
    vxfailalloc(-1);
    EXPECT_EQ(c->k.field.length, 0);
    EXPECT_EQ(c->k.field.bufsize, 256);
    // Laying out after the failure shows that the emptied field is still usable.
    layout(c);
    reset_errors();
}

// A sheet with one formula in its table, made current.
struct sheet1 {
    wsrec *ws = nullptr;
    // Saved by the member initialiser, before the constructor body replaces www, so the destructor
    // can put the former sheet back.
    wsrec *keep = www;
    u16 index = 0;
    sheet1() {
        uchar n[] = "\x06Sheet1";
        EXPECT_TRUE(ssnewws(n, 1, &ws, 0));
        www = ws;
        static const u8 code[] = {3, 0, 0, 0, 0, 255};
        EXPECT_TRUE(ssformalloc(ws, code, 6, &index, 0));
    }
    ~sheet1() {
        free_ws(ws, 1);
        www = keep;
    }
};

TEST_F(WinEditRecord, FormulaRangesBlockCopiesAndAreReleased) {
    sheet1 s;
    ASSERT_NE(s.ws, nullptr);
    ctrl *c = make("x 5 y");
    edrec &e = c->k.field;
    e.formulas = static_cast<edexp *>(erralloc(sizeof(edexp)));
    // The range 2 to 3 covers the digit 5 in the text and ties it to the sheet's formula.
    e.formulas[0] = edexp{2, 3, s.index, 0};
    e.nformulas = 1;
    // The table was filled by hand, so the sheet's count of field formulas is raised by hand too;
    // removing the field must bring it back to 0.
    s.ws->nfldforms = 1;
    u32 errs = errcount;
    EXPECT_EQ(ctcopy(c), nullptr);
    EXPECT_EQ(errcount, errs + 1);
    // The field is removed here, while the sheet still exists, so it is first taken off the
    // fixture's list to keep it from being removed twice.
    made.pop_back();
    CTRemove(nullptr, c);
    EXPECT_EQ(s.ws->nfldforms, 0u);
    // The field held the formula's only use.
    EXPECT_TRUE(!s.ws->forms || !s.ws->forms[s.index]);
    reset_errors();
}

TEST_F(WinEditRecord, StoredFieldsRoundTripAndDamageIsRefused) {
    ctrl *c = make("abcdef\rghi");
    edselect(c, 2, 4, nullptr);
    c->font.style = FONT_BOLD;
    edsetfont(c, 0x02, nullptr);
    edselect(c, 1, 2, nullptr);
    Bytes good = write(c);
    ctrl *r = read(good);
    ASSERT_NE(r, nullptr);
    made.push_back(r);
    edrec &e = r->k.field;
    EXPECT_EQ(text(r), "abcdef\rghi");
    EXPECT_EQ(e.nruns, 3);
    EXPECT_EQ(e.nfonts, 2);
    EXPECT_NE(e.flags & EDF_RELAYOUT, 0);
    // The field just read gets the original's inner rectangle, so it is laid out in the same
    // space.
    r->inner = c->inner;
    layout(r);
    EXPECT_EQ(e.nlines, 2);
    EXPECT_EQ(e.runs[1].start, 2u);

    // Offsets of the edit part: after the header, which an icon button's
    // stored form is on its own.
    ctrl *ib = CTAddIconButton();
    size_t head = write(ib).size();
    CTRemove(nullptr, ib);
    // Values are stored low byte first: 300 goes in as 2C 01.
    auto put16 = [](Bytes &b, size_t at, u16 v) {
        b[at] = u8(v);
        b[at + 1] = u8(v >> 8);
    };
    auto put32 = [](Bytes &b, size_t at, u32 v) {
        for (int i = 0; i < 4; i++) b[at + size_t(i)] = u8(v >> (8 * i));
    };
    size_t sel0 = head + 2, sel1 = head + 6, len = head + 10, size = head + 14, nfonts = head + 20,
           nparas = head + 22, nruns = head + 24, maxlen = head + 28;
    // The runs come last: three of six bytes each.
    size_t runs = good.size() - 18;
    struct Case {
        const char *what;
        std::function<void(Bytes &)> damage;
    } cases[] = {
        {"selection past the end", [&](Bytes &b) { put32(b, sel1, 11); }},
        {"selection reversed", [&](Bytes &b) { put32(b, sel0, 3); put32(b, sel1, 2); }},
        {"length beyond the buffer", [&](Bytes &b) { put32(b, len, 256); }},
        {"buffer not a 256 multiple", [&](Bytes &b) { put32(b, size, 300); }},
        {"no font", [&](Bytes &b) { put16(b, nfonts, 0); }},
        {"no paragraph", [&](Bytes &b) { put16(b, nparas, 0); }},
        {"maximum length negative", [&](Bytes &b) { put16(b, maxlen, 0xFFFF); }},
        {"first run not at 0", [&](Bytes &b) { put32(b, runs, 1); }},
        {"runs out of order", [&](Bytes &b) { put32(b, runs + 12, 1); }},
        {"run past the end", [&](Bytes &b) { put32(b, runs + 12, 11); }},
        {"font index too large", [&](Bytes &b) { put16(b, runs + 10, 2); }},
        {"more runs than stored", [&](Bytes &b) { put16(b, nruns, 9); }},
    };
    for (const Case &k : cases) {
        // Damage is done to a fresh copy, so one case cannot hide behind another.
        Bytes bad = good;
        k.damage(bad);
        EXPECT_EQ(read(bad), nullptr) << k.what;
    }
    // Every third cut length from the end of the header on must be refused, up to but not
    // including the full size.
    for (size_t n = head; n < good.size(); n += 3) {
        Bytes cut(good.begin(), good.begin() + long(n));
        EXPECT_EQ(read(cut), nullptr) << n;
    }
    reset_errors();
}

}  // namespace
