// The About box, opened from the window manager's window menu.
#pragma once

void AboutBox();
