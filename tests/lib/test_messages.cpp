// The message file and error recording.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"

// POSIX leaves this declaration to the program; run_mkmsgs passes it on so that the child inherits
// the environment of the test.
extern char **environ;

namespace {

using Bytes = std::vector<uchar>;

// Both bounds are inclusive. The number of texts is not tied to them, which lets a test describe a
// range that promises more texts than it holds.
struct Range {
  s16 first, last;
  std::vector<std::string> texts;
};

// Low byte first, whatever the host order. Negative values come out in two's complement: -32768 is
// stored as 00 80.
void put16(Bytes &b, int v) {
  b.push_back(static_cast<uchar>(v & 0xFF));
  b.push_back(static_cast<uchar>((v >> 8) & 0xFF));
}

// A message file in the stored layout.
Bytes msgfile(const std::vector<Range> &ranges) {
  // The layout is a range count, then for each range its first and last number and its texts, each
  // behind one length byte, with no padding or terminator. One range 1..1 holding "a" gives 01 00
  // 01 00 01 00 01 61. A text may have at most 255 bytes, or its length byte would wrap.
  Bytes b;
  put16(b, static_cast<int>(ranges.size()));
  for (const Range &r : ranges) {
    put16(b, r.first);
    put16(b, r.last);
    for (const std::string &t : r.texts) {
      b.push_back(static_cast<uchar>(t.size()));
      b.insert(b.end(), t.begin(), t.end());
    }
  }
  return b;
}

std::vector<std::string> numbered(const std::string &prefix, int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

// Loads from a heap copy of exactly the given size, so that any read past
// the data is caught by the address sanitizer.
u16 load(const Bytes &b) {
  // An empty input still gets a one-byte block, but the size passed on stays 0. The copy is freed
  // on return, so a table that is read later must hold its own texts.
  std::unique_ptr<uchar[]> copy(new uchar[b.size() ? b.size() : 1]);
  if (!b.empty()) std::memcpy(copy.get(), b.data(), b.size());
  return load_messages(copy.get(), static_cast<u32>(b.size()));
}

// Takes the length from the first byte, so a zero byte inside the text does not end it.
std::string L(clstr s) {
  return std::string(reinterpret_cast<const char *>(s) + 1, s[0]);
}

// Copies the text out at once, because getmessage leaves it in the shared messagebuf, which a
// later call may overwrite.
std::string msg(s16 n) { return L(getmessage(n)); }

// A file that cannot be opened gives an empty vector, not an error; tests that need the content
// check the size first.
Bytes read_all(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)),
               std::istreambuf_iterator<char>());
}

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// The message table, error record, commands file and allocation-failure counter are global, so
// they are reset both before and after each test. The directory pointer is also put back, since
// tests aim it at strings that die with the test body.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    free_messages();
    reset_errors();
    cmdreset();
    // -1 turns the simulated allocation failure off; a value of 0 or more selects which coming
    // allocation fails.
    vxfailalloc(-1);
    saved_dir = vorlex_dir;
  }
  void TearDown() override {
    free_messages();
    reset_errors();
    cmdreset();
    vxfailalloc(-1);
    vorlex_dir = saved_dir;
  }
  const char *saved_dir = nullptr;
};

TEST_F(Messages, RangesAndGetters) {
  // Two ranges with a gap from 21 to 39, so that both edges of each range and a number between
  // them can be probed.
  ASSERT_EQ(load(msgfile({{1, 20, numbered("one-", 1, 20)},
                          {40, 49, numbered("forty-", 40, 49)}})),
            1);
  EXPECT_EQ(mess_ranges, 2);
  EXPECT_EQ(msg(45), "forty-45");
  // Relies on the msg(45) call just above having left its text in messagebuf.
  EXPECT_EQ(messagebuf[messagebuf[0] + 1], 0);  // NUL after the text
  EXPECT_STREQ(getcmessage(45), "forty-45");
  EXPECT_EQ(msg(30), "");
  EXPECT_STREQ(getcmessage(30), "");
  EXPECT_EQ(msg(1), "one-1");
  EXPECT_EQ(msg(20), "one-20");
  EXPECT_EQ(msg(21), "");
  EXPECT_EQ(msg(49), "forty-49");
  EXPECT_EQ(msg(50), "");
  EXPECT_EQ(msg(0), "");
  EXPECT_EQ(msg(-1), "");
  EXPECT_EQ(msg(32767), "");
}

