// The select and find commands: all, blocks, cells by content or
// condition, audit, special selections, a window by its title, go to, an
// object; find walks the sheet for the next matching cell. Marked cells
// become selection blocks through the repaint queue, which merges them.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/audit.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/decode.h"
#include "script/scwin.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

namespace {

enum : u8 {
    SUB_ALL = 0, SUB_BLOCKS = 1, SUB_TYPE = 2, SUB_AUDIT = 3, SUB_CURRENT = 4, SUB_USED = 5, SUB_SPECIAL = 6,
    SUB_NOTHING = 7, SUB_FIND = 8, SUB_WINDOW = 9, SUB_GOTO = 10, SUB_OBJECT = 11, SUB_LASTCELL = 12,
};
// The values overlap with the F_ codes below: 2 is T_NUMBERS to typematch but F_WHERE to
// findmatch. ms.type therefore means something only together with the callback set in zblk.fn.
enum : u8 { T_FORMULAS = 0, T_TEXTS = 1, T_NUMBERS = 2, T_ERRORS = 3, T_FORMATS = 4, T_WHERE = 5, T_LOCKED = 6 };
enum : u8 { F_TEXT = 0, F_NUMBER = 1, F_WHERE = 2, F_FORMULA = 3 };
enum : u16 {
    MC_DROP = 0xC100, MC_BLOCK = 0x2D0B, MC_MORE = (MC_BLOCK & ~0x2000) | 0x0240, MC_GOTO = 0xE98B,
    MC_FOUND = 0xE90B, MC_OBJECT = 0xC18B,
};
enum : u16 { ERR_NOMATCH = 1273, PF_MARKED = 0x106 };
enum : s16 { KIND_SHEETWIN = 0, KIND_SCRIPTWIN = 7 };

// What set_slct and findfct test, for the walk under way.
struct matchstate {
    u8 type = 0;
    u8 *cond = nullptr;      // a copy of a condition's code argument
    // One past the last byte of cond. Both point into a vector local to ssslct, so they hold only
    // until that call returns.
    const u8 *condend = nullptr;
    uchar text[LSTR_BUF] = {};
    double num = 0;
    s16 row = 0, col = 0;    // the cursor (find)
    sswin *w = nullptr;
};
// Filled by ssslct once the arguments are read; find then adds the cursor. The region callbacks
// get no arguments, so this is how they learn what to look for.
matchstate ms;

// Errors of a condition are not reported: the error state is put back.
struct quieterrors {
    u32 count = errcount, last = lasterror;
    s16 c = cerror, l = lerror;
    u16 nocl = nocliperr;
    uchar text[LSTR_BUF];
    // The member initialisers take the scalar error state and the constructor body the message
    // text, so an object must exist before the evaluation starts and go out of scope after it.
    quieterrors() { memcpy(text, scerrstr, sizeof text); }
    ~quieterrors() {
        errcount = count;
        lasterror = last;
        cerror = c;
        lerror = l;
        nocliperr = nocl;
        memcpy(scerrstr, text, sizeof text);
    }
};

// The condition evaluated with (r, c) as the current cell; 1 for a non-zero number.
bool condition(u8 *arg, wsrec *ws, s16 r, s16 c) {
    // A missing condition matches nothing. So does a result that is an error, is not a number, or
    // is zero or NaN.
    if (!arg) return false;
    const s16 kr = rrr, kc = ccc;
    wsrec *kw = www;
    bool yes = false;
    {
        quieterrors q;
        nocliperr = 1;
        // The evaluation reads its current cell and sheet from these globals. They are put back
        // below, because the walk and the caller rely on them between cells.
        rrr = r;
        ccc = c;
        www = ws;
        // calcit gets the address of a local pointer, so arg still points at the start of the code
        // for the next cell.
        u8 *p = arg;
        cmdbound bound(ms.condend);
        valrec *e = calcit(&p);
        if (e) {
            if (e->type != VT_ERROR && popnum(e, 1)) yes = curval[0] != 0 && !std::isnan(curval[0]);
            // The entry is released whatever its type was, or each tested cell would leave one
            // behind on the value stack.
            poprelease(e, 1);
        }
    }
    rrr = kr;
    ccc = kc;
    www = kw;
    return yes;
}

// A cell can still carry the formula flag after it was cleared, so both flags are tested.
bool liveformula(const cellrec &c) { return (c.flags & CF_FORMULA) && !(c.flags & CF_CLEARED); }

// Formula cells are kept out of texts and numbers, so a formula that yields 5 is found as a
// formula and not as a number. Errors make no such exception: a formula that yields an error
// matches both T_FORMULAS and T_ERRORS. The locked test looks at its flag alone, even in a cleared
// cell.
bool typematch(const cellrec &c, s16 r, s16 col) {
    const u8 kind = cellkind(&c);
    const bool cleared = c.flags & CF_CLEARED;
    switch (ms.type) {
    case T_FORMULAS: return liveformula(c);
    case T_TEXTS: return !cleared && (kind == CK_STEXT || kind == CK_LTEXT) && !liveformula(c);
    case T_NUMBERS: return !cleared && kind == CK_NUMBER && !liveformula(c);
    case T_ERRORS: return !cleared && kind == CK_ERROR;
    case T_FORMATS: return !cleared && kind == CK_ATTR;
    case T_WHERE: return !cleared && kind > CK_ATTR && condition(ms.cond, zblk.sheet, r, col);
    case T_LOCKED: return (c.flags & CF_LOCKED) != 0;
    default: return false;
    }
}

// Unlike typematch, this looks at the value a cell holds, so a formula with a text or number
// result can match F_TEXT or F_NUMBER. An empty search text matches nothing.
bool findmatch(const cellrec &c, s16 r, s16 col) {
    const u8 kind = cellkind(&c);
    switch (ms.type) {
    case F_TEXT: {
        const uchar *t = kind == CK_STEXT || kind == CK_LTEXT ? celltext(&c) : nullptr;
        return t && ms.text[0] && ciinstr(t, ms.text) != 0;
    }
    // The comparison is exact, without a tolerance: a cell holding the sum 0.1 + 0.2 does not
    // match 0.3.
    case F_NUMBER: return kind == CK_NUMBER && c.v.num == ms.num;
    case F_WHERE: return condition(ms.cond, zblk.sheet, r, col);
    case F_FORMULA: {
        if (!liveformula(c) || !ms.text[0]) return false;
        uchar t[LSTR_BUF + 1];
        format_item(zblk.sheet, 0, t, r, col, 0);  // a formula shows as its text
        return ciinstr(t, ms.text) != 0;
    }
    default: return false;
    }
}

sswin *sheetwin() { return psswin && psswin->ws ? psswin : nullptr; }

// Select all in a script window or in the field that has the keyboard.
bool selectfieldtext(s16 winkind) {
    // A script window counts as handled even when no field is found in it. For a sheet, false
    // means that no field has the input, and ssslct goes on to select the cells.
    if (winkind == KIND_SCRIPTWIN && pwin) {
        ctrl *f = scwinfield(reinterpret_cast<scwin *>(pwin));
        if (f) edselect(f, 0, 0x7FFFFFFF, sceveryinstance);
        return true;
    }
    sswin *w = sheetwin();
    if (!w) return false;
    ctrl *f = w->ctx.activefield ? w->ctx.activefield : w->editing ? &w->editfield : nullptr;
    if (!f) return false;
    edselect(f, 0, 0x7FFFFFFF, w->ctx.painter);
    return true;
}

// A saturating conversion of a number to an object number.
u32 objectnumber(double v) {
    // The range is tested first because converting a double outside the range of u32 is undefined.
    // Examples: 3.9 gives 3, -1 gives 0 and 5e9 gives 0xFFFFFFFF.
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return u32(v);
}

chart *findobject(chart *list, const valrec &v, clstr name) {
    // The first object in list order wins when several share a name. A number is cut to a whole
    // one before comparing, so 3.9 finds the object with id 3.
    for (chart *o = list; o; o = o->next) {
        if (o->chkind & CHK_CLEARED) continue;
        if (v.type == VT_NUMBER) {
            if (o->id == objectnumber(v.v.num)) return o;
        } else if (name[0] && cistrcmp(o->name, name) == 0) {
            return o;
        }
    }
    return nullptr;
}

// Walks the sheet from the cursor for the next match of ms.
u16 find(sswin *w) {
    // The walk begins at column 0 of the cursor's row, and findfct passes over the cells up to the
    // cursor. With the cursor at row 4, column 2, the first cell that can match is (4, 3). The
    // search does not wrap round to the top.
    ms.row = rrr;
    ms.col = ccc;
    zblkguard keep;
    const s16 kr = rrr, kc = ccc;
    zblk.sheet = w->ws;
    zblk.block = blk{ms.row < 0 ? s16(0) : ms.row, LASTRC, 0, LASTRC};
    zblk.fn = findfct;
    const u16 walked = get_region();
    if (walked) {  // ran to the end without a match: the cursor stays
        rrr = kr;
        ccc = kc;
        error(ERR_NOMATCH);
        return 0;
    }
    // On a match findfct has already moved the cursor, so the saved position is not put back here.
    return 1;
}

// Adds cell blocks to the selection as cursor moves that add a block
// (MC_MORE) would, with the repaint queued for each but one flush for all:
// the cursor stays, the last block becomes the current one.
void addblocks(sswin *w, const blk *blocks, size_t n) {
    if (!n) return;
    // New blocks go to the end of the list, so the walk to the last node is done once and tail
    // then follows each addition.
    mkblk *tail = &w->sel;
    while (tail->next) tail = tail->next;
    for (size_t i = 0; i < n; i++) {
        const blk &b = blocks[i];
        mkblk node{};
        mk_set_cells(&node, MK_CELLS, b);
        // When a block cannot be added the loop ends, but the blocks added so far stay selected
        // and the steps below still run for them.
        if (!ssaddmkblk(tail, &node)) break;
        if (tail->next) tail = tail->next;
        mywsinvalid(w->ws, b.r1, b.r2, b.c1, b.c2);
        myrrr = b.r1;
        myccc = b.c1;
    }
    mkblk_work = *tail;
    // The working copy must not carry a link into the selection's list.
    mkblk_work.next = nullptr;
    w->cursel = tail;
    ssmoveflush(w);
    sseditblk(1, 0);
}

}  // namespace

