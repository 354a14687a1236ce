// The printer of the screen-against-paper tests: one colour PostScript
// printer "lp" with Helvetica, the driver's output buffer, and a print
// command that keeps the print file in pst::printed() instead of printing.
#pragma once
#include <vector>

#include "graphics/graphics.h"
#include "graphics/ps.h"
#include "graphics/pstest.h"
#include "graphics/xport.h"

namespace pst {

struct testprinter {
    std::vector<char> buf;
    prtinfo printer{};
    s32 (*run)(char *const argv[]) = nullptr;

    // Opens the test's X side and installs the printer; false without X.
    bool install() {
        if (!gx::open()) return false;
        ps_reset();
        buf.assign(PS_BUFSIZE, 0);
        drvr_prbuf = buf.data();
        static const char *fonts[] = {"Helvetica", nullptr};
        printer.name = const_cast<char *>("lp");
        printer.flags = PRT_COLOUR;
        printer.fonts = const_cast<char **>(fonts);
        printer_table = &printer;
        tot_printers = 1;
        printer_ind = 0;
        run = ps_run_command;
        ps_run_command = keep_print;
        return true;
    }
    // Puts the print command, the screen driver and the X side back.
    void remove() {
        drvr_prbuf = nullptr;
        printer_table = nullptr;
        tot_printers = 0;
        if (run) ps_run_command = run;
        DInstallDriver(&screen_driver);
        ps_reset();
        gx::close();
    }
};

}  // namespace pst
