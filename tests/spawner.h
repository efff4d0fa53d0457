// Starts a child process for a test, set up as the test asks, and collects
// what it printed. e2e::run, PtyProcess and the tests' own runners of tools
// and bodies all start children here, so a child is set up and reaped one way.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Where one standard stream of the child goes.
struct Stream {
  enum Kind {
    inherit,     // the test's own
    null,        // /dev/null
    pipe,        // a pipe to the test: Spawn::input goes in, output is captured
    descriptor,  // the test's descriptor `fd`
    withStdout,  // for standard error: wherever standard output goes
  };
  Kind kind = inherit;
  int fd = -1;
};

struct Spawn {
  // The words of the command line; argv[0] names the program, looked up in
  // the test's PATH when it holds no '/'.
  std::vector<std::string> argv;
  std::string program;  // the file to run instead of argv[0], which is then only a name
  // Runs in the child instead of a program, after the same set-up and with
  // the same environment; its result is the exit status.
  std::function<int()> body;

  bool clearEnv = false;  // start from an empty environment, not the test's
  std::map<std::string, std::optional<std::string>> env;  // applied on top; nullopt unsets

  Stream in{Stream::null};
  Stream out{Stream::pipe};
  Stream err{Stream::pipe};
  std::string input;  // written to a piped standard input, which is then closed

  // Every signal starts in its default action and none is blocked, whatever
  // the test runner had; these start ignored instead.
  std::vector<int> ignoredSignals;
  bool newSession = false;           // setsid: no controlling terminal
  bool controllingTerminal = false;  // a new session whose terminal is standard input
  std::string cwd;                   // empty: the test's
  std::map<int, rlim_t> limits;      // resource: its soft and hard limit
  // setpgid: a process group of its own in the test's session, which a stop
  // signal can stop (in a session of its own it could not)
  bool newProcessGroup = false;
  // As root: user and group 65534. As anyone else, nothing changes, since
  // permission bits that deny the owner deny the test's user too.
  bool unprivileged = false;
  std::optional<unsigned> uid;  // exactly this user and group id; see becomeUserId
  int timeoutMs = 30000;        // spawn() kills the child with SIGKILL after this
};

struct Outcome {
  std::string out;  // captured standard output
  std::string err;  // captured standard error
  int status = -1;  // exit status, or 128 + signal number
  // As wait gave it (-1 when it failed): tells an exit with 128 + N from death by signal N.
  int waitStatus = -1;
  // The child's peak resident memory; a forked child starts with the test's
  // own, so this can overstate but never understate.
  long maxRssKiB = 0;
};

// A started child and the test's ends of its pipes (-1 where there is none).
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

// Starts the child and returns once it runs its program or body. A child that
// cannot be set up as `how` asks (streams, directory, limits, user, the
// program itself) is not a result: it is reaped, and std::runtime_error
// carries the reason.
Child start(const Spawn& how);

// Writes how.input, collects the captured output until it ends, and reaps the
// child, killing it when how.timeoutMs is over. Closes the child's pipes.
Outcome finish(Child& child, const Spawn& how);

// start() and then finish().
Outcome spawn(const Spawn& how);

// A wait status as one number: the exit status, or 128 + signal number.
int exitStatus(int waitStatus);

}  // namespace e2e
