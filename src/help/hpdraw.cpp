// Drawing a help window and scrolling its text.
#include <algorithm>
#include <vector>

#include "help/help.h"
#include "help/hpview.h"
#include "shell/invert.h"
#include "shell/scrollbar.h"
#include "shell/window.h"

namespace {

// Paints a help window and moves its text by line, page or scroll thumb. h->top names the first
// line shown; painting starts there and walks down, while the scroll functions change it and then
// copy pixels or invalidate. The first baseline lies one full line height below the port's top,
// and each later one adds the rest of the line above, the next line's ascent and 2 pixels.
// drawlines, hpbaseline, hplastvisible and the line scrolls all repeat this sum, so a change to
// one must be made in the others.
enum : s16 { SC_LINEUP = 1, SC_LINEDOWN = 3, SC_PAGEUP = 5, SC_PAGEDOWN = 7 };

bool meets(const rctg &a, const rctg &b) {
    // Edges are inclusive: rectangles that only touch still meet.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

const rctg &port(const hlprec *h) { return h->win.port.portrect; }

s16 textleft(const hlprec *h) { return s16(h->barwidth + 10); }

void white(rctg r) {
    DSetBrush(whitergb, whitergb);
    DFillRectangle(r);
}

// The black band behind an anchor: the segment's text without a final
// space.
void hpsetbg(const hlpseg *s, s16 x, s32 base, s16 ascent, s16 height, fontrec *f) {
    s32 n = s->len;
    // Only one trailing space is dropped, so a segment holding a single space gets no band.
    if (n && s->text[n - 1] == ' ') --n;
    if (n <= 0) return;
    s32 w = hptextwidth(f, s->text, n);
    DSetBrush(blackrgb, blackrgb);
    DFillRectangle({s16(base - ascent), x, s16(base - ascent + height + 1), s16(x + w)});
}

// The bullet at x in its font f: a disc centred on the small letters of
// the text after it (font t), (ascent - descent) / 2 above the baseline.
void drawbullet(fontrec *f, fontrec *t, s16 x, s32 base) {
    // The ascent and descent are those of the selected font, so t is measured before f is selected
    // for the size. With ascent 12, descent 4 and size 6, the disc starts 7 pixels above the
    // baseline.
    DSetFont(t);
    s32 mid = base - (DQryAscent() - DQryDescent()) / 2;
    DSetFont(f);
    s16 d = hpbulletsize();
    s16 top = s16(mid - d / 2);
    DSetBrush(f->color, f->color);
    DFillOval({top, s16(x + 1), s16(top + d), s16(x + 1 + d)});
}

// Draws segments from segs[0] while they carry column x `colx`; answers the
// number drawn.
s32 hppaintline(const hlprec *h, const hlpseg *segs, s32 count, s16 x, s32 base, s16 height, s16 ascent,
                s16 colx) {
    s32 k = 0;
    for (; k < count; ++k) {
        const hlpseg *s = segs + k;
        // The first segment is exempt from the column test, so a call with a positive count draws
        // at least one and the caller advances.
        if (k > 0 && s->x != colx) break;
        fontrec f = hpsegfont(h, s);
        // The band goes down before the text, which would otherwise be covered by it.
        if (s->color == whitergb && s->len) hpsetbg(s, x, base, ascent, height, &f);
        if (hpisbullet(s->text, s->len)) {
            fontrec t = k + 1 < count ? hpsegfont(h, s + 1) : f;
            drawbullet(&f, &t, x, base);
        } else if (s->len) {
            DSetFont(&f);
            DDrawTextLen(mkcoor(x, s16(base)), s->text, s->len);
        }
        x = s16(x + hptextwidth(&f, s->text, s->len));
    }
    return k;
}

// One line: ordinary from the text area's left or its own x; for a table
// line only the segments of the first column.
void hppaintoneline(const hlprec *h, const hlpline &l, s32 base) {
    if (!l.nsegs) return;
    // An x of 0 stands for the text area's left edge, while hppaintline still compares against the
    // stored value.
    s16 x = l.segs[0].x ? l.segs[0].x : textleft(h);
    hppaintline(h, l.segs, l.nsegs, x, base, l.height, l.ascent, l.segs[0].x);
}

// Table lines first..last: drawn column by column, each clipped to its
// column.
void hppaintcol(const hlprec *h, s32 first, s32 last, const std::vector<s32> &bases) {
    // next holds, for each line, the index of its first segment not yet drawn. Each pass takes the
    // smallest x among these as its column: segments at 100, 100 and 250 need two passes, the
    // first drawing two segments.
    std::vector<s32> next(size_t(last - first + 1), 0);
    const rctg &pr = port(h);
    s16 top = s16(bases[0] - h->lines[first].ascent);
    for (;;) {
        s16 colx = 0x7FFF, right = 0;
        bool any = false;
        for (s32 i = first; i <= last; ++i) {
            const hlpline &l = h->lines[i];
            s32 k = next[size_t(i - first)];
            if (k < l.nsegs && (!any || l.segs[k].x < colx)) {
                colx = l.segs[k].x;
                right = l.segs[k].right;
                any = true;
            }
        }
        if (!any) return;
        // Saved and restored for each column, because the clip is intersected: a column would
        // otherwise be cut by the one before it.
        DSaveClip();
        DIntClipRectangle({top, colx, pr.bottom, right});
        for (s32 i = first; i <= last; ++i) {
            const hlpline &l = h->lines[i];
            s32 &k = next[size_t(i - first)];
            if (k < l.nsegs && l.segs[k].x == colx)
                k += hppaintline(h, l.segs + k, l.nsegs - k, colx, bases[size_t(i - first)], l.height, l.ascent, colx);
        }
        DRestoreClip();
        // Segments of a column drawn elsewhere: step past anything left of it.
        for (s32 i = first; i <= last; ++i) {
            const hlpline &l = h->lines[i];
            s32 &k = next[size_t(i - first)];
            while (k < l.nsegs && l.segs[k].x <= colx) ++k;
        }
    }
}

// Draws the text from line `from` (baseline base) down to the window's
// bottom; answers the last line drawn.
s32 drawlines(hlprec *h, s32 from, s32 base) {
    const rctg &pr = port(h);
    // Starts one before the first line, so the answer is from - 1 when nothing fits.
    s32 last = from - 1;
    s32 i = from;
    while (i < h->nlines) {
        const hlpline &l = h->lines[i];
        if (base - l.ascent > pr.bottom) break;
        if (l.kind >= 2 && l.nsegs && l.segs[0].x) {
            // Collects the run of neighbouring table lines so that columns can be drawn across all
            // of them. The first line has already passed the same tests, so bases is never empty
            // and i moves on.
            std::vector<s32> bases;
            s32 j = i, b = base;
            while (j < h->nlines) {
                const hlpline &m = h->lines[j];
                if (m.kind < 2 || !m.nsegs || !m.segs[0].x || b - m.ascent > pr.bottom) break;
                bases.push_back(b);
                if (j + 1 < h->nlines) b += m.height - m.ascent + h->lines[j + 1].ascent + 2;
                ++j;
            }
            hppaintcol(h, i, j - 1, bases);
            last = j - 1;
            base = b;
            i = j;
            continue;
        }
        hppaintoneline(h, l, base);
        last = i;
        if (i + 1 < h->nlines) base += l.height - l.ascent + h->lines[i + 1].ascent + 2;
        ++i;
    }
    return last;
}

// Paints the text inside r only (after a pixel copy).
void redraw(hlprec *h, rctg r) {
    DSaveClip();
    DIntClipRectangle(r);
    // Everything from h->top down is drawn again and the clip keeps only r, so h->top must already
    // hold its new value and be a valid line.
    white(r);
    drawlines(h, h->top, port(h).top + h->lines[h->top].height);
    DRestoreClip();
}

}  // namespace

fontrec hpsegfont(const hlprec *h, const hlpseg *s) {
    fontrec f{};
    f.color = s->color == whitergb ? whitergb : s->color;
    f.size = s->size;
    f.style = s->style;
    // A font index outside the table gives a null name.
    f.name = h->fonts && s->font < h->nfonts ? h->fonts[s->font] : nullptr;
    return f;
}

s32 hpbaseline(const hlprec *h, s32 i) {
    s32 top = h->top < 0 ? 0 : h->top;
    if (i < top || top >= h->nlines) return port(h).top;
    s32 b = port(h).top + h->lines[top].height;
    // With heights of 16 and ascents of 12, line top lies at 16 and the next at 16 + 4 + 12 + 2 =
    // 34. Line k + 1 is read, so i must be below nlines.
    for (s32 k = top; k < i; ++k) b += h->lines[k].height - h->lines[k].ascent + h->lines[k + 1].ascent + 2;
    return b;
}

void hplastvisible(hlprec *h) {
    const rctg &pr = port(h);
    s32 top = h->top < 0 ? 0 : h->top;
    h->lastvis = top;
    if (top >= h->nlines) return;
    s32 b = pr.top + h->lines[top].height;
    for (s32 i = top; i < h->nlines; ++i) {
        // A line counts as visible while its upper edge is within the port, even if its lower part
        // is cut off.
        if (b - h->lines[i].ascent > pr.bottom) break;
        h->lastvis = i;
        if (i + 1 < h->nlines) b += h->lines[i].height - h->lines[i].ascent + h->lines[i + 1].ascent + 2;
    }
}

void hppaintwindow(wind *w, coor topleft, coor bottomright) {
    // The cast relies on win being the first member of hlprec.
    hlprec *h = reinterpret_cast<hlprec *>(w);
    SSetPort(w);
    rctg u{coor_v(topleft), coor_h(topleft), coor_v(bottomright), coor_h(bottomright)};
    white(u);
    for (hpbar *b = h->bar; b; b = b->next) {
        if (!b->control || !meets(b->r, u)) continue;
        rctg pl[2] = {b->r, b->r};
        CTPaint(b->control, pl);
    }
    const rctg &pr = port(h);
    if (u.left <= h->barwidth && h->barwidth <= u.right) {
        DSetStdPen(blackrgb);
        DDrawLine(mkcoor(h->barwidth, pr.top), mkcoor(h->barwidth, pr.bottom));
    }
    rctg text{pr.top, textleft(h), pr.bottom, pr.right};
    if (!meets(text, u) || h->nlines <= 0) return;
    s32 top = std::clamp<s32>(h->top, 0, h->nlines - 1);
    h->lastvis = drawlines(h, top, pr.top + h->lines[top].height);
    // drawlines answers top - 1 when even the first line does not fit; lastvis never falls below
    // top.
    if (h->lastvis < top) h->lastvis = top;
}

void hpsetscrollbars(hlprec *h) {
    if (!h->win.vsb) return;
    // A range of 100 with 51 lines and top 10 gives 20. Fewer than two lines would make the
    // divisor zero or less.
    s32 pos = h->nlines < 2 ? 0 : s32(h->win.vsbrange) * std::max<s32>(h->top, 0) / (h->nlines - 1);
    WNSetScrollPos(&h->win, mkcoor(0, s16(pos)));
}

void hpscrollwindow(wind *w, s16 code, u16) {
    hlprec *h = reinterpret_cast<hlprec *>(w);
    if (h->nlines <= 0) return;
    SSetPort(w);
    const rctg &pr = port(h);
    rctg text{pr.top, textleft(h), pr.bottom, pr.right};
    switch (code) {
        case SC_LINEUP: {
            if (h->top <= 0) return;
            const hlpline &p = h->lines[h->top - 1], &t = h->lines[h->top];
            // The old top line's baseline moves down by the room the line
            // before it takes.
            s32 oldbase = pr.top + t.height;
            s32 newbase = pr.top + p.height + p.height - p.ascent + t.ascent + 2;
            s32 shift = newbase - oldbase;
            --h->top;
            // Pixels can be reused only if the text moves by less than the port's height. With
            // heights of 16 and ascents of 12 the shift is 34 - 16 = 18, and the 18 rows uncovered
            // at the top are redrawn.
            if (shift > 0 && shift < pr.bottom - pr.top) {
                WNCopyRectangle(mkcoor(text.left, text.top), mkcoor(text.right, s16(text.bottom - shift)),
                                mkcoor(text.left, s16(text.top + shift)), mkcoor(text.right, text.bottom));
                redraw(h, {text.top, text.left, s16(text.top + shift - 1), text.right});
            } else {
                WNInvalidateRectangle(text);
            }
            hplastvisible(h);
            hpsetscrollbars(h);
            return;
        }
        case SC_LINEDOWN: {
            if (h->top >= h->nlines - 1) return;
            const hlpline &t = h->lines[h->top], &n = h->lines[h->top + 1];
            s32 nextold = pr.top + t.height + t.height - t.ascent + n.ascent + 2;
            s32 nextnew = pr.top + n.height;
            // A small line followed by a much taller one can make this negative: height 10, ascent
            // 8, then height 40, ascent 12 gives 26 - 40 = -14, and the whole text area is
            // repainted instead.
            s32 shift = nextold - nextnew;
            ++h->top;
            if (shift > 0 && shift < pr.bottom - pr.top) {
                WNCopyRectangle(mkcoor(text.left, s16(text.top + shift)), mkcoor(text.right, text.bottom),
                                mkcoor(text.left, text.top), mkcoor(text.right, s16(text.bottom - shift)));
                redraw(h, {s16(text.bottom - shift + 1), text.left, text.bottom, text.right});
            } else {
                WNInvalidateRectangle(text);
            }
            hplastvisible(h);
            hpsetscrollbars(h);
            return;
        }
        case SC_PAGEUP: {
            // Walks back while whole lines fit: 100 rows and heights of 18 take 20 each, so top
            // moves up by five lines.
            s32 room = pr.bottom - pr.top + 1, line = h->top;
            while (line > 0 && room > 0) {
                room -= h->lines[line - 1].height + 2;
                if (room < 0) break;
                --line;
            }
            h->top = std::max<s32>(line, 0);
            break;
        }
        case SC_PAGEDOWN:
            // The last visible line, perhaps cut off, becomes the new top. If it is the top
            // already, the view still advances by one line, up to the last.
            hplastvisible(h);
            if (h->lastvis <= h->top) h->top = std::min<s32>(h->top + 1, h->nlines - 1);
            else h->top = h->lastvis;
            break;
        default:
            return;  // horizontal: nothing
    }
    hplastvisible(h);
    hpsetscrollbars(h);
    WNInvalidateRectangle(text);
}

void hpscrollbar(wind *w, s16 horizontal, s16 what, s16 value) {
    hlprec *h = reinterpret_cast<hlprec *>(w);
    if (horizontal) return;
    if (what == 0) {
        // A drag only records the position; the text moves when code 1 arrives, which uses this
        // stored thumb and ignores its own value.
        h->thumb = value < 0 ? 0 : value;
    } else if (what == 1) {
        s32 range = h->win.vsbrange;
        if (range != 0 && h->nlines > 0) {
            s32 t = s32(h->thumb) * (h->nlines - 1) / range;
            h->top = std::clamp<s32>(t, 0, std::max<s32>(h->nlines - 1, 0));
        }
        WNSetScrollPos(w, mkcoor(0, h->thumb));
        SSetPort(w);
        WNInvalidateRectangle(port(h));
    }
}
