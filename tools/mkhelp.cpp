// mkhelp: checks the readable help sources and compiles them into a help
// file (the program's own one is "VrlxHelp").
//
//   mkhelp OUTPUT SOURCE...
//
// The sources are UTF-8 in the markup that data/help/README.md describes;
// they are read in the order given, as one document. Every fault is reported
// on standard error as "file:line: reason"; nothing is written then and the
// exit status is 1.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "help/hlpfile.h"
#include "lib/chars.h"
#include "macroman.h"
#include "textsrc.h"

namespace {

// ---- Faults ------------------------------------------------------------------

std::string errs;
// The source position that the one-argument fault() reports. main() moves it on line by line, and
// end_para() sets the line back for a while so that a fault in a gathered paragraph names the line
// where the paragraph began.
std::string where_file;
int where_line = 0;

// Only records the fault; reading goes on, so one run can report many. A non-empty errs is what
// makes main() refuse the source, so a step that fails has to call this and not just return false.
void fault(const std::string &file, int line, const std::string &why) {
  errs += file + ":" + std::to_string(line) + ": " + why + "\n";
}
void fault(const std::string &why) { fault(where_file, where_line, why); }

// ---- Fonts and styles ------------------------------------------------------------

// Families of the installed X fonts; index = font number in the file.
const char *const FAMILIES[] = {"Helvetica", "Courier"};
// These index FAMILIES and go into the runs as font numbers, so both lists must keep the same
// order.
enum { F_TEXT = 0, F_FIXED = 1 };
enum : uint8_t { S_BOLD = 1, S_ITALIC = 2 };
const uint32_t BLACK = 0x01000000u;  // pattern 1, red, green, blue 0
const uint32_t WHITE = 0x01FFFFFFu;  // whitergb: an anchor
// The fault text in inline_text() spells out the limits 6..72 and has to change along with
// MIN_SIZE and MAX_SIZE.
const uint8_t BODY_SIZE = 12, TITLE_SIZE = 14, MIN_SIZE = 6, MAX_SIZE = 72;
const unsigned char BULLET = 0xA5;   // the bullet of Mac Roman

// The defaults are plain body text. The anchor number serves only to keep runs apart: Out::run()
// does not write it, but without it two adjacent anchors in the same font would compare equal and
// melt into one run.
struct Style {
  uint32_t color = BLACK;
  uint8_t font = F_TEXT;
  uint8_t size = BODY_SIZE;
  uint8_t style = 0;
  int anchor = -1;  // anchors never merge with neighbouring runs
  bool operator==(const Style &o) const {
    return color == o.color && font == o.font && size == o.size && style == o.style &&
           anchor == o.anchor;
  }
};

// A text with one style per character.
struct Text {
  // Both members must stay the same length, since runs_of() looks up styles by the index of the
  // character. Add text through add(), which extends the two together.
  std::string chars;
  std::vector<Style> styles;
  void add(unsigned char c, const Style &s) {
    chars += static_cast<char>(c);
    styles.push_back(s);
  }
  void add(const std::string &s, const Style &st) {
    for (unsigned char c : s) add(c, st);
  }
  void add(const Text &t) {
    chars += t.chars;
    styles.insert(styles.end(), t.styles.begin(), t.styles.end());
  }
};

struct Run {
  Style style;
  int start = 0;
  int length = 0;
};

// Cuts the text into the longest stretches of equal style. Two plain characters followed by three
// bold ones give the runs (start 0, length 2) and (start 2, length 3); an empty text gives no
// runs.
std::vector<Run> runs_of(const Text &t) {
  std::vector<Run> runs;
  for (size_t i = 0; i < t.chars.size(); ++i) {
    if (runs.empty() || !(runs.back().style == t.styles[i])) {
      Run r;
      r.style = t.styles[i];
      r.start = static_cast<int>(i);
      runs.push_back(r);
    }
    runs.back().length++;
  }
  return runs;
}

// ---- The document --------------------------------------------------------------

struct Place {
  std::string file;
  int line = 0;
};

struct Anchor {
  int pos = 0;   // start in the body
  Place at;
};

// The target is kept as names and looked up in build_index(), because a line may point to a topic
// or anchor that comes later in the sources.
struct IndexLine {
  std::string main, sub;  // Mac Roman
  std::string topic;      // id of the target topic
  std::string anchor;     // empty: the topic as a whole
  Place at;
};

struct Topic {
  std::string id;
  std::string title;  // Mac Roman
  int level = 0;
  Place at;
  Text body;
  bool visible = false;  // the body holds something to show
  std::vector<std::pair<std::string, Place>> see;
  std::map<std::string, Anchor> anchors;
  // Source of the anchor numbers in Style; it goes up with each anchor, so no two anchors of a
  // topic share a number.
  int nanchors = 0;
};

struct Command {
  std::string name;  // Mac Roman
  int topic = 0;
  Place at;
};

std::vector<Topic> topics;
std::map<std::string, int> topic_ids;
std::vector<IndexLine> index_lines;
std::vector<Command> commands;

// ---- Text conversion ---------------------------------------------------------------

// UTF-8 to Mac Roman; faults for malformed text, control characters and
// characters that Mac Roman lacks.
bool to_macroman(const std::string &utf8, std::string &out) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp;
    // next_utf8() moves i past the character it reads, which is what makes this loop advance.
    if (!macroman::next_utf8(utf8, i, cp)) {
      fault("malformed UTF-8");
      return false;
    }
    // NUL and escape bytes give the body its structure and are added through code(), so the source
    // text must not be able to bring in its own.
    if (cp < 0x20 || cp == 0x7F) {
      fault("a control character in the text");
      return false;
    }
    int c = macroman::from_unicode(cp);
    if (c < 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "U+%04X", cp);
      fault(std::string("character ") + buf + " is outside Mac Roman");
      return false;
    }
    out += static_cast<char>(c);
  }
  return true;
}

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// ---- Inline markup ------------------------------------------------------------------
//
// {b text} bold, {i text} italic, {f text} fixed width, {sN text} N points,
// {a NAME text} an anchor named NAME; \{ \} \\ \| and \. stand for
// themselves.

