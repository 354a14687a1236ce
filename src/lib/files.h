// The file layer: file control blocks, opening by search order, advisory
// whole-file locks, safe saving and status codes.
//
// Every operation that reports leaves its status in fstatus (and most return
// it); factual holds the number of bytes the last read or write moved.
//
// Names are bound once: FLSetFCB turns a relative name into an absolute path
// in the launch directory, so that FLOpen, FLCreate, FLExists and FLDelete
// all mean the same file whatever the process's current directory later is.
// A relative name is still searched by FLOpen: the launch directory, the
// home directory, and for the seven system names also the installation
// directory. A system name found in the launch or home directory is used
// only when it belongs to the user and neither group nor others may write
// it; otherwise the search goes on.
//
// Paths are length-prefixed strings in the internal character set; they are
// translated to the external set (bijectively) when handed to the system.
// No path is ever cut: a joined path over 255 characters gives status 6.
//
// Saving (FLStartWriting, FLSetEOF 0, FLWrite..., FLEndWriting): the
// exclusive lock is taken first; the new contents go to a fresh file in the
// same directory, made with O_EXCL | O_NOFOLLOW, which is fsynced and then
// renamed over the original (whose permission bits it takes) only while
// the name still holds the file that was opened, judged by fstat; a save
// to a name that held nothing goes in only while the name is still free.
// A failed or abandoned save leaves the original byte-identical under its
// own name.
//
// Nothing is written through a link a neighbour could have planted: a
// read-write open follows a symbolic link only when the link is the
// user's own (or the system's) in a folder no one else may write; other
// such files open read only, and a save to them is refused.
#pragma once
#include <cstdio>
#include "lib/vxtypes.h"

// Status codes left in fstatus.
enum : u32 {
  FL_OK = 0,
  FL_EOF = 3,       // end of file, or fewer bytes moved than asked
  FL_TOOBIG = 4,    // the file would grow beyond the system's limit
  FL_FAIL = 5,      // any other failure (refused lock, no descriptor...)
  FL_LONGNAME = 6,  // file name too long
  FL_NOMEM = 7,     // no memory for the control block's names
  FL_NOACCESS = 8,  // permission refused or read-only file system
  FL_NULBYTE = 9,   // a NUL byte inside a text file (line reader)
  FL_LONGLINE = 10, // a text line longer than the line reader's buffer
  FL_NOTFILE = 11,  // a named pipe, device or socket: only regular files are read
};

// Access modes.
enum : u16 {
  FLM_READ = 0,      // read only (also what a refused write lock leaves)
  FLM_RW1 = 1,       // 1, 2, 3: read-write under the shared lock
  FLM_RW2 = 2,
  FLM_RW3 = 3,
  FLM_NOLOCK = 4,    // read only, never locked
};

// fcb flag bits.
enum : u16 {
  FLF_OPEN = 0x01,      // the file is open
  FLF_WRITABLE = 0x02,  // the descriptor was opened for writing (internal)
  // Any kind of file is wanted (the open command): the search of a system
  // name does not pass over a worksheet under that name.
  FLF_ANYKIND = 0x04,
};

struct fcb {
  s32 descriptor;   // the system's descriptor while open, else -1
  FILE *stream;     // always null: transfers go to the descriptor directly,
                    // so every write reports exactly what reached the file
  lstr basename;    // the part of the name after its last slash
  lstr fullname;    // absolute path (relative names resolved when bound)
  u16 type;         // the owner's kind of file; not interpreted here
  u16 mode;         // access mode (FLM_...)
  u16 flags;        // FLF_...
  lstr givenname;   // a relative name as given, for the search; else null
};

extern u32 fstatus;
extern u32 factual;

// Directories, NUL-terminated, external character set, set at start-up.
// A null launch_dir means the current directory at binding time.
// (vorlex_dir, the installation directory, is declared in lib/messages.h.)
extern const char *launch_dir;
extern const char *home_dir;
extern s32 total_fds;  // size of the descriptor table (open reports EMFILE)

// The system's own data files: the only names also searched in vorlex_dir.
enum { FL_SYSTEM_NAMES = 7 };
extern const char *const vorlex_files[FL_SYSTEM_NAMES];
// 1 when the whole name s is one of vorlex_files (exact, case included).
u16 FLIsSystemName(clstr s);
// 1 when the bound file, by its resolved path, lies in the installation
// directory or is the user's own copy of a system file that the search
// of the launch and home directories takes: the files whose scripts run
// without a question.
u16 FLIsOwnFile(const struct fcb *f);
// 1 when the bound file, by its resolved path, lies in the installation
// directory: the only worksheets whose scripts run without a question.
u16 FLIsInstalledFile(const struct fcb *f);
// A start-folder copy of ".vorlex_cmds", "DG", "VXScript", "Startup.scv" or
// "printer.info" (when the start folder is not the home folder) is opened
// only when the user allowed it: the question names the file and what it
// does and is asked once for its resolved path and contents; a refusal
// (with a message on standard error) lets the search go on. FLPassOver(name):
// the allowed start-folder copy of name turned out damaged; it is passed
// over from now on, with a message on standard error. 1 when there was such
// a copy (the caller reads the name again), else 0.
u16 FLPassOver(clstr name);

// ---- Control blocks -------------------------------------------------------

