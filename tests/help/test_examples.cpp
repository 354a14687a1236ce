// Every example of the manual's command topics compiles with the
// command-line compiler, so the manual cannot show a command that does not
// exist.
#include "help_util.h"
#include "script/script_fixture.h"

namespace {

class ManualExamples : public ScriptTest {};

TEST_F(ManualExamples, EveryExampleCompiles) {
  help_test::Help hp;
  ASSERT_EQ(hp.read(help_test::env("VORLEX") + "/VrlxHelp"), 1);
  int examples = 0;
  for (u16 t = 0; t < hp.h.ntopics; ++t) {
    help_test::Body b = help_test::body(hp, t);
    for (size_t at = b.text.find("Example: "); at != std::string::npos; at = b.text.find("Example: ", at + 1)) {
      // The command is the fixed-width run that follows.
      const hlprun *cmd = nullptr;
      for (const hlprun &r : b.runs)
        if (size_t(r.start) == at + 9 && r.font == 1) cmd = &r;
      ASSERT_NE(cmd, nullptr) << "an example without its command in topic " << t;
      std::string line = b.text.substr(size_t(cmd->start), size_t(cmd->length));
      ++examples;
      EXPECT_EQ(compile(line.c_str()).rfind("error", 0), std::string::npos) << "the example \"" << line << "\" does not compile";
    }
  }
  EXPECT_GE(examples, 39);  // one for each command group
}

}  // namespace
