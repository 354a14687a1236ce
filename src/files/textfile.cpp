// Tab-separated text: the line readers, the import and the export.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/entry.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "engine/errforms.h"
#include "files/filenotes.h"
#include "files/files.h"
#include "files/textfile.h"
#include "sheetwin/sheetwin.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/linereader.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/numfmt.h"
#include "lib/xlate.h"

seqfcb *asciiseq = nullptr;

namespace {

// The block read holds the start of a UTF-16 text: its byte-order mark,
// or ASCII characters with a NUL byte beside each. The reader's refusal
// has cleared the first byte: the test starts at the second.
bool utf16start(const seqfcb *s) {
    const uchar *b = s->buffer;
    if (!b || s->carried) return false;
    auto ascii = [](uchar c) { return c >= 9 && c < 128; };
    if ((b[1] == 0xFE && ascii(b[2]) && !b[3]) || (b[1] == 0xFF && !b[2] && ascii(b[3]))) return true;
    return (!b[1] && ascii(b[2]) && !b[3] && ascii(b[4])) || (ascii(b[1]) && !b[2] && ascii(b[3]) && !b[4]);
}

}  // namespace

u16 asciireader(uchar **line) {
    *line = nullptr;
    if (!asciiseq) return 0;
    uchar *l = readseq(asciiseq);
    if (!l) {
        // The reasons of the line reader's own refusals.
        if (fstatus == FL_LONGLINE) notefile(TXT_LONGLINE, s32(SEQ_MAXLINE));
        else if (fstatus == FL_NULBYTE) notefile(utf16start(asciiseq) ? TXT_UTF16 : TXT_NULCHAR);
        else if (fstatus != FL_EOF) FLError();
        return 0;
    }
    *line = l;
    return 1;
}

u16 asciireader2(uchar **line) {
    if (!asciireader(line)) return 0;
    if (!asciiseq->utf8) asciiseq->lost = ec2wc(*line, u32(strlen(reinterpret_cast<char *>(*line))));
    return 1;
}

namespace {

// Texts of the file that got the placeholder, and the first of them.
struct {
    u32 texts = 0;
    s32 row = 0, col = 0;
} lost;

}  // namespace

bool linesinternal() { return asciiseq && asciiseq->utf8; }

u32 linelost() { return asciiseq ? asciiseq->lost : 0; }

seqfcb *beginlines(seqfcb *s) {
    seqfcb *previous = asciiseq;
    sequtf8(s);
    beginlost();
    asciiseq = s;
    return previous;
}

u32 endlines(seqfcb *previous) {
    asciiseq = previous;
    return endlost();
}

void beginlost() { lost.texts = 0; }

u32 endlost() {
    if (lost.texts) notefile(TXT_PLACEHOLDER, s32(lost.texts), notecellname(lost.row, lost.col).c_str());
    const u32 n = lost.texts;
    lost.texts = 0;
    return n;
}

void notelost(s32 row, s32 col, u32 lines, const void *text, size_t n) {
    if (lines && memchr(text, 240, n)) countlost(row, col);
}

void countlost(s32 row, s32 col) {
    if (lost.texts++ == 0) {
        lost.row = row;
        lost.col = col;
    }
}

