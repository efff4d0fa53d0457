/*
 * Runs word lists through parseOptions and checks the positional words, the bound variables or the
 * exact error text. Table-driven tests pass their rows to check, which builds a fresh tree per row
 * so that values cannot leak from one row to the next. The last two tests build their own tree,
 * since they need options declared on a subcommand or a text option with a shorthand.
 */
#include "cli/parse.h"

#include <gtest/gtest.h>

#include "test_tree.h"

namespace {

using Words = std::vector<std::string>;

// One row of a table. In a row with an error text, the fields after it are not compared.
struct Case {
  Words words;
  std::string error;  // empty: parsing succeeds
  Words positional;
  std::string config;
  bool toggle;
  bool help;
};

// Parses `words` for the root of a fresh tree (with its help option declared)
// and checks the outcome and the values set.
void check(const Case& c) {
  clitest::Tree tree;
  // Needed for the rows that use -h or --help, and declared before parsing because options are
  // looked up as the words are read.
  tree.root.declareHelpOption();
  sys::Result<Words> got = cli::parseOptions(tree.root, c.words);
  const std::string where = testing::PrintToString(c.words);
  if (!c.error.empty()) {
    // ASSERT stops this row at once, as reading the error of a successful result on the next line
    // would make no sense.
    ASSERT_FALSE(got.ok()) << where;
    EXPECT_EQ(got.error().text, c.error) << where;
    return;
  }
  ASSERT_TRUE(got.ok()) << where << ": " << got.error().text;
  EXPECT_EQ(*got, c.positional) << where;
  EXPECT_EQ(tree.config, c.config) << where;
  EXPECT_EQ(tree.toggle, c.toggle) << where;
  EXPECT_EQ(tree.root.helpRequested(), c.help) << where;
}

TEST(ParseOptions, ValuesAndPositionalWords) {
  // The rows cover where a value may stand and where options end. "--config" takes "--toggle" as
  // its value, a second "--config" replaces the first, and just the first "--" is dropped, so
  // {"a", "--", "--"} leaves "a" and "--".
  const Case cases[] = {
      {{}, "", {}, "", false, false},
      {{"a", "", "-", "b"}, "", {"a", "", "-", "b"}, "", false, false},
      {{"--config", "x", "a"}, "", {"a"}, "x", false, false},
      {{"a", "--config=x=y"}, "", {"a"}, "x=y", false, false},
      {{"--config="}, "", {}, "", false, false},
      {{"--config", "--toggle"}, "", {}, "--toggle", false, false},  // the next word, whatever it
                                                                     // is
      {{"--config", "a", "--config", "b"}, "", {}, "b", false, false},
      {{"--toggle", "false"}, "", {"false"}, "", true, false},
      {{"--toggle=False"}, "", {}, "", false, false},
      {{"-t=0"}, "", {}, "", false, false},
      {{"-t", "--toggle=f"}, "", {}, "", false, false},
      {{"-th"}, "", {}, "", true, true},
      {{"-h=false", "--help=F", "-t=T"}, "", {}, "", true, false},
      {{"--", "-t", "--config"}, "", {"-t", "--config"}, "", false, false},
      {{"a", "--", "--"}, "", {"a", "--"}, "", false, false},
  };
  for (const Case& c : cases) check(c);
}

TEST(ParseOptions, BooleanSpellings) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    check({{std::string("--toggle=") + yes}, "", {}, "", true, false});
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    // The leading "-t" sets the option to true first, so a false result shows that the later
    // spelling was really stored and is not the default.
    check({{"-t", std::string("-t=") + no}, "", {}, "", false, false});
  }
  for (const char* bad : {"", "yes", "tRUE", "2", " true"}) {
    // Matching is exact: other letter cases, numbers other than 0 and 1, and surrounding spaces
    // are refused.
    EXPECT_FALSE(cli::parseBool(bad).has_value()) << bad;
  }
}

TEST(ParseOptions, ErrorTexts) {
  // In a group, the message shows what was left when parsing failed: "-txh" has already used up t,
  // so it reports "-xh". Quoting applies to the named letter, while the group after "in" is
  // printed as it was given.
  struct {
    Words words;
    std::string error;
  } cases[] = {
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--nope"}, "unknown flag: --nope"},
      {{"--nope=1"}, "unknown flag: --nope"},
      {{"--config"}, "flag needs an argument: --config"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-tx"}, "unknown shorthand flag: 'x' in -x"},
      {{"-txh"}, "unknown shorthand flag: 'x' in -xh"},
      {{"-\xc3\xa9z"}, "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9z"},
      {{"-'"}, "unknown shorthand flag: '\\'' in -'"},
      {{"-\x01"}, "unknown shorthand flag: '\\x01' in -\x01"},
      {{"--toggle=maybe"},
       "invalid argument \"maybe\" for \"-t, --toggle\" flag: expected true or false"},
      {{"-t="}, "invalid argument \"\" for \"-t, --toggle\" flag: expected true or false"},
      {{"--help=\"x\""},
       "invalid argument \"\\\"x\\\"\" for \"-h, --help\" flag: expected true or false"},
      // Parsing stops at the first error.
      {{"--nope", "--config"}, "unknown flag: --nope"},
  };
  // The trailing values are placeholders, because check returns after comparing the error.
  for (const auto& c : cases) check({c.words, c.error, {}, "", false, false});
}

TEST(ParseOptions, InheritedOptionsAndLabelsWithoutShorthand) {
  clitest::Tree tree;
  bool quiet = false;
  tree.add.addBool(false, "quiet", "", false, "say less", &quiet);
  tree.add.declareHelpOption();
  // "--config" belongs to the root and is reached through inheritance, "--quiet" to the command
  // itself. As a boolean, "--quiet" leaves "w" as a positional word.
  sys::Result<Words> got = cli::parseOptions(tree.add, {"--config", "c", "--quiet", "w"});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, Words{"w"});
  EXPECT_EQ(tree.config, "c");
  EXPECT_TRUE(quiet);
  // The root's local option is not known below it.
  EXPECT_EQ(cli::parseOptions(tree.add, {"-t"}).error().text, "unknown shorthand flag: 't' in -t");
  EXPECT_EQ(cli::parseOptions(tree.add, {"--toggle"}).error().text, "unknown flag: --toggle");
  // Without a shorthand the label in the message is the long name alone.
  EXPECT_EQ(cli::parseOptions(tree.add, {"--quiet=no"}).error().text,
            "invalid argument \"no\" for \"--quiet\" flag: expected true or false");
}

TEST(ParseOptions, TextShorthands) {
  clitest::Tree tree;
  std::string name;
  tree.root.addText(false, "name", "n", "", "a name", &name);
  struct {
    Words words;
    std::string name;
  } cases[] = {{{"-n", "x"}, "x"}, {{"-nx"}, "x"}, {{"-n=x"}, "x"}, {{"-tn", "-x"}, "-x"}};
  // The rows share one tree, which works because each parse overwrites name.
  for (const auto& c : cases) {
    ASSERT_TRUE(cli::parseOptions(tree.root, c.words).ok());
    EXPECT_EQ(name, c.name);
  }
  // The t was removed from the group before n failed, so the message says "-n" and not "-tn".
  EXPECT_EQ(cli::parseOptions(tree.root, {"-tn"}).error().text,
            "flag needs an argument: 'n' in -n");
}

}  // namespace
