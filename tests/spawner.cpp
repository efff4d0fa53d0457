#include "spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "identity.h"

// Read when the child's variables are put together, and pointed at the new block in a child that
// runs a body.
extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The reason a step failed: "what: error text".
std::string failure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Leaves -1 behind, the mark for "no descriptor" throughout, so a second call does nothing.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Both ends of a pipe, closed when it goes unless taken.
struct Pipe {
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    closeFd(ends[0]);
    closeFd(ends[1]);
  }
  // Close-on-exec keeps these descriptors out of the new program, which sees just the copies that
  // dup2 puts on 0, 1 and 2.
  void open() {
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(failure("pipe", errno));
  }
  // Hands the descriptor to the caller, who must close it: the -1 left here makes the destructor
  // skip it.
  int take(int end) { return std::exchange(ends[end], -1); }
  int ends[2] = {-1, -1};
};

std::vector<std::string> environment(const Spawn& how) {
  std::map<std::string, std::string> env;
  for (char** entry = how.clearEnv ? nullptr : environ; entry && *entry; ++entry) {
    std::string_view text = *entry;
    size_t eq = text.find('=');
    // Splits at the first '=', so "A=b=c" gives A the value "b=c". Entries without one are
    // dropped.
    if (eq != std::string_view::npos) {
      env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
  }
  for (const auto& [name, value] : how.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into `strings`, which must outlive them unchanged. exec needs the null at the
// end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In the child: standard streams 0, 1 and 2 as `streams` ask; `pipeEnds`
// holds the child's end of each pipe.
std::string redirect(const Stream (&streams)[3], const int (&pipeEnds)[3]) {
  // The sources are all gathered before the first stream is set. That way even a swap works, with
  // stdout going to descriptor 2 and stderr to descriptor 1.
  int from[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    switch (streams[i].kind) {
      case Stream::inherit:
      case Stream::withStdout: continue;
      case Stream::null:
        from[i] = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (from[i] < 0) return failure("open /dev/null", errno);
        break;
      case Stream::pipe: from[i] = pipeEnds[i]; break;
      case Stream::descriptor: from[i] = streams[i].fd; break;
    }
    // Above the standard streams, so that setting one leaves the source of
    // the next in place.
    if (from[i] < 3) from[i] = fcntl(from[i], F_DUPFD_CLOEXEC, 3);
    if (from[i] < 0) return failure("descriptor for stream " + std::to_string(i), errno);
  }
  // In ascending order, so a stderr that follows stdout copies the new descriptor 1. dup2 clears
  // close-on-exec on the copy.
  for (int i = 0; i < 3; ++i) {
    int source = streams[i].kind == Stream::withStdout ? 1 : from[i];
    if (source >= 0 && dup2(source, i) < 0) return failure("dup2", errno);
  }
  return "";
}

// Ignored signals and the signal mask survive exec, and `start` itself ignores SIGPIPE, so without
// this the child would inherit both.
void resetSignals(const std::vector<int>& ignored) {
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
        now.sa_handler == SIG_IGN) {
      signal(sig, SIG_DFL);
    }
  }
  for (int sig : ignored) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: every step before the program or body, in order. Returns the
// reason the first failing step gave, empty when all held.
std::string setUp(const Spawn& how, const int (&pipeEnds)[3]) {
  if (std::string why = redirect({how.in, how.out, how.err}, pipeEnds); !why.empty()) return why;
  if ((how.newSession || how.controllingTerminal) && setsid() < 0) return failure("setsid", errno);
  if (how.newProcessGroup && setpgid(0, 0) != 0) return failure("setpgid", errno);
  if (how.controllingTerminal && ioctl(0, TIOCSCTTY, 0) != 0) {
    return failure("ioctl(TIOCSCTTY)", errno);
  }
  if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) return failure("chdir " + how.cwd, errno);
  for (const auto& [resource, value] : how.limits) {
    rlimit lim{value, value};
    if (setrlimit(resource, &lim) != 0) {
      return failure("setrlimit resource " + std::to_string(resource), errno);
    }
  }
  resetSignals(how.ignoredSignals);
  if (how.uid) return becomeUserId(*how.uid);
  if (how.unprivileged) return becomeUnprivileged();
  return "";
}

// In the parent: waits until the child has reached its program or body, or
// failed before; on a failure, reaps the child and throws the reason.
void awaitStart(pid_t pid, int report, const std::string& what) {
  std::string why;
  char buf[4096];
  // Ends at end of file, once no process holds the write end: exec closes it, and a body's child
  // closes it by hand.
  for (ssize_t n; (n = read(report, buf, sizeof buf)) != 0;) {
    if (n > 0) why.append(buf, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  if (why.empty()) return;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  throw std::runtime_error("the child for " + what + " could not start: " + why);
}

void drain(int& fd, std::string& into) {
  char buf[65536];
  // One read per call, so the caller gets back to the other streams. At end of file or on a real
  // error the descriptor becomes -1.
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    closeFd(fd);
  }
}

// Reaps `pid`, killing it once `deadline` has passed; returns its wait status,
// and *maxRssKiB gets the child's peak resident memory.
int reap(pid_t pid, Clock::time_point deadline, long* maxRssKiB) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    rusage usage{};
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      *maxRssKiB = usage.ru_maxrss;
      return status;
    }
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      *maxRssKiB = usage.ru_maxrss;
      return status;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace

int exitStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

Child start(const Spawn& how) {
  if (!how.body && how.argv.empty()) throw std::invalid_argument("spawn: no command line");
  // Input for a child that has ended must fail with EPIPE, not end the test.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> argStrings = how.argv, envStrings = environment(how);
  std::vector<char*> argv = pointers(argStrings), envp = pointers(envStrings);
  // `program` can name another file to run while argv[0] stays as given.
  const std::string program = how.program.empty() && !how.argv.empty() ? how.argv[0] : how.program;
  Pipe in, out, err, report;
  if (how.in.kind == Stream::pipe) in.open();
  if (how.out.kind == Stream::pipe) out.open();
  if (how.err.kind == Stream::pipe) err.open();
  report.open();
  std::fflush(nullptr);  // else a body's exit could print the test's buffered output again
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(failure("fork", errno));
  if (pid == 0) {
    std::string why = setUp(how, {in.ends[0], out.ends[1], err.ends[1]});
    if (why.empty() && how.body) {
      // Closing the report pipe tells the parent that the body has begun. A write end of `in` kept
      // here would also deny the body its end of input.
      for (Pipe* p : {&in, &out, &err, &report}) {
        closeFd(p->ends[0]);
        closeFd(p->ends[1]);
      }
      environ = envp.data();
      int status = 125;  // the body threw
      try {
        status = how.body();
      } catch (...) {
      }
      // _exit does not flush stdio, so the body's output would be lost. It is used because exit
      // would run the test process's own exit handlers.
      std::fflush(nullptr);
      _exit(status);
    }
    if (why.empty()) {
      if (program.find('/') != std::string::npos) {
        execve(program.c_str(), argv.data(), envp.data());
        why = failure("execve " + program, errno);
      } else {
        // The search uses the PATH of this process, not the one in `envp`.
        execvpe(program.c_str(), argv.data(), envp.data());
        why = failure("execvp " + program, errno);
      }
    }
    (void)!write(report.ends[1], why.data(), why.size());
    _exit(127);
  }
  // These must go before the wait: while the parent itself holds the report's write end,
  // awaitStart would never see end of file.
  closeFd(in.ends[0]);
  closeFd(out.ends[1]);
  closeFd(err.ends[1]);
  closeFd(report.ends[1]);
  awaitStart(pid, report.ends[0], how.body ? "a test body" : program);
  return {pid, in.take(1), out.take(0), err.take(0)};
}

Outcome finish(Child& child, const Spawn& how) {
  std::string_view input = how.input;
  if (child.in >= 0) fcntl(child.in, F_SETFL, fcntl(child.in, F_GETFL) | O_NONBLOCK);
  Outcome result;
  const auto deadline = Clock::now() + std::chrono::milliseconds(how.timeoutMs);
  if (input.empty()) closeFd(child.in);
  while (child.in >= 0 || child.out >= 0 || child.err >= 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      kill(child.pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{child.in, POLLOUT, 0}, {child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    if (poll(fds, 3, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) {
      ssize_t n = write(child.in, input.data(), input.size());
      if (n > 0) {
        input.remove_prefix(static_cast<size_t>(n));
      } else if (errno != EINTR && errno != EAGAIN) {
        closeFd(child.in);  // the child has stopped reading
      }
      if (input.empty()) closeFd(child.in);
    }
    if (fds[1].revents) drain(child.out, result.out);
    if (fds[2].revents) drain(child.err, result.err);
  }
  closeFd(child.in);
  closeFd(child.out);
  closeFd(child.err);
  result.waitStatus = reap(child.pid, deadline, &result.maxRssKiB);
  result.status = result.waitStatus == -1 ? -1 : exitStatus(result.waitStatus);
  child.pid = -1;
  return result;
}

Outcome spawn(const Spawn& how) {
  Child child = start(how);
  return finish(child, how);
}

}  // namespace e2e
