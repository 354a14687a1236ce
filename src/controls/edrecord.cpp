// Text fields: the edit record's life cycle, whole-text loads, the
// selection, the scripts' queries, copies and the check of stored fields.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/invert.h"
#include "shell/resources.h"
#include "shell/wind.h"
#include "sheetwin/sheetwin.h"

#include <algorithm>
#include <cstring>

// Builds, loads, copies, checks and disposes of a text field's record, and handles its activation,
// masking, selection and queries. The record owns separate blocks for text, runs, lines, fonts,
// paragraphs and visible lines; runs, lines and visible lines carry a closing entry just past
// their count, which must follow the text length. Functions that change the content either lay it
// out at once or set EDF_RELAYOUT, which edpaint and edactivate act on later. The globals below
// pass the area and mode to the painting code, so whoever sets them clears them after painting.
u16 edfindflags = 0;
// Entry 0 receives the view as it was before edpaint changed it. Entry 2 is the area to paint;
// ED_NONE in it means no text to edpaintline but the whole inner rectangle to edinvalwin.
rctg edrects[3];
u16 ederaserect = 0;
// Limits painting to selection changes, so edpaintline skips the text when no highlight can show.
// While it is set, edselect also goes on when the selection has not moved.
u16 edpaintselectonly = 0;
u8 thepair[2];
s32 rangestart = 0, rangeend = 0;
s16 maxlead = 0;
rctg lowerrect;
u32 edlinecount = 0;

void edit_reset() {
    edfindflags = 0;
    memset(edrects, 0, sizeof edrects);
    ederaserect = edpaintselectonly = 0;
    thepair[0] = thepair[1] = 0;
    rangestart = rangeend = 0;
    maxlead = 0;
    lowerrect = rctg{};
    edlinecount = 0;
}

// ---- Shared helpers -------------------------------------------------------------

s16 edhres() { return curwin && curwin->port.zdpix > 0 ? curwin->port.zdpix : scrdpix(); }
// Without a window, or with a resolution of zero or less in its port, the screen's resolution is
// used.
s16 edvres() { return curwin && curwin->port.zdpiy > 0 ? curwin->port.zdpiy : scrdpix(); }

// The copy gets its own name string. An old name in d is overwritten without being freed, so
// callers release it first or copy into a fresh record. On failure d->name is null and d can still
// be disposed of.
u16 edcopyfont(fontrec *d, const fontrec *s) {
    *d = *s;
    d->name = nullptr;
    if (s->name && !(d->name = stralloc(s->name))) return 0;
    return 1;
}

// Grows in whole steps: capacity 6, need 15 and step 4 go through 10 and 14 to 18. The step must
// be positive or the loop would not end. On failure the capacity keeps its old value; a size above
// 32767 is refused because capacities are 16-bit.
u16 edgrowtable(void **p, s16 *cap, s16 need, s16 step, u32 entry) {
    if (need <= *cap) return 1;
    s32 nc = *cap;
    while (nc < need) nc += step;
    if (nc > 32767) {
        no_more_memory();
        return 0;
    }
    if (!vx_lbrealloc(p, u32(*cap) * entry, u32(nc) * entry)) return 0;
    *cap = s16(nc);
    return 1;
}

// An index out of range falls back to font 0. That includes the closing run's 0xFFFF, which
// arrives as -1.
void edsetfontof(ctrl *c, s16 index) {
    edrec *e = &c->k.field;
    if (index < 0 || index >= e->nfonts) index = 0;
    SSetFont(&e->fonts[index]);
}

u16 edtransparent(const ctrl *c) { return drpattern(c->frame.fill) == 0; }
u16 edwinactive() { return curwin && (curwin->wflags & WFLAG_ACTIVE); }

s16 edlineof(ctrl *c, s32 offset) {
    edrec *e = &c->k.field;
    if (!e->lines || e->nlines <= 0) return 0;
    s16 lo = 0, hi = s16(e->nlines - 1);
    while (lo < hi) {
        s16 mid = s16((lo + hi + 1) / 2);
        if (e->lines[mid].start <= offset) lo = mid;
        else hi = s16(mid - 1);
    }
    return lo;
}

// Lays out one line again if it is on screen. The visible table is indexed from topline, so other
// lines have no entry there and are skipped.
void edrelayline(ctrl *c, s16 line) {
    edrec *e = &c->k.field;
    if (!e->visible || !e->lines || line < e->topline || line >= e->topline + e->nvisible || line >= e->nlines) return;
    edcalcline(c, &e->lines[line], &e->visible[line - e->topline], 1);
}

