// The help file reader: tables given back as the compiler wrote them, and
// every damaged or foreign file refused with 301 (a missing one with 300),
// leaving nothing allocated.
#include <functional>

#include "help_util.h"
#include "lib/chars.h"
#include "lib/ustr.h"

using namespace help_test;

namespace {

// Checks each pair in both orders, since a sorted command table needs a comparison that changes
// its sign when the arguments are swapped.
TEST(Cwistrcmp, BlanksCaseAndLength) {
  struct Case {
    const char *a, *b;
    // The expected sign only: -1, 0 or 1.
    int sign;
  } cases[] = {
      {"open", "OPEN", 0},
      {"Save As", "saveas", 0},
      {"save\tas", "SAVE AS", 0},
      {"save\nas", "saveas", 0},
      {" select  all ", "selectall", 0},
      {"open", "open   ", 0},      // trailing blanks ignored
      {"", "   ", 0},
      {"open", "opened", -1},      // the shorter first
      {"opened", "open", 1},
      {"", "a", -1},
      {"abc", "abd", -1},
      {"B", "a", 1},               // case folded before comparing
      {"\x8A" "x", "\x80" "x", 0},  // a umlaut folds to A umlaut through c_upper
  };
  for (const Case &c : cases) {
    s32 r = cwistrcmp(L(c.a), L(c.b));
    // Reduces the result to its sign, because cwistrcmp returns a character difference: "a"
    // against "c" gives -2, not -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    s32 back = cwistrcmp(L(c.b), L(c.a));
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << "reversed: " << c.a;
  }
  // The difference of the first differing characters, upper-cased.
  EXPECT_EQ(cwistrcmp(L("a"), L("c")), 'A' - 'C');
}

// The source most Reader tests compile. The damage tests count on its shape: three topics, two
// fonts, two related topics in the first, one second-level index entry and two commands. A change
// here can turn their "one past the end" values into valid ones.
const char *const kEveryMarkup =
    "= [one] First topic\n"
    ".index Alpha\n"
    ".index Alpha; beta @mark\n"
    ".cmd Open File\n"
    ".cmd close\n"
    ".see two, three\n"
    "Plain {b bold} {i italic} {f fixed} {s18 big} {a mark anchored} text \\{x\\}.\n"
    "Joined line.\n"
    "\n"
    "* bullet one\n"
    "* bullet two\n"
    "1. numbered\n"
    "\n"
    ".table 2W\n"
    "| a | {b b} |\n"
    "| c |\n"
    "\n"
    ".fn SUM(list) Adds.\n"
    "== [two] Second topic\n"
    ".index Zeta @two/\n"
    "Body \xC3\xA9t\xC3\xA9.\n"
    "=== [three] Third\n"
    "x\n";

// The body expected for topic one. A NUL ends each paragraph and each table row, a blank source
// line gives an empty paragraph, and DEL closes the text. The literals are split after the hex
// escapes because a following B, b or 2 would be read as another hex digit.
const char *const kEveryMarkupBody =
    "Plain bold italic fixed big anchored text {x}. Joined line.\0"
    "\0"
    "\x1B" "BUL\xA5" "bullet one\0"
    "\x1B" "BUL\xA5" "bullet two\0"
    "\x1B" "NUM1. numbered\0"
    "\0"
    "\x1B" "2W \ta\tb\0\tc\0"
    "\0"
    "SUM(list) Adds.\0"
    "\0 \0\x7F";

// The contents entry holds a byte offset into the shared title strings, where each title ends with
// a NUL.
std::string title(const hlprec &h, u16 t) {
  return reinterpret_cast<const char *>(h.tocstrs + h.toc[t].title);
}
// Serves entries of both index levels, since their names lie in the same string table.
std::string idxname(const hlprec &h, const hlpidx &e) {
  return reinterpret_cast<const char *>(h.idxstrs + e.name);
}
// Command names, unlike titles and index names, start with a length byte: 5 and then "close". The
// offset points at that byte, so the text begins one further on.
std::string cmdname(const hlprec &h, u16 i) {
  const uchar *s = h.cmdstrs + h.cmds[i].name;
  return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

class Reader : public HelpTest {};

// Compiles the sample, reads it back and compares the tables with what the source asks for. The
// checks on counts are ASSERTs where later lines index the tables, so that a wrong count stops the
// test before it reads past an end.
TEST_F(Reader, EveryMarkupRoundTrips) {
  Compiled c = compile(tmp, {{"a.txt", kEveryMarkup}});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(pycheck(c.file), "ok");
  Help hp;
  ASSERT_EQ(hp.read(c.file), 1);
  const hlprec &h = hp.h;
  EXPECT_EQ(cerror, 0);

  // The order matters, as runs name their font by its place in this table: 0 is Helvetica and 1 is
  // Courier.
  ASSERT_EQ(h.nfonts, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(h.fonts[0] + 1), h.fonts[0][0]), "Helvetica");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(h.fonts[1] + 1), h.fonts[1][0]), "Courier");

  ASSERT_EQ(h.ntopics, 3);
  EXPECT_EQ(title(h, 0), "First topic");
  EXPECT_EQ(title(h, 1), "Second topic");
  EXPECT_EQ(title(h, 2), "Third");
  EXPECT_EQ(h.toc[0].level, 0);
  EXPECT_EQ(h.toc[1].level, 1);
  EXPECT_EQ(h.toc[2].level, 2);
  for (u16 t = 0; t < 3; ++t) {
    EXPECT_EQ(h.toc[t].topic, t);
    // The title's one bold run ends with its NUL.
    ASSERT_EQ(h.toc[t].nheadruns, 1);
    // References between tables are stored as byte offsets, so they are divided by the entry size
    // to get an array index.
    const hlprun &r = h.headruns[h.toc[t].headruns / HLP_RUNSIZE];
    EXPECT_EQ(r.start, 0);
    // The run covers the closing NUL too: "First topic" has 11 characters and its run is 12 long.
    EXPECT_EQ(r.length, s16(title(h, t).size() + 1));
    EXPECT_EQ(r.style, 1);
    EXPECT_EQ(r.size, 14);
  }
  EXPECT_EQ(h.toc[0].nrelated, 2);
  EXPECT_EQ(h.toc[1].nrelated, 0);

  // The body, byte for byte, and its runs.
  Body b = body(hp, 0);
  // The expected text holds NULs: it runs to its DEL.
  std::string want;
  // Copies up to and including the DEL. Building the string straight from the pointer would stop
  // at the first NUL.
  for (const char *p = kEveryMarkupBody;; ++p) {
    want += *p;
    if (*p == '\x7F') break;
  }
  EXPECT_EQ(b.text, want);
  // Kept for the index check further down, where the entry for "mark" must hold this same offset
  // into the body.
  size_t anchor = b.text.find("anchored");
  bool found_anchor = false, found_fn = false;
  for (const hlprun &r : b.runs) {
    std::string piece = b.text.substr(size_t(r.start), size_t(r.length));
    // Two pieces of this body carry this colour: the text of the {a} markup and the call form of
    // the .fn line. A third one would fail the comparison with "SUM(list)"; runs of any other
    // colour than these two fail as well.
    if (r.color == 0x01FFFFFFu) {
      if (size_t(r.start) == anchor) {
        found_anchor = true;
        EXPECT_EQ(piece, "anchored");
      } else {
        EXPECT_EQ(piece, "SUM(list)");
        EXPECT_EQ(r.font, 1);
        EXPECT_EQ(r.style, 1);
        found_fn = true;
      }
    } else {
      EXPECT_EQ(r.color, 0x01000000u);
    }
    if (piece == "bold") { EXPECT_EQ(r.style, 1); }
    if (piece == "italic") { EXPECT_EQ(r.style, 2); }
    if (piece == "fixed") { EXPECT_EQ(r.font, 1); }
    if (piece == "big") { EXPECT_EQ(r.size, 18); }
  }
  // Without these flags the loop would pass even if no run had the anchor colour.
  EXPECT_TRUE(found_anchor);
  EXPECT_TRUE(found_fn);
  // The length is given because the text holds NULs: 9 characters of "Body \x8Et\x8E." and 5 of
  // the ending make 14. Each UTF-8 pair of the source has become one Mac Roman byte.
  EXPECT_EQ(body(hp, 1).text, std::string("Body \x8Et\x8E.\0\0 \0\x7F", 14));

  // Index: Alpha (the topic, and beta at the anchor), SUM at its anchor,
  // Zeta at topic two as a whole; sorted.
  ASSERT_EQ(h.nidx1, 3);
  ASSERT_EQ(h.nidx2, 1u);
  // All entries of both levels: 3 + 1.
  EXPECT_EQ(h.nidxall, 4);
  EXPECT_EQ(idxname(h, h.idx1[0]), "Alpha");
  // No .index line asks for SUM; the .fn line makes the entry, named without its arguments.
  EXPECT_EQ(idxname(h, h.idx1[1]), "SUM");
  EXPECT_EQ(idxname(h, h.idx1[2]), "Zeta");
  // One reference, though the source names Alpha twice: "Alpha; beta" adds a sub-entry below Alpha
  // and no second reference to Alpha itself.
  ASSERT_EQ(h.idx1[0].nrefs, 1);
  const hlpref &r0 = h.idxrefs[h.idx1[0].refs / HLP_REFSIZE];
  EXPECT_EQ(r0.topic, 0u);
  // An anchor of -1 stands for the topic as a whole.
  EXPECT_EQ(r0.anchor, -1);
  ASSERT_EQ(h.idx1[0].nsubs, 1);
  const hlpidx &beta = h.idx2[h.idx1[0].subs / HLP_IDXSIZE];
  EXPECT_EQ(idxname(h, beta), "beta");
  ASSERT_EQ(beta.nrefs, 1);
  EXPECT_EQ(h.idxrefs[beta.refs / HLP_REFSIZE].anchor, s16(anchor));
  EXPECT_EQ(h.idxrefs[h.idx1[1].refs / HLP_REFSIZE].anchor, s16(b.text.find("SUM(")));
  EXPECT_EQ(h.idxrefs[h.idx1[2].refs / HLP_REFSIZE].topic, 1u);
  EXPECT_EQ(h.idxrefs[h.idx1[2].refs / HLP_REFSIZE].anchor, -1);

  // Commands, sorted by cwistrcmp.
  ASSERT_EQ(h.ncmds, 2);
  // Byte order would put the capital O before the small c; folding the case puts "close" first,
  // although the source lists it second.
  EXPECT_EQ(cmdname(h, 0), "close");
  EXPECT_EQ(cmdname(h, 1), "Open File");
  EXPECT_EQ(h.cmds[0].topic, 0u);
}

