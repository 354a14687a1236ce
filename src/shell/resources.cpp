// Display resources at start-up: font tables, pointer shapes, colours,
// stipples and the default drawing records.
#include "shell/resources.h"

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <initializer_list>
#include <vector>

#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "shell/startup.h"

// ---- State ------------------------------------------------------------------------

char **fonts_list = nullptr;
// Number of names in fonts_list. That list belongs to Xlib and is released with XFreeFontNames.
int fonts_count = 0;
lstr *fontnames = nullptr;
// Runs parallel to fontnames: entry i describes family i. Both have room for fonts_count entries,
// of which the first total_fonts are in use.
fontinforec *fontinfo = nullptr;
u16 total_fonts = 0;

unsigned long fc_cursor, hz_cursor, tc_cursor, vt_cursor, wt_cursor;
unsigned long ar_cursor, ib_cursor, gb_cursor, ar2_cursor;

drcolor foreground, background, topShadowColor, bottomShadowColor, selectColor, armColor;
// Pixel values of the six colours above, filled by InitColors together with their words.
unsigned long foreground_pixel, background_pixel, topShadowColor_pixel, bottomShadowColor_pixel, selectColor_pixel,
    armColor_pixel;
const char *foreground_string = "XtDefaultForeground", *background_string = "XtDefaultBackground",
           *topShadowColor_string = "black", *bottomShadowColor_string = "black", *selectColor_string = "white",
           *armColor_string = "black";
unsigned long whitepixel, blackpixel;
unsigned long colormap;
u16 shadstrength = 64;
// Set by InitColors when the colour name given for the foreground or background does not parse.
u16 use_default_foreground, use_default_background;
// One 8 x 8 bitmap for each pattern in StdPat, under the same index.
unsigned long Stip[39];

drcolor redrgb, greenrgb, bluergb, cyanrgb, magentargb, yellowrgb, blackrgb, whitergb, greyrgb;
brush drkgrey, medgrey, litgrey;
brush selbrush, deffgbrush, defbgbrush;
drcolor selfg;
pen defpen, definvertlinepen, definvertframepen;
border defbgborder, deffgborder, controlborder, buttonborder, defaultbuttonborder;
view3d defview3d;
fontrec defappfont, defsysfont, defmonofont;
rctg scrnrctg;
s16 toolwidth, toolheight;
// 0 means not chosen yet; InitDefaults then picks a size from the screen's height.
u16 menuFontSize;

