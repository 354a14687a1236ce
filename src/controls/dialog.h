// Script dialogs: making, placing, showing and removing them, their
// selections, the window handlers, and the answers of headless runs.
#pragma once
#include "controls/controls.h"

extern u16 nrdlgs;       // modal dialogs whose loops run
extern u16 indgmessage;  // a message box is up

// ---- Dialog records ------------------------------------------------------------

// Makes a dialog (flags 1 modal, 2 titled modeless), the only selected
// one; 1, or 0 out of memory.
u16 MakeDialog(clstr title, coor topleft, coor botright, u8 flags);
// The rectangle from twips (negative left or top: centred across, a third
// down); the open window follows.
void PositionDialog(dlgrec *d, coor topleft, coor botright);
void RemoveDialog(dlgrec *d);
void dginit(dlgrec *d);
// The control's rectangle in its dialog; 0 when not shown or not there.
u16 findrect(dlgrec *d, ctrl *c, rctg *out);
// Moves the focus from current (or none) to next (or on).
void dgdeactivate(dlgrec *d, ctrl *current, ctrl *next);
// Every number wheel of the dialog brought into its limits and shown again.
void fixnumwhls(dlgrec *d);
// The every-instance painter of dialogs.
void dgcteveryinstance(ctdrawfn fn, ctrl *c);
void SetControlEvents(dlgrec *d, u16 number, void (*callback)(ctresp *));
// The dialog's entry of a control, or null.
dlgitem *dgitemof(dlgrec *d, const ctrl *c);
// Neither hidden, inactive nor dimmed.
bool dgusable(const ctrl *c);
// The key target (and its keyboard mark) becomes c.
void dgsetkeytarget(dlgrec *d, ctrl *c);
// 1 while the dialog is in DialogBoxes.
u16 validdlg(const dlgrec *d);
// The dialog response: its script, then its callback.
void do_response(u16 event, dlgrec *d, ctrl *c, const coor *p, u16 mods);

// ---- Selections -----------------------------------------------------------------

u16 DGAddSel(dlgrec *d);
void DGDelSel(dlgrec *d);
u16 DGSel(clstr title);
u16 DGSelAll();
void DGRemAllSels();
u16 DGAddCtrlSel(dlgrec *d, const dlgitem *item);
u16 DGSelCtrl(dlgrec *d, u16 number);
u16 DGSelCtrlName(dlgrec *d, clstr name);
u16 DGSelAllCtrls(dlgrec *d);
void DGRemAllCtrlSels(dlgrec *d);
void paint_dlg(dlgrec *d);
void paint_all_dlgs();
void rem_sel_ctrls(dlgrec *d);
// The first selected button becomes the default control with the default
// border, its rectangle adjusted to keep its inside in place.
void dgsetdefault(dlgrec *d);

// ---- Window handlers ----------------------------------------------------------

extern const docfuncs DialogResponses;
void DialogMDown(wind *w, coor p, u16 mods);
void DialogMUp(wind *w, coor p, u16 mods);
void DialogCharKey(wind *w, u8 ch, u16 mods);
void DialogMoveKey(wind *w, s16 code, u16 mods);
void DialogScroll(wind *w, s16 code, u16 mods);
void DialogIdle(wind *w);
void DialogPaint(wind *w, coor topleft, coor botright);

// ---- Control command --------------------------------------------------------

extern dlgrec *pdialog;  // the dialog whose controls are being changed
// One change of the control command on one control.
u16 do_cmd(u8 *bytes, ctrl *c, u16 *paint, ctpainter painter);

// ---- Message boxes ------------------------------------------------------------

// The box's size in twips: width W, text height T, button band B.
void dgmessagesize(clstr text, u16 nbuttons, s16 *W, s16 *T, s16 *B);
void ev_messdlg(ctresp *r);

// ---- Answers without a display ------------------------------------------------
// Headless runs (and tests) answer message boxes from a queue: each box
// takes the next answer; with none queued a box answers its default
// button's position (1 with buttons but no default, else 0). Every box
// asked for is logged.
struct dganswerlog {
    uchar text[LSTR_BUF];
    uchar title[LSTR_BUF];
    u16 nbuttons;
    uchar buttons[8][LSTR_BUF];
    s16 def, cancel;
    s16 answer;
    u16 notice;  // a one-button notice
};
void dgqueueanswer(s16 answer);
void dgclearlog();
u16 dglogcount();
const dganswerlog *dglogentry(u16 i);
// 1 when boxes answer from the queue (no display, or answers queued).
u16 dgscripted();
// 1 when a box would answer without anyone: scripted, with no answer queued.
u16 dgunattended();
// 1 while answers wait in the queue.
u16 dganswersqueued();
// Modal dialogs answer from the text answers (controls.h) the same way: 1
// without a display or with answers pushed. The next answer fills the
// fields and number wheels in list order (its pieces split at tabs) and
// presses the default button; with none left the cancel button is
// pressed. Either way the dialog is gone afterwards.
u16 dgdialogscripted();
void dganswerdialog(dlgrec *d);
