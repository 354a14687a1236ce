// BIFF 2 import: the records of a BIFF version 2 worksheet into `www`.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/verify.h"
#include "engine/reftext.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/errforms.h"
#include "files/biff.h"
#include "files/filenotes.h"
#include "files/foreignfmt.h"
#include "files/native.h"
#include "files/textfile.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/custfmt.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "sheetwin/sheetwin.h"

// Frees what a cell holds before it is entered again.
static void ssclearcell(wsrec *ws, s16 r, s16 c) {
    getcell(ws, r, c);
    if (apitem && apitem->flags) blanker(ws, apitem, 1);
}

bool ssputtext(wsrec *ws, s16 r, s16 c, const std::string &t, const cellrec &proto) {
    uchar buf[LSTR_BUF + 1];
    buf[0] = uchar(t.size() > LSTR_MAX ? size_t(LSTR_MAX) : t.size());
    memcpy(buf + 1, t.data(), buf[0]);
    ssclearcell(ws, r, c);
    return enter_item(ws, r, c, buf, &proto, EK_TEXT, 0) != 0;
}

bool ssputnum(wsrec *ws, s16 r, s16 c, double v, const cellrec &proto) {
    cellrec p = proto;
    p.v.num = v;
    ssclearcell(ws, r, c);
    return enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0) != 0;
}