namespace {

// ---- Fonts ---------------------------------------------------------------------

u16 infontlist(clstr family) {
    // Returns the index plus one, so that 0 can mean not found. Names carry their length in the
    // first byte; it is compared first, and the text must then match exactly, including case.
    for (u16 i = 0; i < total_fonts; i++)
        if (fontnames[i][0] == family[0] && std::memcmp(fontnames[i] + 1, family + 1, family[0]) == 0) return i + 1;
    return 0;
}

bool inlist(const u16 *list, u16 n, u16 v) {
    for (u16 i = 0; i < n; i++)
        if (list[i] == v) return true;
    return false;
}

// Exchange sort into ascending order: 14, 10, 12 becomes 10, 14, 12 in the first pass and 10, 12,
// 14 in the second.
void reorder(u16 *list, u16 n) {
    for (u16 i = 0; i + 1 < n; i++)
        for (u16 j = i + 1; j < n; j++)
            if (list[j] < list[i]) {
                u16 t = list[i];
                list[i] = list[j];
                list[j] = t;
            }
}

// A font name's point size in whole points from its field 8 (tenths), or
// 0 when the field is not a positive number.
u16 pointsize(const char *name) {
    uchar f[LSTR_BUF + 1];
    search(name, name, f, 8);
    // Five digits at most keep the sum small: 99999 gives 9999, which still fits a u16.
    if (f[0] == 0 || f[0] > 5) return 0;
    u32 v = 0;
    for (int i = 1; i <= f[0]; i++) {
        if (f[i] < '0' || f[i] > '9') return 0;
        v = v * 10 + u32(f[i] - '0');
    }
    // The division drops tenths, so "120" and "125" both give 12, and the "0" of a scalable font
    // gives 0.
    return u16(v / 10);
}

// Compares the whole field, so "demibold" does not match "demi". A field the name lacks comes back
// empty from search and matches no non-empty word.
bool fieldis(const char *name, int n, const char *a, const char *b) {
    uchar f[LSTR_BUF + 1];
    search(name, name, f, n);
    const char *s = reinterpret_cast<const char *>(f + 1);
    return std::strcmp(s, a) == 0 || (b && std::strcmp(s, b) == 0);
}

// Sizes and names must be freed while total_fonts still tells how many there are, and before the
// tables that hold them. InitFonts also calls this on failure with the tables half filled.
void free_fonttables() {
    if (fontinfo)
        for (u16 i = 0; i < total_fonts; i++) vxfree(fontinfo[i].sizes);
    if (fontnames)
        for (u16 i = 0; i < total_fonts; i++) vxfree(fontnames[i]);
    if_free(&fontinfo);
    if_free(&fontnames);
    total_fonts = 0;
    if (fonts_list) XFreeFontNames(fonts_list);
    fonts_list = nullptr;
    fonts_count = 0;
}

// ---- Cursors ---------------------------------------------------------------------

// 16 x 16 bitmaps, rows of two bytes, least significant bit leftmost.
struct cursorbits {
    u8 source[32];
    u8 mask[32];
};
// Rows given as 16-character pictures ('#' set), turned into bits below.
struct cursorpicture {
    const char *rows[16];
};
// Five pairs of shape and mask, in the order of the slots in InitCursors. Each row must have 16
// characters. Where the mask is set and the shape is not, the cursor shows its background colour,
// which gives the shapes a white edge on dark windows.
const cursorpicture pictures[5][2] = {
    // fc: a thick plus sign drawn as an outline.
    {{{"                ", "     ######     ", "     #    #     ", "     #    #     ", "     #    #     ",
       " #####    ##### ", " #            # ", " #            # ", " #            # ", " #####    ##### ",
       "     #    #     ", "     #    #     ", "     #    #     ", "     ######     ", "                ",
       "                "}},
     {{"    ########    ", "    ########    ", "    ########    ", "    ########    ", "################",
       "################", "################", "################", "################", "################",
       "################", "    ########    ", "    ########    ", "    ########    ", "    ########    ",
       "                "}}},
    // hz: two horizontal bars.
    {{{"                ", "                ", "                ", "                ", "                ",
       " ############## ", " ############## ", "                ", "                ", " ############## ",
       " ############## ", "                ", "                ", "                ", "                ",
       "                "}},
     {{"                ", "                ", "                ", "                ", "################",
       "################", "################", "################", "################", "################",
       "################", "################", "                ", "                ", "                ",
       "                "}}},
    // tc: a thin cross.
    {{{"        #       ", "        #       ", "        #       ", "        #       ", "        #       ",
       "        #       ", "        #       ", "        #       ", "################", "        #       ",
       "        #       ", "        #       ", "        #       ", "        #       ", "        #       ",
       "        #       "}},
     {{"       ###      ", "       ###      ", "       ###      ", "       ###      ", "       ###      ",
       "       ###      ", "       ###      ", "################", "################", "################",
       "       ###      ", "       ###      ", "       ###      ", "       ###      ", "       ###      ",
       "       ###      "}}},
    // vt: two vertical bars.
    {{{"                ", "     ##  ##     ", "     ##  ##     ", "     ##  ##     ", "     ##  ##     ",
       "     ##  ##     ", "     ##  ##     ", "     ##  ##     ", "     ##  ##     ", "     ##  ##     ",
       "     ##  ##     ", "     ##  ##     ", "     ##  ##     ", "     ##  ##     ", "     ##  ##     ",
       "                "}},
     {{"    ########    ", "    ########    ", "    ########    ", "    ########    ", "    ########    ",
       "    ########    ", "    ########    ", "    ########    ", "    ########    ", "    ########    ",
       "    ########    ", "    ########    ", "    ########    ", "    ########    ", "    ########    ",
       "    ########    "}}},
    // wt: an hourglass.
    {{{"  ############  ", "  ############  ", "   #        #   ", "    #      #    ", "     #    #     ",
       "      #  #      ", "       ##       ", "       ##       ", "      #  #      ", "     # ## #     ",
       "    # #### #    ", "   # ###### #   ", "  ############  ", "  ############  ", "                ",
       "                "}},
     {{" ############## ", " ############## ", " ############## ", "  ############  ", "   ##########   ",
       "    ########    ", "     ######     ", "     ######     ", "    ########    ", "   ##########   ",
       "  ############  ", " ############## ", " ############## ", " ############## ", " ############## ",
       "                "}}},
};

// Two bytes a row with the leftmost pixel in the lowest bit, the layout XCreateBitmapFromData
// reads. Column 10 of row 1 sets bit 2 of byte 3.
void tobits(const cursorpicture &p, u8 *out) {
    std::memset(out, 0, 32);
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++)
            if (p.rows[r][c] == '#') out[r * 2 + c / 8] |= u8(1 << (c % 8));
}

}  // namespace

