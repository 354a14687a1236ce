// Pictures drawn scaled into a rectangle, nearest neighbour.
#include "controls/controls.h"
#include "graphics/xdraw.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/page.h"

XImage *ScaleImage(XImage *src, s32 w, s32 h) {
    if (!display || !src || w <= 0 || h <= 0 || w > 32767 || h > 32767 || src->width <= 0 || src->height <= 0)
        return nullptr;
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

u16 DDrawPicture(picture *pic, rctg r) {
    if (!pic || pic->kind != PICT_PIXELS) return 0;
    pictdata *d = static_cast<pictdata *>(pic->data);
    if (!d || !d->image) return 0;
    xrect x;
    DMapRect(&r, &x);
    s32 bx = x.x + cport().originh, by = x.y + cport().originv, bw = x.width, bh = x.height;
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
    dlgmessage(getmessage(170));
    XImage *im = d->image;
    XPutImage(display, cdrawable(), gc, im, 0, 0, bx, by, unsigned(im->width), unsigned(im->height));
    return 1;
}
