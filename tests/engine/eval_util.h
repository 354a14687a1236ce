// Helpers of the evaluator tests: hand-assembled byte code and a fixture
// that also resets the evaluator and the window layer.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "engine/eval.h"
#include "engine/valstack.h"
#include "engine_fixture.h"
#include "support/scwin_util.h"
#include "shell/event.h"
#include "support/resets.h"
#include "vxtokens.h"

// A code string built element by element.
struct code {
    std::vector<u8> b;
    code &op(u16 o) {
        if (o >= 256) {
            b.push_back(254);
            b.push_back(u8(o - 256));
        } else {
            b.push_back(u8(o));
        }
        return *this;
    }
    code &byte(u8 v) {
        b.push_back(v);
        return *this;
    }
    code &w16(s16 v) {
        b.push_back(u8(u16(v) & 0xFF));
        b.push_back(u8(u16(v) >> 8));
        return *this;
    }
    code &num(double v) {
        op(TK_NUMBER);
        u8 raw[8];
        memcpy(raw, &v, 8);
        b.insert(b.end(), raw, raw + 8);
        return *this;
    }
    code &k(u16 o, double v) {
        op(o);
        u8 raw[8];
        memcpy(raw, &v, 8);
        b.insert(b.end(), raw, raw + 8);
        return *this;
    }
    code &str(const char *s) {
        op(TK_STRING);
        b.push_back(u8(strlen(s)));
        b.insert(b.end(), s, s + strlen(s));
        return *this;
    }
    // Absolute cell value (or reference with base 4).
    code &cell(s16 r, s16 c, u16 base = TK_CELL_RC) { return op(base).w16(r).w16(c); }
    code &block(s16 r1, s16 r2, s16 c1, s16 c2, u8 flags = 15) {
        return op(TK_BLOCK).byte(flags).w16(r1).w16(r2).w16(c1).w16(c2);
    }
    code &fn(u16 tok, u8 count) { return op(tok).byte(count); }
    // A jump opcode whose displacement is patched later; returns the
    // operand's position.
    u32 jump(u16 o) {
        op(o);
        u32 at = u32(b.size());
        w16(0);
        return at;
    }
    // Lets the jump operand at `at` lead to the current end.
    void land(u32 at) { patch(at, u32(b.size())); }
    void patch(u32 at, u32 target) {
        s16 d = s16(s32(target) - s32(at));
        b[at] = u8(u16(d) & 0xFF);
        b[at + 1] = u8(u16(d) >> 8);
    }
    u32 here() const { return u32(b.size()); }
    code &end() { return op(TK_END); }
    const u8 *data() const { return b.data(); }
};

class EvalTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eval_reset();
        scwin_fakes_free();
        reset_window_state();
        reset_event_state();
    }
    void TearDown() override {
        eval_reset();
        scwin_fakes_free();
        reset_window_state();
        reset_event_state();
        EngineTest::TearDown();
    }
    // Runs the code with the stack empty; the result entry.
    valrec run(code &c) {
        c.end();
        const u8 *keep = curequ;
        sccheckstack(65);
        curvalue = scstack;
        valrec *r = sseval(c.data());
        curequ = keep;
        return r ? *r : valrec{};
    }
    static std::string vtext(const valrec &v) {
        clstr t = vstext(&v);
        return std::string(reinterpret_cast<const char *>(t + 1), t[0]);
    }
    // An error cell holding the code.
    static void errcell(wsrec *ws, s16 r, s16 c, u16 code) {
        num(ws, r, c, 0);
        getcell(ws, r, c);
        apitem->flags = u8((apitem->flags & ~CK_MASK) | CK_ERROR);
        apitem->v.err = code;
    }
    static bool isnum(const valrec &v, double x) { return v.type == VT_NUMBER && v.v.num == x; }
    static bool iserr(const valrec &v, u16 code) { return v.type == VT_ERROR && v.v.err == code; }
};

// EvalTest with one new sheet, current, and the current cell A1.
class EvalSheetTest : public EvalTest {
protected:
    wsrec *ws = nullptr;
    void SetUp() override {
        EvalTest::SetUp();
        ws = sheet();
        rrr = ccc = 0;
    }
};
