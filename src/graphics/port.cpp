// Drawing ports, the driver table, the driver's start-up and cursors.
#include <Xm/Xm.h>

#include <cstring>
#include <initializer_list>

#include "graphics/xdraw.h"
#include "lib/ustr.h"

// The port that is current when no other is: DSetPort(nullptr) selects it, so curwin always has
// something to point at.
wind zerowind;
wind *curwin = &zerowind;
u16 curcursor = 0;
// Matches none of the shapes 0 to 8, so the first call of WNSetCursor isn't taken for a repeat.
u16 prevcursor = 65535;
s16 drawoffset = 0;
void *appl_font = nullptr;
struct _XGC *gcontext = nullptr, *gcstring = nullptr, *gcfill = nullptr, *gcline = nullptr, *gcinvert = nullptr,
            *gc_rotText = nullptr, *gc_rotText1 = nullptr;
unsigned long work_pixmap = 0;
struct _XRegion *null_region = nullptr, *rect1_region = nullptr, *rect2_region = nullptr;
struct _XRegion *clipregn[9] = {};
u16 optimize_gcs = 1;
// While set, DDrawPicture insets pictures by a pixel and ScaleImage shrinks them by the darkest
// pixel.
u16 from_page_preview = 0;
u16 NoImage = 0;
u16 override_color = 0;

// The entries are matched to the members of drdriver by position. Several share a signature, such
// as DLineTo and DMoveTo, so the compiler would not notice two of them swapped.
const drdriver screen_driver = {
    DSetPort,        DLineTo,           DMoveTo,           D3DLineTo,
    DSegmentArc,     D3DJustifyText,    DJustifyText,      DRotateText,
    DStringDraw,     DDrawRect,         DDrawPolygon,      DDrawRoundRect,
    DDrawPie,        DDrawOval,         DDrawArc,          DDrawPicture,
    DSaveClip,       DRestoreClip,      DIntClipRectangle, DExcClipRectangle,
    DExcClipRoundRectangle, DSetFont,   DSetWorldOn,       DSetWorldOff,
    D3DMoveTo,       DFillLine,         DSetPen,           DSetBrush,
};

// The current driver's entry points. They start out on the screen functions, so they can be called
// before any DInstallDriver.
u16 (*SSetPort)(wind *) = DSetPort;
u16 (*SLineTo)(coor) = DLineTo;
u16 (*SMoveTo)(coor) = DMoveTo;
u16 (*S3DLineTo)(coor, s16) = D3DLineTo;
u16 (*SSegmentArc)(rctg, s16, s16, u16) = DSegmentArc;
u16 (*S3DJustifyText)(coor3d *, s16, s16, u16, clstr) = D3DJustifyText;
u16 (*SJustifyText)(coor, clstr, u16) = DJustifyText;
u16 (*SRotateText)(coor, clstr, u16, s16, s16) = DRotateText;
u16 (*SStringDraw)(const u8 *, s16) = DStringDraw;
u16 (*SDrawRect)(rctg *, u32, u32) = DDrawRect;
u16 (*SDrawPolygon)(u32, u32) = DDrawPolygon;
u16 (*SDrawRoundRect)(rctg *, u32, u32) = DDrawRoundRect;
u16 (*SDrawPie)(rctg *, s16, s16, u32, u32, u16) = DDrawPie;
u16 (*SDrawOval)(rctg *, u32, u32) = DDrawOval;
u16 (*SDrawArc)(rctg, s16, s16) = DDrawArc;
u16 (*SDrawPicture)(picture *, rctg) = DDrawPicture;
u16 (*SSaveClip)() = DSaveClip;
u16 (*SRestoreClip)() = DRestoreClip;
u16 (*SIntClipRect)(rctg) = DIntClipRectangle;
u16 (*SExcClipRect)(rctg) = DExcClipRectangle;
u16 (*SExcClipRoundRect)(rctg) = DExcClipRoundRectangle;
u16 (*SSetFont)(fontrec *) = DSetFont;
u16 (*SSetWorldOn)() = DSetWorldOn;
u16 (*SSetWorldOff)() = DSetWorldOff;
u16 (*S3DMoveTo)(coor, s16) = D3DMoveTo;
u16 (*SFillLine)(coor, coor, u16) = DFillLine;
u16 (*SSetPen)(drcolor, drcolor, s16) = DSetPen;
u16 (*SSetBrush)(drcolor, drcolor) = DSetBrush;

