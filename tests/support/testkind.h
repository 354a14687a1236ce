// A window kind for tests: every handler slot writes a line with its
// arguments to one shared log ("A activate 1 1", "A update 10,20 30,40",
// "A charkey 13 0"), the activate slot then runs WNActivateWindow and the
// close slot WNCloseWindow, and the update slot fills the box it is given
// with the window's colour through the driver.
#pragma once
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "script/scwin.h"
#include "shell/wind.h"

namespace vxt {

struct testwin {
    wind w{};                  // first: the slots get &w
    // A window of kind 7 is read by the script layer as its own record:
    // room for the rest of it, zeroed (an empty script window).
    u8 scriptpart[sizeof(scwin) - sizeof(wind)]{};
    std::string name;
    drcolor fill = 0x010000FFu;  // red, solid
};

// The sixteen recording slots.
extern const docfuncs test_funcs;
// The same without an activate slot.
docfuncs test_funcs_without_activate();

std::vector<std::string> &testkind_log();
void testkind_clear();
// The log lines that contain word (" activate ", " update ").
std::vector<std::string> testkind_lines(const std::string &word);
// 1 when the line is an update call whose bottom-right corner lies above
// and to the left of its top-left corner (an empty box).
bool empty_update(const std::string &line);

}  // namespace vxt
