// Text fields: scrolling by lines, pages and pixels, keeping the selection
// in view, and the field's own scroll bar.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "shell/invert.h"
#include "shell/wind.h"

#include <algorithm>

// Scrolls a field by reusing pixels that stay on screen and repainting the rest. edsetline and
// edsethoriz work out the shared rectangles: edrects[1] is copied onto edrects[0], while
// edrects[2] and lowerrect are drawn anew, with NOAREA for an unused one. edscrfuncs then hands
// the drawing steps to the painter, which passes them only the control, so the rectangles must be
// set first. The field's top line and its scroll bar's value follow each other, and
// EDF_SCROLLPRESS decides which one leads.
static const rctg NOAREA{ED_NONE, ED_NONE, ED_NONE, ED_NONE};
static s32 vheight(const rctg &v) { return s32(v.bottom) - v.top + 1; }
static u16 meets(const rctg &a, const rctg &b) {
    rctg x;
    return a.top <= a.bottom && a.left <= a.right && intrctg(&a, &b, &x);
}


// Covers lines from up to but not including to, and clamps both ends to the table.
static s32 heights(edrec *e, s32 from, s32 to) {
    s32 d = 0;
    for (s32 i = std::max<s32>(from, 0); i < to && i < e->nlines; i++) d += e->lines[i].height;
    return d;
}

// Makes line n the top line, or finds n itself for ED_PAGEUP and ED_CURLINE. Other values are
// clamped to the existing lines.
void edsetline(ctrl *c, s32 n, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    if (!e->visible || !e->lines) return;
    rctg v = e->view;
    edrects[0] = edrects[1] = edrects[2] = v;
    lowerrect = v;
    s32 t0 = e->topline;
    if (n == ED_PAGEUP) {
        if (e->nvisible > 1) {
            s32 H = s32(v.bottom) - v.top;
            if (!(e->flags & EDF_SINGLEFONT) && e->nfonts > 1) {
                // With mixed heights the old top line should end up last in the view. For H 100
                // and a top line of 20 the room is 80; lines of 30 leave 50, 20, then -10, so the
                // third is given back and the top moves up two lines.
                s32 room = H - e->lines[t0].height, t = t0;
                while (t > 0 && room > 0) {
                    t--;
                    room -= e->lines[t].height;
                }
                if (room < 0) t++;
                n = t;
            } else {
                s32 lh = e->lines[0].height > 0 ? e->lines[0].height : 1;
                // With H 99 and lines of 20, five fit, so the top moves up four and the old top
                // line stays visible as the fifth.
                n = t0 - (H + 1) / lh + 1;
            }
        } else {
            n = t0 - 1;
        }
    } else if (n == ED_CURLINE) {
        s32 cl = e->curline;
        // A caret line just below the view is reached line by line; one further down becomes the
        // top line at once. A caret line above the view changes nothing here, so edinview passes
        // its number instead.
        if (cl <= e->topline + e->nvisible) {
            while (cl >= e->topline + e->nvisible && e->topline + 1 < e->nlines) {
                s16 before = e->topline;
                edcalcscreen(c, s16(e->topline + 1), 0);
                if (e->topline == before) break;
            }
            n = e->topline;
        } else {
            n = cl;
        }
    }
    if (n > e->nlines - 1) n = e->nlines - 1;
    if (n < 0) n = 0;
    // Compared with the top line at entry, because the loop above may already have advanced
    // e->topline.
    if (n == t0) {
        if (e->topline != t0) edscrfuncs(c, painter);
        return;
    }
    s32 VH = vheight(v);
    if (n < t0) {
        s32 d = heights(e, n, t0);
        // The last line boundary that stays inside after the move.
        s32 B = 0;
        for (s16 k = 0; k <= e->nvisible; k++)
            if (e->visible[k].depth + d <= VH) B = e->visible[k].depth;
        if (d >= VH || B <= 0) {
            edrects[0] = edrects[1] = NOAREA;
            edrects[2] = v;
            lowerrect = NOAREA;
        } else {
            // With a view height of 110, lines of 20 and d 40, B is 60: rows 0 to 59 go to 40 to
            // 99, rows 0 to 39 are drawn anew, and lowerrect takes 100 to 109.
            edrects[1] = rctg{v.top, v.left, s16(v.top + B - 1), v.right};
            edrects[0] = rctg{s16(v.top + d), v.left, s16(v.top + d + B - 1), v.right};
            edrects[2] = rctg{v.top, v.left, s16(v.top + d - 1), v.right};
            if (v.top + d + B <= v.bottom) lowerrect = rctg{s16(v.top + d + B), v.left, v.bottom, v.right};
            else lowerrect = NOAREA;
        }
    } else {
        s32 d = heights(e, t0, n);
        s32 Bw = 0;
        // A last line cut off by the view's bottom is not copied, since its missing part was never
        // drawn. Height 110 with lines of 20 gives Bw 100, and for d 40 rows 40 to 99 move to the
        // top.
        for (s16 k = 0; k <= e->nvisible; k++)
            if (e->visible[k].depth <= VH) Bw = e->visible[k].depth;
        lowerrect = NOAREA;
        if (d >= Bw) {
            edrects[0] = edrects[1] = NOAREA;
            edrects[2] = v;
        } else {
            edrects[1] = rctg{s16(v.top + d), v.left, s16(v.top + Bw - 1), v.right};
            edrects[0] = rctg{v.top, v.left, s16(v.top + Bw - d - 1), v.right};
            edrects[2] = rctg{s16(v.top + Bw - d), v.left, v.bottom, v.right};
        }
    }
    // The rectangles above rely on the depths of the old screen, so the new one is computed only
    // now.
    edcalcscreen(c, s16(n), 0);
    edscrfuncs(c, painter);
}

