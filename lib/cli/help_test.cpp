/*
 * Compares whole rendered help texts with literal strings, so a change in spacing, order or
 * section breaks shows up as a failure. The first tests call optionList on hand-made options; the
 * later ones go through helpScreen and usageText with command trees. Where the shared test tree is
 * used, a test builds its own instance and adds the help command, options or subcommands it needs
 * before rendering.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include "test_tree.h"

namespace {

TEST(OptionList, SortedByNameWithUsageTextsInOneColumn) {
  std::string s, longer;
  bool b = false, on = true;
  const cli::Option opts[] = {
      {"toggle", "t", cli::OptionKind::boolean, "false", "toggle it", nullptr, &b},
      {"config", "", cli::OptionKind::text, "", "config file", &s, nullptr},
      {"Zeta", "", cli::OptionKind::boolean, "true", "upper case sorts first", nullptr, &on},
      {"name", "n", cli::OptionKind::text, "x \"y\"", "a name", &longer, nullptr},
  };
  // Byte order puts "Zeta" before the lower-case names. The "false" default and the empty text
  // default add nothing to the usage text, while the quotes inside the default of "name" come out
  // escaped.
  EXPECT_EQ(cli::optionList({&opts[0], &opts[1], &opts[2], &opts[3]}),
            "      --Zeta            upper case sorts first (default true)\n"
            "      --config string   config file\n"
            "  -n, --name string     a name (default \"x \\\"y\\\"\")\n"
            "  -t, --toggle          toggle it");
  // Three columns after the longest start, whatever its length.
  EXPECT_EQ(cli::optionList({&opts[0]}), "  -t, --toggle   toggle it");
  // With no options the width stays 0 and trimming an empty string gives an empty string.
  EXPECT_EQ(cli::optionList({}), "");
}

TEST(OptionList, NoTrailingWhiteSpaceAfterTheLastLine) {
  bool a = false, b = false;
  const cli::Option opts[] = {
      {"aa", "", cli::OptionKind::boolean, "false", "", nullptr, &a},
      {"bb", "", cli::OptionKind::boolean, "false", "", nullptr, &b},
  };
  // Both usage texts are empty. The three padding spaces after "--aa" remain because trimming
  // works on the end of the whole text, not on single lines.
  EXPECT_EQ(cli::optionList({&opts[1], &opts[0]}), "      --aa   \n      --bb");
}

TEST(HelpScreen, RootWithSubcommands) {
  clitest::Tree tree;
  tree.root.attachHelpCommand([](cli::Command&, const std::vector<std::string>&) {});
  tree.root.declareHelpOption();
  // The root has no action, so the usage section holds just the "[command]" line. Names are padded
  // to the minimum width of 11 plus one space, which puts 9 spaces after "add". The generated help
  // command is listed in sorted position although it was attached last.
  EXPECT_EQ(cli::helpScreen(tree.root),
            "Root description.\n"
            "\n"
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
            "  -h, --help            help for app\n"
            "  -t, --toggle          toggle it\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
}

TEST(HelpScreen, SubcommandWithInheritedOptions) {
  clitest::Tree tree;
  tree.root.attachHelpCommand([](cli::Command&, const std::vector<std::string>&) {});
  // The lookup finds a command because the root already had subcommands when attachHelpCommand
  // ran; otherwise this would dereference null.
  cli::Command& help = *tree.root.findSubcommand("help");
  help.declareHelpOption();
  // "--config" is inherited because it is persistent on the root, while the root's local
  // "--toggle" must not appear. The name line has no "[flags]" of its own, so useLine appends it.
  EXPECT_EQ(cli::helpScreen(help),
            "Help provides help for any command in the application.\n"
            "Simply type app help [path to command] for full details.\n"
            "\n"
            "Usage:\n"
            "  app help [command] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for help\n"
            "\n"
            "Global Flags:\n"
            "      --config string   config file\n");
}

TEST(HelpScreen, WideNamesSummaryFallbackAndNoOptions) {
  cli::Command root("tool", "", "");
  auto nothing = [](cli::Command&, const std::vector<std::string>&) {};
  cli::Command wide("a-rather-long-name", "Wide", "", nothing);
  cli::Command plain("walk [where]", "Goes somewhere.  ", "", nothing);
  root.addCommand(wide);
  root.addCommand(plain);
  // The 18 characters of the longer name exceed the minimum of 11 and widen the column, so "walk"
  // gets 14 spaces of padding and one more. Spaces at the end of a summary are kept in this list.
  EXPECT_EQ(cli::usageText(root),
            "Usage:\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  a-rather-long-name Wide\n"
            "  walk               Goes somewhere.  \n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
  // The empty description falls back to the summary, here trimmed at its end. With no options
  // known, "[flags]" is not added.
  EXPECT_EQ(cli::helpScreen(plain), "Goes somewhere.\n\nUsage:\n  tool walk [where]\n");
}

TEST(HelpScreen, NestedCommandShowsBothUsageLinesAndNoFlagsTwice) {
  clitest::Tree tree;
  cli::Command leaf("leaf", "Leaf", "", [](cli::Command&, const std::vector<std::string>&) {});
  tree.load.addCommand(leaf);
  std::string shadow;
  // This persistent option has the same name as the root's and hides it for load and for the
  // commands below.
  tree.load.addText(true, "config", "", "", "load's own config", &shadow);
  // There is no "Global Flags:" section, since the one option load could inherit is hidden by its
  // own.
  EXPECT_EQ(cli::usageText(tree.load),
            "Usage:\n"
            "  app load [flags]\n"
            "  app load [command]\n"
            "\n"
            "Available Commands:\n"
            "  leaf        Leaf\n"
            "\n"
            "Flags:\n"
            "      --config string   load's own config\n"
            "\n"
            "Use \"app load [command] --help\" for more information about a command.\n");
  // Climbing from leaf meets load's option before the root's, so the nearer usage text is shown,
  // and shown once.
  EXPECT_EQ(cli::usageText(leaf),
            "Usage:\n"
            "  app load leaf [flags]\n"
            "\n"
            "Global Flags:\n"
            "      --config string   load's own config\n");
}

}  // namespace
