// The formula, style and name tables of a worksheet.
#include "engine/tables.h"

#include <malloc.h>

#include <cstring>
#include <new>
#include <set>
#include <unordered_map>

#include "engine/parser.h"
#include "engine/reftext.h"
#include "engine/refwalk.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/errors.h"

// ---- Formulas ----------------------------------------------------------------

// The index of the formula table: records by a hash of their code and the
// free slots in ascending order. It belongs to one state of the table (its
// array and count); when the table was changed behind its back it is
// rebuilt, so a stale index can only cost time.
struct formindex {
    // Different code can share a hash, so one key may lead to several slots; the bytes themselves
    // decide in ssformalloc.
    std::unordered_multimap<u64, u16> bycode;
    std::set<u16> freeslots;
    // The array and count the index was built from. They are compared with the sheet's own, not
    // followed, to tell whether the index still fits.
    formrec **forms = nullptr;
    u32 nforms = 0;
};

namespace {

// Mixes in one byte at a time by xor and a wrapping multiply, so both the values and the order of
// the bytes count. Equal code gives an equal hash, but an equal hash does not prove equal code.
u64 codehash(const u8 *code, u32 len) {
    u64 h = 1469598103934665603ull;
    for (u32 i = 0; i < len; i++) h = (h ^ code[i]) * 1099511628211ull;
    return h;
}

// Hands out an index that agrees with the table, rebuilding it from the records when the array or
// the count differs. Null comes back only when the index object itself cannot be allocated.
formindex *formindexof(wsrec *ws) {
    formindex *x = ws->formidx;
    if (x && x->forms == ws->forms && x->nforms == ws->nforms) return x;
    if (!x) {
        x = new (std::nothrow) formindex;
        if (!x) return nullptr;
        ws->formidx = x;
    }
    x->bycode.clear();
    x->freeslots.clear();
    x->forms = ws->forms;
    x->nforms = ws->nforms;
    for (u32 i = 0; i < ws->nforms; i++) {
        const formrec *f = ws->forms[i];
        // An empty slot 0 is left out of the free list, here and in unindex, so it is not handed
        // out again once its record is gone.
        if (f) x->bycode.emplace(codehash(f->code(), f->len), u16(i));
        else if (i != 0) x->freeslots.insert(u16(i));
    }
    return x;
}

// Must run while the record is still in its slot, because its code is hashed again to find the
// entry. An index that no longer fits the table is left alone, since formindexof will rebuild it.
void unindex(wsrec *ws, u32 i) {
    formindex *x = ws->formidx;
    const formrec *f = ws->forms[i];
    if (!x || x->forms != ws->forms || x->nforms != ws->nforms || !f) return;
    auto range = x->bycode.equal_range(codehash(f->code(), f->len));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == i) {
            // Erasing makes the iterator invalid, so the loop has to stop here; a slot has one
            // entry at most.
            x->bycode.erase(it);
            break;
        }
    if (i != 0) x->freeslots.insert(u16(i));
}

}  // namespace

void ssformindexfree(wsrec *ws) {
    delete ws->formidx;
    ws->formidx = nullptr;
}

