// Stand-in for the script layer: records what it is asked and answers
// plainly.
#include "standin/script.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/trace.h"
#include "lib/ustr.h"
#include "script/cmdgroups.h"
#include "script/command.h"
#include "script/errors.h"
#include "script/script.h"
#include "script/scwin.h"
#include "script/statements.h"
#include "shell/wind.h"
#include "standin/record.h"
#include "controls/controls.h"
#include "engine/eval.h"
#include "script/embed.h"

#include <cstring>
#include <vector>

struct scwin {
    wind w;
    wsrec *owner;
    u16 changed;
    ctrl field;
};

struct scriptrec {
    u16 uses;
};

STANDIN_LOG(script)

namespace {
void unlink_loaded(scriptrec *s);
}

namespace {
std::vector<scwin *> g_wins;
std::vector<scriptrec *> g_scripts;
// Function tables and variables given by the tests, by script.
struct tables {
    const u8 *code;
    std::vector<u32> functions;
    std::vector<valrec> globals;
};
std::map<scriptrec *, tables> g_tables;
std::function<u16(clstr)> g_command;
std::string text(clstr t) { return t ? std::string(reinterpret_cast<const char *>(t + 1), t[0]) : "null"; }
}  // namespace

scriptrec *sss = nullptr;

void standin_script_command_hook(std::function<u16(clstr)> fn) { g_command = std::move(fn); }

rctg *mouserctg = nullptr;

scwin *standin_scwin_make(wsrec *owner, u16 changed) {
    scwin *s = new scwin{};
    s->w.winkind = WKIND_SCRIPT;
    s->w.winclass = WCLASS_DOC;
    s->owner = owner;
    s->changed = changed;
    s->w.next = pwin;
    pwin = &s->w;
    g_wins.push_back(s);
    return s;
}

scriptrec *standin_script_make(u16 uses) {
    scriptrec *s = new scriptrec{uses};
    g_scripts.push_back(s);
    return s;
}

u16 standin_script_uses(scriptrec *s) {
    return std::find(g_scripts.begin(), g_scripts.end(), s) != g_scripts.end() ? s->uses : 0;
}

void standin_script_tables(scriptrec *s, const u8 *code, const std::vector<u32> &functions, u16 nglobals) {
    tables &t = g_tables[s];
    t.code = code;
    t.functions = functions;
    t.globals.assign(nglobals, valrec{});
}

valrec *standin_script_global(scriptrec *s, u16 index) {
    auto it = g_tables.find(s);
    if (it == g_tables.end() || index >= it->second.globals.size()) return nullptr;
    return &it->second.globals[index];
}

void standin_script_reset() {
    g_calls.clear();
    for (scwin *s : g_wins) {
        for (wind **pp = &pwin; *pp; pp = &(*pp)->next) {
            if (*pp == &s->w) {
                *pp = s->w.next;
                break;
            }
        }
        delete s;
    }
    g_wins.clear();
    for (scriptrec *s : g_scripts) unlink_loaded(s);
    for (scriptrec *s : g_scripts) delete s;
    g_scripts.clear();
    for (auto &t : g_tables)
        for (valrec &v : t.second.globals)
            if (v.type == VT_OWNED) if_free(&v.v.owned);
    g_tables.clear();
    g_command = nullptr;
    sss = nullptr;
    standin_script_codepos(nullptr);
    mouserctg = nullptr;
}

void scfree(scriptrec **slot) {
    NOTE(scfree);
    if (!slot || !*slot) return;
    scriptrec *s = *slot;
    *slot = nullptr;
    auto it = std::find(g_scripts.begin(), g_scripts.end(), s);
    if (it == g_scripts.end()) return;
    if (s->uses > 0) s->uses--;
    if (s->uses == 0) {
        g_scripts.erase(it);
        unlink_loaded(s);
        delete s;
    }
}

u16 scmessage(scriptrec *, u16 number, rctg *) {
    NOTEA(scmessage, n(number));
    return 1;
}

