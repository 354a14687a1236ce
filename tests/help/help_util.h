// Shared by the help tests: compiling sources with the real compiler, files
// as bytes, and a help record that frees itself.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "help/help.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"

namespace help_test {

inline std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string &path, const std::string &s) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << s;
}

// Length-prefixed copy of a text, kept alive by the object.
struct L {
  std::string b;
  explicit L(const std::string &s) : b(1, char(s.size() > 255 ? 255 : s.size())) { b += s.substr(0, 255); }
  operator clstr() const { return reinterpret_cast<clstr>(b.data()); }
};

inline u32 le32(const std::string &d, size_t at) {
  return u32(u8(d[at])) | u32(u8(d[at + 1])) << 8 | u32(u8(d[at + 2])) << 16 | u32(u8(d[at + 3])) << 24;
}
inline u16 le16(const std::string &d, size_t at) { return u16(u8(d[at]) | u8(d[at + 1]) << 8); }
inline void put32(std::string &d, size_t at, u32 v) {
  for (int k = 0; k < 4; ++k) d[at + k] = char((v >> (8 * k)) & 0xFF);
}
inline void put16(std::string &d, size_t at, u16 v) {
  d[at] = char(v & 0xFF);
  d[at + 1] = char(v >> 8);
}

// A temporary directory, removed with the object.
struct TempDir {
  std::string dir;
  TempDir() {
    char tmpl[] = "/tmp/vx_help_XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
  }
  ~TempDir() {
    if (!dir.empty()) {
      std::string cmd = "rm -rf '" + dir + "'";
      (void)!std::system(cmd.c_str());
    }
  }
  std::string path(const std::string &f) const { return dir + "/" + f; }
};

struct Compiled {
  int status = -1;
  std::string err;   // the compiler's standard error
  std::string file;  // the help file written (when status is 0)
  std::string bytes;
};

// Runs the compiler on sources {name, UTF-8 text} written into dir.
inline Compiled compile(const TempDir &t, const std::vector<std::pair<std::string, std::string>> &srcs,
                        const std::string &out = "Help.out") {
  Compiled c;
  std::string cmd = "'" + env("VX_BINARY_DIR") + "/mkhelp' '" + t.path(out) + "'";
  for (const auto &s : srcs) {
    spit(t.path(s.first), s.second);
    cmd += " '" + t.path(s.first) + "'";
  }
  cmd += " 2>'" + t.path("stderr") + "'";
  int r = std::system(cmd.c_str());
  c.status = WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  c.err = slurp(t.path("stderr"));
  if (c.status == 0) {
    c.file = t.path(out);
    c.bytes = slurp(c.file);
  }
  return c;
}

// Runs a command and gives its standard output; status in *rc.
inline std::string run(const std::string &cmd, int *rc) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) {
    *rc = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// The independent reader's verdict on a help file: "ok", or its fault.
inline std::string pycheck(const std::string &file) {
  int rc;
  std::string out = run("python3 '" + env("VX_SOURCE_DIR") + "/tests/help/hlpcheck.py' '" + file + "'", &rc);
  if (rc == 0 && out == "ok " + file + "\n") return "ok";
  return out.empty() ? "python3 did not run" : out;
}

// A zeroed help record whose tables are freed at the end.
struct Help {
  hlprec h;
  Help() { std::memset(static_cast<void *>(&h), 0, sizeof h); }
  ~Help() { hpfreetbls(&h); }
  s16 read(const std::string &path) { return hpreadtables(&h, L(path)); }
  // Nothing of a file stays allocated.
  bool empty() const {
    return !h.fonts && !h.toc && !h.headruns && !h.tocstrs && !h.idx1 && !h.idx2 && !h.idxrefs &&
           !h.idxstrs && !h.cmds && !h.cmdstrs && !h.filename && h.ntopics == 0 && h.nfonts == 0;
  }
};

// The body text and runs of a topic, read with getblk from the file.
struct Body {
  std::string text;
  std::vector<hlprun> runs;
};
inline Body body(Help &hp, u16 t) {
  Body b;
  hlprec &h = hp.h;
  EXPECT_EQ(FLSetFCB(&h.hfcb, L(std::string(reinterpret_cast<const char *>(h.filename + 1),
                                            h.filename[0])),
                     4, FLM_READ),
            FL_OK);
  EXPECT_EQ(FLOpen(&h.hfcb), FL_OK);
  u8 *raw = nullptr;
  EXPECT_EQ(getblk(&h, h.toc[t].nbodyruns, HLP_RUNSIZE, &raw, h.toc[t].bodyruns), 1);
  u32 len = 0;
  for (u32 i = 0; raw && i < h.toc[t].nbodyruns; ++i) {
    hlprun r;
    hpdecoderun(raw + i * HLP_RUNSIZE, &r);
    b.runs.push_back(r);
  }
  if_free(&raw);
  EXPECT_EQ(hpcheckruns(b.runs.data(), u32(b.runs.size()), h.nfonts, &len), 1);
  EXPECT_EQ(getblk(&h, len, 1, &raw, h.toc[t].text), 1);
  if (raw) b.text.assign(reinterpret_cast<const char *>(raw), len);
  if_free(&raw);
  FLFreeFCB(&h.hfcb);
  return b;
}

// Loads the generated commands file once (the error texts).
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool loaded = false;
    if (!loaded) loaded = loadcmds(L(env("VORLEX") + "/.vorlex_cmds")) != 0;
    ASSERT_TRUE(loaded) << "the generated commands file did not load";
    reset_errors();
  }
  void TearDown() override { reset_errors(); }
  TempDir tmp;
};

}  // namespace help_test
