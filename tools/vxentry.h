// The entry reader shared by the headless drivers (vxcalc, vxchart): input
// lines, cell references, texts checked and translated, entries made as
// the edit bar makes them, and the commands file loaded.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/cells.h"
#include "engine/entry.h"
#include "engine/eval.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "lib/cmdfile.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "macroman.h"

namespace vxentry {

// Why a text cannot be taken ("is not valid UTF-8", ...), or null when it
// can (the text in the internal character set in out, at most most
// characters).
inline const char *texterror(const std::string &utf8, std::string &out, size_t most = LSTR_MAX) {
    // A run of ASCII goes over as it is.
    size_t i = 0;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) i++;
    out.assign(utf8, 0, i);
    while (i < utf8.size()) {
        uint32_t cp;
        if (!macroman::next_utf8(utf8, i, cp)) return "is not valid UTF-8";
        int c = macroman::from_unicode(cp);
        if (c < 0) return "has a character the sheet cannot hold";
        out.push_back(char(c));
    }
    if (out.size() > most) return "is over 255 characters";
    return nullptr;
}

// A short printable excerpt of outside text for a message: at most 24
// characters, anything but printable ASCII written as \xNN.
inline std::string excerpt(const std::string &t) {
    std::string out;
    size_t n = t.size() < 24 ? t.size() : 24;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(char(c));
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (t.size() > n) out += "...";
    return out;
}

// Loads the installation's commands file; false with the message printed
// (missing, or there and damaged).
inline bool loadcommands(const char *prog, const std::string &path) {
    uchar name[LSTR_BUF];
    c2pcopy(path.c_str(), name);
    if (path.size() <= LSTR_MAX && loadcmds(name)) return true;
    if (access(path.c_str(), F_OK) != 0)
        fprintf(stderr, "%s: the commands file %s is missing\n", prog, path.c_str());
    else
        fprintf(stderr, "%s: the commands file %s is damaged or cannot be read\n", prog, path.c_str());
    return false;
}

// Reads one line of the input without its LF; false at the end. A read
// error ends the program with status 2.
// The line is found in the stream's buffer a block at a time.
inline bool readline(const char *prog, FILE *in, const char *name, std::string &line) {
    static char *buf = nullptr;
    static size_t cap = 0;
    const ssize_t n = getline(&buf, &cap, in);
    if (n < 0) {
        line.clear();
        if (ferror(in) || !feof(in)) {
            fprintf(stderr, "%s: cannot read %s: %s\n", prog, name, strerror(errno));
            exit(2);
        }
        return false;
    }
    line.assign(buf, size_t(n) - (buf[n - 1] == '\n' ? 1 : 0));
    return true;
}

// Reads the reference of one cell of the sheet.
inline bool cellref(const std::string &ref, wsrec *ws, s16 *row, s16 *col) {
    if (ref.empty() || ref.size() > 64) return false;
    blk b;
    wsrec *on = nullptr;
    rrr = ccc = 0;
    www = ws;
    if (!cvttorc(&b, &on, ref.c_str()) || on != ws) return false;
    if (b.r1 != b.r2 || b.c1 != b.c2 || b.r1 < 0 || b.c1 < 0) return false;
    *row = b.r1;
    *col = b.c1;
    return true;
}

// Enters the text as the edit bar does.
inline u16 enter(wsrec *ws, s16 row, s16 col, const std::string &mac) {
    rrr = row;
    ccc = col;
    www = ws;
    if (!mac.empty() && mac[0] == '=') return ssenter(packrc(row, row), packrc(col, col), ws, nullptr, nullptr, mac.c_str());
    uchar text[LSTR_BUF + 1];
    size_t n = mac.size() > size_t(LSTR_MAX) ? size_t(LSTR_MAX) : mac.size();
    text[0] = uchar(n);
    memcpy(text + 1, mac.data(), n);
    text[n + 1] = 0;
    valrec nr{};
    const uchar *cur = text + 1;
    double v = 0;
    // A number as the edit bar takes one: it starts with a digit, the
    // decimal separator or a sign (so "e5" stays a text) and reads whole.
    const uchar c0 = n ? text[1] : 0;
    const bool numstart = (c0 >= '0' && c0 <= '9') || c0 == decimal_separator || c0 == '-' || c0 == '+';
    if (numstart) zoratof(&cur, &v, text + 1 + n);
    if (numstart && cur == text + 1 + n) {
        nr.type = VT_NUMBER;
        nr.v.num = v;
    } else {
        nr.type = VT_STRING;
    }
    return ssenter(packrc(row, row), packrc(col, col), ws, &nr, text, nullptr);
}

}  // namespace vxentry
