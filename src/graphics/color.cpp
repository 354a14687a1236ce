// Colours, patterns, pens and brushes: the colour cache, shades, and the
// loading of the shared graphics contexts with only what changed.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/xdraw.h"
#include "lib/messages.h"
#include "lib/ustr.h"

// Keeps the current pen and brush colours, turns them into X pixels and loads these into shared
// graphics contexts. DSetPen and DSetBrush store the colours in the port and, through setcolors
// and mapColor, get pixels from the colour cache, the X server or the closest entry of the colour
// map. Nothing reaches a context until DSetLineGC or DSetFillGC runs, so the pen or brush must be
// set first. Those calls compare with a record of what was last sent and request only the
// differences. Clip regions work likewise, through one stale flag for each context.
const u8 StdPat[39][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
    {0xdd, 0xff, 0x77, 0xff, 0xdd, 0xff, 0x77, 0xff}, {0xdd, 0x77, 0xdd, 0x77, 0xdd, 0x77, 0xdd, 0x77},
    {0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}, {0x55, 0xff, 0x55, 0xff, 0x55, 0xff, 0x55, 0xff},
    {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa}, {0x77, 0xbb, 0xdd, 0xee, 0x77, 0xbb, 0xdd, 0xee},
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}, {0xb1, 0x30, 0x03, 0x1b, 0xd8, 0xc0, 0x0c, 0x8d},
    {0x80, 0x10, 0x02, 0x20, 0x01, 0x08, 0x40, 0x04}, {0xff, 0x88, 0x88, 0x88, 0xff, 0x88, 0x88, 0x88},
    {0xff, 0x80, 0x80, 0x80, 0xff, 0x08, 0x08, 0x08}, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x80, 0x40, 0x20, 0x00, 0x02, 0x04, 0x08, 0x00}, {0x82, 0x44, 0x39, 0x44, 0x82, 0x01, 0x01, 0x01},
    {0xf8, 0x74, 0x22, 0x47, 0x8f, 0x17, 0x22, 0x71}, {0x55, 0xa0, 0x40, 0x40, 0x55, 0x0a, 0x04, 0x04},
    {0x20, 0x50, 0x88, 0x88, 0x88, 0x88, 0x05, 0x02}, {0xfd, 0x00, 0xfd, 0xfd, 0x0d, 0x0d, 0x0d, 0x0d},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}, {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},
    {0xaa, 0x00, 0xaa, 0x00, 0xaa, 0x00, 0xaa, 0x00}, {0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff, 0x00},
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}, {0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0xaa, 0x00, 0x80, 0x00, 0x88, 0x00, 0x80, 0x00},
    {0xff, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, {0x10, 0x38, 0x44, 0x83, 0x01, 0x80, 0x40, 0x20},
    {0x88, 0x14, 0x22, 0x41, 0x88, 0x00, 0xaa, 0x00}, {0x40, 0xa0, 0x00, 0x00, 0x04, 0x0a, 0x00, 0x00},
    {0xc0, 0x21, 0x12, 0x0c, 0x30, 0x40, 0x80, 0x80}, {0x80, 0x80, 0x41, 0x3e, 0x08, 0x08, 0x14, 0xe3},
    {0x08, 0x04, 0x2a, 0x55, 0xff, 0x40, 0x20, 0x10}, {0xee, 0x91, 0xf1, 0xf1, 0xee, 0x19, 0x1f, 0x1f},
    {0x00, 0x08, 0x14, 0x2a, 0x55, 0x2a, 0x14, 0x08},
};

// Owned list of colours held from the server; used_colors counts its nodes and GetColor keeps that
// count from passing total_colors.
colornode *colorCache = nullptr;
u16 used_colors = 0;
u8 pen_stipple = 0, brush_stipple = 0;
// Pixels, not colours. They keep their last value when the pattern in use does not need them.
unsigned long penfg = 0, penbg = 0, brushfg = 0, brushbg = 0, fontfg = 0;
s16 linecap = CapProjecting, joinstl = JoinMiter;
// What the line and fill contexts were last sent. While valid is 0 everything is sent, whatever
// the other fields hold.
gcstate linecache{}, fillcache{};
// Starts at a value meant to differ from a real pixel, so the first text colour is sent;
// invert_style_sent uses -1 in the same way.
unsigned long textfg_sent = ~0UL;
s32 invert_style_sent = -1;
// 1 means the context still has an older clip than the port; reload_clip sets it to 0.
u16 region_status[RS_COUNT] = {1, 1, 1, 1, 1};
u32 gc_changes = 0;

