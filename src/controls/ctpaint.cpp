// Control painting: the geometry fix-up, name and title, frames, the
// shaded arrows and indicators, list rows, the number wheel's layout and
// the picker highlight.
#include "controls/ctpriv.h"
#include "lib/ustr.h"
#include "shell/invert.h"
#include "shell/resources.h"

#include <cmath>
#include <cstring>

// ---- Small drawing helpers ------------------------------------------------------

void ctpolygon(std::initializer_list<coor> pts) {
    // Needs at least one point, since the outline is closed by a line back to the first. The
    // polygon is filled before it is killed.
    DOpenPolygon();
    bool first = true;
    for (coor p : pts) {
        if (first) SMoveTo(p);
        else SLineTo(p);
        first = false;
    }
    SLineTo(*pts.begin());
    DClosePolygon();
    DFillPolygon();
    DKillPolygon();
}

void ctfill(const rctg &r, const brush &b) {
    // Rectangles with crossed edges are skipped; equal edges still fill.
    if (r.bottom < r.top || r.right < r.left) return;
    SSetBrush(b.color, b.back);
    DFillRectangle(r);
}

brush ctsolidface(const ctrl *c) { return brush{drsetpattern(c->frame.fill, 1), c->frame.fillback}; }

bool ctdialogwindow() { return curwin && (curwin->winkind == WKIND_DIALOG || curwin->winkind == WKIND_MODELESS); }

void ctshades(const ctrl *c, brush *light, brush *dark) {
    // Without colour the light shade is a white and black pattern and the dark one solid black.
    // With colour both derive from the frame's background through DShadowColor. Needs a current
    // window.
    if (!curwin->port.colorflag) {
        *light = brush{drsetpattern(whitergb, 4), drsetpattern(blackrgb, 1)};
        *dark = brush{drsetpattern(blackrgb, 1), drsetpattern(blackrgb, 1)};
        return;
    }
    u8 l[4] = {}, d[4] = {};
    DShadowColor(c->frame.fillback, 0, l);
    DShadowColor(c->frame.fillback, 1, d);
    *light = brush{mkdrcolor(l[0], l[1], l[2], 20), mkdrcolor(l[0], l[1], l[2], 1)};
    *dark = brush{mkdrcolor(d[0], d[1], d[2], 20), mkdrcolor(d[0], d[1], d[2], 1)};
}

// ---- Geometry -------------------------------------------------------------------

s16 getx(s16 size) {
    // Turns a vertical size into the horizontal one that looks equal when the two resolutions
    // differ. Size 10 at 96 across and 72 down gives 133 tenths, rounded to 13. Equal resolutions,
    // or a vertical one of zero, return the size as it is.
    s32 h = curwin->port.zdpix, v = curwin->port.zdpiy;
    if (h == v || v <= 0) return size;
    return s16((s32(size) * h * 10 / v + 5) / 10);
}

// The name followed by ": " (the caller's 256-byte buffer).
static clstr namecolon(const ctrl *c, uchar *buf) {
    // The cut at 253 leaves room for the length byte, the colon and the space: 1 + 253 + 2 fills
    // the 256 bytes.
    u16 n = c->name[0];
    if (n > 253) n = 253;
    memcpy(buf + 1, c->name + 1, n);
    buf[n + 1] = ':';
    buf[n + 2] = ' ';
    buf[0] = u8(n + 2);
    return buf;
}

static bool showsname(const ctrl *c) {
    return c->ctkind != CT_BUTTON && c->name && c->name[0] && (c->flags & CTF_NAME);
}

// Measures whichever font is current, so callers set the label font first.
static s16 bandheight() { return s16(DQryHeight() + 2 * ctv(60)); }

s16 titlesize(ctrl *c) {
    if (!c->title || !c->title[0] || !(c->flags & CTF_TITLE)) return 0;
    DSetFont(&c->labelfont);
    // Rounds up to an even height: a band of 14 gives 15, then 16.
    s16 h = s16(bandheight() + 1);
    return s16(h + (h & 1));
}

