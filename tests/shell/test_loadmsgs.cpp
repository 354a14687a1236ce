// Word lists split from the commands file's text table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/cmdfile.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/appinit.h"

namespace {

// Checks how a text of blank-separated words becomes an array of length-prefixed strings, and how
// the program's month, day, button and colour names are filled that way. The helpers convert
// between std::string and strings whose first byte is the length. The SplitWords tests call the
// splitter directly on short texts. The WordLists tests load the installed commands file first,
// then build the lists from it, and read the resulting global arrays, which the teardown releases
// again.
std::string str(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

// The length must fit the first byte, so a text may have at most 255 characters.
std::vector<uchar> L(const std::string &s) {
  std::vector<uchar> v(s.size() + 1);
  v[0] = static_cast<uchar>(s.size());
  std::memcpy(v.data() + 1, s.data(), s.size());
  return v;
}

// Splits into nslots words and hands back copies, so the caller has nothing to free.
std::vector<std::string> split(const std::string &text, int nslots) {
  // At least one element, so that the splitter gets a real array even for no slots.
  std::vector<lstr> list(nslots > 0 ? nslots : 1, nullptr);
  auto t = L(text);
  EXPECT_EQ(splitwords(t.data(), list.data(), nslots), 1);
  std::vector<std::string> out;
  // Copied before the release below, since all the words lie in the one block.
  for (int i = 0; i < nslots; i++) out.push_back(str(list[i]));
  if (nslots > 0) vxfree(list[0]);  // the block starts at the first word
  return out;
}

using words = std::vector<std::string>;

}  // namespace

// A blank ends a word; an underscore stands for a blank inside one, so that a label such as "Do
// not save" can fill a single slot.
TEST(SplitWords, WordsBlanksAndUnderscores) {
  EXPECT_EQ(split(" AM PM Yes No OK Cancel", 6), (words{"AM", "PM", "Yes", "No", "OK", "Cancel"}));
  EXPECT_EQ(split(" Do_not_save Save", 2), (words{"Do not save", "Save"}));
  EXPECT_EQ(split(" _a_ b", 2), (words{" a ", "b"}));
  // More words than slots: the rest are dropped; fewer: the empty word.
  EXPECT_EQ(split(" a b c", 2), (words{"a", "b"}));
  EXPECT_EQ(split(" a b", 4), (words{"a", "b", "", ""}));
  EXPECT_EQ(split("", 3), (words{"", "", ""}));
  // A text that lacks the first blank keeps its first word; two blanks
  // make an empty word between them.
  EXPECT_EQ(split("AM PM", 2), (words{"AM", "PM"}));
  EXPECT_EQ(split(" a  b", 3), (words{"a", "", "b"}));
  // A blank at the end adds no word of its own: the slots after "a" are filled with the empty
  // word, as for any short text.
  EXPECT_EQ(split(" a ", 3), (words{"a", "", ""}));
  // With the leading blank this makes 255 characters, the longest text a length byte can describe.
  std::string longword(254, 'x');
  EXPECT_EQ(split(" " + longword, 1), (words{longword}));
}

TEST(SplitWords, OutOfMemoryLeavesTheList) {
  lstr list[2] = {nullptr, nullptr};
  auto t = L(" a b");
  // Allocation fails just for the call under test; -1 restores it. The slots must still be null
  // afterwards, not half filled.
  vxfailalloc(0);
  EXPECT_EQ(splitwords(t.data(), list, 2), 0);
  vxfailalloc(-1);
  EXPECT_EQ(list[0], nullptr);
  EXPECT_EQ(list[1], nullptr);
  reset_errors();
}

// The order in SetUp matters: the word lists are split from the text table that loadcmds reads. A
// missing file or variable stops the test before any list is used.
class WordLists : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *home = std::getenv("VORLEX");
    ASSERT_NE(home, nullptr) << "VORLEX is not set";
    std::string path = std::string(home) + "/.vorlex_cmds";
    auto name = L(path);
    ASSERT_EQ(loadcmds(name.data()), 1) << path;
    ASSERT_EQ(loadwordlists(), 1);
  }
  void TearDown() override {
    freewordlists();
    cmdreset();
    dates_reset();
    reset_errors();
  }
};