// A run is not made: the stand-in counts it as failed.
u16 scexecute(scriptrec *, u32 offset, u16 now, s32 adjustment) {
    NOTEA(scexecute, n(long(offset)) + "," + n(now) + "," + n(adjustment));
    return 0;
}

// No loaded script exports anything, and no import names a provider.
u16 scgetimport(scriptrec *, u16 index, scriptrec **bound, s32 *value, clstr *module, clstr *name) {
    NOTEA(scgetimport, n(index));
    *bound = nullptr;
    *value = -1;
    *module = *name = nullptr;
    return 0;
}

const u8 *scfunction(scriptrec *s, u16 index) {
    auto it = g_tables.find(s);
    if (it == g_tables.end() || index >= it->second.functions.size()) return nullptr;
    return it->second.code + it->second.functions[index];
}

valrec *scglobal(scriptrec *s, u16 index) { return standin_script_global(s, index); }

// The compiler's hooks for script names: no symbols are known, so every
// name is left to the parser.
u16 sccvtdata() {
    g_calls.note("sccvtdata", token);
    return 0;
}

u16 sccvtfunc() {
    g_calls.note("sccvtfunc", token);
    return 0;
}

wsrec *scwinowner(scwin *w) { return w ? w->owner : nullptr; }
u16 scwinchanged(scwin *w) { return w ? w->changed : 0; }

ctrl *scwinfield(scwin *w) { return w ? &w->field : nullptr; }
void scsetscroll(scwin *) { NOTE(scsetscroll); }
void sceveryinstance(ctdrawfn, ctrl *) { NOTE(sceveryinstance); }

// Command entry: the hook (tests) or nothing run, counted as done.
u16 sspcommand(clstr t) {
    NOTEA(sspcommand, text(t));
    return g_command ? g_command(t) : 1;
}
u16 sscommand(const char *t) {
    NOTEA(sscommand, t ? t : "null");
    if (t) vxtrace_command(t);
    uchar p[LSTR_BUF];
    size_t k = t ? std::strlen(t) : 0;
    p[0] = u8(k > 255 ? 255 : k);
    if (k) std::memcpy(p + 1, t, p[0]);
    return g_command ? g_command(p) : 1;
}
u16 apcommand(const char *t) { return sscommand(t); }

u16 scrun(scriptrec *) { NOTE(scrun); return 1; }
u16 scgetscript(clstr name, u16 flags, const char *source, void *, scriptrec **) {
    NOTEA(scgetscript, text(name) + "," + n(flags) + "," + (source ? source : "null"));
    return 1;
}
u16 schandlerfree(scriptrec *, u16 number) {
    NOTEA(schandlerfree, n(number));
    return 0;
}

u16 scprint(u8 *args) { NOTEA(scprint, standin_hex(args)); return 1; }
u16 scsetone(u8 *args, fontrec *, border *, brush *, pen *, u16 *, symbrec *, view3d *) {
    NOTEA(scsetone, standin_hex(args));
    return 1;
}
u16 ssmenu(u8 *args) { NOTEA(ssmenu, standin_hex(args)); return 1; }
u16 sstimer(u8 *args) { NOTEA(sstimer, standin_hex(args)); return 1; }
namespace {
u8 *g_codepos = nullptr;
}
void standin_script_codepos(u8 *pos) { g_codepos = pos; }
u16 sssccmd(u8 *args, s16 kind, u8 **codepos) {
    NOTEA(sssccmd, n(kind) + "," + standin_hex(args));
    if (g_codepos && codepos) *codepos = g_codepos;
    return 1;
}
u16 sssound(u8 *args) { NOTEA(sssound, standin_hex(args)); return 1; }

// The statement compiler: pieces are collected for the tests.
namespace {
std::vector<u8> g_pieces;
}
u16 c_addpiece(const u8 *bytes, u32 count) {
    NOTEA(c_addpiece, n(long(count)));
    g_pieces.insert(g_pieces.end(), bytes, bytes + count);
    return 1;
}
const std::vector<u8> &standin_script_pieces() { return g_pieces; }
void standin_script_clear_pieces() { g_pieces.clear(); }

