// Until the library's trace writer and quoting helper land, weak
// definitions with their behaviour keep the program linking; the library's
// own definitions replace them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/vxtypes.h"

namespace {
int trace_fd = -2;
void trace_line(const std::string &line) {
    if (trace_fd == -2) {
        const char *name = getenv("VORLEX_TRACE");
        trace_fd = (name && *name) ? open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    }
    if (trace_fd < 0) return;
    std::string l = line + "\n";
    ssize_t w = write(trace_fd, l.data(), l.size());
    (void)w;
}
}  // namespace

__attribute__((weak)) void vxtrace_command(const char *line) { trace_line(std::string("command\t") + line); }
__attribute__((weak)) void vxtrace_beep() { trace_line("beep"); }

__attribute__((weak)) size_t cmdquote(char *dst, size_t cap, const uchar *chars, size_t n) {
    if (cap < 3) return 0;
    size_t o = 0, i = 0;
    dst[o++] = '"';
    for (; i < n; i++) {
        size_t need = chars[i] == '"' ? 2 : 1;
        if (o + need + 2 > cap) break;
        dst[o++] = char(chars[i]);
        if (chars[i] == '"') dst[o++] = '"';
    }
    dst[o++] = '"';
    dst[o] = 0;
    return i;
}
