// Rows and columns in pixels: sizes, pixel and index conversions, block
// sizes in twips, page breaks and the display text of a cell.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "lib/cmdfile.h"
#include "lib/custfmt.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/command.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

namespace {

// -1 is kept as a valid index because an axis may begin with an entry of that number, ahead of
// item 0.
s16 clampidx(s32 i) { return s16(std::clamp<s32>(i, -1, LASTRC)); }

// The run of a list that holds index i: the first whose last index is i or
// more, or the last run (a damaged list that stops short).
const sizerun *runat(const sizerun *runs, s16 n, s16 i) {
    // Binary search; the runs must be in rising order of their last index. With runs ending at 4,
    // 9 and LASTRC, index 7 gives the second. The answer stays between lo and hi, so a short list
    // ends on its last run.
    if (!runs || n <= 0) return nullptr;
    s16 lo = 0, hi = s16(n - 1);
    while (lo < hi) {
        s16 mid = s16((lo + hi) / 2);
        if (runs[mid].last >= i) hi = mid;
        else lo = s16(mid + 1);
    }
    return &runs[lo];
}

// A missing list and a negative size both give 0, which the pixel functions treat as hidden.
s16 twipsat(const sizerun *runs, s16 n, s16 i) {
    const sizerun *r = runat(runs, n, i);
    return r && r->twips > 0 ? r->twips : 0;
}

// Pixels of one item: 0 only for a hidden one.
s16 px(s16 twips, s16 dpi) {
    if (twips <= 0 || dpi <= 0) return 0;
    // A visible item keeps at least one pixel even when its size rounds to none; otherwise it
    // would count as hidden.
    return std::max<s16>(1, t2d(dpi, twips));
}

wsrec *sheetof(sswin *w) { return w ? w->ws : nullptr; }

}  // namespace

// No count is passed, so the list must contain a run that reaches LASTRC; that run ends the loop.
// The size is returned as stored, without the zero floor of twipsat.
s16 ssrctwips(const sizerun *runs, s16 index) {
    if (!runs) return 0;
    for (const sizerun *r = runs;; r++) {
        if (index <= r->last) return r->twips;
        if (r->last >= LASTRC) return r->twips;
    }
}

s16 axis_twips(wsrec *ws, u16 rows, s16 index) {
    if (!ws) return 0;
    return rows ? twipsat(ws->rowsz, ws->nrowsz, index) : twipsat(ws->colsz, ws->ncolsz, index);
}

s16 fetch_colsize(sswin *w, s16 column) {
    wsrec *ws = sheetof(w);
    if (!ws) return 0;
    return px(twipsat(ws->colsz, ws->ncolsz, clampidx(column)), w->w.port.zdpix);
}

s16 fetch_rowsize(sswin *w, s16 row) {
    wsrec *ws = sheetof(w);
    if (!ws) return 0;
    return px(twipsat(ws->rowsz, ws->nrowsz, clampidx(row)), w->w.port.zdpiy);
}

// Adds up the pixels of the items from first to last, both included. Three columns of 64 pixels
// with a grid line of 1 give 195. Hidden items add nothing, not even a line, and a last below
// first gives 0.
s32 fetch_rangesize(sswin *w, u16 rows, s16 first, s16 last) {
    wsrec *ws = sheetof(w);
    if (!ws) return 0;
    s32 a = std::max<s32>(first, -1), b = std::min<s32>(last, LASTRC);
    if (b < a) return 0;
    const sizerun *runs = rows ? ws->rowsz : ws->colsz;
    s16 n = rows ? ws->nrowsz : ws->ncolsz;
    s16 dpi = rows ? w->w.port.zdpiy : w->w.port.zdpix;
    s32 grid = rows ? w->rows.gridwidth : w->cols.gridwidth;
    if (!runs || n <= 0) return 0;
    // Run by run: each visible item counts its pixels and its line.
    s32 total = 0, from = a;
    for (const sizerun *r = runat(runs, n, s16(a)); from <= b; r++) {
        const bool lastrun = r == runs + n - 1;
        // The last run is stretched to the end of the range, so a list that stops short still
        // covers every index asked for.
        s32 to = lastrun ? b : std::min<s32>(b, r->last);
        s16 s = px(r->twips, dpi);
        if (s > 0) total += (to - from + 1) * (s + grid);
        from = to + 1;
        if (lastrun) break;
    }
    return total;
}

