// The Motif menu bar: the shown menu bar record as cascades and toggles,
// its changes applied to the widgets, replaced widgets destroyed at idle
// time, and a chosen item handed to the focus window.
#include "shell/menubar.h"

#include <Xm/CascadeBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>

#include "graphics/graphics.h"
#include "lib/chars.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "script/command.h"
#include "script/menu.h"
#include "sheetwin/sheetwin.h"
#include "shell/event.h"
#include "shell/quickkeys.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "shell/window.h"

mnbar *maccmenubar = nullptr;
u16 menu_ready_willing_able = 0;

namespace {

enum { NL = MN_MAXCOUNT, NI = MN_MAXCOUNT, NDEL = 16384 };

Widget main_MenuPane[NL];
Widget pulldown_entry[NL];
u16 My_List_Nritem[NL];
Widget menubutt[NL][NI];
// Submenu panes by the list and item of their cascade: two lists with a
// submenu at the same item number keep apart.
Widget sub_MenuPane[NL][NI];
Widget manage_entry[NL];
u16 total_manage_entry = 0;
// The items of a list on the bar are made when its pane is first posted:
// true once they are (submenu panes are filled with their parent's).
bool list_built[NL];
// Quick-key codes of items not made yet: as the script gave them and as
// the key lookup matches them; the accelerator is made from the first.
u16 given_key[NL][NI], settled_key[NL][NI];

// Deferred destruction.
Widget delete_list_menubutt[NDEL];
u32 total_delete_menubutt = 0;
u16 delete_menu_flag = 0;
Widget delete_list_pulldown_entry[NL];
u32 total_delete_pulldown_entry = 0;
Widget delete_list_subMenuPane[NL];
u32 total_delete_subMenuPane = 0;
Widget delete_list_mainMenuPane[NL];
u32 total_delete_mainMenuPane = 0;
Widget delete_all_item[NDEL];
u32 total_delete_all_item = 0;

bool dying(Widget w) { return !w || w->core.being_destroyed; }

// Adds w to a deferred list of capacity cap; a full list is destroyed at once first.
void defer(Widget *list, u32 *count, u32 cap, Widget w) {
    if (!w) return;
    if (*count >= cap) {
        for (u32 i = 0; i < *count; i++)
            if (!dying(list[i])) XtDestroyWidget(list[i]);
        *count = 0;
    }
    list[(*count)++] = w;
}

void destroy_list(Widget *list, u32 *count) {
    for (u32 i = 0; i < *count; i++)
        if (!dying(list[i])) XtDestroyWidget(list[i]);
    *count = 0;
}

// The rendition that underlines a label (the item of a window whose
// document has unsaved changes).
constexpr const char *UNDERLINED = "vxunderline";

// The label in the external character set without "~"; the mnemonic;
// underlined when the style has the underline bit.
XmString make_label(clstr text, KeySym *mnemonic, u16 style = 0) {
    uchar plain[LSTR_BUF + 1];
    char out[LSTR_BUF + 1];
    u8 m = 0;
    bool has = text && parse_menu_label(text, plain, &m);
    u8 n = text ? plain[0] : 0;
    uchar ext[LSTR_BUF + 1];
    if (text) {
        std::memcpy(ext, plain, size_t(n) + 1);
        wc2ec(ext + 1, n, 1);
    }
    std::memcpy(out, ext + 1, n);
    out[n] = 0;
    *mnemonic = NoSymbol;
    if (has) {
        uchar c = m;
        wc2ec(&c, 1, 1);
        *mnemonic = KeySym(c);
    }
    if (style & FONT_UNDERLINE)
        return XmStringGenerate(out, (char *)XmFONTLIST_DEFAULT_TAG, XmCHARSET_TEXT, (XmStringTag)UNDERLINED);
    return XmStringCreate(out, (char *)XmFONTLIST_DEFAULT_TAG);
}

// Room in pixels between a menu pane's border and its items' texts.
constexpr Dimension PANE_MARGIN = 6;

int colours(Arg *a, int n) {
    XtSetArg(a[n], XmNforeground, Pixel(foreground_pixel)); n++;
    XtSetArg(a[n], XmNbackground, Pixel(background_pixel)); n++;
    XtSetArg(a[n], XmNbottomShadowColor, Pixel(bottomShadowColor_pixel)); n++;
    XtSetArg(a[n], XmNtopShadowColor, Pixel(topShadowColor_pixel)); n++;
    if (appl_font) {
        XtSetArg(a[n], XmNfontList, static_cast<XmFontList>(appl_font));
        n++;
    }
    return n;
}

// The grey of dimmed texts: halfway between the foreground and the
// background, allocated once.
Pixel dim_pixel() {
    static bool made = false;
    static Pixel grey = 0;
    if (made) return grey;
    made = true;
    grey = Pixel(bottomShadowColor_pixel);
    if (!display) return grey;
    Colormap cm = DefaultColormap(display, scr);
    XColor c[2];
    c[0].pixel = foreground_pixel;
    c[1].pixel = background_pixel;
    XQueryColors(display, cm, c, 2);
    XColor mid{};
    mid.red = u16((u32(c[0].red) + c[1].red) / 2);
    mid.green = u16((u32(c[0].green) + c[1].green) / 2);
    mid.blue = u16((u32(c[0].blue) + c[1].blue) / 2);
    mid.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, cm, &mid)) grey = mid.pixel;
    return grey;
}

