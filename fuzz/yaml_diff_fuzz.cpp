// The YAML reader against libfyaml (with the value building the reader had
// before it parsed YAML itself, settings/testing/fyaml_oracle.h) on the same
// text of up to 4 KiB: either both refuse it, or both give the same table.
// Error texts are not compared, only the outcome.
//
// libfyaml is wrong for some classes of input, and the reader differs from it
// there on purpose: those of the reader's own tests (leftToTheTests) and
// those this target found (libfyamlIsWrong). A text in one of them is passed
// over, recognised broadly. The valid files that the reader's old scans
// refused need no such care: the oracle has none of those scans, and a text
// of 4 KiB is too short for libfyaml's slow shapes to matter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "settings/readers.h"
#include "settings/testing/fyaml_oracle.h"
#include "settings/value.h"

namespace {

constexpr size_t maxInput = 4096;

bool isBreak(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// A line of the text, without its line break: where its content begins
// (after spaces and tabs) and that content.
struct Line {
  size_t indent;
  std::string_view content;
  std::string_view lead;  // the spaces and tabs before the content
};

// The lines of `s`, split at LF, CRLF and a lone CR.
std::vector<Line> linesOf(std::string_view s) {
  std::vector<Line> lines;
  for (size_t at = 0; at <= s.size();) {
    size_t end = std::min(s.find_first_of("\r\n", at), s.size());
    std::string_view line = s.substr(at, end - at);
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a byte order mark
    size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
    lines.push_back({indent, line.substr(indent), line.substr(0, indent)});
    if (end == s.size()) break;
    at = end + (s.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// `s` without the blanks at its end.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// `s` without the blanks at its start.
std::string_view unindented(std::string_view s) {
  return s.substr(std::min(s.find_first_not_of(" \t"), s.size()));
}

// A character YAML does not allow in a stream: a C0 control other than tab
// and the line breaks, DEL, or a C1 control other than NEL (U+0085).
bool hasDisallowedCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t' && !isBreak(s[i])) || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size()) {
      auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F && next != 0x85) return true;
    }
  }
  return false;
}

// A backslash, then blanks, then a line break: an escaped line break, or an
// escape just before one.
bool hasBackslashBeforeBreak(std::string_view s) {
  for (size_t i = s.find('\\'); i != std::string_view::npos; i = s.find('\\', i + 1)) {
    size_t j = s.find_first_not_of(" \t", i + 1);
    if (j != std::string_view::npos && isBreak(s[j])) return true;
  }
  return false;
}

// A carriage return with a quote after it.
bool hasCarriageReturnBeforeQuote(std::string_view s) {
  size_t cr = s.find('\r');
  return cr != std::string_view::npos && s.find_first_of("\"'", cr) != std::string_view::npos;
}

// The classes that the reader's own tests pin, where libfyaml is wrong or the
// reader's old value building was; each recognised more broadly than it is,
// so that no member of a class gets through:
// - a folded block scalar with a more-indented line after empty lines
//   (libfyaml drops the empty lines): any ">" with an empty line anywhere;
// - an escaped line break in a double-quoted scalar, and an escape before a
//   line break: a backslash, blanks, a line break;
// - CRLF just before a closing quote (libfyaml keeps a line feed), and a lone
//   CR in a quoted scalar: a CR with a quote anywhere after it;
// - a block scalar at the end of the input without a line break (libfyaml
//   adds one): any "|" or ">" in a text that does not end in a line break;
// - merge keys, which the oracle keeps as the key "<<";
// - characters YAML does not allow, which the oracle accepts;
// - a directive with no "---" after it, which the oracle accepts: any line
//   beginning with "%" (after a byte order mark);
// - a tab after the "?" of an explicit key, which the oracle refuses;
// - an implicit key longer than 1024 characters, which the oracle reads:
//   any line longer than that.
bool leftToTheTests(std::string_view s, const std::vector<Line>& lines) {
  bool emptyLine = false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) emptyLine = emptyLine || lines[i].content.empty();
  const bool blockIndicator = s.find_first_of("|>") != std::string_view::npos;
  std::string_view first = s.starts_with("\xEF\xBB\xBF") ? s.substr(3) : s;
  bool directive = first.starts_with("%");
  for (size_t i = 1; i < lines.size(); ++i) {
    directive = directive || (lines[i].indent == 0 && lines[i].content.starts_with("%"));
  }
  return (contains(s, ">") && emptyLine) || hasBackslashBeforeBreak(s) ||
         hasCarriageReturnBeforeQuote(s) || (blockIndicator && !s.empty() && !isBreak(s.back())) ||
         contains(s, "<<") || hasDisallowedCharacter(s) || directive || contains(s, "?\t") ||
         std::any_of(lines.begin(), lines.end(),
                     [](const Line& l) { return l.indent + l.content.size() > 1024; });
}

