// The edit bar of a sheet window: loading the cursor cell, keys and the
// entry of what was typed, the edit icons, pointing at cells while a
// formula is typed, and the frame around the current cell.
#include <algorithm>
#include <cstring>
#include <string>

#include "controls/controls.h"
#include "controls/edit.h"
#include "engine/cells.h"
#include "engine/entry.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/undo.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/trace.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/command.h"
#include "script/scwin.h"
#include "shell/invert.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

namespace {

enum : u16 {
    TXT_TEXTENTRY = 1034, TXT_NUMENTRY = 1035, ERR_UNRECORDED = 1076, ERR_TOOLONG = 1077, TXT_DELETEKEY = 1261,
};
// This is the largest count that fits the single length byte in front of a string, as in s[0] in
// enter and lastpointed[0] in sseditblk.
enum : u16 { ENTRY_MAX = 255 };
// The index is the icon number. Only the first five are typed as characters; sspromptmup gives 5,
// 6 and 7 their own actions. Characters 1 to 4 also serve sseditblk as the operator between two
// pointed references.
const char editiconchars[] = "=+-*/$XF";

ctrl *field(sswin *w) { return &w->editfield; }
// The window's context can have some other control active, so having the keyboard means that this
// very field is the active one.
bool hasfield(sswin *w) { return w->ctx.activefield == &w->editfield; }

// The field's outer rectangle and its clip.
rctg *placement(sswin *w, rctg pl[2]) {
    pl[0] = w->editrect;
    pl[1] = w->editrect2;
    return pl;
}

// Gives up the keyboard but leaves the text in the field, so fieldtext still works afterwards;
// enter and the command branch of sseditchar rely on that.
void drop_keyboard(sswin *w) {
    if (hasfield(w)) ctactivate(&w->ctx, field(w), 0);
}

// The painter is taken out of the context while the field is activated, so activation has none to
// draw with, and is put back right after. Does nothing when the field already has the keyboard.
void take_keyboard(sswin *w) {
    if (hasfield(w)) return;
    ctpainter keep = w->ctx.painter;
    w->ctx.painter = nullptr;
    ctactivate(&w->ctx, field(w), 1);
    w->ctx.painter = keep;
}

// Copies the text by its length, not up to a zero byte. A field with no text gives an empty
// string.
std::string fieldtext(sswin *w) {
    const edrec &e = field(w)->k.field;
    if (!e.text || e.length <= 0) return std::string();
    return std::string(reinterpret_cast<const char *>(e.text), size_t(e.length));
}

// The engine writes a counted string, so the characters start at ref + 1. Without a sheet the A1
// style is used.
std::string cellref(wsrec *ws, s16 r, s16 c, u16 absbits = 0) {
    uchar ref[LSTR_BUF + 1];
    ssmakecell(ref, r, c, s16(absbits), s16(ws ? ws->refstyle : u16(RS_A1)));
    return std::string(reinterpret_cast<const char *>(ref + 1), ref[0]);
}

// A block of one cell is written as a plain cell reference, not as a range with two equal corners.
std::string blkref(wsrec *ws, const blk &b, u16 absbits) {
    if (b.r1 == b.r2 && b.c1 == b.c2) return cellref(ws, b.r1, b.c1, absbits);
    uchar ref[LSTR_BUF + 1];
    ssmakeblk(ref, b.r1, u16(b.r2), b.c1, b.c2, absbits, s16(ws ? ws->refstyle : u16(RS_A1)));
    return std::string(reinterpret_cast<const char *>(ref + 1), ref[0]);
}

// 1 when the whole text reads as a number (n characters).
bool readsasnumber(const uchar *t, size_t n, double *out, bool plus) {
    // The first character is tested before the conversion, so words are turned away early, and the
    // conversion must then use up the whole text: 12 passes, 12 boxes does not. The value is
    // stored even when the answer is false, so callers must look at the result first.
    if (!n) return false;
    const uchar c = t[0];
    if (!((c >= '0' && c <= '9') || c == decimal_separator || c == '-' || (plus && c == '+'))) return false;
    const uchar *p = t;
    double v = 0;
    zoratof(&p, &v, t + n);
    if (out) *out = v;
    return p == t + n;
}

// The cell's reference box text shown (at most 15 characters).
void setreftext(sswin *w, const std::string &t) {
    // The field holds a count byte, up to 15 characters and a closing zero, so it needs 17 bytes.
    const size_t n = std::min<size_t>(t.size(), 15);
    w->reftext[0] = uchar(n);
    memcpy(w->reftext + 1, t.data(), n);
    w->reftext[n + 1] = 0;
}

}  // namespace

