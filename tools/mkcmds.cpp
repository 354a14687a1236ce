// mkcmds: checks the readable source of the commands file and writes the
// binary commands file and the C++ header of token numbers.
//
//   mkcmds SRCDIR OUTFILE HEADER [DUMP]
//
// SRCDIR holds tokens.txt, grammar.txt and texts-*.txt. Any rule broken by
// the source is reported on standard error ("file:line: reason") and nothing
// is written; the exit status is then 1. DUMP, when given, receives a plain
// listing of what was written (keywords, nodes, texts) for the tests.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/chars.h"
#include "macroman.h"
#include "textsrc.h"

namespace {

std::string errs;
void fault(const std::string &where, const std::string &why) {
  errs += where + ": " + why + "\n";
}

// ---- Fixed knowledge of the program --------------------------------------

const int NTOK = 421;

bool is_count_token(int t) {
  return t == 27 || t == 134 || t == 135 || t == 143 || (t >= 161 && t <= 170);
}

// Class the byte code fixes for token t, -1 when only the function rules
// apply, -2 when a set of classes is allowed (checked separately).
int fixed_class(int t) {
  if (t <= 7) return t & 3;
  if (t == 8) return 4;
  if (t == 9 || t == 10) return 5;
  if (t >= 11 && t <= 18) return 6 + ((t - 11) & 3);
  if (t == 19) return 10;
  if (t == 20 || t == 21) return 11;
  if (t == 22 || t == 23) return 13;
  if (t == 24) return 12;
  if (t == 25) return 13;
  if (t == 26) return 14;
  if (t == 27) return 15;
  if (t == 28 || t == 29) return 28;
  if (t == 30) return 27;
  if (t == 31 || t == 32 || t == 40 || t == 41) return 27;  // no operand
  if (t == 33 || t == 34) return -2;                          // u8 count
  if (t == 35) return 38;
  if (t == 36) return 29;
  if (t == 37) return 30;
  if (t == 38) return 31;
  if (t == 39) return 32;
  if (t >= 42 && t <= 45) return 16;
  if (t == 50 || t == 51 || t == 56) return 18;
  if (t >= 46 && t <= 62) return 17;
  if (t >= 63 && t <= 72) return 19;
  if (t == 235) return 42;
  if (t >= 236 && t <= 241) return 27;
  if (t == 242 || t == 244 || t == 245 || t == 246) return 28;
  if (t == 243) return 39;
  if (t >= 247 && t <= 252) return 27;
  if (t == 253) return 42;
  if (t == 254) return -2;  // one-byte skip
  if (t == 255) return 33;
  return -1;
}

bool one_byte_skip_class(int c) { return c == 36 || c == 37 || c == 41; }

// Functions whose results change without any cell changing.
bool must_be_volatile(int t) {
  return t == 84 || t == 95 || (t >= 157 && t <= 160) || t == 210 ||
         t == 211 || t == 228 || t == 229 || t == 230 ||
         (t >= 256 && t <= 420 && t != 400);
}

// Reference-mode bits that the functions' arguments need.
int required_ref_bits(int t) {
  if (t == 83 || t == 208 || t == 209 || t == 214 || t == 227 || t == 231 ||
      t == 232)
    return 0x20;
  if (t >= 85 && t <= 94) return 0xA0;
  if (t == 213 || t == 215) return 0x40;
  int s = t - 256;
  if (s == 28 || s == 29 || s == 37 || s == 146 || s == 147 || s == 148)
    return 0x20;
  return 0;
}

// Lotus formula opcodes and the token each stands for.
const struct {
  int op, tok;
} lotus_table[] = {
    {0x08, 50},  {0x09, 46},  {0x0A, 47},  {0x0B, 48},  {0x0C, 49},
    {0x0D, 52},  {0x0E, 57},  {0x0F, 62},  {0x10, 61},  {0x11, 59},
    {0x12, 60},  {0x13, 58},  {0x14, 54},  {0x15, 55},  {0x16, 56},
    {0x17, 51},  {0x18, 53},  {0x1F, 145}, {0x20, 144}, {0x21, 147},
    {0x22, 149}, {0x23, 196}, {0x24, 194}, {0x25, 193}, {0x26, 78},
    {0x27, 203}, {0x28, 200}, {0x29, 204}, {0x2A, 205}, {0x2B, 199},
    {0x2C, 198}, {0x2D, 197}, {0x2E, 192}, {0x2F, 154}, {0x30, 143},
    {0x31, 80},  {0x32, 79},  {0x33, 73},  {0x34, 74},  {0x35, 157},
    {0x36, 108}, {0x37, 95},  {0x38, 123}, {0x39, 125}, {0x3A, 119},
    {0x3B, 142}, {0x3C, 99},  {0x3D, 101}, {0x3E, 103}, {0x3F, 155},
    {0x40, 117}, {0x41, 109}, {0x42, 110}, {0x43, 111}, {0x44, 81},
    {0x45, 82},  {0x46, 173}, {0x47, 177}, {0x48, 185}, {0x49, 190},
    {0x4A, 171}, {0x4B, 172}, {0x4C, 188}, {0x4D, 98},  {0x4E, 112},
    {0x50, 167}, {0x51, 161}, {0x52, 162}, {0x53, 164}, {0x54, 163},
    {0x55, 215}, {0x56, 135}, {0x57, 169}, {0x58, 165}, {0x59, 134},
    {0x5A, 213}, {0x5B, 91},  {0x5C, 85},  {0x5D, 86},  {0x5E, 88},
    {0x5F, 87},  {0x60, 93},  {0x61, 89},  {0x62, 214}, {0x63, 208},
    {0x64, 209}, {0x65, 187}, {0x66, 180}, {0x67, 174}, {0x68, 183},
    {0x69, 184}, {0x6A, 191}, {0x6B, 179}, {0x6D, 176}, {0x6E, 176},
    {0x6F, 231}, {0x70, 232}, {0x71, 181}, {0x73, 210}, {0x74, 127},
    {0x75, 129}, {0x76, 118}, {0x77, 128}, {0x78, 131}, {0x79, 130},
};

// Texts the program asks for, with the conversions their callers pass
// ("*": not checked here, the text's own CONV stands).
const struct {
  int n;
  const char *conv;
} required_texts[] = {
    {1, "-"},     {2, "-"},     {3, "-"},     {4, "-"},     {5, "-"},
    {6, "-"},     {7, "-"},     {8, "-"},     {9, "-"},     {10, "-"},
    {11, "-"},    {12, "-"},    {13, "-"},    {14, "-"},    {18, "-"},
    {19, "-"},    {20, "-"},    {21, "-"},    {22, "-"},    {23, "-"},
    {24, "-"},    {25, "-"},    {26, "-"},    {27, "-"},    {28, "-"},
    {29, "-"},    {31, "-"},    {37, "-"},    {40, "-"},    {41, "-"},
    {42, "-"},    {43, "-"},    {47, "-"},    {48, "-"},    {49, "-"},
    {50, "-"},    {51, "-"},    {52, "-"},    {53, "-"},    {54, "-"},
    {55, "-"},    {56, "-"},    {57, "-"},    {58, "-"},    {59, "-"},
    {60, "-"},    {61, "-"},    {62, "-"},    {63, "-"},    {64, "-"},
    {66, "-"},    {100, "%s"},  {101, "-"},   {102, "-"},   {103, "-"},
    {104, "-"},   {105, "-"},   {106, "-"},   {107, "-"},   {108, "-"},
    {109, "-"},   {110, "-"},   {115, "-"},   {200, "-"},   {201, "-"},
    {202, "-"},   {203, "-"},   {204, "-"},   {520, "-"},   {521, "-"},
    {1001, "-"},  {1003, "-"},  {1004, "-"},  {1005, "-"},  {1006, "-"},
    {1007, "-"},  {1008, "%d"}, {1009, "%s"}, {1010, "-"},  {1011, "-"},
    {1012, "-"},  {1013, "-"},  {1014, "-"},  {1015, "-"},  {1016, "-"},
    {1017, "-"},  {1018, "-"},  {1019, "-"},  {1020, "-"},  {1021, "-"},
    {1024, "-"},  {1025, "-"},  {1026, "-"},  {1027, "-"},  {1028, "-"},
    {1029, "-"},  {1030, "-"},  {1031, "-"},  {1032, "-"},  {1033, "-"},
    {1036, "-"},  {1037, "-"},  {1038, "-"},  {1039, "-"},  {1040, "-"},
    {1041, "-"},  {1042, "-"},  {1043, "-"},  {1044, "-"},  {1045, "-"},
    {1046, "-"},  {1047, "-"},  {1048, "-"},  {1050, "%s"}, {1051, "-"},
    {1052, "-"},  {1053, "-"},  {1054, "-"},  {1055, "-"},  {1056, "-"},
    {1057, "-"},  {1058, "-"},  {1070, "-"},  {1075, "-"},  {1079, "-"},
    {1080, "%d"}, {1086, "%d"}, {1087, "-"},  {1099, "-"},  {1119, "-"},
    {1200, "-"},  {1201, "-"},  {1202, "-"},  {1203, "-"},  {1204, "-"},
    {1205, "-"},  {1206, "-"},  {1207, "-"},  {1208, "-"},  {1209, "-"},
    {1210, "-"},  {1211, "%d"}, {1212, "-"},  {1213, "-"},  {1214, "-"},
    {1215, "-"},  {1216, "-"},  {1217, "-"},  {1218, "-"},  {1219, "-"},
    {1220, "-"},  {1221, "-"},  {1222, "-"},  {1223, "-"},  {1224, "-"},
    {1225, "-"},  {1226, "-"},  {1247, "%d%d"}, {1248, "-"},  {1249, "-"},
    {1250, "-"},  {1251, "-"},  {1252, "-"},  {1253, "-"},  {1254, "-"},
    {1255, "-"},  {1256, "-"},  {1257, "-"},  {1258, "-"},  {1264, "-"},
    {1265, "-"},  {1268, "-"},  {1269, "-"},  {1270, "-"},  {1271, "-"},
    {1272, "-"},  {1274, "-"},  {1279, "-"},  {1280, "-"},  {1281, "%s"},
    {1282, "-"},  {1283, "-"},
    // worksheet window: edit bar, size drags, selection recorder
    {1034, "%s%s"}, {1035, "%s%s"}, {1076, "-"}, {1077, "-"}, {1091, "-"},
    {1092, "-"}, {1093, "%s%s%d"}, {1094, "-"}, {1095, "-"}, {1227, "%s"},
    {1228, "%d"}, {1229, "-"}, {1230, "-"}, {1231, "-"}, {1232, "-"},
    {1233, "-"}, {1234, "-"}, {1235, "-"}, {1236, "-"}, {1237, "%d%s"},
    {1239, "-"}, {1240, "-"}, {1241, "-"}, {1242, "-"}, {1243, "-"},
    {1244, "-"}, {1245, "-"}, {1246, "-"}, {1261, "-"}, {1345, "-"},
};

// The 46 custom-format keywords, texts 1600-1645 (a "%" keyword is raw).
const int first_format_keyword = 1600, last_format_keyword = 1645;
// Keyword pairs that may share one text. The month number keywords 14, 15
// directly after an hour read as the minutes 4, 5; the hour keywords 6, 7 and
// 31, 32 all read as the hour.
const struct {
  int lo, hi;
} shared_format_keywords[] = {{4, 14}, {5, 15}, {6, 31}, {7, 32}};

// Word lists: texts of words each preceded by exactly one blank.
const struct {
  int n, words;
} word_lists[] = {
    {103, 20}, {104, 11}, {200, 13}, {201, 7}, {202, 4},
    {203, 17}, {204, 6},  {520, 9},
};

// Keyword matching folds case through the program's own case map.
unsigned char fold(unsigned char c) { return ::c_upper[c]; }

std::string upper(const std::string &s) {
  std::string r = s;
  for (char &c : r) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  return r;
}

bool starts_with(const std::string &s, const std::string &p, bool exact) {
  if (p.size() > s.size()) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(s[i]);
    unsigned char b = static_cast<unsigned char>(p[i]);
    if (exact ? a != b : fold(a) != fold(b)) return false;
  }
  return true;
}

