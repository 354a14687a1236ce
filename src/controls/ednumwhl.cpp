// The number wheel: a one-line field showing a number with an up and a
// down arrow that step it between its limits.
#include "controls/edit.h"
#include "controls/ctpriv.h"
#include "controls/edutil.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "script/decode.h"
#include "shell/resources.h"

#include <cstring>

// Runs a numeric field with two arrows that step its value. The value is in v[0], its limits in
// v[1] and v[2] and the step in v[3]; a child text field shows it, and loadnumwhl has to run after
// a change to v[0] to refresh that text. A press on an arrow sets uparrow, a global shared by the
// wheels, which stepper and drawarrows then read. Mouse and key handlers call fixup before passing
// events to the child.
u16 uparrow = 0;

namespace {
// The style sits in the top byte of fillback; the lower 24 bits are kept.
void setstyle(ctrl *c, u8 style) { c->frame.fillback = (c->frame.fillback & 0x00FFFFFF) | (u32(style) << 24); }

bool inr(const rctg &r, coor p) {
    s16 h = coor_h(p), v = coor_v(p);
    return h >= r.left && h <= r.right && v >= r.top && v <= r.bottom;
}

// The layout, with the field's rectangle in the wheel's coordinates for the
// field's mouse and key handlers.
void fixup(ctrl *c) {
    // NumFixUp goes first because fieldr is copied after it. edmousedown subtracts the field's
    // inner origin from the point, so an outdated rectangle would shift clicks.
    NumFixUp(c);
    if (c->k.numwheel.field) c->k.numwheel.field->inner = c->k.numwheel.fieldr;
}

// A point on an arrow presses it and sets the direction; 0 elsewhere.
u16 pressarrow(ctrl *c, coor p) {
    auto &w = c->k.numwheel;
    if (inr(w.up, p)) {
        w.uppressed = 1;
        uparrow = 1;
    } else if (inr(w.down, p)) {
        w.downpressed = 1;
        uparrow = 0;
    } else {
        return 0;
    }
    return 1;
}
}  // namespace

u16 numwhlfield(ctrl *c) {
    ctrl *f = ctaddfield(nullptr, nullptr);
    if (!f) return 0;
    f->labelfont.color = foreground;
    f->font.color = foreground;
    f->k.field.fonts[0].color = drsetpattern(foreground, drpattern(selfg));
    setstyle(f, 24);
    f->k.field.flags |= EDF_KEEP;
    f->k.field.paras[0].just = 3;
    c->k.numwheel.field = f;
    return 1;
}

ctrl *CTAddNumberWheel() {
    ctrl *c = ctnewrecord(CT_NUMBERWHEEL, nullptr);
    if (!c) return nullptr;
    c->labelfont.color = foreground;
    c->font.color = foreground;
    setstyle(c, 0);
    // The caller gets either a wheel with its field or nullptr, never a wheel without one.
    if (!numwhlfield(c)) {
        CTRemove(nullptr, c);
        return nullptr;
    }
    return c;
}

void RemoveNumberWheel(ctrl *c) {
    if (c->k.numwheel.field) CTRemove(nullptr, c->k.numwheel.field);
    // Clearing the pointer makes a second call harmless and lets the other handlers see that the
    // field is gone.
    c->k.numwheel.field = nullptr;
}

void loadnumwhl(ctrl *c, ctpainter painter) {
    ctrl *f = c->k.numwheel.field;
    if (!f) return;
    uchar out[LSTR_BUF];
    // A copy is formatted, so the stored value stays untouched. The formatted text has its length
    // in out[0] and its bytes from out + 1.
    double v = c->k.numwheel.v[0];
    nformat(&v, out, u16(c->k.numwheel.numfmt | 0x10), nullptr);
    edloadtext(f, out + 1, out[0], painter);
}

// Returns 1 only if the value had to move, which tells callers to reload the text: with limits 0
// and 10, 12 becomes 10 and returns 1, while 7 returns 0.
u16 numwhlclamp(ctrl *c) {
    double *v = c->k.numwheel.v;
    double old = v[0];
    if (v[0] < v[1]) v[0] = v[1];
    else if (v[0] > v[2]) v[0] = v[2];
    return v[0] != old;
}

// Serves as a painter callback that receives just the control, so the arrow to draw comes from
// uparrow.
void drawarrows(ctrl *c) {
    NumFixUp(c);
    auto &w = c->k.numwheel;
    if (uparrow) DrawUpArrow(c, cttl(w.up), ctbr(w.up), w.uppressed);
    else DrawDownArrow(c, cttl(w.down), ctbr(w.down), w.downpressed);
}

void PaintNumberWheel(ctrl *c) {
    NumFixUp(c);
    border b = c->frame;
    b.fillback = (b.fillback & 0x00FFFFFF) | (u32(24) << 24);
    for (int i = 0; i < 2; i++) {
        rctg r = i ? c->k.numwheel.down : c->k.numwheel.up;
        s16 g = scaleit(2);
        r = rctg{s16(r.top - g), s16(r.left - g), s16(r.bottom + g), s16(r.right + g)};
        DPaintBorder(&b, r);
    }
    auto &w = c->k.numwheel;
    DrawUpArrow(c, cttl(w.up), ctbr(w.up), 0);
    DrawDownArrow(c, cttl(w.down), ctbr(w.down), 0);
    if (w.field) {
        rctg at[2] = {w.fieldr, w.fieldr};
        CTPaint(w.field, at);
    }
}

