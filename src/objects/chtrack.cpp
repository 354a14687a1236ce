// The mouse on objects: what a press means, the gesture's moves and its
// release, the cursor, and movement keys for the active control.
#include <algorithm>

#include "controls/controls.h"
#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "objects/objects.h"
#include "objects/objpriv.h"
#include "shell/resources.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

namespace {

// Values of s.MoveAct, the gesture in progress. A press handler sets the state, grmmove and grmup
// dispatch on it. ST_ARMED claims moves and releases but tracks nothing; ST_NONE makes grmmove and
// grmup return 0. ST_POLY is the one gesture that outlives a button release.
enum {
    ST_NONE = 0, ST_ARMED = 1, ST_KNOB = 2, ST_DRAG = 3, ST_BOX = 4, ST_ARC = 5, ST_LINE = 6, ST_POLY = 7,
    ST_OVAL = 8, ST_CONTROL = 9, ST_TOOLS = 10, ST_PLYKNOB = 11, ST_LINEKNOB = 12,
};
// Bits of s.chflags. F_SNAP and F_KEEP do double duty: in the creating gestures F_SNAP is passed
// on as the snap argument, while in selecting either bit keeps the existing selection.
enum { F_SNAP = 1, F_KEEP = 2, F_DOUBLE = 4, F_CLICK = 0x10, F_BUTTON = 0x40 };
enum { CUR_ARROW = 0, CUR_TOOL = 1, CUR_OBJECT = 2, CUR_BEAM = 6, CUR_HAND = 7 };

objstate &s = gst;

// Compares pointers without reading through w, so it can be asked about a window that may already
// be gone.
bool sheetwinok(sswin *w) {
    for (sswin *v = firstss; v; v = v->nextss)
        if (v == w) return true;
    return false;
}

s16 sheettop(sswin *w) { return w->rows.first; }

// grmmove, grmup and chdragup take their window from curw, so the entry points call this before
// them.
void setwindow(sswin *w) {
    curw = w;
    SSetPort(&w->w);
}

// Tools 0 and 1 select and operate objects; from 2 up the tool number is the CHK_ kind to create.
bool creating(s16 tool) { return tool > 1; }

// The main pane grown by one pixel at the top and left, computed in s32 so that an edge at -32768
// saturates instead of wrapping.
rctg mainlimits() {
    rctg r = curw->panes[0].r;
    r.top = sat16(s32(r.top) - 1);
    r.left = sat16(s32(r.left) - 1);
    return r;
}

// With mode 0 the untyped result of grischart is a layout entry; with mode 1, as in controlunder,
// it is the object itself.
grlay *under(coor p) { return static_cast<grlay *>(grischart(p, 0)); }

// The control object under p (control mode), or null.
chart *controlunder(coor p) {
    void *r = grischart(p, 1);
    chart *o = static_cast<chart *>(r);
    return o && o->chkind == CHK_CONTROL && o->k.control ? o : nullptr;
}

bool onlyselected(sswin *w, chart *o) {
    return w->sel.kind == MK_OBJECT && w->sel.g.obj == o && !w->sel.next;
}

// Drops the selection, objects and cells, before an object is selected;
// 0 when the edit bar keeps the keyboard (and the cells).
u16 dropsel(sswin *w) {
    grknobs(0, 1);
    // mbgoway returns the entry to look at next, which can be the embedded first entry refilled,
    // so the loop must not step past it on its own.
    for (mkblk *m = &w->sel; m;) m = mk_is_object(m) ? mbgoway(w, m) : m->next;
    grlinkmkblks();
    return ssmovecursor(w, 0xC000, 0, 0, 0, 0);
}

// RigLim bounds the pointer, not the box. chdragup repeats this clamp, so the drop lands where the
// outline was last shown.
void dragmove(coor p) {
    s16 x = std::clamp(coor_h(p), s.RigLim.left, s.RigLim.right), y = std::clamp(coor_v(p), s.RigLim.top, s.RigLim.bottom);
    MoveRig(mkcoor(x, y));
}

}  // namespace

