// The object serialiser: fixout packs records into the save buffer, fixin
// unpacks them from the read buffer, both walking a descriptor's table.
#include "files/serial.h"

#include <cstring>

#include "charts/charts.h"
#include "controls/controls.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "files/files.h"
#include "files/native.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/embed.h"

// Moves records between structs in memory and a little-endian byte stream by walking descriptor
// tables that give each field's kind, offset and count. fixout drives out_record and out_item,
// which call each other for nested records, fill the save buffer through pk and empty it through
// commit. fixin drives in_record and in_item the same way over the read buffer, refilled by
// openreader. outobj and outctrl carry the latest header to later fields that depend on its kind
// or counts, so a header must be handled before those fields. fix_objlist is where in_graf looks
// up graphs that were read earlier.
chart **fix_objlist;

namespace {

// ---- Packing ---------------------------------------------------------------

u8 *pk;             // end of the bytes packed so far
chart *outobj;      // object whose header was written or read last
ctrl *outctrl;      // control whose header was written or read last

// The put functions make no bounds check. out_record commits once pk has passed savebufsize, so an
// item may run beyond that mark and the buffer needs spare room behind it.
inline void put8(u8 v) { *pk++ = v; }
inline void put16(u16 v) {
    pk[0] = u8(v);
    pk[1] = u8(v >> 8);
    pk += 2;
}
inline void put32(u32 v) {
    // Shifting fixes the file's byte order whatever the machine's: 0x12345678 goes out as 78 56 34
    // 12.
    for (int i = 0; i < 4; i++) pk[i] = u8(v >> (8 * i));
    pk += 4;
}
inline void putf64(double d) {
    u64 v;
    memcpy(&v, &d, 8);
    for (int i = 0; i < 8; i++) pk[i] = u8(v >> (8 * i));
    pk += 8;
}
inline void putstr(clstr s) {
    // A missing string and an empty one both become a single zero byte, so the file cannot tell
    // them apart.
    if (!s) {
        put8(0);
        return;
    }
    memcpy(pk, s, size_t(s[0]) + 1);
    pk += s[0] + 1;
}
inline void putcoor(coor c) {
    put16(u16(coor_h(c)));
    put16(u16(coor_v(c)));
}

// An empty buffer counts as success without calling the writer. pk goes back to the start even
// after a failed write, so the unsent bytes are dropped.
u16 commit() {
    u32 n = u32(pk - cursavebuf);
    u16 r = n ? sssavewriter(cursavebuf, n) : 1;
    pk = cursavebuf;
    return r;
}

// Bytes handed straight to the byte writer: packing resumes behind them.
u16 direct(const u8 *bytes, u32 n) {
    // Bytes still packed must be committed before this is called: pk is reset here, and they would
    // be lost.
    u16 r = sssavewriter(bytes, n);
    pk = cursavebuf;
    return r;
}

// memcpy lets fields be read at any alignment and through a plain byte pointer.
template <class T> T rdm(const u8 *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <class T> void wrm(u8 *p, T v) { memcpy(p, &v, sizeof v); }

u16 out_record(const u8 *rec, const frmt *d);

// The list of items a control's kind part names, and its count.
void ctrllist(ctrl *c, ctitem ***items, u16 *count, ctline ***lines) {
    *items = nullptr;
    *lines = nullptr;
    *count = 0;
    // Hands out the address of the control's own pointer, not its value, so that in_items can
    // store a new array through it. Other kinds give null lists and a count of 0.
    switch (c->ctkind) {
    case CT_RADIO: *items = &c->k.radio.items; *count = c->k.radio.count; break;
    case CT_CHECK: *items = &c->k.check.items; *count = c->k.check.count; break;
    case CT_LISTBOX: *items = &c->k.listbox.items; *count = c->k.listbox.count; break;
    case CT_POPDOWN: *items = &c->k.popdown.items; *count = c->k.popdown.count; break;
    case CT_LINEPICKER: *lines = &c->k.linepick.lines; *count = c->k.linepick.count; break;
    default: break;
    }
}

u16 out_graf(graf *g) {
    // A negative number marks a graph not yet written. Number -3 is written with the whole body
    // behind it and then turned to 3; the next chart sharing the graph writes just 3, which
    // in_graf resolves to the first copy.
    s16 n = g->filenr;
    if (n < 0) g->filenr = s16(-n);
    put16(u16(n));
    if (!commit()) return 0;
    if (n >= 0) return 1;
    // A legend of levels shows major divisions + 1 series: the table is
    // grown to that count first and the stored count matches it.
    s16 keep = g->nseries;
    s32 count = g->nseries;
    // Five major divisions give six series. The ceiling of 819 is the same one in_graf enforces,
    // so a larger count could not be read back.
    if (g->legend.keykind == LEGEND_LEVELS1 || g->legend.keykind == LEGEND_LEVELS2)
        count = s32(g->axes[AX_VALUE].majordiv) + 1;
    if (count < 0) count = 0;
    if (count > 819) count = 819;
    if (count > g->seriescap) {
        if (!lbrealloc(&g->series, u32(g->seriescap < 0 ? 0 : g->seriescap) * sizeof(seri), u32(count) * sizeof(seri)))
            return 0;
        g->seriescap = s16(count);
    }
    // The record must carry the number of series that follow it, so the field is changed for the
    // writing and put back below, also when a part fails.
    g->nseries = s16(count);
    u16 ok = out_record(reinterpret_cast<u8 *>(g), &f_graf) && out_record(reinterpret_cast<u8 *>(&g->legend), &f_legd);
    // The order graph, legend, four axes, pie, two, three, series is the file layout; in_graf
    // reads the same sequence and both must change together.
    for (int a = 0; ok && a < 4; a++) ok = out_record(reinterpret_cast<u8 *>(&g->axes[a]), &f_axis);
    ok = ok && out_record(reinterpret_cast<u8 *>(&g->pie), &f_pies) && out_record(reinterpret_cast<u8 *>(&g->two), &f_comb) &&
         out_record(reinterpret_cast<u8 *>(&g->three), &f_com3);
    for (s32 i = 0; ok && i < count; i++) ok = out_record(reinterpret_cast<u8 *>(&g->series[i]), &f_seri);
    g->nseries = keep;
    return ok;
}

u16 out_edtext(ctrl *c) {
    edrec *e = &c->k.field;
    // The text goes past the pack buffer straight to the writer, so what is already packed must
    // leave first to stay ahead of it. The counts and lengths are not written here; in_edtext
    // expects them in the control's record by then.
    if (!commit()) return 0;
    if (e->length > 0 && (!e->text || !direct(e->text, u32(e->length)))) return 0;
    for (s16 i = 0; i < e->nfonts; i++)
        if (!out_record(reinterpret_cast<u8 *>(&e->fonts[i]), &f_font)) return 0;
    for (s16 i = 0; i < e->nparas; i++) {
        if (!out_record(reinterpret_cast<u8 *>(&e->paras[i]), &f_ruler)) return 0;
        for (u16 t = 0; t < e->paras[i].ntabs; t++)
            if (!out_record(reinterpret_cast<u8 *>(&e->paras[i].tabs[t]), &f_tab)) return 0;
    }
    for (s16 i = 0; i < e->nruns; i++)
        if (!out_record(reinterpret_cast<u8 *>(&e->runs[i]), &f_run)) return 0;
    for (s16 i = 0; i < e->nformulas; i++)
        if (!out_record(reinterpret_cast<u8 *>(&e->formulas[i]), &f_exp)) return 0;
    // Cleared only once all parts are packed; a failure above returns with the mark still set.
    e->flags &= u16(~EDF_CHANGED);
    return 1;
}

// Packs one item of the kind at p.
u16 out_item(u8 code, const u8 *p) {
    switch (code) {
    case FX_U8: put8(*p); break;
    case FX_U16: put16(rdm<u16>(p)); break;
    case FX_U32: case FX_COLOR: put32(rdm<u32>(p)); break;
    case FX_F64: putf64(rdm<double>(p)); break;
    case FX_BRUSH: {
        brush b = rdm<brush>(p);
        put32(b.color);
        put32(b.back);
        break;
    }
    case FX_PEN: {
        pen q = rdm<pen>(p);
        put32(q.color);
        put32(q.back);
        put16(u16(q.width));
        break;
    }
    case FX_BORDER: return out_record(p, &f_border);
    case FX_FONT: {
        fontrec f = rdm<fontrec>(p);
        put32(f.color);
        put8(f.size);
        put8(f.style);
        putstr(f.name);
        break;
    }
    case FX_TEXTBLK: return out_record(p, &f_textblk);
    case FX_COOR: case FX_COOR2: putcoor(rdm<coor>(p)); break;
    case FX_RCTG: {
        rctg r = rdm<rctg>(p);
        put16(u16(r.left));
        put16(u16(r.top));
        put16(u16(r.right));
        put16(u16(r.bottom));
        break;
    }
    case FX_BLK: {
        blk b = rdm<blk>(p);
        put16(u16(b.c1));
        put16(u16(b.r1));
        put16(u16(b.c2));
        put16(u16(b.r2));
        break;
    }
    case FX_RAW17: memcpy(pk, p, 17); pk += 17; break;
    case FX_CHART:
        // Remembered for FX_POINTS, which finds its count in this object. Just the common header
        // is packed here; on reading, the same code also selects the descriptor of the kind.
        outobj = reinterpret_cast<chart *>(const_cast<u8 *>(p));
        return out_record(p, &f_chart);
    case FX_CTRL:
        outctrl = reinterpret_cast<ctrl *>(const_cast<u8 *>(p));
        return out_record(p, &f_ctrl);
    case FX_POINTS: {
        if (!outobj) return 0;
        s16 n = outobj->k.chpoly.npoints;
        const coor *pts = rdm<const coor *>(p);
        for (s16 i = 0; i < n; i++) {
            putcoor(pts[i]);
            // A long polygon can outgrow the buffer within this one item, before out_record gets
            // to its own check.
            if (pk - savebuf > savebufsize && !commit()) return 0;
        }
        break;
    }
    case FX_GRAF: {
        graf *g = rdm<graf *>(p);
        if (!g) return 0;
        return out_graf(g);
    }
    case FX_PICT: {
        picture pc = rdm<picture>(p);
        put32(pc.size);
        put16(pc.kind);
        // WNWritePicture sends the body directly to the writer, so size and kind have to be
        // flushed first or they would land behind it.
        if (!commit()) return 0;
        u16 r = WNWritePicture(&pc, sssavewriter);
        pk = cursavebuf;  // packing resumes behind the body
        if (!r) return 0;
        break;
    }
    case FX_STR: putstr(rdm<clstr>(p)); break;
    case FX_VIEW3D: {
        view3d v = rdm<view3d>(p);
        put16(u16(v.rotation));
        put16(u16(v.elevation));
        put16(u16(v.centrex));
        put16(u16(v.centrey));
        put16(u16(v.perspective));
        break;
    }
    case FX_MARKER: {
        marker m = rdm<marker>(p);
        put32(m.color);
        put16(m.width);
        put16(m.size);
        break;
    }
    case FX_ITEMS: case FX_LINES: {
        if (!outctrl || !commit()) return 0;
        ctitem **items;
        ctline **lines;
        u16 n;
        // The list and its count come from the control last packed, not from p.
        ctrllist(outctrl, &items, &n, &lines);
        for (u16 i = 0; i < n; i++) {
            if (code == FX_ITEMS && items && *items && !out_record(reinterpret_cast<u8 *>(&(*items)[i]), &f_ctnames)) return 0;
            if (code == FX_LINES && lines && *lines && !out_record(reinterpret_cast<u8 *>(&(*lines)[i]), &f_ctlines)) return 0;
        }
        break;
    }
    case FX_SCRIPT: {
        scriptrec *s = rdm<scriptrec *>(p);
        // One byte tells whether a script follows: 0 for a missing or empty one, 1 with the body
        // behind it.
        if (!s || !scsize(s)) {
            put8(0);
            break;
        }
        put8(1);
        if (!commit()) return 0;
        u16 r = scwrite(s, sssavewriter);
        pk = cursavebuf;
        return r;
    }
    case FX_EDTEXT: return outctrl ? out_edtext(outctrl) : 0;
    case FX_PAGE: {
        if (!commit()) return 0;
        const prpage *pg = reinterpret_cast<const prpage *>(p);
        // The page's fixed fields are flushed before WNWritePage writes the variable data
        // directly.
        if (!out_record(p, &f_subpage) || !commit()) return 0;
        u16 r = WNWritePage(const_cast<prpage *>(pg), sssavewriter);
        pk = cursavebuf;
        if (!r) return 0;
        break;
    }
    case FX_TWOPTS: return out_record(p, &f_sspage);
    default: break;  // skipped bytes and unknown codes move nothing
    }
    return 1;
}

u16 out_record(const u8 *rec, const frmt *d) {
    for (u16 i = 0; i < d->nfields; i++) {
        const fixfield &f = d->fields[i];
        u32 step = fixmemsize(f.code);
        for (u32 k = 0; k < f.count; k++) {
            // Repeats lie one memory size apart: an FX_U16 field at offset 8 with count 3 is taken
            // from offsets 8, 10 and 12.
            if (!out_item(f.code, rec + f.offset + k * step)) return 0;
            // The fill is measured from savebuf although packing starts at cursavebuf, so bytes in
            // front of cursavebuf count towards the limit.
            if (pk - savebuf > savebufsize && !commit()) return 0;
        }
    }
    return 1;
}

// ---- Unpacking --------------------------------------------------------------

inline bool need(u32 n) { return readleft() >= n; }
// The get functions do not check what is left; the caller must have asked need for the full size
// first.
inline u16 get16() {
    u16 v = u16(curreadbuf[0] | (curreadbuf[1] << 8));
    curreadbuf += 2;
    return v;
}
inline u32 get32() {
    u32 v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | curreadbuf[i];
    curreadbuf += 4;
    return v;
}
inline double getf64() {
    u64 v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | curreadbuf[i];
    curreadbuf += 8;
    double d;
    memcpy(&d, &v, 8);
    return d;
}
inline coor getcoor() {
    // Two statements fix the order, horizontal first; as arguments of one call the two reads could
    // run in either order.
    s16 h = s16(get16());
    s16 v = s16(get16());
    return mkcoor(h, v);
}
// A string; empty reads back as missing unless always is set.
bool getstr(lstr *out, bool always) {
    *out = nullptr;
    // The length byte may be looked at only after need(1) has succeeded, hence the order of the
    // two tests.
    if (!need(1) || !need(1u + curreadbuf[0])) return false;
    u8 n = curreadbuf[0];
    if (n == 0 && !always) {
        curreadbuf++;
        return true;
    }
    lstr s = static_cast<lstr>(alloc(u32(n) + 2));
    if (!s) return false;
    memcpy(s, curreadbuf, size_t(n) + 1);
    curreadbuf += n + 1;
    *out = s;
    return true;
}

u16 in_record(u8 *rec, const frmt *d);

void freegraf(graf *g) {
    if (!g) return;
    if_free(&g->series);
    vxfree(g);
}

u16 in_graf(u8 *slot) {
    if (!need(2)) return 0;
    s16 n = s16(get16());
    if (n >= 0) {
        // Zero or above refers to a graph read before. It is shared, not copied, so its owner
        // count goes up; a number not found in the list fails the read.
        graf *g = fix_objlist ? findgptr(*fix_objlist, n) : nullptr;
        if (!g) return 0;
        g->owners++;
        wrm<graf *>(slot, g);
        return 1;
    }
    // -32768 has no positive counterpart in 16 bits, so it could not be turned into a number to
    // look up.
    if (n == -32768) return 0;
    graf *g = static_cast<graf *>(alloc(sizeof(graf)));
    if (!g) return 0;
    // Stored as positive, the form in which later charts refer to it and findgptr compares it.
    g->filenr = s16(-n);
    u16 ok = in_record(reinterpret_cast<u8 *>(g), &f_graf) && in_record(reinterpret_cast<u8 *>(&g->legend), &f_legd);
    for (int a = 0; ok && a < 4; a++) {
        ok = in_record(reinterpret_cast<u8 *>(&g->axes[a]), &f_axis);
        // Divisions beyond what an axis can draw are cut to the bounds.
        if (g->axes[a].majordiv > AX_MAXMAJOR) g->axes[a].majordiv = AX_MAXMAJOR;
        if (g->axes[a].minordiv > AX_MAXMINOR) g->axes[a].minordiv = AX_MAXMINOR;
    }
    ok = ok && in_record(reinterpret_cast<u8 *>(&g->pie), &f_pies) && in_record(reinterpret_cast<u8 *>(&g->two), &f_comb) &&
         in_record(reinterpret_cast<u8 *>(&g->three), &f_com3);
    // The count is checked before it sizes the allocation, and seriescap then matches the array,
    // as out_graf relies on when it grows the table.
    if (ok && (g->nseries < 0 || g->nseries > 819)) ok = 0;
    if (ok && g->nseries > 0) {
        g->series = static_cast<seri *>(alloc(u32(g->nseries) * sizeof(seri)));
        ok = g->series != nullptr;
        g->seriescap = g->nseries;
    }
    for (s16 i = 0; ok && i < g->nseries; i++) ok = in_record(reinterpret_cast<u8 *>(&g->series[i]), &f_seri);
    // The half-read graph is released here; the slot keeps the null that in_item put there before
    // the call.
    if (!ok) {
        freegraf(g);
        return 0;
    }
    wrm<graf *>(slot, g);
    return 1;
}

u16 in_items(ctrl *c, u8 code) {
    ctitem **items;
    ctline **lines;
    u16 n;
    ctrllist(c, &items, &n, &lines);
    // The count was read earlier with the control's own fields. A control without items is valid
    // and gets no array.
    if (!n) return 1;
    // Counts come from the file: signed words, and the bytes that follow
    // must hold that many items (5 bytes at least) or line widths (2).
    if (n > 32767 || u32(n) * (code == FX_ITEMS ? 5u : 2u) > readfilelen) return 0;
    // Room comes in tens with at least one entry spare: 7 items get 10 places, and 10 items get
    // 20.
    u32 cap = (u32(n) / 10 + 1) * 10;
    if (code == FX_ITEMS) {
        if (!items) return 0;
        *items = static_cast<ctitem *>(alloc(cap * sizeof(ctitem)));
        if (!*items) return 0;
        for (u16 i = 0; i < n; i++)
            if (!in_record(reinterpret_cast<u8 *>(&(*items)[i]), &f_ctnames)) return 0;
    } else {
        if (!lines) return 0;
        *lines = static_cast<ctline *>(alloc(cap * sizeof(ctline)));
        if (!*lines) return 0;
        for (u16 i = 0; i < n; i++) {
            if (!in_record(reinterpret_cast<u8 *>(&(*lines)[i]), &f_ctlines)) return 0;
            (*lines)[i].pixels = t2s(s16((*lines)[i].twips), scrdpix());  // as a new item gets it
        }
    }
    return 1;
}

u16 in_edtext(ctrl *c) {
    edrec *e = &c->k.field;
    // Changed and active describe the session that saved the text, so they are dropped; the
    // relayout mark is set because the text has just been loaded.
    e->flags = u16((e->flags & ~(EDF_CHANGED | EDF_ACTIVE)) | EDF_RELAYOUT);
    // Counts and lengths come from the file: each must fit what it names.
    if (e->length < 0 || e->bufsize <= e->length || e->nfonts < 0 || e->nparas < 0 || e->nruns < 0 || e->nformulas < 0)
        return 0;
    // The buffer keeps at most a few hundred spare bytes beyond the text.
    if (s64(e->length) > readfilelen || s64(e->bufsize) > s64(e->length) + 1024) return 0;
    edforgetblocks(e);
    if (!(e->text = static_cast<u8 *>(alloc(u32(e->bufsize) + 1)))) return 0;
    // The text is read straight into its own buffer. With a length of 100, the tests above admit
    // buffer sizes from 101 to 1124.
    if (e->length && !openreader(e->text, u32(e->length))) return 0;
    if (e->nfonts && !(e->fonts = static_cast<fontrec *>(alloc(u32(e->nfonts) * sizeof(fontrec))))) return 0;
    for (s16 i = 0; i < e->nfonts; i++)
        if (!in_record(reinterpret_cast<u8 *>(&e->fonts[i]), &f_font)) return 0;
    if (e->nparas && !(e->paras = static_cast<ruler *>(alloc(u32(e->nparas) * sizeof(ruler))))) return 0;
    for (s16 i = 0; i < e->nparas; i++) {
        ruler *r = &e->paras[i];
        if (!in_record(reinterpret_cast<u8 *>(r), &f_ruler)) return 0;
        u16 nt = r->ntabs;
        // The count stays 0 until the tab array exists, so a failed allocation does not leave a
        // count without an array.
        r->ntabs = 0;
        if (nt && !(r->tabs = static_cast<tabstop *>(alloc(u32(nt) * sizeof(tabstop))))) return 0;
        r->ntabs = nt;
        for (u16 t = 0; t < nt; t++)
            if (!in_record(reinterpret_cast<u8 *>(&r->tabs[t]), &f_tab)) return 0;
        if (r->start > u32(e->length)) return 0;
    }
    // Rounded up to an even number above the count: 4 and 5 runs both get 6 places and 0 gets 2,
    // which leaves room for the closing entry.
    e->runcap = s16((e->nruns / 2 + 1) * 2);
    if (!(e->runs = static_cast<run *>(alloc(u32(e->runcap) * sizeof(run))))) return 0;
    for (s16 i = 0; i < e->nruns; i++) {
        if (!in_record(reinterpret_cast<u8 *>(&e->runs[i]), &f_run)) return 0;
        // A run may start at the end of the text but not beyond it, and must name a font that was
        // loaded. With no fonts at all the font number is not checked.
        if (e->runs[i].start > u32(e->length) || (e->nfonts && e->runs[i].font >= e->nfonts)) return 0;
    }
    // The spare entry starts where the text ends, so the extent of the last run can be taken from
    // its successor.
    if (e->nruns < e->runcap) e->runs[e->nruns].start = u32(e->length);
    if (e->nformulas && !(e->formulas = static_cast<edexp *>(alloc(u32(e->nformulas) * sizeof(edexp))))) return 0;
    for (s16 i = 0; i < e->nformulas; i++) {
        if (!in_record(reinterpret_cast<u8 *>(&e->formulas[i]), &f_exp)) return 0;
        const edexp &x = e->formulas[i];
        // An empty range is accepted; one that runs backwards or past the text is not.
        if (x.start > x.end || x.end > u32(e->length)) return 0;
        if (!www || x.formula >= www->nforms || !www->forms[x.formula]) return 0;  // names a formula read before
    }
    return 1;
}

// Unpacks one item of the kind at p. A header item may switch the walk to
// the kind's own descriptor: *next then names it.
u16 in_item(u8 code, u8 *p, const frmt **next) {
    switch (code) {
    case FX_U8: if (!need(1)) return 0; *p = *curreadbuf++; break;
    case FX_U16: if (!need(2)) return 0; wrm<u16>(p, get16()); break;
    case FX_U32: case FX_COLOR: if (!need(4)) return 0; wrm<u32>(p, get32()); break;
    case FX_F64: if (!need(8)) return 0; wrm<double>(p, getf64()); break;
    case FX_BRUSH: {
        if (!need(8)) return 0;
        brush b;
        b.color = get32();
        b.back = get32();
        wrm(p, b);
        break;
    }
    case FX_PEN: {
        // need is asked for the packed size, 4 + 4 + 2 bytes, which can differ from sizeof(pen).
        if (!need(10)) return 0;
        pen q{};
        q.color = get32();
        q.back = get32();
        q.width = s16(get16());
        wrm(p, q);
        break;
    }
    case FX_BORDER: return in_record(p, &f_border);
    case FX_FONT: {
        if (!need(6)) return 0;
        // Starts from the record as it stands, so members the file does not hold keep their
        // values. The name is read with always set, so an empty one still gets a string.
        fontrec f = rdm<fontrec>(p);
        f.color = get32();
        f.size = *curreadbuf++;
        f.style = *curreadbuf++;
        if (!getstr(&f.name, true)) return 0;
        wrm(p, f);
        break;
    }
    case FX_TEXTBLK: return in_record(p, &f_textblk);
    case FX_COOR: case FX_COOR2: if (!need(4)) return 0; wrm<coor>(p, getcoor()); break;
    case FX_RCTG: {
        if (!need(8)) return 0;
        rctg r;
        r.left = s16(get16());
        r.top = s16(get16());
        r.right = s16(get16());
        r.bottom = s16(get16());
        wrm(p, r);
        break;
    }
    case FX_BLK: {
        if (!need(8)) return 0;
        blk b;
        b.c1 = s16(get16());
        b.r1 = s16(get16());
        b.c2 = s16(get16());
        b.r2 = s16(get16());
        wrm(p, b);
        break;
    }
    case FX_RAW17: if (!need(17)) return 0; memcpy(p, curreadbuf, 17); curreadbuf += 17; break;
    case FX_CHART: {
        chart *o = reinterpret_cast<chart *>(p);
        outobj = o;
        if (!in_record(p, &f_chart)) return 0;
        if (reading_ssv1) o->flags = 0;
        // The kind comes from the file and indexes a table, so the range test must precede the
        // lookup; a kind without a descriptor is refused.
        if (o->chkind > 11 || !chf_frmt[o->chkind]) return 0;
        *next = chf_frmt[o->chkind];
        break;
    }
    case FX_CTRL: {
        ctrl *c = reinterpret_cast<ctrl *>(p);
        outctrl = c;
        if (!in_record(p, &f_ctrl)) return 0;
        if (reading_ssv1 && c->ctkind == CT_SCROLLBAR) {
            // The border style sits in the top byte of fillback. A first-version scroll bar
            // without frame bits is given the single frame, and the colour bytes below stay as
            // read.
            u8 style = u8(c->frame.fillback >> 24);
            if (!(style & BORDER_FRAME_MASK)) c->frame.fillback |= u32(BORDER_FRAME_SINGLE) << 24;
        }
        if (c->ctkind > 14) return 0;
        *next = ctrl_frmt[c->ctkind];
        break;
    }
    case FX_POINTS: {
        if (!outobj) return 0;
        s16 n = outobj->k.chpoly.npoints;
        // The slot is cleared before the checks, so a failed read leaves null there instead of an
        // old pointer.
        wrm<coor *>(p, nullptr);
        // A point takes 4 bytes in the file, so 1000 points need a file of at least 4000; this
        // bounds the allocation by the real size of the input.
        if (n < 0 || s64(n) * 4 > readfilelen) return 0;
        if (n == 0) break;
        coor *pts = static_cast<coor *>(alloc(u32(n) * sizeof(coor)));
        if (!pts) return 0;
        wrm<coor *>(p, pts);
        for (s16 i = 0; i < n; i++) {
            // in_record refills once per item, which is not enough for a long list, so the loop
            // refills for itself.
            if (readleft() < 4 && !readfoundeof && !openreader(nullptr, READ_REFILL)) return 0;
            if (!need(4)) return 0;
            pts[i] = getcoor();
        }
        break;
    }
    case FX_GRAF: wrm<graf *>(p, nullptr); return in_graf(p);
    case FX_PICT: {
        // An empty picture is stored first, so a read that fails part way does not leave stale
        // contents in the record.
        picture pc{};
        wrm(p, pc);
        if (!need(6)) return 0;
        pc.size = get32();
        pc.kind = get16();
        if (s64(pc.size) > readfilelen) return 0;
        if (!WNReadPicture(&pc, openreader)) return 0;
        wrm(p, pc);
        break;
    }
    case FX_STR: {
        lstr s;
        wrm<lstr>(p, nullptr);
        if (!getstr(&s, false)) return 0;
        wrm(p, s);
        break;
    }
    case FX_VIEW3D: {
        if (!need(10)) return 0;
        view3d v;
        v.rotation = s16(get16());
        v.elevation = s16(get16());
        v.centrex = s16(get16());
        v.centrey = s16(get16());
        v.perspective = s16(get16());
        wrm(p, v);
        break;
    }
    case FX_MARKER: {
        if (!need(8)) return 0;
        marker m;
        m.color = get32();
        m.width = get16();
        m.size = get16();
        wrm(p, m);
        break;
    }
    case FX_ITEMS: case FX_LINES: return outctrl ? in_items(outctrl, code) : 0;
    case FX_SCRIPT: {
        wrm<scriptrec *>(p, nullptr);
        if (!need(1)) return 0;
        if (*curreadbuf++ == 0) break;
        scriptrec *s = nullptr;
        if (!scgetembedded(0, openreader, &s)) return 0;
        wrm(p, s);
        break;
    }
    case FX_EDTEXT: return outctrl ? in_edtext(outctrl) : 0;
    case FX_PAGE: {
        prpage *pg = reinterpret_cast<prpage *>(p);
        // The record still holds whatever was in memory, so the pointer is cleared before the
        // first step that can fail.
        pg->pgdata = nullptr;
        if (!in_record(p, &f_subpage)) return 0;
        if (pg->pgsize < 0 || pg->pgsize > readfilelen) return 0;
        if (!WNReadPage(pg, openreader)) return 0;
        break;
    }
    case FX_TWOPTS: return in_record(p, &f_sspage);
    case FX_OLDPAGE: {
        prpage *pg = reinterpret_cast<prpage *>(p);
        if (!need(4)) return 0;
        s16 size = s16(get16());
        s16 kind = s16(get16());
        if (kind == 4) {
            // For kind 4 the stored size includes the three words read next: 126 leaves 120 bytes
            // of page data. A size below 6 is refused.
            size = s16(size - 6);
            if (size < 0 || !need(6)) return 0;
            pg->hres = s16(get16());
            pg->vres = s16(get16());
            pg->pgopts = u16(get16() | 4);
            WNFreePage(pg);
            pg->pgsize = size;
            pg->pgkind = kind;
            if (size > 0 && !readalloc(&pg->pgdata, size)) {
                // Without the data the record must not claim a size.
                pg->pgsize = 0;
                return 0;
            }
        } else {
            if (size < 0) return 0;
            // Data of other kinds is read and thrown away so that the stream stands at the next
            // field: 600 bytes go in steps of 256, 256 and 88.
            for (s32 left = size; left > 0;) {
                u8 junk[256];
                u32 n = left > 256 ? 256 : u32(left);
                if (!openreader(junk, n)) return 0;
                left -= s32(n);
            }
            WNFreePage(pg);
            pg->pgsize = 0;
            pg->pgkind = 0;
        }
        break;
    }
    default: break;
    }
    return 1;
}

// The count of the object header's last pair: 1 in first-version files.
u8 chart_lastcount() { return reading_ssv1 ? 1 : 2; }

// Mirrors out_record, but the descriptor can change on the way, so d and the field count are
// looked at afresh in each round.
u16 in_record(u8 *rec, const frmt *d) {
    u16 i = 0;
    while (i < d->nfields) {
        const fixfield &f = d->fields[i];
        u32 count = f.count;
        if (d == &f_chart && i + 1 == d->nfields) count = chart_lastcount();
        u32 step = fixmemsize(f.code);
        const frmt *next = nullptr;
        for (u32 k = 0; k < count; k++) {
            // Refilling at 383 bytes or fewer keeps a whole simple item in the buffer: the
            // longest, a font with a 255-letter name, takes 6 + 1 + 255 = 262. At the end of the
            // file the need checks decide.
            if (readleft() <= 383 && !readfoundeof && !openreader(nullptr, READ_REFILL)) return 0;
            if (!in_item(f.code, rec + f.offset + k * step, &next)) return 0;
            // Catches an item that moved the read position past the bytes in the buffer.
            if (curreadbuf > readbuf + curreadbufsize) return 0;
        }
        if (next) {
            d = next;  // the kind's descriptor from its second pair on
            i = 1;
        } else {
            i++;
        }
    }
    return 1;
}

}  // namespace

// Sizes in memory, used as the step between repeats, not sizes in the file: a string takes one
// pointer here but 1 to 256 bytes when packed.
u32 fixmemsize(u8 code) {
    switch (code) {
    case FX_SKIP: case FX_U8: return 1;
    case FX_U16: return 2;
    case FX_U32: case FX_COLOR: case FX_COOR: case FX_COOR2: return 4;
    case FX_F64: return 8;
    case FX_BRUSH: return sizeof(brush);
    case FX_PEN: return sizeof(pen);
    case FX_BORDER: return sizeof(border);
    case FX_FONT: return sizeof(fontrec);
    case FX_TEXTBLK: return sizeof(textblk);
    case FX_RCTG: return sizeof(rctg);
    case FX_BLK: return sizeof(blk);
    case FX_RAW17: return 17;
    case FX_STR: return sizeof(lstr);
    case FX_VIEW3D: return sizeof(view3d);
    case FX_MARKER: return sizeof(marker);
    case FX_TWOPTS: return 2 * sizeof(coor);
    default: return sizeof(void *);
    }
}

u16 fixout(u16 tag, const void *rec, const frmt *d, u16 count, u32 length) {
    pk = cursavebuf;
    // A header of tag and 32-bit length, 6 bytes, goes out if a length is given or there are no
    // records. With records and a length of 0 the tag is not written, which lets a caller add
    // records to a block it has already opened. The length is the caller's figure and is not
    // checked against what gets packed.
    if (length || !count) {
        put16(u16(tag | TAG_LONG));
        put32(length);
    }
    const u8 *base = static_cast<const u8 *>(rec);
    for (u16 i = 0; i < count; i++) {
        if (!out_record(base + u64(i) * d->size, d)) {
            // Drops what is still in the buffer; parts committed earlier have already gone to the
            // writer.
            pk = cursavebuf;
            return 0;
        }
    }
    return commit();
}

u16 fixin(void *rec, const frmt *d, u16 count) {
    // Tag and length are not read here, so the read position must already stand at the first
    // record. A failure returns at once and leaves the records filled so far as they are.
    u8 *base = static_cast<u8 *>(rec);
    for (u16 i = 0; i < count; i++)
        if (!in_record(base + u64(i) * d->size, d)) return 0;
    return 1;
}

graf *findgptr(chart *list, s16 number) {
    for (chart *o = list; o; o = o->next) {
        // The cleared mark is masked off, so a graph is still found through a cleared chart.
        // Groups are searched recursively, and the first match in list order is returned.
        u16 kind = o->chkind & ~CHK_CLEARED;
        if (kind == CHK_CHART && o->k.chgraf.g && o->k.chgraf.g->filenr == number) return o->k.chgraf.g;
        if (kind == CHK_GROUP)
            if (graf *g = findgptr(o->k.members, number)) return g;
    }
    return nullptr;
}
