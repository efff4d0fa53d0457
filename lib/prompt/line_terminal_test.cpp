#include "prompt/line_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "spawner.h"

namespace prompt {
namespace {

// A pseudo-terminal in its default (cooked) mode: the LineTerminal opens the
// slave by its name, the test types and reads on the master.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    path_ = ttyname(slave_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // What the terminal showed since the last forget(): reads until `needle`
  // is there (or the time is up), then what else comes at once.
  std::string shown(const std::string& needle = "", int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received_.find(needle) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pump(20);
    }
    pump(20);
    return received_;
  }

  void forget() { received_.clear(); }

  termios mode() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

  // A child that runs `body` with an open LineTerminal; what the body writes
  // on standard output is its outcome's `out`.
  e2e::Spawn child(const std::function<void(LineTerminal&)>& body) {
    e2e::Spawn how;
    how.err = {e2e::Stream::inherit};
    how.limits[RLIMIT_CORE] = 0;
    how.body = [this, body]() -> int {
      LineTerminal tty;
      if (!tty.open(path_)) _exit(90);
      body(tty);
      _exit(91);  // no return: the terminal's close would put back what the body left
    };
    return how;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;

 private:
  void pump(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) received_.append(buf, static_cast<size_t>(n));
  }
  std::string received_;
};

// The terminal's own editing (erase, kill) works; an end-of-file key in the
// middle of a line hands over a part and the line goes on.
TEST_F(Pty, AskReadsOneLineAsTheTerminalEditedIt) {
  struct Case {
    const char* name;
    std::string typed;
    Line answer;
  } cases[] = {
      {"a line", "db1.example\n", "db1.example"},
      {"carriage return as Enter", "db1\r", "db1"},
      {"spaces are kept", "   \n", "   "},
      {"an empty line", "\n", ""},
      {"erase",
       "dbX\x7f"
       "1\n",
       "db1"},
      {"kill line", "junk\x15ok\n", "ok"},
      {"end-of-file key inside a line",
       "ab\x04"
       "cd\n",
       "abcd"},
      {"end of file", "\x04", std::nullopt},
      {"end of file after a part of a line", "ab\x04\x04", std::nullopt},
      {"bytes kept as they are", "a\x01\xff\x1b[D\n", "a\x01\xff\x1b[D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineTerminal tty;
    ASSERT_TRUE(tty.open(path_));
    type(c.typed);
    sys::Result<Line> answer = tty.ask("hostname: ");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(*answer, c.answer);
  }
}

TEST_F(Pty, PromptsAndLinesAreWrittenAsPlainText) {
  LineTerminal tty;
  ASSERT_TRUE(tty.open(path_));
  ASSERT_TRUE(tty.write("define database\n"));
  ASSERT_TRUE(tty.write("hostname: "));
  ASSERT_EQ(shown("hostname: "), "define database\r\nhostname: ");
  type("db1\n");
  sys::Result<Line> answer = tty.ask("");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "db1");
  EXPECT_EQ(shown("db1\r\n"), "define database\r\nhostname: db1\r\n");
}

// The answer is typed only once the prompt shows, as a person would: by then
// echo is off.
TEST_F(Pty, AskSecretHidesTheAnswerAndPutsEchoBack) {
  e2e::Spawn how = child([&](LineTerminal& tty) {
    sys::Result<Line> answer = tty.askSecret("password: ");
    termios after{};
    tcgetattr(slave_, &after);
    std::string report = answer && *answer ? **answer : "?";
    report += (after.c_lflag & ECHO) ? " echo" : " no echo";
    (void)!write(STDOUT_FILENO, report.data(), report.size());
    _exit(0);
  });
  e2e::Child running = e2e::start(how);
  ASSERT_NE(shown("password: ").find("password: "), std::string::npos);
  EXPECT_FALSE(mode().c_lflag & ECHO);
  type("s3cr3t\n");
  e2e::Outcome done = e2e::finish(running, how);
  EXPECT_EQ(WEXITSTATUS(done.waitStatus), 0);
  EXPECT_EQ(done.out, "s3cr3t echo");
  EXPECT_EQ(shown("\r\n"), "password: \r\n");
  EXPECT_TRUE(mode().c_lflag & ECHO);
}

// A terminal left out of line mode is put in it for the answers, and back.
TEST_F(Pty, OpenSetsLineModeAndCloseRestoresTheModeFound) {
  termios raw = mode();
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);
  {
    LineTerminal tty;
    ASSERT_TRUE(tty.open(path_));
    EXPECT_TRUE(mode().c_lflag & ICANON);
    type(
        "ab\x7f"
        "c\n");
    sys::Result<Line> answer = tty.ask("x: ");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "ac");
  }
  termios after = mode();
  EXPECT_EQ(after.c_lflag, raw.c_lflag);
  EXPECT_EQ(after.c_iflag, raw.c_iflag);
}

