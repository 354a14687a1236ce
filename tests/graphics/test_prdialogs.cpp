// The page set-up and print dialogs of the installed dialog library: the
// controls the print run reads back by number, as the library builds them
// from the print run's own command lines. No display: the dialogs are made
// and selected but not shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "controls/edit.h"
#include "engine/parser.h"
#include "engine/valstack.h"
#include "graphics/graphics.h"
#include "graphics/ps.h"
#include "lib/cmdfile.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/script.h"
#include "shell/appinit.h"
#include "shell/page.h"
#include "script/scwin.h"
#include "support/resets.h"

namespace {

const uchar cmdsname[] = "\x0c.vorlex_cmds";

class PrintDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        vorlex_dir = std::getenv("VORLEX");
        ASSERT_NE(vorlex_dir, nullptr);
        ASSERT_EQ(read_messages(), 1);
        reset();
        ASSERT_EQ(apinit(cmdsname), 1);
        ASSERT_EQ(cerror, 0) << std::string(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]);
    }
    void TearDown() override {
        while (DialogBoxes) RemoveDialog(DialogBoxes);
        DGRemAllSels();
        prrun_reset();
        reset();
    }
    void reset() {
        freewordlists();
        cmdreset();
        parser_reset();
        dates_reset();
        reset_errors();
        script_reset();
        scwin_reset();
        objects_reset();
        reset_window_state();
    }
    // The selected dialog's controls by number.
    static std::map<u16, ctrl *> controls() {
        std::map<u16, ctrl *> m;
        if (!SelectDialogs || !SelectDialogs->dlg) return m;
        for (dlgitem *i = SelectDialogs->dlg->items; i; i = i->next) m[i->number] = i->control;
        return m;
    }
    static std::string text(ctrl *c) {
        uchar t[LSTR_BUF + 1];
        edgetvartext(c, t, 0);
        return std::string(reinterpret_cast<char *>(t + 1), t[0]);
    }
    static double number(u16 id, u16 item = 0) {
        valrec v{};
        CTValue(id, item, &v, 1, nullptr);
        double d = v.type == VT_NUMBER ? v.v.num : -1;
        vsrelease(&v);
        return d;
    }
    static std::string label(u16 id) {
        valrec v{};
        CTValue(id, 0, &v, 0, nullptr);
        clstr t = vstext(&v);
        std::string s = t ? std::string(reinterpret_cast<const char *>(t + 1), t[0]) : "";
        vsrelease(&v);
        return s;
    }
    // Each numbered control is there with its kind; 1 confirms, 2 cancels.
    static testing::AssertionResult contract(std::map<u16, ctrl *> &c, const std::map<u16, u8> &kinds) {
        for (auto [n, k] : kinds)
            if (!c.count(n) || c[n]->ctkind != k) return testing::AssertionFailure() << "control " << n;
        dlgrec *d = SelectDialogs->dlg;
        if (d->defctrl != c[1] || d->cancelctrl != c[2]) return testing::AssertionFailure() << "default or cancel";
        return testing::AssertionSuccess();
    }
    static std::string err() { return std::string(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]); }
};

TEST_F(PrintDialogs, PageSetupHasTheControlNumbersThePrintRunReads) {
    // The line the print run builds for a record in centimetres.
    prpage p{};
    ASSERT_EQ(pagesetup(&p, 1), 1);
    p.margins[0] = 36;   // top
    p.margins[1] = 144;  // left
    p.margins[2] = 0;    // bottom
    p.margins[3] = 72;   // right
    p.pgopts = 1 | 4;
    p.pgdata[PAGE_UNITS] = 3;  // points
    p.pgdata[PAGE_PAPER] = 3;
    p.pgdata[PAGE_ORIENT] = 2;
    p.pgdata[PAGE_DPI] = 44;  // 300
    p.pgdata[PAGE_DPI + 1] = 1;
    char cmd[512];
    pr_setup_command(&p, cmd, sizeof cmd);
    WNFreePage(&p);
    ASSERT_EQ(apcommand(cmd), 1) << cmd << ": " << err();
    auto c = controls();
    ASSERT_TRUE(contract(c, {{1, CT_BUTTON}, {2, CT_BUTTON}, {4, CT_POPDOWN}, {6, CT_FIELD}, {8, CT_FIELD},
                             {10, CT_FIELD}, {12, CT_FIELD}, {13, CT_POPDOWN}, {14, CT_RADIO}, {15, CT_FIELD},
                             {16, CT_CHECK}}));
    dlgrec *d = SelectDialogs->dlg;
    // The values the dialog starts with.
    EXPECT_EQ(number(4), 3);
    EXPECT_EQ(number(13), 3);
    EXPECT_EQ(number(14), 2);
    EXPECT_EQ(number(16, 1), 1);
    EXPECT_EQ(number(16, 2), 0);
    EXPECT_EQ(number(16, 3), 1);
    EXPECT_EQ(text(c[6]), "36");
    EXPECT_EQ(text(c[8]), "144");
    EXPECT_EQ(text(c[10]), "72");
    EXPECT_EQ(text(c[12]), "0");
    EXPECT_EQ(text(c[15]), "300");
    RemoveDialog(d);
    // Inches with fractions; units, paper and orientation out of range
    // start as inches, Letter and landscape.
    ASSERT_EQ(apcommand("@call DG:DGPreview(0.75, 1.5, 0.5, 1.25, 0, 2, 0, 7, 5, 9, 72)"), 1) << err();
    c = controls();
    ASSERT_EQ(c.size(), 17u);
    EXPECT_EQ(number(4), 1);
    EXPECT_EQ(number(13), 1);
    EXPECT_EQ(number(14), 2);
    EXPECT_EQ(number(16, 1), 0);
    EXPECT_EQ(number(16, 2), 1);
    EXPECT_EQ(number(16, 3), 0);
    EXPECT_EQ(text(c[6]), "1.5");
    EXPECT_EQ(text(c[8]), "0.75");
    EXPECT_EQ(text(c[10]), "0.5");
    EXPECT_EQ(text(c[12]), "1.25");
}

