// Control events: the handler tables, press tracking, responses and the
// values formulas read.
#include "controls/controls.h"
#include "controls/ctpriv.h"
#include "controls/edit.h"
#include "engine/errval.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "sheetwin/sheetwin.h"
#include "script/script.h"

#include <cstring>

namespace {
// These wrappers fit the edit functions to the handler types, so a field goes through the same
// tables as the other kinds and CTMDown, CTMMove, CTMUp and keyto need no special case for its
// handler.
void fdown(ctrl *c, coor p, u16 m, ctpainter f) { edmousedown(c, p, m, f); }
void fmove(ctrl *c, coor p, u16 m, ctpainter f) { edmousemove(c, p, m, f); }
void fup(ctrl *c, coor p, u16 m, ctpainter f) { edmouseup(c, p, m, f); }
// The key is cut to its low byte here, so a code above 255 would reach edkey without its upper
// part.
void fkey(ctrl *c, u16 k, u16 m, ctpainter f) { edkey(c, u8(k), m, f); }
// The code is read as signed, so 0xFFFF reaches edmovekey as -1.
void fmovekey(ctrl *c, u16 k, u16 m, ctpainter f) { edmovekey(c, s16(k), m, f); }
}  // namespace

// The handlers of the kinds, by kind.
const ctmousefn DownFuncs[15] = {DownButton,    fdown,   DownRadio,           DownCheck, DownScrollBar,
                                 DownSlideBar,  DownNumberWheel, DownListBox,         DownMoveColorPicker,
                                 DownPopDown,   nullptr, nullptr,             DownMovePatternPicker,
                                 DownMoveLinePicker, DownMoveSymbolPicker};
// A null entry means the kind has no release work of its own; CTMUp still ends the tracking and
// sends its response.
const ctmousefn UpFuncs[15] = {UpButton, fup, nullptr,       nullptr, UpScrollBar, UpSlideBar, UpNumberWheel,
                               UpListBox, UpColorPicker, UpPopDown, nullptr, nullptr, nullptr, nullptr, nullptr};
// The four pickers use one function for both the press and the moves, so dragging repeats at each
// new point what the press did.
const ctmousefn MoveFuncs[15] = {MoveButton,    fmove,   MoveRadio,           MoveCheck, MoveScrollBar,
                                 MoveSlideBar,  MoveNumberWheel, MoveListBox,         DownMoveColorPicker,
                                 MovePopDown,   nullptr, nullptr,             DownMovePatternPicker,
                                 DownMoveLinePicker, DownMoveSymbolPicker};
// The entries not written out are null, and keyto takes null to mean that the kind accepts no
// keys.
const ctkeyfn KeyFuncs[15] = {nullptr, fkey, nullptr, nullptr, nullptr, nullptr, KeyNumberWheel};
const ctkeyfn MoveKeyFuncs[15] = {nullptr, fmovekey, nullptr, nullptr, nullptr, nullptr, MoveKeyNumberWheel};
// The position in the table is the ctkind value, so a kind that is added or moved needs the same
// slot in all of these tables. Radio, check and pop-down controls share remctrlitems.
const ctonefn RemoveFuncs[15] = {nullptr, eddispose, remctrlitems, remctrlitems, nullptr, nullptr, RemoveNumberWheel,
                                  RemoveListBox, nullptr, remctrlitems, nullptr, RemoveTextButton, nullptr,
                                  RemoveLinePicker, nullptr};
const ctonefn PaintFuncs[15] = {PaintButton,      edpaint,          PaintRadio,       PaintCheck,
                                PaintScrollBar,   PaintSlideBar,    PaintNumberWheel, PaintListBox,
                                PaintColorPicker, PaintPopDown,     nullptr,          PaintTextButton,
                                PaintPatternPicker, PaintLinePicker, PaintSymbolPicker};

// A null control counts as disabled, which lets CTMMove, CTMUp and keyto pass ctx->tracked or
// ctx->active without a null test of their own.
static bool disabled(const ctrl *c) { return !c || (c->flags & (CTF_HIDDEN | CTF_INACTIVE | CTF_DIMMED)); }

