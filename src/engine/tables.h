// The shared tables of a worksheet: formulas, styles and names.
#pragma once
#include "engine/sheet.h"

// A formula record: one heap block, the byte code right after the head.
struct formrec {
    u32 uses;    // cells and locked text fields holding this index
    u16 remap;   // index in the destination sheet while copying
    u16 len;     // bytes of code, end byte 255 included
    u8 pflags;   // parse flags of the parse that made the code
    u8 *code() { return reinterpret_cast<u8 *>(this) + sizeof(formrec); }
    const u8 *code() const { return reinterpret_cast<const u8 *>(this) + sizeof(formrec); }
};

// A style record (element of the style table).
struct stylerec {
    brush pattern;     // cell background
    drcolor negcolour; // negative numbers
    drcolor textcolour;
    s32 uses;          // 0 or less: a free slot
    lstr fontname;     // owned family name
    lstr fmttext;      // owned custom format text, or null
    u16 points;
    u16 fstyle;
    u16 remap;
};
// The part of a style compared as one block.
enum { STYLE_FIXED = offsetof(stylerec, uses) };

// A name record: remap, code length + 1, the code, then the name.
struct namerec {
    u16 remap;
    u8 codelen1;
    u8 *code() { return reinterpret_cast<u8 *>(this) + 3; }
    const u8 *code() const { return reinterpret_cast<const u8 *>(this) + 3; }
    clstr name() const { return code() + (codelen1 - 1); }
};
inline u32 namerecsize(u32 codelen, u32 namelen) { return 3 + codelen + 1 + namelen; }

// Tables refuse to grow past this many slots (indexes stay below 0xFFFF).
enum { MAXFORMS = 0xFFFF, MAXNAMES = 0xFFFF, MAXSTYLES = 65534 };
// Error texts of the full tables and of a refused name.
enum { ERR_STYLEFULL = 1099, ERR_FORMFULL = 1196, ERR_NAMEFULL = 1197, ERR_BADNAME = 1345 };
// The longest code a formula keeps: what the file's formula record holds
// (a 16-bit length counting 5 bytes of its own). Longer code is refused,
// never cut.
enum { FORM_MAXLEN = 65530, ERR_FORMLONG = 1176 };

// Finds or makes the record of the code and adds a use. A new record takes
// one use of each imported script name its code carries (the caller's own
// uses stay the caller's); freeing the record gives them back. Code longer
// than FORM_MAXLEN is refused with error ERR_FORMLONG.
u16 ssformalloc(wsrec *ws, const u8 *code, u32 len, u16 *out, u8 pflags);
// Frees the sheet's index of formula codes (rebuilt when next needed).
void ssformindexfree(wsrec *ws);
void ssforminc(wsrec *ws, u16 index, u16 *out);
void ssformfree(wsrec *ws, u16 index);

u16 ssstylealloc(wsrec *ws, const stylerec *proto, u16 *out);
void ssstyleinc(wsrec *ws, u16 index);
void ssstylefree(wsrec *ws, u16 index);

// Defines or redefines a name of `www` for a reference text.
u16 ssaddname(clstr name, clstr reftext);
// 1 when the text may be defined as a name: letters, digits and the name
// characters (no colon, no two full stops), starting with a letter, not
// spelled like a cell in either reference style, 1 to 255 characters.
u16 ssvalidname(clstr name);

// Records what replacing the old cell (or null) means for the recalculation.
void sscheckform(wsrec *ws, const cellrec *old);
