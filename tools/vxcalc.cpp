// vxcalc: a headless driver of the worksheet engine for tests and
// benchmarks.
//
//   vxcalc [--order natural|row|column] [--r1c1] [--each] [--show] [--edit] [--time] [file]
//
// Reads entries, one a line: a cell reference, one tab, and the text as a
// user types it into the edit bar (UTF-8). Blank lines and lines starting
// with # are skipped. Each entry goes through the cell entry; the sheet is
// recalculated once after the last one (--each: after every one, as the
// edit bar does, and not again at the end). Then one line per non-empty
// cell, row by row:
//   REF <tab> number|text|error <tab> value <tab> formula [<tab> shown] [<tab> edit]
// The formula is the unparsed formula in its typed form, starting with its
// "=" (a line can be entered again as it is), or empty for a value cell.
// In texts and formulas TAB, LF, CR, NUL and backslash are written \t, \n,
// \r, \0 and \\, so that every line keeps its fields.
// A bad line is reported on standard error with its line number; the exit
// status is then 2 and nothing is printed. An input that cannot be read
// also ends with status 2; output that cannot be written with status 1.
//
// A line starting with "!" holds a command line (the rest of the line): it
// is compiled and run in order with the entries, on the one sheet, whose
// headless sheet window is in front (the sheet is recalculated first when
// it needs it); object and chart lines make and change objects as in the
// program. A line that does not compile, that has text after a complete
// command, or whose command records an error or fails, is a bad line. With
// VORLEX_TRACE naming a file, each command line
// is appended to it.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/engine.h"
#include "engine/entry.h"
#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/plaincell.h"
#include "engine/parser.h"
#include "engine/recalc.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/trace.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/compline.h"
#include "script/decode.h"
#include "script/errors.h"
#include "sheetwin/sheetwin.h"
#include "shell/wind.h"
#include "lib/numparse.h"
#include "lib/vxprintf.h"
#include "lib/ustr.h"
#include "macroman.h"
#include "shell/appinit.h"
#include "vxcalc_files.h"
#include "vxentry.h"

namespace {

using namespace vxentry;

struct options {
    int order = 0;
    bool r1c1 = false, each = false, show = false, edit = false, timing = false;
    const char *file = nullptr;
};

using clock_type = std::chrono::steady_clock;
bool timing = false;  // --time: the clock is read only then
clock_type::time_point tnow() { return timing ? clock_type::now() : clock_type::time_point{}; }
double since(clock_type::time_point t) {
    return timing ? std::chrono::duration<double>(clock_type::now() - t).count() : 0;
}

[[noreturn]] void usage() {
    fputs("usage: vxcalc [--order natural|row|column] [--r1c1] [--each] [--show] [--edit] [--time] [file]\n"
          "Reads lines REF<TAB>typed text (standard input without a file), enters them,\n"
          "recalculates once and writes one line per non-empty cell, row by row:\n"
          "  REF<TAB>number|text|error<TAB>value<TAB>formula\n"
          "value: the shortest decimal that reads back to the number, the text, or the\n"
          "error code; formula: \"=\" and the unparsed formula, or empty for a value.\n"
          "  --order  recalculation order (natural by default)\n"
          "  --r1c1   references in R1C1 style, in and out\n"
          "  --each   recalculate after every entry, as the edit bar does\n"
          "  --show   a field: the cell's text as a sheet window shows it\n"
          "  --edit   a field: the cell's text as the edit bar shows it\n"
          "  --time   seconds spent entering, ordering and replaying, to standard error\n"
          "TAB, LF, CR, NUL and backslash in texts and formulas are written \\t \\n \\r \\0 \\\\.\n"
          "A bad line or an unreadable input: the reason on standard error, exit status 2,\n"
          "nothing printed; output that cannot be written: exit status 1. A recalculation\n"
          "that cannot run (no memory): CODE<TAB>text on standard error, exit status 1.\n",
          stderr);
    fputs(vxfileusage, stderr);
    exit(1);
}

options parseargs(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--order" && i + 1 < argc) {
            std::string v = argv[++i];
            if (v == "natural") o.order = 0;
            else if (v == "column") o.order = 1;
            else if (v == "row") o.order = 2;
            else usage();
        } else if (a == "--r1c1") {
            o.r1c1 = true;
        } else if (a == "--each") {
            o.each = true;
        } else if (a == "--show") {
            o.show = true;
        } else if (a == "--edit") {
            o.edit = true;
        } else if (a == "--time") {
            o.timing = true;
        } else if (int k = vxfileoption(argc, argv, i)) {
            if (k < 0) usage();
        } else if (a.size() > 1 && a[0] == '-') {
            usage();
        } else if (!o.file) {
            o.file = argv[i];
        } else {
            usage();
        }
    }
    return o;
}

