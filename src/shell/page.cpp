// Pictures: made by painting or from GIF files, copied, freed, and written
// and read in their stored form; the printer data block of page records.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "graphics/graphics.h"
#include "lib/ustr.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/wind.h"

namespace {

// Sources are fed in pieces that stay clear of the 65535 refill request.
constexpr u32 READ_PIECE = 32768;

// Feeds the reader pieces of at most 32768 bytes, so 70000 bytes are asked for as 32768, 32768 and
// 4464. A refused piece ends the loop with dest partly filled, so callers must drop the buffer on
// 0. A count of zero succeeds without calling the reader.
u16 read_all(picreader reader, u8 *dest, u32 n) {
    while (n) {
        u32 k = n > READ_PIECE ? READ_PIECE : n;
        if (!reader(dest, k)) return 0;
        dest += k;
        n -= k;
    }
    return 1;
}

// Low byte first whatever the machine's own order: 300 is stored as 44, 1. get16 is its exact
// inverse.
void put16(u8 *b, u16 v) {
    b[0] = u8(v);
    b[1] = u8(v >> 8);
}
u16 get16(const u8 *b) { return u16(b[0] | (b[1] << 8)); }

// Worked in 64 bits because a large picture with a long table can pass the 32-bit range. A picture
// of 10 x 4 pixels with 2 colours takes 40 + 6 + 8 = 54 bytes.
u64 stored_size(u64 n, u64 w, u64 h) { return w * h + 6 + 4 * n; }

// Resets the handle without freeing, so it suits handles that own nothing or whose body has
// already been released.
void empty(picture *p) {
    p->size = 0;
    p->kind = PICT_NONE;
    p->data = nullptr;
}

}  // namespace

// ---- Bodies ----------------------------------------------------------------------

void WNFreePictData(pictdata *d) {
    // Gives back one use of the colour of each table entry, the counterpart of the GetColor calls
    // in WNColorDicking and WNCopyPicture. A painted picture has a colour count but no table,
    // which is why the loop depends on the table and not on the count.
    if (!d) return;
    if (d->colortab)
        for (u32 i = 0; i < d->ncolors; i++) {
            const u8 *e = d->colortab + 4 * i;
            DFreeColor(mkdrcolor(e[0], e[1], e[2], 0));
        }
    if_free(&d->colortab);
    if_free(&d->pixels);
    DFreeImage(d->image);
    d->image = nullptr;
}

// What the body holds must go before the body itself. Size and kind keep their values, so a caller
// that needs an empty handle must reset them, as WNOpenPicture does.
void WNFreePicture(picture *p) {
    if (!p || !p->data) return;
    if (p->kind == PICT_PIXELS) WNFreePictData(static_cast<pictdata *>(p->data));
    vxfree(p->data);
    p->data = nullptr;
}

// A zero-filled image of the display's visual and depth; its data comes
// from this program's allocator so that DFreeImage can free it.
static XImage *new_image(u16 w, u16 h) {
    if (!display || !w || !h) return nullptr;
    // With no data and a line length of 0, Xlib works out bytes_per_line from the width, the depth
    // and the pad; the allocation below depends on that value.
    XImage *im = XCreateImage(display, DefaultVisual(display, scr), unsigned(DefaultDepth(display, scr)), ZPixmap, 0,
                              nullptr, w, h, BitmapPad(display), 0);
    if (!im) return nullptr;
    u64 bytes = u64(u32(im->bytes_per_line)) * h;
    // The limit is tested in 64 bits before the size is narrowed for erralloc. On failure data is
    // still null, so XDestroyImage releases just the structure.
    if (bytes > 0x7FFFFFFF || !(im->data = static_cast<char *>(erralloc(u32(bytes))))) {
        XDestroyImage(im);
        return nullptr;
    }
    return im;
}

