// Start-up and shutdown: the state that start-up sets and other layers
// read, the start-up steps that main (and the window tests) call, and the
// small services beep, free memory and quit.
//
// Toolkit and Xlib handles are declared through their struct tags, so that
// this header does not bring in Xlib.
#pragma once
#include "lib/vxtypes.h"

struct _XDisplay;
struct _WidgetRec;
struct _XtAppStruct;

// ---- Display and toolkit --------------------------------------------------------

extern struct _XDisplay *display;      // null until the toolkit opened it
extern int scr;                        // default screen number
extern unsigned long rootwin;          // its root window
extern struct _WidgetRec *top_level;   // the top-level shell
extern struct _WidgetRec *menu_bar;    // the Motif menu bar "Vorlex"
extern struct _XtAppStruct *ap_context;
extern unsigned long top_level_window; // X window of top_level once realized
extern unsigned long XA_CLIPBOARD, XA_TIMESTAMP, xa_WM_CHANGE_STATE, xa_WM_STATE;
extern unsigned long VX_icon, SC_icon, SS_icon, HP_icon, CB_icon;

// ---- Environment and options ----------------------------------------------------

extern char *curdir;                   // 1024 bytes: the current directory
extern u32 userLimitValue;             // in-use bytes at start-up plus 20 MiB
extern u16 focustype;                  // 0 focus follows the pointer, 1 explicit
extern u16 mwm_running;
extern u16 ignorefocus;                // 1: never move the pointer into windows
extern s32 bitmap_unit, serverByteOrder;
extern u16 machineByteOrder;           // 0 least significant byte first
extern u16 displayplane;               // depth of the root window
extern u32 total_colors;               // colour-map entries, or 2 with -mono
// Screen resolution in dots per inch; the x/yperinch copies are what
// painters use for sizes (the print job replaces them by the printer's).
extern s32 screen_dpix, screen_dpiy;
extern s32 screen_xperinch, screen_yperinch;
extern uchar applname[256], appltitle[256];  // length-prefixed, NUL-ended
extern u16 InitColormapFlag, nostartupsheetflag, Blinkflag, rational_window_size;  // recalconopenflag: files/files.h
extern s64 idle_begin;
extern u16 askquit;                    // set by the quit command: close without asking
extern u16 maccdone;                   // done flag of the main loop

// ---- Start-up steps (each returns 0, or the exit status of a failure after
// its message went to standard error) ---------------------------------------------

// Signal dispositions and the self-pipe; the X error handlers.
int start_handlers();
// The toolkit's error and warning handlers of the application context.
void install_xt_handlers(struct _XtAppStruct *app);
// VORLEX, the message file, memory base, descriptors, HOME, the current
// directory, the translation buffer, the quick-key words, the trace file.
int get_all_envs();
// The toolkit with the program's options (argc and argv lose the options
// the toolkit took); the usage check, the server table, atoms, icons, the
// shell's resources, the environment query, colours, protocols and the
// menu bar.
int start_toolkit(int *argc, char **argv);
// Fonts, cursors, defaults, drawing driver, country tables, printer
// descriptions, the application initialisation and the top-level window.
// 1 when the program may run.
int wninit(int argc, char **argv);
// Opens the files named on the command line (or the start-up sheet) as
// the open command does, once message boxes show: the password and
// script questions are asked as for File > Open.
void wnopenstart(int argc, char **argv);
// Closes the display, shuts the providers down and frees what start-up
// made. Returns status 0.
int shutdown_program();

// Reads the focus policy, the resources and the options (part of
// start_toolkit; the tests call it again over other resources).
void queryEnvironment();
// The flags of the first row of the server table (rows of the resource
// noOptimizeServers: the vendor release, a blank, the start of the vendor
// text) that the server matches: 1 switches graphics-context caching off;
// 0 when no row matches.
u32 server_table_flags(const char *table, u32 release, const char *vendor);

// ---- Services ----------------------------------------------------------------------

// Closes all windows front to back; 1 when none is left (the scripts are
// then freed), 0 when a window stayed open.
s16 apquit();
// Rings the bell at volume 100 and writes "beep" to the trace.
void macbeep();
// Free memory in bytes as a formula inquiry reports it.
u32 memfree();
// Writes message n of the message file to standard error, with one text
// conversion s when given.
void errmessage(s16 n, const char *s = nullptr);

// Runs what the signal handlers left in the self-pipe: the end of the
// program for a termination signal, the removal of ended providers for
// SIGCHLD. The event loop calls it after each wait.
void drain_signals();
// The read end of the self-pipe (-1 before start_handlers).
int signal_pipe_fd();
// Whether a termination signal waits in the self-pipe: long evaluations,
// which poll for the abort key, then end the program by drain_signals.
bool end_signal_pending();

// Names the copies the last run kept at its fatal end (on standard error
// and as the pending error), once: the list is removed.
void name_kept_copies();

// Forgets the start-up state (tests).
void reset_startup();