// The colours and font of menu items and of the file dialogs' widgets.
// Motif draws a dimmed text in the bottom-shadow colour over a copy in the
// top-shadow colour: the background and the grey show it grey.
// The items' render table: the application font and the underlining
// rendition, made once.
XmRenderTable item_table() {
    static XmRenderTable table = nullptr;
    if (table || !appl_font || !top_level) return table ? table : static_cast<XmRenderTable>(appl_font);
    Arg a[1];
    XtSetArg(a[0], XmNunderlineType, XmSINGLE_LINE);
    XmRendition r = XmRenditionCreate(top_level, (XmStringTag)UNDERLINED, a, 1);
    table = XmRenderTableAddRenditions(XmRenderTableCopy(static_cast<XmRenderTable>(appl_font), nullptr, 0), &r, 1,
                                       XmMERGE_NEW);
    XmRenditionFree(r);
    return table;
}

int item_colours(Arg *a, int n) {
    XtSetArg(a[n], XmNforeground, Pixel(foreground_pixel)); n++;
    XtSetArg(a[n], XmNbackground, Pixel(background_pixel)); n++;
    XtSetArg(a[n], XmNbottomShadowColor, dim_pixel()); n++;
    XtSetArg(a[n], XmNtopShadowColor, Pixel(background_pixel)); n++;
    if (appl_font) {
        XtSetArg(a[n], XmNrenderTable, item_table());
        n++;
    }
    return n;
}

void menu_select_callback(Widget, XtPointer, XtPointer);
void menu_process_callback(Widget, XtPointer, XtPointer);

// A toggle or separator for item i of a list whose client-data number is ln.
Widget make_item(Widget pane, mnitem *it, u16 ln, u16 i) {
    if (!it->text || !it->text[0]) {
        Widget s = XmCreateSeparatorGadget(pane, (char *)"separator", nullptr, 0);
        XtManageChild(s);
        return s;
    }
    Arg a[16];
    int n = 0;
    KeySym mn;
    XmString label = make_label(it->text, &mn, it->flags);
    XtSetArg(a[n], XmNlabelString, label); n++;
    if (mn != NoSymbol) {
        XtSetArg(a[n], XmNmnemonic, mn);
        n++;
    }
    XmString acctext = nullptr;
    char acc[64];
    if (it->qkcode && it->qkcode == settled_key[ln][i]) it->qkcode = given_key[ln][i];
    settled_key[ln][i] = 0;
    if (it->qkcode && appendQuickKey(&it->qkcode, &acctext, acc)) {
        XtSetArg(a[n], XmNaccelerator, acc); n++;
        XtSetArg(a[n], XmNacceleratorText, acctext); n++;
    }
    XtSetArg(a[n], XmNsensitive, (it->flags & MI_ENABLED) ? True : False); n++;
    XtSetArg(a[n], XmNvisibleWhenOff, False); n++;
    XtSetArg(a[n], XmNselectColor, Pixel(selectColor_pixel)); n++;
    XtSetArg(a[n], XmNset, (it->flags & MI_TICKED) ? True : False); n++;
    n = item_colours(a, n);
    Widget t = XmCreateToggleButtonGadget(pane, (char *)"item", a, Cardinal(n));
    XtAddCallback(t, XmNvalueChangedCallback, menu_process_callback,
                  reinterpret_cast<XtPointer>(uintptr_t((u32(ln) + 1) << 16 | (u32(i) + 1))));
    XmStringFree(label);
    if (acctext) XmStringFree(acctext);
    return t;
}

