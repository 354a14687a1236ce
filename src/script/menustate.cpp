// Menu states of the shown bar and the lists rebuilt from the program's state.
#include "script/menustate.h"

#include <cstring>
#include <vector>

#include "engine/sheet.h"
#include "engine/tables.h"
#include "lib/chars.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/menu.h"
#include "script/script.h"
#include "shell/menubar.h"
#include "shell/resources.h"
#include "shell/wind.h"

namespace {

u8 g_states[256];

void setitemtext(mnitem *it, const u8 *name, s16 number, u16 *change) {
    if (!name) {
        if (it->text) {
            if_free(&it->text);
            it->number = 0;
            *change |= MN_TEXT;
        }
        return;
    }
    if (it->text && !ustrcmp(it->text, name)) return;
    if (!restralloc(&it->text, name)) return;
    it->number = number;
    *change |= MN_TEXT;
}

}  // namespace

const u8 *menustates() { return g_states; }

void checklist(mnbar *bar, mnlist *l, const u8 *const *names, u16 first, u16 end, s16 tick, s16 number) {
    u16 change = 0;
    if (end > MN_MAXCOUNT) end = MN_MAXCOUNT;
    if (end != l->count) {
        for (u16 i = end; i < l->count; i++) {
            mnitem *it = &l->items[i];
            if_free(&it->text);
            if_free(&it->command);
            if_free(&it->tcommand);
            *it = mnitem{};
        }
        if (end > l->capacity) {
            if (lbrealloc(&l->items, u32(l->capacity) * sizeof(mnitem), u32(end) * sizeof(mnitem)))
                l->capacity = u8(end);
            else
                end = l->capacity;
        }
        for (u16 i = l->count; i < end; i++) l->items[i] = mnitem{};
        l->count = u8(end);
        change |= MN_ITEMS;
    }
    for (u16 i = first; i < end; i++) {
        mnitem *it = &l->items[i];
        u16 c = 0;
        setitemtext(it, names[i - first], number, &c);
        bool want = s16(i) == tick;
        if (want != bool(it->flags & MI_TICKED)) {
            it->flags ^= MI_TICKED;
            c |= MN_TICK;
        }
        it->flags |= c;
        change |= c;
    }
    l->flags |= change;
    if (bar) bar->flags |= change;
}

void makealist(mnbar *bar, mnlist *l) {
    std::vector<const u8 *> names;
    u16 first = 0;
    s16 tick = -1, number = 1;
    switch (l->kind) {
    case ML_FONTS:
        for (u16 i = 0; i < total_fonts && names.size() < MN_MAXCOUNT; i++) names.push_back(fontnames[i]);
        break;
    case ML_WINDOWS: {
        number = MN_WINITEM;
        u16 at = l->count;
        for (u16 i = 0; i < l->count; i++) {
            if (l->items[i].number == MN_WINITEM) {
                at = i;
                break;
            }
        }
        if (at < l->count && at > 0 && !l->items[at - 1].text) at--;
        first = at;
        if (at > 0) names.push_back(nullptr);
        for (wind *w = pwin; w && first + names.size() < MN_MAXCOUNT; w = w->next) {
            if (w->winclass != WCLASS_DOC || !w->title) continue;
            if (w == pwin) tick = s16(first + names.size());
            names.push_back(w->title);
        }
        if (names.size() == 1 && !names[0]) names.clear();
        break;
    }
    case ML_NAMES:
        number = 14;
        if (www && www->names) {
            for (u16 i = 0; i < www->nnames && names.size() < MN_MAXCOUNT; i++)
                if (www->names[i]) names.push_back(www->names[i]->name());
        }
        break;
    case ML_SCRIPTS: {
        number = 194;
        static const u8 dg[] = {2, 'D', 'G'};
        for (scriptrec *s = firstscript; s && names.size() < MN_MAXCOUNT; s = s->next) {
            clstr n = s->file.basename;
            if (!(s->flags & SCF_MENU) || !n || !cistrcmp(n, dg)) continue;
            names.push_back(n);
        }
        break;
    }
    default: return;
    }
    checklist(bar, l, names.data(), first, u16(first + names.size()), tick, number);
}

void apmenuupdate() {
    std::memset(g_states, 0, sizeof g_states);
    g_states[1] = 1;
    g_states[2] = 2;
    g_states[3] = 3;
    g_states[190] = 1;
    g_states[201] = 1;
    wind *front = pwin;
    if (front) {
        g_states[185] = 1;
        g_states[186] = 1;
    }
    if (front && front->winkind == WKIND_SHEET && www) {
        wsrec *ws = www;
        g_states[7] = g_states[178] = g_states[191] = 1;
        g_states[4] = g_states[6] = g_states[189] = 1;
        g_states[192] = g_states[193] = ws->readonly ? 0 : 1;
        g_states[5] = ws->file.fullname ? 1 : 0;
        g_states[16] = ws->autocalc == 0 ? 3 : 1;
        g_states[17] = ws->autocalc == 1 ? 3 : 1;
        for (u16 i = 0; i < 3; i++) g_states[18 + i] = ws->order == i ? 3 : 1;
        g_states[87] = ws->protect == 1 ? 3 : 1;
        g_states[88] = ws->protect == 0 ? 3 : 1;
        g_states[107] = ws->refstyle == 1 ? 3 : 1;
        g_states[108] = ws->refstyle == 0 ? 3 : 1;
        g_states[14] = 0;
        if (ws->names) {
            bool any = false;
            for (u16 i = 0; i < ws->nnames; i++) any = any || ws->names[i];
            if (any) {
                g_states[14] = 1;
            } else {
                if_free(&ws->names);
                ws->nnames = 0;
            }
        }
    }
    mnbar *bar = showbar;
    if (!bar) return;
    bool rebuilt = false;
    for (u16 li = 0; li < bar->count; li++) {
        mnlist *l = &bar->lists[li];
        if (l->kind >= ML_WINDOWS) {
            u16 before = l->flags;
            l->flags &= u16(~(MN_ITEMS | MN_TEXT));
            makealist(bar, l);
            if (l->flags & (MN_ITEMS | MN_TEXT)) rebuilt = true;
            l->flags |= before;
            if (l->kind == ML_SCRIPTS && l->count) g_states[194] = 1;
        }
        for (u16 ii = 0; ii < l->count; ii++) {
            mnitem *it = &l->items[ii];
            if (!it->text) continue;
            u16 change = 0;
            bool en, tk;
            if (l->kind == ML_FONTS) {
                en = tk = false;
            } else if (front && front->winkind == WKIND_HELP) {
                en = true;
                tk = it->flags & MI_TICKED;
            } else {
                u8 s = (it->number >= 0 && it->number <= 3) ? u8(it->number)
                       : (it->number < 256 && it->number >= 0) ? g_states[it->number]
                                                               : 0;
                if (it->number == MN_WINITEM && s) s = (it->flags & MI_TICKED) ? 3 : 1;
                en = s & 1;
                tk = s & 2;
            }
            if (en != bool(it->flags & MI_ENABLED)) {
                it->flags ^= MI_ENABLED;
                change |= MN_ENABLE;
            }
            if (tk != bool(it->flags & MI_TICKED)) {
                it->flags ^= MI_TICKED;
                change |= MN_TICK;
            }
            it->flags |= change;
            l->flags |= change;
            bar->flags |= change;
        }
    }
    if (rebuilt) curitem = nullptr;
    if (bar->flags & MN_CHANGEMASK) MNUpdateBar(bar);
}
