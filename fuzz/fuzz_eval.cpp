// Fuzz target: evaluation. The input is a small sheet, entries separated by
// "|", each a cell reference, one blank and the text as typed (a formula
// starts with "="); an entry without a readable reference goes to one of the
// cells at the sheet's edges. The sheet is recalculated in the natural, the
// row and the column order, and its invariants are checked after each. A
// run that passes the budget of recalculation work aborts, so that a loop
// that never ends is found like a crash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/check.h"
#include "engine/entry.h"
#include "engine/eval.h"
#include "engine/recalc.h"
#include "engine/reftext.h"
#include "engine/valstack.h"
#include "fuzz_engine.h"
#include "lib/numparse.h"

namespace {

// Work units a sheet of at most 24 entries may take in one run: far above
// what any finite recalculation of it needs (24 stored rows of 32768 cells,
// walked once by each of 24 formulas, are 19 million), far below a loop
// that never ends.
constexpr u64 BUDGET = 200000000;

void overbudget() {
    fprintf(stderr, "fuzz_eval: recalculation passed its budget of %llu steps\n",
            static_cast<unsigned long long>(BUDGET));
    abort();
}

void check(wsrec *ws, const char *when) {
    std::string why;
    if (!sscheckws(ws, &why)) {
        fprintf(stderr, "fuzz_eval: %s: %s\n", when, why.c_str());
        abort();
    }
}

// The cells entries without a reference go to: corners and edges.
const s16 edgecells[][2] = {{0, 0},         {0, 32767},     {32767, 0},     {32767, 32767}, {32766, 32767},
                            {32767, 32766}, {0, 32766},     {32766, 0},     {1, 1},         {16383, 32767},
                            {32767, 16383}, {2, 32767}};

void enter(wsrec *ws, s16 row, s16 col, const std::string &typed) {
    rrr = row;
    ccc = col;
    www = ws;
    if (!typed.empty() && typed[0] == '=') {
        ssenter(packrc(row, row), packrc(col, col), ws, nullptr, nullptr, typed.c_str());
        return;
    }
    uchar text[LSTR_BUF + 1];
    size_t n = typed.size() > size_t(LSTR_MAX) ? size_t(LSTR_MAX) : typed.size();
    text[0] = uchar(n);
    memcpy(text + 1, typed.data(), n);
    text[n + 1] = 0;
    valrec nr{};
    const uchar *cur = text + 1;
    double v = 0;
    if (n) zoratof(&cur, &v, text + 1 + n);
    nr.type = n && cur == text + 1 + n ? VT_NUMBER : VT_STRING;
    nr.v.num = v;
    ssenter(packrc(row, row), packrc(col, col), ws, &nr, text, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();  // the commands file, once
    engine_reset();
    wsrec *ws = nullptr;
    uchar sn[] = {4, 'E', 'v', 'a', 'l', 0};
    if (!ssnewws(sn, 1, &ws, 0) || !ws) abort();
    www = ws;
    recalc_budget = BUDGET;
    recalc_overbudget = overbudget;

    std::string in(reinterpret_cast<const char *>(data), size > 4000 ? 4000 : size);
    for (char &c : in)
        if (c == 0 || c == '\n') c = ' ';
    std::vector<std::string> entries;
    for (size_t at = 0; at <= in.size() && entries.size() < 24;) {
        size_t bar = in.find('|', at);
        if (bar == std::string::npos) bar = in.size();
        entries.push_back(in.substr(at, bar - at));
        at = bar + 1;
    }
    ws->autocalc = 1;
    for (size_t i = 0; i < entries.size(); i++) {
        const std::string &e = entries[i];
        size_t sp = e.find(' ');
        s16 row = edgecells[i % 12][0], col = edgecells[i % 12][1];
        std::string typed = e;
        if (sp != std::string::npos && sp > 0 && sp < 20) {
            blk b;
            wsrec *on = nullptr;
            rrr = ccc = 0;
            www = ws;
            std::string ref = e.substr(0, sp);
            if (cvttorc(&b, &on, ref.c_str()) && on == ws && b.r1 >= 0 && b.c1 >= 0) {
                row = b.r1;
                col = b.c1;
                typed = e.substr(sp + 1);
            }
        }
        enter(ws, row, col, typed);
        reset_errors();
    }
    check(ws, "after the entries");
    for (u16 order : {0, 2, 1}) {
        ws->order = order;
        ws->ordstale = 1;
        ws->calcall = 1;
        ws->itcount = u16(order == 0 ? 3 : 1);  // natural order also iterates
        if (ssbuildorder(ws)) ssrecalc(ws, nullptr);
        reset_errors();
        check(ws, order == 0 ? "natural order" : order == 1 ? "column order" : "row order");
    }
    engine_reset();
    return 0;
}
