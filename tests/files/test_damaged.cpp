// Files from outside: the first-version form, and damaged files made from
// saved ones, each refused without a crash, a leak or a sheet left open.
#include "../../fuzz/native_seeds.h"
#include "engine/bytecode.h"
#include "engine/check.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/tables.h"
#include "files_fixture.h"
#include "support/resets.h"

class OldFileTest : public FilesTest {
protected:
    // The stored form of a control by the descriptor, in memory.
    static Bytes stored(const ctrl &c, const frmt *d) {
        Bytes sink;
        static u8 buf[SAVEBUF_SIZE];
        files_save_to_memory(&sink, buf, sizeof buf);
        EXPECT_TRUE(fixout(0, &c, d, 1, 0));
        files_save_flush();
        files_save_to_memory(nullptr, nullptr, SAVEBUF_SLACK);
        return sink;
    }
};

TEST_F(OldFileTest, FirstVersionFileReadsAsTheCurrentForm) {
    wsrec *ws = sheet("Old");
    Bytes b = seeds::firstversion(ws);
    free_ws(ws, 1);
    writebytes(path("old.vxs"), b);
    ws = open(path("old.vxs"));
    ASSERT_TRUE(ws) << cerror;
    expectok(ws);
    // The font bits left the cells for one new style, which both share.
    getcell(ws, 0, 0);
    u16 st = aitem.style;
    EXPECT_EQ(aitem.marks, 0);
    ASSERT_LT(st, ws->nstyles);
    EXPECT_NE(st, 0);
    EXPECT_EQ(ws->styles[st].fstyle, 0x01);
    getcell(ws, 0, 1);
    EXPECT_EQ(aitem.style, st);
    EXPECT_EQ(ws->styles[st].uses, 2);
    getcell(ws, 0, 2);
    EXPECT_EQ(aitem.style, 0);
    EXPECT_EQ(S(celltext(&aitem)), "ok");
    // The 34-byte object header: flags 0.
    ASSERT_TRUE(ws->objs);
    EXPECT_EQ(ws->objs->chkind, CHK_LINE);
    EXPECT_EQ(ws->objs->flags, 0);
    EXPECT_EQ(ws->objs->k.chline.line.width, 10);
    // The kind-4 page: distances, options with 4, the data less 6 bytes.
    EXPECT_EQ(ws->page.hres, 30);
    EXPECT_EQ(ws->page.vres, 40);
    EXPECT_EQ(ws->page.pgopts, 5);
    ASSERT_EQ(ws->page.pgsize, 4);
    EXPECT_EQ(memcmp(ws->page.pgdata, "data", 4), 0);
    EXPECT_EQ(ws->ordstale, 1);
    // The automatic breaks were recomputed: the measuring pass ran.
    EXPECT_GT(ws->prmeasure[0], 0);
    // Saved again, it is a current file.
    ASSERT_TRUE(save(ws, path("new.vxs")));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(readbytes(path("new.vxs")).data()), 12), "VRLXVXSS0110");
}

TEST_F(OldFileTest, FirstVersionScrollBarGetsTheDefaultFrame) {
    // A ScrollBar's stored form read by its descriptor, as the control
    // layer reads it: no frame bits in a first-version file become style 4.
    ctrl c{};
    c.ctkind = CT_SCROLLBAR;
    Bytes sink = stored(c, &f_scrlbr);
    for (u16 v1 : {0, 1}) {
        ctrl back{};
        files_read_from_memory(sink.data(), u32(sink.size()));
        reading_ssv1 = v1;
        ASSERT_TRUE(fixin(&back, &f_scrlbr, 1));
        reading_ssv1 = 0;
        files_read_end();
        EXPECT_EQ((back.frame.fillback >> 24) & BORDER_FRAME_MASK, v1 ? u32(BORDER_FRAME_SINGLE) : 0u);
        EXPECT_EQ(back.ctkind, CT_SCROLLBAR);
        vxfree(back.labelfont.name);
        vxfree(back.font.name);
    }
}

TEST_F(OldFileTest, ControlKindOutOfRangeFails) {
    ctrl c{};
    c.ctkind = CT_BUTTON;
    Bytes sink = stored(c, &f_button);
    // name, title, script flag, border 30, brush 8, two fonts 7 each, colour,
    // word, then the kind byte.
    size_t kind = 1 + 1 + 1 + 30 + 8 + 7 + 7 + 4 + 2;
    ASSERT_EQ(sink[kind], CT_BUTTON);
    sink[kind] = 15;
    ctrl back{};
    files_read_from_memory(sink.data(), u32(sink.size()));
    EXPECT_FALSE(fixin(&back, &f_button, 1));
    files_read_end();
    vxfree(back.labelfont.name);
    vxfree(back.font.name);
}

