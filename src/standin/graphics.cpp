// Stand-in for graphics output and printing. The driver table holds a
// recording driver that logs each call with its arguments; conversions
// and the world mapping compute plainly; the rest records and answers 1.
#include "standin/graphics.h"
#include "standin/record.h"

#include <X11/Xlib.h>

#include <cstdarg>
#include <cstdio>
#include <map>

#include "shell/resources.h"
#include "shell/startup.h"

// ---- Shared state ------------------------------------------------------------

void *appl_font = nullptr;
const u8 StdPat[39][8] = {};
colornode *colorCache = nullptr;
u16 used_colors = 0;
void *xwinfonts = nullptr;
struct _XRegion *null_region = nullptr, *rect1_region = nullptr, *rect2_region = nullptr;
struct _XGC *gcontext = nullptr;
u16 optimize_gcs = 1;
u16 from_page_preview = 0;
u16 NoImage = 0;
u16 override_color = 0;
prtinfo *printer_table = nullptr;
s16 tot_printers = 0;
s16 printer_ind = 0;
wind *curwin = nullptr;
u16 worldon = 0;
u16 curcursor = 0;

namespace {
std::vector<std::string> g_log;
std::map<std::string, int> g_counts;
s16 g_dpix = 96, g_dpiy = 96;
rctg g_world{0, 0, 1, 1}, g_viewp{0, 0, 1, 1};
s16 wdwid = 1, wdhgt = 1, wdrmx = 0, wdrmy = 0, vpwid = 1, vphgt = 1, vprmx = 0, vprmy = 0;

void count(const char *name) { g_counts[name]++; }

void logf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void logf(const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    standin_bound(g_log);
    g_log.emplace_back(buf);
}

std::string text_of(clstr s) {
    if (!s) return "null";
    return "\"" + std::string(reinterpret_cast<const char *>(s + 1), s[0]) + "\"";
}

#define CALLED(name) count(#name)

// Recording slots.
u16 r_SSetPort(wind *p) {
    CALLED(SSetPort);
    curwin = p;
    logf("SSetPort(%s)", p ? "port" : "null");
    return 1;
}
u16 r_SLineTo(coor p) {
    CALLED(SLineTo);
    logf("SLineTo(%d,%d)", coor_h(p), coor_v(p));
    return 1;
}
u16 r_SMoveTo(coor p) {
    CALLED(SMoveTo);
    logf("SMoveTo(%d,%d)", coor_h(p), coor_v(p));
    return 1;
}
u16 r_S3DLineTo(coor p, s16 z) {
    CALLED(S3DLineTo);
    logf("S3DLineTo(%d,%d,%d)", coor_h(p), coor_v(p), z);
    return 1;
}
u16 r_SSegmentArc(rctg r, s16 start, s16 extent, u16 connect) {
    CALLED(SSegmentArc);
    logf("SSegmentArc(%d,%d,%d,%d,%d,%d,%u)", r.top, r.left, r.bottom, r.right, start, extent, connect);
    return 1;
}
u16 r_S3DJustifyText(coor3d *at, s16 along, s16 up, u16 flags, clstr text) {
    CALLED(S3DJustifyText);
    logf("S3DJustifyText(%d,%d,%d,%d,%d,%u,%s)", at ? at->h : 0, at ? at->v : 0, at ? at->z : 0, along, up, flags,
         text_of(text).c_str());
    return 1;
}
u16 r_SJustifyText(coor p, clstr text, u16 flags) {
    CALLED(SJustifyText);
    logf("SJustifyText(%d,%d,%s,%u)", coor_h(p), coor_v(p), text_of(text).c_str(), flags);
    return 1;
}
u16 r_SRotateText(coor p, clstr text, u16 flags, s16 angle, s16 angle2) {
    CALLED(SRotateText);
    logf("SRotateText(%d,%d,%s,%u,%d,%d)", coor_h(p), coor_v(p), text_of(text).c_str(), flags, angle, angle2);
    return 1;
}
u16 r_SStringDraw(const u8 *chars, s16 n) {
    CALLED(SStringDraw);
    std::string s = chars && n > 0 ? std::string(reinterpret_cast<const char *>(chars), size_t(n)) : "";
    logf("SStringDraw(\"%s\",%d)", s.c_str(), n);
    return 1;
}
u16 r_SDrawRect(rctg *r, u32 f, u32 g) {
    CALLED(SDrawRect);
    logf("SDrawRect(%d,%d,%d,%d,%u,%u)", r->top, r->left, r->bottom, r->right, f, g);
    return 1;
}
u16 r_SDrawPolygon(u32 f, u32 g) {
    CALLED(SDrawPolygon);
    logf("SDrawPolygon(%u,%u)", f, g);
    return 1;
}
u16 r_SDrawRoundRect(rctg *r, u32 f, u32 g) {
    CALLED(SDrawRoundRect);
    logf("SDrawRoundRect(%d,%d,%d,%d,%u,%u)", r->top, r->left, r->bottom, r->right, f, g);
    return 1;
}
u16 r_SDrawPie(rctg *r, s16 start, s16 extent, u32 f, u32 g, u16 last) {
    CALLED(SDrawPie);
    logf("SDrawPie(%d,%d,%d,%d,%d,%d,%u,%u,%u)", r->top, r->left, r->bottom, r->right, start, extent, f, g, last);
    return 1;
}
u16 r_SDrawOval(rctg *r, u32 f, u32 g) {
    CALLED(SDrawOval);
    logf("SDrawOval(%d,%d,%d,%d,%u,%u)", r->top, r->left, r->bottom, r->right, f, g);
    return 1;
}
u16 r_SDrawArc(rctg r, s16 start, s16 extent) {
    CALLED(SDrawArc);
    logf("SDrawArc(%d,%d,%d,%d,%d,%d)", r.top, r.left, r.bottom, r.right, start, extent);
    return 1;
}
u16 r_SDrawPicture(picture *p, rctg r) {
    CALLED(SDrawPicture);
    logf("SDrawPicture(%s,%d,%d,%d,%d)", p ? "pic" : "null", r.top, r.left, r.bottom, r.right);
    return 1;
}
u16 r_SSaveClip() {
    CALLED(SSaveClip);
    logf("SSaveClip()");
    return 1;
}
u16 r_SRestoreClip() {
    CALLED(SRestoreClip);
    logf("SRestoreClip()");
    return 1;
}
u16 r_SIntClipRect(rctg r) {
    CALLED(SIntClipRect);
    logf("SIntClipRect(%d,%d,%d,%d)", r.top, r.left, r.bottom, r.right);
    return 1;
}
u16 r_SExcClipRect(rctg r) {
    CALLED(SExcClipRect);
    logf("SExcClipRect(%d,%d,%d,%d)", r.top, r.left, r.bottom, r.right);
    return 1;
}
u16 r_SExcClipRoundRect(rctg r) {
    CALLED(SExcClipRoundRect);
    logf("SExcClipRoundRect(%d,%d,%d,%d)", r.top, r.left, r.bottom, r.right);
    return 1;
}
u16 r_SSetFont(fontrec *f) {
    CALLED(SSetFont);
    if (f)
        logf("SSetFont(0x%08X,%u,%u,%s)", f->color, f->size, f->style, text_of(f->name).c_str());
    else
        logf("SSetFont(null)");
    return 1;
}
u16 r_SSetWorldOn() {
    CALLED(SSetWorldOn);
    worldon = 1;
    logf("SSetWorldOn()");
    return 1;
}
u16 r_SSetWorldOff() {
    CALLED(SSetWorldOff);
    worldon = 0;
    logf("SSetWorldOff()");
    return 1;
}
u16 r_S3DMoveTo(coor p, s16 z) {
    CALLED(S3DMoveTo);
    logf("S3DMoveTo(%d,%d,%d)", coor_h(p), coor_v(p), z);
    return 1;
}
u16 r_SFillLine(coor a, coor b, u16 vertical) {
    CALLED(SFillLine);
    logf("SFillLine(%d,%d,%d,%d,%u)", coor_h(a), coor_v(a), coor_h(b), coor_v(b), vertical);
    return 1;
}
u16 r_SSetPen(drcolor c, drcolor b, s16 w) {
    CALLED(SSetPen);
    logf("SSetPen(0x%08X,0x%08X,%d)", c, b, w);
    return 1;
}
u16 r_SSetBrush(drcolor c, drcolor b) {
    CALLED(SSetBrush);
    logf("SSetBrush(0x%08X,0x%08X)", c, b);
    return 1;
}

s16 ldif(s16 a, s16 b, s16 least) {
    s32 d = s32(b) - a;
    if (d < 0) return s16(d - 1);
    if (d < least) return least;
    return s16(d);
}

// A size through the mapping: 0 stays 0, another input never gives 0.
s16 mapsize(s16 v, s16 num, s16 rnd, s16 den) {
    if (v == 0) return 0;
    s32 q = (s32(v) * num + rnd) / den;
    return q == 0 ? 1 : s16(q);
}
}  // namespace

