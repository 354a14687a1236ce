// Fuzz target: a stored control through the control reader. The first byte
// picks a well-formed stored control of one kind; the rest of the input is
// laid over its bytes (exclusive or with the byte less the
// character 0) and may cut it short or run past it.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls/controls.h"
#include "files/native.h"
#include "files/serial.h"
#include "lib/messages.h"
#include "lib/ustr.h"

namespace {

std::vector<u8> stored(u8 kind) {
    static const uchar label[] = "\x04T@wo";
    ctrl *c = ctnewrecord(kind, label);
    if (!c) abort();
    c->title = stralloc(label);
    for (int i = 0; i < 3; i++) ctadditem(c, label, 10);
    if (kind == CT_LISTBOX) c->k.listbox.flags = 0x08;
    if (kind == CT_TEXTBUTTON) c->k.textbutton.text = stralloc(label);
    if (kind == CT_FIELD) {
        // An edit record made by hand: two paragraphs, two runs, one font.
        edrec &e = c->k.field;
        e.bufsize = 256;
        e.length = 5;
        e.text = static_cast<u8 *>(alloc(257));
        memcpy(e.text, "ab\rcd", 5);
        e.selstart = 1;
        e.selend = 4;
        e.nfonts = e.nparas = 1;
        e.fonts = static_cast<fontrec *>(alloc(sizeof(fontrec)));
        e.fonts[0].name = stralloc(label);
        e.fonts[0].size = 12;
        e.paras = static_cast<ruler *>(alloc(sizeof(ruler)));
        e.paras[0].just = 1;
        e.paras[0].spacingmode = 1;
        e.nruns = 2;
        e.runcap = 4;
        e.runs = static_cast<run *>(alloc(4 * sizeof(run)));
        e.runs[1].start = 3;
        e.runs[2] = run{5, 0xFFFF};
    }
    if (kind == CT_LINEPICKER) {
        c->k.linepick.lines = static_cast<ctline *>(alloc(10 * sizeof(ctline)));
        c->k.linepick.lines[0].twips = 15;
        c->k.linepick.count = 1;
    }
    std::vector<u8> sink;
    static u8 buf[SAVEBUF_SIZE];
    files_save_to_memory(&sink, buf, sizeof buf);
    if (!CTWrite(c)) abort();
    files_save_flush();
    files_save_to_memory(nullptr, nullptr, SAVEBUF_SLACK);
    CTRemove(nullptr, c);
    return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Every kind but the number wheel, whose field needs the screen's fonts.
    static const u8 kinds[] = {0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 1};
    if (!size) return 0;
    std::vector<u8> b = stored(kinds[data[0] % sizeof kinds]);
    size_t n = size - 1;
    if (n > b.size() + 16) b.resize(n, 0);
    else if (n < b.size() && (data[0] & 0x80)) b.resize(n);
    for (size_t i = 0; i < n && i < b.size(); i++) b[i] ^= u8(data[1 + i] - '0');  // '0' keeps a byte
    files_read_from_memory(b.data(), u32(b.size()));
    ctrl *c = CTRead();
    files_read_end();
    if (c) {
        if (c->ctkind > 14) abort();
        ctitem *items;
        u16 count;
        if (getptrs(c, &items, &count) && count && !items) abort();
        if (c->ctkind == CT_RADIO && count && c->k.radio.selected >= count) abort();
        if (c->ctkind == CT_FIELD) {
            // A taken field is consistent: its text, selection and runs.
            const edrec &e = c->k.field;
            if (!e.text || e.length < 0 || e.length >= e.bufsize || e.selend > e.length) abort();
            if (e.runs[0].start != 0 || e.runs[e.nruns].start != u32(e.length)) abort();
            for (s16 i = 0; i < e.nruns; i++)
                if (e.runs[i].font >= u16(e.nfonts)) abort();
        }
        CTRemove(nullptr, c);
    }
    reset_errors();
    return 0;
}
