/*
 * Checks the distance, the choice of names and the finished message separately, so a failure shows
 * which step went wrong.
 */
#include "cli/suggest.h"

#include <gtest/gtest.h>

#include "test_tree.h"

namespace {

TEST(EditDistance, CountsSingleByteEdits) {
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {
      {"", "", 0},          {"add", "add", 0}, {"", "abc", 3},
      {"ad", "add", 1},     {"ad", "load", 2}, {"lo", "load", 2},
      {"hepl", "help", 2},  {"xyz", "add", 3}, {"kitten", "sitting", 3},
      {"\xc3\xa9", "e", 2},  // bytes, not characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // Swapping the words turns insertions into deletions at the same cost, so the distance must
    // not change.
    EXPECT_EQ(cli::editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

// Both extra commands are near misses that must stay out: "lap" is one edit from "la" but has no
// action, and "help" is two edits from "hepl". "ADD" yields only "add", since "load" is three
// edits away.
TEST(Suggestions, CloseOrPrefixNamesInAttachOrder) {
  clitest::Tree tree;
  cli::Command idle("lap", "No action, no subcommands", "");
  tree.root.addCommand(idle);
  tree.root.attachHelpCommand([](cli::Command&, const std::vector<std::string>&) {});
  struct Case {
    const char* typed;
    std::vector<std::string> names;
  } cases[] = {
      {"ad", {"add", "load"}},
      {"lo", {"load"}},
      {"ADD", {"add"}},
      {"LoA", {"load"}},
      {"l", {"load"}},  // by prefix only
      {"da", {"add"}},
      {"loadin", {"load"}},
      {"hepl", {}},  // the help command is never suggested
      {"xyz", {}},
      {"la", {"load"}},  // "lap" is closer but has nothing to run
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::suggestionsFor(tree.root, c.typed), c.names) << c.typed;
  }
}

TEST(UnknownCommandError, QuotesTheWordAndListsSuggestions) {
  clitest::Tree tree;
  EXPECT_EQ(cli::unknownCommandError(tree.root, "xyz"), "unknown command \"xyz\" for \"app\"");
  EXPECT_EQ(cli::unknownCommandError(tree.root, "ad"),
            "unknown command \"ad\" for \"app\"\n\nDid you mean this?\n\tadd\n\tload\n");
  // The quotes, the backslash and the newline must come out escaped, which keeps the message on
  // one line.
  EXPECT_EQ(cli::unknownCommandError(tree.root, "say \"hi\"\\\n"),
            "unknown command \"say \\\"hi\\\"\\\\\\n\" for \"app\"");
}

}  // namespace
