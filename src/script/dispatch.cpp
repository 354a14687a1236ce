// The command dispatcher: one compiled command to the handler of its group.
#include <cstring>

#include "charts/charts.h"
#include "controls/controls.h"
#include "engine/commands.h"
#include "engine/copy.h"
#include "engine/errval.h"
#include "engine/eval.h"
#include "engine/insdel.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/undo.h"
#include "files/files.h"
#include "help/help.h"
#include "lib/marker.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "objects/objects.h"
#include "script/cmdgroups.h"
#include "script/command.h"
#include "script/decode.h"
#include "script/script.h"
#include "script/scwin.h"
#include "sheetwin/sheetwin.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "shell/xclip.h"
#include "vxtokens.h"

// Runs one compiled command. sscmd takes the group from the first byte, works out once which kind
// of window is in front, and passes the remaining bytes to dispatch, which calls the group's
// handler directly or through a helper that picks the target: a text field being edited, a script
// window, the sheet, a dialog or the program defaults. Nesting depth, argument end, current sheet
// window and undo state are settled before the handler starts, since handlers and decoders read
// them as globals.
sswin *curw = nullptr;
const u8 *cmdend = nullptr;
u16 cmddepth = 0;
u64 cmdsrun = 0;

namespace {

// The first two values equal the winkind codes, so sscmd can use pwin->winkind unchanged. A window
// of another kind matches neither, and KIND_NONE also stands for painting.
enum : s16 { KIND_NONE = -1, KIND_SHEET = WKIND_SHEET, KIND_SCRIPT = WKIND_SCRIPT };

// The edit bar's field of the current sheet window while it is edited.
ctrl *editbarfield() {
    if (!psswin || !(psswin->editfield.k.field.flags & EDF_ACTIVE)) return nullptr;
    return &psswin->editfield;
}

scwin *frontscript() { return pwin && pwin->winkind == WKIND_SCRIPT ? reinterpret_cast<scwin *>(pwin) : nullptr; }

// A sheet window's selection holds nothing.
bool noselection() { return !psswin || psswin->sel.kind == MK_EMPTY; }

// A single selected cell block.
bool singleblock() { return psswin && psswin->sel.kind == MK_CELLS && !psswin->sel.next; }

// The groups that act on the current worksheet and nothing else: with no
// sheet window and no current sheet they fail with "Worksheet not open"
// instead of doing nothing unseen.
bool needsheet(u8 g) {
    switch (g) {
    case 2: case 9: case 12: case 13: case 14: case 16: case 17: case 18:
    case 19: case 20: case 22: case 23: case 24: case 25: return true;
    default: return false;
    }
}

// Counts a command for as long as it runs. The destructor lowers the count on each return path of
// sscmd, also the early one for a missing sheet.
struct depthguard {
    depthguard() { cmddepth++; }
    ~depthguard() { cmddepth--; }
};

// An active edit bar field takes the command before the sheet's cells do. ssclipboard gets args
// and not c, so it reads the sub-code again itself.
u16 clipboardgroup(u8 *args, s16 kind) {
    u8 *c = args, first = 0, second = 0;
    if (!clipraw(&c, &first)) return 0;
    if (first == SC_CLIP_SHOW) {
        CBShowClipboard();
        return 1;
    }
    ctrl *field = nullptr;
    ctpainter painter = nullptr;
    if (kind == KIND_SHEET && editbarfield()) {
        field = editbarfield();
        painter = chcteveryinstance;
    } else if (kind == KIND_SCRIPT) {
        field = scwinfield(frontscript());
        painter = sceveryinstance;
    } else if (kind == KIND_SHEET) {
        return ssclipboard(args);
    }
    if (!field) return 0;
    if (first == SC_CLIP_PASTE) {
        // The byte after the paste sub-code may be absent and then counts as 0. A text field takes
        // only the plain paste, so another value ends here, before the clipboard is updated.
        if (c < cmdend) second = *c;
        if (second) return 0;
        CBUpdateClipboard(1);
    }
    if (SSetPort) SSetPort(pwin);
    u16 r = edclipboard(field, first, painter);
    if (kind == KIND_SCRIPT) scsetscroll(frontscript());
    return r;
}

u16 cleargroup(s16 kind) {
    if (kind == KIND_SHEET) {
        if (ctrl *f = editbarfield()) {
            eddelete(f, chcteveryinstance);
            return 1;
        }
        // Undo is set up only after a clear that succeeded. Text deleted in the edit bar above
        // does not come this way and leaves the sheet's undo alone.
        u16 r = ssclear();
        if (r) sssetupundo(UNDO_CLEAR);
        return r;
    }
    if (kind == KIND_SCRIPT) {
        scwin *w = frontscript();
        if (ctrl *f = scwinfield(w)) eddelete(f, sceveryinstance);
        scsetscroll(w);
        return 1;
    }
    return 0;
}

u16 copygroup(u8 *args, s16 kind) {
    u8 *c = args, first;
    if (!clipraw(&c, &first)) return 0;
    // This form names both blocks with their worksheets, so it needs no selection and works
    // whatever window is in front.
    if (first == SC_COPY_BLOCKS) {
        blk a, b;
        wsrec *wa = nullptr, *wb = nullptr;
        if (!clipeblk(&c, &a, &wa) || !clipeblk(&c, &b, &wb)) return 0;
        // Packs a range into one word, first index low and last index high: rows 2 to 5 become
        // 0x00050002. The u16 cast keeps a negative index from spreading into the upper half.
        auto rows = [](const blk &x) { return u32(u16(x.r1)) | (u32(u16(x.r2)) << 16); };
        auto cols = [](const blk &x) { return u32(u16(x.c1)) | (u32(u16(x.c2)) << 16); };
        return sscopy(rows(a), cols(a), wa, rows(b), cols(b), wb, 0);
    }
    if (kind != KIND_SHEET) return 0;
    // Undo is offered for one cell block only. The block goes to ssouttoundows before the copy
    // overwrites it, and if that fails nothing is copied.
    bool single = singleblock();
    if (single && !ssouttoundows()) return 0;
    u16 r = sscopyrtdn(first);
    if (r && single) sssetupundo(first ? UNDO_DOWN : UNDO_RIGHT);
    return r;
}

u16 setgroup(u8 *args, s16 kind) {
    // The order decides who receives the setting. Painting comes first, as kind is then KIND_NONE
    // and the tests below would find no target; selected dialogs come before the front window.
    // With no window at all the program's defaults are changed.
    if (inpaint) return drawset(args);
    if (SelectDialogs) return dgset(args);
    if (kind == KIND_SCRIPT) {
        scwin *w = frontscript();
        u16 r = edset(scwinfield(w), args, sceveryinstance);
        scsetscroll(w);
        return r;
    }
    if (kind == KIND_SHEET) return ssset(args);
    if (!pwin) return scsetone(args, &defappfont, &deffgborder, &defbgbrush, &defpen, &defdope, &defsymbol, &defview3d);
    return 0;
}

u16 controlgroup(u8 *args, s16 kind) {
    if (SelectDialogs) return ctcmd(args);
    if (kind == KIND_SHEET) {
        // Marked before the command runs, so the sheet counts as modified even if ctcmd fails.
        if (www) www->modified = 1;
        return ctcmd(args);
    }
    if (kind == KIND_SCRIPT) {
        u16 r = ctcmd(args);
        scsetscroll(frontscript());
        return r;
    }
    return 0;
}

u16 rungroup(u8 *args) {
    u8 *c = args;
    uchar text[LSTR_BUF];
    if (!clipper(&c, text)) return 0;
    // text[0] is the length: a text is run as a command line, an empty one runs the script in sss.
    if (text[0]) return sspcommand(text);
    return scrun(sss);
}

u16 deskgroup(u8 *args) {
    u8 *c = args;
    rctg r;
    // The whole rectangle is decoded first, so a failing argument leaves deskrctg as it was.
    // Vertical edges use the vertical resolution, horizontal edges the horizontal one.
    if (!cliprctg(&c, &r)) return 0;
    deskrctg.top = t2s(r.top, s16(screen_yperinch));
    deskrctg.bottom = t2s(r.bottom, s16(screen_yperinch));
    deskrctg.left = t2s(r.left, s16(screen_xperinch));
    deskrctg.right = t2s(r.right, s16(screen_xperinch));
    return 1;
}

u16 dispatch(u8 g, u8 *args, s16 kind, const u8 **saved) {
    bool sheet = kind == KIND_SHEET;
    // A command without arguments gives 0 here, the same as a sub-code of 0.
    u8 first = args < cmdend ? args[0] : 0;
    switch (g) {
    case 0: {
        // saved is what sscmd puts back into curequ afterwards. ssopen and sssccmd get its address
        // through pos, so they can change where reading goes on.
        u8 *pos = const_cast<u8 *>(*saved);
        u16 r = ssopen(args, &pos);
        *saved = pos;
        return r;
    }
    case 1: return u16(sssave(args, kind));
    case 2: return psswin ? sssheetinfo(args) : 0;
    case 3: return sheet ? ssprint(args) : kind == KIND_SCRIPT ? scprint(args) : 0;
    case 4: {
        u8 *c = args, q = 0;
        if (!clipraw(&c, &q)) return 0;
        askquit = q;
        WNQuit();
        return 0;
    }
    case 5: return sheet ? ssundo() : 0;
    case 6: return clipboardgroup(args, kind);
    case 7: return cleargroup(kind);
    case 8: {
        u16 r = ssslct(args, kind);
        // Tested after ssslct has run, on the selection it left. The error is recorded, but r is
        // still returned unchanged.
        if (sheet && args + 1 < cmdend && args[1] <= 6 && noselection()) error(ERR_NOSELECTION);
        return r;
    }
    case 9: {
        if (!sheet) return 0;
        u16 r = ssslctgraph(args);
        if (noselection()) error(ERR_NOSELECTION);
        return r;
    }
    case 11: return copygroup(args, kind);
    // Group 12 passes -1 and group 13 passes 0.
    case 12: case 13: return sheet ? ssinsdel(s16(g - 13)) : 0;
    case 14: return sheet ? ssname(args) : 0;
    case 15: return setgroup(args, kind);
    case 16: return sheet ? ssrecalccmd(args) : 0;
    case 17: return sheet ? sssort(args) : 0;
    case 18: return sheet ? sstable(args) : 0;
    case 19: return sheet ? ssdatacmd(args) : 0;
    case 20:
        if (!sheet) return 0;
        ssmatrix(args);
        return 1;
    // While painting, only sub-code 7 gets through; with a sheet in front all of them do.
    case 21: return sheet || (inpaint && first == 7) ? u16(chcmd(args)) : 0;
    case 22: return sheet ? grafcmd(args) : 0;
    case 23: return psswin ? ssput(args) : 0;
    case 24: {
        if (!sheet) return 0;
        u8 *c = args, sub;
        if (!clipraw(&c, &sub)) return 0;
        if (sub) {
            ssclearspecial(sub);
            return 0;
        }
        return domkblks(set_fillvalue, ssfill, 7, 276);
    }
    case 25: return sheet ? ssrcsize(args) : 0;
    case 26: {
        // Sub-code 9 sets a program-wide switch and needs no window. Sub-code 7 may also run
        // without a sheet in front.
        if (first == 9) {
            u8 *c = args + 1, move;
            if (!clipraw(&c, &move)) return 0;
            automove = move;
            return 1;
        }
        return sheet || first == 7 ? sswininfo(args) : 0;
    }
    case 27: return ssrepaint(args, kind);
    case 28: return ssmenu(args);
    case 29: return dgcmd(args);
    case 30: return controlgroup(args, kind);
    case 31: return sstimer(args);
    case 32: return helpcmd(args);
    case 33: {
        u8 *pos = const_cast<u8 *>(*saved);
        u16 r = sssccmd(args, kind, &pos);
        *saved = pos;
        return r;
    }
    case 34: return rungroup(args);
    case 35: {
        u8 *c = args;
        uchar text[LSTR_BUF];
        u16 r = clipper(&c, text);
        if (r) dlgmessage(text);
        return r;
    }
    case 36: return drawcmds(args);
    case 37: return deskgroup(args);
    case 38: return ssforeign(args);
    case 39: return sssound(args);
    default: return 0;
    }
}

}  // namespace

