// Dates and times as serial numbers.
//
// A date serial counts days since 30 December 1899 (serial 1 is 31 December
// 1899, serial 2 is 1 January 1900); a time is the fraction of a day. The
// calendar is Gregorian for every year. Valid serials run from DATE_MIN
// (1 January 100) to DATE_MAX (31 December 2999).
//
// Every conversion reads or fills the shared fields yr..hn; callers set or
// read them around one call.
#pragma once
#include "lib/vxtypes.h"

constexpr s32 DATE_MIN = -657434;  // 1 January 100
constexpr s32 DATE_MAX = 401768;   // 31 December 2999

extern const double roundtime;  // 1/17280000: half a hundredth of a second
extern const double multtime;   // 8640000: hundredths per day

// Shared date and time fields. yr is the full calendar year (the parsers and
// datetodays read 0..99 as 1900..1999).
extern s16 yr, mo, dy, hr, mn, sc, hn;

extern const s16 day_table[13];  // month lengths, index 1..12
extern const s16 dtd[13];        // days before each month, common year

// Order of numeric dates: 0 month/day/year, 1 day/month/year,
// 2 year/month/day.
extern s16 d_format;
extern const s16 mmddyymap[3][3];  // positions {month, day, year} per order

// Form of the last parsed date: 1 day, month name and year; 3 month name and
// year; 4 numeric.
extern s16 date_format;
// Form of the last parsed time: 0 12-hour with seconds, 1 12-hour without,
// 2 24-hour with seconds, 3 24-hour without.
extern s16 time_format;

// Word lists, loaded from the commands file's text table at start-up
// (null until then; dtformat and the parsers then find no names).
extern lstr monthname[13];  // entries 1..12 used
extern lstr dayname[7];     // entry 0 is the day of serial 1 (a Sunday)
extern lstr amstring, pmstring;
enum { NDTMASKS = 17 };
extern lstr dtmasks[NDTMASKS];  // mask keywords, upper case (text 203)

// Masks of the date and time format kinds 5..13 (entries 0..4 dates, 5..8
// times). Each entry is an owned string (a block of lib/ustr.h); replace one
// with restralloc. They start as the built-in defaults (dtfmt_default).
enum { NDTFMTS = 9 };
extern lstr dtfmts[NDTFMTS];
// The built-in default mask of entry i (0..8), as a length-prefixed string.
clstr dtfmt_default(int i);

// Restores d_format 0, the default masks and cleared fields (tests).
void dates_reset();

// ---- Serials ----------------------------------------------------------------

// Serial of yr/mo/dy. A year of 99 or less first has 1900 added in yr itself;
// one still 99 or less becomes 100. No validity check (see dateok).
s32 datetodays();
// Splits a serial into yr, mo, dy (clamped to the valid range; the time part
// is ignored, a negative fraction belongs to the earlier day).
void days_to_mmddyy(const double *serial);
// 1 when yr/mo/dy is a date of years 0..2999 (no two-digit adjustment).
int dateok();
int leapyear(s32 year);
// Day-name index (0..6, into dayname) of a serial.
int weekday(s32 serial);

// ---- Parsing ----------------------------------------------------------------

// Clears yr, mo, dy; a text with a letter anywhere is read by
// adate_to_mmddyy, any other by ndate_to_mmddyy (date_format 4).
// 1 for a valid date, else 0 (fields partly set).
int date_to_mmddyy(clstr text);
int ndate_to_mmddyy(clstr text);  // three numbers in d_format order
int adate_to_mmddyy(clstr text);  // with a month name
// Reads a time (hr:mn[:sc[:hn]] [am|pm]) into the fields and time_format;
// the result of timeok, or 0 when the text is not a time.
int atime_to_hrmnschn(clstr text);
// Reads a date, a blank and a time (either form of each) into the fields
// and *serial (the date's serial plus the time); 0 when the text is not
// that.
int adatetime_to_serial(clstr text, double *serial);
// 0 when the characters alone show that the text is neither a date nor a
// time (date_to_mmddyy and atime_to_hrmnschn would both give 0); 1 when it
// may be one. Touches no field.
int maybe_date_or_time(clstr text);

// ---- Times ------------------------------------------------------------------

// Splits the fraction of *value into hr, mn, sc, hn. A negative value counts
// as 0 and is set to 0 in *value.
void time_to_hms(double *value);
int timeok();
double timetoserial();  // the time fields as a fraction of a day

// ---- Formatting -------------------------------------------------------------

// Writes the shared fields into dest by the mask's keywords (dtmasks, in
// either case; a backslash quotes the next character). Returns the length
// written, at most 255.
u16 dtformat(lstr dest, clstr mask);

// The text of a date, time or date-time value that the readers take back
// to the very same double: the numeric date in d_format order with a
// four-digit year, a 24-hour time with seconds and hundredths when the
// value has them. timeonly: a value within the first day is written as
// a time alone. 0 (dest empty) when no such text reads back whole.
int dtentrytext(lstr dest, double v, int timeonly);

// ---- Clock --------------------------------------------------------------------

void getnow(double *out);  // the current date-time serial
extern double getnow_offset;  // days added to getnow (a test clock)
u32 long_time();           // hundredths of a second since midnight
void date(lstr dest);      // today by the mask of format kind 8
void itime(lstr dest);     // now by the mask of format kind 10
u32 timer_init(u32 *timer);  // waits for the next second, stores it
s32 timer_read(const u32 *timer);  // hundredths elapsed since *timer
int timer_elapsed(const u32 *timer, u32 n);
void delay(u32 n);  // waits n hundredths of a second
extern int debugon;
void debug();
