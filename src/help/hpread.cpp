// The help file reader: the header and every table but the topic texts.
#include <cstring>

#include "help/help.h"
#include "lib/messages.h"
#include "lib/ustr.h"

namespace {

enum : u16 { ERR_HLPOPEN = 300, ERR_HLPBAD = 301, HLP_FILETYPE = 4 };

// Each load overwrites this shared buffer, and the table readers fetch their positions and counts
// from it through hdr(). hpreadtables must therefore fill it and match the signature before it
// calls any of them.
u8 filhdr[HLP_HEADER];  // the header as read

// Building the value from single bytes makes the result independent of the host's byte order and
// of the alignment of p.
inline u16 le16(const u8 *p) { return u16(p[0] | (p[1] << 8)); }
inline u32 le32(const u8 *p) {
  return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}
inline u32 hdr(u32 at) { return le32(filhdr + at); }

// True when [pos, pos + count * size) lies inside a block of `limit` bytes.
inline bool fits(u64 pos, u64 count, u64 size, u64 limit) {
  // Comparing with limit - pos, after pos <= limit is known, avoids a sum that could wrap. With
  // limit 100, pos 90 and 3 entries of 4 bytes, 12 is more than the 10 left, so the answer is
  // false.
  return pos <= limit && count * size <= limit - pos;
}

// An offset into a table of n entries of `size` bytes that starts a run of
// `count` whole entries.
inline bool entries(u64 offset, u64 count, u64 size, u64 n) {
  // With 8-byte entries and n = 10, offset 64 is entry 8 and leaves room for a count of at most 2,
  // while offset 60 falls inside an entry and is refused.
  return offset % size == 0 && offset / size <= n && count <= n - offset / size;
}

// A NUL-ended string starting at `offset` of a block of `size` bytes.
inline bool nulended(const uchar *block, u32 size, u32 offset) {
  return offset < size && memchr(block + offset, 0, size - offset) != nullptr;
}

// A length-prefixed string at `offset` of a block of `size` bytes.
inline bool lstrin(const uchar *block, u32 size, u32 offset) {
  // The length byte itself counts: offset 10 with a length of 5 needs a block of at least 16
  // bytes.
  return offset < size && u64(offset) + 1 + block[offset] <= size;
}

void decodeidx(const u8 *p, hlpidx *e) {
  e->name = le32(p);
  e->refs = le32(p + 4);
  e->subs = le32(p + 8);
  e->nrefs = s16(le16(p + 12));
  e->nsubs = s16(le16(p + 14));
}

// Reads count entries of `size` bytes at pos and decodes them into a new
// array of T. 1, or 0 with *out null.
template <class T, class D>
u16 gettable(hlprec *h, u32 count, u32 size, u32 pos, T **out, D decode) {
  *out = nullptr;
  // An empty table is a success with a null array, so callers must go by the count and not by the
  // pointer.
  if (count == 0) return 1;
  u8 *raw = nullptr;
  if (!getblk(h, count, size, &raw, pos)) return 0;
  T *t = static_cast<T *>(erralloc(u32(count * sizeof(T))));
  if (t) {
    for (u32 i = 0; i < count; ++i) decode(raw + u64(i) * size, &t[i]);
  }
  if_free(&raw);
  *out = t;
  return t != nullptr;
}

void decodetoc(const u8 *p, hlptoc *e) {
  e->title = le32(p);
  e->headruns = le32(p + 4);
  e->text = le32(p + 8);
  e->bodyruns = le32(p + 12);
  e->topic = le32(p + 16);
  e->nheadruns = le16(p + 20);
  e->nbodyruns = le16(p + 22);
  e->related = le32(p + 24);
  e->level = p[28];
  e->nrelated = p[29];
}

void decodecmd(const u8 *p, hlpcmd *e) {
  e->name = le32(p);
  e->topic = le32(p + 4);
}

void decoderef(const u8 *p, hlpref *e) {
  e->topic = le32(p);
  e->anchor = s16(le16(p + 4));
}

// Checks one level of index entries: names inside the strings, references
// and sub-entries inside their tables.
bool checkidx(const hlprec *h, const hlpidx *e, u32 n, bool first) {
  for (u32 i = 0; i < n; ++i) {
    if (e[i].nrefs < 0 || e[i].nsubs < 0) return false;
    if (!nulended(h->idxstrs, h->idxstrsize, e[i].name)) return false;
    if (e[i].nrefs && !entries(e[i].refs, u16(e[i].nrefs), HLP_REFSIZE, h->nidxrefs)) return false;
    if (e[i].nsubs) {
      // Only first-level entries may have sub-entries, which keeps the index two levels deep. Both
      // refs and subs are byte offsets into their tables, not entry numbers.
      if (!first || !entries(e[i].subs, u16(e[i].nsubs), HLP_IDXSIZE, h->nidx2)) return false;
    }
  }
  return true;
}

}  // namespace

