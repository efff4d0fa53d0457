// The settings readers on arbitrary text. The first byte picks the format
// (modulo 7) and the rest is the text; except that a start 0xFE 0xFE or
// 0xFF 0xFF makes a large text: the third byte picks the format, and of the rest,
// "PREFIX\0UNIT\0TAIL" (or "UNIT\0TAIL", or "UNIT") gives the prefix, the unit
// repeated and the tail, to 64 KiB (0xFE) or to one byte more than the readers
// accept (0xFF). So small inputs reach the size cap, and deep nesting in large
// files. A text of exactly the largest accepted size costs a parse of 1 MiB, a
// second or more here, so such texts are seeds run once each
// (corpus/settings_fuzz_large), not grown on every mutation.
// Whatever parses must read back as text for every key it holds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/readers.h"
#include "settings/value.h"

namespace {

std::string amplified(std::string_view content, size_t size) {
  constexpr size_t npos = std::string_view::npos;
  std::string_view prefix, unit = content, tail;
  size_t first = content.find('\0');
  size_t second = first == npos ? npos : content.find('\0', first + 1);
  if (second != npos) {
    prefix = content.substr(0, first);
    unit = content.substr(first + 1, second - first - 1);
    tail = content.substr(second + 1);
  } else if (first != npos) {
    unit = content.substr(0, first);
    tail = content.substr(first + 1);
  }
  std::string out(prefix.substr(0, size));
  out.reserve(size);
  while (!unit.empty() && out.size() + unit.size() + tail.size() <= size) out += unit;
  out += tail.substr(0, size - out.size());
  out.resize(size, ' ');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const settings::Format formats[] = {settings::Format::json, settings::Format::toml,
                                             settings::Format::yaml, settings::Format::properties,
                                             settings::Format::hcl,  settings::Format::dotenv,
                                             settings::Format::ini};
  const bool large = size >= 3 && data[0] >= 0xFE && data[1] == data[0];
  const uint8_t* text = data + (large ? 3 : 1);
  settings::Format format = formats[(large ? data[2] : data[0]) % 7];
  std::string_view content(reinterpret_cast<const char*>(text), size - (text - data));
  std::string grown;
  if (large) {
    grown = amplified(content, data[0] == 0xFF ? settings::kMaxFileSize + 1 : size_t{64} << 10);
    content = grown;
  }
  sys::Result<settings::Table> table = settings::parseConfig(format, content);
  if (!table) return 0;
  std::vector<std::string> keys;
  settings::collectKeys(*table, "", keys);
  for (const std::string& key : keys) {
    if (const settings::Value* v = settings::findPath(*table, key)) (void)settings::toText(*v);
  }
  return 0;
}
