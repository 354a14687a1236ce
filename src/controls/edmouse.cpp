// Text fields: offsets and positions, the caret, movement keys, clicks,
// word and pair selection and dragging.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "lib/chars.h"
#include "lib/ustr.h"

#include <algorithm>
#include <cstring>

// Converts between points and text offsets in a text field, and turns keys and mouse input into
// new selections. edgetpoint and edgetleft are the two directions; both walk a laid-out line's
// segments and measure partial text in the segment's own font. Vertical key moves share goalx,
// which keeps the column. A press records its anchor in rangestart and rangeend and its mode in
// edfindflags, and later drags read both, so edmousedown has to run before edmousemove. The
// resulting ranges go to edselect. The visible array holds an extra entry at index nvisible that
// marks where the shown text ends.
static const u16 WORDCLASS = CC_UPPER | CC_LOWER | CC_DIGIT | CC_OCTAL | CC_NAME;

// Returns 1 if the byte at offset separates words, 0 if it belongs to one. No length is passed, so
// the text needs a byte after its end, such as 0, that stops the run over dots.
u16 edwordbreak(const u8 *text, s32 offset) {
    if (offset < 0) return 1;
    for (;;) {
        u8 b = text[offset];
        if (b == 0 || (c_info[b] & CC_BLANK)) return 1;
        if (c_info[b] & WORDCLASS) return 0;
        // An apostrophe joins a word only between two letters: in don't it gives 0, while one at
        // offset 0 or beside a space gives 1.
        if (b == '\'' || b == 213)
            return !(offset > 0 && (c_info[text[offset + 1]] & CC_LETTER) && (c_info[text[offset - 1]] & CC_LETTER));
        // A dot takes the answer of what follows it: in 3.5 the dot is followed by a digit and
        // gives 0, while a dot before a space gives 1.
        if (b == '.') {
            offset++;
            continue;
        }
        return 1;
    }
}

// Adds up the widths of the segments that end at or before offset, then the part of the segment it
// falls in. The result includes the line's own x but not the horizontal scroll, which edcalcselect
// subtracts itself.
s16 edgetleft(ctrl *c, edscrline *l, s32 offset) {
    edrec *e = &c->k.field;
    s32 x = l->x;
    if (l->nsegs && l->segs && offset > l->start) {
        s32 pos = l->start;
        for (s16 i = 0; i < l->nsegs; i++) {
            const edseg &g = l->segs[i];
            if (offset >= pos + g.count) {
                x += g.width;
                pos += g.count;
                continue;
            }
            if (g.kind <= 32) {
                // Blank segments share their width evenly, so no measuring is needed: 3 blanks 12
                // wide with offset 2 inside give 12 * 2 / 3 = 8. The count test avoids a division
                // by zero.
                x += g.count ? s32(g.width) * (offset - pos) / g.count : 0;
            } else if (offset > pos) {
                edsetfontof(c, g.font);
                uchar b[LSTR_BUF];
                // The measured string keeps its length in one byte, hence the limit of 255.
                s32 n = std::min<s32>(offset - pos, 255);
                b[0] = u8(n);
                memcpy(b + 1, e->text + pos, size_t(n));
                x += DQryTextLength(b);
            }
            break;
        }
    }
    if (x > e->wrapwidth - 1) x = e->wrapwidth - 1;
    return s16(x);
}

static s32 viewwidth(edrec *e) { return s32(e->view.right) - e->view.left; }

