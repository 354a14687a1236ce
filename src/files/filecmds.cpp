// The save command (group 1): save in place, save to a name in a type,
// close with the save question, close without saving, rename.
#include <cstring>
#include <iterator>
#include <string>

#include "controls/controls.h"
#include "engine/extref.h"
#include "engine/sheet.h"
#include "files/files.h"
#include "files/native.h"
#include "files/open.h"
#include "files/savekeeps.h"
#include "files/textfile.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/quote.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/command.h"
#include "shell/filedlg.h"
#include "script/decode.h"
#include "script/script.h"
#include "script/scwin.h"
#include "shell/wind.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

u16 goodsave = 0;
u16 lastwssavetype = 0;

namespace {
enum : u8 { SUB_CLOSE = 0, SUB_DISCARD = 1, SUB_SAVE = 2, SUB_SAVEAS = 3, SUB_SAVETO = 4, SUB_RENAME = 5 };
enum : u16 {
    ERR_SCRIPTOPEN = 1002, ERR_OWNREADONLY = 1024, TXT_SAVEQ = 1088, TXT_YES = 1341, TXT_NO = 1342,
    TXT_CANCEL = 1343, MSG_SAVETITLE = 103, TXT_NATIVEWORD = 1059, TXT_SAVELINE = 1085,
    TXT_TEXTWORD = 1348,
};
enum : s16 { KIND_SHEETWIN = 0, KIND_SCRIPTWIN = 7 };

std::string text(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : std::string(); }

bool openrw(const fcb &f) { return (f.flags & FLF_OPEN) && (f.mode == FLM_RW1 || f.mode == FLM_RW2); }

// The front script window, or null.
wind *frontscript() {
    for (wind *w = pwin; w; w = w->next)
        if (w->winkind == WKIND_SCRIPT) return w;
    return nullptr;
}

// Sheet windows showing the sheet.
u16 sheetwindows(wsrec *ws) {
    u16 n = 0;
    for (wind *w = pwin; w; w = w->next)
        if (w->winkind == WKIND_SHEET && reinterpret_cast<sswin *>(w)->ws == ws) n++;
    return n;
}

// The save question for the title: 1 Yes, 2 No, 3 Cancel.
s16 askclose(clstr title) {
    std::string q = std::string(cgetmess(s16(TXT_SAVEQ))) + text(title) + "\"?";
    if (q.size() > 255) q.resize(255);
    uchar t[LSTR_BUF], y[LSTR_BUF], n[LSTR_BUF], c[LSTR_BUF];
    c2pcopy(q.c_str(), t);
    c2pcopy(cgetmess(s16(TXT_YES)), y);
    c2pcopy(cgetmess(s16(TXT_NO)), n);
    c2pcopy(cgetmess(s16(TXT_CANCEL)), c);
    const uchar *strings[] = {t, y, n, c};
    s16 r = dgmessage(strings, 4, 1, 3, getmessage(MSG_SAVETITLE));
    return r == 1 || r == 2 ? r : 3;
}

// Closes the current sheet: its front window, or the sheet itself when it
// has none (the converter).
void closesheet() {
    if (psswin) {
        ssclose(psswin);
        return;
    }
    if (!www) return;
    free_ws(www, 1);
    www = firstws;
}

u16 restricted(s16 kind) {
    if (kind == KIND_SHEETWIN && www && www->readonly) {
        error(ERR_RESTRICTEDSAVE);
        return 1;
    }
    return 0;
}

// Saves the sheet to the name in the type (0 native, 1 DIF, 2 WKS, 3 WK1,
// 4 text, 5 SYLK).
u16 savesheetto(u8 type, clstr name) {
    wsrec *ws = www;
    if (!ws) return 0;
    s16 row = rrr, col = ccc;
    u16 r = 0;
    if (type == 0) {
        if (ssrename(name, ws)) {
            if (!openrw(ws->file)) error(ERR_OWNREADONLY);
            else if (sswrvorlex() == 1) {
                ws->hasfile = 1;
                ws->madefile = 0;
                r = 1;
            }
        }
    } else if (type <= 5 && !ssfileinuse(name, ws)) {
        if (ws->file.flags & FLF_OPEN) {
            if (ws->madefile) if_delete(&ws->file);
            else FLClose(&ws->file);
        }
        r = sssaveforeign(type, name);
    }
    rrr = row;
    ccc = col;
    return r;
}

const u16 wssavetypes[] = {1051, 1052, 1053, 1054, 1055, 1056, 0};
const u16 scsavetypes[] = {1057, 1058, 0};
// The type words of the save line, entry by entry: the first entry saves
// natively; the labels of the sheet formats are their own words.
const u16 wssavewords[] = {TXT_NATIVEWORD, 1052, 1053, 1054, 1055, 1056};
const u16 scsavewords[] = {TXT_NATIVEWORD, TXT_TEXTWORD};

// The name the save dialog starts with: a script window's title; a
// sheet's own file name, never the title of one of its numbered windows.
void windowtitle(s16 kind, uchar *out) {
    out[0] = 0;
    if (kind == KIND_SCRIPTWIN) {
        wind *w = frontscript();
        if (w && w->title) ustrcpy(out, w->title);
        return;
    }
    const wsrec *ws = psswin && psswin->ws ? psswin->ws : www;
    if (ws && ws->file.basename) ustrcpy(out, ws->file.basename);
    else if (psswin && psswin->w.title) ustrcpy(out, psswin->w.title);
}

bool scriptchanged() {
    wind *w = frontscript();
    return w && scwinchanged(reinterpret_cast<scwin *>(w));
}

// The save dialog until a save to the chosen name and type succeeds or the
// dialog is cancelled; each choice runs as a command line.
s16 saveasloop(s16 kind) {
    const bool script = kind == KIND_SCRIPTWIN;
    if (script && !sss) return 0;
    uchar name[LSTR_BUF + 1];
    windowtitle(kind, name);
    for (;;) {
        u16 index = script ? (sss->text ? 1 : 0) : 0;
        if (!script) lastwssavetype = 0;
        if (!FLSaveDialog(name, script ? scsavetypes : wssavetypes, &index)) return 0;
        if (!script) lastwssavetype = index;
        std::string line = saveasline(script, index, name);
        if (line.empty()) return 0;
        goodsave = 0;
        sscommand(line.c_str());
        if (goodsave || (script && scriptchanged())) return s16(goodsave);
    }
}

// Save in place; without a file open for writing, the save as.
s16 saveinplace(s16 kind) {
    if (kind == KIND_SCRIPTWIN) {
        if (!sss) return 0;
        wind *w = frontscript();
        bool embedded = w && scwinowner(reinterpret_cast<scwin *>(w));
        if (!openrw(sss->file) && !embedded) return saveasloop(kind);
        if (scsave(sss, embedded ? 1 : 0)) return 1;
        return scriptchanged() ? 0 : saveasloop(kind);
    }
    wsrec *ws = www;
    if (!ws) return 0;
    if (!openrw(ws->file)) return saveasloop(kind);
    // A sheet read from a foreign file is saved in that file's format (with
    // the export's questions); a kind that cannot be written asks for a
    // name and type.
    const s16 own = ssownsavetype(ws);
    if (own == -2) return saveasloop(kind);
    if (own > 0) {
        uchar name[LSTR_BUF];
        ustrcpy(name, ws->file.fullname);
        s16 row = rrr, col = ccc;
        const u16 ok = sssaveforeign(u8(own), name);
        rrr = row;
        ccc = col;
        // A save that dropped something leaves the sheet changed.
        if (ok && !savedropped) ws->modified = 0;
        return s16(ok);
    }
    s16 r = sswrvorlex();
    if (r == 0) return saveasloop(kind);
    if (r != -99) {
        ws->hasfile = 1;
        ws->madefile = 0;
    }
    return r == -99 ? 0 : 1;
}

// Save to a name for a script window: type 4 as text, 0 as a script.
u16 savescriptto(u8 type, clstr name) {
    if (!sss || (type != 0 && type != 4)) return 0;
    sss->text = type == 4;
    if (!screname(name, sss)) return 0;
    if (openrw(sss->file) && !scsave(sss, 0)) return 0;
    return 1;
}
}  // namespace

