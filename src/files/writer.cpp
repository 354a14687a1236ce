// The native file writer: the buffered, scrambling byte writer and the
// records of a sheet in type order.
#include <cstring>
#include <vector>

#include "controls/controls.h"
#include "engine/parser.h"
#include "engine/recalc.h"
#include "engine/reftext.h"
#include "engine/tables.h"
#include "files/files.h"
#include "files/filenotes.h"
#include "files/native.h"
#include "files/serial.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/embed.h"
#include "script/script.h"
#include "script/scwin.h"
#include "sheetwin/sheetwin.h"
#include "shell/wind.h"
#include "graphics/graphics.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "shell/winmove.h"

// Saves the current sheet to its own file. sswrvorlex picks a buffer, starts the file's protected
// write, puts out the signature and scramble flag unscrambled, then has writeit emit the records.
// Bytes go through sssavewriter, which copies them into the shared buffer, scrambles them there
// and passes a filled buffer to flushbuf, for the file or a memory sink. The buffer pointers,
// limits and scramble state are globals, so they must be set before the first byte is written. A
// writer returns 0 on failure, its callers stop at once, and sswrvorlex then ends the write as
// failed.
const char SIG_SHEET[13] = "VRLXVXSS0110";
const char SIG_SHEET1[13] = "VRLXVXSS01b1";

// The scramble table: any eight values, the same for writer and reader.
const u8 encryptnums[8] = {0x5A, 0xC3, 0x17, 0x8E, 0x39, 0xF0, 0x64, 0xAB};
u16 encrypton;
// Counts the bytes scrambled since the count was last set to 0, not the file offset: in a saved
// sheet, count 0 falls on the byte after the 12 signature bytes and the flag.
u32 curencrypt;

u8 *savebuf;
// The first free byte of savebuf. The bytes before it are accepted and already scrambled, so they
// must not be changed or passed through vxencrypt again.
u8 *cursavebuf;
// The fill level above which the buffer is written out, not its capacity; savecap holds that.
// Being an s16, it needs a buffer whose size less SAVEBUF_SLACK is at most 32767.
s16 savebufsize;
u16 files_fallback;

namespace {
fcb *savefile;                 // the file being written
u32 savecap;                   // bytes of the save buffer
std::vector<u8> *savesink;     // in place of the file (tests)

u32 flushbuf(const u8 *bytes, u32 n) {
    if (savesink) {
        savesink->insert(savesink->end(), bytes, bytes + n);
        return FL_OK;
    }
    return FLWrite(savefile, bytes, n);
}
}  // namespace

// Points the writers at a vector instead of a file, with scrambling off. Output reaches the vector
// when the buffer passes its limit, so files_save_flush must be called at the end to get the rest.
void files_save_to_memory(std::vector<u8> *sink, u8 *buf, u32 size) {
    savesink = sink;
    savebuf = cursavebuf = buf;
    savecap = size;
    savebufsize = s16(size - SAVEBUF_SLACK);
    savefile = nullptr;
    encrypton = 0;
    curencrypt = 0;
}

void files_save_flush() {
    if (savesink && cursavebuf > savebuf) savesink->insert(savesink->end(), savebuf, cursavebuf);
    cursavebuf = savebuf;
}

// XORs each byte with a table entry plus the running count, cut to 8 bits: at count 9 the key is
// 0xC3 + 9 = 0xCC. Running it again from the same starting count restores the bytes. With
// encrypton 0 the count stands still.
void vxencrypt(u8 *bytes, u32 count) {
    if (!encrypton) return;
    for (u32 i = 0; i < count; i++, curencrypt++) bytes[i] ^= u8(encryptnums[curencrypt % 8] + curencrypt);
}

// Accepts any count, in pieces that fit the room left. On return the fill is at or below
// savebufsize, so the next caller finds at least SAVEBUF_SLACK bytes free; writerows relies on
// that.
u16 sssavewriter(const u8 *bytes, u32 count) {
    while (count) {
        u32 accepted = u32(cursavebuf - savebuf);
        u32 room = savecap - accepted;
        u32 n = count < room ? count : room;
        // writerows builds its bytes at cursavebuf itself, and for these no copy is needed.
        if (bytes != cursavebuf) memmove(cursavebuf, bytes, n);
        vxencrypt(cursavebuf, n);
        cursavebuf += n;
        bytes += n;
        count -= n;
        if (cursavebuf - savebuf > savebufsize) {
            if (flushbuf(savebuf, u32(cursavebuf - savebuf))) {
                FLError();
                cursavebuf = savebuf;
                return 0;
            }
            cursavebuf = savebuf;
        }
    }
    return 1;
}