namespace {
// outofcolors is 1 after a failed allocation and lets the next search reuse maptable; a successful
// allocation clears it. outofcolormsg limits the message to one until gr_color_reset.
u16 outofcolors = 0, outofcolormsg = 0;
std::vector<XColor> maptable;  // colour-map entries read for the closest colour

// Keeps the number inside the 39 rows of StdPat: 38 stays, 39 becomes 0 and 40 becomes 1.
u8 reduce(u8 p) { return p > 38 ? u8(p % 39) : p; }

// True (and the cache takes the value) when the value must be sent.
template <class T, class V> bool changed(bool all, T &cached, V value) {
    // The value is cast to the cached type first, so that both sides compare alike. With all set
    // it is sent even when equal.
    if (!all && cached == T(value)) return false;
    cached = T(value);
    return true;
}

bool monochrome() {
    if (displayplane < 2 || total_colors < 3) return true;
    // A port that has been set up carries its own flag.
    return cport().dpix != 0 && cport().colorflag == 0;
}

void free_nodes() {
    while (colorCache) {
        colornode *n = colorCache->next;
        vxfree(colorCache);
        colorCache = n;
    }
    used_colors = 0;
}

// The pen or brush step shared by both: 1 when the colours changed.
bool setcolors(drcolor &cur, drcolor &curback, drcolor c, drcolor back, u8 &stipple, unsigned long &fg,
               unsigned long &bg) {
    // Reduced before the comparison, so patterns 1 and 40 of one colour count as the same pen or
    // brush.
    u8 p = reduce(drpattern(c));
    c = drsetpattern(c, p);
    if (c == cur && back == curback) return false;
    cur = c;
    curback = back;
    stipple = p;
    // Maps only what the pattern shows: nothing for 0, the foreground for 1, the background for 20
    // and both for the rest. That saves colour cells. A later change of pattern alters c and so
    // passes the test above, which maps the missing one.
    if (p != 0) {
        if (p != 20) fg = mapColor(c);
        if (p != 1) bg = mapColor(back);
    }
    return true;
}

// Loads the colour part of a context from a pattern and two pixels.
void loadcolors(gcstate &cache, GC gc, u8 p, unsigned long fg, unsigned long bg, XGCValues &v, unsigned long &mask) {
    bool all = !optimize_gcs || !cache.valid;
    if (p == 1 || p == 20) {
        // Solid patterns need one pixel, and for 20 it is the background sent as the foreground.
        // Stipple and background are left alone, since a solid fill ignores them.
        unsigned long pix = p == 1 ? fg : bg;
        if (changed(all, cache.fg, pix)) v.foreground = pix, mask |= GCForeground;
        if (changed(all, cache.fill, FillSolid)) v.fill_style = FillSolid, mask |= GCFillStyle;
        return;
    }
    if (all || cache.stipple != p || cache.fg != fg || cache.bg != bg) {
        if (Stip[p]) {
            v.stipple = Pixmap(Stip[p]);
            mask |= GCStipple;
        }
        cache.stipple = p;
    }
    if (changed(all, cache.fg, fg)) v.foreground = fg, mask |= GCForeground;
    if (changed(all, cache.bg, bg)) v.background = bg, mask |= GCBackground;
    // Set bits of the stipple are drawn in the foreground and clear bits in the background.
    if (changed(all, cache.fill, FillOpaqueStippled)) v.fill_style = FillOpaqueStippled, mask |= GCFillStyle;
}
}  // namespace

void gr_color_reset() {
    free_nodes();
    maptable.clear();
    outofcolors = outofcolormsg = 0;
    pen_stipple = brush_stipple = 0;
    penfg = penbg = brushfg = brushbg = fontfg = 0;
    linecap = CapProjecting;
    joinstl = JoinMiter;
    // Clears valid, so the next load of either context sends all its values again.
    linecache = fillcache = gcstate{};
    textfg_sent = ~0UL;
    gc_changes = 0;
    invert_style_sent = -1;
    for (auto &r : region_status) r = 1;
}

// ---- Pens and brushes ----------------------------------------------------------------

u16 DSetBrush(drcolor c, drcolor back) {
    dport &p = cport();
    setcolors(p.curbrush.color, p.curbrush.back, c, back, brush_stipple, brushfg, brushbg);
    return 1;
}

u16 DSetPen(drcolor c, drcolor back, s16 width) {
    dport &p = cport();
    // A pen of width 0 becomes pattern 0, which draws nothing and maps no colour.
    if (width == 0) c = drsetpattern(c, 0);
    setcolors(p.curpen.color, p.curpen.back, c, back, pen_stipple, penfg, penbg);
    s16 px = t2d(p.zdpix, width);
    // -3 becomes 3; -32768 has no positive 16-bit counterpart and becomes 32767.
    if (px < 0) px = s16(-s32(px) > 32767 ? 32767 : -px);  // a negative width is as wide
    if (u32(u16(px)) != p.penpixels || width != p.curpen.width) {
        p.curpen.width = width;
        p.penpixels = u16(px);
        // Half the pen in whole pixels: 5 gives 2.
        drawoffset = s16(s32(u16(px)) / 2);
    }
    return 1;
}