// Looks for a record with the same code first, then for a free slot, and only then grows the
// table. Every successful call adds one use, which a call of ssformfree gives back. On failure it
// returns 0 and leaves out unset; empty code fails without an error message.
u16 ssformalloc(wsrec *ws, const u8 *code, u32 len, u16 *out, u8 pflags) {
    if (len == 0) return 0;
    if (len > FORM_MAXLEN) {
        error(ERR_FORMLONG);
        return 0;
    }
    formindex *x = formindexof(ws);
    if (!x) {
        no_more_memory();
        return 0;
    }
    const u64 h = codehash(code, len);
    s32 found = -1;
    auto range = x->bycode.equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
        const formrec *f = it->second < ws->nforms ? ws->forms[it->second] : nullptr;
        // The parse flags take no part in the match: a record that is found keeps the flags it was
        // made with.
        if (f && f->len == u16(len) && memcmp(f->code(), code, size_t(len)) == 0) {
            found = it->second;
            break;
        }
    }
    if (found < 0) {
        s32 freeslot = -1;
        // The lowest free slot is taken first. Entries leave the set as they are looked at, so one
        // whose slot turns out to be occupied is simply dropped.
        while (!x->freeslots.empty() && freeslot < 0) {
            u16 i = *x->freeslots.begin();
            x->freeslots.erase(x->freeslots.begin());
            if (i < ws->nforms && !ws->forms[i]) freeslot = i;
        }
        bool grown = false;
        if (freeslot < 0) {
            if (ws->nforms >= MAXFORMS) {
                error(ERR_FORMFULL);
                return 0;
            }
            // The table's room doubles (what it has is asked of the
            // allocator, whoever made it).
            u32 room = ws->forms ? u32(malloc_usable_size(ws->forms) / sizeof(formrec *)) : 0;
            // With 16 records and no room left, 32 slots are asked for. The cap cannot stop the
            // growth short, because a count of MAXFORMS has been refused above.
            if (ws->nforms >= room) {
                u32 slots = ws->nforms < 16 ? 16 : ws->nforms * 2;
                if (slots > MAXFORMS) slots = MAXFORMS;
                if (!lbrealloc(&ws->forms, ws->nforms * u32(sizeof(formrec *)), slots * u32(sizeof(formrec *))))
                    return 0;
            }
            freeslot = ws->nforms;
            grown = true;
        }
        // The count is raised only after this allocation succeeds, so a failure leaves no counted
        // slot without a record.
        formrec *f = static_cast<formrec *>(erralloc(u32(sizeof(formrec)) + u32(len)));
        if (!f) {
            // The slot was taken out of the free set above and must go back, or it would be lost
            // until the next rebuild.
            if (!grown) x->freeslots.insert(u16(freeslot));
            // Growing may have moved the array. The entries are still right, so noting the new
            // address avoids a needless rebuild.
            x->forms = ws->forms;
            return 0;
        }
        if (grown) ws->nforms++;
        f->uses = 0;
        f->pflags = pflags;
        f->len = u16(len);
        memcpy(f->code(), code, size_t(len));
        // Paired with the -1 in dropform: the uses belong to the record, so finding an existing
        // record does not count them again.
        ssimpuses(ws, f->code(), f->len, 1);
        ws->forms[freeslot] = f;
        found = freeslot;
        x->bycode.emplace(h, u16(found));
        x->forms = ws->forms;
        x->nforms = ws->nforms;
    }
    ws->forms[found]->uses++;
    // The sum of uses over the whole table; ssformfree releases the table when it falls to zero.
    ws->nformuses++;
    ws->ordstale = 1;
    *out = u16(found);
    return 1;
}

// The index is passed on even when it names no record; only the counting is skipped then.
void ssforminc(wsrec *ws, u16 index, u16 *out) {
    if (out) *out = index;
    if (index >= ws->nforms || !ws->forms[index]) return;
    ws->forms[index]->uses++;
    ws->nformuses++;
    ws->ordstale = 1;
}

namespace {

// Frees formula record i, giving back the import uses of its code.
void dropform(wsrec *ws, u32 i) {
    formrec *f = ws->forms[i];
    if (!f) return;
    // The index entry goes first, as finding it needs the code that is freed below.
    unindex(ws, i);
    ssimpuses(ws, f->code(), f->len, -1);
    if_free(&ws->forms[i]);
}

}  // namespace

void ssformfree(wsrec *ws, u16 index) {
    if (index >= ws->nforms || !ws->forms[index]) return;  // nothing held
    ws->ordstale = 1;  // the order may list the cell that held it
    formrec *f = ws->forms[index];
    if (f->uses > 0) f->uses--;
    if (f->uses == 0) dropform(ws, index);
    if (ws->nformuses > 0) ws->nformuses--;
    // With no uses left in total, records still in the table are dropped too, so that their import
    // uses are given back before the array goes.
    if (ws->nformuses == 0) {
        for (u32 i = 0; i < ws->nforms; i++) dropform(ws, i);
        if_free(&ws->forms);
        ws->nforms = 0;
        ssformindexfree(ws);
    }
}

// ---- Styles ------------------------------------------------------------------