// The index of the next line after `i` that is neither empty nor a comment,
// or the count of lines.
size_t nextContentLine(const std::vector<Line>& lines, size_t i) {
  size_t j = i + 1;
  while (j < lines.size() && (lines[j].content.empty() || lines[j].content.starts_with("#"))) ++j;
  return j;
}

// `c` without a comment at its end.
std::string_view withoutComment(std::string_view c) {
  size_t comment = std::min(c.find(" #"), c.find("\t#"));
  return c.starts_with("#") ? std::string_view() : c.substr(0, comment);
}

bool holdsValueIndicator(std::string_view c) {
  c = withoutComment(c);
  return contains(c, ": ") || contains(c, ":\t") || trimmed(c).ends_with(":");
}

// The classes where libfyaml departs from YAML 1.2 on its own, as this target
// found; the reader follows YAML there. Each test recognises its class
// broadly, as above, and each example in `departures` is one of the class.

// A sequence entry: "-" alone or before a blank.
bool isEntry(std::string_view c) { return c == "-" || c.starts_with("- ") || c.starts_with("-\t"); }

// The width of the sequence entries ("- - ") that begin `c`.
size_t entriesWidth(std::string_view c) {
  size_t width = 0;
  while (isEntry(c) && c.size() > 1) {
    size_t next = std::min(c.find_first_not_of(" \t", 1), c.size());
    width += next;
    c.remove_prefix(next);
  }
  return width;
}

// A sequence entry or an explicit key.
bool beginsCollection(std::string_view c) {
  return isEntry(c) || c == "?" || c.starts_with("? ") || c.starts_with("?\t");
}

// "a:\n-\n", an empty entry of a sequence at its parent's column, is
// refused: any line that is "-" alone.
bool emptyEntry(std::string_view, const std::vector<Line>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const Line& l) {
    std::string_view c = trimmed(l.content);
    return c == "-" || (isEntry(c) && unindented(c.substr(1)).starts_with("#"));
  });
}

// `c` without a comment at its end, the anchors and tags before it, and
// the blanks.
std::string_view withoutTrailingProperties(std::string_view c) {
  for (c = trimmed(withoutComment(c)); !c.empty();) {
    size_t word = c.find_last_of(" \t");
    size_t begin = word == std::string_view::npos ? 0 : word + 1;
    if ((c[begin] != '&' && c[begin] != '!') || c.ends_with(":")) break;
    c = trimmed(c.substr(0, begin));
  }
  return c;
}

// `c` without the anchors and tags at its start, and the blanks after them.
std::string_view withoutLeadingProperties(std::string_view c) {
  while (c.starts_with("&") || c.starts_with("!")) {
    c = unindented(c.substr(std::min(c.find_first_of(" \t"), c.size())));
  }
  return c;
}

// `c` ends in a block scalar header: "|" or ">" and at most two indicators.
bool isBlockHeaderEnd(std::string_view c) {
  size_t bar = c.find_last_of("|>");
  return bar != std::string_view::npos && c.size() - bar <= 3 &&
         c.find_first_not_of("+-0123456789", bar + 1) == std::string_view::npos;
}

