// Text blocks: a few lines from cells, measured and drawn framed,
// horizontal or turned, in world or device units.
#include <algorithm>

#include "charts/charts.h"
#include "lib/ustr.h"
#include "shell/window.h"

namespace {

// Measures and draws blocks of text lines whose strings and styles come from graftext. textsize
// and textrend step from baseline to baseline in the same way, both working in device pixels with
// the world mapping off and putting it back if it was on. tblkrend paints the frame over the whole
// rectangle, then uses the other two to centre the text inside it. It converts from world units at
// the start and leaves the mapping on.
bool hidden(const textblk *b) { return !b || b->source.r1 == BLK_NONE || b->position == TB_HIDDEN; }

s32 linecount(const blk &s) {
    // The longer side of the range counts: 3 rows by 2 columns give 3 lines, and a range reversed
    // both ways gives 0.
    s32 rows = s32(s.r2) - s.r1 + 1, cols = s32(s.c2) - s.c1 + 1;
    s32 n = std::max(rows, cols);
    return n < 0 ? 0 : std::min<s32>(n, 32767);
}

// Twips as device pixels across (h) or down: through the world mapping
// when it was on at the call, else at the port's resolution.
s16 devh(s32 twips, u16 world) {
    // A 2000-point font makes 40000 twips, which would not fit an s16 without the clamp.
    s16 t = s16(std::clamp<s32>(twips, -32768, 32767));
    return world ? w2vwidth(t) : t2d(curwin->port.zdpix, t);
}
s16 devv(s32 twips, u16 world) {
    s16 t = s16(std::clamp<s32>(twips, -32768, 32767));
    return world ? w2vheight(t) : t2d(curwin->port.zdpiy, t);
}

s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

// The largest font size of the lines with text, in points.
s32 largestfont(const textblk *b) {
    s32 n = linecount(b->source), big = 0;
    uchar text[LSTR_BUF];
    for (s32 i = 0; i < n; ++i) {
        grstyle st{};
        if (graftext(&b->source, s16(i), text, &st)) big = std::max<s32>(big, st.font.size);
    }
    return big;
}

// Padding on each side in device pixels.
void padding(const textblk *b, u16 world, s16 *h, s16 *v) {
    if (!b->padding) {
        *h = devh(20, world);
        *v = devv(20, world);
        return;
    }
    // A point is 20 twips, so 12-point text with padding 4 gets the pixels of 240 twips, divided
    // by 4, on each side.
    s32 tw = largestfont(b) * 20;
    *h = s16(u16(devh(tw, world)) / b->padding);
    *v = s16(u16(devv(tw, world)) / b->padding);
}

} // namespace

u16 textframed(const border *b) { return u8(b->fillback >> 24) || drpattern(b->fill) ? 1 : 0; }

u16 textsize(textblk *b, gsize *out) {
    out->height = out->width = 0;
    if (hidden(b)) return 0;
    u16 world = DQryWorldOn();
    if (world) SSetWorldOff();
    s32 n = linecount(b->source), h = 0, w = 0, big = 0, descent = 0;
    bool any = false;
    uchar text[LSTR_BUF];
    for (s32 i = 0; i < n; ++i) {
        grstyle st{};
        if (graftext(&b->source, s16(i), text, &st)) {
            big = std::max<s32>(big, st.font.size);
            SSetFont(&st.font);
            s32 len = DQryTextLength(text);
            if (!any) {
                // The first line with text adds just its ascent, and blank lines above it add
                // nothing.
                h = DQryAscent();
                w = len;
            } else {
                // This is the step from one baseline to the next: with ascent 10, descent 3 and
                // leading 2, two lines give 10 + 15 = 25.
                h += descent + DQryLeading() + DQryAscent();
                w = std::max(w, len);
            }
            descent = DQryDescent();
            any = true;
        } else if (any) {
            // A blank line sets no font, so it takes the metrics of the last line with text.
            h += DQryLeading() + DQryHeight();
        }
    }
    if (any) {
        // Turned lines stack across instead of down. The swap comes before padding and frame,
        // which do not turn with the text.
        if (b->angle) std::swap(h, w);
        if (!b->padding) {
            w += devh(20, world);
            h += devv(20, world);
        } else {
            w += 2 * s32(u16(devh(big * 20, world)) / b->padding);
            h += 2 * s32(u16(devv(big * 20, world)) / b->padding);
        }
        if (textframed(&b->frame)) {
            rctg t{};
            DQryBorderTotal(&b->frame, &t);
            w += s32(t.left) + t.right;
            h += s32(t.top) + t.bottom;
        }
    }
    if (world) {
        // A caller that measured with the mapping on gets its size in world units.
        SSetWorldOn();
        w = v2wwidth(sat(w));
        h = v2wheight(sat(h));
    }
    out->height = sat(h);
    out->width = sat(w);
    return any ? 1 : 0;
}

