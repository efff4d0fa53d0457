#include "charset.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

struct CharsetCase {
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
  const char* want;  // "utf8", "ascii" or "unsupported"
};

const char* outcome(const sys::Result<Charset>& r) {
  if (!r) return "unsupported";
  return *r == Charset::utf8 ? "utf8" : "ascii";
}

TEST(Charset, FollowsTheLocaleVariables) {
  const CharsetCase cases[] = {
      // Nothing set, or no "." in the value: UTF-8.
      {nullptr, nullptr, nullptr, "utf8"},
      {nullptr, nullptr, "en_US", "utf8"},
      {nullptr, nullptr, "C.UTF-8", "utf8"},
      // "C" and "POSIX" are ASCII.
      {nullptr, nullptr, "C", "ascii"},
      {nullptr, nullptr, "POSIX", "ascii"},
      // Names compared without regard to case.
      {nullptr, nullptr, "en_US.UTF-8", "utf8"},
      {nullptr, nullptr, "de_DE.utf8", "utf8"},
      {nullptr, nullptr, "de_DE.Utf-8", "utf8"},
      {nullptr, nullptr, "en.US-ASCII", "ascii"},
      {nullptr, nullptr, "en.ascii", "ascii"},
      {nullptr, nullptr, "en.ISO646", "ascii"},
      // Other character sets, and an empty name after the ".".
      {nullptr, nullptr, "en_US.ISO-8859-1", "unsupported"},
      {nullptr, nullptr, "ja_JP.eucJP", "unsupported"},
      {nullptr, nullptr, "en_US.", "unsupported"},
      // A modifier is cut off first, "." and all.
      {nullptr, nullptr, "en_US.UTF-8@euro", "utf8"},
      {nullptr, nullptr, "de_DE@euro", "utf8"},
      {nullptr, nullptr, "sr_RS@latin.ISO-8859-2", "utf8"},
      {nullptr, nullptr, "de_DE.ISO-8859-15@euro", "unsupported"},
      // LC_ALL over LC_CTYPE over LANG; empty values do not count.
      {"C", "en_US.UTF-8", "en_US.UTF-8", "ascii"},
      {"en_US.UTF-8", "C", "en_US.ISO-8859-1", "utf8"},
      {nullptr, "C", "en_US.UTF-8", "ascii"},
      {"", "", "en_US.ISO-8859-1", "unsupported"},
      {"", "C", "en_US.UTF-8", "ascii"},
      {"", "", "", "utf8"},
  };
  for (const CharsetCase& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " / " + (c.lcCtype ? c.lcCtype : "-") +
                 " / " + (c.lang ? c.lang : "-"));
    EXPECT_STREQ(outcome(charsetOf(c.lcAll, c.lcCtype, c.lang)), c.want);
  }
}

TEST(Charset, UnsupportedErrorText) {
  sys::Result<Charset> r = charsetOf(nullptr, nullptr, "en_US.ISO-8859-1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "character set not supported");
}

}  // namespace
}  // namespace text
