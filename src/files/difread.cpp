// DIF files: the import and the export.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/cells.h"
#include "engine/entry.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/errforms.h"
#include "files/filenotes.h"
#include "files/textfile.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "sheetwin/sheetwin.h"

namespace {

lineread difline;

bool next(std::string &out) {
    uchar *l = nullptr;
    if (!difline(&l) || !l) return false;
    out.assign(reinterpret_cast<char *>(l));
    return true;
}

bool topicis(const std::string &s, const char *topic) {
    std::string t = s;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    uchar a[LSTR_BUF], b[LSTR_BUF];
    if (t.size() > LSTR_MAX) return false;
    c2pcopy(t.c_str(), a);
    c2pcopy(topic, b);
    return cistrcmp(a, b) == 0;
}

// The number after the first comma of a "0,n" line; false without a comma.
bool countafter(const std::string &s, long *out) {
    size_t k = s.find(',');
    if (k == std::string::npos) return false;
    const char *p = s.c_str() + k + 1;
    char *end = nullptr;
    long v = strtol(p, &end, 10);
    if (end == p) v = 0;
    *out = v < 0 ? 0 : v;
    return true;
}

u16 damaged() {
    error(TXT_DIFDAMAGED);
    return 0;
}

u16 enter(wsrec *ws, s32 r, s32 c, const std::string &text) {
    uchar t[LSTR_BUF + 1];
    size_t n = text.size() > size_t(LSTR_MAX) ? size_t(LSTR_MAX) : text.size();
    t[0] = uchar(n);
    memcpy(t + 1, text.data(), n);
    t[n + 1] = 0;
    u16 ok;
    if (puterrortext(ws, s16(r), s16(c), t + 1, n, &ok)) return ok;  // an error's text: the error
    return ssenter(packrc(s16(r), s16(r)), packrc(s16(c), s16(c)), ws, nullptr, t, nullptr);
}

}  // namespace

u16 ssrddif(lineread reader) {
    wsrec *ws = www;
    if (!ws || !reader) return 0;
    difline = reader;
    const s32 r0 = rrr < 0 ? 0 : rrr, c0 = ccc < 0 ? 0 : ccc;
    std::string topic, a, b;
    long cols = 0, rows = 0;
    bool havecols = false, haverows = false;
    // The header: TABLE first, then items of three lines up to DATA. The
    // counts of VECTORS and TUPLES only size the sheet: they may come in
    // either order (one peer swaps them).
    if (!next(topic) || !topicis(topic, "TABLE") || !next(a) || !next(b)) return damaged();
    for (;;) {
        if (!next(topic) || !next(a) || !next(b)) return damaged();
        long v;
        if (a.find(',') == std::string::npos) return damaged();
        if (topicis(topic, "DATA")) break;
        if (topicis(topic, "VECTORS")) {
            if (!countafter(a, &v)) return damaged();
            cols = v;
            havecols = true;
        } else if (topicis(topic, "TUPLES")) {
            if (!countafter(a, &v)) return damaged();
            rows = v;
            haverows = true;
        }
    }
    if (!havecols || !haverows) return damaged();
    // What lies past the sheet's edge is left out (and told), not refused.
    (void)cols;
    const s32 reach = r0 + rows - 1 > LASTRC ? LASTRC : s32(r0 + rows - 1);
    if (rows > 0 && !ssvcheck(ws, s16(reach))) return 0;
    // The data: tuples from their BOT markers up to EOD.
    const u8 dec = decimal_separator;
    s32 r = -1, c = 0;
    bool skiptuple = false;
    s32 breaks = 0, breakrow = 0, breakcol = 0;  // texts whose line breaks became blanks
    for (;;) {
        if (!next(a)) return damaged();
        const u32 losta = linelost();  // characters of each line that got the placeholder
        if (!next(b)) return damaged();
        u32 lostb = linelost();
        size_t k = a.find(',');
        if (k == std::string::npos) return damaged();
        const std::string t = a.substr(0, k);
        const int type = atoi(t.c_str());
        if (t.find_first_not_of(" -0123456789") != std::string::npos) return damaged();
        if (type == -1) {
            if (topicis(b, "BOT")) {
                r++;
                c = 0;
                skiptuple = false;
                continue;
            }
            if (topicis(b, "EOD")) {
                if (breaks) notefile(TXT_ESCCONTROL, breaks, notecellname(breakrow, breakcol).c_str());
                return 1;
            }
            return damaged();
        }
        if (r < 0) return damaged();  // an item before the first BOT
        std::string text;
        bool cut = false;
        if (type == 0) {
            bool numeric = true;
            for (size_t i = k + 1; i < a.size() && text.size() < LSTR_MAX; i++) {
                const char ch = a[i];
                // The file's "." becomes the current decimal separator.
                if ((ch >= '0' && ch <= '9') || ch == '-' || ch == 'E' || ch == 'e') text += ch;
                else if (ch == '.') text += char(dec);
                else if (ch != '+' && ch != ' ') numeric = false;
            }
            // Other writers put a date's text in a numeric item
            // ("0,2024-03-01 12:30"): it is entered as written, not as its
            // digits run together.
            if (!numeric) {
                size_t i = k + 1, e = a.size();
                while (i < e && a[i] == ' ') i++;
                while (e > i && a[e - 1] == ' ') e--;
                text = a.substr(i, std::min<size_t>(e - i, LSTR_MAX));
                // A boolean written in the value's place ("0,TRUE").
                if (topicis(text, "TRUE")) text = "1";
                else if (topicis(text, "FALSE")) text = "0";
            }
            // The value indicator: V a number, NA and ERROR error values,
            // TRUE and FALSE the numbers 1 and 0.
            if (topicis(b, "NA") || topicis(b, "ERROR")) {
                const u16 code = topicis(b, "NA") ? u16(ERR_NA) : u16(ERR_GENERIC);
                if (r0 + r > LASTRC || c0 + c > LASTRC) {
                    notecell(TXT_OUTSIDE, r0 + r, c0 + c);
                } else if (!skiptuple && !puterror(ws, s16(r0 + r), s16(c0 + c), code)) {
                    return 0;
                }
                c++;
                continue;
            }
            if (topicis(b, "TRUE")) text = "1";
            else if (topicis(b, "FALSE")) text = "0";
        } else if (type == 1) {
            // Other writers put a text's line break in the file as it is:
            // the string goes on to the line that closes its quote, each
            // break read as a blank (and told).
            if (!b.empty() && b[0] == '"' && (b.size() == 1 || b.back() != '"')) {
                std::string more;
                int lines = 0;
                while (b.size() <= 4 * LSTR_MAX && lines < 64) {
                    if (!next(more)) return damaged();
                    lostb += linelost();
                    b += ' ';
                    b += more;
                    lines++;
                    if (!more.empty() && more.back() == '"') break;
                }
                if (b.back() != '"') return damaged();
                if (!breaks++) breakrow = r0 + r, breakcol = c0 + c;
            }
            size_t q = b.find('"');
            if (q == std::string::npos) {
                text = b;
            } else {
                text = b.substr(q + 1);
                if (!text.empty() && text.back() == '"') text.pop_back();
                // A writer that doubles the quotes inside (each one paired):
                // one quote each.
                bool paired = text.find('"') != std::string::npos;
                for (size_t i = 0; paired && i < text.size(); i++)
                    if (text[i] == '"') paired = i + 1 < text.size() && text[++i] == '"';
                if (paired) {
                    std::string one;
                    for (size_t i = 0; i < text.size(); i++) {
                        one += text[i];
                        if (text[i] == '"') i++;
                    }
                    text.swap(one);
                }
            }
            if (text.size() > LSTR_MAX) {
                text.resize(LSTR_MAX);
                cut = true;
            }
        } else {
            continue;  // an unknown type: nothing entered
        }
        if (!text.empty() && (r0 + r > LASTRC || c0 + c > LASTRC)) {
            notecell(TXT_OUTSIDE, r0 + r, c0 + c);
        } else if (!skiptuple && !text.empty()) {
            if (cut) notecell(TXT_TEXTCUT, r0 + r, c0 + c);
            notelost(r0 + r, c0 + c, type == 0 ? losta : lostb, text.data(), text.size());
            if (!enter(ws, r0 + r, c0 + c, text)) skiptuple = true;
        }
        c++;
    }
}

