// Character tables, case maps, collation and the country settings.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "lib/chars.h"

namespace {

// A length-prefixed copy of a text (Mac Roman bytes, written as escapes).
struct L {
  // The length byte comes first and the text follows it. No NUL is written after the text, so
  // readers must go by b[0].
  uchar b[LSTR_BUF];
  explicit L(const std::string &s) {
    // The size is cut to one byte here while the copy below uses the full size, so a text may hold
    // at most 255 characters.
    b[0] = uchar(s.size());
    std::memcpy(b + 1, s.data(), s.size());
  }
  // The pointer leads into this object, so the L must outlive each use of it.
  lstr p() { return b; }
  std::string str() const { return std::string(reinterpret_cast<const char *>(b) + 1, b[0]); }
};

// Copies out as many bytes as the length byte says, so the result stays valid after the buffer
// changes or goes away.
std::string S(clstr s) { return std::string(reinterpret_cast<const char *>(s) + 1, s[0]); }

// Reduces a comparison result to -1, 0 or 1 for checks where only the order matters and not the
// size of the difference.
int sign(int v) { return (v > 0) - (v < 0); }

// Every test starts and ends with the built-in tables.
class Chars : public ::testing::Test {
 protected:
  // The tables are global and intlinit changes them in place, so a test without this reset would
  // inherit the country of the one before it.
  void SetUp() override { chars_reset(); }
  void TearDown() override { chars_reset(); }
};

struct Range {
  // Both ends belong to the range, and a single code is written with lo equal to hi.
  int lo, hi;
};

bool in_ranges(int c, std::initializer_list<Range> rs) {
  for (const Range &r : rs)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

// Rebuilds the whole class word of each code from ranges written out here and compares for
// equality, so a surplus bit fails as well as a missing one.
TEST_F(Chars, ClassTableHasExactlyTheListedBits) {
  for (int c = 0; c < 256; c++) {
    u16 want = 0;
    if (in_ranges(c, {{65, 90}, {128, 134}, {174, 175}, {203, 206}, {217, 217}, {229, 239},
                      {241, 244}}))
      want |= 0x0002;
    if (in_ranges(c, {{97, 122}, {135, 159}, {167, 167}, {190, 191}, {207, 207}, {216, 216},
                      {222, 223}, {245, 245}}))
      want |= 0x0004;
    if (in_ranges(c, {{9, 10}, {13, 13}, {32, 32}, {202, 202}})) want |= 0x0040;
    // The digits 0 to 7 get this bit and the next one, so '7' (55) expects 0x0600, while '8' (56)
    // expects only 0x0400.
    if (in_ranges(c, {{48, 55}})) want |= 0x0200;
    if (in_ranges(c, {{48, 57}})) want |= 0x0400;
    // strchr also finds the NUL that ends the list, so code 0 would count as a match without the
    // second condition.
    bool name = std::strchr("#%.:[]_", c) && c != 0;
    // The upper half starts from the opposite side: a code there has the name bit unless it is
    // listed. The no-break space 202 therefore expects 0x0040 and 0x1000 together.
    if (c >= 128 && !in_ranges(c, {{167, 167}, {174, 174}, {190, 190}, {206, 207}, {222, 223}}))
      name = true;
    if (name) want |= 0x1000;
    EXPECT_EQ(c_info[c], want) << "code " << c;
  }
}

// One line per code from the Unicode derivation: code, upper, lower, nomark.
std::vector<std::array<int, 4>> unicode_derivation() {
  std::string script = __FILE__;
  // The script is looked for beside this source file. If __FILE__ has no slash, rfind gives npos,
  // adding 1 wraps it to 0, and the path is relative to the working directory.
  script = script.substr(0, script.rfind('/') + 1) + "macroman_case.py";
  std::vector<std::array<int, 4>> rows;
  FILE *p = popen(("python3 '" + script + "'").c_str(), "r");
  // The empty result is turned into a test failure by the caller's check for 256 rows.
  if (!p) return rows;
  std::array<int, 4> r;
  while (std::fscanf(p, "%d %d %d %d", &r[0], &r[1], &r[2], &r[3]) == 4) rows.push_back(r);
  pclose(p);
  return rows;
}

TEST_F(Chars, CaseMapsAgreeWithUnicodeExceptWhereDocumented) {
  auto rows = unicode_derivation();
  // This has to stop the test, because the loop below would pass without comparing anything if
  // there were no rows.
  ASSERT_EQ(rows.size(), 256u) << "python3 with the mac_roman codec is needed";

  // Where the tables knowingly differ from the Unicode derivation.
  // Map index: 0 c_upper, 1 c_lower, 2 c_nomark.
  struct Exception {
    // The value is what the table must hold at that code in place of the derived one.
    int map, code, value;
    const char *why;
  };
  const Exception exceptions[] = {
      {0, 10, 13, "line feed reads as CR"},   {1, 10, 13, "line feed reads as CR"},
      {2, 10, 13, "line feed reads as CR"},   {0, 12, 13, "form feed reads as CR"},
      {1, 12, 13, "form feed reads as CR"},   {2, 12, 13, "form feed reads as CR"},
      {0, 20, 240, "code 20 shows as 240"},   {1, 20, 240, "code 20 shows as 240"},
      {2, 20, 240, "code 20 shows as 240"},   {0, 187, 65, "ordinal a upper-cases to A"},
      {0, 188, 79, "ordinal o upper-cases to O"},
      {2, 187, 97, "ordinal a loses its mark"},
      {2, 188, 111, "ordinal o loses its mark"},
      {2, 175, 79, "O slash counts as accented O"},
      {2, 191, 111, "o slash counts as accented o"},
      {2, 245, 105, "dotless i counts as i"},
      {2, 173, 173, "not-equal sign keeps its code (NFD gives '=')"},
  };
  // Keyed by map index and code together, since one code can be an exception in several maps with
  // different values.
  std::map<std::pair<int, int>, int> want_exc;
  for (const Exception &e : exceptions) want_exc[{e.map, e.code}] = e.value;

  const uchar *maps[3] = {c_upper, c_lower, c_nomark};
  const char *names[3] = {"c_upper", "c_lower", "c_nomark"};
  for (const auto &r : rows) {
    int c = r[0];
    for (int m = 0; m < 3; m++) {
      auto it = want_exc.find({m, c});
      if (it != want_exc.end()) {
        // An exception must still be needed: if the derivation already gives the listed value, the
        // entry fails here and has to go. The index is 1 + m because r[0] holds the code itself.
        EXPECT_NE(r[1 + m], it->second) << names[m] << " exception not needed at " << c;
        EXPECT_EQ(maps[m][c], it->second) << names[m] << " code " << c;
      } else {
        EXPECT_EQ(maps[m][c], r[1 + m]) << names[m] << " code " << c;
      }
    }
  }
}

TEST_F(Chars, LowerIsTheInverseOfTheLetterPairsOnly) {
  int pairs = 0;
  for (int c = 0; c < 256; c++) {
    // The codes left out change under c_upper without being half of a pair. For example 187 goes
    // to 65, but 65 goes back to 97, so the round trip would fail.
    if (c_upper[c] != c && c != 10 && c != 12 && c != 20 && c != 187 && c != 188 && c != 245) {
      EXPECT_EQ(c_lower[c_upper[c]], c) << "code " << c;
      pairs++;
    }
  }
  // 26 pairs are A to Z. The other 29 are the small letters 135 to 159 (25 codes) with 190, 191,
  // 207 and 216.
  EXPECT_EQ(pairs, 26 + 29);
  EXPECT_EQ(c_lower[65], 97);  // not 187
  EXPECT_EQ(c_lower[79], 111);  // not 188
  EXPECT_EQ(c_lower[73], 105);  // not 245
  // These three carry the small-letter bit in c_info but have no single-code capital, so both maps
  // must leave them as they are.
  for (int c : {167, 222, 223}) {
    EXPECT_EQ(c_upper[c], c);
    EXPECT_EQ(c_lower[c], c);
  }
}

TEST_F(Chars, WeightTable) {
  // These weights stand for two letters. Subtracting 128 gives the row in c_double that spells the
  // ligature out, so 130 for sharp s leads to row 2.
  const std::map<int, int> ligature = {{174, 128}, {190, 128}, {206, 129}, {207, 129},
                                       {167, 130}, {222, 131}, {223, 132}};
  for (int c = 0; c < 256; c++) {
    // The first rule that fits wins, and what fits none keeps 127, behind the letters. Digits run
    // from 2 to 11 and letters from 12 to 37. Small e acute (142) loses its mark, becomes 'E' and
    // gets 12 + 4 = 16.
    int want = 127;
    if (in_ranges(c, {{0, 15}, {21, 25}, {27, 31}}))
      want = 0;
    else if (c == 32 || c == 202)
      want = 1;
    else if (c >= '0' && c <= '9')
      want = 2 + c - '0';
    else if (ligature.count(c))
      want = ligature.at(c);
    else if ((c_info[c] & 0x0006) && c != 187 && c != 188)
      want = 12 + std::toupper(c_nomark[c]) - 'A';
    EXPECT_EQ(c_weight[c], want) << "code " << c;
  }
  // The rows the rule above leaves implicit.
  struct {
    // Fixed numbers, so that a mistake in the rule above cannot hide an equal mistake in the
    // table.
    int code, weight;
  } spot[] = {{'A', 12}, {'z', 37}, {245, 20}, {216, 36}, {217, 36}, {175, 26},
              {187, 127}, {188, 127}, {16, 127}, {20, 127}, {26, 127}, {'~', 127}};
  for (auto s : spot) EXPECT_EQ(c_weight[s.code], s.weight) << "code " << s.code;
}

TEST_F(Chars, LigatureAndCountryPairTables) {
  // Each row holds the weight of the first letter and the character code of the second. Row 0 is
  // 12, the weight of A, and 101, the code of 'e'.
  const uchar dbl[5][2] = {{12, 101}, {26, 101}, {30, 115}, {17, 105}, {17, 108}};
  // Each row holds a character code and its new weight. Weights 38 to 40 come directly after Z,
  // which has 37.
  const uchar swe[6][2] = {{133, 40}, {154, 40}, {128, 39}, {138, 39}, {129, 38}, {140, 38}};
  // The last two rows give 36, the weight of Y. The A-E ligature gets the plain weight 38, so it
  // stops being a two-letter entry.
  const uchar dan[12][2] = {{174, 38}, {190, 38}, {175, 39}, {191, 39}, {129, 40}, {140, 40},
                            {128, 38}, {138, 38}, {133, 39}, {154, 39}, {134, 36}, {159, 36}};
  EXPECT_EQ(std::memcmp(c_double, dbl, sizeof dbl), 0);
  EXPECT_EQ(std::memcmp(c_swedish, swe, sizeof swe), 0);
  EXPECT_EQ(std::memcmp(c_danish, dan, sizeof dan), 0);
}

// ---- Country codes ----------------------------------------------------------

struct Snapshot {
  uchar upper[256], lower[256], weight[256], dbl[5][2];
  // The copy is taken on construction, so a Snapshot has to be made before the intlinit call whose
  // effect is to be measured.
  Snapshot() {
    std::memcpy(upper, c_upper, 256);
    std::memcpy(lower, c_lower, 256);
    std::memcpy(weight, c_weight, 256);
    std::memcpy(dbl, c_double, sizeof dbl);
  }
};

// The entries that differ from a snapshot: "upper 142->69", "weight 128->39".
std::map<std::string, int> changes(const Snapshot &s) {
  // The value is the new content, and an empty map means nothing changed. Only these four tables
  // are watched; a change to c_nomark or c_info would not show up here.
  std::map<std::string, int> out;
  for (int c = 0; c < 256; c++) {
    if (c_upper[c] != s.upper[c]) out["upper " + std::to_string(c)] = c_upper[c];
    if (c_lower[c] != s.lower[c]) out["lower " + std::to_string(c)] = c_lower[c];
    if (c_weight[c] != s.weight[c]) out["weight " + std::to_string(c)] = c_weight[c];
  }
  for (int k = 0; k < 5; k++)
    for (int j = 0; j < 2; j++)
      if (c_double[k][j] != s.dbl[k][j])
        out["double " + std::to_string(k) + "." + std::to_string(j)] = c_double[k][j];
  return out;
}

TEST_F(Chars, EachCountryChangesExactlyItsEntries) {
  std::map<std::string, int> none;

  // The expected maps are worked out from the built-in tables, so this must happen before the
  // first intlinit below.
  std::map<std::string, int> accents_off;  // code 1
  for (int c = 128; c < 256; c++) {
    // Capitals are affected too: 142 goes to 131 and then to 69, and 131 itself also goes to 69.
    // Entries that stay the same are left out, as changes() lists only differences.
    int plain = c_nomark[c_upper[c]];
    if (plain != c_upper[c]) accents_off["upper " + std::to_string(c)] = plain;
  }
  std::map<std::string, int> swedish, danish;
  for (const auto &p : c_swedish) swedish["weight " + std::to_string(p[0])] = p[1];
  for (const auto &p : c_danish) danish["weight " + std::to_string(p[0])] = p[1];
  // N with tilde needs a weight between N (25) and O (26), so weights 26 to 126 move up by one. In
  // c_double only the first letters O (26 to 27) and S (30 to 31) are in that range; A and F lie
  // below it.
  std::map<std::string, int> spanish = {{"double 1.0", 27}, {"double 2.0", 31}};  // code 6
  for (int c = 0; c < 256; c++) {
    int w = c_weight[c];
    if (c == 132 || c == 150)
      spanish["weight " + std::to_string(c)] = 26;
    else if (w > 25 && w < 127)
      spanish["weight " + std::to_string(c)] = w + 1;
  }

  struct {
    u16 code;
    // A reference, so the maps above must stay alive and unchanged while the cases run.
    const std::map<std::string, int> &want;
  } cases[] = {{0, none},    {1, accents_off}, {2, swedish}, {3, swedish}, {4, danish},
               {5, danish},  {6, spanish},     {7, none},    {99, none},   {65535, none}};
  for (const auto &k : cases) {
    // The order matters: reset first, because a second adjustment is ignored until then, then the
    // snapshot, then the country.
    chars_reset();
    Snapshot before;
    intlinit(k.code);
    EXPECT_EQ(changes(before), k.want) << "country " << k.code;
  }

  // Spot checks of what the changes mean.
  chars_reset();
  intlinit(1);
  EXPECT_EQ(c_upper[142], 'E');  // small e acute: plain capital E
  EXPECT_EQ(c_upper[191], 'O');  // small o slash
  EXPECT_EQ(c_upper[131], 'E');  // capital E acute
  EXPECT_EQ(c_upper['a'], 'A');
  // 142 is small e acute, which shows that stoupper works through the adjusted c_upper.
  L word("caf\x8e");
  EXPECT_EQ(S(stoupper(word.p())), "CAFE");

  chars_reset();
  intlinit(6);
  EXPECT_EQ(c_weight['N'], 25);
  EXPECT_EQ(c_weight[150], 26);
  EXPECT_EQ(c_weight['O'], 27);
  EXPECT_EQ(c_weight['z'], 38);
}

TEST_F(Chars, CountryAdjustmentAppliesOnceUntilReset) {
  intlinit(6);
  // If the second call took effect, the weight of O would go on to 28.
  intlinit(6);
  EXPECT_EQ(c_weight['O'], 27);
  // Another country is ignored as well while the first adjustment stands.
  intlinit(2);
  EXPECT_EQ(c_weight[128], 12);  // A with diaeresis still sorts as A
  chars_reset();
  EXPECT_EQ(c_weight['O'], 26);
  intlinit(2);
  EXPECT_EQ(c_weight[128], 39);
}

// ---- Comparison and search ----------------------------------------------------

TEST_F(Chars, CaseInsensitiveComparisons) {
  struct {
    const char *s, *t;
    // With -1 the ncmp value of the row is not looked at.
    int n;     // for cistrncmp; -1 to skip
    int cmp;   // cistrcmp (exact value)
    // When no character differs, the result is the difference of the lengths, each cut to n first.
    // For "xy" and "ABCDE" with n = 3 the lengths give 2 - 3 = -1 before the letters are compared.
    int ncmp;  // cistrncmp (exact value)
  } cases[] = {
      {"abc", "ABD", -1, 'C' - 'D', 0},
      {"ab", "ABC", -1, -1, 0},
      {"Ab", "aB", 3, 0, 0},
      {"", "", 0, 0, 0},
      {"abcd", "ab", -1, 2, 0},
      {"\x8e", "\x83", 1, 0, 0},            // e acute small and capital
      {"\x8e", "E", 1, 131 - 69, 131 - 69},  // accents count
      {"xy", "ABCDE", 3, 'X' - 'A', -1},     // lengths 2 and 3 first
      {"abcX", "ABCy", 3, 'X' - 'Y', 0},
      {"abcX", "ABCy", 4, 'X' - 'Y', 'X' - 'Y'},
      {"\n", "\r", 1, 0, 0},  // LF and CR fold together
  };
  for (const auto &k : cases) {
    L s(k.s), t(k.t);
    EXPECT_EQ(cistrcmp(s.p(), t.p()), k.cmp) << k.s << " / " << k.t;
    // With the arguments swapped only the order is required to turn round, not the exact value.
    EXPECT_EQ(sign(cistrcmp(t.p(), s.p())), -sign(k.cmp)) << k.t << " / " << k.s;
    if (k.n >= 0) {
      EXPECT_EQ(cistrncmp(s.p(), t.p(), u16(k.n)), k.ncmp) << k.s << " / " << k.t;
    }
  }

  struct {
    const char *s, *t;
    // These texts end in NUL and carry no length, so the shorter one yields 0 at its end: "ab"
    // against "abc" gives 0 - 'C'.
    int want;
  } ccases[] = {{"hello", "HELLO", 0}, {"abc", "abd", 'C' - 'D'}, {"ab", "abc", -'C'},
                {"abc", "ab", 'C'},    {"", "", 0},              {"\x8e", "\x83", 0}};
  for (const auto &k : ccases) EXPECT_EQ(cicharcmp(k.s, k.t), k.want) << k.s << " / " << k.t;
}

TEST_F(Chars, CaseInsensitiveSearch) {
  struct {
    const char *s, *t;
    // Positions count from 1 and 0 means not found, which is also the answer for an empty search
    // text. In "aaab" the try at 1 fails on its third letter, and the search must resume at 2, not
    // behind the letters already matched.
    u16 pos;
  } cases[] = {{"Hello World", "world", 7}, {"Hello", "", 0},  {"", "a", 0},
               {"abc", "abcd", 0},          {"aaab", "AAB", 2}, {"caf\x8e", "\x83", 4},
               {"abc", "C", 3},             {"abc", "abc", 1}};
  for (const auto &k : cases) {
    L s(k.s), t(k.t);
    EXPECT_EQ(ciinstr(s.p(), t.p()), k.pos) << k.s << " / " << k.t;
  }
  L s("xAbA");
  // The first match counts, although position 4 would fit too, and the case of either side does
  // not matter.
  EXPECT_EQ(case_pos(s.p(), 'a'), 2);
  EXPECT_EQ(case_pos(s.p(), 'B'), 3);
  EXPECT_EQ(case_pos(s.p(), 'q'), 0);
}

TEST_F(Chars, CaseChanges) {
  struct {
    // In the last column a hyphen or blank starts a new word but an apostrophe does not, hence
    // "O'neil". Letters inside a word are lowered, as in "Blanks".
    const char *in, *upper, *lower, *proper;
  } cases[] = {
      {"mary-ann o'neil", "MARY-ANN O'NEIL", "mary-ann o'neil", "Mary-Ann O'neil"},
      {"  two  BLANKS", "  TWO  BLANKS", "  two  blanks", "  Two  Blanks"},
      {"caf\x8e \x83t\x8e", "CAF\x83 \x83T\x83", "caf\x8e \x8et\x8e", "Caf\x8e \x83t\x8e"},
      // sharp s has no capital; o slash has; the ordinal a upper-cases to A
      {"\xa7\xbf\xbb", "\xa7\xaf" "A", "\xa7\xbf\xbb", "\xa7\xbf\xbb"},
      {"-x-Y", "-X-Y", "-x-y", "-X-Y"},
      {"", "", "", ""},
  };
  for (const auto &k : cases) {
    // Each function gets its own copy, so no result can depend on what another one did to the
    // text.
    L a(k.in), b(k.in), c(k.in);
    EXPECT_EQ(S(stoupper(a.p())), k.upper) << k.in;
    EXPECT_EQ(S(stolower(b.p())), k.lower) << k.in;
    EXPECT_EQ(S(proper(c.p())), k.proper) << k.in;
  }
}

// ---- Collation ----------------------------------------------------------------

TEST_F(Chars, CollationOrder) {
  struct {
    const char *s, *t;
    // Only the sign of strcol is checked. For the ligature against "AF", row 0 of c_double gives
    // 12 and then 'e' with weight 16, which is less than the 17 of F.
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},
      {"\x8e" "cole", "ecole", 0},         // accent ignored
      {"\xae" "on", "AEon", 0},            // A-E ligature as two letters
      {"\xbe" "on", "aeon", 0},
      {"stra\xa7" "e", "strasse", 0},      // sharp s
      {"\xde" "x", "fix", 0},              // f-i ligature
      {"\xce" "uvre", "OEUVRE", 0},        // O-E ligature
      {"\xae", "A", 1},                    // a ligature is longer than its first letter
      {"A", "\xae", -1},
      {"\xae", "AF", -1},                  // second letter E before F
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"", "", 0},
      {"", "a", -1},
      {"a", "", 1},
      {" ", "0", -1},                      // blanks before digits
      {"9", "a", -1},                      // digits before letters
      {"z", "!", -1},                      // letters before punctuation
      {"a b", "ab", -1},
      {"Zeta", "\x80rger", 1},             // A diaeresis sorts as A
      {"\xca", " ", 0},                    // the no-break space weighs as a blank
  };
  for (const auto &k : cases) {
    L s(k.s), t(k.t);
    EXPECT_EQ(sign(strcol(s.p(), t.p())), k.sign) << k.s << " / " << k.t;
  }
}