// A null string is written as a single zero length byte, the same as an empty one, so the length
// stated for it must count 1.
u16 writestr(clstr s) {
    static const uchar none = 0;
    return sssavewriter(s ? s : &none, s ? u32(s[0]) + 1 : 1);
}

namespace {

// A short head with index: tag word, u16 length, u16 index.
u16 writehead(u16 type, u32 length, u16 index) {
    // The length field has 16 bits; a larger value would be cut and the record would state a wrong
    // length, so the save is refused instead.
    if (length > 0xFFFF) {
        serrorc("A record is too long for the file", ERR_NOTREAD);
        return 0;
    }
    u8 h[6] = {u8(type), u8((type | TAG_INDEX) >> 8), u8(length), u8(length >> 8), u8(index), u8(index >> 8)};
    return sssavewriter(h, 6);
}

u16 writeu16(u16 v) {
    u8 b[2] = {u8(v), u8(v >> 8)};
    return sssavewriter(b, 2);
}
u16 writeu32(u32 v) {
    u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
    return sssavewriter(b, 4);
}

// The bytes writerows puts out for one cell; the two must be changed together. A number takes
// flags 1, marks 1, format 2, style 2, formula 2 and value 8, which is 16. Kinds outside the
// stored range take only the flags byte.
u32 cellbytes(const cellrec *c) {
    switch (c->flags & CK_MASK) {
    case CK_NUMBER: return 16;
    case CK_STEXT: return 9u + (c->v.stext[0] > STEXT_MAX ? u32(STEXT_MAX) : c->v.stext[0]);
    case CK_LTEXT: return 9u + (c->v.ltext ? c->v.ltext[0] : 0);
    case CK_ERROR: return 10;
    case CK_ATTR: return 6;
    default: return 1;
    }
}

inline u8 *pack16(u8 *p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    return p + 2;
}

// Packs the rows straight into the free part of the save buffer and hands them to sssavewriter in
// place. Nothing else may write to the buffer while packed bytes are waiting between cursavebuf
// and p.
u16 writerows(wsrec *ws) {
    if (ws->lastrow < 0) return 1;
    u8 *p = cursavebuf;
    auto flush = [&]() -> u16 {
        u16 ok = sssavewriter(cursavebuf, u32(p - cursavebuf));
        // sssavewriter has either advanced cursavebuf or rewound it to the start of the buffer, so
        // p must be taken from it afresh.
        p = cursavebuf;
        return ok;
    };
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab ? ws->rowtab[r] : nullptr;
        if (!rp) continue;
        u32 sum = 0;
        // The length goes before the cells, so it is summed in a first pass. It covers the cells
        // only, not the row number and the two column bounds that follow it.
        for (s32 k = rp->c1; k <= rp->c2; k++) sum += cellbytes(rp->cell(s16(k)));
        if (sum > 0xFFFF) {
            p = pack16(p, TAG_ROW | TAG_LONG | TAG_INDEX);
            p = pack16(pack16(p, u16(sum)), u16(sum >> 16));
        } else {
            p = pack16(p, TAG_ROW | TAG_INDEX);
            p = pack16(p, u16(sum));
        }
        p = pack16(p, u16(r));
        p = pack16(pack16(p, u16(rp->c1)), u16(rp->c2));
        for (s32 k = rp->c1; k <= rp->c2; k++) {
            const cellrec *c = rp->cell(s16(k));
            u8 kind = c->flags & CK_MASK;
            *p++ = c->flags;
            // This range test relies on the numeric order of the CK_ constants: the kinds with a
            // body must lie between CK_ATTR and CK_NUMBER.
            if (kind >= CK_ATTR && kind <= CK_NUMBER) {
                *p++ = c->marks;
                p = pack16(pack16(p, c->fmt), c->style);
                if (kind != CK_ATTR) p = pack16(p, c->formula);
                if (kind == CK_STEXT) {
                    u8 n = c->v.stext[0] > STEXT_MAX ? u8(STEXT_MAX) : c->v.stext[0];
                    *p++ = n;
                    memcpy(p, c->v.stext + 1, n);
                    p += n;
                } else if (kind == CK_LTEXT) {
                    u8 n = c->v.ltext ? c->v.ltext[0] : 0;
                    *p++ = n;
                    if (n) memcpy(p, c->v.ltext + 1, n);
                    p += n;
                } else if (kind == CK_ERROR) {
                    p = pack16(p, c->v.err);
                } else if (kind == CK_NUMBER) {
                    u64 v;
                    memcpy(&v, &c->v.num, 8);
                    // Shifting puts the low byte first whatever the byte order of the machine.
                    for (int i = 0; i < 8; i++) *p++ = u8(v >> (8 * i));
                }
            }
            // Room is checked only after a cell is packed, so the slack must hold a long row head
            // of 12 bytes and the largest cell, 9 + 255 = 264: at least 276 bytes.
            if (p - savebuf > savebufsize && !flush()) return 0;
        }
        if (p - savebuf > savebufsize && !flush()) return 0;
    }
    return flush();
}

