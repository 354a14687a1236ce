// Text fields: typing, insertion, deletion and the clipboard.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "engine/clip.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "shell/os.h"
#include "shell/xclip.h"

#include <algorithm>
#include <cstring>
#include <string>

// Turns keys, inserted bytes and clipboard actions into edits of the selection, all carried out by
// edreplace. Each entry point first checks that the record is made and that EDF_LOCKED is clear
// before it changes text. edinsert and eddelete let edreplace lay out and paint the whole field,
// while edkey passes it no painter and works out a smaller repaint. For that, edkey notes the
// caret line's number, height and end before the edit and compares them with the layout
// afterwards.
static u16 refuse() {
    OSSound();
    return 0;
}

// Runs the selection, or the caret's whole line, as a command line; a
// masked field (a password) runs nothing.
static void runline(ctrl *c) {
    edrec *e = &c->k.field;
    if ((e->flags & EDF_MASKED) || e->length == 0) return;
    s32 a = e->selstart, b = e->selend;
    if (a == b) {
        s16 l = edlineof(c, a);
        a = e->lines[l].start;
        // The entry after the last line holds the text length, so this works for the last line
        // too.
        b = e->lines[l + 1].start;
    }
    if (b <= a) return;
    // A terminated copy of its own, so a command that changes this field does not disturb the
    // string being run.
    std::string line(reinterpret_cast<const char *>(e->text + a), size_t(b - a));
    sscommand(line.c_str());
}

// Returns 1 for a key that was handled, even with nothing to delete, and 0 when the edit was
// refused or failed. With bit 1 of mods set no text is typed: Enter runs a command line and other
// keys are swallowed.
u16 edkey(ctrl *c, u8 key, u16 mods, ctpainter painter) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    edfindflags &= u16(~0xF);
    if (mods & 1) {
        if (key == 13 || key == 10) runline(c);
        return 1;
    }
    if (key == 27) return 1;
    // The line numbers and offsets read below are valid only for a current layout.
    if (e->flags & EDF_RELAYOUT) {
        edcalcall(c);
        edcalccurrents(c);
    }
    s16 L = e->curline;
    if (L < 0 || L >= e->nlines) L = edlineof(c, e->selstart);
    s16 h = e->lines[L].height;
    s32 N = e->lines[L + 1].start;
    s32 s = e->selstart, en = e->selend;
    u16 wrap = !(e->flags & EDF_NOWRAP);
    // Stays true while the edit is confined to the caret's line, so that the lines below keep
    // their content.
    u16 stays = en < N || N == e->length;
    s32 r = s;
    u16 linestart = (e->flags & EDF_PENDINGSTYLE) || (wrap && e->paras[0].just != 1);
    if (linestart) r = e->lines[L].start;
    u8 ins = 0;
    s32 from = s, to = en, n = 0;
    u16 full = 0;
    switch (key) {
    case 13: case 10:
        ins = 13;
        n = 1;
        full = s != e->length;
        break;
    case 8:
        if (s == en) {
            if (s == 0) return 1;
            from = s - 1;
        }
        break;
    case 127:
        if (s == en) {
            if (s >= e->length) return 1;
            to = s + 1;
        }
        break;
    default:
        ins = key;
        n = 1;
        break;
    }
    if (!n) {
        // A deleted CR, a selection past the line, or a blank at the line's end.
        for (s32 i = from; i < to; i++)
            if (e->text[i] == 13) stays = 0;
        if (to > N && N != e->length) stays = 0;
        if (to == N && to - from == 1 && e->text[from] == 32) stays = 0;
    }
    if (n && e->length == 0) full = 1;
    // The first character after a final CR opens a new line, which a single-line update cannot
    // add.
    if (n && s == e->length && s > 0 && e->text[s - 1] == 13) full = 1;
    if (e->flags & EDF_LOCKED) return refuse();
    // The replaced selection is credited: with a limit of 10, length 10 and 3 bytes selected, one
    // typed byte gives 8 and passes. A limit of 0 means none.
    if (n && e->maxlength > 0 && e->length + n - (to - from) > e->maxlength) return refuse();
    edinview(c, 1, painter);
    // The old depth of the text, kept to find the strip left over if it gets shorter.
    s32 bottom = e->visible ? e->visible[e->nvisible].depth : 0;
    u16 ok = edreplace(c, from, to, n ? &ins : nullptr, n, nullptr);
    e->flags &= u16(~EDF_RELAYOUT);
    if (!ok) {
        e->flags |= EDF_RELAYOUT;
        eddopaint(c, painter);
        return 0;
    }
    s32 paintto;
    s16 toplast = e->topline;
    // The short way: without wrapping, an edit inside one visible line needs only that line
    // measured again. edreplace has already shifted the line starts, so the visible entries just
    // copy them.
    if (!wrap && stays && !full && e->visible && L >= e->topline && L < e->topline + e->nvisible) {
        for (s16 k = 0; k <= e->nvisible && e->topline + k <= e->nlines; k++)
            e->visible[k].start = e->lines[e->topline + k].start;
        edcalcline(c, &e->lines[L], &e->visible[L - e->topline], 1);
        paintto = e->lines[L + 1].start;
        if (from > 0) from--;
        r = std::min(r, from);
    } else {
        edcalcall(c);
        s16 nl = edlineof(c, e->selstart);
        // If the caret is still on the same line at the same height, painting can stop at that
        // line's end; otherwise it runs to the end of the text.
        u16 same = nl == L && e->lines[L].height == h && L + 1 <= e->nlines;
        paintto = same ? e->lines[L + 1].start : e->length;
        eddoscroll(c, painter);
    }
    (void)toplast;
    edcalccurrents(c);
    edcalcselect(c);
    s32 start;
    if (!linestart && stays && e->lines[std::min<s16>(L, s16(e->nlines - 1))].height == h) {
        // Backs up over the current word and the blanks before it, so painting starts at a gap: in
        // "ab cdx" with the caret at 6, start goes to 3 and then 2. A CR stops it, keeping it on
        // this line.
        start = std::min(r, e->selstart);
        while (start > 0 && e->text[start - 1] > 32) start--;
        while (start > 0 && e->text[start - 1] <= 32 && e->text[start - 1] != 13) start--;
    } else {
        s16 l = std::min(L, e->curline);
        if (l >= e->nlines) l = s16(e->nlines - 1);
        start = e->lines[l < 0 ? 0 : l].start;
    }
    if (!painter) return ok;
    // A deletion across lines repaints the whole view: the lines below
    // move up and the old selection's highlight goes with them.
    bool across = !n && !stays;
    if (L < e->nlines && !across) {
        edupdate(c, start, std::max(paintto, e->selstart), painter);
        s32 nb = e->visible ? e->visible[e->nvisible].depth : 0;
        // The text got shorter, so the rows between its new and old depth still show old content
        // and are cleared.
        if (nb < bottom) {
            edrects[2] = rctg{s16(e->view.top + nb), e->view.left,
                              s16(std::min<s32>(e->view.top + bottom, e->view.bottom)), e->view.right};
            ederaserect = 1;
            painter(edtransparent(c) ? edinvalwin : edpaintline, c);
            ederaserect = 0;
        }
        edinview(c, 1, painter);
    } else {
        edsetline(c, ED_CURLINE, painter);
        eddopaint(c, painter);
    }
    return ok;
}

