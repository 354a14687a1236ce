// The foreign kinds that open and save hand on. A kind whose reader or
// writer is not here yet records error 1276 (reading) or fails with the
// same text (writing).
#include "files/native.h"
#include "files/open.h"
#include "lib/messages.h"

u16 ssreadforeign(u16, wsrec *) {
    error(ERR_NOTREAD);
    return 0;
}

u16 sssaveforeign(u8, clstr) {
    error(ERR_NOTREAD);
    return 0;
}