// "a:\nd" is read as {a: d}, "?\n:b" as {":b": null}, ":\r-&" as {"": "-&"},
// "? !\nF", ":\n  - !\n  F", ":\n &k\nt" and "&o\n  : |\n  e\n" are read: a
// value no deeper than the indicator it follows. A line that ends in ":" or
// a block scalar header, or is "?" or "-", with only anchors and tags after
// it, then (past lines of only anchors and tags) one no deeper that is no
// sequence entry and holds no value indicator.
bool valueAtKeyColumn(std::string_view, const std::vector<Line>& lines) {
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string_view key = withoutTrailingProperties(lines[i].content);
    if (trimmed(lines[i].content).ends_with(":")) key = trimmed(lines[i].content);
    if (!(key.ends_with(":") || key == "?" || key == "-" || key.ends_with(" -") ||
          isBlockHeaderEnd(key))) {
      continue;
    }
    // The column of what follows the "- " entries that begin the line.
    size_t column = lines[i].indent + entriesWidth(key);
    size_t j = nextContentLine(lines, i);
    while (j < lines.size() && withoutTrailingProperties(lines[j].content).empty()) {
      if (lines[j].indent <= column) return true;
      j = nextContentLine(lines, j);
    }
    std::string_view next = j < lines.size() ? withoutLeadingProperties(lines[j].content) : "";
    if (j < lines.size() && lines[j].indent <= column && !isEntry(lines[j].content) &&
        (!holdsValueIndicator(next) || contains("[{\"'", next.substr(0, 1)))) {
      return true;
    }
  }
  return false;
}

// "x: !,i", "x: !!" and "{!!}" are read as tags, "a: !#x b" and "!%fa" are
// refused: a tag that holds a flow indicator, "#" or "%" (libfyaml refuses an
// escape that is not UTF-8), "!!" alone, or a named handle
// ("!e!": no directive declares one here, see leftToTheTests).
bool tagOutOfShape(std::string_view s, const std::vector<Line>&) {
  for (size_t i = s.find('!'); i != std::string_view::npos; i = s.find('!', i + 1)) {
    if (i > 0 && !contains(" \t\r\n-:[{,\xBF", s.substr(i - 1, 1))) continue;  // \xBF: a BOM
    size_t end = std::min(s.find_first_of(" \t\r\n", i), s.size());
    std::string_view tag = s.substr(i, end - i);
    if (tag == "!!" || tag.find_first_of(",[]{}#%", 1) != std::string_view::npos ||
        tag.find('!', tag.starts_with("!!") ? 2 : 1) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// "{i\n:}" and "{+\nd:}" are refused: a value indicator just before the end
// of a flow entry, in a text of several lines.
bool emptyFlowValue(std::string_view s, const std::vector<Line>& lines) {
  return lines.size() > 1 && (contains(s, ":}") || contains(s, ":,") || contains(s, ":]"));
}

// ": :", "a:\n- : 3:", ": l:", ": -", "y: &a :" and "$:  :" are read: a
// block collection after an empty key, on the same line. A line that begins
// with ": " or "? " (after any "- ") and holds another value indicator or a
// sequence entry, or a line with two value indicators that have only blanks,
// anchors and tags between them.
bool mappingAfterEmptyKey(std::string_view s, const std::vector<Line>& lines) {
  if (contains(s, ": :")) return true;
  for (const Line& l : lines) {
    std::string_view c = l.content;
    while (isEntry(c) && c.size() > 1)
      c = c.substr(std::min(c.find_first_not_of(" \t", 1), c.size()));
    if ((c.starts_with(": ") || c.starts_with("? ")) &&
        (holdsValueIndicator(c.substr(2)) || beginsCollection(trimmed(unindented(c.substr(2)))))) {
      return true;
    }
    c = withoutLeadingProperties(c);
    size_t first = c.find(':');
    while (first != std::string_view::npos && first + 1 < c.size() && !isBlank(c[first + 1])) {
      first = c.find(':', first + 1);
    }
    if (first == std::string_view::npos) continue;
    std::string_view rest = c.substr(first + 1);
    size_t at = rest.find_first_not_of(" \t");
    while (at != std::string_view::npos && (rest[at] == '&' || rest[at] == '!')) {
      at = rest.find_first_not_of(" \t", std::min(rest.find_first_of(" \t", at), rest.size()));
    }
    if (at != std::string_view::npos && rest[at] == ':' &&
        (at + 1 == rest.size() || isBlank(rest[at + 1]))) {
      return true;
    }
  }
  return false;
}

// "?\n: ?\n:" is refused, an explicit key in the value of another: a line
// that begins with ": ?" or "? ?".
bool explicitKeyInValue(std::string_view, const std::vector<Line>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const Line& l) {
    return l.content.starts_with(": ?") || l.content.starts_with("? ?");
  });
}

// ": e\n a\n:" is refused (a continued plain value taken for a key): a line
// that begins with ":" after one deeper.
bool valueIndicatorAfterContinuation(std::string_view, const std::vector<Line>& lines) {
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].content.empty()) continue;
    size_t j = nextContentLine(lines, i);
    if (j < lines.size() && lines[j].content.starts_with(":") &&
        lines[j].indent < lines[i].indent) {
      return true;
    }
  }
  return false;
}

