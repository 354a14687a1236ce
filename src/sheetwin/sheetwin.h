// Worksheet window: the window record, selection and repaint nodes, and the
// services the lower layers call.
#pragma once
#include <string>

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
struct szrun;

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

// A manual page-break slot: a page ends after this row, and after this
// column; -2 an empty half. Stored as the sheet's two-word break table.
struct pgbrk {
    s16 row, col;
};
// An automatic break run: within it a page ends after every item whose
// distance from the end of the previous run is a multiple of the period.
struct brkrun {
    s16 last, period;
};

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
extern sswin *firstss;      // every sheet window, linked by nextss
void sslinkwindow(sswin *w);
void ssunlinkwindow(sswin *w);
extern u16 painton;         // sheet painting on
extern u16 sspntflags;
extern u16 automove;        // edit bar's cursor move after an entry
extern mkblk mkblk_work;    // the working copy of the current block ("mkblk")
extern u16 paintselecton;   // selection highlighting on

// ---- Repainting and layout --------------------------------------------------------

// Queues a block (sheet-level layout flags, then block paint flags) in the
// sheet's repaint queue; ssupdatews paints every queue into its windows and
// empties them all.
// With nosheetwindows set (a driver that never shows a sheet in a window)
// no blocks are queued, only the sheet-level flags kept, except while
// pntcollect is nonzero (the queue then merges blocks for a caller).
void ssinvalidate(wsrec *ws, s16 r1, s16 r2, s16 c1, s16 c2, u16 sheetflags, u16 blockflags);
extern u16 pntcollect, nosheetwindows;
void ssinvalheading(wsrec *ws);
// Merges queued block b into a; 1 when merged (b's flags 0 when absorbed,
// c a third band when its flags are not 0).
u16 coallesce(pntblk *a, pntblk *b, pntblk *c);
// Inserts a node in order; a failed allocation widens a node instead.
void addpntblk(wsrec *ws, const blk &b, u16 flags);
void free_pntflags(wsrec *ws);
void ssupdatews(u16 recalc);
void ssupdatewindow(sswin *w);
void paint_pntflags(sswin *w);
// Parts: 1 whole window, 2 edit field, 4 tool strip, 8 cell area,
// 16 scrolling pane, 32 title panes.
void wsinvalidate(wsrec *ws, u16 parts);
void wn_total(sswin *w);
void sscheckgrafref(chart *list, blk *changed, blk *anchor, wsrec *ws);
// Marked cells (0x80) of the block lose their marks and are queued for
// repaint; without a block the whole sheet's marked cells become the
// selection, one block per merged queue node.
void set_mkblks(blk *b);
// Region-walker callbacks of the select command (cells by content) and the
// find command (0 at a match, which becomes the selection).
u16 set_slct();
u16 findfct();
void sslayout(sswin *w, u16 flags);
void ws_total(wsrec *ws);
void sssetscrollbar(sswin *w);
// The window's title: the sheet's name, then ':' and the number when not 0.
void sswinnrtoname(sswin *w, lstr out);
// Sets the window's number and retitles it.
void sschangewinnr(sswin *w, u16 number);
// The number a new window of the sheet takes; an only window numbered 0
// becomes 1 (or is handed back in renumber, for the caller to renumber).
u16 sswinnewnr(wsrec *ws, sswin *self, sswin **renumber = nullptr);
// The screen rectangle of a new window: the stored view words (top, left,
// height, width in twips), or null to cascade on the desk.
void winpos(const rctg *stored, rctg *out);
// Shifts the rectangle (screen pixels) of a new window past every shown
// window whose corner it would cover, as far as a corner at (cx, cy).
void wincascade(rctg *r, s32 cx, s32 cy);
void cpysswin();

// ---- Layout -------------------------------------------------------------------------

