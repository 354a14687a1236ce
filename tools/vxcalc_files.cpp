// vxcalc's file options.
#include "vxcalc_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "files/filenotes.h"
#include "files/native.h"
#include "files/open.h"
#include "files/sylk.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/quote.h"
#include "lib/ustr.h"
#include "macroman.h"
#include "script/script.h"

// Carries vxcalc's file options from the command line to the engine and back out as text.
// vxfileoption fills vxfiles, and the other functions read their file names and switches from it.
// vxloadpasswords has to run before vxloadanswers, which looks at vxpasswords to decide whether to
// load the dialog library; both belong before vxopen, which drops the passwords once the file has
// been tried. vxopen and vxsaveall reset the shared error state and the file notes before each
// engine call, then turn what the call left there into lines on standard error.
vxfileopts vxfiles;

const char *const vxfileusage =
    "  --open FILE           open a worksheet file first; entries then change it\n"
    "  --save KIND FILE      save the sheet after the entries (repeatable); KIND: native,\n"
    "                        sylk, dif, text, wks or wk1\n"
    "  --password-file FILE  answers to password questions, one a line\n"
    "  --answers FILE        answers, one a line: message boxes take the whole numbers\n"
    "                        in turn, questions and prompts every line in turn;\n"
    "                        without it each takes its default\n"
    "  --no-recalc           do not recalculate after the entries\n"
    "  --quiet               no cell lines\n"
    "  --info                the sheet's settings, size runs and names, before the cells\n"
    "  --cellinfo            per cell also format, lock, hidden, marks and style\n"
    "Open and save failures: CODE<TAB>text on standard error; exit status 3 (open)\n"
    "or 4 (save). What an open or save could not keep (cells past an edge, texts\n"
    "cut): CODE<TAB>text lines, and exit status 5 at the end.\n"
    "A save that does not fit WKS, WK1 or SYLK is refused unless --answers holds 1\n"
    "(Continue) for the size question.\n";

namespace {

using clk = std::chrono::steady_clock;
double since(clk::time_point t) { return std::chrono::duration<double>(clk::now() - t).count(); }

// Save kinds by name: the type byte of a save to a name.
int savekind(const std::string &k) {
    // vxfileoption turns -1 away before it stores a save, so the cast to u8 in vxsaveall sees 0 to
    // 5.
    if (k == "native") return 0;
    if (k == "dif") return 1;
    if (k == "wks") return 2;
    if (k == "wk1") return 3;
    if (k == "text") return 4;
    if (k == "sylk") return 5;
    return -1;
}

// Reads the error globals as the failed call left them, so callers must run it before anything
// resets them. With neither cerror nor lerror set it falls back to the password texts, then to a
// general line with code 0.
void report() {
    if (!cerror && !lerror) {
        // A refused password reports nothing of its own in the program.
        if (failedpassword) {
            const u16 n = wrongpasswords ? TXT_PWWRONG : TXT_PWMISSING;
            fprintf(stderr, "%d\t%s\n", int(n), macroman::to_utf8(cgetmess(s16(n))).c_str());
            return;
        }
        fprintf(stderr, "0\tthe file was not opened\n");
        return;
    }
    // scerrstr carries its length in byte 0 and its text from byte 1, so the length is passed and
    // no terminator is looked for.
    std::string text(reinterpret_cast<const char *>(scerrstr + 1), scerrstr[0]);
    fprintf(stderr, "%d\t%s\n", int(cerror ? cerror : lerror), macroman::to_utf8(text).c_str());
}

// After an open or save that went through: what it could not keep, one
// "CODE<TAB>text" line each, and any other error it recorded.
void warnings(u32 errs) {
    for (const filenote &f : filenotes) {
        fprintf(stderr, "%d\t%s\n", int(f.code), macroman::to_utf8(f.text).c_str());
        vxfiles.warned = true;
    }
    // errs is errcount from before the call. A recorded error is printed only if the count has
    // moved since and no note was there to tell of the loss.
    if (filenotes.empty() && errcount != errs && (cerror || lerror)) {
        std::string text(reinterpret_cast<const char *>(scerrstr + 1), scerrstr[0]);
        fprintf(stderr, "%d\t%s\n", int(cerror ? cerror : lerror), macroman::to_utf8(text).c_str());
        vxfiles.warned = true;
    }
    clearfilenotes();
}

// Builds a length byte followed by the Mac Roman bytes, so out needs room for LSTR_MAX + 1. The
// limit counts converted bytes, not UTF-8 ones; on false, out is untouched.
bool pname(const std::string &utf8, uchar *out) {
    std::string mac;
    if (!macroman::from_utf8(utf8, mac) || mac.size() > LSTR_MAX) return false;
    out[0] = uchar(mac.size());
    memcpy(out + 1, mac.data(), mac.size());
    return true;
}

// Joins the runs as last:twips pairs: (3, 1200) and (9, 800) give "3:1200,9:800". A null array or
// a count of 0 gives an empty string. The cast makes a last of 0xFFFF print as -1.
std::string runs(const sizerun *r, s16 n) {
    std::string s;
    for (s16 i = 0; r && i < n; i++) {
        if (i) s += ",";
        s += std::to_string(s16(r[i].last)) + ":" + std::to_string(r[i].twips);
    }
    return s;
}

}  // namespace

