// Fonts: family aliases, the nearest size, weight and slant by the style
// bits, the loaded-font cache, and the metrics of the current font.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/ps.h"
#include "graphics/xdraw.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "shell/startup.h"
#include "shell/wind.h"

void *xwinfonts = nullptr;
s16 font_index = 0, fontsize_ind = 0, fontstyle = 0;
s32 fonts_listind = -1;
s16 loaded_points = 0;
fontmap *first_fontmap = nullptr;  // family aliases of the international settings

namespace {
struct fentry {
    std::string name;
    XFontStruct *font;  // may be shared by several names
    bool owned;         // loaded for this entry
};
std::vector<fentry> f_list;
bool ever_loaded = false;
Font gc_font_sent = 0;

// The print preview measures the page's text as the printer does: with the
// screen font of the printed size, scaled by the printer's factor for the
// preview's resolution; it draws with the screen font nearest that size,
// each character where the measured widths put it.
XFontStruct *measurefont = nullptr;
double measurefactor = 1.0;
const wind *measurewin = nullptr;

bool previewpicture() { return from_page_preview && curwin && curwin->winclass == WCLASS_PICTURE; }
XFontStruct *previewmeasure() { return measurefont && curwin == measurewin && previewpicture() ? measurefont : nullptr; }

}  // namespace

s32 preview_advance(const char *t, s32 n) {
    XFontStruct *m = previewmeasure();
    if (!m) return -1;
    return n > 0 ? s32(std::lround(XTextWidth(m, t, n) * measurefactor)) : 0;
}

namespace {
// Field n (1-based, after the leading '-') of an X font name.
std::string field(const char *name, int n) {
    const char *p = name;
    if (*p == '-') p++;
    for (int i = 1; i < n; i++) {
        while (*p && *p != '-' && *p != '\n') p++;
        if (*p != '-') return std::string();
        p++;
    }
    const char *e = p;
    while (*e && *e != '-' && *e != '\n') e++;
    return std::string(p, size_t(e - p));
}

const fontinforec *family() {
    if (!fontinfo || font_index < 0 || font_index >= total_fonts) return nullptr;
    return &fontinfo[font_index];
}

// The style extras of the loaded font.
s16 outline_extra() {
    s16 p = loaded_points;
    return s16(p > 17 ? p / 18 : p > 11 ? p / 12 : p / 8);
}
s16 shadow_extra() { return s16(fontstyle & FONT_BOLD ? loaded_points / 6 : loaded_points / 7); }

void publish_metrics() {
    XFontStruct *f = curxfont();
    if (!f) return;
    dport &p = cport();
    printer_factor = 1.0;
    if (display && gcstring && (!optimize_gcs || gc_font_sent != f->fid)) {
        XSetFont(display, xgc(gcstring), f->fid);
        gc_font_sent = f->fid;
    }
    p.widest = s16(f->max_bounds.rbearing - f->min_bounds.lbearing);
    p.lineheight = s16(f->max_bounds.ascent + f->max_bounds.descent);
    p.baseline = p.ascent = s16(f->max_bounds.ascent);
    p.leading = 1;
}
}  // namespace

