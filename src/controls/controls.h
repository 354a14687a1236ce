// Controls, dialogs and text editing: the records and services the lower
// layers use.
#pragma once
#include "graphics/graphics.h"
#include "lib/geom.h"
#include "lib/vxtypes.h"
#include "shell/wind.h"

struct scriptrec;
struct sswin;
struct valrec;  // result entry of the evaluator
struct dlgrec;  // dialog record
struct edline;  // laid-out line of a field
struct edscrline;
struct ruler;   // paragraph format
struct run;     // style run

struct ctrl;
struct ctresp;
// A partial draw function of a control, run by an owner's painter with the
// origin at the control's top-left corner and clipped to its inner rectangle.
typedef void (*ctdrawfn)(ctrl *c);
// Every-instance painter of a window: runs fn wherever c is visible.
typedef void (*ctpainter)(ctdrawfn fn, ctrl *c);

// Control kinds.
enum {
    CT_BUTTON = 0, CT_FIELD = 1, CT_RADIO = 2, CT_CHECK = 3, CT_SCROLLBAR = 4, CT_SLIDEBAR = 5,
    CT_NUMBERWHEEL = 6, CT_LISTBOX = 7, CT_COLORPICKER = 8, CT_POPDOWN = 9, CT_ICONBUTTON = 10,
    CT_TEXTBUTTON = 11, CT_PATTERNPICKER = 12, CT_LINEPICKER = 13, CT_SYMBOLPICKER = 14,
};
// Control flags byte.
enum {
    CTF_TITLE = 0x01, CTF_NAME = 0x02, CTF_HIDDEN = 0x04, CTF_INACTIVE = 0x08, CTF_SORTED = 0x10,
    CTF_DIMMED = 0x20, CTF_RETURN = 0x40, CTF_UNPAINTED = 0x80,
};

// An embedded formula of a text field (edexp, not exp, which the maths
// library takes): its range in the text and its index
// in the sheet's formula table (12 bytes).
struct edexp {
    u32 start;
    u32 end;
    u16 formula;
    u16 spare;
};

// An item of a radio, check, list or pop-down control.
struct ctitem {
    lstr label;
    u8 qkpos;          // quick-key position
    u8 qk;             // quick-key character
    u16 state;
    rctg r;            // run-time hit rectangle
};
// A line of a line picker: width in twips and on the screen.
struct ctline {
    u16 twips;
    s16 pixels;
    rctg r;            // run-time hit rectangle
};
// A tab stop of a paragraph format.
struct tabstop {
    u16 position;
    u8 kind;
    u8 leader;
};
// A paragraph format of a text field.
struct ruler {
    u32 start;
    u16 indent1, indent2, indent3;
    u16 spacing;
    u16 ntabs;
    u8 spacingmode;
    u8 just;
    tabstop *tabs;
};
// A style run of a text field: from start on, font number font.
struct run {
    u32 start;
    u16 font;
};

// Edit record of a text field.
struct edrec {
    u16 fieldword;     // format word; alignment bits 0x3000
    s32 selstart;
    s32 selend;
    s32 length;
    s32 bufsize;
    u16 flags;         // EDF_...
    s16 nfonts;
    s16 nparas;
    s16 nruns;
    s16 nformulas;
    s16 maxlength;     // 0 no limit
    s16 horiz;         // pixels scrolled to the left
    s16 topmargin, bottommargin, leftmargin, rightmargin;  // twips
    s16 tabwidth;
    s16 curpara;
    s16 curline;
    s16 currun;
    u16 reserved;
    s16 topline;
    u8 mask;
    u8 reservedbyte;
    edscrline *visible;
    edline *lines;     // every line (each with its height) plus a closing entry
    fontrec *fonts;
    ruler *paras;
    run *runs;
    edexp *formulas;  // embedded formula ranges
    u8 *text;
    u8 *realtext;
    rctg view;         // text area: top, left, bottom, right
    s16 caretv, careth;
    s16 viscap;
    s16 linecap;
    s16 runcap;
    s16 nvisible;
    s16 nlines;
    s16 wrapwidth;
    s16 goalx;
    s16 sbwidth;
    ctrl *scrollbar;   // the field's own scroll bar, or null
};
// Forgets every block an edit record owns (a record whose bytes were copied
// or read holds pointers that are not its own); the counts stay.
inline void edforgetblocks(edrec *e) {
    e->visible = nullptr;
    e->lines = nullptr;
    e->fonts = nullptr;
    e->paras = nullptr;
    e->runs = nullptr;
    e->formulas = nullptr;
    e->text = nullptr;
    e->realtext = nullptr;
    e->scrollbar = nullptr;
}
enum {
    EDF_ACTIVE = 0x0001, EDF_LOCKED = 0x0002, EDF_NOWRAP = 0x0004, EDF_SINGLEFONT = 0x0008,
    EDF_RELAYOUT = 0x0010, EDF_PENDINGSTYLE = 0x0020, EDF_HASSCROLL = 0x0040, EDF_SCROLLPRESS = 0x0080,
    EDF_CHANGED = 0x1000,
};