int vxfileoption(int argc, char **argv, int &i) {
    std::string a = argv[i];
    if (a == "--open" || a == "--password-file" || a == "--answers") {
        // The pointer into argv is kept, not a copy, and a repeated option replaces the earlier
        // value. On -1, i has not moved.
        if (i + 1 >= argc) return -1;
        (a == "--open" ? vxfiles.open : a == "--answers" ? vxfiles.answers : vxfiles.pwfile) = argv[++i];
        return 1;
    }
    if (a == "--save") {
        // The count is tested first, so argv[i + 1] is read only when both values are there.
        if (i + 2 >= argc || savekind(argv[i + 1]) < 0) return -1;
        vxfiles.saves.emplace_back(savekind(argv[i + 1]), argv[i + 2]);
        i += 2;
        return 1;
    }
    if (a == "--no-recalc") vxfiles.norecalc = true;
    else if (a == "--quiet") vxfiles.quiet = true;
    else if (a == "--info") vxfiles.info = true;
    else if (a == "--cellinfo") vxfiles.cellinfo = true;
    else return 0;
    return 1;
}

// The answers become the dialog script library's password question: a
// "DG" whose DGAskPassword gives them in turn, then no text (cancel).
scriptrec *vxpasswords = nullptr;

void vxdroppasswords() {
    if (!vxpasswords) return;
    if (vxpasswords->source) memset(vxpasswords->source, 0, vxpasswords->srclen);
    scfree(&vxpasswords);
}

bool vxloadpasswords() {
    if (!vxfiles.pwfile) return true;
    FILE *f = fopen(vxfiles.pwfile, "r");
    if (!f) return false;
    char line[LSTR_BUF + 2];
    std::string src = "define asked\rfunction DGAskPassword(q)\r asked = asked + 1\r";
    int k = 0;
    while (fgets(line, sizeof line, f)) {
        // Cutting at the first CR or LF handles both line endings, and a last line that has none.
        size_t n = strcspn(line, "\r\n");
        line[n] = 0;
        char q[2 * LSTR_BUF + 4];
        cmdquote(q, sizeof q, reinterpret_cast<const uchar *>(line), n);
        src += " if asked = " + std::to_string(++k) + "\r  return " + q + "\r end if\r";
        memset(line, 0, sizeof line);
        memset(q, 0, sizeof q);
    }
    fclose(f);
    src += " return 0\rend function";
    // The literal is in two pieces because D is a hex digit: joined, the escape would run on as
    // \x02D.
    static const uchar dg[] = "\x02" "DG";
    vxpasswords = scload(dg, SCF_LIST | SCF_USE | SCF_NODUP, src.c_str(), nullptr, nullptr);
    // Wiped only now because scload reads this text; the script's own source is wiped in
    // vxdroppasswords.
    std::fill(src.begin(), src.end(), 0);
    return vxpasswords != nullptr;
}

bool vxloadanswers() {
    if (!vxfiles.answers) return true;
    FILE *f = fopen(vxfiles.answers, "r");
    if (!f) return false;
    char line[LSTR_BUF + 2];
    while (fgets(line, sizeof line, f)) {
        size_t n = strcspn(line, "\r\n");
        line[n] = 0;
        std::string mac;
        // A line that cannot be converted or is too long becomes an empty answer instead of being
        // skipped, so the lines after it keep their turn.
        if (!macroman::from_utf8(line, mac) || mac.size() > LSTR_MAX) mac.clear();
        uchar a[LSTR_BUF + 1];
        a[0] = uchar(mac.size());
        memcpy(a + 1, mac.data(), mac.size());
        dgpushanswer(a);
        char *end = nullptr;
        long v = strtol(line, &end, 10);
        // The whole line must be a number that fits 16 bits: of "1", "yes" and "40000", only 1 is
        // queued here, though all three were pushed as text. Testing n keeps a blank line from
        // counting as 0.
        if (n && end && *end == 0 && v >= -32768 && v <= 32767) dgqueueanswer(s16(v));
    }
    fclose(f);
    // The questions are the dialog library's: the installation's, unless
    // the password answers stand in for it.
    static const uchar dg[] = "\x02" "DG";
    if (!vxpasswords) scload(dg, SCL_DIALOGLIB, nullptr, nullptr, nullptr);
    return true;
}