// Tables without entries are read back as null pointers with a count of 0, so code that uses them
// has to go by the count.
TEST_F(Reader, OneTopicWithoutIndexOrCommands) {
  Compiled c = compile(tmp, {{"a.txt", "= [only] Only\nText.\n"}});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(pycheck(c.file), "ok");
  Help hp;
  ASSERT_EQ(hp.read(c.file), 1);
  EXPECT_EQ(hp.h.ntopics, 1);
  EXPECT_EQ(hp.h.nidx1, 0);
  EXPECT_EQ(hp.h.nidxall, 0);
  EXPECT_EQ(hp.h.idx1, nullptr);
  EXPECT_EQ(hp.h.idxstrs, nullptr);
  EXPECT_EQ(hp.h.ncmds, 0);
  EXPECT_EQ(hp.h.cmds, nullptr);
  EXPECT_EQ(body(hp, 0).text, std::string("Text.\0\0 \0\x7F", 10));
  // A count of 0 reads nothing and succeeds.
  u8 *slot = reinterpret_cast<u8 *>(1);
  // The slot starts as a non-null value, so the null found afterwards must have been stored by
  // getblk. The position is far beyond any file used here, so an attempt to read there could not
  // succeed.
  EXPECT_EQ(getblk(&hp.h, 0, 16, &slot, 0xFFFFFFF0u), 1);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(Reader, LargestCounts) {
  // 32767 topics, each with a command and an index entry; the first one
  // related to 255 others; a body of exactly 32767 characters.
  std::string src;
  // 32762 letters, their NUL and the four closing characters make 32767.
  std::string para(32767 - 1 - 4, 'x');  // "x...x" NUL, then NUL " " NUL DEL
  for (int t = 0; t < 32767; ++t) {
    std::string n = std::to_string(t);
    src += "= [t" + n + "] T" + n + "\n.cmd c" + n + "\n.index i" + n + "\n";
    if (t == 0) {
      src += ".see t1";
      // With t1 from the line above, this names t1 to t255, exactly the 255 allowed.
      for (int k = 2; k <= 255; ++k) src += ", t" + std::to_string(k);
      src += "\n";
    }
    // Topic 1 gets the longest body and the others a single letter, which keeps the source small
    // enough to compile in a test.
    src += (t == 1 ? para : "x") + "\n";
  }
  Compiled c = compile(tmp, {{"a.txt", src}});
  // The error text is cut short because a source of this size could bring thousands of messages.
  ASSERT_EQ(c.status, 0) << c.err.substr(0, 2000);
  EXPECT_EQ(pycheck(c.file), "ok");
  Help hp;
  ASSERT_EQ(hp.read(c.file), 1);
  EXPECT_EQ(hp.h.ntopics, 32767);
  EXPECT_EQ(hp.h.ncmds, 32767);
  EXPECT_EQ(hp.h.nidx1, 32767);
  EXPECT_EQ(hp.h.toc[0].nrelated, 255);
  // Numbers start at 0, so the last of 32767 topics is 32766.
  EXPECT_EQ(title(hp.h, 32766), "T32766");
  Body b = body(hp, 1);
  EXPECT_EQ(b.text.size(), 32767u);

  // One more topic is refused by the compiler.
  Compiled over = compile(tmp, {{"b.txt", src + "= [more] More\nx\n"}}, "Over.out");
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("the number of topics (32768) is beyond 32767"), std::string::npos) << over.err.substr(0, 500);
  // So is a body one character too long.
  Compiled longer = compile(tmp, {{"c.txt", "= [a] A\n" + std::string(32767 - 4, 'y') + "\n"}}, "Long.out");
  EXPECT_EQ(longer.status, 1);
  // 32763 letters and the five closing characters make 32768, one above the limit.
  EXPECT_NE(longer.err.find("the length of topic \"a\""), std::string::npos) << longer.err;
}

