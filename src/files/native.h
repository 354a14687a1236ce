// The native worksheet file: signatures, record types, the scrambling, and
// the module state of the writer and the reader.
#pragma once
#include "charts/charts.h"
#include "engine/sheet.h"
#include "lib/files.h"
#include "lib/vxtypes.h"

#include <vector>

struct wsrec;
struct chart;
struct ctrl;

// The 13-byte head: signature and scramble-flag byte.
struct nativehdr {
    char sig[12];
    u8 scramble;
};
extern const char SIG_SHEET[13];    // "VRLXVXSS0110", the one written
extern const char SIG_SHEET1[13];   // "VRLXVXSS01b1", first version, read only

// Record types.
enum : u16 {
    TAG_WINFO = 0, TAG_COLSIZE = 1, TAG_ROWSIZE = 2, TAG_PGBREAKS = 3, TAG_SORTKEYS = 4, TAG_ORDER = 5,
    TAG_EXTSHEET = 6, TAG_NAME = 7, TAG_FORMULA = 8, TAG_STYLE = 9, TAG_IMPFILE = 10, TAG_IMPFUNC = 11,
    TAG_ROW = 12, TAG_SCRIPT = 13, TAG_OBJECT = 14, TAG_GRPEND = 15, TAG_PAGE = 16, TAG_CUSTFMT = 17,
    TAG_ROWBRK = 18, TAG_COLBRK = 19, TAG_END = 4095,
    TAG_LONG = 0x8000, TAG_INDEX = 0x4000, TAG_TYPE = 0x3FFF,
};

// Texts of the commands file's table.
enum : u16 {
    ERR_SCRIPTEDIT = 1003, ERR_PASSWORD = 1259, ERR_RESTRICTED = 1260, ERR_PWPROMPT = 1266,
    ERR_ORDER = 1275, ERR_NOTREAD = 1276, TXT_AUTOSAVE = 1280,
    ERR_RESTRICTEDSAVE = 1070,
    TXT_SCRIPTEDITS = 1199,  // the text of error 1003 when a save is refused
};

// Sheet information of a first-version file (read into this, then mapped).
struct oldwinfo {
    double itdelta;
    textblk header, footer;
    border pgframe;
    brush bgbrush;
    pen pens[4];
    fontrec font;
    u32 counters[4];
    u16 words[83];
    pwslot passwd[2];
};

// ---- Scrambling ------------------------------------------------------------

extern const u8 encryptnums[8];  // the table T
extern u16 encrypton;            // scramble the bytes that pass
extern u32 curencrypt;           // running position after the flag byte
// Scrambles or unscrambles in place: byte p ^= (T[p % 8] + p) % 256.
void vxencrypt(u8 *bytes, u32 count);

// ---- The writer --------------------------------------------------------------

enum { SAVEBUF_SIZE = 31744, SAVEBUF_SLACK = 384 };
extern u8 *savebuf;     // start of the save buffer
extern u8 *cursavebuf;  // end of the bytes accepted
extern s16 savebufsize; // buffer size less the slack

// Writes the current sheet (www) to its bound file. 1; 0 on failure; -99
// when a script window of the sheet holds unsaved edits (error 1003).
s16 sswrvorlex();
u16 writestr(clstr s);
// Estimated stored size of a control (the length field of its record).
s16 CTSize(ctrl *c);

// ---- The reader ----------------------------------------------------------------

enum { READBUF_SIZE = 12288, READBUF_SMALL = 2048, READ_REFILL = 65535, CELL_MAX = 264 };
extern u8 *readbuf;
extern u32 readbufsize;
extern u8 *curreadbuf;      // next unread byte
extern u32 curreadbufsize;  // valid bytes from readbuf on
extern u16 readfoundeof;
extern fcb *readfile;       // the file being read
extern s64 readfilelen;     // its length (no body is longer)
extern u16 reading_ssv1;
extern u16 failedpassword;
// Wrong answers given at the last password question (0 when it was
// cancelled or had no answer).
extern u16 wrongpasswords;

// Unread bytes of the buffer.
inline u32 readleft() { return u32(readbuf + curreadbufsize - curreadbuf); }

// Copies count bytes from the file (count READ_REFILL: refills only).
u16 openreader(void *dest, u32 count);
// Allocates count bytes into *slot and reads them.
u16 readalloc(u8 **slot, s32 count);
// Reads all records into www. 1 at the end record.
u16 ssreadrambo();

// Test hooks: the writer's output goes to sink through the buffer (its
// rest is appended by files_save_flush); the reader reads n bytes held in
// memory (they stay the caller's; a copy is the buffer).
void files_save_to_memory(std::vector<u8> *sink, u8 *buf, u32 size);
void files_save_flush();
void files_read_from_memory(const u8 *data, u32 n);
void files_read_end();
// Forgets the reader's group stack and flags (tests).
void files_reader_reset();
// Test hooks: bit 1 saves through the token buffer, bit 2 reads through
// the small buffer.
extern u16 files_fallback;
enum { FB_SAVE = 1, FB_READ = 2 };
