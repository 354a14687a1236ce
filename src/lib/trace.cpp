// Appending command lines and beeps to the trace file.
#include "lib/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "lib/macroman.h"

namespace {

void append_utf8(std::string &out, unsigned char c) {
    unsigned cp = macroman_unicode(c);
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void writeline(const std::string &line) {
    const char *name = std::getenv("VORLEX_TRACE");
    if (!name || !*name) return;
    int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::string s = line + "\n";
    const char *p = s.data();
    size_t left = s.size();
    while (left > 0) {
        ssize_t w = write(fd, p, left);
        if (w <= 0) break;
        p += w;
        left -= size_t(w);
    }
    close(fd);
}

}  // namespace

void vxtrace_command(const char *line) {
    if (!line) return;
    std::string out = "command\t";
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
    // A leading "+" may stand before the "@".
    const unsigned char *q = p[0] == '+' ? p + 1 : p;
    if (q[0] == '@') {
        out += '@';
        q++;
        while (*q == ' ' || *q == '\t') q++;
        while (*q && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') append_utf8(out, *q++);
    } else {
        for (; *p; p++) append_utf8(out, (*p == '\r' || *p == '\n') ? ' ' : *p);
    }
    writeline(out);
}

void vxtrace_beep() { writeline("beep"); }