// ---- Pixel to index ------------------------------------------------------------------

u16 sspix2nr(sswin *w, s32 pixel, u16 *index, u8 *position, axisrec *axis, ssizefunc size) {
    // Finds the item under a pixel by walking from the first scrolled item. The result is 1 when
    // an item was found; position tells where in it the pixel lies: 1 for the first pixel, 254 for
    // the last, 255 for the grid line after it.
    u16 idx = 0;
    u8 pos = 0;
    u16 ok = 0;
    if (!w || !axis || !size) {
        if (index) *index = 0;
        if (position) *position = 0;
        return 0;
    }
    const s32 grid = axis->gridwidth;
    s32 first = std::clamp<s32>(axis->firstscrolled, 0, LASTRC);
    s32 x;
    // The walk starts at the pixel of the first scrolled entry; if there is none, just behind the
    // last fixed entry, or else at the start of the axis.
    if (axis->count > axis->nfixed && axis->ents) x = axis->ents[axis->nfixed].first;
    else if (axis->nfixed > 0 && axis->ents) x = axis->ents[axis->nfixed - 1].last + 1;
    else x = axis->first;
    bool found = true;
    s32 s = 0;
    if (pixel < x) {
        // Left of or above the scrolled part the walk goes backwards, as if the items scrolled
        // away were laid out there. Hidden items take no room.
        while (first > 0 && x > pixel) {
            first--;
            s32 t = size(w, s16(first));
            if (t > 0) x -= t + grid;
        }
        // Item 0 was reached and the pixel still lies before it. Index and position stay 0, and
        // only the pixel directly in front counts as a hit.
        if (x > pixel) {
            found = false;
            ok = pixel == x - 1;
        } else {
            s = size(w, s16(first));
        }
    } else {
        for (;;) {
            s = size(w, s16(first));
            if (s > 0) {
                // The grid line belongs to the item before it, so an item of 64 pixels with a line
                // of 1 covers 65.
                if (pixel <= x + s + grid - 1) break;
                x += s + grid;
            }
            // Behind the last item the answer is LASTRC with position 255, but the result stays 0.
            if (++first > LASTRC) {
                found = false;
                idx = LASTRC;
                pos = 255;
                break;
            }
        }
    }
    if (found && s > 0) {
        idx = u16(first);
        ok = 1;
        if (pixel == x) pos = 1;
        else if (pixel == x + s - 1) pos = 254;
        else if (pixel < x + s - 1) pos = u8(std::clamp<s32>(((pixel + 1 - x) * 255 + s / 2) / s, 1, 254));
        else pos = 255;
    }
    if (index) *index = idx;
    if (position) *position = pos;
    return ok;
}

u16 sspix2col(s32 x, s16 *col, u8 *position) {
    u16 i = 0;
    u16 ok = sspix2nr(curw, x, &i, position, curw ? &curw->cols : nullptr, fetch_colsize);
    if (col) *col = s16(i);
    return ok;
}
u16 sspix2row(s32 y, s16 *row, u8 *position) {
    u16 i = 0;
    u16 ok = sspix2nr(curw, y, &i, position, curw ? &curw->rows : nullptr, fetch_rowsize);
    if (row) *row = s16(i);
    return ok;
}

// ---- Index to pixel ---------------------------------------------------------------------

