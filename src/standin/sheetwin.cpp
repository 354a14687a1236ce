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

