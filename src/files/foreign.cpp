// The foreign kinds that open and save hand on: BIFF and Lotus files are
// read by their own readers; DIF, SYLK and text through the line reader;
// DIF, WKS, WK1, SYLK and text are written through the export sink. Any
// other kind records error 1276 (reading) or fails with the same text
// (writing).
#include <cstring>

#include "engine/sheet.h"
#include "files/biff.h"
#include "files/lotus.h"
#include "files/native.h"
#include "files/open.h"
#include "files/sylk.h"
#include "files/textfile.h"
#include "files/filenotes.h"
#include "files/files.h"
#include "files/savekeeps.h"
#include "controls/controls.h"
#include "lib/cmdfile.h"
#include "lib/vxprintf.h"
#include "lib/ustr.h"
#include "shell/startup.h"
#include "lib/files.h"
#include "lib/linereader.h"
#include "lib/messages.h"

u16 ssreadforeign(u16 kind, wsrec *ws) {
    if (kind == FK_BIFF || kind == FK_LOTUS) {
        www = ws;
        rrr = ccc = 0;
        beginlost();
        const u16 ok = kind == FK_BIFF ? ssrdbiff() : ssrdlotus();
        ws->textlost = endlost();
        return ok;
    }
    if (kind != FK_DIF && kind != FK_SYLK && kind != FK_TEXT) {
        error(ERR_NOTREAD);
        return 0;
    }
    seqfcb s{};
    s.file.descriptor = -1;
    if (FLSetFCB(&s.file, ws->file.fullname, 3, FLM_NOLOCK) != FL_OK) {
        FLError();
        return 0;
    }
    if (!openseq(&s)) {
        error(ERR_LINEOPEN);
        FLFreeFCB(&s.file);
        return 0;
    }
    seqfcb *keep = beginlines(&s);
    // The save writes the letters back as the file held them.
    ws->textutf8 = s.utf8 ? u8(kind) : 0;
    ws->textbom = s.bom;
    www = ws;
    rrr = ccc = 0;
    fstatus = FL_OK;
    u16 ok;
    if (kind == FK_DIF) ok = ssrddif(asciireader2);
    else if (kind == FK_SYLK) ok = ssrdsylk(asciireader);
    else ok = ssrdascii(asciireader2);
    const u32 st = fstatus;
    ws->textlost = endlines(keep);
    closeseq(&s);
    FLFreeFCB(&s.file);
    return ok && (st == FL_OK || st == FL_EOF);
}

u16 sslaterbiff(const u8 *head, u32 n) {
    static const u8 compound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (n >= 8 && memcmp(head, compound, 8) == 0) return 1;
    // The BOF records of versions 3 (0x0209), 4 (0x0409) and 5 or 8 (0x0809).
    return n >= 4 && head[0] == 0x09 && (head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08) && head[3] == 0 &&
           head[2] >= 4 && head[2] <= 16;
}

namespace {

enum : u16 { TXT_KEEPASK = 2700, TXT_KEEPFORMAT = 2701, TXT_KEEPOWN = 2702, TXT_KEEPCANCEL = 1343, MSG_SAVETITLE = 103 };
const u16 formatnames[6] = {0, 1052, 1054, 1055, 1056, 1053};

// The question before a save that would drop what the list names: 1 keep
// the format, 2 save in the own format (the default), anything else stop.
// Without a display the question is also the save's notice.
s16 askkeeps(u8 type, const savelosses &l) {
    char fmtname[LSTR_BUF], q[2 * LSTR_BUF], keep[LSTR_BUF];
    cbufmess(formatnames[type], fmtname);
    VX_sprintf(q, sizeof q, cgetmess(TXT_KEEPASK), fmtname, savelosslist(l).c_str());
    if (strlen(q) > LSTR_MAX) strcpy(q + LSTR_MAX - 3, "...");
    VX_sprintf(keep, cgetmess(TXT_KEEPFORMAT), fmtname);
    uchar t0[LSTR_BUF], t1[LSTR_BUF], t2[LSTR_BUF], t3[LSTR_BUF];
    c2pcopy(q, t0);
    c2pcopy(keep, t1);
    bufmess(TXT_KEEPOWN, t2);
    bufmess(TXT_KEEPCANCEL, t3);
    const uchar *strings[4] = {t0, t1, t2, t3};
    if (!display) notetext(TXT_KEEPASK, q);
    return dgmessage(strings, 4, 2, 3, getmessage(MSG_SAVETITLE));
}

// The sheet saved in its own format under the name, bound to it.
u16 saveown(clstr name) {
    wsrec *ws = www;
    if (!ws || !ssrename(name, ws)) return 0;
    if (!(ws->file.flags & FLF_OPEN) || (ws->file.mode != FLM_RW1 && ws->file.mode != FLM_RW2)) return 0;
    if (sswrvorlex() != 1) return 0;
    ws->hasfile = 1;
    ws->madefile = 0;
    return 1;
}

}  // namespace

u16 sssaveforeign(u8 type, clstr name) {
    clearfilenotes();
    savedropped = 0;
    if (type < 1 || type > 5) {
        error(ERR_NOTREAD);
        return 0;
    }
    const savelosses l = savesurvey(www, type);
    if (l.any()) {
        const s16 a = askkeeps(type, l);
        if (a == 2) {
            uchar own[LSTR_BUF];
            wkvname(name, own);
            const u16 ok = saveown(own);
            if (ok) reportfilenotes();
            return ok;
        }
        if (a != 1) return 0;
    }
    saveasked = l.any() ? 1 : 0;
    u16 ok;
    switch (type) {
    case 1: ok = sswrdif(name); break;
    case 4: ok = sswrascii(name); break;
    case 5: ok = sswr123(name, 3); break;
    default: ok = sswr123(name, s16(type - 2)); break;
    }
    saveasked = 0;
    savedropped = ok && l.any() ? 1 : 0;
    if (ok) reportfilenotes();
    return ok;
}

s16 ssownsavetype(wsrec *ws) {
    if (!ws || ws->hasfile || !(ws->file.flags & FLF_OPEN)) return -1;
    const s32 at = FLGetPos(&ws->file);
    u8 head[13] = {};
    u32 got = 0;
    if (at >= 0 && FLSetPos(&ws->file, 0) == FL_OK && FLRead(&ws->file, head, 13) != FL_FAIL) got = factual > 13 ? 13 : factual;
    if (at >= 0) FLSetPos(&ws->file, at);
    if (got == 0) return -1;  // an empty file the sheet made: native
    switch (sstextkind(&ws->file, ssfilekind(head, got))) {
    case FK_DIF: return 1;
    case FK_SYLK: return 5;
    case FK_TEXT: return 4;
    case FK_LOTUS: return got >= 6 && head[4] == 0x04 && head[5] == 0x04 ? 2 : 3;
    case FK_NATIVE:
    case FK_NATIVE1: return -1;
    default: return -2;
    }
}