namespace {

enum { RECMAX = 2080, FMT_FILL = 4 };

u16 rd16(const u8 *p) { return u16(p[0] | (p[1] << 8)); }
double rdf64(const u8 *p) {
    double d;
    memcpy(&d, p, 8);
    return d;
}

struct namerow {
    bool isref;
    std::string name, text;
};
struct extrow {
    std::string name;
    bool usable;
    std::vector<std::string> names;
};

struct tables final : biffnames {
    std::vector<namerow> names;
    std::vector<extrow> sheets;
    const std::string *name(u16 i, bool *isref) const override {
        if (i >= names.size()) return nullptr;
        *isref = names[i].isref;
        return &names[i].name;
    }
    const std::string *extsheet(u16 i, bool *usable) const override {
        if (i >= sheets.size()) return nullptr;
        *usable = sheets[i].usable;
        return &sheets[i].name;
    }
    const std::string *extname(u16 i, u16 j) const override {
        if (i >= sheets.size() || j >= sheets[i].names.size()) return nullptr;
        return &sheets[i].names[j];
    }
};

// The state of one import.
struct reader {
    wsrec *ws;
    const u8 *data;
    u32 len;
    tables tab;
    std::vector<std::string> fmttbl;
    u16 fmtmax = 0;
    std::vector<u16> xftbl;
    u16 xf_in = 0;
    u16 stylenr = 0;
    std::vector<u16> fontmap;  // the style of each font
    stylerec fonttemplate{};
    u16 externcount = 0;
    bool externcounted = false;
    s32 dimr1 = -1, dimr2 = -1, dimc1 = 0, dimc2 = 0;
    bool dims = false;
    s32 currow = -1;
    s32 lastcellrow = -1;
    std::string header, footer;
    bool is1904 = false;
    u32 moved = 0;  // date cells moved from the 1904 day count, the first at:
    s32 movedrow = 0, movedcol = 0;
    bool winprotect = false;
    bool external = false;  // texts in the external character set
    cellrec tmpl{};
    bool tmpldate = false;
    bool lasttable = false, tabletext = false;  // the last formula: a table's, text
    s16 tabler = 0, tablec = 0;
    std::vector<size_t> unadded;  // names to list at the end
    bool failed = false;
    bool damaged = false;
};

reader *rd;

// A text of the file in this program's character set.
std::string filetext(const u8 *p, u32 n) {
    std::string s(reinterpret_cast<const char *>(p), n);
    if (rd->external && n) bifflost += ec2wc(reinterpret_cast<uchar *>(&s[0]), n);
    return s;
}

void lstrof(const std::string &s, uchar *out) {
    size_t n = s.size() > LSTR_MAX ? size_t(LSTR_MAX) : s.size();
    out[0] = uchar(n);
    memcpy(out + 1, s.data(), n);
    out[n + 1] = 0;
}

void clearcell(s16 r, s16 c) { ssclearcell(rd->ws, r, c); }
bool entertext(s16 r, s16 c, const std::string &t, const cellrec &proto) { return ssputtext(rd->ws, r, c, t, proto); }
bool enternum(s16 r, s16 c, double v, const cellrec &proto) { return ssputnum(rd->ws, r, c, v, proto); }

// ---- Cell attributes ------------------------------------------------------------

// Format index 0, general, shows 15 significant digits.
const u16 stdfmts[20] = {0x0F, 0x10, 0x12, 0x210, 0x212, 0xE0, 0xE0, 0xE0, 0xE0, 0x30,
                         0x32, 0x42, 0x80, 0x50, 0x60, 0x70, 0xB0, 0xA0, 0xD0, 0xC0};

// Builds the cell template from the three attribute bytes; false when
// memory ran out.
bool shadcell();
bool adcstfmt(u16 fmtindex);

bool getattrb(const u8 *a) {
    wsrec *ws = rd->ws;
    cellrec t{};
    t.fmt = 0;
    rd->tmpldate = false;
    u16 xf = a[0] & 0x3F;
    if (xf == 63) xf = rd->xf_in;
    if (a[0] & 0x80) t.fmt |= FMT_HIDDEN;
    if (a[0] & 0x40) t.flags |= CF_LOCKED;
    u16 font = u16(a[1] >> 6);
    if (!rd->xftbl.empty() && font == 0 && xf < rd->xftbl.size()) font = rd->xftbl[xf];
    u16 style = font < rd->fontmap.size() ? rd->fontmap[font] : 0;
    if (style >= ws->nstyles || ws->styles[style].uses <= 0) style = 0;
    t.style = style;
    const u16 fi = a[1] & 0x3F;
    if (fi < rd->fmtmax && fi < 20) t.fmt |= stdfmts[fi];
    else t.fmt |= 0xE0;
    if (a[2] & 0x40) t.marks |= CM_BOTTOM;
    if (a[2] & 0x20) t.marks |= CM_TOP;
    if (a[2] & 0x10) t.marks |= CM_RIGHT;
    if (a[2] & 0x08) t.marks |= CM_LEFT;
    switch (a[2] & 7) {
    case 1: t.fmt |= 0x1000; break;
    case 2: t.fmt |= 0x2000; break;
    case 3: t.fmt |= 0x3000; break;
    case 4: t.fmt = u16((t.fmt & ~FMT_DECIMALS) | FMT_FILL); break;
    default: break;
    }
    rd->tmpl = t;
    if ((a[2] & 0x80) && !shadcell()) return false;
    if (((rd->tmpl.fmt & FMT_KIND) >> 4) == FK_CUSTOM && !adcstfmt(fi)) return false;
    return true;
}

bool shadcell() {
    wsrec *ws = rd->ws;
    stylerec proto = ws->styles[rd->tmpl.style];
    proto.pattern.color = (blackrgb & 0x00FFFFFF) | (drcolor(22) << 24);
    proto.pattern.back = whitergb;
    u16 idx;
    if (!ssstylealloc(ws, &proto, &idx)) return false;
    ssstylefree(ws, idx);  // the cell takes its own use when entered
    rd->tmpl.style = idx;
    rd->stylenr = idx;
    return true;
}

bool adcstfmt(u16 fi) {
    wsrec *ws = rd->ws;
    if (fi >= rd->fmttbl.size()) return true;  // no picture: shown as general
    stylerec proto = ws->styles[rd->tmpl.style];
    uchar pic[LSTR_BUF + 1], res[LSTR_BUF + 1];
    lstrof(rd->fmttbl[fi], pic);
    u16 isdate = 0;
    const u16 keep = issylk;
    issylk = 0;
    mscustparse(pic, res, &proto.textcolour, &proto.negcolour, &isdate);
    issylk = keep;
    rd->tmpldate = isdate != 0;
    if (res[0] && custom_parse(res) == -1) {
        proto.fmttext = res;
        u16 idx;
        if (!ssstylealloc(ws, &proto, &idx)) return false;
        ssstylefree(ws, idx);
        rd->tmpl.style = idx;
    }
    return true;
}

// ---- Rows -----------------------------------------------------------------------

bool prepare_row(s32 row, s32 col) {
    if (row == rd->currow) return true;
    if (rd->currow >= 0 && rd->currow <= LASTRC) shrinkh(rd->ws, s16(rd->currow));
    rd->currow = row;
    s32 c1 = col, c2 = col;
    if (rd->dims && rd->dimc2 > rd->dimc1) {
        c1 = rd->dimc1;
        c2 = rd->dimc2 - 1;
        if (col < c1) c1 = col;
        if (col > c2) c2 = col;
    }
    return enter_vector(rd->ws, s16(row), s16(c1), s16(c2)) != 0;
}

// A text cell at the position; the prefix text of number n (its first k
// characters) in front of the formula text.
bool prefixed(s16 r, s16 c, u16 n, size_t k, const std::string &text, size_t cut) {
    std::string t;
    if (!text.empty()) t = std::string(cgetmess(s16(n))).substr(0, k) + text.substr(0, cut);
    cellrec proto = rd->tmpl;
    return entertext(r, c, t, proto);
}

// ---- Records --------------------------------------------------------------------

void frmtfill(s16 r, s16 c, u16 type, const u8 *b, u16 n) {
    std::string t = "\\";
    if (type == 0x0004) {
        if (n >= 8) t += filetext(b + 8, b[7] <= n - 8 ? b[7] : u32(n - 8));
    } else {
        double v = type == 0x0002 ? double(rd16(b + 7)) : rdf64(b + 7);
        uchar out[LSTR_BUF + 1];
        str(out, &v);
        t += std::string(reinterpret_cast<char *>(out + 1), out[0]);
    }
    cellrec proto = rd->tmpl;
    proto.fmt = u16(proto.fmt & ~FMT_DECIMALS);
    if (!entertext(r, c, t, proto)) rd->failed = true;
}

void formula(s16 r, s16 c, const u8 *b, u16 n) {
    wsrec *ws = rd->ws;
    if (n < 17) {
        rd->damaged = true;
        return;
    }
    const u8 recalc = b[15];
    const u16 flen = b[16];
    if (17u + flen > n) {
        rd->damaged = true;
        return;
    }
    if (recalc) ws->calcpend = 1;
    u16 un, isref, arr, tbl;
    biffnametab = &rd->tab;
    biffexternal = rd->external;
    const u16 len = unparseb(b + 17, flen, b + 17 + flen, u32(n - 17 - flen), &un, &isref, &arr, &tbl);
    rd->lasttable = false;
    const std::string text(destbuf, len);
    if (arr) return;
    cellrec proto = rd->tmpl;
    if (un) {
        if (!prefixed(r, c, TXT_BIFF_FMLPREFIX, 4, text, 250)) rd->failed = true;
        return;
    }
    if (tbl) {
        rd->lasttable = true;
        rd->tabletext = rd16(b + 13) == 0xFFFF && b[7] == 0;
        rd->tabler = r;
        rd->tablec = c;
        if (rd16(b + 13) == 0xFFFF) {
            if (b[7] == 1 && !enternum(r, c, b[9] ? 1 : 0, proto)) rd->failed = true;
            return;
        }
        if (!enternum(r, c, rdf64(b + 7), proto)) rd->failed = true;
        return;
    }
    if (text.empty()) {
        if (!entertext(r, c, text, proto)) rd->failed = true;
        return;
    }
    s16 kr = rrr, kc = ccc;
    wsrec *kw = www;
    rrr = r;
    ccc = c;
    www = ws;
    const u16 keep = parsing, style = ws->refstyle;
    parsing = 1;
    ws->refstyle = RS_A1;  // the decoder writes A1 references
    u16 clen = ssparser(text.c_str());
    if (clen && parse_leftover()) clen = 0;
    if (clen && !ssverifyformula(tokbuf, clen)) clen = 0;  // kept as text, never run
    ws->refstyle = style;
    parsing = keep;
    www = kw;
    rrr = kr;
    ccc = kc;
    if (!clen) {
        if (!prefixed(r, c, TXT_BIFF_FMLPREFIX, 4, text, 250)) rd->failed = true;
        return;
    }
    if (recalc) proto.flags |= CF_ORDER;
    clearcell(r, c);
    if (!enter_item(ws, r, c, tokbuf, &proto, EK_FORMULA, clen)) rd->failed = true;
}

void cellrecord(u16 type, const u8 *b, u16 n) {
    if (n < 7) {
        rd->damaged = true;
        return;
    }
    const u16 row = rd16(b), col = rd16(b + 2);
    if (row > LASTRC || col > LASTRC) {
        rd->damaged = true;
        return;
    }
    const s16 r = s16(row), c = s16(col);
    rd->lasttable = false;
    if (!prepare_row(row, col)) {
        rd->failed = true;
        return;
    }
    rd->lastcellrow = row;
    if (!getattrb(b + 4)) {
        rd->failed = true;
        return;
    }
    cellrec proto = rd->tmpl;
    if ((proto.fmt & FMT_DECIMALS) == FMT_FILL && (type == 2 || type == 3 || type == 4) &&
        ((rd->tmpl.fmt & 0x3000) == 0)) {
        if ((type == 2 && n < 9) || (type == 3 && n < 15)) {
            rd->damaged = true;
            return;
        }
        frmtfill(r, c, type, b, n);
        return;
    }
    const u16 kind = (proto.fmt & FMT_KIND) >> 4;
    const bool date = rd->tmpldate || (kind >= 5 && kind <= 8);
    switch (type) {
    case 0x0001: {
        clearcell(r, c);
        if (!enter_vector(rd->ws, r, c, c)) {
            rd->failed = true;
            return;
        }
        cellrec *cell = epitem;
        cell->flags = u8(CK_ATTR | (proto.flags & CF_LOCKED));
        cell->marks = proto.marks;
        cell->fmt = proto.fmt;
        cell->style = proto.style;
        ssstyleinc(rd->ws, proto.style);
        rd->ws->ncells++;
        return;
    }
    case 0x0002:
    case 0x0003: {
        if ((type == 2 && n < 9) || (type == 3 && n < 15)) {
            rd->damaged = true;
            return;
        }
        double v = type == 2 ? double(rd16(b + 7)) : rdf64(b + 7);
        if (rd->is1904 && date) {
            v += 1462;
            if (rd->moved++ == 0) rd->movedrow = r, rd->movedcol = c;
        }
        if (!std::isfinite(v)) v = 0;
        if (!enternum(r, c, v, proto)) rd->failed = true;
        return;
    }
    case 0x0004: {
        if (n < 8 || 8u + b[7] > n) {
            rd->damaged = true;
            return;
        }
        if (!entertext(r, c, filetext(b + 8, b[7]), proto)) rd->failed = true;
        return;
    }
    case 0x0005: {
        if (n < 9) {
            rd->damaged = true;
            return;
        }
        if (b[8] == 0) {
            if (!enternum(r, c, b[7] ? 1 : 0, proto)) rd->failed = true;  // a Boolean: 1 or 0
            return;
        }
        // An error value, by its BIFF code, as the nearest one here.
        const char *text = b[7] == 0x00 ? "#NULL!" : b[7] == 0x07 ? "#DIV/0!" : b[7] == 0x17 ? "#REF!"
                         : b[7] == 0x1D ? "#NAME?" : b[7] == 0x24 ? "#NUM!" : b[7] == 0x2A ? "#N/A" : "#VALUE!";
        u16 code = 0;
        errorcode(text, strlen(text), &code);
        getcell(rd->ws, r, c);
        if (apitem && apitem->flags) blanker(rd->ws, apitem, 1);
        if (!entererror(rd->ws, r, c, &proto, code)) rd->failed = true;
        return;
    }
    case 0x0006:
        formula(r, c, b, n);
        return;
    default:
        return;
    }
}

void stringrecord(const u8 *b, u16 n) {
    if (!rd->lasttable || !rd->tabletext) return;
    rd->lasttable = false;
    if (n < 1 || 1u + b[0] > n) {
        rd->damaged = true;
        return;
    }
    cellrec proto = rd->tmpl;
    if (!entertext(rd->tabler, rd->tablec, filetext(b + 1, b[0]), proto)) rd->failed = true;
}

void arrayrecord(const u8 *b, u16 n) {
    if (n < 8 || 8u + b[7] > n) {
        rd->damaged = true;
        return;
    }
    const u16 r1 = rd16(b), r2 = rd16(b + 2);
    const u8 c1 = b[4], c2 = b[5];
    if (r1 > LASTRC || r2 > LASTRC || r2 < r1 || c2 < c1) {
        rd->damaged = true;
        return;
    }
    u16 un, isref, arr, tbl;
    biffnametab = &rd->tab;
    biffexternal = rd->external;
    const u16 len = unparseb(b + 8, b[7], b + 8 + b[7], u32(n - 8 - b[7]), &un, &isref, &arr, &tbl);
    std::string text(destbuf, len);
    // The prefix, the text and the brace fit a text of 255 characters.
    if (text.size() > 249) text.resize(249);
    const std::string t = std::string(cgetmess(TXT_BIFF_ARRPREFIX)).substr(0, 5) + text + "}";
    cellrec proto = rd->tmpl;
    for (u32 r = r1; r <= r2 && !rd->failed; r++) {
        if (!enter_vector(rd->ws, s16(r), c1, c2)) {
            rd->failed = true;
            return;
        }
        for (u32 c = c1; c <= c2; c++)
            if (!entertext(s16(r), s16(c), t, proto)) {
                rd->failed = true;
                return;
            }
    }
}

void formatrecord(const u8 *b, u16 n) {
    if (n < 1 || 1u + b[0] > n) {
        rd->damaged = true;
        return;
    }
    std::string pic = filetext(b + 1, b[0]);
    if (rd->fmttbl.size() < rd->fmtmax) {
        std::string t;
        for (char ch : pic)
            if (ch != '"' && ch != '\\') t += ch;
        pic = t;
    }
    rd->fmttbl.push_back(pic);
}

void fontrecord(const u8 *b, u16 n) {
    wsrec *ws = rd->ws;
    if (n < 5 || 5u + b[4] > n) {
        rd->damaged = true;
        return;
    }
    const u16 height = rd16(b), attr = rd16(b + 2);
    uchar name[LSTR_BUF + 1];
    lstrof(filetext(b + 5, b[4]), name);
    u16 st = 0;
    if (attr & 1) st |= FONT_BOLD;
    if (attr & 2) st |= FONT_ITALIC;
    if (attr & 4) st |= FONT_UNDERLINE;
    if (attr & 16) st |= FONT_OUTLINE;
    if (attr & 32) st |= FONT_SHADOW;
    if (rd->fontmap.empty()) {
        stylerec &s0 = ws->styles[0];
        lstr copy = stralloc(name);
        if (!copy) {
            rd->failed = true;
            return;
        }
        if_free(&s0.fontname);
        s0.fontname = copy;
        s0.fstyle = st;
        s0.points = u16((height / 20) & 0xFF);
        rd->fonttemplate = s0;
        rd->fontmap.push_back(0);
        return;
    }
    stylerec proto = rd->fonttemplate;
    proto.fontname = name;
    proto.fstyle = st;
    proto.points = u16((height / 20) & 0xFF);
    u16 idx;
    if (!ssstylealloc(ws, &proto, &idx)) {
        rd->failed = true;
        return;
    }
    rd->fontmap.push_back(idx);  // the style keeps this use for the import
}

void fontcolor(const u8 *b, u16 n) {
    if (n < 2 || rd->fontmap.empty()) return;
    static drcolor *const colours[8] = {&blackrgb, &whitergb, &redrgb,     &greenrgb,
                                        &bluergb,  &yellowrgb, &magentargb, &cyanrgb};
    const u16 ci = rd16(b);
    const drcolor c = ci < 8 ? *colours[ci] : blackrgb;
    wsrec *ws = rd->ws;
    u16 &slot = rd->fontmap.back();
    if (slot == 0) {
        ws->styles[0].textcolour = ws->styles[0].negcolour = c;
        return;
    }
    stylerec proto = ws->styles[slot];
    proto.textcolour = proto.negcolour = c;
    u16 idx;
    if (!ssstylealloc(ws, &proto, &idx)) {
        rd->failed = true;
        return;
    }
    ssstylefree(ws, slot);
    slot = idx;
}

// A name character of the character classes.
bool namechars(const std::string &s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (!(c_info[uchar(ch)] & CC_NAMECHAR)) return false;
    return true;
}

void decextnm(const u8 *b, u16 n) {
    if (rd->externcounted ? rd->tab.sheets.size() >= rd->externcount : false) return;
    if (!rd->externcounted) return;
    if (n < 1 || 1u + b[0] > n) {
        rd->damaged = true;
        return;
    }
    const u8 *t = b + 1;
    const u32 len = b[0];
    std::string name;
    if (len >= 1 && t[0] == 1) {
        for (u32 i = 1; i < len; i++) {
            const u8 ch = t[i];
            if (ch == 1) {
                name.clear();
                i++;
            } else if (ch == 2 || ch == 4) {
            } else if (ch == 3) {
                name.clear();
            } else if (ch == 5) {
                if (i + 1 < len) i += 1u + t[i + 1];
            } else {
                name += char(ch);
            }
        }
    } else if (len >= 1 && (t[0] == 0 || t[0] == 2)) {
        name.clear();
    } else {
        name.assign(reinterpret_cast<const char *>(t), len);
    }
    if (rd->external && !name.empty()) ec2wc(reinterpret_cast<uchar *>(&name[0]), u32(name.size()));
    extrow e;
    e.name = name;
    e.usable = namechars(name);
    rd->tab.sheets.push_back(std::move(e));
}

void externname(const u8 *b, u16 n) {
    if (rd->tab.sheets.empty()) return;
    if (n < 1 || 1u + b[0] > n) {
        rd->damaged = true;
        return;
    }
    rd->tab.sheets.back().names.push_back(filetext(b + 1, b[0]));
}

void namerecord(const u8 *b, u16 n) {
    if (n < 5) {
        rd->damaged = true;
        return;
    }
    const u32 nl = b[3], fl = b[4];
    if (5 + nl + fl > n) {
        rd->damaged = true;
        return;
    }
    namerow row;
    row.name = filetext(b + 5, nl);
    u16 un, isref, arr, tbl;
    biffnametab = &rd->tab;
    biffexternal = rd->external;
    const u8 *code = b + 5 + nl;
    const u32 xstart = 5 + nl + fl + 1;
    const u16 len = unparseb(code, u16(fl), xstart <= n ? b + xstart : nullptr, xstart <= n ? n - xstart : 0, &un,
                             &isref, &arr, &tbl);
    row.text.assign(destbuf, len);
    row.isref = isref && !un;
    bool added = false;
    if (row.isref && !row.name.empty()) {
        uchar nm[LSTR_BUF + 1], ref[LSTR_BUF + 1];
        lstrof(row.name, nm);
        lstrof(row.text, ref);
        wsrec *kw = www;
        www = rd->ws;
        const u16 keep = parsing, style = rd->ws->refstyle;
        parsing = 1;
        rd->ws->refstyle = RS_A1;
        // A name the sheet refuses is listed at the end like the others.
        const s16 keeperr = cerror;
        added = ssvalidname(nm) && ssaddname(nm, ref) != 0;
        rd->ws->refstyle = style;
        parsing = keep;
        www = kw;
        if (!added && cerror == 21 && keeperr != 21) {
            rd->failed = true;
            return;
        }
    }
    row.isref = row.isref && added;
    rd->tab.names.push_back(std::move(row));
    if (!added) rd->tab.names.back().isref = false, rd->unadded.push_back(rd->tab.names.size() - 1);
}

void defpgbrk(u16 type, const u8 *b, u16 n) {
    wsrec *ws = rd->ws;
    if (n < 2) {
        rd->damaged = true;
        return;
    }
    const u16 count = rd16(b);
    if (2u + count * 2u > n) {
        rd->damaged = true;
        return;
    }
    if (type == 0x001B) {
        szrun *t = static_cast<szrun *>(alloc(u32(count ? count : 1) * sizeof(szrun)));
        if (!t) {
            no_more_memory();
            rd->failed = true;
            return;
        }
        for (u16 i = 0; i < count; i++) t[i] = {u16(rd16(b + 2 + 2 * i) - 1), 0xFFFE};
        if_free(&ws->brks);
        ws->brks = t;
        ws->nbrks = s16(count);
    } else {
        if (ws->nbrks < s16(count)) {
            szrun *t = static_cast<szrun *>(alloc(u32(count) * sizeof(szrun)));
            if (!t) {
                no_more_memory();
                rd->failed = true;
                return;
            }
            for (u16 i = 0; i < count; i++) t[i] = i < u16(ws->nbrks) ? ws->brks[i] : szrun{0xFFFE, 0xFFFE};
            if_free(&ws->brks);
            ws->brks = t;
            ws->nbrks = s16(count);
        }
        for (u16 i = 0; i < count; i++) ws->brks[i].size = u16(rd16(b + 2 + 2 * i) - 1);
    }
    sssetrcbrks(ws);
}

// Appends {first - 1, old size} ... to a run table; records out of order
// are ignored.
bool addrun(sizerun *&tab, s16 &count, s32 first, s32 last, u16 size) {
    if (count < 1 || first < 0 || last < first || last >= LASTRC) return true;
    const s16 stdsize = tab[count - 1].twips;
    s32 prevlast = count >= 2 ? tab[count - 2].last : -1;
    if (count >= 2 && s16(tab[count - 2].last) >= first) return true;  // out of order
    (void)prevlast;
    sizerun *t = static_cast<sizerun *>(alloc(u32(count + 2) * sizeof(sizerun)));
    if (!t) {
        no_more_memory();
        return false;
    }
    memcpy(t, tab, size_t(count) * sizeof(sizerun));
    s16 k = count;
    t[k - 1].last = s16(first - 1);
    if (first - 1 < (k >= 2 ? s16(t[k - 2].last) + 1 : 0)) k--;  // the run would be empty
    t[k++] = {s16(last), s16(size)};
    t[k++] = {LASTRC, stdsize};
    if_free(&tab);
    tab = t;
    count = k;
    return true;
}

void rewidhgt(u16 type, const u8 *b, u16 n) {
    wsrec *ws = rd->ws;
    if (type == 0x0024) {
        if (n < 4) {
            rd->damaged = true;
            return;
        }
        if (!addrun(ws->colsz, ws->ncolsz, b[0], b[1], u16((rd16(b + 2) & 0x7FFF) / 2))) rd->failed = true;
    } else {
        if (n < 8) {
            rd->damaged = true;
            return;
        }
        const u16 row = rd16(b);
        if (row > LASTRC) {
            rd->damaged = true;
            return;
        }
        if (!addrun(ws->rowsz, ws->nrowsz, row, row, u16(rd16(b + 6) & 0x7FFF))) rd->failed = true;
    }
}

u16 hidezero() {
    if (zblk.cell) zblk.cell->fmt |= FMT_ZEROBLANK;
    return 1;
}

void window2(const u8 *b, u16 n) {
    wsrec *ws = rd->ws;
    if (n < 13) {
        rd->damaged = true;
        return;
    }
    u16 vf = 0x0804;
    if (!b[0]) vf |= 0x0100;
    if (!b[1]) vf |= 0x0020;
    if (!b[2]) vf |= 0x2000;
    ws->view[VIEW_FLAGS] = vf;
    if (!b[4] && rd->dims && rd->dimr2 > rd->dimr1 && rd->dimc2 > rd->dimc1) {
        zblkguard zg;
        zblk.block = {s16(rd->dimr1), s16(rd->dimr2 - 1), s16(rd->dimc1), s16(rd->dimc2 - 1)};
        zblk.sheet = ws;
        zblk.fn = hidezero;
        wsrec *kw = www;
        www = ws;
        get_region();
        www = kw;
    }
    ws->view[8] = rd16(b + 5) > LASTRC ? 0 : rd16(b + 5);
    ws->view[9] = rd16(b + 7) > LASTRC ? 0 : rd16(b + 7);
    if (b[9] == 0) {
        const drcolor rgb = drcolor(b[10]) | (drcolor(b[11]) << 8) | (drcolor(b[12]) << 16);
        ws->hdpen.color = (ws->hdpen.color & 0xFF000000) | rgb;
        ws->gridpen.color = (ws->gridpen.color & 0xFF000000) | rgb;
        ws->font.color = (ws->font.color & 0xFF000000) | rgb;
        if (rd->stylenr && rd->stylenr < ws->nstyles)
            ws->styles[rd->stylenr].pattern.color = rgb | (drcolor(22) << 24);
    }
}

// A text cell at the position (header, footer, names at the end).
bool enterstr(s16 r, s16 c, const std::string &t) {
    cellrec proto{};
    proto.fmt = defdope;
    return entertext(r, c, t, proto);
}

bool endoffile() {
    wsrec *ws = rd->ws;
    s32 r = rd->lastcellrow + 1;
    const s16 c = s16(rd->dims ? rd->dimc1 : 0);
    auto next = [&](const std::string &t) -> bool {
        if (r > LASTRC) return true;
        if (!enterstr(s16(r), c, t)) return false;
        r++;
        return true;
    };
    if (!rd->header.empty()) {
        ws->header.source = {s16(r), s16(r), c, c};
        if (!next(rd->header)) return false;
    }
    if (!rd->footer.empty()) {
        ws->footer.source = {s16(r), s16(r), c, c};
        if (!next(rd->footer)) return false;
    }
    for (size_t i : rd->unadded) {
        const namerow &nr = rd->tab.names[i];
        if (nr.text.empty()) continue;
        if (!next(nr.name + ":" + nr.text)) return false;
    }
    return true;
}

bool rdbiffws() {
    wsrec *ws = rd->ws;
    u32 pos = 8 + 4 + 0;  // past BOF's head and body
    pos = 4 + rd16(rd->data + 2);
    for (;;) {
        if (rd->failed || rd->damaged) return false;
        if (pos + 4 > rd->len) return false;  // end of file before EOF
        const u16 type = rd16(rd->data + pos), n = rd16(rd->data + pos + 2);
        const u8 *b = rd->data + pos + 4;
        if (u64(pos) + 4 + n > rd->len) return false;  // cut record
        const u32 next = pos + 4 + n;
        con_fl = next + 4 <= rd->len && rd16(rd->data + next) == 0x003C;
        pos = next;
        if (n > RECMAX) continue;
        switch (type) {
        case 0x0000: {
            if (n < 8) {
                rd->damaged = true;
                break;
            }
            const u16 r1 = rd16(b), r2 = rd16(b + 2), c1 = rd16(b + 4), c2 = rd16(b + 6);
            if (r1 > LASTRC || r2 > LASTRC + 1 || c1 > LASTRC || c2 > LASTRC + 1) {
                rd->damaged = true;
                break;
            }
            rd->dims = true;
            rd->dimr1 = r1;
            rd->dimr2 = r2;
            rd->dimc1 = c1;
            rd->dimc2 = c2;
            if (r2 > 0 && !ssvcheck(ws, s16(r2 - 1))) rd->failed = true;
            break;
        }
        case 0x0001: case 0x0002: case 0x0003: case 0x0004: case 0x0005: case 0x0006: {
            const u32 lost = bifflost;  // a text of the cell (a formula's too) got the placeholder
            cellrecord(type, b, n);
            if (bifflost != lost && n >= 4) countlost(rd16(b), rd16(b + 2));
            break;
        }
        case 0x0007: {
            const u32 lost = bifflost;
            const s16 r = rd->tabler, c = rd->tablec;  // the formula the string belongs to
            stringrecord(b, n);
            if (bifflost != lost) countlost(r, c);
            break;
        }
        case 0x0008: rewidhgt(type, b, n); break;
        case 0x000A:
            return endoffile();
        case 0x000C:
            if (n >= 2) ws->itcount = rd16(b);
            break;
        case 0x000D:
            if (n >= 2) ws->autocalc = rd16(b) != 0;
            break;
        case 0x000F:
            if (n >= 1) ws->refstyle = b[0] ? RS_A1 : RS_R1C1;
            break;
        case 0x0010:
            if (n >= 8) {
                ws->itdelta = rdf64(b);
                ws->testblk = {BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE};
            }
            break;
        case 0x0011:
            if (n >= 2 && rd16(b) == 0) ws->itcount = 0;
            break;
        case 0x0012:
            if (n >= 2) ws->protect = rd16(b) != 0;
            break;
        case 0x0013:
            if (n >= 2 && rd16(b)) {
                if (ws->protect) {
                    error(TXT_BIFF_PWSHEET);
                    rd->failed = true;
                } else if (rd->winprotect) {
                    error(TXT_BIFF_PWWINDOW);
                    rd->failed = true;
                }
            }
            break;
        case 0x0014: case 0x0015:
            if (n >= 1 && 1u + b[0] <= n && b[0]) (type == 0x14 ? rd->header : rd->footer) = filetext(b + 1, b[0]);
            break;
        case 0x0016:
            if (n >= 2 && !rd->externcounted) {
                rd->externcount = rd16(b);
                rd->externcounted = true;
            }
            break;
        case 0x0017: decextnm(b, n); break;
        case 0x0018: namerecord(b, n); break;
        case 0x0019:
            if (n >= 2) rd->winprotect = rd16(b) != 0;
            break;
        case 0x001A: case 0x001B: defpgbrk(type, b, n); break;
        case 0x001E: formatrecord(b, n); break;
        case 0x001F:
            if (n >= 2) rd->fmtmax = b[0];
            break;
        case 0x0021: arrayrecord(b, n); break;
        case 0x0022:
            if (n >= 2) rd->is1904 = rd16(b) != 0;
            break;
        case 0x0023: externname(b, n); break;
        case 0x0024: rewidhgt(type, b, n); break;
        case 0x0025:
            if (n >= 2 && ws->nrowsz >= 1) ws->rowsz[ws->nrowsz - 1].twips = rd16(b) & 0x7FFF;
            break;
        case 0x0026: case 0x0027: case 0x0028: case 0x0029:
            if (n >= 8) {
                static const int slot[4] = {1, 3, 0, 2};  // left, right, top, bottom
                double v = rdf64(b) * 72;
                if (!std::isfinite(v) || v < 0) v = 0;
                if (v > 32767) v = 32767;
                ws->page.margins[slot[type - 0x26]] = s16(v);
            }
            break;
        case 0x002F:
            error(TXT_BIFF_ENCRYPTED);
            rd->failed = true;
            break;
        case 0x0031: fontrecord(b, n); break;
        case 0x0036: case 0x0037:
            if (n >= 16 && (type == 0x37 || b[7] == 0)) {
                ws->tblblk = {s16(rd16(b) - 1), s16(rd16(b + 2)), s16(b[4] - 1), s16(b[5])};
                if (type == 0x36) {
                    ws->in1blk = {s16(rd16(b + 8)), s16(rd16(b + 8)), s16(rd16(b + 10)), s16(rd16(b + 10))};
                    ws->in2blk = {BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE};
                } else {
                    ws->in1blk = {s16(rd16(b + 12)), s16(rd16(b + 12)), s16(rd16(b + 14)), s16(rd16(b + 14))};
                    ws->in2blk = {s16(rd16(b + 8)), s16(rd16(b + 8)), s16(rd16(b + 10)), s16(rd16(b + 10))};
                }
            }
            break;
        case 0x003D:
            if (n >= 8) {
                ws->view[0] = rd16(b + 2);
                ws->view[1] = rd16(b);
                ws->view[2] = rd16(b + 6);
                ws->view[3] = rd16(b + 4);
            }
            break;
        case 0x003E: window2(b, n); break;
        case 0x0042:
            if (n >= 2) rd->external = rd16(b) != 0x8000;
            break;
        case 0x0043:
            if (n >= 2) rd->xftbl.push_back(rd16(b) ? u16(rd16(b) - 1) : 0);
            break;
        case 0x0044:
            if (n >= 2) rd->xf_in = rd16(b);
            break;
        case 0x0045: fontcolor(b, n); break;
        default: break;
        }
    }
}

}  // namespace