// ---- Field reader ---------------------------------------------------------------

void search(const char *start, const char *name, uchar *out, int n) {
    // Emptied first, so a field that the name does not reach reads as an empty string. Fields
    // count from 1 after the leading "-": in "-adobe-helvetica-bold-r-normal--12-120-..." field 2
    // is helvetica, field 6 is empty and field 8 is 120.
    out[0] = 0;
    out[1] = 0;
    const char *p = start ? start : name;
    if (!p) return;
    // Skip to the leading "-", then count fields.
    while (*p && *p != '-' && *p != '\n') p++;
    if (*p != '-') return;
    p++;
    // Passes over n - 1 fields. A name that ends before then leaves the result empty.
    for (int f = 1; f < n; f++) {
        while (*p && *p != '-' && *p != '\n') p++;
        if (*p != '-') return;
        p++;
    }
    int len = 0;
    // A newline ends a field just as "-" and NUL do, so the name may be one line of a longer text.
    while (p[len] && p[len] != '-' && p[len] != '\n' && len < LSTR_BUF) {
        out[1 + len] = uchar(p[len]);
        len++;
    }
    out[0] = uchar(len);
    out[1 + len] = 0;
}

// Moves the pointer to the next blank, or to the closing NUL when there is none. A pointer already
// on a blank stays there.
void tospace(uchar **pp) {
    uchar *p = *pp;
    while (*p && !(c_info[*p] & CC_BLANK)) p++;
    *pp = p;
}

// ---- InitFonts -----------------------------------------------------------------

