// The printer of the screen-against-paper tests: one colour PostScript
// printer "lp" with Helvetica, the driver's output buffer, and a print
// command that keeps the print file in pst::printed() instead of printing.
#pragma once
#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/ps.h"
#include "graphics/pstest.h"
#include "graphics/xport.h"
#include "shell/page.h"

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
    // The same page drawn by the screen driver into a pixmap of wd x ht.
    static image screen(u16 (*fn)(wind *, u32 *), int wd, int ht, int dpi) {
        gx::pixport p(wd, ht);
        p.w.port.dpix = p.w.port.dpiy = p.w.port.zdpix = p.w.port.zdpiy = s16(dpi);
        p.w.port.portrect = rctg{0, 0, s16(ht - 1), s16(wd - 1)};
        u32 n = 1;
        fn(&p.w, &n);
        XSync(display, False);
        return gx::grab(p);
    }
    // Prints one page that fn draws, at dpi on a page of wd x ht dots, and
    // renders it with Ghostscript.
    image page(u16 (*fn)(wind *, u32 *), int wd, int ht, int dpi) {
        wind pw{};
        u8 data[1034] = {};
        prpage pg{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
        data[2] = 1;
        data[4] = u8(dpi & 255);
        data[5] = u8(dpi >> 8);
        const s32 info[8] = {0, 0, ht - 1, wd - 1, 0, 0, ht - 1, wd - 1};
        std::memcpy(ps_prinfo, info, sizeof info);
        lastPage = 1;
        printed().clear();
        PSPrint(&pw, fn, 0, &pg, 1);
        lastPage = 32767;
        return render(printed(), dpi, wd, ht);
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
