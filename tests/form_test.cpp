// The host definition form in a real terminal emulator: tmux runs `pellorin
// add` in a detached pane; keys and mouse bytes go in with send-keys, the
// screen comes back with capture-pane. Every wait polls with a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core_files.h"
#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using Env = std::map<std::string, std::string>;

const std::string screen80x24 =
    "╔define database═══════════════════════════════════════════════════════════════╗\n"
    "║                                                                              ║\n"
    "║ hostname                                                                     ║\n"
    "║                                                                              ║\n"
    "║ databaseName                                                                 ║\n"
    "║                                                                              ║\n"
    "║ username                                                                     ║\n"
    "║                                                                              ║\n"
    "║ password                                                                     ║\n"
    "║                                                                              ║\n"
    "║   Save     Quit                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "║                                                                              ║\n"
    "╚══════════════════════════════════════════════════════════════════════════════╝\n";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Runs a program found in PATH with standard input on /dev/null and returns
// its standard output; its standard error stays the test's.
std::string runTool(const std::vector<std::string>& args) {
  e2e::Spawn tool;
  tool.argv = args;
  // The suite itself may run inside tmux; tmux runs pane commands through
  // $SHELL, which for a system account may be nologin.
  tool.env = {{"TMUX", std::nullopt}, {"SHELL", "/bin/sh"}, {"LANG", "C.UTF-8"}};
  tool.err = {e2e::Stream::inherit};
  return e2e::spawn(tool).out;
}