// The shortest decimal text that reads back to the same double: the
// fewest significant digits, written without an exponent for magnitudes
// from 1e-7 up to 1e21 and with one beyond.
std::string shortest(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    char buf[64];
    // An integer below 2^53 is its own shortest text.
    if (std::fabs(v) < 9007199254740992.0 && v == std::trunc(v)) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        return std::string(buf, r.ptr);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    size_t e = sci.find('e');
    std::string mant = sci.substr(0, e);
    int exp = std::stoi(sci.substr(e + 1));
    bool neg = mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    std::string out = neg ? "-" : "";
    int n = int(digits.size());
    if (exp >= 21 || exp < -7) {
        out += digits.substr(0, 1);
        if (n > 1) out += "." + digits.substr(1);
        out += exp < 0 ? "e-" : "e+";
        out += std::to_string(exp < 0 ? -exp : exp);
    } else if (exp < 0) {
        out += "0." + std::string(size_t(-exp - 1), '0') + digits;
    } else if (exp + 1 >= n) {
        out += digits + std::string(size_t(exp + 1 - n), '0');
    } else {
        out += digits.substr(0, size_t(exp + 1)) + "." + digits.substr(size_t(exp + 1));
    }
    return out;
}

void appendshortest(std::string &out, double v) {
    if (v != 0 && std::fabs(v) < 9007199254740992.0 && v == std::trunc(v)) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        out.append(buf, r.ptr);
        return;
    }
    out += shortest(v);
}

std::string lstrtext(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

// ---- Errors and escaping ------------------------------------------------------------

// Appends a text of the internal character set as a field of an output
// line, in UTF-8, with TAB, LF, CR, NUL and backslash escaped so that
// every line keeps its fields.
// The characters appendfield writes as they are.
struct plainchars {
    bool is[256];
    plainchars() {
        for (int c = 0; c < 256; c++) is[c] = !(c >= 0x80 || c == '\t' || c == '\n' || c == '\r' || c == 0 || c == '\\');
    }
};
const plainchars plainchar;

void appendfield(std::string &out, const char *t, size_t n) {
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && plainchar.is[static_cast<unsigned char>(t[j])]) j++;
        out.append(t + i, j - i);
        if (j == n) return;
        unsigned char c = static_cast<unsigned char>(t[j]);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        case '\\': out += "\\\\"; break;
        default: macroman::append_utf8(out, macroman::to_unicode(c));
        }
        i = j + 1;
    }
}
void appendfield(std::string &out, const std::string &t) { appendfield(out, t.data(), t.size()); }

// Writes a part of the output; a failed write ends the program with
// status 1.
[[noreturn]] void writefailed() {
    fprintf(stderr, "vxcalc: cannot write the output: %s\n", errno ? strerror(errno) : "write failed");
    exit(1);
}
void putout(const std::string &out) {
    errno = 0;
    if (fwrite(out.data(), 1, out.size(), stdout) != out.size()) writefailed();
}
// Flushes standard output at the end of the listing.
void finishoutput() {
    errno = 0;
    bool ok = fflush(stdout) == 0;
    ok = !ferror(stdout) && ok;
    if (!ok) writefailed();
}

struct timer {
    double enter = 0, order = 0, replay = 0;
};

