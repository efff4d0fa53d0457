// Log lines from arbitrary entries. The first byte picks the level and the
// time; the rest, split at NUL bytes, is the message and then pairs of field
// key and value. Keys are the program's own texts, written raw, so they are
// made printable here and hold no "=". Checked: the file line is valid UTF-8
// and one line, and parses back (quoted values unescaped) to the time, the
// level, the message and the fields, renamed where they clash and in byte
// order of the keys; a value is bare only when it is made of the bare
// characters. The terminal line shows the message as it is, so it only has
// to come out whole.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/utf8.h"
#include "textlog/line.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "textlog_fuzz: %s\n", what);
    std::abort();
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a quoted value starting at line[pos] (the opening quote);
// `pos` ends after the closing quote. Nothing when an escape is unknown.
std::optional<std::string> unquote(std::string_view line, size_t& pos) {
  std::string out;
  for (++pos; pos < line.size();) {
    char c = line[pos++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= line.size()) return std::nullopt;
    char e = line[pos++];
    const std::string_view simple = "\"\\abfnrtv", meaning = "\"\\\a\b\f\n\r\t\v";
    if (size_t i = simple.find(e); i != std::string_view::npos) {
      out += meaning[i];
      continue;
    }
    int digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (digits == 0 || pos + static_cast<size_t>(digits) > line.size()) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
      int d = hexDigit(line[pos++]);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<uint32_t>(d);
    }
    if (e == 'x') {
      out += static_cast<char>(value);  // a byte: a control character or one not valid UTF-8
    } else {
      text::appendUtf8(out, value);
    }
  }
  return std::nullopt;
}

// The pairs of a file line without its line feed: KEY=VALUE separated by
// single spaces, a key running to the first "=".
std::optional<Pairs> parseLine(std::string_view line) {
  Pairs out;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t eq = line.find('=', pos);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string key(line.substr(pos, eq - pos));
    pos = eq + 1;
    std::string value;
    if (pos < line.size() && line[pos] == '"') {
      std::optional<std::string> text = unquote(line, pos);
      if (!text) return std::nullopt;
      value = *text;
    } else {
      size_t end = std::min(line.find(' ', pos), line.size());
      value = line.substr(pos, end - pos);
      pos = end;
    }
    out.emplace_back(std::move(key), std::move(value));
    if (pos < line.size() && line[pos++] != ' ') return std::nullopt;
  }
  return out;
}

// "YYYY-MM-DDTHH:MM:SS" then "Z" or "+HH:MM" / "-HH:MM".
bool isTimeStamp(std::string_view s) {
  const std::string_view shape = "dddd-dd-ddTdd:dd:dd";
  if (s.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    bool ok = shape[i] == 'd' ? s[i] >= '0' && s[i] <= '9' : s[i] == shape[i];
    if (!ok) return false;
  }
  std::string_view zone = s.substr(shape.size());
  if (zone == "Z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
         std::all_of(zone.begin() + 1, zone.end(),
                     [](char c) { return c == ':' || (c >= '0' && c <= '9'); });
}

// A key as the program might use: printable, valid UTF-8, without "=".
std::string keyOf(std::string_view bytes) {
  std::string key = text::typedText(bytes);
  key.erase(std::remove(key.begin(), key.end(), '='), key.end());
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  textlog::Entry entry;
  entry.level = static_cast<textlog::Level>(data[0] % 7);
  entry.time = static_cast<std::time_t>(data[0] / 7) * 86'400 * 97;
  std::vector<std::string_view> words;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  for (size_t cut; (cut = in.find('\0')) != std::string_view::npos; in.remove_prefix(cut + 1)) {
    words.push_back(in.substr(0, cut));
  }
  words.push_back(in);
  entry.message = std::string(words[0]);
  for (size_t i = 1; i < words.size(); i += 2) {
    entry.fields[keyOf(words[i])] = i + 1 < words.size() ? std::string(words[i + 1]) : "";
  }

  std::string line = textlog::fileLine(entry);
  check(text::isValidUtf8(line), "the file line is valid UTF-8");
  check(!line.empty() && line.find('\n') == line.size() - 1, "the file line is one line");
  std::optional<Pairs> parsed = parseLine(std::string_view(line).substr(0, line.size() - 1));
  check(parsed.has_value(), "the file line parses back");
  Pairs& pairs = *parsed;
  check(pairs.size() >= 2 && pairs[0].first == "time" && isTimeStamp(pairs[0].second),
        "the line starts with the time");
  check(pairs[1].first == "level" && pairs[1].second == textlog::levelName(entry.level),
        "the level follows the time");
  size_t first = 2;
  if (!entry.message.empty()) {
    check(pairs.size() > 2 && pairs[2].first == "msg" && pairs[2].second == entry.message,
          "the message follows the level");
    first = 3;
  }
  Pairs fields(pairs.begin() + static_cast<long>(first), pairs.end());
  check(std::is_sorted(fields.begin(), fields.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; }),
        "the fields come in byte order of their keys");
  Pairs expected;
  for (const auto& [key, value] : entry.fields) {
    bool clash = key == "time" || key == "msg" || key == "level";
    expected.emplace_back(clash ? "fields." + key : key, value);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(fields.begin(), fields.end());
  check(fields == expected, "the fields read back as given");

  std::string terminal = textlog::terminalLine(entry);
  check(!terminal.empty() && terminal.back() == '\n', "the terminal line ends in a line feed");

  std::string value;
  textlog::appendValue(value, entry.message);
  bool quoted = !value.empty() && value.front() == '"';
  bool bareOnly = entry.message.find_first_not_of(
                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._/@^+") ==
                  std::string::npos;
  check(quoted != bareOnly, "a value is quoted unless it is made of bare characters");
  return 0;
}