// ---- Creation and disposal --------------------------------------------------------

u16 ednew(ctrl *c) {
    ederaserect = 0;
    edpaintselectonly = 0;
    edfindflags &= 0xF000;
    edrec *e = &c->k.field;
    e->view = rctg{-32001, -32001, -32000, -32000};
    e->wrapwidth = 32767;
    // Each allocation runs only if the one before succeeded, and a failure ends in eddispose. The
    // record must therefore arrive with its pointers null, or disposal would free stray addresses.
    u16 ok = (e->text = static_cast<u8 *>(erralloc(256 + 1))) != nullptr;
    e->bufsize = 256;
    if (ok) ok = (e->runs = static_cast<run *>(erralloc(2 * sizeof(run)))) != nullptr;
    e->nfonts = e->nparas = e->nruns = 1;
    e->nvisible = e->nlines = 1;
    if (ok) {
        // The closing run: its start equals the text length, here 0, and its font index names no
        // font.
        e->runs[1].start = 0;
        e->runs[1].font = 0xFFFF;
    }
    if (ok) ok = (e->lines = static_cast<edline *>(erralloc(6 * sizeof(edline)))) != nullptr;
    if (ok) ok = (e->fonts = static_cast<fontrec *>(erralloc(sizeof(fontrec)))) != nullptr;
    if (ok) {
        ok = edcopyfont(&e->fonts[0], &c->font);
        e->fonts[0].color = drsetpattern(e->fonts[0].color, drpattern(selfg));
    }
    if (ok) ok = (e->paras = static_cast<ruler *>(erralloc(sizeof(ruler)))) != nullptr;
    if (ok) {
        ruler &r = e->paras[0];
        r.indent1 = 40;
        r.indent2 = 40;
        r.indent3 = 0;
        r.spacingmode = 1;
        r.just = 1;
    }
    if (ok) ok = (e->visible = static_cast<edscrline *>(erralloc(4 * sizeof(edscrline)))) != nullptr;
    // The capacities are set before the failure check because eddispose walks viscap entries of
    // the visible table.
    e->viscap = 4;
    e->linecap = 6;
    e->runcap = 2;
    if (!ok) {
        eddispose(c);
        return 0;
    }
    // The metrics read below belong to the font that is set, so this has to come first.
    SSetFont(&e->fonts[0]);
    s16 asc = DQryAscent(), h = s16(asc + DQryDescent() + DQryLeading());
    e->lines[0].height = h;
    e->lines[1].para = 0;
    e->visible[0].baseline = asc;
    // The same 40 as the paragraph indents above, turned into pixels. Change them together.
    e->visible[0].x = t2d(edhres(), 40);
    // Copies the whole entry, including the segs pointer. That is right only while segs owns
    // nothing, since eddispose frees it for each entry.
    e->visible[1] = e->visible[0];
    e->visible[1].depth = h;
    e->topmargin = e->bottommargin = 20;
    e->leftmargin = e->rightmargin = 0;
    e->tabwidth = d2t(edhres(), s16(5 * DQryCharWidth(' ')));
    return 1;
}

ctrl *ctaddfield(ctrl *rec, fontrec *font) {
    ctrl *c = rec;
    if (!c && !(c = static_cast<ctrl *>(erralloc(sizeof(ctrl))))) return nullptr;
    c->ctkind = CT_FIELD;
    u16 ok = 1;
    if (font) {
        c->font = *font;
        // The struct copy still holds the caller's name pointer. It is cleared before the string
        // is duplicated, so a failure does not free the caller's string.
        c->font.name = nullptr;
        if (font->name) ok = (c->font.name = stralloc(font->name)) != nullptr;
    }
    if (ok) ok = CTAddControl(c, nullptr);
    if (ok) ok = ednew(c);
    if (!ok) {
        if (rec) {  // the caller's record: free what it holds, not the record
            eddispose(c);
            if_free(&c->name);
            if_free(&c->labelfont.name);
            if_free(&c->font.name);
        } else {
            CTRemove(nullptr, c);
        }
        return nullptr;
    }
    return c;
}

