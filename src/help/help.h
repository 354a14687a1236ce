// Help viewer: help files, their reader, and the services the lower layers
// call.
#pragma once
#include "help/hlpfile.h"
#include "lib/files.h"
#include "lib/vxtypes.h"
#include "shell/wind.h"

struct docfuncs;

// A laid-out line of a help topic (16 bytes).
struct hlpline {
    u8 data[14];
    s16 height;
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

// Help window record: a help window is a window of kind 4.
struct hlprec {
    wind win;
    fcb hfcb;             // bound only while the file is read
    hlpline *lines;
    s16 nlines;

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
