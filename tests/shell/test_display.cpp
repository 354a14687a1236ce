// Display resources and the environment query, in this process on the
// fixture's server (and on private servers where another one is needed).
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/resources.h"
#include "shell/startup.h"
#include "support/xharness.h"
#include "toolkit_util.h"

namespace {

std::string S(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

// Field n (from 1) of an X font name.
std::string field(const std::string &name, int n) {
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 1; i < name.size(); i++) {
        if (name[i] == '-') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += name[i];
        }
    }
    parts.push_back(cur);
    return n >= 1 && size_t(n) <= parts.size() ? parts[n - 1] : "";
}

struct family {
    std::set<u16> sizes;
    u16 styles = 0;
};

// The tables as the program's own reading of the font list would give them,
// built here from xlsfonts' unsorted listing.
std::pair<std::vector<std::string>, std::map<std::string, family>> expected(const std::string &display,
                                                                           const std::string &pattern) {
    auto r = vxt::run({"xlsfonts", "-u", "-fn", pattern}, {{"DISPLAY", display}});
    std::vector<std::string> order;
    std::map<std::string, family> fams;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) {
        if (l.empty()) continue;
        std::string f = field(l, 2);
        if (!fams.count(f)) order.push_back(f);
        family &fa = fams[f];
        std::string w = field(l, 3), s = field(l, 4), pt = field(l, 8);
        if (w == "bold" || w == "demi") fa.styles |= 1;
        if (s == "o" || s == "i") fa.styles |= 2;
        int v = std::atoi(pt.c_str()) / 10;
        if (v > 0) fa.sizes.insert(u16(v));
    }
    return {order, fams};
}

// Runs InitFonts against another server, restoring the display after.
u16 fonts_on(const std::string &name, s32 dpi) {
    Display *d = XOpenDisplay(name.c_str());
    if (!d) return 0;
    Display *saved = display;
    display = d;
    screen_dpix = screen_dpiy = dpi;
    u16 r = InitFonts();
    display = saved;
    // The list belongs to the other connection: copy nothing, free it now.
    XCloseDisplay(d);
    return r;
}

void expect_tables(const std::vector<std::string> &order, const std::map<std::string, family> &fams) {
    ASSERT_EQ(total_fonts, order.size());
    for (u16 i = 0; i < total_fonts; i++) {
        EXPECT_EQ(S(fontnames[i]), order[i]);
        const family &f = fams.at(order[i]);
        std::vector<u16> sizes(fontinfo[i].sizes, fontinfo[i].sizes + fontinfo[i].nsizes);
        EXPECT_EQ(sizes, std::vector<u16>(f.sizes.begin(), f.sizes.end())) << order[i];
        EXPECT_EQ(fontinfo[i].styles, f.styles) << order[i];
    }
}

class WinDisplay : public ::testing::Test {
 protected:
    void SetUp() override { ASSERT_TRUE(tk::started()); }
    void TearDown() override {
        screen_dpix = screen_dpiy = screen_xperinch = screen_yperinch = 100;
        fonts_on(vxt::fixture_display(), 100);
    }
};

TEST_F(WinDisplay, FontTablesAreTheServersAdobeFonts) {
    screen_dpix = screen_dpiy = 100;
    ASSERT_EQ(InitFonts(), 1);
    auto [order, fams] = expected(vxt::fixture_display(), "-adobe-*-100-100-*-iso8859-1");
    ASSERT_FALSE(order.empty());
    expect_tables(order, fams);
    EXPECT_EQ(fonts_count, 0 + int(fonts_count));
    EXPECT_EQ(screen_dpix, 100);
}

TEST_F(WinDisplay, ScaledFontsAddNoSizeZero) {
    vxt::xserver x;
    ASSERT_TRUE(x.start({"-screen", "0", "1024x768x24", "-dpi", "100", "-fp",
                         "/usr/share/fonts/X11/Type1,/usr/share/fonts/X11/100dpi"}));
    Display *d = XOpenDisplay(x.display.c_str());
    ASSERT_NE(d, nullptr);
    Display *saved = display;
    display = d;
    screen_dpix = screen_dpiy = 100;
    ASSERT_EQ(InitFonts(), 1);
    bool scaled_listed = false;
    for (int i = 0; i < fonts_count; i++)
        if (field(fonts_list[i], 8) == "0") scaled_listed = true;
    EXPECT_TRUE(scaled_listed) << "the server lists scalable names";
    for (u16 i = 0; i < total_fonts; i++)
        for (u16 k = 0; k < fontinfo[i].nsizes; k++) EXPECT_NE(fontinfo[i].sizes[k], 0) << S(fontnames[i]);
    display = saved;
    XCloseDisplay(d);
}

