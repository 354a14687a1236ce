// Menu states of the shown bar and the lists rebuilt from the program's state.
#include "script/menustate.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "controls/controls.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "engine/sheet.h"
#include "engine/undo.h"
#include "lib/marker.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "objects/objects.h"
#include "script/scwin.h"
#include "script/setone.h"
#include "shell/xclip.h"
#include "sheetwin/sheetwin.h"
#include "engine/tables.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/menu.h"
#include "script/script.h"
#include "shell/menubar.h"
#include "shell/resources.h"
#include "shell/wind.h"
#include "shell/window.h"

namespace {

// Keeps the shown bar's items in step with the front window and its selection. Each item number
// has one byte here, bit 0 enabled and bit 1 ticked, cleared and filled again for each update.
// apmenuupdate runs attributerules before sheetrules, which reads the format word and the brush,
// pen and border flags the first leaves in the variables below. It then rebuilds generated lists
// through makealist and checklist, and last walks the items: specialrule may still change a text
// or state before the state goes into the item's flags, with change bits for the widgets.
u8 g_states[256];
// Borrowed from the sheet, a field or g_cellfont, so it holds for the update that set it and is
// cleared at the start of the next.
fontrec *g_font;       // the selection's font, or null
u16 *g_fmt;            // its format word, or null
bool g_havebrush, g_havepen, g_haveborder;
u16 g_blocks;          // cell blocks of the front sheet window
mkblk *g_firstsel;     // its first selection entry
sswin *g_sheet;        // the front sheet window, or null
// specialrule overwrites state 51 for each size item, so the value the attribute rules gave is
// kept here and put back before the next one is judged.
u8 g_sizes;            // state 51 before the size items' rule

// A null name turns the item into a separator. An item whose text already equals the name is left
// as it is, number included, so an unchanged list sets no change bits and causes no redraw.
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
    // If the memory cannot be had, the number and the change bits stay as they were.
    if (!restralloc(&it->text, name)) return;
    it->number = number;
    *change |= MN_TEXT;
}

}  // namespace

const u8 *menustates() { return g_states; }

// Items below first are not touched beyond the resizing, and names must hold end - first entries,
// since names[0] belongs to item first. The tick is an index into the whole list, -1 for none. The
// bar may be null for a list that belongs to none.
void checklist(mnbar *bar, mnlist *l, const u8 *const *names, u16 first, u16 end, s16 tick, s16 number) {
    u16 change = 0;
    // Keeps the count and the capacity within the u8 fields of the list.
    if (end > MN_MAXCOUNT) end = MN_MAXCOUNT;
    if (end != l->count) {
        // Dropped items give up their three strings and are blanked, so that a later growth into
        // these slots finds no stale pointers.
        for (u16 i = end; i < l->count; i++) {
            mnitem *it = &l->items[i];
            if_free(&it->text);
            if_free(&it->command);
            if_free(&it->tcommand);
            *it = mnitem{};
        }
        // The array grows but is not shrunk. When the growth fails, the list is cut to the room it
        // has, and the names beyond that are left out.
        if (end > l->capacity) {
            if (lbrealloc(&l->items, u32(l->capacity) * sizeof(mnitem), u32(end) * sizeof(mnitem)))
                l->capacity = u8(end);
            else
                end = l->capacity;
        }
        // New slots have to be blank before setitemtext looks at their text and the flags are
        // compared below.
        for (u16 i = l->count; i < end; i++) l->items[i] = mnitem{};
        l->count = u8(end);
        change |= MN_ITEMS;
    }
    for (u16 i = first; i < end; i++) {
        mnitem *it = &l->items[i];
        u16 c = 0;
        setitemtext(it, names[i - first], number, &c);
        // A tick of -1 matches no index, so every tick from first on is taken away.
        bool want = s16(i) == tick;
        if (want != bool(it->flags & MI_TICKED)) {
            it->flags ^= MI_TICKED;
            c |= MN_TICK;
        }
        // Bits are added to those already pending; the same change is noted on the item, the list
        // and the bar, so each level shows whether something below it changed.
        it->flags |= c;
        change |= c;
    }
    l->flags |= change;
    if (bar) bar->flags |= change;
}

