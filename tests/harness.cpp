/*
 * Starts a program in a child process with a controlled environment, resource limits and user,
 * then hands its output and exit status to the test. Both ways of starting it, over three pipes or
 * on a pseudo-terminal, build an Exec before the fork, call execChild in the child and awaitStart
 * in the parent, so a failure before execve becomes an exception in the parent. The piped run goes
 * straight through to a finished result, while the terminal session stays open and gathers output
 * only while its methods are being called. Small file helpers and a self-removing directory
 * support the tests.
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

extern char** environ;

namespace e2e {

TempDir::TempDir() {
  // mkdtemp fills in the X characters in place, so the template must be a writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "pellorin-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore search rights a test may have taken away, so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The chmod runs before the iterator steps down into the directory, so a closed one is
    // readable by then. Links are skipped because chmod follows them and would change a target
    // outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

namespace {

// Builds the environment from fixed defaults; nothing is inherited from the harness. Entries in
// how.env are applied last, so they can override even HOME, and an entry without a value removes
// the variable.
std::vector<std::string> environment(const Run& how, const std::string& home) {
  std::map<std::string, std::string> env{
      {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"TZ", "UTC"}, {"LANG", "C.UTF-8"}};
  if (!home.empty()) env["HOME"] = home;
  for (const auto& [k, v] : how.env) {
    if (v) {
      env[k] = *v;
    } else {
      env.erase(k);
    }
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// Does a single read. End of file or a real error clears the open flag, while EINTR and EAGAIN
// leave it set so the caller tries again.
void drain(int fd, std::string& into, bool& open) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    open = false;
  }
}

bool isRoot() { return geteuid() == 0; }

// The reason a step failed: "what: error text".
std::string failure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// The user the child becomes, as Run::uid and Run::unprivileged ask.
std::string becomeUser(const Run& how) {
  if (how.uid) return becomeUserId(*how.uid);
  if (how.unprivileged) return becomeUnprivileged();
  return "";
}

// A copy of the binary in a directory every user can search, for runs as
// another user: the build directory may lie in a private one.
const std::string& reachableBinary() {
  static const TempDir dir;
  static const std::string path = [] {
    const std::string copy = dir / "pellorin";
    // mkdtemp creates the directory with mode 0700, which would keep other users out.
    if (chmod(dir.path().c_str(), 0755) != 0)
      throw std::runtime_error(failure("chmod " + dir.path(), errno));
    std::filesystem::copy_file(PELLORIN_BINARY, copy);
    if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error(failure("chmod " + copy, errno));
    return copy;
  }();
  return path;
}

[[noreturn]] void reportAndExit(int report, const std::string& why) {
  (void)!write(report, why.data(), why.size());
  // _exit skips exit handlers and static destructors; a plain exit in the forked child would
  // delete the parent's temporary directory holding the copied binary.
  _exit(127);
}

// The argument and environment vectors of one execve, kept alive together,
// and the end of a pipe on which the child reports a failure before execve.
struct Exec {
  Exec(const Run& how, const std::string& home) : envStrings(environment(how, home)) {
    bool otherUser = how.uid || (how.unprivileged && isRoot());
    program = otherUser && how.program == PELLORIN_BINARY ? reachableBinary() : how.program;
    argStrings.insert(argStrings.end(), how.args.begin(), how.args.end());
    // argv and envp point into the strings, so both string vectors must be complete before this
    // and stay unchanged until execve. This is also why copying is deleted.
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error(failure("pipe", errno));
  }
  ~Exec() {
    for (int fd : report) {
      if (fd >= 0) close(fd);
    }
  }
  Exec(const Exec&) = delete;
  Exec& operator=(const Exec&) = delete;

  // In the parent, after fork: waits until the child has reached execve or
  // failed before it. On a failure, reaps the child and throws its reason.
  void awaitStart(pid_t pid) {
    // The parent's write end must go first, or the read below would never see end of file. A
    // successful execve closes the child's end through O_CLOEXEC, so an empty message means the
    // program started.
    close(report[1]);
    report[1] = -1;
    std::string why;
    bool open = true;
    while (open) drain(report[0], why, open);
    if (why.empty()) return;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("the child for " + program + " could not start: " + why);
  }

  std::string program;
  std::vector<std::string> argStrings{"pellorin"};
  std::vector<std::string> envStrings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int report[2] = {-1, -1};
};

// In the child: the working directory, limits and user the run asks for,
// then the program. A step that fails is reported to the parent.
[[noreturn]] void execChild(const Run& how, Exec& exec) {
  const int report = exec.report[1];
  if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0)
    reportAndExit(report, failure("chdir " + how.cwd, errno));
  if (how.fileSizeLimit) {
    rlimit lim{*how.fileSizeLimit, *how.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
      reportAndExit(report, failure("setrlimit(RLIMIT_FSIZE)", errno));
    // The default action, whatever the test runner had: the program under
    // test must ignore the signal itself.
    signal(SIGXFSZ, SIG_DFL);
  }
  if (how.addressSpaceLimit) {
    rlimit lim{*how.addressSpaceLimit, *how.addressSpaceLimit};
    if (setrlimit(RLIMIT_AS, &lim) != 0)
      reportAndExit(report, failure("setrlimit(RLIMIT_AS)", errno));
  }
  if (std::string why = becomeUser(how); !why.empty()) reportAndExit(report, why);
  execve(exec.program.c_str(), exec.argv.data(), exec.envp.data());
  reportAndExit(report, failure("execve " + exec.program, errno));
}

}  // namespace

Outcome run(const Run& how, const std::string& home) {
  Exec exec(how, home);
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the original descriptors out of the program, while the dup2 copies on 0, 1 and
  // 2 survive execve. Otherwise the child would hold the write end of its own input and never see
  // it end.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error(failure("pipe", errno));
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(failure("fork", errno));
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    setsid();  // no controlling terminal, as under CI
    execChild(how, exec);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  try {
    exec.awaitStart(pid);
  } catch (...) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    throw;
  }
  // A child that exits without reading its input then causes a write error here instead of killing
  // the harness. The setting lasts for the whole process.
  signal(SIGPIPE, SIG_IGN);
  if (!how.input.empty()) {
    (void)!write(in[1], how.input.data(), how.input.size());
  }
  close(in[1]);

  Outcome result;
  bool outOpen = true, errOpen = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(how.timeoutSeconds);
  while (outOpen || errOpen) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    // The time left is recomputed each round, so steady output cannot extend the deadline. After a
    // timeout, the output read so far is kept and a child killed here yields status 128 + 9 = 137.
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, left) < 0 && errno != EINTR) break;
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) drain(out[0], result.out, outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) drain(err[0], result.err, errOpen);
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  rusage usage{};
  // wait4 gives the resource usage of this one child, from which the peak memory is taken.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.maxRssKiB = usage.ru_maxrss;
  return result;
}

PtyProcess::PtyProcess(const Run& how, const std::string& home, int columns, int rows) {
  Exec exec(how, home);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error(failure("forkpty", errno));
  if (pid_ == 0) {
    execChild(how, exec);
  }
  try {
    exec.awaitStart(pid_);
  } catch (...) {
    // A throwing constructor never reaches the destructor, so the master is closed here;
    // awaitStart has already reaped the child.
    close(master_);
    throw;
  }
  // Without O_NONBLOCK the read loop in pump would block once the output ran dry, and send could
  // hang on a full terminal buffer.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  // A status of zero or more means wait has reaped the child, and its pid may by now belong to
  // another process.
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// Handles partial writes. When the terminal takes no more, it pumps output so that a child blocked
// on writing can go on to read its keys. Other errors drop the rest silently.
void PtyProcess::send(const std::string& keys) {
  std::string_view rest = keys;
  while (!rest.empty()) {
    ssize_t n = write(master_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      pump(10);
    }
  }
}

// Waits up to timeoutMs for the first output, then takes everything available without waiting
// further.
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

// Searches all of output_, so text that arrived before the call matches at once. A timeout of 0
// checks only what has already been gathered.
bool PtyProcess::waitFor(const std::string& needle, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output_.find(needle) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(20);
  }
  return true;
}

// Returns -1 on timeout and leaves the child running, so it can be called again. Pumping between
// checks keeps the child from stalling on a full terminal, and the last pump collects its final
// output.
int PtyProcess::wait(int timeoutMs) {
  if (status_ >= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pump(0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    pump(20);
  }
}

// A file that cannot be opened gives an empty string, just like an empty file.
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
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

unsigned modeOf(const std::string& path) {
  struct stat st;
  // No masked mode can equal this value, so it marks failure unambiguously. A regular file with
  // st_mode 0100644 gives 0644.
  if (lstat(path.c_str(), &st) != 0) return ~0u;
  return st.st_mode & 07777;
}

}  // namespace e2e