TEST_F(Messages, LongTextAndEmptyText) {
  // Lengths 200 and 255 would turn negative if the length byte were read as signed. The final E
  // shows that the last byte arrived, and the empty text between the others checks that a lone
  // length byte is stepped over.
  std::string t200(200, 'w');
  t200.back() = 'E';
  std::string t255(255, 'z');
  ASSERT_EQ(load(msgfile({{5, 9, {"before", t200, "", "after", t255}}})), 1);
  EXPECT_EQ(msg(5), "before");
  EXPECT_EQ(msg(6), t200);
  EXPECT_EQ(msg(7), "");
  EXPECT_EQ(msg(8), "after");
  EXPECT_EQ(msg(9), t255);
  EXPECT_EQ(std::string(getcmessage(9)), t255);
}

TEST_F(Messages, OverlappingRangesEarlierWins) {
  // The order in the file decides, not the narrowness of a range: 5 lies in all three and comes
  // from the first, while 2 and 7 are found only in the second.
  ASSERT_EQ(load(msgfile({{3, 6, numbered("a", 3, 6)},
                          {1, 8, numbered("b", 1, 8)},
                          {5, 5, {"c5"}}})),
            1);
  EXPECT_EQ(msg(2), "b2");
  EXPECT_EQ(msg(3), "a3");
  EXPECT_EQ(msg(5), "a5");
  EXPECT_EQ(msg(7), "b7");
}

TEST_F(Messages, EmptyTableIsValid) {
  ASSERT_EQ(load(msgfile({})), 1);
  EXPECT_EQ(msg(1), "");
}

// Every malformed file is refused whole; a table loaded before stays.
TEST_F(Messages, BadFilesRefused) {
  // Also the source of several broken variants below. Its numbers stay clear of 100, where the
  // table that must survive is placed.
  Bytes good = msgfile({{1, 3, {"x", "yy", "zzz"}}, {10, 11, {"p", "q"}}});
  struct Bad {
    const char *name;
    Bytes bytes;
  };
  std::vector<Bad> bad = {
      {"empty", {}},
      {"one byte", {1}},
      {"negative count", [] {
         // The count bytes FF FF read as -1 in a signed 16-bit field.
         Bytes b = msgfile({{1, 1, {"a"}}});
         b[0] = 0xFF;
         b[1] = 0xFF;
         return b;
       }()},
      {"last below first", msgfile({{5, 4, {}}})},
      {"count above the ranges present", [&] {
         // Two ranges are present and three are announced, so the reader runs out of data at the
         // third head.
         Bytes b = good;
         b[0] = 3;
         return b;
       }()},
      {"length past the end", [&] {
         Bytes b = good;
         b.back() = 0xF0;  // was the 1 of "q"
         // This is the length byte of the last text: it now announces 200 bytes where one is left.
         b[b.size() - 2] = 200;
         return b;
       }()},
      {"range head cut", [&] {
         Bytes b = msgfile({{1, 1, {"a"}}});
         // Announces a second range of which only a single byte exists.
         b[0] = 2;
         b.push_back(9);  // half of a first number
         return b;
       }()},
      {"fewer texts than the range needs", msgfile({{1, 5, {"a", "b"}}})},
      {"bytes after the last range", [&] {
         Bytes b = good;
         // All announced ranges are complete here; the one surplus byte alone must cause the
         // refusal.
         b.push_back(0);
         return b;
       }()},
      {"huge range in a tiny file", [] {
         Bytes b;
         // The range -32768..32767 needs 65536 texts, one more than 16 bits can count, while the
         // data ends after 6 bytes. A count that wrapped to 0 would make the file look complete.
         put16(b, 1);
         put16(b, -32768);
         put16(b, 32767);
         return b;
       }()},
  };
  // Every cut of a good file is short.
  for (size_t n = 0; n < good.size(); ++n)
    bad.push_back({"cut", Bytes(good.begin(), good.begin() + n)});

  // Loaded first so that each refusal can be checked for side effects: 100 must keep its text, and
  // 1, which several bad files define, must stay unknown.
  ASSERT_EQ(load(msgfile({{100, 100, {"kept"}}})), 1);
  for (const Bad &b : bad) {
    EXPECT_EQ(load(b.bytes), 0) << b.name << " (" << b.bytes.size() << ")";
    EXPECT_EQ(msg(100), "kept") << b.name;
    EXPECT_EQ(msg(1), "") << b.name;
  }
  EXPECT_EQ(load(good), 1);
  EXPECT_EQ(msg(3), "zzz");
  // A successful load replaces the table instead of adding to it, so the earlier text at 100 is
  // gone.
  EXPECT_EQ(msg(100), "");
  // Refusing a file is reported through the return value alone; none of the loads above may count
  // an error.
  EXPECT_EQ(errcount, 0u);
}

