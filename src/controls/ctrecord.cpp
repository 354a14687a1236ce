// Control records: creation, items and quick keys, copying, removal and
// the stored form.
#include "controls/controls.h"
#include "controls/edit.h"
#include "files/serial.h"
#include "lib/chars.h"
#include "lib/ustr.h"
#include "script/script.h"
#include "shell/resources.h"
#include "shell/wind.h"

#include <cstring>

// These are shared by all controls. controls_reset must repeat the same starting values, so a
// changed default has to be changed in both places.
u16 showqk = 0;
u16 useqk = 1;
u16 remdlg = 1;
u16 ctrelsize = 1;
ctrl *msgcontrol = nullptr;
u16 didscript = 0;

void controls_reset() {
    showqk = 0;
    useqk = 1;
    remdlg = 1;
    ctrelsize = 1;
    msgcontrol = nullptr;
    didscript = 0;
    draw_reset();
}

// ---- Quick keys ---------------------------------------------------------------

u16 getquickkeys(clstr label, u8 *pos, u8 *ch, lstr *stored) {
    // Strips the '@' marks from a label and reports the quick key's position and upper-case
    // character. "Op@en" is stored as "Open" with position 3 and key 'E'. The old stored string is
    // freed before label is read, so the two must not be the same string. An empty label is a
    // success that stores nothing; 0 is returned only when memory runs out.
    if_free(stored);
    *pos = 0;
    *ch = 0;
    if (!label || !label[0]) return 1;
    uchar buf[LSTR_BUF];
    u16 n = 0;
    // Without a mark the first character is the quick key.
    u8 p = 1, c = c_upper[label[1]];
    for (u16 i = 1; i <= label[0]; i++) {
        if (label[i] == '@') {
            // A mark at the very end has no character to name, so the label gets no quick key at
            // all.
            if (i == label[0]) {
                p = 0;
                c = 0;
            } else {
                p = u8(i);
                c = c_upper[label[i + 1]];
            }
            continue;
        }
        buf[++n] = label[i];
    }
    buf[0] = u8(n);
    // The label held nothing but marks. Like an empty label, it stores no string and still
    // succeeds.
    if (!n) {
        *pos = 0;
        *ch = 0;
        return 1;
    }
    *stored = stralloc(buf);
    if (!*stored) return 0;
    *pos = p;
    *ch = c;
    return 1;
}

// ---- Items --------------------------------------------------------------------

u16 getpptrs(ctrl *c, ctitem ***items, u16 **count) {
    // Hands out the addresses of the kind's own fields, so callers can replace the array and
    // change the count in place. Kinds without items give null pointers and 0.
    switch (c->ctkind) {
    case CT_RADIO: *items = &c->k.radio.items; *count = &c->k.radio.count; return 1;
    case CT_CHECK: *items = &c->k.check.items; *count = &c->k.check.count; return 1;
    case CT_LISTBOX: *items = &c->k.listbox.items; *count = &c->k.listbox.count; return 1;
    case CT_POPDOWN: *items = &c->k.popdown.items; *count = &c->k.popdown.count; return 1;
    default: *items = nullptr; *count = nullptr; return 0;
    }
}

// The array pointer is a copy and goes stale once ctadditem reallocates, so fetch it again after
// each addition.
u16 getptrs(ctrl *c, ctitem **items, u16 *count) {
    ctitem **pi;
    u16 *pc;
    if (!getpptrs(c, &pi, &pc)) {
        *items = nullptr;
        *count = 0;
        return 0;
    }
    *items = *pi;
    *count = *pc;
    return 1;
}

