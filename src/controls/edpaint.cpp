// Text fields: painting the visible lines, the selection and the caret.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "lib/ustr.h"
#include "shell/invert.h"
#include "shell/resources.h"
#include "shell/window.h"
#include "shell/wind.h"
#include "sheetwin/sheetwin.h"

#include <algorithm>
#include <cstring>

// Lays out a text field for its current size and draws its text, selection and caret. edpaint
// brings the view, the layout and the selection marks up to date, then calls edpaintline, which
// draws the part of the view that lies in edrects[2]. A painter callback receives just a function
// and the control, so callers pass the area and the erase and selection modes through globals set
// beforehand. edupdate cuts a range of characters into such areas and paints them one by one.
// Areas are relative to the control's inner rectangle, with inclusive edges, and toport turns them
// into port pixels.
static const rctg NOAREA{ED_NONE, ED_NONE, ED_NONE, ED_NONE};

static s32 viewheight(const rctg &v) { return s32(v.bottom) - v.top + 1; }

void edpaint(ctrl *c) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    edrects[0] = e->view;
    rctg old = e->view;
    s16 hr = edhres(), vr = edvres();
    rctg v = c->inner;
    s16 lw = (e->flags & EDF_NOWRAP) ? s16(32767)
                                     : s16(c->inner.right - c->inner.left + 1 - t2d(hr, s16(e->leftmargin + e->rightmargin)));
    if ((e->flags & EDF_SBSHOWN) && e->scrollbar) {
        edfixscroll(c);
        if (!(e->flags & EDF_NOWRAP)) lw = s16(lw - e->sbwidth);
        v.right = s16(v.right - e->sbwidth);
    }
    // Right and bottom are made relative to the inner rectangle's left and top, so both must be
    // computed before the margins overwrite v.left and v.top below.
    v.right = s16(v.right - t2d(hr, e->rightmargin) - v.left);
    v.bottom = s16(v.bottom - t2d(vr, e->bottommargin) - v.top);
    v.left = t2d(hr, e->leftmargin);
    v.top = t2d(vr, e->topmargin);
    e->view = v;
    if (e->maxlength > 0 && e->length > e->maxlength) {
        // The selection is saved before the surplus text is cut and put back clamped: with a
        // maximum of 10, 8..14 becomes 8..10 and 12..14 becomes a caret at 10. The wrap width of
        // -1 then makes the test below choose a full layout.
        s32 s = e->selstart, en = e->selend, m = e->maxlength;
        edreplace(c, m, e->length, nullptr, 0, nullptr);
        if (s > m) s = en = m;
        if (en > m) en = m;
        e->selstart = s;
        e->selend = en;
        e->wrapwidth = -1;
    }
    ederaserect = edpaintselectonly = 0;
    s16 H = s16(viewheight(v));
    // With the wrap width unchanged the line breaks still hold, so a new view size needs just the
    // visible lines from topline again. Otherwise the whole text is wrapped anew.
    if (lw == e->wrapwidth && !(e->flags & EDF_RELAYOUT)) {
        if (viewheight(old) != H || old.right - old.left != v.right - v.left) {
            edcalcscreen(c, e->topline, old.right - old.left != v.right - v.left);
            edup(c, H);
        }
    } else {
        e->wrapwidth = lw;
        edcalcall(c);
        edcalccurrents(c);
        edup(c, H);
    }
    edcalcselect(c);
    // Set by edupdatecaret for a pass that moves just the caret. An area of ED_NONE makes
    // edpaintline skip the text, and the scroll bar is left alone too.
    if (edfindflags & 0x800) {
        edrects[2] = NOAREA;
    } else {
        if ((e->flags & EDF_SBSHOWN) && e->scrollbar) {
            edfixscroll(c);
            rctg at[2] = {edsbrect(c), edsbrect(c)};
            CTPaint(e->scrollbar, at);
        }
        edrects[2] = e->view;
    }
    edpaintline(c);
}

