// Printer descriptions: the file "printer.info", read once at start-up.
//
// Lines hold keywords (any case, compared with numbered messages), quoted
// values and numbers; blank lines and brace comments may stand anywhere.
// Any fault (a missing line or token, a wrong keyword, a value over 1023
// characters, a quote never closed, no memory) refuses the whole file and
// leaves no table behind.
#include <unistd.h>

#include <cstring>
#include <string>

#include "graphics/graphics.h"
#include "lib/chars.h"
#include "lib/linereader.h"
#include "lib/messages.h"
#include "lib/ustr.h"

prtinfo *printer_table = nullptr;
s16 tot_printers = 0;
s16 printer_ind = 0;
char pr_cmd[1024] = "lpr", pr_copiesopt[1024] = "", pr_printeropt[1024] = "";

namespace {
enum {
    K_NUMBER = 17, K_PRINTER = 18, K_PRINTERS = 19, K_NAME = 20, K_FONTS = 21, K_MONO = 24, K_COLOR = 25,
    K_DEFINE = 26, K_COMMAND = 28, K_COPIES = 29, K_DEST = 30, K_MAP = 31, K_FAMILY = 32, K_MAPPED = 33, K_TO = 34,
};
enum { VALUE_MAX = 1023 };

struct reader {
    seqfcb seq{};
    const uchar *p = nullptr;  // cursor in the current line

    // The next line that holds more than blanks and comments.
    bool line() {
        for (;;) {
            const uchar *l = readseq(&seq);
            if (!l) return false;
            spacepast(&l);
            if (*l) {
                p = l;
                return true;
            }
        }
    }

    // A keyword: the run up to the next blank, upper-cased, equal to message n.
    bool keyword(s16 n) {
        spacepast(&p);
        if (!*p) return false;
        uchar word[VALUE_MAX + 1];
        size_t k = 0;
        while (*p && !(c_info[*p] & CC_BLANK)) {
            if (k == VALUE_MAX) return false;
            word[k++] = c_upper[*p++];
        }
        word[k] = 0;
        const char *want = getcmessage(n);
        return *want && strcmp(reinterpret_cast<const char *>(word), want) == 0;
    }

    // One of two keywords: 1 for a, 2 for b, 0 for neither.
    int keyword2(s16 a, s16 b) {
        const uchar *keep = p;
        if (keyword(a)) return 1;
        p = keep;
        return keyword(b) ? 2 : 0;
    }

    // A value after its opening character up to the next double quote.
    bool quoted(char *out) {
        spacepast(&p);
        if (!*p) return false;
        p++;
        const uchar *end = reinterpret_cast<const uchar *>(strchr(reinterpret_cast<const char *>(p), '"'));
        if (!end || end - p > VALUE_MAX) return false;
        memcpy(out, p, size_t(end - p));
        out[end - p] = 0;
        p = end + 1;
        return true;
    }

    // A decimal integer (optional sign), saturating.
    bool number(s32 *out) {
        spacepast(&p);
        bool neg = false;
        if (*p == '-' || *p == '+') neg = *p++ == '-';
        if (!(c_info[*p] & CC_DIGIT)) return false;
        s64 v = 0;
        while (c_info[*p] & CC_DIGIT) {
            if (v < 100000000) v = v * 10 + (*p - '0');
            p++;
        }
        *out = s32(neg ? -v : v);
        return true;
    }
};

void free_table(prtinfo *t, s32 n) {
    for (s32 i = 0; i < n; i++) {
        prtinfo &pi = t[i];
        if_free(&pi.name);
        if (pi.fonts) {
            for (char **f = pi.fonts; *f; f++) if_free(f);
            if_free(&pi.fonts);
        }
        while (pi.fontmap) {
            prfontmap *next = pi.fontmap->next;
            if_free(&pi.fontmap->screen);
            if_free(&pi.fontmap->printer);
            vxfree(pi.fontmap);
            pi.fontmap = next;
        }
    }
    vxfree(t);
}

char *ccopy(const char *s) {
    char *c = nullptr;
    alloccpy(s, &c, u32(strlen(s) + 1));
    return c;
}

lstr lcopy(const char *s) {
    uchar buf[LSTR_BUF];
    c2pcopy(s, buf);
    return stralloc(buf);
}

// Reads one printer into pi (zero-filled on entry); false on any fault.
bool read_printer(reader &r, prtinfo &pi) {
    char value[VALUE_MAX + 1];
    s32 n;
    if (!r.line() || !r.keyword(K_DEFINE)) return false;
    int kind = r.keyword2(K_MONO, K_COLOR);
    if (!kind || !r.keyword(K_PRINTER) || !r.keyword(K_NAME) || !r.quoted(value)) return false;
    pi.flags = kind == 2 ? PRT_COLOUR : 0;
    if (!(pi.name = ccopy(value))) return false;

    if (!r.line() || !r.keyword(K_NUMBER) || !r.keyword(K_FONTS) || !r.number(&n)) return false;
    if (!(pi.fonts = static_cast<char **>(erralloc(sizeof(char *))))) return false;
    for (s32 i = 0; i < n; i++) {
        if (!r.line() || !r.keyword(K_NAME) || !r.quoted(value)) return false;
        if (!lbrealloc(&pi.fonts, u32((i + 1) * sizeof(char *)), u32((i + 2) * sizeof(char *)))) return false;
        if (!(pi.fonts[i] = ccopy(value))) return false;
    }

    if (!r.line() || !r.keyword(K_NUMBER) || !r.keyword(K_MAPPED) || !r.keyword(K_FONTS) || !r.number(&n))
        return false;
    prfontmap **tail = &pi.fontmap;
    for (s32 i = 0; i < n; i++) {
        char printer[VALUE_MAX + 1];
        if (!r.line() || !r.keyword(K_MAP) || !r.keyword(K_FAMILY) || !r.quoted(value) || !r.keyword(K_TO) ||
            !r.quoted(printer))
            return false;
        prfontmap *m = static_cast<prfontmap *>(erralloc(sizeof(prfontmap)));
        if (!m) return false;
        *tail = m;
        tail = &m->next;
        if (!(m->screen = lcopy(value)) || !(m->printer = lcopy(printer))) return false;
    }
    return true;
}
}  // namespace

