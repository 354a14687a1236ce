// PostScript colours, patterns, pens and line widths.
#include "graphics/ps.h"
#include "graphics/xdraw.h"

// Pens and brushes are just recorded in the port; PSSetColor turns a colour pair into printer
// commands, as a solid colour, a grey or a pattern. The cached colour, pattern, psdidpatt and line
// width hold back commands that would change nothing, so they must agree with the printer's state.
// PSFillPattern reads psdidpatt and therefore has to follow PSSetColor.
u32 psprevrgb = 0;
// 39 lies outside the 0 to 38 that PSSetColor works with, so the first pattern after the start
// counts as a change.
u16 psprevpatt = 39, psdidpatt = 0;
double psprevwidth = 1.0;

static double comp(drcolor c, int byte) { return double((c >> (8 * byte)) & 0xFF) / 255.0; }
static u32 rgbof(drcolor c) { return c & 0x00FFFFFFu; }

u16 ps_colour_printer() {
    if (override_color) return 0;
    if (!printer_table || printer_ind < 0 || printer_ind >= tot_printers) return 0;
    return (printer_table[printer_ind].flags & PRT_COLOUR) ? 1 : 0;
}

u16 PSSetPen(drcolor color, drcolor back, s16 width) {
    dport &p = cport();
    s16 px = t2d(p.zdpix, width);
    p.penpixels = u32(px < 1 ? 1 : px);
    p.curpen = {color, back, width};
    return 1;
}

u16 PSSetBrush(drcolor color, drcolor back) {
    cport().curbrush = {color, back};
    return 1;
}

void PSSetLineWidth(double w) {
    // A NaN would never equal the cached width and would be sent on each call; psreal makes it 0
    // before the comparison.
    w = psreal(w);
    if (w != psprevwidth) {
        prCheckLen(50);
        ps_put("%.2z LW\n", w);
        psprevwidth = w;
    }
}

void ps_solidcolor(drcolor c) {
    prCheckLen(80);
    ps_put("%1.3z %1.3z %1.3z SC\n", comp(c, 0), comp(c, 1), comp(c, 2));
}

void ps_solidgray(drcolor c) {
    prCheckLen(80);
    double r = (c & 0xFF), g = ((c >> 8) & 0xFF), b = ((c >> 16) & 0xFF);
    ps_put("%1.3z SG\n", (0.3 * r + 0.59 * g + 0.11 * b) / 255.0);
}

void ps_pattgray(s16 pattern) {
    prCheckLen(40);
    ps_put("%d 8 1 9.375 SS\n", pattern);
}

void ps_pattcolor(drcolor color, drcolor back, const char *clip) {
    prCheckLen(80);
    ps_put("%1.3z %1.3z %1.3z %1.3z %1.3z %1.3z %d (%s) CF\n", comp(color, 0), comp(color, 1), comp(color, 2),
           comp(back, 0), comp(back, 1), comp(back, 2), drpattern(color) % 39, clip);
}

static void write_solid(drcolor x, bool colour) {
    // After a pattern even an unchanged colour is sent again, because psprevrgb no longer tells
    // what the printer paints with.
    if (rgbof(x) != rgbof(psprevrgb) || psdidpatt == 1) {
        psdidpatt = 0;
        psprevrgb = x;
        if (colour)
            ps_solidcolor(x);
        else
            ps_solidgray(x);
    }
}

void PSSetColor(drcolor color, drcolor back) {
    u16 p = drpattern(color);
    if (p > 38) p = u16(p % 39);
    bool colour = ps_colour_printer();
    u32 c = rgbof(color), b = rgbof(back), black = rgbof(blackrgb), white = rgbof(whitergb);
    bool bw = (p == 3 || p == 4 || p == 23) && ((c == black && b == white) || (c == white && b == black));
    if (!colour && p != psprevpatt && psdidpatt == 1) {
        prCheckLen(20);
        ps_put("DS\n");
    }
    if (p == 1)
        write_solid(color, colour);
    else if (p == 20)
        write_solid(back, colour);
    else if (bw && p == 23)
        write_solid(mkdrcolor(191, 191, 191, 1), colour);
    else if (bw && p == 4)
        write_solid(colour ? mkdrcolor(127, 127, 127, 1) : mkdrcolor(128, 128, 128, 1), colour);
    else if (bw && p == 3)
        write_solid(mkdrcolor(64, 64, 64, 1), colour);
    else {
        // A colour printer gets nothing yet: PSFillPattern sends the pattern together with the
        // fill. A grey one gets SS when the number changes, so patterns 5, 1, 5 send it twice, the
        // solid in between having changed psprevpatt.
        psdidpatt = 1;
        if (!colour && p != psprevpatt) ps_pattgray(s16(p));
    }
    psprevpatt = p;
}

void PSFillPattern(drcolor color, drcolor back, const char *clip, const char *fill) {
    if (ps_colour_printer() && psdidpatt == 1)
        ps_pattcolor(color, back, clip);
    else
        ps_put("%s\n", fill);
}