// Random byte changes and cuts of the installed file: the reader either
// refuses or loads a table whose every text lies inside the data.
TEST_F(Messages, MutatedInstalledFile) {
  Bytes installed = read_all(env("VORLEX") + "/.vorlex_msgs");
  ASSERT_GT(installed.size(), 100u);
  // A fixed seed makes a failing mutation repeatable.
  u32 seed = 12345;
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator have short periods, and the callers use small
    // remainders, so the lowest eight are dropped.
    return seed >> 8;
  };
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    Bytes b = installed;
    int changes = 1 + rnd() % 4;
    for (int k = 0; k < changes; ++k) {
      // Favour the head, where the counts and range bounds are.
      size_t at = (rnd() % 2) ? rnd() % 16 : rnd() % b.size();
      b[at] = static_cast<uchar>(rnd());
    }
    // About a quarter of the copies are also cut; the remainder is below the current size, so the
    // result is shorter and may be empty.
    if (rnd() % 4 == 0) b.resize(rnd() % b.size());
    if (load(b) == 0) {
      ++refused;
      continue;
    }
    // The sanitizer checks the copies; the texts end inside the buffer.
    for (s16 n = 0; n < 300; ++n) {
      u16 len = getmessage(n)[0];
      // Less than or equal, not equal, because a mutated text may contain a zero byte that ends
      // the C string early.
      ASSERT_EQ(std::strlen(getcmessage(n)) <= len, true) << n;
    }
  }
  // Guards against a run in which no mutation reached the refusing paths.
  EXPECT_GT(refused, 0);
}

TEST_F(Messages, NoMemoryWhileLoading) {
  // Three texts make five allocations: one for the table, one for the text array and one for each
  // text, matching k = 0 to 4.
  Bytes good = msgfile({{1, 3, {"x", "yy", "zzz"}}});
  // Fail each allocation in turn: table, text array, then each text.
  for (int k = 0; k < 5; ++k) {
    // Each round starts with no table, so the zero range count and null pointer checked below show
    // that a partly built table was given back.
    free_messages();
    reset_errors();
    vxfailalloc(k);
    EXPECT_EQ(load(good), 0) << k;
    EXPECT_EQ(mess_ranges, 0) << k;
    EXPECT_EQ(vorlex_mess, nullptr) << k;
    // Only the texts come from a reporting allocator.
    EXPECT_EQ(errcount, k >= 2 ? 1u : 0u) << k;
  }
  vxfailalloc(-1);
  EXPECT_EQ(load(good), 1);
}