// Copies the pointers one by one, so the table need not outlive the call. A new driver entry has
// to be added here, in DCurrentDriver and in screen_driver, or a switch of drivers would leave it
// on the old function.
void DInstallDriver(const drdriver *d) {
    SSetPort = d->setport;
    SLineTo = d->lineto;
    SMoveTo = d->moveto;
    S3DLineTo = d->lineto3d;
    SSegmentArc = d->segmentarc;
    S3DJustifyText = d->justifytext3d;
    SJustifyText = d->justifytext;
    SRotateText = d->rotatetext;
    SStringDraw = d->stringdraw;
    SDrawRect = d->drawrect;
    SDrawPolygon = d->drawpolygon;
    SDrawRoundRect = d->drawroundrect;
    SDrawPie = d->drawpie;
    SDrawOval = d->drawoval;
    SDrawArc = d->drawarc;
    SDrawPicture = d->drawpicture;
    SSaveClip = d->saveclip;
    SRestoreClip = d->restoreclip;
    SIntClipRect = d->intcliprect;
    SExcClipRect = d->exccliprect;
    SExcClipRoundRect = d->exccliproundrect;
    SSetFont = d->setfont;
    SSetWorldOn = d->setworldon;
    SSetWorldOff = d->setworldoff;
    S3DMoveTo = d->moveto3d;
    SFillLine = d->fillline;
    SSetPen = d->setpen;
    SSetBrush = d->setbrush;
}

// A snapshot by value, in the same positional order as screen_driver. It can be handed to
// DInstallDriver later to bring back this driver, but after any change of port, since DSetPort
// installs the screen driver.
drdriver DCurrentDriver() {
    return drdriver{SSetPort,      SLineTo,       SMoveTo,       S3DLineTo,       SSegmentArc, S3DJustifyText,
                    SJustifyText,  SRotateText,   SStringDraw,   SDrawRect,       SDrawPolygon, SDrawRoundRect,
                    SDrawPie,      SDrawOval,     SDrawArc,      SDrawPicture,    SSaveClip,   SRestoreClip,
                    SIntClipRect,  SExcClipRect,  SExcClipRoundRect, SSetFont,    SSetWorldOn, SSetWorldOff,
                    S3DMoveTo,     SFillLine,     SSetPen,       SSetBrush};
}

namespace {
Display *x_owner = nullptr;  // the display the X resources below were made on
}  // namespace

// Frees the X resources of the driver while their display is open (they
// are only forgotten when another display took its place).
static void release_x() {
    // Resource ids and contexts mean something only on the connection that made them; freeing them
    // on another display could hit something unrelated.
    bool live = display && display == x_owner;
    if (live) {
        for (struct _XGC **g : {&gcontext, &gcstring, &gcfill, &gcline, &gcinvert, &gc_rotText, &gc_rotText1})
            if (*g) XFreeGC(display, xgc(*g));
        if (work_pixmap) XFreePixmap(display, work_pixmap);
        if (appl_font) XmFontListFree(static_cast<XmFontList>(appl_font));
    }
    gr_font_release(live);
    // Cleared in both cases, so a second call finds nothing to free and no later code uses a stale
    // context.
    for (struct _XGC **g : {&gcontext, &gcstring, &gcfill, &gcline, &gcinvert, &gc_rotText, &gc_rotText1}) *g = nullptr;
    work_pixmap = 0;
    work_width = work_height = 0;
    appl_font = nullptr;
    x_owner = nullptr;
}

void drfontsfree() { gr_font_release(display && display == x_owner); }

// ---- Start-up ---------------------------------------------------------------------

namespace {
GC newgc(Drawable d, unsigned long mask, XGCValues *v) { return XCreateGC(display, d, mask, v); }
}  // namespace

