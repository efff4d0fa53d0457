/*
 * Switches the calling process to another user and reports failure as text, where an empty string
 * means success. The effective user id picks the route: root sets its ids directly, anyone else
 * maps them through a user namespace. Neither change is undone here, so the probe for availability
 * does its switching in a spawned child.
 */
#include "identity.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "spawner.h"

namespace e2e {
namespace {

bool isRoot() { return geteuid() == 0; }

std::string failure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Takes user and group `id` with no supplementary groups; needs root.
std::string takeIds(unsigned id) {
  const std::string number = std::to_string(id);
  // The user id goes last: once it is no longer root, the process may not change its groups.
  if (setgroups(0, nullptr) != 0) return failure("setgroups", errno);
  if (setresgid(id, id, id) != 0) return failure("setresgid " + number, errno);
  if (setresuid(id, id, id) != 0) return failure("setresuid " + number, errno);
  return "";
}

std::string writeProcFile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return failure("open " + path, errno);
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Kept before close(), which may overwrite errno.
  int error = errno;
  close(fd);
  return written ? "" : failure("write " + path, error);
}

// Enters a new user namespace in which the caller's user and group are `id`,
// as `unshare --user --map-user=ID --map-group=ID` does.
std::string enterUserNamespace(unsigned id) {
  // Read before unshare(), after which both calls give the overflow id until the maps are written.
  const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
  if (unshare(CLONE_NEWUSER) != 0) return failure("unshare(CLONE_NEWUSER)", errno);
  const std::string inside = std::to_string(id);
  // Order matters: without privilege, the kernel refuses gid_map until setgroups holds "deny". For
  // id 54321 and caller 1000, uid_map gets "54321 1000 1", a range of one id.
  for (const auto& [file, text] : {std::pair<const char*, std::string>{"setgroups", "deny"},
                                   {"uid_map", inside + " " + uid + " 1\n"},
                                   {"gid_map", inside + " " + gid + " 1\n"}}) {
    if (std::string why = writeProcFile(std::string("/proc/self/") + file, text); !why.empty()) {
      return why;
    }
  }
  return "";
}

}  // namespace

std::string becomeUserId(unsigned id) { return isRoot() ? takeIds(id) : enterUserNamespace(id); }

std::string becomeUnprivileged() { return isRoot() ? takeIds(65534) : ""; }

std::optional<std::string> userIdsUnavailable() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    if (isRoot()) return std::nullopt;
    Spawn child;
    child.uid = 54321;
    child.body = [] { return getuid() == 54321 ? 0 : 1; };
    try {
      if (spawn(child).status == 0) return std::nullopt;
      // Reached when the child started but its body did not see 54321; a failed setup throws
      // instead.
      return "not root, and the user namespace did not map the user id";
    } catch (const std::runtime_error& e) {
      return std::string("not root, and no user namespace to take another user id in (") +
             e.what() + ")";
    }
  }();
  return reason;
}

}  // namespace e2e