TEST_F(Chars, CollationFollowsTheCountry) {
  struct {
    u16 country;
    const char *s, *t;
    // With country 6, N-tilde weighs 26 against 25 for n and decides at once. With country 0 both
    // weigh 25, so the second letters, 12 against 37, turn the order round.
    int sign;
  } cases[] = {
      {6, "\x96" "a", "nz", 1},     // N-tilde after every N word
      {6, "\x84" "a", "o", -1},     // and before O
      {6, "\x96" "a", "\x84" "a", 0},
      {6, "\xce", "oe", 0},         // the O-E ligature moves with O
      {0, "\x96" "a", "nz", -1},
      {2, "\x80" "a", "zz", 1},     // A diaeresis after Z
      {2, "\x81", "\x80", -1},      // ring A 38, A diaeresis 39
      {2, "\x80", "\x85", -1},      // O diaeresis 40
      {3, "\x9a", "\x8a", 1},
      {4, "\xae", "z", 1},          // A-E ligature after Z, no longer two letters
      {4, "\xae", "\x80", 0},       // and equal to A diaeresis
      {4, "\xbf", "\xae", 1},       // O slash 39
      {4, "\x8c", "\xbf", 1},       // ring A 40
      {5, "\x86", "Y", 0},          // U diaeresis weighs as Y
      {1, "\x8e", "e", 0},
  };
  for (const auto &k : cases) {
    // Without this reset only the country of the first row would take effect.
    chars_reset();
    intlinit(k.country);
    L s(k.s), t(k.t);
    EXPECT_EQ(sign(strcol(s.p(), t.p())), k.sign) << "country " << k.country << ": " << k.s
                                                   << " / " << k.t;
  }
}