// Also accepts a half-built record, since each table is tested before its entries are visited.
// Strings, segments and tabs hang off the entries and must go before the tables. The counts must
// cover just entries whose pointers belong to this record.
void eddispose(ctrl *c) {
    edrec *e = &c->k.field;
    if (e->visible)
        for (s16 i = 0; i < e->viscap; i++) if_free(&e->visible[i].segs);
    if (e->fonts)
        for (s16 i = 0; i < e->nfonts; i++) if_free(&e->fonts[i].name);
    if (e->paras)
        for (s16 i = 0; i < e->nparas; i++) if_free(&e->paras[i].tabs);
    if (e->formulas) {
        for (s16 i = 0; i < e->nformulas; i++) {
            // Formulas live in the sheet, so each is given back there and taken off the sheet's
            // count of field formulas.
            if (www) {
                ssformfree(www, e->formulas[i].formula);
                if (www->nfldforms) www->nfldforms--;
            }
        }
    }
    e->nformulas = 0;
    if_free(&e->visible);
    if_free(&e->lines);
    if_free(&e->fonts);
    if_free(&e->paras);
    if_free(&e->runs);
    if_free(&e->formulas);
    if_free(&e->text);
    if_free(&e->realtext);
    if (e->scrollbar) CTRemove(nullptr, e->scrollbar);
    e->scrollbar = nullptr;
    edfindflags &= u16(~0xF);
}

ctrl *edduplicate_fail(ctrl *d) {
    CTRemove(nullptr, d);
    return nullptr;
}

// Makes the copy's edit record its own; 1 when every step succeeded.
static u16 dupfield(ctrl *c, ctrl *d) {
    const edrec *s = &c->k.field;
    edrec *e = &d->k.field;
    // After the struct copy the new record points at the source's blocks. They must be forgotten
    // before anything can fail, or disposing of the copy would free the source's memory.
    edforgetblocks(e);
    e->flags |= EDF_RELAYOUT;
    s16 nfonts = e->nfonts, nparas = e->nparas;
    // The counts restart at zero and rise as entries become the copy's own, so a failure halfway
    // disposes of just the finished ones.
    e->nfonts = e->nparas = 0;
    e->nformulas = 0;
    // A field that holds formulas is not duplicated; the copy fails with an error.
    if (s->nformulas) {
        error(524);
        return 0;
    }
    if (!alloccpy(s->text, &e->text, u32(s->bufsize) + 1)) return 0;
    if (s->realtext && !alloccpy(s->realtext, &e->realtext, u32(s->bufsize) + 1)) return 0;
    if (!alloccpy(s->runs, &e->runs, u32(s->runcap) * sizeof(run))) return 0;
    if (!alloccpy(s->lines, &e->lines, u32(s->linecap) * sizeof(edline))) return 0;
    if (!(e->fonts = static_cast<fontrec *>(erralloc(u32(nfonts) * sizeof(fontrec))))) return 0;
    for (s16 i = 0; i < nfonts; i++) {
        if (!edcopyfont(&e->fonts[i], &s->fonts[i])) return 0;
        e->nfonts = s16(i + 1);
    }
    if (!(e->paras = static_cast<ruler *>(erralloc(u32(nparas) * sizeof(ruler))))) return 0;
    for (s16 i = 0; i < nparas; i++) {
        e->paras[i] = s->paras[i];
        // The struct copy brought the source's tab pointer. It is cleared before the count rises,
        // so disposal cannot reach it.
        e->paras[i].tabs = nullptr;
        e->nparas = s16(i + 1);
        if (s->paras[i].ntabs && !alloccpy(s->paras[i].tabs, &e->paras[i].tabs, u32(s->paras[i].ntabs) * sizeof(tabstop)))
            return 0;
    }
    // The visible table starts empty instead of being copied, because its entries own segment
    // lists. EDF_RELAYOUT, set above, has it filled later.
    if (!(e->visible = static_cast<edscrline *>(erralloc(u32(s->viscap) * sizeof(edscrline))))) return 0;
    e->nvisible = 0;
    if (s->scrollbar && !edaddscrollbar(d)) return 0;
    return 1;
}

