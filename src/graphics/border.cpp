// Object borders: the space a border takes, its shadow, fill and frame,
// and the three-dimensional button frame. Drawing goes through the slots
// and the convenience operations, so borders print as they show.
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "graphics/xdraw.h"
#include "shell/resources.h"

namespace {
// Works out how much room an object's border takes and paints that border into a rectangle. The
// top byte of fillback carries the frame kind, the shadow kind and the flags 32 (round corners),
// 64 (pressed) and 128 (default button). DPaintBorder turns world mapping off, then paints shadow,
// fill and frame in that order, so that later parts cover earlier ones. Button, sunken and etched
// kinds leave that path early for DButtBorder or sunken_or_etched, which build their edges from
// edge_shades and bevel. Brush, pen, roundx, roundy and outborder are shared drawing state, so the
// order in which they are set matters.
u8 style_of(const border *b) { return u8(b->fillback >> 24); }
s16 frame_kind(const border *b) { return s16(style_of(b) & BORDER_FRAME_MASK); }
s16 shadow_kind(const border *b) { return s16(style_of(b) & BORDER_SHADOW_MASK); }

// Twips to pixels on one axis: world sizes while mapping is on.
s16 hsize(s16 twips) { return worldon ? w2vwidth(twips) : t2d(cport().zdpix, twips); }
s16 vsize(s16 twips) { return worldon ? w2vheight(twips) : t2d(cport().zdpiy, twips); }

s16 sgn(s32 v) { return s16(v < 0 ? -1 : 1); }

// Both ends belong to the rectangle: 0 to 9 shrunk by 2 becomes 2 to 7.
rctg shrink(rctg r, s32 by) {
    return rctg{s16(r.top + by), s16(r.left + by), s16(r.bottom - by), s16(r.right - by)};
}

// Light and dark of three-dimensional edges as brushes and pens: shades of
// the face's background on a colour port, white on black through pattern 4
// and black on a monochrome one.
struct shades {
    // Each shade is a foreground and background pair for SSetBrush or SSetPen. On a colour port
    // the foreground has pattern 20, which paints with the background colour.
    drcolor light, lightback, dark, darkback;
};
shades edge_shades(drcolor face) {
    shades s{};
    if (!cport().colorflag) {
        s.light = drsetpattern(whitergb, 4);
        s.lightback = blackrgb;
        s.dark = s.darkback = drsetpattern(blackrgb, 1);
        return s;
    }
    u8 l[4] = {}, d[4] = {};
    DShadowColor(face, 0, l);
    DShadowColor(face, 1, d);
    s.lightback = mkdrcolor(l[0], l[1], l[2], 1);
    s.darkback = mkdrcolor(d[0], d[1], d[2], 1);
    s.light = drsetpattern(s.lightback, 20);
    s.dark = drsetpattern(s.darkback, 20);
    return s;
}
void use_light(const shades &s) { SSetBrush(s.light, s.lightback); }
void use_dark(const shades &s) { SSetBrush(s.dark, s.darkback); }

// A band of n pixels along one edge.
void top_band(rctg r, s32 n) { DFillRectangle(rctg{r.top, r.left, s16(r.top + n - 1), r.right}); }
// The n - 1 comes from inclusive ends: from left 10, a band of 2 covers columns 10 and 11.
void left_band(rctg r, s32 n) { DFillRectangle(rctg{r.top, r.left, r.bottom, s16(r.left + n - 1)}); }

// The list needs at least one point, since the first is read again to close the outline.
void polygon(std::initializer_list<coor> pts) {
    DOpenPolygon();
    bool first = true;
    for (coor p : pts) {
        if (first)
            SMoveTo(p);
        else
            SLineTo(p);
        first = false;
    }
    SLineTo(*pts.begin());
    DClosePolygon();
    DFillPolygon();
    DKillPolygon();
}

// The right and bottom bevels of n pixels as polygons.
void right_bottom(rctg r, s32 n) {
    // The edge from (right, top) to (right - n, top + n) is slanted, so the two shades meet on a
    // diagonal in that corner; the second polygon does the same at the bottom left.
    polygon({mkcoor(r.right, r.bottom), mkcoor(r.right, r.top), mkcoor(s16(r.right - n), s16(r.top + n)),
             mkcoor(s16(r.right - n), r.bottom)});
    polygon({mkcoor(r.right, r.bottom), mkcoor(r.left, r.bottom), mkcoor(s16(r.left + n), s16(r.bottom - n)),
             mkcoor(r.right, s16(r.bottom - n))});
}

// A bevel of n pixels: the top and left bands in one shade, the right and
// bottom ones in the other (with a pen of 5 twips).
void bevel(rctg r, s32 n, drcolor tl, drcolor tlback, drcolor br, drcolor brback) {
    SSetBrush(tl, tlback);
    top_band(r, n);
    left_band(r, n);
    SSetPen(br, brback, 5);
    SSetBrush(br, brback);
    // Has to follow the bands, which run the full width and height: the polygons cover the band
    // ends and so cut the slanted corners.
    right_bottom(r, n);
}

// One axis of the shadow: the offset, cut to half the size, takes its
// room from the object's side and starts the shadow there.
void offset_shadow(s16 &off, s16 &lo, s16 &hi, s16 &shlo, s16 &shhi) {
    s32 size = s32(hi) - lo + 1;
    // Keeps at least half of the object: with 0 to 9 and an offset of 8, 16 exceeds 10 and the
    // offset becomes 5. The caller sees the cut value and goes on using it for the shadow's sides.
    if (std::abs(s32(off)) * 2 > size) off = s16(sgn(off) * (size / 2));
    // The shadow's ends must come in equal to the object's, as only one of them is moved. For 0 to
    // 99, an offset of 4 leaves the object 0 to 95 and the shadow 4 to 99; an offset of -4 gives 4
    // to 99 and 0 to 95.
    if (off < 0) {
        lo = s16(lo - off);
        shhi = s16(hi + off);
    } else {
        hi = s16(hi - off);
        shlo = s16(lo + off);
    }
}

void set_pen(const pen &p, s16 width) { SSetPen(p.color, p.back, width); }

// Kind 24: a sunken face; kind 28: an etched frame.
void sunken_or_etched(const border *b, rctg r, s16 kind) {
    s32 s1 = scaleit(1);
    if (drpattern(b->fill)) {
        SSetBrush(style_of(b) & 64 ? drsetpattern(armColor, 1) : b->fill, b->fillback);
        DFillRectangle(r);
    }
    // Pattern 0 in the frame colour means no edges, though the fill above has been painted.
    if (!drpattern(b->frame.color)) return;
    shades s = edge_shades(b->fillback);
    if (kind == BORDER_FRAME_SUNKEN) {
        bevel(r, s1, s.dark, s.darkback, s.light, s.lightback);
        return;
    }
    SSetPen(s.light, s.lightback, 20);
    DFrameRectangle(r);
    DFrameRectangle(shrink(r, s1));
    // The dark frame covers the top and left of the outer light one and the bottom and right of
    // the inner one. What stays light is the outer bottom and right and the inner top and left,
    // which reads as a groove.
    SSetPen(s.dark, s.darkback, 20);
    DFrameRectangle(rctg{r.top, r.left, s16(r.bottom - s1), s16(r.right - s1)});
}
}  // namespace