// Recalculates the sheet. A recalculation that cannot run (no memory for
// its stack or its order) ends the program with its error and status 1:
// the cells' values would not be the sheet's.
void recalc(wsrec *ws, timer &t) {
    if (!ws->calcall && !ws->calcpend && !ws->ordstale) return;
    reset_errors();
    auto t0 = tnow();
    bool ok = !(ws->ordstale && ws->nformuses) || ssbuildorder(ws);
    t.order += since(t0);
    auto t1 = tnow();
    ok = ok && ssrecalc(ws, nullptr);
    t.replay += since(t1);
    if (ok || !(cerror || lerror)) return;
    fprintf(stderr, "%d\t%s\n", int(cerror ? cerror : lerror), macroman::to_utf8(lstrtext(scerrstr)).c_str());
    exit(1);
}

// A plain cell name read as cellref reads it, without its copies; false
// leaves it to cellref.
bool plaincellref(const char *t, size_t n, wsrec *ws, s16 *row, s16 *col) {
    if (n > 64) return false;
    rrr = ccc = 0;
    www = ws;
    if (!plaincellname(t, u32(n))) return false;
    *row = cvtref.b.r1;
    *col = cvtref.b.c1;
    return true;
}

// A text that texterror takes as it is: ASCII, at most 255 characters.
bool asciitext(const char *t, size_t n) {
    if (n > LSTR_MAX) return false;
    for (size_t i = 0; i < n; i++)
        if (static_cast<unsigned char>(t[i]) >= 0x80) return false;
    return true;
}

// The sheet window of the command lines: not on a screen, its port a page
// of 1000 x 800 pixels at 100 dpi, so that the select command's cursor moves
// have a layout to work in.
struct headless {
    sswin win{};
};

void makeheadless(headless &h, wsrec *ws) {
    h.win.ws = ws;
    h.win.w.winkind = WKIND_SHEET;
    for (int i = 0; i < 16; i++) h.win.view[i] = s16(ws->view[i]);
    dport &p = h.win.w.port;
    p.portrect = rctg{0, 0, 799, 999};
    p.width = 1000;
    p.height = 800;
    p.dpix = p.dpiy = p.zdpix = p.zdpiy = 100;
    p.zoom = 100;
    h.win.iconpressed = h.win.iconatpress = -2;
    sslayout(&h.win, LAYOUT_FULL);
    SSetPort(nullptr);
}