// Sets c->inner in coordinates local to the control, with 0,0 at the corner of outer, to match the
// origin that CTPaint sets. Border, title and name are taken off in turn; buttons and pop-downs
// keep the whole rectangle. ctfixbutton runs last because inner must be in place by then.
void CTFixUp(ctrl *c, rctg *outer) {
    rctg r{0, 0, s16(outer->bottom - outer->top), s16(outer->right - outer->left)};
    if (c->ctkind != CT_BUTTON && c->ctkind != CT_POPDOWN) {
        rctg b{};
        DQryBorderTotal(&c->frame, &b);
        r.top = s16(r.top + b.top + titlesize(c));
        r.left = s16(r.left + b.left);
        r.bottom = s16(r.bottom - b.bottom);
        r.right = s16(r.right - b.right);
        if (showsname(c)) {
            uchar buf[LSTR_BUF];
            DSetFont(&c->labelfont);
            r.left = s16(r.left + DQryTextLength(namecolon(c, buf)));
        }
    }
    c->inner = r;
    if (c->ctkind == CT_BUTTON) ctfixbutton(c);
}

void draw_title(ctrl *c, rctg *r) {
    if (!c->title || !c->title[0] || !(c->flags & CTF_TITLE)) return;
    DSetFont(&c->labelfont);
    rctg band{r->top, r->left, s16(r->top + bandheight()), r->right};
    DSaveClip();
    // The clip keeps a long title inside its band. Moving r->top below the band afterwards makes
    // CTPaint put the frame under the title.
    DIntClipRectangle(band);
    ctfill(band, c->titlebrush);
    rctg b{};
    DQryBorderTotal(&c->frame, &b);
    s16 x = s16(band.left + b.left + scaleit(1));
    s16 y = s16((band.top + band.bottom) / 2 + DQryAscent() / 2);
    CTDrawText(mkcoor(x, y), c->title, c->titleqkpos);
    DRestoreClip();
    r->top = s16(band.bottom + 1);
}

void draw_name(ctrl *c, rctg *r) {
    if (!showsname(c)) return;
    uchar buf[LSTR_BUF];
    clstr t = namecolon(c, buf);
    DSetFont(&c->labelfont);
    // Half the ascent below the middle puts the baseline where the text looks centred: from 0 to
    // 20 with an ascent of 12, it is 16.
    s16 y = s16((r->top + r->bottom) / 2 + DQryAscent() / 2);
    CTDrawText(mkcoor(r->left, y), t, c->nameqkpos);
    r->left = s16(r->left + DQryTextLength(t));
}

// ---- Painting a control ---------------------------------------------------------

static void setstyle(border *b, u8 style) { b->fillback = (b->fillback & 0x00FFFFFF) | (u32(style) << 24); }
static u8 styleof(const border &b) { return u8(b.fillback >> 24); }

// The frame of a field or list with its own scroll bar: the bar's strip
// at the right stays outside the frame.
static void splitframe(ctrl *c, rctg w) {
    border f = c->frame;
    u8 st = styleof(f);
    u8 kind = st & BORDER_FRAME_MASK;
    // These frame kinds, and frames without a shadow, just get the background filled. Otherwise
    // the shadow is painted round the whole rectangle, bar included, from a copy of the border
    // with its frame bits off, and w shrinks to what is inside it.
    if (kind == 20 || kind == 24 || kind == 28 || !(st & BORDER_SHADOW_MASK)) {
        ctfill(w, ctface(c));
    } else {
        setstyle(&f, u8(st & ~BORDER_FRAME_MASK));
        f.fill = drsetpattern(f.fill, 0);
        DPaintBorder(&f, w);
        rctg t{};
        DQryBorderTotal(&f, &t);
        w = rctg{s16(w.top + t.top), s16(w.left + t.left), s16(w.bottom - t.bottom), s16(w.right - t.right)};
    }
    s16 height = s16(c->inner.bottom - c->inner.top);
    // For a list this equals the gap and bar width that ListFixUp reserves, so the two must change
    // together. A low field takes half its height as the bar's width.
    s16 strip = c->ctkind == CT_FIELD ? s16(scaleit(4) + (height < ctv(680) ? height / 2 : cth(340)))
                                       : s16(scaleit(5) + cth(340));
    w.right = s16(w.right - strip);
    border g = c->frame;
    // The shadow bits come off here, as the shadow has been dealt with around the full width.
    setstyle(&g, u8(st & ~BORDER_SHADOW_MASK));
    DPaintBorder(&g, w);
}

