// GIF and raster pictures against ImageMagick: every pixel of what it
// writes decodes to the colour it reads back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/ustr.h"
#include "shell/page.h"

namespace {

using Bytes = std::vector<u8>;

// Collects the command's standard output byte for byte, so pixel data holding zero bytes survives.
// A popen that fails gives an empty string and the exit status is dropped, so the callers check
// the size of what came back.
std::string run(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// A file that cannot be opened gives an empty vector, not an error. The stream-buffer iterator
// takes raw bytes, where a formatted one would skip white space.
Bytes slurp(const std::string &f) {
    std::ifstream in(f, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void spill(const std::string &f, const Bytes &b) {
    std::ofstream out(f, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// A GIF87a file of our own: no clear code after the first, so that the
// table fills and decoding goes on with it full.
Bytes encode(u16 w, u16 h, const Bytes &table, const Bytes &pixels, u8 mincode, bool local = false,
             bool interlace = false) {
    // The smallest bits with 2^bits >= n, at least 1; the size fields store bits - 1, so 256
    // colours give 8 and a field of 7. The count of colours must be a power of two: three colours
    // would be announced as four, and a reader would take the next three bytes for the last one.
    u32 n = u32(table.size() / 3), bits = 1;
    while ((1u << bits) < n) bits++;
    Bytes f = {'G', 'I', 'F', '8', '7', 'a', u8(w), u8(w >> 8), u8(h), u8(h >> 8),
               u8((local ? 0 : 0x80) | (bits - 1)), 0, 0};
    if (!local) f.insert(f.end(), table.begin(), table.end());
    f.insert(f.end(), {',', 0, 0, 0, 0, u8(w), u8(w >> 8), u8(h), u8(h >> 8),
                       u8((local ? 0x80 | (bits - 1) : 0) | (interlace ? 0x40 : 0))});
    if (local) f.insert(f.end(), table.begin(), table.end());
    f.push_back(mincode);
    Bytes data;
    // LZW state: codes below clear stand for single pixels, clear + 1 ends the data, and new
    // strings are numbered from clear + 2. Codes start one bit wider than mincode so that these
    // two fit.
    u32 acc = 0, nacc = 0, cs = mincode + 1u, clear = 1u << mincode, next = clear + 2;
    // Packs codes from the low bit up. With 3-bit codes, 4 and 1 give acc 12 with 6 bits waiting;
    // a following 6 makes it 396 with 9 bits, so 0x8C goes out and one bit stays.
    auto emit = [&](u32 code) {
        acc |= code << nacc;
        nacc += cs;
        while (nacc >= 8) {
            data.push_back(u8(acc));
            acc >>= 8;
            nacc -= 8;
        }
    };
    std::map<u32, u32> dict;
    emit(clear);
    // Needs at least one pixel, and pixel values below 1 << mincode, or they would read as the
    // clear or end code.
    u32 prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); i++) {
        // A prefix is at most 4095 and a pixel fills eight bits, so the key is unique for the pair
        // of known string and next pixel.
        u32 key = (prefix << 8) | pixels[i];
        auto it = dict.find(key);
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        // The width is tested before the new string is added, because a decoder's table runs one
        // entry behind. With mincode 2, the codes after the clear find next at 6, 7 and 8: the
        // third still goes out in 3 bits and the fourth is the first with 4.
        if (next >= (1u << cs) && cs < 12) cs++;
        // Numbering stops after 4095, the last 12-bit code. From there on strings are still looked
        // up but none are added.
        if (next < 4096) dict[key] = next++;
        prefix = pixels[i];
    }
    // The string matched when the pixels ran out has not been sent yet.
    emit(prefix);
    // A decoder adds an entry after this last code too, so the end code may already need the wider
    // form.
    if (next >= (1u << cs) && cs < 12) cs++;
    emit(clear + 1);
    if (nacc) data.push_back(u8(acc));
    // The data goes out in blocks of at most 255 bytes, each after its length; a length of 0
    // closes them.
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t k = std::min<size_t>(255, data.size() - i);
        f.push_back(u8(k));
        f.insert(f.end(), data.begin() + long(i), data.begin() + long(i + k));
    }
    f.push_back(0);
    f.push_back(';');
    return f;
}

class Gif : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char t[] = "/tmp/vxgif.XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0); }
    // Decodes file and compares every pixel with ImageMagick's reading.
    void same_as_peer(const std::string &file, u32 w, u32 h) {
        // An ASSERT here leaves only this helper; the calling test goes on with its next step.
        Bytes b = slurp(file);
        pictdata d{};
        ASSERT_EQ(WNDecodeGif(b.data(), u32(b.size()), &d), 1) << file;
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        std::string rgb = run("convert '" + file + "' rgb:-");
        // Three bytes a pixel: any other size means the peer failed or wrote samples of another
        // depth, and the loop below would read wrong places.
        ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
        u32 bad = 0;
        for (u32 i = 0; i < w * h; i++) {
            // Colours are compared, not indexes, since the peer may number its table differently.
            // Table entries lie four bytes apart, with red, green and blue first.
            const u8 *e = d.colortab + 4 * d.pixels[i];
            const u8 *p = reinterpret_cast<const u8 *>(rgb.data()) + 3 * i;
            if (e[0] != p[0] || e[1] != p[1] || e[2] != p[2]) bad++;
        }
        EXPECT_EQ(bad, 0u) << file;
        WNFreePictData(&d);
    }
    std::string magick(const std::string &name, const std::string &args) {
        // The GIF87 prefix sets the format whatever the file's name says; the decoder refuses a
        // GIF89a signature.
        std::string f = dir + "/" + name + ".gif";
        EXPECT_EQ(std::system(("convert " + args + " GIF87:" + f).c_str()), 0);
        return f;
    }
};

// The plasma images are seeded: an unseeded one of a few pixels may hold
// fewer colours than asked for, and its table is then smaller.
TEST_F(Gif, PeerFilesDecodePixelForPixel) {
    // A count of 0 leaves the table size unchecked. The interlaced heights step through the passes
    // (rows 0, 8...; 4, 12...; 2, 6...; 1, 3...): 2 leaves the two middle passes empty, 3 and 4
    // only the second, 5 is the first to use all four, and 10 puts two rows in the first pass.
    struct {
        const char *name, *args;
        u32 w, h, colours;
    } cases[] = {
        {"mono", "-size 13x7 pattern:checkerboard -monochrome", 13, 7, 2},
        {"sixteen", "-size 31x17 -seed 7 plasma:fractal -colors 16", 31, 17, 16},
        {"full", "-size 64x64 -seed 7 plasma:fractal -colors 256", 64, 64, 256},
        {"column", "-size 1x17 gradient:red-blue -colors 4", 1, 17, 4},
        {"plain", "-size 1000x700 xc:green", 1000, 700, 0},  // strings over 1024 pixels
        {"i2", "-size 9x2 -seed 7 plasma:fractal -colors 8 -interlace GIF", 9, 2, 8},
        {"i3", "-size 9x3 -seed 7 plasma:fractal -colors 8 -interlace GIF", 9, 3, 8},
        {"i4", "-size 9x4 -seed 7 plasma:fractal -colors 8 -interlace GIF", 9, 4, 8},
        {"i5", "-size 9x5 -seed 7 plasma:fractal -colors 8 -interlace GIF", 9, 5, 8},
        {"i10", "-size 9x10 -seed 7 plasma:fractal -colors 8 -interlace GIF", 9, 10, 8},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::string f = magick(k.name, k.args);
        Bytes b = slurp(f);
        ASSERT_GE(b.size(), 13u);
        if (k.colours) { EXPECT_EQ(1u << ((b[10] & 7) + 1), k.colours); }
        // The image's flag byte is the tenth of its descriptor, which follows the 13-byte header
        // and the colour table: with 8 colours, 13 + 24 + 9 = 46. Without this check a peer that
        // ignored the option would go unnoticed.
        if (std::string(k.name)[0] == 'i') { EXPECT_TRUE(b[13 + 3 * (1 << ((b[10] & 7) + 1)) + 9] & 0x40); }
        same_as_peer(f, k.w, k.h);
    }
}

TEST_F(Gif, FullTableWithoutAClear) {
    // A fixed seed gives the same noise on each run. Noise repeats few strings, so nearly each
    // early pixel adds one, and the 3838 free codes are used up long before the 30000 pixels end.
    std::mt19937 rnd(7);
    Bytes table(256 * 3), px(200 * 150);
    for (auto &b : table) b = u8(rnd());
    for (auto &b : px) b = u8(rnd());
    std::string f = dir + "/noise.gif";
    spill(f, encode(200, 150, table, px, 8));
    same_as_peer(f, 200, 150);
    Bytes b = slurp(f);
    pictdata d{};
    ASSERT_EQ(WNDecodeGif(b.data(), u32(b.size()), &d), 1);
    // The colour check would miss a wrong index whose colour happens to be the same, so the
    // indexes are compared as well.
    EXPECT_EQ(Bytes(d.pixels, d.pixels + px.size()), px);
    WNFreePictData(&d);
    // Long runs of one colour need the whole expansion stack.
    Bytes plain(4000 * 30, 3);
    spill(f, encode(4000, 30, table, plain, 8));
    same_as_peer(f, 4000, 30);
}

TEST_F(Gif, LocalTablesAndOutOfTableIndexes) {
    Bytes table = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};  // 4 colours
    Bytes px = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
    std::string f = dir + "/local.gif";
    spill(f, encode(4, 3, table, px, 2, true));
    same_as_peer(f, 4, 3);
    // Interlaced heights 2 to 4 fill every row.
    for (u16 h : {2, 3, 4}) {
        Bytes rows(size_t(3) * h);
        // Each row as sent is filled with its own number, so the first pixel of a decoded row
        // tells which sent row landed there.
        for (size_t i = 0; i < rows.size(); i++) rows[i] = u8(i / 3 % 4);
        Bytes file = encode(3, h, table, rows, 2, false, true);
        pictdata d{};
        ASSERT_EQ(WNDecodeGif(file.data(), u32(file.size()), &d), 1) << h;
        // Rows arrive in the order 0, (4), 2, 1, 3: row r holds what was sent as row order[r].
        std::vector<int> order = h == 2 ? std::vector<int>{0, 1} : h == 3 ? std::vector<int>{0, 2, 1}
                                                                             : std::vector<int>{0, 2, 1, 3};
        for (u16 r = 0; r < h; r++) EXPECT_EQ(d.pixels[r * 3], order[r] % 4) << h << " row " << r;
        WNFreePictData(&d);
    }
    // Pixels beyond a 2-colour table show colour 0.
    Bytes two = {1, 2, 3, 4, 5, 6};
    // A code size of 2 lets the values 2 and 3 through although the table ends at 1.
    Bytes file = encode(4, 1, two, Bytes{0, 1, 3, 2}, 2);
    pictdata d{};
    ASSERT_EQ(WNDecodeGif(file.data(), u32(file.size()), &d), 1);
    EXPECT_EQ(Bytes(d.pixels, d.pixels + 4), (Bytes{0, 1, 0, 0}));
    EXPECT_EQ(d.ncolors, 2);
    WNFreePictData(&d);
}

TEST_F(Gif, DamagedFilesAreRefused) {
    Bytes table = {0, 0, 0, 255, 255, 255};
    Bytes good = encode(5, 4, table, Bytes(20, 1), 2);
    pictdata d{};
    ASSERT_EQ(WNDecodeGif(good.data(), u32(good.size()), &d), 1);
    WNFreePictData(&d);
    // The code size byte follows the header (13), two colours (6) and the image descriptor (10).
    size_t codebyte = 13 + 6 + 10;
    auto bad = [&](const char *what, Bytes b) {
        // Starts zeroed, so the null checks show that a refusal leaves no buffer behind for the
        // caller to free.
        pictdata x{};
        EXPECT_EQ(WNDecodeGif(b.data(), u32(b.size()), &x), 0) << what;
        EXPECT_EQ(x.pixels, nullptr) << what;
        EXPECT_EQ(x.colortab, nullptr) << what;
    };
    Bytes b = good;
    memcpy(b.data(), "GIF89a", 6);
    bad("GIF89a", b);
    b = good;
    b[12] = 1;
    bad("reserved byte", b);
    b = good;
    b[codebyte] = 1;
    bad("code size 1", b);
    b = good;
    b[codebyte] = 9;
    bad("code size 9", b);
    b = good;
    // Overwrites the comma that opens the image, so the end mark comes first.
    b[13 + 6] = ';';
    bad("no image", b);
    // The cuts fall in the signature, in the colour table, before the code size, after the first
    // block's length, and inside the compressed data.
    for (size_t cut : {size_t(5), size_t(14), codebyte, codebyte + 2, good.size() - 3})
        bad(("cut at " + std::to_string(cut)).c_str(), Bytes(good.begin(), good.begin() + long(cut)));
    b = good;
    // The low byte is enough: a width of 5 has 0 in its high byte.
    b[13 + 6 + 5] = 0;  // width 0
    bad("width 0", b);
    // Through the opener: a refusal leaves the handle empty.
    std::string f = dir + "/x89.gif";
    b = good;
    memcpy(b.data(), "GIF89a", 6);
    spill(f, b);
    // The opener takes a name with its length in the first byte, so the path must fit in one
    // byte's count.
    std::string name = std::string(1, char(f.size())) + f;
    // Filled with non-zero values, so the zeros checked below must have been written by the
    // opener.
    picture p{5, reinterpret_cast<void *>(1), 7};
    EXPECT_EQ(WNOpenPicture(reinterpret_cast<const uchar *>(name.c_str()), &p), 0);
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.size, 0u);
    EXPECT_EQ(p.kind, 0);
    spill(f, good);
    ASSERT_EQ(WNOpenPicture(reinterpret_cast<const uchar *>(name.c_str()), &p), 1);
    EXPECT_EQ(p.kind, PICT_PIXELS);
    EXPECT_EQ(p.size, 5u * 4 + 6 + 4 * 2);
    WNFreePicture(&p);
}

