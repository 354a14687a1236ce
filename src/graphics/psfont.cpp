// PostScript fonts: the screen font measures, the printer font prints.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/ps.h"
#include "graphics/xdraw.h"
#include "lib/ustr.h"
#include "shell/startup.h"

// PSSetFont drives the rest: it records the request in the port, works out line height, ascent and
// width from the screen font or, without one, from built-in printer metrics, and then selects the
// printer font. For that, PSApplyStyles finds a face the printer has, PSReEncodeFont defines its
// re-encoded copy, and SF is written if face or size changed. The lists of outline and re-encoded
// fonts keep a definition from being sent twice on a page, so they must be emptied with the page.
// PSfontsize is shared by measuring, styling and output.
double PSfontsize = 0, psprevfontsize = 0;
char psprevfontname[1024] = "";
double unthick = 0, unoffset = 0, shadowoffset = 0;
u16 IsUnderlined = 0, IsOutlined = 0, IsShadowed = 0;
u32 UnderlineType = 0;

namespace {
std::vector<std::string> outfonts, encodetable;

const prtinfo *printer() {
    if (!printer_table || printer_ind < 0 || printer_ind >= tot_printers) return nullptr;
    return &printer_table[printer_ind];
}

void setname(char *n, const std::string &s) {
    // Longer names are cut to 1023 bytes plus the NUL, so n must point to at least 1024 bytes.
    size_t l = std::min(s.size(), size_t(1023));
    memcpy(n, s.data(), l);
    n[l] = 0;
}

// A name PostScript reads as one name: no blanks, delimiters or controls.
bool plain_name(const char *s) {
    if (!*s) return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++)
        if (*p <= 32 || *p >= 127 || strchr("()<>[]{}/%", *p)) return false;
    return true;
}
}  // namespace

// psprevfontname stays set here, and while it is set PSSetFont can return early without defining
// the font again.
void ps_free_page_fonts() {
    outfonts.clear();
    encodetable.clear();
}

u16 PSExistingFont(const char *name) {
    const prtinfo *p = printer();
    if (!name || !*name || !p || !p->fonts) return 0;
    for (char **f = p->fonts; *f; f++)
        if (strcmp(*f, name) == 0) return 1;
    return 0;
}

// A match at the very start gives 0, the same as no match. That suits style words, which follow
// the family: "Bold" in "Times-Bold" gives 6.
s16 PSInstr(const char *text, const char *part) {
    if (!part || !*part) return 0;
    const char *f = strstr(text, part);
    return f ? s16(f - text) : 0;
}

void PSMakeOutlineFont(const char *base, const char *o) {
    prCheckLen(100);
    // The copy needs a UniqueID of its own, as the interpreter may cache characters by that number
    // and mix the two fonts. It is the base font's plus 1, or 1 if the base has none.
    ps_put("/%s /%s 1000 72 div /%s findfont dup /UniqueID known {/UniqueID get 1 add} {pop 1} ifelse MOF\n", base, o,
           base);
}

void PSReEncodeFont(char *n) {
    std::string base(n), r = base + "-Vorlex";
    // The caller's name is changed before the list is searched, so it comes back re-encoded even
    // when the definition was sent earlier.
    setname(n, r);
    for (const std::string &e : encodetable)
        if (e == r) return;
    encodetable.push_back(r);
    prCheckLen(100);
    ps_put("/%s /%s RE\n", base.c_str(), r.c_str());
}

