// Opening a file as a new sheet: the kind by the first 13 bytes, then the
// reader of that kind. Headless: no window is made here.
#include <sys/stat.h>

#include "files/filenotes.h"
#include "files/open.h"

#include <cstring>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/eval.h"
#include "engine/extref.h"
#include "files/files.h"
#include "files/native.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/allocount.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "objects/objects.h"
#include "script/embed.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/event.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "shell/window.h"
#include "shell/winmove.h"
#include "help/hpview.h"

u16 recalconopenflag = 0;

namespace {
enum : u16 {
    SCRIPTFILE_FLAGS = 0x082C,
    TXT_ALLOWSCRIPTS = 1346,
    TXT_RUNSCRIPT = 1366,
    TXT_YES = 1341,
    TXT_NO = 1342,
    MSG_BOXTITLE = 101
};

// Yes or No to a question about the file base (a %s in text number q).
bool askyes(u16 q, const fcb &f) {
    char text[LSTR_BUF];
    std::string base =
        f.basename ? std::string(reinterpret_cast<const char *>(f.basename + 1), f.basename[0]) : std::string();
    VX_sprintf(text, sizeof text, cgetmess(s16(q)), base.c_str());
    uchar t[LSTR_BUF], y[LSTR_BUF], n[LSTR_BUF], title[LSTR_BUF + 1];
    c2pcopy(text, t);
    c2pcopy(cgetmess(s16(TXT_YES)), y);
    c2pcopy(cgetmess(s16(TXT_NO)), n);
    ustrcpy(title, getmessage(MSG_BOXTITLE));
    const uchar *strings[] = {t, y, n};
    return dgmessage(strings, 3, 2, 2, title) == 1;
}

// A script file's name says what it is by the script suffix.
bool scriptname(const fcb &f) {
    static const char suffix[] = ".scv";
    const u32 k = sizeof suffix - 1;
    if (!f.basename || f.basename[0] <= k) return false;
    const uchar *end = f.basename + 1 + f.basename[0] - k;
    for (u32 i = 0; i < k; i++)
        if (c_lower[end[i]] != uchar(suffix[i])) return false;
    return true;
}

// The scripts read with the sheet that wait to be allowed: the sheet's own
// and its controls' (in groups too).
void heldscripts(chart *o, std::vector<scriptrec *> &out) {
    for (; o; o = o->next) {
        u16 k = o->chkind & u16(~CHK_CLEARED);
        if ((k == CHK_CONTROL || k == CHK_FIELD) && o->k.control && o->k.control->script &&
            o->k.control->script->held)
            out.push_back(o->k.control->script);
        else if (k == CHK_GROUP) heldscripts(o->k.members, out);
    }
}

// A script runs by itself when it has a handler, or source that a compile
// could give handlers.
bool runsbyitself(const scriptrec *s) {
    for (u32 h : s->handlers)
        if (h) return true;
    return !s->code && s->source && s->srclen > 1;
}

// The installation's own files and the user's own start-up files, by
// their resolved paths, are trusted; a name alone is not.
bool ownfile(const fcb &f) { return FLIsOwnFile(&f) != 0; }
// A worksheet is trusted only inside the installation: the user's copies
// of the system files are trusted as what the start-up search loads them
// as, never as a worksheet under that name.
bool ownsheet(const fcb &f) { return FLIsInstalledFile(&f) != 0; }

// Asks once whether the scripts that came with the sheet may run; Yes
// links them, No keeps them as they are (saved unchanged, never run).
void askscripts(wsrec *ws) {
    std::vector<scriptrec *> held;
    if (ws->script && ws->script->held) held.push_back(ws->script);
    heldscripts(ws->objs, held);
    if (held.empty()) return;
    bool ask = false;
    for (scriptrec *s : held) ask = ask || runsbyitself(s);
    bool allow = !ask || ownsheet(ws->file);
    if (!allow) allow = askyes(TXT_ALLOWSCRIPTS, ws->file);
    if (!allow) return;
    for (scriptrec *s : held) scallow(s);
}

u8 smallbuf[READBUF_SMALL];  // the open command's own buffer

bool starts(const u8 *h, u32 n, const char *sig, u32 len) { return n >= len && memcmp(h, sig, len) == 0; }
}  // namespace