// ---- Damaged files ----------------------------------------------------------------

class DamagedTest : public FilesTest {
protected:
    Bytes good;
    void SetUp() override {
        FilesTest::SetUp();
        wsrec *ws = seeds::sample("Good");
        ASSERT_TRUE(ws);
        good = seeds::save(ws, path("good.vxs"));
        ASSERT_FALSE(good.empty());
        free_ws(ws, 1);
    }
    // 1 when the damaged bytes are refused and nothing is left open.
    bool refused(const Bytes &b, const std::string &what) {
        writebytes(path("bad.vxs"), b);
        wsrec *ws = open(path("bad.vxs"));
        if (ws) {
            std::string why;
            EXPECT_TRUE(sscheckws(ws, &why)) << what << ": " << why;
            free_ws(ws, 1);
            return false;
        }
        EXPECT_EQ(firstws, nullptr) << what;
        return true;
    }
    Bytes with16(size_t at, u16 v) const {
        Bytes b = good;
        b[at] = u8(v);
        b[at + 1] = u8(v >> 8);
        return b;
    }
};

TEST_F(DamagedTest, CutAnywhere) {
    // Every cut refuses: inside record 0, at and inside every head, in
    // every body (a file without its end record).
    // A cut inside the signature leaves printable text: a text file.
    for (size_t n = 12; n < good.size(); n++) {
        Bytes b(good.begin(), good.begin() + long(n));
        EXPECT_TRUE(refused(b, "cut at " + std::to_string(n)));
    }
    Bytes part(good.begin(), good.begin() + 11);
    writebytes(path("part.vxs"), part);
    wsrec *t = open(path("part.vxs"));
    ASSERT_TRUE(t);
    getcell(t, 0, 0);
    EXPECT_EQ(S(celltext(&aitem)), std::string(part.begin(), part.end()));
    free_ws(t, 1);
}

TEST_F(DamagedTest, CountsIndexesLengthsAndKinds) {
    size_t w = winfowords(good);
    std::vector<std::pair<std::string, Bytes>> cases;
    // Counts of record 0 that the records then exceed or cannot fill.
    cases.push_back({"no styles", with16(w + 2 * 60, 0)});
    cases.push_back({"last row below its rows", with16(w + 2 * 86, 0)});
    cases.push_back({"last row past the sheet", with16(w + 2 * 86, 40000)});
    cases.push_back({"negative column runs", with16(w + 2 * 70, 0x8000)});
    cases.push_back({"more external sheets than slots", with16(w + 2 * 69, 300)});
    // Records that follow.
    for (const rec &r : heads(good, winfoend(good))) {
        std::string t = std::to_string(r.type);
        if (r.head >= 6 && (le16(good, r.at) & 0x4000)) {
            size_t ix = r.at + r.head - 2;
            cases.push_back({"index past its table in " + t, with16(ix, 0x7FF0)});
        }
        if (!(le16(good, r.at) & 0x8000) && r.type != 4095) {
            cases.push_back({"short length 0 in " + t, with16(r.at + 2, 0)});
            cases.push_back({"short length 1 in " + t, with16(r.at + 2, 1)});
            cases.push_back({"length one more in " + t, with16(r.at + 2, u16(r.len + 1))});
        }
        if (r.type == 12) {
            cases.push_back({"row first column past its last", with16(r.at + r.head, 9)});
            cases.push_back({"row columns to 40000", with16(r.at + r.head + 2, 40000)});
            Bytes b = good;
            b[r.at + r.head + 4] = 0x07 | CF_FORMULA;  // a formula flag on no value
            cases.push_back({"formula flag on kind 7", b});
            b = good;
            b[r.at + r.head + 4] = CK_NUMBER;  // style index of the first cell
            b[r.at + r.head + 8] = 0x40;
            cases.push_back({"style index past its table", b});
        }
        if (r.type == 7) {
            // The name moves to slot 1: the formula that names slot 0 now
            // names a missing one.
            Bytes b = with16(r.at + r.head - 2, 1);
            b[w + 2 * 58] = 2;
            cases.push_back({"formula naming a missing name", b});
        }
        if (r.type == 7 || r.type == 8) {
            Bytes b = good;
            b[r.at + r.head + r.len - 1] = 0x07;  // no end byte
            if (r.type == 8) cases.push_back({"code without its end", b});
        }
        if (r.type == 14) {
            size_t kind = r.at + r.head + 32;
            for (u16 k : {0, 1, 3, 12, 0x8005})
                cases.push_back({"object kind " + std::to_string(k), with16(kind, k)});
            Bytes b = good;
            b[r.at] = 14;
            b[r.at + 1] = 0x80;
            b[r.at + 2] = 0;
            b[r.at + 3] = 0;
            b[r.at + 4] = 0;
            b[r.at + 5] = 0x80;  // a stated length of 2^31 is not trusted either
            EXPECT_FALSE(refused(b, "object with length 2^31 still reads"));
        }
    }
    // A skipped record with a long length of 2^31.
    {
        Bytes b = good;
        Bytes rec42 = {42, 0x80, 0, 0, 0, 0x80};
        size_t at = recordat(good, 13);
        b.insert(b.begin() + long(at), rec42.begin(), rec42.end());
        cases.push_back({"skipped record of 2^31 bytes", b});
    }
    for (auto &c : cases) EXPECT_TRUE(refused(c.second, c.first)) << c.first;
}

