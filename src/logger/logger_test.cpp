/*
 * Runs the logger in child processes and checks what reaches the log file, standard output and
 * standard error. A test lays out a temporary directory, lets a child apply its settings through
 * the environment and log, and compares the captured texts and the exit status once the child has
 * ended. The children matter because the environment, the umask, the settings registry and the
 * resource limits belong to a whole process, so one case would otherwise leak into the next.
 * Expected lines are regular expressions, since the timestamps vary while the rest is matched
 * literally.
 */
#include "logger/logger.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "harness.h"
#include "settings/registry.h"
#include "sys/fd.h"
#include "sys/test_tmpfs.h"

namespace logger {
namespace {

namespace fs = std::filesystem;

// What an unknown Type prints on standard output; the newline at the end is not in the logger's
// own literal but comes from printLine.
const std::string shrugLine = "\u00af\\_(\u30c4)_/\u00af\n";
// Ends with the space before the level, so a pattern can follow directly. The literal Z holds
// because applySettings sets the time zone to UTC.
const std::string timePattern = R"(time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ" )";
// Used as a regex without lit(), which works because the text has no special characters; an edit
// that adds a dot or a bracket must escape it.
const std::string noticeLine = R"(level=info msg="Failed to log to file, using default stderr")";

// The harness's, searchable by every user for the unprivileged runs.
struct TempDir : e2e::TempDir {
  TempDir() { chmod(path().c_str(), 0755); }
};

using e2e::readFile;

// The stream is a temporary, closed at the end of its statement, so the content is on file before
// chmod. That order allows mode 0, and chmod, unlike creation, is not narrowed by the umask.
void writeFile(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream(path, std::ios::binary) << content;
  chmod(path.c_str(), mode);
}

// Filled by position in the tests, as in {directory, "log", level}, so the order of the fields
// matters.
struct Settings {
  std::string logsDirectory;
  std::string logFile = "log";
  std::string logLevel = "info";
};

// Also filled by position: lgrInChild passes body, stderrFd and unprivileged in this order.
struct ChildRun {
  std::function<void()> body;
  int stderrFd = -1;          // a terminal, say; default: captured to a file
  bool unprivileged = false;  // run the body as uid/gid 65534
};

// `err` reflects standard error only when it was captured to the file; with a stderrFd of its own
// the caller has to read that descriptor, as the Pty tests do.
struct Captured {
  std::string out, err;
  int status = -1;
};

// Settings through the environment, as a real run gets them.
void applySettings(const Settings& s) {
  // The variables are the upper-case forms of the keys Lgr reads: logsdirectory, logfile and
  // loglevel. The final 1 replaces a value inherited from the environment of the test run.
  setenv("LOGSDIRECTORY", s.logsDirectory.c_str(), 1);
  setenv("LOGFILE", s.logFile.c_str(), 1);
  setenv("LOGLEVEL", s.logLevel.c_str(), 1);
  setenv("TZ", "UTC0", 1);
  tzset();
  // Fixes the mode of a created log file whatever umask the tests were started with: 0666 becomes
  // 0644.
  umask(022);
  settings::global().automaticEnv();
}

// Runs `how.body` in a child process with stdout (and stderr unless given)
// captured to files; the child's exit status comes back too.
Captured inChild(const ChildRun& how) {
  TempDir dir;
  std::string outPath = dir / "stdout", errPath = dir / "stderr";
  sys::Fd out(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), err;
  if (how.stderrFd < 0) err.reset(open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  e2e::Spawn child;
  child.out = {e2e::Stream::descriptor, out.get()};
  child.err = {e2e::Stream::descriptor, how.stderrFd >= 0 ? how.stderrFd : err.get()};
  child.unprivileged = how.unprivileged;
  child.timeoutMs = 20000;  // an open that blocks fails the test instead of stalling it
  // Status 0 therefore means that the body ran to its end. A body can report another status by
  // calling _exit itself, as the setLogLeve test does.
  child.body = [&] {
    how.body();
    return 0;
  };
  Captured c;
  // The files are read after the child's status is in, so they hold its complete output.
  c.status = e2e::spawn(child).status;
  c.out = readFile(outPath);
  c.err = readFile(errPath);
  return c;
}

// The settings are applied inside the child, which leaves the parent's environment and registry as
// they were. Capturing by reference works because inChild returns only after the body has run.
Captured lgrInChild(const Settings& s, const Log& log, int stderrFd = -1,
                    bool unprivileged = false) {
  return inChild({[&] {
                    applySettings(s);
                    Lgr(log);
                  },
                  stderrFd, unprivileged});
}

// Matches `text` against lines of `time="..." ` + pattern, one per pattern.
void expectLines(const std::string& text, const std::vector<std::string>& patterns) {
  // regex_match has to cover the whole text, so a missing line, a surplus line or a reordered one
  // fails as well as a wrong one.
  std::string re;
  for (const auto& p : patterns) re += timePattern + p + "\n";
  EXPECT_TRUE(std::regex_match(text, std::regex(re))) << "got:\n" << text;
}

// A regex matching `s` literally.
std::string lit(const std::string& s) {
  // In the replacement, $& stands for the matched character and the backslash before it is
  // literal: "a.b" becomes "a\.b".
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(s, special, R"(\$&)");
}

// The entries differ in what needs quoting: orders-db is printed bare, while values with a space,
// such as "empty form", come out in quotes. Keys with a space stay unquoted.
const Log createdEntry{"info", {{"file", "orders-db"}}, "created"};
const Log emptyFormEntry{
    "warn", {{"add config", "empty form"}}, "zero length input value not allowed"};
const Log duplicateEntry{"error", {{"duplicate file", "orders db"}}, "duplicate"};

// The levels "DEBUG" and "verbose" are not exactly "debug" and so mean info, which still lets
// error and info entries through. The last case shows that an empty message leaves out msg
// altogether.
TEST(Lgr, CreatesMissingFileAndAppendsTheLine) {
  struct Case {
    Log log;
    std::string level;
    std::string want;
  } cases[] = {
      {createdEntry, "info", "level=info msg=created file=orders-db"},
      {emptyFormEntry, "debug",
       R"(level=warning msg="zero length input value not allowed" add config="empty form")"},
      {duplicateEntry, "DEBUG", R"(level=error msg=duplicate duplicate file="orders db")"},
      {{"info", {}, ""}, "verbose", "level=info"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Captured r = lgrInChild({dir / "", "log", c.level}, c.log);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    expectLines(readFile(dir / "log"), {lit(c.want)});
    struct stat st;
    ASSERT_EQ(stat((dir / "log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);  // 0666 less the umask 022
  }
}

TEST(Lgr, ExistingFileKeepsItsContentAndMode) {
  TempDir dir;
  writeFile(dir / "log", "earlier line\n", 0600);
  Captured r = lgrInChild({dir / ""}, createdEntry);
  EXPECT_EQ(r.out + r.err, "");
  std::string content = readFile(dir / "log");
  // The old text must still be at the very start; its 13 bytes, newline included, are then cut off
  // so that what remains is exactly the one new line.
  ASSERT_EQ(content.rfind("earlier line\n", 0), 0u) << content;
  expectLines(content.substr(13), {lit("level=info msg=created file=orders-db")});
  EXPECT_EQ(fs::status(dir / "log").permissions(), fs::perms(0600));
}

// Types are compared exactly, so "Info" and even "warning" are unknown ("warn" is the accepted
// word). The file is there but empty because logToFile opens it before dispatch looks at the Type.
TEST(Lgr, UnknownTypeShrugsButCreatesTheFile) {
  for (const char* type : {"Info", "warning", "", "ERROR"}) {
    TempDir dir;
    Captured r = lgrInChild({dir / ""}, {type, {{"k", "v"}}, "text"});
    EXPECT_EQ(r.out, shrugLine) << type;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(dir / "log"));
    EXPECT_EQ(readFile(dir / "log"), "");
  }
}

TEST(Lgr, FallsBackToStderrWhenTheFileCannotBeOpened) {
  TempDir dir;
  fs::create_directory(dir / "logs");
  fs::create_directory(dir / "logs/adir");
  writeFile(dir / "logs/locked", "secret\n", 0);  // denied to its owner too
  ASSERT_EQ(mkfifo((dir / "logs/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "logs/read-fifo").c_str(), 0600), 0);
  // With a reader present, a non-blocking open for writing would succeed on this pipe, whereas on
  // the other one it fails for lack of a reader. Refusing both shows that the kind of file
  // decides. O_NONBLOCK here keeps this open from waiting for a writer.
  int reader = open((dir / "logs/read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // A directory others can write to, with a link another user could plant.
  fs::create_directory(dir / "shared");
  writeFile(dir / "mine", "mine\n", 0600);
  fs::create_symlink(dir / "mine", dir / "shared/log");
  // Set by chmod because the umask would take the write bits for others away from a newly created
  // directory.
  chmod((dir / "shared").c_str(), 01777);
  // Control characters in a path must reach standard output in visible form: the expected text
  // spells ESC as \x1b and \a as \x07.
  const std::string escape = "\x1b]0;title\a\x1b[2J";
  struct Case {
    std::string directory, file;
    bool unprivileged;
    std::string reason;
    std::string shown = "";  // the path as printed, when not the path itself
  } cases[] = {
      {dir / "missing", "log", false, "no such file or directory"},
      {dir / "logs", "adir", false, "is a directory"},
      {dir / "logs", "locked", true, "permission denied"},
      {dir / "logs", "fifo", false, "not a regular file"},
      {dir / "logs", "read-fifo", false, "not a regular file"},
      {"/dev", "full", false, "not a regular file"},
      {dir / "shared", "log", false, "a symbolic link in a directory others can write to"},
      {dir / escape, "log", false, "no such file or directory",
       dir / "\\x1b]0;title\\x07\\x1b[2J/log"},
  };
  for (const Case& c : cases) {
    std::string path = c.directory + "/" + c.file;
    std::string shown = c.shown.empty() ? path : c.shown;
    SCOPED_TRACE(shown);
    // Only the "locked" case runs unprivileged: root would open a file of mode 0 regardless, and
    // the case would not fail as expected.
    Captured r = lgrInChild({c.directory, c.file}, emptyFormEntry, -1, c.unprivileged);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "open " + shown + ": " + c.reason + "\n");
    expectLines(r.err,
                {noticeLine, lit(R"(level=warning msg="zero length input value not allowed" )"
                                 R"(add config="empty form")")});
    // And an unknown Type: the notice, then only the shrug.
    r = lgrInChild({c.directory, c.file}, {"warning", {}, "x"}, -1, c.unprivileged);
    EXPECT_EQ(r.out, "open " + shown + ": " + c.reason + "\n" + shrugLine);
    expectLines(r.err, {noticeLine});
  }
  close(reader);
  // A failed open must leave everything as it was: no directory is created, and neither the locked
  // file nor the target of the link gains a line.
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // Makes the file readable again for the check below when the tests do not run as root.
  chmod((dir / "logs/locked").c_str(), 0600);
  EXPECT_EQ(readFile(dir / "logs/locked"), "secret\n");
  EXPECT_EQ(readFile(dir / "mine"), "mine\n");
}

// The counterpart of the "shared" case above: this directory is not opened up to others, so the
// link is followed and the line lands in its target.
TEST(Lgr, LinkInOwnDirectoryIsFollowed) {
  TempDir dir;
  fs::create_directory(dir / "logs");
  writeFile(dir / "elsewhere", "", 0644);
  fs::create_symlink(dir / "elsewhere", dir / "logs/log");
  Captured r = lgrInChild({dir / "logs"}, createdEntry);
  EXPECT_EQ(r.out + r.err, "");
  expectLines(readFile(dir / "elsewhere"), {lit("level=info msg=created file=orders-db")});
}

// A line that does not fit is cut off again: the file keeps what it had.
TEST(Lgr, WriteFailureLeavesNoPartLineAndIsReportedOnStderr) {
  // With its newline this makes 101 bytes, so the limit of 120 below leaves room for 19. The time
  // field alone takes 28 with its space, so the new line cannot fit.
  const std::string earlier(100, 'e');
  {
    TempDir dir;
    fs::create_directory(dir / "logs");
    writeFile(dir / "logs/log", earlier + "\n", 0644);
    Captured r = inChild({[&] {
      applySettings({dir / "logs"});
      // By default this signal ends the process at the size limit; ignored, it lets the write fail
      // with "file too large" instead.
      signal(SIGXFSZ, SIG_IGN);
      // The limit holds for the captured standard error file too, so the failure message, 47 bytes
      // plus the path, also has to stay within 120.
      rlimit lim{120, 120};
      setrlimit(RLIMIT_FSIZE, &lim);
      Lgr(createdEntry);
    }});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Failed to write to log, write " + (dir / "logs/log") + ": file too large\n");
    EXPECT_EQ(readFile(dir / "logs/log"), earlier + "\n");
  }
  TempDir dir;
  fs::create_directory(dir / "logs");
  std::string reason;
  std::string logPath = dir / "logs/log";
  int status = sys::testing::inSmallTmpfs(
      dir / "logs", 4096,
      [&] {
        // Fills the one page of the file system but for a few bytes.
        const std::string full = std::string(4080, 'e') + "\n";
        // 4081 of the 4096 bytes are taken and 15 are left, again fewer than the time field needs.
        // The captured output goes to inChild's own directory, so it does not compete for this
        // space.
        writeFile(logPath, full, 0644);
        Captured r = lgrInChild({dir / "logs"}, createdEntry);
        // Checked here: the parent sees only whether all of it held.
        return r.status == 0 && r.out.empty() &&
               r.err ==
                   "Failed to write to log, write " + logPath + ": no space left on device\n" &&
               readFile(logPath) == full;
      },
      &reason);
  // Where the small file system cannot be set up, this half is skipped with the reason given; the
  // size-limit half above has already run.
  if (status == sys::testing::noTmpfs) GTEST_SKIP() << reason;
  EXPECT_EQ(status, 0);
}

// A pseudo-terminal that passes output through untouched.
struct Pty {
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t;
    tcgetattr(slave, &t);
    // Without this the terminal would turn each "\n" into "\r\n" and the expected text would not
    // match.
    t.c_oflag &= ~OPOST;
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  // Returns what has been written so far. The slave end is still open here, so no end of file
  // would come and a blocking read would hang once the buffer is empty; non-blocking, it fails and
  // ends the loop.
  std::string drain() {
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }
  int master = -1, slave = -1;
};

TEST(Lgr, TerminalStderrGetsColouredFallbackLines) {
  TempDir dir;
  Pty pty;
  Captured r = lgrInChild({dir / "missing"}, emptyFormEntry, pty.slave);
  EXPECT_EQ(r.out, "open " + (dir / "missing/log") + ": no such file or directory\n");
  // Both messages are padded to 44 columns: 43 characters plus 1 space, and 35 plus 9. One more
  // space follows, and the field brings its own in front, hence the two after the padding.
  std::string want = lit("\x1b[36mINFO\x1b[0m") + R"(\[\d{4}\])" +
                     lit(" Failed to log to file, using default stderr  \n") +
                     lit("\x1b[33mWARN\x1b[0m") + R"(\[\d{4}\])" +
                     lit(" zero length input value not allowed" + std::string(9, ' ') +
                         "  \x1b[33madd config\x1b[0m=\"empty form\"\n");
  std::string got = pty.drain();
  EXPECT_TRUE(std::regex_match(got, std::regex(want))) << got;
}

// The logger starts out on the terminal and is then pointed at the file, so the colours must
// follow the current output and not the first one.
TEST(Lgr, LogFileGetsPlainLinesEvenWhenStderrIsATerminal) {
  TempDir dir;
  Pty pty;
  Captured r = lgrInChild({dir / ""}, createdEntry, pty.slave);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(pty.drain(), "");
  expectLines(readFile(dir / "log"), {lit("level=info msg=created file=orders-db")});
}

TEST(SetLogLeve, DebugOnlyForExactlyDebug) {
  struct Case {
    const char* setting;
    textlog::Level want;
  } cases[] = {
      {"debug", textlog::Level::debug}, {"DEBUG", textlog::Level::info},
      {"Debug", textlog::Level::info},  {"debug ", textlog::Level::info},
      {"trace", textlog::Level::info},  {"info", textlog::Level::info},
  };
  for (const Case& c : cases) {
    Captured r = inChild({[&] {
      applySettings({"/nowhere", "log", c.setting});
      // Starts at error, a level setLogLeve does not set, so a result of info proves that the call
      // changed it.
      textlog::Logger lgr(STDERR_FILENO, "", textlog::Level::error);
      setLogLeve(lgr);
      // Hands the level back as the exit status, the one value the parent needs; Lgr is not
      // called, so the directory /nowhere is not touched.
      _exit(static_cast<int>(lgr.level()));
    }});
    EXPECT_EQ(r.status, static_cast<int>(c.want)) << c.setting;
  }
}

TEST(Lgr, ConcurrentProcessesAppendWholeLines) {
  TempDir dir;
  constexpr int children = 20, entriesEach = 250;
  const std::string pad(700, 'p');  // lines well past a pipe-sized chunk
  // The children wait at a gate so that their first calls race to create the file.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<e2e::Spawn> loggers(children);
  std::vector<e2e::Child> running;
  for (int child = 0; child < children; ++child) {
    loggers[child].out = loggers[child].err = {e2e::Stream::inherit};
    loggers[child].body = [&, child] {
      // Each child must drop its inherited write end: the read below ends only when every copy is
      // closed, and a child holding its own would wait forever.
      close(gate[1]);
      applySettings({dir / ""});
      char byte;
      // Nothing is ever written to the pipe: read returns 0 at end of file, when the gate opens,
      // and -1 with EINTR is merely tried again.
      while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      for (int n = 0; n < entriesEach; ++n) {
        Lgr({"info",
             {{"child", std::to_string(child)}, {"n", std::to_string(n)}, {"pad", pad}},
             "entry"});
      }
      return 0;
    };
    running.push_back(e2e::start(loggers[child]));
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate
  for (int child = 0; child < children; ++child) {
    EXPECT_EQ(e2e::finish(running[child], loggers[child]).status, 0);
  }
  std::istringstream lines(readFile(dir / "log"));
  // The fields come in key order because Fields is a std::map. timePattern has no groups of its
  // own, so groups 1 and 2 are child and n.
  const std::regex line(timePattern + "level=info msg=entry child=(\\d+) n=(\\d+) pad=" + pad);
  std::set<std::pair<int, int>> seen;
  int count = 0;
  for (std::string l; std::getline(lines, l); ++count) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << "line " << count << ": " << l.substr(0, 120);
    seen.emplace(std::stoi(m[1]), std::stoi(m[2]));
  }
  // 20 children with 250 entries each make 5000 lines. The count alone would miss a lost line made
  // up for by a doubled one; the set of distinct pairs catches that.
  EXPECT_EQ(count, children * entriesEach);
  EXPECT_EQ(seen.size(), static_cast<size_t>(children * entriesEach));
}

}  // namespace
}  // namespace logger
