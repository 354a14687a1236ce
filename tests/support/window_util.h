// Sheet windows for tests: a window record on a sheet, with the sheet's
// view state and a port of the window layer, laid out; and blocks added to
// its selection. Free it with ssfree_window.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/blk.h"
#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "lib/ustr.h"
#include "sheetwin/sheetwin.h"
#include "shell/resources.h"
#include "shell/window.h"

// The port of a window of height x width pixels at dpi (zoomed by the
// sheet's zoom), not on the screen unless the caller gives it a drawable.
inline void sheetport(sswin *w, s16 height, s16 width, s16 dpi) {
    dport &p = w->w.port;
    p.portrect = rctg{0, 0, s16(height - 1), s16(width - 1)};
    p.width = width;
    p.height = height;
    p.devrect = xrect{0, 0, u16(width), u16(height)};
    p.dpix = p.dpiy = dpi;
    s16 zoom = s16(std::clamp<s32>(w->view[VIEW_ZOOM] ? w->view[VIEW_ZOOM] : 100, 24, 400));
    p.zoom = zoom;
    p.zdpix = p.zdpiy = s16((s32(dpi) * zoom + 50) / 100);
}

// A new sheet window on ws with an empty selection (not in the window
// list): 1000 x 800 pixels at 100 dpi, laid out; onscreen 0 leaves out the
// tool column and the edit bar, whose sizes come from the screen's fonts.
inline sswin *sheetwindow(wsrec *ws, u16 onscreen = 0) {
    sswin *w = static_cast<sswin *>(erralloc(sizeof(sswin)));
    w->w.winkind = WKIND_SHEET;
    w->ws = ws;
    if (!ws) return w;
    for (int i = 0; i < 16; i++) w->view[i] = s16(ws->view[i]);
    w->onscreen = onscreen;
    w->iconpressed = w->iconatpress = -2;
    sheetport(w, 800, 1000, 100);
    ctaddfield(&w->editfield, &ws->font);
    if (!w->editfield.font.name) {
        w->editfield.font = ws->font;
        w->editfield.font.name = nullptr;
    }
    w->rows.firstscrolled = w->view[8];
    w->cols.firstscrolled = w->view[9];
    sswin *keep = curw;
    sslayout(w, LAYOUT_FULL);
    curw = keep;
    SSetPort(nullptr);
    return w;
}
// The same, the selection the one block b.
inline sswin *sheetwindow(wsrec *ws, blk b) {
    sswin *w = sheetwindow(ws);
    mk_set_cells(&w->sel, MK_CELLS, b);
    return w;
}
// Points the window's port at a drawable of the screen (a pixmap of the
// test's) at the screen's resolution, its edit field in the application
// font, borrowed: free the window with free_drawn_window.
inline void draw_on(sswin *w, unsigned long drawable) {
    w->w.port.drawable = drawable;
    w->w.port.dpix = w->w.port.dpiy = 0;
    DInitPort(&w->w);
    if_free(&w->editfield.font.name);
    w->editfield.font = defappfont;
    w->editfield.font.name = defappfont.name;
}
// Gives the borrowed font name back and frees the window.
inline void free_drawn_window(sswin *w) {
    w->editfield.font.name = nullptr;
    ssfree_window(w);
}
// Makes w the front and current sheet window on its sheet (the current
// sheet), with the cursor and the selection at A1.
inline void make_front(sswin *w) {
    psswin = w;
    pwin = &w->w;
    www = w->ws;
    rrr = ccc = 0;
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 0, 0, 0});
    w->cursel = &w->sel;
}
// The sheet's repaint queue, node by node: {r1, r2, c1, c2, flags}.
inline std::vector<std::vector<int>> queued(wsrec *ws) {
    std::vector<std::vector<int>> out;
    for (const pntblk *p = ws ? &ws->pnthead : nullptr; p && p->flags; p = p->next)
        out.push_back({p->b.r1, p->b.r2, p->b.c1, p->b.c2, p->flags});
    return out;
}
// Adds b as the last block of the window's selection.
inline mkblk *addblk(sswin *w, blk b, u16 kind = MK_CELLS) {
    mkblk *m = &w->sel;
    if (m->kind != MK_EMPTY) {
        while (m->next) m = m->next;
        m->next = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
        m = m->next;
    }
    mk_set_cells(m, kind, b);
    return m;
}
// The entry of an index on a laid-out axis; index -2 when it is not laid out.
inline axisent laidout(const axisrec &a, s16 index) {
    for (u16 i = 0; a.ents && i < a.count; i++)
        if (a.ents[i].index == index) return a.ents[i];
    axisent none{};
    none.index = -2;
    return none;
}
// The window's selection as {kind, r1, r2, c1, c2}, head first.
inline std::vector<std::vector<int>> selection(const sswin *w) {
    std::vector<std::vector<int>> out;
    for (const mkblk *m = &w->sel; m; m = m->next) out.push_back({m->kind, m->b.r1, m->b.r2, m->b.c1, m->b.c2});
    return out;
}
// A trace file (VORLEX_TRACE) for as long as it lives.
struct tracelog {
    char path[32] = "/tmp/vxtrace.XXXXXX";
    bool ok = false;
    tracelog() {
        int fd = mkstemp(path);
        ok = fd >= 0;
        if (fd >= 0) close(fd);
        setenv("VORLEX_TRACE", path, 1);
    }
    ~tracelog() {
        unsetenv("VORLEX_TRACE");
        unlink(path);
    }
    tracelog(const tracelog &) = delete;
    tracelog &operator=(const tracelog &) = delete;
    // The command lines (and with beeps the word "beep") written since the
    // last call, "|" after each; the file is emptied.
    std::string lines(bool beeps = false) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        std::string out, l;
        while (std::getline(s, l)) {
            if (l.rfind("command\t", 0) == 0) out += l.substr(8) + "|";
            else if (beeps) out += l + "|";
        }
        std::ofstream(path, std::ios::trunc);
        return out;
    }
};
