// What a save in a foreign format cannot keep: the count by kind, the
// question with its two ways on, files that keep their encoding and their
// numbers' form, Lotus letters, and the size of texts.
#include <signal.h>
#include <sys/stat.h>

#include <cstring>

#include "engine/clip.h"
#include "engine/recalc.h"
#include "engine/region.h"
#include "f2_util.h"
#include "files/filenotes.h"
#include "files/files.h"
#include "files/files_fixture.h"
#include "files/lotus.h"
#include "files/open.h"
#include "files/savekeeps.h"
#include "files/sylk.h"
#include "files/textfile.h"
#include "lib/xlate.h"
#include "objects/objects.h"
#include "script/script.h"
#include "support/xharness.h"

namespace {

std::string filetext(const std::string &p) {
    const Bytes b = readbytes(p);
    return std::string(b.begin(), b.end());
}

}  // namespace

class SaveKeepsTest : public FilesTest {
protected:
    wsrec *ws = nullptr;
    chart objs[3]{};
    void SetUp() override {
        FilesTest::SetUp();
        if (HasFatalFailure()) return;
        static bool words = loadwordlists() >= 0;
        ASSERT_TRUE(words);
        ws = sheet("Main");
        rrr = ccc = 0;
    }
    void TearDown() override {
        if (ws && ws->objs == &objs[0]) ws->objs = nullptr;
        FilesTest::TearDown();
    }
    bool type(s16 r, s16 c, const char *text) {
        www = ws;
        rrr = r;
        ccc = c;
        if (text[0] == '=') return ssenter(packrc(r, r), packrc(c, c), ws, nullptr, nullptr, text) != 0;
        return ssenter(packrc(r, r), packrc(c, c), ws, nullptr, L(text), nullptr) != 0;
    }
    // A drawing, a chart and a control on the sheet (only their kinds are
    // read; they are taken off before the sheet goes).
    void addobjects() {
        objs[0].chkind = CHK_RECT;
        objs[1].chkind = CHK_CHART;
        objs[2].chkind = CHK_CONTROL;
        objs[0].next = &objs[1];
        objs[1].next = &objs[2];
        ws->objs = &objs[0];
    }
    bool noted(u16 code) {
        for (const filenote &n : filenotes)
            if (n.code == code) return true;
        return false;
    }
    void recalc() {
        if (ws->ordstale) ssbuildorder(ws);
        ssrecalc(ws, nullptr);
    }
    u16 saveas(u8 kind, const std::string &p) {
        recalc();
        www = ws;
        reset_errors();
        return sssaveforeign(kind, L(p.c_str()));
    }
};

// Every kind of loss, counted per format: a table over the five formats.
TEST_F(SaveKeepsTest, CountsWhatEachFormatCannotKeep) {
    addobjects();
    ASSERT_TRUE(type(0, 0, "1234.5"));
    getcell(ws, 0, 0);
    apitem->fmt = u16(fmt_make(FK_CURRENCY, 2));
    apitem->marks |= CM_TOP;
    std::string neq = "x\xAD";  // not-equal: in no Latin-1 or code page 850
    ASSERT_TRUE(type(1, 0, neq.c_str()));
    std::string oslash = "\xBF";  // o-slash: code page 850, not 437
    ASSERT_TRUE(type(2, 0, oslash.c_str()));
    ASSERT_TRUE(type(3, 0, "=EDATE(46000,1)"));
    ASSERT_TRUE(type(4, 0, "=A1*2"));
    ASSERT_TRUE(type(3000, 0, "far"));
    struct {
        u8 kind;
        u32 formats, styles, formulas, letters, pastedge;
    } cases[] = {
        {1, 1, 1, 2, 1, 0},  // DIF: values only, numbers without their format
        {4, 0, 1, 2, 1, 0},  // text: as shown
        {5, 0, 0, 1, 1, 0},  // SYLK: EDATE has no R1C1 form; Gnumeric misreads the escape of not-equal
        {2, 0, 1, 1, 1, 1},  // WKS: 2048 rows
        {3, 0, 1, 1, 2, 0},  // WK1: o-slash reads as a cent sign in code page 437
    };
    for (const auto &k : cases) {
        const savelosses l = savesurvey(ws, k.kind);
        EXPECT_EQ(l.objects, 1u) << int(k.kind);
        EXPECT_EQ(l.charts, 1u) << int(k.kind);
        EXPECT_EQ(l.controls, 1u) << int(k.kind);
        EXPECT_EQ(l.formats, k.formats) << int(k.kind);
        EXPECT_EQ(l.styles, k.styles) << int(k.kind);
        EXPECT_EQ(l.formulas, k.formulas) << int(k.kind);
        EXPECT_EQ(l.letters, k.letters) << int(k.kind);
        EXPECT_EQ(l.pastedge, k.pastedge) << int(k.kind);
        EXPECT_EQ(l.cells, 0);
    }
    EXPECT_EQ(savelosslist(savesurvey(ws, 2)),
              "objects: 1, charts: 1, controls: 1, fonts, colours and borders: 1, formulas without a form in it "
              "(their values are saved): 1, letters outside its character set: 1, cells past its last row or column: 1");
    // A plain sheet loses nothing anywhere.
    ws->objs = nullptr;
    wsrec *plain = sheet("Plain");
    www = plain;
    ASSERT_TRUE(ssenter(packrc(0, 0), packrc(0, 0), plain, nullptr, L("12.5"), nullptr));
    for (u8 k = 1; k <= 5; k++) EXPECT_FALSE(savesurvey(plain, k).any()) << int(k);
    // DIF: a rectangle past a million cells.
    ASSERT_TRUE(ssenter(packrc(LASTRC, LASTRC), packrc(LASTRC, LASTRC), plain, nullptr, L("1"), nullptr));
    EXPECT_EQ(savesurvey(plain, 1).cells, 32768.0 * 32768.0);
    EXPECT_EQ(savesurvey(plain, 4).cells, 0);
}