// Owns a temporary directory and the names handed out by file(). The directory can be removed only
// when empty, so whatever is created in it must have been named through file() first. An empty
// path means that creation failed.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vxmsgXXXXXX";
    // mkdtemp writes the final name into the array it is given, so the template has to be a
    // modifiable local array.
    char *d = mkdtemp(tmpl);
    if (d) path = d;
  }
  ~TempDir() {
    // Names that were never created are harmless here: unlink just fails for them.
    for (const std::string &f : files) unlink(f.c_str());
    if (!path.empty()) rmdir(path.c_str());
  }
  std::string file(const std::string &name) {
    files.push_back(path + "/" + name);
    return files.back();
  }
  std::string path;

 private:
  std::vector<std::string> files;
};

void write_file(const std::string &path, const Bytes &b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(b.data()),
          static_cast<std::streamsize>(b.size()));
}

TEST_F(Messages, ReadsInstalledFile) {
  std::string home = env("VORLEX");
  ASSERT_FALSE(home.empty()) << "VORLEX is not set";
  // Only the pointer is stored, so home has to live until the last read in this test.
  vorlex_dir = home.c_str();
  ASSERT_EQ(read_messages(), 1);
  EXPECT_EQ(msg(14), ".vorlex_cmds");
  EXPECT_EQ(msg(12), "open ");
  EXPECT_EQ(msg(41), "F%d");
  EXPECT_EQ(msg(86), "Unable to get value for environment variable 'HOME'\n");
  EXPECT_EQ(msg(17), "NUMBER");

  // Every text of the source arrives under its number (the source's texts
  // are plain ASCII apart from the \n and \r escapes).
  std::ifstream src(env("VX_SOURCE_DIR") + "/data/messages.txt");
  ASSERT_TRUE(src.good());
  std::string line;
  int seen = 0;
  while (std::getline(src, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string num, conv, text;
    // The fields are separated by tabs: number, conversions, text, and a note that is not needed
    // here.
    std::getline(in, num, '\t');
    std::getline(in, conv, '\t');
    std::getline(in, text, '\t');
    std::string want;
    for (size_t i = 0; i < text.size(); ++i) {
      // Only \n and \r are resolved; any other backslash is kept as it stands. The bound on i
      // keeps a backslash at the end of the text from reading past it.
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
        want += text[i + 1] == 'n' ? '\n' : '\r';
        ++i;
      } else {
        want += text[i];
      }
    }
    EXPECT_EQ(msg(static_cast<s16>(std::stoi(num))), want) << num;
    ++seen;
  }
  // Without this, an empty or misread source would let the loop pass without comparing anything.
  EXPECT_GT(seen, 50);
}

TEST_F(Messages, ReadMessagesFailures) {
  vorlex_dir = nullptr;
  EXPECT_EQ(read_messages(), 0);

  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  vorlex_dir = dir.path.c_str();
  EXPECT_EQ(read_messages(), 0);  // no file

  Bytes installed = read_all(env("VORLEX") + "/.vorlex_msgs");
  ASSERT_GT(installed.size(), 100u);
  std::string path = dir.file(".vorlex_msgs");
  // The cuts leave nothing, half a count, a few bytes past the first range head, half the file,
  // and all but the last byte.
  for (size_t cut : {size_t(0), size_t(1), size_t(7), installed.size() / 2,
                     installed.size() - 1}) {
    write_file(path, Bytes(installed.begin(), installed.begin() + cut));
    EXPECT_EQ(read_messages(), 0) << cut;
    EXPECT_EQ(mess_ranges, 0) << cut;
  }
  // The same path with the whole file now loads, so the failures above came from the cuts and not
  // from the location.
  write_file(path, installed);
  EXPECT_EQ(read_messages(), 1);
  EXPECT_EQ(msg(14), ".vorlex_cmds");
}

// ---- Error recording ------------------------------------------------------

