// The command line end to end: which screen or message each command line
// gives, on which stream, with which exit status, and whether the run got as
// far as creating the configuration home.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Runs the binary once for each row of a table and compares both output streams, the exit status
// and the state of the home directory with what the row expects. The expected screens come first,
// some spelled out and the rest derived from them by text replacement, so a change to one screen
// also changes the usages cut from it. Two builders turn an error text into a full row, and a
// single checking function does the running and comparing for every test.
const std::string rootHelp =
    "A longer description that spans multiple lines and likely contains\n"
    "examples and usage of using your application. For example:\n"
    "\n"
    "pellorin records the connection details of your database hosts\n"
    "in one file per host under the .pellorin directory in your home,\n"
    "so that each host is defined once and can be found again later.\n"
    "\n"
    "Usage:\n"
    "  pellorin [command]\n"
    "\n"
    "Available Commands:\n"
    "  add         A brief description of your command\n"
    "  help        Help about any command\n"
    "  load        A brief description of your command\n"
    "\n"
    "Flags:\n"
    "      --config string   config file (default is $HOME/.pellorin.toml)\n"
    "  -h, --help            help for pellorin\n"
    "  -t, --toggle          Help message for toggle\n"
    "\n"
    "Use \"pellorin [command] --help\" for more information about a command.\n";

// Also the template for the load screen, where each "add" becomes "load". Wording that contains
// those three letters in another sense, such as "address", would be altered there too.
const std::string addHelp =
    "A longer description that spans multiple lines and likely contains examples\n"
    "and usage of using your command. For example:\n"
    "\n"
    "pellorin records the connection details of your database hosts\n"
    "in one file per host under the .pellorin directory in your home,\n"
    "so that each host is defined once and can be found again later.\n"
    "\n"
    "Usage:\n"
    "  pellorin add [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for add\n"
    "\n"
    "Global Flags:\n"
    "      --config string   config file (default is $HOME/.pellorin.toml)\n";

// Like the add screen, it lists --config as a global flag and leaves out --toggle, which belongs
// to the root command alone.
const std::string helpHelp =
    "Help provides help for any command in the application.\n"
    "Simply type pellorin help [path to command] for full details.\n"
    "\n"
    "Usage:\n"
    "  pellorin help [command] [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for help\n"
    "\n"
    "Global Flags:\n"
    "      --config string   config file (default is $HOME/.pellorin.toml)\n";

// The root's usage after an unknown help topic: its help option was never declared.
const std::string rootUsageWithoutHelp =
    "Usage:\n"
    "  pellorin [command]\n"
    "\n"
    "Available Commands:\n"
    "  add         A brief description of your command\n"
    "  help        Help about any command\n"
    "  load        A brief description of your command\n"
    "\n"
    "Flags:\n"
    "      --config string   config file (default is $HOME/.pellorin.toml)\n"
    "  -t, --toggle          Help message for toggle\n"
    "\n"
    "Use \"pellorin [command] --help\" for more information about a command.\n";

// Works on its own copy of `s`. `from` must not be empty: an empty string is found at every
// position, so the loop would never end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that itself contains `from` is
  // not replaced again. With "add" found at 10 and "load" put in, the next search starts at 14.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Keeps everything from the heading to the end. The capital and the colon matter, because the
// descriptions above it also say "usage of using". Without the heading, find gives npos and substr
// throws, here before any test has started.
std::string usageOf(const std::string& help) { return help.substr(help.find("Usage:\n")); }

// Constants in one source file are initialized in the order they are defined, so this must stay
// below addHelp and above loadUsage, which reads it.
const std::string loadHelp = replaceAll(addHelp, "add", "load");
const std::string rootUsage = usageOf(rootHelp);
const std::string addUsage = usageOf(addHelp);
const std::string loadUsage = usageOf(loadHelp);
const std::string helpUsage = usageOf(helpHelp);

// The tables fill this by position in braces, so reordering or inserting a field changes the
// meaning of every row.
struct Row {
  std::vector<std::string> args;
  // Extra environment for the run. Just the COLUMNS row needs it; the others pass an empty map.
  std::map<std::string, std::optional<std::string>> env;
  // Both streams are compared whole, so stray output on either one fails the row.
  std::string out;
  std::string err;
  int status;
  bool created;  // whether ~/.pellorin exists afterwards
};