TEST_F(DamagedTest, ChartSeriesCountAndGrafNumbers) {
    // The chart object is the last object; its graf follows its 40 bytes.
    size_t at = 0;
    for (size_t i = recordat(good, 14); i + 40 < good.size(); i++)
        if (le16(good, i) == 0x800E && le16(good, i + 6 + 32) == CHK_CHART) at = i + 6;
    ASSERT_NE(at, 0u);
    EXPECT_EQ(s16(le16(good, at + 38)), -1);
    size_t nseries = at + 40 + 262;
    EXPECT_EQ(le16(good, nseries), 1);
    EXPECT_TRUE(refused(with16(nseries, 900), "900 series"));
    EXPECT_TRUE(refused(with16(nseries, 0xFFFF), "-1 series"));
    EXPECT_TRUE(refused(with16(at + 38, 5), "a graf number never read"));
    EXPECT_TRUE(refused(with16(at + 38, 0x8000), "graf number -32768"));
    // A polygon with a negative point count.
    for (size_t i = recordat(good, 14); i + 60 < good.size(); i++) {
        if (le16(good, i) == 0x800E && le16(good, i + 6 + 32) == CHK_POLYGON) {
            EXPECT_TRUE(refused(with16(i + 6 + 58, 0xFFFF), "negative point count"));
        }
    }
}

TEST_F(DamagedTest, AutoSaveNameIsKeptOnlyBare) {
    // The auto-save text sits at 209 + n of record 0's body.
    for (const char *name : {"../../x", "/tmp/x", ".", "..", "a/b"}) {
        wsrec *ws = sheet("Saver");
        restralloc(&ws->savename, L(name));
        ASSERT_TRUE(save(ws, path("s.vxs")));
        free_ws(ws, 1);
        ws = open(path("s.vxs"));
        ASSERT_TRUE(ws);
        EXPECT_EQ(S(ws->savename), "Autosave") << name;
        free_ws(ws, 1);
    }
    wsrec *ws = sheet("Saver");
    restralloc(&ws->savename, L("mine.bak"));
    ASSERT_TRUE(save(ws, path("s.vxs")));
    free_ws(ws, 1);
    ws = open(path("s.vxs"));
    ASSERT_TRUE(ws);
    EXPECT_EQ(S(ws->savename), "mine.bak");
}

TEST_F(DamagedTest, StoredUseCountsAreCountedAgain) {
    // The first formula record claims 9999 uses; the sheet still checks.
    for (const rec &r : heads(good, winfoend(good))) {
        if (r.type != 8) continue;
        Bytes b = good;
        b[r.at + r.head] = 0x0F;
        b[r.at + r.head + 1] = 0x27;
        writebytes(path("u.vxs"), b);
        wsrec *ws = open(path("u.vxs"));
        ASSERT_TRUE(ws) << cerror;
        expectok(ws);
        free_ws(ws, 1);
        return;
    }
    FAIL() << "no formula record";
}

// ---- A text field's stored form ------------------------------------------------------

