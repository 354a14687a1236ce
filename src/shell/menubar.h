// The Motif menu bar that shows the menu bar record of the scripts.
#pragma once
#include "lib/vxtypes.h"

struct mnbar;
struct mnlist;
struct mnitem;
struct _WidgetRec;
struct wind;
union _XEvent;

// The menu bar record being shown, null until a script shows one.
extern mnbar *maccmenubar;
// Set when a menu cascades; the next choice consumes it.
extern u16 menu_ready_willing_able;
// 1 when the shown bar has change bits that its widgets must follow.
u16 MNBarChanged(mnbar *bar);
// Makes the bar the displayed one; 0 when building a list failed.
u16 MNShowBar(mnbar *bar);
// Applies the change bits of the shown bar to its widgets. 1.
u16 MNUpdateBar(mnbar *bar);
// Destroys the menu widgets whose destruction was deferred to idle time.
void MNDestroyDeferred();
// Widgets waiting in the deferred lists (tests).
u32 MNDeferredCount();
// The widgets of the shown bar (tests): item i of list l, list l's
// cascade on the bar, the submenu pane of item i of list l. The item and
// pane accessors make a list's items when its pane was never posted.
// MNListBuilt: 1 when list l's items have been made.
_WidgetRec *MNItemWidget(u16 list, u16 item);
_WidgetRec *MNListEntry(u16 list);
_WidgetRec *MNSubPane(u16 list, u16 item);
u16 MNListBuilt(u16 list);
// Hands an item chosen by a quick key to the menu-choice path.
void do_menu_event(mnlist *list, mnitem *item);
// 1 when the character (external set) is the mnemonic of a list on the
// shown bar.
u16 verify_mnemonic(u8 c);
// Opens the shown bar from a key press in window w: the top-level strip
// raised (mapped when iconified), the keyboard focus on the bar, the key
// sent to it (before the focus moves for F10); the focus goes back to w
// after the choice.
void MNKeyboardOpen(wind *w, union _XEvent *e, u16 f10);
// True for the user's release of the mnemonic key that opened the bar,
// and for its auto-repeat while held, which the loop passes over: the open
// list would take the key, without Alt, as the mnemonic of one of its
// items. Any other key or a button press ends the wait.
bool MNDropsOpeningKey(union _XEvent *e);
// The whole bar sensitive or not (file dialogs turn it off).
// Gives the widget and everything in it the look of menu items: the
// program's foreground, background and font, and dimmed texts in grey.
void MNApplyLook(struct _WidgetRec *w);
void enablemenus();
void disablemenus();
// Copies text to out (256 bytes, length-prefixed) without the "~"
// markers; the character after the last "~" is the mnemonic; 1 when there
// was one. A "~" at the end ends the copy.
u8 parse_menu_label(clstr text, lstr out, u8 *mnemonic);
