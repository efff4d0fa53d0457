#include "home.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "errors.h"
#include "fd.h"

extern char** environ;

namespace sys {
namespace {

std::mutex memoMutex;
std::string memo;

std::string trim(std::string s) {
  const char* ws = " \t\n\r\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// How a program run by `run` ended, and what it wrote on standard output.
struct Finished {
  std::string out;
  int exitStatus = 0;  // when `signal` is 0
  int signal = 0;      // the signal that ended it, or 0
  bool succeeded() const { return signal == 0 && exitStatus == 0; }
};

// The words of a command line, joined by spaces, as error texts name it.
std::string commandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
  return line;
}

// Runs `args` (the program found on PATH) to its end. Only a failure to start
// it is an error; how it ended is in the result.
Result<Finished> run(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Error{"pipe: " + errnoText(errno), errno};
  Fd readEnd(fds[0]);
  Fd writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  writeEnd.reset();  // the child's copy is the only writer left
  if (err != 0) return Error{"exec: \"" + args[0] + "\": " + errnoText(err), err};
  Finished done;
  char buf[4096];
  for (;;) {
    ssize_t n = read(readEnd.get(), buf, sizeof buf);
    if (n > 0) {
      done.out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  readEnd.reset();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    done.signal = WTERMSIG(status);
  } else {
    done.exitStatus = WEXITSTATUS(status);
  }
  return done;
}

// The error for a program that did not end with status 0.
Error unsuccessful(const std::vector<std::string>& args, const Finished& done) {
  if (done.signal != 0) return Error{commandLine(args) + ": signal: " + strsignal(done.signal)};
  return Error{commandLine(args) + ": exit status " + std::to_string(done.exitStatus)};
}

// getent's exit status when the database has no such entry.
constexpr int getentNotFound = 2;

// The account entry of the real user id as one passwd line
// (name:password:uid:gid:comment:home:shell). The lookup runs in a separate
// program, so that the system's account modules never load into this
// process, which may be linked statically.
Result<std::string> accountEntry() {
  const std::string uid = std::to_string(getuid());
  const std::vector<std::string> args = {"getent", "passwd", uid};
  Result<Finished> done = run(args);
  if (!done) return done.error();
  if (done->signal == 0 && done->exitStatus == getentNotFound) {
    return Error{"user: unknown userid " + uid};
  }
  if (!done->succeeded()) return unsuccessful(args, *done);
  return done->out;
}

// The sixth ":"-separated field of a non-blank entry with at least six fields.
std::optional<std::string> homeField(const std::string& entry) {
  std::string line = trim(entry);
  if (line.empty()) return std::nullopt;
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t colon = line.find(':', start);
    fields.push_back(line.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (fields.size() < 6) return std::nullopt;
  return fields[5];
}

Result<std::string> homeFromShell() {
  const std::vector<std::string> args = {"sh", "-c", "cd && pwd"};
  Result<Finished> done = run(args);
  if (!done) return done.error();
  if (!done->succeeded()) return unsuccessful(args, *done);
  std::string home = trim(done->out);
  if (home.empty()) return Error{"blank output when reading home directory"};
  return home;
}

Result<std::string> lookUp() {
  if (const char* env = std::getenv("HOME"); env && *env) return std::string(env);
  Result<std::string> entry = accountEntry();
  if (!entry) return entry.error();
  if (std::optional<std::string> home = homeField(*entry)) return *home;
  return homeFromShell();
}

}  // namespace

Result<std::string> homeDirectory() {
  std::lock_guard<std::mutex> lock(memoMutex);
  if (!memo.empty()) return memo;
  Result<std::string> home = lookUp();
  if (home && !home->empty()) memo = *home;
  return home;
}

void forgetHomeDirectory() {
  std::lock_guard<std::mutex> lock(memoMutex);
  memo.clear();
}

}  // namespace sys
