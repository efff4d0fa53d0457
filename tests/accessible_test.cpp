// `pellorin add` asking line by line (ACCESSIBLE set, or TERM=dumb) on a
// pseudo-terminal of its own, its standard streams on files: everything it
// writes to the terminal, and the terminal's echo, is seen here.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core_files.h"
#include "harness.h"

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

const std::string prompts[] = {"hostname: ", "databaseName: ", "username: ", "password: "};
const Env accessible = {{"ACCESSIBLE", "1"}};

// One run of `pellorin add` in a fresh HOME. Its standard input holds lines
// of its own, so an answer taken from there would show in the saved file.
class PromptRun {
 public:
  // With `coreDir`, it runs there with core files enabled.
  explicit PromptRun(const Env& env = accessible, const std::string& coreDir = "") {
    e2e::writeFile(io_ / "stdin", "from-stdin\nfrom-stdin\nfrom-stdin\nfrom-stdin\n");
    e2e::Run how;
    how.program = "/bin/sh";
    how.args = {"-c", R"(exec "$1" add <"$2/stdin" >"$2/stdout" 2>"$2/stderr")", "sh",
                PELLORIN_BINARY, io_.path()};
    if (!coreDir.empty()) {
      how.args[1] = "ulimit -c unlimited && " + how.args[1];
      how.cwd = coreDir;
    }
    how.env = env;
    // The tree exists before the run, so a test may put a host file there.
    std::filesystem::create_directories(hosts());
    pty_ = std::make_unique<e2e::PtyProcess>(how, home_.path());
  }

  // Types answer i once prompt i shows; false when a prompt did not come.
  bool answer(const std::vector<std::string>& answers) {
    for (size_t i = 0; i < answers.size(); ++i) {
      if (!pty_->waitFor(prompts[i])) return false;
      pty_->send(answers[i]);
    }
    return true;
  }

  e2e::PtyProcess& pty() { return *pty_; }
  const std::string& terminal() const { return pty_->output(); }
  std::string hosts() const { return home_ / ".pellorin/hosts"; }
  std::string log() const { return e2e::readFile(home_ / ".pellorin/logs/log"); }
  std::string out() const { return e2e::readFile(io_ / "stdout"); }
  std::string err() const { return e2e::readFile(io_ / "stderr"); }
  std::vector<std::string> hostFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(hosts())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The terminal is left in its line mode with echo on.
  void expectModeBack() const {
    termios mode = pty_->mode();
    EXPECT_TRUE(mode.c_lflag & ECHO);
    EXPECT_TRUE(mode.c_lflag & ICANON);
  }

 private:
  e2e::TempDir home_;
  e2e::TempDir io_;
  std::unique_ptr<e2e::PtyProcess> pty_;
};

std::string hostFile(const std::string& secret, const std::string& host, const std::string& db,
                     const std::string& user) {
  return "{\n \"secret\": \"" + secret + "\",\n \"hostname\": \"" + host +
         "\",\n \"databaseName\": \"" + db + "\",\n \"username\": \"" + user + "\"\n}";
}

// The prompts come in order, each after the line before it ended, and the
// answer to "password: " is not echoed: only the line feed written after it.
void expectPromptsInOrder(const std::string& terminal) {
  EXPECT_EQ(terminal.rfind("define database\r\nhostname: ", 0), 0u) << terminal;
  size_t at = 0;
  for (const std::string& p : prompts) {
    size_t found = terminal.find("\r\n" + p, at);
    ASSERT_NE(found, std::string::npos) << p << " in " << terminal;
    at = found + 2 + p.size();
  }
  EXPECT_EQ(terminal.substr(at), "\r\n") << terminal;
}

