// The menu command: bars, lists and items built by scripts.
#include "script/menu.h"

#include <cmath>
#include <cstring>

#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/decode.h"
#include "script/menustate.h"
#include "shell/menubar.h"

// Builds and edits the menus from script commands. Bars form a linked list from firstbar; each bar
// owns an array of lists and each list an array of items. ssmenu runs one sub-command, reading its
// arguments through the shared position curmark. The sub-commands work together through curbar,
// curlist and curitem: finding or adding sets them, and later commands change or delete what they
// point at, so order matters. The MN_ flags record on items, lists and bars what was changed.
mnbar *firstbar = nullptr;
// A reference, not a copy: assigning showbar changes maccmenubar.
mnbar *&showbar = maccmenubar;
mnbar *curbar = nullptr;
mnlist *curlist = nullptr;
mnitem *curitem = nullptr;
u8 *curmark = nullptr;

namespace {

u16 fail(u16 code) {
    error(code);
    return 0;
}

// Releases what the item owns but leaves the entry in its array; closing the gap or lowering the
// count is up to the caller.
void freeitem(mnitem *it) {
    if_free(&it->text);
    if_free(&it->command);
    if_free(&it->tcommand);
    it->number = 0;
    it->flags = 0;
    it->qkcode = 0;
}

void freelist(mnlist *l) {
    for (u16 i = 0; i < l->count; i++) freeitem(&l->items[i]);
    if_free(&l->items);
    if_free(&l->title);
    if_free(&l->tmpl);
    if_free(&l->ttmpl);
    *l = mnlist{};
}

// Does not unlink the bar, so callers take it out of the firstbar chain first.
void freebar(mnbar *b) {
    for (u16 i = 0; i < b->count; i++) freelist(&b->lists[i]);
    if_free(&b->lists);
    if_free(&b->name);
    vxfree(b);
}

// Without a selected bar, commands act on the one being shown.
mnbar *thebar() { return curbar ? curbar : showbar; }

// One raw byte at the read position without moving it; 0 past the end.
u8 peek() { return (cmdend && curmark < cmdend) ? *curmark : 0; }

// Text argument into an owned slot; the text is cut at 255 by the decoder.
u16 readtext(lstr *slot) { return clipstralloc(&curmark, slot); }

u16 addlist() {
    mnbar *b = thebar();
    if (!b) return fail(ERR_NOBAR);
    if (b->count >= MN_MAXCOUNT) return fail(ERR_MANYLISTS);
    if (b->count >= b->capacity) {
        if (!lbrealloc(&b->lists, u32(b->capacity) * sizeof(mnlist), u32(b->capacity + 1) * sizeof(mnlist)))
            return 0;
        b->capacity++;
    }
    // Taken only after the array has grown, because growing can move it.
    mnlist *l = &b->lists[b->count++];
    *l = mnlist{};
    curlist = l;
    curitem = nullptr;
    b->flags |= MN_REBUILD;
    if (!readtext(&l->title)) return 0;
    u8 m = 0, kind = ML_PLAIN;
    bool haskind = false;
    if (!clipraw(&curmark, &m)) return 0;
    // The optional parts each follow a marker byte, 0 meaning absent: first the kind, then within
    // it the two templates, whose group must end with a 0 byte.
    if (m) {
        haskind = true;
        if (!clipraw(&curmark, &kind)) return 0;
        if (kind > ML_SCRIPTS) return fail(ERR_LISTKIND);
        if (!clipraw(&curmark, &m)) return 0;
        if (m) {
            if (!clipraw(&curmark, &m)) return 0;
            if (m && !readtext(&l->tmpl)) return 0;
            if (!clipraw(&curmark, &m)) return 0;
            if (m && !readtext(&l->ttmpl)) return 0;
            if (!clipraw(&curmark, &m)) return 0;
            if (m) return fail(ERR_MENUFORM);
        }
    }
    l->kind = kind;
    // haskind tells a written ML_PLAIN from the default one: the written kind also gets
    // ML_SUBONLY, and additem then refuses submenus in the list.
    if (haskind && kind != ML_WINDOWS) l->flags |= ML_SUBONLY;
    if (kind == ML_FONTS) makealist(b, l);
    if (!clipraw(&curmark, &m)) return 0;
    // An optional reserve, cut to MN_MAXCOUNT. It never shrinks the array; with 3 reserved in an
    // empty list, the fourth item is the first to make it grow.
    if (m) {
        u8 cap = 0;
        if (!clipbyte(&curmark, &cap)) return 0;
        if (cap > MN_MAXCOUNT) cap = MN_MAXCOUNT;
        if (cap > l->capacity) {
            if (!lbrealloc(&l->items, u32(l->capacity) * sizeof(mnitem), u32(cap) * sizeof(mnitem))) return 0;
            l->capacity = cap;
        }
    }
    return 1;
}

u16 additem(bool separator) {
    mnbar *b = thebar();
    if (!b) return fail(ERR_NOBAR);
    if (!b->count) return fail(ERR_NOLIST);
    // Without a selected list the item goes to the last list of the bar.
    mnlist *l = curlist ? curlist : &b->lists[b->count - 1];
    // The window list and its separator are rebuilt behind the new item.
    if (l->count && l->items[l->count - 1].number == MN_WINITEM) {
        while (l->count && l->items[l->count - 1].number == MN_WINITEM) freeitem(&l->items[--l->count]);
        // The entry left before the window items is their separator. With an item, a separator and
        // two window items, the loop lowers count from 4 to 2 and this line to 1.
        if (l->count) freeitem(&l->items[--l->count]);
    }
    if (l->count >= MN_MAXCOUNT) return fail(ERR_MANYITEMS);
    if (l->count >= l->capacity) {
        if (!lbrealloc(&l->items, u32(l->capacity) * sizeof(mnitem), u32(l->capacity + 1) * sizeof(mnitem)))
            return 0;
        l->capacity++;
    }
    mnitem *it = &l->items[l->count++];
    *it = mnitem{};
    curitem = it;
    l->flags |= MN_ITEMS;
    b->flags |= MN_ITEMS;
    // A separator stays all zero, with no text or command, and reads no arguments.
    if (separator) return 1;
    it->number = 1;
    if (!readtext(&it->text)) return 0;
    // The number (marker 3) and the quick key (marker 1) are optional and come in this order. The
    // marker is only peeked at, since any other byte is already the form byte read below.
    u8 m = peek();
    if (m == 3) {
        curmark++;
        s16 n = 0;
        if (!clipshort(&curmark, &n)) return 0;
        it->number = n;
        m = peek();
    }
    if (m == 1) {
        curmark++;
        valrec v{};
        uchar t[LSTR_BUF];
        if (!clipvalue(&curmark, &v, t)) return 0;
        if (v.type == VT_NUMBER) {
            double d = std::trunc(v.v.num);
            // Keeps the low 16 bits: 65601.7 becomes 65601 and then 65. Reducing before the cast
            // keeps the value within range of the integer type; infinities and NaN give 0.
            it->qkcode = std::isfinite(d) ? u16(s64(std::fmod(d, 65536.0))) : 0;
        } else if (v.type == VT_STRING) {
            it->qkcode = t[0] ? t[1] : 0;
        } else {
            return fail(ERR_QUICKKEY);
        }
    }
    u8 form = 0;
    if (!clipraw(&curmark, &form)) return 0;
    if (form != 2 && form != 4) return fail(ERR_MENUFORM);
    if (!clipraw(&curmark, &m)) return 0;
    if (!m) return fail(ERR_MENUFORM);
    if (!readtext(&it->command)) return 0;
    if (!clipraw(&curmark, &m)) return 0;
    if (m && !readtext(&it->tcommand)) return 0;
    if (form == 4) {
        // The error is recorded, but the item stays in the list as an ordinary one and reading
        // goes on.
        if (l->flags & ML_SUBONLY) error(ERR_SUBINSUB);
        else it->flags |= MI_SUBMENU;
    }
    if (!clipraw(&curmark, &m)) return 0;
    if (m) return fail(ERR_MENUFORM);
    return 1;
}

// Index of the list within its bar, or -1.
int listindex(mnbar *b, mnlist *l) {
    // A list of another bar also gives -1, so callers never shift entries in the wrong array.
    if (!b || !l || l < b->lists || l >= b->lists + b->count) return -1;
    return int(l - b->lists);
}

}  // namespace