// The question: "Keep" writes the format and the sheet stays changed;
// the default writes the own format under the same name with .wkv;
// Cancel writes nothing. Without a loss nothing is asked.
TEST_F(SaveKeepsTest, TheQuestionAndItsAnswers) {
    ASSERT_TRUE(type(0, 0, "=EDATE(46000,1)"));
    ASSERT_TRUE(type(0, 1, "plain"));
    const std::string slk = path("s.slk"), wkv = path("s.wkv");
    queue_box_answers({1});
    ASSERT_TRUE(saveas(5, slk)) << cerror;
    ASSERT_EQ(box_log().size(), 1u);
    const boxrec b = box_log()[0];
    EXPECT_EQ(b.text, "The SYLK file cannot keep all of this sheet: formulas without a form in it (their values are saved): 1. "
                      "Save it in this program's own format instead, as a .wkv file of the same name?");
    EXPECT_EQ(b.buttons, (std::vector<std::string>{"Keep SYLK", "Save as .wkv", "Cancel"}));
    EXPECT_EQ(b.def, 2);
    EXPECT_EQ(savedropped, 1);
    EXPECT_TRUE(noted(TXT_FMLVALUESOUT));
    const std::string f = filetext(slk);
    EXPECT_EQ(f.find("EDATE"), std::string::npos) << f;
    EXPECT_NE(f.find("\nC;Y1;X1;K46031\n"), std::string::npos) << f;  // the value, no E field
    EXPECT_EQ(access(wkv.c_str(), F_OK), -1);
    // The default: the own format, the sheet bound to it.
    dgclearlog();
    ASSERT_TRUE(saveas(5, path("t.slk"))) << cerror;
    EXPECT_EQ(box_log().size(), 1u);
    EXPECT_EQ(access(path("t.slk").c_str(), F_OK), -1);
    ASSERT_EQ(access(path("t.wkv").c_str(), F_OK), 0);
    EXPECT_EQ(savedropped, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ws->file.fullname + 1), ws->file.fullname[0]), path("t.wkv"));
    EXPECT_EQ(filetext(path("t.wkv")).substr(0, 8), "VRLXVXSS");
    // Cancel.
    dgclearlog();
    queue_box_answers({3});
    EXPECT_FALSE(saveas(4, path("u.txt")));
    EXPECT_EQ(access(path("u.txt").c_str(), F_OK), -1);
    EXPECT_EQ(access(path("u.wkv").c_str(), F_OK), -1);
    // Nothing lost: no question.
    dgclearlog();
    wsrec *plain = sheet("Plain");
    ws = plain;
    ASSERT_TRUE(type(0, 0, "7"));
    ASSERT_TRUE(saveas(5, path("p.slk"))) << cerror;
    EXPECT_TRUE(box_log().empty());
    EXPECT_EQ(savedropped, 0);
}