// Control record: the common header, then the part of its kind.
struct ctrl {
    lstr name;
    lstr title;          // may be null
    scriptrec *script;   // may be null
    border frame;
    brush titlebrush;
    fontrec labelfont;
    fontrec font;        // contents font
    u32 colorword;
    u16 keymark;
    u8 ctkind;
    u8 flags;            // CTF_...
    u8 nameqkpos, titleqkpos;
    u8 nameqk, titleqk;
    void (*callback)(ctresp *);
    rctg inner;
    union {
        struct {
            u16 pressed;
            rctg face;
        } button;
        edrec field;     // kind 1
        struct {
            u16 selected;
            u16 count;
            ctitem *items;
        } radio;         // kind 2
        struct {
            u16 count;
            ctitem *items;
        } check;         // kind 3
        struct {
            double v[6];     // value, minimum, maximum, line step, page step, span
            u8 flags;        // SB_...
            rctg track, thumb, less, more;  // run-time geometry
            s16 travel;
            s16 thumblen;
            s16 dragoff;
        } scrollbar;     // kind 4
        struct {
            double v[5];     // value, minimum, maximum, step, span
            u16 w[3];        // major ticks, minor ticks, label format
            u8 flags;        // 1 vertical, 2 thumb dragged
            rctg track, thumb, scale;  // run-time geometry
            s16 travel;
            s16 dragoff;
        } slidebar;      // kind 5
        struct {
            double v[4];
            u16 numfmt;
            u16 arrows;      // run-time: pressed state of the arrows
            rctg up, down;   // run-time arrow rectangles
            rctg fieldr;     // run-time rectangle of the wheel's field
            ctrl *field;     // the wheel's own field, or null
            u16 downpressed, uppressed, tracking;  // run-time: the current press
        } numwheel;      // kind 6
        struct {
            u16 count;
            u16 w[2];
            u8 flags;
            ctitem *items;
            ctrl *scrollbar;  // run-time: the list's own scroll bar, or null
            rctg area;        // run-time: the rows
            rctg sbr;         // run-time: the scroll bar's rectangle
            s16 rows;         // run-time: visible rows
        } listbox;       // kind 7
        struct {
            u16 index;
            drcolor color;
            coor gridtl, gridbr;  // run-time grid corners
            coor cell;            // run-time cell width (h) and height (v)
        } colorpick;     // kind 8
        struct {
            u16 count;
            u16 w[3];        // top item, selected item (-1 none), width limit
            ctitem *items;
            rctg listarea, box, open;  // run-time geometry
            s16 rows;
        } popdown;       // kind 9
        struct {
            lstr text;
            u16 w[2];
        } textbutton;    // kind 11
        struct {
            drcolor c[2];
            u16 w;
            coor cell;       // run-time cell size
        } pattpick;      // kind 12
        struct {
            drcolor c[2];
            u16 w[2];
            u16 count;
            ctline *lines;
        } linepick;      // kind 13
        struct {
            drcolor color;
            u16 w;
            coor cell;       // run-time cell size
            s16 symsize;     // run-time symbol size in twips
        } sympick;       // kind 14
    } k;
};

// Control event context of a window that shows controls.
struct ctctx {
    ctrl *tracked;
    ctrl *active;
    ctrl *activefield;
    ctrl *keytarget;
    ctpainter painter;
};

