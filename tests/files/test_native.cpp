// The native worksheet file: the bytes of a new sheet, round trips of the
// sheet's tables and cells, scrambling, buffers and the reader's record
// rules.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>

#include "engine/entry.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/recalc.h"
#include "engine/tables.h"
#include "../../fuzz/native_seeds.h"
#include "files_fixture.h"
#include "lib/files.h"
#include "engine/valstack.h"
#include "script/script.h"
#include "support/scwin_util.h"

namespace {

// Enters a typed text (a formula when it starts with "=").
void put(wsrec *ws, s16 r, s16 c, const char *typed) {
    www = ws;
    rrr = r;
    ccc = c;
    if (typed[0] == '=') {
        ASSERT_TRUE(ssenter(packrc(r, r), packrc(c, c), ws, nullptr, nullptr, typed)) << typed << " " << cerror;
        return;
    }
    L t(typed);
    valrec v{};
    char *end = nullptr;
    double d = strtod(typed, &end);
    if (*typed && end && *end == 0) {
        v.type = VT_NUMBER;
        v.v.num = d;
    } else {
        v.type = VT_STRING;
    }
    ASSERT_TRUE(ssenter(packrc(r, r), packrc(c, c), ws, &v, t, nullptr)) << typed;
}

}  // namespace

class NativeTest : public FilesTest {};

TEST_F(NativeTest, NewSheetIsStoredRecordByRecord) {
    wsrec *ws = sheet("New");
    u32 n = ws->font.name[0], s = ws->savename[0];
    ASSERT_TRUE(save(ws, path("new.vxs"))) << cerror;
    Bytes b = readbytes(path("new.vxs"));
    ASSERT_GT(b.size(), 13u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 12), "VRLXVXSS0110");
    EXPECT_EQ(b[12], 0);
    // Record 0: the stated length, then a body of 422 + n + s bytes.
    EXPECT_EQ(le16(b, 13), 0x8000);
    EXPECT_EQ(le32(b, 15), 364 + n);
    size_t after0 = 19 + 422 + n + s;
    // The 89 words start at 210 + n + s: zoom (word 15) 100, hide flags
    // (word 12) 0x0904, grid width (word 85) 5, last row (word 86) -1.
    size_t words = 19 + 210 + n + s;
    EXPECT_EQ(le16(b, words + 2 * 12), 0x0904);
    EXPECT_EQ(le16(b, words + 2 * 15), 100);
    EXPECT_EQ(le16(b, words + 2 * 85), 5);
    EXPECT_EQ(le16(b, words + 2 * 86), 0xFFFF);
    // Then, by their heads: column and row runs, empty breaks and sort
    // keys, the default style, the two automatic break tables, the end.
    std::vector<rec> r = heads(b, after0);
    std::vector<u16> types;
    for (const rec &x : r) types.push_back(x.type);
    EXPECT_EQ(types, (std::vector<u16>{1, 2, 3, 4, 9, 18, 19, 4095}));
    Bytes runs(b.begin() + long(after0), b.begin() + long(after0) + 28);
    EXPECT_EQ(runs, (Bytes{0x01, 0x80, 8, 0, 0, 0, 0xFF, 0xFF, 0x0C, 0x03, 0xFF, 0x7F, 0xC8, 0x05,
                           0x02, 0x80, 8, 0, 0, 0, 0xFF, 0xFF, 0x2C, 0x01, 0xFF, 0x7F, 0x2C, 0x01}));
    EXPECT_EQ(r[2].len, 0u);
    EXPECT_EQ(r[2].head, 6u);
    EXPECT_EQ(r[4].len, 26u + ws->styles[0].fontname[0]);
    EXPECT_EQ(le16(b, r[4].at), 0x4009);
    EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0xFF, 0x0F, 0x00, 0x00}));
    EXPECT_EQ(r.back().at + 4, b.size());
}

