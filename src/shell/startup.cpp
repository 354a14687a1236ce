// Start-up and shutdown: environment, toolkit, options, the window-system
// initialisation, the quit, the beep and the free-memory figure.
#include "shell/startup.h"

#include <X11/Intrinsic.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/keysym.h>
#include <Xm/DrawingA.h>
#include <Xm/MainW.h>
#include <Xm/Protocols.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own count (mallinfo2 knows nothing
// of it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "engine/sheet.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/quote.h"
#include "lib/trace.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "lib/xlate.h"
#include "script/command.h"
#include "script/script.h"
#include "script/scwin.h"
#include "shell/about.h"
#include "shell/appinit.h"
#include "shell/event.h"
#include "shell/quickkeys.h"
#include "shell/resources.h"
#include "shell/wind.h"
#include "shell/xfcn.h"
#include "sheetwin/sheetwin.h"

// ---- State ------------------------------------------------------------------------

struct _XDisplay *display = nullptr;
int scr = 0;
unsigned long rootwin = 0;
Widget top_level = nullptr;
Widget menu_bar = nullptr;
XtAppContext ap_context = nullptr;
// Stays 0 until wninit has realized the shell; wninit also tests it before asking the server for
// the window's position.
unsigned long top_level_window = 0;
// Filled by start_toolkit from one XInternAtoms call, so none of them may be used before the
// display is open.
unsigned long XA_CLIPBOARD, XA_TIMESTAMP, xa_WM_CHANGE_STATE, xa_WM_STATE;
unsigned long VX_icon, SC_icon, SS_icon, HP_icon, CB_icon;

char *curdir = nullptr;
u32 userLimitValue = 0;
// The value before any query; queryEnvironment replaces it, and puts 0 when the Motif window
// manager is not running, whatever the policy resource says.
u16 focustype = 1;
u16 mwm_running = 0;
u16 ignorefocus = 0;
s32 bitmap_unit = 0, serverByteOrder = 0;
u16 machineByteOrder = 0;
u16 displayplane = 0;
u32 total_colors = 0;
// The figures of 100 hold until queryEnvironment puts in the option's value or one worked out from
// the screen's size.
s32 screen_dpix = 100, screen_dpiy = 100;
s32 screen_xperinch = 100, screen_yperinch = 100;
// The first byte is the length, 6 for the six letters, and the text follows from index 1. A hex
// escape takes in all hex digits after it, so a name that began with a digit or with A to F would
// need the literal split after \x06.
uchar applname[256] = "\x06Vorlex", appltitle[256] = "\x06Vorlex";
u16 InitColormapFlag, nostartupsheetflag, Blinkflag = 1, rational_window_size;
s64 idle_begin = 0;
u16 askquit = 0;
u16 maccdone = 0;

namespace {

// In-use heap bytes when the program started (the base of memfree).
u64 firstSBreakValue = 0;

// Adds the bytes in use in the allocator's arenas to those in separately mapped blocks. Without
// the second figure a large allocation, which malloc maps on its own, would not show in memfree.
u64 heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return u64(m.uordblks) + u64(m.hblkhd);
#endif
}


// Only message 156 is given an argument, the program name; the other three go out as plain text,
// so a text conversion in them would be printed as it stands.
void usage(const char *program) {
    errmessage(156, program);
    errmessage(157);
    errmessage(158);
    errmessage(159);
}

// ---- Options and resources ---------------------------------------------------------

// The application resources; the number options are read as text and
// checked here, so that a bad number is refused instead of becoming 0.
struct appres {
    // The tables reach these fields by offset, so their order here is free, but the type of each
    // must agree with the macro used for its row: String for RES_STR, Boolean for RES_BOOL.
    String armColor, bottomShadowColor, selectColor, topShadowColor, foreground, background;
    String countryCode, dpix, dpiy, fontSize;
    Boolean initColors, mono, noBlink, rationalWindowSize, noOptimize, recalcOnOpen, noStartupSheet;
    String name, title;
    String noOptimizeServers;
};
appres res;

// Asks for String and stores String, so the toolkit runs no converter and the text arrives as
// typed. The default is the address of the text itself, or null where a missing value must be told
// apart, as for name and title.
#define RES_STR(n, c, field, def) \
    {(char *)n, (char *)c, (char *)XtRString, sizeof(String), XtOffsetOf(appres, field), (char *)XtRString, (XtPointer)def}
