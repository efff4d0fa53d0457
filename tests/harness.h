// Runs the real pellorin binary with a given command line and environment and
// collects what it printed, for end-to-end tests.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "identity.h"  // userIdsUnavailable() for Run::uid, and the same changes of user for forks
#include "spawner.h"   // Outcome, and Spawn for runs that need more than Run offers
#include "temp_dir.h"

namespace e2e {

struct Run {
  std::vector<std::string> args;                          // words after the program name
  std::map<std::string, std::optional<std::string>> env;  // on top of the base; nullopt unsets
  std::string input;                                      // standard input
  std::string cwd;                                        // working directory; empty: unchanged
  // A user without privilege over the files the test made. As root: user and
  // group 65534, running a copy of the binary that every user can reach. As
  // anyone else: the test's own user, whom permission bits already deny (so a
  // case denies the owner as well as others).
  bool unprivileged = false;
  // Exactly this user and group id, for a case about the id itself. As root by
  // setresuid; otherwise in a user namespace that maps the test's user to it.
  // Skip on userIdsUnavailable() first.
  std::optional<unsigned> uid;
  std::optional<rlim_t> fileSizeLimit;      // RLIMIT_FSIZE in bytes
  std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS in bytes
  std::string program = PELLORIN_BINARY;
  int timeoutSeconds = 30;
};

// The base environment: PATH, TZ=UTC, LANG=C.UTF-8, HOME=home (when not
// empty). Run::env is applied on top. A child that cannot be set up as `how`
// asks (working directory, limits, user, the program itself) is not a result:
// it throws std::runtime_error with the reason, which fails the test.
Outcome run(const Run& how, const std::string& home);

// What run() starts for `how`: its standard input is a pipe with how.input,
// its output is captured, and it has a session of its own.
Spawn spawnFor(const Run& how, const std::string& home);

// A process running on its own pseudo-terminal, as a user at a terminal would
// run it: the terminal is its controlling terminal and its standard streams.
class PtyProcess {
 public:
  // Throws as run() does when the child cannot be set up.
  PtyProcess(const Run& how, const std::string& home, int columns = 80, int rows = 24);
  ~PtyProcess();  // kills the process if it still runs
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Types `keys` on the terminal.
  void send(const std::string& keys);
  // Reads output until it holds `needle` (searched in everything read so far),
  // or the time is up. Returns whether it was found.
  bool waitFor(const std::string& needle, int timeoutMs = 10000);
  // Everything the process wrote to its terminal so far.
  const std::string& output() const { return output_; }
  // The terminal's current mode, also after the process has ended.
  termios mode() const;
  // Waits for the end (reading output meanwhile); exit status or 128 + signal,
  // -1 on time-out.
  int wait(int timeoutMs = 10000);

 private:
  void pump(int timeoutMs);
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  int status_ = -1;
};

// Sets the file-creation mask for the runs started while it lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(umask(mask)) {}
  ~Umask() { umask(saved_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t saved_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool exists(const std::string& path);      // lstat succeeds
unsigned modeOf(const std::string& path);  // permission bits, or ~0u

}  // namespace e2e
