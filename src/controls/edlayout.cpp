// Text fields: breaking the text into lines, measuring the visible lines
// into segments and placing them.
#include "controls/edit.h"
#include "controls/edutil.h"
#include "lib/ustr.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Breaks a field's text into lines, measures the lines in view into one-font segments and gives
// each its place. edcalcall walks the whole text, starting each line at the offset edcalcline
// returned for the one before; edcalcscreen refills only the visible table from lines that already
// exist. Both leave a closing entry after the last visible line and then set the depths. Segments
// are built in one shared scratch area and copied out, so only one line can be laid out at a time.
// Fonts count as equal here whatever their color, which does not affect widths.
u16 edequalfont(const fontrec *a, const fontrec *b) {
    if (a == b) return 1;
    if (a->size != b->size || a->style != b->style) return 0;
    if (!a->name || !b->name) return a->name == b->name;
    return ustrcmp(a->name, b->name) == 0;
}

static const ruler &paraof(edrec *e, s16 i) {
    if (i < 0 || i >= e->nparas) i = s16(e->nparas - 1);
    return e->paras[i < 0 ? 0 : i];
}

// Copies bytes above 32 into piece, behind a length byte, and moves *pos past them. It stops early
// at the next run, at either end of the selection and after 255 bytes, so a segment has one font
// and is wholly selected or not. With "abcdef" at 0 and selstart 2, the first call gives "ab" and
// the next begins at 2.
s16 edfillstr(ctrl *c, s32 *pos, s32 end, s32 *nextrun, u8 *piece) {
    edrec *e = &c->k.field;
    s32 p = *pos;
    s32 stop = end;
    if (nextrun && *nextrun > p && *nextrun < stop) stop = *nextrun;
    if (e->selstart > p && e->selstart < stop) stop = e->selstart;
    if (e->selend > p && e->selend < stop) stop = e->selend;
    if (stop > p + 255) stop = p + 255;
    s16 n = 0;
    while (p < stop && e->text[p] > 32) {
        piece[++n] = e->text[p];
        p++;
    }
    piece[0] = u8(n);
    *pos = p;
    return n;
}

// Width of count bytes of the text at from in the current font.
static s16 textwidth(const u8 *text, s32 from, s32 count) {
    uchar b[LSTR_BUF];
    // The count has to fit the length byte. The width is in the font last set, so callers select
    // it first.
    if (count > 255) count = 255;
    b[0] = u8(count);
    memcpy(b + 1, text + from, size_t(count));
    return DQryTextLength(b);
}

namespace {
// Holds one line; edcalcline stops at 256 segments and returns the offset reached, so the rest
// starts the next line.
struct segscratch {
    edseg seg[256];
    s32 at[256];  // start offset of each segment
};
segscratch scratch;
}  // namespace

// Width of the piece n (already holding its count) measured with the
// continuation rule of a word split into pieces.
static s16 piecewidth(ctrl *c, s16 n) {
    edrec *e = &c->k.field;
    edseg *s = scratch.seg;
    s32 *at = scratch.at;
    // Up to two earlier pieces in the same font are measured together with this one and their
    // widths taken off, so the pieces of a split word add up to the width of the joined text. If
    // "ab" is 13 wide and "abc" 19, "c" gets 6 whatever it measures alone.
    if (n > 0 && s[n - 1].kind > 32 && edequalfont(&e->fonts[s[n - 1].font], &e->fonts[s[n].font]) &&
        s[n - 1].count + s[n].count <= 255) {
        s16 first = s16(n - 1);
        s32 total = s[n - 1].count + s[n].count;
        s32 earlier = s[n - 1].width;
        if (n > 1 && s[n - 2].kind > 32 && edequalfont(&e->fonts[s[n - 2].font], &e->fonts[s[n].font]) &&
            total + s[n - 2].count <= 255) {
            first = s16(n - 2);
            total += s[n - 2].count;
            earlier += s[n - 2].width;
        }
        return s16(textwidth(e->text, at[first], total) - earlier);
    }
    return s[n].count ? textwidth(e->text, at[n], s[n].count) : 0;
}