u16 InitFonts() {
    // Dropping the old tables first lets this run again, and total_fonts must start from 0 for the
    // family search below.
    free_fonttables();
    xwinfonts = nullptr;
    // The Adobe bitmap fonts of X come in sets for 75 and 100 dots an inch. More than 99 on either
    // axis selects the larger set.
    int r = (screen_dpix > 99 || screen_dpiy > 99) ? 100 : 75;
    char pattern[64];
    VX_sprintf(pattern, sizeof pattern, "-adobe-*-%d-%d-*-iso8859-1", r, r);
    fonts_list = XListFonts(display, pattern, 1000, &fonts_count);
    if (!fonts_list || fonts_count == 0) {
        // The list is released even when its count is 0, before the second query overwrites the
        // pointer.
        if (fonts_list) XFreeFontNames(fonts_list);
        fonts_list = XListFonts(display, "-adobe-*-iso8859-1", 1000, &fonts_count);
        if (!fonts_list || fonts_count == 0) {
            fonts_list = nullptr;
            fonts_count = 0;
            errmessage(83);
            return 0;
        }
        // Fonts were found, but not under the wanted resolution, so the screen is taken to have
        // the other one: 100 becomes 75 and the reverse. The per-inch scales must follow.
        screen_dpix = screen_dpiy = (r == 100) ? 75 : 100;
        screen_xperinch = screen_dpix;
        screen_yperinch = screen_dpiy;
    }

    // Families, in first-seen order.
    fontnames = static_cast<lstr *>(erralloc(u32(sizeof(lstr) * fonts_count)));
    // There cannot be more families than font names, so fonts_count entries are enough. Styles and
    // size counts are built up from zero, so the memory has to come zero-filled.
    fontinfo = static_cast<fontinforec *>(erralloc(u32(sizeof(fontinforec) * fonts_count)));
    if (!fontnames || !fontinfo) {
        free_fonttables();
        return 0;
    }
    // Remembers the family index of each font name, which spares the second pass from reading and
    // searching the names again.
    std::vector<u16> family(fonts_count);
    for (int i = 0; i < fonts_count; i++) {
        uchar f[LSTR_BUF + 1];
        search(fonts_list[i], fonts_list[i], f, 2);
        u16 k = infontlist(f);
        if (!k) {
            fontnames[total_fonts] = stralloc(f);
            // total_fonts has not grown yet at this point, so free_fonttables does not touch the
            // entry that failed.
            if (!fontnames[total_fonts]) {
                free_fonttables();
                return 0;
            }
            k = ++total_fonts;
        }
        // infontlist and the count above are one-based, the tables zero-based.
        family[i] = u16(k - 1);
    }

    // Styles and sizes per family.
    for (u16 fam = 0; fam < total_fonts; fam++) {
        fontinforec &fi = fontinfo[fam];
        // One slot for each font name is the upper limit for the different sizes of a family, so
        // the append below needs no bounds test.
        fi.sizes = static_cast<u16 *>(erralloc(u32(sizeof(u16) * fonts_count)));
        if (!fi.sizes) {
            free_fonttables();
            return 0;
        }
        for (int i = 0; i < fonts_count; i++) {
            if (family[i] != fam) continue;
            const char *nm = fonts_list[i];
            // Bit 1 records that the family has a bold face, bit 2 that it has an oblique or
            // italic one. They are gathered over all its names, so both set does not prove that a
            // bold italic exists.
            if (fieldis(nm, 3, "bold", "demi")) fi.styles |= 1;
            if (fieldis(nm, 4, "o", "i")) fi.styles |= 2;
            u16 pt = pointsize(nm);
            // The same size turns up once for each style, so repeats are dropped; 0, from a
            // scalable or unreadable name, is not kept.
            if (pt && !inlist(fi.sizes, fi.nsizes, pt)) fi.sizes[fi.nsizes++] = pt;
        }
        reorder(fi.sizes, fi.nsizes);
    }
    return 1;
}

// ---- InitCursors ---------------------------------------------------------------

u16 InitCursors() {
    // The order must match the rows of pictures, since both are walked with the same index.
    unsigned long *slots[5] = {&fc_cursor, &hz_cursor, &tc_cursor, &vt_cursor, &wt_cursor};
    XColor fg{}, bg{};
    // The foreground stays zero, which is black; the background is full white.
    bg.red = bg.green = bg.blue = 0xFFFF;
    for (int i = 0; i < 5; i++) {
        u8 src[32], mask[32];
        tobits(pictures[i][0], src);
        tobits(pictures[i][1], mask);
        // The bits are copied to the server, so the local arrays can be reused for the next shape.
        // The hot spot given below, 8, 8, is where the two lines of the thin cross meet.
        Pixmap s = XCreateBitmapFromData(display, rootwin, reinterpret_cast<char *>(src), 16, 16);
        Pixmap m = XCreateBitmapFromData(display, rootwin, reinterpret_cast<char *>(mask), 16, 16);
        *slots[i] = XCreatePixmapCursor(display, s, m, &fg, &bg, 8, 8);
        // The server keeps what the cursor needs, so both bitmaps can be released at once.
        XFreePixmap(display, s);
        XFreePixmap(display, m);
    }
    ar_cursor = XCreateFontCursor(display, XC_top_left_arrow);
    ib_cursor = XCreateFontCursor(display, XC_xterm);
    gb_cursor = XCreateFontCursor(display, XC_hand2);
    ar2_cursor = XCreateFontCursor(display, XC_left_ptr);
    return 1;
}

// ---- InitColors ------------------------------------------------------------------