// XtRImmediate makes the toolkit take the default from the pointer argument itself and not from
// memory it points to, so False can stand there directly.
#define RES_BOOL(n, c, field)                                                                                 \
    {(char *)n, (char *)c, (char *)XtRBoolean, sizeof(Boolean), XtOffsetOf(appres, field), (char *)XtRImmediate, \
     (XtPointer)False}

// Each command-line option below works by setting one of these resources, so a new option needs a
// row in both tables with the same resource name. The number resources default to "0", which
// number_option accepts and queryEnvironment takes as not given for the resolutions.
XtResource resources[] = {
    RES_STR("armColor", "ArmColor", armColor, "black"),
    RES_STR("bottomShadowColor", "BottomShadowColor", bottomShadowColor, "black"),
    RES_STR("countryCode", "CountryCode", countryCode, "0"),
    RES_STR("dpix", "Dpix", dpix, "0"),
    RES_STR("dpiy", "Dpiy", dpiy, "0"),
    RES_STR("fontSize", "FontSize", fontSize, "0"),
    RES_BOOL("initColors", "InitColors", initColors),
    RES_BOOL("mono", "Mono", mono),
    RES_BOOL("noBlink", "NoBlink", noBlink),
    RES_BOOL("rationalWindowSize", "RationalWindowSize", rationalWindowSize),
    RES_BOOL("noOptimize", "NoOptimize", noOptimize),
    RES_STR("selectColor", "SelectColor", selectColor, "white"),
    RES_STR("topShadowColor", "TopShadowColor", topShadowColor, "black"),
    RES_BOOL("recalcOnOpen", "RecalcOnOpen", recalcOnOpen),
    RES_BOOL("noStartupSheet", "NoStartupSheet", noStartupSheet),
    RES_STR("name", "Name", name, nullptr),
    RES_STR("title", "Title", title, nullptr),
    RES_STR("foreground", "Foreground", foreground, "XtDefaultForeground"),
    RES_STR("background", "Background", background, "XtDefaultBackground"),
    // The servers on which graphics-context caching is switched off, one
    // row a line: the vendor release, a blank, the start of the vendor text.
    RES_STR("noOptimizeServers", "NoOptimizeServers", noOptimizeServers, ""),
};

// XrmoptionSepArg takes the next argument as the value; XrmoptionNoArg uses the fixed "on", which
// the toolkit's Boolean converter reads as True. The leading * binds loosely, so the setting is
// found at any depth below the application name. Options such as -display, -name and -title come
// from the toolkit's own standard list.
XrmOptionDescRec options[] = {
    {(char *)"-armColor", (char *)"*armColor", XrmoptionSepArg, nullptr},
    {(char *)"-bottomShadowColor", (char *)"*bottomShadowColor", XrmoptionSepArg, nullptr},
    {(char *)"-countryCode", (char *)"*countryCode", XrmoptionSepArg, nullptr},
    {(char *)"-dpix", (char *)"*dpix", XrmoptionSepArg, nullptr},
    {(char *)"-dpiy", (char *)"*dpiy", XrmoptionSepArg, nullptr},
    {(char *)"-fontSize", (char *)"*fontSize", XrmoptionSepArg, nullptr},
    {(char *)"-initColors", (char *)"*initColors", XrmoptionNoArg, (XPointer) "on"},
    {(char *)"-mono", (char *)"*mono", XrmoptionNoArg, (XPointer) "on"},
    {(char *)"-noBlink", (char *)"*noBlink", XrmoptionNoArg, (XPointer) "on"},
    {(char *)"-rationalWindowSize", (char *)"*rationalWindowSize", XrmoptionNoArg, (XPointer) "on"},
    {(char *)"-noOptimize", (char *)"*noOptimize", XrmoptionNoArg, (XPointer) "on"},
    {(char *)"-selectColor", (char *)"*selectColor", XrmoptionSepArg, nullptr},
    {(char *)"-topShadowColor", (char *)"*topShadowColor", XrmoptionSepArg, nullptr},
    {(char *)"-recalcOnOpen", (char *)"*recalcOnOpen", XrmoptionNoArg, (XPointer) "on"},
    {(char *)"-noStartupSheet", (char *)"*noStartupSheet", XrmoptionNoArg, (XPointer) "on"},
};

