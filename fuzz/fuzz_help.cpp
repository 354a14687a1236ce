// Fuzz target: the help file reader. Whatever it accepts, every table entry
// is walked through the offsets it gives, so a check that let a bad offset
// through shows as an out-of-bounds read.
#include <cstring>
#include <unistd.h>

#include "fuzz_tempfile.h"
#include "help/help.h"
#include "lib/messages.h"

// Takes the sum of everything read below; being volatile, it keeps the compiler from dropping
// those reads as unused.
volatile u32 fuzz_help_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzz_write_temp(data, size);
    uchar name[LSTR_BUF];
    name[0] = uchar(path.size());
    memcpy(name + 1, path.data(), path.size());
    static hlprec h;
    // h is static, so the pointers and counts of the previous input are cleared before the tables
    // are read again.
    memset(static_cast<void *>(&h), 0, sizeof h);
    u32 sum = 0;
    if (hpreadtables(&h, name)) {
        for (u32 i = 0; i < h.nfonts; i++) sum += h.fonts[i][0];
        for (u32 t = 0; t < h.ntopics; t++) {
            const hlptoc &e = h.toc[t];
            sum += strlen(reinterpret_cast<const char *>(h.tocstrs + e.title));
            // Offsets into the record tables count bytes, so dividing by the record size gives the
            // index: headruns of 3 * HLP_RUNSIZE starts the walk at the fourth run. The refs and
            // subs below work the same way.
            const hlprun *r = h.headruns + e.headruns / HLP_RUNSIZE;
            for (u32 k = 0; k < e.nheadruns; k++) sum += h.tocstrs[e.title + u32(r[k].start)];
        }
        const hlpidx *levels[2] = {h.idx1, h.idx2};
        u32 counts[2] = {h.nidx1, h.nidx2};
        for (int l = 0; l < 2; l++) {
            for (u32 i = 0; i < counts[l]; i++) {
                const hlpidx &e = levels[l][i];
                sum += strlen(reinterpret_cast<const char *>(h.idxstrs + e.name));
                for (s16 k = 0; k < e.nrefs; k++) sum += h.toc[h.idxrefs[e.refs / HLP_REFSIZE + u32(k)].topic].level;
                for (s16 k = 0; k < e.nsubs; k++) sum += h.idx2[e.subs / HLP_IDXSIZE + u32(k)].nrefs;
            }
        }
        for (u32 i = 0; i < h.ncmds; i++) {
            const uchar *s = h.cmdstrs + h.cmds[i].name;
            // s[0] is the length byte, so s[s[0]] is the last character of the name; with length 0
            // it reads the length byte itself.
            sum += s[s[0]] + h.toc[h.cmds[i].topic].level;
        }
    }
    fuzz_help_sink = sum;
    hpfreetbls(&h);
    reset_errors();
    unlink(path.c_str());
    return 0;
}