// "\t" is refused: a last line of blanks holding a tab, with no line break.
bool blankLastLine(std::string_view s, const std::vector<Line>&) {
  std::string_view last = s.substr(std::min(s.find_last_of("\r\n") + 1, s.size()));
  return contains(last, "\t") && last.find_first_not_of(" \t") == std::string_view::npos;
}

// "&\xc2\x85" and "a: &\xc2\xa0 x" are refused: an anchor or an alias whose
// name holds a character outside ASCII, which YAML allows; "&n\n: &n{}" is
// read, an anchor right before a flow collection.
bool anchorOutOfShape(std::string_view s, const std::vector<Line>&) {
  for (size_t i = s.find_first_of("&*"); i != std::string_view::npos;
       i = s.find_first_of("&*", i + 1)) {
    for (size_t j = i + 1; j < s.size() && !contains(" \t\r\n", s.substr(j, 1)); ++j) {
      if (static_cast<unsigned char>(s[j]) >= 0x80 || contains("[{:", s.substr(j, 1))) return true;
    }
  }
  return false;
}

// "--- &n\r|\r2\n" and ": b\n...\r|\rs\n" are refused: a lone CR after an
// anchor or a tag, or anywhere in a text with a block scalar indicator.
bool loneCarriageReturn(std::string_view s, const std::vector<Line>&) {
  const bool block = s.find_first_of("|>") != std::string_view::npos;
  for (size_t i = s.find('\r'); i != std::string_view::npos; i = s.find('\r', i + 1)) {
    if (i + 1 < s.size() && s[i + 1] == '\n') continue;
    if (block) return true;
    size_t begin = i == 0 ? std::string_view::npos : s.find_last_of(" \t\r\n", i - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    if (begin < i && (s[begin] == '&' || s[begin] == '!')) return true;
  }
  return false;
}

// "a: |\n" gives "\n" for "": a block scalar header on the last line that
// is not blank; ":\n  |\n d\n" is refused: a header that begins a line;
// "  : |\n  #\n" differs: a comment line in a text with a block scalar;
// "&o\n : |\n :\n" differs and ":\n  - : |\n    e: T:\n" is read: an empty
// block scalar, whose next line is no deeper than its key; ":\n ! |\n  t\n"
// is refused: a header after a tag at the start of a line; ": >+1#\n e\n" is
// read: a comment right after a header.
bool blockHeaderOutOfShape(std::string_view s, const std::vector<Line>& lines) {
  const bool block = s.find_first_of("|>") != std::string_view::npos;
  // A comment right after a header, with no blank before it.
  for (size_t i = s.find('#'); i != std::string_view::npos; i = s.find('#', i + 1)) {
    size_t header = i == 0 ? std::string_view::npos : s.find_last_not_of("+-0123456789", i - 1);
    if (header != std::string_view::npos && (s[header] == '|' || s[header] == '>')) return true;
  }
  for (const Line& l : lines) {
    std::string_view c = withoutLeadingProperties(l.content);
    if (c.starts_with("|") || c.starts_with(">")) return true;
    if (block && l.content.starts_with("#")) return true;
  }
  for (size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].content.empty()) {
      if (lines[i].content.find_first_of("|>") != std::string_view::npos) return true;
      break;
    }
  }
  // An empty block scalar: a header, then a line no deeper than its key.
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view c = trimmed(withoutComment(lines[i].content));
    if (!isBlockHeaderEnd(c)) continue;
    size_t j = i + 1;
    while (j < lines.size() && lines[j].content.empty()) ++j;
    if (j == lines.size() || lines[j].indent <= lines[i].indent + entriesWidth(c)) return true;
  }
  return false;
}

