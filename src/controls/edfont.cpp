// Text fields: style runs and the font table.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "lib/ustr.h"
#include "shell/resources.h"

#include <cstring>

// Applies font changes to a field's text, which is stored as runs: each run holds a start offset
// and an index into a table of shared fonts. edsetfont cuts the runs at the edges of the
// selection, gives the runs between them a font built from c->font, and leaves edfixfonts to merge
// runs and drop fonts no run uses. The entry after the last run is a closing one with the text
// length and font 0xFFFF, so a run ends where the next entry starts. Fonts match only when color,
// size, style and name all agree.
u16 edsimilarfont(const fontrec *a, const fontrec *b) {
    if (a->color != b->color || a->size != b->size || a->style != b->style) return 0;
    if (!a->name || !b->name) return a->name == b->name;
    return ustrcmp(a->name, b->name) == 0;
}

// Where two runs share a start, the first of them is empty and holds a style set at the caret, so
// it is preferred. With starts 0, 5, 5 and s = 5 the loop stops at run 2 and the step back gives
// run 1.
static s16 lastrunat(edrec *e, s32 s) {
    s16 r = 0;
    while (r + 1 < e->nruns && s32(e->runs[r + 1].start) <= s) r++;
    if (r > 0 && e->runs[r - 1].start == e->runs[r].start) r--;
    return r;
}

void edfixfonts(ctrl *c) {
    edrec *e = &c->k.field;
    if (!e->runs || !e->fonts) return;
    if (e->nruns > 1) {
        s16 i = 0;
        while (i < e->nruns) {
            bool empty = e->runs[i + 1].start <= e->runs[i].start;
            bool same = i > 0 && e->runs[i].font == e->runs[i - 1].font;
            if ((empty || same) && e->nruns > 1) {
                // Moves the closing entry down with the runs. The run before then reaches to the
                // next start, and start 0 is restored in case the first run was the one removed.
                memmove(&e->runs[i], &e->runs[i + 1], size_t(e->nruns - i) * sizeof(run));
                e->runs[0].start = 0;
                e->nruns--;
                continue;
            }
            i++;
        }
    }
    e->runs[e->nruns].start = u32(e->length);
    e->runs[e->nruns].font = 0xFFFF;
    e->currun = lastrunat(e, e->selstart);
    if (e->nfonts > 1) {
        s16 before = e->nfonts;
        // Goes from the top down, so removing font f shifts only indexes already checked.
        for (s16 f = s16(e->nfonts - 1); f >= 0; f--) {
            e->fonts[f].color = drsetpattern(e->fonts[f].color, drpattern(selfg));
            bool used = false;
            for (s16 r = 0; r < e->nruns && !used; r++) used = e->runs[r].font == u16(f);
            if (used || e->nfonts == 1) continue;
            if_free(&e->fonts[f].name);
            memmove(&e->fonts[f], &e->fonts[f + 1], size_t(e->nfonts - f - 1) * sizeof(fontrec));
            e->nfonts--;
            for (s16 r = 0; r < e->nruns; r++)
                if (e->runs[r].font > u16(f) && e->runs[r].font != 0xFFFF) e->runs[r].font--;
            // Measured segments hold font indexes as well and have to follow the renumbering, up
            // to and including the closing visible entry.
            if (e->visible)
                for (s16 k = 0; k <= e->nvisible && k < e->viscap; k++)
                    for (s16 j = 0; e->visible[k].segs && j < e->visible[k].nsegs; j++)
                        if (e->visible[k].segs[j].font > f) e->visible[k].segs[j].font--;
        }
        if (e->nfonts < before) lbrealloc(&e->fonts, u32(before) * sizeof(fontrec), u32(e->nfonts) * sizeof(fontrec));
    } else {
        e->fonts[0].color = drsetpattern(e->fonts[0].color, drpattern(selfg));
    }
}

// The new font of a run: the run's font changed by the mask.
static u16 newfont(ctrl *c, const fontrec *old, u16 mask, fontrec *out) {
    *out = *old;
    // The struct copy shares old's name pointer; it is cleared so that out does not end up owning
    // a string of the font table.
    out->name = nullptr;
    const fontrec &cf = c->font;
    clstr name = (mask & 0x01) && cf.name ? cf.name : old->name;
    // The high byte of the mask selects the old style bits to keep: mask 0x0402 gives cf.style
    // plus the old style's bit of value 4.
    if (mask & 0x02) out->style = u8(cf.style | (old->style & (mask >> 8)));
    if (mask & 0x04) out->size = cf.size;
    if (mask & 0x08) out->color = drsetpattern(cf.color, drpattern(selfg));
    if (name && !(out->name = stralloc(name))) return 0;
    return 1;
}

