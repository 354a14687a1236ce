// The native file reader: the refillable, unscrambling read buffer, the
// records of a sheet, and the checks that a file from outside must pass
// before the sheet is used.
#include <cstring>
#include <vector>

#include "controls/controls.h"
#include "engine/bytecode.h"
#include "engine/check.h"
#include "engine/eval.h"
#include "engine/parser.h"
#include "engine/recalc.h"
#include "engine/verify.h"
#include "engine/refwalk.h"
#include "engine/tables.h"
#include "engine/valstack.h"
#include "files/files.h"
#include "files/native.h"
#include "files/serial.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/embed.h"
#include "script/script.h"

// Loads a sheet from tagged records drawn through one refillable buffer. readutag takes the head
// of a record and ssreadrambo passes the body to the reader for its type. Record 0 has to come
// first, because its counts size the tables that later records fill by index. The end record leads
// to finishread, which checks indexes across the tables and counts uses afresh. The readers share
// the buffer globals and the sheet being filled, and a 0 from one of them ends the load.
u8 *readbuf;
u32 readbufsize;
u8 *curreadbuf;
// Bytes filled from the start of readbuf, not bytes left; it stays put while curreadbuf moves on.
u32 curreadbufsize;
// Once set, no further file read is tried and what the buffer holds is the rest of the input.
u16 readfoundeof;
fcb *readfile;
// Upper bound for lengths taken from the file, tested before memory is asked for.
s64 readfilelen;
// Selects the first-version layouts of cells, styles, page and record 0.
u16 reading_ssv1;
// Counts loads given up at the password prompt, while wrongpasswords counts wrong answers within
// one load.
u16 failedpassword;
u16 wrongpasswords;

