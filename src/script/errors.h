// Turning parse errors into recorded errors.
#pragma once
#include "lib/vxtypes.h"

// Records the parse error in p_err; position is a line number or 0.
void ssdebug(u16 position);
// Sets p_err to the code unless one is set already.
void setp_err(u16 code);
// Shows the pending error, if any, once.
void apshowerror();
// Whether an error waits to be shown.
bool aperrorpending();
