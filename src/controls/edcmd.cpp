// Text fields: the field sub-commands of the control command, find and
// replace, justification, the set command and the attribute query.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/decode.h"
#include "shell/invert.h"
#include "shell/wind.h"

#include <algorithm>
#include <cstring>

// Carries out script commands on a text field. edcmd decodes the byte-coded sub-commands 20 to 29
// and either changes the edrec itself or hands over to a helper such as edfindreplace, edsetjust
// or setmargin, while edset and edgetset change and report font and justification. Much of the
// work is deferred: a change to margins, spacing or tabs only raises flags in the record, and code
// that needs current line positions lays the text out first. Refused edits on locked or masked
// fields are reported by message number.
enum { ERR_NOTFOUND = 111, ERR_NONEREPLACED = 112, ERR_MASKED = 113, ERR_LOCKEDREPLACE = 114,
       ERR_LOCKEDTEXT = 116, ERR_LOCKEDMAX = 117 };

// Returns 0 when equal, otherwise the number of bytes left from the first difference, capped at
// 32767. It gives no ordering: "abcd" against "abxd" differs at index 2 and returns 2 either way
// round.
s16 edcicmp(const u8 *a, const u8 *b, s32 n) {
    for (s32 i = 0; i < n; i++)
        if (c_upper[a[i]] != c_upper[b[i]]) return s16(n - i > 32767 ? 32767 : n - i);
    return 0;
}

void edsetjust(ctrl *c, s32 value, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    if (value == 4 || value == 5) {
        if (value == 4) e->flags |= EDF_NOWRAP;
        else e->flags &= u16(~EDF_NOWRAP);
        // The wrap width is taken again after the flag change, and before the layout that follows.
        e->wrapwidth = edwrapfor(c);
        edcalcall(c);
        edcalccurrents(c);
    } else if (value >= 0 && value <= 3) {
        if (e->paras[0].just == value) return;
        e->paras[0].just = u8(value);
        // A pending relayout has to be done in full; otherwise the lines from topline on are
        // enough.
        if (e->flags & EDF_RELAYOUT) edcalcall(c);
        else edcalcscreen(c, e->topline, 1);
    } else {
        return;
    }
    edcalcselect(c);
    eddopaint(c, painter);
    e->flags |= EDF_CHANGED;
}

void edgetset(ctrl *c, fontrec **font, u16 **format) {
    if (!c) return;
    edrec *e = &c->k.field;
    // Only a null pointer is filled in, so a caller's own value stays. A run or font index out of
    // range falls back to entry 0, and the result points into the field, not to a copy.
    if (font && !*font && e->fonts && e->runs) {
        s16 r = e->currun >= 0 && e->currun < e->nruns ? e->currun : 0;
        u16 f = e->runs[r].font;
        *font = &e->fonts[f < e->nfonts ? f : 0];
    }
    if (format && !*format) {
        // Justification 0 to 3 goes into bits 12 and 13, so 3 gives 0x3000; without paragraphs it
        // counts as 1.
        e->fieldword &= u16(~0x3000);
        switch (e->paras ? e->paras[0].just : 1) {
        case 0: break;
        case 2: e->fieldword |= 0x2000; break;
        case 3: e->fieldword |= 0x3000; break;
        default: e->fieldword |= 0x1000; break;
        }
        *format = &e->fieldword;
    }
}

u16 edset(ctrl *c, u8 *args, ctpainter painter) {
    if (!edok(c)) return 0;
    u8 *p = args;
    u8 code = 0, k = 0;
    if (!clipraw(&p, &code)) return 0;
    if (code == 4) {
        u8 v;
        if (!clipraw(&p, &v)) return 0;
        // Justification is left alone while wrapping is off. This branch returns 0 even when it
        // was applied; 1 is returned only after a font change.
        if (!(c->k.field.flags & EDF_NOWRAP)) edsetjust(c, v, painter);
        return 0;
    }
    if (code != 3 || !clipraw(&p, &k)) return 0;
    u16 mask;
    switch (k) {
    case 0: {
        // Decoded into a local, so a failed read leaves the control's colour unchanged.
        drcolor col = c->font.color;
        if (!cliprgb(&p, &col)) return 0;
        c->font.color = col;
        mask = 0x08;
        break;
    }
    case 1:
        if (!clipstralloc(&p, &c->font.name)) return 0;
        mask = 0x01;
        break;
    case 2: {
        u8 pts;
        if (!clipbyte(&p, &pts)) return 0;
        c->font.size = pts;
        mask = 0x04;
        break;
    }
    case 3: {
        u16 set, keep;
        if (!clipfstyle(&p, &set, &keep)) return 0;
        c->font.style = u8(set);
        // The low byte says that the style changed, the high byte which old style bits to keep:
        // keep 0xFE gives 0xFE02.
        mask = u16(0x02 | ((keep & 0xFF) << 8));
        break;
    }
    default: return 0;
    }
    edsetfont(c, mask, painter);
    return 1;
}