// Recomputes the caret from the selection. An empty selection inside the shown text gets careth
// and caretv; anything else gets ED_NONE in both and EDF_LINEWISE. It reads the visible lines, so
// they must be laid out first.
void edcalcselect(ctrl *c) {
    edrec *e = &c->k.field;
    e->flags &= u16(~(EDF_LINEWISE | EDF_CARETIN));
    s32 s = e->selstart;
    u16 placed = 0;
    if (e->visible && s == e->selend) {
        s16 nv = e->nvisible;
        edscrline *z = &e->visible[nv];
        if (nv > 0 && e->visible[0].start <= s && s < z->start) {
            s16 k = 0;
            while (k + 1 < nv && e->visible[k + 1].start <= s) k++;
            e->caretv = s16(e->visible[k].depth + e->visible[k].baseline);
            e->careth = edgetleft(c, &e->visible[k], s);
            placed = 1;
        } else if (s == e->length && s == z->start) {
            // After a final CR, or in empty text, the caret belongs on the empty line below the
            // last one, whose position the extra entry holds. Otherwise it stays at the end of the
            // last shown line.
            if (nv == 0 || s == 0 || e->text[s - 1] == 13) {
                e->careth = z->x;
                e->caretv = s16(z->depth + z->baseline);
            } else {
                edscrline *l = &e->visible[nv - 1];
                e->caretv = s16(l->depth + l->baseline);
                e->careth = edgetleft(c, l, s);
            }
            placed = 1;
        }
    }
    if (placed) {
        // careth ignores scrolling, so horiz comes off before the test. A caret scrolled out
        // sideways keeps its position but lacks EDF_CARETIN.
        s32 x = e->careth - e->horiz;
        if (x >= 0 && x <= viewwidth(e)) e->flags |= EDF_CARETIN;
    } else {
        e->caretv = e->careth = ED_NONE;
        e->flags |= EDF_LINEWISE;
    }
}

// Takes a point relative to the control's inner rectangle, picks the line by depth and the segment
// by width, then rounds to the nearer byte boundary.
s32 edgetpoint(ctrl *c, coor p) {
    edrec *e = &c->k.field;
    if (!e->visible) return 0;
    s32 y = coor_v(p) - t2d(edvres(), e->topmargin);
    edscrline *v = e->visible;
    s16 nv = e->nvisible;
    if (nv == 0 || !v[0].segs || y < 0) return v[0].start;
    edscrline *z = &v[nv];
    // Below the shown text the answer is the end of the text if that is shown. Otherwise it is one
    // byte before the next line's start, which keeps the offset on the last shown line.
    if (y >= z->depth || y > s32(e->view.bottom) - e->view.top) return z->start == e->length ? z->start : z->start - 1;
    s16 k = 0;
    while (k + 1 < nv && v[k + 1].depth <= y) k++;
    edscrline *l = &v[k];
    s32 x = coor_h(p) - l->x - t2d(edhres(), e->leftmargin) + e->horiz;
    if (x <= 0) return l->start;
    s32 off = l->start;
    s16 i = 0;
    // Stopping at a CR segment keeps a click to the right of the text from landing behind the CR,
    // which would be the next line.
    while (i < l->nsegs && x >= l->segs[i].width && l->segs[i].kind != 13) {
        x -= l->segs[i].width;
        off += l->segs[i].count;
        i++;
    }
    if (off >= e->length) return e->length;
    if (i >= l->nsegs || (i == l->nsegs - 1 && l->segs[i].kind <= 32)) {
        // Right of the last word: before the line's trailing blanks and CR.
        s16 j = s16(i >= l->nsegs ? l->nsegs - 1 : i - 1);
        while (j >= 0 && l->segs[j].kind <= 32) {
            off -= l->segs[j].count;
            j--;
        }
        return off;
    }
    const edseg &g = l->segs[i];
    if (g.kind > 32) {
        edsetfontof(c, g.font);
        // Count the bytes whose middle lies left of x.
        s32 n = 0, prev = 0;
        for (s16 b = 1; b <= g.count; b++) {
            uchar buf[LSTR_BUF];
            buf[0] = u8(b);
            memcpy(buf + 1, e->text + off, size_t(b));
            s32 w = DQryTextLength(buf);
            // Whole prefixes are measured, as in edgetleft, so that both agree. With bytes 8 and 6
            // wide, x = 10 gives 1, because 10 - 8 = 2 is under half of 6, and x = 11 gives 2.
            if (x - prev < (w - prev) / 2) break;
            prev = w;
            n = b;
        }
        return off + n;
    }
    // Rounded counterpart of the blank case in edgetleft: 3 blanks 12 wide give 13 / 3 = 4 apiece,
    // and x = 7 counts 2 of them, since 8 is the nearest boundary.
    s32 each = g.count ? (g.width + 1) / g.count : 0;
    s32 n = 0;
    while (n < g.count && x >= each / 2) {
        x -= each;
        n++;
    }
    return off + n;
}

// ---- Movement keys -------------------------------------------------------------------