u16 DSetStdPen(drcolor c) { return SSetPen(drsetpattern(c, 1), whitergb, 5); }
u16 DSetStdBrush(drcolor c) { return SSetBrush(drsetpattern(c, 1), whitergb); }

// ---- Colour cache ----------------------------------------------------------------------

u16 GetColor(xcolor *c) {
    if (monochrome()) {
        // Weighted brightness decides between black and white: full green gives about 0.59 and
        // turns white, full red about 0.3 and turns black. The caller's colour is overwritten with
        // the result.
        double l = (0.3 * c->red + 0.59 * c->green + 0.11 * c->blue) / 65536.0;
        bool white = l >= 0.5;
        c->red = c->green = c->blue = white ? 0xFF00 : 0;
        c->pixel = u32(display ? (white ? WhitePixel(display, scr) : BlackPixel(display, scr)) : (white ? 1 : 0));
        return 1;
    }
    for (colornode *n = colorCache; n; n = n->next)
        if (n->color.red == c->red && n->color.green == c->green && n->color.blue == c->blue) {
            *c = n->color;
            // Each hit counts as another holder, so the colour needs as many DFreeColor calls as
            // requests before its cell is released.
            n->refs++;
            return 1;
        }
    // Without a display the pixel is left as it came in, which is 0 for calls from mapColor.
    if (!display) return 1;
    XColor x{};
    x.red = c->red;
    x.green = c->green;
    x.blue = c->blue;
    x.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, colormap, &x)) {
        // Only the pixel is taken over. The node keeps the requested red, green and blue, not the
        // ones the server settled on, so the same request finds it again.
        c->pixel = u32(x.pixel);
        c->flags = DoRed | DoGreen | DoBlue;
        outofcolors = 0;
        // With a full cache, or no memory for a node, the pixel is still good but is not
        // remembered.
        if (used_colors >= total_colors) return 1;
        colornode *n = static_cast<colornode *>(alloc(sizeof(colornode)));
        if (!n) return 1;
        n->color = *c;
        n->refs = 1;
        colornode **tail = &colorCache;
        while (*tail) tail = &(*tail)->next;
        *tail = n;
        used_colors++;
        return 1;
    }
    // A substitute is not cached, so the next request for this colour tries the server again.
    DClosestColor(c, s16(outofcolors));
    outofcolors = 1;
    if (!outofcolormsg) {
        outofcolormsg = 1;
        fputs(getcmessage(99), stderr);
    }
    return 1;
}

u32 mapColor(drcolor c) {
    xcolor x{};
    // Red is the low byte, and each channel goes to the high half of 16 bits: 0x112233 gives red
    // 0x3300, green 0x2200 and blue 0x1100. The pattern byte is dropped.
    x.red = u16((c & 0xFF) << 8);
    x.green = u16(c & 0xFF00);
    x.blue = u16(((c >> 16) & 0xFF) << 8);
    GetColor(&x);
    return x.pixel;
}

void DClosestColor(xcolor *c, s16 queried) {
    if (!display || total_colors == 0) return;
    // The map is read again on the first failure after a success, or when the table does not fit
    // total_colors.
    if (!queried || maptable.size() != size_t(total_colors)) {
        maptable.assign(size_t(total_colors), XColor{});
        for (u32 i = 0; i < total_colors; i++) maptable[size_t(i)].pixel = i;
        XQueryColors(display, colormap, maptable.data(), int(total_colors));
    }
    s32 best = -1, bestd = 0;
    for (u32 i = 0; i < total_colors; i++) {
        const XColor &e = maptable[size_t(i)];
        // The distance is the largest difference of the three channels, so 10, 0 and 40 count as
        // 40. On a tie the lower pixel wins.
        s32 d = std::abs(s32(e.red) - c->red);
        d = std::max(d, std::abs(s32(e.green) - c->green));
        d = std::max(d, std::abs(s32(e.blue) - c->blue));
        if (best < 0 || d < bestd) {
            best = s32(i);
            bestd = d;
        }
    }
    // best is valid here because an empty colour map returned at the top. The caller gets the
    // entry's real colour along with its pixel.
    const XColor &e = maptable[size_t(best)];
    c->pixel = u32(e.pixel);
    c->red = e.red;
    c->green = e.green;
    c->blue = e.blue;
}

void DFreeColor(drcolor c) {
    // Must build the channels exactly as mapColor does, or the node is not found; an unknown
    // colour changes nothing.
    u16 r = u16((c & 0xFF) << 8), g = u16(c & 0xFF00), b = u16(((c >> 16) & 0xFF) << 8);
    for (colornode **pp = &colorCache; *pp; pp = &(*pp)->next) {
        colornode *n = *pp;
        if (n->color.red != r || n->color.green != g || n->color.blue != b) continue;
        if (n->refs > 1) {
            n->refs--;
            return;
        }
        if (display) {
            unsigned long pix = n->color.pixel;
            XFreeColors(display, colormap, &pix, 1, 0);
        }
        *pp = n->next;
        vxfree(n);
        used_colors--;
        return;
    }
}

