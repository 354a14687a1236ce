// The event loop and its services to the lower layers: flushing pending
// painting, timed waits, peeking for user input, the abort key, and the
// idle work.
#pragma once
#include <ctime>

#include "lib/geom.h"
#include "lib/vxtypes.h"

struct wind;

// Processes pending exposures, configure reports and own events at once,
// so that every window is up to date. Nothing without a display.
void WNUpdateWindows();
// 1 when a key press or a button press is among the events already
// queued (nothing is removed), else 0 (also without a display).
u16 WNIsKey();
// 1 when a key press is among the events already queued (nothing is
// removed), else 0 (also without a display). The presses one look counts
// are taken as still queued until the loop has taken that many.
u16 WNKeyQueued();
// The first key or button press queued, nothing removed; false when there
// is none, or when presses are held back for a menu.
bool WNNextPress(union _XEvent *e);
// Takes that press out of the queue.
void WNTakePress(const union _XEvent *e);
// When aborting is allowed and not yet asked for: takes the first queued
// abort key (Cancel, or period or keypad decimal with Control) out of the
// queue and sets doabort; the queue is looked through at most once in 20
// ms of abort_clock, and at the next call whenever WNIsKey saw the key
// among the presses. Returns doabort (0 without a display).
u16 WNAbort();
// Asks the main loop to end (and long operations to stop).
void WNQuit();

// The program's only event loop. modal: the modal window whose loop this
// is, or null; done: the loop's done flag, or null for waits and flushes;
// deadline: clock time (seconds) at which a wait ends, 0 none, -1 flush
// what is pending and return.
void modalloop(wind *modal, u16 *done, time_t deadline);
// One idle pass; 1.
u16 Idle_proc();

// Position of the last button or motion event, in window pixels.
extern coor mousecoor;

extern u16 allowabort, doabort;  // painton: sheetwin/sheetwin.h
extern u16 scroll_incr_down, scroll_decr_down;
extern u32 idle_count, idle_freq;
extern u16 misdown, repeating;
extern u32 misdown_count;
extern u16 first_time_menu, no_more_menu;
extern u8 hasBackSpaceKey;  // keycode of BackSpace, 0 when none

// The clock the loop reads (time() unless a test replaces it).
extern time_t (*loop_clock)();
// The monotonic clock in milliseconds.
long steady_ms();
// The clock in milliseconds that spaces WNAbort's looks at the queue
// (the monotonic clock unless a test replaces it).
extern long (*abort_clock)();

// Test hooks: without a display WNIsKey answers 1 from its (after + 1)-th
// call on, WNAbort 1 after `after` more calls (negative: never).
void loop_test_iskey_after(int after);
void loop_test_abort_after(int after);
int loop_test_iskey_calls();
// Calls of WNUpdateWindows since the reset.
int loop_test_updates();
// Looks of WNAbort at the X queue since the reset.
int loop_test_abort_polls();

// Forgets the loop's state and the test hooks (tests).
void reset_event_state();