static bool hasownbar(const ctrl *c) {
    return (c->ctkind == CT_FIELD && c->k.field.scrollbar) || (c->ctkind == CT_LISTBOX && c->k.listbox.scrollbar);
}

// placement holds two rectangles, the control's place and a clip; without it c->inner serves as
// both. Name and title each shrink w before the frame is painted, so their order matters. A hidden
// control returns before any drawing state is touched.
void CTPaint(ctrl *c, rctg *placement) {
    if (!c || (c->flags & CTF_HIDDEN)) return;
    rctg outer = placement ? placement[0] : c->inner;
    rctg clip = placement ? placement[1] : c->inner;
    bool plain = c->ctkind == CT_BUTTON || c->ctkind == CT_POPDOWN;
    DSaveClip();
    DIntClipRectangle(outer);
    DIntClipRectangle(clip);
    DSetOrigin(mkcoor(outer.left, outer.top));
    rctg w{0, 0, s16(outer.bottom - outer.top), s16(outer.right - outer.left)};
    // Provisional: splitframe reads the full height from it, and CTFixUp then sets the real inner
    // rectangle.
    c->inner = w;
    if (!(c->flags & CTF_UNPAINTED)) {
        if (!plain) {
            draw_name(c, &w);
            draw_title(c, &w);
            if (hasownbar(c)) splitframe(c, w);
            else DPaintBorder(&c->frame, w);
        }
        CTFixUp(c, &outer);
        if (PaintFuncs[c->ctkind]) PaintFuncs[c->ctkind](c);
        rctg in = c->inner;
        do_response(5, c, cttl(in), 0, &in);
    }
    // The negated offset undoes the earlier origin shift, so the ghosting below can use outer in
    // the window's coordinates. This runs for unpainted controls too.
    DSetOrigin(mkcoor(s16(-outer.left), s16(-outer.top)));
    if (!(c->flags & CTF_UNPAINTED) && (c->flags & CTF_DIMMED) && !plain) WNGhostRectangle(outer);
    DRestoreClip();
}

// ---- Arrows ---------------------------------------------------------------------