static s16 visof(edrec *e, s32 offset) {
    // Finds the last shown line that starts at or before offset. It yields 0 for an offset above
    // the view too, so callers check visible_offset first.
    s16 k = 0;
    while (k + 1 < e->nvisible && e->visible[k + 1].start <= offset) k++;
    return k;
}

static u16 visible_offset(edrec *e, s32 offset) {
    if (!e->visible) return 0;
    edscrline *z = &e->visible[e->nvisible];
    if (e->nvisible > 0 && e->visible[0].start <= offset && offset < z->start) return 1;
    // The end of the text has no line starting after it, so it counts as shown when the extra
    // entry starts there.
    return offset == e->length && z->start == e->length;
}

static s32 aimat(ctrl *c, s16 k) {
    edrec *e = &c->k.field;
    edscrline *l = &e->visible[k];
    // edgetpoint subtracts the margins, so they are added here to cancel out.
    coor p = mkcoor(s16(e->goalx + t2d(edhres(), e->leftmargin)),
                    s16(l->depth + t2d(edvres(), e->topmargin)));
    return edgetpoint(c, p);
}

static s16 goalof(ctrl *c, s32 offset) {
    edrec *e = &c->k.field;
    s16 k = visof(e, offset);
    edscrline *l = &e->visible[k];
    return s16(edgetleft(c, l, offset));
}

// Moves backward start from selstart and moves forward from selend. With mods bit 2 the opposite
// end stays put, otherwise both ends collapse on the new offset: from 3..7, code 4 gives 8..8, or
// 3..8 with the bit.
void edmovekey(ctrl *c, s16 code, u16 mods, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    s32 s = e->selstart, en = e->selend, n = 0;
    u16 shift = mods & 2;
    s32 a = s, b = en;
    u16 startedge = 0;
    const u8 *t = e->text;
    switch (code) {
    case 2: case 6: case 13:
        // Forgetting the column makes the next vertical move take a new one from where the caret
        // then stands.
        e->goalx = -1;
        n = s - 1;
        if (n < 0) n = 0;
        // The first step back already crosses a blank, so in "ab cd" offset 5 goes to 3 and offset
        // 3 goes to 0.
        if (code == 6)
            while (n > 0 && t[n - 1] > 32) n--;
        if (code == 13) n = e->lines[e->curline].start;
        a = n;
        b = shift ? en : n;
        startedge = 1;
        break;
    case 4: case 8: case 12:
        e->goalx = -1;
        n = en + 1;
        if (n > e->length) n = e->length;
        // Stops just after a blank, at the next word: in "ab cd" offset 0 goes to 3, then 3 goes
        // to 5.
        if (code == 8)
            while (n < e->length && t[n - 1] > 32) n++;
        if (code == 12) {
            s16 l = edlineof(c, en);
            // The lines array has an entry at index nlines, so the last line has a next start as
            // well. The loop below then backs over the CR and blanks: for "ab " and a CR starting
            // at 0, the next start is 4 and n becomes 2.
            n = l + 1 <= e->nlines ? e->lines[l + 1].start : e->length;
            if (n < en) n = e->length;
            while (n > 0 && t[n - 1] <= 32) n--;
        }
        a = shift ? s : n;
        b = n;
        break;
    case 9:
        a = 0;
        b = shift ? en : 0;
        startedge = 1;
        break;
    case 10:
        a = shift ? s : e->length;
        b = e->length;
        break;
    case 1: case 5: {
        startedge = 1;
        if (!e->visible || !visible_offset(e, s)) return;
        // The column is taken once and kept through a run of vertical moves, so passing a short
        // line does not lose it. At the end of the text careth is used instead.
        if (e->goalx == -1 && s < e->length) e->goalx = goalof(c, s);
        if (e->goalx == -1) e->goalx = e->careth >= 0 ? e->careth : 0;
        u16 onfirst = e->nvisible < 2 || s < e->visible[1].start;
        s16 k;
        if (code == 1) {
            if (onfirst && e->topline == 0) {
                a = 0;
                b = shift ? en : 0;
                break;
            }
            if (onfirst) {
                edsetline(c, e->topline - 1, painter);
                k = 0;
            } else if (s == e->length) {
                // With a final CR the caret stands below the last shown line, so moving up lands
                // on that line. visof would already name it, and subtracting 1 would skip it.
                s16 last = s16(e->nvisible - 1);
                k = e->length > 0 && t[e->length - 1] == 13 ? last : s16(last - 1);
                if (k < 0) k = 0;
            } else {
                k = s16(visof(e, s) - 1);
            }
        } else {
            if (onfirst) {
                edsetline(c, ED_PAGEUP, painter);
            }
            k = 0;
        }
        n = aimat(c, k);
        a = n;
        b = shift ? en : n;
        break;
    }
    case 3: case 7: {
        if (!e->visible || !visible_offset(e, en)) return;
        if (e->goalx == -1 && en < e->length) e->goalx = goalof(c, en);
        if (e->goalx == -1) e->goalx = e->careth >= 0 ? e->careth : 0;
        edscrline *z = &e->visible[e->nvisible];
        s16 last = s16(e->nvisible - 1);
        u16 onlast = en >= e->visible[last < 0 ? 0 : last].start;
        if (code == 7) {
            if (z->start == e->length) {
                a = shift ? s : e->length;
                b = e->length;
                break;
            }
            if (onlast) {
                // Scrolling by one line less than is shown turns the old bottom line into the new
                // top line: topline 20 with 10 lines goes to 29. At least one line is scrolled so
                // that a one-line view advances.
                s16 d = s16(e->nvisible - 1);
                if (d < 1) d = 1;
                edsetline(c, e->topline + d, painter);
            }
            n = aimat(c, s16(e->nvisible - 1));
        } else {
            if (en == e->length) {
                a = shift ? s : e->length;
                b = e->length;
                break;
            }
            if (onlast) {
                s16 cl = edlineof(c, en);
                if (cl + 1 < e->nlines) {
                    e->curline = s16(cl + 1);
                    edsetline(c, ED_CURLINE, painter);
                }
                // The scroll may have changed topline, so the row is worked out afterwards. If
                // that row is not shown or starts at the end of the text, the move goes to the
                // end.
                s16 k = s16(e->curline - e->topline);
                if (k < 0) k = 0;
                if (k >= e->nvisible || e->visible[k].start == e->length) {
                    a = shift ? s : e->length;
                    b = e->length;
                    break;
                }
                n = aimat(c, k);
            } else {
                n = aimat(c, s16(visof(e, en) + 1));
            }
        }
        a = shift ? s : n;
        b = n;
        break;
    }
    default: return;
    }
    edselect(c, a, b, painter);
    edinview(c, startedge, painter);
}