// Keeps the two errors apart: 300 when the file cannot be found, 301 when it is there but its
// content is not accepted.
TEST_F(Reader, MissingFileGives300AndForeignGives301) {
  {
    Help hp;
    EXPECT_EQ(hp.read(tmp.path("nothing-here")), 0);
    EXPECT_EQ(cerror, 300);
    EXPECT_TRUE(hp.empty());
  }
  Compiled c = compile(tmp, {{"a.txt", kEveryMarkup}});
  ASSERT_EQ(c.status, 0) << c.err;
  const char *const sigs[] = {"VRLXVXSC0110", "VRLXVXHP01b2", "vrlxvxhp01b1", "\0\0\0\0\0\0\0\0\0\0\0\0"};
  for (const char *sig : sigs) {
    std::string d = c.bytes;
    // Replaces just the first 12 bytes, so the signature is the only thing wrong with the file.
    // The length is given because one of the signatures consists of NULs, which would otherwise
    // make an empty string.
    d.replace(0, 12, std::string(sig, 12));
    spit(tmp.path("foreign"), d);
    // Clears the error of the round before, so that the 301 checked below comes from this read.
    reset_errors();
    Help hp;
    EXPECT_EQ(hp.read(tmp.path("foreign")), 0) << sig;
    EXPECT_EQ(cerror, 301) << sig;
    EXPECT_TRUE(hp.empty());
  }
  // A short header and an empty file.
  for (size_t n : {size_t(0), size_t(12), size_t(HLP_HEADER - 1)}) {
    // Covers an empty file, one that stops after the 12 bytes of the signature, and one that lacks
    // just the last byte of its header.
    spit(tmp.path("short"), c.bytes.substr(0, n));
    reset_errors();
    Help hp;
    EXPECT_EQ(hp.read(tmp.path("short")), 0) << n;
    EXPECT_EQ(cerror, 301) << n;
  }
}