namespace {

// A missing font name counts as an empty one, which is also how ssstylealloc stores it.
bool samefont(clstr a, clstr b) {
    static const uchar empty[1] = {0};
    if (a == b) return true;
    return cistrcmp(a ? a : empty, b ? b : empty) == 0;
}

// Unlike a font name, a missing format equals only another missing format, not an empty text.
bool samefmt(clstr a, clstr b) {
    if (!a || !b) return !a && !b;
    return ustrcmp(a, b) == 0;
}

// The block compare covers the fields before uses. The use count and remap are left out, since
// they do not affect how the style looks.
bool stylematch(const stylerec *s, const stylerec *p) {
    return memcmp(s, p, STYLE_FIXED) == 0 && s->points == p->points && s->fstyle == p->fstyle &&
           samefont(s->fontname, p->fontname) && samefmt(s->fmttext, p->fmttext);
}

}  // namespace

// Returns the slot of an equal style, or fills a free or new slot with a copy that owns its texts.
// An equal style is taken even when its use count is zero, which brings it back into use.
u16 ssstylealloc(wsrec *ws, const stylerec *proto, u16 *out) {
    s32 cand = -1;
    s32 found = -1;
    for (u32 i = 0; i < ws->nstyles; i++) {
        stylerec *s = &ws->styles[i];
        if (stylematch(s, proto)) {
            found = s32(i);
            break;
        }
        // Later free slots replace earlier ones, so the last one wins: with slots 2 and 5 free, 5
        // is reused. Slot 0 holds the default style and is passed over.
        if (s->uses <= 0 && i != 0) cand = s32(i);
    }
    if (found < 0) {
        if (proto->fmttext) {
            bool have = false;
            // The sheet's list of custom formats holds its own copy of each text, apart from the
            // style's copy. A text added here stays listed even if a later step fails.
            for (u32 i = 0; i < ws->ncustfmts && !have; i++)
                have = ws->custfmts[i] && ustrcmp(ws->custfmts[i], proto->fmttext) == 0;
            if (!have) {
                lstr c = stralloc(proto->fmttext);
                if (!c) return 0;
                if (!lbrealloc(&ws->custfmts, u32(ws->ncustfmts) * sizeof(lstr),
                               u32(ws->ncustfmts + 1) * sizeof(lstr))) {
                    vxfree(c);
                    return 0;
                }
                ws->custfmts[ws->ncustfmts++] = c;
            }
        }
        static const uchar empty[1] = {0};
        // Both texts are copied before any slot is touched, so running out of memory leaves the
        // existing styles as they were.
        lstr fname = stralloc(proto->fontname ? proto->fontname : empty);
        if (!fname) return 0;
        lstr ftext = nullptr;
        if (proto->fmttext) {
            ftext = stralloc(proto->fmttext);
            if (!ftext) {
                vxfree(fname);
                return 0;
            }
        }
        if (cand < 0) {
            if (ws->nstyles >= MAXSTYLES) {
                vxfree(fname);
                if_free(&ftext);
                error(ERR_STYLEFULL);
                return 0;
            }
            if (!lbrealloc(&ws->styles, u32(ws->nstyles) * sizeof(stylerec),
                           u32(ws->nstyles + 1) * sizeof(stylerec))) {
                vxfree(fname);
                if_free(&ftext);
                return 0;
            }
            cand = ws->nstyles++;
        } else {
            // The old texts must be freed before the whole record is overwritten, or their
            // pointers would be lost.
            if_free(&ws->styles[cand].fontname);
            if_free(&ws->styles[cand].fmttext);
        }
        stylerec *s = &ws->styles[cand];
        *s = *proto;
        // The record copy brought in the caller's pointers; they are replaced so that the two
        // never share a text.
        s->fontname = fname;
        s->fmttext = ftext;
        s->uses = 0;
        found = cand;
    }
    ws->styles[found].uses++;
    *out = u16(found);
    return 1;
}

void ssstyleinc(wsrec *ws, u16 index) {
    if (index < ws->nstyles) ws->styles[index].uses++;
}

// The font name stays until the slot is reused. A count below zero is possible and still means a
// free slot to ssstylealloc.
void ssstylefree(wsrec *ws, u16 index) {
    if (index >= ws->nstyles) return;
    stylerec *s = &ws->styles[index];
    s->uses--;
    // The default style keeps its custom format: slot 0 is never reused.
    if (s->uses == 0 && index != 0) if_free(&s->fmttext);
}