void hpdecoderun(const u8 *p, hlprun *r) {
  r->color = le32(p);
  r->font = p[4];
  r->size = p[5];
  r->style = p[6];
  r->start = s16(le16(p + 8));
  r->length = s16(le16(p + 10));
}

void hpdecoderel(const u8 *p, hlprel *r) {
  r->name = le32(p);
  r->topic = le32(p + 4);
}

// Each run must start where the one before it ended, the first at 0, so the runs cover the text
// without gap or overlap. Lengths 5, 0, 7 need starts 0, 5, 5 and give a *length of 12. On failure
// *length is left untouched.
u16 hpcheckruns(const hlprun *runs, u32 n, u16 nfonts, u32 *length) {
  u32 at = 0;
  for (u32 i = 0; i < n; ++i) {
    if (runs[i].start != s32(at) || runs[i].length < 0) return 0;
    if (runs[i].font >= nfonts) return 0;
    at += u32(runs[i].length);
    if (at > HLP_MAX16) return 0;
  }
  *length = at;
  return 1;
}

// The caller owns the block and releases it with if_free. *slot is set only once the whole read
// has succeeded, so a failure leaves it null; a count of 0 succeeds with null and ignores pos.
u16 getblk(hlprec *h, u32 count, u32 size, u8 **slot, u32 pos) {
  *slot = nullptr;
  if (count == 0) return 1;
  if (!fits(pos, count, size, h->filesize) || u64(count) * size > 0xFFFFFFFFu) return 0;
  u8 *b = static_cast<u8 *>(erralloc(count * size));
  if (!b) return 0;
  if (FLSetPos(&h->hfcb, s32(pos)) != FL_OK || FLRead(&h->hfcb, b, count * size) != FL_OK) {
    if_free(&b);
    return 0;
  }
  *slot = b;
  return 1;
}

u16 hpget_ftbl(hlprec *h) {
  u32 n = hdr(HH_FONTS + 4) & 0xFFFF;
  u32 pos = hdr(HH_FONTS);
  h->nfonts = 0;
  if (n > HLP_MAX16) return 0;
  if (n == 0) return 1;
  // Each name takes at least its length byte.
  if (!fits(pos, n, 1, h->filesize)) return 0;
  h->fonts = static_cast<lstr *>(erralloc(n * sizeof(lstr)));
  if (!h->fonts || FLSetPos(&h->hfcb, s32(pos)) != FL_OK) return 0;
  // The names vary in length and are read one after another from the current file position, so
  // nothing in this loop may move it.
  for (u32 i = 0; i < n; ++i) {
    u8 len;
    if (FLRead(&h->hfcb, &len, 1) != FL_OK) return 0;
    lstr s = static_cast<lstr>(erralloc(u32(len) + 1));
    if (!s) return 0;
    h->fonts[i] = s;
    // The count goes up as soon as the name is in the array, before its characters are read. If
    // that read fails, hpfreetbls frees exactly the names allocated so far and touches no unset
    // slot.
    h->nfonts = u16(i + 1);
    s[0] = len;
    if (len && FLRead(&h->hfcb, s + 1, len) != FL_OK) return 0;
  }
  return 1;
}

