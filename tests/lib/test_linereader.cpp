// The sequential line reader: line ends, block edges, Control-Z, NUL bytes
// and over-long lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/linereader.h"
#include "lib/ustr.h"

namespace {

// One line as delivered, paired with the value of fstatus right after the call, so that a whole
// file can be compared as a vector.
struct Line {
  std::string text;
  u32 status;
  bool operator==(const Line &o) const { return text == o.text && status == o.status; }
};

// Google Test prints mismatches through this operator. Texts over 20 characters shrink to their
// first 8 and the length, which keeps a failure on a 100,000-character line readable.
std::ostream &operator<<(std::ostream &os, const Line &l) {
  std::string t = l.text.size() > 20 ? l.text.substr(0, 8) + "...(" + std::to_string(l.text.size()) + ")" : l.text;
  return os << "{\"" << t << "\", " << l.status << "}";
}

// Gives each test its own temporary directory and a zeroed reader. The usual order is put() to
// write the file, start() to open it, then readall() or single readseq calls; TearDown closes and
// removes everything.
class LineReader : public ::testing::Test {
 protected:
  std::string dir, path;
  // Must start zeroed: Table runs closeseq and FLFreeFCB on it before anything has been opened.
  seqfcb s{};

  void SetUp() override {
    char tmpl[] = "/tmp/vxseqXXXXXX";
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/text.txt";
    fl_reset();
  }
  void TearDown() override {
    // Close before the FCB is freed, and unlink before rmdir, which removes only an empty
    // directory.
    closeseq(&s);
    FLFreeFCB(&s.file);
    unlink(path.c_str());
    rmdir(dir.c_str());
  }

  void put(const std::string &data) {
    // O_TRUNC matters because the tables reuse one path: a short case must not keep the tail of a
    // longer one before it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);
  }

  // Needs the file from put() to exist. It returns void, as put() does, because the ASSERT macros
  // can leave only a void function.
  void start() {
    uchar name[LSTR_BUF];
    c2pcopy(path.c_str(), name);
    ASSERT_EQ(FLSetFCB(&s.file, name, 0, 0), FL_OK);
    ASSERT_EQ(openseq(&s), 1);
  }

