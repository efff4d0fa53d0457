// Standard output that cannot be written: a full device, a pipe nobody reads.
// A failed write is reported on standard error with exit status 1, never as
// a success; a closed pipe ends the process by SIGPIPE, as for any program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string noSpaceReport = "pellorin: write error: no space left on device\n";

struct Ended {
  int status = -1;  // exit status, or 128 + signal number
  std::string err;
};

// Runs pellorin with `args`, its standard output on `out`, standard input on
// /dev/null and SIGPIPE in its default disposition (a test runner may ignore
// it); with `ignorePipe` it starts with SIGPIPE ignored, as under some shells
// and services.
Ended runWithOutput(const std::vector<std::string>& args, int out, const std::string& home,
                    bool ignorePipe = false) {
  e2e::Run run;
  run.args = args;
  e2e::Spawn how = e2e::spawnFor(run, home);
  how.in = {e2e::Stream::null};
  how.out = {e2e::Stream::descriptor, out};
  if (ignorePipe) how.ignoredSignals = {SIGPIPE};
  e2e::Outcome ended = e2e::spawn(how);
  return {ended.status, ended.err};
}

// What standard output is for one case.
enum class Output { full, closedPipe, closedPipeIgnored };

TEST(Output, AFailedWriteIsReportedWithStatusOne) {
  e2e::TempDir home;
  e2e::writeFile(home / "settings.json", "{}");
  struct {
    std::vector<std::string> args;
    Output output;
    int status;
    std::string err;
  } cases[] = {
      {{"load"}, Output::full, 1, noSpaceReport},
      {{"--help"}, Output::full, 1, noSpaceReport},
      {{"help", "add"}, Output::full, 1, noSpaceReport},
      {{"load", "--help"}, Output::full, 1, noSpaceReport},
      // Two lines, "Using config file: …" and "load called": one report.
      {{"--config", home / "settings.json", "load"}, Output::full, 1, noSpaceReport},
      {{"load"}, Output::closedPipe, 128 + SIGPIPE, ""},
      {{"--help"}, Output::closedPipe, 128 + SIGPIPE, ""},
      {{"load"}, Output::closedPipeIgnored, 1, "pellorin: write error: broken pipe\n"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    what += c.output == Output::full ? ">/dev/full" : "into a closed pipe";
    if (c.output == Output::closedPipeIgnored) what += ", SIGPIPE ignored";
    int out = -1;
    if (c.output == Output::full) {
      out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else {
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      close(fds[0]);
      out = fds[1];
    }
    ASSERT_GE(out, 0);
    Ended ended = runWithOutput(c.args, out, home.path(), c.output == Output::closedPipeIgnored);
    close(out);
    EXPECT_EQ(ended.status, c.status) << what;
    EXPECT_EQ(ended.err, c.err) << what;
  }
}

// The writer's refusals print their message on standard output and exit 1;
// when that message cannot be written the report says so, as it does for
// the reason a log file could not be opened. The form itself runs on the
// terminal, which stays writable.
TEST(Output, AWriterMessageThatCannotBeWrittenIsReported) {
  struct {
    const char* name;
    std::string keys;
    bool taken;  // the host file exists already
    std::string logsDirectory;
  } cases[] = {
      {"blank", "\t\t\t\t\r", false, ""},
      {"duplicate", "orders-db\tdb\tuser\tpw\t\r", true, ""},
      {"log not opened", "orders-db\tdb\tuser\tpw\t\r", false, "/nonexistent"},
  };
  for (const auto& c : cases) {
    e2e::TempDir home;
    if (c.taken) {
      e2e::Run load;
      load.args = {"load"};
      ASSERT_EQ(e2e::run(load, home.path()).status, 0);
      e2e::writeFile(home / ".pellorin/hosts/orders-db", "{}");
    }
    e2e::Run add;
    add.program = "/bin/sh";
    add.args = {"-c", "exec \"$0\" add >/dev/full", PELLORIN_BINARY};
    add.env["TERM"] = "xterm-256color";
    if (!c.logsDirectory.empty()) add.env["LOGSDIRECTORY"] = c.logsDirectory;
    e2e::PtyProcess form(add, home.path());
    ASSERT_TRUE(form.waitFor("define database")) << c.name << ": " << form.output();
    form.send(c.keys);
    EXPECT_EQ(form.wait(), 1) << c.name;
    // The terminal ends the line with "\r\n".
    EXPECT_NE(form.output().find(noSpaceReport.substr(0, noSpaceReport.size() - 1) + "\r\n"),
              std::string::npos)
        << c.name << ": " << form.output();
  }
}

}  // namespace
