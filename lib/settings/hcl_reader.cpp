// The part of HCL a settings file needs: attributes `key = value`, blocks
// `name "label" ... { body }` (stored as nested tables name -> label -> ...),
// strings with escapes, heredocs (<<EOF and the indented <<-EOF), numbers,
// true/false/null, lists and inline objects; #, // and /* */ comments.
// Interpolations such as ${x} are kept as the literal text.

#include <cctype>

#include "number.h"
#include "readers.h"
#include "text/utf8.h"

namespace settings {
namespace {

// Thrown by both the lexer and the parser and caught in readHcl. It does not derive from
// std::exception, so it needs its own catch clause there.
struct Failure {
  size_t line;
  std::string text;
};

enum class Tok {
  ident,
  string,
  number,
  lbrace,
  rbrace,
  lbracket,
  rbracket,
  comma,
  assign,
  newline,
  end
};

struct Token {
  Tok kind;
  std::string text;  // identifier, number text or the decoded string
  size_t line;
};

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Turns the text into tokens on demand, one per call of next(). It keeps only a view, so the text
// must outlive it. Newlines come out as tokens because they end entries; other white space and
// comments vanish.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token next() {
    skipSpaceAndComments();
    if (at_ >= s_.size()) return {Tok::end, "", line_};
    char c = s_[at_];
    if (c == '\n') return advance(Tok::newline, 1);
    if (c == '{') return advance(Tok::lbrace, 1);
    if (c == '}') return advance(Tok::rbrace, 1);
    if (c == '[') return advance(Tok::lbracket, 1);
    if (c == ']') return advance(Tok::rbracket, 1);
    if (c == ',') return advance(Tok::comma, 1);
    if (c == '=' || c == ':') return advance(Tok::assign, 1);
    if (c == '"') return quoted();
    if (s_.compare(at_, 2, "<<") == 0) return heredoc();
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return number();
    if (isIdentStart(c)) return ident();
    fail(std::string("unexpected character ") +
         (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "byte"));
  }

 private:
  [[noreturn]] void fail(std::string text) const { throw Failure{line_, std::move(text)}; }

  Token advance(Tok kind, size_t n) {
    Token t{kind, std::string(s_.substr(at_, n)), line_};
    if (kind == Tok::newline) ++line_;
    at_ += n;
    return t;
  }

  void skipSpaceAndComments() {
    for (;;) {
      while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r')) ++at_;
      if (at_ >= s_.size()) return;
      if (s_[at_] == '#' || s_.compare(at_, 2, "//") == 0) {
        while (at_ < s_.size() && s_[at_] != '\n') ++at_;
      } else if (s_.compare(at_, 2, "/*") == 0) {
        size_t close = s_.find("*/", at_ + 2);
        if (close == std::string_view::npos) fail("unterminated comment");
        for (size_t i = at_; i < close; ++i) line_ += s_[i] == '\n';
        at_ = close + 2;
      } else {
        return;
      }
    }
  }

  Token ident() {
    size_t start = at_;
    while (at_ < s_.size() && isIdentChar(s_[at_])) ++at_;
    return {Tok::ident, std::string(s_.substr(start, at_ - start)), line_};
  }

