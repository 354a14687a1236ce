// Binding a sheet to a file, and the headless save to a name.
#include <cstring>

#include "engine/sheet.h"
#include "files/files.h"
#include "files/native.h"
#include "files/open.h"
#include "lib/chars.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/vxprintf.h"

namespace {
enum : u16 { ERR_OWNREADONLY = 1024, ERR_SAMEFILE = 1025 };
}

namespace {
bool usedbyother(clstr base, const wsrec *ws) {
    for (wsrec *o = firstws; o; o = o->next) {
        if (o == ws || !o->file.basename || !o->file.fullname) continue;
        if (cistrcmp(o->file.basename, base) == 0) return true;
    }
    return false;
}

// A name that leads to no file is reported by that name (as given, or the
// full path), as the open dialog does: several such errors in a row are
// then told apart.
void missing(const fcb &f) {
    clstr name = f.givenname ? f.givenname : f.fullname;
    char given[LSTR_BUF];
    u32 n = name ? name[0] : 0;
    if (n) std::memcpy(given, name + 1, n);
    given[n] = 0;
    char text[LSTR_BUF * 2];
    VX_sprintf(text, sizeof text, getcmessage(172), given);
    serrorc(text, -1);
}
}  // namespace

u16 ssfileinuse(clstr name, const wsrec *ws) {
    fcb nf{};
    nf.descriptor = -1;
    if (!name || FLSetFCB(&nf, name, 1, FLM_NOLOCK)) return 0;
    bool used = nf.basename && nf.basename[0] && usedbyother(nf.basename, ws);
    FLFreeFCB(&nf);
    if (used) error(ERR_SAMEFILE);
    return used;
}

u16 ssputfcb(clstr name, wsrec *ws, u16 mode) {
    fcb nf{};
    nf.descriptor = -1;
    if (FLSetFCB(&nf, name, 1, FLM_RW2)) {
        FLError();
        return 0;
    }
    nf.flags |= FLF_ANYKIND;  // a sheet under a system file's name is still found
    if (nf.basename && nf.basename[0] && usedbyother(nf.basename, ws)) {
        FLFreeFCB(&nf);
        error(ERR_SAMEFILE);
        return 0;
    }
    if (mode & 3) {
        fcb *own = &ws->file;
        bool open = (own->flags & FLF_OPEN) != 0;
        if (open && own->mode != FLM_RW1 && own->mode != FLM_RW2 && own->mode != FLM_RW3 && own->basename &&
            cistrcmp(own->basename, nf.basename) == 0) {
            FLFreeFCB(&nf);
            error(ERR_OWNREADONLY);
            return 0;
        }
        if (open) {
            if (ws->madefile) if_delete(own);
            else FLClose(own);
        }
        u32 st = (mode & 2) || FLExists(name) ? FLOpen(&nf) : FLCreate(&nf);
        if (st) {
            if ((mode & 4) && FLNotFound()) missing(nf);
            else if (mode & 4) FLError();
            FLFreeFCB(&nf);
            return 0;
        }
    }
    FLFreeFCB(&ws->file);
    ws->file = nf;
    return 1;
}

u16 sssaveto(u8 type, clstr name) {
    wsrec *ws = www;
    if (!ws || !name) return 0;
    if (type != 0) return sssaveforeign(type, name);
    if (ws->readonly) {
        error(ERR_RESTRICTEDSAVE);
        return 0;
    }
    bool exists = FLExists(name);
    if (!ssputfcb(name, ws, exists ? 6 : 5)) return 0;
    ws->madefile = !exists;
    if (!(ws->file.flags & FLF_OPEN) || (ws->file.mode != FLM_RW1 && ws->file.mode != FLM_RW2)) {
        error(ERR_OWNREADONLY);
        return 0;
    }
    s16 r = sswrvorlex();
    if (r == 1) ws->hasfile = 1;
    if (r == 1) ws->madefile = 0;
    return r == 1;
}
