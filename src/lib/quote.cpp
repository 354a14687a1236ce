// Quoting of text pasted into command lines.
#include "lib/quote.h"

size_t cmdquote(char *dst, size_t cap, const uchar *chars, size_t n) {
    if (!dst || cap < 3) {
        if (dst && cap) dst[0] = 0;
        return 0;
    }
    size_t o = 0, i = 0;
    dst[o++] = '"';
    // Room for the closing quote and the NUL.
    for (; i < n && chars; i++) {
        size_t need = chars[i] == '"' ? 2 : 1;
        if (o + need + 2 > cap) break;
        dst[o++] = char(chars[i]);
        if (need == 2) dst[o++] = '"';
    }
    dst[o++] = '"';
    dst[o] = 0;
    return i;
}

size_t cmdquotep(char *dst, size_t cap, clstr text) {
    return cmdquote(dst, cap, text ? text + 1 : nullptr, text ? text[0] : 0);
}