// Positions in a generated file, read from its own header and tables.
struct Layout {
  // Only a reference, so the bytes must outlive the Layout; the tests keep both in the same scope.
  const std::string &d;
  // Gives the 32-bit value stored at a file position. In spite of its name it is used for contents
  // entries too.
  u32 h(u32 at) const { return le32(d, at); }
  // Gives the position of a field and not its value. To reach the text of topic 0, l.toc(0, 8)
  // finds the field and l.h() around it reads the position stored there.
  u32 toc(u16 t, u32 field) const { return h(HH_TOC) + t * HLP_TOCSIZE + field; }
};

// Cuts the file a few bytes into one table after another, so the tables read before the cut are
// already allocated when the read fails.
TEST_F(Reader, FileCutInsideEachTable) {
  Compiled c = compile(tmp, {{"a.txt", kEveryMarkup}});
  ASSERT_EQ(c.status, 0) << c.err;
  Layout l{c.bytes};
  struct Cut {
    const char *what;
    // The number of bytes kept. For "related names" it passes the two entries that ".see two,
    // three" gives topic 0 and ends one byte into the names behind them.
    u32 at;
  } cuts[] = {
      {"font table", l.h(HH_FONTS) + 3},
      {"contents", l.h(HH_TOC) + 10},
      {"heading runs", l.h(HH_HEADRUNS) + 5},
      {"contents strings", l.h(HH_TOCSTRS) + 2},
      {"topic text", l.h(l.toc(0, 8)) + 4},
      {"body runs", l.h(l.toc(0, 12)) + 7},
      {"related list", l.h(l.toc(0, 24)) + 3},
      {"related names", l.h(l.toc(0, 24)) + 2 * HLP_RELSIZE + 1},
      {"index references", l.h(HH_IDXREFS) + 1},
      {"second-level index", l.h(HH_IDX2) + 9},
      {"first-level index", l.h(HH_IDX1) + 20},
      {"index strings", l.h(HH_IDXSTRS) + 3},
      {"command table", l.h(HH_CMDS) + 9},
      {"command strings", l.h(HH_CMDSTRS) + 3},
      {"last byte of the command strings", u32(c.bytes.size() - 1)},
  };
  for (const Cut &cut : cuts) {
    // A cut at or past the end would leave the file whole, and the case would test nothing.
    ASSERT_LT(cut.at, c.bytes.size()) << cut.what;
    spit(tmp.path("cut"), c.bytes.substr(0, cut.at));
    reset_errors();
    Help hp;
    EXPECT_EQ(hp.read(tmp.path("cut")), 0) << cut.what;
    EXPECT_EQ(cerror, 301) << cut.what;
    EXPECT_TRUE(hp.empty()) << cut.what;
  }
}