namespace {

// Ties a colour's name to the two globals it fills. Pointers let one loop in InitColors handle all
// six.
struct optcolour {
    const char **name;
    drcolor *word;
    unsigned long *pixel;
};

drcolor black_word() { return mkdrcolor(0, 0, 0, 1); }
drcolor white_word() { return mkdrcolor(255, 255, 255, 1); }

// The toolkit's own names for the default colours, as colour names.
const char *plain_name(const char *name) {
    // Xt understands these two names itself but XParseColor does not, so they are replaced before
    // parsing. Case does not matter; other names and null pass through.
    if (name && strcasecmp(name, "XtDefaultForeground") == 0) return "black";
    if (name && strcasecmp(name, "XtDefaultBackground") == 0) return "white";
    return name;
}

// Allocates the colour through the driver: its word and pixel.
void alloc_parsed(const XColor &x, drcolor *word, unsigned long *pixel) {
    // The word is built from c after GetColor has returned, so it reflects the components as the
    // call left them. The high byte of each is used: 0x8040 gives 0x80.
    xcolor c{};
    c.red = x.red;
    c.green = x.green;
    c.blue = x.blue;
    c.flags = DoRed | DoGreen | DoBlue;
    GetColor(&c);
    *pixel = c.pixel;
    *word = mkdrcolor(u8(c.red >> 8), u8(c.green >> 8), u8(c.blue >> 8), 1);
}

// The same for a named colour; 0 when the name does not parse.
int alloc_named(const char *name, drcolor *word, unsigned long *pixel) {
    // When the name is null or does not parse, word and pixel are left untouched, so the caller
    // must test the result before using them.
    name = plain_name(name);
    XColor x{};
    if (!name || !XParseColor(display, Colormap(colormap), name, &x)) return 0;
    alloc_parsed(x, word, pixel);
    return 1;
}

void putline(const char *line) {
    // Goes into the database Xt keeps for the display, where widgets created later look up their
    // resources. An entry with the same name is replaced.
    XrmDatabase db = XtDatabase(display);
    XrmPutLineResource(&db, line);
}

}  // namespace

