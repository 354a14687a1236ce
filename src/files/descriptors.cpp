// The 49 field descriptors: each pair string beside its table of memory
// offsets, and the kind switches of objects and controls.
#include <cstddef>

#include "charts/charts.h"
#include "controls/controls.h"
#include "files/native.h"
#include "files/serial.h"
#include "objects/objects.h"
#include "shell/page.h"

namespace {
// Gives f_sspage a record size: its table addresses two consecutive kind 12 items from offset 0,
// and sizeof(twocoor) covers both coors.
struct twocoor {
    coor p[2];
};
}  // namespace

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// Pairs of several items that span members lie on consecutive members.
#define NEXT(rec, a, b, width) static_assert(offsetof(rec, b) == offsetof(rec, a) + (width), #rec ": " #a " then " #b)
// A table entry holds one offset for a whole run of items, so the members of a run must follow one
// another without gaps. Each check compares the first member with the last: two 8-byte items put
// saveevery 8 bytes after itdelta. Members between those two are not compared, so their order has
// to be kept by hand.
NEXT(wsrec, itdelta, saveevery, 8);
NEXT(wsrec, header, footer, sizeof(textblk));
// Four pens make a run whose last one starts three pen widths after the first, hence 3 and not 4.
// The other widths follow the same rule of count minus one.
NEXT(wsrec, hdpen, brkpen, 3 * sizeof(pen));
NEXT(wsrec, nfldforms, nformuses, 12);
// The run has 89 two-byte words, so the last, scrollcols, has index 88 and lies 176 bytes after
// view. It is made of 16 view words, ten rectangles of four words each (56 so far) and 33 single
// words. A member inserted or widened anywhere in this stretch breaks the build here.
NEXT(wsrec, view, scrollcols, 88 * 2);
NEXT(wsrec, prtblk, testblk, 9 * sizeof(blk));
NEXT(graf, title, title2, sizeof(textblk));
NEXT(graf, frame, valuelabel, 2 * sizeof(border));
NEXT(graf, source, seriesnames, 6 * sizeof(blk));
// Ten words starting at manual end with stamp at index 9, which is 18 bytes on. This matches the
// 10, 3 pair of f_graf and shows that kind 3 is two bytes wide.
NEXT(graf, manual, stamp, 9 * 2);
NEXT(graf, stacking, seriesmode, 1);
// Three 8-byte numbers, so the third is 16 bytes after the first; f_axis describes them as 3, 5.
NEXT(axis, minimum, logbase, 16);
NEXT(axis, axispen, minorpen, 2 * sizeof(pen));
NEXT(axis, labelformat, minordiv, 8);
// Seven single bytes, the last at distance 6, matching the 7, 2 pair of f_axis.
NEXT(axis, position, tickstyle, 6);
NEXT(legd, entries, levelscale, 16);
NEXT(com3, floor, shading, 2 * sizeof(brush));
NEXT(com3, boxreq, smoothsteps, 12);
NEXT(seri, line, outline, sizeof(pen));
NEXT(seri, range1, range3, 2 * sizeof(blk));
NEXT(seri, kind, explode, 8);
NEXT(seri, state, labelflags, 2);
NEXT(chart, topfrac, rightfrac, 3);
NEXT(chart, chkind, flags, 2);
NEXT(ctrl, labelfont, font, sizeof(fontrec));
NEXT(ctrl, ctkind, titleqk, 5);
// The two brushes of a border are fill and shadow, and the 8 is the width of one brush. The run in
// t_border steps from one to the other without naming shadow.
NEXT(border, fill, shadow, 8);
NEXT(textblk, padding, position, 1);
#undef NEXT
// Gives the byte offset of a member inside its record as a u32. It also takes nested members and
// array elements, such as k.chline.fill or view[3].
#define AT(rec, member) u32(offsetof(rec, member))