s32 ssnr2pix(sswin *w, s16 index, u8 position, axisrec *axis, ssizefunc size, u16 fromtitles) {
    // The reverse of sspix2nr. It looks for an axis entry near the index and adds or subtracts the
    // sizes between, so items that are not on the axis get a pixel too. Below, b is the pixel just
    // before the item.
    if (!w || !axis || !size || !axis->ents || axis->count == 0) return 0;
    const u16 rows = axis == &w->rows;
    index = clampidx(index);
    s32 lo, hi;
    if (fromtitles) {
        // An entry with index -1 is passed over, so that the search begins with a real row or
        // column.
        lo = axis->ents[0].index == -1 ? 1 : 0;
        hi = axis->nfixed;
    } else {
        lo = axis->nfixed;
        hi = axis->count;
    }
    if (hi > axis->count) hi = axis->count;
    if (lo >= hi) {  // no entries of that kind: take the whole axis
        lo = 0;
        hi = axis->count;
    }
    s32 b = 0;
    bool have = false;
    for (s32 i = lo; i < hi; i++) {
        const axisent &e = axis->ents[i];
        if (e.index >= index) {
            // Steps back from the first entry at or after the index. If column 5 starts at pixel
            // 300 and columns 3 and 4 take 65 each, column 3 has b = 300 - 130 - 1 = 169 and its
            // first pixel is 170.
            b = e.first - fetch_rangesize(w, rows, index, s16(e.index - 1)) - 1;
            have = true;
            break;
        }
    }
    if (!have) {
        // The index lies behind the last entry, so the sizes of the items between are added to
        // that entry's last pixel.
        const axisent &e = axis->ents[hi - 1];
        b = e.last;
        if (e.index < 32766) b += fetch_rangesize(w, rows, s16(e.index + 1), s16(index - 1));
    }
    const s32 grid = axis->gridwidth;
    const s32 s = size(w, index);
    // Position 0 is on the line before the item and 255 on the line after it. The two halves round
    // so that 255 of one item and 0 of the next visible one meet on the same pixel.
    switch (position) {
    case 0: return b - grid / 2;
    case 1: return b + 1;
    case 254: return b + s;
    case 255: return b + s + (grid + 1) / 2;
    default: return b + (s * position + 127) / 255;
    }
}

// Bit 1 of the flags measures from the fixed title columns; ssrow2pix uses bit 2 for the title
// rows.
s32 sscol2pix(s16 column, u8 position, u16 flags) {
    return ssnr2pix(curw, column, position, curw ? &curw->cols : nullptr, fetch_colsize, flags & 1);
}
s32 ssrow2pix(s16 row, u8 position, u16 flags) {
    return ssnr2pix(curw, row, position, curw ? &curw->rows : nullptr, fetch_rowsize, (flags & 2) ? 1 : 0);
}

// ---- Blocks and twips ---------------------------------------------------------------------

void ssblk2lrctg(u32 rows, u32 columns, u32 positions, lrctg *out) {
    if (!out) return;
    out->top = ssrow2pix(packfirst(rows), u8(positions), 0);
    out->bottom = ssrow2pix(packlast(rows), u8(positions >> 8), 0);
    out->left = sscol2pix(packfirst(columns), u8(positions >> 16), 0);
    out->right = sscol2pix(packlast(columns), u8(positions >> 24), 0);
}

// Rounds to the nearest twip, with halves going away from zero, and a pixel count other than 0
// never becomes 0. At 96 dots, 3 pixels give (4320 + 48) / 96 = 45. The product is formed in 64
// bits so that it cannot overflow.
s32 ssd2t(s16 resolution, s32 pixels) {
    if (pixels == 0 || resolution <= 0) return 0;
    const s64 h = resolution >> 1;
    if (pixels > 0) return s32(std::max<s64>(1, (s64(pixels) * 1440 + h) / resolution));
    return s32(std::min<s64>(-1, (s64(pixels) * 1440 - h) / resolution));
}

void ssrc2twips(s16 row, s16 column, u8 rowpos, u8 colpos, s32 out[2]) {
    s16 vres = curw ? curw->w.port.zdpiy : 0, hres = curw ? curw->w.port.zdpix : 0;
    out[0] = ssd2t(vres, ssrow2pix(row, rowpos, 0));
    out[1] = ssd2t(hres, sscol2pix(column, colpos, 0));
}

u32 ssblksize(u32 *out, u32 rows, u32 columns, u32 positions) {
    s32 a[2], b[2];
    ssrc2twips(packfirst(rows), packfirst(columns), u8(positions), u8(positions >> 16), a);
    ssrc2twips(packlast(rows), packlast(columns), u8(positions >> 8), u8(positions >> 24), b);
    // Both ends belong to the block, hence the 1 added. A distance of 32767 or more is given as
    // 0xFFFF. The height goes into the low half of the result and the width into the high half.
    auto dim = [](s32 d) { return d < 32767 ? u32(u16(d + 1)) : 0xFFFFu; };
    u32 size = dim(b[0] - a[0]) | (dim(b[1] - a[1]) << 16);
    if (out) *out = size;
    return size;
}

