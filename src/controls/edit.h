// The text-edit engine of fields, the number wheel's field, the edit bar
// and script windows: line tables, engine-wide state and the operations
// that controls.h does not already declare.
#pragma once
#include "controls/controls.h"

// A measured piece of a line in one font.
struct edseg {
    s16 font;     // index into the font table
    s16 width;    // pixels
    s16 kind;     // first byte: 32 spaces, 9 TAB, 13 CR, above 32 a word piece
    s16 count;    // bytes
};
// A line of the text.
struct edline {
    s32 start;
    s16 height;   // pixels
    s16 para;     // paragraph format index
};
// A laid-out visible line.
struct edscrline {
    edseg *segs;  // owned, null when not measured
    s32 start;
    s16 x;        // x of the first segment from the text origin
    s16 depth;    // view top to line top
    s16 baseline; // line top to baseline
    s16 nsegs;
};

constexpr u16 EDF_MASKED = 0x0200, EDF_SBDIRTY = 0x0400, EDF_KEEP = 0x0800, EDF_SBSHOWN = 0x2000,
              EDF_LINEWISE = 0x4000, EDF_CARETIN = 0x8000;
// Special lines of edsetline.
enum { ED_PAGEUP = -32765, ED_CURLINE = -32766 };
// Empty area marker.
enum { ED_NONE = -32000 };

// ---- Engine-wide state (one field at a time) -------------------------------
extern u16 edfindflags;       // 1 word, 2 line, 4 pair, 8 quote drag; 0x800 caret only
extern rctg edrects[3];       // scroll destination, scroll source, area to paint
extern u16 ederaserect;
extern u16 edpaintselectonly;
extern u8 thepair[2];
extern s32 rangestart, rangeend;
extern s16 maxlead;
extern rctg lowerrect;
// Lines laid out by edcalcline since the last reset (tests, benchmark).
extern u32 edlinecount;
// Back to the start-up state (tests).
void edit_reset();

// ---- Record ------------------------------------------------------------------
u16 ednew(ctrl *c);
ctrl *edduplicate(ctrl *c);
// Checks a field read from a file and rebuilds its run-time tables; 1, or
// 0 when the stored record is damaged (the tables it owns are then freed).
u16 edfixread(ctrl *c);
void edgetvartext(ctrl *c, u8 *result, s16 which);
s32 edgetvarnumber(ctrl *c, u16 which);

// ---- Layout --------------------------------------------------------------------
void edcalcall(ctrl *c);
void edcalcscreen(ctrl *c, s16 top, u16 remeasure);
void edfixdepths(ctrl *c);
void edcalccurrents(ctrl *c);
s16 edfillstr(ctrl *c, s32 *pos, s32 end, s32 *nextrun, u8 *piece);
u16 edequalfont(const fontrec *a, const fontrec *b);
// The index of the line holding offset (last line whose start <= offset).
s16 edlineof(ctrl *c, s32 offset);

// ---- Style runs ------------------------------------------------------------------
u16 edsetfont(ctrl *c, u16 mask, ctpainter painter);
void edfixfonts(ctrl *c);
u16 edsimilarfont(const fontrec *a, const fontrec *b);

// ---- Hit testing, caret, mouse ---------------------------------------------------
s16 edgetleft(ctrl *c, edscrline *l, s32 offset);
void edcalcselect(ctrl *c);
s32 edgetpoint(ctrl *c, coor p);
void edmouseup(ctrl *c, coor p, u16 mods, ctpainter painter);
u8 edispair(const u8 *at, u16 notfirst);
s32 edfindpair(ctrl *c, s32 *start);
u16 edwordbreak(const u8 *text, s32 offset);

// ---- Painting ----------------------------------------------------------------------
void edpaintline(ctrl *c);
void edupdate(ctrl *c, s32 from, s32 to, ctpainter painter);
void edupdatecaret(ctrl *c, ctpainter painter);
void eddopaint(ctrl *c, ctpainter painter);
void edinvalwin(ctrl *c);
void edup(ctrl *c, s16 height);

// ---- Scrolling ------------------------------------------------------------------------
void edscrfuncs(ctrl *c, ctpainter painter);
void edscroll(ctrl *c);
void eddoscroll(ctrl *c, ctpainter painter);
u16 edfixscroll(ctrl *c);
u16 edaddscrollbar(ctrl *c);

// ---- Editing ---------------------------------------------------------------------------
void edadjustoffsets(ctrl *c, s32 at, s32 delta);
u16 edinsert(ctrl *c, const u8 *bytes, s32 n, u16 replace, ctpainter painter);

// ---- Commands, find and replace, formulas --------------------------------------------------
// Sub-commands 20-29 of the control command; command starts at the
// sub-command byte. 1 done, 0 when an argument cannot be read.
u16 edcmd(ctrl *c, u8 *command);
s32 edfindreplace(ctrl *c, const u8 *find, const u8 *repl, s32 count, const u8 *options);
s16 edcicmp(const u8 *a, const u8 *b, s32 n);
u16 edunlockfield(ctrl *c);

// ---- Number wheels ---------------------------------------------------------------------------
extern u16 uparrow;  // direction of the current arrow press: 1 up, 0 down
ctrl *CTAddNumberWheel();
void loadnumwhl(ctrl *c, ctpainter painter);
// Keeps the value inside the limits; 1 when it changed.
u16 numwhlclamp(ctrl *c);
// Sub-commands 60-63; command starts at the sub-command byte.
u16 numwhlcmd(u8 *command, ctrl *c, u16 *paintflag, ctpainter painter);
void stepper(ctrl *c, u16 mods, ctpainter painter);
void drawarrows(ctrl *c);
void DownNumberWheel(ctrl *c, coor p, u16 mods, ctpainter painter);
void MoveNumberWheel(ctrl *c, coor p, u16 mods, ctpainter painter);
void UpNumberWheel(ctrl *c, coor p, u16 mods, ctpainter painter);
void KeyNumberWheel(ctrl *c, u16 key, u16 mods, ctpainter painter);
void MoveKeyNumberWheel(ctrl *c, u16 code, u16 mods, ctpainter painter);
void RemoveNumberWheel(ctrl *c);
void PaintNumberWheel(ctrl *c);
// Gives or takes the keyboard of the wheel's field.
void numwhlactivate(ctrl *c, s16 on, ctpainter painter);
// The wheel's field made from scratch (reads and copies); 1 or 0.
u16 numwhlfield(ctrl *c);
// Mask character of a password field (0 unmasks); 0 out of memory.
u16 edpasschar(ctrl *c, u8 ch);

