/*
 * Checks each kind of replacement, and that ASCII passes through unchanged.
 */
#include "charset.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

TEST(Charset, AsciiFallback) {
  EXPECT_EQ(asciiFallback("\u2554"), "+");  // double-line corners
  EXPECT_EQ(asciiFallback("\u255D"), "+");
  EXPECT_EQ(asciiFallback("\u2550"), "-");
  EXPECT_EQ(asciiFallback("\u2500"), "-");
  EXPECT_EQ(asciiFallback("\u2551"), "|");
  EXPECT_EQ(asciiFallback("\u2502"), "|");
  EXPECT_EQ(asciiFallback("\u2026"), "~");
  EXPECT_EQ(asciiFallback("a"), "a");
  EXPECT_EQ(asciiFallback("*"), "*");
  EXPECT_EQ(asciiFallback("\u00e9"), "?");
  // The first code point is a plain letter, but the accent makes the cluster non-ASCII, so the
  // letter is not kept.
  EXPECT_EQ(asciiFallback("e\u0301"), "?");
  EXPECT_EQ(asciiFallback("\u5b57"), "?");
}

}  // namespace
}  // namespace tui