void PSApplyStyles(char *n, u8 style) {
    // A font the printer doesn't list gives way to the printer's first font, or to Helvetica if
    // there is no list. The styles below then work on that substitute.
    if (!PSExistingFont(n)) {
        const prtinfo *p = printer();
        setname(n, p && p->fonts && p->fonts[0] ? p->fonts[0] : "Helvetica");
    }
    if (!plain_name(n)) setname(n, "Helvetica");
    bool bold = style & FONT_BOLD, italic = style & FONT_ITALIC;
    if (bold || italic) {
        std::string base(n);
        bool I = false, O = false, B = false;
        if (strchr(n, '-')) {
            base = std::string(n, size_t(strchr(n, '-') - n));
            I = PSInstr(n, "Italic") != 0;
            O = PSInstr(n, "Oblique") != 0;
            B = PSInstr(n, "Bold") != 0;
            // Only the bold part goes back on the family, so a slanted name can be rebuilt: bold
            // on "Times-Italic" starts from "Times" and tries "Times-BoldItalic".
            if (B) base += "-Bold";
        }
        std::string found;
        // The first listed face wins: once found is set, later calls leave it as it is. If nothing
        // matches, n keeps the face it came with.
        auto tryface = [&](const std::string &c) {
            if (found.empty() && PSExistingFont(c.c_str())) found = c;
            return !found.empty();
        };
        auto bold_face = [&]() {
            if (B) return false;
            return tryface(base + "-Bold" + (I ? "Italic" : O ? "Oblique" : ""));
        };
        auto italic_face = [&]() {
            if (I && O) return false;
            if (I || O) return false;  // the name is already slanted
            // For a bold name the slant joins on without a second hyphen: "Helvetica-Bold" tries
            // "Helvetica-BoldOblique", while "Helvetica" tries "Helvetica-Oblique".
            return tryface(B ? base + "Oblique" : base + "-Oblique") || tryface(base + "-Italic");
        };
        if (bold && italic) {
            // Bold italic, else bold, else italic, else plain.
            if (!B && !(I && O)) tryface(base + "-BoldOblique") || tryface(base + "-BoldItalic");
            if (found.empty()) bold_face();
            if (found.empty()) italic_face();
        } else if (bold) {
            bold_face();
        } else {
            italic_face();
        }
        if (!found.empty()) setname(n, found);
    }
    IsUnderlined = (style & FONT_UNDERLINE) ? 1 : 0;
    UnderlineType = 0;
    IsShadowed = 0;
    IsOutlined = 0;
    // The characters shrink to leave room for the shadow: size 20 gives an offset of 1 and prints
    // at 19. PSfontsize itself changes, so PSSetFont has to set it afresh before each call.
    if ((style & FONT_SHADOW) && PSfontsize > 2.0) {
        shadowoffset = PSfontsize * 0.05;
        PSfontsize -= shadowoffset;
        IsShadowed = 1;
        // The styles add up: 2 for shadow, 4 for outline, 6 for both.
        UnderlineType += 2;
    }
    if (style & FONT_OUTLINE) {
        IsOutlined = 1;
        UnderlineType += 4;
        std::string o = std::string(n) + "-Outline";
        // The outline copy is defined once per page but named each time. It is built on the face
        // chosen above, so bold and italic have to be settled first.
        bool known = false;
        for (const std::string &e : outfonts) known = known || e == o;
        if (!known) {
            outfonts.push_back(o);
            PSMakeOutlineFont(n, o.c_str());
        }
        setname(n, o);
    }
}