void edsethoriz(ctrl *c, s32 off, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    rctg v = e->view;
    s32 most = s32(v.left) - v.right + e->wrapwidth;
    if (off > most) off = most;
    // Tested after the upper limit, which is negative when the wrap width is smaller than the
    // view; such a field stays at 0.
    if (off < 0) off = 0;
    s32 d = off - e->horiz;
    if (!d) return;
    e->horiz = s16(off);
    s32 W = s32(v.right) - v.left + 1;
    lowerrect = NOAREA;
    if (std::abs(d) >= W) {
        edrects[0] = edrects[1] = NOAREA;
        edrects[2] = v;
    } else if (d > 0) {
        // For columns 0 to 99 and d 30, columns 30 to 99 move to 0 to 69 and 70 to 99 are drawn.
        edrects[1] = rctg{v.top, s16(v.left + d), v.bottom, v.right};
        edrects[0] = rctg{v.top, v.left, v.bottom, s16(v.right - d)};
        edrects[2] = rctg{v.top, s16(v.right - d + 1), v.bottom, v.right};
    } else {
        edrects[1] = rctg{v.top, v.left, v.bottom, s16(v.right + d)};
        edrects[0] = rctg{v.top, s16(v.left - d), v.bottom, v.right};
        edrects[2] = rctg{v.top, v.left, v.bottom, s16(v.left - d - 1)};
    }
    edscrfuncs(c, painter);
}

// Looks at one edge of the selection and scrolls if it is outside the view. For EDF_NOWRAP fields
// the result is nonzero even when nothing moved.
u16 edinview(ctrl *c, u16 startedge, ctpainter painter) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    if (!e->visible || !e->lines) return 0;
    s32 off = startedge ? e->selstart : e->selend;
    u16 r = 0;
    // The entry after the last shown line; its start is the first offset below the view.
    edscrline &z = e->visible[e->nvisible];
    if (e->nvisible > 0 && off < e->visible[0].start) {
        edsetline(c, edlineof(c, off), painter);
        // With this flag set edfixscroll would keep the bar's old value instead of taking the new
        // top line.
        e->flags &= u16(~EDF_SCROLLPRESS);
        eddoscroll(c, painter);
        r = 1;
    } else if (off >= z.start && z.start < e->length && e->nvisible >= 0) {
        // ED_CURLINE scrolls to e->curline, so it has to match the selection first.
        e->curline = edlineof(c, e->selstart);
        edsetline(c, ED_CURLINE, painter);
        e->flags &= u16(~EDF_SCROLLPRESS);
        eddoscroll(c, painter);
        r = 1;
    }
    if (e->flags & EDF_NOWRAP) {
        s32 x;
        if (e->careth != ED_NONE && off == e->selstart && e->selstart == e->selend) {
            x = e->careth;
        } else {
            s16 k = 0;
            while (k + 1 < e->nvisible && e->visible[k + 1].start <= off) k++;
            x = edgetleft(c, &e->visible[k], off);
        }
        s32 W = s32(e->view.right) - e->view.left;
        if (x - e->horiz < 0) edsethoriz(c, x, painter);
        else if (x - e->horiz > W) edsethoriz(c, x - W, painter);
        r++;
    }
    return r;
}