// Selects a line together with its CR, up to the next line's start. A line past the last puts the
// caret at the end of the text, a negative one at 0.
void edlineselect(ctrl *c, s32 line, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    if (line >= e->nlines) edselect(c, e->length, e->length, painter);
    else if (line >= 0) edselect(c, e->lines[line].start, e->lines[line + 1].start, painter);
    else edselect(c, 0, 0, painter);
    edinview(c, 1, painter);
}

// ---- Pairs ------------------------------------------------------------------------------

u8 edispair(const u8 *at, u16 notfirst) {
    // Bits 4 and 8 describe the pair found by this call, so old ones go first. When nothing
    // matches, thepair keeps its old contents and the cleared bit 4 tells callers not to use it.
    edfindflags &= u16(~0xC);
    u8 b = at[0], o = 0, cl = 0;
    u16 quote = 0;
    switch (b) {
    case 34: case 39: o = cl = b; quote = 1; break;
    case 40: case 41: o = 40; cl = 41; break;
    case 91: case 93: o = 91; cl = 93; break;
    case 123: case 125: o = 123; cl = 125; break;
    case 199: case 200: o = 199; cl = 200; break;
    case 210: case 211: o = 210; cl = 211; break;
    case 212: case 213: o = 212; cl = 213; break;
    case 220: case 221: o = 220; cl = 221; break;
    case 226: o = 212; cl = 226; break;
    case 227: o = 210; cl = 227; break;
    default:
        // A click just after a quote counts as a click on it. The caller passes notfirst as 0 at
        // offset 0, where at[-1] lies outside the text.
        if (notfirst && (at[-1] == 34 || at[-1] == 39)) {
            o = cl = at[-1];
            quote = 1;
        }
        break;
    }
    if (!o) return 0;
    thepair[0] = o;
    thepair[1] = cl;
    edfindflags |= 0x4;
    if (quote) edfindflags |= 0x8;
    return o;
}

