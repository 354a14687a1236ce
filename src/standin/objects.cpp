// Stand-in for graphic objects: records each call and answers plainly.
#include "standin/objects.h"
#include "objects/objects.h"
#include "standin/record.h"

STANDIN_LOG(objects)

void standin_objects_reset() { g_calls.clear(); }