static s16 runindex(edrec *e, s32 p) {
    if (p >= e->length) return s16(e->nruns - 1);
    s16 r = 0;
    while (r + 1 < e->nruns && s32(e->runs[r + 1].start) <= p) r++;
    return r;
}

// Lays out one line from line->start and returns the offset where the next one begins. A wrapped
// line is measured even when measure is 0, since the break depends on widths; without wrapping it
// then only looks for the CR. out->segs must be null or owned on entry, as it is freed first.
s32 edcalcline(ctrl *c, edline *line, edscrline *out, u16 measure) {
    edrec *e = &c->k.field;
    edlinecount++;
    const ruler &F = paraof(e, line->para);
    s16 hr = edhres(), vr = edvres();
    s32 p = line->start;
    if (p > e->length) p = e->length;
    if (p < 0) p = 0;
    s16 r = runindex(e, p);
    s32 x = t2d(hr, s16(F.indent1));
    s32 limit = e->wrapwidth;
    u16 wrap = !(e->flags & EDF_NOWRAP);
    u16 parastart = p == 0 || e->text[p - 1] == 13;
    if (wrap) {
        limit = e->wrapwidth - t2d(hr, s16(F.indent2));
        if (parastart) x += t2d(hr, s16(F.indent3));
    }
    if_free(&out->segs);
    out->nsegs = 0;
    out->start = p;
    s16 n = 0;
    s16 firstspace = -1;
    u16 ended = 0, withcr = 0;
    edseg *seg = scratch.seg;
    s32 *at = scratch.at;
    if (!wrap && !measure) {
        while (p < e->length && e->text[p] != 13) p++;
        if (p < e->length) {
            p++;
            withcr = 1;
        }
    } else {
        s16 infont = -1;
        s16 spacew = 0;
        while (!ended && p < e->length && n < 256) {
            while (r + 1 < e->nruns && s32(e->runs[r + 1].start) <= p) r++;
            s32 nextrun = r + 1 < e->nruns ? s32(e->runs[r + 1].start) : e->length;
            s32 p0 = p;
            u8 k = e->text[p];
            s16 cnt = 1;
            if (k > 32) {
                uchar piece[LSTR_BUF];
                cnt = edfillstr(c, &p, e->length, &nextrun, piece);
            } else {
                p++;
            }
            s16 rf = s16(e->runs[r].font);
            if (rf >= e->nfonts) rf = 0;
            if (rf != infont && s32(e->runs[r].start) < e->length) {
                if (infont < 0 || !edequalfont(&e->fonts[infont], &e->fonts[rf])) {
                    SSetFont(&e->fonts[rf]);
                    spacew = DQryCharWidth(' ');
                }
                infont = rf;
            }
            if (infont < 0) {
                infont = rf;
                SSetFont(&e->fonts[rf]);
                spacew = DQryCharWidth(' ');
            }
            edseg sg{rf, 0, s16(k), cnt};
            if (k == 9 && e->tabwidth == 0) sg.kind = 32;
            if (k == 13) {
                // The CR belongs to the line it ends and takes one pixel; withcr keeps that line
                // from being justified below.
                sg.width = 1;
                seg[n] = sg;
                at[n] = p0;
                n++;
                x += 1;
                ended = 1;
                withcr = 1;
                break;
            }
            if (sg.kind == 9) {
                s32 t = t2d(hr, e->tabwidth);
                if (t <= 0) t = 1;
                // The next tab stop right of x: at x = 50 with t = 40 it is 90 - 10 = 80, and at x
                // = 80 it is 120. A stop at or past the limit is cut to the limit and ends the
                // line.
                s32 nx = (x + t) - ((x + t) % t);
                sg.width = s16(nx - x);
                if (nx >= limit) {
                    ended = 1;
                    sg.width = s16(sg.width - (nx - limit));
                    if (sg.width < 0) sg.width = 0;
                } else {
                    // Only spaces after the last TAB may be widened, or justifying would push text
                    // off its stops.
                    firstspace = -1;
                }
                seg[n] = sg;
                at[n] = p0;
                n++;
                x += sg.width;
                continue;
            }
            if (sg.kind == 32) {
                edseg *into = nullptr;
                if (firstspace < 0) {
                    firstspace = n;
                } else if (n > 0 && seg[n - 1].kind == 32 && seg[n - 1].font == rf && e->selstart != p0 &&
                           e->selend != p0) {
                    into = &seg[n - 1];
                    into->count++;
                }
                if (!into) {
                    seg[n] = sg;
                    at[n] = p0;
                    into = &seg[n];
                    n++;
                }
                into->width = s16(into->width + spacew);
                x += spacew;
                // Spaces past the limit are squeezed so that x stays on it: with limit 100 and x =
                // 98, a space of 5 keeps 2 pixels. The second space in a segment ends the line,
                // unless a CR follows, which must stay here instead of making an empty line.
                if (x > limit) {
                    into->width = s16(into->width - (x - limit));
                    if (into->width < 0) into->width = 0;
                    x = limit;
                    if (into->count >= 2 && !(p < e->length && e->text[p] == 13)) ended = 1;
                }
                continue;
            }
            seg[n] = sg;
            at[n] = p0;
            seg[n].width = piecewidth(c, n);
            x += seg[n].width;
            n++;
            if (x > limit) {
                ended = 1;
                // Goes back over all pieces of the word, which a font change or selection edge may
                // have split. For "the quick" cut at 6 the segments start at 0, 3, 4 and 6, so j
                // ends at 2 and p at 4.
                s16 j = s16(n - 1);
                while (j > 0 && seg[j - 1].kind > 32) j--;
                if (j > 0) {
                    // The word goes to the next line.
                    for (s16 i = j; i < n; i++) x -= seg[i].width;
                    p = at[j];
                    n = j;
                } else {
                    // A word longer than the line: keep what fits, one byte at least.
                    s16 last = s16(n - 1);
                    while (x > limit) {
                        // A one-byte piece can only be dropped whole; the pieces before it fitted
                        // when they were added. The first byte of the line stays even if too wide,
                        // so the layout still moves forward.
                        if (seg[last].count <= 1) {
                            if (last == 0) break;
                            x -= seg[last].width;
                            p = at[last];
                            n = last;
                            break;
                        }
                        x -= seg[last].width;
                        seg[last].count--;
                        p--;
                        SSetFont(&e->fonts[seg[last].font]);
                        seg[last].width = piecewidth(c, last);
                        x += seg[last].width;
                    }
                }
            }
        }
    }
    // Metrics.
    s16 f0 = n ? seg[0].font : s16(e->runs[runindex(e, line->start)].font);
    if (f0 < 0 || f0 >= e->nfonts) f0 = 0;
    SSetFont(&e->fonts[f0]);
    s16 asc = DQryAscent(), desc = DQryDescent(), lead = DQryLeading();
    if (wrap || measure) {
        for (s16 i = 1; i < n; i++) {
            if (seg[i].font == seg[i - 1].font || edequalfont(&e->fonts[seg[i].font], &e->fonts[seg[i - 1].font]))
                continue;
            SSetFont(&e->fonts[seg[i].font]);
            asc = std::max(asc, DQryAscent());
            desc = std::max(desc, DQryDescent());
            lead = std::max(lead, DQryLeading());
        }
    }
    if (firstspace >= n) firstspace = -1;
    s32 total = 0;
    for (s16 i = 0; i < n; i++) total += seg[i].width;
    // Height and baseline.
    maxlead = lead;
    // extra is space put above the text, so it moves the baseline down. With asc 12, lead 2 and
    // desc 4 the height is 18; mode 3 makes it 27 with the baseline at 21, mode 2 makes it 36 with
    // the baseline at 30.
    s16 height = s16(asc + lead + desc), extra = 0;
    switch (F.spacingmode) {
    case 3: extra = s16(height / 2); height = s16(height + extra); break;
    case 2: extra = height; height = s16(height * 2); break;
    case 4: {
        // A fixed height: what asc and desc leave over becomes leading. If the ascent alone fills
        // it, the baseline goes to the bottom of the line.
        s16 h = t2d(vr, s16(F.spacing));
        if (h < 1) h = 1;
        height = h;
        if (asc + desc < h) {
            maxlead = s16(h - asc - desc);
        } else {
            maxlead = 0;
            if (asc >= h) {
                asc = 0;
                extra = h;
            }
        }
        break;
    }
    case 5: extra = t2d(vr, s16(F.spacing)); height = s16(height + extra); break;
    default: break;
    }
    line->height = height;
    out->baseline = s16(asc + extra);
    // Horizontal placement.
    s32 end = p;
    s32 freepx = e->wrapwidth - t2d(hr, s16(s16(F.indent1) + s16(F.indent2))) - total;
    s32 first = parastart && wrap ? t2d(hr, s16(F.indent3)) : 0;
    if (!wrap && parastart) first = 0;
    u8 just = wrap ? F.just : 1;
    s32 offset = first;
    if (just == 0) {
        // The last line of a paragraph or of the text is not stretched.
        if (end < e->length && !withcr) {
            freepx -= first;
            s16 last = s16(n - 1);
            while (last >= 0 && seg[last].kind == 32) {
                freepx += seg[last].width;
                last--;
            }
            s16 nspaces = 0;
            if (firstspace >= 0)
                for (s16 i = firstspace; i < last; i++)
                    if (seg[i].kind == 32) nspaces++;
            if (freepx > 0 && nspaces) {
                // Each pass gives a space segment up to one pixel per byte. Even lines start from
                // the left and odd ones from the right: 5 pixels over two single spaces become 3
                // and 2, or 2 and 3. The loop ends only because nspaces is above 0.
                s32 idx = e->lines && line >= e->lines && line < e->lines + e->linecap ? s32(line - e->lines) : 0;
                bool ltr = idx % 2 == 0;
                while (freepx > 0) {
                    for (s16 k = 0; k < last - firstspace && freepx > 0; k++) {
                        s16 i = ltr ? s16(firstspace + k) : s16(last - 1 - k);
                        if (seg[i].kind != 32) continue;
                        s32 g = std::min<s32>(freepx, seg[i].count);
                        seg[i].width = s16(seg[i].width + g);
                        freepx -= g;
                    }
                }
            }
        }
    } else if (just == 2 || just == 3) {
        freepx -= first;
        // Trailing spaces, TABs and the CR do not count as text here. Right alignment leaves one
        // pixel free at the edge.
        for (s16 i = s16(n - 1); i >= 0 && seg[i].kind <= 32; i--) freepx += seg[i].width;
        offset = just == 2 ? (freepx + first) / 2 : freepx - 1;
    }
    out->x = s16(offset + t2d(hr, s16(F.indent1)));
    if (n) {
        // scratch is reused by the next line, so out gets its own copy. If memory runs out, the
        // line's offset and height still stand.
        out->segs = static_cast<edseg *>(erralloc(u32(n) * sizeof(edseg)));
        if (out->segs) {
            memcpy(out->segs, seg, size_t(n) * sizeof(edseg));
            out->nsegs = n;
        }
    }
    return end;
}

