// Menu choice: the command line built from an item, and where it goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/formula_util.h"
#include "lib/ustr.h"
#include "script/menu.h"
#include "sheetwin/sheetwin.h"
#include "help/help.h"

namespace {

// Length-prefixed copy of a C text (at most 255 characters) into buf.
lstr P(const char *s, uchar *buf) {
    size_t n = strlen(s) > 255 ? 255 : strlen(s);
    buf[0] = uchar(n);
    memcpy(buf + 1, s, n);
    return buf;
}

class MenuChoice : public FormulaTest {
protected:
    char path[32] = "/tmp/vxmenutrace.XXXXXX";
    void SetUp() override {
        FormulaTest::SetUp();
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        setenv("VORLEX_TRACE", path, 1);
    }
    void TearDown() override {
        unsetenv("VORLEX_TRACE");
        unlink(path);
        pwin = nullptr;
        FormulaTest::TearDown();
    }
    // The command lines run since the last call.
    std::string lines() {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        std::string out, l;
        while (std::getline(s, l))
            if (l.rfind("command\t", 0) == 0) out += l.substr(8) + "|";
        std::ofstream(path, std::ios::trunc);
        return out;
    }
    std::string choose(const char *text, const char *cmd, const char *tcmd, const char *tmpl, const char *ttmpl,
                       u16 flags = 0, s16 number = 1) {
        uchar bt[LSTR_BUF], bc[LSTR_BUF], btc[LSTR_BUF], bm[LSTR_BUF], btm[LSTR_BUF];
        mnitem it{};
        it.text = text ? P(text, bt) : nullptr;
        it.command = cmd ? P(cmd, bc) : nullptr;
        it.tcommand = tcmd ? P(tcmd, btc) : nullptr;
        it.flags = flags;
        it.number = number;
        mnlist l{};
        l.tmpl = tmpl ? P(tmpl, bm) : nullptr;
        l.ttmpl = ttmpl ? P(ttmpl, btm) : nullptr;
        apmenuchoice(nullptr, &l, &it);
        return lines();
    }
};

TEST_F(MenuChoice, LinesFromItemsAndTemplates) {
    struct {
        const char *text, *cmd, *tcmd, *tmpl, *ttmpl;
        u16 flags;
        const char *want;
    } cases[] = {
        // '*' takes the text without its first '~'; a second stays.
        {"~Ti~mes", nullptr, nullptr, "font \"*\"", nullptr, 0, "font \"Ti~mes\"|"},
        // A ticked item uses the ticked template, else the plain one.
        {"Bold", nullptr, nullptr, "style \"*\"", "unstyle \"*\"", MI_TICKED, "unstyle \"Bold\"|"},
        {"Bold", nullptr, nullptr, "style \"*\"", nullptr, MI_TICKED, "style \"Bold\"|"},
        // An item text with a quote cannot end the argument.
        {"a\"b", nullptr, nullptr, "font \"*\"", nullptr, 0, "font \"a\"\"b\"|"},
        {"a\"b", nullptr, nullptr, "font *", nullptr, 0, "font \"a\"\"b\"|"},
        // Commands of the item itself come first.
        {"x", "beep", "quit", "font \"*\"", nullptr, 0, "beep|"},
        {"x", "beep", "recalc", nullptr, nullptr, MI_TICKED, "recalc|"},
        {"x", "beep", nullptr, nullptr, nullptr, MI_TICKED, "beep|"},
        // Without a command and template the item's text runs.
        {"~recalc", nullptr, nullptr, nullptr, nullptr, 0, "recalc|"},
    };
    for (auto &c : cases) EXPECT_EQ(choose(c.text, c.cmd, c.tcmd, c.tmpl, c.ttmpl, c.flags), c.want) << c.want;
}

TEST_F(MenuChoice, LinesAreCutAt255) {
    std::string longtext(300, 'x');
    std::string got = choose(longtext.c_str(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(got, std::string(255, 'x') + "|");
    std::string tmpl = "font \"*\"" + std::string(250, 'y');
    got = choose("abc", nullptr, nullptr, tmpl.c_str(), nullptr);
    EXPECT_EQ(got.size(), 256u);
    EXPECT_EQ(got.substr(0, 11), "font \"abc\"y");
    // A cut never splits a doubled quote.
    std::string q(200, 'q');
    got = choose((q + "\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"").c_str(), nullptr, nullptr, "font \"*\"",
                 nullptr);
    ASSERT_FALSE(got.empty());
    size_t quotes = 0;
    for (size_t k = 6; k < got.size() - 1; k++) quotes += got[k] == '"';
    EXPECT_EQ(quotes % 2, 1u) << got;  // doubled quotes and the closing one
    EXPECT_LE(got.size(), 256u);
}

TEST_F(MenuChoice, WindowItemRunsTheWindowCommandWithTheNameQuoted) {
    EXPECT_EQ(choose("a\"b", nullptr, nullptr, nullptr, nullptr, 0, MN_WINITEM), "window \"a\"\"b\"|");
}

TEST_F(MenuChoice, HelpWindowRunsOnlyPlusLines) {
    // A help window without topics: the viewer takes the other lines and
    // finds nothing to show; none of them is run as a command.
    static hlprec help{};
    help.win.winkind = WKIND_HELP;
    help.win.winclass = WCLASS_DOC;
    pwin = &help.win;
    EXPECT_EQ(choose("x", "topic 3", nullptr, nullptr, nullptr), "");
    EXPECT_EQ(choose("x", "+beep", nullptr, nullptr, nullptr), "+beep|");
    // '*' stays unless the template begins with '+'.
    EXPECT_EQ(choose("Intro", nullptr, nullptr, "go *", nullptr), "");
    EXPECT_EQ(choose("Intro", nullptr, nullptr, "+font \"*\"", nullptr), "+font \"Intro\"|");
}

}  // namespace
