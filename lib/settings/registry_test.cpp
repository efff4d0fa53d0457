/*
 * Drives the registry through its public calls, with real files in a temporary directory and real
 * variables in the process environment. Most tests build a registry with the searching helper,
 * write files, read them and compare the text values and the recorded path. Environment variables,
 * the working directory and the umask belong to the whole process, so tests that change them put
 * them back: Env does so when its scope ends, the others by hand.
 */
#include "settings/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "temp_dir.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

// The tests' temporary directory, with a writer of files in it.
struct Dir : e2e::TempDir {
  void write(const std::string& name, const std::string& content) const {
    std::ofstream(*this / name, std::ios::binary) << content;
  }
};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Sets or unsets an environment variable for one test.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the setenv or unsetenv below may invalidate
    // the pointer that getenv returned.
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // Nested guards on one name unwind in reverse order, so the inner one brings back what the outer
  // one had set.
  ~Env() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  // Just the pointer is kept, so the name must outlive the guard; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// A registry searching `dir` for ".config" with the given defaults.
Registry searching(const Dir& dir) {
  Registry r;
  r.addConfigPath(dir.path());
  r.setConfigName(".config");
  r.setDefault("logLevel", "debug");
  // A default that isn't empty lets a test tell an empty text in the file from a missing key.
  r.setDefault("logfile", "log");
  // With the environment turned on, a LOGLEVEL set outside the test run would win over file and
  // default, which is why callers unset it with Env.
  r.automaticEnv();
  return r;
}

TEST(Registry, PrecedenceEnvironmentThenFileThenDefaults) {
  Dir dir;
  // The mixed-case key in the file must be found by lower-case and upper-case lookups alike.
  dir.write(".config.yaml", "LogLevel: info\nlogfile: \"\"\ncount: 3\n");
  Registry r = searching(dir);
  Env unset("LOGLEVEL", nullptr), unsetFile("LOGFILE", nullptr);
  ASSERT_TRUE(r.readInConfig().ok());
  EXPECT_EQ(r.getString("loglevel"), "info");
  EXPECT_EQ(r.getString("LOGLEVEL"), "info");
  EXPECT_EQ(r.getString("logfile"), "");  // an empty text in the file still counts
  EXPECT_EQ(r.getString("count"), "3");
  {
    Env warn("LOGLEVEL", "warn");
    EXPECT_EQ(r.getString("logLevel"), "warn");  // looked up anew, never cached
  }
  EXPECT_EQ(r.getString("logLevel"), "info");
  {
    Env empty("LOGLEVEL", "");
    EXPECT_EQ(r.getString("logLevel"), "info");  // an empty variable is passed over
  }
  EXPECT_EQ(r.getString("unknown"), "");
  EXPECT_FALSE(r.get("unknown").has_value());
}

TEST(Registry, EnvironmentOnlyWhenTurnedOn) {
  Env set("LOGLEVEL", "warn");
  Registry r;
  r.setDefault("logLevel", "debug");
  EXPECT_EQ(r.getString("loglevel"), "debug");
  r.automaticEnv();
  EXPECT_EQ(r.getString("loglevel"), "warn");
  EXPECT_EQ(r.getString("other"), "");
  Env other("OTHER", "x");
  EXPECT_EQ(r.getString("Other"), "x");  // any key, default or not
}

TEST(Registry, NullInTheFileFallsBackToTheDefault) {
  Dir dir;
  dir.write(".config.json", R"({"loglevel": null, "nested": {"Key": 1.5}})");
  Registry r = searching(dir);
  Env unset("LOGLEVEL", nullptr);
  ASSERT_TRUE(r.readInConfig().ok());
  EXPECT_EQ(r.getString("loglevel"), "debug");
  EXPECT_EQ(r.getString("Nested.KEY"), "1.5");
  EXPECT_EQ(r.getString("nested"), "");  // a table has no text form
  // The nested table is listed by its leaf alone, and loglevel, held by both tables, appears once.
  EXPECT_EQ(r.allKeys(), (std::vector<std::string>{"logfile", "loglevel", "nested.key"}));
}