// x of a caret on an empty last line (or the text's end).
static s16 endx(ctrl *c) {
    edrec *e = &c->k.field;
    const ruler &F = e->paras[e->nparas - 1];
    s16 hr = edhres();
    u16 wrap = !(e->flags & EDF_NOWRAP);
    u8 just = wrap ? F.just : 1;
    u16 ps = e->length == 0 || e->text[e->length - 1] == 13;
    // The same place edcalcline gives a centered line of no width, indent1 + (wrapwidth - indent1
    // - indent2) / 2. With 200, 20 and 40 pixels both forms give 90.
    if (just == 2) return s16((e->wrapwidth - t2d(hr, s16(s16(F.indent2) - s16(F.indent1)))) / 2);
    if (just == 3) return s16(e->wrapwidth - t2d(hr, s16(F.indent2)) - 1 - (ps ? t2d(hr, s16(F.indent3)) : 0));
    return s16(t2d(hr, s16(F.indent1)) + (ps && wrap ? t2d(hr, s16(F.indent3)) : 0));
}

static s32 viewheight(edrec *e) { return s32(e->view.bottom) - e->view.top + 1; }

static void shrinktables(edrec *e) {
    if (e->linecap - e->nlines > 9) {
        // Rounds to a multiple of 6 that still has room for the closing entry: 11 lines give 12
        // and 12 lines give 18.
        s16 nc = s16((e->nlines + 6) / 6 * 6);
        if (nc < e->nlines + 1) nc = s16(nc + 6);
        if (lbrealloc(&e->lines, u32(e->linecap) * sizeof(edline), u32(nc) * sizeof(edline))) e->linecap = nc;
    }
    if (e->viscap - e->nvisible > 6) {
        s16 nc = s16((e->nvisible + 4) / 4 * 4);
        if (nc < e->nvisible + 1) nc = s16(nc + 4);
        // Entries about to be cut off own their segments, which must be freed first.
        for (s16 i = nc; i < e->viscap; i++) if_free(&e->visible[i].segs);
        if (lbrealloc(&e->visible, u32(e->viscap) * sizeof(edscrline), u32(nc) * sizeof(edscrline))) e->viscap = nc;
    }
    for (s16 i = s16(e->nvisible + 1); i < e->viscap; i++) if_free(&e->visible[i].segs);
}

