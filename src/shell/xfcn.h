// External functions: calls to provider programs.
#pragma once
#include "lib/vxtypes.h"

struct valrec;

// Calls function name of the provider module with the n argument entries
// from args; the answer (or an error value) goes to *result.
void xfcnexec(valrec *args, u16 n, valrec *result, clstr module, clstr name);

// Prepares the provider table (start-up). 1.
u16 xfcninit();
// Shuts every provider down, in list order.
void xfcnexit();
// Removes the provider record of the child process pid, without a message.
void remove_external(s32 pid);
// The process ids of the running providers, at most max of them, into
// pids; their number.
u16 xfcnpids(s32 *pids, u16 max);