// ---- Printer font metrics ----------------------------------------------------------
// Widths (thousandths of the size) of the printable ASCII characters of the
// standard printer faces, their ascender and descender; the printer's own
// metrics, used when no screen font is loaded to measure with.
namespace {
struct psmetric {
    const char *name;
    s16 ascender, descender;
    u16 widths[95];
};
// metricof depends on this order: it adds 2 for Times and 1 for bold, so "Times-BoldItalic" is
// measured with entry 3, Times-Bold.
const psmetric psmetrics[] = {
    {"Helvetica", 718, 207,
     {
        278, 278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556,
        556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778,
        722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278,
        278, 278, 469, 556, 222, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
        556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,
     }},
    {"Helvetica-Bold", 718, 207,
     {
        278, 333, 474, 556, 556, 889, 722, 278, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556,
        556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611, 975, 722, 722, 722, 722, 667, 611, 778,
        722, 278, 556, 722, 611, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333,
        278, 333, 584, 556, 278, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
        611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584,
     }},
    {"Times-Roman", 683, 217,
     {
        250, 333, 408, 500, 500, 833, 778, 333, 333, 333, 500, 564, 250, 333, 250, 278, 500, 500, 500, 500,
        500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444, 921, 722, 667, 667, 722, 611, 556, 722,
        722, 333, 389, 722, 611, 889, 722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333,
        278, 333, 469, 500, 333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778, 500, 500,
        500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541,
     }},
    {"Times-Bold", 676, 205,
     {
        250, 333, 555, 500, 500, 1000, 833, 333, 333, 333, 500, 570, 250, 333, 250, 278, 500, 500, 500, 500,
        500, 500, 500, 500, 500, 500, 333, 333, 570, 570, 570, 500, 930, 722, 667, 722, 722, 667, 611, 778,
        778, 389, 500, 778, 667, 944, 722, 778, 611, 778, 722, 556, 667, 722, 722, 1000, 722, 722, 667, 333,
        278, 333, 581, 500, 333, 500, 556, 444, 556, 444, 333, 500, 556, 278, 333, 556, 278, 833, 556, 500,
        556, 556, 444, 389, 333, 556, 500, 722, 500, 500, 444, 394, 220, 394, 520,
     }},
};
const psmetric *metricfont = nullptr;  // the face measured with, or null
u16 metricsmode = 1;                   // AdjustMetrics when the port's metrics were made

// The face of a printer font name: the family by its first letters, bold by
// "Bold" in the name; Helvetica for any other.
const psmetric *metricof(const char *name) {
    bool bold = strstr(name, "Bold") != nullptr, times = strncmp(name, "Times", 5) == 0;
    return &psmetrics[(times ? 2 : 0) + (bold ? 1 : 0)];
}
}  // namespace

u16 ps_metrics_active() { return metricfont != nullptr; }

s32 ps_metric_width(const uchar *text) {
    if (!metricfont || !text) return 0;
    s64 w = 0;
    for (u32 i = 1; i <= text[0]; i++) {
        u8 c = text[i];
        // Characters outside 32 to 126 count as 556. "Hi" in Helvetica is 722 + 222 = 944, which
        // at size 12 makes 11.328 and returns 11. The sum is rounded once at the end, so errors
        // don't build up along the text.
        w += c >= 32 && c < 127 ? metricfont->widths[c - 32] : 556;
    }
    return s32(std::lround(double(w) * PSfontsize / 1000.0));
}

