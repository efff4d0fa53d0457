// The real binary under concurrency, kills, size limits and file systems
// without unnamed files or hard links: a host file or config.toml is always
// whole or absent, and every loser of a race is told so.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

const std::string formReady = "define database";

e2e::Run commandRun(const std::string& word) {
  e2e::Run run;
  run.args = {word};
  return run;
}

e2e::Run addRun() {
  e2e::Run run;
  run.args = {"add"};
  run.env["TERM"] = "xterm-256color";
  return run;
}

// The keys that fill the form and press Save.
std::string fillAndSave(const std::string& host) { return host + "\tdb\tuser\tpw\t\r"; }

std::string hostFile(const std::string& host) {
  return "{\n \"secret\": \"pw\",\n \"hostname\": \"" + host +
         "\",\n \"databaseName\": \"db\",\n \"username\": \"user\"\n}";
}

const std::string& configToml(const std::string& home) {
  static std::string text;
  text = "configdirectory = \"" + home + "/.pellorin/config\"\n" + "confighome = \".pellorin\"\n" +
         "hostsdirectory = \"" + home + "/.pellorin/hosts\"\n" + "logfile = \"log\"\n" +
         "loglevel = \"debug\"\n" + "logsdirectory = \"" + home + "/.pellorin/logs\"\n";
  return text;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  return names;
}

// Starts `n` forms in one HOME and waits until every one is drawn.
std::vector<std::unique_ptr<e2e::PtyProcess>> startForms(int n, const e2e::TempDir& home) {
  std::vector<std::unique_ptr<e2e::PtyProcess>> forms;
  for (int i = 0; i < n; ++i)
    forms.push_back(std::make_unique<e2e::PtyProcess>(addRun(), home.path()));
  for (auto& f : forms) EXPECT_TRUE(f->waitFor(formReady)) << f->output();
  return forms;
}

TEST(Reliability, ManyProcessesAddingOneNameSaveExactlyOnce) {
  e2e::TempDir home;
  auto forms = startForms(12, home);
  for (auto& f : forms) f->send(fillAndSave("orders-db"));
  int saved = 0, refused = 0;
  for (auto& f : forms) {
    int status = f->wait(20000);
    if (status == 0) ++saved;
    if (status == 1 &&
        f->output().find("duplicate hostname used. unable to save config, please retry.") !=
            std::string::npos) {
      ++refused;
    }
  }
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(refused, 11);
  EXPECT_EQ(entries(home / ".pellorin/hosts"), std::vector<std::string>{"orders-db"});
  EXPECT_EQ(e2e::readFile(home / ".pellorin/hosts/orders-db"), hostFile("orders-db"));
}

TEST(Reliability, ManyProcessesAddingDifferentNamesAllSave) {
  e2e::TempDir home;
  const int n = 12;
  auto forms = startForms(n, home);
  for (int i = 0; i < n; ++i) forms[i]->send(fillAndSave("host-" + std::to_string(i)));
  for (auto& f : forms) EXPECT_EQ(f->wait(20000), 0) << f->output();
  for (int i = 0; i < n; ++i) {
    std::string host = "host-" + std::to_string(i);
    EXPECT_EQ(e2e::readFile(home / (".pellorin/hosts/" + host)), hostFile(host));
  }
  // Every save logged one whole line.
  std::string log = e2e::readFile(home / ".pellorin/logs/log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_NE(log.find(" level=info msg=created file=host-" + std::to_string(i) + "\n"),
              std::string::npos);
  }
}

TEST(Reliability, KilledWhileSavingLeavesNoPartialHostFile) {
  std::mt19937 random(12345);
  for (int round = 0; round < 15; ++round) {
    e2e::TempDir home;
    e2e::PtyProcess form(addRun(), home.path());
    ASSERT_TRUE(form.waitFor(formReady));
    form.send(fillAndSave("orders-db"));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    kill(form.pid(), SIGKILL);
    form.wait();
    for (const std::string& name : entries(home / ".pellorin/hosts")) {
      EXPECT_EQ(name, "orders-db");
      EXPECT_EQ(e2e::readFile(home / (".pellorin/hosts/" + name)), hostFile("orders-db"));
    }
  }
}