// The vector borrows the name pointers, which must stay valid until checklist has returned. Each
// kind picks the number its items carry and so the state byte that governs them; a plain list is
// left alone.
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
        // Finds where the generated tail starts. Items before it are the list's own and are kept;
        // with no window item yet, the tail starts at the end of the list.
        for (u16 i = 0; i < l->count; i++) {
            if (l->items[i].number == MN_WINITEM) {
                at = i;
                break;
            }
        }
        // The separator made by an earlier run belongs to the tail too, or each rebuild would add
        // another. With fixed items 0-3, a separator at 4 and windows at 5 and 6, the search gives
        // 5 and this steps back to 4.
        if (at < l->count && at > 0 && !l->items[at - 1].text) at--;
        first = at;
        if (at > 0) names.push_back(nullptr);
        for (wind *w = pwin; w && first + names.size() < MN_MAXCOUNT; w = w->next) {
            if (w->winclass != WCLASS_DOC || !w->title) continue;
            // Taken before the push, so it is the index this name will get: first 4 and one
            // separator in the vector give 5.
            if (w == pwin) tick = s16(first + names.size());
            names.push_back(w->title);
        }
        // A separator with no window after it is dropped; the list then ends at its fixed items.
        if (names.size() == 1 && !names[0]) names.clear();
        break;
    }
    case ML_NAMES:
        number = 14;
        // Slots of the name table can be null and are passed over.
        if (www && www->names) {
            for (u16 i = 0; i < www->nnames && names.size() < MN_MAXCOUNT; i++)
                if (www->names[i]) names.push_back(www->names[i]->name());
        }
        break;
    case ML_SCRIPTS: {
        // These items share state 194, which apmenuupdate switches on when the list is not empty.
        number = 194;
        static const u8 dg[] = {2, 'D', 'G'};
        for (scriptrec *s = firstscript; s && names.size() < MN_MAXCOUNT; s = s->next) {
            clstr n = s->file.basename;
            // Scripts without SCF_MENU or without a base name stay out of the list, and so does
            // the one named here. The array is a counted string, its length byte first.
            if (!(s->flags & SCF_MENU) || !n || !cistrcmp(n, dg)) continue;
            names.push_back(n);
        }
        break;
    }
    default: return;
    }
    checklist(bar, l, names.data(), first, u16(first + names.size()), tick, number);
}

namespace {

// ssqryset hands out the address of this record, so it must outlive the call, and the next call
// may overwrite it.
fontrec g_cellfont;   // the current cell's font, made from its style
// A copy: writing through the pointer ssqryset returns does not change the cell or the field it
// came from.
u16 g_dope;           // the shared format word

// The text field of the sheet being edited, other than the edit bar.
ctrl *sheetfield(sswin *sw) {
    // The edit bar has its own branch in apmenuupdate and counts here as no field.
    edrec *ed = sw ? sw->editing : nullptr;
    if (!ed || ed == &sw->editfield.k.field) return nullptr;
    // Steps back from the edit record to the control around it. This holds only while the record
    // lies at the very start of the control's k member.
    return reinterpret_cast<ctrl *>(reinterpret_cast<char *>(ed) - offsetof(ctrl, k));
}

// The first source to offer a value wins, so the order of the calls in ssqryset sets the priority:
// the edited field, then the selection entries in their order.
template <class T> void put(T **slot, T *v) {
    if (slot && !*slot && v) *slot = v;
}

// Ticked when equal, else enabled.
u8 pick(bool on) { return on ? 3 : 1; }

// The top byte of a colour word is ignored.
bool samergb(drcolor a, drcolor b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }

// Red, green, blue, cyan, magenta, yellow, black, white; 8 = other.
int colourindex(drcolor c) {
    static const drcolor rgb[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000000, 0xFFFFFF};
    // the colour word holds red in byte 0, green in 1, blue in 2
    u32 v = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    // A word of 0x0000FF has 0xFF in byte 0, is turned into 0xFF0000 and matches entry 0.
    for (int i = 0; i < 8; i++)
        if (samergb(v, rgb[i])) return i;
    return 8;
}

// Writes nine states from first on, one of them ticked; index 8 ticks the last, the entry for
// other colours.
void colourrow(u8 *st, int first, int index) {
    for (int i = 0; i < 9; i++) st[first + i] = pick(i == index);
}

}  // namespace

