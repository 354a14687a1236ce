// Reader of numbered-text sources; see textsrc.h for the format.
#include "textsrc.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "macroman.h"

namespace {

// Turns lines of tab-separated fields into a table of checked texts keyed by number. Each file is
// read whole, cut into numbered lines and parsed line by line: the text field is converted to Mac
// Roman first, and its conversions are then compared with those declared for the caller. A faulty
// line adds its reason to the shared error string and is skipped, so one run reports the faults of
// many lines. The table is shared by the files read together, which is how a number defined in two
// of them is noticed.
const char kConvLetters[] = "bqoxducspefgz";

// Letter of a conversion character, or 0 when it takes no argument (the
// formatted printing writes nothing for it).
char conv_letter(char c) {
  if (c == 'z') return 'z';  // a capital Z is not a conversion
  char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  // The test for zero is needed because strchr also finds the terminating NUL of the list.
  if (l != 'z' && l && std::strchr(kConvLetters, l)) return l;
  return 0;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex2(unsigned char c) {
  const char *d = "0123456789ABCDEF";
  return std::string("0x") + d[c >> 4] + d[c & 15];
}

// UTF-8 text with escapes to Mac Roman bytes.
bool convert_text(const std::string &in, std::string &out, std::string &why) {
  out.clear();
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '\\') {
      if (i + 1 >= in.size()) {
        why = "a backslash ends the text (write \\\\ for one)";
        return false;
      }
      char e = in[i + 1];
      switch (e) {
        case 't': out += '\t'; i += 2; break;
        case 'n': out += '\n'; i += 2; break;
        case 'r': out += '\r'; i += 2; break;
        case '\\': out += '\\'; i += 2; break;
        case 'x': {
          // An index past the end counts as a bad digit, so a text ending in "\x4" gives h = 4, l
          // = -1 and the same fault as a wrong character.
          int h = i + 2 < in.size() ? hexval(in[i + 2]) : -1;
          int l = i + 3 < in.size() ? hexval(in[i + 3]) : -1;
          if (h < 0 || l < 0) {
            why = "\\x needs two hexadecimal digits";
            return false;
          }
          // The byte goes out as it stands, without the Mac Roman mapping: "\xCA" gives 12 * 16 +
          // 10 = 202. Control codes refused when written raw can be given this way.
          out += static_cast<char>(h * 16 + l);
          i += 4;
          break;
        }
        default:
          why = std::string("unknown escape \\") + e;
          return false;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      why = "control character " + hex2(c) + " in the text (use an escape)";
      return false;
    }
    uint32_t cp;
    // next_utf8 moves i past the character, so its start is kept for the messages below.
    size_t at = i;
    if (!macroman::next_utf8(in, i, cp)) {
      why = "malformed UTF-8 at byte " + std::to_string(at + 1) + " of the text";
      return false;
    }
    int m = macroman::from_unicode(cp);
    if (m < 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
      why = std::string("character ") + buf + " (" + in.substr(at, i - at) +
            ") has no Mac Roman code";
      return false;
    }
    out += static_cast<char>(m);
  }
  return true;
}

// The letters of a CONV field ("-" gives none).
bool parse_conv(const std::string &conv, std::string &letters,
                std::string &why) {
  letters.clear();
  if (conv == "-") return true;
  if (conv.empty()) {
    why = "empty conversion field (write - for none)";
    return false;
  }
  // Works in pairs of '%' and letter, so "%s%d" gives "sd". A width as in "%5d" is refused, since
  // '5' lands where the letter must be, and so is a lone '%' at the end.
  for (size_t i = 0; i < conv.size(); i += 2) {
    char l = i + 1 < conv.size() ? conv_letter(conv[i + 1]) : 0;
    if (conv[i] != '%' || !l) {
      why = "bad conversion field \"" + conv +
            "\" (a sequence like %s%d, - for none, raw for unformatted)";
      return false;
    }
    letters += l;
  }
  return true;
}

}  // namespace

bool read_source_file(const std::string &path, std::string &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  // An empty file adds nothing here and still counts as read, with an empty result.
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

std::vector<SourceLine> source_lines(const std::string &data) {
  std::vector<SourceLine> lines;
  std::istringstream in(data);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before any line is skipped, so that messages give the line's place in the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only a '#' in the first column makes a comment; after a space it is data.
    if (!line.empty() && line[0] == '#') continue;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    lines.push_back({number, line});
  }
  return lines;
}