// ---- Scanning -------------------------------------------------------------------

TEST_F(Chars, GetnumReadsAndSaturates) {
  struct {
    const char *text;
    u16 len;        // characters the cursor is given
    // Characters before the first digit are skipped and count as read, so "abc" gives 0 with
    // nothing left. Digits after the limit is reached are still consumed, which leaves only the x
    // of the 21-character row.
    u16 want;
    u16 left;       // txtlen afterwards
  } cases[] = {
      {"  12/3", 6, 12, 2},
      {"007", 3, 7, 0},
      {"abc", 3, 0, 0},
      {"", 0, 0, 0},
      {"65535", 5, 65535, 0},
      {"65536", 5, 65535, 0},   // saturates instead of wrapping to 0
      {"70000", 5, 65535, 0},   // not 4464
      {"67900", 5, 65535, 0},   // a typed year must not become 2364
      {"99999999999999999999x", 21, 65535, 1},
      {"123456", 3, 123, 0},    // never reads past the count
      {"x 4", 1, 0, 0},
  };
  for (const auto &k : cases) {
    // getnum takes no arguments: txtptr and txtlen together form a shared cursor, and both must be
    // set before the call.
    txtptr = reinterpret_cast<const uchar *>(k.text);
    txtlen = k.len;
    EXPECT_EQ(getnum(), k.want) << k.text;
    EXPECT_EQ(txtlen, k.left) << k.text;
    // Pointer and count must move in step. For "  12/3" four characters are read, so two are left
    // and the pointer stands on the slash.
    EXPECT_EQ(txtptr, reinterpret_cast<const uchar *>(k.text) + (k.len - k.left)) << k.text;
  }
  const char *date = "1.22-333";
  txtptr = reinterpret_cast<const uchar *>(date);
  txtlen = 8;
  EXPECT_EQ(getnum(), 1);
  // The separator after a number is left in place; the next call skips it while looking for a
  // digit.
  EXPECT_EQ(*txtptr, '.');
  EXPECT_EQ(getnum(), 22);
  EXPECT_EQ(getnum(), 333);
  // At the end of the text the result is 0, the same as for a number that is 0.
  EXPECT_EQ(getnum(), 0);
}

