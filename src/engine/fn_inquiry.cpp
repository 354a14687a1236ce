// The inquiry functions (tokens 256-420, opcode 254 and a sub-code): the
// state of the selection, the sheet, references, chart settings, objects,
// script errors, the screen and the environment.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charts/charts.h"
#include "engine/cells.h"
#include "engine/fn_builtin.h"
#include "engine/fn_math.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "graphics/graphics.h"
#include "lib/chars.h"
#include "lib/custfmt.h"
#include "lib/marker.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "controls/controls.h"
#include "objects/objects.h"
#include "script/menustate.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/event.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "vxtokens.h"

using namespace fnx;

namespace {

// Answers inquiries about the program's present state for formulas and scripts. The registration
// at the end binds each sub-code to a handler as a template constant, stored at table index 256
// plus the sub-code. A handler gets the stack entry of its argument or result, takes the argument
// if there is one, and leaves a value or an error code in its place. The answers come from shared
// state, chiefly psswin with its selection list and www, the current sheet; either can be null, so
// handlers test them before use. Chart inquiries try the selected axis, series and chart in turn
// before falling back to a default.
typedef uchar textbuf[LSTR_BUF + 1];

// ---- Current attributes ----------------------------------------------------------------
// The attributes of the current selection as the menus see them; each one
// the selection lacks is its default: the application font, the frame
// border, the background brush, the default pen, number format and marker
// symbol, the empty custom format.

void attr(valrec *e, u16 sub) {
    // All pointers start null, so one that ssqryset leaves alone picks the default below. The
    // references bound after the call are therefore valid with no selection at all, and only the
    // number format also asks for a sheet.
    fontrec *qf = nullptr;
    border *qd = nullptr;
    brush *qb = nullptr;
    pen *qp = nullptr;
    u16 *qdope = nullptr;
    lstr qcustom = nullptr;
    symbrec *qs = nullptr;
    view3d *qv = nullptr;
    ssqryset(&qf, &qd, &qb, &qp, &qdope, &qcustom, &qs, &qv);
    const brush &b = qb ? *qb : defbgbrush;
    const pen &p = qp ? *qp : defpen;
    const border &d = qd ? *qd : deffgborder;
    const fontrec &f = qf ? *qf : defappfont;
    const symbrec &s = qs ? *qs : defsymbol;
    switch (sub) {
    case 0: return pushrgb(e, b.color);
    case 1: return pushrgb(e, b.back);
    case 2: return pushdouble(e, drpattern(b.color));
    case 3: return pushrgb(e, p.color);
    case 4: return pushrgb(e, p.back);
    case 5: return pushdouble(e, drpattern(p.color));
    case 6: return pushdouble(e, p.width);
    case 7: return pushrgb(e, d.shadow);
    case 8: return pushrgb(e, d.shadowback);
    case 9: return pushdouble(e, drpattern(d.shadow));
    case 10: return pushdouble(e, drpattern(d.shadowback));
    case 11: return pushdouble(e, d.shadowdx);
    case 12: return pushdouble(e, d.shadowdy);
    case 13: return pushdouble(e, drpattern(d.fillback));
    case 14: return pushrgb(e, f.color);
    case 15: return pushstr(e, f.name);
    case 16: return pushdouble(e, f.size);
    case 17: return pushdouble(e, f.style);
    case 18:
        if (!www) return puterr(e, EV_NOSHEET);
        return pushdouble(e, qdope ? *qdope : defdope);
    case 19: return pushrgb(e, s.color);
    case 20: return pushdouble(e, s.width);
    case 21: return pushdouble(e, s.size);
    case 22: return pushdouble(e, symbshape(&s));
    case 153: {
        if (!qcustom || !qcustom[0]) return pushstr(e, nullptr);  // the empty custom format
        textbuf t;
        custom_unparse(qcustom, t);
        return pushstr(e, t);
    }
    default: return puterr(e, EV_OPAQUE);
    }
}

// ---- Selection -------------------------------------------------------------------------

// The n-th selection entry whose kind is not 0, counting from 1.
mkblk *selentry(s32 n) {
    if (!psswin) return nullptr;
    // The first entry is embedded in the window and the rest are linked from it, so the walk
    // starts at its address. With cells, an empty entry and an object selected, n = 2 finds the
    // object. An n below 1 matches nothing, because k is already 1 at the first comparison.
    s32 k = 0;
    for (mkblk *m = &psswin->sel; m; m = m->next)
        if (m->kind != MK_EMPTY && ++k == n) return m;
    return nullptr;
}
// Skips empty entries just as selentry does, so the numbers selentry accepts run from 1 to this
// count.
s32 selcount() {
    s32 k = 0;
    if (psswin)
        for (mkblk *m = &psswin->sel; m; m = m->next)
            if (m->kind != MK_EMPTY) k++;
    return k;
}
mkblk *firstcells() {
    if (!psswin) return nullptr;
    for (mkblk *m = &psswin->sel; m; m = m->next)
        if (m->kind == MK_CELLS) return m;
    return nullptr;
}

// The control of the first selected control object, or null.
const ctrl *firstcontrol() {
    if (!psswin) return nullptr;
    for (mkblk *m = &psswin->sel; m; m = m->next)
        if (m->kind == MK_OBJECT && m->g.obj && (m->g.obj->chkind == CHK_CONTROL || m->g.obj->chkind == CHK_FIELD) &&
            m->g.obj->k.control)
            return m->g.obj->k.control;
    return nullptr;
}

void sel(valrec *e, u16 sub) {
    // The count takes no argument, so it must be answered before popnum, which the other sub-codes
    // need for their entry number.
    if (sub == 23) {
        if (!psswin) return puterr(e, EV_NOSHEET);
        return pushdouble(e, selcount());
    }
    if (!popnum(e, 1)) return;
    if (!psswin) return puterr(e, EV_NOSHEET);
    mkblk *m = selentry(vstolong(curval[0]));
    if (!m) return puterr(e, EV_SELECTION);
    switch (sub) {
    case 24: return pushdouble(e, m->kind);
    case 25:
        if (!mk_is_object(m)) return pushref(e, m->b, www);
        if (!m->g.obj) return puterr(e, EV_SELECTION);
        return pushdouble(e, m->g.obj->id);  // a chart part: its chart object's
    case 26:
        if (m->kind == MK_CHARTPART) return pushdouble(e, m->g.part);
        if (m->kind == MK_OBJECT && m->g.obj) {
            const chart *o = m->g.obj;
            // A text field is reported as CHK_FIELD even when its object is of kind CHK_CONTROL,
            // so callers need to know only one code for it.
            bool field = (o->chkind == CHK_CONTROL || o->chkind == CHK_FIELD) && o->k.control &&
                         o->k.control->ctkind == CT_FIELD;
            return pushdouble(e, field ? u16(CHK_FIELD) : o->chkind);
        }
        return puterr(e, EV_DOMAIN);
    case 27:
        // Only an axis index is raised by one, so index 0 is reported as axis 1; for other chart
        // parts the stored index is passed on as it is.
        if (m->kind == MK_CHARTPART) return pushdouble(e, m->g.index + (m->g.part == GP_AXIS ? 1 : 0));
        return puterr(e, EV_DOMAIN);
    default: return puterr(e, EV_OPAQUE);
    }
}

// Width of the first column or height of the first row of the first
// selected cell block, in twips.
void selsize(valrec *e, u16 sub) {
    mkblk *m = firstcells();
    wsrec *ws = psswin ? psswin->ws : nullptr;
    if (!m || !ws) return puterr(e, EV_NOSHEET);
    const sizerun *runs = sub == 131 ? ws->colsz : ws->rowsz;
    s16 index = sub == 131 ? m->b.c1 : m->b.r1;
    // A block that starts before the first row or column is measured at index 0, which keeps a
    // negative index out of ssrctwips.
    if (index < 0) index = 0;
    pushdouble(e, ssrctwips(runs, index));
}

// Border marks over the selected cell blocks: one base-4 digit a side.
void selborders(valrec *e, u16) {
    wsrec *ws = psswin ? psswin->ws : nullptr;
    if (!firstcells() || !ws) return puterr(e, EV_NOSHEET);
    static const u8 sides[4] = {CM_TOP, CM_LEFT, CM_BOTTOM, CM_RIGHT};
    // For each side, any is set by the first cell that has the mark and all is cleared by the
    // first that lacks it. They run on over all selected blocks, so the result describes the
    // selection as a whole.
    bool any[4] = {}, all[4] = {true, true, true, true};
    for (mkblk *m = &psswin->sel; m; m = m->next) {
        if (m->kind != MK_CELLS) continue;
        // Works on a copy, because putting the corners in order must not alter the selection
        // itself.
        blk b = m->b;
        if (b.r1 > b.r2) std::swap(b.r1, b.r2);
        if (b.c1 > b.c2) std::swap(b.c1, b.c2);
        // The counters are 32 bits wide: a block may end at 32767, and a 16-bit counter could not
        // step past that to end the loop.
        for (s32 r = b.r1 < 0 ? 0 : b.r1; r <= b.r2; r++) {
            rowrec *row = r <= ws->lastrow ? ws->rowtab[r] : nullptr;
            for (s32 c = b.c1 < 0 ? 0 : b.c1; c <= b.c2; c++) {
                u8 marks = 0;
                if (row && c >= row->c1 && c <= row->c2) {
                    const cellrec *cell = row->cell(s16(c));
                    // Cleared and empty cells count as having no marks, as do places outside the
                    // row's stored columns and rows that do not exist. One such place is enough to
                    // rule out the answer "all" for the four sides.
                    if (!(cell->flags & CF_CLEARED) && cellkind(cell) != CK_EMPTY) marks = cell->marks;
                }
                for (int s = 0; s < 4; s++) {
                    if (marks & sides[s]) any[s] = true;
                    else all[s] = false;
                }
            }
            // Keeps a selection of whole columns cheap. With lastrow at 40 and a block down to
            // 32767, row 41 has no record, its first cell clears all four flags, and the loop ends
            // there. Rows further down could neither set any nor clear anything more.
            if (!row && all[0] + all[1] + all[2] + all[3] == 0 && b.r2 > ws->lastrow && r > ws->lastrow)
                break;  // the rest is empty: nothing more can change
        }
    }
    s32 v = 0;
    // A digit is 1 when all cells have the side's mark, 2 when only some do and 0 when none does,
    // with top as the highest digit, then left, bottom and right. Top on all cells and bottom on
    // some gives 1 * 64 + 0 * 16 + 2 * 4 + 0 = 72.
    for (int s = 0; s < 4; s++) v = v * 4 + (all[s] ? 1 : any[s] ? 2 : 0);
    pushdouble(e, v);
}

void selfirst(valrec *e, u16 sub) {
    // selentry gives null without a window or a selection, so each case below has to test m before
    // reading it.
    mkblk *m = selentry(1);
    switch (sub) {
    case 79: {  // the first object's name; otherwise the window's title
        const chart *o = m && mk_is_object(m) ? m->g.obj : nullptr;
        if (!o) return pushstr(e, psswin ? psswin->w.title : nullptr);
        // A control that is not a text field answers with the control's own name; text fields and
        // other objects answer with the name kept in the object record.
        if ((o->chkind == CHK_CONTROL || o->chkind == CHK_FIELD) && o->k.control && o->k.control->ctkind != CT_FIELD)
            return pushstr(e, o->k.control->name);
        return pushstr(e, o->name);
    }
    case 80:
        if (m && mk_is_object(m) && m->g.obj) return pushdouble(e, m->g.obj->id);
        return puterr(e, EV_SELECTION);
    case 145:
        if (m && m->kind == MK_OBJECT && m->g.obj && m->g.obj->chkind == CHK_CONTROL && m->g.obj->k.control)
            return pushdouble(e, (m->g.obj->k.control->flags & 0x80) ? 1 : 0);
        return puterr(e, EV_SELECTION);
    default: return puterr(e, EV_SELECTION);
    }
}

// ---- References ------------------------------------------------------------------------

bool refof(valrec *e, blk *b, wsrec **ws) {
    // When this returns false the entry already holds the error to report, so callers just return.
    // An error argument stays as it is, and a value that is no reference is released before
    // EV_NOTREF takes its place.
    if (e->type == VT_ERROR) return false;
    if (!isref(e)) {
        vsrelease(e);
        set_perr(e, EV_NOTREF);
        return false;
    }
    popregion(e);
    *b = e->v.ref;
    *ws = vsrefsheet(e);
    // A reference whose sheet cannot be found ends here, so after a true result callers may use
    // the sheet pointer without a test.
    if (!*ws) {
        set_perr(e, EV_NOSHEET);
        return false;
    }
    return true;
}

// The block a name's code names, when it is one plain reference.
bool nameblock(const namerec *n, blk *out) {
    const u8 *c = n->code();
    // A stored length of 0 must not be reduced by one, since the unsigned result would wrap to a
    // huge length and let the reads below run past the code.
    u32 len = n->codelen1 ? n->codelen1 - 1u : 0u;
    auto rd = [](const u8 *p) { return s16(u16(p[0] | (p[1] << 8))); };
    // A single cell is a code byte 4 to 7, then row and column with the low byte first, then 255.
    // The bytes 4, 2, 0, 1, 0, 255 give row 2 and column 1 for both corners. Demanding 255 right
    // after the reference turns away longer formulas that merely begin with one.
    if (len >= 6 && c[0] >= 4 && c[0] <= 7 && c[5] == 255) {
        out->r1 = out->r2 = rd(c + 1);
        out->c1 = out->c2 = rd(c + 3);
        return true;
    }
    // A block has one more byte before its numbers, which is not read here, and then both rows and
    // both columns, so 255 is expected at offset 10.
    if (len >= 11 && c[0] == 8 && c[10] == 255) {
        out->r1 = rd(c + 2);
        out->r2 = rd(c + 4);
        out->c1 = rd(c + 6);
        out->c2 = rd(c + 8);
        // The corners are put in order so that refname can compare blocks field by field.
        if (out->r1 > out->r2) std::swap(out->r1, out->r2);
        if (out->c1 > out->c2) std::swap(out->c1, out->c2);
        return true;
    }
    return false;
}

void refname(valrec *e, u16) {
    blk b;
    wsrec *ws;
    if (!refof(e, &b, &ws)) return;
    // Searches in table order, so of two names for the same block the one with the lower index is
    // returned. The block must match exactly: a name for a larger block around the reference does
    // not count, and without a match the answer is an empty text.
    for (u16 i = 0; i < ws->nnames; i++) {
        const namerec *n = ws->names ? ws->names[i] : nullptr;
        blk nb;
        if (n && nameblock(n, &nb) && nb.r1 == b.r1 && nb.r2 == b.r2 && nb.c1 == b.c1 && nb.c2 == b.c2)
            return pushstr(e, n->name());
    }
    pushstr(e, nullptr);
}

void reftextof(valrec *e, u16) {
    blk b;
    wsrec *ws;
    if (!refof(e, &b, &ws)) return;
    uchar out[LSTR_BUF + 1];
    out[0] = 0;
    // A reference into another sheet gets the file name and a colon in front; one into the current
    // sheet, or into a sheet without a file name, is the bare block. The literal "\001:" is a
    // counted string, one length byte followed by the colon.
    if (ws != www && ws->file.basename) {
        ustrcpy(out, ws->file.basename);
        ustrcat(out, reinterpret_cast<clstr>("\001:"));
    }
    uchar blkt[LSTR_BUF];
    ssmakeblk(blkt, b.r1, u16(b.r2), b.c1, b.c2, ABS_R1 | ABS_C1 | ABS_R2 | ABS_C2, s16(ws->refstyle));
    ustrcat(out, blkt);
    pushstr(e, out);
}

void celldisplay(valrec *e, u16) {
    blk b;
    wsrec *ws;
    if (!refof(e, &b, &ws)) return;
    uchar out[LSTR_BUF + 1];
    out[0] = 0;
    // The view flags come from the window in psswin when there is one, whichever sheet is referred
    // to, and otherwise from the sheet's own view. Only the block's first cell is formatted.
    u16 flags = psswin ? u16(psswin->view[VIEW_FLAGS]) : ws->view[VIEW_FLAGS];
    format_item(ws, flags, out, b.r1, b.c1, 0);
    pushstr(e, out);
}

void errorcode(valrec *e, u16) {
    // Here an error argument is the question and not a failure, so it is turned into its number
    // instead of being passed on. Any other value is released and gives 0.
    if (e->type == VT_ERROR) return pushdouble(e, e->v.err);
    vsrelease(e);
    pushdouble(e, 0);
}
void isreference(valrec *e, u16) {
    if (e->type == VT_ERROR) return;  // an error stays the result
    // The type has to be read before vsrelease, since the entry is reused for the result.
    bool r = isref(e);
    vsrelease(e);
    pushdouble(e, r ? 1 : 0);
}
void refcolrow(valrec *e, u16 sub) {
    if (e->type == VT_ERROR) return;
    if (!isref(e)) {
        vsrelease(e);
        return puterr(e, EV_NOTREF);
    }
    popregion(e);
    // Stored rows and columns count from 0 and the answer from 1, so column index 0 gives 1.
    // Adding in double avoids overflow at the last index.
    pushdouble(e, (sub == 146 ? double(e->v.ref.c1) : double(e->v.ref.r1)) + 1);
}
void formulatext(valrec *e, u16) {
    blk b;
    wsrec *ws;
    if (!refof(e, &b, &ws)) return;
    getcell(ws, b.r1, b.c1);
    if (!(aitem.flags & CF_FORMULA) || (aitem.flags & CF_CLEARED)) return puterr(e, EV_DOMAIN);
    // rrr and ccc are shared, so they are pointed at the cell just for the unparsing and then put
    // back; otherwise the evaluation under way would go on with the wrong position. A return added
    // between these lines must restore them too.
    s16 keepr = rrr, keepc = ccc;
    rrr = b.r1;
    ccc = b.c1;
    std::string text = ssunparsestr(ws, aitem.formula);
    rrr = keepr;
    ccc = keepc;
    // The extra 1 is the equals sign put in front. A formula too long for a counted string is
    // reported as an error rather than cut. A text of 7 characters gives the length byte 8, the
    // sign at out[1] and the text from out[2].
    if (text.size() + 1 > LSTR_MAX) return puterr(e, EV_POOL);
    uchar out[LSTR_BUF];
    out[0] = uchar(text.size() + 1);
    out[1] = '=';
    memcpy(out + 2, text.data(), text.size());
    pushstr(e, out);
}

// ---- The current sheet ----------------------------------------------------------------

void sheetstate(valrec *e, u16 sub) {
    if (!www) return puterr(e, EV_NOSHEET);
    switch (sub) {
    case 30: return pushdouble(e, www->itcount);
    case 31: return pushdouble(e, www->itdelta);
    case 32:
        if (www->testblk.r1 == BLK_NONE) return puterr(e, EV_NOTHING);
        return pushref(e, blk{www->testblk.r1, www->testblk.r1, www->testblk.c1, www->testblk.c1}, www);
    case 35: return pushdouble(e, www->scramble);
    case 36: {
        // The window's zoom goes before the one stored with the sheet. It is kept in percent and
        // returned as a factor, so 150 gives 1.5.
        s16 zoom = psswin ? psswin->view[VIEW_ZOOM] : s16(www->view[VIEW_ZOOM]);
        return pushdouble(e, double(zoom) / 100);
    }
    case 81: return pushdouble(e, sssetmodified(www) ? 1 : 0);
    case 82: return pushdouble(e, www->ncells);
    case 83: return pushdouble(e, www->nformuses);
    case 84: {
        // The script of the first selected control, else the sheet's own.
        const ctrl *c = firstcontrol();
        // A selected control that has no script of its own also falls back to the sheet's script.
        const scriptrec *s = c && c->script ? c->script : www->script;
        return pushstr(e, s ? s->file.basename : nullptr);
    }
    case 85:
        if (const ctrl *c = firstcontrol()) return pushstr(e, c->title);
        return puterr(e, EV_SELECTION);
    case 155: return pushstr(e, www->savename);
    case 156: return pushdouble(e, www->saveevery);
    case 157: return pushdouble(e, www->autosave);
    default: return puterr(e, EV_OPAQUE);
    }
}

// Slot n of the passwords: whether it holds one (never its text), or its
// access byte.
void password(valrec *e, u16 sub) {
    if (!popnum(e, 1)) return;
    if (!www) return puterr(e, EV_NOSHEET);
    s32 n = vstolong(curval[0]);
    // Slots are numbered 1 and 2 for the caller and stored from 0. A read-only sheet refuses both
    // inquiries with the same error as a bad slot number.
    if ((n != 1 && n != 2) || www->readonly) return puterr(e, EV_DOMAIN);
    const pwslot &s = www->passwd[n - 1];
    pushdouble(e, sub == 33 ? (s.text[0] ? 1 : 0) : s.access);
}

// ---- The selected chart element ----------------------------------------------------------
// Each inquiry reads the chart, series or axis record of the selected chart
// element; with nothing suitable selected it answers its default.

void chartdefault(valrec *e, u16 sub) {
    const double black = fm_rgbnum(0);
    // Every sub-code registered for chartinq has a default, here or in the ranges below, so
    // EV_OPAQUE at the end is reached only by one added to the registration without a default.
    switch (sub) {
    case 40: case 41: case 48: case 49: case 51: case 52: case 53: case 75: case 76: case 78: case 122:
    case 135:
        return pushdouble(e, 0);
    case 42: case 43: case 44: case 50: case 57: case 61: case 77: case 137: case 138: case 139:
    case 140: case 141: case 158:
        return pushdouble(e, 1);
    case 45: return pushdouble(e, 10);
    case 46: return pushdouble(e, 3);
    case 47: case 161: return pushdouble(e, 240);
    case 54: case 58: return pushdouble(e, 5);
    case 55: case 56: case 59: case 60: return pushdouble(e, black);
    case 67: return pushdouble(e, 100);
    case 73: case 74: return pushdouble(e, 250);
    case 136: return puterr(e, EV_NOTHING);
    default: break;
    }
    if (sub >= 68 && sub <= 72) {
        // 3-D view words 1, 2, 5, 3, 4 of the application's default view
        const view3d &v = defview3d;
        const s16 words[5] = {v.rotation, v.elevation, v.perspective, v.centrex, v.centrey};
        return pushdouble(e, words[sub - 68]);
    }
    // pens (colour, background, pattern, width) and brushes (colour,
    // background, pattern): black, black, 1, 5
    static const struct {
        u16 first, last;
        bool pen;
    } groups[] = {{102, 105, true}, {106, 108, false}, {109, 111, false}, {112, 114, false},
                  {115, 118, true}, {119, 121, false}, {123, 126, true}};
    for (const auto &g : groups)
        if (sub >= g.first && sub <= g.last) {
            // The offset in the group picks the item: 104 lies 2 after 102 and gives the pattern,
            // 1. Offset 3, the width, occurs only in the pen groups, which are four codes long.
            u16 i = u16(sub - g.first);
            return pushdouble(e, i < 2 ? black : i == 2 ? 1 : 5);
        }
    puterr(e, EV_OPAQUE);
}

// Item i of a pen read as colour, background, pattern, width; of a brush
// as colour, background, pattern.
double penitem(const pen &p, u16 i) {
    return i == 0 ? fm_rgbnum(p.color) : i == 1 ? fm_rgbnum(p.back) : i == 2 ? drpattern(p.color) : p.width;
}
double brushitem(const brush &b, u16 i) {
    return i == 0 ? fm_rgbnum(b.color) : i == 1 ? fm_rgbnum(b.back) : drpattern(b.color);
}

// Returns true once it has pushed an answer. On false it has not touched the entry, so chartinq
// can offer the same entry to the next record; seriesinq and grafinq keep to the same rule.
bool axisinq(valrec *e, u16 sub, const axis *a) {
    switch (sub) {
    case 40: pushdouble(e, a->manual); return true;
    case 41: pushdouble(e, a->minimum); return true;
    case 42: pushdouble(e, a->maximum); return true;
    case 43: pushdouble(e, a->majordiv); return true;
    case 44: pushdouble(e, a->minordiv); return true;
    case 45: pushdouble(e, a->logbase); return true;
    case 46: pushdouble(e, a->tickstyle); return true;
    case 47: case 161: pushdouble(e, a->ticklength); return true;
    default: break;
    }
    // width, colour, background, pattern
    static const u16 order[4] = {3, 0, 1, 2};
    // These pens are asked for with the width first, while penitem counts it last, so order
    // translates: 54 gives item 3, the width, and 55 gives item 0, the colour. The defaults for 54
    // to 61 in chartdefault follow the same sequence.
    if (sub >= 54 && sub <= 57) pushdouble(e, penitem(a->minorpen, order[sub - 54]));
    else if (sub >= 58 && sub <= 61) pushdouble(e, penitem(a->majorpen, order[sub - 58]));
    else return false;
    return true;
}

bool seriesinq(valrec *e, u16 sub, const seri *s) {
    switch (sub) {
    case 48: pushdouble(e, s->kind + 1); return true;
    case 49: pushdouble(e, s->stacked); return true;
    case 50: pushdouble(e, s->slot); return true;
    case 51: pushdouble(e, s->state == 1 ? 1 : 0); return true;
    case 52: pushdouble(e, (s->labelflags & 15) + 1); return true;
    case 53: {
        u8 f = s->labelflags;
        // The bits are tested from the lowest up and the first one set decides, with 1 for none.
        // Label flags of 0x23 give 3 here, while sub-code 52 reads the low four bits of the same
        // byte and gives 3 + 1 = 4.
        pushdouble(e, f & 0x10 ? 2 : f & 0x20 ? 3 : f & 0x40 ? 4 : 1);
        return true;
    }
    default: return false;
    }
}

bool grafinq(valrec *e, u16 sub, const graf *g) {
    const com3 &t = g->three;
    switch (sub) {
    case 67: pushdouble(e, g->two.w[2]); return true;
    case 73: pushdouble(e, t.catprop); return true;
    case 74: pushdouble(e, t.serprop); return true;
    case 75: pushdouble(e, g->pie.start); return true;
    case 76: pushdouble(e, g->pie.sort); return true;
    case 77: pushdouble(e, g->pie.weighting); return true;
    case 78: case 140: pushdouble(e, t.levelflags); return true;
    case 122: pushdouble(e, drpattern(t.shading.back)); return true;
    // A bar chart whose fourth word in two is non-zero is reported under a number of its own, 21,
    // in place of its stored type.
    case 135: pushdouble(e, g->graftype == GT_BAR && g->two.w[3] ? 21 : g->graftype); return true;
    case 136:
        // A negative first row means that no block of pie weights is set; pushing it as a
        // reference would hand out an invalid block.
        if (g->pieweights.r1 < 0) puterr(e, EV_NOTHING);
        else pushref(e, g->pieweights, www);
        return true;
    // The masked bit is pushed without being shifted, so 137 gives 4 or 0, 138 gives 8 or 0 and
    // 139 gives 1 or 0.
    case 137: pushdouble(e, t.surfflags & 4); return true;
    case 138: pushdouble(e, t.surfflags & 8); return true;
    case 139: pushdouble(e, t.surfflags & 1); return true;
    case 141: pushdouble(e, t.smoothsteps); return true;
    case 158: pushdouble(e, t.surfflags); return true;
    default: break;
    }
    if (sub >= 68 && sub <= 72) {
        const view3d &v = t.view;
        const s16 words[5] = {v.rotation, v.elevation, v.perspective, v.centrex, v.centrey};
        pushdouble(e, words[sub - 68]);
        return true;
    }
    static const struct {
        u16 first;
        bool pen;
        size_t at;
    } parts[] = {{102, true, offsetof(com3, floorpen)}, {106, false, offsetof(com3, base)},
                 {109, false, offsetof(com3, floor)},   {119, false, offsetof(com3, shading)},
                 {123, true, offsetof(com3, meshpen)}};
    // Each entry covers four codes for a pen or three for a brush, and its offset finds the member
    // within com3. 107 falls to the entry that starts at 106, which is base, with item 1, the
    // background colour. The pen flag must agree with the member's real type, because the cast
    // below relies on it alone.
    for (const auto &p : parts) {
        u16 n = p.pen ? 4 : 3;
        if (sub < p.first || sub >= p.first + n) continue;
        const char *base = reinterpret_cast<const char *>(&t) + p.at;
        u16 i = u16(sub - p.first);
        pushdouble(e, p.pen ? penitem(*reinterpret_cast<const pen *>(base), i)
                            : brushitem(*reinterpret_cast<const brush *>(base), i));
        return true;
    }
    // The data brush and data pen belong to graf and not to com3, so the offset table cannot reach
    // them.
    if (sub >= 112 && sub <= 114) pushdouble(e, brushitem(g->databrush, u16(sub - 112)));
    else if (sub >= 115 && sub <= 118) pushdouble(e, penitem(g->datapen, u16(sub - 115)));
    else return false;
    return true;
}

void chartinq(valrec *e, u16 sub) {
    // A record that does not know the sub-code returns false and the next one is tried. The three
    // sets of codes do not overlap, so the order of the tries does not change an answer. What no
    // record answers gets its default, also when no chart is selected.
    if (auto *a = static_cast<const axis *>(chgetgrafelt(GP_AXIS)); a && axisinq(e, sub, a)) return;
    if (auto *s = static_cast<const seri *>(chgetgrafelt(GP_SERIES)); s && seriesinq(e, sub, s)) return;
    if (auto *g = static_cast<const graf *>(chgetgrafelt(0)); g && grafinq(e, sub, g)) return;
    chartdefault(e, sub);
}

// The text-field settings from the field's edit record: 86-99.
void fieldinq(valrec *e, u16 sub, const edrec &f) {
    // Paragraph settings are read from the current paragraph, or from the first when curpara is
    // out of range. A field without paragraphs leaves r null, and those settings then read as 0.
    const ruler *r = f.paras && f.nparas > 0 ? &f.paras[f.curpara >= 0 && f.curpara < f.nparas ? f.curpara : 0] : nullptr;
    double v = 0;
    switch (sub) {
    case 86: v = f.scrollbar ? 1 : 0; break;
    case 87: v = f.topmargin; break;
    case 88: v = f.bottommargin; break;
    case 89: v = f.leftmargin; break;
    case 90: v = f.rightmargin; break;
    case 91: v = r ? s16(r->indent3) : 0; break;
    case 92: v = r ? s16(r->indent1) : 0; break;
    case 93: v = r ? s16(r->indent2) : 0; break;
    case 94: v = (f.flags & EDF_LOCKED) ? 1 : 0; break;
    case 95: v = f.tabwidth; break;
    case 96: v = (f.flags & EDF_NOWRAP) ? 0 : 1; break;
    case 97: v = r ? (r->spacingmode & 7) : 0; break;
    case 98: v = r ? r->spacing : 0; break;
    case 99: v = (f.flags & 0x0100) ? 1 : 0; break;
    default: return puterr(e, EV_SELECTION);
    }
    pushdouble(e, v);
}

// Objects and text fields: the first matching selected entry.
void objinq(valrec *e, u16 sub) {
    if (psswin && sub >= 86 && sub <= 99) {
        // Only the first selected text field is asked; other objects are passed over, and without
        // any field the walk runs out and ends in EV_SELECTION.
        for (mkblk *m = &psswin->sel; m; m = m->next) {
            if (m->kind != MK_OBJECT || !m->g.obj) continue;
            const chart *o = m->g.obj;
            if ((o->chkind == CHK_CONTROL || o->chkind == CHK_FIELD) && o->k.control &&
                o->k.control->ctkind == CT_FIELD)
                return fieldinq(e, sub, o->k.control->k.field);
        }
    }
    if (psswin && (sub == 62 || sub == 63 || sub == 100 || sub == 101)) {
        for (mkblk *m = &psswin->sel; m; m = m->next) {
            if (m->kind != MK_OBJECT || !m->g.obj) continue;
            const chart *o = m->g.obj;
            // 100 and 101 concern polygons alone, so lines are skipped and a polygon later in the
            // selection can still answer. 62 and 63 take the first line or polygon, whichever
            // comes first; flags of 0x80 give 2 for 62.
            if (sub >= 100) {
                if (o->chkind != CHK_POLYGON) continue;
                return pushdouble(e, (o->k.chpoly.flags & (sub == 100 ? 2 : 1)) ? 1 : 0);
            }
            if (o->chkind == CHK_LINE)
                return pushdouble(e, sub == 62 ? (o->k.chline.flags >> 6) & 3 : o->k.chline.arrowsize);
            if (o->chkind == CHK_POLYGON)
                return pushdouble(e, sub == 62 ? (o->k.chpoly.flags >> 6) & 3 : o->k.chpoly.arrowsize);
        }
    }
    puterr(e, EV_SELECTION);
}

// ---- Script errors, screen, mouse, windows -------------------------------------------------

void errstate(valrec *e, u16 sub) {
    pushdouble(e, sub == 64 ? double(cerror) : sub == 65 ? double(lerror) : double(errcount));
}
void desk(valrec *e, u16 sub) {
    const rctg &r = deskrctg;
    // Vertical edges are converted with the horizontal resolution and horizontal edges with the
    // vertical one, as the two may differ.
    s16 v = sub == 127 ? s2t(r.top, screen_yperinch) : sub == 128 ? s2t(r.left, screen_xperinch)
          : sub == 129 ? s2t(r.bottom, screen_yperinch) : s2t(r.right, screen_xperinch);
    pushdouble(e, v);
}
void mouse(valrec *e, u16 sub) {
    // Without a mouse rectangle all four inquiries answer 0 rather than an error.
    if (!mouserctg) return pushdouble(e, 0);
    const rctg &r = *mouserctg;
    s16 dpi = screen_xperinch;
    switch (sub) {
    case 133: return pushdouble(e, d2t(dpi, s16(coor_h(mousecoor) - r.left)));
    case 134: return pushdouble(e, d2t(screen_yperinch, s16(coor_v(mousecoor) - r.top)));
    // Positions are measured from the rectangle's top left corner. The sizes below add 1 because
    // both edges belong to the rectangle: left 10 and right 109 make 100 pixels.
    case 149: return pushdouble(e, d2t(dpi, s16(r.right - r.left + 1)));
    default: return pushdouble(e, d2t(screen_yperinch, s16(r.bottom - r.top + 1)));
    }
}
void frontkind(valrec *e, u16) { pushdouble(e, pwin ? double(pwin->winkind) : -1.0); }
void freemem(valrec *e, u16) { pushdouble(e, double(memfree())); }
void textwidth(valrec *e, u16) {
    if (!popstr(e, 1)) return;
    textbuf t;
    memcpy(t, curpstr[0], size_t(curpstr[0][0]) + 1);
    double w = 0;
    // Text is measured only while painting is under way; at any other time the width is 0, and so
    // is the height in textheight.
    if (inpaint) drawtextlength(t, &w);
    pushdouble(e, w);
}
void textheight(valrec *e, u16) {
    double h = 0;
    if (inpaint) drawtextheight(&h);
    pushdouble(e, h);
}
void constant(valrec *e, u16 sub) { pushdouble(e, sub == 159 ? 1.1 : 8); }

// ---- Texts and the environment ------------------------------------------------------------

void validname(valrec *e, u16) {
    if (!popstr(e, 1)) return;
    clstr t = curpstr[0];
    // The length is tested first, so the first character of an empty text is not looked at. A name
    // starts with a letter and goes on with letters, digits, spaces or underscores: "Sales 2"
    // gives 1 and "2nd" gives 0.
    bool ok = t[0] > 0 && (c_info[t[1]] & CC_LETTER);
    for (u16 i = 2; ok && i <= t[0]; i++) {
        uchar c = t[i];
        ok = (c_info[c] & (CC_LETTER | CC_DIGIT)) || c == ' ' || c == '_';
    }
    pushdouble(e, ok ? 1 : 0);
}
void custcheck(valrec *e, u16) {
    if (!istext(e)) return;  // left unchanged
    textbuf t;
    clstr s = vstext(e);
    // The text is copied out because the entry that holds it is released before the parser runs.
    memcpy(t, s, size_t(s[0]) + 1);
    vsrelease(e);
    pushdouble(e, custom_parse(t));
}
void environment(valrec *e, u16) {
    // A number asks for no variable: 18 gives 1 and any other number 0. Errors and other values
    // that are not text also give 0, so an error argument does not carry through.
    if (e->type == VT_NUMBER) return pushdouble(e, e->v.num == 18 ? 1 : 0);
    if (!istext(e)) {
        if (e->type != VT_ERROR) vsrelease(e);
        return pushdouble(e, 0);
    }
    char name[LSTR_BUF + 1];
    clstr s = vstext(e);
    memcpy(name, s + 1, s[0]);
    name[s[0]] = 0;
    vsrelease(e);
    // The length check refuses names that contain a zero byte, which getenv would otherwise look
    // up in shortened form. A variable that is not set gives the number 0, not an empty text.
    const char *v = std::strlen(name) == s[0] ? getenv(name) : nullptr;
    if (!v) return pushdouble(e, 0);
    pushcstr(e, v);
}

// ---- Registration ---------------------------------------------------------------------------

template <void (*F)(valrec *, u16), u16 SUB> void at(valrec *e, u16) { F(e, SUB); }

}  // namespace