// The number option text as a value from 0 to max; false when it is not
// a plain decimal integer in that range.
bool number_option(const char *text, long max, long *out) {
    // A missing text counts as 0. An empty one does not: it fails the digit test below and is
    // refused.
    if (!text) {
        *out = 0;
        return true;
    }
    const char *p = text;
    while (*p == ' ') p++;
    if (*p == '+') p++;
    // At least one digit must follow the blanks and the optional plus, so "-5", "+" and a blank
    // text are all refused.
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        // Testing after each digit keeps v at or below max before the next multiplication, so a
        // long run of digits cannot overflow. With max 255 the text "300" gives 3, 30, then 300
        // and is refused.
        if (v > max) return false;
    }
    while (*p == ' ') p++;
    // Anything but blanks after the digits refuses the whole text, as in "96dpi". On each refusal
    // *out keeps its former value.
    if (*p) return false;
    *out = v;
    return true;
}

// A null on either side counts as different, so callers can pass the result of lookup unchecked
// and a missing resource falls to their default.
bool same_nocase(const char *a, const char *b) { return a && b && strcasecmp(a, b) == 0; }

// The value of a resource looked up by name and class, or null.
const char *lookup(const char *name, const char *cls) {
    // Needs an open display. The text returned belongs to the resource database, so the caller
    // must not free or change it.
    XrmDatabase db = XtDatabase(display);
    char *type = nullptr;
    XrmValue v{};
    if (db && XrmGetResource(db, name, cls, &type, &v) && v.addr) return v.addr;
    return nullptr;
}

// Writes both forms at once: the length in dst[0] and a zero after the text. "Vorlex" gives 6, the
// letters at 1 to 6 and 0 at index 7, so dst + 1 can be handed to the toolkit as a C string.
void setlstr(uchar *dst, const char *s) {
    size_t n = std::strlen(s);
    if (n > LSTR_BUF) n = LSTR_BUF;
    dst[0] = uchar(n);
    std::memcpy(dst + 1, s, n);
    dst[1 + n] = 0;
}

// The program name given to usage texts.
const char *program_name = "vorlex";
// How queryEnvironment, which returns nothing, tells start_toolkit that a number option was
// refused; the value becomes the exit status.
int query_status = 0;

// ---- Icons ----------------------------------------------------------------------------

// 48 x 48 icons drawn from a few strokes: a frame, and for each kind its
// own inner marks (rows of cells, lines of text, a question mark...).
Pixmap make_icon(int kind) {
    // One bit a cell, six bytes a row, lowest bit leftmost, as XCreateBitmapFromData expects. The
    // point x 10, y 8 is bit 2 of byte 8 * 6 + 1 = 49.
    u8 bits[48 * 6] = {};
    auto set = [&](int x, int y) {
        if (x >= 0 && x < 48 && y >= 0 && y < 48) bits[y * 6 + x / 8] |= u8(1 << (x % 8));
    };
    auto hline = [&](int x0, int x1, int y) {
        for (int x = x0; x <= x1; x++) set(x, y);
    };
    auto vline = [&](int x, int y0, int y1) {
        for (int y = y0; y <= y1; y++) set(x, y);
    };
    hline(2, 45, 2);
    hline(2, 45, 45);
    vline(2, 2, 45);
    vline(45, 2, 45);
    switch (kind) {
    case 0:  // the program: a sheet with a bold V
        // Each stroke moves one cell inwards for every two steps and is two cells thick. Over the
        // 18 steps y runs from 8 to 42, the left stroke from x 10 to 18 and the right one from 37
        // to 29.
        for (int i = 0; i < 18; i++) {
            set(10 + i / 2 * 1, 8 + i * 2);
            set(11 + i / 2 * 1, 8 + i * 2);
            set(37 - i / 2 * 1, 8 + i * 2);
            set(36 - i / 2 * 1, 8 + i * 2);
        }
        break;
    case 1:  // script: lines of text
        for (int y = 9; y < 42; y += 6) hline(8, y % 12 ? 38 : 30, y);
        break;
    case 2:  // worksheet: a grid
        // Lines fall at y 8, 15, 22, 29, 36 and 43 and at x 14, 24 and 34, all inside the frame
        // drawn before the switch.
        for (int y = 8; y < 44; y += 7) hline(3, 44, y);
        for (int x = 14; x < 44; x += 10) vline(x, 3, 44);
        break;
    case 3:  // help: a question mark
        hline(18, 30, 10);
        vline(31, 11, 20);
        hline(24, 30, 21);
        vline(24, 22, 30);
        hline(23, 25, 36);
        hline(23, 25, 37);
        break;
    default:  // clipboard: a clip on a sheet
        hline(16, 32, 6);
        hline(16, 32, 10);
        vline(16, 6, 10);
        vline(32, 6, 10);
        for (int y = 16; y < 42; y += 6) hline(8, 40, y);
        break;
    }
    // Makes a pixmap of depth one on the server, so display and rootwin must be set before the
    // first call.
    return XCreateBitmapFromData(display, rootwin, reinterpret_cast<char *>(bits), 48, 48);
}

