// Text fields: replacing a byte range and moving what is tied to offsets.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "lib/ustr.h"

#include <cstring>
#include <vector>

// Swaps a byte range of a field's text for new bytes, then shifts what is stored as offsets into
// it: font runs, formula ranges, line starts and the selection. edreplace moves the text and sets
// the new length before calling edadjustoffsets, which writes the end entries of the run and line
// tables from that length. A masked field keeps two buffers of equal length, so one offset fits
// both.
void edadjustoffsets(ctrl *c, s32 at, s32 delta) {
    edrec *e = &c->k.field;
    if (!delta) return;
    if (e->nruns >= 2) {
        s16 r;
        if (at == e->selstart) {
            r = e->currun;
        } else {
            r = 0;
            while (r + 1 < e->nruns && s32(e->runs[r + 1].start) <= at) r++;
            if (r > 0 && e->runs[r - 1].start == e->runs[r].start) r--;
        }
        if (r < 0 || r >= e->nruns) r = 0;
        u16 empty = e->runs[r + 1].start == e->runs[r].start;
        // A run starting at the edit point moves with the text behind it, so inserted bytes take
        // the font before: runs at 0 and 10 become 0 and 13 after 3 bytes at 10. An empty run
        // stays and takes the bytes itself.
        if (r != 0 && s32(e->runs[r].start) >= at && !empty) r--;
        for (s16 i = s16(r + 1); i < e->nruns; i++) {
            s32 s = s32(e->runs[i].start) + delta;
            // Starts inside a deleted range collapse onto its beginning: deleting 5 to 9 turns a
            // start of 7 into 3, raised here to 5.
            if (s < at) s = at;
            e->runs[i].start = u32(s);
        }
    }
    for (s16 i = 0; e->formulas && i < e->nformulas; i++) {
        edexp &x = e->formulas[i];
        s32 s = s32(x.start), en = s32(x.end);
        if (en >= at) {
            en += delta;
            // Bytes arriving at either end widen the range, and only bytes before it move it: with
            // 2 inserted, 4 to 8 becomes 4 to 10 for an edit at 4 or 8, and 6 to 10 for one at 3.
            if (at < s) {
                s += delta;
                if (s < at) s = at;
            }
            if (en < s) en = s;
        }
        x.start = u32(s);
        x.end = u32(en);
    }
    if (e->nlines >= 2 && e->lines) {
        s16 L = at == e->selstart ? e->curline : edlineof(c, at);
        for (s16 i = s16(L + 1); i < e->nlines; i++) {
            s32 s = e->lines[i].start + delta;
            if (s < at) s = at;
            e->lines[i].start = s;
        }
    }
    if (e->lines) e->lines[e->nlines].start = e->length;
    e->runs[e->nruns].start = u32(e->length);
    e->runs[e->nruns].font = 0xFFFF;
    e->text[e->length] = 0;
    if ((e->flags & EDF_MASKED) && e->realtext) e->realtext[e->length] = 0;
    e->flags |= EDF_RELAYOUT;
    if (delta < 0 && e->nruns >= 2) edfixfonts(c);
}

// New buffers of size bytes (and the real text's when masked) holding
// what the old ones hold up to keep bytes; 0 when either cannot be had.
static u16 rebuffer(edrec *e, s32 size, s32 keep) {
    u8 *t = static_cast<u8 *>(erralloc(u32(size) + 1));
    if (!t) return 0;
    u8 *rt = nullptr;
    u16 masked = (e->flags & EDF_MASKED) && e->realtext;
    // Both buffers are obtained before an old one is freed, so a failure leaves the field
    // unchanged.
    if (masked && !(rt = static_cast<u8 *>(erralloc(u32(size) + 1)))) {
        vxfree(t);
        return 0;
    }
    memcpy(t, e->text, size_t(keep));
    vxfree(e->text);
    e->text = t;
    if (masked) {
        memcpy(rt, e->realtext, size_t(keep));
        vxfree(e->realtext);
        e->realtext = rt;
    }
    e->bufsize = size;
    return 1;
}

u16 edreplace(ctrl *c, s32 from, s32 to, const u8 *bytes, s32 n, ctpainter painter) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    if (from < 0) from = 0;
    if (to > e->length) to = e->length;
    if (from > to) from = to;
    if (!bytes || n < 0) n = 0;
    // The copy lets line ends be converted without touching the caller's bytes, and stays valid if
    // they lie in the buffer moved below.
    std::vector<u8> nb;
    if (n) nb.assign(bytes, bytes + n);
    nb.push_back(0);
    if (n == 1) {
        if (nb[0] == 10) nb[0] = 13;
        if (nb[0] == 0) return 0;
    } else if (n >= 2) {
        s32 m = strfixeol(nb.data(), u32(n));
        if (m < 0) return 0;  // a NUL inside
        n = m;
    }
    s32 delta = n - (to - from), tail = e->length - to;
    u16 masked = (e->flags & EDF_MASKED) && e->realtext;
    if (delta < 0) {
        memmove(e->text + from + n, e->text + to, size_t(tail));
        if (masked) memmove(e->realtext + from + n, e->realtext + to, size_t(tail));
        e->length += delta;
        // Leaves 129 to 384 spare bytes: length 100 gives 256, length 200 gives 512. If the
        // smaller buffer cannot be had, the larger one simply stays.
        s32 ns = (e->length + 384) / 256 * 256;
        if (ns < e->bufsize) rebuffer(e, ns, e->length);
    } else if (delta > 0) {
        s32 nl = e->length + delta;
        if (nl >= e->bufsize) {
            s32 ns = e->bufsize;
            while (ns <= nl) ns += 256;
            if (!rebuffer(e, ns, e->length)) return 0;
        }
        memmove(e->text + from + n, e->text + to, size_t(tail));
        if (masked) memmove(e->realtext + from + n, e->realtext + to, size_t(tail));
        e->length = nl;
    }
    if (masked) {
        memcpy(e->realtext + from, nb.data(), size_t(n));
        memset(e->text + from, e->mask, size_t(n));
    } else if (n) {
        memcpy(e->text + from, nb.data(), size_t(n));
    }
    e->text[e->length] = 0;
    if (masked) e->realtext[e->length] = 0;
    // Must come before the selection moves, since edadjustoffsets compares the old selstart with
    // from to reuse the caret's run and line.
    edadjustoffsets(c, from, delta);
    s32 *edges[2] = {&e->selstart, &e->selend};
    for (s32 *p : edges) {
        // Replacing 4 to 9 with 2 bytes leaves an edge at 2, moves one at 7 to 6, just after the
        // new bytes, and one at 12 to 9.
        if (*p < from) continue;
        if (*p > to) *p += delta;
        else *p = from + n;
    }
    if (e->selend < e->selstart) e->selend = e->selstart;
    e->flags &= u16(~EDF_PENDINGSTYLE);
    e->flags |= EDF_CHANGED | EDF_RELAYOUT;
    if (painter) {
        edcalcall(c);
        edcalccurrents(c);
        edcalcselect(c);
        eddopaint(c, painter);
    }
    return 1;
}
