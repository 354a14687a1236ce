// Text drawing: at the pen, justified round a point, turned by a quarter,
// and the drawn styles X fonts lack (shadow, outline, underlines).
#include <algorithm>
#include <cstdlib>

#include "graphics/xdraw.h"
#include "lib/ustr.h"
#include "lib/xlate.h"

// Strings are translated into the shared display buffer, measured, and struck through gcstring,
// either by plain_text or, with FONT_OUTLINE, by OutlineFont. Turned text takes a longer way: it
// is drawn as bits in the work pixmap, read back, turned in client memory, put back and painted by
// stipple_work as a stipple in the text colour. The pixmap, its size and the colour caches are
// shared state, so DGetPixmap must succeed before the pixmap is used, and the bits it held may be
// gone afterwards.
s32 work_width = 0, work_height = 0;

namespace {
unsigned long curfg = ~0UL;  // foreground last given to gc_rotText

s16 ox() { return cport().originh; }
s16 oy() { return cport().originv; }
bool bold() { return fontstyle & FONT_BOLD; }
s16 points() { return loaded_points; }

// The text's characters in the display set, in the shared buffer; null
// when it cannot grow.
const char *display_chars(const u8 *chars, s16 n) {
    // An empty string rather than null, because callers take null as a failed translation. The
    // shared buffer must be used before another string is converted.
    if (n <= 0) return "";
    uchar *t = wcchars2ecchars(chars, u32(n), 1);
    return reinterpret_cast<const char *>(t);
}

s32 xwidth(const char *t, s16 n) {
    const s32 a = preview_advance(t, n);
    if (a >= 0) return a;
    XFontStruct *f = curxfont();
    return f && n > 0 ? fontwidth(f, t, n) : 0;
}

// The foreground of a text context; the cache of gcstring follows.
void setfg(GC gc, unsigned long pix) {
    XSetForeground(display, gc, pix);
    // A bare XSetForeground on gcstring would leave textfg_sent stale, so its colour changes have
    // to come through here.
    if (gc == xgc(gcstring)) textfg_sent = pix;
}

unsigned long shadowpixel() { return mapColor(mkdrcolor(153, 153, 153, 1)); }

// Shadow look on a screen context: grey on a colour port, the text colour
// through pattern 4 on a monochrome one.
void shadow_on(GC gc) {
    // The monochrome branch changes only the fill style, so a text_again on the same port must
    // follow before solid text is drawn.
    if (cport().colorflag)
        setfg(gc, shadowpixel());
    else
        XSetFillStyle(display, gc, FillStippled);
}

// The text colour and solid fill again.
void text_again(GC gc) {
    if (!cport().colorflag) XSetFillStyle(display, gc, FillSolid);
    setfg(gc, fontfg);
}

// White, or black for white text: the knocked-out centre.
unsigned long knockout() {
    drcolor c = cport().curfont.color;
    bool white = (c & 0xFFFFFF) == 0xFFFFFF;
    return mapColor(white ? blackrgb : whitergb);
}

void linewidth(GC gc, int w) { XSetLineAttributes(display, gc, unsigned(w), LineSolid, CapButt, JoinRound); }

// The text at (x, y); in the preview's page each character where the
// paper's widths put it.
void drawstring(Drawable dr, GC gc, s32 x, s32 y, const char *t, s16 n) {
    if (preview_advance(t, 0) < 0) {
        XDrawString(display, dr, gc, x, y, t, n);
        return;
    }
    // Each character centred in the room its paper width gives it.
    XFontStruct *f = curxfont();
    for (s16 i = 0; i < n; i++) {
        // The excess or shortage is shared by both sides: with room 10 and own width 6 the
        // character starts 2 pixels in, with room 6 and width 10 it starts 2 pixels early.
        const s32 at = preview_advance(t, i), room = preview_advance(t, i + 1) - at;
        const s32 own = f ? XTextWidth(f, t + i, 1) : room;
        XDrawString(display, dr, gc, x + at + (room - own) / 2, y, t + i, 1);
    }
}

// Plain text at (x, y) with shadow offset d, its underline and, when asked,
// its double underline; the X width.
s32 plain_text(s32 x, s32 y, const char *t, s16 n, s32 d, bool dbl) {
    s32 W = xwidth(t, n);
    // The width is returned even when nothing can be drawn, so the callers still move the pen by
    // it.
    if (n == 0 || !candraw()) return W;
    GC gc = xgc(gcstring);
    Drawable dr = cdrawable();
    bool shadow = fontstyle & FONT_SHADOW;
    // The shadow keeps the baseline and the text is lifted by d. It is struck first, or it would
    // cover parts of the text.
    if (shadow) {
        shadow_on(gc);
        drawstring(dr, gc, x + d, y, t, n);
        text_again(gc);
        drawstring(dr, gc, x, y - d, t, n);
    } else {
        drawstring(dr, gc, x, y, t, n);
    }
    XFontStruct *f = curxfont();
    s32 L = f ? f->min_bounds.lbearing : 0, D = f ? f->max_bounds.descent : 0;
    int lw = bold() ? 2 : 1;
    if (fontstyle & FONT_UNDERLINE) {
        linewidth(gc, lw);
        s32 row = y + D - 1;
        if (shadow) {
            shadow_on(gc);
            XDrawLine(display, dr, gc, x + L, row, x + W, row);
            text_again(gc);
            row -= d;
        }
        XDrawLine(display, dr, gc, x + L, row, x + W, row);
    }
    // The second line lies 2 * lw lower, which leaves a gap as thick as a line: y = 100, d = 2 and
    // lw = 1 give rows 101 and 103.
    if (dbl && (fontstyle & FONT_DOUBLEUNDERLINE)) {
        linewidth(gc, lw);
        XDrawLine(display, dr, gc, x + L, y + d - 1, x + W, y + d - 1);
        XDrawLine(display, dr, gc, x + L, y + d - 1 + 2 * lw, x + W, y + d - 1 + 2 * lw);
    }
    return W;
}
}  // namespace

