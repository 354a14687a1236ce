// The installed manual "VrlxHelp": read by the reader and by the
// independent reader, complete (every command form, function, dialog title,
// statement word and handler name leads to a topic, and every topic is in
// the index), in fonts the X server has, and in text that Mac Roman carries.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <cstring>
#include <set>
#include <sstream>

#include "help_util.h"
#include "engine/errval.h"
#include "lib/chars.h"

using namespace help_test;

namespace {

std::string installed() { return env("VORLEX") + "/VrlxHelp"; }

class Manual : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    ASSERT_EQ(hp.read(installed()), 1) << "the installed help file does not read";
  }
  Help hp;

  // Every index entry name (both levels) with the topics it leads to.
  std::map<std::string, std::set<u32>> entries() const {
    std::map<std::string, std::set<u32>> m;
    const hlprec &h = hp.h;
    auto add = [&](const hlpidx &e) {
      std::string name(reinterpret_cast<const char *>(h.idxstrs + e.name));
      for (s16 k = 0; k < e.nrefs; ++k) m[name].insert(h.idxrefs[e.refs / HLP_REFSIZE + u32(k)].topic);
      if (e.nrefs == 0) m[name];
    };
    for (u32 i = 0; i < h.nidx1; ++i) add(h.idx1[i]);
    for (u32 i = 0; i < h.nidx2; ++i) add(h.idx2[i]);
    return m;
  }

  // True when an index entry of this name (case-blind) leads to a topic.
  bool indexed(const std::map<std::string, std::set<u32>> &m, const std::string &name) const {
    for (const auto &e : m)
      if (cistrcmp(L(e.first), L(name)) == 0 && !e.second.empty()) return true;
    return false;
  }

  bool has_command(const std::string &name) const {
    const hlprec &h = hp.h;
    for (u32 i = 0; i < h.ncmds; ++i)
      if (cwistrcmp(h.cmdstrs + h.cmds[i].name, L(name)) == 0) return true;
    return false;
  }
};

TEST_F(Manual, TheIndependentReaderAcceptsIt) { EXPECT_EQ(pycheck(installed()), "ok"); }

// The command forms of the grammar source (data/commands/grammar.txt): the
// keywords of each path from a command word to a complete command, joined
// by blanks. Punctuation keywords are left out; a fragment use (a shared
// shape of values such as on/off, colours or fonts) stands for its values,
// so the form ends there.
struct GNode {
  std::string text;
  std::vector<GNode> kids;
};

std::vector<GNode> grammar_roots(const std::string &src) {
  std::vector<GNode> roots, frag;
  std::vector<GNode *> stack;
  bool in_frag = false;
  std::istringstream in(src);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("frag\t", 0) == 0) {
      in_frag = true;
      stack.clear();
      continue;
    }
    if (line.rfind("node\t", 0) != 0) continue;
    std::string body = line.substr(5);
    size_t ind = body.find_first_not_of(' ');
    if (ind == std::string::npos) continue;
    size_t level = ind / 2;
    std::string text = body.substr(ind);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    if (level == 0) {
      in_frag = false;
      roots.push_back(GNode{text, {}});
      stack.assign(1, &roots.back());
      continue;
    }
    if (in_frag) {
      // Fragment nodes are indented one level more; their shapes are not forms.
      if (level == 1) {
        frag.push_back(GNode{text, {}});
        stack.assign(1, &frag.back());
        continue;
      }
      --level;
    }
    if (level > stack.size() || stack.empty()) continue;
    stack.resize(level);
    stack.back()->kids.push_back(GNode{text, {}});
    stack.push_back(&stack.back()->kids.back());
  }
  return roots;
}

void grammar_forms(const GNode &n, std::string form, std::set<std::string> &out) {
  std::string word = n.text.substr(0, n.text.find(' '));
  bool complete = n.text.find(" =") != std::string::npos;
  if (!word.empty() && word[0] != '!' && word[0] != '@' && word[0] != '&') {
    bool alnum = true;
    for (unsigned char c : word) alnum = alnum && (std::isalnum(c) || c == '.' || c == '-');
    if (alnum) form += (form.empty() ? "" : " ") + word;
  }
  if (complete || (!word.empty() && word[0] == '&')) {
    out.insert(form);
    return;
  }
  for (const GNode &k : n.kids) grammar_forms(k, form, out);
}