// The arrays start differently: January is at 1, while Sunday, the first quarter and the first
// colour are at 0.
TEST_F(WordLists, InstallationTexts) {
  ASSERT_NE(monthname[1], nullptr);
  EXPECT_EQ(str(monthname[1]), "January");
  EXPECT_EQ(str(monthname[12]), "December");
  EXPECT_EQ(str(dayname[0]), "Sunday");
  EXPECT_EQ(str(dayname[6]), "Saturday");
  EXPECT_EQ(str(qtrname[3]), "Q4");
  EXPECT_EQ(str(amstring), "AM");
  EXPECT_EQ(str(pmstring), "PM");
  EXPECT_EQ(str(yesstring), "Yes");
  EXPECT_EQ(str(nostring), "No");
  EXPECT_EQ(str(okstring), "OK");
  EXPECT_EQ(str(cancelstring), "Cancel");
  EXPECT_EQ(str(ctcolornames[0]), "Red");
  EXPECT_EQ(str(ctcolornames[8]), "Yellow");
  // A string of one character with a zero byte after it.
  EXPECT_EQ(ctnone[0], 1);
  EXPECT_EQ(ctnone[2], 0);

  // Every slot holds a word; the month names are matched by their first
  // three letters, so no two may share them.
  for (int i = 0; i < 13; i++) EXPECT_GT(monthname[i][0], 0) << i;
  for (int i = 0; i < 7; i++) EXPECT_GE(dayname[i][0], 3) << i;
  for (int i = 1; i <= 12; i++) {
    // Checked first, since the comparison of three letters below means little for a shorter name.
    ASSERT_GE(monthname[i][0], 3) << i;
    for (int j = 1; j < i; j++)
      EXPECT_NE(str(monthname[i]).substr(0, 3), str(monthname[j]).substr(0, 3)) << i << " " << j;
  }
}

// The keywords are tried in table order, so a longer one must stand before its own beginning: "MM"
// placed after "M" would be reported here.
TEST_F(WordLists, MaskKeywordsAreUpperCaseAndNeverHidden) {
  for (int i = 0; i < NDTMASKS; i++) {
    std::string k = str(dtmasks[i]);
    ASSERT_FALSE(k.empty()) << i;
    for (char c : k) EXPECT_FALSE(c >= 'a' && c <= 'z') << k;
    // A keyword that begins with an earlier one could never match.
    for (int j = 0; j < i; j++) {
      std::string e = str(dtmasks[j]);
      EXPECT_NE(k.compare(0, e.size(), e), 0) << k << " begins with " << e;
    }
  }
}

TEST_F(WordLists, DatesShowWithTheInstallationWords) {
  // dtformat takes the date from these globals. Hour 13 shows whether the twelve-hour kinds turn
  // it into 01 PM while the others keep 13.
  yr = 1995, mo = 4, dy = 3, hr = 13, mn = 5, sc = 9, hn = 0;
  const char *want[NDTFMTS] = {"3 Apr 1995", "3 Apr",    "Apr 1995", "4/3/1995", "Monday, April 3, 1995",
                               "01:05:09 PM", "01:05 PM", "13:05:09", "13:05"};
  for (int i = 0; i < NDTFMTS; i++) {
    uchar out[LSTR_BUF];
    dtformat(out, dtfmts[i]);
    EXPECT_EQ(str(out), want[i]) << "kind " << 5 + i;
  }
  // Parsing writes to the same globals: 1995 * 10000 + 1 * 100 + 12 = 19950112. Had the values set
  // above stayed, the sum would be 19950403.
  auto t = L("12 January 1995");
  ASSERT_EQ(date_to_mmddyy(t.data()), 1);
  EXPECT_EQ(yr * 10000 + mo * 100 + dy, 19950112);
}

TEST_F(WordLists, ReloadingReplacesAndFailureKeeps) {
  lstr before = monthname[1];
  ASSERT_EQ(loadwordlists(), 1);  // the old blocks are freed (no leak)
  EXPECT_EQ(str(monthname[1]), "January");
  // Taken again after the reload, which put new blocks in place of the old.
  before = monthname[1];
  vxfailalloc(0);
  EXPECT_EQ(loadwordlists(), -1);
  vxfailalloc(-1);
  // The same pointer shows that the old list is still installed, and the text below that its
  // contents were not disturbed by the failed load.
  EXPECT_EQ(monthname[1], before);
  EXPECT_EQ(str(monthname[1]), "January");
}