// Works on thepair as left by edispair. It moves start to just behind the opener and returns the
// closer's offset, so the range holds the contents without the marks. Without an opener start
// becomes 0; without a closer the result is length + 1.
s32 edfindpair(ctrl *c, s32 *start) {
    edrec *e = &c->k.field;
    const u8 *t = e->text;
    s32 p = *start, q = p;
    u8 o = thepair[0], cl = thepair[1];
    if (p < e->length && t[p] == o) {
        *start = p + 1;
        q = p + 1;
    } else {
        // Nested pairs are counted: in "(a(b)c)" a click on offset 6 meets the inner closer, depth
        // 2, then the inner opener, depth 1, and ends at offset 0, giving 1..6. For quotes both
        // marks are equal, and testing the opener first makes the nearest quote match.
        s32 depth = 1, i = p - 1;
        for (; i >= 0; i--) {
            if (t[i] == o) depth--;
            else if (t[i] == cl) depth++;
            if (depth == 0) break;
        }
        *start = i >= 0 ? i + 1 : 0;
    }
    if (q < e->length && t[q] == cl) return q;
    s32 depth = 1;
    for (s32 i = q; i < e->length; i++) {
        if (t[i] == cl) depth--;
        else if (t[i] == o) depth++;
        if (depth == 0) return i;
    }
    return e->length + 1;
}

// ---- Mouse --------------------------------------------------------------------------------

static u16 insb(ctrl *c, coor p) {
    edrec *e = &c->k.field;
    if (!e->scrollbar || !(e->flags & EDF_SBSHOWN)) return 0;
    edfixscroll(c);
    rctg r = edsbrect(c);
    s16 h = coor_h(p), v = coor_v(p);
    return h >= r.left && h <= r.right && v >= r.top && v <= r.bottom;
}

static s32 linestartof(ctrl *c, s32 off) { return c->k.field.lines[edlineof(c, off)].start; }
static s32 nextlinestart(ctrl *c, s32 off) {
    edrec *e = &c->k.field;
    s16 l = edlineof(c, off);
    return e->lines[l + 1].start;
}

void edsbdown(ctrl *c, coor p, u16 mods, ctpainter painter);
void edsbmove(ctrl *c, coor p, u16 mods, ctpainter painter);
void edsbup(ctrl *c, coor p, u16 mods, ctpainter painter);

void edmousedown(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    // The flag stays set when the press hits the scroll bar, so edmousemove and edmouseup keep
    // sending the drag there even once the pointer has left the bar.
    e->flags |= EDF_SCROLLPRESS;
    if (insb(c, p)) {
        edsbdown(c, p, mods, painter);
        return;
    }
    e->flags &= u16(~EDF_SCROLLPRESS);
    coor q = mkcoor(s16(coor_h(p) - c->inner.left), s16(coor_v(p) - c->inner.top));
    s32 at = edgetpoint(c, q);
    rangestart = rangeend = at;
    edfindflags &= u16(~0xF);
    s32 end = at;
    if (mods & 8) {
        edfindflags |= 0x2;
        rangestart = linestartof(c, at);
        end = nextlinestart(c, at);
    } else if (mods & 4) {
        edfindflags |= 0x1;
        if (at < e->length + 1 && edispair(e->text + at, at > 0)) {
            // Starting one byte earlier serves both ends of a quote. In a text of "hi" with its
            // quotes at 0 and 3, a click at 1 starts on the opening quote, and a click at 3 starts
            // at 2 and searches back; both give 1..3.
            if (edfindflags & 0x8) rangestart--;
            if (rangestart < 0) {
                rangestart = 0;
                end = 0;
            } else {
                end = edfindpair(c, &rangestart);
            }
        } else {
            while (rangestart > 0 && !edwordbreak(e->text, rangestart - 1)) rangestart--;
            while (rangeend < e->length && !edwordbreak(e->text, rangeend)) rangeend++;
            end = rangeend;
        }
    } else if (mods & 2) {
        s32 s = e->selstart, se = e->selend;
        // Outside the selection the click extends it; inside, it moves the nearer end. For 4..10
        // the middle is 7, so 8 gives 4..8 and 6 gives 6..10.
        if (at > se) {
            rangestart = s;
            end = at;
        } else if (at < s) {
            rangestart = at;
            end = se;
        } else if (at > (s + se) / 2) {
            rangestart = s;
            end = at;
        } else {
            rangestart = at;
            end = se;
        }
    }
    rangeend = end;
    // This is a global, so it goes back to 0 right after the call; otherwise it would carry over
    // into later selections.
    edpaintselectonly = 1;
    edselect(c, rangestart, rangeend, painter);
    edpaintselectonly = 0;
}

