/*
 * Builds the unknown-command message and picks the names it suggests. unknownCommandError quotes
 * the typed word and lists what suggestionsFor returns; that compares lower-cased names by
 * editDistance or by prefix.
 */
#include "suggest.h"

#include <algorithm>

#include "text/quote.h"

namespace cli {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// After round i, row[j] is the distance from the first i bytes of `a` to the first j of `b`. For
// "ad" and "add" the row goes from 0 1 2 3 through 1 0 1 2 to 2 1 0 1, giving 1.
size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the classic table, reused from left to right.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, as it is the next column's diagonal.
      size_t above = row[j];
      size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> suggestionsFor(const Command& cmd, std::string_view typed) {
  const std::string word = lower(typed);
  std::vector<std::string> out;
  for (const Command* c : cmd.subcommands()) {
    if (!c->isAvailable()) continue;
    const std::string name = lower(c->name());
    // The prefix test admits longer names: "l" is three edits from "load".
    if (editDistance(word, name) <= 2 || name.compare(0, word.size(), word) == 0) {
      out.emplace_back(c->name());
    }
  }
  return out;
}

std::string unknownCommandError(const Command& cmd, std::string_view typed) {
  std::string text =
      "unknown command " + text::quote(typed) + " for " + text::quote(cmd.commandPath());
  std::vector<std::string> names = suggestionsFor(cmd, typed);
  if (names.empty()) return text;
  text += "\n\nDid you mean this?\n";
  for (const std::string& n : names) text += "\t" + n + "\n";
  return text;
}

}  // namespace cli