// Clears f and binds it to path (a relative one is joined to the launch
// directory). 0; 6 when the joined path would exceed 255 characters; 7 when
// out of memory (the error is raised). On failure f keeps no names.
u32 FLSetFCB(fcb *f, clstr path, u16 type, u16 mode);
// Closes f when open and frees its names; f itself belongs to the caller.
void FLFreeFCB(fcb *f);

// ---- Opening and closing --------------------------------------------------

// Opens an existing file by the search order. Unless the block has
// FLF_ANYKIND, a worksheet found under a system name in the launch or home
// directory is no system file: it is passed over with a warning on
// standard error (message 185) and the search goes on. Modes 1-3 open read-write;
// when that is refused for permission or a read-only file system, or the
// name is a link a neighbour could have planted, the file is opened read
// only with mode 0. Modes 1-3 then try the exclusive lock:
// refused means another process has the file (mode becomes 0, status 0);
// granted is turned into the shared lock, held while the file is open.
// A directory is refused (5). Found nowhere: the status of the last place
// tried, except that a place without the file does not hide why an earlier
// place refused it. A file found in the home or installation directory
// becomes the block's full name.
u32 FLOpen(fcb *f);
// The safe creation of a file of the program's own (a new sheet file, an
// auto-save copy, a copy saved when the program must end): never searched,
// made with O_CREAT | O_EXCL | O_NOFOLLOW (0666 less the umask), so that
// nothing that was at the name, a link least of all, is opened. A name
// that holds a file this run created (this run's own earlier copy, judged
// by fstat of what the name opens to, never through a link) is opened
// instead, as it is (the safe save replaces it whole or leaves it); while
// another process holds a lock on it, it is left alone with status 5
// (not opened). Anything else at the
// name is left alone with status 5 (FLError: the name holds something
// else). Modes 1-3 then keep the shared lock. Write the contents with
// FLStartWriting ... FLEndWriting, which replace the copy only whole.
// During a save of f: empties the new file.
u32 FLCreate(fcb *f);
// Closes f when open (dropping its locks). A close error reaches fstatus;
// otherwise fstatus is left alone. Closing a block in the middle of a save
// abandons the save (the original stays as it was).
void FLClose(fcb *f);
// Length 0: empties the file (during a save, the new file; otherwise the
// open file itself, under the exclusive lock, or FLCreate when it is not
// open). Any other length: nothing. Returns fstatus.
u32 FLSetEOF(fcb *f, s32 length);
// When open: takes the length, closes, and deletes the file when it was 0.
void if_delete(fcb *f);

// ---- Transfer and position -----------------------------------------------

// 0 when all n came, 3 when fewer or none (end of file), 5 on an error.
u32 FLRead(fcb *f, void *buf, u32 n);
// 0 all written; 3 fewer written; 4 nothing written, the file would be too
// large; 5 nothing written for another reason.
u32 FLWrite(fcb *f, const void *buf, u32 n);
// Writes n characters of internal text as a text file: CR becomes LF and
// the characters are translated to the external set. 5 when out of memory.
u32 FLWriteText(fcb *f, const uchar *text, u32 n);
s32 FLGetPos(fcb *f);               // -1 with status 5 on failure
u32 FLSetPos(fcb *f, s32 position);
s32 FLGetEOF(fcb *f);               // the length; moves to the end

// ---- Names ----------------------------------------------------------------

// 1 when the open block f has open the file that named's name leads to.
u16 FLSameFile(const fcb *f, const fcb *named);
// 1 when a file of that name exists (relative names as FLSetFCB binds them).
u16 FLExists(clstr path);
// Deletes the file of f's full name; 1 on success.
u16 FLDelete(fcb *f);

// ---- Locks ----------------------------------------------------------------

// The shared lock; while another process holds the exclusive lock the user
// is asked to try again; Cancel gives 5.
u32 FLStartReading(fcb *f);
// Releases the lock of a file opened read only (mode 0).
void FLEndReading(fcb *f);
// The start of a safe save: the exclusive lock (asking to try again while
// refused; Cancel gives 5), then a new file in the same directory that the
// writes go to. Refused (5) when the name no longer leads to the file that
// is open, or leads through a link that is not the user's own; 8 when the
// folder cannot be written (FLError names the folder). Nothing on disk
// changes if this fails.
u32 FLStartWriting(fcb *f);
// The end of a safe save: when fstatus is 0 the new file is fsynced and
// renamed over the original (only while the name still holds it; a new
// name only while it is free); otherwise (or when that fails) the new file is
// removed and the original, unchanged, is the open file again. Then the
// shared lock (modes 1-3). fstatus keeps any failure; returns it.
u32 FLEndWriting(fcb *f);
u32 FLLockRange(fcb *f, u32 first, u32 last);
u32 FLUnlockRange(fcb *f, u32 first, u32 last);

// ---- Errors ---------------------------------------------------------------

// Records the last failure: status 9 or 10 as error 1075; otherwise message
// 67 with the system's text for the failure, or message 68 with its number.
void FLError();
// 1 when the last failure was a name that leads to no file.
u16 FLNotFound();

// The question asked while a lock is refused: 1 to try again.
u16 tryagain(fcb *f);

// Forgets the layer's state (an abandoned save is dropped, statuses 0).
void fl_reset();