TEST_F(Messages, FirstErrorKeptAllCounted) {
  // The length and the text are separate literals because a hex escape takes in all hex digits
  // that follow: joined, \x05 would swallow the f of "first".
  uchar a[] = "\x05" "first", b[] = "\x06" "second";
  // A value that no call here passes, so any change to it would show.
  lasterror = 7;
  serror(a, 12);
  // cerror is still 12, so this error is only counted: text, cerror and lerror keep the first one.
  serror(b, 34);
  EXPECT_EQ(L(scerrstr), "first");
  EXPECT_EQ(cerror, 12);
  EXPECT_EQ(lerror, 12);
  EXPECT_EQ(errcount, 2u);
  EXPECT_EQ(lasterror, 7u);  // only the showing code moves it

  // Once shown (cerror cleared), the next error is recorded.
  cerror = 0;
  serror(b, 34);
  EXPECT_EQ(L(scerrstr), "second");
  EXPECT_EQ(lerror, 34);
  EXPECT_EQ(errcount, 3u);
}

TEST_F(Messages, CodeZeroDoesNotBlock) {
  uchar z[] = "\x04" "zero", b[] = "\x04" "real";
  // An error with code 0 stores its text but leaves cerror at 0, which is also the mark for a free
  // slot, so the next error overwrites it.
  serror(z, 0);
  EXPECT_EQ(L(scerrstr), "zero");
  EXPECT_EQ(cerror, 0);
  serror(b, 9);
  EXPECT_EQ(L(scerrstr), "real");
  EXPECT_EQ(cerror, 9);
  EXPECT_EQ(errcount, 2u);
}

TEST_F(Messages, SerrorcCutsAt255) {
  // 300 characters exceed what one length byte can express, so 255 are kept. The null text further
  // down still records its code, with an empty text.
  std::string t(300, 'k');
  serrorc(t.c_str(), 3);
  EXPECT_EQ(scerrstr[0], 255);
  EXPECT_EQ(cerror, 3);
  reset_errors();
  serrorc(nullptr, 4);
  EXPECT_EQ(scerrstr[0], 0);
  EXPECT_EQ(cerror, 4);
}

TEST_F(Messages, ErrorBeforeCommandsFile) {
  // With no commands file there is no text to look up, so error() builds one from the number.
  ASSERT_FALSE(cmdsloaded());
  error(1234);
  EXPECT_EQ(L(scerrstr), "Error 1234");
  EXPECT_EQ(cerror, 1234);
  error(21);
  EXPECT_EQ(L(scerrstr), "Error 1234");
  EXPECT_EQ(errcount, 2u);
}

TEST_F(Messages, ErrorTakesCommandsFileText) {
  std::string home = env("VORLEX");
  vorlex_dir = home.c_str();
  // Needed first, because the name of the commands file is itself message 14.
  ASSERT_EQ(read_messages(), 1);
  uchar name[LSTR_BUF];
  // Moves the name out of the shared message buffer before loadcmds runs.
  ustrcpy(name, getmessage(14));
  ASSERT_EQ(loadcmds(name), 1);
  // Clears anything recorded while loading, so the count of 1 below belongs to error(21) alone.
  reset_errors();
  uchar want[LSTR_BUF + 1];
  bufmess(21, want);
  // An empty text would make the comparison below prove nothing.
  ASSERT_GT(want[0], 0);
  error(21);
  EXPECT_EQ(L(scerrstr), L(want));
  EXPECT_EQ(cerror, 21);
  EXPECT_EQ(errcount, 1u);

  // Exhausted memory reports through the same text, once.
  reset_errors();
  // The very next allocation fails; TearDown switches this off again.
  vxfailalloc(0);
  EXPECT_EQ(erralloc(10), nullptr);
  EXPECT_EQ(L(scerrstr), L(want));
  EXPECT_EQ(errcount, 1u);
}

// ---- The generator refuses a bad source ----------------------------------

