// Stand-in for the controls subsystem: records what it is asked and answers
// plainly. Message boxes answer from a script that tests queue.
#include "standin/controls.h"
#include "controls/controls.h"
#include "controls/dialog.h"
#include "standin/record.h"

#include <algorithm>
#include <cstring>


namespace {
standin_log g_calls;
[[maybe_unused]] std::string n(long v) { return std::to_string(v); }
}  // namespace
const std::vector<std::string> &standin_controls_calls() { return g_calls.calls; }
// Message boxes are real: their calls are counted from the box log.
int standin_controls_count(const std::string &name) {
    if (name == "dgmessage" || name == "dlgmessage") {
        int boxes = 0, notices = 0;
        for (u16 i = 0; i < dglogcount(); i++) {
            boxes++;
            notices += dglogentry(i)->notice;
        }
        return name == "dgmessage" ? boxes : notices;
    }
    return g_calls.count(name);
}

namespace {
std::vector<standin_msgbox> g_boxes;

std::string bytes_of(clstr s) {
    if (!s) return std::string();
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}
}  // namespace

// The message boxes are real; these hooks reach their headless answers.
void standin_dgmessage_script(std::initializer_list<int> answers) {
    for (int a : answers) dgqueueanswer(s16(a));
}

const std::vector<standin_msgbox> &standin_dgmessage_log() {
    g_boxes.clear();
    for (u16 i = 0; i < dglogcount(); i++) {
        const dganswerlog *e = dglogentry(i);
        standin_msgbox b;
        b.text = bytes_of(e->text);
        b.title = bytes_of(e->title);
        for (u16 k = 0; k < e->nbuttons && k < 8; k++) b.buttons.push_back(bytes_of(e->buttons[k]));
        b.def = e->def;
        b.cancel = e->cancel;
        b.answer = e->answer;
        b.notice = e->notice;
        g_boxes.push_back(b);
    }
    return g_boxes;
}

void standin_controls_reset() {
    dgclearlog();
    g_boxes.clear();
    g_calls.clear();
    inpaint = 0;
    SelectDialogs = nullptr;  // tests may have set a marker there
}


