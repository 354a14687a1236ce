// Menu choice of a worksheet window: the chosen item becomes a command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "help/help.h"
#include "lib/cmdfile.h"
#include "lib/quote.h"
#include "script/command.h"
#include "script/menu.h"
#include "sheetwin/sheetwin.h"

namespace {

constexpr size_t LINE_MAX = 255;

struct linebuf {
    char s[LINE_MAX + 1] = {};
    size_t n = 0;
    bool full() const { return n >= LINE_MAX; }
    void put(char c) {
        if (!full()) s[n++] = c;
        s[n] = 0;
    }
    void puts(const char *t, size_t len) {
        for (size_t k = 0; k < len && !full(); k++) put(t[k]);
    }
};

// The text without its first '~' (the mnemonic mark).
std::string killtilda(clstr t) {
    std::string out;
    if (!t) return out;
    bool seen = false;
    for (u16 k = 1; k <= t[0]; k++) {
        if (t[k] == '~' && !seen) {
            seen = true;
            continue;
        }
        out += char(t[k]);
    }
    return out;
}

// An item text put in for '*': inside a quoted argument of the template its
// quotes are doubled; elsewhere it becomes one quoted argument.
void putitem(linebuf &line, const std::string &text, bool inquotes) {
    char q[2 * LINE_MAX + 3];
    cmdquote(q, sizeof q, reinterpret_cast<const uchar *>(text.data()), text.size());
    size_t len = strlen(q);
    if (inquotes) {
        // Without the outer quotes; a cut never splits a doubled quote.
        size_t k = 1;
        while (k + 1 < len && !line.full()) {
            if (q[k] == '"') {
                if (line.n + 2 > LINE_MAX) break;
                line.put('"');
                line.put('"');
                k += 2;
            } else {
                line.put(q[k++]);
            }
        }
    } else if (line.n + len <= LINE_MAX) {
        line.puts(q, len);
    } else if (LINE_MAX - line.n >= 3) {
        cmdquote(q, LINE_MAX - line.n + 1, reinterpret_cast<const uchar *>(text.data()), text.size());
        line.puts(q, strlen(q));
    }
}

}  // namespace

void apmenuchoice(wind *, mnlist *l, mnitem *i) {
    if (!i) return;
    bool help = pwin && pwin->winkind == WKIND_HELP;
    bool ticked = (i->flags & MI_TICKED) != 0;
    linebuf line;
    if (!i->command && l && l->tmpl) {
        clstr t = ticked && l->ttmpl ? l->ttmpl : l->tmpl;
        bool star = !help || (t[0] && t[1] == '+');
        bool inquotes = false;
        for (u16 k = 1; k <= t[0] && line.n <= LINE_MAX - 1; k++) {
            if (t[k] == '"') inquotes = !inquotes;
            if (t[k] == '*' && star)
                putitem(line, killtilda(i->text), inquotes);
            else
                line.put(char(t[k]));
        }
    } else {
        clstr c = ticked && i->tcommand ? i->tcommand : i->command;
        if (c)
            line.puts(reinterpret_cast<const char *>(c + 1), c[0]);
        else {
            std::string t = killtilda(i->text);
            line.puts(t.data(), t.size());
        }
    }
    if (i->number == MN_WINITEM) {
        // Bring the named window to the front; the text's argument is quoted,
        // so the name goes in with its quotes doubled.
        char fmt[LSTR_BUF], out[2 * LSTR_BUF];
        linebuf name;
        putitem(name, std::string(line.s, line.n), true);
        cbufmess(1050, fmt);
        std::string cmd(fmt);
        size_t at = cmd.find("%s");
        if (at != std::string::npos) cmd.replace(at, 2, std::string(name.s, name.n));
        snprintf(out, LINE_MAX + 1, "%s", cmd.c_str());
        sscommand(out);
    } else if (help && line.s[0] != '+') {
        uchar p[LSTR_BUF];
        p[0] = uchar(line.n);
        memcpy(p + 1, line.s, line.n);
        hpdocommand(p);
    } else {
        sscommand(line.s);
    }
    ssupdatews(1);
}