// The four panes of a window, in sswin::panes.
enum { PANE_SCROLL = 0, PANE_TITLECOLS = 1, PANE_TITLEROWS = 2, PANE_CORNER = 3 };
// Flags of sslayout: 0x04 or 0x20 the general geometry; 0x04 the fixed
// rows, 0x02 the first scrolled row, 0x01-0x04 the scrolling rows; 0x20,
// 0x10, 0x08 the same for columns; 0x40 the object layout.
enum { LAYOUT_FULL = 0x6D, LAYOUT_PICTURE = 0x2D, LAYOUT_MAXENTS = 256 };
// Appends entries for first..last (32767: as far as the area goes); buf is
// the caller's table of LAYOUT_MAXENTS entries.
void get_layout(sswin *w, axisrec *axis, s16 first, s16 last, axisent *buf, ssizefunc size, u16 rows,
                u16 withbreaks);
// Moves the entries out of the caller's buffer into a table of their own.
void alloc_pspos(axisrec *axis);
void get_first(sswin *w, axisrec *axis, ssizefunc size, s16 firstnontitle);
// Tool column, edit bar and headings draw at 100 percent: push the port's
// zoom and draw unzoomed (0 when the stack is full), pop it back, or pop
// and take the window's own zoom.
u16 sstoolscalefactor(sswin *w);
void sspopscalefactor(sswin *w);
void sswsscalefactor(sswin *w);
// A push for the guard's lifetime.
struct toolzoom {
    sswin *w;
    u16 pushed;
    explicit toolzoom(sswin *win) : w(win), pushed(sstoolscalefactor(win)) {}
    ~toolzoom() {
        if (pushed) sspopscalefactor(w);
    }
    toolzoom(const toolzoom &) = delete;
    toolzoom &operator=(const toolzoom &) = delete;
};

// ---- Painting -----------------------------------------------------------------------

// Paint flags of a block: 0x01 lines, 0x20 vertical grid lines, 0x04 heading
// texts, 0x100 cell contents, 0x105 fill first, 0x08 invalidate only.
enum { PF_LINES = 0x01, PF_HEADTEXT = 0x04, PF_DEFER = 0x08, PF_VGRID = 0x20, PF_CELLS = 0x100, PF_FILL = 0x105 };
// Paints a block (-1 the headings, 32767 the sheet's end) into the window.
void sspaint(sswin *w, s16 r1, s16 r2, s16 c1, s16 c2, u16 flags);
void sspainticon(sswin *w, s16 index, u16 erase);
// The tool strip's background and the icons that meet rows y1..y2.
void sstoolpaint(sswin *w, s16 y1, s16 y2);
void sspaintnavigator(sswin *w, s16 first, s16 last);
void sspaintediticon(sswin *w, s16 first, s16 last);
// Fills of ssfillrect since the start (tests count them).
extern u32 ssfillcount;

// ---- Geometry ---------------------------------------------------------------------
// Positions inside an item: 0 the grid line before it, 1 its first pixel,
// 254 its last, 255 the grid line after it, values between proportional.
// Functions without a window argument work on curw.

extern sswin *curw;  // the window being painted or handled