// A formula without a Lotus form keeps its value: a number record.
TEST_F(SaveKeepsTest, LotusFormulasWithoutAFormKeepTheirValues) {
    ASSERT_TRUE(type(0, 0, "=EDATE(46000,1)"));
    ASSERT_TRUE(type(1, 0, "=1+2"));
    const std::string p = path("e.wk1");
    queue_box_answers({1});
    ASSERT_TRUE(saveas(3, p)) << cerror;
    EXPECT_TRUE(noted(TXT_FMLVALUESOUT));
    wsrec *back = open(p);
    ASSERT_TRUE(back);
    getcell(back, 0, 0);
    EXPECT_FALSE(aitem.flags & CF_FORMULA);
    EXPECT_EQ(aitem.v.num, 46031);
    getcell(back, 1, 0);
    EXPECT_TRUE(aitem.flags & CF_FORMULA);
}

// Text files opened and saved unchanged come back byte for byte: UTF-8
// with and without its mark, ISO 8859-1; numbers as they were read.
TEST_F(SaveKeepsTest, TextFilesKeepTheirBytes) {
    const std::string files[] = {
        "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1" "ez\t15.5\t12\n15.50\t-0.25\t1000000\n\t\t0.125\n",
        "\xEF\xBB\xBF" "caf\xC3\xA9\t1.5\nna\xC3\xAFve\t2\n",
        "caf\xE9\t3.25\t7\n",
        "a\t\tb\n\n1E-300\t100.000\n",
    };
    int n = 0;
    for (const std::string &t : files) {
        const std::string p = path(("t" + std::to_string(n++) + ".txt").c_str());
        writebytes(p, Bytes(t.begin(), t.end()));
        wsrec *w = open(p);
        ASSERT_TRUE(w) << cerror;
        www = w;
        reset_errors();
        dgclearlog();
        ASSERT_TRUE(sssaveforeign(4, w->file.fullname)) << cerror << " " << t;
        EXPECT_TRUE(box_log().empty()) << t;
        EXPECT_EQ(filetext(p), t);
        free_ws(w, 1);
    }
    // A DIF file read from UTF-8 is written in UTF-8.
    const std::string d = "TABLE\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n1,0\n\"\xC5\x81\xC3\xB3\"\n-1,0\nEOD\n";
    writebytes(path("d.dif"), Bytes(d.begin(), d.end()));
    wsrec *w = open(path("d.dif"));
    ASSERT_TRUE(w);
    www = w;
    // The L had no internal code: the save names it again.
    queue_box_answers({1});
    ASSERT_TRUE(sssaveforeign(1, w->file.fullname)) << cerror;
    ASSERT_EQ(box_log().size(), 1u);
    EXPECT_NE(box_log()[0].text.find("texts whose letters were lost when the file was read: 1"), std::string::npos);
    EXPECT_NE(filetext(path("d.dif")).find("\xC3\xB3\"\n"), std::string::npos);
}

// WKS and WK1 texts are in code page 850 and read back as the letters.
TEST_F(SaveKeepsTest, LotusTextsInCodePage850) {
    std::string t = "caf\x8E \xBF \x85";  // e-acute, o-slash, O-diaeresis
    ASSERT_TRUE(type(0, 0, t.c_str()));
    for (u8 kind : {u8(2), u8(3)}) {
        const std::string p = path(kind == 2 ? "c.wks" : "c.wk1");
        queue_box_answers({1});
        ASSERT_TRUE(saveas(kind, p)) << cerror;
        const std::string f = filetext(p);
        EXPECT_NE(f.find("'caf\x82 \x9B \x99"), std::string::npos);
        wsrec *back = open(p);
        ASSERT_TRUE(back);
        EXPECT_EQ(cellval(back, 0, 0), t);
        free_ws(back, 1);
        ws = firstws;
        while (ws && ws->file.basename && strncmp(reinterpret_cast<const char *>(ws->file.basename + 1), "Main", 4))
            ws = ws->next;
        ASSERT_TRUE(ws);
    }
    // Every letter the table writes reads back as itself.
    for (int c = 128; c < 256; c++) {
        if (!lotusout[c - 128]) continue;
        uchar b = uchar(c);
        lotusencode(&b, 1);
        lotusdecode(&b, 1);
        EXPECT_EQ(b, c);
    }
}

