/*
 * Checks the file-system helpers against real files: status queries, directory trees, exclusive
 * creation, clean-up of interrupted files, and appending. Tests build their files in the fixture's
 * directory, call a helper, then judge both the error it returns and what is left on disk.
 * Failures that cannot be staged in the test process itself, such as a file size limit or death by
 * a signal, run in a child, which reports back through its exit or wait status. The umask belongs
 * to the whole process, so tests that set it put the old one back.
 */
#include "sys/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "spawner.h"
#include "sys/test_tmpfs.h"
#include "temp_dir.h"

namespace {

// Gives each test a directory of its own, so tests can reuse fixed names such as "host" and "log",
// and entries() counts only what the running test made.
class FsTest : public ::testing::Test {
 protected:
  // A file that is missing or cannot be opened reads as "", the same as an empty one, so a
  // comparison with "" alone does not prove that the file exists.
  std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Counts names without following them, so a dangling link counts as one; a forgotten temporary
  // file shows up as a number too high.
  int entries() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
    return n;
  }
  // Follows links and keeps only the permission bits. When stat fails the result is ~0u, which no
  // masked mode can equal, so a missing file fails the comparison.
  unsigned mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : ~0u;
  }

  // Must stay declared before `dir`: members are initialized in order of declaration, and `dir`
  // takes its value from this one.
  e2e::TempDir tempDir;
  const std::string dir = tempDir.path();
};

// Runs `body` in a child with SIGXFSZ ignored and a file size limit of
// `limit` bytes; true when the body returned true.
bool underSizeLimit(rlim_t limit, const std::function<bool()>& body) {
  e2e::Spawn child;
  child.limits[RLIMIT_FSIZE] = limit;
  // With its default action SIGXFSZ would kill the child at the limit; ignored, it lets the write
  // fail with EFBIG, which the body can then examine.
  child.ignoredSignals = {SIGXFSZ};
  child.out = child.err = {e2e::Stream::inherit};
  // The body's verdict crosses the process border as the exit status, so bodies return a bool
  // instead of using EXPECT, whose record would stay in the child.
  child.body = [&] { return body() ? 0 : 1; };
  return e2e::spawn(child).status == 0;
}

TEST_F(FsTest, PresenceTellsMissingFromOtherFailures) {
  std::ofstream(dir + "/file") << "x";
  EXPECT_EQ(sys::pathPresence(dir + "/file"), sys::Presence::exists);
  EXPECT_EQ(sys::pathPresence(dir + "/none"), sys::Presence::missing);
  int err = 0;
  // A regular file stands where a directory is needed, so the query fails with ENOTDIR and not
  // ENOENT, and must not pass for a missing path.
  EXPECT_EQ(sys::pathPresence(dir + "/file/below", &err), sys::Presence::unknown);
  EXPECT_EQ(err, ENOTDIR);
  // 300 characters exceed the 255 bytes Linux file systems commonly allow for one name.
  EXPECT_EQ(sys::pathPresence(dir + "/" + std::string(300, 'n'), &err), sys::Presence::unknown);
  EXPECT_EQ(err, ENAMETOOLONG);
  // The query follows the link and gets ENOENT for its target, so the path counts as missing
  // although the name itself is taken.
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  EXPECT_EQ(sys::pathPresence(dir + "/dangling"), sys::Presence::missing);
}