// ---- At the pen ---------------------------------------------------------------------------

u16 DStringDraw(const u8 *chars, s16 n) {
    if (n < 0) n = 0;
    const char *t = display_chars(chars, n);
    if (!t) return 0;
    DSetTextGC();
    dport &p = cport();
    if (fontstyle & FONT_OUTLINE) {
        xpoint pos{s16(p.penh + ox()), s16(p.penv + oy())};
        if (candraw() && n) OutlineFont(cdrawable(), gcstring, &pos, reinterpret_cast<const u8 *>(t), n);
        // OutlineFont advances only the local pos, so the pen itself is moved here.
        p.penh = s16(p.penh + xwidth(t, n));
        DSetTextGC();
        return 1;
    }
    // Integer shadow offset from the loaded size: 24 points give 3 when bold and 2 otherwise. Very
    // small sizes give 0, and shadow and text coincide.
    s32 d = bold() ? points() >> 3 : points() / 10;
    s32 W = plain_text(p.penh + ox(), p.penv + oy(), t, n, d, true);
    p.penh = s16(p.penh + W);
    DSetTextGC();
    return 1;
}

u16 DDrawString(clstr text) {
    if (!text) return 0;
    if (!text[0]) return 1;
    return SStringDraw(text + 1, text[0]);
}

u16 DDrawText(coor p, clstr text) {
    if (!text) return 0;
    SMoveTo(p);
    return SStringDraw(text + 1, text[0]);
}

u16 DDrawTextLen(coor p, const u8 *chars, s16 count) {
    if (!chars) return 0;
    SMoveTo(p);
    return SStringDraw(chars, count);
}

u16 DDrawChar(u16 c) {
    u8 b = u8(c);
    return SStringDraw(&b, 1);
}

// ---- Justified ------------------------------------------------------------------------------

u16 DJustifyText(coor at, clstr text, u16 flags) {
    if (!text) return 1;
    s32 d = bold() ? points() / 12 : points() / 14;
    if (worldon) w2vcoor(&at);
    bool outline = fontstyle & FONT_OUTLINE;
    s32 x = coor_h(at), y = coor_v(at);
    // Plain text takes the port origin here and outlined text only when pos is made, so it is
    // added once on either path.
    if (!outline) x += ox(), y += oy();
    s16 n = text[0];
    const char *t = display_chars(text + 1, n);
    if (!t) return 0;
    s32 W = xwidth(t, n);
    dport &p = cport();
    if (flags & 2)
        x -= W;
    else if (flags & 1)
        x -= W >> 1;
    // y becomes the baseline. With 8 the given point lies on the ascent line, with 4 half an
    // ascent above the baseline, with neither on the baseline.
    if (flags & 8)
        y += p.ascent;
    else if (flags & 4)
        y += p.ascent >> 1;
    // Centres the line on the point: a line height of 16 and an ascent of 12 move the baseline up
    // 8 and down 12, so 4 down in all.
    if (flags & 32) y = y - (p.lineheight >> 1) + p.ascent;
    DSetTextGC();
    if (outline) {
        xpoint pos{s16(x + ox()), s16(y + oy())};
        if (candraw() && n) OutlineFont(cdrawable(), gcstring, &pos, reinterpret_cast<const u8 *>(t), n);
        DSetTextGC();
        return 1;
    }
    plain_text(x, y, t, n, d, false);
    p.penh = s16(p.penh + W);
    DSetTextGC();
    return 1;
}

