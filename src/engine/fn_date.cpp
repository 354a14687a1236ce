// Date and time cores.
#include "engine/fn_date.h"

#include <cstring>

#include "lib/dates.h"

namespace {

// Builds and shifts date and time serials for the date functions. Values pass through the shared
// fields of lib/dates.h: a core sets yr, mo and dy, or hr, mn, sc and hn, and then calls the
// converter, so two conversions must not be interleaved. Input out of range comes back as an error
// code in fnres.
constexpr s32 YEAR_MIN = 100, YEAR_MAX = 2999;

s32 monthlen(s32 y, s32 m) { return m == 2 && leapyear(y) ? 29 : day_table[m]; }

// Serial of a checked calendar date.
double serial_of(s32 y, s32 m, s32 d) {
    yr = s16(y);
    mo = s16(m);
    dy = s16(d);
    return double(datetodays());
}

void copyword(clstr w, lstr out) {
    if (!w) {
        out[0] = 0;
        return;
    }
    std::memcpy(out, w, size_t(w[0]) + 1);
}

}  // namespace

fnres fd_addmonths(double serial, s16 n) {
    days_to_mmddyy(&serial);
    s32 m0 = s32(yr) * 12 + (mo - 1) + n;
    // Rounds down for negative month counts too: m0 = -1 gives y = -1 and m = 12, where plain
    // division would give year 0 and month 0.
    s32 y = m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    s32 m = m0 - y * 12 + 1;
    if (y < YEAR_MIN || y > YEAR_MAX) return fn_err(EV_DATE);
    s32 d = dy;
    s32 len = monthlen(y, m);
    if (d > len) d = len;
    return fn_ok(serial_of(y, m, d));
}

fnres fd_addyears(double serial, s32 n) {
    days_to_mmddyy(&serial);
    // The sum is 64 bits wide so that a huge n cannot wrap back into the valid years.
    s64 y = s64(yr) + n;
    if (y < YEAR_MIN || y > YEAR_MAX) return fn_err(EV_DATE);
    return fn_ok(serial_of(s32(y), mo, dy));
}

fnres fd_date(s32 y, s32 m, s32 d) {
    if (y >= 0 && y <= 99) y += 1900;
    if (y < YEAR_MIN || y > YEAR_MAX || m < 1 || m > 12 || d < 1 || d > monthlen(y, m))
        return fn_err(EV_DATE);
    return fn_ok(serial_of(y, m, d));
}

fnres fd_time(s32 h, s32 m, s32 s) {
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return fn_err(EV_TIME);
    hr = s16(h);
    mn = s16(m);
    sc = s16(s);
    hn = 0;
    return fn_ok(timetoserial());
}

fnres fd_addtime(double t, double n, int unit) {
    static const double unitval[3] = {0.0416666666666666, 0.000694444444444444, 1.1574074074074e-05};
    if (t < 0.0) return fn_err(EV_DOMAIN);
    return fn_ok(t + n * unitval[unit]);
}

fnres fd_daynameindex(s32 n) {
    if (n < DATE_MIN || n > DATE_MAX) return fn_err(EV_DOMAIN);
    // Serial 1 gives 0 and serial 0 gives 6; adding 7 keeps negative serials within 0..6.
    return fn_ok(double(((n - 1) % 7 + 7) % 7));
}

void fd_monthname(s32 month, lstr out) {
    copyword(month >= 1 && month <= 12 ? monthname[month] : nullptr, out);
}

void fd_dayname(s32 index, lstr out) { copyword(index >= 0 && index <= 6 ? dayname[index] : nullptr, out); }
