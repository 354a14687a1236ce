// Sequential line reader over the file layer.
//
// Reads a text file in blocks into one buffer and hands out each line in
// place, NUL-terminated, without its line end (CR, LF or CR LF). A
// Control-Z ends the file. The buffer grows for a long line. A file
// holding a NUL byte stops the reading with status 9 and a line longer than
// SEQ_MAXLINE characters (or one the memory cannot hold) with status 10;
// the normal end is null with status 3.
#pragma once
#include "lib/files.h"

enum : u32 {
  SEQ_BLOCK = 6144,              // bytes of the file read at a time
  SEQ_BUFSIZE = SEQ_BLOCK + 1,   // and a NUL: the buffer's first size
  // Longest line: more than the longest the program writes (a row of
  // 32768 texts of 255 characters and their tabs).
  SEQ_MAXLINE = 16u << 20,
};

struct seqfcb {
  fcb file;        // named by the caller (FLSetFCB) before openseq
  uchar *buffer;   // size bytes while open
  u32 size;        // the buffer's bytes: SEQ_BUFSIZE, more for long lines
  uchar *cursor;   // start of the next line
  u16 endflag;     // 0 while more may follow; 3 after the end or a
                   // Control-Z; 5, 9 or 10 after the reading stopped on
                   // an error (kept, so later calls give it again)
  u32 carried;     // characters of an unfinished line moved to the front
                   // before the last read
  u16 skiplf;      // the last block ended in a CR: an LF starting the next
                   // block belongs to that line end
  u16 utf8;        // set by sequtf8: lines come decoded into the internal
                   // character set
  u16 bom;         // a UTF-8 byte-order mark still to be dropped
  u32 lost;        // characters of the last line without an internal code
                   // (a UTF-8 line's, or an 8-bit line's once translated)
};

// Allocates the buffer, opens the file (FLOpen) and rewinds; 1 on success,
// else 0 with the file closed and the buffer freed.
u16 openseq(seqfcb *s);
// Empties the buffer and moves the file to its start; 1 when that worked.
u16 rewindseq(seqfcb *s);
// The next line, valid until the next call; null at the end (fstatus 3)
// or on an error (5, 9, 10). A last line without a line end comes with
// fstatus 3. factual: bytes the line took, its line end included.
uchar *readseq(seqfcb *s);
// Judges the open file by all its bytes (see utf8scan) and rewinds it.
// A UTF-8 file's lines come from readseq decoded into the internal set,
// without the byte-order mark at its start; every other file's lines stay
// as they are. 1 when the file was read as UTF-8.
u16 sequtf8(seqfcb *s);
// Frees the buffer and closes the file (the names stay; FLFreeFCB them).
void closeseq(seqfcb *s);
