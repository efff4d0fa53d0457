// The settings readers on arbitrary text: the first byte picks the format.
// Whatever parses must read back as text for every key it holds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/readers.h"
#include "settings/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const settings::Format formats[] = {
      settings::Format::json,   settings::Format::toml, settings::Format::yaml,
      settings::Format::properties, settings::Format::hcl, settings::Format::dotenv,
      settings::Format::ini};
  settings::Format format = formats[data[0] % 7];
  std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
  sys::Result<settings::Table> table = settings::parseConfig(format, content);
  if (!table) return 0;
  std::vector<std::string> keys;
  settings::collectKeys(*table, "", keys);
  for (const std::string& key : keys) {
    if (const settings::Value* v = settings::findPath(*table, key)) (void)settings::toText(*v);
  }
  return 0;
}
