// The export sink: a safe save of the export file with its output
// collected in whole blocks, and the cell texts of the exports.
#include <cstring>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "engine/errforms.h"
#include "files/lotus.h"
#include "files/sylk.h"
#include "files/textfile.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/macroman.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "lib/xlate.h"
#include "sheetwin/sheetwin.h"

namespace {

enum { BLOCK = 65536 };
enum : u16 { ERR_SAMEFILE = 1025 };

fcb exportfcb;
fcb *outfcb = &exportfcb;  // the block written: the export's own, or the sheet's
bool exporting = false;
bool writefailed = false;
bool exportutf8 = false;  // the sheet's letters go out in UTF-8
bool bomdue = false;      // its byte-order mark is still to be written
std::vector<u8> outbuf;

bool flush() {
    if (outbuf.empty()) return true;
    if (FLWrite(outfcb, outbuf.data(), u32(outbuf.size())) != FL_OK) {
        FLError();
        writefailed = true;
        outbuf.clear();
        return false;
    }
    outbuf.clear();
    return true;
}

}  // namespace

u16 export_begin(clstr name) {
    if (exporting) export_end(0);
    writefailed = false;
    outbuf.clear();
    exportfcb = fcb{};
    exportfcb.descriptor = -1;
    if (FLSetFCB(&exportfcb, name, 3, FLM_RW1) != FL_OK) {
        FLError();
        return 0;
    }
    // The sheet's own file is saved through the sheet's own block, as a
    // native save is: its lock is then no other program's. Another open
    // sheet's file is refused.
    outfcb = &exportfcb;
    for (wsrec *o = firstws; o; o = o->next) {
        if (!FLSameFile(&o->file, &exportfcb)) continue;
        if (o != www) {
            error(ERR_SAMEFILE);
            FLFreeFCB(&exportfcb);
            return 0;
        }
        outfcb = &o->file;
    }
    if (FLStartWriting(outfcb) != FL_OK) {
        FLError();
        FLFreeFCB(&exportfcb);
        return 0;
    }
    exporting = true;
    exportutf8 = www && www->textutf8;
    bomdue = exportutf8 && www->textbom;
    try {
        outbuf.reserve(BLOCK);
    } catch (...) {
    }
    return 1;
}

u16 export_end(u16 ok) {
    if (!exporting) return 0;
    if (ok && !writefailed) ok = flush() ? 1 : 0;
    outbuf.clear();
    if (!ok || writefailed) {
        ok = 0;
        fstatus = FL_FAIL;  // the new file goes, the old one stays
        FLEndWriting(outfcb);
    } else if (FLEndWriting(outfcb) != FL_OK) {
        FLError();
        ok = 0;
    }
    FLFreeFCB(&exportfcb);
    outfcb = &exportfcb;
    exporting = exportutf8 = bomdue = false;
    return ok;
}

namespace {

// Appends the bytes to the block under way; the position they start at,
// or -1 after a failure.
long append(const u8 *bytes, u32 count) {
    if (!exporting || writefailed) return -1;
    const size_t at = outbuf.size();
    try {
        outbuf.insert(outbuf.end(), bytes, bytes + count);
    } catch (...) {
        no_more_memory();
        writefailed = true;
        return -1;
    }
    return long(at);
}

u16 flushfull() { return outbuf.size() >= BLOCK ? (flush() ? 1 : 0) : 1; }

}  // namespace

bool exportinutf8() { return exportutf8; }

namespace {

}  // namespace

u16 ssbytewriter(const u8 *bytes, u32 count) {
    if (append(bytes, count) < 0) return 0;
    return flushfull();
}

u16 ssbytewriter2(const u8 *bytes, u32 count) {
    if (exportutf8) {
        // The file the sheet was read from held UTF-8: so does the save.
        std::string u;
        if (bomdue) u = "\xEF\xBB\xBF";
        bomdue = false;
        for (u32 i = 0; i < count; i++) wc2utf8(u, bytes[i] == '\r' ? u8('\n') : bytes[i]);
        if (append(reinterpret_cast<const u8 *>(u.data()), u32(u.size())) < 0) return 0;
        return flushfull();
    }
    const long at = append(bytes, count);
    if (at < 0) return 0;
    u8 *p = outbuf.data() + at;
    for (u8 *q = p, *e = p + count; (q = static_cast<u8 *>(memchr(q, '\r', size_t(e - q)))) != nullptr;) *q++ = '\n';
    wc2ec(p, count, 0);
    return flushfull();
}

u16 ssascwriter(clstr text) { return ssbytewriter2(text + 1, text[0]); }

s16 exportcelltext(wsrec *ws, s16 row, s16 col, u16 general, lstr out) {
    out[0] = 0;
    out[1] = 0;
    getcell(ws, row, col);
    const cellrec c = aitem;
    if (c.flags & CF_CLEARED) return 0;
    const u8 kind = cellkind(&c);
    if ((c.flags & CF_FORMULA) && !(ws->view[VIEW_FLAGS] & VF_VALUES)) {  // formulas shown
        s16 kr = rrr, kc = ccc;
        wsrec *kw = www;
        rrr = row;
        ccc = col;
        www = ws;
        std::string f = "=" + ssunparsestr(ws, c.formula);
        rrr = kr;
        ccc = kc;
        www = kw;
        size_t n = f.size() > size_t(LSTR_MAX) ? size_t(LSTR_MAX) : f.size();
        out[0] = uchar(n);
        memcpy(out + 1, f.data(), n);
        out[n + 1] = 0;
        return 0;
    }
    switch (kind) {
    case CK_NUMBER: {
        u16 fmt = c.fmt;
        if (general && fmt_kind(fmt) < FK_DATE) fmt = 15;  // General, 15 digits
        clstr custom = c.style < ws->nstyles ? ws->styles[c.style].fmttext : nullptr;
        return nformat(&c.v.num, out, fmt, custom);
    }
    case CK_STEXT:
    case CK_LTEXT:
        ustrcpy(out, celltext(&c));
        out[out[0] + 1] = 0;
        return 0;
    case CK_ERROR:
        // The error form the peers and the readers here take back as an error.
        c2pcopy(errortext(c.v.err), out);
        return 0;
    default:
        return 0;
    }
}

u16 sswr123(clstr name, s16 type) {
    if (type < 0 || type > 3 || type == 2) {
        error(TXT_EXPORTFAIL);
        return 0;
    }
    if (!export_begin(name)) return 0;
    u16 ok = type == 3 ? sswsylk(ssbytewriter) : sswlotus(type, ssbytewriter);
    return export_end(ok);
}
