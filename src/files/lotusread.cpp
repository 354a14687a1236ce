#include "files/lotus.h"
u16 ssrdlotus() { return 0; }