// Returns 0 only on failure. A result of 1 does not prove that an item was added: kinds without
// items, and list boxes with flag 0x40 that already hold the label, also return 1.
u16 ctadditem(ctrl *c, clstr label, u16 block) {
    ctitem **pi;
    u16 *pc;
    if (!getpptrs(c, &pi, &pc)) return 1;
    if (!block) block = 10;
    u16 n = *pc;
    // List-box and pop-down counts are signed 16-bit words.
    if (n >= 32767) {
        no_more_memory();
        return 0;
    }
    if (c->ctkind == CT_LISTBOX && (c->k.listbox.flags & 0x40) && label)
        for (u16 i = 0; i < n; i++)
            if ((*pi)[i].label && cistrcmp((*pi)[i].label, label) == 0) return 1;
    // The capacity is not stored. It is inferred from the count, so one control must be given the
    // same block every time. With block 10 the array grows at 0, 10 and 20 items; switching to 20
    // after ten items would skip the growth and write past the end.
    if (n % block == 0 && !lbrealloc(pi, u32(n) * sizeof(ctitem), (u32(n) + block) * sizeof(ctitem))) return 0;
    ctitem it{};
    // List boxes keep the label as given, '@' included. The other kinds have the marks taken out.
    if (c->ctkind == CT_LISTBOX) {
        if (label && label[0] && !(it.label = stralloc(label))) return 0;
    } else if (!getquickkeys(label, &it.qkpos, &it.qk, &it.label)) {
        return 0;
    }
    // The first item starts out selected, except among check boxes, where none need be set.
    if (n == 0 && c->ctkind != CT_CHECK) it.state = 1;
    u16 at = n;
    // The new item goes before the first one that sorts after it, so equal labels keep the order
    // in which they were added.
    if (c->flags & CTF_SORTED) {
        static const uchar empty[1] = {0};
        for (u16 i = 0; i < n; i++) {
            if (strcol((*pi)[i].label ? (*pi)[i].label : empty, it.label ? it.label : empty) > 0) {
                at = i;
                break;
            }
        }
        memmove(&(*pi)[at + 1], &(*pi)[at], (n - at) * sizeof(ctitem));
    }
    (*pi)[at] = it;
    *pc = u16(n + 1);
    // A sorted insert can shift the selected item, so the index is found again from the states. If
    // item 0 was selected and the new label lands before it, selected becomes 1.
    if (c->ctkind == CT_RADIO) {
        for (u16 i = 0; i < *pc; i++)
            if ((*pi)[i].state) c->k.radio.selected = i;
    }
    return 1;
}

// Frees the labels before the array that holds them, then resets the positions that would
// otherwise point into the removed items. The control itself stays usable, and a list box keeps
// its scroll bar.
void remctrlitems(ctrl *c) {
    ctitem **pi;
    u16 *pc;
    if (!getpptrs(c, &pi, &pc)) return;
    if (*pi)
        for (u16 i = 0; i < *pc; i++) if_free(&(*pi)[i].label);
    if_free(pi);
    *pc = 0;
    switch (c->ctkind) {
    case CT_LISTBOX:
        c->k.listbox.w[0] = 0;
        if (c->k.listbox.scrollbar) c->k.listbox.scrollbar->k.scrollbar.v[0] = 0;
        break;
    case CT_RADIO: c->k.radio.selected = 0; break;
    case CT_POPDOWN: c->k.popdown.w[0] = 0; c->k.popdown.w[1] = u16(-1); break;
    default: break;
    }
}

// Rebuilds items from an array whose labels have already lost their '@' marks. ctadditem would
// take the first letter as the quick key, so the key, its position and the state are copied over
// afterwards. This writes to the last item, so each addition must really append: src has to be in
// order already if c is sorted, and duplicates must not be refused.
u16 do_names(const ctitem *src, u16 count, ctrl *c) {
    for (u16 i = 0; i < count; i++) {
        if (!ctadditem(c, src[i].label, 10)) return 0;
        ctitem *items;
        u16 n;
        getptrs(c, &items, &n);
        items[n - 1].qkpos = src[i].qkpos;
        items[n - 1].qk = src[i].qk;
        items[n - 1].state = src[i].state;
    }
    return 1;
}

// ---- Creation -----------------------------------------------------------------

// Every control is allocated at the whole record's size; the table gives
// each kind's size for the stored form.
const u32 ctrlsizes[15] = {
    u32(offsetof(ctrl, k) + sizeof(ctrl::k.button)),    u32(offsetof(ctrl, k) + sizeof(ctrl::k.field)),
    u32(offsetof(ctrl, k) + sizeof(ctrl::k.radio)),     u32(offsetof(ctrl, k) + sizeof(ctrl::k.check)),
    u32(offsetof(ctrl, k) + sizeof(ctrl::k.scrollbar)), u32(offsetof(ctrl, k) + sizeof(ctrl::k.slidebar)),
    u32(offsetof(ctrl, k) + sizeof(ctrl::k.numwheel)),  u32(offsetof(ctrl, k) + sizeof(ctrl::k.listbox)),
    u32(offsetof(ctrl, k) + sizeof(ctrl::k.colorpick)), u32(offsetof(ctrl, k) + sizeof(ctrl::k.popdown)),
    u32(offsetof(ctrl, k)),                             u32(offsetof(ctrl, k) + sizeof(ctrl::k.textbutton)),
    u32(offsetof(ctrl, k) + sizeof(ctrl::k.pattpick)),  u32(offsetof(ctrl, k) + sizeof(ctrl::k.linepick)),
    u32(offsetof(ctrl, k) + sizeof(ctrl::k.sympick)),
};

