// Stand-ins for the script layer and shell services of the evaluator and
// the recalculation: they record what they are asked and answer plainly.
#include "standin/eval_standins.h"

#include <map>

#include "engine/eval.h"
#include "engine/evalsvc.h"
#include "lib/ustr.h"
#include "standin/record.h"

namespace {
standin_log g_calls;
// The bytes at code stay the caller's; functions holds offsets into them, while globals is storage
// owned here.
struct testscript {
    const u8 *code;
    std::vector<u32> functions;
    std::vector<valrec> globals;
};
// Keyed by the script's address, so scripts never registered are simply not found; entries last
// until the reset.
std::map<scriptrec *, testscript> g_scripts;
// Negative means no key ever; zero or more is the number of calls still to be answered 0.
int g_iskey_after = -1;
int g_iskey_calls = 0;
std::string n(long v) { return std::to_string(v); }
}  // namespace

const std::vector<std::string> &standin_eval_calls() { return g_calls.calls; }
int standin_eval_count(const std::string &name) { return g_calls.count(name); }

void standin_eval_script(scriptrec *s, const u8 *code, const std::vector<u32> &functions, u16 nglobals) {
    testscript &t = g_scripts[s];
    t.code = code;
    t.functions = functions;
    // Registering the same script again rebuilds its variables, so pointers handed out earlier by
    // standin_eval_global must not be used afterwards.
    t.globals.assign(nglobals, valrec{});
}

valrec *standin_eval_global(scriptrec *s, u16 index) {
    auto it = g_scripts.find(s);
    // With 3 variables, index 2 is the last accepted and 3 gives null. Using find keeps a lookup
    // from adding an empty entry.
    if (it == g_scripts.end() || index >= it->second.globals.size()) return nullptr;
    return &it->second.globals[index];
}

void standin_eval_iskey_after(int after) { g_iskey_after = after; }
int standin_eval_iskey_calls() { return g_iskey_calls; }

void standin_eval_reset() {
    g_calls.calls.clear();
    // Owned values are released before the map is cleared, since clearing drops the records that
    // hold their pointers.
    for (auto &s : g_scripts)
        for (valrec &v : s.second.globals)
            if (v.type == VT_OWNED) if_free(&v.v.owned);
    g_scripts.clear();
    g_iskey_after = -1;
    g_iskey_calls = 0;
}

const u8 *scfunction(scriptrec *s, u16 index) {
    auto it = g_scripts.find(s);
    if (it == g_scripts.end() || index >= it->second.functions.size()) return nullptr;
    // An entry offset of 6 yields code + 6, a pointer into the caller's bytes.
    return it->second.code + it->second.functions[index];
}

valrec *scglobal(scriptrec *s, u16 index) { return standin_eval_global(s, index); }

u16 scgetimport(scriptrec *, u16 index, scriptrec **bound, s32 *value, clstr *module, clstr *name) {
    g_calls.note("scgetimport", n(index));
    *bound = nullptr;
    *value = -1;
    *module = *name = nullptr;
    return 0;
}

u16 scexecute(scriptrec *, u32 offset, u16 now, s32 adjustment) {
    g_calls.note("scexecute", n(long(offset)) + "," + n(now) + "," + n(adjustment));
    return 0;
}

u16 sscmd(const u8 *cmd, u16 len) {
    // The first byte is read only when len is nonzero: 3 bytes starting with 5 log "sscmd(3,5)",
    // none log "sscmd(0)".
    g_calls.note("sscmd", n(len) + (len ? "," + n(cmd[0]) : ""));
    return 1;
}

void apshowerror() { g_calls.note("apshowerror"); }

void xfcnexec(valrec *, u16 count, valrec *result, clstr, clstr) {
    g_calls.note("xfcnexec", n(count));
    // The call fails with EV_CALL in result, whatever the arguments.
    set_perr(result, EV_CALL);
}

// Counts down as it is polled: set to 2, the first two calls answer 0 and the third and later ones
// 1.
u16 WNIsKey() {
    g_iskey_calls++;
    if (g_iskey_after < 0) return 0;
    if (g_iskey_after == 0) return 1;
    g_iskey_after--;
    return 0;
}

void WNUpdateWindows() { g_calls.note("WNUpdateWindows"); }

void edcalc(chart *, blk *) { g_calls.note("edcalc"); }