void sslimrctg(rctg *r) {
    if (!r) return;
    // A whole sheet can reach far beyond 16 bits in pixels, so each edge is held at 32767 either
    // way.
    auto c = [](s32 v) { return s16(std::clamp<s32>(v, -32767, 32767)); };
    r->left = c(sscol2pix(0, 0, 0));
    r->top = c(ssrow2pix(0, 0, 0));
    r->right = c(sscol2pix(LASTRC, 255, 0));
    r->bottom = c(ssrow2pix(LASTRC, 255, 0));
}

// ---- Page breaks ------------------------------------------------------------------------------

u16 is_brk(wsrec *ws, s16 index, u16 rows, u16 screen) {
    if (!ws) return 0;
    // The last row or column of the print extent ends a page whichever table is asked for.
    if (index == (rows ? ws->prtext.r2 : ws->prtext.c2) && index >= 0) return 1;
    if (!screen) {
        for (s16 i = 0; ws->brks && i < ws->nbrks; i++)
            if (s16(rows ? ws->brks[i].last : ws->brks[i].size) == index) return 1;
        return 0;
    }
    const szrun *runs = rows ? ws->rowbrks : ws->colbrks;
    const s16 n = rows ? ws->nrowbrks : ws->ncolbrks;
    const u16 titlesoff = ws->view[VIEW_FLAGS] & (rows ? VF_NOTITLEROWS : VF_NOTITLECOLS);
    // The index just before the first page: the last title row or column, or -1 when the titles
    // are off. Page lengths are counted from here.
    s32 prev = (titlesoff ? 0 : s32(s16(ws->view[rows ? 5 : 7])) + 1) - 1;
    for (s16 i = 0; runs && i < n; i++) {
        const s32 last = s16(runs[i].last), period = s16(runs[i].size);
        if (index <= last) {
            if (period < 1) return 0;  // only a damaged table holds one
            // Inside a run there is a break every period items. With prev at -1 and a period of
            // 50, breaks fall at 49, 99 and so on.
            return (index - prev) % period == 0;
        }
        prev = last;
    }
    return 0;
}