// ": [a\nc]" and "- - {i\n  a}" are read, a line of a flow collection at its
// parent's column: a line no deeper than the one where the outermost bracket
// still open was opened, past the sequence entries that begin it (brackets
// counted roughly, quotes and comments not told apart); and
// ": [.\n \': ]", a key of several lines in a flow sequence: a value
// indicator on a line that begins inside a flow sequence.
bool flowLineAtParentColumn(std::string_view, const std::vector<Line>& lines) {
  std::string open;  // the brackets open, innermost last
  size_t openedAt = 0;
  for (const Line& l : lines) {
    if (!open.empty() && !l.content.empty() && l.indent <= openedAt) return true;
    if (!open.empty() && open.back() == '[' && holdsValueIndicator(l.content)) return true;
    for (char c : l.content) {
      if (c == '[' || c == '{') {
        if (open.empty()) openedAt = l.indent + entriesWidth(l.content);
        open += c;
      }
      if ((c == ']' || c == '}') && !open.empty()) open.pop_back();
    }
  }
  return false;
}

// "? a\n\tc" and "  : 0\n  \tb" are read, " \t!m" and ":\n - :{\r\t\n" are
// refused: a tab in the blanks that begin a line that holds more than
// blanks, or in a line of blanks (which libfyaml refuses after a sequence
// entry, ":\n - x\n\t\n", or inside a flow collection).
bool tabInIndentation(std::string_view, const std::vector<Line>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const Line& l) { return contains(l.lead, "\t"); });
}

// "?\n:\t>\n 0\n" and "?\n: \t>\n ;\n" are refused, ":\n- -\t2:" read:
// blanks holding a tab after an indicator that begins a line, or after one
// of the indicators that follow it.
bool tabAfterIndicator(std::string_view, const std::vector<Line>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const Line& l) {
    for (std::string_view c = l.content;
         c.size() > 1 && contains("?:-", c.substr(0, 1)) && isBlank(c[1]);
         c = unindented(c.substr(1))) {
      if (contains(c.substr(1, c.find_first_not_of(" \t", 1) - 1), "\t")) return true;
    }
    return false;
  });
}

// "? - ~\n\n? # c\n v:\t-\n" and "? -~\n\n? # c\n v:\t:[\t-\n" crash libfyaml
// (when it frees its parser): a tab after an indicator, before another.
bool tabBeforeCollectionIndicator(std::string_view s, const std::vector<Line>&) {
  for (size_t i = s.find('\t'); i != std::string_view::npos; i = s.find('\t', i + 1)) {
    size_t before = s.find_last_not_of(" \t", i);
    size_t after = s.find_first_not_of(" \t", i);
    if (before != std::string_view::npos && contains("-?:[{,", s.substr(before, 1)) &&
        after != std::string_view::npos && contains("-?:[{", s.substr(after, 1))) {
      return true;
    }
  }
  return false;
}

// "{?}" is read: a "?" just before a flow indicator.
bool questionMarkBeforeFlowIndicator(std::string_view s, const std::vector<Line>&) {
  return contains(s, "?}") || contains(s, "?,") || contains(s, "?]");
}

// "{? :~}" gives {"": null} for {":~": null}: in a text with a flow
// collection, a ":" after white space and before a character that is not.
bool colonBeginsPlainScalar(std::string_view s, const std::vector<Line>&) {
  if (s.find_first_of("[{") == std::string_view::npos) return false;
  for (size_t i = s.find(':'); i != std::string_view::npos; i = s.find(':', i + 1)) {
    bool afterWhite = i == 0 || isBlank(s[i - 1]) || isBreak(s[i - 1]);
    if (afterWhite && i + 1 < s.size() && !contains(" \t\r\n,[]{}", s.substr(i + 1, 1))) {
      return true;
    }
  }
  return false;
}

// "a: x\xe2\x80\xa8y": libfyaml takes NEL, LS and PS for line breaks, which
// YAML 1.2 does not.
bool unicodeLineSeparator(std::string_view s, const std::vector<Line>&) {
  return contains(s, "\xc2\x85") || contains(s, "\xe2\x80\xa8") || contains(s, "\xe2\x80\xa9");
}