TEST(Reliability, KilledWhileStartingLeavesNoPartialConfigFile) {
  std::mt19937 random(54321);
  for (int round = 0; round < 30; ++round) {
    e2e::TempDir home;
    e2e::PtyProcess load(commandRun("load"), home.path());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    kill(load.pid(), SIGKILL);
    load.wait();
    for (const std::string& name : entries(home / ".pellorin/config")) {
      EXPECT_EQ(name, "config.toml");
      EXPECT_EQ(e2e::readFile(home / ".pellorin/config/config.toml"), configToml(home.path()));
    }
  }
}

TEST(Reliability, SizeLimitDuringWritesLeavesNothingHalfWritten) {
  e2e::TempDir home;
  // config.toml does not fit: it is absent afterwards, and the run goes on.
  e2e::Run load = commandRun("load");
  load.fileSizeLimit = 64;
  e2e::Outcome out = e2e::run(load, home.path());
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.out.find("load called\n"), std::string::npos);
  EXPECT_FALSE(e2e::exists(home / ".pellorin/config/config.toml"));

  // The host file does not fit: a fatal report naming it, nothing at its path.
  e2e::Run add = addRun();
  add.fileSizeLimit = 32;
  {
    e2e::PtyProcess form(add, home.path());
    ASSERT_TRUE(form.waitFor(formReady));
    form.send(fillAndSave("orders-db"));
    EXPECT_EQ(form.wait(), 1);
    EXPECT_NE(
        form.output().find("write " + home.path() + "/.pellorin/hosts/orders-db: file too large"),
        std::string::npos)
        << form.output();
  }
  EXPECT_TRUE(entries(home / ".pellorin/hosts").empty());

  // Without the limit the same name saves.
  e2e::PtyProcess retry(addRun(), home.path());
  ASSERT_TRUE(retry.waitFor(formReady));
  retry.send(fillAndSave("orders-db"));
  EXPECT_EQ(retry.wait(), 0) << retry.output();
  EXPECT_EQ(e2e::readFile(home / ".pellorin/hosts/orders-db"), hostFile("orders-db"));
  EXPECT_EQ(e2e::readFile(home / ".pellorin/config/config.toml"), configToml(home.path()));

  // The log line does not fit: the host is saved, the log keeps what it had.
  const std::string log =
      e2e::readFile(home / ".pellorin/logs/log") + std::string(2000, 'x') + "\n";
  e2e::writeFile(home / ".pellorin/logs/log", log);
  add.fileSizeLimit = 1024;
  e2e::PtyProcess logged(add, home.path());
  ASSERT_TRUE(logged.waitFor(formReady));
  logged.send(fillAndSave("sales-db"));
  EXPECT_EQ(logged.wait(), 0) << logged.output();
  EXPECT_NE(logged.output().find("Failed to write to log, write " + home.path() +
                                 "/.pellorin/logs/log: file too large"),
            std::string::npos)
      << logged.output();
  EXPECT_EQ(e2e::readFile(home / ".pellorin/hosts/sales-db"), hostFile("sales-db"));
  EXPECT_EQ(e2e::readFile(home / ".pellorin/logs/log"), log);
}

