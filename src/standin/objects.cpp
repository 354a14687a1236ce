// Stand-in for graphic objects: records each call and answers plainly.
#include "standin/objects.h"
#include "objects/objects.h"
#include "standin/record.h"

STANDIN_LOG(objects)

void standin_objects_reset() { g_calls.clear(); }

// Until the object tools land the object layer takes no mouse or key event.
u16 chmdown(sswin *, coor, u16) { return 0; }
u16 chmmove(sswin *, coor, u16) { return 0; }
u16 chmup(sswin *, coor, u16) { return 0; }
u16 chmovekey(sswin *, s16, u16) { return 0; }
