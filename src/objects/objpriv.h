// Helpers shared by the files of the object layer.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"

struct chart;
struct sswin;
struct wsrec;
struct grlay;

// A value saturated to 16 bits.
s16 sat16(s64 v);
// Runs fn for every sheet window showing ws.
void forsheetwins(wsrec *ws, void (*fn)(sswin *w, void *arg), void *arg);
// A relative point (0..16383) inside r, in pixels, as drawing maps it.
coor relpix(const rctg *r, coor rel);
// Start and end of a line drawn in r, by its flags.
void linecorners(const chart *line, const rctg *r, coor *start, coor *end);
// The mouse and drag state back to its start.
void objstate_reset();
// The pen width of an object in pixels of the current window (0 none).
s16 penpixels(s16 twips);
