// The help command and context help.
#include "help/help.h"
#include "help/hpview.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/decode.h"
#include "shell/scrollbar.h"
#include "shell/window.h"

namespace {

// Opens help files and shows topics, either by number in a fresh window or by command name in the
// front help window. helpcmd decodes the argument bytes and passes them to helpopen, openat or
// hpdocommand; the last two set the Previous and Next buttons before hpdotopic shows the topic.
enum : u16 { ERR_TOPICRANGE = 311 };

// Shows topic t (from 0) in a fresh window on the file, with the buttons
// set for it.
u16 openat(clstr name, s16 t, bool check) {
    hlprec *h = nullptr;
    if (!helpinit(&h, name, t)) {
        hpfreehelp(h);
        return 0;
    }
    // The range can only be checked here, because ntopics is known once helpinit has read the
    // tables.
    if (check && (t < 0 || t >= s16(h->ntopics))) {
        char text[LSTR_BUF + 1];
        cbufmess(ERR_TOPICRANGE, text);
        char out[LSTR_BUF + 64];
        VX_sprintf(out, text, int(t + 1), int(h->ntopics));
        serrorc(out, s16(ERR_TOPICRANGE));
        t = 0;
    }
    hpdim(h, HPBAR_PREV, t < 1);
    hpdim(h, HPBAR_NEXT, t >= s16(h->ntopics) - 1);
    h->top = 0;
    if (!hpdotopic(t, -1, &h->win)) return 0;
    h->lasttopic = t;
    return 1;
}

}  // namespace

s16 helpopen(clstr name) { return s16(openat(name, 0, false)); }

u16 helpcmd(u8 *args) {
    u8 *cur = args;
    u8 sub = 0;
    if (!clipraw(&cur, &sub)) return 0;
    uchar name[LSTR_BUF];
    switch (sub) {
        case 0:
            if (!clipper(&cur, name)) return 0;
            return helpopen(name) ? 1 : 0;
        case 1: {
            s16 topic = 0;
            if (!clipshort(&cur, &topic) || !clipper(&cur, name)) return 0;
            // Counted from 1; out of range gives 311 and the first topic.
            s32 t = s32(topic) - 1;
            // Topic -32768 gives -32769, which would wrap to 32767 in 16 bits; clamped, it stays
            // negative and is reported as out of range.
            if (t < -32768) t = -32768;
            return openat(name, s16(t), true);
        }
        case 2:
            if (!clipper(&cur, name)) return 0;
            return hpdocommand(name);
        default:
            return 0;
    }
}

u16 hpdocommand(clstr command) {
    hlprec *h = hpfront();
    if (!h || !command) return 0;
    // Binary search, which relies on the table being sorted by cwistrcmp; "File Open" therefore
    // finds "fileopen".
    s32 lo = 0, hi = s32(h->ncmds) - 1, found = -1;
    while (lo <= hi) {
        s32 mid = (lo + hi) / 2;
        s32 c = cwistrcmp(h->cmdstrs + h->cmds[mid].name, command);
        if (c == 0) {
            found = mid;
            break;
        }
        if (c > 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // An unknown command counts as handled and leaves the window as it was; 0 means no help
    // window, no command or a failed topic.
    if (found < 0) return 1;
    s16 t = s16(h->cmds[found].topic);
    // The old topic's data and any index reference go before hpdotopic loads the new topic in
    // contents mode.
    hpfreetpcinfo(h);
    h->curref = nullptr;
    h->idxitem = 0;
    h->mode = 1;
    hpemptyrelated(h);
    h->top = 0;
    hpdim(h, HPBAR_PREV, !(t > 0));
    hpdim(h, HPBAR_NEXT, !(t < s16(h->ntopics) - 1));
    if (!hpdotopic(t, -1, &h->win)) return 0;
    h->mode = 1;
    SSetPort(&h->win);
    WNInvalidateRectangle(h->win.port.portrect);
    return 1;
}

u16 hpwin_scroll_view(wind *w, sbhelp *s) {
    hlprec *h = hpashelp(w);
    // On 0 the caller's record is left untouched.
    if (!h || h->nlines <= 0) return 0;
    s->lastheight = h->lines[h->nlines - 1].height;
    s->count = h->nlines;
    s->top = h->win.port.portrect.top;
    s->bottom = h->win.port.portrect.bottom;
    return 1;
}
