// UTF-8 <-> Mac Roman (the internal character set) for the build tools.
// Code 219 is the currency sign; the euro sign is accepted for it as well.
#pragma once
#include <cstdint>
#include <string>

#include "lib/macroman.h"

namespace macroman {

// Mac Roman code of a code point, or -1 when Mac Roman lacks it.
inline int from_unicode(uint32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp == 0x20AC) return 0xDB;
  for (int i = 0; i < 128; ++i)
    if (macroman_high[i] == cp) return 0x80 + i;
  return -1;
}

inline uint32_t to_unicode(unsigned char c) {
  return macroman_unicode(c);
}

// Decodes one UTF-8 sequence at s[i], advancing i. Returns false for a
// malformed, overlong or surrogate sequence.
inline bool next_utf8(const std::string &s, size_t &i, uint32_t &cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra;
  uint32_t min;
  if (c < 0x80) { cp = c; ++i; return true; }
  if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; min = 0x10000; }
  else return false;
  if (i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += extra + 1;
  return true;
}

inline void append_utf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Mac Roman bytes to UTF-8.
inline std::string to_utf8(const std::string &mac) {
  std::string out;
  for (unsigned char c : mac) append_utf8(out, to_unicode(c));
  return out;
}

// UTF-8 to Mac Roman bytes; false for malformed text or a character that
// Mac Roman lacks.
inline bool from_utf8(const std::string &utf8, std::string &out) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp;
    if (!next_utf8(utf8, i, cp)) return false;
    int c = from_unicode(cp);
    if (c < 0) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace macroman