namespace {

// Group stack: the link each nesting level appends to.
chart ***lastchartread;
// Entries allocated in lastchartread; curgrouplevel is the one in use, 0 being the sheet's own
// list.
u16 grouplevels;
s16 curgrouplevel;

// Decoded head of a record. hasindex tells an index of 0 from a head that carries none.
struct utag {
    u16 tag;
    u16 len16;
    u32 len;
    u16 index;
    bool hasindex;
};

// Built byte by byte, low byte first, so host byte order and alignment do not matter: 34 12 in hex
// gives 0x1234.
u16 rd16at(const u8 *p) { return u16(p[0] | (p[1] << 8)); }
u32 rd32at(const u8 *p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

}  // namespace

// With a null dest and READ_REFILL it tops up the buffer and consumes nothing. Otherwise it copies
// count bytes to dest, refilling as often as needed, and returns 0 on a read error or if the input
// ends first.
u16 openreader(void *dest, u32 count) {
    u8 *out = static_cast<u8 *>(dest);
    bool refill = count == READ_REFILL && !dest;
    u32 want = refill ? readbufsize : count;
    for (;;) {
        u32 left = readleft();
        if (left < want && !readfoundeof) {
            // The unread tail moves to the front to make room behind it; the two ranges may
            // overlap, hence memmove.
            memmove(readbuf, curreadbuf, left);
            curreadbuf = readbuf;
            curreadbufsize = left;
            u32 room = readbufsize - left;
            u32 st = room ? FLRead(readfile, readbuf + left, room) : FL_OK;
            u32 got = room ? factual : 0;
            // The end of the file can arrive together with a last batch of bytes, so got is still
            // used below.
            if (st == FL_EOF) readfoundeof = 1;
            else if (st != FL_OK) return 0;
            // A larger count would put the end of the data beyond the buffer.
            if (got > room) return 0;
            // Only the new bytes go through here; the tail that was moved has been through it
            // already.
            vxencrypt(readbuf + left, got);
            curreadbufsize = left + got;
            left = curreadbufsize;
        }
        // This also succeeds when the input has run out, so callers look at readleft again
        // afterwards.
        if (refill) return 1;
        if (left >= count) {
            memcpy(out, curreadbuf, count);
            curreadbuf += count;
            return 1;
        }
        if (readfoundeof) return 0;
        // A request larger than what is held is met in parts: with 300 bytes held, a count of 1000
        // copies those and goes round again for 700.
        memcpy(out, curreadbuf, left);
        curreadbuf += left;
        out += left;
        count -= left;
        want = count < readbufsize ? count : readbufsize;
    }
}

// Reads count bytes into a new block with one spare byte. The length is held against the file
// length first, so a damaged one cannot claim a huge block. The slot is set only on success, and
// the block then belongs to the caller.
u16 readalloc(u8 **slot, s32 count) {
    if (count < 1 || s64(count) > readfilelen) return 0;
    u8 *p = static_cast<u8 *>(alloc(u32(count) + 1));
    if (!p) return 0;
    if (!openreader(p, u32(count))) {
        vxfree(p);
        return 0;
    }
    *slot = p;
    return 1;
}

namespace {

u16 readutag(utag *h) {
    // A head takes at most 8 bytes: tag 2, long length 4, index 2. Near the end of the input fewer
    // may be left, so the exact need is tested below.
    if (readleft() < 8 && !readfoundeof && !openreader(nullptr, READ_REFILL)) return 0;
    u32 left = readleft();
    if (left < 2) return 0;
    h->tag = rd16at(curreadbuf);
    // A short head without an index needs 4 bytes, and a long one with an index needs 8.
    u32 need = 2 + ((h->tag & TAG_LONG) ? 4 : 2) + ((h->tag & TAG_INDEX) ? 2 : 0);
    if (left < need) return 0;
    const u8 *p = curreadbuf + 2;
    if (h->tag & TAG_LONG) {
        h->len = rd32at(p);
        p += 4;
    } else {
        h->len = rd16at(p);
        p += 2;
    }
    h->len16 = u16(h->len);
    h->hasindex = (h->tag & TAG_INDEX) != 0;
    h->index = h->hasindex ? rd16at(p) : 0;
    // Consumed only after the whole head was seen to be present, which leaves curreadbuf at the
    // record's body.
    curreadbuf += need;
    return 1;
}

// Skips n bytes of the file.
u16 skipbytes(u32 n) {
    // Bytes are read and dropped rather than sought past, which keeps buffer and unscrambling in
    // step. Skipping 1000 bytes takes a turn of 512 and one of 488.
    u8 junk[512];
    while (n) {
        u32 k = n < sizeof junk ? n : u32(sizeof junk);
        if (!openreader(junk, k)) return 0;
        n -= k;
    }
    return 1;
}

// ---- Rows ------------------------------------------------------------------------

u16 readrow(wsrec *ws, s32 row, u32 length) {
    u32 total = 0;  // bytes of the cells, which the length counts
    // A row already present is refused, since a second record would replace it and lose its cells.
    if (row < 0 || row > ws->lastrow || ws->rowtab[row]) return 0;
    if (readleft() < 4 && !readfoundeof && !openreader(nullptr, READ_REFILL)) return 0;
    if (readleft() < 4) return 0;
    s16 c1 = s16(rd16at(curreadbuf)), c2 = s16(rd16at(curreadbuf + 2));
    curreadbuf += 4;
    if (c1 < 0 || c1 > c2 || c2 > LASTRC) return 0;
    rowrec *rp = static_cast<rowrec *>(alloc(rowsize(c2 - c1 + 1)));
    if (!rp) return 0;
    rp->c1 = c1;
    rp->c2 = c2;
    // Hung on the sheet before its cells are read, so that after a failure the part-built row is
    // released with the sheet.
    ws->rowtab[row] = rp;
    for (s32 k = c1; k <= c2; k++) {
        // Asks for enough bytes to hold the largest cell in one stretch. The tests against left
        // below then fail only when the input itself is too short.
        if (readleft() < CELL_MAX && !readfoundeof && !openreader(nullptr, READ_REFILL)) return 0;
        u32 left = readleft();
        const u8 *p = curreadbuf;
        cellrec *c = rp->cell(s16(k));
        if (left < 1) return 0;
        u8 flags = p[0];
        u8 kind = flags & CK_MASK;
        // The cell takes its flags only once it is whole and its indexes
        // are checked, so that a refused cell holds nothing to release.
        cellrec cell{};
        u32 used = 1;
        if (kind >= CK_ATTR && kind <= CK_NUMBER) {
            if (left < 6) return 0;
            cell.marks = p[1];
            cell.fmt = rd16at(p + 2);
            cell.style = rd16at(p + 4);
            used = 6;
            // An attribute cell ends after its style, at 6 bytes; the other kinds here carry a
            // formula index as well.
            if (kind != CK_ATTR) {
                if (left < 8) return 0;
                cell.formula = rd16at(p + 6);
                used = 8;
            }
            if (cell.style >= ws->nstyles) return 0;
            switch (kind) {
            case CK_STEXT: case CK_LTEXT:
                // The length byte must be present before it is used. A text of 3 characters takes
                // 12 bytes in all.
                if (left < 9 || left < 9u + p[8]) return 0;
                // Short text lies inside the cell itself, so its length is bounded by the room
                // there.
                if (kind == CK_STEXT && p[8] > STEXT_MAX) return 0;
                used = 9u + p[8];
                break;
            case CK_ERROR:
                if (left < 10) return 0;
                cell.v.err = rd16at(p + 8);
                used = 10;
                break;
            case CK_NUMBER: {
                if (left < 16) return 0;
                u64 v = 0;
                // Puts the low-byte-first number together from its highest byte down, then copies
                // the bits into the double.
                for (int i = 7; i >= 0; i--) v = (v << 8) | p[8 + i];
                memcpy(&cell.v.num, &v, 8);
                used = 16;
                break;
            }
            default: break;
            }
        }
        if (flags & CF_FORMULA) {
            // A formula needs a value kind to hold its result, and its record must have been read
            // before the row.
            if (kind < CK_STEXT || kind > CK_NUMBER || cell.formula >= ws->nforms || !ws->forms[cell.formula]) return 0;
        }
        // Tested before text is allocated or the cell stored, so a row cannot run on into the next
        // record.
        if (total + used > length) return 0;
        if (kind == CK_STEXT) {
            memcpy(cell.v.stext, p + 8, size_t(p[8]) + 1);
        } else if (kind == CK_LTEXT) {
            // Room for the length byte, the characters and one spare byte.
            lstr t = static_cast<lstr>(alloc(u32(p[8]) + 2));
            if (!t) return 0;
            memcpy(t, p + 8, size_t(p[8]) + 1);
            cell.v.ltext = t;
        }
        cell.flags = flags;
        *c = cell;
        curreadbuf += used;
        total += used;
        // First-version cells keep font style bits in the marks byte: the
        // cell gets a style with those bits (shared between equal ones).
        if (reading_ssv1 && kind >= CK_ATTR && kind <= CK_NUMBER && c->marks) {
            // Works on a copy, because other cells may use the same style entry.
            stylerec proto = ws->styles[c->style];
            proto.fstyle = c->marks;
            u16 nst;
            proto.uses = 0;
            if (!ssstylealloc(ws, &proto, &nst)) return 0;
            c->style = nst;
            c->marks = 0;
        }
    }
    // The cells must fill the record exactly; the four bytes of column limits are not part of the
    // length.
    return total == length;
}

// ---- Objects -----------------------------------------------------------------------

void objfree(chart *o) {
    // Cut from its neighbours first, so that chlistfree releases this object and not the rest of
    // the list.
    o->next = nullptr;
    chlistfree(o);
}

// Frees what a failed read left in a scratch object.
void scratchfree(const chart &scratch) {
    // The scratch object lives on the stack, so its contents move to an allocated block that
    // objfree can release.
    chart *tmp = static_cast<chart *>(alloc(sizeof(chart)));
    if (!tmp) return;
    *tmp = scratch;
    objfree(tmp);
}

// The group stack starts afresh at the sheet's own list.
u16 resetgroups(wsrec *ws) {
    if (!lastchartread) {
        // Made on first use with 4 levels and kept for later loads until files_reader_reset.
        lastchartread = static_cast<chart ***>(alloc(4 * sizeof(chart **)));
        if (!lastchartread) return 0;
        grouplevels = 4;
    }
    lastchartread[0] = &ws->objs;
    while (*lastchartread[0]) lastchartread[0] = &(*lastchartread[0])->next;
    curgrouplevel = 0;
    return 1;
}

// Reads an object into a scratch record, moves it to the heap and links it at the end of the
// current group's list. A group then opens a new level, which lasts until its TAG_GRPEND record.
u16 chread(wsrec *ws) {
    chart scratch{};
    // Set for the length of the fixin call and cleared whether or not the call succeeds.
    fix_objlist = &ws->objs;
    u16 ok = fixin(&scratch, &f_chline, 1);
    fix_objlist = nullptr;
    if (!ok) {
        scratch.next = nullptr;
        if (scratch.chkind != CHK_GROUP) scratchfree(scratch);
        return 0;
    }
    chart *o = static_cast<chart *>(alloc(sizeof(chart)));
    if (!o) {
        scratchfree(scratch);
        return 0;
    }
    // Copies only as many bytes as this kind of object uses.
    memcpy(static_cast<void *>(o), &scratch, chsize(scratch.chkind));
    o->next = nullptr;
    if (o->chkind == CHK_GROUP) {
        // Emptied before the steps that can fail, because objfree may run on the group.
        o->k.members = nullptr;
        // Makes room for the new level before the object is linked, so a failure can still free
        // it. With 4 levels, a group found at level 3 grows the stack to 8.
        if (curgrouplevel + 1 >= grouplevels) {
            if (!lbrealloc(&lastchartread, u32(grouplevels) * sizeof(chart **), u32(grouplevels + 4) * sizeof(chart **))) {
                objfree(o);
                return 0;
            }
            grouplevels = u16(grouplevels + 4);
        }
    } else if (o->chkind == CHK_CONTROL) {
        // The control's own data follows in the input straight after the object fields.
        o->k.control = CTRead();
        if (!o->k.control) {
            objfree(o);
            return 0;
        }
    }
    *lastchartread[curgrouplevel] = o;
    // The next object at this level will be hung on this one's next link.
    lastchartread[curgrouplevel] = &o->next;
    if (o->chkind == CHK_GROUP) {
        curgrouplevel++;
        // Objects that follow become members of this group, the first of them through its members
        // field.
        lastchartread[curgrouplevel] = &o->k.members;
    }
    return 1;
}

// ---- Record 0 -----------------------------------------------------------------------

// Moves the fields of the descriptor from one sheet record to the other.
void movefields(wsrec *to, const wsrec *from, const frmt *d) {
    for (u16 i = 0; i < d->nfields; i++) {
        const fixfield &f = d->fields[i];
        u32 n = fixmemsize(f.code) * f.count;
        // Pointers are copied as they stand, so ownership goes with them and one of the two
        // records must give up its copy.
        memcpy(reinterpret_cast<u8 *>(to) + f.offset, reinterpret_cast<const u8 *>(from) + f.offset, n);
    }
}

bool okblk(const blk &b) {
    // BLK_NONE in r1 means there is no block, and the other three bounds are then not looked at.
    if (b.r1 == BLK_NONE) return true;
    return b.r1 >= 0 && b.r1 <= b.r2 && b.r2 <= LASTRC && b.c1 >= 0 && b.c1 <= b.c2 && b.c2 <= LASTRC;
}

// A saved auto-save name is kept only as a bare file name (it ends the
// name of the auto-save file beside the sheet).
bool baresavename(clstr s) {
    if (!s || s[0] == 0) return false;
    // The names "." and ".." stand for directories, not files.
    if ((s[0] == 1 && s[1] == '.') || (s[0] == 2 && s[1] == '.' && s[2] == '.')) return false;
    // A slash would lead out of the sheet's directory, and a zero byte would end the name early.
    for (u32 i = 1; i <= s[0]; i++)
        if (s[i] == '/' || s[i] == 0) return false;
    return true;
}

bool samepw(clstr answer, const pwslot &slot) {
    // A slot without text matches nothing, so an empty answer cannot match an unset password.
    if (slot.text[0] == 0 || slot.text[0] > 15) return false;
    return answer[0] == slot.text[0] && memcmp(answer + 1, slot.text + 1, answer[0]) == 0;
}

// Wipes the answer left by the prompt.
void wipeanswer() {
    // The answer is either a block of its own or an offset into strbuf. Both forms are zeroed, and
    // the owned block is then released.
    if (popval.type == VT_OWNED && popval.v.owned) {
        memset(popval.v.owned, 0, size_t(popval.v.owned[0]) + 1);
        if_free(&popval.v.owned);
    } else if (popval.type == VT_STRING && strbuf && popval.v.str < strsize) {
        uchar *t = strbuf + popval.v.str;
        u32 n = t[0] + 1u;
        // Wiped only if the whole string lies inside strbuf, as its length byte decides how far
        // the memset goes.
        if (popval.v.str + n <= strsize) memset(t, 0, n);
    }
    popval = valrec{};
}

// Asks for the password up to three times. 1 to go on.
u16 checkpassword(wsrec *ws) {
    wrongpasswords = 0;
    // Without a first password there is no prompt, even if the second slot is filled.
    if (ws->passwd[0].text[0] == 0) return 1;
    for (int attempt = 0; attempt < 3; attempt++) {
        // Running the prompt command may change the current sheet, so www is put back afterwards.
        wsrec *keep = www;
        u16 ran = ssncommand(ERR_PWPROMPT);
        www = keep;
        // A prompt that did not run or gave no text ends the asking at once and counts as a failed
        // load.
        if (!ran || (popval.type != VT_STRING && popval.type != VT_OWNED)) {
            wipeanswer();
            break;
        }
        uchar answer[LSTR_BUF];
        clstr t = vstext(&popval);
        // Copied out so that popval can be wiped before the comparison.
        memcpy(answer, t, size_t(t[0]) + 1);
        wipeanswer();
        u16 match = 0;
        if (samepw(answer, ws->passwd[0])) {
            match = 1;
        } else if (ws->passwd[1].text[0] && samepw(answer, ws->passwd[1])) {
            match = 1;
            // The second password brings its own access setting; the first leaves readonly as
            // record 0 gave it.
            ws->readonly = ws->passwd[1].access;
        }
        // Cleared on a match and a mismatch alike, before the function can return.
        memset(answer, 0, sizeof answer);
        if (match) return 1;
        wrongpasswords++;
        dlgmessage(getmess(ERR_PASSWORD));
    }
    // Reached after three wrong answers or an abandoned prompt.
    failedpassword++;
    return 0;
}

// Table counts of record 0, held aside until the tables exist.
struct counts {
    u16 nords, nnames, nforms, nstyles, ncustfmts, nimpfiles, nimpfuncs;
    s16 nsortkeys, nextws, ncolsz, nrowsz, nbrks, nrowbrks, ncolbrks, lastrow;
};

// Moves the counts out and leaves zeros in the sheet. Until the tables exist, a count left in
// place would describe a null table to the code that releases a refused sheet. lastrow becomes -1
// because row 0 is a real row.
counts takecounts(wsrec *ws) {
    counts c{ws->nords, ws->nnames, ws->nforms, ws->nstyles, ws->ncustfmts, ws->nimpfiles, ws->nimpfuncs,
             ws->nsortkeys, ws->nextws, ws->ncolsz, ws->nrowsz, ws->nbrks, ws->nrowbrks, ws->ncolbrks, ws->lastrow};
    ws->nords = ws->nnames = ws->nforms = ws->nstyles = ws->ncustfmts = ws->nimpfiles = ws->nimpfuncs = 0;
    ws->nsortkeys = ws->nextws = ws->ncolsz = ws->nrowsz = ws->nbrks = ws->nrowbrks = ws->ncolbrks = 0;
    ws->lastrow = -1;
    return c;
}

// A count of zero succeeds and leaves the slot as it was.
template <class T> u16 table(T **slot, u32 n) {
    if (!n) return 1;
    *slot = static_cast<T *>(alloc(n * sizeof(T)));
    return *slot != nullptr;
}

// A count goes back into the sheet only after its table was allocated, so a failure halfway leaves
// counts that match the tables. The readers take a null entry as one not read yet, which needs the
// new tables to start zeroed.
u16 maketables(wsrec *ws, const counts &c) {
    if (c.nsortkeys < 0 || c.nextws < 0 || c.ncolsz < 0 || c.nrowsz < 0 || c.nbrks < 0 || c.nrowbrks < 0 ||
        c.ncolbrks < 0 || c.lastrow < -1 || c.nstyles == 0)
        return 0;
    // Byte code holds an other-sheet index in one byte, which limits that table.
    if (c.nstyles > MAXSTYLES || c.nextws > 255) return 0;
    if (!table(&ws->colsz, u32(c.ncolsz))) return 0;
    ws->ncolsz = c.ncolsz;
    if (!table(&ws->rowsz, u32(c.nrowsz))) return 0;
    ws->nrowsz = c.nrowsz;
    if (!table(&ws->brks, u32(c.nbrks))) return 0;
    ws->nbrks = c.nbrks;
    if (!table(&ws->rowbrks, u32(c.nrowbrks))) return 0;
    ws->nrowbrks = c.nrowbrks;
    if (!table(&ws->colbrks, u32(c.ncolbrks))) return 0;
    ws->ncolbrks = c.ncolbrks;
    if (!table(&ws->sortkeys, u32(c.nsortkeys))) return 0;
    ws->nsortkeys = c.nsortkeys;
    if (!table(&ws->ords, c.nords)) return 0;
    ws->nords = c.nords;
    if (!table(&ws->extws, u32(c.nextws))) return 0;
    ws->nextws = c.nextws;
    if (!table(&ws->names, c.nnames)) return 0;
    ws->nnames = c.nnames;
    if (!table(&ws->forms, c.nforms)) return 0;
    ws->nforms = c.nforms;
    if (!table(&ws->styles, c.nstyles)) return 0;
    ws->nstyles = c.nstyles;
    if (!table(&ws->custfmts, c.ncustfmts)) return 0;
    ws->ncustfmts = c.ncustfmts;
    if (!table(&ws->impfiles, c.nimpfiles)) return 0;
    ws->nimpfiles = c.nimpfiles;
    if (!table(&ws->impfuncs, c.nimpfuncs)) return 0;
    ws->nimpfuncs = c.nimpfuncs;
    for (u32 i = 0; i < c.nimpfuncs; i++) ws->impfuncs[i].value = -1;
    if (c.lastrow >= 0) {
        // lastrow is an index, so a value of 9 needs 10 entries.
        if (!table(&ws->rowtab, u32(c.lastrow) + 1)) return 0;
        ws->lastrow = c.lastrow;
    }
    return 1;
}

// Checks the view words and blocks of a read record against the new
// sheet's values, which replace any that are out of range.
void checkwinfo(wsrec *read, const wsrec *defaults) {
    for (int i = 4; i <= 11; i++) {
        // The words are stored unsigned but compared as signed, since values down to -2 are
        // allowed.
        s16 v = s16(read->view[i]);
        if (v < -2 || v > LASTRC) read->view[i] = defaults->view[i];
    }
    if (read->view[VIEW_TOOL] > 9) read->view[VIEW_TOOL] = defaults->view[VIEW_TOOL];
    if (read->view[VIEW_ZOOM] < 10 || read->view[VIEW_ZOOM] > 400) read->view[VIEW_ZOOM] = defaults->view[VIEW_ZOOM];
    // Pointers to members let one loop check ten blocks that are separate fields of the record.
    static blk wsrec::*const blocks[10] = {&wsrec::prtblk, &wsrec::dbblk,  &wsrec::critblk, &wsrec::sortblk,
                                           &wsrec::tblblk, &wsrec::in1blk, &wsrec::in2blk,  &wsrec::distblk,
                                           &wsrec::binblk, &wsrec::testblk};
    for (blk wsrec::*b : blocks)
        if (!okblk(read->*b)) read->*b = defaults->*b;
    if (read->order > 2) read->order = 0;
    if (read->refstyle > 1) read->refstyle = 1;
    // Cuts the length to what samepw accepts; a longer one would make a slot that no answer
    // matches.
    if (read->passwd[0].text[0] > 15) read->passwd[0].text[0] = 15;
    if (read->passwd[1].text[0] > 15) read->passwd[1].text[0] = 15;
}

u16 readwinfo(wsrec *ws) {
    // Fields are read into a scratch record, so a failed read leaves the sheet's own values in
    // place.
    wsrec *scratch = static_cast<wsrec *>(alloc(sizeof(wsrec)));
    if (!scratch) return 0;
    u16 ok;
    if (!reading_ssv1) {
        ok = fixin(scratch, &f_tagwinfo, 1);
    } else {
        oldwinfo old{};
        ok = fixin(&old, &f_oldwinfo, 1);
        // The old words in their new places; words the old form lacks keep
        // the new sheet's values.
        movefields(scratch, ws, &f_tagwinfo);
        // movefields brought over pointers that still belong to ws; they are dropped here so that
        // freeing the scratch strings cannot free the sheet's.
        scratch->font.name = nullptr;
        scratch->savename = nullptr;
        scratch->itdelta = old.itdelta;
        scratch->header = old.header;
        scratch->footer = old.footer;
        scratch->pgframe = old.pgframe;
        scratch->bgbrush = old.bgbrush;
        scratch->hdpen = old.pens[0];
        scratch->titlepen = old.pens[1];
        scratch->gridpen = old.pens[2];
        scratch->brkpen = old.pens[3];
        scratch->font = old.font;
        scratch->nfldforms = old.counters[0];
        scratch->lastobjid = old.counters[1];
        scratch->ncells = old.counters[2];
        scratch->nformuses = old.counters[3];
        auto w = [&](int n) -> u16 & { return *winfoword(scratch, n); };
        // Later words move up as new fields come between them: 61 to 71 by one, 72 to 80 by three,
        // 81 and 82 by four. Old word 72 thus lands at 75. Old word 56 is not taken over, and
        // places 56 and 84 are not written here.
        for (int i = 0; i <= 55; i++) w(i) = old.words[i];
        for (int i = 57; i <= 60; i++) w(i) = old.words[i];
        for (int i = 61; i <= 71; i++) w(i + 1) = old.words[i];
        w(61) = 0;  // no custom formats in the old form
        for (int i = 72; i <= 80; i++) w(i + 3) = old.words[i];
        for (int i = 81; i <= 82; i++) w(i + 4) = old.words[i];
        w(73) = w(74) = 0;  // no automatic break tables either
        memcpy(scratch->passwd, old.passwd, sizeof old.passwd);
    }
    // Tested after the conversion above, so that strings read before a failure are in scratch by
    // now and are released with it.
    if (!ok) {
        if_free(&scratch->font.name);
        if_free(&scratch->savename);
        vxfree(scratch);
        return 0;
    }
    checkwinfo(scratch, ws);
    // A first-version file brings no name of its own, so the new sheet's name is used; a refused
    // name gives way to the standard text.
    if (reading_ssv1 || !baresavename(scratch->savename)) {
        if_free(&scratch->savename);
        scratch->savename = stralloc(reading_ssv1 && ws->savename ? ws->savename : getmess(TXT_AUTOSAVE));
    }
    // A switch read from a file never arms the auto-save: the sheet opens
    // with it off until the user turns it on.
    scratch->autosave = 0;
    if (!scratch->font.name) scratch->font.name = stralloc(reinterpret_cast<const uchar *>(""));
    // The sheet's old strings are released before movefields overwrites the pointers to them.
    if_free(&ws->font.name);
    if_free(&ws->savename);
    movefields(ws, scratch, &f_tagwinfo);
    // Only the record is freed, as its strings now belong to ws.
    vxfree(scratch);
    if (!ws->font.name || !ws->savename) return 0;
    // Taken off before the password is asked for, so a sheet refused there has no counts without
    // tables.
    counts c = takecounts(ws);
    if (!checkpassword(ws)) return 0;
    return maketables(ws, c);
}

// ---- The other tables --------------------------------------------------------------

u16 readstyle(wsrec *ws, const utag &h) {
    // A font name already in place means the style was read before, and a second record for it is
    // refused.
    if (!h.hasindex || h.index >= ws->nstyles || ws->styles[h.index].fontname) return 0;
    // Offset of the font name's length byte. The first version lacks the font style word and the
    // format flag, 3 bytes together, which also moves the colours from 9 to 6.
    u32 fixed = reading_ssv1 ? 22 : 25;
    // The longest body is 25+1+255+1+255 = 537 bytes, which fits the buffer below.
    if (h.len < fixed + 1 || h.len > fixed + 1 + 255 + 1 + 255) return 0;
    u8 body[600];
    if (!openreader(body, h.len)) return 0;
    stylerec *s = &ws->styles[h.index];
    u32 col = reading_ssv1 ? 6 : 9;
    u32 name = fixed;
    // First byte after the font name: a name of 5 letters in the newer form gives 25+1+5 = 31.
    u32 end = name + 1 + body[name];
    if (end > h.len) return 0;
    u8 hasfmt = reading_ssv1 ? 0 : body[8];
    if (hasfmt > 1) return 0;
    // The last string must end exactly at the end of the record, whether that is the format text
    // or the font name.
    if (hasfmt ? (end >= h.len || end + 1 + body[end] != h.len) : end != h.len) return 0;
    s->uses = 0;  // counted again after the read
    s->points = rd16at(body + 4);
    s->fstyle = reading_ssv1 ? 0 : rd16at(body + 6);
    s->pattern.color = rd32at(body + col);
    s->pattern.back = rd32at(body + col + 4);
    s->negcolour = rd32at(body + col + 8);
    s->textcolour = rd32at(body + col + 12);
    if (!(s->fontname = stralloc(body + name))) return 0;
    if (hasfmt && !(s->fmttext = stralloc(body + end))) return 0;
    return 1;
}

// A string body (length byte and its characters, nothing more) into *slot.
u16 readstring(lstr *slot, const utag &h) {
    // A slot that is filled already is refused, which keeps its string from being lost. The limit
    // of 256 is a length byte and 255 characters.
    if (*slot || h.len < 1 || h.len > 256) return 0;
    u8 *p = nullptr;
    if (!readalloc(&p, s32(h.len))) return 0;
    // Record length and length byte must agree: a body of 6 bytes needs a length byte of 5.
    if (u32(p[0]) + 1 != h.len) {
        vxfree(p);
        return 0;
    }
    *slot = p;
    return 1;
}

u16 readname(wsrec *ws, const utag &h) {
    if (h.index >= ws->nnames || ws->names[h.index] || h.len < 5) return 0;
    u8 *p = nullptr;
    if (!readalloc(&p, s32(h.len))) return 0;
    // The body is a remap word, the code length plus one, the code, then a length byte and the
    // name. k therefore has to be at least 2 for a code of one byte.
    u32 k = p[2];
    bool ok = k >= 2 && 3 + (k - 1) < h.len;
    if (ok) {
        u32 nlen = p[3 + (k - 1)];
        // With k = 5 (4 code bytes) and a name of 3 letters the record must be 11 bytes. The sizes
        // are checked first, then that the code splits into whole tokens, then the formula itself.
        ok = k + nlen + 3 == h.len && codelength(p + 3, k - 1) == k - 1 && ssverifyformula(p + 3, k - 1);
    }
    if (!ok) {
        vxfree(p);
        return 0;
    }
    // The block read is used as the record itself, so it is not freed here; remap is rewritten in
    // host byte order.
    namerec *nr = reinterpret_cast<namerec *>(p);
    nr->remap = rd16at(p);
    ws->names[h.index] = nr;
    return 1;
}

u16 readformula(wsrec *ws, const utag &h) {
    // A code longer than a formula keeps (only a long head can say so) is
    // refused, never cut to its 16-bit length.
    if (h.index >= ws->nforms || ws->forms[h.index] || h.len < 6 || h.len - 5 > FORM_MAXLEN) return 0;
    u32 len = h.len - 5;
    // Header and code share one block, with the code right behind the header.
    formrec *f = static_cast<formrec *>(alloc(u32(sizeof(formrec)) + len));
    if (!f) return 0;
    u8 head[5];
    // The 5-byte head has to be read off first to reach the code. codelength must accept the full
    // length before ssverifyformula looks at the code.
    if (!openreader(head, 5) || !openreader(f->code(), len) || codelength(f->code(), len) != len ||
        !ssverifyformula(f->code(), len)) {
        vxfree(f);
        return 0;
    }
    f->uses = 0;  // counted again after the read
    f->pflags = head[4];
    f->len = u16(len);
    ws->forms[h.index] = f;
    return 1;
}

u16 readorder(wsrec *ws, const utag &h) {
    if (h.index >= ws->nords || ws->ords[h.index] || h.len < 3) return 0;
    u8 *p = nullptr;
    if (!readalloc(&p, s32(h.len))) return 0;
    // The first two bytes repeat the record's length, and the two must agree.
    if (rd16at(p) != h.len) {
        vxfree(p);
        return 0;
    }
    ordblk *b = reinterpret_cast<ordblk *>(p);
    // Stores the length in host byte order over the bytes it was read from.
    b->used = u16(h.len);
    ws->ords[h.index] = b;
    return 1;
}

u16 readimpfunc(wsrec *ws, const utag &h) {
    if (h.index >= ws->nimpfuncs || ws->impfuncs[h.index].entry || h.len < 2) return 0;
    u8 *p = nullptr;
    if (!readalloc(&p, s32(h.len))) return 0;
    // The body is a file index, a length byte and the name, so 7 bytes need a length of 5. The
    // index must lie inside the imported-file table.
    if (u32(p[1]) + 2 != h.len || p[0] >= ws->nimpfiles) {
        vxfree(p);
        return 0;
    }
    ws->impfuncs[h.index].entry = p;
    ws->impfuncs[h.index].value = -1;
    return 1;
}

// Name, other-sheet and imported-item indexes of a code string that has
// passed codelength.
bool codeindexes(wsrec *ws, const u8 *code, u32 len) {
    // The token walk runs on shared globals. They are put back at the end, which is why a bad
    // index leaves the loop instead of returning.
    const u8 *keepptr = tokptr, *keepend = tokend;
    u16 keeptok = curtok;
    tokptr = code;
    tokend = code + len;
    bool ok = true;
    for (;;) {
        s16 cls = ssgetref(WR_NAMES | WR_XREFS | WR_IMPORTS);
        if (cls == TC_END) break;
        const u8 *p = tokptr;
        if (cls == TC_NAME && (rd16at(p) >= ws->nnames || !ws->names[rd16at(p)])) ok = false;
        if (cls >= TC_XCELL && cls <= TC_XNAME && p[0] >= ws->nextws) ok = false;
        if (cls == TC_SCRIPTVAR || cls == TC_SCRIPTCALL) {
            // A script call has one more byte in front of its scope than a script variable has.
            const u8 *q = cls == TC_SCRIPTCALL ? p + 1 : p;  // scope, then index
            if (q[0] == 2 && (q[1] >= ws->nimpfuncs || !ws->impfuncs[q[1]].entry)) ok = false;
        }
        if (!ok) break;
        // ssgetref stops at the operand of the reference it found, so the operand is stepped over
        // before the next search.
        tokptr += operandsize(u8(cls), tokptr);
    }
    tokptr = keepptr;
    tokend = keepend;
    curtok = keeptok;
    return ok;
}

// The runs must rise strictly and end at LASTRC, so that a position falls into exactly one of
// them. Starting at -2 lets the first run end at -1, where the default table has its heading size.
bool runsok(const sizerun *r, s16 n) {
    if (n < 1 || !r) return false;
    s32 prev = -2;
    for (s16 i = 0; i < n; i++) {
        s32 last = s16(r[i].last);
        if (last <= prev) return false;
        prev = last;
    }
    return prev == LASTRC;
}

// The default size runs of a new sheet.
u16 defaultruns(sizerun **slot, s16 *count, s16 heading, s16 size) {
    // The old table goes first and the count is zeroed, so a failed allocation leaves an empty
    // table and not a stale count.
    if_free(slot);
    *count = 0;
    if (!(*slot = static_cast<sizerun *>(erralloc(2 * sizeof(sizerun))))) return 0;
    (*slot)[0] = sizerun{-1, heading};
    (*slot)[1] = sizerun{LASTRC, size};
    *count = 2;
    return 1;
}

// After the end record: the checks that need every table, and the use
// counts, which are counted again from what the sheet holds.
u16 finishread(wsrec *ws) {
    // A group still open means its end record was missing.
    if (curgrouplevel != 0) return 0;
    // Every other-sheet slot names a sheet, if only by an empty name.
    static const uchar none[1] = {0};
    for (s16 i = 0; i < ws->nextws; i++)
        if (!ws->extws[i].name && !(ws->extws[i].name = stralloc(none))) return 0;
    // Bad size runs do not refuse the file; they are replaced by the defaults.
    if (!runsok(ws->colsz, ws->ncolsz) && !defaultruns(&ws->colsz, &ws->ncolsz, 780, 1480)) return 0;
    if (!runsok(ws->rowsz, ws->nrowsz) && !defaultruns(&ws->rowsz, &ws->nrowsz, 300, 300)) return 0;
    // Done only now because a code may refer to names or sheets whose records came after it.
    for (u32 i = 0; i < ws->nforms; i++)
        if (ws->forms[i] && !codeindexes(ws, ws->forms[i]->code(), ws->forms[i]->len)) return 0;
    for (u32 i = 0; i < ws->nnames; i++)
        if (ws->names[i] && !codeindexes(ws, ws->names[i]->code(), ws->names[i]->codelen1 - 1u)) return 0;
    // Formula and style uses.
    for (u32 i = 0; i < ws->nstyles; i++) ws->styles[i].uses = 0;
    u32 cells = 0;
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        for (s32 k = rp->c1; k <= rp->c2; k++) {
            const cellrec *c = rp->cell(s16(k));
            // A cell without flags is empty and counts neither as a cell nor as a style use.
            if (!c->flags) continue;
            cells++;
            if (c->style >= ws->nstyles) return 0;
            ws->styles[c->style].uses++;
            // readrow has checked that this formula exists, so the entry is not null.
            if (c->flags & CF_FORMULA) ws->forms[c->formula]->uses++;
        }
    }
    ws->ncells = cells;
    ws->nfldforms = 0;
    for (chart *o = ws->objs; o; o = o->next) {
        if (o->chkind != CHK_CONTROL || !o->k.control) continue;
        ctrl *ct = o->k.control;
        // Only fields with EDF_LOCKED add to the formula uses.
        if (ct->ctkind != CT_FIELD || !(ct->k.field.flags & EDF_LOCKED)) continue;
        for (s32 i = 0; i < ct->k.field.nformulas; i++) {
            u16 f = ct->k.field.formulas[i].formula;
            if (f >= ws->nforms || !ws->forms[f]) return 0;
            ws->forms[f]->uses++;
            ws->nfldforms++;
        }
    }
    u32 sum = 0;
    for (u32 i = 0; i < ws->nforms; i++) {
        // Released before the sum is taken, so nformuses covers just the formulas that remain.
        if (ws->forms[i] && ws->forms[i]->uses == 0) if_free(&ws->forms[i]);  // nothing holds it
        if (ws->forms[i]) sum += ws->forms[i]->uses;
    }
    ws->nformuses = sum;
    // With no formula in use the table itself goes, and its count with it.
    if (!sum) {
        if_free(&ws->forms);
        ws->nforms = 0;
    }
    // A stored order that cannot be replayed is built again.
    if (!ssverifyorder(ws)) {
        free_orders(ws);
        ws->ordstale = 1;
    }
    std::vector<u32> held = ssimpheld(ws);
    for (u32 i = 0; i < ws->nimpfuncs; i++) ws->impfuncs[i].uses = u16(held[i]);
    std::string why;
    // The last check of the whole sheet decides the result; its reason text is not passed on.
    return sscheckws(ws, &why);
}

}  // namespace