void edscrfuncs(ctrl *c, ctpainter painter) {
    edrec *e = &c->k.field;
    edpaintselectonly = 0;
    edcalccurrents(c);
    // Done before the painter test, so the caret and selection data are current even when nothing
    // is drawn.
    edcalcselect(c);
    if (!painter) return;
    ederaserect++;
    // Pixels of a transparent face include what lies behind the field, so they cannot be moved
    // along with the text.
    if (e->nvisible > 1 && !edtransparent(c)) {
        if (meets(edrects[0], e->view) && meets(edrects[1], e->view)) {
            // A caret left showing would be copied along with the text.
            if (edwinactive() && (e->flags & EDF_ACTIVE) && curwin) WNHideCaret(curwin);
            painter(edscroll, c);
        }
        painter(edpaintline, c);
        if (lowerrect.left != ED_NONE && lowerrect.top > edrects[2].bottom) {
            // edpaintline takes no rectangle of its own, so the second strip goes through
            // edrects[2] once the first is painted.
            edrects[2] = lowerrect;
            painter(edpaintline, c);
        }
    } else {
        edrects[2] = e->view;
        painter(edtransparent(c) ? edinvalwin : edpaintline, c);
    }
    ederaserect--;
}

void edscroll(ctrl *c) {
    // The rectangles are relative to the field's inner area, hence the offsets below.
    rctg s = edrects[1], d = edrects[0];
    s16 dx = c->inner.left, dy = c->inner.top;
    SSaveClip();
    SIntClipRect(c->inner);
    WNCopyRectangle(mkcoor(s16(s.left + dx), s16(s.top + dy)), mkcoor(s16(s.right + dx), s16(s.bottom + dy)),
                    mkcoor(s16(d.left + dx), s16(d.top + dy)), mkcoor(s16(d.right + dx), s16(d.bottom + dy)));
    SRestoreClip();
}

void eddoscroll(ctrl *c, ctpainter painter) {
    edrec *e = &c->k.field;
    if (!e->scrollbar) return;
    // edfixscroll is called first so that the bar's values are updated even without a painter;
    // EDF_SBDIRTY then stays set for a later paint.
    if (edfixscroll(c) && painter) {
        e->flags &= u16(~EDF_SBDIRTY);
        if (edtransparent(c)) {
            edrects[2] = NOAREA;
            painter(edinvalwin, c);
        } else {
            painter(PaintScrollBar, e->scrollbar);
        }
    }
}

rctg edsbrect(ctrl *c) {
    rctg tot{};
    DQryBorderTotal(&c->frame, &tot);
    s16 hr = edhres();
    s32 top = c->inner.top - tot.top, bottom = c->inner.bottom + tot.bottom, right = c->inner.right + tot.right;
    s32 ih = s32(c->inner.bottom) - c->inner.top;
    // A low field gets a bar half as wide as its inner height, so 20 gives 10; above the limit the
    // width stays fixed.
    s32 w = ih < t2d(hr, 680) ? ih / 2 : t2d(hr, 340);
    return rctg{s16(top), s16(right - w), s16(bottom), s16(right)};
}

