// Heap blocks and length-prefixed strings.
#include "lib/ustr.h"

#include <cstdlib>
#include <cstring>

#include "lib/allocount.h"
#include "lib/messages.h"
#include "lib/reserve.h"

// ---- Allocation -----------------------------------------------------------

u32 allocfailures = 0;

namespace {

s32 fail_after = -1;  // see vxfailalloc

// True when the test hook says this allocation must fail.
bool hook_fails() {
  if (fail_after < 0) return false;
  if (fail_after == 0) {
    // The hook switches itself off, so just one request fails: after vxfailalloc(2) two requests
    // go through, the third fails and later ones go through again.
    fail_after = -1;
    return true;
  }
  --fail_after;
  return false;
}

// Every block is at least one byte so that a non-null result always means
// success, also for a request of 0 bytes.
// A refusal gives the reserve back, so that its message can be shown.
void *counted(void *p) {
  if (!p) {
    ++allocfailures;
    vxreserve_release();
  }
  return p;
}

void *raw_malloc(u32 n) { return counted(hook_fails() ? nullptr : std::malloc(n ? n : 1)); }

void *raw_calloc(u32 n) { return counted(hook_fails() ? nullptr : std::calloc(n ? n : 1, 1)); }

// When this gives null the old block is still valid and still belongs to the caller.
void *raw_realloc(void *p, u32 n) { return counted(hook_fails() ? nullptr : std::realloc(p, n ? n : 1)); }

}  // namespace

void vxfailalloc(s32 after) { fail_after = after < 0 ? -1 : after; }

void no_more_memory() { error(21); }

void vxfree(const void *p) { std::free(const_cast<void *>(p)); }

void *alloc(u32 n) { return raw_calloc(n); }

void *erralloc(u32 n) {
  void *p = raw_calloc(n);
  if (!p) no_more_memory();
  return p;
}

void *errmalloc(u32 n) {
  uchar *p = static_cast<uchar *>(raw_malloc(n));
  if (!p) {
    no_more_memory();
    return nullptr;
  }
  if (n > 0) p[n - 1] = 0;
  return p;
}

u16 vx_lbrealloc(void **p, u32 oldsize, u32 newsize) {
  // Size 0 must be handled before raw_realloc, which would turn it into a block of one byte
  // instead of leaving null.
  if (newsize == 0) {
    if_free(p);
    return 1;
  }
  // A null block has no old contents, whatever size the caller believes.
  if (!*p) oldsize = 0;
  uchar *q = static_cast<uchar *>(*p ? raw_realloc(*p, newsize)
                                     : raw_malloc(newsize));
  if (!q) {
    no_more_memory();
    return 0;
  }
  // Neither malloc nor realloc clears the new bytes. Growing from 10 to 16 clears bytes 10 to 15;
  // a block that was null is cleared as a whole.
  if (newsize > oldsize) std::memset(q + oldsize, 0, newsize - oldsize);
  *p = q;
  return 1;
}

u16 vx_alloccpy(const void *src, void **dest, u32 n) {
  *dest = nullptr;
  // Nothing to copy counts as success, so a null *dest alone does not tell of a failure; the
  // return value does.
  if (!src || n == 0) return 1;
  void *q = raw_malloc(n);
  if (!q) {
    no_more_memory();
    return 0;
  }
  std::memcpy(q, src, n);
  *dest = q;
  return 1;
}

lstr stralloc(clstr s) {
  // A null s is copied as the empty string, so a null result always means that memory ran out.
  u16 len = s ? s[0] : 0;
  lstr q = static_cast<lstr>(raw_malloc(len + 1u));
  if (!q) {
    no_more_memory();
    return nullptr;
  }
  q[0] = static_cast<uchar>(len);
  if (len) std::memcpy(q + 1, s + 1, len);
  return q;
}

lstr strnalloc(clstr s, s16 n) {
  s16 len = s ? s[0] : 0;
  s16 m = n < len ? n : len;
  if (m < 0) m = 0;  // a negative count gives the empty string
  lstr q = static_cast<lstr>(raw_malloc(m + 1u));
  if (!q) {
    no_more_memory();
    return nullptr;
  }
  q[0] = static_cast<uchar>(m);
  if (m) std::memcpy(q + 1, s + 1, m);
  return q;
}

