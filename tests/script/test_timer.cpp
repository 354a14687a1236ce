// The timer and sound commands: the stopwatch, the hundredths a wait asks
// for, and the bell.
#include <cmath>
#include <limits>

#include "lib/ustr.h"
#include "script/cmdgroups.h"
#include "script_fixture.h"
#include "shell/event.h"
#include "shell/os.h"

extern time_t ostimerstart;

namespace {

class TimerTest : public ScriptTest {};

time_t fixed_clock() { return 1000; }

TEST_F(TimerTest, WaitsAskForRoundedAndClampedHundredths) {
    struct row {
        double seconds;
        s32 hundredths;
    } rows[] = {
        {0.5, 50},
        {2.996, 300},
        {0.004, 0},
        {0.005, 1},
        {0, 0},
        {-3, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {21474836.47, 2147483647},
        {1e12, 2147483647},
    };
    for (const row &r : rows) EXPECT_EQ(timerhundredths(r.seconds), r.hundredths) << r.seconds;
}

TEST_F(TimerTest, TheStopwatchStartsAndAWaitNeedsANumber) {
    time_t (*saved)() = loop_clock;
    loop_clock = fixed_clock;
    ostimerstart = 0;
    EXPECT_EQ(sscommand("timer start"), 1);
    EXPECT_EQ(ostimerstart, 1000);
    loop_clock = saved;
    // Without a display the waits return at once; a text is no time.
    EXPECT_EQ(sscommand("timer wait 0.5"), 1);
    EXPECT_EQ(sscommand("timer until 2.996"), 1);
    EXPECT_EQ(sscommand("timer wait (1/0)"), 0);  // an error value is no time
    reset_errors();
}

TEST_F(TimerTest, SoundRingsTheBellWhateverTheName) {
    tracefile t;
    EXPECT_EQ(sscommand("sound \"Trumpet\""), 1);
    EXPECT_EQ(sscommand("sound named \"Drum\", 40, \"C D E\""), 1);
    EXPECT_EQ(sscommand("sound named \"Drum\", (1/0), \"C\""), 0);  // no duration: no sound
    reset_errors();
    std::string trace = t.take();
    size_t beeps = 0;
    for (size_t p = 0; (p = trace.find("\nbeep\n", p)) != std::string::npos; p++) beeps++;
    EXPECT_EQ(beeps, 2u) << trace;
}

}  // namespace