// The three selections are cleared before the name is read, so a failed find leaves none behind.
// New bars are linked in at the front, so of two with the same name the newer one is found.
u16 findbar(lstr buf) {
    curlist = nullptr;
    curitem = nullptr;
    curbar = nullptr;
    if (!clipper(&curmark, buf)) return 0;
    for (mnbar *b = firstbar; b; b = b->next) {
        if (b->name && !cistrcmp(b->name, buf)) {
            curbar = b;
            return 1;
        }
    }
    return 0;
}

// The emptied item stays counted in its list, and curitem still points at it.
void free_curitem() {
    if (curitem) freeitem(curitem);
}

void free_curlist() {
    if (curlist) freelist(curlist);
}

void menu_reset() {
    while (firstbar) {
        mnbar *b = firstbar;
        // The next pointer is read before freebar releases the bar that holds it.
        firstbar = b->next;
        freebar(b);
    }
    showbar = nullptr;
    curbar = nullptr;
    curlist = nullptr;
    curitem = nullptr;
    curmark = nullptr;
}

u16 ssmenu(u8 *args) {
    curmark = args;
    u8 sub = 0;
    if (!clipraw(&curmark, &sub)) return 0;
    uchar buf[LSTR_BUF];
    switch (sub) {
    case 0: {  // new bar
        mnbar *b = static_cast<mnbar *>(erralloc(sizeof(mnbar)));
        if (!b) return 0;
        b->flags = MN_REBUILD;
        b->next = firstbar;
        firstbar = b;
        curlist = nullptr;
        curitem = nullptr;
        if (!readtext(&b->name)) return 0;
        u8 m = 0;
        if (!clipraw(&curmark, &m)) return 0;
        if (m) {
            u8 cap = 0;
            if (!clipbyte(&curmark, &cap)) return 0;
            if (cap > MN_MAXCOUNT) cap = MN_MAXCOUNT;
            if (cap) {
                b->lists = static_cast<mnlist *>(erralloc(u32(cap) * sizeof(mnlist)));
                if (!b->lists) return 0;
                b->capacity = cap;
            }
        }
        return 1;
    }
    case 1: {  // delete bar
        mnbar *b = thebar();
        if (!b) return fail(ERR_NOBAR);
        // The last remaining bar cannot be deleted, so there is one left to show below.
        if (!firstbar || !firstbar->next) return fail(ERR_LASTBAR);
        for (mnbar **pp = &firstbar; *pp; pp = &(*pp)->next) {
            if (*pp == b) {
                *pp = b->next;
                break;
            }
        }
        // Compared while b is still valid. If the shown bar goes, the first one in the chain takes
        // its place.
        bool shown = b == showbar;
        freebar(b);
        curbar = nullptr;
        curlist = nullptr;
        curitem = nullptr;
        if (shown) {
            showbar = firstbar;
            MNShowBar(showbar);
        }
        return 1;
    }
    // A name that is not found is no failure here; curbar is just null. Showing a bar (15) does
    // fail then.
    case 2: findbar(buf); return 1;
    case 3:  // rename bar
        if (!curbar) return fail(ERR_NOBAR);
        return readtext(&curbar->name);
    case 4: return addlist();
    case 5: {  // delete list
        mnbar *b = thebar();
        int i = listindex(b, curlist);
        if (i < 0) return fail(ERR_NOLIST);
        freelist(curlist);
        // Moves the later lists down by one: with 4 lists and i = 1, two entries move. The old
        // last slot is then cleared, so that no text or item array has two owners.
        std::memmove(&b->lists[i], &b->lists[i + 1], (b->count - i - 1) * sizeof(mnlist));
        b->lists[--b->count] = mnlist{};
        b->flags |= MN_REBUILD;
        curlist = nullptr;
        curitem = nullptr;
        return 1;
    }
    case 6: {  // find list
        curlist = nullptr;
        curitem = nullptr;
        if (!clipper(&curmark, buf)) return 0;
        mnbar *b = thebar();
        if (!b) return 1;
        for (u16 i = 0; i < b->count; i++) {
            if (b->lists[i].title && !cistrcmp(b->lists[i].title, buf)) {
                curlist = &b->lists[i];
                break;
            }
        }
        return 1;
    }
    case 7: {  // rename list
        mnbar *b = thebar();
        if (!curlist || listindex(b, curlist) < 0) return fail(ERR_NOLIST);
        b->flags |= MN_REBUILD;
        return readtext(&curlist->title);
    }
    case 8: return additem(false);
    case 9: return additem(true);
    case 10: {  // delete item
        mnbar *b = thebar();
        if (!curlist || !curitem || listindex(b, curlist) < 0) return fail(ERR_NOITEM);
        mnlist *l = curlist;
        // curitem may point into a list other than curlist; its index would then be meaningless.
        if (curitem < l->items || curitem >= l->items + l->count) return fail(ERR_NOITEM);
        size_t i = size_t(curitem - l->items);
        freeitem(curitem);
        std::memmove(&l->items[i], &l->items[i + 1], (l->count - i - 1) * sizeof(mnitem));
        l->items[--l->count] = mnitem{};
        l->flags |= MN_ITEMS;
        b->flags |= MN_ITEMS;
        curitem = nullptr;
        return 1;
    }
    case 11: {  // find item
        curitem = nullptr;
        if (!clipper(&curmark, buf)) return 0;
        if (!curlist) return fail(ERR_NOLIST);
        for (u16 i = 0; i < curlist->count; i++) {
            mnitem *it = &curlist->items[i];
            if (it->text && !cistrcmp(it->text, buf)) {
                curitem = it;
                break;
            }
        }
        return 1;
    }
    case 12: {  // rename item
        if (!curitem) return fail(ERR_NOITEM);
        if (!readtext(&curitem->text)) return 0;
        curitem->flags |= MN_TEXT;
        if (curlist) curlist->flags |= MN_TEXT;
        if (mnbar *b = thebar()) b->flags |= MN_TEXT;
        return 1;
    }
    case 13:
    case 14: {  // enable, tick
        if (!curitem) return fail(ERR_NOITEM);
        u8 on = 0;
        if (!clipraw(&curmark, &on)) return 0;
        // Only 0 to 3 are state bits, 1 for enabled and 2 for ticked; other numbers are left
        // alone. Ticking an enabled item turns 1 into 3, and disabling it then gives 2.
        if (curitem->number > 3 || curitem->number < 0) return 1;
        s16 bit = sub == 13 ? 1 : 2;
        curitem->number = on ? s16(curitem->number | bit) : s16(curitem->number & ~bit);
        return 1;
    }
    case 15:  // show bar
        if (!findbar(buf)) return fail(ERR_NOBAR);
        showbar = curbar;
        return MNShowBar(showbar);
    case 16: {  // item style
        if (!curitem) return fail(ERR_NOITEM);
        // These starting values change nothing, so styles that the argument does not mention stay
        // as they are.
        u16 set = 0, keep = 0xFFFF;
        if (!clipfstyle(&curmark, &set, &keep)) return 0;
        curitem->flags = u16((curitem->flags & keep) | set | MN_STYLE);
        if (curlist) curlist->flags |= MN_STYLE;
        if (mnbar *b = thebar()) b->flags |= MN_STYLE;
        return 1;
    }
    default: return 1;
    }
}