bool eventually(const std::function<bool()>& done, int timeoutMs = 10000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

// `pellorin add` in a tmux pane of its own server. The pane runs a small
// script that starts the binary with exactly `env`, its standard streams away
// from the terminal, records its pid and exit status, and then keeps the pane
// open on a cooked terminal.
class FormPane {
 public:
  // `wrapper`: words in front of the command that starts the binary (they
  // must exec it, so that its pid is the one recorded); `prelude`: shell
  // lines run first. With `jobControl` the binary runs in the foreground of
  // a shell with job control, as from a prompt: a stop gives the terminal
  // back to that shell, and fg() continues the binary as `fg` does.
  explicit FormPane(const Env& env = {}, int width = 80, int height = 24,
                    const std::string& wrapper = "", const std::string& prelude = "",
                    bool jobControl = false)
      : socket_(dir_ / "tmux.sock") {
    Env all = {{"PATH", "/usr/bin:/bin"},
               {"TZ", "UTC"},
               {"LANG", "C.UTF-8"},
               {"TERM", "xterm-256color"},
               {"HOME", home()}};
    for (const auto& [k, v] : env) all[k] = v;
    std::string command = wrapper + " env -i";
    for (const auto& [k, v] : all) command += " '" + k + "=" + v + "'";
    // Standard input and output are not the terminal.
    command += std::string(" '") + PELLORIN_BINARY + "' add </dev/null >'" + (dir_ / "stdout") +
               "' 2>'" + (dir_ / "stderr") + "'";
    std::string script = prelude;
    if (jobControl) {
      script += "exec 2>/dev/null\nset -m\n";  // the shell's job reports stay off the screen
      script += "sh -c 'echo $$ >\"$0\"; exec \"$@\"' '" + (dir_ / "pid") + "' " + command + "\n";
      script += "s=$?\n";
      // Stopped by SIGTSTP, SIGTTIN or SIGTTOU: wait for fg().
      script += "while [ $s -eq " + std::to_string(128 + SIGTSTP) + " ] || [ $s -eq " +
                std::to_string(128 + SIGTTIN) + " ] || [ $s -eq " + std::to_string(128 + SIGTTOU) +
                " ]; do\n";
      script += "  while [ ! -e '" + (dir_ / "continue") + "' ]; do sleep 0.05; done\n";
      script += "  rm -f '" + (dir_ / "continue") + "'; fg >/dev/null; s=$?\n";
      script += "done\n";
    } else {
      script += command + " &\n";
      script += "echo $! >'" + (dir_ / "pid") + "'\n";
      script += "wait $! 2>/dev/null\n";  // the shell would report a signal on the screen
      script += "s=$?\n";
    }
    script += "echo $s >'" + (dir_ / "status") + "'\n";
    script += "exec cat >/dev/null\n";
    e2e::writeFile(dir_ / "run.sh", script);
    tmux({"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height),
          "/bin/sh " + (dir_ / "run.sh")});
  }
  void fg() const { e2e::writeFile(dir_ / "continue", ""); }
  ~FormPane() { tmux({"kill-server"}); }

  std::string home() const { return dir_ / "home"; }
  std::string dir() const { return dir_.path(); }
  std::string hosts() const { return dir_ / "home/.pellorin/hosts"; }

  std::string tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-u", "-f", "/dev/null", "-S", socket_});
    return runTool(args);
  }
  std::string screen() const { return tmux({"capture-pane", "-p"}); }
  std::vector<std::string> colorRows() const {
    std::vector<std::string> rows;
    std::istringstream in(tmux({"capture-pane", "-p", "-e"}));
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }
  std::string row(int y) const {
    std::istringstream in(screen());
    std::string line;
    for (int i = 0; i <= y && std::getline(in, line); ++i) {
    }
    return line;
  }
  std::string display(const std::string& format) const {
    std::string out = tmux({"display-message", "-p", format});
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void keys(const std::vector<std::string>& names) const {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }
  void type(const std::string& text) const { tmux({"send-keys", "-l", text}); }
  // Pastes `text` as a terminal pastes, bracketed when the program asked for it.
  void paste(const std::string& text) const {
    e2e::writeFile(dir_ / "paste", text);
    tmux({"load-buffer", dir_ / "paste"});
    tmux({"paste-buffer", "-p", "-d"});
  }
  void bytes(const std::string& raw) const {
    std::vector<std::string> args = {"send-keys", "-H"};
    std::istringstream in(hex(raw));
    for (std::string b; in >> b;) args.push_back(b);
    tmux(args);
  }
  // A left click as an SGR mouse report (columns and rows from 0).
  void click(int x, int y) const {
    std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    bytes("\033[<0;" + at + "M\033[<0;" + at + "m");
  }
  void resize(int width, int height) const {
    tmux({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
  }

  bool waitForForm() const {
    return eventually([&] { return row(0).find("define database") != std::string::npos; });
  }
  bool waitForRow(int y, const std::string& needle) const {
    return eventually([&] { return row(y).find(needle) != std::string::npos; });
  }
  // The exit status of `pellorin add`, or nullopt when it did not end in time.
  std::optional<int> status() const {
    std::string s;
    if (!eventually([&] { return !(s = e2e::readFile(dir_ / "status")).empty(); })) return {};
    return std::stoi(s);
  }
  pid_t pid() const {
    std::string s;
    eventually([&] { return !(s = e2e::readFile(dir_ / "pid")).empty(); });
    return s.empty() ? -1 : std::stoi(s);
  }
  std::string out() const { return e2e::readFile(dir_ / "stdout"); }
  std::string err() const { return e2e::readFile(dir_ / "stderr"); }

  // After the run: the normal screen is back, blank as the script left it,
  // and the terminal echoes typed lines again (its mode was put back).
  void expectRestored() const {
    EXPECT_EQ(display("#{alternate_on}"), "0");
    std::string blank = screen();
    EXPECT_EQ(blank.find_first_not_of("\n "), std::string::npos) << blank;
    type("echoed");
    EXPECT_TRUE(waitForRow(0, "echoed")) << screen();
  }

 private:
  e2e::TempDir dir_;
  std::string socket_;
};

bool noHostFiles(const FormPane& pane) {
  std::string listing = runTool({"ls", "-A", pane.hosts()});
  return listing.empty();
}

TEST(Form, DrawsTheWholeFormAt80x24WithTheFocusOnHostname) {
  FormPane pane;
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  ASSERT_TRUE(eventually([&] { return pane.screen() == screen80x24; })) << pane.screen();
  EXPECT_EQ(pane.display("#{alternate_on} #{cursor_flag} #{cursor_x},#{cursor_y}"), "1 1 15,2");

  // The colours: yellow title and labels, white frame, gray inside, blue fields.
  std::vector<std::string> rows = pane.colorRows();
  ASSERT_GE(rows.size(), 11u);
  EXPECT_NE(rows[0].find("\033[97m╔\033[93mdefine database\033[97m═"), std::string::npos)
      << rows[0];
  EXPECT_NE(rows[2].find("\033[100m \033[93mhostname"), std::string::npos) << rows[2];
  EXPECT_NE(rows[2].find("\033[104m" + repeat(" ", 63)), std::string::npos) << rows[2];
  EXPECT_NE(rows[10].find("\033[104m  Save  "), std::string::npos) << rows[10];
  EXPECT_EQ(pane.err(), "");
}

// The character set says UTF-8 while no such locale is installed (only C,
// C.UTF-8 and POSIX are, here and on CI): the frame is still drawn.
TEST(Form, UnInstalledUtf8LocalesStillDrawTheFrame) {
  for (const Env& env : {Env{{"LANG", "en_US.UTF-8"}}, Env{{"LANG", ""}},
                         Env{{"LC_ALL", "de_DE.utf8@euro"}, {"LANG", "C"}}}) {
    SCOPED_TRACE(env.begin()->first + "=" + env.begin()->second);
    FormPane pane(env);
    ASSERT_TRUE(pane.waitForForm()) << pane.screen();
    EXPECT_TRUE(eventually([&] { return pane.screen() == screen80x24; })) << pane.screen();
    pane.keys({"C-c"});
    EXPECT_EQ(pane.status(), 130);
  }
}

TEST(Form, SaveHandsTheTypedValuesToTheWriterAfterRestoringTheTerminal) {
  FormPane pane;
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.type("db1.example");
  pane.keys({"Tab"});
  pane.type("orders [eu]");
  pane.keys({"Tab"});
  pane.type("ann");
  pane.keys({"Tab"});
  pane.type("pä\"ss");
  ASSERT_TRUE(pane.waitForRow(8, "password     *****")) << pane.screen();
  EXPECT_NE(pane.row(4).find("orders [eu]"), std::string::npos) << pane.screen();
  pane.keys({"Tab", "Enter"});

  ASSERT_EQ(pane.status(), 0) << pane.screen();
  EXPECT_EQ(e2e::readFile(pane.hosts() + "/db1.example"),
            "{\n \"secret\": \"pä\\\"ss\",\n \"hostname\": \"db1.example\",\n"
            " \"databaseName\": \"orders [eu]\",\n \"username\": \"ann\"\n}");
  EXPECT_EQ(pane.out(), "");
  EXPECT_EQ(pane.err(), "");
  pane.expectRestored();
}

TEST(Form, QuitAndCtrlCSaveNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    int status;
  };
  const Case cases[] = {
      {"Quit", {"Tab", "Tab", "Enter"}, 0},  // from password: Save, Quit
      {"Ctrl-C", {"C-c"}, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormPane pane;
    ASSERT_TRUE(pane.waitForForm()) << pane.screen();
    for (const char* text : {"db1", "orders", "ann"}) {
      pane.type(text);
      pane.keys({"Tab"});
    }
    pane.type("pw");
    ASSERT_TRUE(pane.waitForRow(8, "**")) << pane.screen();
    pane.keys(c.keys);
    ASSERT_EQ(pane.status(), c.status) << pane.screen();
    EXPECT_TRUE(noHostFiles(pane));
    EXPECT_EQ(pane.err(), "");
    pane.expectRestored();
  }
}

// The keys as tmux sends them, whatever TERM says: Home as ESC [ 1 ~, Alt as
// an ESC in front.
TEST(Form, EditingKeysArriveFromTheTerminal) {
  FormPane pane;
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.type("one two");
  pane.keys({"Home"});
  pane.type("[");
  pane.keys({"End", "M-Left"});
  pane.type("_");
  ASSERT_TRUE(pane.waitForRow(2, "hostname     [one _two ")) << pane.screen();
  pane.keys({"BSpace", "M-b"});  // "[one" is the word before the cursor
  pane.type("<");
  pane.keys({"DC"});
  ASSERT_TRUE(pane.waitForRow(2, "hostname     <one two ")) << pane.screen();
  pane.keys({"Tab"});
  pane.type("x");
  pane.keys({"Escape"});
  EXPECT_TRUE(eventually([&] { return pane.display("#{cursor_x},#{cursor_y}") == "16,2"; }))
      << pane.display("#{cursor_x},#{cursor_y}");
  EXPECT_NE(pane.row(4).find("databaseName x "), std::string::npos) << pane.screen();
  pane.keys({"C-c"});
  EXPECT_EQ(pane.status(), 130);
}

TEST(Form, WindowSizeChangesRedrawAtTheNewSize) {
  FormPane pane;
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.resize(60, 20);
  std::string top = "╔define database" + repeat("═", 43) + "╗\n";
  std::string bottom = "╚" + repeat("═", 58) + "╝\n";
  EXPECT_TRUE(eventually([&] {
    std::string s = pane.screen();
    return s.rfind(top, 0) == 0 && s.find(bottom) == s.size() - bottom.size();
  })) << pane.screen();
  EXPECT_TRUE(eventually([&] { return pane.display("#{cursor_x},#{cursor_y}") == "15,2"; }));

  // A burst of changes ends drawn at the last size.
  pane.resize(70, 22);
  pane.resize(50, 15);
  top = "╔define database" + repeat("═", 33) + "╗\n";
  bottom = "╚" + repeat("═", 48) + "╝\n";
  EXPECT_TRUE(eventually([&] {
    std::string s = pane.screen();
    return s.rfind(top, 0) == 0 && s.find(bottom) == s.size() - bottom.size();
  })) << pane.screen();
  pane.keys({"C-c"});
  EXPECT_EQ(pane.status(), 130);
}

TEST(Form, ClicksFocusAFieldAndPressSave) {
  FormPane pane;
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.type("db1");
  pane.click(20, 4);  // databaseName's field cells
  auto clicked = Clock::now();
  EXPECT_TRUE(eventually([&] { return pane.display("#{cursor_x},#{cursor_y}") == "15,4"; }));
  pane.type("orders");
  pane.keys({"Tab"});
  pane.type("ann");
  pane.keys({"Tab"});
  pane.type("pw");
  ASSERT_TRUE(pane.waitForRow(8, "**")) << pane.screen();
  EXPECT_NE(pane.row(4).find("databaseName orders"), std::string::npos) << pane.screen();
  // A click within 500 ms of the previous one would be a double click.
  std::this_thread::sleep_until(clicked + std::chrono::milliseconds(600));
  pane.click(5, 10);  // Save
  ASSERT_EQ(pane.status(), 0) << pane.screen();
  EXPECT_EQ(e2e::readFile(pane.hosts() + "/db1"),
            "{\n \"secret\": \"pw\",\n \"hostname\": \"db1\",\n"
            " \"databaseName\": \"orders\",\n \"username\": \"ann\"\n}");
}

TEST(Form, SigtermRestoresTheTerminalAndSavesNothing) {
  FormPane pane;
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.type("db1");
  ASSERT_TRUE(pane.waitForRow(2, "db1")) << pane.screen();
  ASSERT_EQ(kill(pane.pid(), SIGTERM), 0);
  ASSERT_EQ(pane.status(), 143) << pane.screen();
  EXPECT_TRUE(noHostFiles(pane));
  EXPECT_EQ(pane.err(), "");
  pane.expectRestored();
}

TEST(Form, WithoutAControllingTerminalTheFormCannotStart) {
  e2e::TempDir home;
  e2e::Run how;
  how.args = {"add"};
  how.env["TERM"] = "xterm-256color";
  e2e::Outcome o = e2e::run(how, home.path());
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "pellorin: cannot start the form: open /dev/tty: no such device or address\n");
  EXPECT_EQ(runTool({"ls", "-A", home / ".pellorin/hosts"}), "");
}

TEST(Form, StartErrorsDrawNothing) {
  struct Case {
    Env env;
    std::string err;
  };
  const Case cases[] = {
      {{{"LANG", "en_US.ISO-8859-1"}}, "character set not supported"},
      {{{"LC_CTYPE", "de_DE.ISO-8859-15@euro"}}, "character set not supported"},
      {{{"TERM", "nosuch-terminal"}}, "unknown terminal type \"nosuch-terminal\""},
      // (TERM=dumb asks line by line instead: see accessible_test.cpp)
      {{{"TERM", "glasstty"}}, "terminal type \"glasstty\" cannot move the cursor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    FormPane pane(c.env);
    ASSERT_EQ(pane.status(), 1) << pane.screen();
    EXPECT_EQ(pane.err(), "pellorin: cannot start the form: " + c.err + "\n");
    EXPECT_TRUE(noHostFiles(pane));
    pane.expectRestored();
  }
}

// TERM=screen: 8 colours and the older X10 mouse reports.
TEST(Form, EightColourTerminalGetsTheNearestColours) {
  FormPane pane(Env{{"TERM", "screen"}});
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  ASSERT_TRUE(eventually([&] { return pane.screen() == screen80x24; })) << pane.screen();
  std::vector<std::string> rows = pane.colorRows();
  ASSERT_GE(rows.size(), 11u);
  // Bright colours become their dark twins, in bold when they are the foreground.
  EXPECT_EQ(rows[0].find("\033[1m\033[37m╔\033[33mdefine database\033[37m═"), 0u) << rows[0];
  EXPECT_NE(rows[2].find("\033[40m \033[1m\033[33mhostname"), std::string::npos) << rows[2];
  EXPECT_NE(rows[2].find("\033[44m" + repeat(" ", 63)), std::string::npos) << rows[2];

  // A click on Quit, as press and release in X10 encoding.
  auto x10 = [](int button, int x, int y) {
    return std::string("\033[M") + static_cast<char>(32 + button) + static_cast<char>(33 + x) +
           static_cast<char>(33 + y);
  };
  pane.bytes(x10(0, 12, 10) + x10(3, 12, 10));
  EXPECT_EQ(pane.status(), 0) << pane.screen();
  EXPECT_TRUE(noHostFiles(pane));
}

// LANG=C on a vt100: an ASCII frame, no colours, and no alternate screen, so
// the restore must clear the form away itself.
TEST(Form, AsciiMonochromeTerminalGetsAPlainForm) {
  FormPane pane(Env{{"LANG", "C"}, {"TERM", "vt100"}});
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  EXPECT_EQ(pane.row(0), "+define database" + repeat("-", 63) + "+");
  EXPECT_EQ(pane.row(2), "| hostname" + repeat(" ", 69) + "|");
  EXPECT_EQ(pane.row(23), "+" + repeat("-", 78) + "+");
  std::vector<std::string> rows = pane.colorRows();
  ASSERT_GE(rows.size(), 11u);
  EXPECT_NE(rows[2].find("\033[7m" + repeat(" ", 63)), std::string::npos) << rows[2];

  pane.resize(16, 12);  // the title is cut, the ellipsis shown as "~"
  EXPECT_TRUE(pane.waitForRow(0, "+define databa~+")) << pane.screen();
  pane.keys({"C-c"});
  EXPECT_EQ(pane.status(), 130);
  pane.expectRestored();
}

// The host file that the writer makes of these four texts.
std::string hostFile(const std::string& secret, const std::string& hostname = "h1") {
  return "{\n \"secret\": \"" + secret + "\",\n \"hostname\": \"" + hostname +
         "\",\n \"databaseName\": \"db\",\n \"username\": \"u\"\n}";
}

// What the terminal sends reaches the host file byte for byte: typed or
// pasted, in one write or several, under any supported character set.
TEST(Form, TheHostFileHoldsExactlyWhatWasTypedOrPasted) {
  const std::string start = "h1\tdb\tu\t";  // into password
  const std::string save = "\t\r";          // Tab to "Save", Enter
  const std::string paste = "\033[200~", end = "\033[201~";
  const std::string big(100000, 'x');
  struct Case {
    const char* name;
    std::string lang;
    std::vector<std::string> writes;  // one write each, 2.5 s apart
    std::string secret;
  };
  const Case cases[] = {
      {"LANG=C, a UTF-8 paste",
       "C",
       {start + paste + "Gr\u00FC\u00DFe-2024!secret" + end + save},
       "Gr\u00FC\u00DFe-2024!secret"},
      {"an invalid byte in one write",
       "C.UTF-8",
       {start +
        "a\xff"
        "bcd" +
        save},
       "a\uFFFDbcd"},
      {"a joined emoji, spaces, joiners and a soft hyphen",
       "C.UTF-8",
       {start + "\U0001F469\u200D\U0001F4BB\u00A0x\u00AD\u200Cy\u3000" + save},
       "\U0001F469\u200D\U0001F4BB\u00A0x\u00AD\u200Cy\u3000"},
      {"a multi-line paste stays in its field",
       "C.UTF-8",
       {start + paste + "one\ntwo\r\nthree\tfour\r" + end + save},
       "onetwothreefour"},
      {"a paste of 100,000 characters", "C.UTF-8", {start + paste + big + end + save}, big},
      {"a paste split by a stall", "C.UTF-8", {start + paste + "p", "w\r\n\t" + end + save}, "pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::TempDir home;
    e2e::Run how;
    how.args = {"add"};
    how.env["TERM"] = "xterm-256color";
    how.env["LANG"] = c.lang;
    e2e::PtyProcess form(how, home.path());
    ASSERT_TRUE(form.waitFor("Quit")) << form.output();
    for (size_t i = 0; i < c.writes.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      form.send(c.writes[i]);
    }
    int status = form.wait(20000);
    EXPECT_EQ(status, 0);
    if (status != 0) continue;
    std::string saved = e2e::readFile(home / ".pellorin/hosts/h1");
    EXPECT_EQ(saved.size(), hostFile(c.secret).size());
    EXPECT_TRUE(saved == hostFile(c.secret)) << hex(saved.substr(0, 200));
  }
}

// Bracketed paste is switched on at the start and off again on every way out.
TEST(Form, BracketedPasteModeIsOnOnlyWhileTheFormRuns) {
  struct Case {
    const char* name;
    int sig;  // 0: Ctrl-C
    int status;
  };
  for (const Case& c : {Case{"Ctrl-C", 0, 130}, Case{"SIGTERM", SIGTERM, 128 + SIGTERM},
                        Case{"SIGSEGV", SIGSEGV, 128 + SIGSEGV}}) {
    SCOPED_TRACE(c.name);
    e2e::TempDir home;
    e2e::Run how;
    how.args = {"add"};
    how.env["TERM"] = "xterm-256color";
    e2e::PtyProcess form(how, home.path());
    ASSERT_TRUE(form.waitFor("Quit")) << form.output();
    std::string before = form.output();
    EXPECT_NE(before.find("\033[?2004h"), std::string::npos);
    EXPECT_EQ(before.find("\033[?2004l"), std::string::npos);
    if (c.sig == 0)
      form.send("\x03");
    else
      kill(form.pid(), c.sig);
    EXPECT_EQ(form.wait(), c.status);
    EXPECT_NE(form.output().find("\033[?2004l", before.size()), std::string::npos);
  }
}

// A paste never moves the focus or presses a button, even when it holds line breaks.
TEST(Form, APasteNeverPressesAButton) {
  FormPane pane;
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.type("h1");
  pane.paste("\n\n\n\r\r\r");
  pane.keys({"Tab"});
  pane.paste("a\tb\nc\r\n");
  ASSERT_TRUE(pane.waitForRow(4, "databaseName abc ")) << pane.screen();
  EXPECT_EQ(pane.display("#{cursor_x},#{cursor_y}"), "18,4");
  pane.keys({"Tab", "Tab", "Tab"});  // on Save
  pane.paste("\r\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(e2e::exists(pane.hosts() + "/h1"));
  pane.keys({"C-c"});
  EXPECT_EQ(pane.status(), 130);
}

// A paste lasts until its end marker however long it stalls, and its line
// breaks never act as keys; Ctrl-C still leaves, even from a paste whose end
// marker never comes.
TEST(Form, AStalledPasteIsOnePasteAndCtrlCStillLeaves) {
  FormPane pane;
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.bytes("\033[200~host-part1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  pane.bytes("part2\rline2\rline3\rline4\r\r\033[201~");
  ASSERT_TRUE(pane.waitForRow(2, "hostname     host-part1part2line2line3line4 ")) << pane.screen();
  EXPECT_EQ(pane.display("#{cursor_x},#{cursor_y}"), "45,2");
  pane.keys({"Tab"});
  pane.bytes("\033[200~db");  // no end marker
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  pane.keys({"Tab", "Tab", "Tab", "Enter"});
  pane.type("typed");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(noHostFiles(pane));
  EXPECT_EQ(pane.display("#{cursor_x},#{cursor_y}"), "15,4") << pane.screen();
  pane.keys({"C-c"});
  EXPECT_EQ(pane.status(), 130);
  EXPECT_TRUE(noHostFiles(pane));
  pane.expectRestored();
}

// rxvt-unicode sends Alt with a cursor key as ESC and the key's own sequence.
TEST(Form, UrxvtAltArrowsMoveByWords) {
  FormPane pane(Env{{"TERM", "rxvt-unicode-256color"}});
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.type("one two three");
  ASSERT_TRUE(pane.waitForRow(2, "one two three")) << pane.screen();
  pane.bytes("\033\033[D");
  EXPECT_TRUE(eventually([&] { return pane.display("#{cursor_x},#{cursor_y}") == "23,2"; }))
      << pane.display("#{cursor_x},#{cursor_y}");
  pane.bytes("\033\033[D\033\033[D\033\033[C");
  EXPECT_TRUE(eventually([&] { return pane.display("#{cursor_x},#{cursor_y}") == "19,2"; }))
      << pane.display("#{cursor_x},#{cursor_y}");
  pane.keys({"C-c"});
  EXPECT_EQ(pane.status(), 130);
}

// SIGTTIN and SIGTTOU (a job moved to the background) stop the form as
// SIGTSTP does: the terminal is given back first and taken over on fg.
TEST(Form, BackgroundStopsGiveTheTerminalBack) {
  for (int sig : {SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(sig));
    FormPane pane({}, 80, 24, "", "", true);
    ASSERT_TRUE(pane.waitForForm()) << pane.screen();
    pane.type("db1");
    ASSERT_TRUE(pane.waitForRow(2, "db1")) << pane.screen();
    ASSERT_EQ(kill(pane.pid(), sig), 0);
    EXPECT_TRUE(eventually([&] {
      return pane.display("#{alternate_on} #{keypad_flag} #{mouse_standard_flag}") == "0 0 0";
    })) << pane.display("#{alternate_on} #{keypad_flag} #{mouse_standard_flag}");
    EXPECT_EQ(pane.screen().find_first_not_of("\n "), std::string::npos) << pane.screen();
    std::string stat;
    EXPECT_TRUE(eventually([&] {
      stat = e2e::readFile("/proc/" + std::to_string(pane.pid()) + "/stat");
      size_t close = stat.rfind(')');
      return close != std::string::npos && stat.compare(close, 4, ") T ") == 0;
    })) << stat;
    pane.fg();
    EXPECT_TRUE(pane.waitForRow(2, "hostname     db1")) << pane.screen();
    EXPECT_EQ(pane.display("#{alternate_on} #{cursor_x},#{cursor_y}"), "1 18,2");
    pane.keys({"C-c"});
    EXPECT_EQ(pane.status(), 130);
    pane.expectRestored();
  }
}

// How the form starts inside a mount namespace where every directory of
// terminal descriptions is empty; nullopt when no namespace can be made here.
std::optional<std::string> hiddenDescriptionsWrapper(const std::string& dir) {
  std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
  if (runTool({"/bin/sh", "-c", unshare + " true && echo yes"}) != "yes\n") return std::nullopt;
  e2e::writeFile(dir + "/hide.sh",
                 "for d in /etc/terminfo /lib/terminfo /usr/share/terminfo; do\n"
                 "  [ -d $d ] && { mount -t tmpfs none $d || exit 99; }\n"
                 "done\n"
                 "exec \"$@\"\n");
  return unshare + " /bin/sh '" + dir + "/hide.sh'";
}

TEST(Form, CommonTerminalTypesNeedNoDescriptionFile) {
  e2e::TempDir probe;
  if (!hiddenDescriptionsWrapper(probe.path())) {
    GTEST_SKIP() << "unshare cannot make a mount namespace here";
  }
  for (const char* term :
       {"xterm", "xterm-256color", "screen", "screen-256color", "tmux", "tmux-256color", "linux",
        "vt100", "vt220", "rxvt-unicode-256color", "alacritty", "foot",
        // with the xterm-256color description
        "xterm-kitty", "xterm-ghostty", "wezterm", "contour"}) {
    SCOPED_TRACE(term);
    e2e::TempDir dir;
    std::string wrapper = *hiddenDescriptionsWrapper(dir.path());
    FormPane pane(Env{{"TERM", term}}, 80, 24, wrapper);
    ASSERT_TRUE(pane.waitForForm()) << pane.screen() << pane.err();
    EXPECT_TRUE(pane.waitForRow(10, "Save")) << pane.screen();
    pane.keys({"C-c"});
    EXPECT_EQ(pane.status(), 130) << pane.err();
  }
  // The system's database still decides, and a type it lacks stays unknown.
  e2e::TempDir dir;
  FormPane pane(Env{{"TERM", "st-256color"}}, 80, 24, *hiddenDescriptionsWrapper(dir.path()));
  EXPECT_EQ(pane.status(), 1);
  EXPECT_EQ(pane.err(), "pellorin: cannot start the form: unknown terminal type \"st-256color\"\n");
}

// Stopped from outside, resized meanwhile, continued: the form takes the
// terminal over again at its new size, keypad mode included, with no key.
TEST(Form, StopResizeContinueRedrawsAtTheNewSize) {
  FormPane pane({}, 80, 24, "", "", true);
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.type("db1");
  ASSERT_TRUE(pane.waitForRow(2, "db1")) << pane.screen();
  ASSERT_EQ(kill(pane.pid(), SIGTSTP), 0);
  EXPECT_TRUE(eventually([&] { return pane.display("#{alternate_on}") == "0"; }));
  EXPECT_EQ(pane.screen().find_first_not_of("\n "), std::string::npos) << pane.screen();
  pane.resize(60, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pane.fg();
  std::string top = "╔define database" + repeat("═", 43) + "╗\n";
  std::string bottom = "╚" + repeat("═", 58) + "╝\n";
  EXPECT_TRUE(eventually([&] {
    std::string s = pane.screen();
    return s.rfind(top, 0) == 0 && s.find(bottom) == s.size() - bottom.size() &&
           s.find("hostname     db1") != std::string::npos;
  })) << pane.screen();
  EXPECT_EQ(pane.display("#{alternate_on} #{keypad_cursor_flag} #{keypad_flag} "
                         "#{cursor_x},#{cursor_y}"),
            "1 1 1 18,2");
  pane.keys({"Tab", "Tab", "Tab", "Tab"});
  pane.type("x");  // nothing: "Save" has the focus, and keys still arrive
  pane.keys({"C-c"});
  EXPECT_EQ(pane.status(), 130);
  pane.expectRestored();
}

// Every signal whose default action ends the process puts the terminal back first.
TEST(Form, FatalSignalsRestoreTheTerminal) {
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,
                  SIGRTMIN + 1}) {
    SCOPED_TRACE(strsignal(sig));
    FormPane pane;
    ASSERT_TRUE(pane.waitForForm()) << pane.screen();
    pane.type("db1");
    ASSERT_TRUE(pane.waitForRow(2, "db1")) << pane.screen();
    ASSERT_EQ(kill(pane.pid(), sig), 0);
    ASSERT_EQ(pane.status(), 128 + sig) << pane.screen();
    EXPECT_TRUE(noHostFiles(pane));
    pane.expectRestored();
  }
}

// A crash while a password is typed leaves no core file that holds it.
TEST(Form, ACrashWritesNoCoreFileWithThePassword) {
  if (std::string why = e2e::whyNoCoreFiles(); !why.empty()) GTEST_SKIP() << why;
  e2e::TempDir work;
  chmod(work.path().c_str(), 0777);  // the binary may run as another user
  FormPane pane({}, 80, 24, "", "ulimit -c unlimited\ncd '" + work.path() + "'\n");
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  pane.keys({"Tab", "Tab", "Tab"});
  pane.type("hunter2-in-clear");
  ASSERT_TRUE(pane.waitForRow(8, "****************")) << pane.screen();
  ASSERT_EQ(kill(pane.pid(), SIGSEGV), 0);
  ASSERT_EQ(pane.status(), 128 + SIGSEGV);
  pane.expectRestored();
  EXPECT_EQ(e2e::filesHolding(work.path(), "hunter2-in-clear"), "");
}

// SGR mouse reports are asked for where the description knows only X10, so
// that clicks beyond column 223 arrive; NO_COLOR draws the colourless look.
TEST(Form, SgrMouseReportsAndNoColor) {
  FormPane pane(Env{{"TERM", "tmux-256color"}, {"NO_COLOR", "1"}}, 240, 24);
  ASSERT_TRUE(pane.waitForForm()) << pane.screen();
  EXPECT_EQ(pane.display("#{mouse_sgr_flag} #{mouse_standard_flag}"), "1 1");
  std::vector<std::string> rows = pane.colorRows();
  ASSERT_GE(rows.size(), 11u);
  EXPECT_EQ(rows[0].find("\033[9"), std::string::npos) << rows[0];  // no bright colours
  EXPECT_NE(rows[2].find("\033[7m" + repeat(" ", 63)), std::string::npos) << rows[2];
  pane.type("db1");
  pane.click(230, 4);  // the gray cells after databaseName's field
  EXPECT_TRUE(eventually([&] { return pane.display("#{cursor_x},#{cursor_y}") == "15,4"; }))
      << pane.display("#{cursor_x},#{cursor_y}");
  pane.keys({"C-c"});
  EXPECT_EQ(pane.status(), 130);
}

}  // namespace