void edcalcall(ctrl *c) {
    edrec *e = &c->k.field;
    e->flags &= u16(~EDF_RELAYOUT);
    // The old first visible start keeps the view in place; the first new line starting at or after
    // it becomes the top.
    s32 s0 = e->visible && e->nvisible > 0 ? e->visible[0].start : 0;
    if (s0 > e->length) s0 = std::min(e->selstart, e->length);
    e->topline = -1;
    s16 nvis = 0;
    e->goalx = -1;
    for (s16 i = 0; i < e->viscap; i++) if_free(&e->visible[i].segs);
    s32 H = viewheight(e), sumh = 0;
    u16 closing = 0;
    s32 p = 0;
    s32 nl = 0;
    do {
        if (!edgrow(&e->lines, &e->linecap, s16(std::min<s32>(nl + 2, 32767)), 6) || nl + 1 >= 32767) break;
        edline *L = &e->lines[nl];
        L->start = p;
        L->para = nl > 0 ? e->lines[nl - 1].para : 0;
        if (L->para >= e->nparas) L->para = s16(e->nparas - 1);
        u16 inview = p >= s0 && sumh < H && !closing;
        // One line past the view is also measured, since its x and baseline go into the closing
        // entry.
        u16 below = !inview && e->topline >= 0 && !closing;
        edscrline tmp{};
        s32 next = edcalcline(c, L, &tmp, inview || below);
        if (inview) {
            if (e->topline < 0) e->topline = s16(nl);
            if (edgrow(&e->visible, &e->viscap, s16(nvis + 2), 4)) {
                e->visible[nvis++] = tmp;
                sumh += L->height;
            } else {
                if_free(&tmp.segs);
                closing = 1;
            }
        } else if (below) {
            if_free(&tmp.segs);
            tmp.start = next;
            e->visible[nvis] = tmp;
            e->visible[nvis].start = p;
            closing = 1;
        } else {
            if_free(&tmp.segs);
        }
        nl++;
        if (next <= p && p < e->length) next = p + 1;  // never stall
        p = next;
    } while (p < e->length);
    e->nlines = s16(nl);
    e->nvisible = nvis;
    // The text ended inside the view, so the closing entry stands for its end. After a final CR
    // that is the empty line where the caret goes.
    if (!closing && e->visible) {
        edscrline &z = e->visible[nvis];
        if_free(&z.segs);
        z = edscrline{};
        z.start = e->length;
        z.x = endx(c);
    }
    if (e->lines) {
        e->lines[nl].start = e->length;
        e->lines[nl].height = 0;
        e->lines[nl].para = s16(e->nparas - 1);
    }
    shrinktables(e);
    if (e->topline >= 0) {
        edfixdepths(c);
        if (e->scrollbar) edfixscroll(c);
    } else {
        e->topline = 0;
        // No line starts at or after s0, so the view goes to the last two lines. No segments were
        // kept, hence the remeasuring.
        edcalcscreen(c, s16(e->nlines - 2), 1);
    }
}