// Text rows end at their last cell; the far corner makes a small file;
// the clipboard's text is bounded before it is built.
TEST_F(SaveKeepsTest, TextSizeOfTheFarCorner) {
    ASSERT_TRUE(type(0, 0, "1"));
    ASSERT_TRUE(type(LASTRC, LASTRC, "2"));
    const std::string p = path("far.txt");
    ASSERT_TRUE(saveas(4, p)) << cerror;
    const Bytes b = readbytes(p);
    EXPECT_EQ(b.size(), 5u + 32766u + 32767u + 5u);  // "1.00", empty lines, the tabs and "2.00"
    EXPECT_LT(sswrttextbound(packrc(0, LASTRC), packrc(0, LASTRC), ws), 70000u);
    // The DIF save names the rectangle.
    queue_box_answers({3});
    EXPECT_FALSE(saveas(1, path("far.dif")));
    ASSERT_EQ(box_log().size(), 1u);
    EXPECT_NE(box_log()[0].text.find("a rectangle of 1073741824 cells"), std::string::npos) << box_log()[0].text;
    // Long texts in many cells: the bound counts each text.
    std::string longtext(200, 'x');
    for (s16 r = 0; r < 100; r++) ASSERT_TRUE(type(r, 1, longtext.c_str()));
    EXPECT_GE(sswrttextbound(packrc(0, 99), packrc(0, 1), ws), 100u * 201u);
}

