// The open and save file dialogs of the open and save commands.
#pragma once
#include "lib/vxtypes.h"

// Lets the user pick an existing file. path: 256-byte buffer for the chosen
// path (length-prefixed, internal character set). filter 1: the worksheet
// filter, else the script filter. suffix 1061: the script word ends the
// title, else message 47. title: text 1064, 1065 or 1066 begins it, else
// text 1062. 1 when a file was chosen.
u16 FLOpenDialog(lstr path, u16 filter, u16 suffix, u16 title);
// Lets the user type or pick a name and a format. name: the default on
// entry, the chosen path on success. formats: label texts 1051-1058 ended
// by 0 (at most 8). index: the format shown first, then the one chosen.
// 1 when a name was accepted.
u16 FLSaveDialog(lstr name, const u16 *formats, u16 *index);

// The path (NUL-terminated, external characters, a 1024-byte buffer) ends
// in the extension of format label n afterwards: 1. With replace set a
// known extension is replaced and any other ending gets the extension
// appended (then 0). A path that would not fit is left unchanged (0).
u16 checkextension(char *path, u16 n, u16 replace);
// Canonical form of a directory path in place (1024-byte buffer); left as
// typed when it cannot be resolved.
void rmDots(char *path);
// The current filter of a kind (1 worksheets, else scripts), read from
// VORLEX_WS_FILTER and VORLEX_SS_FILTER at the first call.
const char *GetFilter(u16 kind);
// The filter field's directory made canonical and listed (a callback of
// the dialogs' filter button that neither dialog attaches).
struct _WidgetRec;
void filefilterCB(_WidgetRec *dialog, void *client, void *call);
// Forgets the filters read (tests).
void filedlg_reset_filters();
// 1 while a file dialog is up (tests).
u16 filedlg_up();
// The shell of the file dialog that is up, else null: the boxes it shows
// belong to it.
_WidgetRec *filedlg_shell();
// Cancels the dialog that is up, as its Cancel button would (tests).
void filedlg_cancel();