// Point in window coordinates to the control's own.
static coor local(rctg *placement, coor p) {
    return mkcoor(s16(coor_h(p) - placement[0].left), s16(coor_v(p) - placement[0].top));
}

static bool inrect(const rctg &r, coor p) { return ctin(r, p); }

// A pop-down's area from its list area's top-left corner to the corner
// given, less the frame's bottom and right space.
static bool inpopdown(ctrl *c, coor p, const rctg &to) {
    rctg b{};
    DQryBorderTotal(&c->frame, &b);
    PopFixUp(c);
    const rctg &l = c->k.popdown.listarea;
    return inrect(rctg{l.top, l.left, s16(to.bottom - b.bottom), s16(to.right - b.right)}, p);
}

// The point must be in the control's own coordinates and CTFixUp must have run, since inner and
// the button face are read as they stand. Color pickers and pop-downs bring their own rectangles
// up to date first.
u16 mouseincontrol(ctrl *c, coor p) {
    if (disabled(c)) return 0;
    switch (c->ctkind) {
    case CT_BUTTON: return inrect(c->k.button.face, p);
    case CT_COLORPICKER:
        ColorFixUp(c);
        return inrect(ctrect(c->k.colorpick.gridtl, c->k.colorpick.gridbr), p);
    case CT_POPDOWN:
        PopFixUp(c);
        return inpopdown(c, p, c->k.popdown.box);
    default: return inrect(c->inner, p);
    }
}

// Used while a press is tracked, where the area can be larger than the one that accepts the press.
// Scroll and slide bars allow the pointer to stray by g on each side, and a pop-down is tested
// against its open box instead of its closed one.
u16 mousestillincontrol(ctrl *c, coor p) {
    if (disabled(c)) return 0;
    if (c->ctkind == CT_SCROLLBAR || c->ctkind == CT_SLIDEBAR) {
        s16 g = t2d(scrdpix(), 400);
        rctg r = c->inner;
        r.top = s16(r.top - g);
        r.left = s16(r.left - g);
        r.bottom = s16(r.bottom + g);
        r.right = s16(r.right + g);
        return inrect(r, p);
    }
    if (c->ctkind == CT_POPDOWN && !disabled(c)) {
        PopFixUp(c);
        return inpopdown(c, p, c->k.popdown.open);
    }
    return mouseincontrol(c, p);
}

// Returns 1 only when the active control changes. Switching on does not switch off the control
// that was active before, so the caller must do that first, as CTMDown does. A disabled control
// can't be made active, but it can still be made inactive.
u16 ctactivate(ctctx *ctx, ctrl *c, s16 on) {
    if (!ctx || !c || (c->ctkind != CT_FIELD && c->ctkind != CT_NUMBERWHEEL)) return 0;
    if (on) {
        if (ctx->active == c || disabled(c)) return 0;
        // The context is updated before edactivate or numwhlactivate runs, so code reached from
        // them already sees the new state. activefield stays null for a number wheel.
        ctx->active = c;
        ctx->activefield = c->ctkind == CT_FIELD ? c : nullptr;
    } else {
        if (ctx->active != c) return 0;
        ctx->active = ctx->activefield = nullptr;
    }
    if (c->ctkind == CT_FIELD) edactivate(c, on, ctx->painter);
    else numwhlactivate(c, on, ctx->painter);
    return 1;
}

// Runs the control's script and then its callback. Codes 0 and 1 come from CTMDown, 2 and 3 from
// CTMMove and 4 from CTMUp. The point is in window coordinates, not the control's own.
void do_response(u16 code, ctrl *c, coor p, u16 mods, rctg *r) {
    // A list box answers code 1 only while flag 0x04 is set; CTMUp clears that flag after the up
    // handler has run.
    if (code == 1 && c->ctkind == CT_LISTBOX && !(c->k.listbox.flags & 0x04)) return;
    void (*cb)(ctresp *) = c->callback;  // taken before the script may change it
    if (c->script) {
        // While the script runs, msgcontrol lets findcontrol resolve an id of zero or below to
        // this control. It is null again before the callback is called.
        msgcontrol = c;
        scmessage(c->script, code, r);
        msgcontrol = nullptr;
    }
    if (cb) {
        ctresp resp{};
        resp.event = code;
        resp.control = c;
        if (r) resp.r = *r;
        resp.p = p;
        resp.mods = mods;
        cb(&resp);
    }
}

