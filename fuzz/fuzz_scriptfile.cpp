// Fuzz target: script files, as .scv files and in the embedded form. The
// input is taken as it is, and also as a script compiled from the input's
// text whose stored form is then damaged at places the input picks. What
// loads must check and run; what is refused links nothing.
#include <cstring>
#include <string>
#include <vector>

#include "engine/eval.h"
#include "engine/valstack.h"
#include "fuzz_engine.h"
#include "fuzz_tempfile.h"
#include "lib/files.h"
#include "lib/ustr.h"
#include "script/script.h"

namespace {

void tryload(const std::vector<u8> &bytes) {
    // The embedded form through a reader.
    size_t at = 0;
    screader reader = screadbytes(bytes.data(), bytes.size(), &at);
    scriptrec *s = scload(nullptr, 0x0051, nullptr, reader, nullptr);
    if (s) {
        if ((s->flags & SCF_READY) || (s->code && !scverify(s))) abort();
        // Allowed, it links (running could loop for ever).
        if (scallow(s) && s->code && !(s->flags & SCF_READY)) abort();
        scfree(&s);
    }
    if (firstscript) abort();
    // The same after a signature, as a file.
    std::string file = std::string("VRLXVXSC0110") + std::string(bytes.begin(), bytes.end());
    std::string path = fuzz_write_temp(reinterpret_cast<const uint8_t *>(file.data()), file.size());
    uchar name[LSTR_BUF];
    c2pcopy(path.c_str(), name);
    s = scload(name, SCF_USE | SCF_LIST | SCF_READONLY | SCF_NOCOMPILE, nullptr, nullptr, nullptr);
    if (s) {
        if (s->code && !scverify(s)) abort();
        scfree(&s);
    }
    if (firstscript) abort();
    reset_errors();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    wsrec *ws = fuzz_sheet();
    www = ws;
    if (size > 20000) size = 20000;
    std::vector<u8> raw(data, data + size);
    tryload(raw);
    // A compiled script of the text, damaged.
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text) {
        if (c == 0) c = ' ';
        if (c == '|') c = '\r';
    }
    scriptrec *s = scload(nullptr, SCF_USE | SCF_NODUP, text.c_str(), nullptr, nullptr);
    if (!s) {
        reset_errors();
        return 0;
    }
    std::vector<u8> stored;
    scwrite(s, [&](const void *p, u32 n) -> u16 {
        stored.insert(stored.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
        return 1;
    });
    scfree(&s);
    tryload(stored);
    u32 h = 2166136261u;
    for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 16777619u;
    for (int k = 0; k < 4 && !stored.empty(); k++) {
        std::vector<u8> bad = stored;
        u32 pos = h % u32(bad.size());
        bad[pos] = u8(bad[pos] + 1 + (h >> 24) % 255);
        h = h * 1103515245u + 12345u;
        tryload(bad);
    }
    return 0;
}