// Builds the automatic page breaks as runs, each giving the items per page and the last index this
// holds for. The old table is freed and the count cleared first, so a failure does not leave the
// caller with stale breaks.
u16 setrcbrks(szrun **table, s16 *count, const sizerun *runs, s16 nruns, s16 grid, s16 res, s16 avail,
              s16 areafirst, s16 arealast, s16 firstnontitle, const s16 *manual, s16 nmanual) {
    if (!table || !count) return 0;
    if_free(table);
    *count = 0;
    std::vector<szrun> out;
    const s32 g = grid, r = res;
    // Each item is counted with its grid line, so one line is added to the page as well; the line
    // after the last item then needs no room.
    const s32 L = avail > 0 ? s32(avail) + g : 0;
    s32 start = s32(firstnontitle) - 1;
    // The list need not be sorted. 32768 means there is no further break, and empty entries of -2
    // are never picked because they are not above the position.
    auto nextmanual = [&](s32 above) {
        s32 best = 32768;
        for (s16 i = 0; manual && i < nmanual; i++)
            if (manual[i] > above && manual[i] < best) best = manual[i];
        return best;
    };
    bool done = false;
    u16 ok = 1;
    while (!done) {
        s32 cur = start, used = 0, found = 0;
        bool first = true;
        s32 period = 0, stop = 0;
        // Fills one page, going from one size run to the next, until the page is full, a forced
        // break comes or the sheet ends.
        for (;;) {
            stop = LASTRC;
            s32 p;
            const sizerun *run = nullptr;
            if (r && L) {
                run = runat(runs, nruns, clampidx(cur + 1));
                s32 tw = run && run->twips > 0 ? run->twips : 0;
                p = (tw * r + 720) / 1440;
                if (p) p += g;
                if (run && run->last < LASTRC) stop = run->last;
            } else {
                // Without a resolution or a page length nothing can be measured, so only forced
                // breaks and the edges of the print area end a page.
                p = -1;
            }
            // A run of hidden items cannot hold a manual break.
            if (p != 0) {
                s32 m = nextmanual(cur);
                if (m <= 32766 && m <= stop) {
                    stop = m;
                    found++;
                }
            }
            // The edges of the print area act like forced breaks, so the area starts on a page of
            // its own and nothing behind it shares its last page.
            if (areafirst - 1 > start && stop > areafirst) {
                stop = areafirst - 1;
                found++;
            } else if (stop > arealast && arealast - 1 > start) {
                stop = arealast;
                found++;
            }
            if (first && p > 0) {
                s32 q = L / p;
                // An item larger than the page still gets a page to itself, which also keeps the
                // walk moving.
                if (q == 0) {
                    period = 1;
                    stop = start + 1;
                    break;
                }
                // A page that fits within one size run leaves stop at the end of that run, so the
                // equal pages after it can be taken in one step further down.
                if (start + q < stop) {
                    period = q;
                    break;
                }
            }
            first = false;
            if (p > 0) {
                s32 q = (L - used) / p;
                if (q <= 0 && cur == start) {
                    period = 1;
                    stop = start + 1;
                    break;
                }
                if (cur + std::max<s32>(q, 0) < stop) {
                    // Here the page mixes several sizes, so its length holds for this page alone
                    // and stop is moved to its end.
                    period = (cur - start) + std::max<s32>(q, 0);
                    stop = start + period;
                    break;
                }
            }
            if (found) {
                period = stop - start;
                break;
            }
            if (!r || !L) {
                done = true;
                break;
            }
            if (!run || run->last >= LASTRC || run->last <= cur) {
                // The sizes ran out before the page was full, so all that remains goes on the last
                // page.
                period = LASTRC - start;
                first = true;
                break;
            }
            used += p * (run->last - cur);
            cur = run->last;
        }
        if (done) break;
        if (period < 1) period = 1;  // only a damaged table gets here
        // A page length equal to the one before extends that run instead of adding another.
        if (out.empty() || s16(out.back().size) != period) {
            try {
                out.push_back(szrun{0, u16(period)});
            } catch (...) {
                ok = 0;
                break;
            }
        }
        if ((first && stop >= LASTRC) || start + period >= LASTRC) {
            out.back().last = LASTRC;
            break;
        }
        // Moves over as many whole pages as fit before stop. With start at -1, a period of 50 and
        // stop at 499, ten pages are taken and start becomes 499.
        start += period * std::max<s32>(1, (stop - start) / period);
        if (start >= LASTRC) start = LASTRC;
        out.back().last = u16(s16(start));
        if (start >= LASTRC) break;
    }
    if (out.empty()) return ok;
    // The finished runs are copied from the vector into a block from erralloc, because the
    // caller's table is released with if_free on the next call.
    szrun *t = static_cast<szrun *>(erralloc(u32(out.size() * sizeof(szrun))));
    if (!t) return 0;
    std::copy(out.begin(), out.end(), t);
    *table = t;
    *count = s16(out.size());
    return ok;
}

s16 sspageres(const wsrec *ws) {
    if (!ws) return 0;
    const prpage &p = ws->page;
    // The resolution is read low byte first from bytes 4 and 5, and only if the block is long
    // enough. In other cases 72 is used.
    if (p.pgkind == 8 && p.pgdata && p.pgsize >= 6)  // this platform's block: i16 resolution at 4
        return s16(u16(p.pgdata[4] | (p.pgdata[5] << 8)));
    return 72;
}

