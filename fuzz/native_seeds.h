// Native worksheet files made by the writer for the fuzz target and the
// tests: a sheet with cells, names, styles and objects, saved plain and
// scrambled, and the same contents in the first-version form, which this
// program never writes and so is built here record by record.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "engine/entry.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/valstack.h"
#include "files/native.h"
#include "files/open.h"
#include "files/serial.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"

namespace seeds {

typedef std::vector<u8> bytes;

inline void lcopy(uchar *dst, const char *s) {
    size_t n = strlen(s);
    dst[0] = uchar(n);
    memcpy(dst + 1, s, n);
    dst[n + 1] = 0;
}

inline void enter(wsrec *ws, s16 r, s16 c, const char *typed, bool number) {
    www = ws;
    rrr = r;
    ccc = c;
    if (typed[0] == '=') {
        ssenter(packrc(r, r), packrc(c, c), ws, nullptr, nullptr, typed);
        return;
    }
    uchar t[LSTR_BUF + 1];
    lcopy(t, typed);
    valrec v{};
    v.type = number ? VT_NUMBER : VT_STRING;
    if (number) v.v.num = strtod(typed, nullptr);
    ssenter(packrc(r, r), packrc(c, c), ws, &v, t, nullptr);
}

inline chart *object(u16 kind) {
    chart *o = static_cast<chart *>(alloc(sizeof(chart)));
    o->chkind = kind;
    o->anchor = blk{1, 3, 1, 2};
    o->rightfrac = 200;
    return o;
}

// A sheet with a little of everything.
inline wsrec *sample(const char *name) {
    uchar n[LSTR_BUF + 1];
    lcopy(n, name);
    wsrec *ws = nullptr;
    if (!ssnewws(n, 1, &ws, 0) || !ws) return nullptr;
    enter(ws, 0, 0, "2.5", true);
    enter(ws, 0, 1, "short", false);
    enter(ws, 1, 1, "a longer text in a cell", false);
    enter(ws, 1, 0, "=A1*3", false);
    enter(ws, 2, 0, "=SUM(A1:A2)", false);
    uchar nm[8], ref[8];
    lcopy(nm, "Base");
    lcopy(ref, "$A$1");
    www = ws;
    ssaddname(nm, ref);
    enter(ws, 3, 0, "=Base*2", false);
    chart *g = object(CHK_GROUP), *l = object(CHK_LINE), *p = object(CHK_POLYGON), *c = object(CHK_CHART);
    p->k.chpoly.npoints = 2;
    p->k.chpoly.points = static_cast<coor *>(alloc(2 * sizeof(coor)));
    p->k.chpoly.points[1] = mkcoor(10, 20);
    graf *gr = static_cast<graf *>(alloc(sizeof(graf)));
    gr->nseries = 1;
    gr->seriescap = 1;
    gr->series = static_cast<seri *>(alloc(sizeof(seri)));
    c->k.chgraf.g = gr;
    g->k.members = l;
    g->next = p;
    p->next = c;
    ws->objs = g;
    return ws;
}

// Saves the sheet natively; the bytes, or nothing.
inline bytes save(wsrec *ws, const std::string &path) {
    uchar n[LSTR_BUF + 1];
    lcopy(n, path.c_str());
    www = ws;
    bytes out;
    if (!sssaveto(0, n)) return out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int ch;
    while ((ch = fgetc(f)) != EOF) out.push_back(u8(ch));
    fclose(f);
    return out;
}

// Record heads of the first-version form.
inline void head(bytes &b, u16 type, u32 len, bool index = false, u16 idx = 0, bool longhead = false) {
    u16 tag = u16(type | (index ? 0x4000 : 0) | (longhead ? 0x8000 : 0));
    b.push_back(u8(tag));
    b.push_back(u8(tag >> 8));
    for (int i = 0; i < (longhead ? 4 : 2); i++) b.push_back(u8(len >> (8 * i)));
    if (index) {
        b.push_back(u8(idx));
        b.push_back(u8(idx >> 8));
    }
}
inline void put16(bytes &b, u16 v) {
    b.push_back(u8(v));
    b.push_back(u8(v >> 8));
}
inline void put32(bytes &b, u32 v) {
    for (int i = 0; i < 4; i++) b.push_back(u8(v >> (8 * i)));
}

// fixout into memory.
inline bytes pack(const void *rec, const frmt *d, u16 tag, u32 length) {
    bytes sink;
    static u8 buf[SAVEBUF_SIZE];
    files_save_to_memory(&sink, buf, sizeof buf);
    fixout(tag, rec, d, 1, length);
    files_save_flush();
    files_save_to_memory(nullptr, nullptr, SAVEBUF_SLACK);
    return sink;
}

// A first-version file of a new sheet: two number cells in row 0 whose
// second byte holds the font style bit 0x01, one plain text cell, a line
// object with a 34-byte header and a kind-4 page set-up.
inline bytes firstversion(wsrec *ws) {
    bytes b(SIG_SHEET1, SIG_SHEET1 + 12);
    b.push_back(0);
    oldwinfo old{};
    old.itdelta = ws->itdelta;
    old.header = ws->header;
    old.footer = ws->footer;
    old.pgframe = ws->pgframe;
    old.bgbrush = ws->bgbrush;
    old.pens[0] = ws->hdpen;
    old.pens[1] = ws->titlepen;
    old.pens[2] = ws->gridpen;
    old.pens[3] = ws->brkpen;
    old.font = ws->font;
    auto w = [&](int n) { return *winfoword(ws, n); };
    for (int i = 0; i <= 55; i++) old.words[i] = w(i);
    for (int i = 57; i <= 60; i++) old.words[i] = w(i);
    for (int i = 61; i <= 71; i++) old.words[i] = w(i + 1);
    for (int i = 72; i <= 80; i++) old.words[i] = w(i + 3);
    for (int i = 81; i <= 82; i++) old.words[i] = w(i + 4);
    old.words[57] = 0;  // no order blocks
    old.words[58] = 0;  // names
    old.words[59] = 0;  // formulas
    old.words[60] = 1;  // one style
    old.words[61] = old.words[62] = 0;  // no imports
    old.words[67] = 0;  // sort keys
    old.words[68] = 0;  // external sheets
    old.words[71] = 0;  // page breaks
    old.words[82] = 0;  // last row: 0
    bytes r0 = pack(&old, &f_oldwinfo, 0, 300);
    b.insert(b.end(), r0.begin(), r0.end());
    for (u16 t = 1; t <= 2; t++) {
        head(b, t, 8, false, 0, true);
        const sizerun *r = t == 1 ? ws->colsz : ws->rowsz;
        for (int i = 0; i < 2; i++) {
            put16(b, u16(r[i].last));
            put16(b, u16(r[i].twips));
        }
    }
    head(b, 3, 0, false, 0, true);
    head(b, 4, 0, false, 0, true);
    // The old style: u32 uses, u16 size, 16 colour bytes, font name.
    const stylerec &s = ws->styles[0];
    clstr fn = s.fontname;
    head(b, 9, 22 + 1 + fn[0], true, 0);
    put32(b, 3);
    put16(b, s.points);
    put32(b, s.pattern.color);
    put32(b, s.pattern.back);
    put32(b, s.negcolour);
    put32(b, s.textcolour);
    b.insert(b.end(), fn, fn + fn[0] + 1);
    // Row 0: columns 0-2.
    bytes cells;
    for (int c = 0; c < 2; c++) {
        cells.insert(cells.end(), {CK_NUMBER, 0x01});
        put16(cells, 0x0012);
        put16(cells, 0);
        put16(cells, 0xFFFF);
        double v = c + 1;
        u64 x;
        memcpy(&x, &v, 8);
        for (int i = 0; i < 8; i++) cells.push_back(u8(x >> (8 * i)));
    }
    cells.insert(cells.end(), {CK_STEXT, 0});
    put16(cells, 0x0012);
    put16(cells, 0);
    put16(cells, 0xFFFF);
    cells.insert(cells.end(), {2, 'o', 'k'});
    head(b, 12, u32(cells.size()), true, 0);
    put16(b, 0);
    put16(b, 2);
    b.insert(b.end(), cells.begin(), cells.end());
    // A line object: 34-byte header (kind, no flags), then its kind part.
    chart *l = object(CHK_LINE);
    l->k.chline.line = pen{0x01000000, 0, 10};
    bytes obj = pack(l, &f_chline, 14, 54);
    vxfree(l);
    // pack wrote the current 36-byte header: drop the flags word.
    obj.erase(obj.begin() + 6 + 34, obj.begin() + 6 + 36);
    b.insert(b.end(), obj.begin(), obj.end());
    // The old page set-up, kind 4: size, kind, footer, header, options, data.
    head(b, 16, 20, false, 0, true);
    put16(b, 10);
    put16(b, 4);
    put16(b, 30);
    put16(b, 40);
    put16(b, 1);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    head(b, 4095, 0);
    return b;
}

}  // namespace seeds
