// The statement compiler: script source to one block of byte code, with
// its symbols and the module, import and export tables at its end.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/bytecode.h"
#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/unparse.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/compline.h"
#include "script/errors.h"
#include "script/script.h"
#include "script/statements.h"
#include "shell/startup.h"
#include "vxtokens.h"

// Compiles a script in one pass, driven by sccomp. c_block reads the first word of each statement
// and hands it to an st_ method, which appends byte code to out and calls c_block again for a
// body. Names in expressions are resolved by sccvtdata and sccvtfunc, which work while thescript
// is set. Forward jumps are written open and filled in once their target is known. At the end
// resolve looks for functions without a body, and writeoutput joins code and tables into one
// block. The state is shared, so one compilation has to finish before another starts.
u16 sclinenr = 0;

namespace {

// Texts of the compiler's own overflow errors.
enum : u16 { TX_TOOMANYIMPORTS = 1191 };

// Symbol flags.
enum : u16 { SY_FUNC = 1, SY_VAR = 2, SY_LOCAL = 4, SY_SCRIPT = 8, SY_IMPORT = 16, SY_FIXED = 0x40 };

// Entry 0 can stand for undefined because firstfunction puts an end byte before the first
// function, so a real entry is at least 1. Names are kept as typed and compared without regard to
// case.
struct symrec {
    std::string name;
    u32 entry = 0;     // code offset of a function's 246; 0 undefined
    u16 flags = 0;
    u16 count = 0;     // a function's argument count
    u16 index = 0;     // number within its kind
    u16 module = 0;    // an import's module number
};

// Statement words.
enum : u16 {
    // The order has to match the words of message 103, since c_gettoken returns a word's position
    // in that list. W_NONE is 20, which is also what a failed search in a list of 20 words
    // returns.
    W_IF, W_WHILE, W_SWITCH, W_FOR, W_FUNCTION, W_EXIT, W_CONTINUE, W_END, W_ELSE, W_ELSEIF, W_CASE,
    W_OTHER, W_RETURN, W_LET, W_DEFINE, W_ON, W_TO, W_STEP, W_CALL, W_ALL, W_NONE
};

// Kinds of block.
enum bkind { K_SCRIPT, K_FUNC, K_HANDLER, K_IF, K_WHILE, K_CASE, K_FOR };

// How a block ended.
enum bend { B_FAIL, B_EOT, B_END, B_ELSE, B_ELSEIF, B_CASE, B_OTHER };

struct wordlist {
    std::vector<std::string> words;
};

// A nested block gets a copy with its own kind, so an if inside a loop still knows the loop's exit
// list and restart point. Functions and handlers start from a fresh one, which keeps exit and
// continue from jumping out of the body.
struct ctx {
    bkind kind = K_SCRIPT;
    std::vector<u32> *wexits = nullptr;  // innermost loop with a test
    u32 wtop = 0;
    std::vector<u32> *sexits = nullptr;  // innermost selection
    std::vector<u32> *fexits = nullptr;  // innermost counted loop
    u32 frestart = 0;
    bool inbody = false;   // inside a function or handler
    int handler = -1;      // the handler being compiled
};

// ---- Compiler state ----------------------------------------------------------

scriptrec *thescript = nullptr;
std::vector<u8> out;
std::vector<std::unique_ptr<symrec>> syms;    // in order of creation
std::vector<std::unique_ptr<symrec>> locals;  // the head of the chain: newest last
std::vector<u8> scptbuf;                      // module area
u32 importsize = 0, exportsize = 0;
u16 m_err = 0;
u16 endofscript = 0;
bool been_function = false;
const uchar *mark = nullptr;
wordlist stmtwords, handlerwords;
// The function or handler being compiled.
u32 c_entry = 0;       // position of its 246
u16 c_argc = 0, c_nlocals = 0;
symrec *lastfunc = nullptr;  // the symbol sccvtfunc took last

u8 upper(uchar c) { return c_upper[c]; }

bool sameci(const std::string &a, const char *b, size_t n) {
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (upper(uchar(a[i])) != upper(uchar(b[i]))) return false;
    return true;
}

void loadwords(u16 n, wordlist &w) {
    char buf[LSTR_BUF];
    cbufmess(n, buf);
    w.words.clear();
    const char *p = buf;
    while (*p) {
        while (*p == ' ') p++;
        const char *s = p;
        while (*p && *p != ' ') p++;
        if (p > s) w.words.emplace_back(s, size_t(p - s));
    }
}

// ---- Output -----------------------------------------------------------------

void emit(u8 b) { out.push_back(b); }
void emit16(u16 v) {
    out.push_back(u8(v & 0xFF));
    out.push_back(u8(v >> 8));
}
// A jump opcode with an open displacement; the displacement's position.
u32 emitjump(u8 op) {
    emit(op);
    u32 at = u32(out.size());
    emit16(0);
    return at;
}
// Points the displacement at `at` to the target.
void setjump(u32 at, u32 target) {
    // The distance counts from the displacement's own first byte, not from the next instruction. A
    // displacement at 10 with target 50 holds 40, and one at 100 pointing back to 40 holds -60,
    // stored as C4 FF. A target too far for 16 bits gives error 11 and leaves the bytes as they
    // are.
    s64 d = s64(target) - s64(at);
    if (d < -32768 || d > 32767) {
        setp_err(11);
        return;
    }
    out[at] = u8(u16(s16(d)) & 0xFF);
    out[at + 1] = u8(u16(s16(d)) >> 8);
}
void sethere(u32 at) { setjump(at, u32(out.size())); }
void setall(std::vector<u32> &list) {
    for (u32 at : list) sethere(at);
    list.clear();
}
// A jump back to a known position.
void jumpto(u32 target) { setjump(emitjump(u8(TK_JUMP)), target); }

// ---- Tokens -------------------------------------------------------------------

bool wordchar(uchar c) { return (c_info[c] & CC_ALNUM) || c == '_' || c == ':' || c == '-' || c == '.'; }

// Leaves the text in token and toklen, its list position in toknumb and estring just past it. At
// the end of the source the token is empty. Overlong words are cut to TOKEN_MAX characters but
// skipped whole, so the rest is not taken for a new word.
void c_gettoken(const wordlist &list) {
    toknumb = W_NONE;
    token[0] = 0;
    toklen = 0;
    spacepast(&estring);
    const uchar *p = estring;
    if (!*p) {
        endofscript++;
        return;
    }
    u32 n = 0;
    if (wordchar(*p)) {
        while (*p && wordchar(*p)) {
            if (n < TOKEN_MAX) token[n++] = char(*p);
            p++;
        }
    } else if (*p == '\'' && (c_info[p[1]] & CC_ALNUM)) {
        // A quoted name may hold blanks and other marks, and loses its quotes. It has to begin
        // with a letter or digit and be closed; otherwise the quote itself comes back as a
        // one-character token.
        const uchar *q = p + 1;
        while (*q && *q != '\'') {
            if (n < TOKEN_MAX) token[n++] = char(*q);
            q++;
        }
        if (*q == '\'') {
            p = q + 1;
        } else {
            n = 0;
            token[n++] = '\'';
            p++;
            token[n] = 0;
            toklen = u16(n);
            estring = p;
            return;
        }
    } else {
        token[n++] = char(*p++);
        token[n] = 0;
        toklen = u16(n);
        estring = p;
        return;
    }
    token[n] = 0;
    toklen = u16(n);
    estring = p;
    u16 k = 0;
    for (; k < list.words.size(); k++)
        if (sameci(list.words[k], token, n)) break;
    toknumb = k;
}

// ---- Symbols ---------------------------------------------------------------------

symrec *newsym(u16 flags) {
    // The name comes from the current token, so this has to run before the next one is read. The
    // records are held by pointer, which keeps r valid while the vectors grow.
    auto s = std::make_unique<symrec>();
    s->name.assign(token, toklen);
    s->flags = flags;
    symrec *r = s.get();
    if (flags & SY_LOCAL) locals.push_back(std::move(s));
    else syms.push_back(std::move(s));
    return r;
}

bool matches(const symrec *s, const char *colon) {
    if ((s->flags & SY_LOCAL) && colon) return false;
    return sameci(s->name, token, toklen);
}

// Looks the token up (wanted kind 0 any, 1 function, 2 variable), or
// creates it with the new flags.
symrec *c_findsym(u16 wanted, u16 mask, u16 newflags) {
    const char *colon = static_cast<const char *>(std::memchr(token, ':', toklen));
    symrec *found = nullptr;
    // Locals are searched first, newest first, so a local hides a script variable of the same
    // name. With SY_LOCAL as mask the search ends there, which lets a local reuse a script-level
    // name.
    for (auto it = locals.rbegin(); it != locals.rend() && !found; ++it)
        if (matches(it->get(), colon)) found = it->get();
    if (!found && mask != SY_LOCAL)
        for (auto &s : syms)
            if (matches(s.get(), colon)) {
                found = s.get();
                break;
            }
    if (found) {
        // A definition passes wanted 0, and then a match counts as a duplicate with error 63. A
        // use passes the kind it needs and gets the same error when the name belongs to the other
        // kind.
        if (wanted && (found->flags & 3) == wanted) return found;
        setp_err(63);
        return nullptr;
    }
    // Variables have to be defined before use, so an unknown plain name gives null. An unknown
    // function goes on to be created, which is how a call can precede the definition.
    if (wanted == SY_VAR && !colon) return nullptr;
    if ((newflags & SY_LOCAL) && colon) return nullptr;
    scriptrec *s = thescript;
    if (colon) {
        if (colon == token || colon == token + toklen - 1) return nullptr;
        // The text before the first colon names the module. The limits come from the length bytes
        // in the tables: a function import counts 2 bytes plus the name, and 2 + 253 = 255 is the
        // most one byte holds.
        u32 mlen = u32(colon - token), nlen = u32(toklen - mlen - 1);
        if (mlen > 255 || nlen > 253) return nullptr;
        if (s->nimports >= 256) {
            setp_err(TX_TOOMANYIMPORTS);
            return nullptr;
        }
        // The module's number, appending a new module name.
        u16 m = 0;
        u32 at = 0;
        bool have = false;
        while (at < scptbuf.size()) {
            u8 len = scptbuf[at];
            if (len == mlen) {
                bool eq = true;
                for (u32 i = 0; i < mlen && eq; i++) eq = upper(scptbuf[at + 1 + i]) == upper(uchar(token[i]));
                if (eq) {
                    have = true;
                    break;
                }
            }
            at += 1u + len;
            m++;
        }
        if (!have) {
            if (s->nmodules >= 256) {
                setp_err(TX_TOOMANYIMPORTS);
                return nullptr;
            }
            scptbuf.push_back(u8(mlen));
            scptbuf.insert(scptbuf.end(), reinterpret_cast<const u8 *>(token), reinterpret_cast<const u8 *>(colon));
            m = s->nmodules++;
        }
        u16 kind = (newflags & SY_FUNC) ? SY_FUNC : SY_VAR;
        symrec *r = newsym(u16(SY_IMPORT | kind));
        r->module = m;
        r->index = s->nimports++;
        importsize += (kind == SY_FUNC ? 4 : 3) + nlen;
        return r;
    }
    if ((newflags & SY_SCRIPT) && toklen > 253) {
        setp_err(4);
        return nullptr;
    }
    symrec *r = newsym(newflags);
    if (newflags & SY_SCRIPT) {
        if (s->nexports >= 255) {
            setp_err(58);
            return nullptr;
        }
        s->nexports++;
        if (newflags & SY_VAR) {
            r->index = s->nglobals++;
            exportsize += 3 + toklen;
        } else {
            r->index = s->nfunctions++;
            exportsize += 7 + toklen;
        }
    }
    return r;
}

// Drops the locals of the function or handler just compiled.
void free_locals() { locals.clear(); }

symrec *funcsym(u16 scope, u16 index) {
    for (auto &s : syms) {
        if (!(s->flags & SY_FUNC)) continue;
        bool imp = (s->flags & SY_IMPORT) != 0;
        if ((scope == 1) == imp && s->index == index) return s.get();
    }
    return nullptr;
}

// ---- Expressions ------------------------------------------------------------------

// Compiles the expression at estring and appends its code without the end
// byte; false with p_err set.
bool c_expr() {
    u16 n = ssparser(reinterpret_cast<const char *>(estring));
    if (!n) {
        setp_err(p_err ? p_err : 4);
        return false;
    }
    out.insert(out.end(), tokbuf, tokbuf + n - 1);
    estring = lastestring;
    return true;
}

// The same into a piece of its own.
bool c_exprpiece(std::vector<u8> &piece) {
    size_t at = out.size();
    if (!c_expr()) return false;
    piece.assign(out.begin() + long(at), out.end());
    out.resize(at);
    return true;
}

// Reads a script variable with the parser's tokenizer into scope and
// number; false when the token is none.
bool c_lvalue(u8 *sn) {
    if (scparselvalue(estring, sn) != 2) return false;
    return true;
}

// ---- Statements -------------------------------------------------------------------

bend c_block(const ctx &c);

// Runs the body block and remembers where the opener began, for its
// missing-end error.
u16 endword = 0;

bool expect_end(bend r, u16 word, u16 code, const uchar *opener) {
    if (r == B_FAIL) return false;
    if (r == B_END && endword == word) return true;
    // Moving mark back makes sccomp report the line of the unclosed opener instead of the place
    // where the end was missed.
    mark = opener;
    setp_err(code);
    return false;
}

// A false test jumps to the next branch, and each branch followed by another jumps to the common
// end collected in ends. An if with one else becomes: test, jump if false to L1, first body, jump
// to L2, L1, second body, L2.
bool st_if(const ctx &c) {
    const uchar *opener = mark;
    if (!c_expr()) return false;
    u32 f = emitjump(u8(TK_S_JUMPFALSE));
    bool hasf = true, seenelse = false;
    std::vector<u32> ends;
    ctx b = c;
    b.kind = K_IF;
    for (;;) {
        bend r = c_block(b);
        if (r == B_FAIL) return false;
        if (r == B_ELSE || r == B_ELSEIF) {
            if (seenelse) {
                setp_err(28);
                return false;
            }
            opener = mark;
            ends.push_back(emitjump(u8(TK_JUMP)));
            if (hasf) sethere(f);
            if (r == B_ELSEIF) {
                if (!c_expr()) return false;
                f = emitjump(u8(TK_S_JUMPFALSE));
            } else {
                hasf = false;
                seenelse = true;
            }
            continue;
        }
        if (!expect_end(r, W_IF, 27, opener)) return false;
        break;
    }
    setall(ends);
    if (hasf) sethere(f);
    return true;
}

// The test is compiled at top and runs again before each round; continue while returns there too.
// exit while and the failed test both land just after the closing jump.
bool st_while(const ctx &c) {
    const uchar *opener = mark;
    u32 top = u32(out.size());
    if (!c_expr()) return false;
    u32 f = emitjump(u8(TK_S_JUMPFALSE));
    std::vector<u32> exits;
    ctx b = c;
    b.kind = K_WHILE;
    b.wexits = &exits;
    b.wtop = top;
    if (!expect_end(c_block(b), W_WHILE, 29, opener)) return false;
    jumpto(top);
    setall(exits);
    sethere(f);
    return true;
}

// With an expression after the opening word, each case compares its value with that selector,
// which waits on the stack. Without one, each case is a condition of its own and nothing is kept
// on the stack.
bool st_switch(const ctx &c) {
    const uchar *opener = mark;
    const uchar *back = estring;
    c_gettoken(stmtwords);
    bool selector = false;
    if (toknumb != W_CASE) {
        estring = back;
        if (!c_expr()) return false;
        selector = true;
        back = estring;
        c_gettoken(stmtwords);
    }
    mark = back;
    if (toknumb != W_CASE && toknumb != W_OTHER) {
        setp_err(53);
        return false;
    }
    bend how = toknumb == W_CASE ? B_CASE : B_OTHER;
    std::vector<u32> ends;
    u32 f = 0;
    bool hasf = false, seenother = false;
    ctx b = c;
    b.kind = K_CASE;
    b.sexits = &ends;
    for (int clause = 0;; clause++) {
        if (clause > 0) {
            if (seenother) {
                setp_err(54);
                return false;
            }
            ends.push_back(emitjump(u8(TK_JUMP)));
            if (hasf) sethere(f);
            hasf = false;
        }
        opener = mark;
        if (how == B_CASE) {
            if (selector) emit(u8(TK_S_DUP));
            if (!c_expr()) return false;
            if (selector) emit(u8(TK_EQ));
            f = emitjump(u8(TK_S_JUMPFALSE));
            hasf = true;
        } else {
            seenother = true;
        }
        // This stands behind the test, so the branch taken removes the selector before its body
        // runs. A failed test keeps it for the next case.
        if (selector) emit(u8(TK_S_DROP));
        bend r = c_block(b);
        if (r == B_FAIL) {
            setp_err(52);
            return false;
        }
        if (r == B_CASE || r == B_OTHER) {
            how = r;
            continue;
        }
        if (!expect_end(r, W_SWITCH, 52, opener)) return false;
        break;
    }
    // With no case matched and no other clause, the selector is still on the stack. The last
    // failed test is sent to a drop, and a clause that ran jumps over it, having dropped the
    // selector already.
    if (selector && !seenother && hasf) {
        u32 j = emitjump(u8(TK_JUMP));
        sethere(f);
        emit(u8(TK_S_DROP));
        f = j;
    }
    if (hasf) sethere(f);
    setall(ends);
    return true;
}

// A script variable, "=" and an expression, stored: the code of 244 with
// the variable in var. A missing "=" gives noeq.
bool c_assignment(u8 *var, u16 noeq) {
    if (!c_lvalue(var)) {
        setp_err(4);
        return false;
    }
    // c_lvalue set this to 1; it goes back to 0 for the = to be read as the operator TK_EQ. The
    // variable is already saved in var, so the expression may overwrite sctype and scnumb.
    nobinaryops = 0;
    get_token();
    if (toknumb != TK_EQ) {
        setp_err(noeq);
        return false;
    }
    if (!c_expr()) return false;
    emit(u8(TK_S_ASSIGN));
    emit(var[0]);
    emit(var[1]);
    return true;
}

bool st_assign() {
    u8 var[2];
    return c_assignment(var, 4);
}

// Limit and step are written twice and worked out again in each round, so a limit that changes in
// the body takes effect. Both ways into the test put limit, step and the variable on the stack in
// that order. In for i = 1 to 3 the first test sees 1, because the first round jumps past the
// addition, and the next sees 2.
bool st_for(const ctx &c) {
    const uchar *opener = mark;
    u8 var[2];
    if (!c_assignment(var, 56)) return false;
    c_gettoken(stmtwords);
    if (toknumb != W_TO) {
        setp_err(57);
        return false;
    }
    std::vector<u8> limit, step;
    if (!c_exprpiece(limit)) return false;
    const uchar *back = estring;
    c_gettoken(stmtwords);
    if (toknumb == W_STEP) {
        if (!c_exprpiece(step)) return false;
    } else {
        estring = back;
        step.push_back(u8(TK_NUMBER));
        double one = 1.0;
        u8 b[8];
        std::memcpy(b, &one, 8);
        step.insert(step.end(), b, b + 8);
    }
    out.insert(out.end(), limit.begin(), limit.end());
    out.insert(out.end(), step.begin(), step.end());
    u32 j = emitjump(u8(TK_JUMP));
    u32 p = u32(out.size());
    out.insert(out.end(), limit.begin(), limit.end());
    out.insert(out.end(), step.begin(), step.end());
    emit(u8(TK_S_DUP));
    emit(u8(TK_SCRIPTVAR));
    emit(var[0]);
    emit(var[1]);
    emit(u8(TK_ADD));
    emit(u8(TK_S_ASSIGN));
    emit(var[0]);
    emit(var[1]);
    sethere(j);
    emit(u8(TK_SCRIPTVAR));
    emit(var[0]);
    emit(var[1]);
    u32 t = emitjump(u8(TK_S_LOOPTEST));
    std::vector<u32> exits;
    ctx b = c;
    b.kind = K_FOR;
    b.fexits = &exits;
    // continue for goes to the addition, not to the test; otherwise the variable would stand
    // still.
    b.frestart = p;
    if (!expect_end(c_block(b), W_FOR, 37, opener)) return false;
    jumpto(p);
    sethere(t);
    setall(exits);
    return true;
}

void firstfunction() {
    if (!been_function) {
        // The end byte stops the script's own statements before control could run into a function
        // body.
        emit(u8(TK_S_END));
        been_function = true;
    }
}

// A new parameter or local; false with p_err set.
bool addlocal(bool param) {
    if (!(c_info[uchar(token[0])] & CC_LETTER)) {
        setp_err(4);
        return false;
    }
    // Parameters and locals share the numbers 1 to 254, which fit the one byte a variable
    // reference has. Parameters come first: with two of them the first local is number 3.
    if (u32(c_argc) + c_nlocals + 1 > 254) {
        setp_err(41);
        return false;
    }
    symrec *r = c_findsym(0, SY_LOCAL, SY_LOCAL | SY_VAR);
    if (!r) {
        setp_err(63);
        return false;
    }
    if (param) c_argc++;
    else c_nlocals++;
    r->index = u16(c_argc + c_nlocals);
    // The third byte of the entry holds the number of locals. It was written as 0 before the body
    // was known and is corrected with each new one.
    if (!param) out[c_entry + 2] = u8(c_nlocals);
    return true;
}

bool st_function(const ctx &c) {
    const uchar *opener = mark;
    if (c.kind != K_SCRIPT) {
        setp_err(40);
        return false;
    }
    firstfunction();
    u32 e = u32(out.size());
    emit(u8(TK_S_ENTRY));
    emit(0);
    emit(0);
    // get_token resolves the name through sccvtfunc, which leaves the symbol in lastfunc; clearing
    // it first shows whether that happened. The symbol may exist already from an earlier call, so
    // a duplicate is recognised by its entry being set.
    lastfunc = nullptr;
    nobinaryops = 1;
    get_token();
    symrec *f = lastfunc;
    if (toknumb != TK_SCRIPTCALL || sctype != 0 || !f) {
        setp_err(59);
        return false;
    }
    if (f->entry) {
        setp_err(63);
        return false;
    }
    f->entry = e;
    c_entry = e;
    c_argc = c_nlocals = 0;
    spacepast(&estring);
    if (*estring == '(') {
        estring++;
        for (;;) {
            c_gettoken(stmtwords);
            if (token[0] == ')' && !token[1]) break;
            if (!token[0]) {
                setp_err(2);
                return false;
            }
            if (u8(token[0]) == arg_separator && !token[1]) continue;
            if (!addlocal(true)) return false;
        }
    }
    // A call compiled earlier has fixed the argument count, so a definition with a different
    // number of parameters fails with error 3.
    if ((f->flags & SY_FIXED) && f->count != c_argc) {
        setp_err(3);
        return false;
    }
    f->count = c_argc;
    f->flags |= SY_FIXED;
    out[e + 1] = u8(c_argc);
    ctx b;
    b.kind = K_FUNC;
    b.inbody = true;
    bend r = c_block(b);
    free_locals();
    return expect_end(r, W_FUNCTION, 42, opener);
}

bool st_handler(const ctx &c) {
    const uchar *opener = mark;
    firstfunction();
    c_gettoken(handlerwords);
    if (c.kind != K_SCRIPT || toknumb > 10) {
        setp_err(49);
        return false;
    }
    u16 n = toknumb;
    if (thescript->handlers[n]) {
        setp_err(51);
        return false;
    }
    u32 e = u32(out.size());
    thescript->handlers[n] = e;
    emit(u8(TK_S_ENTRY));
    emit(0);
    emit(0);
    c_entry = e;
    c_argc = c_nlocals = 0;
    ctx b;
    b.kind = K_HANDLER;
    b.inbody = true;
    b.handler = n;
    bend r = c_block(b);
    free_locals();
    if (r == B_FAIL) return false;
    if (r != B_END) {
        mark = opener;
        setp_err(50);
        return false;
    }
    // The return covers a body that runs to its end. The word after end has to name the same
    // handler, and it is read here because c_block leaves it unread for handlers.
    emit(u8(TK_S_RETURN0));
    c_gettoken(handlerwords);
    if (toknumb != n) {
        setp_err(50);
        return false;
    }
    return true;
}

bool st_exit(const ctx &c) {
    const uchar *back = estring;
    c_gettoken(stmtwords);
    switch (toknumb) {
    case W_WHILE:
    case W_SWITCH:
    case W_FOR: {
        std::vector<u32> *list = toknumb == W_WHILE ? c.wexits : toknumb == W_SWITCH ? c.sexits : c.fexits;
        if (!list) {
            setp_err(48);
            return false;
        }
        list->push_back(emitjump(u8(TK_JUMP)));
        return true;
    }
    case W_FUNCTION:
        if (!c.inbody) {
            setp_err(43);
            return false;
        }
        emit(u8(TK_S_RETURN0));
        return true;
    case W_ALL: emit(u8(TK_S_END)); return true;
    default:
        if (!c.inbody) {
            setp_err(43);
            return false;
        }
        emit(u8(TK_S_RETURN0));
        estring = back;
        c_gettoken(handlerwords);
        if (c.handler < 0 || toknumb != c.handler) {
            setp_err(48);
            return false;
        }
        return true;
    }
}

bool st_continue(const ctx &c) {
    c_gettoken(stmtwords);
    if (toknumb == W_WHILE && c.wexits) jumpto(c.wtop);
    else if (toknumb == W_FOR && c.fexits) jumpto(c.frestart);
    else {
        setp_err(31);
        return false;
    }
    return true;
}

bool st_define(const ctx &c) {
    if (c.kind != K_SCRIPT && c.kind != K_FUNC && c.kind != K_HANDLER) {
        setp_err(4);
        return false;
    }
    for (;;) {
        c_gettoken(stmtwords);
        if (!(c_info[uchar(token[0])] & CC_LETTER)) {
            setp_err(4);
            return false;
        }
        // At script level the names become variables with an export entry; inside a function or
        // handler they become locals. Blocks such as if are refused above.
        if (c.kind == K_SCRIPT) {
            if (std::memchr(token, ':', toklen)) {
                setp_err(4);
                return false;
            }
            if (!c_findsym(0, 60, SY_SCRIPT | SY_VAR)) {
                setp_err(63);
                return false;
            }
        } else if (!addlocal(false)) {
            return false;
        }
        const uchar *back = estring;
        spacepast(&back);
        if (*back != arg_separator) break;
        estring = back + 1;
    }
    return true;
}

bend c_block(const ctx &c) {
    for (;;) {
        // Checked before each statement, since some errors are set without a false result, such as
        // a jump that is too far.
        if (p_err || m_err) return B_FAIL;
        mark = estring;
        c_gettoken(stmtwords);
        if (!token[0] && !*estring) return B_EOT;
        bool ok = true;
        switch (toknumb) {
        case W_IF: ok = st_if(c); break;
        case W_WHILE: ok = st_while(c); break;
        case W_SWITCH: ok = st_switch(c); break;
        case W_FOR: ok = st_for(c); break;
        case W_FUNCTION: ok = st_function(c); break;
        case W_EXIT: ok = st_exit(c); break;
        case W_CONTINUE: ok = st_continue(c); break;
        case W_END:
            if (c.kind == K_SCRIPT) {
                setp_err(50);
                return B_FAIL;
            }
            // A handler's closing name is in another word list, so st_handler reads it; other
            // blocks read the word into endword for expect_end.
            if (c.kind == K_HANDLER) return B_END;
            c_gettoken(stmtwords);
            endword = toknumb;
            if (c.kind == K_FUNC && endword == W_FUNCTION) emit(u8(TK_S_RETURN0));
            return B_END;
        case W_ELSE:
        case W_ELSEIF:
            if (c.kind == K_IF) return toknumb == W_ELSE ? B_ELSE : B_ELSEIF;
            setp_err(4);
            return B_FAIL;
        case W_CASE:
        case W_OTHER:
            if (c.kind == K_CASE) return toknumb == W_CASE ? B_CASE : B_OTHER;
            setp_err(toknumb == W_CASE ? 55 : 54);
            return B_FAIL;
        case W_RETURN:
            if (!c.inbody) {
                setp_err(43);
                return B_FAIL;
            }
            if (!c_expr()) {
                p_err = 0;
                setp_err(4);
                return B_FAIL;
            }
            emit(u8(TK_S_RETURN));
            break;
        case W_LET: ok = st_assign(); break;
        case W_DEFINE: ok = st_define(c); break;
        case W_ON: ok = st_handler(c); break;
        case W_CALL:
            ok = c_expr();
            if (ok) emit(u8(TK_S_DROP));
            break;
        // step and all have their meaning after for and exit; at the start of a statement they are
        // plain words. A word followed by = is an assignment without let, read again from mark;
        // other text goes to c_line.
        case W_STEP:
        case W_ALL:
        case W_NONE: {
            if (toklen == 1 && u8(token[0]) == cmd_separator) break;
            const uchar *q = estring;
            while (*q && (c_info[*q] & CC_BLANK)) q++;
            if (*q == '=' && token[0] != '=') {
                estring = mark;
                ok = st_assign();
                break;
            }
            if (!c_line()) {
                setp_err(4);
                return B_FAIL;
            }
            break;
        }
        default: setp_err(4); return B_FAIL;
        }
        if (!ok) {
            setp_err(4);
            return B_FAIL;
        }
    }
}

// ---- Output tables -------------------------------------------------------------

u16 resolve() {
    u16 ok = 1;
    for (auto &s : syms) {
        // Reports each missing function instead of stopping at the first; entry 0 marks one that
        // was called but not defined.
        if ((s->flags & SY_FUNC) && !(s->flags & SY_IMPORT) && s->entry == 0) {
            char fmt[LSTR_BUF], buf[LSTR_BUF];
            cbufmess(100, fmt);
            char name[LSTR_BUF];
            std::snprintf(name, sizeof name, "%s", s->name.c_str());
            VX_sprintf(buf, fmt, name);
            serrorc(buf, 100);
            if (!p_err) p_err = 47;
            ok = 0;
        }
    }
    return ok;
}

u16 writeoutput() {
    scriptrec *s = thescript;
    std::vector<u8> imp, exp;
    for (auto &y : syms) {
        const std::string &nm = y->name;
        if (y->flags & SY_IMPORT) {
            size_t colon = nm.find(':');
            std::string item = nm.substr(colon + 1);
            bool fn = y->flags & SY_FUNC;
            imp.push_back(u8(y->module));
            // The length counts the bytes after it: kind, argument count for a function, and name.
            // Function m:abs with one argument in module 0 becomes 0, 5, 1, 1, abs.
            imp.push_back(u8(1 + (fn ? 1 : 0) + item.size()));
            imp.push_back(fn ? 1 : 0);
            if (fn) imp.push_back(u8(y->count));
            imp.insert(imp.end(), item.begin(), item.end());
        } else if (y->flags & SY_SCRIPT) {
            bool fn = y->flags & SY_FUNC;
            // Here the length leaves out what follows the name, the 4-byte entry or the variable's
            // number. A variable total with number 2 becomes 6, 0, total, 2.
            exp.push_back(u8(1 + (fn ? 1 : 0) + nm.size()));
            exp.push_back(fn ? 1 : 0);
            if (fn) exp.push_back(u8(y->count));
            exp.insert(exp.end(), nm.begin(), nm.end());
            if (fn) {
                for (int i = 0; i < 4; i++) exp.push_back(u8(y->entry >> (8 * i)));
            } else {
                exp.push_back(u8(y->index));
            }
        }
    }
    // Order in the block: code, an end byte, modules, imports, exports. The offsets kept in the
    // script are where one table starts and the one before it stops.
    u32 size = u32(out.size() + 1 + scptbuf.size() + imp.size() + exp.size());
    u8 *code = static_cast<u8 *>(erralloc(size));
    if (!code) {
        m_err = 1;
        return 0;
    }
    u32 at = 0;
    if (!out.empty()) std::memcpy(code, out.data(), out.size());
    at += u32(out.size());
    code[at++] = u8(TK_S_END);
    s->modoff = at;
    if (!scptbuf.empty()) std::memcpy(code + at, scptbuf.data(), scptbuf.size());
    at += u32(scptbuf.size());
    s->impoff = at;
    if (!imp.empty()) std::memcpy(code + at, imp.data(), imp.size());
    at += u32(imp.size());
    s->expoff = at;
    if (!exp.empty()) std::memcpy(code + at, exp.data(), exp.size());
    s->code = code;
    s->codesize = size;
    return 1;
}

void clearstate() {
    out.clear();
    out.shrink_to_fit();
    syms.clear();
    locals.clear();
    scptbuf.clear();
    importsize = exportsize = 0;
    lastfunc = nullptr;
    thescript = nullptr;
}

}  // namespace