class FieldFormTest : public OldFileTest {
protected:
    u16 formula = 0;
    static constexpr const char *kText = "hello world";
    void SetUp() override {
        OldFileTest::SetUp();
        wsrec *ws = sheet("Fields");
        rrr = ccc = 0;
        ASSERT_TRUE(ssparser("1+2"));
        ASSERT_TRUE(ssformalloc(ws, tokbuf, s16(codelength(tokbuf, TOKBUF_SIZE)), &formula, 0));
    }
    void TearDown() override {
        ssformfree(www, formula);
        OldFileTest::TearDown();
    }
    // A field with text, one font, one ruler with two tabs, two runs and a
    // formula range; its arrays are the caller's.
    struct parts {
        u8 text[16];
        fontrec font{};
        tabstop tabs[2] = {{100, 1, 0}, {200, 2, 1}};
        ruler para{};
        run runs[2] = {{0, 0}, {5, 0}};
        edexp range{0, 5, 0, 0};
    };
    static ctrl field(parts &p, u16 formula) {
        ctrl c{};
        c.ctkind = CT_FIELD;
        edrec &e = c.k.field;
        memcpy(p.text, kText, strlen(kText));
        e.text = p.text;
        e.length = s32(strlen(kText));
        e.bufsize = 16;
        p.font.name = const_cast<lstr>(reinterpret_cast<const uchar *>("\x04" "Sans"));
        p.font.size = 10;
        e.fonts = &p.font;
        e.nfonts = 1;
        p.para.ntabs = 2;
        p.para.tabs = p.tabs;
        e.paras = &p.para;
        e.nparas = 1;
        e.runs = p.runs;
        e.nruns = 2;
        p.range.formula = formula;
        e.formulas = &p.range;
        e.nformulas = 1;
        e.flags = EDF_CHANGED | EDF_ACTIVE;
        return c;
    }
    static void release(ctrl &c) {
        edrec &e = c.k.field;
        vxfree(e.text);
        for (s16 i = 0; e.fonts && i < e.nfonts; i++) vxfree(e.fonts[i].name);
        vxfree(e.fonts);
        for (s16 i = 0; e.paras && i < e.nparas; i++) vxfree(e.paras[i].tabs);
        vxfree(e.paras);
        vxfree(e.runs);
        vxfree(e.formulas);
        vxfree(c.labelfont.name);
        vxfree(c.font.name);
    }
    // Reads the bytes back; 1 when they were taken.
    static u16 readback(const Bytes &b, ctrl *out) {
        files_read_from_memory(b.data(), u32(b.size()));
        u16 ok = fixin(out, &f_field, 1);
        files_read_end();
        return ok;
    }
};

TEST_F(FieldFormTest, EditTextRoundTripsAndBadCountsAreRefused) {
    parts p;
    ctrl c = field(p, formula);
    Bytes b = stored(c, &f_field);
    EXPECT_FALSE(c.k.field.flags & EDF_CHANGED);  // cleared once written
    // Header, then the kind part: u16, 4 u32, 17 u16, 2 u8 (80 bytes), then
    // the text, the font (7 + 4), the ruler (16) and its tabs (2 x 4), the
    // runs (2 x 6) and the range (10).
    size_t head = 1 + 1 + 1 + 30 + 8 + 7 + 7 + 4 + 2 + 6;
    size_t kind = head, textat = kind + 2 + 16 + 34 + 2;
    ASSERT_EQ(b.size(), textat + strlen(kText) + 11 + 16 + 8 + 12 + 10);
    EXPECT_EQ(std::string(b.begin() + long(textat), b.begin() + long(textat + strlen(kText))), kText);
    ctrl back{};
    ASSERT_TRUE(readback(b, &back));
    EXPECT_EQ(back.k.field.length, s32(strlen(kText)));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(back.k.field.text)), kText);
    EXPECT_EQ(back.k.field.paras[0].tabs[1].position, 200);
    EXPECT_EQ(back.k.field.runcap, 4);  // room for ((2 / 2) + 1) x 2 runs
    EXPECT_EQ(back.k.field.flags & (EDF_CHANGED | EDF_ACTIVE | EDF_RELAYOUT), EDF_RELAYOUT);
    // Stored again: the same bytes but for the flags the read changed.
    Bytes again = stored(back, &f_field), want = b;
    size_t flagsat = kind + 2 + 16;
    u16 fl = u16((le16(b, flagsat) & ~(EDF_CHANGED | EDF_ACTIVE)) | EDF_RELAYOUT);
    want[flagsat] = u8(fl);
    want[flagsat + 1] = u8(fl >> 8);
    EXPECT_EQ(again, want);
    release(back);

    // Counts and indexes the body cannot hold.
    size_t lengthat = kind + 2 + 8, bufat = kind + 2 + 12;
    size_t fontsat = kind + 2 + 16 + 2, runstart = textat + strlen(kText) + 11 + 16 + 8 + 6;
    auto with32 = [&](size_t at, u32 v) {
        Bytes x = b;
        for (int i = 0; i < 4; i++) x[at + size_t(i)] = u8(v >> (8 * i));
        return x;
    };
    auto with16b = [&](size_t at, u16 v) {
        Bytes x = b;
        x[at] = u8(v);
        x[at + 1] = u8(v >> 8);
        return x;
    };
    const std::pair<const char *, Bytes> cases[] = {
        {"text length not below the buffer", with32(bufat, 11)},
        {"negative text length", with32(lengthat, 0xFFFFFFFF)},
        {"buffer of 2^31", with32(bufat, 0x7FFFFFFF)},
        {"negative font count", with16b(fontsat, 0xFFFF)},
        {"run start past the text", with32(runstart, 40)},
        {"run font past the fonts", with16b(runstart + 4, 3)},
        {"range naming a missing formula", with16b(b.size() - 2, 77)},
        {"range ending past the text", with32(b.size() - 6, 40)},
    };
    for (auto &cs : cases) {
        ctrl bad{};
        EXPECT_FALSE(readback(cs.second, &bad)) << cs.first;
        release(bad);
    }
}