void about_callback(Widget, XtPointer, XtPointer) { AboutVorlex(); }

// The self-pipe as a toolkit input: loops of the toolkit's own (menus,
// drags) see the signals too.
void signal_input(XtPointer, int *, XtInputId *) { drain_signals(); }

// The shell is created with XmDO_NOTHING as its delete response, so the window manager's close
// does nothing but call this. It is ignored while dialog_win is set, and the main loop is told to
// end only when apquit closed everything.
void main_delete_callback(Widget, XtPointer, XtPointer) {
    if (dialog_win == 0 && apquit() == 1) maccdone = 1;
}

// The command that opens a file named on the command line: message 12
// and the name (external character set, translated one to one) quoted.
void open_named_file(const char *word) {
    size_t n = std::strlen(word);
    std::vector<uchar> name(n);
    // The index goes through uchar because a plain char may be negative for bytes above 127 and
    // would then read before the table.
    for (size_t i = 0; i < n; i++) name[i] = fname_ecs2wcs[uchar(word[i])];
    char line[LSTR_BUF * 2 + 8];
    const char *prefix = getcmessage(12);
    size_t p = std::strlen(prefix);
    if (p > LSTR_BUF) p = LSTR_BUF;
    // The prefix is copied without its zero byte, and cmdquote goes on right behind it with the
    // room that is left in line.
    std::memcpy(line, prefix, p);
    cmdquote(line + p, sizeof line - p, name.data(), n);
    apcommand(line);
}

}  // namespace

// ---- Environment ------------------------------------------------------------------

void errmessage(s16 n, const char *s) {
    // With s the message itself is the format and must hold one text conversion. Without it the
    // message is passed as data to "%s", so a percent sign in it is printed and not taken as a
    // conversion.
    char buf[LSTR_BUF * 2];
    if (s)
        VX_sprintf(buf, sizeof buf, getcmessage(n), s);
    else
        VX_sprintf(buf, sizeof buf, "%s", getcmessage(n));
    std::fputs(buf, stderr);
}

int get_all_envs() {
    const char *vx = getenv("VORLEX");
    if (!vx) {
        // This text and the next failure's are fixed in the program because errmessage takes its
        // texts from the message file, which has not been read yet.
        std::fputs("Unable to get value for environment variable 'VORLEX'\n", stderr);
        return 1;
    }
    vorlex_dir = vx;
    if (!read_messages()) {
        std::fputs("Unable to read VORLEX messages\n", stderr);
        return 1;
    }
    // Measured after the messages are loaded, so the memory they take is not counted against the
    // 20971520 bytes that memfree starts from.
    firstSBreakValue = heap_in_use();
    userLimitValue = u32(firstSBreakValue + 20971520u);
    total_fds = getdtablesize();
    const char *home = getenv("HOME");
    if (!home) {
        errmessage(86);
        return 1;
    }
    home_dir = home;
    curdir = static_cast<char *>(std::calloc(1024, 1));
    if (!curdir) {
        errmessage(87);
        return 1;
    }
    // A path that does not fit in 1024 bytes with its zero makes getcwd fail, which ends the start
    // with message 88 and does not leave a shortened path.
    if (!getcwd(curdir, 1024)) {
        errmessage(88);
        return 1;
    }
    // A separate copy, so that launch_dir still names the starting directory after curdir's buffer
    // has been rewritten.
    char *launch = strdup(curdir);
    if (!launch) {
        errmessage(9);
        return 1;
    }
    launch_dir = launch;
    if (!inittransbuf() || !init_strings()) {
        errmessage(9);
        return 1;
    }
    // The trace writer appends line by line and stays silent; a file it
    // cannot write is reported here, once.
    const char *trace = getenv("VORLEX_TRACE");
    if (trace && *trace) {
        // Only a trial: the descriptor is closed at once and a failure does not stop the start. It
        // creates a missing file with access for the owner alone, and O_NOFOLLOW refuses a path
        // whose last part is a symbolic link.
        int fd = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) errmessage(85, trace);
        else close(fd);
    }
    return 0;
}

