// Loading the commands file and looking up its texts.
#include "lib/cmdfile.h"

#include <cstring>
#include <vector>

#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"

#include "lib/files.h"

cmdtab thecmd;
uchar messbuf[LSTR_BUF + 1];

namespace {

bool loaded = false;
u32 serial;  // counts the tables loaded and dropped

// Builds the index of the token names of the loaded table.
void buildnames();

// The file being read by loadcmds (ralloc reads from it).
fcb *cur_fcb = nullptr;

bool read_bytes(void *dst, u32 n) {
  if (n == 0) return true;
  if (!cur_fcb) return false;
  return FLRead(cur_fcb, dst, n) == 0 && factual == n;
}

u16 rd16(const u8 *p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

// Turns a buffer of n little-endian u16 words into host words in place.
void words_in_place(void *buf, u32 n) {
  u8 *b = static_cast<u8 *>(buf);
  u16 *w = static_cast<u16 *>(buf);
  for (u32 i = 0; i < n; ++i) {
    u16 v = rd16(b + 2 * i);
    w[i] = v;
  }
}

// Decodes n grammar nodes of 6 bytes each (u16 word, child, count) in place,
// field by field.
void nodes_in_place(void *buf, u32 n) {
  static_assert(sizeof(cmdnode) == 6, "a node is three u16 fields");
  u8 *b = static_cast<u8 *>(buf);
  cmdnode *nodes = static_cast<cmdnode *>(buf);
  for (u32 i = 0; i < n; ++i) {
    const u8 *r = b + 6 * i;
    cmdnode d{rd16(r), rd16(r + 2), rd16(r + 4)};
    nodes[i] = d;
  }
}

void free_tab(cmdtab &t) {
  vxfree(t.keyoffs);
  vxfree(t.keytext);
  vxfree(t.nodes);
  vxfree(t.msggroups);
  vxfree(t.msgoffs);
  vxfree(t.msgtext);
  vxfree(t.tokoffs);
  vxfree(t.tokrecs);
  vxfree(t.toks);
  t = cmdtab{};
}

// A NUL-terminated string starting at off inside a section of len bytes.
bool nul_inside(const void *sec, u32 len, u32 off) {
  if (off >= len) return false;
  return std::memchr(static_cast<const u8 *>(sec) + off, 0, len - off) !=
         nullptr;
}

enum Check { CHECK_OK, CHECK_BAD, CHECK_NOMEM };

// Checks every offset, index and range of a freshly read table and decodes
// the token records.
Check check_and_decode(cmdtab &t) {
  if (t.ntoks < CMD_NTOKENS) return CHECK_BAD;
  for (u32 i = 0; i < t.nkeys; ++i)
    if (!nul_inside(t.keytext, t.keytextlen, t.keyoffs[i])) return CHECK_BAD;
  if (t.nroots > t.nnodes) return CHECK_BAD;
  for (u32 i = 0; i < t.nnodes; ++i) {
    const cmdnode &n = t.nodes[i];
    if (!(n.word & (CN_EMIT | CN_ARG)) && cmdnode_keyword(n.word) >= t.nkeys)
      return CHECK_BAD;
    if (!(n.word & CN_TERMINAL) &&
        static_cast<u32>(n.child) + n.count > t.nnodes)
      return CHECK_BAD;
  }
  for (u32 g = 0; g < t.ngroups; ++g)
    if (static_cast<u32>(t.msggroups[g]) + 100 > t.nmsgs) return CHECK_BAD;
  for (u32 i = 0; i < t.nmsgs; ++i) {
    u32 off = t.msgoffs[i];
    if (off >= t.msgtextlen) return CHECK_BAD;
    if (off + 1 + t.msgtext[off] > t.msgtextlen) return CHECK_BAD;
  }
  for (u32 i = 0; i < t.ntoks; ++i) {
    u32 off = t.tokoffs[i];
    if (off + 5 > t.toktextlen) return CHECK_BAD;
    if (!nul_inside(t.tokrecs, t.toktextlen, off + 5)) return CHECK_BAD;
  }
  t.toks = static_cast<tokdef *>(erralloc(static_cast<u32>(t.ntoks) *
                                          sizeof(tokdef)));
  if (!t.toks) return CHECK_NOMEM;
  for (u32 i = 0; i < t.ntoks; ++i) {
    u32 off = t.tokoffs[i];
    const u8 *r = t.tokrecs + off;
    tokdef &d = t.toks[i];
    d.minargs = r[0];
    d.maxargs = r[1];
    d.tclass = r[2];
    d.special = r[3];
    d.lotus = r[4];
    d.name = reinterpret_cast<char *>(t.tokrecs + off + 5);
  }
  return CHECK_OK;
}

// The text of number n, or null.
const uchar *find_text(u32 n) {
  if (!loaded) return nullptr;
  u32 g = n / 100;
  if (g >= thecmd.ngroups) return nullptr;
  u32 idx = static_cast<u32>(thecmd.msggroups[g]) + n % 100;
  if (idx >= thecmd.nmsgs) return nullptr;
  return thecmd.msgtext + thecmd.msgoffs[idx];
}

}  // namespace

u8 *ralloc(u16 size) {
  // A zero-length section still gets a buffer of its own.
  u8 *buf = static_cast<u8 *>(erralloc(size ? size : 1));
  if (!buf) return nullptr;
  if (!read_bytes(buf, size)) {
    vxfree(buf);
    error(1003);
    return nullptr;
  }
  return buf;
}

u16 loadcmds(clstr name) {
  if (!name) return 0;
  cmdtab t{};
  fcb f;
  if (FLSetFCB(&f, name, 0, 0) != 0) return 0;
  if (FLOpen(&f) != 0) {
    FLFreeFCB(&f);
    return 0;
  }
  cur_fcb = &f;
  u8 head[18];
  bool ok = read_bytes(head, 18);
  if (ok) {
    u16 *counts[9] = {&t.nkeys,  &t.keytextlen, &t.ntoks,
                      &t.toktextlen, &t.nnodes, &t.nroots,
                      &t.ngroups, &t.nmsgs,    &t.msgtextlen};
    for (int i = 0; i < 9; ++i) *counts[i] = rd16(head + 2 * i);
    // Sections of u16 words or nodes must fit 65535 bytes.
    bool sizes = 2u * t.nkeys <= 65535 && 2u * t.ntoks <= 65535 &&
                 6u * t.nnodes <= 65535 && 2u * t.ngroups <= 65535 &&
                 2u * t.nmsgs <= 65535;
    if (!sizes) {
      error(1003);
      ok = false;
    } else {
      struct {
        void **slot;
        u32 size;
      } secs[8] = {
          {reinterpret_cast<void **>(&t.keyoffs), 2u * t.nkeys},
          {reinterpret_cast<void **>(&t.keytext), t.keytextlen},
          {reinterpret_cast<void **>(&t.tokoffs), 2u * t.ntoks},
          {reinterpret_cast<void **>(&t.tokrecs), t.toktextlen},
          {reinterpret_cast<void **>(&t.nodes), 6u * t.nnodes},
          {reinterpret_cast<void **>(&t.msggroups), 2u * t.ngroups},
          {reinterpret_cast<void **>(&t.msgoffs), 2u * t.nmsgs},
          {reinterpret_cast<void **>(&t.msgtext), t.msgtextlen},
      };
      bool all = true;
      for (auto &s : secs) {
        u8 *b = ralloc(static_cast<u16>(s.size));
        if (!b) {
          all = false;
          break;
        }
        *s.slot = b;
      }
      if (all) {
        words_in_place(t.keyoffs, t.nkeys);
        words_in_place(t.tokoffs, t.ntoks);
        nodes_in_place(t.nodes, t.nnodes);
        words_in_place(t.msggroups, t.ngroups);
        words_in_place(t.msgoffs, t.nmsgs);
        Check c = check_and_decode(t);
        if (c == CHECK_BAD) error(1003);  // no memory was reported already
        all = c == CHECK_OK;
      }
      ok = all;
    }
    if (!ok) free_tab(t);
  }
  cur_fcb = nullptr;
  FLFreeFCB(&f);
  if (!ok) return 0;
  free_tab(thecmd);
  thecmd = t;
  loaded = true;
  serial++;
  buildnames();
  return 1;
}

// ---- The index of the token names ----------------------------------------

namespace {

// Open addressing over the typed names of the tokens (36, the argument
// separator, renamed in place, left out): 0 marks a free slot. The names
// are ASCII, whose case map never changes, so a text hashed through the
// case map of the moment finds them; a text with a character whose upper
// case is not ASCII matches none. A slot holds its token + 1. A table
// with a name outside ASCII is not indexed (searched in full).
struct nameindex {
  std::vector<u16> slots;
  u32 mask = 0;
  bool usable = false;
};
nameindex names;

enum : u16 { TOK_ARGSEP = 36 };

// The hash of a name, or false when a character's upper case is not ASCII.
bool namehash(const char *text, u32 *h) {
  u32 x = 2166136261u;
  for (const uchar *p = reinterpret_cast<const uchar *>(text); *p; p++) {
    uchar c = c_upper[*p];
    if (c >= 0x80) return false;
    x = (x ^ c) * 16777619u;
  }
  *h = x;
  return true;
}

bool sameword(const char *a, const char *b) {
  const uchar *x = reinterpret_cast<const uchar *>(a);
  const uchar *y = reinterpret_cast<const uchar *>(b);
  for (; *x && *y; x++, y++)
    if (c_upper[*x] != c_upper[*y]) return false;
  return *x == 0 && *y == 0;
}

void buildnames() {
  names = nameindex{};
  u32 size = 64;
  while (size < 4u * thecmd.ntoks) size *= 2;
  names.slots.assign(size, 0);
  names.mask = size - 1;
  for (u16 t = 0; t < thecmd.ntoks; t++) {
    const char *n = thecmd.toks[t].name;
    if (t == TOK_ARGSEP || !n || !n[0]) continue;
    u32 h;
    if (!namehash(n, &h)) {
      names.slots.clear();
      return;
    }
    for (const uchar *p = reinterpret_cast<const uchar *>(n); *p; p++)
      if (*p >= 0x80) {
        names.slots.clear();
        return;
      }
    while (names.slots[h & names.mask]) h++;
    names.slots[h & names.mask] = u16(t + 1);
  }
  names.usable = true;
}

}  // namespace

u16 findtokname(const char *text, u16 from, u16 to) {
  if (!loaded || !text || !text[0]) return 0;
  if (to >= thecmd.ntoks) to = u16(thecmd.ntoks - 1);
  if (!names.usable) {
    for (u32 t = from; t <= to; t++) {
      const char *n = thecmd.toks[t].name;
      if (t != TOK_ARGSEP && n && n[0] && sameword(text, n)) return u16(t);
    }
    return 0;
  }
  u32 h;
  if (!namehash(text, &h)) return 0;
  u32 best = 0x10000;
  for (;; h++) {
    u32 s = names.slots[h & names.mask];
    if (!s) return best < 0x10000 ? u16(best) : 0;
    u32 t = s - 1;
    if (t >= from && t <= to && t < best && sameword(text, thecmd.toks[t].name)) best = t;
  }
}

bool cmdsloaded() { return loaded; }

u32 cmdtableserial() { return serial; }

void cmdreset() {
  free_tab(thecmd);
  names = nameindex{};
  loaded = false;
  serial++;
  messbuf[0] = 0;
  messbuf[1] = 0;
}

uchar *bufmess(u16 n, uchar *dest) {
  const uchar *s = find_text(n);
  u32 len = s ? s[0] : 0;
  dest[0] = static_cast<uchar>(len);
  if (len) std::memmove(dest + 1, s + 1, len);
  dest[len + 1] = 0;
  return dest;
}

uchar *getmess(u16 n) { return bufmess(n, messbuf); }

char *cbufmess(u16 n, char *dest) {
  const uchar *s = find_text(n);
  u32 len = s ? s[0] : 0;
  if (len) std::memmove(dest, s + 1, len);
  dest[len] = 0;
  return dest;
}

char *cgetmess(s16 n) {
  if (n < 0) {
    messbuf[0] = 0;
    return reinterpret_cast<char *>(messbuf);
  }
  return cbufmess(static_cast<u16>(n), reinterpret_cast<char *>(messbuf));
}

const tokdef *gettok(u16 t) {
  if (!loaded || t >= thecmd.ntoks) return nullptr;
  return &thecmd.toks[t];
}

const char *cmdkeyword(u16 i) {
  if (!loaded || i >= thecmd.nkeys) return nullptr;
  return thecmd.keytext + thecmd.keyoffs[i];
}