// Falls back to 96 when the port has no positive resolution, so conversions from twips have a
// usable value.
s16 scrdpix() { return zerowind.port.dpix > 0 ? zerowind.port.dpix : 96; }

// The style lives in the top byte of fillback, and the colour bits below are kept.
static void setstyle(ctrl *c, u8 style) { c->frame.fillback = (c->frame.fillback & 0x00FFFFFF) | (u32(style) << 24); }

// Fills in the defaults that the kinds share. On failure it returns 0 and leaves a partly filled
// record, which ctnewrecord then removes.
u16 CTAddControl(ctrl *c, clstr label) {
    if (label && !getquickkeys(label, &c->nameqkpos, &c->nameqk, &c->name)) return 0;
    c->titlebrush = defbgbrush;
    c->titlebrush.back = background;
    c->labelfont = defsysfont;
    // The structure copy also copied the name pointer. It is cleared at once, so that removing
    // this control frees its own string and never the default font's, even if the allocation below
    // fails.
    c->labelfont.name = nullptr;
    c->labelfont.color = foreground;
    c->font.color = foreground;
    c->frame = controlborder;
    c->flags |= CTF_NAME;
    c->flags |= CTF_TITLE;
    if (defsysfont.name && !(c->labelfont.name = stralloc(defsysfont.name))) return 0;
    if (!c->font.name) {
        // This replaces the colour set above along with the rest of the font, which is why the
        // creation routines set the foreground colour again.
        c->font = defsysfont;
        c->font.name = nullptr;
        if (defsysfont.name && !(c->font.name = stralloc(defsysfont.name))) return 0;
    }
    return 1;
}

// A failed setup goes through CTRemove, which looks at every owned pointer, so the record must
// come from erralloc with those fields zeroed.
ctrl *ctnewrecord(u8 kind, clstr label) {
    ctrl *c = static_cast<ctrl *>(erralloc(sizeof(ctrl)));
    if (!c) return nullptr;
    c->ctkind = kind;
    if (!CTAddControl(c, label)) {
        CTRemove(nullptr, c);
        return nullptr;
    }
    return c;
}

static ctrl *plain(u8 kind) {
    ctrl *c = ctnewrecord(kind, nullptr);
    if (c) c->labelfont.color = c->font.color = foreground;
    return c;
}

ctrl *CTAddButton(clstr label) {
    ctrl *c = ctnewrecord(CT_BUTTON, label);
    if (!c) return nullptr;
    c->frame = buttonborder;
    c->labelfont.color = c->font.color = foreground;
    return c;
}
ctrl *CTAddRadio() { return plain(CT_RADIO); }
ctrl *CTAddCheck() { return plain(CT_CHECK); }
ctrl *CTAddScrollBar() {
    ctrl *c = ctnewrecord(CT_SCROLLBAR, nullptr);
    if (!c) return nullptr;
    // The flag is taken from ctrelsize at creation, so changing ctrelsize later does not affect
    // this bar.
    if (ctrelsize) c->k.scrollbar.flags |= 0x40;
    setstyle(c, 24);
    return c;
}
ctrl *CTAddSlideBar() {
    ctrl *c = plain(CT_SLIDEBAR);
    if (!c) return nullptr;
    c->k.slidebar.v[3] = 1.0;
    setstyle(c, 0);
    return c;
}
ctrl *CTAddColorPicker() {
    ctrl *c = plain(CT_COLORPICKER);
    if (c) c->k.colorpick.color = redrgb;
    return c;
}
ctrl *CTAddIconButton() { return plain(CT_ICONBUTTON); }
ctrl *CTAddTextButton(clstr text) {
    ctrl *c = plain(CT_TEXTBUTTON);
    if (!c) return nullptr;
    // The record is complete apart from its text here, so a failure must remove the whole control,
    // fonts included.
    if (text && !(c->k.textbutton.text = stralloc(text))) {
        CTRemove(nullptr, c);
        return nullptr;
    }
    c->k.textbutton.w[0] = 0x1000;
    c->flags |= CTF_INACTIVE;
    return c;
}
ctrl *CTAddPatternPicker() {
    ctrl *c = plain(CT_PATTERNPICKER);
    if (!c) return nullptr;
    c->k.pattpick.c[0] = blackrgb;
    c->k.pattpick.c[1] = whitergb;
    return c;
}
ctrl *CTAddLinePicker() {
    ctrl *c = plain(CT_LINEPICKER);
    if (!c) return nullptr;
    // Creation already gave the font a name of its own, which must be freed before the application
    // font's name takes its place.
    if_free(&c->font.name);
    if (defappfont.name && !(c->font.name = stralloc(defappfont.name))) {
        CTRemove(nullptr, c);
        return nullptr;
    }
    c->font.size = 9;
    c->k.linepick.c[0] = blackrgb;
    c->k.linepick.c[1] = whitergb;
    c->k.linepick.w[1] = 1;
    return c;
}
ctrl *CTAddSymbolPicker() {
    ctrl *c = plain(CT_SYMBOLPICKER);
    if (c) c->k.sympick.color = blackrgb;
    return c;
}