TEST_F(NativeTest, EveryTableRoundTripsByteForByte) {
    wsrec *ws = sheet("Tables");
    put(ws, 0, 0, "12.5");
    put(ws, 0, 1, "short");
    put(ws, 0, 2, "a text longer than seven characters");
    put(ws, 1, 0, "=A1*2");
    put(ws, 1, 1, "=1/0");
    put(ws, 2, 3, "=SUM(A1:A2)");
    put(ws, 40, 2, "far down");
    L nm("Rate"), ref("$A$1");
    www = ws;
    ASSERT_TRUE(ssaddname(nm, ref));
    put(ws, 3, 0, "=Rate+1");
    // A style of its own with a custom format, and a free style slot.
    stylerec st = ws->styles[0];
    st.fmttext = nullptr;
    st.points = 14;
    st.fstyle = 3;
    u16 si = 0;
    ASSERT_TRUE(ssstylealloc(ws, &st, &si));
    getcell(ws, 0, 0);
    apitem->style = si;
    ws->styles[0].uses--;
    stylerec st2 = st;
    st2.points = 20;
    u16 si2 = 0;
    ASSERT_TRUE(ssstylealloc(ws, &st2, &si2));
    ssstylefree(ws, si2);  // leaves a free slot
    // Custom formats, page breaks, sort keys, an external sheet name.
    ws->custfmts = static_cast<lstr *>(erralloc(2 * sizeof(lstr)));
    ws->custfmts[0] = stralloc(L("0.00%"));
    ws->custfmts[1] = stralloc(L("#,##0"));
    ws->ncustfmts = 2;
    ws->brks = static_cast<szrun *>(erralloc(2 * sizeof(szrun)));
    ws->brks[0] = szrun{10, 0};
    ws->brks[1] = szrun{65534, 65534};
    ws->nbrks = 2;
    ws->sortkeys = static_cast<szrun *>(erralloc(sizeof(szrun)));
    ws->sortkeys[0] = szrun{2, 1};
    ws->nsortkeys = 1;
    ws->extws = static_cast<extwsent *>(erralloc(2 * sizeof(extwsent)));
    ws->extws[0].name = stralloc(L("First"));
    ws->extws[1].name = stralloc(L("Other"));
    ws->nextws = 2;
    ws->rowbrks = static_cast<szrun *>(erralloc(sizeof(szrun)));
    ws->rowbrks[0] = szrun{50, 0};
    ws->nrowbrks = 1;
    // Imported functions: a file slot and one function (added to what the
    // parser may have made).
    u16 nf = ws->nimpfiles, nu = ws->nimpfuncs;
    ASSERT_TRUE(lbrealloc(&ws->impfiles, nf * u32(sizeof(modrec)), (nf + 1) * u32(sizeof(modrec))));
    ws->impfiles[nf].name = stralloc(L("lib.vxsc"));
    ws->nimpfiles = u16(nf + 1);
    ASSERT_TRUE(lbrealloc(&ws->impfuncs, nu * u32(sizeof(impfunc)), (nu + 2) * u32(sizeof(impfunc))));
    const u8 entry[] = {u8(nf), 4, 1, 0, 'F', 'N'};
    ws->impfuncs[nu + 1].entry = static_cast<u8 *>(erralloc(sizeof entry));
    memcpy(ws->impfuncs[nu + 1].entry, entry, sizeof entry);
    ws->impfuncs[nu + 1].value = -1;
    ws->impfuncs[nu].value = -1;
    ws->nimpfuncs = u16(nu + 2);
    // Order blocks from a recalculation.
    ws->ordstale = 1;
    ASSERT_TRUE(ssbuildorder(ws));
    ASSERT_GT(ws->nords, 0);
    ws->scramble = 0;
    expectok(ws);
    const u16 names = ws->nnames;
    auto [a, b] = roundtrip(ws);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    wsrec *back = www;
    ASSERT_TRUE(back);
    getcell(back, 0, 2);
    EXPECT_EQ(S(celltext(&aitem)), "a text longer than seven characters");
    getcell(back, 1, 0);
    EXPECT_TRUE(aitem.flags & CF_FORMULA);
    EXPECT_EQ(back->nnames, names);
    EXPECT_EQ(S(back->custfmts[1]), "#,##0");
    EXPECT_EQ(S(back->extws[1].name), "Other");
    EXPECT_EQ(back->styles[si].points, 14);
    EXPECT_EQ(back->styles[si2].uses, 0);
}

