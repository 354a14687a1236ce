// Foreign number pictures, size runs and SYLK colour names.
#include "files/foreignfmt.h"

#include <cstring>

#include "engine/sheet.h"
#include "lib/chars.h"
#include "lib/custfmt.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"

// Turns number pictures of other programs into this program's custom-format text and rebuilds
// size-run tables from one size per row or column. mscustparse refreshes the colour table and
// loads the keyword table, then walks the picture once from left to right, with flags that start
// afresh at each section. Its output uses the separators in force at the time, so a slkdecguard
// alive around the call changes the result.
u16 issylk = 0;

// The separator in force at construction is what the destructor puts back, so guards can nest and
// early returns restore it too.
slkdecguard::slkdecguard() : keep(decimal_separator) { decimal_separator = '.'; }
slkdecguard::~slkdecguard() { decimal_separator = keep; }

slkcolor slkcolortbl[SLK_NCOLORS + 1] = {
    {reinterpret_cast<const uchar *>("\x05" "BLACK"), 0, 1},
    {reinterpret_cast<const uchar *>("\x04" "BLUE"), 0, 5},
    {reinterpret_cast<const uchar *>("\x05" "GREEN"), 0, 4},
    {reinterpret_cast<const uchar *>("\x04" "CYAN"), 0, 8},
    {reinterpret_cast<const uchar *>("\x03" "RED"), 0, 3},
    {reinterpret_cast<const uchar *>("\x07" "MAGENTA"), 0, 7},
    {reinterpret_cast<const uchar *>("\x06" "YELLOW"), 0, 6},
    {reinterpret_cast<const uchar *>("\x05" "WHITE"), 0, 2},
    {nullptr, 0, 0},
};

void slkloadcolors() {
    // Paired with the rows of slkcolortbl by index, so both lists must keep the same order; the
    // closing row is not touched.
    const drcolor *std[SLK_NCOLORS] = {&blackrgb, &bluergb, &greenrgb, &cyanrgb,
                                       &redrgb, &magentargb, &yellowrgb, &whitergb};
    for (int i = 0; i < SLK_NCOLORS; i++) slkcolortbl[i].color = *std[i];
}

u16 custasgn(lstr result, const char *keyword) {
    if (!keyword) return 0;
    u16 n = u16(strlen(keyword));
    // The length byte would wrap to 0 after 255, so the copy stops there, while the returned
    // length is still that of the whole keyword.
    for (u16 i = 0; i < n && result[0] < LSTR_MAX; i++) result[++result[0]] = uchar(keyword[i]);
    return n;
}

namespace {

void put(lstr r, uchar c) {
    if (r[0] < LSTR_MAX) r[++r[0]] = c;
}

// The rest of the work buffer from p equals the token (case-blind through
// c_lower, or exactly).
bool restis(const uchar *p, const char *tok, bool exact) {
    size_t n = strlen(tok);
    if (strlen(reinterpret_cast<const char *>(p)) != n) return false;
    for (size_t i = 0; i < n; i++) {
        uchar a = p[i], b = uchar(tok[i]);
        if (exact ? a != b : c_lower[a] != c_lower[b]) return false;
    }
    return true;
}

}  // namespace