u16 edsetfont(ctrl *c, u16 mask, ctpainter painter) {
    if (!edok(c)) return 0;
    edrec *e = &c->k.field;
    s32 s = e->selstart, en = e->selend;
    enum { RANGE, CARET, CARETEND, WHOLE } mode;
    s16 first = 0, last = 0;
    s16 oldline = e->curline;
    if ((e->flags & EDF_SINGLEFONT) || e->length == 0) {
        mode = WHOLE;
        e->nruns = 1;
        memset(e->runs, 0, u32(e->runcap) * sizeof(run));
        e->runs[1].start = u32(e->length);
        e->runs[1].font = 0xFFFF;
        e->fonts[0].color = drsetpattern(e->fonts[0].color, drpattern(selfg));
        first = 0;
        last = 1;
    } else {
        if (s == en && s == e->length) {
            mode = CARETEND;
            last = s16(e->nruns - 1);
            first = last;
        } else if (s == en) {
            mode = CARET;
            // Relies on currun matching selstart, as edcalccurrents and edfixfonts leave it.
            first = e->currun;
            last = 0;
            while (last + 1 < e->nruns && s32(e->runs[last + 1].start) <= en) last++;
        } else {
            mode = RANGE;
            first = e->currun;
            if (en == e->length) {
                last = e->nruns;
            } else {
                last = 0;
                while (last + 1 < e->nruns && s32(e->runs[last + 1].start) <= en) last++;
            }
        }
        // Counts the entries the splits below will add, so the table grows once, before a run is
        // moved. One run over 10 bytes with 3 to 6 selected needs two more, giving starts 0, 3, 6
        // and the closing 10.
        s16 ins = 0;
        if (mode == CARETEND) {
            ins = 1;
        } else {
            // A caret at offset 0 cannot pass the first test, so a start of 0 also asks for a
            // split. This condition has to stay the same as the one that does the split.
            if (s32(e->runs[last].start) < en || (mode == CARET && e->runs[last].start == 0)) ins++;
            if (s32(e->runs[first].start) < s) ins++;
        }
        if (ins && !edgrow(&e->runs, &e->runcap, s16(e->nruns + ins + 1), 2)) return 0;
        if (mode == CARETEND) {
            // An empty run before the closing entry, in the last run's font.
            e->runs[e->nruns + 1] = run{u32(e->length), 0xFFFF};
            e->runs[e->nruns] = run{u32(e->length), e->runs[e->nruns - 1].font};
            e->nruns++;
            first = s16(e->nruns - 1);
            last = e->nruns;
        } else {
            if (s32(e->runs[first].start) < s) {
                memmove(&e->runs[first + 1], &e->runs[first], size_t(e->nruns + 1 - first) * sizeof(run));
                e->nruns++;
                first++;
                last++;
            }
            if (s32(e->runs[last].start) < en || (mode == CARET && e->runs[last].start == 0)) {
                memmove(&e->runs[last + 1], &e->runs[last], size_t(e->nruns + 1 - last) * sizeof(run));
                e->nruns++;
                last++;
            }
            e->runs[first].start = u32(s);
            e->runs[last].start = u32(en);
        }
    }
    // New fonts for the runs from first up to the run starting at or after the end.
    u16 caret = mode == CARET || mode == CARETEND;
    s16 rend = s16(first + 1);
    if (mode == RANGE)
        while (rend < e->nruns && s32(e->runs[rend].start) < en) rend++;
    for (s16 r = first; r < rend; r++) {
        s16 fi = s16(e->runs[r].font);
        if (fi < 0 || fi >= e->nfonts) fi = 0;
        fontrec f;
        if (!newfont(c, &e->fonts[fi], mask, &f)) return 0;
        if (mode == WHOLE) {
            // newfont has made its own copy of the name by now, so the old string can go.
            if_free(&e->fonts[0].name);
            e->fonts[0] = f;
            e->runs[0].font = 0;
            continue;
        }
        s16 found = -1;
        for (s16 k = 0; k < e->nfonts && found < 0; k++)
            if (edsimilarfont(&e->fonts[k], &f)) found = k;
        if (found >= 0) {
            if_free(&f.name);
        } else {
            if (!lbrealloc(&e->fonts, u32(e->nfonts) * sizeof(fontrec), u32(e->nfonts + 1) * sizeof(fontrec))) {
                if_free(&f.name);
                return 0;
            }
            e->fonts[e->nfonts] = f;
            found = e->nfonts++;
        }
        e->runs[r].font = u16(found);
    }
    e->runs[e->nruns] = run{u32(e->length), 0xFFFF};
    // edfixfonts would remove the empty run that carries the caret's new style, so a caret skips
    // it.
    if (!caret) {
        edfixfonts(c);
        if (e->runcap > e->nruns + 3) {
            s16 nc = s16((e->nruns + 2) / 2 * 2);
            if (nc < e->nruns + 1) nc = s16(nc + 2);
            if (lbrealloc(&e->runs, u32(e->runcap) * sizeof(run), u32(nc) * sizeof(run))) e->runcap = nc;
        }
    }
    e->flags |= EDF_CHANGED;
    if (!caret && painter) {
        // The depth of the closing entry is the height of the lines shown. Taken before the new
        // layout, it tells afterwards how much to erase below shorter text.
        s32 bottom = e->visible ? e->visible[e->nvisible].depth : 0;
        // The line table must be rebuilt before edcalccurrents looks up the caret's line in it.
        edcalcall(c);
        edcalccurrents(c);
        edcalcselect(c);
        eddoscroll(c, painter);
        if (mode == WHOLE) {
            eddopaint(c, painter);
        } else {
            s16 l = oldline < e->curline ? oldline : e->curline;
            if (l < 0) l = 0;
            edupdate(c, l < e->nlines ? e->lines[l].start : 0, e->length, painter);
            s32 nb = e->visible ? e->visible[e->nvisible].depth : 0;
            if (nb < bottom) {
                edrects[2] = rctg{s16(e->view.top + nb), e->view.left, s16(e->view.top + bottom), e->view.right};
                ederaserect = 1;
                painter(edtransparent(c) ? edinvalwin : edpaintline, c);
                ederaserect = 0;
            }
        }
    } else {
        edcalccurrents(c);
        if (!caret) e->flags |= EDF_RELAYOUT;
        else e->flags |= EDF_PENDINGSTYLE;
    }
    return 1;
}
