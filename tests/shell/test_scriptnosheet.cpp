// A compiled script named on the command line with no sheet open: a command
// that needs a worksheet shows its error in a message box, and the script
// goes on with its next line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/xharness.h"

namespace fs = std::filesystem;
using vxt::program;

namespace {

// The source compiled into a script file as the build compiles the start-up
// script.
std::string compiled(const std::string &dir, const std::string &name, const std::string &source) {
    std::string src = dir + "/" + name + ".txt", out = dir + "/" + name;
    std::ofstream(src) << source;
    vxt::runresult r = vxt::run({std::string(getenv("VX_BINARY_DIR")) + "/mkscript", src, out},
                                {{"VORLEX", std::string(getenv("VORLEX"))}});
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
}

}  // namespace

TEST(WinScriptNoSheet, SheetCommandsShowTheWorksheetNotOpenError) {
    char tmpl[] = "/tmp/vxnosheet.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, d = vxt::fixture_display();
    const struct {
        const char *line;
    } cases[] = {{"put 5, A1"}, {"insert"}, {"recalc"}};
    for (auto &c : cases) {
        // The second line shows that the run goes on after the error.
        std::string scv = compiled(dir, "p5c.scv", std::string(c.line) + "\rmessage \"after\"\r");
        program p;
        p.args = {"-noStartupSheet", scv};
        ASSERT_TRUE(p.start());
        unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
        ASSERT_NE(bar, 0u) << p.stderr_text();
        std::vector<unsigned long> seen{bar};
        for (const char *text : {"Worksheet not open", "after"}) {
            unsigned long box = vxt::wait_newest(d, seen, 30);
            ASSERT_NE(box, 0u) << c.line << ": no box showing " << text;
            seen.push_back(box);
            EXPECT_TRUE(vxt::comes_to_show(d, box, text, vxt::box_font)) << c.line << ": the box does not show " << text;
            ASSERT_TRUE(vxt::move(d, box, 20, 20));
            ASSERT_TRUE(vxt::key(d, "Return"));
            for (int i = 0; i < 300 && vxt::viewable(d, box); i++) vxt::pause_ms(50);
            ASSERT_FALSE(vxt::viewable(d, box)) << c.line;
        }
        EXPECT_EQ(vxt::wait_newest(d, seen, 1), 0u) << c.line << ": a box too many";
        vxt::send_delete(d, bar);
        EXPECT_EQ(p.wait(60), 0) << c.line;
    }
    fs::remove_all(dir);
}
