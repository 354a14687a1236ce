// The set-attributes command: patterns, colours, fonts, alignment, number
// formats, locked cells and borders of the selected cells.
#include <cstring>

#include "engine/cells.h"
#include "engine/clear.h"
#include "engine/commands.h"
#include "engine/region.h"
#include "engine/sheetcmds.h"
#include "engine/tables.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

namespace {

// Applies one attribute command to the selected cells and objects. The arguments are decoded into
// file-wide variables: set and keep masks, plus the number of a style field. The walk over the
// selection then calls set_style, which takes its cell from zblk and the change from those
// variables. Colours, fonts and format texts live in shared style entries, so a cell changes them
// by moving to another entry, and an entry's remap remembers where it led. The variables must be
// reset before decoding, and the remaps cleared before each walk.
enum : u16 { NOREMAP = 0xFFFF };
enum : u16 { FMT_ALIGN = 0x3000, FMT_KINDBITS = 0x00F0, FMT_CUSTOM = 0x00E0 };

// The decoded change.
u16 changestyle;
drcolor rgbon;
u16 patternon, sizeon, styleon, styleoff;
uchar fonton[LSTR_BUF];
uchar customon[LSTR_BUF];
u16 dopeon, dopeoff;
u8 flagon, flagoff, bitson, bitsoff;
bool outerborder;

// Zero in an "on" variable and all ones in an "off" one change nothing, because a value becomes on
// | (old & off). Decoding therefore fills in only what its attribute touches.
void resetchange() {
    changestyle = 0;
    rgbon = 0;
    patternon = sizeon = styleon = 0;
    styleoff = 0xFFFF;
    fonton[0] = customon[0] = 0;
    dopeon = 0;
    dopeoff = 0xFFFF;
    flagon = bitson = 0;
    flagoff = bitsoff = 0xFF;
    outerborder = false;
}

drcolor withrgb(drcolor c, drcolor rgb) { return (c & 0xFF000000u) | (rgb & 0x00FFFFFFu); }

// Copies the style, changes the field of the command (change 0 drops the
// custom format text) and finds or adds the result.
u16 restyle(wsrec *ws, u16 s, u16 change, u16 *out) {
    stylerec proto = ws->styles[s];
    switch (change) {
    case 0: proto.fmttext = nullptr; break;
    case 1: proto.textcolour = withrgb(proto.textcolour, rgbon); break;
    case 2: proto.fontname = fonton; break;
    case 3: proto.negcolour = withrgb(proto.negcolour, rgbon); break;
    case 4: proto.pattern.color = withrgb(proto.pattern.color, rgbon); break;
    case 5: proto.pattern.back = withrgb(proto.pattern.back, rgbon); break;
    case 6: proto.pattern.color = drsetpattern(proto.pattern.color, u8(patternon)); break;
    case 7: proto.points = sizeon; break;
    case 8: proto.fstyle = u16(styleon | (proto.fstyle & styleoff)); break;
    case 9: proto.fmttext = customon; break;
    }
    // The copy must not carry a cached result of the entry it was made from.
    proto.remap = NOREMAP;
    return ssstylealloc(ws, &proto, out);
}

// Decodes the attribute; 1 when the cells are to change, 0 when nothing
// decoded (the error recorded), 2 for the attributes of objects only.
u16 decode(u8 sel, u8 **p, u16 *chg, s16 *flags) {
    u8 part;
    switch (sel) {
    case 0:
        if (!clipraw(p, &part)) return 0;
        if (part == 0 || part == 1) {
            if (!cliprgb(p, &rgbon)) return 0;
            changestyle = part == 0 ? 4 : 5;
        } else if (part == 2) {
            s16 n;
            if (!clipshort(p, &n)) return 0;
            patternon = u16(n);
            changestyle = 6;
        } else {
            error(ERR_BADARG);
            return 0;
        }
        return 1;
    case 1: case 2: case 6: case 7: return 2;
    case 3:
        if (!clipraw(p, &part)) return 0;
        switch (part) {
        case 0: if (!cliprgb(p, &rgbon)) return 0; changestyle = 1; break;
        case 1: if (!clipper(p, fonton)) return 0; changestyle = 2; break;
        case 2: {
            s16 n;
            if (!clipshort(p, &n)) return 0;
            if (n <= 0) {
                error(ERR_BADARG);
                return 0;
            }
            sizeon = u16(n);
            changestyle = 7;
            break;
        }
        case 3: if (!clipfstyle(p, &styleon, &styleoff)) return 0; changestyle = 8; break;
        default: error(ERR_BADARG); return 0;
        }
        return 1;
    case 4: {
        u8 align;
        if (!clipraw(p, &align)) return 0;
        if (align > 3) {  // would set other format bits
            error(ERR_BADARG);
            return 0;
        }
        // The alignment sits in bits 12 and 13. With align 2, dopeon is 0x2000 and dopeoff 0xCFFF,
        // so a format of 0x30E1 becomes 0x20E1 and keeps its kind.
        dopeon = u16(align * 0x1000);
        dopeoff = u16(~FMT_ALIGN);
        return 1;
    }
    case 5: {
        u32 value, mask;
        if (!clipdope(p, &value, &mask, customon)) return 0;
        dopeon = u16(value);
        dopeoff = u16(mask);
        // The text goes into the style only when the command replaces the kind bits and the new
        // kind is custom; set_style then changes both the cell's format code and its style.
        if ((dopeoff & FMT_KINDBITS) == 0 && (dopeon & FMT_KINDBITS) == FMT_CUSTOM) changestyle = 9;
        return 1;
    }
    case 8:
        if (!cliprgb(p, &rgbon)) return 0;
        changestyle = 3;
        return 1;
    case 9: {
        u8 lock;
        if (!clipraw(p, &lock)) return 0;
        // Locking and unlocking drop WR_CHECK from the flags, so ssset skips checkblocks;
        // otherwise the lock of a cell could stand in the way of removing it.
        flagon = lock ? CF_LOCKED : 0;
        flagoff = u8(~CF_LOCKED);
        *flags = WR_MAKE;
        return 1;
    }
    case 10: {
        uchar t[LSTR_BUF];
        if (!clipper(p, t)) return 0;
        *chg = u16(*chg + 1);
        // A capital sets a border, a small letter clears it, and the last letter for a side wins.
        // "Lr" gives bitson 0x01 and bitsoff 0xFD, so marks of 0x06 (right and top) become 0x05
        // (left and top). Other characters are skipped.
        for (u16 i = 1; i <= t[0]; i++) {
            uchar c = t[i];
            u8 bit = 0;
            switch (c | 0x20) {
            case 'b': bit = CM_BOTTOM; break;
            case 'l': bit = CM_LEFT; break;
            case 'r': bit = CM_RIGHT; break;
            case 't': bit = CM_TOP; break;
            case 'o': outerborder = true; continue;
            default: continue;
            }
            if (c >= 'A' && c <= 'Z') {
                bitson |= bit;
            } else {
                bitson &= u8(~bit);
                bitsoff &= u8(~bit);
                *chg |= 0x200;
            }
        }
        return 1;
    }
    default: error(ERR_BADARG); return 0;
    }
}

}  // namespace

