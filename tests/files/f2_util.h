// Helpers of the foreign-file tests: a sheet fixture on the real commands
// file, lines fed to the readers from memory, and byte dumps.
#pragma once
#include "dg_answers.h"
#include <cstdio>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/engine_fixture.h"
#include "engine/entry.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/reftext.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "lib/custfmt.h"
#include "lib/numfmt.h"
#include "shell/appinit.h"
#include "engine/eval.h"
#include "engine/valstack.h"
#include "support/resets.h"

using bytes = std::vector<u8>;

inline std::string hexdump(const u8 *b, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, "%02X", b[i]);
        if (i) s += ' ';
        s += buf;
    }
    return s;
}
inline std::string hexdump(const bytes &b) { return hexdump(b.data(), b.size()); }

// Lines handed out one by one, as a line reader of the open command does.
struct feed {
    static std::vector<std::string> lines;
    static size_t next;
    static std::string cur;
    static void set(const std::vector<std::string> &l) {
        lines = l;
        next = 0;
    }
    static void settext(const std::string &text) {
        std::vector<std::string> l;
        size_t a = 0;
        while (a <= text.size()) {
            size_t b = text.find('\n', a);
            if (b == std::string::npos) {
                if (a < text.size()) l.push_back(text.substr(a));
                break;
            }
            l.push_back(text.substr(a, b - a));
            a = b + 1;
        }
        set(l);
    }
    static u16 read(uchar **line) {
        if (next >= lines.size()) return 0;
        cur = lines[next++];
        *line = reinterpret_cast<uchar *>(cur.data());
        return 1;
    }
};

// Answers the next formula questions with these numbers, through the
// dialog script library's question function; after the last it answers 2.
inline void answers(std::vector<int> a) {
    std::vector<std::string> v;
    for (int x : a) v.push_back(std::to_string(x));
    dg_answers("DGAskNumber", v, "2");
}

// The cell's text as the sheet holds it: a number in general form, a
// text, "#err" for an error, "" for nothing.
inline std::string cellval(wsrec *ws, s16 r, s16 c) {
    getcell(ws, r, c);
    switch (cellkind(&aitem)) {
    case CK_NUMBER: {
        uchar b[LSTR_BUF];
        double v = aitem.v.num;
        str(b, &v);
        return S(b);
    }
    case CK_STEXT:
    case CK_LTEXT: return S(celltext(&aitem));
    case CK_ERROR: return "#err";
    default: return "";
    }
}

class F2Test : public EngineTest {
protected:
    wsrec *ws = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        static bool words = loadwordlists() >= 0;
        ASSERT_TRUE(words);
        ws = sheet("Main");
        rrr = ccc = 0;
    }
    void TearDown() override {
        decimal_separator = '.';
        thousands_separator = ',';
        EngineTest::TearDown();
    }
    std::string val(s16 r, s16 c) { return cellval(ws, r, c); }
    std::string ftext(s16 r, s16 c) {
        getcell(ws, r, c);
        if (!(aitem.flags & CF_FORMULA)) return "";
        rrr = r;
        ccc = c;
        www = ws;
        const u16 style = ws->refstyle;
        ws->refstyle = RS_A1;
        std::string t = ssunparsestr(ws, aitem.formula);
        ws->refstyle = style;
        return t;
    }
    // Enters typed text as the edit bar does (formulas start with "=").
    bool type(s16 r, s16 c, const char *text) {
        rrr = r;
        ccc = c;
        www = ws;
        if (text[0] == '=') return ssenter(packrc(r, r), packrc(c, c), ws, nullptr, nullptr, text);
        return ssenter(packrc(r, r), packrc(c, c), ws, nullptr, L(text), nullptr);
    }
};