// ---- Loading ---------------------------------------------------------------------------------

void sseditstring(sswin *w, const char *text) {
    // Replaces the whole field. The keyboard goes first, and pointing returns to 0 because the new
    // text contains no reference that the next pointed cell could replace.
    if (!w) return;
    drop_keyboard(w);
    const size_t n = text ? strlen(text) : 0;
    SSetPort(&w->w);
    toolzoom z(w);
    edloadtext(field(w), reinterpret_cast<const u8 *>(text ? text : ""), s32(n), w->ctx.painter);
    w->pointing = 0;
}

// A null text means the reference of the cell saved in the window's view. The new text is stored
// even when nothing can be painted, so a later paint finds it.
void sseditprompt(sswin *w, const char *text) {
    if (!w || !w->ws) return;
    const std::string t = text ? std::string(text) : cellref(w->ws, w->view[10], w->view[11]);
    const size_t n = std::min<size_t>(t.size(), 15);
    // Compares what would be stored, cut to 15 characters, so an unchanged reference costs no
    // repaint.
    if (w->reftext[0] == n && memcmp(w->reftext + 1, t.data(), n) == 0) return;
    setreftext(w, t);
    if (!painton || !w->onscreen || w->refbox.top == -2) return;
    SSetPort(&w->w);
    if (WNIntInvalidateRectangle(w->refbox)) WNInvalidateRectangle(w->refbox);
    else if (!(w->view[VIEW_FLAGS] & VF_NOEDITBAR)) sspaintediticon(w, -1, -1);
}

// Builds the text that is loaded for editing, which can differ from the text shown in the cell: it
// should give the same content back when it is entered again.
std::string ssedittext(wsrec *ws, s16 r, s16 c, u16 viewflags) {
    uchar out[LSTR_BUF + 2] = {};
    getcell(ws, r, c);
    // A copy is needed because format_item calls getcell too, which sets aitem anew.
    const cellrec cell = aitem;
    const u8 kind = cellkind(&cell);
    const u16 fk = fmt_kind(cell.fmt);
    // A formula that is not cleared is edited as its source, so the number and quote rules below
    // skip it.
    const bool live = (cell.flags & CF_FORMULA) && !(cell.flags & CF_CLEARED);
    const bool number = kind == CK_NUMBER && !live && !(cell.flags & CF_CLEARED);
    const bool dated = number && fk >= FK_DATE && fk < FK_CUSTOM;
    if (dated && dtentrytext(out, cell.v.num, fk >= FK_TIME)) {
        // Dates and times in a form the readers take back whole.
    } else if (number && (fk <= FK_SCIENTIFIC || fk == FK_CUSTOM || dated)) {
        // Uses the general format with 15 instead of the cell's own format, so rounding for
        // display is not carried into the entry: 2.3456 shown as 2.35 is still edited as 2.3456.
        // Dates and times that dtentrytext declines come here too.
        double v = cell.v.num;
        nformat(&v, out, fmt_make(FK_GENERAL, 15), nullptr);
    } else {
        // With VF_VALUES taken out, format_item returns the formula with its equals sign instead
        // of its result.
        format_item(ws, u16(viewflags & ~VF_VALUES), out, r, c, 15);
    }
    std::string text(reinterpret_cast<const char *>(out + 1), out[0]);
    // Text that looks like a number gets a leading quote, or entering it again would turn it into
    // a number. The text 123 loads as "123, and enter strips that one quote.
    if ((kind == CK_STEXT || kind == CK_LTEXT) && !live &&
        readsasnumber(reinterpret_cast<const uchar *>(text.data()), text.size(), nullptr, false))
        text.insert(text.begin(), '"');
    return text;
}

namespace {

std::string edittext(sswin *w, s16 r, s16 c) { return ssedittext(w->ws, r, c, u16(w->view[VIEW_FLAGS])); }

}  // namespace

// Only the active window may take its position from the global cursor; another window keeps the
// cell saved in its own view.
void initedit(sswin *w, u16 fromcursor) {
    if (!w || !w->ws) return;
    if (fromcursor && w == psswin) {
        w->view[10] = rrr;
        w->view[11] = ccc;
    }
    const std::string text = edittext(w, w->view[10], w->view[11]);
    sseditprompt(w, nullptr);
    sseditstring(w, text.c_str());
}

