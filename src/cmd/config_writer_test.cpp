/*
 * Runs configWriter in child processes, since every refusal or failure ends the process, and
 * checks what each run prints, how it exits, what it logs and what it leaves on disk. A Sandbox
 * supplies the directories, writer() turns it with a form and Options into a child to spawn, and
 * runWriter() waits for the outcome. The table test maps each case's Ends value to the expected
 * texts through expectedFor(). The tests after it cover exact bytes, escaping, a write cut short,
 * control characters in reports, racing runs and the order of log and message. A Sandbox must be
 * fully set up before writer() sees it and must outlive the run.
 */
#include "cmd/config_writer.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "settings/registry.h"

namespace {

namespace fs = std::filesystem;

// These three texts are spelled out apart from the program's own, with the line feed that
// printLine adds, so a change of wording there has to be repeated here.
const char* const duplicateMessage =
    "duplicate hostname used. unable to save config, please retry.\n";
const char* const blankMessage = "blank value provided. unable to save config, please retry.\n";
const char* const invalidMessage = "invalid hostname used. unable to save config, please retry.\n";
// Distinctive enough that finding it in any output or log means the password leaked; a common word
// could turn up by chance.
const char* const password = "pw-Never-Shown";

using e2e::readFile;
using e2e::writeFile;

// A directory tree for one test: hosts/ and logs/ in the tests' TempDir, made
// searchable by other users so that an unprivileged child reaches the hosts
// directory.
class Sandbox : public e2e::TempDir {
 public:
  Sandbox() {
    chmod(root.c_str(), 0755);
    fs::create_directory(hosts);
    fs::create_directory(logs);
  }
  std::vector<std::string> hostEntries() const { return entries(hosts); }
  std::vector<std::string> rootEntries() const { return entries(root); }
  // Initialised in this order, because hosts and logs are built from root. hosts stays assignable:
  // a test may point it elsewhere, and hostEntries() then follows it.
  std::string root = path(), hosts = root + "/hosts", logs = root + "/logs";

