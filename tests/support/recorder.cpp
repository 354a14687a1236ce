// The recording driver of the tests.
#include "support/recorder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "shell/wind.h"

// A drawing driver that draws nothing: it turns each call into a line of text, so tests can
// compare what was asked for. recorder_install resets the graphics layer, makes this port current
// and installs the table of r_ functions; from then on those functions report through logf. Tests
// read the lines with recorder_log and the totals with recorder_count. The log and the totals are
// global, so a test should install the recorder before it draws.
wind recorder_port;

namespace {
std::vector<std::string> g_log;
// Totals by slot name. They go on counting when recorder_clear empties the log, and start again at
// recorder_install.
std::map<std::string, int> g_counts;

void logf(const char *slot, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Writes the slot name with its arguments in brackets: SLineTo with 3 and 4 gives "SLineTo(3,4)".
// Arguments longer than 511 characters are cut, but the closing bracket is still added.
void logf(const char *slot, const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    g_log.emplace_back(std::string(slot) + "(" + buf + ")");
    g_counts[slot]++;
}

// A null string gives the bare word null and an empty one gives two quotes, so the log tells them
// apart.
std::string text_of(clstr s) {
    if (!s) return "null";
    return "\"" + std::string(reinterpret_cast<const char *>(s + 1), s[0]) + "\"";
}

u16 r_SSetPort(wind *p) {
    // Drawing code reads curwin, so the port is really switched. A null port selects zerowind,
    // which keeps curwin from being null.
    curwin = p ? p : &zerowind;
    logf("SSetPort", "%s", p ? "port" : "null");
    return 1;
}
u16 r_SLineTo(coor p) {
    logf("SLineTo", "%d,%d", coor_h(p), coor_v(p));
    return 1;
}
u16 r_SMoveTo(coor p) {
    logf("SMoveTo", "%d,%d", coor_h(p), coor_v(p));
    return 1;
}
u16 r_S3DLineTo(coor p, s16 z) {
    logf("S3DLineTo", "%d,%d,%d", coor_h(p), coor_v(p), z);
    return 1;
}
u16 r_SSegmentArc(rctg r, s16 start, s16 extent, u16 connect) {
    logf("SSegmentArc", "%d,%d,%d,%d,%d,%d,%u", r.top, r.left, r.bottom, r.right, start, extent, connect);
    return 1;
}
u16 r_S3DJustifyText(coor3d *at, s16 along, s16 up, u16 flags, clstr text) {
    // A null position is logged as 0,0,0, the same as a point at the origin.
    logf("S3DJustifyText", "%d,%d,%d,%d,%d,%u,%s", at ? at->h : 0, at ? at->v : 0, at ? at->z : 0, along, up,
         flags, text_of(text).c_str());
    return 1;
}
u16 r_SJustifyText(coor p, clstr text, u16 flags) {
    logf("SJustifyText", "%d,%d,%s,%u", coor_h(p), coor_v(p), text_of(text).c_str(), flags);
    return 1;
}
u16 r_SRotateText(coor p, clstr text, u16 flags, s16 angle, s16 angle2) {
    logf("SRotateText", "%d,%d,%s,%u,%d,%d", coor_h(p), coor_v(p), text_of(text).c_str(), flags, angle, angle2);
    return 1;
}
u16 r_SStringDraw(const u8 *chars, s16 n) {
    // The characters come with a count and need no end mark. A null pointer or a count of 0 or
    // less logs an empty text, with the count as it was passed.
    std::string s = chars && n > 0 ? std::string(reinterpret_cast<const char *>(chars), size_t(n)) : "";
    logf("SStringDraw", "\"%s\",%d", s.c_str(), n);
    return 1;
}
u16 r_SDrawRect(rctg *r, u32 f, u32 g) {
    logf("SDrawRect", "%d,%d,%d,%d,%u,%u", r->top, r->left, r->bottom, r->right, f, g);
    return 1;
}
u16 r_SDrawPolygon(u32 f, u32 g) {
    logf("SDrawPolygon", "%u,%u", f, g);
    return 1;
}
u16 r_SDrawRoundRect(rctg *r, u32 f, u32 g) {
    logf("SDrawRoundRect", "%d,%d,%d,%d,%u,%u", r->top, r->left, r->bottom, r->right, f, g);
    return 1;
}
u16 r_SDrawPie(rctg *r, s16 start, s16 extent, u32 f, u32 g, u16 last) {
    logf("SDrawPie", "%d,%d,%d,%d,%d,%d,%u,%u,%u", r->top, r->left, r->bottom, r->right, start, extent, f, g, last);
    return 1;
}
u16 r_SDrawOval(rctg *r, u32 f, u32 g) {
    logf("SDrawOval", "%d,%d,%d,%d,%u,%u", r->top, r->left, r->bottom, r->right, f, g);
    return 1;
}
u16 r_SDrawArc(rctg r, s16 start, s16 extent) {
    logf("SDrawArc", "%d,%d,%d,%d,%d,%d", r.top, r.left, r.bottom, r.right, start, extent);
    return 1;
}
u16 r_SDrawPicture(picture *p, rctg r) {
    // Only whether there is a picture is logged, since an address would differ from run to run.
    logf("SDrawPicture", "%s,%d,%d,%d,%d", p ? "pic" : "null", r.top, r.left, r.bottom, r.right);
    return 1;
}
u16 r_SSaveClip() {
    logf("SSaveClip", "%s", "");
    return 1;
}
u16 r_SRestoreClip() {
    logf("SRestoreClip", "%s", "");
    return 1;
}
u16 r_SIntClipRect(rctg r) {
    logf("SIntClipRect", "%d,%d,%d,%d", r.top, r.left, r.bottom, r.right);
    return 1;
}
u16 r_SExcClipRect(rctg r) {
    logf("SExcClipRect", "%d,%d,%d,%d", r.top, r.left, r.bottom, r.right);
    return 1;
}
u16 r_SExcClipRoundRect(rctg r) {
    logf("SExcClipRoundRect", "%d,%d,%d,%d", r.top, r.left, r.bottom, r.right);
    return 1;
}
u16 r_SSetFont(fontrec *f) {
    if (f)
        logf("SSetFont", "0x%08X,%u,%u,%s", f->color, f->size, f->style, text_of(f->name).c_str());
    else
        logf("SSetFont", "null");
    return 1;
}
u16 r_SSetWorldOn() {
    // Besides the log line, the flag itself is set, so code that reads worldon sees the mode it
    // asked for.
    worldon = 1;
    logf("SSetWorldOn", "%s", "");
    return 1;
}
u16 r_SSetWorldOff() {
    worldon = 0;
    logf("SSetWorldOff", "%s", "");
    return 1;
}
u16 r_S3DMoveTo(coor p, s16 z) {
    logf("S3DMoveTo", "%d,%d,%d", coor_h(p), coor_v(p), z);
    return 1;
}
u16 r_SFillLine(coor a, coor b, u16 vertical) {
    logf("SFillLine", "%d,%d,%d,%d,%u", coor_h(a), coor_v(a), coor_h(b), coor_v(b), vertical);
    return 1;
}
u16 r_SSetPen(drcolor c, drcolor b, s16 w) {
    logf("SSetPen", "0x%08X,0x%08X,%d", c, b, w);
    return 1;
}
u16 r_SSetBrush(drcolor c, drcolor b) {
    logf("SSetBrush", "0x%08X,0x%08X", c, b);
    return 1;
}
}  // namespace

// The entries are matched to the members of drdriver by position. Several have the same signature,
// such as r_SLineTo and r_SMoveTo, so a swapped pair would still compile and log under the wrong
// name.
const drdriver recording_driver = {
    r_SSetPort,        r_SLineTo,      r_SMoveTo,        r_S3DLineTo,       r_SSegmentArc,     r_S3DJustifyText,
    r_SJustifyText,    r_SRotateText,  r_SStringDraw,    r_SDrawRect,       r_SDrawPolygon,    r_SDrawRoundRect,
    r_SDrawPie,        r_SDrawOval,    r_SDrawArc,       r_SDrawPicture,    r_SSaveClip,       r_SRestoreClip,
    r_SIntClipRect,    r_SExcClipRect, r_SExcClipRoundRect, r_SSetFont,     r_SSetWorldOn,     r_SSetWorldOff,
    r_S3DMoveTo,       r_SFillLine,    r_SSetPen,        r_SSetBrush,
};

void recorder_install() {
    graphics_reset();
    memset(static_cast<void *>(&recorder_port), 0, sizeof recorder_port);
    dport &p = recorder_port.port;
    // Fixed resolution and zoom, so logged coordinates do not depend on a real screen.
    p.dpix = p.dpiy = p.zdpix = p.zdpiy = 96;
    p.zoom = 100;
    curwin = &recorder_port;
    DInstallDriver(&recording_driver);
    // Emptied last, so anything logged during the installation does not show up in a test.
    g_log.clear();
    g_counts.clear();
}

// This is the live log, not a copy: later drawing adds to it and recorder_clear empties it.
const std::vector<std::string> &recorder_log() { return g_log; }
void recorder_clear() { g_log.clear(); }

int recorder_count(const std::string &slot) {
    // Looked up with find, because indexing the map would add an entry for a slot that was never
    // called.
    auto it = g_counts.find(slot);
    return it == g_counts.end() ? 0 : it->second;
}