// ---- Tools --------------------------------------------------------------------------------

void choldtool(sswin *w) {
    // After the swap VIEW_PREVTOOL holds the tool just left, so the two icons are repainted from
    // the new values. A second call restores the first tool.
    std::swap(w->view[VIEW_TOOL], w->view[VIEW_PREVTOOL]);
    sspainticon(w, w->view[VIEW_PREVTOOL], 1);
    sspainticon(w, w->view[VIEW_TOOL], 0);
}

// Also called by chmmove while the button is held, so sliding over the icons keeps changing the
// tool.
u16 chtoolarea(sswin *w, coor p) {
    if (!ptinrctg(p, &w->toolrect)) return 0;
    s16 tool;
    {
        toolzoom z(w);
        // Each icon takes toolheight + 1 pixels: with a toolheight of 20, a point 45 pixels below
        // the top gives 45 / 21 = tool 2.
        tool = s16((s32(coor_v(p)) - w->toolrect.top) / (toolheight + 1));
    }
    // Pixels left over below the tenth icon count as tool 9.
    tool = std::clamp<s16>(tool, 0, 9);
    s.MoveAct = ST_TOOLS;
    if (tool != w->view[VIEW_TOOL]) {
        s16 old = w->view[VIEW_TOOL];
        w->view[VIEW_TOOL] = tool;
        sspainticon(w, old, 1);
        sspainticon(w, tool, 0);
    }
    return 1;
}

// Callers pass either a tool number or a MoveAct value; 0 gives the tool cursor in both readings.
s16 whichcursor(s16 t) {
    if (t == 0) return CUR_TOOL;
    if (s.MoveAct == ST_NONE && t == 10) return CUR_HAND;
    return CUR_OBJECT;
}

// ---- Presses --------------------------------------------------------------------------------

u16 chweezcreating(sswin *w, coor p) {
    s16 tool = w->view[VIEW_TOOL];
    if (tool == 0 || tool == 1) return 0;
    s16 snap = s.chflags & F_SNAP;
    switch (tool) {
    case CHK_LINE: RubrLnSt(p, snap); s.MoveAct = ST_LINE; break;
    case CHK_ARC: RubrArcSt(p, snap); s.MoveAct = ST_ARC; break;
    case CHK_OVAL: RubrOvalSt(p, snap); s.MoveAct = ST_OVAL; break;
    case CHK_POLYGON:
        // ST_ARMED is set first so that the press stays claimed even when RubrPlySt does not start
        // a polygon.
        if (s.MoveAct == ST_NONE || s.MoveAct == ST_ARMED) {
            s.MoveAct = ST_ARMED;
            if (RubrPlySt(p, snap)) s.MoveAct = ST_POLY;
        }
        break;
    default: RubrBoxSt(p, snap); s.MoveAct = ST_BOX; break;
    }
    return 1;
}

// Operates a control with tool 0. Once a control is hit the press is claimed, even if dropsel
// refuses or CTMDown starts no tracking.
u16 chweezbrowsing(sswin *w, coor p) {
    if (w->view[VIEW_TOOL] != 0) return 0;
    chart *o = controlunder(p);
    if (!o) return 0;
    ctrl *c = o->k.control;
    // Copied after controlunder, whose hit test fills chctrlrect; a later hit test may overwrite
    // the global.
    rctg place[2] = {chctrlrect[0], chctrlrect[1]};
    // A press with the beam cursor first makes the control's object the sole selection, unless it
    // already is and the control is active.
    if (curcursor == CUR_BEAM && (w->ctx.active != c || !onlyselected(w, o))) {
        if (!dropsel(w)) return 1;
        grselo(o);
        grknobs(1, 0);
    }
    if (CTMDown(&w->ctx, c, place, p, s.chflags)) s.MoveAct = ST_CONTROL;
    return 1;
}

