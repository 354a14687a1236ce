// The commands file: keywords and grammar of command lines, the token table
// and the numbered text table.
//
// File layout (little-endian, no signature), sections in this order:
//   header          nine u16: nkeys keytextlen ntoks toktextlen nnodes nroots
//                   ngroups nmsgs msgtextlen
//   keyword offsets 2 x nkeys      u16 offset into the keyword text
//   keyword text    keytextlen     NUL-terminated keywords
//   token offsets   2 x ntoks      u16 offset into the token records
//   token records   toktextlen     u8 min, max, class, special, lotus; name NUL
//   grammar nodes   6 x nnodes     u16 word, child, count (first nroots = roots)
//   message groups  2 x ngroups    u16 index of the first text of each hundred
//   message offsets 2 x nmsgs      u16 offset into the message text
//   message text    msgtextlen     u8 length + characters
// Every section is at most 65535 bytes.
#pragma once
#include "lib/vxtypes.h"

// One grammar node. word: 0x2000 terminal (the child's low byte is the
// command-group byte), 0x4000 emit (low byte is emitted), 0x8000 argument
// (low 7 bits are the type); otherwise bits 0-12 are a keyword index
// ((word & 0xFF) + 256 * ((word >> 8) & 31)). Non-terminal nodes have count
// children from index child on.
struct cmdnode {
  u16 word;
  u16 child;
  u16 count;
};

enum : u16 {
  CN_TERMINAL = 0x2000,
  CN_EMIT = 0x4000,
  CN_ARG = 0x8000,
};

// Keyword index of a node word.
inline u16 cmdnode_keyword(u16 word) {
  return static_cast<u16>((word & 0xFF) + 256 * ((word >> 8) & 31));
}

// One token record, decoded. name points into the loaded token records and
// may be changed in place (the argument separator, token 36).
struct tokdef {
  u8 minargs;
  u8 maxargs;
  u8 tclass;   // token class
  u8 special;  // precedence (operators 36-72) or flag bits
  u8 lotus;    // Lotus formula opcode, 0 = none
  char *name;  // NUL-terminated; empty for tokens that cannot be typed
};

// Flag bits of the special byte (tokens outside 36-72).
enum : u8 {
  TS_VOLATILE = 0x01,  // recompute on every pass
  TS_REFS = 0x04,      // refers to cells or names
  TS_COUNT = 0x08,     // an argument-count byte follows the opcode
  TS_REF1 = 0x20,      // first argument read in reference mode
  TS_REF2 = 0x40,      // second argument
  TS_REF3 = 0x80,      // third argument
};

enum : u16 { CMD_NTOKENS = 421 };  // tokens 0-420

struct cmdtab {
  // The nine counts, in file order.
  u16 nkeys, keytextlen, ntoks, toktextlen, nnodes, nroots, ngroups, nmsgs,
      msgtextlen;
  // One pointer per section (decoded to host order where the section holds
  // u16 words).
  u16 *keyoffs;     // nkeys
  char *keytext;    // keytextlen
  cmdnode *nodes;   // nnodes
  u16 *msggroups;   // ngroups
  u16 *msgoffs;     // nmsgs
  uchar *msgtext;   // msgtextlen
  u16 *tokoffs;     // ntoks
  u8 *tokrecs;      // toktextlen
  // Decoded token records, ntoks entries.
  tokdef *toks;
};

extern cmdtab thecmd;

// Shared result buffer of getmess and cgetmess: a length byte, 255
// characters and a NUL.
extern uchar messbuf[LSTR_BUF + 1];

// Reads the commands file (length-prefixed name, searched like the other
// system files) into thecmd. 1 when every section was read and the whole
// file checked; else 0: a file that cannot be opened or whose header cannot
// be read records nothing beyond the file layer's status; a short or damaged
// file records error 1003, exhausted memory error 21. A failed load leaves
// the table loaded before (if any) in place.
u16 loadcmds(clstr name);

// Allocates size bytes and fills them from the commands file being loaded;
// null after error 21 (no memory) or error 1003 (short read). Only valid
// while loadcmds runs.
u8 *ralloc(u16 size);

// True once a text table is loaded.
bool cmdsloaded();
// Changes whenever a table is loaded or dropped.
u32 cmdtableserial();
// Frees the loaded table (tests; a fresh start).
void cmdreset();

// Text n as a length-prefixed text followed by a NUL, in messbuf. A number
// outside the table gives the empty text.
uchar *getmess(u16 n);
// Text n copied into dest (at least LSTR_BUF + 1 bytes) as a length-prefixed
// text followed by a NUL; returns dest.
uchar *bufmess(u16 n, uchar *dest);
// Text n as a NUL-terminated text in messbuf; a negative number gives "".
char *cgetmess(s16 n);
// Text n into dest (at least LSTR_BUF bytes) as a NUL-terminated text.
char *cbufmess(u16 n, char *dest);

// Token record t, or null when t lies outside the table.
const tokdef *gettok(u16 t);
// Keyword i of the keyword table (NUL-terminated), or null.
const char *cmdkeyword(u16 i);
// The lowest token from `from` to `to` whose name is the NUL-terminated
// text without regard to case (through c_upper, as the formula parser
// compares), found through an index of the names built when the file was
// loaded; 0 when none. Token 36, the argument separator whose name is
// changed in place, is never found.
u16 findtokname(const char *text, u16 from, u16 to);