TEST_F(NativeTest, LongRowUsesTheLongHead) {
    wsrec *ws = sheet("Long");
    std::string t(250, 'x');
    for (s16 c = 0; c < 300; c++) put(ws, 5, c, t.c_str());
    auto [a, b] = roundtrip(ws);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    bool found = false;
    for (size_t i = 13; i + 8 < a.size(); i++)
        if (le16(a, i) == 0xC00C && le32(a, i + 2) == 300u * 259u && le16(a, i + 6) == 5) found = true;
    EXPECT_TRUE(found);
    getcell(www, 5, 299);
    EXPECT_EQ(S(celltext(&aitem)), t);
}

TEST_F(NativeTest, ScrambledAndPlainDifferFromByte13AndReadAlike) {
    wsrec *ws = sheet("Plain");
    put(ws, 0, 0, "1");
    put(ws, 2, 1, "words here");
    ASSERT_TRUE(save(ws, path("plain.vxs")));
    ws->scramble = 1;
    ASSERT_TRUE(save(ws, path("scr.vxs")));
    Bytes p = readbytes(path("plain.vxs")), s = readbytes(path("scr.vxs"));
    ASSERT_EQ(p.size(), s.size());
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 12), Bytes(s.begin(), s.begin() + 12));
    EXPECT_EQ(p[12], 0);
    EXPECT_EQ(s[12], 1);
    // Byte p after the flag is stored XOR (T[p % 8] + p); the scramble
    // flag itself is word 83 of record 0.
    size_t w83 = winfowords(p) + 2 * 83;
    for (size_t i = 13; i < p.size(); i++) {
        size_t q = i - 13;
        if (i == w83) continue;
        ASSERT_EQ(u8(s[i] ^ p[i]), u8(encryptnums[q % 8] + q)) << i;
    }
    free_ws(ws, 1);
    // Both read back to the same sheet: saved plain again, the same bytes
    // (the scramble flag is word 83 of record 0, so it is cleared first).
    wsrec *a = open(path("scr.vxs"));
    ASSERT_TRUE(a) << cerror;
    a->changes--;
    a->scramble = 0;
    ASSERT_TRUE(save(a, path("again.vxs")));
    EXPECT_EQ(readbytes(path("again.vxs")), p);
}

TEST_F(NativeTest, FallbackBuffersGiveTheSameBytes) {
    wsrec *ws = sheet("Big");
    for (s16 r = 0; r < 400; r++) {
        put(ws, r, 0, "3.25");
        put(ws, r, 1, "some text in a cell");
    }
    ws->scramble = 7;
    ASSERT_TRUE(save(ws, path("big.vxs")));
    files_fallback = FB_SAVE;
    ASSERT_TRUE(save(ws, path("small.vxs")));
    files_fallback = 0;
    Bytes big = readbytes(path("big.vxs"));
    EXPECT_EQ(big, readbytes(path("small.vxs")));
    free_ws(ws, 1);
    files_fallback = FB_READ;
    wsrec *back = open(path("small.vxs"));
    files_fallback = 0;
    ASSERT_TRUE(back) << cerror;
    back->changes--;
    ASSERT_TRUE(save(back, path("again.vxs")));
    EXPECT_EQ(readbytes(path("again.vxs")), big);
}

