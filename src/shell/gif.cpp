// GIF87a pictures and raster files read into colour-table pictures.
#include <cstring>
#include <string>
#include <vector>

#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "shell/page.h"

namespace {

// Pictures larger than this many pixels are refused (memory bound).
constexpr u64 MAX_PIXELS = u64(1) << 26;

// Multi-byte fields are assembled from single bytes, so the result depends on neither the host's
// byte order nor its alignment. The bytes 0x2C 0x01 give 300.
u16 le16(const u8 *b) { return u16(b[0] | (b[1] << 8)); }
u32 le32(const u8 *b) { return u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24); }

// The table, the pixel array and the size of a body being decoded; on
// failure nothing of it is kept.
bool make_body(pictdata *d, u32 ncolors, u32 w, u32 h) {
    // The pixel limit is tested in 64 bits first. After that w * h is at most 2^26, so the 32-bit
    // product passed to erralloc below cannot wrap. Zero colours is allowed and leaves colortab
    // null.
    if (!w || !h || w > 65535 || h > 65535 || u64(w) * h > MAX_PIXELS || ncolors > 256) return false;
    *d = pictdata{};
    if (ncolors && !(d->colortab = static_cast<u8 *>(erralloc(4 * ncolors)))) return false;
    if (!(d->pixels = static_cast<u8 *>(erralloc(w * h)))) {
        if_free(&d->colortab);
        return false;
    }
    d->ncolors = u16(ncolors);
    d->width = u16(w);
    d->height = u16(h);
    return true;
}

// Clears the pointers as well as freeing the arrays, so a refused picture looks empty to its
// caller instead of pointing at freed memory.
void drop_body(pictdata *d) {
    vxfree(d->colortab);
    vxfree(d->pixels);
    *d = pictdata{};
}

// LZW decoder state of one image.
struct gifdecoder {
    // Borrowed, not owned: it points into the joined sub-blocks held by WNDecodeGif, which must
    // outlive the decode.
    const u8 *data;
    u64 bits;         // bits of data
    u64 bitoffset;
    u32 codesize, initcodesize, maxcode, readmask;
    u32 clearcode, eofcode, firstfree, freecode;
    // Entry n stands for the string of code prefix[n] followed by the byte suffix[n]. Entries from
    // freecode upwards are stale or unset and must not be followed.
    u16 prefix[4096];
    u8 suffix[4096];
    u8 outcode[4096];  // the longest string of a full table
    // Pixel placement.
    pictdata *d;
    u32 xc, yc, pass;
    bool interlace, full;

    // The next code, or -1 when the data is used up.
    s32 readcode() {
        // A last code with too few bits left counts as the end of the data, not as damage.
        if (bitoffset + codesize > bits) return -1;
        u64 byte = bitoffset / 8;
        u32 raw = 0;
        // Three bytes are always enough: a code has at most 12 bits and starts at most 7 bits into
        // its byte, 19 in all. Codes are packed low bit first, so a 9-bit code at bit offset 9 is
        // taken from byte 1 after a shift by 1.
        for (u32 i = 0; i < 3 && (byte + i) * 8 < bits; i++) raw |= u32(data[byte + i]) << (8 * i);
        u32 code = (raw >> (bitoffset % 8)) & readmask;
        bitoffset += codesize;
        return s32(code);
    }

    void addtopixel(u8 index) {
        // Pixels beyond the last row are dropped, which keeps surplus data from writing past the
        // array.
        if (full) return;
        if (d->ncolors && index >= d->ncolors) index = 0;  // no such colour: colour 0
        d->pixels[u64(yc) * d->width + xc] = index;
        if (++xc < d->width) return;
        xc = 0;
        if (!interlace) {
            yc++;
        } else {
            // Interlaced rows arrive in four passes. For a height of 3, pass 0 gives row 0, pass 1
            // would start at row 4 and is skipped, pass 2 gives row 2 and pass 3 gives row 1. The
            // next row is 3, so the image is full.
            static const u32 step[4] = {8, 8, 4, 2}, start[4] = {0, 4, 2, 1};
            yc += step[pass];
            // A pass whose first row lies outside the image has no rows.
            while (yc >= d->height && pass < 3) yc = start[++pass];
        }
        if (yc >= d->height) full = true;
    }