// Under mwm, read off the screen: Ctrl+S of a SYLK sheet with a rectangle
// drawn on it asks; "Keep SYLK" (the pointer) writes SYLK and Close then
// asks about the changes; Ctrl+S again and Return (the default) writes
// the own format beside it, after which Close asks nothing. Ctrl+S of a
// UTF-8 text file writes UTF-8 with its mark and the numbers as read.
class MwmSaveKeeps : public FilesTest {
protected:
    std::string d;
    void SetUp() override {
        FilesTest::SetUp();
        d = vxt::fixture_display();
        ASSERT_FALSE(d.empty());
    }
    static ino_t inode(const std::string &f) {
        struct stat st {};
        return stat(f.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Waits for the file to be replaced (a new inode) or made.
    static bool replaced(const std::string &f, ino_t before) {
        for (int i = 0; i < 100; i++) {
            const ino_t now = inode(f);
            if (now && now != before) return true;
            vxt::pause_ms(100);
        }
        return false;
    }
    // A script file that runs the line on the front sheet at the start.
    std::string script(const std::string &name, const std::string &line) {
        scriptrec *s = scload(nullptr, SCF_NODUP | SCF_USE, line.c_str(), nullptr, nullptr);
        EXPECT_TRUE(s) << cerror;
        const std::string p = path(name.c_str());
        FILE *f = fopen(p.c_str(), "wb");
        EXPECT_TRUE(f);
        bool ok = s && f && fwrite("VRLXVXSC0110", 1, 12, f) == 12 &&
                  scwrite(s, scwriter([f](const void *b, u32 n) -> u16 { return fwrite(b, 1, n, f) == n; }));
        if (f) fclose(f);
        if (s) scfree(&s);
        EXPECT_TRUE(ok);
        return p;
    }
};

TEST_F(MwmSaveKeeps, CtrlSOfASylkSheetWithARectangleAsks) {
    const std::string slk = path("book.slk"), wkv = path("book.wkv");
    wsrec *ws = sheet("Book");
    num(ws, 0, 0, 1);
    www = ws;
    ASSERT_TRUE(sssaveto(5, L(slk.c_str()))) << cerror;
    free_ws(ws, 1);
    www = nullptr;
    vxt::program p;
    p.wm = true;
    p.args = {slk, script("rect.scv", "object add rectangle B4..C8")};
    ASSERT_TRUE(p.start());
    const unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
    ASSERT_NE(bar, 0u) << p.stderr_text();
    const unsigned long win = vxt::wait_window(d, "book.slk", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    std::vector<unsigned long> seen{bar, win};
    ino_t before = inode(slk);
    ASSERT_TRUE(vxt::key(d, "ctrl+s"));
    unsigned long box = vxt::wait_newest(d, seen, 20);
    ASSERT_NE(box, 0u) << "no question" << p.stderr_text();
    EXPECT_TRUE(vxt::comes_to_show(d, box, "Keep SYLK", vxt::box_font));
    EXPECT_TRUE(vxt::comes_to_show(d, box, "Save as .wkv", vxt::box_font));
    EXPECT_EQ(inode(slk), before) << "saved before the answer";
    int x = 0, y = 0;
    ASSERT_TRUE(vxt::text_at(d, box, "Keep SYLK", vxt::box_font, &x, &y));
    ASSERT_TRUE(vxt::click(d, box, x, y));
    EXPECT_TRUE(replaced(slk, before)) << p.stderr_text();
    for (int i = 0; i < 100 && vxt::viewable(d, box); i++) vxt::pause_ms(50);
    EXPECT_FALSE(vxt::viewable(d, box));
    EXPECT_EQ(readbytes(slk).size() > 0 && filetext(slk).substr(0, 4) == "ID;P", true);
    EXPECT_EQ(inode(wkv), 0u);
    // The rectangle was dropped: Close asks about the changes; Cancel.
    ASSERT_TRUE(vxt::key(d, "ctrl+w"));
    unsigned long closeq = vxt::wait_newest(d, seen, 20);
    ASSERT_NE(closeq, 0u) << "Close asked nothing" << p.stderr_text();
    EXPECT_TRUE(vxt::comes_to_show(d, closeq, "Cancel", vxt::box_font));
    ASSERT_TRUE(vxt::text_at(d, closeq, "Cancel", vxt::box_font, &x, &y));
    ASSERT_TRUE(vxt::click(d, closeq, x, y));
    for (int i = 0; i < 100 && vxt::viewable(d, closeq); i++) vxt::pause_ms(50);
    ASSERT_FALSE(vxt::viewable(d, closeq));
    ASSERT_TRUE(vxt::viewable(d, win));
    // Ctrl+S again, Return: the own format under the same name.
    ASSERT_TRUE(vxt::key(d, "ctrl+s"));
    box = vxt::wait_newest(d, seen, 20);
    ASSERT_NE(box, 0u) << "no question the second time" << p.stderr_text();
    EXPECT_TRUE(vxt::comes_to_show(d, box, "Save as .wkv", vxt::box_font));
    ASSERT_TRUE(vxt::key(d, "Return"));
    EXPECT_TRUE(replaced(wkv, 0)) << p.stderr_text();
    // A new name is written in place once made: its text may still come.
    for (int i = 0; i < 100 && filetext(wkv).size() < 8; i++) vxt::pause_ms(100);
    EXPECT_EQ(filetext(wkv).substr(0, 8), "VRLXVXSS");
    EXPECT_NE(vxt::wait_window(d, "book.wkv", 20), 0u) << "the window is not retitled";
    // Nothing unsaved now: Close closes at once.
    ASSERT_TRUE(vxt::key(d, "ctrl+w"));
    for (int i = 0; i < 100 && vxt::viewable(d, win); i++) vxt::pause_ms(50);
    EXPECT_FALSE(vxt::viewable(d, win));
    EXPECT_EQ(vxt::wait_newest(d, seen, 1), 0u) << "Close asked";
    ASSERT_TRUE(vxt::send_delete(d, bar));
    p.wait(30);
}

TEST_F(MwmSaveKeeps, CtrlSOfAUtf8TextFileWritesUtf8) {
    const std::string f = path("names.txt");
    const std::string t = "\xEF\xBB\xBF" "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1" "ez\t15.5\n\xC5\x81\xC3\xB3" "d\xC5\xBA\t12\n";
    writebytes(f, Bytes(t.begin(), t.end()));
    vxt::program p;
    p.wm = true;
    p.args = {f};
    ASSERT_TRUE(p.start());
    const unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
    ASSERT_NE(bar, 0u) << p.stderr_text();
    const unsigned long win = vxt::wait_window(d, "names.txt", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    std::vector<unsigned long> seen{bar, win};
    // The open names the letters it could not hold (the two of Lodz).
    const unsigned long note = vxt::wait_newest(d, seen, 20);
    ASSERT_NE(note, 0u) << p.stderr_text();
    seen.push_back(note);
    EXPECT_TRUE(vxt::comes_to_show(d, note, "placeholder", vxt::box_font));
    ASSERT_TRUE(vxt::key(d, "Return"));
    for (int i = 0; i < 100 && vxt::viewable(d, note); i++) vxt::pause_ms(50);
    ASSERT_FALSE(vxt::viewable(d, note));
    // C1: 7.
    ASSERT_TRUE(vxt::key(d, "Right"));
    ASSERT_TRUE(vxt::key(d, "Right"));
    ASSERT_TRUE(vxt::type(d, "7"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    const ino_t before = inode(f);
    ASSERT_TRUE(vxt::key(d, "ctrl+s"));
    // The save names the lost letters again: Keep Text, with the keys.
    unsigned long box = vxt::wait_newest(d, seen, 20);
    ASSERT_NE(box, 0u) << p.stderr_text();
    EXPECT_TRUE(vxt::comes_to_show(d, box, "Keep Text", vxt::box_font));
    int x = 0, y = 0;
    ASSERT_TRUE(vxt::text_at(d, box, "Keep Text", vxt::box_font, &x, &y));
    ASSERT_TRUE(vxt::click(d, box, x, y));
    ASSERT_TRUE(replaced(f, before)) << p.stderr_text();
    vxt::pause_ms(200);
    const std::string got = filetext(f);
    EXPECT_EQ(got.substr(0, 3), "\xEF\xBB\xBF");
    // 15.5 as read; the typed 7 as the sheet shows typed numbers.
    EXPECT_EQ(got.substr(3, got.find('\n') - 3), "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1" "ez\t15.5\t7.00") << got;
    EXPECT_NE(got.find("\t12\n"), std::string::npos) << got;
    ASSERT_TRUE(vxt::send_delete(d, bar));
    p.wait(30);
}

// A copy whose clipboard text would pass the 64 MB bound is refused with
// "Out of memory" when another program asks for the text, before the text
// is made; the program goes on, and a small copy then reaches the other
// program.
TEST_F(MwmSaveKeeps, ACopyTooLargeForTheClipboardIsRefused) {
    // 270,000 formula cells: 255 bytes each in the estimate, 69 MB.
    const std::string scv = path("big.scv");
    ASSERT_TRUE(vxt::compile_script("new sheet \"Big\"\nput \"=1+1\", A1..J1\nselect blocks A1..J27000\ncopy down\n"
                                    "copy\nnew sheet \"Done\"\n",
                                    scv));
    vxt::program p;
    p.wm = true;
    p.args = {scv};
    ASSERT_TRUE(p.start());
    const unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
    ASSERT_NE(bar, 0u) << p.stderr_text();
    const unsigned long big = vxt::wait_window(d, "Big", 30);
    ASSERT_NE(big, 0u) << p.stderr_text();
    const unsigned long done = vxt::wait_window(d, "Done", 60);
    ASSERT_NE(done, 0u) << p.stderr_text();
    std::vector<unsigned long> seen{bar, big, done};
    const auto peer = [&] {
        return vxt::run({"sh", "-c", "xclip -o -selection clipboard -t STRING"}, {{"DISPLAY", d}}, 30);
    };
    const vxt::runresult refused = peer();
    EXPECT_NE(refused.status, 0) << refused.out.size();
    EXPECT_TRUE(refused.out.empty()) << refused.out.size();
    const unsigned long box = vxt::wait_newest(d, seen, 20);
    ASSERT_NE(box, 0u) << "no box" << p.stderr_text();
    EXPECT_TRUE(vxt::comes_to_show(d, box, "Out of memory", vxt::box_font));
    ASSERT_TRUE(vxt::key(d, "Return"));
    for (int i = 0; i < 100 && vxt::viewable(d, box); i++) vxt::pause_ms(50);
    ASSERT_FALSE(vxt::viewable(d, box));
    // Still at work: a number typed in the new sheet, copied, is read.
    ASSERT_TRUE(vxt::type(d, "5"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_TRUE(vxt::key(d, "Up"));
    ASSERT_TRUE(vxt::key(d, "ctrl+c"));
    vxt::runresult got;
    for (int i = 0; i < 50 && got.out.find('5') == std::string::npos; i++) {
        got = peer();
        if (got.out.find('5') == std::string::npos) vxt::pause_ms(100);
    }
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out.substr(0, 1), "5") << got.out;
    EXPECT_EQ(vxt::wait_newest(d, seen, 1), 0u) << "a box after the small copy";
    p.signal(SIGKILL);  // its sheets are unsaved: no Close and its question
    p.wait(10);
}