std::string saveasline(bool script, u16 index, clstr path) {
    const u16 *words = script ? scsavewords : wssavewords;
    const size_t n = script ? std::size(scsavewords) : std::size(wssavewords);
    if (index >= n) return "";
    std::string word = cgetmess(s16(words[index]));
    char q[2 * LSTR_BUF + 4], line[3 * LSTR_BUF];
    cmdquotep(q, sizeof q, path);
    VX_sprintf(line, sizeof line, cgetmess(s16(TXT_SAVELINE)), word.c_str(), q);
    return line;
}

s16 closecmd(s16 kind, u16 nosave) {
    if (kind != KIND_SHEETWIN && kind != KIND_SCRIPTWIN) {
        wind *w = pwin;
        if (!w) return 0;
        if (w->funcs.close) w->funcs.close(w);
        else WNCloseWindow(w);
        return 1;
    }
    if (kind == KIND_SCRIPTWIN) {
        wind *w = frontscript();
        if (!w) return -1;
        if (!nosave && scwinmodified(reinterpret_cast<scwin *>(w))) {
            s16 a = askclose(w->title);
            if (a == 1) return 0;
            if (a == 3) return -1;
        }
        // A sheet's script keeps the window's text; an answer of No throws
        // the text of any other away, so it is not compiled.
        if (sss && scwinowner(reinterpret_cast<scwin *>(w))) scsave(sss, 1);
        scclose(w);
        return 1;
    }
    wsrec *ws = www;
    if (!ws) return -1;
    for (wind *w = pwin; w; w = w->next) {
        if (w->winkind == WKIND_SCRIPT && scwinowner(reinterpret_cast<scwin *>(w)) == ws) {
            error(ERR_SCRIPTOPEN);
            return -1;
        }
    }
    if (!nosave && !ws->readonly && sssetmodified(ws) && sheetwindows(ws) <= 1) {
        s16 a = askclose(ws->file.basename);
        if (a == 1) return 0;
        if (a == 3) return -1;
    }
    closesheet();
    return 1;
}