// ---- Reading the sources --------------------------------------------------

std::vector<std::string> split_tabs(const std::string &line) {
  std::vector<std::string> f;
  size_t s = 0;
  for (;;) {
    size_t t = line.find('\t', s);
    f.push_back(line.substr(s, t == std::string::npos ? t : t - s));
    if (t == std::string::npos) break;
    s = t + 1;
  }
  return f;
}

bool parse_int(const std::string &s, long lo, long hi, long &v) {
  if (s.empty()) return false;
  char *end = nullptr;
  errno = 0;
  long r = std::strtol(s.c_str(), &end, 0);
  if (errno || *end || r < lo || r > hi) return false;
  // Only decimal or 0x hex.
  if (s.size() > 1 && s[0] == '0' && s[1] != 'x' && s[1] != 'X') return false;
  v = r;
  return true;
}

bool is_ident(const std::string &s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
    return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

struct Token {
  bool defined = false;
  std::string id, name;  // name in Mac Roman
  int min = 0, max = 0, cls = 0, special = 0, lotus = 0;
  std::string where;
};

void read_tokens(const std::string &path, std::vector<Token> &toks) {
  std::string data;
  if (!read_source_file(path, data)) {
    fault(path, "cannot be read");
    return;
  }
  for (const SourceLine &sl : source_lines(data)) {
    const std::string &line = sl.text;
    const int lineno = sl.number;
    std::string where = path + ":" + std::to_string(lineno);
    std::vector<std::string> f = split_tabs(line);
    if (f.size() != 9) {
      fault(where, "expected nine tab-separated fields: number, id, name, "
                   "min, max, class, special, lotus, note");
      continue;
    }
    long n, mn, mx, cls, sp, lo;
    if (!parse_int(f[0], 0, 65535, n)) {
      fault(where, "bad token number \"" + f[0] + "\"");
      continue;
    }
    if (n >= NTOK) {
      fault(where, "token " + f[0] + " lies above 420");
      continue;
    }
    if (!parse_int(f[3], 0, 255, mn) || !parse_int(f[4], 0, 255, mx) ||
        !parse_int(f[5], 0, 255, cls) || !parse_int(f[6], 0, 255, sp) ||
        !parse_int(f[7], 0, 255, lo)) {
      fault(where, "token " + f[0] + ": min, max, class, special and lotus "
                   "must be numbers 0-255");
      continue;
    }
    if (f[8].find_first_not_of(" ") == std::string::npos) {
      fault(where, "token " + f[0] + " has no note");
      continue;
    }
    Token &t = toks[n];
    if (t.defined) {
      fault(where, "token " + f[0] + " is defined twice (first at " + t.where + ")");
      continue;
    }
    std::string name;
    for (size_t i = 0; i < f[2].size();) {
      uint32_t cp;
      if (!macroman::next_utf8(f[2], i, cp)) {
        fault(where, "token " + f[0] + ": name is not UTF-8");
        name.clear();
        break;
      }
      int m = macroman::from_unicode(cp);
      if (m < 0) {
        fault(where, "token " + f[0] + ": name has a character the internal "
                     "character set lacks");
        break;
      }
      name += static_cast<char>(m);
    }
    t.defined = true;
    t.id = f[1];
    t.name = name;
    t.min = static_cast<int>(mn);
    t.max = static_cast<int>(mx);
    t.cls = static_cast<int>(cls);
    t.special = static_cast<int>(sp);
    t.lotus = static_cast<int>(lo);
    t.where = where;
  }
}

struct Node {
  int kind = 0;  // 0 keyword, 1 emit, 2 argument, 3 fragment, 4 fragment use
  std::string word;
  int value = 0;   // emit byte or argument type
  int group = -1;  // terminal group byte
  std::vector<int> kids;
  std::string where;
  bool frag = false;  // read inside a fragment
};

struct Grammar {
  std::vector<Node> nodes;  // as read
  std::vector<int> roots;
  std::map<std::string, int> frags;  // fragment name -> its node
  std::map<std::string, int> groups, subs;
};

bool keyword_ok(const std::string &w) {
  if (w.size() == 1) return w[0] > ' ';
  for (char c : w)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'))
      return false;
  return !w.empty();
}

// 1 when the node or one below it completes with the group of its use.
bool has_placeholder(const Grammar &g, int i, std::map<int, bool> &memo) {
  auto it = memo.find(i);
  if (it != memo.end()) return it->second;
  memo[i] = false;
  bool r = g.nodes[i].group == -2;
  for (int k : g.nodes[i].kids) r = has_placeholder(g, k, memo) || r;
  return memo[i] = r;
}

// The node with the group of its use filled in: shared when nothing below
// it waits for a group, else copied once per group.
int instantiate(Grammar &g, int i, int group, std::map<std::pair<int, int>, int> &made,
                std::map<int, bool> &ph) {
  if (!has_placeholder(g, i, ph)) return i;
  auto key = std::make_pair(i, group);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  Node copy = g.nodes[i];
  if (copy.group == -2) copy.group = group;
  copy.frag = false;
  int idx = static_cast<int>(g.nodes.size());
  made[key] = idx;
  g.nodes.push_back(copy);
  std::vector<int> kids;
  for (int k : g.nodes[idx].kids) kids.push_back(instantiate(g, k, group, made, ph));
  g.nodes[idx].kids = kids;
  return idx;
}

// Replaces every fragment use by the fragment's children (themselves
// expanded), so that a node takes them as its own. Cycles are refused.
bool expand_kids(Grammar &g, int i, std::vector<int> &state) {
  // state: 0 not done, 1 in progress, 2 done
  if (state.size() < g.nodes.size()) state.resize(g.nodes.size(), 2);
  if (state[i] == 2) return true;
  if (state[i] == 1) return false;
  state[i] = 1;
  std::vector<int> out;
  const std::vector<int> kids0 = g.nodes[i].kids;
  for (int k : kids0) {
    const Node c = g.nodes[k];  // a copy: instantiating grows the node table
    if (c.kind != 4) {
      out.push_back(k);
      continue;
    }
    auto it = g.frags.find(c.word);
    if (it == g.frags.end()) {
      fault(c.where, "unknown fragment \"" + c.word + "\"");
      continue;
    }
    if (!expand_kids(g, it->second, state)) {
      fault(c.where, "fragment " + c.word + " uses itself (a fragment cycle)");
      state[i] = 2;
      return true;
    }
    std::vector<int> fk = g.nodes[it->second].kids;
    std::map<int, bool> ph;
    bool waits = false;
    for (int f : fk) waits = has_placeholder(g, f, ph) || waits;
    if (waits && c.group == -1) {
      fault(c.where, "fragment " + c.word + " completes commands: its use needs \"=G\"");
      continue;
    }
    if (!waits && c.group >= 0)
      fault(c.where, "fragment " + c.word + " completes no command: \"=G\" has no place");
    static std::map<std::pair<int, int>, int> made;
    for (int f : fk) out.push_back(waits ? instantiate(g, f, c.group, made, ph) : f);
  }
  g.nodes[i].kids = out;
  if (state.size() < g.nodes.size()) state.resize(g.nodes.size(), 2);
  for (int k : out)
    if (state[k] != 2 && !expand_kids(g, k, state)) {
      state[i] = 2;
      return false;
    }
  state[i] = 2;
  return true;
}

void expand_fragments(Grammar &g) {
  std::vector<int> state(g.nodes.size(), 0);
  for (auto &[name, f] : g.frags)
    if (!expand_kids(g, f, state)) fault(g.nodes[f].where, "fragment " + name + " uses itself (a fragment cycle)");
  for (int r : g.roots) expand_kids(g, r, state);
  for (auto &[name, f] : g.frags)
    if (g.nodes[f].kids.empty()) fault(g.nodes[f].where, "fragment " + name + " has no nodes");
}

void read_grammar(const std::string &path, Grammar &g) {
  std::string data;
  if (!read_source_file(path, data)) {
    fault(path, "cannot be read");
    return;
  }
  std::vector<int> stack;  // node index per depth
  struct Pending {
    int node;
    std::string group, where;
  };
  std::vector<Pending> pending;
  struct PendEmit {
    int node;
    std::string sub, where;
  };
  std::vector<PendEmit> pemit;
  for (const SourceLine &sl : source_lines(data)) {
    const std::string &line = sl.text;
    const int lineno = sl.number;
    std::string where = path + ":" + std::to_string(lineno);
    std::vector<std::string> f = split_tabs(line);
    if (f[0] == "group" || f[0] == "sub") {
      long v;
      if (f.size() != 4 || !is_ident(f[1]) || !parse_int(f[2], 0, 255, v)) {
        fault(where, f[0] + " needs a name, a number 0-255 and a note");
        continue;
      }
      auto &m = f[0] == "group" ? g.groups : g.subs;
      if (m.count(f[1])) {
        fault(where, f[0] + " " + f[1] + " is defined twice");
        continue;
      }
      m[f[1]] = static_cast<int>(v);
      continue;
    }
    if (f[0] == "frag") {
      if (f.size() != 2 || !is_ident(f[1])) {
        fault(where, "frag needs one name");
        continue;
      }
      if (g.frags.count(f[1])) {
        fault(where, "fragment " + f[1] + " is defined twice");
        continue;
      }
      Node n;
      n.kind = 3;
      n.word = f[1];
      n.where = where;
      g.frags[f[1]] = static_cast<int>(g.nodes.size());
      stack.assign(1, static_cast<int>(g.nodes.size()));
      g.nodes.push_back(n);
      continue;
    }
    if (f[0] != "node" || f.size() != 2) {
      fault(where, "expected group, sub, frag or node");
      continue;
    }
    std::string body = f[1];
    size_t depth = 0;
    while (depth < body.size() && body[depth] == ' ') ++depth;
    if (depth % 2) {
      fault(where, "indent by two spaces per level");
      continue;
    }
    depth /= 2;
    body = body.substr(depth * 2);
    if (depth > stack.size()) {
      fault(where, "node indented deeper than its parent allows");
      continue;
    }
    stack.resize(depth);
    Node n;
    n.where = where;
    n.frag = !stack.empty() && g.nodes[stack[0]].kind == 3 && depth > 0;
    std::string term;
    size_t eq = body.rfind(" =");
    if (eq != std::string::npos) {
      term = body.substr(eq + 2);
      body = body.substr(0, eq);
    }
    if (body.empty()) {
      fault(where, "empty node");
      continue;
    }
    long v;
    if (body[0] == '&' && body.size() > 1) {
      n.kind = 4;
      n.word = body.substr(1);
    } else if (body[0] == '!' && body.size() > 1) {
      n.kind = 1;
      if (parse_int(body.substr(1), 0, 255, v)) {
        n.value = static_cast<int>(v);
      } else {
        pemit.push_back({static_cast<int>(g.nodes.size()), body.substr(1), where});
      }
    } else if (body[0] == '@' && body.size() > 1) {
      n.kind = 2;
      if (!parse_int(body.substr(1), 0, 127, v)) {
        fault(where, "argument type must be a number 0-0x7F");
        continue;
      }
      n.value = static_cast<int>(v);
      if (v != 0x00 && v != 0x01 && v != 0x10 && v != 0x11 && v != 0x20 && v != 0x21 &&
          v != 0x40 && v != 0x41)
        fault(where, "unknown argument type " + body.substr(1) +
                         " (0x00 expression, 0x10 reference, 0x20 pair, 0x40 triple, "
                         "each alone or with the list bit 0x01)");
    } else {
      if (!keyword_ok(body)) {
        fault(where, "keyword \"" + body + "\" is not one word of letters, "
                     "digits, \".\" and \"-\" or one character");
        continue;
      }
      n.word = body;
    }
    int idx = static_cast<int>(g.nodes.size());
    if (!term.empty()) pending.push_back({idx, term, where});
    if (depth == 0) {
      g.roots.push_back(idx);
      if (n.kind != 0) fault(where, "a root must be a command word");
    } else {
      if (g.nodes[stack.back()].kind == 4)
        fault(where, "a fragment use has no children of its own");
      g.nodes[stack.back()].kids.push_back(idx);
    }
    g.nodes.push_back(n);
    stack.push_back(idx);
  }
  for (auto &p : pending) {
    long v;
    if (p.group == "*") {
      g.nodes[p.node].group = -2;
      if (!g.nodes[p.node].frag)
        fault(p.where, "\"=*\" (the group of the command using the fragment) stands only in fragments");
    } else if (parse_int(p.group, 0, 255, v)) {
      g.nodes[p.node].group = static_cast<int>(v);
    } else if (g.groups.count(p.group)) {
      g.nodes[p.node].group = g.groups[p.group];
    } else {
      fault(p.where, "unknown command group \"" + p.group + "\"");
    }
  }
  for (auto &p : pemit) {
    if (g.subs.count(p.sub)) {
      g.nodes[p.node].value = g.subs[p.sub];
    } else {
      fault(p.where, "unknown sub-command byte \"" + p.sub + "\"");
    }
  }
  expand_fragments(g);
}

// ---- Checks -------------------------------------------------------------

void check_tokens(std::vector<Token> &toks) {
  for (int t = 0; t < NTOK; ++t)
    if (!toks[t].defined)
      fault("tokens", "token " + std::to_string(t) + " is missing (every token "
                      "0-420 needs a record" +
                          (t == 255 ? ", 255 is the end of code)" : ")"));
  std::map<std::string, int> ids, funcs;
  std::map<std::string, std::vector<int>> ops;
  for (int t = 0; t < NTOK; ++t) {
    Token &k = toks[t];
    if (!k.defined) continue;
    const std::string &w = k.where;
    std::string T = "token " + std::to_string(t);
    if (!is_ident(k.id)) fault(w, T + ": id \"" + k.id + "\" is not a C++ name");
    else if (ids.count(k.id))
      fault(w, T + ": id " + k.id + " is also token " + std::to_string(ids[k.id]));
    else ids[k.id] = t;
    if (k.min > k.max) fault(w, T + ": minimum above maximum");
    // Names.
    bool typeable = (t >= 36 && t <= 72) || (t >= 73 && t <= 420 && t != 235 &&
                                             !(t >= 236 && t <= 255));
    bool nameless_op = t == 37 || t == 40 || t == 41 || (t >= 42 && t <= 45);
    if ((!typeable || nameless_op) && !k.name.empty())
      fault(w, T + " cannot be typed and must have an empty name");
    for (unsigned char c : k.name)
      if (fold(c) != c)
        fault(w, T + ": name \"" + macroman::to_utf8(k.name) + "\" is not upper case");
    if (t >= 73 && !k.name.empty()) {
      bool id_ok = std::isalpha(static_cast<unsigned char>(k.name[0])) != 0;
      for (unsigned char c : k.name)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c >= 128)) id_ok = false;
      if (!id_ok) fault(w, T + ": a function name must be a word of letters and digits");
      std::string u = upper(k.name);
      if (funcs.count(u))
        fault(w, T + ": two functions with one name, " + macroman::to_utf8(k.name) +
                     " (also token " + std::to_string(funcs[u]) + ")");
      else funcs[u] = t;
    }
    if (t >= 36 && t <= 72 && !k.name.empty()) ops[upper(k.name)].push_back(t);
    // Classes.
    int fc = fixed_class(t);
    if (fc >= 0 && k.cls != fc)
      fault(w, T + " must have class " + std::to_string(fc) + ", not " +
                   std::to_string(k.cls));
    if ((t == 33 || t == 34 || t == 254) && !one_byte_skip_class(k.cls))
      fault(w, T + " must have a class that skips one byte (36, 37 or 41), not " +
                   std::to_string(k.cls));
    bool func = ((t >= 73 && t <= 234) || t >= 256) && fc == -1;
    if (func) {
      if (k.cls < 20 || k.cls > 26) {
        fault(w, T + " is a function: class 20-26, not " + std::to_string(k.cls));
      } else if (k.cls == 26) {
        if (!(k.special & 0x08))
          fault(w, T + ": class 26 needs the count-byte flag 0x08");
        if (k.max < 1) fault(w, T + ": class 26 needs a maximum of at least 1");
      } else if (k.min != k.cls - 20 || k.max != k.cls - 20) {
        fault(w, T + ": class " + std::to_string(k.cls) + " takes exactly " +
                     std::to_string(k.cls - 20) + " arguments");
      }
      if (k.cls != 26 && (k.special & 0x08))
        fault(w, T + ": count-byte flag 0x08 without class 26");
    }
    // Count byte.
    bool count = t < 36 || t > 72 ? (k.special & 0x08) != 0 : false;
    if (t > 255 && count) fault(w, T + " lies above 255 and cannot carry a count byte");
    else if (count != is_count_token(t) && !(t >= 36 && t <= 72))
      fault(w, T + (count ? " must not carry the count-byte flag 0x08 (only 27, "
                            "134, 135, 143 and 161-170 do)"
                          : " needs the count-byte flag 0x08"));
    if ((t == 142 || t == 156) && (k.min != 3 || k.max != 3))
      fault(w, T + " takes exactly three arguments");
    // Operators.
    if (t >= 36 && t <= 72) {
      if (k.cls == 17 || k.cls == 18) {
        if (k.special < 1 || k.special > 7)
          fault(w, T + ": an operator's precedence level is 1-7");
      } else if (k.special != 0) {
        fault(w, T + ": punctuation and postfix units have level 0");
      }
      if ((k.cls >= 16 && k.cls <= 19) && k.name.empty() && t >= 46)
        fault(w, T + ": an operator needs a name");
    } else {
      if (t <= 23 && !(k.special & 0x04))
        fault(w, T + " refers to cells or names and needs flag 0x04");
      if (must_be_volatile(t) && !(k.special & 0x01))
        fault(w, T + " is volatile and needs flag 0x01");
      int rb = required_ref_bits(t);
      if ((k.special & rb) != rb)
        fault(w, T + ": an argument must be a reference (flags " +
                     std::to_string(rb) + ")");
      if ((k.special & 0xE0) && func) {
        int nrefs = (k.special & 0x80) ? 3 : (k.special & 0x40) ? 2 : 1;
        if (k.max < nrefs)
          fault(w, T + ": reference flag for an argument it does not take");
      }
    }
    // Lotus opcode.
    if (k.lotus) {
      bool ok = false;
      for (auto &e : lotus_table)
        if (e.op == k.lotus && e.tok == t) ok = true;
      if (!ok) fault(w, T + ": Lotus opcode " + std::to_string(k.lotus) +
                            " does not stand for this token");
    }
  }
  // A name may be shared only by a binary and a prefix operator.
  for (auto &[name, list] : ops) {
    if (list.size() == 1) continue;
    bool ok = list.size() == 2 &&
              ((toks[list[0]].cls == 17 && toks[list[1]].cls == 18) ||
               (toks[list[0]].cls == 18 && toks[list[1]].cls == 17));
    if (!ok)
      fault(toks[list[1]].where, "operator name " + macroman::to_utf8(name) +
                                     " is used by more than a binary and a prefix operator");
  }
  // A name is either an operator or a function, never both.
  for (auto &[name, list] : ops)
    if (funcs.count(name))
      fault(toks[list[0]].where, "name " + macroman::to_utf8(name) +
                                     " is both an operator and a function");
  // Prefix signs above every binary operator.
  int maxbin = 0;
  for (int t = 36; t <= 72; ++t)
    if (toks[t].defined && toks[t].cls == 17) maxbin = std::max(maxbin, toks[t].special);
  for (int t : {50, 51})
    if (toks[t].defined && toks[t].special <= maxbin)
      fault(toks[t].where, "token " + std::to_string(t) +
                               ": the prefix signs need a level above every binary "
                               "operator (so that 2*-3 and 2^-1 parse)");
  // Every Lotus function opcode that has a counterpart is carried.
  for (auto &e : lotus_table) {
    if (e.op == 0x6E) continue;  // CLEAN reads as TRIM; TRIM writes 0x6D
    if (toks[e.tok].defined && toks[e.tok].lotus != e.op)
      fault(toks[e.tok].where, "token " + std::to_string(e.tok) +
                                   " needs Lotus opcode " + std::to_string(e.op));
  }
}