namespace {
// Fractions are kept until P rounds them, so the inset corners do not gather rounding errors.
struct pt {
    double h, v;
};
coor P(pt p) { return mkcoor(s16(std::lround(p.h)), s16(std::lround(p.v))); }
pt lerp(pt a, pt b, double k) { return pt{a.h + (b.h - a.h) * k, a.v + (b.v - a.v) * k}; }
double dist(pt a, pt b) { return std::hypot(a.h - b.h, a.v - b.v); }

// A bevelled triangle: tip t, base b1-b2; lit says which of the edges
// t-b1, t-b2 and the base take the light shade.
void triangle(ctrl *c, pt t, pt b1, pt b2, const bool lit[3], u16 pressed) {
    brush face = ctsolidface(c), light, dark;
    ctshades(c, &light, &dark);
    if (pressed) std::swap(light, dark);
    SSetPen(face.color, face.back, 5);
    SSetBrush(face.color, face.back);
    ctpolygon({P(t), P(b1), P(b2)});
    double la = dist(b1, b2), lb = dist(t, b2), lc = dist(t, b1), per = la + lb + lc;
    if (per <= 0) return;
    // The incentre: each corner weighted by the length of the side opposite. Moving the corners
    // towards it insets the three edges evenly.
    pt in{(la * t.h + lb * b1.h + lc * b2.h) / per, (la * t.v + lb * b1.v + lc * b2.v) / per};
    double area = std::fabs((b1.h - t.h) * (b2.v - t.v) - (b2.h - t.h) * (b1.v - t.v)) / 2;
    double rin = 2 * area / per, w = scaleit(2), wb = scaleit(1);
    // rin is the radius of the inscribed circle, so k gives bands w thick: with rin 8 and w 2,
    // corners move a quarter of the way. In a triangle too small for that, k is 1 and the bands
    // meet at the centre.
    double k = rin > w ? w / rin : 1;
    pt ti = lerp(t, in, k), b1i = lerp(b1, in, k), b2i = lerp(b2, in, k);
    auto edge = [&](pt a, pt b, pt ai, pt bi, bool l) {
        const brush &s = l ? light : dark;
        SSetPen(s.color, s.back, 5);
        SSetBrush(s.color, s.back);
        ctpolygon({P(a), P(b), P(bi), P(ai)});
    };
    edge(t, b1, ti, b1i, lit[0]);
    edge(t, b2, ti, b2i, lit[1]);
    // Makes the base band wb thick instead of w; with w 2 and wb 1 it goes half as far in.
    double kb = w > 0 ? wb / w : 1;
    edge(b1, b2, lerp(b1, b1i, kb), lerp(b2, b2i, kb), lit[2]);
}

// An arrow pointing to side 0 left, 1 right, 2 up, 3 down of its
// rectangle: the tip at that side's middle, the base on the far side.
// Edges facing up or left are lit.
void arrow(ctrl *c, coor tl, coor br, u16 pressed, int side) {
    rctg r = ctrect(tl, br);
    double t = r.top, l = r.left, b = r.bottom, rt = r.right, mv = (t + b) / 2, mh = (l + rt) / 2;
    // Entries follow the order t-b1, t-b2, base. b1 is the upper or left base corner, so its edge
    // is lit on all four sides; the base is lit only for right and down.
    static const bool lit[4][3] = {{true, false, false}, {true, false, true}, {true, false, false}, {true, false, true}};
    const pt tips[4] = {{l, mv}, {rt, mv}, {mh, t}, {mh, b}};
    const pt b1[4] = {{rt, t}, {l, t}, {l, b}, {l, t}};
    const pt b2[4] = {{rt, b}, {l, b}, {rt, b}, {rt, t}};
    triangle(c, tips[side], b1[side], b2[side], lit[side], pressed);
}
void MOTIFLeftArrow(ctrl *c, coor tl, coor br, u16 pressed) { arrow(c, tl, br, pressed, 0); }
void MOTIFRightArrow(ctrl *c, coor tl, coor br, u16 pressed) { arrow(c, tl, br, pressed, 1); }
void MOTIFUpArrow(ctrl *c, coor tl, coor br, u16 pressed) { arrow(c, tl, br, pressed, 2); }
void MOTIFDownArrow(ctrl *c, coor tl, coor br, u16 pressed) { arrow(c, tl, br, pressed, 3); }
}  // namespace

void DrawLeftArrow(ctrl *c, coor tl, coor br, u16 pressed) { MOTIFLeftArrow(c, tl, br, pressed); }
void DrawRightArrow(ctrl *c, coor tl, coor br, u16 pressed) { MOTIFRightArrow(c, tl, br, pressed); }
void DrawUpArrow(ctrl *c, coor tl, coor br, u16 pressed) { MOTIFUpArrow(c, tl, br, pressed); }
void DrawDownArrow(ctrl *c, coor tl, coor br, u16 pressed) { MOTIFDownArrow(c, tl, br, pressed); }

// ---- Radio and check indicators ---------------------------------------------------

