// Translation between the internal character set (Mac Roman) and the
// external one (ISO 8859-1), and the shared translation buffer.
#pragma once
#include <string>

#include "lib/vxtypes.h"

// External to internal; 0 means no equivalent (translated to 240).
extern const uchar ecs2wcs[256];
// Internal to external; characters without an equivalent give a look-alike
// or 164.
extern const uchar wcs2ecs[256];
// As wcs2ecs, but control characters give 164 and the tab a blank: for text
// that is drawn.
extern const uchar display_wcs2ecs[256];

// File names: a one-to-one variant of the two plain tables (each is the
// inverse of the other), so that every name read from the system translates
// back to the same bytes. Agrees with the plain tables wherever those are
// one-to-one.
extern const uchar fname_ecs2wcs[256];
extern const uchar fname_wcs2ecs[256];

// The shared translation buffer: a result placed here lasts until the next
// operation that uses it.
extern uchar *wctransbuf;
extern u32 wcbuflen;

// Start-up: allocates the 256-byte buffer; 1 on success. Shutdown frees it.
u16 inittransbuf();
void freetransbuf();
// Grows wctransbuf to at least n + 1 bytes (zero-filled growth; a failure
// records the out-of-memory error). The buffer, or null on failure.
uchar *expandtransbuf(u32 n);

// In place, n bytes. External to internal: unmapped non-NUL bytes become
// 240, and their number is returned (no external byte is the internal
// 240 itself). Internal to external through display_wcs2ecs when display
// is set.
u32 ec2wc(uchar *bytes, u32 n);
void wc2ec(uchar *bytes, u32 n, u16 display);

// Length-prefixed forms: the translated string (same length byte) goes to
// dest (256 bytes) or, when dest is null, to wctransbuf (NUL-terminated
// there). Return where they wrote, or null when the buffer cannot grow.
uchar *ecstr2wcstr(clstr s, lstr dest);
uchar *wcstr2ecstr(clstr s, lstr dest, u16 display);

// n bytes into wctransbuf, grown as needed, with a NUL after them. Return
// wctransbuf, or null when it cannot grow.
uchar *ecchars2wcchars(const uchar *bytes, u32 n);
uchar *wcchars2ecchars(const uchar *bytes, u32 n, u16 display);
// The file layer's name for ecchars2wcchars (text read from text files).
uchar *FLTranslateText(const uchar *bytes, u32 n);

// File names, through the one-to-one tables.
void fname_ec2wc(uchar *bytes, u32 n);
void fname_wc2ec(uchar *bytes, u32 n);
uchar *fnamestr2wcstr(clstr s, lstr dest);   // external name to internal
uchar *fnamestr2ecstr(clstr s, lstr dest);   // internal name to external

// UTF-8 text files. A file is read as UTF-8 when its bytes, fed in order
// through utf8feed, are valid UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF, no sequence cut at the end) and hold at least one
// multi-byte sequence; every other file is ISO 8859-1.
struct utf8scan {
  u8 need = 0;            // continuation bytes still to come
  u8 lo = 0x80, hi = 0xBF;  // the range of the next continuation byte
  bool valid = true;
  bool multi = false;     // a multi-byte sequence was seen
};
void utf8feed(utf8scan *s, const uchar *bytes, u32 n);
inline bool utf8text(const utf8scan &s) { return s.valid && s.multi && s.need == 0; }
// The internal code of a code point: ISO 8859-1's as ec2wc gives it, and
// the internal set's own characters beyond it; 0 when there is none.
uchar unicode2wc(u32 cp);
// Decodes n bytes of valid UTF-8 at src into the internal set at dst (dst
// may be src, or before it) and writes a NUL behind them; a character
// without an internal code becomes 240 and counts in *lost. The length
// written.
u32 utf8towc(const uchar *src, u32 n, uchar *dst, u32 *lost);

// Appends the UTF-8 form of internal character c to out.
void wc2utf8(std::string &out, uchar c);