// Record 0's 89 words: the sheet record's members, in word order.
const u32 winfo_words[89] = {
    AT(wsrec, view[0]), AT(wsrec, view[1]), AT(wsrec, view[2]), AT(wsrec, view[3]), AT(wsrec, view[4]),
    AT(wsrec, view[5]), AT(wsrec, view[6]), AT(wsrec, view[7]), AT(wsrec, view[8]), AT(wsrec, view[9]),
    AT(wsrec, view[10]), AT(wsrec, view[11]), AT(wsrec, view[12]), AT(wsrec, view[13]), AT(wsrec, view[14]),
    AT(wsrec, view[15]), AT(wsrec, prtblk.r1), AT(wsrec, prtblk.r2), AT(wsrec, prtblk.c1),
    AT(wsrec, prtblk.c2), AT(wsrec, dbblk.r1), AT(wsrec, dbblk.r2), AT(wsrec, dbblk.c1), AT(wsrec, dbblk.c2),
    AT(wsrec, critblk.r1), AT(wsrec, critblk.r2), AT(wsrec, critblk.c1), AT(wsrec, critblk.c2),
    AT(wsrec, sortblk.r1), AT(wsrec, sortblk.r2), AT(wsrec, sortblk.c1), AT(wsrec, sortblk.c2),
    AT(wsrec, tblblk.r1), AT(wsrec, tblblk.r2), AT(wsrec, tblblk.c1), AT(wsrec, tblblk.c2),
    AT(wsrec, in1blk.r1), AT(wsrec, in1blk.r2), AT(wsrec, in1blk.c1), AT(wsrec, in1blk.c2),
    AT(wsrec, in2blk.r1), AT(wsrec, in2blk.r2), AT(wsrec, in2blk.c1), AT(wsrec, in2blk.c2),
    AT(wsrec, distblk.r1), AT(wsrec, distblk.r2), AT(wsrec, distblk.c1), AT(wsrec, distblk.c2),
    AT(wsrec, binblk.r1), AT(wsrec, binblk.r2), AT(wsrec, binblk.c1), AT(wsrec, binblk.c2),
    AT(wsrec, testblk.r1), AT(wsrec, testblk.r2), AT(wsrec, testblk.c1), AT(wsrec, testblk.c2),
    AT(wsrec, changes), AT(wsrec, nords), AT(wsrec, nnames), AT(wsrec, nforms), AT(wsrec, nstyles),
    AT(wsrec, ncustfmts), AT(wsrec, nimpfiles), AT(wsrec, nimpfuncs), AT(wsrec, recalcfrom),
    AT(wsrec, recalcnext), AT(wsrec, itcount), AT(wsrec, order), AT(wsrec, nsortkeys), AT(wsrec, nextws),
    AT(wsrec, ncolsz), AT(wsrec, nrowsz), AT(wsrec, nbrks), AT(wsrec, nrowbrks), AT(wsrec, ncolbrks),
    AT(wsrec, sortrows), AT(wsrec, refstyle), AT(wsrec, circular), AT(wsrec, autocalc), AT(wsrec, calcall),
    AT(wsrec, calcpend), AT(wsrec, ordstale), AT(wsrec, protect), AT(wsrec, scramble), AT(wsrec, autosave),
    AT(wsrec, gridwidth), AT(wsrec, lastrow), AT(wsrec, scrollrows), AT(wsrec, scrollcols),
};

// A pair is a count followed by a kind, and a 0 ends the string. Here 2, 7 is two brushes, 1, 8
// one pen and 2, 3 two words. The zero works as an end mark because no count is 0.
static const u8 p_border[] = {2, 7, 1, 8, 2, 3, 0};
// Repeats the pairs of the string in the same order, with the offset of the first item put in
// front. A change to a count or kind must be made in both places.
static const fixfield t_border[] = {{AT(border, fill), 2, 7}, {AT(border, frame), 1, 8}, {AT(border, shadowdx), 2, 3}};
// The number after the table is the count of pairs, without the closing 0: the seven bytes of
// p_border hold three pairs. The last value is the size of the record in memory, including any
// padding the compiler adds, so it can exceed the sum of the items.
const frmt f_border = {"f_border", p_border, t_border, 3, u32(sizeof(border))};

static const u8 p_textblk[] = {1, 9, 1, 15, 1, 3, 2, 2, 0};
static const fixfield t_textblk[] = {{AT(textblk, frame), 1, 9}, {AT(textblk, source), 1, 15}, {AT(textblk, angle), 1, 3}, {AT(textblk, padding), 2, 2}};
const frmt f_textblk = {"f_textblk", p_textblk, t_textblk, 4, u32(sizeof(textblk))};