  // Scans loosely and leaves the judgement to numberValue: 12abc is one token and fails there as a
  // bad number. Past the start, a sign is taken only right after an e, so 1e-5 is one token but
  // 1-5 is two.
  Token number() {
    size_t start = at_;
    if (s_[at_] == '-') ++at_;
    while (at_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '.' ||
            ((s_[at_] == '+' || s_[at_] == '-') && (s_[at_ - 1] | 0x20) == 'e'))) {
      ++at_;
    }
    return {Tok::number, std::string(s_.substr(start, at_ - start)), line_};
  }

  unsigned hexRun(size_t n) {
    if (at_ + n > s_.size()) fail("short \\u escape");
    unsigned v = 0;
    for (size_t k = 0; k < n; ++k) {
      char c = s_[at_ + k];
      if (!std::isxdigit(static_cast<unsigned char>(c))) fail("bad \\u escape");
      v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                             ? c - '0'
                                             : (c | 0x20) - 'a' + 10);
    }
    at_ += n;
    return v;
  }

  void appendCodePoint(std::string& out, unsigned cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("escape is not a character");
    text::appendUtf8(out, cp);
  }

  void escape(std::string& out) {
    if (at_ >= s_.size()) fail("unterminated string");
    char c = s_[at_++];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'u': appendCodePoint(out, hexRun(4)); break;
      case 'U': appendCodePoint(out, hexRun(8)); break;
      default: fail(std::string("unknown escape \\") + c);
    }
  }

  Token quoted() {
    size_t line = line_;
    ++at_;
    std::string out;
    for (;;) {
      if (at_ >= s_.size() || s_[at_] == '\n') fail("unterminated string");
      char c = s_[at_++];
      if (c == '"') return {Tok::string, out, line};
      if (c == '\\') {
        escape(out);
      } else {
        out += c;
      }
    }
  }

  Token heredoc() {
    size_t line = line_;
    at_ += 2;
    bool indented = at_ < s_.size() && s_[at_] == '-';
    if (indented) ++at_;
    size_t start = at_;
    while (at_ < s_.size() && isIdentChar(s_[at_])) ++at_;
    std::string_view marker = s_.substr(start, at_ - start);
    if (marker.empty() || at_ >= s_.size() ||
        (s_[at_] != '\n' && s_.compare(at_, 2, "\r\n") != 0)) {
      fail("bad heredoc marker");
    }
    // The check above guarantees that a newline follows, so find cannot return npos here.
    at_ = s_.find('\n', at_) + 1;
    ++line_;
    std::vector<std::string_view> lines;
    for (;;) {
      if (at_ >= s_.size()) fail("unterminated heredoc");
      size_t end = s_.find('\n', at_);
      if (end == std::string_view::npos) end = s_.size();
      std::string_view l = s_.substr(at_, end - at_);
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      size_t first = l.find_first_not_of(" \t");
      // The closing marker may be indented in both heredoc forms, but nothing except one carriage
      // return may follow it on its line.
      if (first != std::string_view::npos && l.substr(first) == marker) {
        at_ = end;  // the newline after the marker ends the attribute
        break;
      }
      lines.push_back(l);
      at_ = end + 1;
      ++line_;
    }
    return {Tok::string, joinHeredoc(lines, indented), line};
  }

  // Strips the smallest indentation found on non-blank lines, a tab counting as one character. The
  // lines "    a", "" and "  b" give a strip of 2 and the text "  a", "", "b", each ending in a
  // newline.
  static std::string joinHeredoc(const std::vector<std::string_view>& lines, bool indented) {
    size_t strip = std::string_view::npos;
    if (indented) {
      for (std::string_view l : lines) {
        size_t first = l.find_first_not_of(" \t");
        if (first != std::string_view::npos && first < strip) strip = first;
      }
    }
    if (strip == std::string_view::npos) strip = 0;
    std::string out;
    for (std::string_view l : lines) {
      // A blank line can be shorter than strip, and substr throws when its start lies past the
      // end.
      out.append(l.substr(std::min(strip, l.size())));
      out += '\n';
    }
    return out;
  }

  std::string_view s_;
  size_t at_ = 0;
  size_t line_ = 1;
};

// Recursive descent with one token of lookahead: tok_ is the next token not yet used, and each
// parsing method leaves it on the first token after what it read. body() leaves a closing brace to
// its caller, so document() can reject a stray one while a block demands it.
class Parser {
 public:
  explicit Parser(std::string_view s) : lex_(s) { tok_ = lex_.next(); }

  Table document() {
    Table out = body(0);
    if (tok_.kind != Tok::end) fail("unexpected \"}\"");
    return out;
  }

 private:
  [[noreturn]] void fail(std::string text) const { throw Failure{tok_.line, std::move(text)}; }
  void shift() { tok_ = lex_.next(); }
  void skipNewlines() {
    while (tok_.kind == Tok::newline) shift();
  }
  // Bounds the recursion. Depth grows by one per block name or label and per list level, and by
  // two per inline object: one in value() and one in body().
  void enter(int depth) const {
    if (depth > maxDepth) fail("nesting too deep");
  }

  // Entries up to a closing brace or the end, separated by newlines or commas.
  Table body(int depth) {
    enter(depth);
    Table out;
    for (;;) {
      while (tok_.kind == Tok::newline || tok_.kind == Tok::comma) shift();
      if (tok_.kind == Tok::rbrace || tok_.kind == Tok::end) return out;
      entry(out, depth);
      if (tok_.kind != Tok::newline && tok_.kind != Tok::comma && tok_.kind != Tok::rbrace &&
          tok_.kind != Tok::end) {
        fail("expected a new line after an entry");
      }
    }
  }

