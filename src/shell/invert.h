// The caret of the front window, drawing in exclusive-or mode, rectangle
// copies within a window, and greying. Rectangles and points are in the
// current port's coordinates.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"

struct wind;

// The caret becomes the one-pixel column at point from (point's vertical
// position - the font's ascent) down one line height, cut by clip; 0 when
// nothing is left.
u16 WNSetCaret(wind *w, coor point, const rctg *clip);
// The caret is to be shown when its rectangle is not empty.
void WNShowCaret(wind *w);
// Not shown; the focus window's caret is erased at once.
void WNHideCaret(wind *w);

u16 WNInvertFillRectangle(rctg r);
// Frames r with a dashed line (the pixels of r's edges).
u16 WNInvertFrameRectangle(rctg r);
// The arc of the oval in r, start and extent in tenths of a degree; 0 when
// the extent or the rectangle's width or height is 0.
u16 WNInvertArc(rctg r, s16 start, s16 extent);
// A line from the pen to point; the pen moves there.
u16 WNInvertTo(coor point);
// Adds point to the spline ring and draws its segment as 10 lines.
u16 WNInvertSpline(coor point);
// Copies the pixels of s1..s2 to d1 when the source is wholly visible;
// otherwise d1..d2 is queued for painting.
void WNCopyRectangle(coor s1, coor s2, coor d1, coor d2);
// Lays the white dots of pattern 23 over r.
void WNGhostRectangle(rctg r);

// The clock second the caret blinks by (time() unless a test replaces it).
extern s64 (*caret_clock)();
