// Stand-in for worksheet files: records each call and answers plainly.
#include "standin/files.h"
#include "files/files.h"
#include "standin/record.h"

STANDIN_LOG(files)

u16 recalconopenflag = 0;

void standin_files_reset() {
    g_calls.clear();
    recalconopenflag = 0;
}

u16 ssopen(u8 *a, u8 **) { NOTEA(ssopen, standin_hex(a)); return 1; }
s16 sssave(u8 *a, s16 kind) { NOTEA(sssave, n(kind) + "," + standin_hex(a)); return 1; }
u16 ssputfcb(clstr name, wsrec *, u16 mode) {
    NOTEA(ssputfcb, (name ? std::string(reinterpret_cast<const char *>(name + 1), name[0]) : "null") + "," + n(mode));
    return 1;
}
u16 ssrdascii(seqfcb *) { NOTE(ssrdascii); return 1; }
u16 sssavewriter(const u8 *, u32 count) { NOTEA(sssavewriter, n(long(count))); return 1; }