TEST_F(PrintDialogs, PrintDialogHasTheControlNumbersAndThePrinterList) {
    prtinfo three[3] = {};
    char a[] = "first", b[] = "the \"big\" one", cc[] = "third";
    three[0].name = a;
    three[1].name = b;
    three[2].name = cc;
    prtinfo *table = printer_table;
    s16 keep = tot_printers, keepind = printer_ind;
    printer_table = three;
    tot_printers = 3;
    printer_ind = 1;
    char *first = nullptr, *items = nullptr;
    ASSERT_EQ(pr_print_commands(4, &first, &items), 1);
    EXPECT_EQ(apcommand(first), 1) << first << ": " << err();
    EXPECT_EQ(apcommand(items), 1) << items << ": " << err();
    vxfree(first);
    vxfree(items);
    auto c = controls();
    ASSERT_TRUE(contract(c, {{1, CT_BUTTON}, {2, CT_BUTTON}, {4, CT_RADIO}, {5, CT_FIELD}, {6, CT_FIELD},
                             {7, CT_FIELD}, {8, CT_LISTBOX}}));
    dlgrec *d = SelectDialogs->dlg;
    // Every printer is listed, the current one selected, the list still
    // the selected control.
    ASSERT_EQ(c[8]->k.listbox.count, 3);
    EXPECT_EQ(number(8), 2);
    EXPECT_EQ(label(8), "the \"big\" one");
    ASSERT_NE(d->selected, nullptr);
    EXPECT_EQ(d->selected->control, c[8]);
    // One page asked for: a range of that page.
    EXPECT_EQ(number(4), 2);
    EXPECT_EQ(text(c[5]), "4");
    EXPECT_EQ(text(c[6]), "4");
    EXPECT_EQ(text(c[7]), "1");
    RemoveDialog(d);
    // All pages.
    printer_table = table;
    tot_printers = keep;
    printer_ind = keepind;
    ASSERT_EQ(apcommand("@call DG:DGPrint(\"lp\", -1)"), 1) << err();
    c = controls();
    EXPECT_EQ(number(4), 1);
    EXPECT_EQ(label(8), "lp");
    EXPECT_EQ(text(c[5]), "1");
    EXPECT_EQ(text(c[6]), "last");
    RemoveDialog(SelectDialogs->dlg);
    // No printer at all: an empty list, nothing selected in it.
    ASSERT_EQ(apcommand("@call DG:DGPrint(\"\", 3)"), 1) << err();
    EXPECT_EQ(controls()[8]->k.listbox.count, 0);
    EXPECT_EQ(number(8), 0);
}

TEST_F(PrintDialogs, PrintAnswersAreReadBounded) {
    ASSERT_EQ(apcommand("@call DG:DGPrint(\"lp\", -1)"), 1) << err();
    auto c = controls();
    auto put = [&](u16 n, const std::string &t) {
        edloadtext(c[n], reinterpret_cast<const u8 *>(t.data()), s32(t.size()), nullptr);
    };
    // The range chosen, as the user typed it.
    ASSERT_EQ(apcommand("@dialog controls 4\rcontrol select 2"), 1) << err();
    struct {
        const char *first, *last, *copies;
        s16 wantfirst, wantlast;
        const char *wantcopies;
    } rows[] = {
        {"2", "3", "2", 2, 3, "2"},
        {"5", "last", "1", 5, 32767, "1"},
        {" 7", "7", "3.9", 7, 7, "3"},
        {"abc", "3", "x", 0, 3, "1"},          // not a number: no page, one copy
        {"99999", "3", "0", 0, 3, "1"},        // beyond a page number: none, not a wrapped one
        {"65537", "65538", "-2", 0, 0, "1"},   // would wrap to 1 and 2 in 16 bits
        {"123456789012", "2", "", 0, 2, "1"},  // only 11 characters are read
        {"", "", "2", 0, 0, "2"},
    };
    for (auto &r : rows) {
        put(5, r.first);
        put(6, r.last);
        put(7, r.copies);
        ctresp chosen{};
        chosen.event = 4;
        print_dialog_ok(&chosen);
        EXPECT_EQ(firstPage, r.wantfirst) << r.first;
        EXPECT_EQ(lastPage, r.wantlast) << r.last;
        EXPECT_EQ(std::string(print_copies), std::string(pr_copiesopt) + r.wantcopies) << r.copies;
        EXPECT_EQ(std::string(print_name), std::string(pr_printeropt) + "lp");
    }
    // Only the chosen event counts.
    firstPage = 9;
    ctresp pressed{};
    print_dialog_ok(&pressed);
    EXPECT_EQ(firstPage, 9);
    // "All" gives every page whatever the fields hold.
    ASSERT_EQ(apcommand("@dialog controls 4\rcontrol select 1"), 1) << err();
    ctresp chosen{};
    chosen.event = 4;
    print_dialog_ok(&chosen);
    EXPECT_EQ(firstPage, 1);
    EXPECT_EQ(lastPage, 32767);
}

}  // namespace
