// External functions: calls to provider programs over two pipes, in
// 264-byte messages.
#pragma once
#include "lib/vxtypes.h"

struct valrec;

// Message types and the answer kinds.
enum {
    XF_CALL = 3, XF_ARG = 4, XF_SHUTDOWN = 5, XF_ENDLIST = 9,
    XF_NUMBER = 0, XF_TEXT = 1, XF_ERROR = 2,
    XF_MSGSIZE = 264, XF_TIMEOUT_MS = 5000,
};

// One message as it travels: u32 type at 0, 256 bytes of payload at 4,
// u32 count or kind at 260 (little-endian).
struct xfcnmsg {
    u32 type;
    u8 payload[256];
    u32 count;
};
void xfcnencode(const xfcnmsg *m, u8 out[XF_MSGSIZE]);
void xfcndecode(const u8 in[XF_MSGSIZE], xfcnmsg *m);

// The value an answer carries, into *result: a number, a text (pushed into
// the string pool, whose level is set back at once), an error; error 61 for
// an unknown kind.
void xfcnresult(const xfcnmsg *m, valrec *result);

// The 20 characters every provider file holds once, followed by a NUL.
void xfcnmarker(char out[21]);

// Starts the provider at path (it must contain "/") unless one of its base
// name runs. 1, or 0.
u16 xfcnget(clstr path);
// Calls function name of the provider module with the n argument entries
// from args; the answer (or an error value) goes to *result.
void xfcnexec(valrec *args, u16 n, valrec *result, clstr module, clstr name);
// Shuts the provider of that name down; 0 when none runs.
u16 xfcnremove(clstr module);

// Prepares the provider table (start-up). 1.
u16 xfcninit();
// Shuts every provider down, in list order.
void xfcnexit();
// Removes the provider record of the child process pid (already waited
// for), without a message.
void remove_external(s32 pid);
// The process ids of the running providers, at most max of them, into
// pids; their number.
u16 xfcnpids(s32 *pids, u16 max);
