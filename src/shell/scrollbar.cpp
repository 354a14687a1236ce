// Scroll bars of document windows: worksheet, script and help scales, and
// the callback that turns the bars' reasons into the windows' scroll and
// scroll-bar slots.
#include "shell/scrollbar.h"

#include <X11/Intrinsic.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <algorithm>

#include "help/help.h"
#include "script/scwin.h"
#include "sheetwin/sheetwin.h"
#include "shell/event.h"
#include "shell/wind.h"

namespace {

// In pixels. The scales raise shorter sliders to this length, but finish still cuts it to the
// trough, so a bar of 5 pixels gets a slider of 5 and a range of 0.
constexpr s32 MINSLIDER = 11;

// A bar's maximum is its trough, at least 1 pixel; the slider fits in it
// and is never shorter than 1 pixel; the value lies in 0..maximum - slider.
sbset finish(s32 trough, s32 slider, s32 value, s32 page, s32 incr) {
    // The order matters, since each limit rests on the one before. A trough of 0 ends as maximum
    // 1, slider 1, range 0, value 0, and scrollCB ignores a bar whose range is 0.
    sbset s;
    s.maximum = std::max(trough, 1);
    s.slider = std::clamp(slider, 1, s.maximum);
    s.range = s.maximum - s.slider;
    s.value = std::clamp(value, 0, s.range);
    s.page = std::max(page, 1);
    s.incr = std::max(incr, 1);
    return s;
}

// Part of a sheet in view; `empty` when the extent is 0.
double sheet_fraction(const sbsheet &v, double empty) {
    if (v.extent <= 0) return empty;
    double f = double(v.last - v.first) / double(v.extent);
    return std::clamp(f, 0.0, 1.0);
}

}  // namespace

// ---- The scales ---------------------------------------------------------------------

sbset sheet_scale(s32 trough, const sbsheet &v) {
    // With a trough of 200 and 25 of 100 units in view the slider is 50 and the range 150. An
    // empty sheet gets a fifth of the trough, here 40.
    s32 slider = std::max(s32(trough * sheet_fraction(v, 0.2)), MINSLIDER);
    return finish(trough, slider, 0, slider, 1);
}

// The position is taken as the bar's own value, without scaling. A slider raised to the minimum
// pages by 1: 2 percent of a trough of 200 is 4, so slider 11 and page 1.
sbset sheet_vpos(s32 trough, const sbsheet &v, s32 position) {
    s32 slider = s32(trough * sheet_fraction(v, 0.0));
    s32 page = slider;
    if (slider < MINSLIDER) slider = MINSLIDER, page = 1;
    // A view that ends at 32767 puts the slider at the very end, whatever the position. In a
    // trough shorter than the slider the difference is negative, and finish brings it back to 0.
    s32 value = v.last == 32767 ? trough - slider : std::min(position, trough - slider);
    return finish(trough, slider, value, page, 1);
}

// Unlike the vertical scale, the page here stays equal to the slider even when that was raised to
// the minimum.
sbset sheet_hpos(s32 trough, const sbsheet &v, s32 position, s32 present, bool moved) {
    s32 slider = std::max(s32(trough * sheet_fraction(v, 0.0)), MINSLIDER);
    // Unmoved, the bar keeps its value unless it lies beyond the new range.
    s32 value = moved ? std::min(position, trough - slider) : present > trough - slider ? 0 : present;
    return finish(trough, slider, value, slider, 1);
}

sbset edit_vscale(s32 trough, const sbedit &e) {
    s32 lh = std::max(e.lineheight, 1);
    s32 visible = (e.bottom - e.top) / lh;
    s32 total = std::max(e.lines + visible - 1, 1);  // lower than a line: 1
    s32 slider = s32(s64(trough) * visible / total);
    if (slider <= 10) slider = trough <= 10 ? trough : MINSLIDER;
    slider = std::min(slider, std::max(trough, 1));
    s32 rest = std::max(trough - slider, 0);
    s32 incr = rest / total;
    s32 page = s32(s64(rest) * visible / total);
    s32 value = s32(s64(trough) * e.first / total);
    if (value == 0 && e.first > 0) value = 1;
    return finish(trough, slider, std::min(value, trough - slider), page, incr);
}

// Without a positive left and right edge the fraction stays 0 and the slider is the minimum; text
// of no width fills the trough. A view of 300 on text of 600 in a trough of 200 gives slider 100
// and page 50.
sbset edit_hscale(s32 trough, const sbedit &e, s32 value) {
    double fraction = 0;
    if (e.left > 0 && e.right > 0)
        fraction = e.textwidth <= 0 ? 1.0 : std::clamp(double(e.right - e.left) / e.textwidth, 0.0, 1.0);
    s32 slider = std::max(s32(trough * fraction), MINSLIDER);
    slider = std::min(slider, std::max(trough, 1));
    if (value + slider > trough) value = trough - slider;
    // Text shifted sideways keeps the bar off 0, unless the slider fills the trough and finish
    // clamps the value to 0.
    if (value <= 0 && e.sideways) value = 1;
    s32 page = s32((trough - slider) * fraction);
    return finish(trough, slider, value, page, 1);
}

