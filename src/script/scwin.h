// Script windows as the engine sees them.
#pragma once
#include "controls/controls.h"
#include "lib/vxtypes.h"

struct wind;
struct wsrec;
struct scwin;  // begins with its window record (kind 7)

// The worksheet whose script (or control script) the window edits, or null.
wsrec *scwinowner(scwin *w);
// 1 when the window's text is marked changed (editor flag 0x1000).
u16 scwinchanged(scwin *w);


// The text field of a script window.
ctrl *scwinfield(scwin *w);
// Brings the window's scroll bars up to date with its field.
void scsetscroll(scwin *w);
// Every-instance painter of script windows.
void sceveryinstance(ctdrawfn fn, ctrl *c);
// Hands a line that runs to the learn window (line end added); nothing
// unless learn mode is on.
void sclearntext(const char *line, u16 flags);
// The script window that records in learn mode, or null.
extern scwin *learnwind;

// Closes a script window (asking about unsaved changes is the caller's).
void scclose(wind *w);

// The numbers a script editor's bars are scaled by; 0 when there is
// nothing to scale (no text, no line metrics).
struct sbedit;
u16 scwin_scroll_view(wind *w, sbedit *e);
