// Menu bars built by scripts: the records of the menu command and the
// state it keeps between commands.
#pragma once
#include "lib/vxtypes.h"

struct mnitem {
    lstr text;     // label with an optional "~"; null for a separator
    lstr command;  // line run when chosen; a submenu item: the list's title
    lstr tcommand; // line run instead when the item is ticked
    s16 number;    // 0-3 own state (1 enabled, 2 ticked); 4-255 a computed state
    u16 flags;     // MI_* and the label style in the low bits
    u16 qkcode;    // quick key, 0 none
};

struct mnlist {
    mnitem *items;
    lstr title;      // shown on the bar; "~" marks the mnemonic
    lstr tmpl;       // template of items without a command ("*" = the text)
    lstr ttmpl;      // the same for ticked items
    u16 flags;       // MN_* change bits, ML_SUBONLY
    u8 count;
    u8 capacity;
    u8 kind;         // ML_PLAIN ... ML_SCRIPTS
    u8 reserved;
};

struct mnbar {
    mnlist *lists;
    lstr name;  // compared without regard to case
    u32 reserved;
    mnbar *next;
    u16 flags;  // MN_* change bits
    u8 count;
    u8 capacity;
};

enum : u16 {
    // item flags
    MI_ENABLED = 0x8000,
    MI_TICKED = 0x4000,
    MI_SUBMENU = 0x2000,
    MI_STYLEMASK = 0x003F,
    // change bits of items, lists and bars
    MN_REBUILD = 0x1000,
    MN_ITEMS = 0x0800,
    MN_TICK = 0x0400,
    MN_TEXT = 0x0200,
    MN_ENABLE = 0x0100,
    MN_STYLE = 0x0080,
    MN_CHANGEMASK = 0x1F80,  // any of these on the shown bar: update the widgets
    // list flag
    ML_SUBONLY = 0x2000,
};

enum : u8 { ML_PLAIN = 0, ML_FONTS = 1, ML_WINDOWS = 2, ML_NAMES = 3, ML_SCRIPTS = 4 };
enum : u16 { MN_MAXCOUNT = 128, MN_WINITEM = 185 };

// Error texts of the menu command.
enum : u16 {
    ERR_MANYLISTS = 107,
    ERR_MANYITEMS = 108,
    ERR_SUBINSUB = 110,
    ERR_NOBAR = 1680,
    ERR_NOLIST = 1681,
    ERR_NOITEM = 1682,
    ERR_LISTKIND = 1683,
    ERR_QUICKKEY = 1684,
    ERR_MENUFORM = 1685,
    ERR_LASTBAR = 1686,
};

// Bars, newest first.
extern mnbar *firstbar;
// The shown bar: the menu bar widget's own variable.
extern mnbar *&showbar;
// The menu command's finds.
extern mnbar *curbar;
extern mnlist *curlist;
extern mnitem *curitem;
extern u8 *curmark;

// The menu command (group 28): args[0] the sub-command. 1 success, 0 failure.
u16 ssmenu(u8 *args);
// Reads a name at curmark into buf (256 bytes) and makes curbar the first bar of that
// name; 0 when none has it.
u16 findbar(lstr buf);
void free_curlist();
void free_curitem();
// Frees every bar and clears the state (tests; shutdown).
void menu_reset();
