// Message boxes: a modal dialog of a text above a row of buttons, sized
// to its contents; and the answers of runs without a display.
#include "controls/ctpriv.h"
#include "controls/dialog.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/appinit.h"
#include "shell/os.h"
#include "shell/resources.h"
#include "shell/startup.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace {
dlgrec *pdg = nullptr;  // the box being built and shown
s16 retval = 0;
u16 notice = 0;         // the box is dlgmessage's

std::deque<s16> answers;
std::vector<dganswerlog> boxes;

s16 sdpiy() { return zerowind.port.dpiy > 0 ? zerowind.port.dpiy : 96; }

void copy(uchar *to, clstr from) {
    if (from) memcpy(to, from, from[0] + 1u);
    else to[0] = 0;
}

// A box answered without showing: the next queued answer, else the
// default button's position.
s16 scripted(const uchar *const *strings, u16 count, s16 def, s16 cancel, clstr title) {
    dganswerlog e{};
    copy(e.text, count > 0 ? strings[0] : nullptr);
    copy(e.title, title);
    e.def = def;
    e.cancel = cancel;
    e.notice = notice;
    s16 defpos = 0;
    for (u16 i = 1; i < count; i++) {
        if (!strings[i]) continue;
        if (e.nbuttons < 8) copy(e.buttons[e.nbuttons], strings[i]);
        e.nbuttons++;
        if (i == def) defpos = s16(e.nbuttons);
    }
    if (!defpos && e.nbuttons) defpos = 1;
    if (!answers.empty()) {
        e.answer = answers.front();
        answers.pop_front();
    } else {
        e.answer = defpos;
    }
    if (boxes.size() >= 1000) boxes.erase(boxes.begin());
    boxes.push_back(e);
    return e.answer;
}
}  // namespace

void dgqueueanswer(s16 answer) { answers.push_back(answer); }
void dgclearlog() {
    answers.clear();
    boxes.clear();
}
u16 dglogcount() { return u16(std::min<size_t>(boxes.size(), 65535)); }
const dganswerlog *dglogentry(u16 i) { return i < boxes.size() ? &boxes[i] : nullptr; }
u16 dgshowboxes = 0;
u16 dganswersqueued() { return answers.empty() ? 0 : 1; }
u16 dgscripted() { return !dgshowboxes || !display || !top_level || !answers.empty(); }
u16 dgunattended() { return dgscripted() && answers.empty(); }

// ---- Text answers of dialogs shown without a display ------------------------------
namespace {
std::deque<std::vector<uchar>> textanswers;
}

void dgpushanswer(clstr answer) {
    if (answer) textanswers.emplace_back(answer, answer + answer[0] + 1);
}

void dgclearanswers() {
    for (auto &a : textanswers) std::fill(a.begin(), a.end(), 0);
    textanswers.clear();
}

u16 dgpopanswer(lstr out) {
    if (textanswers.empty()) return 0;
    std::vector<uchar> &a = textanswers.front();
    memcpy(out, a.data(), a.size());
    std::fill(a.begin(), a.end(), 0);
    textanswers.pop_front();
    return 1;
}

u16 dgdialogscripted() { return !dgshowboxes || !display || !top_level || !textanswers.empty(); }

// The box's callback: a chosen button answers its position and ends it.
void ev_messdlg(ctresp *r) {
    if (r->event != 4 || !r->control || !pdg) return;
    s16 pos = 0;
    for (dlgitem *i = pdg->items; i; i = i->next)
        if (i->control == r->control) pos = s16(i->number);
    if (!pos) return;
    retval = pos;
    RemoveDialog(pdg);
}

void dgmessagesize(clstr text, u16 n, s16 *W, s16 *T, s16 *B) {
    s16 dx = scrdpix(), dy = sdpiy();
    wind *keep = curwin;
    SSetPort(&zerowind);
    DSetFont(&defappfont);
    u8 br[256];
    coor size = 0;
    if (text) {
        ctgetlines(text, s16(t2s(8000, dx) - 2 * t2s(200, dx)), br);
        ctsizelines(text, br, &size);
    }
    s16 lh = DQryHeight();
    SSetPort(keep);
    s32 wpx = std::max<s32>(2 * t2s(1440, dx) + t2s(200, dx), coor_h(size));
    if (n) wpx = std::max<s32>(wpx, n * t2s(1440, dx) + (n - 1) * t2s(200, dx));
    *W = s2t(s16(wpx), dx);
    *T = s2t(coor_v(size), dy);
    *B = s2t(s16(t2s(200, dy) + lh + 2 * t2s(120, dy)), dy);
}