  // Every line with the status it came with, then the final status.
  std::vector<Line> readall(u32 &final) {
    std::vector<Line> out;
    while (uchar *l = readseq(&s)) {
      // Text and status are copied at once, as the next readseq call sets fstatus anew.
      out.push_back({reinterpret_cast<char *>(l), fstatus});
      // Stops a reader that never returns null from filling memory; the longest file here has 4001
      // lines.
      if (out.size() > 100000) break;
    }
    final = fstatus;
    return out;
  }
};

TEST_F(LineReader, Table) {
  // One less than the 6144-byte block, so the line and a one-byte end fill a block exactly.
  const std::string a6143(6143, 'a');
  struct Case {
    const char *what;
    std::string data;
    std::vector<Line> lines;
    u32 final;
  };
  // Status 0 means a line end was found, FL_EOF that the text ran into the end of the data; a
  // final line end adds no empty line. Control-Z counts as the end of the file, so "cd" comes with
  // FL_EOF and "ef" never appears. The NUL case passes its length, 9, since the literal would
  // otherwise stop at the NUL; not even "ab" is delivered, although it precedes the NUL in the
  // same block.
  const Case cases[] = {
      {"three line ends", "a\r\nb\rc\n", {{"a", 0}, {"b", 0}, {"c", 0}}, FL_EOF},
      {"last line without end", "x\ny", {{"x", 0}, {"y", FL_EOF}}, FL_EOF},
      {"empty file", "", {}, FL_EOF},
      {"empty lines", "\n\r\n\r\r\n", {{"", 0}, {"", 0}, {"", 0}, {"", 0}}, FL_EOF},
      {"LF then CR are two ends", "a\n\rb\n", {{"a", 0}, {"", 0}, {"b", 0}}, FL_EOF},
      {"CR at the end of the file", "a\r", {{"a", 0}}, FL_EOF},
      {"Control-Z inside a line", "ab\ncd\x1a" "ef\ngh\n", {{"ab", 0}, {"cd", FL_EOF}}, FL_EOF},
      {"Control-Z at a line start", "ab\n\x1arest\n", {{"ab", 0}}, FL_EOF},
      {"NUL byte in the first block", std::string("ab\ncd\0ef\n", 9), {}, FL_NULBYTE},
      {"6143 characters", a6143 + "\nb\n", {{a6143, 0}, {"b", 0}}, FL_EOF},
      {"6143 characters, CR LF across the block edge", a6143 + "\r\nb\n", {{a6143, 0}, {"b", 0}}, FL_EOF},
      {"6143 characters, carried", "xy\n" + a6143 + "\nz", {{"xy", 0}, {a6143, 0}, {"z", FL_EOF}}, FL_EOF},
      {"6143 characters at the end of the file", "xy\n" + a6143, {{"xy", 0}, {a6143, FL_EOF}}, FL_EOF},
      {"CR at the end of a block, LF in the next",
       "x\n" + std::string(6141, 'c') + "\r\nnext\n",
       {{"x", 0}, {std::string(6141, 'c'), 0}, {"next", 0}},
       FL_EOF},
      {"CR at the end of a block, no LF after it",
       "x\n" + std::string(6141, 'c') + "\rnext\n",
       {{"x", 0}, {std::string(6141, 'c'), 0}, {"next", 0}},
       FL_EOF},
      {"CR at the end of a block, then an empty line",
       "x\n" + std::string(6141, 'c') + "\r\n\r\nz",
       {{"x", 0}, {std::string(6141, 'c'), 0}, {"", 0}, {"z", FL_EOF}},
       FL_EOF},
      // Longer lines than a block: the buffer grows.
      {"6144 characters", "ok\n" + std::string(6144, 'l') + "\nafter\n",
       {{"ok", 0}, {std::string(6144, 'l'), 0}, {"after", 0}}, FL_EOF},
      {"6144 characters from the start", std::string(6144, 'l') + "\n", {{std::string(6144, 'l'), 0}}, FL_EOF},
      {"6144 characters without end", std::string(6144, 'l'), {{std::string(6144, 'l'), FL_EOF}}, FL_EOF},
      {"100,000 characters between short lines, CR LF", "a\r\n" + std::string(100000, 'm') + "\r\nb\r\n",
       {{"a", 0}, {std::string(100000, 'm'), 0}, {"b", 0}}, FL_EOF},
      {"a line past the limit", "ok\n" + std::string(SEQ_MAXLINE + 1, 'l') + "\nafter\n", {{"ok", 0}}, FL_LONGLINE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case is closed here, before put() rewrites its file; the last one is left to
    // TearDown.
    closeseq(&s);
    FLFreeFCB(&s.file);
    put(c.data);
    start();
    u32 final = 0;
    EXPECT_EQ(readall(final), c.lines);
    EXPECT_EQ(final, c.final);
    // The end, or the error, stays.
    EXPECT_EQ(readseq(&s), nullptr);
    EXPECT_EQ(fstatus, c.final);
  }
}

TEST_F(LineReader, NulInALaterBlockStopsThere) {
  std::string data;
  for (int i = 0; i < 70; i++) data += std::string(99, 'x') + "\n";
  // The 6144-byte block holds 61 lines of 100 bytes and 44 bytes of the next. Byte 6500 is in the
  // second block, so the lines before it in that block are lost too.
  data[6500] = 0;
  put(data);
  start();
  u32 final = 0;
  std::vector<Line> lines = readall(final);
  EXPECT_EQ(lines.size(), 61u);  // the whole lines of the first block
  EXPECT_EQ(final, FL_NULBYTE);
}

TEST_F(LineReader, ManyBlocksOfMixedLineEnds) {
  std::string data;
  std::vector<Line> want;
  u32 seed = 12345;
  // A fixed seed gives the same file on every run, so a failure can be repeated. The high half is
  // used because the low bits of such a generator repeat after short periods.
  auto rnd = [&](u32 n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // About 150 bytes a line makes some 600,000 bytes, so line ends fall on many different places
  // around the block edges.
  for (int i = 0; i < 4000; i++) {
    std::string text(rnd(300), static_cast<char>('a' + i % 26));
    static const char *ends[] = {"\n", "\r", "\r\n"};
    const char *end = ends[rnd(3)];
    // A lone CR followed by an empty line ended by LF would read as CR LF.
    if (text.empty() && *end == '\n' && !data.empty() && data.back() == '\r') end = "\r";
    data += text + end;
    want.push_back({text, 0});
  }
  data += "tail";
  want.push_back({"tail", FL_EOF});
  put(data);
  start();
  u32 final = 0;
  std::vector<Line> got = readall(final);
  // Comparing up to the shorter length first names the line where the two part, which a bare
  // difference in count would not show.
  for (size_t i = 0; i < got.size() && i < want.size(); i++) ASSERT_EQ(got[i], want[i]) << "line " << i;
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(final, FL_EOF);
}

TEST_F(LineReader, CountsAndRewind) {
  put("one\r\ntwo\rthree");
  start();
  struct Want {
    const char *text;
    u32 status, actual;
  };
  // factual counts the bytes used, line end included: "one" and CR LF make 5, "two" and CR make 4,
  // "three" without an end makes 5.
  for (const Want &w : {Want{"one", 0, 5}, Want{"two", 0, 4}, Want{"three", FL_EOF, 5}}) {
    uchar *l = readseq(&s);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(l), w.text);
    EXPECT_EQ(fstatus, w.status);
    EXPECT_EQ(factual, w.actual);
  }
  EXPECT_EQ(readseq(&s), nullptr);
  EXPECT_EQ(factual, 0u);
  // Rewinding has to clear the end state as well, since readseq has already returned null.
  ASSERT_EQ(rewindseq(&s), 1);
  uchar *l = readseq(&s);
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(reinterpret_cast<char *>(l), "one");
}

TEST_F(LineReader, OpenFailures) {
  // A missing file: 0, closed, no buffer.
  uchar name[LSTR_BUF];
  c2pcopy((dir + "/missing.txt").c_str(), name);
  // Setting the name succeeds even for a missing file; the failure shows up only in openseq.
  ASSERT_EQ(FLSetFCB(&s.file, name, 0, 0), FL_OK);
  EXPECT_EQ(openseq(&s), 0);
  EXPECT_EQ(fstatus, FL_FAIL);
  EXPECT_EQ(s.buffer, nullptr);
  EXPECT_EQ(s.file.flags & FLF_OPEN, 0);
  EXPECT_EQ(readseq(&s), nullptr);
  FLFreeFCB(&s.file);
  // No memory for the buffer.
  put("x\n");
  c2pcopy(path.c_str(), name);
  ASSERT_EQ(FLSetFCB(&s.file, name, 0, 0), FL_OK);
  // Set after FLSetFCB so that the failing allocation falls inside openseq, and reset right
  // afterwards so that later code can allocate again.
  vxfailalloc(0);
  EXPECT_EQ(openseq(&s), 0);
  vxfailalloc(-1);
  EXPECT_EQ(s.file.flags & FLF_OPEN, 0);
}

}  // namespace

// A file of valid UTF-8 with a multi-byte sequence comes decoded into the
// internal set, without its byte-order mark, a character split across the
// block edge whole; every other file comes as its bytes.
TEST_F(LineReader, Utf8FilesComeDecoded) {
  const std::string e6140(6140, 'e');  // e acute (C3 A9) at bytes 6143 and 6144
  struct Case {
    const char *what;
    std::string data;
    // Expected answer of sequtf8; plain ASCII gives 0 although it is valid UTF-8.
    u16 utf8;
    std::vector<std::string> lines;
    std::vector<u32> lost;
  };
  // The choice holds for the whole file: one bad byte in the second line leaves C3 A9 in the first
  // undecoded. A character without a place in the internal set becomes F0 and counts as lost, as
  // does a byte-order mark anywhere but at the start of the file. The rejected forms include C0
  // 80, an overlong zero, ED A0 80, which is U+D800, and F4 90 80 80, which is U+110000.
  const Case cases[] = {
      {"accents", "caf\xC3\xA9\nM\xC3\xBCller\n", 1, {"caf\x8E", "M\x9F" "ller"}, {0, 0}},
      {"byte-order mark dropped", "\xEF\xBB\xBFx\n\xEF\xBB\xBFy\n", 1, {"x", "\xF0y"}, {0, 1}},
      {"euro and L with stroke lost, pi kept", "\xE2\x82\xAC\t\xC5\x81\xCF\x80\n", 1, {"\xF0\t\xF0\xB9"}, {2}},
      {"split at the block edge", "ab\n" + e6140 + "\xC3\xA9\nz\n", 1, {"ab", e6140 + "\x8E", "z"}, {0, 0, 0}},
      {"ASCII only", "plain\n", 0, {"plain"}, {0}},
      {"Latin-1 accents", "caf\xE9 M\xFCller\n", 0, {"caf\xE9 M\xFCller"}, {0}},
      {"Latin-1 after UTF-8", "caf\xC3\xA9\nna\xEFve\n", 0, {"caf\xC3\xA9", "na\xEFve"}, {0, 0}},
      {"cut at the end", "caf\xC3", 0, {"caf\xC3"}, {0}},
      {"overlong form", "\xC0\x80x\n", 0, {"\xC0\x80x"}, {0}},
      {"surrogate", "\xED\xA0\x80\n", 0, {"\xED\xA0\x80"}, {0}},
      {"past U+10FFFF", "\xF4\x90\x80\x80\n", 0, {"\xF4\x90\x80\x80"}, {0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    put(c.data);
    start();
    // Asked before the first readseq, so the answer must be known once the file is open.
    EXPECT_EQ(sequtf8(&s), c.utf8);
    std::vector<std::string> got;
    std::vector<u32> lost;
    while (uchar *l = readseq(&s)) {
      got.push_back(reinterpret_cast<char *>(l));
      lost.push_back(s.lost);
    }
    EXPECT_EQ(fstatus, FL_EOF);
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(lost, c.lost);
    // TearDown repeats both calls after the last case, so they must accept a reader that is
    // already closed and freed.
    closeseq(&s);
    FLFreeFCB(&s.file);
  }
}
