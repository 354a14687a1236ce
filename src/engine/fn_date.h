// Date and time cores of the date functions. Dates are serials of the
// valid years 100-2999; the shared date fields of lib/dates.h carry the
// calendar parts.
#pragma once
#include "engine/fn_common.h"

// 106: the date n months later, the day cut to the new month's length.
fnres fd_addmonths(double serial, s16 n);
// 107: the date with n added to the year (the day is not adjusted).
fnres fd_addyears(double serial, s32 n);
// 108: the date of year, month and day (years up to 99 mean 1900 + y).
fnres fd_date(s32 y, s32 m, s32 d);
// 117: the time of hour, minute and second.
fnres fd_time(s32 h, s32 m, s32 s);
// 113-115: time + n units; unit 0 hours, 1 minutes, 2 seconds.
fnres fd_addtime(double t, double n, int unit);
// 100: the day-name index (into dayname) of serial n.
fnres fd_daynameindex(s32 n);
// Texts of the word lists (empty when the list is not loaded).
void fd_monthname(s32 month, lstr out);  // 1..12
void fd_dayname(s32 index, lstr out);    // 0..6