int count_words(const std::string &t, std::string &why) {
  if (t.empty()) return 0;
  int n = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == ' ') {
      if (i + 1 >= t.size() || t[i + 1] == ' ') {
        why = "a blank that begins no word";
        return -1;
      }
      ++n;
    } else if (i == 0) {
      why = "the first word needs a blank before it";
      return -1;
    }
  }
  return n;
}

std::vector<std::string> words_of(const std::string &t) {
  std::vector<std::string> w;
  std::istringstream in(t);
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

void check_texts(const TextTable &texts) {
  for (auto &r : required_texts) {
    auto it = texts.find(r.n);
    if (it == texts.end()) {
      fault("texts", "text " + std::to_string(r.n) + " is missing (the program uses it)");
      continue;
    }
    if (std::strcmp(r.conv, "*") && it->second.conv != r.conv)
      fault(it->second.file + ":" + std::to_string(it->second.line),
            "text " + std::to_string(r.n) + " must hold the conversions " +
                r.conv + " that its caller passes, not " + it->second.conv);
  }
  for (int n = first_format_keyword; n <= last_format_keyword; ++n)
    if (!texts.count(n))
      fault("texts", "text " + std::to_string(n) + " is missing (custom-format keyword " +
                         std::to_string(n - first_format_keyword) + ")");
  for (auto &[n, e] : texts)
    if (n >= 32700)
      fault(e.file + ":" + std::to_string(e.line), "text number above 32699");
  for (auto &l : word_lists) {
    auto it = texts.find(l.n);
    if (it == texts.end()) continue;
    std::string why;
    int n = count_words(it->second.text, why);
    std::string where = it->second.file + ":" + std::to_string(it->second.line);
    if (n < 0) fault(where, "word list " + std::to_string(l.n) + ": " + why);
    else if (n != l.words)
      fault(where, "word list " + std::to_string(l.n) + " has " + std::to_string(n) +
                       " words, not " + std::to_string(l.words));
  }
  auto it521 = texts.find(521);
  if (it521 != texts.end() && it521->second.text.size() != 1)
    fault(it521->second.file + ":" + std::to_string(it521->second.line),
          "text 521 must be exactly one character");
  // Date-mask keywords: tried in order, first match wins.
  auto it203 = texts.find(203);
  if (it203 != texts.end()) {
    std::vector<std::string> w = words_of(it203->second.text);
    for (size_t i = 0; i < w.size(); ++i)
      for (size_t j = i + 1; j < w.size(); ++j)
        if (starts_with(w[j], w[i], false))
          fault(it203->second.file + ":" + std::to_string(it203->second.line),
                "text 203: keyword " + macroman::to_utf8(w[i]) +
                    " is the beginning of the later keyword " +
                    macroman::to_utf8(w[j]) + ", which can never match");
  }
  // Custom-format keywords: tried from 1645 down to 1600, first match wins.
  // A keyword of a shared pair whose text equals its partner's is never
  // matched itself: the partner, tried before it, reads the same. It is left
  // out of the check both ways (its partner stands for it).
  auto exact = [](int k) { return k == 21 || k == 22 || (k >= 34 && k <= 37); };
  auto keyword = [&](int k) -> const std::string * {
    auto it = texts.find(first_format_keyword + k);
    return it == texts.end() ? nullptr : &it->second.text;
  };
  auto stands_in = [&](int k) {
    for (auto &p : shared_format_keywords) {
      if (p.lo != k) continue;
      const std::string *a = keyword(p.lo), *b = keyword(p.hi);
      return a && b && !a->empty() && *a == *b;
    }
    return false;
  };
  // The converter of foreign pictures writes these keywords in place of
  // the picture's tokens and moves on by the token's length: each keeps
  // the token's spelling, so the converted text parses back to the format.
  // (The minute and hour keywords 4-7 follow their shared partners.)
  static const struct {
    int k;
    const char *token;
  } foreign_tokens[] = {
      {2, "s"},   {3, "ss"},   {8, "d"},
      {9, "dd"},  {10, "ddd"}, {11, "dddd"}, {12, "yy"}, {13, "yyyy"},  {14, "m"},    {15, "mm"},
      {16, "mmm"}, {17, "mmmm"}, {18, "a/p"}, {19, "am/pm"}, {36, "A/P"}, {37, "AM/PM"},
  };
  for (auto &f : foreign_tokens) {
    auto t = texts.find(first_format_keyword + f.k);
    if (t == texts.end() || t->second.text == f.token) continue;
    fault(t->second.file + ":" + std::to_string(t->second.line),
          "text " + std::to_string(first_format_keyword + f.k) + " must be spelled \"" + f.token +
              "\", as the token of foreign number pictures it stands for");
  }
  for (int hi = 45; hi >= 0; --hi) {
    auto h = texts.find(first_format_keyword + hi);
    if (h == texts.end() || h->second.text.empty() || stands_in(hi)) continue;
    for (int lo = hi - 1; lo >= 0; --lo) {
      auto l = texts.find(first_format_keyword + lo);
      if (l == texts.end() || stands_in(lo)) continue;
      if (!starts_with(l->second.text, h->second.text, exact(hi))) continue;
      const bool same = l->second.text.size() == h->second.text.size();
      fault(h->second.file + ":" + std::to_string(h->second.line),
            "text " + std::to_string(first_format_keyword + hi) +
                (same ? " has the same text as text " : " is the beginning of text ") +
                std::to_string(first_format_keyword + lo) +
                ", which is tried after it and can never match" +
                (same ? " (only 1604/1614, 1605/1615, 1606/1631 and 1607/1632 may "
                        "share a text, spelled exactly alike)"
                      : ""));
    }
  }
}

// ---- Output -------------------------------------------------------------

void put16(std::string &b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}

struct Image {
  std::string file, dump;
};

bool section_fits(const std::string &name, size_t n) {
  if (n > 65535) {
    fault("output", "the " + name + " section is " + std::to_string(n) +
                        " bytes long (at most 65535)");
    return false;
  }
  return true;
}

bool build(const std::vector<Token> &toks, const Grammar &g, const TextTable &texts,
           Image &img) {
  // Grammar: roots first, then each node's children one after another
  // (breadth first), so that every child range is consecutive.
  // A list of children that occurs again (a fragment's nodes) is laid out
  // once and shared.
  std::vector<int> order;
  std::map<std::vector<int>, int> placed;
  for (int r : g.roots) order.push_back(r);
  placed[g.roots] = 0;
  std::vector<int> first;
  for (size_t i = 0; i < order.size(); ++i) {
    const Node &n = g.nodes[order[i]];
    int start = 0;
    if (!n.kids.empty()) {
      auto it = placed.find(n.kids);
      if (it != placed.end()) {
        start = it->second;
      } else {
        start = static_cast<int>(order.size());
        placed[n.kids] = start;
        for (int k : n.kids) order.push_back(k);
      }
    }
    first.push_back(start);
    if (order.size() > 10922) break;
  }
  std::vector<std::string> keys;
  std::map<std::string, int> keyidx;
  std::string nodes;
  for (size_t slot = 0; slot < order.size() && slot < first.size(); ++slot) {
    const Node &n = g.nodes[order[slot]];
    unsigned word;
    if (n.kind == 0) {
      std::string u = upper(n.word);
      if (!keyidx.count(u)) {
        keyidx[u] = static_cast<int>(keys.size());
        keys.push_back(n.word);
      }
      int k = keyidx[u];
      word = (k & 0xFF) | ((k >> 8) << 8);
    } else if (n.kind == 1) {
      word = 0x4000 | n.value;
    } else {
      word = 0x8000 | n.value;
    }
    unsigned child = n.kids.empty() ? 0 : static_cast<unsigned>(first[slot]);
    unsigned count = static_cast<unsigned>(n.kids.size());
    if (n.group >= 0) {
      word |= 0x2000;
      child = static_cast<unsigned>(n.group);
      count = 0;
    }
    put16(nodes, word);
    put16(nodes, child);
    put16(nodes, count);
    img.dump += "N\t" + std::to_string(slot) + "\t" + std::to_string(word) + "\t" +
                std::to_string(child) + "\t" + std::to_string(count) + "\n";
  }
  if (keys.size() > 8191) fault("grammar", "more than 8191 keywords");
  std::string keyoffs, keytext;
  for (size_t k = 0; k < keys.size(); ++k) {
    put16(keyoffs, static_cast<unsigned>(keytext.size()));
    keytext += keys[k];
    keytext += '\0';
    img.dump += "K\t" + std::to_string(k) + "\t" + keys[k] + "\n";
  }
  std::string tokoffs, tokrecs;
  for (int t = 0; t < NTOK; ++t) {
    const Token &k = toks[t];
    put16(tokoffs, static_cast<unsigned>(tokrecs.size() & 0xFFFF));
    if (tokrecs.size() > 65535) break;
    tokrecs += static_cast<char>(k.min);
    tokrecs += static_cast<char>(k.max);
    tokrecs += static_cast<char>(k.cls);
    tokrecs += static_cast<char>(k.special);
    tokrecs += static_cast<char>(k.lotus);
    tokrecs += k.name;
    tokrecs += '\0';
  }
  // Texts: every group of a hundred gets all 100 entries; missing numbers
  // share the empty text at offset 0.
  int maxn = texts.empty() ? 0 : texts.rbegin()->first;
  int ngroups = maxn / 100 + 1;
  std::string groups, msgoffs, msgtext(1, '\0');
  for (int gi = 0; gi < ngroups; ++gi) put16(groups, static_cast<unsigned>(gi * 100));
  for (int n = 0; n < ngroups * 100; ++n) {
    auto it = texts.find(n);
    if (it == texts.end()) {
      put16(msgoffs, 0);
      continue;
    }
    put16(msgoffs, static_cast<unsigned>(msgtext.size() & 0xFFFF));
    if (msgtext.size() > 65535) break;
    msgtext += static_cast<char>(it->second.text.size());
    msgtext += it->second.text;
    static const char hex[] = "0123456789ABCDEF";
    img.dump += "T\t" + std::to_string(n) + "\t";
    for (unsigned char c : it->second.text) {
      img.dump += hex[c >> 4];
      img.dump += hex[c & 15];
    }
    img.dump += "\n";
  }
  bool ok = section_fits("keyword offsets", keyoffs.size()) &
            section_fits("keyword text", keytext.size()) &
            section_fits("token offsets", tokoffs.size()) &
            section_fits("token records", tokrecs.size()) &
            section_fits("grammar nodes", nodes.size()) &
            section_fits("message groups", groups.size()) &
            section_fits("message offsets", msgoffs.size()) &
            section_fits("message text", msgtext.size());
  if (!ok || !errs.empty()) return false;
  std::string &b = img.file;
  put16(b, static_cast<unsigned>(keys.size()));
  put16(b, static_cast<unsigned>(keytext.size()));
  put16(b, NTOK);
  put16(b, static_cast<unsigned>(tokrecs.size()));
  put16(b, static_cast<unsigned>(first.size()));
  put16(b, static_cast<unsigned>(g.roots.size()));
  put16(b, static_cast<unsigned>(ngroups));
  put16(b, static_cast<unsigned>(ngroups * 100));
  put16(b, static_cast<unsigned>(msgtext.size()));
  b += keyoffs + keytext + tokoffs + tokrecs + nodes + groups + msgoffs + msgtext;
  return true;
}

void check_grammar(const Grammar &g, const TextTable &texts) {
  std::map<std::string, int> roots;
  for (int r : g.roots) {
    std::string u = upper(g.nodes[r].word);
    if (roots.count(u)) fault(g.nodes[r].where, "command word " + g.nodes[r].word +
                                                    " is defined twice");
    roots[u] = r;
  }
  // Statement words (text 103) and handler names (text 104).
  std::vector<std::string> stmt, handlers;
  if (auto it = texts.find(103); it != texts.end()) stmt = words_of(it->second.text);
  if (auto it = texts.find(104); it != texts.end()) handlers = words_of(it->second.text);
  std::map<std::string, int> stmtno;
  for (size_t i = 0; i < stmt.size(); ++i) stmtno[upper(stmt[i])] = static_cast<int>(i);
  std::set<std::string> handlerset;
  for (auto &h : handlers) handlerset.insert(upper(h));
  for (int r : g.roots) {
    auto it = stmtno.find(upper(g.nodes[r].word));
    if (it != stmtno.end() && it->second != 17 && it->second != 19)
      fault(g.nodes[r].where, "command word " + g.nodes[r].word + " is statement word " +
                                  std::to_string(it->second) +
                                  " of text 103 (only words 17 and 19 may start a command)");
  }
  std::set<int> reached;
  for (const Node &n : g.nodes) {
    if (n.kind >= 3) continue;
    if (n.group >= 0) reached.insert(n.group);
    if (n.group >= 0 && !n.kids.empty())
      fault(n.where, "a node that completes a command has no children");
    if (n.group == -1 && n.kids.empty())
      fault(n.where, "the command is neither complete here nor continued");
    std::set<std::string> seen;
    int defaults = 0;
    bool emits = false;
    for (int k : n.kids) {
      const Node &c = g.nodes[k];
      if (c.kind == 1) emits = true;
      if (c.kind == 1 || c.kind == 2) {
        if (++defaults == 2)
          fault(c.where, "a second emit or argument child under one node (only the last "
                         "one is ever taken)");
        continue;
      }
      if (c.kind != 0) continue;
      std::string u = upper(c.word);
      if (seen.count(u)) fault(c.where, "keyword " + c.word + " twice under one node");
      seen.insert(u);
    }
    // A keyword beside an emit child is optional: after a complete command
    // it would take the first word of the next line.
    if (!emits) continue;
    for (int k : n.kids) {
      const Node &c = g.nodes[k];
      if (c.kind != 0) continue;
      std::string u = upper(c.word);
      const char *what = roots.count(u)      ? "a command word"
                         : stmtno.count(u)   ? "a statement word"
                         : handlerset.count(u) ? "a handler name"
                                             : nullptr;
      if (what)
        fault(c.where, "optional keyword " + c.word + " is " + what +
                           ", which it would take from the start of the next line");
    }
  }
  for (int grp = 0; grp <= 39; ++grp)
    if (grp != 10 && !reached.count(grp))
      fault("grammar", "command group " + std::to_string(grp) + " is reached by no command");
}

std::string header(const std::vector<Token> &toks, const Grammar &g) {
  std::string h =
      "// Generated by mkcmds from data/commands; do not edit.\n"
      "#pragma once\n\n"
      "// Token numbers (byte-code opcodes; above 255 written as 254, t - 256).\n"
      "enum : unsigned short {\n";
  for (int t = 0; t < NTOK; ++t)
    h += "  TK_" + toks[t].id + " = " + std::to_string(t) + ",\n";
  h += "};\n\nenum : unsigned short { VX_NTOKENS = " + std::to_string(NTOK) + " };\n";
  // Argument counts as the classes give them: 20 + n takes exactly n, 26
  // carries a count byte (-1), every other class none.
  h += "\n// Arguments a function token takes: 0-5, or -1 for a count byte.\n"
       "inline constexpr signed char VX_TOKEN_NARGS[VX_NTOKENS] = {";
  for (int t = 0; t < NTOK; ++t) {
    int c = toks[t].cls, n = c >= 20 && c <= 25 ? c - 20 : c == 26 ? -1 : 0;
    h += (t % 24 ? " " : "\n    ") + std::to_string(n) + ",";
  }
  h += "\n};\n";
  h += "\n// Command-group bytes.\nenum : unsigned char {\n";
  for (auto &[name, v] : g.groups) h += "  CG_" + name + " = " + std::to_string(v) + ",\n";
  h += "  CG_NONE_ = 255\n};\n";
  h += "\n// Sub-command bytes.\nenum : unsigned char {\n";
  for (auto &[name, v] : g.subs) h += "  SC_" + name + " = " + std::to_string(v) + ",\n";
  h += "  SC_NONE_ = 255\n};\n";
  return h;
}

bool write_file(const std::string &path, const std::string &data) {
  // A name of its own: two build targets may run the generator at once.
  std::string tmp = path + "." + std::to_string(getpid()) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: mkcmds SRCDIR OUTFILE HEADER [DUMP]\n");
    return 2;
  }
  std::string dir = argv[1];
  std::vector<Token> toks(NTOK);
  read_tokens(dir + "/tokens.txt", toks);
  Grammar g;
  read_grammar(dir + "/grammar.txt", g);
  std::vector<std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 10 && n.compare(0, 6, "texts-") == 0 &&
          n.compare(n.size() - 4, 4, ".txt") == 0)
        files.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  TextTable texts;
  std::string terr;
  if (!read_text_sources(files, texts, terr)) errs += terr;
  if (errs.empty()) {
    check_tokens(toks);
    check_grammar(g, texts);
    check_texts(texts);
  }
  Image img;
  if (errs.empty()) build(toks, g, texts, img);
  if (!errs.empty()) {
    std::fprintf(stderr, "mkcmds: the commands source is refused:\n%s", errs.c_str());
    return 1;
  }
  if (!write_file(argv[2], img.file) || !write_file(argv[3], header(toks, g)) ||
      (argc == 5 && !write_file(argv[4], img.dump))) {
    std::fprintf(stderr, "mkcmds: cannot write the output\n");
    return 1;
  }
  return 0;
}