void edcalcscreen(ctrl *c, s16 top, u16 remeasure) {
    edrec *e = &c->k.field;
    if (top > e->nlines - 1) top = s16(e->nlines - 1);
    if (top < 0) top = 0;
    s16 oldtop = e->topline;
    std::vector<edscrline> old(e->visible, e->visible + e->nvisible);
    if (e->visible && e->nvisible < e->viscap) if_free(&e->visible[e->nvisible].segs);
    // From here old is the only owner of the segments, so table entries can be reset without
    // losing them or freeing them twice.
    for (s16 i = 0; i < e->nvisible; i++) e->visible[i].segs = nullptr;
    s32 H = viewheight(e), sumh = 0;
    s16 i = top, n = 0;
    while (i < e->nlines && sumh < H) {
        if (!edgrow(&e->visible, &e->viscap, s16(n + 2), 4)) break;
        edscrline &v = e->visible[n];
        v = edscrline{};
        s32 k = s32(i) - oldtop;
        if (k >= 0 && k < s32(old.size()) && old[size_t(k)].segs && !remeasure) {
            v = old[size_t(k)];
            old[size_t(k)].segs = nullptr;
            v.start = e->lines[i].start;
            s16 lead = 0;
            for (s16 j = 0; j < v.nsegs; j++) {
                edsetfontof(c, v.segs[j].font);
                lead = std::max(lead, DQryLeading());
            }
            maxlead = lead;
        } else {
            edcalcline(c, &e->lines[i], &v, 1);
        }
        sumh += e->lines[i].height;
        n++;
        i++;
    }
    for (auto &o : old) if_free(&o.segs);
    e->topline = top;
    e->nvisible = n;
    if (e->visible) {
        edscrline &z = e->visible[n];
        if_free(&z.segs);
        z = edscrline{};
        if (i < e->nlines) {
            z.start = e->lines[i].start;
            z.x = t2d(edhres(), s16(e->paras[0].indent1));
        } else {
            z.start = e->length;
            z.x = endx(c);
        }
    }
    // Has to follow the setting of nvisible, as segments past the closing entry are freed.
    shrinktables(e);
    edfixdepths(c);
    if (e->scrollbar) edfixscroll(c);
}

