// Argument decoders: command handlers read their arguments from the
// compiled command with these, in order.
//
// Encodings (after the group byte, little-endian, unaligned):
//   0x00 n chars       a text
//   0x01 m code        byte code of m - 1 bytes (m counts itself, at most 254)
//   0x01 0xFF m code   long byte code of m - 3 bytes (m counts 0xFF and itself)
//   0x02 i16           a whole number
//   0x03 f64           a number
//   0x80 + k           the whole number k, 0 to 7
// A cursor is the address of the read position; every decoder moves it past
// the argument, also when it fails. No decoder reads at or past `cmdend`
// (script/command.h): an argument that would run past it fails with error
// 1184 and leaves the cursor at the end. Code arguments are evaluated when
// they are decoded.
#pragma once
#include "engine/blk.h"
#include "graphics/graphics.h"
#include "lib/geom.h"
#include "lib/marker.h"
#include "lib/vxtypes.h"

struct valrec;
struct wsrec;
struct scriptrec;

enum : u8 {
    CA_TEXT = 0x00, CA_CODE = 0x01, CA_SHORT = 0x02, CA_DOUBLE = 0x03, CA_SMALL = 0x80,
    CA_LONGCODE = 0xFF,  // second byte of a long code argument
};

// Error texts of the decoders and the dispatcher.
enum : u16 {
    ERR_NOREF = 23,        // no reference
    ERR_OTHERSHEET = 65,   // a block of another worksheet
    ERR_NEGSIZE = 1119,    // a placement of negative size
    ERR_CMDSHORT = 1184,   // an argument runs past the command's end
    ERR_CMDDEEP = 1185,    // commands nested too deeply
    ERR_NOSELECTION = 1274,
};

// Raised by the select command while an error value is a valid argument.
extern u16 nocliperr;

// One raw byte (a sub-code or marker byte); 0 past the end.
u16 clipraw(u8 **cursor, u8 *out);
// Evaluates the code argument at *cursor (its first byte 0x01): the result
// entry above the stack top, or null (damaged code, an error result unless
// nocliperr, no stack). The caller releases the entry.
valrec *calcit(u8 **cursor);

u16 cliplong(u8 **cursor, s32 *out);
u16 clipshort(u8 **cursor, s16 *out);
u16 clipbyte(u8 **cursor, u8 *out);
// Red, green and blue into bytes 0-2 of the colour word; byte 3 is kept.
u16 cliprgb(u8 **cursor, drcolor *out);
u16 clipdbl(u8 **cursor, double *out);
// A length-prefixed text (LSTR_BUF bytes).
u16 clipper(u8 **cursor, lstr out);
u16 nclipper(u8 **cursor, lstr out, u16 n);
// The text as a fresh owned copy in *slot (the old one freed).
u16 clipstralloc(u8 **cursor, lstr *slot);
// A value: out->type 0 a number in out->v.num, 1 a text (its characters in
// text), or, from code, the result entry itself (other types).
u16 clipvalue(u8 **cursor, valrec *out, lstr text);
u16 clipskip(u8 **cursor);

// A block with its worksheet (error 23 when there is none).
u16 clipeblk(u8 **cursor, blk *out, wsrec **ws);
// A block of the current worksheet (error 65 for another one).
u16 clipblk(u8 **cursor, blk *out);
// The same with the corners as written.
u16 clipblk2(u8 **cursor, blk *out);
// A block with fractional edges: top, bottom, left, right in 1/255.
u16 clipfblk(u8 **cursor, blk *out, u8 edges[4]);
u16 ssblksizeok(const blk *b, const u8 edges[4]);

// The last pair decoded, for relative pairs: h and v.
extern s16 lastcoorx, lastcoory;
u16 clipcoor(u8 **cursor, coor *out);
u16 cliprctg(u8 **cursor, rctg *out);

u16 clipbrush(u8 **cursor, brush *b);
u16 clippen(u8 **cursor, pen *p);
u16 clipsymbol(u8 **cursor, symbrec *m);
u16 clipborder(u8 **cursor, border *b);
u16 clipfont(u8 **cursor, fontrec *f);
// Style letters: apply as style := set | (style & keep).
u16 clipfstyle(u8 **cursor, u16 *set, u16 *keep);
// A number-format change: apply as format := value | (format & mask).
// custom (LSTR_BUF bytes, may be null) receives a custom pattern's code.
u16 clipdope(u8 **cursor, u32 *value, u32 *mask, lstr custom);
u16 clipview3d(u8 **cursor, view3d *v);
// A flag byte (0 source, else a file name) and a text: the script, loaded
// with the flag word 0x0051, into *slot.
u16 clipscript(u8 **cursor, scriptrec **slot);

// Collects the cell blocks of the current sheet window's selection; their
// count (0 without a sheet window).
u16 setupmkblks();
// The next collected block; 0 when all were read.
u16 clipmkblk(blk *out);
extern blk *mxblks;
extern u16 mxblkssize, nrmxblks, curmxblk;

void decode_reset();
