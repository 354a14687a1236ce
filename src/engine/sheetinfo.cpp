// The sheet-information and international-settings commands.
#include <cstring>

#include "engine/commands.h"
#include "engine/sheetcmds.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "graphics/graphics.h"
#include "lib/cmdfile.h"
#include "lib/custfmt.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

// Handles two commands that store settings: one for the current worksheet, such as passwords,
// protection and auto-save, and one for program-wide formats and separators. Each reads a selector
// byte, decodes the arguments that belong to it and checks them before storing. Values out of
// range go through refuse, which records the error and gives the 0 that the command returns. The
// separators depend on one another, so a new one is compared with those it could be confused with.
u8 cmd_separator = ';';

namespace {

enum { TOK_ARGSEP = 36, PASSWORD_MAX = 15 };

u16 refuse() {
    error(ERR_BADARG);
    return 0;
}

// Deletes the custom format of the text from the sheet's list.
u16 dropformat(wsrec *ws, u8 **p) {
    uchar t[LSTR_BUF];
    if (!clipper(p, t)) return 0;
    if (custom_parse(t) != -1) return refuse();
    for (u32 i = 0; i < ws->nstyles; i++) {
        const stylerec &s = ws->styles[i];
        // An entry without uses does not block the deletion, except style 0: it starts with a use
        // count of 0 and is still the one new attribute cells get.
        if ((s.uses > 0 || i == 0) && s.fmttext && ustrcmp(s.fmttext, t) == 0) {
            error(ERR_FMTINUSE);
            return 0;
        }
    }
    for (u32 i = 0; i < ws->ncustfmts; i++) {
        if (!ws->custfmts[i] || ustrcmp(ws->custfmts[i], t) != 0) continue;
        if_free(&ws->custfmts[i]);
        // Closes the gap: with 5 formats and i = 1, three pointers move down. The last slot then
        // repeats its neighbour, so it is cleared to keep one owner per text.
        std::memmove(ws->custfmts + i, ws->custfmts + i + 1, (ws->ncustfmts - i - 1) * sizeof(lstr));
        ws->ncustfmts--;
        ws->custfmts[ws->ncustfmts] = nullptr;
        return 1;
    }
    error(ERR_FMTNOTFOUND);
    return 0;
}

u16 password(wsrec *ws, u8 **p) {
    u8 slot, access;
    uchar t[LSTR_BUF];
    // All three arguments are decoded before anything is tested or stored, so a failed decode
    // leaves the slot as it was.
    if (!clipraw(p, &slot) || !clipper(p, t) || !clipraw(p, &access)) return 0;
    if (ws->readonly || slot > 1) return refuse();
    pwslot &pw = ws->passwd[slot];
    // Clearing first leaves nothing of a longer old password behind a shorter new one. The limit
    // of 15 characters leaves room for the length byte.
    std::memset(pw.text, 0, sizeof pw.text);
    ustrncpy(pw.text, t, PASSWORD_MAX);
    pw.access = access;
    return 1;
}

// The first character of a separator text; 0 after a refusal.
u16 separator(u8 **p, u8 *out, bool mayempty) {
    uchar t[LSTR_BUF];
    if (!clipper(p, t)) return 0;
    if (!t[0] && !mayempty) return refuse();
    *out = t[0] ? t[1] : 0;
    return 1;
}

// The mapping owns both texts. Each failure frees what was obtained so far, and the record is
// linked only when complete.
u16 fontmapping(u8 **p) {
    fontmap *m = static_cast<fontmap *>(erralloc(sizeof(fontmap)));
    if (!m) return 0;
    if (!clipstralloc(p, &m->name)) {
        vxfree(m);
        return 0;
    }
    if (!clipstralloc(p, &m->alias)) {
        if_free(&m->name);
        vxfree(m);
        return 0;
    }
    m->next = first_fontmap;
    first_fontmap = m;
    return 1;
}

void setcurrency(uchar *slot, clstr t) {
    // Longer texts are cut, so a slot needs VALSTR_MAX bytes plus one for the length.
    u16 n = t[0] > u16(VALSTR_MAX) ? u16(VALSTR_MAX) : u16(t[0]);
    slot[0] = u8(n);
    std::memcpy(slot + 1, t + 1, n);
}

}  // namespace

