// The faces of other programs' files on the screen: BIFF 2 cells in Arial,
// Times New Roman, Courier New, Calibri... are drawn in the nearest X
// family (helvetica, times, courier), not in the first family of the list.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "../fuzz/f3_records.h"
#include "files/files_fixture.h"
#include "support/xharness.h"

namespace {

class MwmForeignFaces : public FilesTest {
protected:
    std::string d;
    void SetUp() override {
        FilesTest::SetUp();
        d = vxt::fixture_display();
        ASSERT_FALSE(d.empty());
    }
};

std::string pattern(const std::string &family, int points) {
    // The program's list: the faces of iso8859-1 (75 or 100 dots per inch).
    return "-adobe-" + family + "-medium-r-normal--*-" + std::to_string(points * 10) + "-*-*-*-*-iso8859-1";
}

}  // namespace

// Each cell's text is drawn as the family's ten-point face draws it; the
// Arial text is not drawn as the fixed face draws it.
TEST_F(MwmForeignFaces, BiffFontsAreDrawnInTheNearestXFamily) {
    const struct {
        const char *font, *family, *text;
    } faces[][4] = {
        {{"Arial", "helvetica", "Wide Mill 1"},
         {"Times New Roman", "times", "Wide Mill 2"},
         {"Courier New", "courier", "Wide Mill 3"},
         {"Calibri", "helvetica", "Wide Mill 4"}},
        {{"Verdana", "helvetica", "Wide Mill 5"},
         {"Cambria", "times", "Wide Mill 6"},
         {"DejaVu Sans Mono", "courier", "Wide Mill 7"},
         {"Liberation Serif", "times", "Wide Mill 8"}},
    };
    int k = 0;
    for (const auto &file : faces) {
        // Fonts 0-3 of the file, one cell each (the font index is bits 6-7
        // of the second attribute byte).
        std::string r = f3::bof();
        for (const auto &f : file) r += f3::font(200, 0, f.font);
        for (unsigned i = 0; i < 4; i++) r += f3::rec(0x0004, f3::head(i * 2, 0, 0, i << 6, 0) + f3::lstr(file[i].text));
        r += f3::eof();
        const std::string name = "faces" + std::to_string(++k) + ".xls";
        writebytes(path(name.c_str()), Bytes(r.begin(), r.end()));
        vxt::program p;
        p.wm = true;
        p.args = {path(name.c_str())};
        ASSERT_TRUE(p.start());
        const unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
        ASSERT_NE(bar, 0u) << p.stderr_text();
        const unsigned long win = vxt::wait_window(d, name, 30);
        ASSERT_NE(win, 0u) << p.stderr_text();
        for (const auto &f : file) {
            SCOPED_TRACE(f.font);
            EXPECT_TRUE(vxt::comes_to_show(d, win, f.text, pattern(f.family, 10)));
        }
        // Not the fixed face (a search of the whole window: once).
        if (k == 1) EXPECT_FALSE(vxt::shows_text(d, win, file[0].text, pattern("courier", 10)));
        p.signal(SIGKILL);  // the read sheet would be asked about at the end
        p.wait(10);
    }
}