u16 get_toc(hlprec *h) {
  u32 ntopics = hdr(HH_TOC + 4), nruns = hdr(HH_HEADRUNS + 4);
  if (ntopics > HLP_MAX16 || nruns > 0xFFFFFFFFu / HLP_RUNSIZE) return 0;
  if (!gettable(h, ntopics, HLP_TOCSIZE, hdr(HH_TOC), &h->toc, decodetoc)) return 0;
  // hpchecktopic, called in the loop below, tests topic numbers against this count, so it has to
  // be set first.
  h->ntopics = u16(ntopics);
  if (!gettable(h, nruns, HLP_RUNSIZE, hdr(HH_HEADRUNS), &h->headruns, hpdecoderun)) return 0;
  h->nheadruns = nruns;
  u32 size = hdr(HH_TOCSTRS + 4);
  if (!getblk(h, size, 1, &h->tocstrs, hdr(HH_TOCSTRS))) return 0;
  h->tocstrsize = size;
  // Each title: its heading runs inside the table and well formed, its
  // characters and a NUL inside the contents strings.
  for (u32 t = 0; t < ntopics; ++t) {
    const hlptoc &e = h->toc[t];
    if (e.topic >= ntopics || e.nheadruns == 0) return 0;
    if (!entries(e.headruns, e.nheadruns, HLP_RUNSIZE, nruns)) return 0;
    u32 len;
    if (!hpcheckruns(h->headruns + e.headruns / HLP_RUNSIZE, e.nheadruns, h->nfonts, &len))
      return 0;
    // The text length comes from the heading runs. The sum is taken in 64 bits because a title
    // offset near the 32-bit limit would otherwise wrap and pass.
    if (u64(e.title) + len > size || !nulended(h->tocstrs, size, e.title)) return 0;
    if (!hpchecktopic(h, u16(t))) return 0;
  }
  return 1;
}

u16 get_idx(hlprec *h) {
  u32 n1 = hdr(HH_IDX1 + 4), n2 = hdr(HH_IDX2 + 4), nrefs = hdr(HH_IDXREFS + 4);
  // Each count is bounded before the two are added, since 0x80000000 + 0x80000000 would wrap to 0
  // in 32 bits.
  if (n1 > HLP_MAX16 || n2 > HLP_MAX16 || n1 + n2 > HLP_MAX16 || nrefs > 0xFFFFFFFFu / HLP_REFSIZE)
    return 0;
  if (!gettable(h, n1, HLP_IDXSIZE, hdr(HH_IDX1), &h->idx1, decodeidx)) return 0;
  h->nidx1 = u16(n1);
  if (!gettable(h, n2, HLP_IDXSIZE, hdr(HH_IDX2), &h->idx2, decodeidx)) return 0;
  h->nidx2 = n2;
  h->nidxall = u16(n1 + n2);
  if (!gettable(h, nrefs, HLP_REFSIZE, hdr(HH_IDXREFS), &h->idxrefs, decoderef)) return 0;
  h->nidxrefs = nrefs;
  u32 size = hdr(HH_IDXSTRS + 4);
  if (!getblk(h, size, 1, &h->idxstrs, hdr(HH_IDXSTRS))) return 0;
  h->idxstrsize = size;
  // The checks compare against idxstrsize, nidx2 and nidxrefs, so they wait until all the index
  // tables are loaded.
  if (!checkidx(h, h->idx1, n1, true) || !checkidx(h, h->idx2, n2, false)) return 0;
  for (u32 i = 0; i < nrefs; ++i) {
    // An anchor of -1 is allowed: the layout takes a negative anchor as no anchor.
    if (h->idxrefs[i].topic >= h->ntopics || h->idxrefs[i].anchor < -1) return 0;
  }
  return 1;
}

u16 get_cmd(hlprec *h) {
  u32 n = hdr(HH_CMDS + 4);
  if (n > HLP_MAX16) return 0;
  if (!gettable(h, n, HLP_CMDSIZE, hdr(HH_CMDS), &h->cmds, decodecmd)) return 0;
  h->ncmds = u16(n);
  u32 size = hdr(HH_CMDSTRS + 4);
  if (!getblk(h, size, 1, &h->cmdstrs, hdr(HH_CMDSTRS))) return 0;
  h->cmdstrsize = size;
  for (u32 i = 0; i < n; ++i) {
    if (h->cmds[i].topic >= h->ntopics) return 0;
    if (!lstrin(h->cmdstrs, size, h->cmds[i].name)) return 0;
    // The lookup halves the table: it must be in order.
    if (i && cwistrcmp(h->cmdstrs + h->cmds[i - 1].name, h->cmdstrs + h->cmds[i].name) >= 0)
      return 0;
  }
  return 1;
}

