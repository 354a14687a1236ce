// Stand-in for the application shell: records what it is asked and
// answers plainly.
#include "standin/shell.h"

#include "lib/ustr.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/wind.h"
#include "standin/record.h"

namespace {
standin_log g_calls;
int g_abort_after = -1;
uchar g_fontname[] = "\x09Helvetica";
}  // namespace

wind *pwin = nullptr;
wind *maccfocus = nullptr;

fontrec defappfont = {mkdrcolor(0, 0, 0, 1), 12, 0, g_fontname};
brush defbgbrush = {mkdrcolor(255, 255, 255, 1), mkdrcolor(255, 255, 255, 1)};
pen defpen = {mkdrcolor(0, 0, 0, 1), mkdrcolor(255, 255, 255, 1), 10};
border defbgborder = {};

const std::vector<std::string> &standin_shell_calls() { return g_calls.calls; }
int standin_shell_count(const std::string &name) { return g_calls.count(name); }
void standin_shell_abort_after(int after) { g_abort_after = after; }

void standin_shell_reset() {
    g_calls.calls.clear();
    g_abort_after = -1;
    pwin = nullptr;
    maccfocus = nullptr;
}

void WNCloseWindow(wind *w) {
    g_calls.note("WNCloseWindow");
    for (wind **pp = &pwin; *pp; pp = &(*pp)->next) {
        if (*pp == w) {
            *pp = w->next;
            break;
        }
    }
    if (maccfocus == w) maccfocus = nullptr;
}

void WNInvalidateRectangle(wind *, const rctg *r) {
    g_calls.note("WNInvalidateRectangle", r ? std::to_string(r->top) + "," + std::to_string(r->bottom) : "");
}

u16 WNAbort() {
    if (g_abort_after < 0) return 0;
    if (g_abort_after == 0) return 1;
    g_abort_after--;
    return 0;
}

void WNFreePage(prpage *p) {
    g_calls.note("WNFreePage");
    if (p) if_free(&p->pgdata);
}
