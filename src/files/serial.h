// The object serialiser: records in memory to their stored form and back,
// driven by field descriptors.
//
// A descriptor keeps two views of one record: the pair string (count,
// fixcode) that fixes the stored form, and beside it a table of the same
// pairs with the memory offset (offsetof) of each pair's first item. Items
// of one pair lie one after another in memory at the natural size of
// their kind (fixmemsize). The stored side is byte-exact little-endian and
// never depends on how the compiler lays the records out.
#pragma once
#include "lib/vxtypes.h"

struct chart;
struct graf;

// Item kinds of a descriptor pair.
enum fixcode : u8 {
    FX_SKIP = 1, FX_U8 = 2, FX_U16 = 3, FX_U32 = 4, FX_F64 = 5, FX_COLOR = 6, FX_BRUSH = 7, FX_PEN = 8,
    FX_BORDER = 9, FX_FONT = 10, FX_TEXTBLK = 11, FX_COOR = 12, FX_RCTG = 13, FX_COOR2 = 14, FX_BLK = 15,
    FX_RAW17 = 16, FX_CHART = 17, FX_CTRL = 18, FX_POINTS = 19, FX_GRAF = 20, FX_PICT = 21, FX_STR = 22,
    FX_VIEW3D = 23, FX_MARKER = 24, FX_ITEMS = 25, FX_LINES = 26, FX_SCRIPT = 27, FX_EDTEXT = 28,
    FX_PAGE = 29, FX_TWOPTS = 30, FX_OLDPAGE = 31,
};

// One pair with the memory offset of its first item.
struct fixfield {
    u32 offset;
    u8 count;
    u8 code;
};

struct frmt {
    const char *name;
    const u8 *pairs;        // (count, code) ..., 0
    const fixfield *fields; // the same pairs with their memory offsets
    u16 nfields;
    u32 size;               // memory size of one record (record arrays)
};

// Memory size of one item of the kind (0 for kinds without a fixed one).
u32 fixmemsize(u8 code);

// The 49 descriptors.
extern const frmt f_border, f_textblk, f_chart, f_coor, f_page, f_oldpage, f_subpage, f_sspage, f_chline,
    f_charc, f_choval, f_chrect, f_chpoly, f_chgraf, f_chpict, f_chartonly, f_graf, f_legd, f_axis, f_pies,
    f_comb, f_com3, f_seri, f_ctrl, f_ctnames, f_ctlines, f_button, f_field, f_radio, f_check, f_scrlbr,
    f_slidebr, f_numwhl, f_listbox, f_colpik, f_popdown, f_icnbutt, f_txtbutt, f_pattpik, f_linepik,
    f_sympik, f_tab, f_font, f_ruler, f_exp, f_run, f_tagwinfo, f_oldwinfo, f_twowords;
extern const frmt *const all_frmts[49];

// The memory offsets of record 0's 89 words in the sheet record (the pair
// (89, 3) of f_tagwinfo walks exactly these).
extern const u32 winfo_words[89];
inline u16 *winfoword(void *ws, int n) { return reinterpret_cast<u16 *>(static_cast<u8 *>(ws) + winfo_words[n]); }

// Kind switches: by chkind (null where a kind has no stored form), by ctkind.
extern const frmt *const chf_frmt[12];
extern const frmt *const ctrl_frmt[15];

// Writes an optional head (tag | 0x8000, u32 length; when length is not 0
// or count is 0) and count records from rec by the descriptor into the save
// buffer. 1, or 0 on the first failed commit.
u16 fixout(u16 tag, const void *rec, const frmt *d, u16 count, u32 length);
// Reads count records into rec by the descriptor from the read buffer.
// No head is read. 1, or 0 (nothing reported here).
u16 fixin(void *rec, const frmt *d, u16 count);

// The graf with that file number among the objects (groups searched first
// where they stand), or null.
graf *findgptr(chart *list, s16 number);

// The object list that fixin's graf references search (the sheet's own
// list as read so far).
extern chart **fix_objlist;