bool inline_text(Topic &t, const std::string &src, const Style &base, Text &out, bool cell) {
  // The top is the style in force and base stays at the bottom. A size of 1 therefore means that
  // no markup is open, which the checks for a stray '}' and for a missing one rely on.
  std::vector<Style> stack{base};
  std::string lit;
  size_t i = 0;
  // Converts the pending literal text and appends it in the style on top of the stack. It has to
  // run before the stack changes, or the text in front of a brace would take the style behind it.
  // Since the text is cut only at ASCII characters, a UTF-8 sequence is not split.
  auto flush = [&]() -> bool {
    std::string mac;
    if (!to_macroman(lit, mac)) return false;
    out.add(mac, stack.back());
    lit.clear();
    return true;
  };
  while (i < src.size()) {
    char c = src[i];
    if (c == '\\') {
      // Besides the inline signs, the set holds the characters that mean something at the start of
      // a line, so that a paragraph can begin with a literal '#', '=', '*' or '.'.
      if (i + 1 >= src.size() || !strchr("{}\\|.*=#", src[i + 1])) {
        fault("unknown markup: a backslash before '" + src.substr(i + 1, 1) + "'");
        return false;
      }
      lit += src[i + 1];
      i += 2;
      continue;
    }
    if (c == '|' && cell) {
      fault("a '|' inside a table cell must be written \\|");
      return false;
    }
    if (c == '{') {
      if (!flush()) return false;
      size_t sp = src.find(' ', i);
      std::string code = src.substr(i + 1, sp == std::string::npos ? std::string::npos : sp - i - 1);
      // The new style starts as a copy of the enclosing one, so nesting adds up: in {b {i x}} the
      // x gets S_BOLD | S_ITALIC, which is 3.
      Style s = stack.back();
      if (code == "b") {
        s.style |= S_BOLD;
      } else if (code == "i") {
        s.style |= S_ITALIC;
      } else if (code == "f") {
        s.font = F_FIXED;
      } else if (code.size() > 1 && code[0] == 's' &&
                 code.find_first_not_of("0123456789", 1) == std::string::npos &&
                 code.size() <= 4) {
        // The code has at most three digits here, so stoi() cannot overflow: {s14 text} gives 14,
        // while {s1000 text} falls through to the unknown markup fault.
        int n = std::stoi(code.substr(1));
        if (n < MIN_SIZE || n > MAX_SIZE) {
          fault("font size " + code.substr(1) + " outside 6..72");
          return false;
        }
        s.size = static_cast<uint8_t>(n);
      } else if (code == "a") {
        // sp ends the "a" and sp2 ends the name. Two blanks in a row would make the name empty,
        // which sp2 == sp + 1 catches.
        size_t sp2 = sp == std::string::npos ? sp : src.find(' ', sp + 1);
        if (sp == std::string::npos || sp2 == std::string::npos || sp2 == sp + 1) {
          fault("an anchor needs a name and a text: {a NAME text}");
          return false;
        }
        std::string name = src.substr(sp + 1, sp2 - sp - 1);
        if (t.anchors.count(name)) {
          fault("anchor \"" + name + "\" defined twice in topic \"" + t.id + "\"");
          return false;
        }
        Anchor a;
        // The pending text was flushed above, so this is the offset at which the anchor's own text
        // will begin. As body_text() passes the topic body as out, it is a position in the body.
        a.pos = static_cast<int>(out.chars.size());
        a.at = {where_file, where_line};
        t.anchors[name] = a;
        s.color = WHITE;
        s.anchor = t.nanchors++;
        stack.push_back(s);
        i = sp2 + 1;
        size_t before = out.chars.size();
        // The anchor's text runs to the matching brace.
        int depth = 1;
        // Looks for the matching brace, skipping escaped characters, and stops one past it. In "{a
        // X hi}" the text starts at 5 and the brace is at 7, so j ends as 8 and the inner text is
        // the 2 characters from 5.
        size_t j = i;
        for (; j < src.size() && depth; ++j) {
          if (src[j] == '\\') { ++j; continue; }
          if (src[j] == '{') ++depth;
          if (src[j] == '}') --depth;
        }
        if (depth) {
          fault("unclosed {a " + name + " ...}");
          return false;
        }
        std::string inner = src.substr(i, j - 1 - i);
        // The recursion takes the anchor's style as its base, so markup inside the anchor keeps
        // its colour and number. Its braces are balanced within the inner text, and the outer loop
        // resumes behind the closing one.
        if (!inline_text(t, inner, s, out, cell)) return false;
        if (out.chars.size() == before) {
          fault("anchor \"" + name + "\" has no text");
          return false;
        }
        stack.pop_back();
        i = j;
        continue;
      } else {
        fault("unknown markup {" + code + "");
        return false;
      }
      if (sp == std::string::npos) {
        fault("unclosed {" + code);
        return false;
      }
      stack.push_back(s);
      i = sp + 1;
      continue;
    }
    if (c == '}') {
      if (!flush()) return false;
      if (stack.size() == 1) {
        fault("a '}' without its '{'");
        return false;
      }
      stack.pop_back();
      ++i;
      continue;
    }
    lit += c;
    ++i;
  }
  if (!flush()) return false;
  if (stack.size() != 1) {
    fault("unclosed markup: a '{' without its '}'");
    return false;
  }
  return true;
}

