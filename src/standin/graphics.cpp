// Stand-in for what graphics has not built yet: text drawing, 3-D lines and
// text, pictures, the print run; and the family alias list that the
// international settings fill. Each records the call and answers 1.
#include "standin/graphics.h"

#include "graphics/xdisplay.h"
#include "standin/record.h"

STANDIN_LOG(graphics)

namespace {
std::string text_of(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : "null"; }
}  // namespace

void standin_graphics_reset() { g_calls.clear(); }

fontmap *first_fontmap = nullptr;

// ---- Text, 3-D, pictures -----------------------------------------------------

u16 DDrawText(coor p, clstr text) {
    NOTEA(DDrawText, n(coor_h(p)) + "," + n(coor_v(p)) + "," + text_of(text));
    return 1;
}
u16 DDrawTextLen(coor p, const u8 *chars, s16 count) {
    NOTEA(DDrawTextLen, n(coor_h(p)) + "," + n(coor_v(p)) + "," + n(count));
    return chars ? 1 : 0;
}
u16 D3DLineTo(coor p, s16 z) {
    NOTEA(D3DLineTo, n(coor_h(p)) + "," + n(coor_v(p)) + "," + n(z));
    return 1;
}
u16 D3DMoveTo(coor p, s16 z) {
    NOTEA(D3DMoveTo, n(coor_h(p)) + "," + n(coor_v(p)) + "," + n(z));
    return 1;
}
u16 D3DJustifyText(coor3d *, s16, s16, u16 flags, clstr text) {
    NOTEA(D3DJustifyText, n(flags) + "," + text_of(text));
    return 1;
}
u16 DJustifyText(coor p, clstr text, u16 flags) {
    NOTEA(DJustifyText, n(coor_h(p)) + "," + n(coor_v(p)) + "," + text_of(text) + "," + n(flags));
    return 1;
}
u16 DRotateText(coor p, clstr text, u16 flags, s16 angle, s16 angle2) {
    NOTEA(DRotateText, text_of(text) + "," + n(angle) + "," + n(angle2));
    return 1;
}
u16 DStringDraw(const u8 *, s16 count) {
    NOTEA(DStringDraw, n(count));
    return 1;
}
u16 DDrawPicture(picture *, rctg r) {
    NOTEA(DDrawPicture, n(r.top) + "," + n(r.left) + "," + n(r.bottom) + "," + n(r.right));
    return 1;
}
void DFreeImage(struct _XImage *) { NOTE(DFreeImage); }

// ---- Printing ---------------------------------------------------------------

u16 pagesetup(prpage *, s16) {
    NOTE(pagesetup);
    return 1;
}
u16 PRPageSetup(prpage *) {
    NOTE(PRPageSetup);
    return 1;
}
u16 PRPrinterSetup() {
    NOTE(PRPrinterSetup);
    return 1;
}
// Runs the page function for pages 1, 2, ... while it answers 1 (at most
// 1000 pages), or for the one page asked for.
u16 PRPrint(wind *port, prpagefunc func, s16 kind, prpage *, u16 pageno) {
    NOTEA(PRPrint, n(kind) + "," + n(pageno));
    if (!func) return 0;
    if (pageno) {
        u16 k = pageno;
        func(port, &k);
        return 1;
    }
    for (u16 k = 1; k <= 1000; k++) {
        u16 m = k;
        if (func(port, &m) != 1) break;
    }
    return 1;
}
u16 PRPrintPreview(wind *, prpagefunc, prpage *) {
    NOTE(PRPrintPreview);
    return 1;
}