void free_printer_info() {
    if (printer_table) free_table(printer_table, tot_printers);
    printer_table = nullptr;
    tot_printers = 0;
    printer_ind = 0;
    strcpy(pr_cmd, "lpr");
    pr_copiesopt[0] = pr_printeropt[0] = 0;
}

namespace {
const uchar infoname[] = "\x0cprinter.info";

// The print command: a program named without a folder that the
// installation holds (such as the shipped vxprint) runs from there, so a
// moved installation still prints.
void installed_command(const char *cmd) {
    const size_t word = strcspn(cmd, " \t");
    const std::string first(cmd, word);
    if (vorlex_dir && *vorlex_dir && !first.empty() && first.find('/') == std::string::npos) {
        const std::string path = std::string(vorlex_dir) + "/" + first + (cmd + word);
        const std::string program = std::string(vorlex_dir) + "/" + first;
        if (path.size() < sizeof pr_cmd && path.find_first_of(" \t") >= program.size() &&
            access(program.c_str(), X_OK) == 0) {
            strcpy(pr_cmd, path.c_str());
            return;
        }
    }
    strcpy(pr_cmd, cmd);
}

u16 readinfo() {
    reader r;
    if (FLSetFCB(&r.seq.file, infoname, 0, FLM_NOLOCK) != FL_OK) return 0;
    if (!openseq(&r.seq)) {
        FLError();
        FLFreeFCB(&r.seq.file);
        return 0;
    }
    char cmd[VALUE_MAX + 1], copies[VALUE_MAX + 1], dest[VALUE_MAX + 1];
    s32 n = 0;
    prtinfo *table = nullptr;
    s32 built = 0;
    bool ok = r.line() && r.keyword(K_COMMAND) && r.quoted(cmd) && r.line() && r.keyword(K_COPIES) &&
              r.quoted(copies) && r.line() && r.keyword(K_DEST) && r.quoted(dest) && r.line() &&
              r.keyword(K_NUMBER) && r.keyword(K_PRINTERS) && r.number(&n) && n > 0 && n <= 32767;
    if (ok) ok = (table = static_cast<prtinfo *>(erralloc(sizeof(prtinfo)))) != nullptr;
    for (s32 i = 0; ok && i < n; i++) {
        if (i > 0 && !lbrealloc(&table, u32(i * sizeof(prtinfo)), u32((i + 1) * sizeof(prtinfo)))) {
            ok = false;
            break;
        }
        built = i + 1;
        ok = read_printer(r, table[i]);
    }
    closeseq(&r.seq);
    FLFreeFCB(&r.seq.file);
    if (!ok) {
        if (table) free_table(table, built);
        return 0;
    }
    installed_command(cmd);
    strcpy(pr_copiesopt, copies);
    strcpy(pr_printeropt, dest);
    printer_table = table;
    tot_printers = s16(n);
    printer_ind = 0;
    return 1;
}
}  // namespace

u16 ReadPrinterInfo() {
    free_printer_info();
    // A damaged start-folder copy gives way to the next place.
    u16 ok;
    while (!(ok = readinfo()) && FLPassOver(infoname)) {
    }
    return ok;
}

s16 printer_index(const char *name) {
    printer_ind = 0;
    if (name && *name)
        for (s16 i = 0; i < tot_printers; i++)
            if (printer_table[i].name && strcmp(printer_table[i].name, name) == 0) {
                printer_ind = i;
                break;
            }
    return printer_ind;
}