void edfixdepths(ctrl *c) {
    edrec *e = &c->k.field;
    if (!e->visible) return;
    s16 d = 0;
    for (s16 k = 0; k <= e->nvisible; k++) {
        // A running sum: heights 18, 18 and 20 give depths 0, 18 and 36, and the closing entry
        // gets 56, the height of all lines shown.
        e->visible[k].depth = d;
        s32 li = e->topline + k;
        if (k < e->nvisible && li < e->nlines) d = s16(d + e->lines[li].height);
    }
    edscrline &z = e->visible[e->nvisible];
    if (z.start == e->length) {
        // No line is laid out at the text's end, so its baseline comes from the last run's font.
        edsetfontof(c, s16(e->runs[e->nruns - 1].font));
        z.baseline = DQryAscent();
    }
}

// Finds the run and line of selstart. It needs an up-to-date line table, because edlineof looks
// the line up there.
void edcalccurrents(ctrl *c) {
    edrec *e = &c->k.field;
    e->curpara = 0;
    if (e->length == 0) {
        e->currun = e->curline = 0;
        return;
    }
    s32 s = e->selstart;
    s16 r = 0;
    while (r + 1 < e->nruns && s32(e->runs[r + 1].start) <= s) r++;
    // Of two runs with the same start the empty first one wins, as in lastrunat, so a style set at
    // the caret stays current.
    if (r > 0 && e->runs[r - 1].start == e->runs[r].start) r--;
    e->currun = r;
    e->curline = edlineof(c, s);
}