// ---- Toolkit --------------------------------------------------------------------------

int start_toolkit(int *argc, char **argv) {
    if (*argc > 0 && argv[0]) program_name = argv[0];
    xfcninit();
    XtToolkitInitialize();
    // The widgets of document windows see one motion event for a run of
    // them and no enter-leave pair that cancels out; every exposure counts.
    for (WidgetClass c : {applicationShellWidgetClass, xmMainWindowWidgetClass, xmDrawingAreaWidgetClass}) {
        // These flags sit in the shared class records, so they hold for all widgets of the three
        // classes in the process. They are set after the toolkit is initialised and before the
        // shell below is created.
        c->core_class.compress_motion = True;
        c->core_class.compress_enterleave = True;
        c->core_class.compress_exposure = XtExposeNoCompress;
    }
    ap_context = XtCreateApplicationContext();
    // Installed before the display is opened, so that errors from opening it reach these handlers
    // too.
    install_xt_handlers(ap_context);
    if (signal_pipe_fd() >= 0)
        XtAppAddInput(ap_context, signal_pipe_fd(), XtPointer(XtInputReadMask), signal_input, nullptr);
    display = XtOpenDisplay(ap_context, nullptr, nullptr, "Vorlex", options, XtNumber(options), argc, argv);
    if (!display) {
        errmessage(89);
        return 1;
    }
    // XtOpenDisplay has removed the options it knows, so a dash still at the front means an
    // unknown one. Only the first remaining argument is tested; a dashed word after a file name
    // gets through here and is skipped by wnopenstart.
    if (*argc > 1 && argv[1][0] == '-') {
        errmessage(167, argv[1]);
        usage(program_name);
        return 1;
    }
    char env[LSTR_BUF + 16];
    VX_sprintf(env, sizeof env, "%s", DisplayString(display));
    // Puts the name of the display actually opened into the environment, so a child program
    // reaches the same one even when it was chosen with -display.
    setenv("DISPLAY", env, 1);

    scr = DefaultScreen(display);
    rootwin = RootWindow(display, scr);
    // The atoms of the start, asked for in one round trip.
    char *names[] = {(char *)"CLIPBOARD",    (char *)"TIMESTAMP",          (char *)"WM_CHANGE_STATE",
                     (char *)"WM_STATE",     (char *)"WM_PROTOCOLS",       (char *)"_MOTIF_WM_MESSAGES",
                     (char *)"WM_DELETE_WINDOW"};
    Atom atoms[XtNumber(names)];
    // Results come back in the order of names, and the code below picks them by index, so a new
    // name belongs at the end of the list. False makes the server create those that do not exist
    // yet.
    XInternAtoms(display, names, int(XtNumber(names)), False, atoms);
    XA_CLIPBOARD = atoms[0];
    XA_TIMESTAMP = atoms[1];
    xa_WM_CHANGE_STATE = atoms[2];
    xa_WM_STATE = atoms[3];
    VX_icon = make_icon(0);
    SC_icon = make_icon(1);
    SS_icon = make_icon(2);
    HP_icon = make_icon(3);
    CB_icon = make_icon(4);

    top_level = XtVaAppCreateShell(nullptr, "Vorlex", applicationShellWidgetClass, display, nullptr);
    const char *geometry = lookup("Vorlex.Geometry", "vorlex.geometry");
    // The 1 in f.send_msg must equal the Atom(1) registered with about_callback below; it is the
    // only link between the window menu's entry and its callback.
    XtVaSetValues(top_level, XmNiconPixmap, Pixmap(VX_icon), XmNdeleteResponse, XmDO_NOTHING, XmNsaveUnder, True,
                  XmNmwmMenu, "\"About Vorlex\" f.send_msg 1\n", XmNallowShellResize, True, nullptr);
    if (geometry) XtVaSetValues(top_level, XmNgeometry, geometry, nullptr);

    // Has to follow the creation of the shell, which it asks for resources and for the window
    // manager, and to precede InitColors, since it stores the colour names.
    queryEnvironment();
    if (query_status) {
        usage(program_name);
        return query_status;
    }
    if (!InitColors()) return 1;

    Atom protocols = atoms[4], messages = atoms[5], del = atoms[6];
    // The window manager's messages are switched on as a protocol of the shell first; the callback
    // then hangs on message number 1 within it, while the delete callback hangs on
    // WM_DELETE_WINDOW directly.
    XmAddProtocols(top_level, protocols, &messages, 1);
    XmAddProtocolCallback(top_level, messages, Atom(1), about_callback, nullptr);
    XmAddProtocolCallback(top_level, protocols, del, main_delete_callback, nullptr);

    // The pixel values are read only here, after InitColors has succeeded.
    Arg a[4];
    XtSetArg(a[0], XmNforeground, Pixel(foreground_pixel));
    XtSetArg(a[1], XmNbackground, Pixel(background_pixel));
    XtSetArg(a[2], XmNbottomShadowColor, Pixel(bottomShadowColor_pixel));
    XtSetArg(a[3], XmNtopShadowColor, Pixel(topShadowColor_pixel));
    menu_bar = XmCreateMenuBar(top_level, (char *)"Vorlex", a, 4);
    XtManageChild(menu_bar);
    return 0;
}

