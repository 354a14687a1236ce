// The BIFF 2 expression decoder: parsed expressions to formula text on a
// stack of texts, with the argument rules of this program's functions.
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/unparse.h"
#include "files/biff.h"
#include "lib/cmdfile.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "lib/xlate.h"

// Turns a postfix token stream into infix formula text. The loop in unparseb reads one token at a
// time. Operands push a text with its binding strength onto the decoder's stack, and operators and
// calls pop their operands and push the joined text. Function tokens go through functab to
// funcfixed or funcvar, which reorder, add or adjust arguments before the call is written. Input
// that cannot be read stops the loop, while a construct with no equivalent only sets the
// untranslatable flag, so its text is still built. The lookup tables and flags below are read
// during a decoding, so they must be set before the call.
char destbuf[BIFF_DESTBUF];
const biffnames *biffnametab = nullptr;
u16 con_fl = 0;
u16 biffexternal = 1;
u32 bifflost = 0;

namespace {

// Operator rows: BIFF token, program opcode (carried, not used), text.
struct bwtok {
    u32 token;
    u32 opcode;
    // Message number of the operator's text; 0 in rows whose token has no operator text.
    s16 text;
    s16 zero;
};
const bwtok bwtokinfo[25] = {
    {0x12, 51, 2900, 0}, {0x13, 50, 2901, 0}, {0x14, 256, 1295, 0}, {0x03, 46, 2900, 0},
    {0x04, 47, 2901, 0}, {0x05, 48, 2902, 0}, {0x06, 49, 2903, 0},  {0x07, 52, 2904, 0},
    {0x08, 53, 2911, 0}, {0x09, 60, 2908, 0}, {0x0A, 61, 2909, 0},  {0x0B, 57, 2905, 0},
    {0x0C, 59, 2907, 0}, {0x0D, 58, 2906, 0}, {0x0E, 62, 2910, 0},  {0x0F, 256, 1298, 0},
    {0x10, 256, 1299, 0}, {0x11, 211, 1300, 0}, {0x16, 0, 0, 0},    {0x17, 25, 0, 0},
    {0x1C, 144, 0, 0},   {0x1D, 24, 0, 0},   {0x1E, 24, 0, 0},      {0x1F, 24, 0, 0},
    {0x15, 37, 0, 0},
};

// A result of 0 means either no row or a row without text. The callers ask only for tokens 0x03 to
// 0x13, which have both.
s16 optext(u32 token) {
    for (const bwtok &r : bwtokinfo)
        if (r.token == token) return r.text;
    return 0;
}

// Binding of the program's operators (1 loosest), 8 for an operand.
enum { P_ANDOR = 1, P_CMP = 2, P_CAT = 3, P_ADD = 4, P_MUL = 5, P_POW = 6, P_PREFIX = 7, P_ATOM = 8 };

// The default covers 0x0F to 0x11, the operators that join references. At P_PREFIX, instext then
// accepts only an unparenthesised atom as their right operand.
int opprec(u32 token) {
    switch (token) {
    case 0x03: case 0x04: return P_ADD;
    case 0x05: case 0x06: return P_MUL;
    case 0x07: return P_POW;
    case 0x08: return P_CAT;
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: return P_CMP;
    default: return P_PREFIX;
    }
}

// A finished piece of formula text. prec is the binding of its outermost operator, kept so that
// parentheses are added only once the surrounding operator is known.
struct entry {
    std::string text;
    int prec;
};

// A null message becomes empty text, so the result can be concatenated without a test.
std::string mess(u16 n) {
    const char *t = cgetmess(s16(n));
    return t ? std::string(t) : std::string();
}

// str leaves a length byte in out[0] and the characters from out[1].
std::string numtext(double d) {
    uchar out[LSTR_BUF + 1];
    str(out, &d);
    return std::string(reinterpret_cast<char *>(out + 1), out[0]);
}

// Parentheses appear only when the text binds looser than the place needs. A sum (4) under a
// multiplication (5) is wrapped; the same sum as the left operand of another sum (need 4) is not.
std::string paren(const entry &e, int need) {
    return e.prec < need ? "(" + e.text + ")" : e.text;
}

// The state of one decoding.
struct decoder {
    std::vector<entry> stk;
    // Equals the sum of size + 1 over stk. push and pop keep it in step, so stk must not be
    // changed past them.
    size_t used = 0;  // bytes the texts take in the buffer, NULs included
    // untrans alone lets decoding go on and marks the result; stop ends the token loop and makes
    // the helpers give up.
    bool untrans = false, stop = false;
    // Set by the first block reference and kept for the rest of the formula; funcvar then leaves
    // functions 54, 55 and 259 as calls.
    bool blockseen = false;
    // Missing-argument tokens seen since the last call that used them up. They push no text, so a
    // call's count must be lowered by this number before it pops.
    u16 missing = 0;
    bool ext = false;
    // External sheet index from 0, meaningful while ext is set; 0xFFFF when the token named sheet
    // 0.
    u16 extin = 0;

