// The dotenv format: NAME=value lines, an optional "export " in front, blank
// lines and # comments. An unquoted value is trimmed and ends at " #"; a
// single-quoted value is literal; a double-quoted one knows \n \r \t \" \\ and
// \$. Quoted values may span lines. No variable expansion.

#include "readers.h"

namespace settings {
namespace {

// Parses dotenv text into a flat Table in one forward pass. run() skips blank and comment lines
// and hands whatever else it meets to entry(), which reads a name, an equals sign and a quoted or
// unquoted value, stores the pair and moves past the line. The steps share one cursor and one line
// counter, so each must leave at_ where the next expects it. Errors travel up as text, empty
// meaning success, and run() adds the line number and drops the table built so far.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  sys::Result<Table> run() {
    Table out;
    for (;;) {
      skipBlanks();
      if (at_ >= s_.size()) return out;
      if (peek() == '\n' || peek() == '\r' || peek() == '#') {
        skipLine();
        continue;
      }
      std::string error = entry(out);
      if (!error.empty()) return sys::Error{"line " + std::to_string(line_) + ": " + error};
    }
  }

 private:
  char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  void skipBlanks() {
    while (at_ < s_.size() && isBlank(s_[at_])) ++at_;
  }
  void skipLine() {
    while (at_ < s_.size() && s_[at_] != '\n') ++at_;
    if (at_ < s_.size()) ++at_, ++line_;
  }
  bool atLineEnd() const { return at_ >= s_.size() || peek() == '\n' || peek() == '\r'; }

  std::string name() {
    size_t start = at_;
    while (at_ < s_.size() && !isBlank(s_[at_]) && s_[at_] != '=' && s_[at_] != '\n' &&
           s_[at_] != '\r' && s_[at_] != '#') {
      ++at_;
    }
    return std::string(s_.substr(start, at_ - start));
  }

  std::string entry(Table& out) {
    std::string key = name();
    // Only a blank right after the word makes it a prefix: `export A=1` sets A, while `export=1`
    // sets a name spelled export.
    if (key == "export" && isBlank(peek())) {
      skipBlanks();
      key = name();
    }
    if (key.empty()) return "expected a name";
    skipBlanks();
    if (peek() != '=') return "expected \"=\" after " + key;
    ++at_;
    skipBlanks();
    std::string value;
    std::string error = peek() == '"' || peek() == '\'' ? quoted(value) : unquoted(value);
    if (!error.empty()) return error;
    // A repeated name overwrites the earlier value.
    out[foldKey(key)] = std::move(value);
    skipLine();
    return "";
  }

  // A # ends the value only after a blank: `a#b` stays whole and `a #b` gives `a`. In `K=#fff` at_
  // still equals start, so `#fff` is kept.
  std::string unquoted(std::string& value) {
    size_t start = at_;
    while (!atLineEnd() && !(peek() == '#' && at_ > start && isBlank(s_[at_ - 1]))) ++at_;
    value = std::string(s_.substr(start, at_ - start));
    while (!value.empty() && isBlank(value.back())) value.pop_back();
    return "";
  }

  std::string quoted(std::string& value) {
    char q = s_[at_++];
    for (;;) {
      if (at_ >= s_.size()) return "unterminated quoted value";
      char c = s_[at_++];
      if (c == q) break;
      if (c == '\n') ++line_;
      // Consuming the next character along with the backslash keeps \" from closing the value.
      if (c == '\\' && q == '"' && at_ < s_.size()) {
        value += escaped(s_[at_++]);
      } else {
        value += c;
      }
    }
    skipBlanks();
    if (!atLineEnd() && peek() != '#') return "unexpected text after the quoted value";
    return "";
  }

  static std::string escaped(char c) {
    switch (c) {
      case 'n': return "\n";
      case 'r': return "\r";
      case 't': return "\t";
      case '"': return "\"";
      case '\\': return "\\";
      case '$': return "$";
      // An unknown escape keeps its backslash, so \d stays two characters.
      default: return std::string("\\") + c;
    }
  }

  std::string_view s_;
  size_t at_ = 0;
  size_t line_ = 1;
};

}  // namespace

sys::Result<Table> readDotenv(std::string_view content) { return Scanner(content).run(); }

}  // namespace settings