u16 sscmd(const u8 *cmd, u16 len) {
    if (!cmd || len == 0) return 0;
    // Tested before the guard exists, so a refused command changes neither cmddepth nor cmdsrun.
    if (cmddepth >= CMD_MAXDEPTH) {
        error(ERR_CMDDEEP);
        return 0;
    }
    cmdsrun++;
    depthguard depth;
    cmdbound bound(cmd + len);
    // While painting, the front window is ignored even if there is one.
    s16 kind = inpaint || !pwin ? s16(KIND_NONE) : s16(pwin->winkind);
    curw = psswin;
    // Handlers may move curequ while they run, for example by nested commands, so it is put back
    // on both ways out below.
    const u8 *saved = curequ;
    u8 g = cmd[0];
    // Groups 0 to 27 give up the stored undo before they run. Group 5 is left out because it is
    // the undo itself and still needs it.
    if (g < 28 && g != 5) {
        wsrec *ws = www;
        u16 stale = ws ? ws->ordstale : 0;
        sskillundo();
        // A save keeps the sheet's ordstale as it was before sskillundo. The comparison makes sure
        // that ws is still the current sheet before it is written to.
        if (g == 1 && ws && www == ws) ws->ordstale = stale;
    }
    curw = psswin;
    if (!psswin && !www && !inpaint && needsheet(g)) {
        error(EV_NOSHEET);
        curequ = saved;
        return 0;
    }
    u16 r = dispatch(g, const_cast<u8 *>(cmd + 1), kind, &saved);
    curequ = saved;
    return r;
}
