// Script records: loading, saving, copying, releasing, the check of
// compiled code read from outside, and the linking of imports.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/bytecode.h"
#include "engine/eval.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/cmdfile.h"
#include "lib/vxprintf.h"
#include "lib/xlate.h"
#include "script/embed.h"
#include "script/script.h"
#include "script/scwin.h"
#include "controls/edit.h"
#include "shell/os.h"
#include "shell/startup.h"
#include "vxtokens.h"

// Holds script records from loading to release. scload makes a record, fills it from text, a
// reader or a file, has it compiled and linked, and may list and run it; scfree gives up one use
// and destroys the record with the last. Code read from outside passes scverify before scsetimpexp
// builds tables pointing into it, and scgetimport binds imports to other scripts on first use. The
// live set lets destroy clear the bindings to a released script. Scripts loaded with SCF_LIST
// enter this doubly linked list at its head.
scriptrec *firstscript = nullptr;
// Raised before it is handed out, so serials start at 1 and 0 can mean that a record has none.
u32 nextscptid = 0;

namespace {

// Text of a refused script file.
enum : u16 { TX_BADSCRIPT = 1192, TX_NOOPEN = 1193, TX_INUSE = 1371 };
// Largest code or source a file may declare.
enum : u32 { SC_MAXPART = 64u << 20 };
// Flag word of scripts attached to worksheets and controls.
enum : u16 { SC_EMBEDDED = 0x0051 };

// scsave writes this form; scload takes a file with either signature as compiled and any other as
// plain text.
const char signature[] = "VRLXVXSC0110";
const char oldsignature[] = "VRLXVXSC01b1";

// Every live record, so that a released script can be unbound from all.
std::unordered_set<scriptrec *> &live() {
    static std::unordered_set<scriptrec *> set;
    return set;
}

// The stored numbers have their low byte first. Working byte by byte keeps this independent of the
// machine's order and of alignment, which matters for operands in the middle of code.
u32 rd32(const u8 *p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u16 get16(const u8 *p) { return u16(p[0] | p[1] << 8); }
void wr32(u8 *p, u32 v) {
    for (int i = 0; i < 4; i++) p[i] = u8(v >> (8 * i));
}
void wr16(u8 *p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}

// Copies the fields without judging them; size limits and scverify come later. The handler offsets
// start at 20 and the counts at 64, which leaves room for 11 handlers.
void getheader(scriptrec *s, const u8 *h) {
    s->srclen = rd32(h);
    s->codesize = rd32(h + 4);
    s->modoff = rd32(h + 8);
    s->impoff = rd32(h + 12);
    s->expoff = rd32(h + 16);
    for (u32 i = 0; i < SC_NHANDLERS; i++) s->handlers[i] = rd32(h + 20 + 4 * i);
    s->nglobals = get16(h + 64);
    s->nfunctions = get16(h + 66);
    s->nexports = get16(h + 68);
    s->nimports = get16(h + 70);
    s->nmodules = get16(h + 72);
    s->reserved = get16(h + 74);
}

// The header as written: the source length of a dropped source is 0.
void fixscdata(const scriptrec *s, u8 *h) {
    // Lengths are written as 0 for a missing part, so the header agrees with the bytes that
    // scwrite and scsave put after it.
    wr32(h, s->source ? s->srclen : 0);
    wr32(h + 4, s->code ? s->codesize : 0);
    wr32(h + 8, s->modoff);
    wr32(h + 12, s->impoff);
    wr32(h + 16, s->expoff);
    for (u32 i = 0; i < SC_NHANDLERS; i++) wr32(h + 20 + 4 * i, s->handlers[i]);
    wr16(h + 64, s->nglobals);
    wr16(h + 66, s->nfunctions);
    wr16(h + 68, s->nexports);
    wr16(h + 70, s->nimports);
    wr16(h + 72, s->nmodules);
    wr16(h + 74, s->reserved);
}

// Both are counted strings. A null name equals nothing, not even another null, so records without
// a file name do not match.
bool samename(clstr a, clstr b) {
    if (!a || !b || a[0] != b[0]) return false;
    for (u32 i = 1; i <= a[0]; i++)
        if (c_upper[a[i]] != c_upper[b[i]]) return false;
    return true;
}

// The record passed as except may keep its own name when its file block is set again.
scriptrec *findloaded(clstr name, const scriptrec *except) {
    for (scriptrec *s = firstscript; s; s = s->next)
        if (s != except && samename(s->file.basename, name)) return s;
    return nullptr;
}

// The base name of a path given to scload.
void basename_of(clstr path, uchar *out) {
    u32 start = 1;
    for (u32 i = 1; i <= path[0]; i++)
        if (path[i] == '/') start = i + 1;
    // For the path /a/b.x, length 6, the start is 4 and the name has 6 + 1 - 4 = 3 characters. A
    // path that ends in a slash gives an empty name.
    out[0] = u8(path[0] + 1 - start);
    std::memcpy(out + 1, path + start, out[0]);
}

// Also right for a record that is not listed: it has no neighbours and is not the head, so nothing
// changes.
void unlink(scriptrec *s) {
    if (s->previous) s->previous->next = s->next;
    else if (firstscript == s) firstscript = s->next;
    if (s->next) s->next->previous = s->previous;
    s->next = s->previous = nullptr;
}

// nglobals must still be the count the table was made with. Module names and import entries point
// into the code and are not freed on their own.
void freetables(scriptrec *s) {
    if (s->globals) {
        for (u32 i = 0; i < s->nglobals; i++)
            if (s->globals[i].type == VT_OWNED) if_free(&s->globals[i].v.owned);
        if_free(&s->globals);
    }
    if_free(&s->modules);
    if_free(&s->imports);
    if_free(&s->functions);
}

// Destroys a script: unbinds every module bound to it, frees its tables,
// code and file block, and (unless the caller's) its source and record.
void destroy(scriptrec *s) {
    // Done first, while the other records can still be compared with this address; afterwards no
    // module refers to the released script.
    for (scriptrec *o : live())
        if (o->modules)
            for (u32 i = 0; i < o->nmodules; i++)
                if (o->modules[i].script == s) o->modules[i].script = nullptr;
    FLFreeFCB(&s->file);
    if_free(&s->code);
    freetables(s);
    unlink(s);
    if (s->ownsource) if_free(&s->source);
    s->source = nullptr;
    s->ownsource = 0;
    s->flags &= u16(~SCF_READY);
    s->uses = 0;
    live().erase(s);
    // The flag is read after everything else is released, and a caller's record keeps its memory
    // but is emptied of what it owned.
    if (!(s->flags & SCF_CALLER)) vxfree(s);
}

// ---- Checking code from outside -------------------------------------------------

bool isjump(u8 op) { return op == TK_JUMP || op == TK_JUMPFALSE || op == TK_S_JUMPFALSE || op == TK_S_LOOPTEST; }

// Walks the three areas behind the elements: modules, imports and exports. Each must end exactly
// where the next begins and hold the number of entries the header declares. The caller has checked
// the order of the offsets and filled starts.
bool checktables(const scriptrec *s, const std::vector<u8> &starts) {
    const u8 *c = s->code;
    // Module names.
    u32 at = s->modoff, n = 0;
    while (at < s->impoff) {
        // A name that runs over the end of the area makes at pass impoff, and the comparison after
        // the loop refuses it.
        at += 1u + c[at];
        n++;
    }
    if (at != s->impoff || n != s->nmodules) return false;
    // Imports.
    at = s->impoff;
    n = 0;
    while (at < s->expoff) {
        // An import is a module index, a length, and that many bytes, the first of which is the
        // kind. A length of 4 makes an entry of 6 bytes; kind 1 has one more byte before the name
        // and so needs a length of 2.
        if (s->expoff - at < 3) return false;
        u8 len = c[at + 1], kind = c[at + 2];
        if (c[at] >= s->nmodules || len < 1 || kind > 1 || (kind == 1 && len < 2)) return false;
        at += 2u + len;
        n++;
    }
    if (at != s->expoff || n != s->nimports) return false;
    // Exports.
    at = s->expoff;
    n = 0;
    u32 nf = 0;
    while (at < s->codesize) {
        if (s->codesize - at < 2) return false;
        u8 len = c[at], kind = c[at + 1];
        if (len < 1 || kind > 1 || (kind == 1 && len < 2)) return false;
        // The length covers the kind and the name. After them comes a global's index in one byte
        // or a function's offset in four, so a length of 4 makes 6 or 9 bytes.
        u32 size = kind ? len + 5u : len + 2u;
        if (s->codesize - at < size) return false;
        const u8 *v = c + at + 1 + len;
        if (kind) {
            u32 off = rd32(v);
            // A function must begin at an entry element, not inside the operands of another
            // element.
            if (off >= s->modoff || !starts[off] || c[off] != TK_S_ENTRY) return false;
            nf++;
        } else if (v[0] >= s->nglobals) {
            return false;
        }
        at += size;
        n++;
    }
    // The function exports must equal nfunctions, since scsetimpexp sizes its table by that count
    // and fills it from the exports.
    return at == s->codesize && n == s->nexports && nf == s->nfunctions;
}

}  // namespace

// Refuses code whose indexes, jumps or offsets leave their bounds, so later steps can follow them
// without checks. The first pass sizes every element and marks where it starts; jumps need a
// second pass because they can go forward to elements not yet marked.
u16 scverify(const scriptrec *s) {
    if (!s || !s->code || s->codesize == 0) return 0;
    const u8 *c = s->code;
    u32 size = s->codesize;
    // The areas must stand in order, and modoff above 0 makes the look at the byte before it
    // valid.
    if (s->modoff == 0 || s->modoff > s->impoff || s->impoff > s->expoff || s->expoff > size) return 0;
    if (c[s->modoff - 1] != TK_S_END) return 0;
    if (s->nimports > 256 || s->nmodules > 256 || s->nexports > 255) return 0;
    std::vector<u8> starts(s->modoff, 0);
    // Elements up to the module area.
    u32 at = 0, locals = 0, goal = 0;
    while (at < s->modoff) {
        // The size is asked for with the bytes that remain; 0 means the element cannot be
        // accepted.
        u32 n = ssopsize(c + at, s->modoff - at);
        if (!n) return 0;
        starts[at] = 1;
        u8 op = c[at];
        if (op == TK_END || op == TK_PLUS || (op >= TK_UNUSED236 && op <= TK_UNUSED241)) return 0;
        if (op == TK_GOALMARK) goal++;
        if (op == TK_GOALSEEK) {
            // Each seek uses up one mark that stands before it. Marks left over at the end are
            // accepted.
            if (!goal) return 0;
            goal--;
        }
        if (op == TK_S_ENTRY) {
            // The two operand bytes together give the number of local slots, at most 254.
            if (u32(c[at + 1]) + c[at + 2] > 254) return 0;
            locals = u32(c[at + 1]) + c[at + 2];
        }
        if (op == TK_SCRIPTVAR || op == TK_S_ASSIGN) {
            u8 scope = c[at + 1], index = c[at + 2];
            // Scope 0 counts globals and scope 1 imports, both from 0; scope 3 counts locals from
            // 1 up to the total of the latest entry element. Before any entry that total is 0, so
            // a local there is refused.
            if (scope == 0 ? index >= s->nglobals
                           : scope == 1 ? index >= s->nimports : scope == 3 ? index == 0 || index > locals : true)
                return 0;
        }
        if (op == TK_SCRIPTCALL) {
            u8 kind = c[at + 2], index = c[at + 3];
            // Kind 0 calls one of the script's own functions and kind 1 an import; other kinds are
            // refused.
            if (kind == 0 ? index >= s->nfunctions : kind == 1 ? index >= s->nimports : true) return 0;
        }
        at += n;
    }
    if (at != s->modoff) return 0;
    // Jumps land on element starts.
    for (at = 0; at < s->modoff; at += ssopsize(c + at, s->modoff - at)) {
        if (!isjump(c[at])) continue;
        // The distance is signed and counts from the operand, one byte after the jump: a jump at
        // 10 with distance 5 goes to 16. The wide type keeps a backward jump past the start
        // negative instead of wrapping.
        s64 t = s64(at + 1) + s16(get16(c + at + 1));
        if (t < 0 || t >= s64(s->modoff) || !starts[size_t(t)]) return 0;
    }
    for (u32 i = 0; i < SC_NHANDLERS; i++) {
        u32 e = s->handlers[i];
        // An offset of 0 means that there is no such handler.
        if (e && (e >= s->modoff || !starts[e] || c[e] != TK_S_ENTRY)) return 0;
    }
    return checktables(s, starts) ? 1 : 0;
}

// Gives the script a file name and, with bit 1 or 2 of how, an open file; bit 1 also creates a
// missing one, and bit 4 has a failed opening reported. The new block is built apart in f, and the
// script's own block is replaced only after every check has passed.
u16 scputfcb_check(clstr name, scriptrec *s, u16 how, bool checkdup) {
    fcb f{};
    f.descriptor = -1;
    u16 type = s->text ? 3 : 2;
    u16 mode = (s->flags & SCF_READONLY) ? FLM_READ : FLM_RW2;
    if (FLSetFCB(&f, name, type, mode)) {
        FLError();
        return 0;
    }
    if (checkdup && findloaded(f.basename, s)) {
        error(101);
        FLFreeFCB(&f);
        return 0;
    }
    // Without these bits the name is just recorded, as for a script whose text comes from
    // elsewhere.
    if (how & 3) {
        // A file open in neither of the two writing modes cannot be taken again under its own
        // name.
        if ((s->file.flags & FLF_OPEN) && s->file.mode != FLM_RW1 && s->file.mode != FLM_RW2 &&
            samename(s->file.basename, f.basename)) {
            error(115);
            FLFreeFCB(&f);
            return 0;
        }
        if (s->file.flags & FLF_OPEN) if_delete(&s->file);
        // A new name is created (never through a link or over what is
        // there); a file that is there is opened and saved over safely.
        u32 r = (how & 1) && !FLExists(name) ? FLCreate(&f) : FLOpen(&f);
        if (r) {
            if (how & 4) {
                // The pending error names the script, then the reason.
                char fmt[LSTR_BUF], text[LSTR_BUF], nm[LSTR_BUF];
                cbufmess(TX_NOOPEN, fmt);
                p2ccopy(f.basename, nm);
                VX_sprintf(text, fmt, nm);
                serrorc(text, s16(TX_NOOPEN));
                FLError();
            }
            FLFreeFCB(&f);
            return 0;
        }
        // Reported as a notice: the file stays in use and the call still succeeds.
        if (f.mode != FLM_RW1 && f.mode != FLM_RW2 && !(s->flags & SCF_READONLY)) error(102);
    }
    FLFreeFCB(&s->file);
    // The block is moved as a whole, so f must not be released after this.
    s->file = f;
    return 1;
}

u16 scputfcb(clstr name, scriptrec *s, u16 how) { return s && name ? scputfcb_check(name, s, how, true) : 0; }

namespace {

// Reads n bytes from the script's file or the reader.
bool readpart(scriptrec *s, const screader &reader, void *buf, u32 n) {
    // An empty part succeeds without asking the reader, which might take a request for 0 bytes as
    // its end.
    if (n == 0) return true;
    if (reader) return reader(buf, n) == 1;
    return FLRead(&s->file, buf, n) == FL_OK;
}

// The compiled form: header, code, source; false when refused.
bool readparts(scriptrec *s, const screader &reader, s32 filesize);
bool readcompiled(scriptrec *s, const screader &reader, s32 filesize) {
    // The count shows whether the failing step has already reported an error, so that the user
    // gets one message and not two.
    u32 keep = errcount;
    bool ok = readparts(s, reader, filesize);
    // A reader that runs dry delivered a damaged form.
    if (!ok && errcount == keep) error(TX_BADSCRIPT);
    return ok;
}

// A failure leaves the record partly filled; scload then destroys it, which frees whatever was
// attached.
bool readparts(scriptrec *s, const screader &reader, s32 filesize) {
    u8 h[SC_HEADER];
    if (!readpart(s, reader, h, SC_HEADER)) return false;
    getheader(s, h);
    // Only a file can leave its source unread. A reader has to be read to the end, since
    // scgetembedded checks that the stored form was used up.
    bool skipsource = !reader && (s->flags & SCF_DROPSRC);
    if (s->codesize > SC_MAXPART || s->srclen > SC_MAXPART) return false;
    // Checked before memory is taken for the declared sizes. The sum is made in 64 bits so that it
    // cannot wrap; a reader passes -1 because its length is not known here.
    if (filesize >= 0 && u64(SC_SIGLEN) + SC_HEADER + s->codesize + (skipsource ? 0 : s->srclen) > u64(filesize)) {
        error(TX_BADSCRIPT);
        return false;
    }
    if (s->codesize) {
        s->code = static_cast<u8 *>(erralloc(s->codesize));
        if (!s->code || !readpart(s, reader, s->code, s->codesize)) return false;
        // Must stay ahead of everything that follows the offsets in the code, such as scsetimpexp.
        if (!scverify(s)) {
            error(TX_BADSCRIPT);
            return false;
        }
    } else if (s->modoff || s->impoff || s->expoff || s->nglobals || s->nfunctions || s->nexports ||
               s->nimports || s->nmodules) {
        error(TX_BADSCRIPT);
        return false;
    } else {
        // Without code there is nothing a handler could point to.
        for (u32 e : s->handlers)
            if (e) {
                error(TX_BADSCRIPT);
                return false;
            }
    }
    if (!skipsource && s->srclen) {
        s->source = static_cast<char *>(erralloc(s->srclen));
        if (!s->source) return false;
        // Set at once, so that destroy frees the block if the read fails.
        s->ownsource = 1;
        if (!readpart(s, reader, s->source, s->srclen)) return false;
        // The declared length includes the closing zero, and the source is used as a C string
        // later.
        if (s->source[s->srclen - 1] != 0) {
            error(TX_BADSCRIPT);
            return false;
        }
    }
    // With neither part there is nothing to run and nothing to compile. This also refuses a file
    // without code whose source was skipped.
    if (!s->code && !s->source) {
        error(TX_BADSCRIPT);
        return false;
    }
    return true;
}

// The whole file as a plain-text source.
bool readplain(scriptrec *s) {
    s32 size = FLGetEOF(&s->file);
    if (size < 0 || u32(size) > SC_MAXPART) return false;
    for (u32 &h : s->handlers) h = 0;
    s->srclen = s->codesize = s->modoff = s->impoff = s->expoff = 0;
    s->nglobals = s->nfunctions = s->nexports = s->nimports = s->nmodules = s->reserved = 0;
    // One byte more than the file, for the closing zero.
    uchar *buf = static_cast<uchar *>(erralloc(u32(size) + 1));
    if (!buf) return false;
    s->source = reinterpret_cast<char *>(buf);
    s->ownsource = 1;
    if (FLSetPos(&s->file, 0) || (size && FLRead(&s->file, buf, u32(size)))) return false;
    FLSetPos(&s->file, 0);
    // The text can come out with another length, so everything below uses n and not the file size.
    s32 n = strfixeol(buf, u32(size));
    if (n < 0) {
        cerror = 0;
        error(1075);
        return false;
    }
    // Translated in place: the characters keep their count.
    if (n) {
        uchar *t = FLTranslateText(buf, u32(n));
        if (!t) return false;
        std::memcpy(buf, t, u32(n));
    }
    buf[n] = 0;
    // The closing zero is counted: 10 characters give 11.
    s->srclen = u32(n) + 1;
    // Makes scsave write the script back as plain text.
    s->text = 1;
    return true;
}

}  // namespace

// The stages have a fixed order: name, file, contents, compilation, list, uses, run. A failure up
// to the compilation destroys the record. After a run the result is null when the run failed or
// when the last use ended with it, so the caller must not expect a record from every load that
// worked.
scriptrec *scload(clstr name, u16 flags, const char *text, const screader &reader, scriptrec *record) {
    bool nodup = flags & (SCF_NODUP | SCF_NODUP2);
    if (name && !name[0]) name = nullptr;
    // An early test, before a record is made or a file touched; scputfcb_check tests again with
    // the name as the file block holds it.
    if (name && !nodup) {
        uchar base[LSTR_BUF];
        basename_of(name, base);
        if (findloaded(base, nullptr)) {
            error(101);
            return nullptr;
        }
    }
    scriptrec *s;
    if (flags & SCF_CALLER) {
        if (!record) return nullptr;
        *record = scriptrec{};
        s = record;
    } else {
        s = static_cast<scriptrec *>(erralloc(sizeof(scriptrec)));
        if (!s) return nullptr;
        *s = scriptrec{};
    }
    // Marks the file block as having no open file, since a zeroed descriptor would look like a
    // real one.
    s->file.descriptor = -1;
    // Needed before the first failure: destroy looks at SCF_CALLER to know whether the record may
    // be freed, and the file mode depends on SCF_READONLY.
    s->flags = flags;
    live().insert(s);
    auto fail = [&]() -> scriptrec * {
        destroy(s);
        return nullptr;
    };
    // 6 opens the file and reports a failure, for contents that come from it; 0 records the name
    // alone.
    if (name && !scputfcb_check(name, s, (!text && !reader) ? 6 : 0, !nodup)) return fail();
    if (text) {
        s->srclen = u32(std::strlen(text)) + 1;
        if (flags & SCF_CALLER) {
            // The caller's text is borrowed and ownsource stays 0, so it must live as long as the
            // record uses it.
            s->source = const_cast<char *>(text);
        } else {
            s->source = static_cast<char *>(erralloc(s->srclen));
            if (!s->source) return fail();
            std::memcpy(s->source, text, s->srclen);
            s->ownsource = 1;
        }
    } else if (reader) {
        // Code from a reader is not linked until scallow lifts this mark.
        s->held = 1;
        if (!readcompiled(s, reader, -1)) return fail();
    } else {
        // With no text, no reader and no name there is no open file, and the load ends here.
        if (!(s->file.flags & FLF_OPEN)) return fail();
        s32 filesize = FLGetEOF(&s->file);
        FLSetPos(&s->file, 0);
        char sig[SC_SIGLEN];
        u32 r = FLRead(&s->file, sig, SC_SIGLEN);
        bool compiled = r == FL_OK && (!std::memcmp(sig, signature, SC_SIGLEN) || !std::memcmp(sig, oldsignature, SC_SIGLEN));
        // A file shorter than the signature ends in FL_EOF, which is no error: it is read as plain
        // text.
        if (r != FL_OK && r != FL_EOF) {
            FLError();
            return fail();
        }
        if (compiled) {
            if (!readcompiled(s, nullptr, filesize)) return fail();
            FLSetPos(&s->file, 0);
        } else if (!readplain(s)) {
            return fail();
        }
    }
    if (!(flags & SCF_NOCOMPILE) && !sccompile(s, 0)) return fail();
    // The head of the list has no previous record, so it is compared with firstscript as well;
    // otherwise a listed script could be linked twice.
    if ((flags & SCF_LIST) && !s->previous && firstscript != s) {
        s->next = firstscript;
        if (firstscript) firstscript->previous = s;
        firstscript = s;
    }
    if (s->uses == 0) {
        if (flags & SCF_DROPSRC) {
            // A caller's text is only forgotten, not freed.
            if (s->ownsource) if_free(&s->source);
            s->source = nullptr;
            s->ownsource = 0;
        }
        if (flags & SCF_READONLY) FLClose(&s->file);
    }
    if (flags & SCF_USE) s->uses++;
    bool ran = true;
    bool run = flags & (SCF_RUNNEST | SCF_RUNNOW);
    if (run) {
        s->uses++;  // held across the run: its end may release the last use
        ran = scexecute(s, 0, (flags & SCF_RUNNOW) ? 1 : 0, 0) != 0;
    }
    if (flags & SCF_FREEFCB) FLFreeFCB(&s->file);
    s->flags |= flags;
    if (run) {
        // Without SCF_USE the hold above made uses 1, and scfree destroys the record; with it uses
        // is 2, drops to 1, and the record is returned.
        bool last = s->uses <= 1;
        bool mine = !(s->flags & SCF_CALLER);
        // scfree clears the slot it is given, and s is still needed for the return.
        scriptrec *slot = s;
        scfree(&slot);
        if (!ran || (last && mine)) return nullptr;
    }
    return s;
}

u16 scgetscript(clstr name, u16 flags, const char *source, const screader &reader, scriptrec **slot) {
    scriptrec *s = scload(name, flags, source, reader, nullptr);
    if (!s) return 0;
    if (slot) {
        // The old script is released only once the new one is there, so a failed load leaves the
        // slot as it was.
        scfree(slot);
        *slot = s;
    }
    return 1;
}

void scfree(scriptrec **slot) {
    if (!slot || !*slot) return;
    scriptrec *s = *slot;
    *slot = nullptr;
    // A record with 0 or 1 uses is destroyed; with more, one use is given up. The slot is emptied
    // in both cases.
    if (s->uses >= 2) {
        s->uses--;
        return;
    }
    destroy(s);
}

// Writes header, code and source in the order readparts takes them, without the signature that a
// file starts with. scsize gives the number of bytes this writes.
u16 scwrite(scriptrec *s, const scwriter &writer) {
    if (!s) return 0;
    u8 h[SC_HEADER];
    fixscdata(s, h);
    u32 code = s->code ? s->codesize : 0, src = s->source ? s->srclen : 0;
    return writer(h, SC_HEADER) && (!code || writer(s->code, code)) && (!src || writer(s->source, src));
}

u32 scsize(const scriptrec *s) {
    if (!s) return 0;
    return SC_HEADER + (s->source ? s->srclen : 0) + (s->code ? s->codesize : 0);
}

// The bytes and the position stay the caller's and must outlive the returned reader. The position
// must start at or below n.
screader screadbytes(const u8 *bytes, size_t n, size_t *at) {
    return [bytes, n, at](void *p, u32 k) -> u16 {
        // A request larger than what is left fails as a whole and does not move the position.
        if (n - *at < k) return 0;
        std::memcpy(p, bytes + *at, k);
        *at += k;
        return 1;
    };
}

u32 scsize(scriptrec *s) { return scsize(static_cast<const scriptrec *>(s)); }
u32 scriptrec_size() { return u32(sizeof(scriptrec)); }

u16 scwrite(scriptrec *s, scbytewriter writer) {
    if (!writer) return 0;
    return scwrite(s, scwriter([writer](const void *p, u32 n) -> u16 { return writer(static_cast<const u8 *>(p), n); }));
}

// A length of 0 means that the stored size is not known, and the reader is then used directly. The
// slot changes only after a successful load.
u16 scgetembedded(u32 length, scbytereader reader, scriptrec **slot) {
    if (!reader || !slot) return 0;
    if (length) {
        // The stored size is known: the form must fill it exactly.
        std::vector<u8> bytes(length);
        if (!reader(bytes.data(), length)) return 0;
        size_t at = 0;
        screader from = screadbytes(bytes.data(), bytes.size(), &at);
        scriptrec *s = scload(nullptr, SC_EMBEDDED, nullptr, from, nullptr);
        // Bytes left over mean that the declared lengths do not fit the stored size, so the form
        // is refused.
        if (s && at != bytes.size()) {
            error(TX_BADSCRIPT);
            scfree(&s);
        }
        if (!s) return 0;
        scfree(slot);
        *slot = s;
        return 1;
    }
    return scgetscript(nullptr, SC_EMBEDDED, nullptr, screader(reader), slot);
}

u16 scsave(scriptrec *s, u16 check_only) {
    if (!s) return 0;
    if (!check_only && FLStartWriting(&s->file)) {
        FLError();
        return 0;
    }
    // A running script is saved with its window's text and keeps its code.
    if (!sccompile(s, s->text || scinuse(s))) {
        if (!check_only) {
            // Writing has already begun, so it has to be ended on this path too, with fstatus
            // marking the failure.
            fstatus = FL_FAIL;
            FLEndWriting(&s->file);
        }
        return 0;
    }
    // A check ends after the compilation and leaves the file alone.
    if (check_only) return 1;
    // The new contents can be shorter than the old ones, whose tail would otherwise remain.
    u32 r = FLSetEOF(&s->file, 0);
    if (!r) {
        if (s->text) {
            // The closing zero counted in srclen is not written.
            r = FLWriteText(&s->file, reinterpret_cast<const uchar *>(s->source ? s->source : ""),
                            s->source ? s->srclen - 1 : 0);
        } else {
            u8 h[SC_HEADER];
            fixscdata(s, h);
            r = FLWrite(&s->file, signature, SC_SIGLEN);
            if (!r) r = FLWrite(&s->file, h, SC_HEADER);
            if (!r && s->code && s->codesize) r = FLWrite(&s->file, s->code, s->codesize);
            if (!r && s->source && s->srclen) r = FLWrite(&s->file, s->source, s->srclen);
        }
    }
    if (r) {
        // FLEndWriting may change fstatus, so the first failure is put back for FLError to report.
        u32 keep = r;
        FLEndWriting(&s->file);
        fstatus = keep;
        FLError();
        return 0;
    }
    // Saved: no window of the script keeps its modified mark.
    for (wind *w = pwin; w; w = w->next)
        if (w->winkind == WKIND_SCRIPT && reinterpret_cast<scwin *>(w)->script == s) reinterpret_cast<scwin *>(w)->modified = 0;
    if (FLEndWriting(&s->file)) {
        FLError();
        return 0;
    }
    return 1;
}

// Copies source and code but gives the copy tables of its own: values of globals, bindings, the
// serial and the file are not taken over.
u16 sccopy(const scriptrec *s, scriptrec **out) {
    if (!s || !out) return 0;
    scriptrec *c = static_cast<scriptrec *>(erralloc(sizeof(scriptrec)));
    if (!c) return 0;
    *c = scriptrec{};
    std::memcpy(c->handlers, s->handlers, sizeof c->handlers);
    c->srclen = s->srclen;
    c->codesize = s->codesize;
    c->modoff = s->modoff;
    c->impoff = s->impoff;
    c->expoff = s->expoff;
    c->nglobals = s->nglobals;
    c->nfunctions = s->nfunctions;
    c->nexports = s->nexports;
    c->nimports = s->nimports;
    c->nmodules = s->nmodules;
    c->reserved = s->reserved;
    c->file.descriptor = -1;
    // The copy is allocated here, so it must not pass for a caller's record, and it is not ready
    // until its own tables exist.
    c->flags = u16(s->flags & ~(SCF_READY | SCF_CALLER));
    c->text = s->text;
    c->held = s->held;
    c->uses = 1;  // the use of the slot it goes to
    live().insert(c);
    bool ok = true;
    if (s->source) {
        ok = alloccpy(s->source, &c->source, s->srclen);
        c->ownsource = ok;
    }
    if (ok && s->code) ok = alloccpy(s->code, &c->code, s->codesize);
    // A held script yields a held copy, which waits for scallow like the original.
    if (ok && c->code && !c->held) ok = scsetimpexp(c);
    if (!ok) {
        destroy(c);
        return 0;
    }
    *out = c;
    return 1;
}

// Builds the tables from the counts and offsets in the record. Tables that exist are kept, so a
// repeated call leaves the values of globals alone. Failures set ok rather than return, because
// the emergency state has to be ended at the bottom.
u16 scsetimpexp(scriptrec *s) {
    if (!s || !s->code) return 0;
    if (s->held) return 0;
    bool emergency = s->flags & SCF_EMERGENCY;
    if (emergency) OSEmergency(1);
    live().insert(s);
    bool ok = true;
    const u8 *c = s->code;
    if (s->nglobals && !s->globals) {
        s->globals = static_cast<valrec *>(erralloc(u32(sizeof(valrec)) * s->nglobals));
        ok = s->globals != nullptr;
    }
    if (ok && s->nfunctions && !s->functions) {
        s->functions = static_cast<const u8 **>(erralloc(u32(sizeof(u8 *)) * s->nfunctions));
        ok = s->functions != nullptr;
        u32 at = s->expoff, k = 0;
        while (ok && at < s->codesize && k < s->nfunctions) {
            u8 len = c[at], kind = c[at + 1];
            if (kind) {
                // Entry k is the k-th function among the exports, and the pointer leads into the
                // code block.
                s->functions[k++] = c + rd32(c + at + 1 + len);
                at += len + 5u;
            } else {
                at += len + 2u;
            }
        }
    }
    if (ok && s->nmodules && !s->modules) {
        s->modules = static_cast<modrec *>(erralloc(u32(sizeof(modrec)) * s->nmodules));
        ok = s->modules != nullptr;
        u32 at = s->modoff;
        for (u32 k = 0; ok && k < s->nmodules; k++) {
            // The name is borrowed from the code, so the table must not be used after the code is
            // freed.
            s->modules[k].name = const_cast<lstr>(c + at);
            s->modules[k].script = nullptr;
            at += 1u + c[at];
        }
    }
    if (ok && s->nimports && !s->imports) {
        s->imports = static_cast<imprec *>(erralloc(u32(sizeof(imprec)) * s->nimports));
        ok = s->imports != nullptr;
        u32 at = s->impoff;
        for (u32 k = 0; ok && k < s->nimports; k++) {
            // Serial 0 marks the import as not looked up yet.
            s->imports[k] = imprec{0, c + at, -1};
            at += 2u + c[at + 1];
        }
    }
    if (ok) {
        // A script that already has a serial keeps it, and the values importers have cached from
        // it stay good.
        if (s->serial == 0) s->serial = ++nextscptid;
        s->flags |= SCF_READY;
    }
    if (emergency) OSEmergency(0);
    return ok ? 1 : 0;
}

u16 scallow(scriptrec *s) {
    if (!s) return 0;
    s->held = 0;
    if (!s->code) return sccompile(s, 0);
    return scsetimpexp(s);
}

namespace {

// Takes the window's text as the script's new source and compiles it
// (text_only: only takes it). A script that runs or has a busy handler
// keeps its code: only text_only is done, and the window stays marked
// changed so that the next compilation takes it.
u16 compilewindow(scriptrec *s, scwin *w, u16 text_only) {
    ctrl *f = scwinfield(w);
    edrec &e = f->k.field;
    // Code that is running cannot be replaced under the interpreter, so only its text may change.
    bool inuse = scinuse(s);
    if (inuse && !text_only) {
        error(TX_INUSE);
        return 0;
    }
    u32 len = e.length > 0 && e.text ? u32(e.length) : 0;
    char *src = static_cast<char *>(erralloc(len + 1));
    if (!src) return 0;
    if (len) std::memcpy(src, e.text, len);
    src[len] = 0;
    // The old source is kept until the compilation has succeeded, so that it can be put back.
    char *old = s->source;
    u32 oldlen = s->srclen;
    u16 oldown = s->ownsource;
    s->source = src;
    s->srclen = len + 1;
    s->ownsource = 1;
    if (inuse) {
        if (oldown) vxfree(old);
        return 1;
    }
    // The next link then gives a new serial, and import values cached under the old one no longer
    // match.
    s->serial = 0;
    s->flags &= u16(~SCF_READY);
    if_free(&s->code);
    s->codesize = s->modoff = s->impoff = s->expoff = 0;
    // Must run before the counts are cleared, since freeing the globals depends on nglobals.
    freetables(s);
    s->nglobals = s->nfunctions = s->nexports = s->nimports = s->nmodules = 0;
    for (u32 &h : s->handlers) h = 0;
    if (!text_only && !sccomp(s)) {
        if (sclinenr) {
            // Lines of an error count from 1, those of the field from 0.
            edlineselect(f, s32(sclinenr) - 1, sceveryinstance);
            scsetscroll(w);
        }
        vxfree(src);
        // The source goes back but the code stays gone, so the next sccompile compiles again.
        s->source = old;
        s->srclen = oldlen;
        s->ownsource = oldown;
        s->flags &= u16(~SCF_READY);
        return 0;
    }
    if (oldown) vxfree(old);
    if (e.flags & EDF_CHANGED) {
        // The field now agrees with the source, yet the file does not. The mark therefore moves to
        // the owning worksheet or, without one, to the window, until it is saved.
        e.flags &= u16(~EDF_CHANGED);
        if (wsrec *ws = scwinowner(w)) ws->modified = 1;
        else w->modified = 1;
    }
    if (s->code && !s->held) return scsetimpexp(s);
    return 1;
}

}  // namespace

u16 sccompile(scriptrec *s, u16 text_only) {
    if (!s) return 0;
    scwin *w = scwinof(s);
    // A window matters only when its text has changed or there is no code yet; otherwise the
    // existing code is just linked.
    if (w && !scwinchanged(w) && s->code) w = nullptr;
    if (w) return compilewindow(s, w, text_only);
    if (!s->code && !text_only && !sccomp(s)) return 0;
    if (s->code && !s->held) return scsetimpexp(s);
    return 1;
}

namespace {

// The script a module name stands for: a loaded script, else an open
// worksheet's script; only one that is ready.
scriptrec *scfixscpt(clstr name) {
    // The first script with the name decides. If it is not ready the result is null, and the
    // worksheets are not searched.
    for (scriptrec *s = firstscript; s; s = s->next)
        if (s->code && samename(s->file.basename, name)) return (s->flags & SCF_READY) ? s : nullptr;
    for (wsrec *ws = firstws; ws; ws = ws->next)
        if (ws->script && ws->script->code && samename(ws->file.basename, name))
            return (ws->script->flags & SCF_READY) ? ws->script : nullptr;
    return nullptr;
}

// The value of the counted text `item` among the script's exports; -1.
s32 scfiximport(const scriptrec *s, const u8 *item) {
    const u8 *c = s->code;
    u32 at = s->expoff;
    for (u32 k = 0; k < s->nexports && at < s->codesize; k++) {
        u8 len = c[at], kind = c[at + 1];
        bool eq = len == item[0];
        // The kind byte is the first one compared, so an import of a global does not match a
        // function of the same name.
        for (u32 i = 1; eq && i <= len; i++) eq = c_upper[c[at + i]] == c_upper[item[i]];
        if (eq) return kind ? s32(rd32(c + at + 1 + len)) : s32(c[at + 1 + len]);
        at += kind ? len + 5u : len + 2u;
    }
    return -1;
}

// Shared by all calls: the name scgetimport returns lasts until the next import that cannot be
// found.
uchar importname[LSTR_BUF];

}  // namespace

// Binds on first use. The module keeps its script until destroy clears it, and the import keeps
// its value for as long as that script's serial stays the same. On failure the module and item
// names are returned for the message.
u16 scgetimport(scriptrec *s, u16 index, scriptrec **bound, s32 *value, clstr *module, clstr *name) {
    *bound = nullptr;
    *value = -1;
    *module = *name = nullptr;
    if (!s || !(s->flags & SCF_READY) || index >= s->nimports || !s->imports || !s->modules) return 0;
    imprec &imp = s->imports[index];
    const u8 *e = imp.entry;
    // The index was checked against nmodules by checktables.
    modrec &mod = s->modules[e[0]];
    if (!mod.script) mod.script = scfixscpt(mod.name);
    s32 v = -1;
    if (mod.script) {
        if (imp.serial && imp.serial == mod.script->serial) {
            v = imp.value;
        } else {
            // A failed search is not remembered, so an item that appears later can still be found.
            v = scfiximport(mod.script, e + 1);
            if (v >= 0) {
                imp.serial = mod.script->serial;
                imp.value = v;
            }
        }
    }
    if (v < 0) {
        // The stored length includes the kind and, for kind 1, one further byte. A length of 5
        // with kind 1 leaves 3 characters, starting at e + 4.
        u8 skip = e[2] ? 2 : 1;
        importname[0] = u8(e[1] - skip);
        std::memcpy(importname + 1, e + 2 + skip, importname[0]);
        *module = mod.name;
        *name = importname;
        return 0;
    }
    *bound = mod.script;
    *value = v;
    return 1;
}

const u8 *scfunction(scriptrec *s, u16 index) {
    return s && s->functions && index < s->nfunctions ? s->functions[index] : nullptr;
}

valrec *scglobal(scriptrec *s, u16 index) { return s && s->globals && index < s->nglobals ? &s->globals[index] : nullptr; }

void script_records_reset() {
    // destroy takes records out of the live set, so the loop runs over a copy of it.
    std::vector<scriptrec *> all(live().begin(), live().end());
    for (scriptrec *s : all)
        if (live().count(s)) destroy(s);
    live().clear();
    firstscript = nullptr;
    nextscptid = 0;
}