// Builds the items of the submenu-only list ln into pane.
void fill_pane(mnbar *bar, u16 ln, Widget pane) {
    mnlist *l = &bar->lists[ln];
    l->flags &= u16(ML_SUBONLY);
    My_List_Nritem[ln] = l->count;
    for (u16 i = 0; i < l->count; i++) {
        menubutt[ln][i] = make_item(pane, &l->items[i], ln, i);
        l->items[i].flags &= u16(~MN_CHANGEMASK);
    }
    if (l->count) XtManageChildren(menubutt[ln], l->count);
}

// The submenu-only list titled name, searched from the last list.
s32 find_sublist(mnbar *bar, clstr name) {
    if (!name) return -1;
    for (s32 k = s32(bar->count) - 1; k >= 0; k--) {
        mnlist *s = &bar->lists[k];
        if ((s->flags & ML_SUBONLY) && s->title && !cistrcmp(s->title, name)) return k;
    }
    return -1;
}

Widget deleteMenu(u16 n, mnlist *l);
u16 build_items(mnbar *bar, mnlist *l, u16 n);
void build_callback(Widget, XtPointer, XtPointer);

// Puts the quick-key codes of the list's items in the form the key
// lookup matches, as making their accelerators does, for a list whose
// items are not made yet.
void settle_keys(mnlist *l, u16 n) {
    char label[128], acc[64];
    for (u16 i = 0; i < l->count && i < NI; i++) {
        u16 &c = l->items[i].qkcode;
        given_key[n][i] = c;
        if (c) quickkeytexts(&c, label, acc);
        settled_key[n][i] = c;
    }
}

u16 onelist(mnbar *bar, mnlist *l, u16 n, bool makepane) {
    My_List_Nritem[n] = l->count;
    if (makepane) settle_keys(l, n);
    if (l->flags & ML_SUBONLY) return 1;
    if (makepane) {
        Arg a[12];
        int k = colours(a, 0);
        XtSetArg(a[k], XmNmarginWidth, PANE_MARGIN); k++;
        main_MenuPane[n] = XmCreatePulldownMenu(menu_bar, (char *)"main_menu_pane", a, Cardinal(k));
        KeySym mn;
        XmString label = make_label(l->title, &mn);
        XtSetArg(a[k], XmNlabelString, label); k++;
        XtSetArg(a[k], XmNsubMenuId, main_MenuPane[n]); k++;
        if (mn != NoSymbol) {
            XtSetArg(a[k], XmNmnemonic, mn);
            k++;
        }
        pulldown_entry[n] = XmCreateCascadeButtonGadget(menu_bar, (char *)"cascade", a, Cardinal(k));
        XtAddCallback(pulldown_entry[n], XmNcascadingCallback, build_callback,
                      reinterpret_cast<XtPointer>(uintptr_t(n)));
        XtAddCallback(pulldown_entry[n], XmNcascadingCallback, menu_select_callback, nullptr);
        XmStringFree(label);
        if (!main_MenuPane[n] || !pulldown_entry[n]) return 0;
        if (total_manage_entry < NL) manage_entry[total_manage_entry++] = pulldown_entry[n];
        // The items wait for the first post; the records keep their states.
        list_built[n] = false;
        l->flags &= u16(ML_SUBONLY);
        return 1;
    }
    return build_items(bar, l, n);
}

