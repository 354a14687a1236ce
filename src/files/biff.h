// BIFF version 2 worksheet files: the reader and the decoder of their
// parsed expressions.
#pragma once
#include <string>
#include <vector>

#include "lib/files.h"

#include "lib/vxtypes.h"

// Reads the BIFF file bound to `www` (its file block) into `www`. 1 when
// the worksheet was read; 0 after an error was recorded.
u16 ssrdbiff();
// The same from bytes in memory (tests and the fuzz target).
u16 ssrdbiffbytes(const u8 *data, u32 len);

// Reads the whole file bound to the block into out; false after an
// error was recorded.
bool readwholefile(fcb *file, std::vector<u8> *out);
// Reads the file bound to `www` and hands its bytes to the reader.
u16 ssreadwhole(u16 (*reader)(const u8 *, u32));

struct wsrec;
struct cellrec;
// Enters a text (cut to 255 characters) or a number at the cell of the
// sheet with the prototype's attributes, freeing what the cell held.
bool ssputtext(wsrec *ws, s16 r, s16 c, const std::string &text, const cellrec &proto);
bool ssputnum(wsrec *ws, s16 r, s16 c, double v, const cellrec &proto);

// Text buffer of the decoder: the formula text left by the last unparseb.
enum { BIFF_DESTBUF = 1026 };
extern char destbuf[BIFF_DESTBUF];

// Decodes the parsed expression code[0..len) into formula text in
// destbuf. extra points at the data behind the tokens (array constants,
// area lists), extralen its bytes. The four flags: the formula must stay
// text; it is one cell or block reference; it refers to an array formula;
// it refers to a what-if table. Returns the text's length (255 when it was
// cut as too long).
u16 unparseb(const u8 *code, u16 len, const u8 *extra, u32 extralen, u16 *untranslatable, u16 *isref,
             u16 *array, u16 *table);

// What the decoder looks up in the reader's tables while it runs. Names
// are indexed from 0; null when there is no such entry.
struct biffnames {
    // Name i of the file: its text and whether it is a reference.
    virtual const std::string *name(u16 i, bool *isref) const = 0;
    // External sheet i: its name and whether it can be used in a reference.
    virtual const std::string *extsheet(u16 i, bool *usable) const = 0;
    // External name j of external sheet i.
    virtual const std::string *extname(u16 i, u16 j) const = 0;
    virtual ~biffnames() = default;
};
// The tables the next unparseb uses (null: none), and whether the record
// is continued.
extern const biffnames *biffnametab;
extern u16 con_fl;
// Texts of the expression are in the external character set (the file's
// code page is not 0x8000).
extern u16 biffexternal;
// Bytes of the file's texts that had no internal equivalent and became
// the placeholder as they were translated: counted up, never reset here.
extern u32 bifflost;

// One row of the function table: the program's token and the fixed
// argument count (0 for variable counts).
struct biffunc {
    u32 token;
    u32 args;
};
enum { BIFF_NFUNCS = 201 };
extern const biffunc *const functab;  // BIFF_NFUNCS rows

// The name the decoder writes for a program token (tokens up to 256 by
// the token table, 257-285 by their texts).
std::string bifffuncname(u32 token);

// Texts of the commands file used here.
enum {
    TXT_BIFF_CHART = 1285, TXT_BIFF_MACRO = 1286, TXT_BIFF_OTHER = 1287, TXT_BIFF_ENCRYPTED = 1288,
    TXT_BIFF_PWSHEET = 1289, TXT_BIFF_PWWINDOW = 1290, TXT_BIFF_FMLPREFIX = 1291,
    TXT_BIFF_ARRPREFIX = 1292, TXT_BIFF_TRUE = 1293, TXT_BIFF_FALSE = 1294, TXT_BIFF_PERCENT = 1295,
    TXT_BIFF_CONTARRAY = 1296, TXT_BIFF_REFERR = 1297, TXT_BIFF_ISECT = 1298, TXT_BIFF_UNION = 1299,
    TXT_BIFF_RANGE = 1300, TXT_BIFF_FUNCBASE = 1053, TXT_BIFF_OPS = 2900,
};