static const u8 p_chart[] = {16, 2, 1, 4, 4, 2, 1, 15, 2, 3, 0};
// The name is addressed as 16 single bytes, not as one string item. The four bytes from topfrac
// and the two words from chkind are runs held in place by the checks above.
static const fixfield t_chart[] = {{AT(chart, name), 16, 2}, {AT(chart, id), 1, 4}, {AT(chart, topfrac), 4, 2}, {AT(chart, anchor), 1, 15}, {AT(chart, chkind), 2, 3}};
const frmt f_chart = {"f_chart", p_chart, t_chart, 5, u32(sizeof(chart))};

static const u8 p_coor[] = {1, 12, 0};
static const fixfield t_coor[] = {{0, 1, 12}};
const frmt f_coor = {"f_coor", p_coor, t_coor, 1, u32(sizeof(coor))};

static const u8 p_page[] = {1, 29, 0};
// The whole page record is one item of kind 29 at offset 0, so this table does not name the
// members of prpage. Its layout has to be known wherever kind 29 is handled.
static const fixfield t_page[] = {{0, 1, 29}};
const frmt f_page = {"f_page", p_page, t_page, 1, u32(sizeof(prpage))};

static const u8 p_oldpage[] = {1, 31, 0};
// Same target record as f_page but another kind, 31 in place of 29. Both descriptors give
// sizeof(prpage), so the size cannot tell them apart.
static const fixfield t_oldpage[] = {{0, 1, 31}};
const frmt f_oldpage = {"f_oldpage", p_oldpage, t_oldpage, 1, u32(sizeof(prpage))};

static const u8 p_subpage[] = {1, 13, 1, 12, 3, 3, 0};
// Addresses parts of the same prpage that f_page treats as one item. The three words from pgsize
// must stay consecutive in that record, since one offset stands for them.
static const fixfield t_subpage[] = {{AT(prpage, margins), 1, 13}, {AT(prpage, vres), 1, 12}, {AT(prpage, pgsize), 3, 3}};
const frmt f_subpage = {"f_subpage", p_subpage, t_subpage, 3, u32(sizeof(prpage))};

static const u8 p_sspage[] = {2, 12, 0};
static const fixfield t_sspage[] = {{0, 2, 12}};
const frmt f_sspage = {"f_sspage", p_sspage, t_sspage, 1, u32(sizeof(twocoor))};

static const u8 p_chline[] = {1, 17, 1, 7, 1, 8, 2, 3, 0};
// Starts with one kind 17 item at offset 0 of the chart, then gives offsets inside k.chline. Those
// offsets are still measured from the start of the chart, not from k.chline, so one base address
// serves the whole table. The other object descriptors below are built the same way.
static const fixfield t_chline[] = {{0, 1, 17}, {AT(chart, k.chline.fill), 1, 7}, {AT(chart, k.chline.line), 1, 8}, {AT(chart, k.chline.arrowsize), 2, 3}};
const frmt f_chline = {"f_chline", p_chline, t_chline, 4, u32(sizeof(chart))};

static const u8 p_charc[] = {1, 17, 1, 7, 1, 8, 1, 12, 2, 3, 0};
static const fixfield t_charc[] = {{0, 1, 17}, {AT(chart, k.charc.fill), 1, 7}, {AT(chart, k.charc.line), 1, 8}, {AT(chart, k.charc.centre), 1, 12}, {AT(chart, k.charc.start), 2, 3}};
const frmt f_charc = {"f_charc", p_charc, t_charc, 5, u32(sizeof(chart))};

static const u8 p_choval[] = {1, 17, 1, 7, 1, 8, 0};
static const fixfield t_choval[] = {{0, 1, 17}, {AT(chart, k.choval.fill), 1, 7}, {AT(chart, k.choval.line), 1, 8}};
const frmt f_choval = {"f_choval", p_choval, t_choval, 3, u32(sizeof(chart))};

static const u8 p_chrect[] = {1, 17, 1, 9, 0};
// The rectangle's own part is a single border, so the offset is that of k.chrect itself and not of
// a member within it.
static const fixfield t_chrect[] = {{0, 1, 17}, {AT(chart, k.chrect), 1, 9}};
const frmt f_chrect = {"f_chrect", p_chrect, t_chrect, 2, u32(sizeof(chart))};