// The selected mark filling r (a rectangle, or the diamond in it).
static void selectedmark(rctg r, bool diamond) {
    auto fill = [&](rctg x, drcolor col) {
        SSetPen(col, col, 5);
        SSetBrush(col, col);
        if (!diamond) {
            DFillRectangle(x);
            return;
        }
        s16 mh = s16((x.left + x.right) / 2), mv = s16((x.top + x.bottom) / 2);
        ctpolygon({mkcoor(mh, x.top), mkcoor(x.right, mv), mkcoor(mh, x.bottom), mkcoor(x.left, mv)});
    };
    if (curwin->port.colorflag) {
        fill(r, drsetpattern(selectColor, 1));
        return;
    }
    // Without colour a white rim one unit wide sets the black mark off from the dark edges around
    // it.
    fill(r, drsetpattern(whitergb, 1));
    fill(ctinset(r, 1), drsetpattern(blackrgb, 1));
}

static void diamond(ctrl *c, coor tl, coor br, bool on) {
    rctg r = ctrect(tl, br);
    // An odd height grows by one so that the middle falls on a whole unit: 0 to 13 becomes 0 to
    // 14, with its middle at 7.
    if ((r.bottom - r.top) & 1) {
        r.bottom++;
        r.right++;
    }
    s16 mh = s16((r.left + r.right) / 2), mv = s16((r.top + r.bottom) / 2);
    brush face = ctface(c), light, dark;
    ctshades(c, &light, &dark);
    // Swapping the shades makes a selected diamond look pressed in.
    if (on) std::swap(light, dark);
    SSetPen(face.color, face.back, 5);
    SSetBrush(face.color, face.back);
    ctpolygon({mkcoor(mh, r.top), mkcoor(r.right, mv), mkcoor(mh, r.bottom), mkcoor(r.left, mv)});
    SSetPen(light.color, light.back, 5);
    DDrawLine(mkcoor(r.left, mv), mkcoor(mh, r.top));
    DDrawLine(mkcoor(mh, r.top), mkcoor(r.right, mv));
    SSetPen(dark.color, dark.back, 5);
    DDrawLine(mkcoor(r.left, mv), mkcoor(mh, r.bottom));
    DDrawLine(mkcoor(mh, r.bottom), mkcoor(r.right, mv));
    if (on) selectedmark(ctinset(r, 2), true);
}

void MOTIFDrawRadioOff(ctrl *c, coor tl, coor br) { diamond(c, tl, br, false); }
void MOTIFDrawRadioOn(ctrl *c, coor tl, coor br) { diamond(c, tl, br, true); }

// Gives null for a bad index or a control without an item table; the callers test for it.
static ctitem *itemat(ctrl *c, s16 i) {
    ctitem *items;
    u16 n;
    if (!getptrs(c, &items, &n) || i < 0 || i >= s16(n)) return nullptr;
    return &items[i];
}

void ctpaintradio(ctrl *c, s16 i) {
    ctitem *it = itemat(c, i);
    if (!it) return;
    rctg r = it->r;
    DSetFont(&c->font);
    s16 w = getx(s16(r.bottom - r.top));
    coor tl = cttl(r), br = mkcoor(s16(r.left + w), r.bottom);
    if (it->state) MOTIFDrawRadioOn(c, tl, br);
    else MOTIFDrawRadioOff(c, tl, br);
    DSetFont(&c->font);
    s16 x = s16(r.left + getx(DQryHeight()) + cth(60));
    CTDrawText(mkcoor(x, s16(r.bottom - DQryDescent())), it->label, it->qkpos);
}

