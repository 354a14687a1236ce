// Generates the message file ".vorlex_msgs" from its text source.
//
//   mkmsgs OUTPUT SOURCE...
//
// Layout (little-endian): s16 range count, then per range s16 first, s16 last
// and last-first+1 texts (length byte + characters). Each run of consecutive
// numbers becomes one range. A bad source is refused with the reason on
// standard error and exit status 1; the output is then left as it was.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "textsrc.h"

namespace {

// Messages the program fetches by number, with the conversions its callers
// pass ("" none). A source must define each with exactly these.
struct Required {
  int first, last;
  const char *conv;
};

const Required kRequired[] = {
    {9, 9, ""},      // no memory at start-up (standard error)
    {11, 11, ""},    // start-up-sheet command
    {12, 12, ""},    // open command prefix for command-line files
    {13, 13, ""},    // Control+Insert command
    {14, 14, ""},    // name of the commands file
    {15, 16, ""},    // file dialog title words
    {17, 21, ""},    // printer-description keywords
    {24, 26, ""},
    {28, 34, ""},
    {35, 40, ""},    // quick-key label words
    {41, 42, "d"},   // function-key labels
    {43, 49, ""},    // window and dialog titles
    {55, 60, ""},    // colour names
    {67, 67, "s"},   // file error with the system's text
    {68, 68, "d"},   // file error with the error number
    {69, 72, ""},    // special-key and dialog commands
    {73, 73, "d"},   // clip stack fault (standard error)
    {75, 76, ""},
    {77, 77, "s"},   // overwrite question
    {79, 79, "d"},   // print dialog printer selection
    {80, 80, "s"},   // retry question
    {81, 84, ""},    // start-up failures (standard error)
    {86, 90, ""},
    {93, 94, ""},    // current directory warnings
    {97, 97, "s"},   // colour name that does not parse
    {99, 116, ""},   // colour warning, titles, About box texts
    {156, 156, "s"}, // usage: program name
    {157, 159, ""},  // usage lines
    {167, 167, "s"}, // usage: the unknown option
    {169, 170, ""},
    {172, 172, "s"}, // file does not exist
    {173, 178, ""},
    {190, 191, ""},  // About box fonts
    {196, 197, ""},
};

// Printer-description keywords: single upper-case words.
bool is_keyword_message(int n) {
  return (n >= 17 && n <= 21) || (n >= 24 && n <= 26) || (n >= 28 && n <= 34);
}

std::string letters_of(const std::string &conv) {
  std::string l;
  if (conv == "-" || conv == "raw") return l;
  for (size_t i = 1; i < conv.size(); i += 2) l += static_cast<char>(tolower(conv[i]));
  return l;
}

bool check(const TextTable &t, std::string &err) {
  bool ok = true;
  auto fault = [&](int n, const std::string &why) {
    err += "message " + std::to_string(n) + ": " + why + "\n";
    ok = false;
  };
  for (const auto &[n, e] : t)
    if (n > 32767) {
      err += e.file + ":" + std::to_string(e.line) + ": message " +
             std::to_string(n) + " is above 32767\n";
      ok = false;
    }
  for (const Required &r : kRequired)
    for (int n = r.first; n <= r.last; ++n) {
      auto it = t.find(n);
      if (it == t.end()) {
        fault(n, "missing");
        continue;
      }
      const TextEntry &e = it->second;
      std::string where = e.file + ":" + std::to_string(e.line) + ": ";
      if (letters_of(e.conv) != r.conv) {
        std::string want;
        for (const char *c = r.conv; *c; ++c) want += std::string("%") + *c;
        fault(n, where + "the program passes " +
                     (want.empty() ? std::string("no arguments") : want) +
                     ", the source says " + e.conv);
      }
      if (e.text.empty()) fault(n, where + "empty");
      if (is_keyword_message(n))
        for (char c : e.text)
          if (c < 'A' || c > 'Z') {
            fault(n, where + "a keyword must be one upper-case word");
            break;
          }
      if (n == 14 && e.text.find('/') != std::string::npos)
        fault(n, where + "the commands file name must not hold a '/'");
    }
  return ok;
}

void put16(std::string &out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

std::string build(const TextTable &t) {
  std::string body;
  int ranges = 0;
  auto it = t.begin();
  while (it != t.end()) {
    int first = it->first, last = first;
    std::string texts;
    while (it != t.end() && it->first == last + (texts.empty() ? 0 : 1)) {
      last = it->first;
      texts += static_cast<char>(it->second.text.size());
      texts += it->second.text;
      ++it;
    }
    put16(body, first);
    put16(body, last);
    body += texts;
    ++ranges;
  }
  std::string out;
  put16(out, ranges);
  return out + body;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkmsgs OUTPUT SOURCE...\n");
    return 2;
  }
  std::vector<std::string> sources(argv + 2, argv + argc);
  TextTable table;
  std::string err;
  bool ok = read_text_sources(sources, table, err);
  if (ok) ok = check(table, err);
  if (ok && table.size() > 32767) {
    err += "too many messages\n";
    ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "mkmsgs: the message source is refused:\n%s",
                 err.c_str());
    return 1;
  }
  std::string data = build(table);
  std::string out = argv[1];
  std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    f.close();
    if (!f) {
      std::fprintf(stderr, "mkmsgs: cannot write %s\n", tmp.c_str());
      std::remove(tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "mkmsgs: cannot replace %s\n", out.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
