// The serialiser: the stored form of each item kind, of each object kind
// and of charts, shared charts, and round trips of objects through files.
#include <functional>

#include "charts/charts.h"
#include "controls/controls.h"
#include "files_fixture.h"
#include "objects/objects.h"

namespace {

// fixout of one record into memory: the bytes written.
Bytes out(const void *rec, const frmt *d, u16 tag = 0, u32 length = 0, u16 count = 1) {
    Bytes sink;
    static u8 buf[SAVEBUF_SIZE];
    files_save_to_memory(&sink, buf, sizeof buf);
    u16 ok = fixout(tag, rec, d, count, length);
    // The flush has to come while the sink is still set: bytes waiting in buf would otherwise miss
    // it. The call after it detaches the saver from sink, which is a local of this function.
    files_save_flush();
    files_save_to_memory(nullptr, nullptr, SAVEBUF_SLACK);
    EXPECT_TRUE(ok);
    return sink;
}

// fixin of one record from the bytes; 1 when it succeeded.
u16 in(void *rec, const frmt *d, const Bytes &b) {
    files_read_from_memory(b.data(), u32(b.size()));
    u16 ok = fixin(rec, d, 1);
    // Asked before files_read_end, while the memory source is still in place. A record that leaves
    // bytes over counts as failed, so callers check the length as well as the values.
    if (ok && readleft() != 0) ok = 0;  // every byte consumed
    files_read_end();
    return ok;
}

// Builds an object whose header values differ from one another, so that swapped members show in
// the stored bytes. The name is kept as a length byte and its letters; sixteen bytes are stored
// for it, so callers pass at most 15 letters. The blk is row, row, column, column: here rows 1 to
// 2 and columns 3 to 4.
chart *newobj(u16 kind, const char *name = "") {
    chart *o = static_cast<chart *>(alloc(sizeof(chart)));
    o->chkind = kind;
    size_t n = strlen(name);
    o->name[0] = u8(n);
    memcpy(o->name + 1, name, n);
    o->id = 7;
    o->topfrac = 1;
    o->bottomfrac = 2;
    o->leftfrac = 3;
    o->rightfrac = 4;
    o->anchor = blk{1, 2, 3, 4};
    o->flags = CHF_LOCKED;
    return o;
}

// Builds a graf with recognisable series: series i has kind i + 1 and takes column i + 1 of rows 0
// to 4, so a reader can tell them apart by position. With nseries 0 no table is allocated.
graf *newgraf(s16 nseries) {
    graf *g = static_cast<graf *>(alloc(sizeof(graf)));
    g->graftype = 3;
    g->title.source = blk{BLK_NONE, 0, 0, 0};
    g->source = blk{0, 4, 0, 2};
    g->nseries = nseries;
    g->seriescap = nseries;
    g->axes[AX_VALUE].maximum = 10.5;
    g->axes[AX_VALUE].majordiv = 4;
    g->three.view = view3d{30, 30, 50, 50, 400};
    if (nseries) g->series = static_cast<seri *>(alloc(u32(nseries) * sizeof(seri)));
    for (s16 i = 0; i < nseries; i++) {
        g->series[i].kind = s16(i + 1);
        g->series[i].range1 = blk{0, 4, s16(i + 1), s16(i + 1)};
        g->series[i].mark = marker{0x01020304, 2, 8};
        g->series[i].valueaxis = 1;
    }
    return g;
}

}  // namespace

// One row of the table: fill puts a value into memory as the program holds it, and stored is what
// the file must hold for it, low byte first.
struct itemcase {
    u8 code;
    std::function<void(u8 *)> fill;
    Bytes stored;
};

