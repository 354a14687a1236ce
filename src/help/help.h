// Help viewer: help files, their reader, and the services the lower layers
// call.
#pragma once
#include "help/hlpfile.h"
#include "lib/files.h"
#include "lib/vxtypes.h"
#include "shell/wind.h"
#include "controls/controls.h"

struct docfuncs;

// A laid-out piece of one line: characters in one font.
struct hlpseg {
    const uchar *text;    // into the title or the text buffer
    u8 len;
    s16 x;                // 0: from the text area's left edge; else its own x
    s16 right;            // right edge of its table column
    drcolor color;
    u8 font;              // index into the file's font table
    u8 size;              // points
    u8 style;
};

// A laid-out line.
struct hlpline {
    u8 nsegs;
    u8 kind;              // 1 ordinary; 2, 3, 4 a table line of that many columns
    s16 height, ascent;   // of the largest font on the line
    u32 section;          // 0 the title, 1 the body
    hlpseg *segs;
};
// The tables of a help file, decoded field by field (see help/hlpfile.h for
// the stored forms).
struct hlptoc {        // contents entry
    u32 title;         // offset of the title in the contents strings
    u32 headruns;      // byte offset of its first run in the heading runs
    u32 text;          // position of the topic text
    u32 bodyruns;      // position of the body runs
    u32 topic;         // topic number (contents index)
    u16 nheadruns;
    u16 nbodyruns;
    u32 related;       // position of the related-topic list
    u8 level;          // outline level, 0 = top
    u8 nrelated;
};

struct hlprun {
    u32 color;         // drcolor; whitergb marks an anchor
    u8 font;           // index into the font table
    u8 size;           // points
    u8 style;          // fontrec style bits
    s16 start;         // character position in its text, from 0
    s16 length;
};

struct hlpidx {        // index entry, first or second level
    u32 name;          // offset of its NUL-ended name in the index strings
    u32 refs;          // byte offset of its references in the reference table
    u32 subs;          // byte offset of its sub-entries (first level only)
    s16 nrefs;
    s16 nsubs;
};

struct hlpref {        // index topic reference
    u32 topic;
    s16 anchor;        // start of an anchor run in the topic body; -1 none
};

struct hlpcmd {        // command entry
    u32 name;          // offset of its length-prefixed name, command strings
    u32 topic;
};

struct hlprel {        // related topic, read with the topic
    u32 name;          // position of its length-prefixed name in the file
    u32 topic;
};

// One item of the button bar: 0 the related-topics pop-down, 1 Next,
// 2 Previous, 3 Topics, 4 Index.
struct ctrl;
struct hpbar {
    ctrl *control;
    rctg r;               // pixels
    hpbar *next;
};
enum { HPBAR_RELATED = 0, HPBAR_NEXT = 1, HPBAR_PREV = 2, HPBAR_TOPICS = 3, HPBAR_INDEX = 4, HPBAR_N = 5 };

// Help window record: a help window is a window of kind 4.
struct hlprec {
    wind win;
    hpbar *bar;           // the five bar items, in order
    ctctx ctx;            // event context of the bar's controls
    fcb hfcb;             // bound only while the file is read
    s32 top, lastvis, target;  // top line, last visible line, anchor line
    hlpline *lines;
    s32 nlines;
    s32 linecap;          // lines allocated
    s32 curtopic;         // contents index shown, -1 none

    // The current topic as loaded: title, heading runs, text, body runs,
    // related list.
    uchar *title;         // bytes 1..titlelen
    s32 titlelen;
    hlprun *tpcheadruns;
    u16 ntpcheadruns;
    uchar *text;          // bytes 1..textlen
    s32 textlen;
    hlprun *tpcbodyruns;
    u16 ntpcbodyruns;
    hlprel *related;
    lstr *relnames;       // the related topics' names
    u8 nrelated;

    s16 barwidth;         // the text area starts 10 pixels right of it
    s16 textwidth;
    u16 mode;             // 1 contents, 0 index
    s16 relwidth;         // widest related title
    s16 thumb;            // scroll-thumb position while dragged

    u16 nidxitems;        // first-level + second-level entries
    hlpidx **idxitems;    // one per Index list item, in list order
    s32 idxitem;          // the chosen Index item
    hlpref *curref;       // the current index reference, null in contents mode

    // The help file's tables, read by hpreadtables, freed by hpfreetbls.
    lstr *fonts;          // allocated length-prefixed family names
    u16 nfonts;
    hlptoc *toc;
    u16 ntopics;
    hlprun *headruns;
    u32 nheadruns;
    uchar *tocstrs;       // contents strings
    u32 tocstrsize;
    hlpidx *idx1;         // first-level index entries
    u16 nidx1;
    hlpidx *idx2;         // second-level index entries
    u32 nidx2;
    u16 nidxall;          // first-level + second-level entries
    hlpref *idxrefs;
    u32 nidxrefs;
    uchar *idxstrs;
    u32 idxstrsize;
    hlpcmd *cmds;
    u16 ncmds;
    uchar *cmdstrs;
    u32 cmdstrsize;
    lstr filename;        // allocated
    u32 filesize;         // the file's length when the tables were read

    s32 lasttopic;        // last chosen in the Topics list
    s32 lastidx;          // last chosen in the Index list
};

// ---- Reader -----------------------------------------------------------------
// Every offset, count and index of the file is checked against its table and
// the file's length before it is used. On any fault: error 301 (300 when the
// file cannot be opened), 0, and nothing of the file stays allocated.

// Reads the header and every table but the topic texts into h (its file
// name becomes h->filename). Every topic's runs, text extent and related
// list are checked on the way. 1, or 0 after the error.
s16 hpreadtables(hlprec *h, clstr name);
u16 hpget_ftbl(hlprec *h);  // the font table
u16 get_toc(hlprec *h);     // contents, heading runs, contents strings
u16 get_idx(hlprec *h);     // index entries, references, index strings
u16 get_cmd(hlprec *h);     // command entries and command strings
// Allocates count x size bytes into *slot and reads them from position pos
// of the open help file. A count of 0 reads nothing and succeeds (the slot
// null). 0, with nothing allocated, when the block lies outside the file or
// cannot be read (no error is raised here).
u16 getblk(hlprec *h, u32 count, u32 size, u8 **slot, u32 pos);
// Frees every table hpreadtables read (and the file name).
void hpfreetbls(hlprec *h);

// Checks: runs follow each other from 0, each start and length within
// 0..32767, their total within 32767, fonts below nfonts. *length gets the
// length of their text. 1 or 0.
u16 hpcheckruns(const hlprun *runs, u32 n, u16 nfonts, u32 *length);
// Decoders of the stored forms (p at the entry).
void hpdecoderun(const u8 *p, hlprun *r);
void hpdecoderel(const u8 *p, hlprel *r);
// Checks the topic's body runs, text and related list against the open file
// of h (its contents entry and the file length are known). 1 or 0.
u16 hpchecktopic(hlprec *h, u16 topic);

// ---- Services the lower layers call (the viewer) ------------------------------
u16 helpcmd(u8 *args);
u16 hpdocommand(clstr command);
extern docfuncs hpfuncs;

// The numbers a help window's bar is scaled by; 0 when there is nothing to
// scale.
struct wind;
struct sbhelp;
u16 hpwin_scroll_view(wind *w, sbhelp *h);
