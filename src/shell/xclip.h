// The X clipboard as the other layers use it: text and pictures put, asked
// for and got back, the watcher and the viewer.
#pragma once
#include <string>

#include "lib/vxtypes.h"

struct wind;

// Shows the clipboard viewer window (raises it when open). 1, or 0 when it
// cannot be made.
u16 CBShowClipboard();
// Leaves the clipboard to its owner.
void CBClearClipboard();
// The watcher of the event loop: hands the clipboard sheet over when
// another client's contents are older than ours, or at once when forced
// (cut, copy and the editor's paste force it).
void CBUpdateClipboard(s16 force);
// The watcher asks the owner's time at most once in CLIP_ASK_MS of its
// clock (77 idle passes of 55 ms) and gives up a question left unanswered
// for CLIP_GIVEUP_MS (1,000 such passes): by time, not by calls, so that a
// burst of events, which runs passes far faster, asks no more often.
constexpr long CLIP_ASK_MS = 77 * 55, CLIP_GIVEUP_MS = 1000 * 55;
// Where the server has XFixes, its notices of new owners of the clipboard
// give the owner's time instead: no question is asked, and nothing is due.
// clip_owner_events false makes the watcher ask as without XFixes (tests).
extern bool clip_owner_events;
extern u32 cbowners;  // owner notices taken (tests)
// Milliseconds until the watcher's next question or giving up, 0 when due,
// -1 when the server's notices make questions needless.
long CBDueMs();
// The watcher's clock in milliseconds (a steady clock; tests replace it).
extern long (*clip_clock)();

struct picture;

// A counted text: the length and the bytes (owned by the holder), and the
// characters of another program's text that had no internal code and
// became 240.
struct ctext {
    u32 len;
    uchar *text;
    u32 lost = 0;
};

// Kinds of clipboard contents.
enum { CB_NONE = 0, CB_TEXT = 1, CB_PICTURE = 2 };

// Puts a counted text (kind 1, internal character set) or a picture
// (kind 2) on the system clipboard. 1, or 0.
u16 CBPutClipboard(const void *source, u16 kind);
// Offers text on the system clipboard without making it: make builds it
// (internal character set, bytes freed with vxfree) when a program asks
// for it, at most once for this offer; 0 from make offers nothing. 1, or 0.
typedef u16 (*cbtextmaker)(ctext *out);
u16 CBOfferText(cbtextmaker make);
// Makes the offered text now, while its maker can (the clipboard keeps it).
void CBSettleText();
// What the system clipboard holds: 1 text, 2 a picture, 0 nothing usable.
u16 CBQryClipboard();
// Gets the contents when they are of the kind asked for: kind 1 into a
// counted text (newly allocated, one NUL byte after the text, CR line
// ends), kind 2 into a picture handle and, when size is given, its
// height and width in pixels. 1, or 0.
u16 CBGetClipboard(void *dest, u16 kind, u16 *size);

// The watcher's state: times of the last put, of the owner's time stamp
// and of the last get; the time-stamp request; the watcher's clock at the
// last question (or at its first call).
extern u32 copy_timestamp, clipboard_timestamp, clipboard_get_time;
extern u16 callback_requested, callback_complete;
extern long cbasked;
extern u32 cbrequests;  // time-stamp requests made (tests)
extern wind *maccclipwind;
// Frees the held pixmaps and clears the state (tests).
void xclip_reset();
// The pixmaps held for put pictures, oldest first, into out (4); their number.
u16 xclip_held_pixmaps(unsigned long *out);

// In place: UTF-8 text (n bytes) into the internal character set; a code
// point the internal set lacks, and a byte that starts no character, become
// 240 (counted in *lost when given). The new length.
u32 utf8_to_internal(uchar *bytes, u32 n, u32 *lost = nullptr);
// External (ISO 8859-1) text as UTF-8.
std::string latin1_to_utf8(const uchar *bytes, u32 n);
