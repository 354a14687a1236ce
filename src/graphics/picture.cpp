// Pictures drawn scaled into a rectangle: nearest neighbour, and for the
// print preview's shrunk pages the darkest pixel of each source box, so
// that thin strokes of text stay.
#include <algorithm>

#include "controls/controls.h"
#include "graphics/xdraw.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/page.h"

namespace {
// The brightness of a true-colour pixel: its three channels summed, each
// scaled to 0-255.
s32 channel(unsigned long px, unsigned long mask) {
    // A zero mask has no low bit to find, so the loop below would never end; a channel without
    // bits counts as 0.
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) mask >>= 1, shift++;
    // The shifted mask is also the channel's largest value, so channels of different widths
    // compare evenly: with a mask of 0x1F, 31 gives 255 and 16 gives 131.
    return s32(((px >> shift) & mask) * 255 / mask);
}
s32 brightness(const XImage *im, unsigned long px) {
    return channel(px, im->red_mask) + channel(px, im->green_mask) + channel(px, im->blue_mask);
}
// Each pixel of im the darkest of the source pixels it covers.
void shrink(XImage *src, XImage *im) {
    const s32 sw = src->width, sh = src->height, w = im->width, h = im->height;
    for (s32 y = 0; y < h; y++) {
        // The source rows y0 to y1 - 1 belong to row y. Shrinking 10 rows to 4 gives 0-1, 2-4, 5-6
        // and 7-9, with no gap or overlap. The maximum keeps at least one row in the box when the
        // height isn't being reduced.
        const s32 y0 = s32(s64(y) * sh / h), y1 = std::max<s32>(y0 + 1, s32(s64(y + 1) * sh / h));
        for (s32 x = 0; x < w; x++) {
            const s32 x0 = s32(s64(x) * sw / w), x1 = std::max<s32>(x0 + 1, s32(s64(x + 1) * sw / w));
            unsigned long best = XGetPixel(src, x0, y0);
            s32 bb = brightness(src, best);
            for (s32 yy = y0; yy < y1 && yy < sh; yy++)
                for (s32 xx = x0; xx < x1 && xx < sw; xx++) {
                    const unsigned long px = XGetPixel(src, xx, yy);
                    if (px == best) continue;
                    const s32 b = brightness(src, px);
                    // Strictly less, so among equally dark pixels the first one met stays.
                    if (b < bb) best = px, bb = b;
                }
            XPutPixel(im, x, y, best);
        }
    }
}
}  // namespace

XImage *ScaleImage(XImage *src, s32 w, s32 h) {
    // The result is null on bad sizes or failed allocation; otherwise the caller owns the image,
    // and DDrawPicture hands it to DFreeImage.
    if (!display || !src || w <= 0 || h <= 0 || w > 32767 || h > 32767 || src->width <= 0 || src->height <= 0)
        return nullptr;
    // Made without data and with a line length of 0, so that Xlib works out bytes_per_line from
    // the width and padding; the buffer's size is taken from that below.
    XImage *im = XCreateImage(display, DefaultVisual(display, scr), unsigned(src->depth), src->format, 0, nullptr,
                              unsigned(w), unsigned(h), src->bitmap_pad, 0);
    if (!im) return nullptr;
    u64 bytes = u64(u32(im->bytes_per_line)) * u64(h);
    if (bytes > 0x7FFFFFFF) {
        XDestroyImage(im);
        return nullptr;
    }
    im->data = static_cast<char *>(alloc(u32(bytes)));
    if (!im->data) {
        XDestroyImage(im);
        return nullptr;
    }
    s32 sw = src->width, shh = src->height;
    // Without the three masks every pixel would have brightness 0 and the darkest could not be
    // told. Shrinking in one direction is enough to come here.
    if (from_page_preview && (w < sw || h < shh) && src->red_mask && src->green_mask && src->blue_mask) {
        shrink(src, im);
        return im;
    }
    // With one byte per pixel on both sides, pixels can be copied straight from memory instead of
    // through XGetPixel and XPutPixel.
    bool bytewise = src->bits_per_pixel == 8 && im->bits_per_pixel == 8 && src->format == ZPixmap;
    for (s32 y = 0; y < h; y++) {
        s32 sy = s32(s64(y) * shh / h);
        if (bytewise) {
            const u8 *from = reinterpret_cast<const u8 *>(src->data) + s64(sy) * src->bytes_per_line;
            u8 *to = reinterpret_cast<u8 *>(im->data) + s64(y) * im->bytes_per_line;
            for (s32 x = 0; x < w; x++) to[x] = from[s64(x) * sw / w];
        } else {
            for (s32 x = 0; x < w; x++) XPutPixel(im, x, y, XGetPixel(src, s32(s64(x) * sw / w), sy));
        }
    }
    return im;
}

// Returns 0 only when there is no pixel picture to draw; an empty rectangle or a port that can't
// be drawn on still gives 1.
u16 DDrawPicture(picture *pic, rctg r) {
    if (!pic || pic->kind != PICT_PIXELS) return 0;
    pictdata *d = static_cast<pictdata *>(pic->data);
    if (!d || !d->image) return 0;
    xrect x;
    DMapRect(&r, &x);
    s32 bx = x.x + cport().originh, by = x.y + cport().originv, bw = x.width, bh = x.height;
    // The preview leaves a one-pixel margin on each side: a box 100 wide at 10 becomes 98 wide at
    // 11.
    if (from_page_preview) {
        bx++;
        by++;
        bw -= 2;
        bh -= 2;
    }
    if (bw <= 0 || bh <= 0 || !candraw()) return 1;
    reload_clip(RS_CONTEXT, xgc(gcontext));
    GC gc = xgc(gcontext);
    XSetFunction(display, gc, GXcopy);
    if (XImage *scaled = ScaleImage(d->image, bw, bh)) {
        XPutImage(display, cdrawable(), gc, scaled, 0, 0, bx, by, unsigned(bw), unsigned(bh));
        DFreeImage(scaled);
        return 1;
    }
    // Without a scaled copy the picture is drawn at its own size from the same corner, so it may
    // not fill the rectangle or may reach past it.
    dlgmessage(getmessage(170));
    XImage *im = d->image;
    XPutImage(display, cdrawable(), gc, im, 0, 0, bx, by, unsigned(im->width), unsigned(im->height));
    return 1;
}