// Each row is written, read from the expected bytes and written again. The second output is
// compared rather than the memory, since a string is held as a pointer, which differs after
// reading although the text is the same.
TEST(Serial, EachItemKindStoresItsBytes) {
    static const uchar ab[] = {2, 'A', 'b'};
    const itemcase cases[] = {
        {FX_SKIP, [](u8 *) {}, {}},
        {FX_U8, [](u8 *p) { p[0] = 0xAB; }, {0xAB}},
        {FX_U16, [](u8 *p) { u16 v = 0x1234; memcpy(p, &v, 2); }, {0x34, 0x12}},
        {FX_U32, [](u8 *p) { u32 v = 0x01020304; memcpy(p, &v, 4); }, {4, 3, 2, 1}},
        {FX_F64, [](u8 *p) { double v = 1.5; memcpy(p, &v, 8); }, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {FX_COLOR, [](u8 *p) { u32 v = 0xAABBCCDD; memcpy(p, &v, 4); }, {0xDD, 0xCC, 0xBB, 0xAA}},
        {FX_BRUSH, [](u8 *p) { brush b{1, 2}; memcpy(p, &b, sizeof b); }, {1, 0, 0, 0, 2, 0, 0, 0}},
        {FX_PEN, [](u8 *p) { pen q{1, 2, -3}; memcpy(p, &q, sizeof q); }, {1, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF}},
        {FX_BORDER,
         [](u8 *p) {
             // The members differ so that their order shows in the 30 bytes: four longs, the pen
             // in 10 bytes, then two words, of which -1 becomes FF FF.
             border b{1, 2, 3, 4, pen{5, 6, 7}, -1, 2};
             memcpy(p, &b, sizeof b);
         },
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0xFF, 0xFF, 2, 0}},
        {FX_FONT,
         [](u8 *p) {
             // In memory the name is a pointer; in the file its length and letters follow the
             // numbers directly, nine bytes in all. The cast only fits the member's type, as the
             // writer just reads the text.
             fontrec f{5, 12, 1, const_cast<lstr>(ab)};
             memcpy(p, &f, sizeof f);
         },
         {5, 0, 0, 0, 12, 1, 2, 'A', 'b'}},
        {FX_COOR, [](u8 *p) { coor c = mkcoor(1, 2); memcpy(p, &c, 4); }, {1, 0, 2, 0}},
        {FX_COOR2, [](u8 *p) { coor c = mkcoor(-1, 3); memcpy(p, &c, 4); }, {0xFF, 0xFF, 3, 0}},
        {FX_RCTG, [](u8 *p) { rctg r{1, 2, 3, 4}; memcpy(p, &r, sizeof r); }, {2, 0, 1, 0, 4, 0, 3, 0}},
        {FX_BLK, [](u8 *p) { blk b{1, 2, 3, 4}; memcpy(p, &b, sizeof b); }, {3, 0, 1, 0, 4, 0, 2, 0}},
        {FX_RAW17, [](u8 *p) { for (int i = 0; i < 17; i++) p[i] = u8(i + 1); },
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {FX_STR, [](u8 *p) { const uchar *s = ab; memcpy(p, &s, sizeof s); }, {2, 'A', 'b'}},
        {FX_STR, [](u8 *p) { memset(p, 0, sizeof(void *)); }, {0}},
        {FX_VIEW3D, [](u8 *p) { view3d v{30, -20, 50, 60, 400}; memcpy(p, &v, sizeof v); },
         {30, 0, 0xEC, 0xFF, 50, 0, 60, 0, 0x90, 1}},
        {FX_MARKER, [](u8 *p) { marker m{9, 2, 8}; memcpy(p, &m, sizeof m); }, {9, 0, 0, 0, 2, 0, 8, 0}},
        {FX_TWOPTS, [](u8 *p) { coor c[2] = {mkcoor(1, 2), mkcoor(3, 4)}; memcpy(p, c, 8); },
         {1, 0, 2, 0, 3, 0, 4, 0}},
        {40, [](u8 *) {}, {}},  // an unknown kind moves nothing
    };
    for (const itemcase &c : cases) {
        // Zeroed, so that rows whose fill does nothing start from known contents, and aligned for
        // the doubles and pointers that some kinds hold.
        alignas(8) u8 mem[64] = {};
        c.fill(mem);
        fixfield f{0, 1, c.code};
        // A descriptor of one item: a count of 1, its code, and the zero that ends the string. The
        // field table says the same with offset 0, and the tag 0 that out takes by default writes
        // no record head.
        u8 pairs[3] = {1, c.code, 0};
        frmt d{"one", pairs, &f, 1, 64};
        EXPECT_EQ(out(mem, &d), c.stored) << int(c.code);
        // Read back and stored again: the same bytes.
        alignas(8) u8 back[64] = {};
        ASSERT_TRUE(in(back, &d, c.stored)) << int(c.code);
        EXPECT_EQ(out(back, &d), c.stored) << int(c.code);
        // Reading allocates the name, so the test frees it. The record is copied out of the byte
        // array instead of being reached through a cast pointer.
        if (c.code == FX_FONT) {
            fontrec fr;
            memcpy(&fr, back, sizeof fr);
            vxfree(fr.name);
        }
        if (c.code == FX_STR) {
            lstr s;
            memcpy(&s, back, sizeof s);
            // Of the two string rows, the missing one comes back as null and has nothing to free.
            if (s) vxfree(s);
        }
    }
}

TEST(Serial, EmptyRecordIsSixBytesAndEmptyStringsReadAsMissing) {
    // The head alone: the word 0x800F, low byte first, is tag 15 with the top bit set, and four
    // zero bytes follow. With a count of 0 there is no body, so neither a record nor a descriptor
    // is given.
    EXPECT_EQ(out(nullptr, nullptr, 15, 0, 0), (Bytes{0x0F, 0x80, 0, 0, 0, 0}));
    static const uchar empty[] = {0};
    alignas(8) u8 mem[16] = {};
    const uchar *s = empty;
    memcpy(mem, &s, sizeof s);
    fixfield f{0, 1, FX_STR};
    u8 pairs[3] = {1, FX_STR, 0};
    frmt d{"str", pairs, &f, 1, 16};
    EXPECT_EQ(out(mem, &d), Bytes{0});
    alignas(8) u8 back[16];
    // Filled with a pattern that is not null, so the null found below must have been written by
    // fixin and was not there before.
    memset(back, 0xEE, sizeof back);
    ASSERT_TRUE(in(back, &d, Bytes{0}));
    lstr got;
    memcpy(&got, back, sizeof got);
    EXPECT_EQ(got, nullptr);
}

TEST(Serial, DescriptorsAreThePairStrings) {
    struct row {
        const frmt *d;
        Bytes pairs;
    };
    // Pairs are a count, then an item code: {2, 7, 1, 8, 2, 3} means two items of code 7, one of
    // code 8 and two of code 3. These strings fix the file layout, so a changed pair changes what
    // is stored.
    const row rows[] = {
        {&f_border, {2, 7, 1, 8, 2, 3}},
        {&f_textblk, {1, 9, 1, 15, 1, 3, 2, 2}},
        {&f_chart, {16, 2, 1, 4, 4, 2, 1, 15, 2, 3}},
        {&f_chpoly, {1, 17, 1, 7, 1, 8, 3, 3, 2, 1, 1, 19}},
        {&f_chgraf, {1, 17, 1, 3, 2, 1, 1, 20}},
        {&f_graf, {2, 11, 3, 9, 1, 7, 1, 8, 7, 15, 10, 3, 2, 2}},
        {&f_axis, {3, 5, 1, 11, 3, 8, 5, 3, 7, 2}},
        {&f_com3, {1, 23, 2, 1, 3, 7, 2, 8, 7, 3}},
        {&f_seri, {1, 7, 1, 24, 2, 8, 3, 15, 5, 3, 3, 2}},
        {&f_ctrl, {2, 22, 1, 27, 1, 9, 1, 7, 2, 10, 1, 6, 1, 3, 6, 2}},
        {&f_field, {1, 18, 1, 3, 2, 1, 4, 4, 17, 3, 2, 2, 1, 28}},
        {&f_tagwinfo, {2, 5, 2, 11, 1, 9, 1, 7, 4, 8, 1, 10, 4, 4, 1, 30, 1, 22, 89, 3, 2, 16}},
        {&f_oldwinfo, {1, 5, 2, 11, 1, 9, 1, 7, 4, 8, 1, 10, 4, 4, 83, 3, 2, 16}},
    };
    for (const row &r : rows) {
        Bytes got;
        // A count of zero ends the string, so no pair can have one. The rows above leave out that
        // terminator.
        for (const u8 *p = r.d->pairs; *p; p += 2) got.insert(got.end(), {p[0], p[1]});
        EXPECT_EQ(got, r.pairs) << r.d->name;
    }
    // Every table has the pairs of its string, and each pair's items fit
    // inside the record.
    for (const frmt *d : all_frmts) {
        // Declared outside the loop so it can be compared with nfields afterwards. The assertion
        // in the loop catches a string longer than the field table, the comparison at the end one
        // that is shorter.
        u16 k = 0;
        for (const u8 *p = d->pairs; *p; p += 2, k++) {
            ASSERT_LT(k, d->nfields) << d->name;
            EXPECT_EQ(d->fields[k].count, p[0]) << d->name;
            EXPECT_EQ(d->fields[k].code, p[1]) << d->name;
            u8 code = p[1];
            // For these codes no size is checked; their count and code still are.
            if (code != FX_SKIP && code != FX_CHART && code != FX_CTRL && code != FX_PAGE && code != FX_OLDPAGE &&
                code != FX_FONT) {
                EXPECT_LE(d->fields[k].offset + fixmemsize(code) * p[0], d->size) << d->name << " pair " << k;
            }
        }
        EXPECT_EQ(k, d->nfields) << d->name;
    }
}

TEST(Serial, RecordZeroWordsAreTheSheetMembersInOrder) {
    // The pair (89, 3) walks the table's members one after another.
    u32 base = u32(offsetof(wsrec, view));
    for (int i = 0; i < 89; i++) EXPECT_EQ(winfo_words[i], base + 2u * u32(i)) << i;
    wsrec ws{};
    ws.gridwidth = 5;
    ws.lastrow = -1;
    ws.scramble = 0x101;
    EXPECT_EQ(*winfoword(&ws, 85), 5);
    // Words are read unsigned, hence 0xFFFF for a lastrow of -1 above. The three members checked
    // here tie the indexes 83, 85 and 86 to their names.
    EXPECT_EQ(*winfoword(&ws, 86), 0xFFFF);
    EXPECT_EQ(*winfoword(&ws, 83), 0x101);
}

class ObjectFormTest : public FilesTest {
protected:
    // The stored body of one object record (after its 6-byte head).
    Bytes body(chart *o) {
        // The kind picks the descriptor. Writing can change the object: a chart's graf is marked
        // as written, so a second call on the same chart may give a shorter body.
        Bytes b = out(o, chf_frmt[o->chkind], TAG_OBJECT, 1);
        EXPECT_GE(b.size(), 6u);
        return Bytes(b.begin() + 6, b.end());
    }
};

// A kind-9 picture read from its stored body.
static picture kind9(const Bytes &body) {
    // The callback captures nothing, so the bytes and the read position reach it through statics.
    // Both are set anew on every call.
    static const Bytes *src;
    static size_t at;
    src = &body;
    at = 0;
    picture p{u32(body.size()), nullptr, PICT_PIXELS};
    EXPECT_TRUE(WNReadPicture(&p, [](void *d, u32 n) -> u16 {
        // A read past the end fails whole, without copying a part, so a body shorter than its own
        // header says makes WNReadPicture fail.
        if (at + n > src->size()) return 0;
        memcpy(d, src->data() + at, n);
        at += n;
        return 1;
    }));
    return p;
}

TEST_F(ObjectFormTest, BodySizesByKind) {
    chart *line = newobj(CHK_LINE), *arc = newobj(CHK_ARC), *oval = newobj(CHK_OVAL), *rect = newobj(CHK_RECT);
    chart *grp = newobj(CHK_GROUP), *poly = newobj(CHK_POLYGON), *poly0 = newobj(CHK_POLYGON);
    chart *pict = newobj(CHK_PICTURE);
    poly->k.chpoly.npoints = 3;
    poly->k.chpoly.points = static_cast<coor *>(alloc(3 * sizeof(coor)));
    // Only the last point is given a value, and it is the one checked: a polygon without points
    // takes 60 bytes and each point 4, so the third starts at 60 + 2 * 4 = 68.
    poly->k.chpoly.points[2] = mkcoor(5, 6);
    // Three words, one colour of four bytes and a byte for each of four pixels: 6 + 4 + 4 = 14
    // bytes.
    Bytes px = {1, 0, 2, 0, 2, 0, 9, 9, 9, 0, 0, 0, 0, 0};  // 1 colour, 2 x 2 pixels
    pict->k.pict = kind9(px);
    EXPECT_EQ(body(line).size(), 58u);
    EXPECT_EQ(body(arc).size(), 62u);
    EXPECT_EQ(body(oval).size(), 54u);
    EXPECT_EQ(body(rect).size(), 66u);
    EXPECT_EQ(body(grp).size(), 36u);
    Bytes p3 = body(poly);
    ASSERT_EQ(p3.size(), 72u);
    EXPECT_EQ(Bytes(p3.begin() + 68, p3.end()), (Bytes{5, 0, 6, 0}));
    EXPECT_EQ(le16(p3, 58), 3);
    EXPECT_EQ(body(poly0).size(), 60u);
    EXPECT_EQ(body(pict).size(), 42u + px.size());
    // The header: name, id, fractions, anchor (c1 r1 c2 r2), kind, flags.
    Bytes h = body(line);
    // The id follows the 16 bytes of the name. The 36 bytes up to the end of the flags are the
    // whole body of a group and the start of the other kinds.
    EXPECT_EQ(h[16], 7);
    EXPECT_EQ(Bytes(h.begin() + 20, h.begin() + 32), (Bytes{1, 2, 3, 4, 3, 0, 1, 0, 4, 0, 2, 0}));
    EXPECT_EQ(le16(h, 32), CHK_LINE);
    EXPECT_EQ(le16(h, 34), 0x8000);
    for (chart *o : {line, arc, oval, rect, grp, poly, poly0, pict}) chlistfree(o);
}

TEST_F(ObjectFormTest, ChartWithItsGrafAndSharedOwners) {
    chart *c = newobj(CHK_CHART);
    c->k.chgraf.g = newgraf(3);
    // -1 marks the graf as not yet written, so the first body holds it in full: 40 bytes, 862 for
    // the graf and 73 for each of three series, 1121 together. The call of body further down
    // depends on the mark this one leaves.
    c->k.chgraf.g->filenr = -1;
    Bytes b = body(c);
    EXPECT_EQ(b.size(), 40u + 862u + 73u * 3u);
    EXPECT_EQ(s16(le16(b, 38)), -1);
    EXPECT_EQ(c->k.chgraf.g->filenr, 1);  // positive once written
    EXPECT_EQ(body(c).size(), 40u);       // a later owner: the number only
    chlistfree(c);

    // Three owners of one graf in a sheet: written once, shared when read.
    wsrec *ws = sheet("Charts");
    graf *g = newgraf(2);
    chart *a = newobj(CHK_CHART, "a"), *m = newobj(CHK_CHART, "m"), *z = newobj(CHK_CHART, "z");
    chart *grp = newobj(CHK_GROUP, "g");
    a->k.chgraf.g = m->k.chgraf.g = z->k.chgraf.g = g;
    // owners counts the charts beyond the first, so three charts give 2. The middle one sits
    // inside a group, so sharing has to work across nesting levels and not just along the top
    // list.
    g->owners = 2;
    grp->k.members = m;
    a->next = grp;
    grp->next = z;
    ws->objs = a;
    auto [f1, f2] = roundtrip(ws);
    ASSERT_FALSE(f1.empty());
    EXPECT_EQ(f1, f2);
    wsrec *back = www;
    ASSERT_TRUE(back && back->objs && back->objs->next && back->objs->next->k.members && back->objs->next->next);
    graf *shared = back->objs->k.chgraf.g;
    EXPECT_EQ(back->objs->next->k.members->k.chgraf.g, shared);
    EXPECT_EQ(back->objs->next->next->k.chgraf.g, shared);
    EXPECT_EQ(shared->owners, 2);
    EXPECT_EQ(shared->nseries, 2);
    EXPECT_EQ(shared->series[1].kind, 2);
    EXPECT_EQ(shared->axes[AX_VALUE].maximum, 10.5);
}

TEST_F(ObjectFormTest, LevelLegendWritesDivisionsPlusOneSeries) {
    chart *c = newobj(CHK_CHART);
    graf *g = newgraf(1);
    g->legend.keykind = LEGEND_LEVELS1;
    // Four divisions need five levels, so five series of 73 bytes are stored though the graf has
    // one: 40 + 862 + 365 = 1267 bytes.
    g->axes[AX_VALUE].majordiv = 4;
    g->filenr = -1;
    c->k.chgraf.g = g;
    Bytes b = body(c);
    EXPECT_EQ(b.size(), 40u + 862u + 73u * 5u);
    EXPECT_EQ(g->nseries, 1);     // its own count back
    EXPECT_GE(g->seriescap, 5);   // the table grew first
    EXPECT_EQ(le16(b, 40 + 262), 5);  // the stored count agrees
    chlistfree(c);
}

TEST_F(ObjectFormTest, EveryKindAndNestedGroupsRoundTrip) {
    wsrec *ws = sheet("Shapes");
    chart *line = newobj(CHK_LINE, "line"), *arc = newobj(CHK_ARC, "arc"), *oval = newobj(CHK_OVAL, "oval");
    chart *rect = newobj(CHK_RECT, "rect"), *poly = newobj(CHK_POLYGON, "poly"), *pict = newobj(CHK_PICTURE, "pict");
    chart *outer = newobj(CHK_GROUP, "outer"), *inner = newobj(CHK_GROUP, "inner");
    line->k.chline.line = pen{0x01000000, 0, 15};
    line->k.chline.arrowsize = 3;
    arc->k.charc.centre = mkcoor(100, -100);
    arc->k.charc.extent = 90;
    rect->k.chrect.frame = pen{0x01000000, 0, 20};
    poly->k.chpoly.npoints = 2;
    poly->k.chpoly.points = static_cast<coor *>(alloc(2 * sizeof(coor)));
    poly->k.chpoly.points[0] = mkcoor(1, 2);
    poly->k.chpoly.points[1] = mkcoor(3, 4);
    // Five bytes of a kind other than PICT_PIXELS, expected back unchanged. The picture after it
    // goes through the pixel reader instead.
    pict->k.pict.kind = 3;
    pict->k.pict.size = 5;
    pict->k.pict.data = alloc(5);
    memcpy(pict->k.pict.data, "PICT!", 5);
    chart *pict9 = newobj(CHK_PICTURE, "pict9");
    // Two colours, width 3, height 1, then two colours of four bytes and three pixels of one byte:
    // 6 + 8 + 3 = 17, the size checked after reading.
    pict9->k.pict = kind9({2, 0, 3, 0, 1, 0, 10, 20, 30, 0, 40, 50, 60, 0, 1, 0, 1});
    pict->next = pict9;
    // outer { inner { line, arc } }, oval, rect, poly, pict
    inner->k.members = line;
    line->next = arc;
    outer->k.members = inner;
    outer->next = oval;
    oval->next = rect;
    rect->next = poly;
    poly->next = pict;
    ws->objs = outer;
    auto [a, b] = roundtrip(ws);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // The records: group, group, two objects, group end, group end, ...
    std::vector<u16> types;
    size_t at = recordat(a, 14);
    for (int i = 0; i < 6 && at + 6 <= a.size(); i++) {
        // The mask drops the top two bits of the tag word, so 0x800F reads as 15.
        u16 t = le16(a, at) & 0x3FFF;
        types.push_back(t);
        u16 kind = t == 14 ? le16(a, at + 6 + 32) : 0;
        // The body length is worked out from the kind, found 32 bytes into the body. From the
        // first group the records start at 0, 42, 84, 148, 216 and 222. The walk stops after six,
        // as 62 is right for the arc but not for the oval that comes next.
        size_t len = t == 15 ? 0 : kind == CHK_GROUP ? 36 : kind == CHK_LINE ? 58 : 62;
        at += 6 + len;
    }
    EXPECT_EQ(types, (std::vector<u16>{14, 14, 14, 14, 15, 15}));
    wsrec *back = www;
    chart *o = back->objs;
    ASSERT_TRUE(o && o->chkind == CHK_GROUP && o->k.members && o->k.members->chkind == CHK_GROUP);
    chart *l = o->k.members->k.members;
    ASSERT_TRUE(l && l->chkind == CHK_LINE && l->next && l->next->chkind == CHK_ARC);
    EXPECT_EQ(l->k.chline.line.width, 15);
    EXPECT_EQ(S(l->name), "line");
    EXPECT_EQ(coor_v(l->next->k.charc.centre), -100);
    // Past outer, oval and rect to the polygon; the two pictures follow it.
    chart *p = o->next->next->next;
    ASSERT_TRUE(p && p->chkind == CHK_POLYGON);
    EXPECT_EQ(p->k.chpoly.points[1], mkcoor(3, 4));
    ASSERT_TRUE(p->next && p->next->chkind == CHK_PICTURE);
    EXPECT_EQ(memcmp(p->next->k.pict.data, "PICT!", 5), 0);
    chart *q = p->next->next;
    ASSERT_TRUE(q && q->chkind == CHK_PICTURE && q->k.pict.kind == PICT_PIXELS && q->k.pict.size == 17);
    const pictdata *d = static_cast<const pictdata *>(q->k.pict.data);
    ASSERT_TRUE(d && d->ncolors == 2 && d->width == 3 && d->height == 1);
    EXPECT_EQ(Bytes(d->colortab, d->colortab + 8), (Bytes{10, 20, 30, 0, 40, 50, 60, 0}));
    EXPECT_EQ(Bytes(d->pixels, d->pixels + 3), (Bytes{1, 0, 1}));
}

// A line picker read from a file gets its widths in pixels at the screen's
// resolution, as a width added by a command does.
TEST_F(ObjectFormTest, LinePickerWidthsAreScreenPixels) {
    wsrec *ws = sheet("Lines");
    chart *o = newobj(CHK_CONTROL, "lines");
    ctrl *lp = CTAddLinePicker();
    ASSERT_NE(lp, nullptr);
    const s16 twips[] = {15, 150, 300, 720};
    for (s16 t : twips) ASSERT_TRUE(addlineitem(lp, t));
    o->k.control = lp;
    ws->objs = o;
    roundtrip(ws);
    chart *back = www->objs;
    ASSERT_TRUE(back && back->chkind == CHK_CONTROL && back->k.control);
    const ctrl *c = back->k.control;
    ASSERT_EQ(c->ctkind, CT_LINEPICKER);
    ASSERT_EQ(c->k.linepick.count, 4);
    for (u16 i = 0; i < 4; i++) {
        EXPECT_EQ(c->k.linepick.lines[i].twips, u16(twips[i]));
        // A twip is 1/1440 inch, so at 96 dots per inch the four widths would be 1, 10, 20 and 48
        // pixels. The expected value is computed from the running screen, since its resolution may
        // differ.
        EXPECT_EQ(c->k.linepick.lines[i].pixels, t2s(twips[i], scrdpix())) << twips[i];
    }
}

TEST_F(ObjectFormTest, GroupsNestedEightDeepRead) {
    wsrec *ws = sheet("Deep");
    chart *top = newobj(CHK_GROUP, "0"), *g = top;
    // g moves one level inwards each time, so it ends at the eighth group, which takes the leaf.
    // The names 0 to 7 let the loop below tell a lost or swapped level from a correct one.
    for (int i = 1; i < 8; i++) {
        chart *inner = newobj(CHK_GROUP, std::to_string(i).c_str());
        g->k.members = inner;
        g = inner;
    }
    g->k.members = newobj(CHK_OVAL, "leaf");
    ws->objs = top;
    auto [a, b] = roundtrip(ws);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    chart *o = www->objs;
    for (int i = 0; i < 8; i++) {
        ASSERT_TRUE(o && o->chkind == CHK_GROUP) << i;
        EXPECT_EQ(S(o->name), std::to_string(i));
        o = o->k.members;
    }
    // Eight steps inwards have passed every group, so o is now the leaf.
    ASSERT_TRUE(o);
    EXPECT_EQ(o->chkind, CHK_OVAL);
}