// Port rectangle of a rectangle relative to the inner rectangle.
static rctg toport(ctrl *c, rctg r) {
    r.top = s16(r.top + c->inner.top);
    r.bottom = s16(r.bottom + c->inner.top);
    r.left = s16(r.left + c->inner.left);
    r.right = s16(r.right + c->inner.left);
    return r;
}

namespace {
// The painter's working state for one call.
struct painting {
    ctrl *c;
    edrec *e;
    u16 highlight;
    u16 erase;
    drcolor hicolor, hiback, seltext;
    s16 curbrush = -1;  // 0 fill, 1 highlight
    s16 ox, oy;         // text origin in port pixels
    rctg area;          // port pixels
    u16 clipped = 0;
    // Gathered word pieces.
    s32 gstart = -1, gcount = 0;
    s16 gx = 0, gy = 0;
    fontrec *gfont = nullptr;
    drcolor gcolor = 0;
    u16 gcolored = 0;

    // Remembers which brush is set so that neighbouring fills do not set it again. This holds as
    // long as brush changes during one paint go through here.
    void brushto(s16 which) {
        if (curbrush == which) return;
        curbrush = which;
        if (which == 1) SSetBrush(hicolor, hiback);
        else SSetBrush(c->frame.fill, c->frame.fillback);
    }
    void fill(s32 l, s32 t, s32 r, s32 b, s16 which) {
        if (r < l || b < t) return;
        brushto(which);
        rctg x{s16(t), s16(l), s16(b), s16(r)};
        DFillRectangle(x);
    }
    // Draws the gathered characters in one call. The selection colour is lent to the shared font
    // record for that call and taken back, or later text in this font would keep it.
    void flush() {
        if (gstart < 0 || !gcount) {
            gstart = -1;
            return;
        }
        drcolor keep = gfont->color;
        if (gcolored) gfont->color = gcolor;
        SSetFont(gfont);
        DDrawTextLen(mkcoor(gx, gy), e->text + gstart, s16(gcount));
        gfont->color = keep;
        gstart = -1;
        gcount = 0;
    }
    // Joins pieces that follow each other in the text and share font and colour; 3 characters at
    // offset 5 are continued by a piece at 8. Only the first piece's x is kept, so anything that
    // leaves a gap on the line must flush first.
    void gather(s32 at, s16 count, s16 x, s16 y, fontrec *f, u16 colored, drcolor col) {
        if (gstart >= 0 && (gfont != f || gcolored != colored || (colored && gcolor != col) || gstart + gcount != at))
            flush();
        if (gstart < 0) {
            gstart = at;
            gcount = 0;
            gx = x;
            gy = y;
            gfont = f;
            gcolored = colored;
            gcolor = col;
        }
        gcount += count;
    }
};
}  // namespace