static const u8 p_chpoly[] = {1, 17, 1, 7, 1, 8, 3, 3, 2, 1, 1, 19, 0};
// The 2, 1 pair has offset 0, a place the kind 17 item already covers, so it names no member of
// k.chpoly. It still needs its entry here, because the table must keep step with the pair string.
// The same holds for the kind 1 pairs in the descriptors below.
static const fixfield t_chpoly[] = {{0, 1, 17}, {AT(chart, k.chpoly.fill), 1, 7}, {AT(chart, k.chpoly.line), 1, 8}, {AT(chart, k.chpoly.flags), 3, 3}, {0, 2, 1}, {AT(chart, k.chpoly.points), 1, 19}};
const frmt f_chpoly = {"f_chpoly", p_chpoly, t_chpoly, 6, u32(sizeof(chart))};

static const u8 p_chgraf[] = {1, 17, 1, 3, 2, 1, 1, 20, 0};
// The graph inside the object is one item of kind 20, so its members are not listed here.
static const fixfield t_chgraf[] = {{0, 1, 17}, {AT(chart, k.chgraf.piece), 1, 3}, {0, 2, 1}, {AT(chart, k.chgraf.g), 1, 20}};
const frmt f_chgraf = {"f_chgraf", p_chgraf, t_chgraf, 4, u32(sizeof(chart))};

static const u8 p_chpict[] = {1, 17, 1, 21, 0};
static const fixfield t_chpict[] = {{0, 1, 17}, {AT(chart, k.pict), 1, 21}};
const frmt f_chpict = {"f_chpict", p_chpict, t_chpict, 2, u32(sizeof(chart))};

static const u8 p_chartonly[] = {1, 17, 0};
// For objects with nothing beyond the common chart part: the kind 17 item stands alone. The size
// is still that of the full chart record.
static const fixfield t_chartonly[] = {{0, 1, 17}};
const frmt f_chartonly = {"f_chartonly", p_chartonly, t_chartonly, 1, u32(sizeof(chart))};

static const u8 p_graf[] = {2, 11, 3, 9, 1, 7, 1, 8, 7, 15, 10, 3, 2, 2, 0};
// The items do not follow the record one by one but in runs: two text blocks from title, three
// borders from frame, seven rectangles from source, ten words from manual and two bytes from
// stacking. The checks above tie the end of each of these runs to a named member.
static const fixfield t_graf[] = {{AT(graf, title), 2, 11}, {AT(graf, frame), 3, 9}, {AT(graf, databrush), 1, 7}, {AT(graf, datapen), 1, 8}, {AT(graf, source), 7, 15}, {AT(graf, manual), 10, 3}, {AT(graf, stacking), 2, 2}};
const frmt f_graf = {"f_graf", p_graf, t_graf, 7, u32(sizeof(graf))};

static const u8 p_legd[] = {1, 9, 9, 3, 2, 2, 0};
static const fixfield t_legd[] = {{AT(legd, frame), 1, 9}, {AT(legd, entries), 9, 3}, {AT(legd, keykind), 2, 2}};
const frmt f_legd = {"f_legd", p_legd, t_legd, 3, u32(sizeof(legd))};

static const u8 p_axis[] = {3, 5, 1, 11, 3, 8, 5, 3, 7, 2, 0};
// Wide numbers come first, then the title, three pens, five words and seven bytes. Adding a member
// to one of these runs means changing its count in the string and the table, and the width in the
// matching check.
static const fixfield t_axis[] = {{AT(axis, minimum), 3, 5}, {AT(axis, title), 1, 11}, {AT(axis, axispen), 3, 8}, {AT(axis, labelformat), 5, 3}, {AT(axis, position), 7, 2}};
const frmt f_axis = {"f_axis", p_axis, t_axis, 5, u32(sizeof(axis))};

static const u8 p_pies[] = {3, 3, 2, 2, 0};
static const fixfield t_pies[] = {{AT(pies, start), 3, 3}, {AT(pies, sort), 2, 2}};
const frmt f_pies = {"f_pies", p_pies, t_pies, 2, u32(sizeof(pies))};