// Callback of the select walk. It also takes the mark off cells that do not match, so marks left
// from an earlier walk cannot slip into the selection. The result is 1 throughout, which keeps the
// walk going.
u16 set_slct() {
    cellrec *c = zblk.cell;
    if (!c) return 1;
    if (typematch(*c, zblk.row, zblk.col))
        c->marks |= CM_MARKED;
    else
        c->marks &= u8(~CM_MARKED);
    return 1;
}

// Callback of the find walk: 1 goes on to the next cell, 0 ends the walk and tells find that there
// was a match.
u16 findfct() {
    const cellrec &c = zblk.item;
    // Only the cursor's own row needs the column test; later rows are searched from their first
    // cell.
    if (zblk.row == ms.row) {
        if (zblk.col <= ms.col) return 1;
        if (cellkind(&c) == CK_EMPTY || (c.flags & CF_CLEARED)) return 1;
    }
    if (!findmatch(c, zblk.row, zblk.col)) return 1;
    const s16 r = zblk.row, col = zblk.col;
    ssmovecursor(ms.w, MC_FOUND, r, col, 0, 0);
    return 0;
}

// Turns runs of marked cells into repaint blocks and takes the marks off. With a block given, the
// work ends there and the blocks stay queued. With null, the whole sheet is read and the queued
// blocks become the selection, so the marks must have been set just before, as ssslct does.
void set_mkblks(blk *b) {
    sswin *w = sheetwin();
    wsrec *ws = w ? w->ws : nullptr;
    if (!ws || (b && b->r1 == BLK_NONE)) return;
    const u16 keeppaint = painton;
    blk all{0, LASTRC, 0, LASTRC};
    if (!b) {
        ssupdatews(0);
        b = &all;
        painton = 1;
    }
    // A counter and not a flag, so collecting can nest; each increment needs the matching
    // decrement below.
    pntcollect++;
    for (s32 r = b->r1 < 0 ? 0 : b->r1; ws->rowtab && r <= b->r2 && r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        const s32 c1 = b->c1 > rp->c1 ? b->c1 : rp->c1, c2 = b->c2 < rp->c2 ? b->c2 : rp->c2;
        s32 start = -1;
        // The loop runs one column past the end, where x is null, to close a run that reaches the
        // last cell. With marks in columns 3 to 5 and c2 = 5, start becomes 3 and the run 3 to 5
        // is queued at c = 6.
        for (s32 c = c1; c <= c2 + 1; c++) {
            cellrec *x = c <= c2 ? rp->cell(s16(c)) : nullptr;
            const bool marked = x && (x->marks & CM_MARKED);
            if (x) x->marks &= u8(~(CM_MARKED | CM_VISIBLE));
            if (marked && start < 0) start = c;
            if (!marked && start >= 0) {
                ssinvalidate(ws, s16(r), s16(r), s16(start), s16(c - 1), 0, PF_MARKED);
                start = -1;
            }
        }
    }
    pntcollect--;
    if (b != &all) return;
    // The queue's merged blocks become the selection.
    std::vector<blk> merged;
    for (pntblk *p = &ws->pnthead; p; p = p->next)
        if (p->flags) merged.push_back(p->b);
    // The sheet's own flags are saved around the freeing of the queue, since only the block
    // entries are used up here.
    const u16 sheetflags = ws->pntflags;
    free_pntflags(ws);
    ws->pntflags = sheetflags;
    // Without marked cells no move is made. Otherwise the first block goes through a normal cursor
    // move and the rest are appended to it.
    if (!merged.empty()) {
        const blk &f = merged[0];
        ssmovecursor(w, MC_BLOCK, f.r1, f.c1, f.r2, f.c2);
        addblocks(w, merged.data() + 1, merged.size() - 1);
    }
    painton = keeppaint;
}

