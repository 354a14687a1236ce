// The open and save file dialogs: Motif file selection boxes with the
// program's filters, name checks and format extensions, each running its
// own loop while the document windows refuse input.
#include "shell/filedlg.h"

#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "controls/controls.h"
#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "shell/appinit.h"
#include "shell/menubar.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

namespace {

enum { PATHBUF = 1024, MAXPATHTEXT = 255, TXT_ALLFILES = 1308 };

struct extrow {
    u16 text;
    char ext[20];
};
const extrow exttbl[8] = {{1051, ".wkv"}, {1052, ".dif"}, {1053, ".slk"}, {1054, ".wks"},
                          {1055, ".wk1"}, {1056, ".txt"}, {1057, ".scv"}, {1058, ".txt"}};

struct buttonrow {
    u16 text;
    char label[20];
};

char sheetname[PATHBUF], defname[PATHBUF];
u16 fromwhich = 0, file_done = 0, file_selected = 0, SelectedType = 0;
buttonrow Buttonvalue[8];
u16 ButtonCount = 0;
u16 dialog_up = 0;

bool filters_read = false;
std::string ws_filter, ss_filter;
XmString global_pattern = nullptr;

Widget opendlg = nullptr, savedlg = nullptr, optionmenu = nullptr, pulldown = nullptr;
Widget allfiles = nullptr;  // the open dialog's switch to every file
std::string open_filter;    // the open dialog's own pattern
Widget optbuttons[8];

const char *extension_of(u16 n) { return n >= 1051 && n <= 1058 ? exttbl[n - 1051].ext : ""; }

// Copies s into a 1024-byte buffer; false (and the buffer unchanged) when
// it does not fit.
bool put(char *buf, const std::string &s) {
    if (s.size() >= PATHBUF) return false;
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return true;
}

// An internal-character text of the commands file's table or the message file.
std::string text_of(clstr t) { return std::string(reinterpret_cast<const char *>(t + 1), t[0]); }
std::string external(const std::string &s) {
    std::string e = s;
    wc2ec(reinterpret_cast<uchar *>(e.data()), u32(e.size()), 1);
    return e;
}

// A one-button box (OK) with the text under the title message.
void notice(const std::string &text, s16 title) {
    uchar t[LSTR_BUF], tt[LSTR_BUF];
    std::string s = text.substr(0, 255);
    t[0] = u8(s.size());
    std::memcpy(t + 1, s.data(), s.size());
    ustrcpy(tt, getmessage(title));
    const uchar *strings[2] = {t, okstring};
    dgmessage(strings, 2, 1, 1, tt);
}

// The title of the dialog shown (internal characters): the boxes about a
// typed name stand over it and bear its title.
std::string dialogtitle;
void namenotice(const std::string &text) {
    if (dialogtitle.empty()) return notice(text, 49);
    uchar t[LSTR_BUF], tt[LSTR_BUF];
    std::string s = text.substr(0, 255), h = dialogtitle.substr(0, 255);
    t[0] = u8(s.size());
    std::memcpy(t + 1, s.data(), s.size());
    tt[0] = u8(h.size());
    std::memcpy(tt + 1, h.data(), h.size());
    const uchar *strings[2] = {t, okstring};
    dgmessage(strings, 2, 1, 1, tt);
}

// Message n formatted with a path (external characters, shown in the
// internal set).
std::string with_path(s16 n, const char *path) {
    std::string p = path;
    fname_ec2wc(reinterpret_cast<uchar *>(p.data()), u32(p.size()));
    std::string m = text_of(getmessage(n));
    size_t at = m.find("%s");
    if (at != std::string::npos) m.replace(at, 2, p);
    return m;
}

void SetPattern(const char *pattern) {
    if (global_pattern) XmStringFree(global_pattern);
    global_pattern = XmStringCreateLocalized(const_cast<char *>(pattern));
}
std::string GetPattern() {
    char *t = nullptr;
    if (global_pattern) t = static_cast<char *>(XmStringUnparse(global_pattern, nullptr, XmCHARSET_TEXT,
                                                                 XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string r = t ? t : "*";
    XtFree(t);
    return r;
}

void DoSearch(Widget dlg, const char *dir) {
    std::string mask = std::string(dir) + "/" + GetPattern();
    XmString m = XmStringCreateLocalized(const_cast<char *>(mask.c_str()));
    XmFileSelectionDoSearch(dlg, m);
    XmStringFree(m);
}

void update_pattern(Widget dlg, const char *dir, const char *ext) {
    std::string p = std::string("*") + ext;
    SetPattern(p.c_str());
    XtVaSetValues(dlg, XmNpattern, global_pattern, nullptr);
    DoSearch(dlg, dir);
}

std::string child_text(Widget dlg, unsigned char which) {
    Widget t = XmFileSelectionBoxGetChild(dlg, which);
    if (!t) return "";
    char *s = XmIsTextField(t) ? XmTextFieldGetString(t) : XmTextGetString(t);
    std::string r = s ? s : "";
    XtFree(s);
    return r;
}
void set_selection(Widget dlg, const char *text) {
    Widget t = XmFileSelectionBoxGetChild(dlg, XmDIALOG_TEXT);
    if (!t) return;
    if (XmIsTextField(t))
        XmTextFieldSetString(t, const_cast<char *>(text));
    else
        XmTextSetString(t, const_cast<char *>(text));
}
void deselect(Widget dlg) {
    if (Widget l = XmFileSelectionBoxGetChild(dlg, XmDIALOG_LIST)) XmListDeselectAllItems(l);
}

// The directory part of a path: up to its last slash ("/" for the root);
// empty when there is no slash.
std::string dirpart(const std::string &p) {
    size_t s = p.rfind('/');
    if (s == std::string::npos) return "";
    return s == 0 ? "/" : p.substr(0, s);
}

void fileokCB(Widget dlg, XtPointer, XtPointer) {
    std::string sel = child_text(dlg, XmDIALOG_TEXT);
    if (sel.size() > MAXPATHTEXT || !put(sheetname, sel)) {
        namenotice(text_of(getmessage(174)));
        return;
    }
    struct stat st;
    if (stat(sheetname, &st) == 0 && S_ISDIR(st.st_mode)) {
        rmDots(sheetname);
        DoSearch(dlg, sheetname);
        if (!fromwhich) {
            std::string d = sheetname;
            if (d != "/") d += "/";
            d += defname;
            if (put(sheetname, d)) set_selection(dlg, sheetname);
        }
        deselect(dlg);
        return;
    }
    if (stat(sheetname, &st) == 0 && S_ISREG(st.st_mode)) {
        if (!fromwhich) {
            std::string q = with_path(77, sheetname).substr(0, 255);
            uchar t[LSTR_BUF], tt[LSTR_BUF];
            t[0] = u8(q.size());
            std::memcpy(t + 1, q.data(), q.size());
            ustrcpy(tt, getmessage(101));
            const uchar *strings[3] = {t, okstring, cancelstring};
            if (dgmessage(strings, 3, 2, 2, tt) != 1) {
                deselect(dlg);
                return;
            }
        }
        file_selected = 1;
        file_done = 1;
        XtUnmanageChild(dlg);
    } else if (stat(sheetname, &st) == 0) {
        namenotice(text_of(getmessage(173)));
    } else if (fromwhich) {
        namenotice(with_path(172, sheetname));
    } else {
        file_selected = 1;
        file_done = 1;
        XtUnmanageChild(dlg);
    }
    deselect(dlg);
}

void filecancelCB(Widget dlg, XtPointer, XtPointer) {
    file_done = 1;
    file_selected = 0;
    XtUnmanageChild(dlg);
    deselect(dlg);
}

void cancelOpen(Widget, XEvent *, String *, Cardinal *) {
    if (opendlg) filecancelCB(opendlg, nullptr, nullptr);
}
void cancelSave(Widget, XEvent *, String *, Cardinal *) {
    if (savedlg) filecancelCB(savedlg, nullptr, nullptr);
}

void optionCB(Widget, XtPointer data, XtPointer) {
    u16 index = u16(reinterpret_cast<uintptr_t>(data));
    if (index >= ButtonCount || !savedlg) return;
    SelectedType = index;
    std::string sel = child_text(savedlg, XmDIALOG_TEXT);
    if (!sel.empty() && sel.back() == '/') sel += defname;
    if (!put(sheetname, sel)) {
        namenotice(text_of(getmessage(174)));
        return;
    }
    u16 n = Buttonvalue[index].text;
    checkextension(sheetname, n, 1);
    checkextension(defname, n, 1);
    std::string p = sheetname;
    size_t dot = p.rfind('.'), slash = p.rfind('/');
    if (dot != std::string::npos && slash != std::string::npos && dot > slash)
        update_pattern(savedlg, dirpart(p).c_str(), p.c_str() + dot);
    set_selection(savedlg, sheetname);
}

// Whether the event is input for a document window, which the dialog's
// loop withholds; on_window: it is the window itself.
bool document_input(XEvent *e, bool releases, bool *on_window) {
    bool input = e->type == KeyPress || e->type == ButtonPress || e->type == MotionNotify ||
                 (releases && e->type == ButtonRelease);
    if (!input) return false;
    wind *w = find_xwin(e->xany.window);
    *on_window = w != nullptr;
    if (w) return w->winclass == WCLASS_DOC;
    if (e->type != ButtonPress) return false;
    Widget wg = XtWindowToWidget(display, e->xany.window);
    for (wind *v = pwin; v && wg; v = v->next)
        if (v->winclass == WCLASS_DOC && (v->mainw == wg || XtParent(wg) == v->mainw)) return true;
    return false;
}

// Under explicit focus, a key that reached a document window although it
// was typed at the dialog: before the dialog's loop began, or before the
// dialog first had the keyboard (the window manager hands it over once it
// has shown the dialog).
bool typed_ahead(const XEvent &e, unsigned long opened, bool had_focus) {
    return focustype == 1 && e.type == KeyPress && (e.xany.serial < opened || !had_focus) && filedlg_shell();
}

// The dialog's fields take keys only once it has the keyboard: the keys
// typed ahead go to its focus widget then, in the order typed, until one
// of them ends the dialog.
void give_typed_ahead(std::deque<XEvent> &keys) {
    Widget d = fromwhich ? opendlg : savedlg;
    while (!keys.empty() && !file_done && d) {
        Widget to = XmGetFocusWidget(d);
        if (!to) to = XmFileSelectionBoxGetChild(d, XmDIALOG_TEXT);
        if (!to || !XtIsRealized(to)) return;
        XEvent k = keys.front();
        keys.pop_front();
        k.xkey.window = XtWindow(to);
        k.xkey.subwindow = None;
        XtDispatchEvent(&k);
    }
}

void run_loop(bool save) {
    dialog_win++;
    dialog_up = 1;
    if (!mwm_running) disablemenus();
    const unsigned long opened = NextRequest(display);
    bool had_focus = false;
    std::deque<XEvent> ahead;
    while (!file_done) {
        XEvent e;
        XtAppNextEvent(ap_context, &e);
        bool focus_now = false;
        if (e.type == FocusIn && !had_focus)
            if (Widget sh = filedlg_shell(); sh && XtIsRealized(sh))
                focus_now = had_focus = WNWithin(e.xany.window, XtWindow(sh), 0);
        bool on = false;
        if (document_input(&e, save, &on)) {
            if (typed_ahead(e, opened, had_focus)) {
                ahead.push_back(e);
                if (had_focus) give_typed_ahead(ahead);
                continue;
            }
            if (on) WNSetCursor(5);
            if (e.type == KeyPress || e.type == ButtonPress) macbeep();
            continue;
        }
        XtDispatchEvent(&e);
        if (focus_now) give_typed_ahead(ahead);
        if (save) XFlush(display);
    }
    // Keys typed behind the one that ended the dialog, or typed ahead of a
    // dialog that never had the keyboard, go to the window they were typed
    // at, before what came later.
    for (auto k = ahead.rbegin(); k != ahead.rend(); ++k) XPutBackEvent(display, &*k);
    dialog_up = 0;
    if (dialog_win) dialog_win--;
    enablemenus();
    // The window manager may hand the focus to the strip of the menu bar
    // once the dialog is gone: the keyboard goes back to the front window.
    XSync(display, False);
    WNFocusFront();
}

void register_actions() {
    static bool done = false;
    if (done) return;
    done = true;
    static XtActionsRec acts[] = {{(char *)"cancelOpen", cancelOpen}, {(char *)"cancelSave", cancelSave}};
    XtAppAddActions(ap_context, acts, 2);
}

// Common settings of a new dialog: the text fields' font and Escape.
void setup_dialog(Widget dlg, const char *cancel) {
    XtUnmanageChild(XmFileSelectionBoxGetChild(dlg, XmDIALOG_HELP_BUTTON));
    XtAddCallback(dlg, XmNokCallback, fileokCB, nullptr);
    XtAddCallback(dlg, XmNcancelCallback, filecancelCB, nullptr);
    std::string tr = std::string("<Key>Escape: ") + cancel + "() \n";
    XtTranslations t = XtParseTranslationTable(tr.c_str());
    for (unsigned char c : {XmDIALOG_TEXT, XmDIALOG_FILTER_TEXT, XmDIALOG_LIST}) {
        Widget w = XmFileSelectionBoxGetChild(dlg, c);
        if (!w) continue;
        XtOverrideTranslations(w, t);
        if (appl_font && c != XmDIALOG_LIST) XtVaSetValues(w, XmNfontList, static_cast<XmFontList>(appl_font), nullptr);
        if (!Blinkflag && c != XmDIALOG_LIST) XtVaSetValues(w, XmNblinkRate, 0, nullptr);
    }
    XtVaSetValues(XtParent(dlg), XmNdeleteResponse, XmDO_NOTHING, nullptr);
}

// The Directories and Files lists share the row they lie in alike, their
// labels above them: the lists of a folder with long paths and short
// names would leave the Files list a sliver of it.
void share_lists(Widget dlg) {
    Widget dl = XmFileSelectionBoxGetChild(dlg, XmDIALOG_DIR_LIST), fl = XmFileSelectionBoxGetChild(dlg, XmDIALOG_LIST);
    if (!dl || !fl || !XtIsManaged(dlg)) return;
    Widget ds = XtParent(dl), fs = XtParent(fl);
    const int left = ds->core.x, right = fs->core.x + fs->core.width + 2 * fs->core.border_width;
    const int gap = fs->core.x - (ds->core.x + ds->core.width + 2 * ds->core.border_width);
    const int half = (right - left - gap) / 2;
    if (gap < 0 || half < 20 || fs->core.y != ds->core.y) return;
    XtConfigureWidget(ds, Position(left), ds->core.y, Dimension(half - 2 * ds->core.border_width), ds->core.height,
                      ds->core.border_width);
    const int fx = left + half + gap;
    XtConfigureWidget(fs, Position(fx), fs->core.y, Dimension(right - fx - 2 * fs->core.border_width),
                      fs->core.height, fs->core.border_width);
    if (Widget lab = XmFileSelectionBoxGetChild(dlg, XmDIALOG_LIST_LABEL)) XtMoveWidget(lab, Position(fx), lab->core.y);
    if (XtIsRealized(dlg)) XClearArea(display, XtWindow(dlg), 0, 0, 0, 0, True);
}

// Every listing of the folder goes through the dialog's search procedure:
// the lists share their row again once the dialog has laid them out.
XmSearchProc motif_filesearch = nullptr;
XtIntervalId share_due = 0;
void share_later(XtPointer dlg, XtIntervalId *) {
    share_due = 0;
    share_lists(static_cast<Widget>(dlg));
}
void filesearch(Widget dlg, XtPointer data) {
    if (motif_filesearch) motif_filesearch(dlg, data);
    if (!share_due) share_due = XtAppAddTimeOut(ap_context, 0, share_later, dlg);
}

// Wide enough for the filter (its folder's path and pattern) and a file
// name more, within the screen.
void fit_width(Widget dlg) {
    Widget f = XmFileSelectionBoxGetChild(dlg, XmDIALOG_FILTER_TEXT);
    XmFontList fl = nullptr;
    if (f) XtVaGetValues(f, XmNfontList, &fl, nullptr);
    if (!fl) return;
    auto width = [fl](const std::string &t) {
        XmString x = XmStringCreateLocalized(const_cast<char *>(t.c_str()));
        Dimension w = XmStringWidth(fl, x);
        XmStringFree(x);
        return int(w);
    };
    int want = width(child_text(dlg, XmDIALOG_FILTER_TEXT)) + width("Untitled Sheet 10.wkv") + 60;
    int most = WidthOfScreen(XtScreen(dlg)) - 40;
    want = std::max(400, std::min(want, most));
    XtVaSetValues(XtParent(dlg), XmNwidth, Dimension(want), nullptr);
    share_lists(dlg);
}

// A new size of the dialog has laid its lists out afresh.
void on_configure(Widget dlg, XtPointer, XEvent *e, Boolean *) {
    if (e->type == ConfigureNotify) share_lists(dlg);
}

// The open dialog's switch: every file, or its own pattern again.
void allfilesCB(Widget, XtPointer, XtPointer call) {
    auto *t = static_cast<XmToggleButtonCallbackStruct *>(call);
    if (!opendlg || !t) return;
    SetPattern(t->set ? "*" : open_filter.c_str());
    XtVaSetValues(opendlg, XmNpattern, global_pattern, nullptr);
    std::string d = dirpart(child_text(opendlg, XmDIALOG_FILTER_TEXT));
    DoSearch(opendlg, d.empty() ? "." : d.c_str());
}

// Shows the dialog above the window it belongs to.
void show_now(Widget dlg) {
    XtManageChild(dlg);
    fit_width(dlg);
    if (XtIsRealized(XtParent(dlg))) XRaiseWindow(display, XtWindow(XtParent(dlg)));
}

// Makes the dialog the first time (named name, Escape running the cancel
// action), or gives the kept one the pattern, directory and title; shows it
// unless the caller adds children first.
void show_dialog(Widget *slot, const char *name, const char *cancel, const std::string &title,
                 const std::string &dir, bool manage = true) {
    XmString xt = XmStringCreateLocalized(const_cast<char *>(title.c_str()));
    XmString xd = XmStringCreateLocalized(const_cast<char *>(dir.c_str()));
    if (!*slot) {
        register_actions();
        Arg a[8];
        int n = 0;
        XtSetArg(a[n], XmNpattern, global_pattern); n++;
        XtSetArg(a[n], XmNdirectory, xd); n++;
        XtSetArg(a[n], XmNdialogTitle, xt); n++;
        XtSetArg(a[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL); n++;
        // The width it opens with stays when a listing would want another.
        XtSetArg(a[n], XmNresizePolicy, XmRESIZE_NONE); n++;
        *slot = XmCreateFileSelectionDialog(top_level, const_cast<char *>(name), a, Cardinal(n));
        if (!motif_filesearch) XtVaGetValues(*slot, XmNfileSearchProc, &motif_filesearch, nullptr);
        XtVaSetValues(*slot, XmNfileSearchProc, filesearch, nullptr);
        XtAddEventHandler(*slot, StructureNotifyMask, False, on_configure, nullptr);
        setup_dialog(*slot, cancel);
        MNApplyLook(*slot);
    } else {
        XtVaSetValues(*slot, XmNpattern, global_pattern, XmNdirectory, xd, XmNdialogTitle, xt, nullptr);
    }
    XmStringFree(xt);
    XmStringFree(xd);
    WNTransientForFront(XtParent(*slot));
    if (manage) show_now(*slot);
}

// The current directory readable, else the home directory; 0 when neither.
u16 verifyCurrentDirectory() {
    if (access(".", R_OK | X_OK) == 0) return 1;
    notice(text_of(getmessage(93)), 48);
    const char *home = getenv("HOME");
    if (!home || chdir(home) != 0) {
        notice(text_of(getmessage(94)), 49);
        return 0;
    }
    if (curdir && std::strlen(home) < PATHBUF) std::strcpy(curdir, home);
    return 1;
}

std::string start_directory() {
    std::string d = curdir && *curdir ? curdir : ".";
    if (d.back() != '/') d += "/";
    return d;
}

// The save dialog of a sheet bound to a file starts in that file's folder
// (the name given is the file's own name), any other in curdir.
std::string own_folder(clstr name) {
    const wsrec *ws = psswin && psswin->ws ? psswin->ws : www;
    if (!name || !ws || !ws->file.basename || !ws->file.fullname || ustrcmp(name, ws->file.basename) != 0)
        return start_directory();
    std::string full(reinterpret_cast<const char *>(ws->file.fullname + 1), ws->file.fullname[0]);
    fname_wc2ec(reinterpret_cast<uchar *>(full.data()), u32(full.size()));
    std::string d = dirpart(full);
    if (d.empty() || full[0] != '/') return start_directory();
    if (d.back() != '/') d += "/";
    return d;
}

// After an accepted name: curdir moves to its directory.
void move_curdir() {
    std::string d = dirpart(sheetname);
    if (!d.empty() && curdir && d.size() < PATHBUF) std::strcpy(curdir, d.c_str());
}

}  // namespace

// The filter field's directory made canonical and listed with the current
// pattern. Attached to neither dialog.
void filefilterCB(Widget dlg, XtPointer, XtPointer) {
    std::string f = child_text(dlg, XmDIALOG_FILTER_TEXT);
    char d[PATHBUF];
    if (!put(d, dirpart(f))) return;
    rmDots(d);
    DoSearch(dlg, d);
}

void filedlg_reset_filters() { filters_read = false; }
u16 filedlg_up() { return dialog_up; }
Widget filedlg_shell() {
    Widget d = fromwhich ? opendlg : savedlg;
    return dialog_up && d && XtIsManaged(d) ? XtParent(d) : nullptr;
}
void filedlg_cancel() {
    if (!dialog_up) return;
    if (Widget d = fromwhich ? opendlg : savedlg) filecancelCB(d, nullptr, nullptr);
}

const char *GetFilter(u16 kind) {
    if (!filters_read) {
        filters_read = true;
        const char *w = getenv("VORLEX_WS_FILTER"), *s = getenv("VORLEX_SS_FILTER");
        ws_filter = w ? w : "*.wkv";
        ss_filter = s ? s : "*.scv";
    }
    const std::string &f = kind == 1 ? ws_filter : ss_filter;
    SetPattern(f.c_str());
    return f.c_str();
}

u16 checkextension(char *path, u16 n, u16 replace) {
    const char *ext = extension_of(n);
    std::string p = path;
    size_t dot = p.rfind('.'), slash = p.rfind('/');
    std::string ending = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? p.substr(dot) : "";
    if (!ending.empty() && ending == ext) return 1;
    bool known = false;
    for (const extrow &r : exttbl) known = known || (!ending.empty() && ending == r.ext);
    if (known && replace) return put(path, p.substr(0, dot) + ext) ? 1 : 0;
    if (replace) put(path, p + ext);
    return 0;
}

void rmDots(char *path) {
    char buf[PATH_MAX];
    if (!realpath(path, buf)) return;
    if (std::strlen(buf) < PATHBUF) std::strcpy(path, buf);
}

u16 FLOpenDialog(lstr path, u16 filter, u16 suffix, u16 title) {
    if (!display || !top_level) return 0;
    if (!verifyCurrentDirectory()) return 0;
    fromwhich = 1;
    file_selected = file_done = 0;
    u16 old = curcursor;
    WNSetCursor(5);
    u16 begin = (title >= 1063 && title <= 1066) ? title : 1062;  // 1063: the import
    std::string t = text_of(getmess(begin)) + " " + (suffix == 1061 ? text_of(getmess(1057)) : text_of(getmessage(47)));
    dialogtitle = t;
    t = external(t);
    std::string dir = start_directory();
    open_filter = GetFilter(filter);
    show_dialog(&opendlg, text_of(getmess(begin)).c_str(), "cancelOpen", t, dir, false);
    // The switch to every file, off at each opening: the pattern stays the
    // default until the user asks for more.
    if (!allfiles) {
        XmString lab = XmStringCreateLocalized(const_cast<char *>(external(text_of(getmess(TXT_ALLFILES))).c_str()));
        allfiles = XmCreateToggleButton(opendlg, (char *)"allfiles", nullptr, 0);
        XtVaSetValues(allfiles, XmNlabelString, lab, nullptr);
        if (appl_font) XtVaSetValues(allfiles, XmNfontList, static_cast<XmFontList>(appl_font), nullptr);
        XmStringFree(lab);
        XtAddCallback(allfiles, XmNvalueChangedCallback, allfilesCB, nullptr);
        XtManageChild(allfiles);
    }
    XmToggleButtonSetState(allfiles, False, False);
    show_now(opendlg);
    WNSetCursor(old);
    run_loop(false);
    u16 ok = file_selected;
    if (ok) {
        std::string s = sheetname;
        if (s.size() > 255) s.resize(255);
        path[0] = u8(s.size());
        std::memcpy(path + 1, s.data(), s.size());
        fname_ec2wc(path + 1, path[0]);
        move_curdir();
    }
    XtUnmanageChild(opendlg);
    return ok;
}

u16 FLSaveDialog(lstr name, const u16 *formats, u16 *index) {
    if (!display || !top_level || !formats || !formats[0]) return 0;
    if (!verifyCurrentDirectory()) return 0;
    fromwhich = 0;
    file_selected = file_done = 0;
    u16 old = curcursor;
    WNSetCursor(5);
    bool script = formats[0] == 1057;
    dialogtitle = text_of(getmessage(16)) + " " + text_of(getmessage(script ? 15 : 47));
    std::string t = external(dialogtitle);
    std::string dir = script ? start_directory() : own_folder(name);
    GetFilter(script ? 2 : 1);
    // Shown once its format menu is in place: a child managed into a shown
    // dialog would take its room from the file list, every time.
    show_dialog(&savedlg, "save", "cancelSave", t, dir, false);
    DoSearch(savedlg, dir.c_str());

    // The format buttons.
    if (!pulldown) {
        pulldown = XmCreatePulldownMenu(savedlg, (char *)"pulldown", nullptr, 0);
        XtVaSetValues(pulldown, XmNwidth, 500, XmNheight, 500, nullptr);
    }
    ButtonCount = 0;
    for (u16 i = 0; i < 8 && formats[i]; i++) {
        u16 n = formats[i];
        std::string label = external(text_of(getmess(n))).substr(0, 19);
        XmString xl = XmStringCreateLocalized(const_cast<char *>(label.c_str()));
        if (!optbuttons[i]) {
            optbuttons[i] = XmCreatePushButton(pulldown, (char *)"format", nullptr, 0);
            XtAddCallback(optbuttons[i], XmNactivateCallback, optionCB, reinterpret_cast<XtPointer>(uintptr_t(i)));
            if (appl_font) XtVaSetValues(optbuttons[i], XmNfontList, static_cast<XmFontList>(appl_font), nullptr);
        }
        XtVaSetValues(optbuttons[i], XmNlabelString, xl, nullptr);
        XmStringFree(xl);
        Buttonvalue[i].text = n;
        std::snprintf(Buttonvalue[i].label, sizeof Buttonvalue[i].label, "%s", label.c_str());
        XtManageChild(optbuttons[i]);
        ButtonCount++;
    }
    for (u16 i = ButtonCount; i < 8; i++)
        if (optbuttons[i]) XtUnmanageChild(optbuttons[i]);
    u16 first = (index && *index < ButtonCount) ? *index : 0;

    // The default name.
    std::string def(reinterpret_cast<const char *>(name + 1), name[0]);
    fname_wc2ec(reinterpret_cast<uchar *>(def.data()), u32(def.size()));
    bool fits = true;
    if (!def.empty() && (def[0] == '/' || def[0] == '.')) {
        fits = put(sheetname, def);
        size_t s = def.rfind('/');
        fits = fits && put(defname, s == std::string::npos ? def : def.substr(s + 1));
    } else {
        fits = put(defname, def);
        std::string f = child_text(savedlg, XmDIALOG_FILTER_TEXT);
        fits = fits && put(sheetname, dirpart(f) + "/" + def);
    }
    if (!fits) {
        namenotice(text_of(getmessage(174)));
        sheetname[0] = defname[0] = 0;
    }
    checkextension(sheetname, formats[first], 1);
    set_selection(savedlg, sheetname);

    if (!optionmenu) {
        XmString lab = XmStringCreateLocalized(const_cast<char *>(external(text_of(getmessage(76))).c_str()));
        Arg a[4];
        int n = 0;
        XtSetArg(a[n], XmNsubMenuId, pulldown); n++;
        XtSetArg(a[n], XmNlabelString, lab); n++;
        optionmenu = XmCreateOptionMenu(savedlg, (char *)"optionmenu", a, Cardinal(n));
        XmStringFree(lab);
        if (appl_font) {
            if (Widget b = XmOptionButtonGadget(optionmenu))
                XtVaSetValues(b, XmNfontList, static_cast<XmFontList>(appl_font), nullptr);
            if (Widget l = XmOptionLabelGadget(optionmenu))
                XtVaSetValues(l, XmNfontList, static_cast<XmFontList>(appl_font), nullptr);
        }
    }
    XtVaSetValues(optionmenu, XmNmenuHistory, optbuttons[first], nullptr);
    XtManageChild(optionmenu);
    optionCB(optbuttons[first], reinterpret_cast<XtPointer>(uintptr_t(first)), nullptr);
    show_now(savedlg);
    WNSetCursor(old);

    run_loop(true);
    u16 ok = file_selected;
    if (ok) {
        std::string s = sheetname;
        if (s.size() > 255) s.resize(255);
        name[0] = u8(s.size());
        std::memcpy(name + 1, s.data(), s.size());
        fname_ec2wc(name + 1, name[0]);
        if (index) *index = SelectedType;
        move_curdir();
    }
    XtUnmanageChild(savedlg);
    return ok;
}