static const u8 p_comb[] = {7, 3, 0};
// Seven words from one offset: the items at index 0 to 6 lie 0 to 12 bytes after w.
static const fixfield t_comb[] = {{AT(comb, w), 7, 3}};
const frmt f_comb = {"f_comb", p_comb, t_comb, 1, u32(sizeof(comb))};

static const u8 p_com3[] = {1, 23, 2, 1, 3, 7, 2, 8, 7, 3, 0};
// The 2, 1 pair between view and floor has no member and so takes offset 0. The three brushes and
// the seven words are checked above as floor to shading and boxreq to smoothsteps.
static const fixfield t_com3[] = {{AT(com3, view), 1, 23}, {0, 2, 1}, {AT(com3, floor), 3, 7}, {AT(com3, floorpen), 2, 8}, {AT(com3, boxreq), 7, 3}};
const frmt f_com3 = {"f_com3", p_com3, t_com3, 5, u32(sizeof(com3))};

static const u8 p_seri[] = {1, 7, 1, 24, 2, 8, 3, 15, 5, 3, 3, 2, 0};
// Two pens run from line to outline, three rectangles from range1 to range3, five words from kind
// to explode and three bytes from state to labelflags.
static const fixfield t_seri[] = {{AT(seri, fill), 1, 7}, {AT(seri, mark), 1, 24}, {AT(seri, line), 2, 8}, {AT(seri, range1), 3, 15}, {AT(seri, kind), 5, 3}, {AT(seri, state), 3, 2}};
const frmt f_seri = {"f_seri", p_seri, t_seri, 6, u32(sizeof(seri))};

static const u8 p_ctrl[] = {2, 22, 1, 27, 1, 9, 1, 7, 2, 10, 1, 6, 1, 3, 6, 2, 0};
// Describes the control's own members, while the descriptors from f_button on take a control as
// one kind 18 item and add offsets under k. The closing six bytes run from ctkind to titleqk.
static const fixfield t_ctrl[] = {{AT(ctrl, name), 2, 22}, {AT(ctrl, script), 1, 27}, {AT(ctrl, frame), 1, 9}, {AT(ctrl, titlebrush), 1, 7}, {AT(ctrl, labelfont), 2, 10}, {AT(ctrl, colorword), 1, 6}, {AT(ctrl, keymark), 1, 3}, {AT(ctrl, ctkind), 6, 2}};
const frmt f_ctrl = {"f_ctrl", p_ctrl, t_ctrl, 8, u32(sizeof(ctrl))};

static const u8 p_ctnames[] = {1, 22, 2, 2, 1, 3, 0};
static const fixfield t_ctnames[] = {{AT(ctitem, label), 1, 22}, {AT(ctitem, qkpos), 2, 2}, {AT(ctitem, state), 1, 3}};
const frmt f_ctnames = {"f_ctnames", p_ctnames, t_ctnames, 3, u32(sizeof(ctitem))};

static const u8 p_ctlines[] = {1, 3, 0};
static const fixfield t_ctlines[] = {{AT(ctline, twips), 1, 3}};
const frmt f_ctlines = {"f_ctlines", p_ctlines, t_ctlines, 1, u32(sizeof(ctline))};

static const u8 p_button[] = {1, 18, 0};
// A button adds nothing to the kind 18 item. f_icnbutt has the same pairs but stays a separate
// descriptor with its own name and its own place in the lists below.
static const fixfield t_button[] = {{0, 1, 18}};
const frmt f_button = {"f_button", p_button, t_button, 1, u32(sizeof(ctrl))};

static const u8 p_field[] = {1, 18, 1, 3, 2, 1, 4, 4, 17, 3, 2, 2, 1, 28, 0};
// One offset stands for 17 words from flags, four items from selstart and two bytes from mask, so
// the members behind each of these must keep their order and stay consecutive.
static const fixfield t_field[] = {{0, 1, 18}, {AT(ctrl, k.field.fieldword), 1, 3}, {0, 2, 1}, {AT(ctrl, k.field.selstart), 4, 4}, {AT(ctrl, k.field.flags), 17, 3}, {AT(ctrl, k.field.mask), 2, 2}, {AT(ctrl, k.field.visible), 1, 28}};
const frmt f_field = {"f_field", p_field, t_field, 7, u32(sizeof(ctrl))};

