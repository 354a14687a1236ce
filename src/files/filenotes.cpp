// The notes of what an open or a save could not keep.
#include "files/filenotes.h"

#include "lib/messages.h"

std::vector<filenote> filenotes;

void notetext(u16 n, const char *text) {
    for (const filenote &f : filenotes)
        if (f.code == n) return;
    try {
        filenotes.push_back(filenote{n, text});
    } catch (...) {
    }
    serrorc(text, s16(n));
}

void clearfilenotes() { filenotes.clear(); }