TEST(Accessible, FourAnswersAreSavedAsTheFormSavesThem) {
  struct Case {
    const char* name;
    Env env;
    std::vector<std::string> typed;
    std::string host;  // the saved file's name
    std::string saved;
  } cases[] = {
      {"ASCII",
       accessible,
       {"db1.example\r", "orders\r", "ann\r", "s3cr3t\r"},
       "db1.example",
       hostFile("s3cr3t", "db1.example", "orders", "ann")},
      {"UTF-8",
       accessible,
       {"dé.example\r", "Grüße\r", "日本語\r", "pä\"ss\r"},
       "dé.example",
       hostFile("pä\\\"ss", "dé.example", "Grüße", "日本語")},
      {"spaces only",
       accessible,
       {"   \r", " \r", "  \r", " \r"},
       "   ",
       hostFile(" ", "   ", " ", "  ")},
      // Control characters, key sequences and invalid bytes as the form takes
      // them; erase and kill are the terminal's own.
      {"decoded and edited",
       accessible,
       {"a\x01"
        "b\xff"
        "c\r",
        "ord\x1b[Ders\x1b[C\tx\r", "annX\x7f\r", "junk\x15pw\r"},
       "ab\xEF\xBF\xBD"
       "c",
       hostFile("pw",
                "ab\xEF\xBF\xBD"
                "c",
                "ordersx", "ann")},
      {"TERM=dumb",
       {{"TERM", "dumb"}},
       {"db2\r", "sales\r", "bob\r", "pw\r"},
       "db2",
       hostFile("pw", "db2", "sales", "bob")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PromptRun run(c.env);
    ASSERT_TRUE(run.answer(c.typed)) << run.terminal();
    ASSERT_EQ(run.pty().wait(), 0) << run.terminal() << run.err();
    run.pty().waitFor("password: \r\n", 2000);  // output may trail the exit
    EXPECT_EQ(run.hostFiles(), std::vector<std::string>{c.host});
    EXPECT_EQ(e2e::readFile(run.hosts() + "/" + c.host), c.saved);
    EXPECT_EQ(e2e::modeOf(run.hosts() + "/" + c.host), 0600u);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), "");
    EXPECT_NE(run.log().find(" level=info msg=created file="), std::string::npos) << run.log();
    expectPromptsInOrder(run.terminal());
    EXPECT_EQ(run.terminal().find('\x1b'), std::string::npos) << run.terminal();
    run.expectModeBack();
  }
}

TEST(Accessible, TheWholeExchangeIsPlainLines) {
  PromptRun run;
  ASSERT_TRUE(run.answer({"db1\r", "orders\r", "ann\r", "s3cr3t\r"}));
  ASSERT_EQ(run.pty().wait(), 0);
  run.pty().waitFor("password: \r\n", 2000);
  EXPECT_EQ(run.terminal(),
            "define database\r\nhostname: db1\r\ndatabaseName: orders\r\nusername: ann\r\n"
            "password: \r\n");
}

TEST(Accessible, TheWritersRefusalsAreTheSame) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;
    std::string out;
    std::string logged;
    std::vector<std::string> files;
  } cases[] = {
      {"a blank value",
       {"db1\r", "\r", "ann\r", "pw\r"},
       "blank value provided. unable to save config, please retry.\n",
       R"(level=warning msg="zero length input value not allowed" add config="empty form")",
       {}},
      {"a duplicate",
       {"taken\r", "orders\r", "ann\r", "pw\r"},
       "duplicate hostname used. unable to save config, please retry.\n",
       R"(level=warning msg="duplicate configuration file names not allowed" duplicate file=taken)",
       {"taken"}},
      {"a name with \"/\"",
       {"a/b\r", "orders\r", "ann\r", "pw\r"},
       "invalid hostname used. unable to save config, please retry.\n",
       R"(level=warning msg="path separators in host names not allowed" invalid file=a/b)",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PromptRun run;
    e2e::writeFile(run.hosts() + "/taken", "kept");
    ASSERT_TRUE(run.answer(c.typed)) << run.terminal();
    EXPECT_EQ(run.pty().wait(), 1) << run.terminal();
    EXPECT_EQ(run.out(), c.out);
    EXPECT_EQ(run.err(), "");
    std::string log = run.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(" " + c.logged + "\n"), std::string::npos) << log;
    std::vector<std::string> files = c.files;
    files.insert(files.begin(), "taken");
    files.erase(std::unique(files.begin(), files.end()), files.end());
    EXPECT_EQ(run.hostFiles(), files);
    EXPECT_EQ(e2e::readFile(run.hosts() + "/taken"), "kept");
    run.expectModeBack();
  }
}

