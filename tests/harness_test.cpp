// The harness itself: a child that cannot be set up fails the test with the
// reason, never as an exit status that looks like the program's own; the
// spawner sets a child up as asked.
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// Under a private TMPDIR (mode 0700, as pam_tmpdir makes) a run as another
// user still reaches the copy of the binary and the test's directories. It
// shows a fault only as the process's first TempDir, as under CTest, where
// each test is a process of its own.
TEST(Harness, APrivateTmpdirStillLetsAnotherUserIn) {
  // TMPDIR names a fresh private directory until the end of the test, even
  // one that ends in an exception.
  struct PrivateTmpdir {
    std::string path = std::filesystem::temp_directory_path() / "pellorin-private-XXXXXX";
    std::optional<std::string> saved;
    PrivateTmpdir() {
      if (!mkdtemp(path.data())) throw std::runtime_error("mkdtemp " + path);
      if (const char* value = std::getenv("TMPDIR")) saved = value;
      setenv("TMPDIR", path.c_str(), 1);
    }
    ~PrivateTmpdir() {
      if (saved) {
        setenv("TMPDIR", saved->c_str(), 1);
      } else {
        unsetenv("TMPDIR");
      }
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } privateTmpdir;
  e2e::TempDir dir;
  for (std::filesystem::path at = dir.path(); at != at.parent_path();) {
    at = at.parent_path();
    EXPECT_NE(e2e::modeOf(at) & S_IXOTH, 0u) << at << " is not searchable by every user";
  }
  e2e::Run how;
  how.args = {"--help"};
  how.unprivileged = true;
  e2e::Outcome o = e2e::run(how, dir.path());
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST(Spawner, StreamsGoWhereAsked) {
  e2e::TempDir dir;
  const std::string big(1 << 20, 'x');  // more than a pipe holds: input and output must interleave
  const std::string outFile = dir / "out";
  const int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(outFd, 0);
  const e2e::Stream pipe{e2e::Stream::pipe}, null{e2e::Stream::null},
      merged{e2e::Stream::withStdout}, toFile{e2e::Stream::descriptor, outFd};
  const struct {
    const char* name;
    std::string script;
    e2e::Stream in, out, err;
    std::string input, wantOut, wantErr;
  } cases[] = {
      {"piped input", "cat; echo e >&2", pipe, pipe, pipe, "typed", "typed", "e\n"},
      {"large input", "cat", pipe, pipe, pipe, big, big, ""},
      {"null input", "cat", null, pipe, pipe, "", "", ""},
      {"merged", "echo o; echo e >&2", null, pipe, merged, "", "o\ne\n", ""},
      {"to a descriptor", "echo o; echo e >&2", null, toFile, pipe, "", "", "e\n"},
  };
  for (const auto& c : cases) {
    e2e::Spawn how;
    how.argv = {"sh", "-c", c.script};
    how.in = c.in;
    how.out = c.out;
    how.err = c.err;
    how.input = c.input;
    e2e::Outcome r = e2e::spawn(how);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, c.wantOut) << c.name;
    EXPECT_EQ(r.err, c.wantErr) << c.name;
  }
  close(outFd);
  EXPECT_EQ(e2e::readFile(outFile), "o\n");
}

// The child's environment, directory and signals are what the spawn says,
// not what the test process happens to have.
TEST(Spawner, EnvironmentDirectoryAndSignals) {
  e2e::TempDir dir;
  setenv("SPAWNER_KEPT", "kept", 1);
  setenv("SPAWNER_GONE", "gone", 1);
  e2e::Spawn how;
  how.argv = {"sh", "-c", "echo \"$SPAWNER_KEPT,${SPAWNER_GONE-unset},$ADDED\"; pwd"};
  how.env = {{"SPAWNER_GONE", std::nullopt}, {"ADDED", "added"}};
  how.cwd = dir.path();
  EXPECT_EQ(e2e::spawn(how).out, "kept,unset,added\n" + dir.path() + "\n");
  how.clearEnv = true;
  how.program = "/bin/sh";  // no PATH to look it up in
  EXPECT_EQ(e2e::spawn(how).out, ",unset,added\n" + dir.path() + "\n");

  // Ignored in the test process, default in the child; SIGPIPE ignored on request.
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  e2e::Spawn signals;
  signals.argv = {"grep", "SigIgn", "/proc/self/status"};
  std::string none = e2e::spawn(signals).out;
  signals.ignoredSignals = {SIGPIPE};
  std::string pipe = e2e::spawn(signals).out;
  sigaction(SIGINT, &saved, nullptr);
  EXPECT_EQ(none, "SigIgn:\t0000000000000000\n");
  EXPECT_EQ(pipe, "SigIgn:\t0000000000001000\n");  // bit SIGPIPE - 1
}

// The wait status tells an exit with 128 + N from death by signal N; a child
// with a process group of its own leads it, in the test's session.
TEST(Spawner, WaitStatusAndProcessGroup) {
  e2e::Spawn exits, dies;
  exits.body = [] { return 128 + SIGTERM; };
  dies.body = [] { return raise(SIGTERM); };
  e2e::Outcome exited = e2e::spawn(exits), killed = e2e::spawn(dies);
  EXPECT_EQ(exited.status, killed.status);
  EXPECT_TRUE(WIFEXITED(exited.waitStatus)) << exited.waitStatus;
  EXPECT_TRUE(WIFSIGNALED(killed.waitStatus) && WTERMSIG(killed.waitStatus) == SIGTERM)
      << killed.waitStatus;

  e2e::Spawn group;
  group.newProcessGroup = true;
  group.body = [session = getsid(0)] {
    return getpgrp() == getpid() && getsid(0) == session ? 0 : 1;
  };
  EXPECT_EQ(e2e::spawn(group).status, 0);
}

TEST(Spawner, BodiesTimeOutsAndFailures) {
  e2e::Spawn body;
  body.env = {{"SPAWNER_GIVEN", "given"}};
  body.body = [] {
    setenv("SPAWNER_BODY", "set", 1);
    const char* given = getenv("SPAWNER_GIVEN");
    return given && std::string(given) == "given" ? 3 : 1;
  };
  EXPECT_EQ(e2e::spawn(body).status, 3);
  EXPECT_EQ(getenv("SPAWNER_BODY"), nullptr);  // it ran in the child

  e2e::Spawn slow;
  slow.argv = {"sleep", "30"};
  slow.timeoutMs = 100;
  auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(e2e::spawn(slow).status, 128 + SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));

  e2e::Spawn missing;
  missing.argv = {"pellorin-no-such-tool"};
  try {
    e2e::spawn(missing);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    // The error itself depends on the PATH: a directory in it may be closed to the user.
    EXPECT_NE(std::string(e.what()).find("could not start: execvp pellorin-no-such-tool: "),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