ctrl *edduplicate(ctrl *c) {
    if (!c || c->ctkind != CT_FIELD) return nullptr;
    ctrl *d = static_cast<ctrl *>(erralloc(sizeof(ctrl)));
    if (!d) return nullptr;
    *d = *c;
    // These still point at the source's strings and script. The names and the title are duplicated
    // below; the script is not carried over.
    d->name = d->title = nullptr;
    d->script = nullptr;
    d->labelfont.name = d->font.name = nullptr;
    u16 ok = dupfield(c, d);
    if (ok && c->name) ok = (d->name = stralloc(c->name)) != nullptr;
    if (ok && c->title) ok = (d->title = stralloc(c->title)) != nullptr;
    if (ok && c->labelfont.name) ok = (d->labelfont.name = stralloc(c->labelfont.name)) != nullptr;
    if (ok && c->font.name) ok = (d->font.name = stralloc(c->font.name)) != nullptr;
    if (!ok) return edduplicate_fail(d);
    return d;
}

// ---- Stored fields ----------------------------------------------------------------

u16 edfixread(ctrl *c) {
    edrec *e = &c->k.field;
    u16 ok = e->text && e->fonts && e->paras && e->runs;
    // The buffer must be a multiple of 256 and larger than the text, which leaves room for the
    // closing zero written below.
    ok = ok && e->length >= 0 && e->bufsize > e->length && e->bufsize % 256 == 0;
    ok = ok && e->nfonts >= 1 && e->nparas >= 1 && e->nruns >= 1 && e->nformulas >= 0;
    ok = ok && (e->nformulas == 0 || e->formulas);
    ok = ok && e->maxlength >= 0 && e->maxlength <= 32766;
    ok = ok && e->selstart >= 0 && e->selstart <= e->selend && e->selend <= e->length;
    // Runs must begin at 0, stay in order and name existing fonts. The closing run is not checked
    // because it is rewritten below, which needs room for one entry past nruns.
    if (ok && e->runs[0].start != 0) ok = 0;
    for (s16 i = 0; ok && i < e->nruns; i++) {
        const run &r = e->runs[i];
        if (r.start > u32(e->length) || r.font >= u16(e->nfonts)) ok = 0;
        if (i && r.start < e->runs[i - 1].start) ok = 0;
    }
    for (s16 i = 0; ok && i < e->nparas; i++)
        if (e->paras[i].start > u32(e->length)) ok = 0;
    for (s16 i = 0; ok && i < e->nformulas; i++) {
        const edexp &x = e->formulas[i];
        if (x.start > x.end || x.end > u32(e->length)) ok = 0;
        // Formula ranges must be in order without overlap. Touching is allowed: 3..5 followed by
        // 5..8 passes.
        if (i && x.start < e->formulas[i - 1].end) ok = 0;
        if (!www || x.formula >= www->nforms || !www->forms[x.formula]) ok = 0;
    }
    if (ok && (e->flags & EDF_MASKED) && !e->mask) ok = 0;
    if (ok) {
        e->text[e->length] = 0;
        // Run-time tables: lines, visible list, closing entries.
        e->linecap = 6;
        e->viscap = 4;
        e->nlines = e->nvisible = 1;
        e->topline = 0;
        e->curline = e->curpara = e->currun = 0;
        // A stored pointer means nothing in this run of the program, so it is cleared and the bar
        // is made again below if the flags ask for one.
        e->scrollbar = nullptr;
        e->sbwidth = 0;
        e->goalx = -1;
        e->wrapwidth = 32767;
        e->view = rctg{-32001, -32001, -32000, -32000};
        e->caretv = e->careth = ED_NONE;
        ok = (e->lines = static_cast<edline *>(erralloc(6 * sizeof(edline)))) != nullptr;
        if (ok) ok = (e->visible = static_cast<edscrline *>(erralloc(4 * sizeof(edscrline)))) != nullptr;
        if (ok) {
            e->lines[1].start = e->length;
            e->lines[1].para = s16(e->nparas - 1);
            e->visible[1].start = e->length;
            e->runs[e->nruns].start = u32(e->length);
            e->runs[e->nruns].font = 0xFFFF;
        }
        if (ok && (e->flags & EDF_MASKED)) {
            // The stored bytes are mask characters: the typed text is gone.
            ok = (e->realtext = static_cast<u8 *>(erralloc(u32(e->bufsize) + 1))) != nullptr;
            if (ok) memcpy(e->realtext, e->text, size_t(e->length) + 1);
        }
        // The scroll bar flags are remembered and then cleared, so that edaddscrollbar starts from
        // a field without a bar. A loaded field also starts inactive and is due for layout.
        u16 keep = e->flags & (EDF_SBSHOWN | EDF_HASSCROLL);
        e->flags = u16((e->flags & ~(EDF_SBSHOWN | EDF_HASSCROLL | EDF_ACTIVE | EDF_SCROLLPRESS)) | EDF_RELAYOUT);
        if (ok && keep) ok = edaddscrollbar(c);
    }
    if (!ok) {
        // The formulas were not counted as the field's: keep the sheet's.
        e->nformulas = 0;
        eddispose(c);
    }
    return ok;
}