// Clears every result, then asks the sources in turn. A script window answers from its text field
// alone; a sheet window answers from the field being edited, then from each selection entry, and
// last passes the same results on to scqryset. Pointers to the shared font and format word last
// until the next call.
u16 ssqryset(fontrec **font, border **frame, brush **back, pen **line, u16 **dope, lstr *custom, symbrec **symbol,
             view3d **view) {
    *font = nullptr;
    *frame = nullptr;
    *back = nullptr;
    *line = nullptr;
    *dope = nullptr;
    *custom = nullptr;
    *symbol = nullptr;
    *view = nullptr;
    wind *front = pwin;
    if (front && front->winkind == WKIND_SCRIPT) {
        fontrec *f = nullptr;
        u16 *fmt = nullptr;
        edgetset(scwinfield(reinterpret_cast<scwin *>(front)), &f, &fmt);
        put(font, f);
        if (fmt) {
            // Only the alignment bits of a script field's format are handed on.
            g_dope = u16(*fmt & FMT_ALIGN);
            *dope = &g_dope;
        }
    } else if (psswin && www) {
        if (ctrl *field = sheetfield(psswin)) {
            fontrec *f = nullptr;
            u16 *fmt = nullptr;
            edgetset(field, &f, &fmt);
            put(font, f);
            if (fmt) {
                g_dope = *fmt;
                *dope = &g_dope;
            }
        }
        if (!inpaint) {
            for (mkblk *m = &psswin->sel; m; m = m->next) {
                if (m->kind == MK_CELLS) {
                    // Loads the shared aitem, which the reference below names, so no other getcell
                    // may come between here and its last use. The cell read is the current one at
                    // rrr and ccc, whichever block is being visited.
                    getcell(www, rrr, ccc);
                    const cellrec &c = aitem;
                    // An empty or cleared cell shows the default font and format, though its
                    // background still comes from its style.
                    bool empty = cellkind(&c) == CK_EMPTY || (c.flags & CF_CLEARED);
                    // A style number outside the table leaves st null, and the default font is
                    // used.
                    stylerec *st = (c.style < www->nstyles && www->styles) ? &www->styles[c.style] : nullptr;
                    if (st) {
                        g_cellfont.color = st->textcolour;
                        g_cellfont.name = st->fontname;
                        g_cellfont.size = u8(st->points);
                        g_cellfont.style = u8(st->fstyle);
                        put(font, empty ? &defappfont : &g_cellfont);
                        put(back, &st->pattern);
                    } else {
                        put(font, &defappfont);
                    }
                    put(line, &www->gridpen);
                    if (!*dope) {
                        g_dope = empty ? defdope : c.fmt;
                        *dope = &g_dope;
                        // Format kinds 14 and 15 take their text from the style. A format word
                        // with 0xE0 in its low byte gives 14 and qualifies; 0xD0 gives 13 and does
                        // not.
                        if (st && ((g_dope >> 4) & 0x0F) >= 14) *custom = st->fmttext;
                    }
                } else if (m->kind == MK_SHEET) {
                    put(font, &www->font);
                    put(back, &www->bgbrush);
                    put(line, &www->hdpen);
                } else if (m->kind == MK_TITLE) {
                    put(line, &www->titlepen);
                }
            }
        }
        scqryset(font, frame, back, line, dope, symbol, view);
    }
    return 1;
}

