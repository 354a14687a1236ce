// The window layer: creating, activating and closing windows, the event
// dispatch into the handler slots, and the own event queue.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"
#include "shell/wind.h"

union _XEvent;
struct _WidgetRec;
struct fontrec;

// ---- State ------------------------------------------------------------------------

extern u16 XdeActive_flag;  // 1 while an activate slot runs
extern u16 set_active;      // the program itself gave a window the focus
extern u16 sys_config;      // a move or size slot runs for a configure report
extern u16 Border_Set;      // the frame sizes were measured
extern u16 in_zorpaint;     // 1 while an update slot runs
extern u32 last_event_time; // X time of the last key, button or motion event
extern u16 compose;         // the menu bar was entered from the keyboard
extern unsigned long save_window;  // window to give the focus back to

// ---- Activation ---------------------------------------------------------------------

void WNSetActiveWindow(wind *w);
void WNActivateWindow(wind *w, s16 active, s16 drop);
// Makes the shell (a dialog's) transient for the front window's shell, or
// for the top-level shell when no window is in front.
void WNTransientForFront(struct _WidgetRec *shell);
// Gives the keyboard back to the front window by the focus policy.
void WNFocusFront();
// Colours of the current port: total_colors for a colour port, else 2.
u32 WNNrColors();
u16 WNGetFontList(uchar ***names, u16 *count);
u16 WNGetFontSizeList(u16 **sizes, u16 *count, clstr family);
u16 WNRealFont(const fontrec *f);

// ---- Creating and closing -----------------------------------------------------------

enum { WN_ICONIC = 0x4000 };
u16 WNCreateDocWindow(wind *w, const rctg *r, clstr title, const docfuncs *funcs, s16 kind, u16 flags);
u16 WNCreateDialogWindow(wind *w, const rctg *r, clstr title, const docfuncs *funcs);
u16 WNCreateModelessWindow(wind *w, const rctg *r, clstr title, const docfuncs *funcs);
void WNChangeWindowName(wind *w, clstr name);
// Waits for the window's first exposure, at most 2 s; 1 when it came.
u16 WNWaitForExpose(unsigned long xw);
void delete_callback(struct _WidgetRec *widget, void *client, void *call);

// ---- Event dispatch -----------------------------------------------------------------

void Process_Event(struct _WidgetRec *widget, void *client, union _XEvent *event, char *cont);
// The keyboard mapping changed: refresh it and hasBackSpaceKey.
void mapping_notify(union _XEvent *event);
// Control 1 and Shift 2 as they were at the last press of button 1.
extern u16 press_mods;
// The window record of an X window (its xwin), or null.
wind *find_xwin(unsigned long xw);
// 1 when window xw is top or also, or lies inside one of them.
u16 WNWithin(unsigned long xw, unsigned long top, unsigned long also = 0);

// ---- Own queue ----------------------------------------------------------------------

// Kind 0: data two s16 (active, drop); kind 1: an XRectangle.
void enterEvent(wind *w, u16 kind, void *data);
void queue_activation(wind *w, s16 active, s16 drop);
void flushWindowQ(wind *w);
void doZORPaint(wind *w);
void doExposeEvent(wind *w, union _XEvent *ev);
// The current port's rectangle r is to be painted.
void WNInvalidateRectangle(rctg r);
// 1 when r meets the current port's update region.
u16 WNIntInvalidateRectangle(rctg r);
// Clips r to the visible part of the current port; 0 when none is.
u16 WNIntVisRectangle(rctg *r);

// Entries queued and entries in the ring (tests, benchmark).
u32 ownqueue_count();
u32 ownqueue_ring();

// Clock hook of the exposure wait, in milliseconds (tests).
extern u64 (*window_clock_ms)();

// Forgets the window layer's state (tests): the list, the queue, the flags.
void reset_window_state();
void reset_ownqueue();
void reset_dispatch_state();