// A point of the control's own coordinates on a field's own scroll bar
// strip (laid out).
static bool onfieldbar(const ctrl *c, coor lp) {
    return c->ctkind == CT_FIELD && c->k.field.scrollbar && coor_h(lp) > c->inner.right - cth(340);
}

// Lays the control out before testing, since onfieldbar compares with the inner rectangle's right
// edge.
u16 CTOnFieldBar(ctrl *c, rctg *placement, coor p) {
    if (!c || c->ctkind != CT_FIELD || !c->k.field.scrollbar) return 0;
    CTFixUp(c, &placement[0]);
    return onfieldbar(c, local(placement, p));
}

// Starts a press: returns 1 and remembers the control in tracked only if the point hits it.
// CTMMove and CTMUp then work on that control wherever the pointer goes.
u16 CTMDown(ctctx *ctx, ctrl *c, rctg *placement, coor p, u16 mods) {
    ctx->tracked = nullptr;
    if (disabled(c)) return 0;
    CTFixUp(c, &placement[0]);
    coor lp = local(placement, p);
    if (!mouseincontrol(c, lp)) return 0;
    // A press on a field's own scroll bar scrolls without making the field active, so the control
    // that was active stays so.
    if ((c->ctkind == CT_FIELD || c->ctkind == CT_NUMBERWHEEL) && ctx->active != c && !onfieldbar(c, lp)) {
        if (ctx->active) ctactivate(ctx, ctx->active, 0);
        if (ctx->painter) {
            ctpainter keep = ctx->painter;
            // The painter is taken away during activation, so the new control is activated without
            // one; the down handler that follows gets it back. The old control was switched off
            // with the painter in place.
            ctx->painter = nullptr;
            ctactivate(ctx, c, 1);
            ctx->painter = keep;
        }
    }
    ctx->tracked = c;
    if (DownFuncs[c->ctkind]) DownFuncs[c->ctkind](c, lp, mods, ctx->painter);
    // The response comes after the down handler, so the script and callback see the values the
    // press has already changed.
    do_response((mods & 4) ? 1 : 0, c, p, mods, &placement[0]);
    return 1;
}

u16 CTMMove(ctctx *ctx, rctg *placement, coor p, u16 mods) {
    ctrl *c = ctx->tracked;
    if (disabled(c)) return 0;
    CTFixUp(c, &placement[0]);
    coor lp = local(placement, p);
    u16 inside = mousestillincontrol(c, lp);
    if (MoveFuncs[c->ctkind]) MoveFuncs[c->ctkind](c, lp, mods, ctx->painter);
    // Each move inside sends a response, but of the moves outside only the first does. For the
    // sequence in, out, out, in, the responses go out on the first, second and fourth moves.
    // didscript holds this between calls and CTMUp resets it.
    if (inside || !didscript) {
        didscript = !inside;
        do_response((mods & 0x20) ? 3 : 2, c, p, mods, &placement[0]);
    }
    return inside;
}

u16 CTMUp(ctctx *ctx, rctg *placement, coor p, u16 mods) {
    ctrl *c = ctx->tracked;
    // Tracking ends before any early return, so a control that was disabled during the press is
    // not left tracked.
    ctx->tracked = nullptr;
    didscript = 0;
    if (disabled(c)) return 0;
    CTFixUp(c, &placement[0]);
    coor lp = local(placement, p);
    u16 inside = mousestillincontrol(c, lp);
    if (UpFuncs[c->ctkind]) UpFuncs[c->ctkind](c, lp, mods, ctx->painter);
    if (c->ctkind == CT_LISTBOX) c->k.listbox.flags &= u8(~0x04);
    // Releasing outside still runs the up handler but sends no response, so a press can be
    // cancelled by dragging away.
    if (inside) do_response(4, c, p, mods, &placement[0]);
    return inside;
}