 private:
  // With the error code passed, a directory that cannot be opened gives an empty list instead of
  // an exception, which the case without a hosts directory relies on. The names are sorted because
  // directory order is unspecified.
  static std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct Options {
  bool unprivileged = false;
  std::optional<rlim_t> fileSizeLimit = std::nullopt;
  int gate = -1;        // when set, the child waits for end of file on it first
  int gateWriter = -1;  // the gate's other end, which the child must not hold
};

// A child that runs configWriter with the settings pointing into the sandbox;
// a return from configWriter ends it with status 0.
e2e::Spawn writer(const Sandbox& box, const std::vector<std::string>& form, const Options& opt) {
  e2e::Spawn how;
  // initConfig does not run in the child, so the body sets the defaults itself. Variables and
  // defaults name the same sandbox directories, so whichever of them the registry reads, the run
  // stays inside the box.
  how.env = {{"HOSTSDIRECTORY", box.hosts}, {"LOGSDIRECTORY", box.logs}, {"LOGFILE", "log"}};
  if (opt.fileSizeLimit) {
    // The limit alone would kill the child with SIGXFSZ at the first write past it. With the
    // signal ignored, the write fails with EFBIG instead and configWriter gets to report it.
    how.limits[RLIMIT_FSIZE] = *opt.fileSizeLimit;
    how.ignoredSignals = {SIGXFSZ};
  }
  how.unprivileged = opt.unprivileged;
  // form and opt are copied because callers pass temporaries; box is held by reference and must
  // still exist when the body runs.
  how.body = [&box, form, opt] {
    settings::global().setDefault("hostsDirectory", box.hosts);
    settings::global().setDefault("logsDirectory", box.logs);
    settings::global().setDefault("logfile", "log");
    settings::global().setDefault("logLevel", "info");
    // A fixed mask keeps the mode of a saved file independent of the shell that started the tests.
    umask(022);
    if (opt.gate >= 0) {
      // A pipe reports end of file only when every copy of its writing end is closed, so a child
      // that kept its own would wait forever. Since each child closes its copy only once it runs,
      // the gate cannot open before all of them have started.
      close(opt.gateWriter);
      char c;
      // End of file returns 0 and ends the wait; only an interrupted read is tried again.
      while (read(opt.gate, &c, 1) < 0 && errno == EINTR) {
      }
    }
    cmd::configWriter(form);
    return 0;
  };
  return how;
}

e2e::Outcome runWriter(const Sandbox& box, const std::vector<std::string>& form,
                       const Options& opt = {}) {
  return e2e::spawn(writer(box, form, opt));
}

// True when `err` is exactly one fatal report line carrying `message`.
bool isFatalReport(const std::string& err, const std::string& message) {
  // The stamp takes 20 characters: ten for the date, a space, eight for the time and a space. The
  // size is compared first, so the two substr calls never start past the end of a short text.
  static const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  return err.size() == 20 + message.size() + 1 && std::regex_match(err.substr(0, 20), stamp) &&
         err.substr(20) == message + "\n";
}

// Built with the program's own encoder, so a comparison with it proves which values were saved but
// not the format; SavedFileHasExactBytesAndOwnerOnlyMode pins that down with literal text.
std::string savedFile(const std::string& host, const std::string& db, const std::string& user,
                      const std::string& secret) {
  return cmd::encodeHostDetails(
      {.Secret = secret, .Hostname = host, .DatabaseName = db, .Username = user});
}

// How a run of the writer ends.
enum class Ends { saved, blank, invalid, duplicate, cannotCreate };

// What one run must show, apart from the hosts directory, which each Case describes itself.
struct Expected {
  std::string out;
  std::string fatal;  // the fatal report's message; empty: nothing on standard error
  int status;
  std::string logLine;  // the log file's one line after its time pair; empty: no line
};

// A host name as a log line shows it; the names in these tables need quotes
// only for spaces.
std::string logged(const std::string& host) {
  return host.find(' ') == std::string::npos ? host : "\"" + host + "\"";
}

// `fp` matters only for cannotCreate and `host` only for the endings whose log line names the
// file. The writer logs its refusals at level "warn", which the log file spells "warning".
Expected expectedFor(Ends ends, const std::string& host, const std::string& fp) {
  switch (ends) {
    case Ends::saved: return {"", "", 0, "level=info msg=created file=" + logged(host)};
    case Ends::blank:
      return {blankMessage, "", 1,
              R"(level=warning msg="zero length input value not allowed" add config="empty form")"};
    case Ends::invalid:
      return {invalidMessage, "", 1,
              R"(level=warning msg="path separators in host names not allowed" invalid file=)" +
                  logged(host)};
    case Ends::duplicate:
      return {
          duplicateMessage, "", 1,
          R"(level=warning msg="duplicate configuration file names not allowed" duplicate file=)" +
              logged(host)};
    // A failed creation goes straight to the fatal report without a call to the logger, hence no
    // log line.
    case Ends::cannotCreate: return {"", "unable to create file: " + fp, 1, ""};
  }
  return {};
}

// True when the log file holds exactly one entry, `line` after its time pair.
bool logHoldsOnly(const std::string& log, const std::string& line) {
  // The raw string needs the delimiter `re` because the pattern itself contains a parenthesis
  // followed by a quote, which would end a plain one.
  static const std::regex time(
      R"re(time="\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})" )re");
  std::smatch m;
  // match_continuous ties the time pair to the start of the log. The whole remainder must then
  // equal the line, so a second entry or stray text before the first one fails.
  return std::regex_search(log, m, time, std::regex_constants::match_continuous) &&
         log.substr(static_cast<size_t>(m.length())) == line + "\n";
}

using Step = std::function<void(const Sandbox&)>;

// One run of the writer and what it must leave in the hosts directory.
struct Case {
  const char* name;
  std::vector<std::string> form;
  Ends ends;
  // Names left in the hosts directory after the run, in sorted order, including those that setup
  // put there.
  std::vector<std::string> entries;
  Step setup = nullptr;
  Step check = nullptr;  // further checks of the disk
  // Permission bits do not hold back root, so a case that depends on an unwritable directory needs
  // a child without privileges even when the tests run as root.
  bool unprivileged = false;
};

// One byte more than a file name may have. Looking it up fails with an error other than "missing",
// which checkDuplicate counts as taken, so the run ends as a duplicate and not as a failed
// creation.
const std::string longName(NAME_MAX + 1, 'h');