// Walks the table row by row and stops at the first match. The row "12 AB" matches release 12 with
// vendor "ABCD", because only the characters given in the row are compared; letter case counts.
u32 server_table_flags(const char *table, u32 release, const char *vendor) {
    if (!table || !vendor) return 0;
    for (const char *row = table; *row;) {
        const char *end = strchr(row, '\n');
        if (!end) end = row + strlen(row);
        const char *p = row;
        while (p < end && (*p == ' ' || *p == '\t')) p++;
        // The digit loop stops as soon as r passes 32 bits, so the 64-bit value cannot wrap. The
        // digits left over then fail the blank test and the row does not match.
        u64 r = 0;
        const char *digits = p;
        while (p < end && *p >= '0' && *p <= '9' && r <= 0xFFFFFFFFu) r = r * 10 + u64(*p++ - '0');
        // The release, one blank or tab, and the vendor text's start.
        if (p > digits && p < end && (*p == ' ' || *p == '\t') && r == release) {
            // The length without the one separator. It is 0 when nothing follows the blank, and
            // such a row matches any vendor with that release.
            const size_t n = size_t(end - p - 1);
            if (strncmp(vendor, p + 1, n) == 0) return 1;
        }
        // Steps over the line break, or stays on the closing zero so that the loop ends after a
        // last row without a break.
        row = *end ? end + 1 : end;
    }
    return 0;
}