// A log file setting with slashes names directories below the logs
// directory. In one that others can write to, a symbolic link planted as
// such a directory could point the log at a file of ours: it is not
// followed, as a link at the file's own name is not. In our own directories
// links are followed.
TEST(Reliability, LogFileBelowALinkInADirectoryOthersCanWriteToIsNotOpened) {
  struct Case {
    const char* name;
    mode_t mode;          // of the directory holding the link
    bool otherOwner;      // that directory belongs to user 65534 (needs root)
    const char* logfile;  // the link is its next to last component
    bool follows;
  };
  std::vector<Case> cases = {
      {"own directory", 0755, false, "sub/app.log", true},
      {"world writable", 0777, false, "sub/app.log", false},
      {"group writable", 0775, false, "sub/app.log", false},
      {"world writable, two levels down", 0777, false, "deeper/sub/app.log", false},
  };
  if (geteuid() == 0) cases.push_back({"another user's", 0755, true, "sub/app.log", false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempDir home;
    const std::string logs = home / "logs";
    const std::string logfile = c.logfile;
    const std::string holder = logs + ("/" + logfile).substr(0, logfile.rfind("sub/"));
    std::filesystem::create_directories(holder);
    std::filesystem::create_directory(home / "mine");
    e2e::writeFile(home / "mine/app.log", "mine\n");
    ASSERT_EQ(symlink((home / "mine").c_str(), (holder + "/sub").c_str()), 0);
    ASSERT_EQ(chmod(holder.c_str(), c.mode), 0);
    if (c.otherOwner) {
      ASSERT_EQ(lchown(holder.c_str(), 65534, 65534), 0);
    }

    e2e::Run add = addRun();
    add.env["LOGSDIRECTORY"] = logs;
    add.env["LOGFILE"] = logfile;
    e2e::PtyProcess form(add, home.path());
    ASSERT_TRUE(form.waitFor(formReady)) << form.output();
    form.send(fillAndSave("orders-db"));
    EXPECT_EQ(form.wait(), 0) << form.output();
    EXPECT_EQ(e2e::readFile(home / ".pellorin/hosts/orders-db"), hostFile("orders-db"));
    const std::string refused =
        "open " + logs + "/" + logfile + ": a symbolic link in a directory others can write to\r\n";
    const std::string log = e2e::readFile(home / "mine/app.log");
    if (c.follows) {
      EXPECT_EQ(form.output().find(refused), std::string::npos) << form.output();
      EXPECT_NE(log.find(" level=info msg=created file=orders-db\n"), std::string::npos) << log;
    } else {
      EXPECT_NE(form.output().find(refused), std::string::npos) << form.output();
      EXPECT_NE(form.output().find("Failed to log to file, using default stderr"),
                std::string::npos);
      EXPECT_EQ(log, "mine\n");
    }
  }
}

// Runs a command to its end; its exit status, or -1 when it could not start.
// Its output goes to a file, not a pipe: a daemon it starts may keep it open.
int runTool(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::string outPath = std::filesystem::temp_directory_path() / "pellorin-tool-XXXXXX";
  int outFd = mkstemp(outPath.data());
  e2e::Spawn tool;
  tool.argv = args;
  tool.out = {e2e::Stream::descriptor, outFd};
  tool.err = {e2e::Stream::withStdout};
  int status = -1;
  std::string text;
  try {
    status = e2e::spawn(tool).status;
    text = e2e::readFile(outPath);
  } catch (const std::runtime_error& e) {
    text = e.what();  // why it could not start
  }
  close(outFd);
  if (output) *output = text;
  unlink(outPath.c_str());
  return status;
}

// A FUSE mount of `store` at `at` (bindfs): a file system without unnamed
// temporary files, as network and FUSE file systems often are.
class FuseMount {
 public:
  FuseMount(const std::string& store, const std::string& at) : at_(at) {
    std::filesystem::create_directories(store);
    std::filesystem::create_directories(at);
    std::string out;
    mounted_ = runTool({"bindfs", store, at}, &out) == 0;
    if (!mounted_) reason_ = "cannot mount a FUSE file system with bindfs: " + out;
  }
  ~FuseMount() {
    if (mounted_) runTool({"fusermount3", "-u", "-z", at_});
  }
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string at_;
  bool mounted_ = false;
  std::string reason_;
};

// The words that run a program under strace with `injections` (its -e
// inject= rules); empty with *reason when strace cannot trace here.
std::vector<std::string> underStrace(const std::vector<std::string>& injections,
                                     std::string* reason) {
  std::string out;
  int status = runTool({"strace", "-f", "-qq", "-o", "/dev/null", "true"}, &out);
  if (status != 0) {
    *reason = "strace cannot trace here: " + out;
    return {};
  }
  std::vector<std::string> words = {"-f", "-qq", "-o", "/dev/null"};
  for (const std::string& rule : injections) {
    words.push_back("-e");
    words.push_back("inject=" + rule);
  }
  return words;
}

// Every hard link refused, as on a file system that has none.
const std::string noHardLinks = "link,linkat:error=EPERM";

std::vector<std::string> withoutHardLinks(std::string* reason) {
  return underStrace({noHardLinks}, reason);
}

e2e::Run traced(e2e::Run run, const std::vector<std::string>& straceWords) {
  std::vector<std::string> args = straceWords;
  args.push_back(PELLORIN_BINARY);
  args.insert(args.end(), run.args.begin(), run.args.end());
  run.program = "/usr/bin/strace";
  run.args = args;
  run.env["ASAN_OPTIONS"] = "detect_leaks=0";  // leak checking cannot work under a tracer
  return run;
}

e2e::Run addWithoutHardLinks(const std::vector<std::string>& straceWords) {
  return traced(addRun(), straceWords);
}

TEST(Reliability, SavingWorksWhereHardLinksAreRefused) {
  std::string reason;
  std::vector<std::string> strace = withoutHardLinks(&reason);
  if (strace.empty()) GTEST_SKIP() << reason;
  for (bool fuse : {false, true}) {
    SCOPED_TRACE(fuse ? "FUSE" : "local file system");
    e2e::TempDir home;
    std::unique_ptr<FuseMount> mount;
    if (fuse) {
      mount = std::make_unique<FuseMount>(home / "store", home / ".pellorin");
      if (!mount->mounted()) GTEST_SKIP() << mount->reason();
    }
    e2e::Umask mask(022);
    e2e::PtyProcess form(addWithoutHardLinks(strace), home.path());
    ASSERT_TRUE(form.waitFor(formReady)) << form.output();
    form.send(fillAndSave("orders-db"));
    EXPECT_EQ(form.wait(20000), 0) << form.output();
    EXPECT_EQ(entries(home / ".pellorin/hosts"), std::vector<std::string>{"orders-db"});
    EXPECT_EQ(e2e::readFile(home / ".pellorin/hosts/orders-db"), hostFile("orders-db"));
    EXPECT_EQ(e2e::modeOf(home / ".pellorin/hosts/orders-db"), 0600u);
    EXPECT_EQ(entries(home / ".pellorin/config"), std::vector<std::string>{"config.toml"});
    EXPECT_EQ(e2e::readFile(home / ".pellorin/config/config.toml"), configToml(home.path()));

    // Still exclusive: the same name again is a duplicate.
    e2e::PtyProcess again(addWithoutHardLinks(strace), home.path());
    ASSERT_TRUE(again.waitFor(formReady));
    again.send(fillAndSave("orders-db"));
    EXPECT_EQ(again.wait(20000), 1) << again.output();
    EXPECT_EQ(e2e::readFile(home / ".pellorin/hosts/orders-db"), hostFile("orders-db"));
  }
}

// Saves and starts killed at random moments on a file system without
// unnamed files leave no file holding the password but a saved host, and no
// name taken for good: at most a file still marked (mode 0200) at the saved
// name, which the next save (or start, for config.toml) takes away.
TEST(Reliability, KilledSavesWithoutUnnamedFilesLeaveNoSecretAndNoBlockedName) {
  e2e::TempDir home;
  FuseMount mount(home / "store", home / ".pellorin");
  if (!mount.mounted()) GTEST_SKIP() << mount.reason();
  const std::string hosts = home / ".pellorin/hosts", config = home / ".pellorin/config";
  std::mt19937 random(2468);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::error_code ec;
    std::filesystem::remove_all(hosts, ec);
    std::filesystem::remove_all(config, ec);
    e2e::PtyProcess form(addRun(), home.path());
    ASSERT_TRUE(form.waitFor(formReady)) << form.output();
    form.send(fillAndSave("orders-db"));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
    kill(form.pid(), SIGKILL);
    form.wait();
    for (const std::string& name : entries(hosts)) {
      EXPECT_EQ(name, "orders-db");
      std::string content = e2e::readFile(hosts + "/" + name);
      EXPECT_TRUE(content.empty() || content == hostFile("orders-db")) << content;
    }
    for (const std::string& name : entries(config)) {
      EXPECT_EQ(name, "config.toml");
      std::string content = e2e::readFile(config + "/" + name);
      EXPECT_TRUE(content.empty() || content == configToml(home.path())) << content;
    }
    // Still marked (mode 0200), the file is a leftover, whatever it holds.
    bool saved = e2e::exists(hosts + "/orders-db") && e2e::modeOf(hosts + "/orders-db") != 0200;
    e2e::PtyProcess next(addRun(), home.path());
    ASSERT_TRUE(next.waitFor(formReady)) << next.output();
    next.send(fillAndSave("orders-db"));
    EXPECT_EQ(next.wait(20000), saved ? 1 : 0) << next.output();
    EXPECT_EQ(entries(hosts), std::vector<std::string>{"orders-db"});
    EXPECT_EQ(e2e::readFile(hosts + "/orders-db"), hostFile("orders-db"));
    EXPECT_EQ(e2e::readFile(config + "/config.toml"), configToml(home.path()));
  }
}