// Brings the field back in step with the cursor cell. It stays away while the field has the
// keyboard, since a reload would wipe out what is being typed.
void sssyncedit() {
    sswin *w = psswin;
    if (!w || !w->ws || !w->onscreen || hasfield(w) || inpaint) return;
    // When cell and text both match, the field is left alone. The reference is still checked,
    // because its text also depends on the sheet's reference style.
    if (w->view[10] == rrr && w->view[11] == ccc && fieldtext(w) == edittext(w, rrr, ccc)) {
        sseditprompt(w, nullptr);
        return;
    }
    initedit(w, 1);
}

void sseditpaint(sswin *w) {
    if (!w || (w->view[VIEW_FLAGS] & VF_NOEDITBAR) || w->editrect.top == -2) return;
    rctg pl[2];
    SSetPort(&w->w);
    toolzoom z(w);
    CTPaint(field(w), placement(w, pl));
}

void sseditmdown(sswin *w, coor p, u16 mods) {
    if (!w) return;
    rctg pl[2];
    SSetPort(&w->w);
    toolzoom z(w);
    CTMDown(&w->ctx, field(w), placement(w, pl), p, mods);
}

// Acts only while a press is being tracked. The caret or selection may change, so the text before
// it no longer counts as a pointed reference.
void sseditmmove(sswin *w, coor p, u16 mods) {
    if (!w || !w->ctx.tracked) return;
    rctg pl[2];
    SSetPort(&w->w);
    toolzoom z(w);
    CTMMove(&w->ctx, placement(w, pl), p, mods);
    w->pointing = 0;
}

void sseditmup(sswin *w, coor p, u16 mods) {
    if (!w || !w->ctx.tracked) return;
    rctg pl[2];
    SSetPort(&w->w);
    toolzoom z(w);
    CTMUp(&w->ctx, placement(w, pl), p, mods);
    w->pointing = 0;
}

// ---- Keys and entries ------------------------------------------------------------------------