TEST_F(Manual, EveryCommandFormHasItsTopic) {
  std::set<std::string> all;
  for (const GNode &r : grammar_roots(slurp(env("VX_SOURCE_DIR") + "/data/commands/grammar.txt")))
    grammar_forms(r, "", all);
  for (const std::string &f : all) EXPECT_TRUE(has_command(f)) << "no help for the command form \"" << f << "\"";
  RecordProperty("command_forms", int(all.size()));
  // The grammar's roots are the command words of the compiled table too.
  EXPECT_EQ(thecmd.nroots == 0, all.empty());
  // And no command entry names a form the grammar does not have.
  if (!all.empty()) {
    for (u32 i = 0; i < hp.h.ncmds; ++i) {
      const uchar *c = hp.h.cmdstrs + hp.h.cmds[i].name;
      std::string name(reinterpret_cast<const char *>(c + 1), c[0]);
      EXPECT_TRUE(all.count(name)) << "the command entry \"" << name << "\" is no form of the grammar";
    }
  }
  // Every menu item's command line of "VXScript" starts with a form that
  // has its command entry.
  std::string vx = slurp(env("VORLEX") + "/VXScript");
  EXPECT_FALSE(vx.empty());
  std::istringstream lines(vx);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("menu item ", 0) != 0) continue;
    for (const char *key : {" command \"", " ticked \""}) {
      size_t at = line.find(key);
      if (at == std::string::npos) continue;
      std::string cmd;
      for (size_t i = at + std::strlen(key); i < line.size(); ++i) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          cmd += '"';
          ++i;
        } else if (line[i] == '"') {
          break;
        } else {
          cmd += line[i];
        }
      }
      // A line that calls the dialog library asks first and runs its
      // command there (the library's tests check those lines).
      if (cmd.rfind("call DG:", 0) == 0) continue;
      // The line's bare words, outside quotes.
      std::vector<std::string> words;
      std::string w;
      bool quoted = false;
      for (char c : cmd + " ") {
        if (c == '"') quoted = !quoted;
        if (!quoted && std::isalnum(static_cast<unsigned char>(c))) {  // "sheet style a1"
          w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
          if (!w.empty()) words.push_back(w);
          w.clear();
        }
      }
      std::string best, prefix;
      for (const std::string &x : words) {
        prefix += (prefix.empty() ? "" : " ") + x;
        if (all.count(prefix)) best = prefix;
      }
      EXPECT_FALSE(best.empty()) << "menu line \"" << cmd << "\" has no command form";
      if (!best.empty()) { EXPECT_TRUE(has_command(best)) << "no help for the menu line \"" << cmd << "\""; }
    }
  }
}

// The Help menu's chapter items show the topics their labels name.
TEST_F(Manual, HelpMenuItemsNameTheirTopics) {
  std::istringstream lines(slurp(env("VORLEX") + "/VXScript"));
  std::string line;
  int items = 0;
  while (std::getline(lines, line)) {
    size_t at = line.find("\"+help topic ");
    if (line.rfind("menu item \"", 0) != 0 || at == std::string::npos) continue;
    std::string label = line.substr(11, line.find('"', 11) - 11);
    label.erase(std::remove(label.begin(), label.end(), '~'), label.end());
    u32 topic = u32(std::stoul(line.substr(at + 13)));
    ASSERT_GE(topic, 1u) << line;
    ASSERT_LE(topic, hp.h.ntopics) << line;
    std::string title(reinterpret_cast<const char *>(hp.h.tocstrs + hp.h.toc[topic - 1].title));
    EXPECT_EQ(cistrcmp(L(title), L(label)), 0) << "menu item \"" << label << "\" shows \"" << title << "\"";
    ++items;
  }
  EXPECT_GT(items, 3);
}

// Every item of the standard menus (and of their submenus) is listed in the
// topics of the menus, with the command line it runs.
TEST_F(Manual, EveryStandardMenuItemIsListed) {
  std::string text;
  for (u16 t = 0; t < hp.h.ntopics; ++t) {
    std::string title(reinterpret_cast<const char *>(hp.h.tocstrs + hp.h.toc[t].title));
    if (title == "The standard menus" || (title.rfind("The ", 0) == 0 && title.size() > 5 &&
                                          title.compare(title.size() - 5, 5, " menu") == 0))
      text += body(hp, t).text + "\n";
  }
  ASSERT_FALSE(text.empty());
  std::istringstream lines(slurp(env("VORLEX") + "/VXScript"));
  std::string line;
  int items = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("menu item \"", 0) != 0) continue;
    std::string label = line.substr(11, line.find('"', 11) - 11);
    label.erase(std::remove(label.begin(), label.end(), '~'), label.end());
    EXPECT_NE(text.find(label), std::string::npos) << "the menu item \"" << label << "\" is not in the manual";
    size_t at = line.find(" command \"");
    if (at != std::string::npos && line.find("call DG:", at) != at + 10 && line.find("+help", at) != at + 10) {
      std::string cmd = line.substr(at + 10, line.find('"', at + 10) - at - 10);
      EXPECT_NE(text.find(cmd.substr(0, cmd.find('"'))), std::string::npos) << "the line of \"" << label << "\"";
    }
    ++items;
  }
  EXPECT_GT(items, 200);
}