// The error reports of the parser (standard error) and of Execute (standard output).
Row unknownCommand(std::vector<std::string> args, const std::string& text) {
  // The same text is expected twice, plain on standard output and with "Error: " and a hint on
  // standard error. A text with suggestions already ends in a line break, so another follows it:
  // for "ADD" standard output ends in "\tadd\n\n".
  return {std::move(args),
          {},
          text + "\n",
          "Error: " + text + "\nRun 'pellorin --help' for usage.\n",
          1,
          false};
}

// Differs from an unknown command in that the usage of the selected command replaces the hint.
// `usage` already ends in a line break and gets one more, so standard error closes with an empty
// line.
Row optionError(std::vector<std::string> args, const std::string& text, const std::string& usage) {
  return {std::move(args), {}, text + "\n", "Error: " + text + "\n" + usage + "\n", 1, false};
}

void check(const Row& row) {
  // A new home for each row: a tree left by an earlier row would make `created` meaningless.
  e2e::TempDir home;
  e2e::Run how;
  how.args = row.args;
  how.env = row.env;
  e2e::Outcome got = e2e::run(how, home.path());
  // All rows fail at the same source lines, so the printed words are what tells them apart. The
  // checks are EXPECTs, which lets the remaining rows run after a failure.
  const std::string where = testing::PrintToString(row.args);
  EXPECT_EQ(got.out, row.out) << where;
  EXPECT_EQ(got.err, row.err) << where;
  EXPECT_EQ(got.status, row.status) << where;
  // The tree appears only once a command really runs, so this separates a run that got to the
  // initializer from one that ended while parsing or showing help.
  EXPECT_EQ(e2e::exists(home / ".pellorin"), row.created) << where;
}

// The root command only shows its help, and a help option ends the run early even for add and
// load, so no row here leaves a directory behind.
TEST(CommandLine, HelpScreensWithoutRunningAnything) {
  const Row rows[] = {
      {{}, {}, rootHelp, "", 0, false},
      {{""}, {}, rootHelp, "", 0, false},
      {{"-t"}, {}, rootHelp, "", 0, false},
      {{"--toggle=False"}, {}, rootHelp, "", 0, false},
      {{"-t=0"}, {}, rootHelp, "", 0, false},
      {{"--config", "some.toml"}, {}, rootHelp, "", 0, false},
      {{"--config", "add"}, {}, rootHelp, "", 0, false},  // add is the option's value
      {{"--", "add"}, {}, rootHelp, "", 0, false},        // add is a positional word
      {{"-h"}, {}, rootHelp, "", 0, false},
      {{"--help"}, {{"COLUMNS", "20"}}, rootHelp, "", 0, false},  // never wrapped
      {{"-t", "--config", "x", "-h"}, {}, rootHelp, "", 0, false},
      {{"-th"}, {}, rootHelp, "", 0, false},
      // Ahead of a command name the help option is not known yet and takes the name.
      {{"-h", "add"}, {}, rootHelp, "", 0, false},
      {{"--help", "add"}, {}, rootHelp, "", 0, false},
      {{"add", "-h"}, {}, addHelp, "", 0, false},
      {{"add", "--help"}, {}, addHelp, "", 0, false},
      {{"add", "extra", "--help", "words"}, {}, addHelp, "", 0, false},
      {{"--config", "x", "add", "-h"}, {}, addHelp, "", 0, false},
      {{"load", "-h"}, {}, loadHelp, "", 0, false},
      {{"load", "--help"}, {}, loadHelp, "", 0, false},
      {{"help", "add", "-h"}, {}, helpHelp, "", 0, false},
      {{"help", "-h"}, {}, helpHelp, "", 0, false},
  };
  for (const Row& row : rows) check(row);
}

// Here help is a command that runs, unlike the option, so the tree is made even for an unknown
// topic. Such a topic is reported on standard error, yet the status stays 0.
TEST(CommandLine, HelpCommandRunsTheInitializerFirst) {
  // Words after a known topic are ignored, as in "add more". When the first word is unknown, all
  // of them are quoted in the message. Topics are case-sensitive, so "ADD" is unknown.
  const Row rows[] = {
      {{"help"}, {}, rootHelp, "", 0, true},
      {{"help", "add"}, {}, addHelp, "", 0, true},
      {{"help", "load"}, {}, loadHelp, "", 0, true},
      {{"help", "help"}, {}, helpHelp, "", 0, true},
      {{"help", "add", "more"}, {}, addHelp, "", 0, true},
      {{"help", "foo"}, {}, "", "Unknown help topic [`foo`]\n" + rootUsageWithoutHelp, 0, true},
      {{"help", "foo", "bar"},
       {},
       "",
       "Unknown help topic [`foo` `bar`]\n" + rootUsageWithoutHelp,
       0,
       true},
      {{"help", "ADD"}, {}, "", "Unknown help topic [`ADD`]\n" + rootUsageWithoutHelp, 0, true},
  };
  for (const Row& row : rows) check(row);
}