TEST_F(FsTest, MkdirAllCreatesParentsAndNamesTheFailingDirectory) {
  mode_t old = umask(022);
  EXPECT_TRUE(sys::mkdirAll(dir + "/a/b/c", 0777).ok());
  // Looks at a parent and not the last directory, to show that directories made on the way get the
  // mode too: 0777 less 022 is 0755.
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
  // In the first case "sub" can't be made because "file" is no directory, and the error names
  // "file", the element in the way, not the full path asked for.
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
  // The content goes to an unnamed file first, so a taken name is noticed only at the link step.
  // This expects a file system that has unnamed files and hard links.
  EXPECT_EQ(s.error().op, sys::Op::link);
  EXPECT_EQ(s.error().code, EEXIST);
  EXPECT_EQ(read(path), "old");

  std::string link = dir + "/planted";
  ASSERT_EQ(symlink((dir + "/target").c_str(), link.c_str()), 0);
  s = sys::createFileExclusive(link, "new", 0600);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, EEXIST);
  // Had the link been followed, the content would have created the target.
  EXPECT_FALSE(std::filesystem::exists(dir + "/target"));
  EXPECT_EQ(entries(), 2);  // no temporary file left behind
}

TEST_F(FsTest, ExclusiveFileInMissingDirectoryFailsAtOpen) {
  // The unnamed file is opened in the parent directory, yet the error has to name the path the
  // caller gave.
  sys::Status s = sys::createFileExclusive(dir + "/none/host", "x", 0600);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().op, sys::Op::open);
  EXPECT_EQ(s.error().text, "open " + dir + "/none/host: no such file or directory");
}

TEST_F(FsTest, FailedWriteLeavesNothingBehind) {
  std::string path = dir + "/big";
  // The text has 20 bytes and the limit is 4, so at most the first 4 can be stored before a write
  // fails with EFBIG.
  EXPECT_TRUE(underSizeLimit(4, [&] {
    sys::Status s = sys::createFileExclusive(path, "more than four bytes", 0600);
    return !s.ok() && s.error().op == sys::Op::write && s.error().code == EFBIG;
  }));
  EXPECT_EQ(entries(), 0);
  // The parent has no such limit, and the name must be free again for this to succeed.
  EXPECT_TRUE(sys::createFileExclusive(path, "retry works", 0600).ok());
}

TEST_F(FsTest, InPlaceFileIsExclusiveCompleteOrAbsent) {
  mode_t old = umask(022);
  std::string path = dir + "/host";
  ASSERT_TRUE(sys::createFileInPlace(path, "{\n}", 0644).ok());
  umask(old);
  EXPECT_EQ(read(path), "{\n}");
  EXPECT_EQ(mode(path), 0644u);

  sys::Status taken = sys::createFileInPlace(path, "new", 0600);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().code, EEXIST);
  EXPECT_EQ(read(path), "{\n}");
  // O_EXCL refuses a name held by a symbolic link even when the link leads nowhere, so the target
  // must not appear.
  ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/planted").c_str()), 0);
  taken = sys::createFileInPlace(dir + "/planted", "new", 0600);
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().code, EEXIST);
  EXPECT_FALSE(std::filesystem::exists(dir + "/target"));

  EXPECT_TRUE(underSizeLimit(4, [&] {
    sys::Status s = sys::createFileInPlace(dir + "/big", "more than four bytes", 0600);
    return !s.ok() && s.error().op == sys::Op::write && s.error().code == EFBIG;
  }));
  EXPECT_EQ(entries(), 2);  // host and planted: the failed file is gone
}

// Killed before any byte or part way through the content, the write leaves a
// marked file that the next save removes.
TEST_F(FsTest, InPlaceFileKilledWhileWritingLeavesAMarkedFileThatIsRemoved) {
  const std::string path = dir + "/host";
  // With limit 0 the signal comes before any byte is stored; with 3 the file holds "con" when the
  // next write ends the child.
  for (rlim_t written : {0, 3}) {
    SCOPED_TRACE(written);
    e2e::Spawn child;  // SIGXFSZ in its default action ends the run at the write
    child.limits[RLIMIT_FSIZE] = written;
    child.out = child.err = {e2e::Stream::inherit};
    child.body = [&] {
      (void)sys::createFileInPlace(path, "content", 0600);
      return 0;
    };
    // The raw wait status is needed here, since it tells death by SIGXFSZ from an ordinary exit.
    int status = e2e::spawn(child).waitStatus;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(std::filesystem::file_size(path), written);
    EXPECT_EQ(mode(path), 0200u);
    // The child's lock went away with the child, so the file no longer counts as held. Its name
    // must be freed before the next call, which creates exclusively.
    EXPECT_TRUE(sys::removeLeftover(path));
    ASSERT_TRUE(sys::createFileInPlace(path, "content", 0600).ok());
    EXPECT_EQ(read(path), "content");
    EXPECT_EQ(mode(path), 0600u);
    std::filesystem::remove(path);
  }
}