// Checks a topic's body and related entries in the file without keeping them; the buffers are
// temporary and freed on each path.
u16 hpchecktopic(hlprec *h, u16 topic) {
  if (topic >= h->ntopics) return 0;
  const hlptoc &e = h->toc[topic];
  u8 *raw = nullptr;
  u32 len = 0;
  if (e.nbodyruns) {
    if (!getblk(h, e.nbodyruns, HLP_RUNSIZE, &raw, e.bodyruns)) return 0;
    hlprun *runs = static_cast<hlprun *>(erralloc(u32(e.nbodyruns) * sizeof(hlprun)));
    bool ok = runs != nullptr;
    if (ok) {
      for (u32 i = 0; i < e.nbodyruns; ++i) hpdecoderun(raw + i * HLP_RUNSIZE, &runs[i]);
      ok = hpcheckruns(runs, e.nbodyruns, h->nfonts, &len);
    }
    if_free(&runs);
    if_free(&raw);
    if (!ok) return 0;
  }
  // The body's length is the sum of its run lengths, and 0 for a topic without body runs.
  if (!fits(e.text, len, 1, h->filesize)) return 0;
  if (e.nrelated == 0) return 1;
  if (!getblk(h, e.nrelated, HLP_RELSIZE, &raw, e.related)) return 0;
  // The names follow one another from the first entry's name position.
  hlprel first;
  hpdecoderel(raw, &first);
  // Only the first entry's name position is used; each later one follows from the length bytes. A
  // name at 1000 with length 6 puts the next at 1007.
  u64 at = first.name;
  bool ok = true;
  for (u32 i = 0; ok && i < e.nrelated; ++i) {
    hlprel r;
    hpdecoderel(raw + i * HLP_RELSIZE, &r);
    ok = r.topic < h->ntopics && at < h->filesize;
    u8 nlen = 0;
    if (ok) {
      ok = FLSetPos(&h->hfcb, s32(at)) == FL_OK && FLRead(&h->hfcb, &nlen, 1) == FL_OK;
      at += 1 + u64(nlen);
      // A name may end exactly at the end of the file, hence <= here but < for its length byte.
      ok = ok && at <= h->filesize;
    }
  }
  if_free(&raw);
  return ok;
}

// Pointers and counts are reset together, so h can be loaded again. Since hpreadtables starts with
// this call, a new h must have its pointers null and its counts zero beforehand.
void hpfreetbls(hlprec *h) {
  if (h->fonts) {
    for (u32 i = 0; i < h->nfonts; ++i) if_free(&h->fonts[i]);
  }
  if_free(&h->fonts);
  h->nfonts = 0;
  if_free(&h->toc);
  h->ntopics = 0;
  if_free(&h->headruns);
  h->nheadruns = 0;
  if_free(&h->tocstrs);
  h->tocstrsize = 0;
  if_free(&h->idx1);
  h->nidx1 = 0;
  if_free(&h->idx2);
  h->nidx2 = 0;
  h->nidxall = 0;
  if_free(&h->idxrefs);
  h->nidxrefs = 0;
  if_free(&h->idxstrs);
  h->idxstrsize = 0;
  if_free(&h->cmds);
  h->ncmds = 0;
  if_free(&h->cmdstrs);
  h->cmdstrsize = 0;
  if_free(&h->filename);
  h->filesize = 0;
}

s16 hpreadtables(hlprec *h, clstr name) {
  hpfreetbls(h);
  if (FLSetFCB(&h->hfcb, name, HLP_FILETYPE, FLM_READ) != FL_OK || FLOpen(&h->hfcb) != FL_OK) {
    FLFreeFCB(&h->hfcb);
    error(ERR_HLPOPEN);
    return 0;
  }
  bool ok = true;
  s32 size = FLGetEOF(&h->hfcb);
  ok = size >= s32(HLP_HEADER);
  // getblk checks its ranges against filesize, so this must be set before any table is read.
  h->filesize = ok ? u32(size) : 0;
  ok = ok && FLSetPos(&h->hfcb, 0) == FL_OK && FLRead(&h->hfcb, filhdr, HLP_HEADER) == FL_OK;
  ok = ok && memcmp(filhdr, HLP_SIGNATURE, HLP_SIGLEN) == 0;
  // The order matters: the contents check run fonts against nfonts, and the index and commands
  // check topics against ntopics. The first failure stops the chain, and what was loaded by then
  // is freed below.
  ok = ok && hpget_ftbl(h) && get_toc(h) && get_idx(h) && get_cmd(h);
  ok = ok && (h->filename = stralloc(name)) != nullptr;
  FLFreeFCB(&h->hfcb);
  if (!ok) {
    hpfreetbls(h);
    error(ERR_HLPBAD);
    return 0;
  }
  return 1;
}
