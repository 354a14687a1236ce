/*
 * Stands in for the program's start-up on a real X connection: open fills the global display,
 * screen, colour and font variables and then starts the driver, and close takes them down again.
 * Ports on pixmaps draw through that global connection, so a pixport must be created after open
 * and destroyed before close. Font tables can be swapped for ones built from a list of names; the
 * previous ones are set aside in startup_tables and put back by close.
 */
#include "xport.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "lib/ustr.h"
#include "support/xharness.h"

namespace gx {
namespace {
// Xlib's default handler ends the process on a protocol error. With this one a failed request goes
// by silently and shows only in its result, such as the null image that pixport::at tests for.
int ignore_errors(Display *, XErrorEvent *) { return 0; }

// Counts the dash-separated fields of an X font name from 1, skipping the leading dash. In
// "-adobe-times-bold-r-normal--12-120-..." field 2 is "times", field 6 is empty and field 8 is
// "120". A name with too few fields also gives "".
std::string field(const std::string &name, int n) {
    size_t p = name[0] == '-' ? 1 : 0;
    for (int i = 1; i < n; i++) {
        p = name.find('-', p);
        if (p == std::string::npos) return "";
        p++;
    }
    size_t e = name.find('-', p);
    return name.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// Tables of a trimmed list replace the start-up's until close.
struct tables {
    char **list = nullptr;
    int count = 0;
    lstr *names = nullptr;
    fontinforec *info = nullptr;
    u16 total = 0;
    // True while the globals point at tables allocated here and this record holds the ones they
    // replaced.
    bool mine = false;
} startup_tables;

// Mirrors the allocations of set_font_tables: strdup with free, the rest with delete[]. It must
// run while the globals still hold those tables and their counts, and not on tables from start-up.
void free_own_tables() {
    for (int i = 0; i < fonts_count; i++) free(fonts_list[i]);
    delete[] fonts_list;
    for (u16 i = 0; i < total_fonts; i++) {
        delete[] fontnames[i];
        delete[] fontinfo[i].sizes;
    }
    delete[] fontnames;
    delete[] fontinfo;
}

void restore_tables() {
    if (!startup_tables.mine) return;
    free_own_tables();
    fonts_list = startup_tables.list;
    fonts_count = startup_tables.count;
    fontnames = startup_tables.names;
    fontinfo = startup_tables.info;
    total_fonts = startup_tables.total;
    startup_tables = tables{};
}
}  // namespace

std::vector<std::string> listed_fonts() {
    int n = 0;
    int r = screen_xperinch > 99 || screen_yperinch > 99 ? 100 : 75;
    std::string pat = "-adobe-*-" + std::to_string(r) + "-" + std::to_string(r) + "-*-iso8859-1";
    char **l = XListFonts(display, pat.c_str(), 1000, &n);
    // With no match the list is null and n is 0, which makes an empty vector.
    std::vector<std::string> out(l, l + n);
    if (l) XFreeFontNames(l);
    return out;
}

void set_font_tables(const std::vector<std::string> &names) {
    if (startup_tables.mine) {
        free_own_tables();
    } else {
        // Only pointers are saved, so the old tables must stay allocated until restore_tables puts
        // them back.
        startup_tables = tables{fonts_list, fonts_count, fontnames, fontinfo, total_fonts, true};
    }
    fonts_count = int(names.size());
    fonts_list = new char *[names.size() + 1]();
    std::vector<std::string> fams;
    std::map<std::string, std::vector<u16>> sizes;
    std::map<std::string, u16> styles;
    for (size_t i = 0; i < names.size(); i++) {
        fonts_list[i] = strdup(names[i].c_str());
        std::string f = field(names[i], 2);
        // The map sorts by name, so fams keeps the order of first appearance, which becomes the
        // family index.
        if (!sizes.count(f)) fams.push_back(f);
        auto &s = sizes[f];
        // Field 8 is in tenths of a point, so "120" gives 12. Scalable fonts carry 0 there and add
        // no size, though their family is still listed.
        u16 pt = u16(atoi(field(names[i], 8).c_str()) / 10);
        bool seen = false;
        for (u16 v : s) seen = seen || v == pt;
        if (pt && !seen) s.push_back(pt);
        std::string w = field(names[i], 3), sl = field(names[i], 4);
        // Bit 1 marks bold and bit 2 slanted, gathered over the whole family. A family with a bold
        // upright and a medium italic gets 3 even without a bold italic.
        if (w == "bold" || w == "demi") styles[f] |= 1;
        if (sl == "o" || sl == "i") styles[f] |= 2;
    }
    total_fonts = u16(fams.size());
    fontnames = new lstr[fams.size()];
    fontinfo = new fontinforec[fams.size()];
    for (size_t i = 0; i < fams.size(); i++) {
        fontnames[i] = new uchar[LSTR_BUF];
        c2pcopy(fams[i].c_str(), fontnames[i]);
        auto s = sizes[fams[i]];
        std::sort(s.begin(), s.end());
        fontinfo[i].nsizes = u16(s.size());
        fontinfo[i].sizes = new u16[s.size() + 1];
        std::copy(s.begin(), s.end(), fontinfo[i].sizes);
        fontinfo[i].styles = styles[fams[i]];
    }
}

s16 family_index(const std::string &family) {
    for (u16 i = 0; i < total_fonts; i++)
        if (std::string(reinterpret_cast<char *>(fontnames[i] + 1), fontnames[i][0]) == family) return s16(i);
    // No family has exactly this name. An index found above holds only until the tables are
    // replaced.
    return -1;
}

bool open(const std::string &name, s32 colors, const std::vector<std::string> *names) {
    std::string dn = name.empty() ? vxt::fixture_display() : name;
    if (dn.empty()) return false;
    // A second connection held for the whole run: a server whose last
    // client leaves resets itself and refuses connections meanwhile.
    static auto *keepers = new std::map<std::string, Display *>;
    // Made before the working connection, one for each display name; a failed attempt leaves null
    // and is tried again at the next open.
    if (!(*keepers)[dn]) (*keepers)[dn] = XOpenDisplay(dn.c_str());
    display = XOpenDisplay(dn.c_str());
    if (!display) {
        fprintf(stderr, "cannot open %s: %s\n", dn.c_str(), strerror(errno));
        return false;
    }
    XSetErrorHandler(ignore_errors);
    scr = DefaultScreen(display);
    rootwin = RootWindow(display, scr);
    displayplane = DefaultDepth(display, scr);
    colormap = DefaultColormap(display, scr);
    total_colors = colors > 0 ? colors : DefaultVisual(display, scr)->map_entries;
    // Dots per inch from the size in millimetres, rounded: 1024 pixels over 260 mm give 100.
    // listed_fonts picks its resolution class from this value.
    screen_dpix = screen_xperinch = s32(DisplayWidth(display, scr) * 25.4 / DisplayWidthMM(display, scr) + 0.5);
    screen_dpiy = screen_yperinch = s32(DisplayHeight(display, scr) * 25.4 / DisplayHeightMM(display, scr) + 0.5);
    graphics_reset();
    foreground_string = "black";
    background_string = "grey75";
    topShadowColor_string = "grey90";
    bottomShadowColor_string = "grey40";
    selectColor_string = "black";
    armColor_string = "grey60";
    if (!InitColors()) return false;
    // Only a null pointer leads to InitFonts; a pointer to an empty vector installs empty tables.
    if (names) {
        set_font_tables(*names);
    } else if (!InitFonts()) {
        return false;
    }
    InitCursors();
    InitDefaults(DisplayWidth(display, scr), DisplayHeight(display, scr));
    drinit();
    return true;
}

void close() {
    if (!display) return;
    graphics_reset();
    restore_tables();
    reset_resources();
    XCloseDisplay(display);
    // Makes a second close return at once.
    display = nullptr;
    total_colors = displayplane = 0;
    screen_xperinch = screen_yperinch = 100;
}

pixport::pixport(int wd, int ht) : width(wd), height(ht) {
    pm = XCreatePixmap(display, rootwin, unsigned(wd), unsigned(ht), unsigned(displayplane));
    // A new pixmap has undefined contents, so it is painted white before anything is drawn or
    // counted.
    GC gc = XCreateGC(display, pm, 0, nullptr);
    XSetForeground(display, gc, WhitePixel(display, scr));
    XFillRectangle(display, pm, gc, 0, 0, unsigned(wd), unsigned(ht));
    XFreeGC(display, gc);
    w.port.drawable = pm;
    DInitPort(&w);
}

pixport::~pixport() {
    // The port is retired first, while its drawable still exists.
    DKillPort(&w);
    XFreePixmap(display, pm);
}

long pixport::at(int x, int y) {
    XImage *im = XGetImage(display, pm, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!im) return -1;
    unsigned long p = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    XColor c{};
    c.pixel = p;
    XQueryColor(display, colormap, &c);
    // XQueryColor gives 16 bits a channel, of which the high 8 are kept. Going through the
    // colormap makes the result independent of how the display lays out its pixels.
    return long(((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8));
}

int pixport::inked(int y, int x0, int x1) {
    int n = 0;
    // Both ends are included. A pixel that cannot be read gives -1 and so counts as inked.
    for (int x = x0; x <= x1; x++) n += at(x, y) != 0xFFFFFF;
    return n;
}

}  // namespace gx