// The colormap comes first, then the black and white pixels that the six named colours may fall
// back on, then the stipples. A bad colour name is reported and replaced; a missing colormap or a
// failed stipple ends start-up of the colours with 0.
u16 InitColors() {
    if (displayplane <= 7) shadstrength = 0;
    Screen *s = ScreenOfDisplay(display, scr);
    colormap = s ? DefaultColormapOfScreen(s) : 0;
    if (!colormap) {
        errmessage(82);
        return 0;
    }
    // The driver's colour cache starts empty.
    DClearColorCache();
    xcolor w{};
    // 255 in the high byte of each 16-bit component. Black below needs no components, as the
    // structure starts out zero.
    w.red = w.green = w.blue = 0xFF00;
    w.flags = DoRed | DoGreen | DoBlue;
    GetColor(&w);
    whitepixel = w.pixel;
    xcolor b{};
    b.flags = DoRed | DoGreen | DoBlue;
    GetColor(&b);
    blackpixel = b.pixel;

    use_default_foreground = use_default_background = 0;
    // The loop below tells the entries apart by position: 0 is the foreground, 1 the background
    // and 4 the select colour. Reordering them would change the fallbacks.
    const optcolour opts[6] = {
        {&foreground_string, &foreground, &foreground_pixel},
        {&background_string, &background, &background_pixel},
        {&topShadowColor_string, &topShadowColor, &topShadowColor_pixel},
        {&bottomShadowColor_string, &bottomShadowColor, &bottomShadowColor_pixel},
        {&selectColor_string, &selectColor, &selectColor_pixel},
        {&armColor_string, &armColor, &armColor_pixel},
    };
    // With fewer than two planes or three colours the names are still parsed, so that bad ones get
    // reported, but the result is forced to black or white.
    bool few = displayplane < 2 || total_colors < 3;
    for (int i = 0; i < 6; i++) {
        const optcolour &o = opts[i];
        XColor probe{};
        bool parses = *o.name && XParseColor(display, Colormap(colormap), plain_name(*o.name), &probe);
        if (!parses) {
            errmessage(97, *o.name ? *o.name : "");
            bool white = (i == 1);
            *o.word = white ? white_word() : black_word();
            *o.pixel = (i == 1 || i == 4) ? whitepixel : blackpixel;
            // These two flags matter again at the end, where the database gets a usable colour in
            // place of the name that failed.
            if (i == 0) use_default_foreground = 1;
            if (i == 1) use_default_background = 1;
        } else if (few) {
            *o.word = (i == 1) ? white_word() : black_word();
            *o.pixel = (i == 1) ? whitepixel : blackpixel;
        } else {
            alloc_parsed(probe, o.word, o.pixel);
        }
    }

    // A select colour equal to the background hides every mark filled with
    // it (radio and check marks, menu toggles): the foreground takes its
    // place, so the state always shows.
    if (selectColor_pixel == background_pixel) {
        selectColor = foreground;
        selectColor_pixel = foreground_pixel;
    }

    // Messages 55 to 60 hold colour names. Word and pixel are thrown away; the point is that
    // GetColor has been asked for these colours early. A name that fails is reported and does not
    // stop start-up.
    if (InitColormapFlag) {
        for (s16 n = 55; n <= 60; n++) {
            drcolor word;
            unsigned long pixel;
            const char *name = getcmessage(n);
            if (!alloc_named(name, &word, &pixel)) errmessage(97, name);
        }
    }

    for (int i = 0; i < 39; i++) {
        Stip[i] = XCreateBitmapFromData(display, rootwin, reinterpret_cast<const char *>(StdPat[i]), 8, 8);
        if (!Stip[i]) {
            errmessage(100);
            return 0;
        }
    }

    // On a two-colour display the widgets are set to black on white whatever was configured.
    // Otherwise a database entry is replaced just where its colour name did not parse.
    if (total_colors == 2) {
        putline("Vorlex*background: white");
        putline("Vorlex*foreground: black");
        putline("Vorlex*topShadowColor: black");
    } else {
        if (use_default_background) putline("Vorlex*background: white");
        if (use_default_foreground) {
            putline("Vorlex*foreground: black");
            putline("Vorlex*topShadowColor: black");
        }
    }
    return 1;
}

// ---- Default records -------------------------------------------------------------

