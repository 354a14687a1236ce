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

// ---- Everything else records the call and answers plainly ------------------

u16 inpaint = 0;


u16 drawcmds(u8 *a) { NOTEA(drawcmds, standin_hex(a)); return 1; }
u16 drawinit(coor a, coor b) {
    NOTEA(drawinit, n(coor_h(a)) + "," + n(coor_v(a)) + "," + n(coor_h(b)) + "," + n(coor_v(b)));
    inpaint = 1;
    return 1;
}
void drawfini() { NOTE(drawfini); inpaint = 0; }
u16 drawset(u8 *a) { NOTEA(drawset, standin_hex(a)); return 1; }
void drawtextlength(clstr text, double *result) { NOTE(drawtextlength); *result = text ? text[0] : 0; }
void drawtextheight(double *result) { NOTE(drawtextheight); *result = 1; }

// ---- Stored controls and scripted answers --------------------------------
namespace {
std::vector<std::vector<uchar>> g_textanswers;
}

void dgpushanswer(clstr answer) { g_textanswers.emplace_back(answer, answer + answer[0] + 1); }

void dgclearanswers() {
    for (auto &a : g_textanswers) std::fill(a.begin(), a.end(), 0);
    g_textanswers.clear();
}

u16 dgpopanswer(lstr out) {
    if (g_textanswers.empty()) return 0;
    std::vector<uchar> &a = g_textanswers.front();
    memcpy(out, a.data(), a.size());
    std::fill(a.begin(), a.end(), 0);
    g_textanswers.erase(g_textanswers.begin());
    return 1;
}

