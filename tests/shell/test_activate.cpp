// Activation of window records and the font and colour inquiries, without
// a server.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/window.h"

namespace {

// Each test starts from two zeroed records linked by hand, b in front of a, with pwin as the head
// of the list, and then calls the window functions on them directly. The records are members of
// the fixture, so TearDown resets the window state and the current port before they are destroyed;
// otherwise globals such as pwin could go on pointing at them.
class Activate : public ::testing::Test {
 protected:
    wind a{}, b{};
    void SetUp() override {
        reset_window_state();
        // A nonzero drawable stands for a live port; the killed-port test sets it back to 0.
        a.port.drawable = 1;
        b.port.drawable = 2;
        b.next = &a;
        pwin = &b;
    }
    void TearDown() override {
        reset_window_state();
        SSetPort(nullptr);
    }
};

TEST_F(Activate, ActivatingBringsToTheFrontAndSetsTheLook) {
    // Since a starts at the back, the call has to relink the list from b, a to a, b, and b.next
    // must become null or the list would loop.
    WNActivateWindow(&a, 1, 0);
    EXPECT_EQ(pwin, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(maccfocus, &a);
    EXPECT_EQ(curwin, &a);
    EXPECT_TRUE(a.wflags & WFLAG_ACTIVE);
    // Deactivating quietly keeps the look; in full it removes it.
    WNActivateWindow(&a, 0, 0);
    EXPECT_EQ(maccfocus, nullptr);
    EXPECT_TRUE(a.wflags & WFLAG_ACTIVE);
    EXPECT_EQ(pwin, &a);
    WNActivateWindow(&a, 0, 1);
    EXPECT_FALSE(a.wflags & WFLAG_ACTIVE);
}

TEST_F(Activate, AKilledPortOnlyClearsTheFocus) {
    // The focus is preset so that the null below proves the call cleared it.
    maccfocus = &b;
    a.port.drawable = 0;
    WNActivateWindow(&a, 1, 1);
    EXPECT_EQ(maccfocus, nullptr);
    EXPECT_EQ(pwin, &b);
    EXPECT_EQ(b.next, &a);
}

TEST_F(Activate, ColoursOfTheCurrentPort) {
    u32 saved = total_colors;
    SSetPort(&a);
    a.port.colorflag = 1;
    total_colors = 256;
    EXPECT_EQ(WNNrColors(), 256u);
    a.port.colorflag = 0;  // -mono: a two-colour port
    EXPECT_EQ(WNNrColors(), 2u);
    total_colors = saved;
}

TEST(Fonts, RealFontAndSizeLists) {
    // The first byte holds the length. "Bold" and "Both" are split from it because B is a hex
    // digit and would be read into the \x escape.
    uchar plain[] = "\x05Plain", bold[] = "\x04" "Bold", both[] = "\x04" "Both", none[] = "\x04None";
    lstr names[] = {plain, bold, both};
    u16 sizes[] = {10, 12};
    // The last field holds the real faces as bits: 1 for bold, 2 for italic, 3 for both.
    fontinforec info[] = {{2, sizes, 0}, {2, sizes, 1}, {2, sizes, 3}};
    lstr *saved_names = fontnames;
    fontinforec *saved_info = fontinfo;
    u16 saved_total = total_fonts;
    fontnames = names;
    fontinfo = info;
    total_fonts = 3;
    struct row {
        lstr family;
        u8 size, style;
        u16 real;
    } rows[] = {
        {plain, 10, 0, 1},
        {plain, 12, FONT_UNDERLINE, 1},          // drawn by the program
        {plain, 10, FONT_OUTLINE | FONT_SHADOW, 1},
        {plain, 10, FONT_BOLD, 0},               // no bold face
        {plain, 10, FONT_ITALIC, 0},
        {plain, 10, FONT_DOUBLEUNDERLINE, 0},
        {bold, 10, FONT_BOLD | FONT_ITALIC, 1},  // shares the bold bit
        {bold, 10, FONT_ITALIC, 0},
        {both, 12, FONT_ITALIC, 1},
        {plain, 11, 0, 0},                       // no such size
        {plain, 0, 0, 0},
        {none, 10, 0, 0},                        // no such family
        {nullptr, 10, 0, 0},
    };
    for (const row &r : rows) {
        fontrec f{};
        f.name = r.family;
        f.size = r.size;
        f.style = r.style;
        // The message prints the family's length byte, or -1 for the null family, which must not
        // be indexed.
        EXPECT_EQ(WNRealFont(&f), r.real) << (r.family ? int(r.family[0]) : -1) << " " << int(r.size) << " "
                                          << int(r.style);
    }
    // The pointer and 77 are markers, never dereferenced; finding them unchanged shows that a
    // failed lookup writes neither output.
    u16 *out = reinterpret_cast<u16 *>(0x1);
    u16 count = 77;
    EXPECT_EQ(WNGetFontSizeList(&out, &count, none), 0);
    EXPECT_EQ(out, reinterpret_cast<u16 *>(0x1));
    EXPECT_EQ(count, 77);
    EXPECT_EQ(WNGetFontSizeList(&out, &count, bold), 1);
    EXPECT_EQ(out, sizes);
    EXPECT_EQ(count, 2);
    uchar **list = nullptr;
    EXPECT_EQ(WNGetFontList(&list, &count), 1);
    EXPECT_EQ(list, names);
    EXPECT_EQ(count, 3);
    // The tables point at local arrays, so they must be put back before the test returns.
    fontnames = saved_names;
    fontinfo = saved_info;
    total_fonts = saved_total;
}

}  // namespace