static u16 keyto(ctctx *ctx, rctg *placement, const ctkeyfn *table, u16 key, u16 mods) {
    ctrl *c = ctx->active;
    // With no active control, a disabled one or a kind without a handler, the key is refused with
    // 0 and the caller can use it elsewhere.
    if (disabled(c) || !table[c->ctkind]) return 0;
    // Without a placement the last layout is used as it stands.
    if (placement) CTFixUp(c, &placement[0]);
    table[c->ctkind](c, key, mods, ctx->painter);
    return 1;
}

u16 CTKeys(ctctx *ctx, rctg *placement, u16 ch, u16 mods) { return keyto(ctx, placement, KeyFuncs, ch, mods); }
u16 CTMKeys(ctctx *ctx, rctg *placement, u16 code, u16 mods) {
    return keyto(ctx, placement, MoveKeyFuncs, code, mods);
}

// ---- Values -------------------------------------------------------------------

u16 range_err(ctrl *c, s16 index) {
    // Negative indexes ask about the whole control, not an item, so they are never out of range
    // here.
    if (index < 0) return 0;
    u16 limit;
    switch (c->ctkind) {
    case CT_RADIO: limit = c->k.radio.count; break;
    case CT_CHECK: limit = c->k.check.count; break;
    case CT_POPDOWN: limit = c->k.popdown.count; break;
    case CT_PATTERNPICKER: limit = 39; break;
    case CT_LINEPICKER: limit = c->k.linepick.count; break;
    case CT_SYMBOLPICKER: limit = 16; break;
    // Kinds without a limit here pass; the list box compares the index with its count in getvalue
    // and getstring.
    default: return 0;
    }
    // Indexes start at zero: with three radio items 2 is accepted and 3 is refused.
    return u16(index) >= limit;
}

// An index of 0 or more asks about one item, -1 about the control's current choice, and -2 has a
// meaning only for some kinds. Kinds with a single value, such as scroll bars, ignore the index.
double getvalue(ctrl *c, s16 index) {
    if (range_err(c, index)) return 0;
    switch (c->ctkind) {
    case CT_RADIO:
        if (index == -2) return 0;
        // The choice is reported counting from one, so with the third item selected index -1 gives
        // 3, while index 2 gives 1 and index 0 gives 0.
        if (index == -1) return c->k.radio.selected + 1;
        return index == c->k.radio.selected;
    case CT_CHECK: return index >= 0 && c->k.check.items ? c->k.check.items[index].state & 3 : 0;
    case CT_SCROLLBAR: return c->k.scrollbar.v[0];
    case CT_SLIDEBAR: return c->k.slidebar.v[0];
    case CT_NUMBERWHEEL: return c->k.numwheel.v[0];
    // Adding 1 undoes the subtraction in CTValue, so the edit code gets the item number as the
    // formula gave it.
    case CT_FIELD: return edgetvarnumber(c, u16(index + 1));
    case CT_LISTBOX: {
        const auto &l = c->k.listbox;
        if (index == -2) return l.w[0] + 1;
        if (index == -1) {
            // Several items may be selected; the first one is reported, counting from one, and 0
            // means none is.
            for (u16 i = 0; i < l.count; i++)
                if (l.items[i].state) return i + 1;
            return 0;
        }
        return index < s16(l.count) ? l.items[index].state : 0;
    }
    case CT_COLORPICKER: {
        drcolor k = c->k.colorpick.color;
        // The top byte is left out. For 0xFF010203 the sum is 3 + 256 * 2 + 65536 * 1 = 66051.
        return (k & 0xFF) + 256.0 * ((k >> 8) & 0xFF) + 65536.0 * ((k >> 16) & 0xFF);
    }
    case CT_POPDOWN: {
        s16 sel = s16(c->k.popdown.w[1]);
        if (index == -2) return 0;
        // A selection of -1, meaning none, becomes 0 here.
        if (index == -1) return sel + 1;
        return index == sel;
    }
    case CT_PATTERNPICKER:
        if (index == -2) return 0;
        if (index == -1) return c->k.pattpick.w;
        return index == c->k.pattpick.w;
    case CT_LINEPICKER: {
        u16 sel = c->k.linepick.w[0];
        // The result is the chosen line's width, not its position, and -1 when the choice lies
        // past the end of the list.
        return sel < c->k.linepick.count ? c->k.linepick.lines[sel].twips : -1;
    }
    case CT_SYMBOLPICKER:
        if (index == -2) return 0;
        if (index == -1) return c->k.sympick.w;
        return index == c->k.sympick.w;
    default: return 0;
    }
}

