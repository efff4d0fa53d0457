/*
 * Runs the program under test from end-to-end tests, either to completion through pipes or live on
 * a pseudo-terminal. Both ways turn a Run into a Spawn with the same function, so the environment,
 * limits and user are set up alike. In the terminal case, output gathers in one buffer only while
 * a method pumps the master side, so sending keys, waiting for text and waiting for exit all pump
 * as they go. Small file helpers let tests prepare and inspect what the program reads and writes.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

bool isRoot() { return geteuid() == 0; }

// The reason a step failed: "what: error text".
std::string failure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// A copy of the binary in a directory every user can search, for runs as
// another user: the build directory may lie in a private one.
const std::string& reachableBinary() {
  // Both statics are set up on the first call, directory first, so later calls reuse the one copy.
  static const TempDir dir;
  static const std::string path = [] {
    const std::string copy = dir / "pellorin";
    if (chmod(dir.path().c_str(), 0755) != 0)
      throw std::runtime_error(failure("chmod " + dir.path(), errno));
    std::filesystem::copy_file(PELLORIN_BINARY, copy);
    if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error(failure("chmod " + copy, errno));
    return copy;
  }();
  return path;
}

}  // namespace

Spawn spawnFor(const Run& how, const std::string& home) {
  Spawn spawn;
  // An unprivileged run changes user only when the tests run as root; otherwise the binary is used
  // where it lies.
  bool otherUser = how.uid || (how.unprivileged && isRoot());
  spawn.program = otherUser && how.program == PELLORIN_BINARY ? reachableBinary() : how.program;
  spawn.argv = {"pellorin"};
  spawn.argv.insert(spawn.argv.end(), how.args.begin(), how.args.end());
  spawn.clearEnv = true;
  spawn.env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"TZ", "UTC"}, {"LANG", "C.UTF-8"}};
  if (!home.empty()) spawn.env["HOME"] = home;
  // Applied last, so a test's own value replaces a default such as TZ or HOME.
  for (const auto& [name, value] : how.env) spawn.env[name] = value;
  spawn.in = {Stream::pipe};
  spawn.input = how.input;
  spawn.newSession = true;  // no controlling terminal, as under CI
  spawn.cwd = how.cwd;
  if (how.fileSizeLimit) spawn.limits[RLIMIT_FSIZE] = *how.fileSizeLimit;
  if (how.addressSpaceLimit) spawn.limits[RLIMIT_AS] = *how.addressSpaceLimit;
  spawn.unprivileged = how.unprivileged;
  spawn.uid = how.uid;
  spawn.timeoutMs = how.timeoutSeconds * 1000;
  return spawn;
}

Outcome run(const Run& how, const std::string& home) { return spawn(spawnFor(how, home)); }

PtyProcess::PtyProcess(const Run& how, const std::string& home, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  int terminal = -1;
  if (openpty(&master_, &terminal, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error(failure("openpty", errno));
  }
  // The program gets the terminal as its standard streams only.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(terminal, F_SETFD, FD_CLOEXEC);
  Spawn spawn = spawnFor(how, home);
  spawn.in = spawn.out = spawn.err = {Stream::descriptor, terminal};
  spawn.controllingTerminal = true;
  try {
    pid_ = start(spawn).pid;
  } catch (...) {
    close(terminal);
    close(master_);
    throw;
  }
  // With this copy left open, reads on the master would not report EIO after the program's side
  // closes.
  close(terminal);
  // Lets pump() read until EAGAIN instead of blocking once the terminal is drained.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  // A negative status_ means the child has not been reaped; after wait() has reaped it, the pid
  // may belong to another process and must not be signalled.
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProcess::send(const std::string& keys) {
  std::string_view rest = keys;
  while (!rest.empty()) {
    ssize_t n = write(master_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      // When the terminal takes no more input, draining its output lets a program stuck on writing
      // get back to reading.
      pump(10);
    }
  }
}

void PtyProcess::pump(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return;
  char buf[65536];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;  // EAGAIN, or EIO once the process is gone
    output_.append(buf, static_cast<size_t>(n));
  }
}

termios PtyProcess::mode() const {
  termios now{};
  tcgetattr(master_, &now);  // a pseudo-terminal's master reports its slave's mode
  return now;
}

// Searches everything in output_, so text that arrived before the call matches at once. A timeout
// of 0 checks only what is already gathered.
bool PtyProcess::waitFor(const std::string& needle, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output_.find(needle) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(20);
  }
  return true;
}

// Returns -1 on timeout and leaves the process running, so it can be called again. The exit status
// is kept because a child can be reaped only once.
int PtyProcess::wait(int timeoutMs) {
  if (status_ >= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Picks up output the program left in the terminal just before it exited.
      pump(0);
      status_ = exitStatus(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    pump(20);
  }
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

unsigned modeOf(const std::string& path) {
  struct stat st;
  // No real result can equal this, since the mask below keeps only the low 12 bits: 0100644 gives
  // 0644.
  if (lstat(path.c_str(), &st) != 0) return ~0u;
  return st.st_mode & 07777;
}

}  // namespace e2e
