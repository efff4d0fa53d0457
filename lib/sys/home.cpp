#include "home.h"

#include <pwd.h>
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

// The account entry of the real user id as one passwd line
// (name:password:uid:gid:comment:home:shell).
Result<std::string> accountEntry() {
  uid_t uid = getuid();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  int err;
  while ((err = getpwuid_r(uid, &pw, buf.data(), buf.size(), &found)) == ERANGE) {
    buf.resize(buf.size() * 2);
  }
  if (err != 0) {
    return Error{"user: lookup userid " + std::to_string(uid) + ": " + errnoText(err), err};
  }
  if (!found) {
    return Error{"user: unknown userid " + std::to_string(uid), 0};
  }
  std::string line;
  line.append(pw.pw_name ? pw.pw_name : "").append(":");
  line.append(pw.pw_passwd ? pw.pw_passwd : "").append(":");
  line.append(std::to_string(pw.pw_uid)).append(":");
  line.append(std::to_string(pw.pw_gid)).append(":");
  line.append(pw.pw_gecos ? pw.pw_gecos : "").append(":");
  line.append(pw.pw_dir ? pw.pw_dir : "").append(":");
  line.append(pw.pw_shell ? pw.pw_shell : "");
  return line;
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
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Error{"pipe: " + errnoText(errno), errno};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  char arg0[] = "sh", arg1[] = "-c", arg2[] = "cd && pwd";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  pid_t pid;
  int err = posix_spawnp(&pid, "sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return Error{"exec: \"sh\": " + errnoText(err), err};
  }
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (WIFSIGNALED(status)) return Error{"signal: " + std::string(strsignal(WTERMSIG(status))), 0};
    return Error{"exit status " + std::to_string(WEXITSTATUS(status)), 0};
  }
  std::string home = trim(out);
  if (home.empty()) return Error{"blank output when reading home directory", 0};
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