u16 textrend(textblk *b) {
    if (hidden(b)) return 0;
    // A copy is tested, so the block keeps its full rectangle. Leaving here comes before
    // DGroupOpen, so no group stays open.
    rctg vis = b->r;
    if (!WNIntVisRectangle(&vis)) return 0;
    DGroupOpen();
    u16 world = DQryWorldOn();
    rctg r = b->r;
    if (world) {
        // The rectangle has to be converted before the mapping goes off.
        w2vrctg(&r);
        SSetWorldOff();
    }
    if (textframed(&b->frame)) {
        DPaintBorder(&b->frame, r);
        rctg t{};
        DQryBorderTotal(&b->frame, &t);
        r = rctg{sat(s32(r.top) + t.top), sat(s32(r.left) + t.left), sat(s32(r.bottom) - t.bottom),
                 sat(s32(r.right) - t.right)};
    }
    s16 ph = 0, pv = 0;
    padding(b, world, &ph, &pv);
    r = rctg{sat(s32(r.top) + pv), sat(s32(r.left) + ph), sat(s32(r.bottom) - pv), sat(s32(r.right) - ph)};
    s32 n = linecount(b->source), base = 0, descent = 0;
    bool any = false;
    uchar text[LSTR_BUF];
    for (s32 i = 0; i < n; ++i) {
        grstyle st{};
        if (!graftext(&b->source, s16(i), text, &st)) {
            if (any) base += DQryLeading() + DQryHeight();
            continue;
        }
        SSetFont(&st.font);
        // For turned text base is an x position counted from the left edge, otherwise a y position
        // counted from the top.
        base = any ? base + descent + DQryLeading() + DQryAscent() : (b->angle ? r.left : r.top) + DQryAscent();
        descent = DQryDescent();
        any = true;
        // Bits 12 and 13 hold the alignment: 2 centres, 3 aligns right, other values align left.
        u16 align = u16((st.fmt >> 12) & 3);
        if (!b->angle) {
            s16 y = sat(base);
            if (align == 2)
                SJustifyText(mkcoor(s16((s32(r.left) + r.right) / 2), y), text, 1);
            else if (align == 3)
                SJustifyText(mkcoor(r.right, y), text, 2);
            else
                DDrawText(mkcoor(r.left, y), text);
        } else {
            // Turned text reads upwards, so its left end lies at r.bottom and its right end at
            // r.top.
            s16 x = sat(base);
            if (align == 2)
                SRotateText(mkcoor(x, s16((s32(r.top) + r.bottom) / 2)), text, 1, 90, 0);
            else if (align == 3)
                SRotateText(mkcoor(x, r.top), text, 2, 90, 0);
            else
                SRotateText(mkcoor(x, r.bottom), text, 0, 90, 0);
        }
    }
    if (world) SSetWorldOn();
    DGroupClose();
    return 1;
}

void tblkrend(textblk *b) {
    if (!b) return;
    // The rectangle and frame change below, so the work is done on a copy and the caller's block
    // stays as it was.
    textblk c = *b;
    rctg r = c.r;
    w2vrctg(&r);
    SSetWorldOff();
    if (textframed(&c.frame)) {
        DPaintBorder(&c.frame, r);
        rctg t{};
        DQryBorderTotal(&c.frame, &t);
        r = rctg{sat(s32(r.top) + t.top), sat(s32(r.left) + t.left), sat(s32(r.bottom) - t.bottom),
                 sat(s32(r.right) - t.right)};
        // Clearing both values that textframed tests keeps the calls below from counting and
        // painting the frame a second time.
        c.frame.fillback &= 0x00FFFFFF;
        c.frame.fill = drsetpattern(c.frame.fill, 0);
    }
    gsize sz{};
    if (textsize(&c, &sz)) {
        // With left 100, right 300 and width 80 the text starts at 160 and ends at 240.
        s16 left = s16((s32(r.left) + r.right - sz.width) / 2);
        s16 top = s16((s32(r.top) + r.bottom - sz.height) / 2);
        c.r = rctg{top, left, sat(s32(top) + sz.height), sat(s32(left) + sz.width)};
        textrend(&c);
    }
    SSetWorldOn();
}