u16 build_items(mnbar *bar, mnlist *l, u16 n) {
    My_List_Nritem[n] = l->count;
    list_built[n] = true;
    Widget pane = main_MenuPane[n];
    if (!pane) return 0;
    l->flags &= u16(ML_SUBONLY);
    for (u16 i = 0; i < l->count; i++) {
        mnitem *it = &l->items[i];
        if (!(it->flags & MI_SUBMENU) || !it->text || !it->text[0]) {
            menubutt[n][i] = make_item(pane, it, n, i);
        } else {
            Arg a[12];
            int k = colours(a, 0);
            XtSetArg(a[k], XmNmarginWidth, PANE_MARGIN); k++;
            Widget sub = XmCreatePulldownMenu(pane, (char *)"sub_menu_pane", a, Cardinal(k));
            k = item_colours(a, 0);
            sub_MenuPane[n][i] = sub;
            KeySym mn;
            XmString label = make_label(it->text, &mn);
            XtSetArg(a[k], XmNlabelString, label); k++;
            XtSetArg(a[k], XmNsubMenuId, sub); k++;
            XtSetArg(a[k], XmNsensitive, (it->flags & MI_ENABLED) ? True : False); k++;
            if (mn != NoSymbol) {
                XtSetArg(a[k], XmNmnemonic, mn);
                k++;
            }
            menubutt[n][i] = XmCreateCascadeButtonGadget(pane, (char *)"cascade", a, Cardinal(k));
            XtAddCallback(menubutt[n][i], XmNcascadingCallback, menu_select_callback, nullptr);
            XmStringFree(label);
            s32 s = find_sublist(bar, it->command);
            if (s >= 0 && bar->lists[s].count) {
                deleteMenu(u16(s), &bar->lists[s]);
                fill_pane(bar, u16(s), sub);
            }
        }
        it->flags &= u16(~MN_CHANGEMASK);
    }
    if (l->count) XtManageChildren(menubutt[n], l->count);
    return 1;
}

Widget deleteMenu(u16 n, mnlist *) {
    Widget first = menubutt[n][0];
    if (!first || dying(first)) return nullptr;
    Widget pane = XtParent(first);
    if (dying(pane)) pane = nullptr;
    for (u16 i = 0; i < My_List_Nritem[n] && i < NI; i++) {
        Widget w = menubutt[n][i];
        if (!w) continue;
        XtUnmanageChild(w);
        if (total_delete_menubutt >= NDEL) {
            XtDestroyWidget(w);
        } else {
            delete_list_menubutt[total_delete_menubutt++] = w;
        }
        menubutt[n][i] = nullptr;
        // A cascade's pane goes with it.
        if (sub_MenuPane[n][i]) {
            defer(delete_list_subMenuPane, &total_delete_subMenuPane, NL, sub_MenuPane[n][i]);
            sub_MenuPane[n][i] = nullptr;
        }
    }
    delete_menu_flag = 1;
    return pane;
}

void deleteMenuBar(mnbar *bar) {
    for (u16 n = 0; n < NL; n++) {
        if (main_MenuPane[n]) defer(delete_list_mainMenuPane, &total_delete_mainMenuPane, NL, main_MenuPane[n]);
        if (pulldown_entry[n]) defer(delete_list_pulldown_entry, &total_delete_pulldown_entry, NL, pulldown_entry[n]);
        for (u16 i = 0; i < NI; i++) {
            if (sub_MenuPane[n][i]) defer(delete_list_subMenuPane, &total_delete_subMenuPane, NL, sub_MenuPane[n][i]);
            sub_MenuPane[n][i] = nullptr;
            if (menubutt[n][i]) defer(delete_all_item, &total_delete_all_item, NDEL, menubutt[n][i]);
            menubutt[n][i] = nullptr;
        }
    }
    (void)bar;
    Boolean rw = False, rh = False;
    XtVaGetValues(menu_bar, XmNresizeWidth, &rw, XmNresizeHeight, &rh, nullptr);
    XtVaSetValues(menu_bar, XmNresizeWidth, False, XmNresizeHeight, False, nullptr);
    for (u32 i = 0; i < total_delete_subMenuPane; i++)
        if (!dying(delete_list_subMenuPane[i])) XtUnmanageChild(delete_list_subMenuPane[i]);
    for (u32 i = 0; i < total_delete_mainMenuPane; i++)
        if (!dying(delete_list_mainMenuPane[i])) XtUnmanageChild(delete_list_mainMenuPane[i]);
    for (u32 i = 0; i < total_delete_pulldown_entry; i++)
        if (!dying(delete_list_pulldown_entry[i])) XtUnmanageChild(delete_list_pulldown_entry[i]);
    XtVaSetValues(menu_bar, XmNresizeWidth, rw, XmNresizeHeight, rh, nullptr);
    for (u16 n = 0; n < NL; n++) {
        main_MenuPane[n] = pulldown_entry[n] = nullptr;
        My_List_Nritem[n] = 0;
        list_built[n] = false;
    }
}