// Appends an inline text to the topic body.
bool body_text(Topic &t, const std::string &src, const Style &base, bool cell = false) {
  // Only what this call adds is examined. Bytes that come from code() do not make a topic visible,
  // so one that holds nothing but layout codes or blanks still counts as empty.
  size_t from = t.body.chars.size();
  if (!inline_text(t, src, base, t.body, cell)) return false;
  for (size_t i = from; i < t.body.chars.size(); ++i)
    if (t.body.chars[i] != ' ') t.visible = true;
  return true;
}

// ---- Blocks ---------------------------------------------------------------------------

Style body_style() { return Style(); }

// Appends layout bytes directly, past the markup and the Mac Roman conversion, which would refuse
// control characters.
void code(Topic &t, const std::string &s) { t.body.add(s, body_style()); }

enum class Block { None, Para, Bullet, Number, Table };

// Turns source lines into topic bodies. Paragraph text is gathered in para and reaches the body
// only in end_para(), so whatever starts another block or closes the topic must call that first.
// The state lasts across source files.
struct Parser {
  // Points into the topics vector. Only heading() adds topics, and it closes the old one first and
  // sets this anew, so a reallocation leaves no stale pointer in use.
  Topic *cur = nullptr;
  Block block = Block::None;
  std::string para;         // the text of the paragraph being gathered
  Place para_at;
  bool gap = false;         // a blank line since the last block
  bool any_block = false;   // the topic has a block already
  std::string table_code;   // three characters
  int table_cols = 0;
  // Holds the length of errs and not a number of faults; since errs only grows, an equal length
  // later means that nothing was reported in between.
  size_t faults_before = 0;  // faults reported before this topic began

  // Call it before writing the block's first byte. Any number of blank lines in the source shrinks
  // to one empty line, here an extra NUL after the one that ended the last block, and blank lines
  // ahead of the topic's first block add nothing.
  void start_block() {
    if (gap && any_block) code(*cur, std::string(1, '\0'));
    gap = false;
    any_block = true;
  }

  // Writes the gathered paragraph and the NUL that ends its line. A table needs no such NUL,
  // because row() ends each row itself; here it is merely marked as finished. With no block open
  // this does nothing and succeeds.
  bool end_para() {
    if (block == Block::Para || block == Block::Bullet || block == Block::Number) {
      int keep = where_line;
      where_line = para_at.line;
      bool ok = body_text(*cur, para, body_style());
      where_line = keep;
      code(*cur, std::string(1, '\0'));
      block = Block::None;
      para.clear();
      return ok;
    }
    if (block == Block::Table) block = Block::None;
    return true;
  }

  bool need_topic() {
    if (!cur) {
      fault("text before the first topic heading");
      return false;
    }
    return true;
  }

  bool heading(const std::string &line) {
    // n is the number of '=' signs: "== [print.page] Page setup" has n = 2, which gives level 1,
    // the id "print.page" and the title "Page setup".
    size_t n = line.find_first_not_of('=');
    if (n == std::string::npos || n > 9 || line[n] != ' ') {
      fault("a heading is 1 to 9 '=', a blank, [id] and the title");
      return false;
    }
    std::string rest = trim(line.substr(n));
    size_t close = rest.find(']');
    if (rest.empty() || rest[0] != '[' || close == std::string::npos) {
      fault("a heading needs its topic id: " + std::string(n, '=') + " [id] Title");
      return false;
    }
    std::string id = rest.substr(1, close - 1);
    if (id.empty() || id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.") !=
                          std::string::npos) {
      fault("topic id \"" + id + "\" must be lower-case letters, digits, '-', '_' or '.'");
      return false;
    }
    std::string title;
    if (!to_macroman(trim(rest.substr(close + 1)), title)) return false;
    if (title.empty()) {
      fault("topic \"" + id + "\" has no title");
      return false;
    }
    // A title is also written behind a one-byte length in the related lists, and its heading run
    // covers one character more than the title.
    if (title.size() > 254) {
      fault("the title of topic \"" + id + "\" is longer than 254 characters");
      return false;
    }
    // The checks above come before the old topic is closed, so a refused heading leaves the
    // previous topic current.
    if (topic_ids.count(id)) {
      const Topic &o = topics[static_cast<size_t>(topic_ids[id])];
      fault("topic id \"" + id + "\" used twice (first at " + o.at.file + ":" +
            std::to_string(o.at.line) + ")");
      return false;
    }
    // Must run before the push_back() below, as it writes through cur, which points into the
    // vector.
    close_topic();
    Topic t;
    t.id = id;
    t.title = title;
    t.level = static_cast<int>(n) - 1;
    t.at = {where_file, where_line};
    topic_ids[id] = static_cast<int>(topics.size());
    topics.push_back(t);
    cur = &topics.back();
    // Taken after close_topic(), so a fault in the old topic's last paragraph is not charged to
    // the new one.
    faults_before = errs.size();
    block = Block::None;
    gap = false;
    any_block = false;
    return true;
  }