// The arguments begin with a byte that asks to drop the old selection and a byte with the
// subcommand. The result is 0 when an argument cannot be read, the window does not fit or nothing
// is found.
u16 ssslct(u8 *args, s16 winkind) {
    u8 *c = args;
    u8 replace = 0, sub = 0;
    if (!clipraw(&c, &replace) || !clipraw(&c, &sub)) return 0;
    // Handled before the window checks, so it works from any kind of window.
    if (sub == SUB_WINDOW) {
        uchar name[LSTR_BUF];
        if (!clipper(&c, name)) return 0;
        wind *target = find_window(name);
        if (!target) return 0;
        WNSetActiveWindow(target);
        return 1;
    }
    if (winkind == KIND_SCRIPTWIN) return sub == SUB_ALL && selectfieldtext(winkind) ? 1 : 0;
    sswin *w = sheetwin();
    if (winkind != KIND_SHEETWIN || !w) return 0;
    if (sub == SUB_ALL && selectfieldtext(winkind)) return 1;
    wsrec *ws = w->ws;

    // Every argument is read before the first cursor move, which may reuse
    // the command buffer; a condition's code is kept in a copy.
    std::vector<blk> blocks;
    std::vector<u8> code;
    u8 byte = 0;
    u8 *after = nullptr;
    switch (sub) {
    case SUB_BLOCKS:
        // Each block follows a non-zero byte and a zero byte ends the list; a list without blocks
        // is refused.
        for (;;) {
            u8 more = 0;
            if (!clipraw(&c, &more)) return 0;
            if (!more) break;
            blk b{};
            if (!clipblk(&c, &b)) return 0;
            blocks.push_back(b);
        }
        if (blocks.empty()) return 0;
        break;
    case SUB_GOTO: {
        blk b{};
        if (!clipblk(&c, &b)) return 0;
        blocks.push_back(b);
        break;
    }
    case SUB_TYPE:
    case SUB_AUDIT:
    case SUB_SPECIAL:
    case SUB_FIND:
        if (!clipraw(&c, &byte)) return 0;
        if ((sub == SUB_TYPE && byte == T_WHERE) || (sub == SUB_FIND && byte == F_WHERE)) {
            u8 *start = c;
            // clipskip moves c past the condition without evaluating it, so the bytes from start
            // to c are its code.
            if (!clipskip(&c)) return 0;
            code.assign(start, c);
        }
        if (sub == SUB_SPECIAL && (byte < 6 || byte > 10)) return 0;
        after = c;
        break;
    default: break;
    }
    // Starting from an empty state keeps the text or condition of the last search out of this one.
    // From here on the vector code must not change, as ms points into it.
    ms = matchstate{};
    ms.type = byte;
    ms.w = w;
    ms.cond = code.empty() ? nullptr : code.data();
    ms.condend = code.empty() ? nullptr : code.data() + code.size();

    // The find and object arguments are values read here, before any move.
    valrec objval{};
    uchar objname[LSTR_BUF] = {};
    if (sub == SUB_FIND && !ms.cond) {
        u8 *p = after;
        if (byte == F_TEXT || byte == F_FORMULA) {
            if (!clipper(&p, ms.text)) return 0;
        } else if (byte == F_NUMBER) {
            if (!clipdbl(&p, &ms.num)) return 0;
        } else {
            error(ERR_NOMATCH);
            return 0;
        }
    }
    if (sub == SUB_OBJECT) {
        if (!clipvalue(&c, &objval, objname)) return 0;
        if (objval.type != VT_NUMBER && objval.type != VT_STRING) return 0;
    }

    // The old selection is dropped only now, so an argument that fails to read leaves it as it
    // was.
    if (replace) ssmovecursor(w, MC_DROP, 0, 0, 0, 0);
    switch (sub) {
    case SUB_ALL:
        for (chart *o = ws->objs; o; o = o->next)
            if (!(o->chkind & CHK_CLEARED)) grselo(o);
        ssmovecursor(w, MC_BLOCK, 0, 0, LASTRC, LASTRC);
        return 1;
    case SUB_BLOCKS:
        for (const blk &b : blocks) ssmovecursor(w, MC_BLOCK, b.r1, b.c1, b.r2, b.c2);
        return 1;
    case SUB_TYPE: {
        {
            zblkguard keep;
            const s16 kr = rrr, kc = ccc;
            zblk.sheet = ws;
            zblk.block = blk{0, LASTRC, 0, LASTRC};
            zblk.fn = set_slct;
            get_region();
            // The cursor is put back before set_mkblks moves it to the first block found.
            rrr = kr;
            ccc = kc;
        }
        set_mkblks(nullptr);
        return 1;
    }
    case SUB_AUDIT: {
        {
            wsrec *kw = www;
            // ssaudit takes no sheet argument, so the sheet is passed through www and the old one
            // put back.
            www = ws;
            ssaudit(byte);
            www = kw;
        }
        set_mkblks(nullptr);
        return 1;
    }
    case SUB_CURRENT: {
        const s16 r = rrr, col = ccc;
        ssmovecursor(w, MC_BLOCK, r, col, r, col);
        return 1;
    }
    case SUB_USED:
    case SUB_LASTCELL: {
        {
            wsrec *kw = www;
            www = ws;
            getactive();
            www = kw;
        }
        // The bounds are cut to LASTRC before they are narrowed; a larger unsigned value could
        // turn negative as s16.
        const s16 lr = s16(row_max > LASTRC ? u16(LASTRC) : row_max),
                  lc = s16(col_max > LASTRC ? u16(LASTRC) : col_max);
        if (sub == SUB_USED)
            ssmovecursor(w, MC_BLOCK, 0, 0, lr, lc);
        else
            ssmovecursor(w, MC_BLOCK, lr, lc, lr, lc);
        return 1;
    }
    case SUB_SPECIAL: {
        mkblk node{};
        // This kind of entry has no cells of its own: the byte from the command serves as its kind
        // and the block stays BLK_NONE.
        mk_set_cells(&node, byte, blk{BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE});
        if (!ssaddmkblk(&w->sel, &node)) return 0;
        if (byte == MK_SHEET) ssinvalheading(ws);
        return 1;
    }
    case SUB_NOTHING: return 1;
    case SUB_FIND: return find(w);
    // Only the top left cell of the block is used; its size plays no part.
    case SUB_GOTO: ssmovecursor(w, MC_GOTO, blocks[0].r1, blocks[0].c1, 0, 0); return 1;
    case SUB_OBJECT: {
        chart *o = findobject(ws->objs, objval, objname);
        if (!o) return 0;
        ssmovecursor(w, MC_OBJECT, o->anchor.r1, o->anchor.c1, 0, 0);
        grselo(o);
        grknobs(1, 0);
        return 1;
    }
    default: return 0;
    }
}
