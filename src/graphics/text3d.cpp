// Text on the faces of a 3-D box: rendered once as a bitmap, read back,
// and redrawn run by run through the projection into a second bitmap that
// paints the text colour through the work pixmap.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/xdraw.h"
#include "lib/ustr.h"
#include "lib/xlate.h"

// Sets a line of text in a plane of the 3-D world, given by one axis along the text and one up it.
// D3DSetFont must come first: it leaves the scale and metrics from which textcorners gets the four
// world corners. D_bmaptext renders the text as bits, d3d_runs finds the horizontal runs in them,
// and one_run projects the ends of a run and draws a line between them into dr3d_bitmap, which
// BltBitmap paints. Corners, step values and images are shared by these steps, so only one text
// can be in work at a time.
u16 AdjustMetrics = 1;
fontrec font3d = {};
s32 dr3d_fscl = 0;
s16 dr3d_fmet[3] = {0, 0, 1};

namespace {
uchar font3dname[LSTR_BUF];
// Corners of the text box in world units. While rows are drawn, lwlf and lwrt are reused as the
// two ends of the current run.
coor3d lwlf, lwrt, uplf, uprt;
s16 leng = 0, hght = 0;
s32 wid = 0, ht = 0;
XImage *dr3d_image = nullptr, *dr3d_bitmap = nullptr;
s16 dell = 0, delh = 0, offl = 0, offh = 0, reml = 0, remh = 0;
const u8 bit_mask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// A plain cast would wrap 40000 to -25536, on the other side of the origin; here it stops at
// 32767.
s16 sat16(s64 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

s16 &axis(coor3d &c, s16 a) { return a == 0 ? c.h : a == 1 ? c.v : c.z; }

coor3d view(coor3d c) {
    D3DWorldToView(&c);
    return c;
}

bool little_endian() {
    const u16 one = 1;
    u8 b;
    memcpy(&b, &one, 1);
    return b == 1;
}

// Step values that spread n source pixels over len world units.
void steps(s32 len, s32 n, s16 &del, s16 &off, s16 &rem) {
    if (n <= 0) n = 1;
    del = s16(realcoord(double(len) / n + 0.5));
    // Rounding del leaves a remainder of either sign, made up by one unit every rem pixels. For 77
    // units over 8 pixels, del is 10, r is -3, off -1 and rem 3, so spread puts pixel 7 at 70 - 2
    // = 68, near the exact 67.4.
    s32 r = len - n * s32(del);
    off = 0;
    if (r == 0) {
        rem = s16(std::min<s32>(n + 1, 32767));
    } else {
        off = s16(r < 0 ? -1 : 1);
        rem = s16(realcoord(double(n) / std::abs(r) + 0.5));
    }
}

// Offset of source pixel c along a step: c x del plus off every rem pixels.
s32 spread(s32 c, s16 del, s16 off, s16 rem) { return c * del + (rem ? off * (c / rem) : 0); }

// Renders the text into the work pixmap, reads it back as dr3d_image and
// sets the step values. *sized tells whether the font size was changed.
u16 D_bmaptext(clstr text, bool *sized) {
    uchar buf[LSTR_BUF + 1];
    wcstr2ecstr(text, buf, 1);
    s16 n = buf[0];
    const char *t = reinterpret_cast<const char *>(buf + 1);
    coor3d a = view(lwlf), b = view(uplf), c = view(lwrt), d = view(uprt);
    // Lengths of the left and right edge on the device. The longer one decides, since the
    // projection can enlarge one end, and 1.2 makes the source somewhat larger than its
    // projection.
    double e1 = std::hypot(std::abs(a.h - b.h), std::abs(a.v - b.v)) + 0.5;
    double e2 = std::hypot(std::abs(c.h - d.h), std::abs(c.v - d.v)) + 0.5;
    s16 target = realcoord(double(realcoord(std::max(e1, e2))) * 1.2);
    u16 most = 0;
    for (u16 i = 0; fontinfo && i < total_fonts; i++) most = std::max(most, fontinfo[i].nsizes);
    // getFontSizes is told no capacity, so there is room for the largest nsizes of all fonts, plus
    // one so that the buffer is not empty.
    std::vector<s16> sizes(size_t(most) + 1);
    s16 count = getFontSizes(&font3d, sizes.data());
    s16 factor = 1;
    s16 size = d3d_choose_size(sizes.data(), count, target, &factor);
    // This replaces the loaded size, so the flag is set before the first failure return and
    // D3DJustifyText knows to load size 12 again.
    readSizeFont(u16(size), gc_rotText1);
    *sized = true;
    XFontStruct *f = curxfont();
    if (!f || !gc_rotText1) return 0;
    GC g1 = xgc(gc_rotText1);
    XSetFont(display, g1, f->fid);
    bool bold = fontstyle & FONT_BOLD;
    // Room for shadow and outline follows the size: 48 points, not bold, give 4 and 6, so an
    // outline adds 18 each way.
    s32 sh = bold ? size / 8 : size / 10, o = bold ? size / 6 : size / 7;
    int dir, fa, fd;
    XCharStruct all{};
    XTextExtents(f, t, n, &dir, &fa, &fd, &all);
    s32 asc = f->max_bounds.ascent, desc = f->max_bounds.descent;
    ht = asc + desc + 1;
    wid = all.lbearing + all.rbearing + 1;
    if (fontstyle & FONT_OUTLINE) ht += 3 * o, wid += 3 * o;
    if (fontstyle & FONT_SHADOW) ht += sh, wid += sh;
    if (fontstyle & FONT_UNDERLINE) ht += fontstyle & FONT_SHADOW ? (bold ? 4 : 3) : (bold ? 2 : 1);
    if (wid < 1) wid = 1;
    if (!DGetPixmap(wid, ht)) return 0;
    DGetTextGC1(1);
    XFillRectangle(display, work_pixmap, g1, 0, 0, unsigned(wid), unsigned(ht));
    DGetTextGC1(3);
    s32 row = asc + desc - 1;
    if (fontstyle & FONT_OUTLINE) {
        xpoint pos{0, s16(asc)};
        DrawOutlineString(work_pixmap, gc_rotText1, &pos, reinterpret_cast<const u8 *>(t), n, 0);
        if (fontstyle & FONT_UNDERLINE) {
            XSetLineAttributes(display, g1, bold ? 5 : 4, LineSolid, CapButt, JoinRound);
            XDrawLine(display, work_pixmap, g1, 0, row, wid - 1, row);
            XSetForeground(display, g1, 0);
            XSetLineAttributes(display, g1, bold ? 3 : 2, LineSolid, CapButt, JoinRound);
            XDrawLine(display, work_pixmap, g1, o, row, wid - o - 1, row);
            XSetForeground(display, g1, 1);
        }
    } else {
        XDrawString(display, work_pixmap, g1, 0, asc, t, n);
        if (fontstyle & FONT_UNDERLINE) {
            XSetLineAttributes(display, g1, bold ? 2 : 1, LineSolid, CapButt, JoinRound);
            XDrawLine(display, work_pixmap, g1, 0, row, wid - 1, row);
        }
    }
    dr3d_image = XGetImage(display, work_pixmap, 0, 0, unsigned(wid), unsigned(ht), 1, XYPixmap);
    if (!dr3d_image) return 0;
    // The order matters. FlipByte puts the leftmost pixel into the high bit, which scale_3d counts
    // on. Scaling addresses single bytes, so Flip2Bytes must wait until after it; d3d_runs can
    // then load 16-bit values with the left pixel on top.
    if (BitmapBitOrder(display) == LSBFirst) FlipByte(dr3d_image);
    if (factor > 1 && !scale_3d(dr3d_image, factor)) return 0;
    if (little_endian() && BitmapUnit(display) != 8) Flip2Bytes(dr3d_image);
    // The image's own size is used, not wid and ht, because scale_3d may have multiplied it.
    steps(leng, dr3d_image->width, dell, offl, reml);
    steps(hght, dr3d_image->height, delh, offh, remh);
    return 1;
}

// Device bounding box of the projected corners.
void SizBitmap(rctg *box) {
    coor3d c[4] = {view(lwlf), view(lwrt), view(uplf), view(uprt)};
    *box = rctg{c[0].v, c[0].h, c[0].v, c[0].h};
    for (const coor3d &p : c) {
        box->top = std::min(box->top, p.v);
        box->bottom = std::max(box->bottom, p.v);
        box->left = std::min(box->left, p.h);
        box->right = std::max(box->right, p.h);
    }
}

// A text projected beyond any screen is not drawn.
XImage *GetBitmap(const rctg *box) {
    // Both edges belong to the box, hence the + 1: left 10 and right 19 make 10 columns.
    s32 w = s32(box->right) - box->left + 1, h = s32(box->bottom) - box->top + 1;
    if (w > 8192 || h > 8192) return nullptr;
    return new_bitmap(w, h, true);
}

void setPixel(s32 x, s32 y) {
    XImage *im = dr3d_bitmap;
    // Points outside the image are dropped before a byte index is formed, so nothing is written
    // past the buffer.
    if (x < 0 || y < 0 || x >= im->width || y >= im->height) return;
    im->data[s64(y) * im->bytes_per_line + x / 8] = char(u8(im->data[s64(y) * im->bytes_per_line + x / 8]) | bit_mask[x % 8]);
}

void D_bresenham(s32 x0, s32 y0, s32 x1, s32 y1) {
    s32 dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    s32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    if (dx > dy) {
        // The longer side steps each time, and err, started at half, tells when the shorter one
        // follows. From (0, 0) to (4, 2) the pixels are (0, 0), (1, 0), (2, 1), (3, 1) and (4, 2).
        // Equal ends take the other branch and set one pixel.
        s32 err = dx / 2;
        for (s32 i = 0; i <= dx; i++) {
            setPixel(x0, y0);
            x0 += sx;
            err -= dy;
            if (err < 0) y0 += sy, err += dx;
        }
    } else {
        s32 err = dy / 2;
        for (s32 i = 0; i <= dy; i++) {
            setPixel(x0, y0);
            y0 += sy;
            err -= dx;
            if (err < 0) x0 += sx, err += dy;
        }
    }
}

void D_drawrun(const coor3d *a, const coor3d *b, coor topleft) {
    coor3d p = view(*a), q = view(*b);
    s32 l = coor_h(topleft), t = coor_v(topleft);
    D_bresenham(p.h - l, p.v - t, q.h - l, q.v - t);
}

void SetLowerCorners(s16 along, s32 left, s32 dir, s32 c0, s32 c1) {
    // c1 is one past the run, so a run of one pixel gets two equal ends.
    axis(lwlf, along) = sat16(left + dir * spread(c0, dell, offl, reml));
    axis(lwrt, along) = sat16(left + dir * spread(c1 - 1, dell, offl, reml));
}

bool BltBitmap(coor topleft) {
    XImage *im = dr3d_bitmap;
    // setPixel writes the leftmost pixel into the high bit, so a server with the other order needs
    // each byte reversed. This changes dr3d_bitmap itself and must happen only once per image.
    if (BitmapBitOrder(display) == LSBFirst) FlipByte(im);
    if (!DGetPixmap(im->width, im->height)) return false;
    DGetTextGC1(3);
    XPutImage(display, work_pixmap, xgc(gc_rotText1), im, 0, 0, 0, 0, unsigned(im->width), unsigned(im->height));
    stipple_work(coor_h(topleft) + cport().originh, coor_v(topleft) + cport().originv, im->width, im->height);
    return true;
}

void free_images() {
    if (dr3d_image) XDestroyImage(dr3d_image);
    if (dr3d_bitmap) DFreeImage(dr3d_bitmap);
    dr3d_image = dr3d_bitmap = nullptr;
}

struct rowctx {
    s16 along, up;
    s32 left, dir, upper, udir, row;
    coor topleft;
};

void one_run(s32 r, s32 c0, s32 c1, void *arg) {
    rowctx &c = *static_cast<rowctx *>(arg);
    // Runs arrive row by row, so the height is worked out only on a new row. row starts at -1,
    // which makes the first run set it.
    if (r != c.row) {
        c.row = r;
        axis(lwlf, c.up) = axis(lwrt, c.up) = sat16(c.upper + c.udir * spread(r, delh, offh, remh));
    }
    SetLowerCorners(c.along, c.left, c.dir, c0, c1);
    D_drawrun(&lwlf, &lwrt, c.topleft);
}

// Draws every closed run of the source rows into dr3d_bitmap.
void draw_rows(s16 along, s16 up, coor topleft) {
    rowctx c{along, up, axis(uplf, along), 1, axis(uplf, up), 1, -1, topleft};
    // The directions come from the corners, because textcorners lets some axes run towards smaller
    // values. They must be read before one_run overwrites lwlf.
    c.dir = axis(uprt, along) < c.left ? -1 : 1;
    c.udir = axis(lwlf, up) < c.upper ? -1 : 1;
    d3d_runs(dr3d_image, BitmapUnit(display), one_run, &c);
}
}  // namespace

void d3d_runs(const XImage *im, s32 unit, void (*run)(s32 row, s32 c0, s32 c1, void *arg), void *arg) {
    if (!im || !im->data || (unit != 8 && unit != 32)) return;
    // A unit of 32 is read as 16-bit values, which fits the byte pairs swapped by Flip2Bytes; the
    // image must already be in that order.
    s32 bits = unit == 8 ? 8 : 16, units = im->bytes_per_line * 8 / bits;
    u32 full = bits == 8 ? 0xFF : 0xFFFF;
    for (s32 r = 0; r < im->height; r++) {
        const u8 *row = reinterpret_cast<const u8 *>(im->data) + s64(r) * im->bytes_per_line;
        bool inrun = false;
        s32 c0 = 0;
        for (s32 u = 0; u < units; u++) {
            u32 val;
            if (bits == 8) {
                val = row[u];
            } else {
                u16 w;
                memcpy(&w, row + 2 * u, 2);
                val = w;
            }
            // whole units outside a run or inside one are skipped
            if (!inrun && val == 0) continue;
            if (inrun && val == full) continue;
            for (s32 b = 0; b < bits; b++) {
                // Bits count from the high end: 0x0FF0 as 16-bit value 1 opens a run at 16 + 4 =
                // 20 and closes it at 16 + 12 = 28.
                bool set = val & (1u << (bits - 1 - b));
                if (set && !inrun) {
                    inrun = true;
                    c0 = u * bits + b;
                } else if (!set && inrun) {
                    inrun = false;
                    s32 c1 = u * bits + b;
                    // Only a clear pixel inside the image closes a reported run, so padding bits
                    // past the width never reach the callback.
                    if (c1 < im->width) run(r, c0, c1, arg);
                }
            }
        }
    }
}

void gr_text3d_reset() {
    font3d = fontrec{};
    dr3d_fscl = 0;
    dr3d_fmet[0] = dr3d_fmet[1] = 0;
    dr3d_fmet[2] = 1;
    AdjustMetrics = 1;
    free_images();
}

s16 d3d_choose_size(const s16 *sizes, s16 count, s16 target, s16 *factor) {
    if (factor) *factor = 1;
    if (!sizes || count <= 0) return 12;
    // The first size not below target wins, so sizes must ascend. If all are smaller, the last is
    // scaled up: 8, 10, 12, 18, 24, 36 with target 50 give size 36 and factor 36 / 18 = 2.
    for (s16 i = 0; i < count; i++)
        if (sizes[i] >= target) return sizes[i];
    s16 last = sizes[count - 1], mid = sizes[count / 2];
    if (factor && mid > 0) *factor = s16(std::max(1, last / mid));
    return last;
}

u16 D3DSetFont(fontrec *f) {
    if (!f) return 0;
    font3d = *f;
    // Metrics are taken at size 12 whatever size is asked for; the wanted size goes into dr3d_fscl
    // and is applied when lengths are scaled.
    font3d.size = 12;
    if (f->name) {
        ustrcpy(font3dname, f->name);
        font3d.name = font3dname;
    }
    AdjustMetrics = 0;
    SSetFont(&font3d);
    AdjustMetrics = 1;
    dr3d_fscl = s32(f->size) * dr3d_scal;
    dport &p = cport();
    dr3d_fmet[0] = s16(p.lineheight - p.ascent);
    dr3d_fmet[1] = p.ascent;
    dr3d_fmet[2] = 1;
    return 1;
}

s16 D3DQryTextLength(clstr text) {
    // With world mode off the length gets only the scale below. The mode is on afterwards whatever
    // it was, which is why D3DTextBox and D3DJustifyText save worldon first.
    SSetWorldOff();
    s16 len = DQryTextLength(text);
    SSetWorldOn();
    return sat16(s64(len) * dr3d_fscl / 864);
}

u16 scale_3d(XImage *img, s32 k) {
    if (!img || !img->data) return 0;
    if (k <= 0) k = 1;
    s64 nw = s64(img->width) * k, nh = s64(img->height) * k;
    s32 pad = img->bitmap_pad > 0 ? img->bitmap_pad : 8;
    if (nw > 32767 || nh > 32767) return 0;
    s64 bpl = std::max<s64>((nw + pad - 1) / pad * pad / 8, pad / 8);
    u8 *out = static_cast<u8 *>(erralloc(u32(bpl * nh)));
    if (!out) return 0;
    const u8 *in = reinterpret_cast<const u8 *>(img->data);
    for (s32 y = 0; y < img->height; y++)
        for (s32 x = 0; x < img->width; x++) {
            // Expects the leftmost pixel in the high bit and out to start zeroed, as only set bits
            // are written. Pixel (2, 1) with k = 3 fills columns 6 to 8 of rows 3 to 5.
            if (!(in[s64(y) * img->bytes_per_line + x / 8] & bit_mask[x % 8])) continue;
            for (s32 j = 0; j < k; j++)
                for (s32 i = 0; i < k; i++) {
                    s64 X = s64(x) * k + i, Y = s64(y) * k + j;
                    out[Y * bpl + X / 8] |= bit_mask[X % 8];
                }
        }
    vxfree(img->data);
    img->data = reinterpret_cast<char *>(out);
    img->width = s32(nw);
    img->height = s32(nh);
    img->bytes_per_line = s32(bpl);
    return 1;
}

void FlipByte(XImage *img) {
    if (!img || !img->data) return;
    u8 *p = reinterpret_cast<u8 *>(img->data);
    s64 n = s64(img->bytes_per_line) * img->height;
    for (s64 i = 0; i < n; i++) {
        u8 b = p[i], r = 0;
        for (int k = 0; k < 8; k++) r = u8(r | (((b >> k) & 1) << (7 - k)));
        p[i] = r;
    }
}

void Flip2Bytes(XImage *img) {
    if (!img || !img->data) return;
    u8 *p = reinterpret_cast<u8 *>(img->data);
    s64 n = s64(img->bytes_per_line) * img->height;
    for (s64 i = 0; i + 1 < n; i += 2) std::swap(p[i], p[i + 1]);
}

namespace {
// The four corners of the text's box (steps 1-3 of the placement).
void textcorners(const coor3d &at, s16 along, s16 up, u16 flags, clstr text) {
    leng = D3DQryTextLength(text);
    s32 desc = dr3d_fmet[0], asc0 = dr3d_fmet[1];
    hght = sat16(s64(desc + asc0) * dr3d_fscl / 864);
    s16 asc = sat16(s64(asc0) * dr3d_fscl / 864);
    // The axis that is neither along nor up keeps the value of at in all four corners.
    lwlf = lwrt = uplf = uprt = at;
    s32 o = flags & 2 ? leng : flags & 1 ? leng / 2 : 0;
    coor3d c = at;
    s32 p = axis(c, along), l, r;
    // Along axis 1 the text runs towards smaller values: p = 100, leng = 40 and o = 20 give 120 to
    // 80, on the other axes 80 to 120.
    if (along == 1) {
        l = p + o;
        r = l - leng;
    } else {
        l = p - o;
        r = l + leng;
    }
    axis(lwlf, along) = axis(uplf, along) = sat16(l);
    axis(lwrt, along) = axis(uprt, along) = sat16(r);
    s32 q = axis(c, up), shift = flags & 8 ? asc : flags & 4 ? asc / 2 : 0, upper, lower;
    // b is the baseline, and on this pair of axes the upper edge has the smaller value. Otherwise
    // q = 0, asc = 30, hght = 40 and flag 8 give b = -30, upper 0 and lower -40, so the text hangs
    // from the point.
    if (up == 0 && along == 2) {
        s32 b = q + shift;
        upper = b - asc;
        lower = b - asc + hght;
    } else {
        s32 b = q - shift;
        upper = b + asc;
        lower = b + asc - hght;
    }
    axis(uplf, up) = axis(uprt, up) = sat16(upper);
    axis(lwlf, up) = axis(lwrt, up) = sat16(lower);
}
}  // namespace

u16 D3DTextBox(coor3d *at, s16 along, s16 up, u16 flags, clstr text, rctg *box) {
    if (!at || !text || !box || along < 0 || along > 2 || up < 0 || up > 2) return 0;
    u16 keepworld = worldon;
    textcorners(*at, along, up, flags, text);
    SizBitmap(box);
    if (!keepworld) SSetWorldOff();
    return 1;
}

u16 D3DJustifyText(coor3d *at, s16 along, s16 up, u16 flags, clstr text) {
    if (!at || !text || along < 0 || along > 2 || up < 0 || up > 2 || !display) return 0;
    u16 keepworld = worldon;
    textcorners(*at, along, up, flags, text);
    bool sized = false;
    u16 result = 0;
    free_images();
    if (D_bmaptext(text, &sized)) {
        rctg box;
        // The box has to be measured before draw_rows, which overwrites the lower corners.
        SizBitmap(&box);
        dr3d_bitmap = GetBitmap(&box);
        if (dr3d_bitmap) {
            coor tl = mkcoor(box.left, box.top);
            draw_rows(along, up, tl);
            result = BltBitmap(tl) ? 1 : 0;
        }
    }
    // Size 12 is the one D3DSetFont loads for its metrics. It comes back even when rendering or
    // the bitmap failed.
    if (sized) readSizeFont(12, gcstring);
    free_images();
    if (!keepworld) SSetWorldOff();
    return result;
}