  bool close_topic() {
    if (!cur) return true;
    bool ok = end_para();
    // A topic that already has a fault is not called empty as well, since the refused text may be
    // all it had.
    if (!cur->visible && errs.size() == faults_before) {
      fault(cur->at.file, cur->at.line, "topic \"" + cur->id + "\" is empty");
      ok = false;
    }
    // The end: an empty line and the line of a space, NUL and DEL, the two
    // lines the layout drops.
    code(*cur, std::string("\0 \0\x7F", 4));
    cur = nullptr;
    return ok;
  }

  // Handles the lines that begin with a dot and a letter. .see, .cmd and .index write nothing to
  // the body and leave the open paragraph alone, so they may stand between its lines; .fn and
  // .table end it.
  bool directive(const std::string &line) {
    size_t sp = line.find(' ');
    std::string word = line.substr(0, sp);
    std::string arg = sp == std::string::npos ? std::string() : trim(line.substr(sp + 1));
    if (word == ".see") {
      if (!need_topic()) return false;
      std::stringstream ss(arg);
      std::string id;
      while (std::getline(ss, id, ',')) {
        id = trim(id);
        if (id.empty()) {
          fault(".see takes topic ids separated by commas");
          return false;
        }
        // The id is not looked up yet, as it may name a later topic; check_related() resolves it
        // once all sources are read.
        cur->see.push_back({id, {where_file, where_line}});
      }
      return true;
    }
    if (word == ".cmd") {
      if (!need_topic()) return false;
      Command c;
      if (!to_macroman(arg, c.name)) return false;
      if (trim(arg).empty() || c.name.size() > 255) {
        fault("a command name is 1 to 255 characters");
        return false;
      }
      // While a topic is open it is the last one in the vector, so this is the index of the
      // current topic.
      c.topic = static_cast<int>(topics.size()) - 1;
      c.at = {where_file, where_line};
      commands.push_back(c);
      return true;
    }
    if (word == ".index") {
      if (!need_topic()) return false;
      IndexLine ix;
      ix.at = {where_file, where_line};
      ix.topic = cur->id;
      std::string entry = arg;
      // The last " @" counts, so an earlier one can be part of the entry. "Cells; width @format/w"
      // gives main "Cells", sub "width", topic "format" and anchor "w". With "@w" alone the anchor
      // is sought in the current topic, and "@format/" means that topic as a whole.
      size_t at = arg.rfind(" @");
      if (at != std::string::npos) {
        std::string target = trim(arg.substr(at + 2));
        entry = trim(arg.substr(0, at));
        size_t slash = target.find('/');
        if (slash != std::string::npos) {
          ix.topic = target.substr(0, slash);
          ix.anchor = target.substr(slash + 1);
        } else {
          ix.anchor = target;
        }
      }
      size_t semi = entry.find(';');
      std::string main = trim(entry.substr(0, semi));
      std::string sub = semi == std::string::npos ? std::string() : trim(entry.substr(semi + 1));
      if (main.empty() || (semi != std::string::npos && sub.empty()) ||
          sub.find(';') != std::string::npos) {
        fault(".index takes an entry, optionally \"; \" and a sub-entry, optionally @target");
        return false;
      }
      if (!to_macroman(main, ix.main) || !to_macroman(sub, ix.sub)) return false;
      if (ix.main.size() > 255 || ix.sub.size() > 255) {
        fault("an index entry is at most 255 characters");
        return false;
      }
      index_lines.push_back(ix);
      return true;
    }
    if (word == ".fn") {
      // A function: its call form (to the first blank after the closing
      // parenthesis, or the first blank) as an anchor in bold fixed width,
      // then the sentence; an index entry of its name leads to it.
      if (!need_topic() || !end_para()) return false;
      // For "SUM(list) Adds the numbers." close is 8 and cut is 9, so form is "SUM(list)", name is
      // "SUM" and the rest is the sentence. The blanks inside the parentheses, if there are any,
      // stay in the form.
      size_t close = arg.find(')');
      size_t cut = close != std::string::npos ? close + 1 : arg.find(' ');
      if (arg.empty() || cut == std::string::npos || cut >= arg.size()) {
        fault(".fn takes the call form and a sentence: .fn NAME(args) What it does.");
        return false;
      }
      std::string form = arg.substr(0, cut);
      std::string name = form.substr(0, form.find('('));
      std::string sentence = trim(arg.substr(cut));
      if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                              std::string::npos) {
        fault("function name \"" + name + "\" must be upper-case letters and digits");
        return false;
      }
      // The form is wrapped in markup below, where a brace or backslash of its own would upset the
      // nesting.
      if (form.find_first_of("{}\\") != std::string::npos) {
        fault("markup inside a function's call form");
        return false;
      }
      start_block();
      Style s = body_style();
      // The ordinary markup path sets the anchor and its styles, so a function described twice in
      // one topic is reported there as a duplicate anchor. The sentence may hold markup too.
      if (!body_text(*cur, "{a " + name + " {b {f " + form + "}}} " + sentence, s)) return false;
      code(*cur, std::string(1, '\0'));
      IndexLine ix;
      ix.at = {where_file, where_line};
      ix.topic = cur->id;
      ix.anchor = name;
      // The name was checked to be plain ASCII, which needs no conversion to Mac Roman.
      ix.main = name;
      index_lines.push_back(ix);
      return true;
    }
    if (word == ".table") {
      if (!need_topic() || !end_para()) return false;
      // The key is the code as written in the source; the value is that code padded with blanks to
      // three characters, as it goes behind HT_ESC, and the largest number of cells in a row.
      static const std::map<std::string, std::pair<std::string, int>> codes = {
          {"3", {"3  ", 3}},   {"4", {"4  ", 4}},   {"F", {"F  ", 2}},  {"2E", {"2E ", 2}},
          {"2W", {"2W ", 2}},  {"2NN", {"2NN", 2}}, {"2N", {"2N ", 2}},
      };
      auto it = codes.find(arg);
      if (it == codes.end()) {
        fault("unknown table code \"" + arg + "\" (3, 4, F, 2E, 2W, 2NN or 2N)");
        return false;
      }
      start_block();
      code(*cur, std::string(1, char(HT_ESC)) + it->second.first);
      table_code = it->second.first;
      table_cols = it->second.second;
      block = Block::Table;
      rows = 0;
      return true;
    }
    fault("unknown markup \"" + word + "\"");
    return false;
  }
  int rows = 0;

  bool row(const std::string &line) {
    if (block != Block::Table) {
      fault("a table row outside a table (start it with .table CODE)");
      return false;
    }
    // Cells between unescaped '|'.
    std::vector<std::string> cells;
    std::string cell;
    // Starts behind the leading '|'. Escape pairs are copied whole and left for inline_text() to
    // resolve: "| a | b \| c |" gives the cells "a" and "b \| c".
    size_t i = 1;
    for (; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        cell += line[i];
        cell += line[++i];
      } else if (line[i] == '|') {
        cells.push_back(trim(cell));
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    // Whatever follows the last '|' is still in cell, so text there means that the closing bar is
    // absent.
    if (!trim(cell).empty()) {
      fault("a table row ends with '|'");
      return false;
    }
    if (cells.empty() || static_cast<int>(cells.size()) > table_cols) {
      fault("a row of this table has 1 to " + std::to_string(table_cols) + " cells");
      return false;
    }
    for (const std::string &c : cells) {
      // A tab goes in front of each cell, the first included, and a NUL ends the row. A row may
      // have fewer cells than the table allows.
      code(*cur, std::string(1, char(HT_TAB)));
      if (!body_text(*cur, c, body_style(), true)) return false;
    }
    code(*cur, std::string(1, '\0'));
    ++rows;
    return true;
  }

  // Takes one source line without its newline. The tests run in a fixed order: comments, blank
  // lines and headings are allowed before the first topic, and need_topic() stops everything else
  // there.
  bool line(const std::string &raw) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\t') != std::string::npos) {
      fault("a tab in the source (use blanks)");
      return false;
    }
    size_t e = line.find_last_not_of(' ');
    line = e == std::string::npos ? std::string() : line.substr(0, e + 1);
    // Returns before any state changes, so a comment inside a paragraph or table does not end it.
    if (!line.empty() && line[0] == '#') return true;  // comment
    if (line.empty()) {
      if (!cur) return true;
      if (!end_para()) return false;
      gap = true;
      return true;
    }
    if (line[0] == '=') {
      return heading(line);
    }
    if (!need_topic()) return false;
    // The letter test lets a line such as ".5 is rounded up" pass as ordinary text.
    if (line[0] == '.' && line.size() > 1 && std::isalpha(static_cast<unsigned char>(line[1])))
      return directive(line);
    if (line[0] == '|') return row(line);
    if (block == Block::Table) {
      fault("a table ends with a blank line");
      return false;
    }
    // A bullet or numbered paragraph starts a block of its own.
    bool bullet = line.size() > 2 && line[0] == '*' && line[1] == ' ';
    // d is the length of the leading digits. "12. Save" has d = 2, a dot at 2 and a blank at 3, so
    // it is numbered; "3.5 percent" has a digit after the dot and stays plain text.
    size_t d = line.find_first_not_of("0123456789");
    bool number = d != std::string::npos && d > 0 && d + 1 < line.size() && line[d] == '.' &&
                  line[d + 1] == ' ';
    if (bullet || number) {
      if (!end_para()) return false;
      start_block();
      if (bullet) {
        // The literal is split because "B" is a hexadecimal digit: written in one piece, the
        // escape \x1B would swallow it.
        code(*cur, std::string("\x1B" "BUL") + char(BULLET));
        para = trim(line.substr(2));
        block = Block::Bullet;
      } else {
        code(*cur, "\x1B" "NUM");
        // The whole line is kept, so the number shown is the one in the source, whereas a bullet's
        // "* " is cut off.
        para = line;
        block = Block::Number;
      }
      para_at = {where_file, where_line};
      return true;
    }
    if (block == Block::None) {
      start_block();
      block = Block::Para;
      para = trim(line);
      para_at = {where_file, where_line};
      return true;
    }
    // Bullets and numbered paragraphs gather further lines in the same way as plain ones. Line
    // breaks of the source turn into single blanks.
    para += " " + trim(line);
    return true;
  }
};

