// Fuzz target: the sequential line reader, with its UTF-8 decoding.
#include <cstring>
#include <unistd.h>

#include "fuzz_tempfile.h"
#include "lib/linereader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = fuzz_write_temp(data, size);
    uchar name[LSTR_BUF];
    name[0] = uchar(path.size());
    memcpy(name + 1, path.data(), path.size());
    seqfcb s{};
    FLSetFCB(&s.file, name, 0, 0);
    if (openseq(&s)) {
        sequtf8(&s);  // as the file readers do: UTF-8 input comes decoded
        while (readseq(&s)) {
        }
        closeseq(&s);
    }
    FLFreeFCB(&s.file);
    unlink(path.c_str());
    return 0;
}
