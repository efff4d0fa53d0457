// For tests and fuzz targets only, never the shipped program: the YAML
// reference that settings::readYaml is checked against.
#pragma once

#include <string_view>

#include "settings/value.h"
#include "sys/result.h"

namespace settings::testing {

// `content` read by libfyaml into a table, as readYaml reads it (keys folded,
// core-schema typing, the first document used, aliases under the same budget),
// or its refusal. Not bounded in time or memory for long hostile shapes: meant
// for inputs of a few KiB.
sys::Result<Table> readYamlWithLibfyaml(std::string_view content);

}  // namespace settings::testing
