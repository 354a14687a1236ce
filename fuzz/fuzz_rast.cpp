// Fuzz target: the raster reader, on damaged forms of small valid files.
#include <cstdlib>

#include "fuzz_picture_base.h"
#include "lib/ustr.h"
#include "shell/page.h"

namespace {
// Builds two tiny valid rasters, checks once that both decode, then feeds the decoder patched
// copies. A successful decode must give pixels that all index inside the colour table; a refused
// one must leave no buffers.
std::vector<uint8_t> words(std::initializer_list<uint32_t> w, std::initializer_list<uint8_t> rest) {
    std::vector<uint8_t> b;
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
    b.insert(b.end(), rest);
    return b;
}
// Byte-encoded, with a colour map; one bit a pixel, without.
const std::vector<uint8_t> encoded = words({0x59a66a95u, 5, 2, 8, 9, 2, 1, 9},
                                           {10, 11, 12, 20, 21, 22, 30, 31, 32, 128, 5, 2, 1, 0, 2, 1, 0, 9});
const std::vector<uint8_t> bits = words({0x59a66a95u, 10, 2, 1, 4, 1, 0, 0}, {0xA0, 0x40, 0xFF, 0xC0});
// words writes the low byte first, so 0x59a66a95 starts both bases with these bytes.
const uint8_t magic[4] = {0x95, 0x6a, 0xa6, 0x59};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool checked = false;
    if (!checked) {  // both bases decode
        for (const auto *b : {&encoded, &bits}) {
            pictdata d{};
            if (!WNDecodeRast(b->data(), uint32_t(b->size()), &d)) abort();
            WNFreePictData(&d);
        }
        checked = true;
    }
    // The first byte does two jobs: its low bit picks the base, and patched also reads it as the
    // cut. 33 picks bits and keeps 36 * 33 / 64 = 18 bytes.
    const std::vector<uint8_t> &base = size && (data[0] & 1) ? bits : encoded;
    std::vector<uint8_t> f = patched(base, data, size, reinterpret_cast<const char *>(magic), 4);
    pictdata d{};
    if (WNDecodeRast(f.data(), uint32_t(f.size()), &d)) {
        if (!d.pixels || !d.colortab || !d.ncolors) abort();
        for (uint32_t i = 0; i < uint32_t(d.width) * d.height; i++)
            if (d.pixels[i] >= d.ncolors) abort();
        WNFreePictData(&d);
    } else if (d.pixels || d.colortab) {
        abort();
    }
    return 0;
}
