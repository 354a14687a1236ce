// Character tables of the internal character set and the operations on them.
#include "lib/chars.h"

#include <array>
#include <cstring>

namespace {

using table8 = std::array<uchar, 256>;
using table16 = std::array<u16, 256>;

constexpr bool in(int c, int lo, int hi) { return c >= lo && c <= hi; }

// Builds the class bits code by code. A code can carry several: '7' gets CC_OCTAL and CC_DIGIT
// (0x0600), '8' only CC_DIGIT (0x0400).
constexpr table16 make_info() {
  table16 t{};
  for (int c = 0; c < 256; c++) {
    u16 v = 0;
    if (in(c, 65, 90) || in(c, 128, 134) || in(c, 174, 175) || in(c, 203, 206) ||
        c == 217 || in(c, 229, 239) || in(c, 241, 244))
      v |= CC_UPPER;
    if (in(c, 97, 122) || in(c, 135, 159) || c == 167 || in(c, 190, 191) ||
        c == 207 || c == 216 || in(c, 222, 223) || c == 245)
      v |= CC_LOWER;
    if (c == 9 || c == 10 || c == 13 || c == 32 || c == 202) v |= CC_BLANK;
    if (in(c, 48, 55)) v |= CC_OCTAL;
    if (in(c, 48, 57)) v |= CC_DIGIT;
    if (c == '#' || c == '%' || c == '.' || c == ':' || c == '[' || c == ']' ||
        c == '_')
      v |= CC_NAME;
    // The seven codes left out here already have a letter bit from above, so they still pass a
    // CC_NAMECHAR test.
    if (c >= 128 && c != 167 && c != 174 && c != 190 && c != 206 && c != 207 &&
        c != 222 && c != 223)
      v |= CC_NAME;
    t[c] = v;
  }
  return t;
}

// {small, capital} pairs of the accented letters.
constexpr uchar accent_pairs[29][2] = {
    {135, 231}, {136, 203}, {137, 229}, {138, 128}, {139, 204}, {140, 129},
    {141, 130}, {142, 131}, {143, 233}, {144, 230}, {145, 232}, {146, 234},
    {147, 237}, {148, 235}, {149, 236}, {150, 132}, {151, 238}, {152, 241},
    {153, 239}, {154, 133}, {155, 205}, {156, 242}, {157, 244}, {158, 243},
    {159, 134}, {190, 174}, {191, 175}, {207, 206}, {216, 217}};

// Line ends and the form feed become CR, code 20 the placeholder 240: in
// every one of the three maps.
constexpr void map_specials(table8 &t) {
  t[10] = 13;
  t[12] = 13;
  t[20] = 240;
}

// The case and accent maps start from this, so a code without an entry of its own maps to itself.
constexpr table8 identity() {
  table8 t{};
  for (int c = 0; c < 256; c++) t[c] = uchar(c);
  return t;
}

constexpr table8 make_upper() {
  table8 t = identity();
  for (int c = 'a'; c <= 'z'; c++) t[c] = uchar(c - 32);
  for (const auto &p : accent_pairs) t[p[0]] = p[1];
  // These three go one way and so stay out of accent_pairs: make_lower reads the pairs backwards
  // and would otherwise turn a plain A or O into 187 or 188.
  t[187] = 65;
  t[188] = 79;
  t[245] = 73;
  map_specials(t);
  return t;
}

constexpr table8 make_lower() {
  table8 t = identity();
  for (int c = 'A'; c <= 'Z'; c++) t[c] = uchar(c + 32);
  // Reading the pairs backwards works because each capital occurs in one pair; with a duplicate
  // the later pair would win.
  for (const auto &p : accent_pairs) t[p[1]] = p[0];
  map_specials(t);
  return t;
}

constexpr table8 make_nomark() {
  table8 t = identity();
  struct run {
    uchar to;
    std::array<uchar, 6> from;
    // Number of entries of from in use. The rest of the array is zero-filled, and looping over it
    // would overwrite the entry of code 0.
    int n;
  };
  constexpr run runs[] = {
      {65, {128, 129, 203, 204, 229, 231}, 6},
      {67, {130}, 1},
      {69, {131, 230, 232, 233}, 4},
      {73, {234, 235, 236, 237}, 4},
      {78, {132}, 1},
      {79, {133, 175, 205, 238, 239, 241}, 6},
      {85, {134, 242, 243, 244}, 4},
      {89, {217}, 1},
      {97, {135, 136, 137, 138, 139, 140}, 6},
      {99, {141}, 1},
      {101, {142, 143, 144, 145}, 4},
      {105, {146, 147, 148, 149, 245}, 5},
      {110, {150}, 1},
      {111, {151, 152, 153, 154, 155, 191}, 6},
      {117, {156, 157, 158, 159}, 4},
      {121, {216}, 1},
      {97, {187}, 1},
      {111, {188}, 1},
  };
  for (const run &r : runs)
    for (int i = 0; i < r.n; i++) t[r.from[i]] = r.to;
  map_specials(t);
  return t;
}

constexpr table16 k_info = make_info();
constexpr table8 k_upper = make_upper();
constexpr table8 k_lower = make_lower();
constexpr table8 k_nomark = make_nomark();

// Digits weigh 2-11 and letters 12-37 whatever their case or accent; codes with no rule get 127,
// the highest weight without the ligature bit. Code 142, for example, loses its accent to become
// 101 (e), is raised to 69 (E) and weighs 12 + 4 = 16.
constexpr table8 make_weight() {
  table8 t{};
  for (int c = 0; c < 256; c++) {
    uchar w = 127;
    if (in(c, 0, 15) || in(c, 21, 25) || in(c, 27, 31))
      w = 0;
    else if (c == 32 || c == 202)
      w = 1;
    else if (in(c, 48, 57))
      w = uchar(2 + c - 48);
    else if ((k_info[c] & CC_LETTER) && c != 187 && c != 188) {
      int b = k_nomark[c];
      if (in(b, 'a', 'z')) b -= 32;
      if (in(b, 'A', 'Z')) w = uchar(12 + b - 'A');
    }
    t[c] = w;
  }
  // Set after the loop, which gave these codes 127. The low bits index c_double: 128 is entry 0,
  // {12, 101}, which sorts as A followed by e.
  t[174] = t[190] = 128;
  t[206] = t[207] = 129;
  t[167] = 130;
  t[222] = 131;
  t[223] = 132;
  return t;
}

constexpr table8 k_weight = make_weight();
constexpr uchar k_double[5][2] = {{12, 101}, {26, 101}, {30, 115}, {17, 105}, {17, 108}};

bool intl_done = false;

}  // namespace