u16 restralloc(lstr *slot, clstr s) {
  // The copy is made before the old string is freed, so s may be the string in *slot itself, and a
  // failure leaves the slot as it was.
  lstr q = stralloc(s);
  if (!q) return 0;
  if_free(slot);
  *slot = q;
  return 1;
}

// ---- Length-prefixed strings ---------------------------------------------

u16 ustrcpy(lstr d, clstr s) {
  u16 len = s[0];
  std::memmove(d, s, len + 1u);
  return len;
}

u16 ustrncpy(lstr d, clstr s, u16 n) {
  u16 m = s[0] < n ? s[0] : n;
  std::memmove(d + 1, s + 1, m);
  d[0] = static_cast<uchar>(m);
  return m;
}

u16 ustrncat(lstr d, clstr s, u16 n) {
  u16 m = s[0] < n ? s[0] : n;
  // The characters that still fit: with 250 in d and 10 wanted, 5 are added.
  u16 room = LSTR_MAX - d[0];
  if (m > room) m = room;
  std::memmove(d + 1 + d[0], s + 1, m);
  d[0] = static_cast<uchar>(d[0] + m);
  return m;
}

u16 ustrcat(lstr d, clstr s) { return ustrncat(d, s, LSTR_MAX); }

void ustrrep(lstr d, clstr s, s32 n) {
  uchar src[LSTR_BUF];
  std::memcpy(src, s, s[0] + 1u);  // d and s may be the same string
  d[0] = 0;
  // An empty string would never fill d, so the loop below would run all n rounds for nothing.
  if (src[0] == 0) return;
  // The last copy may be cut: "abcd" 100 times gives 63 whole copies (252 characters), then "abc",
  // and the loop ends at 255.
  for (s32 i = 0; i < n && d[0] < LSTR_MAX; ++i) ustrcat(d, src);
}

void chrins(lstr s, u16 p, uchar c) {
  u16 len = s[0];
  if (len >= LSTR_MAX) return;
  if (p < 1) p = 1;
  if (p > len + 1) p = len + 1;
  // Moves the tail from p to the end up by one: with length 5 and p = 3 that is three characters,
  // and none when c goes at the end.
  std::memmove(s + p + 1, s + p, len - p + 1u);
  s[p] = c;
  s[0] = static_cast<uchar>(len + 1);
}

void ustrinsert(lstr s, clstr t, u16 p) {
  uchar ins[LSTR_BUF];
  std::memcpy(ins, t, t[0] + 1u);  // t may lie inside s
  u16 len = s[0];
  u16 m = ins[0];
  // Cuts the inserted text, not the tail of s: with 250 characters in s and 10 in t, 5 go in.
  if (m > LSTR_MAX - len) m = LSTR_MAX - len;
  if (m == 0) return;
  if (p < 1) p = 1;
  if (p > len + 1) p = len + 1;
  std::memmove(s + p + m, s + p, len - p + 1u);
  std::memcpy(s + p, ins + 1, m);
  s[0] = static_cast<uchar>(len + m);
}

s16 ustrcmp(clstr s, clstr t) {
  // The length decides before the content, so "b" sorts before "aa" here but after it in ustrrank.
  if (s[0] != t[0]) return static_cast<s16>(s[0] - t[0]);
  for (u16 i = 1; i <= s[0]; ++i)
    if (s[i] != t[i]) return static_cast<s16>(s[i] - t[i]);
  return 0;
}

s16 ustrrank(clstr s, clstr t) {
  u16 m = s[0] < t[0] ? s[0] : t[0];
  for (u16 i = 1; i <= m; ++i)
    if (s[i] != t[i]) return static_cast<s16>(s[i] - t[i]);
  return static_cast<s16>(s[0] - t[0]);
}