// A fault strace injects into a save, and the reason the failed save gives.
struct InjectedFault {
  const char* name;
  std::vector<std::string> injections;
  std::vector<std::string> onlyAt;  // paths below home: inject only into calls on these
  const char* reason;
};

// A save whose system calls fail ends in the writer's fatal report with
// status 1, logs no "created" and leaves nothing at the host's name.
void expectTheSaveFails(const InjectedFault& fault) {
  SCOPED_TRACE(fault.name);
  std::string reason;
  std::vector<std::string> strace = underStrace(fault.injections, &reason);
  ASSERT_FALSE(strace.empty()) << reason;
  e2e::TempDir home;
  ASSERT_EQ(e2e::run(commandRun("load"), home.path()).status, 0);
  for (const std::string& path : fault.onlyAt) {
    strace.push_back("-P");
    strace.push_back(home / path);
  }
  e2e::PtyProcess form(traced(addRun(), strace), home.path());
  ASSERT_TRUE(form.waitFor(formReady)) << form.output();
  form.send(fillAndSave("orders-db"));
  EXPECT_EQ(form.wait(20000), 1) << form.output();
  EXPECT_NE(form.output().find(" write " + home.path() +
                               "/.pellorin/hosts/orders-db: " + fault.reason + "\r\n"),
            std::string::npos)
      << form.output();
  EXPECT_TRUE(entries(home / ".pellorin/hosts").empty());
  EXPECT_EQ(e2e::readFile(home / ".pellorin/logs/log").find("msg=created"), std::string::npos);
}