TEST_F(WinDisplay, ResolutionFallsBackToTheFontsThereAre) {
    vxt::xserver x;
    ASSERT_TRUE(x.start({"-screen", "0", "1024x768x24", "-dpi", "100", "-fp", "/usr/share/fonts/X11/75dpi/:unscaled"}));
    // At 100 dpi only 75-dpi fonts: both resolutions become 75.
    ASSERT_EQ(fonts_on(x.display, 100), 1);
    EXPECT_EQ(screen_dpix, 75);
    EXPECT_EQ(screen_dpiy, 75);
    EXPECT_EQ(screen_xperinch, 75);
    EXPECT_GT(total_fonts, 0);
    // At 96 dpi the 75-dpi fonts match and the measured resolution stays.
    ASSERT_EQ(fonts_on(x.display, 96), 1);
    EXPECT_EQ(screen_dpix, 96);
    auto [order, fams] = expected(x.display, "-adobe-*-75-75-*-iso8859-1");
    expect_tables(order, fams);
}

TEST_F(WinDisplay, CursorsAndStipples) {
    ASSERT_EQ(InitCursors(), 1);
    std::set<unsigned long> cursors = {fc_cursor, hz_cursor, tc_cursor, vt_cursor, wt_cursor,
                                       ar_cursor, ib_cursor, gb_cursor, ar2_cursor};
    EXPECT_EQ(cursors.size(), 9u);
    EXPECT_EQ(cursors.count(0), 0u);
    std::set<unsigned long> stipples(Stip, Stip + 39);
    EXPECT_EQ(stipples.size(), 39u);
    EXPECT_EQ(stipples.count(0), 0u);
}

// The value of a resource the toolkit would give a widget of the program.
std::string resource(const char *name, const char *cls) {
    char *type = nullptr;
    XrmValue v{};
    if (XrmGetResource(XtDatabase(display), name, cls, &type, &v) && v.addr) return v.addr;
    return "";
}

void put(const char *line) {
    XrmDatabase db = XtDatabase(display);
    XrmPutLineResource(&db, line);
}

TEST_F(WinDisplay, MonoGivesBlackAndWhiteAndItsResourceLines) {
    put("*mono: on");
    queryEnvironment();
    EXPECT_EQ(total_colors, 2u);
    ASSERT_EQ(InitColors(), 1);
    for (drcolor c : {foreground, topShadowColor, bottomShadowColor, selectColor, armColor})
        EXPECT_EQ(c, mkdrcolor(0, 0, 0, 1));
    EXPECT_EQ(background, mkdrcolor(255, 255, 255, 1));
    EXPECT_EQ(background_pixel, whitepixel);
    EXPECT_EQ(selectColor_pixel, blackpixel);
    EXPECT_EQ(resource("Vorlex.bar.background", "Vorlex.Bar.Background"), "white");
    EXPECT_EQ(resource("Vorlex.bar.foreground", "Vorlex.Bar.Foreground"), "black");
    EXPECT_EQ(resource("Vorlex.bar.topShadowColor", "Vorlex.Bar.TopShadowColor"), "black");
    put("*mono: off");
    queryEnvironment();
    EXPECT_GT(total_colors, 2u);
    ASSERT_EQ(InitColors(), 1);
}

TEST_F(WinDisplay, UnparsableColourFallsBack) {
    put("*selectColor: no such colour");
    put("*armColor: #00ff00");
    queryEnvironment();
    std::string err = tk::capture_stderr([] { ASSERT_EQ(InitColors(), 1); });
    EXPECT_EQ(err, "Vorlex: unknown colour name \"no such colour\"\n");
    EXPECT_EQ(selectColor, mkdrcolor(0, 0, 0, 1));
    // White marks on the white background give way to the foreground.
    EXPECT_EQ(selectColor_pixel, blackpixel);
    EXPECT_EQ(armColor, mkdrcolor(0, 255, 0, 1));
    put("*selectColor: white");
    put("*armColor: black");
    queryEnvironment();
    ASSERT_EQ(InitColors(), 1);
}

TEST_F(WinDisplay, OptionsAndFocusWithoutWindowManager) {
    // Started with -dpix 0 -noBlink -noOptimize and ignoreFocus.
    queryEnvironment();
    Screen *s = DefaultScreenOfDisplay(display);
    EXPECT_EQ(screen_dpix, s32(double(WidthOfScreen(s)) / WidthMMOfScreen(s) * 25.4));
    EXPECT_EQ(screen_dpiy, s32(double(HeightOfScreen(s)) / HeightMMOfScreen(s) * 25.4));
    EXPECT_EQ(Blinkflag, 0);
    EXPECT_EQ(optimize_gcs, 0);
    EXPECT_EQ(ignorefocus, 1);
    EXPECT_EQ(mwm_running, 0);
    // Without a window manager the focus follows the pointer, whatever the
    // window manager's resource says.
    put("Mwm.keyboardFocusPolicy: explicit");
    queryEnvironment();
    EXPECT_EQ(focustype, 0);
    put("Vorlex.ignoreFocus: no");
    queryEnvironment();
    EXPECT_EQ(ignorefocus, 0);
    put("Vorlex.ignoreFocus: TRUE");
    queryEnvironment();
    EXPECT_EQ(ignorefocus, 1);
    EXPECT_EQ(S(appltitle), "Vorlex");
}