// ---- Find and replace ------------------------------------------------------------------

namespace {
struct findopts {
    bool wrap = false, back = false, cases = false, whole = false;
};
findopts readopts(const u8 *o) {
    findopts f;
    if (!o) return f;
    // Read from the last letter to the first, so the first of two conflicting letters wins: "FB"
    // searches forward. Upper case turns an option on and lower case off, with F as the opposite
    // of B.
    for (s32 i = o[0]; i >= 1; i--) {
        u8 ch = o[i];
        bool up = ch >= 'A' && ch <= 'Z';
        switch (c_upper[ch]) {
        case 'A': f.wrap = up; break;
        case 'B': f.back = up; break;
        case 'C': f.cases = up; break;
        case 'F': f.back = !up; break;
        case 'W': f.whole = up; break;
        default: break;
        }
    }
    return f;
}
}  // namespace

static void report(u16 number, const char *arg, s32 n) {
    char fmt[LSTR_BUF + 1], msg[600];
    cbufmess(number, fmt);
    // The message text must have a string conversion when arg is given and an integer one when it
    // is not.
    if (arg) VX_sprintf(msg, sizeof msg, fmt, arg);
    else VX_sprintf(msg, sizeof msg, fmt, int(n));
    serrorc(msg, s16(number));
}

// With count 0 it selects the next match and returns 1; otherwise it replaces up to count matches
// and returns how many were done. An empty search string or an empty field returns 1 at once. A
// null repl deletes the matches.
s32 edfindreplace(ctrl *c, const u8 *find, const u8 *repl, s32 count, const u8 *options) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    findopts o = readopts(options);
    if (e->flags & EDF_MASKED) {
        error(ERR_MASKED);
        return 0;
    }
    if (count && (e->flags & EDF_LOCKED)) {
        error(ERR_LOCKEDREPLACE);
        return 0;
    }
    s32 k = find ? find[0] : 0;
    if (k == 0 || e->length == 0) return 1;
    if (curwin && (curwin->wflags & WFLAG_ACTIVE) && (e->flags & EDF_ACTIVE)) WNHideCaret(curwin);
    s32 rlen = repl ? repl[0] : 0;
    s32 step = o.back ? -1 : 1;
    s32 p, limit;
    // The search starts next to the selection, and limit is the last position tried. With length
    // 10 and k 3 the forward limit is 7; a selection ending at 9 is past it, so with wrap the
    // search starts at 0 instead.
    if (!o.back) {
        p = e->selend;
        limit = e->length - k;
        if (o.wrap && p > limit) p = 0;
    } else {
        p = e->selstart - k;
        limit = 0;
        if (o.wrap && p < 0) p = e->length - k;
    }
    s32 first = p;
    bool wrapped = false, stopped = false, atlimit = false, found = false;
    s32 done = 0;
    for (;;) {
        if (o.back ? p < limit : p > limit) {
            if (o.wrap && !wrapped) {
                wrapped = true;
                if (WNAbort()) {
                    stopped = true;
                    break;
                }
                if (!o.back) {
                    p = 0;
                    // After wrapping, the search runs only as far as the place where it began.
                    limit = std::min(first, e->length - k);
                } else {
                    p = e->length - k;
                    limit = std::max<s32>(first, 0);
                }
                continue;
            }
            atlimit = true;
            break;
        }
        // Positions where k bytes do not fit are stepped over, so the comparison below stays
        // within the text.
        if (p < 0 || p + k > e->length) {
            p += step;
            continue;
        }
        if (o.whole && !edwordbreak(e->text, p - 1)) {
            p += step;
            continue;
        }
        bool same = o.cases ? cmpmem(e->text + p, find + 1, u32(k)) == 0 : edcicmp(e->text + p, find + 1, k) == 0;
        if (same && o.whole && !edwordbreak(e->text, p + k)) same = false;
        if (!same) {
            p += step;
            continue;
        }
        if (!count) {
            edselect(c, p, p + k, nullptr);
            found = true;
            break;
        }
        if (WNAbort()) {
            stopped = true;
            break;
        }
        if (!edreplace(c, p, p + k, repl ? repl + 1 : nullptr, rlen, nullptr)) {
            stopped = true;
            break;
        }
        e->flags |= EDF_RELAYOUT;
        // Text after the match moves by d, so the saved start and limit must move with it.
        s32 d = rlen - k;
        if (first > p) first += d;
        if (limit > p) limit += d;
        if (!o.back) {
            // Continues behind the inserted text. Replacing "a" with "aa" would otherwise match
            // its own result until count ran out.
            p += rlen;
            if (!wrapped) limit = e->length - k;
        } else {
            p -= k;
        }
        done++;
        if (--count <= 0) {
            stopped = true;
            break;
        }
    }
    // Stopped covers an abort, a failed replacement and a used-up count. If nothing was replaced,
    // count still holds the number asked for.
    if (stopped) {
        if (p < 0) p = 0;
        edselect(c, p, p, nullptr);
        if (!done) report(ERR_NONEREPLACED, nullptr, count);
    } else if (atlimit && !found && !done) {
        char what[LSTR_BUF];
        memcpy(what, find + 1, size_t(k));
        what[k] = 0;
        report(ERR_NOTFOUND, what, 0);
    }
    edcalccurrents(c);
    edcalcselect(c);
    edinview(c, 1, nullptr);
    return found ? 1 : done;
}

