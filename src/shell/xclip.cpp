// The X clipboard through the Motif clipboard: text and pictures put and
// got, the watcher of the event loop, and the clipboard viewer.
#include "shell/xclip.h"

#include <algorithm>

#include <X11/Intrinsic.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <Xm/CutPaste.h>
#include <Xm/Xm.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "engine/clip.h"
#include "graphics/graphics.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "shell/event.h"
#include "shell/page.h"
#include "shell/paint.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "shell/winmove.h"

u32 utf8_to_internal(uchar *b, u32 n, u32 *lost) {
    u32 out = 0, none = 0;
    for (u32 i = 0; i < n;) {
        const u32 c = b[i];
        u32 len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        u32 cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        bool ok = len && i + len <= n;
        for (u32 k = 1; ok && k < len; k++) {
            if ((b[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point
        // are not characters.
        static const u32 least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            b[out++] = 240;  // a byte that starts no character
            none++;
            i++;
            continue;
        }
        // A code point below 256 is the external character of that code;
        // the internal set's own letters beyond it are themselves.
        const uchar w = cp ? unicode2wc(cp) : 0;
        if (cp && !w) none++;
        b[out++] = cp && !w ? 240 : w;
        i += len;
    }
    if (lost) *lost = none;
    return out;
}

std::string latin1_to_utf8(const uchar *b, u32 n) {
    std::string s;
    s.reserve(n);
    for (u32 i = 0; i < n; i++) {
        if (b[i] < 0x80) {
            s += char(b[i]);
        } else {
            s += char(0xC0 | (b[i] >> 6));
            s += char(0x80 | (b[i] & 0x3F));
        }
    }
    return s;
}

u32 copy_timestamp = 0, clipboard_timestamp = 0, clipboard_get_time = 0;
u16 callback_requested = 0, callback_complete = 0;
long cbasked = 0;
u32 cbrequests = 0;
wind *maccclipwind = nullptr;
bool clip_owner_events = true;
u32 cbowners = 0;

namespace {

// The watcher's clock has been read since the reset.
bool watching = false;

unsigned long oldpict[4];
u16 oldpictcnt = 0;

const char STRING_FMT[] = "STRING", UTF8_FMT[] = "UTF8_STRING", PIXMAP_FMT[] = "PIXMAP";

// The owner's offer of text, seen by the last look at its targets: plain
// STRING, or UTF8_STRING only.
bool foreign_utf8 = false;

Window clipwindow() {
    if (!display || !top_level) return 0;
    if (!top_level_window && XtIsRealized(top_level)) top_level_window = XtWindow(top_level);
    return Window(top_level_window);
}

// The maker of the text offered by name, and the text it made (external
// set, then as UTF-8) for the formats asked for after it.
cbtextmaker offered = nullptr;
std::string offered_ext, offered_utf8;
bool offered_made = false;
long offered_ids[2];  // the formats' data ids

void by_name(Widget, long *data_id, long *private_id, int *reason);

// One put under the format (a second one with its data when format2 is
// given): lock (tries times), copy, unlock. A format without data is
// passed by name: by_name makes it when asked.
u16 put_item(const char *label, const char *format, XtPointer data, unsigned long len, int tries,
             const char *format2 = nullptr, XtPointer data2 = nullptr, unsigned long len2 = 0) {
    Display *d = display;
    Window w = clipwindow();
    if (!w) return 0;
    int st = ClipboardLocked;
    for (int i = 0; i < tries; i++) {
        st = XmClipboardLock(d, w);
        if (st == ClipboardSuccess) break;
        if (i + 1 < tries) {
            XFlush(d);
            sleep(1);
        }
    }
    if (st != ClipboardSuccess) return 0;
    XmString xl = XmStringCreateLocalized(const_cast<char *>(label));
    long item = 0;
    Time t = last_event_time;
    const bool byname = !data;
    bool ok = XmClipboardStartCopy(d, w, xl, t, byname ? top_level : nullptr, byname ? by_name : nullptr, &item) ==
              ClipboardSuccess;
    if (ok)
        ok = XmClipboardCopy(d, w, item, const_cast<char *>(format), data, len, 1, byname ? &offered_ids[0] : nullptr) ==
             ClipboardSuccess;
    if (ok && format2)
        ok = XmClipboardCopy(d, w, item, const_cast<char *>(format2), data2, len2, 2,
                             byname ? &offered_ids[1] : nullptr) == ClipboardSuccess;
    if (ok) ok = XmClipboardEndCopy(d, w, item) == ClipboardSuccess;
    else XmClipboardCancelCopy(d, w, item);
    XmClipboardUnlock(d, w, True);
    XmStringFree(xl);
    if (!ok) return 0;
    if (!byname) offered = nullptr;
    XSync(d, False);
    // A time older than the clipboard's last change leaves it to its owner.
    if (XGetSelectionOwner(d, Atom(XA_CLIPBOARD)) != w) return 0;
    copy_timestamp = u32(t);
    return 1;
}

// Retrieves up to len bytes of the format; the count retrieved, or -1.
long get_item(const char *format, void *buf, unsigned long len) {
    Display *d = display;
    Window w = clipwindow();
    if (!w || XmClipboardLock(d, w) != ClipboardSuccess) return -1;
    unsigned long got = 0;
    long id = 0;
    bool ok = XmClipboardStartRetrieve(d, w, last_event_time) == ClipboardSuccess;
    if (ok) {
        int st = XmClipboardRetrieve(d, w, const_cast<char *>(format), buf, len, &got, &id);
        ok = st == ClipboardSuccess || st == ClipboardTruncate;
        XmClipboardEndRetrieve(d, w);
    }
    XmClipboardUnlock(d, w, True);
    XSync(d, False);
    return ok ? long(got) : -1;
}

u16 put_text(const ctext *t) {
    if (!t || (t->len && !t->text)) return 0;
    const uchar *ext = t->len ? wcchars2ecchars(t->text, t->len, 0) : reinterpret_cast<const uchar *>("");
    if (!ext) return 0;
    // The same text as UTF-8 for the clients that ask for it: each
    // external byte is its own code point.
    std::string utf8 = latin1_to_utf8(ext, t->len);
    return put_item("Vorlex String", STRING_FMT, XtPointer(ext), t->len, 1, UTF8_FMT,
                    XtPointer(utf8.data()), utf8.size());
}

// A text format passed by name is asked for: the text is made once for
// both formats (private id 1 the external set, 2 UTF-8).
void make_offered() {
    if (!offered_made && offered) {
        offered_made = true;
        ctext t{};
        if (offered(&t)) {
            const uchar *ext = t.len ? wcchars2ecchars(t.text, t.len, 0) : reinterpret_cast<const uchar *>("");
            if (ext) {
                offered_ext.assign(reinterpret_cast<const char *>(ext), t.len);
                offered_utf8 = latin1_to_utf8(ext, t.len);
            }
        }
        vxfree(t.text);
    }
}

void by_name(Widget, long *data_id, long *private_id, int *reason) {
    if (!reason || *reason != XmCR_CLIPBOARD_DATA_REQUEST || !data_id || !private_id) return;
    make_offered();
    const std::string &v = *private_id == 2 ? offered_utf8 : offered_ext;
    XmClipboardCopyByName(display, clipwindow(), *data_id, XtPointer(v.data()), v.size(), *private_id);
}

// Keeps the pixmap of a put picture; the oldest of five is freed.
void hold_pixmap(unsigned long pm) {
    if (oldpictcnt < 4) {
        oldpict[oldpictcnt++] = pm;
        return;
    }
    XFreePixmap(display, oldpict[0]);
    memmove(oldpict, oldpict + 1, 3 * sizeof oldpict[0]);
    oldpict[3] = pm;
}

u16 put_picture(const picture *p) {
    if (!p || p->kind != PICT_PIXELS || !p->data || !display) return 0;
    const pictdata *d = static_cast<const pictdata *>(p->data);
    XImage *im = d->image;
    if (!im || !d->width || !d->height) return 0;
    Pixmap pm = XCreatePixmap(display, rootwin, d->width, d->height, unsigned(DefaultDepth(display, scr)));
    if (!pm) return 0;
    GC gc = XCreateGC(display, pm, 0, nullptr);
    XPutImage(display, pm, gc, im, 0, 0, 0, 0, d->width, d->height);
    XFreeGC(display, gc);
    // Motif's format-32 datum: the id as a C long.
    long id = long(pm);
    if (!put_item("Vorlex Pixmap", PIXMAP_FMT, XtPointer(&id), sizeof id, 5)) {
        XFreePixmap(display, pm);
        return 0;
    }
    hold_pixmap(pm);
    return 1;
}

// ---- Another client's clipboard, asked through the selection -------------------------

struct answer {
    Atom type;
    unsigned char *value;  // Xlib's, freed with XFree
    unsigned long length;  // items
    int format;
};
answer owner_answer;

// Another client owns the clipboard.
bool foreign_owner() {
    Window o = XGetSelectionOwner(display, Atom(XA_CLIPBOARD));
    return o != None && o != clipwindow();
}

// Asks the owner to convert the clipboard to target on our window and
// waits for the answer, at most 5 s. True with owner_answer holding the
// value (an incremental transfer is refused).
bool ask_owner(const char *target) {
    owner_answer = answer{};
    Window w = clipwindow();
    if (!w) return false;
    Atom prop = XInternAtom(display, "VORLEX_SELECTION", False);
    XDeleteProperty(display, w, prop);
    XConvertSelection(display, Atom(XA_CLIPBOARD), XInternAtom(display, target, False), prop, w,
                      Time(last_event_time));
    XFlush(display);
    XEvent e;
    bool got = false;
    for (int waited = 0; !got && waited < 5000; waited += 10) {
        if (XCheckTypedWindowEvent(display, w, SelectionNotify, &e)) {
            got = true;
            break;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(ConnectionNumber(display), &set);
        timeval tv{0, 10000};
        select(ConnectionNumber(display) + 1, &set, nullptr, nullptr, &tv);
    }
    if (!got || e.xselection.property == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, w, prop, 0, 0x1000000, True, AnyPropertyType, &type, &format, &n, &after,
                           &data) != Success)
        return false;
    if (!data || type == None || type == XInternAtom(display, "INCR", False) || after) {
        if (data) XFree(data);
        return false;
    }
    owner_answer = answer{type, data, n, format};
    return true;
}

u16 foreign_kind() {
    if (!ask_owner("TARGETS")) return CB_NONE;
    u16 kind = CB_NONE;
    bool utf8 = false;
    if (owner_answer.format == 32) {
        const unsigned long *atoms = reinterpret_cast<const unsigned long *>(owner_answer.value);
        Atom str = XA_STRING, pix = XA_PIXMAP, u8s = XInternAtom(display, UTF8_FMT, False);
        for (unsigned long i = 0; i < owner_answer.length && !kind; i++) {
            if (atoms[i] == str) kind = CB_TEXT;
            else if (atoms[i] == pix) kind = CB_PICTURE;
            else if (atoms[i] == u8s) utf8 = true;
        }
    }
    XFree(owner_answer.value);
    // Text offered only as UTF-8 is text too.
    foreign_utf8 = !kind && utf8;
    if (foreign_utf8) kind = CB_TEXT;
    return kind;
}

// The got bytes (n of them, one more allocated) become the counted text;
// utf8: they are UTF-8, not the external set.
u16 finish_text(uchar *b, u32 n, ctext *out, bool utf8 = false) {
    b[n] = 0;
    n = u32(strlen(reinterpret_cast<char *>(b)));  // cut at a NUL inside
    s32 m = strfixeol(b, n);
    if (m < 0) m = 0;
    u32 lost = 0;
    if (utf8) m = s32(utf8_to_internal(b, u32(m), &lost));
    else lost = ec2wc(b, u32(m));
    out->len = u32(m);
    out->lost = lost;
    out->text = b;
    clipboard_get_time = last_event_time;
    return 1;
}

u16 get_text(ctext *out) {
    if (foreign_owner()) {
        const bool utf8 = foreign_utf8;
        if (!ask_owner(utf8 ? UTF8_FMT : STRING_FMT)) return 0;
        unsigned long len = owner_answer.format == 8 ? owner_answer.length : 0;
        uchar *b = len <= 0x7FFFFFF0 ? static_cast<uchar *>(erralloc(u32(len) + 1)) : nullptr;
        if (b && len) memcpy(b, owner_answer.value, len);
        XFree(owner_answer.value);
        return b ? finish_text(b, u32(len), out, utf8) : 0;
    }
    unsigned long len = 0;
    Window w = clipwindow();
    if (!w || XmClipboardInquireLength(display, w, const_cast<char *>(STRING_FMT), &len) != ClipboardSuccess)
        return 0;
    if (len > 0x7FFFFFF0) return 0;
    // Our own text not yet made has no length yet: made here, as a program
    // asking for it would have it.
    if (!len && offered) {
        make_offered();
        len = offered_ext.size();
        uchar *b = static_cast<uchar *>(erralloc(u32(len) + 1));
        if (!b) return 0;
        memcpy(b, offered_ext.data(), len);
        return finish_text(b, u32(len), out);
    }
    uchar *b = static_cast<uchar *>(erralloc(u32(len) + 1));
    if (!b) return 0;
    long got = len ? get_item(STRING_FMT, b, len) : 0;
    if (got < 0) {
        vxfree(b);
        return 0;
    }
    return finish_text(b, u32(got), out);
}

// Shifts of a visual mask: the component as 8 bits.
u8 component(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    unsigned long v = (pixel & mask) >> shift, top = mask >> shift;
    return u8(v * 255 / top);
}

// Turns the image's pixel values into a colour table in first-occurrence
// order and table indexes; each new colour takes one use in the colour cache.
u16 CBPictureColors(pictdata *d, XImage *im) {
    Visual *vis = DefaultVisual(display, scr);
    bool masks = vis->c_class == TrueColor || vis->c_class == DirectColor;
    u32 mapsize = total_colors < 2 ? 2 : (total_colors > 256 ? 256 : total_colors);
    XColor map[256];
    if (!masks) {
        for (u32 i = 0; i < mapsize; i++) map[i].pixel = i;
        XQueryColors(display, Colormap(colormap), map, int(mapsize));
    }
    u8 tab[256 * 4];
    u32 n = 0;
    std::unordered_map<unsigned long, u8> seen;
    u32 w = d->width, h = d->height;
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) {
            unsigned long pix = XGetPixel(im, int(x), int(y));
            auto it = seen.find(pix);
            if (it != seen.end()) {
                d->pixels[u64(y) * w + x] = it->second;
                continue;
            }
            u8 r, g, b;
            if (masks) {
                r = component(pix, vis->red_mask);
                g = component(pix, vis->green_mask);
                b = component(pix, vis->blue_mask);
            } else {
                const XColor &c = map[pix < mapsize ? pix : 0];
                r = u8(c.red >> 8);
                g = u8(c.green >> 8);
                b = u8(c.blue >> 8);
            }
            u32 k = 0, best = 0, bestd = ~0u;
            for (; k < n; k++) {
                const u8 *e = tab + 4 * k;
                if (e[0] == r && e[1] == g && e[2] == b) break;
                u32 dd = u32(abs(e[0] - r) + abs(e[1] - g) + abs(e[2] - b));
                if (dd < bestd) bestd = dd, best = k;
            }
            if (k == n && n == 256) k = best;  // a full table: the nearest colour
            if (k == n) {
                u8 *e = tab + 4 * n++;
                e[0] = r;
                e[1] = g;
                e[2] = b;
                e[3] = 0;
                xcolor c{0, u16(r << 8), u16(g << 8), u16(b << 8), 0};
                GetColor(&c);
            }
            seen[pix] = u8(k);
            d->pixels[u64(y) * w + x] = u8(k);
        }
    if (n && !(d->colortab = static_cast<u8 *>(erralloc(4 * n)))) {
        for (u32 i = 0; i < n; i++) DFreeColor(mkdrcolor(tab[4 * i], tab[4 * i + 1], tab[4 * i + 2], 0));
        return 0;
    }
    if (n) memcpy(d->colortab, tab, 4 * n);
    d->ncolors = u16(n);
    return 1;
}

// The pixmap id of the clipboard's item: exactly one, or 0.
long pixmap_id() {
    long id = 0;
    if (foreign_owner()) {
        if (!ask_owner(PIXMAP_FMT)) return 0;
        if (owner_answer.format == 32 && owner_answer.length == 1) id = *reinterpret_cast<long *>(owner_answer.value);
        XFree(owner_answer.value);
        return id;
    }
    unsigned long len = 0;
    Window w = clipwindow();
    if (!w || XmClipboardInquireLength(display, w, const_cast<char *>(PIXMAP_FMT), &len) != ClipboardSuccess)
        return 0;
    if (len != sizeof(long)) return 0;  // one pixmap id, nothing else
    if (get_item(PIXMAP_FMT, &id, sizeof id) != long(sizeof id)) return 0;
    return id;
}

u16 get_picture(picture *out, u16 *size) {
    long id = pixmap_id();
    Window root;
    int x, y;
    unsigned int pw, ph, border, depth;
    if (!id || !XGetGeometry(display, Drawable(id), &root, &x, &y, &pw, &ph, &border, &depth)) return 0;
    if (!pw || !ph || pw > 65535 || ph > 65535 || u64(pw) * ph > (u64(1) << 26) ||
        int(depth) != DefaultDepth(display, scr))
        return 0;
    XImage *im = XGetImage(display, Drawable(id), 0, 0, pw, ph, AllPlanes, ZPixmap);
    if (!im) return 0;
    pictdata *d = static_cast<pictdata *>(erralloc(sizeof(pictdata)));
    if (d) d->pixels = static_cast<u8 *>(erralloc(pw * ph));
    if (!d || !d->pixels) {
        vxfree(d);
        XDestroyImage(im);
        return 0;
    }
    d->width = u16(pw);
    d->height = u16(ph);
    if (!CBPictureColors(d, im)) {
        vxfree(d->pixels);
        vxfree(d);
        XDestroyImage(im);
        return 0;
    }
    d->image = WNOwnImage(im);
    out->data = d;
    out->kind = PICT_PIXELS;
    out->size = u32(u64(pw) * ph + 6 + 4u * d->ncolors);
    if (size) {
        size[0] = u16(ph);
        size[1] = u16(pw);
    }
    clipboard_get_time = last_event_time;
    return 1;
}

void TmStampCallback(Widget, XtPointer, Atom *, Atom *, XtPointer value, unsigned long *length, int *format) {
    if (value && length && *length >= 1 && format && *format == 32)
        clipboard_timestamp = u32(*static_cast<unsigned long *>(value));
    if (value) XtFree(static_cast<char *>(value));
    callback_complete = 1;
}

// ---- The viewer ------------------------------------------------------------------

void clipactivatewindow(wind *w, s16 active, s16 drop) { WNActivateWindow(w, active, drop); }
void clipsizewindow(wind *w, coor size) { WNSizeWindow(w, size); }

void clipupdatewindow(wind *w, coor, coor) {
    DSetPort(w);
    rctg all = w->port.portrect;
    DSetStdBrush(whitergb);
    DSetStdPen(whitergb);
    DFillRectangle(all);
    switch (CBQryClipboard()) {
    case CB_TEXT: {
        ctext t{};
        if (!CBGetClipboard(&t, CB_TEXT, nullptr)) break;
        DSetFont(&defappfont);
        s16 lh = DQryHeight(), lead = DQryLeading(), asc = DQryAscent();
        s16 x = s16(10 + w->port.widest / 2);
        s32 top = 10 + lead;
        for (u32 i = 0; i <= t.len && top < 32767;) {
            u32 j = i;
            while (j < t.len && t.text[j] != '\r') j++;
            if (j > i) DDrawTextLen(mkcoor(x, s16(top + asc)), t.text + i, s16(j - i > 32767 ? 32767 : j - i));
            top += lh;
            i = j + 1;
            if (j >= t.len) break;
        }
        vxfree(t.text);
        break;
    }
    case CB_PICTURE: {
        picture p{};
        if (!CBGetClipboard(&p, CB_PICTURE, nullptr)) break;
        const pictdata *d = static_cast<const pictdata *>(p.data);
        if (d && d->image && w->port.drawable) {
            GC gc = XCreateGC(display, Drawable(w->port.drawable), 0, nullptr);
            XRectangle clip{0, 0, u16(w->port.width), u16(w->port.height)};
            XSetClipRectangles(display, gc, 0, 0, &clip, 1, Unsorted);
            XPutImage(display, Drawable(w->port.drawable), gc, d->image, 0, 0, 10, 10, d->width, d->height);
            XFreeGC(display, gc);
        }
        WNFreePicture(&p);
        break;
    }
    default: break;
    }
}

void clipclosewindow(wind *w) {
    WNCloseWindow(w);
    vxfree(w);
    maccclipwind = nullptr;
}

const docfuncs clipfuncs = {clipactivatewindow, clipupdatewindow, nullptr, clipsizewindow, nullptr, nullptr,
                            clipclosewindow, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr};

}  // namespace

u16 CBPutClipboard(const void *source, u16 kind) {
    if (!display) return 0;
    if (kind == CB_TEXT) return put_text(static_cast<const ctext *>(source));
    if (kind == CB_PICTURE) return put_picture(static_cast<const picture *>(source));
    return 0;
}

u16 CBOfferText(cbtextmaker make) {
    if (!display || !make) return 0;
    offered = make;
    offered_made = false;
    offered_ext.clear();
    offered_utf8.clear();
    return put_item("Vorlex String", STRING_FMT, nullptr, 0, 1, UTF8_FMT, nullptr, 0);
}

void CBSettleText() {
    if (!offered || !display) return;
    Window w = clipwindow();
    if (w && XGetSelectionOwner(display, Atom(XA_CLIPBOARD)) == w) {
        make_offered();
        if (XmClipboardLock(display, w) == ClipboardSuccess) {
            XmClipboardCopyByName(display, w, offered_ids[0], XtPointer(offered_ext.data()), offered_ext.size(), 1);
            XmClipboardCopyByName(display, w, offered_ids[1], XtPointer(offered_utf8.data()), offered_utf8.size(), 2);
            XmClipboardUnlock(display, w, True);
        }
    }
    offered = nullptr;
}

u16 CBQryClipboard() {
    Window w = clipwindow();
    if (!w || XGetSelectionOwner(display, Atom(XA_CLIPBOARD)) == None) return 0;
    if (foreign_owner()) return foreign_kind();
    int count = 0;
    unsigned long maxlen = 0;
    if (XmClipboardInquireCount(display, w, &count, &maxlen) != ClipboardSuccess) return 0;
    for (int i = 1; i <= count; i++) {
        char name[1024];
        unsigned long len = 0;
        if (XmClipboardInquireFormat(display, w, i, name, sizeof name - 1, &len) != ClipboardSuccess || !len)
            continue;
        name[len < sizeof name ? len : sizeof name - 1] = 0;
        if (strcmp(name, STRING_FMT) == 0) return CB_TEXT;
        if (strcmp(name, PIXMAP_FMT) == 0) return CB_PICTURE;
    }
    return CB_NONE;
}

u16 CBGetClipboard(void *dest, u16 kind, u16 *size) {
    if (!dest || CBQryClipboard() != kind) return 0;
    if (kind == CB_TEXT) return get_text(static_cast<ctext *>(dest));
    if (kind == CB_PICTURE) return get_picture(static_cast<picture *>(dest), size);
    return 0;
}

void CBClearClipboard() {}

long (*clip_clock)() = steady_ms;

namespace {

// The server's notice of new owners of CLIPBOARD (XFixes): the event
// type, 0 before the first look, -1 where the server has no XFixes.
int owner_event = 0;
Window owner_watched = 0;

// A new owner: its time as the server recorded it stands for the answer
// the question would get; our own window's time is that of our last put.
Boolean owner_changed(XEvent *ev) {
    auto *e = reinterpret_cast<XFixesSelectionNotifyEvent *>(ev);
    if (e->selection != Atom(XA_CLIPBOARD) || !clip_owner_events) return True;
    cbowners++;
    if (u32(e->timestamp) > last_event_time) last_event_time = u32(e->timestamp);
    if (e->subtype != XFixesSetSelectionOwnerNotify || e->owner == None) return True;
    clipboard_timestamp = e->owner == clipwindow() ? copy_timestamp : u32(e->selection_timestamp);
    return True;
}

// True when the server tells of new owners, so that no question is needed.
bool owners_told() {
    if (!clip_owner_events || owner_event < 0 || !display) return false;
    Window w = clipwindow();
    if (!w) return false;
    if (owner_event == 0) {
        int ev = 0, err = 0, major = 0, minor = 0;
        if (!XFixesQueryExtension(display, &ev, &err) || !XFixesQueryVersion(display, &major, &minor) ||
            major < 1) {
            owner_event = -1;
            return false;
        }
        owner_event = ev + XFixesSelectionNotify;
        XtSetEventDispatcher(display, owner_event, owner_changed);
    }
    if (owner_watched != w) {
        XFixesSelectSelectionInput(display, w, Atom(XA_CLIPBOARD),
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        owner_watched = w;
        // Whoever owns it now: as the first question would have found.
        Window owner = XGetSelectionOwner(display, Atom(XA_CLIPBOARD));
        if (owner != None && owner == w) clipboard_timestamp = copy_timestamp;
    }
    return true;
}

}  // namespace

void CBUpdateClipboard(s16 force) {
    const long now = clip_clock();
    if (!watching) {
        watching = true;
        cbasked = now;
    }
    if (owners_told()) {
        // The server's notices replace the question.
    } else if (!callback_requested && now - cbasked >= CLIP_ASK_MS) {
        cbasked = now;
        callback_complete = 0;
        if (display && top_level && clipwindow()) {
            callback_requested = 1;
            cbrequests++;
            Window owner = XGetSelectionOwner(display, Atom(XA_CLIPBOARD));
            if (owner == None || owner == clipwindow()) {
                // No one to ask, or we own it: its time is that of our last put.
                if (owner != None) clipboard_timestamp = copy_timestamp;
                callback_complete = 1;
            } else {
                XtGetSelectionValue(top_level, Atom(XA_CLIPBOARD), Atom(XA_TIMESTAMP), TmStampCallback, nullptr,
                                    Time(last_event_time));
            }
        }
    }
    if (callback_complete) callback_requested = callback_complete = 0;
    // An owner that never answers (it may have ended) does not stop the
    // watching: the request is given up after a while.
    if (callback_requested && now - cbasked >= CLIP_GIVEUP_MS) callback_requested = 0;
    if (force || copy_timestamp < clipboard_timestamp) apcvtclipboard();
    if (maccclipwind && (force || clipboard_get_time < clipboard_timestamp) && maccclipwind->funcs.update)
        maccclipwind->funcs.update(maccclipwind, mkcoor(maccclipwind->port.portrect.left, maccclipwind->port.portrect.top),
                                   mkcoor(maccclipwind->port.portrect.right, maccclipwind->port.portrect.bottom));
}

long CBDueMs() {
    if (owners_told()) return -1;
    if (!watching) return CLIP_ASK_MS;
    const long gone = clip_clock() - cbasked;
    const long at = callback_requested ? CLIP_GIVEUP_MS : CLIP_ASK_MS;
    return gone >= at ? 0 : at - gone;
}

// Another client took the clipboard: our cells are no longer what it holds.
void selection_clear_event(XEvent *e) {
    if (!e || e->type != SelectionClear || e->xselectionclear.selection != Atom(XA_CLIPBOARD)) return;
    apkillclipboard();
    clipboard_get_time = 0;
}

u16 CBShowClipboard() {
    if (maccclipwind) {
        WNSetActiveWindow(maccclipwind);
        return 1;
    }
    wind *w = static_cast<wind *>(erralloc(sizeof(wind)));
    if (!w) return 0;
    rctg r = deskrctg;
    r.top = s16(r.top + (r.bottom - r.top) * 2 / 3);
    maccclipwind = w;
    if (!WNCreateDocWindow(w, &r, getmessage(43), &clipfuncs, WKIND_CLIPVIEW, 0)) {
        maccclipwind = nullptr;
        vxfree(w);
        return 0;
    }
    return 1;
}

void xclip_reset() {
    if (display)
        for (u16 i = 0; i < oldpictcnt; i++) XFreePixmap(display, oldpict[i]);
    oldpictcnt = 0;
    copy_timestamp = clipboard_timestamp = clipboard_get_time = 0;
    callback_requested = callback_complete = 0;
    cbasked = 0;
    watching = false;
    clip_clock = steady_ms;
    cbrequests = 0;
    cbowners = 0;
    clip_owner_events = true;
}

u16 xclip_held_pixmaps(unsigned long *out) {
    for (u16 i = 0; i < oldpictcnt; i++) out[i] = oldpict[i];
    return oldpictcnt;
}
