// Translation tables between Mac Roman (internal) and ISO 8859-1 (external)
// and the operations that apply them.
#include "lib/xlate.h"

#include <array>
#include <cstring>

#include "lib/macroman.h"
#include "lib/ustr.h"

namespace {

using table8 = std::array<uchar, 256>;

constexpr table8 make_ecs2wcs() {
  table8 t{};
  for (int m = 0; m < 256; m++) {
    u16 u = macroman_unicode(m);
    if (u < 256) t[u] = uchar(m);
  }
  t[166] = 124;  // broken bar: vertical bar
  t[173] = 208;  // soft hyphen: en dash
  t[240] = 182;  // small eth: partial differential
  return t;
}

constexpr table8 make_wcs2ecs() {
  table8 t{};
  for (int m = 0; m < 256; m++) {
    u16 u = macroman_unicode(m);
    t[m] = u < 256 ? uchar(u) : 164;
  }
  constexpr uchar alike[][2] = {
      {165, 183}, {208, 173}, {209, 45},  {210, 34}, {211, 34},  {212, 39},
      {213, 39},  {218, 47},  {220, 60},  {221, 62}, {226, 44},  {227, 34},
      {245, 105}, {246, 94},  {247, 126}, {250, 183}};
  for (const auto &a : alike) t[a[0]] = a[1];
  return t;
}

constexpr table8 k_ecs2wcs = make_ecs2wcs();
constexpr table8 k_wcs2ecs = make_wcs2ecs();

constexpr bool asciisame(const table8 &t) {
  for (int c = 0; c < 128; c++)
    if (t[c] != c) return false;
  return true;
}

constexpr table8 make_display() {
  table8 t = k_wcs2ecs;
  for (int c = 0; c < 32; c++) t[c] = 164;
  t[127] = 164;
  t[9] = 32;
  return t;
}

// The one-to-one pair for file names. First every pair on which the plain
// tables agree in both directions, then the plain mapping of each free
// external code when its target is free, then the rest in ascending order.
struct fname_pair {
  table8 e2w{}, w2e{};
};

constexpr fname_pair make_fname() {
  fname_pair f;
  bool efree[256] = {}, wfree[256] = {};
  for (int i = 0; i < 256; i++) efree[i] = wfree[i] = true;
  auto bind = [&](int e, int w) {
    f.e2w[e] = uchar(w);
    f.w2e[w] = uchar(e);
    efree[e] = wfree[w] = false;
  };
  for (int e = 0; e < 256; e++) {
    int w = k_ecs2wcs[e];
    if ((w || e == 0) && k_wcs2ecs[w] == e && wfree[w]) bind(e, w);
  }
  for (int e = 0; e < 256; e++) {
    int w = k_ecs2wcs[e];
    if (efree[e] && w && wfree[w]) bind(e, w);
  }
  for (int w = 0; w < 256; w++) {
    int e = k_wcs2ecs[w];
    if (wfree[w] && efree[e]) bind(e, w);
  }
  int w = 0;
  for (int e = 0; e < 256; e++) {
    if (!efree[e]) continue;
    while (!wfree[w]) w++;
    bind(e, w);
  }
  return f;
}

constexpr table8 k_display = make_display();
constexpr fname_pair k_fname = make_fname();

// Texts written in Windows-1252 put letters at 0x80-0x9F, where ISO 8859-1
// has only control codes: those that the internal set holds are read as
// such; file names keep their own table.
constexpr u16 k_cp1252_c1[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr std::array<uchar, 32> make_c1() {
  std::array<uchar, 32> t{};
  for (int i = 0; i < 32; i++)
    for (int m = 128; m < 256 && k_cp1252_c1[i]; m++)
      if (macroman_unicode(m) == k_cp1252_c1[i]) t[i] = uchar(m);
  return t;
}

constexpr std::array<uchar, 32> k_c1 = make_c1();

}  // namespace

#define R4(k, i) k[i], k[i + 1], k[i + 2], k[i + 3]
#define R16(k, i) R4(k, i), R4(k, i + 4), R4(k, i + 8), R4(k, i + 12)
#define R64(k, i) R16(k, i), R16(k, i + 16), R16(k, i + 32), R16(k, i + 48)
#define TABLE(k) R64(k, 0), R64(k, 64), R64(k, 128), R64(k, 192)

const uchar ecs2wcs[256] = {TABLE(k_ecs2wcs)};
const uchar wcs2ecs[256] = {TABLE(k_wcs2ecs)};
const uchar display_wcs2ecs[256] = {TABLE(k_display)};
const uchar fname_ecs2wcs[256] = {TABLE(k_fname.e2w)};
const uchar fname_wcs2ecs[256] = {TABLE(k_fname.w2e)};

#undef TABLE
#undef R64
#undef R16
#undef R4

uchar *wctransbuf = nullptr;
u32 wcbuflen = 0;

u16 inittransbuf() { return expandtransbuf(255) ? 1 : 0; }

void freetransbuf() {
  if_free(&wctransbuf);
  wcbuflen = 0;
}

uchar *expandtransbuf(u32 n) {
  if (n == 0xFFFFFFFFu) {
    no_more_memory();
    return nullptr;
  }
  if (wcbuflen >= n + 1 && wctransbuf) return wctransbuf;
  if (!lbrealloc(&wctransbuf, wctransbuf ? wcbuflen : 0, n + 1)) return nullptr;
  wcbuflen = n + 1;
  return wctransbuf;
}

namespace {

// The bytes that had no equivalent and became the placeholder: counted.
inline u32 to_internal(const uchar *src, uchar *dst, u32 n) {
  u32 lost = 0;
  for (u32 i = 0; i < n; i++) {
    uchar b = src[i];
    uchar c = ecs2wcs[b];
    if (c == 0 && b >= 0x80 && b < 0xA0) c = k_c1[b - 0x80];
    if (c == 0 && b != 0) {
      c = 240;
      lost++;
    }
    dst[i] = c;
  }
  return lost;
}

inline void through(const uchar *table, const uchar *src, uchar *dst, u32 n) {
  for (u32 i = 0; i < n; i++) dst[i] = table[src[i]];
}

inline const uchar *ext_table(u16 display) { return display ? display_wcs2ecs : wcs2ecs; }

// Grows the shared buffer to n + 1 bytes; a source that lies inside the
// buffer (a translation of an earlier result) is moved along with it.
bool grow(const uchar *&src, u32 n) {
  const uchar *old = wctransbuf;
  bool inside = old && src >= old && src < old + wcbuflen;
  size_t off = inside ? size_t(src - old) : 0;
  if (!expandtransbuf(n)) return false;
  if (inside) src = wctransbuf + off;
  return true;
}

// A length-prefixed string through a table (null: external to internal)
// into dest, or into the shared buffer with a NUL after it.
uchar *lstr_translate(clstr s, lstr dest, const uchar *table) {
  uchar *d = dest;
  if (!d) {
    if (!grow(s, u32(s[0]) + 1)) return nullptr;
    d = wctransbuf;
  }
  uchar len = s[0];
  if (table)
    through(table, s + 1, d + 1, len);
  else
    to_internal(s + 1, d + 1, len);
  d[0] = len;
  if (!dest) d[len + 1] = 0;
  return d;
}

}  // namespace

u32 ec2wc(uchar *bytes, u32 n) { return to_internal(bytes, bytes, n); }

void wc2ec(uchar *bytes, u32 n, u16 display) {
  u32 i = 0;
  if (!display) {
    // ASCII stays as it is: runs of it are passed over eight bytes at a time.
    static_assert(asciisame(k_wcs2ecs), "the external set keeps ASCII");
    for (; i + 8 <= n; i += 8) {
      u64 w;
      std::memcpy(&w, bytes + i, 8);
      if (w & 0x8080808080808080ULL) through(wcs2ecs, bytes + i, bytes + i, 8);
    }
  }
  through(ext_table(display), bytes + i, bytes + i, n - i);
}

uchar *ecstr2wcstr(clstr s, lstr dest) {
  return lstr_translate(s, dest, nullptr);
}

uchar *wcstr2ecstr(clstr s, lstr dest, u16 display) {
  return lstr_translate(s, dest, ext_table(display));
}

uchar *ecchars2wcchars(const uchar *bytes, u32 n) {
  if (!grow(bytes, n)) return nullptr;
  to_internal(bytes, wctransbuf, n);
  wctransbuf[n] = 0;
  return wctransbuf;
}

uchar *wcchars2ecchars(const uchar *bytes, u32 n, u16 display) {
  if (!grow(bytes, n)) return nullptr;
  through(ext_table(display), bytes, wctransbuf, n);
  wctransbuf[n] = 0;
  return wctransbuf;
}

uchar *FLTranslateText(const uchar *bytes, u32 n) { return ecchars2wcchars(bytes, n); }

void fname_ec2wc(uchar *bytes, u32 n) { through(fname_ecs2wcs, bytes, bytes, n); }

void fname_wc2ec(uchar *bytes, u32 n) { through(fname_wcs2ecs, bytes, bytes, n); }

uchar *fnamestr2wcstr(clstr s, lstr dest) {
  return lstr_translate(s, dest, fname_ecs2wcs);
}

uchar *fnamestr2ecstr(clstr s, lstr dest) {
  return lstr_translate(s, dest, fname_wcs2ecs);
}

void utf8feed(utf8scan *s, const uchar *bytes, u32 n) {
  for (u32 i = 0; i < n && s->valid; i++) {
    if (!s->need) {
      // Runs of ASCII eight bytes at a time.
      for (u64 w; i + 8 <= n; i += 8) {
        std::memcpy(&w, bytes + i, 8);
        if (w & 0x8080808080808080ULL) break;
      }
      if (i == n) break;
    }
    const uchar b = bytes[i];
    if (s->need) {
      if (b < s->lo || b > s->hi) {
        s->valid = false;
        break;
      }
      s->need--;
      s->lo = 0x80;
      s->hi = 0xBF;
      continue;
    }
    if (b < 0x80) continue;
    s->multi = true;
    if (b >= 0xC2 && b <= 0xDF) {
      s->need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      s->need = 2;
      if (b == 0xE0) s->lo = 0xA0;       // no overlong form
      else if (b == 0xED) s->hi = 0x9F;  // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
      s->need = 3;
      if (b == 0xF0) s->lo = 0x90;
      else if (b == 0xF4) s->hi = 0x8F;  // up to U+10FFFF
    } else {
      s->valid = false;
    }
  }
}

uchar unicode2wc(u32 cp) {
  if (cp < 256) return k_ecs2wcs[cp];
  for (int m = 0; m < 128; m++)
    if (macroman_high[m] == cp) return uchar(128 + m);
  return 0;
}

u32 utf8towc(const uchar *src, u32 n, uchar *dst, u32 *lost) {
  u32 w = 0;
  for (u32 i = 0; i < n;) {
    const uchar b = src[i];
    if (b < 0x80) {
      dst[w++] = b;
      i++;
      continue;
    }
    const u32 len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    u32 cp = b & (0x7F >> len);
    for (u32 k = 1; k < len && i + k < n; k++) cp = cp << 6 | (src[i + k] & 0x3F);
    i += len;
    uchar c = unicode2wc(cp);
    if (c == 0) {
      c = 240;
      ++*lost;
    }
    dst[w++] = c;
  }
  dst[w] = 0;
  return w;
}

void wc2utf8(std::string &out, uchar c) {
    const u32 cp = macroman_unicode(c);
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
