// Fuzz target: the line reader over pasted system-clipboard text.
#include <cstdlib>
#include <cstring>

#include "engine/clip.h"
#include "lib/ustr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // As the clipboard layer hands it over: the bytes and one NUL after them.
    uchar *buf = static_cast<uchar *>(erralloc(u32(size + 1)));
    if (!buf) return 0;
    memcpy(buf, data, size);
    buf[size] = 0;
    cliptext.text = buf;
    cliptext.len = u32(size);
    curcliptext = 0;
    size_t seen = 0, lines = 0;
    uchar *line = nullptr;
    while (cliprdascii(&line)) {
        // Every line lies inside the text, ends in place and contains no
        // line end; together they never cover more than the text.
        size_t n = strlen(reinterpret_cast<char *>(line));
        if (line < buf || line + n > buf + size) abort();
        if (memchr(line, '\r', n) || memchr(line, '\n', n)) abort();
        seen += n;
        if (++lines > size + 1 || seen > size) abort();
    }
    if (curcliptext > cliptext.len) abort();
    cliptext.text = nullptr;
    cliptext.len = 0;
    vxfree(buf);
    return 0;
}
