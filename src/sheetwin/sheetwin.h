// Worksheet window: the window record, selection and repaint nodes, and the
// services the lower layers call.
#pragma once
#include "controls/controls.h"
#include "engine/blk.h"
#include "graphics/graphics.h"
#include "lib/geom.h"
#include "lib/vxtypes.h"
#include "shell/wind.h"

struct wsrec;
struct sswin;
struct chart;
struct grlay;     // object layout entry of a window
struct mnlist;
struct mnitem;
struct linereader;
struct stylerec;
struct custfmt;

// ---- Selection ----------------------------------------------------------------

// Kinds of a selection node.
enum {
    MK_EMPTY = 0, MK_NONE = 0, MK_CELLS = 1, MK_POINTED = 2, MK_OBJECT = 3, MK_CHARTPART = 4,
    MK_SHEET = 9, MK_TITLE = 10,  // 6 to 10: special selections of the select command
};

// One node of a selection list: a tagged union on kind. Cell blocks and
// special selections use b; objects (kind 3) and chart parts (kind 4) use
// g, which holds a native object pointer plus, for a chart part, its part
// code (grafpart) and index.
struct mkblk {
    mkblk *next;
    union {
        blk b;
        struct {
            chart *obj;
            u16 part;
            u16 index;
            grlay *lay;   // an object's pane-0 layout entry, or null
        } g;
    };
    u16 kind;
};

inline bool mk_is_object(const mkblk *m) { return m->kind == MK_OBJECT || m->kind == MK_CHARTPART; }
inline void mk_set_cells(mkblk *m, u16 kind, const blk &b) {
    m->g = {};
    m->b = b;
    m->kind = kind;
}
inline void mk_set_object(mkblk *m, chart *obj) {
    m->g = {};
    m->g.obj = obj;
    m->kind = MK_OBJECT;
}
inline void mk_set_chartpart(mkblk *m, chart *obj, u16 part, u16 index) {
    m->g = {};
    m->g.obj = obj;
    m->g.part = part;
    m->g.index = index;
    m->kind = MK_CHARTPART;
}

// ---- Repaint queue ------------------------------------------------------------

struct pntblk {
    blk b;          // -1 heading row or column, 32767 the sheet's end
    u16 flags;      // paint flags; 0 in a sheet's head node: queue empty
    pntblk *next;
};

// ---- Row and column geometry ----------------------------------------------------

struct sizerun {
    s16 last;   // last index covered
    s16 twips;  // size of each item in the run
};
struct axisent {
    s16 first, last;  // pixels, the grid line after included
    s16 index;        // -1 the heading
    u16 brk;          // 1 when a page break follows
};
struct axisrec {
    s16 first, last, stop;
    s16 gridwidth;
    s16 firstscrolled;
    s16 stopindex;
    s16 lastfull;
    s16 nfixed;
    u16 count;
    s16 capacity;
    axisent *ents;
};
// Column width or row height in pixels in a window.
typedef s16 (*ssizefunc)(sswin *w, s16 index);

// ---- The worksheet window record ------------------------------------------------

// View flags (view state word 12): a set bit hides the part.
enum {
    VF_NOCELLS = 0x0001, VF_NODRAWINGS = 0x0002, VF_NOTITLEROWS = 0x0004, VF_NOEDITBAR = 0x0008,
    VF_NOTOOLS = 0x0010, VF_NOGRID = 0x0020, VF_NOTITLEGRID = 0x0040, VF_NOHEADLINES = 0x0080,
    VF_VALUES = 0x0100, VF_NOCONTROLS = 0x0200, VF_NOFIELDS = 0x0400, VF_NOTITLECOLS = 0x0800,
    VF_NOFORMULAFIELDS = 0x1000, VF_NOHEADINGS = 0x2000,
};

struct sspane {
    rctg r;
    blk cells;  // the visible cells
};