// With testonly set it just reports a knob under p and changes no state; chmmove uses that to
// choose the hover cursor.
u16 chweezknobbing(sswin *w, coor p, s16 testonly) {
    if (w->view[VIEW_TOOL] > 1) return 0;
    mkblk *m = grinknob(p);
    if (!m) return 0;
    if (testonly) return 1;
    switch (m->g.obj->chkind) {
    case CHK_POLYGON:
        // A double click on a polygon knob deletes the point. ST_ARMED then lets the release pass
        // without starting a drag.
        if (s.chflags & F_DOUBLE) {
            chdelpolyknob(m->g.lay);
            s.MoveAct = ST_ARMED;
        } else {
            s.MoveAct = chstartplyknobbing(m->g.lay);
        }
        break;
    case CHK_LINE: s.MoveAct = chstartlineknobbing(p, m); break;
    default: s.MoveAct = grstartknobbing(p, m); break;
    }
    return 1;
}

u16 chweezgrafing(sswin *w, coor p) {
    if (w->view[VIEW_TOOL] > 1) return 0;
    grlay *l = under(p);
    if (!l || l->obj->chkind != CHK_CHART || (l->obj->flags & CHF_LOCKED)) return 0;
    // Reduces the flags to the two modifier bits, for example 0x43 to 3, before gringraf runs.
    press_mods = u16(((s.chflags & F_SNAP) ? 1 : 0) | ((s.chflags & F_KEEP) ? 2 : 0));
    // When no chart part is hit, the press goes on to chweezdragging, which can move the whole
    // object.
    if (!gringraf(l, p)) return 0;
    s.MoveAct = ST_ARMED;
    return 1;
}

u16 chweezdragging(sswin *w, coor p) {
    if (w->view[VIEW_TOOL] > 1) return 0;
    grlay *l = under(p);
    // With tool 0 a press on a control is not a drag; with tool 1 controls are dragged like other
    // objects.
    if (!l || (w->view[VIEW_TOOL] == 0 && l->obj->chkind == CHK_CONTROL)) return 0;
    if (w->ctx.active && w->ctx.active != &w->editfield) ctactivate(&w->ctx, w->ctx.active, 0);
    bool selected = false;
    // An object that is already selected leaves the selection alone, so a press on one of several
    // drags them together.
    for (mkblk *m = &w->sel; m; m = m->next) selected |= m->kind == MK_OBJECT && m->g.obj == l->obj;
    if (!selected) {
        if (!(s.chflags & (F_SNAP | F_KEEP))) dropsel(w);
        // From here l is the entry grsel1 returned. A null result still claims the press, but
        // nothing is dragged.
        l = grsel1(p);
        if (!l) {
            s.MoveAct = ST_ARMED;
            return 1;
        }
    }
    if ((s.chflags & F_DOUBLE) && l->obj->chkind == CHK_POLYGON && !(l->obj->flags & CHF_LOCKED)) {
        chaddplypt(p, l);
        s.MoveAct = ST_ARMED;
        return 1;
    }
    rctg box;
    // Without an extent for the selection there is nothing to move, so the press is claimed and no
    // outline starts.
    if (!grextent(&w->sel, &box, 0)) {
        s.MoveAct = ST_ARMED;
        return 1;
    }
    rctg sheet;
    sslimrctg(&sheet);
    s32 x = coor_h(p), y = coor_v(p);
    // Turns the sheet's edges into limits for the pointer by adding its offset within the box.
    // With a sheet from 0 to 500, a box from 100 to 160 and the pointer at 120, x may run from 20
    // to 460, which puts the box against either edge.
    rctg lim{sat16(s32(sheet.top) + (y - box.top)), sat16(s32(sheet.left) + (x - box.left)),
             sat16(std::min<s32>(32767, s32(sheet.bottom) - (box.bottom - y))),
             sat16(std::min<s32>(32767, s32(sheet.right) - (box.right - x)))};
    rctg pane = mainlimits();
    // With no overlap the limits shrink to the press point. That pins the drag and keeps low <=
    // high, which std::clamp requires.
    if (!intrctg(&lim, &pane, &s.RigLim)) s.RigLim = rctg{coor_v(p), coor_h(p), coor_v(p), coor_h(p)};
    RigidRect(mkcoor(box.left, box.top), mkcoor(box.right, box.bottom), p);
    s.MoveAct = ST_DRAG;
    return 1;
}

