/*
 * Checks the terminal guard against a real pseudo-terminal: the master side shows which bytes
 * reach the terminal, the slave side which mode it is left in. Endings by a signal are raised in a
 * child process that shares the pty, so the test outlives them and can look at both sides
 * afterwards. The guard's state is one per process, so a test that arms it here must have it
 * disarmed before the next can arm.
 */
#include "guard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "spawner.h"

namespace term::guard {
namespace {

// A pseudo-terminal: the guarded side and what the "terminal" receives.
class GuardPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    raw_ = cooked_;
    cfmakeraw(&raw_);
  }
  void TearDown() override {
    // Before the closes, so that no handler is left that would write to a closed descriptor; it
    // does nothing when only a child was armed.
    disarm();
    close(master_);
    close(slave_);
  }

  // What the terminal has received so far.
  std::string received() {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    char buf[256];
    // Waits up to 100 ms for the first bytes, then ends after 10 ms of silence. Reading consumes
    // them, so a second call returns only what came since.
    while (poll(&p, 1, out.empty() ? 100 : 10) > 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  bool cooked() {
    termios now;
    return tcgetattr(slave_, &now) == 0 && now.c_lflag == cooked_.c_lflag &&
           now.c_oflag == cooked_.c_oflag && now.c_iflag == cooked_.c_iflag;
  }

  // Runs `body` in a child that has armed the guard and put the pty into raw
  // mode, with `ignored` ignored; returns its wait status.
  int inChild(const std::function<void()>& body, const std::vector<int>& ignored = {}) {
    e2e::Spawn child;
    child.out = {e2e::Stream::inherit};
    child.err = {e2e::Stream::null};  // the runtime's own crash messages
    child.ignoredSignals = ignored;
    child.body = [&] {
      // 90 means the setup failed and 91 that the body came back, so neither passes for an
      // expected ending.
      if (!arm(slave_, cooked_) || !setRestoreBytes("<restored>")) return 90;
      tcsetattr(slave_, TCSANOW, &raw_);
      body();
      return 91;
    };
    return e2e::spawn(child).waitStatus;
  }

  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
  termios raw_{};
};

TEST_F(GuardPty, RestoreWritesTheBytesAndPutsTheModeBackOnce) {
  ASSERT_TRUE(arm(slave_, cooked_));
  ASSERT_TRUE(setRestoreBytes("\033[?25h\033[?1049l"));
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &raw_), 0);
  EXPECT_FALSE(cooked());
  restore();
  EXPECT_TRUE(cooked());
  EXPECT_EQ(received(), "\033[?25h\033[?1049l");
  // Raw again without rearm(): the first restore() used up the pending flag, so the second must
  // leave both mode and output alone.
  tcsetattr(slave_, TCSANOW, &raw_);
  restore();
  EXPECT_FALSE(cooked());
  EXPECT_EQ(received(), "");
}

TEST_F(GuardPty, ArmingTwiceFails) {
  ASSERT_TRUE(arm(slave_, cooked_));
  EXPECT_FALSE(arm(slave_, cooked_));
}

TEST_F(GuardPty, EndingSignalsRestoreAndExitWith128PlusSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    int status = inChild([sig] { raise(sig); });
    ASSERT_TRUE(WIFEXITED(status));
    // For example 143 for SIGTERM (15) and 129 for SIGHUP (1).
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(received(), "<restored>");
    EXPECT_TRUE(cooked());
  }
}

TEST_F(GuardPty, AnIgnoredEndingSignalStaysIgnored) {
  int status = inChild(
      [] {
        raise(SIGHUP);
        // Reached only if raise() returns; _exit() itself restores nothing, so any output would
        // have come from a handler.
        _exit(7);
      },
      {SIGHUP});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(received(), "");
}

void throwSomething() { throw 42; }
// An exception that leaves a noexcept function ends in std::terminate.
void throwUncaught() noexcept { throwSomething(); }

TEST_F(GuardPty, CrashesRestoreAndDieOfTheirSignal) {
  struct Crash {
    const char* name;
    std::function<void()> body;
    int sig;
  };
  const Crash crashes[] = {
      {"segv", [] { raise(SIGSEGV); }, SIGSEGV},
      {"bus", [] { raise(SIGBUS); }, SIGBUS},
      {"abort", [] { std::abort(); }, SIGABRT},
      {"uncaught exception", [] { throwUncaught(); }, SIGABRT},
  };
  for (const Crash& c : crashes) {
    SCOPED_TRACE(c.name);
    int status = inChild(c.body);
    // Killed by the signal itself, unlike the 128 + signal exits above.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(received(), "<restored>");
    EXPECT_TRUE(cooked());
  }
}

TEST_F(GuardPty, WindowSizeChangesAndContinuingWakeTheLoop) {
  ASSERT_TRUE(arm(slave_, cooked_));
  pollfd p{wakeFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  raise(SIGWINCH);
  // No wait is needed: raise() returns after the handler has run, so its mark is already in the
  // pipe.
  EXPECT_EQ(poll(&p, 1, 0), 1);
  Wakes wakes = drainWakes();
  EXPECT_TRUE(wakes.resized);
  EXPECT_FALSE(wakes.continued);
  EXPECT_EQ(poll(&p, 1, 0), 0);
  // Armed without a callback, so SIGCONT leaves a mark in the pipe too.
  raise(SIGCONT);
  wakes = drainWakes();
  EXPECT_FALSE(wakes.resized);
  EXPECT_TRUE(wakes.continued);
}

TEST_F(GuardPty, DisarmPutsThePreviousHandlersBack) {
  struct sigaction before {};
  // With a null new action this only reads the handler, before arm() replaces it.
  sigaction(SIGTERM, nullptr, &before);
  ASSERT_TRUE(arm(slave_, cooked_));
  disarm();
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace term::guard