// Four lines are taken off the visible ones. With 24 visible, 77 lines and a trough of 200, denom
// is 100, slider 40, page 41 and increment 2.
sbset help_scale(s32 trough, const sbhelp &h, s32 position) {
    s32 lh = h.lastheight > 0 ? h.lastheight : 12;
    s32 visible = (h.bottom - h.top) / lh;
    s32 count = std::max(h.count, 1);  // an empty page counts one line
    double fraction = std::min(double(visible - 4) / count, 1.0);
    s32 denom = std::max(count + visible - 1, 1);
    s32 slider = s32(s64(trough) * (visible - 4) / denom);
    s32 page;
    // Windows of four lines or fewer also end here, so a negative fraction never reaches the page.
    if (slider <= 10) {
        slider = MINSLIDER;
        page = 1;
    } else {
        page = s32((trough - slider) * fraction);
    }
    position = std::max(position, 0);
    // The slider gives way, not the position: in a trough of 200, position 170 cuts a slider of 40
    // to 29, which leaves a range of 171.
    if (slider + position >= trough) slider = trough - position - 1;
    slider = std::max(slider, 1);
    s32 incr = (trough - slider) / count;
    return finish(trough, slider, position, page, incr);
}

// ---- Bars ---------------------------------------------------------------------------

s32 bar_trough(Widget bar) {
    unsigned char orientation = XmVERTICAL;
    Boolean arrows = True;
    Dimension width = 0, height = 0, shadow = 0, highlight = 0;
    XtVaGetValues(bar, XmNorientation, &orientation, XmNshowArrows, &arrows, XmNwidth, &width, XmNheight,
                  &height, XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight, nullptr);
    bool vertical = orientation == XmVERTICAL;
    s32 inset = shadow + highlight;
    s32 length = vertical ? height : width, thick = vertical ? width : height;
    // Arrows are taken as square, as long as the bar is thick inside its borders. A vertical bar
    // 16 by 200 with shadow 2 and no highlight has arrows of 12 and a trough of 172.
    s32 arrow = arrows ? std::max(thick - 2 * inset, 0) : 0;
    return std::max(length - 2 * (inset + arrow), 0);
}

namespace {

// All values go in one call, because the toolkit checks them against each other and a new value
// could lie outside the old range.
void apply(Widget bar, const sbset &s) {
    XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, int(s.maximum), XmNsliderSize, int(s.slider), XmNvalue,
                  int(s.value), XmNpageIncrement, int(s.page), XmNincrement, int(s.incr), nullptr);
}

// A plain cast would wrap 40000 to a negative number; this holds it at 32767.
s16 cut16(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

Widget vbar(wind *w) { return static_cast<Widget>(w->vsb); }
Widget hbar(wind *w) { return static_cast<Widget>(w->hsb); }

// Without positions the bars are only fitted, return to 0 and have their value slots set to -1, so
// the next horizontal position from 0 up counts as moved.
void sheet_bars(wind *w, bool positions, coor position) {
    sbsheet v;
    if (w->vsb && sswin_scroll_view(w, 0, &v)) {
        s32 t = bar_trough(vbar(w));
        sbset s = positions ? sheet_vpos(t, v, coor_v(position)) : sheet_scale(t, v);
        apply(vbar(w), s);
        w->vsbrange = cut16(s.range);
        // The slot keeps the position asked for, which may differ from the value the bar was
        // clamped to.
        w->vsbvalue = positions ? coor_v(position) : -1;
    }
    v = {};
    if (w->hsb && sswin_scroll_view(w, 1, &v)) {
        s32 t = bar_trough(hbar(w));
        s32 present = 0;
        // Read before apply, which always writes a value; an unmoved bar needs its present one
        // handed back.
        XtVaGetValues(hbar(w), XmNvalue, &present, nullptr);
        if (!positions) {
            sbset s = sheet_scale(t, v);
            apply(hbar(w), s);
            w->hsbrange = cut16(s.range);
            w->hsbvalue = -1;
        } else {
            // The horizontal value moves only when the position changed.
            s32 pos = coor_h(position);
            bool moved = pos != w->hsbvalue;
            sbset s = sheet_hpos(t, v, pos, present, moved);
            apply(hbar(w), s);
            w->hsbrange = cut16(s.range);
            if (s.range && moved) w->hsbvalue = cut16(s.value);
        }
    }
}

}  // namespace