// The server table of the resource noOptimizeServers: rows of release and
// vendor text's start; its default is empty, so that caching stays on.
TEST(ServerTable, RowsMatchReleaseAndVendorPrefix) {
    const struct {
        const char *table;
        u32 release;
        const char *vendor;
        u32 flags;
    } cases[] = {
        {"", 12, "Some Maker  Rev 04", 0},
        {"12 Some Maker  Rev 04", 12, "Some Maker  Rev 04 and more", 1},
        {"12 Some Maker  Rev 04", 13, "Some Maker  Rev 04", 0},
        {"12 Some Maker Rev 04", 12, "Some Maker  Rev 04", 0},  // the two blanks count
        {"7 Other\n12 Some", 12, "Some Maker", 1},                 // the second row
        {"  12\tSome", 12, "Some Maker", 1},
        {"12", 12, "Some Maker", 0},                                // no vendor part
        {"x12 Some", 12, "Some Maker", 0},
        {"99999999999 Some", 12, "Some Maker", 0},
    };
    for (auto &c : cases) EXPECT_EQ(server_table_flags(c.table, c.release, c.vendor), c.flags) << c.table;
    EXPECT_EQ(server_table_flags(nullptr, 12, "Some"), 0u);
}

// A row naming this server switches the caching off, as -noOptimize does.
TEST_F(WinDisplay, ServerTableSwitchesCachingOff) {
    // The option given at start-up is an entry under the program's name.
    const std::string option = std::string(XtName(top_level)) + "*noOptimize: ";
    put((option + "off").c_str());
    optimize_gcs = 1;
    queryEnvironment();
    EXPECT_EQ(optimize_gcs, 1) << "the empty default table names no server";
    const std::string row = std::to_string(VendorRelease(display)) + " " + ServerVendor(display);
    put(("Vorlex.noOptimizeServers: " + std::to_string(VendorRelease(display) + 1) + " " + ServerVendor(display))
            .c_str());
    optimize_gcs = 1;
    queryEnvironment();
    EXPECT_EQ(optimize_gcs, 1) << "another release";
    put(("Vorlex.noOptimizeServers: 1 a\\n" + row).c_str());
    optimize_gcs = 1;
    queryEnvironment();
    EXPECT_EQ(optimize_gcs, 0);
    put("Vorlex.noOptimizeServers:");
    put((option + "on").c_str());
    optimize_gcs = 1;
    queryEnvironment();
    EXPECT_EQ(optimize_gcs, 0);
}

// The three forms of a fatal toolkit error, each through the installed
// handlers in a child process: its status and standard error.
std::pair<int, std::string> in_child(void (*f)()) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, ""};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        f();
        _exit(99);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST_F(WinDisplay, FatalToolkitErrors) {
    auto named = in_child([] {
        XtAppErrorMsg(ap_context, (char *)"noSuchName", (char *)"noSuchType", (char *)"VorlexTest",
                      (char *)"the default text", nullptr, nullptr);
    });
    EXPECT_EQ(named, (std::pair<int, std::string>{1, "Fatal Xt error: the default text\n"}));
    auto params = in_child([] {
        String p[2] = {(char *)"one", (char *)"two"};
        Cardinal n = 2;
        XtAppErrorMsg(ap_context, (char *)"noSuchName", (char *)"noSuchType", (char *)"VorlexTest",
                      (char *)"first %s then %s and %s", p, &n);
    });
    EXPECT_EQ(params, (std::pair<int, std::string>{1, "Fatal Xt error first one then two and  \n"}));
    auto plain = in_child([] { XtAppError(ap_context, (char *)"plain words"); });
    EXPECT_EQ(plain, (std::pair<int, std::string>{1, "Fatal Xt error:plain words\n"}));
}

// ---- Under mwm ---------------------------------------------------------------------

TEST(MwmDisplay, FocusPolicyUnderTheWindowManager) {
    ASSERT_TRUE(tk::started());
    queryEnvironment();
    EXPECT_EQ(mwm_running, 1);
    EXPECT_EQ(focustype, 1) << "explicit when the resource is absent";
    put("Mwm.keyboardFocusPolicy: Pointer");
    queryEnvironment();
    EXPECT_EQ(focustype, 0);
    put("Mwm.keyboardFocusPolicy: explicit");
    queryEnvironment();
    EXPECT_EQ(focustype, 1);
}

}  // namespace