namespace {

// One field as a file reader enters it: numbers, dates and times are
// recognised (what cannot be either by its characters is not tried); a
// leading "=" stays text unless formulas are entered.
u16 enterfield(wsrec *ws, s16 r, s16 c, clstr text, u16 formulas) {
    const u32 rows = packrc(r, r), cols = packrc(c, c);
    u16 ok;
    if (puterrortext(ws, r, c, text + 1, text[0], &ok)) return ok;  // #N/A, #DIV/0!, ...: the error
    if ((text[1] == '=' && formulas) ||
        (text[1] != '=' && maybe_date_or_time(text) && (date_to_mmddyy(text) || atime_to_hrmnschn(text)))) {
        valrec nr{};
        nr.type = VT_STRING;
        s16 kr = rrr, kc = ccc;
        rrr = -1;  // not the cursor cell: no undo
        ccc = -1;
        u16 ok = ssenter(rows, cols, ws, &nr, text, nullptr);
        rrr = kr;
        ccc = kc;
        return ok;
    }
    return ssenter(rows, cols, ws, nullptr, text, nullptr);
}

// A number read from a text keeps the form it was read in: when what the
// text export writes differs from the field, General, then fixed with
// the field's decimals, is tried; the first that writes the field back
// stays, else General.
void keepform(wsrec *ws, s16 r, s16 c, clstr field) {
    getcell(ws, r, c);
    if (!apitem || cellkind(apitem) != CK_NUMBER || (apitem->flags & CF_FORMULA)) return;
    cellrec *cell = apitem;
    auto writesback = [&]() {
        uchar t[LSTR_BUF + 1];
        t[0] = 0;
        format_item(ws, ws->view[VIEW_FLAGS], t, r, c, 15);
        return t[0] == field[0] && memcmp(t + 1, field + 1, field[0]) == 0;
    };
    if (writesback()) return;
    const u16 keep = cell->fmt;
    u16 decimals = 0;
    const uchar *dot = static_cast<const uchar *>(memchr(field + 1, decimal_separator, field[0]));
    if (dot)
        for (const uchar *p = dot + 1; p < field + 1 + field[0] && *p >= '0' && *p <= '9'; p++) decimals++;
    const u16 tries[2] = {u16(FK_GENERAL << 4 | 15), u16(FK_FIXED << 4 | (decimals > 15 ? 15 : decimals))};
    for (u16 code : tries) {
        cell->fmt = u16((keep & (FMT_ALIGN | FMT_HIDDEN)) | code);
        getcell(ws, r, c);
        if (writesback()) return;
    }
    cell->fmt = u16((keep & (FMT_ALIGN | FMT_HIDDEN)) | tries[0]);
}

// The end of the quoted field that starts at s[i] (a quote): the index
// past its closing quote, which a tab or the end follows; npos when the
// string ends inside the quotes, and i when the field is not in this form.
size_t quotedend(const std::string &s, size_t i) {
    size_t j = i + 1;
    for (;;) {
        if (j >= s.size()) return std::string::npos;
        if (s[j] == '"') {
            if (j + 1 < s.size() && s[j + 1] == '"') {
                j += 2;
                continue;
            }
            return j + 1 == s.size() || s[j + 1] == '\t' ? j + 1 : i;
        }
        j++;
    }
}

// The field in quotes from s[i] to e: its text, each doubled quote one
// quote, a line break or tab a blank (counted).
std::string unquoted(const std::string &s, size_t i, size_t e, bool *blanked) {
    std::string out;
    for (size_t j = i + 1; j + 1 < e; j++) {
        char ch = s[j];
        if (ch == '"') j++;
        if (ch == '\n' || ch == '\t' || ch == '\r') {
            ch = ' ';
            *blanked = true;
        }
        out += ch;
    }
    return out;
}

}  // namespace