// ---- Names -------------------------------------------------------------------

u16 ssvalidname(clstr name) {
    if (!name || name[0] == 0) return 0;
    u16 n = name[0];
    const uchar *s = name + 1;
    if (!(c_info[s[0]] & 0x0006)) return 0;
    for (u16 i = 0; i < n; i++) {
        uchar c = s[i];
        if (!(c_info[c] & 0x1606) || c == ':') return 0;
        // Rejects "a..b" at its first full stop, while single full stops may stand anywhere after
        // the first character.
        if (c == '.' && i + 1 < n && s[i + 1] == '.') return 0;
    }
    // Spelled like a cell in either style?
    cvtrefrec keep = cvtref;
    // The trial conversions below work through these globals, so they are saved and put back for
    // whatever parse is under way.
    u16 keepabs = refabs, keepl = letter_after_digit;
    letter_after_digit = 0;
    u16 cellA1 = cvtcell(s, n);
    letter_after_digit = 1;
    u16 cellRC = cvtcell(s, n);
    cvtref = keep;
    refabs = keepabs;
    letter_after_digit = keepl;
    return !(cellA1 || cellRC);
}

// The new record is complete before the table is searched, so a text that does not parse leaves an
// old definition in force.
u16 ssaddname(clstr name, clstr reftext) {
    wsrec *ws = www;
    if (!ws) return 0;
    if (!ssvalidname(name)) {
        error(ERR_BADNAME);
        return 0;
    }
    char text[LSTR_BUF];
    p2ccopy(reftext, text);
    u16 len = ssparsename(text);
    if (!len) {
        ssdebug(0);
        return 0;
    }
    // A length of 254 is stored as 255, the most a byte holds; 255 would wrap to 0.
    if (len >= 255) {  // the code length byte holds len + 1
        setp_err(11);
        ssdebug(0);
        return 0;
    }
    namerec *nr = static_cast<namerec *>(erralloc(namerecsize(len, name[0])));
    if (!nr) return 0;
    nr->remap = 0;
    nr->codelen1 = u8(len + 1);
    memcpy(nr->code(), tokbuf, len);
    // The extra byte is the length in front of the name, which namerec::name() returns along with
    // the text.
    memcpy(nr->code() + len, name, size_t(name[0]) + 1);

    s32 target = -1;
    // Walking down leaves the lowest empty slot as target, unless an equal name turns up, whose
    // slot is then used again. With slots 1 and 4 empty and no match, the name goes into slot 1.
    for (s32 i = s32(ws->nnames) - 1; i >= 0; i--) {
        namerec *old = ws->names[i];
        if (!old) {
            target = i;
            continue;
        }
        if (cistrcmp(old->name(), name) == 0) {
            if_free(&ws->names[i]);
            target = i;
            break;
        }
    }
    if (target < 0) {
        if (ws->nnames >= MAXNAMES) {
            vxfree(nr);
            error(ERR_NAMEFULL);
            return 0;
        }
        if (!lbrealloc(&ws->names, u32(ws->nnames) * sizeof(namerec *),
                       u32(ws->nnames + 1) * sizeof(namerec *))) {
            vxfree(nr);
            return 0;
        }
        target = ws->nnames++;
    }
    ws->names[target] = nr;
    ws->ordstale = 1;
    return 1;
}

// ---- Recalculation bookkeeping ---------------------------------------------

void sscheckform(wsrec *ws, const cellrec *old) {
    // Nothing was there, or the old cell was a formula or flagged as cleared: the calculation
    // order itself may change and has to be made anew.
    if (!old || cellkind(old) <= CK_ATTR || (old->flags & CF_CLEARED) || (old->flags & CF_FORMULA)) {
        ws->ordstale = 1;
        return;
    }
    // The order still holds and the old cell has a place in it, so recalculation need only start
    // there. With recalcfrom at 40, a place of 12 lowers it to 12 and a place of 55 leaves it.
    if (!ws->ordstale && old->formula != NO_ORDER) {
        if (old->formula < ws->recalcfrom) ws->recalcfrom = old->formula;
        ws->calcpend = 1;
    } else if (ws->nfldforms) {
        ws->calcpend = 1;
    }
}
