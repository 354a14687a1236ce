// The sort keys kept when the sort range is set after them, in the running
// program under the window manager: the key column picked with the pointer
// and the keys, its keys set by a command line typed into the edit bar, the
// range dragged with the pointer and set the same way, and Sheet > Sort
// chosen with the pointer; the sorted rows read off the screen in the
// cells' face.
#include <gtest/gtest.h>

#include <string>

#include "shell/menu_harness.h"
#include "support/xharness.h"

namespace {

const char *const CELL_FONT = "-*-helvetica-medium-r-normal--*-120-100-100-*-*-*-*";

class MwmSortKeys : public vxmenu::MenuProgramTest {
protected:
    int midx(int c) { return (vxmenu::cell(c, 0).x1 + vxmenu::cell(c, 0).x2) / 2; }
    int midy(int r) { return (vxmenu::cell(0, r).y1 + vxmenu::cell(0, r).y2) / 2; }
};

// Column B (70, 50, 80, 60) made the descending key first, then A1..B4 the
// range: Sheet > Sort orders the rows by B, from 80 down, and column A's
// numbers go with their rows.
TEST_F(MwmSortKeys, KeysSetBeforeTheRangeSortIt) {
    ASSERT_NO_FATAL_FAILURE(startwith("sortkeys.txt", "101\t70\n102\t50\n103\t80\n104\t60\n"));
    // B1 clicked, Shift+Down three times: the key column.
    click(win, midx(1), midy(0));
    for (int i = 0; i < 3; i++) ASSERT_TRUE(vxt::key(d, "shift+Down"));
    vxt::pause_ms(300);
    command("sort keys descending", false);
    // A1..B4 dragged with the pointer: the range.
    ASSERT_TRUE(vxt::press(d, win, midx(0), midy(0)));
    ASSERT_TRUE(vxt::move(d, win, midx(1), midy(2)));
    ASSERT_TRUE(vxt::move(d, win, midx(1), midy(3)));
    ASSERT_TRUE(vxt::release(d));
    vxt::pause_ms(300);
    command("sort range", false);
    ASSERT_NO_FATAL_FAILURE(choose({"Sheet", "Sort"}));
    ASSERT_TRUE(traced("command\tsort")) << trace();
    // An empty cell picked, so that no value stands in the edit bar.
    click(win, midx(4), midy(9));
    const char *const want[4][2] = {{"103", "80"}, {"101", "70"}, {"104", "60"}, {"102", "50"}};
    std::string wrong;
    waitfor([&] {
        wrong.clear();
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 2; c++) {
                const vxmenu::box b = vxmenu::cell(c, r);
                int x = 0, y = 0;
                if (!vxt::text_at(d, win, want[r][c], CELL_FONT, &x, &y) || x < b.x1 || x > b.x2 || y < b.y1 ||
                    y > b.y2)
                    wrong += std::string(" ") + want[r][c] + " is not in row " + std::to_string(r + 1) + ";";
            }
        return wrong.empty();
    }, 50);
    EXPECT_EQ(wrong, "") << trace();
}

}  // namespace
