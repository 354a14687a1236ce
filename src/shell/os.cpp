// Operating-system services: the clock, timed waits and the bell.
#include "shell/os.h"

#include "lib/dates.h"
#include "shell/event.h"
#include "shell/startup.h"

time_t ostimerstart = 0;

namespace {
time_t date_now() { return std::time(nullptr); }
}  // namespace

time_t (*os_date_clock)() = date_now;

time_t os_clock() { return loop_clock(); }

void OSGetDateTime() {
    std::time_t now = os_date_clock();
    std::tm tm{};
    localtime_r(&now, &tm);
    yr = s16(tm.tm_year + 1900);
    mo = s16(tm.tm_mon + 1);
    dy = s16(tm.tm_mday);
    hr = s16(tm.tm_hour);
    mn = s16(tm.tm_min);
    sc = s16(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // a leap second counts as 59
    hn = 0;
}

void OSTimerStart() { ostimerstart = os_clock(); }

s64 os_wait_seconds(s32 n) { return (s64(n) + 50) / 100; }

namespace {
// Runs the loop until the deadline; a deadline that is no later clock
// reading (or would read as "no deadline") makes one flushing pass.
void wait_until(s64 deadline) {
    if (deadline <= 0) deadline = -1;
    modalloop(nullptr, nullptr, time_t(deadline));
}
}  // namespace

void OSTimerFor(s32 n) { wait_until(s64(os_clock()) + os_wait_seconds(n)); }

void OSTimerUntil(s32 n) { wait_until(s64(ostimerstart) + os_wait_seconds(n)); }

s32 OSTimerCount() {
    s64 d = s64(os_clock()) - s64(ostimerstart);
    s64 h = d * 100;
    if (h > 2147483647) h = 2147483647;
    if (h < -2147483647) h = -2147483647;
    return s32(h);
}

u16 OSSound() {
    macbeep();
    return 1;
}

u16 OSNamedSound(clstr, s32) {
    macbeep();
    return 1;
}

u16 OSParseNote(s32, s32, s32) { return 1; }

void OSEmergency(s16) {}

void reset_os_state() {
    ostimerstart = 0;
    os_date_clock = date_now;
}