u16 ssrdascii(u16 (*reader)(uchar **line), u16 formulas, u32 (*lost)()) {
    wsrec *ws = www;
    if (!ws || !reader) return 0;
    if (!lost) lost = linelost;
    const s16 r0 = rrr < 0 ? 0 : rrr, c0 = ccc < 0 ? 0 : ccc;
    s32 row = r0;
    s32 widest = c0;
    bool cut = false;
    u16 ok = 1;
    // Other writers put a field in quotes when it holds a tab, a quote or
    // a line break, and such a field may go on over lines: the lines up to
    // its closing quote make one row. Lines read ahead for a quote that
    // does not close soon are given back.
    // Each line with its characters that got the placeholder (linelost).
    struct line {
        std::string text;
        u32 lost = 0;
    };
    std::deque<line> ahead;
    auto nextline = [&](line &out) {
        if (!ahead.empty()) {
            out = std::move(ahead.front());
            ahead.pop_front();
            return true;
        }
        uchar *l = nullptr;
        if (!reader(&l) || !l) return false;
        out.text.assign(reinterpret_cast<char *>(l));
        out.lost = lost();
        return true;
    };
    s32 blanks = 0, blankrow = 0, blankcol = 0;  // quoted texts whose breaks and tabs became blanks
    line first, more;
    std::string &rec = first.text;
    while (nextline(first)) {
        u32 reclost = first.lost;  // of every line the row takes
        for (size_t i = 0; i <= rec.size();) {
            if (i < rec.size() && rec[i] == '"' && (i == 0 || rec[i - 1] == '\t')) {
                size_t e = quotedend(rec, i);
                std::vector<line> read;
                std::string joined = rec;
                u32 joinedlost = reclost;
                while (e == std::string::npos && read.size() < 64 && joined.size() - i <= 4 * LSTR_MAX &&
                       nextline(more)) {
                    read.push_back(more);
                    joined += '\n';
                    joined += more.text;
                    joinedlost += more.lost;
                    e = quotedend(joined, i);
                }
                if (e == std::string::npos || e == i) {
                    for (auto it = read.rbegin(); it != read.rend(); ++it) ahead.push_front(std::move(*it));
                    e = i;
                } else {
                    rec.swap(joined);
                    reclost = joinedlost;
                }
                if (e == i) e = rec.find('\t', i);
                i = e == std::string::npos ? rec.size() + 1 : e + 1;
            } else {
                size_t e = rec.find('\t', i);
                i = e == std::string::npos ? rec.size() + 1 : e + 1;
            }
        }
        if (row > LASTRC) {
            if (!cut) notecell(TXT_OUTSIDE, row, c0);
            cut = true;
            continue;  // read on to the end, entering nothing
        }
        if (!enter_vector(ws, s16(row), c0, s16(widest))) {
            ok = 0;
            break;
        }
        s32 col = c0;
        size_t at = 0;
        for (;;) {
            size_t fe = rec.find('\t', at), qe = at;
            if (fe == std::string::npos) fe = rec.size();
            std::string field;
            bool blanked = false;
            if (at < rec.size() && rec[at] == '"' && (qe = quotedend(rec, at)) != at && qe != std::string::npos) {
                field = unquoted(rec, at, qe, &blanked);
                fe = qe;
            } else {
                field.assign(rec, at, fe - at);
            }
            if (blanked && blanks++ == 0) blankrow = row, blankcol = col;
            const uchar *p = reinterpret_cast<const uchar *>(field.data()), *e = p + field.size();
            if (e > p) {
                if (col > LASTRC) {
                    if (!cut) notecell(TXT_OUTSIDE, row, col);
                    cut = true;
                } else {
                    uchar text[LSTR_BUF + 1];
                    size_t n = size_t(e - p) > size_t(LSTR_MAX) ? size_t(LSTR_MAX) : size_t(e - p);
                    if (size_t(e - p) > size_t(LSTR_MAX)) notecell(TXT_TEXTCUT, row, col);
                    notelost(row, col, reclost, p, n);
                    text[0] = uchar(n);
                    memcpy(text + 1, p, n);
                    text[n + 1] = 0;
                    if (!enterfield(ws, s16(row), s16(col), text, formulas)) {
                        ok = 0;
                        break;
                    }
                    keepform(ws, s16(row), s16(col), text);
                    if (col > widest) widest = col;
                }
            }
            if (fe >= rec.size()) break;
            at = fe + 1;
            col++;
        }
        if (!ok) break;
        shrinkh(ws, s16(row));
        row++;
    }
    if (blanks) notefile(TXT_ESCCONTROL, blanks, notecellname(blankrow, blankcol).c_str());
    return ok;
}

u16 sswrascii(clstr name) {
    wsrec *ws = www;
    if (!ws || !export_begin(name)) return 0;
    getmax(1);
    // As the sheet shows it, General with 15 significant digits.
    const u16 ok = sswrttext(packrc(0, s16(row_max)), packrc(0, s16(col_max)), ws, ssbytewriter2);
    const wrttextchanges w = wrttextchanged;
    if (ok && w.infrow >= 0) noteformatcell(TXT_INFINITE, TXT_TEXTNAME, w.infrow, w.infcol);
    if (ok && w.ctlrow >= 0) noteformatcell(TXT_CTLCHARS, TXT_TEXTNAME, w.ctlrow, w.ctlcol);
    return export_end(ok);
}
