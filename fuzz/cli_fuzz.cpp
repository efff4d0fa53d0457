// Command selection and option parsing on arbitrary argument lists: the input
// is split at NUL bytes into words and run on a small tree, its two streams
// captured. Checked after each run:
// - no control byte but line feed and tab reaches either stream, and both
//   are valid UTF-8 in whole lines: the user's words come out quoted;
// - an error (exit status 1) is reported on the error stream alone, as
//   "Error: TEXT"; otherwise (exit status 0) exactly one thing happened: an
//   action was called, a help screen of a command of the tree was written,
//   or the unknown-topic message;
// - a call names a runnable command given on the command line, without a
//   help option before "--", with positional words taken in order from the
//   command line, and the text option holds a value given on it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/help.h"
#include "cli/run.h"
#include "cli/test_tree.h"
#include "text/utf8.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "cli_fuzz: %s\n", what);
    std::abort();
  }
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool contains(const std::vector<std::string>& words, std::string_view word) {
  for (const std::string& w : words) {
    if (w == word) return true;
  }
  return false;
}

// No C0 control but line feed and tab, no DEL, no C1 control; valid UTF-8;
// empty or ending in a line feed.
void checkStream(const std::string& s) {
  check(text::isValidUtf8(s), "output is valid UTF-8");
  for (size_t i = 0; i < s.size();) {
    text::Decoded d = text::decode(s, i);
    bool control = d.cp < 0x20 || (d.cp >= 0x7F && d.cp < 0xA0);
    check(!control || d.cp == '\n' || d.cp == '\t', "no raw control character in the output");
    i += d.len;
  }
  check(s.empty() || s.back() == '\n', "output ends with a line feed");
}

// Where the part of an error text that repeats a word of the command line as
// it was given starts ("bad flag syntax: ---x", "unknown shorthand flag: 'x'
// in -xy"), or npos: such a part may hold whatever the word holds.
size_t echoStart(std::string_view text) {
  for (std::string_view lead : {"unknown shorthand flag: '", "flag needs an argument: '"}) {
    if (!startsWith(text, lead)) continue;
    size_t in = text.find("' in -", lead.size());
    return in == std::string_view::npos ? in : in + 6;
  }
  for (std::string_view lead :
       {"bad flag syntax: ", "unknown flag: --", "flag needs an argument: "}) {
    if (startsWith(text, lead)) return lead.size();
  }
  return std::string_view::npos;
}

// The words before "--" (where options may stand).
std::vector<std::string> optionWords(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& w : words) {
    if (w == "--") break;
    out.push_back(w);
  }
  return out;
}

// `inner` is `outer` with words left out.
bool subsequence(const std::vector<std::string>& inner, const std::vector<std::string>& outer) {
  size_t at = 0;
  for (const std::string& w : inner) {
    while (at < outer.size() && outer[at] != w) ++at;
    if (at == outer.size()) return false;
    ++at;
  }
  return true;
}

// Whether help is asked for: "-h" (alone or in a group of shorthands such
// as "-th") or "--help" stands where an option may, not as the value of the
// text option, and no later "-h=false", "--help=false" (or another false
// value) takes it back.
bool helpAsked(const std::vector<std::string>& words) {
  bool asked = false;
  for (size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
    const std::string& w = words[i];
    if (w == "--config") {
      ++i;
    } else if (w == "--help") {
      asked = true;
    } else if (startsWith(w, "--help=")) {
      if (std::optional<bool> value = cli::parseBool(w.substr(7))) asked = *value;
    } else if (w.size() > 1 && w[0] == '-' && w[1] != '-') {
      for (size_t j = 1; j < w.size() && (w[j] == 'h' || w[j] == 't'); ++j) {
        const bool valued = j + 1 < w.size() && w[j + 1] == '=';
        if (w[j] == 'h' && !valued) asked = true;
        if (w[j] == 'h' && valued) {
          if (std::optional<bool> value = cli::parseBool(w.substr(j + 2))) asked = *value;
        }
        if (valued) break;
      }
    }
  }
  return asked;
}

void checkCall(const clitest::Tree& tree, const std::vector<std::string>& words) {
  const std::string& call = tree.calls.front();
  size_t colon = call.find(':');
  std::string name = call.substr(0, colon);
  check(name == "add" || name == "load", "only a runnable command is called");
  std::vector<std::string> options = optionWords(words);
  check(contains(options, name), "the called command is named on the command line");
  check(!helpAsked(words), "no call when help is asked for");
  std::vector<std::string> positional;
  std::string rest = call.substr(colon + 1);
  if (!rest.empty()) {
    // Words holding "," are not told apart from two words: those runs only
    // check the words that are plain.
    size_t start = 0;
    for (size_t comma; (comma = rest.find(',', start)) != std::string::npos; start = comma + 1) {
      positional.push_back(rest.substr(start, comma - start));
    }
    positional.push_back(rest.substr(start));
  }
  bool commas = false;
  for (const std::string& w : words) commas = commas || w.find(',') != std::string::npos;
  if (!commas) check(subsequence(positional, words), "positional words come from the command line");
  if (!tree.config.empty()) {
    bool given = false;
    for (const std::string& w : words) {
      given =
          given || w == tree.config ||
          (w.size() > tree.config.size() &&
           w.compare(w.size() - tree.config.size() - 1, std::string::npos, "=" + tree.config) == 0);
    }
    check(given, "the text option holds a value from the command line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  if (size == 0) words.clear();
  clitest::Tree tree;
  clitest::Capture out, err;
  sys::Status status = cli::run(tree.root, words, {out.file(), err.file()});
  std::string outText = out.text(), errText = err.text();
  checkStream(outText);

  int exitStatus = status.ok() ? 0 : 1;  // as the program's entry ends
  if (exitStatus == 1) {
    check(tree.calls.empty() && outText.empty(), "an error runs nothing and writes no help");
    const std::string& error = status.error().text;
    std::string line = "Error: " + error + "\n";
    check(startsWith(errText, line), "an error is reported");
    size_t echo = echoStart(error);
    if (echo != std::string::npos) {
      std::string_view given = std::string_view(error).substr(echo);
      bool fromWord = false;
      for (const std::string& w : words) fromWord = fromWord || w.find(given) != std::string::npos;
      check(fromWord, "an error repeats a word as it was given");
      line = "Error: " + error.substr(0, echo) + "\n";
    }
    checkStream(line);
    checkStream(errText.substr(7 + error.size() + 1));
    return 0;
  }
  checkStream(errText);
  check(tree.calls.size() <= 1, "at most one call");
  const cli::Command* help = tree.root.findSubcommand("help");
  check(help != nullptr, "the help command is attached");
  bool screen = false;
  const cli::Command* commands[] = {&tree.root, &tree.add, &tree.load, help};
  for (const cli::Command* c : commands) {
    screen = screen || (!outText.empty() && outText == cli::helpScreen(*c));
  }
  bool unknownTopic = startsWith(errText, "Unknown help topic ");
  check(errText.empty() || unknownTopic, "nothing but an unknown topic on the error stream");
  check(outText.empty() || screen, "what is written is a help screen of the tree");
  check(int{!tree.calls.empty()} + int{screen} + int{unknownTopic} == 1,
        "a run calls an action, shows a help screen or names an unknown topic");
  if (!tree.calls.empty()) checkCall(tree, words);
  if (unknownTopic) check(contains(optionWords(words), "help"), "a topic is asked for by help");
  return 0;
}
