// Menu choice and the window gestures: the command lines a sheet window
// builds, and where they go; the scroll bars' tip.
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
#include "lib/cmdfile.h"
#include "lib/vxprintf.h"
#include "script/command.h"
#include "script/compline.h"
#include "vxtokens.h"
#include "script/decode.h"
#include "shell/startup.h"
#include "support/recorder.h"
#include "support/window_util.h"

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

// ---- Gestures ----------------------------------------------------------------------

class Gestures : public MenuChoice {
protected:
    sswin *front = nullptr, *back = nullptr;
    s32 keepx = 0, keepy = 0;
    void SetUp() override {
        MenuChoice::SetUp();
        keepx = screen_dpix, keepy = screen_dpiy;
        screen_dpix = screen_dpiy = 100;
        for (sswin **w : {&front, &back}) {
            *w = sheetwindow(ws);
            (*w)->w.winclass = WCLASS_DOC;
            sslinkwindow(*w);
        }
        front->w.next = &back->w;
        pwin = &front->w;
        psswin = front;
    }
    void TearDown() override {
        if (front) ssfree_window(front);
        ssfree_window(back);
        psswin = nullptr;
        screen_dpix = keepx, screen_dpiy = keepy;
        MenuChoice::TearDown();
    }
};

TEST_F(Gestures, FrontWindowGesturesRunWindowCommands) {
    apmovewindow(&front->w, mkcoor(100, 50));  // an inch from the desk's left, half an inch down
    EXPECT_EQ(lines(), "window move (1440, 720)|");
    apsizewindow(&front->w, mkcoor(400, 30000));  // past 32767 twips: capped
    EXPECT_EQ(lines(), "window size (5760, " + std::to_string(s2t(t2s(32767, 100), 100)) + ")|");
    apzoomwindow(&front->w, 2);
    apzoomwindow(&front->w, 1);
    apzoomwindow(&front->w, 0);
    apzoomwindow(&front->w, 7);
    EXPECT_EQ(lines(), "window iconify|window maximise|window restore|window maximise|");
    // A window behind moves and sizes with no command line.
    apmovewindow(&back->w, mkcoor(10, 10));
    apsizewindow(&back->w, mkcoor(300, 200));
    EXPECT_EQ(lines(), "");
    apclosewindow(&front->w);
    EXPECT_EQ(lines(), "close|");
    bool open = false;
    for (sswin *x = firstss; x; x = x->nextss) open |= x == front;
    if (!open) front = nullptr;  // the close command freed it
}

TEST_F(Gestures, GestureTextsCompileToTheWindowCommand) {
    struct {
        s16 text;
        std::vector<s32> args;
        u8 sub;
        int h, v;  // the point decoded, or the zoom byte in h
    } cases[] = {
        {1247, {1440, 720}, 2, 1440, 720}, {1090, {5760, 32767}, 3, 5760, 32767},
        {1262, {}, 4, 1, -1},              {1263, {}, 4, 0, -1},
        {1301, {}, 4, 2, -1},
    };
    for (auto &k : cases) {
        char fmt[LSTR_BUF], line[LSTR_BUF];
        cbufmess(k.text, fmt);
        if (k.args.empty())
            VX_sprintf(line, fmt);
        else
            VX_sprintf(line, fmt, k.args[0], k.args[1]);
        u16 len = compcmdline(line);
        ASSERT_GT(len, 2) << line;
        EXPECT_EQ(cmdbuf[0], CG_WINDOW) << line;
        EXPECT_EQ(cmdbuf[1], k.sub) << line;
        cmdbound b(cmdbuf + len);
        u8 *at = cmdbuf + 2;
        if (k.v >= 0) {
            coor p = 0;
            ASSERT_TRUE(clipcoor(&at, &p)) << line;
            EXPECT_EQ(coor_h(p), k.h) << line;
            EXPECT_EQ(coor_v(p), k.v) << line;
        } else {
            EXPECT_EQ(at[0], k.h) << line;
        }
    }
}

TEST_F(Gestures, ThumbDragShowsATipAndScrollsOnRelease) {
    front->w.vsbrange = 204;  // margin 4 and offset 2: 200 steps
    front->w.hsbrange = 4;    // no margin
    ws->scrollrows = 200;
    ws->scrollcols = 26 * 27;
    EXPECT_EQ(thumbtarget(front, 0, 2), 0);
    EXPECT_EQ(thumbtarget(front, 0, 0), 0);    // at least the first row
    EXPECT_EQ(thumbtarget(front, 0, 102), 100);
    EXPECT_EQ(thumbtarget(front, 0, 204), 202);
    EXPECT_EQ(thumbtarget(front, 1, 2), 351);  // (2 * 702 + 2) / 4
    recorder_install();
    auto drawn = [] {
        std::string t;
        for (auto &l : recorder_log())
            if (l.rfind("SStringDraw", 0) == 0) t += l.substr(12) + " ";
        recorder_clear();
        return t;
    };
    apscrolbar(&front->w, 0, 0, 2);  // dragged to the top: the first row's number
    EXPECT_EQ(sstipstate(), 2);
    EXPECT_EQ(drawn(), "\"1\",1) ");
    apscrolbar(&front->w, 0, 0, 102);
    EXPECT_EQ(drawn(), "\"101\",3) ");
    apscrolbar(&front->w, 0, 2, 0);  // released without moving: the tip goes, nothing scrolls
    EXPECT_EQ(sstipstate(), 0);
    EXPECT_EQ(front->rows.firstscrolled, 0);
    recorder_clear();
    apscrolbar(&front->w, 1, 0, 2);  // the column bar shows letters
    EXPECT_EQ(drawn(), "\"MN\",2) ");  // column 351
    apscrolbar(&front->w, 1, 1, 2);  // set: scrolls to the last target
    EXPECT_EQ(sstipstate(), 0);
    EXPECT_EQ(front->cols.firstscrolled, 351);
    ws->scrollrows = 200;  // the flush recomputed it from the empty sheet
    apscrolbar(&front->w, 0, 1, 102);  // a set without a drag goes to its value's target
    EXPECT_EQ(front->rows.firstscrolled, 100);
    graphics_reset();
}

}  // namespace