void SCscale_vsb(wind *w) {
    sbedit e;
    if (!w || !w->vsb || !scwin_scroll_view(w, &e) || e.lines <= 0 || e.lineheight <= 0) return;
    sbset s = edit_vscale(bar_trough(vbar(w)), e);
    apply(vbar(w), s);
    w->vsbrange = cut16(s.range);
    w->vsbvalue = cut16(s.value);
}

// The value is in the bar's units, while SCscale_vsb works its value out from the first line in
// view.
void SCscale_hsb(wind *w, s32 value) {
    sbedit e;
    if (!w || !w->hsb || !scwin_scroll_view(w, &e)) return;
    sbset s = edit_hscale(bar_trough(hbar(w)), e, value);
    apply(hbar(w), s);
    w->hsbrange = cut16(s.range);
    w->hsbvalue = cut16(s.value);
}

void HPSetScrollPos(wind *w, s16 position) {
    sbhelp h;
    if (!w || !w->vsb || !hpwin_scroll_view(w, &h)) return;
    sbset s = help_scale(bar_trough(vbar(w)), h, position);
    apply(vbar(w), s);
    w->vsbrange = cut16(s.range);
    w->vsbvalue = cut16(s.value);
}

void scale_scroll_bars(wind *w) {
    if (!w) return;
    if (w->winkind == WKIND_SCRIPT) {
        SCscale_vsb(w);
        SCscale_hsb(w, 0);
    } else if (w->winkind == WKIND_HELP) {
        HPSetScrollPos(w, 1);
    } else {
        sheet_bars(w, false, 0);
    }
}

void size_scroll_bars(wind *w) { scale_scroll_bars(w); }

// For a script only the horizontal part of the position counts; the vertical bar follows the
// window's own first line.
void WNSetScrollPos(wind *w, coor position) {
    if (!w) return;
    if (w->winkind == WKIND_SCRIPT) {
        SCscale_vsb(w);
        SCscale_hsb(w, coor_h(position));
    } else if (w->winkind == WKIND_HELP) {
        HPSetScrollPos(w, coor_v(position));
    } else {
        sheet_bars(w, true, position);
    }
}

// ---- The callback -------------------------------------------------------------------

void scrollCB(Widget bar, void *, void *call) {
    if (dialog_win || !bar || !call) return;
    wind *w = nullptr;
    for (wind *p = pwin; p && !w; p = p->next)
        if (p->vsb == bar || p->hsb == bar) w = p;
    if (!w) return;
    s16 horizontal = w->hsb == bar;
    // The range slots are those last stored by the scaling functions, so a bar with nothing to
    // scroll calls no slot.
    if ((horizontal ? w->hsbrange : w->vsbrange) == 0) return;
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
    int maximum = 0, slider = 0, value = 0;
    Dimension shadow = 0;
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, XmNvalue, &value, XmNshadowThickness,
                  &shadow, nullptr);
    // The highest value passed on is one below the bar's own end: maximum 200 and slider 50 give
    // at most 149.
    auto clamp_value = [&](int v) { return s16(std::clamp(std::min(v, maximum - slider - 1), 0, 32767)); };
    // Codes for scroll are odd for the vertical bar and even for the horizontal: 1 and 2 step
    // back, 3 and 4 step on, 5 and 6 page back, 7 and 8 page on. For scrollbar, 0 is a drag under
    // way and 1 a settled value.
    switch (cb->reason) {
        case XmCR_VALUE_CHANGED:
            if (!w->funcs.scrollbar) break;
            if (cb->pixel == 10000)
                w->funcs.scrollbar(w, horizontal, 2, 0);
            else
                w->funcs.scrollbar(w, horizontal, 1, clamp_value(cb->value));
            break;
        case XmCR_DRAG:
            if (w->funcs.scrollbar) w->funcs.scrollbar(w, horizontal, 0, clamp_value(cb->value));
            break;
        case XmCR_INCREMENT:
            // Set before the slot runs, and only while the slider is at least two shadows short of
            // the end: with maximum 200, slider 50 and shadow 2, up to value 146.
            if (cb->pixel == 0 && value <= maximum - slider - 2 * shadow) scroll_incr_down = 1;
            if (w->funcs.scroll) w->funcs.scroll(w, horizontal ? 4 : 3, 0);
            break;
        case XmCR_DECREMENT:
            if (cb->pixel != 20000 && value == 0) scroll_decr_down = 1;
            if (w->funcs.scroll) w->funcs.scroll(w, horizontal ? 2 : 1, 0);
            break;
        case XmCR_PAGE_INCREMENT:
            if (w->funcs.scroll) w->funcs.scroll(w, horizontal ? 8 : 7, 0);
            break;
        case XmCR_PAGE_DECREMENT:
            if (w->funcs.scroll) w->funcs.scroll(w, horizontal ? 6 : 5, 0);
            break;
        default: break;  // to top, to bottom: nothing
    }
}