    void bad() {
        untrans = true;
        stop = true;
    }
    bool room(size_t more) {
        if (used + more > BIFF_DESTBUF) {
            bad();
            return false;
        }
        return true;
    }
    // When the buffer is full nothing is pushed and stop is set. A caller can therefore count on
    // its text being on top only while stop is clear.
    void push(std::string t, int prec = P_ATOM) {
        if (!room(t.size() + 1)) return;
        used += t.size() + 1;
        stk.push_back({std::move(t), prec});
    }
    bool need(size_t n) {
        if (stk.size() < n) {
            bad();
            return false;
        }
        return true;
    }
    // The stack must not be empty; callers establish that with need.
    entry pop() {
        entry e = std::move(stk.back());
        stk.pop_back();
        used -= e.text.size() + 1;
        return e;
    }
    // Popping first gives back the old text's bytes before the new text is measured against the
    // buffer.
    void replacetop(std::string t, int prec) {
        entry e = pop();
        (void)e;
        push(std::move(t), prec);
    }
    // U op T, with parentheses where an operand binds looser.
    void instext(const std::string &op, int prec) {
        if (!need(2)) return;
        // The right operand was pushed last, so it comes off first.
        entry t = pop(), u = pop();
        // The right side must bind one step tighter because equal operators group from the left:
        // subtracting B1-C1 from A1 keeps the parentheses, while A1-B1 followed by -C1 needs none.
        push(paren(u, prec) + op + paren(t, prec + 1), prec);
    }
    // name(args...) of the top n texts.
    void pushfunc(const std::string &name, size_t n, int prec = P_ATOM) {
        // With n of 0 the result is the name and an empty pair of parentheses.
        if (!need(n)) return;
        std::vector<entry> args(n);
        for (size_t i = n; i-- > 0;) args[i] = pop();
        std::string t = name + "(";
        for (size_t i = 0; i < n; i++) {
            if (i) t += char(arg_separator);
            t += args[i].text;
        }
        push(t + ")", prec);
    }
    // The top text less one.
    void decvalue() {
        if (!need(1)) return;
        const entry &e = stk.back();
        const uchar *s = reinterpret_cast<const uchar *>(e.text.c_str());
        double d = 0;
        zoratof(&s, &d);
        // A literal is folded, so 3 becomes 2. The parse must use up the whole text and give a
        // nonzero value; anything else, a plain 0 included, gets the subtraction written out, as
        // in A1 - 1. The new text is built before replacetop pops the entry that e refers to.
        if (!e.text.empty() && *s == 0 && d != 0) replacetop(numtext(d - 1), P_ATOM);
        else replacetop(paren(e, P_ADD) + " - 1", P_ADD);
    }
};

bool isquoted(const std::string &t) { return t.size() >= 2 && t.front() == '"' && t.back() == '"'; }

}  // namespace

