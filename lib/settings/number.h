// Number texts shared by the readers that scan numbers themselves.
#pragma once

#include <optional>
#include <string_view>

#include "settings/value.h"

namespace settings {

// The integer with `digits` in `base` (2 to 16, digits only, no sign), negated
// when `negative`: an int64 when it fits, else a uint64 for a positive value,
// else the nearest double. Nothing when `digits` is empty or holds a non-digit.
std::optional<Value> integerValue(bool negative, std::string_view digits, int base);

// The double of a decimal float text: optional "-", digits with an optional
// fraction and exponent (".5" and "1." included). Nothing when malformed.
std::optional<double> decimalFloat(std::string_view text);

// A YAML plain scalar typed by the YAML 1.2 core schema: null, a boolean,
// an integer (decimal, 0o octal, 0x hexadecimal), a float (.inf and .nan
// included), or else the text itself.
Value plainScalar(std::string_view text);

}  // namespace settings
