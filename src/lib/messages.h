// The message file ".vorlex_msgs" and error recording.
//
// Message file layout (little-endian): s16 range count N, then N ranges of
// {s16 first, s16 last, last-first+1 texts of one length byte + characters}.
// Text k of a range has number first+k; the earlier range wins on overlap.
#pragma once
#include "lib/vxtypes.h"

// The installation directory (the value of VORLEX), NUL-terminated, set once
// at start-up. read_messages reads "<vorlex_dir>/.vorlex_msgs".
extern const char *vorlex_dir;

struct messrange {
  s16 first;
  s16 last;
  lstr *texts;  // last-first+1 owned strings
};

extern s16 mess_ranges;        // number of entries in vorlex_mess
extern messrange *vorlex_mess;
extern uchar messagebuf[LSTR_BUF + 1];  // shared result of the getters

// Reads the message file into the table; 1 on success. Any failure (no file,
// a short or inconsistent file, no memory) gives 0 and leaves no table.
u16 read_messages();
// Reads a message file held in memory (same rules). Replaces any table.
u16 load_messages(const uchar *data, u32 size);
void free_messages();

lstr getmessage(s16 n);    // text n, length-prefixed and NUL-ended, or ""
char *getcmessage(s16 n);  // text n NUL-terminated, or ""

// ---- Error recording ------------------------------------------------------

extern uchar scerrstr[LSTR_BUF];  // text of the pending error
extern s16 cerror;                // code of the pending error, 0 = none
extern s16 lerror;                // code of the last error recorded
extern u32 errcount;              // errors recorded since start-up
extern u32 lasterror;             // errcount when an error was last shown

// Records the error unless one is pending; always counts it.
void serror(clstr text, s16 code);
// The same for a NUL-terminated text (cut at 255 characters).
void serrorc(const char *text, s16 code);
// Records text n of the commands-file table with code n. Before the commands
// file is loaded a built-in text naming the number is used instead.
void error(u16 n);

// Clears the error state (tests; a fresh start).
void reset_errors();