// "a: 1\n---\n*x" is read: the value building of the oracle only checks that
// the parser accepts a later document, so an alias there need not have an
// anchor, and the reader refuses it, as YAML does. An alias in a text with a
// "---" or "..." line after its first line.
bool aliasInLaterDocument(std::string_view s, const std::vector<Line>& lines) {
  for (size_t i = 1; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.indent == 0 && (l.content.starts_with("---") || l.content.starts_with("..."))) {
      return contains(s, "*");
    }
  }
  return false;
}

// "--- :" is read, a block mapping on the line of "---": a line that begins
// with "--- " and holds a value indicator.
bool mappingOnDocumentStart(std::string_view, const std::vector<Line>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const Line& l) {
    return l.indent == 0 && (l.content.starts_with("--- ") || l.content.starts_with("---\t")) &&
           (holdsValueIndicator(l.content.substr(3)) ||
            unindented(l.content.substr(3)).starts_with(":"));
  });
}

// ": |2\n   \nt:\n" gives "\n" for " \n": a block scalar with an indentation
// indicator, in a text with a line of blanks.
bool indentationIndicatorAndBlankLine(std::string_view s, const std::vector<Line>& lines) {
  bool indicator = false;
  for (size_t i = s.find_first_of("|>"); i != std::string_view::npos;
       i = s.find_first_of("|>", i + 1)) {
    indicator = indicator || (i + 1 < s.size() && s.find_first_of("123456789", i + 1) <= i + 2);
  }
  return indicator && std::any_of(lines.begin(), lines.end(),
                                  [](const Line& l) { return l.content.empty() && l.indent > 0; });
}

// ":\r\xef\xbb\xbf" is read as {"": "\ufeff"}: a byte order mark inside a
// document, which YAML allows only before one: any mark after the first
// byte.
bool byteOrderMarkInside(std::string_view s, const std::vector<Line>&) {
  return s.find("\xEF\xBB\xBF", 1) != std::string_view::npos;
}

// ": &h\n ! |\n  t\n", properties split over two lines, is refused: a line
// that ends in an anchor or a tag, then one that begins with another.
bool propertiesSplitOverLines(std::string_view, const std::vector<Line>& lines) {
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::string_view c = trimmed(withoutComment(lines[i].content));
    size_t word = c.find_last_of(" \t");
    std::string_view last = c.substr(word == std::string_view::npos ? 0 : word + 1);
    if (!(last.starts_with("&") || last.starts_with("!"))) continue;
    size_t j = nextContentLine(lines, i);
    std::string_view next = j < lines.size() ? lines[j].content : "";
    if (next.starts_with("&") || next.starts_with("!")) return true;
  }
  return false;
}

// "?\n- d" is refused: a sequence as an explicit key, at the column of the
// "?", which YAML allows: a "?" alone, then a sequence entry no deeper.
bool explicitKeySequenceAtColumn(std::string_view, const std::vector<Line>& lines) {
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (trimmed(withoutComment(lines[i].content)) != "?") continue;
    size_t j = nextContentLine(lines, i);
    if (j < lines.size() && isEntry(lines[j].content) && lines[j].indent <= lines[i].indent) {
      return true;
    }
  }
  return false;
}

// ": !<> a" is read: a verbatim tag with nothing between its brackets.
bool emptyVerbatimTag(std::string_view s, const std::vector<Line>&) { return contains(s, "!<>"); }

// "{:[],\"\":#]\n}" is read: in a text with a flow collection, a "#" right
// after a ":", which begins no comment and no plain scalar.
bool commentSignAfterColon(std::string_view s, const std::vector<Line>&) {
  return s.find_first_of("[{") != std::string_view::npos && contains(s, ":#");
}

// "{1\n :[]}" is refused: in a text with a flow mapping, a key's ":" at the
// start of a line, right before a flow collection.
bool colonBeforeFlowCollectionOnItsOwnLine(std::string_view s, const std::vector<Line>& lines) {
  return contains(s, "{") && std::any_of(lines.begin(), lines.end(), [](const Line& l) {
           return l.content.starts_with(":[") || l.content.starts_with(":{");
         });
}