  std::string key() {
    if (tok_.kind != Tok::ident && tok_.kind != Tok::string) fail("expected a name");
    std::string k = foldKey(tok_.text);
    shift();
    return k;
  }

  void entry(Table& out, int depth) {
    std::string name = key();
    if (tok_.kind == Tok::assign) {
      shift();
      // A repeated attribute replaces the earlier value.
      out[name] = value(depth + 1);
      return;
    }
    std::vector<std::string> path{name};
    while (tok_.kind == Tok::ident || tok_.kind == Tok::string) path.push_back(key());
    if (tok_.kind != Tok::lbrace) fail("expected \"=\" or \"{\" after " + name);
    // Checked before the cast to int below, and before a long row of labels can build a chain of
    // tables.
    if (path.size() > static_cast<size_t>(maxDepth)) fail("too many labels");
    // Added up over the whole document, since many short blocks can each add a chain of tables.
    // The header resource "a" "b" adds 3, even when its tables exist already.
    tables_ += path.size();
    if (tables_ > maxTables) fail("more than " + std::to_string(maxTables) + " nested tables");
    shift();
    // Each label is one more table level.
    Table inner = body(depth + static_cast<int>(path.size()));
    closing(Tok::rbrace, "\"}\"");
    mergeBlock(out, path, std::move(inner));
  }

  // A block with the same name and labels as an earlier one adds to it.
  static void mergeBlock(Table& out, const std::vector<std::string>& path, Table inner) {
    Table* at = &out;
    for (const std::string& part : path) {
      Value& step = (*at)[part];
      // A plain value set earlier under this name gives way to a table, so a = 1 followed by a { b
      // = 2 } leaves only the table.
      if (!step.table()) step = Table{};
      at = step.table();
    }
    for (auto& [k, v] : inner) (*at)[k] = std::move(v);
  }

  void closing(Tok kind, const char* what) {
    if (tok_.kind != kind) fail(std::string("expected ") + what);
    shift();
  }

  // The token is copied first because shift() replaces it. A newline token is not a value, so none
  // may stand between the equals sign and the value.
  Value value(int depth) {
    enter(depth);
    Token t = tok_;
    switch (t.kind) {
      case Tok::string: shift(); return t.text;
      case Tok::number: shift(); return numberValue(t.text);
      case Tok::ident: shift(); return keyword(t.text);
      case Tok::lbracket: shift(); return list(depth);
      case Tok::lbrace: {
        shift();
        Table inner = body(depth + 1);
        closing(Tok::rbrace, "\"}\"");
        return inner;
      }
      default: fail("expected a value");
    }
  }

  Value keyword(const std::string& word) const {
    if (word == "true") return true;
    if (word == "false") return false;
    if (word == "null") return Null{};
    fail("unsupported expression " + word);
  }

  // Digits alone go to integerValue and the rest to decimalFloat, so 1.5e3 gives 1500 while 0x1F
  // is refused. A lone minus leaves no digits, gets nothing from integerValue and ends in the
  // failure too.
  Value numberValue(const std::string& text) const {
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
    if (digits.find_first_not_of("0123456789") == std::string_view::npos) {
      if (auto v = integerValue(negative, digits, 10)) return *v;
    } else if (auto d = decimalFloat(text)) {
      return *d;
    }
    fail("bad number " + text);
  }

  // Newlines are free around items but do not separate them: a comma must. The check at the top of
  // the loop also runs after a comma, so [1, 2,] is a list of two.
  List list(int depth) {
    List out;
    for (;;) {
      skipNewlines();
      if (tok_.kind == Tok::rbracket) break;
      out.push_back(value(depth + 1));
      skipNewlines();
      if (tok_.kind == Tok::comma) {
        shift();
      } else if (tok_.kind != Tok::rbracket) {
        fail("expected \",\" or \"]\"");
      }
    }
    shift();
    return out;
  }

  Lexer lex_;
  Token tok_;
  size_t tables_ = 0;  // that the blocks so far may have made, one per name and label
};

}  // namespace

sys::Result<Table> readHcl(std::string_view content) {
  try {
    return Parser(content).document();
  } catch (const Failure& f) {
    return sys::Error{"line " + std::to_string(f.line) + ": " + f.text};
  } catch (const std::exception& e) {
    return sys::Error{e.what()};
  }
}

}  // namespace settings