u16 chweezboxing(sswin *w, coor p) {
    if (w->view[VIEW_TOOL] != 1) return 0;
    // Kept until the release, where grmup passes it to grselbx as the fixed corner.
    s.rubanchor = p;
    s.rubit = rctg{coor_v(p), coor_h(p), coor_v(p), coor_h(p)};
    RubberRect(&s.rubit);
    s.MoveAct = ST_BOX;
    return 1;
}

u16 chmdown(sswin *w, coor p, u16 mods) {
    s.chflags = mods;
    if (!w) return 0;
    // While a polygon is being drawn, further presses are claimed without effect; a double click
    // instead runs the release code to finish it and resets the state.
    if (s.MoveAct == ST_POLY) {
        if (s.chflags & F_DOUBLE) {
            s.chflags &= u16(~F_BUTTON);
            setwindow(w);
            grmup(p);
            s.MoveAct = ST_NONE;
            return 0;
        }
        return 1;  // points come from releases
    }
    setwindow(w);
    // Presses above the first row are left to the caller.
    if (coor_v(p) < sheettop(w)) {
        s.MoveAct = ST_NONE;
        return 0;
    }
    if (s.chflags & F_KEEP) {
        mkblk *last = &w->sel;
        while (last->next) last = last->next;
        // A press with F_KEEP swaps in the previous tool, except when tool 0 has cells as its last
        // selection entry, the cursor is the arrow, or the beam is over an active field.
        if ((w->view[VIEW_TOOL] != 0 || last->kind != MK_CELLS) && curcursor != 0 &&
            (curcursor != CUR_BEAM || !w->ctx.activefield)) {
            choldtool(w);
            if (w->view[VIEW_TOOL] != 0) WNSetCursor(CUR_OBJECT);
        }
    }
    // The first handler to return 1 takes the press, so the order is the priority: a creating tool
    // draws even over an object, and knobs win over the object beneath them. With tool 0 on bare
    // cells each one declines and the caller gets 0.
    if (chtoolarea(w, p) || chweezcreating(w, p) || chweezbrowsing(w, p) || chweezknobbing(w, p, 0) ||
        chweezgrafing(w, p) || chweezdragging(w, p) || chweezboxing(w, p))
        return 1;
    s.MoveAct = ST_NONE;
    return 0;
}

// ---- Moves --------------------------------------------------------------------------------

u16 grmmove(coor p) {
    s16 snap = s.chflags & F_SNAP;
    switch (s.MoveAct) {
    case ST_PLYKNOB: rubrSpline(p); return 1;
    case ST_DRAG: dragmove(p); return 1;
    case ST_KNOB: grmoveknob(p, snap); return 1;
    // The last argument is 0 for the selection box of tool 1 and 1 when a shape is being created.
    case ST_BOX: RubrBoxMv(p, snap, curw->view[VIEW_TOOL] != 1); return 1;
    case ST_ARC: RubrArcMv(p, snap); return 1;
    case ST_LINE:
    case ST_POLY: RubrLnMv(p, snap); return 1;
    case ST_LINEKNOB: {
        // grlimknob adjusts p in place, and the line then follows with snapping off.
        grlimknob(&p);
        RubrLnMv(p, 0);
        return 1;
    }
    case ST_OVAL: RubrOvalMv(p, snap); return 1;
    case ST_NONE: return 0;
    default: return 1;
    }
}

