// Error values of the foreign formats. See errforms.h.
#include "engine/errforms.h"

#include <cstring>

#include "engine/cells.h"
#include "engine/sheet.h"
#include "lib/numfmt.h"

namespace {

struct errform {
    const char *text;
    u16 code;  // this program's nearest error value
};
// The first form of each code is the one written.
constexpr errform errforms[] = {
    {"#N/A", ERR_NA},  {"#DIV/0!", ERR_DIV0}, {"#VALUE!", 4},  {"#REF!", 7},
    {"#NAME?", 14},    {"#NUM!", ERR_INFINITE}, {"#NULL!", 25},
};
// Other codes written as the nearest of the forms above.
constexpr struct {
    // Used for writing only: errorcode does not search this table, so a code such as 8 goes out as
    // #NUM! and is read back as ERR_INFINITE.
    u16 code;
    const char *text;
} nearest[] = {
    {13, "#REF!"}, {23, "#REF!"}, {8, "#NUM!"}, {24, "#NUM!"},
};

}  // namespace

bool errorcode(const char *text, size_t n, u16 *code) {
    for (const errform &e : errforms) {
        const size_t k = strlen(e.text);
        // Equal length is required first, so the comparison below stays inside both texts and a
        // mere prefix such as "#N/" does not match.
        if (k != n) continue;
        size_t i = 0;
        while (i < n && (text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i]) == e.text[i]) i++;
        if (i == n) {
            *code = e.code;
            return true;
        }
    }
    return false;
}

// Looks for an exact form, then for a near one, and falls back to #VALUE!, so the result is never
// null.
const char *errortext(u16 code) {
    for (const errform &e : errforms)
        if (e.code == code) return e.text;
    for (const auto &e : nearest)
        if (e.code == code) return e.text;
    return "#VALUE!";
}

// Enters the number 0 through enter_item and then turns the stored cell, reached through epitem,
// into an error.
u16 entererror(wsrec *ws, s16 r, s16 c, const cellrec *proto, u16 code) {
    cellrec p = *proto;
    p.v.num = 0;
    if (!enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0)) return 0;
    epitem->flags = u8(CK_ERROR | (epitem->flags & CF_LOCKED));
    // The code may fill less than the value field, so the rest is zeroed first.
    memset(epitem->v.raw, 0, sizeof epitem->v.raw);
    epitem->v.err = code;
    return 1;
}

u16 puterror(wsrec *ws, s16 r, s16 c, u16 code) {
    getcell(ws, r, c);
    // Format, style and lock are taken before blanker empties the cell.
    cellrec proto{};
    proto.fmt = apitem ? apitem->fmt : defdope;
    proto.style = apitem ? apitem->style : 0;
    proto.flags = apitem ? u8(apitem->flags & CF_LOCKED) : 0;
    if (apitem && apitem->flags) blanker(ws, apitem, 1);
    return entererror(ws, r, c, &proto, code);
}

// True means the text was recognized, even if storing the error failed; that outcome is in *ok.
bool puterrortext(wsrec *ws, s16 r, s16 c, const uchar *text, size_t n, u16 *ok) {
    u16 code;
    if (!n || text[0] != '#' || !errorcode(reinterpret_cast<const char *>(text), n, &code)) return false;
    *ok = puterror(ws, r, c, code);
    return true;
}
