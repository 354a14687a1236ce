// The commands file: loading the generated file, reading tokens, nodes and
// texts back, and refusing short or damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "vxtokens.h"

namespace {

using Bytes = std::vector<uchar>;

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

Bytes read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::string &path, const Bytes &b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

u16 rd16(const Bytes &b, size_t at) { return static_cast<u16>(b[at] | (b[at + 1] << 8)); }
void wr16(Bytes &b, size_t at, unsigned v) {
  b[at] = static_cast<uchar>(v & 0xFF);
  b[at + 1] = static_cast<uchar>((v >> 8) & 0xFF);
}

// Offsets of the sections of a commands file, from its header.
struct Layout {
  u16 count[9];
  size_t keyoffs, keytext, tokoffs, tokrecs, nodes, groups, msgoffs, msgtext, end;
  explicit Layout(const Bytes &b) {
    for (int i = 0; i < 9; ++i) count[i] = rd16(b, 2 * i);
    keyoffs = 18;
    keytext = keyoffs + 2u * count[0];
    tokoffs = keytext + count[1];
    tokrecs = tokoffs + 2u * count[2];
    nodes = tokrecs + count[3];
    groups = nodes + 6u * count[4];
    msgoffs = groups + 2u * count[6];
    msgtext = msgoffs + 2u * count[7];
    end = msgtext + count[8];
  }
};

std::vector<std::string> split_tabs(const std::string &line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string s;
  while (std::getline(ss, s, '\t')) f.push_back(s);
  if (!line.empty() && line.back() == '\t') f.push_back("");
  return f;
}

// Texts and nodes as the generator listed them (numbers to Mac Roman bytes).
struct Dump {
  std::map<int, std::string> texts;
  std::vector<std::vector<unsigned>> nodes;
  std::vector<std::string> keys;
};

Dump read_dump(const std::string &path) {
  Dump d;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = split_tabs(line);
    if (f.empty()) continue;
    if (f[0] == "T") {
      std::string bytes;
      const std::string &h = f.size() > 2 ? f[2] : std::string();
      for (size_t i = 0; i + 1 < h.size(); i += 2)
        bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
      d.texts[std::stoi(f[1])] = bytes;
    } else if (f[0] == "N") {
      d.nodes.push_back({static_cast<unsigned>(std::stoul(f[2])),
                         static_cast<unsigned>(std::stoul(f[3])),
                         static_cast<unsigned>(std::stoul(f[4]))});
    } else if (f[0] == "K") {
      d.keys.push_back(f[2]);
    }
  }
  return d;
}