u16 DQryBorderTotal(border *b, rctg *out) {
    // Without a border or a place for the answer nothing is written and 0 comes back.
    if (!b || !out) return 0;
    s16 kind = frame_kind(b);
    dport &p = cport();
    s32 h = 0, v = 0;
    s16 pwh = hsize(b->frame.width), pwv = vsize(b->frame.width);
    switch (kind) {
    case BORDER_FRAME_NONE: break;
    case BORDER_FRAME_DOUBLE:
        // Room for one side: two pen widths and a gap of 40 twips. The thick kinds take 80, as one
        // of their two lines is drawn 40 twips wider.
        h = 2 * pwh + t2d(p.zdpix, 40);
        v = 2 * pwv + t2d(p.zdpiy, 40);
        break;
    case BORDER_FRAME_THICKINNER:
    case BORDER_FRAME_THICKOUTER:
        h = 2 * pwh + t2d(p.zdpix, 80);
        v = 2 * pwv + t2d(p.zdpiy, 80);
        break;
    // A default button needs 4 for its outer ring and 2 for the bevel, the same insets DButtBorder
    // uses; a plain one needs the bevel only.
    case BORDER_FRAME_BUTTON: h = v = style_of(b) & 128 ? scaleit(6) : scaleit(2); break;
    case BORDER_FRAME_SUNKEN:
    case BORDER_FRAME_ETCHED: h = v = scaleit(2); break;
    default:
        h = pwh;
        v = pwv;
        break;
    }
    s32 top = v, bottom = v, left = h, right = h;
    // The shadow adds room only on the side it falls to: a shift of -3 across adds 3 on the left
    // and nothing on the right. Kinds from the button up are painted without a shadow, so they get
    // no room for one.
    if (kind < BORDER_FRAME_BUTTON && shadow_kind(b)) {
        s16 sx = hsize(b->shadowdx), sy = vsize(b->shadowdy);
        if (sx > 0)
            right += sx;
        else
            left -= sx;
        if (sy > 0)
            bottom += sy;
        else
            top -= sy;
    }
    // The sums are made in 32 bits and cut to the 16-bit range before they are converted or
    // stored.
    auto c = [](s32 x) { return s16(x < -32768 ? -32768 : x > 32767 ? 32767 : x); };
    if (worldon) {
        // Top and bottom change places while mapping is on.
        out->top = v2wheight(c(bottom));
        out->bottom = v2wheight(c(top));
        out->left = v2wwidth(c(left));
        out->right = v2wwidth(c(right));
    } else {
        *out = rctg{c(top), c(left), c(bottom), c(right)};
    }
    return 1;
}

