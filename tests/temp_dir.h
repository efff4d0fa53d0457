// The one temporary directory of the tests, unit and end-to-end alike.
#pragma once

#include <string>

namespace e2e {

// A temporary directory (mode 0700), removed with everything below it when
// destroyed. Throws std::runtime_error when it cannot be made. It lies in the
// first of TMPDIR, /tmp and /var/tmp that every user can reach, so that a
// case run as another user can reach it too once it is opened up.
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

}  // namespace e2e