namespace {
s16 exactfamily(clstr name) {
    for (s16 i = 0; i < total_fonts; i++)
        if (fontnames[i] && cistrcmp(fontnames[i], name) == 0) return i;
    return -1;
}

// The X family nearest a face of other programs, by the words of its name:
// fixed-pitch faces, then serif faces, then the sans-serif rest; null for
// a name of none of these.
const char *nearestfamily(clstr name) {
    std::string n;
    for (u32 i = 1; i <= name[0]; i++) n += char(c_lower[name[i]]);
    auto has = [&](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (n.find(w) != std::string::npos) return true;
        return false;
    };
    if (has({"mono", "courier", "consolas", "console", "typewriter", "fixed", "menlo", "monaco"})) return "courier";
    if (has({"sans", "arial", "helvetica", "calibri", "verdana", "tahoma", "segoe", "trebuchet", "geneva",
             "candara", "corbel", "franklin", "gill", "futura", "univers", "frutiger", "optima", "lucida grande",
             "roboto", "open sans", "noto sans", "ubuntu", "cantarell", "swiss", "system"}))
        return "helvetica";
    if (has({"times", "serif", "roman", "cambria", "georgia", "garamond", "palatino", "book", "baskerville",
             "bodoni", "century", "constantia", "cochin", "didot", "charter", "minion", "caslon"}))
        return "times";
    return nullptr;
}

// The index of the family named (any case), else of the X family nearest
// it, 0 when none is.
s16 familyindex(clstr name) {
    if (!name || !fontnames) return 0;
    s16 i = exactfamily(name);
    if (i >= 0) return i;
    if (const char *near = nearestfamily(name)) {
        uchar t[LSTR_BUF];
        c2pcopy(near, t);
        i = exactfamily(t);
    }
    return i >= 0 ? i : 0;
}

// Requested family names with the name their alias gives and the family
// index, by the request's pointer and text (a style's name stays where it
// is), while the aliases and the family list stay; a few, taken in turn.
struct familymemo {
    clstr ptr;
    uchar text[LSTR_BUF];
    const fontmap *maps;
    const lstr *names;
    s16 total;
    clstr resolved;
    s16 index;
};
familymemo family_memo[8];
u32 family_next = 0;

s16 family_of(clstr name, clstr *resolved) {
    for (const familymemo &m : family_memo)
        if (m.ptr == name && m.maps == first_fontmap && m.names == fontnames && m.total == total_fonts &&
            memcmp(m.text, name, size_t(name[0]) + 1) == 0) {
            *resolved = m.resolved;
            return m.index;
        }
    clstr r = name;
    for (fontmap *m = first_fontmap; m; m = m->next)
        if (m->name && m->alias && cistrcmp(m->name, name) == 0) {
            r = m->alias;
            break;
        }
    familymemo &m = family_memo[family_next++ % 8];
    m.ptr = name;
    memcpy(m.text, name, size_t(name[0]) + 1);
    m.maps = first_fontmap;
    m.names = fontnames;
    m.total = total_fonts;
    m.resolved = *resolved = r;
    m.index = familyindex(r);
    return m.index;
}

// The port whose request set the family, that family's index, and the
// font its last request loaded: another loaded since (the printer's
// metrics, a rotated text's size) makes the next request choose again.
const dport *family_port = nullptr;
s16 family_port_index = -1;
const void *family_port_font = nullptr;
}  // namespace

namespace {
// The width cache: a slot by the hash of font and text. Texts longer than
// a slot holds are measured each time. Released fonts free their
// structures, whose addresses a later font may get: the generation
// empties every slot at once.
struct widthslot {
    const XFontStruct *font;
    u32 gen;
    u8 n;
    char text[27];
    s32 width;
};
constexpr size_t WIDTH_SLOTS = 1024;
widthslot width_cache[WIDTH_SLOTS];
u32 width_gen = 1;
}  // namespace

s32 fontwidth(XFontStruct *f, const char *t, s32 n) {
    if (!f || n <= 0) return 0;
    if (size_t(n) > sizeof width_cache[0].text) return XTextWidth(f, t, n);
    u32 h = 2166136261u ^ u32(reinterpret_cast<uintptr_t>(f) >> 4);
    for (s32 i = 0; i < n; i++) h = (h ^ u8(t[i])) * 16777619u;
    widthslot &w = width_cache[(h ^ (h >> 15)) & (WIDTH_SLOTS - 1)];
    if (w.gen == width_gen && w.font == f && w.n == n && memcmp(w.text, t, size_t(n)) == 0) return w.width;
    w.font = f;
    w.gen = width_gen;
    w.n = u8(n);
    memcpy(w.text, t, size_t(n));
    w.width = XTextWidth(f, t, n);
    return w.width;
}

