// Stand-in for worksheet files: records each call and answers plainly.
#include "standin/files.h"
#include "files/files.h"
#include "standin/record.h"

STANDIN_LOG(files)

namespace {
std::vector<std::string> g_lines;
}

const std::vector<std::string> &standin_files_lines() { return g_lines; }

void standin_files_reset() {
    g_calls.clear();
    g_lines.clear();
}

u16 ssopen(u8 *a, u8 **) { NOTEA(ssopen, standin_hex(a)); return 1; }
s16 sssave(u8 *a, s16 kind) { NOTEA(sssave, n(kind) + "," + standin_hex(a)); return 1; }
// Pulls every line and records it.
u16 ssrdascii(asciilines next) {
    NOTE(ssrdascii);
    g_lines.clear();
    uchar *line = nullptr;
    while (next && next(&line)) g_lines.push_back(reinterpret_cast<const char *>(line));
    return 1;
}