// ---- Sub-commands 20-29 ---------------------------------------------------------------

static u16 setmargin(ctrl *c, u8 k, s32 v) {
    edrec *e = &c->k.field;
    if (v < 0 && k != 4) v = 0;
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    s16 *slot;
    u16 *pslot = nullptr;
    switch (k) {
    case 0: slot = &e->topmargin; break;
    case 1: slot = &e->bottommargin; break;
    case 2: slot = &e->leftmargin; break;
    case 3: slot = &e->rightmargin; break;
    case 4: pslot = &e->paras[0].indent3; break;
    case 5: pslot = &e->paras[0].indent1; break;
    case 6: pslot = &e->paras[0].indent2; break;
    default: return 0;
    }
    if (pslot) {
        // The indents are stored as unsigned words, and only k 4 may be negative: -20 is kept as
        // 65516. An unchanged value raises no flags.
        if (*pslot != u16(s16(v))) e->flags |= 0x1010;
        *pslot = u16(s16(v));
    } else {
        if (*slot != s16(v)) e->flags |= 0x1010;
        *slot = s16(v);
    }
    return 1;
}

u16 edcmd(ctrl *c, u8 *command) {
    if (!c || c->ctkind != CT_FIELD || !command || !edok(c)) return 0;
    edrec *e = &c->k.field;
    u8 *p = command + 1;
    u8 k = 0;
    switch (command[0]) {
    case 20: {
        uchar t[LSTR_BUF];
        if (!clipper(&p, t)) return 0;
        if (e->flags & EDF_LOCKED) {
            error(ERR_LOCKEDTEXT);
            return 1;
        }
        edloadtext(c, t + 1, t[0], nullptr);
        return 1;
    }
    case 21:
        if (!clipraw(&p, &k)) return 0;
        if (k == 0) return edaddscrollbar(c);
        if (e->scrollbar) {
            CTRemove(nullptr, e->scrollbar);
            e->scrollbar = nullptr;
            e->flags |= EDF_CHANGED;
        }
        e->flags &= u16(~(EDF_SBSHOWN | EDF_HASSCROLL));
        e->sbwidth = 0;
        e->flags |= EDF_RELAYOUT;
        return 1;
    case 22: {
        if (!clipraw(&p, &k)) return 0;
        s32 a, b;
        if (k == 0) {
            if (!cliplong(&p, &a) || !cliplong(&p, &b)) return 0;
            edselect(c, a, b, nullptr);
            return 1;
        }
        if (!cliplong(&p, &a) || a < 0) return 0;
        // Lines can be found only in a current layout, so a pending one is done first.
        if (e->flags & EDF_RELAYOUT) edcalcall(c);
        edlineselect(c, a - 1, nullptr);
        return 1;
    }
    case 23: {
        s32 v;
        if (!clipraw(&p, &k) || !cliplong(&p, &v)) return 0;
        return setmargin(c, k, v);
    }
    case 24: {
        if (!clipraw(&p, &k)) return 0;
        // Only k 3 and 4 carry a number; the others keep the stored spacing. Note the order: 3
        // gives mode 5 and 4 gives mode 4.
        static const u8 modes[5] = {1, 2, 3, 5, 4};
        if (k > 4) return 0;
        ruler &r = e->paras[0];
        s32 n = r.spacing;
        if (k >= 3 && !cliplong(&p, &n)) return 0;
        if (r.spacingmode != modes[k] || (k >= 3 && r.spacing != u16(n))) e->flags |= 0x1010;
        r.spacingmode = modes[k];
        if (k >= 3) r.spacing = u16(n);
        return 1;
    }
    case 25: {
        uchar f[LSTR_BUF], r[LSTR_BUF], o[LSTR_BUF];
        r[0] = 0;
        if (!clipraw(&p, &k) || k > 2 || !clipper(&p, f)) return 0;
        if (k && !clipper(&p, r)) return 0;
        if (!clipper(&p, o)) return 0;
        // Find only, replace one, or a count large enough to mean all.
        static const s32 counts[3] = {0, 1, 0x3FFFFFFF};
        edfindreplace(c, f, r, counts[k], o);
        return 1;
    }
    case 26: {
        static const s32 map[6] = {4, 5, 1, 2, 3, 0};
        if (!clipraw(&p, &k) || k > 5) return 0;
        edsetjust(c, map[k], nullptr);
        return 1;
    }
    case 27:
        if (!clipraw(&p, &k)) return 0;
        if (k == 0) {
            e->flags |= EDF_SINGLEFONT;
            // The copy is made before the old name is freed, and the control then owns the copied
            // name. The 15 passes all four font parts to edsetfont.
            fontrec f;
            if (!edcopyfont(&f, &e->fonts[0])) return 0;
            if_free(&c->font.name);
            c->font = f;
            edsetfont(c, 15, nullptr);
        } else {
            e->flags &= u16(~EDF_SINGLEFONT);
        }
        return 1;
    case 28: {
        if (!clipraw(&p, &k)) return 0;
        if (k == 0) {
            u8 b;
            if (!clipraw(&p, &b)) return 0;
            // Locking a locked field or unlocking an unlocked one returns 0.
            if (b == 0) return (e->flags & EDF_LOCKED) ? edunlockfield(c) : 0;
            return (e->flags & EDF_LOCKED) ? 0 : edlockfield(c);
        }
        if (k == 1) {
            u8 ch;
            if (!clipraw(&p, &ch)) return 0;
            return edpasschar(c, ch);
        }
        if (k != 2) return 0;
        s32 n;
        if (!cliplong(&p, &n)) return 0;
        if (e->flags & EDF_LOCKED) {
            error(ERR_LOCKEDMAX);
            return 1;
        }
        if (n < 0 || n > 32766) n = 0;
        e->maxlength = s16(n);
        if (n && e->length > n) {
            // The selection is saved before the cut and then limited to the new end: with n 10,
            // 8..15 becomes 8..10 and 12..15 becomes 10..10.
            s32 s = e->selstart, en = e->selend;
            edreplace(c, n, e->length, nullptr, 0, nullptr);
            if (s > n) s = en = n;
            if (en > n) en = n;
            e->selstart = s;
            e->selend = en;
        }
        e->flags |= EDF_RELAYOUT;
        return 1;
    }
    case 29: {
        if (!clipraw(&p, &k)) return 0;
        s32 t = 0;
        if (k == 0) {
            // This form has an extra byte before the number; it is read to reach the number and
            // otherwise ignored.
            u8 extra;
            if (!clipraw(&p, &extra) || !cliplong(&p, &t)) return 0;
        } else if (k == 1) {
            if (!cliplong(&p, &t)) return 0;
        } else if (k != 2) {
            return 0;
        }
        if (t < 0) t = 0;
        if (t > 32767) t = 32767;
        if (e->tabwidth != s16(t)) e->flags |= 0x1010;
        e->tabwidth = s16(t);
        return 1;
    }
    default: return 0;
    }
}