TEST_F(FsTest, LeftoverIsRemovedOnlyWithItsMarkAndWhenNoWriterHoldsIt) {
  // What createFileInPlace leaves when it is stopped: a file with mode 0200,
  // empty or holding part of its content.
  auto leftover = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir + "/" + name) << content;
    chmod((dir + "/" + name).c_str(), 0200);
  };
  leftover("empty", "");
  leftover("held", "");
  leftover("full", "{}");
  leftover("empty-target", "");
  std::ofstream(dir + "/users") << "";  // an empty file the user made
  std::ofstream(dir + "/users-private") << "";
  chmod((dir + "/users-private").c_str(), 0600);
  // The link leads to a file that does carry the mark: a removal that followed it would take the
  // target, which the last check of this test rules out.
  ASSERT_EQ(symlink((dir + "/empty-target").c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  // A flock lock belongs to the open file description, so it conflicts with another open of the
  // same file even within this process. `writer` has to stay open until the loop is done.
  sys::Fd writer(open((dir + "/held").c_str(), O_WRONLY));
  ASSERT_EQ(flock(writer.get(), LOCK_EX), 0);  // a save still writing it
  const struct {
    const char* name;
    bool removed;
  } cases[] = {
      {"empty", true},          {"held", false}, {"full", true},
      {"users", false},         {"link", false}, {"sub", false},
      {"users-private", false}, {"fifo", false}, {"missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sys::removeLeftover(dir + "/" + c.name), c.removed) << c.name;
    // symlink_status looks at the link itself, so "link" is judged by its own presence. "missing"
    // needs its own term because it is neither removed nor there.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir + "/" + c.name)),
              !c.removed && std::string(c.name) != "missing")
        << c.name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir + "/empty-target"));
}

TEST_F(FsTest, AppendOpenTakesOnlyRegularFilesAndNeverBlocks) {
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir + "/read-fifo").c_str(), 0600), 0);
  // O_NONBLOCK lets this open return without a writer. While the reader lives, opening the FIFO
  // for writing can succeed, so the refusal must come from the file type; "fifo" has no reader,
  // where a blocking open would hang.
  sys::Fd reader(open((dir + "/read-fifo").c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader);
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  // The order matters: the first case creates "new", which the later case "new/log" needs as a
  // regular file in the way.
  const struct {
    std::string directory, name;
    std::string error;  // empty: opened
  } cases[] = {
      {dir, "new", ""},
      {dir, "fifo", "open " + dir + "/fifo: not a regular file"},
      {dir, "read-fifo", "open " + dir + "/read-fifo: not a regular file"},
      {"/dev", "null", "open /dev/null: not a regular file"},
      {dir, "sub", "open " + dir + "/sub: is a directory"},
      {dir, "sub/", "open " + dir + "/sub/: is a directory"},
      {dir, "none/log", "open " + dir + "/none/log: no such file or directory"},
      {dir, "new/log", "open " + dir + "/new/log: not a directory"},
      {dir + "/none", "log", "open " + dir + "/none/log: no such file or directory"},
  };
  mode_t old = umask(022);
  for (const auto& c : cases) {
    sys::Result<sys::Fd> fd = sys::openForAppend(c.directory, c.name, 0666);
    EXPECT_EQ(fd.ok() ? "" : fd.error().text, c.error);
  }
  umask(old);
  EXPECT_EQ(mode(dir + "/new"), 0644u);
}