// On the normal path and where hard links are refused. With config.toml in
// place, a save syncs the new file, then its directory. Where links are
// refused it syncs the unnamed file first, then the file made in place and
// its directory.
TEST(Reliability, InjectedFaultsFailTheSaveAndLeaveNoName) {
  std::string reason;
  if (underStrace({}, &reason).empty()) GTEST_SKIP() << reason;
  const InjectedFault faults[] = {
      {"sync of the file", {"fsync:error=EIO:when=1"}, {}, "input/output error"},
      {"sync of the directory", {"fsync:error=EIO:when=2"}, {}, "input/output error"},
      {"in place: sync of the file",
       {noHardLinks, "fsync:error=EIO:when=2"},
       {},
       "input/output error"},
      {"in place: sync of the directory",
       {noHardLinks, "fsync:error=EIO:when=3"},
       {},
       "input/output error"},
  };
  for (const InjectedFault& fault : faults) expectTheSaveFails(fault);
}

// A directory that cannot be opened for its sync, for any reason but a lack
// of permission, fails the save too. On the hosts directory the unnamed
// file's open comes first, then the open to sync it; in place, the file's
// own open comes between.
TEST(Reliability, ADirectoryThatCannotBeOpenedForItsSyncFailsTheSave) {
  std::string reason;
  if (underStrace({}, &reason).empty()) GTEST_SKIP() << reason;
  // strace tells the calls on a path apart by reading the path from the
  // process's memory, which `add` keeps from every other user but root by
  // making itself not dumpable.
  if (geteuid() != 0) {
    GTEST_SKIP() << "strace reads the paths of a process that is not dumpable only as root";
  }
  const std::string hosts = ".pellorin/hosts", host = ".pellorin/hosts/orders-db";
  const InjectedFault faults[] = {
      {"open of the directory", {"openat:error=EMFILE:when=2"}, {hosts}, "too many open files"},
      {"in place: open of the directory",
       {noHardLinks, "openat:error=EMFILE:when=3"},
       {hosts, host},
       "too many open files"},
  };
  for (const InjectedFault& fault : faults) expectTheSaveFails(fault);
}

