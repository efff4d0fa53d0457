// The directory tree under the home directory, end to end through `load`,
// the plainest command that reaches the bootstrap.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "harness.h"

namespace {

const std::string cannotWrite =
    "error occurred writing config files, may not have correct permissions\n";

e2e::Outcome load(const std::string& home, bool unprivileged = false,
                  std::map<std::string, std::optional<std::string>> env = {}) {
  e2e::Run how;
  how.args = {"load"};
  how.env = std::move(env);
  how.unprivileged = unprivileged;
  return e2e::run(how, home);
}

void makeDirectory(const std::string& path, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

TEST(Bootstrap, FirstRunCreatesTheTreeLessTheUmaskAndASecondRunChangesNothing) {
  e2e::TempDir home;
  {
    e2e::Umask mask(027);
    e2e::Outcome o = load(home.path());
    EXPECT_EQ(o.out, "load called\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
  }
  for (const char* dir : {".pellorin", ".pellorin/logs", ".pellorin/hosts", ".pellorin/config"}) {
    EXPECT_EQ(e2e::modeOf(home / dir), 0750u) << dir;
  }
  // Existing directories keep their modes.
  ASSERT_EQ(chmod((home / ".pellorin/hosts").c_str(), 0700), 0);
  e2e::Outcome again = load(home.path());
  EXPECT_EQ(again.out, "load called\n");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(e2e::modeOf(home / ".pellorin/hosts"), 0700u);
  EXPECT_EQ(e2e::modeOf(home / ".pellorin"), 0750u);
}

TEST(Bootstrap, OnlyWhatIsMissingIsCreated) {
  e2e::TempDir home;
  makeDirectory(home / ".pellorin", 0700);
  makeDirectory(home / ".pellorin/logs", 0711);
  makeDirectory(home / ".pellorin/config", 0700);
  e2e::Umask mask(022);
  e2e::Outcome o = load(home.path());
  EXPECT_EQ(o.out, "load called\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(e2e::modeOf(home / ".pellorin"), 0700u);
  EXPECT_EQ(e2e::modeOf(home / ".pellorin/logs"), 0711u);
  EXPECT_EQ(e2e::modeOf(home / ".pellorin/hosts"), 0755u);
}

TEST(Bootstrap, PathsThatExistAsOtherThingsAreLeftAlone) {
  {
    // A regular file: its subdirectories cannot be queried, which is not "missing".
    e2e::TempDir home;
    e2e::writeFile(home / ".pellorin", "not a directory");
    e2e::Outcome o = load(home.path());
    EXPECT_EQ(o.out, "load called\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(e2e::readFile(home / ".pellorin"), "not a directory");
  }
  {
    // logs as a file; hosts and config are still made.
    e2e::TempDir home;
    makeDirectory(home / ".pellorin", 0755);
    e2e::writeFile(home / ".pellorin/logs", "x");
    e2e::Outcome o = load(home.path());
    EXPECT_EQ(o.out, "load called\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(e2e::readFile(home / ".pellorin/logs"), "x");
    EXPECT_EQ(e2e::modeOf(home / ".pellorin/hosts") & 0700, 0700u);
    EXPECT_EQ(e2e::modeOf(home / ".pellorin/config") & 0700, 0700u);
  }
  {
    // Subdirectories that cannot be searched are passed over without a message.
    e2e::TempDir home;
    ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
    makeDirectory(home / ".pellorin", 0600);
    e2e::Outcome o = load(home.path(), true);
    EXPECT_EQ(o.out, "load called\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(e2e::exists(home / ".pellorin/logs"));
  }
}

TEST(Bootstrap, DanglingLinkCannotBeCreated) {
  e2e::TempDir home;
  ASSERT_EQ(symlink("nowhere", (home / ".pellorin").c_str()), 0);
  e2e::Outcome o = load(home.path());
  EXPECT_EQ(o.out, cannotWrite + "mkdir " + home.path() + "/.pellorin: file exists\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 1);
  EXPECT_FALSE(e2e::exists(home / "nowhere"));

  // The home directory is joined as given: a trailing separator stays in the path.
  e2e::Outcome slash = load(home.path() + "/");
  EXPECT_EQ(slash.out, cannotWrite + "mkdir " + home.path() + "//.pellorin: file exists\n");
  EXPECT_EQ(slash.status, 1);
}

TEST(Bootstrap, HomeWithTrailingSeparatorOrNotYetThere) {
  e2e::TempDir base;
  e2e::Outcome o = load(base.path() + "/");
  EXPECT_EQ(o.out, "load called\n");
  EXPECT_TRUE(e2e::exists(base / ".pellorin/config"));

  e2e::Outcome fresh = load(base / "new/home");
  EXPECT_EQ(fresh.out, "load called\n");
  EXPECT_EQ(fresh.status, 0);
  EXPECT_TRUE(e2e::exists(base / "new/home/.pellorin/logs"));
}

TEST(Bootstrap, SettingsDoNotMoveTheTree) {
  e2e::TempDir home;
  e2e::Outcome o = load(home.path(), false,
                        {{"CONFIGHOME", "other"},
                         {"HOSTSDIRECTORY", home / "elsewhere/hosts"},
                         {"LOGSDIRECTORY", home / "elsewhere/logs"},
                         {"CONFIGDIRECTORY", home / "elsewhere/config"}});
  EXPECT_EQ(o.out, "load called\n");
  EXPECT_EQ(o.status, 0);
  for (const char* dir : {".pellorin/logs", ".pellorin/hosts", ".pellorin/config"}) {
    EXPECT_TRUE(e2e::exists(home / dir)) << dir;
  }
  EXPECT_FALSE(e2e::exists(home / "elsewhere"));
  EXPECT_FALSE(e2e::exists(home / "other"));
}

TEST(Bootstrap, HomeThatCannotBeWritten) {
  e2e::TempDir base;
  ASSERT_EQ(chmod(base.path().c_str(), 0555), 0);  // searchable, not writable
  const struct {
    std::string home;
    std::string failed;  // the directory named in the message
  } cases[] = {
      {base.path(), base / ".pellorin"},
      {base.path() + "/", base.path() + "//.pellorin"},
      // A missing home is named as spelled, with its trailing separator.
      {base / "new/", base / "new/"},
  };
  for (const auto& c : cases) {
    e2e::Outcome o = load(c.home, true);
    EXPECT_EQ(o.out, cannotWrite + "mkdir " + c.failed + ": permission denied\n") << c.home;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 1);
  }
  EXPECT_FALSE(e2e::exists(base / ".pellorin"));
  EXPECT_FALSE(e2e::exists(base / "new"));
}

TEST(Bootstrap, WithoutHomeTheAccountEntryIsUsed) {
  if (std::optional<std::string> why = e2e::userIdsUnavailable()) GTEST_SKIP() << *why;
  // uid 65534 has an account home that does not exist in a directory it cannot write.
  const passwd* account = getpwuid(65534);
  ASSERT_NE(account, nullptr);
  const std::string accountHome = account->pw_dir;
  ASSERT_FALSE(e2e::exists(accountHome)) << accountHome;
  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    e2e::Run how;
    how.args = {"load"};
    how.env = {{"HOME", value}};
    how.uid = 65534;
    e2e::Outcome o = e2e::run(how, "");
    EXPECT_EQ(o.out, cannotWrite + "mkdir " + accountHome + ": permission denied\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 1);
  }
}

// A path holding control characters (here from HOME or --config) is printed
// with each of them as a visible escape, so it cannot command the terminal.
TEST(Bootstrap, ControlCharactersInPathsArePrintedVisibly) {
  const std::string raw = "\x1b]0;title\a\x1b[2J\xc2\x9b";
  const std::string shown = "\\x1b]0;title\\x07\\x1b[2J\\u009b";
  e2e::TempDir base;
  const std::string home = base / raw;
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);

  ASSERT_EQ(symlink("nowhere", (home + "/.pellorin").c_str()), 0);
  e2e::Outcome o = load(home);
  EXPECT_EQ(o.out, cannotWrite + "mkdir " + (base / shown) + "/.pellorin: file exists\n");
  EXPECT_EQ(o.status, 1);
  ASSERT_EQ(unlink((home + "/.pellorin").c_str()), 0);

  ASSERT_EQ(load(home).status, 0);  // builds the tree
  e2e::writeFile(home + "/.pellorin/config/.config.json", "{}");
  o = load(home);
  EXPECT_EQ(o.out, "Using config file: " + (base / shown) + "/.pellorin/config/.config.json\n" +
                       "load called\n");
  EXPECT_EQ(o.status, 0);

  e2e::Run named;
  named.args = {"load", "--config", home + "/missing.json"};
  o = e2e::run(named, home);
  EXPECT_EQ(o.err.rfind("pellorin: config file " + (base / shown) + "/missing.json: ", 0), 0u)
      << o.err;
  EXPECT_EQ(o.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(o.status, 1);
}

// config.toml is never written empty, so an empty one with mode 0200 is what
// an interrupted write left where hard links are refused: the next run
// writes it whole.
TEST(Bootstrap, EmptyConfigFileLeftByAnInterruptedWriteIsWrittenAgain) {
  e2e::TempDir home;
  ASSERT_EQ(load(home.path()).status, 0);
  const std::string toml = home / ".pellorin/config/config.toml";
  const std::string written = e2e::readFile(toml);
  ASSERT_FALSE(written.empty());
  e2e::writeFile(toml, "");
  ASSERT_EQ(chmod(toml.c_str(), 0200), 0);
  e2e::Outcome o = load(home.path());
  EXPECT_EQ(o.out, "load called\n");
  EXPECT_EQ(e2e::readFile(toml), written);
}

}  // namespace