u16 edinsert(ctrl *c, const u8 *bytes, s32 n, u16 replace, ctpainter painter) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    s32 s = e->selstart, en = replace ? e->selend : e->selstart;
    if (e->flags & EDF_LOCKED) return refuse();
    // Uses n as given, before edreplace converts line ends and possibly shortens it.
    if (e->maxlength > 0 && e->length + n - (en - s) > e->maxlength) return refuse();
    u16 r = edreplace(c, s, en, bytes, n, painter);
    if (painter) edinview(c, 1, painter);
    return r;
}

u16 eddelete(ctrl *c, ctpainter painter) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    if (e->flags & EDF_LOCKED) return 0;
    if (e->selstart == e->selend) return 1;
    u16 r = edreplace(c, e->selstart, e->selend, nullptr, 0, painter);
    if (painter) edinview(c, 1, painter);
    return r;
}

// Cuts for op 0, copies for 1 and pastes for 2. A locked field refuses all three, copying
// included.
u16 edclipboard(ctrl *c, s16 op, ctpainter painter) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    if ((e->flags & EDF_LOCKED) || op < 0 || op > 2) return 0;
    if (op < 2) {
        if (e->selstart >= e->selend) return 0;
        CBClearClipboard();
        // Points straight into the displayed text, so a masked field gives out its mask characters
        // and not the real text.
        ctext t{u32(e->selend - e->selstart), e->text + e->selstart};
        const u16 put = CBPutClipboard(&t, CB_TEXT);
        apkillclipboard();  // after the put: the cells' text is not made
        if (!put) return 0;
        // Deletes only after the clipboard took the text, so a failed put loses nothing.
        if (op == 0) eddelete(c, painter);
        return 1;
    }
    ctext t{0, nullptr};
    if (!CBGetClipboard(&t, CB_TEXT, nullptr) || !t.text) return 0;
    // The cap keeps the length positive as an s32.
    u16 r = t.len ? edinsert(c, t.text, s32(std::min<u32>(t.len, 0x7FFFFFF0)), 1, painter) : 0;
    vxfree(t.text);
    return r;
}
