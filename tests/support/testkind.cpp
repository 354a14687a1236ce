// The recording window kind of the window tests.
#include "support/testkind.h"

#include "script/menu.h"

#include <cstdio>

#include "shell/window.h"

namespace vxt {

namespace {

// The slots turn their arguments into lines of text and append them to this one vector, which the
// accessors at the end read, filter or empty. They get the window's name and colour by casting the
// wind pointer back to the testwin around it. Lines of different windows stay mixed in call order
// until testkind_clear, so clear the log before the step under test.
std::vector<std::string> g_log;

// Holds because w is the first member of testwin; a wind that is not inside a testwin must not get
// these slots.
testwin *tw(wind *w) { return reinterpret_cast<testwin *>(w); }
std::string pt(coor c) { return std::to_string(coor_h(c)) + "," + std::to_string(coor_v(c)); }
void note(wind *w, const std::string &what) { g_log.push_back(tw(w)->name + " " + what); }

void activate(wind *w, s16 active, s16 drop) {
    // Logged before the window layer acts, so lines from slots it calls in turn come after this
    // one.
    note(w, "activate " + std::to_string(active) + " " + std::to_string(drop));
    WNActivateWindow(w, active, drop);
}
void update(wind *w, coor tl, coor br) {
    note(w, "update " + pt(tl) + " " + pt(br));
    // An empty box such as 10,20 to 9,19 is logged but not filled; equal corners still are.
    if (coor_h(br) < coor_h(tl) || coor_v(br) < coor_v(tl)) return;
    DSetStdBrush(tw(w)->fill);
    DFillRectangle(rctg{coor_v(tl), coor_h(tl), coor_v(br), coor_h(br)});
}
void scroll(wind *w, s16 code, u16 mods) { note(w, "scroll " + std::to_string(code) + " " + std::to_string(mods)); }
void size(wind *w, coor c) { note(w, "size " + std::to_string(c)); }
void move(wind *w, coor c) { note(w, "move " + pt(c)); }
void zoom(wind *w, s16 how) { note(w, "zoom " + std::to_string(how)); }
void close(wind *w) {
    note(w, "close");
    WNCloseWindow(w);
}
void scrollbar(wind *w, s16 h, s16 what, s16 value) {
    note(w, "scrollbar " + std::to_string(h) + " " + std::to_string(what) + " " + std::to_string(value));
}
void mousemove(wind *w, coor p, u16 mods) { note(w, "mousemove " + pt(p) + " " + std::to_string(mods)); }
void mousedown(wind *w, coor p, u16 mods) { note(w, "mousedown " + pt(p) + " " + std::to_string(mods)); }
void mouseup(wind *w, coor p, u16 mods) { note(w, "mouseup " + pt(p) + " " + std::to_string(mods)); }
void charkey(wind *w, u8 c, u16 mods) { note(w, "charkey " + std::to_string(c) + " " + std::to_string(mods)); }
void movekey(wind *w, s16 code, u16 mods) { note(w, "movekey " + std::to_string(code) + " " + std::to_string(mods)); }
void menuchoice(wind *w, mnlist *l, mnitem *i) {
    // A clstr carries its length in byte 0 and its text from byte 1; null reads as "".
    auto text = [](clstr t) { return t ? std::string(reinterpret_cast<const char *>(t + 1), t[0]) : std::string(); };
    note(w, "menuchoice " + text(l ? l->title : nullptr) + " " + text(i ? i->text : nullptr));
}
void menuupdate(wind *w) { note(w, "menuupdate"); }
void idle(wind *) {}  // idle passes are too many to log

}  // namespace

// Filled by position, so the order must follow the members of docfuncs.
const docfuncs test_funcs = {activate,  update,    scroll,    size,    move,    zoom,
                             close,     scrollbar, mousemove, mousedown, mouseup, charkey,
                             movekey,   menuchoice, menuupdate, idle};

docfuncs test_funcs_without_activate() {
    docfuncs f = test_funcs;
    f.activate = nullptr;
    return f;
}

std::vector<std::string> &testkind_log() { return g_log; }
void testkind_clear() { g_log.clear(); }
std::vector<std::string> testkind_lines(const std::string &word) {
    std::vector<std::string> out;
    for (auto &l : g_log)
        if (l.find(word) != std::string::npos) out.push_back(l);
    return out;
}

bool empty_update(const std::string &line) {
    size_t at = line.find(" update ");
    int h0, v0, h1, v1;
    if (at == std::string::npos || sscanf(line.c_str() + at, " update %d,%d %d,%d", &h0, &v0, &h1, &v1) != 4)
        return false;
    // "A update 10,20 9,19" gives true, but "A update 10,20 9,30" gives false: both coordinates
    // must be smaller.
    return h1 < h0 && v1 < v0;
}

}  // namespace vxt