// The image with its data moved into this program's allocator (so that
// DFreeImage frees it); the toolkit's image is destroyed in every case.
XImage *WNOwnImage(XImage *im) {
    if (!im || !display) return nullptr;
    u64 bytes = u64(u32(im->bytes_per_line)) * u32(im->height);
    // An image with no bytes, or with more than 2^31 - 1 of them, leaves mine null; the result is
    // then null although im is still destroyed below.
    char *mine = bytes && bytes <= 0x7FFFFFFF ? static_cast<char *>(erralloc(u32(bytes))) : nullptr;
    XImage *out = nullptr;
    if (mine) {
        memcpy(mine, im->data, bytes);
        out = XCreateImage(display, DefaultVisual(display, scr), unsigned(im->depth), im->format, 0, mine,
                           unsigned(im->width), unsigned(im->height), im->bitmap_pad, im->bytes_per_line);
        // No image has taken over the buffer yet, so it must be freed here.
        if (!out) vxfree(mine);
    }
    XDestroyImage(im);
    return out;
}

// Turns the colour table into screen pixel values, then maps the index of each pixel through them
// into the image. A call takes one use of each colour and WNFreePictData gives back one, so a body
// should pass through here once.
void WNColorDicking(picture *p) {
    if (!p || p->kind != PICT_PIXELS || !p->data) return;
    pictdata *d = static_cast<pictdata *>(p->data);
    if (!d->image) d->image = new_image(d->width, d->height);
    if (!d->ncolors || !d->colortab) return;  // no table: the copy stays zero-filled
    unsigned long pix[256] = {};
    u32 n = d->ncolors > 256 ? 256 : d->ncolors;
    for (u32 i = 0; i < n; i++) {
        const u8 *e = d->colortab + 4 * i;
        // X colour components have 16 bits, so the table's byte goes into the high half: 255
        // becomes 0xFF00.
        xcolor c{0, u16(e[0] << 8), u16(e[1] << 8), u16(e[2] << 8), 0};
        GetColor(&c);
        pix[i] = c.pixel;
    }
    XImage *im = d->image;
    // Tested after the colour loop on purpose: without an image the colours have still been taken,
    // which keeps the count even with the release in WNFreePictData.
    if (!im || !d->pixels) return;
    const u8 *px = d->pixels;
    bool bytes = im->bits_per_pixel == 8;
    for (u32 y = 0; y < d->height; y++) {
        // Image rows can be padded, so each row starts at a multiple of bytes_per_line, while px
        // runs on without gaps. At 8 bits a pixel and a 32-bit pad, a row 10 pixels wide takes 12
        // bytes.
        u8 *row = reinterpret_cast<u8 *>(im->data) + u64(y) * u32(im->bytes_per_line);
        for (u32 x = 0; x < d->width; x++) {
            u8 i = *px++;
            unsigned long v = i < n ? pix[i] : pix[0];  // out of the table: colour 0
            // A pixel of exactly one byte can be stored directly; for other layouts XPutPixel
            // takes care of byte order and packing.
            if (bytes) row[x] = u8(v);
            else XPutPixel(im, int(x), int(y), v);
        }
    }
}

// ---- Painting ------------------------------------------------------------------

