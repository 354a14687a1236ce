// Command entry: every line the program runs for the user is recorded in
// learn mode, compiled as a one-line script and run at once.
#include <cstring>
#include <string>

#include "graphics/graphics.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/trace.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"
#include "script/scwin.h"

namespace {
enum : u16 { CURSOR_BUSY = 5 };
enum : u16 { CMDLINE_FLAGS = SCF_EMERGENCY | SCF_CALLER | SCF_RUNNOW | SCF_NODUP | SCF_FREEFCB };
}  // namespace

u16 sscommand(const char *text) {
    const u32 before = errcount;
    if (!text || !*text) return errcount == before;
    const u16 keepcursor = curcursor;
    WNSetCursor(CURSOR_BUSY);
    sswin *keepw = curw;
    // Passwords reach neither the trace nor the learn window.
    const std::string shown = maskpasswords(text);
    vxtrace_command(text);
    const char *p = text;
    if (*p == '+') p++;
    if (*p == '@') p++;
    else sclearntext(shown.c_str() + (p - text), 0);
    scriptrec rec{};
    scload(nullptr, CMDLINE_FLAGS, p, nullptr, &rec);
    curw = keepw;
    WNSetCursor(keepcursor);
    return errcount == before;
}

u16 apcommand(const char *text) { return sscommand(text); }

u16 sspcommand(clstr text) {
    char buf[LSTR_BUF];
    u32 n = text ? text[0] : 0;
    if (n) std::memcpy(buf, text + 1, n);
    buf[n] = 0;
    return sscommand(buf);
}

u16 ssncommand(u16 n) {
    char buf[LSTR_BUF];
    cbufmess(n, buf);
    return sscommand(buf);
}
