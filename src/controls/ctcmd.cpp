// The control command: creating controls in the selected dialogs, and the
// common, item and kind changes of the selected controls.
#include "controls/ctpriv.h"
#include "controls/dialog.h"
#include "controls/edit.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/decode.h"
#include "script/scwin.h"
#include "sheetwin/sheetwin.h"
#include "shell/invert.h"
#include "shell/resources.h"
#include "shell/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Carries out control commands, each a code byte followed by arguments that the clip calls read
// through a moving cursor. ctcmd is the entry: codes 0 to 14 create controls, and the others go to
// do_cmd, which shares them out by code among do_itemctrl, do_kind and do_ctrl. They act on the
// selected controls of the selected dialogs or, with none selected, through onselected on sheet
// objects or a script window's field. Handlers return 0 on failure and clear *paint when the
// caller need not redraw. While ctcmd walks the dialogs, pdialog is the current one, which letgo
// and the dimming codes rely on.
dlgrec *pdialog = nullptr;

namespace {
// Records text n formatted with the values.
template <class... A>
void texterror(u16 n, A... values) {
    char fmt[LSTR_BUF + 1], msg[600];
    cbufmess(n, fmt);
    // The message text is itself the format, so the types of the values must match the
    // placeholders of message n. A long result is cut to fit msg.
    snprintf(msg, sizeof msg, fmt, values...);
    serrorc(msg, s16(n));
}

// A list of texts: each preceded by a non-zero byte, ended by 0.
bool labels(u8 **cur, std::vector<std::vector<uchar>> *out) {
    u8 more;
    while (true) {
        if (!clipraw(cur, &more)) return false;
        if (!more) return true;
        uchar t[LSTR_BUF];
        if (!clipper(cur, t)) return false;
        // The first byte of a text is its length, so a text of 3 characters is kept as 4 bytes.
        out->emplace_back(t, t + t[0] + 1);
    }
}

// Same layout as labels, with a short after each non-zero byte. On failure the widths read so far
// stay in out.
bool widths(u8 **cur, std::vector<s16> *out) {
    u8 more;
    while (true) {
        if (!clipraw(cur, &more)) return false;
        if (!more) return true;
        s16 w;
        if (!clipshort(cur, &w)) return false;
        out->push_back(w);
    }
}

// Makes a control that belongs to no dialog or sheet yet. The caller must place it or give it to
// CTRemove, and must expect null.
ctrl *construct(u8 kind, clstr text) {
    switch (kind) {
    case CT_BUTTON: return CTAddButton(nullptr);
    case CT_FIELD: {
        ctrl *f = ctaddfield(nullptr, nullptr);
        if (f) {
            f->labelfont.color = f->font.color = foreground;
            // The low 24 bits of fillback hold the back colour and the top byte the border kind,
            // so each part is masked and set on its own.
            f->frame.fillback = (drsetpattern(background, 24) & 0x00FFFFFF) | (24u << 24);
            f->k.field.flags |= 0x0800;
        }
        return f;
    }
    case CT_RADIO: return CTAddRadio();
    case CT_CHECK: return CTAddCheck();
    case CT_SCROLLBAR: {
        // Numbers to work with until the script sets its own: 0 to 100,
        // arrows by 1, the track by 10.
        ctrl *c = CTAddScrollBar();
        if (c) {
            double *v = c->k.scrollbar.v;
            // v[0] is the value, v[1] and v[2] its limits, v[3] and v[4] the steps. v[5] is the
            // span between the limits, which do_kind also keeps up to date.
            v[0] = v[1] = 0;
            v[2] = v[5] = 100;
            v[3] = 1;
            v[4] = 10;
        }
        return c;
    }
    case CT_SLIDEBAR: return CTAddSlideBar();
    case CT_NUMBERWHEEL: {
        ctrl *c = CTAddNumberWheel();
        if (c) loadnumwhl(c, nullptr);  // shows its value from the start
        return c;
    }
    case CT_LISTBOX: return CTAddListBox();
    case CT_COLORPICKER: return CTAddColorPicker();
    case CT_POPDOWN: return CTAddPopDown();
    case CT_ICONBUTTON: return CTAddIconButton();
    case CT_TEXTBUTTON: return CTAddTextButton(text);
    case CT_PATTERNPICKER: return CTAddPatternPicker();
    case CT_LINEPICKER: return CTAddLinePicker();
    case CT_SYMBOLPICKER: return CTAddSymbolPicker();
    default: return ctnewrecord(kind, nullptr);
    }
}

// Fills a new control with its labels (a list box drops an empty first
// one) or line widths.
u16 fill(ctrl *c, u8 kind, const std::vector<std::vector<uchar>> &texts, const std::vector<s16> &lines) {
    // Stops at the first item that cannot be added and returns 0; the caller then removes the
    // half-filled control.
    u16 ok = 1;
    for (size_t i = 0; ok && i < texts.size(); i++) {
        if (kind == CT_LISTBOX && i == 0 && texts[i][0] == 0) continue;
        ok = ctadditem(c, texts[i].data(), 10);
    }
    for (size_t i = 0; ok && i < lines.size(); i++) ok = addlineitem(c, lines[i]);
    return ok;
}

// Creation on the current worksheet: one control, a graphic object anchored
// to the block; a button takes the last label.
u16 onsheet(u8 kind, u8 **cur, const std::vector<std::vector<uchar>> &texts, const std::vector<s16> &lines,
            clstr text) {
    blk b;
    u8 fr[4];
    // The block, the worksheet and the block size are checked before a control exists, so this
    // return has nothing to release.
    if (!clipfblk(cur, &b, fr) || !www || !ssblksizeok(&b, fr)) return 0;
    ctrl *c = nullptr;
    if (kind == CT_BUTTON) {
        c = CTAddButton(texts.empty() ? nullptr : texts.back().data());
    } else if (kind == CT_FIELD) {
        c = ctaddfield(nullptr, &defappfont);
        if (c) c->frame.fillback = (c->frame.fillback & 0x00FFFFFF) | (24u << 24);
    } else {
        c = construct(kind, text);
    }
    if (!c) return 0;
    // A button already got its label when it was made, so it is not filled again.
    if ((kind != CT_BUTTON && !fill(c, kind, texts, lines))) {
        CTRemove(nullptr, c);
        return 0;
    }
    chart src{};
    src.chkind = CHK_CONTROL;
    src.k.control = c;
    // Until chcreate succeeds the control is still ours and must be removed on failure; afterwards
    // the new object refers to it.
    if (!chcreate(&b, fr, CHK_CONTROL, &src, 0)) {
        CTRemove(nullptr, c);
        return 0;
    }
    if (kind == CT_FIELD && psswin && psswin->ws == www) {
        // The control that was active gives up the focus before the new field takes it.
        if (psswin->ctx.active) ctactivate(&psswin->ctx, psswin->ctx.active, 0);
        ctactivate(&psswin->ctx, c, 1);
    }
    return 1;
}

// Creation in every selected dialog (codes 0 to 14).
u16 create(u8 kind, u8 **cur) {
    std::vector<std::vector<uchar>> texts;
    std::vector<s16> lines;
    uchar text[LSTR_BUF] = {0};
    // The arguments come in a fixed order: labels, widths or text depending on the kind, then the
    // place byte, then a block or a rectangle. Each must be read even if unused, or the cursor
    // would be wrong for the next.
    bool listed = kind == CT_BUTTON || kind == CT_RADIO || kind == CT_CHECK || kind == CT_LISTBOX || kind == CT_POPDOWN;
    if (listed && !labels(cur, &texts)) return 0;
    if (kind == CT_LINEPICKER && !widths(cur, &lines)) return 0;
    if (kind == CT_TEXTBUTTON && !clipper(cur, text)) return 0;
    u8 place;
    if (!clipraw(cur, &place)) return 0;
    if (place) return onsheet(kind, cur, texts, lines, text);
    rctg r;
    if (!cliprctg(cur, &r)) return 0;
    coor tl = mkcoor(r.left, r.top), br = mkcoor(r.right, r.bottom);
    if (kind == CT_BUTTON) {
        std::vector<const uchar *> l;
        for (auto &t : texts) l.push_back(t.data());
        // Buttons are passed on in one call with all their labels. The pointers lead into texts,
        // which outlives the call. No labels at all counts as success.
        return l.empty() ? 1 : dgaddbuttons(l.data(), u16(l.size()), tl, br, 0);
    }
    // Each dialog gets a control of its own. If one fails, that control is removed but those
    // already added to earlier dialogs remain.
    for (dlgsel *s = SelectDialogs; s; s = s->next) {
        ctrl *c = construct(kind, text);
        if (!c) return 0;
        if (!fill(c, kind, texts, lines) || !dgaddonectrl(s->dlg, tl, br, c)) {
            CTRemove(nullptr, c);
            return 0;
        }
    }
    return 1;
}

// Gives up the focus in a dialog before a control stops taking it.
void letgo(ctrl *c) {
    // Being the key target counts as well as being active, since either would leave keys going to
    // a control that no longer takes them.
    if (pdialog && (pdialog->ctx.active == c || pdialog->ctx.keytarget == c)) dgdeactivate(pdialog, c, nullptr);
    // A sheet window whose keys went to the control takes them back.
    for (sswin *w = firstss; w; w = w->nextss)
        if (w->ctx.active == c) ctactivate(&w->ctx, c, 0);
}

u16 gettext(u8 **cur, lstr *slot, u8 *pos, u8 *qk) {
    uchar t[LSTR_BUF];
    if (!clipper(cur, t)) return 0;
    return getquickkeys(t, pos, qk, slot);
}

// Codes without a case return 1 and leave *paint alone. Codes whose effect cannot be seen clear
// it, so nothing is redrawn for them.
u16 do_ctrl(u8 code, u8 *cur, ctrl *c, u16 *paint) {
    switch (code) {
    case 18: c->flags |= CTF_RETURN; *paint = 0; return 1;
    case 19: c->flags &= u8(~CTF_RETURN); *paint = 0; return 1;
    case 101:
        if (!gettext(&cur, &c->title, &c->titleqkpos, &c->titleqk)) return 0;
        c->flags |= CTF_TITLE;
        return 1;
    case 102: c->flags &= u8(~CTF_TITLE); if_free(&c->title); return 1;
    case 103:
        if (!gettext(&cur, &c->name, &c->nameqkpos, &c->nameqk)) return 0;
        c->flags |= CTF_NAME;
        return 1;
    // Unlike code 102 for the title, this keeps the text and only stops it being shown.
    case 104: c->flags &= u8(~CTF_NAME); return 1;
    // Changes the name without touching CTF_NAME, so a name that is not shown stays that way.
    case 105: return gettext(&cur, &c->name, &c->nameqkpos, &c->nameqk);
    case 106: letgo(c); c->flags |= CTF_INACTIVE; *paint = 0; return 1;
    case 107: c->flags &= u8(~CTF_INACTIVE); *paint = 0; return 1;
    case 113: {
        // The brush is read into a copy, so a failed read leaves the frame as it was.
        brush b{c->frame.fill, c->frame.fillback};
        if (!clipbrush(&cur, &b)) return 0;
        c->frame.fill = b.color;
        // Takes the new back colour but keeps the top byte, which holds the border kind.
        c->frame.fillback = (b.back & 0x00FFFFFF) | (c->frame.fillback & 0xFF000000);
        return 1;
    }
    case 116: return clipfont(&cur, &c->labelfont);
    case 118: letgo(c); c->flags |= CTF_HIDDEN; return 1;
    case 119: c->flags &= u8(~CTF_HIDDEN); return 1;
    case 122:
        // A control that is already dimmed is not veiled a second time.
        if (c->flags & CTF_DIMMED) {
            *paint = 0;
            return 1;
        }
        letgo(c);
        c->flags |= CTF_DIMMED;
        // Draws the veil directly when the dialog is on screen and the control has a rectangle in
        // it. Otherwise *paint stays set and the caller redraws.
        if (rctg r; pdialog && painton && *paint && findrect(pdialog, c, &r)) {
            // Veiled at once.
            SSetPort(&pdialog->w);
            WNGhostRectangle(r);
            *paint = 0;
        }
        return 1;
    case 123:
        if (!(c->flags & CTF_DIMMED)) {
            *paint = 0;
            return 1;
        }
        // Cleared before CTPaint below, which would otherwise still see a dimmed control.
        c->flags &= u8(~CTF_DIMMED);
        if (rctg r; pdialog && painton && *paint && !(c->flags & CTF_NAME) && drpattern(c->frame.fill) &&
                    drpattern(c->titlebrush.color) && findrect(pdialog, c, &r)) {
            // An opaque control without a name paints over its veil at once.
            SSetPort(&pdialog->w);
            rctg pl[2] = {r, r};
            CTPaint(c, pl);
            *paint = 0;
        }
        return 1;
    default: return 1;
    }
}

u16 do_itemctrl(u8 code, u8 *cur, ctrl *c, u16 *paint, ctpainter painter) {
    ctitem *items;
    s16 index = -1;
    // Returns 0 when the reference cannot be read and 3 when index names an item of this control.
    // Other results mean there is nothing to change, which still counts as success.
    auto ref = [&]() -> u16 { return getitemindex(&cur, c, &items, &index); };
    // Radio, check and list box items are drawn through the painter, so *paint is cleared. A
    // pop-down only has its indexes set here and needs the caller's redraw.
    auto select = [&](s16 i) {
        switch (c->ctkind) {
        case CT_RADIO: radioselect(c, i, painter); *paint = 0; break;
        case CT_CHECK: checkselect(c, i, painter, 1); *paint = 0; break;
        case CT_LISTBOX: listboxselect(c, i, painter, 2); *paint = 0; break;
        case CT_POPDOWN: c->k.popdown.w[1] = c->k.popdown.w[0] = u16(i); break;
        default: break;
        }
    };
    switch (code) {
    case 30: case 36: case 76: case 82: {
        u16 r = ref();
        if (!r) return 0;
        if (r == 3) select(index);
        return 1;
    }
    case 35: {
        u16 r = ref();
        if (!r) return 0;
        if (r == 3 && c->ctkind == CT_CHECK) checkselect(c, index, painter, 0);
        if (r == 3 && c->ctkind == CT_LISTBOX) select(index);
        return 1;
    }
    case 31: case 37: case 74: case 80: case 150:
    case 32: case 38: case 75: case 81: case 151: {
        std::vector<std::vector<uchar>> texts;
        // The whole list is read before any item is removed, so a broken list leaves the old items
        // in place.
        if (!labels(&cur, &texts)) return 0;
        bool replace = code == 31 || code == 37 || code == 74 || code == 80 || code == 150;
        if (replace) remctrlitems(c);
        for (auto &t : texts)
            if (!ctadditem(c, t.data(), 10)) return 0;
        return 1;
    }
    case 120: {
        u16 n;
        if (!getptrs(c, &items, &n)) return 1;
        c->flags |= CTF_SORTED;
        static const uchar empty[1] = {0};
        // A selection sort that swaps whole items, so state and quick key travel with their label.
        // An item without a label compares as an empty text.
        for (u16 i = 0; i + 1 < n; i++) {
            u16 m = i;
            for (u16 j = u16(i + 1); j < n; j++)
                if (strcol(items[j].label ? items[j].label : empty, items[m].label ? items[m].label : empty) < 0) m = j;
            std::swap(items[i], items[m]);
        }
        // Sorting moved the states, so the selected index is looked up again: C, A, B with C set
        // becomes A, B, C and first is 2.
        s16 first = -1;
        for (u16 i = 0; i < n && first < 0; i++)
            if (items[i].state) first = s16(i);
        if (c->ctkind == CT_RADIO && first >= 0) c->k.radio.selected = u16(first);
        if (c->ctkind == CT_POPDOWN) {
            // Without a set item the first is taken (none when empty).
            s16 s = first >= 0 ? first : (n ? 0 : -1);
            c->k.popdown.w[1] = u16(s);
            // With no items w[1] becomes 65535, which stands for none, while w[0] stays at 0.
            c->k.popdown.w[0] = u16(s < 0 ? 0 : s);
        }
        return 1;
    }
    // The items keep their present order, so there is nothing to redraw.
    case 121: c->flags &= u8(~CTF_SORTED); *paint = 0; return 1;
    case 152: {
        u16 r = ref();
        if (!r) return 0;
        uchar text[LSTR_BUF];
        if (!clipper(&cur, text)) return 0;
        // Tested only after the text is read, so a command cut short fails even when it names no
        // item.
        if (r != 3) return 1;
        if (c->ctkind == CT_LISTBOX) {
            // List box labels are stored as they come; the other kinds go through getquickkeys
            // below.
            if (!restralloc(&items[index].label, text)) return 0;
            if (painter) {
                lbcmditem(c, index, painter);
                *paint = 0;
            }
            return 1;
        }
        lstr stored = nullptr;
        u8 pos = 0, ch = 0;
        // The new label is made before the old one is freed, so a failure here keeps the old
        // label.
        if (!getquickkeys(text, &pos, &ch, &stored)) return 0;
        if_free(&items[index].label);
        items[index].label = stored;
        items[index].qkpos = pos;
        items[index].qk = ch;
        return 1;
    }
    case 153: case 154: case 155: {
        // A list of item references, each preceded by a non-zero byte.
        u8 more;
        while (true) {
            if (!clipraw(&cur, &more)) return 0;
            if (!more) break;
            u16 r = ref();
            if (!r) return 0;
            // The reference has been read, so the loop can go on with the next one.
            if (r != 3) continue;
            switch (c->ctkind) {
            case CT_RADIO:
                if (code == 154) radioselect(c, index, painter);
                break;
            // Codes 153, 154 and 155 become the modes clear, check and grey of checkselect.
            case CT_CHECK: checkselect(c, index, painter, code == 153 ? 0 : code == 154 ? 1 : 2); break;
            case CT_LISTBOX:
                if (code != 155) listboxselect(c, index, painter, code == 153 ? 0 : 1);
                break;
            case CT_POPDOWN:
                if (code == 154) c->k.popdown.w[1] = c->k.popdown.w[0] = u16(index);
                break;
            default: break;
            }
        }
        // The other kinds were drawn item by item. A pop-down has to be redrawn, except for 155,
        // which does nothing to it.
        if (c->ctkind != CT_POPDOWN || code == 155) *paint = 0;
        return 1;
    }
    default: return 1;
    }
}

// Unlike do_ctrl, this returns 0 for an unknown code, and also when the control is of the wrong
// kind for the code.
u16 do_kind(u8 code, u8 *cur, ctrl *c, u16 *paint, ctpainter painter) {
    u8 k = c->ctkind;
    double a, b;
    s16 n;
    switch (code) {
    case 17: {
        if (k != CT_BUTTON && k != CT_ICONBUTTON) return 0;
        u8 m;
        if (!clipraw(&cur, &m)) return 0;
        // PaintButton draws nothing while this flag is set.
        if (m) c->flags |= CTF_UNPAINTED;
        else c->flags &= u8(~CTF_UNPAINTED);
        return 1;
    }
    case 40: case 50: {
        if (k != (code == 40 ? CT_SCROLLBAR : CT_SLIDEBAR)) return 0;
        if (!clipdbl(&cur, &a) || !clipdbl(&cur, &b)) return 0;
        // Equal limits are refused too, and so is a NaN, which a test for a >= b would let
        // through. The error is recorded and the control keeps its old limits, but the command
        // counts as done.
        if (!(a < b)) {
            char ta[40], tb[40];
            snprintf(ta, sizeof ta, "%g", a);
            snprintf(tb, sizeof tb, "%g", b);
            texterror(code == 40 ? 517 : 518, ta, tb);
            return 1;
        }
        double *v = code == 40 ? c->k.scrollbar.v : c->k.slidebar.v;
        v[1] = a;
        v[2] = b;
        // The span is v[5] in a scroll bar but v[4] in a slide bar. With a value of 80, new limits
        // 10 and 50 give a span of 40 and pull the value down to 50.
        v[code == 40 ? 5 : 4] = b - a;
        v[0] = std::clamp(v[0], a, b);
        return 1;
    }
    case 41: case 42: case 43:
        if (k != CT_SCROLLBAR) return 0;
        if (!clipdbl(&cur, &a)) return 0;
        // std::clamp needs its lower bound to be no greater than the upper one; the max ensures
        // that even if v[2] lies below v[1].
        if (code == 43) c->k.scrollbar.v[0] = std::clamp(a, c->k.scrollbar.v[1], std::max(c->k.scrollbar.v[1], c->k.scrollbar.v[2]));
        else c->k.scrollbar.v[code == 41 ? 3 : 4] = a;
        return 1;
    case 44: case 45:
        if (k != CT_SCROLLBAR) return 0;
        if (code == 45) c->k.scrollbar.flags |= SB_PROPORTIONAL;
        else c->k.scrollbar.flags &= u8(~SB_PROPORTIONAL);
        return 1;
    case 46: case 47: case 48: {
        // A list box passes the change on to its own scroll bar, and the code fails if it has
        // none.
        ctrl *s = k == CT_SCROLLBAR ? c : k == CT_LISTBOX ? c->k.listbox.scrollbar : nullptr;
        if (!s) return 0;
        // Code 48 turns proportional on and 47 off, while 46 follows ctrelsize, which ctcmd sets
        // on codes 44 and 45.
        bool on = code == 48 || (code == 46 && ctrelsize);
        if (on) s->k.scrollbar.flags |= SB_PROPORTIONAL;
        else s->k.scrollbar.flags &= u8(~SB_PROPORTIONAL);
        return 1;
    }
    case 51:
        if (k != CT_SLIDEBAR) return 0;
        if (!clipdbl(&cur, &a)) return 0;
        c->k.slidebar.v[0] = std::clamp(a, c->k.slidebar.v[1], std::max(c->k.slidebar.v[1], c->k.slidebar.v[2]));
        return 1;
    case 52: case 53: case 54:
        if (k != CT_SLIDEBAR) return 0;
        if (!clipshort(&cur, &n)) return 0;
        if (code == 54) {
            n = std::clamp<s16>(n, -15, 15);
            // Stored as a sign bit and a size, not as two's complement: -3 becomes 0x8003.
            c->k.slidebar.w[2] = n < 0 ? u16(0x8000 | -n) : u16(n);
        } else if (n < 0 || n > 999) {
            texterror(500, int(n));
        } else {
            // Code 52 sets w[0] and code 53 sets w[1].
            c->k.slidebar.w[code - 52] = u16(n);
        }
        return 1;
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 28: case 29:
        if (k != CT_FIELD) return 0;
        // edcmd is given the command from its code byte on, so the cursor steps back by one. The
        // number wheel and list box calls below do the same.
        return edcmd(c, cur - 1);
    case 60: case 61: case 62: case 63:
        if (k != CT_NUMBERWHEEL) return 0;
        return numwhlcmd(cur - 1, c, paint, painter);
    case 70: case 71: case 72: case 73: case 77: case 78: case 79:
        if (k != CT_LISTBOX) return 0;
        return listboxcmd(cur - 1, c, paint, painter);
    case 85: case 91: case 99: {
        u8 want = code == 85 ? CT_SYMBOLPICKER : code == 91 ? CT_PATTERNPICKER : CT_LINEPICKER;
        if (k != want) return 0;
        if (!clipshort(&cur, &n)) return 0;
        s16 limit = code == 85 ? 15 : 38;
        if (n < 0 || n > limit) {
            texterror(code == 85 ? 513 : 514, int(n));
            return 1;
        }
        if (code == 85) c->k.sympick.w = u16(n);
        else if (code == 91) c->k.pattpick.w = u16(n);
        else c->k.linepick.w[1] = u16(n);
        return 1;
    }
    case 86: case 90: case 92: case 93: case 97: case 98: {
        // Both the code and the kind must match; any other pairing gives null and the command
        // fails.
        drcolor *slot = code == 86 && k == CT_SYMBOLPICKER   ? &c->k.sympick.color
                        : code == 90 && k == CT_COLORPICKER  ? &c->k.colorpick.color
                        : code == 92 && k == CT_PATTERNPICKER ? &c->k.pattpick.c[0]
                        : code == 93 && k == CT_PATTERNPICKER ? &c->k.pattpick.c[1]
                        : code == 97 && k == CT_LINEPICKER   ? &c->k.linepick.c[0]
                        : code == 98 && k == CT_LINEPICKER   ? &c->k.linepick.c[1]
                                                             : nullptr;
        if (!slot) return 0;
        if (!cliprgb(&cur, slot)) return 0;
        if (code == 90) {
            static const drcolor *std_[9] = {&redrgb, &greenrgb, &bluergb, &blackrgb, nullptr,
                                             &whitergb, &cyanrgb, &magentargb, &yellowrgb};
            // Index 4 is the null entry of the table and stays when no standard colour matches.
            // Green, for example, gives index 1.
            c->k.colorpick.index = 4;
            for (u16 i = 0; i < 9; i++)
                if (std_[i] && rgbcmp(*slot, *std_[i])) {
                    c->k.colorpick.index = i;
                    break;
                }
        }
        return 1;
    }
    case 95: {
        if (k != CT_TEXTBUTTON) return 0;
        u8 m;
        if (!clipraw(&cur, &m)) return 0;
        // A zero byte means a new text follows. Otherwise the byte sets the direction: 1 is
        // vertical and anything else horizontal.
        if (m == 0) {
            uchar t[LSTR_BUF];
            if (!clipper(&cur, t)) return 0;
            // Copied before the old text is freed, so the button keeps its text if the copy fails.
            lstr copy = stralloc(t);
            if (!copy) return 0;
            if_free(&c->k.textbutton.text);
            c->k.textbutton.text = copy;
        } else {
            c->k.textbutton.w[1] = m == 1;
        }
        return 1;
    }
    case 96: {
        if (k != CT_LINEPICKER) return 0;
        if (!clipshort(&cur, &n)) return 0;
        // Stays at 65535 when no line of the picker has the width asked for.
        c->k.linepick.w[0] = u16(-1);
        for (u16 i = 0; i < c->k.linepick.count; i++)
            if (c->k.linepick.lines[i].twips == u16(n)) {
                c->k.linepick.w[0] = i;
                break;
            }
        return 1;
    }
    default: return 0;
    }
}
}  // namespace

