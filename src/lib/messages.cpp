// The message file and error recording.
#include "lib/messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/cmdfile.h"
#include "lib/ustr.h"


// Keeps a table of numbered texts read from a binary file, and records errors for later display.
// Loading builds a complete new table before replacing the current one, and the getters copy a
// text into the shared messagebuf. Error recording keeps separate state: the first error stays
// pending while later ones only raise the count. Its texts come from the commands file or a
// built-in phrase, not from this table.
const char *vorlex_dir = nullptr;

s16 mess_ranges = 0;
messrange *vorlex_mess = nullptr;
uchar messagebuf[LSTR_BUF + 1];

uchar scerrstr[LSTR_BUF];
s16 cerror = 0;
s16 lerror = 0;
u32 errcount = 0;
u32 lasterror = 0;

// ---- Message file ---------------------------------------------------------

namespace {

// Joins the bytes by hand, so neither the machine's byte order nor the alignment of p matters.
s16 get_s16(const uchar *p) {
  return static_cast<s16>(static_cast<u16>(p[0] | (p[1] << 8)));
}

void free_table(messrange *tab, s16 n) {
  if (!tab) return;
  for (s16 i = 0; i < n; ++i) {
    if (!tab[i].texts) continue;
    // Needs last >= first, which load_messages checks. The count is 32 bits wide because -32768 to
    // 32767 makes 65536 texts.
    u32 count = static_cast<u32>(tab[i].last - tab[i].first) + 1;
    for (u32 k = 0; k < count; ++k) if_free(&tab[i].texts[k]);
    if_free(&tab[i].texts);
  }
  vxfree(tab);
}

// Reads the whole file at path into a block from alloc; false on failure.
bool read_file(const std::string &path, uchar **data, u32 *size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<unsigned long long>(st.st_size) > 0x7FFFFFFFull) {
    close(fd);
    return false;
  }
  u32 n = static_cast<u32>(st.st_size);
  uchar *buf = static_cast<uchar *>(alloc(n));
  if (!buf) {
    close(fd);
    return false;
  }
  u32 got = 0;
  while (got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    // A read interrupted by a signal is tried again rather than taken as a failure.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // an error, or the file shrank under us
    got += static_cast<u32>(r);
  }
  close(fd);
  // A short read fails as a whole, so a partial file is not parsed.
  if (got != n) {
    vxfree(buf);
    return false;
  }
  *data = buf;
  *size = n;
  return true;
}

}  // namespace

void free_messages() {
  free_table(vorlex_mess, mess_ranges);
  vorlex_mess = nullptr;
  mess_ranges = 0;
}

// Parses into a new table and swaps it in only at the end, so a failure leaves the current table
// in place. A range count of 0 is valid and gives an empty table.
u16 load_messages(const uchar *data, u32 size) {
  if (!data || size < 2) return 0;
  s16 n = get_s16(data);
  if (n < 0) return 0;
  u32 pos = 2;
  messrange *tab = nullptr;
  if (n > 0) {
    tab = static_cast<messrange *>(alloc(static_cast<u32>(n) * sizeof(messrange)));
    if (!tab) return 0;
  }
  s16 built = 0;  // ranges whose fields are set (for freeing)
  bool ok = true;
  for (s16 i = 0; i < n && ok; ++i) {
    // pos never passes size, so size - pos cannot wrap; each check comes before the bytes are
    // used.
    if (size - pos < 4) { ok = false; break; }
    s16 first = get_s16(data + pos);
    s16 last = get_s16(data + pos + 2);
    pos += 4;
    if (last < first) { ok = false; break; }
    u32 count = static_cast<u32>(last - first) + 1;
    // Each text needs at least its length byte.
    if (size - pos < count) { ok = false; break; }
    lstr *texts = static_cast<lstr *>(alloc(count * sizeof(lstr)));
    if (!texts) { ok = false; break; }
    tab[i].first = first;
    tab[i].last = last;
    tab[i].texts = texts;
    built = i + 1;
    for (u32 k = 0; k < count; ++k) {
      if (size - pos < 1) { ok = false; break; }
      u32 len = data[pos];
      if (size - pos - 1 < len) { ok = false; break; }
      // The copy keeps its length byte but gets no closing NUL; the getters add that.
      lstr t = static_cast<lstr>(errmalloc(len + 1));
      if (!t) { ok = false; break; }
      std::memcpy(t, data + pos, len + 1);
      texts[k] = t;
      pos += len + 1;
    }
  }
  // The ranges must fill the data exactly. One range 10 to 11 with texts "Hi" and "" moves pos
  // from 2 to 6, 9 and 10, so size must be 10.
  if (ok && pos != size) ok = false;  // bytes after the last range
  if (!ok) {
    free_table(tab, built);
    return 0;
  }
  free_messages();
  vorlex_mess = tab;
  mess_ranges = n;
  return 1;
}

