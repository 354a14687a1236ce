// Script records, script files, running scripts and their handlers.
#pragma once
#include <functional>

#include "lib/files.h"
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

// An import record: the serial of the script it was last found in (0
// none), its entry in the import table (its module-number byte) and the
// value found there (a global number or a code offset; -1 not found).
struct imprec {
    u32 serial;
    const u8 *entry;
    s32 value;
};

enum : u32 { SC_NHANDLERS = 11, SC_HEADER = 76, SC_SIGLEN = 12 };
// Script function calls nest at most this deep; a deeper call stops the run
// with error ERR_CALLSDEEP (a guessed limit that keeps the value stack far
// from full whatever the functions' locals).
enum : u16 { SC_MAXCALLS = 4000, ERR_CALLSDEEP = 1187 };

// Flag word of scload, kept in the record.
enum : u16 {
    SCF_FREEFCB = 0x0001,   // release the file block when loading is done
    SCF_NOCOMPILE = 0x0002,
    SCF_DROPSRC = 0x0004,   // drop the source; a compiled file's is not read
    SCF_LIST = 0x0008,      // link into the list of loaded scripts
    SCF_NODUP = 0x0010,     // no duplicate-name check
    SCF_RUNNEST = 0x0020,   // run from 0 inside a running evaluation
    SCF_USE = 0x0040,       // count one use
    SCF_RUNNOW = 0x0080,    // run from 0 at once
    SCF_MENU = 0x0100,      // listed among the loaded scripts in menus
    SCF_SHEET = 0x0200,     // a worksheet's own script
    SCF_READY = 0x0400,     // linked: ready to run
    SCF_READONLY = 0x0800,  // close the file when loaded; opened read only
    SCF_NODUP2 = 0x1000,
    SCF_CALLER = 0x2000,    // the caller's record and text: never freed here
    SCF_EMERGENCY = 0x4000, // compile and link between OSEmergency calls
};

// A script in memory. The fields through `reserved` are the script file's
// header (76 bytes, read and written field by field).
struct scriptrec {
    u32 srclen;       // source bytes including the NUL
    u32 codesize;
    u32 modoff;       // code offsets of the module area, import and export tables
    u32 impoff;
    u32 expoff;
    u32 handlers[SC_NHANDLERS];  // entry offsets of handlers 0-10; 0 none
    u16 nglobals, nfunctions, nexports, nimports, nmodules, reserved;
    fcb file;         // its base name is the script's name among loaded scripts
    u32 serial;       // load serial given when linked; 0 before
    u16 flags;
    u16 text;         // read as plain text (saved as plain text)
    char *source;     // NUL-ended, CR line ends; null when dropped
    u8 *code;
    u16 uses;
    u8 busy[SC_NHANDLERS];
    valrec *globals;
    imprec *imports;
    modrec *modules;
    const u8 **functions;
    scriptrec *next, *previous;
    u16 ownsource;    // the source is ours to free
    u16 held;         // read from another's file: not linked until allowed
};

// Loaded scripts, newest first.
extern scriptrec *firstscript;
// Source of load serials.
extern u32 nextscptid;

typedef std::function<u16(void *buf, u32 n)> screader;
typedef std::function<u16(const void *buf, u32 n)> scwriter;
// A reader of the n bytes at bytes; *at counts what it delivered.
screader screadbytes(const u8 *bytes, size_t n, size_t *at);

// Loads a script from the file name, or compiles the NUL-ended text (name
// then only names it), or reads the embedded form through the reader.
// record is the caller's storage with SCF_CALLER. The record, or null with
// an error recorded.
scriptrec *scload(clstr name, u16 flags, const char *text, const screader &reader, scriptrec *record);
// scload without a record; on success releases the script in *slot and
// stores the new one there (one use with SCF_USE). 1, or 0.
u16 scgetscript(clstr name, u16 flags, const char *source, const screader &reader, scriptrec **slot);
// Releases one use of the script in *slot and clears the slot; the last
// use destroys the script and unbinds every module bound to it.
void scfree(scriptrec **slot);
// Binds the record to a file name; how: 1 create, 2 open, 4 show file
// errors. 1, or 0 with an error recorded.
u16 scputfcb(clstr name, scriptrec *s, u16 how);
// Saves the script to its file (check_only: only compiles). 1, or 0; a
// failed save leaves the file as it was.
u16 scsave(scriptrec *s, u16 check_only);
// The embedded form: header, code, source. 1 when every write succeeded.
u16 scwrite(scriptrec *s, const scwriter &writer);
u32 scsize(const scriptrec *s);
// A new unlinked record with the same header, source and code (held when
// the original is). 1, or 0.
u16 sccopy(const scriptrec *s, scriptrec **out);
// Builds the link tables and marks the record ready. 1, or 0.
u16 scsetimpexp(scriptrec *s);
// Allows a script read from another's file: links it. 1, or 0.
u16 scallow(scriptrec *s);
// Compiles the script when it has no code (text_only: never), then links
// it. 1, or 0.
u16 sccompile(scriptrec *s, u16 text_only);
// Compiles the script's source into its code, counts and handler table. 1,
// or 0 with the error recorded and the failing line in sclinenr.
u16 sccomp(scriptrec *s);
extern u16 sclinenr;
// Checks compiled code read from outside: offsets, counts, elements, jumps,
// entries, variables and tables. 1 when it holds together.
u16 scverify(const scriptrec *s);

// Runs handler number n of the script, if it has one, at once; the run's
// result, or 0 when nothing ran.
u16 scmessage(scriptrec *script, u16 n, rctg *r);
// Runs the script from the code offset; now = 1 runs it to its end before
// returning; adjustment (entries, may be negative) is added to the run's
// stack base. 1 when no new error was counted.
u16 scexecute(scriptrec *s, u32 offset, u16 now, s32 adjustment);
// Evaluator calls made by scexecute that are still running.
extern u16 exec_mode;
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
enum { SCH_CHOOSE = 4, SCH_PAINT = 5, SCH_RECALC = 6, SCH_ACTIVATE = 7, SCH_CLOSE = 8, SCH_IDLE = 9, SCH_ERROR = 10 };

// The script of the front script window, or null.
extern scriptrec *sss;
// Compiles the script when needed and runs it from its start; 1 when no
// new error was counted.
u16 scrun(scriptrec *s);
// 1 when the script has handler n and that handler is not running now.
u16 schandlerfree(scriptrec *s, u16 n);

// Forgets every loaded script and the runner's state (tests).
void script_reset();

// Flag words of scload for the start-up scripts.
enum : u16 { SCL_DIALOGLIB = 0x194C, SCL_STARTUP = 0x2884 };
// Bytes of a script record, for callers that give their own storage.
u32 scriptrec_size();
