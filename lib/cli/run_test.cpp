/*
 * Drives cli::run on small command trees and checks what it leaves behind: the returned status,
 * the text on both streams and the calls made. runTree gathers these in an Outcome; initializers
 * and actions append to one list in the tree, so their order shows. Expected screens mostly come
 * from cli::helpScreen and cli::usageText, called on the same tree after the run, when the help
 * option may already be declared. Literal texts pin what such a comparison can't show.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include "cli/help.h"
#include "test_tree.h"

namespace {

using Words = std::vector<std::string>;

struct Outcome {
  bool ok;
  std::string error;
  std::string out;
  std::string err;
  Words calls;  // initializer calls ("init") and actions, in order
};

// Adds two initializers on every call, so each tree goes through here once. They refer to the
// tree, which must outlive the run. The texts are copied into the Outcome before the captures
// close.
Outcome runTree(clitest::Tree& tree, const Words& args) {
  tree.root.addInitializer([&tree] { tree.calls.push_back("init1"); });
  tree.root.addInitializer([&tree] { tree.calls.push_back("init2"); });
  clitest::Capture out, err;
  sys::Status st = cli::run(tree.root, args, {out.file(), err.file()});
  return {st.ok(), st.ok() ? "" : st.error().text, out.text(), err.text(), tree.calls};
}

// At the root "--config" takes "c", which leaves "load" as the first candidate. "-t" stands after
// "--", so it reaches the action as a plain word.
TEST(Run, InitializersRunInOrderBeforeTheActionWithThePositionalWords) {
  clitest::Tree tree;
  Outcome o = runTree(tree, {"--config", "c", "load", "a", "--", "-t"});
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.calls, (Words{"init1", "init2", "load:a,-t"}));
  EXPECT_EQ(tree.config, "c");
  EXPECT_EQ(o.out + o.err, "");
}

// These lines all stop at the root, which has no action. "-h" is still undeclared during selection
// and so takes "add" as its value; "--config" takes it too, and "--" ends the search before it.
TEST(Run, HelpScreensRunNothing) {
  for (const Words& args : {Words{}, Words{"-h", "add"}, Words{"--help", "add"}, Words{"-t"},
                            Words{"--config", "add"}, Words{"--", "add"}, Words{""}}) {
    clitest::Tree tree;
    Outcome o = runTree(tree, args);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.calls, Words{}) << testing::PrintToString(args);
    EXPECT_EQ(o.out, cli::helpScreen(tree.root)) << testing::PrintToString(args);
    // The comparison above would also hold if neither screen listed the help option; this check
    // would not.
    EXPECT_NE(o.out.find("  -h, --help            help for app\n"), std::string::npos);
    EXPECT_EQ(o.err, "");
  }
  clitest::Tree tree;
  Outcome o = runTree(tree, {"add", "-h", "x"});
  EXPECT_EQ(o.calls, Words{});
  EXPECT_EQ(o.out, cli::helpScreen(tree.add));
}

// "ad" is one edit from "add" and two from "load". The suggestions end in a newline, so an empty
// line comes before the run line.
TEST(Run, UnknownCommandIsReportedWithTheRunLine) {
  clitest::Tree tree;
  Outcome o = runTree(tree, {"ad"});
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "unknown command \"ad\" for \"app\"\n\nDid you mean this?\n\tadd\n\tload\n");
  EXPECT_EQ(o.err, "Error: " + o.error + "\nRun 'app --help' for usage.\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.calls, Words{});
}

// The toggle is local to the root: selection there knows it as a boolean and moves on to "add",
// whose own parsing then rejects it.
TEST(Run, OptionErrorIsReportedWithTheSelectedCommandsUsage) {
  for (const char* first : {"-t", "--toggle"}) {
    clitest::Tree tree;
    Outcome o = runTree(tree, {first, "add"});
    EXPECT_FALSE(o.ok);
    const std::string expected =
        first[1] == '-' ? "unknown flag: --toggle" : "unknown shorthand flag: 't' in -t";
    EXPECT_EQ(o.error, expected);
    EXPECT_EQ(o.err, "Error: " + expected + "\n" + cli::usageText(tree.add) + "\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.calls, Words{});
  }
}

// Words after "help" go through a second selection from the root, where "extra" is simply left
// over. A trailing "-h" is parsed by the help command itself, so its action never starts.
TEST(Run, HelpCommand) {
  struct Case {
    Words args;
    std::string screenOf;  // whose help screen is printed
  } cases[] = {
      {{"help"}, "app"},
      {{"help", "add"}, "add"},
      {{"help", "add", "extra"}, "add"},
      {{"help", "--config", "x", "load"}, "load"},
      {{"help", "help"}, "help"},
      {{"help", "add", "-h"}, "help"},
  };
  for (const Case& c : cases) {
    clitest::Tree tree;
    Outcome o = runTree(tree, c.args);
    const std::string where = testing::PrintToString(c.args);
    EXPECT_TRUE(o.ok) << where;
    // The root is not its own subcommand, so a lookup by name can't find it.
    cli::Command* shown = c.screenOf == "app" ? &tree.root : tree.root.findSubcommand(c.screenOf);
    EXPECT_EQ(o.out, cli::helpScreen(*shown)) << where;
    EXPECT_NE(o.out.find("help for " + c.screenOf), std::string::npos) << where;
    EXPECT_EQ(o.err, "") << where;
    // Showing help through the help command is its action: initializers run.
    EXPECT_EQ(o.calls.size(), c.screenOf == "help" && c.args.back() == "-h" ? 0u : 2u) << where;
  }
}

// The usage lists no "-h": on an unknown topic the help action returns before declaring the help
// option on the root.
TEST(Run, UnknownHelpTopicGoesToErrorOutputAndIsNoError) {
  clitest::Tree tree;
  Outcome o = runTree(tree, {"help", "foo", "b`r"});
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "Unknown help topic [`foo` \"b`r\"]\n"
            "Usage:\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  add         Add a thing\n"
            "  help        Help about any command\n"
            "  load        Load a thing\n"
            "\n"
            "Flags:\n"
            "      --config string   config file\n"
            "  -t, --toggle          toggle it\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
  EXPECT_EQ(o.calls, (Words{"init1", "init2"}));
}

// With no subcommands, "x" can't be an unknown command and goes to the action. The first run
// prints nothing, so the captured text is the second run's alone.
TEST(Run, RunnableRootWithoutSubcommands) {
  std::vector<std::string> seen;
  cli::Command root("solo [file]", "Solo", "", [&](cli::Command&, const Words& w) { seen = w; });
  clitest::Capture out, err;
  EXPECT_TRUE(cli::run(root, {"x", "y"}, {out.file(), err.file()}).ok());
  EXPECT_EQ(seen, (Words{"x", "y"}));
  EXPECT_TRUE(root.subcommands().empty());
  EXPECT_TRUE(cli::run(root, {"-h"}, {out.file(), err.file()}).ok());
  EXPECT_EQ(out.text(),
            "Solo\n\nUsage:\n  solo [file] [flags]\n\nFlags:\n  -h, --help   help for solo\n");
}

}  // namespace
