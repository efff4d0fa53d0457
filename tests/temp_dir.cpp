#include "temp_dir.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace e2e {

namespace {

// True when every user may search each directory from the root down to dir
// (a symbolic link on the way counts as where it leads), and may run
// programs on its file system.
bool reachableByAll(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(dir, ec);
  struct statvfs fs {};
  if (ec || statvfs(real.c_str(), &fs) != 0 || (fs.f_flag & ST_NOEXEC) != 0) return false;
  std::filesystem::path at;
  for (const auto& part : real) {
    at /= part;
    struct stat st {};
    if (stat(at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// Where every temporary directory goes: the first of TMPDIR, /tmp and
// /var/tmp that every user can reach. A case run as another user reads the
// files made there and runs a copy of the binary from there, and a private
// TMPDIR (0700, as pam_tmpdir makes) would deny it both. Where none can be
// reached the system's own is used: only runs as another user then fail.
const std::filesystem::path& tempBase() {
  static const std::filesystem::path base = [] {
    const std::filesystem::path system = std::filesystem::temp_directory_path();
    for (const std::filesystem::path& candidate :
         {system, std::filesystem::path("/tmp"), std::filesystem::path("/var/tmp")}) {
      if (reachableByAll(candidate)) return candidate;
    }
    return system;
  }();
  return base;
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = (tempBase() / "pellorin-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    throw std::runtime_error("mkdtemp " + tmpl + ": " + std::strerror(errno));
  }
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore search rights a test may have taken away, so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace e2e