// What a callback is told of an event.
struct ctresp {
    u16 event;  // 0 down, 1 double-click down, 2 move, 3 repeat, 4 chosen, 5 painted, 9 idle
    ctrl *control;
    rctg r;
    coor p;
    u16 mods;
};

// ---- Dialog records ---------------------------------------------------------

// One control of a dialog, or an entry of its selected controls: number
// (1, 2, ... in creation order), rectangle in screen pixels relative to the
// dialog window, the control (owned by the dialog's control list).
struct dlgitem {
    u16 number;
    rctg r;
    u16 spare;
    ctrl *control;
    dlgitem *next;
};
// A dialog: its own window first.
struct dlgrec {
    wind w;
    lstr title;            // or null
    rctg r;                // position and size in screen pixels
    ctctx ctx;
    brush back;
    u8 flags;              // 1 modal, 2 modeless with a title bar, 4 open
    u16 done;              // 0 while its modal loop runs
    ctrl *defctrl;         // Return presses it
    ctrl *cancelctrl;      // Escape presses it
    dlgitem *items;        // control list, in creation order
    dlgitem *selected;     // selected controls, newest first
    scriptrec *script;
    void (*callback)(ctresp *);
    dlgrec *next;
};
// A node of the selected dialogs.
struct dlgsel {
    dlgrec *dlg;
    dlgsel *next;
};

// ---- Shared state -----------------------------------------------------------

extern u16 inpaint;            // a script draws in a paint handler
extern dlgrec *DialogBoxes;    // every dialog, newest first
extern dlgsel *SelectDialogs;  // dialogs selected for editing, newest first

// ---- Message boxes and dialogs ---------------------------------------------

// strings[0] is the text, strings[1 .. count-1] the button labels (a null
// entry makes no button); def and cancel index that array (0 = none).
// Returns the chosen button's position among the buttons shown, counting
// from 1; 0 when the box cannot be made or one is already up.
s16 dgmessage(const uchar *const *strings, u16 count, s16 def, s16 cancel, clstr title);
// One-button notice (the OK word) under the standard title; returns 1.
s16 dlgmessage(clstr text);
// Gives control number of the dialog the response callback (nothing when
// there is no such control).
void SetControlEvents(dlgrec *dlg, u16 number, void (*callback)(ctresp *));
u16 UseDialog(dlgrec *d);

// ---- Command groups (argument bytes in, 1 done or 0) -----------------------

u16 ctcmd(u8 *args);
u16 dgcmd(u8 *args);
u16 dgset(u8 *args);
u16 drawcmds(u8 *args);
u16 edset(ctrl *field, u8 *args, ctpainter painter);
// Compiles the script argument into the selected controls of every selected
// dialog (the dialog itself when none is selected).
u16 ctscript(u8 **cursor);

// ---- Script drawing ---------------------------------------------------------

u16 drawinit(coor topleft, coor bottomright);
void drawfini();
u16 drawset(u8 *args);
void drawtextlength(clstr text, double *result);
void drawtextheight(double *result);
// A new viewport (device pixels) with the default world; 0 when empty.
u16 drawview(coor topleft, coor botright);
void draw_reset();
// The drawing state, for tests.
struct drawinfo {
    u16 good;
    rctg view;
    double minx, miny, minz, sclx, scly, sclz, curx, cury;
    u16 dims, sqar, saveclipcount;
    coor3d maxi;
};
void drawstate(drawinfo *out);

// ---- Controls -----------------------------------------------------------------

// Builds a text field in rec (allocated when null) with that contents font.
ctrl *ctaddfield(ctrl *rec, fontrec *font);
void CTValue(u16 id, u16 item, valrec *out, u16 wantnumber, sswin *w);

// The stored form of a control (no record head), through the file layer's
// serialiser; 1 or 0.
u16 CTWrite(ctrl *c);
// Reads a control's stored form and rebuilds its run-time parts; the
// control, or null.
ctrl *CTRead();

// Message boxes show on the screen (the program sets it at start); else,
// as in tests and headless runs, they answer from the queue of answers.
extern u16 dgshowboxes;