// Needs vxfiles.open to be set, since a std::string is built from it.
wsrec *vxopen() {
    // No one to ask: formulas without a SYLK form stay text, unless the
    // answers were given.
    slkbatch = vxfiles.answers ? 0 : 1;
    uchar name[LSTR_BUF + 1];
    if (!pname(vxfiles.open, name)) {
        fprintf(stderr, "0\tthe file name is too long or has characters the sheet cannot hold\n");
        return nullptr;
    }
    reset_errors();
    clearfilenotes();
    failedpassword = 0;
    const u32 errs = errcount;
    auto t0 = clk::now();
    u16 ok = ssopenfile(name, nullptr);
    vxfiles.reading += since(t0);
    // Done before the result is looked at, so a refused file releases the passwords too.
    vxdroppasswords();
    if (!ok || !www) {
        report();
        clearfilenotes();
        return nullptr;
    }
    warnings(errs);
    // The notice the program shows in a message box: a file another
    // program holds is open read-only (status unchanged).
    if (ssheldelsewhere(www)) {
        clstr t = getmess(TXT_HELDREADONLY);
        fprintf(stderr, "%d\t%s\n", int(TXT_HELDREADONLY),
                macroman::to_utf8(std::string(reinterpret_cast<const char *>(t + 1), t[0])).c_str());
    }
    return www;
}

// Saves in command line order and stops at the first failure; files saved before it stay written.
bool vxsaveall(wsrec *ws) {
    slkbatch = vxfiles.answers ? 0 : 1;
    for (auto &s : vxfiles.saves) {
        uchar name[LSTR_BUF + 1];
        if (!pname(s.second, name)) {
            fprintf(stderr, "0\tthe file name is too long or has characters the sheet cannot hold\n");
            return false;
        }
        reset_errors();
        clearfilenotes();
        const u32 errs = errcount;
        // sssaveto is given no sheet, so the current one must be set before each call.
        www = ws;
        auto t0 = clk::now();
        u16 ok = sssaveto(u8(s.first), name);
        vxfiles.writing += since(t0);
        if (!ok) {
            report();
            clearfilenotes();
            return false;
        }
        warnings(errs);
    }
    return true;
}

std::string vxinfo(wsrec *ws) {
    static const char *const orders[] = {"natural", "column", "row"};
    std::string o;
    o += std::string("refstyle\t") + (ws->refstyle ? "A1" : "R1C1") + "\n";
    // An order above 2 is shown as natural, which keeps the index inside the table.
    o += std::string("recalc\t") + (ws->autocalc ? "automatic" : "manual") + "\t" + orders[ws->order <= 2 ? ws->order : 0] + "\n";
    char buf[64];
    // 17 significant digits are enough to read the same double back; 0.1 shows as
    // 0.10000000000000001.
    snprintf(buf, sizeof buf, "%.17g", ws->itdelta);
    o += "iteration\t" + std::to_string(ws->itcount) + "\t" + buf + "\n";
    o += std::string("protection\t") + (ws->protect ? "on" : "off") + "\n";
    o += "columns\t" + runs(ws->colsz, ws->ncolsz) + "\n";
    o += "rows\t" + runs(ws->rowsz, ws->nrowsz) + "\n";
    for (u16 i = 0; i < ws->nnames; i++) {
        const namerec *n = ws->names[i];
        if (!n) continue;
        std::string name(reinterpret_cast<const char *>(n->name() + 1), n->name()[0]);
        // Unparsing starts from row 0, column 0, whichever cell was current before. rrr, ccc and
        // www stay changed afterwards.
        rrr = ccc = 0;
        www = ws;
        // codelen1 is one more than the length wanted here: 13 passes 12.
        std::string def = ssunparsecode(ws, n->code(), n->codelen1 - 1u);
        o += "name\t" + macroman::to_utf8(name) + "\t=" + macroman::to_utf8(def) + "\n";
    }
    return o;
}

// The lock comes from the cell's flags but hidden from a bit of its format, so that bit also shows
// in the format field. Hex is zero-padded: a format of 1A prints as 001A.
std::string vxcellinfo(const cellrec *c) {
    char buf[96];
    snprintf(buf, sizeof buf, "\tformat=%04X\tlocked=%d\thidden=%d\tmarks=%02X\tstyle=%u", c->fmt,
             (c->flags & CF_LOCKED) ? 1 : 0, (c->fmt & FMT_HIDDEN) ? 1 : 0, c->marks, c->style);
    return buf;
}