TEST(CommandLine, LoadRunsAndIgnoresItsWords) {
  // Behind "--" even "--bogus" is a plain word. "-h=false" sets the help option to false, so load
  // still runs. In the last row "--" comes before "load", which is then no command name, and the
  // root help appears.
  const Row rows[] = {
      {{"load"}, {}, "load called\n", "", 0, true},
      {{"load", "extra", "words"}, {}, "load called\n", "", 0, true},
      {{"load", "--", "-t", "--bogus"}, {}, "load called\n", "", 0, true},
      {{"load", "-h=false"}, {}, "load called\n", "", 0, true},
      {{"--config", "", "load"}, {}, "load called\n", "", 0, true},
      {{"-t", "--", "load"}, {}, rootHelp, "", 0, false},
  };
  for (const Row& row : rows) check(row);
}

TEST(CommandLine, UnknownCommandsAndSuggestions) {
  // "%s" is just a marker for replaceAll, not a printf format. The word goes in unescaped, so the
  // row with a quote in its word spells out its message with the backslash.
  const std::string unknown = "unknown command \"%s\" for \"pellorin\"";
  auto text = [&](const std::string& word) { return replaceAll(unknown, "%s", word); };
  // Suggestions ignore case, so "ADD" finds add, and a short word may bring several: "ad" gives
  // add and load, "lo" only load. "hepl" gets none, although help is a command.
  const Row rows[] = {
      unknownCommand({"foo", "add"}, text("foo")),  // only the first candidate counts
      unknownCommand({"xyz"}, text("xyz")),
      unknownCommand({"hepl"}, text("hepl")),
      unknownCommand({"ADD"}, text("ADD") + "\n\nDid you mean this?\n\tadd\n"),
      unknownCommand({"Load", "-t"}, text("Load") + "\n\nDid you mean this?\n\tload\n"),
      unknownCommand({"ad"}, text("ad") + "\n\nDid you mean this?\n\tadd\n\tload\n"),
      unknownCommand({"lo"}, text("lo") + "\n\nDid you mean this?\n\tload\n"),
      unknownCommand({"-t", "x\"y"}, "unknown command \"x\\\"y\" for \"pellorin\""),
      unknownCommand({"--toggle", "false"}, text("false")),       // the value is not taken
      unknownCommand({"__complete", "add"}, text("__complete")),  // no hidden commands
  };
  for (const Row& row : rows) check(row);
}

TEST(CommandLine, OptionErrorsShowTheSelectedCommandsUsage) {
  const std::string notBool = " flag: expected true or false";
  // In a group of short options the message shows what is left when parsing fails: "-tx" accepts t
  // and reports "-x", while "-xt" fails at once and reports "-xt". An empty value, as in "-t=", is
  // an error and does not count as true.
  const Row rows[] = {
      // -t is known to the root while selecting, so add is selected, which refuses it.
      optionError({"-t", "add"}, "unknown shorthand flag: 't' in -t", addUsage),
      optionError({"add", "-t"}, "unknown shorthand flag: 't' in -t", addUsage),
      optionError({"--toggle", "add"}, "unknown flag: --toggle", addUsage),
      optionError({"load", "--toggle"}, "unknown flag: --toggle", loadUsage),
      optionError({"--config"}, "flag needs an argument: --config", rootUsage),
      optionError({"load", "--config"}, "flag needs an argument: --config", loadUsage),
      optionError({"--toggle=maybe"}, "invalid argument \"maybe\" for \"-t, --toggle\"" + notBool,
                  rootUsage),
      optionError({"-t="}, "invalid argument \"\" for \"-t, --toggle\"" + notBool, rootUsage),
      optionError({"load", "--help=yes"}, "invalid argument \"yes\" for \"-h, --help\"" + notBool,
                  loadUsage),
      optionError({"-tx"}, "unknown shorthand flag: 'x' in -x", rootUsage),
      optionError({"-xt"}, "unknown shorthand flag: 'x' in -xt", rootUsage),
      optionError({"---x"}, "bad flag syntax: ---x", rootUsage),
      optionError({"--=x"}, "bad flag syntax: --=x", rootUsage),
      optionError({"--nope"}, "unknown flag: --nope", rootUsage),
      optionError({"help", "--nope", "add"}, "unknown flag: --nope", helpUsage),
  };
  for (const Row& row : rows) check(row);
}

}  // namespace