const char *curxfontname() {
    if (fonts_listind < 0 || size_t(fonts_listind) >= f_list.size() || f_list[size_t(fonts_listind)].font != curxfont())
        return nullptr;
    return f_list[size_t(fonts_listind)].name.c_str();
}

void gr_font_release(bool live) {
    width_gen++;
    if (live)
        for (auto &e : f_list)
            if (e.owned && e.font) XFreeFont(display, e.font);
    f_list.clear();
    xwinfonts = nullptr;
    fonts_listind = -1;
    ever_loaded = false;
    gc_font_sent = 0;
}

void gr_font_reset() {
    gr_font_release(false);
    family_port = nullptr;
    family_port_index = -1;
    for (familymemo &m : family_memo) m = familymemo{};
    font_index = fontsize_ind = fontstyle = 0;
    fonts_listind = -1;
    loaded_points = 0;
    ever_loaded = false;
    gc_font_sent = 0;
}

void setFontName(clstr name) { font_index = familyindex(name); }

void setFontSize(s16 size) {
    fontsize_ind = 0;
    const fontinforec *f = family();
    if (!f || !f->nsizes) return;
    s32 best = -1, bestd = 0;
    for (s32 i = 0; i < f->nsizes; i++) {
        if (f->sizes[i] == 0) continue;  // a scalable alias, no real size
        s32 d = std::abs(s32(size) - f->sizes[i]);
        if (best < 0 || d < bestd) {
            best = i;
            bestd = d;
        }
    }
    fontsize_ind = s16(best < 0 ? 0 : best);
}

void setFontStyle(s16 style) {
    const fontinforec *f = family();
    u16 avail = f ? f->styles : 0;
    fontstyle = s16((avail & style) ? style : 0);
    fontstyle = s16(fontstyle | (style & (FONT_UNDERLINE | FONT_OUTLINE | FONT_SHADOW | FONT_DOUBLEUNDERLINE)));
}

u16 Check_if_Loaded(const char *name, s32 *index) {
    for (size_t i = 0; i < f_list.size(); i++)
        if (f_list[i].name == name) {
            if (index) *index = s32(i);
            return 1;
        }
    return 0;
}

namespace {
// The names that setXFont found in the server's list, by what it looked
// for: the list walk and its strings are made once per family, size and
// style. An entry holds while the list it indexes is the current one.
struct foundfont {
    char **list;
    int count;
    std::string fam;
    s16 points;
    bool bold, italic;
    s32 at;  // index in the list
};
std::vector<foundfont> found_cache;

// True when the list's name n is of the family, size and style.
bool fits(const char *n, const std::string &fam, const std::string &ptext, bool bold, bool italic) {
    static const char *const boldw[] = {"bold", "demi", "demi"}, *const plain[] = {"medium", "light", "book"};
    static const char *const italics[] = {"o", "i"}, *const roman[] = {"r"};
    const char *const *weights = bold ? boldw : plain;
    const char *const *slants = italic ? italics : roman;
    int nslants = italic ? 2 : 1;
    if (!n || field(n, 2) != fam || field(n, 8) != ptext) return false;
    std::string w = field(n, 3), s = field(n, 4);
    bool wok = false, sok = false;
    for (int k = 0; k < 3; k++) wok = wok || w == weights[k];
    for (int k = 0; k < nslants; k++) sok = sok || s == slants[k];
    return wok && sok;
}

// The list's first name of the family, size and style, or null.
const char *find_xfont(const std::string &fam, s16 points, bool bold, bool italic) {
    std::string ptext = std::to_string(s32(points) * 10);
    for (size_t k = 0; k < found_cache.size(); k++) {
        const foundfont &c = found_cache[k];
        if (c.list != fonts_list || c.count != fonts_count || c.points != points || c.bold != bold ||
            c.italic != italic || c.fam != fam)
            continue;
        // A list made anew at the same place: its names are looked at again.
        if (fits(fonts_list[c.at], fam, ptext, bold, italic)) return fonts_list[c.at];
        found_cache.erase(found_cache.begin() + std::ptrdiff_t(k));
        break;
    }
    for (s32 i = 0; i < fonts_count; i++)
        if (fits(fonts_list[i], fam, ptext, bold, italic)) {
            if (found_cache.size() >= 64) found_cache.clear();
            found_cache.push_back({fonts_list, fonts_count, fam, points, bold, italic, i});
            return fonts_list[i];
        }
    return nullptr;
}

// The cache entry of a listed face, loaded the first time it is asked for;
// -1 for a face the server lists but cannot open, which is kept so and not
// asked for again. Without a display the entry stands for the current font.
s32 loadedface(const char *name) {
    s32 idx;
    if (Check_if_Loaded(name, &idx)) return f_list[size_t(idx)].font || !display ? idx : -1;
    XFontStruct *x = display ? XLoadQueryFont(display, name) : nullptr;
    if (!x && display) {
        f_list.push_back(fentry{name, nullptr, false});
        return -1;
    }
    f_list.push_back(fentry{name, x ? x : curxfont(), x != nullptr});
    return s32(f_list.size() - 1);
}
}  // namespace

