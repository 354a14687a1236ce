// PostScript clipping and pictures. Each clip save is the printer's gsave,
// and the driver's caches are saved with it, since grestore takes them back.
#include <cstring>

#include "graphics/ps.h"
#include "graphics/xdraw.h"
#include "shell/page.h"

// Clip saves nest up to eight deep. An accepted save copies the port's clip rectangle and the
// driver's colour, pattern, width and font caches into a level, and the matching restore brings
// them back in step with the printer, except for the font, which is selected again. Intersecting
// narrows the port's rectangle and sends the result. Pictures go out as hex image data between a
// save and a restore of the printer's state.
u32 pictcnt = 0;

namespace {
struct pslevel {
    xrect clip;
    double width;
    u16 patt, didpatt;
    u32 rgb;
    double fontsize;
    char fontname[1024];
};
pslevel levels[8];
// Saves refused at eight levels, still to be matched by restores.
s16 ps_overflow = 0;
}  // namespace

// clipcnt is left alone here: a restore with clipcnt still above 0 would load a zeroed level.
void ps_clip_reset() {
    ps_overflow = 0;
    memset(levels, 0, sizeof levels);
}

u16 PSSaveClip() {
    // With eight levels in use the save is counted but writes no GS. After nine saves, the first
    // restore just takes ps_overflow from 1 to 0 and the next eight write GR.
    if (clipcnt >= 8) {
        ps_overflow++;
        return 0;
    }
    pslevel &l = levels[clipcnt];
    l.clip = cport().cliprect;
    l.width = psprevwidth;
    l.patt = psprevpatt;
    l.didpatt = psdidpatt;
    l.rgb = psprevrgb;
    l.fontsize = psprevfontsize;
    if (psprevfontname[0]) memcpy(l.fontname, psprevfontname, sizeof l.fontname);
    clipcnt++;
    prCheckLen(20);
    ps_put("GS\n");
    return 1;
}

u16 PSRestoreClip() {
    if (ps_overflow > 0) {
        ps_overflow--;
        return 1;
    }
    if (clipcnt <= 0) return 0;
    prCheckLen(20);
    ps_put("GR\n");
    clipcnt--;
    pslevel &l = levels[clipcnt];
    cport().cliprect = l.clip;
    psprevwidth = l.width;
    psprevpatt = l.patt;
    psdidpatt = l.didpatt;
    psprevrgb = l.rgb;
    // GR puts the printer back on the font of the save, but psprevfontname and psprevfontsize
    // still name the newer one, so that font is selected again when the two differ.
    if (psprevfontname[0] &&
        (!l.fontname[0] || strcmp(l.fontname, psprevfontname) != 0 || l.fontsize != psprevfontsize)) {
        prCheckLen(100);
        ps_put("/%s %.3z SF\n", psprevfontname, psreal(psprevfontsize));
    }
    return 1;
}

u16 PSIntClipRectangle(rctg r) {
    w2vrctg(&r);
    dport &p = cport();
    rctg a = {s16(r.top + p.originv), s16(r.left + p.originh), s16(r.bottom + p.originv), s16(r.right + p.originh)};
    const xrect &c = p.cliprect;
    // An xrect holds a size, an rctg its last dot: left 10 and right 19 make width 10. Without any
    // overlap the clip becomes the one-dot box at 0,0.
    rctg box = {c.y, c.x, s16(c.y + c.height - 1), s16(c.x + c.width - 1)};
    rctg out;
    if (!intrctg(&a, &box, &out)) out = {0, 0, 0, 0};
    p.cliprect = {out.left, out.top, u16(out.right - out.left + 1), u16(out.bottom - out.top + 1)};
    prCheckLen(80);
    ps_put("%d %d %d %d CR\n", s32(p.cliprect.x), s32(p.cliprect.y), s32(p.cliprect.x) + p.cliprect.width,
           s32(p.cliprect.y) + p.cliprect.height);
    return 1;
}

u16 PSExcClipRectangle(rctg) { return 1; }
u16 PSExcClipRoundRectangle(rctg) { return 1; }

u16 PSDrawPicture(picture *pic, rctg r) {
    if (!pic || pic->kind != PICT_PIXELS || !pic->data) return 0;
    const pictdata *pd = static_cast<const pictdata *>(pic->data);
    u32 w = pd->width, h = pd->height, n = w * h;
    if (w == 0 || h == 0 || pd->ncolors == 0 || !pd->colortab || !pd->pixels) return 0;
    // The indexes are checked before any output, so a bad one can't leave a half-written picture.
    for (u32 i = 0; i < n; i++)
        if (pd->pixels[i] >= pd->ncolors) return 0;
    dport &p = cport();
    s32 W = s32(r.right) - r.left + 1, H = s32(r.bottom) - r.top + 1;
    prCheckLen(200);
    ps_put("/IS save def\n");
    ps_put("DS\n");
    ps_put("%d %d TR\n", s32(r.left) + p.originh, s32(r.bottom) + p.originv);
    ps_put("%d %d SL\n", W, H);
    prCheckLen(200);
    ps_put("/picstr%d %d string def\n", pictcnt, w);
    // The matrix maps y from -1 to 0 onto rows 0 to h, so the first row lands at y = -1. Each
    // readhexstring call takes w bytes: a whole row in grey, a third of one in colour.
    ps_put("%d %d 8 [%d 0 0 %d 0 %d] {currentfile picstr%d readhexstring pop}\n", w, h, w, h, h, pictcnt);
    if (ps_colour_printer()) {
        ps_put("false 3\n");
        ps_put("colorimage\n");
        for (u32 i = 0; i < n; i++) {
            const u8 *c = pd->colortab + 4 * pd->pixels[i];
            prCheckLen(20);
            ps_put("%02x%02x%02x", c[0], c[1], c[2]);
            if ((i + 1) % 10 == 0) {
                prCheckLen(10);
                ps_put("\n");
            }
        }
    } else {
        ps_put("image\n");
        for (u32 i = 0; i < n; i++) {
            const u8 *c = pd->colortab + 4 * pd->pixels[i];
            prCheckLen(10);
            ps_put("%02x", u32(0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]));
            if ((i + 1) % 40 == 0) {
                prCheckLen(10);
                ps_put("\n");
            }
        }
    }
    prCheckLen(20);
    ps_put("\nIS restore\n");
    pictcnt++;
    return 1;
}
