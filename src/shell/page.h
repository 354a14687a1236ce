// Page set-up records and pictures kept by the worksheets.
#pragma once
#include "lib/vxtypes.h"

// The page set-up record of a worksheet.
struct prpage {
    s16 margins[4];  // top, left, bottom, right in points
    s16 header;      // distance of the page header from the paper's edge
    s16 footer;
    s16 pgsize;      // bytes of the printer data block
    s16 pgkind;      // 8: this platform's block; others held as opaque bytes
    u16 pgopts;      // 1 colour, 2 and 4 further printing options
    u8 *pgdata;      // owned printer data block
};

struct _XImage;

// The body of a kind-9 picture: colour table, one colour index a pixel, and
// the X image drawn from them.
struct pictdata {
    u16 ncolors;           // entries of the colour table
    u16 width, height;     // pixels
    u8 *colortab;          // owned: ncolors x {red, green, blue, reserved}
    u8 *pixels;            // owned: width x height indexes, row by row
    struct _XImage *image; // owned drawing copy, or null (made while NoImage)
};

// Frees the printer data block and clears the pointer.
void WNFreePage(prpage *p);

// A picture handle: kind 9 is a pixel picture of this platform whose body
// (a pictdata) the window layer owns; any other kind is held as size opaque bytes.
struct picture {
    u32 size;
    void *data;
    u16 kind;
};
enum { PICT_NONE = 0, PICT_PIXELS = 9 };

// Frees the picture's body and clears its data pointer.
void WNFreePicture(picture *p);