namespace {

// Enters the field's text into the cursor cell; false when the text stays
// (too long to record, or refused by the engine).
void enter(sswin *w) {
    // The caller learns the outcome from the keyboard: after a refusal or a text that is too long
    // the field still has it, otherwise it has been given up.
    wsrec *ws = w->ws;
    const std::string text = fieldtext(w);
    const uchar *t = reinterpret_cast<const uchar *>(text.data());
    double num = 0;
    const bool number = text.size() <= ENTRY_MAX && readsasnumber(t, text.size(), &num, true);
    std::string quoted;
    if (!number) {
        // Prepares the text for the recorded command line: an opening quote is left out and each
        // inner quote is doubled, so say "hi" becomes say ""hi"". The loop stops soon after 255
        // characters, which is enough to know that the text cannot be recorded.
        for (size_t i = (!text.empty() && text[0] == '"') ? 1 : 0; i < text.size() && quoted.size() <= ENTRY_MAX; i++) {
            quoted += text[i];
            if (text[i] == '"') quoted += '"';
        }
    }
    const bool formula = !text.empty() && text[0] == '=';
    // Length is counted after doubling, so a text of 200 characters with 60 quotes inside is too
    // long. A long formula may still be entered; it is just not recorded.
    const bool recordable = number || quoted.size() <= ENTRY_MAX;
    if (!recordable && !formula) {
        error(ERR_TOOLONG);
        return;
    }
    drop_keyboard(w);
    sskillundo();
    // The cell is noted before the engine runs, so that the recorded reference and the lock test
    // below name the cell that was entered.
    const s16 r = rrr, c = ccc;
    u16 ok;
    if (formula) {
        ok = ssenter(packrc(r, r), packrc(c, c), ws, nullptr, nullptr, text.c_str());
    } else {
        valrec v{};
        v.type = number ? VT_NUMBER : VT_STRING;
        if (number) v.v.num = num;
        uchar s[LSTR_BUF + 1];
        // One opening quote only marks the entry as text and is not stored: "123 enters the text
        // 123. An empty field enters an empty string.
        const size_t from = (!text.empty() && text[0] == '"') ? 1 : 0;
        const size_t n = std::min<size_t>(text.size() - from, ENTRY_MAX);
        s[0] = uchar(n);
        memcpy(s + 1, text.data() + from, n);
        s[n + 1] = 0;
        ok = ssenter(packrc(r, r), packrc(c, c), ws, &v, s, nullptr);
    }
    if (ok) {
        ws->modified = 1;
        ws->changes++;
        chk_recalc();
        if (recordable) {
            char line[LSTR_BUF * 2];
            const std::string ref = cellref(ws, r, c);
            // A number is recorded as it was typed. Everything else, formulas included, uses the
            // text form with doubled quotes.
            VX_sprintf(line, sizeof line, cgetmess(number ? TXT_NUMENTRY : TXT_TEXTENTRY),
                       (number ? text : quoted).c_str(), ref.c_str());
            vxtrace_command(line);
            sclearntext(line, 0);
        } else if (learnwind) {
            error(ERR_UNRECORDED);
        }
        ssupdatews(1);
        return;
    }
    getcell(ws, r, c);
    // For a locked cell on a protected sheet the keyboard is not taken back, since correcting the
    // text would not help.
    if (ws->protect && (aitem.flags & CF_LOCKED)) return;
    take_keyboard(w);
    // The text stays for correction, with the range from lastestart to lasteend selected.
    edselect(field(w), s32(lastestart), s32(lasteend), w->ctx.painter);
}

// The next cell of the selection after an entry, walking by rows (Return)
// or by columns (Tab, Linefeed), backwards with Shift.
void moveon(sswin *w, u16 ch, u16 mods) {
    mkblk *cur = sscurmkblk(w, 1);
    if (!cur || cur->kind != MK_CELLS) return;
    const bool single = !w->sel.next && w->sel.b.r1 == w->sel.b.r2 && w->sel.b.c1 == w->sel.b.c2;
    // With automove on and just one cell selected, the walk covers the whole sheet instead of that
    // cell. Linefeed is left out and stays in the selection.
    const bool whole = automove && ch != 10 && single;
    const blk range = whole ? blk{0, LASTRC, 0, LASTRC} : cur->b;
    const u16 code = whole ? 0xE90B : 0x210B;
    const bool back = (mods & 2) != 0;
    const bool byrows = ch == 13;
    s32 r = rrr, c = ccc;
    bool left = false;
    // Both assignments after each test belong to it. In a block of rows 2 to 4 and columns 1 to 2,
    // Return at row 4, column 1 goes to row 2, column 2; at row 4, column 2 the column runs out as
    // well and left becomes true.
    if (byrows) {
        if (!back) {
            if (++r > range.r2) r = range.r1, left = ++c > range.c2;
        } else {
            if (--r < range.r1) r = range.r2, left = --c < range.c1;
        }
    } else {
        if (!back) {
            if (++c > range.c2) c = range.c1, left = ++r > range.r2;
        } else {
            if (--c < range.c1) c = range.c2, left = --r < range.r1;
        }
    }
    if (left && !whole) {
        // The next (previous) cell block of the list, cyclically.
        mkblk *pick = nullptr;
        // Forwards, the first cell block after the current one wins, then the search starts over
        // from the head of the list.
        if (!back) {
            for (mkblk *m = cur->next; m && !pick; m = m->next)
                if (m->kind == MK_CELLS) pick = m;
            for (mkblk *m = &w->sel; m != cur && !pick; m = m->next)
                if (m->kind == MK_CELLS) pick = m;
        } else {
            // Backwards there is no early stop, so the last match before the current block wins,
            // and failing that the last one in the rest of the list.
            for (mkblk *m = &w->sel; m != cur; m = m->next)
                if (m->kind == MK_CELLS) pick = m;
            if (!pick)
                for (mkblk *m = cur->next; m; m = m->next)
                    if (m->kind == MK_CELLS) pick = m;
        }
        // With no other cell block the walk wraps around inside the current one.
        if (!pick) pick = cur;
        w->cursel = pick;
        // A block is entered at its first cell going forwards and at its last cell going
        // backwards.
        r = back ? pick->b.r2 : pick->b.r1;
        c = back ? pick->b.c2 : pick->b.c1;
    } else if (left) {
        r = std::clamp<s32>(r, 0, LASTRC);
        c = std::clamp<s32>(c, 0, LASTRC);
    }
    ssmovecursor(w, code, s16(r), s16(c), 0, 0);
    ssupdatews(0);
}

}  // namespace

