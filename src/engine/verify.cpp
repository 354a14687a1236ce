// Verification of formula code and recalculation order read from files.
#include "engine/verify.h"

#include <vector>

#include "engine/eval.h"
#include "engine/recalc.h"
#include "engine/sheet.h"
#include "lib/cmdfile.h"
#include "vxtokens.h"

namespace {

inline s16 get16s(const u8 *p) { return s16(u16(p[0] | (u16(p[1]) << 8))); }

// Entries a built-in function of token tok pops (its arguments), or -1 when
// the token is not a function a formula may hold. size is the element's
// size, count its count byte; the evaluator must read the element as the
// walk measures it.
s32 functionargs(u16 tok, u32 size, u8 count) {
    if (tok >= VX_NTOKENS) return -1;
    const evalfndef &d = evalfns()[tok];
    if ((d.nargs < 0) != (size == 2)) return -1;
    if (d.nargs >= 0) return d.nargs;
    const tokdef *t = gettok(tok);
    if (t && (count < t->minargs || count > t->maxargs)) return -1;
    return count;
}

// Whether the absolute rows and columns of a reference element lie inside
// the sheet (relative ones wrap around it when they are used).
bool refinside(const u8 *p) {
    u8 op = p[0];
    auto ok = [](const u8 *q, bool abs) { return !abs || get16s(q) >= 0; };
    if (op <= 7) return ok(p + 1, op & 2) && ok(p + 3, op & 1);
    if (op == 8) return ok(p + 2, p[1] & 1) && ok(p + 4, p[1] & 4) && ok(p + 6, p[1] & 2) && ok(p + 8, p[1] & 8);
    if (op >= 11 && op <= 18) {
        u8 bits = u8((op - 11) & 3);
        return ok(p + 2, bits & 2) && ok(p + 4, bits & 1);
    }
    if (op == 19) return ok(p + 3, p[2] & 1) && ok(p + 5, p[2] & 4) && ok(p + 7, p[2] & 2) && ok(p + 9, p[2] & 8);
    return true;
}

}  // namespace