bool text_conversions(const std::string &text, std::string &letters,
                      std::string &why) {
  letters.clear();
  size_t i = 0, n = text.size();
  while (i < n) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    size_t start = i++;
    if (i < n && text[i] == '%') {
      ++i;
      continue;
    }
    // The optional parts are accepted in this order only: "%-5.2lf" passes '-', "5", ".2" and 'l',
    // then yields 'f'.
    if (i < n && text[i] == '-') ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    if (i < n && text[i] == '.') {
      ++i;
      while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    }
    if (i < n && (text[i] == 'l' || text[i] == 'L')) ++i;
    // Text that ends inside a conversion gives 0 here and is refused like an unknown letter.
    char l = i < n ? conv_letter(text[i]) : 0;
    if (!l) {
      why = "stray or unknown conversion at \"" +
            macroman::to_utf8(text.substr(start, i + 1 - start)) +
            "\" (write %% for a percent sign)";
      return false;
    }
    letters += l;
    ++i;
  }
  return true;
}

bool parse_text_source(const std::string &data, const std::string &name,
                       TextTable &out, std::string &err) {
  bool ok = true;
  auto fault = [&](int line, const std::string &why) {
    err += name + ":" + std::to_string(line) + ": " + why + "\n";
    ok = false;
  };
  for (const SourceLine &sl : source_lines(data)) {
    const std::string &line = sl.text;
    const int lineno = sl.number;
    size_t t1 = line.find('\t');
    // A missing tab carries npos on to t3, so the one test below catches a line with too few tabs.
    // Further tabs after the third belong to the note.
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    size_t t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
    if (t3 == std::string::npos) {
      fault(lineno, "expected four tab-separated fields: number, conversions, "
                    "text, note");
      continue;
    }
    std::string num = line.substr(0, t1);
    std::string conv = line.substr(t1 + 1, t2 - t1 - 1);
    std::string raw = line.substr(t2 + 1, t3 - t2 - 1);
    std::string note = line.substr(t3 + 1);

    long v = -1;
    // At most five digits keeps stol within range; 99999 still falls to the test below. Signs and
    // spaces are refused, while leading zeros pass, so "007" and "7" are the same number.
    if (!num.empty() && num.size() <= 5 &&
        num.find_first_not_of("0123456789") == std::string::npos)
      v = std::stol(num);
    if (v < 0 || v > 65535) {
      fault(lineno, "bad text number \"" + num + "\"");
      continue;
    }
    int number = static_cast<int>(v);
    if (note.find_first_not_of(" \t") == std::string::npos) {
      fault(lineno, "text " + num + " has no note of its use");
      continue;
    }
    std::string why, text;
    if (!convert_text(raw, text, why)) {
      fault(lineno, "text " + num + ": " + why);
      continue;
    }
    // Measured after conversion, since an escape or a UTF-8 sequence of several bytes shrinks to
    // one. The message file stores the length in a single byte.
    if (text.size() > 255) {
      fault(lineno, "text " + num + " is " + std::to_string(text.size()) +
                        " bytes long (at most 255)");
      continue;
    }
    if (conv != "raw") {
      std::string want, have;
      if (!parse_conv(conv, want, why)) {
        fault(lineno, "text " + num + ": " + why);
        continue;
      }
      if (!text_conversions(text, have, why)) {
        fault(lineno, "text " + num + ": " + why);
        continue;
      }
      // Order counts as well as kind: a text "%d of %s" gives "ds" and does not match a CONV of
      // "%s%d".
      if (want != have) {
        auto show = [](const std::string &l) {
          if (l.empty()) return std::string("none");
          std::string s;
          for (char c : l) s += std::string("%") + c;
          return s;
        };
        fault(lineno, "text " + num + " holds conversions " + show(have) +
                          " but the caller passes " + show(want));
        continue;
      }
    }
    // The first definition stays in the table. Entries already in out when the call begins count
    // too.
    auto it = out.find(number);
    if (it != out.end()) {
      fault(lineno, "text " + num + " is defined twice (first at " +
                        it->second.file + ":" +
                        std::to_string(it->second.line) + ")");
      continue;
    }
    // Reached only after every check of the line has passed, so a refused line leaves no entry
    // behind.
    TextEntry &e = out[number];
    e.text = text;
    e.conv = conv;
    e.note = note;
    e.file = name;
    e.line = lineno;
  }
  return ok;
}

bool read_text_sources(const std::vector<std::string> &files, TextTable &out,
                       std::string &err) {
  bool ok = true;
  // A file that cannot be read or has faults does not stop the loop, so the later files are still
  // checked.
  for (const std::string &f : files) {
    std::string data;
    if (!read_source_file(f, data)) {
      err += f + ": cannot be read\n";
      ok = false;
      continue;
    }
    if (!parse_text_source(data, f, out, err)) ok = false;
  }
  return ok;
}

bool read_text_sources(const std::vector<std::string> &files,
                       std::map<int, std::string> &out, std::string &err) {
  TextTable table;
  // Reads into a table of its own, so out is untouched on failure. On success, numbers already in
  // out are overwritten and its other entries stay.
  if (!read_text_sources(files, table, err)) return false;
  for (auto &[n, e] : table) out[n] = e.text;
  return true;
}