u16 (*SSetPort)(wind *) = r_SSetPort;
u16 (*SLineTo)(coor) = r_SLineTo;
u16 (*SMoveTo)(coor) = r_SMoveTo;
u16 (*S3DLineTo)(coor, s16) = r_S3DLineTo;
u16 (*SSegmentArc)(rctg, s16, s16, u16) = r_SSegmentArc;
u16 (*S3DJustifyText)(coor3d *, s16, s16, u16, clstr) = r_S3DJustifyText;
u16 (*SJustifyText)(coor, clstr, u16) = r_SJustifyText;
u16 (*SRotateText)(coor, clstr, u16, s16, s16) = r_SRotateText;
u16 (*SStringDraw)(const u8 *, s16) = r_SStringDraw;
u16 (*SDrawRect)(rctg *, u32, u32) = r_SDrawRect;
u16 (*SDrawPolygon)(u32, u32) = r_SDrawPolygon;
u16 (*SDrawRoundRect)(rctg *, u32, u32) = r_SDrawRoundRect;
u16 (*SDrawPie)(rctg *, s16, s16, u32, u32, u16) = r_SDrawPie;
u16 (*SDrawOval)(rctg *, u32, u32) = r_SDrawOval;
u16 (*SDrawArc)(rctg, s16, s16) = r_SDrawArc;
u16 (*SDrawPicture)(picture *, rctg) = r_SDrawPicture;
u16 (*SSaveClip)() = r_SSaveClip;
u16 (*SRestoreClip)() = r_SRestoreClip;
u16 (*SIntClipRect)(rctg) = r_SIntClipRect;
u16 (*SExcClipRect)(rctg) = r_SExcClipRect;
u16 (*SExcClipRoundRect)(rctg) = r_SExcClipRoundRect;
u16 (*SSetFont)(fontrec *) = r_SSetFont;
u16 (*SSetWorldOn)() = r_SSetWorldOn;
u16 (*SSetWorldOff)() = r_SSetWorldOff;
u16 (*S3DMoveTo)(coor, s16) = r_S3DMoveTo;
u16 (*SFillLine)(coor, coor, u16) = r_SFillLine;
u16 (*SSetPen)(drcolor, drcolor, s16) = r_SSetPen;
u16 (*SSetBrush)(drcolor, drcolor) = r_SSetBrush;