// Leaving at the end of input ends the prompt's line, so that what comes next
// starts on a line of its own.
TEST_F(Pty, CloseEndsALineLeftOpenByAPrompt) {
  {
    LineTerminal tty;
    ASSERT_TRUE(tty.open(path_));
    type("\x04");
    sys::Result<Line> answer = tty.ask("hostname: ");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
  }
  EXPECT_EQ(shown("\n"), "hostname: \r\n");
}

TEST_F(Pty, AHungUpTerminalEndsTheInput) {
  LineTerminal tty;
  ASSERT_TRUE(tty.open(path_));
  close(master_);
  master_ = -1;
  sys::Result<Line> answer = tty.ask("hostname: ");
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_FALSE(*answer);
}

TEST_F(Pty, OpenFailuresSayWhat) {
  LineTerminal missing;
  sys::Status opened = missing.open("/nonexistent/tty");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "open /nonexistent/tty: no such file or directory");

  LineTerminal notATerminal;
  opened = notATerminal.open("/dev/null");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "cannot read the terminal's mode: inappropriate ioctl for device");

  LineTerminal first, second;
  ASSERT_TRUE(first.open(path_));
  opened = second.open(path_);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "a terminal is already open");
  first.close();
  EXPECT_TRUE(second.open(path_));
}

// A signal while the answer is hidden: echo comes back and the prompt's line
// is ended before the process ends.
TEST_F(Pty, SignalsPutTheModeBack) {
  struct Case {
    int sig;
    bool exits;  // with status 128 + sig; otherwise killed by the signal
  } cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGQUIT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    forget();
    e2e::Spawn how = child([](LineTerminal& tty) { (void)tty.askSecret("password: "); });
    e2e::Child running = e2e::start(how);
    ASSERT_EQ(shown("password: "), "password: ");
    ASSERT_FALSE(mode().c_lflag & ECHO);
    kill(running.pid, c.sig);
    int status = e2e::finish(running, how).waitStatus;
    if (c.exits) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.sig) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    }
    EXPECT_TRUE(mode().c_lflag & ECHO);
    EXPECT_EQ(shown("\r\n"), "password: \r\n");
  }
}

// Stopped at the hidden prompt (Ctrl-Z, or a background job's SIGTTIN or
// SIGTTOU), the terminal has its mode as found; continued, the answer is
// hidden again and the prompt shown again, as the terminal dropped what was
// typed.
TEST_F(Pty, AStopShowsTheModeFoundAndContinuingHidesTheAnswerAgain) {
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(sig));
    forget();
    e2e::Spawn how = child([&](LineTerminal& tty) {
      sys::Result<Line> answer = tty.askSecret("password: ");
      std::string report = answer && *answer ? **answer : "?";
      (void)!write(STDOUT_FILENO, report.data(), report.size());
      _exit(0);
    });
    how.newProcessGroup = true;  // a process group that can stop: its parent is outside it
    e2e::Child running = e2e::start(how);
    ASSERT_EQ(shown("password: "), "password: ");
    forget();
    kill(running.pid, sig);
    int status = 0;
    // The spawner reaps; the stop is seen here.
    ASSERT_EQ(waitpid(running.pid, &status, WUNTRACED), running.pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_TRUE(mode().c_lflag & ECHO);
    kill(running.pid, SIGCONT);
    EXPECT_EQ(shown("password: "), "password: ");
    EXPECT_FALSE(mode().c_lflag & ECHO);
    type("s3cr3t\n");
    e2e::Outcome done = e2e::finish(running, how);
    EXPECT_EQ(WEXITSTATUS(done.waitStatus), 0);
    EXPECT_EQ(done.out, "s3cr3t");
    EXPECT_EQ(shown("\r\n"), "password: \r\n");
    EXPECT_TRUE(mode().c_lflag & ECHO);
  }
}

TEST_F(Pty, IgnoredSignalsStayIgnored) {
  e2e::Spawn how = child([](LineTerminal& tty) {
    sys::Result<Line> answer = tty.ask("hostname: ");
    _exit(answer && *answer == "db1" ? 0 : 1);
  });
  how.ignoredSignals = {SIGHUP};
  e2e::Child running = e2e::start(how);
  ASSERT_NE(shown("hostname: ").find("hostname: "), std::string::npos);
  kill(running.pid, SIGHUP);
  type("db1\n");
  int status = e2e::finish(running, how).waitStatus;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace prompt
