// Dialogs on the screen driven from inside their modal loops: steps run one
// after another on toolkit timers, 300 ms apart, and a watchdog ends
// whatever is still up after 30 s, so a failed step cannot hang the run.
// Clicks and typing reach a shown dialog's controls and the preview's
// buttons through XTEST. Also a printer description of the test's own
// whose print command copies each print file aside.
#pragma once
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "controls/edit.h"
#include "graphics/graphics.h"
#include "graphics/preview.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/startup.h"
#include "support/xharness.h"

struct dialogsteps {
    std::string stepdisplay = vxt::fixture_display();
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    XtIntervalId pending = 0, watchdog = 0;

    static void fire(XtPointer self, XtIntervalId *) {
        auto *t = static_cast<dialogsteps *>(self);
        t->pending = 0;
        if (t->next >= t->steps.size()) return;
        t->steps[t->next++]();
        if (t->next < t->steps.size()) t->pending = XtAppAddTimeOut(ap_context, 300, fire, self);
    }
    static void bark(XtPointer self, XtIntervalId *) {
        auto *t = static_cast<dialogsteps *>(self);
        t->watchdog = 0;
        ADD_FAILURE() << "still up after step " << t->next;
        while (DialogBoxes) RemoveDialog(DialogBoxes);
        if (preview_window()) vxt::key(t->stepdisplay, "Escape");
    }
    // Starts the steps; the first runs 800 ms on, once the modal loop runs.
    void start_steps() {
        stop_steps();
        next = 0;
        pending = XtAppAddTimeOut(ap_context, 800, fire, this);
        watchdog = XtAppAddTimeOut(ap_context, 30000, bark, this);
    }
    void start_steps(std::vector<std::function<void()>> s) {
        steps = std::move(s);
        start_steps();
    }
    // Every step ran; the watchdog goes.
    void steps_done() {
        EXPECT_EQ(next, steps.size());
        if (watchdog) XtRemoveTimeOut(watchdog);
        watchdog = 0;
    }
    void stop_steps() {
        if (pending) XtRemoveTimeOut(pending);
        if (watchdog) XtRemoveTimeOut(watchdog);
        pending = watchdog = 0;
    }

    static dlgrec *shown() {
        for (dlgrec *g = DialogBoxes; g; g = g->next)
            if (g->flags & 0x04) return g;
        return nullptr;
    }
    static dlgitem *item(dlgrec *g, u16 number) {
        for (dlgitem *i = g ? g->items : nullptr; i; i = i->next)
            if (i->number == number) return i;
        return nullptr;
    }
    // A click at the fractions fx, fy of a shown dialog's control.
    void click_control(u16 number, double fx = 0.5, double fy = 0.5) {
        dlgrec *g = shown();
        ASSERT_NE(g, nullptr) << "no dialog is up";
        dlgitem *i = item(g, number);
        ASSERT_NE(i, nullptr) << "control " << number;
        int x = int(i->r.left + fx * (i->r.right - i->r.left)), y = int(i->r.top + fy * (i->r.bottom - i->r.top));
        vxt::run({"xdotool", "windowfocus", "--sync", std::to_string(g->w.port.drawable)}, {{"DISPLAY", stepdisplay}},
                 10);
        ASSERT_TRUE(vxt::click(stepdisplay, g->w.port.drawable, x, y));
    }
    // Clicks into a field, removes its text with the keyboard and types text.
    void retype(u16 number, const std::string &text) {
        click_control(number, 0.8);
        std::vector<std::string> keys = {"xdotool", "key", "End"};
        for (int k = 0; k < 12; k++) keys.push_back("BackSpace");
        vxt::run(keys, {{"DISPLAY", stepdisplay}}, 20);
        vxt::type(stepdisplay, text);
    }
    static std::string fieldtext(u16 number) {
        dlgitem *i = item(shown(), number);
        if (!i) return "?";
        uchar t[LSTR_BUF + 1];
        edgetvartext(i->control, t, 0);
        return std::string(reinterpret_cast<char *>(t + 1), t[0]);
    }
    // A click at the centre of the preview's button n.
    void click_button(u16 n) {
        wind *w = preview_window();
        ASSERT_NE(w, nullptr);
        const rctg *r = preview_button(n);
        vxt::click(stepdisplay, w->port.drawable, (r->left + r->right) / 2, (r->top + r->bottom) / 2);
    }
};

// Writes dir/fakelpr, a print command that copies its last argument to
// dir/copy<n> (and, with note_args, appends its arguments to dir/args), and
// dir/printer.info naming it with these printer definitions, then reads
// that description as the program's printer list. 1 when it was read.
inline u16 install_test_printers(const std::string &dir, const std::string &printers, int count, bool note_args) {
    const std::string cmd = dir + "/fakelpr";
    std::ofstream f(cmd);
    f << "#!/bin/sh\n"
      << "n=$(ls '" << dir << "' | grep -c '^copy')\n";
    if (note_args) f << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << dir << "/args'\n";
    f << "for last in \"$@\"; do :; done\n"
      << "cp \"$last\" '" << dir << "/copy'$n\n";
    f.close();
    chmod(cmd.c_str(), 0755);
    std::ofstream(dir + "/printer.info") << "COMMAND \"" << cmd << "\"\nCOPIES \"-#\"\n"
                                         << "DESTINATION \"-P\"\nNUMBER PRINTERS " << count << "\n"
                                         << printers;
    const char *keep = vorlex_dir;
    vorlex_dir = dir.c_str();
    free_printer_info();
    const u16 read = ReadPrinterInfo();
    vorlex_dir = keep;
    return read;
}