// ---- Outlines ---------------------------------------------------------------------------------

u16 DrawOutlineString(unsigned long drawable, struct _XGC *g, xpoint *pos, const u8 *chars, s16 n, u16 onscreen) {
    if (!display || !g || !pos) return 0;
    GC gc = xgc(g);
    const char *t = reinterpret_cast<const char *>(chars);
    s32 x = pos->x, y = pos->y, W = xwidth(t, n);
    s32 e = DOutlineExtra(), s = DShadowExtra();
    bool shadow = fontstyle & FONT_SHADOW;
    Drawable dr = Drawable(drawable);
    // Nine strikes on a 3 x 3 grid, e apart to the right and upwards, thicken the text. The middle
    // copy is at (bx + e, by - e).
    auto nine = [&](s32 bx, s32 by) {
        for (s32 i = 0; i < 3; i++)
            for (s32 j = 0; j < 3; j++) XDrawString(display, dr, gc, bx + i * e, by - j * e, t, n);
    };
    if (!onscreen)
        XSetForeground(display, gc, 1);
    else if (shadow)
        shadow_on(gc);
    else
        setfg(gc, fontfg);
    // With a shadow this body is the shadow, and the inked body follows s higher; without one it
    // is the ink itself. The centre is struck last, on the middle copy of the ink: without a
    // shadow, e = 1 and s = 2 put it at x + 3, y - 1.
    nine(x + s, y);
    if (onscreen) text_again(gc);
    if (shadow) {
        nine(x, y - s);
        if (onscreen)
            setfg(gc, knockout());
        else
            XSetForeground(display, gc, 0);
        XDrawString(display, dr, gc, x + e, y - e - s, t, n);
    } else {
        if (onscreen)
            setfg(gc, knockout());
        else
            XSetForeground(display, gc, 0);
        XDrawString(display, dr, gc, x + e + s, y - e, t, n);
    }
    // Ink is put back because callers go on with this context; DRotateText draws its underline
    // next.
    if (onscreen)
        setfg(gc, fontfg);
    else
        XSetForeground(display, gc, 1);
    pos->x = s16(pos->x + W);
    return 1;
}

u16 OutlineFont(unsigned long drawable, struct _XGC *g, xpoint *pos, const u8 *chars, s16 n) {
    if (!display || !g || !pos) return 0;
    GC gc = xgc(g);
    // Taken first, because DrawOutlineString moves pos->x on and the underline needs the start.
    s32 x0 = pos->x, y0 = pos->y, W = xwidth(reinterpret_cast<const char *>(chars), n);
    DrawOutlineString(drawable, g, pos, chars, n, 1);
    setfg(gc, fontfg);
    if (fontstyle & FONT_UNDERLINE) {
        XFontStruct *f = curxfont();
        s32 L = f ? f->min_bounds.lbearing : 0, D = f ? f->max_bounds.descent : 0;
        s32 e = DOutlineExtra(), s = DShadowExtra();
        Drawable dr = Drawable(drawable);
        // A thin knocked-out line over a wide ink line leaves an edge one pixel thick above and
        // below: 3 less 1, or 4 less 2 when bold.
        int wide = bold() ? 4 : 3, thin = bold() ? 2 : 1;
        s32 row = y0 + D - 1;
        if (fontstyle & FONT_SHADOW) {
            shadow_on(gc);
            linewidth(gc, wide);
            XDrawLine(display, dr, gc, x0 + L + s, row, x0 + W + s + 2 * e, row);
            text_again(gc);
            row -= s;
            XDrawLine(display, dr, gc, x0 + L, row, x0 + W + e, row);
            setfg(gc, knockout());
            linewidth(gc, thin);
            XDrawLine(display, dr, gc, x0 + L + e, row, x0 + W, row);
        } else {
            // the ink line that the knocked-out centre hollows
            linewidth(gc, wide);
            XDrawLine(display, dr, gc, x0 + L, row, x0 + W + 2 * e, row);
            setfg(gc, knockout());
            linewidth(gc, thin);
            XDrawLine(display, dr, gc, x0 + L + e, row, x0 + W + e, row);
        }
        setfg(gc, fontfg);
    }
    return 1;
}