// Draws visible line k. It reads entry k + 1 for the line's end, so the visible table must hold a
// closing entry after its last line.
static void drawline(painting &P, s16 k) {
    ctrl *c = P.c;
    edrec *e = P.e;
    edscrline &l = e->visible[k];
    s32 next = e->visible[k + 1].start;
    s32 li = e->topline + k;
    s16 h = li < e->nlines ? e->lines[li].height : 0;
    s32 top = P.oy + l.depth, bottom = top + h - 1;
    s32 bl = std::max<s32>(P.ox, P.area.left);
    s32 br = std::min<s32>(c->inner.right - t2d(edhres(), e->rightmargin), P.area.right);
    s32 ft = std::max<s32>(top, P.area.top), fb = std::min<s32>(bottom, P.area.bottom);
    s32 ss = e->selstart, se = e->selend;
    u16 lastline = next >= e->length && li == e->nlines - 1;
    u16 filled = 0;
    if (P.highlight) {
        u16 inside = l.start >= ss && !lastline && next <= se;
        u16 outside = se <= l.start || next <= ss;
        if (inside || outside) {
            if (inside || P.erase) P.fill(bl, ft, br, fb, inside ? 1 : 0);
            filled = 1;
        }
    }
    s32 x = P.ox + l.x - e->horiz;
    s32 pos = l.start;
    s16 base = s16(top + l.baseline);
    // Trailing spaces start here.
    s16 trail = l.nsegs;
    while (trail > 0 && l.segs[trail - 1].kind <= 32) trail--;
    u16 fulljust = !(e->flags & EDF_NOWRAP) && e->paras[0].just == 0;
    for (s16 i = 0; i < l.nsegs; i++) {
        const edseg &g = l.segs[i];
        s32 sx = x, ex = x + g.width - 1;
        if (sx > P.area.right) break;
        // The first character decides for the whole segment, so a segment must not straddle a
        // selection end. edselect lays out the lines of moved ends again before painting.
        u16 sel = pos >= ss && pos < se;
        if (P.highlight && !filled) {
            // The first segment's fill starts at the left bound, which covers the indent, and the
            // last one's runs to the right bound unless the text ends there.
            s32 left = i == 0 ? bl : sx, right = ex;
            u16 lastseg = i == l.nsegs - 1;
            u16 textend = lastseg && pos + g.count >= e->length && g.kind >= 32 &&
                          (e->paras[0].just <= 2 || (e->flags & EDF_NOWRAP));
            if (lastseg && !textend) right = br;
            if (sel) P.fill(std::max(left, bl), ft, std::min(right, br), fb, 1);
            else if (P.erase) P.fill(std::max(left, bl), ft, std::min(right, br), fb, 0);
            if (textend && P.erase) P.fill(std::max<s32>(ex + 1, bl), ft, br, fb, 0);
        }
        if (ex >= P.area.left && g.kind >= 32) {
            fontrec *f = &e->fonts[g.font < e->nfonts ? g.font : 0];
            u16 colored = P.highlight && sel && rgbcmp(f->color, P.seltext) == 0;
            if (g.kind > 32) {
                P.gather(pos, g.count, s16(sx), base, f, colored, drsetpattern(P.seltext, drpattern(f->color)));
            } else {
                P.flush();
                // Blanks leave no ink except through an underline, so they are drawn just for
                // that, and not at the end of a line.
                if ((f->style & (FONT_UNDERLINE | FONT_DOUBLEUNDERLINE)) && i < trail) {
                    drcolor keep = f->color;
                    if (colored) f->color = drsetpattern(P.seltext, drpattern(f->color));
                    SSetFont(f);
                    s16 sw = DQryCharWidth(' ');
                    // A justified gap is wider than its spaces, so single spaces are repeated to
                    // carry the underline across: a gap of 12 pixels with 4-pixel spaces takes
                    // three. The loop stops before a space would pass the segment's end.
                    if (fulljust && sw > 0 && g.width > g.count * sw) {
                        static const u8 spaces[1] = {' '};
                        for (s32 px = sx; px + sw <= ex + 1; px += sw) DDrawTextLen(mkcoor(s16(px), base), spaces, 1);
                    } else {
                        DDrawTextLen(mkcoor(s16(sx), base), e->text + pos, g.count);
                    }
                    f->color = keep;
                }
            }
        } else {
            P.flush();
        }
        x += g.width;
        pos += g.count;
    }
    P.flush();
    // A line without segments never entered the loop above, so its highlight or background is
    // filled here.
    if (P.highlight && !filled && l.nsegs == 0) {
        u16 sel = l.start >= ss && l.start < se;
        if (sel || P.erase) P.fill(bl, ft, br, fb, sel ? 1 : 0);
    }
}

