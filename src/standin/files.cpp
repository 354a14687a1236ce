// Stand-in for worksheet files: records each call and answers plainly.
#include "standin/files.h"
#include "files/files.h"
#include "standin/record.h"

STANDIN_LOG(files)

void standin_files_reset() {
    g_calls.clear();
}

u16 ssopen(u8 *a, u8 **) { NOTEA(ssopen, standin_hex(a)); return 1; }