// Pixel of a position in a column or row; flags 1 (columns) or 2 (rows)
// look inside the frozen titles.
s32 sscol2pix(s16 column, u8 position, u16 flags);
s32 ssrow2pix(s16 row, u8 position, u16 flags);
s32 ssnr2pix(sswin *w, s16 index, u8 position, axisrec *axis, ssizefunc size, u16 fromtitles);
// The item and position at a pixel; 1 when the pixel lies on the sheet.
u16 sspix2nr(sswin *w, s32 pixel, u16 *index, u8 *position, axisrec *axis, ssizefunc size);
u16 sspix2col(s32 x, s16 *col, u8 *position);
u16 sspix2row(s32 y, s16 *row, u8 *position);
// Pixels of a column or row: 0 only for a hidden one.
s16 fetch_colsize(sswin *w, s16 column);
s16 fetch_rowsize(sswin *w, s16 row);
// Items first..last with their grid lines (hidden ones count nothing).
s32 fetch_rangesize(sswin *w, u16 rows, s16 first, s16 last);
s16 ssrctwips(const sizerun *runs, s16 index);
// rows and columns pack first (low half) and last (high half); positions
// hold the first-row, last-row, first-column and last-column bytes.
void ssblk2lrctg(u32 rows, u32 columns, u32 positions, lrctg *out);
s32 ssd2t(s16 resolution, s32 pixels);
void ssrc2twips(s16 row, s16 column, u8 rowpos, u8 colpos, s32 out[2]);
// Height (low half) and width (high half) in twips; 0xFFFF when too large.
u32 ssblksize(u32 *out, u32 rows, u32 cols, u32 positions);
void sslimrctg(rctg *r);
// 1 when a page ends after the row (rows set) or column.
u16 is_brk(wsrec *ws, s16 index, u16 rows, u16 screen);
// One automatic break table from the axis's sizes (see sssetrcbrks).
u16 setrcbrks(szrun **table, s16 *count, const sizerun *runs, s16 nruns, s16 grid, s16 res, s16 avail,
              s16 areafirst, s16 arealast, s16 firstnontitle, const s16 *manual, s16 nmanual);
// The resolution of the sheet's page record (72 without a printer block).
s16 sspageres(const wsrec *ws);
// Prints or measures the sheet through a temporary window: 0 print with the
// print dialog, 1 without, 3 preview, any other code measures. 0 when the
// window cannot be made.
u16 ssprintwindow(wsrec *ws, s16 code);
// The page callback of the print run, preview and pictures: lays out the
// requested page (the last one when the request lies beyond it; the page
// laid out comes back in *pageno) and paints it; 1 when more pages follow.
u16 sspagefct(wind *window, s32 *pageno);
// Trims a page's axis after its layout: a last entry cut by the page's edge
// goes to the next page unless it is the only one.
void fixlist(axisrec *axis);
// Queries the printer and lays out page 1, leaving the measured page length,
// width and grid widths in the sheet; 0 when the printer cannot be queried.
u16 ssgetprinterinfo(sswin *w);
// The page number shown in headers and footers; 0 when none is painted.
extern s32 printpagenr;
u16 ssmakepicture(u32 rows, u32 cols, wsrec *ws, u32 positions, picture *out, u16 atzoom);
// Lays the window out again after a scroll (flags 1 first row given, 2 last
// full row given, 8 and 16 the same for columns), copies the pixels that
// stay in view and queues the exposed rows and columns.
void scrollsswin(sswin *w, u16 flags);
// Scroll codes: 1-4 line up, left, down, right; 5-8 page; 9 home; 10 end;
// 12 to row position, 13 to column position. Flushes the window's queue.
u16 ssscrollwindow(sswin *w, u16 code, s16 position);
void apscrolwindow(wind *w, s16 code, u16 mods);
// The thumb value of a bar of the range for the first shown index.
s16 thepos(s16 range, s16 first, s16 firstnontitle, s16 end);
// The sheet's scroll range: its last used row and column + 100.
void ssscrollrange(wsrec *ws);

// ---- Cursor, selection and edit bar -------------------------------------------------