// Scripted answers of text questions (drivers and tests): each question
// takes the next answer; with none left it is refused. Answers are wiped
// from memory once taken or cleared.
void dgpushanswer(clstr answer);
void dgclearanswers();
// The next answer into out (a 256-byte buffer); 0 when there is none.
u16 dgpopanswer(lstr out);

// ---- Text fields ------------------------------------------------------------

void edactivate(ctrl *field, s16 on, ctpainter painter);
void edwinactivate(ctrl *field, ctpainter painter);
u16 edloadtext(ctrl *field, const u8 *chars, s32 n, ctpainter painter);
void eddispose(ctrl *field);
void edpaint(ctrl *field);
u16 edkey(ctrl *field, u8 key, u16 mods, ctpainter painter);
void edmovekey(ctrl *field, s16 code, u16 mods, ctpainter painter);
void edmousedown(ctrl *field, coor p, u16 mods, ctpainter painter);
void edmousemove(ctrl *field, coor p, u16 mods, ctpainter painter);
void edselect(ctrl *field, s32 a, s32 b, ctpainter painter);  // 0x7FFFFFFF: end of text
void edlineselect(ctrl *field, s32 line, ctpainter painter);
u16 edinview(ctrl *field, u16 edge, ctpainter painter);
void edsetline(ctrl *field, s32 line, ctpainter painter);
void edsethoriz(ctrl *field, s32 offset, ctpainter painter);
void edsetjust(ctrl *field, s32 value, ctpainter painter);
u16 edreplace(ctrl *field, s32 from, s32 to, const u8 *chars, s32 n, ctpainter painter);
u16 edclipboard(ctrl *field, s16 op, ctpainter painter);
u16 eddelete(ctrl *field, ctpainter painter);
s32 edcalcline(ctrl *field, edline *line, edscrline *out, u16 measure);
void edgetset(ctrl *field, fontrec **font, u16 **format);
u16 edlockfield(ctrl *field);
u16 edcalcfield(ctrl *field);

// The every-instance painters of worksheet windows and help windows.
void chcteveryinstance(ctdrawfn fn, ctrl *c);
void hpcteveryinstance(ctdrawfn fn, ctrl *c);

// ---- Control records, items and events ---------------------------------------

extern u16 showqk;        // quick keys underlined in control texts
extern u16 useqk;         // dialogs take quick keys
extern u16 remdlg;
extern u16 ctrelsize;     // new scroll bars get a proportional thumb
extern ctrl *msgcontrol;  // the control whose script runs, or null
extern u16 didscript;     // a move response went out with the pointer outside
// Back to the start-up settings (tests).
void controls_reset();

// Fills the header of a record whose kind is set; 1, or 0 out of memory.
u16 CTAddControl(ctrl *c, clstr label);
ctrl *CTAddButton(clstr label);
ctrl *CTAddRadio();
ctrl *CTAddCheck();
ctrl *CTAddScrollBar();
ctrl *CTAddSlideBar();
ctrl *CTAddColorPicker();
ctrl *CTAddIconButton();
ctrl *CTAddTextButton(clstr text);
ctrl *CTAddPatternPicker();
ctrl *CTAddLinePicker();
ctrl *CTAddSymbolPicker();
// A zero-filled record of the whole size with the kind set and the header
// filled (kinds whose creators come later); null out of memory.
ctrl *ctnewrecord(u8 kind, clstr label);
ctrl *ctcopy(ctrl *c);
void CTRemove(ctctx *ctx, ctrl *c);
void CTGetSet(ctrl *c, void *pen, void *brush, border **frame, fontrec **font, u16 **just);
// Size of a kind's record (header and kind part), by kind.
extern const u32 ctrlsizes[15];

// Quick key of a label: stored text without '@' marks, position and key.
u16 getquickkeys(clstr label, u8 *pos, u8 *ch, lstr *stored);
u16 ctadditem(ctrl *c, clstr label, u16 block);
void remctrlitems(ctrl *c);
u16 getptrs(ctrl *c, ctitem **items, u16 *count);
u16 getpptrs(ctrl *c, ctitem ***items, u16 **count);
u16 do_names(const ctitem *src, u16 count, ctrl *target);
u16 disnonzero(double v);
void ctgreybrush(brush *b, drcolor color, drcolor back);
void ctcpyborder(const ctrl *from, ctrl *to);