u16 WNMakePicture(wind *port, picture *out, picpaintfunc paint, u32 *arg) {
    // Sets the port up over a white pixmap, lets the painter draw there, then fetches the result
    // as an image. Once DInitPort has run, each way out goes through DKillPort.
    if (!port || !out || !paint) return 0;
    empty(out);
    DInitPort(port);
    port->winclass = WCLASS_PICTURE;
    dport &pt = port->port;
    rctg keep = pt.portrect;
    // The preview imitates the chosen printer, so colour depends on that printer's flag and on
    // override_color; otherwise the screen's own planes and colours decide.
    if (from_page_preview) {
        bool colour = printer_table && printer_ind >= 0 && printer_ind < tot_printers &&
                      (printer_table[printer_ind].flags & PRT_COLOUR);
        pt.colorflag = colour && !override_color ? 1 : 0;
    } else {
        pt.colorflag = displayplane > 1 && total_colors > 2 ? 1 : 0;
    }
    // Both edges belong to the rectangle, hence the + 1: left 10 and right 19 make a width of 10.
    s32 w = s32(pt.portrect.right) - pt.portrect.left + 1, h = s32(pt.portrect.bottom) - pt.portrect.top + 1;
    // Sizes above 32767 would not fit the s16 fields set just below.
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) {
        DKillPort(port);
        return 0;
    }
    pt.width = s16(w);
    pt.height = s16(h);
    // The painter sees a page that starts at 0, 0; the caller's rectangle is put back from keep
    // once painting is over.
    if (from_page_preview) pt.portrect = rctg{0, 0, s16(h - 1), s16(w - 1)};
    Pixmap pm = 0;
    if (!NoImage) {
        if (!display) {
            DKillPort(port);
            return 0;
        }
        pm = XCreatePixmap(display, rootwin, unsigned(w), unsigned(h), unsigned(DefaultDepth(display, scr)));
        Region upd = pm ? XCreateRegion() : nullptr;
        if (!pm || !upd) {
            if (pm) XFreePixmap(display, pm);
            DKillPort(port);
            return 0;
        }
        pt.drawable = pm;
        port->updrgn = reinterpret_cast<struct _XRegion *>(upd);
        xrect all{0, 0, u16(w), u16(h)};
        pt.devrect = pt.cliprect = all;
        MY_pw_new_rect(port, all);
        GC gc = XCreateGC(display, pm, 0, nullptr);
        // A new pixmap has undefined contents, so it is filled with white before the painter draws
        // on it.
        XSetForeground(display, gc, WhitePixel(display, scr));
        XFillRectangle(display, pm, gc, 0, 0, unsigned(w), unsigned(h));
        XFreeGC(display, gc);
        SSetPort(port);
        PictClipRectangle(all);
    }
    // The painter's result is not looked at; the image is kept whatever it returns.
    paint(port, arg);
    if (from_page_preview) pt.portrect = keep;
    if (NoImage) {
        DKillPort(port);
        return 0;
    }
    XDestroyRegion(reinterpret_cast<Region>(port->updrgn));
    port->updrgn = nullptr;
    pictdata *d = static_cast<pictdata *>(erralloc(sizeof(pictdata)));
    // A failed body allocation skips the fetch, and WNOwnImage passes null through, so the single
    // test of im below covers each of these failures.
    XImage *im = d ? XGetImage(display, pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap) : nullptr;
    im = WNOwnImage(im);
    XFreePixmap(display, pm);
    pt.drawable = 0;
    if (!im) {
        vxfree(d);
        DKillPort(port);
        return 0;
    }
    d->ncolors = used_colors;
    d->width = u16(w);
    d->height = u16(h);
    d->image = im;
    out->data = d;
    // Six bytes are the head alone, since a painted picture has neither table nor indexes;
    // WNWritePicture refuses such a body.
    out->size = 6;
    out->kind = PICT_PIXELS;
    DKillPort(port);
    return 1;
}

// ---- Stored form ----------------------------------------------------------------

u16 WNWritePicture(picture *p, picwriter writer) {
    // Opaque kinds go out as they are held; a pixel picture goes out as head, table and indexes,
    // the order WNReadPicture expects. A failure may come after part has been written, so the
    // caller must discard that output.
    if (!p || !writer) return 0;
    if (p->kind != PICT_PIXELS) {
        if (!p->size) return 1;
        if (!p->data) return 0;
        return writer(static_cast<const u8 *>(p->data), p->size) ? 1 : 0;
    }
    const pictdata *d = static_cast<const pictdata *>(p->data);
    if (!d) return 0;
    u32 n = d->ncolors, px = u32(d->width) * d->height;
    // A painted picture (no table or no indexes) has no stored form.
    if ((n && !d->colortab) || (px && !d->pixels)) return 0;
    u8 head[6];
    put16(head, d->ncolors);
    put16(head + 2, d->width);
    put16(head + 4, d->height);
    if (!writer(head, 6)) return 0;
    if (n) {
        // The table is written from a copy so that the reserved fourth byte is stored as 0 without
        // changing the body.
        u8 *tab = static_cast<u8 *>(erralloc(4 * n));
        if (!tab) return 0;
        for (u32 i = 0; i < n; i++) {
            memcpy(tab + 4 * i, d->colortab + 4 * i, 3);
            tab[4 * i + 3] = 0;
        }
        u16 ok = writer(tab, 4 * n);
        vxfree(tab);
        if (!ok) return 0;
    }
    if (px && !writer(d->pixels, px)) return 0;
    return 1;
}