// ---- Activation ---------------------------------------------------------------------

s16 edwrapfor(ctrl *c) {
    // Must agree with the width edpaint computes, or the next paint would wrap the text again.
    // Edges are inclusive: 100..299 with no margins is 200 pixels, and a 16-pixel scroll bar
    // leaves 184.
    edrec *e = &c->k.field;
    s16 w = (e->flags & EDF_NOWRAP)
                ? s16(32767)
                : s16(c->inner.right - c->inner.left + 1 - t2d(edhres(), s16(e->leftmargin + e->rightmargin)));
    if ((e->flags & EDF_SBSHOWN) && e->scrollbar) {
        edfixscroll(c);
        if (!(e->flags & EDF_NOWRAP)) w = s16(w - e->sbwidth);
    }
    return w;
}

void edactivate(ctrl *c, s16 on, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    if ((e->flags & EDF_ACTIVE) && curwin) WNHideCaret(curwin);
    s16 w = edwrapfor(c);
    u16 laid = 0;
    if (w != e->wrapwidth || (e->flags & EDF_RELAYOUT)) {
        e->wrapwidth = w;
        edcalcall(c);
        laid = 1;
    }
    // Taken before edselect can change the selection, as the painting choice below depends on what
    // was on screen.
    u16 wascaret = e->selstart == e->selend;
    if (on) {
        e->flags |= EDF_ACTIVE;
        edcalccurrents(c);
        edcalcselect(c);
    } else {
        e->flags &= u16(~EDF_ACTIVE);
        // Without EDF_KEEP a field that is left has its whole text selected. The null painter
        // keeps edselect from drawing, since the painting is done below.
        if (!(e->flags & EDF_KEEP)) edselect(c, 0, e->length, nullptr);
    }
    if (painter) {
        if (laid || !paintselecton || (!on && edtransparent(c))) {
            edrects[2] = rctg{ED_NONE, ED_NONE, ED_NONE, ED_NONE};
            painter(edinvalwin, c);
        } else if (!on && wascaret) {
            // Just a caret was showing and it is already hidden, so the empty area leaves the text
            // untouched.
            edrects[2] = rctg{ED_NONE, ED_NONE, ED_NONE, ED_NONE};
            painter(edpaintline, c);
        } else {
            // The layout is unchanged, so repainting the selected range is enough to show or
            // remove the highlight.
            edpaintselectonly = 1;
            edupdate(c, e->selstart, e->selend, painter);
        }
    }
    ederaserect = edpaintselectonly = 0;
    edfindflags &= u16(~0xF);
}

// A caret alone needs no repaint here. With a range selected the highlight depends on the window
// being active, so the view is drawn again.
void edwinactivate(ctrl *c, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    if (!paintselecton || e->selstart == e->selend) return;
    edcalccurrents(c);
    edcalcselect(c);
    eddopaint(c, painter);
}

// ---- Masks ----------------------------------------------------------------------------

u16 edpasschar(ctrl *c, u8 ch) {
    edrec *e = &c->k.field;
    // A zero character removes the mask: the mask bytes are freed and the typed text becomes the
    // shown text again.
    if (!ch) {
        if (e->flags & EDF_MASKED) {
            if (e->realtext) {
                vxfree(e->text);
                e->text = e->realtext;
                e->realtext = nullptr;
            }
            e->flags &= u16(~EDF_MASKED);
        }
        e->mask = 0;
        e->flags |= EDF_RELAYOUT;
        return 1;
    }
    // The first mask moves the typed text to realtext and shows a second block of the same size. A
    // later change of mask character just refills that block. If the allocation fails, the field
    // stays as it was.
    if (!(e->flags & EDF_MASKED)) {
        u8 *shown = static_cast<u8 *>(erralloc(u32(e->bufsize) + 1));
        if (!shown) return 0;
        e->realtext = e->text;
        e->text = shown;
        e->flags |= EDF_MASKED;
    }
    memset(e->text, ch, size_t(e->length));
    e->text[e->length] = 0;
    e->mask = ch;
    e->flags |= EDF_RELAYOUT;
    return 1;
}

