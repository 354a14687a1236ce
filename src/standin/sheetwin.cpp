// Stand-in for the worksheet window: records each call and answers plainly.
#include "standin/sheetwin.h"

#include <functional>

#include "sheetwin/sheetwin.h"

#include <cstring>

#include "engine/clip.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "shell/page.h"
#include "standin/record.h"

STANDIN_LOG(sheetwin)

sswin *psswin = nullptr;
u16 painton = 1;
u16 sspntflags = 0;
u16 time_to_save = 0;

void standin_sheetwin_reset() {
    g_calls.clear();
    psswin = nullptr;
    painton = 1;
    sspntflags = 0;
    time_to_save = 0;
}

void sssetscrollbar(sswin *) { NOTE(sssetscrollbar); }
void initedit(sswin *, u16 f) { NOTEA(initedit, n(f)); }
void sseditblk(u16 a, u16 b) { NOTEA(sseditblk, n(a) + "," + n(b)); }
void sseditchar(sswin *, u16 ch, u16 mods, u16 move) { NOTEA(sseditchar, n(ch) + "," + n(mods) + "," + n(move)); }
void checksave() { NOTE(checksave); }
void sssetsaveevery(wsrec *) { NOTE(sssetsaveevery); }

// No worksheet window yet: its bars have nothing to scale.
u16 sswin_scroll_view(wind *, u16, sbsheet *) { return 0; }

void scrollsswin(sswin *, s16 code) { NOTEA(scrollsswin, n(code)); }