static const u8 p_radio[] = {1, 18, 2, 3, 1, 25, 0};
static const fixfield t_radio[] = {{0, 1, 18}, {AT(ctrl, k.radio.selected), 2, 3}, {AT(ctrl, k.radio.items), 1, 25}};
const frmt f_radio = {"f_radio", p_radio, t_radio, 3, u32(sizeof(ctrl))};

static const u8 p_check[] = {1, 18, 1, 3, 2, 1, 1, 25, 0};
static const fixfield t_check[] = {{0, 1, 18}, {AT(ctrl, k.check.count), 1, 3}, {0, 2, 1}, {AT(ctrl, k.check.items), 1, 25}};
const frmt f_check = {"f_check", p_check, t_check, 4, u32(sizeof(ctrl))};

static const u8 p_scrlbr[] = {1, 18, 4, 1, 6, 5, 1, 2, 0};
// The 4, 1 pair before the numbers has no member. The six numbers are 8 bytes each, so the last
// one starts 40 bytes after v.
static const fixfield t_scrlbr[] = {{0, 1, 18}, {0, 4, 1}, {AT(ctrl, k.scrollbar.v), 6, 5}, {AT(ctrl, k.scrollbar.flags), 1, 2}};
const frmt f_scrlbr = {"f_scrlbr", p_scrlbr, t_scrlbr, 4, u32(sizeof(ctrl))};

static const u8 p_slidebr[] = {1, 18, 4, 1, 5, 5, 3, 3, 1, 2, 0};
// Differs from the scroll bar in having five numbers instead of six, and three words from w ahead
// of the flags byte.
static const fixfield t_slidebr[] = {{0, 1, 18}, {0, 4, 1}, {AT(ctrl, k.slidebar.v), 5, 5}, {AT(ctrl, k.slidebar.w), 3, 3}, {AT(ctrl, k.slidebar.flags), 1, 2}};
const frmt f_slidebr = {"f_slidebr", p_slidebr, t_slidebr, 5, u32(sizeof(ctrl))};

static const u8 p_numwhl[] = {1, 18, 4, 1, 4, 5, 1, 3, 0};
static const fixfield t_numwhl[] = {{0, 1, 18}, {0, 4, 1}, {AT(ctrl, k.numwheel.v), 4, 5}, {AT(ctrl, k.numwheel.numfmt), 1, 3}};
const frmt f_numwhl = {"f_numwhl", p_numwhl, t_numwhl, 4, u32(sizeof(ctrl))};

static const u8 p_listbox[] = {1, 18, 3, 3, 1, 2, 1, 1, 1, 25, 0};
// Three words and the flags byte come before a single kind 1 item, which names no member, and then
// the list of items.
static const fixfield t_listbox[] = {{0, 1, 18}, {AT(ctrl, k.listbox.count), 3, 3}, {AT(ctrl, k.listbox.flags), 1, 2}, {0, 1, 1}, {AT(ctrl, k.listbox.items), 1, 25}};
const frmt f_listbox = {"f_listbox", p_listbox, t_listbox, 5, u32(sizeof(ctrl))};

static const u8 p_colpik[] = {1, 18, 1, 3, 2, 1, 1, 6, 0};
static const fixfield t_colpik[] = {{0, 1, 18}, {AT(ctrl, k.colorpick.index), 1, 3}, {0, 2, 1}, {AT(ctrl, k.colorpick.color), 1, 6}};
const frmt f_colpik = {"f_colpik", p_colpik, t_colpik, 4, u32(sizeof(ctrl))};

static const u8 p_popdown[] = {1, 18, 4, 3, 1, 25, 0};
static const fixfield t_popdown[] = {{0, 1, 18}, {AT(ctrl, k.popdown.count), 4, 3}, {AT(ctrl, k.popdown.items), 1, 25}};
const frmt f_popdown = {"f_popdown", p_popdown, t_popdown, 3, u32(sizeof(ctrl))};