// ---- Whole-text load ------------------------------------------------------------------

u16 edloadtext(ctrl *c, const u8 *chars, s32 n, ctpainter painter) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    if (n < 0 || !chars) n = 0;
    if (e->maxlength > 0 && n > e->maxlength) n = e->maxlength;
    // Rounds up to a multiple of 256 with room for a closing zero: 254 characters give 256, while
    // 255 give 512.
    s32 size = ((n + 1) / 256 + 1) * 256;
    // Drop the formula table.
    if (e->formulas) {
        for (s16 i = 0; i < e->nformulas; i++)
            if (www) {
                ssformfree(www, e->formulas[i].formula);
                if (www->nfldforms) www->nfldforms--;
            }
        if_free(&e->formulas);
    }
    e->nformulas = 0;
    // The mask is lifted before loading so that e->text is the real text block, and put back once
    // the new text and length are in place.
    u8 mask = e->mask;
    edpasschar(c, 0);
    if (size == e->bufsize && e->text) {
        memset(e->text + e->length, 0, size_t(e->bufsize - e->length) + 1);
    } else {
        if_free(&e->text);
        e->text = static_cast<u8 *>(erralloc(u32(size) + 1));
        if (!e->text) {
            // Out of memory: the field falls back to an empty text in a small buffer, and the
            // closing entries drop to 0 to match it.
            e->length = e->selstart = e->selend = 0;
            e->text = static_cast<u8 *>(alloc(256 + 1));
            e->bufsize = e->text ? 256 : 0;
            if (e->runs) e->runs[e->nruns].start = 0;
            if (e->lines) e->lines[e->nlines].start = 0;
            e->flags |= EDF_RELAYOUT;
            return 0;
        }
        e->bufsize = size;
    }
    e->selstart = 0;
    // One run and its closing entry are all that is needed now, so a larger table is cut to two
    // entries.
    if (e->nruns > 1 && e->runcap > 2) {
        lbrealloc(&e->runs, u32(e->runcap) * sizeof(run), 2 * sizeof(run));
        e->runcap = 2;
    }
    e->nruns = 1;
    memset(e->runs, 0, 2 * sizeof(run));
    // Fonts: one, the contents font.
    if (e->nfonts == 1) {
        if (c->font.name && !edsimilarfont(&c->font, &e->fonts[0])) {
            fontrec f;
            // Copied into a temporary first, so if this fails the old font and its name stay in
            // use.
            if (edcopyfont(&f, &c->font)) {
                if_free(&e->fonts[0].name);
                e->fonts[0] = f;
            }
        }
    } else {
        // The names of the surplus fonts must be freed before the table shrinks, as their pointers
        // are lost with it.
        for (s16 i = 1; i < e->nfonts; i++) if_free(&e->fonts[i].name);
        if (e->nfonts > 1) lbrealloc(&e->fonts, u32(e->nfonts) * sizeof(fontrec), sizeof(fontrec));
        e->nfonts = 1;
        fontrec f;
        if (edcopyfont(&f, c->font.name ? &c->font : &defappfont)) {
            if_free(&e->fonts[0].name);
            e->fonts[0] = f;
        }
    }
    e->fonts[0].color = drsetpattern(e->fonts[0].color, drpattern(selfg));
    for (s16 i = 1; i < e->nparas; i++) if_free(&e->paras[i].tabs);
    if (e->nparas > 1) lbrealloc(&e->paras, u32(e->nparas) * sizeof(ruler), sizeof(ruler));
    e->nparas = 1;
    if (n) memcpy(e->text, chars, size_t(n));
    s32 m = strfixeol(e->text, u32(n));
    if (m < 0) {
        // A NUL inside: keep the bytes before it.
        m = s32(strlen(reinterpret_cast<char *>(e->text)));
        memset(e->text + m, 0, size_t(e->bufsize - m));
        m = strfixeol(e->text, u32(m));
    }
    // With selstart already 0, the whole loaded text ends up selected.
    e->length = e->selend = m;
    e->runs[1].start = u32(m);
    e->runs[1].font = 0xFFFF;
    e->curline = e->curpara = e->currun = 0;
    e->topline = 0;
    if (e->lines) {
        e->lines[0].start = 0;
        // The old line entries, closing one included, are pulled to the new text end, so that none
        // points past the text before the next layout.
        for (s16 i = 1; i <= e->nlines && i < e->linecap; i++) e->lines[i].start = m;
    }
    // A reused buffer can still hold old characters after m, so this zero ends the new text.
    e->text[m] = 0;
    if (mask) edpasschar(c, mask);
    if (!painter) {
        e->flags |= EDF_RELAYOUT;
    } else {
        if (e->visible) e->visible[0].start = 0;
        edcalcall(c);
        edcalcselect(c);
        eddopaint(c, painter);
    }
    e->flags &= u16(~EDF_CHANGED);
    return 1;
}

