// Readers of the configuration file formats. Each turns the whole text of a
// file into one table with keys folded to lower case at every level, or fails
// with a short description; none throws, and nesting deeper than maxDepth is
// a failure rather than a deep recursion. A settings file is a few lines:
// parseConfig refuses a text larger than maxFileSize in every format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/value.h"
#include "sys/result.h"

namespace settings {

constexpr int maxDepth = 200;
constexpr size_t maxFileSize = size_t{1} << 20;

enum class Format { json, toml, yaml, properties, hcl, dotenv, ini };

// The supported extensions in the order the search tries them.
const std::vector<std::string>& supportedExtensions();

// The format an extension selects ("yml" -> yaml, "env" -> dotenv...), or
// nothing for an unsupported one. Extensions are matched exactly.
std::optional<Format> formatForExtension(std::string_view ext);

// Parses `content` in `format`; "larger than 1 MiB" past maxFileSize.
sys::Result<Table> parseConfig(Format format, std::string_view content);

sys::Result<Table> readJson(std::string_view content);
sys::Result<Table> readToml(std::string_view content);
// YAML 1.2: block and flow collections, every scalar style, anchors and
// aliases (their copies under a budget), merge keys; plain scalars typed by
// the core schema. Of several documents the first is used, all must be valid.
sys::Result<Table> readYaml(std::string_view content);
// key=value, key:value or key value lines; # and ! comments; backslash
// continuation and escapes; a dotted key becomes nested tables.
sys::Result<Table> readProperties(std::string_view content);
// Attributes, blocks with optional labels, strings, heredocs, numbers,
// booleans, null, lists and inline objects; #, // and /* */ comments.
sys::Result<Table> readHcl(std::string_view content);
// NAME=value lines, optional "export", quoted values, # comments.
sys::Result<Table> readDotenv(std::string_view content);
// [section] headers and key=value lines; keys before the first header go to
// section "default"; each key is stored under section "." key.
sys::Result<Table> readIni(std::string_view content);

}  // namespace settings