// Events. A placement is the outer rectangle in window coordinates then
// the clip rectangle.
typedef void (*ctmousefn)(ctrl *, coor, u16, ctpainter);
typedef void (*ctkeyfn)(ctrl *, u16, u16, ctpainter);
typedef void (*ctonefn)(ctrl *);
extern const ctmousefn DownFuncs[15], UpFuncs[15], MoveFuncs[15];
extern const ctkeyfn KeyFuncs[15], MoveKeyFuncs[15];
extern const ctonefn RemoveFuncs[15], PaintFuncs[15];
// 1 when the window point is on the field's own scroll bar (laid out for
// the placement): a press there leaves the keyboard where it was.
u16 CTOnFieldBar(ctrl *c, rctg *placement, coor p);
u16 CTMDown(ctctx *ctx, ctrl *c, rctg *placement, coor p, u16 mods);
u16 CTMMove(ctctx *ctx, rctg *placement, coor p, u16 mods);
u16 CTMUp(ctctx *ctx, rctg *placement, coor p, u16 mods);
u16 CTKeys(ctctx *ctx, rctg *placement, u16 ch, u16 mods);
u16 CTMKeys(ctctx *ctx, rctg *placement, u16 code, u16 mods);
void do_response(u16 code, ctrl *c, coor p, u16 mods, rctg *r);
u16 ctactivate(ctctx *ctx, ctrl *c, s16 on);
u16 mouseincontrol(ctrl *c, coor p);
u16 mousestillincontrol(ctrl *c, coor p);
// Sets the inner rectangle for a control shown in {0, 0, height, width}.
void CTFixUp(ctrl *c, rctg *outer);
double getvalue(ctrl *c, s16 index);
void getstring(ctrl *c, s16 index, lstr out);
u16 range_err(ctrl *c, s16 index);
void RemoveTextButton(ctrl *c);
void RemoveLinePicker(ctrl *c);
void RemoveListBox(ctrl *c);
// Horizontal resolution of the screen.
s16 scrdpix();

// Item references and positions, picker grids.
u16 getitemindex(u8 **cursor, ctrl *c, ctitem **items, s16 *index);
s16 getitempos(coor p, s16 first, s16 last, const ctitem *items, s16 def);
void getpickrctg(s16 rows, s16 cols, coor topleft, coor botright, coor cell, s16 index, rctg *out);
s16 getpickpos(coor p, s16 rows, s16 cols, coor topleft, coor botright, coor cell, s16 current);

// ---- Painting and geometry ------------------------------------------------------

// Paints a control at its placement (outer rectangle, clip), or with null
// in its own inner rectangle.
void CTPaint(ctrl *c, rctg *placement);
s16 titlesize(ctrl *c);
void draw_title(ctrl *c, rctg *r);
void draw_name(ctrl *c, rctg *r);
s16 getx(s16 vsize);
void DrawLeftArrow(ctrl *c, coor topleft, coor botright, u16 pressed);
void DrawRightArrow(ctrl *c, coor topleft, coor botright, u16 pressed);
void DrawUpArrow(ctrl *c, coor topleft, coor botright, u16 pressed);
void DrawDownArrow(ctrl *c, coor topleft, coor botright, u16 pressed);
void MOTIFDrawRadioOff(ctrl *c, coor topleft, coor botright);
void MOTIFDrawRadioOn(ctrl *c, coor topleft, coor botright);
void ctpaintradio(ctrl *c, s16 item);
void ctpaintcheckbox(ctrl *c, s16 item);
void ctpaintlbitem(ctrl *c, s16 item, coor topleft, coor botright);
void NumFixUp(ctrl *c);
void drawpickhilite(ctrl *c, coor topleft, coor botright);
// The light and dark edge brushes of a control's bevels (colour, back).
void ctshades(const ctrl *c, brush *light, brush *dark);

// ---- Shared text and layout -----------------------------------------------------