u16 sswrdif(clstr name) {
    wsrec *ws = www;
    if (!ws || !export_begin(name)) return 0;
    getmax(1);
    const s32 lr = row_max, lc = col_max;
    std::string h = "TABLE\n0,1\n\"\"\nVECTORS\n0," + std::to_string(lc + 1) + "\n\"\"\nTUPLES\n0," +
                    std::to_string(lr + 1) + "\n\"\"\nDATA\n0,0\n\"\"\n";
    u16 ok = ssbytewriter2(reinterpret_cast<const u8 *>(h.data()), u32(h.size()));
    uchar text[LSTR_BUF + 1];
    const u8 dec = decimal_separator;
    std::string item;
    for (s32 r = 0; r <= lr && ok; r++) {
        item = "-1,0\nBOT\n";
        for (s32 c = 0; c <= lc && ok; c++) {
            s16 f = exportcelltext(ws, s16(r), s16(c), 1, text);
            getcell(ws, s16(r), s16(c));
            if (apitem && cellkind(&aitem) == CK_NUMBER &&
                (!(aitem.flags & CF_FORMULA) || (ws->view[VIEW_FLAGS] & VF_VALUES))) {
                // A numeric item holds the number itself, whatever its format
                // shows: as many digits as reading it back needs.
                numtext(text, &aitem.v.num);
                f = NF_NUMBER;
            }
            std::string t(reinterpret_cast<char *>(text + 1), text[0]);
            if (apitem && cellkind(&aitem) == CK_ERROR &&
                (!(aitem.flags & CF_FORMULA) || (ws->view[VIEW_FLAGS] & VF_VALUES))) {
                // NA has its own value indicator; the other errors go as the
                // texts that the peers (and the reader here) take for them.
                if (aitem.v.err == ERR_NA) item += "0,0\nNA\n";
                else item += std::string("1,0\n\"") + errortext(aitem.v.err) + "\"\n";
            } else if ((f & NF_NUMBER) && cellkind(&aitem) == CK_NUMBER && !std::isfinite(aitem.v.num)) {
                noteformatcell(TXT_INFINITE, TXT_DIFNAME, r, c);
                item += "1,0\n\"#NUM!\"\n";  // the error text the peers and the reader take as the error
            } else if (f & NF_NUMBER) {
                // Numbers in the file always use ".".
                for (char &ch : t)
                    if (uchar(ch) == dec) ch = '.';
                item += "0," + t + "\nV\n";
            } else {
                if (sstabsafe(text, false)) noteformatcell(TXT_CTLCHARS, TXT_DIFNAME, r, c);
                item += "1,0\n\"" + std::string(reinterpret_cast<char *>(text + 1), text[0]) + "\"\n";
            }
            ok = ssbytewriter2(reinterpret_cast<const u8 *>(item.data()), u32(item.size()));
            item.clear();
        }
    }
    if (ok) ok = ssbytewriter2(reinterpret_cast<const u8 *>("-1,0\nEOD\n"), 9);
    return export_end(ok);
}