void DClearColorCache() {
    free_nodes();
    // An empty table makes the next DClosestColor read the colour map again.
    maptable.clear();
}

void DRGBForPixel(xcolor *c) {
    if (monochrome()) {
        bool white = display && c->pixel == WhitePixel(display, scr);
        c->red = c->green = c->blue = white ? 0xFF00 : 0;
        return;
    }
    // Looks only in the cache; for a pixel not found there, red, green and blue stay as they were.
    for (colornode *n = colorCache; n; n = n->next)
        if (n->color.pixel == c->pixel) {
            c->red = n->color.red;
            c->green = n->color.green;
            c->blue = n->color.blue;
            return;
        }
}

void DShadowColor(drcolor face, s16 dark, u8 out[4]) {
    if (rgbcmp(face, background)) {
        drcolor s = dark ? bottomShadowColor : topShadowColor;
        out[0] = u8(s);
        out[1] = u8(s >> 8);
        out[2] = u8(s >> 16);
        return;
    }
    for (int i = 0; i < 3; i++) {
        s32 c = s32((face >> (8 * i)) & 0xFF);
        // Moves each channel by 102 and stops at the ends: 200 gives 255 light and 98 dark, 60
        // gives 162 and 0. The fourth byte of out is not written.
        out[i] = u8(dark ? std::max(c - 102, 0) : std::min(c + 102, 255));
    }
}

// ---- Graphics contexts -------------------------------------------------------------------

void DGCRegionChanged() {
    // Has to follow a change to a port's clip region, or the contexts go on drawing with the old
    // one.
    for (auto &r : region_status) r = 1;
}

void reload_clip(int which, GC gc) {
    // A port without a region sends nothing and leaves the flag set, so the test is made again
    // next time.
    if (region_status[which] && cport().cliprgn && gc) {
        XSetRegion(display, gc, xrgn(cport().cliprgn));
        region_status[which] = 0;
    }
}

namespace {
// Loads a shared context: its clip when stale, the colours of the pattern,
// the raster function and, for lines, the line attributes; one change
// request carries what differs from the cache.
u16 loadcontext(struct _XGC *g, int which, gcstate &cache, u8 pattern, unsigned long fg, unsigned long bg,
                u32 function, bool lines) {
    if (!display || !g) return 0;
    GC gc = xgc(g);
    reload_clip(which, gc);
    XGCValues v{};
    unsigned long mask = 0;
    bool all = !optimize_gcs || !cache.valid;
    loadcolors(cache, gc, pattern, fg, bg, v, mask);
    if (lines) {
        s32 w = s32(cport().penpixels);
        if (changed(all, cache.width, w)) v.line_width = w, mask |= GCLineWidth;
        if (changed(all, cache.cap, linecap)) v.cap_style = linecap, mask |= GCCapStyle;
        if (changed(all, cache.join, joinstl)) v.join_style = joinstl, mask |= GCJoinStyle;
    }
    if (changed(all, cache.function, s32(function))) v.function = int(function), mask |= GCFunction;
    // Set only after the comparisons, which need the old value to know that everything must go
    // out.
    cache.valid = 1;
    // No difference means no request to the server; gc_changes counts the requests made here.
    if (mask) {
        XChangeGC(display, gc, mask, &v);
        gc_changes++;
    }
    return 1;
}
}  // namespace

u16 DSetLineGC(u32 function) {
    return loadcontext(gcline, RS_LINE, linecache, pen_stipple, penfg, penbg, function, true);
}

u16 DSetFillGC(u32 function) {
    return loadcontext(gcfill, RS_FILL, fillcache, brush_stipple, brushfg, brushbg, function, false);
}

u16 DSetTextGC() {
    if (!display || !gcstring) return 0;
    reload_clip(RS_STRING, xgc(gcstring));
    if (!optimize_gcs || textfg_sent != fontfg) {
        XSetForeground(display, xgc(gcstring), fontfg);
        textfg_sent = fontfg;
    }
    return 1;
}

u16 DSetInvertGC(u32 style) {
    if (!display || !gcinvert) return 0;
    reload_clip(RS_INVERT, xgc(gcinvert));
    // With optimize_gcs off the style goes out on each call.
    if (!optimize_gcs || invert_style_sent != s32(style)) {
        XGCValues v{};
        v.line_style = int(style);
        XChangeGC(display, xgc(gcinvert), GCLineStyle, &v);
        invert_style_sent = s32(style);
    }
    return 1;
}
