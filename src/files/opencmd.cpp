// The open command (group 0): new scripts and windows, open a file, the
// open dialog, revert, text import and pictures. The new sheet is in
// newsheet.cpp.
#include <algorithm>
#include <cstring>
#include <string>

#include "controls/controls.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "files/files.h"
#include "files/open.h"
#include "files/textfile.h"
#include "lib/cmdfile.h"
#include "lib/chars.h"
#include "lib/files.h"
#include "lib/linereader.h"
#include "lib/messages.h"
#include "lib/quote.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/decode.h"
#include "script/scwin.h"
#include "sheetwin/sheetwin.h"
#include "shell/appinit.h"
#include "shell/event.h"
#include "shell/filedlg.h"
#include "shell/page.h"
#include "shell/wind.h"

namespace {
// The first byte of the argument codes selects one of these in ssopen; a value outside the list
// makes it return 0.
enum : u8 {
    SUB_NEWSHEET = 0, SUB_NEWSCRIPT = 1, SUB_NEWWINDOW = 2, SUB_FILE = 3, SUB_DIALOG = 4, SUB_REVERT = 5,
    SUB_IMPORT = 6, SUB_PICTURE = 7,
};
enum : u16 {
    TXT_SCRIPTNAME = 1083, TXT_SCRIPTNAMEN = 1084, TXT_REVERTQ = 1089, TXT_DLGWORD = 1062, TXT_DLGMORE = 1078,
    TXT_SHEETSUFFIX = 1060, TXT_SCRIPTSUFFIX = 1061, MSG_REVERTTITLE = 102,
    ERR_NOSHEET = 1277,
};
enum : u16 { NEWSCRIPT_FLAGS = 0x100A };

// Turns a length-prefixed string into a std::string: byte 0 is the count, the characters start at
// byte 1. Null gives an empty string.
std::string text(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : std::string(); }

// The reverse of text: out receives the count, the characters and a closing NUL, so it needs room
// for LSTR_MAX + 2 bytes. Longer text is cut without notice.
void pcopy(const std::string &s, uchar *out) {
    size_t n = std::min<size_t>(s.size(), LSTR_MAX);
    out[0] = uchar(n);
    memcpy(out + 1, s.data(), n);
    out[n + 1] = 0;
}

// The rectangle argument (two corners) as {top, left, height, width}.
bool placement(u8 **c, rctg *out) {
    rctg r{};
    if (!cliprctg(c, &r)) return false;
    out->top = r.top;
    out->left = r.left;
    // bottom and right carry sizes here, not edges: corners with top 40 and bottom 240 give bottom
    // = 200.
    out->bottom = s16(r.bottom - r.top);
    out->right = s16(r.right - r.left);
    return true;
}

bool windowtitled(const std::string &t) {
    uchar p[LSTR_BUF + 1];
    pcopy(t, p);
    for (wind *w = pwin; w; w = w->next)
        if (w->title && cistrcmp(w->title, p) == 0) return true;
    return false;
}

// A name that was given is used as it stands, even if a window already has that title; only the
// default name is made unique.
u16 newscript(clstr given) {
    uchar name[LSTR_BUF + 1];
    if (given && given[0]) {
        ustrcpy(name, given);
    } else {
        std::string t = cgetmess(s16(TXT_SCRIPTNAME));
        // The plain default name is tried first, then numbered ones from 2. With the plain name
        // and number 2 both taken, the pass for k = 2 builds a taken title and the pass for k = 3
        // the one that is used. The bound ends the search, and the last name built is then used
        // unchecked.
        for (u32 k = 2; windowtitled(t) && k < 65535; k++) {
            char b[LSTR_BUF];
            VX_sprintf(b, sizeof b, cgetmess(s16(TXT_SCRIPTNAMEN)), k);
            t = b;
        }
        pcopy(t, name);
    }
    return scopen(name, "", nullptr, nullptr, NEWSCRIPT_FLAGS);
}

// A second window on the current sheet with the current window's
// selection.
u16 newwindow(const rctg *place) {
    sswin *old = psswin;
    if (!old || !old->ws) return 0;
    cpysswin();
    sswin *w = sswincreate(old->ws, place, 0);
    if (!w) return 0;
    u16 at = 0;
    // The copied selection has blocks of its own, so the current block is carried over by
    // position, not by pointer: if it is the third block, at is 2 and the loop below takes two
    // steps.
    for (mkblk *m = &old->sel; m && m != old->cursel; m = m->next) at++;
    if (sscpymkblk(&old->sel, &w->sel)) {
        w->cursel = &w->sel;
        for (u16 i = 0; i < at && w->cursel->next; i++) w->cursel = w->cursel->next;
    } else {
        // A failed copy costs only the selection: the window stays, cursel points at its own first
        // block, and the result is still 1.
        free_mkblks(&w->sel);
        w->cursel = &w->sel;
    }
    return 1;
}

// Builds a command line from the chosen path and runs it through sscommand instead of opening the
// file itself. k = 0 asks for a sheet, any other value for a script; k also selects the command
// word, so k = 1 takes text 1063.
u16 opendialog(u8 k) {
    uchar path[LSTR_BUF + 1];
    path[0] = 0;
    if (!FLOpenDialog(path, k == 0 ? 1 : 2, k == 0 ? TXT_SHEETSUFFIX : TXT_SCRIPTSUFFIX, u16(TXT_DLGWORD + k)))
        return 0;
    std::string line = cgetmess(s16(TXT_DLGWORD + k));
    if (k) line += cgetmess(s16(TXT_DLGMORE));
    line += ' ';
    char q[2 * LSTR_BUF + 4];
    cmdquotep(q, sizeof q, path);
    line += q;
    return sscommand(line.c_str());
}

// The question before a revert throws changes away: 1 when OK.
bool revertconfirmed(wsrec *ws) {
    if (!sssetmodified(ws)) return true;
    std::string q = std::string(cgetmess(s16(TXT_REVERTQ))) + text(ws->file.basename) + "\"?";
    uchar t[LSTR_BUF + 1], title[LSTR_BUF + 1];
    pcopy(q, t);
    ustrcpy(title, getmessage(MSG_REVERTTITLE));
    // Length-prefixed literals. "Cancel" is a separate literal because C and a are hex digits and
    // would otherwise be read as part of the \x06 escape.
    static const uchar ok[] = "\x02OK", cancel[] = "\x06" "Cancel";
    const uchar *strings[] = {t, okstring ? okstring : ok, cancelstring ? cancelstring : cancel};
    return dgmessage(strings, 3, 2, 2, title) == 1;
}

// 1 when the file can be opened and its first bytes read; else the file
// error is reported.
bool readable(clstr fullname) {
    fcb probe{};
    probe.descriptor = -1;
    if (!fullname || FLSetFCB(&probe, fullname, 1, FLM_NOLOCK) != FL_OK) {
        FLError();
        return false;
    }
    u8 head[13];
    probe.flags |= FLF_ANYKIND;
    u32 st = FLOpen(&probe);
    if (st == FL_OK) {
        st = FLRead(&probe, head, sizeof head);
        // A file shorter than the 13 bytes asked for, even an empty one, still counts as readable.
        if (st == FL_EOF) st = FL_OK;
    }
    FLFreeFCB(&probe);
    if (st != FL_OK) {
        // The status is kept in st across FLFreeFCB and put back, so that the failed open or read
        // is what FLError finds in fstatus.
        fstatus = st;
        FLError();
        return false;
    }
    return true;
}

u16 revert() {
    wsrec *ws = www;
    if (!ws) return 0;
    if (!ws->file.fullname || !ws->file.basename || !ws->file.basename[0]) return 0;
    uchar full[LSTR_BUF + 1];
    // The path is copied because the sheet that owns it is gone by the time ssopenfile needs it.
    ustrcpy(full, ws->file.fullname);
    // The sheet goes only once its file is known to be there to read.
    if (!readable(full)) return 0;
    if (!revertconfirmed(ws)) return 0;
    bool windows = false;
    // The scan restarts from firstss after each close, since the closed window's nextss can no
    // longer be followed. It ends with a pass that finds no window on this sheet.
    for (bool again = true; again;) {
        again = false;
        for (sswin *w = firstss; w; w = w->nextss) {
            if (w->ws != ws) continue;
            windows = again = true;
            ssclose(w);
            break;
        }
    }
    if (!windows) {
        free_ws(ws, 1);
        // www must not be left pointing at the freed sheet; the first remaining sheet takes its
        // place, if there is one.
        if (www == ws) www = nullptr;
        if (!www) www = firstws;
    }
    return ssopenfile(full, nullptr);
}

u16 import(clstr name) {
    wsrec *ws = www;
    if (!ws) {
        error(ERR_NOSHEET);
        return 0;
    }
    seqfcb s{};
    s.file.descriptor = -1;
    if (FLSetFCB(&s.file, name, 3, FLM_NOLOCK) != FL_OK) {
        FLError();
        return 0;
    }
    u16 ok = 0;
    if (!openseq(&s)) {
        error(TXT_NOLINES);
    } else {
        seqfcb *keep = beginlines(&s);
        // Cleared so that an older error is not taken for a failure of this import.
        fstatus = FL_OK;
        s16 row = rrr;
        ok = ssrdascii(asciireader2);
        // Saved before endlines and closeseq can change it. End of file is the normal way for the
        // reading to finish, so it counts as success below.
        const u32 st = fstatus;
        endlines(keep);
        ssinvalidate(ws, row, LASTRC, 0, LASTRC, 384, 276);
        closeseq(&s);
        ok = ok && (st == FL_OK || st == FL_EOF);
    }
    FLFreeFCB(&s.file);
    ws->modified = 1;
    ws->changes++;
    return ok;
}

// clipper moves c past the name, which leaves it at the placement codes that ssreadpicture reads
// next.
u16 picturecmd(u8 **c) {
    uchar name[LSTR_BUF + 1];
    if (!clipper(c, name)) return 0;
    if (!www) return 0;
    if (!ssreadpicture(name, c)) return 0;
    www->modified = 1;
    www->changes++;
    return 1;
}
}  // namespace