void stepper(ctrl *c, u16 mods, ctpainter painter) {
    // Steps only with mods bit 0x20. DownNumberWheel passes the bit itself so that a press steps
    // at once, while a drag passes on the caller's mods.
    if (!(mods & 0x20)) return;
    double *v = c->k.numwheel.v;
    if (uparrow) {
        if (v[0] < v[2]) {
            v[0] += v[3];
            // A step that would overshoot ends on the limit: 9.5 plus 1 with a maximum of 10 gives
            // 10. Once there, further steps change nothing and skip the reload.
            if (v[0] > v[2]) v[0] = v[2];
            loadnumwhl(c, painter);
        }
    } else if (v[1] < v[0]) {
        v[0] -= v[3];
        if (v[0] < v[1]) v[0] = v[1];
        loadnumwhl(c, painter);
    }
}

void DownNumberWheel(ctrl *c, coor p, u16 mods, ctpainter painter) {
    fixup(c);
    // A typed value is stored without a limit check, so it is brought into range here before a
    // step starts from it.
    if (numwhlclamp(c)) loadnumwhl(c, painter);
    auto &w = c->k.numwheel;
    if (w.field && inr(w.fieldr, p)) {
        // From here until the release the moves go to the field, even if the pointer crosses an
        // arrow.
        w.tracking = 1;
        edmousedown(w.field, p, mods, painter);
        return;
    }
    if (!pressarrow(c, p)) return;
    stepper(c, 0x20, painter);
    if (painter) painter(drawarrows, c);
}

void MoveNumberWheel(ctrl *c, coor p, u16 mods, ctpainter painter) {
    fixup(c);
    auto &w = c->k.numwheel;
    if (w.tracking) {
        if (w.field) edmousemove(w.field, p, mods, painter);
        return;
    }
    if (w.uppressed || w.downpressed) {
        // The reference picks the pressed arrow's flag before it changes. Sliding off sets it to 0
        // and redraws the arrow raised; with neither flag set, a later move can press either arrow
        // again.
        u16 &flag = w.uppressed ? w.uppressed : w.downpressed;
        flag = inr(w.uppressed ? w.up : w.down, p);
        if (flag) stepper(c, mods, painter);
        else if (painter) painter(drawarrows, c);
        return;
    }
    // Coming back onto an arrow only presses it; stepping resumes with the next move that has bit
    // 0x20.
    if (pressarrow(c, p) && painter) painter(drawarrows, c);
}

void UpNumberWheel(ctrl *c, coor p, u16 mods, ctpainter painter) {
    fixup(c);
    auto &w = c->k.numwheel;
    if (w.tracking) {
        w.tracking = 0;
        if (w.field) edmousemove(w.field, p, mods, painter);
    } else if (w.uppressed || w.downpressed) {
        w.uppressed = w.downpressed = 0;
        if (painter) painter(drawarrows, c);
    }
}

void KeyNumberWheel(ctrl *c, u16 key, u16 mods, ctpainter painter) {
    ctrl *f = c->k.numwheel.field;
    if (!f) return;
    // Other characters are dropped before they reach the field; 8 is backspace.
    bool ok = (key >= '0' && key <= '9') || key == decimal_separator || key == 8 || key == ' ' || key == '-';
    if (!ok) return;
    fixup(c);
    edkey(f, u8(key), mods, painter);
    edrec &e = f->k.field;
    // The value is read back from the whole edited text. It is not clamped, since a number being
    // typed may pass through values out of range: with a minimum of 10, typing 15 goes through 1.
    const uchar *p = e.text;
    double v = 0;
    zoratof(&p, &v, e.text + e.length);
    c->k.numwheel.v[0] = v;
}

void MoveKeyNumberWheel(ctrl *c, u16 code, u16 mods, ctpainter painter) {
    if (!c->k.numwheel.field) return;
    fixup(c);
    edmovekey(c->k.numwheel.field, s16(code), mods, painter);
}

void numwhlactivate(ctrl *c, s16 on, ctpainter painter) {
    if (!c->k.numwheel.field) return;
    fixup(c);
    edactivate(c->k.numwheel.field, on, painter);
}

// The first byte selects the command and p moves over its arguments. Returns 1 when the command is
// carried out, 0 when it is unknown or an argument cannot be read.
u16 numwhlcmd(u8 *command, ctrl *c, u16 *paintflag, ctpainter painter) {
    if (paintflag) *paintflag = 0;
    if (!c || c->ctkind != CT_NUMBERWHEEL || !command) return 0;
    double *v = c->k.numwheel.v;
    u8 *p = command + 1;
    switch (command[0]) {
    case 60: {
        double a, b;
        if (!clipdbl(&p, &a)) return 0;
        v[1] = a;
        if (!clipdbl(&p, &b)) return 0;
        v[2] = b;
        if (numwhlclamp(c)) loadnumwhl(c, painter);
        return 1;
    }
    case 61: {
        double a;
        if (!clipdbl(&p, &a)) return 0;
        // The step does not affect the number shown, so no reload is needed.
        v[3] = a;
        return 1;
    }
    case 62: {
        double a;
        if (!clipdbl(&p, &a)) return 0;
        v[0] = a;
        // The result is ignored because the text has to be reloaded in either case.
        numwhlclamp(c);
        loadnumwhl(c, painter);
        return 1;
    }
    case 63: {
        s16 d;
        if (!clipshort(&p, &d)) return 0;
        if (d < -15 || d > 15) {
            error(526);
            return 0;
        }
        // A negative format becomes its magnitude with the top bit set: -2 gives 0x8002. The limit
        // of 15 keeps the magnitude within four bits, clear of the 0x10 that loadnumwhl adds.
        c->k.numwheel.numfmt = d < 0 ? u16(0x8000 | -d) : u16(d);
        loadnumwhl(c, painter);
        return 1;
    }
    default: return 0;
    }
}
