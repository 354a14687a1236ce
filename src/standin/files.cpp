// Stand-in for worksheet files: records each call and answers plainly.
#include "standin/files.h"
#include "files/files.h"
#include "standin/record.h"

STANDIN_LOG(files)

void standin_files_reset() {
    g_calls.clear();
}

u16 ssopen(u8 *, u8 **) { NOTE(ssopen); return 1; }
s16 sssave(u8 *, s16 kind) { NOTEA(sssave, n(kind)); return 1; }