u16 edfixscroll(ctrl *c) {
    edrec *e = &c->k.field;
    ctrl *sb = e->scrollbar;
    if (!sb) return 0;
    double *v = sb->k.scrollbar.v;
    // During a press the bar's value leads and must not be overwritten from the top line.
    if (!(e->flags & EDF_SCROLLPRESS)) {
        double mx = e->nlines - 1, val = e->topline < 0 ? 0 : e->topline;
        // A page keeps one line in common: 10 visible lines give 9. Fewer than 3 give 1.
        double page = e->nvisible < 3 ? 1 : e->nvisible - 1;
        if (v[2] != mx || v[5] != mx) e->flags |= EDF_SBDIRTY;
        v[2] = v[5] = mx;
        if (v[0] != val) e->flags |= EDF_SBDIRTY;
        v[0] = val;
        if (v[4] != page) e->flags |= EDF_SBDIRTY;
        v[4] = page;
    }
    ctcpyborder(c, sb);
    sb->frame.fillback = (sb->frame.fillback & 0x00FFFFFF) | (c->frame.fillback & 0xFF000000);
    sb->frame.shadowdx = sb->frame.shadowdy = 0;
    rctg r = edsbrect(c);
    sb->inner = r;
    e->sbwidth = s16(scaleit(4) + 1 + (r.right - r.left));
    return (e->flags & EDF_SBDIRTY) ? 1 : 0;
}

u16 edaddscrollbar(ctrl *c) {
    edrec *e = &c->k.field;
    if (!e->scrollbar) {
        ctrl *sb = CTAddScrollBar();
        if (sb) {
            sb->k.scrollbar.v[3] = 1;
            sb->k.scrollbar.v[1] = 0;
            e->scrollbar = sb;
            edfixscroll(c);
            e->flags |= EDF_CHANGED;
        }
    }
    if (e->scrollbar) e->flags |= EDF_SBSHOWN | EDF_HASSCROLL;
    else e->flags &= u16(~(EDF_SBSHOWN | EDF_HASSCROLL));
    return e->scrollbar != nullptr;
}

// ---- Presses on the field's scroll bar ---------------------------------------------

// The point in the bar's own coordinates, its geometry fixed.
static coor barpoint(ctrl *c, coor p) {
    rctg outer = edsbrect(c);
    CTFixUp(c->k.field.scrollbar, &outer);
    return mkcoor(s16(coor_h(p) - outer.left), s16(coor_v(p) - outer.top));
}

static void follow(ctrl *c, s32 n, u16 paging, ctpainter painter) {
    edrec *e = &c->k.field;
    ctrl *sb = e->scrollbar;
    double *v = sb->k.scrollbar.v;
    if (n == e->topline) return;
    if (paging && n < e->topline) {
        // The bar counts a page in lines, the field by heights. If the bar went from 20 to 11 but
        // the field lands on 14, the thumb is moved by 3 to agree.
        edsetline(c, ED_PAGEUP, painter);
        movethumb(sb, e->topline - v[0], painter);
    } else {
        edsetline(c, n, painter);
    }
}

void edsbdown(ctrl *c, coor p, u16 mods, ctpainter painter) {
    ctrl *sb = c->k.field.scrollbar;
    edfixscroll(c);
    DownScrollBar(sb, barpoint(c, p), mods, painter);
    u8 fl = sb->k.scrollbar.flags;
    if (!(fl & 0x02)) follow(c, s32(sb->k.scrollbar.v[0]), !(fl & 0x30), painter);
}

void edsbmove(ctrl *c, coor p, u16 mods, ctpainter painter) {
    ctrl *sb = c->k.field.scrollbar;
    edfixscroll(c);
    MoveScrollBar(sb, barpoint(c, p), mods, painter);
    u8 fl = sb->k.scrollbar.flags;
    follow(c, s32(sb->k.scrollbar.v[0] + 0.5), !(fl & 0x32), painter);
}

void edsbup(ctrl *c, coor p, u16 mods, ctpainter painter) {
    edrec *e = &c->k.field;
    ctrl *sb = e->scrollbar;
    // Has to precede the clearing of EDF_SCROLLPRESS; otherwise the old top line would replace the
    // position where the thumb was released.
    edfixscroll(c);
    UpScrollBar(sb, barpoint(c, p), mods, painter);
    e->flags &= u16(~EDF_SCROLLPRESS);
    double *v = sb->k.scrollbar.v;
    s32 n = s32(v[0] + 0.5);
    // Snaps the thumb onto a whole line: 3.6 moves by 0.4.
    if (n != v[0]) movethumb(sb, n - v[0], painter);
    v[0] = n;
    edsetline(c, n, painter);
}