namespace {

struct functab_init {
    biffunc rows[BIFF_NFUNCS];
    functab_init() {
        // Rows the list does not name keep token 256, which untransfunc flags and which is written
        // as FUNC and the index.
        for (biffunc &r : rows) r = {256, 0};
        // Each triple is the file's function index, the program's token and the fixed argument
        // count. The index must stay below BIFF_NFUNCS because it addresses rows directly.
        static const u32 t[][3] = {
            {1, 142, 0},   {2, 80, 1},    {3, 79, 1},    {4, 167, 0},   {5, 161, 0},   {6, 164, 0},
            {7, 163, 0},   {8, 207, 1},   {9, 206, 1},   {10, 145, 0},  {11, 135, 0},  {12, 166, 0},
            {15, 203, 1},  {16, 200, 1},  {17, 204, 1},  {18, 199, 1},  {19, 78, 0},   {20, 196, 1},
            {21, 192, 1},  {22, 193, 1},  {23, 194, 1},  {24, 147, 1},  {25, 149, 1},  {26, 150, 1},
            {27, 155, 2},  {29, 214, 0},  {30, 187, 2},  {31, 190, 3},  {32, 173, 1},  {33, 177, 1},
            {34, 74, 0},   {35, 73, 0},   {36, 54, 0},   {37, 55, 0},   {38, 56, 1},   {39, 154, 2},
            {41, 91, 3},   {42, 85, 3},   {43, 88, 3},   {44, 87, 3},   {45, 90, 3},   {46, 170, 0},
            {47, 94, 3},   {56, 125, 0},  {57, 119, 0},  {59, 123, 0},  {60, 127, 0},  {62, 134, 2},
            {63, 157, 0},  {64, 189, 0},  {65, 108, 3},  {66, 117, 3},  {67, 99, 1},   {68, 101, 1},
            {69, 103, 1},  {71, 109, 1},  {72, 110, 1},  {73, 111, 1},  {74, 95, 0},   {76, 209, 1},
            {77, 208, 1},  {82, 188, 0},  {84, 144, 0},  {97, 205, 2},  {98, 198, 1},  {99, 197, 1},
            {100, 143, 0}, {101, 213, 3}, {102, 215, 3}, {109, 195, 1}, {111, 171, 1}, {112, 174, 1},
            {113, 180, 1}, {114, 179, 1}, {115, 183, 0}, {116, 184, 0}, {117, 181, 2}, {118, 176, 1},
            {119, 191, 4}, {121, 172, 1}, {122, 9, 0},   {124, 188, 0}, {125, 233, 0}, {126, 79, 1},
            {127, 82, 1},  {128, 81, 1},  {129, 83, 1},  {131, 232, 1}, {140, 98, 1},  {141, 112, 1},
            {142, 128, 3}, {143, 131, 4}, {144, 130, 0}, {148, 210, 0}, {169, 162, 0}, {184, 148, 1},
            {193, 165, 0}, {194, 169, 0}, {195, 89, 3},  {196, 93, 3},  {197, 149, 1}, {199, 86, 3},
            // Functions the program lacks (named by text token + 1053).
            {0, 261, 0},   {13, 258, 0},  {14, 260, 0},  {28, 285, 0},  {40, 262, 3},  {48, 263, 2},
            {49, 264, 0},  {50, 265, 0},  {51, 266, 0},  {52, 267, 0},  {58, 268, 0},  {61, 269, 3},
            {70, 270, 1},  {75, 271, 1},  {83, 272, 1},  {86, 273, 1},  {105, 274, 1}, {120, 275, 0},
            {130, 276, 1}, {162, 277, 1}, {163, 278, 1}, {164, 279, 1}, {165, 280, 2}, {167, 281, 0},
            {168, 282, 0}, {183, 259, 0}, {189, 283, 3}, {190, 257, 1}, {198, 284, 1},
        };
        for (const auto &r : t) rows[r[0]] = {r[1], r[2]};
    }
};
// The rows are filled while the program's static objects are set up, so static initialisers in
// other files must not read functab.
const functab_init functab_rows;

}  // namespace

const biffunc *const functab = functab_rows.rows;

std::string bifffuncname(u32 token) {
    if (token <= 256) {
        const tokdef *d = gettok(u16(token));
        return d && d->name ? std::string(d->name) : std::string();
    }
    // Token 258, for example, takes message 1311.
    return mess(u16(token + TXT_BIFF_FUNCBASE));
}