    // Lowering freecode is enough to empty the table, since decode refuses to follow entries at or
    // above it. With initcodesize 9 this gives maxcode 512, readmask 511 and freecode 258.
    void reset_table() {
        codesize = initcodesize;
        maxcode = 1u << codesize;
        readmask = maxcode - 1;
        freecode = firstfree;
    }

    // 1 decoded (to the end code or the data's end), 0 damaged.
    u16 decode() {
        reset_table();
        s32 oldcode = -1;
        u8 finchar = 0;
        for (;;) {
            s32 code = readcode();
            if (code < 0 || u32(code) == eofcode) return 1;
            if (u32(code) == clearcode) {
                reset_table();
                oldcode = -1;
                continue;
            }
            // With no previous code there is nothing to extend, so no table entry is made here and
            // only a plain pixel value is acceptable.
            if (oldcode < 0) {  // the first code after a clear is a pixel
                if (u32(code) >= clearcode) return 0;
                oldcode = code;
                finchar = u8(code);
                addtopixel(finchar);
                continue;
            }
            u32 curcode = u32(code), incode = curcode, out = 0;
            if (curcode > freecode || (curcode == freecode && freecode >= 4096)) return 0;
            // The code names the entry this very step will create: the previous string plus its
            // own first byte. That byte is stored first because outcode is filled backwards. With
            // clearcode 4 and firstfree 6, the codes 1, 6 give pixel 1, then pixels 1 1, and entry
            // 6 becomes prefix 1, suffix 1.
            if (curcode == freecode) {
                curcode = u32(oldcode);
                outcode[out++] = finchar;
            }
            // Walks from the last byte of the string to its first. Each prefix is lower than its
            // own entry, so the chain must end at a pixel value.
            while (curcode >= clearcode) {
                if (out >= 4096 || curcode >= freecode) return 0;
                outcode[out++] = suffix[curcode];
                curcode = prefix[curcode];
            }
            if (out >= 4096) return 0;
            finchar = u8(curcode);
            outcode[out++] = finchar;
            while (out) addtopixel(outcode[--out]);
            // A full table stays as it is until a clear code; codes are still decoded from it.
            if (freecode < 4096) {
                prefix[freecode] = u16(oldcode);
                suffix[freecode] = finchar;
                freecode++;
            }
            oldcode = s32(incode);
            // Codes widen as soon as the next free entry no longer fits. Starting at 3 bits with
            // freecode 6, two new entries bring it to 8, and the next code is read with 4 bits.
            // The width stays at 12 once reached.
            if (freecode >= maxcode && codesize < 12) {
                codesize++;
                maxcode <<= 1;
                readmask = maxcode - 1;
            }
        }
    }
};

}  // namespace

