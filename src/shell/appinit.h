// Application initialisation: the word lists of the commands file.
//
// A word list is an array of pointers to length-prefixed words that all lie
// inside one allocated copy of a text of the commands file's text table. The
// date word lists (monthname, dayname, dtmasks, amstring, pmstring) are
// declared in lib/dates.h.
#pragma once
#include "graphics/graphics.h"
#include "lib/vxtypes.h"

// Text numbers of the word lists in the commands file.
enum : u16 {
  TXT_MONTHS = 200,    // 13 words: a placeholder, then January..December
  TXT_DAYS = 201,      // 7 words: Sunday..Saturday
  TXT_QUARTERS = 202,  // 4 words
  TXT_DTMASKS = 203,   // 17 date-mask keywords, upper case
  TXT_WORDS = 204,     // am, pm, yes, no, OK, Cancel
  TXT_COLORS = 520,    // names of the nine colour-picker cells
  TXT_NONE = 521,      // one character: the pickers' mark for "none"
};

extern lstr qtrname[4];
extern lstr yesstring, nostring, okstring, cancelstring;
extern lstr ctcolornames[9];
// Length byte, the character, NUL.
extern uchar ctnone[3];

// Splits text n of the commands file into list: each word of the text is
// preceded by one blank, an underscore inside a word stands for a blank.
// At most nslots words are taken; slots without a word get the empty word.
// list[0] is the start of the new block (free it with if_free when the list
// is dropped). Returns 1, or 0 when out of memory (list untouched).
u16 loadmsgs(lstr *list, u16 n, int nslots);
// The same for a length-prefixed text.
u16 splitwords(clstr text, lstr *list, int nslots);

// Loads every word list above (texts 200-204 and 520) and ctnone (text 521),
// replacing lists loaded before. 1, or -1 when out of memory (the lists
// already loaded stay).
s32 loadwordlists();
// Drops every word list (tests).
void freewordlists();

// ---- Application initialisation ------------------------------------------------

// The nine colours of the colour pickers: red, green, blue, black, white,
// white, cyan, magenta, yellow.
extern drcolor ctclrtab[9];
// Length-prefixed name of the main start-up script.
extern const uchar VXScriptName[];

// Runs once at start-up after the drawing driver: the colour table, the
// commands file `name` (length-prefixed), the random seed, the object
// templates, the parser's buffer, the word lists, room on the script
// stack, the dialog library "DG" (loaded, not run) and the start-up script
// "VXScript" (run). 1 when the program can run (also when "VXScript"
// failed), 0 when the commands file, the stack or "DG" failed, -1 when
// memory ran out. A failure's error is shown and written to standard error.
s32 apinit(clstr name);
