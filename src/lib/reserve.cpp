// The memory reserve. It is mapped apart from the heap, so that giving it
// back returns its address space to the system at once.
#include "lib/reserve.h"

#include <sys/mman.h>

#include "lib/ustr.h"

namespace {

void *reserve = nullptr;
u64 reserved = 0;

void *mapping(u64 n) {
    void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

void vxreserve_take() {
    if (reserve) return;
    // Under a tight limit a smaller reserve is better than none.
    for (u64 n = RESERVE_BYTES; n >= (1u << 20) && !reserve; n /= 2)
        if ((reserve = mapping(n))) reserved = n;
}

bool vxreserve_release() {
    if (!reserve) return false;
    munmap(reserve, reserved);
    reserve = nullptr;
    reserved = 0;
    return true;
}

void vxreserve_refill() {
    if (reserve) return;
    if ((reserve = mapping(RESERVE_BYTES))) reserved = RESERVE_BYTES;
}

u64 vxreserve_held() { return reserved; }

bool vxroomfor(u64 n) {
    vxreserve_refill();
    // Without the reserve the operation must leave room for it too.
    const u64 want = n + (reserve ? u64(0) : u64(RESERVE_BYTES));
    if (want == 0) return true;
    void *p = mapping(want);
    if (!p) return false;
    munmap(p, want);
    return true;
}

bool needmemory(u64 n) {
    if (vxroomfor(n)) return true;
    no_more_memory();
    return false;
}
