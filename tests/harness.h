// Runs the real pellorin binary with a given command line and environment and
// collects what it printed, for end-to-end tests.
#pragma once

#include <sys/resource.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A temporary directory, removed with everything below it when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct Run {
  std::vector<std::string> args;                          // words after the program name
  std::map<std::string, std::optional<std::string>> env;  // on top of the base; nullopt unsets
  std::string input;                                      // standard input
  std::string cwd;                                        // working directory; empty: unchanged
  bool unprivileged = false;                              // run as uid/gid 65534
  std::optional<rlim_t> fileSizeLimit;                    // RLIMIT_FSIZE in bytes
  std::string program = PELLORIN_BINARY;
  int timeoutSeconds = 30;
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

// The base environment: PATH, TZ=UTC, LANG=C.UTF-8, HOME=home (when not
// empty). Run::env is applied on top.
Outcome run(const Run& how, const std::string& home);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool exists(const std::string& path);  // lstat succeeds
unsigned modeOf(const std::string& path);  // permission bits, or ~0u

}  // namespace e2e
