// Stand-in for graphic objects: records each call and answers plainly.
#include "standin/objects.h"
#include "objects/objects.h"
#include "standin/record.h"

STANDIN_LOG(objects)

void standin_objects_reset() { g_calls.clear(); }

s16 chcmd(u8 *a) { NOTEA(chcmd, standin_hex(a)); return 1; }
u16 ssslctgraph(u8 *a) { NOTEA(ssslctgraph, standin_hex(a)); return 1; }
u16 chset(u8 *args) { NOTEA(chset, standin_hex(args)); return 1; }
void *chgetgrafelt(s16 part) { NOTEA(chgetgrafelt, n(part)); return nullptr; }
