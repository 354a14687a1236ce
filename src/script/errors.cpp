// Showing errors and building the texts of parse errors.
#include "script/errors.h"

#include <cstring>

#include "controls/controls.h"
#include "engine/eval.h"
#include "engine/parse.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/script.h"

// Keeps the first parse error code set, turns it into a message with an optional position in
// front, and shows a pending error once, through the running script's error handler if that is
// free, else in a message box.
void setp_err(u16 code) {
    if (!p_err) p_err = code;
}

void ssdebug(u16 position) {
    uchar text[LSTR_BUF] = {0};
    char buf[LSTR_BUF];
    char fmt[LSTR_BUF];
    if (position) {
        cbufmess(1008, fmt);
        VX_sprintf(buf, fmt, position);
        text[0] = u8(std::strlen(buf));
        std::memcpy(text + 1, buf, text[0]);
    }
    char tok[128];
    std::strncpy(tok, token, 127);
    tok[127] = 0;
    uchar part[LSTR_BUF];
    if (p_err == 4 && tok[0]) {
        cbufmess(1009, fmt);
        VX_sprintf(buf, fmt, tok);
        part[0] = u8(std::strlen(buf));
        std::memcpy(part + 1, buf, part[0]);
    } else {
        bufmess(p_err, part);
    }
    ustrcat(text, part);
    serror(text, s16(p_err));
}

bool aperrorpending() { return cerror && errcount != lasterror; }

void apshowerror() {
    if (aperrorpending()) {
        // Noted before anything is shown, so a call from within the handler does not show the same
        // error again; an error that raises errcount further is pending anew.
        lasterror = errcount;
        if (curscrun && curscrun->script && schandlerfree(curscrun->script, SCH_ERROR)) {
            scmessage(curscrun->script, SCH_ERROR, nullptr);
            if (!curscrun) cerror = 0;
            return;
        }
        dlgmessage(scerrstr);
    }
    if (!curscrun) cerror = 0;
}
