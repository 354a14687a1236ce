// Stand-in for the controls subsystem: records what it is asked and answers
// plainly. Message boxes answer from a script that tests queue.
#include "standin/controls.h"
#include "controls/controls.h"
#include "standin/record.h"

#include <algorithm>
#include <cstring>

#include <deque>

STANDIN_LOG(controls)

namespace {
std::deque<int> g_answers;
std::vector<standin_msgbox> g_boxes;

std::string bytes_of(clstr s) {
    if (!s) return std::string();
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}
}  // namespace

void standin_dgmessage_script(std::initializer_list<int> answers) {
    for (int a : answers) g_answers.push_back(a);
}

const std::vector<standin_msgbox> &standin_dgmessage_log() { return g_boxes; }

void standin_controls_reset() {
    g_answers.clear();
    g_boxes.clear();
    g_calls.clear();
    inpaint = 0;
    SelectDialogs = nullptr;
}


s16 dgmessage(const uchar *const *strings, u16 count, s16 def, s16 cancel, clstr title) {
    NOTE(dgmessage);
    standin_msgbox box;
    box.def = def;
    box.cancel = cancel;
    box.title = bytes_of(title);
    s16 defpos = 0;
    if (strings && count > 0) {
        box.text = bytes_of(strings[0]);
        for (u16 i = 1; i < count; i++) {
            if (!strings[i]) continue;
            box.buttons.push_back(bytes_of(strings[i]));
            if (i == def) defpos = static_cast<s16>(box.buttons.size());
        }
    }
    if (defpos == 0 && !box.buttons.empty()) defpos = 1;
    if (!g_answers.empty()) {
        box.answer = static_cast<s16>(g_answers.front());
        g_answers.pop_front();
    } else {
        box.answer = defpos;
    }
    standin_bound(g_boxes);
    g_boxes.push_back(box);
    return box.answer;
}

s16 dlgmessage(clstr text) {
    NOTE(dlgmessage);
    standin_msgbox box;
    box.text = bytes_of(text);
    box.buttons.push_back("OK");
    box.def = box.cancel = 1;
    box.answer = 1;
    box.notice = true;
    standin_bound(g_boxes);
    g_boxes.push_back(box);
    return 1;
}

// ---- Everything else records the call and answers plainly ------------------

u16 inpaint = 0;

u16 UseDialog(dlgrec *) { NOTE(UseDialog); return 1; }
u16 ctcmd(u8 *a) { NOTEA(ctcmd, standin_hex(a)); return 1; }
u16 dgcmd(u8 *a) { NOTEA(dgcmd, standin_hex(a)); return 1; }
u16 dgset(u8 *a) { NOTEA(dgset, standin_hex(a)); return 1; }
u16 drawcmds(u8 *a) { NOTEA(drawcmds, standin_hex(a)); return 1; }
u16 edset(ctrl *, u8 *a, ctpainter) { NOTEA(edset, standin_hex(a)); return 1; }
u16 drawinit(coor a, coor b) {
    NOTEA(drawinit, n(coor_h(a)) + "," + n(coor_v(a)) + "," + n(coor_h(b)) + "," + n(coor_v(b)));
    inpaint = 1;
    return 1;
}
void drawfini() { NOTE(drawfini); inpaint = 0; }
u16 drawset(u8 *a) { NOTEA(drawset, standin_hex(a)); return 1; }
void drawtextlength(clstr text, double *result) { NOTE(drawtextlength); *result = text ? text[0] : 0; }
void drawtextheight(double *result) { NOTE(drawtextheight); *result = 1; }
// No control exists in the stand-in: the record is not made.
ctrl *ctaddfield(ctrl *, fontrec *) { NOTE(ctaddfield); return nullptr; }
void edactivate(ctrl *, s16, ctpainter) { NOTE(edactivate); }
void edwinactivate(ctrl *, ctpainter) { NOTE(edwinactivate); }
u16 edloadtext(ctrl *, const u8 *, s32 count, ctpainter) { NOTEA(edloadtext, n(count)); return 1; }
void eddispose(ctrl *) { NOTE(eddispose); }
void edpaint(ctrl *) { NOTE(edpaint); }
u16 edkey(ctrl *, u8 key, u16, ctpainter) { NOTEA(edkey, n(key)); return 1; }
void edmovekey(ctrl *, s16 code, u16, ctpainter) { NOTEA(edmovekey, n(code)); }
void edmousedown(ctrl *, coor, u16, ctpainter) { NOTE(edmousedown); }
void edmousemove(ctrl *, coor, u16, ctpainter) { NOTE(edmousemove); }
void edselect(ctrl *, s32 a, s32 b, ctpainter) { NOTEA(edselect, n(a) + "," + n(b)); }
void edlineselect(ctrl *, s32 line, ctpainter) { NOTEA(edlineselect, n(line)); }
u16 edinview(ctrl *, u16 edge, ctpainter) { NOTEA(edinview, n(edge)); return 0; }
void edsetline(ctrl *, s32 line, ctpainter) { NOTEA(edsetline, n(line)); }
void edsethoriz(ctrl *, s32 off, ctpainter) { NOTEA(edsethoriz, n(off)); }
void edsetjust(ctrl *, s32 v, ctpainter) { NOTEA(edsetjust, n(v)); }
u16 edreplace(ctrl *, s32 from, s32 to, const u8 *, s32 count, ctpainter) {
    NOTEA(edreplace, n(from) + "," + n(to) + "," + n(count));
    return 1;
}
u16 edclipboard(ctrl *, s16 op, ctpainter) { NOTEA(edclipboard, n(op)); return 1; }
u16 eddelete(ctrl *, ctpainter) { NOTE(eddelete); return 1; }
s32 edcalcline(ctrl *, edline *, edscrline *, u16) { NOTE(edcalcline); return 0; }
void edgetset(ctrl *, fontrec **, u16 **) { NOTE(edgetset); }
u16 edlockfield(ctrl *) { NOTE(edlockfield); return 1; }
u16 edcalcfield(ctrl *) { NOTE(edcalcfield); return 1; }
void hpcteveryinstance(ctdrawfn, ctrl *) { NOTE(hpcteveryinstance); }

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