namespace {

// The family names the default fonts hold until start-up gives them
// their own copies.
uchar helvetica[] = "\x09helvetica";
// The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
// "c" of courier would become part of the number. The "h" of helvetica is no hex digit, so that
// one needs no split.
uchar courier[] = "\x07" "courier";

u16 setfont(fontrec *f, uchar *family) {
    f->color = foreground;
    f->size = u8(menuFontSize);
    f->style = 0;
    // The built-in names are static arrays and not allocated memory, so the pointer is dropped
    // before restralloc treats it as a string owned by the record.
    if (f->name == helvetica || f->name == courier) f->name = nullptr;
    return restralloc(&f->name, family);
}

// Every default record but the fonts and the screen's sizes.
void set_records() {
    // Uses foreground and background for the control borders, so both must hold their final values
    // by the time this runs. Everything else here starts from plain black and white.
    redrgb = mkdrcolor(255, 0, 0, 1);
    yellowrgb = mkdrcolor(255, 255, 0, 1);
    greenrgb = mkdrcolor(0, 255, 0, 1);
    cyanrgb = mkdrcolor(0, 255, 255, 1);
    bluergb = mkdrcolor(0, 0, 255, 1);
    magentargb = mkdrcolor(255, 0, 255, 1);
    greyrgb = mkdrcolor(192, 192, 192, 1);
    whitergb = mkdrcolor(255, 255, 255, 1);
    blackrgb = mkdrcolor(0, 0, 0, 1);

    drcolor white = whitergb;
    drcolor black = blackrgb;
    drkgrey = {drsetpattern(black, 3), white};
    medgrey = {drsetpattern(black, 4), white};
    litgrey = {drsetpattern(black, 23), white};
    selbrush = {black, white};
    deffgbrush = {black, white};
    defbgbrush = {drsetpattern(black, 20), white};
    selfg = white;
    defpen = {black, white, 5};
    definvertlinepen = {black, white, 5};
    definvertframepen = {drsetpattern(white, 7), black, 5};

    defbgborder.fill = defbgbrush.color;
    defbgborder.fillback = drsetpattern(defbgbrush.back, BORDER_FRAME_SINGLE);
    defbgborder.shadow = deffgbrush.color;
    defbgborder.shadowback = drsetpattern(deffgbrush.back, 255);
    defbgborder.frame = defpen;
    defbgborder.shadowdx = 20;
    defbgborder.shadowdy = 20;
    // Copied once defbgborder is complete; the two differ just in the pattern of the fill.
    deffgborder = defbgborder;
    deffgborder.fill = drsetpattern(deffgborder.fill, 0);

    // Unlike the two borders above, this one follows the configured foreground and background.
    // buttonborder and defaultbuttonborder are derived from it in turn, so the order of these
    // blocks matters.
    controlborder.fill = drsetpattern(foreground, 20);
    controlborder.fillback = drsetpattern(background, BORDER_FRAME_SINGLE);
    controlborder.shadow = black;
    controlborder.shadowback = drsetpattern(white, 255);
    controlborder.frame = {drsetpattern(foreground, 1), white, 5};
    controlborder.shadowdx = 20;
    controlborder.shadowdy = 20;
    buttonborder = controlborder;
    // The shift confines the change to bits 24 to 31. They are added to the frame value taken over
    // from controlborder, and the bits below stay as they are.
    buttonborder.fillback |= u32(BORDER_FRAME_BUTTON) << 24;
    defaultbuttonborder = buttonborder;
    // Bit 31 is the whole difference between a default button's border and an ordinary button's.
    defaultbuttonborder.fillback |= u32(0x80) << 24;

    defsymbol = {mkdrcolor(0, 0, 0, 0), 20, 240};
    defview3d = {30, 30, 50, 50, 400};
}

// Before start-up (headless programs) the records hold their values for
// black on white and a 12-point font.
struct headless_defaults {
    // Runs as a static constructor, before main. Objects of one source file are initialised in the
    // order of their definition, so this one has to stay below the globals it fills.
    headless_defaults() {
        foreground = mkdrcolor(0, 0, 0, 1);
        background = mkdrcolor(255, 255, 255, 1);
        set_records();
        // The name points at the static array, not at an owned copy; setfont and reset_resources
        // test for that before they let go of a name.
        defappfont = {foreground, 12, 0, helvetica};
        defsysfont = {foreground, 12, 0, courier};
        defmonofont = {foreground, 12, 0, courier};
    }
} headless;

}  // namespace

// Belongs after InitColors, whose foreground and background go into the records and fonts. A
// height of 480 gives a tool size of 27 and a 10-point font, 550 gives 35 and 10, and 768 gives 35
// and 12.
void InitDefaults(s32 width, s32 height) {
    set_records();
    scrnrctg = {0, 0, s16(height), s16(width)};
    toolwidth = toolheight = height < 500 ? 27 : 35;
    // A size that is already set is kept. This must come before the setfont calls, which copy it
    // into the fonts.
    if (menuFontSize == 0) menuFontSize = height > 600 ? 12 : 10;
    setfont(&defappfont, helvetica);
    setfont(&defsysfont, courier);
    setfont(&defmonofont, courier);
}

// Takes the font tables, font names and colour settings back to their values from before start-up,
// so that start-up can run again in the same process.
void reset_resources() {
    free_fonttables();
    for (fontrec *f : {&defappfont, &defsysfont, &defmonofont}) {
        // Owned copies are freed, the built-in arrays are not; after this each font points at its
        // built-in name again.
        if (f->name != helvetica && f->name != courier) if_free(&f->name);
        f->name = f == &defappfont ? helvetica : courier;
    }
    // Back to not chosen, so the next InitDefaults picks the size for its own screen height.
    menuFontSize = 0;
    shadstrength = 64;
    use_default_foreground = use_default_background = 0;
    std::memset(Stip, 0, sizeof Stip);
    colormap = whitepixel = blackpixel = 0;
}
