// Window tests: the X server, the program started from the installation
// tree, and real input through XTEST.
//
// Suites whose names begin with "Win" run on the fixture's server without a
// window manager, suites beginning with "Mwm" on the fixture's server with
// mwm; CTest gives each group its own entry of the subsystem's test program
// (see tests/support/xtests.cmake). Every helper has a deadline: a test that
// waits never hangs the run.
#pragma once
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vxt {

// ---- Servers ------------------------------------------------------------------

// The display of the CTest fixture (the directory VX_XDIR names), or "" when
// no fixture runs.
std::string fixture_display();
// Arguments of a server as the fixture starts it (1280x1024x24, 100 dpi,
// misc, 75dpi:unscaled and 100dpi:unscaled fonts).
std::vector<std::string> standard_server_args();

// A private Xvfb for tests that need another server (depth 8, other fonts,
// a small screen). Stopped by its process id when destroyed.
struct xserver {
    pid_t pid = -1;
    std::string display;  // ":N"
    // Starts Xvfb with these arguments (-displayfd and -nolisten tcp are
    // added); false when it did not come up within 30 s.
    bool start(const std::vector<std::string> &args);
    void stop();
    ~xserver() { stop(); }
};

// ---- Processes ----------------------------------------------------------------

struct runresult {
    int status = -1;  // exit status; 128 + n for signal n; -1 not run or timed out
    std::string out, err;
};
// Runs argv (searched in PATH) with env added to (or, for a value that is
// nullopt, removed from) this process's environment; kills it after
// `seconds`.
runresult run(const std::vector<std::string> &argv,
              const std::map<std::string, std::optional<std::string>> &env = {}, double seconds = 60);

// The program vorlex of the installation tree (VORLEX).
struct program {
    // Set before start.
    std::vector<std::string> args;                              // after the program name
    std::map<std::string, std::optional<std::string>> env;      // added or removed variables
    std::string display;                                        // default: the fixture's
    bool wm = false;                                            // true: the server runs mwm
    std::string start_in;                                       // current directory instead of launch/
    // Made by start: a scratch directory holding home/, launch/, trace, err.
    std::string scratch, home, launch, trace, errfile;
    pid_t pid = -1;
    int status = -1;

    // Starts it with HOME=home, the launch directory as current directory,
    // VORLEX_TRACE=trace, LANG=C and, without a window manager,
    // "-xrm Vorlex.ignoreFocus: True". False when it could not be started.
    bool start();
    // Waits for the end: the exit status (128 + n for signal n), or -1 when
    // it still ran after `seconds` (it is then killed).
    int wait(double seconds = 60);
    void signal(int sig);
    std::string stderr_text() const;
    std::vector<std::string> trace_lines() const;
    // Waits until the trace holds the line (exactly), up to the deadline.
    bool wait_trace(const std::string &line, double seconds = 20) const;
    ~program();
};

// Starts the program under mwm with no sheet and waits for its menu-bar
// window "Vorlex": the window, or 0 when it did not come.
unsigned long start_menubar(program &p);

// ---- Windows ------------------------------------------------------------------

// The first mapped window whose WM_NAME equals name, waited for up to
// `seconds`; 0 when none came.
unsigned long wait_window(const std::string &display, const std::string &name, double seconds = 20);
// The program's newest window: the topmost mapped top-level client (a
// message box or dialog once it shows) that is none of `known`, waited for
// up to `seconds`; 0 when none came.
unsigned long wait_newest(const std::string &display, const std::vector<unsigned long> &known, double seconds = 20);
// True while the window is mapped and viewable.
bool viewable(const std::string &display, unsigned long win);
// True when the window shows the text as a font of the server matching the
// pattern (an XLFD with wildcards) draws it in black, one line, somewhere
// in the window.
bool shows_text(const std::string &display, unsigned long win, const std::string &text, const std::string &pattern);
// The same, giving the middle of the text found in window pixels.
bool text_at(const std::string &display, unsigned long win, const std::string &text, const std::string &pattern,
             int *x, int *y);
// The same, the text's ink wholly inside the box of the window's pixels
// from left to right and top to bottom.
bool text_within(const std::string &display, unsigned long win, const std::string &text, const std::string &pattern,
                 int left, int top, int right, int bottom, int *x, int *y);
// The font of dialogs' controls with the default resources (the system
// font): twelve-point Courier.
inline const char *const message_font = "-*-courier-medium-r-normal--*-120-*-*-*-*-*-*";
// The font of message boxes with the default resources: the menus' face,
// twelve-point Helvetica.
inline const char *const box_font = "-*-helvetica-medium-r-normal--*-120-*-*-*-*-*-*";
// shows_text, tried for up to `seconds` while the window paints.
bool comes_to_show(const std::string &display, unsigned long win, const std::string &text,
                   const std::string &pattern = message_font, double seconds = 5);
// The window's class and instance (WM_CLASS), "" each when unset.
std::pair<std::string, std::string> window_class(const std::string &display, unsigned long win);
// The top-left corner of the window on the root window.
bool window_origin(const std::string &display, unsigned long win, int *x, int *y);

// Input through XTEST (xdotool without --window): keys ("ctrl+period"),
// text, and clicks of button 1 at points relative to the window.
bool key(const std::string &display, const std::string &keys);
bool keydown(const std::string &display, const std::string &keys);
bool keyup(const std::string &display, const std::string &keys);
bool type(const std::string &display, const std::string &text);
bool click(const std::string &display, unsigned long win, int x, int y);
bool press(const std::string &display, unsigned long win, int x, int y);  // button 1 down
bool release(const std::string &display);                                // button 1 up
bool move(const std::string &display, unsigned long win, int x, int y);   // the pointer
// A notch of the wheel (button 4 up, 5 down) at the point of the window.
bool wheel(const std::string &display, unsigned long win, int x, int y, int button);

// Window-manager messages: WM_DELETE_WINDOW of WM_PROTOCOLS, and message n
// of _MOTIF_WM_MESSAGES (1 opens the About box).
bool send_delete(const std::string &display, unsigned long win);
bool send_motif_message(const std::string &display, unsigned long win, long n);

// ---- Screens ------------------------------------------------------------------

// Saves the region of the root window (x, y, width, height) as a PNG.
bool screenshot(const std::string &display, int x, int y, int w, int h, const std::string &file);
// Number of differing pixels between two images (compare -metric AE); -1
// when they could not be compared.
long compare_images(const std::string &a, const std::string &b);
// The colour of the root window's pixel as 0xRRGGBB; -1 on failure.
long pixel(const std::string &display, int x, int y);

// Sleeps for milliseconds.
void pause_ms(int ms);

// Compiles the script text into the script file `out` with the build's
// mkscript, as the open command runs it; false when that failed.
bool compile_script(const std::string &text, const std::string &out);

}  // namespace vxt
