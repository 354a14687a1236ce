// Fuzz target: the commands-file loader and its text lookup.
#include <cstring>
#include <unistd.h>

#include "fuzz_tempfile.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"

// Loads the input as a commands file from a temporary path, then looks up a spread of messages and
// tokens if that succeeds. The loaded state and the file are cleared after each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzz_write_temp(data, size);
    uchar name[LSTR_BUF];
    name[0] = uchar(path.size());
    memcpy(name + 1, path.data(), path.size());
    if (loadcmds(name)) {
        uchar buf[LSTR_BUF + 1];
        for (u16 n = 0; n < 3000; n += 7) bufmess(n, buf);
        for (u16 t = 0; t < 430; t++) gettok(t);
    }
    cmdreset();
    reset_errors();
    unlink(path.c_str());
    return 0;
}
