// Stand-alone driver for the fuzz targets: runs every input file given (with
// --lines, every line of the next file as an input of its own), then a
// bounded number of seeded mutations of them. The targets use the libFuzzer
// entry point, so they can also be linked with -fsanitize=fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static std::vector<uint8_t> mutate(const std::vector<uint8_t> &seed, std::mt19937 &rng) {
    std::vector<uint8_t> v = seed;
    int steps = 1 + int(rng() % 4);
    for (int i = 0; i < steps; i++) {
        size_t n = v.size();
        switch (rng() % 6) {
        case 0:  // flip a bit
            if (n) v[rng() % n] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:  // set a byte to an edge value
            if (n) {
                static const uint8_t edges[] = {0, 1, 0x7F, 0x80, 0xFE, 0xFF};
                v[rng() % n] = edges[rng() % sizeof edges];
            }
            break;
        case 2:  // cut the tail
            if (n) v.resize(rng() % n);
            break;
        case 3:  // insert random bytes
        {
            size_t at = n ? rng() % (n + 1) : 0;
            size_t k = 1 + rng() % 16;
            std::vector<uint8_t> ins(k);
            for (auto &b : ins) b = uint8_t(rng());
            v.insert(v.begin() + long(at), ins.begin(), ins.end());
            break;
        }
        case 4:  // duplicate a chunk
            if (n > 1) {
                size_t a = rng() % n, len = 1 + rng() % std::min<size_t>(n - a, 64);
                std::vector<uint8_t> chunk(v.begin() + long(a), v.begin() + long(a + len));
                v.insert(v.begin() + long(rng() % (n + 1)), chunk.begin(), chunk.end());
            }
            break;
        default:  // overwrite a 16-bit field with a large value
            if (n >= 2) {
                size_t a = rng() % (n - 1);
                uint16_t x = uint16_t(rng());
                v[a] = uint8_t(x);
                v[a + 1] = uint8_t(x >> 8);
            }
            break;
        }
    }
    return v;
}

int main(int argc, char **argv) {
    long iterations = 2000;
    unsigned seed = 1;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--iterations") && i + 1 < argc) {
            iterations = strtol(argv[++i], nullptr, 10);
        } else if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
            seed = unsigned(strtoul(argv[++i], nullptr, 10));
        } else if (!strcmp(argv[i], "--lines") && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            if (!in) {
                fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            std::string line;
            while (std::getline(in, line))
                if (!line.empty() && line[0] != '#') seeds.emplace_back(line.begin(), line.end());
        } else {
            std::ifstream in(argv[i], std::ios::binary);
            if (!in) {
                fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (seeds.empty()) seeds.emplace_back();
    for (auto &s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    std::mt19937 rng(seed);
    for (long i = 0; i < iterations; i++) {
        std::vector<uint8_t> v = mutate(seeds[size_t(i) % seeds.size()], rng);
        LLVMFuzzerTestOneInput(v.data(), v.size());
    }
    printf("%ld inputs, no fault\n", iterations + long(seeds.size()));
    return 0;
}