// The cascade item (with a widget) whose command names the list; its pane.
Widget cascade_pane(mnbar *bar, clstr title) {
    for (s32 k = s32(bar->count) - 1; k >= 0; k--) {
        mnlist *l = &bar->lists[k];
        for (s32 i = s32(l->count) - 1; i >= 0; i--) {
            mnitem *it = &l->items[i];
            if ((it->flags & MI_SUBMENU) && it->command && title && !cistrcmp(it->command, title) &&
                menubutt[k][i] && sub_MenuPane[k][i])
                return sub_MenuPane[k][i];
        }
    }
    return nullptr;
}

void update_onelist(mnbar *bar, mnlist *l, u16 n, Widget pane) {
    if (!(l->flags & ML_SUBONLY)) {
        // A list not yet posted is made from its records when it is.
        if (list_built[n]) onelist(bar, l, n, false);
        else settle_keys(l, n);
        return;
    }
    if (!pane) pane = cascade_pane(bar, l->title);
    if (!pane) {
        settle_keys(l, n);
        return;
    }
    if (l->count) {
        fill_pane(bar, n, pane);
        return;
    }
    Arg a[8];
    int k = item_colours(a, 0);
    XmString blank = XmStringCreate((char *)" ", (char *)XmFONTLIST_DEFAULT_TAG);
    XtSetArg(a[k], XmNlabelString, blank); k++;
    menubutt[n][0] = XmCreateToggleButtonGadget(pane, (char *)"item", a, Cardinal(k));
    XmStringFree(blank);
    My_List_Nritem[n] = 1;
    XtManageChild(menubutt[n][0]);
}

// Makes the items of the bar's list n when they were never made.
void ensure_built(u16 n) {
    mnbar *bar = maccmenubar;
    if (n >= NL || list_built[n] || !bar || n >= bar->count || !main_MenuPane[n]) return;
    mnlist *l = &bar->lists[n];
    if (l->flags & ML_SUBONLY) return;
    build_items(bar, l, n);
}

// After a choice the keyboard belongs to the window in front (a new one
// the command opened, or the one the choice was made for): a click on the
// strip gave the strip the focus, and the menu gives it back to the strip.
void keys_to_front() {
    if (!display || dialog_win || !pwin || !pwin->port.drawable) return;
    XSync(display, False);
    if (focustype == 1) {
        WNFocusFront();
        return;
    }
    // Focus following the pointer: a focus left on the strip goes back to
    // the window in front.
    Window f = 0;
    int revert = 0;
    XGetInputFocus(display, &f, &revert);
    if (f != PointerRoot && f != None && !find_xwin(f))
        XSetInputFocus(display, Window(pwin->port.drawable), RevertToPointerRoot, CurrentTime);
}

// The strip keeps the keyboard only for a bar opened from the keyboard: a
// focus the window manager gave it for a click on a title, or handed it
// when a dialog closed, goes to the window in front. With a modal box up
// that is the box, which refused the click: the keys typed behind it,
// the one that closes the box too, go to the box, not to a strip that
// beeps them away.
void strip_focus(Widget, XtPointer, XEvent *e, Boolean *) {
    if (e->type != FocusIn || e->xfocus.detail == NotifyPointer || e->xfocus.detail == NotifyInferior) return;
    if (compose || focustype != 1) return;
    WNFocusFront();
}

void call_choice(mnlist *l, mnitem *it) {
    wind *w = maccfocus;
    if (w && w->funcs.menuchoice)
        w->funcs.menuchoice(w, l, it);
    else
        apmenuchoice(w, l, it);
}

// Makes the items of the bar's list n before its pane is first posted.
void build_callback(Widget, XtPointer data, XtPointer) {
    const u16 n = u16(reinterpret_cast<uintptr_t>(data));
    ensure_built(n);
}

void menu_select_callback(Widget, XtPointer, XtPointer) {
    if (dialog_win) return;
    menu_ready_willing_able = 1;
    wind *w = maccfocus;
    if (w && w->funcs.menuupdate)
        w->funcs.menuupdate(w);
    else
        apmenuupdate();
}

void menu_process_callback(Widget wg, XtPointer data, XtPointer) {
    if (!menu_ready_willing_able) return;
    menu_ready_willing_able = 0;
    mnbar *bar = maccmenubar;
    u32 cd = u32(reinterpret_cast<uintptr_t>(data));
    u16 ln = u16((cd >> 16) - 1), in = u16((cd & 0xFFFF) - 1);
    if (!bar || ln >= bar->count || in >= bar->lists[ln].count) return;
    mnlist *l = &bar->lists[ln];
    mnitem *it = &l->items[in];
    XmToggleButtonGadgetSetState(wg, (it->flags & MI_TICKED) ? True : False, False);
    if (compose && save_window) {
        if (focustype == 1) XSetInputFocus(display, Window(save_window), RevertToParent, CurrentTime);
        compose = 0;
        save_window = 0;
    }
    call_choice(l, it);
    keys_to_front();
}

}  // namespace