namespace {

// Table 1: the attributes of the selection.
void attributerules(u8 *st, wind *front) {
    fontrec *font;
    border *frame;
    brush *back;
    pen *line;
    u16 *dope;
    lstr custom;
    symbrec *symbol;
    view3d *view;
    ssqryset(&font, &frame, &back, &line, &dope, &custom, &symbol, &view);
    bool script = front->winkind == WKIND_SCRIPT;
    st[4] = st[6] = st[189] = 1;
    // Off when the window's sheet is read-only; a script window is not tied to that flag. State
    // 193 follows it but is also off for a script that a worksheet owns.
    st[192] = (script || !www || !www->readonly) ? 1 : 0;
    st[193] = st[192];
    if (script && scwinowner(reinterpret_cast<scwin *>(front))) st[193] = 0;
    if (font) {
        st[50] = st[51] = 1;
        st[52] = 3;  // ticked until a size item matches; the dialog stays open to it
        // The plain item is ticked when no style bit is set; bits 0 to 4 then tick states 54 to 58
        // independently of each other.
        st[53] = pick(font->style == 0);
        for (int i = 0; i < 5; i++) st[54 + i] = pick(font->style & (1 << i));
        colourrow(st, 59, colourindex(font->color));
    }
    if (dope) {
        if (!script) st[68] = 1;
        // The alignment field starts at bit 12; its values 0 to 3 tick states 69 to 72.
        u16 a = (*dope & FMT_ALIGN) >> 12;
        for (u16 i = 0; i < 4; i++) st[69 + i] = pick(a == i);
    }
    bool anyscript = false;
    // Looks at every window, since these two items are open while a script window exists behind
    // the front one too.
    for (wind *w = pwin; w; w = w->next) anyscript = anyscript || w->winkind == WKIND_SCRIPT;
    if (anyscript) {
        st[90] = learnwind ? 3 : 1;
        st[91] = 1;
    }
    // Left for sheetrules and specialrule, which run after this function.
    g_font = font;
    g_fmt = dope;
    g_haveborder = frame != nullptr;
    g_havebrush = back != nullptr;
    g_havepen = line != nullptr;
}

// Table 2: the sheet of the front window and its selection.
void sheetrules(u8 *st, sswin *sw) {
    wsrec *ws = sw->ws ? sw->ws : www;
    if (!ws) return;
    u16 blocks = 0, objects = 0, unlocked = 0, controls = 0, groups = 0;
    bool multicol = false, multirow = false;
    chart *firstobj = nullptr;
    graf *chartrec = nullptr;  // the chart the chart rules run for
    // Must come before the first grafsetting call of this update, since the chart rules remember
    // which parts have already run.
    grafrules_reset();
    for (mkblk *m = &sw->sel; m; m = m->next) {
        if (m->kind == MK_CELLS) {
            blocks++;
            multicol = multicol || m->b.c1 != m->b.c2;
            multirow = multirow || m->b.r1 != m->b.r2;
        } else if (mk_is_object(m) && m->g.obj) {
            chart *o = m->g.obj;
            if (m->kind == MK_OBJECT && !firstobj) firstobj = o;
            objects++;
            u16 kind = o->chkind & 0x7FFF;
            if (kind == CHK_CHART || m->kind == MK_CHARTPART) st[110] = 1;
            // Sets the bit without clearing others that the chart rules may have put in this byte
            // for an earlier entry.
            if (kind == CHK_CHART && m->kind == MK_OBJECT) st[166] |= 1;
            if (kind == CHK_CHART && o->k.chgraf.g) {
                // The first chart met is the one the chart states describe; entries of other
                // charts are counted but run no rules.
                if (!chartrec) chartrec = o->k.chgraf.g;
                if (o->k.chgraf.g == chartrec) {
                    if (m->kind == MK_CHARTPART) grafsetting(chartrec, m->g.part, m->g.index, st);
                    else grafsetting(chartrec, 0, 0, st);
                }
            }
            // Locked objects stop here and count in objects alone. A group goes on even when it is
            // locked.
            if ((o->flags & CHF_LOCKED) && kind != CHK_GROUP) continue;
            unlocked++;
            if (kind == CHK_CONTROL) controls++;
            if (kind == CHK_GROUP) groups++;
        }
    }
    bool clip = clipws || CBQryClipboard();
    ctrl *field = sheetfield(sw);
    // A sheet read from a foreign file keeps it open and can go back to it.
    st[5] = (ws->hasfile || (ws->file.flags & FLF_OPEN)) ? 1 : 0;
    st[7] = st[178] = st[191] = 1;
    st[8] = undo ? 1 : 0;
    st[9] = ((field || blocks) && clip) ? 1 : 0;
    // Needs cells held in clipws; other clipboard content opens state 9 but not this one.
    st[177] = (!field && blocks && clipws) ? 1 : 0;
    st[10] = blocks == 1;
    st[11] = multicol;
    st[12] = multirow;
    st[15] = multicol || multirow;
    st[13] = blocks > 0;
    st[179] = blocks == 2;
    st[180] = blocks == 3;
    st[181] = blocks == 2 || blocks == 3;
    // With a field being edited, both states depend on selected text. Otherwise 176 wants cells or
    // an unlocked object, while 204 also accepts locked ones.
    if (field) {
        st[176] = st[204] = field->k.field.selstart != field->k.field.selend;
    } else {
        st[176] = blocks + unlocked > 0;
        st[204] = blocks + objects > 0;
    }
    st[182] = unlocked == 1;
    // One object that is a group leaves this off; one plain object, or a group and another object,
    // turns it on.
    st[183] = objects > 1 || (objects == 1 && !groups);
    st[184] = groups > 0;
    if (firstobj) {
        bool locked = firstobj->flags & CHF_LOCKED;
        st[202] = locked ? 3 : 1;
        st[203] = locked ? 1 : 3;
    }
    st[14] = 0;
    if (ws->names) {
        bool any = false;
        for (u16 i = 0; i < ws->nnames; i++) any = any || ws->names[i];
        if (any) {
            st[14] = 1;
        } else {
            // A table whose slots are all null is released here, and its count goes to 0 with it
            // so that no loop walks the freed table.
            if_free(&ws->names);
            ws->nnames = 0;
        }
    }
    st[16] = pick(ws->autocalc == 0);
    st[17] = pick(ws->autocalc == 1);
    for (u16 i = 0; i < 3; i++) st[18 + i] = pick(ws->order == i);
    if (g_fmt) {
        u16 f = *g_fmt;
        st[21] = 1;
        u16 kind = (f & FMT_KIND) >> 4;
        for (u16 i = 0; i < 14; i++) st[22 + i] = pick(kind == i);
        // Kinds 0 to 13 have a state each, 22 to 35; the custom kinds 14 and 15 share this one.
        st[199] = pick(kind >= 14);
        st[36] = pick(f & FMT_ZEROBLANK);
        st[37] = pick(f & FMT_THOUSANDS);
        st[38] = pick(f & FMT_PARENS);
        st[39] = pick(f & FMT_HIDDEN);
        getcell(ws, rrr, ccc);
        if (ws->styles && aitem.style < ws->nstyles) {
            st[40] = 1;
            colourrow(st, 41, colourindex(ws->styles[aitem.style].negcolour));
        }
    }
    st[73] = g_havebrush;
    st[74] = g_havepen;
    st[75] = g_haveborder;
    static const u8 pos[4] = {TB_LEFT, TB_CENTRED, TB_RIGHT, TB_HIDDEN};
    for (int i = 0; i < 4; i++) {
        st[77 + i] = pick(ws->header.position == pos[i]);
        st[81 + i] = pick(ws->footer.position == pos[i]);
    }
    // Read again because the earlier getcell runs only when there is a format word.
    getcell(ws, rrr, ccc);
    bool locked = aitem.flags & CF_LOCKED;
    st[85] = locked ? 3 : 1;
    st[86] = locked ? 1 : 3;
    st[87] = pick(ws->protect == 1);
    st[88] = pick(ws->protect == 0);
    st[89] = st[92] = blocks + controls == 1;
    st[93] = 1;
    st[188] = 3;  // ticked until a zoom item matches
    static const u16 hide[13] = {0x0001, 0x0804, 0x1000, 0x0400, 0x0200, 0x0002, 0x0010,
                                 0x0008, 0x0020, 0x0040, 0x0080, 0x0100, 0x2000};
    u16 vf = u16(sw->view[12]);
    // The view bits mean hidden, so a set bit takes the tick away. The mask 0x0804 has two bits,
    // and its item loses the tick only when both are set.
    for (int i = 0; i < 13; i++) st[94 + i] = (vf & hide[i]) == hide[i] ? 1 : 3;
    st[107] = pick(ws->refstyle == 1);
    st[108] = pick(ws->refstyle == 0);
    // The chart items that take cells from the selection.
    if (st[156]) st[156] = (blocks >= 1 && blocks <= 3 && blocks == st[156]) ? 1 : 0;
    // Exactly one block lets 131 and 231 follow 136 and 236; any other number closes the items
    // that need one.
    if (blocks == 1) {
        st[131] = st[136];
        st[231] = st[236];
    } else {
        st[136] = st[152] = st[174] = st[225] = st[236] = 0;
    }
    g_blocks = blocks;
    // The first entry is part of the window itself, so an empty selection shows in its kind and is
    // turned into null here.
    g_firstsel = sw->sel.kind == MK_EMPTY ? nullptr : &sw->sel;
}

}  // namespace