void sseditchar(sswin *w, u16 ch, u16 mods, u16 move) {
    if (!w || !w->ws) return;
    SSetPort(&w->w);
    w->pointing = 0;
    if ((ch == 8 || ch == 127) && !w->ctx.activefield) {
        ssncommand(TXT_DELETEKEY);
        ssupdatews(1);
        return;
    }
    // With this modifier the field's text is run as a command instead of being entered in the
    // cell. Keys other than Return and Linefeed are ignored.
    if (mods & 1) {
        if (ch != 13 && ch != 10) return;
        drop_keyboard(w);
        // The line must be copied before initedit loads the cursor cell over it.
        const std::string line = fieldtext(w);
        initedit(w, 1);
        const u16 ok = sscommand(line.c_str());
        ssupdatews(1);
        // A failed command is put back for correction, but only if this window is still the active
        // one. The changed flag is set by hand because loaded text was not typed, and without it a
        // plain Return would not enter the line.
        if (psswin == w && !ok) {
            SSetPort(&w->w);
            toolzoom z(w);
            edloadtext(field(w), reinterpret_cast<const u8 *>(line.data()), s32(line.size()), w->ctx.painter);
            field(w)->k.field.flags |= EDF_CHANGED;
            take_keyboard(w);
        }
        return;
    }
    if (ch == 13 || ch == 10 || ch == 9) {
        // Unchanged text is not entered again; the field just gives up the keyboard and the cell
        // keeps its content.
        if (hasfield(w) && (field(w)->k.field.flags & EDF_CHANGED)) enter(w);
        else if (hasfield(w)) drop_keyboard(w);
        // A field that is still active means the entry was not accepted, so the cursor must stay
        // on its cell.
        if (w->ctx.activefield) {
            ssupdatews(0);
            return;
        }
        if (move) moveon(w, ch, mods);
        return;
    }
    if (ch == 27) {
        drop_keyboard(w);
        initedit(w, 1);
        return;
    }
    take_keyboard(w);
    // The target is the cursor's own cell. sseditblk passes 0 for move when it types an operator,
    // so this step is left out while a cell is being pointed at.
    if (move) ssmovecursor(w, 0x030B, rrr, ccc, 0, 0);
    rctg pl[2];
    SSetPort(&w->w);
    toolzoom z(w);
    CTKeys(&w->ctx, placement(w, pl), ch, mods);
}

// ---- Edit icons ------------------------------------------------------------------------------

u16 sseditmovekey(sswin *w, s16 code, u16 mods) {
    if (!w || !hasfield(w)) return 0;
    rctg pl[2];
    SSetPort(&w->w);
    toolzoom z(w);
    w->pointing = 0;
    return CTMKeys(&w->ctx, placement(w, pl), u16(code), mods);
}

s16 whichbutton(sswin *w, coor p) {
    if (!w || w->editicons.top == -2) return -2;
    const s16 h = coor_h(p), v = coor_v(p);
    // Each icon takes its size plus one pixel. With size 20 and the row starting at 100, a press
    // at 142 gives 42 / 21, icon 2.
    const s32 b = w->editiconsize + 1;
    if (b <= 1 || h < w->editicons.left) return -2;
    const s32 i = (h - w->editicons.left) / b;
    if (v >= w->editicons.top && v <= w->editicons.bottom) return (i <= 7 && h <= w->editicons.right) ? s16(i) : -2;
    // Above the icon row but level with the reference box, the space over icon 6 counts as icon 7.
    if (v < w->editicons.top && v >= w->refbox.top && v <= w->refbox.bottom && i == 6) return 7;
    return -2;
}

void sspromptmdown(sswin *w, coor p) {
    if (!w) return;
    // iconatpress remembers where the press began, while iconpressed tells which icon is drawn
    // pressed and changes as the mouse moves.
    w->iconpressed = w->iconatpress = whichbutton(w, p);
    if (w->iconpressed >= 0) sspaintediticon(w, w->iconpressed, w->iconpressed);
}

void sspromptmmove(sswin *w, coor p) {
    if (!w || w->iconatpress < 0) return;
    // Only the icon where the press began can look pressed: it comes up when the mouse leaves it
    // and goes down again when the mouse returns.
    const s16 now = whichbutton(w, p) == w->iconatpress ? w->iconatpress : -2;
    if (now == w->iconpressed) return;
    w->iconpressed = now;
    sspaintediticon(w, w->iconatpress, w->iconatpress);
}

