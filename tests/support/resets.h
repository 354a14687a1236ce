// Resets of the global state that tests share between cases, and the
// message boxes' log read as plain records.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "sheetwin/sheetwin.h"
#include "shell/window.h"

// One message box as it was asked for and answered.
struct boxrec {
    std::string text;                  // raw bytes of strings[0] ("" when null)
    std::vector<std::string> buttons;  // labels of the buttons shown, in order
    std::string title;
    s16 def = 0, cancel = 0;           // as passed (indexes into strings)
    s16 answer = 0;                    // what the box answered
    bool notice = false;               // true for dlgmessage
};

namespace boxlog_detail {
inline std::string bytes(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : ""; }
}  // namespace boxlog_detail

// Every box asked for since the last reset, oldest first (rebuilt by each
// call).
inline const std::vector<boxrec> &box_log() {
    static std::vector<boxrec> v;
    v.clear();
    for (u16 i = 0; i < dglogcount(); i++) {
        const dganswerlog *e = dglogentry(i);
        boxrec b;
        b.text = boxlog_detail::bytes(e->text);
        b.title = boxlog_detail::bytes(e->title);
        for (u16 k = 0; k < e->nbuttons && k < 8; k++) b.buttons.push_back(boxlog_detail::bytes(e->buttons[k]));
        b.def = e->def;
        b.cancel = e->cancel;
        b.answer = e->answer;
        b.notice = e->notice;
        v.push_back(b);
    }
    return v;
}
// The boxes asked for since the last reset; notices only when asked.
inline int box_count(bool notices = false) {
    int n = 0;
    for (u16 i = 0; i < dglogcount(); i++) n += !notices || dglogentry(i)->notice;
    return n;
}
// Answers for the next boxes, one per box, in order. With nothing queued a
// box answers its default button's position (1 when there is no default
// but at least one button, else 0).
inline void queue_box_answers(std::initializer_list<int> answers) {
    for (int a : answers) dgqueueanswer(s16(a));
}
// Forgets the box log; nothing painting, no dialogs selected.
inline void reset_controls_state() {
    dgclearlog();
    inpaint = 0;
    SelectDialogs = nullptr;  // tests may have set a marker there
}
// No current sheet window, sheet painting on, no paint flags.
inline void reset_sheetwin_state() {
    psswin = nullptr;
    painton = 1;
    sspntflags = 0;
}