static const u8 p_icnbutt[] = {1, 18, 0};
static const fixfield t_icnbutt[] = {{0, 1, 18}};
const frmt f_icnbutt = {"f_icnbutt", p_icnbutt, t_icnbutt, 1, u32(sizeof(ctrl))};

static const u8 p_txtbutt[] = {1, 18, 1, 22, 2, 3, 0};
static const fixfield t_txtbutt[] = {{0, 1, 18}, {AT(ctrl, k.textbutton.text), 1, 22}, {AT(ctrl, k.textbutton.w), 2, 3}};
const frmt f_txtbutt = {"f_txtbutt", p_txtbutt, t_txtbutt, 3, u32(sizeof(ctrl))};

static const u8 p_pattpik[] = {1, 18, 2, 6, 1, 3, 0};
static const fixfield t_pattpik[] = {{0, 1, 18}, {AT(ctrl, k.pattpick.c), 2, 6}, {AT(ctrl, k.pattpick.w), 1, 3}};
const frmt f_pattpik = {"f_pattpik", p_pattpik, t_pattpik, 3, u32(sizeof(ctrl))};

static const u8 p_linepik[] = {1, 18, 2, 6, 3, 3, 2, 1, 1, 26, 0};
// Two colours, three words, a 2, 1 pair without a member, then the lines as one kind 26 item.
static const fixfield t_linepik[] = {{0, 1, 18}, {AT(ctrl, k.linepick.c), 2, 6}, {AT(ctrl, k.linepick.w), 3, 3}, {0, 2, 1}, {AT(ctrl, k.linepick.lines), 1, 26}};
const frmt f_linepik = {"f_linepik", p_linepik, t_linepik, 5, u32(sizeof(ctrl))};

static const u8 p_sympik[] = {1, 18, 1, 6, 1, 3, 0};
static const fixfield t_sympik[] = {{0, 1, 18}, {AT(ctrl, k.sympick.color), 1, 6}, {AT(ctrl, k.sympick.w), 1, 3}};
const frmt f_sympik = {"f_sympik", p_sympik, t_sympik, 3, u32(sizeof(ctrl))};

static const u8 p_tab[] = {1, 3, 2, 2, 0};
static const fixfield t_tab[] = {{AT(tabstop, position), 1, 3}, {AT(tabstop, kind), 2, 2}};
const frmt f_tab = {"f_tab", p_tab, t_tab, 2, u32(sizeof(tabstop))};

static const u8 p_font[] = {1, 10, 0};
static const fixfield t_font[] = {{0, 1, 10}};
const frmt f_font = {"f_font", p_font, t_font, 1, u32(sizeof(fontrec))};

static const u8 p_ruler[] = {1, 4, 5, 3, 2, 2, 0};
static const fixfield t_ruler[] = {{AT(ruler, start), 1, 4}, {AT(ruler, indent1), 5, 3}, {AT(ruler, spacingmode), 2, 2}};
const frmt f_ruler = {"f_ruler", p_ruler, t_ruler, 3, u32(sizeof(ruler))};

static const u8 p_exp[] = {2, 4, 1, 3, 0};
static const fixfield t_exp[] = {{AT(edexp, start), 2, 4}, {AT(edexp, formula), 1, 3}};
const frmt f_exp = {"f_exp", p_exp, t_exp, 2, u32(sizeof(edexp))};

static const u8 p_run[] = {1, 4, 1, 3, 0};
// One 4-byte start and one 2-byte font number come to 6 bytes of items. The size given below is
// sizeof(run), which may be larger through padding, so it must not be worked out from the pairs.
static const fixfield t_run[] = {{AT(run, start), 1, 4}, {AT(run, font), 1, 3}};
const frmt f_run = {"f_run", p_run, t_run, 2, u32(sizeof(run))};