u16 ssfilekind(const u8 *h, u32 n) {
    if (starts(h, n, SIG_SHEET1, 12)) return FK_NATIVE1;
    if (starts(h, n, SIG_SHEET, 12)) return FK_NATIVE;
    if (starts(h, n, "VRLXVXSC0110", 12) || starts(h, n, "VRLXVXSC01b1", 12)) return FK_SCRIPT;
    if (starts(h, n, "VRLXVXHP01b1", 12)) return FK_HELP;
    if (starts(h, n, "\x00\x00\x02\x00", 4)) return FK_LOTUS;
    if (starts(h, n, "\x09\x00\x04\x00", 4)) return FK_BIFF;
    if (starts(h, n, "VRLXRTSS0110", 12)) return FK_RTSHEET;
    if (starts(h, n, "VRLXRTSC0110", 12)) return FK_RTSCRIPT;
    if (n >= 5) {
        bool table = true;
        for (int i = 0; i < 5; i++)
            if (c_upper[h[i]] != u8("TABLE"[i])) table = false;
        if (table) return FK_DIF;
    }
    if (starts(h, n, "ID;P", 4)) return FK_SYLK;
    return FK_TEXT;
}

namespace {

// The first lines of the bytes, without their line ends (CR, LF, CR LF).
std::vector<std::string> firstlines(const u8 *b, u32 n, size_t count) {
    std::vector<std::string> lines;
    u32 i = 0;
    while (i < n && lines.size() < count) {
        u32 j = i;
        while (j < n && b[j] != '\n' && b[j] != '\r') j++;
        if (j == n && n == 2048) break;  // a line cut by the look-ahead
        lines.emplace_back(reinterpret_cast<const char *>(b + i), j - i);
        if (j < n && b[j] == '\r' && j + 1 < n && b[j + 1] == '\n') j++;
        i = j + 1;
    }
    return lines;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t a = 0;
    while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) a++;
    return s.substr(a);
}

// A header item of DIF from line i: a topic of letters, a "0,n" line, a
// string line.
bool difitem(const std::vector<std::string> &l, size_t i) {
    if (l.size() < i + 3) return false;
    const std::string topic = trimmed(l[i]);
    if (topic.empty()) return false;
    for (char ch : topic)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '-' || ch == '_')) return false;
    const std::string v = trimmed(l[i + 1]);
    const size_t comma = v.find(',');
    if (comma == std::string::npos || trimmed(v.substr(0, comma)) != "0") return false;
    const std::string num = trimmed(v.substr(comma + 1));
    if (num.empty() || num.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::string q = trimmed(l[i + 2]);
    return !q.empty() && q[0] == '"';
}

// DIF: the TABLE item and the next header item in DIF form.
bool difstructure(const std::vector<std::string> &l) {
    if (l.empty()) return false;
    std::string t = trimmed(l[0]);
    for (char &ch : t) ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    return t == "TABLE" && difitem(l, 0) && difitem(l, 3);
}

// SYLK: the ID record, then records (a record letter, then a field or the
// line's end), or nothing more.
bool sylkstructure(const std::vector<std::string> &l) {
    if (l.empty() || l[0].compare(0, 4, "ID;P") != 0) return false;
    for (size_t i = 1; i < l.size(); i++) {
        const std::string &r = l[i];
        if (r.empty()) continue;
        if (r.compare(0, 3, "NN;") == 0) return true;
        return strchr("BCEFOPW", r[0]) && (r.size() == 1 || r[1] == ';');
    }
    return true;
}

}  // namespace