// "-:-:: \n- ?\n  x\n" is read and ": &a\n- ? a\n: &a\n" refused: an
// explicit key in the mapping that begins a sequence entry, which libfyaml
// measures from the "-" and not from the "?", so that it takes a line no
// deeper than the "?" for the key's content, or refuses the next entry of
// the mapping around. Any "?" after a "-" and blanks.
bool explicitKeyInSequenceEntry(std::string_view, const std::vector<Line>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const Line& l) {
    for (std::string_view c = l.content; isEntry(c); c = unindented(c.substr(1))) {
      if (unindented(c.substr(1)).starts_with("?")) return true;
    }
    return false;
  });
}

// "a: 1\n--- >1\nx\n- y\n" is read, its content at the indentation of the
// document's top level (0), where libfyaml takes it one deeper: a block
// scalar header with an indentation indicator on a line at column 0 that
// holds no ":" and begins no entry before the header.
bool topLevelIndentationIndicator(std::string_view, const std::vector<Line>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const Line& l) {
    size_t h = l.content.find_first_of("|>");
    if (l.indent != 0 || h == std::string_view::npos) return false;
    std::string_view head = l.content.substr(0, h);
    std::string_view after = l.content.substr(h + 1, 2);
    return !contains(head, ":") && !isEntry(head) && !head.starts_with("?") &&
           after.find_first_of("123456789") != std::string_view::npos;
  });
}

struct Departure {
  const char* example;
  bool (*in)(std::string_view, const std::vector<Line>&);
};

const Departure departures[] = {
    {"a:\n-\n", emptyEntry},
    {":\n-  #", emptyEntry},
    {":\n  - !\n  F", valueAtKeyColumn},
    {": #\nt", valueAtKeyColumn},
    {":\n- :\n  i", valueAtKeyColumn},
    {"6\t!:\na", valueAtKeyColumn},
    {":\n &k\nt", valueAtKeyColumn},
    {"&o\n  : |\n  e\n", valueAtKeyColumn},
    {"?\n&f", valueAtKeyColumn},
    {":\n&: t", valueAtKeyColumn},
    {":\n{: }", valueAtKeyColumn},
    {":\n\": \"", valueAtKeyColumn},
    {"n &: &2\n2", valueAtKeyColumn},
    {"  :\n  2 #:", valueAtKeyColumn},
    {"!00000000000!&", tagOutOfShape},
    {"\xef\xbb\xbf!!", tagOutOfShape},
    {"{+\nd:}", emptyFlowValue},
    {"y: &a :", mappingAfterEmptyKey},
    {":  -", mappingAfterEmptyKey},
    {":  ?", mappingAfterEmptyKey},
    {"&: ^: ! :", mappingAfterEmptyKey},
    {"': ': :", mappingAfterEmptyKey},
    {"\xef\xbb\xbf: -", mappingAfterEmptyKey},
    {"?\n: ?\n:", explicitKeyInValue},
    {": e\n a\n:", valueIndicatorAfterContinuation},
    {"\t", blankLastLine},
    {"&\xc2\x85", anchorOutOfShape},
    {"&n\n: &n{}", anchorOutOfShape},
    {": x\n---\n&: |\n x\n", anchorOutOfShape},
    {": b\n...\r|\rs\n", loneCarriageReturn},
    {"a: |\n", blockHeaderOutOfShape},
    {":\n  |\n d\n", blockHeaderOutOfShape},
    {"  : |\n  #\n", blockHeaderOutOfShape},
    {":\n ! |\n  t\n", blockHeaderOutOfShape},
    {": >+1#\n e\n", blockHeaderOutOfShape},
    {"&o\n : |\n :\n", blockHeaderOutOfShape},
    {":\n  - : |\n    e: T:\n", blockHeaderOutOfShape},
    {": [a\nc]", flowLineAtParentColumn},
    {"- - {i\n  a}", flowLineAtParentColumn},
    {": [.\n ': ]", flowLineAtParentColumn},
    {"  : 0\n  \tb", tabInIndentation},
    {":\n - :{\r\t\n", tabInIndentation},
    {":\n - x\n\t\n", tabInIndentation},
    {"\xef\xbb\xbf\t", tabInIndentation},
    {"?\n: \t>\n ;\n", tabAfterIndicator},
    {":\n- -\t2:", tabAfterIndicator},
    {"{?}", questionMarkBeforeFlowIndicator},
    {"? - ~\n\n? # c\n v:\t-\n", tabBeforeCollectionIndicator},
    {"? -~\n\n? # c\n v:\t:[\t-\n", tabBeforeCollectionIndicator},
    {"{? :~}", colonBeginsPlainScalar},
    {"a: x\xe2\x80\xa8y", unicodeLineSeparator},
    {"a: 1\n---\n*x", aliasInLaterDocument},
    {"---\n---\n*an&chor", aliasInLaterDocument},
    {"--- :", mappingOnDocumentStart},
    {"---\n---\n? d\n?\n- d", explicitKeySequenceAtColumn},
    {"---\t:", mappingOnDocumentStart},
    {": &h\n ! |\n  t\n", propertiesSplitOverLines},
    {":\r\xef\xbb\xbf", byteOrderMarkInside},
    {": !<> a", emptyVerbatimTag},
    {"{:[],\"\":#]\n}", commentSignAfterColon},
    {"{1\n :[]}", colonBeforeFlowCollectionOnItsOwnLine},
    {"-:-:: \n- ?\n  x\n", explicitKeyInSequenceEntry},
    {": &a\n- ? a\n: &a\n", explicitKeyInSequenceEntry},
    {"a: 1\n--- >1\nx\n- y\n", topLevelIndentationIndicator},
    {": |2\n   \nt:\n", indentationIndicatorAndBlankLine},
};