int run_mkmsgs(const std::string &out, const std::string &src) {
  std::string tool = env("VX_BINARY_DIR") + "/mkmsgs";
  std::vector<std::string> args = {tool, out, src};
  std::vector<char *> argv;
  // These pointers lead into the strings of args, which must neither move nor change until the
  // spawn.
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Sends the child's stderr to /dev/null, since the refusals provoked here would otherwise fill
  // the test output.
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Messages, GeneratorRefusesBadSource) {
  std::ifstream in(env("VX_SOURCE_DIR") + "/data/messages.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string base = ss.str();
  ASSERT_FALSE(base.empty());

  // Replaces the line of message n (or appends when n is 0).
  auto with = [&](int n, const std::string &line) {
    std::istringstream src(base);
    std::string out, l;
    // The tab belongs to the key, so 4 does not match the line of message 43.
    std::string key = std::to_string(n) + "\t";
    while (std::getline(src, l)) {
      if (n && l.compare(0, key.size(), key) == 0) {
        out += line + "\n";
        continue;
      }
      out += l + "\n";
    }
    if (!n) out += line + "\n";
    return out;
  };
  struct Case {
    const char *name;
    std::string source;
  };
  // Each case changes a single line. Two details are easy to miss: 256 characters is one more than
  // a length byte can hold, and in the bad UTF-8 case the lead byte C3 is followed by a plain tab.
  // For message 68, one case has text and declaration at odds, while the next has them agree with
  // each other and still be refused.
  const Case cases[] = {
      {"duplicate", with(0, "14\t-\tagain\tsecond definition")},
      {"conversion missing", with(67, "67\t%s\tFile error\tfile layer")},
      {"conversion not passed", with(43, "43\t-\tClip %d\ttitle")},
      {"text and conversions disagree",
       with(68, "68\t%d\tFile error %s\tfile layer")},
      {"not what the program passes",
       with(68, "68\t%s\tFile error %s\tfile layer")},
      {"stray percent", with(43, "43\t-\t100% Clip\ttitle")},
      {"too long", with(43, "43\t-\t" + std::string(256, 'c') + "\ttitle")},
      {"no Mac Roman code", with(43, "43\t-\tClip \xE2\x82\xBD\ttitle")},
      {"bad UTF-8", with(43, "43\t-\tClip \xC3\ttitle")},
      {"unknown escape", with(43, "43\t-\tClip\\q\ttitle")},
      {"half hex escape", with(43, "43\t-\tClip\\x4\ttitle")},
      {"missing required", with(43, "# gone")},
      {"no note", with(43, "43\t-\tClipboard\t")},
      {"three fields", with(43, "43\t-\tClipboard")},
      {"bad number", with(0, "4x\t-\tword\tnote")},
      {"number above 32767", with(0, "40000\t-\tword\tnote")},
      {"keyword not upper case", with(17, "17\t-\tNumber\tkeyword")},
      {"raw control character", with(43, "43\t-\tClip\x01\ttitle")},
  };
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string src = dir.file("messages.txt");
  std::string out = dir.file("out");
  // Only registers the name, so that cleanup removes this file if a run leaves it behind.
  dir.file("out.tmp");
  auto put = [&](const std::string &s) {
    std::ofstream f(src, std::ios::binary | std::ios::trunc);
    f << s;
  };
  put(base);
  ASSERT_EQ(run_mkmsgs(out, src), 0) << "the real source must pass";
  EXPECT_EQ(read_all(out), read_all(env("VORLEX") + "/.vorlex_msgs"));
  // Removes the good output, so that a file found after a refused run can only come from that run.
  unlink(out.c_str());
  for (const Case &c : cases) {
    put(c.source);
    EXPECT_EQ(run_mkmsgs(out, src), 1) << c.name;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << c.name << ": output written";
  }
  // Escapes resolve to the internal codes.
  put(with(43, "43\t-\t\\t\\x41\\\\\\r\xC3\xA9\ttitle"));
  ASSERT_EQ(run_mkmsgs(out, src), 0);
  Bytes b = read_all(out);
  // Five bytes: tab, A from \x41, one backslash, carriage return, and 8E, the Mac Roman code for
  // the two UTF-8 bytes C3 A9.
  std::string want = std::string("\t" "A" "\\" "\r") + '\x8E';
  std::string hay(b.begin(), b.end());
  // Searches for the text together with its length byte 5, which also proves that nothing was
  // added before or after it.
  EXPECT_NE(hay.find(std::string(1, static_cast<char>(want.size())) + want),
            std::string::npos);
}

}  // namespace