// The byte table of stated lengths of object records by kind.
const u8 f_sizes[12] = {0, 0, 0, 0, 0, 56, 60, 52, 64, 0, 0, 34};

u16 namessize(u16 count, const ctitem *items) {
    u32 n = 0;
    for (u16 i = 0; items && i < count; i++) n += 5u + (items[i].label ? items[i].label[0] : 0);
    return u16(n);
}

// The length stated in an object's head, worked out before its body is written. A polygon of 3
// points gives 58 + 12 = 70.
u32 statedlen(chart *o) {
    u16 kind = o->chkind;
    switch (kind) {
    // CTSize returns its 16 bits as signed, and the cast undoes that: 40000 comes back as -25536
    // and is 40000 again here.
    case CHK_CONTROL: return u32(u16(CTSize(o->k.control)) + 34);
    case CHK_CHART: {
        graf *g = o->k.chgraf.g;
        if (!g || g->filenr >= 0) return 36;
        s32 n = g->nseries;
        // With a levels key the entries are counted from the value axis, not the series: majordiv
        // 5 gives n = 6 and a length of 981 + 438 = 1419.
        if (g->legend.keykind == LEGEND_LEVELS1 || g->legend.keykind == LEGEND_LEVELS2) n = g->axes[AX_VALUE].majordiv + 1;
        return u32(981 + 73 * n);
    }
    case CHK_POLYGON: return 58u + 4u * u32(u16(o->k.chpoly.npoints));
    case CHK_PICTURE: return 40u + o->k.pict.size;
    default: return kind < 12 ? f_sizes[kind] : 0;
    }
}

}  // namespace

s16 CTSize(ctrl *c) {
    if (!c) return 0;
    // Null strings count as empty. A control without name, title or font names comes to 1 + 1 + 7
    // + 7 + 51 = 67 bytes plus its script, before the part that depends on its kind.
    u32 n = (c->name ? c->name[0] + 1u : 1u) + 1u + (c->title ? c->title[0] : 0u) + scsize(c->script) +
            (c->labelfont.name ? c->labelfont.name[0] : 0u) + 7u + (c->font.name ? c->font.name[0] : 0u) + 7u + 51u;
    switch (c->ctkind) {
    case CT_FIELD: {
        const edrec &e = c->k.field;
        for (s16 i = 0; i < e.nfonts && e.fonts; i++) n += (e.fonts[i].name ? e.fonts[i].name[0] : 0u) + 1u;
        n += 116u + u32(e.bufsize) + 12u * u32(e.nfonts) + 20u * u32(e.nparas) + 8u * u32(e.runcap) + 12u * u32(e.nformulas);
        break;
    }
    case CT_RADIO: n += namessize(c->k.radio.count, c->k.radio.items); break;
    case CT_CHECK: n += namessize(c->k.check.count, c->k.check.items); break;
    case CT_LISTBOX: n += namessize(c->k.listbox.count, c->k.listbox.items); break;
    case CT_POPDOWN: n += namessize(c->k.popdown.count, c->k.popdown.items); break;
    case CT_TEXTBUTTON: n += (c->k.textbutton.text ? c->k.textbutton.text[0] : 0u) + 1u; break;
    case CT_LINEPICKER: n += 2u * c->k.linepick.count; break;
    default: break;
    }
    return s16(u16(n));
}