// ---- Resolution and checks -------------------------------------------------------------

struct IndexEntry {
  std::string name;
  std::vector<std::pair<int, int>> refs;  // topic, anchor position
  std::vector<IndexEntry> subs;
  std::map<std::string, size_t> subkeys;
};

std::string lstr_of(const std::string &s) { return std::string(1, static_cast<char>(s.size())) + s; }

int cmp_names(const std::string &a, const std::string &b) {
  std::string la = lstr_of(a), lb = lstr_of(b);
  return cwistrcmp(reinterpret_cast<const uchar *>(la.data()),
                   reinterpret_cast<const uchar *>(lb.data()));
}

// The text as cwistrcmp sees it: blanks dropped, upper case. Two names are
// equal under cwistrcmp exactly when their keys are.
std::string key_of(const std::string &s) {
  std::string k;
  for (unsigned char c : s)
    if (!(c_info[c] & CC_BLANK)) k += static_cast<char>(c_upper[c]);
  return k;
}

// Finds or adds an entry of that name (equal ignoring case and blanks).
IndexEntry &entry_in(std::vector<IndexEntry> &list, std::map<std::string, size_t> &keys,
                     const std::string &name) {
  // The map stores places and not pointers, because the list may move as it grows. For the same
  // reason a returned reference is good only until the next entry is added to that list.
  auto it = keys.find(key_of(name));
  if (it != keys.end()) return list[it->second];
  keys[key_of(name)] = list.size();
  // The first spelling met is the one that goes into the file; later variants in case or blanks
  // only add their references to it.
  list.push_back(IndexEntry{name, {}, {}, {}});
  return list.back();
}