u8 parse_menu_label(clstr text, lstr out, u8 *mnemonic) {
    u8 n = 0, has = 0;
    for (u16 i = 1; text && i <= text[0]; i++) {
        if (text[i] == '~') {
            if (i == text[0]) break;
            *mnemonic = text[i + 1];
            has = 1;
            continue;
        }
        out[++n] = text[i];
    }
    out[0] = n;
    out[n + 1] = 0;
    return has;
}

u16 MNBarChanged(mnbar *bar) { return bar && (bar->flags & MN_CHANGEMASK) ? 1 : 0; }

u16 MNShowBar(mnbar *bar) {
    if (!display || !menu_bar || !bar) {
        maccmenubar = bar;
        return 1;
    }
    u16 old = curcursor;
    WNSetCursor(5);
    if (maccmenubar) deleteMenuBar(maccmenubar);
    maccmenubar = bar;
    bar->flags = 0;
    total_manage_entry = 0;
    for (u16 n = 0; n < bar->count; n++) {
        if (!onelist(bar, &bar->lists[n], n, true)) {
            WNSetCursor(old);
            return 0;
        }
    }
    if (total_manage_entry) XtManageChildren(manage_entry, total_manage_entry);
    static bool watched = false;
    if (!watched) {
        XtAddEventHandler(top_level, FocusChangeMask, False, strip_focus, nullptr);
        watched = true;
    }
    if (!XtWindow(menu_bar)) {
        XtVaSetValues(top_level, XmNmappedWhenManaged, True, XmNtitle, reinterpret_cast<char *>(appltitle + 1),
                      nullptr);
        XtRealizeWidget(top_level);
        top_level_window = XtWindow(top_level);
        XtVaSetValues(top_level, XmNiconName, reinterpret_cast<char *>(appltitle + 1), nullptr);
        Dimension h = 0;
        XtVaGetValues(menu_bar, XmNheight, &h, nullptr);
        XSizeHints hints{};
        hints.flags = USPosition | PMinSize | PMaxSize;
        hints.min_width = 0;
        hints.min_height = h;
        hints.max_width = WidthOfScreen(XtScreen(top_level)) - 25;
        hints.max_height = h;
        XSetWMNormalHints(display, Window(top_level_window), &hints);
        XMapWindow(display, Window(top_level_window));
        WNWaitForExpose(XtWindow(menu_bar));
    } else {
        XtVaSetValues(top_level, XmNmappedWhenManaged, True, nullptr);
        XMapWindow(display, XtWindow(top_level));
    }
    WNSetCursor(old);
    return 1;
}

u16 MNUpdateBar(mnbar *bar) {
    if (!bar) return 1;
    if (!display || !menu_bar || bar != maccmenubar) {
        bar->flags = 0;
        return 1;
    }
    if (bar->flags & MN_REBUILD) return MNShowBar(bar);
    if (bar->flags & (MN_ITEMS | MN_TICK | MN_TEXT | MN_ENABLE | MN_STYLE)) {
        for (u16 n = 0; n < bar->count; n++) {
            mnlist *l = &bar->lists[n];
            if (l->flags & MN_ITEMS) {
                Widget pane = deleteMenu(n, l);
                My_List_Nritem[n] = l->count;
                update_onelist(bar, l, n, pane);
                l->flags &= u16(ML_SUBONLY);
            } else if (l->flags & (MN_TICK | MN_TEXT | MN_ENABLE | MN_STYLE)) {
                for (u16 i = 0; i < l->count && i < My_List_Nritem[n]; i++) {
                    mnitem *it = &l->items[i];
                    Widget w = menubutt[n][i];
                    if (it->text && w && !dying(w)) {
                        if ((it->flags & (MN_TEXT | MN_STYLE)) && it->text[0]) {
                            KeySym mn;
                            XmString label = make_label(it->text, &mn, it->flags);
                            XtVaSetValues(w, XmNlabelString, label, nullptr);
                            if (mn != NoSymbol) XtVaSetValues(w, XmNmnemonic, mn, nullptr);
                            XmStringFree(label);
                        }
                        if ((it->flags & MN_TICK) && !(it->flags & MI_SUBMENU) && XmIsToggleButtonGadget(w))
                            XmToggleButtonGadgetSetState(w, (it->flags & MI_TICKED) ? True : False, False);
                        if (it->flags & MN_ENABLE)
                            XtSetSensitive(w, (it->flags & MI_ENABLED) && it->text[0] ? True : False);
                    }
                    it->flags &= u16(~MN_CHANGEMASK);
                }
                l->flags &= u16(ML_SUBONLY);
            }
        }
    }
    bar->flags = 0;
    return 1;
}

