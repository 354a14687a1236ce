// The script commands: loading, saving, compiling and unloading scripts,
// attaching scripts, learn mode, clearing errors, the abort key and the
// external-function providers.
#include <cstring>

#include "controls/controls.h"
#include "controls/edit.h"
#include "engine/eval.h"
#include "engine/sheet.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "objects/objects.h"
#include "script/cmdgroups.h"
#include "script/command.h"
#include "script/decode.h"
#include "script/script.h"
#include "script/scwin.h"
#include "sheetwin/sheetwin.h"
#include "shell/event.h"
#include "shell/window.h"
#include "shell/xfcn.h"

namespace {

// Carries out the script commands. sssccmd reads a subcommand byte and passes the advanced cursor
// to a helper, which decodes its remaining arguments from there. Attaching and editing walk the
// selection of the current sheet window, while the other commands work on a named script, the
// current script window or global state. A zero result is not always a failure: saving compiled
// code, clearing errors and setting the abort key return 0 even when they succeed.
enum : u16 {
    SCL_LOADRUN = 0x082C,
    SCL_COMPILED = 0x0810,
    SCL_LIBRARY = 0x194C,
    SCL_WINDOW = 0x100A,
    SCL_CONTROL = 0x0051,
    SCL_SHEET = 0x0251,
    TX_CONTROLTITLE = 1086,
    TX_SHEETTITLE = 1087,
};

// Also checks the control pointer, so callers may dereference it without a test of their own.
bool iscontrol(const chart *o) { return o && (o->chkind == CHK_CONTROL || o->chkind == CHK_FIELD) && o->k.control; }

u16 loadandrun(u8 *c, u8 **saved) {
    uchar name[LSTR_BUF];
    if (!clipper(&c, name)) return 0;
    // A run started during the load records curequ as its return point and moves it to the new
    // code. The caller's position therefore goes in first, and the resulting position is handed
    // back afterwards.
    curequ = saved ? *saved : curequ;
    if (!scload(name, SCL_LOADRUN, nullptr, nullptr, nullptr)) return 0;
    if (saved) *saved = const_cast<u8 *>(curequ);
    return 1;
}

u16 savecompiled(u8 *c) {
    // Every argument is read before the load: loading compiles the script,
    // which reuses the buffers the command's arguments are decoded from.
    uchar from[LSTR_BUF], to[LSTR_BUF];
    if (!clipper(&c, from) || !clipper(&c, to)) return 0;
    u8 keep = 1;
    // The keep byte is optional; without it the source is saved along with the code.
    if (c < cmdend) clipraw(&c, &keep);
    scriptrec *s = scload(from, SCL_COMPILED, nullptr, nullptr, nullptr);
    if (!s) return 0;
    s->flags = 0;
    s->text = 0;
    if (screname(to, s)) {
        if (keep == 0 && s->source) {
            // Only the code is written.
            if (s->ownsource) vxfree(s->source);
            // A one-byte buffer stands in for the source. If the allocation fails, pointer,
            // ownership and length all become zero together, so the record stays consistent.
            s->source = static_cast<char *>(erralloc(1));
            s->ownsource = s->source != nullptr;
            s->srclen = s->source ? 1 : 0;
        }
        scsave(s, 0);
    }
    scfree(&s);
    return 0;
}

// Attaches the script argument to every selected block: a fresh decoding
// for each.
u16 attach(u8 *args, s16 kind) {
    if (SelectDialogs) {
        u8 *c = args;
        return ctscript(&c);
    }
    if (kind != 0 || !psswin || !psswin->ws) return 0;
    wsrec *ws = psswin->ws;
    // Starts as success, so a selection with nothing to attach to still returns 1.
    u16 r = 1;
    for (mkblk *m = &psswin->sel; m && m->kind != MK_EMPTY; m = m->next) {
        u8 *c = args;
        if (mk_is_object(m)) {
            chart *o = m->g.obj;
            if (!iscontrol(o) || (o->flags & CHF_LOCKED)) continue;
            r = clipscript(&c, &o->k.control->script);
            if (r && o->k.control->script) o->k.control->script->text = 0;
        } else if (m->kind == MK_CELLS) {
            r = clipscript(&c, &ws->script);
            if (r && ws->script) {
                ws->script->flags |= SCF_SHEET;
                ws->script->text = 0;
            }
            if (r) ws->modified = 1;
        } else {
            continue;
        }
        // The first failure ends the walk without undoing earlier blocks: if the second of three
        // fails, the first keeps its new script, the third is untouched and the result is 0.
        if (!r) break;
    }
    return r;
}

u16 editattached(s16 kind) {
    if (kind != 0 || !psswin || !psswin->ws) return 0;
    wsrec *ws = psswin->ws;
    u16 r = 0;
    for (mkblk *m = &psswin->sel; m && m->kind != MK_EMPTY; m = m->next) {
        // Holds the address of the owner's script pointer, not the script itself, so an owner with
        // no script yet can still be passed to scopen.
        scriptrec **slot = nullptr;
        u16 flags = SCL_CONTROL;
        char part[LSTR_BUF];
        if (mk_is_object(m) && iscontrol(m->g.obj)) {
            slot = &m->g.obj->k.control->script;
            char format[LSTR_BUF];
            VX_sprintf(part, cbufmess(TX_CONTROLTITLE, format), m->g.obj->id);
        } else if (m->kind == MK_CELLS) {
            slot = &ws->script;
            flags = SCL_SHEET;
            cbufmess(TX_SHEETTITLE, part);
        } else {
            continue;
        }
        uchar title[LSTR_BUF];
        title[0] = 0;
        if (ws->file.basename) ustrcpy(title, ws->file.basename);
        ustrcat(title, reinterpret_cast<const uchar *>("\001/"));
        uchar tail[LSTR_BUF];
        ustrcat(title, c2pcopy(part, tail));
        scwin *open = nullptr;
        // Looks for a window already showing this script for this sheet, so that it is brought
        // forward instead of opened twice. An empty slot skips the search.
        for (wind *w = pwin; w && *slot && !open; w = w->next)
            if (w->winkind == WKIND_SCRIPT) {
                // Valid only after the winkind test, and only while the wind part sits at the
                // start of scwin.
                scwin *s = reinterpret_cast<scwin *>(w);
                if (s->owner == ws && s->script == *slot) open = s;
            }
        if (open) {
            WNSetActiveWindow(&open->w);
            r = 1;
        } else {
            r = scopen(title, "", ws, slot, flags);
            if (!r) break;
        }
    }
    return r;
}

u16 unload(u8 *c) {
    uchar name[LSTR_BUF];
    if (!clipper(&c, name)) return 0;
    for (scriptrec *s = firstscript; s; s = s->next) {
        if (!s->file.basename || cistrcmp(s->file.basename, name) != 0) continue;
        // Only a script held by SCF_MENU can be unloaded. Clearing the flag before giving up that
        // use means a script kept alive by a run cannot have the same use released twice.
        if (!(s->flags & SCF_MENU)) return 0;
        s->flags &= u16(~SCF_MENU);
        scfree(&s);
        // Returns without stepping on, since scfree may have destroyed the record that holds the
        // next link.
        return 1;
    }
    return 0;
}

u16 provider(u8 *c, bool start) {
    uchar name[LSTR_BUF];
    if (!clipper(&c, name)) return 0;
    return start ? xfcnget(name) : xfcnremove(name);
}

}  // namespace