TEST_F(NativeTest, ScriptIsKeptByteForByte) {
    wsrec *ws = sheet("Scripted");
    ws->script = scload(nullptr, SCF_USE | SCF_NODUP, "define v\rv = 1\ron IDLE\r v = 2\rend IDLE", nullptr, nullptr);
    ASSERT_TRUE(ws->script);
    Bytes body;
    scwrite(ws->script, scwriter([&](const void *p, u32 n) -> u16 {
                body.insert(body.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
                return 1;
            }));
    ASSERT_EQ(body.size(), scsize(ws->script));
    auto [a, b] = roundtrip(ws);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    ASSERT_TRUE(www->script);
    std::string hay(a.begin(), a.end()), needle(body.begin(), body.end());
    size_t at = hay.find(needle);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(le16(a, at - 6), 0x800D);
    EXPECT_EQ(le32(a, at - 4), u32(body.size()));
    // Read back from the file, the script waits until its file is allowed.
    EXPECT_FALSE(www->script->flags & SCF_READY);
    EXPECT_EQ(std::string(www->script->source), "define v\rv = 1\ron IDLE\r v = 2\rend IDLE");
}

// ---- Reading rules ----------------------------------------------------------------

class ReadRulesTest : public FilesTest {
protected:
    Bytes base;
    size_t endat = 0;
    void SetUp() override {
        FilesTest::SetUp();
        wsrec *ws = sheet("Base");
        put(ws, 0, 0, "1");
        ASSERT_TRUE(save(ws, path("base.vxs")));
        free_ws(ws, 1);
        base = readbytes(path("base.vxs"));
        endat = base.size() - 4;
    }
    // The base file with bytes put before the end record.
    bool opens(const Bytes &insert, size_t at = 0) {
        Bytes b = base;
        b.insert(b.begin() + long(at ? at : recordat(base, 18)), insert.begin(), insert.end());
        writebytes(path("t.vxs"), b);
        wsrec *ws = open(path("t.vxs"));
        return ws != nullptr;
    }
};

TEST_F(ReadRulesTest, RecordOrder) {
    Bytes grp = {0x0E, 0x80, 0x22, 0, 0, 0};  // a group object header
    Bytes hdr(36, 0);
    hdr[32] = 11;  // kind: group
    Bytes g = grp;
    g.insert(g.end(), hdr.begin(), hdr.end());
    Bytes end15 = {0x0F, 0x80, 0, 0, 0, 0};
    // 14, 15, 14 reads: an object after a group's end.
    Bytes seq = g;
    seq.insert(seq.end(), end15.begin(), end15.end());
    seq.insert(seq.end(), g.begin(), g.end());
    seq.insert(seq.end(), end15.begin(), end15.end());
    EXPECT_TRUE(opens(seq)) << cerror;
    if (www) free_ws(www, 1);
    // A group end without a group is refused.
    EXPECT_FALSE(opens(end15));
    EXPECT_EQ(cerror, 1276);
    // A type-42 record of length 10 is skipped.
    Bytes r42 = {42, 0, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(opens(r42)) << cerror;
    if (www) free_ws(www, 1);
    // A style (9) after the objects (14) goes back: error 1275; so does a
    // formula (8) after a style (9).
    Bytes st = {0x09, 0x40, 26, 0, 0, 0};
    st.resize(st.size() + 26, 0);
    EXPECT_FALSE(opens(st));
    EXPECT_EQ(cerror, 1275);
    Bytes f8 = {0x08, 0x40, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF};
    EXPECT_FALSE(opens(f8, recordat(base, 12)));
    EXPECT_EQ(cerror, 1275);
    EXPECT_EQ(firstws, nullptr);
}

TEST_F(ReadRulesTest, CellKindZeroWithFlagsReadsWithZeros) {
    // A row record of one cell: flags 0x08 and kind 0.
    Bytes row = {0x0C, 0x40, 1, 0, 3, 0, 2, 0, 2, 0, 0x08};
    // The last row word (86) must admit row 3: the base file has row 0 only.
    Bytes b = base;
    b[winfowords(b) + 2 * 86] = 3;
    b.insert(b.begin() + long(recordat(b, 13)), row.begin(), row.end());
    writebytes(path("z.vxs"), b);
    wsrec *ws = open(path("z.vxs"));
    ASSERT_TRUE(ws) << cerror;
    getcell(ws, 3, 2);
    ASSERT_TRUE(apitem);
    EXPECT_EQ(apitem->flags, 0x08);
    EXPECT_EQ(apitem->marks, 0);
    EXPECT_EQ(apitem->fmt, 0);
    EXPECT_EQ(apitem->style, 0);
    EXPECT_EQ(apitem->formula, 0);
}

TEST_F(ReadRulesTest, MissingEndRecordFails) {
    Bytes b(base.begin(), base.end() - 4);
    writebytes(path("cut.vxs"), b);
    EXPECT_EQ(open(path("cut.vxs")), nullptr);
    EXPECT_EQ(cerror, 1276);
    EXPECT_EQ(firstws, nullptr);
}

// The code of 1+1+...+1 with the given number of additions.
static Bytes sumcode(size_t adds) {
    www = firstws;
    rrr = ccc = 0;
    const u16 n1 = ssparser("1");
    Bytes code(tokbuf, tokbuf + n1 - 1);
    const u16 n2 = ssparser("1+1");
    const Bytes plus1(tokbuf + code.size(), tokbuf + n2 - 1);
    for (size_t i = 0; i < adds; i++) code.insert(code.end(), plus1.begin(), plus1.end());
    code.push_back(255);
    return code;
}

// A formula of the longest code a record holds comes back whole; a file
// that says its formula is longer is refused, never read cut; a save that
// meets a formula too long for its record refuses and names the cell.
TEST_F(NativeTest, LongFormulaIsSavedWholeOrRefused) {
    wsrec *ws = sheet("Long");
    Bytes one = sumcode(1), code = sumcode(0);
    const size_t chunk = one.size() - code.size();
    const size_t adds = (FORM_MAXLEN - code.size()) / chunk;
    code = sumcode(adds);
    ASSERT_LE(code.size(), size_t(FORM_MAXLEN));
    ASSERT_GT(code.size() + chunk, size_t(FORM_MAXLEN));
    cellrec p = proto();
    ASSERT_TRUE(enter_item(ws, 0, 0, code.data(), &p, EK_FORMULA, u32(code.size())));
    auto [a, b] = roundtrip(ws);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(a, b);
    getcell(www, 0, 0);
    ASSERT_TRUE(aitem.flags & CF_FORMULA);
    const formrec *f = www->forms[aitem.formula];
    EXPECT_EQ(Bytes(f->code(), f->code() + f->len), code);
    ssrecalc(www, nullptr);
    getcell(www, 0, 0);
    EXPECT_EQ(aitem.v.num, double(adds + 1));

    // The same file with its formula record given a long head and a longer
    // (well-formed) code: the open fails instead of keeping 16 bits of it.
    // (The long head with the code that fits reads as before.)
    const size_t at = recordat(a, 8);
    ASSERT_EQ(le16(a, at) & 0x3FFF, 8);
    const u32 oldlen = le16(a, at + 2);
    auto withcode = [&](const Bytes &c) {
        Bytes body = {1, 0, 0, 0, a[at + 6 + 4]};
        body.insert(body.end(), c.begin(), c.end());
        const u32 n = u32(body.size());
        Bytes out(a.begin(), a.begin() + long(at));
        Bytes head = {0x08, 0xC0, u8(n), u8(n >> 8), u8(n >> 16), u8(n >> 24), a[at + 4], a[at + 5]};
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), body.begin(), body.end());
        out.insert(out.end(), a.begin() + long(at + 6 + oldlen), a.end());
        return out;
    };
    wsrec *kept = www;
    writebytes(path("samelong.vxs"), withcode(code));
    wsrec *same = open(path("samelong.vxs"));
    ASSERT_TRUE(same) << cerror;
    free_ws(same, 1);
    www = kept;
    writebytes(path("longer.vxs"), withcode(sumcode(adds + 3000 / chunk)));
    EXPECT_EQ(open(path("longer.vxs")), nullptr);
    EXPECT_EQ(cerror, 1276);
    EXPECT_EQ(www, kept);

    // A formula record that a 16-bit length cannot hold stops the save with
    // the cell named, and the file stays as it was.
    formrec *big = static_cast<formrec *>(erralloc(u32(sizeof(formrec)) + 65531u));
    ASSERT_TRUE(big);
    *big = *f;
    memcpy(big->code(), f->code(), f->len);
    memset(big->code() + f->len, 255, 65531u - f->len);
    big->len = 65531;
    getcell(www, 0, 0);
    vxfree(www->forms[aitem.formula]);
    www->forms[aitem.formula] = big;
    ssformindexfree(www);
    www->modified = 1;
    EXPECT_FALSE(save(www, path("a.vxs")));
    EXPECT_EQ(cerror, 1171);
    EXPECT_EQ(S(scerrstr), "The formula in A1 is longer than 65535 bytes: the sheet was not saved");
    EXPECT_EQ(readbytes(path("a.vxs")), a);
    blank_rc(www, 0, 0);
}