u16 sstextkind(fcb *f, u16 kind) {
    if (kind != FK_DIF && kind != FK_SYLK) return kind;
    const s32 at = FLGetPos(f);
    u8 b[2048];
    u32 got = 0;
    if (FLSetPos(f, 0) == FL_OK && FLRead(f, b, sizeof b) != FL_FAIL) got = factual > sizeof b ? u32(sizeof b) : factual;
    if (at >= 0) FLSetPos(f, at);
    const std::vector<std::string> l = firstlines(b, got, 8);
    if (kind == FK_DIF) return difstructure(l) ? FK_DIF : FK_TEXT;
    return sylkstructure(l) ? FK_SYLK : FK_TEXT;
}

u16 ssheldelsewhere(const wsrec *ws) {
    if (!ws || !(ws->file.flags & FLF_OPEN) || !(ws->file.flags & FLF_WRITABLE) || ws->file.mode != FLM_READ)
        return 0;
    // A second sheet of this program on the same file is no other program.
    struct stat mine, other;
    if (fstat(ws->file.descriptor, &mine) != 0) return 1;
    for (const wsrec *on = firstws; on; on = on->next)
        if (on != ws && (on->file.flags & FLF_OPEN) && fstat(on->file.descriptor, &other) == 0 &&
            other.st_dev == mine.st_dev && other.st_ino == mine.st_ino)
            return 0;
    return 1;
}