// Each case changes one field in a fresh copy, so the refusal can be put down to that field.
// Positions are taken from the file itself and stay right when the layout moves.
TEST_F(Reader, DamagedCopiesAreRefused) {
  Compiled c = compile(tmp, {{"a.txt", kEveryMarkup}});
  ASSERT_EQ(c.status, 0) << c.err;
  Layout l{c.bytes};
  const u32 size = u32(c.bytes.size());
  const u32 hr0 = l.h(HH_HEADRUNS);               // first heading run
  const u32 br0 = l.h(l.toc(0, 12));             // first body run of topic 0
  const u32 rel0 = l.h(l.toc(0, 24));            // related list of topic 0
  const u32 i1 = l.h(HH_IDX1), i2 = l.h(HH_IDX2), refs = l.h(HH_IDXREFS);
  const u32 cmd = l.h(HH_CMDS), cstr = l.h(HH_CMDSTRS);
  using Patch = std::function<void(std::string &)>;
  // Captures by value, because the patch runs later, when the parameters of this call are gone.
  auto w32 = [](u32 at, u32 v) -> Patch { return [=](std::string &d) { put32(d, at, v); }; };
  // Also writes negative numbers to signed fields: 0xFFFF is -1 as a count, and 0xFFFE is -2, just
  // below the lowest anchor.
  auto w16 = [](u32 at, u16 v) -> Patch { return [=](std::string &d) { put16(d, at, v); }; };
  auto w8 = [](u32 at, u8 v) -> Patch { return [=](std::string &d) { d[at] = char(v); }; };
  struct Case {
    const char *what;
    // Many values lie just past the last valid one: topic 3 where there are 0 to 2, font 2 where
    // there are 0 and 1. "Commands out of order" gives the first command the name of the second,
    // so both are "Open File"; equal neighbours must be refused as well.
    Patch patch;
  } cases[] = {
      // Header positions and counts.
      {"font table past the end", w32(HH_FONTS, size)},
      {"font count above 32767", w32(HH_FONTS + 4, 40000)},
      {"font names past the end", w32(HH_FONTS + 4, 30000)},
      {"contents past the end", w32(HH_TOC, size - 8)},
      {"topic count above 32767", w32(HH_TOC + 4, 32768)},
      {"topic count past the table", w32(HH_TOC + 4, 30000)},
      {"heading runs past the end", w32(HH_HEADRUNS, size - 4)},
      {"heading-run count huge", w32(HH_HEADRUNS + 4, 0x40000000)},
      {"contents strings past the end", w32(HH_TOCSTRS + 4, size)},
      {"index references past the end", w32(HH_IDXREFS + 4, 1000)},
      {"second-level count above 32767", w32(HH_IDX2 + 4, 32768)},
      {"first-level count above 32767", w32(HH_IDX1 + 4, 40000)},
      {"first-level entries past the end", w32(HH_IDX1, size - 16)},
      {"index strings past the end", w32(HH_IDXSTRS, size)},
      {"command count above 32767", w32(HH_CMDS + 4, 32768)},
      {"command strings size past the end", w32(HH_CMDSTRS + 4, 1000)},
      // Contents entries.
      {"title offset past the strings", w32(l.toc(0, 0), l.h(HH_TOCSTRS + 4))},
      {"title offset at the last NUL but runs longer", w32(l.toc(2, 0), l.h(HH_TOCSTRS + 4) - 1)},
      {"heading-run offset not a whole run", w32(l.toc(1, 4), 6)},
      {"heading-run offset past the table", w32(l.toc(1, 4), 3 * HLP_RUNSIZE)},
      {"no heading runs", w16(l.toc(0, 20), 0)},
      {"heading runs past the table", w16(l.toc(2, 20), 2)},
      {"topic number past the topics", w32(l.toc(1, 16), 3)},
      {"text past the end", w32(l.toc(0, 8), size - 3)},
      {"body runs past the end", w32(l.toc(0, 12), size - 12)},
      {"body-run count past the end", w16(l.toc(0, 22), 0xFFFF)},
      {"related list past the end", w32(l.toc(0, 24), size - 4)},
      {"related count past the list", w8(l.toc(2, 29), 255)},
      {"related topic past the topics", w32(rel0 + 4, 3)},
      {"related name past the end", w32(rel0, size)},
      // Runs.
      {"heading run not from 0", w16(hr0 + 8, 1)},
      {"heading run of negative length", w16(hr0 + 10, 0xFFFF)},
      {"heading run longer than the strings", w16(hr0 + 2 * HLP_RUNSIZE + 10, 1000)},
      {"heading run font past the table", w8(hr0 + 4, 2)},
      {"body run font past the table", w8(br0 + 4, 9)},
      {"body run over 32767 characters", w16(br0 + 10, 0x7FFF)},
      {"body runs with a gap", w16(br0 + HLP_RUNSIZE + 8, 200)},
      // Index.
      {"index name past the strings", w32(i1, l.h(HH_IDXSTRS + 4))},
      {"index name not NUL-ended", w8(l.h(HH_IDXSTRS) + l.h(HH_IDXSTRS + 4) - 1, 'x')},
      {"reference offset past the table", w32(i1 + 4, 40 * HLP_REFSIZE)},
      {"reference offset not a whole entry", w32(i1 + 4, 3)},
      {"negative reference count", w16(i1 + 12, 0xFFFF)},
      {"too many references", w16(i1 + 12, 50)},
      {"sub-entries past the table", w16(i1 + 14, 2)},
      {"sub-entry offset past the table", w32(i1 + 8, HLP_IDXSIZE)},
      {"negative sub-entry count", w16(i1 + 14, 0x8000)},
      {"sub-entry with sub-entries", w16(i2 + 14, 1)},
      {"second-level name past the strings", w32(i2, 0x7FFFFFFF)},
      {"reference topic past the topics", w32(refs, 3)},
      {"reference anchor below -1", w16(refs + 4, 0xFFFE)},
      // Commands.
      {"command name past the strings", w32(cmd, l.h(HH_CMDSTRS + 4))},
      {"command name longer than its strings", w8(cstr + l.h(cmd + HLP_CMDSIZE), 200)},
      {"command topic past the topics", w32(cmd + 4, 3)},
      {"commands out of order", w32(cmd, l.h(cmd + HLP_CMDSIZE))},
  };
  for (const Case &k : cases) {
    std::string d = c.bytes;
    k.patch(d);
    // A patch that writes the value already there would leave a good file, so the case stops here
    // with its name.
    ASSERT_NE(d, c.bytes) << k.what;
    spit(tmp.path("damaged"), d);
    reset_errors();
    Help hp;
    EXPECT_EQ(hp.read(tmp.path("damaged")), 0) << k.what;
    EXPECT_EQ(cerror, 301) << k.what;
    EXPECT_TRUE(hp.empty()) << k.what;
  }
  // The undamaged copy reads.
  spit(tmp.path("whole"), c.bytes);
  // The counterpart to the cases above: the same bytes, written and read the same way, are
  // accepted without a patch.
  Help hp;
  EXPECT_EQ(hp.read(tmp.path("whole")), 1);
}