u16 do_cmd(u8 *bytes, ctrl *c, u16 *paint, ctpainter painter) {
    u8 *cur = bytes;
    u8 code;
    if (!clipraw(&cur, &code)) return 0;
    // Item codes are tested first because several lie below 100 and would otherwise go to do_kind.
    // Codes 18 and 19 are also below 100 but belong to do_ctrl.
    if (code >= 150 || (code >= 30 && code <= 39) || (code >= 74 && code <= 76) || (code >= 80 && code <= 82) ||
        code == 120 || code == 121)
        return do_itemctrl(code, cur, c, paint, painter);
    if (code <= 99 && code != 18 && code != 19) return do_kind(code, cur, c, paint, painter);
    return do_ctrl(code, cur, c, paint);
}

// Changes without selected dialogs: the selected control objects of the
// current sheet window, else the field of the current script window.
u16 onselected(u8 *args, u8 code) {
    wind *front = pwin ? pwin : curwin;
    if (front && front->winkind == WKIND_SHEET && psswin && &psswin->w == front) {
        sswin *w = psswin;
        // The objects are gathered before any command runs, so the loop does not depend on the
        // selection list while controls change.
        std::vector<chart *> objs;
        for (mkblk *m = &w->sel; m; m = m->next)
            if (m->kind == MK_OBJECT && m->g.obj && m->g.obj->chkind == CHK_CONTROL && m->g.obj->k.control &&
                !(m->g.obj->flags & CHF_LOCKED))
                objs.push_back(m->g.obj);
        u16 result = 1;
        for (chart *o : objs) {
            ctrl *c = o->k.control;
            SSetPort(&w->w);
            u16 paint = 1;
            // do_cmd reads through a cursor of its own, so each object gets the same bytes from
            // the start. One failure makes the result 0 but the rest are still changed.
            if (!do_cmd(args, c, &paint, chcteveryinstance)) {
                result = 0;
                continue;
            }
            if (code == 103 || code == 105) {
                // The object keeps a copy of the name, cut to 15 characters: a name of 20 is
                // stored with length byte 15 and its first 15 characters.
                u8 len = c->name ? u8(std::min<int>(c->name[0], 15)) : 0;
                o->name[0] = len;
                if (len) memcpy(o->name + 1, c->name + 1, len);
            }
            if (paint) chcteveryinstance(nullptr, c);
        }
        return result;
    }
    if (front && front->winkind == WKIND_SCRIPT) {
        ctrl *f = scwinfield(reinterpret_cast<scwin *>(front));
        if (!f) return 1;
        // No painter and no paint request here: the command changes the field's state, and the
        // whole window is invalidated afterwards.
        u16 paint = 0;
        u16 r = do_cmd(args, f, &paint, nullptr);
        SSetPort(front);
        WNInvalidateRectangle(front->port.portrect);
        return r;
    }
    return 1;
}