// Runs the generator on a source directory; true when it accepted it.
bool run_mkcmds(const std::string &src, const std::string &out, const std::string &dump,
                std::string *messages = nullptr) {
  std::string mk = env("VX_BINARY_DIR") + "/mkcmds";
  std::string hdr = out + ".h", errf = out + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    FILE *e = std::freopen(errf.c_str(), "w", stderr);
    (void)e;
    execl(mk.c_str(), mk.c_str(), src.c_str(), out.c_str(), hdr.c_str(), dump.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (messages) {
    Bytes e = read_all(errf);
    messages->assign(e.begin(), e.end());
  }
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

class CmdFile : public ::testing::Test {
 protected:
  void SetUp() override {
    home = env("VORLEX");
    ASSERT_FALSE(home.empty()) << "VORLEX is not set";
    installed = read_all(home + "/.vorlex_cmds");
    ASSERT_GT(installed.size(), 18u);
    char tmpl[] = "/tmp/vx_cmdfile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    cmdreset();
    reset_errors();
  }
  void TearDown() override {
    cmdreset();
    reset_errors();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!std::system(cmd.c_str());
  }
  // Loads the bytes as a file of the temporary directory.
  u16 load(const Bytes &b, const char *name = "cmds") {
    std::string path = dir + "/" + name;
    write_all(path, b);
    uchar lname[LSTR_BUF];
    c2pcopy(path.c_str(), lname);
    return loadcmds(lname);
  }
  std::string text(u16 n) {
    uchar *t = getmess(n);
    return std::string(reinterpret_cast<char *>(t + 1), t[0]);
  }

  std::string home, dir;
  Bytes installed;
};

TEST_F(CmdFile, LoadsByNameFromTheInstallationDirectory) {
  const char *saved = vorlex_dir;
  std::string h = home;
  vorlex_dir = h.c_str();
  uchar name[LSTR_BUF];
  c2pcopy(".vorlex_cmds", name);
  EXPECT_EQ(loadcmds(name), 1);
  vorlex_dir = saved;
  EXPECT_TRUE(cmdsloaded());
  EXPECT_EQ(errcount, 0u);
}

// Every token record reads back as tokens.txt gives it.
TEST_F(CmdFile, TokensEqualTheSource) {
  ASSERT_EQ(load(installed), 1);
  ASSERT_EQ(thecmd.ntoks, CMD_NTOKENS);
  std::ifstream in(env("VX_SOURCE_DIR") + "/data/commands/tokens.txt");
  ASSERT_TRUE(in);
  std::string line;
  int seen = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split_tabs(line);
    ASSERT_EQ(f.size(), 9u) << line;
    int t = std::stoi(f[0]);
    const tokdef *d = gettok(static_cast<u16>(t));
    ASSERT_NE(d, nullptr) << t;
    EXPECT_STREQ(d->name, f[2].c_str()) << t;
    EXPECT_EQ(d->minargs, std::stoi(f[3], nullptr, 0)) << t;
    EXPECT_EQ(d->maxargs, std::stoi(f[4], nullptr, 0)) << t;
    EXPECT_EQ(d->tclass, std::stoi(f[5], nullptr, 0)) << t;
    EXPECT_EQ(d->special, std::stoi(f[6], nullptr, 0)) << t;
    EXPECT_EQ(d->lotus, std::stoi(f[7], nullptr, 0)) << t;
    ++seen;
  }
  EXPECT_EQ(seen, CMD_NTOKENS);
  EXPECT_EQ(gettok(CMD_NTOKENS), nullptr);
  // The generated constants name the same tokens.
  EXPECT_EQ(TK_END, 255);
  EXPECT_EQ(gettok(TK_END)->tclass, 33);
  EXPECT_STREQ(gettok(TK_SUM)->name, "SUM");
  EXPECT_STREQ(gettok(TK_IF)->name, "IF");
}

// Every text, node and keyword reads back as the generator listed them.
TEST_F(CmdFile, TextsNodesAndKeywordsEqualTheDump) {
  ASSERT_EQ(load(installed), 1);
  Dump d = read_dump(env("VX_BINARY_DIR") + "/generated/vxcmds.dump");
  ASSERT_FALSE(d.texts.empty());
  EXPECT_EQ(thecmd.nmsgs, 100 * thecmd.ngroups);
  for (int n = 0; n < thecmd.nmsgs; ++n) {
    auto it = d.texts.find(n);
    EXPECT_EQ(text(static_cast<u16>(n)), it == d.texts.end() ? "" : it->second) << n;
  }
  ASSERT_EQ(d.nodes.size(), thecmd.nnodes);
  for (size_t i = 0; i < d.nodes.size(); ++i) {
    EXPECT_EQ(thecmd.nodes[i].word, d.nodes[i][0]);
    EXPECT_EQ(thecmd.nodes[i].child, d.nodes[i][1]);
    EXPECT_EQ(thecmd.nodes[i].count, d.nodes[i][2]);
  }
  ASSERT_EQ(d.keys.size(), thecmd.nkeys);
  for (size_t i = 0; i < d.keys.size(); ++i)
    EXPECT_STREQ(cmdkeyword(static_cast<u16>(i)), d.keys[i].c_str());
  EXPECT_EQ(text(21), "Out of memory");
}

// The text forms: length-prefixed and NUL-ended, plain, into a buffer.
TEST_F(CmdFile, TextForms) {
  ASSERT_EQ(load(installed), 1);
  uchar *t = getmess(21);
  ASSERT_EQ(t, messbuf);
  EXPECT_EQ(t[0], 13);
  EXPECT_EQ(t[14], 0);
  EXPECT_STREQ(cgetmess(21), "Out of memory");
  char plain[LSTR_BUF];
  EXPECT_STREQ(cbufmess(1003, plain), "The commands file cannot be read or is damaged");
  uchar lp[LSTR_BUF + 1];
  bufmess(1080, lp);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(lp + 1), lp[0]), "#ERR %d");
  EXPECT_EQ(lp[lp[0] + 1], 0);
  // Outside the table: the empty text, in every form.
  for (u16 n : {u16(15), u16(9999), u16(65535)}) {
    EXPECT_EQ(getmess(n)[0], 0) << n;
    EXPECT_STREQ(cgetmess(static_cast<s16>(n)), "") << n;
  }
  EXPECT_STREQ(cgetmess(-1), "");
  // error() takes its text from the table once it is loaded.
  error(1010);
  EXPECT_EQ(cerror, 1010);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]),
            "Cells would be pushed off the sheet");
}

