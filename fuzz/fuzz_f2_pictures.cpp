// Fuzz target: foreign number pictures through the converter, in both
// modes, and the custom-format parser on the result.
#include <cstring>

#include "files/foreignfmt.h"
#include "fuzz_engine.h"
#include "lib/custfmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();
    uchar pic[LSTR_BUF + 1];
    size_t n = size > LSTR_MAX ? size_t(LSTR_MAX) : size;
    pic[0] = uchar(n);
    memcpy(pic + 1, data, n);
    for (u16 mode = 0; mode < 2; mode++) {
        issylk = mode;
        uchar res[LSTR_BUF + 1];
        drcolor a, b;
        u16 d;
        u16 at = mscustparse(pic, res, &a, &b, &d);
        if (at > LSTR_MAX + 1) abort();
        custom_parse(res);
    }
    issylk = 0;
    return 0;
}
