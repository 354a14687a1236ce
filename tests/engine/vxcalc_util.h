// A sheet against a fresh one: the sheet is recalculated, its entries are
// written out as a user would type them (numbers, texts, and formulas
// through the unparser), the headless driver vxcalc enters and calculates
// them, and every cell it prints must equal the sheet's own.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/recalc.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/unparse.h"
#include "lib/macroman.h"
#include "lib/cmdfile.h"
#include "lib/numparse.h"

extern char **environ;

namespace vxcalc {

// One cell as vxcalc prints it: kind (number, text, error), value and
// formula text ("=..." or empty).
struct cellout {
    std::string kind, value, formula;
    bool operator==(const cellout &o) const = default;
};
// Cells by reference (A1 style), in row order.
using rc = std::pair<int, int>;
struct sheetout {
    std::map<rc, std::pair<std::string, cellout>> cells;
};

inline std::string utf8(const uchar *s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        uint32_t cp = macroman_unicode(s[i]);
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
inline std::string utf8(clstr s) { return utf8(s + 1, s[0]); }
inline std::string utf8(const std::string &mac) {
    return utf8(reinterpret_cast<const uchar *>(mac.data()), mac.size());
}

// The shortest text that reads back to the same double.
inline std::string shortest(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
// A printed number in the same form, so equal texts mean equal doubles.
inline std::string samenumber(const std::string &printed) { return shortest(strtod(printed.c_str(), nullptr)); }

// The reference text of a cell, as vxcalc prints it.
inline std::string refname(s16 r, s16 c) {
    uchar ref[CELLNAME_BUF + 8];
    ssmakecell(ref, r, c, 0, s16(RS_A1));
    return std::string(reinterpret_cast<const char *>(ref + 1), ref[0]);
}

// The formula text of a formula cell, as the unparser gives it.
inline std::string formulatext(wsrec *ws, s16 r, s16 c, u16 index) {
    s16 kr = rrr, kc = ccc;
    wsrec *kw = www;
    rrr = r;
    ccc = c;
    www = ws;
    std::string t = ssunparsestr(ws, index);
    rrr = kr;
    ccc = kc;
    www = kw;
    return t;
}

// Recalculates the sheet as vxcalc does after its last entry.
inline void recalc(wsrec *ws) {
    ws->calcall = 1;
    if (ws->ordstale && ws->nformuses) ssbuildorder(ws);
    ssrecalc(ws, nullptr);
}

// The sheet's cells in vxcalc's form.
inline sheetout cellsof(wsrec *ws) {
    sheetout out;
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        for (s32 k = rp->c1; k <= rp->c2; k++) {
            const cellrec *cell = rp->cell(s16(k));
            u8 kind = cell->flags & CK_MASK;
            if ((cell->flags & CF_CLEARED) || kind <= CK_ATTR) continue;
            cellout o;
            if (kind == CK_NUMBER) o = {"number", shortest(cell->v.num), ""};
            else if (kind == CK_ERROR) o = {"error", std::to_string(cell->v.err), ""};
            else o = {"text", utf8(celltext(cell)), ""};
            if (cell->flags & CF_FORMULA) o.formula = "=" + utf8(formulatext(ws, s16(r), s16(k), cell->formula));
            out.cells[{r, k}] = {refname(s16(r), s16(k)), o};
        }
    }
    return out;
}

// The entries a fresh sheet would need, one "REF<tab>typed" a line. Cells
// no user could type (an error value that is no formula's, a formula with
// a reference that went off the sheet, a text that starts with "=") go to
// untypable.
inline std::string entries(wsrec *ws, std::vector<rc> *untypable, std::string *why) {
    char unknown[LSTR_BUF];
    cbufmess(1283, unknown);  // the unparser's text of a lost reference
    std::string bad = unknown;
    std::string in;
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        for (s32 k = rp->c1; k <= rp->c2; k++) {
            const cellrec *cell = rp->cell(s16(k));
            u8 kind = cell->flags & CK_MASK;
            if ((cell->flags & CF_CLEARED) || kind <= CK_ATTR) continue;
            std::string typed;
            if (cell->flags & CF_FORMULA) {
                std::string f = formulatext(ws, s16(r), s16(k), cell->formula);
                if (bad.size() && f.find(bad) != std::string::npos) {
                    untypable->push_back({r, k});
                    continue;
                }
                typed = "=" + utf8(f);
            } else if (kind == CK_NUMBER) {
                typed = shortest(cell->v.num);
                const uchar *s = reinterpret_cast<const uchar *>(typed.data()), *cur = s;
                double back = 0;
                zoratof(&cur, &back, s + typed.size());
                if (cur != s + typed.size() || !(back == cell->v.num)) {
                    *why += refname(s16(r), s16(k)) + ": the number " + typed + " does not read back\n";
                    continue;
                }
            } else if (kind == CK_ERROR) {
                untypable->push_back({r, k});
                continue;
            } else {
                clstr t = celltext(cell);
                if (!t[0] || t[1] == '=') {
                    untypable->push_back({r, k});
                    continue;
                }
                typed = utf8(t);
            }
            in += refname(s16(r), s16(k)) + "\t" + typed + "\n";
        }
    }
    return in;
}

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs vxcalc (no shell between) on the input; its output, or false with
// the reason.
inline bool run(const std::string &input, std::string *out, std::string *why,
                const std::vector<std::string> &options = {}) {
    const char *home = getenv("VORLEX");
    if (!home) {
        *why = "VORLEX must be set";
        return false;
    }
    std::string exe = std::string(home) + "/vxcalc";
    char tmpl[] = "/tmp/vxcalc_freshXXXXXX";
    if (!mkdtemp(tmpl)) {
        *why = "no temporary directory";
        return false;
    }
    std::string dir = tmpl, inpath = dir + "/in.txt", outpath = dir + "/out.txt", errpath = dir + "/err.txt";
    std::ofstream(inpath, std::ios::binary) << input;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = options;
    std::vector<char *> argv = {exe.data()};
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(inpath.data());
    argv.push_back(nullptr);
    pid_t pid;
    int st = -1;
    bool ok = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) == 0 && waitpid(pid, &st, 0) == pid;
    posix_spawn_file_actions_destroy(&fa);
    *out = slurp(outpath);
    std::string err = slurp(errpath);
    for (const std::string &p : {inpath, outpath, errpath}) unlink(p.c_str());
    rmdir(dir.c_str());
    if (!ok || !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        *why = "vxcalc failed (" + std::to_string(WIFEXITED(st) ? WEXITSTATUS(st) : -1) + "): " + err + "on\n" + input;
        return false;
    }
    return true;
}