// Text 0, text 199 (through the second group) and the highest text of a
// source that defines them.
TEST_F(CmdFile, FirstSecondGroupAndHighestText) {
  std::string src = dir + "/src";
  ASSERT_EQ(mkdir(src.c_str(), 0700), 0);
  std::string from = env("VX_SOURCE_DIR") + "/data/commands";
  std::string cmd = "cp '" + from + "'/*.txt '" + src + "'/";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  {
    std::ofstream extra(src + "/texts-zz-test.txt");
    extra << "0\t-\tfirst\ttest\n199\t-\tlast of the second hundred\ttest\n"
             "2999\t%d\ttop %d\ttest\n";
  }
  std::string out = dir + "/gen";
  std::string msgs;
  ASSERT_TRUE(run_mkcmds(src, out, out + ".dump", &msgs)) << msgs;
  Bytes b = read_all(out);
  ASSERT_EQ(load(b), 1);
  EXPECT_EQ(text(0), "first");
  EXPECT_EQ(text(199), "last of the second hundred");
  EXPECT_EQ(text(2999), "top %d");
  EXPECT_EQ(thecmd.ngroups, 30);
  EXPECT_EQ(thecmd.nmsgs, 3000);  // every group padded to 100 entries
  EXPECT_EQ(text(3000), "");
  EXPECT_EQ(text(198), "");
  // Text 199 is found through the second group entry: point that entry at
  // the first group and text 199 becomes text 99 (empty).
  Layout l(b);
  Bytes patched = b;
  wr16(patched, l.groups + 2, rd16(b, l.groups));
  cmdreset();
  ASSERT_EQ(load(patched), 1);
  EXPECT_EQ(text(199), "");
  EXPECT_EQ(text(104), text(4));
}

// A file one byte shorter than its header promises: 0, error 1003, and the
// table loaded before stays usable.
TEST_F(CmdFile, ShortFileIsRefused) {
  ASSERT_EQ(load(installed), 1);
  std::string before = text(21);
  Layout l(installed);
  ASSERT_EQ(l.end, installed.size());
  Bytes shortb(installed.begin(), installed.end() - 1);
  EXPECT_EQ(load(shortb, "short"), 0);
  EXPECT_EQ(cerror, 1003);
  EXPECT_TRUE(cmdsloaded());
  EXPECT_EQ(text(21), before);

  // Short inside the header: nothing recorded beyond the file layer.
  cmdreset();
  reset_errors();
  Bytes head(installed.begin(), installed.begin() + 10);
  EXPECT_EQ(load(head, "head"), 0);
  EXPECT_EQ(errcount, 0u);
  EXPECT_FALSE(cmdsloaded());
  EXPECT_EQ(getmess(21)[0], 0);

  // A file that does not exist.
  uchar name[LSTR_BUF];
  c2pcopy((dir + "/none").c_str(), name);
  EXPECT_EQ(loadcmds(name), 0);
  EXPECT_EQ(errcount, 0u);
}

// Damaged files of every kind are refused whole with error 1003.
TEST_F(CmdFile, DamagedFilesAreRefused) {
  Layout l(installed);
  ASSERT_GE(l.count[7], 100);
  struct Case {
    const char *what;
    void (*hurt)(Bytes &, const Layout &);
  } cases[] = {
      {"token offset past its section",
       [](Bytes &b, const Layout &l) { wr16(b, l.tokoffs + 2 * 36, l.count[3]); }},
      {"token record cut short",
       [](Bytes &b, const Layout &l) { wr16(b, l.tokoffs + 2 * 420, l.count[3] - 3); }},
      {"last token name without NUL",
       [](Bytes &b, const Layout &l) { b[l.nodes - 1] = 'X'; }},
      {"fewer than 421 tokens",
       [](Bytes &b, const Layout &l) {
         // Drop the offset of token 420 and lengthen the records to keep
         // the sizes: the table holds 420 tokens.
         wr16(b, 4, 420);
         wr16(b, 6, l.count[3] + 2);
       }},
      {"message group past the offsets",
       [](Bytes &b, const Layout &l) { wr16(b, l.groups + 2, l.count[7] - 50); }},
      {"message offset past the text",
       [](Bytes &b, const Layout &l) { wr16(b, l.msgoffs + 2 * 21, l.count[8]); }},
      {"message length past the text",
       [](Bytes &b, const Layout &l) {
         unsigned off = rd16(b, l.msgoffs + 2 * 21);
         (void)off;
         wr16(b, l.msgoffs + 2 * 21, l.count[8] - 1);
         b[l.msgtext + l.count[8] - 1] = 5;
       }},
      {"more roots than nodes", [](Bytes &b, const Layout &l) { wr16(b, 10, l.count[4] + 1); }},
      {"word section over 65535 bytes", [](Bytes &b, const Layout &) { wr16(b, 0, 40000); }},
  };
  for (const Case &c : cases) {
    Bytes b = installed;
    c.hurt(b, l);
    cmdreset();
    reset_errors();
    EXPECT_EQ(load(b, "bad"), 0) << c.what;
    EXPECT_EQ(cerror, 1003) << c.what;
    EXPECT_FALSE(cmdsloaded()) << c.what;
  }
}