// Ctrl-C, the end of the input, the ending signals and signals that end the
// process by their default action, at each prompt: the terminal's mode back,
// the prompt's line ended, nothing saved or logged.
TEST(Accessible, LeavingBeforeTheLastAnswerSavesNothing) {
  const std::vector<std::string> before = {"db1\r", "orders\r", "ann\r"};
  struct Ending {
    const char* name;
    std::string key;  // typed at the prompt
    int signal;       // or sent to the process
    int status;
  } endings[] = {
      {"Ctrl-C", "\x03", 0, 130},
      {"Ctrl-D", "\x04", 0, 0},
      {"SIGTERM", "", SIGTERM, 143},
      {"SIGHUP", "", SIGHUP, 129},
      {"SIGUSR1", "", SIGUSR1, 128 + SIGUSR1},
      {"SIGPIPE", "", SIGPIPE, 128 + SIGPIPE},
      {"SIGALRM", "", SIGALRM, 128 + SIGALRM},
  };
  for (const Ending& e : endings) {
    for (size_t at = 0; at < 4; ++at) {
      SCOPED_TRACE(std::string(e.name) + " at " + prompts[at]);
      PromptRun run;
      std::vector<std::string> typed(before.begin(), before.begin() + static_cast<long>(at));
      typed.push_back(e.key);
      ASSERT_TRUE(run.answer(typed)) << run.terminal();
      if (e.signal) kill(run.pty().pid(), e.signal);
      EXPECT_EQ(run.pty().wait(), e.status) << run.terminal();
      EXPECT_EQ(run.hostFiles(), std::vector<std::string>{});
      EXPECT_EQ(run.log(), "");
      EXPECT_EQ(run.out(), "");
      EXPECT_EQ(run.err(), "");
      // The prompt's line is ended; the terminal echoes Ctrl-C where echo is on.
      std::string last = prompts[at] + (e.key == "\x03" && at < 3 ? "^C" : "") + "\r\n";
      run.pty().waitFor(last, 2000);  // output may trail the exit
      const std::string& shown = run.terminal();
      EXPECT_TRUE(shown.size() >= last.size() &&
                  shown.compare(shown.size() - last.size(), last.size(), last) == 0)
          << shown;
      EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
      run.expectModeBack();
    }
  }
}

// Ctrl-Z drops what was typed of the line. Here the process cannot stop (no
// shell owns its process group), so the prompt comes again on a new line at
// once, and the answer typed then stays hidden.
TEST(Accessible, CtrlZAtThePasswordAsksAgainAndKeepsTheAnswerHidden) {
  PromptRun run;
  ASSERT_TRUE(run.answer({"db1\r", "orders\r", "ann\r", "typed\x1a"}));
  ASSERT_TRUE(run.pty().waitFor("password: \r\npassword: ")) << run.terminal();
  run.pty().send("s3cr3t\r");
  ASSERT_EQ(run.pty().wait(), 0) << run.terminal();
  run.pty().waitFor("password: \r\npassword: \r\n", 2000);
  EXPECT_EQ(run.terminal(),
            "define database\r\nhostname: db1\r\ndatabaseName: orders\r\nusername: ann\r\n"
            "password: \r\npassword: \r\n");
  EXPECT_EQ(e2e::readFile(run.hosts() + "/db1"), hostFile("s3cr3t", "db1", "orders", "ann"));
  run.expectModeBack();
}