u16 set_style() {
    wsrec *ws = zblk.sheet;
    cellrec *c = zblk.cell;
    if (!c) return 1;
    // An empty cell becomes an attribute cell here, so it must enter the sheet's cell count and
    // the use count of style 0.
    if (c->flags == 0) {
        c->flags = CK_ATTR;
        c->fmt = defdope;
        c->style = 0;
        c->marks = 0;
        ws->ncells++;
        ssstyleinc(ws, 0);
    }
    const u16 oldfmt = c->fmt;
    c->fmt = u16(dopeon | (c->fmt & dopeoff));
    u16 change = changestyle;
    if (!change) {
        c->flags = u8((c->flags & flagoff) | flagon);
        c->marks = u8((c->marks & bitsoff) | bitson);
        // The edges are those of zblk.block, so a block of one cell gets all four borders.
        if (outerborder) {
            if (zblk.row == zblk.block.r1) c->marks |= CM_TOP;
            if (zblk.row == zblk.block.r2) c->marks |= CM_BOTTOM;
            if (zblk.col == zblk.block.c1) c->marks |= CM_LEFT;
            if (zblk.col == zblk.block.c2) c->marks |= CM_RIGHT;
        }
        // A custom format replaced by another kind drops its text.
        if ((dopeoff & FMT_KINDBITS) || (oldfmt & FMT_KINDBITS) != FMT_CUSTOM ||
            (c->fmt & FMT_KINDBITS) == FMT_CUSTOM)
            return 1;
    }
    u16 s = c->style < ws->nstyles ? c->style : 0;
    u16 ns;
    // The first cell of a style does the search in restyle and stores the result; later cells with
    // that style only add a use. Change 0 neither reads nor stores a remap.
    if (change && ws->styles[s].remap != NOREMAP) {
        ns = ws->styles[s].remap;
        ssstyleinc(ws, ns);
    } else {
        if (!change && !ws->styles[s].fmttext) return 1;
        if (!restyle(ws, s, change, &ns)) return 0;
        if (change) ws->styles[s].remap = ns;
    }
    // The old style is released only after the new one is taken, since both can be the same entry
    // when the attribute already had that value.
    ssstylefree(ws, c->style);
    c->style = ns;
    return 1;
}

u16 ssset(u8 *args) {
    sswin *w = psswin;
    wsrec *ws = w ? w->ws : nullptr;
    if (!ws) return 0;
    resetchange();
    u16 chg = 276;
    s16 flags = WR_MAKE | WR_CHECK;
    u8 *p = args;
    u8 sel;
    if (!clipraw(&p, &sel)) return 0;
    const u16 decoded = decode(sel, &p, &chg, &flags);
    if (!decoded) {
        if (sel < 8) chset(args);  // the objects still get the arguments
        return 0;
    }
    u16 ok = 1;
    if (decoded == 1) {
        for (u32 i = 0; i < ws->nstyles; i++) ws->styles[i].remap = NOREMAP;
        // The locks of every block are checked before any cell changes.
        if ((flags & WR_CHECK) && !checkblocks(w)) return 0;
        if (sel == 9 && flagon) ws->protect = 1;
        ok = domkblks(set_style, nullptr, u16(flags & ~WR_CHECK), chg);
        for (u32 i = 0; i < ws->nstyles; i++) ws->styles[i].remap = NOREMAP;
    }
    // Selectors below 8 also apply to objects, and chset decodes the same arguments again from the
    // start. A failure among the cells is kept even when the objects succeed.
    if (sel < 8) {
        u16 r = chset(args);
        if (ok) ok = r;
    }
    ws->modified = 1;
    ws->changes++;
    return ok;
}