void edpaintline(ctrl *c) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    if (!e->visible) return;
    u16 winact = edwinactive();
    u16 active = winact && (e->flags & EDF_ACTIVE);
    // The caret is hidden before any drawing and set again at the end, after the text beneath it
    // has changed.
    if (active) WNHideCaret(curwin);
    painting P{};
    P.c = c;
    P.e = e;
    P.highlight = active && (e->flags & EDF_LINEWISE) && paintselecton;
    P.erase = ederaserect != 0;
    u8 pb = drpattern(c->frame.fill);
    s16 cr = e->currun < e->nruns ? e->currun : 0;
    drcolor runcol = e->fonts[e->runs[cr].font < e->nfonts ? e->runs[cr].font : 0].color;
    if (pb == 1) {
        P.hicolor = runcol;
        P.seltext = c->frame.fill;
    } else if (pb == 20) {
        P.hicolor = runcol;
        P.seltext = c->frame.fillback;
    } else {
        P.hicolor = selbrush.color;
        P.seltext = selfg;
    }
    P.hicolor = drsetpattern(P.hicolor, 1);
    P.hiback = selbrush.back;
    rctg a;
    // An area marked ED_NONE or lying outside the view draws no text, but control still reaches
    // the caret code below.
    u16 some = edrects[2].left != ED_NONE && intrctg(&e->view, &edrects[2], &a);
    s16 hr = edhres(), vr = edvres();
    P.ox = s16(c->inner.left + t2d(hr, e->leftmargin));
    P.oy = s16(c->inner.top + t2d(vr, e->topmargin));
    if (some && edpaintselectonly && (!winact || !paintselecton)) some = 0;
    if (some) {
        P.area = toport(c, a);
        if (curwin && curwin->port.drawable && !WNIntVisRectangle(&P.area)) some = 0;
    }
    if (some) {
        e->fonts[0].color = drsetpattern(e->fonts[0].color, drpattern(selfg));
        // Clipping is set up just where text can stick out of the area: a single line taller than
        // the view, unwrapped text, or a horizontal scroll.
        u16 clip = (e->nvisible == 1 && e->nlines > 0 && e->lines[e->topline].height > viewheight(e->view)) ||
                   (e->flags & EDF_NOWRAP) || e->horiz;
        if (clip) {
            SSaveClip();
            SIntClipRect(P.area);
            P.clipped = 1;
        }
        // Without a highlight the area is erased once. With one, drawline fills each line's
        // background and highlight itself, and the strip below the last line is filled after the
        // loop.
        if (!P.highlight && P.erase) P.fill(P.area.left, P.area.top, P.area.right, P.area.bottom, 0);
        s32 lastbottom = P.area.top - 1;
        for (s16 k = 0; k < e->nvisible; k++) {
            s32 top = P.oy + e->visible[k].depth;
            s32 li = e->topline + k;
            s32 bottom = top + (li < e->nlines ? e->lines[li].height : 0) - 1;
            if (bottom < P.area.top) continue;
            if (top > P.area.bottom) break;
            drawline(P, k);
            lastbottom = bottom;
        }
        if (P.highlight && P.erase && lastbottom < P.area.bottom)
            P.fill(P.area.left, lastbottom + 1, P.area.right, P.area.bottom, 0);
        if (P.clipped) SRestoreClip();
    }
    if (active && (e->flags & EDF_CARETIN)) {
        s16 r = e->currun;
        // At the start of a run the caret takes the font of the run before it: with runs at 0 and
        // 5, a caret at 5 uses the first.
        if (r > 0 && r < e->nruns && e->selstart == s32(e->runs[r].start)) r--;
        edsetfontof(c, s16(e->runs[r < e->nruns ? r : 0].font));
        s16 x = s16(P.ox - e->horiz + e->careth - (e->careth ? 1 : 0));
        s16 y = s16(P.oy + e->caretv);
        rctg clip = c->inner;
        if (WNSetCaret(curwin, mkcoor(x, y), &clip)) WNShowCaret(curwin);
    }
}

// The flag is up just while painter runs, so painter has to call edpaint before it returns.
void edupdatecaret(ctrl *c, ctpainter painter) {
    if (!painter) return;
    edfindflags |= 0x800;
    painter(edpaint, c);
    edfindflags &= u16(~0x800);
}

// A transparent field cannot erase its own background, so its area is invalidated instead of
// painted.
static void paintarea(ctrl *c, ctpainter painter) {
    if (!painter) return;
    painter(edtransparent(c) ? edinvalwin : edpaintline, c);
}

void eddopaint(ctrl *c, ctpainter painter) {
    eddoscroll(c, painter);
    if (!painter) return;
    edrects[2] = c->k.field.view;
    ederaserect = 1;
    paintarea(c, painter);
    ederaserect = 0;
}