u16 c_addpiece(const u8 *bytes, u32 n) {
    if (!thescript) return 0;
    try {
        out.insert(out.end(), bytes, bytes + n);
    } catch (const std::bad_alloc &) {
        m_err = 1;
        no_more_memory();
        return 0;
    }
    return 1;
}

u16 scparselvalue(const uchar *text, u8 *o) {
    estring = text;
    nobinaryops = 1;
    get_token();
    if (toknumb != TK_SCRIPTVAR) return 0;
    o[0] = u8(sctype);
    o[1] = u8(scnumb);
    return 2;
}

u16 sccvtdata() {
    if (!thescript) return 0;
    symrec *r = c_findsym(SY_VAR, 60, SY_IMPORT | SY_VAR);
    if (!r) return 0;
    toknumb = TK_SCRIPTVAR;
    // Scope 3 is a local, 1 an import and 0 a variable of this script. A name with a colon can be
    // created here as an import; an unknown plain name fails.
    sctype = (r->flags & SY_LOCAL) ? 3 : (r->flags & SY_IMPORT) ? 1 : 0;
    scnumb = r->index;
    return 1;
}

u16 sccvtfunc() {
    if (!thescript) return 0;
    symrec *r = c_findsym(SY_FUNC, 60, SY_SCRIPT | SY_FUNC);
    if (!r) return 0;
    lastfunc = r;
    toknumb = TK_SCRIPTCALL;
    sctype = (r->flags & SY_IMPORT) ? 1 : 0;
    scnumb = r->index;
    if (r->flags & SY_FIXED) minargs = maxargs = r->count;
    else {
        minargs = 0;
        maxargs = 50;
    }
    return 1;
}

