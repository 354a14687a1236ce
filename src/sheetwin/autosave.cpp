// Auto-save: each armed sheet that is due is written to its auto-save name
// from the idle slot, once per window of the sheet.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sheet.h"
#include "engine/undo.h"
#include "files/native.h"
#include "lib/dates.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "shell/wind.h"
#include "sheetwin/autosave.h"
#include "sheetwin/sheetwin.h"

u16 time_to_save = 0;

namespace {

bool undo_blocks_save() {
    return redo == 0 && (undo == 1 || undo == 3 || undo == 7);
}

enum : u16 { ERR_NOAUTONAME = 1394, TXT_SHEETNAME = 1081, AUTONAMES = 99 };

// The files the auto-save wrote in this run, by sheet and path: only these
// are ever written over.
struct written {
    u32 serial;
    std::string path;  // external
    dev_t dev;
    ino_t ino;
};
std::vector<written> wrote;

std::string external(const std::string &internal) {
    std::string e = internal;
    fname_wc2ec(reinterpret_cast<uchar *>(e.data()), u32(e.size()));
    return e;
}

std::string lstrtext(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : std::string(); }

// The k-th auto-save name of the sheet (internal): beside the sheet's own
// file, or in the home folder while the sheet has none on disk; the sheet's
// name, a period and the auto-save name, then " 2", " 3"... for k above 1.
std::string candidate(const wsrec *ws, u32 k) {
    std::string own = lstrtext(ws->file.fullname);
    std::string dir, base = lstrtext(ws->file.basename);
    struct stat st;
    const size_t slash = own.rfind('/');
    if (!own.empty() && slash != std::string::npos && stat(external(own).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        dir = own.substr(0, slash + 1);
    } else if (home_dir && *home_dir) {
        dir = home_dir;
        fname_ec2wc(reinterpret_cast<uchar *>(dir.data()), u32(dir.size()));
        if (dir.back() != '/') dir += '/';
    } else {
        return std::string();
    }
    if (base.empty()) base = lstrtext(getmess(TXT_SHEETNAME));
    std::string name = base + "." + lstrtext(ws->savename);
    if (k > 1) name += " " + std::to_string(k);
    return dir + name;
}

// The auto-save path to write: a free name, or the file this run's
// auto-save of the sheet last wrote there. Empty when every name is taken.
std::string autosavepath(const wsrec *ws, bool *exists) {
    for (u32 k = 1; k <= AUTONAMES; k++) {
        const std::string p = candidate(ws, k);
        if (p.empty() || p.size() > LSTR_MAX) return std::string();
        struct stat st;
        const std::string e = external(p);
        if (lstat(e.c_str(), &st) != 0) {
            if (errno != ENOENT) continue;
            *exists = false;
            return p;
        }
        for (const written &x : wrote)
            if (x.serial == ws->serial && x.path == e && x.dev == st.st_dev && x.ino == st.st_ino && S_ISREG(st.st_mode)) {
                *exists = true;
                return p;
            }
    }
    return std::string();
}

// The copy written is known by the file that was written, not by a name
// looked up afterwards.
void remember(const wsrec *ws, const std::string &path, const struct stat &st) {
    const std::string e = external(path);
    for (written &x : wrote)
        if (x.serial == ws->serial && x.path == e) {
            x.dev = st.st_dev;
            x.ino = st.st_ino;
            return;
        }
    wrote.push_back({ws->serial, e, st.st_dev, st.st_ino});
}

// One write of the sheet with w current; the sheet's own file is kept.
void autosave_once(wsrec *ws, sswin *w) {
    sswin *keepwin = psswin;
    wsrec *keepws = www;
    psswin = w;
    www = ws;
    bool exists = false;  // FLCreate itself tells this run's copy apart
    const std::string path = autosavepath(ws, &exists);
    if (path.empty()) {
        ws->autosave = 0;
        error(ERR_NOAUTONAME);
        sssetsaveevery(ws);
        psswin = keepwin;
        www = keepws;
        return;
    }
    uchar name[LSTR_BUF];
    name[0] = uchar(path.size());
    memcpy(name + 1, path.data(), path.size());
    fcb own = ws->file;
    ws->file = fcb{};
    ws->file.descriptor = -1;
    if (FLSetFCB(&ws->file, name, 1, FLM_RW2) == 0) {
        ws->autosave = 0;
        // A new file, or this run's own earlier copy, never through a link;
        // the writer's safe save replaces it only with a complete new one.
        const u32 st = FLCreate(&ws->file);
        struct stat made;
        bool wrote_it = false;
        if (st) {
            FLError();
        } else {
            if (sswrvorlex() == 1) ws->autosave = 1;
            wrote_it = ws->file.descriptor >= 0 && fstat(ws->file.descriptor, &made) == 0;
        }
        FLFreeFCB(&ws->file);
        if (wrote_it) remember(ws, path, made);
        sssetsaveevery(ws);
    }
    ws->file = own;
    psswin = keepwin;
    www = keepws;
}

}  // namespace

std::string ssautosavepath(const wsrec *ws) {
    bool exists = false;
    return ws ? autosavepath(ws, &exists) : std::string();
}

namespace {

void save_sheet(wsrec *ws) {
    sssetmodified(ws);
    if (ws->modified != 1) return;
    // Every sheet window of the sheet, in the window list from psswin on.
    wind *start = psswin ? &psswin->w : pwin;
    bool listed = false;
    for (wind *x = pwin; x && !listed; x = x->next) listed = x == start;
    if (!listed) start = pwin;
    for (wind *x = start; x; x = x->next) {
        if (x->winkind != WKIND_SHEET) continue;
        for (sswin *s = firstss; s; s = s->nextss)
            if (&s->w == x && s->ws == ws) autosave_once(ws, s);
    }
    ws->modified = 2;
}

}  // namespace

void sssetsaveevery(wsrec *ws) {
    if (!ws) return;
    ws->savearmed = 0;
    if (ws->autosave && ws->savename && ws->savename[0] && ws->saveevery > 0) {
        double now = 0;
        getnow(&now);
        ws->nextsave = now + ws->saveevery;
        ws->savearmed = 1;
    }
}

void checksave() {
    double now = 0;
    getnow(&now);
    if (undo_blocks_save()) {
        for (wsrec *ws = firstws; ws; ws = ws->next) {
            if (!ws->savearmed) continue;
            const double d = now - ws->nextsave;
            if (d > 2 * ws->saveevery) {
                // Long overdue: the pending undo gives way.
                time_to_save = 0;
                sskillundo();
                break;
            }
            if (d > 0) {
                time_to_save = 1;
                return;
            }
        }
    }
    for (wsrec *ws = firstws; ws; ws = ws->next) {
        if (!ws->savearmed) continue;
        time_to_save = 0;
        if (now - ws->nextsave > 0) save_sheet(ws);
    }
}

long ssnextsave_ms() {
    double now = 0, due = -1;
    getnow(&now);
    for (wsrec *ws = firstws; ws; ws = ws->next) {
        if (!ws->savearmed) continue;
        // A save that a pending undo put off is due when the undo gives way.
        double d = ws->nextsave - now;
        if (d <= 0) d += 2 * ws->saveevery;
        if (d < 0) d = 0;
        if (due < 0 || d < due) due = d;
    }
    if (due < 0) return -1;
    const double ms = due * 86400000.0 + 1;
    return ms > 3600000.0 ? 3600000 : long(ms);
}

std::vector<std::string> ssrescue() {
    std::vector<std::string> kept;
    for (wsrec *ws = firstws; ws; ws = ws->next) {
        if (!sssetmodified(ws)) continue;
        sswin *win = nullptr;
        for (sswin *s = firstss; s && !win; s = s->nextss)
            if (s->ws == ws) win = s;
        if (!win) continue;
        // A sheet without an auto-save name is kept under the default one.
        if (!ws->savename || !ws->savename[0]) {
            if (!restralloc(&ws->savename, getmess(TXT_AUTOSAVE))) continue;
        }
        const std::string path = ssautosavepath(ws);
        if (path.empty()) continue;
        autosave_once(ws, win);
        if (ws->autosave == 1) kept.push_back(path);
    }
    return kept;
}
