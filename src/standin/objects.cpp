// Stand-in for graphic objects: records each call and answers plainly.
#include "standin/objects.h"
#include "objects/objects.h"
#include "standin/record.h"

STANDIN_LOG(objects)

namespace {
void *g_grafelt[3] = {};
}
void standin_objects_grafelt(void *g, void *series, void *axis) {
    g_grafelt[0] = g;
    g_grafelt[1] = series;
    g_grafelt[2] = axis;
}

void standin_objects_reset() {
    g_calls.clear();
    standin_objects_grafelt(nullptr, nullptr, nullptr);
}

u16 ssslctgraph(u8 *a) { NOTEA(ssslctgraph, standin_hex(a)); return 1; }
u16 chset(u8 *args) { NOTEA(chset, standin_hex(args)); return 1; }
void *chgetgrafelt(s16 part) {
    NOTEA(chgetgrafelt, n(part));
    return part == 0 ? g_grafelt[0] : part == 4 ? g_grafelt[1] : part == 6 ? g_grafelt[2] : nullptr;
}
void chgrlabels(graf *) { NOTE(chgrlabels); }

// Until the object tools land the object layer takes no mouse or key event.
u16 chmdown(sswin *, coor, u16) { return 0; }
u16 chmmove(sswin *, coor, u16) { return 0; }
u16 chmup(sswin *, coor, u16) { return 0; }
u16 chmovekey(sswin *, s16, u16) { return 0; }
