/*
 * Reduces a cluster to ASCII: one that is ASCII throughout is returned whole, any other becomes a
 * single character chosen by its first code point.
 */
#include "charset.h"

#include <array>

#include "text/utf8.h"

namespace tui {
namespace {

// Box-drawing code points (U+2500 block) that are straight lines; the rest
// of the block are corners, tees and crosses.
constexpr std::array<char32_t, 15> horizontals = {0x2500, 0x2501, 0x2504, 0x2505, 0x2508,
                                                  0x2509, 0x254C, 0x254D, 0x2550, 0x2574,
                                                  0x2576, 0x2578, 0x257A, 0x257C, 0x257E};
constexpr std::array<char32_t, 15> verticals = {0x2502, 0x2503, 0x2506, 0x2507, 0x250A,
                                                0x250B, 0x254E, 0x254F, 0x2551, 0x2575,
                                                0x2577, 0x2579, 0x257B, 0x257D, 0x257F};

bool contains(const auto& set, char32_t cp) {
  for (char32_t c : set) {
    if (c == cp) return true;
  }
  return false;
}

bool isAscii(std::string_view s) {
  // Read as unsigned, because where char is signed, bytes from 0x80 up would be negative and pass
  // as ASCII.
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string asciiFallback(std::string_view cluster) {
  if (isAscii(cluster)) return std::string(cluster);
  char32_t cp = text::decode(cluster, 0).cp;
  if (cp == 0x2026) return "~";
  if (contains(horizontals, cp)) return "-";
  if (contains(verticals, cp)) return "|";
  // Must come after both line lookups, which lie in the same range: U+2550 has already returned
  // "-", while U+2554 is in neither list and gives "+".
  if (cp >= 0x2500 && cp <= 0x257F) return "+";
  return "?";
}

}  // namespace tui