u16 ssmovecursor(sswin *w, u16 code, s16 row, s16 col, s16 p5, s16 p6);
void ssunselect(sswin *w);
// Appends a copy of the entry to a selection list (an empty embedded first
// entry is filled instead).
u16 ssaddmkblk(mkblk *list, mkblk *entry);
void sseditblk(u16 showframe, u16 endpointing);
void sseditchar(sswin *w, u16 ch, u16 mods, u16 move);
// A movement key for the edit field while it has the keyboard; 0 when not.
u16 sseditmovekey(sswin *w, s16 code, u16 mods);
void sslearnselection();
// The anchor cell blocks are extended from, and the display position
// (first scrolled row, stop row, first scrolled column, stop column) saved
// before a move.
extern s16 myrrr, myccc;
extern s16 savdsp[4];
// Back to the start-up state of the cursor, selection and edit bar (tests).
void selection_reset();
// How a cursor move flushes the window's repaint queue (ssupdatewindow;
// tests that read the queue replace it).
extern void (*ssmoveflush)(sswin *w);
// A cursor key's move (a movement code of ssmovecursor). While more key
// presses wait in the queue, the move paints nothing and leaves the
// window stale; the first key with none behind it, or ssrepaintstale once
// the queue is drained, paints the window once.
void ssmovebykey(sswin *w, u16 code);
// Paints the window that queued keys left stale, if any (whole, through
// its update region).
void ssrepaintstale();
// Paintings of sheet windows (sspaint calls that drew) since start-up;
// tests count them.
u32 sspaint_count();
// The current block after validation: a stale pointer becomes the last
// node (mode 0), or the first cell block holding the cursor (mode 1).
mkblk *sscurmkblk(sswin *w, s16 mode);
// Puts a copy of the entry in front of the list (an empty first node takes
// it); 0 out of memory (reported).
u16 insmkblk(mkblk *list, mkblk *entry);
// The row and column under a point: -1 in the headings and frozen titles;
// past the laid-out area the next index, and the code loses its
// partial-visibility bit (0x10 columns, 0x20 rows).
void ssfindrc(sswin *w, s16 x, s16 y, s16 *row, s16 *col, u16 *code);
void ssfindone(axisrec *axis, s16 pixel, s16 limit, s16 *index, u16 *code, u16 mask);
// Queues a selection change for repaint (whole rows or columns with their
// headings) when painting and selection display are on.
void mywsinvalid(wsrec *ws, s16 r1, s16 r2, s16 c1, s16 c2);
// The region walker's block extended to the used area.
void find_maxrc();
// Edit bar: loads the cursor cell (from cursor: the window's cursor words
// take rrr and ccc first); replaces the field's text; the reference box
// (null: the cursor cell); paints the field.
void initedit(sswin *w, u16 fromcursor);
// The text the edit bar shows for a cell: formulas, numbers in General
// with 15 decimals, dates and times in a form the readers take back whole.
std::string ssedittext(wsrec *ws, s16 r, s16 c, u16 viewflags);
void sseditstring(sswin *w, const char *text);
void sseditprompt(sswin *w, const char *text);
void sseditpaint(sswin *w);
void sseditmdown(sswin *w, coor p, u16 mods);
void sseditmmove(sswin *w, coor p, u16 mods);
void sseditmup(sswin *w, coor p, u16 mods);
// The edit icon (0-7) under a point, or -2; the press on the icons.
s16 whichbutton(sswin *w, coor p);
void sspromptmdown(sswin *w, coor p);
void sspromptmmove(sswin *w, coor p);
void sspromptmup(sswin *w, coor p);
// The cursor frame: shown or hidden as allowed, and toggled.
void sssetinvert(sswin *w, u16 show);
void ssblkinvert(sswin *w);
// Mouse and key slots of a sheet window.
void apmmove(wind *w, coor p, u16 mods);
void apmdown(wind *w, coor p, u16 mods);
void apmup(wind *w, coor p, u16 mods);
void apcharkey(wind *w, u8 ch, u16 mods);
void apmovekey(wind *w, s16 code, u16 mods);
// A movement key for the text field (edit field or control) that has the
// window's keyboard; 0 when none has it.
u16 ssfieldmovekey(sswin *w, s16 code, u16 mods);
// The size boundary near a pixel: shape when one is found (index and start
// pixel set), else 1 (the cells).
u16 checksizecursor(sswin *w, s16 pixel, s16 *index, s16 *start, axisrec *axis, ssizefunc size, u16 shape);
// Runs the row height (columns 0) or column width command of a size drag.
void mysizecmd(u16 columns, s16 r1, s16 r2, s16 c1, s16 c2, s16 twips);
void ssinvertfillrectangle(sswin *w, rctg r);
// The column or row a size drag changes (-1 the heading) and its line.
extern s16 wdcol, wdstartx, htrow, htstarty;
// Navigator: the part pressed (1 right, 2 up, 3 left, 4 down; 0 missed).
s16 ssnavmdown(sswin *w, coor p);
void ssnavmmove(sswin *w, coor p);
void ssnavmup(sswin *w);
u16 ssnavigate(sswin *w, s16 direction);
// The display text of a cell into out (LSTR_BUF + 1 bytes: at most 255
// characters and a NUL); the formatter's result bits (1 number, 2 negative,
// 4 fill characters, 8 general).
s16 format_item(wsrec *ws, u16 viewflags, lstr out, s16 row, s16 col, u16 general);

