// Printing the front script window's text: a header line with the date and
// time, the title and the page number, then as many lines as fit.
#include <algorithm>
#include <cstring>

#include "controls/edit.h"
#include "graphics/graphics.h"
#include "graphics/ps.h"
#include "lib/cmdfile.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "script/cmdgroups.h"
#include "script/decode.h"
#include "script/scwin.h"
#include "shell/page.h"

// Prints the front script window's text page by page. scprint reads a sub code and either runs
// page or printer setup or passes scpagefct to PRPrint as the page function. scpagefct works out
// its lines from the page number alone, so no position is carried between calls, and it returns 1
// while lines remain for another page. Page setup and printing share scprintpage.
prpage scprintpage{};

namespace {

enum : u16 { TX_PAGE = 106, ERR_NOROOM = 1372, DATE_MASK = 3, TIME_MASK = 6 };

// The date and time now by the masks of date kind 8 and time kind 11.
void stamp(lstr out) {
    double now = 0;
    // One clock reading feeds both parts, so date and time can't fall on different sides of
    // midnight: the whole days give the date, the fraction gives the time.
    getnow(&now);
    double day = now;
    days_to_mmddyy(&day);
    double frac = now - s64(now);
    time_to_hms(&frac);
    uchar d[LSTR_BUF + 1] = {}, t[LSTR_BUF + 1] = {};
    dtformat(d, dtfmts[DATE_MASK]);
    dtformat(t, dtfmts[TIME_MASK]);
    ustrcpy(out, d);
    ustrcat(out, reinterpret_cast<const uchar *>("\001 "));
    ustrcat(out, t);
}

}  // namespace

u16 scpagefct(wind *port, u16 *page) {
    scwin *s = pscwin;
    if (!s || !port || !page || !*page) return 0;
    ctrl *f = &s->field;
    edrec &e = f->k.field;
    if (!e.fonts || !e.lines) return 0;
    DSetFont(&e.fonts[0]);
    s32 a = DQryAscent(), h = DQryAscent() + DQryDescent() + DQryLeading();
    dport &p = port->port;
    s32 room = s32(p.height) - t2d(p.dpiy, s16(e.topmargin + e.bottommargin));
    // Two line heights are held back, one of them for the header at baseline a. With room 1000 and
    // h 20, n is 48, so page 2 starts at line index 48.
    s32 n = h > 0 ? room / h - 2 : 0;
    if (n < 1) {
        // Not one line fits: the job is dropped unprinted.
        error(ERR_NOROOM);
        ps_write_failed = 1;
        return 0;
    }
    s32 count = scfieldlines(f);
    s32 first = (s32(*page) - 1) * n;
    if (first >= count) return 0;
    s32 width = p.width;
    uchar text[LSTR_BUF + 1] = {};
    stamp(text);
    DDrawText(mkcoor(0, s16(a)), text);
    if (clstr title = s->w.title) DDrawText(mkcoor(s16((width - DQryTextLength(title)) / 2), s16(a)), title);
    bufmess(TX_PAGE, text);
    uchar num[LSTR_BUF + 1] = {};
    zoritoa(s16(*page), num);
    ustrcat(text, num);
    DDrawText(mkcoor(s16(width - DQryTextLength(text)), s16(a)), text);
    s32 y = a;
    for (s32 i = first; i < first + n && i < count; i++) {
        y += h;
        edscrline l{};
        s32 at = e.lines[i].start;
        edcalcline(f, &e.lines[i], &l, 1);
        s32 x = 0;
        for (s16 k = 0; k < l.nsegs; k++) {
            const edseg &g = l.segs[k];
            // A segment of kind 32 or less isn't drawn but still moves x and at, which keeps the
            // rest of the line in place.
            if (g.kind > 32 && at + g.count <= e.length) {
                DSetFont(&e.fonts[std::clamp<s16>(g.font, 0, s16(e.nfonts - 1))]);
                DDrawTextLen(mkcoor(s16(x), s16(y)), e.text + at, g.count);
            }
            x += g.width;
            at += g.count;
        }
        if_free(&l.segs);
    }
    // edcalcline ran on the field's own line records while printing, so the field is marked for a
    // new layout.
    e.flags |= EDF_RELAYOUT;
    return first + n < count ? 1 : 0;
}

u16 scprint(u8 *args) {
    u8 *c = args, sub = 0;
    if (!clipraw(&c, &sub)) return 0;
    switch (sub) {
    case 2: return PRPageSetup(&scprintpage);
    case 3: return 0;
    case 12: PRPrinterSetup(); return 0;
    default: break;
    }
    if (!pscwin) return 0;
    if (!scfieldlines(&pscwin->field)) return 1;  // nothing to print
    wind port{};
    PRPrint(&port, scpagefct, sub, &scprintpage, 0);
    return 1;
}
