// The open command's new sheet: a sheet named by the user (bound to its
// file at once) or by the default name with a counter, in a new window.
#include <cstring>
#include <string>

#include "engine/sheet.h"
#include "files/files.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/vxprintf.h"
#include "sheetwin/sheetwin.h"
#include "shell/startup.h"

namespace {
enum : u16 { TXT_SHEETNAME = 1081, TXT_SHEETNAMEN = 1082 };

bool sheetnamed(const uchar *name) {
    for (wsrec *ws = firstws; ws; ws = ws->next)
        if (ws->file.basename && cistrcmp(ws->file.basename, name) == 0) return true;
    return false;
}

void setname(const char *t, uchar *out) {
    size_t n = std::strlen(t);
    if (n > LSTR_MAX) n = LSTR_MAX;
    out[0] = uchar(n);
    std::memcpy(out + 1, t, n);
    out[n + 1] = 0;
}
}  // namespace

u16 ssnewsheet(clstr given, const rctg *place) {
    uchar name[LSTR_BUF + 1];
    bool named = given && given[0];
    if (named) {
        std::memcpy(name, given, given[0] + 1u);
        name[given[0] + 1] = 0;
    } else {
        setname(cgetmess(s16(TXT_SHEETNAME)), name);
        for (u32 k = 2; sheetnamed(name) && k < 65535; k++) {
            char b[LSTR_BUF];
            VX_sprintf(b, sizeof b, cgetmess(s16(TXT_SHEETNAMEN)), k);
            setname(b, name);
        }
    }
    // A given name is bound to its file at once (an existing one is opened,
    // never emptied); the default name is bound to nothing yet.
    wsrec *ws = nullptr;
    wsrec *before = www;
    if (!ssnewws(name, 1, &ws, named ? 5 : 0) || !ws) return 0;
    if (!display) {  // no window system: the sheet alone
        www = ws;
        return 1;
    }
    if (!sswincreate(ws, place, 0)) {
        free_ws(ws, 1);
        www = before;
        sssetpsswin();
        return 0;
    }
    return 1;
}
