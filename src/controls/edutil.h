// Helpers shared by the text-edit engine's files.
#pragma once
#include "controls/edit.h"

// Resolutions of the current port (horizontal, vertical).
s16 edhres();
s16 edvres();
// d = a copy of s that owns its family name; 0 out of memory.
u16 edcopyfont(fontrec *d, const fontrec *s);
// Grows a table of entry-byte entries to hold need, step by step; 0 when
// it cannot (reported), the table unchanged.
u16 edgrowtable(void **p, s16 *cap, s16 need, s16 step, u32 entry);
template <class T> inline u16 edgrow(T **p, s16 *cap, s16 need, s16 step) {
    void *q = *p;
    u16 r = edgrowtable(&q, cap, need, step, sizeof(T));
    *p = static_cast<T *>(q);
    return r;
}
// Sets font index on the port (index 0 when out of range).
void edsetfontof(ctrl *c, s16 index);
// The field's face is transparent (fill pattern 0).
u16 edtransparent(const ctrl *c);
// The current port is the active window.
u16 edwinactive();
// Re-measures the visible entry of that line when it is shown.
void edrelayline(ctrl *c, s16 line);

// The wrap width the field's inner rectangle, margins and scroll bar give.
s16 edwrapfor(ctrl *c);
// The record is a made edit record (not a zero-filled one).
inline bool edok(const ctrl *c) {
    const edrec *e = c ? &c->k.field : nullptr;
    return e && e->text && e->runs && e->lines && e->visible && e->fonts && e->paras;
}
// The field's own scroll bar's rectangle in the field's coordinates.
rctg edsbrect(ctrl *c);
