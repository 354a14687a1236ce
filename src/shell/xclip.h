// The X clipboard as the other layers use it: text and pictures put, asked
// for and got back, the watcher and the viewer.
#pragma once
#include "lib/vxtypes.h"

// Shows the clipboard viewer window.
void CBShowClipboard();
// The watcher of the event loop: hands the clipboard sheet over when
// another client's contents are older than ours, or at once when forced
// (cut, copy and the editor's paste force it).
void CBUpdateClipboard(s16 force);

struct picture;

// A counted text: the length and the bytes (owned by the holder).
struct ctext {
    u32 len;
    uchar *text;
};

// Kinds of clipboard contents.
enum { CB_NONE = 0, CB_TEXT = 1, CB_PICTURE = 2 };

// Puts a counted text (kind 1, internal character set) or a picture
// (kind 2) on the system clipboard. 1, or 0.
u16 CBPutClipboard(const void *source, u16 kind);
// Empties the system clipboard before a new put.
void CBClearClipboard();
// What the system clipboard holds: 1 text, 2 a picture, 0 nothing usable.
u16 CBQryClipboard();
// Gets the contents when they are of the kind asked for: kind 1 into a
// counted text (newly allocated, one NUL byte after the text, CR line
// ends), kind 2 into a picture handle and, when size is given, its
// height and width in pixels. 1, or 0.
u16 CBGetClipboard(void *dest, u16 kind, u16 *size);
