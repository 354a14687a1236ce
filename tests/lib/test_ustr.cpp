// Heap blocks and length-prefixed strings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"

namespace {

// A length-prefixed string in a heap buffer of exactly 256 bytes, so that a
// write past the buffer is caught by the address sanitizer.
struct LBuf {
  std::unique_ptr<uchar[]> b{new uchar[LSTR_BUF]};
  explicit LBuf(const std::string &s = "") {
    // The fill gives the bytes past the string a known nonzero value, so an operation that reads
    // beyond the length byte shows up as 0xEE characters in the result instead of passing on
    // zeros.
    std::memset(b.get(), 0xEE, LSTR_BUF);
    set(s);
  }
  void set(const std::string &s) {
    size_t n = s.size() > 255 ? 255 : s.size();
    b[0] = static_cast<uchar>(n);
    std::memcpy(b.get() + 1, s.data(), n);
  }
  lstr p() { return b.get(); }
  std::string str() const {
    return std::string(reinterpret_cast<const char *>(b.get()) + 1, b[0]);
  }
};

// Length comes from byte 0, so NUL characters survive. The pointer must not be null, and ownership
// stays with the caller, who still has to release a string obtained from stralloc or strnalloc.
std::string S(clstr s) {
  return std::string(reinterpret_cast<const char *>(s) + 1, s[0]);
}

// Every test starts with no pending error, no commands table (so error()
// uses its built-in text) and the allocation hook off.
class Ustr : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_errors();
    cmdreset();
    vxfailalloc(-1);
  }
  // The hook outlives the test object, and gtest runs TearDown even after a failed ASSERT, so an
  // armed hook cannot reach the next test.
  void TearDown() override { vxfailalloc(-1); }
};

// Rows hold functions rather than results, so nothing runs while the table is built; the loop at
// the end of the test calls each one and compares text, which lets integers, strings and flags
// share one column.
struct StrCase {
  const char *name;
  std::function<std::string()> run;  // result text, with the return value
  std::string want;
};