u16 DPaintBorder(border *b, rctg r) {
    if (!b) return 0;
    s16 kind = frame_kind(b), skind = shadow_kind(b);
    u8 style = style_of(b);
    dport &p = cport();
    // Sizes first, as world sizes while mapping is on.
    s16 pw = kind == BORDER_FRAME_NONE ? 0 : hsize(b->frame.width);
    // Read before mapping is turned off, because hsize chooses its conversion by worldon.
    s16 sx = hsize(b->shadowdx), sy = hsize(b->shadowdy);
    // Remembered so that both ways out below can turn mapping on again.
    u16 keepworld = worldon;
    if (worldon) {
        w2vrctg(&r);
        SSetWorldOff();
    }
    // Distance from the outer frame to the inner one. The thick outer kind gets 40 twips more than
    // the other two, matching its wider outer pen.
    s32 t = pw;
    if (kind == BORDER_FRAME_DOUBLE || kind == BORDER_FRAME_THICKINNER) t += t2d(p.zdpix, 60);
    if (kind == BORDER_FRAME_THICKOUTER) t += t2d(p.zdpix, 100);
    if (kind >= BORDER_FRAME_BUTTON) {
        if (kind == BORDER_FRAME_BUTTON)
            DButtBorder(&r, b, &b->frame, 0, style & 64 ? 1 : 0, style & 128 ? 1 : 0);
        else
            sunken_or_etched(b, r, kind);
        if (keepworld) SSetWorldOn();
        return 1;
    }
    // Starts as a copy because offset_shadow moves just one end on each axis.
    rctg sh = r;
    if (skind) {
        offset_shadow(sx, r.left, r.right, sh.left, sh.right);
        offset_shadow(sy, r.top, r.bottom, sh.top, sh.bottom);
    }
    rctg inner = kind <= BORDER_FRAME_SINGLE ? r : shrink(r, t);
    DGroupOpen();
    set_pen(b->frame, b->frame.width);
    u32 k = b->shadowback >> 24;
    if (!p.colorflag || (curwin->wflags & 1)) {
        // Mixes the shadow colour with white by the strength k and keeps its pattern byte. A
        // channel of 100 with k = 51 gives 255 - 51 * 155 / 255 = 224; k = 255 leaves the colour
        // as it is.
        drcolor c = b->shadow;
        if (k) {
            drcolor out = c & 0xFF000000;
            for (int i = 0; i < 3; i++) {
                double v = double((c >> (8 * i)) & 0xFF);
                out |= u32(realcoord(255 - double(k) * (255 - v) / 255.0)) << (8 * i);
            }
            c = out;
        }
        SSetBrush(c, b->shadowback);
    } else {
        SSetBrush(b->shadow, b->shadowback);
    }
    outborder = 0;
    bool round = style & 32;
    if (round) {
        // The shorter side in pixels, brought back to a zoom of 100: 48 pixels at zoom 200 count
        // as 24. From 16 to 36 the corner follows the zoom alone, here (200 + 6) / 12 = 17; other
        // sizes are left to DRoundSize.
        s32 m = std::min(s32(inner.right) - inner.left + 1, s32(inner.bottom) - inner.top + 1) * 100 /
                (p.zoom > 0 ? p.zoom : 100);
        if (m >= 16 && m <= 36) {
            roundx = s16((p.zoom + 6) / 12);
            roundy = s16(s32(roundx) * p.zdpiy / (p.zdpix > 0 ? p.zdpix : 1));
        } else {
            DRoundSize(&inner);
        }
    } else {
        roundx = roundy = 0;
    }
    // Half the corner size plus the pen width: roundx 8 with a pen of 1 gives a = 5, and roundx
    // becomes 10. Square corners stay at 0.
    s32 a = std::abs(pw + roundx / 2), bb = std::abs(pw + roundy / 2);
    if (roundx || roundy) {
        roundx = s16(2 * a);
        roundy = s16(2 * bb);
    }
    s16 sidewidth = b->frame.width;
    s32 ex = 0, ey = 0;
    // For round corners the slanted sides must start where a line along the shadow's direction
    // touches the curve; ex and ey are the distances of that point from the rectangle's corner.
    // Both offsets are nonzero here, so D is never 0.
    if (skind == BORDER_SHADOW_SOLID && sx && sy && round) {
        double D = std::sqrt(double(sx) * sx + double(sy) * sy);
        double big = std::max(std::abs(double(sx)), std::abs(double(sy)));
        sidewidth = kind == BORDER_FRAME_NONE ? 0 : d2t(p.zdpix, realcoord(pw * big / D + 1.0));
        ex = a - realcoord(a * std::abs(double(sy)) / D + 1.5);
        ey = bb - realcoord(bb * std::abs(double(sx)) / D + 1.5);
    }
    auto exclude = [&](rctg x) { round ? SExcClipRoundRect(x) : SExcClipRect(x); };
    bool filled = drpattern(b->fill) != 0;
    if (skind == BORDER_SHADOW_SHADED && drpattern(b->shadow)) {
        // With a fill, the object's area is taken out of the clip before the shadow is drawn;
        // without one, the shadow may show through.
        SSaveClip();
        if (filled) exclude(r);
        round ? DShadeRoundRectangle(sh, s16(k)) : DShadeRectangle(sh, s16(k));
        SRestoreClip();
    } else if (skind == BORDER_SHADOW_SOLID) {
        SSaveClip();
        if (filled) exclude(r);
        if (kind == BORDER_FRAME_NONE)
            round ? DFillRoundRectangle(sh) : DFillRectangle(sh);
        else
            round ? DPaintRoundRectangle(sh) : DPaintRectangle(sh);
        // A solid shadow shifted on both axes leaves gaps at two corners, so slanted sides join
        // the object to it. A shift on one axis leaves no such gap.
        if (sx && sy) {
            set_pen(b->frame, sidewidth);
            exclude(shrink(sh, t));
            s32 q = pw > 0 ? pw - 1 : 0;
            // A shift down and right needs sides at the bottom left and top right corners; with
            // opposite signs they sit at the top left and bottom right.
            bool mixed = (sx < 0) != (sy < 0);
            auto P = [](s32 h, s32 v) { return mkcoor(s16(h), s16(v)); };
            if (drpattern(b->shadow)) {
                if (mixed)
                    polygon({P(r.left + q + ex, r.top + q + ey), P(sh.left + q + ex, sh.top + q + ey),
                             P(sh.right - ex - q, sh.bottom - ey - q), P(r.right - ex - q, r.bottom - ey - q)});
                else
                    polygon({P(r.left + q + ex, r.bottom - ey - q), P(sh.left + q + ex, sh.bottom - ey - q),
                             P(sh.right - ex - q, sh.top + q + ey), P(r.right - ex - q, r.top + q + ey)});
            }
            if (kind != BORDER_FRAME_NONE) {
                if (mixed) {
                    DDrawLine(P(r.left + ex, r.top + ey), P(sh.left + ex, sh.top + ey));
                    DDrawLine(P(sh.right - q - ex, sh.bottom - q - ey), P(r.right - q - ex, r.bottom - q - ey));
                } else {
                    DDrawLine(P(r.left + ex, r.bottom - q - ey), P(sh.left + ex, sh.bottom - q - ey));
                    DDrawLine(P(sh.right - q - ex, sh.top + ey), P(r.right - q - ex, r.top + ey));
                }
            }
            // The frames below rely on this pen, so the width used for the slanted sides must not
            // stay.
            set_pen(b->frame, b->frame.width);
        }
        SRestoreClip();
    }
    if (filled) {
        SSetBrush(style & 64 ? drsetpattern(armColor, 1) : b->fill, b->fillback);
        round ? DFillRoundRectangle(r) : DFillRectangle(r);
    }
    auto frame = [&](rctg x) { round ? DFrameRoundRectangle(x) : DFrameRectangle(x); };
    if (kind != BORDER_FRAME_NONE) {
        s16 w = b->frame.width;
        if (kind == BORDER_FRAME_THICKOUTER) set_pen(b->frame, s16(w + 40));
        frame(r);
        if (kind == BORDER_FRAME_THICKOUTER) set_pen(b->frame, w);
        if (kind != BORDER_FRAME_SINGLE) {
            if (roundx || roundy) {
                roundx = s16((a + 1) * 2);
                // The inner frame uses its own corner size, worked out from a and bb, not from the
                // current roundx and roundy.
                roundy = s16((bb + 1) * 2);
            }
            if (kind == BORDER_FRAME_THICKINNER) set_pen(b->frame, s16(w + 40));
            frame(inner);
            if (kind == BORDER_FRAME_THICKINNER) set_pen(b->frame, w);
        }
    }
    DGroupClose();
    outborder = 1;
    if (keepworld) SSetWorldOn();
    return 1;
}