bool readwholefile(fcb *file, std::vector<u8> *out) {
    fcb f{};
    f.descriptor = -1;
    if (FLSetFCB(&f, file->fullname, 3, FLM_NOLOCK) != FL_OK) {
        FLError();
        return false;
    }
    if (FLOpen(&f) != FL_OK) {
        FLError();
        FLFreeFCB(&f);
        return false;
    }
    const s32 n = FLGetEOF(&f);
    bool ok = n >= 0 && FLSetPos(&f, 0) == FL_OK;
    if (ok) {
        try {
            out->resize(size_t(n));
        } catch (...) {
            no_more_memory();
            ok = false;
        }
    }
    if (ok && n > 0) {
        const u32 st = FLRead(&f, out->data(), u32(n));
        if (st != FL_OK) {
            if (st == FL_EOF) out->resize(factual);
            else {
                FLError();
                ok = false;
            }
        }
    }
    FLFreeFCB(&f);
    return ok;
}

u16 ssrdbiffbytes(const u8 *data, u32 len) {
    wsrec *ws = www;
    if (!ws) return 0;
    issylk = 0;
    if (!data || len < 12 || rd16(data) != 0x0009 || rd16(data + 2) < 4) {
        error(TXT_BIFFDAMAGED);  // no whole BOF record
        return 0;
    }
    const u16 doc = rd16(data + 6);
    if (doc != 0x0010) {
        error(doc == 0x0020 ? TXT_BIFF_CHART : doc == 0x0040 ? TXT_BIFF_MACRO : TXT_BIFF_OTHER);
        return 0;
    }
    reader r;
    r.ws = ws;
    r.data = data;
    r.len = len;
    r.external = true;
    rd = &r;
    s16 kr = rrr, kc = ccc;
    bool ok = rdbiffws();
    if ((r.damaged || !ok) && !r.failed) error(TXT_BIFFDAMAGED);
    if (ok) {
        if (r.currow >= 0) shrinkh(ws, s16(r.currow));
        ws->ordstale = 1;
        ws->calcall = 1;
        ws->pntflags |= 0x0100;
        if (r.moved) notefile(TXT_DATES1904, s32(r.moved), notecellname(r.movedrow, r.movedcol).c_str());
    }
    // The import's own uses of the fonts' styles go back.
    for (size_t i = 1; i < r.fontmap.size(); i++) ssstylefree(ws, r.fontmap[i]);
    biffnametab = nullptr;
    con_fl = 0;
    biffexternal = 1;
    rd = nullptr;
    rrr = kr;
    ccc = kc;
    www = ws;
    return ok ? 1 : 0;
}

u16 ssreadwhole(u16 (*reader)(const u8 *, u32)) {
    wsrec *ws = www;
    if (!ws) return 0;
    std::vector<u8> data;
    if (!readwholefile(&ws->file, &data)) return 0;
    return reader(data.data(), u32(data.size()));
}

u16 ssrdbiff() { return ssreadwhole(ssrdbiffbytes); }
