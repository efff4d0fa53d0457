#include "cli/select.h"

#include <gtest/gtest.h>

#include "test_tree.h"

namespace {

using Words = std::vector<std::string>;

TEST(CandidateWords, OptionWordsAndTheirValuesArePassedOver) {
  struct Case {
    Words words;
    Words candidates;
  } cases[] = {
      {{"add", "x"}, {"add", "x"}},
      {{"foo", "add"}, {"foo", "add"}},
      // A boolean the command knows stands alone.
      {{"-t", "add"}, {"add"}},
      {{"--toggle", "add"}, {"add"}},
      // A text option, or a name the command does not know yet, takes the next word.
      {{"--config", "x", "add"}, {"add"}},
      {{"--config", "add"}, {}},
      {{"-h", "add"}, {}},
      {{"--help", "add"}, {}},
      {{"---x", "add"}, {}},
      {{"-x", "add", "load"}, {"load"}},
      {{"-\xc3\xa9", "add"}, {}},  // one two-byte character after the dash
      // Words with "=", letter groups and the lone dash stand alone.
      {{"--config=x", "add"}, {"add"}},
      {{"-t=0", "add"}, {"add"}},
      {{"-tx", "add"}, {"add"}},
      {{"-", "add"}, {"add"}},
      {{"-=", "add"}, {"add"}},
      {{"", "add"}, {"add"}},
      // "--" ends the search.
      {{"--", "add"}, {}},
      {{"load", "--", "add"}, {"load"}},
  };
  clitest::Tree tree;
  for (const Case& c : cases) {
    EXPECT_EQ(cli::candidateWords(tree.root, c.words), c.candidates)
        << testing::PrintToString(c.words);
  }
}

TEST(SelectCommand, WalksDownOnExactNamesAndKeepsTheOtherWords) {
  struct Case {
    Words words;
    std::string selected;
    Words left;
  } cases[] = {
      {{}, "app", {}},
      {{""}, "app", {""}},
      {{"add", "extra", "words"}, "add", {"extra", "words"}},
      {{"-t", "add"}, "add", {"-t"}},
      {{"add", "-t"}, "add", {"-t"}},
      {{"--config", "x", "load"}, "load", {"--config", "x"}},
      {{"-h", "add"}, "app", {"-h", "add"}},
      {{"--", "add"}, "app", {"--", "add"}},
      // Words after a subcommand never fail selection.
      {{"add", "load"}, "add", {"load"}},
      // The first occurrence of the name goes, even when it was an option's value.
      {{"--config", "add", "add"}, "add", {"--config", "add"}},
      {{"--config", "add", "-t", "add"}, "add", {"--config", "-t", "add"}},
  };
  for (const Case& c : cases) {
    clitest::Tree tree;
    cli::Selection s = cli::selectCommand(tree.root, c.words);
    EXPECT_EQ(s.command->name(), c.selected) << testing::PrintToString(c.words);
    EXPECT_EQ(s.words, c.left) << testing::PrintToString(c.words);
    EXPECT_EQ(s.error, "") << testing::PrintToString(c.words);
  }
}

TEST(SelectCommand, OnlyTheFirstCandidateAtTheRootCanFail) {
  clitest::Tree tree;
  cli::Selection s = cli::selectCommand(tree.root, {"foo", "add"});
  EXPECT_EQ(s.command, &tree.root);
  EXPECT_EQ(s.error, "unknown command \"foo\" for \"app\"");

  s = cli::selectCommand(tree.root, {"ADD"});  // names are case-sensitive
  EXPECT_EQ(s.error, "unknown command \"ADD\" for \"app\"\n\nDid you mean this?\n\tadd\n");
}

TEST(SelectCommand, NestedCommandsAreFollowedAndNeverFail) {
  clitest::Tree tree;
  cli::Command leaf("leaf", "Leaf", "", tree.record("leaf"));
  tree.load.addCommand(leaf);
  cli::Selection s = cli::selectCommand(tree.root, {"load", "leaf", "x"});
  EXPECT_EQ(s.command, &leaf);
  EXPECT_EQ(s.words, Words{"x"});
  s = cli::selectCommand(tree.root, {"load", "nope"});
  EXPECT_EQ(s.command, &tree.load);
  EXPECT_EQ(s.error, "");
}

}  // namespace