u16 ssverifyformula(const u8 *code, u32 len) {
    if (!code || len == 0 || len > 65535) return 0;
    if (len == 1) return code[0] == TK_END;  // evaluates to nothing
    // Element starts and the goal-seek expression each lies in.
    std::vector<u8> start(len, 0);
    std::vector<s32> region(len, -1);
    std::vector<u32> goals;
    u32 at = 0;
    for (;;) {
        if (at >= len) return 0;
        u32 n = ssopsize(code + at, len - at);
        if (!n) return 0;
        start[at] = 1;
        region[at] = goals.empty() ? -1 : s32(goals.back());
        u8 op = code[at];
        if (op == TK_GOALMARK) goals.push_back(at);
        if (op == TK_GOALSEEK) {
            if (goals.empty()) return 0;
            goals.pop_back();
        }
        if (op == TK_END) {
            if (at + 1 != len || !goals.empty()) return 0;
            break;
        }
        at += n;
    }
    // Depth on entry to each element, walked forward (every jump goes forward).
    std::vector<s32> depth(len, -1);
    std::vector<s32> floors;  // depth at which each open goal expression starts
    depth[0] = 0;
    u8 prev = TK_END;
    for (at = 0; at < len;) {
        u8 op = code[at];
        u32 n = ssopsize(code + at, len - at);
        s32 d = depth[at];
        s32 floor = floors.empty() ? 0 : floors.back();
        if (d < 0) {
            // Never reached on the way: it must still be a formula element.
            if (op == TK_GOALMARK || op == TK_GOALSEEK) return 0;
            d = -1;
        }
        s32 pops = 0, pushes = 0;
        bool falls = true;
        s32 target = -1;
        switch (op) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
        case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23:
        case TK_NUMBER: case TK_STRING:
            if (!refinside(code + at)) return 0;
            pushes = 1;
            break;
        case 26:  // a variable of the sheet's own script
            if (code[at + 1] != 2) return 0;
            pushes = 1;
            break;
        case 27:  // a call of a function the sheet imports, then its result
            if (code[at + 2] != 2 || at + n >= len || code[at + n] != TK_S_RESULT) return 0;
            pops = code[at + 1];
            break;
        case TK_S_RESULT:
            if (prev != 27) return 0;
            pushes = 1;
            break;
        case 28: case 29: {
            s64 t = s64(at) + 1 + get16s(code + at + 1);
            if (t < s64(at) + 3 || t >= s64(len) || !start[size_t(t)] || region[size_t(t)] != region[at] ||
                code[size_t(t)] == TK_S_RESULT)
                return 0;
            target = s32(t);
            if (op == 28) pops = 1;
            else falls = false;
            break;
        }
        case TK_GOALMARK:
            // The guess and the known value become the result; the
            // expression up to the end mark runs on its own from below them.
            if (d >= 0 && d - 2 < floor) return 0;
            pops = 2;
            if (d >= 0) floors.push_back(d - 2);
            break;
        case TK_GOALSEEK:
            if (floors.empty() || d != floor + 1) return 0;
            floors.pop_back();
            break;
        case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40:
        case 41: case TK_IF:
            break;
        case 42: case 43: case 44: case 45: case 50: case 56:
        case 63: case 64: case 65: case 66: case 67: case 68: case 69: case 70: case 71: case 72:
            pops = 1;
            pushes = 1;
            break;
        case 46: case 47: case 48: case 49: case 52: case 53: case 54: case 55:
        case 57: case 58: case 59: case 60: case 61: case 62: case 105:
            pops = 2;
            pushes = 1;
            break;
        case TK_OPAQUE:
            pushes = 1;
            break;
        case TK_ESCAPE: {
            u16 tok = u16(256 + code[at + 1]);
            if (tok >= VX_NTOKENS) return 0;
            s8 k = evalfns()[tok].nargs;
            pops = k > 0 ? k : 0;
            pushes = 1;
            break;
        }
        case TK_END:
            if (d != 1 && d >= 0) return 0;
            if (d < 0) return 0;
            falls = false;
            break;
        default:
            if (op < 73 || op > 241 || op == TK_PLUS || (op >= TK_UNUSED236 && op <= TK_UNUSED241)) return 0;
            pops = functionargs(op, n, n > 1 ? code[at + 1] : 0);
            if (pops < 0) return 0;
            pushes = 1;
            break;
        }
        if (d >= 0) {
            if (d - pops < floor) return 0;
            s32 next = d - pops + pushes;
            auto reach = [&](u32 t) {
                if (t >= len) return false;
                if (depth[t] < 0) depth[t] = next;
                return depth[t] == next;
            };
            if (target >= 0 && !reach(u32(target))) return 0;
            if (falls && !reach(at + n)) return 0;
        }
        prev = op;
        at += n;
    }
    return 1;
}

u16 ssverifyorder(const wsrec *ws) {
    if (!ws) return 0;
    if (ws->nords == 0) return 1;
    if (!ws->ords) return 0;
    for (u32 b = 0; b < ws->nords; b++) {
        const ordblk *blk = ws->ords[b];
        if (!blk || blk->used < sizeof(ordblk)) return 0;
        const u8 *p = blk->ops();
        const u8 *end = reinterpret_cast<const u8 *>(blk) + blk->used;
        while (p < end) {
            u8 op = *p++;
            u32 operand = op == ORD_ROW || op == ORD_COL ? 2 : op == ORD_CELL ? 4 : 0;
            if (u32(end - p) < operand) return 0;
            switch (op) {
            case ORD_ROW: case ORD_COL:
                if (get16s(p) < 0) return 0;
                break;
            case ORD_CELL:
                if (get16s(p) < 0 || get16s(p + 2) < 0) return 0;
                break;
            case ORD_NEXTROW: case ORD_NEXTCOL:
                break;
            case ORD_NEXTBLK:
                if (b + 1 >= ws->nords) return 0;
                p = end;
                continue;
            case ORD_END:
                return 1;
            default:
                return 0;
            }
            p += operand;
        }
    }
    return 0;  // no end operation
}