u16 instr(clstr s, clstr t) {
  u16 tl = t[0];
  if (tl == 0 || tl > s[0]) return 0;
  // The last start tried is the one where t just fits: length 5 and a t of 2 give starts 1 to 4.
  for (u16 i = 1; i + tl - 1 <= s[0]; ++i)
    if (std::memcmp(s + i, t + 1, tl) == 0) return i;
  return 0;
}

lstr trim(lstr s) {
  u16 len = s[0];
  while (len > 0 && s[len] == ' ') --len;
  u16 r = 1;
  while (r <= len && s[r] == ' ') ++r;
  // Writes in place; w stays behind r, so no character is overwritten before it is read. "  a  b "
  // becomes "a b".
  u16 w = 0;
  while (r <= len) {
    uchar c = s[r++];
    s[++w] = c;
    if (c == ' ')
      while (r <= len && s[r] == ' ') ++r;
  }
  s[0] = static_cast<uchar>(w);
  return s;
}

lstr rmspace(lstr s) {
  while (s[0] > 0 && s[s[0]] == ' ') --s[0];
  return s;
}

lstr c2pstr(char *text) {
  size_t n = std::strlen(text);
  if (n > LSTR_MAX) n = LSTR_MAX;
  // The text moves up by one byte over its own NUL, so the length byte needs no extra room.
  std::memmove(text + 1, text, n);
  lstr s = reinterpret_cast<lstr>(text);
  s[0] = static_cast<uchar>(n);
  return s;
}

char *p2ccopy(clstr s, char *buf) {
  u16 len = s ? s[0] : 0;
  if (len) std::memmove(buf, s + 1, len);
  buf[len] = 0;
  return buf;
}

lstr c2pcopy(const char *text, lstr buf) {
  // strnlen stops at 255, so a longer text is not read to its end.
  size_t n = text ? strnlen(text, LSTR_MAX) : 0;
  if (n) std::memmove(buf + 1, text, n);
  buf[0] = static_cast<uchar>(n);
  return buf;
}

char *strindex(char *text, int c) {
  // strchr would find the terminating NUL when asked for 0; here that counts as not found.
  if (!text || static_cast<char>(c) == 0) return nullptr;
  return std::strchr(text, static_cast<char>(c));
}

const char *strindex(const char *text, int c) {
  return strindex(const_cast<char *>(text), c);
}

// Works in place, as the result never outgrows what was read: "a", CR, LF, LF, "b" becomes "a",
// CR, CR, "b" with length 4. When -1 is returned, the bytes before the NUL may already have been
// changed.
s32 strfixeol(uchar *buf, u32 n) {
  u32 r = 0, w = 0;
  while (r < n) {
    uchar b = buf[r++];
    if (b == 0) return -1;
    if (b == '\r') {
      buf[w++] = '\r';
      if (r < n && buf[r] == '\n') ++r;
    } else if (b == '\n') {
      buf[w++] = '\r';
    } else {
      buf[w++] = b;
    }
  }
  buf[w] = 0;
  return static_cast<s32>(w);
}

s16 cmpmem(const void *a, const void *b, u32 n) {
  const uchar *x = static_cast<const uchar *>(a);
  const uchar *y = static_cast<const uchar *>(b);
  for (u32 i = 0; i < n; ++i)
    if (x[i] != y[i]) return static_cast<s16>(x[i] - y[i]);
  return 0;
}

s16 cmpints(const u16 *a, const u16 *b, u32 n) {
  for (u32 i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<s16>(static_cast<u16>(a[i] - b[i]));
  return 0;
}

u32 cpyints(const u16 *src, u16 *dst, u32 n) {
  // n counts 16-bit values, not bytes; memmove lets the two ranges overlap.
  if (n) std::memmove(dst, src, n * sizeof(u16));
  return n;
}

void setints(u16 *d, u32 n, u16 v) {
  for (u32 i = 0; i < n; ++i) d[i] = v;
}

void getdouble(const void *src, void *dst) {
  uchar tmp[8];
  // The copy in tmp lets src and dst be the same eight bytes.
  std::memcpy(tmp, src, 8);
  uchar *d = static_cast<uchar *>(dst);
  for (int i = 0; i < 8; ++i) d[7 - i] = tmp[i];
}