// ---- Saving failures ---------------------------------------------------------------

TEST_F(NativeTest, SizeLimitMidRowsLeavesTheOldFile) {
    wsrec *ws = sheet("Limit");
    put(ws, 0, 0, "old");
    ASSERT_TRUE(save(ws, path("lim.vxs")));
    Bytes old = readbytes(path("lim.vxs"));
    std::string t(200, 'y');
    for (s16 r = 0; r < 2000; r++) put(ws, r, 1, t.c_str());
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &rl);
        reset_errors();
        www = ws;
        ws->modified = 1;
        s16 r = sswrvorlex();
        _exit(r == 0 && errcount == 1 && ws->modified == 1 ? 0 : 10 + r);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(readbytes(path("lim.vxs")), old);
}

// The hidden files of the directory whose names start ".vxsave-".
static std::vector<std::string> leftovers(const std::string &dir) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (strncmp(e->d_name, ".vxsave-", 8) == 0) out.push_back(e->d_name);
    if (d) closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// A save killed midway leaves its new file under the saved file's name;
// the next save of that file removes such leftovers whose lock is free and
// keeps every other file: one another program holds, another file's, a
// name mkostemp does not make, a directory, a link.
TEST_F(NativeTest, SavesRemoveTheLeftoversOfKilledSavesOfTheirFile) {
    wsrec *ws = sheet("Left");
    num(ws, 0, 0, 1);
    ASSERT_TRUE(save(ws, path("a.vxs")));
    free_ws(ws, 1);
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        fcb f{};
        f.descriptor = -1;
        L n(path("a.vxs").c_str());
        if (FLSetFCB(&f, n, 1, FLM_RW2) != FL_OK || FLOpen(&f) != FL_OK || f.mode != FLM_RW2) _exit(2);
        if (FLStartWriting(&f) != FL_OK) _exit(2);
        const u8 part[4] = {1, 2, 3, 4};
        FLWrite(&f, part, 4);
        raise(SIGKILL);
        _exit(3);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st));
    std::vector<std::string> killed = leftovers(dir);
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_EQ(killed[0].substr(0, 14), ".vxsave-a.vxs-");
    EXPECT_EQ(killed[0].size(), 20u);

    const Bytes junk = {'x'};
    writebytes(path(".vxsave-a.vxs-free01"), junk);
    writebytes(path(".vxsave-a.vxs-Held02"), junk);
    writebytes(path(".vxsave-b.vxs-Other3"), junk);
    writebytes(path(".vxsave-a.vxs-short"), junk);
    writebytes(path(".vxsave-a.vxs-x_y-z1"), junk);
    writebytes(path("target"), junk);
    mkdir(path(".vxsave-a.vxs-Dir123").c_str(), 0700);
    ASSERT_EQ(symlink(path("target").c_str(), path(".vxsave-a.vxs-Link12").c_str()), 0);
    // Another program holds one of them.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        close(done[1]);
        int fd = ::open(path(".vxsave-a.vxs-Held02").c_str(), O_RDWR);
        struct flock l {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        char c = fd >= 0 && fcntl(fd, F_OFD_SETLK, &l) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        if (read(done[0], &c, 1) < 0) _exit(3);
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    ws = open(path("a.vxs"));
    ASSERT_TRUE(ws) << cerror;
    blank_rc(ws, 0, 0);
    num(ws, 0, 0, 2);
    EXPECT_TRUE(save(ws, path("a.vxs"))) << cerror << " " << S(scerrstr);
    close(done[1]);
    waitpid(holder, &st, 0);
    close(ready[0]);
    EXPECT_EQ(leftovers(dir), (std::vector<std::string>{".vxsave-a.vxs-Dir123", ".vxsave-a.vxs-Held02",
                                                         ".vxsave-a.vxs-Link12", ".vxsave-a.vxs-short",
                                                         ".vxsave-a.vxs-x_y-z1", ".vxsave-b.vxs-Other3"}));
    EXPECT_EQ(readbytes(path("target")), junk);
    free_ws(ws, 1);
    wsrec *back = open(path("a.vxs"));
    ASSERT_TRUE(back) << cerror;
    getcell(back, 0, 0);
    EXPECT_EQ(aitem.v.num, 2);
}

