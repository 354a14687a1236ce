// Helpers of the tests that enter formula text: a fixture with a sheet that
// parses formulas into cells and reads them and their numbers back, a
// sheet's values, and formula text evaluated straight.
#pragma once
#include <map>
#include <string>

#include "engine/cells.h"
#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/unparse.h"
#include "engine/valstack.h"
#include "engine_fixture.h"

class FormulaTest : public EngineTest {
protected:
    wsrec *ws = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        ws = sheet();
    }
    // Enters formula text at (r, c) of the sheet, 0-based.
    static bool put(wsrec *on, s16 r, s16 c, const char *text) {
        www = on;
        rrr = r;
        ccc = c;
        u16 n = ssparser(text);
        return n && formula(on, r, c, tokbuf, s16(n), 0);
    }
    bool put(s16 r, s16 c, const char *text) { return put(ws, r, c, text); }
    // The unparsed formula of (r, c), "<none>" when there is none.
    static std::string ftext(wsrec *on, s16 r, s16 c) {
        getcell(on, r, c);
        if (!(aitem.flags & CF_FORMULA)) return "<none>";
        rrr = r;
        ccc = c;
        return ssunparsestr(on, aitem.formula);
    }
    std::string ftext(s16 r, s16 c) { return ftext(ws, r, c); }
    // The number in (r, c), or -1 when the cell holds none.
    static double at(wsrec *on, s16 r, s16 c) {
        getcell(on, r, c);
        return cellkind(&aitem) == CK_NUMBER ? aitem.v.num : -1;
    }
    double at(s16 r, s16 c) { return at(ws, r, c); }
};

// The numbers and errors of a sheet's cells by (row, column), as texts.
inline std::map<std::pair<int, int>, std::string> sheetvalues(wsrec *on) {
    std::map<std::pair<int, int>, std::string> out;
    for (s32 r = 0; r <= on->lastrow; r++) {
        rowrec *rp = on->rowtab[r];
        if (!rp) continue;
        for (s32 c = rp->c1; c <= rp->c2; c++) {
            const cellrec *cell = rp->cell(s16(c));
            if (cellkind(cell) == CK_NUMBER) out[{r, c}] = std::to_string(cell->v.num);
            else if (cellkind(cell) == CK_ERROR) out[{r, c}] = "#" + std::to_string(cell->v.err);
        }
    }
    return out;
}

// Parses formula text at the current cell and runs the evaluator on it:
// the result (just above the stack top the run started from), or null
// with the parse error in why.
inline const valrec *evalformula(const char *f, std::string *why) {
    p_err = 0;
    u16 len = ssparser(f);
    if (!len || p_err) {
        *why = "parse error " + std::to_string(p_err);
        return nullptr;
    }
    if (!scstack) sccheckstack(65);
    valstack_reset();
    valrec *base = curvalue;
    curequ = tokbuf;
    sscalc();
    curvalue = base;
    return base + 1;
}

// The number a formula gives in the current sheet (www): -2 for an error
// value, whose code goes to *err (0 otherwise), -1 when it does not parse.
inline double askformula(const char *f, u16 *err = nullptr) {
    std::string why;
    const valrec *v = evalformula(f, &why);
    EXPECT_NE(v, nullptr) << f << ": " << why;
    if (!v) return -1;
    if (err) *err = v->type == VT_ERROR ? v->v.err : 0;
    if (v->type == VT_ERROR) return -2;
    return v->v.num;
}
