// The window program short of memory and at its unavoidable end: under
// limits on address space it opens a large sheet, pastes, fills, copies and
// recalculates, and a shortage is an "Out of memory" box, never the end of
// the program; SIGHUP keeps every changed sheet in its auto-save copy, named
// on standard error and by the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/xharness.h"

namespace fs = std::filesystem;

namespace {

const std::string KEPT = "Unsaved work was kept in ";

std::string tempdir() {
    char tmpl[] = "/tmp/vxmemlimitXXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

std::string vxcalc() { return std::string(getenv("VORLEX")) + "/vxcalc"; }

// The path named by the first "kept" line of the text, or "".
std::string keptpath(const std::string &err) {
    const size_t at = err.find(KEPT);
    if (at == std::string::npos) return std::string();
    const size_t from = at + KEPT.size();
    return err.substr(from, err.find('\n', from) - from);
}

// The cells of a worksheet file as vxcalc lists them.
std::string cells(const std::string &file) {
    vxt::runresult r = vxt::run({vxcalc(), "--open", file, "--no-recalc"}, {}, 60);
    return r.status == 0 ? r.out : "<vxcalc " + std::to_string(r.status) + ": " + r.err + ">";
}

bool has(const std::string &text, const std::string &line) { return text.find("\n" + line) != std::string::npos || text.rfind(line, 0) == 0; }

// A change the user made, on a sheet with and without a file of its own.
const char *const EDIT = "put 7, Z1\n";

}  // namespace

// SIGHUP and SIGTERM: each changed sheet goes to its auto-save copy, which
// holds the sheet as it was; an unchanged one keeps no copy; the next start
// names the copies on standard error and in a box.
TEST(WinFatalEnd, HangupKeepsEveryChangedSheetInItsCopy) {
    const std::string d = vxt::fixture_display();
    const std::string dir = tempdir();
    ASSERT_FALSE(dir.empty());
    const std::string own = dir + "/own.wkv", script = dir + "/edit.scv";
    vxt::runresult made = vxt::run({"sh", "-c", "printf 'A1\\t5\\nB1\\t=A1*2\\n' | '" + vxcalc() + "' --quiet --save native '" + own + "'"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(vxt::compile_script("open \"" + own + "\"\n" + EDIT + "new sheet \"Fresh\"\n" + EDIT +
                                        "new sheet \"Untouched\"\n",
                                    script));
    for (int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        vxt::program p;
        p.args = {script};
        ASSERT_TRUE(p.start());
        ASSERT_NE(vxt::wait_window(d, "Untouched", 30), 0u) << p.stderr_text();
        p.signal(sig);
        EXPECT_EQ(p.wait(30), 1);
        const std::string err = p.stderr_text();
        // Two changed sheets, two copies: one beside the sheet's file.
        const std::string beside = dir + "/own.wkv.Autosave";
        EXPECT_NE(err.find(KEPT + beside + "\n"), std::string::npos) << err;
        const size_t fresh = err.find("/Fresh.Autosave\n");
        ASSERT_NE(fresh, std::string::npos) << err;
        const size_t from = err.rfind(KEPT, fresh);
        ASSERT_NE(from, std::string::npos) << err;
        const std::string home = err.substr(from + KEPT.size(), fresh + 15 - from - KEPT.size());
        EXPECT_EQ(err.find("Untouched"), std::string::npos) << err;
        const std::string a = cells(beside), b = cells(home);
        EXPECT_TRUE(has(a, "A1\tnumber\t5\t")) << a;
        EXPECT_TRUE(has(a, "B1\tnumber\t10\t=A1*2")) << a;
        EXPECT_TRUE(has(a, "Z1\tnumber\t7\t")) << a;
        EXPECT_TRUE(has(b, "Z1\tnumber\t7\t")) << b;
        // The sheet's own file is as it was saved.
        EXPECT_FALSE(has(cells(own), "Z1\tnumber\t7\t"));

        // The next start names both copies.
        vxt::program next;
        next.args = {"-noStartupSheet"};
        next.env["HOME"] = p.home;
        ASSERT_TRUE(next.start());
        // The scratch home of the first run is reused for the second.
        unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
        ASSERT_NE(bar, 0u) << next.stderr_text();
        // The box, once it has come and shown its text.
        bool named = false;
        for (int i = 0; i < 10 && !named; i++) {
            const unsigned long box = vxt::wait_newest(d, {bar}, 5);
            named = box && vxt::comes_to_show(d, box, "Unsaved work of the last run is in", vxt::box_font, 2);
        }
        EXPECT_TRUE(named) << next.stderr_text();
        const std::string again = next.stderr_text();
        EXPECT_NE(again.find("Unsaved work of the last run is in " + beside + "\n"), std::string::npos) << again;
        EXPECT_NE(again.find("Unsaved work of the last run is in " + home + "\n"), std::string::npos) << again;
        next.signal(SIGTERM);
        EXPECT_EQ(next.wait(30), 1);
        // Named once: the list is gone.
        EXPECT_FALSE(fs::exists(p.home + "/.vorlex_kept"));
        fs::remove(beside);
        fs::remove(home);
    }
    fs::remove_all(dir);
}

#if !defined(__SANITIZE_ADDRESS__)
// A sanitizer's runtime cannot start under such limits: the optimised build
// carries this test.

// From 50 to 500 MB of address space: the program opens a sheet of 200,000
// cells, pastes it, fills a column to the last row, copies down to it, pastes
// into a million cells and recalculates. Each step is done whole or refused with "Out of memory";
// the program never ends by itself, and SIGHUP then keeps the sheet with
// every step that was done.
TEST(WinMemoryLimits, ShortageIsAnErrorAndTheWorkIsKept) {
    const std::string d = vxt::fixture_display();
    const std::string dir = tempdir();
    ASSERT_FALSE(dir.empty());
    const std::string big = dir + "/big.wkv", script = dir + "/steps.scv";
    vxt::runresult made = vxt::run(
        {"sh", "-c",
         "awk 'BEGIN { for (r = 1; r <= 20000; r++) { for (c = 0; c < 9; c++) printf \"%c%d\\t%d\\n\", 65 + c, r, r; "
         "printf \"J%d\\t=A%d+1\\n\", r, r } }' | '" +
             vxcalc() + "' --quiet --save native '" + big + "'"},
        {}, 120);
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(vxt::compile_script("open \"" + big + "\"\n" + EDIT +
                                        "select blocks A1..J20000\ncopy\nselect blocks L1\npaste\n"
                                        "put 1, AA1\nselect blocks AA1..AA32768\nfill\n"
                                        "put \"=AA1*2\", AB1..AE1\nselect blocks AB1..AE32768\ncopy down\n"
                                        "select blocks AF1..BS25000\npaste\n"
                                        "recalc\nnew sheet \"Done\"\n",
                                    script));
    // The program runs through a wrapper that sets the limit.
    const std::string real = getenv("VORLEX"), wrapdir = dir + "/wrap";
    fs::create_directory(wrapdir);
    int done = 0, refused = 0;
    for (long mb : {50, 64, 80, 120, 250, 500}) {
        SCOPED_TRACE(std::to_string(mb) + " MB");
        std::ofstream(wrapdir + "/vorlex") << "#!/bin/sh\nulimit -v " << mb * 1024 << "\nexec '" << real
                                           << "/vorlex' \"$@\"\n";
        fs::permissions(wrapdir + "/vorlex", fs::perms::owner_all);
        setenv("VORLEX", wrapdir.c_str(), 1);
        vxt::program p;
        p.args = {script};
        p.env["VORLEX"] = real;
        const bool started = p.start();
        setenv("VORLEX", real.c_str(), 1);
        ASSERT_TRUE(started);
        const unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
        ASSERT_NE(bar, 0u) << p.stderr_text();
        const unsigned long sheet = vxt::wait_window(d, "big.wkv", 30);
        ASSERT_NE(sheet, 0u) << p.stderr_text();
        // The script ends with its last window, or stops at a refusal.
        const unsigned long last = vxt::wait_newest(d, {bar, sheet}, 60);
        ASSERT_NE(last, 0u) << p.stderr_text();
        const bool whole = vxt::wait_window(d, "Done", 2) != 0;
        if (whole) {
            done++;
        } else {
            refused++;
            // The box, once it has shown.
            const unsigned long box = vxt::wait_newest(d, {bar, sheet}, 5);
            EXPECT_TRUE(vxt::comes_to_show(d, box, "Out of memory", vxt::box_font)) << p.stderr_text();
        }
        int st = 0;
        EXPECT_EQ(waitpid(p.pid, &st, WNOHANG), 0) << "ended by itself: " << p.stderr_text();
        p.signal(SIGHUP);
        EXPECT_EQ(p.wait(60), 1);
        const std::string err = p.stderr_text();
        EXPECT_EQ(err.find("Fatal"), std::string::npos) << err;
        const std::string copy = keptpath(err);
        ASSERT_EQ(copy, big + ".Autosave") << err;
        const std::string c = cells(copy);
        EXPECT_TRUE(has(c, "Z1\tnumber\t7\t")) << c.substr(0, 300);
        EXPECT_TRUE(has(c, "J20000\tnumber\t20001\t=A20000+1")) << c.substr(0, 300);
        // The first paste: whole or not at all.
        EXPECT_EQ(has(c, "L1\tnumber\t1\t"), has(c, "U20000\tnumber\t20001\t=L20000+1")) << c.substr(0, 300);
        // The fill: whole or not at all.
        EXPECT_EQ(has(c, "AA2\tnumber\t2\t"), has(c, "AA32768\tnumber\t32768\t"));
        if (whole) {
            EXPECT_TRUE(has(c, "AA32768\tnumber\t32768\t"));
            EXPECT_TRUE(has(c, "AE32768\tnumber\t524288\t=AD32768*2"));
            EXPECT_TRUE(has(c, "BS25000\tnumber\t5001\t=BJ25000+1"));
        }
        fs::remove(copy);
    }
    EXPECT_GT(done, 0);
    EXPECT_GT(refused, 0);
    fs::remove_all(dir);
}
#endif
