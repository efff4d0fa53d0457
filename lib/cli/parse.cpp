/*
 * Walks the words once from left to right, writing option values straight into their bound
 * variables and collecting the rest as positional words. parseOptions sorts out the kind of word
 * and hands options to parseLong or parseShort, which share its cursor so that an option can
 * consume the following word as its value. An error text travels back up unchanged and ends the
 * walk.
 */
#include "parse.h"

#include "text/quote.h"
#include "text/utf8.h"

namespace cli {
namespace {

using Words = std::vector<std::string>;

// Parsing state: the words and the position of the next one to read.
struct Cursor {
  // A reference, so the caller's words must outlive the cursor. take does not check the end;
  // callers test atEnd first.
  const Words& words;
  size_t next = 0;
  bool atEnd() const { return next >= words.size(); }
  const std::string& take() { return words[next++]; }
};

std::optional<std::string> setValue(const Option& option, const std::string& value) {
  std::optional<std::string> reason = option.set(value);
  if (!reason) return std::nullopt;
  return "invalid argument " + text::quote(value) + " for " + text::quote(option.label()) +
         " flag: " + *reason;
}

// "--name", "--name=value" or "--name value".
std::optional<std::string> parseLong(const Command& cmd, const std::string& word, Cursor& in) {
  std::string_view name = std::string_view(word).substr(2);
  // A bare "--" never gets here because parseOptions handles it, but "---x" and "--=x" do.
  if (name.empty() || name[0] == '-' || name[0] == '=') return "bad flag syntax: " + word;
  size_t eq = name.find('=');
  const Option* option = cmd.findOption(name.substr(0, eq));
  if (!option) return "unknown flag: --" + std::string(name.substr(0, eq));
  // The first '=' splits the word, so "--config=x=y" stores "x=y".
  if (eq != std::string_view::npos) return setValue(*option, std::string(name.substr(eq + 1)));
  // A boolean never takes the next word: in "--toggle false" the "false" stays positional.
  if (option->kind == OptionKind::boolean) return setValue(*option, "true");
  if (in.atEnd()) return "flag needs an argument: " + word;
  return setValue(*option, in.take());
}

// One letter at the front of `group` (the rest of a "-abc" word); removes what it used.
std::optional<std::string> parseLetter(const Command& cmd, std::string_view& group, Cursor& in) {
  // Takes a whole UTF-8 character, so that an error names a multi-byte letter intact instead of
  // its first byte.
  const std::string_view letter = group.substr(0, text::decode(group, 0).len);
  const Option* option = cmd.findShorthand(letter);
  if (!option) {
    return "unknown shorthand flag: " + text::quoteChar(letter) + " in -" + std::string(group);
  }
  std::string_view rest = group.substr(letter.size());
  if (!rest.empty() && rest[0] == '=') {
    group = {};
    return setValue(*option, std::string(rest.substr(1)));
  }
  if (option->kind == OptionKind::boolean) {
    // Leaves the other letters for the next round of parseShort; in "-th" this sets t and then
    // comes back for h.
    group = rest;
    return setValue(*option, "true");
  }
  if (!rest.empty()) {
    group = {};
    return setValue(*option, std::string(rest));
  }
  if (in.atEnd()) {
    return "flag needs an argument: " + text::quoteChar(letter) + " in -" + std::string(group);
  }
  group = {};
  return setValue(*option, in.take());
}

std::optional<std::string> parseShort(const Command& cmd, const std::string& word, Cursor& in) {
  std::string_view group = std::string_view(word).substr(1);
  while (!group.empty()) {
    // The loop ends because parseLetter either fails or shortens the group.
    if (std::optional<std::string> error = parseLetter(cmd, group, in)) return error;
  }
  return std::nullopt;
}

}  // namespace

sys::Result<Words> parseOptions(const Command& cmd, const Words& words) {
  Words positional;
  Cursor in{words};
  while (!in.atEnd()) {
    const std::string& word = in.take();
    if (word == "--") {
      positional.insert(positional.end(), words.begin() + static_cast<long>(in.next), words.end());
      break;
    }
    // An empty word and a lone "-" count as positional.
    if (word.size() < 2 || word[0] != '-') {
      positional.push_back(word);
      continue;
    }
    std::optional<std::string> error =
        word[1] == '-' ? parseLong(cmd, word, in) : parseShort(cmd, word, in);
    // Options set by earlier words keep their new values.
    if (error) return sys::Error{*error};
  }
  return positional;
}

}  // namespace cli
