/*
 * Leads from a file extension to a parsed table. formatForExtension maps the extension to a
 * Format, and parseConfig checks the size and hands the text to the reader of that format, whose
 * result or error it returns unchanged.
 */
#include "readers.h"

namespace settings {

const std::vector<std::string>& supportedExtensions() {
  static const std::vector<std::string> exts{"json", "toml", "yaml",   "yml", "properties", "props",
                                             "prop", "hcl",  "dotenv", "env", "ini"};
  return exts;
}

std::optional<Format> formatForExtension(std::string_view ext) {
  // An extension added to supportedExtensions needs a row here too, or the search would try a file
  // name that selects no format.
  static const std::pair<std::string_view, Format> table[] = {{"json", Format::json},
                                                              {"toml", Format::toml},
                                                              {"yaml", Format::yaml},
                                                              {"yml", Format::yaml},
                                                              {"properties", Format::properties},
                                                              {"props", Format::properties},
                                                              {"prop", Format::properties},
                                                              {"hcl", Format::hcl},
                                                              {"dotenv", Format::dotenv},
                                                              {"env", Format::dotenv},
                                                              {"ini", Format::ini}};
  for (const auto& [name, format] : table) {
    if (name == ext) return format;
  }
  return std::nullopt;
}

sys::Result<Table> parseConfig(Format format, std::string_view content) {
  // Changing maxFileSize stops the build here until the fixed text of the refusal is changed with
  // it.
  static_assert(maxFileSize == 1 << 20, "the message names the size");
  // Checked before a reader sees the text; exactly 1,048,576 bytes still pass.
  if (content.size() > maxFileSize) return sys::Error{"larger than 1 MiB"};
  switch (format) {
    case Format::json: return readJson(content);
    case Format::toml: return readToml(content);
    case Format::yaml: return readYaml(content);
    case Format::properties: return readProperties(content);
    case Format::hcl: return readHcl(content);
    case Format::dotenv: return readDotenv(content);
    case Format::ini: return readIni(content);
  }
  // Reached only by a value outside the enumerators. With no default case in the switch, a
  // compiler can warn when a new Format has no reader here.
  return sys::Error{"unknown format"};
}

}  // namespace settings