namespace {

// Replaces the item's text when it differs.
void ruletext(mnitem *it, clstr text, u16 *change) {
    if (it->text && !ustrcmp(it->text, text)) return;
    if (restralloc(&it->text, text)) *change |= MN_TEXT;
}

// A whole number at the start of the text (its first n characters), or -1.
s32 leadingnumber(clstr t, u16 n) {
    s32 v = 0;
    u16 i = 1;
    for (; i <= n && t[i] == ' '; i++) {
    }
    if (i > n || t[i] < '0' || t[i] > '9') return -1;
    // Stops once six digits are read, so a long row cannot overflow: 1234567 gives 123456, and "12
    // pt" gives 12.
    for (; i <= n && t[i] >= '0' && t[i] <= '9' && v < 100000; i++) v = v * 10 + (t[i] - '0');
    return v;
}

// Whether the document of the window with this title has unsaved changes;
// -1 when no window has it.
int modifiedby(clstr title) {
    // The first window with the title decides, and kinds other than sheet and script count as
    // unchanged.
    for (wind *w = pwin; w; w = w->next) {
        if (!w->title || ustrcmp(w->title, title)) continue;
        if (w->winkind == WKIND_SHEET) {
            sswin *sw = reinterpret_cast<sswin *>(w);
            return sw->ws && sssetmodified(sw->ws) ? 1 : 0;
        }
        if (w->winkind == WKIND_SCRIPT) return scwinmodified(reinterpret_cast<scwin *>(w)) ? 1 : 0;
        return 0;
    }
    return -1;
}

// Table 4: the items whose text or state follows the selection.
void specialrule(mnitem *it, u16 *change) {
    // Runs just before apmenuupdate reads the state of the same item, so a state written here
    // applies to this item at once and to others with the number only until it is written again.
    u8 *st = g_states;
    uchar buf[LSTR_BUF];
    switch (it->number) {
    case 8:
        if (st[8]) {
            ustrcpy(buf, getmess(redo ? 1257 : 1256));
            // The undo code picks the name of the action: code 3 takes message 1250.
            ustrcat(buf, getmess(u16(1247 + undo)));
        } else {
            ustrcpy(buf, getmess(1258));
        }
        ruletext(it, buf, change);
        break;
    case 51:
        // Each size item is judged on its own: one size missing leaves the
        // others open.
        st[51] = g_sizes;
        if (st[51] && g_font) {
            s32 size = leadingnumber(it->text, it->text[0]);
            // The trial size goes into a copy, because g_font may point into the sheet's own data.
            fontrec sized = *g_font;
            sized.size = u8(size < 0 || size > 255 ? 0 : size);
            if (size >= 0 && size == g_font->size) {
                st[51] = 3;
                // Takes the tick from the item for other sizes. That item has to come after the
                // size items, since its state is read when the walk reaches it.
                st[52] = 1;
            } else if (size < 0 || size > 255 || !WNRealFont(&sized)) {
                st[51] = 0;
            } else {
                st[51] = 1;
            }
        }
        break;
    case 76: {
        s16 n = 1036;
        if (g_sheet && g_firstsel) {
            if (g_firstsel->kind == MK_CELLS) {
                n = 1037;
            } else if (mk_is_object(g_firstsel) && g_firstsel->g.obj) {
                chart *o = g_firstsel->g.obj;
                u16 kind = o->chkind & 0x7FFF;
                // Message 1036 is the text for no object, and an object's kind counts up from it;
                // controls of kind 1 and polygons with flag bit 0 have texts of their own.
                n = s16(1036 + kind);
                if (kind == CHK_CONTROL && o->k.control && o->k.control->ctkind == 1) n = 1039;
                if (kind == CHK_POLYGON && (o->k.chpoly.flags & 1)) n = 1048;
            }
        }
        ruletext(it, getmess(u16(n)), change);
        st[76] = n != 1036;
        break;
    }
    case 92: {
        s16 n = 1268;
        if (st[92]) {
            n = 1271;
            if (g_sheet) {
                for (mkblk *m = &g_sheet->sel; m; m = m->next) {
                    if (m->kind == MK_OBJECT && m->g.obj && (m->g.obj->chkind & 0x7FFF) == CHK_CONTROL) {
                        ctrl *c = m->g.obj->k.control;
                        // A missing control record is treated as kind 2 and gives message 1270.
                        u8 k = c ? c->ctkind : 2;
                        n = k == 0 ? 1269 : k == 1 ? 1272 : 1270;
                        break;
                    }
                }
            }
        }
        ruletext(it, getmess(u16(n)), change);
        break;
    }
    case 93:
        // The length must not be 0, because the next line takes 1 from it and the u16 would wrap
        // to 65535.
        if (st[93] && g_sheet && it->text[0]) {
            s32 z = leadingnumber(it->text, u16(it->text[0] - 1));
            if (z >= 0 && z == g_sheet->w.port.zoom) {
                st[93] = 3;
                st[188] = 1;
            } else {
                st[93] = 1;
            }
        }
        break;
    case MN_WINITEM:
        if (st[MN_WINITEM]) {
            int m = modifiedby(it->text);
            if (m >= 0) {
                // The underline in the label style marks unsaved changes. When no window has the
                // title, the style is left as it is.
                u16 want = m ? u16(it->flags | FONT_UNDERLINE) : u16(it->flags & ~FONT_UNDERLINE);
                if (want != it->flags) {
                    it->flags = want;
                    *change |= MN_STYLE;
                }
            }
        }
        break;
    default: break;
    }
}

}  // namespace

