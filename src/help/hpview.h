// The help viewer's own operations: topics, layout, the window and its
// button bar, drawing and scrolling.
#pragma once
#include "help/help.h"

// A font of a run or segment.
struct hpfont {
    drcolor color;
    u8 font, size, style;
};

// ---- Topics and layout --------------------------------------------------------
// Loads topic (a contents index) and lays it out, anchor the start of an
// anchor run (-1 none). 1; on failure the error (300 then 301, or 301) and
// the window is closed; 314 and 0 for a window that is not a help window.
u16 hpdotopic(s16 topic, s16 anchor, wind *w);
// Releases the current topic: its data and the line table.
void hpfreetpcinfo(hlprec *h);
// Fits the bar and lays the current topic out again. 1, or 0 on a memory
// shortage (the lines are then gone).
u16 hpformat(hlprec *h, s16 anchor);
// Frees the first count lines' segments and the line table.
void formerr(hlprec *h, s32 count);
// The top line that puts the target line near the window's middle.
void hpsettop(hlprec *h);
// Width in pixels of n characters in font f (sets f).
s32 hptextwidth(fontrec *f, const uchar *chars, s32 n);
// A bullet paragraph's mark, the bullet of the internal character set
// alone: the screen's fonts have no glyph for it, so it is drawn as a disc
// (of hpbulletsize pixels in the current font) followed by as much space.
constexpr uchar HP_BULLET = 0xA5;
inline bool hpisbullet(const uchar *chars, s32 n) { return n == 1 && chars[0] == HP_BULLET; }
s16 hpbulletsize();
// The font record of a segment (family from the file's font table).
fontrec hpsegfont(const hlprec *h, const hlpseg *s);

// ---- The window ------------------------------------------------------------------
// Makes a help window on the file, ready to show topic (from 0). 1; on
// failure the caller frees the record (hpfreehelp).
u16 helpinit(hlprec **slot, clstr name, s16 topic);
void hpfreehelp(hlprec *h);
void hpclosewindow(wind *w);
void hpsizewindow(wind *w, coor size);
void hpzoomwindow(wind *w, s16 how);
void hpactivatewindow(wind *w, s16 active, s16 drop);
void hpbuttonfit(hlprec *h);
u16 hpidxsetup(hlprec *h);
void hpinval(u8 oldnext, u8 newnext, u8 oldprev, u8 newprev, hlprec *h);
void hpmousemove(wind *w, coor p, u16 mods);
void hpmousedown(wind *w, coor p, u16 mods);
void hpmouseup(wind *w, coor p, u16 mods);
// Fills the related-topics pop-down from the loaded topic. 1 or 0.
u16 hpfillrelated(hlprec *h);
// Empties the related-topics pop-down.
void hpemptyrelated(hlprec *h);
// Dims (1) or undims (0) a bar item.
void hpdim(hlprec *h, u16 item, u16 dim);
u8 hpflags(hlprec *h, u16 item);
hpbar *hpitem(hlprec *h, u16 item);
// The window as a help window of this viewer, or null.
hlprec *hpashelp(wind *w);
// The front window as a help window, or null.
hlprec *hpfront();

// Button callbacks.
void hppopmenu(ctresp *r);
void hpnext(ctresp *r);
void hpprev(ctresp *r);
void hptopics(ctresp *r);
void hpindex(ctresp *r);

// ---- Drawing and scrolling ---------------------------------------------------------
void hppaintwindow(wind *w, coor topleft, coor bottomright);
void hpscrollwindow(wind *w, s16 code, u16 mods);
void hpsetscrollbars(hlprec *h);
void hpscrollbar(wind *w, s16 horizontal, s16 what, s16 value);
// Baseline of line i when line top is drawn first (i >= top).
s32 hpbaseline(const hlprec *h, s32 i);
// Recomputes the last visible line.
void hplastvisible(hlprec *h);

// ---- Commands ---------------------------------------------------------------------
s16 helpopen(clstr name);

// Test hooks: the callbacks' run of "@" command lines goes through here.
extern u16 (*hprun)(const char *text);