u16 ssrename(clstr name, wsrec *ws) {
    if (!ws || !name) return 0;
    uchar old[LSTR_BUF];
    old[0] = 0;
    if (ws->file.basename) ustrcpy(old, ws->file.basename);
    bool exists = FLExists(name) != 0;
    if (!ssputfcb(name, ws, 5)) return 0;
    ws->madefile = !exists;
    ws->modified = 1;
    ws->changes++;
    for (wind *w = pwin; w; w = w->next) {
        if (w->winkind != WKIND_SHEET) continue;
        sswin *s = reinterpret_cast<sswin *>(w);
        if (s->ws == ws) sschangewinnr(s, s->winnr);
    }
    static const uchar none[1] = {0};
    clstr now = ws->file.basename ? ws->file.basename : none;
    bool touched = false;
    for (u16 i = 0; i < ws->nimpfiles; i++) {
        modrec &m = ws->impfiles[i];
        if (!m.name || cistrcmp(m.name, old) != 0) continue;
        lstr n = stralloc(now);
        if (!n) continue;
        vxfree(m.name);
        m.name = n;
        touched = true;
    }
    if (touched) ssinvalidate(ws, 0, 0, 0, 0, 0x80, 0);
    for (wind *w = pwin; w; w = w->next) {
        if (w->winkind != WKIND_SCRIPT || scwinowner(reinterpret_cast<scwin *>(w)) != ws || !w->title) continue;
        std::string t = text(w->title);
        size_t slash = t.find('/');
        if (slash == std::string::npos) continue;
        std::string nt = text(now) + t.substr(slash);
        if (nt.size() > 255) nt.resize(255);
        uchar b[LSTR_BUF];
        c2pcopy(nt.c_str(), b);
        WNChangeWindowName(w, b);
    }
    ssfixextws();
    return 1;
}

s16 sssave(u8 *args, s16 kind) {
    u8 *c = args, sub = 0;
    if (!clipraw(&c, &sub)) return 0;
    if (kind < 0 && !pwin && www) kind = KIND_SHEETWIN;  // the converter: no windows
    if (kind != KIND_SHEETWIN && kind != KIND_SCRIPTWIN) return sub <= SUB_DISCARD ? closecmd(kind, sub) > 0 : 0;
    if (kind == KIND_SCRIPTWIN && sss && sub > SUB_SAVE) {
        wind *w = frontscript();
        if (w && scwinowner(reinterpret_cast<scwin *>(w))) return 0;
    }
    switch (sub) {
    case SUB_CLOSE: {
        s16 r = closecmd(kind, 0);
        if (r != 0) return r > 0;
        if (restricted(kind)) return 0;
        if (saveinplace(kind) != 1) return 0;
        if (kind == KIND_SHEETWIN) closesheet();
        else if (wind *w = frontscript()) scclose(w);
        return 1;
    }
    case SUB_DISCARD: return closecmd(kind, 1) > 0;
    case SUB_SAVE:
        if (restricted(kind)) return 0;
        return saveinplace(kind);
    case SUB_SAVEAS:
        if (restricted(kind)) return 0;
        return saveasloop(kind);
    case SUB_SAVETO: {
        u8 type = 0;
        uchar name[LSTR_BUF];
        if (!clipraw(&c, &type) || !clipper(&c, name)) return 0;
        if (restricted(kind)) return 0;
        goodsave = kind == KIND_SCRIPTWIN ? savescriptto(type, name) : savesheetto(type, name);
        return s16(goodsave);
    }
    case SUB_RENAME: {
        uchar name[LSTR_BUF];
        if (!clipper(&c, name)) return 0;
        if (kind != KIND_SHEETWIN) return 0;
        return s16(ssrename(name, www));
    }
    default: return 0;
    }
}
