// The commands-file generator refuses broken sources, each with its reason.
// Every case copies the real source to a temporary directory, breaks one
// thing and runs the generator.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"

namespace {

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// A missing file reads as an empty string; append() depends on this to create new files.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string &path, const std::string &s) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << s;
}

// A private copy of the command sources that one test may damage, together with the generator's
// output. ok is false when the directory or the copy could not be made, so tests check it before
// anything else. The destructor removes the whole directory, including files added later.
class Source {
 public:
  Source() {
    char tmpl[] = "/tmp/vx_mkcmds_XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    // The directory names are quoted but the *.txt pattern is not, because the shell has to expand
    // it.
    std::string cmd = "cp '" + env("VX_SOURCE_DIR") + "/data/commands'/*.txt '" + dir + "'/";
    ok = !dir.empty() && std::system(cmd.c_str()) == 0;
  }
  ~Source() {
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!std::system(cmd.c_str());
  }
  std::string path(const std::string &f) const { return dir + "/" + f; }

  // Replaces the line of a file that starts with `key` (e.g. "255\t").
  bool replace_line(const std::string &file, const std::string &key,
                    const std::string &line) {
    // Only the first line that begins with the key is replaced, and an empty replacement deletes
    // it. The file is written back even without a match; the result tells the caller whether there
    // was one.
    std::string s = slurp(path(file)), out;
    std::istringstream in(s);
    std::string l;
    bool found = false;
    while (std::getline(in, l)) {
      // Keys normally end in a tab so that a number matches as a whole: without it, 25 would also
      // match the record of 255.
      if (!found && l.compare(0, key.size(), key) == 0) {
        found = true;
        if (!line.empty()) out += line + "\n";
        continue;
      }
      out += l + "\n";
    }
    spit(path(file), out);
    return found;
  }
  bool remove_line(const std::string &file, const std::string &key) {
    return replace_line(file, key, "");
  }
  // Sets field i (0 = number) of token t's record.
  bool set_token(int t, int field, const std::string &value) {
    // Splits the record at its tabs, changes one field and hands the joined line to replace_line.
    // False means that the token or the field does not exist, which the test reports as a break
    // that did not take place.
    std::string key = std::to_string(t) + "\t";
    std::string s = slurp(path("tokens.txt"));
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l)) {
      if (l.compare(0, key.size(), key) != 0) continue;
      std::vector<std::string> f;
      std::stringstream ls(l);
      std::string x;
      while (std::getline(ls, x, '\t')) f.push_back(x);
      // A field beyond the end of the record is refused here, before the index is used. An empty
      // field after the last tab is not produced by getline, so it counts as absent.
      if (static_cast<int>(f.size()) <= field) return false;
      f[field] = value;
      std::string nl;
      for (size_t i = 0; i < f.size(); ++i) nl += (i ? "\t" : "") + f[i];
      return replace_line("tokens.txt", key, nl);
    }
    return false;
  }
  // Also creates a file that does not exist yet, which is how cases add texts-zz.txt.
  void append(const std::string &file, const std::string &text) {
    spit(path(file), slurp(path(file)) + text);
  }
  // Runs the generator: true when it accepted the source.
  bool generate(std::string &messages) {
    // Forks and executes the generator with the source directory, the output file and the header
    // file as arguments, then returns what it wrote to stderr through the parameter. Only a normal
    // exit with status 0 counts as acceptance.
    std::string mk = env("VX_BINARY_DIR") + "/mkcmds";
    std::string out = path("out.bin"), hdr = path("out.h"), errf = path("out.err");
    pid_t pid = fork();
    if (pid == 0) {
      // The child leaves with _exit, so that it neither flushes buffers copied from the parent nor
      // runs the parent's exit handlers. Status 126 stands for a failed redirection and 127 for a
      // failed exec.
      if (!std::freopen(errf.c_str(), "w", stderr)) _exit(126);
      execl(mk.c_str(), mk.c_str(), dir.c_str(), out.c_str(), hdr.c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    messages = slurp(errf);
    // A generator that is missing or crashes also gives false, so a test of a refusal has to look
    // at the message as well.
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }

  std::string dir;
  bool ok = false;
};

// Column numbers for set_token, with the token number at 0. In the record 167, SUM2, SUMX, 1, 30,
// 26, 0x08, 0x00 used further down, F_NAME picks SUMX, F_MIN 1, F_MAX 30 and F_CLASS 26.
enum : int { F_NAME = 2, F_MIN = 3, F_MAX = 4, F_CLASS = 5, F_SPECIAL = 6, F_LOTUS = 7 };

TEST(MkCmds, AcceptsTheRealSource) {
  // The untouched copy must pass without any output. Otherwise a refusal in the next test could
  // come from the source itself and not from the break.
  Source s;
  ASSERT_TRUE(s.ok);
  std::string msgs;
  EXPECT_TRUE(s.generate(msgs)) << msgs;
  EXPECT_EQ(msgs, "");
}

// One way to damage the source. breakit returns false when the line it wanted to change was not
// found, and reason is a part of the message that the generator must print.
struct Broken {
  const char *what;
  std::function<bool(Source &)> breakit;
  const char *reason;  // expected in the generator's messages
};

TEST(MkCmds, RefusesBrokenSources) {
  // Each entry aims at one rule. Where a single edit would also violate another rule, the entry
  // changes several fields together so that the rest of the record still agrees.
  const Broken cases[] = {
      {"a token record missing", [](Source &s) { return s.remove_line("tokens.txt", "300\t"); },
       "token 300 is missing"},
      {"no record at 255", [](Source &s) { return s.remove_line("tokens.txt", "255\t"); },
       "255 is the end of code"},
      {"end of code with another class", [](Source &s) { return s.set_token(255, F_CLASS, "27"); },
       "token 255 must have class 33"},
      {"escape 254 with class 26", [](Source &s) { return s.set_token(254, F_CLASS, "26"); },
       "skips one byte"},
      {"layout 37 with an operand class", [](Source &s) { return s.set_token(37, F_CLASS, "36"); },
       "token 37 must have class 30"},
      {"layout 41 with an operand class", [](Source &s) { return s.set_token(41, F_CLASS, "41"); },
       "token 41 must have class 27"},
      {"number constant with the text class", [](Source &s) { return s.set_token(24, F_CLASS, "13"); },
       "token 24 must have class 12"},
      {"count byte on a fixed function",
       [](Source &s) {
         // Flag and class change together to the values a counted function has, leaving the
         // conflict with this token's fixed argument list.
         return s.set_token(155, F_SPECIAL, "0x08") && s.set_token(155, F_CLASS, "26");
       },
       "token 155 must not carry the count-byte flag"},
      {"count byte missing on SUM", [](Source &s) {
         // Describes SUM as an ordinary one-argument function, with class 21 and both limits 1, so
         // that the missing flag is what remains to be reported.
         return s.set_token(167, F_SPECIAL, "0x00") && s.set_token(167, F_CLASS, "21") &&
                s.set_token(167, F_MIN, "1") && s.set_token(167, F_MAX, "1");
       },
       "token 167 needs the count-byte flag"},
      {"count byte above 255", [](Source &s) {
         // Uses the same flag and class as a counted function, but the token number 300 is above
         // 255.
         return s.set_token(300, F_SPECIAL, "0x09") && s.set_token(300, F_CLASS, "26");
       },
       "lies above 255 and cannot carry a count byte"},
      {"IF with two arguments", [](Source &s) {
         // The class moves along with the limits: class 22 takes exactly two arguments, so the
         // record agrees with itself and only the rule for token 142 is broken.
         return s.set_token(142, F_MIN, "2") && s.set_token(142, F_MAX, "2") &&
                s.set_token(142, F_CLASS, "22");
       },
       "token 142 takes exactly three arguments"},
      {"class that does not match the limits", [](Source &s) { return s.set_token(147, F_CLASS, "22"); },
       "class 22 takes exactly 2 arguments"},
      {"two functions with one name", [](Source &s) { return s.set_token(168, F_NAME, "SUM"); },
       "two functions with one name"},
      {"a lower-case name", [](Source &s) { return s.set_token(167, F_NAME, "Sum"); },
       "is not upper case"},
      {"an untypeable opcode with a name", [](Source &s) { return s.set_token(30, F_NAME, "GOAL"); },
       "cannot be typed"},
      {"a constant operator with a name", [](Source &s) { return s.set_token(42, F_NAME, "+"); },
       "cannot be typed"},
      {"unary minus below a binary level", [](Source &s) { return s.set_token(50, F_SPECIAL, "5"); },
       "prefix signs need a level above every binary operator"},
      {"an operator level outside 1-7", [](Source &s) { return s.set_token(48, F_SPECIAL, "8"); },
       "precedence level is 1-7"},
      {"a reference token without 0x04", [](Source &s) { return s.set_token(5, F_SPECIAL, "0x00"); },
       "token 5 refers to cells or names"},
      {"NOW not volatile", [](Source &s) { return s.set_token(95, F_SPECIAL, "0x00"); },
       "token 95 is volatile"},
      {"an inquiry not volatile", [](Source &s) { return s.set_token(300, F_SPECIAL, "0x00"); },
       "token 300 is volatile"},
      {"ISBLANK's argument not a reference", [](Source &s) { return s.set_token(83, F_SPECIAL, "0x00"); },
       "token 83: an argument must be a reference"},
      {"VLOOKUP's block not a reference", [](Source &s) { return s.set_token(215, F_SPECIAL, "0x20"); },
       "token 215: an argument must be a reference"},
      {"a wrong Lotus opcode", [](Source &s) { return s.set_token(167, F_LOTUS, "0x51"); },
       "Lotus opcode 81 does not stand for this token"},
      {"a Lotus opcode missing", [](Source &s) { return s.set_token(123, F_LOTUS, "0"); },
       "token 123 needs Lotus opcode 56"},
      {"a token twice", [](Source &s) {
         // The existing record of 167 stays in place, which makes this the second one.
         s.append("tokens.txt", "167\tSUM2\tSUMX\t1\t30\t26\t0x08\t0x00\tagain\n");
         return true;
       },
       "token 167 is defined twice"},
      {"a token above 420", [](Source &s) {
         // One above the highest token number, 420.
         s.append("tokens.txt", "421\tX421\t\t0\t0\t20\t0x01\t0x00\tno such token\n");
         return true;
       },
       "token 421 lies above 420"},
      {"a required text missing", [](Source &s) { return s.remove_line("texts-errors.txt", "1003\t"); },
       "text 1003 is missing"},
      {"a custom-format keyword missing", [](Source &s) { return s.remove_line("texts-formats.txt", "1620\t"); },
       "text 1620 is missing (custom-format keyword 20)"},
      {"a text whose caller passes a number, given none", [](Source &s) {
         // The declared conversions and the text agree here, as both have none. It is refused
         // because the caller of text 1080 passes a number.
         return s.replace_line("texts-engine.txt", "1080\t", "1080\t-\t#ERR\tcell painter");
       },
       "text 1080 must hold the conversions %d"},
      {"a text whose conversions differ from its declaration", [](Source &s) {
         // The opposite kind of fault: the declaration says %s while the text holds %d.
         return s.replace_line("texts-errors.txt", "1281\t", "1281\t%s\tCircular at %d\trecalc");
       },
       "holds conversions %d but the caller passes %s"},
      {"a text defined twice", [](Source &s) {
         s.append("texts-errors.txt", "21\t-\tNo memory\tagain\n");
         return true;
       },
       "text 21 is defined twice"},
      {"a word list one word short", [](Source &s) {
         // In a word list each word is preceded by one blank, including the first. Leaving out
         // Saturday makes the count 6.
         return s.replace_line("texts-dates.txt", "201\t",
                               "201\t-\t Sunday Monday Tuesday Wednesday Thursday Friday\tdays");
       },
       "word list 201 has 6 words, not 7"},
      {"statement words one too many", [](Source &s) {
         // ALL is the twentieth word, so MORE is one too many.
         return s.replace_line("texts-script.txt", "103\t",
                               "103\t-\t IF WHILE SELECT FOR FUNCTION EXIT CONTINUE END ELSE ELSEIF "
                               "CASE OTHERWISE RETURN LET DEFINE ON TO STEP EVALUATE ALL MORE\twords");
       },
       "word list 103 has 21 words, not 20"},
      {"a word list with a double blank", [](Source &s) {
         // The first of the two blanks between Green and Blue is followed by another blank instead
         // of a word.
         return s.replace_line("texts-words.txt", "520\t",
                               "520\t-\t Red Green  Blue Black Other White Cyan Magenta Yellow\tnames");
       },
       "word list 520: a blank that begins no word"},
      {"the none mark longer than one character", [](Source &s) {
         return s.replace_line("texts-words.txt", "521\t", "521\t-\tno\tnone mark");
       },
       "text 521 must be exactly one character"},
      {"a date-mask keyword that prefixes a later one", [](Source &s) {
         // Keywords are tried in list order, so a D at the front would match before DD is reached.
         // The longer ones therefore stand first, as YYYY before YY and HH12 before HH do here.
         return s.replace_line("texts-dates.txt", "203\t",
                               "203\t-\t D MM YYYY YY MONTH MON DAY DY HH12 HH MI SS HS AM DD M Y\tmasks");
       },
       "keyword D is the beginning of the later keyword DD"},
      {"a format keyword tried before a longer one it begins", [](Source &s) {
         // Both texts move to a file of their own as a made-up pair: 1640 becomes qqq, the
         // beginning of qqqx at 1610. The order of trial is thus not simply the order of the
         // numbers, since 1640 can hide 1610.
         s.remove_line("texts-formats.txt", "1610\t");
         s.remove_line("texts-formats.txt", "1640\t");
         s.append("texts-zz.txt", "1610\traw\tqqqx\ttest\n1640\traw\tqqq\ttest\n");
         return true;
       },
       "text 1640 is the beginning of text 1610"},
      {"two format keywords spelled alike outside the shared pairs", [](Source &s) {
         return s.replace_line("texts-formats.txt", "1640\t", "1640\t-\t(\ttest");
       },
       "text 1640 has the same text as text 1639"},
      {"the two-digit hour spelled like the one-digit hour", [](Source &s) {
         // 1632 may share its text with 1607, but not with 1631, which belongs to the other hour
         // pair.
         return s.replace_line("texts-formats.txt", "1632\t", "1632\t-\th\ttest");
       },
       "text 1632 has the same text as text 1631"},
      {"minutes spelled like the month in another case", [](Source &s) {
         // The comparison ignores case, so M collides with the m at 1614. The pair 1604/1614 may
         // share a text, but it must then be spelled identically.
         return s.replace_line("texts-formats.txt", "1604\t", "1604\t-\tM\ttest");
       },
       "text 1614 has the same text as text 1604"},
      {"a shared month keyword that begins the other pair's minutes", [](Source &s) {
         // 1605 "mm" no longer has its twin at 1615, so 1614 "m" hides it.
         return s.replace_line("texts-formats.txt", "1615\t", "1615\t-\tmo\ttest");
       },
       "text 1614 is the beginning of text 1605"},
      {"a shared hour keyword that begins the other pair's hour", [](Source &s) {
         // An empty text at 1632 takes the twin away from 1607, so the shorter 1631 hides it, just
         // as in the minutes case above.
         return s.replace_line("texts-formats.txt", "1632\t", "1632\t-\t\ttest");
       },
       "text 1631 is the beginning of text 1607"},
      {"a keyword of foreign pictures spelled otherwise than its token", [](Source &s) {
         return s.replace_line("texts-formats.txt", "1608\t", "1608\t-\tt\ttest");
       },
       "text 1608 must be spelled \"d\""},
      {"the text section over 65535 bytes", [](Source &s) {
         std::string t;
         // 300 texts of 250 characters make 75000 bytes, well above 65535, while each text alone
         // is within its own limit.
         for (int n = 5000; n < 5300; ++n)
           t += std::to_string(n) + "\t-\t" + std::string(250, 'x') + "\tfiller\n";
         s.append("texts-zz.txt", t);
         return true;
       },
       "message text section is"},
      {"a grammar root twice", [](Source &s) {
         // The second root differs only in case, so command words must be compared without regard
         // to it.
         s.append("grammar.txt", "node\tgo =1\nnode\tGO =2\n");
         return true;
       },
       "command word GO is defined twice"},
      {"a grammar node that ends nowhere", [](Source &s) {
         // The indentation gives the depth, two blanks a level. The child has no = to complete a
         // command and no children of its own, so input that reached it could go no further.
         s.append("grammar.txt", "node\tgo\nnode\t  now\n");
         return true;
       },
       "neither complete here nor continued"},
      {"a grammar node with an unknown group", [](Source &s) {
         s.append("grammar.txt", "node\tgo =NOSUCH\n");
         return true;
       },
       "unknown command group"},
      {"two emit children under one node", [](Source &s) {
         // A leading ! marks an emit child and @ an argument child. Neither is chosen by a
         // keyword, so one node can have only one of them.
         s.append("grammar.txt", "node\tzz\n" "node\t  !1 =1\n" "node\t  !2 =1\n");
         return true;
       },
       "a second emit or argument child under one node"},
      {"an emit and an argument child under one node", [](Source &s) {
         // The limit covers both kinds together, in either order.
         s.append("grammar.txt", "node\tzz\n" "node\t  @0x00 =1\n" "node\t  !2 =1\n");
         return true;
       },
       "a second emit or argument child under one node"},
      {"an unknown argument type", [](Source &s) {
         s.append("grammar.txt", "node\tzz\n" "node\t  @0x08 =1\n");
         return true;
       },
       "unknown argument type 0x08"},
      {"a fragment cycle", [](Source &s) {
         // LOOPA uses LOOPB and LOOPB uses LOOPA, so expanding either would not end. The root zz
         // makes use of one of them.
         s.append("grammar.txt", "frag\tLOOPA\n" "node\t  x\n" "node\t    &LOOPB =*\n"
                                 "frag\tLOOPB\n" "node\t  y\n" "node\t    &LOOPA =*\n"
                                 "node\tzz\n" "node\t  &LOOPA =1\n");
         return true;
       },
       "a fragment cycle"},
      {"a fragment that uses itself below one of its nodes", [](Source &s) {
         // Here the fragment refers to itself under its second node y; the first node, x, ends
         // normally.
         s.append("grammar.txt", "frag\tSELF\n" "node\t  x\n" "node\t    !1 =*\n"
                                 "node\t  y\n" "node\t    &SELF =*\n"
                                 "node\tzz\n" "node\t  &SELF =1\n");
         return true;
       },
       "a fragment cycle"},
      {"an unknown fragment", [](Source &s) {
         s.append("grammar.txt", "node\tzz\n" "node\t  &NOSUCH =1\n");
         return true;
       },
       "unknown fragment"},
      {"a command word that is a statement word", [](Source &s) {
         // Statement words are numbered from 0, so with IF as 0, while is word 1. The lower-case
         // spelling matches as well.
         s.append("grammar.txt", "node\twhile =1\n");
         return true;
       },
       "command word while is statement word 1"},
      {"an optional keyword that is a command word", [](Source &s) {
         // The keyword is optional because its sibling !0 completes the command without it. This
         // case clashes with a command word; the next two do the same with a statement word and a
         // handler name.
         s.append("grammar.txt", "node\tzz\n" "node\t  quit\n" "node\t    !1 =1\n"
                                 "node\t  !0 =1\n");
         return true;
       },
       "optional keyword quit is a command word"},
      {"an optional keyword that is a statement word", [](Source &s) {
         s.append("grammar.txt", "node\tzz\n" "node\t  end\n" "node\t    !1 =1\n"
                                 "node\t  !0 =1\n");
         return true;
       },
       "optional keyword end is a statement word"},
      {"an optional keyword that is a handler name", [](Source &s) {
         s.append("grammar.txt", "node\tzz\n" "node\t  idle\n" "node\t    !1 =1\n"
                                 "node\t  !0 =1\n");
         return true;
       },
       "optional keyword idle is a handler name"},
      {"a group no command reaches", [](Source &s) {
         // Sends undo to the group of quit. Group 5 stays declared, but no node completes it any
         // more.
         return s.replace_line("grammar.txt", "node\tundo =UNDO", "node\tundo =QUIT");
       },
       "command group 5 is reached by no command"},
  };
  for (const Broken &c : cases) {
    // A fresh copy for each case keeps the damage of one from reaching the next.
    Source s;
    ASSERT_TRUE(s.ok);
    // A break that changed nothing would leave a valid source, so this is reported separately from
    // a generator that accepts too much.
    ASSERT_TRUE(c.breakit(s)) << c.what << ": the source did not hold the line to break";
    std::string msgs;
    EXPECT_FALSE(s.generate(msgs)) << c.what;
    // Checking for refusal is not enough: a different complaint, or a generator that did not
    // start, would pass as well.
    EXPECT_NE(msgs.find(c.reason), std::string::npos)
        << c.what << ": expected \"" << c.reason << "\" in:\n" << msgs;
  }
}

// Minutes and months (1604/1614, 1605/1615) and the two hour pairs
// (1606/1631, 1607/1632) may share a text, or differ.
TEST(MkCmds, AcceptsSharedFormatKeywords) {
  // Each case lists whole replacement lines with their keys. An empty text at one number of an
  // hour pair is accepted when both of its numbers are emptied together, whichever side that is.
  const struct {
    const char *what;
    std::vector<std::pair<const char *, const char *>> lines;
  } cases[] = {
      {"minutes apart from months, hours only at 6 and 7",
       {{"1604\t", "1604\t-\tn\tminutes"},
        {"1605\t", "1605\t-\tnn\tminutes"},
        {"1631\t", "1631\t-\t\thour"},
        {"1632\t", "1632\t-\t\thour"}}},
      {"hours only at 31 and 32", {{"1606\t", "1606\t-\t\thour"}, {"1607\t", "1607\t-\t\thour"}}},
      {"one minute pair shared, the other apart", {{"1605\t", "1605\t-\tnn\tminutes"}}},
  };
  for (const auto &c : cases) {
    Source s;
    ASSERT_TRUE(s.ok);
    for (const auto &[key, line] : c.lines)
      ASSERT_TRUE(s.replace_line("texts-formats.txt", key, line)) << c.what;
    std::string msgs;
    EXPECT_TRUE(s.generate(msgs)) << c.what << ":\n" << msgs;
    // Acceptance has to be silent: a message alongside success also fails the test.
    EXPECT_EQ(msgs, "") << c.what;
  }
}

// A grammar is laid out roots first, each node's children one after another,
// and reads back through loadcmds. Every other group gets a root of its own
// ("g0", "g2", ...) after the two under test.
TEST(MkCmds, GrammarReadsBack) {
  Source s;
  ASSERT_TRUE(s.ok);
  // Two named groups, one named emit code and two command trees, small enough for each node's
  // position to be worked out by hand. It replaces the real grammar completely.
  std::string g =
      "group\tQUIT\t1\tquit\n"
      "group\tSEL\t9\tselect\n"
      "sub\tALL\t3\tselect all\n"
      "node\tquit\n"
      "node\t  @0x10 =QUIT\n"
      "node\tselect\n"
      "node\t  all\n"
      "node\t    !ALL =SEL\n"
      "node\t  @0x01\n"
      "node\t    !0x07 =SEL\n";
  int others = 0;
  // Groups 0 to 39 are 40 numbers; leaving out 1, 9 and 10 gives 37 extra roots, each a single
  // keyword that completes its own group.
  for (int grp = 0; grp <= 39; ++grp) {
    if (grp == 1 || grp == 9 || grp == 10) continue;
    g += "node\tg" + std::to_string(grp) + " =" + std::to_string(grp) + "\n";
    others++;
  }
  spit(s.path("grammar.txt"), g);
  std::string msgs;
  ASSERT_TRUE(s.generate(msgs)) << msgs;
  std::string h = slurp(s.path("out.h"));
  EXPECT_NE(h.find("CG_QUIT = 1"), std::string::npos);
  EXPECT_NE(h.find("SC_ALL = 3"), std::string::npos);
  EXPECT_NE(h.find("TK_SUM = 167"), std::string::npos);
  // Loaded commands and recorded errors are global, so both are cleared before the generated file
  // is loaded.
  cmdreset();
  reset_errors();
  uchar name[LSTR_BUF];
  // loadcmds takes its file name with a length byte in front, so the C string is converted first.
  c2pcopy(s.path("out.bin").c_str(), name);
  ASSERT_EQ(loadcmds(name), 1);
  // With 37 extra roots there are 39 roots, at 0 to 38. Children follow at 39 for quit, 40 and 41
  // for select, then 42 and 43 for the nodes below those, 44 nodes in all.
  const int o = others;  // the extra roots shift every child index
  ASSERT_EQ(thecmd.nroots, 2 + o);
  ASSERT_EQ(thecmd.nnodes, 7 + o);
  // Only keyword nodes need a stored word: quit, select, all and one for each extra root.
  // Arguments and emits add none.
  ASSERT_EQ(thecmd.nkeys, 3 + o);
  const cmdnode *n = thecmd.nodes;
  EXPECT_STREQ(cmdkeyword(cmdnode_keyword(n[0].word)), "quit");
  // For a node that does not complete a command, child is the index of its first child and count
  // the number of children, which lie next to each other.
  EXPECT_EQ(n[0].child, 2 + o);
  EXPECT_EQ(n[0].count, 1);
  EXPECT_STREQ(cmdkeyword(cmdnode_keyword(n[1].word)), "select");
  EXPECT_EQ(n[1].child, 3 + o);
  EXPECT_EQ(n[1].count, 2);
  // The top three bits hold the kind: 0x8000 an argument, 0x4000 an emit and 0x2000 a node that
  // completes a command. A keyword has neither of the first two.
  EXPECT_EQ(n[2].word & 0xE000, 0x2000);  // the root g0: a keyword that completes group 0
  EXPECT_STREQ(cmdkeyword(cmdnode_keyword(n[2].word)), "g0");
  EXPECT_EQ(n[2].child, 0);
  // Skips the extra roots, so n[2] is now node 2 + o. The stored child values still count from the
  // start of the table and therefore keep the + o.
  n += o;
  EXPECT_EQ(n[2].word, 0x8000 | 0x2000 | 0x10);  // argument, completes: group 1
  // On a completing node, child holds the group number and not an index, here 1 for QUIT.
  EXPECT_EQ(n[2].child, 1);
  EXPECT_STREQ(cmdkeyword(cmdnode_keyword(n[3].word)), "all");
  EXPECT_EQ(n[3].child, 5 + o);
  EXPECT_EQ(n[4].word, 0x8001);  // list argument
  EXPECT_EQ(n[4].child, 6 + o);
  // The low bits carry the emit code, 3 for ALL, and child is group 9, SEL.
  EXPECT_EQ(n[5].word, 0x4000 | 0x2000 | 3);
  EXPECT_EQ(n[5].child, 9);
  EXPECT_EQ(n[6].word, 0x4000 | 0x2000 | 7);
  cmdreset();
}

// A fragment's children become the children of each node that uses it; a
// use inside one command's tree shares the laid-out nodes.
TEST(MkCmds, FragmentsAreSharedByTheirUses) {
  Source s;
  ASSERT_TRUE(s.ok);
  // Appended to the real grammar, unlike in the test above. The =* on the fragment's nodes means
  // that they complete with whatever group the using line names.
  s.append("grammar.txt",
           "frag\tXYZ\n"
           "node\t  alpha\n"
           "node\t    !1 =*\n"
           "node\t  @0x00 =*\n"
           "node\tzfirst\n"
           "node\t  &XYZ =QUIT\n"
           "node\tzsecond\n"
           "node\t  &XYZ =QUIT\n");
  std::string msgs;
  ASSERT_TRUE(s.generate(msgs)) << msgs;
  cmdreset();
  reset_errors();
  uchar name[LSTR_BUF];
  c2pcopy(s.path("out.bin").c_str(), name);
  ASSERT_EQ(loadcmds(name), 1);
  // The positions of these roots depend on the real grammar, so they are looked up by keyword and
  // not by index.
  const cmdnode *a = nullptr, *b = nullptr;
  for (u16 r = 0; r < thecmd.nroots; r++) {
    const char *k = cmdkeyword(cmdnode_keyword(thecmd.nodes[r].word));
    if (!std::strcmp(k, "zfirst")) a = &thecmd.nodes[r];
    if (!std::strcmp(k, "zsecond")) b = &thecmd.nodes[r];
  }
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->count, 2);
  // Both uses name the group QUIT, so the expanded nodes are identical and both roots can point to
  // the same ones.
  EXPECT_EQ(a->child, b->child);  // one laid-out copy for one group
  const cmdnode *k = &thecmd.nodes[a->child];
  EXPECT_STREQ(cmdkeyword(cmdnode_keyword(k[0].word)), "alpha");
  // Argument type 0x00 adds no low bits, which leaves just the argument and completion marks.
  EXPECT_EQ(k[1].word, 0x8000 | 0x2000);
  EXPECT_EQ(k[1].child, 4);  // completes with the group of the use
  cmdreset();
}

}  // namespace
