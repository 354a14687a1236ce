// Script-window records for tests that need one in the window list without
// a display: the owner and the changed mark of the window's text.
#pragma once
#include <vector>

#include "controls/controls.h"
#include "graphics/graphics.h"
#include "lib/ustr.h"
#include "script/script.h"
#include "script/scwin.h"
#include "shell/wind.h"

inline std::vector<scwin *> &scwin_fakes() {
    static std::vector<scwin *> list;
    return list;
}

// A script window (kind 7) at the front (back: at the back) of the window
// list.
inline scwin *scwin_fake(wsrec *owner, u16 changed, bool back = false) {
    scwin *s = static_cast<scwin *>(erralloc(sizeof(scwin)));
    s->w.winkind = WKIND_SCRIPT;
    s->w.winclass = WCLASS_DOC;
    s->owner = owner;
    if (changed) s->field.k.field.flags |= EDF_CHANGED;
    wind **pp = &pwin;
    while (back && *pp) pp = &(*pp)->next;
    s->w.next = *pp;
    *pp = &s->w;
    scwin_fakes().push_back(s);
    return s;
}

// Unlinks and frees them (a test whose fake was closed by the script layer,
// which frees it, drops it from scwin_fakes() first); no current script
// window or learn window after.
inline void scwin_fakes_free() {
    for (scwin *s : scwin_fakes()) {
        for (wind **pp = &pwin; *pp; pp = &(*pp)->next)
            if (*pp == &s->w) {
                *pp = s->w.next;
                break;
            }
        if (curwin == &s->w) SSetPort(nullptr);  // no drawing into a freed window
        vxfree(s);
    }
    scwin_fakes().clear();
    pscwin = learnwind = nullptr;
    everywin = nullptr;
    sss = nullptr;
}