namespace {

// A call the program's parser would refuse for its argument count.
bool badcount(u32 t, u16 n) {
    // Tokens from 256 up have no argument limits to check here, and 54, 55 and 56 are operators
    // rather than functions, so the test below 73 must not reach them.
    if (t >= 256 || t == 54 || t == 55 || t == 56) return false;
    if (t < 73) return true;  // not a function of the program
    const tokdef *d = gettok(u16(t));
    // A token without a definition counts as refused, as nothing gives its limits.
    return !d || n < d->minargs || n > d->maxargs;
}

// Functions whose call is still written but marks the formula untranslatable. Tokens 257 to 260
// are left out because funcfixed and funcvar rewrite them in terms the program has; above 260 only
// a name exists.
bool untransfunc(u32 t) {
    return t == 233 || t == 210 || t == 214 || t == 177 || t == 189 || t == 127 || t > 260 || t == 256;
}

// A call of a variable-argument function with n arguments.
void funcvar(decoder &d, u32 t, u16 n, u16 index) {
    if (d.missing) {
        // The file's count includes the missing arguments. Three arguments with one missing leave
        // two texts on the stack, so n becomes 2. The counter is cleared so that an enclosing call
        // does not subtract them again.
        n = n > d.missing ? u16(n - d.missing) : 0;
        d.missing = 0;
    }
    if (untransfunc(t)) d.untrans = true;
    if (index == 255) {
        // makefunc: the name is the text below the arguments.
        if (n < 1 || !d.need(n)) {
            d.bad();
            return;
        }
        // n counts the name as well, so n - 1 arguments lie above it. With foo, A1 and 2 on the
        // stack and n of 3, the result is foo called with A1 and 2.
        std::vector<entry> args(n - 1u);
        for (size_t i = args.size(); i-- > 0;) args[i] = d.pop();
        entry nm = d.pop();
        std::string name = nm.text;
        // The name may have come from a string token, whose quotes do not belong in a call.
        if (isquoted(name)) name = name.substr(1, name.size() - 2);
        for (entry &a : args) d.push(a.text, a.prec);
        d.pushfunc(name, args.size());
        return;
    }
    const std::string name = t == 256 ? "FUNC" + std::to_string(index) : bifffuncname(t);
    if (!d.need(n)) return;
    // These two become a call of function 182 on the number and a code, which is a base plus the
    // number of decimals. One argument means two decimals, giving 802 or 530.
    if (t == 258 || t == 260) {
        const int base = t == 258 ? 800 : 528;
        if (n < 1 || n > 3) {
            d.untrans = true;
            d.pushfunc(name, n);
            return;
        }
        std::string code;
        std::vector<entry> args(n);
        for (size_t i = n; i-- > 0;) args[i] = d.pop();
        entry num = args[0];
        if (n == 1) {
            code = std::to_string(base + 2);
        } else {
            std::string dec = args[1].text;
            size_t k = 0;
            while (k < dec.size() && uchar(dec[k]) < 33) k++;
            dec = dec.substr(k);
            const uchar *s = reinterpret_cast<const uchar *>(dec.c_str());
            double v = 0;
            zoratof(&s, &v);
            const bool whole = !dec.empty() && *s == 0 && v == std::trunc(v);  // no cast: v may be huge
            // A negative count has no code of its own, so the number is first passed through
            // function 155 with that count and the plain base is used.
            if (!dec.empty() && dec[0] == '-') {
                d.push(num.text, num.prec);
                d.push(args[1].text, args[1].prec);
                d.pushfunc(bifffuncname(155), 2);
                num = d.pop();
                code = std::to_string(base);
            } else if (whole && v != 0) {
                // A literal count is folded into the code and capped at 15: with base 800, 3 gives
                // 803 and 20 gives 815. The test against 15 comes before the cast, so the cast
                // sees only small values.
                code = std::to_string(base + (v > 15 ? 15 : int(v)));
            } else {
                // A count known only at evaluation, such as B1, stays in the formula as 800 + B1.
                // A literal 0 also comes here and gives 800 + 0.
                code = std::to_string(base) + " + " + dec;
            }
        }
        d.push(num.text, num.prec);
        d.push(code, code.find(' ') == std::string::npos ? P_ATOM : P_ADD);
        d.pushfunc(bifffuncname(182), 2);
        return;
    }
    if (t == 54 || t == 55 || t == 259) {
        // An operator joins two single values, while a block stands for many, so once a block has
        // been seen the call form is kept and flagged.
        if (d.blockseen) {
            d.untrans = true;
            d.pushfunc(name, n);
            return;
        }
        if (n <= 1) return;  // one argument stays as it is
        const std::string op = " " + mess(t == 54 ? 2912 : t == 55 ? 2913 : 2902) + " ";
        const int prec = t == 259 ? P_MUL : P_ANDOR;
        // Joined two at a time from the right, each side in parentheses.
        entry acc = d.pop();
        // For arguments a, b and c, acc starts as c, becomes (b) op (c), and ends as (a) op ((b)
        // op (c)).
        for (u16 i = 1; i < n; i++) {
            entry left = d.pop();
            acc = {"(" + left.text + ")" + op + "(" + acc.text + ")", prec};
        }
        d.push(acc.text, acc.prec);
        return;
    }
    if ((t == 195 || t == 183 || t == 184) && n == 1) {
        // The one-argument form relies on a default, which is written out as an explicit second
        // argument.
        d.push(t == 195 ? "10" : "1");
        n = 2;
    } else if (t == 188) {
        // The third argument and the result are positions counted from 1 in the file and from 0 in
        // the program. A start of 3 is passed as 2 and 1 is added to the result; an absent start
        // becomes 0.
        if (n == 2) {
            d.push("0");
        } else if (n == 3) {
            d.decvalue();
        } else {
            d.untrans = true;
            d.pushfunc(name, n);
            return;
        }
        d.pushfunc(name, 3);
        // A failed pushfunc leaves no result on top, so popping would take another entry or none.
        if (d.stop) return;
        entry c = d.pop();
        d.push("(" + c.text + " + 1)");
        return;
    } else if (t == 134) {
        if (n == 2) {
            entry b = d.pop(), a = d.pop();
            // The program takes these two in the opposite order.
            d.push(b.text, b.prec);
            d.push(a.text, a.prec);
        } else {
            d.untrans = true;
        }
    } else if (t == 130 && n != 4) {
        d.untrans = true;
    } else if (t == 142 && n == 2) {
        d.push("\" \"");
        n = 3;
    } else if (t == 119 || t == 123 || t == 125) {
        if (n == 3) {
            entry z = d.pop(), y = d.pop(), x = d.pop();
            // Arguments x, y, z become -(z), x, y: the last moves to the front with its sign
            // reversed.
            d.push("-(" + z.text + ")", P_PREFIX);
            d.push(x.text, x.prec);
            d.push(y.text, y.prec);
        } else {
            d.untrans = true;
        }
    }
    // Checked after the rewriting above, so that added arguments count.
    if (badcount(t, n)) d.untrans = true;
    d.pushfunc(name, n);
}

// A call of a fixed-argument function.
void funcfixed(decoder &d, u32 t, u16 n, u16 index) {
    if (t == 257) {
        if (!d.need(1)) return;
        d.pushfunc(bifffuncname(82), 1);
        if (d.stop) return;
        entry e = d.pop();
        // The call of function 82 gets the name of token 56 in front as a prefix operator. It
        // binds only as tightly as a comparison, so a tighter operator around it adds parentheses.
        d.push(bifffuncname(56) + " " + e.text, P_CMP);
        return;
    }
    if (d.missing) {
        // The program's fixed-count functions have no place for an omitted argument, so the
        // shortened call is flagged.
        d.untrans = true;
        n = n > d.missing ? u16(n - d.missing) : 0;
        d.missing = 0;
    }
    if (untransfunc(t)) d.untrans = true;
    if (!d.need(n)) return;
    if ((t == 195 || t == 183 || t == 184) && n == 1) {
        d.push(t == 195 ? "10" : "1");
        n = 2;
    } else if (((t >= 85 && t <= 91) || t == 93 || t == 94) && n == 3) {
        entry c = d.pop();
        // The middle argument selects a column, counted from 1 in the file and from 0 here, so 3
        // becomes 2. A quoted name cannot be reduced by one. The third argument is set aside to
        // reach it and then put back.
        if (isquoted(d.stk.back().text)) d.untrans = true;
        else d.decvalue();
        d.push(c.text, c.prec);
    } else if ((t == 213 || t == 215) && n >= 1) {
        d.decvalue();
    } else if ((t == 190 && n == 3) || (t == 191 && n == 4)) {
        std::vector<entry> rest;
        // Sets aside everything above the second argument, so that decvalue works on it: one text
        // for 190, two for 191. rest holds them last first, hence the backward loop when they
        // return.
        for (u16 i = 0; i < n - 2; i++) rest.push_back(d.pop());
        d.decvalue();
        for (size_t i = rest.size(); i-- > 0;) d.push(rest[i].text, rest[i].prec);
    }
    if (d.stop) return;
    const std::string name = t == 256 ? "FUNC" + std::to_string(index) : bifffuncname(t);
    if (badcount(t, n)) d.untrans = true;
    // Token 56 is an operator word, so its text is marked as loosely binding and gets parentheses
    // inside tighter operators.
    d.pushfunc(name, n, t == 56 ? P_CMP : P_ATOM);
}

u16 rd16(const u8 *p) { return u16(p[0] | (p[1] << 8)); }

// The text of the array constant at extra[*pos]; false when it does not
// fit the data or holds a value with no text.
bool getarray(decoder &d, const u8 *extra, u32 extralen, u32 *pos) {
    // Works on a copy of the position, so *pos moves only when the whole array was read.
    u32 p = *pos;
    if (!extra || p + 3 > extralen) return false;
    // The column count is one byte, in which 0 stands for 256.
    u32 cols = extra[p] ? extra[p] : 256;
    u32 rows = rd16(extra + p + 1);
    p += 3;
    std::string t = "{";
    for (u32 r = 0; r < rows; r++) {
        if (r) t += ';';
        for (u32 c = 0; c < cols; c++) {
            if (c) t += char(arg_separator);
            if (p >= extralen) return false;
            const u8 type = extra[p++];
            if (type == 1) {
                if (p + 8 > extralen) return false;
                double v;
                memcpy(&v, extra + p, 8);
                p += 8;
                t += numtext(v);
            } else if (type == 2) {
                // The length byte must be inside the data before it is read, and the characters it
                // announces must be inside as well.
                if (p >= extralen || p + 1 + extra[p] > extralen) return false;
                std::string raw(reinterpret_cast<const char *>(extra + p + 1), extra[p]);
                if (biffexternal && !raw.empty()) bifflost += ec2wc(reinterpret_cast<uchar *>(&raw[0]), u32(raw.size()));
                t += raw;
                p += 1u + extra[p];
            } else if (type == 4) {
                if (p + 8 > extralen) return false;
                t += mess(extra[p] ? TXT_BIFF_TRUE : TXT_BIFF_FALSE);
                p += 8;
            } else {
                return false;  // an error value, or no value
            }
            // Ends the work early on a large array whose text push would refuse anyway.
            if (t.size() > BIFF_DESTBUF) return false;
        }
    }
    *pos = p;
    d.push(t + "}");
    return true;
}

// Writes a reference as it is or, between the external sheet tokens, as 'sheet:reference' in
// single quotes. An unknown sheet ends the decoding; a known but unusable one is still written and
// only flagged.
void reference(decoder &d, const std::string &text) {
    if (!d.ext) {
        d.push(text);
        return;
    }
    bool usable = false;
    const std::string *sheet = biffnametab ? biffnametab->extsheet(d.extin, &usable) : nullptr;
    if (!sheet) {
        d.bad();
        return;
    }
    if (!usable) d.untrans = true;
    d.push("'" + *sheet + ":" + text + "'");
}

}  // namespace