u16 setXFont(u32 *fontid) {
    const fontinforec *f = family();
    if (!f || !f->nsizes || !fonts_list || !fontnames || !fontnames[font_index]) return 0;
    if (fontsize_ind < 0 || fontsize_ind >= f->nsizes) fontsize_ind = s16(f->nsizes - 1);
    const s16 want = s16(f->sizes[fontsize_ind]);
    std::string fam(reinterpret_cast<const char *>(fontnames[font_index] + 1), fontnames[font_index][0]);
    const bool bold = (fontstyle & FONT_BOLD) != 0, italic = (fontstyle & FONT_ITALIC) != 0;
    s16 points = want;
    s32 idx = -1;
    if (const char *c = find_xfont(fam, want, bold, italic)) idx = loadedface(c);
    // A face the family lacks at this size, or one the server lists but
    // cannot open: the nearest size in the same weight and slant that opens,
    // the smaller of two as near. A family without that face at all is left
    // to the caller, which keeps the style it can draw.
    if (idx < 0) {
        std::vector<s16> near;
        for (u16 k = 0; k < f->nsizes; k++)
            if (f->sizes[k] && s16(f->sizes[k]) != want) near.push_back(s16(f->sizes[k]));
        std::stable_sort(near.begin(), near.end(),
                         [want](s16 a, s16 b) { return std::abs(a - want) < std::abs(b - want); });
        for (s16 pt : near) {
            const char *c = find_xfont(fam, pt, bold, italic);
            if (c && (idx = loadedface(c)) >= 0) {
                points = pt;
                break;
            }
        }
    }
    if (idx < 0) return 0;
    xwinfonts = f_list[size_t(idx)].font;
    fonts_listind = idx;
    loaded_points = points;
    XFontStruct *cur = curxfont();
    u32 id = cur ? u32(cur->fid) : 0;
    if (fontid) *fontid = id;
    if (id) ever_loaded = true;
    return id ? 1 : 0;
}