// Resolves the targets and merges the lines into sorted entries with sorted sub-entries. Lines
// with an unknown target are reported and left out. Needs all topics closed, since anchors are
// recorded when the paragraph text is converted.
std::vector<IndexEntry> build_index() {
  std::vector<IndexEntry> index;
  std::map<std::string, size_t> keys;
  for (const IndexLine &ix : index_lines) {
    auto it = topic_ids.find(ix.topic);
    if (it == topic_ids.end()) {
      fault(ix.at.file, ix.at.line, "index target topic \"" + ix.topic + "\" does not exist");
      continue;
    }
    const Topic &t = topics[static_cast<size_t>(it->second)];
    int pos = -1;
    if (!ix.anchor.empty()) {
      auto a = t.anchors.find(ix.anchor);
      if (a == t.anchors.end()) {
        fault(ix.at.file, ix.at.line,
              "anchor \"" + ix.anchor + "\" does not exist in topic \"" + t.id + "\"");
        continue;
      }
      pos = a->second.pos;
    }
    IndexEntry &m = entry_in(index, keys, ix.main);
    IndexEntry &e = ix.sub.empty() ? m : entry_in(m.subs, m.subkeys, ix.sub);
    std::pair<int, int> ref{it->second, pos};
    // Several lines may lead the same entry to the same place; the reference is kept once.
    if (std::find(e.refs.begin(), e.refs.end(), ref) == e.refs.end()) e.refs.push_back(ref);
  }
  auto order = [](const IndexEntry &a, const IndexEntry &b) {
    int c = cmp_names(a.name, b.name);
    return c < 0;
  };
  // Sorting comes last, because it makes the places in keys and subkeys stale.
  std::stable_sort(index.begin(), index.end(), order);
  for (IndexEntry &e : index) std::stable_sort(e.subs.begin(), e.subs.end(), order);
  return index;
}

// Fills related with one list of topic numbers per topic, in the order of the .see lines. The
// count is stored in a single byte of the topic's contents entry, hence the limit of 255.
void check_related(std::vector<std::vector<int>> &related) {
  related.assign(topics.size(), {});
  for (size_t t = 0; t < topics.size(); ++t) {
    for (const auto &s : topics[t].see) {
      auto it = topic_ids.find(s.first);
      if (it == topic_ids.end()) {
        fault(s.second.file, s.second.line, "related topic \"" + s.first + "\" does not exist");
        continue;
      }
      related[t].push_back(it->second);
    }
    if (related[t].size() > 255) {
      fault(topics[t].at.file, topics[t].at.line,
            "topic \"" + topics[t].id + "\" has more than 255 related topics");
    }
  }
}

// ---- Writing ---------------------------------------------------------------------------------