namespace {

u16 writelist(chart *list) {
    for (chart *o = list; o; o = o->next) {
        u16 kind = o->chkind;
        if (kind >= 12 || !chf_frmt[kind]) continue;  // cleared objects and kinds without a stored form
        if (!fixout(TAG_OBJECT, o, chf_frmt[kind], 1, statedlen(o))) return 0;
        // Members follow their group's record and may be groups themselves; the TAG_GRPEND record
        // closes the innermost open group, so it is needed even when there are no members.
        if (kind == CHK_GROUP) {
            if (!writelist(o->k.members)) return 0;
            if (!fixout(TAG_GRPEND, nullptr, nullptr, 0, 0)) return 0;
        } else if (kind == CHK_CONTROL) {
            if (!o->k.control || !CTWrite(o->k.control)) return 0;
        }
    }
    return 1;
}

u16 writetwowords(u16 type, const void *table, s16 count) {
    // A missing table or a negative count becomes an empty one. An entry is two 16-bit words, so 3
    // entries state 12 bytes.
    if (count < 0 || !table) count = 0;
    return fixout(type, table, &f_twowords, u16(count), 4u * u32(count));
}

u16 writestyle(const stylerec *s, u16 index) {
    u8 fmtflag = s->fmttext ? 1 : 0;
    // The fixed 26 are uses 4, points 2, style 2, flag 1, four colours 16 and the font name's
    // length byte 1. A format text adds its own length byte and characters, and the flag tells
    // whether it is there.
    u32 len = 26u + (s->fontname ? s->fontname[0] : 0u) + (fmtflag ? 1u + s->fmttext[0] : 0u);
    if (!writehead(TAG_STYLE, len, index) || !writeu32(u32(s->uses > 0 ? s->uses : 0)) || !writeu16(s->points) ||
        !writeu16(s->fstyle) || !sssavewriter(&fmtflag, 1))
        return 0;
    if (!writeu32(s->pattern.color) || !writeu32(s->pattern.back) || !writeu32(s->negcolour) || !writeu32(s->textcolour))
        return 0;
    if (!writestr(s->fontname)) return 0;
    return fmtflag ? writestr(s->fmttext) : 1;
}

// Refuses the save of a formula whose record would need more than the
// 16-bit length, naming the first cell that holds it.
u16 formulatoolong(wsrec *ws, u16 index) {
    uchar name[LSTR_BUF] = {0};
    // The search ends with the first row that gave a name. If no cell holds the formula, the
    // message goes out with an empty place.
    for (s32 r = 0; r <= ws->lastrow && !name[0]; r++) {
        rowrec *rp = ws->rowtab ? ws->rowtab[r] : nullptr;
        if (!rp) continue;
        for (s32 k = rp->c1; k <= rp->c2; k++) {
            const cellrec *c = rp->cell(s16(k));
            if ((c->flags & CF_FORMULA) && c->formula == index) {
                ssmakecell(name, s16(r), s16(k), 0, s16(ws->refstyle));
                break;
            }
        }
    }
    char t[LSTR_BUF];
    std::string where(reinterpret_cast<const char *>(name + 1), name[0]);
    VX_sprintf(t, cgetmess(s16(TXT_FMLTOOLONG)), where.c_str());
    serrorc(t, s16(TXT_FMLTOOLONG));
    return 0;
}

u16 writeit(wsrec *ws) {
    if (!fixout(TAG_WINFO, ws, &f_tagwinfo, 1, 364u + (ws->font.name ? ws->font.name[0] : 0u))) return 0;
    if (!writetwowords(TAG_COLSIZE, ws->colsz, ws->ncolsz) || !writetwowords(TAG_ROWSIZE, ws->rowsz, ws->nrowsz) ||
        !writetwowords(TAG_PGBREAKS, ws->brks, ws->nbrks) || !writetwowords(TAG_SORTKEYS, ws->sortkeys, ws->nsortkeys))
        return 0;
    for (u16 i = 0; i < ws->nords; i++) {
        const ordblk *b = ws->ords ? ws->ords[i] : nullptr;
        // Empty slots are skipped, not closed up: each record carries its slot number, as it does
        // for the names and formulas below. Cells refer to formulas by that number, so renumbering
        // would break them.
        if (!b) continue;
        if (!writehead(TAG_ORDER, b->used, i) || !writeu16(b->used) ||
            !sssavewriter(reinterpret_cast<const u8 *>(b) + sizeof(ordblk), u32(b->used) - sizeof(ordblk)))
            return 0;
    }
    for (s16 i = 0; i < ws->nextws; i++) {
        clstr n = ws->extws[i].name;
        if (!n) continue;
        if (!writehead(TAG_EXTSHEET, n[0] + 1u, u16(i)) || !writestr(n)) return 0;
    }
    for (u16 i = 0; i < ws->nnames; i++) {
        const namerec *nr = ws->names[i];
        if (!nr) continue;
        clstr name = nr->name();
        // codelen1 is one more than the code's length and must be at least 1. With 5 bytes of code
        // and a 4-letter name it is 6, and the length 6 + 4 + 3 = 13 covers remap 2, codelen1 1,
        // code 5 and name 5.
        if (!writehead(TAG_NAME, nr->codelen1 + name[0] + 3u, i) || !writeu16(nr->remap) ||
            !sssavewriter(&nr->codelen1, 1) || !sssavewriter(nr->code(), nr->codelen1 - 1u) || !writestr(name))
            return 0;
    }
    for (u16 i = 0; i < ws->nforms; i++) {
        const formrec *f = ws->forms[i];
        if (!f) continue;
        // The 5 are the use count and the flags byte, so 65530 bytes of code still fit. Tested
        // ahead of writehead so that the message can name the cell.
        if (f->len + 5u > 0xFFFF) return formulatoolong(ws, i);
        if (!writehead(TAG_FORMULA, f->len + 5u, i) || !writeu32(f->uses) || !sssavewriter(&f->pflags, 1) ||
            !sssavewriter(f->code(), f->len))
            return 0;
    }
    for (u16 i = 0; i < ws->nstyles; i++)
        if (!writestyle(&ws->styles[i], i)) return 0;
    for (u16 i = 0; i < ws->nimpfiles; i++) {
        clstr n = ws->impfiles[i].name;
        if (!writehead(TAG_IMPFILE, (n ? n[0] : 0u) + 1u, i) || !writestr(n)) return 0;
    }
    for (u16 i = 0; i < ws->nimpfuncs; i++) {
        const u8 *e = ws->impfuncs[i].entry;
        if (!e) continue;
        if (!writehead(TAG_IMPFUNC, e[1] + 2u, i) || !sssavewriter(e, e[1] + 2u)) return 0;
    }
    if (!writerows(ws)) return 0;
    // A script can outgrow 16 bits, so its head has a 32-bit length, and no index. A sheet with an
    // empty script gets no record.
    if (u32 n = ws->script ? scsize(ws->script) : 0) {
        u8 h[2] = {u8(TAG_SCRIPT), u8((TAG_SCRIPT | TAG_LONG) >> 8)};
        if (!sssavewriter(h, 2) || !writeu32(n) || !scwrite(ws->script, sssavewriter)) return 0;
    }
    u16 counter = 65535;
    chnumbergraphs(ws->objs, &counter);
    if (!writelist(ws->objs)) return 0;
    if (ws->page.pgsize != 0 && !fixout(TAG_PAGE, &ws->page, &f_page, 1, u32(u16(ws->page.pgsize)) + 4u)) return 0;
    for (u16 i = 0; i < ws->ncustfmts; i++) {
        clstr t = ws->custfmts[i];
        if (!writehead(TAG_CUSTFMT, (t ? t[0] : 0u) + 1u, i) || !writestr(t)) return 0;
    }
    if (!writetwowords(TAG_ROWBRK, ws->rowbrks, ws->nrowbrks) || !writetwowords(TAG_COLBRK, ws->colbrks, ws->ncolbrks))
        return 0;
    // Low byte first, this is the tag 0x0FFF with length 0.
    static const u8 endrec[4] = {0xFF, 0x0F, 0x00, 0x00};
    if (!sssavewriter(endrec, 4)) return 0;
    // sssavewriter keeps whatever is below its limit, so the tail of the file is still in the
    // buffer here and would be lost without this write.
    if (cursavebuf > savebuf && flushbuf(savebuf, u32(cursavebuf - savebuf))) {
        FLError();
        return 0;
    }
    cursavebuf = savebuf;
    return 1;
}

// 1 when a script window of the sheet holds unsaved edits.
bool scriptedits(wsrec *ws) {
    for (wind *w = pwin; w; w = w->next) {
        if (w->winkind != WKIND_SCRIPT) continue;
        // The cast is valid only after the kind test above.
        scwin *s = reinterpret_cast<scwin *>(w);
        if (scwinowner(s) == ws && scwinchanged(s)) return true;
    }
    return false;
}

}  // namespace

