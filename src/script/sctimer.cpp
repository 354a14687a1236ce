// The timer and sound commands: a stopwatch, waits in the event loop, and
// the bell.
#include <cmath>

#include "script/cmdgroups.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"
#include "shell/os.h"

s32 timerhundredths(double t) {
    if (!std::isfinite(t) || t <= 0) return 0;
    double n = t * 100.0 + 0.5;
    if (n >= 2147483647.0) return 2147483647;
    return s32(n);
}

u16 sstimer(u8 *args) {
    u8 *cur = args;
    u8 sub = 0;
    if (!clipraw(&cur, &sub)) return 0;
    if (sub == 0) {
        OSTimerStart();
        return 1;
    }
    u16 saved = sspntflags;
    sspntflags = 8;
    ssupdatews(1);
    sspntflags = 0;
    double t = 0;
    u16 r = clipdbl(&cur, &t);
    if (r) {
        s32 n = timerhundredths(t);
        if (sub == 1)
            OSTimerUntil(n);
        else
            OSTimerFor(n);
    }
    sspntflags = saved;
    return r;
}

// The shell's sound service rings the bell whatever the name; the
// duration goes with it, the tune text has nowhere to go.
u16 sssound(u8 *args) {
    u8 *cur = args;
    u8 sub = 0;
    uchar name[LSTR_BUF], text[LSTR_BUF];
    if (!clipraw(&cur, &sub)) return 0;
    if (sub == 0) {
        if (!clipper(&cur, name)) return 0;
        return OSNamedSound(name, 120);
    }
    if (sub == 1) {
        s16 duration = 0;
        if (!clipper(&cur, name) || !clipshort(&cur, &duration) || !clipper(&cur, text)) return 0;
        return OSNamedSound(name, duration);
    }
    return 0;
}