// A name that exists is a duplicate unless it holds what only an interrupted
// save leaves: a file of ours, writable by its owner alone. An empty
// file the user made stays as it is, at a host's name and at config.toml.
TEST(Reliability, OnlyALeftoverOfAnInterruptedSaveIsReplaced) {
  std::string reason;
  std::vector<std::string> strace = withoutHardLinks(&reason);
  if (strace.empty()) GTEST_SKIP() << reason;
  struct Case {
    const char* name;
    mode_t mode;  // of the empty file at both names
    bool replaced;
  };
  const Case cases[] = {
      {"made by the user", 0644, false},
      {"made by the user, owner only", 0600, false},
      {"no permissions", 0000, false},
      {"left by an interrupted save", 0200, true},
  };
  e2e::Umask mask(022);
  // Size first: a file without read permission cannot be read unprivileged.
  auto content = [](const std::string& path) {
    return std::filesystem::file_size(path) == 0 ? "" : e2e::readFile(path);
  };
  for (bool inPlace : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ""));
      e2e::TempDir home;
      ASSERT_EQ(e2e::run(commandRun("load"), home.path()).status, 0);
      const std::string host = home / ".pellorin/hosts/mine";
      const std::string config = home / ".pellorin/config/config.toml";
      for (const std::string& path : {host, config}) {
        std::filesystem::remove(path);
        e2e::writeFile(path, "");
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      }

      e2e::Outcome load =
          e2e::run(inPlace ? traced(commandRun("load"), strace) : commandRun("load"), home.path());
      EXPECT_EQ(load.status, 0) << load.out << load.err;
      EXPECT_EQ(content(config), c.replaced ? configToml(home.path()) : "");
      EXPECT_EQ(e2e::modeOf(config), c.replaced ? 0644u : c.mode);

      e2e::PtyProcess form(inPlace ? addWithoutHardLinks(strace) : addRun(), home.path());
      ASSERT_TRUE(form.waitFor(formReady)) << form.output();
      form.send(fillAndSave("mine"));
      EXPECT_EQ(form.wait(20000), c.replaced ? 0 : 1) << form.output();
      EXPECT_EQ(form.output().find("duplicate hostname used") != std::string::npos, !c.replaced)
          << form.output();
      EXPECT_EQ(content(host), c.replaced ? hostFile("mine") : "");
      EXPECT_EQ(e2e::modeOf(host), c.replaced ? 0600u : c.mode);
    }
  }
}

}  // namespace