// The sub-code becomes a template argument, so it must be a constant. Each use creates its own
// small function, which lets a handler tell its codes apart although the table stores a plain
// function pointer.
#define INQ(sub, f) (t[256 + (sub)].fn = at<f, (sub)>)

namespace {
template <u16 FIRST, u16 LAST, void (*F)(valrec *, u16)> void inqrange(evalfndef *t) {
    // The recursion fills one entry a step, both ends included, and stops when FIRST passes LAST.
    // The test has to be made at compile time: with a plain if, the compiler would go on
    // instantiating further steps.
    if constexpr (FIRST <= LAST) {
        t[256 + FIRST].fn = at<F, FIRST>;
        inqrange<FIRST + 1, LAST, F>(t);
    }
}
}  // namespace

// Writes entries 256 to 420 at most, so the table must reach index 420, and sets nothing but the
// function pointer. A code moved to another handler needs a case there, since the handlers answer
// codes they do not know with an error or a fallback value.
void fn_register_inquiry(evalfndef *t) {
    inqrange<0, 22, attr>(t);
    INQ(153, attr);
    INQ(23, sel);
    inqrange<24, 27, sel>(t);
    INQ(79, selfirst);
    INQ(80, selfirst);
    INQ(145, selfirst);
    INQ(131, selsize);
    INQ(132, selsize);
    INQ(154, selborders);
    INQ(28, refname);
    INQ(29, reftextof);
    INQ(37, celldisplay);
    INQ(38, errorcode);
    INQ(39, isreference);
    INQ(146, refcolrow);
    INQ(147, refcolrow);
    INQ(148, formulatext);
    inqrange<30, 32, sheetstate>(t);
    INQ(35, sheetstate);
    INQ(36, sheetstate);
    inqrange<81, 85, sheetstate>(t);
    inqrange<155, 157, sheetstate>(t);
    INQ(33, password);
    INQ(34, password);
    inqrange<40, 61, chartinq>(t);
    inqrange<67, 78, chartinq>(t);
    inqrange<102, 126, chartinq>(t);
    inqrange<135, 141, chartinq>(t);
    INQ(158, chartinq);
    INQ(161, chartinq);
    INQ(62, objinq);
    INQ(63, objinq);
    inqrange<86, 101, objinq>(t);
    inqrange<64, 66, errstate>(t);
    inqrange<127, 130, desk>(t);
    INQ(133, mouse);
    INQ(134, mouse);
    INQ(149, mouse);
    INQ(150, mouse);
    INQ(142, frontkind);
    INQ(143, freemem);
    INQ(151, textwidth);
    INQ(152, textheight);
    INQ(159, constant);
    INQ(160, constant);
    INQ(162, validname);
    INQ(163, custcheck);
    INQ(164, environment);
}