// ---- Copy and removal -----------------------------------------------------------

ctrl *ctcopy(ctrl *c) {
    if (!c) return nullptr;
    ctrl *d = static_cast<ctrl *>(erralloc(sizeof(ctrl)));
    if (!d) return nullptr;
    *d = *c;
    // After the structure copy these pointers still belong to c. They are cleared before anything
    // can fail, or CTRemove on the copy would free the original's strings. The cases below do the
    // same for their own pointers.
    d->name = d->title = nullptr;
    d->script = nullptr;
    d->labelfont.name = d->font.name = nullptr;
    u16 ok = 1;
    switch (c->ctkind) {
    case CT_FIELD:
        // The edit layer copies the whole record.
        vxfree(d);
        return edduplicate(c);
    case CT_RADIO: case CT_CHECK: case CT_LISTBOX: case CT_POPDOWN: {
        ctitem *items;
        u16 n;
        getptrs(c, &items, &n);
        ctitem **pi;
        u16 *pc;
        // The copy's array is detached first, so that do_names builds a new one instead of growing
        // the original's.
        getpptrs(d, &pi, &pc);
        *pi = nullptr;
        *pc = 0;
        if (c->ctkind == CT_LISTBOX) d->k.listbox.scrollbar = nullptr;
        // With flag 0x40 set, ctadditem would silently skip an equal label and do_names would then
        // overwrite the item before it. The flag is restored once the items are in.
        u8 keepflags = d->ctkind == CT_LISTBOX ? d->k.listbox.flags : 0;
        if (d->ctkind == CT_LISTBOX) d->k.listbox.flags &= u8(~0x40);  // copy every item as it is
        ok = do_names(items, n, d);
        if (d->ctkind == CT_LISTBOX) d->k.listbox.flags = keepflags;
        // The index must be copied explicitly. With the third of three items selected, ctadditem's
        // last scan runs before do_names writes that item's state, so selected would be left at 0.
        if (c->ctkind == CT_RADIO) d->k.radio.selected = c->k.radio.selected;
        if (c->ctkind == CT_POPDOWN) d->k.popdown.w[1] = c->k.popdown.w[1];
        if (c->ctkind == CT_LISTBOX) d->k.listbox.w[0] = c->k.listbox.w[0];
        // The scroll bar is a control in its own right, so the copy gets its own through a
        // recursive call.
        if (ok && c->ctkind == CT_LISTBOX && c->k.listbox.scrollbar)
            ok = (d->k.listbox.scrollbar = ctcopy(c->k.listbox.scrollbar)) != nullptr;
        break;
    }
    case CT_NUMBERWHEEL:
        d->k.numwheel.field = nullptr;
        if (c->k.numwheel.field) ok = (d->k.numwheel.field = edduplicate(c->k.numwheel.field)) != nullptr;
        break;
    case CT_TEXTBUTTON:
        d->k.textbutton.text = nullptr;
        if (c->k.textbutton.text) ok = (d->k.textbutton.text = stralloc(c->k.textbutton.text)) != nullptr;
        break;
    case CT_LINEPICKER:
        d->k.linepick.lines = nullptr;
        d->k.linepick.count = 0;
        for (u16 i = 0; ok && i < c->k.linepick.count; i++) ok = addlineitem(d, s16(c->k.linepick.lines[i].twips));
        break;
    default: break;
    }
    // Each step runs only while the earlier ones succeeded. Whatever is not reached stays null,
    // which lets CTRemove clean up from any point.
    if (ok && c->name) ok = (d->name = stralloc(c->name)) != nullptr;
    if (ok && c->title) ok = (d->title = stralloc(c->title)) != nullptr;
    if (ok && c->script) ok = sccopy(c->script, &d->script);
    if (ok && c->labelfont.name) ok = (d->labelfont.name = stralloc(c->labelfont.name)) != nullptr;
    if (ok && c->font.name) ok = (d->font.name = stralloc(c->font.name)) != nullptr;
    if (!ok) {
        CTRemove(nullptr, d);
        return nullptr;
    }
    return d;
}