void ctpaintcheckbox(ctrl *c, s16 i) {
    ctitem *it = itemat(c, i);
    if (!it) return;
    rctg r = it->r;
    DSetFont(&c->font);
    s16 bottom = s16(r.bottom - DQryDescent());
    s16 h = DQryAscent();
    h = s16(h + (h & 1));
    rctg box{s16(bottom - h), r.left, bottom, s16(r.left + getx(h))};
    brush light, dark;
    ctshades(c, &light, &dark);
    // Bit 1 shows the mark and wins over bit 2; a state of 2 shows a grey filling. Either bit
    // gives the box its sunken shades.
    bool set = it->state & 3;
    const brush &a = set ? dark : light, &b = set ? light : dark;
    // The whole box takes one shade, then strips along the bottom and right take the other, which
    // leaves the first as the top and left edges.
    ctfill(box, a);
    ctfill(rctg{s16(box.bottom - 1), box.left, box.bottom, box.right}, b);
    ctfill(rctg{box.top, s16(box.right - 1), box.bottom, box.right}, b);
    rctg in = ctinset(box, 2);
    if (!set) {
        ctfill(in, ctface(c));
    } else if (it->state & 1) {
        selectedmark(in, false);
    } else {
        brush g;
        ctgreybrush(&g, c->frame.frame.color, c->frame.frame.back);
        ctfill(in, g);
    }
    DSetFont(&c->font);
    s16 x = s16(r.left + getx(DQryHeight()) + cth(20));
    CTDrawText(mkcoor(x, bottom), it->label, it->qkpos);
}

void ctpaintlbitem(ctrl *c, s16 i, coor tl, coor br) {
    ctitem *it = itemat(c, i);
    rctg r = ctrect(tl, br);
    // A copy, so that the colour for selected text does not reach the control's own font.
    fontrec f = c->font;
    // 3 is a selected item marked by a running drag in dolistbox; 2 is its unselected counterpart
    // and is drawn plain.
    if (it && (it->state == 1 || it->state == 3)) {
        ctfill(r, brush{drsetpattern(c->font.color, 1), drsetpattern(c->font.color, 1)});
        u8 pat = drpattern(c->frame.fill);
        // Selected rows are filled with the font's colour, so the text takes the face's: fill for
        // pattern 1, fillback for pattern 20, else selfg.
        f.color = drsetpattern(pat == 1 ? c->frame.fill : pat == 20 ? c->frame.fillback : selfg, 1);
    } else {
        ctfill(r, ctface(c));
    }
    // The row's background is already filled, so a missing item or label still clears old text.
    if (!it || !it->label) return;
    DSaveClip();
    DIntClipRectangle(r);
    DSetFont(&f);
    DDrawText(mkcoor(s16(r.left + cth(60)), s16(r.top - 1 + DQryAscent())), it->label);
    DRestoreClip();
}

// ---- Number wheel and picker highlight --------------------------------------------

void NumFixUp(ctrl *c) {
    if (c->ctkind != CT_NUMBERWHEEL) return;
    auto &n = c->k.numwheel;
    rctg r = c->inner;
    s16 s2 = scaleit(2);
    // Each arrow is a square of side a. An inner height of 40 and a scaleit(7) of 7 give 20 - 7 =
    // 13.
    s16 h = s16((r.bottom - r.top) / 2), a = s16(h - scaleit(7));
    s16 left = s16(r.right - a - s2), right = s16(r.right - s2);
    n.up = rctg{s16(r.top + s2), left, s16(r.top + s2 + a), right};
    n.down = rctg{s16(r.bottom - s2 - a), left, s16(r.bottom - s2), right};
    DSetFont(&c->font);
    // The field is centred between the top of the up arrow and the bottom of the down arrow, and
    // sized by the font.
    s16 m = s16((n.down.bottom + n.up.top + 1) / 2);
    s16 half = s16(DQryHeight() / 2 + 1 + s2);
    n.fieldr = rctg{s16(m - half), s16(r.left + 2), s16(m + half), s16(left - scaleit(9))};
}

void drawpickhilite(ctrl *c, coor tl, coor br) {
    rctg r = ctrect(tl, br);
    // The pattern's background contrasts with the font: black when the font is white, white
    // otherwise.
    drcolor back = rgbcmp(c->font.color, whitergb) ? blackrgb : whitergb;
    // The wide patterned line goes first; the two thin black ones then mark its outer and inner
    // edges.
    SSetPen(drsetpattern(blackrgb, 4), drsetpattern(back, 1), 60);
    DFrameRectangle(r);
    DSetStdPen(blackrgb);
    DFrameRectangle(r);
    DFrameRectangle(ctinset(r, cth(60)));
}