u16 chmmove(sswin *w, coor p, u16 mods) {
    s.chflags = mods;
    s.prev_mx = s.last_mx;
    s.prev_my = s.last_my;
    s.last_mx = coor_h(p);
    s.last_my = coor_v(p);
    s16 cursor = s16(curcursor);
    bool button = mods & F_BUTTON;
    if (!w) return 0;
    // With the button up, a state other than ST_POLY is stale, for instance after a release that
    // never arrived, and is reset from the tool.
    if (!button && s.MoveAct != ST_POLY) s.MoveAct = coor_v(p) >= sheettop(w) && w->view[VIEW_TOOL] != 0 ? ST_ARMED : ST_NONE;
    setwindow(w);
    if (w != psswin) return 0;
    u16 handled = 1;
    if (!ptinrctg(p, &w->area.r)) {
        switch (s.MoveAct) {
        case ST_NONE: handled = 0; break;
        case ST_POLY:
            // Leaving the area with the button up abandons the polygon; with it held, tracking
            // continues as for the other shapes.
            if (!button) {
                chbadpolyzap();
                s.MoveAct = ST_ARMED;
                cursor = CUR_ARROW;
                break;
            }
            [[fallthrough]];
        case ST_KNOB: case ST_DRAG: case ST_BOX: case ST_ARC: case ST_LINE: case ST_OVAL: case ST_PLYKNOB:
        case ST_LINEKNOB:
            cursor = whichcursor(w->view[VIEW_TOOL]);
            grmmove(p);
            break;
        case ST_CONTROL: {
            rctg place[2] = {chctrlrect[0], chctrlrect[1]};
            cursor = s16(CTCursor(w->ctx.tracked, p, place));
            CTMMove(&w->ctx, place, p, s.chflags);
            break;
        }
        case ST_TOOLS:
            if (button) chtoolarea(w, p);
            cursor = CUR_ARROW;
            break;
        default: cursor = CUR_ARROW; break;
        }
    } else {
        cursor = whichcursor(s.MoveAct);
        switch (s.MoveAct) {
        case ST_NONE:
            // A held button with no gesture means the press was not claimed here, so its moves are
            // not either.
            if (button) {
                handled = 0;
            } else if (chart *o = controlunder(p)) {
                rctg place[2] = {chctrlrect[0], chctrlrect[1]};
                cursor = s16(CTCursor(o->k.control, p, place));
            } else if (chweezknobbing(w, p, 1) || under(p)) {
                cursor = CUR_OBJECT;
            } else {
                handled = 0;
            }
            break;
        case ST_ARMED: cursor = whichcursor(w->view[VIEW_TOOL]); break;
        case ST_CONTROL: {
            rctg place[2] = {chctrlrect[0], chctrlrect[1]};
            CTMMove(&w->ctx, place, p, s.chflags);
            break;
        }
        case ST_TOOLS: cursor = CUR_ARROW; break;
        default:
            cursor = whichcursor(w->view[VIEW_TOOL]);
            grmmove(p);
            break;
        }
    }
    // The cursor stays fixed during a drag. The value stored while hovering is what chmdown and
    // chweezbrowsing test at the next press.
    if (!button && handled) curcursor = u16(cursor);
    return handled;
}

// ---- Releases ------------------------------------------------------------------------------

void chdragup(coor p) {
    RectOffen();
    if (s.chflags & F_CLICK) return;
    s16 x = std::clamp(coor_h(p), s.RigLim.left, s.RigLim.right), y = std::clamp(coor_v(p), s.RigLim.top, s.RigLim.bottom);
    // Taken in s32 because the difference of two s16 values can overflow: 30000 - (-10000) is
    // 40000.
    s32 dx = s32(x) - coor_h(s.RigStart), dy = s32(y) - coor_v(s.RigStart);
    if (!dx && !dy) return;
    rctg box;
    if (!grextent(&curw->sel, &box, 0)) return;
    blk b;
    u8 fr[4];
    // The shifted pixel box becomes cells plus fractions, the form chrelocate takes; its mode 1
    // means move.
    sspix2blk(mkcoor(sat16(box.left + dx), sat16(box.top + dy)), mkcoor(sat16(box.right + dx), sat16(box.bottom + dy)), &b,
              fr);
    chrelocate(b, fr, 1);
}

