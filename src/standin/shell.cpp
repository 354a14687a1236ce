// Stand-in for the parts of the application shell that are not built yet
// (page records, the clipboard, external functions): records what it is asked and answers
// plainly.
#include "standin/shell.h"

#include <cstring>

#include "engine/clip.h"

#include "engine/valstack.h"
#include "lib/ustr.h"
#include "shell/page.h"
#include "shell/paint.h"
#include "shell/wind.h"
#include "shell/xclip.h"
#include "shell/window.h"
#include "shell/xfcn.h"
#include "standin/record.h"

STANDIN_LOG(shell)

namespace {
std::vector<s32> g_pids;  // the providers' process ids
// The system clipboard: what a test loaded, and what was put last.
u16 g_cbkind = 0;
std::string g_cbtext;
u16 g_cbwidth = 0, g_cbheight = 0;
u16 g_putkind = 0;
std::string g_puttext;
int g_puts = 0;
}  // namespace

void standin_shell_reset() {
    g_calls.clear();
    reset_window_state();
    g_pids.clear();
    g_cbkind = 0;
    g_cbtext.clear();
    g_cbwidth = g_cbheight = 0;
    g_putkind = 0;
    g_puttext.clear();
    g_puts = 0;
}

void WNFreePage(prpage *p) {
    NOTE(WNFreePage);
    if (p) if_free(&p->pgdata);
}

// No provider is started: every call gives the call error.
void xfcnexec(valrec *, u16 count, valrec *result, clstr, clstr) {
    NOTEA(xfcnexec, n(count));
    set_perr(result, EV_CALL);
}
u16 xfcninit() {
    NOTE(xfcninit);
    return 1;
}
void xfcnexit() { NOTE(xfcnexit); }
void remove_external(s32 pid) { NOTEA(remove_external, n(pid)); }
void standin_shell_provider_pids(const std::vector<s32> &pids) { g_pids = pids; }
u16 xfcnpids(s32 *pids, u16 max) {
    u16 n = 0;
    for (s32 p : g_pids)
        if (n < max) pids[n++] = p;
    return n;
}

// The event loop's watch (force 0) on every pass is not noted. Forced, the
// clipboard sheet is handed over as the X clipboard layer does.
void CBUpdateClipboard(s16 force) {
    if (!force) return;
    NOTEA(CBUpdateClipboard, n(force));
    apcvtclipboard();
}
void selection_clear_event(union _XEvent *) { NOTE(selection_clear_event); }

void CBShowClipboard() { NOTE(CBShowClipboard); }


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
        p->data = erralloc(u32(sizeof(pictdata)));  // a body without an image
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

void WNFreePicture(picture *p) {
    NOTE(WNFreePicture);
    if (!p) return;
    vxfree(p->data);
    p->data = nullptr;
}