// A link at the file's name or at a directory's on the way (the name holds
// "/"), judged by the directory holding it; a real directory is passed
// through wherever it is.
TEST_F(FsTest, AppendOpenFollowsLinksOnlyWhereOthersCannotWrite) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // -1: ours
    bool follows;
  };
  std::vector<Case> cases = {
      {"own directory", 0755, static_cast<uid_t>(-1), true},
      {"group writable", 0775, static_cast<uid_t>(-1), false},
      {"world writable", 0777, static_cast<uid_t>(-1), false},
      {"sticky and world writable", 01777, static_cast<uid_t>(-1), false},
  };
  // Only root can give a directory away, so other users run without this case. Its mode 0755 shuts
  // out group and others, which leaves the foreign owner as the one reason to refuse.
  if (geteuid() == 0) cases.push_back({"another user's directory", 0755, 65534, false});
  ASSERT_EQ(mkdir((dir + "/mine").c_str(), 0755), 0);
  for (const Case& c : cases) {
    std::string sub = dir + "/" + c.name;
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((sub + "/real").c_str(), 0755), 0);
    std::ofstream(sub + "/target") << "mine\n";
    ASSERT_EQ(symlink((sub + "/target").c_str(), (sub + "/log").c_str()), 0);
    // Opening truncates the file, which undoes the line the previous round may have appended to
    // this shared target.
    std::ofstream(dir + "/mine/log") << "mine\n";
    ASSERT_EQ(symlink((dir + "/mine").c_str(), (sub + "/linked").c_str()), 0);
    // mkdir's mode is cut by the umask and chmod's is not; 0777 under umask 022 would end up as
    // 0755 and test nothing.
    ASSERT_EQ(chmod(sub.c_str(), c.mode), 0);
    if (c.owner != static_cast<uid_t>(-1)) {
      ASSERT_EQ(lchown(sub.c_str(), c.owner, -1), 0);
    }
    const struct {
      std::string name, target;
    } links[] = {{"log", sub + "/target"}, {"linked/log", dir + "/mine/log"}};
    // "log" is a link as the last element, "linked/log" a link to a directory on the way. The
    // second leads into "mine", which others cannot write to, yet the directory holding the link
    // decides.
    for (const auto& link : links) {
      SCOPED_TRACE(std::string(c.name) + ": " + link.name);
      sys::Result<sys::Fd> fd = sys::openForAppend(sub, link.name, 0666);
      EXPECT_EQ(fd.ok(), c.follows);
      if (fd.ok()) {
        EXPECT_EQ(sys::appendWhole(fd->get(), "added\n"), 0);
        EXPECT_EQ(read(link.target), "mine\nadded\n");
      } else {
        EXPECT_EQ(fd.error().text, "open " + sub + "/" + link.name +
                                       ": a symbolic link in a directory others can write to");
        EXPECT_EQ(read(link.target), "mine\n");
      }
    }
    // No link is involved here, so the open must succeed and create the file even where others can
    // write.
    sys::Result<sys::Fd> fd = sys::openForAppend(sub, "real/log", 0666);
    EXPECT_TRUE(fd.ok()) << c.name << ": " << (fd.ok() ? "" : fd.error().text);
  }
}

TEST_F(FsTest, AppendIsWholeOrAbsentAtASizeLimit) {
  std::string path = dir + "/log";
  std::ofstream(path) << "first line\n";  // 11 bytes
  // The first append has 40 bytes, of which 19 fit between 11 and 30; they must be cut off again,
  // or the next 7 would not fit. After that the file has 18 bytes, and the 21 of the last append
  // would reach 39, so it must leave nothing either.
  EXPECT_TRUE(underSizeLimit(30, [&] {
    sys::Fd fd(open(path.c_str(), O_WRONLY | O_APPEND));
    return sys::appendWhole(fd.get(), std::string(39, 'x') + "\n") == EFBIG &&  // short write
           sys::appendWhole(fd.get(), "second\n") == 0 &&                       // 18 bytes: fits
           sys::appendWhole(fd.get(), std::string(20, 'y') + "\n") == EFBIG;
  }));
  EXPECT_EQ(read(path), "first line\nsecond\n");
}