TEST_F(Ustr, StringCases) {
  const std::string s250(250, 'x'), s10 = "0123456789";
  const StrCase cases[] = {
      {"ustrcmp: shorter first",
       [] {
         LBuf a("b"), b("aa");
         // Length decides before content here: "b" has one character and "aa" two, so the result
         // is negative although 'b' is greater than 'a'. The next row gives the same pair to
         // ustrrank and expects the opposite sign.
         return std::to_string(ustrcmp(a.p(), b.p()) < 0);
       },
       "1"},
      {"ustrrank: plain lexicographic",
       [] {
         LBuf a("b"), b("aa");
         return std::to_string(ustrrank(a.p(), b.p()) > 0);
       },
       "1"},
      {"ustrrank: proper prefix first",
       [] {
         LBuf a("ab"), b("abc");
         return std::to_string(ustrrank(a.p(), b.p()));
       },
       "-1"},
      {"ustrcmp: unsigned bytes",
       [] {
         LBuf a("\xC8"), b("a");
         // The wanted value is 200 - 97 = 103. Bytes taken as signed would give -56 - 97 = -153
         // and reverse the order.
         return std::to_string(ustrcmp(a.p(), b.p()));
       },
       std::to_string(0xC8 - 'a')},
      {"ustrcmp: equal",
       [] {
         LBuf a("abc"), b("abc");
         return std::to_string(ustrcmp(a.p(), b.p()));
       },
       "0"},
      {"ustrcat: cut at 255",
       [&] {
         LBuf d(s250), s(s10);
         // 250 + 10 would be 260, so only 5 characters fit. The return value is the number
         // appended, not the new length.
         u16 r = ustrcat(d.p(), s.p());
         return std::to_string(r) + " " + std::to_string(d.b[0]) + " " +
                d.str().substr(250);
       },
       "5 255 01234"},
      {"ustrcat: room left",
       [] {
         LBuf d("ab"), s("cd");
         u16 r = ustrcat(d.p(), s.p());
         return std::to_string(r) + " " + d.str();
       },
       "2 abcd"},
      {"ustrrep: stops at 255",
       [] {
         LBuf d, s("ab");
         // 200 copies would need 400 characters; 255 hold 127 whole copies and one more 'a', so
         // the last three, from index 252, read "aba".
         ustrrep(d.p(), s.p(), 200);
         return std::to_string(d.b[0]) + " " + d.str().substr(252);
       },
       "255 aba"},
      {"ustrrep: n of 0 and below",
       [] {
         LBuf d("old"), s("ab");
         ustrrep(d.p(), s.p(), 0);
         std::string r = d.str() + "|";
         // The first call has already emptied d, so it is filled again; otherwise the call with -3
         // could do nothing and still pass.
         d.set("old");
         ustrrep(d.p(), s.p(), -3);
         return r + d.str() + "|";
       },
       "||"},
      {"ustrrep: source is the destination",
       [] {
         LBuf d("xy");
         // The pattern is overwritten by its own copies, so its length of 2 must be taken before
         // the length byte changes to 6.
         ustrrep(d.p(), d.p(), 3);
         return d.str();
       },
       "xyxyxy"},
      {"instr: empty sought",
       [] {
         LBuf s("abc"), t("");
         return std::to_string(instr(s.p(), t.p()));
       },
       "0"},
      {"instr: last character",
       [] {
         LBuf s("abcd"), t("d");
         return std::to_string(instr(s.p(), t.p()));
       },
       "4"},
      {"instr: first occurrence, longer than s",
       [] {
         LBuf s("xabab"), t("ab"), u("xababx");
         // Positions count from 1, and 0 means not found. "ab" occurs at 2 and 4, and the first
         // wins; "xababx" has 6 characters against 5, so it cannot occur.
         return std::to_string(instr(s.p(), t.p())) + " " +
                std::to_string(instr(s.p(), u.p()));
       },
       "2 0"},
      {"trim: outer and inner blanks",
       [] {
         LBuf s("  a   b  ");
         return "[" + S(trim(s.p())) + "]";
       },
       "[a b]"},
      {"trim: blanks only",
       [] {
         LBuf s("    ");
         return "[" + S(trim(s.p())) + "]";
       },
       "[]"},
      {"trim: only character 32",
       [] {
         LBuf s("\ta  \t b");
         // The leading tab stays, and the inner tab ends a run of blanks: the two blanks before it
         // shrink to one, and the single blank after it is kept.
         return "[" + S(trim(s.p())) + "]";
       },
       "[\ta \t b]"},
      {"rmspace: trailing only",
       [] {
         LBuf s("  a b  ");
         return "[" + S(rmspace(s.p())) + "]";
       },
       "[  a b]"},
      {"ustrncpy: min of n and length",
       [] {
         LBuf d("zzzz"), s("abc");
         u16 a = ustrncpy(d.p(), s.p(), 2);
         std::string r = std::to_string(a) + d.str();
         u16 b = ustrncpy(d.p(), s.p(), 9);
         return r + " " + std::to_string(b) + d.str();
       },
       "2ab 3abc"},
      {"strnalloc: n above, at and below the length",
       [] {
         LBuf s("abc");
         std::string r;
         for (s16 n : {5, 3, 2, 0, -1}) {
           lstr q = strnalloc(s.p(), n);
           r += "[" + S(q) + "]";
           if_free(&q);
         }
         return r;
       },
       "[abc][abc][ab][][]"},
      {"strfixeol: CR LF, lone LF, lone CR",
       [] {
         uchar b[5] = {'\r', '\n', '\n', '\r', 0x55};
         // CR LF collapses to one CR, the lone LF turns into CR and the lone CR stays: 4 bytes
         // become 3, and a NUL is stored right after them at b[3].
         s32 n = strfixeol(b, 4);
         return std::to_string(n) + " " +
                std::to_string(b[0] == '\r' && b[1] == '\r' && b[2] == '\r' &&
                               b[3] == 0);
       },
       "3 1"},
      {"strfixeol: CR LF split at the end of the bytes",
       [] {
         uchar b[4] = {'a', '\r', '\n', 0};
         s32 n = strfixeol(b, 2);  // the LF lies outside the n bytes
         return std::to_string(n) + " " + std::string(b, b + n);
       },
       "2 a\r"},
      {"strfixeol: a NUL gives -1",
       [] {
         uchar b[5] = {'a', '\n', 0, 'b', 0};
         return std::to_string(strfixeol(b, 4));
       },
       "-1"},
      {"cmpmem: unsigned bytes",
       [] {
         uchar a[3] = {1, 200, 3}, b[3] = {1, 100, 9};
         return std::to_string(cmpmem(a, b, 3)) + " " +
                std::to_string(cmpmem(a, a, 3));
       },
       "100 0"},
      {"cmpints: signed 16-bit difference",
       [] {
         u16 a[2] = {5, 0}, b[2] = {5, 0x9000};
         // 0 - 36864 = -36864, which wraps to 28672 in 16 bits, so the result is positive even
         // though 0 is the smaller unsigned value.
         return std::to_string(cmpints(a, b, 2));  // 0 - 0x9000 as s16
       },
       "28672"},
      {"cpyints and setints",
       [] {
         u16 a[3] = {1, 2, 3}, b[3];
         setints(b, 3, 7);
         std::string r = std::to_string(b[2]);
         r += " " + std::to_string(cpyints(a, b, 2));
         return r + " " + std::to_string(b[0]) + std::to_string(b[1]) +
                std::to_string(b[2]);
       },
       "7 2 127"},
      {"getdouble: reversed bytes",
       [] {
         double v = 1.5, w = 0;
         uchar rev[8];
         const uchar *p = reinterpret_cast<const uchar *>(&v);
         for (int i = 0; i < 8; ++i) rev[i] = p[7 - i];
         getdouble(rev, &w);
         return std::to_string(w);
       },
       std::to_string(1.5)},
      {"p2ccopy and c2pcopy of null",
       [] {
         char c[4] = "zz";
         LBuf d("zz");
         p2ccopy(nullptr, c);
         c2pcopy(nullptr, d.p());
         return std::to_string(std::strlen(c)) + std::to_string(d.b[0]);
       },
       "00"},
      {"p2ccopy: characters and NUL",
       [] {
         LBuf s("hi");
         char c[LSTR_BUF];
         return std::string(p2ccopy(s.p(), c));
       },
       "hi"},
      {"strindex",
       [] {
         char t[] = "abcb";
         // The first 'b' is at index 1. Searching for 0 gives null, unlike strchr, which would
         // find the terminator.
         return std::to_string(strindex(t, 'b') - t) +
                std::to_string(strindex(t, 'z') == nullptr) +
                std::to_string(strindex(t, 0) == nullptr);
       },
       "111"},
  };
  for (const StrCase &c : cases) EXPECT_EQ(c.run(), c.want) << c.name;
  EXPECT_EQ(errcount, 0u);
}

