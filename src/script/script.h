// Script records as the engine sees them.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"

struct scriptrec;
struct valrec;

// A module record: the module (or imported file) name and the script bound
// to it, null until bound.
struct modrec {
    lstr name;
    scriptrec *script;
};

// Releases one use of the script in *slot and clears the slot; the last
// use destroys the script.
void scfree(scriptrec **slot);
// Runs handler number n of the script, if it has one, at once.
u16 scmessage(scriptrec *script, u16 n, rctg *r);

// Runs the script from the code offset; now = 1 runs it to its end before
// returning; adjustment (entries, may be negative) is added to the run's
// stack base. 1 when no new error was counted.
u16 scexecute(scriptrec *s, u32 offset, u16 now, s32 adjustment);
// Resolves import number index of the script. 1 when a loaded script
// exports it: *bound is that script and *value the global number of a
// variable or the code offset of a function. 0 when no script exports it:
// *module and *name then name the external function (the provider and the
// function), or are null when the import does not exist.
u16 scgetimport(scriptrec *s, u16 index, scriptrec **bound, s32 *value, clstr *module, clstr *name);
// The entry of function number index of the script (its 246 byte), or
// null when it has none.
const u8 *scfunction(scriptrec *s, u16 index);
// Script-level variable number index of the script, or null.
valrec *scglobal(scriptrec *s, u16 index);

// The rectangle of the control or dialog whose handler runs, or null.
extern rctg *mouserctg;

// Handler numbers.
enum { SCH_RECALC = 6, SCH_ACTIVATE = 7, SCH_CLOSE = 8, SCH_IDLE = 9, SCH_ERROR = 10 };

// The script of the front script window, or null.
extern scriptrec *sss;
// Runs the script from its start; 1 when no new error was counted.
u16 scrun(scriptrec *s);
// Finds or loads a script, by file name or from source text, with the flag
// word, into *slot (one use). 1, or 0 with an error recorded.
u16 scgetscript(clstr name, u16 flags, const char *source, void *reader, scriptrec **slot);
// 1 when the script has handler n and that handler is not running now.
u16 schandlerfree(scriptrec *s, u16 n);

// ---- Loading --------------------------------------------------------------------

// Flag words of scload for the start-up scripts.
enum : u16 { SCL_DIALOGLIB = 0x194C, SCL_STARTUP = 0x2884 };
// Loads the script from the file name (length-prefixed, searched like the
// system files), or compiles text (NUL-ended) when given, or reads the
// embedded form through reader. With flag 0x2000 the record is the caller's
// storage (scriptrec_size() bytes, zero-filled). The script, or null (the
// error is recorded).
scriptrec *scload(clstr name, u16 flags, const char *text, u16 (*reader)(void *buffer, u32 count),
                  scriptrec *record);
u32 scriptrec_size();
// Head of the list of loaded scripts.
extern scriptrec *firstscript;