// Every table is constant-initialised from the built-in contents above, so
// it is ready before any other code runs.
#define R4(k, i) k[i], k[i + 1], k[i + 2], k[i + 3]
// The macros write out 256 elements because a plain array cannot be initialised from a std::array.
// Their index arguments are only ever added to, so they need no parentheses.
#define R16(k, i) R4(k, i), R4(k, i + 4), R4(k, i + 8), R4(k, i + 12)
#define R64(k, i) R16(k, i), R16(k, i + 16), R16(k, i + 32), R16(k, i + 48)
#define TABLE(k) R64(k, 0), R64(k, 64), R64(k, 128), R64(k, 192)
#define PAIR(k, i) {k[i][0], k[i][1]}

const u16 c_info[256] = {TABLE(k_info)};
uchar c_upper[256] = {TABLE(k_upper)};
uchar c_lower[256] = {TABLE(k_lower)};
const uchar c_nomark[256] = {TABLE(k_nomark)};
uchar c_weight[256] = {TABLE(k_weight)};
uchar c_double[5][2] = {PAIR(k_double, 0), PAIR(k_double, 1), PAIR(k_double, 2),
                        PAIR(k_double, 3), PAIR(k_double, 4)};

#undef PAIR
#undef TABLE
#undef R64
#undef R16
#undef R4