struct sswin {
    wind w;                // the window layer's record comes first
    s16 view[16];          // view state, as the worksheet's
    u16 winnr;             // 0 when the sheet has only this window
    s16 indent;
    s16 insets[4];
    rctg editrect;
    rctg editrect2;
    rctg cursorframe;
    ctrl editfield;        // the edit bar's field with its edit record
    u16 framecount;
    s16 pointing;
    rctg refbox;
    u16 pointabs;
    uchar reftext[16];
    uchar lastpointed[LSTR_BUF];
    rctg editicons;
    s16 editiconsize;
    s16 iconpressed;
    s16 iconatpress;
    s16 lasticon;
    rctg navrect;
    s16 navpressed;
    s16 navatpress;
    rctg toolrect;
    mkblk sel;             // selection head
    mkblk *cursel;         // current block
    axisrec cols, rows;
    u16 onscreen;          // 0 for the sheet printer's temporary window
    rctg paintbounds;
    s16 firstrow, firstcol;  // first non-title row and column
    sspane area;
    sspane panes[4];
    grlay *objlayout;
    s16 tool, prevtool;    // current and previous tool of the tool column
    ctctx ctx;
    s16 knobw, knobh;
    s16 zoomstack[9];
    s16 zoomdepth;
    edrec *editing;        // the edit record being edited
    sswin *nextss;         // next sheet window
    wsrec *ws;
};

// ---- Shared state -----------------------------------------------------------------

extern sswin *psswin;       // the current sheet window
extern u16 painton;         // sheet painting on
extern u16 sspntflags;
extern u16 automove;        // edit bar's cursor move after an entry
extern mkblk mkblk_work;    // the working copy of the current block ("mkblk")

// ---- Repainting and layout --------------------------------------------------------

void ssinvalidate(wsrec *ws, s16 r1, s16 r2, s16 c1, s16 c2, u16 sheetflags, u16 blockflags);
void free_pntflags(wsrec *ws);
void ssupdatews(u16 recalc);
void wsinvalidate(wsrec *ws, u16 parts);
void sscheckgrafref(chart *list, blk *changed, blk *anchor, wsrec *ws);
void set_mkblks(blk *b);
void sslayout(sswin *w, u16 flags);
void ws_total(wsrec *ws);
void sssetscrollbar(sswin *w);
void sschangewinnr(sswin *w, u16 number);
void winpos(const rctg *stored, rctg *out);
void cpysswin();

// ---- Geometry ---------------------------------------------------------------------

s32 sscol2pix(s16 column, u8 position, u16 flags);
s32 ssrow2pix(s16 row, u8 position, u16 flags);
u16 sspix2nr(sswin *w, s32 pixel, u16 *index, u8 *position, axisrec *axis, ssizefunc size);
s16 fetch_colsize(sswin *w, s16 column);
s16 fetch_rowsize(sswin *w, s16 row);
s16 ssrctwips(const sizerun *runs, s16 index);
u32 ssblksize(u32 *out, u32 rows, u32 cols, u32 positions);
u16 ssmakepicture(u32 rows, u32 cols, wsrec *ws, u32 positions, picture *out, u16 atzoom);
// The cell and fraction 0-255 of a pixel position of the current window.
u16 sspix2col(s32 x, s16 *col, u8 *fraction);
u16 sspix2row(s32 y, s16 *row, u8 *fraction);
// The pixel rectangle of the whole sheet in the current window, clamped to
// +-32767.
void sslimrctg(rctg *out);
// Scrolls the window to its new first visible row and column.
void scrollsswin(sswin *w, s16 code);

// ---- Cursor, selection and edit bar -------------------------------------------------

u16 ssmovecursor(sswin *w, u16 code, s16 row, s16 col, s16 p5, s16 p6);
void ssunselect(sswin *w);
// Appends a copy of the entry to a selection list (an empty embedded first
// entry is filled instead).
u16 ssaddmkblk(mkblk *list, mkblk *entry);
void sseditblk(u16 showframe, u16 endpointing);
void sseditchar(sswin *w, u16 ch, u16 mods, u16 move);
void sslearnselection();
s16 format_item(wsrec *ws, u16 viewflags, lstr out, s16 row, s16 col, u16 general);

// ---- Commands and handlers ------------------------------------------------------------

u16 ssslct(u8 *args, s16 winkind);
u16 ssprint(u8 *args);
u16 ssrcsize(u8 *args);
u16 ssrepaint(u8 *args, s16 winkind);
u16 sswininfo(u8 *args);
void apmenuchoice(wind *w, mnlist *l, mnitem *i);
void checksave();
// Set by checksave when it postponed a due save for a pending undo record.
extern u16 time_to_save;
void sssetsaveevery(wsrec *ws);
// Sorts the manual page breaks and recomputes the automatic row and
// column breaks of the sheet.
void sssetrcbrks(wsrec *ws);
extern docfuncs ssdocfuncs;

// The numbers a worksheet window's bar is scaled by (the window layer's
// scroll bars); 0 when there is nothing to scale.
struct sbsheet;
u16 sswin_scroll_view(wind *w, u16 horizontal, sbsheet *v);