void queryEnvironment() {
    query_status = 0;
    bitmap_unit = BitmapUnit(display);
    serverByteOrder = BitmapBitOrder(display);
    const u16 one = 1;
    // Looks at the byte stored first for the value 1: it is 1 when the least significant byte
    // comes first, which gives 0 here.
    machineByteOrder = *reinterpret_cast<const u8 *>(&one) == 1 ? 0 : 1;

    const char *policy = lookup("Mwm.keyboardFocusPolicy", "Mwm.KeyboardFocusPolicy");
    focustype = same_nocase(policy, "pointer") ? 0 : 1;
    mwm_running = XmIsMotifWMRunning(top_level) ? 1 : 0;
    // Comes after the policy test on purpose of order: without the Motif window manager its policy
    // resource does not apply and focus is taken to follow the pointer.
    if (!mwm_running) focustype = 0;
    ignorefocus = same_nocase(lookup("Vorlex.IgnoreFocus", "vorlex.ignoreFocus"), "True") ? 1 : 0;

    // Cleared first because this function may run again over other resources; no value of the
    // earlier run is left behind.
    res = appres{};
    XtGetApplicationResources(top_level, &res, resources, XtNumber(resources), nullptr, 0);
    setlstr(applname, res.name ? res.name : "Vorlex");
    setlstr(appltitle, res.title ? res.title : "Vorlex");
    foreground_string = res.foreground;
    background_string = res.background;
    topShadowColor_string = res.topShadowColor;
    bottomShadowColor_string = res.bottomShadowColor;
    selectColor_string = res.selectColor;
    armColor_string = res.armColor;

    long country = 0, dpix = 0, dpiy = 0, fontsize = 0;
    if (!number_option(res.countryCode, 32767, &country) || !number_option(res.dpix, 32767, &dpix) ||
        !number_option(res.dpiy, 32767, &dpiy) || !number_option(res.fontSize, 255, &fontsize)) {
        // The names and colour texts above are already replaced at this point, but the resolution,
        // the flags and the colour count keep their former values.
        query_status = 1;
        return;
    }
    Screen *s = ScreenOfDisplay(display, scr);
    // A resolution of 0 means work it out: pixels by millimetres times 25.4, with the fraction cut
    // off. A screen 1920 pixels and 500 mm wide gives 97.536 and so 97.
    if (dpix == 0) dpix = long(double(WidthOfScreen(s)) / double(WidthMMOfScreen(s)) * 25.4);
    if (dpiy == 0) dpiy = long(double(HeightOfScreen(s)) / double(HeightMMOfScreen(s)) * 25.4);
    screen_dpix = screen_xperinch = s32(dpix);
    screen_dpiy = screen_yperinch = s32(dpiy);

    menuFontSize = u16(fontsize);
    CountryCode = u16(country);
    InitColormapFlag = res.initColors ? 1 : 0;
    recalconopenflag = res.recalcOnOpen ? 1 : 0;
    nostartupsheetflag = res.noStartupSheet ? 1 : 0;
    Blinkflag = res.noBlink ? 0 : 1;
    rational_window_size = res.rationalWindowSize ? 1 : 0;
    // From here on optimize_gcs can only be cleared or reduced to its lowest bit, so a second call
    // does not switch the caching on again after an earlier one switched it off.
    if (server_table_flags(res.noOptimizeServers, u32(VendorRelease(display)), ServerVendor(display)) & 1)
        optimize_gcs = 0;
    if (res.noOptimize) optimize_gcs = 0;
    else optimize_gcs &= 1;

    displayplane = u16(DefaultDepthOfScreen(s));
    total_colors = res.mono ? 2 : u32(DefaultVisualOfScreen(s)->map_entries);
}

// ---- Window-system initialisation ------------------------------------------------

int wninit(int argc, char **argv) {
    idle_begin = s64(time(nullptr));
    if (!InitFonts()) return 0;
    InitCursors();
    Screen *s = ScreenOfDisplay(display, scr);
    InitDefaults(WidthOfScreen(s), HeightOfScreen(s));
    // The keycode is 0 when no key of the keyboard yields BackSpace, so the value serves as a yes
    // or no.
    hasBackSpaceKey = u8(XKeysymToKeycode(display, XK_BackSpace));
    drinit();
    intlinit(CountryCode);
    if (!ReadPrinterInfo()) {
        errmessage(81);
        return 0;
    }
    // Four times -1 marks the rectangle as not set. It is put in before apinit runs, and only if
    // it is still there afterwards is the rectangle worked out below.
    deskrctg = {s16(-1), s16(-1), s16(-1), s16(-1)};
    uchar cmds[LSTR_BUF + 1];
    ustrcpy(cmds, getmessage(14));
    s32 r = apinit(cmds);
    // Both 0 and -1 from apinit stop the start; this function reports them as 0, its own value for
    // failure.
    if (r == 0 || r == -1) return 0;

    // The menu bar has no window until the shell is realized, so this keeps the shell from being
    // realized twice. The title is set beforehand so that the window first appears with it; + 1
    // skips the length byte.
    if (!XtWindow(menu_bar)) {
        XtVaSetValues(top_level, XmNtitle, reinterpret_cast<char *>(appltitle + 1), XmNiconName,
                      reinterpret_cast<char *>(appltitle + 1), nullptr);
        XtRealizeWidget(top_level);
        top_level_window = XtWindow(top_level);
    }
    if (deskrctg.top == -1 && deskrctg.left == -1 && deskrctg.bottom == -1 && deskrctg.right == -1 &&
        top_level_window) {
        int x = 0, y = 0;
        Window child;
        XWindowAttributes wa;
        // Gives the inner corner of the top-level window in root coordinates, whatever frame the
        // window manager has put around it.
        XTranslateCoordinates(display, top_level_window, rootwin, 0, 0, &x, &y, &child);
        XGetWindowAttributes(display, top_level_window, &wa);
        // The desk is the area under the menu window. With the window at 10, 30 and 25 high, b 5,
        // t 20 and a screen of 1280 by 1024, left is 5, top 30 + 5 + 25 + 5 = 65, right 1280 - 10
        // - 10 = 1260 and bottom 1024 - 25 - 10 = 989.
        s32 b = Frame_Border, t = Title_Frame_Border;
        deskrctg.left = s16(x - b);
        deskrctg.top = s16(y + b + wa.height + 5);
        deskrctg.right = s16(WidthOfScreen(s) - 2 * b - 10);
        deskrctg.bottom = s16(HeightOfScreen(s) - (b + t) - 10);
    }

    return 1;
}