static void put(lstr out, clstr s) {
    // The first byte is the length, so length plus one bytes are copied and out needs room for up
    // to 256.
    if (s) memcpy(out, s, s[0] + 1u);
    else out[0] = 0;
}

void getstring(ctrl *c, s16 index, lstr out) {
    // Set first, so that each path that finds nothing to copy leaves an empty string.
    out[0] = 0;
    if (range_err(c, index)) return;
    switch (c->ctkind) {
    case CT_BUTTON: put(out, c->name); break;
    case CT_FIELD:
        edgetvartext(c, out, s16(index + 1));
        break;
    case CT_NUMBERWHEEL: {
        double v = c->k.numwheel.v[0];
        nformat(&v, out, u16(c->k.numwheel.numfmt | 0x10), nullptr);
        break;
    }
    case CT_RADIO: {
        const auto &r = c->k.radio;
        // A selection outside the list falls back to the first item's label; the test of count
        // keeps an empty list from being read.
        if (index == -1 && r.count) put(out, r.items[r.selected < r.count ? r.selected : 0].label);
        if (index >= 0 && index == r.selected) put(out, r.items[index].label);
        break;
    }
    case CT_CHECK:
        // Unlike getvalue, this needs the control to be enabled as well as the item to be set, and
        // index -1 gives no text.
        if (index >= 0 && c->k.check.items[index].state && !(c->flags & (CTF_HIDDEN | CTF_INACTIVE | CTF_DIMMED)))
            put(out, c->k.check.items[index].label);
        break;
    case CT_LISTBOX: {
        const auto &l = c->k.listbox;
        if (index == -2 && l.w[0] < l.count) put(out, l.items[l.w[0]].label);
        if (index == -1)
            for (u16 i = 0; i < l.count; i++)
                if (l.items[i].state) {
                    put(out, l.items[i].label);
                    break;
                }
        if (index >= 0 && index < s16(l.count) && l.items[index].state) put(out, l.items[index].label);
        break;
    }
    case CT_POPDOWN: {
        s16 sel = s16(c->k.popdown.w[1]);
        if (index == -1 && sel >= 0 && sel < s16(c->k.popdown.count)) put(out, c->k.popdown.items[sel].label);
        if (index >= 0 && index == sel) put(out, c->k.popdown.items[index].label);
        break;
    }
    default: break;
    }
}

// The control a formula names: the one whose script runs, else the first
// selected dialog's control with that number, else a sheet object of the
// window's worksheet with that id.
static ctrl *findcontrol(u16 id, sswin *w) {
    // An id of 0x8000 or more is negative as s16, so it also names the control whose script is
    // running.
    if (s16(id) <= 0 && msgcontrol) return msgcontrol;
    if (SelectDialogs) {
        for (dlgitem *it = SelectDialogs->dlg ? SelectDialogs->dlg->items : nullptr; it; it = it->next)
            if (it->number == id) return it->control;
        // While a dialog is selected the search ends here, so a number it lacks never reaches a
        // sheet object with the same id.
        return nullptr;
    }
    if (!w || !w->ws) return nullptr;
    for (chart *o = w->ws->objs; o; o = o->next)
        if (o->chkind == CHK_CONTROL && o->k.control && o->id == id) return o->k.control;
    return nullptr;
}

void CTValue(u16 id, u16 item, valrec *out, u16 wantnumber, sswin *w) {
    ctrl *c = findcontrol(id, w);
    // Item numbers count from one and indexes from zero: item 1 becomes 0, item 0 becomes -1 and
    // item 0xFFFF becomes -2.
    s16 index = s16(item - 1);
    if (!c) {
        set_perr(out, EV_NOCONTROL);
        return;
    }
    if (!wantnumber) {
        uchar s[LSTR_BUF];
        getstring(c, index, s);
        pushstr(out, s);
    } else {
        pushdouble(out, getvalue(c, index));
    }
}