// ---- Selection ---------------------------------------------------------------------------

void edselect(ctrl *c, s32 a, s32 b, ctpainter painter) {
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    // The ends may come in either order and out of range. For a text of 10 characters, 12..15
    // becomes a caret at 10 and -3..4 becomes 0..4.
    if (a > b) std::swap(a, b);
    if (a > e->length) a = b = e->length;
    else if (b < 0) a = b = 0;
    else {
        if (a < 0) a = 0;
        if (b > e->length) b = e->length;
    }
    if (a == e->selstart && b == e->selend && !edpaintselectonly) return;
    s32 s0 = e->selstart, e0 = e->selend;
    s16 oldline = e->curline;
    e->selstart = a;
    e->selend = b;
    edfixfonts(c);
    // With a valid layout, just the lines that held or now hold a moved end are laid out again.
    // Otherwise the current line is looked up and the rest waits for the pending layout.
    if (!(e->flags & EDF_RELAYOUT) && e->lines && e->visible && e->nlines > 0) {
        if (a != s0) {
            edrelayline(c, oldline);
            s16 nl = edlineof(c, a);
            e->curline = nl;
            if (nl != oldline) edrelayline(c, nl);
        }
        if (b != e0) {
            s16 l1 = edlineof(c, e0), l2 = edlineof(c, b);
            edrelayline(c, l1);
            if (l2 != l1) edrelayline(c, l2);
        }
    } else {
        e->curline = edlineof(c, a);
    }
    edcalcselect(c);
    if (painter && (e->flags & EDF_ACTIVE) && paintselecton) {
        edpaintselectonly = 1;
        // Overlapping selections repaint just what differs: from 5..10 to 7..12 that is 5..7 and
        // 10..12. Touching ones are painted as one range, so going from 5..10 to 2..5 repaints
        // 2..10. Separate ones are painted one after the other.
        if (s0 < b && a < e0) {
            if (s0 != a) edupdate(c, std::min(s0, a), std::max(s0, a), painter);
            if (e0 != b) edupdate(c, std::min(e0, b), std::max(e0, b), painter);
        } else if (s0 == b) {
            edupdate(c, a, e0, painter);
        } else if (e0 == a) {
            edupdate(c, s0, b, painter);
        } else {
            edupdate(c, s0, e0, painter);
            edupdate(c, a, b, painter);
        }
        edpaintselectonly = 0;
    }
}

// ---- Queries -----------------------------------------------------------------------------

void edgetvartext(ctrl *c, u8 *result, s16 which) {
    // The result is a string with its length in byte 0, so the caller's buffer needs up to 256
    // bytes. Setting it first gives an empty string on every early return.
    result[0] = 0;
    if (!edok(c)) return;
    edrec *e = &c->k.field;
    result[0] = 0;
    const u8 *src = (e->flags & EDF_MASKED) && e->realtext ? e->realtext : e->text;
    if (!src) return;
    s32 from = 0, n = 0;
    // -1 asks for the selection, 0 for the whole text, and a positive number for that character
    // counted from 1: 3 reads offset 2. Other values leave the result empty.
    if (which == -1) {
        from = e->selstart;
        n = e->selend - e->selstart;
    } else if (which == 0) {
        n = e->length;
    } else if (which >= 1) {
        if (which > e->length) return;
        from = which - 1;
        n = 1;
    } else {
        return;
    }
    // The length has to fit in one byte, so longer text is cut at 255 characters.
    if (n > 255) n = 255;
    s32 k = 0;
    while (k < n && src[from + k]) {
        result[k + 1] = src[from + k];
        k++;
    }
    result[0] = u8(k);
}

// Does not test the control as edgetvartext does, so the caller must pass a valid field. Unknown
// selectors give 0.
s32 edgetvarnumber(ctrl *c, u16 which) {
    edrec *e = &c->k.field;
    switch (which) {
    case 0: return e->length;
    case 1: return e->selstart;
    case 2: return e->selend;
    default: return 0;
    }
}
