// SYLK import: the records of a SYLK file into the current worksheet.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/valstack.h"
#include "engine/verify.h"
#include "engine/errforms.h"
#include "files/foreignfmt.h"
#include "files/r1c1.h"
#include "files/filenotes.h"
#include "files/sylk.h"
#include "files/textfile.h"
#include "lib/files.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/custfmt.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "lib/xlate.h"
#include "script/command.h"

const char slkextchrmap[128][4] = {
    "NHA",  // 128
    "NJA",  // 129
    "NKC",  // 130
    "NBE",  // 131
    "NDN",  // 132
    "NHO",  // 133
    "NHU",  // 134
    "NBa",  // 135
    "NAa",  // 136
    "NCa",  // 137
    "NHa",  // 138
    "NDa",  // 139
    "NJa",  // 140
    "NKc",  // 141
    "NBe",  // 142
    "NAe",  // 143
    "NCe",  // 144
    "NHe",  // 145
    "NBi",  // 146
    "NAi",  // 147
    "NCi",  // 148
    "NHi",  // 149
    "NDn",  // 150
    "NBo",  // 151
    "NAo",  // 152
    "NCo",  // 153
    "NHo",  // 154
    "NDo",  // 155
    "NBu",  // 156
    "NAu",  // 157
    "NCu",  // 158
    "NHu",  // 159
    "Nx",  // 160
    "NJ ",  // 161
    "*2",  // 162
    "*3",  // 163
    "*4",  // 164
    "*5",  // 165
    "*6",  // 166
    "N{",  // 167
    "*8",  // 168
    "*9",  // 169
    "*:",  // 170
    "NB ",  // 171
    "NH ",  // 172
    "*=",  // 173
    "Na",  // 174
    "Ni",  // 175
    "+0",  // 176
    "+1",  // 177
    "+2",  // 178
    "+3",  // 179
    "+4",  // 180
    "+5",  // 181
    "+6",  // 182
    "+7",  // 183
    "+8",  // 184
    "+9",  // 185
    "+:",  // 186
    "Nc",  // 187
    "Nk",  // 188
    "N`",  // 189
    "Nq",  // 190
    "Ny",  // 191
    ",0",  // 192
    ",1",  // 193
    ",2",  // 194
    ",3",  // 195
    ",4",  // 196
    ",5",  // 197
    ",6",  // 198
    ",7",  // 199
    ",8",  // 200
    ",9",  // 201
    ",:",  // 202
    "NAA",  // 203
    "NDA",  // 204
    "NDO",  // 205
    "Nj",  // 206
    "Nz",  // 207
    "-0",  // 208
    "-1",  // 209
    "-2",  // 210
    "-3",  // 211
    "-4",  // 212
    "-5",  // 213
    "-6",  // 214
    "-7",  // 215
    "NHy",  // 216
    "-9",  // 217
    "-:",  // 218
    "-;",  // 219
    "-<",  // 220
    "-=",  // 221
    "->",  // 222
    "-?",  // 223
    ".0",  // 224
    ".1",  // 225
    ".2",  // 226
    ".3",  // 227
    ".4",  // 228
    ".5",  // 229
    ".6",  // 230
    ".7",  // 231
    ".8",  // 232
    ".9",  // 233
    ".:",  // 234
    ".;",  // 235
    ".<",  // 236
    ".=",  // 237
    ".>",  // 238
    ".?",  // 239
    "/0",  // 240
    "/1",  // 241
    "/2",  // 242
    "/3",  // 243
    "/4",  // 244
    "/5",  // 245
    "/6",  // 246
    "/7",  // 247
    "/8",  // 248
    "/9",  // 249
    "/:",  // 250
    "/;",  // 251
    "/<",  // 252
    "/=",  // 253
    "/>",  // 254
    "/?",  // 255
};