void edmousemove(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    if (e->flags & EDF_SCROLLPRESS) {
        edsbmove(c, p, mods, painter);
        return;
    }
    if (!e->visible) return;
    s32 y = coor_v(p) - c->inner.top, x = coor_h(p) - c->inner.left;
    s32 off;
    // Above or below the view, one call scrolls by at most one line, so the scrolling goes on only
    // as long as moves keep arriving.
    if (y < e->view.top) {
        edsetline(c, e->topline - 1, painter);
        off = e->visible[0].start;
    } else if (y > e->view.bottom) {
        edscrline *z = &e->visible[e->nvisible];
        s32 nexth = e->topline + e->nvisible < e->nlines ? e->lines[e->topline + e->nvisible].height : 0;
        // Scrolls down only while text remains below and the next line does not fit in the view.
        if (z->start < e->length && s32(e->view.bottom) - e->view.top + 1 <= z->depth + nexth)
            edsetline(c, e->topline + 1, painter);
        off = e->visible[e->nvisible].start;
    } else {
        if (e->flags & EDF_NOWRAP) {
            s32 w = s32(e->view.right) - e->view.left;
            if (x < e->view.left && e->horiz >= 1) {
                edsethoriz(c, e->horiz - w / 16, painter);
            } else if (x > e->view.right) {
                u16 wide = 1;
                // A single line no wider than the view has nothing more to show on the right, so
                // it is not scrolled.
                if (e->nvisible <= 1) {
                    s32 tw = 0;
                    for (s16 i = 0; e->nvisible && i < e->visible[0].nsegs; i++) tw += e->visible[0].segs[i].width;
                    wide = tw + e->visible[0].x > w;
                }
                if (wide) edsethoriz(c, e->horiz + w / 16, painter);
            }
        }
        off = edgetpoint(c, mkcoor(s16(x), s16(y)));
    }
    s32 a, b;
    // Tested before bit 1, because a press on a pair sets both bits. The pair is searched for
    // again around the pointer, with the marks of the original click.
    if (edfindflags & 0x4) {
        a = off;
        if (edfindflags & 0x8) a--;
        if (a < 0) {
            a = b = 0;
        } else {
            b = edfindpair(c, &a);
        }
    } else if (edfindflags & 0x1) {
        // The unit first clicked stays selected; the drag adds whole words on whichever side the
        // pointer is. The line mode below works the same way with whole lines.
        if (off < rangestart) {
            a = off;
            while (a > 0 && !edwordbreak(e->text, a - 1)) a--;
            b = rangeend;
        } else if (off > rangeend) {
            b = off;
            while (b < e->length && !edwordbreak(e->text, b)) b++;
            a = rangestart;
        } else {
            a = rangestart;
            b = rangeend;
        }
    } else if (edfindflags & 0x2) {
        if (off < rangestart) {
            a = linestartof(c, off);
            b = rangeend;
        } else if (off > rangeend) {
            a = rangestart;
            b = nextlinestart(c, off);
        } else {
            a = rangestart;
            b = rangeend;
        }
    } else {
        a = std::min(rangestart, off);
        b = std::max(rangeend, off);
    }
    edselect(c, a, b, painter);
}

void edmouseup(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    if (e->scrollbar && (e->flags & EDF_SBSHOWN)) edfixscroll(c);
    if (e->flags & EDF_SCROLLPRESS) {
        edsbup(c, p, mods, painter);
    } else {
        // The release point counts as a last drag step, so the selection ends where the button
        // came up.
        edmousemove(c, p, mods, painter);
    }
    if (e->scrollbar) eddoscroll(c, painter);
}
