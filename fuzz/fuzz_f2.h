// Shared parts of the foreign-file fuzz targets: a fresh sheet per input,
// the input handed out as lines, and a writer that keeps nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sheet.h"
#include "files/sylk.h"
#include "lib/messages.h"
#include "script/scwin.h"

inline std::vector<std::string> &fuzz_linebuf() {
    static std::vector<std::string> l;
    return l;
}
inline size_t &fuzz_lineno() {
    static size_t n = 0;
    return n;
}
// Splits the input at line ends; a NUL ends a line too (as no line from
// the line reader holds one).
inline void fuzz_lines(const uint8_t *data, size_t size) {
    auto &l = fuzz_linebuf();
    l.clear();
    fuzz_lineno() = 0;
    std::string cur;
    for (size_t i = 0; i < size; i++) {
        char c = char(data[i]);
        if (c == '\n' || c == '\r' || c == 0) {
            l.push_back(cur);
            cur.clear();
        } else if (cur.size() < 6143) {
            cur += c;
        }
    }
    if (!cur.empty()) l.push_back(cur);
}
inline u16 fuzz_readline(uchar **line) {
    static std::string cur;
    auto &l = fuzz_linebuf();
    if (fuzz_lineno() >= l.size()) return 0;
    cur = l[fuzz_lineno()++];
    *line = reinterpret_cast<uchar *>(cur.data());
    return 1;
}
inline u16 fuzz_sink(const u8 *, u32) { return 1; }

inline wsrec *fuzz_freshsheet() {
    wsrec *ws = nullptr;
    uchar sn[] = {5, 'F', 'u', 'z', 'z', '2', 0};
    if (!ssnewws(sn, 1, &ws, 0) || !ws) abort();
    www = ws;
    rrr = ccc = 0;
    slkbatch = 1;
    return ws;
}
inline void fuzz_dropsheet(wsrec *ws) {
    free_ws(ws, 1);
    www = firstws;
    reset_errors();
    scwin_reset();
}
