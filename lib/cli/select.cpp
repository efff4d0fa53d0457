/*
 * Finds the command a command line names by walking down the tree one name at a time.
 * selectCommand takes the first candidate word, removes it from the words and asks candidateWords
 * again for the command reached. Options are only judged here, not parsed, so they stay among the
 * words for the later parse.
 */
#include "select.h"

#include "suggest.h"
#include "text/utf8.h"

namespace cli {
namespace {

bool startsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// "-x": a dash and one character other than "-" and "=".
bool isSingleShorthand(const std::string& word) {
  if (word.size() < 2 || word[0] != '-' || word[1] == '-' || word[1] == '=') return false;
  // The decoded length covers a whole multi-byte character, so "-é" passes while "-tx" (length 1
  // of 2) does not.
  return text::decode(word, 1).len == word.size() - 1;
}

// Whether an option word at selection time takes the word after it as its value.
bool takesNextWord(const Command& cmd, const std::string& word) {
  if (word.find('=') != std::string::npos) return false;
  const Option* option = nullptr;
  if (startsWith(word, "--")) {
    option = cmd.findOption(std::string_view(word).substr(2));
  } else if (isSingleShorthand(word)) {
    option = cmd.findShorthand(std::string_view(word).substr(1));
  } else {
    return false;
  }
  // An unknown option counts as taking a value: in "-x add load" the word "add" is skipped and
  // "load" is the candidate.
  return !option || option->kind != OptionKind::boolean;
}

}  // namespace

std::vector<std::string> candidateWords(const Command& cmd, const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") break;
    if (w.empty()) continue;
    if (w[0] == '-') {
      if (takesNextWord(cmd, w)) ++i;
      continue;
    }
    out.push_back(w);
  }
  return out;
}

Selection selectCommand(Command& root, std::vector<std::string> words) {
  Command* current = &root;
  std::vector<std::string> candidates = candidateWords(*current, words);
  while (!candidates.empty()) {
    Command* next = current->findSubcommand(candidates.front());
    if (!next) break;
    // The candidate was copied from `words`, so a match exists and each round shortens the list.
    // The search is by text: "--config add add" loses the first "add".
    for (auto it = words.begin(); it != words.end(); ++it) {
      if (*it == candidates.front()) {
        words.erase(it);
        break;
      }
    }
    current = next;
    // Recomputed because the new command may know other options than its parent.
    candidates = candidateWords(*current, words);
  }
  Selection s{current, std::move(words), {}};
  if (!current->parent() && !current->subcommands().empty() && !candidates.empty()) {
    s.error = unknownCommandError(*current, candidates.front());
  }
  return s;
}

}  // namespace cli