u16 DSetFont(fontrec *f) {
    if (!f) return 1;
    dport &p = cport();
    if (f->color != p.curfont.color) {
        p.curfont.color = f->color;
        fontfg = mapColor(f->color);
        DSetTextGC();
    }
    // The family by its index: a request naming the port's family (in any
    // case, or through an alias) changes nothing.
    clstr name = f->name;
    const s16 fam = name ? family_of(name, &name) : 0;
    if (family_port == &p && family_port_font != xwinfonts) family_port = nullptr;
    s16 kfamily = font_index, ksize = fontsize_ind, kstyle = fontstyle, kpoints = loaded_points;
    bool change = false;
    if (!name || !p.curfont.name || family_port != &p || fam != family_port_index) {
        if (name) {
            ustrcpy(p.fontname, name);
            p.curfont.name = p.fontname;
        } else {
            p.curfont.name = nullptr;
        }
        font_index = fam;
        family_port = &p;
        family_port_index = fam;
        change = true;
    } else if (ustrcmp(name, p.fontname) != 0) {
        ustrcpy(p.fontname, name);
    }
    p.curfont.size = f->size;
    s32 size = (s32(f->size) * p.zoom + 50) / 100;
    // A new family has its own size list and faces.
    const bool newfamily = change;
    if (size != p.fontscaled || change) {
        p.fontscaled = u16(size);
        setFontSize(s16(size));
        change = true;
    }
    if (f->style != p.curfont.style || newfamily) {
        p.curfont.style = f->style;
        setFontStyle(f->style);
        change = true;
    }
    if (!change || !display || fonts_count <= 0) return 1;
    measurefont = nullptr;
    if (previewpicture()) setFontSize(s16(size));  // the measuring font first
    u32 id;
    if (!setXFont(&id)) {
        if (!ever_loaded && total_fonts > 0) {
            std::string fam = field(fonts_list[0], 2);
            uchar buf[LSTR_BUF];
            c2pcopy(fam.c_str(), buf);
            setFontName(buf);
            if (!setXFont(&id)) {
                fputs(getcmessage(83), stderr);
                exit(1);
            }
        } else {
            font_index = kfamily;
            fontsize_ind = ksize;
            fontstyle = kstyle;
            loaded_points = kpoints;
            // The port's request was not met: the next one chooses anew.
            family_port = nullptr;
        }
    }
    if (previewpicture() && curxfont() && loaded_points > 0) {
        // The printer's factor at the preview's resolution (the zoom is in
        // the size already), and the font that draws that wide.
        XFontStruct *m = curxfont();
        double pf = (double(size) / loaded_points) * (p.dpix > 0 ? p.dpix : 72) / 72.0;
        if (screen_dpix > 99 || screen_dpiy > 99) pf *= 0.75;
        // The size whose sample is nearest the measured width: point sizes
        // of several font resolutions do not say how wide a font draws.
        static const char sample[] = "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        const int sn = int(sizeof sample - 1);
        const double want = XTextWidth(m, sample, sn) * pf;
        const s16 mindex = fontsize_ind;
        s16 best = mindex;
        double bestd = -1;
        const fontinforec *fam = family();
        for (s16 i = 0; fam && i < s16(fam->nsizes); i++) {
            if (!fam->sizes[i]) continue;
            fontsize_ind = i;
            if (!setXFont(nullptr) || !curxfont()) continue;
            const double d = std::fabs(XTextWidth(curxfont(), sample, sn) - want);
            if (bestd < 0 || d < bestd) best = i, bestd = d;
        }        fontsize_ind = best;
        if (!setXFont(nullptr)) {
            fontsize_ind = mindex;
            setXFont(nullptr);
        }
        measurefont = m;
        measurefactor = pf;
        measurewin = curwin;
    }
    if (family_port == &p) family_port_font = xwinfonts;
    publish_metrics();
    return 1;
}

void readSizeFont(u16 points, struct _XGC *gc) {
    dport &p = cport();
    p.curfont.size = u8(points);
    s16 size = scaleit(s16(points));
    if (size == s16(p.fontscaled)) return;
    p.fontscaled = u16(size);
    setFontSize(size);
    u32 id;
    if (setXFont(&id) && display && gc) XSetFont(display, xgc(gc), Font(id));
}

