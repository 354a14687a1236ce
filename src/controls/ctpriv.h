// Small helpers shared by the control files: twips at the current port's
// resolutions, rectangle tests and filled shapes.
#pragma once
#include "controls/controls.h"

#include <initializer_list>

// Twips to pixels at the current port's horizontal and vertical resolution.
inline s16 cth(s16 twips) { return t2d(curwin->port.zdpix, twips); }
inline s16 ctv(s16 twips) { return t2d(curwin->port.zdpiy, twips); }

// Point in a rectangle, edges included.
inline bool ctin(const rctg &r, coor p) {
    s16 h = coor_h(p), v = coor_v(p);
    return h >= r.left && h <= r.right && v >= r.top && v <= r.bottom;
}
inline rctg ctinset(rctg r, s16 by) {
    return rctg{s16(r.top + by), s16(r.left + by), s16(r.bottom - by), s16(r.right - by)};
}
inline coor cttl(const rctg &r) { return mkcoor(r.left, r.top); }
inline coor ctbr(const rctg &r) { return mkcoor(r.right, r.bottom); }
inline rctg ctrect(coor tl, coor br) { return rctg{coor_v(tl), coor_h(tl), coor_v(br), coor_h(br)}; }

// Fills the polygon through the points with the current brush.
void ctpolygon(std::initializer_list<coor> pts);
// Fills r with a brush.
void ctfill(const rctg &r, const brush &b);
// The frame's fill colour drawn solid.
brush ctsolidface(const ctrl *c);
// The frame's fill brush as it is.
inline brush ctface(const ctrl *c) { return brush{c->frame.fill, c->frame.fillback}; }
// Window kinds whose controls show their quick keys.
bool ctdialogwindow();
// Moves a thumb's pixels from old to now (along one axis) and fills what
// the new place leaves of the old one with face.
void ctmovethumb(const rctg &old, const rctg &now, bool vertical, const brush &face);
