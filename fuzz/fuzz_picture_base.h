// Fuzz inputs over a valid file: an input that starts like the format is
// used as it is; any other is a list of patches (u16 offset, byte) applied
// to the valid file, the first byte choosing where the file is cut.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> patched(const std::vector<uint8_t> &base, const uint8_t *data, size_t size,
                                    const char *magic, size_t magiclen) {
    if (size >= magiclen && memcmp(data, magic, magiclen) == 0) return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> f = base;
    if (!size) return f;
    for (size_t i = 1; i + 2 < size; i += 3) {
        size_t at = (size_t(data[i]) | (size_t(data[i + 1]) << 8)) % f.size();
        f[at] = data[i + 2];
    }
    if (data[0] < 64) f.resize(f.size() * data[0] / 64);
    return f;
}