TEST_F(Gif, RasterFilesOfThePeer) {
    struct {
        const char *name, *args;
        u32 w, h;
    } cases[] = {
        {"eight", "-size 17x11 -seed 7 plasma:fractal -colors 40 -type palette", 17, 11},
        {"plain", "-size 300x200 xc:orange -type palette", 300, 200},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::string f = dir + "/" + k.name + ".ras";
        ASSERT_EQ(std::system(("convert " + std::string(k.args) + " SUN:" + f).c_str()), 0);
        Bytes b = slurp(f);
        // The peer writes big-endian words; this reader takes the machine's order.
        for (size_t i = 0; i + 4 <= 32 && b.size() >= 32; i += 4) std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
        pictdata d{};
        ASSERT_EQ(WNDecodeRast(b.data(), u32(b.size()), &d), 1);
        ASSERT_EQ(d.width, k.w);
        ASSERT_EQ(d.height, k.h);
        std::string rgb = run("convert '" + f + "' rgb:-");
        ASSERT_EQ(rgb.size(), size_t(k.w) * k.h * 3);
        u32 wrong = 0;
        for (u32 i = 0; i < k.w * k.h; i++) {
            const u8 *e = d.colortab + 4 * d.pixels[i];
            const u8 *p = reinterpret_cast<const u8 *>(rgb.data()) + 3 * i;
            if (e[0] != p[0] || e[1] != p[1] || e[2] != p[2]) wrong++;
        }
        EXPECT_EQ(wrong, 0u);
        WNFreePictData(&d);
        // Cut short: refused.
        Bytes cut(b.begin(), b.end() - 1);
        pictdata x{};
        if (b.size() > 40) {
            // After the swap the low byte comes first. Only type 1 must be refused when cut; for
            // other types x stays zeroed.
            u32 type = u32(b[20]) | u32(b[21]) << 8;
            if (type == 1) { EXPECT_EQ(WNDecodeRast(cut.data(), u32(cut.size()), &x), 0); }
        }
        WNFreePictData(&x);
    }
    // Our own: one bit a pixel without a map, and byte-encoded data.
    auto word = [](Bytes &b, u32 v) {
        for (int i = 0; i < 4; i++) b.push_back(u8(v >> (8 * i)));
    };
    Bytes mono;
    // Width 10, height 2, depth 1, 4 data bytes, type 1, no map. Each row takes two bytes, high
    // bit first: 0xA0 0x40 gives 1010000001, and the last six bits are padding.
    for (u32 v : {0x59a66a95u, 10u, 2u, 1u, 4u, 1u, 0u, 0u}) word(mono, v);
    mono.insert(mono.end(), {0xA0, 0x40, 0xFF, 0xC0});
    pictdata d{};
    ASSERT_EQ(WNDecodeRast(mono.data(), u32(mono.size()), &d), 1);
    EXPECT_EQ(Bytes(d.pixels, d.pixels + 20), (Bytes{1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Bytes(d.colortab, d.colortab + 8), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
    WNFreePictData(&d);
    Bytes rle;
    // Rows of 5 pixels are padded to 6 bytes. In the data 128, 5, 2 stands for six 2s: five pixels
    // and the pad. The second row is 1 0 2 1 0, and its 9 is dropped.
    for (u32 v : {0x59a66a95u, 5u, 2u, 8u, 9u, 2u, 1u, 9u}) word(rle, v);
    rle.insert(rle.end(), {10, 11, 12, 20, 21, 22, 30, 31, 32});  // reds, greens, blues
    rle.insert(rle.end(), {128, 5, 2, 1, 0, 2, 1, 0, 9});
    ASSERT_EQ(WNDecodeRast(rle.data(), u32(rle.size()), &d), 1);
    EXPECT_EQ(Bytes(d.pixels, d.pixels + 10), (Bytes{2, 2, 2, 2, 2, 1, 0, 2, 1, 0}));
    EXPECT_EQ(Bytes(d.colortab, d.colortab + 4), (Bytes{10, 20, 30, 0}));
    WNFreePictData(&d);
    Bytes bad = rle;
    bad[24] = 2;  // colour-map type 2
    EXPECT_EQ(WNDecodeRast(bad.data(), u32(bad.size()), &d), 0);
    bad = mono;
    bad[12] = 4;  // depth 4
    EXPECT_EQ(WNDecodeRast(bad.data(), u32(bad.size()), &d), 0);
}

}  // namespace
