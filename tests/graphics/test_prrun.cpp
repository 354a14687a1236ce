// The print run without dialogs: page defaults, the paper and printable
// rectangles, the port flags, and the dialogs' command lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/graphics.h"
#include "graphics/ps.h"
#include "pstest.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/page.h"
#include "shell/wind.h"

namespace {

// Loads the messages and the installation's printers for each test, since page defaults and dialog
// lines take names from printer_table. TearDown resets the print run before it frees that table.
class PrintRun : public ::testing::Test {
protected:
    const char *saved = nullptr;
    void SetUp() override {
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        ASSERT_NE(vorlex_dir, nullptr);
        ASSERT_EQ(read_messages(), 1);
        ASSERT_EQ(ReadPrinterInfo(), 1);
        ASSERT_GE(tot_printers, 1);
    }
    void TearDown() override {
        prrun_reset();
        free_printer_info();
        vorlex_dir = saved;
    }
    // Fields in the page block are 16 bits with the low byte first, at any byte offset: 300 is
    // stored as 0x2C, 0x01. Going byte by byte keeps this independent of alignment and of the
    // machine's byte order.
    static u16 field(const prpage &p, int at) { return u16(p.pgdata[at] | (p.pgdata[at + 1] << 8)); }
    static void set(prpage &p, int at, u16 v) {
        p.pgdata[at] = u8(v);
        p.pgdata[at + 1] = u8(v >> 8);
    }
};

TEST_F(PrintRun, AnUnsetRecordGetsTheDefaults) {
    prpage p{};  // kind 0: never set up
    ASSERT_EQ(pagesetup(&p, 1), 1);
    // Margins are in points, in the order top, left, bottom, right: 72 is one inch and 54 three
    // quarters of an inch.
    EXPECT_EQ(p.margins[0], 72);
    EXPECT_EQ(p.margins[1], 54);
    EXPECT_EQ(p.margins[2], 72);
    EXPECT_EQ(p.margins[3], 54);
    EXPECT_EQ(p.vres, 72);
    EXPECT_EQ(p.hres, 72);
    EXPECT_EQ(p.pgopts, 5);
    EXPECT_EQ(p.pgkind, PAGE_KIND);
    EXPECT_EQ(p.pgsize, PAGE_BLOCK);
    ASSERT_NE(p.pgdata, nullptr);
    EXPECT_EQ(field(p, PAGE_PAPER), 1);
    EXPECT_EQ(field(p, PAGE_ORIENT), 1);
    EXPECT_EQ(field(p, PAGE_DPI), 72);
    EXPECT_EQ(field(p, PAGE_PRINTER), 0);
    EXPECT_EQ(field(p, PAGE_UNITS), 1);
    EXPECT_STREQ(reinterpret_cast<char *>(p.pgdata + PAGE_NAME), printer_table[0].name);
    // A record that is set up is used as it is.
    set(p, PAGE_PAPER, 3);
    // Kept for comparison alone. pagesetup replaces the block even when the record is already set
    // up, so a pgdata pointer taken before the call must not be used after it.
    u8 *block = p.pgdata;
    ASSERT_EQ(pagesetup(&p, 1), 1);
    EXPECT_EQ(field(p, PAGE_PAPER), 3);
    EXPECT_NE(p.pgdata, block);  // a fresh copy replaced the old block
    WNFreePage(&p);
}

TEST_F(PrintRun, RectanglesByPaperOrientationAndResolution) {
    struct {
        const char *what;
        u16 paper, orient, dpi;
        // Paper, then printable area, each as top, left, bottom, right with the last pixel
        // included. Letter at 72 dpi is 792 by 612, so it ends at 791 and 611; less the margins,
        // 792 - 72 - 1 = 719 and 612 - 54 - 1 = 557. Landscape swaps the paper's sides but not the
        // margins: 612 - 72 - 1 = 539.
        s32 want[8];
    } cases[] = {
        {"Letter", 1, 1, 72, {0, 0, 791, 611, 72, 54, 719, 557}},
        {"Letter landscape", 1, 2, 72, {0, 0, 611, 791, 72, 54, 539, 737}},
        {"Legal", 2, 1, 72, {0, 0, 1007, 611, 72, 54, 935, 557}},
        {"A4", 3, 1, 72, {0, 0, 840, 593, 72, 54, 768, 539}},
        {"B5", 4, 1, 72, {0, 0, 727, 515, 72, 54, 655, 461}},
        {"Letter 300 dpi", 1, 1, 300, {0, 0, 3299, 2549, 300, 225, 2999, 2324}},
        {"paper 9 is Letter", 9, 1, 72, {0, 0, 791, 611, 72, 54, 719, 557}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        prpage p{};
        ASSERT_EQ(pagesetup(&p, 1), 1);
        set(p, PAGE_PAPER, k.paper);
        set(p, PAGE_ORIENT, k.orient);
        set(p, PAGE_DPI, k.dpi);
        wind port{};
        s32 out[8];
        ASSERT_EQ(PRQryPrinter(&port, out, &p, 1), 1);
        for (int i = 0; i < 8; i++) EXPECT_EQ(out[i], k.want[i]) << i;
        EXPECT_EQ(port.port.dpix, s16(k.dpi));
        EXPECT_EQ(port.port.zdpiy, s16(k.dpi));
        WNFreePage(&p);
    }
}

TEST_F(PrintRun, PortFlagsFollowTheOptions) {
    struct {
        // Option 1 clears flag 1, option 2 sets flag 2 and option 4 sets flag 8. Options 7 thus
        // give 2 + 8 = 10, and options 0 leave flag 1 alone.
        u16 opts, flags;
    } cases[] = {{0, 1}, {1, 0}, {2, 3}, {4, 9}, {7, 10}, {5, 8}};
    for (auto &k : cases) {
        prpage p{};
        ASSERT_EQ(pagesetup(&p, 1), 1);
        p.pgopts = k.opts;
        wind port{};
        port.wflags = 4;  // the active look stays
        s32 out[8];
        ASSERT_EQ(PRQryPrinter(&port, out, &p, 1), 1);
        EXPECT_EQ(port.wflags, u16(k.flags | 4)) << k.opts;
        WNFreePage(&p);
    }
}

TEST_F(PrintRun, NoPrintableAreaIsAVisibleFailure) {
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    p.margins[0] = 400;
    p.margins[2] = 400;  // 800 points of a 792-point page
    wind port{};
    s32 out[8];
    EXPECT_EQ(PRQryPrinter(&port, out, &p, 1), 0);
    // lerror keeps its value between calls, so it is cleared before each PRPrint; otherwise the
    // second check could pass on the first call's 179.
    reset_errors();
    EXPECT_EQ(PRPrint(&port, [](wind *, u16 *) -> u16 { return 0; }, 1, &p, 0), 0);
    EXPECT_EQ(lerror, 179);
    // With the margins valid again, the resolution is the sole cause of the next failure. Clearing
    // its low byte is enough, as the default of 72 leaves the high byte 0.
    p.margins[0] = p.margins[2] = 72;
    ((u8 *)p.pgdata)[PAGE_DPI] = 0;  // resolution 0
    reset_errors();
    EXPECT_EQ(PRPrint(&port, [](wind *, u16 *) -> u16 { return 0; }, 1, &p, 0), 0);
    EXPECT_EQ(lerror, 179);
    EXPECT_EQ(drvr_prbuf, nullptr);
    WNFreePage(&p);
}

TEST_F(PrintRun, DialogCommandLines) {
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    char line[512];
    pr_setup_command(&p, line, sizeof line);
    // The margins are written in inches, starting with a 54-point one: 54 / 72 = 0.75. Options 5
    // are split into their bits 1, 0 and 4.
    EXPECT_STREQ(line, "@call DG:DGPreview(0.750000, 1.000000, 0.750000, 1.000000, 1, 0, 4, 1, 1, 1, 72)");
    p.pgopts = 6;
    p.pgdata[PAGE_UNITS] = 2;  // centimetres
    pr_setup_command(&p, line, sizeof line);
    // The same margins in centimetres: 0.75 * 2.54 = 1.905. Options 6 split into 0, 2 and 4.
    EXPECT_STREQ(line, "@call DG:DGPreview(1.905000, 2.540000, 1.905000, 2.540000, 0, 2, 4, 2, 1, 1, 72)");
    WNFreePage(&p);
    // One printer: no item list. Three, one with a quote in its name.
    char *first = nullptr, *items = nullptr;
    s16 keep = tot_printers;
    tot_printers = 1;
    // Page 0 stands for no given page and is written as -1; the call with page 4 below writes 4.
    // The caller owns the returned strings and releases them with vxfree.
    ASSERT_EQ(pr_print_commands(0, &first, &items), 1);
    EXPECT_EQ(std::string(first), "@call DG:DGPrint(\"" + std::string(printer_table[0].name) + "\", -1)");
    EXPECT_EQ(items, nullptr);
    vxfree(first);
    tot_printers = keep;
    prtinfo three[3] = {};
    char a[] = "first", b[] = "the \"big\" one", c[] = "third";
    three[0].name = a;
    three[1].name = b;
    three[2].name = c;
    // The table built by the reader is set aside while the local array stands in for it. It has to
    // be back before TearDown, where free_printer_info releases the table.
    prtinfo *table = printer_table;
    printer_table = three;
    tot_printers = 3;
    printer_ind = 2;
    ASSERT_EQ(pr_print_commands(4, &first, &items), 1);
    EXPECT_STREQ(first, "@call DG:DGPrint(\"first\", 4)");
    // The first printer is already in the dialog's own line, so the list adds the others. A quote
    // inside a name is doubled, and the selection counts from 1, so printer_ind 2 becomes 3.
    EXPECT_STREQ(items, "@control additems \"the \"\"big\"\" one\", \"third\"\rcontrol select 3");
    vxfree(first);
    vxfree(items);
    // Without dialogs: the page range and the command's words.
    ASSERT_EQ(create_print_dialog(&p, 1, 0), 1);
    EXPECT_EQ(firstPage, 1);
    // Page 0 opens the range from 1 to 32767, while a given page becomes both ends of it.
    EXPECT_EQ(lastPage, 32767);
    ASSERT_EQ(create_print_dialog(&p, 1, 3), 1);
    EXPECT_EQ(firstPage, 3);
    EXPECT_EQ(lastPage, 3);
    EXPECT_EQ(std::string(print_name), std::string(pr_printeropt) + "third");
    EXPECT_EQ(std::string(print_copies), std::string(pr_copiesopt) + "1");
    printer_table = table;
    tot_printers = keep;
    printer_ind = 0;
}

// Page callback: draws one rectangle and returns 1 while more pages follow, so pages 1 and 2 ask
// for another and page 3 ends the run.
u16 three_pages(wind *, u16 *pageno) {
    DSetStdBrush(mkdrcolor(0, 0, 0, 1));
    DFillRectangle(rctg{100, 100, 400, 300});
    return *pageno < 3 ? 1 : 0;
}

TEST_F(PrintRun, PrintsWithoutDialogsToThePrintCommand) {
    s32 (*keep)(char *const argv[]) = ps_run_command;
    ps_run_command = pst::keep_print;
    // The collected output is shared between tests, so it is emptied before the run; otherwise
    // earlier pages would be counted too.
    pst::printed().clear();
    prpage p{};  // set up on the way, silently
    wind port{};
    ASSERT_EQ(PRPrint(&port, three_pages, 1, &p, 0), 1);
    ps_run_command = keep;
    const std::string &ps = pst::printed();
    size_t pages = 0;
    // PostScript's showpage operator puts out a page, so its occurrences give the number of pages.
    for (size_t at = ps.find("showpage"); at != std::string::npos; at = ps.find("showpage", at + 1)) pages++;
    EXPECT_EQ(pages, 3u);
    EXPECT_EQ(p.pgkind, PAGE_KIND);
    EXPECT_EQ(drvr_prbuf, nullptr);
    EXPECT_EQ(SSetPort, DSetPort);  // the screen driver is current again
    EXPECT_EQ(curwin, &zerowind);
    std::string err;
    // At 72 dots per inch a point is one pixel, so a Letter page has to come out 612 wide.
    pst::image im = pst::render(ps, 72, 612, 792, &err);
    ASSERT_EQ(im.w, 612) << err;
    auto box = im.box([](long c) { return c == 0; });
    EXPECT_GE(box[0], 0) << "a rectangle on the page";
    WNFreePage(&p);
}

}  // namespace
