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

// Frees the printer data block and clears the pointer.
void WNFreePage(prpage *p);

// A picture handle: kind 9 is a pixel picture of this platform whose body
// the window layer owns; any other kind is held as size opaque bytes.
struct picture {
    u32 size;
    void *data;
    u16 kind;
};
enum { PICT_NONE = 0, PICT_PIXELS = 9 };

// Frees the picture's body and clears its data pointer.
void WNFreePicture(picture *p);