// The topic of error values lists every error value a cell can show, and
// tells how blocks are written, since "C4:C8" gives error 60.
TEST_F(Manual, EveryErrorValueIsListed) {
  std::string text;
  for (u16 t = 0; t < hp.h.ntopics; ++t)
    if (std::string(reinterpret_cast<const char *>(hp.h.tocstrs + hp.h.toc[t].title)) == "Error values")
      text = body(hp, t).text;
  ASSERT_FALSE(text.empty());
  const u16 codes[] = {EV_XARGS, EV_NOTVALUE, EV_CELLERR, EV_NOTFOUND, EV_OPAQUE, EV_FEW, EV_DIV0,
                       EV_NOTHING, EV_NESTED, EV_DOMAIN, EV_NOSHEET, EV_NONAME, EV_DATE, EV_TIME,
                       EV_CHOOSE, EV_NOROOM, EV_POOL, EV_NOTREF, EV_NOROOT, EV_OUTSIDE, EV_ERRFN,
                       EV_NOVAR, EV_CALL, EV_SELECTION, EV_REFTEXT, EV_NOCONTROL};
  for (u16 code : codes) {
    const std::string n = std::to_string(code);
    bool found = false;
    for (size_t at = text.find(n); at != std::string::npos && !found; at = text.find(n, at + 1))
      found = (at == 0 || !isdigit(uchar(text[at - 1]))) &&
              (at + n.size() == text.size() || !isdigit(uchar(text[at + n.size()])));
    EXPECT_TRUE(found) << "error " << code << " is not in the list";
  }
  EXPECT_NE(text.find("C4..C8"), std::string::npos);
  EXPECT_NE(text.find("C4:C8"), std::string::npos);
}

TEST_F(Manual, EveryFunctionHasAnIndexEntry) {
  auto m = entries();
  int n = 0;
  for (u16 t = 0; t < CMD_NTOKENS; ++t) {
    const tokdef *d = gettok(t);
    if (!d || !d->name || !d->name[0] || d->tclass < 20 || d->tclass > 26) continue;
    ++n;
    EXPECT_TRUE(indexed(m, d->name)) << "function " << d->name << " (token " << t << ") has no index entry";
  }
  EXPECT_GT(n, 300);
}

TEST_F(Manual, EveryDialogTitleAndScriptWordHasAnIndexEntry) {
  auto m = entries();
  // Dialog and window titles of the message file ("title of ..." notes).
  std::string msgs = slurp(env("VX_SOURCE_DIR") + "/data/messages.txt");
  std::istringstream in(msgs);
  std::string line;
  int titles = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string x;
    while (std::getline(ss, x, '\t')) f.push_back(x);
    if (f.size() < 4 || line[0] == '#' || f[3].rfind("title of", 0) != 0) continue;
    ++titles;
    EXPECT_TRUE(indexed(m, f[2])) << "dialog title \"" << f[2] << "\" has no index entry";
  }
  EXPECT_GE(titles, 8);
  // Statement words (text 103) and handler names (text 104).
  for (u16 t : {u16(103), u16(104)}) {
    std::istringstream words(cgetmess(s16(t)));
    std::string w;
    int n = 0;
    while (words >> w) {
      ++n;
      EXPECT_TRUE(indexed(m, w)) << "script word " << w << " has no index entry";
    }
    EXPECT_GT(n, 10) << "text " << t;
  }
}

TEST_F(Manual, EveryTopicIsInTheIndex) {
  std::vector<bool> seen(hp.h.ntopics);
  for (u32 i = 0; i < hp.h.nidxrefs; ++i) seen[hp.h.idxrefs[i].topic] = true;
  for (u16 t = 0; t < hp.h.ntopics; ++t) {
    EXPECT_TRUE(seen[t]) << "topic \"" << reinterpret_cast<const char *>(hp.h.tocstrs + hp.h.toc[t].title)
                         << "\" has no index entry";
  }
  EXPECT_GT(hp.h.ntopics, 60);
  // The Topics list and the related pop-downs tell topics by their titles.
  std::set<std::string> titles;
  for (u16 t = 0; t < hp.h.ntopics; ++t) {
    std::string title(reinterpret_cast<const char *>(hp.h.tocstrs + hp.h.toc[t].title));
    EXPECT_TRUE(titles.insert(title).second) << "two topics titled \"" << title << "\"";
  }
}