// Needs the display to be open and the root window, pixel values and screen resolution to be
// known. It makes the contexts first, then the regions, and only then sets up zerowind and its
// font, which draw on them.
void drinit() {
    if (!display) return;
    release_x();  // a second start-up: the first one's contexts go
    // Set before anything is created, so that release_x also frees what was made if the start-up
    // stops halfway.
    x_owner = display;
    XGCValues v{};
    v.function = GXcopy;
    gcontext = newgc(rootwin, GCFunction, &v);
    gcstring = newgc(rootwin, GCFunction, &v);
    gcfill = newgc(rootwin, GCFunction, &v);
    gcline = newgc(rootwin, GCFunction, &v);
    // The same v serves all the contexts; each call reads only the fields named in its mask, so
    // values left from an earlier context do no harm.
    v.line_style = LineOnOffDash;
    gcinvert = newgc(rootwin, GCFunction | GCLineStyle, &v);
    XSetFunction(display, xgc(gcinvert), GXxor);
    // Under GXxor this value turns white into black and black into white, and drawing the same
    // thing twice brings back what was there.
    XSetForeground(display, xgc(gcinvert), whitepixel ^ blackpixel);
    const char dash[2] = {2, 2};
    XSetDashes(display, xgc(gcinvert), 0, dash, 2);
    v.fill_style = FillStippled;
    gc_rotText = newgc(rootwin, GCFunction | GCFillStyle, &v);

    // One bit deep, unlike the root window. A context can be used only with drawables of the depth
    // it was made for, so gc_rotText1 is created on this pixmap and not on rootwin.
    work_pixmap = XCreatePixmap(display, rootwin, 125, 50, 1);
    if (!work_pixmap) {
        no_more_memory();
        return;
    }
    work_width = 125;
    work_height = 50;
    v.function = GXcopy;
    gc_rotText1 = newgc(work_pixmap, GCFunction, &v);
    if (Stip[4]) XSetStipple(display, xgc(gcstring), Stip[4]);
    XSetLineAttributes(display, xgc(gcfill), 1, LineSolid, CapProjecting, JoinMiter);

    // Regions are not tied to a display and release_x leaves them alone, so a second start-up
    // keeps those it finds.
    for (auto &r : clipregn)
        if (!r) r = reinterpret_cast<struct _XRegion *>(XCreateRegion());
    for (struct _XRegion **r : {&null_region, &rect1_region, &rect2_region})
        if (!*r) *r = reinterpret_cast<struct _XRegion *>(XCreateRegion());

    // Comes before SSetFont because it installs the screen driver and fills in the resolution of
    // the port.
    DInitPort(&zerowind);
    SSetFont(&defappfont);
    // The widgets' font list has a font of its own, never freed: the
    // driver's fonts go with a second start-up while menus and dialogs
    // keep their lists.
    if (const char *name = curxfontname())
        if (XFontStruct *own = XLoadQueryFont(display, name))
            appl_font = XmFontListCreate(own, const_cast<char *>(XmSTRING_DEFAULT_CHARSET));

    polylimit = 500;
    polycount = 0;
    // A second start-up replaces the first one's buffers.
    if_free(&polypoints);
    if_free(&polyaction);
    // Both buffers have polylimit entries, 500 here, so one index fits either.
    polypoints = static_cast<xpoint *>(erralloc(polylimit * sizeof(xpoint)));
    polyaction = static_cast<u16 *>(erralloc(polylimit * sizeof(u16)));
    if (!polypoints || !polyaction) return;
    printscalefactor = 1.0;
}

// ---- Ports --------------------------------------------------------------------------

u16 DInitPort(wind *w) {
    dport &p = w->port;
    // A zeroed wind gets the defaults here; a zoom or resolution that is already set stays, along
    // with its pen, brush and font colours.
    if (p.zoom == 0) p.zoom = 100;
    if (p.dpix == 0) {
        p.dpix = s16(screen_xperinch);
        p.dpiy = s16(screen_yperinch);
        p.curpen.color = p.curpen.back = p.curbrush.color = p.curbrush.back = p.curfont.color = 0xFFFFFFFF;
    }
    // DSetPort returns at once when w is already current and would then not install the driver, so
    // it is done here as well.
    DInstallDriver(&screen_driver);
    DSetPort(w);
    p.colorflag = displayplane > 1 && total_colors > 2 ? 1 : 0;  // also when w was current
    DSetScaleFactor(s16(-p.zoom));
    if (p.drawable && display) {
        Window root;
        int x, y;
        unsigned int width, height, border, depth;
        // Returns 0 on failure, and the port then keeps the size it had.
        if (XGetGeometry(display, Drawable(p.drawable), &root, &x, &y, &width, &height, &border, &depth)) {
            p.winy = s16(y);
            p.winx = s16(x);
            p.width = s16(width);
            p.height = s16(height);
            // The drawable's own coordinates start at 0, 0 wherever it
            // lies in its parent.
            p.devrect = xrect{0, 0, u16(width), u16(height)};
            p.cliprect = p.devrect;
            // Holds the last pixel, not the size: a drawable 200 wide and 100 high has right 199
            // and bottom 99, while devrect keeps 200 and 100.
            p.portrect = rctg{0, 0, s16(s32(height) - 1), s16(s32(width) - 1)};
            MY_pw_new_rect(w, p.devrect);
        }
    }
    return 1;
}