// ---- Commands and handlers ------------------------------------------------------------

u16 ssslct(u8 *args, s16 winkind);
u16 ssprint(u8 *args);
u16 ssrcsize(u8 *args);
u16 ssrepaint(u8 *args, s16 winkind);
// The window command (sub-command byte first); 1 done, 0 unreadable.
u16 sswininfo(u8 *args);
// Resizes the window (pixels) and lays it out again.
void sssizewindow(sswin *w, coor size);
// Frozen titles of the current window: rows and columns each pack a first
// (low half, -2 none) and a last index; the cursor goes to the first
// scrolled cell.
void sstitles(u32 rows, u32 cols);
// Titles from the selection's blocks, or the cursor's row and column.
u16 ssfreezetitles();
// Inserts text into the field that has the keyboard (the edit bar, after
// an '=', when none has); argument names between closing parentheses are
// selected.
u16 sstypeedit(const u8 *text, s32 n);
// Tiles every window but the dialogs over the desk.
u16 ssarrangewindows();
void apmenuchoice(wind *w, mnlist *l, mnitem *i);
void checksave();
// Set by checksave when it postponed a due save for a pending undo record.
extern u16 time_to_save;
// Milliseconds until checksave has a save to make (at most an hour), -1
// when no sheet saves itself.
long ssnextsave_ms();
void sssetsaveevery(wsrec *ws);
// Sorts the manual page breaks and recomputes the automatic row and
// column breaks of the sheet.
void sssetrcbrks(wsrec *ws);
extern docfuncs ssdocfuncs;
// Makes a window on the sheet (stored: the view words top, left, height,
// width in twips, or null to cascade); null when any part cannot be made.
sswin *sswincreate(wsrec *ws, const rctg *stored, u16 startflags);
void apactivatewindow(wind *w, s16 active, s16 full);
void apupdatewindow(wind *w, coor topleft, coor bottomright);
void apclosewindow(wind *w);
// The front window's size (pixels), move (pixels from the desk) and zoom
// (0 restore, 1 maximise, 2 iconify) run window command lines; another
// window changes at once.
void apsizewindow(wind *w, coor size);
void apmovewindow(wind *w, coor position);
void apzoomwindow(wind *w, s16 how);
// The scroll bars: what 0 thumb dragged (a tip shows where it would go),
// 1 thumb set (scrolls there), 2 released without moving.
void apscrolbar(wind *w, s16 horizontal, s16 what, s16 value);
// The row or column a thumb value on the bar stands for.
s16 thumbtarget(sswin *w, u16 horizontal, s16 value);
// 0 no tip, 1 its box drawn, 2 box and text.
u16 sstipstate();
// Auto-save, then the sheet script's idle handler.
void apidle(wind *w);
// Milliseconds until apidle has work for the window, -1 for none; 55 (the
// loop's poll) when the sheet has a script, which hears every idle pass.
long apidledue(wind *w);

// The numbers a worksheet window's bar is scaled by (the window layer's
// scroll bars); 0 when there is nothing to scale.
struct sbsheet;
u16 sswin_scroll_view(wind *w, u16 horizontal, sbsheet *v);