// All headers and sub-blocks are checked before anything is allocated for d, so the early returns
// have nothing to free. Any arrays d already held are forgotten, not freed; the caller must
// release them beforehand.
u16 WNDecodeGif(const u8 *f, u32 len, pictdata *d) {
    if (!f || !d) return 0;
    *d = pictdata{};
    if (len < 13 || memcmp(f, "GIF87a", 6) != 0 || f[12] != 0) return 0;
    u32 pos = 13;
    const u8 *table = nullptr;
    u32 ncolors = 0;
    if (f[10] & 0x80) {
        // The low three bits hold the table size as a power of two less one: 2 means 8 colours,
        // stored as 24 bytes.
        ncolors = 1u << ((f[10] & 7) + 1);
        if (u64(pos) + 3 * ncolors > len) return 0;
        table = f + pos;
        pos += 3 * ncolors;
    }
    // An image descriptor must follow directly; any other block is refused. Its left and top
    // offsets are not used, and nothing after this first image is read.
    if (u64(pos) + 10 > len || f[pos] != ',') return 0;
    u32 w = le16(f + pos + 5), h = le16(f + pos + 7);
    u8 flags = f[pos + 9];
    pos += 10;
    if (flags & 0x80) {  // a local table replaces the global one
        ncolors = 1u << ((flags & 7) + 1);
        if (u64(pos) + 3 * ncolors > len) return 0;
        table = f + pos;
        pos += 3 * ncolors;
    }
    if (pos >= len) return 0;
    u32 mincode = f[pos++];
    // This range keeps pixel values within a byte and the first code width between 3 and 9 bits.
    if (mincode < 2 || mincode > 8) return 0;
    // The data sub-blocks, joined.
    std::vector<u8> data;
    // Codes may straddle sub-blocks, so the length bytes are removed before decoding. A file that
    // ends without the zero-length block is refused.
    for (;;) {
        if (pos >= len) return 0;
        u32 n = f[pos++];
        if (!n) break;
        if (u64(pos) + n > len) return 0;
        data.insert(data.end(), f + pos, f + pos + n);
        pos += n;
    }
    if (!make_body(d, ncolors, w, h)) return 0;
    for (u32 i = 0; i < ncolors; i++) {
        memcpy(d->colortab + 4 * i, table + 3 * i, 3);
        d->colortab[4 * i + 3] = 0;
    }
    gifdecoder *g = static_cast<gifdecoder *>(erralloc(sizeof(gifdecoder)));
    if (!g) {
        drop_body(d);
        return 0;
    }
    g->data = data.data();
    g->bits = u64(data.size()) * 8;
    g->initcodesize = mincode + 1;
    g->clearcode = 1u << mincode;
    g->eofcode = g->clearcode + 1;
    g->firstfree = g->clearcode + 2;
    g->d = d;
    g->interlace = (flags & 0x40) != 0;
    u16 ok = g->decode();
    vxfree(g);
    if (!ok) drop_body(d);
    return ok;
}

// The whole file; false when the file layer failed (its status is left).
static bool read_file(clstr path, std::vector<u8> &bytes) {
    bytes.clear();
    fcb f{};
    if (!path || !path[0] || FLSetFCB(&f, path, 0, FLM_NOLOCK) != FL_OK) return false;
    bool ok = FLOpen(&f) == FL_OK;
    if (ok) {
        // An empty file is a successful read with no bytes; load_with then refuses it.
        s32 n = FLGetEOF(&f);
        if (n > 0) {
            ok = FLSetPos(&f, 0) == FL_OK;
            bytes.resize(size_t(n));
            if (ok && FLRead(&f, bytes.data(), u32(n)) != FL_OK) ok = false;
            if (!ok) bytes.clear();
        }
    }
    FLFreeFCB(&f);
    return ok;
}

enum : u16 { TXT_GIF89A = 1480, TXT_NOTGIF = 1481, TXT_BADGIF = 1482 };

// Why a GIF reader refused a file it could read: the text names the file.
static void gifrefusal(clstr path, const std::vector<u8> &bytes) {
    u16 n = TXT_BADGIF;
    // The size test comes first so that neither comparison reads beyond a short file. Whatever
    // begins with GIF but is not GIF89a is reported as damaged.
    if (bytes.size() < 6 || memcmp(bytes.data(), "GIF", 3) != 0) n = TXT_NOTGIF;
    else if (memcmp(bytes.data(), "GIF89a", 6) == 0) n = TXT_GIF89A;
    std::string name = path ? std::string(reinterpret_cast<const char *>(path + 1), path[0]) : std::string();
    char text[LSTR_BUF];
    VX_sprintf(text, sizeof text, cgetmess(s16(n)), name.c_str());
    serrorc(text, s16(n));
}

// Shared by both loaders. Only the GIF one reports failures: FLError when the file could not be
// read, gifrefusal when its contents were refused.
static u16 load_with(clstr path, picture *p, u16 (*decode)(const u8 *, u32, pictdata *), bool gif) {
    if (!p || p->kind != PICT_PIXELS || !p->data) return 0;
    pictdata *d = static_cast<pictdata *>(p->data);
    std::vector<u8> bytes;
    if (!read_file(path, bytes)) {
        if (gif) FLError();
        return 0;
    }
    if (bytes.empty() || !decode(bytes.data(), u32(bytes.size()), d)) {
        if (gif) gifrefusal(path, bytes);
        return 0;
    }
    WNColorDicking(p);
    return 1;
}

