// Auto-save: each armed sheet that is due is written to its auto-save name
// from the idle slot, once per window of the sheet.
#include "engine/sheet.h"
#include "engine/undo.h"
#include "files/native.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "shell/wind.h"
#include "sheetwin/sheetwin.h"

u16 time_to_save = 0;

namespace {

bool undo_blocks_save() {
    return redo == 0 && (undo == 1 || undo == 3 || undo == 7);
}

// One write of the sheet with w current; the sheet's own file is kept.
void autosave_once(wsrec *ws, sswin *w) {
    sswin *keepwin = psswin;
    wsrec *keepws = www;
    psswin = w;
    www = ws;
    fcb own = ws->file;
    ws->file = fcb{};
    ws->file.descriptor = -1;
    if (FLSetFCB(&ws->file, ws->savename, 1, FLM_RW2) == 0) {
        ws->autosave = 0;
        // An existing copy is opened, never emptied: the writer's safe save
        // replaces it only with a complete new one.
        const u32 st = FLExists(ws->savename) ? FLOpen(&ws->file) : FLCreate(&ws->file);
        if (st)
            FLError();
        else if (sswrvorlex() == 1)
            ws->autosave = 1;
        sssetsaveevery(ws);
        FLFreeFCB(&ws->file);
    }
    ws->file = own;
    psswin = keepwin;
    www = keepws;
}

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