// The bytes process `pid` has read so far; -1 where that is hidden from here.
long long bytesRead(pid_t pid) {
  std::string io = e2e::readFile("/proc/" + std::to_string(pid) + "/io");
  size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// The password is read but its line not ended (an end-of-file key in the
// middle of the line hands it over), so it is in the process's memory.
TEST(Accessible, ACrashWritesNoCoreFileWithThePassword) {
  if (std::string why = e2e::whyNoCoreFiles(); !why.empty()) GTEST_SKIP() << why;
  e2e::TempDir work;
  PromptRun run(accessible, work.path());
  ASSERT_TRUE(run.answer({"db1\r", "orders\r", "ann\r"}));
  ASSERT_TRUE(run.pty().waitFor("password: ")) << run.terminal();
  const std::string password = "hunter2-in-clear";
  long long wanted = bytesRead(run.pty().pid()) + static_cast<long long>(password.size());
  run.pty().send(password + "\x04");
  // Up to a second for the read, less where its count can be seen.
  for (int i = 0; i < 100 && bytesRead(run.pty().pid()) < wanted; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(kill(run.pty().pid(), SIGSEGV), 0);
  ASSERT_EQ(run.pty().wait(), 128 + SIGSEGV) << run.terminal();
  run.expectModeBack();
  EXPECT_EQ(e2e::filesHolding(work.path(), password), "");
  EXPECT_EQ(run.hostFiles(), std::vector<std::string>{});
}

TEST(Accessible, ChosenByAccessibleOrADumbTerminal) {
  struct Case {
    Env env;
    bool prompts;
  } cases[] = {
      {{{"ACCESSIBLE", "1"}, {"TERM", "xterm-256color"}}, true},
      {{{"ACCESSIBLE", "yes"}, {"TERM", "xterm-256color"}}, true},
      {{{"TERM", "dumb"}}, true},
      {{{"ACCESSIBLE", "0"}, {"TERM", "xterm-256color"}}, false},
      {{{"ACCESSIBLE", "False"}, {"TERM", "xterm-256color"}}, false},
      {{{"ACCESSIBLE", ""}, {"TERM", "xterm-256color"}}, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& [k, v] : c.env) name += k + "=" + *v + " ";
    SCOPED_TRACE(name);
    PromptRun run(c.env);
    if (c.prompts) {
      EXPECT_TRUE(run.pty().waitFor("hostname: ")) << run.terminal();
      run.pty().send("\x03");
      EXPECT_EQ(run.pty().wait(), 130);
    } else {
      // The full-screen form: the alternate screen, then the frame's title.
      EXPECT_TRUE(run.pty().waitFor("define database")) << run.terminal();
      EXPECT_NE(run.terminal().find("\x1b[?1049h"), std::string::npos) << run.terminal();
      EXPECT_EQ(run.terminal().find("hostname: "), std::string::npos) << run.terminal();
      run.pty().send("\x03");  // a key to the form in raw mode: stops it
      EXPECT_EQ(run.pty().wait(), 130);
    }
    EXPECT_EQ(run.hostFiles(), std::vector<std::string>{});
  }
}

// A terminal of another character set sends bytes that are not UTF-8: taken
// as U+FFFD they would change the password without a word. As the form, the
// prompts do not start there; ASCII still asks.
TEST(Accessible, AnUnsupportedCharacterSetAsksNothing) {
  struct Case {
    std::string lang;
    int status;
  } cases[] = {
      {"en_US.ISO-8859-1", 1},
      {"de_DE.ISO-8859-15@euro", 1},
      {"C", 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    PromptRun run({{"ACCESSIBLE", "1"}, {"LANG", c.lang}});
    if (c.status == 130) {
      ASSERT_TRUE(run.pty().waitFor("hostname: ")) << run.terminal();
      run.pty().send("\x03");
    }
    EXPECT_EQ(run.pty().wait(), c.status) << run.terminal();
    if (c.status == 1) {
      EXPECT_EQ(run.terminal(), "");
      EXPECT_EQ(run.err(), "pellorin: cannot start the form: character set not supported\n");
    }
    run.expectModeBack();
    EXPECT_EQ(run.hostFiles(), std::vector<std::string>{});
  }
}

TEST(Accessible, WithoutAControllingTerminalNothingStarts) {
  e2e::TempDir home;
  e2e::Run how;
  how.args = {"add"};
  how.env = accessible;
  how.input = "db1\norders\nann\npw\n";
  e2e::Outcome o = e2e::run(how, home.path());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "pellorin: cannot start the form: open /dev/tty: no such device or address\n");
  EXPECT_FALSE(e2e::exists(home / ".pellorin/hosts/db1"));
  EXPECT_EQ(e2e::readFile(home / ".pellorin/logs/log"), "");
}

}  // namespace
