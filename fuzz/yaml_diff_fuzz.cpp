// The YAML reader against libfyaml (with the value building the reader had
// before it parsed YAML itself, settings/testing/fyaml_oracle.h) on the same
// text of up to 4 KiB: either both refuse it, or both give the same table.
// Error texts are not compared, only the outcome.
//
// libfyaml gives wrong values for some classes of input, and the reader
// differs from it there on purpose; those classes are pinned by the reader's
// own tests, so a text in one of them is passed over here, recognised
// broadly (see leftToTheTests). The valid files that the reader's old scans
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

// A line that begins with `prefix`, after any byte order mark.
bool hasLineStarting(std::string_view s, std::string_view prefix) {
  for (size_t at = 0; at < s.size();) {
    std::string_view line = s.substr(at);
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.starts_with(prefix)) return true;
    size_t end = s.find_first_of("\r\n", at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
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

// A line break, then blanks and breaks only, then a quote: CRLF before a
// closing quote, where libfyaml keeps a line feed.
bool hasCarriageReturnBeforeQuote(std::string_view s) {
  for (size_t i = s.find('\r'); i != std::string_view::npos; i = s.find('\r', i + 1)) {
    size_t j = s.find_first_not_of(" \t\r\n", i);
    if (j != std::string_view::npos && (s[j] == '"' || s[j] == '\'')) return true;
  }
  return false;
}

// A line of blanks only (or none), anywhere after the first line.
bool hasEmptyLine(std::string_view s) {
  for (size_t i = s.find_first_of("\r\n"); i != std::string_view::npos;
       i = s.find_first_of("\r\n", i + 1)) {
    size_t j = s.find_first_not_of(" \t", i + 1);
    if (j != std::string_view::npos && isBreak(s[j])) return true;
  }
  return false;
}

// The classes in which libfyaml is wrong, or today's reader was, and which the
// reader's tests pin; each is recognised more broadly than it is, so that no
// member of a class gets through:
// - a folded block scalar with a more-indented line after empty lines
//   (libfyaml drops the empty lines): any ">" with an empty line anywhere;
// - an escaped line break in a double-quoted scalar: a backslash before a
//   line break;
// - CRLF just before a closing quote (libfyaml keeps a line feed);
// - a block scalar at the end of the input without a line break (libfyaml
//   adds one): any "|" or ">" in a text that does not end in a line break;
// - merge keys, which the oracle keeps as the key "<<";
// - characters YAML does not allow, which the oracle accepts;
// - a directive with no "---" after it, which the oracle accepts: any line
//   beginning with "%";
// - a tab after the "?" of an explicit key, which the oracle refuses.
bool leftToTheTests(std::string_view s) {
  const bool blockIndicator = s.find_first_of("|>") != std::string_view::npos;
  return (s.find('>') != std::string_view::npos && hasEmptyLine(s)) ||
         s.find("\\\n") != std::string_view::npos || s.find("\\\r") != std::string_view::npos ||
         hasCarriageReturnBeforeQuote(s) || (blockIndicator && !s.empty() && !isBreak(s.back())) ||
         s.find("<<") != std::string_view::npos || hasDisallowedCharacter(s) ||
         hasLineStarting(s, "%") || s.find("?\t") != std::string_view::npos;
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > maxInput) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (leftToTheTests(text)) return 0;
  sys::Result<settings::Table> ours = settings::readYaml(text);
  sys::Result<settings::Table> oracle = settings::testing::readYamlWithLibfyaml(text);
  if (ours.ok() == oracle.ok() && (!ours.ok() || sameTable(*ours, *oracle))) return 0;
  std::fprintf(stderr,
               "yaml_diff_fuzz: the reader and libfyaml disagree\nreader: %s\nlibfyaml: %s\n",
               describe(ours).c_str(), describe(oracle).c_str());
  std::abort();
}