u16 mscustparse(clstr picture, lstr result, drcolor *firstcolour, drcolor *secondcolour, u16 *isdate) {
    slkloadcolors();
    *firstcolour = *secondcolour = blackrgb;
    result[0] = 0;
    *isdate = 0;
    load_custom();
    uchar w[LSTR_BUF + 1];
    const u16 len = picture ? picture[0] : 0;
    memcpy(w, picture ? picture + 1 : w, len);
    w[len] = 0;
    // A NUL inside the picture ends it.
    const u16 end = u16(strlen(reinterpret_cast<const char *>(w)));
    u16 p = 0;
    int section = 0;
    bool digit = false, decimal = false, hour = false;
    auto kw = [&](int k, u16 toklen) {
        // When the keyword table is not loaded nothing is appended, yet p still moves past the
        // token so that the loop ends.
        custasgn(result, custis_loaded && t_table[k] ? t_table[k] : "");
        p = u16(p + toklen);
    };
    while (p < end) {
        const uchar c = w[p];
        const uchar lc = c_lower[c];
        if (c == ';') {
            // SYLK doubles the separator, but peers write it single: both
            // start a section, and the picture runs to the line's end.
            put(result, ';');
            p = u16(p + (issylk && w[p + 1] == ';' ? 2 : 1));
            section++;
            digit = decimal = hour = false;
        } else if (c == '"') {
            put(result, c);
            p++;
            while (p < end && w[p] != '"') put(result, w[p++]);
            if (p < end) put(result, w[p++]);
        } else if (c == '[' && [&] {
                       // This test has side effects: a match stores the colour for section 0 or 1,
                       // moves p past the name and the closing bracket, and leaves the branch
                       // itself empty. In later sections the colour is dropped. Without a match p
                       // has not moved and the bracket is copied by the last branch.
                       for (int i = 0; i < SLK_NCOLORS; i++) {
                           const uchar *nm = slkcolortbl[i].name;
                           if (u16(end - p - 1) < nm[0]) continue;
                           bool same = true;
                           for (u16 k = 0; k < nm[0] && same; k++)
                               same = c_upper[w[p + 1 + k]] == nm[1 + k];
                           if (!same) continue;
                           if (section == 0) *firstcolour = slkcolortbl[i].color;
                           else if (section == 1) *secondcolour = slkcolortbl[i].color;
                           p = u16(p + 1 + nm[0]);
                           if (p < end) p++;  // the closing bracket
                           return true;
                       }
                       return false;
                   }()) {
        } else if (c == '\\') {
            put(result, c);
            p++;
            if (p < end) put(result, w[p++]);
        } else if (c == '.') {
            // After a digit in a picture that is no date so far, the first point of a section is
            // the decimal separator: 0.00 with a comma set gives 0,00. A second one is quoted as
            // plain text. Elsewhere, as in d.m, the point is escaped.
            if (!*isdate && digit) {
                if (!decimal) {
                    put(result, decimal_separator);
                    decimal = true;
                } else {
                    put(result, '"');
                    put(result, decimal_separator);
                    put(result, '"');
                }
            } else {
                put(result, '\\');
                put(result, '.');
            }
            p++;
        } else if (c == ',') {
            put(result, thousands_separator);
            p++;
        } else if (c == '#' || c == '0') {
            put(result, c);
            digit = true;
            p++;
        } else if ((lc == 'd' || lc == 'y' || lc == 's' || lc == 'h' || lc == 'm') && digit) {
            put(result, '\\');
            put(result, c);
            p++;
        } else if (lc == 'd') {
            if (restis(w + p, "dddd", false)) kw(11, 4);
            else if (restis(w + p, "ddd", false)) kw(10, 3);
            else if (restis(w + p, "dd", false)) kw(9, 2);
            else kw(8, 1);
            *isdate = 1;
        } else if (lc == 'y') {
            if (restis(w + p, "yyyy", false)) {
                kw(13, 4);
                *isdate = 1;
            } else if (restis(w + p, "yy", false)) {
                kw(12, 2);
                *isdate = 1;
            } else {
                put(result, c);
                p++;
            }
        } else if (lc == 's') {
            if (restis(w + p, "ss", false)) kw(3, 2);
            else kw(2, 1);
            *isdate = 1;
        } else if (lc == 'a' && (restis(w + p, "am/pm", false) || restis(w + p, "a/p", false))) {
            // The exact test comes first, so lower-case am/pm takes keyword 19 and other mixtures
            // of case take 37.
            if (restis(w + p, "am/pm", true)) kw(19, 5);
            else if (restis(w + p, "am/pm", false)) kw(37, 5);
            else if (restis(w + p, "a/p", true)) kw(18, 3);
            else kw(36, 3);
        } else if (lc == 'h') {
            if (restis(w + p, "hh", false)) kw(7, 2);
            else kw(6, 1);
            hour = true;
            *isdate = 1;
        } else if (lc == 'm') {
            // An m counts as minutes once an h has been seen in the section, else as a month: in
            // h:mm the mm takes keyword 5, alone it takes 15.
            if (hour) {
                if (restis(w + p, "mm", false)) kw(5, 2);
                else kw(4, 1);
            } else if (restis(w + p, "mmmm", false)) {
                kw(17, 4);
            } else if (restis(w + p, "mmm", false)) {
                kw(16, 3);
            } else if (restis(w + p, "mm", false)) {
                kw(15, 2);
            } else {
                kw(14, 1);
            }
            *isdate = 1;
        } else {
            put(result, c);
            p++;
        }
    }
    // p stops at end, so a picture cut by a NUL still reports its full length.
    return p > len ? p : len;
}

u16 ssrewidth(const u16 *sizes, s16 last, u16 columns) {
    wsrec *ws = www;
    sizerun *old = columns ? ws->colsz : ws->rowsz;
    s16 nold = columns ? ws->ncolsz : ws->nrowsz;
    if (!ws || !old || nold < 1) return 0;
    s32 n = last < 0 ? 0 : s32(last) + 1;
    // Room for the first run kept from the old table, one run per size when no neighbours are
    // equal, and the closing run.
    sizerun *t = static_cast<sizerun *>(erralloc(u32(n + 2) * sizeof(sizerun)));
    if (!t) return 0;
    s32 k = 0;
    t[k++] = old[0];
    // Equal neighbours fold into one run that holds the last index it covers: sizes 9, 9, 5 become
    // runs ending at 1 and 2.
    for (s32 i = 0; i < n; i++) {
        while (i + 1 < n && sizes[i + 1] == sizes[i]) i++;
        t[k++] = sizerun{s16(i), s16(sizes[i])};
    }
    // A last run of the old table's standard size (its second run) reaches
    // the end of the sheet; otherwise a run of the standard size follows.
    const s16 fill = columns ? 1480 : 240;
    const s16 standard = nold > 1 ? old[1].twips : fill;
    if (k > 1 && t[k - 1].twips == standard) t[k - 1].last = LASTRC;
    else if (k == 1 || t[k - 1].last != LASTRC) t[k++] = sizerun{LASTRC, fill};
    vxfree(old);
    if (columns) {
        ws->colsz = t;
        ws->ncolsz = s16(k);
    } else {
        ws->rowsz = t;
        ws->nrowsz = s16(k);
    }
    return 1;
}
