// Log lines from arbitrary messages and values: the file line is always valid
// UTF-8 and one line, and a value is bare only when it is made of the bare
// characters. The terminal line shows the message as it is, so it only has to
// come out whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/utf8.h"
#include "textlog/line.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\0');
  textlog::Entry entry;
  entry.message = std::string(in.substr(0, cut));
  if (cut != std::string_view::npos) entry.fields["key"] = std::string(in.substr(cut + 1));
  entry.fields["level"] = entry.message;

  std::string line = textlog::fileLine(entry);
  check(text::isValidUtf8(line));
  check(!line.empty() && line.find('\n') == line.size() - 1);
  std::string terminal = textlog::terminalLine(entry);
  check(!terminal.empty() && terminal.back() == '\n');

  std::string value;
  textlog::appendValue(value, entry.message);
  bool quoted = !value.empty() && value.front() == '"';
  bool bareOnly = entry.message.find_first_not_of(
                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._/@^+") ==
                  std::string::npos;
  check(quoted != bareOnly);
  return 0;
}
