/*
 * Runs the logger against real descriptors, temporary files and pseudo-terminals, and compares the
 * exact bytes that arrive. The fixture fixes the time zone, and its make supplies frozen clocks,
 * so timestamps and elapsed seconds are predictable. Tests log through that logger and then read
 * the bytes back with TempFile::content or Pty::drain. The failure test builds its own logger on a
 * device that refuses writes.
 */
#include "logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace textlog {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// 2024-05-01 09:00:00 UTC.
const auto wallTime = std::chrono::system_clock::from_time_t(1714554000);
const auto startTime = std::chrono::steady_clock::time_point(std::chrono::hours(1));

// A clock frozen `elapsed` after startTime.
Clock frozenClock(std::chrono::steady_clock::duration elapsed) {
  return Clock{[] { return wallTime; }, [elapsed] { return startTime + elapsed; }};
}

// An unlinked temporary file, read back from the start.
class TempFile {
 public:
  // Unlinking straight after creation leaves the open descriptor as the only handle, so the file
  // vanishes on close even if a test fails.
  TempFile() {
    char name[] = "/tmp/textlog-test-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
  }
  ~TempFile() { close(fd_); }
  int fd() const { return fd_; }
  std::string content() const {
    std::string out;
    char buf[4096];
    ssize_t n;
    // pread takes its own offset and leaves the descriptor's alone, so reading does not disturb
    // where the logger writes next.
    for (off_t at = 0; (n = pread(fd_, buf, sizeof buf, at)) > 0; at += n) out.append(buf, n);
    return out;
  }

 private:
  int fd_;
};

class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) oldTz_ = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (oldTz_) {
      setenv("TZ", oldTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  Logger make(int fd, Level level = Level::info) {
    Logger lg(fd, "", level);
    // The three seconds would show only on a terminal line; file lines carry just the wall time.
    lg.setClock(frozenClock(seconds(3)));
    lg.setStart(startTime);
    return lg;
  }

 private:
  // Empty when TZ was not set, so TearDown can tell an unset variable from one set to an empty
  // string.
  std::optional<std::string> oldTz_;
};

TEST_F(LoggerTest, WritesEnabledLevelsOnly) {
  struct Case {
    Level logger;
    std::string want;
  } cases[] = {
      {Level::info,
       "time=\"2024-05-01T09:00:00Z\" level=error msg=e\n"
       "time=\"2024-05-01T09:00:00Z\" level=warning msg=w\n"
       "time=\"2024-05-01T09:00:00Z\" level=info msg=i\n"},
      {Level::debug,
       "time=\"2024-05-01T09:00:00Z\" level=error msg=e\n"
       "time=\"2024-05-01T09:00:00Z\" level=warning msg=w\n"
       "time=\"2024-05-01T09:00:00Z\" level=info msg=i\n"
       "time=\"2024-05-01T09:00:00Z\" level=debug msg=d\n"},
      {Level::error, "time=\"2024-05-01T09:00:00Z\" level=error msg=e\n"},
  };
  for (const Case& c : cases) {
    TempFile file;
    Logger lg = make(file.fd(), c.logger);
    lg.log(Level::error, "e");
    lg.log(Level::warning, "w");
    lg.log(Level::info, "i");
    lg.log(Level::debug, "d");
    // No case enables trace, so this entry must be missing from all three outputs.
    lg.log(Level::trace, "t");
    EXPECT_EQ(file.content(), c.want) << levelName(c.logger);
  }
}

TEST_F(LoggerTest, SetLevelAndOutputTakeEffect) {
  TempFile first, second;
  Logger lg = make(first.fd());
  // Debug ranks below the info level that make sets by default, so nothing is written.
  lg.log(Level::debug, "dropped");
  lg.setLevel(Level::debug);
  EXPECT_EQ(lg.level(), Level::debug);
  lg.setOutput(second.fd());
  lg.log(Level::debug, "kept", {{"k", "v"}});
  EXPECT_EQ(first.content(), "");
  EXPECT_EQ(second.content(), "time=\"2024-05-01T09:00:00Z\" level=debug msg=kept k=v\n");
}

// A pseudo-terminal whose output is passed through untouched.
class Pty {
 public:
  Pty() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios t;
    tcgetattr(slave_, &t);
    t.c_oflag &= ~OPOST;  // no "\n" -> "\r\n"
    tcsetattr(slave_, TCSANOW, &t);
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }
  // Everything written to the slave so far.
  std::string drain() {
    // The slave is still open, so a blocking read would hang once the data ran out; with
    // O_NONBLOCK it fails and ends the loop.
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) out.append(buf, n);
    return out;
  }

 private:
  int master_ = -1, slave_ = -1;
};

TEST_F(LoggerTest, TerminalGetsColouredLine) {
  Pty pty;
  Logger lg = make(pty.slave());
  // 75.999 seconds is floored to 75, not rounded to 76.
  lg.setClock(frozenClock(seconds(75) + milliseconds(999)));
  // The message is 19 code points but 22 bytes, so padding to 44 takes 25 spaces.
  lg.log(Level::warning, "größe überschritten", {{"add config", "empty form"}});
  EXPECT_EQ(pty.drain(), "\x1b[33mWARN\x1b[0m[0075] größe überschritten" + std::string(25, ' ') +
                             "  \x1b[33madd config\x1b[0m=\"empty form\"\n");
}

TEST_F(LoggerTest, TerminalDecisionIsMadeAtTheFirstEntryAndKept) {
  // Built on a terminal, switched to a file before the first entry: plain lines.
  {
    Pty pty;
    TempFile file;
    Logger lg = make(pty.slave());
    // No entry has been formatted yet, so the terminal has not been checked and the file decides.
    lg.setOutput(file.fd());
    lg.log(Level::info, "to file");
    EXPECT_EQ(file.content(), "time=\"2024-05-01T09:00:00Z\" level=info msg=\"to file\"\n");
  }
  // The first entry went to a file: a later terminal output still gets plain lines.
  {
    Pty pty;
    TempFile file;
    Logger lg = make(file.fd());
    lg.log(Level::info, "a");
    lg.setOutput(pty.slave());
    lg.log(Level::info, "b");
    EXPECT_EQ(pty.drain(), "time=\"2024-05-01T09:00:00Z\" level=info msg=b\n");
  }
}

TEST_F(LoggerTest, FailedWriteLosesTheLineAndSaysWhy) {
  // Writes to this Linux device fail with ENOSPC, a reliable way to reach the failure path.
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"/dev/full", "Failed to write to log, write /dev/full: no space left on device\n"},
      {"", "Failed to write to log, no space left on device\n"},
  };
  for (const Case& c : cases) {
    TempFile failures;
    // The clocks can stay real here because the stamped line never reaches a readable output.
    Logger lg(full, c.name);
    lg.setFailureOutput(failures.fd());
    lg.log(Level::error, "lost", {{"k", "v"}});
    EXPECT_EQ(failures.content(), c.want);
  }
  close(full);
}

TEST(ProgramStart, IsFixedAndInThePast) {
  auto start = programStart();
  EXPECT_LE(start, std::chrono::steady_clock::now());
  EXPECT_EQ(programStart(), start);
}

}  // namespace
}  // namespace textlog