u16 read_messages() {
  if (!vorlex_dir) return 0;
  std::string path = std::string(vorlex_dir) + "/.vorlex_msgs";
  uchar *data = nullptr;
  u32 size = 0;
  if (!read_file(path, &data, &size)) return 0;
  u16 r = load_messages(data, size);
  // The texts were copied out, so the file block can go whether or not the load worked.
  vxfree(data);
  return r;
}

namespace {

// Returns a pointer into the table, good until the table is replaced or freed; null when no range
// holds n.
clstr find_message(s16 n) {
  for (s16 i = 0; i < mess_ranges; ++i) {
    const messrange &r = vorlex_mess[i];
    if (r.first <= n && n <= r.last) return r.texts[n - r.first];
  }
  return nullptr;
}

}  // namespace

lstr getmessage(s16 n) {
  clstr t = find_message(n);
  u16 len = t ? t[0] : 0;
  messagebuf[0] = static_cast<uchar>(len);
  if (len) std::memcpy(messagebuf + 1, t + 1, len);
  messagebuf[len + 1] = 0;
  return messagebuf;
}

// Puts the text at the start of messagebuf, without a length byte, and overwrites what an earlier
// getter call returned.
char *getcmessage(s16 n) {
  clstr t = find_message(n);
  u16 len = t ? t[0] : 0;
  if (len) std::memcpy(messagebuf, t + 1, len);
  messagebuf[len] = 0;
  return reinterpret_cast<char *>(messagebuf);
}

// ---- Error recording ------------------------------------------------------

void serror(clstr text, s16 code) {
  // Errors 5 and then 7 leave both codes at 5 and raise errcount by 2.
  if (cerror == 0) {
    if (text)
      ustrcpy(scerrstr, text);
    else
      scerrstr[0] = 0;
    cerror = code;
    lerror = code;
  }
  ++errcount;
}

void serrorc(const char *text, s16 code) {
  uchar buf[LSTR_BUF];
  // A local buffer is enough because serror copies the text into scerrstr.
  serror(c2pcopy(text, buf), code);
}

void error(u16 n) {
  uchar buf[LSTR_BUF + 1];
  if (cmdsloaded()) {
    serror(bufmess(n, buf), static_cast<s16>(n));
    return;
  }
  // No text table yet: a plain text naming the number.
  char digits[8];
  // Digits come out lowest first and are appended in reverse: 120 is stored as 0, 2, 1. The do
  // loop gives 0 its one digit.
  int k = 0;
  u16 v = n;
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  const char head[] = "Error ";
  u16 len = 0;
  for (const char *p = head; *p; ++p) buf[++len] = static_cast<uchar>(*p);
  while (k > 0) buf[++len] = static_cast<uchar>(digits[--k]);
  buf[0] = static_cast<uchar>(len);
  serror(buf, static_cast<s16>(n));
}

// Clears only the error state; the message table stays loaded.
void reset_errors() {
  scerrstr[0] = 0;
  cerror = 0;
  lerror = 0;
  errcount = 0;
  lasterror = 0;
}