void sssetrcbrks(wsrec *ws) {
    if (!ws) return;
    // Each half of the manual table sorts on its own; empty halves (-2) gather in front.
    if (ws->brks && ws->nbrks > 1) {
        std::vector<s16> rows, cols;
        for (s16 i = 0; i < ws->nbrks; i++) {
            rows.push_back(s16(ws->brks[i].last));
            cols.push_back(s16(ws->brks[i].size));
        }
        std::sort(rows.begin(), rows.end());
        std::sort(cols.begin(), cols.end());
        for (s16 i = 0; i < ws->nbrks; i++) ws->brks[i] = szrun{u16(rows[size_t(i)]), u16(cols[size_t(i)])};
    }
    const s16 res = sspageres(ws);
    if (res) ssprintwindow(ws, 999);
    s16 zoom = std::clamp<s16>(s16(ws->view[VIEW_ZOOM]), 24, 400);
    // The zoom scales the resolution that the sizes are measured with: 300 at 50 percent gives
    // 150, so about twice as many items fit on a page. A resolution of 0 stays 0, and then
    // setrcbrks uses forced breaks only.
    s16 r = s16((s32(res) * zoom + 50) / 100);
    std::vector<s16> mrows, mcols;
    for (s16 i = 0; ws->brks && i < ws->nbrks; i++) {
        mrows.push_back(s16(ws->brks[i].last));
        mcols.push_back(s16(ws->brks[i].size));
    }
    const u16 vf = ws->view[VIEW_FLAGS];
    // Pages are counted from the item after the titles, or from 0 when the titles are off.
    s16 frow = (vf & VF_NOTITLEROWS) ? 0 : clampidx(s32(s16(ws->view[5])) + 1);
    s16 fcol = (vf & VF_NOTITLECOLS) ? 0 : clampidx(s32(s16(ws->view[7])) + 1);
    if (frow < 0) frow = 0;
    if (fcol < 0) fcol = 0;
    setrcbrks(&ws->rowbrks, &ws->nrowbrks, ws->rowsz, ws->nrowsz, ws->prmeasure[2], r, ws->prmeasure[0],
              ws->prtblk.r1, ws->prtblk.r2, frow, mrows.data(), s16(mrows.size()));
    setrcbrks(&ws->colbrks, &ws->ncolbrks, ws->colsz, ws->ncolsz, ws->prmeasure[3], r, ws->prmeasure[1],
              ws->prtblk.c1, ws->prtblk.c2, fcol, mcols.data(), s16(mcols.size()));
}

// ---- Display text ----------------------------------------------------------------------------

namespace {
// Cuts the text to LSTR_MAX and adds a zero behind it, so the buffer must have room for the count,
// the text and that zero.
void setlstr(lstr out, const std::string &t) {
    size_t n = std::min<size_t>(t.size(), LSTR_MAX);
    out[0] = uchar(n);
    memcpy(out + 1, t.data(), n);
    out[n + 1] = 0;
}
}  // namespace

// Returns what the number or custom formatter returns, and 0 in the other cases. A missing sheet,
// a cell without content and a cleared cell leave an empty string.
s16 format_item(wsrec *ws, u16 viewflags, lstr out, s16 row, s16 col, u16 general) {
    if (!out) return 0;
    out[0] = 0;
    out[1] = 0;
    if (!ws) return 0;
    getcell(ws, row, col);
    const cellrec c = aitem;
    const u8 kind = cellkind(&c);
    if (kind <= CK_ATTR || (c.flags & CF_CLEARED)) return 0;
    if (!(viewflags & VF_VALUES) && (c.flags & CF_FORMULA)) {
        const s16 kr = rrr, kc = ccc;
        // The cursor is moved to the cell while its formula is written out, so that relative
        // references come out as seen from there, and is put back afterwards.
        rrr = row;
        ccc = col;
        std::string f = "=" + ssunparsestr(ws, c.formula);
        rrr = kr;
        ccc = kc;
        setlstr(out, f);
        return 0;
    }
    // A style number beyond the table gives no custom text instead of reading past its end.
    clstr custom = c.style < ws->nstyles && ws->styles ? ws->styles[c.style].fmttext : nullptr;
    switch (kind) {
    case CK_STEXT:
    case CK_LTEXT: {
        const uchar *t = celltext(&c);
        if (fmt_kind(c.fmt) == FK_CUSTOM && custom) return custom_format(t, 1, custom, out);
        if (t) ustrcpy(out, t);
        out[out[0] + 1] = 0;
        return 0;
    }
    case CK_ERROR:
        if (c.v.err == ERR_NA) {
            bufmess(1079, messbuf);
            ustrcpy(out, messbuf);
        } else {
            char buf[LSTR_BUF];
            VX_sprintf(buf, cgetmess(1080), s16(c.v.err));
            setlstr(out, buf);
        }
        out[out[0] + 1] = 0;
        return 0;
    default: {
        u16 fmt = c.fmt;
        // The low four bits of a general format are replaced by the caller's value; ssedittext
        // passes 15 there.
        if (fmt_kind(fmt) == FK_GENERAL) fmt = u16((general & 15) | (fmt & 0x7FF0));
        return nformat(&c.v.num, out, fmt, custom);
    }
    }
}
