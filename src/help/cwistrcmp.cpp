// Comparison of command names: case and blanks do not count.
#include "help/hlpfile.h"
#include "lib/chars.h"

s32 cwistrcmp(clstr a, clstr b) {
  u32 i = 1, j = 1;
  const u32 la = a[0], lb = b[0];
  for (;;) {
    while (i <= la && (c_info[a[i]] & CC_BLANK)) ++i;
    while (j <= lb && (c_info[b[j]] & CC_BLANK)) ++j;
    if (i > la || j > lb) break;
    s32 ca = c_upper[a[i]], cb = c_upper[b[j]];
    if (ca != cb) return ca - cb;
    ++i;
    ++j;
  }
  if (i > la && j > lb) return 0;
  return i > la ? -1 : 1;
}