u16 WNLoadGifImage(clstr path, picture *p) { return load_with(path, p, WNDecodeGif, true); }

u16 WNDecodeRast(const u8 *f, u32 len, pictdata *d) {
    if (!f || !d) return 0;
    *d = pictdata{};
    if (len < 32) return 0;
    u32 magic = le32(f), w = le32(f + 4), h = le32(f + 8), depth = le32(f + 12), datalen = le32(f + 16),
        type = le32(f + 20), maptype = le32(f + 24), maplen = le32(f + 28);
    if (magic != 0x59a66a95 || w < 1 || h < 1 || w > 65535 || h > 65535 || (depth != 1 && depth != 8)) return 0;
    if ((type != 1 && type != 2) || maptype > 1) return 0;
    u64 pos = 32;
    u32 ncolors = 2;
    const u8 *map = nullptr;
    if (maptype == 1 && maplen) {
        // The map holds all reds, then all greens, then all blues, so 768 bytes make 256 colours.
        ncolors = maplen / 3;
        if (ncolors < 1 || ncolors > 256 || pos + maplen > len) return 0;
        map = f + pos;
        pos += maplen;
    }
    // Rows are padded to an even number of bytes: 17 pixels take 4 bytes at depth 1, and 5 pixels
    // take 6 at depth 8.
    u64 rowbytes = depth == 1 ? (u64(w) + 15) / 16 * 2 : (u64(w) + 1) / 2 * 2;
    u64 imagebytes = rowbytes * h;
    if (u64(w) * h > MAX_PIXELS) return 0;
    // A zero length is accepted for uncompressed data only, where it follows from the dimensions.
    if (datalen == 0) {
        if (type != 1) return 0;
        datalen = u32(imagebytes);
    }
    if (pos + datalen > len) return 0;
    const u8 *src = f + pos;
    std::vector<u8> image;
    if (type == 1) {
        if (datalen < imagebytes) return 0;
        image.assign(src, src + imagebytes);
    } else {
        // Run-length data that stops early leaves the remaining bytes zero and is not refused.
        image.assign(size_t(imagebytes), 0);
        u64 out = 0;
        for (u32 i = 0; i < datalen && out < imagebytes;) {
            u8 b = src[i++];
            if (b != 128) {
                image[size_t(out++)] = b;
                continue;
            }
            // 128 introduces a run: 128 3 7 stands for four bytes of 7, while 128 0 stands for a
            // single 128.
            if (i >= datalen) break;
            u8 n = src[i++];
            if (n == 0) {
                image[size_t(out++)] = 128;
                continue;
            }
            if (i >= datalen) break;
            u8 v = src[i++];
            for (u32 k = 0; k <= n && out < imagebytes; k++) image[size_t(out++)] = v;
        }
    }
    if (!make_body(d, ncolors, w, h)) return 0;
    for (u32 i = 0; i < ncolors; i++) {
        u8 *e = d->colortab + 4 * i;
        if (map) {
            e[0] = map[i];
            e[1] = map[ncolors + i];
            e[2] = map[2 * ncolors + i];
        } else {
            e[0] = e[1] = e[2] = i == 0 ? 255 : 0;  // white, then black
        }
        e[3] = 0;
    }
    for (u32 y = 0; y < h; y++) {
        const u8 *row = image.data() + rowbytes * y;
        u8 *to = d->pixels + u64(y) * w;
        for (u32 x = 0; x < w; x++) {
            // At depth 1 the leftmost pixel is the high bit: x = 10 is bit 5 of byte 1.
            u8 v = depth == 1 ? u8((row[x / 8] >> (7 - x % 8)) & 1) : row[x];
            to[x] = v < ncolors ? v : 0;
        }
    }
    return 1;
}

u16 WNLoadRastImage(clstr path, picture *p) {
    if (!load_with(path, p, WNDecodeRast, false)) return 0;
    pictdata *d = static_cast<pictdata *>(p->data);
    // Ten by four pixels with 16 colours give 40 + 6 + 64 = 110.
    p->size = u32(u64(d->width) * d->height + 6 + 4 * d->ncolors);
    return 1;
}
