// Stand-in for the worksheet window: records each call and answers plainly.
#include "standin/sheetwin.h"

#include "sheetwin/sheetwin.h"

#include "engine/sheet.h"
#include "standin/record.h"

STANDIN_LOG(sheetwin)

sswin *psswin = nullptr;
u16 painton = 1;
u16 sspntflags = 0;

void standin_sheetwin_reset() {
    g_calls.clear();
    psswin = nullptr;
    painton = 1;
    sspntflags = 0;
}

void initedit(sswin *, u16 f) { NOTEA(initedit, n(f)); }
void sseditblk(u16 a, u16 b) { NOTEA(sseditblk, n(a) + "," + n(b)); }
void sssetinvert(sswin *, u16 show) { NOTEA(sssetinvert, n(show)); }
void sseditchar(sswin *, u16 ch, u16 mods, u16 move) { NOTEA(sseditchar, n(ch) + "," + n(mods) + "," + n(move)); }
