// The properties format: logical lines made of natural lines joined at a
// trailing odd run of backslashes; # and ! comment lines; the key ends at the
// first unescaped "=", ":" or white space; escapes \t \n \r \f \uXXXX and
// backslash before any other character. No ${} expansion.

#include "readers.h"
#include "text/utf8.h"

namespace settings {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\f'; }

bool isComment(std::string_view line) {
  size_t first = 0;
  while (first < line.size() && isSpace(line[first])) ++first;
  return first < line.size() && (line[first] == '#' || line[first] == '!');
}

// The logical line that starts at content[pos]: natural lines joined at
// continuations, the leading white space of each continued line dropped. pos
// moves to the start of the next one, past the end after the last.
std::string logicalLine(std::string_view content, size_t& pos) {
  std::string current;
  bool continuing = false;
  do {
    size_t end = content.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(pos, end - pos);
    if (continuing) {
      while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    } else if (isComment(line)) {
      line = {};  // a comment never continues onto the next line
    }
    size_t slashes = 0;
    while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\') ++slashes;
    continuing = slashes % 2 == 1 && end < content.size();
    current.append(line.substr(0, continuing ? line.size() - 1 : line.size()));
    pos = end + (content.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  } while (continuing);
  return current;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at s[i], advancing i past them.
std::optional<char32_t> hex4(std::string_view s, size_t& i) {
  if (i + 4 > s.size()) return std::nullopt;
  char32_t cp = 0;
  for (int k = 0; k < 4; ++k) {
    int d = hexDigit(s[i + k]);
    if (d < 0) return std::nullopt;
    cp = cp * 16 + static_cast<char32_t>(d);
  }
  i += 4;
  return cp;
}

// Reads the escape at s[i] (just after the backslash) into `out`; false for a
// malformed \u.
bool unescape(std::string_view s, size_t& i, std::string& out) {
  if (i >= s.size()) return true;  // a lone trailing backslash vanishes
  char c = s[i++];
  switch (c) {
    case 't': out += '\t'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 'f': out += '\f'; return true;
    case 'u': break;
    default: out += c; return true;
  }
  std::optional<char32_t> cp = hex4(s, i);
  if (!cp) return false;
  // A surrogate pair written as two escapes is one character.
  if (*cp >= 0xD800 && *cp <= 0xDBFF && s.substr(i, 2) == "\\u") {
    size_t j = i + 2;
    std::optional<char32_t> low = hex4(s, j);
    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
      cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
      i = j;
    }
  }
  bool lone = *cp >= 0xD800 && *cp <= 0xDFFF;
  text::appendUtf8(out, lone ? U'\uFFFD' : *cp);
  return true;
}

struct Pair {
  std::string key, value;
};

std::optional<Pair> splitLine(std::string_view line) {
  Pair p;
  size_t i = 0;
  while (i < line.size() && !isSpace(line[i]) && line[i] != '=' && line[i] != ':') {
    if (line[i] == '\\') {
      ++i;
      if (!unescape(line, i, p.key)) return std::nullopt;
    } else {
      p.key += line[i++];
    }
  }
  while (i < line.size() && isSpace(line[i])) ++i;
  if (i < line.size() && (line[i] == '=' || line[i] == ':')) ++i;
  while (i < line.size() && isSpace(line[i])) ++i;
  while (i < line.size()) {
    if (line[i] == '\\') {
      ++i;
      if (!unescape(line, i, p.value)) return std::nullopt;
    } else {
      p.value += line[i++];
    }
  }
  return p;
}

}  // namespace

sys::Result<Table> readProperties(std::string_view content) {
  Table out;
  size_t number = 0, tables = 0;
  // One logical line at a time: a million empty lines would be 32 MiB of strings.
  for (size_t pos = 0; pos <= content.size();) {
    const std::string raw = logicalLine(content, pos);
    ++number;
    std::string_view line = raw;
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    if (line.empty() || line[0] == '#' || line[0] == '!') continue;
    std::optional<Pair> p = splitLine(line);
    if (!p) return sys::Error{"entry " + std::to_string(number) + ": malformed \\u escape"};
    std::vector<std::string> path = splitPath(foldKey(p->key));
    if (path.size() > static_cast<size_t>(maxDepth)) {
      return sys::Error{"entry " + std::to_string(number) + ": key nested too deep"};
    }
    tables += path.size() - 1;
    if (tables > maxTables) {
      return sys::Error{"more than " + std::to_string(maxTables) + " nested tables"};
    }
    setPath(out, path, std::move(p->value));
  }
  return out;
}

}  // namespace settings