// ---- Test hooks -------------------------------------------------------------

const std::vector<std::string> &standin_draw_log() { return g_log; }
void standin_draw_clear() { g_log.clear(); }

int standin_graphics_count(const std::string &name) {
    auto it = g_counts.find(name);
    return it == g_counts.end() ? 0 : it->second;
}

void standin_install_recorder() {
    SSetPort = r_SSetPort;
    SLineTo = r_SLineTo;
    SMoveTo = r_SMoveTo;
    S3DLineTo = r_S3DLineTo;
    SSegmentArc = r_SSegmentArc;
    S3DJustifyText = r_S3DJustifyText;
    SJustifyText = r_SJustifyText;
    SRotateText = r_SRotateText;
    SStringDraw = r_SStringDraw;
    SDrawRect = r_SDrawRect;
    SDrawPolygon = r_SDrawPolygon;
    SDrawRoundRect = r_SDrawRoundRect;
    SDrawPie = r_SDrawPie;
    SDrawOval = r_SDrawOval;
    SDrawArc = r_SDrawArc;
    SDrawPicture = r_SDrawPicture;
    SSaveClip = r_SSaveClip;
    SRestoreClip = r_SRestoreClip;
    SIntClipRect = r_SIntClipRect;
    SExcClipRect = r_SExcClipRect;
    SExcClipRoundRect = r_SExcClipRoundRect;
    SSetFont = r_SSetFont;
    SSetWorldOn = r_SSetWorldOn;
    SSetWorldOff = r_SSetWorldOff;
    S3DMoveTo = r_S3DMoveTo;
    SFillLine = r_SFillLine;
    SSetPen = r_SSetPen;
    SSetBrush = r_SSetBrush;
}

void standin_graphics_dpi(s16 x, s16 y) {
    g_dpix = x > 0 ? x : 96;
    g_dpiy = y > 0 ? y : 96;
}