// Detaches the control from the context before freeing it, so that no later event reaches a dead
// record. Pass a null context for a control that was never attached, or for one owned by another
// control.
void CTRemove(ctctx *ctx, ctrl *c) {
    if (!c) return;
    if (ctx) {
        if (ctx->tracked == c) ctx->tracked = nullptr;
        // Deactivation runs while the record is still whole. The next line clears the link in case
        // it is still set.
        if (ctx->active == c) ctactivate(ctx, c, 0);
        if (ctx->active == c) ctx->active = nullptr;
        if (ctx->activefield == c) ctx->activefield = nullptr;
        if (ctx->keytarget == c) ctx->keytarget = nullptr;
    }
    // The kind's own routine comes first, because it needs the record's contents. The bound keeps
    // a bad kind from indexing past the table.
    if (c->ctkind < 15 && RemoveFuncs[c->ctkind]) RemoveFuncs[c->ctkind](c);
    if_free(&c->name);
    if_free(&c->title);
    if_free(&c->labelfont.name);
    if_free(&c->font.name);
    if (c->script) scfree(&c->script);
    vxfree(c);
}

void RemoveTextButton(ctrl *c) { if_free(&c->k.textbutton.text); }
void RemoveLinePicker(ctrl *c) {
    if_free(&c->k.linepick.lines);
    c->k.linepick.count = 0;
}
void RemoveListBox(ctrl *c) {
    // Items go before the scroll bar, because remctrlitems writes to the bar's position while the
    // pointer is set.
    remctrlitems(c);
    if (c->k.listbox.scrollbar) CTRemove(nullptr, c->k.listbox.scrollbar);
    c->k.listbox.scrollbar = nullptr;
}

// The pointers lead into the record, so writes through them change the control directly, and they
// last only as long as it does. For kinds other than text buttons, just is left untouched, so the
// caller should set it beforehand.
void CTGetSet(ctrl *c, void *, void *, border **frame, fontrec **font, u16 **just) {
    if (frame) *frame = &c->frame;
    if (font) *font = &c->font;
    if (just && c->ctkind == CT_TEXTBUTTON) *just = &c->k.textbutton.w[0];
}

// ---- Stored form --------------------------------------------------------------

u16 CTWrite(ctrl *c) { return c && c->ctkind < 15 ? fixout(0, c, ctrl_frmt[c->ctkind], 1, 0) : 0; }