TEST(Registry, SearchOrderAndFailures) {
  // In order: json is tried before yaml; a directory with a matching name is passed over; a broken
  // first match ends the search with an error instead of moving on to the yaml file; ini is
  // accepted; a name without the leading dot, without an extension or with an upper-case one
  // doesn't match; prop is chosen over env.
  struct {
    std::vector<std::pair<std::string, std::string>> files;  // "" content: a directory
    const char* used;                                        // "" when none is found
    bool ok;
  } cases[] = {
      {{{".config.yaml", "loglevel: y"}, {".config.json", R"({"loglevel":"j"})"}},
       ".config.json",
       true},
      {{{".config.json", ""}, {".config.toml", "loglevel = 't'"}}, ".config.toml", true},
      {{{".config.json", "{broken"}, {".config.yaml", "loglevel: y"}}, ".config.json", false},
      {{{".config.ini", "loglevel = i"}}, ".config.ini", true},
      {{{"config.toml", "loglevel = 'w'"}, {".config", "{}"}, {".config.JSON", "{}"}}, "", false},
      {{{".config.env", "LOGLEVEL=e"}, {".config.prop", "loglevel=p"}}, ".config.prop", true},
  };
  Env unset("LOGLEVEL", nullptr);
  for (const auto& c : cases) {
    Dir dir;
    for (const auto& [name, content] : c.files) {
      content.empty() ? (void)fs::create_directory(dir / name) : dir.write(name, content);
    }
    Registry r = searching(dir);
    sys::Status st = r.readInConfig();
    EXPECT_EQ(st.ok(), c.ok) << c.used;
    // The broken json case expects its path here too, since the path is recorded before the
    // content is parsed.
    EXPECT_EQ(r.configFileUsed(), *c.used ? dir / c.used : "");
    if (!c.ok) {
      EXPECT_EQ(r.getString("loglevel"), "debug") << c.used;  // the layer stays empty
    }
  }
}

TEST(Registry, SearchPassesOverAFailingStatus) {
  Dir dir;
  dir.write("file", "");
  Registry r;
  r.addConfigPath(dir / "file");  // candidates below a file fail with ENOTDIR
  r.addConfigPath(dir.path());
  r.setConfigName(".config");
  dir.write(".config.hcl", "loglevel = \"h\"");
  ASSERT_TRUE(r.readInConfig().ok());
  EXPECT_EQ(r.configFileUsed(), dir / ".config.hcl");
  EXPECT_EQ(r.getString("loglevel"), "h");
}

// The name is joined to the directory as a path and the result is cleaned, so "sub/../.config"
// ends up directly in the directory. The dot and extension are added first: "." with "json" gives
// the file name "..json", not a step to the directory itself, and an empty name gives ".yaml".
TEST(Registry, SearchedNameIsCleanedWithItsDirectory) {
  struct {
    const char* name;
    const char* file;  // created in the directory and expected in use
  } cases[] = {
      {".config", ".config.toml"},
      {"sub/../.config", ".config.toml"},
      {"./x", "x.json"},
      {"sub//x", "sub/x.ini"},
      {".", "..json"},
      {"", ".yaml"},
  };
  for (const auto& c : cases) {
    Dir dir;
    fs::create_directory(dir / "sub");
    dir.write(c.file, "");
    Registry r;
    r.addConfigPath(dir.path());
    r.setConfigName(c.name);
    (void)r.readInConfig();
    // The outcome of the read is ignored because the files are empty; what counts is which path
    // the search recorded.
    EXPECT_EQ(r.configFileUsed(), dir / c.file) << c.name;
  }
}

TEST(Registry, SearchDirectories) {
  Env var("SETTINGS_TEST_BASE", "/base");
  Registry r;
  r.addConfigPath("");
  r.addConfigPath("/home/u//.pellorin/config/");
  r.addConfigPath("/home/u/.pellorin/config");
  r.addConfigPath("$SETTINGS_TEST_BASE/sub/");
  r.addConfigPath("rel/dir");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Five calls leave three entries: the empty path is ignored, and the second spelling of the
  // pellorin directory equals the first once cleaned.
  EXPECT_EQ(r.configPaths(), (std::vector<std::string>{"/home/u/.pellorin/config", "/base/sub",
                                                       std::string(cwd) + "/rel/dir"}));
}

TEST(Registry, UnknownWorkingDirectoryPrintsTwoLinesAndAddsTheEmptyPath) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string gone;
  {
    // The scope ends while the process still stands in the directory, which is removed with it, so
    // getcwd then fails with "no such file or directory".
    Dir dir;
    gone = dir / "gone";
    fs::create_directory(gone);
    ASSERT_EQ(chdir(gone.c_str()), 0);
  }
  std::string out;
  Registry r;
  r.setOutput([&out](std::string_view text) { out += text; });
  r.addConfigPath("relative");
  r.addConfigPath("/abs");  // absolute paths need no working directory
  // Goes back before the checks on the output, so that a failure there doesn't leave later tests
  // in a removed directory.
  ASSERT_EQ(chdir(cwd), 0);
  std::regex two(
      "ERROR \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} Couldn't discover absolute path\n"
      "ERROR \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} getcwd: no such file or directory\n");
  // regex_match must cover the whole output, so this also shows that adding "/abs" printed
  // nothing.
  EXPECT_TRUE(std::regex_match(out, two)) << out;
  EXPECT_EQ(r.configPaths(), (std::vector<std::string>{"", "/abs"}));
}

