// Stand-in for what graphics has not built yet: the print run; and the
// family alias list that the international settings fill. Each records the
// call and answers 1.
#include "standin/graphics.h"

#include "graphics/xdisplay.h"
#include "standin/record.h"

STANDIN_LOG(graphics)

void standin_graphics_reset() { g_calls.clear(); }

fontmap *first_fontmap = nullptr;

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
