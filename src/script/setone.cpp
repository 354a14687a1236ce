// One attribute on the records a caller hands over, and the query that
// runs the same calls backwards.
#include <cstring>

#include "controls/controls.h"
#include "graphics/graphics.h"
#include "lib/marker.h"
#include "lib/messages.h"
#include "lib/vxtypes.h"
#include "objects/objects.h"
#include "script/cmdgroups.h"
#include "script/decode.h"
#include "script/setone.h"

u16 doqry = 0;
fontrec **ppfont = nullptr;
border **ppborder = nullptr;
brush **ppbrush = nullptr;
pen **pppen = nullptr;
u16 **ppdope = nullptr;
symbrec **ppsymbol = nullptr;
view3d **ppview3d = nullptr;

namespace {

template <class T> void fill(T **slot, T *value) {
    if (slot && !*slot) *slot = value;
}

// The border's fill as a brush, written back after the change.
struct fillbrush {
    border *b;
    brush br;
    explicit fillbrush(border *frame) : b(frame), br{frame->fill, frame->fillback} {}
    ~fillbrush() {
        b->fill = br.color;
        b->fillback = br.back;
    }
};

}  // namespace

u16 scsetone(u8 *args, fontrec *font, border *frame, brush *back, pen *line, u16 *dope, symbrec *symbol,
             view3d *view) {
    if (frame && !line) line = &frame->frame;
    if (doqry) {
        // Without a brush the border's fill is the brush: a copy, kept
        // until the next query, since the border holds no brush record.
        static brush qryfill;
        if (!back && frame && ppbrush && !*ppbrush) {
            qryfill = brush{frame->fill, frame->fillback};
            back = &qryfill;
        }
        fill(ppfont, font);
        fill(ppborder, frame);
        fill(ppbrush, back);
        fill(pppen, line);
        fill(ppdope, dope);
        fill(ppsymbol, symbol);
        fill(ppview3d, view);
        return 1;
    }
    u8 *cur = args;
    u8 sub = 0;
    if (!clipraw(&cur, &sub)) return 0;
    switch (sub) {
    case 0:
        if (back) return clipbrush(&cur, back);
        if (frame) {
            fillbrush fb(frame);
            return clipbrush(&cur, &fb.br);
        }
        return 1;
    case 1: return line ? clippen(&cur, line) : 1;
    case 2: return frame ? clipborder(&cur, frame) : 1;
    case 3: return font ? clipfont(&cur, font) : 1;
    case 4: {
        u8 a = 0;
        if (!clipraw(&cur, &a)) return 0;
        if (dope) *dope = u16((*dope & ~0x3000u) | (u16(a & 3) << 12));
        return 1;
    }
    case 5: {
        u32 value = 0, mask = 0;
        u32 before = errcount;
        if (!clipdope(&cur, &value, &mask, nullptr)) {
            // a custom format has no place for its text here
            if (errcount == before) error(ERR_NOCUSTOM);
            return 0;
        }
        if (dope) *dope = u16(value | (*dope & mask));
        return 1;
    }
    case 6: return symbol ? clipsymbol(&cur, symbol) : 1;
    case 7: return view ? clipview3d(&cur, view) : 1;
    default: return 1;
    }
}

u16 scqryset(fontrec **font, border **frame, brush **back, pen **line, u16 **dope, symbrec **symbol,
             view3d **view) {
    ppfont = font;
    ppborder = frame;
    ppbrush = back;
    pppen = line;
    ppdope = dope;
    ppsymbol = symbol;
    ppview3d = view;
    doqry = 1;
    u8 none[1] = {0};
    u16 r = inpaint ? drawset(none) : chset(none);
    doqry = 0;
    ppfont = nullptr;
    ppborder = nullptr;
    ppbrush = nullptr;
    pppen = nullptr;
    ppdope = nullptr;
    ppsymbol = nullptr;
    ppview3d = nullptr;
    return r;
}
