// The notes of what an open or a save could not keep.
#include "files/filenotes.h"

#include "engine/reftext.h"
#include "controls/controls.h"
#include "engine/sheet.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/startup.h"

// Collects the notes of one open or save, at most one per code, and turns them into a single error
// report. notetext both adds to this list and records the error; reportfilenotes later joins what
// has gathered. The list has to be cleared between runs, or a code noted before stays silent.
std::vector<filenote> filenotes;

void notetext(u16 n, const char *text) {
    for (const filenote &f : filenotes)
        if (f.code == n) return;
    try {
        // When memory runs out the note is missing from the list, but the error below is still
        // recorded.
        filenotes.push_back(filenote{n, text});
    } catch (...) {
    }
    serrorc(text, s16(n));
}

void clearfilenotes() { filenotes.clear(); }

std::string notecellname(s32 row0, s32 col0) {
    if ((www && www->refstyle == RS_R1C1) || row0 < 0 || col0 < 0)
        return "R" + std::to_string(row0 + 1) + "C" + std::to_string(col0 + 1);
    std::string letters;
    // Columns count from 1 without a zero digit: col0 27 gives c 28, so B, then c 1, so A in
    // front: AB.
    for (s32 c = col0 + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row0 + 1);
}

void noteformatcell(u16 n, u16 nametext, s32 row0, s32 col0) {
    char fmtname[LSTR_BUF];
    cbufmess(nametext, fmtname);
    notefile(n, fmtname, notecellname(row0, col0).c_str());
}

void reportfilenotes() {
    if (filenotes.size() < 2) return;
    size_t first = 0;
    auto joined = [&] {
        std::string all;
        for (size_t i = first; i < filenotes.size(); i++) all += (all.empty() ? "" : ". ") + filenotes[i].text;
        return all;
    };
    std::string all = joined();
    // Notes that do not fit one box come in boxes of their own first.
    while (display && all.size() > LSTR_MAX && first + 1 < filenotes.size()) {
        uchar t[LSTR_BUF];
        dlgmessage(c2pcopy(filenotes[first++].text.c_str(), t));
        all = joined();
    }
    if (all.size() > LSTR_MAX) all = all.substr(0, LSTR_MAX - 3) + "...";
    const s16 code = s16(filenotes[first].code);
    cerror = lerror = 0;
    serrorc(all.c_str(), code);
}
