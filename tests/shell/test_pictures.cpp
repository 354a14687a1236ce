// Pictures and page blocks: stored forms byte for byte, refusals of damaged
// bodies, copies and their colours, painted pictures.
#include <gtest/gtest.h>
// after gtest
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "lib/ustr.h"
#include "shell/page.h"
#include "shell/wind.h"
#include "toolkit_util.h"

namespace {

using Bytes = std::vector<u8>;

// A byte sink that fails on its n-th call (0: never), and a source.
Bytes sink;
int calls = 0, failat = 0;
u16 writer(const u8 *b, u32 n) {
    // The count is raised before the comparison, so failat 1 fails the first call and 0 matches
    // none. A failing call adds nothing to sink.
    if (++calls == failat) return 0;
    sink.insert(sink.end(), b, b + n);
    return 1;
}
Bytes source;
size_t at = 0;
u16 reader(void *d, u32 n) {
    // A request past the end is refused whole: nothing is copied and at stays put, so a test can
    // tell from at how much was taken. A request of 65535 bytes is refused whatever the source
    // holds.
    if (n == 65535 || at + n > source.size()) return 0;
    memcpy(d, source.data() + at, n);
    at += n;
    return 1;
}
// Starts with an empty sink and a zero count, so fail counts the writer calls of this one write. A
// refused write comes back as the single byte 0xEE, even when part of the body had already reached
// sink.
Bytes written(picture *p, int fail = 0) {
    sink.clear();
    calls = 0;
    failat = fail;
    return WNWritePicture(p, writer) ? sink : Bytes{0xEE};
}
u16 readback(picture *p, const Bytes &body) {
    source = body;
    at = 0;
    return WNReadPicture(p, reader);
}

// 3 x 2 pixels, 4 colours.
const Bytes k32 = {4, 0, 3, 0, 2, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 9, 9, 9, 0, 0, 1, 2, 3, 3, 2};

TEST(Pictures, StoredBodyRoundTripsByteForByte) {
    // The 28 bytes are 6 of head (colours, width and height, two bytes each, low byte first), 4
    // colours of 4 bytes and 3 x 2 pixels of one byte: 6 + 16 + 6.
    picture p{28, nullptr, PICT_PIXELS};
    ASSERT_EQ(readback(&p, k32), 1);
    const pictdata *d = static_cast<const pictdata *>(p.data);
    ASSERT_TRUE(d && d->ncolors == 4 && d->width == 3 && d->height == 2);
    EXPECT_EQ(Bytes(d->pixels, d->pixels + 6), (Bytes{0, 1, 2, 3, 3, 2}));
    EXPECT_EQ(written(&p), k32);
    EXPECT_EQ(written(&p).size(), 28u);
    // The reserved byte is written as 0 whatever memory holds.
    static_cast<pictdata *>(p.data)->colortab[3] = 0x55;
    EXPECT_EQ(written(&p), k32);
    // A writer failing on any of its calls fails the write.
    for (int n = 1; n <= 3; n++) EXPECT_EQ(written(&p, n), Bytes{0xEE}) << n;
    picture c{};
    ASSERT_EQ(WNCopyPicture(&p, &c), 1);
    EXPECT_EQ(c.size, 28u);
    EXPECT_EQ(written(&c), k32);
    WNFreePicture(&c);
    WNFreePicture(&p);
    EXPECT_EQ(p.data, nullptr);
    // Another platform's picture: kept and written as it came.
    Bytes other = {'P', 'I', 'C', 'T', 0, 1, 2};
    picture q{7, nullptr, 4};
    ASSERT_EQ(readback(&q, other), 1);
    EXPECT_EQ(written(&q), other);
    EXPECT_EQ(written(&q, 1), Bytes{0xEE});
    ASSERT_EQ(WNCopyPicture(&q, &c), 1);
    EXPECT_EQ(written(&c), other);
    WNFreePicture(&c);
    WNFreePicture(&q);
}

TEST(Pictures, DamagedBodiesAreRefusedWhole) {
    // Changes a copy of k32 at the given offsets. {27, 4} sets the last pixel one past the highest
    // index, 3; {2, 4} makes the head claim 4 x 2 pixels, which needs 6 + 16 + 8 = 30 bytes
    // against the 28 given.
    auto with = [](std::initializer_list<std::pair<size_t, u8>> changes) {
        Bytes b = k32;
        for (auto [i, v] : changes) b[i] = v;
        return b;
    };
    // Apart from its colour count this body agrees with itself: 6 + 1028 + 1 = 1035 bytes, the
    // size passed with it, and one pixel of index 0. So the refusal must come from the count.
    Bytes big(6 + 257 * 4 + 1, 0);  // 257 colours, 1 x 1
    big[0] = 1;
    big[1] = 1;
    big[2] = big[4] = 1;
    struct {
        const char *what;
        Bytes body;
        u32 size;
    } cases[] = {
        {"size too small", k32, 27},
        {"size too large", k32, 29},
        {"index 4 of 4 colours", with({{27, 4}}), 28},
        {"width changed", with({{2, 4}}), 28},
        {"257 colours", big, u32(big.size())},
        {"short file", Bytes(k32.begin(), k32.end() - 1), 28},
        {"no head", Bytes{4, 0}, 28},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        // data starts as a non-null dummy, so the null check below shows that a refused read
        // clears the pointer. The dummy points at no object and must not be followed or freed.
        picture p{k.size, reinterpret_cast<void *>(1), PICT_PIXELS};
        EXPECT_EQ(readback(&p, k.body), 0);
        EXPECT_EQ(p.data, nullptr);
    }
    // A picture without a table is read; it shows as colour 0.
    picture p{6 + 2, nullptr, PICT_PIXELS};
    // 6 bytes of head and 2 x 1 pixels. The values 7 and 9 pass although there are 0 colours, so
    // the index check applies only to pictures with a table.
    ASSERT_EQ(readback(&p, Bytes{0, 0, 2, 0, 1, 0, 7, 9}), 1);
    WNFreePicture(&p);
}

TEST(Pages, BlockRoundTripAndDamage) {
    u8 def[PAGE_BLOCK];
    WNDefaultPageBlock(def, "lp0");
    EXPECT_EQ(Bytes(def, def + 10), (Bytes{1, 0, 1, 0, 72, 0, 0, 0, 1, 0}));
    EXPECT_STREQ(reinterpret_cast<char *>(def + PAGE_NAME), "lp0");
    // A block read and written again is byte for byte the same; the name
    // always ends inside it.
    Bytes block(def, def + PAGE_BLOCK);
    block[0] = 3;
    block[2] = 2;
    block[4] = 0x2C;
    block[5] = 1;
    memset(block.data() + PAGE_NAME, 'n', PAGE_NAMELEN);  // no NUL
    prpage pg{{72, 54, 72, 54}, 72, 72, PAGE_BLOCK, PAGE_KIND, 5, nullptr};
    source = block;
    at = 0;
    ASSERT_EQ(WNReadPage(&pg, reader), 1);
    ASSERT_NE(pg.pgdata, nullptr);
    EXPECT_EQ(pg.pgdata[PAGE_NAME + PAGE_NAMELEN - 1], 0);
    EXPECT_EQ(strlen(reinterpret_cast<char *>(pg.pgdata + PAGE_NAME)), size_t(PAGE_NAMELEN - 1));
    sink.clear();
    calls = failat = 0;
    ASSERT_EQ(WNWritePage(&pg, writer), 1);
    // The read ends the name by setting its last byte to 0, so the expected block takes the same
    // change; the other bytes must come back as given.
    block[PAGE_NAME + PAGE_NAMELEN - 1] = 0;
    EXPECT_EQ(sink, block);
    WNFreePage(&pg);
    EXPECT_EQ(pg.pgdata, nullptr);
    // A kind-8 block of another size is read past and not kept.
    source = Bytes(20, 7);
    // One byte more than the block: at must stop at 20, so the block is consumed in full and the
    // byte after it is left for the next read.
    source.push_back(0x42);
    at = 0;
    prpage odd{{72, 54, 72, 54}, 72, 72, 20, PAGE_KIND, 5, nullptr};
    ASSERT_EQ(WNReadPage(&odd, reader), 1);
    EXPECT_EQ(at, 20u);
    EXPECT_EQ(odd.pgdata, nullptr);
    EXPECT_EQ(odd.pgsize, 0);
    // Another kind is kept as it is; a short read keeps nothing.
    source = Bytes{1, 2, 3};
    at = 0;
    prpage other{{0, 0, 0, 0}, 0, 0, 3, 4, 0, nullptr};
    ASSERT_EQ(WNReadPage(&other, reader), 1);
    sink.clear();
    ASSERT_EQ(WNWritePage(&other, writer), 1);
    EXPECT_EQ(sink, (Bytes{1, 2, 3}));
    WNFreePage(&other);
    source = Bytes(100, 0);
    at = 0;
    prpage shortpg{{0, 0, 0, 0}, 0, 0, PAGE_BLOCK, PAGE_KIND, 0, nullptr};
    EXPECT_EQ(WNReadPage(&shortpg, reader), 0);
    EXPECT_EQ(shortpg.pgdata, nullptr);
}

// ---- With the display --------------------------------------------------------------

long rgb_at(XImage *im, int x, int y) {
    XColor c{};
    c.pixel = XGetPixel(im, x, y);
    XQueryColor(display, Colormap(colormap), &c);
    return long(((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8));
}

u32 refs_of(u8 r, u8 g, u8 b) {
    for (colornode *n = colorCache; n; n = n->next)
        if (n->color.red == u16(r << 8) && n->color.green == u16(g << 8) && n->color.blue == u16(b << 8))
            return n->refs;
    // A colour without a node counts as 0 uses, so the last release gives the same answer whether
    // its node is dropped or kept with a zero count.
    return 0;
}

TEST(WinPictures, DrawingCopyAndColourUses) {
    ASSERT_TRUE(tk::drawing_ready());
    DSetPort(nullptr);
    picture p{28, nullptr, PICT_PIXELS};
    ASSERT_EQ(readback(&p, k32), 1);
    pictdata *d = static_cast<pictdata *>(p.data);
    ASSERT_NE(d->image, nullptr);
    EXPECT_EQ(d->image->depth, DefaultDepth(display, scr));
    // The pixels 0, 1, 2, 3, 3, 2 looked up in the colours of k32, row by row: i % 3 is the column
    // and i / 3 the row.
    long want[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x090909, 0x090909, 0x0000FF};
    for (int i = 0; i < 6; i++) EXPECT_EQ(rgb_at(d->image, i % 3, i / 3), want[i]) << i;
    // Taken after the read, so it already counts this picture's use; the copy must add one and
    // each free must give one back.
    u32 before = refs_of(9, 9, 9);
    ASSERT_GE(before, 1u);
    picture c{};
    ASSERT_EQ(WNCopyPicture(&p, &c), 1);
    EXPECT_EQ(refs_of(9, 9, 9), before + 1);
    WNFreePicture(&c);
    EXPECT_EQ(refs_of(9, 9, 9), before);
    for (int i = 0; i < 6; i++) EXPECT_EQ(rgb_at(d->image, i % 3, i / 3), want[i]) << i;
    WNFreePicture(&p);
    EXPECT_EQ(refs_of(9, 9, 9), before - 1);
}

u16 paint_bar(wind *, u32 *arg) {
    DSetStdBrush(mkdrcolor(0, 0, 255, 1));
    DSetStdPen(mkdrcolor(0, 0, 255, 1));
    DFillRectangle(rctg{2, 3, 5, 8});
    (*arg)++;
    return 1;
}

TEST(WinPictures, PaintedPictureHoldsItsImage) {
    ASSERT_TRUE(tk::drawing_ready());
    DSetPort(nullptr);
    wind port{};
    // The edges are top, left, bottom, right and inclusive: 0 to 19 makes 20 rows and 0 to 29
    // makes 30 columns.
    port.port.portrect = rctg{0, 0, 19, 29};
    picture p{};
    u32 painted = 0;
    ASSERT_EQ(WNMakePicture(&port, &p, paint_bar, &painted), 1);
    EXPECT_EQ(painted, 1u);
    EXPECT_EQ(p.kind, PICT_PIXELS);
    EXPECT_EQ(p.size, 6u);
    pictdata *d = static_cast<pictdata *>(p.data);
    ASSERT_TRUE(d && d->image && d->width == 30 && d->height == 20);
    EXPECT_EQ(d->colortab, nullptr);
    EXPECT_EQ(rgb_at(d->image, 0, 0), 0xFFFFFF);
    // Column 5, row 3 lies in the bar of rows 2 to 5 and columns 3 to 8; the points checked before
    // and after it lie outside and stay white.
    EXPECT_EQ(rgb_at(d->image, 5, 3), 0x0000FF);
    EXPECT_EQ(rgb_at(d->image, 20, 15), 0xFFFFFF);
    EXPECT_EQ(written(&p), Bytes{0xEE});  // a painted picture has no stored form
    EXPECT_EQ(curwin, &zerowind);  // the port was killed
    WNFreePicture(&p);
    // A measuring pass paints but makes nothing.
    NoImage = 1;
    wind m{};
    m.port.portrect = rctg{0, 0, 9, 9};
    EXPECT_EQ(WNMakePicture(&m, &p, paint_bar, &painted), 0);
    NoImage = 0;
    EXPECT_EQ(painted, 2u);
    EXPECT_EQ(p.data, nullptr);
}

}  // namespace