void edinvalwin(ctrl *c) {
    rctg r = edrects[2];
    if (r.left == ED_NONE && r.right == ED_NONE) r = c->inner;
    else r = toport(c, r);
    WNInvalidateRectangle(r);
}

// Width of the segments of a visible line before offset.
static s32 segsbefore(const edscrline &l, s32 offset) {
    s32 w = 0, pos = l.start;
    for (s16 i = 0; i < l.nsegs && pos < offset; i++) {
        w += l.segs[i].width;
        pos += l.segs[i].count;
    }
    return w;
}
// Includes the segment that begins at offset, unlike segsbefore. With segments of 5 and 4
// characters from 10, offset 15 gives both widths here and the first alone there.
static s32 segsupto(const edscrline &l, s32 offset) {
    s32 w = 0, pos = l.start;
    for (s16 i = 0; i < l.nsegs; i++) {
        w += l.segs[i].width;
        pos += l.segs[i].count;
        if (pos > offset) break;
    }
    return w;
}

void edupdate(ctrl *c, s32 from, s32 to, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    if (!e->visible) return;
    rctg &v = e->view;
    if (e->length == 0) {
        ederaserect = 1;
        edrects[2] = v;
        paintarea(c, painter);
        ederaserect = 0;
        return;
    }
    s16 nv = e->nvisible;
    if (from < e->visible[0].start) from = e->visible[0].start;
    if (to > e->visible[nv].start) to = e->visible[nv].start;
    // An empty range before the end of the text changes no characters, so just the caret is
    // redrawn.
    if (to <= from && from < e->length) {
        edupdatecaret(c, painter);
        return;
    }
    ederaserect = 1;
    s16 k = 0;
    while (k + 1 < nv && e->visible[k + 1].start <= from) k++;
    s32 top = v.top + e->visible[k].depth;
    while (to > from && k < nv) {
        rctg a;
        a.top = s16(top);
        edscrline &l = e->visible[k];
        // Whole lines are merged into one rectangle. With lines at 0, 10, 20 and the closing entry
        // at 30, the range 0..25 paints the first two lines together and then the third up to its
        // segment at 25.
        if (from == l.start) {
            a.left = v.left;
            while (k + 1 < nv && to >= e->visible[k + 2].start) k++;
        } else {
            a.left = s16(v.left + l.x - e->horiz + segsbefore(l, from));
        }
        edscrline &m = e->visible[k];
        s32 bottom = v.top + e->visible[k + 1].depth - 1;
        a.bottom = s16(std::min<s32>(bottom, v.bottom));
        from = e->visible[k + 1].start;
        if (to < from) a.right = s16(v.left + m.x - e->horiz - 1 + segsupto(m, to));
        else a.right = v.right;
        edrects[2] = a;
        paintarea(c, painter);
        top = v.top + e->visible[k + 1].depth;
        k++;
    }
    // When the range reaches the end of the text, one more strip as high as the last line is
    // repainted from top, cut at the bottom of the view.
    if (from >= e->length && to >= e->length && top <= v.bottom) {
        s16 lh = e->nlines > 0 ? e->lines[e->nlines - 1].height : 0;
        edrects[2] = rctg{s16(top), v.left, s16(std::min<s32>(top + lh - 1, v.bottom)), v.right};
        paintarea(c, painter);
    }
    ederaserect = 0;
}

void edup(ctrl *c, s16 height) {
    edrec *e = &c->k.field;
    edsetline(c, ED_CURLINE, nullptr);
    // Pulls earlier lines into view while there is room below the text. In a height of 100 with
    // lines ending at 60, a 20-pixel line above moves in, and so does the next, since 100 still
    // fits.
    while (e->topline > 0 && e->visible) {
        s32 bottom = e->visible[e->nvisible].depth;
        if (bottom + e->lines[e->topline - 1].height > height) break;
        edcalcscreen(c, s16(e->topline - 1), 0);
    }
}