void standin_graphics_world(rctg world, rctg viewport) {
    g_viewp = viewport;
    vpwid = ldif(viewport.left, viewport.right, 1);
    vprmx = s16(vpwid >> 1);
    vphgt = ldif(viewport.top, viewport.bottom, 1);
    vprmy = s16(vphgt >> 1);
    g_world = world;
    wdwid = ldif(world.left, world.right, 2);
    wdrmx = s16(wdwid >> 1);
    wdhgt = ldif(world.top, world.bottom, 2);
    wdrmy = s16(wdhgt >> 1);
}

void standin_graphics_reset() {
    g_log.clear();
    g_counts.clear();
    standin_install_recorder();
    worldon = 0;
    curwin = nullptr;
    curcursor = 0;
    g_dpix = g_dpiy = 96;
    standin_graphics_world(rctg{0, 0, 1, 1}, rctg{0, 0, 1, 1});
}

// ---- Start-up and ports ---------------------------------------------------

void drinit() { CALLED(drinit); }
u16 ReadPrinterInfo() {
    CALLED(ReadPrinterInfo);
    return 1;
}
u16 DInitPort(wind *w) {
    CALLED(DInitPort);
    curwin = w;
    return 1;
}
u16 DKillPort(wind *w) {
    CALLED(DKillPort);
    if (curwin == w) curwin = nullptr;
    return 1;
}
u16 DSetOrigin(coor d) {
    CALLED(DSetOrigin);
    logf("DSetOrigin(%d,%d)", coor_h(d), coor_v(d));
    return 1;
}
void DGCRegionChanged() { CALLED(DGCRegionChanged); }
void WNSetCursor(u16 shape) {
    CALLED(WNSetCursor);
    curcursor = shape;
}

// ---- Coordinates ------------------------------------------------------------

s16 t2s(s16 t, s16 dpi) {
    if (t == 0) return 0;
    s32 r = t > 0 ? (s32(t) * dpi + 720) / 1440 : (s32(t) * dpi - 720) / 1440;
    if ((r & 0xFFFF) == 0) r += t > 0 ? 1 : -1;
    return s16(r);
}
s16 t2d(s16 dpi, s16 t) { return t2s(t, dpi); }
s16 s2t(s16 p, s16 dpi) {
    if (p == 0 || dpi == 0) return 0;
    s32 h = dpi >> 1;
    s32 r = p > 0 ? (s32(p) * 1440 + h) / dpi : (s32(p) * 1440 - h) / dpi;
    if ((r & 0xFFFF) == 0) r = p > 0 ? 1 : -1;
    return s16(r);
}
s16 d2t(s16 dpi, s16 p) { return s2t(p, dpi); }

s16 w2vx(s16 x) { return s16(g_viewp.left + ((s32(x) - g_world.left) * vpwid + wdrmx) / wdwid); }
s16 w2vy(s16 y) { return s16(g_viewp.bottom - ((s32(y) - g_world.top) * vphgt + wdrmy) / wdhgt); }
s16 v2wx(s16 x) { return s16(g_world.left + ((s32(x) - g_viewp.left) * wdwid + vprmx) / vpwid); }
s16 v2wy(s16 y) { return s16(g_world.top + ((s32(g_viewp.bottom) - y) * wdhgt + vprmy) / vphgt); }
s16 v2wwidth(s16 w) { return mapsize(w, wdwid, vprmx, vpwid); }
s16 v2wheight(s16 h) { return mapsize(h, wdhgt, vprmy, vphgt); }

void w2vrctg(rctg *r) {
    if (!worldon) return;
    s16 top = r->top;
    r->left = w2vx(r->left);
    r->right = w2vx(r->right);
    r->top = w2vy(r->bottom);
    r->bottom = w2vy(top);
}

u16 DWorldToViewport(coor *p) {
    CALLED(DWorldToViewport);
    *p = mkcoor(w2vx(coor_h(*p)), w2vy(coor_v(*p)));
    return 1;
}
s16 DWToVWidth(s16 w) {
    CALLED(DWToVWidth);
    return worldon ? mapsize(w, vpwid, wdrmx, wdwid) : t2d(g_dpix, w);
}
s16 DWToVHeight(s16 h) {
    CALLED(DWToVHeight);
    return worldon ? mapsize(h, vphgt, wdrmy, wdhgt) : t2d(g_dpiy, h);
}
u16 DMapRect(rctg *r, xrect *out) {
    CALLED(DMapRect);
    w2vrctg(r);
    out->x = r->left;
    out->y = r->top;
    out->width = u16((r->right >= r->left ? r->right - r->left : r->left - r->right) + 1);
    out->height = u16((r->bottom >= r->top ? r->bottom - r->top : r->top - r->bottom) + 1);
    return 1;
}
u16 DQryWorldOn() {
    CALLED(DQryWorldOn);
    return worldon;
}

