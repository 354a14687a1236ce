// The system clipboard for engine tests: a connection to the fixture's
// server with an application shell, as the start-up makes them, so that the
// clipboard sheet is handed over to the real X clipboard.
#pragma once
#include <gtest/gtest.h>
// after gtest
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <Xm/CutPaste.h>
#include <Xm/Xm.h>

#include <string>

#include "lib/ustr.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/xclip.h"
#include "support/xharness.h"
#include "support/xshell.h"

namespace sysclip {

// 1 when the clipboard can be used (opened now or before).
inline bool open() {
    static int state = 0;
    if (state) return state == 1;
    state = 2;
    std::string d = vxt::fixture_display();
    if (d.empty()) return false;
    if (!vxt::open_clip_shell(d.c_str())) return false;
    state = 1;
    return true;
}

// Puts text as another program would see it put; the text back from the
// clipboard (CR line ends), or "<none>".
inline void put(const std::string &text) {
    ctext t{u32(text.size()), reinterpret_cast<uchar *>(const_cast<char *>(text.data()))};
    ASSERT_EQ(CBPutClipboard(&t, CB_TEXT), 1);
}
inline std::string text() {
    ctext t{};
    if (!CBGetClipboard(&t, CB_TEXT, nullptr)) return "<none>";
    std::string s(reinterpret_cast<char *>(t.text), t.len);
    vxfree(t.text);
    return s;
}

// Puts a one-colour picture of the size.
inline void put_picture(u16 width, u16 height) {
    pictdata *d = static_cast<pictdata *>(erralloc(sizeof(pictdata)));
    d->ncolors = 1;
    d->width = width;
    d->height = height;
    d->colortab = static_cast<u8 *>(erralloc(4));
    d->colortab[0] = 200;
    d->pixels = static_cast<u8 *>(erralloc(u32(width) * height));
    picture p{u32(width) * height + 10, d, PICT_PIXELS};
    WNColorDicking(&p);
    ASSERT_EQ(CBPutClipboard(&p, CB_PICTURE), 1);
    WNFreePicture(&p);
}

// Puts an item of a format the program does not take.
inline void put_other() {
    Window w = Window(top_level_window);
    ASSERT_EQ(XmClipboardLock(display, w), ClipboardSuccess);
    XmString label = XmStringCreateLocalized(const_cast<char *>("other"));
    long item = 0;
    XmClipboardStartCopy(display, w, label, CurrentTime, nullptr, nullptr, &item);
    char bytes[] = "x";
    XmClipboardCopy(display, w, item, const_cast<char *>("OTHER_FORMAT"), bytes, 1, 0, nullptr);
    XmClipboardEndCopy(display, w, item);
    XmClipboardUnlock(display, w, True);
    XmStringFree(label);
}

}  // namespace sysclip