// ---- Loading and the command entry --------------------------------------------

namespace {
// The list of loaded scripts: scripts made by scload with flag 0x0040,
// newest first.
std::vector<scriptrec *> g_loaded;
void unlink_loaded(scriptrec *s) {
    g_loaded.erase(std::remove(g_loaded.begin(), g_loaded.end(), s), g_loaded.end());
    firstscript = g_loaded.empty() ? nullptr : g_loaded.front();
}
}  // namespace

scriptrec *firstscript = nullptr;
u32 scriptrec_size() { return sizeof(scriptrec); }

// A file script is found by the file layer's search and not compiled; a
// missing file records error 1004 ("file not found").
scriptrec *scload(clstr name, u16 flags, const char *text, u16 (*)(void *, u32), scriptrec *record) {
    std::string nm = name ? std::string(reinterpret_cast<const char *>(name + 1), name[0]) : "";
    NOTEA(scload, nm + "," + n(flags));
    if (!text && name) {
        fcb f;
        if (FLSetFCB(&f, name, 0, FLM_NOLOCK) != FL_OK) return nullptr;
        u32 st = FLOpen(&f);
        FLFreeFCB(&f);
        if (st != FL_OK) {
            serrorc(("unable to open the script \"" + nm + "\"").c_str(), 1004);
            return nullptr;
        }
    }
    scriptrec *s = (flags & 0x2000) ? record : standin_script_make(1);
    if (!s) return nullptr;
    if (flags & 0x0040) {
        g_loaded.insert(g_loaded.begin(), s);
        firstscript = s;
    }
    return s;
}

void scclose(wind *w) {
    NOTE(scclose);
    WNCloseWindow(w);
}

void apmenuupdate() { NOTE(apmenuupdate); }

// No script editor yet: its bars have nothing to scale.
u16 scwin_scroll_view(wind *, sbedit *) { return 0; }

// ---- Embedded scripts and questions of the file layer --------------------
// A sheet's script is held as its stored bytes until the script layer
// reads the embedded form itself.
namespace {
std::map<const scriptrec *, std::vector<u8>> g_stored;
}

u32 scsize(scriptrec *s) {
    auto it = g_stored.find(s);
    return it == g_stored.end() ? 0 : u32(it->second.size());
}

u16 scwrite(scriptrec *s, scbytewriter writer) {
    auto it = g_stored.find(s);
    if (it == g_stored.end()) return 0;
    return it->second.empty() ? 1 : writer(it->second.data(), u32(it->second.size()));
}

// Without a length the stand-in cannot tell where the form ends.
u16 scgetembedded(u32 length, scbytereader reader, scriptrec **slot) {
    NOTEA(scgetembedded, n(long(length)));
    if (!length || !slot) return 0;
    std::vector<u8> bytes(length);
    if (!reader(bytes.data(), length)) return 0;
    if (*slot) scfree(slot);
    scriptrec *s = standin_script_make(1);
    g_stored[s] = std::move(bytes);
    *slot = s;
    return 1;
}

void standin_script_store(scriptrec *s, const std::vector<u8> &bytes) { g_stored[s] = bytes; }

// Text 1266 asks for a password: the answer comes from the dialog layer's
// scripted answers; without one the question is refused.
u16 ssncommand(u16 number) {
    NOTEA(ssncommand, n(number));
    popval = valrec{};
    uchar answer[LSTR_BUF];
    if (!dgpopanswer(answer)) return 1;
    popval.type = VT_OWNED;
    popval.v.owned = stralloc(answer);
    memset(answer, 0, sizeof answer);
    return popval.v.owned != nullptr;
}

// Weak until the script records' copy lands: a copy shares nothing and
// holds no script.
__attribute__((weak)) u16 sccopy(const scriptrec *, scriptrec **out) {
    *out = nullptr;
    return 1;
}
