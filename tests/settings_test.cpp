// Settings end to end through `load`: the written config.toml, the search for
// a .config file and the --config option.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using EnvMap = std::map<std::string, std::optional<std::string>>;

// Unset so that the machine's own environment cannot reach the settings.
EnvMap cleanEnv(EnvMap extra = {}) {
  // An entry without a value removes that variable from the child's environment, which is not the
  // same as setting it to an empty string.
  EnvMap env{{"CONFIGHOME", std::nullopt},    {"HOSTSDIRECTORY", std::nullopt},
             {"LOGSDIRECTORY", std::nullopt}, {"CONFIGDIRECTORY", std::nullopt},
             {"LOGLEVEL", std::nullopt},      {"LOGFILE", std::nullopt}};
  // Assigning through [] lets a test's value replace the unset entry: with LOGLEVEL given as
  // "info", that variable is set and the other five stay unset.
  for (auto& [k, v] : extra) env[k] = v;
  return env;
}

// Lays `env` over the cleaned environment, so even a call without one is shielded from the
// machine's own. Tests that need a limit, another program or an unprivileged run fill an e2e::Run
// themselves and must then call cleanEnv too.
e2e::Outcome pellorin(const std::string& home, std::vector<std::string> args, EnvMap env = {},
                      const std::string& cwd = {}) {
  e2e::Run how;
  how.args = std::move(args);
  how.env = cleanEnv(std::move(env));
  how.cwd = cwd;
  return e2e::run(how, home);
}

// The tree as the bootstrap leaves it, so a test can place files first.
std::string makeTree(const std::string& home) {
  // The returned directory is both where the search looks for .config files and where config.toml
  // gets written.
  std::string config = home + "/.pellorin/config";
  fs::create_directories(config);
  fs::create_directories(home + "/.pellorin/logs");
  fs::create_directories(home + "/.pellorin/hosts");
  return config;
}

// What config.toml must hold byte for byte, its keys in alphabetical order. `home` goes in
// unchanged, so "/t/home/" gives "/t/home//.pellorin/config", while `confighome` is ".pellorin"
// for every home. `loglevel` and `logfile` must come already escaped for TOML.
std::string sixLines(const std::string& home, const std::string& loglevel = "debug",
                     const std::string& logfile = "log") {
  return "configdirectory = \"" + home + "/.pellorin/config\"\n" + "confighome = \".pellorin\"\n" +
         "hostsdirectory = \"" + home + "/.pellorin/hosts\"\n" + "logfile = \"" + logfile + "\"\n" +
         "loglevel = \"" + loglevel + "\"\n" + "logsdirectory = \"" + home + "/.pellorin/logs\"\n";
}

// A valid TOML file whose one dotted key has 180,000 parts.
std::string deepTomlKey() {
  std::string s;
  // Two bytes a part make 360,006 bytes in all, well under 1 MiB, so it is the depth that gets
  // refused and not the size.
  for (int i = 0; i < 180000; ++i) s += "a.";
  s += "b = 1\n";
  return s;
}

// A plain YAML file of 400,000 keys, past the 1 MiB that a settings file may have.
std::string bigYaml() {
  std::string s;
  // The keys k0 to k399999 come to about 4.3 MB. They are flat and free of aliases, which leaves
  // the size as the one reason to refuse them.
  for (int i = 0; i < 400000; ++i) s.append("k").append(std::to_string(i)).append(": 1\n");
  return s;
}

// `unit` written `n` times.
std::string repeat(const std::string& unit, size_t n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// A mapping in flow style of `n` keys, each holding `valueBytes` bytes.
std::string flowMapping(int n, size_t valueBytes) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) {
    // flowMapping(2, 3) gives "{k0: vvv, k1: vvv, z: 1}". The closing `z` follows the loop's last
    // comma, so the mapping has n + 1 keys.
    s.append("k").append(std::to_string(i)).append(": ").append(valueBytes, 'v').append(", ");
  }
  return s.append("z: 1}");
}

