#include "fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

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
    return pathError(Op::mkdir, path, ENOTDIR);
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
  return pathError(Op::mkdir, path, err);
}

namespace {

// Writes `data` from its start, retrying on EINTR; counts in *written what
// reached the file. Returns 0 or the errno of the failed write.
int writeCounting(int fd, std::string_view data, size_t* written) {
  *written = 0;
  while (*written < data.size()) {
    ssize_t n = write(fd, data.data() + *written, data.size() - *written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // no progress: a failure rather than a spin
    *written += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int writeAll(int fd, std::string_view data) {
  size_t written = 0;
  return writeCounting(fd, data, &written);
}

std::string parentDirectory(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `path` (not followed) is the file open at `fd`.
bool namesFile(const std::string& path, int fd) {
  struct stat atPath, open;
  return lstat(path.c_str(), &atPath) == 0 && fstat(fd, &open) == 0 && sameFile(atPath, open);
}

// Makes a new name in `dir` durable; the content already is. Returns 0 or
// the errno of the failed open or sync. A directory we may not open for
// reading cannot be synced by us, and EINVAL says the file system syncs no
// directories: both are passed over, as there is nothing more to do.
int syncDirectory(const std::string& dir) {
  Fd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd) return errno == EACCES || errno == EPERM ? 0 : errno;
  if (fsync(dirFd.get()) == 0 || errno == EINVAL) return 0;
  return errno;
}

// Takes the new name `path` of the file open at `fd` away again, unless
// another file has taken its place meanwhile.
void removeName(const std::string& path, int fd) {
  if (namesFile(path, fd)) unlink(path.c_str());
}

// The mode a file made in place has until its content is on disk, and so the
// mark of what an interrupted write leaves: writable by its owner alone.
// Nobody gives a file that mode by accident, and the owner can still
// open it for writing, which locks need on some file systems (NFS).
constexpr mode_t inPlaceMark = 0200;

// The file-creation mask, read without changing it where /proc tells it.
mode_t creationMask() {
  Fd status(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  char buf[4096];
  ssize_t n = status ? read(status.get(), buf, sizeof buf - 1) : -1;
  if (n > 0) {
    buf[n] = '\0';
    if (const char* line = std::strstr(buf, "\nUmask:")) {
      return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
    }
  }
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Errors of an O_TMPFILE open that mean the file system has no unnamed files.
bool noUnnamedFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Errors of a link that mean the file system has no hard links (vfat, exFAT,
// some FUSE and SMB mounts).
bool noHardLinks(int err) { return err == EPERM || err == EOPNOTSUPP; }

// Links the unnamed file open at `fd` to `path`; 0 or -1 with errno.
int linkUnnamed(int fd, const std::string& path) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  if (linked != 0 && errno == ENOENT && access("/proc/self/fd", F_OK) != 0) {
    linked = linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
  }
  return linked;
}

}  // namespace

Status createFileExclusive(const std::string& path, std::string_view content, mode_t mode) {
  const std::string dir = parentDirectory(path);
  Fd fd(open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!fd) {
    if (noUnnamedFiles(errno)) return createFileInPlace(path, content, mode);
    return pathError(Op::open, path, errno);
  }
  if (int err = writeAll(fd.get(), content)) return pathError(Op::write, path, err);
  if (fsync(fd.get()) != 0) return pathError(Op::sync, path, errno);
  if (linkUnnamed(fd.get(), path) != 0) {
    // The unnamed file goes with its descriptor.
    if (noHardLinks(errno)) return createFileInPlace(path, content, mode);
    return pathError(Op::link, path, errno);
  }
  // A name that may not survive a crash is no saved file.
  if (int err = syncDirectory(dir)) {
    removeName(path, fd.get());
    return pathError(Op::sync, path, err);
  }
  return Ok{};
}

Status createFileInPlace(const std::string& path, std::string_view content, mode_t mode) {
  Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
             inPlaceMark));
  if (!fd) return pathError(Op::open, path, errno);
  // The lock tells removeLeftover that this file is being written. It is
  // not waited for: whoever else holds it must not stall the save, and the
  // check of the name at the end still holds.
  (void)flock(fd.get(), LOCK_EX | LOCK_NB);
  auto fail = [&](Op op, int err) -> Status {
    removeName(path, fd.get());
    return pathError(op, path, err);
  };
  if (int err = writeAll(fd.get(), content)) return fail(Op::write, err);
  // The content is written: the file takes its own mode, and one sync makes
  // both durable. File systems that keep modes of their own (vfat) refuse
  // others with EPERM.
  if (fchmod(fd.get(), mode & ~creationMask()) != 0 && errno != EPERM) {
    return fail(Op::open, errno);
  }
  if (fsync(fd.get()) != 0) return fail(Op::sync, errno);
  // Someone took the empty file away before the lock held: the content went
  // nowhere, and the name may now be someone else's.
  if (!namesFile(path, fd.get())) return pathError(Op::link, path, ENOENT);
  if (int err = syncDirectory(parentDirectory(path))) return fail(Op::sync, err);
  return Ok{};
}

namespace {

// What an interrupted createFileInPlace leaves: a regular file of this user
// that still has the mark, empty or holding part of its content.
bool isLeftover(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == inPlaceMark;
}

}  // namespace

bool removeLeftover(const std::string& path) {
  struct stat before;
  if (lstat(path.c_str(), &before) != 0 || !isLeftover(before)) return false;
  // Opened for writing, which the mark allows: some file systems lock only
  // files open for writing.
  Fd fd(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  struct stat now;
  if (fstat(fd.get(), &now) != 0 || !sameFile(before, now) || !isLeftover(now)) return false;
  return unlink(path.c_str()) == 0;
}

namespace {

// Group or world writable, or owned by someone other than us and root: a
// directory where someone else may put a symbolic link.
bool othersCanWrite(const struct stat& dir) {
  return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (dir.st_uid != geteuid() && dir.st_uid != 0);
}

Error plantedLink(const std::string& path) {
  return {"open " + path + ": a symbolic link in a directory others can write to", ELOOP, Op::open};
}

Error notRegular(const std::string& path) {
  return {"open " + path + ": not a regular file", 0, Op::open};
}

// A failed open of the file itself. ENXIO: a FIFO without a reader, a socket
// or a device without its driver.
Error fileOpenError(const std::string& path, int err) {
  return err == ENXIO ? notRegular(path) : pathError(Op::open, path, err);
}

// The walk to the directory that holds the file: the directory it stands
// in, opened, and whether others can write to that one.
struct Walk {
  Fd dir;
  bool shared = false;
};

// Judges the directory the walk stands in. Each directory is opened before
// it is judged, so the one judged is the one the walk goes on in.
Status judge(Walk& walk, const std::string& path) {
  struct stat st;
  if (fstat(walk.dir.get(), &st) != 0) return pathError(Op::open, path, errno);
  walk.shared = othersCanWrite(st);
  return Ok{};
}

// Steps into the subdirectory `component`. Where others can write, a
// symbolic link in its place is refused: O_PATH with O_NOFOLLOW opens the
// link itself, which fstat then shows.
Status stepInto(Walk& walk, const std::string& component, const std::string& path) {
  Fd next(openat(walk.dir.get(), component.c_str(),
                 O_PATH | O_CLOEXEC | (walk.shared ? O_NOFOLLOW : O_DIRECTORY)));
  if (!next) return pathError(Op::open, path, errno);
  if (walk.shared) {
    struct stat st;
    if (fstat(next.get(), &st) != 0) return pathError(Op::open, path, errno);
    if (S_ISLNK(st.st_mode)) return plantedLink(path);
    if (!S_ISDIR(st.st_mode)) return pathError(Op::open, path, ENOTDIR);
  }
  walk.dir = std::move(next);
  return judge(walk, path);
}

// Walks from `directory`, taken as it is, through the directories that
// `name` holds before its last "/".
Result<Walk> walkToHolder(const std::string& directory, const std::string& name,
                          const std::string& path) {
  Walk walk;
  walk.dir.reset(
      open(directory.empty() ? "/" : directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!walk.dir) return pathError(Op::open, path, errno);
  if (Status judged = judge(walk, path); !judged) return judged.error();
  size_t start = 0;
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
    const std::string component = name.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) continue;
    if (Status stepped = stepInto(walk, component, path); !stepped) return stepped.error();
  }
  return walk;
}

constexpr int appendFlags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens the file `last` in the directory the walk ended in; where others can
// write there, a symbolic link at its name is refused.
Result<Fd> openInHolder(const Walk& walk, const std::string& last, mode_t mode,
                        const std::string& path) {
  Fd fd(openat(walk.dir.get(), last.c_str(), appendFlags | (walk.shared ? O_NOFOLLOW : 0), mode));
  if (fd) return fd;
  if (errno == ELOOP && walk.shared) return plantedLink(path);
  return fileOpenError(path, errno);
}

// Keeps `fd` only when it is open on a regular file.
Result<Fd> onlyRegular(Fd fd, const std::string& path) {
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return pathError(Op::open, path, errno);
  if (!S_ISREG(st.st_mode)) return notRegular(path);
  return fd;
}

}  // namespace

Result<Fd> openForAppend(const std::string& directory, const std::string& name, mode_t mode) {
  const std::string path = directory + "/" + name;
  const size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last.empty()) {  // a directory: the open says so
    Fd fd(open(path.c_str(), appendFlags, mode));
    if (!fd) return fileOpenError(path, errno);
    return onlyRegular(std::move(fd), path);
  }
  Result<Walk> walk = walkToHolder(directory, name, path);
  if (!walk) return walk.error();
  Result<Fd> fd = openInHolder(*walk, last, mode, path);
  if (!fd) return fd;
  return onlyRegular(std::move(*fd), path);
}

namespace {

// Takes the append lock of the file at `fd`, waiting about a second at most:
// a holder that never lets go must not stall the caller for ever. Open file
// description locks need write access, so readers of the file cannot hold it.
bool lockForAppend(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  auto pause = std::chrono::microseconds(50);
  auto waited = std::chrono::microseconds(0);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EACCES) || waited > std::chrono::seconds(1)) return false;
    std::this_thread::sleep_for(pause);
    waited += pause;
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

void unlockAppend(int fd) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  (void)fcntl(fd, F_OFD_SETLK, &lock);
}

// Cuts off the `written` bytes that a failed append left at the end of the
// file, provided the file still ends where they end: otherwise another
// writer's line follows them, and they stay.
void cutOffPart(int fd, size_t written) {
  const off_t end = lseek(fd, 0, SEEK_CUR);
  const off_t start = end - static_cast<off_t>(written);
  struct stat now;
  if (start < 0 || fstat(fd, &now) != 0 || now.st_size != end) return;
  if (ftruncate(fd, start) == 0) (void)lseek(fd, start, SEEK_SET);
}

}  // namespace

int appendWhole(int fd, std::string_view data) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return writeAll(fd, data);
  const bool locked = lockForAppend(fd);
  // One write normally; more only when the first falls short, and then the
  // rest is likely to fail with the reason.
  size_t written = 0;
  const int err = writeCounting(fd, data, &written);
  // Only under the lock can no other writer's line follow the part.
  if (err != 0 && written > 0 && locked) cutOffPart(fd, written);
  if (locked) unlockAppend(fd);
  return err;
}

}  // namespace sys