// Z weighs 37, so 38-40 sort these letters after it. The small and the capital form of a letter
// share a weight.
const uchar c_swedish[6][2] = {{133, 40}, {154, 40}, {128, 39},
                               {138, 39}, {129, 38}, {140, 38}};
// Codes 174 and 190 lose their ligature bit here and become single letters after Z; 134 and 159
// get 36, the weight of Y.
const uchar c_danish[12][2] = {{174, 38}, {190, 38}, {175, 39}, {191, 39},
                               {129, 40}, {140, 40}, {128, 38}, {138, 38},
                               {133, 39}, {154, 39}, {134, 36}, {159, 36}};

u16 CountryCode = 0;
const uchar *txtptr = nullptr;
u16 txtlen = 0;

// c_info and c_nomark are constant and need no restoring. Clearing the flag lets the next intlinit
// take effect.
void chars_reset() {
  std::memcpy(c_upper, k_upper.data(), 256);
  std::memcpy(c_lower, k_lower.data(), 256);
  std::memcpy(c_weight, k_weight.data(), 256);
  std::memcpy(c_double, k_double, sizeof c_double);
  intl_done = false;
}

void intlinit(u16 code) {
  if (intl_done) return;
  // Set before the switch, so a code without a case uses up the single call too. A second run of
  // case 6 would shift the weights twice.
  intl_done = true;
  switch (code) {
  case 1:
    // Accented letters now upper-case to plain capitals: 142 gives 131, then 69 (E). The
    // comparisons go through c_upper, so they ignore accents from here on.
    for (int c = 128; c < 256; c++) c_upper[c] = c_nomark[c_upper[c]];
    break;
  case 2:
  case 3:
    for (const auto &p : c_swedish) c_weight[p[0]] = p[1];
    break;
  case 4:
  case 5:
    for (const auto &p : c_danish) c_weight[p[0]] = p[1];
    break;
  case 6:
    // N weighs 25. Raising 26-126 by one moves O to 27 and frees 26 for codes 132 and 150; 127 and
    // the ligature weights stay.
    for (int c = 0; c < 256; c++)
      if (c_weight[c] > 25 && c_weight[c] < 127) c_weight[c]++;
    // The first letter of a ligature is stored as a weight and must move along; the second is
    // stored as a code and is looked up in the changed c_weight.
    for (auto &d : c_double)
      if (d[0] > 25 && d[0] < 127) d[0]++;
    c_weight[132] = 26;
    c_weight[150] = 26;
    break;
  default:
    break;
  }
}

// ---- Comparison and search -------------------------------------------------

s16 cistrcmp(clstr s, clstr t) {
  int n = s[0] < t[0] ? s[0] : t[0];
  for (int i = 1; i <= n; i++) {
    int d = int(c_upper[s[i]]) - int(c_upper[t[i]]);
    if (d) return s16(d);
  }
  return s16(int(s[0]) - int(t[0]));
}

s16 cistrncmp(clstr s, clstr t, u16 n) {
  int a = s[0] < n ? s[0] : n;
  int b = t[0] < n ? t[0] : n;
  // Length outranks content, so this is not alphabetical order: with n = 5, "b" comes before "ab".
  if (a != b) return s16(a - b);
  for (int i = 1; i <= a; i++) {
    int d = int(c_upper[s[i]]) - int(c_upper[t[i]]);
    if (d) return s16(d);
  }
  return 0;
}

s16 cicharcmp(const char *s, const char *t) {
  const uchar *a = reinterpret_cast<const uchar *>(s);
  const uchar *b = reinterpret_cast<const uchar *>(t);
  // Testing *a is enough to end the loop: no other code maps to 0, so the end of b alone is a
  // mismatch.
  while (*a && c_upper[*a] == c_upper[*b]) {
    a++;
    b++;
  }
  return s16(int(c_upper[*a]) - int(c_upper[*b]));
}

u16 ciinstr(clstr s, clstr t) {
  int ls = s[0], lt = t[0];
  if (lt == 0) return 0;
  for (int p = 1; p + lt - 1 <= ls; p++) {
    int i = 0;
    while (i < lt && c_upper[s[p + i]] == c_upper[t[1 + i]]) i++;
    if (i == lt) return u16(p);
  }
  return 0;
}