namespace {

// Cycles the reference before the caret: all corners absolute, rows
// absolute, columns absolute, relative.
void toggleabsolute(sswin *w) {
    edrec &e = field(w)->k.field;
    const s32 end = e.selend;
    // A positive pointing is the length of the reference in front of the selection, so that much
    // is added to it. At 0 or -1 only the selected text itself is tried.
    const s32 from = std::max<s32>(0, e.selstart - (w->pointing > 0 ? w->pointing : 0));
    if (end - from <= 0 || end - from > ENTRY_MAX || !e.text || end > e.length) return;
    std::string t(reinterpret_cast<const char *>(e.text + from), size_t(end - from));
    blk b{};
    wsrec *on = nullptr;
    if (!cvttorc(&b, &on, t.c_str())) return;
    const u16 rows = ABS_R1 | ABS_R2, cols = ABS_C1 | ABS_C2;
    const u16 was = refabs & (rows | cols);
    // Starting from A1 the steps are $A$1, A$1, $A1 and A1 again. A mixed state that is not in the
    // cycle goes to fully absolute.
    const u16 next = was == (rows | cols) ? rows : was == rows ? cols : was == cols ? 0 : u16(rows | cols);
    // Kept for sseditblk, which writes the next pointed reference with the same absolute parts.
    w->pointabs = next;
    const std::string ref = blkref(w->ws, b, next);
    // The new length lets the next press find the same reference again.
    w->pointing = s16(ref.size());
    SSetPort(&w->w);
    toolzoom z(w);
    edreplace(field(w), from, end, reinterpret_cast<const u8 *>(ref.data()), s32(ref.size()), w->ctx.painter);
}

}  // namespace

void sspromptmup(sswin *w, coor p) {
    if (!w) return;
    const s16 i = w->iconatpress;
    if (i >= 0 && whichbutton(w, p) == i) {
        w->iconpressed = -2;
        sspaintediticon(w, i, i);
        // sseditblk reads this to choose the operator it types before a further reference.
        w->lasticon = i;
        if (i == 5) toggleabsolute(w);
        else if (i <= 4) sseditchar(w, u16(uchar(editiconchars[i])), 0, 1);
        else if (i == 6) sseditchar(w, 27, 0, 1);
        else sseditchar(w, 10, 0, 1);
    }
    w->iconpressed = w->iconatpress = -2;
}

// ---- Pointing and the cursor frame ---------------------------------------------------------

namespace {

// The pointed block, or null.
mkblk *pointedblk(sswin *w) {
    for (mkblk *m = &w->sel; m; m = m->next)
        if (m->kind == MK_POINTED) return m;
    return nullptr;
}

// The block the frame surrounds: the pointed block, else the current cell.
blk frameblk(sswin *w) {
    // The active window follows the global cursor; the others use the cell saved in their view.
    if (mkblk *pb = pointedblk(w)) return pb->b;
    const s16 cr = w == psswin ? rrr : w->view[10], cc = w == psswin ? ccc : w->view[11];
    return blk{cr, cr, cc, cc};
}

// The frame's pixels in the window's present layout.
rctg framerect(sswin *w) {
    const blk b = frameblk(w);
    sswin *keep = curw;
    // The conversion works on curw, so this window is put there for the call and the former one is
    // restored right after.
    curw = w;
    lrctg lr{};
    // The four bytes are the top, bottom, left and right positions: 1 is the first pixel of a cell
    // and 254 its last, so the frame lies inside the grid lines.
    ssblk2lrctg(packrc(b.r1, b.r2), packrc(b.c1, b.c2), u32(1) | (u32(254) << 8) | (u32(1) << 16) | (u32(254) << 24), &lr);
    curw = keep;
    rctg r{};
    lrctg2rctg(&lr, &r);
    return r;
}

}  // namespace