u16 ssreadrambo() {
    // Fills the current sheet, which must exist already. After a failure the part-filled sheet
    // stays in www for the caller to deal with.
    wsrec *ws = www;
    if (!ws) return 0;
    if (!resetgroups(ws)) return 0;
    u16 last = 0;
    bool gotwinfo = false;
    curgrouplevel = 0;
    for (;;) {
        utag h;
        // Input that stops before the end record fails here.
        if (!readutag(&h)) return 0;
        u16 type = h.tag & TAG_TYPE;
        bool known = type <= TAG_COLBRK || type == TAG_END;
        // Types may repeat but not go down, so tables are filled before the records that use them.
        // Objects are the exception, since more of them may follow the end of a group.
        if (known && type < last && !(type == TAG_OBJECT && last == TAG_GRPEND)) {
            error(ERR_ORDER);
            return 0;
        }
        if (known) last = type;  // a skipped record of another type does not move the order
        // Without record 0 there are no tables to fill, so nothing may come before it, not even a
        // record that would be skipped.
        if (!gotwinfo && type != TAG_WINFO) return 0;
        u16 ok = 1;
        bool needindex = (type >= TAG_ORDER && type <= TAG_ROW) || type == TAG_CUSTFMT;
        if (needindex && !h.hasindex) return 0;
        switch (type) {
        case TAG_WINFO:
            if (gotwinfo) return 0;
            gotwinfo = true;
            ok = readwinfo(ws);
            break;
        // The number of entries comes from record 0, which also sized the table, and not from the
        // record's own length.
        case TAG_COLSIZE: ok = fixin(ws->colsz, &f_twowords, u16(ws->ncolsz)); break;
        case TAG_ROWSIZE: ok = fixin(ws->rowsz, &f_twowords, u16(ws->nrowsz)); break;
        case TAG_PGBREAKS: ok = fixin(ws->brks, &f_twowords, u16(ws->nbrks)); break;
        case TAG_SORTKEYS: ok = fixin(ws->sortkeys, &f_twowords, u16(ws->nsortkeys)); break;
        case TAG_ROWBRK: ok = fixin(ws->rowbrks, &f_twowords, u16(ws->nrowbrks)); break;
        case TAG_COLBRK: ok = fixin(ws->colbrks, &f_twowords, u16(ws->ncolbrks)); break;
        case TAG_ORDER: ok = readorder(ws, h); break;
        case TAG_EXTSHEET: ok = s16(h.index) < ws->nextws && readstring(&ws->extws[h.index].name, h); break;
        case TAG_NAME: ok = readname(ws, h); break;
        case TAG_FORMULA: ok = readformula(ws, h); break;
        case TAG_STYLE: ok = readstyle(ws, h); break;
        case TAG_IMPFILE: ok = h.index < ws->nimpfiles && readstring(&ws->impfiles[h.index].name, h); break;
        case TAG_IMPFUNC: ok = readimpfunc(ws, h); break;
        case TAG_ROW: ok = readrow(ws, h.index, h.len); break;
        case TAG_SCRIPT:
            // One script is allowed per sheet, and its length may not exceed the file's.
            if (ws->script || s64(h.len) > readfilelen || h.len == 0) return 0;
            // The script loader draws its bytes through openreader, so it goes on in the same
            // buffer right behind the record head.
            ok = scgetembedded(h.len, openreader, &ws->script);
            break;
        case TAG_OBJECT: ok = chread(ws); break;
        case TAG_GRPEND:
            // A group end without an open group would take the level below zero.
            if (curgrouplevel <= 0) return 0;
            curgrouplevel--;
            break;
        case TAG_PAGE:
            // The sheet's present page is released before the record is read over it.
            WNFreePage(&ws->page);
            ok = fixin(&ws->page, reading_ssv1 ? &f_oldpage : &f_page, 1);
            break;
        case TAG_CUSTFMT: ok = h.index < ws->ncustfmts && readstring(&ws->custfmts[h.index], h); break;
        case TAG_END:
            // The one way to a successful result.
            return finishread(ws);
        default:
            // Unknown types are passed over by their length, so extra records do not stop a load.
            // Lengths of 2 GB and more are refused.
            if ((h.tag & TAG_LONG) && h.len >= 0x80000000u) return 0;
            ok = skipbytes(h.len);
            break;
        }
        if (!ok) return 0;
    }
}

// Sets the reader up on a copy of data, so the caller's block need not outlive the call. The end
// flag is set from the start, which keeps openreader from reading through the null readfile.
void files_read_from_memory(const u8 *data, u32 n) {
    readbufsize = n + READBUF_SMALL;
    readbuf = static_cast<u8 *>(alloc(readbufsize));
    if (readbuf && n) memcpy(readbuf, data, n);
    curreadbuf = readbuf;
    // If the allocation failed the buffer counts as empty, and the first read reports the end of
    // the input.
    curreadbufsize = readbuf ? n : 0;
    readfoundeof = 1;
    readfile = nullptr;
    readfilelen = n;
    encrypton = 0;
    curencrypt = 0;
}

// Releases the copy and clears the pointer and sizes that described it. readfoundeof and
// readfilelen stay as they were.
void files_read_end() {
    if_free(&readbuf);
    curreadbuf = nullptr;
    curreadbufsize = readbufsize = 0;
}

// Drops the group stack and clears the version and password state; the next resetgroups allocates
// the stack anew.
void files_reader_reset() {
    if_free(&lastchartread);
    grouplevels = 0;
    curgrouplevel = 0;
    reading_ssv1 = 0;
    failedpassword = 0;
}
