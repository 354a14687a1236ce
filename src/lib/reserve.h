// The memory reserve: address space taken at start-up and given back when an
// allocation fails, so that the message of the shortage, the toolkit and the
// last save still find room; and the check an operation makes before it
// changes a sheet.
#pragma once
#include "lib/vxtypes.h"

// Takes the reserve (as much of RESERVE_BYTES as there is room for).
void vxreserve_take();
// Gives the reserve back; true when it held any.
bool vxreserve_release();
// Takes the reserve again after it was given back, when there is room.
void vxreserve_refill();
// Bytes the reserve holds now.
u64 vxreserve_held();
// True when n more bytes can be had with the reserve kept (the reserve is
// taken again first when it was given back).
bool vxroomfor(u64 n);
// vxroomfor with the report: error 21 ("Out of memory") when there is no
// room, and nothing else happens.
bool needmemory(u64 n);

enum : u64 { RESERVE_BYTES = 8ull << 20 };
