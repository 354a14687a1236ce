// Tab-separated text and DIF files, and the export sink every foreign
// writer goes through.
#pragma once
#include <string>
#include <cstddef>

#include "lib/vxtypes.h"

struct seqfcb;
struct wsrec;

// A line reader: points *line at the next NUL-terminated line and returns
// 1, or 0 at the end of the file or after an error it reported.
typedef u16 (*lineread)(uchar **line);

// The line file the two readers below take their lines from; the open
// command binds and opens it before it runs an import.
extern seqfcb *asciiseq;
// The next line as it is in the file / translated to the internal set.
u16 asciireader(uchar **line);
u16 asciireader2(uchar **line);

// Makes s the line file of the readers above, judging it as UTF-8 or ISO
// 8859-1 (sequtf8), and returns the one it replaces. endlines puts that
// one back and tells (endlost) how many texts got the placeholder for
// characters the internal set lacks.
seqfcb *beginlines(seqfcb *s);
// The number of those texts.
u32 endlines(seqfcb *previous);
// The count of the texts with the placeholder, for every reader: begun
// afresh; ended with notice 1174 (the count and the first cell) when
// there were any, and the count returned.
void beginlost();
u32 endlost();
// Characters of the line read last that had no internal code and became
// the placeholder: a UTF-8 line's as it was decoded, an 8-bit line's as
// asciireader2 translated it. 0 without a line file.
u32 linelost();
// A reader's cell (0-based) whose text, n bytes at text, came from lines
// of which lines characters got the placeholder: it counts when it holds
// the placeholder.
void notelost(s32 row, s32 col, u32 lines, const void *text, size_t n);
// A cell whose text got the placeholder (a SYLK escape of a letter the
// internal set lacks, a Lotus or BIFF text): counted among those.
void countlost(s32 row, s32 col);
// True while the lines come decoded into the internal set.
bool linesinternal();

// Enters the lines from the cell cursor (rrr, ccc) of `www` on. 1, or 0
// when a row cannot be prepared or a cell cannot be entered.
// (Declared in files/files.h.)
// u16 ssrdascii(linereader reader);

// Reads a DIF file into `www` from the cell cursor; 1 when the data ended
// with EOD, 0 after error 1075.
u16 ssrddif(lineread reader);

// The exports of `www`: each writes a new file beside the named one and
// puts it in its place only when everything was written, so a failed
// export leaves an existing file as it was. 1 on success.
u16 sswrascii(clstr name);
u16 sswrdif(clstr name);
// Lotus (type 0 WKS, 1 WK1) or SYLK (type 3).
u16 sswr123(clstr name, s16 type);

// The export under way: starts the safe save of the named file; 1, or 0
// after reporting the failure.
u16 export_begin(clstr name);
// Ends it: with ok the new file takes the old one's place (a failure then
// is reported and gives 0); without ok the old file stays. The result.
u16 export_end(u16 ok);
// Byte sinks of the export: the bytes as they are / internal text
// translated to the external set (CR written as LF). Output is collected
// in whole blocks. 1, or 0 after reporting a file error.
u16 ssbytewriter(const u8 *bytes, u32 count);
u16 ssbytewriter2(const u8 *bytes, u32 count);
// A length-prefixed text through ssbytewriter2.
u16 ssascwriter(clstr text);
// The export writes the sheet's letters in UTF-8 (the sheet was read from
// a UTF-8 file; ssbytewriter2 then starts with its byte-order mark when
// that file had one).
bool exportinutf8();

// The cell as the sheet shows it, into out (LSTR_BUF bytes), with its
// number format replaced by General when general is set and the kind is
// below 5. The result flags of the number formatting (bit 0: a number).
s16 exportcelltext(wsrec *ws, s16 row, s16 col, u16 general, lstr out);

enum {
    TXT_DAMAGED = 1075,   // a damaged foreign file, a NUL in a text line
    TXT_NOLINES = 1022,   // the file cannot be read as lines
    TXT_NOTFIT = 1198,    // the file did not fit in the sheet
};