static const u8 p_tagwinfo[] = {2, 5, 2, 11, 1, 9, 1, 7, 4, 8, 1, 10, 4, 4, 1, 30, 1, 22, 89, 3, 2, 16, 0};
// The 89, 3 pair addresses the words as one run from view, while winfo_words gives the offset of
// each word by itself. Both must agree: word 0 is view[0] and word 88 is scrollcols. Inserting a
// word means changing the array, this count, the pair string and the check on scrollcols.
static const fixfield t_tagwinfo[] = {{AT(wsrec, itdelta), 2, 5}, {AT(wsrec, header), 2, 11}, {AT(wsrec, pgframe), 1, 9}, {AT(wsrec, bgbrush), 1, 7}, {AT(wsrec, hdpen), 4, 8}, {AT(wsrec, font), 1, 10}, {AT(wsrec, nfldforms), 4, 4}, {AT(wsrec, pgpoints), 1, 30}, {AT(wsrec, savename), 1, 22}, {AT(wsrec, view), 89, 3}, {AT(wsrec, passwd), 2, 16}};
const frmt f_tagwinfo = {"f_tagwinfo", p_tagwinfo, t_tagwinfo, 11, u32(sizeof(wsrec))};

static const u8 p_oldwinfo[] = {1, 5, 2, 11, 1, 9, 1, 7, 4, 8, 1, 10, 4, 4, 83, 3, 2, 16, 0};
// Offsets here are into oldwinfo, not wsrec, so a new member in wsrec does not move them. Compared
// with f_tagwinfo it has one kind 5 number instead of two, 83 words instead of 89, and no pairs of
// kind 30 or 22.
static const fixfield t_oldwinfo[] = {{AT(oldwinfo, itdelta), 1, 5}, {AT(oldwinfo, header), 2, 11}, {AT(oldwinfo, pgframe), 1, 9}, {AT(oldwinfo, bgbrush), 1, 7}, {AT(oldwinfo, pens), 4, 8}, {AT(oldwinfo, font), 1, 10}, {AT(oldwinfo, counters), 4, 4}, {AT(oldwinfo, words), 83, 3}, {AT(oldwinfo, passwd), 2, 16}};
const frmt f_oldwinfo = {"f_oldwinfo", p_oldwinfo, t_oldwinfo, 9, u32(sizeof(oldwinfo))};

static const u8 p_twowords[] = {2, 3, 0};
// Two words starting at last, so the member after it in szrun has to be the second word.
static const fixfield t_twowords[] = {{AT(szrun, last), 2, 3}};
const frmt f_twowords = {"f_twowords", p_twowords, t_twowords, 1, u32(sizeof(szrun))};

// Lists the descriptors in the order they are defined above. With the size fixed at 49, an extra
// entry fails to compile, but a missing one leaves a null pointer at the end, so the size must
// change with the list.
const frmt *const all_frmts[49] = {
    &f_border, &f_textblk, &f_chart, &f_coor, &f_page, &f_oldpage, &f_subpage, &f_sspage, &f_chline, &f_charc, &f_choval, &f_chrect, &f_chpoly, &f_chgraf, &f_chpict, &f_chartonly, &f_graf, &f_legd, &f_axis, &f_pies, &f_comb, &f_com3, &f_seri, &f_ctrl, &f_ctnames, &f_ctlines, &f_button, &f_field, &f_radio, &f_check, &f_scrlbr, &f_slidebr, &f_numwhl, &f_listbox, &f_colpik, &f_popdown, &f_icnbutt, &f_txtbutt, &f_pattpik, &f_linepik, &f_sympik, &f_tab, &f_font, &f_ruler, &f_exp, &f_run, &f_tagwinfo, &f_oldwinfo, &f_twowords,
};

// The position in the list is the object kind. Kinds 0, 1 and 3 have no descriptor, so a null
// result must be handled before use. Kinds 2 and 11 share f_chartonly, which means the kind cannot
// be found back from the pointer.
const frmt *const chf_frmt[12] = {nullptr, nullptr, &f_chartonly, nullptr, &f_chgraf, &f_chline,
                                   &f_charc, &f_choval, &f_chrect, &f_chpoly, &f_chpict, &f_chartonly};
// The position is the control kind, 0 for f_button up to 14 for f_sympik, with no null entries.
// The order carries the meaning, so entries must not be sorted or moved, and an index outside 0 to
// 14 has to be refused before the lookup.
const frmt *const ctrl_frmt[15] = {&f_button, &f_field, &f_radio, &f_check, &f_scrlbr, &f_slidebr,
                                    &f_numwhl, &f_listbox, &f_colpik, &f_popdown, &f_icnbutt, &f_txtbutt,
                                    &f_pattpik, &f_linepik, &f_sympik};
