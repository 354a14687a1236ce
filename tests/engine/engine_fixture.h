// Shared set-up of the engine tests: the real commands file, fresh engine
// state, sheets bound to names, and the consistency check after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "script/script.h"
#include "engine/cells.h"
#include "engine/check.h"
#include "engine/clip.h"
#include "engine/engine.h"
#include "engine/sheet.h"
#include "engine/undo.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lstr_util.h"
#include "objects/objects.h"
#include "support/scwin_util.h"
#include "support/resets.h"
#include "shell/event.h"

// Gives engine tests a freshly reset state and small helpers that build sheets cell by cell. Setup
// needs the commands file before it resets anything; teardown checks the sheets the test left and
// then resets again. The cell helpers fill a prototype record and pass it to enter_item, while
// sheet() also moves the global www, so the sheet made last is the current one.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool loaded = false;
        // The flag is static, so one successful load serves the later tests of the process; after
        // a failure, or with VORLEX unset, it stays false and the next test tries again.
        if (!loaded) {
            const char *home = getenv("VORLEX");
            if (home) {
                std::string path = std::string(home) + "/.vorlex_cmds";
                L name(path.c_str());
                loaded = loadcmds(name) != 0;
            }
        }
        ASSERT_TRUE(loaded) << "the generated commands file did not load";
        reset();
    }
    void TearDown() override {
        // Must come before reset(), so that the check sees the state the test left behind.
        checkall();
        reset();
    }
    void reset() {
        engine_reset();
        script_reset();
        scwin_fakes_free();
        reset_window_state();
        reset_event_state();
        reset_sheetwin_state();
        selection_reset();
        objects_reset();
        chinit();
        reset_controls_state();
        reset_errors();
    }
    // Every open sheet (and the private ones) must be consistent.
    void checkall() {
        for (wsrec *ws = firstws; ws; ws = ws->next) {
            std::string why;
            EXPECT_TRUE(sscheckws(ws, &why)) << S(ws->file.basename) << ": " << why;
        }
        // These two are named explicitly besides the walk from firstws, and either may be null.
        for (wsrec *ws : {clipws, undows}) {
            if (!ws) continue;
            std::string why;
            EXPECT_TRUE(sscheckws(ws, &why)) << (ws == clipws ? "CLIPWS: " : "UNDOWS: ") << why;
        }
    }
    static void expectok(wsrec *ws) {
        std::string why;
        EXPECT_TRUE(sscheckws(ws, &why)) << why;
    }
    // A new open sheet whose file block carries the name.
    static wsrec *sheet(const char *name = "Sheet1") {
        wsrec *ws = nullptr;
        L n(name);
        EXPECT_TRUE(ssnewws(n, 1, &ws, 0));
        if (!ws) return nullptr;
        // Binds the name only when ssnewws left the file block without one.
        if (!ws->file.basename) FLSetFCB(&ws->file, n, 0, 0);
        www = ws;
        return ws;
    }
    static cellrec proto(u16 fmt = 0x0012, u16 style = 0, u8 flags = 0) {
        cellrec c{};
        c.fmt = fmt;
        c.style = style;
        c.flags = flags;
        return c;
    }
    static bool num(wsrec *ws, s16 r, s16 c, double v, u8 flags = 0) {
        cellrec p = proto(0x0012, 0, flags);
        p.v.num = v;
        return enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0);
    }
    static bool text(wsrec *ws, s16 r, s16 c, const char *t) {
        cellrec p = proto();
        L s(t);
        return enter_item(ws, r, c, s.b, &p, EK_TEXT, 0);
    }
    static bool formula(wsrec *ws, s16 r, s16 c, const u8 *code, s16 len, double result) {
        cellrec p = proto();
        if (!enter_item(ws, r, c, code, &p, EK_FORMULA, len)) return false;
        getcell(ws, r, c);
        // Stores the caller's result straight into the cell that getcell found; nothing is
        // evaluated here, so the number need not agree with the code.
        apitem->v.num = result;
        return true;
    }
};

// The engine fixture with the commands file loaded and a new sheet "Main".
class MainSheetTest : public EngineTest {
protected:
    wsrec *ws = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this check keeps
        // sheet() from running without the commands.
        ASSERT_TRUE(cmdsloaded()) << "commands file not loaded";
        ws = sheet("Main");
    }
};
