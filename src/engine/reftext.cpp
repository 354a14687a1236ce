// Reference text: reading and writing cell, block, name and sheet texts.
#include "engine/reftext.h"

#include <cstring>

#include "engine/extref.h"
#include "engine/parser.h"
#include "engine/tables.h"
#include "lib/chars.h"
#include "lib/ustr.h"

// Converts reference text to zero-based blocks and writes blocks back as text. On the way in,
// cvttorc cuts the text into parts with fetch_name, takes an optional sheet prefix through
// find_ws, then tries the part as a cell and, failing that, as a name. Corners and absolute flags
// gather in cvtref and refabs, which later calls overwrite. fetch_name also sets
// letter_after_digit, by which cvtcell picks the form to read, so a part has to be fetched before
// it is parsed. On the way out, ssmakeblk joins two ssmakecell texts.
cvtrefrec cvtref;
u16 refabs;
u16 letter_after_digit;
uchar abschar = '$';
uchar row_character = 'R';
uchar col_character = 'C';

namespace {

// Read position in the text being converted.
const uchar *reftxt;

inline uchar upper(uchar c) { return c_upper[c]; }
inline bool isdig(uchar c) { return c >= '0' && c <= '9'; }
inline bool isasciiletter(uchar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Copies the next part of the text (up to a colon, two full stops or the
// end) into out as a length-prefixed, NUL-terminated text. 0 when the part
// is longer than 255 characters.
u16 fetch_name(uchar *out) {
    const uchar *p = reftxt;
    u32 n = 0;
    letter_after_digit = 0;
    bool prevdigit = false;
    while (*p && *p != ':' && !(p[0] == '.' && p[1] == '.')) {
        // A non-digit after a digit marks R1C1 form: R1C1 qualifies, while A1 and $A$1 do not. RC1
        // does not either and is read as column RC, row 1.
        if (prevdigit && !isdig(*p)) letter_after_digit = 1;
        prevdigit = isdig(*p);
        if (n >= LSTR_MAX) return 0;
        out[1 + n++] = *p++;
    }
    out[0] = uchar(n);
    out[1 + n] = 0;
    reftxt = p;
    return 1;
}

}  // namespace

// No digits also gives 0, so cvtcell turns down a missing number and one that is too large by the
// same test for less than 1.
const uchar *mygetnum(const uchar *s, u16 n, u16 *out) {
    u32 v = 0;
    const uchar *end = s + n;
    while (s < end && isdig(*s)) {
        v = v * 10 + u32(*s - '0');
        if (v > 32769) v = 32769;  // saturate: never wraps back into range
        s++;
    }
    *out = v > 32768 ? 0 : u16(v);
    return s;
}

u16 cvtcell(const uchar *s, u16 n) {
    const uchar *end = s + n;
    u16 row = 0, col = 0;
    u16 bits = 0;
    if (letter_after_digit) {
        // R1C1 form
        if (s < end && *s == abschar) { bits |= ABS_R2; s++; }
        if (s >= end || upper(*s) != row_character) return 0;
        s++;
        s = mygetnum(s, u16(end - s), &row);
        if (s < end && *s == abschar) { bits |= ABS_C2; s++; }
        if (s >= end || upper(*s) != col_character) return 0;
        s++;
        s = mygetnum(s, u16(end - s), &col);
    } else {
        // A1 form
        if (s < end && *s == abschar) { bits |= ABS_C2; s++; }
        u32 c = 0;
        u16 letters = 0;
        while (s < end && isasciiletter(*s)) {
            // 1261 * 26 is already past 32768, so another letter cannot fit. The last column is
            // AVLH: AVL is 1260, and 1260 * 26 + 8 = 32768, stored as 32767.
            if (c >= 1261) return 0;
            c = c * 26 + u32(upper(*s) - 64);
            if (c > 32768) return 0;
            letters++;
            s++;
        }
        if (!letters) return 0;
        col = u16(c);
        if (s < end && *s == abschar) { bits |= ABS_R2; s++; }
        s = mygetnum(s, u16(end - s), &row);
    }
    // The whole part must be used up, so A1X is no cell; cvtref and refabs are touched only after
    // this test.
    if (s != end || row < 1 || col < 1) return 0;
    cvtref.b.r2 = s16(row - 1);
    cvtref.b.c2 = s16(col - 1);
    refabs |= bits;
    return 1;
}

u16 find_ws(clstr name, wsrec **out) {
    for (wsrec *ws = firstws; ws; ws = ws->next) {
        clstr base = ws->file.basename;
        if (base && cistrcmp(base, name) == 0) {
            *out = ws;
            return 1;
        }
    }
    *out = nullptr;
    return 0;
}

s16 find_name(clstr name, wsrec *ws) {
    p_isname = -1;
    if (!ws) return -1;
    // The search runs from the end, so of two equal names the one with the higher index wins.
    // Empty slots are passed over.
    for (s32 i = s32(ws->nnames) - 1; i >= 0; i--) {
        namerec *nr = ws->names[i];
        if (!nr || cistrcmp(nr->name(), name) != 0) continue;
        p_isname = s16(i);
        // While a token is being read the index is enough: the block is zeroed and cvtname is not
        // called.
        if (getting_token) {
            cvtref.ws = ws;
            cvtref.b = blk{0, 0, 0, 0};
            return s16(i);
        }
        return cvtname(ws, u16(i));
    }
    return -1;
}

// Succeeds only when the text is used up to its end. Both outputs are filled in even on failure,
// and a null text counts as empty, which fails.
u16 cvttorc(blk *out, wsrec **outws, const char *text) {
    uchar part[LSTR_BUF + 1];
    u16 ok = 0;
    reftxt = reinterpret_cast<const uchar *>(text ? text : "");
    cvtref.ws = www;
    cvtref.b = blk{0, 0, 0, 0};
    refabs = 0;
    if (fetch_name(part)) {
        bool sheetok = true;
        if (*reftxt == ':') {
            wsrec *ws = nullptr;
            if (find_ws(part, &ws)) {
                cvtref.ws = ws;
                reftxt++;
                sheetok = fetch_name(part) != 0;
            } else {
                sheetok = false;
            }
        }
        if (sheetok) {
            refabs = 0;
            if (cvtcell(part + 1, part[0])) {
                cvtref.b.r1 = cvtref.b.r2;
                cvtref.b.c1 = cvtref.b.c2;
                // cvtcell sets only the second corner's bits; the shift copies them to the first
                // corner. $A1 gives 8, then 8 | 2 = 10.
                refabs |= refabs >> 2;
                if (*reftxt == 0) {
                    ok = 1;
                } else {
                    // The second corner brings its own flags, so the copied ones must go first.
                    // $A1..B$2 goes from 10 to 2, then gains 4 and ends as 6.
                    refabs &= u16(~(ABS_R2 | ABS_C2));
                    if (reftxt[0] == '.' && reftxt[1] == '.') {
                        reftxt += 2;
                        // The corners are kept as typed, not sorted: B2..A1 leaves r1 greater than
                        // r2.
                        if (fetch_name(part) && *reftxt == 0 && cvtcell(part + 1, part[0])) ok = 1;
                    }
                }
            } else if (*reftxt == 0 && part[0] > 0) {
                if (find_name(part, cvtref.ws) >= 0) ok = 1;
            }
        }
    }
    if (out) *out = cvtref.b;
    if (outws) *outws = cvtref.ws;
    return ok;
}

u16 ssrcnrtoa(char *out, u16 index, u16 letters) {
    // The mask keeps the number within 1 to 32768 whatever the top bit of the index holds.
    u32 n = u32(index & 0x7FFF) + 1;
    if (!letters) {  // at most 5 digits, written in place
        const u16 k = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5;
        for (u16 i = k; i-- > 0; n /= 10) out[i] = char('0' + n % 10);
        out[k] = 0;
        return k;
    }
    char tmp[8];
    char *const end = tmp + sizeof tmp;
    char *p = end;
    while (n > 0) {
        u32 r = n % 26;
        // Letters have no zero digit, so a remainder of 0 is written as Z and borrows one from the
        // next place. 52 gives Z, then 51 / 26 = 1 gives A: AZ.
        if (r == 0) {
            *--p = 'Z';
            n -= 1;
        } else {
            *--p = char('A' + r - 1);
        }
        n /= 26;
    }
    u16 k = u16(end - p);
    for (u16 i = 0; i < k; i++) out[i] = p[i];
    out[k] = 0;
    return k;
}

void ssmakecell(lstr out, s16 row, s16 col, s16 absbits, s16 style) {
    // A negative style takes that of the current sheet, or A1 when there is none.
    if (style < 0) style = www ? s16(www->refstyle) : s16(RS_A1);
    char *p = reinterpret_cast<char *>(out + 1);
    if (style) {
        if (absbits & 2) *p++ = char(abschar);
        p += ssrcnrtoa(p, u16(col), 1);
        if (absbits & 1) *p++ = char(abschar);
        p += ssrcnrtoa(p, u16(row), 0);
    } else {
        // The sign stands before the letter R or C, where cvtcell looks for it. The longest text,
        // $R32768$C32768, has 14 characters and with length byte and NUL just fills CELLNAME_BUF.
        if (absbits & 1) *p++ = char(abschar);
        *p++ = char(row_character);
        p += ssrcnrtoa(p, u16(row), 0);
        if (absbits & 2) *p++ = char(abschar);
        *p++ = char(col_character);
        p += ssrcnrtoa(p, u16(col), 0);
    }
    *p = 0;
    out[0] = uchar(p - reinterpret_cast<char *>(out + 1));
}

void ssmakeblk(lstr out, s16 r1, u16 r2, s16 c1, s16 c2, u16 absbits, s16 style) {
    ssmakecell(out, r1, c1, s16(absbits & 3), style);
    // One cell is written once only if both corners have the same flags; A1..$A$1 keeps both, or
    // the difference would be lost.
    if (s16(r2) == r1 && c2 == c1 && ((absbits >> 2) & 3) == (absbits & 3)) return;
    uchar second[CELLNAME_BUF];
    ssmakecell(second, s16(r2), c2, s16((absbits >> 2) & 3), style);
    u16 n = out[0];
    out[1 + n] = '.';
    out[2 + n] = '.';
    // Only the characters of the second text are copied, without its length byte; the new length
    // covers both texts and the two full stops.
    memcpy(out + 3 + n, second + 1, second[0]);
    n = u16(n + 2 + second[0]);
    out[0] = uchar(n);
    out[1 + n] = 0;
}

void reftext_reset() {
    cvtref = cvtrefrec{};
    refabs = 0;
    letter_after_digit = 0;
    abschar = '$';
    row_character = 'R';
    col_character = 'C';
    reftxt = nullptr;
}