// Where a caller used to have to guarantee room, the operations clamp.
TEST_F(Ustr, NeverPast255) {
  std::string t300(300, 'q');
  // Index 254 is the 255th character, which lands at index 255 behind the length byte. Finding 'L'
  // there shows that the text was cut after its first 255 characters.
  t300[254] = 'L';
  {
    LBuf d;
    c2pcopy(t300.c_str(), d.p());
    EXPECT_EQ(d.b[0], 255);
    EXPECT_EQ(d.b[255], 'L');
  }
  {
    std::vector<char> buf(t300.begin(), t300.end());
    buf.push_back(0);
    lstr s = c2pstr(buf.data());
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(s[255], 'L');
    EXPECT_EQ(s[1], 'q');
  }
  {
    LBuf d(std::string(200, 'a')), s(std::string(100, 'b'));
    // The smallest of three limits applies: n is 90, the source has 100 and the room left is 255 -
    // 200 = 55.
    EXPECT_EQ(ustrncat(d.p(), s.p(), 90), 55);
    EXPECT_EQ(d.b[0], 255);
    EXPECT_EQ(d.b[255], 'b');
    LBuf e("ab"), f("cdef");
    EXPECT_EQ(ustrncat(e.p(), f.p(), 2), 2);
    EXPECT_EQ(e.str(), "abcd");
  }
  {
    LBuf full(std::string(255, 'a'));
    chrins(full.p(), 3, 'X');
    EXPECT_EQ(full.str(), std::string(255, 'a'));
    LBuf s("ac");
    chrins(s.p(), 2, 'b');
    EXPECT_EQ(s.str(), "abc");
    chrins(s.p(), 0, '<');   // before the first
    chrins(s.p(), 99, '>');  // after the last
    EXPECT_EQ(s.str(), "<abc>");
  }
  {
    LBuf s(std::string(250, 'a')), t("0123456789");
    // The inserted text gives way here, not the old text: the room is 5, so "01234" goes in front
    // of the 250 old characters, 255 in total.
    ustrinsert(s.p(), t.p(), 1);
    EXPECT_EQ(s.b[0], 255);
    EXPECT_EQ(s.str().substr(0, 6), "01234a");
    LBuf u("ad"), v("bc");
    ustrinsert(u.p(), v.p(), 2);
    EXPECT_EQ(u.str(), "abcd");
    ustrinsert(u.p(), u.p(), 200);  // inserting itself, at the end
    EXPECT_EQ(u.str(), "abcdabcd");
  }
}

