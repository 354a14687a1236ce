// Fuzz target: the stored picture and page-block readers. The first bytes
// give the size and kind the serialiser would have read; the rest is the
// body. What is read is written again and must give the same bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/ustr.h"
#include "shell/page.h"

namespace {
const uint8_t *src = nullptr;
size_t left = 0;
u16 reader(void *d, u32 n) {
    if (n == 65535 || n > left) return 0;
    memcpy(d, src, n);
    src += n;
    left -= n;
    return 1;
}
std::vector<uint8_t> out;
u16 writer(const u8 *b, u32 n) {
    out.insert(out.end(), b, b + n);
    return 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    uint32_t stated = uint32_t(data[1]) | (uint32_t(data[2]) << 8);
    src = data + 4;
    left = size - 4;
    if (data[0] & 1) {
        prpage p{{72, 54, 72, 54}, 72, 72, int16_t(stated & 0x7FF), int16_t(data[3] & 1 ? 8 : data[3]), 5, nullptr};
        if (WNReadPage(&p, reader)) {
            if (p.pgsize > 0 && !p.pgdata) abort();
            if (p.pgkind == 8 && p.pgsize > 0 && (p.pgsize != 1034 || p.pgdata[1033] != 0)) abort();
            out.clear();
            if (!WNWritePage(&p, writer) || out.size() != size_t(p.pgsize > 0 ? p.pgsize : 0)) abort();
        } else if (p.pgdata) {
            abort();
        }
        WNFreePage(&p);
        return 0;
    }
    const uint8_t *body = src;
    picture p{stated, nullptr, uint16_t(data[3] & 1 ? 9 : data[3])};
    if (WNReadPicture(&p, reader)) {
        out.clear();
        if (!WNWritePicture(&p, writer) || out.size() != p.size) abort();
        // The reserved colour bytes are written as 0: compare the rest.
        if (p.kind == PICT_PIXELS) {
            const pictdata *d = static_cast<const pictdata *>(p.data);
            for (size_t i = 0; i < out.size(); i++) {
                bool reserved = i >= 6 && i < 6 + 4u * d->ncolors && (i - 6) % 4 == 3;
                if (!reserved && out[i] != body[i]) abort();
            }
        } else if (p.size && memcmp(out.data(), body, p.size) != 0) {
            abort();
        }
        WNFreePicture(&p);
    } else if (p.data) {
        abort();  // nothing half-made
    }
    return 0;
}
