// Stand-in for the application shell: records what it is asked and
// answers plainly.
#include "standin/shell.h"

#include "engine/valstack.h"
#include "lib/ustr.h"
#include "shell/event.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "shell/xclip.h"
#include "shell/xfcn.h"
#include "standin/record.h"

STANDIN_LOG(shell)

namespace {
int g_abort_after = -1;
int g_iskey_after = -1;
int g_iskey_calls = 0;
uchar g_fontname[] = "\x09Helvetica";

// Counts one call of a check that answers 1 once `after` reaches 0.
u16 countdown(int &after) {
    if (after < 0) return 0;
    if (after == 0) return 1;
    after--;
    return 0;
}
}  // namespace

wind *pwin = nullptr;
wind *maccfocus = nullptr;
rctg deskrctg = {};
coor mousecoor = 0;
s32 screen_xperinch = 100, screen_yperinch = 100;

fontrec defappfont = {mkdrcolor(0, 0, 0, 1), 12, 0, g_fontname};
brush defbgbrush = {mkdrcolor(255, 255, 255, 1), mkdrcolor(255, 255, 255, 1)};
pen defpen = {mkdrcolor(0, 0, 0, 1), mkdrcolor(255, 255, 255, 1), 10};
border defbgborder = {};
border deffgborder = {};
view3d defview3d = {30, 20, 50, 50, 1001};
u16 askquit = 0;

void standin_shell_abort_after(int after) { g_abort_after = after; }
void standin_shell_iskey_after(int after) { g_iskey_after = after; }
int standin_shell_iskey_calls() { return g_iskey_calls; }

void standin_shell_reset() {
    g_calls.clear();
    g_abort_after = -1;
    g_iskey_after = -1;
    g_iskey_calls = 0;
    pwin = nullptr;
    maccfocus = nullptr;
    deskrctg = rctg{};
    mousecoor = 0;
    screen_xperinch = screen_yperinch = 100;
    askquit = 0;
}

void WNCloseWindow(wind *w) {
    NOTE(WNCloseWindow);
    for (wind **pp = &pwin; *pp; pp = &(*pp)->next) {
        if (*pp == w) {
            *pp = w->next;
            break;
        }
    }
    if (maccfocus == w) maccfocus = nullptr;
}

void WNInvalidateRectangle(wind *, const rctg *r) {
    NOTEA(WNInvalidateRectangle, r ? n(r->top) + "," + n(r->bottom) : "");
}

u16 WNAbort() { return countdown(g_abort_after); }

u16 WNIsKey() {
    g_iskey_calls++;
    return countdown(g_iskey_after);
}

void WNUpdateWindows() { NOTE(WNUpdateWindows); }

void WNFreePage(prpage *p) {
    NOTE(WNFreePage);
    if (p) if_free(&p->pgdata);
}

// No provider is started: every call gives the call error.
void xfcnexec(valrec *, u16 count, valrec *result, clstr, clstr) {
    NOTEA(xfcnexec, n(count));
    set_perr(result, EV_CALL);
}

void WNQuit() { NOTEA(WNQuit, n(askquit)); }
void CBShowClipboard() { NOTE(CBShowClipboard); }
void CBUpdateClipboard(s16 force) { NOTEA(CBUpdateClipboard, n(force)); }

// Nothing is known about free memory.
u32 memfree() { return 0; }
void OSEmergency(u16 on) { NOTEA(OSEmergency, std::to_string(on)); }
