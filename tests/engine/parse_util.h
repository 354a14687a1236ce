// Helpers of the parser, unparser and walker tests: parsing into a byte
// vector, hex display, and a fixture with a current sheet and cell.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "engine/extref.h"
#include "engine/parse.h"
#include "engine/reftext.h"
#include "engine/refwalk.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "engine_fixture.h"
#include "script/script.h"

using bytes = std::vector<u8>;

inline std::string hex(const bytes &b) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < b.size(); i++) {
        snprintf(buf, sizeof buf, "%02X", b[i]);
        if (i) s += ' ';
        s += buf;
    }
    return s;
}

class ParseTest : public MainSheetTest {
protected:
    void SetUp() override {
        MainSheetTest::SetUp();
        if (HasFatalFailure()) return;
        at(1, 1);  // B2
    }
    void TearDown() override {
        parsing = 0;
        // Nothing stores the code of these parses: give back the import
        // uses no formula record holds.
        for (wsrec *on = firstws; on; on = on->next) {
            std::vector<u32> held = ssimpheld(on);
            for (u16 i = 0; i < on->nimpfuncs; i++)
                while (on->impfuncs[i].entry && on->impfuncs[i].uses > held[i]) ssdropwsimp(on, i);
        }
        EngineTest::TearDown();
    }
    void at(s16 r, s16 c) {
        rrr = r;
        ccc = c;
    }
    // The code of a parse (empty when it failed), in layout mode when asked.
    static bytes P(const char *text, bool layout = false) {
        parsing = layout ? 1 : 0;
        u16 n = ssparser(text);
        parsing = 0;
        return n ? bytes(tokbuf, tokbuf + n) : bytes();
    }
    // Parse, then the text of the code.
    std::string PU(const char *text, bool layout = false) {
        bytes b = P(text, layout);
        EXPECT_FALSE(b.empty()) << text << ": p_err " << p_err;
        return ssunparsecode(ws, b.data(), u32(b.size()));
    }
    static std::string U(wsrec *on, const bytes &b) { return ssunparsecode(on, b.data(), u32(b.size())); }
};