bool libfyamlIsWrong(std::string_view s, const std::vector<Line>& lines) {
  return std::any_of(std::begin(departures), std::end(departures),
                     [&](const Departure& d) { return d.in(s, lines); });
}

bool same(const settings::Value& a, const settings::Value& b);

bool sameTable(const settings::Table& a, const settings::Table& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !same(i->second, j->second)) return false;
  }
  return true;
}

// Equal values of the same kind; a NaN equals a NaN, and 0.0 is not -0.0.
bool same(const settings::Value& a, const settings::Value& b) {
  if (a.data.index() != b.data.index()) return false;
  return std::visit(
      [&b](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.data);
        if constexpr (std::is_same_v<T, settings::Null>) {
          return true;
        } else if constexpr (std::is_same_v<T, double>) {
          return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
        } else if constexpr (std::is_same_v<T, settings::List>) {
          return std::equal(x.begin(), x.end(), y.begin(), y.end(), same);
        } else if constexpr (std::is_same_v<T, settings::Table>) {
          return sameTable(x, y);
        } else {
          return x == y;
        }
      },
      a.data);
}

std::string describe(const sys::Result<settings::Table>& r) {
  if (!r) return "refused: " + r.error().text;
  std::vector<std::string> keys;
  settings::collectKeys(*r, "", keys);
  std::string out = "read, " + std::to_string(keys.size()) + " leaves:";
  for (const std::string& key : keys) {
    const settings::Value* v = settings::findPath(*r, key);
    out += "\n  " + key + " = " + (v ? settings::toText(*v) : std::string("?")) + " (kind " +
           std::to_string(v ? v->data.index() : 0) + ")";
  }
  return out;
}

}  // namespace

// Each class's example is recognised, or a change to a test has broken it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const Departure& d : departures) {
    std::string_view example = d.example;
    if (!d.in(example, linesOf(example))) {
      std::fprintf(stderr, "yaml_diff_fuzz: a class does not recognise its example\n");
      std::abort();
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > maxInput) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Line> lines = linesOf(text);
  if (leftToTheTests(text, lines) || libfyamlIsWrong(text, lines)) return 0;
  sys::Result<settings::Table> ours = settings::readYaml(text);
  sys::Result<settings::Table> oracle = settings::testing::readYamlWithLibfyaml(text);
  if (ours.ok() == oracle.ok() && (!ours.ok() || sameTable(*ours, *oracle))) return 0;
  std::fprintf(stderr,
               "yaml_diff_fuzz: the reader and libfyaml disagree\nreader: %s\nlibfyaml: %s\n",
               describe(ours).c_str(), describe(oracle).c_str());
  std::abort();
}