u16 sssccmd(u8 *args, s16 kind, u8 **codepos) {
    u8 *c = args, sub = 0;
    if (!clipraw(&c, &sub)) return 0;
    switch (sub) {
    case 0: return loadandrun(c, codepos);
    case 1: return savecompiled(c);
    case 2: {
        uchar name[LSTR_BUF];
        if (!clipper(&c, name)) return 0;
        return scload(name, SCL_LIBRARY, nullptr, nullptr, nullptr) ? 1 : 0;
    }
    case 3: return attach(c, kind);
    case 4: {
        uchar name[LSTR_BUF];
        if (!clipper(&c, name)) return 0;
        return scopen(name, nullptr, nullptr, nullptr, SCL_WINDOW);
    }
    case 5:
        if (!pscwin) return 0;
        pscwin->field.k.field.flags |= EDF_CHANGED;
        return sccompile(pscwin->script, 0);
    case 6: {
        u8 on = 0;
        // A missing argument leaves on at 0 and so turns learn mode off; in subcommand 9 a missing
        // argument leaves allowabort unchanged.
        clipraw(&c, &on);
        sclearn(on);
        return pscwin ? 1 : 0;
    }
    case 7:
        cerror = lerror = 0;
        errcount = lasterror = 0;
        scerrstr[0] = 0;
        return 0;
    case 8: return unload(c);
    case 9: {
        u8 on = 0;
        if (clipraw(&c, &on)) allowabort = on;
        return 0;
    }
    case 10: return editattached(kind);
    case 11: return provider(c, true);
    case 12: return provider(c, false);
    default: return 0;
    }
}