// The old data pointer is overwritten, not freed, so the handle must not own a body on entry.
// After a failure data is null while size and kind stay as given.
u16 WNReadPicture(picture *p, picreader reader) {
    if (!p || !reader) return 0;
    p->data = nullptr;
    if (p->kind != PICT_PIXELS) {
        if (!p->size) return 1;
        u8 *b = static_cast<u8 *>(erralloc(p->size));
        if (!b) return 0;
        if (!read_all(reader, b, p->size)) {
            vxfree(b);
            return 0;
        }
        p->data = b;
        return 1;
    }
    u8 head[6];
    if (p->size < 6 || !reader(head, 6)) return 0;
    u16 n = get16(head), w = get16(head + 2), h = get16(head + 4);
    // The head must agree with the recorded size before anything is allocated from it: 2 colours
    // and 10 x 4 pixels pass with a size of 54 and no other.
    if (n > 256 || stored_size(n, w, h) != p->size) return 0;
    pictdata *d = static_cast<pictdata *>(erralloc(sizeof(pictdata)));
    if (!d) return 0;
    u32 px = u32(w) * h;
    bool ok = true;
    if (n) ok = (d->colortab = static_cast<u8 *>(erralloc(4u * n))) && read_all(reader, d->colortab, 4u * n);
    if (ok && px) ok = (d->pixels = static_cast<u8 *>(erralloc(px))) && read_all(reader, d->pixels, px);
    // Every index must name a table entry (a picture without a table has
    // no lookups to guard and shows as colour 0).
    for (u32 i = 0; ok && n && i < px; i++) ok = d->pixels[i] < n;
    // No colour has been taken yet, so the buffers are freed one by one; WNFreePictData would give
    // back uses that were never obtained.
    if (!ok) {
        vxfree(d->colortab);
        vxfree(d->pixels);
        vxfree(d);
        return 0;
    }
    d->ncolors = n;
    d->width = w;
    d->height = h;
    p->data = d;
    WNColorDicking(p);
    return 1;
}

// The copy is emptied before the source is read, so the two must be different handles, and a body
// that the copy owned must be freed beforehand.
u16 WNCopyPicture(picture *source, picture *copy) {
    if (!copy) return 0;
    empty(copy);
    if (!source) return 0;
    if (source->kind != PICT_PIXELS) {
        if (source->size) {
            if (!source->data) return 0;
            u8 *b = static_cast<u8 *>(erralloc(source->size));
            if (!b) return 0;
            memcpy(b, source->data, source->size);
            copy->data = b;
        }
        copy->size = source->size;
        copy->kind = source->kind;
        return 1;
    }
    const pictdata *s = static_cast<const pictdata *>(source->data);
    if (!s) return 0;
    pictdata *d = static_cast<pictdata *>(erralloc(sizeof(pictdata)));
    if (!d) return 0;
    *d = pictdata{s->ncolors, s->width, s->height, nullptr, nullptr, nullptr};
    u32 px = u32(s->width) * s->height;
    bool ok = true;
    if (s->colortab && s->ncolors) {
        ok = (d->colortab = static_cast<u8 *>(erralloc(4u * s->ncolors))) != nullptr;
        if (ok) memcpy(d->colortab, s->colortab, 4u * s->ncolors);
    }
    if (ok && s->pixels && px) {
        ok = (d->pixels = static_cast<u8 *>(erralloc(px))) != nullptr;
        if (ok) memcpy(d->pixels, s->pixels, px);
    }
    if (ok && s->image) {
        const XImage *si = s->image;
        d->image = new_image(u16(si->width), u16(si->height));
        // The memcpy below uses the source's line length, so an image laid out with another length
        // fails the copy instead of being copied askew.
        ok = d->image && d->image->bytes_per_line == si->bytes_per_line;
        if (ok) memcpy(d->image->data, si->data, u64(u32(si->bytes_per_line)) * u32(si->height));
    }
    if (!ok) {
        vxfree(d->colortab);
        vxfree(d->pixels);
        DFreeImage(d->image);
        vxfree(d);
        return 0;
    }
    // The copy's own use of each colour, given back when it is freed.
    if (d->colortab)
        for (u32 i = 0; i < d->ncolors; i++) {
            const u8 *e = d->colortab + 4 * i;
            xcolor c{0, u16(e[0] << 8), u16(e[1] << 8), u16(e[2] << 8), 0};
            GetColor(&c);
        }
    // The handle is filled in last, so each earlier failure leaves it empty.
    copy->data = d;
    copy->size = source->size;
    copy->kind = source->kind;
    return 1;
}

