#include "fs.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "errors.h"

namespace sys {

Presence pathPresence(const std::string& path, int* err) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return Presence::exists;
  if (err) *err = errno;
  return errno == ENOENT ? Presence::missing : Presence::unknown;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status mkdirAll(const std::string& path, mode_t mode) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok{};
    return pathError("mkdir", path, ENOTDIR);
  }
  // Create the parent first: the text before the separator that precedes the
  // last element, taken as it is (of "/a//b" the parent is "/a/"), so an
  // error names the path as the caller spelled it.
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
  if (slash != std::string::npos && slash > 0) {
    Status parent = mkdirAll(path.substr(0, slash), mode);
    if (!parent) return parent;
  }
  if (mkdir(path.c_str(), mode) == 0) return Ok{};
  int err = errno;
  // Someone else may have made it meanwhile; a directory is all we want.
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok{};
  return pathError("mkdir", path, err);
}

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string parentDirectory(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

// A hidden, unique name beside the target, for file systems without
// unnamed temporary files. It never equals a name the program searches for.
std::string temporaryName(const std::string& dir) {
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rand());
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return dir + "/.partial-" + suffix;
}

}  // namespace

Status createFileExclusive(const std::string& path, std::string_view content, mode_t mode) {
  const std::string dir = parentDirectory(path);
  std::string tempPath;  // empty while the file is unnamed
  int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      tempPath = temporaryName(dir);
      fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) return pathError("open", path, errno);

  auto fail = [&](std::string_view op, int err) -> Status {
    close(fd);
    if (!tempPath.empty()) unlink(tempPath.c_str());
    return pathError(op, path, err);
  };

  if (int err = writeAll(fd, content)) return fail("write", err);
  if (fsync(fd) != 0) return fail("sync", errno);

  int linked;
  if (tempPath.empty()) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT && access("/proc/self/fd", F_OK) != 0) {
      linked = linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    }
  } else {
    linked = link(tempPath.c_str(), path.c_str());
  }
  if (linked != 0) return fail("link", errno);
  if (!tempPath.empty()) unlink(tempPath.c_str());
  close(fd);

  // Make the new name itself durable; the content already is.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return Ok{};
}

}  // namespace sys
