// Test hooks of the controls stand-in: a scripted message box.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>
#include "lib/vxtypes.h"

struct standin_msgbox {
    std::string text;                  // raw bytes of strings[0] ("" when null)
    std::vector<std::string> buttons;  // labels of the buttons shown, in order
    std::string title;
    s16 def = 0, cancel = 0;           // as passed (indexes into strings)
    s16 answer = 0;                    // what the box answered
    bool notice = false;               // true for dlgmessage
};

// Queue answers for the next dgmessage calls, one per call, in order.
// With nothing queued a box answers its default button's position
// (1 when there is no default but at least one button, else 0).
void standin_dgmessage_script(std::initializer_list<int> answers);
// Every box asked for since the last reset, oldest first.
const std::vector<standin_msgbox> &standin_dgmessage_log();
// Forget the logs and any queued answers; inpaint 0, no dialogs selected.
void standin_controls_reset();
// Every service of controls asked for, oldest first, e.g. "edselect(0,5)".
const std::vector<std::string> &standin_controls_calls();
int standin_controls_count(const std::string &name);