void MNDestroyDeferred() {
    if (delete_menu_flag) {
        destroy_list(delete_list_menubutt, &total_delete_menubutt);
        delete_menu_flag = 0;
        return;
    }
    destroy_list(delete_list_pulldown_entry, &total_delete_pulldown_entry);
    destroy_list(delete_all_item, &total_delete_all_item);
    destroy_list(delete_list_subMenuPane, &total_delete_subMenuPane);
    destroy_list(delete_list_mainMenuPane, &total_delete_mainMenuPane);
}

u32 MNDeferredCount() {
    return total_delete_menubutt + total_delete_pulldown_entry + total_delete_all_item + total_delete_subMenuPane +
           total_delete_mainMenuPane;
}

void do_menu_event(mnlist *l, mnitem *it) { call_choice(l, it); }

namespace {

// The top-level window's WM_STATE: 3 iconic.
long wm_state(Window w) {
    Atom state = XInternAtom(display, "WM_STATE", False), type;
    int format;
    unsigned long n = 0, after;
    unsigned char *data = nullptr;
    long v = -1;
    if (XGetWindowProperty(display, w, state, 0, 2, False, state, &type, &format, &n, &after, &data) == Success &&
        data && n >= 1 && format == 32)
        v = long(reinterpret_cast<unsigned long *>(data)[0]);
    if (data) XFree(data);
    return v;
}

// The keycode of the mnemonic key that opened the bar, until its own
// release has been passed over; 0 for none.
unsigned opening_key = 0;
bool repeat_pending = false;

struct repeat_probe {
    unsigned keycode;
    Time time;
    bool found;
};

// Finds, without taking it, the press that auto-repeat pairs with a release.
Bool repeat_press(Display *, XEvent *e, XPointer arg) {
    auto *p = reinterpret_cast<repeat_probe *>(arg);
    if (e->type == KeyPress && e->xkey.keycode == p->keycode && e->xkey.time == p->time) p->found = true;
    return False;
}

// The bar takes a mnemonic on the key's release with Alt still held: a
// mnemonic press goes with its release.
void send_to_bar(XEvent *e, bool mnemonic) {
    XEvent ev = *e;
    ev.xkey.window = XtWindow(menu_bar);
    ev.xkey.subwindow = None;
    XSendEvent(display, XtWindow(menu_bar), True, KeyPressMask, &ev);
    if (!mnemonic) return;
    ev.type = KeyRelease;
    XSendEvent(display, XtWindow(menu_bar), True, KeyReleaseMask, &ev);
    opening_key = e->xkey.keycode;
}

// The list on the bar whose mnemonic is c (external set); -1 for none.
s32 mnemonic_list(u8 c) {
    mnbar *bar = maccmenubar;
    uchar k = c_upper[ecs2wcs[c]];
    for (u16 n = 0; bar && n < bar->count; n++) {
        mnlist *l = &bar->lists[n];
        if ((l->flags & ML_SUBONLY) || !l->title) continue;
        uchar out[LSTR_BUF + 1];
        u8 m = 0;
        if (parse_menu_label(l->title, out, &m) && c_upper[m] == k) return n;
    }
    return -1;
}

// The key typed right behind a list's mnemonic, already queued, is the
// one the posted list would take: an item's mnemonic chooses the item,
// Escape closes the list. Taken here, before the list is posted: posted,
// the list would get the keyboard only after the keys queued behind had
// gone to the window. False when the key is for the posted list to take
// (none queued yet, a movement key, a submenu, an item not enabled).
bool typed_ahead_choice(XEvent *e) {
    char text[4];
    KeySym ks = NoSymbol;
    if (XLookupString(&e->xkey, text, 3, &ks, nullptr) != 1) return false;
    const s32 ln = mnemonic_list(u8(text[0]));
    if (ln < 0) return false;
    // A batch of keys may still be on its way in: one round trip lets the
    // server hand over what it has.
    XEvent next;
    if (!WNNextPress(&next)) {
        XSync(display, False);
        if (!WNNextPress(&next)) return false;
    }
    if (next.type != KeyPress) return false;
    int n = XLookupString(&next.xkey, text, 3, &ks, nullptr);
    if (ks == XK_Escape) {
        WNTakePress(&next);
        return true;
    }
    if (n != 1 || (next.xkey.state & ControlMask)) return false;
    mnlist *l = &maccmenubar->lists[ln];
    const uchar k = c_upper[ecs2wcs[u8(text[0])]];
    for (u16 i = 0; i < l->count; i++) {
        mnitem *it = &l->items[i];
        uchar out[LSTR_BUF + 1];
        u8 m = 0;
        if (!it->text || !parse_menu_label(it->text, out, &m) || c_upper[m] != k) continue;
        if (it->flags & MI_SUBMENU) return false;
        wind *w = maccfocus;
        if (w && w->funcs.menuupdate)
            w->funcs.menuupdate(w);
        else
            apmenuupdate();
        if (!(it->flags & MI_ENABLED)) return false;
        WNTakePress(&next);
        call_choice(l, it);
        keys_to_front();
        return true;
    }
    return false;
}

}  // namespace