std::vector<Case> outcomeCases() {
  const std::string pw = password;
  return {
      {"saved",
       {"db1", "sales", "ann", pw},
       Ends::saved,
       {"db1"},
       nullptr,
       [](const Sandbox& b) {
         EXPECT_EQ(readFile(b.hosts + "/db1"), savedFile("db1", "sales", "ann", password));
       }},
      {"blank host name", {"", "sales", "ann", pw}, Ends::blank, {}},
      {"blank database name", {"db1", "", "ann", pw}, Ends::blank, {}},
      {"blank user name", {"db1", "sales", "", pw}, Ends::blank, {}},
      {"blank password", {"db1", "sales", "ann", ""}, Ends::blank, {}},
      {"blank comes before the slash check", {"a/b", "sales", "ann", ""}, Ends::blank, {}},
      {"spaces-only host name",
       {"   ", "sales", "ann", pw},
       Ends::saved,
       {"   "},
       nullptr,
       [](const Sandbox& b) {
         // checkBlank refuses only empty texts, so three spaces are a valid name and become the
         // file's name unchanged.
         EXPECT_EQ(readFile(b.hosts + "/   "), savedFile("   ", "sales", "ann", password));
       }},
      {"duplicate file",
       {"db1", "sales", "ann", pw},
       Ends::duplicate,
       {"db1"},
       [](const Sandbox& b) { writeFile(b.hosts + "/db1", "old"); },
       [](const Sandbox& b) { EXPECT_EQ(readFile(b.hosts + "/db1"), "old"); }},
      {"duplicate directory",
       {"db1", "sales", "ann", pw},
       Ends::duplicate,
       {"db1"},
       [](const Sandbox& b) { fs::create_directory(b.hosts + "/db1"); },
       [](const Sandbox& b) { EXPECT_TRUE(fs::is_empty(b.hosts + "/db1")); }},
      {"empty file made by the user",
       {"db1", "sales", "ann", pw},
       Ends::duplicate,
       {"db1"},
       [](const Sandbox& b) { writeFile(b.hosts + "/db1", ""); },
       [](const Sandbox& b) { EXPECT_EQ(readFile(b.hosts + "/db1"), ""); }},
      {"empty file left by an interrupted save, mode 0200",
       {"db1", "sales", "ann", pw},
       Ends::saved,
       {"db1"},
       [](const Sandbox& b) {
         writeFile(b.hosts + "/db1", "");
         // Mode 0200 on an empty file is what sets this case apart from the one before: it marks
         // the remains of an interrupted save, which the writer removes before it checks the name.
         fs::permissions(b.hosts + "/db1", fs::perms(0200));
       },
       [](const Sandbox& b) {
         EXPECT_EQ(readFile(b.hosts + "/db1"), savedFile("db1", "sales", "ann", password));
       }},
      {"dot", {".", "sales", "ann", pw}, Ends::duplicate, {}},
      {"dot dot",
       {"..", "sales", "ann", pw},
       Ends::duplicate,
       {},
       nullptr,
       [](const Sandbox& b) {
         // ".." would name the sandbox root, so the check looks there, beyond the hosts directory,
         // for anything added or lost.
         EXPECT_EQ(b.rootEntries(), (std::vector<std::string>{"hosts", "logs"}));
       }},
      {"name longer than the system allows", {longName, "sales", "ann", pw}, Ends::duplicate, {}},
      {"slash", {"a/b", "sales", "ann", pw}, Ends::invalid, {}},
      {"slash into an existing subdirectory",
       {"sub/x", "sales", "ann", pw},
       Ends::invalid,
       {"sub"},
       [](const Sandbox& b) { fs::create_directory(b.hosts + "/sub"); },
       [](const Sandbox& b) { EXPECT_TRUE(fs::is_empty(b.hosts + "/sub")); }},
      {"dangling link",
       {"db1", "sales", "ann", pw},
       Ends::duplicate,
       {"db1"},
       [](const Sandbox& b) { fs::create_symlink(b.root + "/target", b.hosts + "/db1"); },
       [](const Sandbox& b) {
         // The link must survive and nothing may be created through it. symlink_status examines
         // the target's own name without following it, so even another link there would count as
         // existing.
         EXPECT_EQ(fs::read_symlink(b.hosts + "/db1"), b.root + "/target");
         EXPECT_FALSE(fs::exists(fs::symlink_status(b.root + "/target")));
       }},
      {"hosts directory missing",
       {"db1", "sales", "ann", pw},
       Ends::cannotCreate,
       {},
       [](const Sandbox& b) { fs::remove(b.hosts); },
       [](const Sandbox& b) { EXPECT_FALSE(fs::exists(b.hosts)); }},
      {"hosts directory not writable",
       {"db1", "sales", "ann", pw},
       Ends::cannotCreate,
       {},
       [](const Sandbox& b) { fs::permissions(b.hosts, fs::perms(0555)); },
       nullptr,
       true},
  };
}