u16 plainfilename(clstr name) {
    // The length byte bounds the scan, which is why a NUL inside the name can be found and
    // refused.
    u16 n = name[0];
    const uchar *s = name + 1;
    if (n == 0) return 0;
    if ((n == 1 && s[0] == '.') || (n == 2 && s[0] == '.' && s[1] == '.')) return 0;
    for (u16 i = 0; i < n; i++)
        if (s[i] == '/' || s[i] == 0) return 0;
    return 1;
}

u16 sssheetinfo(u8 *args) {
    wsrec *ws = www;
    if (!ws) return 0;
    ws->modified = 1;  // whatever the selector and result
    u8 *p = args;
    u8 sel, b;
    if (!clipraw(&p, &sel)) return 0;
    switch (sel) {
    case 0:
        if (!clipraw(&p, &b)) return 0;
        ws->scramble = b;
        return 1;
    case 1: return password(ws, &p);
    case 2:
        if (!clipraw(&p, &b)) return 0;
        ws->protect = b;
        return 1;
    case 3:
        if (!clipraw(&p, &b)) return 0;
        if (b > 1) return refuse();
        // ws_total runs only when the reference style really changes.
        if (ws->refstyle != b) {
            ws->refstyle = b;
            ws_total(ws);
        }
        return 1;
    case 4: return dropformat(ws, &p);
    case 5: {
        double d;
        if (!clipdbl(&p, &d)) return 0;
        // Written as a negation so that a NaN is refused along with negative intervals.
        if (!(d >= 0)) return refuse();
        ws->saveevery = d;
        sssetsaveevery(ws);
        return 1;
    }
    case 6: {
        uchar t[LSTR_BUF];
        if (!clipper(&p, t)) return 0;
        if (!plainfilename(t)) return refuse();
        if (!restralloc(&ws->savename, t)) return 0;
        sssetsaveevery(ws);
        return 1;
    }
    case 7:
        if (!clipraw(&p, &b)) return 0;
        ws->autosave = b;
        sssetsaveevery(ws);
        return 1;
    default: return refuse();
    }
}

u16 ssforeign(u8 *args) {
    u8 *p = args;
    u8 sel;
    if (!clipraw(&p, &sel)) return 0;
    uchar t[LSTR_BUF];
    u8 c;
    switch (sel) {
    case 0: case 1: case 2: case 3: case 4: case 5: {
        s16 n;
        if (!clipshort(&p, &n) || !clipper(&p, t)) return 0;
        // The selector is the base and n counts from 1: selector 2 with n = 3 gives entry 4, while
        // selector 0 with n = 0 gives -1 and is refused.
        s32 mask = s32(sel) + n - 1;
        if (mask < 0 || mask >= NDTFMTS) return refuse();
        return restralloc(&dtfmts[mask], t);
    }
    case 6:
        if (!separator(&p, &c, false)) return 0;
        if (c == arg_separator) return refuse();
        decimal_separator = c;
        return 1;
    case 7:
        if (!separator(&p, &c, true)) return 0;  // empty: no grouping
        thousands_separator = c;
        return 1;
    case 8: {
        if (!separator(&p, &c, false)) return 0;
        if (c == decimal_separator || c == cmd_separator) return refuse();
        const tokdef *tk = gettok(TOK_ARGSEP);
        // Tested before arg_separator changes, because the separator and the first character of
        // the token's name must change together.
        if (!tk || !tk->name || !tk->name[0]) return refuse();
        arg_separator = c;
        tk->name[0] = char(c);
        return 1;
    }
    case 11: {
        u8 order;
        if (!clipraw(&p, &order)) return 0;
        if (order > 2) return refuse();
        d_format = order;
        return 1;
    }
    case 12:
        if (!separator(&p, &c, false)) return 0;
        if (c == arg_separator) return refuse();
        cmd_separator = c;
        return 1;
    case 13: return fontmapping(&p);
    case 9:
        if (!clipper(&p, t)) return 0;
        setcurrency(valstrbefore, t);
        return 1;
    default:
        if (!clipper(&p, t)) return 0;
        setcurrency(valstrafter, t);
        return 1;
    }
}

void sheetcmds_reset() {
    cmd_separator = ';';
    while (first_fontmap) {
        fontmap *m = first_fontmap;
        // The head moves on before the record is freed, as its next pointer is gone afterwards.
        first_fontmap = m->next;
        if_free(&m->name);
        if_free(&m->alias);
        vxfree(m);
    }
    if (const tokdef *tk = gettok(TOK_ARGSEP); tk && tk->name && tk->name[0]) tk->name[0] = ',';
}