// Families of the X fonts that the test set-up installs (fonts.dir).
std::set<std::string> xfamilies() {
  std::set<std::string> fams;
  for (const char *dir : {"/usr/share/fonts/X11/misc", "/usr/share/fonts/X11/75dpi", "/usr/share/fonts/X11/100dpi"}) {
    std::istringstream in(slurp(std::string(dir) + "/fonts.dir"));
    std::string line;
    while (std::getline(in, line)) {
      // name -foundry-family-weight-...
      size_t a = line.find(" -");
      if (a == std::string::npos) continue;
      size_t b = line.find('-', a + 2), c = b == std::string::npos ? b : line.find('-', b + 1);
      if (c == std::string::npos) continue;
      std::string fam = line.substr(b + 1, c - b - 1);
      for (char &ch : fam) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      fams.insert(fam);
    }
  }
  return fams;
}

TEST_F(Manual, FontsAreFamiliesOfTheInstalledXFonts) {
  std::set<std::string> fams = xfamilies();
  ASSERT_FALSE(fams.empty()) << "no fonts.dir of the X fonts (xfonts-base, xfonts-75dpi, xfonts-100dpi)";
  ASSERT_GE(hp.h.nfonts, 1);
  for (u32 i = 0; i < hp.h.nfonts; ++i) {
    std::string f(reinterpret_cast<const char *>(hp.h.fonts[i] + 1), hp.h.fonts[i][0]);
    std::string low = f;
    for (char &ch : low) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(fams.count(low)) << "font family " << f << " is not among the installed X fonts";
  }
}

TEST_F(Manual, TextGoesToMacRomanAndBackUnchanged) {
  // The sources through iconv and back.
  std::string dir = env("VX_SOURCE_DIR") + "/data/help";
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> files;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".txt") files.push_back(dir + "/" + n);
  }
  closedir(d);
  ASSERT_GT(files.size(), 5u);
  std::string sources;
  for (const std::string &f : files) {
    int rc;
    std::string back = help_test::run("iconv -f UTF-8 -t MACINTOSH '" + f + "' | iconv -f MACINTOSH -t UTF-8", &rc);
    EXPECT_EQ(rc, 0) << f;
    std::string orig = slurp(f);
    EXPECT_EQ(back, orig) << f << " does not survive Mac Roman";
    sources += orig;
  }
  // The compiled text: every title and body, Mac Roman to UTF-8 and back.
  const hlprec &h = hp.h;
  std::string mac(reinterpret_cast<const char *>(h.tocstrs), h.tocstrsize);
  std::string bodies = slurp(installed());
  spit(tmp.path("mac"), mac + bodies.substr(HLP_HEADER));
  int rc;
  std::string round = help_test::run("iconv -f MACINTOSH -t UTF-8 '" + tmp.path("mac") + "' | iconv -f UTF-8 -t MACINTOSH", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(round == mac + bodies.substr(HLP_HEADER)) << "the compiled text does not survive Mac Roman";
  // Each title, read back as UTF-8, is the title its source gives.
  for (u16 t = 0; t < h.ntopics; ++t) {
    spit(tmp.path("title"), reinterpret_cast<const char *>(h.tocstrs + h.toc[t].title));
    std::string utf = help_test::run("iconv -f MACINTOSH -t UTF-8 '" + tmp.path("title") + "'", &rc);
    EXPECT_NE(sources.find("] " + utf + "\n"), std::string::npos) << utf;
  }
}

}  // namespace

namespace {

// The program names its own help file by text 316 and finds it in the
// installation directory like its other system files.
TEST_F(HelpTest, TheOwnHelpFileIsFoundByTheNameOfText316) {
  EXPECT_STREQ(cgetmess(316), "VrlxHelp");
  std::string home = tmp.path("home"), launch = tmp.path("launch"), inst = env("VORLEX");
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(launch.c_str(), 0700), 0);
  const char *saved = vorlex_dir;
  launch_dir = launch.c_str();
  home_dir = home.c_str();
  vorlex_dir = inst.c_str();
  {
    Help hp;
    EXPECT_EQ(hp.read(cgetmess(316)), 1);
    EXPECT_GT(hp.h.ntopics, 0);
  }
  launch_dir = nullptr;
  home_dir = nullptr;
  vorlex_dir = saved;
  EXPECT_STREQ(cgetmess(300), "The help file cannot be opened.");
  EXPECT_NE(std::string(cgetmess(301)).find("damaged"), std::string::npos);
}

}  // namespace