u16 DSetPort(wind *w) {
    if (!w) w = &zerowind;
    // Selecting the current port again changes nothing, so its font and pen state survive.
    if (w == curwin) return 1;
    curwin = w;
    dport &p = w->port;
    drawoffset = 0;
    // The contexts are shared by all ports, and another port may have changed them since. The
    // port's record of its font and pen is therefore dropped rather than relied on.
    p.curfont.name = nullptr;
    p.curfont.color = 0xFFFFFFFF;
    p.curfont.size = p.curfont.style = 255;
    p.fontscaled = 65535;
    p.penpixels = 0;
    p.curbrush.color = drsetpattern(p.curbrush.color, u8(~brush_stipple));
    p.curpen.color = drsetpattern(p.curpen.color, u8(~pen_stipple));
    p.colorflag = displayplane > 1 && total_colors > 2 ? 1 : 0;
    // The shared context still carries the previous port's clipping until this port's region is
    // loaded. gcontext is null before drinit and after a reset.
    if (p.cliprgn && gcontext) XSetRegion(display, xgc(gcontext), xrgn(p.cliprgn));
    DGCRegionChanged();
    // A change of port always ends on the screen driver, so a caller that draws through another
    // one has to install it after this.
    DInstallDriver(&screen_driver);
    return 1;
}

// Forgets the drawable without destroying it and frees only the clip region; the wind itself stays
// with the caller.
u16 DKillPort(wind *w) {
    if (!w) return 1;
    w->port.drawable = 0;
    if (w->port.cliprgn) XDestroyRegion(xrgn(w->port.cliprgn));
    w->port.cliprgn = nullptr;
    // Moves curwin to zerowind, so that it doesn't point to a port that is gone.
    if (w == curwin) SSetPort(nullptr);
    return 1;
}

// The argument is a distance, not a position: two calls with 5 move the origin by 10.
u16 DSetOrigin(coor d) {
    dport &p = cport();
    s16 dv = coor_v(d), dh = coor_h(d);
    p.originv = s16(p.originv + dv);
    p.originh = s16(p.originh + dh);
    if (display && gcfill) {
        // Tiles and stipples are laid out from this point, so fill patterns move along with the
        // port's contents.
        XSetTSOrigin(display, xgc(gcfill), p.originh, p.originv);
        XSetTSOrigin(display, xgc(gcline), p.originh, p.originv);
    }
    // The caret rectangles count from the origin, so they move the opposite way to stay put on the
    // device: with the origin going from 10 to 15, a left of 20 becomes 15, and both add up to 30.
    for (rctg *r : {&curwin->caret, &curwin->caretat}) {
        r->top = s16(r->top - dv);
        r->bottom = s16(r->bottom - dv);
        r->left = s16(r->left - dh);
        r->right = s16(r->right - dh);
    }
    return 1;
}

// Vertical comes before horizontal in both pairs: height, width, then the two resolutions.
u16 DQryDevice(u16 out[4]) {
    dport &p = cport();
    out[0] = u16(p.height);
    out[1] = u16(p.width);
    out[2] = u16(p.zdpiy);
    out[3] = u16(p.zdpix);
    return 1;
}

// ---- Cursors --------------------------------------------------------------------------

void WNSetCursor(u16 shape) {
    // Skipping the shape set last saves a request to the server each time the pointer moves within
    // one area.
    if (!curwin || !candraw() || shape == prevcursor) return;
    curcursor = prevcursor = shape;
    // The position in this array is the shape number, so the order must not change. A number above
    // 8 is recorded but leaves the window's cursor as it is.
    const Cursor shapes[9] = {ar_cursor, fc_cursor, tc_cursor, hz_cursor, vt_cursor,
                              wt_cursor, ib_cursor, gb_cursor, ar2_cursor};
    if (shape <= 8) XDefineCursor(display, Window(cdrawable()), shapes[shape]);
}

// ---- Reset ----------------------------------------------------------------------------

void graphics_reset() {
    // Runs first, while the contexts, fonts and x_owner still hold what has to be freed; the
    // resets below clear the state of the other modules.
    release_x();
    // Regions live in the client: freed with or without a display.
    for (auto &r : clipregn)
        if (r) XDestroyRegion(xrgn(r));
    for (struct _XRegion **r : {&null_region, &rect1_region, &rect2_region})
        if (*r) XDestroyRegion(xrgn(*r));
    // Must come before the memset, which would wipe the only pointer to this region held here.
    if (zerowind.port.cliprgn) XDestroyRegion(xrgn(zerowind.port.cliprgn));
    for (auto &r : clipregn) r = nullptr;
    null_region = rect1_region = rect2_region = nullptr;
    gr_font_reset();
    gr_color_reset();
    gr_shape_reset();
    gr_clip_reset();
    gr_coord_reset();
    gr_text_reset();
    gr_3d_reset();
    // With zoom and dpix back at 0, the next DInitPort fills in the defaults again.
    memset(static_cast<void *>(&zerowind), 0, sizeof zerowind);
    // The current port may have been another wind, whose life doesn't depend on this module.
    curwin = &zerowind;
    DInstallDriver(&screen_driver);
    curcursor = 0;
    prevcursor = 65535;
    drawoffset = 0;
    optimize_gcs = 1;
    from_page_preview = NoImage = override_color = 0;
}
