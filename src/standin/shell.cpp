// Stand-in for the application shell: records what it is asked and
// answers plainly.
#include "standin/shell.h"

#include <cstring>

#include "engine/clip.h"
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
// The system clipboard: what a test loaded, and what was put last.
u16 g_cbkind = 0;
std::string g_cbtext;
u16 g_cbwidth = 0, g_cbheight = 0;
u16 g_putkind = 0;
std::string g_puttext;
int g_puts = 0;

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
    g_cbkind = 0;
    g_cbtext.clear();
    g_cbwidth = g_cbheight = 0;
    g_putkind = 0;
    g_puttext.clear();
    g_puts = 0;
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

// Nothing is known about free memory.
u32 memfree() { return 0; }

// ---- The system clipboard ----------------------------------------------------------

void standin_shell_clipboard_text(const std::string &text) {
    g_cbkind = CB_TEXT;
    g_cbtext = text;
}
void standin_shell_clipboard_picture(u16 width, u16 height) {
    g_cbkind = CB_PICTURE;
    g_cbwidth = width;
    g_cbheight = height;
}
void standin_shell_clipboard_kind(u16 kind) { g_cbkind = kind; }
u16 standin_shell_put_kind() { return g_putkind; }
const std::string &standin_shell_put_text() { return g_puttext; }
int standin_shell_puts() { return g_puts; }

u16 CBPutClipboard(const void *source, u16 kind) {
    NOTEA(CBPutClipboard, n(kind));
    g_puts++;
    g_putkind = kind;
    g_puttext.clear();
    if (kind == CB_TEXT && source) {
        const ctext *t = static_cast<const ctext *>(source);
        g_puttext.assign(reinterpret_cast<const char *>(t->text), t->len);
    }
    return 1;
}

u16 CBQryClipboard() {
    NOTE(CBQryClipboard);
    return g_cbkind;
}

u16 CBGetClipboard(void *dest, u16 kind, u16 *size) {
    NOTEA(CBGetClipboard, n(kind));
    if (kind != g_cbkind || !dest) return 0;
    if (kind == CB_TEXT) {
        uchar *b = static_cast<uchar *>(erralloc(u32(g_cbtext.size() + 1)));
        if (!b) return 0;
        memcpy(b, g_cbtext.data(), g_cbtext.size());
        b[g_cbtext.size()] = 0;
        ctext *t = static_cast<ctext *>(dest);
        t->len = u32(g_cbtext.size());
        t->text = b;
        return 1;
    }
    if (kind == CB_PICTURE) {
        picture *p = static_cast<picture *>(dest);
        p->data = erralloc(16);
        if (!p->data) return 0;
        p->kind = PICT_PIXELS;
        p->size = u32(g_cbwidth) * g_cbheight + 6;
        if (size) {
            size[0] = g_cbheight;
            size[1] = g_cbwidth;
        }
        return 1;
    }
    return 0;
}

// Forced, the clipboard sheet is handed over as the X clipboard layer does.
void CBUpdateClipboard(s16 force) {
    NOTEA(CBUpdateClipboard, n(force));
    if (force) apcvtclipboard();
}

void WNFreePicture(picture *p) {
    NOTE(WNFreePicture);
    if (!p) return;
    vxfree(p->data);
    p->data = nullptr;
}
