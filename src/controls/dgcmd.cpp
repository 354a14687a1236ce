// The dialog command and the set command for dialogs' controls.
#include "controls/ctpriv.h"
#include "controls/dialog.h"
#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/ustr.h"
#include "script/cmdgroups.h"
#include "script/command.h"
#include "script/decode.h"
#include "shell/window.h"

#include <cmath>
#include <vector>

namespace {
coor tlof(const rctg &r) { return mkcoor(r.left, r.top); }
coor brof(const rctg &r) { return mkcoor(r.right, r.bottom); }

// Sub-command 11: each value of the list selects one control.
u16 selectlist(dlgrec *d, u8 **cur) {
    // The list replaces the old selection, so an empty list leaves nothing selected.
    DGRemAllCtrlSels(d);
    u8 more;
    // A nonzero byte ahead of each value says that one follows; zero ends the list.
    while (clipraw(cur, &more) && more) {
        valrec v{};
        uchar t[LSTR_BUF + 1];
        t[0] = 0;
        if (!clipvalue(cur, &v, t)) return 0;
        if (v.type == VT_NUMBER) {
            double n = std::trunc(v.v.num);
            // Numbers are cut to whole ones, and those outside 1 to 65535 are passed over without
            // failing the command.
            if (n >= 1 && n <= 65535 && !DGSelCtrl(d, u16(n))) return 0;
        } else {
            // The first control with a matching name is taken; a name that matches none is no
            // error.
            for (dlgitem *i = d->items; i; i = i->next)
                if (i->control->name && strcol(i->control->name, t) == 0) {
                    if (!DGAddCtrlSel(d, i)) return 0;
                    break;
                }
        }
    }
    return 1;
}

// One of the sub-commands 2 to 13 on one dialog; 1 done, 0 failed.
u16 ondialog(u8 code, dlgrec *d, u8 *args) {
    // A copy of the pointer, so each selected dialog reads the same arguments from their start.
    u8 *cur = args;
    switch (code) {
    case 2: {
        rctg r;
        if (!cliprctg(&cur, &r)) return 0;
        PositionDialog(d, tlof(r), brof(r));
        return 1;
    }
    case 3: UseDialog(d); return 1;
    case 4: RemoveDialog(d); return 1;
    case 5: {
        uchar t[LSTR_BUF];
        if (!clipper(&cur, t)) return 0;
        // The new title is copied before the old one is freed, so a failure leaves the dialog with
        // its old title.
        lstr copy = stralloc(t);
        if (!copy) return 0;
        if_free(&d->title);
        d->title = copy;
        return 1;
    }
    case 6: {
        // Decoded into a copy, so a failed read leaves the dialog's brush as it was.
        brush b = d->back;
        if (!clipbrush(&cur, &b)) return 0;
        d->back = b;
        paint_dlg(d);
        return 1;
    }
    case 7: paint_dlg(d); return 1;
    case 8: dgsetdefault(d); return 1;
    case 9:
        // The first button among the selected controls becomes the cancel control; with none
        // selected the old one stays.
        for (dlgitem *s = d->selected; s; s = s->next)
            if (s->control->ctkind == CT_BUTTON) {
                d->cancelctrl = s->control;
                break;
            }
        return 1;
    case 10: return DGSelAllCtrls(d);
    case 11: return selectlist(d, &cur);
    case 12: rem_sel_ctrls(d); return 1;
    case 13:
        if (d->flags & 0x04) {
            // WNInvalidateRectangle is given no window, so the dialog's port must be made current
            // first.
            SSetPort(&d->w);
            for (dlgitem *s = d->selected; s; s = s->next) WNInvalidateRectangle(s->r);
        }
        return 1;
    default: return 1;
    }
}
}  // namespace

// Carries out one dialog command, chosen by its first byte. Codes 0 and 1 create or select
// dialogs, 14 to 20 act on shared settings or the sample, and 2 to 13 go to ondialog for each
// selected dialog. Returns 0 on failure and 1 otherwise, unknown codes included.
u16 dgcmd(u8 *args) {
    u8 *cur = args;
    u8 code;
    if (!clipraw(&cur, &code)) return 0;
    switch (code) {
    case 0: {
        u8 titled;
        if (!clipraw(&cur, &titled)) return 0;
        uchar t[LSTR_BUF];
        if (titled && !clipper(&cur, t)) return 0;
        rctg r;
        if (!cliprctg(&cur, &r)) return 0;
        return MakeDialog(titled ? t : nullptr, tlof(r), brof(r), titled ? 2 : 1);
    }
    case 1: {
        u8 titled;
        if (!clipraw(&cur, &titled)) return 0;
        // A zero byte here means every dialog; otherwise a list of titles replaces the selection.
        if (!titled) return DGSelAll();
        DGRemAllSels();
        u8 more;
        while (clipraw(&cur, &more) && more) {
            uchar t[LSTR_BUF];
            if (!clipper(&cur, t)) return 0;
            if (!DGSel(t)) return 0;
        }
        return 1;
    }
    case 14: {
        u8 mode;
        s16 a, b, c;
        if (!clipraw(&cur, &mode) || !clipshort(&cur, &a) || !clipshort(&cur, &b) || !clipshort(&cur, &c)) return 0;
        // All the operands are read whatever the mode, but only mode 3 draws.
        if (mode == 3) ctpntsample(a, b, c);
        return 1;
    }
    case 15: showqk = 1; paint_all_dlgs(); return 1;
    case 16: showqk = 0; paint_all_dlgs(); return 1;
    case 17: useqk = 1; return 1;
    case 18: useqk = 0; return 1;
    case 19: remdlg = 1; return 1;
    case 20: remdlg = 0; return 1;
    default:
        if (code < 2 || code > 13) return 1;
    }
    // Every selected dialog in turn (the list may change as they run).
    std::vector<dlgrec *> all;
    for (dlgsel *s = SelectDialogs; s; s = s->next) all.push_back(s->dlg);
    for (dlgrec *d : all) {
        // Work on an earlier dialog may have removed this one, so the saved pointer is checked
        // before it is used.
        if (!validdlg(d)) continue;
        // The first failure ends the command; dialogs already handled keep their changes.
        if (!ondialog(code, d, cur)) return 0;
    }
    return 1;
}

// Applies one set command to every selected control of every selected dialog, reading args afresh
// for each. It stops at the first failure, leaving earlier controls changed, and returns 1 when
// nothing is selected.
u16 dgset(u8 *args) {
    u16 r = 1;
    std::vector<dlgrec *> all;
    for (dlgsel *s = SelectDialogs; s; s = s->next) all.push_back(s->dlg);
    for (dlgrec *d : all) {
        if (!validdlg(d)) continue;
        for (dlgitem *s = d->selected; s; s = s->next) {
            ctrl *c = s->control;
            u8 sub = args && args < cmdend ? args[0] : 0;  // an empty command has none
            // Sub-commands 3 and 4 on a field go to edset; everything else changes the control's
            // font and frame through scsetone.
            if (c->ctkind == CT_FIELD && (sub == 3 || sub == 4)) {
                r = edset(c, args, nullptr);
            } else {
                // Only a text button offers a place for justification; other kinds pass null.
                u16 *just = c->ctkind == CT_TEXTBUTTON ? &c->k.textbutton.w[0] : nullptr;
                r = scsetone(args, &c->font, &c->frame, nullptr, nullptr, just, nullptr, nullptr);
            }
            if (!r) return 0;
            if (d->flags & 0x04) {
                SSetPort(&d->w);
                WNInvalidateRectangle(s->r);
            }
        }
    }
    return r;
}