namespace {
// The window's place and size in twips from the desk's top-left corner, and
// its maximised and iconified bits, go into its view state, which the save
// stores and the open command restores.
void keepplace(sswin *w) {
    if (!w || !w->w.shellw) return;  // not on a screen
    rctg loc{};
    u16 state = u16(w->view[12]);
    WNGetWindowLocSize(&w->w, &loc, &state);
    const s16 dx = s16(screen_dpix > 0 ? screen_dpix : 72), dy = s16(screen_dpiy > 0 ? screen_dpiy : 72);
    // A nonzero last element marks the window as maximised; the rectangle is in pixels and still
    // includes the frame, which is taken off the size.
    if (w->w.zoomrect[3]) {
        // Maximised here: the place it is restored to, in the same terms.
        const s16 *z = w->w.zoomrect;
        loc = rctg{s2t(z[0], dy), s2t(z[1], dx), s2t(s16(z[2] - Frame_Border - Title_Frame_Border), dy),
                   s2t(s16(z[3] - 2 * Frame_Border), dx)};
    }
    // Only top and left are made relative to the desk; the other two hold the height and width,
    // which do not depend on it.
    w->view[0] = s16(loc.top - s2t(deskrctg.top, dy));
    w->view[1] = s16(loc.left - s2t(deskrctg.left, dx));
    w->view[2] = loc.bottom;
    w->view[3] = loc.right;
    w->view[12] = s16(state);
}
}  // namespace