TEST_F(OldFileTest, RadioOfTwentyFiveItemsReadsWithRoomForThirty) {
    ctrl c{};
    c.ctkind = CT_RADIO;
    ctitem items[25] = {};
    static const uchar label[] = {2, 'o', 'k'};
    for (ctitem &it : items) it.label = const_cast<lstr>(label);
    items[24].state = 7;
    c.k.radio.items = items;
    c.k.radio.count = 25;
    c.k.radio.selected = 3;
    Bytes b = stored(c, &f_radio);
    ctrl back{};
    files_read_from_memory(b.data(), u32(b.size()));
    ASSERT_TRUE(fixin(&back, &f_radio, 1));
    files_read_end();
    ASSERT_EQ(back.k.radio.count, 25);
    EXPECT_EQ(back.k.radio.items[24].state, 7);
    EXPECT_EQ(S(back.k.radio.items[0].label), "ok");
    back.k.radio.items[29].state = 1;  // the room is there (the sanitizer would object)
    for (int i = 0; i < 25; i++) vxfree(back.k.radio.items[i].label);
    vxfree(back.k.radio.items);
    vxfree(back.labelfont.name);
    vxfree(back.font.name);
}

TEST_F(DamagedTest, BadViewWordsBlocksAndRunsTakeTheDefaults) {
    size_t w = winfowords(good);
    Bytes b = good;
    auto set = [&](int word, u16 v) {
        b[w + 2 * size_t(word)] = u8(v);
        b[w + 2 * size_t(word) + 1] = u8(v >> 8);
    };
    set(16, 5);       // print area r1 5 ...
    set(17, 2);       // ... above r2 2
    set(15, 9999);    // zoom
    set(13, 40);      // tool
    set(10, 0x9000);  // cursor row -28672
    // The column runs: descending.
    size_t runs = recordat(good, 1) + 6;
    b[runs] = 0x10;
    b[runs + 1] = 0x00;
    b[runs + 4] = 0x05;
    b[runs + 5] = 0x00;
    writebytes(path("v.vxs"), b);
    wsrec *ws = open(path("v.vxs"));
    ASSERT_TRUE(ws) << cerror;
    EXPECT_EQ(ws->prtblk.r1, 0);
    EXPECT_EQ(ws->prtblk.r2, LASTRC);
    EXPECT_EQ(ws->view[VIEW_ZOOM], 100);
    EXPECT_EQ(ws->view[VIEW_TOOL], 0);
    EXPECT_EQ(ws->view[VIEW_CROW], 0);
    ASSERT_EQ(ws->ncolsz, 2);
    EXPECT_EQ(ws->colsz[0].last, -1);
    EXPECT_EQ(ws->colsz[1].last, LASTRC);
    EXPECT_EQ(ws->colsz[1].twips, 1480);
}
