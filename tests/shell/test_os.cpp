// The operating-system services: deadlines, the timer, the clock and the bell.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/dates.h"
#include "shell/event.h"
#include "shell/os.h"
#include "shell/startup.h"
#include "support/xharness.h"
#include "toolkit_util.h"

namespace {

TEST(OsTimer, WaitsRoundToTheNearestSecondInSixtyFourBits) {
    struct row {
        s32 n;
        s64 seconds;
    } rows[] = {
        {0, 0},   {49, 0},  {50, 1},     {149, 1},    {150, 2},         {-49, 0},
        {-50, 0}, {-149, 0}, {-150, -1}, {-250, -2}, {2147483647, 21474836}, {-2147483647 - 1, -21474835},
    };
    for (const row &r : rows) EXPECT_EQ(os_wait_seconds(r.n), r.seconds) << r.n;
}

time_t test_now = 0;
time_t test_clock() { return test_now; }

TEST(OsTimer, CountIsWholeSecondsOfTheLoopClock) {
    auto saved = loop_clock;
    loop_clock = test_clock;
    test_now = 5000;
    OSTimerStart();
    EXPECT_EQ(ostimerstart, 5000);
    EXPECT_EQ(OSTimerCount(), 0);
    test_now = 5003;
    EXPECT_EQ(OSTimerCount(), 300);
    loop_clock = saved;
    reset_os_state();
}

TEST(OsClock, DateAndTimeAgreeWithPython) {
    // One fixed second for both: the hook of the date source.
    static time_t fixed = 1930561629;  // a Wednesday of March 2031
    os_date_clock = [] { return fixed; };
    yr = mo = dy = hr = mn = sc = hn = -1;
    OSGetDateTime();
    std::string cmd = "python3 -c 'import datetime; t = datetime.datetime.fromtimestamp(" + std::to_string(fixed) +
                      "); print(t.year, t.month, t.day, t.hour, t.minute, t.second)'";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    ASSERT_EQ(fscanf(p, "%d %d %d %d %d %d", &y, &m, &d, &h, &mi, &s), 6);
    pclose(p);
    EXPECT_EQ(yr, y);
    EXPECT_EQ(mo, m);
    EXPECT_EQ(dy, d);
    EXPECT_EQ(hr, h);
    EXPECT_EQ(mn, mi);
    EXPECT_EQ(sc, s);
    EXPECT_EQ(hn, 0);
    // The date functions read the same clock.
    double now = 0;
    getnow(&now);
    EXPECT_EQ(yr, y);
    EXPECT_EQ(sc, s);
    reset_os_state();
}

std::string read_file(const std::string &f) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OsSound, EveryNameBeepsOnceAndTheHooksDoNothing) {
    char tmpl[] = "/tmp/vxostrace.XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    const char *old = std::getenv("VORLEX_TRACE");
    std::string saved = old ? old : "";
    setenv("VORLEX_TRACE", tmpl, 1);
    uchar name[] = "\x05Chime";
    EXPECT_EQ(OSNamedSound(name, 3), 1);
    EXPECT_EQ(OSNamedSound(nullptr, 0), 1);
    EXPECT_EQ(OSSound(), 1);
    EXPECT_EQ(OSParseNote(1, 2, 3), 1);
    OSEmergency(1);
    OSEmergency(0);
    EXPECT_EQ(read_file(tmpl), "beep\nbeep\nbeep\n");
    if (old)
        setenv("VORLEX_TRACE", saved.c_str(), 1);
    else
        unsetenv("VORLEX_TRACE");
    unlink(tmpl);
}

TEST(OsTimer, WithoutADisplayWaitsReturnAtOnce) {
    if (display) GTEST_SKIP() << "a display is open";
    auto saved = loop_clock;
    loop_clock = test_clock;
    test_now = 100;
    OSTimerStart();
    OSTimerFor(100000);
    OSTimerUntil(100000);
    loop_clock = saved;
    reset_os_state();
}

// ---- Waits on the fixture's server ---------------------------------------------

// A clock that advances a tenth of a second at each reading.
time_t base_now = 0;
int reads = 0;
time_t counting_clock() { return base_now + (reads++) / 10; }
// A clock that stands still for 300 readings, then jumps past any wait.
time_t stalling_clock() { return base_now + (reads++ < 300 ? 0 : 1000000); }

class WinOsWait : public ::testing::Test {
 protected:
    void SetUp() override {
        ASSERT_TRUE(tk::started());
        saved = loop_clock;
    }
    void TearDown() override {
        loop_clock = saved;
        reset_os_state();
    }
    time_t (*saved)() = nullptr;
};

TEST_F(WinOsWait, UntilCountsFromTheStartOfTheTimer) {
    XSync(display, True);
    loop_clock = test_clock;
    test_now = 2000000;
    OSTimerStart();
    // One second later, a wait until 3 s lasts 2 s of the clock: about 20
    // readings of the counting clock.
    base_now = 2000001;
    reads = 0;
    loop_clock = counting_clock;
    OSTimerUntil(300);
    EXPECT_GE(reads, 20);
    EXPECT_LT(reads, 40);
    // Four seconds later it returns at once.
    base_now = 2000004;
    reads = 0;
    OSTimerUntil(300);
    EXPECT_LE(reads, 2);
    // A wait of 149 hundredths lasts one second, one of 49 none.
    base_now = 2000010;
    reads = 0;
    OSTimerFor(149);
    EXPECT_GE(reads, 10);
    EXPECT_LT(reads, 25);
    reads = 0;
    OSTimerFor(49);
    EXPECT_LE(reads, 2);
}

TEST_F(WinOsWait, AKeyPressEndsAWait) {
    std::string d = vxt::fixture_display();
    // A bare window of this client that takes key presses under the pointer.
    Window win = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 50, 100, 100, 0, 0, 0);
    XSelectInput(display, win, KeyPressMask | ButtonPressMask | ExposureMask);
    XStoreName(display, win, "OS wait");
    XMapWindow(display, win);
    XSync(display, False);
    ASSERT_NE(vxt::wait_window(d, "OS wait", 20), 0u);
    XSetInputFocus(display, win, RevertToParent, CurrentTime);
    ASSERT_TRUE(vxt::move(d, win, 50, 50));
    XSync(display, True);
    base_now = 3000000;
    reads = 0;
    loop_clock = stalling_clock;
    ASSERT_TRUE(vxt::key(d, "a"));
    XSync(display, False);
    vxt::pause_ms(100);
    // The clock stands still: only the press can end the wait early.
    OSTimerFor(100000);
    EXPECT_LT(reads, 300);
    XDestroyWindow(display, win);
    XSync(display, True);
}

}  // namespace