u16 grmup(coor p) {
    sswin *w = curw;
    s16 snap = s.chflags & F_SNAP;
    switch (s.MoveAct) {
    case ST_NONE: return 0;
    case ST_ARMED: break;
    case ST_KNOB: chknobup(p); break;
    case ST_DRAG: chdragup(p); break;
    case ST_BOX:
        RectOffen();
        // ST_BOX serves two uses. With tool 1 a click selects the object at p and a drag selects
        // by the box; with a creating tool a drag makes the shape and a click makes nothing.
        if (w->view[VIEW_TOOL] <= 1) {
            if (s.chflags & F_CLICK) {
                if (w->view[VIEW_TOOL] == 1) {
                    if (!(s.chflags & (F_SNAP | F_KEEP))) dropsel(w);
                    grsel1(p);
                }
            } else {
                if (!(s.chflags & (F_SNAP | F_KEEP))) dropsel(w);
                grselbx(s.rubanchor, p);
            }
        } else if (!(s.chflags & F_CLICK)) {
            rubitcmd();
        }
        break;
    case ST_ARC: RubrArcUp(p, snap); break;
    case ST_LINE: RubrLnUp(p, snap); break;
    case ST_OVAL: RubrOvalUp(p, snap); break;
    case ST_POLY:
        // Returns with MoveAct still ST_POLY, so the tool is not reset between points.
        if (!RubrPlyPt(p)) return 1;  // the polygon goes on
        break;
    case ST_CONTROL: {
        rctg place[2] = {chctrlrect[0], chctrlrect[1]};
        CTMUp(&w->ctx, place, p, s.chflags);
        break;
    }
    case ST_TOOLS:
        // Returns before the creating check below, which would put a creating tool just picked
        // back to 0.
        s.MoveAct = w->view[VIEW_TOOL] != 0 ? ST_ARMED : ST_NONE;
        return 1;
    case ST_PLYKNOB: RubrPnobUp(p); break;
    case ST_LINEKNOB: chknoblineup(p); break;
    default: break;
    }
    // the gesture ended
    if (!sheetwinok(w) || w != psswin) {
        // Here w may no longer be a live window, so its view is not read and the state falls back
        // to ST_ARMED.
        s.MoveAct = ST_ARMED;
        return 1;
    }
    // A creating tool lasts for one gesture: after tool 7 the current tool is 0 and VIEW_PREVTOOL
    // is 7, ready for choldtool to bring back.
    if (creating(w->view[VIEW_TOOL])) {
        w->view[VIEW_PREVTOOL] = w->view[VIEW_TOOL];
        w->view[VIEW_TOOL] = 0;
        sspainticon(w, w->view[VIEW_PREVTOOL], 1);
        sspainticon(w, 0, 0);
    }
    s.MoveAct = w->view[VIEW_TOOL] != 0 ? ST_ARMED : ST_NONE;
    return 1;
}

u16 chmup(sswin *w, coor p, u16 mods) {
    s.chflags = mods;
    if (!w) return 0;
    setwindow(w);
    return grmup(p);
}

// ---- Keys ------------------------------------------------------------------------------------

u16 chmovekey(sswin *w, s16 key, u16 mods) {
    if (!w) return 0;
    ctrl *c = w->ctx.active;
    // The edit field is not an object on the sheet, so its keys are declined.
    if (!c || c == &w->editfield) return 0;
    setwindow(w);
    rctg *r = grfindctrl(c);
    if (!r) {
        // When the control has no rectangles yet, grfindobject is run and the lookup tried once
        // more; a second failure declines the key.
        grfindobject(c);
        r = grfindctrl(c);
    }
    if (!r) return 0;
    // r points at two consecutive rectangles, copied so that CTMKeys works on its own pair.
    rctg place[2] = {r[0], r[1]};
    return CTMKeys(&w->ctx, place, u16(key), mods);
}