// ---- Work pixmap and its contexts ----------------------------------------------------------------

u16 DGetPixmap(s32 w, s32 h) {
    if (!display) return 0;
    if (work_pixmap && w <= work_width && h <= work_height) return 1;
    // Neither side shrinks here: with 100 x 40 held, a request for 60 x 80 makes 100 x 80, which
    // then serves both shapes.
    s32 nw = std::max(w, work_width), nh = std::max(h, work_height);
    // X sizes are 16-bit; beyond a drawable's coordinates nothing can be made.
    if (nw <= 0 || nh <= 0 || nw > 32767 || nh > 32767) {
        no_more_memory();
        return 0;
    }
    Pixmap pm = XCreatePixmap(display, rootwin, unsigned(nw), unsigned(nh), 1);
    if (!pm) {
        no_more_memory();
        return 0;
    }
    // The old pixmap goes only once the new one exists, so a failure leaves pixmap and sizes as
    // they were. Its bits are not copied and a new pixmap starts undefined, so callers must clear
    // or overwrite the part they use.
    if (work_pixmap) XFreePixmap(display, work_pixmap);
    work_pixmap = pm;
    work_width = nw;
    work_height = nh;
    return 1;
}

u16 DGetTextGC() {
    if (!display || !gc_rotText) return 0;
    if (!optimize_gcs || curfg != fontfg) {
        XSetForeground(display, xgc(gc_rotText), fontfg);
        curfg = fontfg;
    }
    return 1;
}

u16 DGetTextGC1(s32 mode) {
    if (!display || !gc_rotText1) return 0;
    GC gc = xgc(gc_rotText1);
    XGCValues v{};
    // Mode 1 paints zeros, for clearing; the default, reached with the 3 that callers pass, paints
    // ones. Mode 2 leaves the background alone, hence its own call with a shorter mask.
    switch (mode) {
    case 1:
        v.foreground = 0;
        v.background = 0;
        v.line_width = 1;
        v.fill_style = FillSolid;
        break;
    case 2:
        v.foreground = fontfg;
        v.line_width = 0;
        v.fill_style = FillStippled;
        XChangeGC(display, gc, GCForeground | GCLineWidth | GCFillStyle, &v);
        return 1;
    default:
        v.foreground = 1;
        v.background = 0;
        v.line_width = 1;
        v.fill_style = FillSolid;
        break;
    }
    XChangeGC(display, gc, GCForeground | GCBackground | GCLineWidth | GCFillStyle, &v);
    return 1;
}

void DFreeImage(struct _XImage *img) {
    if (!img) return;
    // XDestroyImage would free the data itself, but this buffer came from alloc or erralloc, so it
    // is released by vxfree and the pointer cleared first.
    vxfree(img->data);
    img->data = nullptr;
    XDestroyImage(img);
}

void gr_text_reset() {
    curfg = ~0UL;
    work_width = work_height = 0;
}

// Fills rectangle (x, y, w, h) of the current port in the text colour
// through the work pixmap, whose pixel (0, 0) lies at (x, y).
void stipple_work(s32 x, s32 y, s32 w, s32 h) {
    if (!candraw() || w <= 0 || h <= 0) return;
    // Precondition: gc_rotText has a stippled fill style. Only its colour, clip, stipple and
    // origin are set here.
    GC gc = xgc(gc_rotText);
    DGetTextGC();
    if (cport().cliprgn)
        XSetRegion(display, gc, xrgn(cport().cliprgn));
    else
        XSetClipMask(display, gc, None);
    XSetStipple(display, gc, work_pixmap);
    // Without this origin the stipple would be laid from the drawable's corner. The rectangle must
    // not exceed the part of the pixmap just written, since older bits lie beyond it.
    XSetTSOrigin(display, gc, x, y);
    XFillRectangle(display, cdrawable(), gc, x, y, unsigned(w), unsigned(h));
}