// YAML files under 1 MiB whose aliases would unfold into gigabytes.
std::vector<std::pair<std::string, std::string>> aliasBombs() {
  std::string laughs = "l0: &l0 \"lol\"\n";
  for (int i = 1; i <= 9; ++i) {
    std::string up = std::to_string(i - 1);
    // Level i is a list of ten aliases of level i - 1, nine with a comma and the last without. So
    // l1 stands for ten strings, l2 for 100 and l9 for 1,000,000,000, all from less than 1 KiB of
    // text.
    laughs += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [" +
              repeat("*l" + up + ",", 9) + "*l" + up + "]\n";
  }
  // The cases differ in what an expansion would copy. The merges copy about 100 KB 2,000 times,
  // some 200 MB, and the key of 500,000 bytes used 50,000 times comes to 25 GB. The last case has
  // no alias at all: a separate copy for each of its 150 anchors would take 75 MB.
  return {
      {"one big scalar, many aliases",
       "a: &a \"" + std::string(102400, 'x') + "\"\nb: [" + repeat("*a,", 1000) + "*a]\n"},
      {"ten levels of ten", laughs},
      {"aliases of a mapping",
       "m: &m " + flowMapping(1000, 100) + "\nb: [" + repeat("*m,", 300) + "*m]\n"},
      {"merge keys", "d: &d " + flowMapping(100, 1000) + "\n" + repeat("s:\n  <<: *d\n", 2000)},
      {"a big scalar as a key, many times",
       "a: &k " + std::string(500000, 'x') + "\n" + repeat("*k : 1\n", 50000)},
      {"anchors nested in anchors",
       "a: " + repeat("&n [", 150) + std::string(500000, 'x') + repeat("]", 150) + "\n"},
  };
}

TEST(Settings, FirstRunWritesTheSixLinesAndPrintsNothingMore) {
  for (mode_t mask : {022, 077}) {
    e2e::TempDir tmp;
    const std::string home = tmp / "home";
    // Set before the run because a child process inherits its parent's mask.
    e2e::Umask m(mask);
    e2e::Outcome r = pellorin(home, {"load"});
    EXPECT_EQ(r.out, "load called\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::string file = home + "/.pellorin/config/config.toml";
    EXPECT_EQ(e2e::readFile(file), sixLines(home));
    // 0644 stays 0644 under mask 022 and becomes 0600 under 077, so the user's mask has to be
    // honoured and not undone by a later chmod.
    EXPECT_EQ(e2e::modeOf(file), 0644u & ~mask);
    // Nothing but the file itself appears beside it: no temporary names.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(home + "/.pellorin/config"), fs::directory_iterator()),
        1);
  }
}

TEST(Settings, EnvironmentOverridesAreWrittenEscaped) {
  e2e::TempDir tmp;
  const std::string home = tmp / "home";
  // The literal is split after \x01 and \x7f because the "d" and "e" that follow are hex digits
  // and would be read as part of the escape. The empty HOSTSDIRECTORY must count as not given: the
  // expected text keeps the default hosts directory.
  e2e::Outcome r = pellorin(home, {"load"},
                            {{"LOGLEVEL", "say \"hi\""},
                             {"LOGFILE",
                              "a\\b\tc\x01"
                              "d\x7f"
                              "e\xff"},
                             {"HOSTSDIRECTORY", ""}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::readFile(home + "/.pellorin/config/config.toml"), sixLines(home, "say \\\"hi\\\"",
                                                                            "a\\\\b\\tc\\u0001d\x7f"
                                                                            "e\xef\xbf\xbd"));
}

TEST(Settings, ConfigTomlIsWrittenOnceAndAgainOnlyWhenRemoved) {
  e2e::TempDir tmp;
  const std::string home = tmp / "home";
  const std::string file = home + "/.pellorin/config/config.toml";
  ASSERT_EQ(pellorin(home, {"load"}).status, 0);
  // The level differs from the first run's, so a rewrite would show: the file must still say
  // "debug" afterwards.
  e2e::Outcome r = pellorin(home, {"load"}, {{"LOGLEVEL", "info"}});
  EXPECT_EQ(r.out, "load called\n");
  EXPECT_EQ(e2e::readFile(file), sixLines(home));
  // With the file gone, the next run builds it from the environment of that run, hence "info" this
  // time.
  fs::remove(file);
  ASSERT_EQ(pellorin(home, {"load"}, {{"LOGLEVEL", "info"}}).status, 0);
  EXPECT_EQ(e2e::readFile(file), sixLines(home, "info"));
}

TEST(Settings, ConfigTomlIsCompleteOrAbsent) {
  e2e::TempDir tmp;
  const std::string home = tmp / "home";
  e2e::Run how;
  how.args = {"load"};
  how.env = cleanEnv();
  // The first of the six lines is already longer than 40 bytes, so the limit is hit whatever the
  // length of the temporary path.
  how.fileSizeLimit = 40;  // the write fails part way
  e2e::Outcome r = e2e::run(how, home);
  EXPECT_EQ(r.out, "load called\n");
  EXPECT_EQ(r.status, 0);
  // An empty directory rules out both a shortened config.toml and a leftover temporary file. The
  // failed write must not change the exit status either.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(home + "/.pellorin/config"), fs::directory_iterator()),
      0);
}

TEST(Settings, ConfigTomlInTheWayIsPassedOverSilently) {
  e2e::TempDir tmp;
  const std::string home = tmp / "home";
  const std::string config = makeTree(home);
  // A directory cannot be opened for writing or replaced by a plain file, so the write has no way
  // to succeed.
  fs::create_directory(config + "/config.toml");
  e2e::Outcome r = pellorin(home, {"load"});
  EXPECT_EQ(r.out, "load called\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // A dangling link in its place is never written through.
  fs::remove(config + "/config.toml");
  // The target does not exist. A plain open for writing would follow the link and create it, which
  // is what the last check looks for.
  fs::create_symlink(tmp / "elsewhere.toml", config + "/config.toml");
  r = pellorin(home, {"load"});
  EXPECT_EQ(r.out, "load called\n");
  EXPECT_FALSE(e2e::exists(tmp / "elsewhere.toml"));
}

TEST(Settings, SearchForTheConfigFile) {
  // Each case lists the files placed in the config directory and the one that the search must
  // settle on. Where `used` is empty, either no name matched or the first match could not be
  // parsed, and both leave the run successful and silent.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // content "/": a directory
    const char* used;                                        // "" when nothing is printed
  } cases[] = {
      {"yaml in any letter case", {{".config.yaml", "LogLevel: info\n"}}, ".config.yaml"},
      {"json before yaml", {{".config.yaml", "a: 1\n"}, {".config.json", "{}"}}, ".config.json"},
      {"a directory is passed over",
       {{".config.json", "/"}, {".config.toml", "a = 1\n"}},
       ".config.toml"},
      {"broken json stops the search",
       {{".config.json", "{\"a\": "}, {".config.yaml", "a: 1\n"}},
       ""},
      {"ini is used though it sets no key", {{".config.ini", "loglevel = info\n"}}, ".config.ini"},
      {"the written file is not searched", {}, ""},
      {"no name without extension", {{".config", "{}"}, {".config.txt", "{}"}}, ""},
  };
  for (const Case& c : cases) {
    e2e::TempDir tmp;
    const std::string home = tmp / "home";
    const std::string config = makeTree(home);
    for (const auto& [name, content] : c.files) {
      // The cast to void is needed because both branches of ?: must have the same type, and
      // create_directory returns a bool.
      content == "/" ? (void)fs::create_directory(config + "/" + name)
                     : e2e::writeFile(config + "/" + name, content);
    }
    // Without this first run config.toml would not be there yet when the search starts, and the
    // case about the written file would prove nothing.
    ASSERT_EQ(pellorin(home, {"load"}).status, 0);  // writes config.toml
    e2e::Outcome r = pellorin(home, {"load"});
    // `*c.used` is the terminating zero for an empty name, so nothing is expected before "load
    // called". Otherwise the whole concatenation up to the colon is the expected line.
    std::string want = *c.used ? "Using config file: " + config + "/" + c.used + "\n" : "";
    EXPECT_EQ(r.out, want + "load called\n") << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

// Opening a FIFO that has no writer blocks, and /dev/zero has no end, so a search that simply
// opened and read its candidates would hang here. The other two files are ordinary ones that break
// a limit.
TEST(Settings, SearchPassesOverFilesThatCannotBeReadSilently) {
  struct Case {
    const char* name;
    const char* file;
    // An ASSERT inside one of these lambdas leaves the lambda and not the test, and it compiles
    // only because they return void.
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a FIFO", ".config.json",
       [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a link to /dev/zero", ".config.yaml",
       [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
      {"a dotted key of 180,000 parts", ".config.toml",
       [](const std::string& p) { e2e::writeFile(p, deepTomlKey()); }},
      {"a plain YAML file over 1 MiB", ".config.yaml",
       [](const std::string& p) { e2e::writeFile(p, bigYaml()); }},
  };
  for (const Case& c : cases) {
    e2e::TempDir tmp;
    const std::string home = tmp / "home";
    const std::string config = makeTree(home);
    c.make(config + "/" + c.file);
    // A .config.ini is accepted when it stands alone, so a search that went on would print its
    // "Using config file" line and fail the check on the output.
    e2e::writeFile(config + "/.config.ini", "a = 1\n");  // not tried after a failure
    e2e::Outcome r = pellorin(home, {"load"});
    EXPECT_EQ(r.out, "load called\n") << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

TEST(Settings, HomeWithATrailingSlash) {
  e2e::TempDir tmp;
  const std::string home = tmp / "home";
  const std::string config = makeTree(home);
  e2e::writeFile(config + "/.config.json", "{}");
  // The slash must not show in the printed path, which is compared with `config`, built from the
  // home without it. In config.toml it does show, as a double slash.
  e2e::Outcome r = pellorin(home + "/", {"load"});
  EXPECT_EQ(r.out, "Using config file: " + config + "/.config.json\nload called\n");
  // The defaults are built without cleaning.
  EXPECT_EQ(e2e::readFile(config + "/config.toml"), sixLines(home + "/"));
}

TEST(Settings, RelativeHome) {
  e2e::TempDir tmp;
  // The tree is made through its full path because the test process stays in its own working
  // directory. Only the child starts in the temporary one, where "rel" leads to this tree.
  const std::string config = makeTree(tmp / "rel");
  e2e::writeFile(config + "/.config.json", "{}");
  // The search directory and the found file are made absolute; the defaults are not.
  e2e::Outcome r = pellorin("rel", {"load"}, {}, tmp.path());
  EXPECT_EQ(r.out, "Using config file: " + config + "/.config.json\nload called\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::readFile(config + "/config.toml"), sixLines("rel"));

  // From a removed working directory the search directory cannot be made
  // absolute: two ERROR lines, and the run goes on.
  e2e::Run how;
  how.program = "/bin/sh";
  // "sh" fills $0, the directory becomes $1 and the program $2. The shell enters the directory,
  // removes it and then execs, so the program starts in a place that no longer has a path.
  how.args = {"-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" load", "sh", tmp / "gone",
              PELLORIN_BINARY};
  how.env = cleanEnv();
  fs::create_directory(tmp / "gone");
  // The home has to be relative here: an absolute one would need no working directory, and there
  // would be nothing to fail.
  r = e2e::run(how, "..");
  const std::string stamp = "ERROR [0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";
  // regex_match must cover the whole output, so extra lines fail the test. The second ERROR line
  // holds the system's own reason, whose text is left open but may not run over a line end.
  EXPECT_TRUE(std::regex_match(r.out, std::regex(stamp + "Couldn't discover absolute path\n" +
                                                 stamp + "[^\n]+\nload called\n")))
      << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Settings, NamedConfigFile) {
  e2e::TempDir tmp;
  const std::string home = tmp / "home";
  const std::string config = makeTree(home);
  e2e::writeFile(config + "/.config.json", "{}");  // not searched when a file is named
  e2e::writeFile(tmp / "good.yml", "loglevel: info\n");
  // The relative name is resolved against the working directory, and the printed path is the
  // absolute one.
  e2e::Outcome r = pellorin(home, {"--config", "good.yml", "load"}, {}, tmp.path());
  EXPECT_EQ(r.out, "Using config file: " + tmp.path() + "/good.yml\nload called\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // The file's "info" does not reach config.toml, which still holds the default "debug".
  EXPECT_EQ(e2e::readFile(config + "/config.toml"), sixLines(home));
}

TEST(Settings, NamedConfigFileThatCannotBeUsedEndsTheRun) {
  e2e::TempDir tmp;
  // The unprivileged case may run as a user who does not own this directory and still has to pass
  // through it to reach the file.
  ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
  const std::string home = tmp / "home";
  makeTree(home);
  fs::create_directory(tmp / "dir.json");
  // The break inside the document gives the parser a second line to report on, while the message
  // must still fit on one line.
  e2e::writeFile(tmp / "broken.json", "{\"loglevel\": \n\"info\"");
  e2e::writeFile(tmp / "plain.xml", "<x/>");
  e2e::writeFile(tmp / "secret.toml", "a = 1\n");
  // Root ignores permission bits, so this file is denied only to a run without privileges. That is
  // why its case alone sets `unprivileged`.
  ASSERT_EQ(chmod((tmp / "secret.toml").c_str(), 0), 0);  // denied to its owner too
  ASSERT_EQ(mkfifo((tmp / "fifo.json").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", tmp / "zero.yaml");
  fs::create_symlink("/dev/null", tmp / "null.env");
  e2e::writeFile(tmp / "deep.toml", deepTomlKey());
  e2e::writeFile(tmp / "big.yaml", bigYaml());
  struct {
    std::string file;
    // A reason that ends in a newline fixes the whole message, since just one line is allowed. The
    // others leave room for text after them, such as the parser's own words after "not valid json:
    // ".
    std::string reason;  // the start of the text after the path
    bool unprivileged;
  } cases[] = {
      {tmp / "missing.json", "no such file or directory", false},
      {tmp / "dir.json", "is a directory", false},
      {tmp / "broken.json", "not valid json: ", false},
      {tmp / "plain.xml", "unsupported config type \"xml\"", false},
      {tmp / "secret.toml", "permission denied", true},
      // Neither waited on nor read without end.
      {tmp / "fifo.json", "not a regular file\n", false},
      {tmp / "null.env", "not a regular file\n", false},
      {tmp / "zero.yaml", "not a regular file\n", false},
      // Over a limit: a file that does not parse.
      {tmp / "deep.toml", "not valid toml: nesting too deep\n", false},
      {tmp / "big.yaml", "not valid yaml: larger than 1 MiB\n", false},
  };
  for (const auto& c : cases) {
    e2e::Run how;
    how.args = {"--config", c.file, "load"};
    how.env = cleanEnv();
    how.unprivileged = c.unprivileged;
    e2e::Outcome r = e2e::run(how, home);
    std::string start = "pellorin: config file " + c.file + ": " + c.reason;
    // rfind with position 0 tries the start of the string only, so 0 means that `err` begins with
    // `start`.
    EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    // The first newline must also be the last character. For an empty `err` both sides would be
    // npos and agree, so this relies on the check before it.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_EQ(r.status, 1) << c.file;
  }
}

// The sanitizer's shadow memory needs terabytes of address space, and its
// peak says nothing of the shipped build's: under it only outcomes are checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
// Clang reports the sanitizer through this feature test, GCC through the macro tested above.
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

// Each bomb is refused before it takes memory: named, the run ends with the
// message; found by the search, it is passed over. The child may take 256 MiB
// of address space, so an unbounded expansion aborts rather than swaps.
TEST(Settings, YamlAliasBombsAreRefusedWithinTheirMemory) {
  for (const auto& [name, doc] : aliasBombs()) {
    // A larger document would be refused for its size with another message, and the alias check
    // would never be reached.
    ASSERT_LE(doc.size(), size_t{1} << 20) << name;
    e2e::TempDir tmp;
    const std::string home = tmp / "home";
    const std::string config = makeTree(home);
    // With config.toml already in place neither run writes it, so the named and the searched run
    // start from the same tree.
    e2e::writeFile(home + "/.pellorin/config/config.toml", sixLines(home));
    const std::string file = tmp / "bomb.yaml";
    e2e::writeFile(file, doc);
    // It is there during the named run as well, but naming a file turns the search off.
    e2e::writeFile(config + "/.config.yml", doc);
    for (bool named : {true, false}) {
      e2e::Run how;
      how.args = named ? std::vector<std::string>{"--config", file, "load"}
                       : std::vector<std::string>{"load"};
      how.env = cleanEnv();
      // 256 << 20 is 268,435,456 bytes. The limit is on address space, so even memory that is
      // reserved and never touched counts.
      if (!sanitized) how.addressSpaceLimit = rlim_t{256} << 20;
      e2e::Outcome r = e2e::run(how, home);
      if (named) {
        EXPECT_EQ(r.err, "pellorin: config file " + file +
                             ": not valid yaml: document too large once aliases are expanded\n")
            << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.status, 1) << name;
      } else {
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(r.out, "load called\n") << name;
        EXPECT_EQ(r.status, 0) << name;
      }
      // At least the test's own size at the fork: a bound, never an undercount.
      if (!sanitized) {
        // The peak is in KiB: 64 * 1024 of them are 64 MiB.
        EXPECT_LT(r.maxRssKiB, 64 * 1024) << name;
      }
    }
  }
}

// Half a million small values, the most a 1 MiB file holds, in each format
// that has lists: read or refused, the run stays under 64 MiB.
TEST(Settings, ManySmallValuesStayWithinTheirMemory) {
  const size_t cap = size_t{1} << 20;
  auto fill = [&](const std::string& head, const std::string& unit, const std::string& tail) {
    std::string out = head;
    while (out.size() + unit.size() + tail.size() <= cap) out += unit;
    return out + tail;
  };
  const std::string tooMany = "not valid toml: more than 100000 values";
  struct {
    const char* file;
    std::string doc;
    std::string refusal;  // empty when the file is read
  } cases[] = {
      {"numbers.toml", fill("a = [", "1,", "1]\n"), tooMany},
      {"tables.toml", fill("a = [", "{},", "{}]\n"), tooMany},
      {"arrays.toml", fill("a = [", "[],", "[]]\n"), tooMany},
      {"numbers.json", fill("{\"a\":[", "1,", "1]}"), ""},
      {"flow.yaml", fill("a: [", "1,", "1]\n"), ""},
      {"nested.yaml", fill("a: [[", "1,", "1]]\n"), ""},
      {"line.yaml", fill("a:\n  [", "1,", "1]\n"), ""},
      {"block.yaml", fill("a:\n", "- 1\n", ""), ""},
      {"numbers.hcl", fill("a = [", "1,", "1]\n"), ""},
      {"keys.properties", fill("", "a\n", ""), ""},
      {"parts.properties", fill("", "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z\n", ""),
       "not valid properties: more than 200000 nested tables"},
  };
  for (const auto& c : cases) {
    e2e::TempDir tmp;
    const std::string home = tmp / "home";
    makeTree(home);
    const std::string file = tmp / c.file;
    e2e::writeFile(file, c.doc);
    e2e::Run how;
    how.args = {"--config", file, "load"};
    how.env = cleanEnv();
    if (!sanitized) how.addressSpaceLimit = rlim_t{256} << 20;
    e2e::Outcome r = e2e::run(how, home);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.err, "") << c.file;
      EXPECT_EQ(r.status, 0) << c.file;
    } else {
      EXPECT_EQ(r.err, "pellorin: config file " + file + ": " + c.refusal + "\n") << c.file;
      EXPECT_EQ(r.status, 1) << c.file;
    }
    if (!sanitized) {
      EXPECT_LT(r.maxRssKiB, 64 * 1024) << c.file;
    }
  }
}

// Its values are checked by the reader's tests: `load` shows none of them.
TEST(Settings, YamlWithSensibleAnchorsIsUsed) {
  e2e::TempDir tmp;
  const std::string home = tmp / "home";
  const std::string config = makeTree(home);
  // `level` is anchored inside `defaults`, which is merged twice, and it is then used on its own:
  // the limits on aliases must leave such ordinary sharing alone.
  e2e::writeFile(config + "/.config.yaml",
                 "defaults: &defaults\n  loglevel: &level info\n  logfile: shared.log\n"
                 "first:\n  <<: *defaults\nsecond:\n  <<: *defaults\n"
                 "loglevel: *level\nlogfile: *level\n");
  e2e::Outcome r = pellorin(home, {"load"});
  // The first line shows that the file was parsed and accepted. A refused one would be passed over
  // without a word.
  EXPECT_EQ(r.out, "Using config file: " + config + "/.config.yaml\nload called\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
