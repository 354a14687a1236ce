// Window records and the window list, as the lower layers see them.
//
// Every window of the program is one `wind` record, allocated zero-filled by
// its owner with the owner's own part behind it (a worksheet window begins
// with a `wind`). It begins with the drawing port (the drawable and the
// clip region are the port's); the window layer's fields follow.
#pragma once
#include "graphics/graphics.h"
#include "lib/geom.h"
#include "lib/vxtypes.h"

struct wind;

// The sixteen handler slots of a window kind.
struct mnlist;
struct mnitem;
struct docfuncs {
    void (*activate)(wind *w, s16 active, s16 drop);
    void (*update)(wind *w, coor topleft, coor bottomright);
    void (*scroll)(wind *w, s16 code, u16 mods);
    void (*size)(wind *w, coor size);
    void (*move)(wind *w, coor pos);
    void (*zoom)(wind *w, s16 how);
    void (*close)(wind *w);
    void (*scrollbar)(wind *w, s16 horizontal, s16 what, s16 value);
    void (*mousemove)(wind *w, coor p, u16 mods);
    void (*mousedown)(wind *w, coor p, u16 mods);
    void (*mouseup)(wind *w, coor p, u16 mods);
    void (*charkey)(wind *w, u8 c, u16 mods);
    void (*movekey)(wind *w, s16 code, u16 mods);
    void (*menuchoice)(wind *w, mnlist *l, mnitem *i);
    void (*menuupdate)(wind *w);
    void (*idle)(wind *w);
};

// Window classes and kinds.
enum {
    WCLASS_DOC = 0, WCLASS_MODAL = 1, WCLASS_PICTURE = 3, WCLASS_MODELESS = 4,
};
enum {
    WKIND_SHEET = 0, WKIND_DIALOG = 1, WKIND_CLIPVIEW = 3, WKIND_HELP = 4,
    WKIND_MODELESS = 5, WKIND_SCRIPT = 7,
};
enum { WFLAG_ACTIVE = 4 };

struct wind {
    dport port;           // drawing port: drawable, clip region, pen, font...
    void *mainw;          // main-window widget of a document window
    void *shellw;         // the window's shell widget
    struct _XRegion *updrgn;    // areas waiting to be painted
    struct _XRegion *paintrgn;  // the part being painted
    u16 echo;             // 1 move, 2 size awaiting its configure report
    u16 updpending;       // an update entry waits in the own event queue
    s16 cfgx, cfgy, cfgw, cfgh;
    void *hsb, *vsb;      // scroll bars, null when none
    s16 zoomrect[4];
    rctg caret;
    u16 caretshown, caretdrawn;
    s32 blinktime;
    rctg caretat;
    s32 lastx, lasty;
    docfuncs funcs;
    lstr title;           // owned window title, or null
    wind *next;           // the next window in the window list
    u16 wflags;           // 4: active look
    s16 hsbrange, hsbvalue, vsbrange, vsbvalue;
    u16 winclass;
    u16 winkind;
};

// Head of the window list (the front window) and the menu-focus window.
extern wind *pwin;
extern wind *maccfocus;

// The desk rectangle in screen pixels, within which windows are placed;
// stored window positions are relative to its top-left corner.
extern rctg deskrctg;

// Number of modal dialogs and file dialogs open; nonzero = modal state.
extern u16 dialog_win;
// The window manager's frame: width at the left of a window and height of
// frame and title bar above it, in pixels; 0 without a Motif window manager.
extern s32 Frame_Border, Title_Frame_Border;

// Closes a window through the window layer.
void WNCloseWindow(wind *w);
// Adds the rectangle of the current port to its update region.
void WNInvalidateRectangle(rctg r);
// 1 when the user asked to abort (Cancel or Control-period).
u16 WNAbort();

// Set by the quit command: close without asking.
extern u16 askquit;
// Asks the event loop to end, closing every window.
void WNQuit();