// Works in two stages: the raw record is read, then each kind checks its values and rebuilds what
// is not taken from the file. Some bad values are repaired and others make the read fail, in which
// case the record is removed and null returned.
ctrl *CTRead() {
    ctrl *c = static_cast<ctrl *>(erralloc(sizeof(ctrl)));
    if (!c) return nullptr;
    // The header's descriptor goes on with the kind's own fields.
    u16 ok = fixin(c, &f_button, 1);
    if (ok && c->ctkind > 14) ok = 0;
    if (!ok && c->ctkind == CT_FIELD) {
        // What the read made of the edit record is freed; its formulas
        // were never counted as the field's.
        c->k.field.nformulas = 0;
        // Cleared so that the removal below does not follow a scroll bar pointer.
        c->k.field.scrollbar = nullptr;
        CTRemove(nullptr, c);
        return nullptr;
    } else if (!ok) {
        // Only what the read made is owned; a bad kind owns no kind part.
        if (c->ctkind > 14) c->ctkind = CT_ICONBUTTON;
        CTRemove(nullptr, c);
        return nullptr;
    }
    c->keymark = 0;
    switch (c->ctkind) {
    case CT_RADIO:
        if (c->k.radio.count && c->k.radio.selected >= c->k.radio.count) ok = 0;
        // The states are derived again from the selected index, so exactly one button is on
        // whatever the file held.
        for (u16 i = 0; ok && i < c->k.radio.count; i++) c->k.radio.items[i].state = i == c->k.radio.selected;
        break;
    case CT_LISTBOX:
        // The same limit as in ctadditem, since the count is also used as a signed 16-bit word.
        if (c->k.listbox.count > 32767) ok = 0;
        if (ok && s16(c->k.listbox.w[0]) < 0) c->k.listbox.w[0] = 0;
        // A position past the end is moved to the last item instead of refusing the control.
        if (ok && c->k.listbox.count && c->k.listbox.w[0] >= c->k.listbox.count)
            c->k.listbox.w[0] = u16(c->k.listbox.count - 1);
        if (ok && (c->k.listbox.flags & 0x08)) {
            ctrl *sb = CTAddScrollBar();
            ok = sb != nullptr;
            if (ok) {
                // The bar runs from 0 to the last index. With 12 items and position 3, v[0] is 3
                // while v[2] and v[5] are 11. An empty list gives a range of 0 to 0.
                double n = c->k.listbox.count ? c->k.listbox.count - 1 : 0;
                double *v = sb->k.scrollbar.v;
                v[0] = c->k.listbox.w[0];
                v[1] = 0;
                v[2] = n;
                v[3] = v[4] = 1;
                v[5] = n;
                c->k.listbox.scrollbar = sb;
            }
        }
        break;
    case CT_POPDOWN: {
        s16 n = s16(c->k.popdown.count), top = s16(c->k.popdown.w[0]), sel = s16(c->k.popdown.w[1]);
        // A selection of -1 is valid and means none. Any other selection outside the items refuses
        // the control, while a bad top is merely clamped: with 5 items, 9 becomes 4.
        if (n < 0 || sel < -1 || sel >= n) ok = 0;
        if (top < 0) top = 0;
        if (n && top >= n) top = s16(n - 1);
        c->k.popdown.w[0] = u16(top);
        break;
    }
    case CT_LINEPICKER:
        // Pixel widths depend on this screen's resolution, so they are computed again from the
        // stored twips.
        for (u16 i = 0; i < c->k.linepick.count; i++)
            c->k.linepick.lines[i].pixels = t2s(s16(c->k.linepick.lines[i].twips), scrdpix());
        break;
    case CT_FIELD:
        // The edit layer checks the stored record and rebuilds its tables;
        // a refused field owns nothing any more.
        ok = edfixread(c);
        break;
    case CT_NUMBERWHEEL: {
        // The field is made again and shows the stored value.
        auto &w = c->k.numwheel;
        w.field = nullptr;
        w.downpressed = w.uppressed = w.tracking = 0;
        // Keeps bit 15 and the low four bits of the format and drops those between: 0x8123 becomes
        // 0x8003.
        if ((w.numfmt & 0x7FF0) || (w.numfmt & 0x000F) > 15) w.numfmt &= 0x800F;
        ok = numwhlfield(c);
        if (ok) loadnumwhl(c, nullptr);
        break;
    }
    default: break;
    }
    if (!ok) {
        CTRemove(nullptr, c);
        return nullptr;
    }
    return c;
}

// ---- Small shared routines ----------------------------------------------------

u16 disnonzero(double v) { return (v < 0 ? -v : v) > 1e-14; }

void ctgreybrush(brush *b, drcolor color, drcolor back) {
    b->color = drsetpattern(color, 23);
    b->back = back;
}

// Copies colours only. The target keeps its own style byte and pen width: fillback 0x18112233
// copied onto 0x14AABBCC gives 0x14112233.
void ctcpyborder(const ctrl *from, ctrl *to) {
    to->frame.fill = from->frame.fill;
    to->frame.fillback = (from->frame.fillback & 0x00FFFFFF) | (to->frame.fillback & 0xFF000000);
    to->frame.frame.color = from->frame.frame.color;
    to->frame.frame.back = from->frame.frame.back;
}