// A control of the box in the menus' face, as the rest of the program's
// own texts; 0 when memory ran out.
static u16 menuface(ctrl *c) {
    for (fontrec *f : {&c->font, &c->labelfont}) {
        fontrec face = defappfont;
        face.color = f->color;
        face.name = defappfont.name ? stralloc(defappfont.name) : nullptr;
        if (defappfont.name && !face.name) return 0;
        if_free(&f->name);
        *f = face;
    }
    return 1;
}

// Builds the box's dialog and shows it.
static void showbox(clstr const *labels, u16 n, clstr text, clstr deflabel, clstr cancellabel, clstr title) {
    s16 W, T, B;
    dgmessagesize(text, n, &W, &T, &B);
    if (!MakeDialog(title, mkcoor(-1, -1), mkcoor(s16(W + 400), s16(T + B + 300)), 1)) return;
    pdg = DialogBoxes;
    pdg->callback = ev_messdlg;
    DSetFont(&defappfont);  // a single button is measured in the current font
    if (!dgaddbuttons(labels, n, mkcoor(0, s16(T + 300)), mkcoor(s16(W + 400), s16(T + B + 300)), 1)) {
        RemoveDialog(pdg);
        return;
    }
    for (dlgitem *i = pdg->items; i; i = i->next)
        if (!menuface(i->control)) {
            RemoveDialog(pdg);
            return;
        }
    if (deflabel) {
        DGRemAllCtrlSels(pdg);
        DGSelCtrlName(pdg, deflabel);
        dgsetdefault(pdg);
    }
    if (cancellabel) {
        DGRemAllCtrlSels(pdg);
        DGSelCtrlName(pdg, cancellabel);
        if (pdg->selected) {
            pdg->cancelctrl = pdg->selected->control;
            retval = s16(pdg->selected->number);
        }
    }
    if (text) {
        ctrl *t = CTAddTextButton(text);
        if (!t) {
            RemoveDialog(pdg);
            return;
        }
        t->frame.fillback &= 0x00FFFFFF;
        if (!menuface(t)) {
            CTRemove(nullptr, t);
            RemoveDialog(pdg);
            return;
        }
        if (!dgaddonectrl(pdg, mkcoor(100, 100), mkcoor(s16(W + 300), s16(T + 140)), t)) {
            CTRemove(nullptr, t);
            RemoveDialog(pdg);
            return;
        }
    }
    UseDialog(pdg);
}

s16 dgmessage(const uchar *const *strings, u16 count, s16 def, s16 cancel, clstr title) {
    if (indgmessage) return 0;
    // Each box answers on its own: unchosen, refused or not shown is 0.
    retval = 0;
    if (!inpaint && dgscripted()) {
        indgmessage++;
        retval = scripted(strings, count, def, cancel, title);
        indgmessage--;
        return retval;
    }
    clstr *labels = static_cast<clstr *>(erralloc(u32(count ? count : 1) * sizeof(clstr)));
    if (!labels) return 0;
    OSEmergency(1);
    indgmessage++;
    dlgrec *before = SelectDialogs ? SelectDialogs->dlg : nullptr;
    if (!inpaint) {
        u16 n = 0;
        for (u16 i = 1; i < count; i++)
            if (strings[i]) labels[n++] = strings[i];
        clstr deflabel = def > 0 && def < s16(count) ? strings[def] : nullptr;
        clstr cancellabel = cancel > 0 && cancel < s16(count) ? strings[cancel] : nullptr;
        showbox(labels, n, count ? strings[0] : nullptr, deflabel, cancellabel, title);
    }
    pdg = nullptr;
    vxfree(labels);
    OSEmergency(0);
    indgmessage--;
    if (before && validdlg(before)) DGAddSel(before);
    return retval;
}

s16 dlgmessage(clstr text) {
    // The text may be the message file's shared buffer, which the title's
    // look-up reuses: both are copied first.
    uchar t[LSTR_BUF], title[LSTR_BUF];
    t[0] = 0;
    if (text) memcpy(t, text, text[0] + 1u);
    clstr m = getmessage(101);
    memcpy(title, m, m[0] + 1u);
    const uchar *strings[2] = {t, okstring ? okstring : reinterpret_cast<const uchar *>("\x02OK")};
    notice = 1;
    s16 r = dgmessage(strings, 2, 1, 1, title);
    notice = 0;
    return r;
}
