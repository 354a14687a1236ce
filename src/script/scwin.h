// Script windows: a script's source in a text field, learn mode and the
// window's scroll bars.
#pragma once
#include "controls/controls.h"
#include "lib/vxtypes.h"

struct wind;
struct wsrec;
struct scriptrec;

// A script window; begins with its window record (kind 7).
struct scwin {
    wind w;
    u16 modified;      // compiled with changes since the last save (no owner)
    ctrl field;        // the source's editor
    u32 learnlen;      // length of the last learned selection text; 0 none
    scriptrec *script; // one use held by the window
    wsrec *owner;      // the worksheet whose (control's) script this is
    rctg view[2];      // the field's rectangles: the port rectangle
};

// The front script window and its script; the learn window (null when
// learn mode is off); the window whose port the painter selects while a
// window is activated; the bar position of the last drag.
extern scwin *pscwin;
extern scwin *learnwind;
extern wind *everywin;
extern s16 new_pos;

// The worksheet whose script (or control script) the window edits, or null.
wsrec *scwinowner(scwin *w);
// 1 when the window's text is marked changed (editor flag 0x1000).
u16 scwinchanged(scwin *w);
// 1 when the window has unsaved changes: its text is marked changed or its
// text was compiled since the last save (the window's modified mark).
u16 scwinmodified(scwin *w);
// The text field of a script window.
ctrl *scwinfield(scwin *w);

// Opens a window on the script in *slot (when given and set), else on the
// script loaded from name (or made from text). 1, or 0 with the error
// (109: a compiled script without source).
u16 scopen(clstr name, const char *text, wsrec *owner, scriptrec **slot, u16 flags);
// Creates the window of a script under the title. 1, or 0 (no window).
u16 createwind(scriptrec *s, clstr title);
// Closes a script window (asking about unsaved changes is the caller's).
void scclose(wind *w);
// Binds the script to a new file (created) and retitles its window. The
// binding's result.
u16 screname(clstr name, scriptrec *s);
// Learn mode on (into the front script window) or off.
void sclearn(u16 on);
// Writes a learned line into the learn window: replace 0 a new line at the
// caret (a line end added), 1 replacing the last learned selection text.
// Nothing unless learn mode is on.
void sclearntext(const char *text, u16 replace);
// Recomputes pscwin, sss and learnwind from the window list.
void scsetpscwin();
// Sets both scroll bars of a script window from its field.
void scresetscrollbars(wind *w);
// Brings a script window's scroll bars up to date (null: nothing).
inline void scsetscroll(scwin *w) {
    if (w) scresetscrollbars(&w->w);
}
// The scroll slot (codes 1-13) and the scroll-bar slot (what: 0 drag,
// 1 set, 2 nothing).
void scscroll(wind *w, s16 code, u16 mods);
void scscrlbar(wind *w, s16 horizontal, s16 what, s16 value);
// Every-instance painter of script windows.
void sceveryinstance(ctdrawfn fn, ctrl *c);
// The first script window showing the script, or null.
scwin *scwinof(const scriptrec *s);
// 1 while the script runs or one of its handlers is busy.
u16 scinuse(const scriptrec *s);

// The numbers a script editor's bars are scaled by; 0 when there is
// nothing to scale (no text, no line metrics).
struct sbedit;
u16 scwin_scroll_view(wind *w, sbedit *e);
// The widest laid-out line of a field, in pixels.
s32 scfieldwidth(ctrl *c);
// Lines of a field's text: an empty text has none, a final line end opens
// no line of its own.
s32 scfieldlines(ctrl *c);

// Forgets every script window (tests).
void scwin_reset();