TEST_F(NativeTest, UnsavedScriptEditsRefuseTheSave) {
    wsrec *ws = sheet("Edits");
    ASSERT_TRUE(save(ws, path("e.vxs")));
    Bytes old = readbytes(path("e.vxs"));
    put(ws, 0, 0, "5");
    ws->modified = 1;
    scwin_fake(ws, 1);
    reset_errors();
    www = ws;
    EXPECT_EQ(sswrvorlex(), -99);
    EXPECT_EQ(cerror, 1003);
    EXPECT_EQ(readbytes(path("e.vxs")), old);
    EXPECT_EQ(ws->modified, 1);
}

// ---- An independent reader ---------------------------------------------------------

TEST_F(NativeTest, PythonReaderWalksWhatTheWriterMakes) {
    std::vector<std::string> files;
    wsrec *ws = seeds::sample("Py");
    ASSERT_TRUE(ws);
    ASSERT_FALSE(seeds::save(ws, path("plain.vxs")).empty());
    ws->scramble = 1;
    ASSERT_FALSE(seeds::save(ws, path("scr.vxs")).empty());
    std::string t(250, 'z');
    for (s16 c = 0; c < 300; c++) put(ws, 9, c, t.c_str());
    ws->page.pgsize = 6;
    ws->page.pgkind = 3;
    ws->page.pgdata = static_cast<u8 *>(alloc(6));
    ASSERT_FALSE(seeds::save(ws, path("long.vxs")).empty());
    free_ws(ws, 1);
    std::string table;
    for (int i = 0; i < 8; i++) table += (i ? "," : "") + std::to_string(encryptnums[i]);
    std::string cmd = "python3 '" + std::string(getenv("VX_SOURCE_DIR")) + "/tests/files/nativecheck.py' " + table;
    for (const char *f : {"plain.vxs", "scr.vxs", "long.vxs"}) cmd += " '" + path(f) + "'";
    cmd += " > '" + path("py.txt") + "' 2>&1";
    int st = system(cmd.c_str());
    Bytes o = readbytes(path("py.txt"));
    EXPECT_EQ(st, 0) << std::string(o.begin(), o.end());
}
