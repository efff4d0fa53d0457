/*
 * Turns an entry into one line of text, either plain key=value pairs or a coloured form for
 * terminals. Both forms take their fields from orderedFields, which renames and sorts them, and
 * pass field values through appendValue, which decides on quoting. They differ in the message: the
 * plain line treats it as one more value, quoted when needed, while the terminal line writes it
 * raw and pads it.
 */
#include "line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "text/quote.h"
#include "text/utf8.h"

namespace textlog {
namespace {

constexpr size_t messageColumns = 44;

bool isBare(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

// An empty value passes all_of and so stays bare, giving `k=`.
bool needsQuoting(std::string_view value) {
  return !std::all_of(value.begin(), value.end(),
                      [](char c) { return isBare(static_cast<unsigned char>(c)); });
}

// The fields in output order: keys that clash with the fixed pairs are
// renamed first, then everything is sorted by the bytes of the final key.
// A stable sort keeps both pairs should a renamed key meet an existing one.
std::vector<std::pair<std::string, const std::string*>> orderedFields(const Fields& fields) {
  // The values are pointers into `fields`, so the result must not outlive that map.
  std::vector<std::pair<std::string, const std::string*>> out;
  out.reserve(fields.size());
  for (const auto& [key, value] : fields) {
    bool clash = key == "time" || key == "msg" || key == "level";
    out.emplace_back(clash ? "fields." + key : key, &value);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

void appendPair(std::string& out, std::string_view key, std::string_view value) {
  if (!out.empty()) out += ' ';
  out.append(key);
  out += '=';
  appendValue(out, value);
}

void appendColour(std::string& out, int colour) {
  out += "\x1b[";
  out += std::to_string(colour);
  out += 'm';
}

}  // namespace

std::string formatTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out = stamp;
  long offsetMinutes = local.tm_gmtoff / 60;
  if (offsetMinutes == 0) return out + "Z";
  char zone[48];
  // An offset of -19800 seconds is -330 minutes and gives "-05:30"; without labs the remainder
  // would be negative too and print a second sign.
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+',
                std::labs(offsetMinutes) / 60, std::labs(offsetMinutes) % 60);
  return out + zone;
}

void appendValue(std::string& out, std::string_view value) {
  if (needsQuoting(value)) {
    text::appendQuoted(out, value, text::QuoteStyle{'"', true});
  } else {
    out.append(value);
  }
}

std::string fileLine(const Entry& entry) {
  std::string out;
  // The colons in the stamp are outside the bare set, so the time comes out quoted.
  appendPair(out, "time", formatTime(entry.time));
  appendPair(out, "level", levelName(entry.level));
  if (!entry.message.empty()) appendPair(out, "msg", entry.message);
  for (const auto& [key, value] : orderedFields(entry.fields)) appendPair(out, key, *value);
  out += '\n';
  return out;
}

std::string terminalLine(const Entry& entry) {
  const int colour = levelColour(entry.level);
  std::string out;
  appendColour(out, colour);
  out.append(levelTag(entry.level));
  out += "\x1b[0m";

  char seconds[32];
  // A start later than the entry counts as 0 seconds. The width of 4 is a minimum: 75 gives
  // [0075], 10000 gives [10000].
  std::snprintf(
      seconds, sizeof seconds, "[%04lld] ",
      static_cast<long long>(std::max<std::chrono::seconds::rep>(0, entry.sinceStart.count())));
  out += seconds;

  std::string_view message = entry.message;
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  out.append(message);
  size_t width = text::codePointCount(message);
  // The check keeps the unsigned subtraction from wrapping for a message over 44 code points.
  if (width < messageColumns) out.append(messageColumns - width, ' ');
  out += ' ';

  for (const auto& [key, value] : orderedFields(entry.fields)) {
    out += ' ';
    appendColour(out, colour);
    out.append(key);
    out += "\x1b[0m=";
    appendValue(out, *value);
  }
  out += '\n';
  return out;
}

}  // namespace textlog
