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

// The state of the one gesture at a time: tracking state, event bits, the
// knob, rubber, rigid and creation statics.
struct objstate {
    s16 MoveAct;
    u16 chflags;
    // knob drags
    rctg Knob_outside;
    coor Knob_refpt, Knob_basept, Knob_offset;
    u16 chdegenx, chdegeny;
    rctg Knob_limit;
    u16 linecorner;
    // polygon points
    chart *curPly;
    rctg curPlyRect;
    s16 curPlyKnob;
    u16 curPlyMode;
    coor RubSpln[7];
    coor offrubSpln;
    u16 rubSpon;
    // rubber rectangle and rigid outline
    rctg rubber;
    u16 rubon;
    rctg RigBox;
    coor RigSiz, RigRef, RigStart;
    rctg RigLim;
    u16 rigon;
    // creation
    coor startloc, endloc;
    u16 LnOn;
    coor ArcStart, CurArc;
    s16 ArcState;
    u16 ArcOn;
    coor OvalStart, CurOval;
    u16 OvalOn;
    coor *polybuf;
    s16 polysides;
    coor rubanchor;
    rctg rubit;
    // the pointer's last two positions
    s16 prev_mx, prev_my, last_mx, last_my;
};
extern objstate gst;
// The pick tolerances of the current window.
s16 tolh();
s16 tolv();
// The pen width of an object in pixels of the current window (0 none).
s16 penpixels(s16 twips);