u16 unparseb(const u8 *code, u16 len, const u8 *extra, u32 extralen, u16 *untranslatable, u16 *isref,
             u16 *array, u16 *table) {
    *untranslatable = *isref = *array = *table = 0;
    decoder d;
    // Position in extra. Array constants and area lists use that data in token order, so each must
    // advance it by exactly its own size.
    u32 xpos = 0;
    u32 ntokens = 0;
    u16 pos = 0;
    // Reported as isref only when the reference is the sole token. Parentheses or external sheet
    // tokens around it raise ntokens and rule that out.
    bool ref = false;
    while (pos < len && !d.stop) {
        const u8 tok = code[pos];
        ntokens++;
        u8 t = tok;
        // The ranges from 0x40 and from 0x60 repeat the operand tokens from 0x20 in other classes,
        // which make no difference to the text: 0x44 and 0x64 both become 0x24.
        if (t >= 0x40 && t < 0x80) t = u8((t & 0x1F) | 0x20);
        // The token's size; the operands must lie inside the stream.
        auto have = [&](u16 n) {
            if (u32(pos) + n > len) {
                // The break after a failed check leaves only the switch, with pos unchanged; the
                // stop flag set here is what ends the loop.
                d.bad();
                return false;
            }
            return true;
        };
        const u8 *op = code + pos;
        if (tok >= 0x80) {
            d.bad();
            break;
        }
        switch (t) {
        case 0x01:
            if (!have(4)) break;
            *array = 1;
            d.untrans = true;
            pos += 4;
            break;
        case 0x02:
            if (!have(4)) break;
            *table = 1;
            // Pushes no text; the table flag makes the empty stack acceptable at the end.
            pos += 4;
            break;
        case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
        case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11:
            d.instext(mess(u16(optext(t))), opprec(t));
            pos += 1;
            break;
        case 0x12: case 0x13: {
            pos += 1;
            if (!d.need(1)) break;
            entry e = d.pop();
            d.push(mess(u16(optext(t))) + paren(e, P_PREFIX), P_PREFIX);
            break;
        }
        case 0x14: {
            pos += 1;
            if (!d.need(1)) break;
            entry e = d.pop();
            char pct[LSTR_BUF];
            VX_sprintf(pct, cgetmess(TXT_BIFF_PERCENT));
            d.push(paren(e, P_PREFIX) + pct, P_PREFIX);
            break;
        }
        case 0x15: {
            pos += 1;
            if (!d.need(1)) break;
            entry e = d.pop();
            // Counts as an atom from here on, so paren adds no second pair.
            d.push("(" + e.text + ")");
            break;
        }
        case 0x16:
            d.missing++;
            pos += 1;
            break;
        case 0x17: {
            // The first check lets op[1] be read, the second covers the characters it counts.
            if (!have(2) || !have(u16(2 + op[1]))) break;
            std::string raw(reinterpret_cast<const char *>(op + 2), op[1]);
            if (biffexternal && !raw.empty()) bifflost += ec2wc(reinterpret_cast<uchar *>(&raw[0]), u32(raw.size()));
            std::string s = "\"";
            for (char ch : raw) {
                // A quote inside the text is doubled, as the enclosing quotes would otherwise end
                // early.
                if (ch == '"') s += '"';
                s += ch;
            }
            d.push(s + "\"");
            pos += u16(2 + op[1]);
            break;
        }
        case 0x19: {
            if (!have(3)) break;
            const u8 flags = op[1], w = op[2];
            u16 size = 3;
            if (flags & 0x04) {
                // A list of w + 1 bytes follows the three fixed ones, so w of 3 makes the token 7
                // bytes long.
                size = u16(3 + w + 1);
                if (!have(size)) break;
                // The selector is reduced now, while it is on top; by the time the call is written
                // the choices lie above it.
                d.decvalue();
            } else if (flags & 0x10) {
                d.pushfunc(bifffuncname(167), 1);
            }
            pos += size;
            break;
        }
        case 0x1A: {
            if (!have(8)) break;
            d.ext = true;
            // The file numbers sheets from 1. Sheet 0 becomes 0xFFFF rather than wrapping to it by
            // accident of arithmetic.
            d.extin = u16(op[5] ? op[5] - 1 : 0xFFFF);
            pos += 8;
            break;
        }
        case 0x1B:
            if (!have(4)) break;
            d.ext = false;
            pos += 4;
            break;
        case 0x1C:
            if (!have(2)) break;
            d.push(op[1] == 0x2A ? bifffuncname(145) + "()" : bifffuncname(144) + "()");
            pos += 2;
            break;
        case 0x1D:
            if (!have(2)) break;
            d.push(op[1] ? "1" : "0");
            pos += 2;
            break;
        case 0x1E:
            if (!have(3)) break;
            d.push(std::to_string(rd16(op + 1)));
            pos += 3;
            break;
        case 0x1F: {
            if (!have(9)) break;
            double v;
            memcpy(&v, op + 1, 8);
            d.push(numtext(v), v < 0 ? P_PREFIX : P_ATOM);
            pos += 9;
            break;
        }
        case 0x20:
            if (!have(7)) break;
            d.untrans = true;
            // When the record is continued the array's data is not read, and a message text stands
            // in for it.
            if (con_fl) d.push(mess(TXT_BIFF_CONTARRAY));
            else if (!getarray(d, extra, extralen, &xpos)) d.bad();
            pos += 7;
            break;
        case 0x21: {
            if (!have(2)) break;
            // The index is replaced before the row is bound, so the table is not addressed past
            // its end; the real test follows.
            const biffunc &f = functab[op[1] < BIFF_NFUNCS ? op[1] : 0];
            if (op[1] >= BIFF_NFUNCS) {
                d.bad();
                break;
            }
            funcfixed(d, f.token, u16(f.args), op[1]);
            pos += 2;
            break;
        }
        case 0x22: {
            if (!have(3)) break;
            // Only the low seven bits are the count. Index 255 marks a function named by a text on
            // the stack.
            const u16 n = op[1] & 0x7F, index = op[2];
            if (index == 255) {
                funcvar(d, 0, n, 255);
            } else if (index >= BIFF_NFUNCS) {
                d.bad();
            } else {
                funcvar(d, functab[index].token, n, index);
            }
            pos += 3;
            break;
        }
        case 0x38: {
            if (!have(3)) break;
            d.untrans = true;
            const u16 n = op[1] & 0x7F, index = op[2];
            if (index >= BIFF_NFUNCS) {
                d.bad();
                break;
            }
            d.pushfunc(bifffuncname(functab[index].token), n);
            pos += 3;
            break;
        }
        case 0x23: {
            if (!have(8)) break;
            const u16 i = rd16(op + 1);
            const std::string *nm = nullptr;
            bool isr = false;
            if (i >= 1 && biffnametab) {
                // Name numbers start at 1 in the file and at 0 in the tables; number 0 leaves nm
                // null and ends the decoding.
                if (d.ext) nm = biffnametab->extname(d.extin, u16(i - 1));
                else nm = biffnametab->name(u16(i - 1), &isr);
            }
            if (!nm) {
                d.bad();
                break;
            }
            if (!d.ext && !isr) d.untrans = true;
            reference(d, *nm);
            pos += 8;
            break;
        }
        case 0x24: case 0x2C: {
            if (!have(4)) break;
            const u16 rw = rd16(op + 1);
            u16 abs = 3;
            // A set high bit marks a relative part and clears its bit in abs. A word of 0xC004
            // gives row 4 with abs 0.
            if (rw & 0x8000) abs &= ~1u;
            if (rw & 0x4000) abs &= ~2u;
            uchar out[CELLNAME_BUF + 8];
            ssmakecell(out, s16(rw & 0x3FFF), op[3], s16(abs), RS_A1);
            ref = true;
            reference(d, std::string(reinterpret_cast<char *>(out + 1), out[0]));
            pos += 4;
            break;
        }
        case 0x25: case 0x2D: {
            if (!have(7)) break;
            const u16 r1 = rd16(op + 1), r2 = rd16(op + 3);
            u16 abs = 0x0F;
            if (r1 & 0x8000) abs &= ~1u;
            if (r1 & 0x4000) abs &= ~2u;
            // The first row word governs bits 1 and 2, the second bits 4 and 8. A second word of
            // 0x8009 gives row 9 and leaves abs at 0x0B.
            if (r2 & 0x8000) abs &= ~4u;
            if (r2 & 0x4000) abs &= ~8u;
            uchar out[BLKNAME_BUF + 8];
            ssmakeblk(out, s16(r1 & 0x3FFF), u16(r2 & 0x3FFF), op[5], op[6], abs, RS_A1);
            ref = true;
            d.blockseen = true;
            reference(d, std::string(reinterpret_cast<char *>(out + 1), out[0]));
            pos += 7;
            break;
        }
        case 0x26: {
            if (!have(5)) break;
            d.untrans = true;
            if (!con_fl) {
                if (!extra || xpos + 2 > extralen) {
                    d.bad();
                    break;
                }
                const u32 n = rd16(extra + xpos);
                if (xpos + 2 + n * 6 > extralen) {
                    d.bad();
                    break;
                }
                // The list is a count and six bytes for each area, 14 bytes for two. It is skipped
                // so that a later array constant is read from its own start.
                xpos += 2 + n * 6;
            }
            pos += 5;
            break;
        }
        case 0x27: case 0x28:
            if (!have(5)) break;
            d.untrans = true;
            pos += 5;
            break;
        case 0x29: case 0x2E: case 0x2F:
            if (!have(2)) break;
            d.untrans = true;
            pos += 2;
            break;
        case 0x2A:
            if (!have(4)) break;
            d.untrans = true;
            d.push(mess(TXT_BIFF_REFERR));
            pos += 4;
            break;
        case 0x2B:
            if (!have(7)) break;
            d.untrans = true;
            d.push(mess(TXT_BIFF_REFERR));
            pos += 7;
            break;
        default:
            // Without a known size the next token cannot be found.
            d.bad();  // no meaning: the rest cannot be read
            break;
        }
    }
    std::string text;
    if (d.stk.size() == 1) {
        text = d.stk[0].text;
    } else {
        // A whole formula leaves one text. None is acceptable only for an array or table token or
        // an empty expression; otherwise the leftovers are joined with blanks and flagged.
        if (!d.stk.empty() || !(*array || *table || ntokens == 0)) d.untrans = true;
        for (size_t i = 0; i < d.stk.size(); i++) text += (i ? " " : "") + d.stk[i].text;
    }
    *isref = ref && ntokens == 1 ? 1 : 0;
    u16 n;
    // A cut text is no longer a formula, so it is flagged as well. At most 1023 characters and the
    // NUL reach destbuf.
    if (text.size() > 1023) {
        d.untrans = true;
        text.resize(255);
        n = 255;
    } else {
        n = u16(text.size());
    }
    memcpy(destbuf, text.data(), text.size());
    destbuf[text.size()] = 0;
    *untranslatable = d.untrans ? 1 : 0;
    return n;
}