u16 case_pos(clstr s, uchar c) {
  uchar u = c_upper[c];
  for (int i = 1; i <= s[0]; i++)
    if (c_upper[s[i]] == u) return u16(i);
  return 0;
}

// ---- Case changes ----------------------------------------------------------

lstr stoupper(lstr s) {
  // The map also turns codes 10 and 12 into CR and code 20 into 240, so more than letters can
  // change. The length stays the same.
  for (int i = 1; i <= s[0]; i++) s[i] = c_upper[s[i]];
  return s;
}

lstr stolower(lstr s) {
  for (int i = 1; i <= s[0]; i++) s[i] = c_lower[s[i]];
  return s;
}

// Any character other than a space or hyphen ends the start state, even one without case: "o'neil"
// becomes "O'neil" and "2ND" becomes "2nd".
lstr proper(lstr s) {
  bool start = true;
  for (int i = 1; i <= s[0]; i++) {
    uchar c = s[i];
    if (c == ' ' || c == '-') {
      start = true;
    } else {
      s[i] = start ? c_upper[c] : c_lower[c];
      start = false;
    }
  }
  return s;
}

// ---- Collation -------------------------------------------------------------

namespace {
// One side of a collation walk: the next weight, expanding ligatures.
struct colside {
  clstr s;
  int i = 1;
  // Weight of a ligature's second letter still to be returned, or -1 for none; 0 cannot mark this
  // because it is a valid weight.
  int pending = -1;
  explicit colside(clstr str) : s(str) {}
  bool more() const { return pending >= 0 || i <= s[0]; }
  int next() {
    if (pending >= 0) {
      int w = pending;
      pending = -1;
      return w;
    }
    int w = c_weight[s[i++]];
    if (w & 0x80) {
      // The remainder keeps the index inside the five entries. Code 174 returns 12 now and leaves
      // 16, the weight of e, for the next call.
      const uchar *d = c_double[(w & 0x7F) % 5];
      w = d[0];
      pending = c_weight[d[1]];
    }
    return w;
  }
};
}  // namespace

// Walks both texts weight by weight, not character by character, so a ligature can match two
// letters. The side that runs out first sorts first.
s16 strcol(clstr s, clstr t) {
  colside a(s), b(t);
  for (;;) {
    if (!a.more()) return b.more() ? -1 : 0;
    int ws = a.next();
    if (!b.more()) return 1;
    int wt = b.next();
    if (ws != wt) return s16(ws - wt);
  }
}

// ---- Scanning --------------------------------------------------------------

u16 getnum() {
  while (txtlen && !(c_info[*txtptr] & CC_DIGIT)) {
    txtptr++;
    txtlen--;
  }
  u32 v = 0;
  while (txtlen && (c_info[*txtptr] & CC_DIGIT)) {
    v = v * 10 + u32(*txtptr - '0');
    // Clamping at each digit also keeps v * 10 + 9 within u32, while the loop still consumes the
    // whole run of digits.
    if (v > 65535) v = 65535;  // saturate rather than wrap
    txtptr++;
    txtlen--;
  }
  return u16(v);
}

// The text starts with a left brace, so depth is at least 1 before a right brace can lower it. *p
// is written only on success.
u16 commentpast(const uchar **p) {
  const uchar *q = *p;
  if (*q != '{') return 0;
  u32 depth = 0;
  for (; *q; q++) {
    if (*q == '{') {
      depth++;
    } else if (*q == '}' && --depth == 0) {
      *p = q + 1;
      return 0;
    }
  }
  return depth > 65535 ? 65535 : u16(depth);
}

// Each pass either moves *p or returns. An unclosed comment makes commentpast return its depth
// with *p unmoved, which has to end the loop.
void spacepast(const uchar **p) {
  for (;;) {
    const uchar c = **p;
    if (c == '{') {
      if (commentpast(p)) return;
    } else if (c && (c_info[c] & CC_BLANK)) {
      (*p)++;
    } else {
      return;
    }
  }
}
