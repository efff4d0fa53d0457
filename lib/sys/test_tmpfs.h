// For tests: run a body in a child process that has a small tmpfs of its own,
// mounted in a private mount namespace (as root directly, otherwise inside a
// user namespace where the kernel allows one).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "spawner.h"

namespace sys::testing {

inline bool writeProc(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Enters a new mount namespace (and a user namespace when not root) and
// mounts a tmpfs of `bytes` at `dir`. Returns the reason when it cannot.
inline std::string mountSmallTmpfs(const std::string& dir, size_t bytes) {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (uid != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no user namespace: ") + std::strerror(errno);
    }
    std::string id = std::to_string(uid);
    if (!writeProc("/proc/self/setgroups", "deny") ||
        !writeProc("/proc/self/uid_map", id + " " + id + " 1\n") ||
        !writeProc("/proc/self/gid_map",
                   std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
      return std::string("cannot map the user id: ") + std::strerror(errno);
    }
  } else if (unshare(CLONE_NEWNS) != 0) {
    return std::string("no mount namespace: ") + std::strerror(errno);
  }
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 && uid == 0) {
    return std::string("cannot make mounts private: ") + std::strerror(errno);
  }
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  return "";
}

// Exit status of a child that could not set up its tmpfs.
inline constexpr int noTmpfs = 77;

// Runs `body` in a child with a tmpfs of `bytes` at `dir` (which must exist);
// returns 0 when body returned true, 1 when false, or noTmpfs with the
// reason in *reason when the tmpfs could not be had.
inline int inSmallTmpfs(const std::string& dir, size_t bytes, const std::function<bool()>& body,
                        std::string* reason) {
  e2e::Spawn child;
  child.err = {e2e::Stream::inherit};
  child.body = [&] {
    std::string why = mountSmallTmpfs(dir, bytes);
    if (!why.empty()) {
      (void)!write(STDOUT_FILENO, why.data(), why.size());
      return noTmpfs;
    }
    return body() ? 0 : 1;
  };
  e2e::Outcome outcome = e2e::spawn(child);
  if (reason) *reason = outcome.out;
  return outcome.status;
}

}  // namespace sys::testing
