// Heap blocks and length-prefixed strings.
//
// A length-prefixed string (lstr) is one length byte (0..255) followed by
// that many characters; a buffer receiving one holds LSTR_BUF (256) bytes.
// No operation here ever makes a string longer than 255 characters or writes
// past the 256 bytes of a destination string buffer.
//
// Reporting allocators call no_more_memory() on failure, which records
// error 21 once per failed call; alloc() is the only silent one.
#pragma once
#include "lib/vxtypes.h"

// ---- Allocation -----------------------------------------------------------

void *alloc(u32 n);      // n zero bytes; null on failure, no report
void *erralloc(u32 n);   // n zero bytes; on failure the report and null
void *errmalloc(u32 n);  // n bytes, only the last (n-1) set to 0; report, null
void no_more_memory();   // records error 21

// Frees a block from this layer (null is fine). Prefer if_free.
void vxfree(const void *p);

// Frees *p when not null and sets *p to null.
template <class T> inline void if_free(T **p) {
  if (*p) {
    vxfree(static_cast<const void *>(*p));
    *p = nullptr;
  }
}

// Untyped forms of the pointer-slot operations; use the templates below.
u16 vx_lbrealloc(void **p, u32 oldsize, u32 newsize);
u16 vx_alloccpy(const void *src, void **dest, u32 n);

// Resizes *p from oldsize to newsize bytes, zero-filling the bytes from
// oldsize up. newsize 0 frees *p (leaves null). Returns 1; on failure the
// report, *p unchanged, 0.
template <class T> inline u16 lbrealloc(T **p, u32 oldsize, u32 newsize) {
  void *q = const_cast<void *>(static_cast<const void *>(*p));
  u16 r = vx_lbrealloc(&q, oldsize, newsize);
  *p = static_cast<T *>(q);
  return r;
}

// *dest becomes a new copy of n bytes of src (null when src is null or n is
// 0). Returns 1; on failure *dest null, the report, 0.
template <class T> inline u16 alloccpy(const void *src, T **dest, u32 n) {
  void *q = nullptr;
  u16 r = vx_alloccpy(src, &q, n);
  *dest = static_cast<T *>(q);
  return r;
}

lstr stralloc(clstr s);          // new copy of s; null after the report
lstr strnalloc(clstr s, s16 n);  // new copy of the first min(n, len) chars
// Replaces the string in *slot by a copy of s. On failure returns 0 and
// leaves *slot and its string untouched; else frees the old one, returns 1.
u16 restralloc(lstr *slot, clstr s);

// Test hook: after `after` more successful allocations, the next one fails
// (once), as if memory were exhausted. A negative value switches it off.
// Covers every allocator of this file (alloc, erralloc, errmalloc,
// lbrealloc, alloccpy, stralloc, strnalloc, restralloc).
void vxfailalloc(s32 after);

// ---- Length-prefixed strings (positions are 1-based) ---------------------

u16 ustrcpy(lstr d, clstr s);
u16 ustrncpy(lstr d, clstr s, u16 n);
u16 ustrcat(lstr d, clstr s);            // cut so d stays <= 255
u16 ustrncat(lstr d, clstr s, u16 n);    // min(n, len s) chars, cut at 255
void ustrrep(lstr d, clstr s, s32 n);    // s repeated n times, cut at 255
// Inserts c before position p (clamped to 1..len+1); nothing when d is
// already 255 long.
void chrins(lstr s, u16 p, uchar c);
// Inserts t before position p (clamped to 1..len+1), cutting t so that s
// stays <= 255.
void ustrinsert(lstr s, clstr t, u16 p);
s16 ustrcmp(clstr s, clstr t);   // shorter first, then bytes
s16 ustrrank(clstr s, clstr t);  // plain lexicographic
u16 instr(clstr s, clstr t);     // position of t in s, 0 when absent/empty
lstr trim(lstr s);               // drop outer blanks, squeeze inner runs
lstr rmspace(lstr s);            // drop trailing blanks
// NUL-terminated text to lstr in the same memory; at most 255 characters are
// kept (the text is cut, and the length byte says so).
lstr c2pstr(char *text);
char *p2ccopy(clstr s, char *buf);          // buf needs len+1 bytes (256)
lstr c2pcopy(const char *text, lstr buf);   // at most 255 chars; buf 256
char *strindex(char *text, int c);
const char *strindex(const char *text, int c);
// Turns CR LF and lone LF into CR in n bytes of buf, stores a NUL after the
// result (buf must hold n+1 bytes) and returns the new length; -1 when a NUL
// is among the n bytes.
s32 strfixeol(uchar *buf, u32 n);
s16 cmpmem(const void *a, const void *b, u32 n);
s16 cmpints(const u16 *a, const u16 *b, u32 n);
u32 cpyints(const u16 *src, u16 *dst, u32 n);
void setints(u16 *d, u32 n, u16 v);
void getdouble(const void *src, void *dst);  // 8 bytes, reversed order
