// Stand-in for the worksheet window: records each call and answers plainly.
#include "standin/sheetwin.h"

#include <functional>

#include "sheetwin/sheetwin.h"

#include <cstring>

#include "engine/clip.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "shell/page.h"
#include "standin/record.h"

STANDIN_LOG(sheetwin)

sswin *psswin = nullptr;
u16 painton = 1;
u16 sspntflags = 0;
u16 automove = 0;
mkblk mkblk_work = {};
docfuncs ssdocfuncs = {};
u16 time_to_save = 0;

namespace {
std::function<std::string(s16, s16)> g_format;
bool g_makepicture = false;
}  // namespace

void standin_sheetwin_format(std::function<std::string(s16 row, s16 col)> fn) { g_format = std::move(fn); }
void standin_sheetwin_makepicture(bool ok) { g_makepicture = ok; }

void standin_sheetwin_reset() {
    g_calls.clear();
    psswin = nullptr;
    painton = 1;
    sspntflags = 0;
    automove = 0;
    mkblk_work = {};
    time_to_save = 0;
    g_format = nullptr;
    g_makepicture = false;
    standin_sheetwin_blksize(0);
}

void ssinvalidate(wsrec *, s16 r1, s16 r2, s16 c1, s16 c2, u16 sf, u16 bf) {
    NOTEA(ssinvalidate, n(r1) + "," + n(r2) + "," + n(c1) + "," + n(c2) + "," + n(sf) + "," + n(bf));
}
void free_pntflags(wsrec *) { NOTE(free_pntflags); }
void ssupdatews(u16 recalc) { NOTEA(ssupdatews, n(recalc)); }
void wsinvalidate(wsrec *, u16 parts) { NOTEA(wsinvalidate, n(parts)); }
void sscheckgrafref(chart *, blk *, blk *, wsrec *) { NOTE(sscheckgrafref); }
void set_mkblks(blk *) { NOTE(set_mkblks); }
void sslayout(sswin *, u16 flags) { NOTEA(sslayout, n(flags)); }
void ws_total(wsrec *) { NOTE(ws_total); }
void sssetscrollbar(sswin *) { NOTE(sssetscrollbar); }
void sschangewinnr(sswin *w, u16 number) {
    NOTEA(sschangewinnr, n(number));
    if (w) w->winnr = number;
}
void winpos(const rctg *, rctg *out) {
    NOTE(winpos);
    if (out) *out = rctg{40, 40, 440, 640};
}
void cpysswin() { NOTE(cpysswin); }
s32 sscol2pix(s16 column, u8 position, u16 flags) {
    NOTEA(sscol2pix, n(column) + "," + n(position) + "," + n(flags));
    return s32(column) * 64 + position / 4;
}
s32 ssrow2pix(s16 row, u8 position, u16 flags) {
    NOTEA(ssrow2pix, n(row) + "," + n(position) + "," + n(flags));
    return s32(row) * 16 + position / 16;
}
u16 sspix2nr(sswin *, s32 pixel, u16 *index, u8 *position, axisrec *, ssizefunc) {
    NOTEA(sspix2nr, n(pixel));
    if (index) *index = 0;
    if (position) *position = 0;
    return 0;
}
s16 fetch_colsize(sswin *, s16 column) { NOTEA(fetch_colsize, n(column)); return 64; }
s16 fetch_rowsize(sswin *, s16 row) { NOTEA(fetch_rowsize, n(row)); return 16; }
s16 ssrctwips(const sizerun *runs, s16 index) {
    NOTEA(ssrctwips, n(index));
    // the run list ends with the run whose last index is 32767
    for (const sizerun *r = runs; r; r++) {
        if (index <= r->last) return r->twips;
        if (r->last >= 32767) break;
    }
    return 0;
}
namespace {
u32 g_blksize = 0;
}
void standin_sheetwin_blksize(u32 size) { g_blksize = size; }
u32 ssblksize(u32 *out, u32, u32, u32) {
    NOTE(ssblksize);
    if (out) *out = g_blksize;
    return g_blksize;
}
u16 ssmakepicture(u32 rows, u32 cols, wsrec *ws, u32 positions, picture *out, u16 atzoom) {
    NOTEA(ssmakepicture, n(long(rows)) + "," + n(long(cols)) + "," + n(ws ? ws->view[VIEW_FLAGS] : -1) + "," +
                             n(long(positions)) + "," + n(atzoom) + (clippictws ? ",chart" : ""));
    if (!g_makepicture || !out) return 0;
    out->data = erralloc(u32(sizeof(pictdata)));  // a body without an image
    if (!out->data) return 0;
    out->kind = PICT_PIXELS;
    out->size = 6;
    return 1;
}
u16 ssmovecursor(sswin *, u16 code, s16 row, s16 col, s16 p5, s16 p6) {
    NOTEA(ssmovecursor, n(code) + "," + n(row) + "," + n(col) + "," + n(p5) + "," + n(p6));
    return 1;
}
void ssunselect(sswin *) { NOTE(ssunselect); }
void sseditblk(u16 a, u16 b) { NOTEA(sseditblk, n(a) + "," + n(b)); }
void sseditchar(sswin *, u16 ch, u16 mods, u16 move) { NOTEA(sseditchar, n(ch) + "," + n(mods) + "," + n(move)); }
void sslearnselection() { NOTE(sslearnselection); }
s16 format_item(wsrec *, u16 flags, lstr out, s16 row, s16 col, u16 general) {
    NOTEA(format_item, n(flags) + "," + n(row) + "," + n(col) + "," + n(general));
    if (out) out[0] = 0;
    if (g_format && out) {
        std::string t = g_format(row, col);
        if (t.size() > 255) t.resize(255);
        out[0] = uchar(t.size());
        memcpy(out + 1, t.data(), t.size());
    }
    return 0;
}
namespace {
std::function<u16(u8 *, s16)> g_select;
}
void standin_sheetwin_select_hook(std::function<u16(u8 *, s16)> fn) { g_select = std::move(fn); }
u16 ssslct(u8 *a, s16 kind) {
    NOTEA(ssslct, n(kind) + "," + standin_hex(a));
    return g_select ? g_select(a, kind) : 1;
}
u16 ssprint(u8 *a) { NOTEA(ssprint, standin_hex(a)); return 1; }
u16 ssrcsize(u8 *a) { NOTEA(ssrcsize, standin_hex(a)); return 1; }
u16 ssrepaint(u8 *a, s16 kind) { NOTEA(ssrepaint, n(kind) + "," + standin_hex(a)); return 1; }
u16 sswininfo(u8 *a) { NOTEA(sswininfo, standin_hex(a)); return 1; }
void apmenuchoice(wind *, mnlist *, mnitem *) { NOTE(apmenuchoice); }
void checksave() { NOTE(checksave); }
void sssetsaveevery(wsrec *) { NOTE(sssetsaveevery); }

