// The print preview's parts that tests reach; PRPrintPreview itself is in
// graphics.h.
#pragma once
#include "controls/controls.h"
#include "graphics/graphics.h"

// The buttons in their order along the bottom.
enum : u16 { PREV_PREVIOUS = 0, PREV_NEXT = 1, PREV_GOTO = 2, PREV_PRINT = 3, PREV_EXIT = 4, PREV_NBUTTONS = 5 };

// Dots at dpi to twips, rounded, never 0 for a size that is not 0.
s32 prevd2t(s16 dpi, s32 dots);
// The preview's every-instance painter of its buttons.
void prcteveryinstance(ctdrawfn fn, ctrl *c);
// Renders the page shown into the preview window; the page callback's
// answer (non-zero: a further page follows). A failed rendering ends the
// preview.
u16 repaint_preview(wind *w);
// Runs the Go to command line (tests replace it).
extern u16 (*prevrun)(const char *text);

// While a preview is up: the page shown, its window, a button's rectangle
// and flags.
u16 preview_page();
wind *preview_window();
// The rectangle of the preview window where the printable area was last drawn.
rctg preview_printable();
const rctg *preview_button(u16 n);
u8 preview_button_flags(u16 n);
