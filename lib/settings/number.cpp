/*
 * Turns number texts into typed values without regard to the process locale. plainScalar tries
 * null and the booleans, then coreInteger, then coreFloat, and keeps whatever none of them accepts
 * as text. Both helpers rely on the two public scanners, integerValue and decimalFloat, which
 * report a malformed text as nothing rather than as an error. A decimal integer too large for 64
 * bits passes from the first scanner to the second.
 */
#include "number.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace settings {

std::optional<Value> integerValue(bool negative, std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large for 64 bits: the nearest double, correctly rounded for decimals.
    if (base == 10) {
      std::optional<double> d = decimalFloat(digits);
      if (!d) return std::nullopt;
      return Value(negative ? -*d : *d);
    }
    // Other bases are summed digit by digit in a double, so hexadecimal 1 followed by 16 zeros
    // gives 2^64.
    double d = 0;
    for (char c : digits) {
      int v = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      if (v < 0 || v >= base) return std::nullopt;
      d = d * base + v;
    }
    return Value(negative ? -d : d);
  }
  // from_chars stops at the first character outside the base, so octal 18 would read as 1 without
  // the end check.
  if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nullopt;
  constexpr std::uint64_t maxSigned = std::numeric_limits<std::int64_t>::max();
  if (!negative) {
    if (magnitude <= maxSigned) return Value(static_cast<std::int64_t>(magnitude));
    return Value(magnitude);
  }
  if (magnitude <= maxSigned) return Value(-static_cast<std::int64_t>(magnitude));
  // 2^63 has no positive int64, so it cannot be cast and then negated like the smaller magnitudes.
  if (magnitude == maxSigned + 1) return Value(std::numeric_limits<std::int64_t>::min());
  return Value(-static_cast<double>(magnitude));
}

// The grammar is checked by hand first because from_chars would also take words such as inf and
// nan.
std::optional<double> decimalFloat(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++intDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double d = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), d);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the C library rounds to infinity or towards zero.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l needs a terminating zero, which a view does not promise. 1e999 comes back as
    // infinity and 1e-999 as 0.
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c);
  }
  if (res.ptr != text.data() + text.size()) return std::nullopt;
  return d;
}

namespace {

bool oneOf(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), s) != words.end();
}

std::optional<Value> coreInteger(std::string_view v) {
  bool negative = false;
  if (v.substr(0, 2) == "0o") return integerValue(false, v.substr(2), 8);
  if (v.substr(0, 2) == "0x") return integerValue(false, v.substr(2), 16);
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  // Signs go with decimal only: -0x10 loses its sign, meets the x here and ends up as text.
  if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return integerValue(negative, v, 10);
}

std::optional<Value> coreFloat(std::string_view s) {
  std::string_view v = s;
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  double sign = negative ? -1.0 : 1.0;
  if (oneOf(v, {".inf", ".Inf", ".INF"})) {
    return Value(sign * std::numeric_limits<double>::infinity());
  }
  if (oneOf(s, {".nan", ".NaN", ".NAN"})) return Value(std::numeric_limits<double>::quiet_NaN());
  // decimalFloat takes a minus of its own, so without this test +-1 would pass as a number.
  if (v.empty() || v[0] == '-') return std::nullopt;
  std::optional<double> d = decimalFloat(v);
  if (!d) return std::nullopt;
  return Value(sign * *d);
}

}  // namespace

Value plainScalar(std::string_view s) {
  if (oneOf(s, {"", "~", "null", "Null", "NULL"})) return Null{};
  if (oneOf(s, {"true", "True", "TRUE"})) return true;
  if (oneOf(s, {"false", "False", "FALSE"})) return false;
  // Integers come first because coreFloat would also accept 12 and make it 12.0.
  if (auto i = coreInteger(s)) return *i;
  if (auto f = coreFloat(s)) return *f;
  return std::string(s);
}

}  // namespace settings