// No worksheet window yet: its bars have nothing to scale.
u16 sswin_scroll_view(wind *, u16, sbsheet *) { return 0; }

void sssetrcbrks(wsrec *) { NOTE(sssetrcbrks); }

// Pixels back to cells by the same plain geometry as sscol2pix/ssrow2pix.
u16 sspix2col(s32 x, s16 *col, u8 *fraction) {
    NOTEA(sspix2col, n(x));
    if (x < 0) x = 0;
    if (col) *col = s16(x / 64);
    if (fraction) *fraction = u8((x % 64) * 4);
    return 1;
}
u16 sspix2row(s32 y, s16 *row, u8 *fraction) {
    NOTEA(sspix2row, n(y));
    if (y < 0) y = 0;
    if (row) *row = s16(y / 16);
    if (fraction) *fraction = u8((y % 16) * 16);
    return 1;
}
void sslimrctg(rctg *out) {
    NOTE(sslimrctg);
    if (out) *out = rctg{0, 0, 32767, 32767};
}
void scrollsswin(sswin *, s16 code) { NOTEA(scrollsswin, n(code)); }
u16 ssaddmkblk(mkblk *list, mkblk *entry) {
    NOTE(ssaddmkblk);
    if (!list || !entry) return 0;
    if (list->kind == MK_NONE) {
        mkblk *keep = list->next;
        *list = *entry;
        list->next = keep;
        return 1;
    }
    mkblk *tail = list;
    while (tail->next) tail = tail->next;
    mkblk *c = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
    if (!c) return 0;
    *c = *entry;
    c->next = nullptr;
    tail->next = c;
    return 1;
}