void scfixargs(u16 scope, u16 index, u16 n) {
    if (!thescript) return;
    symrec *r = funcsym(scope, index);
    if (!r || (r->flags & SY_FIXED)) return;
    // The first call decides: after a call with two arguments, later calls and the definition must
    // also have two.
    r->flags |= SY_FIXED;
    r->count = n;
}

u16 sccomp(scriptrec *s) {
    if (!s) return 0;
    bool emergency = s->flags & SCF_EMERGENCY;
    if (emergency) OSEmergency(1);
    loadwords(103, stmtwords);
    loadwords(104, handlerwords);
    const u8 *keepequ = curequ;
    clearstate();
    thescript = s;
    // c_findsym takes new numbers from these counters, so they have to start at 0 also when the
    // script is compiled again.
    s->nglobals = s->nfunctions = s->nexports = s->nimports = s->nmodules = 0;
    for (u32 &h : s->handlers) h = 0;
    estring = reinterpret_cast<const uchar *>(s->source ? s->source : "");
    const uchar *start = estring;
    p_err = 0;
    m_err = 0;
    endofscript = 0;
    been_function = false;
    mark = estring;
    compiling = 1;
    bend r = B_FAIL;
    try {
        ctx top;
        r = c_block(top);
    } catch (const std::bad_alloc &) {
        m_err = 1;
        no_more_memory();
    }
    compiling = 0;
    sclinenr = 0;
    u16 result = 0;
    if (r == B_EOT && !p_err && !m_err) {
        try {
            result = resolve() && writeoutput();
        } catch (const std::bad_alloc &) {
            m_err = 1;
            no_more_memory();
            result = 0;
        }
    } else if (!m_err) {
        if (!p_err) setp_err(4);
        const uchar *q = mark ? mark : start;
        spacepast(&q);
        u16 line = 1;
        for (const uchar *c = start; c < q; c++)
            if (*c == '\r') line++;
        sclinenr = line;
        ssdebug(line);
    }
    if (!result) {
        s->nglobals = s->nfunctions = s->nexports = s->nimports = s->nmodules = 0;
        for (u32 &h : s->handlers) h = 0;
    }
    clearstate();
    curequ = keepequ;
    if (emergency) OSEmergency(0);
    return result;
}