void sseditblk(u16 showframe, u16 endpointing) {
    sswin *w = curw;
    if (!w || !w->ws || !w->onscreen) return;
    mkblk *pb = pointedblk(w);
    const blk b = frameblk(w);
    if (pb) {
        toolzoom z(w);
        const std::string ref = blkref(w->ws, b, w->pointabs);
        // Pointing has three states: 0 when no reference is open, -1 while one is being pointed
        // at, and a positive length once pointing has ended. The state is copied because
        // sseditchar resets it.
        const s16 state = w->pointing;
        if (state != -1) {
            w->lastpointed[0] = 0;
            if (state != 0) {
                const s16 li = w->lasticon;
                // A reference is already finished here, so an operator comes first: after =A1,
                // pointing at A2 gives =A1+A2, or another sign if one of icons 1 to 4 was used
                // last.
                sseditchar(w, (li >= 1 && li <= 4) ? u16(uchar(editiconchars[li])) : u16('+'), 0, 0);
            } else {
                eddelete(field(w), w->ctx.painter);
            }
        }
        const std::string last(reinterpret_cast<const char *>(w->lastpointed + 1), w->lastpointed[0]);
        if (!(state == -1 && ref == last)) {
            edrec &e = field(w)->k.field;
            // While pointing goes on, the reference written last is replaced, so dragging from B2
            // to B4 changes the text in place. For a new reference the last one is empty and the
            // text is just inserted.
            const s32 end = e.selend, from = std::max<s32>(0, end - s32(last.size()));
            edreplace(field(w), from, end, reinterpret_cast<const u8 *>(ref.data()), s32(ref.size()), w->ctx.painter);
            const size_t n = std::min<size_t>(ref.size(), ENTRY_MAX);
            w->lastpointed[0] = uchar(n);
            memcpy(w->lastpointed + 1, ref.data(), n);
            w->pointing = -1;
        }
    } else if (endpointing) {
        w->pointing = w->lastpointed[0];
    }
    const rctg r = framerect(w);
    // A drawn frame that a layout moved is drawn again at its new place
    // (the painting that follows hides it around the cells it paints).
    const bool drawn = w->framecount != 0;
    // The old frame must be inverted away before its rectangle is overwritten, or it would stay on
    // the screen.
    if (memcmp(&r, &w->cursorframe, sizeof r) != 0) {
        sssetinvert(w, 0);
        w->cursorframe = r;
    }
    if (showframe || drawn) sssetinvert(w, 1);
}

// The frame may show only while selection painting is on and either a block is being pointed at or
// a selected cell block contains the cursor. A drawn frame that is no longer allowed is removed
// even when show is set.
void sssetinvert(sswin *w, u16 show) {
    if (!w) return;
    bool allowed = false;
    if (paintselecton) {
        const s16 cr = w == psswin ? rrr : w->view[10], cc = w == psswin ? ccc : w->view[11];
        for (mkblk *m = &w->sel; m && !allowed; m = m->next)
            allowed = m->kind == MK_POINTED ||
                      (m->kind == MK_CELLS && cr >= m->b.r1 && cr <= m->b.r2 && cc >= m->b.c1 && cc <= m->b.c2);
    }
    if (w->framecount && !allowed) ssblkinvert(w);
    // The caret of another active control is shown and hidden together with the frame.
    ctrl *other = w->ctx.activefield && w->ctx.activefield != &w->editfield ? w->ctx.activefield : nullptr;
    if (show) {
        if (allowed && !w->framecount && !(w->view[VIEW_FLAGS] & VF_NOCELLS)) ssblkinvert(w);
        if (w->onscreen && other) edupdatecaret(other, w->ctx.painter);
    } else {
        if (w->framecount) ssblkinvert(w);
        if (w->onscreen && other) WNHideCaret(&w->w);
    }
}

void ssblkinvert(sswin *w) {
    if (!w || !w->onscreen) return;
    // Inverting twice restores the pixels, so one bit tells whether the frame is drawn. It flips
    // before the early returns, so it also changes when nothing can be painted.
    w->framecount ^= 1;
    if (w == stalewin) return;  // painted whole, frame and all, once the keys are handled
    rctg r = w->cursorframe;
    if (r.bottom < r.top || r.right < r.left) return;
    const rctg &pane = w->panes[PANE_SCROLL].r;
    // A frame that reaches outside the scrolling pane is cut to it, and one that does not touch
    // the pane is not drawn.
    if (pane.bottom >= pane.top && pane.right >= pane.left &&
        (r.top < pane.top || r.left < pane.left || r.bottom > pane.bottom || r.right > pane.right) &&
        !intrctg(&r, &pane, &r))
        return;
    SSetPort(&w->w);
    WNInvertFrameRectangle(r);
}