struct Out {
  std::string b;
  uint32_t pos() const { return static_cast<uint32_t>(b.size()); }
  void u8(unsigned v) { b += static_cast<char>(v & 0xFF); }
  void u16(unsigned v) { u8(v); u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
  void at32(uint32_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  // Writes 12 bytes. HLP_RUNSIZE has to agree, as compile() uses it to work out the offsets of the
  // heading runs.
  void run(const Run &r) {
    u32(r.style.color);
    u8(r.style.font);
    u8(r.style.size);
    u8(r.style.style);
    u8(0);
    u16(static_cast<unsigned>(r.start));
    u16(static_cast<unsigned>(r.length));
  }
};

// Guards the 16-bit fields. Callers may ignore the result, since the fault in errs is enough to
// stop compile() before it writes anything.
bool limit(size_t n, const std::string &what, const Place &at) {
  if (n > HLP_MAX16) {
    fault(at.file, at.line, what + " (" + std::to_string(n) + ") is beyond 32767");
    return false;
  }
  return true;
}

// Checks all sizes first and returns an empty string if anything was reported. The file is then
// built from front to back, and each header slot gets a table's offset followed by its count, or
// its size in bytes for string blocks.
std::string compile(const std::vector<std::vector<int>> &related,
                    const std::vector<IndexEntry> &index) {
  Place whole{"(all sources)", 0};
  limit(topics.size(), "the number of topics", whole);
  limit(commands.size(), "the number of commands", whole);
  size_t nsub = 0;
  for (const IndexEntry &e : index) {
    nsub += e.subs.size();
    limit(e.refs.size(), "the references of index entry \"" + e.name + "\"", whole);
    limit(e.subs.size(), "the sub-entries of index entry \"" + e.name + "\"", whole);
    for (const IndexEntry &s : e.subs)
      limit(s.refs.size(), "the references of index entry \"" + s.name + "\"", whole);
  }
  limit(index.size() + nsub, "the number of index entries", whole);

  std::vector<std::vector<Run>> bodyruns(topics.size());
  for (size_t t = 0; t < topics.size(); ++t) {
    const Topic &tp = topics[t];
    limit(tp.body.chars.size(), "the length of topic \"" + tp.id + "\"", tp.at);
    bodyruns[t] = runs_of(tp.body);
    limit(bodyruns[t].size(), "the number of runs of topic \"" + tp.id + "\"", tp.at);
  }
  if (!errs.empty()) return std::string();

  Out o;
  o.b.assign(HLP_HEADER, '\0');
  std::memcpy(&o.b[0], HLP_SIGNATURE, HLP_SIGLEN);

  // Font table.
  o.at32(HH_FONTS, o.pos());
  o.at32(HH_FONTS + 4, sizeof FAMILIES / sizeof FAMILIES[0]);
  for (const char *f : FAMILIES) {
    o.u8(static_cast<unsigned>(std::strlen(f)));
    o.b += f;
  }

  // Contents strings and heading runs: a title is its text and a NUL, in
  // one bold run that covers the NUL too.
  std::string tocstrs;
  std::vector<uint32_t> titleoff(topics.size());
  for (size_t t = 0; t < topics.size(); ++t) {
    // Offsets count from the start of the string block: after a title of 5 characters and its NUL
    // the next one is at 6.
    titleoff[t] = static_cast<uint32_t>(tocstrs.size());
    tocstrs += topics[t].title;
    tocstrs += '\0';
  }

  // Topic bodies, runs and related lists go after the contents tables.
  uint32_t toc_at = o.pos();
  o.at32(HH_TOC, toc_at);
  o.at32(HH_TOC + 4, static_cast<uint32_t>(topics.size()));
  // Reserves the contents table as zeros. Its entries need the offsets of bodies written further
  // down and are put in place one by one there.
  o.b.append(topics.size() * HLP_TOCSIZE, '\0');

  o.at32(HH_HEADRUNS, o.pos());
  o.at32(HH_HEADRUNS + 4, static_cast<uint32_t>(topics.size()));
  for (size_t t = 0; t < topics.size(); ++t) {
    Run r;
    r.style.size = TITLE_SIZE;
    r.style.style = S_BOLD;
    r.start = 0;
    r.length = static_cast<int>(topics[t].title.size()) + 1;
    o.run(r);
  }

  o.at32(HH_TOCSTRS, o.pos());
  o.at32(HH_TOCSTRS + 4, static_cast<uint32_t>(tocstrs.size()));
  o.b += tocstrs;

  for (size_t t = 0; t < topics.size(); ++t) {
    const Topic &tp = topics[t];
    uint32_t text_at = o.pos();
    o.b += tp.body.chars;
    uint32_t runs_at = o.pos();
    for (const Run &r : bodyruns[t]) o.run(r);
    uint32_t rel_at = o.pos();
    if (!related[t].empty()) {
      // The names follow the table of fixed entries, so the first offset is known before any name
      // is written. With two related topics at 1000 and 8 bytes an entry, the names start at 1016;
      // if the first title has 5 characters, the second name is at 1022.
      uint32_t names_at = rel_at + static_cast<uint32_t>(related[t].size()) * HLP_RELSIZE;
      for (int r : related[t]) {
        o.u32(names_at);
        o.u32(static_cast<uint32_t>(r));
        names_at += 1 + static_cast<uint32_t>(topics[static_cast<size_t>(r)].title.size());
      }
      for (int r : related[t]) o.b += lstr_of(topics[static_cast<size_t>(r)].title);
    }
    Out e;
    // The title and heading run offsets are relative to their own blocks, while those of text,
    // runs and related list count from the start of the file.
    e.u32(titleoff[t]);
    e.u32(static_cast<uint32_t>(t * HLP_RUNSIZE));
    e.u32(text_at);
    e.u32(runs_at);
    e.u32(static_cast<uint32_t>(t));
    e.u16(1);
    e.u16(static_cast<unsigned>(bodyruns[t].size()));
    e.u32(rel_at);
    e.u8(static_cast<unsigned>(tp.level));
    e.u8(static_cast<unsigned>(related[t].size()));
    e.u16(0);
    // The entry built above has 32 bytes and must match HLP_TOCSIZE; another length would shift
    // all that follows and spoil the offsets already noted.
    o.b.replace(toc_at + t * HLP_TOCSIZE, HLP_TOCSIZE, e.b);
  }

  // Index: references, second-level entries, first-level entries, strings.
  std::string idxstrs;
  Out refs, lvl2, lvl1;
  uint32_t nrefs = 0, n2 = 0;
  // Adds one entry to either level's table, its name to the shared strings and its references to
  // the shared list. The reference offset is written before the loop advances nrefs, so it points
  // to this entry's first one.
  auto put = [&](Out &table, const IndexEntry &e, uint32_t subs_off, size_t nsubs) {
    table.u32(static_cast<uint32_t>(idxstrs.size()));
    idxstrs += e.name;
    idxstrs += '\0';
    table.u32(nrefs * HLP_REFSIZE);
    table.u32(subs_off);
    table.u16(static_cast<unsigned>(e.refs.size()));
    table.u16(static_cast<unsigned>(nsubs));
    for (const auto &r : e.refs) {
      refs.u32(static_cast<uint32_t>(r.first));
      // A position of -1 becomes 0xFFFF, which no real position can equal because a body is
      // limited to 32767 characters.
      refs.u16(static_cast<unsigned>(r.second) & 0xFFFF);
      refs.u16(0);
      ++nrefs;
    }
  };
  for (const IndexEntry &e : index) {
    // n2 is still the number of sub-entries before this entry's own, so the offset points to its
    // first. If the first entry has two subs, the second entry's begin at 2 * HLP_IDXSIZE.
    put(lvl1, e, e.subs.empty() ? 0 : n2 * HLP_IDXSIZE, e.subs.size());
    for (const IndexEntry &s : e.subs) {
      put(lvl2, s, 0, 0);
      ++n2;
    }
  }
  o.at32(HH_IDXREFS, o.pos());
  o.at32(HH_IDXREFS + 4, nrefs);
  o.b += refs.b;
  o.at32(HH_IDX2, o.pos());
  o.at32(HH_IDX2 + 4, n2);
  o.b += lvl2.b;
  o.at32(HH_IDX1, o.pos());
  o.at32(HH_IDX1 + 4, static_cast<uint32_t>(index.size()));
  o.b += lvl1.b;
  o.at32(HH_IDXSTRS, o.pos());
  o.at32(HH_IDXSTRS + 4, static_cast<uint32_t>(idxstrs.size()));
  o.b += idxstrs;

  // Commands, sorted the way the lookup halves the table.
  std::vector<Command> cmds = commands;
  // Uses the same comparison as check_commands(), which has already ruled out equal names.
  std::stable_sort(cmds.begin(), cmds.end(), [](const Command &a, const Command &b) {
    return cmp_names(a.name, b.name) < 0;
  });
  std::string cmdstrs;
  o.at32(HH_CMDS, o.pos());
  o.at32(HH_CMDS + 4, static_cast<uint32_t>(cmds.size()));
  for (const Command &c : cmds) {
    o.u32(static_cast<uint32_t>(cmdstrs.size()));
    o.u32(static_cast<uint32_t>(c.topic));
    cmdstrs += lstr_of(c.name);
  }
  o.at32(HH_CMDSTRS, o.pos());
  o.at32(HH_CMDSTRS + 4, static_cast<uint32_t>(cmdstrs.size()));
  o.b += cmdstrs;
  return o.b;
}

// Sorting a copy brings equal names together, so comparing neighbours is enough. The sort is
// stable, so of two equal names the one read later is reported and refers back to the earlier.
void check_commands() {
  std::vector<Command> cmds = commands;
  std::stable_sort(cmds.begin(), cmds.end(), [](const Command &a, const Command &b) {
    return cmp_names(a.name, b.name) < 0;
  });
  for (size_t i = 1; i < cmds.size(); ++i) {
    if (cmp_names(cmds[i - 1].name, cmds[i].name) == 0) {
      fault(cmds[i].at.file, cmds[i].at.line,
            "command \"" + macroman::to_utf8(cmds[i].name) + "\" is the same as the one at " +
                cmds[i - 1].at.file + ":" + std::to_string(cmds[i - 1].at.line) +
                " (case and blanks do not count)");
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkhelp OUTPUT SOURCE...\n");
    return 2;
  }
  // One parser reads all the sources, so a topic can go on in the next file.
  Parser p;
  for (int a = 2; a < argc; ++a) {
    std::string data;
    where_file = argv[a];
    where_line = 0;
    if (!read_source_file(argv[a], data)) {
      fault("cannot be read");
      continue;
    }
    std::stringstream ss(data);
    std::string line;
    while (std::getline(ss, line)) {
      ++where_line;
      // After a refused line the open block is dropped and reading continues, so that later faults
      // show up in the same run.
      if (!p.line(line)) p.block = Block::None;
    }
    // A table does not run on into the next source.
    if (p.block == Block::Table) p.block = Block::None;
  }
  // No heading follows the last topic, so it is closed here. This must come before the checks
  // below, as it converts the last paragraph and records the anchors in it.
  p.close_topic();
  if (topics.empty()) fault(argv[2], 1, "no topics");
  std::vector<std::vector<int>> related;
  check_related(related);
  std::vector<IndexEntry> index = build_index();
  // All checks run even if an earlier one failed, so their faults are listed together; compile()
  // is reached only without any.
  check_commands();
  std::string data;
  if (errs.empty()) data = compile(related, index);
  if (!errs.empty()) {
    std::fprintf(stderr, "mkhelp: the help source is refused:\n%s", errs.c_str());
    return 1;
  }
  // The data goes to a temporary file beside the output and is renamed when complete, so a failed
  // write leaves an existing output as it was.
  std::string out = argv[1], tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer and sets the stream's error state if that fails, so the test has
    // to come after it.
    f.close();
    if (!f) {
      std::fprintf(stderr, "mkhelp: cannot write %s\n", tmp.c_str());
      std::remove(tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "mkhelp: cannot write %s\n", out.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