s16 ctqrytextlength(clstr label);
// Draws text at p (baseline) with the quick key at pos underlined when shown.
void CTDrawText(coor p, clstr text, u8 pos);
// Word-wraps text into width: breaks[i] = 1 marks the last position of a line.
void ctgetlines(clstr text, s16 width, u8 breaks[256]);
// Size of the lines: h the widest line, v the height.
void ctsizelines(clstr text, const u8 breaks[256], coor *size);
void ctdrawlines(clstr text, const u8 breaks[256], coor topleft, coor botright, u16 vertical, u16 just);
u16 item_cursor(coor p, const ctitem *items, u16 count);
u16 CTCursor(ctrl *c, coor p, rctg *placement);
// Lays out the items of a Radio or Check in its inner rectangle.
void itemfix(ctrl *c);

// ---- Every-instance painting ----------------------------------------------------

// Runs fn on c at its placement in window w, or invalidates the clip
// rectangle when it already waits to be painted.
void doit(ctdrawfn fn, wind *w, ctrl *c, rctg *placement);
// doit when c is target or holds it (a field's or list's scroll bar, a
// wheel's field); 1 when it painted or invalidated.
u16 everyctrl(ctdrawfn fn, ctrl *c, ctrl *target, wind *w, rctg *placement);

// ---- Dialog buttons -------------------------------------------------------------

u16 dgaddonectrl(dlgrec *d, coor topleft, coor botright, ctrl *c);
u16 DGAddButton(clstr label, coor topleft, coor botright);
u16 dgaddtextbutton(u8 **cursor, clstr text);
u16 dgaddbuttons(const uchar *const *labels, u16 count, coor topleft, coor botright, u16 flag);

// ---- Scroll bar -----------------------------------------------------------------

enum {
    SB_VERTICAL = 0x01, SB_DRAG = 0x02, SB_PAGELESS = 0x04, SB_PAGEMORE = 0x08, SB_LESSHELD = 0x10,
    SB_MOREHELD = 0x20, SB_PROPORTIONAL = 0x40, SB_LIST = 0x80,
};
void sbfixup(ctrl *c);
s16 getthumbsize(ctrl *c);
s16 getpos(ctrl *c, double value);
void PaintScrollBar(ctrl *c);
void ctpaintarrow(ctrl *c, u16 which);
void ctpaintthumb(ctrl *c);
void ctpaintgrey(ctrl *c);
void setthumb(ctrl *c);
void movethumb(ctrl *c, double change, ctpainter painter);
void DownScrollBar(ctrl *c, coor p, u16 mods, ctpainter painter);
void MoveScrollBar(ctrl *c, coor p, u16 mods, ctpainter painter);
void UpScrollBar(ctrl *c, coor p, u16 mods, ctpainter painter);

// ---- Buttons, check boxes and radio groups --------------------------------------

void ctfixbutton(ctrl *c);
void ctpaintbutton(ctrl *c);
void PaintButton(ctrl *c);
void DownButton(ctrl *c, coor p, u16 mods, ctpainter painter);
void MoveButton(ctrl *c, coor p, u16 mods, ctpainter painter);
void UpButton(ctrl *c, coor p, u16 mods, ctpainter painter);
void PaintTextButton(ctrl *c);
// A check item's state after a click.
u16 changesel(u16 state);
void DownCheck(ctrl *c, coor p, u16 mods, ctpainter painter);
void MoveCheck(ctrl *c, coor p, u16 mods, ctpainter painter);
void drawcheck(ctrl *c);
void PaintCheck(ctrl *c);
// Mode 1 checks, 2 greys (three-state), 0 unchecks an item.
void checkselect(ctrl *c, s16 item, ctpainter painter, u16 mode);
void DownRadio(ctrl *c, coor p, u16 mods, ctpainter painter);
void MoveRadio(ctrl *c, coor p, u16 mods, ctpainter painter);
void drawradio(ctrl *c);
void PaintRadio(ctrl *c);
void radioselect(ctrl *c, s16 item, ctpainter painter);

// ---- Pickers --------------------------------------------------------------------

