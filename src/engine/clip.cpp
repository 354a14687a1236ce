// The clipboard sheet's state.
#include "engine/clip.h"

#include "engine/region.h"

wsrec *clipws;
mkblk clip_mkblk;
u32 cutws;
wsrec *clippictws;
s16 copytype;

void apkillclipboard() {
    wsrec *c = clipws;
    clipws = nullptr;
    if (c) free_ws(c, 1);
    free_mkblks(&clip_mkblk);
    cutws = 0;
}

u16 ssouttows(wsrec **slot, mkblk *list, clstr name) {
    // Copying blocks into a private sheet arrives with the clipboard
    // commands; until then nothing is copied and the caller is told so.
    (void)slot;
    (void)list;
    (void)name;
    return 0;
}

void clip_reset() {
    apkillclipboard();
    clip_mkblk = mkblk{};
    clippictws = nullptr;
    copytype = 0;
}