s16 sswrvorlex() {
    wsrec *ws = www;
    if (!ws) return 0;
    if (scriptedits(ws)) {
        serror(getmess(TXT_SCRIPTEDITS), ERR_SCRIPTEDIT);
        return -99;
    }
    bool own = false;
    savecap = SAVEBUF_SIZE;
    savebuf = (files_fallback & FB_SAVE) ? nullptr : static_cast<u8 *>(alloc(SAVEBUF_SIZE));
    if (savebuf) {
        own = true;
    } else {
        if (!tokbuf_init()) return 0;
        // The token buffer stands in when no memory was given or FB_SAVE forces this path. It is
        // not this function's own, so release must not free it.
        savebuf = tokbuf;
        savecap = TOKBUF_SIZE;
    }
    savebufsize = s16(savecap - SAVEBUF_SLACK);
    cursavebuf = savebuf;
    savefile = &ws->file;
    savesink = nullptr;
    auto release = [&]() {
        if (own) vxfree(savebuf);
        savebuf = cursavebuf = nullptr;
        savefile = nullptr;
        encrypton = 0;
    };
    // Comparing errcount with this value later shows whether a lower layer has already reported
    // the failure, so the user gets a message, but not a second one for the same error.
    u32 before = errcount;
    if (FLStartWriting(&ws->file)) {
        if (errcount == before) FLError();
        release();
        return 0;
    }
    u16 ok = 0;
    if (!FLSetEOF(&ws->file, 0)) {
        // The window's state must be taken over before writeit, which stores the view near the
        // start of the file.
        if (psswin && psswin->ws == ws) {
            keepplace(psswin);
            cpysswin();
        }
        // The reader needs the flag to know whether to unscramble, so scrambling starts only after
        // it.
        encrypton = 0;
        u8 flag = u8(ws->scramble & 0xFF);
        if (sssavewriter(reinterpret_cast<const u8 *>(SIG_SHEET), 12) && sssavewriter(&flag, 1)) {
            encrypton = flag;
            curencrypt = 0;
            ok = writeit(ws);
        }
    } else {
        FLError();
    }
    // A write that failed for any reason must not replace the old file.
    if (!ok && fstatus == FL_OK) fstatus = FL_FAIL;
    u32 reported = errcount;
    // Called after a failure too, since it also ends a failed write; fstatus tells it which. An
    // error here turns a good save into a failed one.
    if (FLEndWriting(&ws->file) != FL_OK) {
        if (ok && errcount == reported) FLError();
        ok = 0;
    }
    if (!ok && errcount == before) FLError();
    release();
    // A file made empty for this save goes with it: nothing stays of a
    // save that failed.
    if (!ok && ws->madefile) {
        if_delete(&ws->file);
        ws->madefile = 0;
    }
    // Cleared only on success, so after a failed save the sheet still counts as changed.
    if (ok) ws->modified = 0;
    return s16(ok);
}