TEST(Registry, NamedFile) {
  Dir dir;
  dir.write("named.yml", "loglevel: n");
  Registry r = searching(dir);
  // A file the search would find, with another value, shows that the named file is read in its
  // place.
  dir.write(".config.json", R"({"loglevel":"searched"})");
  r.setConfigFile(dir.path() + "/./named.yml");
  ASSERT_TRUE(r.readInConfig().ok());
  EXPECT_EQ(r.configFileUsed(), dir / "named.yml");
  EXPECT_EQ(r.getString("loglevel"), "n");
  r.setConfigName(".config");  // forgets the named file
  EXPECT_EQ(r.configFileUsed(), "");

  // The extension is checked before the file is opened, so named.xml and noext need not exist to
  // give their errors.
  struct {
    std::string path;
    std::string error;
  } failures[] = {
      {dir / "missing.json", dir / "missing.json: no such file or directory"},
      {dir / "named.xml", dir / "named.xml: unsupported config type \"xml\""},
      {dir / "noext", dir / "noext: unsupported config type \"\""},
      {dir / "sub.json", dir / "sub.json: is a directory"},
  };
  fs::create_directory(dir / "sub.json");
  for (const auto& f : failures) {
    r.setConfigFile(f.path);
    sys::Status st = r.readInConfig();
    ASSERT_FALSE(st.ok()) << f.path;
    EXPECT_EQ(st.error().text, f.error);
    EXPECT_EQ(r.configFileUsed(), f.path);
    // The registry held "n" from named.yml, so seeing the default shows that a failed read drops
    // the earlier values.
    EXPECT_EQ(r.getString("loglevel"), "debug");
  }
  dir.write("bad.toml", "= x");
  r.setConfigFile(dir / "bad.toml");
  sys::Status st = r.readInConfig();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text.rfind(dir / "bad.toml: not valid toml: line 1", 0), 0u)
      << st.error().text;
}

TEST(Registry, WriteNewFile) {
  Dir dir;
  // A quote, a backslash, a tab and a control character each need an escape in TOML; as the value
  // comes from the environment, it also shows that the write uses the current value, not the
  // default "debug".
  Env quote("LOGLEVEL", "say \"hi\"\\\t\x01");
  Registry r;
  r.setDefault("logLevel", "debug");
  r.setDefault("Zeta", "z");
  r.setDefault("configDirectory", "/home/u/.pellorin/config");
  r.automaticEnv();
  // Mode 0644 less 027 gives the 0640 expected below. The umask is put back right after the write,
  // before an assertion can leave the test.
  mode_t old = umask(027);
  sys::Status st = r.writeNewFile(dir / "out.toml");
  umask(old);
  ASSERT_TRUE(st.ok()) << st.error().text;
  EXPECT_EQ(slurp(dir / "out.toml"),
            "configdirectory = \"/home/u/.pellorin/config\"\n"
            "loglevel = \"say \\\"hi\\\"\\\\\\t\\u0001\"\n"
            "zeta = \"z\"\n");
  struct stat sb;
  ASSERT_EQ(stat((dir / "out.toml").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 07777, 0640u);
  // Only a name no one owns is written; no temporary file is left behind.
  EXPECT_FALSE(r.writeNewFile(dir / "out.toml").ok());
  fs::create_directory(dir / "d.toml");
  EXPECT_FALSE(r.writeNewFile(dir / "d.toml").ok());
  // The link exists though its target doesn't. A check that followed links would find nothing
  // there, and the write could create the target, so both the refusal and the missing target are
  // tested.
  fs::create_symlink(dir / "target.toml", dir / "dangling.toml");
  EXPECT_FALSE(r.writeNewFile(dir / "dangling.toml").ok());
  EXPECT_FALSE(fs::exists(dir / "target.toml"));
  EXPECT_FALSE(r.writeNewFile(dir / "out.xml").ok());
  EXPECT_FALSE(r.writeNewFile(dir / "out").ok());
  // The extension is fine here, but the parent directory doesn't exist and isn't created for the
  // caller.
  EXPECT_FALSE(r.writeNewFile(dir / "missing/out.toml").ok());
  size_t entries = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  EXPECT_EQ(entries, 3u);  // out.toml, d.toml, dangling.toml
}

}  // namespace
}  // namespace settings
