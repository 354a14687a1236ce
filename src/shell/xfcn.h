// External functions: calls to provider programs.
#pragma once
#include "lib/vxtypes.h"

struct valrec;

// Calls function name of the provider module with the n argument entries
// from args; the answer (or an error value) goes to *result.
void xfcnexec(valrec *args, u16 n, valrec *result, clstr module, clstr name);
