// Worksheet records in memory: cells, rows, the worksheet record, the list
// of open worksheets and the current-state globals.
#pragma once
#include "charts/charts.h"      // textblk
#include "engine/blk.h"
#include "graphics/graphics.h"  // brush, pen, border, fontrec
#include "lib/files.h"          // fcb
#include "lib/geom.h"
#include "lib/vxtypes.h"
#include "sheetwin/sheetwin.h"  // pntblk, sswin
#include "shell/page.h"         // prpage

struct chart;
struct scriptrec;
struct modrec;
struct ordblk;
struct stylerec;
struct namerec;
struct formrec;

// ---- Cells -----------------------------------------------------------------

// Kinds (flags bits 0-2) and flag bits of a cell.
enum {
    CK_EMPTY = 0, CK_ATTR = 1, CK_STEXT = 2, CK_LTEXT = 3, CK_ERROR = 4, CK_NUMBER = 5,
    CK_MASK = 0x07,
    CF_CLEARED = 0x08,  // counts as empty; contents kept for undo
    CF_LOCKED = 0x10,
    CF_FORMULA = 0x20,  // holds a formula; the value is its last result
    CF_ORDER = 0x40, CF_ORDERING = 0x80,
};
// Marks of a cell.
enum {
    CM_LEFT = 0x01, CM_RIGHT = 0x02, CM_TOP = 0x04, CM_BOTTOM = 0x08, CM_BORDERS = 0x0F,
    CM_VISIBLE = 0x40, CM_MARKED = 0x80,
};
enum { NO_ORDER = 0xFFFF, ERR_NA = 0xFFFF, ERR_DIV0 = 9, STEXT_MAX = 7 };

// The 16-byte cell item.
struct cellrec {
    u8 flags;
    u8 marks;
    u16 fmt;      // fmtcode
    u16 style;    // index into the style table
    u16 formula;  // formula cell: formrec index; value cell: order position
    union {
        double num;     // kind 5
        uchar stext[8]; // kind 2: length byte and at most 7 characters
        uchar *ltext;   // kind 3: owned length-prefixed text
        u16 err;        // kind 4
        u8 raw[8];
    } v;
};
static_assert(sizeof(cellrec) == 16, "cellrec is 16 bytes");

inline u8 cellkind(const cellrec *c) { return c->flags & CK_MASK; }
// The cell's text (kinds 2 and 3), or null.
inline const uchar *celltext(const cellrec *c) {
    switch (c->flags & CK_MASK) {
    case CK_STEXT: return c->v.stext;
    case CK_LTEXT: return c->v.ltext;
    default: return nullptr;
    }
}

extern const cellrec zero_item;

// A row: its first and last column, then one cell per column between them.
struct alignas(8) rowrec {
    s16 c1, c2;
    u32 pad;
    cellrec *cells() { return reinterpret_cast<cellrec *>(this + 1); }
    cellrec *cell(s16 c) { return cells() + (c - c1); }
};
static_assert(sizeof(rowrec) == 8, "row head");
inline u32 rowsize(s32 ncols) { return u32(sizeof(rowrec) + u32(ncols) * sizeof(cellrec)); }

// ---- The worksheet -----------------------------------------------------------

// An entry of the external-sheet table.
struct extwsent {
    struct wsrec *ws;  // bound open sheet, or null
    lstr name;         // owned sheet name
};

// An entry of the imported-item table: import record, then its use count.
struct impfunc {
    u32 serial;   // load serial of the script where the item was found
    u8 *entry;    // owned item record
    s32 value;    // resolved value, -1 when not found
    u16 uses;
};

// A size run {last index, size in twips}; also used for page breaks.
struct szrun {
    u16 last;
    u16 size;
};

// One password slot: length-prefixed text of at most 15 characters, then
// the access byte.
struct pwslot {
    uchar text[16];
    u8 access;
};

// View words of `view`.
enum { VIEW_CROW = 10, VIEW_CCOL = 11, VIEW_FLAGS = 12, VIEW_TOOL = 13, VIEW_PREVTOOL = 14, VIEW_ZOOM = 15 };