// Lets the failing allocation come one step later in each round until a read gets through, so a
// failure is tried at each step on the way. The limit of 400 rounds ends the loop if no read
// succeeds.
TEST_F(Reader, NoMemoryAtAnyStepLeavesNothing) {
  Compiled c = compile(tmp, {{"a.txt", kEveryMarkup}});
  ASSERT_EQ(c.status, 0) << c.err;
  bool done = false;
  for (s32 k = 0; k < 400 && !done; ++k) {
    reset_errors();
    Help hp;
    vxfailalloc(k);
    s16 r = hp.read(c.file);
    // Turned off directly after the read, so the failure cannot reach the checks or the next
    // round.
    vxfailalloc(-1);
    if (r) {
      done = true;
      // The first k that succeeds shows how many allocations came before. More than 10 proves that
      // failures really were forced at many steps.
      EXPECT_GT(k, 10);
    } else {
      EXPECT_TRUE(hp.empty()) << k;
      // Asks for some error and not for a certain number, unlike the tests of damaged files.
      EXPECT_NE(cerror, 0) << k;
    }
  }
  EXPECT_TRUE(done);
}

// Reading into a Help that already holds tables is allowed, and so is freeing one that is already
// empty.
TEST_F(Reader, FreeingTwiceAndReadingAgain) {
  Compiled c = compile(tmp, {{"a.txt", kEveryMarkup}});
  ASSERT_EQ(c.status, 0) << c.err;
  Help hp;
  ASSERT_EQ(hp.read(c.file), 1);
  ASSERT_EQ(hp.read(c.file), 1);  // a second read replaces the tables
  hpfreetbls(&hp.h);
  EXPECT_TRUE(hp.empty());
  // Passes if it returns at all: the first call must have cleared the pointers, or the same blocks
  // would be freed again.
  hpfreetbls(&hp.h);
}

}  // namespace