// Grammar nodes: keyword indexes and child ranges inside their tables.
TEST_F(CmdFile, DamagedNodesAreRefused) {
  // Build a file with two nodes: a root keyword "go" with one emit child
  // that completes the command.
  Layout l(installed);
  Bytes b;
  auto put = [&](unsigned v) {
    b.push_back(static_cast<uchar>(v & 0xFF));
    b.push_back(static_cast<uchar>(v >> 8));
  };
  unsigned c[9] = {1, 3, l.count[2], l.count[3], 2, 1, l.count[6], l.count[7], l.count[8]};
  for (unsigned v : c) put(v);
  put(0);
  b.push_back('g');
  b.push_back('o');
  b.push_back(0);
  b.insert(b.end(), installed.begin() + static_cast<long>(l.tokoffs),
           installed.begin() + static_cast<long>(l.nodes));
  size_t nodes = b.size();
  put(0);  // root: keyword 0, one child at 1
  put(1);
  put(1);
  put(0x2000 | 0x4000 | 7);  // emit 7 and complete: group 3
  put(3);
  put(0);
  b.insert(b.end(), installed.begin() + static_cast<long>(l.groups), installed.end());
  ASSERT_EQ(load(b), 1);
  EXPECT_EQ(thecmd.nnodes, 2);
  EXPECT_EQ(thecmd.nroots, 1);
  EXPECT_STREQ(cmdkeyword(cmdnode_keyword(thecmd.nodes[0].word)), "go");
  EXPECT_EQ(thecmd.nodes[1].word, 0x6007);
  EXPECT_EQ(thecmd.nodes[1].child, 3);

  struct Case {
    const char *what;
    size_t at;
    unsigned v;
  } cases[] = {
      {"keyword offset past the keyword text", 18, 3},
      {"keyword index past the table", nodes, 1},
      {"high keyword bits past the table", nodes, 0x0100},
      {"child range past the nodes", nodes + 4, 2},
      {"child start past the nodes", nodes + 2, 5},
  };
  for (const Case &k : cases) {
    Bytes bad = b;
    wr16(bad, k.at, k.v);
    cmdreset();
    reset_errors();
    EXPECT_EQ(load(bad, "badnode"), 0) << k.what;
    EXPECT_EQ(cerror, 1003) << k.what;
  }
  // A keyword without its NUL.
  Bytes bad = b;
  bad[18 + 2 + 2] = 'x';
  cmdreset();
  EXPECT_EQ(load(bad, "badkey"), 0);
}

// Memory running out while loading: error 21, nothing loaded, nothing leaked.
TEST_F(CmdFile, ExhaustedMemoryIsReported) {
  std::string path = dir + "/cmds";
  write_all(path, installed);
  uchar name[LSTR_BUF];
  c2pcopy(path.c_str(), name);
  bool loaded_once = false;
  for (int after = 0; after < 60 && !loaded_once; ++after) {
    cmdreset();
    reset_errors();
    vxfailalloc(after);
    u16 r = loadcmds(name);
    vxfailalloc(-1);
    if (r) {
      loaded_once = true;
      EXPECT_EQ(text(21), "Out of memory");
      break;
    }
    EXPECT_EQ(cerror, 21) << after;
    EXPECT_FALSE(cmdsloaded()) << after;
  }
  EXPECT_TRUE(loaded_once);
}

}  // namespace