struct wsrec {
    double itdelta;
    double saveevery;   // auto-save interval in days
    textblk header;
    textblk footer;
    border pgframe;
    brush bgbrush;
    pen hdpen, titlepen, gridpen, brkpen;
    fontrec font;       // family name owned
    u32 nfldforms;      // formulas held in locked text fields
    u32 lastobjid;
    u32 ncells;         // cells whose flags byte is not 0
    u32 nformuses;      // sum of the formula table's use counts
    coor pgpoints[2];
    lstr savename;      // owned auto-save name
    u16 view[16];
    blk prtblk, dbblk, critblk, sortblk, tblblk;
    blk in1blk, in2blk, distblk, binblk, testblk;
    u16 changes;
    u16 nords;
    u16 nnames;
    u16 nforms;
    u16 nstyles;
    u16 ncustfmts;
    u16 nimpfiles;
    u16 nimpfuncs;
    u16 recalcfrom;
    u16 recalcnext;
    u16 itcount;
    u16 order;          // 0 natural, 1 by columns, 2 by rows
    s16 nsortkeys;
    s16 nextws;
    s16 ncolsz;
    s16 nrowsz;
    s16 nbrks;
    s16 nrowbrks;
    s16 ncolbrks;
    u16 sortrows;
    u16 refstyle;       // 1 A1, 0 R1C1
    u16 circular;
    u16 autocalc;
    u16 calcall;
    u16 calcpend;
    u16 ordstale;
    u16 protect;
    u16 scramble;
    u16 autosave;
    u16 gridwidth;
    s16 lastrow;        // highest index of rowtab, -1 none
    s16 scrollrows, scrollcols;
    pwslot passwd[2];
    blk prtext;
    ordblk **ords;
    szrun *sortkeys;    // {i16 offset, u16 ascending}
    extwsent *extws;
    sizerun *colsz;
    sizerun *rowsz;
    szrun *brks;
    szrun *rowbrks, *colbrks;
    namerec **names;
    formrec **forms;
    stylerec *styles;
    lstr *custfmts;
    modrec *impfiles;
    impfunc *impfuncs;
    rowrec **rowtab;
    chart *objs;
    u16 modified;       // 0 unchanged, 1 changed, 2 written by auto-save
    u16 readonly;
    fcb file;           // its base name is the sheet's name
    pntblk pnthead;
    scriptrec *script;
    u16 pntflags;
    u16 hasfile;
    prpage page;
    double nextsave;
    u16 savearmed;
    u32 serial;         // unique while the program runs; never 0
    u16 madefile;       // the bound file did not exist when the sheet was made
    // How the text, DIF or SYLK file it was read from held its letters:
    // UTF-8 (the file's kind, 0 for none), with a byte-order mark, and the
    // texts that lost letters the internal set lacks.
    u8 textutf8, textbom;
    u32 textlost;
    struct formindex *formidx;  // lookup of the formula table by code (owned)
    // Left by the print layout's measuring pass, in print pixels: the page
    // length for non-title rows, the width for non-title columns, and the
    // row and column grid widths.
    s16 prmeasure[4];
    // The abort key ended its recalculation: the changes that can change a
    // value (changes less viewchanges) + 1 as they stood then, or 0. None
    // starts by itself until such a change or one asked for (sscalcheld).
    u32 calcheld;
    // Of changes, those that leave every value as it was: sizes, titles,
    // print settings and printing, the window's show and hide settings
    // (ssviewchange).
    u16 viewchanges;
    wsrec *next;
};

// ---- Globals -----------------------------------------------------------------

extern wsrec *firstws;  // list of open worksheets
extern wsrec *www;      // the current worksheet
extern s16 rrr, ccc;    // the cell being entered or evaluated

// Blocks passed as two packed u32: low half first, high half last.
inline u32 packrc(s16 first, s16 last) { return u32(u16(first)) | (u32(u16(last)) << 16); }
inline s16 packfirst(u32 p) { return s16(u16(p & 0xFFFF)); }
inline s16 packlast(u32 p) { return s16(u16(p >> 16)); }

// ---- Lifecycle -------------------------------------------------------------

// Allocates a worksheet bound to the file name (mode as the file layer's
// access mode); with init set fills the defaults. Not linked.
wsrec *ssalocws(clstr name, u16 init, s16 mode);
// ssalocws, then links the sheet at the head of the open list.
u16 ssnewws(clstr name, u16 init, wsrec **out, s16 mode);
// Releases everything the sheet owns; with whole also unlinks and frees it.
void free_ws(wsrec *ws, u16 whole);
// Folds edits of text fields and script windows into `modified`.
u16 sssetmodified(wsrec *ws);
// Recalculates every open worksheet that needs it.
void chk_recalc();
// Closes one window of a sheet; frees the sheet with its last window.
void ssclose(sswin *w);
// Makes the frontmost sheet window current (psswin and www).
void sssetpsswin();
// Frees a sheet window record.
u16 ssfree_window(sswin *w);
// After a size change: takes over the window's new extent and lays it out.
void refit_window(sswin *w);
// First document window whose title equals the name (case ignored).
wind *find_window(clstr name);

// The open sheet, or the private clipboard or undo sheet, with this
// serial; null when none (0 is never a serial).
wsrec *ssfindserial(u32 serial);

// Resets the module's globals (tests).
void sheet_reset();