// Processes append lines to a small file system until it is full: every line
// in the file is whole, whichever write hit the end of the space.
TEST_F(FsTest, AppendIsWholeOrAbsentOnAFullFileSystem) {
  std::string reason;
  int status = sys::testing::inSmallTmpfs(
      dir, 64 * 1024,
      [&] {
        std::string path = dir + "/log";
        std::vector<e2e::Spawn> writers(6);
        std::vector<e2e::Child> running;
        for (int child = 0; child < 6; ++child) {
          writers[child].out = writers[child].err = {e2e::Stream::inherit};
          // `child` is captured by value because the loop goes on changing it; `path` may be a
          // reference, as it outlives the writers, which are finished below.
          writers[child].body = [&path, child] {
            sys::Fd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644));
            std::string line =
                "child " + std::to_string(child) + " " + std::string(300, 'p') + "\n";
            int err = 0;
            // The count only bounds the loop: 64 KiB hold at most 212 lines of 309 bytes, so a
            // writer that gets through all its rounds never met a full file system and reports
            // failure.
            for (int n = 0; n < 10000 && err == 0; ++n) err = sys::appendWhole(fd.get(), line);
            return err == ENOSPC ? 0 : 1;
          };
          running.push_back(e2e::start(writers[child]));
        }
        bool allFull = true;
        for (int child = 0; child < 6; ++child) {
          // finish stands left of && so that it runs for each child, also after one has failed.
          allFull = e2e::finish(running[child], writers[child]).status == 0 && allFull;
        }
        std::istringstream lines(read(path));
        std::string text = lines.str();
        // getline gives a last line without its newline just like a whole one, so the end of the
        // text is checked apart.
        if (text.empty() || text.back() != '\n') return false;
        for (std::string l; std::getline(lines, l);) {
          // "child ", one digit, a space and 300 letters make 308 characters once getline has
          // dropped the newline. A torn or mixed line would differ in length or in its start.
          if (l.size() != 308 || l.rfind("child ", 0) != 0) return false;
        }
        return allFull;
      },
      &reason);
  // Being unable to set up the small file system says nothing about appendWhole, so the test is
  // skipped, not failed.
  if (status == sys::testing::noTmpfs) GTEST_SKIP() << reason;
  EXPECT_EQ(status, 0);
}

TEST_F(FsTest, AppendWaitsForAHeldLockOnlyForAWhile) {
  std::string path = dir + "/log";
  std::ofstream(path) << "";
  sys::Fd holder(open(path.c_str(), O_WRONLY | O_APPEND));
  // The zeroed start and length make the lock cover the whole file however far it grows, and
  // F_OFD_SETLK requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // An open file description lock conflicts with one taken through another open in the same
  // process, so no second process is needed.
  ASSERT_EQ(fcntl(holder.get(), F_OFD_SETLK, &lock), 0);  // held and never let go
  sys::Fd fd(open(path.c_str(), O_WRONLY | O_APPEND));
  // The lock is advisory: once the wait is over, the append goes ahead without it and still
  // succeeds.
  EXPECT_EQ(sys::appendWhole(fd.get(), "line\n"), 0);
  EXPECT_EQ(read(path), "line\n");
}

TEST_F(FsTest, ParentDirectory) {
  EXPECT_EQ(sys::parentDirectory("a/b"), "a");
  EXPECT_EQ(sys::parentDirectory("b"), ".");
  EXPECT_EQ(sys::parentDirectory("/b"), "/");
  // Only the last separator goes, so a doubled one leaves "/h/"; mkdirAll's errors spell a parent
  // the same way.
  EXPECT_EQ(sys::parentDirectory("/h//x"), "/h/");
}

}  // namespace
