// Fuzz target: the GIF reader, on damaged forms of a small valid file.
#include <cstdlib>

#include "fuzz_picture_base.h"
#include "lib/ustr.h"
#include "shell/page.h"

namespace {
// 4 x 3 pixels, 4 colours, interlaced (as ImageMagick writes it).
const std::vector<uint8_t> base = {0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x04, 0x00, 0x03, 0x00, 0xf1, 0x03, 0x00, 0xff,
                                   0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x2c, 0x00, 0x00,
                                   0x00, 0x00, 0x04, 0x00, 0x03, 0x00, 0x40, 0x02, 0x05, 0x84, 0x67, 0x61, 0xa0, 0x05,
                                   0x00, 0x3b};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool checked = false;
    if (!checked) {  // the base itself decodes
        pictdata d{};
        if (!WNDecodeGif(base.data(), uint32_t(base.size()), &d)) abort();
        WNFreePictData(&d);
        checked = true;
    }
    std::vector<uint8_t> f = patched(base, data, size, "GIF8", 4);
    pictdata d{};
    if (WNDecodeGif(f.data(), uint32_t(f.size()), &d)) {
        if (!d.pixels || !d.width || !d.height) abort();
        for (uint32_t i = 0; d.ncolors && i < uint32_t(d.width) * d.height; i++)
            if (d.pixels[i] >= d.ncolors) abort();  // every index names a colour
        WNFreePictData(&d);
    } else if (d.pixels || d.colortab) {
        abort();  // a refusal keeps nothing
    }
    return 0;
}