void apmenuupdate() {
    u8 *st = g_states;
    std::memset(g_states, 0, sizeof g_states);
    st[1] = 1;
    st[2] = 2;
    st[3] = 3;
    st[190] = 1;
    st[201] = 1;
    g_font = nullptr;
    g_fmt = nullptr;
    g_sizes = 0;
    g_havebrush = g_havepen = g_haveborder = false;
    g_blocks = 0;
    g_firstsel = nullptr;
    wind *front = pwin;
    g_sheet = nullptr;
    if (front) {
        st[185] = st[186] = 1;
        if (front->winkind == WKIND_SHEET) g_sheet = reinterpret_cast<sswin *>(front);
    }
    // attributerules is skipped here, so g_font stays null and the font list is disabled during
    // the edit.
    if (g_sheet && g_sheet->editing == &g_sheet->editfield.k.field) {
        // The edit bar is being edited.
        st[201] = st[186] = 0;
        const edrec &ed = g_sheet->editfield.k.field;
        bool sel = ed.selstart != ed.selend;
        st[176] = st[204] = sel;
        st[9] = (clipws || CBQryClipboard()) ? 1 : 0;
        st[189] = st[191] = 1;
    } else if (front && (front->winkind == WKIND_SHEET || front->winkind == WKIND_SCRIPT)) {
        attributerules(st, front);
        g_sizes = st[51];
        if (g_sheet) {
            sheetrules(st, g_sheet);
        } else {
            // A script window: paste, and cut and copy of selected text.
            st[9] = 1;
            const edrec &ed = reinterpret_cast<scwin *>(front)->field.k.field;
            st[176] = st[204] = ed.selstart != ed.selend;
        }
    }
    // The states are complete by now, so menustates is current even when no bar is shown.
    mnbar *bar = showbar;
    if (!bar) return;
    // The generated lists first: the item that opens the scripts list may
    // stand in a list before it.
    bool rebuilt = false;
    for (u16 li = 0; li < bar->count; li++) {
        mnlist *l = &bar->lists[li];
        if (l->kind >= ML_WINDOWS) {
            u16 before = l->flags;
            // The pending bits are set aside so that those found after makealist come from this
            // rebuild alone; they are put back below.
            l->flags &= u16(~(MN_ITEMS | MN_TEXT));
            makealist(bar, l);
            if (l->flags & (MN_ITEMS | MN_TEXT)) rebuilt = true;
            l->flags |= before;
            if (l->kind == ML_SCRIPTS && l->count) g_states[194] = 1;
        }
    }
    for (u16 li = 0; li < bar->count; li++) {
        mnlist *l = &bar->lists[li];
        for (u16 ii = 0; ii < l->count; ii++) {
            mnitem *it = &l->items[ii];
            if (!it->text) continue;
            u16 change = 0;
            bool en, tk;
            if (l->kind == ML_PLAIN || l->kind == ML_WINDOWS) specialrule(it, &change);
            if (l->kind == ML_FONTS) {
                // Every family can be chosen while there is a current font;
                // the current one is ticked.
                en = g_font != nullptr;
                tk = g_font && g_font->name && !cistrcmp(it->text, g_font->name);
            } else if (front && front->winkind == WKIND_HELP) {
                en = true;
                tk = it->flags & MI_TICKED;
            } else {
                // Numbers 0 to 3 are the state itself, 4 to 255 look it up, and all others give 0,
                // neither enabled nor ticked.
                u8 s = (it->number >= 0 && it->number <= 3) ? u8(it->number)
                       : (it->number < 256 && it->number >= 0) ? g_states[it->number]
                                                               : 0;
                // checklist has ticked the front window's item already; the shared state byte can
                // only say whether window items are open.
                if (it->number == MN_WINITEM && s) s = (it->flags & MI_TICKED) ? 3 : 1;
                en = s & 1;
                tk = s & 2;
            }
            // Flags are flipped only on a difference, so an item that stays the same sets no
            // change bit.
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
    // A rebuild can move or clear an item array, which would leave this pointer aimed at a lost
    // item.
    if (rebuilt) curitem = nullptr;
    if (bar->flags & MN_CHANGEMASK) MNUpdateBar(bar);
}
