// Stand-alone driver for the fuzz targets: runs every input file given (with
// --lines, every line of the next file as an input of its own), then a
// bounded number of seeded mutations of them (--iterations), or mutations
// until --seconds have passed. The targets use the libFuzzer
// entry point, so they can also be linked with -fsanitize=fuzzer.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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

// The input being run, written to "crash-input" in the current directory
// when the target dies (a signal, or a sanitizer's report), so that the run
// can be repeated with that file as the only input.
static const uint8_t *current_data = nullptr;
static size_t current_size = 0;

static void write_current() {
    if (!current_data) return;
    int fd = open("crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < current_size) {
        ssize_t n = write(fd, current_data + done, current_size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
}

static void on_fatal(int sig) {
    write_current();
    signal(sig, SIG_DFL);
    raise(sig);
}

extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

static void run_one(const uint8_t *data, size_t size) {
    current_data = data;
    current_size = size;
    LLVMFuzzerTestOneInput(data, size);
    current_data = nullptr;
    current_size = 0;
}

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
    double seconds = 0;
    unsigned seed = 1;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--iterations") && i + 1 < argc) {
            iterations = strtol(argv[++i], nullptr, 10);
        } else if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = strtod(argv[++i], nullptr);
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
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) signal(sig, on_fatal);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(write_current);
    for (auto &s : seeds) run_one(s.data(), s.size());
    std::mt19937 rng(seed);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    long i = 0;
    for (; seconds > 0 ? elapsed() < seconds : i < iterations; i++) {
        std::vector<uint8_t> v = mutate(seeds[size_t(i) % seeds.size()], rng);
        run_one(v.data(), v.size());
    }
    printf("%ld inputs, no fault\n", i + long(seeds.size()));
    return 0;
}
