// Appending command lines and beeps to the trace file.
#include <strings.h>

#include <cctype>
#include "lib/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "lib/macroman.h"
#include "lib/xlate.h"

namespace {

// Appends a line for each command or beep to the file that VORLEX_TRACE names, and does nothing
// when the variable is unset or empty. A command first passes through maskpasswords, is then
// converted to UTF-8 and ends up here. The file is opened and closed for each line, so no state is
// kept between calls, and a failure to open or write is passed over silently.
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

std::string maskpasswords(const char *text) {
    std::string s = text ? text : "";
    static const char word[] = "password";
    const size_t n = sizeof word - 1;
    size_t at = 0;
    for (;;) {
        // The word as a whole word, case-blind, outside quoted texts.
        size_t k = std::string::npos;
        bool inq = false;
        for (size_t i = at; i + n <= s.size(); i++) {
            // A doubled quote toggles twice and so leaves the state as it was.
            if (s[i] == '"') inq = !inq;
            if (inq) continue;
            if (strncasecmp(s.c_str() + i, word, n) != 0) continue;
            // isalnum is defined only for unsigned char values and EOF, hence the casts for
            // characters above 127.
            const bool before = i == 0 || !isalnum(uchar(s[i - 1]));
            const bool after = i + n == s.size() || !isalnum(uchar(s[i + n]));
            if (before && after) {
                k = i + n;
                break;
            }
        }
        if (k == std::string::npos) return s;
        // Its quoted text ("" inside stands for one quote) becomes ****.
        size_t q = s.find('"', k);
        if (q == std::string::npos) return s;
        size_t e = q + 1;
        // Finds the closing quote, stepping over doubled ones: in "a""b" it stops at the last
        // quote. Without a closing quote everything to the end of the line is masked.
        while (e < s.size()) {
            if (s[e] == '"') {
                if (e + 1 < s.size() && s[e + 1] == '"') {
                    e += 2;
                    continue;
                }
                break;
            }
            e++;
        }
        s.replace(q + 1, (e < s.size() ? e : s.size()) - q - 1, "****");
        // Past the opening quote, the four stars and the closing quote, so the next scan starts
        // outside quotes. After an unclosed text this lies beyond the end, and the next round
        // returns.
        at = q + 6;
    }
}

void vxtrace_command(const char *text) {
    if (!text) return;
    const std::string masked = maskpasswords(text);
    const char *line = masked.c_str();
    std::string out = "command\t";
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
    // A leading "+" may stand before the "@".
    const unsigned char *q = p[0] == '+' ? p + 1 : p;
    if (q[0] == '@') {
        out += '@';
        q++;
        while (*q == ' ' || *q == '\t') q++;
        while (*q && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') wc2utf8(out, *q++);
    } else {
        // Line breaks become blanks so that one command stays one line of the trace.
        for (; *p; p++) wc2utf8(out, (*p == '\r' || *p == '\n') ? ' ' : *p);
    }
    writeline(out);
}

void vxtrace_beep() { writeline("beep"); }