u16 DButtBorder(rctg *r, border *face, pen *edge, u16, u16 pressed, u16 isdefault) {
    if (!r || !face || !edge) return 0;
    // Works on a copy, so the caller's rectangle stays as it was.
    rctg R = *r;
    s32 s1 = scaleit(1), s2 = scaleit(2), s4 = scaleit(4);
    bool filled = drpattern(face->fill) != 0, edged = drpattern(edge->color) != 0;
    shades s = edge_shades(face->fillback);
    SSetBrush(face->fill, face->fillback);
    if (isdefault) {
        if (filled) DFillRectangle(R);
        if (edged) {
            use_dark(s);
            // Equal left and right, or top and bottom, give lines one pixel thick. They form a
            // ring of dark top and left, light bottom and right, and the button itself then moves
            // in by s4.
            DFillRectangle(rctg{R.top, R.left, R.bottom, R.left});
            DFillRectangle(rctg{R.top, R.left, R.top, R.right});
            use_light(s);
            DFillRectangle(rctg{R.bottom, s16(R.left + s1), R.bottom, R.right});
            DFillRectangle(rctg{R.top, R.right, R.bottom, R.right});
        }
        R = shrink(R, s4);
    }
    if (pressed) {
        // Swapping the two shades is what makes the button look pushed in; the raised case below
        // passes them the other way round.
        if (edged) bevel(R, s2, s.dark, s.darkback, s.light, s.lightback);
        if (filled) {
            R = shrink(R, s2);
            if (cport().colorflag) {
                SSetBrush(drsetpattern(armColor, 1), whitergb);
                DFillRectangle(R);
            } else {
                SSetPen(whitergb, whitergb, 20);
                DFrameRectangle(R);
                R = shrink(R, s1);
                SSetBrush(blackrgb, blackrgb);
                DFillRectangle(R);
            }
        }
        return 1;
    }
    if (edged) bevel(R, s2, s.light, s.lightback, s.dark, s.darkback);
    if (filled) {
        R = shrink(R, s2);
        // Set again because bevel leaves the brush on its second shade.
        SSetBrush(face->fill, face->fillback);
        DFillRectangle(R);
    }
    return 1;
}