TEST_F(Ustr, Blocks) {
  uchar *p = static_cast<uchar *>(errmalloc(1));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  if_free(&p);
  EXPECT_EQ(p, nullptr);
  if_free(&p);  // null stays null
  EXPECT_EQ(p, nullptr);

  uchar *z = static_cast<uchar *>(erralloc(16));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(z[i], 0);
  if_free(&z);

  uchar *q = static_cast<uchar *>(erralloc(4));
  ASSERT_NE(q, nullptr);
  std::memset(q, 0xAB, 4);
  // Sizes are passed as old, then new. Bytes 0 to 3 carry 0xAB so that kept contents can be told
  // from the zeroed bytes 4 to 7.
  ASSERT_EQ(lbrealloc(&q, 4, 8), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i], 0xAB);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(q[i], 0) << i;
  // A new size of 0 sets q to null and counts as success, which leaves q ready for the allocation
  // from nothing below.
  EXPECT_EQ(lbrealloc(&q, 8, 0), 1);
  EXPECT_EQ(q, nullptr);
  ASSERT_EQ(lbrealloc(&q, 0, 3), 1);  // from nothing: all zero
  EXPECT_EQ(q[0] | q[1] | q[2], 0);
  if_free(&q);

  const char src[] = "abc";
  // A nonzero dummy, not dereferenced here, so that a null afterwards proves alloccpy wrote the
  // output even when there is nothing to copy.
  char *c = reinterpret_cast<char *>(1);
  EXPECT_EQ(alloccpy(src, &c, 0), 1);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(alloccpy(nullptr, &c, 3), 1);
  EXPECT_EQ(c, nullptr);
  // The count is in bytes, and 4 takes in the NUL after "abc", without which EXPECT_STREQ would
  // read past the copied text.
  ASSERT_EQ(alloccpy(src, &c, 4), 1);
  EXPECT_STREQ(c, "abc");
  if_free(&c);

  LBuf s("text");
  lstr slot = stralloc(s.p());
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(S(slot), "text");
  LBuf t("other");
  EXPECT_EQ(restralloc(&slot, t.p()), 1);
  EXPECT_EQ(S(slot), "other");
  if_free(&slot);
  EXPECT_EQ(errcount, 0u);
}

// Each reporting allocator that fails records error 21 exactly once and
// leaves its output as documented; alloc fails silently.
TEST_F(Ustr, ExhaustedMemory) {
  // Each run arms the hook itself, just before the call under test, because the rows that resize
  // or replace something first need an allocation that succeeds.
  struct Fail {
    const char *name;
    std::function<bool()> run;  // true when the call reported failure
    bool reports;
  };
  LBuf s("keep");
  const Fail fails[] = {
      {"alloc", [] { vxfailalloc(0); return alloc(8) == nullptr; }, false},
      {"erralloc", [] { vxfailalloc(0); return erralloc(8) == nullptr; }, true},
      {"errmalloc", [] { vxfailalloc(0); return errmalloc(8) == nullptr; }, true},
      {"stralloc", [&] { vxfailalloc(0); return stralloc(s.p()) == nullptr; }, true},
      {"strnalloc", [&] { vxfailalloc(0); return strnalloc(s.p(), 2) == nullptr; }, true},
      {"alloccpy",
       [] {
         char *d = reinterpret_cast<char *>(1);
         vxfailalloc(0);
         return alloccpy("ab", &d, 2) == 0 && d == nullptr;
       },
       true},
      {"lbrealloc keeps the block",
       [] {
         uchar *p = static_cast<uchar *>(alloc(4));
         if (!p) return false;
         p[0] = 9;
         uchar *before = p;
         vxfailalloc(0);
         bool ok = lbrealloc(&p, 4, 64) == 0 && p == before && p[0] == 9;
         if_free(&p);
         return ok;
       },
       true},
      {"restralloc keeps the old string",
       [&] {
         lstr slot = stralloc(s.p());
         if (!slot) return false;
         lstr before = slot;
         LBuf n("new");
         vxfailalloc(0);
         bool ok = restralloc(&slot, n.p()) == 0 && slot == before &&
                   S(slot) == "keep";
         if_free(&slot);
         return ok;
       },
       true},
  };
  for (const Fail &f : fails) {
    reset_errors();
    EXPECT_TRUE(f.run()) << f.name;
    EXPECT_EQ(errcount, f.reports ? 1u : 0u) << f.name;
    EXPECT_EQ(cerror, f.reports ? 21 : 0) << f.name;
    if (f.reports) {
      EXPECT_EQ(S(scerrstr), "Error 21") << f.name;  // no table loaded
    }
    vxfailalloc(-1);
  }
}

TEST_F(Ustr, FailHookCountsAllocations) {
  vxfailalloc(2);
  // Declarators are initialised from left to right, so a to d are the first to fourth allocation;
  // with 2 in the hook, two succeed before the failure.
  void *a = erralloc(1), *b = erralloc(1), *c = erralloc(1), *d = erralloc(1);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);  // the third fails
  EXPECT_NE(d, nullptr);  // and only that one
  EXPECT_EQ(errcount, 1u);
  if_free(&a);
  if_free(&b);
  if_free(&d);
}

}  // namespace