TEST_F(Chars, SkippingBlanksAndComments) {
  struct {
    const char *text;
    // An unclosed comment is not skipped at all. In " {a {b} c" the blank is passed and the stop
    // is at the outer brace, offset 1, although the inner pair was complete.
    int stop;  // offset where spacepast stops
  } cases[] = {
      {" {a {nested} b} x", 16},
      {" {unclosed", 1},
      {" {a {b} c", 1},        // inner closed, outer not
      {"\t\r\n\xca" "x", 4},    // every blank, the no-break space included
      {"{}{}  y", 6},
      {"y", 0},
      {"", 0},
      {"} y", 0},              // a right brace is not a blank
      {" \x0c" "y", 1},        // form feed is not a blank
  };
  for (const auto &k : cases) {
    const uchar *p = reinterpret_cast<const uchar *>(k.text);
    spacepast(&p);
    EXPECT_EQ(p - reinterpret_cast<const uchar *>(k.text), k.stop) << k.text;
  }

  struct {
    const char *text;
    // The number of braces still open at the end of the text. At 0 the pointer stands behind the
    // closing brace; otherwise it is left where it was.
    u16 ret;
    int after;
  } comments[] = {{"{a}b", 0, 3}, {"{a{b}c}d", 0, 7}, {"{a{b}", 1, 0}, {"{{{", 3, 0},
                  {"{", 1, 0}};
  for (const auto &k : comments) {
    const uchar *p = reinterpret_cast<const uchar *>(k.text);
    EXPECT_EQ(commentpast(&p), k.ret) << k.text;
    EXPECT_EQ(p - reinterpret_cast<const uchar *>(k.text), k.after) << k.text;
  }

  // Deep nesting that does not close: the depth is reported, nothing wraps.
  std::string deep(70000, '{');
  const uchar *p = reinterpret_cast<const uchar *>(deep.c_str());
  // The depth stops at the largest u16. Wrapped, 70000 would read as 4464, and a depth of 65536
  // would read as 0, which means closed.
  EXPECT_EQ(commentpast(&p), 65535);
  // The failed call left p at the start, so spacepast meets the same unclosed brace and must not
  // move either.
  spacepast(&p);
  EXPECT_EQ(p, reinterpret_cast<const uchar *>(deep.c_str()));
}

}  // namespace