u16 ssopenfile(clstr name, u8 **codepos) {
    if (psswin) cpysswin();
    s16 keeprow = rrr, keepcol = ccc;
    wsrec *before = www;
    wsrec *ws = nullptr;
    clearfilenotes();
    if (!ssnewws(name, 1, &ws, 6) || !ws) return 0;
    encrypton = 0;
    readfoundeof = 0;
    if (FLStartReading(&ws->file)) {
        free_ws(ws, 1);
        www = before;
        return 0;
    }
    www = ws;
    bool own = !(files_fallback & FB_READ);
    readbuf = own ? static_cast<u8 *>(alloc(READBUF_SIZE)) : nullptr;
    readbufsize = READBUF_SIZE;
    if (!readbuf) {
        own = false;
        readbuf = smallbuf;
        readbufsize = READBUF_SMALL;
    }
    curencrypt = 0;
    curreadbuf = readbuf;
    curreadbufsize = 0;
    readfile = &ws->file;
    auto release = [&]() {
        if (own) vxfree(readbuf);
        readbuf = curreadbuf = nullptr;
        readbufsize = curreadbufsize = 0;
        readfile = nullptr;
        encrypton = 0;
    };
    readfilelen = FLGetEOF(&ws->file);
    FLSetPos(&ws->file, 0);
    u8 head[13] = {};
    FLRead(&ws->file, head, 13);
    u32 got = factual > 13 ? 13 : factual;
    u16 kind = sstextkind(&ws->file, ssfilekind(head, got));
    u16 ok = 0;
    switch (kind) {
    case FK_NATIVE1: case FK_NATIVE: {
        encrypton = got == 13 ? head[12] : 0;
        reading_ssv1 = kind == FK_NATIVE1;
        free_ws(ws, 0);
        failedpassword = 0;
        const u32 refused = allocfailures;
        ok = ssreadrambo();
        // Memory that ran out is no damage of the file.
        if (!ok && !failedpassword) {
            if (allocfailures != refused) no_more_memory();
            else error(ERR_NOTREAD);
        }
        if (ok) {
            ws->hasfile = 1;
            if (reading_ssv1) {
                sssetrcbrks(ws);  // first-version files have no break tables
                ws->ordstale = 1;
            }
            sssetsaveevery(ws);
        }
        reading_ssv1 = 0;
        FLEndReading(&ws->file);
        FLSetPos(&ws->file, 0);
        release();
        if (ok && recalconopenflag && ws->autocalc) ws->calcpend = 1;
        break;
    }
    case FK_SCRIPT: case FK_HELP: {
        // Opening a script runs it: a script under another kind's name
        // asks first, unless it is one of the installation's own files.
        const bool run = kind == FK_HELP || scriptname(ws->file) || ownfile(ws->file);
        release();
        FLEndReading(&ws->file);
        free_ws(ws, 1);
        ws = nullptr;
        www = before;
        if (kind == FK_HELP) {
            ok = helpopen(name) > 0;
            break;
        }
        // A script file opened by the user runs: that is what opening it is for.
        // Inside a running command the script's run follows the command:
        // the evaluation goes on where the run leaves it.
        if (!run) {
            fcb f{};
            f.descriptor = -1;
            if (FLSetFCB(&f, name, 0, FLM_READ) != FL_OK) break;
            bool yes = askyes(TXT_RUNSCRIPT, f);
            FLFreeFCB(&f);
            if (!yes) break;
        }
        const u32 errs = errcount;
        if (codepos) curequ = *codepos;
        scload(name, SCRIPTFILE_FLAGS, nullptr, nullptr, nullptr);
        if (codepos) *codepos = const_cast<u8 *>(curequ);
        ok = errcount == errs;
        break;
    }
    case FK_RTSHEET: case FK_RTSCRIPT: {
        release();
        FLEndReading(&ws->file);
        const char *t = kind == FK_RTSHEET ? "Dado Zuro Zazuzi can not be loaded in this version of Vorlex"
                                           : "Rura Dizi Vuzorud can not be loaded in this version of Vorlex";
        uchar msg[LSTR_BUF];
        c2pcopy(t, msg);
        dlgmessage(msg);
        break;
    }
    default:
        release();
        ws->modified = 1;
        FLEndReading(&ws->file);
        rrr = ccc = 0;
        if (sslaterbiff(head, got)) {
            error(TXT_LATERBIFF);
            ok = 0;
        } else {
            const u32 before = errcount;
            ok = ssreadforeign(kind, ws);
            // A failed read always says so.
            if (!ok && errcount == before) error(ERR_NOTREAD);
        }
        rrr = keeprow;
        ccc = keepcol;
        break;
    }
    const bool stored = kind == FK_NATIVE || kind == FK_NATIVE1 || kind == FK_BIFF;
    if (ws && ok) askscripts(ws);
    if (ws && ok && display) {
        // The window at the stored view for native and BIFF sheets.
        // A file without a stored window size (a converter wrote it) takes the
        // default place.
        rctg view{s16(ws->view[0]), s16(ws->view[1]), s16(ws->view[2]), s16(ws->view[3])};
        bool place = stored && view.bottom > 0 && view.right > 0;
        sswin *made = sswincreate(ws, place ? &view : nullptr, stored ? ws->view[12] : 0x8000);
        if (!made) ok = 0;
        else if (place && (u16(ws->view[12]) & WN_ZOOMED) && !(u16(ws->view[12]) & WN_ICONIC))
            WNZoomWindow(&made->w, 1);  // saved maximised
    }
    if (ws && !ok) {
        free_ws(ws, 1);
        ws = nullptr;
    }
    if (pwin) {
        sssetpsswin();
    } else {
        www = ws ? ws : before;
    }
    ssfixextws();
    if (ws && ok && stored) ws->changes++;
    if (ws && ok) {
        // A file that another program holds says so whatever its kind;
        // the other notices are those of stored sheets.
        bool restricted = stored && ws->readonly != 0;
        bool held = ssheldelsewhere(ws);
        bool readonly = stored && ws->file.mode != FLM_RW1 && ws->file.mode != FLM_RW2;
        if (restricted || held || readonly) {
            WNUpdateWindows();
            dlgmessage(getmess(restricted ? u16(ERR_RESTRICTED) : held ? u16(TXT_HELDREADONLY) : u16(ERR_READONLY)));
        }
        reportfilenotes();
    }
    return ok;
}
