// Command entry: prefixes, recording, the trace, results, nesting, and
// the fixed command lines of the commands file.
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/eval.h"
#include "engine/valstack.h"
#include "graphics/graphics.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/quote.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"
#include "script_fixture.h"
#include "support/resets.h"
#include "support/scwin_util.h"

namespace {

class EntryTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        eval_reset();
        script_reset();
        reset_controls_state();
        scwin_fakes_free();
        www = ws;
    }
    void TearDown() override {
        script_reset();
        eval_reset();
        ScriptTest::TearDown();
    }
    static int boxes() { return int(box_log().size()); }
    static std::string lasttext() {
        const auto &l = box_log();
        return l.empty() ? "" : std::string(l.back().text.begin(), l.back().text.end());
    }
};

TEST_F(EntryTest, PrefixesRecordingAndTheTrace) {
    struct row {
        const char *line;
        u16 result;
        int boxes;
        const char *trace;
    } rows[] = {
        {"message \"a\"", 1, 1, "command\tmessage \"a\"\n"},
        {"+message \"a\"", 1, 1, "command\t+message \"a\"\n"},
        {"@message \"a\"", 1, 1, "command\t@message\n"},
        {"+@message \"a\"", 1, 1, "command\t@message\n"},
        // The prefixes combine in one order only: the rest keeps its plus
        // sign, which is no command.
        {"@+message \"a\"", 0, 0, "command\t@+message\n"},
        {"message \"a\";message \"b\"", 1, 2, "command\tmessage \"a\";message \"b\"\n"},
    };
    for (auto &r : rows) {
        reset_controls_state();
        scwin_fakes_free();
        tracefile tf;
        EXPECT_EQ(sscommand(r.line), r.result) << r.line;
        EXPECT_EQ(boxes(), r.boxes) << r.line;
        EXPECT_EQ(tf.take(), r.trace) << r.line;
        EXPECT_EQ(curscrun, nullptr);
        EXPECT_EQ(firstscript, nullptr);
    }
    // An empty line: 1, nothing recorded, the cursor untouched.
    scwin_fakes_free();
    EXPECT_EQ(sscommand(""), 1);
    EXPECT_EQ(sscommand(nullptr), 1);
}

TEST_F(EntryTest, ResultsAndTheOtherEntries) {
    // A failing command gives 0 even though its error was shown.
    EXPECT_EQ(sscommand("run \"bogus\""), 0);
    EXPECT_EQ(sscommand("bogus"), 0);  // does not compile
    EXPECT_EQ(apcommand("message \"x\""), 1);
    EXPECT_EQ(lasttext(), "x");
    // 255 characters run whole.
    std::string line = "message \"" + std::string(245, 'm') + "\"";
    ASSERT_EQ(line.size(), 255u);
    uchar p[LSTR_BUF];
    c2pcopy(line.c_str(), p);
    EXPECT_EQ(sspcommand(p), 1);
    EXPECT_EQ(lasttext(), std::string(245, 'm'));
    // A fixed command line of the commands file by number.
    tracefile tf;
    EXPECT_EQ(ssncommand(105), 1);
    EXPECT_EQ(tf.take(), "command\tclose\n");
}

TEST_F(EntryTest, NestedLinesRestoreTheCursorAndWindow) {
    sswin other{};
    curw = &other;
    WNSetCursor(3);
    const u16 cursor = curcursor;
    EXPECT_EQ(sscommand("run \"run \"\"message \"\"\"\"in\"\"\"\"\"\"\""), 1);
    EXPECT_EQ(lasttext(), "in");
    EXPECT_EQ(curw, &other);
    EXPECT_EQ(curcursor, cursor);
    curw = nullptr;
}

// Every numbered text marked as a command line compiles, with sample
// arguments for its conversions; so does the printer-list line as the
// print code builds it.
TEST_F(EntryTest, FixedCommandLinesCompile) {
    std::string dir = std::getenv("VX_SOURCE_DIR") ? std::getenv("VX_SOURCE_DIR") : ".";
    int n = 0;
    for (const char *f : {"texts-script.txt", "texts-errors.txt", "texts-engine.txt", "texts-shell.txt",
                          "texts-words.txt", "texts-formats.txt", "texts-dates.txt"}) {
        std::ifstream in(dir + "/data/commands/" + f);
        std::string l;
        while (std::getline(in, l)) {
            if (l.empty() || l[0] == '#') continue;
            std::vector<std::string> col;
            std::stringstream ss(l);
            std::string c;
            while (std::getline(ss, c, '\t')) col.push_back(c);
            // Marked by its use: "command line", "command run", "command that".
            static const std::regex marked("\\bcommand (line|run|that)\\b");
            if (col.size() < 4 || !std::regex_search(col[3], marked) || col[3].find("error") != std::string::npos)
                continue;
            std::string text = col[2];
            text = std::regex_replace(text, std::regex("%s"), "Sample");
            text = std::regex_replace(text, std::regex("%d"), "2");
            scriptrec rec{};
            reset_errors();
            rec.source = const_cast<char *>(text.c_str());
            rec.srclen = u32(text.size() + 1);
            rec.flags = SCF_CALLER;
            EXPECT_EQ(sccomp(&rec), 1) << col[0] << ": " << text << ": " << S(scerrstr);
            if_free(&rec.code);
            n++;
        }
    }
    EXPECT_GE(n, 6);
    // The print code's lines: a quoted printer name and the page; the
    // preview's numbers. Run after their "@".
    char q[LSTR_BUF];
    const char *printer = "Laser \"HP\" 4";
    cmdquote(q, sizeof q, reinterpret_cast<const uchar *>(printer), std::strlen(printer));
    std::string lines[] = {std::string("call DG:DGPrint(") + q + ", -1)",
                           "call DG:DGPreview(0.5, 0.5, 8, 11, 1, 0, 4, 1, 0, 1, 300)"};
    for (auto &text : lines) {
        scriptrec rec{};
        reset_errors();
        rec.source = const_cast<char *>(text.c_str());
        rec.srclen = u32(text.size() + 1);
        rec.flags = SCF_CALLER;
        EXPECT_EQ(sccomp(&rec), 1) << text << ": " << S(scerrstr);
        EXPECT_EQ(rec.nimports, 1);
        if_free(&rec.code);
    }
}

}  // namespace