u16 PSSetFont(fontrec *f) {
    if (!f) return 1;
    dport &p = cport();
    p.curfont.color = f->color;
    p.curfont.size = f->size;
    // Integer arithmetic rounds to the nearest whole size: 10 at zoom 125 gives 1300 / 100 = 13.
    double S = double((s32(f->size) * p.zoom + 50) / 100);
    clstr name = f->name;
    // The first entry for the screen family supplies the printer's name. Just the local name
    // changes; the port and the screen font go on using f->name.
    if (const prtinfo *pr = printer())
        for (prfontmap *m = pr->fontmap; m && name; m = m->next)
            if (m->screen && m->printer && ustrcmp(m->screen, f->name) == 0) {
                name = m->printer;
                break;
            }
    // The port keeps the request's family; a request is new when it differs.
    // Metrics made for the other kind of text (2-D or 3-D) are made again.
    bool samefamily = p.curfont.name && f->name && ustrcmp(p.curfont.name, f->name) == 0;
    // Colour and size are already stored above, so a change of colour alone can stop here. An
    // empty psprevfontname means no printer font has been selected, and the work must then be done
    // even for an equal request.
    if (p.curfont.name && p.curfont.style == f->style && s32(S) == s32(p.fontscaled) && samefamily &&
        psprevfontname[0] && metricsmode == AdjustMetrics)
        return 1;
    metricsmode = AdjustMetrics;
    p.fontscaled = u16(s32(S));
    p.curfont.style = f->style;
    if (f->name) {
        // The port keeps its own copy, so its font record doesn't point into the caller's string.
        ustrcpy(p.fontname, f->name);
        p.curfont.name = p.fontname;
    } else {
        p.curfont.name = nullptr;
    }
    setFontName(f->name);
    setFontSize(s16(S));
    setFontStyle(f->style);
    setXFont(nullptr);
    if (AdjustMetrics) {
        S = S / printscalefactor;
        PSfontsize = S;
        // Without a loaded size the scaled size stands in, making the ratio 1, and a scaled size
        // of 0 becomes 1 so that the division holds. A request for 18 with 12 loaded gives 1.5
        // before the print scale.
        double pts = loaded_points > 0 ? loaded_points : (p.fontscaled ? p.fontscaled : 1);
        printer_factor = (double(p.fontscaled) / pts) / printscalefactor;
        if (screen_dpix > 99 || screen_dpiy > 99) printer_factor *= 0.75;
    } else {
        // 3-D text keeps the screen's own metrics, so that its world sizes
        // are those the screen lays out; the printer font is as large as
        // the screen font in those units.
        printer_factor = 1.0;
        // Size 12 on a 96 dpi screen becomes 16; an unknown resolution counts as 72 and leaves the
        // size alone.
        S = S * (screen_dpiy > 0 ? screen_dpiy : 72) / 72.0;
        PSfontsize = S;
    }
    double A = 0, D = 0, R = 0, L = 0;
    // Cleared first, so that ps_metrics_active reports the built-in widths just when the lookup
    // below finds no screen font.
    metricfont = nullptr;
    if (XFontStruct *x = curxfont()) {
        A = x->max_bounds.ascent;
        D = x->max_bounds.descent;
        R = x->max_bounds.rbearing;
        L = x->min_bounds.lbearing;
    } else {  // no screen font: the printer face's own metrics, in port units
        char face[1024] = "Helvetica";
        if (name && name[0]) {
            memcpy(face, name + 1, name[0]);
            face[name[0]] = 0;
        }
        metricfont = metricof(face);
        // These values are already scaled by PSfontsize, so the factor for screen fonts must not
        // apply again. Helvetica at size 10 has ascent 7.18 and descent 2.07, a line height of
        // 9.25 before realcoord.
        printer_factor = 1.0;
        A = metricfont->ascender * PSfontsize / 1000.0;
        D = metricfont->descender * PSfontsize / 1000.0;
        R = 1000 * PSfontsize / 1000.0;
    }
    p.lineheight = realcoord((A + D) * printer_factor);
    p.widest = realcoord((R - L) * printer_factor);
    p.ascent = realcoord(A * printer_factor);
    p.baseline = s16(p.ascent - 1);
    p.leading = realcoord(printer_factor);
    // Taken from S, not PSfontsize, so a shadow's smaller characters don't change them: size 20
    // gives 1.8 and 2.
    unthick = S * 0.09;
    unoffset = S * 0.1;
    // The metrics are complete at this point. Leaving here writes nothing and keeps psprevfontname
    // on the font last selected.
    if (NoImage) return 1;
    char n[1024] = "";
    if (name) {
        size_t l = name[0];
        memcpy(n, name + 1, l);
        n[l] = 0;
    }
    // Styles come first because they look names up in the printer's font list, where a name with
    // the re-encoding suffix would not be found.
    PSApplyStyles(n, f->style);
    PSReEncodeFont(n);
    // Compared after styling, so a shadow's reduced size counts. PSRestoreClip uses the same two
    // values to select the font again after a GR.
    if (!psprevfontname[0] || psprevfontsize != PSfontsize || strcmp(n, psprevfontname) != 0) {
        memcpy(psprevfontname, n, sizeof psprevfontname);
        psprevfontsize = PSfontsize;
        prCheckLen(100);
        ps_put("/%s %.3z SF\n", n, psreal(PSfontsize));
    }
    return 1;
}
