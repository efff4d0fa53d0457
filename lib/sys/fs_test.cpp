#include "sys/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sys-fs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  int entries() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
    return n;
  }
  unsigned mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : ~0u;
  }

  std::string dir;
};

TEST_F(FsTest, PresenceTellsMissingFromOtherFailures) {
  std::ofstream(dir + "/file") << "x";
  EXPECT_EQ(sys::pathPresence(dir + "/file"), sys::Presence::exists);
  EXPECT_EQ(sys::pathPresence(dir + "/none"), sys::Presence::missing);
  int err = 0;
  EXPECT_EQ(sys::pathPresence(dir + "/file/below", &err), sys::Presence::unknown);
  EXPECT_EQ(err, ENOTDIR);
  EXPECT_EQ(sys::pathPresence(dir + "/" + std::string(300, 'n'), &err), sys::Presence::unknown);
  EXPECT_EQ(err, ENAMETOOLONG);
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  EXPECT_EQ(sys::pathPresence(dir + "/dangling"), sys::Presence::missing);
}

TEST_F(FsTest, MkdirAllCreatesParentsAndNamesTheFailingDirectory) {
  mode_t old = umask(022);
  EXPECT_TRUE(sys::mkdirAll(dir + "/a/b/c", 0777).ok());
  EXPECT_EQ(mode(dir + "/a/b"), 0755u);
  EXPECT_TRUE(sys::mkdirAll(dir + "/a/b/c", 0777).ok());  // existing is fine
  umask(old);

  std::ofstream(dir + "/file") << "x";
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  const struct {
    std::string path;
    std::string error;
  } failures[] = {
      {dir + "/file/sub/x", "mkdir " + dir + "/file: not a directory"},
      {dir + "/dangling", "mkdir " + dir + "/dangling: file exists"},
      // A parent is named as spelled, up to the separator before the last element.
      {dir + "/dangling//x", "mkdir " + dir + "/dangling/: file exists"},
  };
  for (const auto& f : failures) {
    sys::Status s = sys::mkdirAll(f.path, 0755);
    ASSERT_FALSE(s.ok()) << f.path;
    EXPECT_EQ(s.error().text, f.error);
  }
}

TEST_F(FsTest, ExclusiveFileIsCompleteWithItsMode) {
  mode_t old = umask(022);
  std::string path = dir + "/host";
  ASSERT_TRUE(sys::createFileExclusive(path, "{\n}", 0644).ok());
  umask(old);
  EXPECT_EQ(read(path), "{\n}");
  EXPECT_EQ(mode(path), 0644u);
  EXPECT_EQ(entries(), 1);
}

TEST_F(FsTest, ExclusiveFileRefusesTakenNamesAndNeverFollowsLinks) {
  std::string path = dir + "/host";
  std::ofstream(path) << "old";
  sys::Status s = sys::createFileExclusive(path, "new", 0600);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().op, "link");
  EXPECT_EQ(s.error().code, EEXIST);
  EXPECT_EQ(read(path), "old");

  std::string link = dir + "/planted";
  ASSERT_EQ(symlink((dir + "/target").c_str(), link.c_str()), 0);
  s = sys::createFileExclusive(link, "new", 0600);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, EEXIST);
  EXPECT_FALSE(std::filesystem::exists(dir + "/target"));
  EXPECT_EQ(entries(), 2);  // no temporary file left behind
}

TEST_F(FsTest, ExclusiveFileInMissingDirectoryFailsAtOpen) {
  sys::Status s = sys::createFileExclusive(dir + "/none/host", "x", 0600);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().op, "open");
  EXPECT_EQ(s.error().text, "open " + dir + "/none/host: no such file or directory");
}

TEST_F(FsTest, FailedWriteLeavesNothingBehind) {
  std::string path = dir + "/big";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4, 4};
    setrlimit(RLIMIT_FSIZE, &lim);
    sys::Status s = sys::createFileExclusive(path, "more than four bytes", 0600);
    _exit(!s.ok() && s.error().op == "write" && s.error().code == EFBIG ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(entries(), 0);
  EXPECT_TRUE(sys::createFileExclusive(path, "retry works", 0600).ok());
}

TEST_F(FsTest, ParentDirectory) {
  EXPECT_EQ(sys::parentDirectory("a/b"), "a");
  EXPECT_EQ(sys::parentDirectory("b"), ".");
  EXPECT_EQ(sys::parentDirectory("/b"), "/");
  EXPECT_EQ(sys::parentDirectory("/h//x"), "/h/");
}

}  // namespace
