// Operating-system services: the clock, timed waits and the bell.
#pragma once
#include <ctime>

#include "lib/vxtypes.h"

// Fills the shared date and time fields (lib/dates.h) from the local time;
// hn is 0 (whole seconds).
void OSGetDateTime();
// Starts the timer: ostimerstart = the clock now, in seconds.
void OSTimerStart();
// Waits n hundredths of a second, rounded to whole seconds, running the
// event loop; a key or button press ends the wait.
void OSTimerFor(s32 n);
// Waits until n hundredths after the last OSTimerStart, likewise.
void OSTimerUntil(s32 n);
// Hundredths since OSTimerStart, in whole seconds times 100.
s32 OSTimerCount();
// Ring the display's bell; 1.
u16 OSSound();
u16 OSNamedSound(clstr name, s32 arg);
// Does nothing; 1.
u16 OSParseNote(s32 a, s32 b, s32 c);
// A hook around message boxes and the compiler; does nothing.
void OSEmergency(s16 code);

// Seconds of a wait of n hundredths: (n + 50) div 100, truncating toward
// zero, in 64 bits.
s64 os_wait_seconds(s32 n);

extern time_t ostimerstart;
// The clock of the timers (the event loop's clock, loop_clock).
time_t os_clock();
// The local-time source of OSGetDateTime (time() unless a test replaces it).
extern time_t (*os_date_clock)();
void reset_os_state();