void MNKeyboardOpen(wind *w, XEvent *e, u16 f10) {
    if (!display || !menu_bar || !XtWindow(menu_bar) || !maccmenubar) return;
    if (!f10 && typed_ahead_choice(e)) return;
    Window top = XtWindow(top_level);
    if (wm_state(top) == IconicState) {
        XMapWindow(display, top);
        XSync(display, False);
    }
    compose = 1;
    save_window = w ? w->port.drawable : 0;
    if (f10) send_to_bar(e, false);
    XRaiseWindow(display, top);
    XSync(display, False);
    if (!mwm_running)
        XSetInputFocus(display, XtWindow(menu_bar), RevertToParent, CurrentTime);
    else
        XmProcessTraversal(menu_bar, XmTRAVERSE_CURRENT);
    if (!f10) send_to_bar(e, true);
}

bool MNDropsOpeningKey(XEvent *e) {
    if (!opening_key || e->xany.send_event) return false;
    bool same = (e->type == KeyPress || e->type == KeyRelease) && e->xkey.keycode == opening_key;
    if (e->type == KeyPress && same && repeat_pending) {
        repeat_pending = false;
        return true;
    }
    if (e->type == KeyPress || e->type == ButtonPress) {
        opening_key = 0;
        repeat_pending = false;
        return false;
    }
    if (e->type != KeyRelease || !same) return false;
    // Auto-repeat of the held key: a release and a press at the same time,
    // both queued once the server has answered.
    XSync(display, False);
    XEvent next;
    repeat_probe probe{e->xkey.keycode, e->xkey.time, false};
    XCheckIfEvent(display, &next, repeat_press, reinterpret_cast<XPointer>(&probe));
    if (probe.found) {
        repeat_pending = true;
        return true;
    }
    opening_key = 0;
    return true;
}

u16 verify_mnemonic(u8 c) { return mnemonic_list(c) >= 0 ? 1 : 0; }

void enablemenus() {
    if (menu_bar) XtSetSensitive(menu_bar, True);
}
void disablemenus() {
    if (menu_bar) XtSetSensitive(menu_bar, False);
}

void MNApplyLook(Widget w) {
    if (!w || !display) return;
    Arg a[8];
    int n = item_colours(a, 0);
    XtSetValues(w, a, Cardinal(n));
    if (XtIsComposite(w)) {
        WidgetList kids = nullptr;
        Cardinal count = 0;
        XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; i++) MNApplyLook(kids[i]);
    }
}

Widget MNItemWidget(u16 list, u16 item) {
    if (list >= NL || item >= NI) return nullptr;
    ensure_built(list);
    return menubutt[list][item];
}
Widget MNListEntry(u16 list) { return list < NL ? pulldown_entry[list] : nullptr; }
Widget MNSubPane(u16 list, u16 item) {
    if (list >= NL || item >= NI) return nullptr;
    ensure_built(list);
    return sub_MenuPane[list][item];
}
u16 MNListBuilt(u16 list) { return list < NL && list_built[list] ? 1 : 0; }