void wnopenstart(int argc, char **argv) {
    // The files named open before the main loop's first pass: a script
    // among them stops at the abort key as one started from the loop does.
    allowabort = 1;
    doabort = 0;
    // argc counts what the toolkit left over, so options it took do not keep the start-up sheet
    // from opening.
    if (argc > 1) {
        for (int i = 1; i < argc; i++)
            if (argv[i][0] != '-') open_named_file(argv[i]);
    } else if (!nostartupsheetflag) {
        apcommand(getcmessage(11));
    }
    name_kept_copies();
}

int shutdown_program() {
    // The fonts are released while the display is still open; closing it first would leave them no
    // connection.
    drfontsfree();
    if (display) XtCloseDisplay(display);
    // Cleared so that macbeep, which tests it, makes no call on the closed connection.
    display = nullptr;
    xfcnexit();
    freetransbuf();
    return 0;
}

// ---- Quit ---------------------------------------------------------------------------

s16 apquit() {
    while (pwin) {
        // Remembered to see whether the close worked. If the same window is still in front
        // afterwards, the quit ends with 0; windows closed in earlier rounds stay closed.
        wind *front = pwin;
        if (askquit) {
            // The kind decides the closing function, with the window's own close function for
            // other kinds and WNCloseWindow where it has none.
            if (front->winkind == WKIND_SHEET)
                ssclose(reinterpret_cast<sswin *>(front));
            else if (front->winkind == WKIND_SCRIPT)
                scclose(front);
            else if (front->funcs.close)
                front->funcs.close(front);
            else
                WNCloseWindow(front);
        } else {
            ssncommand(1264);
        }
        if (pwin == front) return 0;
    }
    while (firstscript) {
        scriptrec *s = firstscript;
        // scfree gets the address of a local copy, so it has to take the record off the
        // firstscript list itself; the loop ends only through that.
        scfree(&s);
    }
    return 1;
}

// ---- Services -------------------------------------------------------------------------

void macbeep() {
    // Comes before the display test, so the beep is traced even when there is no display to ring.
    vxtrace_beep();
    if (display) XBell(display, 100);
}

u32 memfree() {
    u64 used = heap_in_use();
    // Use below the starting figure counts as no growth; the plain unsigned difference would wrap
    // to a huge number and report no memory free.
    u64 grown = used > firstSBreakValue ? used - firstSBreakValue : 0;
    u64 limit = 20971520u;
    // With 5000000 bytes of growth the answer is 15971520; from 20971520 on it stays 0. The result
    // never exceeds 20971520, so it fits in 32 bits.
    return grown >= limit ? 0 : u32(limit - grown);
}

void reset_startup() {
    askquit = 0;
    maccdone = 0;
    focustype = 1;
    ignorefocus = 0;
    mwm_running = 0;
    InitColormapFlag = nostartupsheetflag = rational_window_size = 0;
    Blinkflag = 1;
    screen_dpix = screen_dpiy = screen_xperinch = screen_yperinch = 100;
    // Takes the present use as the new base, so memfree starts again from the full amount. The
    // display, the widgets and the directories are left as they are.
    firstSBreakValue = heap_in_use();
}