u16 WNOpenPicture(clstr name, picture *p) {
    if (!p) return 0;
    empty(p);
    pictdata *d = static_cast<pictdata *>(erralloc(sizeof(pictdata)));
    if (!d) return 0;
    // Body and kind must be in place before loading: on failure WNFreePicture uses the kind to
    // decide whether the body holds parts of its own.
    p->data = d;
    p->kind = PICT_PIXELS;
    if (!WNLoadGifImage(name, p)) {
        WNFreePicture(p);
        empty(p);
        return 0;
    }
    p->size = u32(stored_size(d->ncolors, d->width, d->height));
    return 1;
}

// ---- Page records --------------------------------------------------------------------

void WNFreePage(prpage *p) {
    if (p) if_free(&p->pgdata);
}

void WNDefaultPageBlock(u8 *b, const char *printer) {
    memset(b, 0, PAGE_BLOCK);
    put16(b + PAGE_PAPER, 1);
    put16(b + PAGE_ORIENT, 1);
    put16(b + PAGE_DPI, 72);
    put16(b + PAGE_PRINTER, 0);
    put16(b + PAGE_UNITS, 1);
    // At most 1023 bytes are copied, so the last byte keeps the 0 from memset and ends even a
    // cut-off name.
    if (printer) strncpy(reinterpret_cast<char *>(b + PAGE_NAME), printer, PAGE_NAMELEN - 1);
}

// The five numbers and the name of a kind-8 block, from one block to another.
static void copy_block(u8 *to, const u8 *from) {
    memset(to, 0, PAGE_BLOCK);
    for (u32 off = 0; off <= PAGE_UNITS; off += 2) put16(to + off, get16(from + off));
    memcpy(to + PAGE_NAME, from + PAGE_NAME, PAGE_NAMELEN - 1);
    to[PAGE_NAME + PAGE_NAMELEN - 1] = 0;  // the name always ends
}

u16 WNWritePage(prpage *p, picwriter writer) {
    if (!p || !writer) return 0;
    if (p->pgsize <= 0) return 1;
    if (!p->pgdata) return 0;
    // Blocks of another kind or size are passed on unchanged; the rest go through copy_block, so
    // the stored name is ended even if the held one is not.
    if (p->pgkind != PAGE_KIND || p->pgsize != PAGE_BLOCK) return writer(p->pgdata, u32(p->pgsize)) ? 1 : 0;
    u8 *tmp = static_cast<u8 *>(erralloc(PAGE_BLOCK));
    if (!tmp) return 0;
    copy_block(tmp, p->pgdata);
    u16 r = writer(tmp, PAGE_BLOCK);
    vxfree(tmp);
    return r;
}

u16 WNReadPage(prpage *p, picreader reader) {
    if (!p || !reader) return 0;
    p->pgdata = nullptr;
    if (p->pgsize <= 0) {
        p->pgsize = 0;
        return 1;
    }
    u32 size = u32(p->pgsize);
    u8 *tmp = static_cast<u8 *>(erralloc(size));
    if (!tmp) return 0;
    u16 ok = read_all(reader, tmp, size);
    // The size is tested after the read, not before, so that the source already stands behind the
    // block when it is dropped.
    if (ok && p->pgkind == PAGE_KIND && size != PAGE_BLOCK) {
        // Another size is no block of ours: read past, keep none.
        vxfree(tmp);
        p->pgsize = 0;
        p->pgkind = 0;
        return 1;
    }
    if (ok && p->pgkind == PAGE_KIND) {
        if ((p->pgdata = static_cast<u8 *>(erralloc(PAGE_BLOCK)))) copy_block(p->pgdata, tmp);
        else ok = 0;
        vxfree(tmp);
    } else if (ok) {
        // The buffer itself becomes the record's block, so it must not be freed here.
        p->pgdata = tmp;
    } else {
        vxfree(tmp);
    }
    if (!ok) WNFreePage(p);
    return ok;
}