// A one-plane image of w x h with a zeroed buffer of our own, or null.
XImage *new_bitmap(s32 w, s32 h, bool report) {
    if (!display || w <= 0 || h <= 0 || w > 32767 || h > 32767) return nullptr;
    // With 0 bytes per line Xlib works out the padded row itself, so the buffer size is known only
    // afterwards.
    XImage *im = XCreateImage(display, DefaultVisual(display, scr), 1, XYPixmap, 0, nullptr, unsigned(w),
                              unsigned(h), BitmapPad(display), 0);
    if (!im) return nullptr;
    u32 bytes = u32(im->bytes_per_line) * u32(h);
    im->data = static_cast<char *>(report ? erralloc(bytes) : alloc(bytes));
    if (!im->data) {
        XDestroyImage(im);
        return nullptr;
    }
    return im;
}

// ---- Turned text ---------------------------------------------------------------------------------

u16 DRotateText(coor at, clstr text, u16 flags, s16 angle, s16 second) {
    if (!text || angle != 90 || second != 0 || !display || !curxfont()) return 0;
    s16 n = text[0];
    const char *t = display_chars(text + 1, n);
    if (!t) return 0;
    XFontStruct *f = curxfont();
    int dir, fa, fd;
    XCharStruct all{};
    XTextExtents(f, t, n, &dir, &fa, &fd, &all);
    s32 e = DOutlineExtra(), s = DShadowExtra();
    s32 w = all.rbearing + all.lbearing + 1 + 2 * e + s;
    s32 h = f->max_bounds.ascent + f->max_bounds.descent + 1 + 2 * e + s;
    if (w < 1) w = 1;
    if (!DGetPixmap(w, h)) return 0;
    GC g1 = xgc(gc_rotText1);
    DGetTextGC1(1);
    XFillRectangle(display, work_pixmap, g1, 0, 0, unsigned(w), unsigned(h));
    XSetFont(display, g1, f->fid);
    DGetTextGC1(3);
    if (worldon) w2vcoor(&at);
    s32 ph = coor_h(at) + ox(), pv = coor_v(at) + oy();
    s32 A = fa;
    bool bld = bold();
    if (fontstyle & FONT_OUTLINE) {
        xpoint pos{0, s16(A)};
        DrawOutlineString(work_pixmap, gc_rotText1, &pos, reinterpret_cast<const u8 *>(t), n, 0);
        if (fontstyle & FONT_UNDERLINE) {
            s32 row = A + fd - 1;
            linewidth(g1, bld ? 5 : 4);
            XDrawLine(display, work_pixmap, g1, 0, row, w - 1, row);
            XSetForeground(display, g1, 0);
            linewidth(g1, bld ? 3 : 2);
            XDrawLine(display, work_pixmap, g1, s, row, w - s - 1, row);
            XSetForeground(display, g1, 1);
        }
    } else {
        XDrawString(display, work_pixmap, g1, 0, A, t, n);
        if (fontstyle & FONT_UNDERLINE) {
            s32 row = A + fd - 1;
            linewidth(g1, bld ? 2 : 1);
            XDrawLine(display, work_pixmap, g1, 0, row, w - 1, row);
        }
    }
    // The bits move to client memory here, so the second DGetPixmap below may replace the work
    // pixmap.
    XImage *src = XGetImage(display, work_pixmap, 0, 0, unsigned(w), unsigned(h), 1, XYPixmap);
    if (!src) return 0;
    XImage *dst = new_bitmap(h, w, false);
    if (!dst) {
        XDestroyImage(src);
        return 0;
    }
    // The text ends up reading upwards: with w = 50, source pixel (0, 10) lands at (10, 49) and
    // (49, 10) at (10, 0). dst starts zeroed, so only set pixels are written.
    for (s32 y = 0; y < h; y++)
        for (s32 x = 0; x < w; x++)
            if (XGetPixel(src, x, y) && !XPutPixel(dst, y, w - 1 - x, 1)) {
                XDestroyImage(src);
                DFreeImage(dst);
                return 0;
            }
    // The turned text starts at pv and runs up. Lowering it by half or all of its length brings
    // its middle or its end to the point.
    if (flags & 2)
        pv += w;
    else if (flags & 1)
        pv += w / 2;
    // cx = ph - A puts the baseline column on the point; with 8 the column moves right by A and
    // the ascent line meets the point instead.
    if (flags & 8)
        ph += A;
    else if (flags & 4)
        ph += A / 2;
    s32 cx = ph - A, cy = pv - w;
    u16 r = 0;
    if (DGetPixmap(h, w)) {
        DGetTextGC1(2);
        XPutImage(display, work_pixmap, g1, dst, 0, 0, 0, 0, unsigned(h), unsigned(w));
        stipple_work(cx, cy, h, w);
        r = 1;
    }
    XDestroyImage(src);
    DFreeImage(dst);
    return r;
}
