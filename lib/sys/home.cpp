#include "home.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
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

// Runs `argv` (found on PATH) and returns what it wrote on standard output.
// A failure to start it or a failing status is an error naming the command.
Result<std::string> output(const std::vector<std::string>& args) {
  std::string name;
  for (const std::string& a : args) name += (name.empty() ? "" : " ") + a;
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
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(readEnd.get(), buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  readEnd.reset();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return Error{name + ": signal: " + strsignal(WTERMSIG(status))};
  if (WEXITSTATUS(status) != 0) return Error{name + ": exit status " + std::to_string(WEXITSTATUS(status))};
  return out;
}

// The account entry of the real user id as one passwd line
// (name:password:uid:gid:comment:home:shell). The lookup runs in a separate
// program, so that the system's account modules never load into this
// process, which may be linked statically.
Result<std::string> accountEntry() {
  std::string uid = std::to_string(getuid());
  Result<std::string> entry = output({"getent", "passwd", uid});
  if (!entry) {
    // getent's status 2: the database has no such entry.
    if (entry.error().text.ends_with(": exit status 2")) return Error{"user: unknown userid " + uid};
    return entry.error();
  }
  return entry;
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
  Result<std::string> out = output({"sh", "-c", "cd && pwd"});
  if (!out) return out.error();
  std::string home = trim(*out);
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