namespace {

// Letters written as "N", an accent letter and the base letter whose
// composed letter the internal set holds: accent letter, base, code.
struct composed {
    char accent, base;
    uchar code;
};
constexpr composed slkcomposed[] = {
    {'H', 'A', 128}, {'J', 'A', 129}, {'K', 'C', 130}, {'B', 'E', 131}, {'D', 'N', 132}, {'H', 'O', 133},
    {'H', 'U', 134}, {'B', 'a', 135}, {'A', 'a', 136}, {'C', 'a', 137}, {'H', 'a', 138}, {'D', 'a', 139},
    {'J', 'a', 140}, {'K', 'c', 141}, {'B', 'e', 142}, {'A', 'e', 143}, {'C', 'e', 144}, {'H', 'e', 145},
    {'B', 'i', 146}, {'A', 'i', 147}, {'C', 'i', 148}, {'H', 'i', 149}, {'D', 'n', 150}, {'B', 'o', 151},
    {'A', 'o', 152}, {'C', 'o', 153}, {'H', 'o', 154}, {'D', 'o', 155}, {'B', 'u', 156}, {'A', 'u', 157},
    {'C', 'u', 158}, {'H', 'u', 159}, {'A', 'A', 203}, {'D', 'A', 204}, {'D', 'O', 205}, {'H', 'y', 216},
    {'H', 'Y', 217}, {'C', 'A', 229}, {'C', 'E', 230}, {'B', 'A', 231}, {'H', 'E', 232}, {'A', 'E', 233},
    {'B', 'I', 234}, {'C', 'I', 235}, {'H', 'I', 236}, {'A', 'I', 237}, {'B', 'O', 238}, {'C', 'O', 239},
    {'A', 'O', 241}, {'B', 'U', 242}, {'C', 'U', 243}, {'A', 'U', 244},
};

// The accents of the composed forms, "A" to "O": the code point of each
// accent standing alone (0: no accent known under that letter).
constexpr u16 slkaccents[15] = {
    0x0060, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x00A8,  // A grave .. H diaeresis
    0,      0x02DA, 0x00B8, 0,      0x02DD, 0x02DB, 0x02C7,          // I, J ring, K cedilla, L, M .. O caron
};

// "N" and one character, as other writers use it (the peers read these):
// the character and its code point.
struct single {
    char c;
    u16 cp;
};
constexpr single slksingles[] = {
    {' ', 0x0020}, {'!', 0x00A1}, {'"', 0x00A2}, {'#', 0x00A3}, {'%', 0x00A5}, {'&', 0x0023}, {'\'', 0x00A7},
    {'(', 0x00A4}, {')', 0x0027}, {'*', 0x0022}, {'+', 0x00AB}, {'0', 0x00B0}, {'1', 0x00B1}, {'2', 0x00B2},
    {'3', 0x00B3}, {'5', 0x00B5}, {'6', 0x00B6}, {'7', 0x00B7}, {'9', 0x0027}, {':', 0x0022}, {';', 0x00BB},
    {'<', 0x00BC}, {'=', 0x00BD}, {'>', 0x00BE}, {'?', 0x00BF}, {'P', 0x00AF}, {'Q', 0x00AC}, {'R', 0x00AE},
    {'S', 0x00A9}, {'a', 0x00C6}, {'b', 0x00D0}, {'c', 0x00AA}, {'i', 0x00D8}, {'j', 0x0152}, {'k', 0x00B0},
    {'l', 0x00DE}, {'q', 0x00E6}, {'s', 0x00F0}, {'y', 0x00F8}, {'z', 0x0153}, {'{', 0x00DF}, {'|', 0x00DE},
};

uchar fromtable(const uchar *p, u16 n) {
    for (int i = 0; i < 128; i++) {
        const char *t = slkextchrmap[i];
        if (size_t(n) == strlen(t) && memcmp(t, p, n) == 0) return uchar(128 + i);
    }
    return 0;
}

// A code point in the internal set: the character, or the placeholder
// (240) with SE_LACKS.
uchar internal(u32 cp, u8 *kind) {
    const uchar c = cp < 128 ? uchar(cp) : unicode2wc(cp);
    if (c) return c;
    *kind = SE_LACKS;
    return 240;
}

bool asciiletter(uchar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

uchar mpchars(const uchar *p, u16 *used, u8 *kind) {
    *used = 0;
    *kind = SE_CHAR;
    // A character of the escape: not the line's end, not a quote that
    // closes the text, not a ";" that ends the field (a doubled one is
    // one ";" of the escape).
    auto usable = [&](u16 at) -> u16 {
        const uchar c = p[at];
        if (!c) return 0;
        if (c == '"' && (!p[at + 1] || p[at + 1] == ';')) return 0;
        if (c == ';') return p[at + 1] == ';' ? 2 : (p[at + 1] && p[at + 1] != ';' ? 1 : 0);
        return 1;
    };
    const u16 u0 = usable(0);
    if (!u0) {
        *kind = SE_UNKNOWN;
        return 240;
    }
    const u16 u1 = usable(u0);
    if (p[0] == 'N' && u1) {
        const uchar a = p[1];
        const u16 u2 = usable(u0 + u1);
        if (a >= 'A' && a <= 'O' && u2 && (asciiletter(p[2]) || p[2] == ' ')) {
            // "N", an accent and a letter (or a blank: the accent alone).
            *used = 3;
            if (const uchar c = fromtable(p, 3)) return c;
            const uchar b = p[2];
            for (const composed &k : slkcomposed)
                if (k.accent == char(a) && k.base == char(b)) return k.code;
            const u16 accent = slkaccents[a - 'A'];
            if (!accent) {
                *kind = SE_UNKNOWN;
                return 240;
            }
            if (b == ' ') return internal(accent, kind);
            *kind = SE_LACKS;  // a letter the internal set has no room for
            return 240;
        }
        *used = u16(u0 + u1);
        if (const uchar c = fromtable(p, 2)) return c;
        for (const single &k : slksingles)
            if (k.c == char(a)) return internal(k.cp, kind);
        if (a >= 'A' && a <= 'O' && slkaccents[a - 'A']) return internal(slkaccents[a - 'A'], kind);
        *kind = SE_UNKNOWN;
        return 240;
    }
    if (u1 && p[0] >= 32 && p[0] <= 47 && p[u0] >= 48 && p[u0] <= 63) {
        // Two characters: 32 + code div 16 and 48 + code mod 16.
        *used = u16(u0 + u1);
        const uchar c = uchar((p[0] - 32) * 16 + (p[u0] - 48));
        if (c < 32 || c == 127) {
            *kind = SE_CONTROL;  // a line break or another control character
            return ' ';
        }
        return c;
    }
    // Not known: the escape and up to two characters go, for the placeholder.
    *used = u16(u0 + u1);
    *kind = SE_UNKNOWN;
    return 240;
}

namespace {

struct picture {
    drcolor c1, c2;
    int stdkind;  // the built-in kind this writer's own picture stands for, or -1
    std::basic_string<uchar> text;  // length-prefixed custom-format text
};
struct font {
    std::basic_string<uchar> name;  // length-prefixed
    drcolor color;
    u16 size;
    u16 style;
};

// The state of one import.
struct reader {
    wsrec *ws;
    slkreadline readline;
    std::vector<u16> colw, rowh;
    u16 stdwidth, stdheight;
    std::vector<picture> pics;
    std::vector<font> fonts;
    s32 row = 0, col = 0;
    s32 lastrow = -1, lastcol = -1;  // from the B record
    s32 maxrow = -1, maxcol = -1;    // the rows and columns the file used
    s32 srcrow = 0, srccol = 0;
    u16 pendheight = 240;
    u16 protectedfile = 0;
    bool thousands = false;
    u16 autocalc = 1;
    u16 numerr = 0, toterr = 0;
    u16 kept = 0;     // formulas left out whose cells keep the file's values
    bool a1 = false;  // the writer's formulas use A1 references
    bool date1904 = false;  // the O record's V4: dates count from 1904
    bool own = false;       // written by this program: its functions mean what they mean here
    bool failed = false;
    u8 escmarks = 0;  // the kinds of escapes in the record's lines (1 << SE_...)
    // Texts with escapes that became the placeholder or a blank, and the
    // first cell of each kind.
    struct {
        u32 texts = 0;
        s32 row = 0, col = 0;
    } unknown, control;
};

reader *rd;

// A field: its letter and its text from p to end (end at the field's
// single ";" or the line's end).
struct field {
    uchar letter;
    uchar *text;
    uchar *end;
};

// The characters a field's text runs up to: ";" and the line's end.
struct fieldstops {
    bool at[256];
    constexpr fieldstops() : at() { at[0] = at[';'] = true; }
};
constexpr fieldstops fieldstop;

// The end of the field whose text starts at p: the next single ";".
uchar *fieldend(uchar *p) {
    for (;;) {
        while (!fieldstop.at[*p]) p++;
        if (*p != ';' || p[1] != ';') return p;
        p += 2;
    }
}

// The number at the start of the field text (sign and digits; blanks
// skipped), false when there is none. Values saturate far outside every
// valid range.
bool fieldint(const uchar *&p, const uchar *end, s32 *out) {
    const uchar *q = p;  // a local cursor: the bytes read cannot move it
    unsigned d;
    if (q < end && (d = unsigned(*q) - '0') <= 9) {
        // Digits at once, the common case.
        s32 v = s32(d);
        while (++q < end && (d = unsigned(*q) - '0') <= 9)
            if (v < 10000000) v = v * 10 + s32(d);
        p = q;
        *out = v;
        return true;
    }
    while (q < end && (*q == ' ' || *q == '\t')) q++;
    bool neg = false;
    if (q < end && (*q == '-' || *q == '+')) neg = *q++ == '-';
    if (q >= end || (d = unsigned(*q) - '0') > 9) {
        p = q;
        return false;
    }
    s32 v = 0;
    do {
        if (v < 10000000) v = v * 10 + s32(d);
    } while (++q < end && (d = unsigned(*q) - '0') <= 9);
    p = q;
    *out = neg ? -v : v;
    return true;
}
// Skips to the next digit, then reads the digits (getnum).
bool nextint(const uchar *&p, const uchar *end, s32 *out) {
    while (p < end && (*p < '0' || *p > '9')) p++;
    return fieldint(p, end, out);
}

// A 1-based row or column number in 1..32768 to a 0-based one.
bool rcnumber(const uchar *p, const uchar *end, s32 *out) {
    s32 v;
    if (!fieldint(p, end, &v) || v < 1 || v > LASTRC + 1) return false;
    *out = v - 1;
    return true;
}

// An X or Y field: the 0-based position, also one outside the sheet (at
// or below 0, past 32768), which the record then leaves out.
bool posnumber(const uchar *p, const uchar *end, s32 *out) {
    s32 v;
    if (!fieldint(p, end, &v)) return false;
    *out = v - 1;
    return true;
}

bool growto(std::vector<u16> &t, s32 index, u16 fill) {
    if (index < s32(t.size())) return true;
    size_t n = (size_t(index) / 256 + 1) * 256;
    try {
        t.resize(n, fill);
    } catch (...) {
        no_more_memory();
        return false;
    }
    return true;
}

// The current position lies outside the sheet: told once, the record left
// out.
bool outside() {
    if (rd->row >= 0 && rd->row <= LASTRC && rd->col >= 0 && rd->col <= LASTRC) return false;
    notecell(TXT_OUTSIDE, rd->row, rd->col);
    return true;
}

void used(s32 r, s32 c) {
    if (r > rd->maxrow) rd->maxrow = r;
    if (c > rd->maxcol) rd->maxcol = c;
}

// Makes the cell exist (its row vector reaches the column); apitem then
// points at it. False when memory ran out.
bool rsgetcell(s16 r, s16 c) {
    getcell(rd->ws, r, c);
    if (apitem) return true;
    // The row spans at once the columns from c that the bounds record
    // gives, up to 16 of them, so that the cells that follow find theirs
    // made; the empty ends and the room left over go after the import.
    const s32 room = rd->lastcol >= c ? (rd->lastcol - c + 1 < 16 ? rd->lastcol - c + 1 : 16) : 1;
    if (!enter_vector(rd->ws, r, c, s16(c + room - 1))) return false;
    // What getcell finds now: the new, empty cell of the row just spanned.
    aprow = eprow;
    ac1 = ec1;
    ac2 = ec2;
    apitem = epitem;
    aitem = zero_item;
    return true;
}

// Empties the cell rsgetcell just fetched when it has contents, keeping
// what the new contents take over: its marks, format and style (with a use
// of its own) and lock.
cellrec takecell() {
    cellrec keep = aitem;
    if (apitem && apitem->flags) {
        ssstyleinc(rd->ws, keep.style);
        blanker(rd->ws, apitem, 1);
    } else {
        keep = cellrec{};
        keep.fmt = apitem ? apitem->fmt : defdope;
        keep.style = apitem ? apitem->style : 0;
        keep.marks = apitem ? apitem->marks : 0;
        if (!apitem) keep.fmt = defdope;
        ssstyleinc(rd->ws, keep.style);
    }
    return keep;
}

// A number (num) or a text into the cell of attributes rsgetcell fetched,
// which keeps its marks, format and style: the cell, the sheet's counts and
// the entry state end as takecell and enter_item leave them. False when
// memory ran out (the cell is then empty).
bool quickentry(cellrec *cell, const double *num, const uchar *text, bool lockset, bool hidden) {
    wsrec *ws = rd->ws;
    ws->ordstale = 1;  // as the check of the cell's old contents sets it
    cellrec blank = *cell;
    blank.flags = blank.marks = 0;
    blank.fmt = blank.style = 0;
    eprow = aprow;
    ec1 = ac1;
    ec2 = ac2;
    epitem = cell;
    eitem = blank;
    cellrec c = *cell;
    if (num) {
        c.v.num = *num;
        c.flags = CK_NUMBER;
    } else if (text[0] <= STEXT_MAX) {
        memset(c.v.raw, 0, sizeof c.v.raw);
        memcpy(c.v.stext, text, size_t(text[0]) + 1);
        c.flags = CK_STEXT;
    } else if (lstr copy = stralloc(text)) {
        c.v.ltext = copy;
        c.flags = CK_LTEXT;
    } else {
        ssstylefree(ws, cell->style);
        if (ws->ncells > 0) ws->ncells--;
        *cell = blank;
        return false;
    }
    c.flags = u8(c.flags | (lockset ? CF_LOCKED : 0));
    c.fmt = u16((c.fmt & ~FMT_HIDDEN) | (hidden ? FMT_HIDDEN : 0));
    *cell = c;
    return true;
}

// ---- Records -----------------------------------------------------------------

// The fields after the record name: calls fn(letter, text, end) for each.
template <class F> void eachfield(uchar *p, F fn) {
    while (*p) {
        if (*p != ';') {
            p = fieldend(p);
            continue;
        }
        p++;
        if (!*p) break;
        uchar letter = *p++;
        uchar *end = fieldend(p);
        uchar *next = fn(letter, p, end);
        p = next ? next : end;
    }
}

void brecord(uchar *line) {
    s32 r = -1, c = -1;
    bool ok = true;
    eachfield(line + 1, [&](uchar l, uchar *t, uchar *e) -> uchar * {
        s32 v;
        if (l == 'Y' || l == 'X') {
            if (!rcnumber(t, e, &v)) ok = false;
            else if (l == 'Y') r = v;
            else c = v;
        }
        return nullptr;
    });
    if (!ok || r < 0 || c < 0) return;
    if (!ssvcheck(rd->ws, s16(r))) {
        rd->failed = true;
        return;
    }
    rd->lastrow = r;
    rd->lastcol = c;
    rd->row = r;
    rd->col = c;
}

// Writers whose formulas are in A1 style with ":" ranges and ";"
// separators, though their files carry no O record with an L field.
const char *const a1writers[] = {"CALCOOO32"};

void idrecord(uchar *line) {
    eachfield(line + 2, [&](uchar l, uchar *t, uchar *e) -> uchar * {
        if (l == 'N') rd->protectedfile++;
        if (l == 'P') rd->own = size_t(e - t) == 4 && memcmp(t, "Vrlx", 4) == 0;
        if (l == 'P')
            for (const char *w : a1writers)
                if (size_t(e - t) == strlen(w) && memcmp(t, w, strlen(w)) == 0) {
                    rd->a1 = true;
                    rd->ws->refstyle = RS_A1;  // as the O record's L field would
                }
        return nullptr;
    });
}

// A formula of an A1 writer (its ";;" already single), read with the
// function table and argument corrections of the R1C1 formulas, into code.
// The code length, 0 when it does not compile or uses a function whose
// meaning differs here.
u16 a1formula(wsrec *ws, const std::string &text, u8 *code) {
    s16 kr = rrr, kc = ccc;
    wsrec *kw = www;
    rrr = s16(rd->row);
    ccc = s16(rd->col);
    www = ws;
    rsa1 = 1;
    u16 n = mpparser(text.c_str(), code);
    rsa1 = 0;
    if (n && rsstop && *rsstop) n = 0;  // the formula must end at the field's end
    if (n && !ssverifyformula(code, n)) n = 0;  // kept out, never run
    www = kw;
    rrr = kr;
    ccc = kc;
    return n;
}

void orecord(uchar *line) {
    eachfield(line + 1, [&](uchar l, uchar *t, uchar *e) -> uchar * {
        if (l == 'L') rd->ws->refstyle = RS_A1;
        if (l == 'M') rd->autocalc = 0;
        s32 v;
        const uchar *q = t;
        if (l == 'V' && fieldint(q, e, &v)) rd->date1904 = v == 4;  // the date system: 4 counts from 1904
        return nullptr;
    });
}

// The cell shows its number as a date: a built-in date kind, or a custom
// format whose section for it holds a date or time field.
bool showsdate(wsrec *ws, const cellrec &c) {
    const u16 k = fmt_kind(c.fmt);
    if (k >= FK_DATE && k < FK_TIME) return true;
    if (k != FK_CUSTOM || c.style >= ws->nstyles || !ws->styles[c.style].fmttext) return false;
    uchar out[LSTR_BUF];
    return !(custom_format(&c.v.num, 0, ws->styles[c.style].fmttext, out) & 1);
}

// A file of the 1904 date system: the numbers its cells show as dates
// move to this program's day count (1462 days on), so that they show the
// dates they showed there; told once with the count.
void movedates(wsrec *ws) {
    u32 moved = 0;
    s32 fr = 0, fc = 0;
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *row = ws->rowtab[r];
        if (!row) continue;
        for (s32 c = row->c1; c <= row->c2; c++) {
            cellrec &cell = *row->cell(s16(c));
            if (cellkind(&cell) != CK_NUMBER || (cell.flags & CF_FORMULA) || !showsdate(ws, cell)) continue;
            cell.v.num += 1462;
            if (moved++ == 0) fr = r, fc = c;
        }
    }
    if (moved) notefile(TXT_DATES1904, s32(moved), notecellname(fr, fc).c_str());
}

// Picture field: the rest of the line in the foreign picture language.
uchar *dopictfmt(uchar *text) {
    uchar pic[LSTR_BUF];
    size_t n = strlen(reinterpret_cast<const char *>(text));
    if (n > LSTR_MAX) n = LSTR_MAX;
    pic[0] = uchar(n);
    memcpy(pic + 1, text, n);
    uchar res[LSTR_BUF + 1];
    picture p{};
    u16 isdate = 0;
    u16 at = mscustparse(pic, res, &p.c1, &p.c2, &isdate);
    p.text.assign(res, size_t(res[0]) + 1);
    p.stdkind = -1;
    const std::string raw(reinterpret_cast<char *>(pic + 1), at > n ? n : at);
    for (int k = 0; k < 14 && p.stdkind < 0; k++)
        if (raw == slkstdpicture(k)) p.stdkind = k;
    rd->pics.push_back(std::move(p));
    return text + (at > n ? n : at);
}

// A font record: every field of the line. False for a damaged one.
bool dofntfmt(uchar *line) {
    font f{};
    f.name.push_back(0);
    f.color = blackrgb;
    bool ok = true;
    eachfield(line + 1, [&](uchar l, uchar *t, uchar *e) -> uchar * {
        const uchar *q = t;
        s32 v;
        switch (l) {
        case 'E':
        case 'F': {
            size_t n = size_t(e - t) > LSTR_MAX ? size_t(LSTR_MAX) : size_t(e - t);
            f.name.assign(1, uchar(n));
            f.name.append(t, n);
            break;
        }
        case 'L':
            if (fieldint(q, e, &v))
                for (int i = 0; i < SLK_NCOLORS; i++)
                    if (slkcolortbl[i].number == v) f.color = slkcolortbl[i].color;
            break;
        case 'M':
            if (fieldint(q, e, &v) && v >= 0) f.size = u16(v / 20 > 255 ? 255 : v / 20);
            break;
        case 'S':
            for (const uchar *s = t; s < e; s++) {
                if (*s == 'U') f.style |= FONT_UNDERLINE;
                if (*s == 'O') f.style |= FONT_OUTLINE;
                if (*s == 'H') f.style |= FONT_SHADOW;
            }
            break;
        case 'P':
            ok = false;
            break;
        default:
            break;
        }
        return nullptr;
    });
    if (ok) rd->fonts.push_back(std::move(f));
    return ok;
}

void precord(uchar *line) {
    uchar *p = line + 1;
    while (*p == ';' && !rd->failed) {
        if (p[1] == 'P') {
            p = dopictfmt(p + 2);
            continue;
        }
        // A font record that cannot be read is left out (a plain font keeps
        // the numbers of the later ones), never the file.
        if (!dofntfmt(line)) {
            font f{};
            f.name.push_back(0);
            f.color = blackrgb;
            rd->fonts.push_back(std::move(f));
            notefile(TXT_BADFMTREC);
        }
        return;
    }
}

void nnrecord(uchar *line) {
    if (strncmp(reinterpret_cast<char *>(line), "NN;N", 4) != 0) return;
    uchar *p = line + 4;
    uchar *e = fieldend(p);
    if (*e != ';' || e[1] != 'E') return;
    uchar name[LSTR_BUF];
    size_t n = size_t(e - p) > LSTR_MAX ? size_t(LSTR_MAX) : size_t(e - p);
    name[0] = uchar(n);
    for (size_t i = 0; i < n; i++) name[1 + i] = p[i] == '.' ? '_' : p[i];
    if (!n || !((c_info[name[1]] & CC_LETTER) || name[1] == '_')) return;
    for (size_t i = 1; i <= n; i++)
        if (!((c_info[name[i]] & CC_ALNUM) || name[i] == '_')) return;
    uchar *d = e + 2;
    uchar *de = fieldend(d);
    std::string def(reinterpret_cast<char *>(d), size_t(de - d));
    for (char &ch : def) ch = char(c_lower[uchar(ch)]);
    s16 b[4];
    u16 prefixed;
    const char *sheet;
    s16 kr = rrr, kc = ccc;
    rrr = 0;
    ccc = 0;
    u16 ok = rscvtregion(def.c_str(), b, &prefixed, &sheet);
    u16 abs = refabs;
    rrr = kr;
    ccc = kc;
    if (!ok || prefixed) return;
    uchar ref[BLKNAME_BUF + 8];
    ssmakeblk(ref, b[0], u16(b[1]), b[2], b[3], abs, RS_A1);
    if (!ssaddname(name, ref)) {
        // A name the sheet refuses is skipped; only memory ends the import.
        if (cerror == 21) rd->failed = true;
    }
}

// Reads a cell format "F", "-", decimals, alignment into fmt.
void readformat(const uchar *t, const uchar *e, u16 *fmt) {
    if (t >= e) return;
    const uchar letter = *t++;
    u16 f = *fmt;
    switch (letter) {
    case '$': f = u16((f & ~FMT_KIND) | (FK_CURRENCY << 4) | FMT_THOUSANDS); break;
    case 'F': f = u16((f & ~FMT_KIND) | (FK_FIXED << 4) | FMT_THOUSANDS); break;
    case '%': f = u16((f & ~FMT_KIND) | (FK_PERCENT << 4)); break;
    case 'E': f = u16((f & ~FMT_KIND) | (FK_SCIENTIFIC << 4)); break;
    case 'G': case 'C': case '*': f = u16(f & ~FMT_KIND); break;
    case 'D': f = u16(f & ~0x2000); break;
    default: break;
    }
    if (rd->thousands) f |= FMT_THOUSANDS;
    if (t < e && *t == '-') {
        f |= FMT_NEGDEC;
        t++;
    }
    s32 v;
    const uchar *q = t;
    if (nextint(q, e, &v)) {
        if (v >= 0 && v <= 15) f = u16((f & ~FMT_DECIMALS) | v);
        t = q;
    }
    if (t < e) {
        f = u16(f & ~FMT_ALIGN);
        if (*t == 'L') f |= 0x1000;
        else if (*t == 'C') f |= 0x2000;
        else if (*t == 'R') f |= 0x3000;
        t++;
    }
    *fmt = f;
}

void frecord(uchar *line) {
    wsrec *ws = rd->ws;
    const stylerec &s0 = ws->styles[0];
    bool cellfmt = false, kindfield = false;
    const picture *pic = nullptr;
    const font *fnt = nullptr;
    u16 fstyle = 0, borders = 0, fmt = defdope;
    drcolor tc = s0.textcolour, nc = s0.negcolour;
    eachfield(line + 1, [&](uchar l, uchar *t, uchar *e) -> uchar * {
        const uchar *q = t;
        s32 v, a, b, w;
        switch (l) {
        case 'D': {
            u16 dummy = 0;
            readformat(t, e, &dummy);
            // the width after the format
            const uchar *z = t;
            if (z < e) z++;
            if (z < e && *z == '-') z++;
            while (z < e && *z >= '0' && *z <= '9') z++;
            if (z < e) z++;
            if (fieldint(z, e, &w) && w >= 0 && w < 256) {
                rd->stdwidth = u16(w * 144);
                for (u16 &x : rd->colw) x = rd->stdwidth;
            }
            break;
        }
        case 'F':
            readformat(t, e, &fmt);
            cellfmt = true;
            kindfield = t < e && (*t == '$' || *t == 'F' || *t == '%' || *t == 'E');
            break;
        case 'P':
            if (fieldint(q, e, &v) && v >= 0 && size_t(v) < rd->pics.size()) {
                pic = &rd->pics[size_t(v)];
                tc = pic->c1;
                nc = pic->c2;
            }
            cellfmt = true;
            break;
        case 'S':
            for (const uchar *s = t; s < e; s++) {
                switch (*s) {
                case 'D': fstyle |= FONT_BOLD; break;
                case 'I': fstyle |= FONT_ITALIC; break;
                case 'L': borders |= CM_LEFT; break;
                case 'R': borders |= CM_RIGHT; break;
                case 'T': borders |= CM_TOP; break;
                case 'B': borders |= CM_BOTTOM; break;
                case 'M': {
                    const uchar *z = s + 1;
                    if (fieldint(z, e, &v)) {
                        if (v < 1) v = 1;
                        if (size_t(v) <= rd->fonts.size()) {
                            fnt = &rd->fonts[size_t(v) - 1];
                            fstyle |= fnt->style;
                            if (fnt->color != blackrgb && tc == s0.textcolour && nc == s0.negcolour)
                                tc = nc = fnt->color;
                        }
                        s = z - 1;
                    }
                    break;
                }
                default: break;
                }
            }
            cellfmt = true;
            break;
        case 'W':
            if (fieldint(q, e, &a) && fieldint(q, e, &b) && fieldint(q, e, &w) && a >= 1 && b >= a &&
                b <= LASTRC + 1 && w >= 0 && w < 456) {
                if (!growto(rd->colw, b - 1, rd->stdwidth)) {
                    rd->failed = true;
                    break;
                }
                for (s32 i = a - 1; i <= b - 1; i++) rd->colw[size_t(i)] = u16(w * 144);
                if (b - 1 > rd->maxcol && b - 1 < 256) rd->maxcol = b - 1;
            }
            break;
        case 'M':
            if (fieldint(q, e, &v)) rd->pendheight = u16(v < 20 ? 0 : (v - 20 > 65535 ? 65535 : v - 20));
            break;
        case 'R':
            if (rcnumber(t, e, &v)) {
                if (!growto(rd->rowh, v, rd->stdheight)) {
                    rd->failed = true;
                    break;
                }
                rd->rowh[size_t(v)] = rd->pendheight;
                if (v > rd->maxrow) rd->maxrow = v;
            }
            break;
        case 'E': ws->view[VIEW_FLAGS] &= u16(~0x100); break;
        case 'G': ws->view[VIEW_FLAGS] |= 0x20; break;
        case 'H': ws->view[VIEW_FLAGS] |= 0x2000; break;
        case 'K': rd->thousands = true; break;
        case 'N':
            if (nextint(q, e, &a) && nextint(q, e, &b) && b > 0 && b < 256) ws->styles[0].points = u16(b);
            break;
        case 'X':
            if (posnumber(t, e, &v)) rd->col = v;
            break;
        case 'Y':
            if (posnumber(t, e, &v)) rd->row = v;
            break;
        default: break;
        }
        return nullptr;
    });
    if (rd->failed || !cellfmt) return;
    if (outside()) return;  // a format without a cell it can reach
    stylerec proto{};
    proto.pattern = s0.pattern;
    proto.textcolour = tc;
    proto.negcolour = nc;
    proto.fontname = fnt && fnt->name[0] ? const_cast<uchar *>(fnt->name.data()) : s0.fontname;
    proto.points = fnt && fnt->size ? fnt->size : s0.points;
    proto.fstyle = fstyle;
    uchar code[LSTR_BUF + 1];
    // This program's own pictures stand for the built-in kinds: dates and
    // times take their kind, numbers the kind of the F field.
    if (pic && pic->stdkind >= 0) {
        if (pic->stdkind >= FK_DATE) fmt = u16((fmt & ~FMT_KIND) | (pic->stdkind << 4));
        else if (pic->stdkind > 0 && !kindfield) fmt = u16((fmt & ~(FMT_KIND | FMT_DECIMALS)) | (pic->stdkind << 4) | 2);
        else if (pic->stdkind == 0 && !kindfield) fmt = u16(fmt & ~FMT_KIND);  // General
        pic = nullptr;
    }
    if (pic && pic->text[0]) {
        memcpy(code, pic->text.data(), pic->text.size());
        if (custom_parse(code) == -1) {
            proto.fmttext = code;
            fmt = u16((fmt & 0xFF0F) | 0xE0);
        } else {
            notefile(TXT_BADFMTREC);
        }
    }
    u16 idx;
    const s16 r = s16(rd->row), c = s16(rd->col);
    if (!rsgetcell(r, c)) {
        rd->failed = true;
        return;
    }
    cellrec *cell = apitem;  // a style does not move the row
    if (!ssstylealloc(ws, &proto, &idx)) {
        rd->failed = true;
        return;
    }
    if (cell->flags & CF_CLEARED) blanker(ws, cell, 0);
    if (cell->flags == 0) {
        cell->flags = CK_ATTR;
        ws->ncells++;
    } else {
        ssstylefree(ws, cell->style);
    }
    cell->style = idx;
    cell->marks = u8((cell->marks & ~CM_BORDERS) | borders);
    cell->fmt = u16(fmt | (cell->fmt & FMT_HIDDEN));
    used(r, c);
}

void decodeline(uchar *line);

// The escapes of a C record's lines that did not become their letters,
// counted with the record's cell.
void escapesof(s32 r, s32 c) {
    auto count = [&](auto &k) {
        if (k.texts++ == 0) {
            k.row = r;
            k.col = c;
        }
    };
    if (rd->escmarks & (1u << SE_LACKS)) countlost(r, c);
    if (rd->escmarks & (1u << SE_UNKNOWN)) count(rd->unknown);
    if (rd->escmarks & (1u << SE_CONTROL)) count(rd->control);
}

// A formula that does not compile: counted and asked about; the cell
// keeps the value the record gave before it (a later K field gives one
// too), else it holds the formula's text. False when the user stopped.
enum vkind { V_NONE, V_NUM, V_TEXT, V_ERR };
bool failedformula(uchar *p, uchar *e, bool hasvalue, uchar *text, vkind *vtype, bool *fmltext) {
    rd->numerr++;
    const u16 ask = hasvalue ? TXT_FMLASK_KEEP : TXT_FMLASK_IN;  // the cell keeps the value, or the text
    if (!rd->toterr && !slkaskformula(ask, s16(rd->row), s16(rd->col), &rd->toterr)) {
        rd->failed = true;
        return false;
    }
    rd->toterr = 1;  // asked once for the file
    if (hasvalue) return true;
    u32 k = 0;
    for (uchar *s = p; s < e && k < LSTR_MAX; s++) {
        if (*s == ';' && s + 1 < e && s[1] == ';') s++;
        text[++k] = *s;
    }
    text[0] = uchar(k);
    *vtype = V_TEXT;
    *fmltext = true;
    return true;
}

// A C record (a text without its closing quote takes the next line's
// fields).
void crecord(uchar *line) {
    wsrec *ws = rd->ws;
    bool lockset = false, lockclear = false, hidden = false, shared = false;
    vkind vtype = V_NONE;
    bool unread = false;  // a formula of the record did not compile
    double num = 0;
    u16 errcode = 0;
    uchar text[LSTR_BUF + 1];
    text[0] = 0;
    u8 code[TOKBUF_SIZE];
    u16 codelen = 0;
    bool fmltext = false;  // the value is the text of a formula that failed
    bool textcut = false;  // the text was longer than 255 characters
    s32 sr = rd->srcrow, sc = rd->srccol;
    std::string joined;  // a text's two lines, when its line break is in the file
    uchar *p = line + 1;
    while (*p && !rd->failed) {
        if (*p != ';') {
            p = fieldend(p);
            continue;
        }
        p++;
        const uchar l = *p;
        if (!l) break;
        p++;
        uchar *e = fieldend(p);
        s32 v;
        switch (l) {
        case 'X':
            if (posnumber(p, e, &v)) rd->col = v;
            break;
        case 'Y':
            if (posnumber(p, e, &v)) rd->row = v;
            break;
        case 'R':
            if (rcnumber(p, e, &v)) sr = v;
            break;
        case 'C':
            if (rcnumber(p, e, &v)) sc = v;
            break;
        case 'S': shared = true; break;
        case 'H': hidden = true; break;
        case 'N':
            lockclear = true;
            lockset = false;
            break;
        case 'P':
            if (rd->protectedfile) {
                lockset = true;
                lockclear = false;
            }
            break;
        case 'K': {
            if (shared) break;
            uchar *t = p;
            while (t < e && (*t == ' ' || *t == '\t')) t++;
            if (t < e && *t == '"' && !codelen) {
                // The text runs to the last quote before the field's end.
                uchar *q = e;
                while (q > t + 1 && q[-1] != '"') q--;
                if (q <= t + 1) {
                    // No closing quote: the fields go on in the next line.
                    uchar *next = nullptr;
                    if (!rd->readline(&next) || !next) {
                        p = e;
                        break;
                    }
                    decodeline(next);
                    if (*next != ';' && strchr(reinterpret_cast<char *>(next), '"') &&
                        size_t(e - p) + strlen(reinterpret_cast<char *>(next)) < 4 * LSTR_MAX) {
                        // Other writers break a text's line as it is: the
                        // text goes on in the next line up to its quote, the
                        // break read as a blank (and told).
                        std::string j(reinterpret_cast<char *>(p - 2), size_t(e - p) + 2);
                        j += ' ';
                        j += reinterpret_cast<char *>(next);
                        joined.swap(j);
                        rd->escmarks |= u8(1u << SE_CONTROL);
                        line = p = reinterpret_cast<uchar *>(joined.data());
                        continue;
                    }
                    line = next;
                    p = next;
                    continue;
                }
                u32 n = 0;
                uchar *s = t + 1;
                if (!memchr(s, ';', size_t(q - 1 - s))) {
                    // No ";" to make single: the letters as they stand.
                    n = u32(q - 1 - s) < LSTR_MAX ? u32(q - 1 - s) : u32(LSTR_MAX);
                    memcpy(text + 1, s, n);
                    s += n;
                }
                for (; s < q - 1 && n < LSTR_MAX; s++) {
                    if (*s == ';' && s + 1 < q - 1 && s[1] == ';') s++;
                    text[++n] = *s;
                }
                if (s < q - 1) textcut = true;
                text[0] = uchar(n);
                vtype = V_TEXT;
                fmltext = false;
            } else if (!codelen) {
                uchar *kend = e;
                while (kend > t && (kend[-1] == ' ' || kend[-1] == '\t')) kend--;
                const size_t klen = size_t(kend - t);
                if (klen == 4 && memcmp(t, "TRUE", 4) == 0) {
                    num = 1;
                    vtype = V_NUM;
                } else if (klen == 5 && memcmp(t, "FALSE", 5) == 0) {
                    num = 0;
                    vtype = V_NUM;
                } else {
                    const uchar *s = t;
                    double d = 0;
                    if (plaindecimal(t, kend, &d)) {
                        s = kend;
                    } else {
                        const u8 keep = decimal_separator;
                        decimal_separator = '.';
                        zoratof(&s, &d, kend);
                        decimal_separator = keep;
                    }
                    if (klen && s == kend && std::isfinite(d)) {
                        num = d;
                        vtype = V_NUM;
                    } else if (errorcode(reinterpret_cast<const char *>(t), klen, &errcode)) {
                        vtype = V_ERR;  // #N/A, #DIV/0!, ...: the nearest error value
                    } else {
                        // Not a number nor an error value: its text.
                        size_t n = klen > LSTR_MAX ? size_t(LSTR_MAX) : klen;
                        text[0] = uchar(n);
                        memcpy(text + 1, t, n);
                        vtype = n ? V_TEXT : V_NONE;
                    }
                }
                fmltext = false;
            }
            break;
        }
        case 'E': {
            if (rd->row < 0 || rd->row > LASTRC || rd->col < 0 || rd->col > LASTRC) break;  // left out below
            if (rd->a1) {
                // The formula runs to the field's end, its ";" doubled.
                std::string f;
                for (uchar *s = p; s < e; s++) {
                    if (*s == ';' && s + 1 < e && s[1] == ';') s++;
                    f += char(*s);
                }
                u16 n = a1formula(ws, f, code);
                if (n) {
                    codelen = n;
                } else {
                    unread = true;
                    failedformula(p, e, vtype != V_NONE && !fmltext, text, &vtype, &fmltext);
                }
                break;
            }
            s16 kr = rrr, kc = ccc;
            rrr = s16(rd->row);
            ccc = s16(rd->col);
            wsrec *kw = www;
            www = ws;
            u16 n = mpparser(reinterpret_cast<char *>(p), code);
            const uchar *stop = rsstop;
            www = kw;
            rrr = kr;
            ccc = kc;
            // The formula must end at the field's end.
            if (n && stop && *stop != 0 && *stop != ';') {
                n = 0;
                p_err = 4;
            }
            if (n) {
                codelen = n;
                e = const_cast<uchar *>(stop);
            } else {
                unread = true;
                failedformula(p, e, vtype != V_NONE && !fmltext, text, &vtype, &fmltext);
            }
            break;
        }
        default: break;
        }
        p = e;
    }
    if (rd->failed || outside()) return;
    if (rd->escmarks & ~1u) escapesof(rd->row, rd->col);
    if (unread && !fmltext && vtype != V_NONE) rd->kept++;  // the cell keeps the file's value
    if (textcut) notecell(TXT_TEXTCUT, rd->row, rd->col);
    const s16 r = s16(rd->row), c = s16(rd->col);
    used(r, c);
    if (shared) {
        rd->srcrow = sr;
        rd->srccol = sc;
        if ((sr == r && sc == c) || sr > LASTRC || sc > LASTRC) return;
        if (!rsgetcell(r, c)) {
            rd->failed = true;
            return;
        }
        getcell(ws, r, c);
        if (apitem->flags) blanker(ws, apitem, 1);
        if (!enter_vector(ws, r, c, c) || !ssdocopy(ws, s16(sr), s16(sc), ws, CT_ALL)) rd->failed = true;
        return;
    }
    rd->srcrow = sr;
    rd->srccol = sc;
    if (vtype == V_NONE && !codelen) {
        if (!lockset && !lockclear && !hidden) {
            if (!rsgetcell(r, c)) rd->failed = true;
            return;
        }
        if (!rsgetcell(r, c)) {
            rd->failed = true;
            return;
        }
        cellrec *cell = apitem;
        if (cell->flags & CF_CLEARED) blanker(ws, cell, 0);
        if (cell->flags == 0) {
            cell->flags = CK_ATTR;
            cell->fmt = defdope;
            cell->style = 0;
            ssstyleinc(ws, 0);
            ws->ncells++;
        }
        cell->flags = u8((cell->flags & ~CF_LOCKED) | (lockset ? CF_LOCKED : 0));
        cell->fmt = u16((cell->fmt & ~FMT_HIDDEN) | (hidden ? FMT_HIDDEN : 0));
        return;
    }
    if (!rsgetcell(r, c)) {
        rd->failed = true;
        return;
    }
    if (sylkquickentry && !codelen && (vtype == V_NUM || vtype == V_TEXT) && cellkind(apitem) == CK_ATTR &&
        !(apitem->flags & (CF_CLEARED | CF_FORMULA))) {
        if (!quickentry(apitem, vtype == V_NUM ? &num : nullptr, text, lockset, hidden)) rd->failed = true;
        return;
    }
    cellrec proto = takecell();
    proto.fmt = u16((proto.fmt & ~FMT_HIDDEN) | (hidden ? FMT_HIDDEN : 0));
    proto.flags = lockset ? CF_LOCKED : 0;
    u16 ok;
    if (codelen) {
        ok = enter_item(ws, r, c, code, &proto, EK_FORMULA, codelen);
    } else if (vtype == V_NUM) {
        proto.v.num = num;
        ok = enter_item(ws, r, c, nullptr, &proto, EK_NUMBER, 0);
    } else if (vtype == V_ERR) {
        ok = entererror(ws, r, c, &proto, errcode);
    } else {
        ok = enter_item(ws, r, c, text, &proto, EK_TEXT, 0);
    }
    ssstylefree(ws, proto.style);  // the use takecell kept
    if (!ok) rd->failed = true;
}

// Bytes 128-255 outside an escape come in the external character set.
// The characters that end the plain start of a line: NUL, escape and every
// character outside ASCII.
struct stopchars {
    bool at[256];
    constexpr stopchars() : at() {
        at[0] = at[27] = true;
        for (int c = 128; c < 256; c++) at[c] = true;
    }
};
constexpr stopchars decodestop;

// Eight bytes of a line with no byte 27 and none with its top bit set.
inline bool plainword(const uchar *at) {
    u64 w;
    memcpy(&w, at, 8);
    const u64 x = w ^ 0x1B1B1B1B1B1B1B1BULL;
    return !((w | ((x - 0x0101010101010101ULL) & ~x)) & 0x8080808080808080ULL);
}

void decodefrom(uchar *line, size_t i);

// The plain start of the line stays as it is. Eight bytes at a time
// within the line: any byte 27 or with its top bit set stops the run.
void decodeline(uchar *line) {
    // Letters without an internal code, as the line reader decoded a UTF-8
    // line or as the bytes below translate: counted with the record's cell.
    if (linelost()) rd->escmarks |= u8(1u << SE_LACKS);
    const size_t len = strlen(reinterpret_cast<const char *>(line));
    size_t i = 0;
    for (; i + 8 <= len; i += 8)
        if (!plainword(line + i)) break;
    // Every word plain: the rest, as the last eight bytes of the line, too.
    if (i + 8 > len && (i == len || (len >= 8 && plainword(line + len - 8)))) return;
    decodefrom(line, i);
}

// The line decoded from byte i on, where a plain run of it ends.
[[gnu::noinline]] void decodefrom(uchar *line, size_t i) {
    uchar *s = line + i;
    while (!decodestop.at[*s]) s++;
    uchar *w = s;
    const bool internal = linesinternal();  // a UTF-8 file's line
    while (*s) {
        if (*s == 27) {
            u16 n;
            u8 kind;
            uchar ch = mpchars(s + 1, &n, &kind);
            s += 1 + n;
            rd->escmarks |= u8(1u << kind);
            *w++ = ch;
            if (ch == ';') *w++ = ';';  // still one character of its field (the escape took 3 or more)
            continue;
        }
        if (*s >= 128) {
            uchar one = *s++;
            if (!internal && ec2wc(&one, 1)) rd->escmarks |= u8(1u << SE_LACKS);
            *w++ = one;
            continue;
        }
        *w++ = *s++;
    }
    *w = 0;
}

}  // namespace

bool sylkquickentry = true;

u16 ssrdsylk(slkreadline readline) {
    wsrec *ws = www;
    if (!ws || !readline) return 0;
    issylk = 1;
    slkloadcolors();
    slkdecguard dg;
    reader r;
    r.ws = ws;
    r.readline = readline;
    r.stdwidth = ws->ncolsz > 0 ? ws->colsz[ws->ncolsz - 1].twips : 1480;
    r.stdheight = ws->nrowsz > 0 ? ws->rowsz[ws->nrowsz - 1].twips : 300;
    r.pendheight = 240;
    try {
        r.colw.assign(256, r.stdwidth);
        r.rowh.assign(256, r.stdheight);
    } catch (...) {
        no_more_memory();
        return 0;
    }
    rd = &r;
    ws->autocalc = 0;
    ws->refstyle = RS_R1C1;
    uchar *line = nullptr;
    bool ended = false;
    while (!r.failed && readline(&line) && line) {
        r.escmarks = 0;
        decodeline(line);
        rsforeign = !r.own;
        switch (line[0]) {
        case 'B': brecord(line); break;
        case 'C': crecord(line); break;
        case 'F': frecord(line); break;
        case 'I':
            if (line[1] == 'D') idrecord(line);
            break;
        case 'N':
            if (line[1] == 'N') nnrecord(line);
            break;
        case 'O': orecord(line); break;
        case 'P': precord(line); break;
        case 'E':
            if (line[1] == 0 || line[1] == ';') ended = true;
            break;
        default: break;
        }
        if (ended) break;
    }
    if (!r.failed && !ended && (fstatus == FL_OK || fstatus == FL_EOF)) notefile(TXT_ENDSEARLY);
    u16 ok = 0;
    if (!r.failed) {
        ws->autocalc = r.autocalc;
        ws->calcall = 1;
        ws->ordstale = 1;
        ssshrink(ws);
        ssfreeroom(ws);
        if (r.date1904) movedates(ws);
        // Widths and heights of the rows and columns the file used.
        s32 lc = r.lastcol >= 0 ? r.lastcol : r.maxcol;
        s32 lr = r.lastrow >= 0 ? r.lastrow : r.maxrow;
        if (r.lastcol >= 0 && r.maxcol > lc) lc = r.maxcol;
        if (r.lastrow >= 0 && r.maxrow > lr) lr = r.maxrow;
        if (lc >= s32(r.colw.size())) lc = s32(r.colw.size()) - 1;
        if (lr >= s32(r.rowh.size())) lr = s32(r.rowh.size()) - 1;
        www = ws;
        ok = 1;
        if (lc >= 0 && !ssrewidth(r.colw.data(), s16(lc), 1)) ok = 0;
        if (ok && lr >= 0 && !ssrewidth(r.rowh.data(), s16(lr), 0)) ok = 0;
    }
    if (r.unknown.texts) notefile(TXT_ESCUNKNOWN, s32(r.unknown.texts), notecellname(r.unknown.row, r.unknown.col).c_str());
    if (r.control.texts) notefile(TXT_ESCCONTROL, s32(r.control.texts), notecellname(r.control.row, r.control.col).c_str());
    if (r.toterr && r.numerr) {
        slkcountreport(r.numerr, r.kept);
    }
    rd = nullptr;
    rsforeign = 0;
    www = ws;
    return ok;
}