// Compiles and runs one command line; false after reporting why.
bool commandline(wsrec *ws, const std::string &mac, long lineno, timer &t) {
    static headless h;
    if (!h.win.ws) makeheadless(h, ws);
    pwin = &h.win.w;
    psswin = &h.win;
    www = ws;
    recalc(ws, t);
    vxtrace_command(mac.c_str());
    const char *line = mac.c_str();
    if (*line == '+') line++;
    if (*line == '@') line++;
    reset_errors();
    p_err = 0;
    u16 n = compcmdline(line);
    if (!n) {
        ssdebug(0);
        fprintf(stderr, "vxcalc: line %ld: the command does not compile: %s\n", lineno,
                macroman::to_utf8(lstrtext(scerrstr)).c_str());
        return false;
    }
    const uchar *rest = estring ? estring : reinterpret_cast<const uchar *>("");
    spacepast(&rest);
    if (*rest) {
        fprintf(stderr, "vxcalc: line %ld: text after the command: %s\n", lineno,
                excerpt(macroman::to_utf8(reinterpret_cast<const char *>(rest))).c_str());
        return false;
    }
    u32 before = errcount;
    cerror = 0;
    u8 group = cmdbuf[0];
    u16 done = sscmd(cmdbuf, n);
    www = ws;
    if (!done && (group == 21 || group == 22) && errcount == before) {  // objects, chart options
        fprintf(stderr, "vxcalc: line %ld: the command failed\n", lineno);
        return false;
    }
    if (errcount != before) {
        fprintf(stderr, "vxcalc: line %ld: the command failed (error %d): %s\n", lineno, int(lerror),
                macroman::to_utf8(lstrtext(scerrstr)).c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    options opt = parseargs(argc, argv);
    timing = opt.timing;
    const char *home = getenv("VORLEX");
    if (!home || !*home) {
        fprintf(stderr, "vxcalc: VORLEX must name the installation directory\n");
        return 1;
    }
    vorlex_dir = home;
    read_messages();  // the texts of the file errors, as the program shows them
    if (!loadcommands("vxcalc", std::string(home) + "/.vorlex_cmds")) return 1;
    chinit();  // the object templates, so that object lines make objects
    nosheetwindows = 1;  // no window shows the sheet: no repaints are queued
    if (loadwordlists() < 0) {
        fprintf(stderr, "vxcalc: out of memory\n");
        return 1;
    }
    FILE *in = stdin;
    if (opt.file && !(in = fopen(opt.file, "r"))) {
        fprintf(stderr, "vxcalc: cannot read %s: %s\n", opt.file, strerror(errno));
        return 2;
    }
    const char *inname = opt.file ? opt.file : "the standard input";

    wsrec *ws = nullptr;
    if (!vxloadpasswords()) {
        fprintf(stderr, "vxcalc: cannot read %s\n", vxfiles.pwfile);
        return 1;
    }
    if (!vxloadanswers()) {
        fprintf(stderr, "vxcalc: cannot read %s\n", vxfiles.answers);
        return 1;
    }
    if (vxfiles.open) {
        if (!(ws = vxopen())) return 3;
    } else if (!ssnewws(reinterpret_cast<const uchar *>("\x06Sheet1"), 1, &ws, 0) || !ws) {
        fprintf(stderr, "vxcalc: cannot make a worksheet\n");
        return 1;
    }
    if (!vxfiles.open || opt.order) ws->order = u16(opt.order);
    if (!vxfiles.open || opt.r1c1) ws->refstyle = opt.r1c1 ? RS_R1C1 : RS_A1;
    www = ws;

    timer t;
    // The entries of one row that follow each other wait until the row is
    // done: the row is then made once for all their columns, as large as it
    // must be, before they are entered in order.
    struct pending {
        long lineno;
        s16 col;
        std::string mac;
    };
    std::vector<pending> run;
    s16 runrow = -1;
    auto enterrun = [&]() {
        if (run.empty()) return;
        auto t0 = tnow();
        s16 c1 = run[0].col, c2 = run[0].col;
        for (const pending &e : run) c1 = e.col < c1 ? e.col : c1, c2 = e.col > c2 ? e.col : c2;
        if (!ws->rowtab || runrow > ws->lastrow || !ws->rowtab[runrow]) enter_vector(ws, runrow, c1, c2);
        t.enter += since(t0);
        for (const pending &e : run) {
            auto t1 = tnow();
            reset_errors();
            p_err = 0;
            u16 ok = enter(ws, runrow, e.col, e.mac);
            t.enter += since(t1);
            if (!ok) {
                fprintf(stderr, "vxcalc: line %ld: entry refused (error %d%s%s)\n", e.lineno, int(cerror),
                        scerrstr[0] ? ": " : "", lstrtext(scerrstr).c_str());
                exit(2);
            }
            if (opt.each && ws->autocalc) recalc(ws, t);
        }
        run.clear();
    };
    std::string line;
    long lineno = 0;
    while (readline("vxcalc", in, inname, line)) {
        lineno++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '!') {
            enterrun();
            std::string mac;
            if (const char *why = texterror(line.substr(1), mac, std::string::npos)) {
                fprintf(stderr, "vxcalc: line %ld: the command line %s\n", lineno, why);
                return 2;
            }
            if (!commandline(ws, mac, lineno, t)) return 2;
            continue;
        }
        size_t tab = line.find('\t');
        s16 row, col;
        std::string mac;
        if (tab == std::string::npos) {
            enterrun();
            fprintf(stderr, "vxcalc: line %ld: no tab after the cell reference\n", lineno);
            return 2;
        }
        if (!plaincellref(line.data(), tab, ws, &row, &col) && !cellref(line.substr(0, tab), ws, &row, &col)) {
            enterrun();
            fprintf(stderr, "vxcalc: line %ld: not a cell reference: %s\n", lineno, excerpt(line.substr(0, tab)).c_str());
            return 2;
        }
        if (asciitext(line.data() + tab + 1, line.size() - tab - 1)) {
            mac.assign(line, tab + 1);
        } else if (const char *why = texterror(line.substr(tab + 1), mac)) {
            enterrun();
            fprintf(stderr, "vxcalc: line %ld: the text %s\n", lineno, why);
            return 2;
        }
        if (row != runrow || run.size() >= 4096) enterrun();
        runrow = row;
        run.push_back({lineno, col, std::move(mac)});
    }
    enterrun();
    if (in != stdin) fclose(in);
    if (!opt.each && !vxfiles.norecalc) {
        ws->calcall = 1;
        recalc(ws, t);
    }

    // The listing is written as it is made, in blocks of lines; --quiet
    // drops its cell lines, not the sheet's info.
    if (vxfiles.info) putout(vxinfo(ws));
    if (!vxfiles.quiet) {
        std::string out;
        // A cell's name as ssmakecell writes it, from its row's digits and
        // its column's letters or digits, each made once.
        const bool a1 = ws->refstyle != 0;
        std::vector<std::string> colname;
        char rowdigits[8];
        u16 nrow = 0;
        for (s32 r = 0; r <= ws->lastrow; r++) {
            rowrec *rp = ws->rowtab[r];
            if (!rp) continue;
            nrow = ssrcnrtoa(rowdigits, u16(r), 0);
            for (s32 k = rp->c1; k <= rp->c2; k++) {
                const cellrec *cell = rp->cell(s16(k));
                u8 kind = cell->flags & CK_MASK;
                if ((cell->flags & CF_CLEARED) || kind <= CK_ATTR) continue;
                if (size_t(k) >= colname.size()) colname.resize(size_t(k) + 1);
                std::string &cn = colname[size_t(k)];
                if (cn.empty()) {
                    char t[8];
                    cn.assign(t, ssrcnrtoa(t, u16(k), a1 ? 1 : 0));
                }
                if (a1) {
                    out += cn;
                    out.append(rowdigits, nrow);
                } else {
                    out += char(row_character);
                    out.append(rowdigits, nrow);
                    out += char(col_character);
                    out += cn;
                }
                if (kind == CK_NUMBER) {
                    out += "\tnumber\t";
                    appendshortest(out, cell->v.num);
                } else if (kind == CK_ERROR) {
                    out += "\terror\t";
                    out += std::to_string(cell->v.err);
                } else {
                    out += "\ttext\t";
                    clstr txt = celltext(cell);
                    appendfield(out, reinterpret_cast<const char *>(txt + 1), txt[0]);
                }
                // The text a sheet window shows: its formatter, General with 10
                // digits, nothing for a hidden cell.
                std::string shown;
                if (opt.show && !(cell->fmt & 0x0800)) {
                    uchar buf[LSTR_BUF + 1];
                    format_item(ws, u16(ws->view[VIEW_FLAGS]), buf, s16(r), s16(k), 10);
                    shown = lstrtext(buf);
                }
                out += '\t';
                if (cell->flags & CF_FORMULA) {
                    rrr = s16(r);
                    ccc = s16(k);
                    www = ws;
                    out += '=';
                    appendfield(out, ssunparsestr(ws, cell->formula));
                }
                if (opt.show) {
                    out += '\t';
                    appendfield(out, shown);
                }
                if (opt.edit)
{
                    out += '\t';
                    appendfield(out, ssedittext(ws, s16(r), s16(k), u16(ws->view[VIEW_FLAGS])));
                }
                if (vxfiles.cellinfo) out += vxcellinfo(cell);
                out += '\n';
                if (out.size() >= 65536) {
                    putout(out);
                    out.clear();
                }
            }
        }
        putout(out);
    }
    finishoutput();
    if (!vxsaveall(ws)) return 4;
    if (opt.timing)
        fprintf(stderr, "enter %.6f\norder %.6f\nreplay %.6f\nreading %.6f\nwriting %.6f\n", t.enter, t.order, t.replay,
                vxfiles.reading, vxfiles.writing);
    // The sheets are not freed one by one: the process ends here.
    return vxfiles.warned ? 5 : 0;
}
