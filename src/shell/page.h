// Page set-up records and pictures kept by the worksheets.
#pragma once
#include "lib/vxtypes.h"

struct wind;
struct _XImage;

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

// The printer data block of kind 8, as stored and as held in pgdata:
// i16 paper, i16 orientation, i16 resolution, u16 printer index, u16 units
// at offsets 0-8 (little-endian), the printer name (NUL-ended) at 10.
enum {
    PAGE_KIND = 8, PAGE_BLOCK = 1034, PAGE_NAME = 10, PAGE_NAMELEN = 1024,
    PAGE_PAPER = 0, PAGE_ORIENT = 2, PAGE_DPI = 4, PAGE_PRINTER = 6, PAGE_UNITS = 8,
};

// Byte sinks and sources of the stored forms: nonzero when all count
// bytes moved. A source is never asked for 65535 bytes at once.
typedef u16 (*picwriter)(const u8 *bytes, u32 count);
typedef u16 (*picreader)(void *dest, u32 count);

// Writes the printer data block (pgsize bytes); the writer's result, 0 when
// memory is short.
u16 WNWritePage(prpage *p, picwriter writer);
// Reads the printer data block of a record whose other fields were read; the
// reader's result. A kind-8 block of another size than 1034 is read past and
// not kept (pgsize and pgkind become 0). On failure the block is freed.
u16 WNReadPage(prpage *p, picreader reader);
// Frees the printer data block and clears the pointer.
void WNFreePage(prpage *p);
// Fills a block of PAGE_BLOCK bytes with the defaults: Letter, portrait,
// 72 dpi, the first printer, inches, the given printer name (or none).
void WNDefaultPageBlock(u8 *block, const char *printer);

// The body of a kind-9 picture: colour table, one colour index a pixel, and
// the X image drawn from them.
struct pictdata {
    u16 ncolors;           // entries of the colour table
    u16 width, height;     // pixels
    u8 *colortab;          // owned: ncolors x {red, green, blue, reserved}
    u8 *pixels;            // owned: width x height indexes, row by row
    struct _XImage *image; // owned drawing copy, or null (no display)
};

// A picture handle: kind 9 is a pixel picture of this platform whose body
// (a pictdata) the window layer owns; any other kind is held as size opaque
// bytes. Graphic objects, the clipboard and the print preview keep one.
struct picture {
    u32 size;
    void *data;
    u16 kind;
};
enum { PICT_NONE = 0, PICT_PIXELS = 9 };

// The painter of WNMakePicture: draws into the port.
typedef u16 (*picpaintfunc)(wind *port, u32 *arg);

// Loads a GIF file into a new kind-9 picture; 1, or 0 with p empty.
u16 WNOpenPicture(clstr name, picture *p);
// Paints port (zeroed but for its port rectangle) into an off-screen pixmap
// and keeps the image; 1, or 0 when nothing was made (always 0 while
// NoImage is set: the painter only measured).
u16 WNMakePicture(wind *port, picture *out, picpaintfunc paint, u32 *arg);
// Writes p's stored body; nonzero when everything was written.
u16 WNWritePicture(picture *p, picwriter writer);
// Reads the body of a picture whose size and kind were read. A kind-9 body
// must have size = width x height + 6 + 4N, N at most 256 and every index
// below N; otherwise 0 and nothing is kept.
u16 WNReadPicture(picture *p, picreader reader);
// A deep copy with its own uses of the colours; 1, or 0 with copy empty.
u16 WNCopyPicture(picture *source, picture *copy);
// Frees the picture's body and clears its data pointer.
void WNFreePicture(picture *p);

// ---- GIF and raster files ----------------------------------------------------------

// Reads the first image of a GIF87a file into p, whose body is allocated
// and zeroed; 1, or 0 (the body then holds nothing).
u16 WNLoadGifImage(clstr path, picture *p);
// The same over bytes in memory (the fuzz target and the loader share it).
u16 WNDecodeGif(const u8 *file, u32 len, pictdata *d);
// Reads a raster file (32-bit head words in this machine's order) into p.
u16 WNLoadRastImage(clstr path, picture *p);
u16 WNDecodeRast(const u8 *file, u32 len, pictdata *d);
// Gives every table colour a screen colour and fills the drawing copy
// (made here when missing and a display is open).
void WNColorDicking(picture *p);
// The image with its data moved to this program's allocator; the given
// image is destroyed in every case (null on failure).
struct _XImage *WNOwnImage(struct _XImage *im);
// Frees what a body holds (colours, table, pixels, image); the body stays.
void WNFreePictData(pictdata *d);