u16 ctcmd(u8 *args) {
    u8 *cur = args;
    u8 code;
    if (!clipraw(&cur, &code)) return 0;
    // create continues after the code byte, whereas onselected and do_cmd get args and read the
    // code again.
    if (code <= 14) return create(code, &cur);
    // These two also set the size rule that code 46 follows later. The command then still runs on
    // the selected scroll bars.
    if (code == 44) ctrelsize = 0;
    if (code == 45) ctrelsize = 1;
    if (!SelectDialogs) return onselected(args, code);
    u16 result = 1;
    std::vector<dlgrec *> all;
    // Works from a copy of the list because a dialog may go away while commands run. validdlg is
    // asked before each use of a stored pointer.
    for (dlgsel *s = SelectDialogs; s; s = s->next) all.push_back(s->dlg);
    for (dlgrec *d : all) {
        if (!validdlg(d)) continue;
        std::vector<dlgitem> sel;
        // The items are copied by value, so the loop does not follow next pointers that a command
        // may have changed.
        for (dlgitem *i = d->selected; i; i = i->next) sel.push_back(*i);
        for (dlgitem &i : sel) {
            if (!validdlg(d)) break;
            pdialog = d;
            // A dialog that is not shown gets a null painter and paint 0, so its controls change
            // state without being drawn.
            bool shown = (d->flags & 0x04) && painton;
            if (shown) SSetPort(&d->w);
            u16 paint = shown ? 1 : 0;
            if (!do_cmd(args, i.control, &paint, shown ? d->ctx.painter : nullptr)) result = 0;
            else if (paint && validdlg(d)) WNInvalidateRectangle(i.r);
        }
        // These codes make a control usable again. If the dialog has no active control, the
        // selected ones are offered in turn until one becomes active.
        if (validdlg(d) && (code == 107 || code == 119 || code == 123) && !d->ctx.active)
            for (dlgitem *i = d->selected; i && !d->ctx.active; i = i->next) dgdeactivate(d, nullptr, i->control);
    }
    // Cleared so that later calls from onselected do not act on a dialog from this command.
    pdialog = nullptr;
    return result;
}
