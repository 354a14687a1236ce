// The help compiler refuses every broken source with its file, line and
// reason, and then writes nothing.
#include <sys/stat.h>

#include "help_util.h"

using namespace help_test;

namespace {

// Adds nothing to HelpTest; the empty class gives these tests a suite name of their own while they
// keep the shared fixture.
class Mkhelp : public HelpTest {};

TEST_F(Mkhelp, BrokenSourcesAreRefusedWithTheirReason) {
  struct Case {
    const char *what;
    // An empty source marks the case whose text is too long for the table; the loop below puts the
    // built one in its place.
    std::string source;
    const char *message;  // expected in standard error, after "a.txt:"
  } cases[] = {
      {"unknown inline markup", "= [a] A\nSome {x text}.\n", "2: unknown markup {x"},
      {"unknown directive", "= [a] A\n.sees b\nx\n", "2: unknown markup \".sees\""},
      {"stray backslash", "= [a] A\nback\\slash\n", "2: unknown markup: a backslash"},
      {"unclosed brace", "= [a] A\nopen {b bold\n", "2: unclosed markup"},
      {"closing brace alone", "= [a] A\nx } y\n", "2: a '}' without its '{'"},
      {"missing related topic", "= [a] A\n.see b, nope\nx\n= [b] B\ny\n",
       "2: related topic \"nope\" does not exist"},
      {"missing anchor", "= [a] A\n.index Thing @nope\nx\n",
       "2: anchor \"nope\" does not exist in topic \"a\""},
      {"missing anchor in another topic", "= [a] A\n.index Thing @b/nope\nx\n= [b] B\n{a here y}\n",
       "2: anchor \"nope\" does not exist in topic \"b\""},
      {"missing index target", "= [a] A\n.index Thing @zz/\nx\n",
       "2: index target topic \"zz\" does not exist"},
      {"commands equal without case and blanks", "= [a] A\n.cmd Save As\nx\n= [b] B\n.cmd saveas\ny\n",
       "5: command \"saveas\" is the same as the one at"},
      {"character outside Mac Roman", "= [a] A\nan arrow \xE2\x86\x92 here\n",
       "2: character U+2192 is outside Mac Roman"},
      {"malformed UTF-8", "= [a] A\nbad \xFF byte\n", "2: malformed UTF-8"},
      {"empty topic", "= [a] A\n.index A\n\n= [b] B\ny\n", "1: topic \"a\" is empty"},
      {"topic of blanks only", "= [a] A\n{b  }\n", "1: topic \"a\" is empty"},
      {"more than 255 related topics", "", "1: topic \"a\" has more than 255 related topics"},
      {"heading without id", "= A\nx\n", "1: a heading needs its topic id"},
      {"heading of ten levels", "========== [a] A\nx\n", "1: a heading is 1 to 9"},
      {"topic id twice", "= [a] A\nx\n= [a] B\ny\n", "3: topic id \"a\" used twice"},
      {"text before the first heading", "x\n= [a] A\ny\n", "1: text before the first topic heading"},
      {"tab in the source", "= [a] A\nx\ty\n", "2: a tab in the source"},
      {"unknown table code", "= [a] A\n.table 5\n| x |\n", "2: unknown table code \"5\""},
      {"row outside a table", "= [a] A\nx\n\n| y |\n", "4: a table row outside a table"},
      {"row with too many cells", "= [a] A\n.table 2E\n| a | b | c |\n", "3: a row of this table has 1 to 2 cells"},
      {"anchor twice", "= [a] A\n{a p x} {a p y}\n", "2: anchor \"p\" defined twice"},
      {"empty anchor", "= [a] A\nx {a p {b }}\n", "2: anchor \"p\" has no text"},
      {"font size out of range", "= [a] A\n{s99 big}\n", "2: font size 99 outside 6..72"},
      {"function without sentence", "= [a] A\n.fn SUM(list)\n", "2: .fn takes the call form"},
      {"no topics", "# nothing\n", "1: no topics"},
  };
  // The one whose source is made here.
  std::string many = "= [a] A\n.see";
  // Names t0 to t255, which is 256 related topics and one more than the limit of 255. The comma is
  // left out before the first name.
  for (int k = 0; k < 256; ++k) many += std::string(k ? "," : "") + " t" + std::to_string(k);
  many += "\nx\n";
  // Defines all the topics named above, so that the length of the list is the only fault and not a
  // missing topic.
  for (int k = 0; k < 256; ++k) many += "= [t" + std::to_string(k) + "] T\ny\n";
  for (Case &k : cases) {
    // "No topics" uses a comment line as its source for this reason: an empty string would be
    // replaced here.
    if (k.source.empty()) k.source = many;
    std::string out = tmp.path("Help.out");
    // A file left by an earlier case would make the stat below blame the wrong case.
    std::remove(out.c_str());
    Compiled c = compile(tmp, {{"a.txt", k.source}});
    EXPECT_EQ(c.status, 1) << k.what;
    // Looks for the message anywhere in the error text, with the full path in front, so further
    // messages beside it do no harm.
    EXPECT_NE(c.err.find(tmp.path("a.txt") + ":" + k.message), std::string::npos)
        << k.what << "\n" << c.err;
    struct stat st;
    // A stat that fails means that no output file is there.
    EXPECT_NE(stat(out.c_str(), &st), 0) << k.what << ": a file was written";
  }
}

TEST_F(Mkhelp, EveryFaultOfASourceIsReported) {
  Compiled c = compile(tmp, {{"a.txt", "= [a] A\n{x y}\n.see nope\n= [b] B\n.cmd Go\n.cmd go\nz\n"}});
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.err.find("a.txt:2: unknown markup"), std::string::npos) << c.err;
  EXPECT_NE(c.err.find("a.txt:3: related topic \"nope\""), std::string::npos) << c.err;
  EXPECT_NE(c.err.find("a.txt:6: command \"go\""), std::string::npos) << c.err;
}

// The references cross the files both ways: topic a names b, which comes only in the second file,
// and the index entry in b points back to a. Both resolve only if names are looked up over all
// sources together.
TEST_F(Mkhelp, SourcesAreOneDocumentInTheGivenOrder) {
  Compiled c = compile(tmp, {{"1.txt", "= [a] A\n.see b\nx\n"}, {"2.txt", "== [b] B\n.index Bee @a/\ny\n"}});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(pycheck(c.file), "ok");
  Help hp;
  ASSERT_EQ(hp.read(c.file), 1);
  ASSERT_EQ(hp.h.ntopics, 2);
  // Levels count from 0, so the "==" heading of the second file is level 1, below the topic of the
  // first.
  EXPECT_EQ(hp.h.toc[1].level, 1);
  ASSERT_EQ(hp.h.nidx1, 1);
  // Bee is written under topic b, but "@a/" sends it to topic a, number 0.
  EXPECT_EQ(hp.h.idxrefs[0].topic, 0u);
}

}  // namespace