TEST(ConfigWriter, Outcomes) {
  for (const Case& c : outcomeCases()) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    if (c.setup) c.setup(box);
    // The path is put together as configWriter does it, directory, slash and host name, since the
    // report of a failed creation quotes it.
    const Expected want = expectedFor(c.ends, c.form[0], box.hosts + "/" + c.form[0]);
    e2e::Outcome o = runWriter(box, c.form, Options{.unprivileged = c.unprivileged});
    EXPECT_EQ(o.out, want.out);
    if (want.fatal.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_TRUE(isFatalReport(o.err, want.fatal)) << o.err;
    }
    EXPECT_EQ(o.status, want.status);
    EXPECT_EQ(box.hostEntries(), c.entries);
    const std::string log = readFile(box.logs + "/log");
    if (want.logLine.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_TRUE(logHoldsOnly(log, want.logLine)) << log;
    }
    // Holds for every ending, refusals and failures included: the password belongs in the host
    // file and nowhere else.
    for (const std::string& said : {o.out, o.err, log}) {
      EXPECT_EQ(said.find(password), std::string::npos);
    }
    if (c.check) c.check(box);
  }
}

TEST(ConfigWriter, SavedFileHasExactBytesAndOwnerOnlyMode) {
  Sandbox box;
  e2e::Outcome o = runWriter(box, {"db1", "sales", "ann", "p\"w\\<>&"});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(readFile(box.hosts + "/db1"),
            "{\n"
            " \"secret\": \"p\\\"w\\\\\\u003c\\u003e\\u0026\",\n"
            " \"hostname\": \"db1\",\n"
            " \"databaseName\": \"sales\",\n"
            " \"username\": \"ann\"\n"
            "}");
  // lstat does not follow links, so this proves the entry itself is a regular file. The mask 07777
  // also takes in the set-id and sticky bits, so the mode must be 0600 exactly.
  struct stat st;
  ASSERT_EQ(lstat((box.hosts + "/db1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(ConfigWriter, JsonEscapes) {
  struct Escape {
    const char* name;
    // Strings rather than char pointers, because one input begins with a zero byte and needs its
    // length kept.
    std::string in, out;
  };
  const std::vector<Escape> table = {
      {"plain", "abc", "\"abc\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"html characters", "<a>&", "\"\\u003ca\\u003e\\u0026\""},
      {"line feed, return, tab", "\n\r\t", "\"\\n\\r\\t\""},
      {"other controls", std::string("\x00\x01\x08\x0c\x1f", 5),
       "\"\\u0000\\u0001\\u0008\\u000c\\u001f\""},
      {"escape character", "\x1b[0m", "\"\\u001b[0m\""},
      {"line and paragraph separators", "\u2028\u2029", "\"\\u2028\\u2029\""},
      {"delete unchanged", "\x7f", "\"\x7f\""},
      {"non-ASCII unchanged", "Zürich 東京 😀", "\"Zürich 東京 😀\""},
      {"valid replacement character unchanged", "\uFFFD", "\"\uFFFD\""},
      {"lone invalid bytes",
       "a\xff\xc0"
       "b",
       "\"a\\ufffd\\ufffdb\""},
      {"truncated sequence, byte by byte", "\xe2\x82", "\"\\ufffd\\ufffd\""},
      {"encoded surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"overlong form", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
  };
  for (const Escape& e : table) {
    SCOPED_TRACE(e.name);
    std::string file = cmd::encodeHostDetails(
        {.Secret = "s", .Hostname = e.in, .DatabaseName = "d", .Username = "u"});
    EXPECT_EQ(file, "{\n \"secret\": \"s\",\n \"hostname\": " + e.out +
                        ",\n \"databaseName\": \"d\",\n \"username\": \"u\"\n}");
  }
}

TEST(ConfigWriter, FailedWriteLeavesNothingAndRetrySucceeds) {
  Sandbox box;
  // The text up to the password's opening quote takes 14 bytes, so a limit of 16 falls two
  // characters into the password: a file left behind would be both broken and revealing.
  e2e::Outcome o = runWriter(box, {"db1", "sales", "ann", password}, Options{.fileSizeLimit = 16});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(isFatalReport(o.err, "write " + box.hosts + "/db1: file too large")) << o.err;
  EXPECT_EQ(box.hostEntries(), std::vector<std::string>{});

  // Without the limit the same name must work again; anything the failed run had left could make
  // it a duplicate.
  e2e::Outcome retry = runWriter(box, {"db1", "sales", "ann", password});
  EXPECT_EQ(retry.status, 0) << retry.out << retry.err;
  EXPECT_EQ(readFile(box.hosts + "/db1"), savedFile("db1", "sales", "ann", password));
}

// Control characters of a hosts directory from the settings reach the
// terminal as visible escapes, never as commands to it.
TEST(ConfigWriter, FatalReportsShowControlCharactersVisibly) {
  const std::string raw = "\x1b]0;title\a\x1b[2J\xc2\x9b",
                    shown = "\\x1b]0;title\\x07\\x1b[2J\\u009b";
  struct Case {
    const char* name;
    bool hostsExist;
    std::optional<rlim_t> limit;
    std::string message;  // with ROOT for the sandbox
  } cases[] = {
      {"cannot create", false, std::nullopt, "unable to create file: ROOT/" + shown + "/db1"},
      {"cannot write", true, 16, "write ROOT/" + shown + "/db1: file too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    // Changed before runWriter, because writer() copies the path into the child's environment.
    box.hosts = box.root + "/" + raw;
    if (c.hostsExist) fs::create_directory(box.hosts);
    e2e::Outcome o =
        runWriter(box, {"db1", "sales", "ann", password}, Options{.fileSizeLimit = c.limit});
    EXPECT_EQ(o.status, 1);
    // The sandbox path is known only once the box exists, so the table carries ROOT in its place.
    std::string message = std::regex_replace(c.message, std::regex("ROOT"), box.root);
    EXPECT_TRUE(isFatalReport(o.err, message)) << o.err;
  }
}

TEST(ConfigWriter, RacingSavesOfOneHostLeaveOneWholeFile) {
  Sandbox box;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<e2e::Spawn> writers;
  std::vector<e2e::Child> children;
  for (int i = 0; i < 32; ++i) {
    // A different database name per run lets the saved file tell which run wrote it.
    std::string db = "db" + std::to_string(i);
    writers.push_back(writer(box, {"shared", db, "ann", password},
                             Options{.gate = gate[0], .gateWriter = gate[1]}));
    // finish() takes the Spawn along with the Child, so both vectors keep the same order and
    // index.
    children.push_back(e2e::start(writers.back()));
  }
  close(gate[0]);
  close(gate[1]);  // every child reads end of file and starts at once

  int saved = -1, refused = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    e2e::Outcome o = e2e::finish(children[i], writers[i]);
    if (o.status == 0 && o.out.empty()) {
      EXPECT_EQ(saved, -1) << "two runs saved";
      saved = static_cast<int>(i);
    } else {
      EXPECT_EQ(o.status, 1);
      // A run may lose at the check beforehand or only at the exclusive creation; both must end in
      // the same refusal.
      EXPECT_EQ(o.out, duplicateMessage);
      ++refused;
    }
    EXPECT_EQ(o.err, "");
  }
  ASSERT_NE(saved, -1);
  EXPECT_EQ(refused, 31);
  EXPECT_EQ(box.hostEntries(), std::vector<std::string>{"shared"});
  // The content must be that of the very run that reported success, complete and unmixed with
  // another's.
  EXPECT_EQ(readFile(box.hosts + "/shared"),
            savedFile("shared", "db" + std::to_string(saved), "ann", password));

  // Every run logged one whole line.
  std::istringstream log(readFile(box.logs + "/log"));
  int created = 0, duplicates = 0;
  for (std::string line; std::getline(log, line);) {
    // getline drops the line feed that logHoldsOnly expects, so it is put back. Each match adds 1;
    // a line torn or mixed by runs writing at once would match neither pattern and leave the
    // counts short of 1 and 31.
    created += logHoldsOnly(line + "\n", expectedFor(Ends::saved, "shared", "").logLine);
    duplicates += logHoldsOnly(line + "\n", expectedFor(Ends::duplicate, "shared", "").logLine);
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(duplicates, 31);
}

// The log request comes before the message: with no logs directory the
// logger's complaint on standard output shows which came first.
TEST(ConfigWriter, RefusalLogsBeforeItsMessage) {
  Sandbox box;
  fs::remove(box.logs);
  writeFile(box.hosts + "/db1", "old");
  e2e::Outcome o = runWriter(box, {"db1", "sales", "ann", password});
  EXPECT_EQ(o.status, 1);
  // Both texts arrive on the same stream, so their order in it is the order in which they were
  // printed.
  EXPECT_EQ(o.out, "open " + box.logs + "/log: no such file or directory\n" + duplicateMessage);
  // The entry that could not reach its file must still appear on standard error.
  EXPECT_NE(o.err.find("duplicate file=db1"), std::string::npos) << o.err;
}

}  // namespace