// ---- Drawing: convenience operations go through the slots -------------------

u16 DSetStdBrush(drcolor c) {
    CALLED(DSetStdBrush);
    return SSetBrush(drsetpattern(c, 1), whitergb);
}
u16 DFillRectangle(rctg r) {
    CALLED(DFillRectangle);
    return SDrawRect(&r, 3, 0);
}
u16 DFrameRectangle(rctg r) {
    CALLED(DFrameRectangle);
    return SDrawRect(&r, 0, 3);
}
u16 DFrameOval(rctg r) {
    CALLED(DFrameOval);
    return SDrawOval(&r, 0, 3);
}
u16 PictClipRectangle(xrect r) {
    CALLED(PictClipRectangle);
    logf("PictClipRectangle(%d,%d,%u,%u)", r.x, r.y, r.width, r.height);
    return 1;
}
u16 DSetFillGC(u32 f) {
    CALLED(DSetFillGC);
    return 1;
}
u16 DSetInvertGC(u32 style) {
    CALLED(DSetInvertGC);
    return 1;
}
u16 DGroupOpen() {
    CALLED(DGroupOpen);
    logf("DGroupOpen()");
    return 1;
}
u16 DGroupClose() {
    CALLED(DGroupClose);
    logf("DGroupClose()");
    return 1;
}
u16 DDrawText(coor p, clstr text) {
    CALLED(DDrawText);
    if (worldon) p = mkcoor(w2vx(coor_h(p)), w2vy(coor_v(p)));
    logf("DDrawText(%d,%d,%s)", coor_h(p), coor_v(p), text_of(text).c_str());
    return 1;
}
u16 DDrawTextLen(coor p, const u8 *chars, s16 n) {
    CALLED(DDrawTextLen);
    if (!chars) return 0;
    std::string s = n > 0 ? std::string(reinterpret_cast<const char *>(chars), size_t(n)) : "";
    logf("DDrawTextLen(%d,%d,\"%s\")", coor_h(p), coor_v(p), s.c_str());
    return 1;
}
// Text metrics of a plain fixed font: 7 pixels a character, 13 high.
s16 DQryTextLength(clstr text) {
    CALLED(DQryTextLength);
    return text ? s16(text[0] * 7) : 0;
}
s16 DQryAscent() {
    CALLED(DQryAscent);
    return 10;
}
s16 DQryHeight() {
    CALLED(DQryHeight);
    return 13;
}

// ---- Colours and images -----------------------------------------------------

u16 GetColor(xcolor *c) {
    CALLED(GetColor);
    if (display) {
        XColor x{};
        x.red = c->red;
        x.green = c->green;
        x.blue = c->blue;
        x.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(display, Colormap(colormap), &x)) return 0;
        c->pixel = u32(x.pixel);
        c->red = x.red;
        c->green = x.green;
        c->blue = x.blue;
        return 1;
    }
    c->pixel = (u32(c->red >> 8) << 16) | (u32(c->green >> 8) << 8) | u32(c->blue >> 8);
    return 1;
}
u32 mapColor(drcolor c) {
    CALLED(mapColor);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
void DFreeColor(drcolor) { CALLED(DFreeColor); }
void DFreeImage(struct _XImage *) { CALLED(DFreeImage); }

// ---- Printing ---------------------------------------------------------------

u16 pagesetup(prpage *, s16) {
    CALLED(pagesetup);
    return 1;
}
u16 PRPageSetup(prpage *) {
    CALLED(PRPageSetup);
    return 1;
}
u16 PRPrinterSetup() {
    CALLED(PRPrinterSetup);
    return 1;
}
// Runs the page function for pages 1, 2, ... while it answers 1 (at most
// 1000 pages), or for the one page asked for.
u16 PRPrint(wind *port, prpagefunc func, s16 kind, prpage *, u16 pageno) {
    CALLED(PRPrint);
    logf("PRPrint(%d,%u)", kind, pageno);
    if (!func) return 0;
    if (pageno) {
        u16 n = pageno;
        func(port, &n);
        return 1;
    }
    for (u16 n = 1; n <= 1000; n++) {
        u16 k = n;
        if (func(port, &k) != 1) break;
    }
    return 1;
}
u16 PRPrintPreview(wind *, prpagefunc, prpage *) {
    CALLED(PRPrintPreview);
    return 1;
}
