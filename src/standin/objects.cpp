// Stand-in for graphic objects: records each call and answers plainly.
#include "standin/objects.h"
#include "objects/objects.h"
#include "standin/record.h"

STANDIN_LOG(objects)

void standin_objects_reset() { g_calls.clear(); }

void chinit() { NOTE(chinit); }
s16 chcmd(u8 *a) { NOTEA(chcmd, standin_hex(a)); return 1; }
u16 ssslctgraph(u8 *a) { NOTEA(ssslctgraph, standin_hex(a)); return 1; }
u16 chset(u8 *) { NOTE(chset); return 1; }
u16 chcreate(blk *, u8 *, s16 kind, chart *, s16 quiet) { NOTEA(chcreate, n(kind) + "," + n(quiet)); return 0; }
u16 chcopy(u16, u16, wsrec *, mkblk *, u16, u16, wsrec *, mkblk *) { NOTE(chcopy); return 1; }
void chlistfree(chart *) { NOTE(chlistfree); }
void chfree(wsrec *) { NOTE(chfree); }
void *chgetgrafelt(s16 part) { NOTEA(chgetgrafelt, n(part)); return nullptr; }
void grknobs(s16 show, s16 forget) { NOTEA(grknobs, n(show) + "," + n(forget)); }
void grlinkmkblks() { NOTE(grlinkmkblks); }
void invalcharts(s16 whole) { NOTEA(invalcharts, n(whole)); }
void ssgrlayout(wsrec *) { NOTE(ssgrlayout); }
