// The harness itself: a child that cannot be set up fails the test with the
// reason, never as an exit status that looks like the program's own.
#include "harness.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(Harness, ChildThatCannotStartThrowsItsReason) {
  e2e::TempDir dir;
  const struct {
    std::string program, cwd, reason;
  } cases[] = {
      {dir / "no-such-program", "", "execve " + dir / "no-such-program" + ": No such file"},
      {PELLORIN_BINARY, dir / "gone", "chdir " + dir / "gone" + ": No such file"},
  };
  for (const auto& c : cases) {
    e2e::Run how;
    how.program = c.program;
    how.cwd = c.cwd;
    for (bool pty : {false, true}) {
      try {
        if (pty) {
          e2e::PtyProcess p(how, dir.path());
        } else {
          e2e::run(how, dir.path());
        }
        ADD_FAILURE() << "no exception for " << c.reason;
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