u16 ssreadpicture(clstr name, u8 **placement) {
    blk anchor{};
    u8 edges[4] = {};
    if (!clipfblk(placement, &anchor, edges)) return 0;
    chart scratch{};
    scratch.chkind = CHK_PICTURE;
    if (!WNOpenPicture(name, &scratch.k.pict)) return 0;
    if (psswin) ssunselect(psswin);
    u16 ok = chcreate(&anchor, edges, CHK_PICTURE, &scratch, 0);
    // Picture data that scratch still holds after chcreate is released here, whether or not the
    // chart was made.
    if (scratch.k.pict.data) WNFreePicture(&scratch.k.pict);
    return ok;
}

u16 ssopen(u8 *args, u8 **codepos) {
    u8 *c = args, sub = 0;
    if (!clipraw(&c, &sub)) return 0;
    uchar name[LSTR_BUF + 1];
    u16 r = 0;
    switch (sub) {
    case SUB_NEWSHEET: {
        u8 flag = 0;
        rctg place{};
        if (!clipper(&c, name) || !clipraw(&c, &flag)) return 0;
        // A nonzero flag means that a rectangle follows in the codes; without one, a null pointer
        // is passed on.
        if (flag && !placement(&c, &place)) return 0;
        r = ssnewsheet(name, flag ? &place : nullptr);
        break;
    }
    case SUB_NEWSCRIPT:
        if (!clipper(&c, name)) return 0;
        r = newscript(name);
        break;
    case SUB_NEWWINDOW: {
        u8 flag = 0;
        rctg place{};
        if (!clipraw(&c, &flag)) return 0;
        if (flag && !placement(&c, &place)) return 0;
        r = newwindow(flag ? &place : nullptr);
        break;
    }
    case SUB_FILE:
        if (!clipper(&c, name)) return 0;
        r = ssopenfile(name, codepos);
        break;
    case SUB_DIALOG: {
        u8 k = 0;
        if (!clipraw(&c, &k)) return 0;
        r = opendialog(k);
        break;
    }
    case SUB_REVERT: r = revert(); break;
    case SUB_IMPORT:
        if (!clipper(&c, name)) return 0;
        r = import(name);
        break;
    case SUB_PICTURE: r = picturecmd(&c); break;
    default: return 0;
    }
    // Reached only when the arguments could be decoded; the windows are redrawn only if the
    // command succeeded.
    if (r) WNUpdateWindows();
    return r;
}