void ColorFixUp(ctrl *c);
void PaintColorPicker(ctrl *c);
void drawclrborder(ctrl *c);
void clrregbox(ctrl *c, s16 cell, u16 paint);
void clrmiddle(ctrl *c, rctg r, u16 paint);
void clrhilite(ctrl *c, s16 cell);
void drawclrbox(ctrl *c);
void DownMoveColorPicker(ctrl *c, coor p, u16 mods, ctpainter painter);
void UpColorPicker(ctrl *c, coor p, u16 mods, ctpainter painter);
// Paints a colour sample in a modal dialog.
void ctpntsample(s16 red, s16 green, s16 blue);
void ctpntbars();
void pattfixup(ctrl *c);
void pattregbox(ctrl *c, s16 cell, u16 paint);
void PaintPatternPicker(ctrl *c);
void DownMovePatternPicker(ctrl *c, coor p, u16 mods, ctpainter painter);
void symfixup(ctrl *c);
void symregbox(ctrl *c, s16 cell, u16 paint);
void PaintSymbolPicker(ctrl *c);
void DownMoveSymbolPicker(ctrl *c, coor p, u16 mods, ctpainter painter);
// Appends a line width (twips) to a line picker; 0 out of memory.
u16 addlineitem(ctrl *c, s16 twips);
void LineFixUp(ctrl *c);
// A line's label: its width in points with two decimals and a blank.
void ctlinelabel(u16 twips, uchar *out);
void PaintLinePicker(ctrl *c);
void drawlinebox(ctrl *c);
void DownMoveLinePicker(ctrl *c, coor p, u16 mods, ctpainter painter);

// ---- Slide bar ------------------------------------------------------------------

void SlideFixUp(ctrl *c);
// The label of major tick i (from the left, or from the top when vertical).
void slidelabel(ctrl *c, s16 i, uchar *out);
void PaintSlideBar(ctrl *c);
void slidethumb(ctrl *c);
void drawslidebar(ctrl *c);
void DownSlideBar(ctrl *c, coor p, u16 mods, ctpainter painter);
void MoveSlideBar(ctrl *c, coor p, u16 mods, ctpainter painter);
void UpSlideBar(ctrl *c, coor p, u16 mods, ctpainter painter);

// ---- List box -------------------------------------------------------------------

extern u16 list_index;  // the item a list paint function or scroll step takes
ctrl *CTAddListBox();
void ListFixUp(ctrl *c);
void drawitem(ctrl *c);
void drawitems(ctrl *c);
void scrolllist(ctrl *c);
void doscrollbar(ctrl *c, ctpainter painter);
void dolistbox(ctrl *c, ctpainter painter);
void PaintListBox(ctrl *c);
void DownListBox(ctrl *c, coor p, u16 mods, ctpainter painter);
void MoveListBox(ctrl *c, coor p, u16 mods, ctpainter painter);
void UpListBox(ctrl *c, coor p, u16 mods, ctpainter painter);
// Mode 0 deselects, 1 selects, 2 makes the item the sole selection on top.
void listboxselect(ctrl *c, s16 item, ctpainter painter, s16 mode);
void lbcmditem(ctrl *c, s16 item, ctpainter painter);
void putontop(ctrl *c, s16 item, ctpainter painter);
s16 getlastpos(ctrl *c);
void gettoppos(ctrl *c, s16 top);
void listboxturnoff(ctrl *c, ctpainter painter);
// The list sub-commands 70-79 (first byte the code); 1 done, 0 failed.
// *paint is cleared when the control needs no repainting afterwards.
u16 listboxcmd(u8 *cmd, ctrl *c, u16 *paint, ctpainter painter);

// ---- Pop-down list --------------------------------------------------------------

ctrl *CTAddPopDown();
void PopFixUp(ctrl *c);
void PaintPopDown(ctrl *c);
void DrawPopDown(ctrl *c);
void drawentry(ctrl *c);
void paintuparrow(ctrl *c);
void paintdownarrow(ctrl *c);
s16 whereinlist(coor p, ctrl *c);
void scrollpop(ctrl *c, u16 down, ctpainter painter);
void PopInval(ctrl *c);
void DownPopDown(ctrl *c, coor p, u16 mods, ctpainter painter);
void MovePopDown(ctrl *c, coor p, u16 mods, ctpainter painter);
void UpPopDown(ctrl *c, coor p, u16 mods, ctpainter painter);
