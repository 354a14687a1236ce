// The PostScript driver: the printer port, the output buffer, print files
// and the print command; lines, shapes, colours, fonts, clipping, pictures
// and text written as PostScript; the print job with its prolog.
#pragma once
#include <string>

#include "graphics/graphics.h"
#include "lib/files.h"

struct prpage;

// ---- Port, buffer, files, command ------------------------------------------

enum { PS_BUFSIZE = 10000, PS_RESERVE = 3333 };
extern char *drvr_prbuf;          // the output buffer (PS_BUFSIZE bytes), or null
extern u32 drvr_prlen;            // bytes in use
extern fcb printfcb;              // the print file being written
extern uchar printfile[1024];     // its name: length byte, name, NUL
extern u16 ps_write_failed;       // a write of the buffer failed (the file is spoilt)
// Set by the print run: the printer and copies words, the page range and
// the paper and printable rectangles (top, left, bottom, right in dots).
extern char print_name[1024], print_copies[1024];
extern s16 firstPage, lastPage;
extern s32 ps_prinfo[8];

void PSInitPort(wind *port);
u16 PSSetPort(wind *port);
void prCheckLen(s16 len);
// Formats one piece at the end of the buffer, bounded by the room left.
void ps_put(const char *fmt);
template <typename... A>
void ps_put(const char *fmt, const A &...a);
// The print job's name (a sheet's file name; empty: "Vorlex"): the print
// file is named after it, in a private folder of its own.
extern std::string ps_job_name;
// The print file's name for a job: the name without its extension, only
// letters, digits, '-', '_' and blanks kept ('_' for others), never
// starting with '-' or '.'; "Vorlex" when nothing is left.
std::string ps_job_file_name(const std::string &job);
u16 create_printfile();
s32 remove_printfile();
// 1 when the command ran and ended with status 0; otherwise one error is
// recorded (message 90 when it could not start) and 0.
u16 send_to_printer();
// The text of a non-zero exit status (commands file).
enum { PS_TEXT_STATUS = 1186, PS_TEXT_ABORTED = 1395, PS_TEXT_TIMEOUT = 1396 };
// The longest the print command may run, in milliseconds (tests shorten
// it), and how the last run ended early: 1 the abort key, 2 the time
// limit, 0 it ended by itself.
extern s32 ps_time_limit_ms;
extern u16 ps_command_stopped;
// The print command's words as the child gets them (the file name last).
// Exposed for tests; at most 15 words.
s32 ps_command_words(char words[16][1024]);
// Seam for the process layer: runs argv (null-ended) and gives its wait
// status, or -1 when it could not be started. The default spawns it
// through the PATH and waits for its process id.
extern s32 (*ps_run_command)(char *const argv[]);
extern std::string ps_command_said;  // the print command's standard error, last run
// The PostScript operations in the driver table's order.
extern const drdriver ps_driver;

// ---- Lines and shapes ---------------------------------------------------------

u16 PSMoveTo(coor p);
u16 PSLineTo(coor p);
u16 PSSetWorldOn();
u16 PSSetWorldOff();
u16 PS3DMoveTo(coor p, s16 z);
u16 PS3DLineTo(coor p, s16 z);
u16 PSFillLine(coor from, coor to, u16 vertical);
u16 PSDrawRect(rctg *r, u32 fillop, u32 frameop);
u16 PSDrawRoundRect(rctg *r, u32 fillop, u32 frameop);
u16 PSSegmentArc(rctg r, s16 start, s16 extent, u16 connect);
u16 PSDrawArc(rctg r, s16 start, s16 extent);
u16 PSDrawPie(rctg *r, s16 start, s16 extent, u32 fillop, u32 frameop, u16 last);
u16 PSDrawOval(rctg *r, u32 fillop, u32 frameop);
u16 PSDrawPolygon(u32 fillop, u32 frameop);
s32 xloc(s16 degrees, s32 width);
s32 yloc(s16 degrees, s32 height);

// ---- Colours, patterns, pens ------------------------------------------------------

extern u32 psprevrgb;
extern u16 psprevpatt, psdidpatt;
extern double psprevwidth;
u16 PSSetPen(drcolor color, drcolor back, s16 width);
u16 PSSetBrush(drcolor color, drcolor back);
void PSSetColor(drcolor color, drcolor back);
void PSFillPattern(drcolor color, drcolor back, const char *clip, const char *fill);
void PSSetLineWidth(double w);
void ps_solidcolor(drcolor c);
void ps_solidgray(drcolor c);
void ps_pattgray(s16 pattern);
void ps_pattcolor(drcolor color, drcolor back, const char *clip);
// 1 when the current printer prints in colour.
u16 ps_colour_printer();

// ---- Fonts --------------------------------------------------------------------------

extern double PSfontsize, psprevfontsize;
extern char psprevfontname[1024];
extern double unthick, unoffset, shadowoffset;
extern u16 IsUnderlined, IsOutlined, IsShadowed;
extern u32 UnderlineType;
u16 PSSetFont(fontrec *f);
void PSApplyStyles(char *name, u8 style);
void PSReEncodeFont(char *name);
void PSMakeOutlineFont(const char *base, const char *outline);
u16 PSExistingFont(const char *name);
s16 PSInstr(const char *text, const char *part);
// Forgets the fonts defined on the page (the page's restore discards them).
void ps_free_page_fonts();

// ---- Clipping and pictures --------------------------------------------------------

extern u32 pictcnt;
u16 PSSaveClip();
u16 PSRestoreClip();
u16 PSIntClipRectangle(rctg r);
u16 PSExcClipRectangle(rctg r);
u16 PSExcClipRoundRectangle(rctg r);
u16 PSDrawPicture(picture *p, rctg r);

// ---- Text ---------------------------------------------------------------------------

u16 PSJustifyText(coor p, clstr text, u16 flags);
u16 PSRotateText(coor p, clstr text, u16 flags, s16 angle, s16 angle2);
u16 PSStringDraw(const u8 *chars, s16 count);
u16 PS3DJustifyText(coor3d *at, s16 along, s16 up, u16 flags, clstr text);
void PSRenderText(const char *text);
char *remap_text(const char *s, const char *const table[256]);
char *remap_symbol_text(const char *s);
void check_symbol_text(const char *s, s16 *first, s16 *count);
void PSImageText(const char *s);
// The two character tables: re-encoded fonts, and Symbol (empty entries
// for characters the Symbol font does not supply).
const char *const *wcs2pscs_table();
const char *const *symchars_table();

// ---- The print job --------------------------------------------------------------------

// Page callback: draws page *pageno on port; non-zero when another follows.
typedef u16 (*pspagefunc)(wind *port, u32 *pageno);
void PSPrint(wind *port, pspagefunc func, s16 unused, prpage *page, u32 first);
// The user's password entry for the header's For line (null: no line).
struct passwd;
extern const struct passwd *(*ps_password_entry)();
// Resets the caches of a page head.
void ps_page_reset();
// Every piece of driver state back to its start (tests).
void ps_reset();
void ps_clip_reset();

// A real for the output: finite always (NaN and infinities give 0).
inline double psreal(double x) { return x == x && x - x == 0 ? x : 0.0; }

// ---- Inline formatting ------------------------------------------------------------------

#include "lib/vxprintf.h"
template <typename... A>
void ps_put(const char *fmt, const A &...a) {
    if (!drvr_prbuf || drvr_prlen >= PS_BUFSIZE) return;
    s32 n = VX_sprintf(drvr_prbuf + drvr_prlen, PS_BUFSIZE - drvr_prlen, fmt, a...);
    if (n > 0) drvr_prlen += u32(n);
}