// A field of vxcalc's output with its escapes (\t \n \r \0 \\) undone.
inline std::string unescape(const std::string &t) {
    std::string out;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != '\\' || i + 1 == t.size()) {
            out.push_back(t[i]);
            continue;
        }
        char c = t[++i];
        out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c);
    }
    return out;
}

// The fields of one of vxcalc's lines, split at its tabs.
inline std::vector<std::string> tabfields(const std::string &line) {
    std::vector<std::string> f;
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return f;
        at = tab + 1;
    }
}

// vxcalc's output, read back by reference.
inline std::map<std::string, cellout> parse(const std::string &out) {
    std::map<std::string, cellout> cells;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = tabfields(line);
        f.resize(4);
        for (std::string &field : f) field = unescape(field);
        cellout o{f[1], f[2], f[3]};
        if (o.kind == "number") o.value = samenumber(o.value);
        cells[f[0]] = o;
    }
    return cells;
}

inline std::string show(const cellout &c) { return c.kind + " " + c.value + " " + c.formula; }

// A run of vxcalc over the input: every printed cell by reference, shown.
inline ::testing::AssertionResult runshown(const std::string &input, std::map<std::string, std::string> *got) {
    std::string out, why;
    if (!run(input, &out, &why)) return ::testing::AssertionFailure() << why;
    got->clear();
    for (auto &[ref, c] : parse(out)) (*got)[ref] = show(c);
    return ::testing::AssertionSuccess() << out;
}

// Recalculates the sheet and compares every cell with what vxcalc gives
// for the same entries typed afresh. Cells no user could type are listed
// in untypable (with null, there must be none); they are left out of the
// fresh sheet and of the comparison.
inline ::testing::AssertionResult matches_fresh(wsrec *ws, std::vector<rc> *untypable = nullptr) {
    recalc(ws);
    sheetout mine = cellsof(ws);
    std::vector<rc> skipped;
    std::string why;
    std::string input = entries(ws, &skipped, &why);
    if (!why.empty()) return ::testing::AssertionFailure() << why;
    if (!untypable && !skipped.empty())
        return ::testing::AssertionFailure() << mine.cells[skipped[0]].first << " cannot be typed";
    if (untypable) *untypable = skipped;
    for (const rc &k : skipped) mine.cells.erase(k);
    std::string out;
    if (!run(input, &out, &why)) return ::testing::AssertionFailure() << why;
    std::map<std::string, cellout> fresh = parse(out);
    std::string diff;
    for (auto &[at, named] : mine.cells) {
        auto f = fresh.find(named.first);
        if (f == fresh.end()) diff += named.first + ": " + show(named.second) + ", fresh: nothing\n";
        else if (!(f->second == named.second))
            diff += named.first + ": " + show(named.second) + ", fresh: " + show(f->second) + "\n";
        if (f != fresh.end()) fresh.erase(f);
    }
    for (auto &[name, c] : fresh) diff += name + ": nothing, fresh: " + show(c) + "\n";
    if (!diff.empty()) return ::testing::AssertionFailure() << diff << "entries:\n" << input;
    return ::testing::AssertionSuccess();
}

}  // namespace vxcalc