void changecolor(drcolor c, struct _XGC *gc) {
    dport &p = cport();
    if (c == p.curfont.color) return;
    p.curfont.color = c;
    fontfg = mapColor(c);
    if (display && gc) XSetForeground(display, xgc(gc), fontfg);
}

s16 getFontSizes(fontrec *f, s16 *out) {
    if (!fontinfo || total_fonts <= 0) return 0;
    s16 idx = 0;
    if (f && f->name)
        for (s16 i = 0; i < total_fonts; i++)
            if (fontnames[i] && ustrcmp(fontnames[i], f->name) == 0) {
                idx = i;
                break;
            }
    const fontinforec &fi = fontinfo[idx];
    s16 n = 0;
    for (u16 i = 0; i < fi.nsizes; i++)
        if (fi.sizes[i]) out[n++] = s16(fi.sizes[i]);
    return n;
}

// ---- Metrics -------------------------------------------------------------------------

s16 DOutlineExtra() { return fontstyle & FONT_OUTLINE ? outline_extra() : 0; }
s16 DShadowExtra() { return fontstyle & FONT_SHADOW ? shadow_extra() : 0; }

namespace {
// The printer's metrics measure on the PostScript port without a screen font.
bool printermetrics() { return !curxfont() && SSetFont == PSSetFont && ps_metrics_active(); }
s16 clip16(s32 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
}  // namespace

s16 DQryTextLength(clstr text) {
    if (!text) return 0;
    s32 w = 0;
    if (XFontStruct *m = previewmeasure()) {
        uchar buf[LSTR_BUF + 1];
        wcstr2ecstr(text, buf, 1);
        w = XTextWidth(m, reinterpret_cast<const char *>(buf + 1), buf[0]);
        s16 r = realcoord(w * measurefactor + 2 * DOutlineExtra() + DShadowExtra());
        return worldon ? v2wwidth(r) : r;
    }
    if (printermetrics()) {
        uchar buf[LSTR_BUF + 1];
        wcstr2ecstr(text, buf, 1);
        s16 r = clip16(ps_metric_width(buf) + 2 * DOutlineExtra() + DShadowExtra());
        return worldon ? v2wwidth(r) : r;
    }
    if (XFontStruct *f = curxfont()) {
        uchar buf[LSTR_BUF + 1];
        wcstr2ecstr(text, buf, 1);
        w = fontwidth(f, reinterpret_cast<const char *>(buf + 1), buf[0]);
    }
    w += 2 * DOutlineExtra() + DShadowExtra();
    s16 r = s16(w);
    if (worldon) r = v2wwidth(r);
    return realcoord(r * printer_factor);
}

s16 DQryCharWidth(u16 ch) {
    uchar c = display_wcs2ecs[ch & 0xFF];
    if (printermetrics()) {
        const uchar one[2] = {1, c};
        s16 r = clip16(ps_metric_width(one));
        return worldon ? v2wwidth(r) : r;
    }
    s32 w = 0;
    if (XFontStruct *m = previewmeasure()) {
        char one[1] = {char(c)};
        s16 r = c ? realcoord(XTextWidth(m, one, 1) * measurefactor) : 0;
        return worldon ? v2wwidth(r) : r;
    }
    if (c && curxfont()) {
        char s[1] = {char(c)};
        w = XTextWidth(curxfont(), s, 1);
    }
    s16 r = s16(w);
    if (worldon) r = v2wwidth(r);
    return realcoord(r * printer_factor);
}

s16 DQryAscent() {
    s16 r = s16(cport().ascent + 2 * DOutlineExtra() + DShadowExtra());
    return worldon ? v2wheight(r) : r;
}
s16 DQryDescent() {
    s16 r = s16(cport().lineheight - cport().ascent);
    return worldon ? v2wheight(r) : r;
}
s16 DQryLeading() { return worldon ? v2wheight(cport().leading) : cport().leading; }
s16 DQryHeight() { return worldon ? v2wheight(cport().lineheight) : cport().lineheight; }
